// Reading the controller's settings with their defaults and write-back rules.
#include "core/settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/event_log.h"
#include "core/ini_keys.h"
#include "core/settings_access.h"
#include "platform/paths/paths.h"
#include "platform/sys/env.h"

ControllerSettings g_settings;

std::string ControllerSettings::WatchPath() const {
  std::lock_guard<std::mutex> lock(watchPathMutex_);
  return watchPath_;
}

void ControllerSettings::SetWatchPath(const char* path) {
  std::lock_guard<std::mutex> lock(watchPathMutex_);
  watchPath_ = path;
}

std::shared_ptr<const AllowedClientList> ControllerSettings::AllowedClients() const {
  std::lock_guard<std::mutex> lock(allowedClientsMutex_);
  return allowedClients_;
}

void ControllerSettings::SetAllowedClients(AllowedClientList list) {
  auto replacement = std::make_shared<const AllowedClientList>(std::move(list));
  std::lock_guard<std::mutex> lock(allowedClientsMutex_);
  allowedClients_.swap(replacement);
}

namespace {
std::string ParentDirectory(const std::string& dir) {
  size_t end = dir.find_last_not_of('/');
  size_t slash = end == std::string::npos ? std::string::npos : dir.rfind('/', end);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : dir.substr(0, slash);
}

// Reads an integer of a section; below minimum it becomes fallback, written back.
int ReadConfigInt(const char* file, const char* section, const char* key, int def, int minimum,
                  int fallback) {
  int value = ReadSettingInt(section, key, def, file);
  if (value < minimum) {
    value = fallback;
    WriteBackSettingInt(section, key, value, file);
  }
  return value;
}
}  // namespace

bool MakeWatchDirectory(const char* watchPath) {
  const std::string dir = WindowsToPosixPath(watchPath);
  Env* env = GetEnv();
  FileInfo info;
  if (env->FileStatus(dir, &info)) return true;
  if (SettingsObserver* observer = CurrentSettingsObserver()) {
    observer->WouldMakeDirectory(dir);
    return env->FileStatus(ParentDirectory(dir), &info);  // where it would be made
  }
  return env->MakeDirectory(dir);
}

void ReadControllerSettings() {
  g_settings.WatchTimeout = ReadConfigInt(kDedurevadIni, kSectionConfig, kKeyWatchTimeout,
                                          kUnsetWatchTimeout, 1, kDefaultWatchTimeout);

  char watchPath[kWatchPathSize];
  ReadSettingString(kSectionConfig, kKeyWatchPath, kDefaultWatchPath, watchPath, sizeof watchPath,
                    kDedurevadIni);
  g_settings.SetWatchPath(watchPath);
  if (!MakeWatchDirectory(watchPath))
    fprintf(stderr,
            "dedurevad: warning: the watched directory %s does not exist and cannot be made; "
            "master-alarm files are not seen\n",
            WindowsToPosixPath(watchPath).c_str());

  g_settings.SocketPort =
      ReadSettingInt(kSectionConfig, kKeySocketPort, kDefaultSocketPort, kDedurevadIni);
  g_settings.SetAllowedClients(ReadAllowedClients(*g_settings.AllowedClients()));
  g_settings.SlaveTimeout = ReadConfigInt(kDedurevadIni, kSectionConfig, kKeySlaveTimeout,
                                          kUnsetSlaveTimeout, 1, kDefaultSlaveTimeout);
  g_settings.WDogIntervalMin = ReadConfigInt(kDedurevadIni, kSectionConfig, kKeyWDogIntervalMin,
                                             kUnsetWDogIntervalMin, 0, kDefaultWDogIntervalMin);
  g_settings.WriteExtendedLog = ReadConfigInt(kDedurevadIni, kSectionConfig, kKeyWriteExtendedLog,
                                              kUnsetWriteExtendedLog, 0, kDefaultWriteExtendedLog);
  g_settings.ResolveHosts = ReadConfigInt(kZqtIni, kSectionSettings, kKeyResolveHosts,
                                          kUnsetResolveHosts, 0, kDefaultResolveHosts);
  SetLogDirectory("log\\");
  g_settings.Mode = ReadSettingInt(kSectionZqaredundant, kKeyMode, kDefaultMode, kZqalarmIni);
}

namespace {
constexpr const char* kVm001TableName = "vm001.dbf";

// Vm001Path in lower case; true when it names the table file itself.
bool ReadVm001Path(char (&value)[80]) {
  ReadSettingString(kSectionConfig, kKeyVm001Path, kDefaultVm001Path, value, sizeof value,
                    kZqaconfIni);
  for (char* p = value; *p; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  return strstr(value, kVm001TableName) != nullptr;
}
}  // namespace

void Vm001TablePath(char* buf, size_t size) {
  char value[80];
  if (ReadVm001Path(value))
    snprintf(buf, size, "%s", value);
  else
    snprintf(buf, size, "%s.\\%s", value, kVm001TableName);
}

std::string Vm001TableFile() {
  char value[80];
  if (ReadVm001Path(value)) return WindowsToPosixPath(value);
  return JoinPath(WindowsToPosixPath(value), kVm001TableName);
}

int ModeTextId(int mode) {
  if (mode == 1) return 132;
  if (mode == 2) return 133;
  return 143;
}
