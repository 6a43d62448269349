// A real TCP peer on loopback for the watchdog tests and benchmark: listens on a port of its
// own and serves each connection with the behaviour the test gives it, on its own thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackPeer {
 public:
  // Serves one accepted connection (fd); the peer closes it afterwards.
  using Behaviour = std::function<void(LoopbackPeer& peer, int fd)>;

  // Binds a port on every local address. With listenNow false nothing listens yet (a connection
  // is refused) until Listen() is called.
  explicit LoopbackPeer(Behaviour behaviour, bool listenNow = true);
  ~LoopbackPeer();

  void Listen();
  int port() const { return port_; }
  int connections() const { return connections_.load(); }
  // The requests read by ReadRequest (text up to the NUL), in order.
  std::vector<std::string> requests();
  // The requests once count of them have been read (or after 5 s, with those read by then).
  std::vector<std::string> WaitForRequests(size_t count);

  // Helpers for behaviours: reads one request up to its NUL (or 512 bytes) and records it;
  // sends bytes as they are.
  std::string ReadRequest(int fd);
  static void SendBytes(int fd, const std::string& bytes);
  // Waits until the client closes its side (or 5 s pass).
  static void WaitForClose(int fd);

  // Ready-made behaviours.
  static Behaviour Answer(const std::string& replyBytes);  // read request, send, wait for close
  static Behaviour CloseAtOnce();                          // accept, close without a word
  static Behaviour Silent();                               // read requests, never answer
  static Behaviour Trickle(const std::string& bytes, int gapMs);  // one byte at a time

 private:
  void Serve();

  Behaviour behaviour_;
  int listenFd_ = -1;
  int wakeFd_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
