// Shared helpers of the coordination tests: a fake clock and sleeper, a temporary directory,
// the event log's lines without their time stamps, and a window stand-in that counts messages.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/notifier.h"
#include "platform/sys/env.h"
#include "tests/support/fake_env.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_dir.h"

// Points the event log at dir (which must exist).
void UseLogDirectory(const std::string& dir);
// Every line of every log file in dir, without its date and time: "number, source, message".
// Lines are split at CR LF only, so a message may hold a CR of its own.
std::vector<std::string> LogLines(const std::string& dir);
// Removes the log files of dir.
void ClearLog(const std::string& dir);

// Writes text to path (whole file); false on failure.
bool WriteTextFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// A socket connected to 127.0.0.1:port, trying again for up to 5 s while nobody listens
// (a server under test may not have started to listen yet); -1 when it never connects.
int ConnectLoopback(int port);
// One connection attempt to 127.0.0.1:port (no retry): the socket, or -1 when it was refused.
int ConnectOnce(int port);
// Sends bytes on fd and reads until the server closes (at most 10 s); the bytes received.
std::string SendAndRead(int fd, const std::string& bytes);
// What a client saw of one connection.
struct Exchange {
  bool connected = false;
  std::string reply;  // every byte received until the server closed
};
// Connects, sends bytes (nothing when they are empty), reads until the server closes.
Exchange Talk(int port, const std::string& bytes);
// text and its terminating NUL, as a message is sent.
std::string WithNul(const std::string& text);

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
