// Tests of the request server's loop over real loopback TCP: bad input of every kind is
// survived without action, and the next client is still answered correctly.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "coord/alarm_table.h"
#include "coord/client_gate.h"
#include "coord/slave_request_server.h"
#include "core/controller_globals.h"
#include "core/settings.h"
#include "platform/net/socket_library.h"
#include "platform/sys/shutdown.h"
#include "tests/support/controller_process.h"
#include "tests/unit/coord/coord_test_support.h"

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
    g_settings.Mode = 1;
    g_settings.WriteExtendedLog = 0;
    g_settings.SetAllowedClients(AllowedClientList());
    StartServer();
  }
  // Starts the server on a free port. A port that another test's server took meanwhile (the
  // server says it cannot listen) is given up for another one.
  void StartServer() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreePort();
      ASSERT_GT(port_, 0);
      g_settings.SocketPort = port_;
      server_ = std::thread([] { SlaveRequestLoop(kTcpNoTimeout, kReceiveTimeout); });
      const std::string taken = "0, , Can't listen to port " + std::to_string(port_);
      auto portTaken = [&] { return CountLines(LogLines(dir_.path()), taken) > 0; };
      WaitUntil([&] { return ListensOn(getpid(), port_) || portTaken(); },
                std::chrono::seconds(10));
      if (!portTaken()) break;
      RequestShutdown();
      server_.join();
      ResetShutdownForTesting();
      ClearEventLog(dir_.path());
    }
    ExpectWatchdogAnswered();  // listening
  }
  void TearDown() override {
    RequestShutdown();
    server_.join();
    ResetShutdownForTesting();
  }
  // Ends the server and starts it again with other waits.
  void RestartServer(int acceptTimeout, int receiveTimeout) {
    RequestShutdown();
    server_.join();
    ResetShutdownForTesting();
    server_ = std::thread([=] { SlaveRequestLoop(acceptTimeout, receiveTimeout); });
    ExpectWatchdogAnswered();  // listening again
  }
  // A client that connects with one attempt and then says nothing.
  int SilentClient() {
    int fd = ConnectOnce(port_);
    EXPECT_GE(fd, 0) << "refused";
    return fd;
  }
  // One watchdog conversation with a single connection attempt: true when it was answered.
  bool WatchdogAnsweredAtFirstAttempt() {
    int fd = ConnectOnce(port_);
    if (fd < 0) return false;
    std::string reply = SendAndRead(fd, WithNul("0\rwatchdog\rPEER"));
    close(fd);
    return reply == WithNul("OK\rTESTHOST");
  }
  // Master alarm 4711 with the reference 6a5c1e00 and the master state given.
  static void InsertMaster4711(int masterStatus) {
    AlarmEntry e;
    e.AlarmKey = 4711;
    CopyField(e.AlarmRef, "6a5c1e00");
    e.MasterStatus = masterStatus;
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    InsertAlarmEntry(e);
  }
  static bool ClosedByServer(int fd, int waitMs) {
    pollfd p = {fd, POLLIN, 0};
    char c;
    return poll(&p, 1, waitMs) == 1 && recv(fd, &c, 1, MSG_DONTWAIT) == 0;
  }
  // A client that connects, sends nothing and closes its side; returns once the server has
  // closed the connection too (and so has logged the failure).
  void EmptyConnection() {
    int fd = ConnectOnce(port_);
    ASSERT_GE(fd, 0) << "refused";
    shutdown(fd, SHUT_WR);
    EXPECT_TRUE(ClosedByServer(fd, 5000));
    close(fd);
  }
  // Lines equal to line plus the "Last message repeated" counts of log: every time it occurred.
  static int WrittenOrCounted(const Lines& log, const std::string& line) {
    int n = 0;
    const std::string repeated = "0, , Last message repeated ";
    for (const std::string& l : log) {
      if (l == line) ++n;
      if (l.compare(0, repeated.size(), repeated) == 0) n += atoi(l.c_str() + repeated.size());
    }
    return n;
  }
  // The log once it is want, or after 5 s: a due count may be written by the worker that waits
  // for the next connection, a moment after the client has seen the end of its own.
  Lines LogOnceItIs(const Lines& want) {
    Lines log = LogLines(dir_.path());
    for (int i = 0; i < 250 && log != want; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log = LogLines(dir_.path());
    }
    return log;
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
  InsertMaster4711(MS_RUNNING);
  EXPECT_EQ(Talk(port_, WithNul("4711\r1\rQ")).reply, WithNul("WAIT\r6a5c1e00"));
  EXPECT_EQ(Talk(port_, WithNul("4711\r6a5c1e00\rSTARTED")).reply, "");
  EXPECT_EQ(Talk(port_, WithNul("4712\r1\rQ")).reply, WithNul("NR\r"));
  ExpectWatchdogAnswered();
  EXPECT_EQ(window_.window.posted.load(), 3);  // not after the watchdog request
  std::lock_guard<std::mutex> lock(g_AlarmMutex);
  EXPECT_EQ(g_alarmTable[1].SlaveStatus, SS_STARTED);
  EXPECT_EQ(g_alarmTable[0].AlarmKey, 4712);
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
  for (const AlarmEntry& e : g_alarmTable) EXPECT_EQ(e.AlarmKey, 0);
  EXPECT_EQ(window_.window.posted.load(), 0);
  EXPECT_EQ(LogLines(dir_.path()), Lines{});
}

