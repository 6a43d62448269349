// The worker threads of the controller and the one table that orders their start.
#pragma once

struct WorkerThread {
  const char* name;
  void (*entry)();         // runs until the run flag is cleared (or shutdown wakes it)
  bool onlyWithWatchdog;   // started only when WDogIntervalMin > 0
};

// In start order: SlaveRequestThread, MasterFileThread, ConfirmTimeoutThread,
// AlarmOutcomeThread, then WatchdogThread and IniMonitorThread.
extern const WorkerThread kWorkerThreads[];
extern const int kWorkerThreadCount;
