// Directory change notification: an inotify watch on one directory for files written and closed
// or moved in, with a wait bounded by a time-out and cut short by shutdown.
#pragma once

// Starts watching dir (no subdirectories). Returns a handle >= 0, or -1 when dir cannot be
// watched (missing or not accessible).
int OpenDirectoryWatch(const char* dir);
// Waits at most timeoutMs (negative: no limit) for a change. Returns 1 after a change (all
// pending events are consumed, so the next wait waits for a new change), 0 when the time ran
// out, -1 on error or when shutdown was requested.
int WaitDirectoryChange(int watch, int timeoutMs);
// Ends the watch; -1 is ignored.
void CloseDirectoryWatch(int watch);
