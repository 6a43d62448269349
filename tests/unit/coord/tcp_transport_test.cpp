// Tests of the socket transport over real loopback sockets: time-out values, framing, accept,
// receive failures, re-binding, host resolution and shutdown ending a wait.
#include "coord/tcp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/net/socket_library.h"
#include "platform/sys/shutdown.h"

namespace {

// Connects c to the port, trying again while the server has not started listening yet.
int ConnectWithRetry(TcpSocket* c, int port) {
  // 400 attempts 5 ms apart give the listener about two seconds to start listening before the
  // helper reports -1.
  for (int attempt = 0; attempt < 400; ++attempt) {
    if (TcpConnect(c, "127.0.0.1", port) == 0) return 0;
    // A socket whose connect failed is not tried again; the handle -1 marks c as holding no socket
    // before the next attempt.
    close(c->handle);
    c->handle = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// Each test gets its own listener bound to port 0, so the system picks a free port, and
// TcpLocalPort reads back which one.
class TcpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TcpStartup();
    // A shutdown request left by ShutdownEndsAnUnlimitedAcceptWait would cut every later accept
    // wait short, so it is cleared before and after each test.
    ResetShutdownForTesting();
    ASSERT_EQ(TcpBind(&listener_, 0), 0);
    port_ = TcpLocalPort(&listener_);
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    // After TcpAccept the handle is the accepted connection, and after TcpClose it is -1, so only
    // a live handle is closed.
    if (listener_.handle >= 0) close(listener_.handle);
    ResetShutdownForTesting();
  }
  // A client socket connected to the listener once it listens.
  int ConnectClient() {
    // The caller owns the returned handle and must close it; after 400 failed attempts it is -1.
    TcpSocket client;
    EXPECT_EQ(ConnectWithRetry(&client, port_), 0);
    return client.handle;
  }
  TcpSocket listener_;
  int port_ = 0;
};

// Tens of the value are seconds and the last digit is 100 µs, with a part millisecond rounded up:
// 12 is 1 s plus 200 µs, which is 1000.2 ms and becomes 1001, and 9 is 900 µs, which becomes 1.
// Zero and negative values give -1.
TEST(TcpTimeoutTest, ValuesStandForTenthsOfSecondsPlusHundredMicroseconds) {
  struct Case {
    int timeout;
    int ms;
  } cases[] = {{0, -1},    {-5, -1},       {1, 1},         {9, 1},           {10, 1000},
               {12, 1001}, {3000, 300000}, {5000, 500000}, {10000, 1000000}, {36000, 3600000}};
  // The timeout value is streamed with a failure so that the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(TcpTimeoutMs(c.timeout), c.ms) << c.timeout;
}

// The bytes carry embedded NULs, so each string is built with an explicit length; fieldCount can
// exceed the stored fields, as in the last case.
struct FramingCase {
  std::string bytes;  // exactly the bytes read
  std::vector<std::string> fields;
  int fieldCount;
};

TEST(TcpFramingTest, SplitsAtCrAndLfAndSkipsEmptyFields) {
  // CR and LF both end a field and empty fields vanish. The text stops at the first NUL, so a
  // leading NUL gives no fields, and text without a NUL is taken whole. Ten fields are counted,
  // but only the first eight can be read back.
  const FramingCase cases[] = {
      {std::string("0\rwatchdog\rHOST\0", 16), {"0", "watchdog", "HOST"}, 3},
      {std::string("7\r\rX\0", 5), {"7", "X"}, 2},
      {std::string("4711\n1\r\nSTARTED\0", 16), {"4711", "1", "STARTED"}, 3},
      {std::string("\r\r\n\0", 4), {}, 0},
      {std::string("\0abc\rdef", 8), {}, 0},
      {std::string("a\rb\0c\rd", 7), {"a", "b"}, 2},
      {std::string("no\rnul\rat end", 13), {"no", "nul", "at end"}, 3},
      {std::string("\r\rlead\r\r", 8), {"lead"}, 1},
      {std::string("1\r2\r3\r4\r5\r6\r7\r8\r9\r10", 20),
       {"1", "2", "3", "4", "5", "6", "7", "8"},
       10},
  };
  for (const FramingCase& c : cases) {
    TcpMessage msg;
    // The return value and msg.fieldCount must agree, and both are checked.
    int n = TcpParseMessage(c.bytes.data(), static_cast<int>(c.bytes.size()), &msg);
    EXPECT_EQ(n, c.fieldCount) << c.bytes;
    EXPECT_EQ(msg.fieldCount, c.fieldCount);
    for (size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_STREQ(TcpMessageField(msg, static_cast<int>(i)), c.fields[i].c_str()) << c.bytes;
    // An index past the last field gives an empty string rather than a failure.
    EXPECT_STREQ(TcpMessageField(msg, static_cast<int>(c.fields.size()) + 20), "");
  }
}

TEST(TcpFramingTest, TextEndsWithinTheBytesReadAndIsCutToTheMessageSize) {
  // 600 bytes without a NUL form one field, cut to kTcpMessageSize characters so that msg.text
  // still ends in a NUL.
  std::string full(600, 'A');  // no NUL at all, longer than a message
  TcpMessage msg;
  EXPECT_EQ(TcpParseMessage(full.data(), static_cast<int>(full.size()), &msg), 1);
  EXPECT_EQ(strlen(msg.text), static_cast<size_t>(kTcpMessageSize));
  std::string exact(kTcpMessageSize, 'B');
  // A full buffer with no NUL counts as text of the whole buffer size.
  EXPECT_EQ(TcpTextLength(exact.data(), kTcpMessageSize), kTcpMessageSize);
  EXPECT_EQ(TcpParseMessage(exact.data(), kTcpMessageSize, &msg), 1);
  EXPECT_EQ(strlen(TcpMessageField(msg, 0)), static_cast<size_t>(kTcpMessageSize));
  // The length given is what counts, not the pointed-to text: 0 gives no fields, and a negative
  // length gives length 0.
  EXPECT_EQ(TcpParseMessage("xyz", 0, &msg), 0);
  EXPECT_EQ(TcpTextLength("xyz", -3), 0);
}

TEST_F(TcpTransportTest, OneRequestAndOneReplyOverLoopback) {
  std::string got;
  std::thread client([&] {
    TcpSocket c;
    // The client makes its socket explicitly before connecting, unlike the other tests, which let
    // TcpConnect make it.
    ASSERT_EQ(TcpCreate(&c), 0);
    ASSERT_EQ(ConnectWithRetry(&c, port_), 0);
    EXPECT_EQ(ntohs(c.address.sin_port), port_);
    // A dotted address is used without a lookup, so the host entry stays at type 0.
    EXPECT_EQ(c.hostEntry.addressType, 0);  // a dotted address without lookup
    // TcpSend sends the text with its NUL: 15 characters plus 1 is the 16 bytes the server checks
    // for.
    ASSERT_EQ(TcpSend(&c, "4711\rx\rquestion"), 0);
    char buf[kTcpMessageSize];
    int n = 0;
    // A timeout value of 50 is 5 s, so the client waits up to 5000 ms for the reply.
    ASSERT_EQ(TcpReceive(&c, buf, sizeof buf, 50, &n), 0);
    got.assign(buf, static_cast<size_t>(n));
    close(c.handle);
  });
  int listening = listener_.handle;
  ASSERT_EQ(TcpAccept(&listener_, 50), 0);
  // TcpAccept puts the accepted connection into listener_.handle, so from here listener_ talks to
  // the client.
  EXPECT_NE(listener_.handle, listening);
  char buf[kTcpMessageSize];
  int n = 0;
  ASSERT_EQ(TcpReceive(&listener_, buf, sizeof buf, 50, &n), 0);
  ASSERT_EQ(n, 16);  // the text and its NUL
  TcpMessage msg;
  ASSERT_EQ(TcpParseMessage(buf, n, &msg), 3);
  EXPECT_STREQ(TcpMessageField(msg, 2), "question");
  EXPECT_EQ(TcpSend(&listener_, "WAIT\r6a5c1e00"), 0);
  client.join();
  // The 13 characters of the reply plus their NUL give the 14 bytes received.
  EXPECT_EQ(got, std::string("WAIT\r6a5c1e00\0", 14));
  EXPECT_EQ(TcpClose(&listener_), 0);
  EXPECT_EQ(listener_.handle, -1);
  // A second close finds handle -1 and reports -1 instead of closing anything.
  EXPECT_EQ(TcpClose(&listener_), -1);
}

TEST_F(TcpTransportTest, AcceptRunsOutWithoutAClient) {
  // A value of 1 is 100 µs, rounded to 1 ms. A wait that runs out returns -2, and TcpLastError 0
  // tells it apart from a socket error.
  EXPECT_EQ(TcpAccept(&listener_, 1), -2);
  EXPECT_EQ(TcpLastError(), 0);
}

TEST_F(TcpTransportTest, AcceptWithoutSocketFailsToListen) {
  TcpSocket none;
  // A default TcpSocket has no socket to listen on, so the result is -1, not the time-out result
  // -2.
  EXPECT_EQ(TcpAccept(&none, 1), -1);
}

TEST_F(TcpTransportTest, ReceiveFailsWhenThePeerClosesWithoutSending) {
  std::thread client([&] { close(ConnectClient()); });
  ASSERT_EQ(TcpAccept(&listener_, 50), 0);
  client.join();
  char buf[kTcpMessageSize];
  // The starting value -7 shows that a failed receive still writes n, and it writes 0 here.
  int n = -7;
  EXPECT_EQ(TcpReceive(&listener_, buf, sizeof buf, 50, &n), -1);
  EXPECT_EQ(n, 0);
}

TEST_F(TcpTransportTest, ReceiveRunsOutWhenThePeerSendsNothing) {
  int fd = -1;
  std::thread client([&] { fd = ConnectClient(); });
  ASSERT_EQ(TcpAccept(&listener_, 50), 0);
  client.join();
  char buf[kTcpMessageSize];
  // A receive that runs out gives -1, unlike accept's -2; only TcpLastError 0 separates it from a
  // closed peer.
  EXPECT_EQ(TcpReceive(&listener_, buf, sizeof buf, 2), -1);  // 200 us, rounded to 1 ms
  EXPECT_EQ(TcpLastError(), 0);
  close(fd);
}

// 700 bytes exceed the buffer, and a single read returns some of them, never more than the buffer
// holds.
TEST_F(TcpTransportTest, ReceiveReadsAtMostTheBufferSizeOnce) {
  int fd = -1;
  std::thread client([&] {
    fd = ConnectClient();
    std::string big(700, 'Z');
    ASSERT_EQ(send(fd, big.data(), big.size(), 0), 700);
  });
  ASSERT_EQ(TcpAccept(&listener_, 50), 0);
  client.join();
  char buf[kTcpMessageSize];
  int n = 0;
  ASSERT_EQ(TcpReceive(&listener_, buf, sizeof buf, 50, &n), 0);
  EXPECT_LE(n, kTcpMessageSize);
  EXPECT_GT(n, 0);
  close(fd);
}

TEST_F(TcpTransportTest, BindFailsWhileAnotherSocketListensAndLeavesNoHandle) {
  // The fixture only binds, so the test listens through the system call to occupy the port.
  ASSERT_EQ(listen(listener_.handle, 1), 0);
  TcpSocket second;
  EXPECT_EQ(TcpBind(&second, port_), -1);
  // A failed bind leaves no handle for the caller to close.
  EXPECT_EQ(second.handle, -1);
  EXPECT_NE(TcpLastError(), 0);
}

// Because the server closes first, its side of the connection lingers on the port; the test passes
// only if TcpBind can still bind that port at once.
TEST_F(TcpTransportTest, PortIsBoundAgainRightAfterTheServerClosedAConnection) {
  int fd = -1;
  std::thread client([&] { fd = ConnectClient(); });
  ASSERT_EQ(TcpAccept(&listener_, 50), 0);
  client.join();
  ASSERT_EQ(TcpSend(&listener_, "OK\rX"), 0);
  ASSERT_EQ(TcpClose(&listener_), 0);  // the server side closes first: its port lingers
  close(fd);
  EXPECT_EQ(TcpBind(&listener_, port_), 0);
}

TEST_F(TcpTransportTest, ConnectToAPortWithoutListenerFails) {
  TcpSocket c;
  // A bound socket that does not listen refuses the connection. The failed client socket stays
  // open and is the caller's to close.
  EXPECT_EQ(TcpConnect(&c, "127.0.0.1", port_), -1);  // bound but not listening
  EXPECT_NE(TcpLastError(), 0);
  close(c.handle);
}

TEST_F(TcpTransportTest, ConnectAfterAFailedConnectIsARealAttemptOnAFreshSocket) {
  TcpSocket c;
  ASSERT_EQ(TcpConnect(&c, "127.0.0.1", port_), -1);  // refused: nothing listens yet
  const int failed = c.handle;
  ASSERT_EQ(listen(listener_.handle, 1), 0);
  // The socket of a failed connect cannot connect again: the retry must not reuse it.
  ASSERT_EQ(TcpConnect(&c, "127.0.0.1", port_), 0);
  EXPECT_GE(c.handle, 0);
  // The failed descriptor must be closed, unless the system handed its number out again to the new
  // socket.
  EXPECT_EQ(fcntl(failed, F_GETFD) == -1 || failed == c.handle, true) << "the failed one is closed";
  ASSERT_EQ(TcpSend(&c, "0\rwatchdog\rX"), 0);
  close(c.handle);
}

TEST_F(TcpTransportTest, OneListeningSocketAcceptsConnectionAfterConnectionWithinItsBacklog) {
  // Loopback connects complete before any accept, so the backlog of 8 holds all five clients.
  ASSERT_EQ(TcpListen(&listener_, 8), 0);
  // Five clients connect before anything is accepted: all wait in the backlog, none refused.
  int clients[5];
  for (int& fd : clients) {
    TcpSocket c;
    ASSERT_EQ(TcpConnect(&c, "127.0.0.1", port_), 0);
    fd = c.handle;
  }
  for (int i = 0; i < 5; ++i) {
    TcpSocket conn;
    // TcpAcceptNext puts each connection into conn and leaves listener_.handle listening, unlike
    // TcpAccept.
    ASSERT_EQ(TcpAcceptNext(&listener_, &conn, 10), 0) << i;
    EXPECT_GE(conn.handle, 0);
    close(conn.handle);
  }
  EXPECT_GE(listener_.handle, 0) << "the listening socket stays";
  for (int fd : clients) close(fd);
}

TEST_F(TcpTransportTest, AcceptWaitThatRunsOutKeepsTheListeningSocket) {
  ASSERT_EQ(TcpListen(&listener_, 8), 0);
  TcpSocket conn;
  // The time-out leaves conn.handle at -1 and the listening socket usable, as the accept that
  // follows shows.
  EXPECT_EQ(TcpAcceptNext(&listener_, &conn, 1), -2);
  EXPECT_EQ(TcpLastError(), 0);
  EXPECT_EQ(conn.handle, -1);
  TcpSocket c;
  ASSERT_EQ(TcpConnect(&c, "127.0.0.1", port_), 0);
  EXPECT_EQ(TcpAcceptNext(&listener_, &conn, 10), 0);
  close(conn.handle);
  close(c.handle);
}

TEST(TcpTimeoutTest, MillisecondsTurnIntoTimeoutValuesAndBack) {
  // Every listed count is whole seconds, so it maps back exactly; the first timeout test shows
  // that value 10 gives 1000 ms.
  for (int ms : {1000, 5000, 10000, 300000, 3600000})
    EXPECT_EQ(TcpTimeoutMs(TcpTimeoutValue(ms)), ms) << ms;
}

TEST_F(TcpTransportTest, SendWithoutSocketFails) {
  TcpSocket none;
  EXPECT_EQ(TcpSend(&none, "x"), -1);
  char buf[4];
  // The four-argument form omits the byte count, and without a socket it also fails with -1.
  EXPECT_EQ(TcpReceive(&none, buf, 4, 1), -1);
}

TEST_F(TcpTransportTest, ShutdownEndsAnUnlimitedAcceptWait) {
  // The stopper waits 20 ms so that the accept wait has begun before RequestShutdown arrives.
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RequestShutdown();
  });
  // With no time limit, only the shutdown request can end the wait, and it ends it with the
  // time-out result -2.
  EXPECT_EQ(TcpAccept(&listener_, kTcpNoTimeout), -2);
  stopper.join();
}

