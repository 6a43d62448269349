// End-to-end tests of who may use the request port and of a log that cannot be flooded: the
// real dedurevad program, headless, on loopback; AllowedClients changed and re-read by SIGHUP;
// ten thousand connections that send nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/controller_under_test.h"
#include "tests/support/event_log_reader.h"
#include "tests/support/tcp_client.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kRefused = ", 0, , Connection from 127.0.0.1 refused (not in AllowedClients)";

// A controller with the watchdog off (as every controller under test starts).
class Member : public ControllerUnderTest {
 public:
  explicit Member(int extendedLog = 0) : ControllerUnderTest("E2EHOST") {
    Set("Config", "WriteExtendedLog", std::to_string(extendedLog));
  }
  // Changes AllowedClients and has the program read its settings again.
  void Allow(const std::string& list) {
    Set("Config", "AllowedClients", list);
    process().Signal(SIGHUP);
  }
  Exchange Watchdog() { return Talk(port(), WithNul("0\rwatchdog\rPEER")); }
  // Lines ending in text.
  int CountEnding(const std::string& text) const {
    int n = 0;
    for (const std::string& line : LogLines())
      n += line.size() >= text.size() &&
           line.compare(line.size() - text.size(), text.size(), text) == 0;
    return n;
  }
};

TEST(AllowedClientsE2eTest, OnlyListedClientsAreServedAndSighupChangesTheList) {
  Member m;
  ASSERT_TRUE(m.Start());
  const std::string ref = "6a5c1e00";
  ASSERT_TRUE(WriteFileText(m.WatchDir() + "/a.zqm",
                            "[Alarm]\r\nAlarmKey=4711\r\nAlarmRef=" + ref + "\r\nType=0\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return m.Count("New master alarm found") == 1; }, 10s));
  // Unset: every client is served.
  EXPECT_EQ(m.Watchdog().reply, WithNul("OK\rE2EHOST"));

  // Entries that cannot be read never widen the list: loopback is refused.
  m.Allow("10.0.0.0/8, garbage 10.0.0.0/33");
  int refused = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        Exchange ex = m.Watchdog();
        refused += ex.connected && ex.reply.empty();
        return ex.connected && ex.reply.empty();
      },
      10s));
  const size_t before = m.LogLines().size();
  const std::string requests[] = {WithNul("4711\r1\rQ"), WithNul("11\rstartalarm\rx"),
                                  WithNul("0\rwatchdog\rPEER"), ""};
  for (int i = 0; i < 100; ++i) {
    Exchange ex = Talk(m.port(), requests[i % 4]);
    EXPECT_TRUE(ex.connected);
    EXPECT_EQ(ex.reply, "") << i;
    ++refused;
  }
  Lines log = m.LogLines();
  EXPECT_EQ(log.size(), before) << "no line for further refusals";
  EXPECT_EQ(m.CountEnding(kRefused), 1);
  EXPECT_EQ(m.Count("Slave answered"), 0);
  EXPECT_EQ(m.Count("Remote alarmstart"), 0);
  EXPECT_FALSE(FileExists(m.StarterLog())) << "startalarm started nothing";

  // Listed again: answered after SIGHUP, and the alarm is as it was before the refused question.
  m.Allow("10.0.0.0/8 127.0.0.1");
  ASSERT_TRUE(WaitUntil(
      [&] {
        Exchange ex = m.Watchdog();
        refused += ex.connected && ex.reply.empty();
        return ex.reply == WithNul("OK\rE2EHOST");
      },
      10s));
  EXPECT_EQ(Talk(m.port(), WithNul("4711\r1\rQ")).reply, WithNul("WAIT\r" + ref));
  EXPECT_EQ(m.Stop(), 0);

  // The refusals since the line are counted when the server ends.
  EXPECT_EQ(m.CountEnding(kRefused), 1);
  EXPECT_EQ(m.CountEnding(", 0, , Connection from 127.0.0.1 refused " +
                          std::to_string(refused - 1) + " more times (not in AllowedClients)"),
            1);
  std::string err = m.Output();
  EXPECT_NE(err.find("\"garbage\" ignored: not an IPv4 address or network"), std::string::npos)
      << err;
  EXPECT_NE(err.find("\"10.0.0.0/33\" ignored: prefix length above 32"), std::string::npos) << err;
  EXPECT_NE(err.find("allowed clients (AllowedClients): 10.0.0.0/8; every other client is "
                     "refused"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("allowed clients (AllowedClients): 10.0.0.0/8, 127.0.0.1;"), std::string::npos)
      << err;
}

