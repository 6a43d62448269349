// The alarm list as the main window shows it, built from the alarm table without any window:
// per row the six column texts (state texts as string-table ids) and the row's image.
#pragma once

#include "coord/alarm_table.h"

// The list shows the newest slots only, and only entries with an alarm number of 10 or more.
constexpr int kAlarmListSlots = 16;
constexpr int kAlarmListMinKey = 10;

// Images of the list's small-image list.
enum AlarmImage {
  IMG_PENDING = 0,      // dark blue question mark
  IMG_STANDING_BY = 1,  // green question mark
  IMG_SUCCESS = 2,      // green tick
  IMG_FAILED = 3,       // red disc with a white cross
};

struct AlarmListRow {
  int slot = 0;          // the table slot the row shows
  char date[40] = {};    // column 0 "Date": AlarmDate
  char alarm[96] = {};   // column 1 "Alarm": "%d %s" with AlarmKey and AlarmName
  char ref[40] = {};     // column 2 "Alarm Reference": AlarmRef
  int typeTextId = 0;    // column 3: 122 "Masteralarm" or 123 "Slavealarm"
  int slaveTextId = 0;   // column 4: SlaveStatus text, 0 for none
  int masterTextId = 0;  // column 5: MasterStatus text, 0 for none
  int image = IMG_PENDING;
};

// String ids of the state texts; 0 for a value without text.
int SlaveStatusTextId(int type, int slaveStatus);
int MasterStatusTextId(int masterStatus);
// String id of the own alarm type: 122 for a master alarm (Type 0), else 123.
int AlarmTypeTextId(int type);
// The row image: the first rule that applies of success, failure, standing by, pending.
int AlarmImageIndex(int slaveStatus, int masterStatus);

// Fills rows (room for kAlarmListSlots) from slots 0..15 in slot order; returns the row count.
// The Locked form expects the caller to hold g_AlarmMutex, the other takes it itself.
int BuildAlarmListLocked(AlarmListRow* rows);
int BuildAlarmList(AlarmListRow* rows);
