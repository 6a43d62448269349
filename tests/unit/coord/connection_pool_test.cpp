// Tests of the request server's pool with real sockets and the real clock: the close of a
// served connection lingers without holding its worker, and stopping closes everything at once.
#include "coord/connection_pool.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

TEST(ConnectionPoolTest, ClosesLingerWithoutHoldingTheWorker) {
  ResetShutdownForTesting();
  ConnectionPool pool(1, 16, [](TcpSocket* conn) { TcpSend(conn, "hi"); });
  Pair pairs[3];
  for (Pair& p : pairs) {
    ASSERT_TRUE(pool.WaitForFreeWorker());
    pool.Dispatch(p.Server());
    // The reply and the end of the sending side arrive at once, well before the linger ends.
    EXPECT_EQ(ReadToEnd(p.client(), 400), std::string("hi\0", 3));
  }
  // One worker has served all three while each of them still lingers.
  EXPECT_EQ(pool.Lingering(), 3);
  EXPECT_FALSE(ServerEndClosed(pairs[0].client()));
  for (int i = 0; i < 200 && pool.Lingering() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.Lingering(), 0);
  for (Pair& p : pairs) EXPECT_TRUE(ServerEndClosed(p.client()));
}

TEST(ConnectionPoolTest, AFullPoolTakesNoMoreUntilAWorkerIsFree) {
  ResetShutdownForTesting();
  std::atomic<bool> release{false};
  ConnectionPool pool(2, 16, [&](TcpSocket*) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  Pair pairs[3];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pool.WaitForFreeWorker());
    pool.Dispatch(pairs[i].Server());
  }
  EXPECT_EQ(pool.Busy(), 2);
  std::atomic<bool> free{false};
  std::thread acceptor([&] { free = pool.WaitForFreeWorker(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(free.load());
  release = true;
  acceptor.join();
  EXPECT_TRUE(free.load());
  pool.Stop();
  close(pairs[2].fds[0]);
}

TEST(ConnectionPoolTest, StopEndsWorkersAndClosesLingeringConnectionsAtOnce) {
  ResetShutdownForTesting();
  ConnectionPool pool(4, 16, [](TcpSocket* conn) { TcpSend(conn, "x"); });
  Pair pair;
  ASSERT_TRUE(pool.WaitForFreeWorker());
  pool.Dispatch(pair.Server());
  EXPECT_EQ(ReadToEnd(pair.client(), 400), std::string("x\0", 2));
  RequestShutdown();
  auto start = std::chrono::steady_clock::now();
  pool.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
  EXPECT_TRUE(ServerEndClosed(pair.client()));
  EXPECT_FALSE(pool.WaitForFreeWorker());
  ResetShutdownForTesting();
}

}  // namespace
