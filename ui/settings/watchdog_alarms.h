// The alarms offered as the watchdog alarm on the local server page: read from the alarm
// server's alarm table vm001.dbf, where record k + 1 describes alarm k.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CDatabase;

#include "core/settings.h"  // the table's path: Vm001TablePath, Vm001TableFile

// The one table object of the alarm list, made on first use and kept to the process's end.
CDatabase& AlarmTableDatabase();

// Appends to items, for k = FirstAlarmKey to LastAlarmKey of zqalarm.ini, the alarms whose
// record has the code "91" in field T02, as "%d %s" with k and field T33 (noName when T33 is
// empty). A table shorter than the range ends the list at its last record. Returns the number
// of items appended; 0 without a message when the table cannot be opened.
int ListWatchdogAlarms(CDatabase& db, const char* noName, std::vector<std::string>* items);
