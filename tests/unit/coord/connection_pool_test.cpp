// Tests of the request server's pool with real sockets and the real clock: the close of a
// served connection lingers without holding its worker, and stopping closes everything at once.
#include "coord/connection_pool.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sys/shutdown.h"

namespace {

// One end of a socket pair as an accepted connection; the other end is the client's.
struct Pair {
  Pair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
  ~Pair() { close(fds[1]); }
  TcpSocket Server() const {
    TcpSocket s;
    s.handle = fds[0];
    return s;
  }
  int client() const { return fds[1]; }
  int fds[2] = {-1, -1};
};

// Reads what the server sent until it shut its side: the text, or "<open>" after waitMs.
std::string ReadToEnd(int fd, int waitMs) {
  std::string text;
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) != 1) return "<open>";
    char buf[64];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return text;
    text.append(buf, static_cast<size_t>(n));
  }
}

// True once the server's end is closed: a write of the client then fails.
bool ServerEndClosed(int fd) {
  return send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EPIPE;
}

// Connections for a pool's run, handed out one by one; then the run ends.
class Feed {
 public:
  void Add(const Pair& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(p.Server());
    cv_.notify_all();
  }
  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }
  // The pool's accept: the next connection, or kStop once ended and none is left.
  ConnectionPool::AcceptResult Accept(TcpSocket* conn) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return ended_ || !queue_.empty(); });
    if (queue_.empty()) return ConnectionPool::kStop;
    *conn = queue_.front();
    queue_.pop_front();
    return ConnectionPool::kAccepted;
  }
  // Runs pool on this feed in a thread of its own.
  std::thread RunIn(ConnectionPool* pool) {
    return std::thread([this, pool] { pool->Run([this](TcpSocket* c) { return Accept(c); }); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<TcpSocket> queue_;
  bool ended_ = false;
};

TEST(ConnectionPoolTest, ClosesLingerWithoutHoldingTheWorker) {
  ResetShutdownForTesting();
  ConnectionPool pool(1, 16, [](TcpSocket* conn) { TcpSend(conn, "hi"); });
  Feed feed;
  std::thread run = feed.RunIn(&pool);
  Pair pairs[3];
  for (Pair& p : pairs) {
    feed.Add(p);
    // The reply and the end of the sending side arrive at once, well before the linger ends.
    EXPECT_EQ(ReadToEnd(p.client(), 400), std::string("hi\0", 3));
  }
  // One worker has served all three while each of them still lingers (the last one is queued
  // for its close a moment after its client saw the end).
  for (int i = 0; i < 100 && pool.Lingering() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(pool.Lingering(), 3);
  EXPECT_FALSE(ServerEndClosed(pairs[0].client()));
  for (int i = 0; i < 200 && pool.Lingering() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.Lingering(), 0);
  for (Pair& p : pairs) EXPECT_TRUE(ServerEndClosed(p.client()));
  feed.End();
  run.join();
}

TEST(ConnectionPoolTest, ConnectionWhoseClientClosedIsClosedWithoutWaitingOutTheLinger) {
  ResetShutdownForTesting();
  ConnectionPool pool(1, 16, [](TcpSocket* conn) { TcpSend(conn, "hi"); });
  Feed feed;
  std::thread run = feed.RunIn(&pool);
  Pair read, unread;
  for (Pair* p : {&read, &unread}) {
    feed.Add(*p);
    EXPECT_EQ(ReadToEnd(p->client(), 400), std::string("hi\0", 3));
  }
  // The first client has read everything and closes; the second sends more than was read:
  // closing that one now would reset it, so it lingers its full time.
  send(unread.client(), "more", 4, MSG_NOSIGNAL);
  shutdown(read.client(), SHUT_WR);
  for (int i = 0; i < 200 && pool.Lingering() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(pool.Lingering(), 1);
  EXPECT_TRUE(ServerEndClosed(read.client()));
  EXPECT_FALSE(ServerEndClosed(unread.client()));
  feed.End();
  run.join();
}

TEST(ConnectionPoolTest, WhileEveryWorkerServesNobodyAccepts) {
  ResetShutdownForTesting();
  std::atomic<bool> release{false};
  ConnectionPool pool(2, 16, [&](TcpSocket*) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  Feed feed;
  std::thread run = feed.RunIn(&pool);
  Pair pairs[3];
  for (Pair& p : pairs) feed.Add(p);
  for (int i = 0; i < 200 && pool.Busy() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pool.Busy(), 2) << "the third waits to be accepted";
  release = true;
  feed.End();
  run.join();
  pool.Stop();
  EXPECT_EQ(pool.Busy(), 0);
  EXPECT_TRUE(ServerEndClosed(pairs[2].client())) << "served in turn";
}

TEST(ConnectionPoolTest, ShutdownEndsTheRunAndStopClosesLingeringConnectionsAtOnce) {
  ResetShutdownForTesting();
  ConnectionPool pool(4, 16, [](TcpSocket* conn) { TcpSend(conn, "x"); });
  Feed feed;
  std::thread run = feed.RunIn(&pool);
  Pair pair;
  feed.Add(pair);
  EXPECT_EQ(ReadToEnd(pair.client(), 400), std::string("x\0", 2));
  RequestShutdown();
  feed.End();
  run.join();
  auto start = std::chrono::steady_clock::now();
  pool.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
  EXPECT_TRUE(ServerEndClosed(pair.client()));
  ResetShutdownForTesting();
}

}  // namespace
