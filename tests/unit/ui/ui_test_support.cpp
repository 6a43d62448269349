// Helpers of the window tests.
#include "tests/unit/ui/ui_test_support.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>

#include "platform/ini/profile.h"
#include "platform/paths/paths.h"

TempWindowsDir::TempWindowsDir() {
  char pattern[] = "/tmp/dedurevad_ui_XXXXXX";
  const char* made = mkdtemp(pattern);
  path_ = made ? made : "/tmp";
  SetWindowsDirectory(path_);
  SetDriveRoot(path_);
}

TempWindowsDir::~TempWindowsDir() {
  std::error_code ec;
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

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
  WriteProfileString(section, key, value, file);
}

void ProcessEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}
