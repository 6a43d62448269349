// Helpers of the window tests: a temporary Windows directory, INI writing, message boxes
// answered and recorded, and pixel access of rendered images.
#pragma once

#include <QApplication>
#include <QImage>
#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "platform/paths/paths.h"
#include "tests/support/temp_dir.h"
#include "ui/framework/message_box.h"

// A fresh temporary directory that is the Windows directory and the drive root of the test.
class TempWindowsDir : public TempDir {
 public:
  TempWindowsDir() {
    SetWindowsDirectory(path());
    SetDriveRoot(path());
  }
};

// Answers every message box with the next queued answer (IDOK when none is queued) and keeps
// each request; uninstalls itself when destroyed.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  void Queue(int answer) { answers_.push_back(answer); }
  const std::vector<MessageBoxRequest>& requests() const { return requests_; }

 private:
  std::deque<int> answers_;
  std::vector<MessageBoxRequest> requests_;
};

// Writes one INI key in the Windows directory.
void WriteIni(const char* file, const char* section, const char* key, const char* value);
// Lets the event loop run for about ms milliseconds.
void ProcessEventsFor(int ms);
// Colour of a pixel without alpha.
inline QRgb Pixel(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFFu;
}

#include <ostream>
// Readable QStrings in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
