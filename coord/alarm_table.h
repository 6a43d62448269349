// The alarm table: the 33 most recent alarms that concern redundancy, newest first, with the
// master and slave side's states. Every read and change happens under g_AlarmMutex.
#pragma once

constexpr int kAlarmSlots = 33;

struct AlarmEntry {
  int AlarmKey = 0;        // alarm number; 0 in an empty slot
  char AlarmName[80] = {}; // max 79
  char AlarmDate[40] = {}; // max 39, shown unchanged
  char AlarmRef[40] = {};  // max 39, normally 8 hex digits of the start time
  int Type = 0;            // 0 master alarm, any other value slave alarm
  int SlaveStatus = 0;
  int MasterStatus = 0;
  int CheckCount = 0;      // outcome checks that found no result yet
};

// SlaveStatus values.
enum SlaveState { SS_PENDING = 0, SS_STANDING_BY = 1, SS_NOT_CONFIRMED = 2, SS_CANCELLED = 3, SS_STARTED = 4 };
// MasterStatus values of master alarms (0 to 5) and of slave alarms (10 to 14).
enum MasterState {
  MS_RUNNING = 0, MS_SUCCESS = 1, MS_FAILED = 2, MS_NOT_RECEIVED = 3, MS_GROUP_EMPTY = 4,
  MS_NO_GROUP = 5, MS_WAIT_MASTER = 10, MS_MASTER_OK = 11, MS_MASTER_CONNECT_FAILED = 12,
  MS_MASTER_FAILED = 13, MS_MASTER_NOT_RECEIVED = 14
};

// Slot 0 holds the newest entry.
extern AlarmEntry g_alarmTable[kAlarmSlots];

// Caller holds g_AlarmMutex. Moves slots 0..31 one further down (the old slot 32 is lost) and
// writes entry into slot 0.
void InsertAlarmEntry(const AlarmEntry& entry);
// Caller holds g_AlarmMutex. The lowest slot 0..32 whose AlarmRef equals ref exactly, or -1.
int FindAlarmByRef(const char* ref);
// Copies text into a fixed field, cut to fit and terminated.
void CopyField(char* dst, int size, const char* text);
template <int N>
void CopyField(char (&dst)[N], const char* text) { CopyField(dst, N, text); }
// Tests only: empties every slot.
void ClearAlarmTableForTesting();
