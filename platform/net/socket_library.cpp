// Socket library start-up and the socket waits that the shutdown event cuts short.
#include "platform/net/socket_library.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>

#include "platform/sys/shutdown.h"

int TcpStartup() {
  static std::once_flag once;
  // A peer that closes early must not kill the controller with SIGPIPE on send.
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
  return 0;
}

namespace {
// Polls fd for events together with the shutdown event. 1 ready, 0 time out, -1 error/shutdown.
int WaitFor(int fd, short events, int timeoutMs) {
  struct pollfd fds[2] = {{fd, events, 0}, {ShutdownFd(), POLLIN, 0}};
  for (;;) {
    int n = poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    if (fds[1].revents) {
      errno = ECANCELED;
      return -1;
    }
    return 1;
  }
}
}  // namespace

int WaitReadable(int fd, int timeoutMs) { return WaitFor(fd, POLLIN, timeoutMs); }

int ConnectWithin(int fd, const void* sockaddrIn, int timeoutMs) {
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(fd, static_cast<const sockaddr*>(sockaddrIn), sizeof(sockaddr_in));
  if (rc != 0 && errno == EINPROGRESS) {
    int ready = WaitFor(fd, POLLOUT, timeoutMs);
    if (ready == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      rc = err == 0 ? 0 : -1;
      errno = err;
    } else {
      if (ready == 0) errno = ETIMEDOUT;
      rc = -1;
    }
  }
  int saved = errno;
  fcntl(fd, F_SETFL, flags);
  errno = saved;
  return rc == 0 ? 0 : -1;
}
