// Shared set-up of the watchdog tests: a temporary Windows directory and event log, a fake
// clock and sleeper, INI helpers and the event log lines written by the watchdog.
#include "tests/unit/watchdog/watchdog_test_support.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/settings.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "platform/sys/shutdown.h"
#include "tests/support/event_log_reader.h"

// Each test gets its own temporary root; an ASSERT failure here ends SetUp, so the test body does
// not run against half-made directories.
void WatchdogTest::SetUp() {
  root_ = dir_.path();
  ASSERT_FALSE(root_.empty());
  windowsDir_ = root_ + "/windows";
  logDir_ = root_ + "/log";
  ASSERT_EQ(mkdir(windowsDir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(logDir_.c_str(), 0755), 0);
  SetWindowsDirectory(windowsDir_);
  SetDriveRoot(root_);
  // The log directory is given relative to the drive root in backslash form, so it resolves to the
  // logDir_ created above.
  SetLogDirectory("\\log\\");
  snprintf(g_szComputerName, kComputerNameSize, "SERVER1");
  // The running flag and the shutdown state are set here and again in TearDown, so a test that
  // stops the watchdog cannot leak that state into the next test.
  g_bRunning = 1;
  ResetShutdownForTesting();
  g_settings.WriteExtendedLog = 0;
  g_settings.ResolveHosts = 0;
  // The fake environment is installed last, after every global is in place, and TearDown removes
  // it first.
  SetEnv(&env_);
}

void WatchdogTest::TearDown() {
  SetEnv(nullptr);
  g_bRunning = 1;
  ResetShutdownForTesting();
  g_settings.WriteExtendedLog = 0;
}

std::string WatchdogTest::IniPath() const {
  return windowsDir_ + "/dedurevad.ini";
}

void WatchdogTest::WriteIni(const std::string& text) {
  WriteFileText(IniPath(), text);
}

std::string WatchdogTest::ReadIni() const {
  return ReadFileText(IniPath());
}

std::string WatchdogTest::Get(const char* section, const char* key, const char* def) const {
  char buf[512];
  ReadProfileString(section, key, def, buf, sizeof buf, "dedurevad.ini");
  return buf;
}

int WatchdogTest::GetInt(const char* section, const char* key, int def) const {
  return ReadProfileInt(section, key, def, "dedurevad.ini");
}

void WatchdogTest::Set(const char* section, const char* key, const char* value) {
  ASSERT_TRUE(WriteProfileString(section, key, value, "dedurevad.ini"));
}

std::string WatchdogTest::Host(const char* format, int n) {
  char key[64];
  snprintf(key, sizeof key, format, n);
  return key;
}

std::vector<std::string> WatchdogTest::RawLog() const {
  return ReadEventLog(logDir_);
}

// Only lines holding the marker are kept, and only the text after it is returned: a line ending in
// ", 0, Watch-Dog, started" yields "started". Lines with another source or number are dropped.
std::vector<std::string> WatchdogTest::WatchdogLog() const {
  std::vector<std::string> messages;
  const std::string marker = ", 0, Watch-Dog, ";
  for (const std::string& line : RawLog()) {
    size_t at = line.find(marker);
    if (at != std::string::npos) messages.push_back(line.substr(at + marker.size()));
  }
  return messages;
}

void WatchdogTest::ClearLog() {
  ClearEventLog(logDir_);
}
