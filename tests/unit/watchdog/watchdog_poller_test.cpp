// Tests of the watchdog poller against real peers on loopback: one peer per outcome, the skip
// rules, the log lines in their order, bad replies and bad host table values, and the loop.
#include "watchdog/watchdog_poller.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/controller_globals.h"
#include "core/settings.h"
#include "platform/sys/shutdown.h"
#include "tests/unit/watchdog/loopback_peer.h"
#include "tests/unit/watchdog/watchdog_test_support.h"
#include "watchdog/host_table.h"
#include "watchdog/watchdog_alarm.h"

namespace {

// Reply waits: 5 s for peers that answer (never reached), 200 us and 300 us for peers that don't.
constexpr int kAnswerWait = 50;
// Reply waits for peers that never answer, kept short so those polls time out quickly; the second
// value is for the wait after the request is sent again.
constexpr int kShortWait = 2;
constexpr int kShortWaitAgain = 3;
// Request fields are split by CR; SERVER1 is the name these tests use for the local computer.
const std::string kRequest = std::string("0\rwatchdog\rSERVER1");

class PollerTest : public WatchdogTest {
 protected:
  void SetUp() override {
    WatchdogTest::SetUp();
    // Level 3 makes one loss log a "not reached" line instead of launching the alarm.
    Set("Config", "StartWdogAlrOnLossCnt", "3");
  }
  void Entry(int n, const std::string& ip, int port, const char* name = nullptr) {
    Set(kSection, Host("HostIp%d", n).c_str(), ip.c_str());
    // The port is stored as text, so a test can overwrite HostPort with something that is not a
    // number.
    Set(kSection, Host("HostPort%d", n).c_str(), std::to_string(port).c_str());
    if (name) Set(kSection, Host("HostName%d", n).c_str(), name);
  }
  int Poll(int n, int wait = kAnswerWait, int waitAgain = kAnswerWait) {
    // Both waits default to kAnswerWait, so a peer that answers is never cut short.
    return PollHostEntry(kSection, n, wait, waitAgain);
  }
  int Status(int n) { return GetInt(kSection, Host("HostStatus%d", n).c_str()); }
  // The log lines of a poll, without the alarm trigger's own lines.
  std::vector<std::string> PollLog() {
    // Drops the lines RecordHostStatus writes, leaving only the poller's own lines, in order.
    std::vector<std::string> lines;
    for (const std::string& line : WatchdogLog())
      if (line.rfind("Level for alarm", 0) != 0 && line.rfind("WatchDog Alarm", 0) != 0)
        lines.push_back(line);
    return lines;
  }
};

// A port with a bound socket that does not listen: every connection is refused.
class RefusingPort {
 public:
  // listenNow false binds the port without listening, so every connect is refused.
  RefusingPort() : peer_(LoopbackPeer::CloseAtOnce(), false) {}
  int port() const { return peer_.port(); }
  LoopbackPeer& peer() { return peer_; }

