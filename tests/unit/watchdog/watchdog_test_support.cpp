// Shared set-up of the watchdog tests: a temporary Windows directory and event log, a fake
// clock and sleeper, INI helpers and the event log lines written by the watchdog.
#include "tests/unit/watchdog/watchdog_test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/settings.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "platform/sys/shutdown.h"

namespace {
void RemoveTree(const std::string& path) {
  std::string command = "rm -rf '" + path + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
}
}  // namespace

void WatchdogTest::SetUp() {
  char tmpl[] = "/tmp/watchdog_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  windowsDir_ = root_ + "/windows";
  logDir_ = root_ + "/log";
  ASSERT_EQ(mkdir(windowsDir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(logDir_.c_str(), 0755), 0);
  SetWindowsDirectory(windowsDir_);
  SetDriveRoot(root_);
  SetLogDirectory("\\log\\");
  snprintf(g_szComputerName, kComputerNameSize, "SERVER1");
  g_bRunning = 1;
  ResetShutdownForTesting();
  g_Settings.WriteExtendedLog = 0;
  g_Settings.ResolveHosts = 0;
  SetEnv(&env_);
}

void WatchdogTest::TearDown() {
  SetEnv(nullptr);
  g_bRunning = 1;
  ResetShutdownForTesting();
  g_Settings.WriteExtendedLog = 0;
  RemoveTree(root_);
}

std::string WatchdogTest::IniPath() const {
  return windowsDir_ + "/dedurevad.ini";
}

void WatchdogTest::WriteIni(const std::string& text) {
  std::ofstream out(IniPath(), std::ios::binary);
  out << text;
}

std::string WatchdogTest::ReadIni() const {
  std::ifstream in(IniPath(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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
  std::vector<std::string> names;
  if (DIR* dir = opendir(logDir_.c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    std::ifstream in(logDir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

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
  RemoveTree(logDir_);
  mkdir(logDir_.c_str(), 0755);
}
