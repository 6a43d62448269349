// Data exchange routines: each one works in both directions, records its control for the
// failure focus, and does nothing once an earlier field of the same exchange failed.
#include "ui/framework/data_exchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <climits>
#include <cstring>

#include "ui/framework/dialog.h"
#include "ui/framework/ip_address_ctrl.h"
#include "ui/framework/message_box.h"
#include "ui/framework/string_table.h"

// Each of these texts goes through DialogText with template id 0 before it is shown, and
// FormatMessageText replaces %1 in it.
const char* const kParseIntMessage = "Please enter an integer.";
const char* const kTextSizeMessage = "Please enter no more than %1 characters.";
const char* const kIpFieldMessage =
    "%1 is not a valid entry. Please specify a value between 0 and 255 for this field.";
const char* const kDataExchangeCaption = "dedurevad";

namespace {

// This must match the property name that the dialog builder stores on each option button, because
// DDX_Radio reads the button's QButtonGroup from it.
constexpr const char* kRadioGroupProperty = "dedurevadRadioGroup";

// The checks run from edit to combo, label and button. Any other widget, or null, reads as an
// empty string.
QString ControlText(QWidget* w) {
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return QString();
}

// A combo box only selects an item that already exists: findText gives -1 for a text not in the
// list, and that clears the selection. Widgets of other types are left unchanged.
void SetControlText(QWidget* w, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(w))
    edit->setText(text);
  else if (auto* combo = qobject_cast<QComboBox*>(w))
    combo->setCurrentIndex(combo->findText(text));
  else if (auto* label = qobject_cast<QLabel*>(w))
    label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(w))
    button->setText(text);
}

// Parses a whole int: optional blanks, optional sign, digits, optional blanks.
bool ParseInt(const QString& text, int* value) {
  // Parsing walks the UTF-8 bytes up to the terminator, so any non-ASCII character stops the digit
  // loop and the text is refused.
  QByteArray bytes = text.toUtf8();
  const char* p = bytes.constData();
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (*p < '0' || *p > '9') return false;
  long long n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p++ - '0');
    // The bound INT_MAX + 1 lets the magnitude of INT_MIN through. "-2147483648" reaches
    // 2147483648, is negated and accepted, while "2147483648" passes here and is refused by the
    // range check below. Stopping here also keeps n small on long digit runs.
    if (n > static_cast<long long>(INT_MAX) + 1) return false;
  }
  while (*p == ' ' || *p == '\t') ++p;
  // Anything left after the trailing blanks, as in "12a" or "1 2", refuses the whole text.
  if (*p) return false;
  if (negative) n = -n;
  if (n < INT_MIN || n > INT_MAX) return false;
  *value = static_cast<int>(n);
  return true;
}

}  // namespace

QWidget* CDataExchange::PrepareCtrl(int id) {
  // last_ becomes null when there is no dialog or no control has that id, so a later Fail shows
  // its message without moving the focus.
  last_ = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
  return last_;
}

void CDataExchange::Fail(const QString& message) {
  // Setting failed_ makes every later routine of this pass return at once.
  failed_ = true;
  ShowMessageBox(m_pDlgWnd, message, QString::fromUtf8(kDataExchangeCaption),
                 MB_OK | MB_ICONEXCLAMATION);
  // The focus goes to the control from the latest PrepareCtrl, and an edit's text is selected so
  // that typing replaces it.
  if (last_) {
    last_->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(last_)) edit->selectAll();
  }
}

void DDX_Text(CDataExchange* dx, int id, QString& value) {
  if (dx->Failed()) return;
  QWidget* w = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = ControlText(w);
  else
    SetControlText(w, value);
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  QString text = QString::fromStdString(value);
  DDX_Text(dx, id, text);
  // value is written back only on a saving pass that has not failed. When an earlier field failed,
  // the QString call returns early and value stays as it was.
  if (dx->m_bSaveAndValidate && !dx->Failed()) value = text.toStdString();
}

void DDX_Text(CDataExchange* dx, int id, char* buffer, int size) {
  // A null buffer or a size below 1 leaves both the buffer and the control alone, since no
  // terminator would fit.
  if (!buffer || size <= 0) return;
  QString text = QString::fromUtf8(buffer);
  DDX_Text(dx, id, text);
  if (dx->Failed()) return;
  if (!dx->m_bSaveAndValidate) {
    // The edit takes no more than the buffer holds.
    if (auto* edit = qobject_cast<QLineEdit*>(dx->LastControl())) edit->setMaxLength(size - 1);
    return;
  }
  // Saving copies at most size - 1 bytes and then terminates: with size 4, "abcdef" becomes "abc".
  QByteArray bytes = text.toUtf8();
  int n = static_cast<int>(bytes.size());
  if (n > size - 1) n = size - 1;
  memcpy(buffer, bytes.constData(), static_cast<size_t>(n));
  buffer[n] = '\0';
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (dx->Failed()) return;
  QWidget* w = dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    SetControlText(w, QString::number(value));
    return;
  }
  int parsed = 0;
  // A refused text leaves value as it was and ends the pass through Fail.
  if (!ParseInt(ControlText(w), &parsed)) {
    dx->Fail(DialogText(0, kParseIntMessage));
    return;
  }
  value = parsed;
}