TEST_F(SlaveConnectionTest, BinaryFieldsWithinTheLimitsAreAnAlarmQuestion) {
  Exchange ex = Talk(port_, std::string("4711\r\x01\x02\r\x80\xff\0", 11));
  EXPECT_EQ(ex.reply, WithNul("NR\r"));
  ExpectWatchdogAnswered();
  std::lock_guard<std::mutex> lock(g_AlarmMutex);
  EXPECT_EQ(g_alarmTable[0].AlarmKey, 4711);
  EXPECT_EQ(g_alarmTable[0].MasterStatus, MS_NOT_RECEIVED);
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
  EXPECT_LE(log.size(), static_cast<size_t>(kFailureLinesPerWindow)) << "the rest is counted";
  char want[64];
  snprintf(want, sizeof want, "0, , Can't listen to port %d", port_);
  for (const std::string& line : log) EXPECT_EQ(line, want);
  // Every attempt is in the log, written or counted, once the server has ended.
  RequestShutdown();
  server_.join();
  server_ = std::thread([] {});  // for TearDown
  EXPECT_EQ(WrittenOrCounted(LogLines(dir_.path()), want), static_cast<int>(sleeps.size()));
}

TEST_F(SlaveConnectionTest, SilentClientDoesNotDelayOtherClients) {
  RestartServer(kTcpNoTimeout, 300);  // 30 s for a request
  int silent = SilentClient();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(WatchdogAnsweredAtFirstAttempt()) << i;
  InsertMaster4711(MS_RUNNING);
  EXPECT_EQ(Talk(port_, WithNul("4711\r1\rQ")).reply, WithNul("WAIT\r6a5c1e00"));
  // The silent client is still waited for: its read limit binds its own connection only.
  EXPECT_FALSE(ClosedByServer(silent, 0));
  close(silent);
  ExpectWatchdogAnswered();
  // The silent client's worker logs its failure when it sees the close, which may come after
  // the answer to the next client.
  const Lines want = {"4711, 6a5c1e00, Slave answered and is standing by",
                      "0, , Read failed [00000000]"};
  EXPECT_EQ(LogOnceItIs(want), want);
}

