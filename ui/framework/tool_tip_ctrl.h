// The tooltip control: tools (widgets) registered with a text each; when the mouse rests on a
// tool its text shows in a tip window of the control's own, with the control's colours, margins
// and maximum width (longer lines wrap at word breaks). Other tooltips of the program keep the
// platform's look.
#pragma once

#include <QColor>
#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

class CToolTipCtrl : public QObject {
  Q_OBJECT

 public:
  // The tip window belongs to owner's window and goes with it.
  explicit CToolTipCtrl(QWidget* owner);
  ~CToolTipCtrl() override;

  // Registers tool with text (may be empty: then nothing shows for it); false for nullptr.
  bool AddTool(QWidget* tool, const QString& text = QString());
  // Replaces the text of a registered tool; a tip showing for it shows the new text.
  void UpdateTipText(const QString& text, QWidget* tool);
  QString GetText(QWidget* tool) const;

  // Lines of the tip wrap at this width, in pixels (0: no wrapping).
  void SetMaxTipWidth(int width) { maxWidth_ = width; }
  int GetMaxTipWidth() const { return maxWidth_; }
  // Space between the tip window's border and its text, in pixels.
  void SetMargin(const QMargins& margins) { margins_ = margins; }
  QMargins GetMargin() const { return margins_; }
  void SetTipBkColor(const QColor& color) { background_ = color; }
  void SetTipTextColor(const QColor& color) { text_ = color; }
  QColor GetTipBkColor() const { return background_; }
  QColor GetTipTextColor() const { return text_; }
  // An inactive control shows no tips.
  void Activate(bool active);

  // Shows the tip of tool with its lower left near globalPos, as resting the mouse there does;
  // nothing for a tool without text or while inactive.
  void Popup(QWidget* tool, const QPoint& globalPos);
  // Hides the tip.
  void Pop();
  // The tip window (for drawing and for tests): a one-pixel border in the text colour, the
  // margins, the text; nullptr until a tip was shown.
  QLabel* TipWindow() const;
  bool IsTipShown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> owner_;
  QHash<QWidget*, QString> texts_;
  QPointer<QLabel> tip_;  // a child of the owner's window, which may go first
  QTimer* autoPop_ = nullptr;
  QWidget* shownFor_ = nullptr;
  int maxWidth_ = 0;
  QMargins margins_;
  QColor background_;
  QColor text_;
  bool active_ = false;
};
