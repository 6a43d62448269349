// Folding of repeated log lines per client, on the fake clock: the first ten lines of a minute
// written, the rest counted, one count line per minute while a flood goes on, counts written
// before what the client does next and at the end, and a bounded table of clients.
#include "coord/log_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coord/client_gate.h"
#include "coord_test_support.h"

namespace {

using Lines = std::vector<std::string>;

std::string Repeated(uint32_t, int count) {
  return "Last message repeated " + std::to_string(count) + " times";
}

constexpr uint32_t kClientA = 0x0a000001;  // 10.0.0.1
constexpr uint32_t kClientB = 0x0a000002;

class LogFoldTest : public ::testing::Test {
 protected:
  void SetUp() override { UseLogDirectory(dir_.path()); }
  // n times the line "Read failed [00000000]" of client at the clock's time.
  void Fail(uint32_t client, int n, const char* text = "Read failed [00000000]") {
    for (int i = 0; i < n; ++i) fold_.Write(client, text, 0, "");
  }
  Lines Log() { return LogLines(dir_.path()); }
  // Lines of the log from index first on.
  Lines LogFrom(size_t first) {
    Lines all = Log();
    return first < all.size() ? Lines(all.begin() + static_cast<long>(first), all.end()) : Lines{};
  }
  static Lines Times(int n, const std::string& line) { return Lines(static_cast<size_t>(n), line); }

  ScopedFakeEnv clock_;
  TempDir dir_;
  LogFold fold_{kFailureWindowSeconds, kFailureLinesPerWindow, kFailureKeysMax, Repeated};
  const time_t t0_ = clock_.env.Now();
};

TEST_F(LogFoldTest, FirstTenLinesOfAMinuteAreWrittenAndTheRestCountedUntilItIsOver) {
  Fail(kClientA, 25);
  EXPECT_EQ(Log(), Times(10, "0, , Read failed [00000000]"));
  clock_.env.SetNow(t0_ + 59);
  fold_.WriteDue();
  EXPECT_EQ(Log().size(), 10u) << "the minute is not over yet";
  EXPECT_EQ(fold_.SecondsUntilDue(), 1);
  clock_.env.SetNow(t0_ + 60);
  fold_.WriteDue();
  EXPECT_EQ(LogFrom(10), Lines{"0, , Last message repeated 15 times"});
  // A minute without the line ends the fold: the next ones are written again.
  clock_.env.SetNow(t0_ + 121);
  fold_.WriteDue();
  EXPECT_EQ(fold_.Keys(), 0u);
  Fail(kClientA, 3);
  EXPECT_EQ(LogFrom(11), Times(3, "0, , Read failed [00000000]"));
}

TEST_F(LogFoldTest, FloodThatGoesOnCostsOneCountLinePerMinute) {
  // Two lines a second for five minutes.
  for (int s = 0; s < 300; ++s) {
    clock_.env.SetNow(t0_ + s);
    Fail(kClientA, 2);
  }
  clock_.env.SetNow(t0_ + 400);
  fold_.WriteDue();
  Lines want = Times(10, "0, , Read failed [00000000]");
  want.push_back("0, , Last message repeated 110 times");
  for (int minute = 1; minute < 5; ++minute) want.push_back("0, , Last message repeated 120 times");
  EXPECT_EQ(Log(), want);
  EXPECT_EQ(fold_.Keys(), 0u);
}

TEST_F(LogFoldTest, ClientsAndLinesAreFoldedEachOnTheirOwn) {
  Fail(kClientA, 12);
  Fail(kClientB, 12);
  Fail(kClientA, 12, "Read failed [00000068]");
  fold_.Write(kClientA, "Read failed [00000000]", 4711, "6a5c1e00");  // another number and source
  Lines log = Log();
  EXPECT_EQ(log.size(), 10u + 10u + 10u + 2u + 1u) << "two counts before A's other lines";
  clock_.env.SetNow(t0_ + 60);
  fold_.WriteAll();
  int counted = 0;
  for (const std::string& line : Log())
    if (line.find("Last message repeated") != std::string::npos)
      counted += std::stoi(line.substr(line.find("repeated ") + 9));
  EXPECT_EQ(counted, 2 + 2 + 2);
}

TEST_F(LogFoldTest, CountIsWrittenBeforeWhatTheClientDoesNextOncePerMinute) {
  Fail(kClientA, 15);
  Fail(kClientB, 15);
  fold_.WriteCountsOf(kClientA);  // A asked something: its count stands before its questions
  EXPECT_EQ(LogFrom(20), Lines{"0, , Last message repeated 5 times"});
  Fail(kClientA, 3);
  fold_.WriteCountsOf(kClientA);
  EXPECT_EQ(Log().size(), 21u) << "at most one early count per minute, or a client that asks "
                                  "and fails by turns would write a line for each";
  fold_.Write(kClientA, "Wait for connection failed (-3) [00000067]", 0, "");
  EXPECT_EQ(Log().size(), 22u) << "not before another line either";
  clock_.env.SetNow(t0_ + 60);
  fold_.WriteDue();
  EXPECT_EQ(LogFrom(22), (Lines{"0, , Last message repeated 3 times",     // A's later ones
                                "0, , Last message repeated 5 times"}));  // B's
}

TEST_F(LogFoldTest, EndWritesEveryPendingCount) {
  Fail(kClientA, 11);
  Fail(kClientB, 14);
  fold_.WriteAll();
  EXPECT_EQ(LogFrom(20),
            (Lines{"0, , Last message repeated 1 times", "0, , Last message repeated 4 times"}));
  EXPECT_EQ(fold_.Keys(), 0u);
  EXPECT_EQ(fold_.SecondsUntilDue(), -1);
}

TEST_F(LogFoldTest, TableOfClientsIsBoundedAndTheQuietestMakesRoomAfterItsCount) {
  LogFold small(60, 2, 3, Repeated);
  for (uint32_t client = 1; client <= 3; ++client) {
    clock_.env.SetNow(t0_ + client);
    for (int i = 0; i < 3; ++i) small.Write(client, "Read failed [00000000]", 0, "");
  }
  EXPECT_EQ(Log().size(), 6u);
  clock_.env.SetNow(t0_ + 10);
  small.Write(4, "Read failed [00000000]", 0, "");
  EXPECT_EQ(small.Keys(), 3u);
  // Client 1 had the oldest line: its count goes first, then client 4's line.
  EXPECT_EQ(LogFrom(6),
            (Lines{"0, , Last message repeated 1 times", "0, , Read failed [00000000]"}));
  for (uint32_t client = 100; client < 1100; ++client)
    small.Write(client, "Read failed [00000000]", 0, "");
  EXPECT_EQ(small.Keys(), 3u);
}

TEST_F(LogFoldTest, ClockSetBackDoesNotHoldACountBack) {
  clock_.env.SetNow(t0_ + 3600);
  Fail(kClientA, 12);
  clock_.env.SetNow(t0_);  // an hour back
  Fail(kClientA, 1);
  EXPECT_LE(fold_.SecondsUntilDue(), 60);
  clock_.env.SetNow(t0_ + 60);
  fold_.WriteDue();
  EXPECT_EQ(LogFrom(10), Lines{"0, , Last message repeated 3 times"});
}

}  // namespace
