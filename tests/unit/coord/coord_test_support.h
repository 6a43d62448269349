// Helpers of the coordination tests: the event log's lines without their time stamps, and a
// window stand-in that counts messages; with the shared support set (fake environment, free
// port, temporary directory, the client side of the request port).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/notifier.h"
#include "tests/support/event_log_reader.h"
#include "tests/support/fake_env.h"
#include "tests/support/free_port.h"
#include "tests/support/tcp_client.h"
#include "tests/support/temp_dir.h"

// Points the event log at dir (which must exist).
void UseLogDirectory(const std::string& dir);
// Every line of every log file in dir, without its date and time: "number, source, message".
inline std::vector<std::string> LogLines(const std::string& dir) {
  return WithoutTimes(ReadEventLog(dir));
}

// Stand-in for the main window: counts the messages it gets.
class CountingNotifier : public Notifier {
 public:
  void Send(unsigned msg) override {
    if (msg == WM_ALARMS_CHANGED) sent++;
  }
  void Post(unsigned msg) override {
    if (msg == WM_ALARMS_CHANGED) posted++;
  }
  void Stop() override {}
  std::atomic<int> sent{0};
  std::atomic<int> posted{0};
};

// Installs a CountingNotifier as the main window for the lifetime of the object.
class ScopedWindow {
 public:
  ScopedWindow() { g_hMainWnd = &window; }
  ~ScopedWindow() { g_hMainWnd = nullptr; }
  CountingNotifier window;
};
