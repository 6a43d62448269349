// Process-wide state shared by the worker threads: the run flag, the one mutex of the system,
// the computer name. The main window handle lives in notifier.h.
#pragma once

#include <atomic>
#include <mutex>

// Run flag: 1 while the controller runs, cleared once at exit. Worker loops test it each pass.
extern std::atomic<int> g_bRunning;
// Guards the alarm table. Never held while notifying the window, launching a process or
// blocking on the network.
extern std::mutex g_AlarmMutex;
// The local computer name, read once before the threads start.
constexpr int kComputerNameSize = 80;
extern char g_szComputerName[kComputerNameSize];
