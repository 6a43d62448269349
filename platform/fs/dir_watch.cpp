// Directory change notification with inotify: a file closed after writing or moved into the
// directory counts as a change; the wait also ends on the shutdown event.
#include "platform/fs/dir_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/shutdown.h"
#include "platform/sys/unique_fd.h"

int OpenDirectoryWatch(const char* dir) {
  UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch.IsOpen()) return -1;
  if (inotify_add_watch(watch.Get(), dir, IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) return -1;
  return watch.Release();
}

int WaitDirectoryChange(int watch, int timeoutMs) {
  if (watch < 0) return -1;
  struct pollfd fds[2] = {{watch, POLLIN, 0}, {ShutdownFd(), POLLIN, 0}};
  int n;
  do {
    n = poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0 || fds[1].revents != 0) return -1;
  if (n == 0) return 0;
  if ((fds[0].revents & POLLIN) == 0) return -1;
  alignas(inotify_event) char events[4096];
  while (read(watch, events, sizeof events) > 0) {
  }
  return 1;
}

void CloseDirectoryWatch(int watch) {
  if (watch >= 0) close(watch);
}
