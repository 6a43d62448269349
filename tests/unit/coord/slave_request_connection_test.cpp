// Tests of the request server's loop over real loopback TCP: bad input of every kind is
// survived without action, and the next client is still answered correctly.
#include <gtest/gtest.h>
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
  Exchange closed = Talk(port_, "");  // connects and closes at once
  EXPECT_TRUE(closed.connected);
  ExpectWatchdogAnswered();
  // Connects and stays silent: the server gives up after its receive wait.
  int fd = ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  char c;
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
