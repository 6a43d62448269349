// Tests of launching the starter with real processes through the real environment: the signal
// state a child starts with, the results of a waited launch, the bounded wait, and that every
// child is reaped.
#include "platform/proc/launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/sys/shutdown.h"
#include "tests/support/process_table.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

RealEnv real;

// Waits up to 10 s until every child started here has been reaped.
bool AllChildrenReaped() {
  for (int i = 0; i < 1000; ++i) {
    if (UnreapedChildCount() == 0 && ZombieChildrenOf(getpid()).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The calling thread with the controller's signal state: stop signals blocked, SIGPIPE ignored.
class ControllerSignalState {
 public:
  ControllerSignalState() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop, sig);
    pthread_sigmask(SIG_BLOCK, &stop, &oldMask_);
    oldPipe_ = signal(SIGPIPE, SIG_IGN);
  }
  ~ControllerSignalState() {
    signal(SIGPIPE, oldPipe_);
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }

 private:
  sigset_t oldMask_;
  sighandler_t oldPipe_;
};

TEST(LaunchTest, ChildrenStartWithAnEmptySignalMaskAndDefaultDispositions) {
  TempDir dir;
  const std::string script = dir.File("show-signals");
  // exec: the starter's own process reports, not a shell busy starting another one.
  WriteFileText(script, "#!/bin/sh\nexec grep -E '^Sig(Blk|Ign):' /proc/self/status > \"$1\"\n");
  chmod(script.c_str(), 0755);
  ControllerSignalState controller;
  ASSERT_TRUE(real.LaunchNoWait((script + " " + dir.File("nowait")).c_str()));
  ASSERT_EQ(real.RunCommandAndWait((script + " " + dir.File("waited")).c_str(), 10000), 0);
  ASSERT_TRUE(AllChildrenReaped());
  for (const char* name : {"nowait", "waited"}) {
    SCOPED_TRACE(name);
    unsigned long long blocked = ~0ULL, ignored = ~0ULL;
    ASSERT_EQ(sscanf(ReadFileText(dir.File(name)).c_str(), "SigBlk: %llx SigIgn: %llx", &blocked,
                     &ignored),
              2);
    EXPECT_EQ(blocked, 0u);
    // The C library's spawn keeps its own two internal signals (32 and 33) ignored; a program
    // built on it takes them over when it starts. Every signal anyone sends is at its default.
    EXPECT_EQ(ignored & ~(3ULL << 31), 0u) << std::hex << ignored;
  }
}

TEST(LaunchTest, WaitedLaunchReportsHowTheCommandEnded) {
  struct Case {
    const char* command;
    int result;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"kill -TERM $$", 128 + SIGTERM},
      {"no-such-starter-anywhere zqarun 1", kLaunchFailed},  // the shell: 127, not found
      {"/dev/null", kLaunchFailed},                          // the shell: 126, cannot run
  };
  for (const Case& c : cases)
    EXPECT_EQ(real.RunCommandAndWait(c.command, 10000), c.result) << c.command;
  EXPECT_FALSE(real.LaunchNoWait("no-such-starter-anywhere zqarun 1"));
  EXPECT_FALSE(real.LaunchNoWait("   "));
  EXPECT_TRUE(AllChildrenReaped());
}

TEST(LaunchTest, HundredsOfLaunchesLeaveNoZombie) {
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(real.LaunchNoWait("true"));
  EXPECT_TRUE(AllChildrenReaped()) << ZombieChildrenOf(getpid()).size() << " zombies";
}

TEST(LaunchTest, CommandStillRunningAfterTheWaitIsLeftRunningAndReapedWhenItEnds) {
  TempDir dir;
  const std::string done = dir.File("done");
  auto start = Clock::now();
  EXPECT_EQ(real.RunCommandAndWait(("sleep 1; touch " + done).c_str(), 200), kLaunchStillRunning);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(UnreapedChildCount(), 1);
  // Not killed: it runs to its end, and is then reaped.
  EXPECT_TRUE(AllChildrenReaped());
  EXPECT_TRUE(access(done.c_str(), F_OK) == 0);
}

TEST(LaunchTest, ShutdownEndsTheWaitButNotTheCommand) {
  ResetShutdownForTesting();
  int result = 0;
  std::thread waiter([&] { result = real.RunCommandAndWait("sleep 0.5", -1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RequestShutdown();
  waiter.join();
  ResetShutdownForTesting();
  EXPECT_EQ(result, kLaunchStillRunning);
  EXPECT_TRUE(AllChildrenReaped());
}

}  // namespace
