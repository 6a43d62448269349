// Tests of the request server's loop over real loopback TCP: bad input of every kind is
// survived without action, and the next client is still answered correctly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/controller_globals.h"
#include "app/settings.h"
#include "coord/alarm_table.h"
#include "coord/slave_request_server.h"
#include "coord_test_support.h"
#include "platform/net/socket_library.h"
#include "platform/sys/shutdown.h"

namespace {

using Lines = std::vector<std::string>;

// A port that was free a moment ago.
int FreePort() {
  TcpSocket s;
  if (TcpBind(&s, 0) != 0) return -1;
  int port = TcpLocalPort(&s);
  close(s.handle);
  return port;
}

// What a client saw of one connection.
struct Exchange {
  bool connected = false;
  std::string reply;  // every byte received until the server closed
};

// Connects (trying again while the server is between two connections), sends bytes (nothing
// when empty and send is false), reads until the server closes.
Exchange Talk(int port, const std::string& bytes, bool send = true) {
  Exchange ex;
  int fd = -1;
  for (int attempt = 0; attempt < 1000 && !ex.connected; ++attempt) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ex.connected = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (!ex.connected) {
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (!ex.connected) return ex;
  timeval limit = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (send && !bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  char buf[1024];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
    ex.reply.append(buf, static_cast<size_t>(n));
  close(fd);
  return ex;
}

std::string WithNul(const std::string& text) {
  return text + std::string(1, '\0');
}

class SlaveConnectionTest : public ::testing::Test {
 protected:
  // The receive wait of the server under test: 1 s, so a silent client costs little.
  static constexpr int kReceiveTimeout = 10;

  void SetUp() override {
    TcpStartup();
    ResetShutdownForTesting();
    ClearAlarmTableForTesting();
    UseLogDirectory(dir_.path());
    CopyField(g_szComputerName, kComputerNameSize, "TESTHOST");
    g_Settings.Mode = 1;
    g_Settings.WriteExtendedLog = 0;
    port_ = FreePort();
    ASSERT_GT(port_, 0);
    g_Settings.SocketPort = port_;
    server_ = std::thread([] { SlaveRequestLoop(kTcpNoTimeout, kReceiveTimeout); });
  }
  void TearDown() override {
    RequestShutdown();
    server_.join();
    ResetShutdownForTesting();
  }
  void ExpectWatchdogAnswered() {
    Exchange ex = Talk(port_, WithNul("0\rwatchdog\rPEER"));
    EXPECT_TRUE(ex.connected);
    EXPECT_EQ(ex.reply, WithNul("OK\rTESTHOST"));
  }

  ScopedFakeEnv clock_;
  ScopedWindow window_;
  TempDir dir_;
  int port_ = 0;
  std::thread server_;
};

TEST_F(SlaveConnectionTest, ConversationOverTcpPostsToTheWindowAfterAlarmRequests) {
  AlarmEntry e;
  e.AlarmKey = 4711;
  CopyField(e.AlarmRef, "6a5c1e00");
  {
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    InsertAlarmEntry(e);
  }
  EXPECT_EQ(Talk(port_, WithNul("4711\r1\rQ")).reply, WithNul("WAIT\r6a5c1e00"));
  EXPECT_EQ(Talk(port_, WithNul("4711\r6a5c1e00\rSTARTED")).reply, "");
  EXPECT_EQ(Talk(port_, WithNul("4712\r1\rQ")).reply, WithNul("NR\r"));
  ExpectWatchdogAnswered();
  EXPECT_EQ(window_.window.posted.load(), 3);  // not after the watchdog request
  std::lock_guard<std::mutex> lock(g_AlarmMutex);
  EXPECT_EQ(g_AlarmTable[1].SlaveStatus, SS_STARTED);
  EXPECT_EQ(g_AlarmTable[0].AlarmKey, 4712);
}

TEST_F(SlaveConnectionTest, BadInputIsSurvivedAndTheNextClientAnswered) {
  // Binary bytes without CR or LF (one field), and binary fields beyond the limits.
  std::string binary;
  for (int i = 0; i < 300; ++i) binary.push_back(static_cast<char>(0x80 + (i * 37) % 128));
  const std::vector<std::string> bad = {
      WithNul("7\r\rX"),
      WithNul("4711\r" + std::string(40, 'r') + "\rQ"),
      WithNul("4711\r1\r" + std::string(12, 's')),
      "4711\r1\r" + std::string(505, 'Q'),            // 512 bytes, no NUL
      WithNul("4711\r1\r" + std::string(1500, 'Q')),  // more than 512 bytes
      binary,
      "\xff\xfe\r\x01\r" + binary,
      "\x01\r" + binary + "\r\x02",
  };
  for (const std::string& b : bad) {
    Exchange ex = Talk(port_, b);
    EXPECT_TRUE(ex.connected);
    EXPECT_EQ(ex.reply, "") << b.substr(0, 40);
    ExpectWatchdogAnswered();
  }
  std::lock_guard<std::mutex> lock(g_AlarmMutex);
  for (const AlarmEntry& e : g_AlarmTable) EXPECT_EQ(e.AlarmKey, 0);
  EXPECT_EQ(window_.window.posted.load(), 0);
  EXPECT_EQ(LogLines(dir_.path()), Lines{});
}

TEST_F(SlaveConnectionTest, BinaryFieldsWithinTheLimitsAreAnAlarmQuestion) {
  Exchange ex = Talk(port_, std::string("4711\r\x01\x02\r\x80\xff\0", 11));
  EXPECT_EQ(ex.reply, WithNul("NR\r"));
  ExpectWatchdogAnswered();
  std::lock_guard<std::mutex> lock(g_AlarmMutex);
  EXPECT_EQ(g_AlarmTable[0].AlarmKey, 4711);
  EXPECT_EQ(g_AlarmTable[0].MasterStatus, MS_NOT_RECEIVED);
}

TEST_F(SlaveConnectionTest, WatchdogRequestWithoutNulOrLongerThanAMessageIsAnswered) {
  // 512 bytes without NUL: the text ends with the bytes read.
  Exchange ex = Talk(port_, "0\rwatchdog\r" + std::string(501, 'N'));
  EXPECT_EQ(ex.reply, WithNul("OK\rTESTHOST"));
  // Longer than what is read: the server answers from the first 512 bytes and drops the rest,
  // which may reset the connection before the client reads; the next client is answered.
  Talk(port_, WithNul("0\rwatchdog\r" + std::string(2000, 'N')));
  ExpectWatchdogAnswered();
}

TEST_F(SlaveConnectionTest, ClientsThatSendNothingAreLoggedAsReadFailures) {
  Exchange closed = Talk(port_, "", false);  // connects and closes at once
  EXPECT_TRUE(closed.connected);
  ExpectWatchdogAnswered();
  // Connects and stays silent: the server gives up after its receive wait.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port_));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = false;
  for (int i = 0; i < 1000 && !connected; ++i) {
    connected = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (!connected) {
      close(fd);
      fd = socket(AF_INET, SOCK_STREAM, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ASSERT_TRUE(connected);
  char c;
  timeval limit = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  EXPECT_EQ(recv(fd, &c, 1, 0), 0);  // the server closes without a reply
  close(fd);
  ExpectWatchdogAnswered();
  EXPECT_EQ(LogLines(dir_.path()),
            (Lines{"0, , Read failed [00000000]", "0, , Read failed [00000000]"}));
}

TEST_F(SlaveConnectionTest, PortInUseIsLoggedAndTriedAgainEachSecond) {
  RequestShutdown();
  server_.join();
  ResetShutdownForTesting();
  TcpSocket other;
  ASSERT_EQ(TcpBind(&other, port_), 0);
  ASSERT_EQ(listen(other.handle, 1), 0);
  clock_.env.ClearSleeps();
  server_ = std::thread([] { SlaveRequestLoop(kTcpNoTimeout, kReceiveTimeout); });
  for (int i = 0; i < 500 && clock_.env.Sleeps().size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  close(other.handle);
  ExpectWatchdogAnswered();
  std::vector<int> sleeps = clock_.env.Sleeps();
  ASSERT_GE(sleeps.size(), 3u);
  EXPECT_EQ(sleeps[0], 1000);
  Lines log = LogLines(dir_.path());
  ASSERT_GE(log.size(), 3u);
  char want[64];
  snprintf(want, sizeof want, "0, , Can't listen to port %d", port_);
  for (const std::string& line : log) EXPECT_EQ(line, want);
}

TEST(SlaveConnectionShutdownTest, ShutdownEndsTheLoopWithoutAFailureLine) {
  TcpStartup();
  ResetShutdownForTesting();
  TempDir dir;
  UseLogDirectory(dir.path());
  g_Settings.SocketPort = FreePort();
  std::thread server([] { SlaveRequestThread(); });  // the real waits: one hour, 300 s
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RequestShutdown();
  server.join();
  ResetShutdownForTesting();
  EXPECT_EQ(LogLines(dir.path()), Lines{});
}

}  // namespace
