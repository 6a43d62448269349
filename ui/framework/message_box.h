// Message boxes with the platform's button and icon flags and results. Tests install an
// answerer that sees each request and gives the answer instead of a modal box.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Buttons.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;  // also the exclamation icon
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
// Default button.
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFMASK = 0xF00;

// Results (also the command ids of the dialogs' OK and Cancel buttons).
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
  QWidget* owner;
  QString text;
  QString caption;
  unsigned type;
};

using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;

// Installs answerer (empty: real modal boxes again). The answerer runs on the thread that asks.
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// Shows text with caption modally and returns IDOK, IDCANCEL, IDYES or IDNO.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type);
