// The spin button: steps the buddy edit's number toward the range's upper or lower end.
#include "ui/framework/spin_button_ctrl.h"

#include <QLineEdit>
#include <QToolButton>

// Auto-repeat makes a held arrow keep emitting clicked, so holding it steps again and again. With
// no focus, the arrows leave the keyboard focus in the buddy edit.
CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent) {
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setAutoRepeat(true);
  down_->setAutoRepeat(true);
  up_->setFocusPolicy(Qt::NoFocus);
  down_->setFocusPolicy(Qt::NoFocus);
  connect(up_, &QToolButton::clicked, this, [this] { Step(true); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(false); });
}

void CSpinButtonCtrl::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
}

// With the default range (lower 100, upper 0) the direction is -1, so the up arrow on 50 gives 49.
// Empty or non-numeric text starts from lower_, so up gives 99 and down gives 101, clamped to 100.
void CSpinButtonCtrl::Step(bool up) {
  if (!buddy_ || !isEnabled()) return;
  bool ok = false;
  int value = buddy_->text().trimmed().toInt(&ok);
  int lo = lower_ < upper_ ? lower_ : upper_;
  int hi = lower_ < upper_ ? upper_ : lower_;
  if (!ok) value = lower_;
  int direction = (upper_ >= lower_) ? 1 : -1;
  value += up ? direction : -direction;
  if (value < lo) value = lo;
  if (value > hi) value = hi;
  buddy_->setText(QString::number(value));
}

void CSpinButtonCtrl::resizeEvent(QResizeEvent*) {
  int h = height() / 2;
  up_->setGeometry(0, 0, width(), h);
  down_->setGeometry(0, h, width(), height() - h);
}