TEST_F(SlaveConnectionTest, ConnectionsBeyondThePoolWaitInTheBacklogAndAreServedInTurn) {
  std::vector<int> silent;
  for (int i = 0; i < kSlaveWorkers; ++i) silent.push_back(SilentClient());
  // Every worker waits for a silent client now; more clients are not refused, they wait.
  std::vector<int> waiting;
  for (int i = 0; i < 4; ++i) {
    int fd = ConnectOnce(port_);
    ASSERT_GE(fd, 0) << "refused";
    send(fd, "0\rwatchdog\rPEER", 16, MSG_NOSIGNAL);
    waiting.push_back(fd);
  }
  pollfd p = {waiting[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 200), 0) << "answered beyond the bound of the pool";
  // The silent clients' read limit (1 s here) frees the workers; the others are answered.
  for (int fd : waiting) {
    EXPECT_EQ(SendAndRead(fd, ""), WithNul("OK\rTESTHOST"));
    close(fd);
  }
  for (int fd : silent) {
    EXPECT_TRUE(ClosedByServer(fd, 5000));
    close(fd);
  }
  // Ten of the sixteen failures are written; the others are counted (before the answered
  // clients' conversations, or at the end).
  RequestShutdown();
  server_.join();
  server_ = std::thread([] {});  // for TearDown
  Lines log = LogLines(dir_.path());
  EXPECT_EQ(std::count(log.begin(), log.end(), "0, , Read failed [00000000]"),
            kFailureLinesPerWindow);
  EXPECT_EQ(WrittenOrCounted(log, "0, , Read failed [00000000]"), kSlaveWorkers);
}

TEST_F(SlaveConnectionTest, ManyClientsAtOnceAreAllAnsweredAndNoneRefused) {
  InsertMaster4711(MS_SUCCESS);
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t)
    clients.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        const bool question = (t + i) % 2 == 0;
        int fd = ConnectOnce(port_);
        std::string reply =
            fd < 0 ? "refused"
                   : SendAndRead(fd, WithNul(question ? "4711\r6a5c1e00\rQ" : "0\rwatchdog\rPEER"));
        if (fd >= 0) close(fd);
        if (reply != WithNul(question ? "OK\r6a5c1e00" : "OK\rTESTHOST")) ++wrong;
      }
    });
  for (std::thread& c : clients) c.join();
  EXPECT_EQ(wrong.load(), 0);
  Lines log = LogLines(dir_.path());
  EXPECT_EQ(log, Lines(160, "4711, 6a5c1e00, Master alarm was successfull -> send OK to slave"));
  EXPECT_EQ(window_.window.posted.load(), 160);
}

TEST_F(SlaveConnectionTest, NoClientWithinTheWaitIsLoggedAndThePortStaysOpen) {
  RestartServer(10, kReceiveTimeout);  // one second for a connection
  ClearEventLog(dir_.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(WatchdogAnsweredAtFirstAttempt());
  Lines log = LogLines(dir_.path());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "0, , Wait for connection failed (-2) [00000000]");
}

TEST_F(SlaveConnectionTest, ShutdownEndsTheServerWhileItsWorkersWaitForSilentClients) {
  RestartServer(kTcpNoTimeout, 3000);  // the real 300 s for a request
  std::vector<int> silent;
  for (int i = 0; i < 5; ++i) silent.push_back(SilentClient());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::atomic<bool> ended{false};
  RequestShutdown();
  std::thread joiner([&] {
    server_.join();
    ended = true;
  });
  for (int i = 0; i < 500 && !ended; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended.load()) << "the server still waits after 5 s";
  joiner.join();
  server_ = std::thread([] {});  // for TearDown
  for (int fd : silent) {
    EXPECT_TRUE(ClosedByServer(fd, 1000));
    close(fd);
  }
  EXPECT_EQ(LogLines(dir_.path()), Lines{}) << "no failure lines for the way out";
}

TEST(SlaveConnectionShutdownTest, ShutdownEndsTheLoopWithoutAFailureLine) {
  TcpStartup();
  ResetShutdownForTesting();
  TempDir dir;
  UseLogDirectory(dir.path());
  g_settings.SocketPort = FreePort();
  std::thread server([] { SlaveRequestThread(); });  // the real waits: one hour, 300 s
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RequestShutdown();
  server.join();
  ResetShutdownForTesting();
  EXPECT_EQ(LogLines(dir.path()), Lines{});
}

