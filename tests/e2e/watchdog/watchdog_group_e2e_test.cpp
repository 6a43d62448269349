// A group of three real controllers on loopback that watch each other: after the first sweep
// every host is acknowledged; when one controller stops, the others record the loss.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/group_member.h"

using namespace std::chrono_literals;

namespace {

constexpr int kServers = 3;
const char* const kNames[kServers] = {"WDGA", "WDGB", "WDGC"};

TEST(WatchdogGroupTest, PeersAreAcknowledgedAndAStoppedOneIsRecordedAsLost) {
  std::vector<std::unique_ptr<GroupMember>> m;
  for (int i = 0; i < kServers; ++i) m.push_back(std::make_unique<GroupMember>(kNames[i]));
  // Server i lists every server of the group as host entry j + 1, its own entry included.
  for (int i = 0; i < kServers; ++i)
    for (int j = 0; j < kServers; ++j) {
      m[i]->Watch(j + 1, "127.0.0.1", *m[j]);
      m[i]->Set(m[i]->Section(), "HostStatus" + std::to_string(j + 1), "7");
    }
  // All start at once: their first sweeps reach each other together.
  for (int i = 0; i < kServers; ++i) ASSERT_TRUE(m[i]->Start());
  for (int i = 0; i < kServers; ++i) m[i]->SweepWithoutPause();
  auto state = [&] {
    std::string text;
    for (int i = 0; i < kServers; ++i) text += "--- " + m[i]->name() + "\n" + m[i]->Log();
    return text;
  };

  // Start-up resets every entry to waiting; the first sweep, 2 s later, acknowledges the others.
  // A poll stores the status before it writes its log line: both are waited for.
  auto ackLine = [&](int j) {
    return std::string("Watchdog acknowledged by host 127.0.0.1 (") + kNames[j] + ") ";
  };
  auto allAcknowledged = [&] {
    for (int i = 0; i < kServers; ++i)
      for (int j = 0; j < kServers; ++j)
        if (i != j && (m[i]->Host("HostStatus", j + 1) != "1" || m[i]->Count(ackLine(j)) == 0))
          return false;
    return true;
  };
  ASSERT_TRUE(WaitUntil(allAcknowledged, 30s)) << state();
  for (int i = 0; i < kServers; ++i) {
    EXPECT_EQ(m[i]->Host("HostStatus", i + 1), "0") << "own entry of " << kNames[i] << " polled";
    EXPECT_EQ(m[i]->Host("HostLossCnt", i + 1), "0");
    for (int j = 0; j < kServers; ++j) {
      if (i == j) continue;
      EXPECT_EQ(m[i]->Host("HostLossCnt", j + 1), "0");
      EXPECT_EQ(m[i]->Host("LastLoss", j + 1), "");
    }
  }

  // WDGC stops; the next sweep of the others finds it gone.
  const time_t stoppedAt = time(nullptr);
  ASSERT_EQ(m[2]->Stop(), 0);
  // The loss is complete with the alarm trigger's log line, its last step.
  const std::string levelLine = "Level for alarm loss counter not reached 1 level:[3]";
  auto lossRecorded = [&] { return m[0]->Count(levelLine) == 1 && m[1]->Count(levelLine) == 1; };
  ASSERT_TRUE(WaitUntil(lossRecorded, 30s)) << state();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kNames[i]);
    EXPECT_EQ(m[i]->Host("HostStatus", 3), "2");
    EXPECT_EQ(m[i]->Host("HostLossCnt", 3), "1");
    EXPECT_EQ(m[i]->Host("AlarmLossCnt", 3), "1");
    const long lastLoss = strtol(m[i]->Host("LastLoss", 3).c_str(), nullptr, 16);
    EXPECT_GE(lastLoss, stoppedAt);
    EXPECT_LE(lastLoss, time(nullptr));
    const std::vector<std::string> log = m[i]->LogLines();
    const std::string head =
        "Failed to connect socket to host 127.0.0.1 on port " + std::to_string(m[2]->port());
    // The four connection lines in their order, then the trigger's line.
    size_t at = 0;
    for (const char* line : {" [first]", " [0]", " [1]", " [final]", ""}) {
      const std::string want = *line ? head + line : levelLine;
      while (at < log.size() && log[at].find(want) == std::string::npos) ++at;
      ASSERT_LT(at, log.size()) << want;
    }
    // The other living peer is still acknowledged.
    EXPECT_EQ(m[i]->Host("HostStatus", 2 - i), "1");
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(m[i]->Stop(), 0);
}

}  // namespace
