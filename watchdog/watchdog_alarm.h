// The watchdog alarm trigger: stores one poll result in the host table, counts losses and
// launches the configured watchdog alarm through the alarm server's starter.
#pragma once

// Stores status for host entry n of the host table section (normally "WDog_<computer name>"
// in dedurevad.ini). A loss (any status but HS_OK) stamps LastLoss<n>, counts HostLossCnt<n>
// and AlarmLossCnt<n>, and launches "zqe zqarun 1 -i4<WatchDogAlarm> -s8MS_WatchDogAlarm" and
// waits for it (at most kWatchdogAlarmWaitMs) when AlarmLossCnt<n> exceeds
// StartWdogAlrOnLossCnt and no watchdog alarm of the section (LastAlarm) was started within
// WaitMinAfterAlarm minutes. A command that could not be started, or still runs when the wait
// ends, gets a log line of its own; the sweep goes on either way. Times and the launch come
// from GetEnv().
void RecordHostStatus(int status, int n, const char* section);

// StartWdogAlrOnLossCnt of section Config: the losses after which the watchdog alarm starts.
// 0 (missing or not a number) becomes the default, written back when writeBack is set.
int ReadAlarmLevel(bool writeBack = true);

// How long the watchdog alarm command is waited for before the sweep goes on without it.
constexpr int kWatchdogAlarmWaitMs = 60000;
