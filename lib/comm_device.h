// The calls by which a serial port's close path meets the operating system, gathered in one
// table so that a test can record them (a pseudo-terminal cannot hold back output the way a
// slow line does). Inside the class library only; not installed.
#pragma once

#include <termios.h>

struct CommDeviceCalls {
  // Bytes written to the device that have not gone out yet; -1 when the device cannot tell.
  int (*queuedOutput)(int fd);
  // Throws away queued bytes: queue is TCIFLUSH, TCOFLUSH or TCIOFLUSH (as tcflush).
  int (*discard)(int fd, int queue);
  // Gives up exclusive use and closes the descriptor; 0 on success (as close).
  int (*closeDevice)(int fd);
  // Monotonic milliseconds, and a pause.
  long long (*nowMs)();
  void (*sleepMs)(int ms);
};

// The calls in use: the real ones unless a test has installed others.
const CommDeviceCalls& CommCalls();
// Installs calls (copied); nullptr restores the real ones. Not thread-safe: tests only.
void SetCommDeviceCalls(const CommDeviceCalls* calls);
