// The request server's workers: a bounded pool of threads that serve accepted connections one
// each, and a closer that lets every served connection linger for its close without holding
// a worker.
#include "coord/connection_pool.h"

#include <unistd.h>

#include "platform/sys/env.h"
#include "platform/sys/shutdown.h"

namespace {
// How often a wait for a free worker looks at the shutdown event.
constexpr int kFreeWorkerCheckMs = 50;
}  // namespace

ConnectionPool::ConnectionPool(int maxWorkers, int maxLingering, Serve serve)
    : maxWorkers_(maxWorkers > 0 ? maxWorkers : 1),
      maxLingering_(static_cast<size_t>(maxLingering > 0 ? maxLingering : 1)),
      serve_(std::move(serve)) {
  closer_ = std::thread([this] { CloserLoop(); });
}

ConnectionPool::~ConnectionPool() {
  Stop();
}

bool ConnectionPool::WaitForFreeWorker() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (busy_ >= maxWorkers_) {
    if (IsShutdownRequested() || stopping_) return false;
    changed_.wait_for(lock, std::chrono::milliseconds(kFreeWorkerCheckMs));
  }
  return !IsShutdownRequested() && !stopping_;
}

void ConnectionPool::Dispatch(const TcpSocket& conn) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(conn);
  ++busy_;
  if (static_cast<int>(workers_.size()) < busy_) workers_.emplace_back([this] { WorkerLoop(); });
  changed_.notify_all();
}

void ConnectionPool::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ && workers_.empty() && !closer_.joinable()) return;
    stopping_ = true;
    workers.swap(workers_);
    changed_.notify_all();
  }
  for (std::thread& w : workers) w.join();
  if (closer_.joinable()) closer_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  for (TcpSocket& conn : queue_) close(conn.handle);
  queue_.clear();
  busy_ = 0;
}

int ConnectionPool::Busy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return busy_;
}

int ConnectionPool::Lingering() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(lingering_.size());
}

void ConnectionPool::WorkerLoop() {
  for (;;) {
    TcpSocket conn;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      conn = queue_.front();
      queue_.pop_front();
    }
    serve_(&conn);
    CloseAfterLinger(&conn);
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
    changed_.notify_all();
  }
}

void ConnectionPool::CloseAfterLinger(TcpSocket* conn) {
  int fd = TcpReleaseForLinger(conn);
  if (fd < 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || lingering_.size() < maxLingering_; });
  if (stopping_) {
    close(fd);
    return;
  }
  lingering_.push_back(
      {fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(kTcpCloseLingerMs)});
  changed_.notify_all();
}

void ConnectionPool::CloserLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !lingering_.empty(); });
    if (lingering_.empty()) return;  // stopping, nothing left
    // The oldest is due first: every connection lingers equally long. Only this thread takes
    // entries out, so the front stays the same while the lock is let go for the pause.
    Closing front = lingering_.front();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    front.due - std::chrono::steady_clock::now())
                    .count();
    if (!stopping_ && left > 0) {
      lock.unlock();
      GetEnv()->Sleep(static_cast<int>(left));  // shutdown cuts it short
      lock.lock();
    }
    lingering_.pop_front();
    changed_.notify_all();
    lock.unlock();
    close(front.fd);
    lock.lock();
  }
}
