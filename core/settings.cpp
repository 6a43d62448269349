// Reading the controller's settings with their defaults and write-back rules.
#include "core/settings.h"

#include <cstdio>

#include "core/event_log.h"
#include "core/ini_keys.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "platform/sys/env.h"

ControllerSettings g_Settings;

std::string ControllerSettings::WatchPath() const {
  std::lock_guard<std::mutex> lock(watchPathMutex_);
  return watchPath_;
}

void ControllerSettings::SetWatchPath(const char* path) {
  std::lock_guard<std::mutex> lock(watchPathMutex_);
  watchPath_ = path;
}

namespace {
// Reads an integer of section Config; below minimum it becomes fallback, written back.
int ReadConfigInt(const char* file, const char* section, const char* key, int def, int minimum,
                  int fallback) {
  int value = ReadProfileInt(section, key, def, file);
  if (value < minimum) {
    value = fallback;
    WriteProfileInt(section, key, value, file);
  }
  return value;
}
}  // namespace

void ReadControllerSettings() {
  g_Settings.WatchTimeout = ReadConfigInt(kDedurevadIni, kSectionConfig, kKeyWatchTimeout, 0, 1, 4);

  char watchPath[128];
  ReadProfileString(kSectionConfig, kKeyWatchPath, "\\zqt\\dedurevad", watchPath, sizeof watchPath,
                    kDedurevadIni);
  g_Settings.SetWatchPath(watchPath);
  std::string dir = WindowsToPosixPath(watchPath);
  Env* env = GetEnv();
  FileInfo info;
  if (!env->FileStatus(dir, &info) && !env->MakeDirectory(dir))  // one level
    fprintf(stderr,
            "dedurevad: warning: the watched directory %s does not exist and cannot be made; "
            "master-alarm files are not seen\n",
            dir.c_str());

  g_Settings.SocketPort = ReadProfileInt(kSectionConfig, kKeySocketPort, 4010, kDedurevadIni);
  g_Settings.SlaveTimeout =
      ReadConfigInt(kDedurevadIni, kSectionConfig, kKeySlaveTimeout, 0, 1, 10);
  g_Settings.WDogIntervalMin =
      ReadConfigInt(kDedurevadIni, kSectionConfig, kKeyWDogIntervalMin, -1, 0, 2);
  g_Settings.WriteExtendedLog =
      ReadConfigInt(kDedurevadIni, kSectionConfig, kKeyWriteExtendedLog, -1, 0, 0);
  g_Settings.ResolveHosts = ReadConfigInt(kZqtIni, kSectionSettings, kKeyResolveHosts, -1, 0, 0);
  SetLogDirectory("log\\");
  g_Settings.Mode = ReadProfileInt(kSectionZqaredundant, kKeyMode, 1, kZqalarmIni);
}

int ModeTextId(int mode) {
  if (mode == 1) return 132;
  if (mode == 2) return 133;
  return 143;
}
