// The master-alarm file watcher: inotify for "soon after a change", a scan at least every
// WatchTimeout seconds, and each file read, entered in the alarm table, logged and deleted.
#include "coord/master_file_watcher.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "coord/alarm_table.h"
#include "core/controller_counters.h"
#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/notifier.h"
#include "core/service_health.h"
#include "core/settings.h"
#include "platform/fs/dir_watch.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "platform/sys/env.h"
#include "platform/sys/shutdown.h"

namespace {

constexpr const char* kSectionAlarm = "Alarm";

// The six keys of a master-alarm file.
struct MasterAlarmFile {
  int AlarmKey;
  char AlarmName[80];
  char AlarmDate[40];
  char AlarmRef[40];
  int Type;
  int Status;
};

void ReadMasterAlarmFile(const char* path, MasterAlarmFile* f) {
  f->AlarmKey = ReadProfileInt(kSectionAlarm, "AlarmKey", 0, path);
  ReadProfileString(kSectionAlarm, "AlarmName", "", f->AlarmName, sizeof f->AlarmName, path);
  ReadProfileString(kSectionAlarm, "AlarmDate", "", f->AlarmDate, sizeof f->AlarmDate, path);
  ReadProfileString(kSectionAlarm, "AlarmRef", "", f->AlarmRef, sizeof f->AlarmRef, path);
  f->Type = ReadProfileInt(kSectionAlarm, "Type", 0, path);
  f->Status = ReadProfileInt(kSectionAlarm, "Status", 0, path);
}

// Enters the file's alarm; the caller holds g_AlarmMutex.
int EnterMasterAlarm(const MasterAlarmFile& f) {
  if (f.Type > 0) {
    int slot = FindAlarmByRef(f.AlarmRef);
    if (slot >= 0) {
      AlarmEntry& e = g_alarmTable[slot];
      e.MasterStatus = f.Status;
      if (f.Status == MS_MASTER_OK) e.SlaveStatus = SS_CANCELLED;
      if (f.Status > MS_MASTER_OK) e.SlaveStatus = SS_STARTED;
      return MF_UPDATED;
    }
  }
  AlarmEntry e;
  e.AlarmKey = f.AlarmKey;
  CopyField(e.AlarmName, f.AlarmName);
  CopyField(e.AlarmDate, f.AlarmDate);
  CopyField(e.AlarmRef, f.AlarmRef);
  e.Type = f.Type;
  e.SlaveStatus = SS_PENDING;
  e.MasterStatus = f.Status;
  InsertAlarmEntry(e);
  return MF_INSERTED;
}

// The same file, unchanged since it was read: same inode, size and modification time.
bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified == b.modified && a.modifiedNs == b.modifiedNs;
}

int WatchTimeoutMs() {
  int seconds = g_settings.WatchTimeout.load();
  return (seconds < 1 ? 1 : seconds) * 1000;
}

}  // namespace

std::string WatchDirectory() {
  std::string dir = WindowsToPosixPath(g_settings.WatchPath().c_str());
  return dir.empty() ? "." : dir;
}

int ProcessMasterAlarmFile(const std::string& path) {
  // The profile layer reads a name with a backslash as a Windows path, which would read
  // another file: such a file is left alone rather than deleted unread.
  if (path.find('\\') != std::string::npos) return MF_GONE;
  Env* env = GetEnv();
  FileInfo before;
  if (!env->FileStatus(path, &before)) return MF_GONE;
  MasterAlarmFile f;
  ReadMasterAlarmFile(path.c_str(), &f);
  int result;
  {
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    result = EnterMasterAlarm(f);
  }
  CountEvent(CNT_MASTER_FILES);
  if (f.Type == 0)
    WriteLog("New master alarm found", f.AlarmKey, f.AlarmRef);
  else
    WriteLogF(f.AlarmKey, f.AlarmRef, "New alarm from slave %d found", f.Type);
  // A file written anew since it was read is left for the next pass.
  FileInfo after;
  if (env->FileStatus(path, &after) && SameFile(before, after)) env->RemoveFile(path);
  SendToMainWindow(WM_ALARMS_CHANGED);
  return result;
}

int ScanWatchDirectory(const std::string& dir) {
  Env* env = GetEnv();
  std::vector<std::string> names;
  if (env->FindFiles(dir, ".zqm", &names) <= 0) return 0;
  int processed = 0;
  for (const std::string& name : names) {
    ExpectProgressWithin(kPauseBeforeRead + kPauseAfterFile);
    if (!env->Sleep(kPauseBeforeRead)) return processed;
    if (ProcessMasterAlarmFile(JoinPath(dir, name)) != MF_GONE) processed++;
    if (!env->Sleep(kPauseAfterFile)) return processed;
  }
  ExpectProgressWithin(kPauseAfterPass);
  env->Sleep(kPauseAfterPass);
  return processed;
}

void MasterFileLoop() {
  int watch = OpenDirectoryWatch(WatchDirectory().c_str());
  while (g_bRunning.load() && !IsShutdownRequested()) {
    int timeoutMs = WatchTimeoutMs();
    ExpectProgressWithin(timeoutMs);
    int changed =
        watch >= 0 ? WaitDirectoryChange(watch, timeoutMs) : (GetEnv()->Sleep(timeoutMs) ? 0 : -1);
    if (IsShutdownRequested()) break;
    if (changed != 1) {
      // Renew the watch on the current WatchPath: it may have changed or been created.
      CloseDirectoryWatch(watch);
      watch = OpenDirectoryWatch(WatchDirectory().c_str());
    }
    ScanWatchDirectory(WatchDirectory());
  }
  CloseDirectoryWatch(watch);
}

void MasterFileThread() {
  MasterFileLoop();
}
