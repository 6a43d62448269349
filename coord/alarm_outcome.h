// The master alarm outcome check: every 10 seconds each running master alarm's result table is
// read and the alarm settled as successful or failed, or given up after a set number of checks.
#pragma once

#include <string>

#include "lib/database.h"

// The settings the check reads once when its thread starts (dedurevad.ini, section Config).
struct OutcomeSettings {
  char DbPath[260];      // Windows path of the result tables, kDefaultDbPath when unset
  int MaxAlarmDbChecks;  // checks without a result before giving up, kDefaultMaxAlarmDbChecks
                         // when unset
};

// Reads DbPath and MaxAlarmDbChecks; the default replaces an empty DbPath and a
// MaxAlarmDbChecks of exactly 0, and is written back when writeBack is set.
void ReadOutcomeSettings(OutcomeSettings* settings, bool writeBack = true);

// POSIX paths of an alarm's result table (in DbPath) and of its per-alarm log file.
std::string ResultTablePath(const OutcomeSettings& settings, const char* alarmRef);
std::string AlarmLogPath(const char* alarmRef);

// One pass: takes g_AlarmMutex, examines slots 0 to 31 that hold a running master alarm with an
// 8-character reference, releases the mutex and then, when an entry was settled, sends
// WM_ALARMS_CHANGED to the main window. Returns 1 when an entry changed, else 0.
int AlarmOutcomePass(CDatabase& db, const OutcomeSettings& settings);

// Thread entry: reads the settings, then a pass every 10 seconds while the run flag is set.
void AlarmOutcomeThread();
