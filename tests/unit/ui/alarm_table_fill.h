// Test helpers of the window's alarm list: one alarm entry made from its fields, and the alarm
// table filled with entries, the first one given in slot 0.
#pragma once

#include <mutex>
#include <vector>

#include "coord/alarm_table.h"
#include "core/controller_globals.h"

inline AlarmEntry Entry(int key, const char* name, const char* date, const char* ref, int type,
                        int slave, int master) {
  AlarmEntry e;
  e.AlarmKey = key;
  CopyField(e.AlarmName, name);
  CopyField(e.AlarmDate, date);
  CopyField(e.AlarmRef, ref);
  e.Type = type;
  e.SlaveStatus = slave;
  e.MasterStatus = master;
  return e;
}

// Inserts entries so that the first one given ends up in slot 0.
inline void FillTable(const std::vector<AlarmEntry>& entries) {
  std::lock_guard<std::mutex> lock(g_AlarmMutex);
  ClearAlarmTableForTesting();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) InsertAlarmEntry(*it);
}
