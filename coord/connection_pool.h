// The request server's workers: a fixed set of threads that take turns waiting for the next
// connection and then serve the one they took (no hand-over between threads on the way from
// the client's request to the reply), and a closer that lets every served connection linger
// for its close without holding a worker. A connection whose client has read the reply and
// closed its side has nothing left to linger for: it is closed at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "coord/tcp_transport.h"
#include "platform/sys/unique_fd.h"

class ConnectionPool {
 public:
  // What one wait for a connection came to.
  enum AcceptResult {
    kAccepted,   // a connection to serve
    kWaitAgain,  // none (a wait that ran out, a failure of that connection alone)
    kRemake,     // the listening socket failed: Run ends with true
    kStop,       // shutdown: Run ends with false
  };
  // Waits for and accepts one connection. Only one worker at a time is inside it.
  using Accept = std::function<AcceptResult(TcpSocket* conn)>;
  // Serves one connection: reads, answers. The pool closes it afterwards (TcpClose's linger).
  using Serve = std::function<void(TcpSocket* conn)>;

  // workers connections are served at once, each on a thread of its own; while all of them
  // serve, nobody accepts and further clients wait in the listening socket's backlog. At most
  // maxLingering served connections wait for their close at once; a worker that finds no room
  // waits for it (the closer frees one within kTcpCloseLingerMs). A served connection is closed
  // kTcpCloseLingerMs after its sending side was shut, or as soon as its client has closed its
  // own side with nothing left unread, or at once on shutdown.
  ConnectionPool(int workers, int maxLingering, Serve serve);
  // Stop().
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Lets the workers take turns in accept and serve what they take, until accept says kRemake
  // (true) or kStop, or shutdown is requested (false). Returns once no worker is inside accept;
  // workers may still serve connections taken before.
  bool Run(Accept accept);
  // Ends the pool: workers finish the connection they serve (every wait of theirs ends on
  // shutdown) and end; lingering connections are closed at once.
  void Stop();

  // Connections being served, and connections lingering for their close.
  int Busy();
  int Lingering();

 private:
  struct Closing {
    int fd;
    std::chrono::steady_clock::time_point due;
  };
  void WorkerLoop();
  void CloserLoop();
  // Shuts the sending side of conn and queues its close (waits for room when full).
  void CloseAfterLinger(TcpSocket* conn);
  // Takes out of lingering_ (under the lock) every connection that is due, whose client has
  // closed (among the handles in hungUp), or all of them when stopping; returns their handles.
  std::vector<int> TakeClosable(const std::vector<int>& hungUp);

  const int workerCount_;
  const size_t maxLingering_;
  const Serve serve_;

  std::mutex mutex_;
  std::condition_variable followers_;  // a follower may lead: nobody accepts, or stop
  std::condition_variable changed_;    // the end of a run, room among the lingering, or stop
  Accept accept_;                      // the run under way; empty between runs
  bool runOver_ = true;
  bool runRemake_ = false;
  bool leader_ = false;  // a worker is inside accept_
  int busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::deque<Closing> lingering_;
  UniqueFd wakeCloser_;  // an event that wakes the closer's wait: a first connection, or stop
  UniqueFd watched_;     // epoll set: the lingering connections' hang-ups, wakeCloser_, shutdown
  std::thread closer_;
};
