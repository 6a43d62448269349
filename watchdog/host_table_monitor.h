// The host table monitor: watches the modification time of dedurevad.ini in the Windows
// directory and has the main window redraw its status lights whenever it changes.
#pragma once

#include <ctime>

// Thread entry: sends WM_HOSTS_CHANGED once, then checks the file time every 3 s and sends
// WM_HOSTS_CHANGED at each change, until the run flag is cleared or shutdown is requested.
void IniMonitorThread();

// The monitor's memory: the last modification time seen (whole seconds).
struct IniFileWatch {
  char path[512] = {};
  bool known = false;  // false while the file's status could not be read yet
  time_t last = 0;
};
// Remembers the current modification time of the file at path.
void StartIniFileWatch(IniFileWatch* watch, const char* path);
// Reads the file time again: returns true (and remembers it) when it differs from the last one
// seen. A file whose status cannot be read keeps the last known time and reports no change.
bool IniFileChanged(IniFileWatch* watch);