 private:
  LoopbackPeer peer_;
};

// The peer's reply up to its NUL gives HS_OK, clears AlarmLossCnt1 and logs the second field in
// parentheses; the one recorded sleep is the 500 ms linger before the close.
TEST_F(PollerTest, AnsweringControllerIsAcknowledged) {
  LoopbackPeer peer(LoopbackPeer::Answer(std::string("OK\rSERVER2\0", 11)));
  Entry(1, "127.0.0.1", peer.port(), "SERVER2");
  EXPECT_EQ(Poll(1), HS_OK);
  EXPECT_EQ(Status(1), HS_OK);
  EXPECT_EQ(GetInt(kSection, "AlarmLossCnt1"), 0);
  EXPECT_EQ(peer.requests(), std::vector<std::string>{kRequest});
  EXPECT_EQ(PollLog(),
            std::vector<std::string>{"Watchdog acknowledged by host 127.0.0.1 (SERVER2) "});
  // The request went once; the close lingered through the environment's sleeper.
  EXPECT_EQ(env_.Sleeps(), std::vector<int>{500});
}

TEST_F(PollerTest, ExtendedLogShowsRequestAndReply) {
  // With WriteExtendedLog set, the request and the reply are logged before the verdict; the reply
  // line stops at the NUL.
  g_settings.WriteExtendedLog = 1;
  LoopbackPeer peer(LoopbackPeer::Answer(std::string("OK\rSERVER2\0", 11)));
  Entry(1, "127.0.0.1", peer.port());
  EXPECT_EQ(Poll(1), HS_OK);
  EXPECT_EQ(PollLog(),
            (std::vector<std::string>{"Write watchdog socket string " + kRequest,
                                      "Read watchdog socket string OK\rSERVER2",
                                      "Watchdog acknowledged by host 127.0.0.1 (SERVER2) "}));
}

// One attempt logs [first], two retries log [0] and [1], each followed by a one-second wait, then
// [final]; RecordHostStatus adds the loss count and the "not reached" line at level 3.
TEST_F(PollerTest, RefusedConnectionLogsFourLinesThenStatusTwo) {
  RefusingPort refusing;
  Entry(2, "127.0.0.1", refusing.port());
  EXPECT_EQ(Poll(2), HS_CONNECT_FAILED);
  EXPECT_EQ(Status(2), HS_CONNECT_FAILED);
  EXPECT_EQ(GetInt(kSection, "HostLossCnt2"), 1);
  const std::string head =
      "Failed to connect socket to host 127.0.0.1 on port " + std::to_string(refusing.port());
  EXPECT_EQ(WatchdogLog(), (std::vector<std::string>{head + " [first]", head + " [0]",
                                                     head + " [1]", head + " [final]",
                                                     "Level for alarm loss counter not reached 1 "
                                                     "level:[3]"}));
  // Two waits of one second between the attempts, then the close.
  EXPECT_EQ(env_.Sleeps(), (std::vector<int>{1000, 1000, 500}));
}

TEST_F(PollerTest, RetryConnectsWhenThePeerStartsListening) {
  LoopbackPeer late(LoopbackPeer::Answer(std::string("OK\rLATE\0", 8)), false);
  // Listen runs during the wait that follows [0], so the retry after it connects, and no [1] or
  // [final] line appears.
  env_.onSleep = [&](int ms) {
    if (ms == 1000) late.Listen();
  };
  Entry(3, "127.0.0.1", late.port());
  EXPECT_EQ(Poll(3), HS_OK);
  const std::string head =
      "Failed to connect socket to host 127.0.0.1 on port " + std::to_string(late.port());
  EXPECT_EQ(PollLog(),
            (std::vector<std::string>{head + " [first]", head + " [0]",
                                      "Watchdog acknowledged by host 127.0.0.1 (LATE) "}));
}

TEST_F(PollerTest, PeerClosingWithoutReplyGivesNoResponse) {
  g_settings.WriteExtendedLog = 1;
  LoopbackPeer peer(LoopbackPeer::CloseAtOnce());
  Entry(4, "127.0.0.1", peer.port());
  // A peer that closes at once makes the read fail with a socket error; the request is written
  // once more and logged with " again", and the second failure gives the "Failed to read" line.
  EXPECT_EQ(Poll(4, kWatchdogReplyWait, kWatchdogReplyWaitAgain), HS_NO_RESPONSE);
  EXPECT_EQ(Status(4), HS_NO_RESPONSE);
  std::vector<std::string> log = PollLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Write watchdog socket string " + kRequest);
  // Only the prefix is checked, because the error code in the brackets depends on the system.
  EXPECT_EQ(log[1].rfind("Read failed [", 0), 0u) << log[1];
  EXPECT_EQ(log[2], "Write watchdog socket string " + kRequest + " again");
  EXPECT_EQ(log[3],
            "Failed to read socket from host 127.0.0.1 on port " + std::to_string(peer.port()));
  EXPECT_EQ(env_.Sleeps(), (std::vector<int>{1000, 100, 500}));
}

TEST_F(PollerTest, SilentPeerGetsTheRequestTwiceThenNoResponse) {
  g_settings.WriteExtendedLog = 1;
  LoopbackPeer peer(LoopbackPeer::Silent());
  Entry(4, "127.0.0.1", peer.port());
  EXPECT_EQ(Poll(4, kShortWait, kShortWaitAgain), HS_NO_RESPONSE);
  // WaitForRequests because the peer thread may not have read the second request yet when Poll
  // returns.
  EXPECT_EQ(peer.WaitForRequests(2), (std::vector<std::string>{kRequest, kRequest}));
  std::vector<std::string> log = PollLog();
  ASSERT_EQ(log.size(), 4u);
  // The wait ran out: no socket error to show.
  EXPECT_EQ(log[1], "Read failed [00000000]");
}

// Only a first field of exactly "OK" succeeds: leading CR and LF and empty fields are skipped,
// lower case or a trailing space fails, bytes after the NUL are ignored, and the second field is
// logged only on success.
TEST_F(PollerTest, RepliesAreJudgedByTheirFirstField) {
  struct Case {
    std::string reply;  // bytes the peer sends
    int status;
    std::string line;
  };
  const Case cases[] = {
      {std::string("ok\rX\0", 5), HS_WRONG_RESPONSE,
       "Watchdog not acknowledged by host 127.0.0.1  reply: ok"},
      {std::string("OK\0", 3), HS_OK, "Watchdog acknowledged by host 127.0.0.1 () "},
      {std::string("\0", 1), HS_WRONG_RESPONSE,
       "Watchdog not acknowledged by host 127.0.0.1  reply: "},
      {std::string("\r\nOK\r\rSERVER2\n\0", 15), HS_OK,
       "Watchdog acknowledged by host 127.0.0.1 (SERVER2) "},
      {std::string("OK \rSERVER2\0", 12), HS_WRONG_RESPONSE,
       "Watchdog not acknowledged by host 127.0.0.1  reply: OK "},
      {std::string("WAIT\rab12cd34\0", 14), HS_WRONG_RESPONSE,
       "Watchdog not acknowledged by host 127.0.0.1  reply: WAIT"},
      // Binary bytes: control characters never reach the log as they are.
      {std::string("\x01\x02OK\x1b[2J\0", 9), HS_WRONG_RESPONSE,
       "Watchdog not acknowledged by host 127.0.0.1  reply: ??OK?[2J"},
      {std::string("OK\rNAME\0garbage", 15), HS_OK,
       "Watchdog acknowledged by host 127.0.0.1 (NAME) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClearLog();
    // A fresh peer for each case; ClearLog earlier keeps only this case's line in PollLog.
    LoopbackPeer peer(LoopbackPeer::Answer(c.reply));
    Entry(5, "127.0.0.1", peer.port());
    EXPECT_EQ(Poll(5), c.status);
    EXPECT_EQ(Status(5), c.status);
    EXPECT_EQ(PollLog(), std::vector<std::string>{c.line});
  }
}

// At most 511 bytes of a reply are kept: 700 B's show as 511, and with "OK\r" taking three bytes,
// 508 N's remain for the name.
TEST_F(PollerTest, OverlongRepliesWithoutTerminatorAreCutAt511) {
  struct Case {
    std::string reply;
    int status;
    std::string shown;  // the field the log line shows
  };
  const Case cases[] = {
      {std::string(511, 'A'), HS_WRONG_RESPONSE, std::string(511, 'A')},
      {std::string(700, 'B'), HS_WRONG_RESPONSE, std::string(511, 'B')},
      {"OK\r" + std::string(700, 'N'), HS_OK, std::string(508, 'N')},
  };
  for (const Case& c : cases) {
    ClearLog();
    LoopbackPeer peer(LoopbackPeer::Answer(c.reply));
    Entry(6, "127.0.0.1", peer.port());
    EXPECT_EQ(Poll(6), c.status);
    std::vector<std::string> log = PollLog();
    ASSERT_EQ(log.size(), 1u);
    const std::string expected =
        c.status == HS_OK ? "Watchdog acknowledged by host 127.0.0.1 (" + c.shown + ") "
                          : "Watchdog not acknowledged by host 127.0.0.1  reply: " + c.shown;
    EXPECT_EQ(log[0], expected);
  }
}

TEST_F(PollerTest, TrickledReplyIsJudgedOnWhatTheOneReadGot) {
  // One byte every 150 ms: the poller judges after a single read, which holds only "O", so the
  // result is a wrong response.
  LoopbackPeer peer(LoopbackPeer::Trickle("OK\rSLOW", 150));
  Entry(7, "127.0.0.1", peer.port());
  EXPECT_EQ(Poll(7), HS_WRONG_RESPONSE);
  EXPECT_EQ(PollLog(),
            std::vector<std::string>{"Watchdog not acknowledged by host 127.0.0.1  reply: O"});
}

// The entry named server1 is the local computer in another letter case, "127." is too short and
// the empty address has nothing to poll: each returns kPollSkipped, with no connection, no status
// and no log line.
TEST_F(PollerTest, OwnEntryAndShortAddressesAreNotPolled) {
  LoopbackPeer peer(LoopbackPeer::Answer(std::string("OK\rX\0", 5)));
  Entry(1, "127.0.0.1", peer.port(), "server1");  // the local computer, other letter case
  Entry(2, "127.", peer.port());                  // 4 characters
  Entry(3, "", peer.port());
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Poll(n), kPollSkipped);
  EXPECT_EQ(peer.connections(), 0);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Get(kSection, Host("HostStatus%d", n).c_str()), "<none>");
  EXPECT_TRUE(WatchdogLog().empty());
}

