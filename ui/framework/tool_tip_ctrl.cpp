// The tooltip control: an event filter on each tool turns the platform's tooltip request into
// our own tip window; leaving the tool, a press or a hide takes the tip away, and so does time.
#include "ui/framework/tool_tip_ctrl.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

namespace {

// How long a tip stays when the mouse does not move away (the platform's usual 10 s).
constexpr int kAutoPopMs = 10000;
// The tip window's border, drawn in the text colour.
constexpr int kBorder = 1;

// The tip window: the text inside a one-pixel border, the margins between the two.
class TipLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -kBorder, -kBorder));
  }
};

}  // namespace

CToolTipCtrl::CToolTipCtrl(QWidget* owner) : QObject(owner), owner_(owner) {
  // The platform's own tips: its colours, and its label margin on every side.
  QPalette tips = QToolTip::palette();
  background_ = tips.color(QPalette::ToolTipBase);
  text_ = tips.color(QPalette::ToolTipText);
  int m = 1 + QApplication::style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth);
  margins_ = QMargins(m, m, m, m);
  autoPop_ = new QTimer(this);
  autoPop_->setSingleShot(true);
  connect(autoPop_, &QTimer::timeout, this, &CToolTipCtrl::Pop);
}

CToolTipCtrl::~CToolTipCtrl() {
  delete tip_;
}

bool CToolTipCtrl::AddTool(QWidget* tool, const QString& text) {
  if (!tool) return false;
  if (!texts_.contains(tool)) {
    tool->installEventFilter(this);
    connect(tool, &QObject::destroyed, this, [this, tool] {
      texts_.remove(tool);
      if (shownFor_ == tool) Pop();
    });
  }
  texts_[tool] = text;
  return true;
}

void CToolTipCtrl::UpdateTipText(const QString& text, QWidget* tool) {
  if (!texts_.contains(tool)) return;
  texts_[tool] = text;
  if (shownFor_ == tool && IsTipShown()) Popup(tool, tip_->geometry().bottomLeft());
}

QString CToolTipCtrl::GetText(QWidget* tool) const {
  return texts_.value(tool);
}

void CToolTipCtrl::Activate(bool active) {
  active_ = active;
  if (!active) Pop();
}

QLabel* CToolTipCtrl::TipWindow() const {
  return tip_;
}

bool CToolTipCtrl::IsTipShown() const {
  return tip_ && tip_->isVisible();
}

void CToolTipCtrl::Popup(QWidget* tool, const QPoint& globalPos) {
  const QString text = texts_.value(tool);
  if (!active_ || text.isEmpty()) {
    Pop();
    return;
  }
  if (!tip_) {
    tip_ = new TipLabel(owner_ ? owner_->window() : nullptr, Qt::ToolTip);
    tip_->setTextFormat(Qt::PlainText);
    tip_->setFrameStyle(QFrame::NoFrame);
    tip_->setIndent(0);
    tip_->setAutoFillBackground(true);
    tip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  QPalette palette = tip_->palette();
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::ToolTipBase})
    palette.setColor(role, background_);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ToolTipText})
    palette.setColor(role, text_);
  tip_->setPalette(palette);
  if (owner_) tip_->setFont(owner_->font());
  tip_->setContentsMargins(margins_ + QMargins(kBorder, kBorder, kBorder, kBorder));
  tip_->setText(text);

  // One line per text line when they all fit the maximum width; else wrapped at that width.
  QFontMetrics fm(tip_->font());
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = qMax(widest, fm.horizontalAdvance(line));
  bool wrap = maxWidth_ > 0 && widest > maxWidth_;
  tip_->setWordWrap(wrap);
  int textWidth = wrap ? maxWidth_ : widest;
  int width = textWidth + margins_.left() + margins_.right() + 2 * kBorder + 1;
  int height = tip_->heightForWidth(width);
  if (height <= 0) height = tip_->sizeHint().height();
  tip_->resize(width, height);

  // Below and right of the mouse, kept on the screen.
  QPoint at = globalPos + QPoint(2, 16);
  if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
    QRect area = screen->availableGeometry();
    at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - width)));
    if (at.y() + height > area.bottom() + 1) at.setY(globalPos.y() - height - 4);
  }
  tip_->move(at);
  tip_->show();
  tip_->raise();
  shownFor_ = tool;
  autoPop_->start(kAutoPopMs);
}

void CToolTipCtrl::Pop() {
  autoPop_->stop();
  shownFor_ = nullptr;
  if (tip_) tip_->hide();
}

bool CToolTipCtrl::eventFilter(QObject* watched, QEvent* event) {
  auto* tool = qobject_cast<QWidget*>(watched);
  if (!tool || !texts_.contains(tool)) return false;
  switch (event->type()) {
    case QEvent::ToolTip:
      Popup(tool, static_cast<QHelpEvent*>(event)->globalPos());
      return true;  // the platform's own tooltip does not show for a tool
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
      if (shownFor_ == tool) Pop();
      break;
    default:
      break;
  }
  return false;
}
