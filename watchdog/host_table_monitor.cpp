// The host table monitor: watches the modification time of dedurevad.ini in the Windows
// directory and has the main window redraw its status lights whenever it changes.
#include "watchdog/host_table_monitor.h"

#include <cstdio>
#include <string>

#include "core/controller_globals.h"
#include "core/ini_keys.h"
#include "core/notifier.h"
#include "core/service_health.h"
#include "platform/paths/paths.h"
#include "platform/sys/env.h"

namespace {
constexpr int kMonitorPollMs = 3000;

bool ReadFileTime(const char* path, time_t* t) {
  FileInfo info;
  if (!GetEnv()->FileStatus(path, &info)) return false;
  *t = info.modified;  // whole seconds: two changes within one second are seen as one
  return true;
}
}  // namespace

void StartIniFileWatch(IniFileWatch* watch, const char* path) {
  *watch = IniFileWatch();
  snprintf(watch->path, sizeof watch->path, "%s", path);
  watch->known = ReadFileTime(watch->path, &watch->last);
}

bool IniFileChanged(IniFileWatch* watch) {
  time_t now = 0;
  if (!ReadFileTime(watch->path, &now)) return false;
  if (watch->known && now == watch->last) return false;
  watch->known = true;
  watch->last = now;
  return true;
}

void IniMonitorThread() {
  SendToMainWindow(WM_HOSTS_CHANGED);
  std::string path = JoinPath(GetWindowsDirectory(), kDedurevadIni);
  IniFileWatch watch;
  StartIniFileWatch(&watch, path.c_str());
  while (g_bRunning.load()) {
    ExpectProgressWithin(kMonitorPollMs);
    if (IniFileChanged(&watch)) {
      SendToMainWindow(WM_HOSTS_CHANGED);
      continue;  // the next check follows at once
    }
    if (!GetEnv()->Sleep(kMonitorPollMs)) break;
  }
}
