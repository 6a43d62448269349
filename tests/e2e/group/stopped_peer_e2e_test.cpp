// A watched peer whose process is stopped (its kernel still accepts connections, nobody
// answers): the real poller gives it 5 s and then 10 s for the reply and goes on with the
// next entry, about 16 s after it began with the stopped one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/event_log_reader.h"
#include "tests/support/group_member.h"
#include "tests/support/tcp_client.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Index of the first line at or after from that contains text, or -1.
int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return -1;
}

TEST(StoppedPeerE2eTest, StoppedPeerCostsTheSweepAboutSixteenSeconds) {
  GroupMember watcher("STOPW");
  GroupMember frozen("STOPF");
  GroupMember alive("STOPA");
  frozen.Set("Config", "WDogIntervalMin", "0");
  alive.Set("Config", "WDogIntervalMin", "0");
  watcher.Set("Config", "WriteExtendedLog", "1");
  watcher.Watch(1, "127.0.0.1", frozen);
  watcher.Watch(2, "127.0.0.1", alive);
  ASSERT_TRUE(frozen.Start());
  ASSERT_TRUE(alive.Start());
  ASSERT_TRUE(watcher.Start());
  watcher.SweepWithoutPause();
  const std::string ackFrozen = "Watchdog acknowledged by host 127.0.0.1 (STOPF) ";
  const std::string ackAlive = "Watchdog acknowledged by host 127.0.0.1 (STOPA) ";
  ASSERT_TRUE(WaitUntil([&] { return watcher.Count(ackAlive) >= 1; }, 15s)) << watcher.Log();

  frozen.process().Signal(SIGSTOP);
  const auto stopped = Clock::now();
  const std::string lost =
      "Failed to read socket from host 127.0.0.1 on port " + std::to_string(frozen.port());
  ASSERT_TRUE(WaitUntil([&] { return watcher.Count(lost) == 1; }, 30s)) << watcher.Log();
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::vector<std::string> log = watcher.LogLines();
        return Find(log, ackAlive, Find(log, lost)) != -1;
      },
      5s));
  // At most one poll of the living peer before the stopped one, its 16.6 s, then the next.
  EXPECT_LT(Clock::now() - stopped, 20s);
  frozen.process().Signal(SIGCONT);
  EXPECT_EQ(watcher.Stop(), 0);

  EXPECT_EQ(watcher.Host("HostStatus", 1), "4");
  EXPECT_EQ(watcher.Host("HostStatus", 2), "1");
  // The poll of the stopped peer, line by line: 5 s for the reply, 1 s, the request again,
  // 10 s for the reply, the close, the loss.
  const std::vector<std::string> log = watcher.LogLines();
  const int lostAt = Find(log, lost);
  ASSERT_GE(lostAt, 4);
  int write = lostAt;
  while (write >= 0 &&
         log[write].find("Write watchdog socket string 0\rwatchdog\rSTOPW") == std::string::npos)
    --write;
  ASSERT_GE(write, 0);
  ASSERT_EQ(log[write].substr(log[write].size() - 6), " again");
  const int first = write - 2;
  ASSERT_GE(first, 0);
  EXPECT_NE(log[first].find("Write watchdog socket string 0\rwatchdog\rSTOPW"), std::string::npos);
  EXPECT_NE(log[first + 1].find("Read failed [00000000]"), std::string::npos) << log[first + 1];
  const time_t t0 = LogLineTime(log[first]);
  EXPECT_NEAR(static_cast<double>(LogLineTime(log[first + 1]) - t0), 5, 1);
  EXPECT_NEAR(static_cast<double>(LogLineTime(log[write]) - t0), 6, 1);
  EXPECT_NEAR(static_cast<double>(LogLineTime(log[lostAt]) - t0), 16.6, 1.5);
  EXPECT_NE(Find(log, ackAlive, lostAt), -1) << "the next entry was polled";
}

}  // namespace