TEST(TcpResolveTest, DottedAddressWithoutResolveHostsMakesNoLookup) {
  in_addr a = {};
  TcpHostEntry e;
  // With resolve flag 0, a dotted address is converted directly, and the host entry keeps no type
  // and no name.
  EXPECT_EQ(TcpResolveHost("127.0.0.1", 0, &a, &e), TCP_RESOLVE_NUMERIC);
  EXPECT_EQ(a.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(e.addressType, 0);
  EXPECT_STREQ(e.name, "");
}

TEST(TcpResolveTest, DottedAddressWithResolveHostsIsLookedUpAndStillUsed) {
  in_addr a = {};
  TcpHostEntry e;
  int r = TcpResolveHost("127.0.0.1", 1, &a, &e);
  // With resolve flag 1, the reverse lookup depends on the system resolver, so either result is
  // accepted; the address itself is used in both.
  ASSERT_TRUE(r == TCP_RESOLVE_REVERSED || r == TCP_RESOLVE_UNREVERSED) << r;
  EXPECT_EQ(a.s_addr, htonl(INADDR_LOOPBACK));
  if (r == TCP_RESOLVE_REVERSED) {
    EXPECT_EQ(e.addressType, AF_INET);
    EXPECT_NE(e.name[0], '\0');
  }
}

TEST(TcpResolveTest, NamesAreLookedUpAndUnknownNamesFail) {
  in_addr a = {};
  TcpHostEntry e;
  ASSERT_EQ(TcpResolveHost("localhost", 0, &a, &e), TCP_RESOLVE_BY_NAME);
  EXPECT_EQ(a.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(e.addressType, AF_INET);
  EXPECT_EQ(e.addressLength, 4);
  EXPECT_GE(e.addressCount, 1);
  EXPECT_EQ(TcpResolveHost("", 0, &a, &e), TCP_RESOLVE_FAILED);
  EXPECT_EQ(TcpResolveHost("no-such-host.invalid", 0, &a, &e), TCP_RESOLVE_FAILED);
  // The failed lookup resets addressType, which the successful "localhost" lookup had set to
  // AF_INET.
  EXPECT_EQ(e.addressType, 0);
  TcpSocket c;
  // An unresolvable host fails before any socket exists, so there is no handle to close.
  EXPECT_EQ(TcpConnect(&c, "no-such-host.invalid", 4010), -1);
  EXPECT_EQ(c.handle, -1);  // nothing is connected, no socket made
}

}  // namespace
