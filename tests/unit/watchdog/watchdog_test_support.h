// Shared set-up of the watchdog tests: a temporary Windows directory and event log, a fake
// clock and sleeper, INI helpers and the event log lines written by the watchdog.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/env.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

// Every watchdog test runs with a fresh Windows directory and drive root (the event log lies in
// <drive root>/log), the computer name SERVER1 and the fake environment installed.
class WatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // dedurevad.ini in the Windows directory.
  std::string IniPath() const;
  void WriteIni(const std::string& text);
  std::string ReadIni() const;
  std::string Get(const char* section, const char* key, const char* def = "<none>") const;
  int GetInt(const char* section, const char* key, int def = -9999) const;
  void Set(const char* section, const char* key, const char* value);
  // Keys with an entry number: Host("HostIp%d", 3) is "HostIp3".
  static std::string Host(const char* format, int n);
  // The message texts of the event log lines with the source "Watch-Dog" and number 0, in order.
  std::vector<std::string> WatchdogLog() const;
  // Every raw line of the event log files, in the order of the files' names.
  std::vector<std::string> RawLog() const;
  void ClearLog();

  TempDir dir_;
  std::string root_;
  std::string windowsDir_;
  std::string logDir_;
  FakeEnv env_{1765530000};  // 12.12.2025, a fixed day
  static constexpr const char* kSection = "WDog_SERVER1";
};
