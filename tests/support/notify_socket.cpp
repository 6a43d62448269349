// A datagram socket that receives what a program sends to its service manager.
#include "tests/support/notify_socket.h"

#include <poll.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

NotifySocket::NotifySocket(const std::string& dir, bool abstract) {
  // The serial is a plain static shared by every NotifySocket of the process. Together with the
  // pid it keeps names distinct between sockets and between test processes.
  static int serial = 0;
  std::string unique = std::to_string(getpid()) + "-" + std::to_string(++serial);
  name_ = abstract ? "@dedurevad-test-notify-" + unique : dir + "/notify-" + unique;
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The >= test keeps memcpy inside sun_path and leaves room for a path's terminating zero.
  if (fd_ < 0 || name_.size() >= sizeof address.sun_path) return;
  memcpy(address.sun_path, name_.data(), name_.size());
  // A leading NUL in place of '@' selects the abstract namespace. Abstract names count their exact
  // bytes, so the length below adds no terminator for them.
  if (abstract) address.sun_path[0] = '\0';
  socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size() + (abstract ? 0 : 1));
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

NotifySocket::~NotifySocket() {
  if (fd_ >= 0) close(fd_);
  // Only a path name leaves a file behind. An abstract name disappears with its socket.
  if (!name_.empty() && name_[0] == '/') unlink(name_.c_str());
}

std::string NotifySocket::Receive(int ms) {
  pollfd p = {fd_, POLLIN, 0};
  // A closed socket, a timeout or a poll error all give "". A datagram longer than buf is cut to
  // 4096 bytes.
  if (fd_ < 0 || poll(&p, 1, ms) != 1) return "";
  char buf[4096];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

std::vector<std::string> NotifySocket::ReceiveFor(int ms) {
  std::vector<std::string> messages;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // The time left is recomputed on each pass, so the whole call waits ms in total however many
    // messages arrive.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    std::string m = Receive(static_cast<int>(left));
    if (!m.empty()) messages.push_back(m);
  }
  return messages;
}
