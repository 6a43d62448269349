// The watchdog alarm trigger: stores one poll result in the host table, counts losses and
// launches the configured watchdog alarm through the alarm server's starter.
#pragma once

// Stores status for host entry n of the host table section (normally "WDog_<computer name>"
// in dedurevad.ini). A loss (any status but HS_OK) stamps LastLoss<n>, counts HostLossCnt<n>
// and AlarmLossCnt<n>, and launches "zqe zqarun 1 -i4<WatchDogAlarm> -s8MS_WatchDogAlarm" and
// waits for it when AlarmLossCnt<n> exceeds StartWdogAlrOnLossCnt and no watchdog alarm of
// the section (LastAlarm) was started within WaitMinAfterAlarm minutes. Times come from GetEnv().
void RecordHostStatus(int status, int n, const char* section);

// How the alarm command is run: hands the command line to the command interpreter and waits
// for its end (RunCommandAndWait by default). Tests install a fake; nullptr restores the default.
using WatchdogCommandRunner = int (*)(const char* commandLine);
void SetWatchdogCommandRunner(WatchdogCommandRunner runner);