TEST(AllowedClientsE2eTest, ListGivenAtStartIsInForceFromTheFirstConnection) {
  Member m;
  m.Set("Config", "AllowedClients", "192.168.10.0/24");
  ASSERT_TRUE(m.Start());
  Exchange ex = m.Watchdog();
  EXPECT_TRUE(ex.connected);
  EXPECT_EQ(ex.reply, "");
  EXPECT_TRUE(WaitUntil([&] { return m.CountEnding(kRefused) == 1; }, 5s));
  EXPECT_EQ(m.Stop(), 0);
  EXPECT_NE(m.Output().find("allowed clients (AllowedClients): 192.168.10.0/24;"),
            std::string::npos);
}

// Connects, sends nothing, closes its side and waits for the server to close.
bool EmptyConnection(int port) {
  int fd = ConnectOnce(port);
  if (fd < 0) return false;
  shutdown(fd, SHUT_WR);
  char c;
  bool closed = recv(fd, &c, 1, 0) == 0;
  close(fd);
  return closed;
}

TEST(AllowedClientsE2eTest, TenThousandEmptyConnectionsGrowTheLogByABoundedNumberOfLines) {
  Member m(/*extendedLog=*/1);
  ASSERT_TRUE(m.Start());
  const size_t before = m.LogLines().size();
  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  for (int i = 0; i < 5000; ++i) failed += !EmptyConnection(m.port());
  // A real conversation in between is logged in full.
  EXPECT_EQ(Talk(m.port(), WithNul("4712\r1\rQ")).reply, WithNul("NR\r"));
  for (int i = 0; i < 5000; ++i) failed += !EmptyConnection(m.port());
  EXPECT_EQ(failed, 0);
  const auto minutes =
      std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(m.Stop(), 0);

  Lines log = m.LogWithoutTimes();
  log.erase(log.begin(), log.begin() + static_cast<long>(before));
  const std::string failure = "0, , Read failed [00000000]";
  const std::string repeated = "0, , Last message repeated ";
  int written = 0, counted = 0, countLines = 0;
  for (const std::string& l : log) {
    written += l == failure;
    if (l.compare(0, repeated.size(), repeated) == 0) {
      ++countLines;
      counted += atoi(l.c_str() + repeated.size());
    }
  }
  EXPECT_EQ(written, 10) << "the first ten; while the flood goes on, none after a minute either";
  EXPECT_EQ(written + counted, 10000) << "every failure is written or counted";
  // One count before the conversation, one a minute, one at the end.
  EXPECT_LE(countLines, 2 + static_cast<int>(minutes) + 1);
  const Lines conversation = {"0, , Received from 4712\r1\rQ",
                              "4712, , ERROR: Slave alarm started, but no Master alarm received",
                              "0, , Reply to slave: NR\r"};
  auto at = std::search(log.begin(), log.end(), conversation.begin(), conversation.end());
  ASSERT_NE(at, log.end()) << "the conversation's lines, whole and in order";
  ASSERT_NE(at, log.begin());
  EXPECT_EQ((at - 1)->compare(0, repeated.size(), repeated), 0) << "the count stands before it";
  EXPECT_EQ(log.size(), static_cast<size_t>(written + countLines) + conversation.size());
}

}  // namespace
