// The master-alarm file watcher: picks up the *.zqm files that the local alarm server drops
// into WatchPath, enters or updates their alarms in the alarm table and deletes them.
#pragma once

#include <string>

// Pauses of the watcher, in milliseconds.
constexpr int kPauseBeforeRead = 100;  // lets the writer finish
constexpr int kPauseAfterFile = 200;
constexpr int kPauseAfterPass = 1000;  // after a pass that found files

// What ProcessMasterAlarmFile did with a file.
enum MasterFileResult {
  MF_GONE = -1,     // the file was no longer there (or cannot be named): nothing done
  MF_INSERTED = 0,  // a new entry was made at the front of the table
  MF_UPDATED = 1,   // a slave alarm's entry with the file's reference was updated
};

// The watched directory as a POSIX path, from the current WatchPath ("." for an empty one).
std::string WatchDirectory();
// Reads one master-alarm file (POSIX path), enters or updates its alarm under g_AlarmMutex,
// logs it, deletes the file once read (unless it was replaced meanwhile) and tells the window.
int ProcessMasterAlarmFile(const std::string& path);
// One scan of dir: every *.zqm file with the pauses around it, and the pause after a pass that
// found files. Returns the number of files processed (stops early on shutdown).
int ScanWatchDirectory(const std::string& dir);
// The loop: wait for a change at most WatchTimeout seconds (renewing the watch after a
// time-out), then scan; while the run flag is set.
void MasterFileLoop();
// Worker thread entry.
void MasterFileThread();
