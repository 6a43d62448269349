// Message boxes on QMessageBox with the platform's flags, or answered by a test's answerer.
#include "ui/framework/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <mutex>

namespace {

// The mutex guards g_answerer, which may be set from one thread and read from another.
std::mutex g_answererMutex;
MessageBoxAnswerer g_answerer;

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  std::lock_guard<std::mutex> lock(g_answererMutex);
  g_answerer = std::move(answerer);
}

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type) {
  // The answerer is copied under the lock and called outside it. So an answerer can install
  // another without a deadlock.
  MessageBoxAnswerer answerer;
  {
    std::lock_guard<std::mutex> lock(g_answererMutex);
    answerer = g_answerer;
  }
  if (answerer) return answerer(MessageBoxRequest{owner, text, caption, type});

  // Without an owner, the box is centred on the active window, if any.
  if (!owner) owner = QApplication::activeWindow();
  QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, owner);
  QPushButton* first = nullptr;
  QPushButton* second = nullptr;
  int firstResult = IDOK, secondResult = IDCANCEL;
  // Any type other than Yes/No or OK/Cancel shows a single OK button.
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
      first = box.addButton(QMessageBox::Yes);
      second = box.addButton(QMessageBox::No);
      firstResult = IDYES;
      secondResult = IDNO;
      // Escape answers No.
      box.setEscapeButton(second);
      break;
    case MB_OKCANCEL:
      first = box.addButton(QMessageBox::Ok);
      second = box.addButton(QMessageBox::Cancel);
      box.setEscapeButton(second);
      break;
    default:
      first = box.addButton(QMessageBox::Ok);
      box.setEscapeButton(first);
      break;
  }
  // MB_DEFBUTTON2 is honoured only when there is a second button. Otherwise the first is the
  // default.
  box.setDefaultButton((type & MB_DEFMASK) == MB_DEFBUTTON2 && second ? second : first);
  box.exec();
  // A box closed without a button returns the second button's result when there is one, so a
  // closed Yes/No box gives IDNO and a single OK box gives IDOK.
  if (second && box.clickedButton() == second) return secondResult;
  if (box.clickedButton() == first) return firstResult;
  // Closed without a button: the box's cancel result.
  return second ? secondResult : firstResult;
}
