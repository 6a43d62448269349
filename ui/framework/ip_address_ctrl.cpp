// The IP address control: four digit fields; a dot or a full field moves on to the next one.
#include "ui/framework/ip_address_ctrl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyleOptionFrame>

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // One validator serves all four fields and is owned by the control. It accepts up to three
  // digits, so a field can hold 999, which is why FieldValue can exceed 255.
  auto* validator = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
  for (int i = 0; i < 4; ++i) {
    fields_[i] = new QLineEdit(this);
    fields_[i]->setFrame(false);
    fields_[i]->setAlignment(Qt::AlignCenter);
    fields_[i]->setValidator(validator);
    fields_[i]->setMaxLength(3);
    // The control filters the fields' key presses so that period, space and backspace can move
    // between fields.
    fields_[i]->installEventFilter(this);
    // textEdited fires only for typing, not for setText. So SetAddress and ClearAddress never move
    // the focus.
    connect(fields_[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      // A third digit moves on to the next field. In the last field the focus stays.
      if (text.size() == 3 && i < 3) SetFieldFocus(i + 1);
    });
  }
  // Focus given to the control goes to the first field.
  setFocusProxy(fields_[0]);
}

void CIPAddressCtrl::SetAddress(int f0, int f1, int f2, int f3) {
  int values[4] = {f0, f1, f2, f3};
  // The mask keeps the low eight bits, so 256 becomes 0 and -1 becomes 255.
  for (int i = 0; i < 4; ++i) fields_[i]->setText(QString::number(values[i] & 0xFF));
}

int CIPAddressCtrl::GetAddress(int* f0, int* f1, int* f2, int* f3) const {
  int* out[4] = {f0, f1, f2, f3};
  int filled = 0;
  for (int i = 0; i < 4; ++i) {
    int v = FieldValue(i);
    if (v >= 0) ++filled;
    // A blank field reports 0 and is not counted. A typed 300 is reported as 255 but still
    // counted.
    if (out[i]) *out[i] = v < 0 ? 0 : (v > 255 ? 255 : v);
  }
  return filled;
}

bool CIPAddressCtrl::IsBlank() const {
  for (QLineEdit* field : fields_)
    if (!field->text().isEmpty()) return false;
  return true;
}

void CIPAddressCtrl::ClearAddress() {
  for (QLineEdit* field : fields_) field->clear();
}

int CIPAddressCtrl::FieldValue(int i) const {
  if (i < 0 || i > 3) return -1;
  QString text = fields_[i]->text();
  if (text.isEmpty()) return -1;
  return text.toInt();
}

void CIPAddressCtrl::SetFieldFocus(int i) {
  if (i < 0 || i > 3) return;
  fields_[i]->setFocus();
  fields_[i]->selectAll();
}

bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  for (int i = 0; i < 4; ++i) {
    if (watched != fields_[i]) continue;
    // In fields 0 to 2, a period or space is always consumed. It moves on only when the field has
    // text, so an empty field keeps the focus. In the last field the key goes on to the validator.
    if ((key->key() == Qt::Key_Period || key->key() == Qt::Key_Space) && i < 3) {
      if (!fields_[i]->text().isEmpty()) SetFieldFocus(i + 1);
      return true;
    }
    // A backspace at the start of a field goes back to the previous one. Because SetFieldFocus
    // selects all, the next backspace clears that field.
    if (key->key() == Qt::Key_Backspace && fields_[i]->cursorPosition() == 0 && i > 0) {
      SetFieldFocus(i - 1);
      return true;
    }
  }
  return false;
}

void CIPAddressCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = 1;
  frame.state |= QStyle::State_Sunken;
  painter.fillRect(rect(), palette().color(isEnabled() ? QPalette::Base : QPalette::Window));
  style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &painter, this);
  painter.setPen(palette().color(QPalette::Text));
  int w = width() - 4;
  for (int i = 1; i < 4; ++i) {
    // The dots sit at the quarter points of the inner width. A width of 104 gives w = 100 and dots
    // centred at x = 27, 52 and 77.
    int x = 2 + w * i / 4;
    painter.drawText(QRect(x - 3, 0, 6, height()), Qt::AlignCenter, QStringLiteral("."));
  }
}

void CIPAddressCtrl::resizeEvent(QResizeEvent*) {
  int w = width() - 4, h = height() - 4;
  for (int i = 0; i < 4; ++i) {
    // Each field spans its quarter, inset 3 pixels beside each dot. With w = 100, field 1 runs
    // from 30 to 49.
    int left = 2 + w * i / 4 + (i ? 3 : 0);
    int right = 2 + w * (i + 1) / 4 - (i < 3 ? 3 : 0);
    fields_[i]->setGeometry(left, 2, right - left, h);
  }
}
