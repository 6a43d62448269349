// The service manager's side of the notification protocol, played by a test: a datagram socket
// (a path in a temporary directory, or an abstract name) whose name the test hands to the
// program in NOTIFY_SOCKET, and the messages that arrive on it.
#pragma once

#include <string>
#include <vector>

class NotifySocket {
 public:
  // abstract: an abstract name ("@..."), else a path under dir.
  NotifySocket(const std::string& dir, bool abstract = false);
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  // The value for NOTIFY_SOCKET.
  const std::string& Name() const { return name_; }
  bool IsOpen() const { return fd_ >= 0; }
  // The next message, waiting at most ms milliseconds; empty when none came.
  std::string Receive(int ms);
  // Every message that came within ms milliseconds.
  std::vector<std::string> ReceiveFor(int ms);

 private:
  std::string name_;
  int fd_ = -1;
};
