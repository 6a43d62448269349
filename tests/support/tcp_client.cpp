// Talking to a server on loopback as a slave or a peer does.
#include "tests/support/tcp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

// The receive timeout is set only after connect succeeds; a failed attempt closes its socket
// first, so the 1000 tries of ConnectLoopback leave no descriptors open.
int ConnectOnce(int port) {
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  // Ten seconds and zero microseconds: a recv that waits longer returns -1, which ends the read
  // loop of SendAndRead.
  timeval limit = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

int ConnectLoopback(int port) {
  // 1000 tries with 5 ms pauses give the roughly 5 s of waiting, plus the time of each refused
  // connect.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = ConnectOnce(port);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

std::string SendAndRead(int fd, const std::string& bytes) {
  // MSG_NOSIGNAL makes a send to a peer that already closed fail with an error instead of raising
  // SIGPIPE in the test process.
  if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[1024];
  // Stops on 0 (the server closed) or -1 (timeout or error); either way reply keeps what had
  // arrived.
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
    reply.append(buf, static_cast<size_t>(n));
  return reply;
}

Exchange Talk(int port, const std::string& bytes) {
  Exchange ex;
  int fd = ConnectLoopback(port);
  if (fd < 0) return ex;
  ex.connected = true;
  ex.reply = SendAndRead(fd, bytes);
  close(fd);
  return ex;
}

// The NUL is appended as a one-character string because a "\0" literal would end at its first byte
// and add nothing.
std::string WithNul(const std::string& text) {
  return text + std::string(1, '\0');
}
