// The master alarm outcome check: reads the alarm server's result tables through CDatabase and
// settles MasterStatus of running master alarms from the call results recorded there.
#include "coord/alarm_outcome.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "coord/alarm_table.h"
#include "core/controller_counters.h"
#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/ini_keys.h"
#include "core/notifier.h"
#include "core/service_health.h"
#include "core/settings.h"
#include "core/settings_access.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "platform/sys/env.h"

namespace {

// Only slots 0 to 31 are examined, so an entry in the table's last slot, 32, is never checked or
// settled.
constexpr int kOutcomeSlots = 32;  // slots 0 to 31
// An entry whose AlarmRef is not exactly 8 characters long is skipped on every pass and stays
// MS_RUNNING.
constexpr int kAlarmRefLength = 8;
// An AlarmGroup of this value in the per-alarm log settles the alarm as successful without its
// result table being read.
constexpr int kEmptyGroup = 8;
constexpr int kPassPauseMs = 10000;

// What the records of one result table say.
struct TableReading {
  // Counts only go up to the record where ReadRecords stops. For example, if a non-phone result
  // comes first, the phone records after it are never counted.
  int phoneCount;
  int errorCount;
  int phoneResult;
  int otherResult;
};

bool IsPhoneType(const char* ty1) {
  return strcmp(ty1, "INT") == 0 || strcmp(ty1, "EXT") == 0 || strcmp(ty1, "GSM") == 0 ||
         strcmp(ty1, "DCT") == 0;
}

// Reads records 1 to count up to the first valid result. A record whose STATUS cannot be read
// counts as one without a result yet.
void ReadRecords(CDatabase& db, uint32_t count, TableReading* out) {
  *out = TableReading{0, 0, 0, 0};
  // Record numbers are 1-based. For example, with STATUS EXT 3, GSM 6, INT 1, the reading ends as
  // phoneCount 3, errorCount 1, phoneResult 1.
  for (uint32_t r = 1; r <= count; ++r) {
    db.Go(r);
    char status[kDatabaseMaxFieldWidth + 1] = "";
    char ty1[kDatabaseMaxFieldWidth + 1] = "";
    // An unreadable STATUS becomes -1, the same value as a stored "no result".
    int code = db.Read("STATUS", status) ? atoi(status) : -1;
    db.Read("TY1", ty1);
    if (IsPhoneType(ty1)) {
      ++out->phoneCount;
      // For phone types, -1 and 6 mean no result yet and 3 is an error. Any other code is a result
      // and ends the scan.
      if (code == -1 || code == 6) continue;
      if (code == 3) {
        ++out->errorCount;
        continue;
      }
      out->phoneResult = 1;
      return;
    }
    // For other types, 3 is skipped without being counted as an error.
    if (code == -1 || code == 3) continue;
    out->otherResult = 1;
    return;
  }
}

// Settles the entry's master state; outcome is the counter of the decision.
void Settle(AlarmEntry& entry, int masterStatus, const char* message, ControllerCounter outcome,
            int* changed) {
  CountEvent(outcome);
  WriteLog(message, entry.AlarmKey, entry.AlarmRef);
  entry.MasterStatus = masterStatus;
  *changed = 1;
}

// Counts one check without a result; gives up after MaxAlarmDbChecks of them.
void CountOpenCheck(AlarmEntry& entry, const std::string& table, int maxChecks, int* changed) {
  // The count is incremented before the test. With maxChecks 3, the third open check gives up, and
  // any maxChecks of 1 or less gives up on the first.
  if (++entry.CheckCount < maxChecks) return;
  FileInfo info;
  // A table file that does not exist gives MS_NO_GROUP, while an existing file without a result
  // gives MS_FAILED.
  if (!GetEnv()->FileStatus(table, &info)) {
    Settle(entry, MS_NO_GROUP, "ERROR: Master alarm has failed (No database)",
           CNT_OUTCOMES_GIVEN_UP, changed);
  } else {
    Settle(entry, MS_FAILED, "ERROR: Master alarm has failed (No status set)",
           CNT_OUTCOMES_GIVEN_UP, changed);
  }
}

// Examines one running master alarm; sets *changed when its MasterStatus was settled.
void CheckEntry(CDatabase& db, const OutcomeSettings& settings, AlarmEntry& entry, int* changed) {
  const int key = entry.AlarmKey;
  const char* ref = entry.AlarmRef;
  // AlarmGroup is read from the alarm's own log file, defaulting to 0.
  if (ReadProfileInt("Alarm", "AlarmGroup", 0, AlarmLogPath(ref).c_str()) == kEmptyGroup) {
    Settle(entry, MS_SUCCESS, "Master alarm with empty group", CNT_OUTCOMES_SUCCEEDED, changed);
    return;
  }
  const std::string table = ResultTablePath(settings, ref);
  // Each failed open is logged, and the failure counts toward giving up like a table without a
  // result.
  if (!db.Open(table.c_str())) {
    WriteLogF(key, ref, "ERROR opening alarmdb: %s", table.c_str());
    CountOpenCheck(entry, table, settings.MaxAlarmDbChecks, changed);
    return;
  }
  const uint32_t count = db.RecCount();
  // An empty table settles as MS_GROUP_EMPTY with the success counter, but the log line is written
  // only with extended logging.
  if (count == 0) {
    db.Close();
    if (g_settings.WriteExtendedLog) {
      WriteLogF(key, ref, "No records found in alarmdb: %s", table.c_str());
    }
    entry.MasterStatus = MS_GROUP_EMPTY;
    CountEvent(CNT_OUTCOMES_SUCCEEDED);
    *changed = 1;
    return;
  }
  db.Top();
  if (g_settings.WriteExtendedLog) {
    WriteLogF(key, ref, "Read status from alarmdb: %s with %d records", table.c_str(), int(count));
  }
  TableReading reading;
  ReadRecords(db, count, &reading);
  // The one CDatabase serves every entry, so each table is closed before the next entry opens its
  // own.
  db.Close();
  if (g_settings.WriteExtendedLog) {
    WriteLogF(key, ref, "Read status ok %d  Phone count: %d  Error count: %d", reading.phoneResult,
              reading.phoneCount, reading.errorCount);
  }
  if (reading.phoneResult) {
    Settle(entry, MS_SUCCESS, "Master alarm was successfull (phonetype with valid status found)",
           CNT_OUTCOMES_SUCCEEDED, changed);
  } else if (reading.otherResult && reading.phoneCount == 0) {
    Settle(entry, MS_SUCCESS,
           "Master alarm was successfull (other type with valid status and no phonetypes found)",
           CNT_OUTCOMES_SUCCEEDED, changed);
  } else if (reading.phoneCount > 0 && reading.phoneCount == reading.errorCount) {
    Settle(entry, MS_FAILED, "ERROR: Master alarm has failed (All phonetypes have status error)",
           CNT_OUTCOMES_FAILED, changed);
  } else {
    CountOpenCheck(entry, table, settings.MaxAlarmDbChecks, changed);
  }
}

}  // namespace