TEST_F(PollerTest, SweepGoesOnPastBadEntriesAndPollsEntryTen) {
  LoopbackPeer peer(LoopbackPeer::Answer(std::string("OK\rSERVER9\0", 11)));
  Entry(1, "127.0.0.1", 0);
  Set(kSection, "HostPort1", "abc");  // not a number: port 0
  Entry(2, "127.0.0.1", 70000);       // out of range: never truncated into another port
  Entry(3, "no-such-host.invalid", peer.port());
  Entry(4, "127.0.0.2", peer.port());
  Entry(10, "127.0.0.10", peer.port());
  RunWatchdogSweep(kAnswerWait, kAnswerWait);
  EXPECT_EQ(Status(1), HS_CONNECT_FAILED);
  EXPECT_EQ(Status(2), HS_CONNECT_FAILED);
  EXPECT_EQ(Status(3), HS_CONNECT_FAILED);
  EXPECT_EQ(Status(4), HS_OK);
  EXPECT_EQ(Status(10), HS_OK);
  EXPECT_EQ(peer.connections(), 2);
  std::vector<std::string> log = PollLog();
  ASSERT_EQ(log.size(), 14u);
  EXPECT_EQ(log[0], "Failed to connect socket to host 127.0.0.1 on port 0 [first]");
  EXPECT_EQ(log[4], "Failed to connect socket to host 127.0.0.1 on port 70000 [first]");
  EXPECT_EQ(log[11], "Failed to connect socket to host no-such-host.invalid on port " +
                         std::to_string(peer.port()) + " [final]");
  EXPECT_EQ(log[12], "Watchdog acknowledged by host 127.0.0.2 (SERVER9) ");
  EXPECT_EQ(log[13], "Watchdog acknowledged by host 127.0.0.10 (SERVER9) ");
}

