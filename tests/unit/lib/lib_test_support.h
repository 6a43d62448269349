// Helpers shared by the class library's tests: elapsed time for bounded waits, and a fixture
// that gives each pipe test its own pipe root in a temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>

using TestClock = std::chrono::steady_clock;

inline long long MsSince(TestClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TestClock::now() - start).count();
}

// Points DEDUREVAD_PIPE_DIR at a fresh temporary directory for the test's pipes.
class PipeRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pipes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("DEDUREVAD_PIPE_DIR", root_.c_str(), 1);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    unsetenv("DEDUREVAD_PIPE_DIR");
  }
  std::string root_;
};