void ReadOutcomeSettings(OutcomeSettings* settings, bool writeBack) {
  ReadSettingString(kSectionConfig, kKeyDbPath, "", settings->DbPath, sizeof settings->DbPath,
                    kDedurevadIni);
  if (settings->DbPath[0] == '\0') {
    CopyField(settings->DbPath, kDefaultDbPath);
    if (writeBack)
      WriteBackSettingString(kSectionConfig, kKeyDbPath, settings->DbPath, kDedurevadIni);
  }
  settings->MaxAlarmDbChecks =
      ReadSettingInt(kSectionConfig, kKeyMaxAlarmDbChecks, kUnsetMaxAlarmDbChecks, kDedurevadIni);
  // Only the unset value is replaced. Any other value, negatives included, is kept as read.
  if (settings->MaxAlarmDbChecks == kUnsetMaxAlarmDbChecks) {
    settings->MaxAlarmDbChecks = kDefaultMaxAlarmDbChecks;
    if (writeBack)
      WriteBackSettingInt(kSectionConfig, kKeyMaxAlarmDbChecks, kDefaultMaxAlarmDbChecks,
                          kDedurevadIni);
  }
}

// The Windows DbPath is converted first, and the file name is the reference plus ".dbf".
std::string ResultTablePath(const OutcomeSettings& settings, const char* alarmRef) {
  return JoinPath(WindowsToPosixPath(settings.DbPath), std::string(alarmRef) + ".dbf");
}

std::string AlarmLogPath(const char* alarmRef) {
  // The fixed parts take 13 characters, so any AlarmRef of up to 39 characters fits in 64 bytes.
  char windowsPath[64];
  snprintf(windowsPath, sizeof windowsPath, "\\zqt\\log\\%s.log", alarmRef);
  return WindowsToPosixPath(windowsPath);
}

int AlarmOutcomePass(CDatabase& db, const OutcomeSettings& settings) {
  int changed = 0;
  {
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    for (int slot = 0; slot < kOutcomeSlots; ++slot) {
      AlarmEntry& entry = g_alarmTable[slot];
      if (entry.MasterStatus != MS_RUNNING || strlen(entry.AlarmRef) != kAlarmRefLength) continue;
      CheckEntry(db, settings, entry, &changed);
    }
  }
  // The notification goes out only after the lock is released, so it is never sent while
  // g_AlarmMutex is held.
  if (changed) SendToMainWindow(WM_ALARMS_CHANGED);
  return changed;
}

void AlarmOutcomeThread() {
  OutcomeSettings settings;
  // The settings are read once, so ini changes take effect only when the thread restarts.
  ReadOutcomeSettings(&settings);
  CDatabase db;  // serves the thread for its whole life
  while (g_bRunning) {
    ExpectProgressWithin(kPassPauseMs);
    AlarmOutcomePass(db, settings);
    if (!GetEnv()->Sleep(kPassPauseMs)) break;  // shutdown: no further pass
  }
}