TEST_F(PollerTest, ShutdownDuringAPollStoresNothing) {
  LoopbackPeer peer(LoopbackPeer::Silent());
  Entry(1, "127.0.0.1", peer.port());
  // The environment's sleep reports shutdown, so the poll returns kPollAbandoned before writing a
  // status or a log line.
  env_.sleepResult = false;  // the first wait is cut short by shutdown
  EXPECT_EQ(Poll(1, kShortWait, kShortWaitAgain), kPollAbandoned);
  EXPECT_EQ(Get(kSection, "HostStatus1"), "<none>");
  EXPECT_TRUE(WatchdogLog().empty());
}

// The sockets of this process connected to port (remote end), as the kernel lists them.
int OpenConnectionsTo(int port) {
  // Gathers this process's socket inodes from the fd links of the form "socket:[N]"; substr(8,
  // size - 9) keeps N without the brackets.
  std::set<std::string> ours;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0) ours.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  // Skips the header row of the table.
  std::getline(table, line);
  int open = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    const size_t colon = remote.find(':');
    // The remote field is hex address:port, so "0100007F:1F90" gives port 0x1F90 = 8080; a row
    // counts only when its inode is one of this process's sockets.
    if (colon != std::string::npos && strtol(remote.c_str() + colon + 1, nullptr, 16) == port &&
        ours.count(inode))
      ++open;
  }
  return open;
}

