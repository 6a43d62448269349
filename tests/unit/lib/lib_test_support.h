// Helpers shared by the class library's tests: elapsed time for bounded waits, and a fixture
// that gives each pipe test its own pipe root in a temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "tests/support/temp_dir.h"

using TestClock = std::chrono::steady_clock;

inline long long MsSince(TestClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TestClock::now() - start).count();
}

// Points DEDUREVAD_PIPE_DIR at a fresh temporary directory for the test's pipes.
class PipeRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    setenv("DEDUREVAD_PIPE_DIR", root_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("DEDUREVAD_PIPE_DIR"); }
  TempDir root_;
};