TEST_F(SlaveConnectionTest, ClientNotAllowedIsResetUnreadAndLoggedOncePerHour) {
  InsertMaster4711(MS_RUNNING);
  g_settings.SetAllowedClients(ParseAllowedClients("10.0.0.0/8"));
  const std::string requests[] = {WithNul("4711\r1\rQ"), WithNul("11\rstartalarm\rx"),
                                  WithNul("0\rwatchdog\rPEER"), ""};
  for (int i = 0; i < 100; ++i) {
    Exchange ex = Talk(port_, requests[i % 4]);
    EXPECT_TRUE(ex.connected);
    EXPECT_EQ(ex.reply, "") << i;
  }
  const std::string refused = "0, , Connection from 127.0.0.1 refused (not in AllowedClients)";
  EXPECT_EQ(LogLines(dir_.path()), Lines{refused}) << "no alarm start, no question, one line";
  EXPECT_EQ(window_.window.posted.load(), 0);
  {
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    EXPECT_EQ(g_alarmTable[0].SlaveStatus, SS_PENDING) << "the question was never read";
    EXPECT_EQ(g_alarmTable[1].AlarmKey, 0);
  }
  // An hour on, the next refusal brings the count of those since the line.
  clock_.env.SetNow(clock_.env.Now() + kRefusalWindowSeconds);
  EXPECT_EQ(Talk(port_, WithNul("0\rwatchdog\rPEER")).reply, "");
  const Lines anHourOn = {
      refused, "0, , Connection from 127.0.0.1 refused 99 more times (not in AllowedClients)"};
  EXPECT_EQ(LogOnceItIs(anHourOn), anHourOn);
  // Listed: served again from the next connection on, and the question finds its entry as it was.
  g_settings.SetAllowedClients(ParseAllowedClients("10.0.0.0/8, 127.0.0.1"));
  EXPECT_EQ(Talk(port_, WithNul("4711\r1\rQ")).reply, WithNul("WAIT\r6a5c1e00"));
  ExpectWatchdogAnswered();
}

TEST_F(SlaveConnectionTest, RepeatedFailuresAreFoldedAndARealConversationIsLoggedInFull) {
  g_settings.WriteExtendedLog = 1;
  for (int i = 0; i < 30; ++i) EmptyConnection();
  const Lines tenFailures(kFailureLinesPerWindow, "0, , Read failed [00000000]");
  EXPECT_EQ(LogLines(dir_.path()), tenFailures);
  EXPECT_EQ(Talk(port_, WithNul("4712\r1\rQ")).reply, WithNul("NR\r"));
  Lines want = tenFailures;
  for (const char* line : {"0, , Last message repeated 20 times", "0, , Received from 4712\r1\rQ",
                           "4712, , ERROR: Slave alarm started, but no Master alarm received",
                           "0, , Reply to slave: NR\r"})
    want.push_back(line);
  EXPECT_EQ(LogLines(dir_.path()), want);
  // Within the same minute the client's failures are still counted, and the count follows when
  // the minute is over (here seen at the next connection).
  g_settings.WriteExtendedLog = 0;
  for (int i = 0; i < 5; ++i) EmptyConnection();
  EXPECT_EQ(LogLines(dir_.path()), want);
  clock_.env.SetNow(clock_.env.Now() + kFailureWindowSeconds);
  ExpectWatchdogAnswered();
  want.push_back("0, , Last message repeated 5 times");
  EXPECT_EQ(LogOnceItIs(want), want);
}

TEST_F(SlaveConnectionTest, PendingCountIsWrittenWhenItsMinuteIsOverWithoutAnotherClient) {
  const time_t t0 = clock_.env.Now();
  for (int i = 0; i < 15; ++i) EmptyConnection();
  // The last failure a second before the minute's end: the next wait for a connection lasts
  // that second (on the real clock), then the count is due.
  clock_.env.SetNow(t0 + kFailureWindowSeconds - 1);
  EmptyConnection();
  clock_.env.SetNow(t0 + kFailureWindowSeconds + 1);
  const std::string count = "0, , Last message repeated 6 times";
  bool written = false;
  for (int i = 0; i < 250 && !written; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Lines log = LogLines(dir_.path());
    written = std::find(log.begin(), log.end(), count) != log.end();
  }
  EXPECT_TRUE(written) << "no count within 5 s while no client came";
}

}  // namespace
