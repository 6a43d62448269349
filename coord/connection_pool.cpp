// The request server's workers: a bounded pool of threads that serve accepted connections one
// each, and a closer that lets every served connection linger for its close without holding
// a worker; a connection whose client has read and closed is closed at once.
#include "coord/connection_pool.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/service_health.h"
#include "platform/sys/shutdown.h"

namespace {
// How often a run with every worker busy looks at the shutdown event.
constexpr int kShutdownCheckMs = 50;

// True when the client has closed its side and left nothing unread: the connection has done
// its work. (With input left unread, closing would reset the connection: it lingers.)
bool ClientHasClosed(int fd) {
  char c;
  return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void Wake(int eventFd) {
  uint64_t one = 1;
  ssize_t n = write(eventFd, &one, sizeof one);
  (void)n;
}
}  // namespace

ConnectionPool::ConnectionPool(int workers, int maxLingering, Serve serve)
    : workerCount_(workers > 0 ? workers : 1),
      maxLingering_(static_cast<size_t>(maxLingering > 0 ? maxLingering : 1)),
      serve_(std::move(serve)) {
  wakeCloser_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  watched_.Reset(epoll_create1(EPOLL_CLOEXEC));
  for (int fd : {wakeCloser_.Get(), ShutdownFd()}) {
    epoll_event e = {};
    e.events = EPOLLIN;
    e.data.fd = fd;
    epoll_ctl(watched_.Get(), EPOLL_CTL_ADD, fd, &e);
  }
  closer_ = std::thread([this] { CloserLoop(); });
}

ConnectionPool::~ConnectionPool() {
  Stop();
}

bool ConnectionPool::Run(Accept accept) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_) return false;
  accept_ = std::move(accept);
  runOver_ = false;
  runRemake_ = false;
  while (static_cast<int>(workers_.size()) < workerCount_)
    workers_.emplace_back([this] { WorkerLoop(); });
  followers_.notify_one();
  // While every worker serves, nobody is in accept to see shutdown: look at it here as well.
  while (!runOver_) {
    if (IsShutdownRequested()) runOver_ = true;
    changed_.wait_for(lock, std::chrono::milliseconds(kShutdownCheckMs));
  }
  changed_.wait(lock, [this] { return !leader_; });
  accept_ = nullptr;
  return runRemake_;
}

void ConnectionPool::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ && workers_.empty() && !closer_.joinable()) return;
    stopping_ = true;
    runOver_ = true;
    workers.swap(workers_);
    followers_.notify_all();
    changed_.notify_all();
  }
  for (std::thread& w : workers) w.join();
  Wake(wakeCloser_.Get());
  if (closer_.joinable()) closer_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  wakeCloser_.Reset();
  watched_.Reset();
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
  WorkerProgressScope progress("request worker");
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Followers wait until nobody waits for a connection; then one of them leads.
    AwaitingWork();
    followers_.wait(lock, [this] { return stopping_ || (!runOver_ && !leader_); });
    if (stopping_) return;
    leader_ = true;
    Accept accept = accept_;
    lock.unlock();
    TcpSocket conn;
    AcceptResult result = accept(&conn);
    lock.lock();
    leader_ = false;
    if (result == kRemake || result == kStop) {
      runOver_ = true;
      runRemake_ = result == kRemake;
    }
    if (result == kAccepted) {
      ++busy_;
      followers_.notify_one();  // the next one waits for a connection while this one serves
    } else {
      changed_.notify_all();  // a run that ended
      continue;
    }
    lock.unlock();
    serve_(&conn);
    CloseAfterLinger(&conn);
    lock.lock();
    --busy_;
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
  // The closer learns of the client's close by itself; it is woken only to time a first one
  // (a later one is due after those it already times).
  epoll_event e = {};
  e.events = EPOLLRDHUP | EPOLLET;
  e.data.fd = fd;
  epoll_ctl(watched_.Get(), EPOLL_CTL_ADD, fd, &e);
  if (lingering_.size() == 1) Wake(wakeCloser_.Get());
}

std::vector<int> ConnectionPool::TakeClosable(const std::vector<int>& hungUp) {
  std::vector<int> closable;
  const auto now = std::chrono::steady_clock::now();
  const bool all = stopping_ || IsShutdownRequested();
  std::deque<Closing> keep;
  for (const Closing& c : lingering_) {
    bool hungUpNow = std::find(hungUp.begin(), hungUp.end(), c.fd) != hungUp.end();
    if (all || c.due <= now || (hungUpNow && ClientHasClosed(c.fd)))
      closable.push_back(c.fd);
    else
      keep.push_back(c);
  }
  if (!closable.empty()) {
    lingering_.swap(keep);
    changed_.notify_all();
  }
  return closable;
}

void ConnectionPool::CloserLoop() {
  std::vector<int> hungUp;
  epoll_event events[64];
  for (;;) {
    int waitMs = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Closing takes the handle out of the epoll set as well.
      for (int fd : TakeClosable(hungUp)) close(fd);
      if (stopping_ && lingering_.empty()) return;
      if (!lingering_.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        lingering_.front().due - std::chrono::steady_clock::now())
                        .count();
        waitMs = left > 0 ? static_cast<int>(left) + 1 : 0;
      }
    }
    int n = epoll_wait(watched_.Get(), events, 64, waitMs);
    hungUp.clear();
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == wakeCloser_.Get()) {
        uint64_t count;
        while (read(wakeCloser_.Get(), &count, sizeof count) > 0) {
        }
      } else if (events[i].data.fd == ShutdownFd()) {
        // Seen once is enough: from now on every connection is closed as soon as it comes.
        epoll_ctl(watched_.Get(), EPOLL_CTL_DEL, ShutdownFd(), nullptr);
      } else {
        hungUp.push_back(events[i].data.fd);
      }
    }
  }
}
