// The link to the service manager: messages reach a path socket and an abstract one, the
// variables are taken out of the environment, the keep-alive interval and the journal stream
// are believed only when they are meant for this process.
#include "platform/sys/service_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/notify_socket.h"
#include "tests/support/temp_dir.h"

namespace {

class ServiceManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Every test ends with the four variables unset and taken again, so the next test starts with
    // no manager and no keep-alive or journal value carried over.
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID", "JOURNAL_STREAM"})
      unsetenv(name);
    TakeServiceManagerEnvironment();
  }
  TempDir dir_;
};

TEST_F(ServiceManagerTest, MessagesReachPathAndAbstractSocketsAndTheVariablesAreTakenAway) {
  // The same round trip runs against a socket bound to a filesystem path and one in the abstract
  // namespace, the two name forms NOTIFY_SOCKET can hold.
  for (bool abstract : {false, true}) {
    NotifySocket manager(dir_.path(), abstract);
    ASSERT_TRUE(manager.IsOpen()) << manager.Name();
    setenv("NOTIFY_SOCKET", manager.Name().c_str(), 1);
    setenv("WATCHDOG_USEC", "2000000", 1);
    // Taking the environment reads the values and also unsets them, which the two checks below
    // prove.
    TakeServiceManagerEnvironment();
    EXPECT_EQ(getenv("NOTIFY_SOCKET"), nullptr) << "a child must not inherit it";
    EXPECT_EQ(getenv("WATCHDOG_USEC"), nullptr);
    EXPECT_TRUE(HasServiceManager());
    ASSERT_TRUE(NotifyServiceManager("READY=1\nSTATUS=Listening on port 4010"));
    EXPECT_EQ(manager.Receive(2000), "READY=1\nSTATUS=Listening on port 4010") << manager.Name();
    EXPECT_EQ(ServiceWatchdogUsec(), 2000000);
  }
}

TEST_F(ServiceManagerTest, WithoutAServiceManagerNothingIsSent) {
  unsetenv("NOTIFY_SOCKET");
  TakeServiceManagerEnvironment();
  EXPECT_FALSE(HasServiceManager());
  EXPECT_FALSE(NotifyServiceManager("READY=1"));
  // A socket that nobody listens on: the send fails and says so, it never blocks.
  setenv("NOTIFY_SOCKET", (dir_.path() + "/nobody").c_str(), 1);
  TakeServiceManagerEnvironment();
  EXPECT_FALSE(NotifyServiceManager("WATCHDOG=1"));
  // A relative name is neither a path socket nor an abstract one, so the send fails here too.
  setenv("NOTIFY_SOCKET", "relative/name", 1);
  TakeServiceManagerEnvironment();
  EXPECT_FALSE(NotifyServiceManager("WATCHDOG=1"));
}

TEST_F(ServiceManagerTest, KeepAliveIntervalIsBelievedOnlyWhenMeantForThisProcess) {
  std::string self = std::to_string(getpid());
  struct Case {
    const char* usec;
    std::string pid;  // "" : WATCHDOG_PID unset
    bool socket;
    // 0 means no keep-alive. The interval counts only when it is a positive decimal that fits in
    // 64 bits, WATCHDOG_PID is unset or is this process's id in digits only, and NOTIFY_SOCKET is
    // set.
    long long expected;
  } cases[] = {
      {"2000000", "", true, 2000000},
      {"2000000", self, true, 2000000},
      {"2000000", std::to_string(getpid() + 1), true, 0},  // another process's watchdog
      {"2000000", "12x", true, 0},
      {"2000000", "", false, 0},  // nobody to send to
      {"0", "", true, 0},
      {"-5", "", true, 0},
      {"5s", "", true, 0},
      {"", "", true, 0},
      {"18446744073709551616", "", true, 0},  // beyond 64 bits
  };
  NotifySocket manager(dir_.path());
  // One socket serves every case, and each pass sets or unsets all three variables before taking
  // them, so no case sees values left by the one before.
  for (const Case& c : cases) {
    if (c.socket)
      setenv("NOTIFY_SOCKET", manager.Name().c_str(), 1);
    else
      unsetenv("NOTIFY_SOCKET");
    setenv("WATCHDOG_USEC", c.usec, 1);
    if (c.pid.empty())
      unsetenv("WATCHDOG_PID");
    else
      setenv("WATCHDOG_PID", c.pid.c_str(), 1);
    TakeServiceManagerEnvironment();
    EXPECT_EQ(ServiceWatchdogUsec(), c.expected)
        << "WATCHDOG_USEC=" << c.usec << " WATCHDOG_PID=" << c.pid << " socket " << c.socket;
  }
}

TEST_F(ServiceManagerTest, JournalStreamCountsOnlyWhenItNamesStderrItself) {
  // stderr is pointed at a file of its own so its device and inode are known, and the saved
  // descriptor puts the real stderr back afterward.
  int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  std::string file = dir_.File("stderr");
  FILE* out = fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  dup2(fileno(out), STDERR_FILENO);
  struct stat st;
  ASSERT_EQ(fstat(STDERR_FILENO, &st), 0);
  // JOURNAL_STREAM matches only as "device:inode" of this stderr, both numbers in decimal joined
  // by one colon, and any other shape or number fails.
  std::string dev = std::to_string(st.st_dev), ino = std::to_string(st.st_ino);
  struct Case {
    std::string value;
    bool expected;
  } cases[] = {
      {dev + ":" + ino, true},
      {dev + ":" + std::to_string(st.st_ino + 1), false},  // another stream of the journal
      {std::to_string(st.st_dev + 1) + ":" + ino, false},
      {dev + ino, false},
      {dev + ":", false},
      {":" + ino, false},
      {"", false},
  };
  // Results are collected while stderr is redirected and compared only after it is restored and
  // the file closed.
  bool results[sizeof cases / sizeof cases[0]];
  int i = 0;
  for (const Case& c : cases) {
    setenv("JOURNAL_STREAM", c.value.c_str(), 1);
    TakeServiceManagerEnvironment();
    results[i++] = StderrIsJournalStream();
  }
  dup2(saved, STDERR_FILENO);
  close(saved);
  fclose(out);
  i = 0;
  for (const Case& c : cases) EXPECT_EQ(results[i++], c.expected) << c.value;
}

}  // namespace
