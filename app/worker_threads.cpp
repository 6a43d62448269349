// The one table of worker threads, in their start order.
#include "app/worker_threads.h"

// The workers live in coord/ and watchdog/. Weak references keep the program linkable while a
// worker is not yet part of the build; a missing worker is skipped at start.
void SlaveRequestThread() __attribute__((weak));
void MasterFileThread() __attribute__((weak));
void ConfirmTimeoutThread() __attribute__((weak));
void AlarmOutcomeThread() __attribute__((weak));
void WatchdogThread() __attribute__((weak));
void IniMonitorThread() __attribute__((weak));

const WorkerThread kWorkerThreads[] = {
    {"SlaveRequestThread", SlaveRequestThread, false},
    {"MasterFileThread", MasterFileThread, false},
    {"ConfirmTimeoutThread", ConfirmTimeoutThread, false},
    {"AlarmOutcomeThread", AlarmOutcomeThread, false},
    {"WatchdogThread", WatchdogThread, true},
    {"IniMonitorThread", IniMonitorThread, true},
};
const int kWorkerThreadCount = sizeof kWorkerThreads / sizeof kWorkerThreads[0];
