// Reading the controller's settings with their defaults and write-back rules.
#include "core/settings.h"

#include <cstdio>

#include "core/event_log.h"
#include "core/ini_keys.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "platform/sys/env.h"

// The one settings record shared by every thread; ReadControllerSettings refills it field by
// field.
ControllerSettings g_settings;

// Returns a copy made under the lock, so a reader never sees the string while SetWatchPath is
// assigning it.
std::string ControllerSettings::WatchPath() const {
  std::lock_guard<std::mutex> lock(watchPathMutex_);
  return watchPath_;
}

void ControllerSettings::SetWatchPath(const char* path) {
  std::lock_guard<std::mutex> lock(watchPathMutex_);
  watchPath_ = path;
}

// The caller gets its own share of the list, which stays alive and unchanged even if
// SetAllowedClients replaces the list a moment later.
std::shared_ptr<const AllowedClientList> ControllerSettings::AllowedClients() const {
  std::lock_guard<std::mutex> lock(allowedClientsMutex_);
  return allowedClients_;
}

void ControllerSettings::SetAllowedClients(AllowedClientList list) {
  // The new list is built before the lock is taken. After the swap, the old list sits in
  // replacement, and it is released only after the lock guard has gone out of scope.
  auto replacement = std::make_shared<const AllowedClientList>(std::move(list));
  std::lock_guard<std::mutex> lock(allowedClientsMutex_);
  allowedClients_.swap(replacement);
}

namespace {
// Reads an integer of a section; below minimum it becomes fallback, written back.
int ReadConfigInt(const char* file, const char* section, const char* key, int def, int minimum,
                  int fallback) {
  // A key whose value is below minimum gets fallback, and fallback is also written into the file.
  // For example, WatchTimeout = 0 with minimum 1 becomes kDefaultWatchTimeout. With minimum 0, a 0
  // is kept and only negative values are replaced.
  int value = ReadProfileInt(section, key, def, file);
  if (value < minimum) {
    value = fallback;
    WriteProfileInt(section, key, value, file);
  }
  return value;
}
}  // namespace

bool MakeWatchDirectory(const char* watchPath) {
  const std::string dir = WindowsToPosixPath(watchPath);
  Env* env = GetEnv();
  FileInfo info;
  // If FileStatus succeeds, MakeDirectory is skipped. The result is true when either call
  // succeeds.
  return env->FileStatus(dir, &info) || env->MakeDirectory(dir);
}

void ReadControllerSettings() {
  g_settings.WatchTimeout = ReadConfigInt(kDedurevadIni, kSectionConfig, kKeyWatchTimeout,
                                          kUnsetWatchTimeout, 1, kDefaultWatchTimeout);

  // ReadProfileString cuts a longer value to fit this buffer, so the path holds at most 127
  // characters.
  char watchPath[kWatchPathSize];
  ReadProfileString(kSectionConfig, kKeyWatchPath, kDefaultWatchPath, watchPath, sizeof watchPath,
                    kDedurevadIni);
  g_settings.SetWatchPath(watchPath);
  // A watched directory that cannot be made is only warned about, and the rest of the settings are
  // still read.
  if (!MakeWatchDirectory(watchPath))
    fprintf(stderr,
            "dedurevad: warning: the watched directory %s does not exist and cannot be made; "
            "master-alarm files are not seen\n",
            WindowsToPosixPath(watchPath).c_str());

  g_settings.SocketPort =
      ReadProfileInt(kSectionConfig, kKeySocketPort, kDefaultSocketPort, kDedurevadIni);
  // ReadAllowedClients is handed the list in force, and its result replaces that list whole.
  g_settings.SetAllowedClients(ReadAllowedClients(*g_settings.AllowedClients()));
  g_settings.SlaveTimeout = ReadConfigInt(kDedurevadIni, kSectionConfig, kKeySlaveTimeout,
                                          kUnsetSlaveTimeout, 1, kDefaultSlaveTimeout);
  g_settings.WDogIntervalMin = ReadConfigInt(kDedurevadIni, kSectionConfig, kKeyWDogIntervalMin,
                                             kUnsetWDogIntervalMin, 0, kDefaultWDogIntervalMin);
  g_settings.WriteExtendedLog = ReadConfigInt(kDedurevadIni, kSectionConfig, kKeyWriteExtendedLog,
                                              kUnsetWriteExtendedLog, 0, kDefaultWriteExtendedLog);
  // Unlike the other keys, this one comes from a different file and section.
  g_settings.ResolveHosts = ReadConfigInt(kZqtIni, kSectionSettings, kKeyResolveHosts,
                                          kUnsetResolveHosts, 0, kDefaultResolveHosts);
  SetLogDirectory("log\\");
  // Mode has no minimum check; ModeTextId treats any value other than 1 or 2 as both.
  g_settings.Mode = ReadProfileInt(kSectionZqaredundant, kKeyMode, kDefaultMode, kZqalarmIni);
}

int ModeTextId(int mode) {
  if (mode == 1) return 132;
  if (mode == 2) return 133;
  return 143;
}
