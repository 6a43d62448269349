// The controller's state for an operator, as `dedurevad status` shows it: collected from the
// running controller (settings, alarm table, host table, counters, the newest log lines) and
// written as text in the manner of systemctl status, as one JSON document, or as the one line
// and exit code of a monitoring plugin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coord/alarm_table.h"
#include "core/controller_counters.h"

struct StatusHost {
  int entry = 0;              // host entry n (1 to 10)
  std::string name;           // HostName<n>
  std::string address;        // HostIp<n>
  int port = 0;               // HostPort<n>
  bool watched = false;       // the watchdog polls it (address long enough, not this computer)
  int status = 0;             // HostStatus<n>
  int lossCount = 0;          // HostLossCnt<n>
  int alarmLossCount = 0;     // AlarmLossCnt<n>
  std::string lastLossStamp;  // LastLoss<n> as stored (hexadecimal seconds)
};

struct StatusReport {
  std::string computerName;
  int mode = 0;  // zqalarm.ini Mode in force
  std::string version;
  long pid = 0;
  int64_t startTime = 0;  // seconds since 1 January 1970
  int64_t now = 0;
  int port = 0;
  std::string windowsDir;  // POSIX path
  std::string watchPath;   // Windows path; watchDir its POSIX path
  std::string watchDir;
  std::string dbPath;  // Windows path; dbDir its POSIX path
  std::string dbDir;
  int watchdogIntervalMin = 0;
  int alarmLossLevel = 0;                   // StartWdogAlrOnLossCnt in force
  bool clientsRestricted = false;           // AllowedClients in force names entries
  std::vector<std::string> allowedClients;  // its networks as "a.b.c.d" or "a.b.c.d/n"
  std::vector<AlarmEntry> alarms;
  std::vector<int> alarmSlots;    // the slot of each entry of alarms
  std::string lastAlarmStamp;     // LastAlarm of the watchdog section as stored
  std::vector<StatusHost> hosts;  // entries with a HostIp, in entry order
  uint64_t counters[CNT_COUNT] = {};
  std::vector<std::string> logTail;  // oldest first
};

// Collects the report in the running controller: takes g_AlarmMutex for the copy of the table,
// reads dedurevad.ini without writing anything.
StatusReport CollectStatus();

// The text form (several lines, each ending in '\n').
std::string StatusText(const StatusReport& report);
// The JSON document (field names documented in the README; kept stable).
std::string StatusJson(const StatusReport& report);

// Monitoring-plugin exit codes.
enum CheckResult { CHECK_OK = 0, CHECK_WARNING = 1, CHECK_CRITICAL = 2, CHECK_UNKNOWN = 3 };
// The one line (with '\n') and code of `status --check`.
int StatusCheck(const StatusReport& report, std::string* line);

// A time in seconds since 1 January 1970 as local "YYYY-MM-DD hh:mm:ss".
std::string LocalTimeText(int64_t t);
// A LastLoss or LastAlarm value as a local time "DD.MM.YYYY hh:mm:ss" as the window shows it;
// "" when empty, the stored text when it is no time.
std::string StampText(const std::string& stamp);
