// A real TCP peer on loopback for the watchdog tests and benchmark: listens on a port of its
// own and serves each connection with the behaviour the test gives it, on its own thread.
#include "tests/unit/watchdog/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

// Port 0 lets the kernel choose a free port, read back into port_; until Listen runs, connecting
// to it is refused.
LoopbackPeer::LoopbackPeer(Behaviour behaviour, bool listenNow) : behaviour_(std::move(behaviour)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = 0;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    perror("LoopbackPeer bind");
  socklen_t len = sizeof address;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &len);
  port_ = ntohs(address.sin_port);
  if (pipe(wakeFd_) != 0) perror("LoopbackPeer pipe");
  if (listenNow) Listen();
}

LoopbackPeer::~LoopbackPeer() {
  // The byte on the pipe wakes the poll in Serve even while idle; the join waits for a running
  // behaviour to return first.
  if (write(wakeFd_[1], "x", 1) != 1) perror("LoopbackPeer wake");
  if (thread_.joinable()) thread_.join();
  close(listenFd_);
  close(wakeFd_[0]);
  close(wakeFd_[1]);
}

void LoopbackPeer::Listen() {
  // Only the first call starts the serving thread.
  if (thread_.joinable()) return;
  listen(listenFd_, 16);
  thread_ = std::thread([this] { Serve(); });
}

std::vector<std::string> LoopbackPeer::requests() {
  // A copy taken under the mutex, since the serving thread appends while tests read.
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> LoopbackPeer::WaitForRequests(size_t count) {
  // Checks every 5 ms for up to 5 seconds, so it may return fewer than count requests.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (requests().size() < count && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return requests();
}

// One connection at a time: the behaviour runs on this thread and the socket is closed when it
// returns.
void LoopbackPeer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Checked before accept, so a wake-up ends the thread even when a connection is also waiting.
    if (fds[1].revents) return;
    int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    ++connections_;
    behaviour_(*this, fd);
    close(fd);
  }
}

std::string LoopbackPeer::ReadRequest(int fd) {
  pollfd p = {fd, POLLIN, 0};
  // Waits up to 5 s for data and takes one recv of up to 512 bytes; timeout, close or error gives
  // "".
  if (poll(&p, 1, 5000) <= 0) return "";
  char buf[512];
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  if (n <= 0) return "";
  // Requests that arrived together are recorded one by one.
  std::string bytes(buf, static_cast<size_t>(n));
  std::lock_guard<std::mutex> lock(mutex_);
  // E.g. "A\0B\0" records "A" and "B" and returns "A"; a trailing NUL adds no empty record, and
  // bytes without NUL are recorded whole.
  std::string first = bytes.substr(0, bytes.find('\0'));
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    requests_.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return first;
}

void LoopbackPeer::SendBytes(int fd, const std::string& bytes) {
  // A client that has already closed makes this fail, which some tests provoke on purpose.
  ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  (void)sent;
}

// Returns when the client closes or recv fails, else after 5 seconds; data read meanwhile is
// thrown away.
void LoopbackPeer::WaitForClose(int fd) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  char buf[512];
  while (std::chrono::steady_clock::now() < until) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) return;
  }
}

LoopbackPeer::Behaviour LoopbackPeer::Answer(const std::string& replyBytes) {
  // The same reply follows the first read, whatever the request was.
  return [replyBytes](LoopbackPeer& peer, int fd) {
    peer.ReadRequest(fd);
    SendBytes(fd, replyBytes);
    WaitForClose(fd);
  };
}

LoopbackPeer::Behaviour LoopbackPeer::CloseAtOnce() {
  // Does nothing, so Serve closes the connection as soon as it is accepted.
  return [](LoopbackPeer&, int) {};
}

LoopbackPeer::Behaviour LoopbackPeer::Silent() {
  return [](LoopbackPeer& peer, int fd) {
    // Reads until two requests are recorded over the peer's whole life or a read gives nothing; it
    // never replies.
    while (peer.requests().size() < 2 && !peer.ReadRequest(fd).empty()) {
    }
    WaitForClose(fd);
  };
}

LoopbackPeer::Behaviour LoopbackPeer::Trickle(const std::string& bytes, int gapMs) {
  // One byte per send with gapMs between, e.g. 3 bytes at 100 ms take about 300 ms.
  return [bytes, gapMs](LoopbackPeer& peer, int fd) {
    peer.ReadRequest(fd);
    for (char c : bytes) {
      SendBytes(fd, std::string(1, c));
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    WaitForClose(fd);
  };
}
