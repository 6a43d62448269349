// The controller's settings record and its reader. Worker threads read the fields at each use
// without a lock; a refill replaces each field whole, so no reader sees a text half written.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "core/allowed_clients.h"
#include "core/ini_keys.h"

// Each field starts with its key's default.
class ControllerSettings {
 public:
  // Seconds between scans of the watched directory.
  std::atomic<int> WatchTimeout{kDefaultWatchTimeout};
  // TCP port of the slave request server.
  std::atomic<int> SocketPort{kDefaultSocketPort};
  // Seconds a master alarm waits for its slave.
  std::atomic<int> SlaveTimeout{kDefaultSlaveTimeout};
  // Minutes between watchdog sweeps; 0 or less: off.
  std::atomic<int> WDogIntervalMin{kDefaultWDogIntervalMin};
  // Non-zero: extended diagnostic log lines.
  std::atomic<int> WriteExtendedLog{kDefaultWriteExtendedLog};
  // Non-zero: reverse-resolve dotted host addresses.
  std::atomic<int> ResolveHosts{kDefaultResolveHosts};
  // Redundancy mode: 1 master, 2 slave, else both.
  std::atomic<int> Mode{kDefaultMode};

  // WatchPath as a Windows path ("\zqt\dedurevad"), max 127 characters.
  std::string WatchPath() const;
  void SetWatchPath(const char* path);
  // AllowedClients: the list in force, replaced whole at each read; never null. Take it anew
  // for each use (each connection), so that a re-read takes effect at once.
  std::shared_ptr<const AllowedClientList> AllowedClients() const;
  void SetAllowedClients(AllowedClientList list);

 private:
  mutable std::mutex watchPathMutex_;
  std::string watchPath_ = kDefaultWatchPath;
  mutable std::mutex allowedClientsMutex_;
  std::shared_ptr<const AllowedClientList> allowedClients_ =
      std::make_shared<const AllowedClientList>();
};

// Room for WatchPath: at most 127 characters.
constexpr size_t kWatchPathSize = 128;

extern ControllerSettings g_settings;

// Reads every setting with its default and write-back rule, creates the watched directory when
// it is missing and sets the event log directory. Called at start and after the settings dialog.
void ReadControllerSettings();

// Makes the watched directory of watchPath (a Windows path) when it does not exist: one level,
// as the original platform does. true when it exists afterwards.
bool MakeWatchDirectory(const char* watchPath);

// String id of the role text for a redundancy mode: 132 "MASTER", 133 "SLAVE", 143 both.
int ModeTextId(int mode);
