// The one table of worker threads, in their start order.
#include "app/worker_threads.h"

#include "coord/alarm_outcome.h"
#include "coord/confirm_timeout.h"
#include "coord/master_file_watcher.h"
#include "coord/slave_request_server.h"
#include "watchdog/host_table_monitor.h"
#include "watchdog/watchdog_poller.h"

// Rows start in array order, and each row whose last field is true starts only with the watchdog,
// so moving a row changes when its thread starts.
const WorkerThread kWorkerThreads[] = {
    {"SlaveRequestThread", SlaveRequestThread, false},
    {"MasterFileThread", MasterFileThread, false},
    {"ConfirmTimeoutThread", ConfirmTimeoutThread, false},
    {"AlarmOutcomeThread", AlarmOutcomeThread, false},
    {"WatchdogThread", WatchdogThread, true},
    {"IniMonitorThread", IniMonitorThread, true},
};
// Counted from the array itself, so adding or removing a row needs no other change.
const int kWorkerThreadCount = sizeof kWorkerThreads / sizeof kWorkerThreads[0];
