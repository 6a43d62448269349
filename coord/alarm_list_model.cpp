// Builds the rows of the alarm list from the alarm table: texts, string ids and images, in
// slot order, for the newest sixteen slots with an alarm number of 10 or more.
#include "coord/alarm_list_model.h"

#include <cstdio>
#include <mutex>

#include "core/controller_globals.h"

int SlaveStatusTextId(int type, int slaveStatus) {
  if (type == 0) {
    switch (slaveStatus) {
      case SS_PENDING:
        return 109;  // "Pending"
      case SS_STANDING_BY:
        return 110;  // "Slave standing by"
      case SS_NOT_CONFIRMED:
        return 111;  // "Not confirmed by slave"
      case SS_CANCELLED:
        return 116;  // "Slave cancelled alarm"
      case SS_STARTED:
        return 117;  // "Slave started alarm"
    }
    return 0;
  }
  switch (slaveStatus) {
    case SS_PENDING:
    case SS_STANDING_BY:
    case SS_NOT_CONFIRMED:
      return 129;  // "Alarm on hold (local)"
    case SS_CANCELLED:
      return 130;  // "Slave (local) cancelled alarm"
    case SS_STARTED:
      return 131;  // "Slave (local) started alarm"
  }
  return 0;
}

int MasterStatusTextId(int masterStatus) {
  switch (masterStatus) {
    case MS_RUNNING:
      return 113;
    case MS_SUCCESS:
      return 114;
    case MS_FAILED:
      return 115;
    case MS_NOT_RECEIVED:
      return 118;
    case MS_GROUP_EMPTY:
      return 156;
    case MS_NO_GROUP:
      return 157;
    case MS_WAIT_MASTER:
      return 124;
    case MS_MASTER_OK:
      return 125;
    case MS_MASTER_CONNECT_FAILED:
      return 126;
    case MS_MASTER_FAILED:
      return 127;
    case MS_MASTER_NOT_RECEIVED:
      return 128;
  }
  return 0;
}

int AlarmTypeTextId(int type) {
  return type == 0 ? 122 : 123;
}

int AlarmImageIndex(int slaveStatus, int masterStatus) {
  if (slaveStatus == SS_CANCELLED &&
      (masterStatus == MS_SUCCESS || masterStatus == MS_GROUP_EMPTY ||
       masterStatus == MS_MASTER_OK))
    return IMG_SUCCESS;
  if (slaveStatus == SS_NOT_CONFIRMED || slaveStatus == SS_STARTED || masterStatus == MS_FAILED ||
      masterStatus == MS_NO_GROUP)
    return IMG_FAILED;
  if (slaveStatus == SS_STANDING_BY) return IMG_STANDING_BY;
  return IMG_PENDING;
}

int BuildAlarmListLocked(AlarmListRow* rows) {
  int count = 0;
  for (int slot = 0; slot < kAlarmListSlots; ++slot) {
    const AlarmEntry& e = g_alarmTable[slot];
    if (e.AlarmKey < kAlarmListMinKey) continue;
    AlarmListRow& row = rows[count++];
    row = AlarmListRow();
    row.slot = slot;
    CopyField(row.date, e.AlarmDate);
    snprintf(row.alarm, sizeof row.alarm, "%d %s", e.AlarmKey, e.AlarmName);
    CopyField(row.ref, e.AlarmRef);
    row.typeTextId = AlarmTypeTextId(e.Type);
    row.slaveTextId = SlaveStatusTextId(e.Type, e.SlaveStatus);
    row.masterTextId = MasterStatusTextId(e.MasterStatus);
    row.image = AlarmImageIndex(e.SlaveStatus, e.MasterStatus);
  }
  return count;
}

int BuildAlarmList(AlarmListRow* rows) {
  std::lock_guard<std::mutex> lock(g_AlarmMutex);
  return BuildAlarmListLocked(rows);
}
