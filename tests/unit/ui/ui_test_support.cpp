// Helpers of the window tests.
#include "tests/unit/ui/ui_test_support.h"

#include <QElapsedTimer>

#include "platform/ini/profile.h"

// Answers are used in queue order, one per box; once the queue is empty each further box gets
// IDOK.
MessageBoxRecorder::MessageBoxRecorder() {
  SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
    requests_.push_back(request);
    if (answers_.empty()) return IDOK;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() {
  SetMessageBoxAnswerer(nullptr);
}

void WriteIni(const char* file, const char* section, const char* key, const char* value) {
  // The write's result is dropped, so a failed write goes unnoticed here.
  WriteProfileString(section, key, value, file);
}

void ProcessEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}