// For each way a poll can end, no socket of this process may still be connected to the peer's port
// afterwards.
TEST_F(PollerTest, EveryWayAPollEndsClosesItsConnection) {
  constexpr int kPatientWait = 5000;  // ms, never reached by a peer that answers or closes
  struct Case {
    const char* what;
    LoopbackPeer::Behaviour behaviour;
    bool shutdown;  // shutdown cuts the first wait short
    int wait;       // ms; a peer that answers or closes ends the wait at once
    int result;
  } cases[] = {
      {"acknowledged", LoopbackPeer::Answer(std::string("OK\rPEER\0", 8)), false, kPatientWait,
       HS_OK},
      {"wrong response", LoopbackPeer::Answer(std::string("KO\0", 3)), false, kPatientWait,
       HS_WRONG_RESPONSE},
      {"closed without reply", LoopbackPeer::CloseAtOnce(), false, kPatientWait, HS_NO_RESPONSE},
      {"silent", LoopbackPeer::Silent(), false, kShortWait, HS_NO_RESPONSE},
      {"abandoned on shutdown", LoopbackPeer::Silent(), true, kShortWait, kPollAbandoned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackPeer peer(c.behaviour);
    Entry(1, "127.0.0.1", peer.port());
    env_.sleepResult = !c.shutdown;
    EXPECT_EQ(Poll(1, c.wait, c.wait), c.result);
    // Set back before the check, so the next case starts without shutdown.
    env_.sleepResult = true;
    EXPECT_EQ(OpenConnectionsTo(peer.port()), 0);
  }
}

// The thread first sleeps 2000 ms, then sweeps (500 ms linger), then sleeps WDogIntervalMin read
// at that moment (3 gives 180000); the change to 1 made during that sleep gives 60000 after the
// second sweep, where clearing g_bRunning ends the loop, so there are two connections.
TEST_F(PollerTest, ThreadWaitsTwoSecondsThenTheIntervalReadAtThatMoment) {
  g_settings.WDogIntervalMin = 3;
  LoopbackPeer peer(LoopbackPeer::Answer(std::string("OK\rSERVER2\0", 11)));
  Entry(1, "127.0.0.1", peer.port());
  int intervals = 0;
  env_.onSleep = [&](int ms) {
    if (ms < 60000) return;
    if (++intervals == 1)
      g_settings.WDogIntervalMin = 1;  // takes effect after the next sweep
    else
      g_bRunning = 0;
  };
  WatchdogThread();
  g_settings.WDogIntervalMin = 2;
  EXPECT_EQ(env_.Sleeps(), (std::vector<int>{2000, 500, 180000, 500, 60000}));
  EXPECT_EQ(peer.connections(), 2);
}

TEST_F(PollerTest, ThreadEndsAtOnceWhenShutdownCutsItsFirstWait) {
  LoopbackPeer peer(LoopbackPeer::Answer(std::string("OK\rSERVER2\0", 11)));
  Entry(1, "127.0.0.1", peer.port());
  // Shutdown cuts the first 2000 ms wait, so the thread ends before any sweep.
  env_.sleepResult = false;
  WatchdogThread();
  EXPECT_EQ(env_.Sleeps(), std::vector<int>{2000});
  EXPECT_EQ(peer.connections(), 0);
}

// Fields are cut to the buffer size minus the terminator ("LONGNAME" into 4 bytes gives "LON"); a
// null second buffer with size 0 is accepted; an empty reply leaves both fields empty and is a
// wrong response.
TEST(WatchdogReplyTest, FieldsAreCutToTheCallersBuffers) {
  char first[4], second[4];
  EXPECT_EQ(JudgeWatchdogReply("OK\rLONGNAME", 11, first, sizeof first, second, sizeof second),
            HS_OK);
  EXPECT_STREQ(first, "OK");
  EXPECT_STREQ(second, "LON");
  EXPECT_EQ(JudgeWatchdogReply("OKAY", 4, first, sizeof first, nullptr, 0), HS_WRONG_RESPONSE);
  EXPECT_STREQ(first, "OKA");
  EXPECT_EQ(JudgeWatchdogReply("", 0, first, sizeof first, second, sizeof second),
            HS_WRONG_RESPONSE);
  EXPECT_STREQ(first, "");
  EXPECT_STREQ(second, "");
}

}  // namespace