// Call this after the DDX call for the same control, because both directions act on LastControl:
// loading caps that edit, and on saving Fail focuses it.
void DDV_MaxChars(CDataExchange* dx, const QString& value, int count) {
  if (dx->Failed()) return;
  if (!dx->m_bSaveAndValidate) {
    if (auto* edit = qobject_cast<QLineEdit*>(dx->LastControl())) edit->setMaxLength(count);
    return;
  }
  // The limit counts UTF-8 bytes, not characters. With count 3, "abcd" is refused, and so is "éé"
  // (four bytes).
  if (value.toUtf8().size() > count)
    dx->Fail(
        FormatMessageText(DialogText(0, kTextSizeMessage), QStringList{QString::number(count)}));
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count) {
  DDV_MaxChars(dx, QString::fromStdString(value), count);
}

void DDV_MaxChars(CDataExchange* dx, const char* value, int count) {
  // A null pointer is checked as an empty text.
  DDV_MaxChars(dx, QString::fromUtf8(value ? value : ""), count);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  if (dx->Failed()) return;
  auto* box = qobject_cast<QCheckBox*>(dx->PrepareCtrl(id));
  // Another control type or an unknown id is skipped without failing the exchange.
  if (!box) return;
  if (dx->m_bSaveAndValidate) {
    Qt::CheckState s = box->checkState();
    value = s == Qt::Checked ? 1 : (s == Qt::PartiallyChecked ? 2 : 0);
  } else {
    // The box is made tristate only for value 2; other values keep its current tristate setting.
    if (value == 2) box->setTristate(true);
    box->setCheckState(value == 1 ? Qt::Checked
                                  : (value == 2 ? Qt::PartiallyChecked : Qt::Unchecked));
  }
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  if (dx->Failed()) return;
  auto* first = qobject_cast<QAbstractButton*>(dx->PrepareCtrl(id));
  if (!first) return;
  // The group comes from the property the dialog builder sets. A button without one is treated as
  // a group of one.
  auto* group = first->property(kRadioGroupProperty).value<QButtonGroup*>();
  QList<QAbstractButton*> buttons = group ? group->buttons() : QList<QAbstractButton*>{first};
  if (dx->m_bSaveAndValidate) {
    // value stays -1 when no option is checked; if several are checked, the highest index wins.
    value = -1;
    for (int i = 0; i < buttons.size(); ++i)
      if (buttons[i]->isChecked()) value = i;
    return;
  }
  bool exclusive = group && group->exclusive();
  if (group) group->setExclusive(false);  // lets every option be cleared for value -1
  // Any value outside 0 to size - 1, -1 included, leaves every option cleared.
  for (int i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(i == value);
  if (group) group->setExclusive(exclusive);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  if (dx->Failed()) return;
  auto* combo = qobject_cast<QComboBox*>(dx->PrepareCtrl(id));
  if (!combo) return;
  // Loading turns an out-of-range index into -1, which clears the selection.
  if (dx->m_bSaveAndValidate)
    index = combo->currentIndex();
  else
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void DDX_CBString(CDataExchange* dx, int id, std::string& value) {
  if (dx->Failed()) return;
  auto* combo = qobject_cast<QComboBox*>(dx->PrepareCtrl(id));
  if (!combo) return;
  if (dx->m_bSaveAndValidate) {
    // A combo with no selection saves an empty string.
    value = combo->currentIndex() >= 0 ? combo->currentText().toStdString() : std::string();
    return;
  }
  QString prefix = QString::fromStdString(value);
  int found = -1;
  // Items are scanned in list order and the first case-insensitive prefix match wins. For example,
  // "ab" against "Xab", "ABC", "abd" selects index 1. An empty value or no match clears the
  // selection.
  if (!prefix.isEmpty()) {
    for (int i = 0; i < combo->count() && found < 0; ++i)
      if (combo->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) found = i;
  }
  combo->setCurrentIndex(found);
}

void DDX_IPAddress(CDataExchange* dx, int id, int fields[4], int* filled) {
  if (dx->Failed()) return;
  auto* ip = qobject_cast<CIPAddressCtrl*>(dx->PrepareCtrl(id));
  if (!ip) return;
  if (!dx->m_bSaveAndValidate) {
    // Loading passes the four fields as given; their range is not checked in this direction.
    ip->SetAddress(fields[0], fields[1], fields[2], fields[3]);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    int v = ip->FieldValue(i);
    // Only values above 255 are refused. The fields are checked in order and the first bad one
    // ends the pass.
    if (v <= 255) continue;
    dx->Fail(FormatMessageText(DialogText(0, kIpFieldMessage), QStringList{QString::number(v)}));
    // This runs after Fail, which focused the control as a whole, so the caret ends up in the
    // offending field.
    ip->SetFieldFocus(i);
    return;
  }
  // fields is written only once all four values passed the check.
  int n = ip->GetAddress(&fields[0], &fields[1], &fields[2], &fields[3]);
  if (filled) *filled = n;
}
