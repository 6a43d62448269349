// The spin button: two arrows beside a buddy edit that step its number. Without a range set it
// keeps the platform's default range, lower 100 and upper 0: the up arrow counts down to 0 and
// the down arrow counts up to 100.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class CSpinButtonCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CSpinButtonCtrl(QWidget* parent = nullptr);

  void SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }
  QLineEdit* GetBuddy() const { return buddy_; }
  // lower is the value at the bottom arrow's end, upper at the top arrow's end.
  void SetRange(int lower, int upper);
  // One step of the up (true) or down (false) arrow on the buddy's number.
  void Step(bool up);
  QToolButton* UpArrow() const { return up_; }
  QToolButton* DownArrow() const { return down_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* buddy_ = nullptr;
  QToolButton* up_;
  QToolButton* down_;
  int lower_ = 100;
  int upper_ = 0;
};
