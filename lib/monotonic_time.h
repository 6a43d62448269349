// Monotonic milliseconds and pauses for the class library's own waits (pipes, serial ports).
// Inside the library only; not installed.
#pragma once

#include <time.h>

#include <cerrno>

inline long long MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps ms milliseconds, also when a signal interrupts the pause.
inline void PauseMs(int ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}
