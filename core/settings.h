// The controller's settings record and its reader. Worker threads read the fields at each use
// without a lock; a refill replaces each field whole, so no reader sees a text half written.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

class ControllerSettings {
 public:
  std::atomic<int> WatchTimeout{4};      // seconds between scans of the watched directory
  std::atomic<int> SocketPort{4010};     // TCP port of the slave request server
  std::atomic<int> SlaveTimeout{10};     // seconds a master alarm waits for its slave
  std::atomic<int> WDogIntervalMin{2};   // minutes between watchdog sweeps; 0 or less: off
  std::atomic<int> WriteExtendedLog{0};  // non-zero: extended diagnostic log lines
  std::atomic<int> ResolveHosts{0};      // non-zero: reverse-resolve dotted host addresses
  std::atomic<int> Mode{1};              // redundancy mode: 1 master, 2 slave, else both

  // WatchPath as a Windows path ("\zqt\dedurevad"), max 127 characters.
  std::string WatchPath() const;
  void SetWatchPath(const char* path);

 private:
  mutable std::mutex watchPathMutex_;
  std::string watchPath_ = "\\zqt\\dedurevad";
};

extern ControllerSettings g_Settings;

// Reads every setting with its default and write-back rule, creates the watched directory when
// it is missing and sets the event log directory. Called at start and after the settings dialog.
void ReadControllerSettings();

// String id of the role text for a redundancy mode: 132 "MASTER", 133 "SLAVE", 143 both.
int ModeTextId(int mode);
