// The request server's workers: a bounded pool of threads that serve accepted connections one
// each, and a closer that lets every served connection linger for its close without holding
// a worker.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "coord/tcp_transport.h"

class ConnectionPool {
 public:
  // Serves one connection: reads, answers. The pool closes it afterwards (TcpClose's linger).
  using Serve = std::function<void(TcpSocket* conn)>;

  // Up to maxWorkers connections are served at once; threads are started as they are needed
  // and kept. At most maxLingering served connections wait for their close at once; a worker
  // that finds no room waits for it (the closer frees one within kTcpCloseLingerMs).
  ConnectionPool(int maxWorkers, int maxLingering, Serve serve);
  // Stop().
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Waits until a worker is free for one more connection. false when shutdown was requested.
  bool WaitForFreeWorker();
  // Hands an accepted connection to a free worker (after WaitForFreeWorker returned true).
  void Dispatch(const TcpSocket& conn);
  // Ends the pool: workers finish the connection they serve (every wait of theirs ends on
  // shutdown), connections not yet served are closed, lingering ones are closed at once.
  void Stop();

  // Connections handed over and not yet served to the end, and connections lingering.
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

  const int maxWorkers_;
  const size_t maxLingering_;
  const Serve serve_;

  std::mutex mutex_;
  std::condition_variable changed_;  // queue, busy count, lingering list or stop
  std::deque<TcpSocket> queue_;
  int busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::deque<Closing> lingering_;
  std::thread closer_;
};
