// The alarm table's storage and its two operations, insertion at the front and search by
// reference. The callers hold g_AlarmMutex.
#include "coord/alarm_table.h"

#include <cstring>

AlarmEntry g_alarmTable[kAlarmSlots];

void InsertAlarmEntry(const AlarmEntry& entry) {
  for (int slot = kAlarmSlots - 1; slot > 0; --slot) g_alarmTable[slot] = g_alarmTable[slot - 1];
  g_alarmTable[0] = entry;
}

int FindAlarmByRef(const char* ref) {
  for (int slot = 0; slot < kAlarmSlots; ++slot)
    if (strcmp(g_alarmTable[slot].AlarmRef, ref) == 0) return slot;
  return -1;
}

void CopyField(char* dst, int size, const char* text) {
  if (size <= 0) return;
  size_t len = text ? strnlen(text, static_cast<size_t>(size - 1)) : 0;
  if (len > 0) memcpy(dst, text, len);
  dst[len] = '\0';
}

void ClearAlarmTableForTesting() {
  for (AlarmEntry& entry : g_alarmTable) entry = AlarmEntry();
}
