// The controller's settings record and its reader. Worker threads read the fields at each use
// without a lock; a refill replaces each field whole, so no reader sees a text half written.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "app/allowed_clients.h"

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
  // AllowedClients: the list in force, replaced whole at each read; never null. Take it anew
  // for each use (each connection), so that a re-read takes effect at once.
  std::shared_ptr<const AllowedClientList> AllowedClients() const;
  void SetAllowedClients(AllowedClientList list);

 private:
  mutable std::mutex watchPathMutex_;
  std::string watchPath_ = "\\zqt\\dedurevad";
  mutable std::mutex allowedClientsMutex_;
  std::shared_ptr<const AllowedClientList> allowedClients_ =
      std::make_shared<const AllowedClientList>();
};

extern ControllerSettings g_Settings;

// Reads every setting with its default and write-back rule, creates the watched directory when
// it is missing and sets the event log directory. Called at start and after the settings dialog.
void ReadControllerSettings();

// String id of the role text for a redundancy mode: 132 "MASTER", 133 "SLAVE", 143 both.
int ModeTextId(int mode);
