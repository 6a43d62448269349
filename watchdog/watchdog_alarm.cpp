// The watchdog alarm trigger: stores one poll result in the host table, counts losses and
// launches the configured watchdog alarm through the alarm server's starter.
#include "watchdog/watchdog_alarm.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/controller_counters.h"
#include "core/event_log.h"
#include "core/ini_keys.h"
#include "core/settings_access.h"
#include "platform/ini/profile.h"
#include "platform/sys/env.h"
#include "platform/sys/shutdown.h"
#include "watchdog/host_table.h"

namespace {

constexpr size_t kLastAlarmDigits = 8;  // a LastAlarm counts only with exactly 8 characters

// Reads the entry's counter, adds 1, writes it back and returns it.
int IncrementHostCounter(const char* section, const char* format, int n) {
  int value = ReadHostInt(section, format, n, 0) + 1;
  WriteHostInt(section, format, n, value);
  return value;
}

// True while a watchdog alarm of the section was started no more than WaitMinAfterAlarm minutes
// before now. A LastAlarm that is not 8 hexadecimal digits does not hold back an alarm.
bool AlarmWaitRunning(const char* section, int32_t now) {
  int wait =
      ReadProfileInt(section, kKeyWaitMinAfterAlarm, kDefaultWaitMinAfterAlarm, kDedurevadIni);
  char last[40];
  ReadProfileString(section, kKeyLastAlarm, "", last, sizeof last, kDedurevadIni);
  int32_t lastAlarm = 0;
  if (strlen(last) != kLastAlarmDigits || !ParseHexStamp(last, &lastAlarm)) return false;
  return static_cast<int64_t>(now) - lastAlarm <= static_cast<int64_t>(wait) * 60;
}

}  // namespace

int ReadAlarmLevel(bool writeBack) {
  int level = ReadSettingInt(kSectionConfig, kKeyStartWdogAlrOnLossCnt, kUnsetStartWdogAlrOnLossCnt,
                             kDedurevadIni);
  if (level == kUnsetStartWdogAlrOnLossCnt) {
    if (writeBack)
      WriteBackSettingInt(kSectionConfig, kKeyStartWdogAlrOnLossCnt, kDefaultStartWdogAlrOnLossCnt,
                          kDedurevadIni);
    level = kDefaultStartWdogAlrOnLossCnt;
  }
  return level;
}

namespace {

void LaunchWatchdogAlarm(const char* section, int n, int32_t now) {
  char stamp[16];
  FormatHexStamp(now, stamp, sizeof stamp);
  WriteProfileString(section, kKeyLastAlarm, stamp, kDedurevadIni);
  int alarm = ReadProfileInt(section, kKeyWatchDogAlarm, kDefaultWatchDogAlarm, kDedurevadIni);
  char command[80];
  snprintf(command, sizeof command, "zqe zqarun 1 -i4%d -s8MS_WatchDogAlarm", alarm);
  CountEvent(CNT_STARTER_RUNS);
  int result = GetEnv()->RunCommandAndWait(command, kWatchdogAlarmWaitMs);
  if (result == kLaunchFailed) CountEvent(CNT_STARTER_FAILURES);
  // What the command itself returned is not examined.
  if (result == kLaunchFailed)
    WriteLogF(0, kWatchdogLogSource, "Failed to start %s", command);
  else if (result == kLaunchStillRunning && !IsShutdownRequested())
    WriteLogF(0, kWatchdogLogSource, "WatchDog Alarm still running after %d s, not waited for: %s",
              kWatchdogAlarmWaitMs / 1000, command);
  WriteHostInt(section, kKeyAlarmLossCnt, n, 0);
  WriteLogF(0, kWatchdogLogSource, "WatchDog Alarm started: %s", command);
}

}  // namespace

void RecordHostStatus(int status, int n, const char* section) {
  WriteHostInt(section, kKeyHostStatus, n, status);
  if (status == HS_OK) {
    WriteHostInt(section, kKeyAlarmLossCnt, n, 0);
    return;
  }
  int32_t now = static_cast<int32_t>(GetEnv()->Now());
  char stamp[16];
  FormatHexStamp(now, stamp, sizeof stamp);
  WriteHostString(section, kKeyLastLoss, n, stamp);
  IncrementHostCounter(section, kKeyHostLossCnt, n);
  int count = IncrementHostCounter(section, kKeyAlarmLossCnt, n);
  bool waiting = AlarmWaitRunning(section, now);
  int level = ReadAlarmLevel();
  if (waiting) {
    WriteLog("WatchDog Alarm was already launched in the defined time", 0, kWatchdogLogSource);
  } else if (count > level) {
    LaunchWatchdogAlarm(section, n, now);
  } else {
    WriteLogF(0, kWatchdogLogSource, "Level for alarm loss counter not reached %d level:[%d]",
              count, level);
  }
}
