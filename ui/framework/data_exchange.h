// Data exchange between a dialog's controls and its values, in both directions, with the
// platform's standard failure messages; a failure stops the exchange and focuses the field.
#pragma once

#include <QString>
#include <string>

class CDialog;
class QWidget;

class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, bool saveAndValidate)
      : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;  // true: controls -> values (validating); false: values -> controls

  bool Failed() const { return failed_; }
  // The control with that id, remembered as the field a later failure points at.
  QWidget* PrepareCtrl(int id);
  QWidget* LastControl() const { return last_; }
  // Shows the failure message for the last control and stops the exchange.
  void Fail(const QString& message);

 private:
  QWidget* last_ = nullptr;
  bool failed_ = false;
};

// The platform's failure messages and their caption.
extern const char* const kParseIntMessage;  // "Please enter an integer."
extern const char* const kTextSizeMessage;  // "Please enter no more than %1 characters."
extern const char* const kIpFieldMessage;   // "%1 is not a valid entry. ..."
extern const char* const kDataExchangeCaption;

// Text of an edit, label or drop-down list. Loading limits an edit to size - 1 characters;
// saving cuts to size - 1 bytes (UTF-8).
void DDX_Text(CDataExchange* dx, int id, char* buffer, int size);
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, QString& value);
// A whole number: leading and trailing blanks allowed, anything else refused with the integer
// message (also an empty field and a number outside the int range).
void DDX_Text(CDataExchange* dx, int id, int& value);
// Limit of a text just exchanged: loading limits the edit, saving refuses longer texts.
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count);
void DDV_MaxChars(CDataExchange* dx, const char* value, int count);
void DDV_MaxChars(CDataExchange* dx, const QString& value, int count);
// Check box: 0 clear, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* dx, int id, int& value);
// Option group starting at id: the index of the checked option, -1 when none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
// Drop-down list: the selected index (-1 none).
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// Drop-down list: saving takes the selected text; loading selects the first item that begins
// with value, ignoring case (nothing when none does or value is empty).
void DDX_CBString(CDataExchange* dx, int id, std::string& value);
// IP address control: the four fields (a blank field is 0); saving refuses a field above 255.
// Returns through *filled how many fields were filled (may be nullptr).
void DDX_IPAddress(CDataExchange* dx, int id, int fields[4], int* filled = nullptr);

// Binds a control object to its id (the control as the platform created it).
template <class T>
void DDX_Control(CDataExchange* dx, int id, T*& control) {
  control = qobject_cast<T*>(dx->PrepareCtrl(id));
}
