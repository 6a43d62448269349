// The process-wide shutdown event, an eventfd that stays readable once set.
#include "platform/sys/shutdown.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {
std::atomic<bool> g_requested{false};
std::mutex g_mutex;
std::condition_variable g_cv;

int EventFd() {
  static int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}
}  // namespace

void RequestShutdown() {
  // Notified under the lock: a waiter woken here (the main thread, which then ends the
  // process) cannot get past the lock before this thread has stopped touching g_cv.
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_requested.exchange(true)) return;
  uint64_t one = 1;
  ssize_t n = write(EventFd(), &one, sizeof one);
  (void)n;
  g_cv.notify_all();
}

bool IsShutdownRequested() { return g_requested.load(); }

int ShutdownFd() { return EventFd(); }

bool WaitForShutdown(int ms) {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (ms <= 0) return g_requested.load();
  return g_cv.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_requested.load(); });
}

void ResetShutdownForTesting() {
  std::lock_guard<std::mutex> lock(g_mutex);
  uint64_t value;
  while (read(EventFd(), &value, sizeof value) > 0) {
  }
  g_requested = false;
}
