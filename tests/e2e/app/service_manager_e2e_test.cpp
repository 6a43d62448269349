// The real program under a service manager played by the test (a datagram socket named in
// NOTIFY_SOCKET): READY=1 only once the request port accepts, WATCHDOG=1 at about half the
// interval WATCHDOG_USEC asks for, RELOADING=1 and READY=1 around SIGHUP, STOPPING=1 at SIGTERM;
// and its event log lines on stderr with their priority when stderr is the journal stream.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/controller_under_test.h"
#include "tests/support/free_port.h"
#include "tests/support/notify_socket.h"
#include "tests/support/tcp_client.h"
#include "tests/support/temp_dir.h"

namespace {

// Starts c on a port another program holds (the socket returned) and waits until it has tried
// to listen there and has written its start line; -1 when it could not be started so.
int StartWhileThePortIsHeld(ControllerUnderTest& c, ControllerUnderTest::StartOptions options) {
  int port = 0;
  int held = HoldFreePort(&port);
  if (held < 0) return -1;
  c.UsePort(port);
  options.waitForStart = false;
  if (!c.Start(options)) {
    close(held);
    return -1;
  }
  const std::string taken = "Can't listen to port " + std::to_string(port);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // The request server may say so before the start line, which follows once every worker runs.
  while ((c.Count(taken) == 0 || !c.Started()) && std::chrono::steady_clock::now() < until)
    usleep(20000);
  return held;
}

bool Connects(int port) {
  int fd = ConnectOnce(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// Waits (at most ms) for message, skipping keep-alives; the messages skipped go to skipped.
bool WaitFor(NotifySocket& manager, const std::string& message, int ms,
             std::vector<std::string>* skipped = nullptr) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    std::string m = manager.Receive(100);
    if (m == message) return true;
    if (!m.empty() && skipped) skipped->push_back(m);
  }
  return false;
}

int CountOf(const std::vector<std::string>& messages, const std::string& message) {
  return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

TEST(ServiceManagerE2eTest, ReadyOnlyOnceThePortAcceptsKeepAlivesReloadAndStop) {
  ControllerUnderTest c("NOTIFYPC");
  TempDir dir;
  NotifySocket manager(dir.path());
  ASSERT_TRUE(manager.IsOpen());
  ControllerUnderTest::StartOptions options;
  options.extraEnv = {"NOTIFY_SOCKET=" + manager.Name(), "WATCHDOG_USEC=400000"};
  int held = StartWhileThePortIsHeld(c, options);
  ASSERT_GE(held, 0);
  const int port = c.port();

  // The workers run, but the port is another program's: no readiness.
  ASSERT_TRUE(c.Started()) << c.Output();
  ASSERT_GE(c.Count("Can't listen to port " + std::to_string(port)), 1);
  std::vector<std::string> early = manager.ReceiveFor(1500);
  for (const std::string& m : early) EXPECT_NE(m.rfind("READY=1", 0), 0u) << m;

  // The port is let go: readiness follows, and by then the port accepts.
  close(held);
  ASSERT_TRUE(WaitFor(manager, "READY=1\nSTATUS=Listening on port " + std::to_string(port), 10000))
      << c.Output();
  EXPECT_TRUE(Connects(port));

  // Keep-alives every 200 ms: about ten in two seconds, and nothing else.
  std::vector<std::string> quiet = manager.ReceiveFor(2000);
  int keepAlives = CountOf(quiet, "WATCHDOG=1");
  EXPECT_GE(keepAlives, 5);
  EXPECT_LE(keepAlives, 12);
  EXPECT_EQ(keepAlives, static_cast<int>(quiet.size()));

  // SIGHUP: reloading, then ready again.
  c.process().Signal(SIGHUP);
  std::vector<std::string> reload;
  auto reloadEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < reloadEnd &&
         (reload.empty() || reload.back() != "READY=1")) {
    std::string m = manager.Receive(100);
    if (!m.empty() && m != "WATCHDOG=1") reload.push_back(m);
  }
  ASSERT_EQ(reload.size(), 2u);
  EXPECT_EQ(reload[0].rfind("RELOADING=1\nMONOTONIC_USEC=", 0), 0u) << reload[0];
  EXPECT_GT(std::stoll(reload[0].substr(reload[0].find('=', 12) + 1)), 0);
  EXPECT_EQ(reload[1], "READY=1");

  // SIGTERM: stopping, and an orderly end.
  EXPECT_EQ(c.Stop(), 0);
  std::vector<std::string> end = manager.ReceiveFor(300);
  EXPECT_EQ(CountOf(end, "STOPPING=1"), 1);
}

TEST(ServiceManagerE2eTest, AbstractSocketWithoutWatchdogGetsReadinessAndStopOnly) {
  ControllerUnderTest c("NOTIFYPC");
  TempDir dir;
  NotifySocket manager(dir.path(), true);
  ASSERT_TRUE(manager.IsOpen());
  ControllerUnderTest::StartOptions options;
  options.extraEnv = {"NOTIFY_SOCKET=" + manager.Name()};
  ASSERT_TRUE(c.Start(options)) << c.Output();
  ASSERT_TRUE(
      WaitFor(manager, "READY=1\nSTATUS=Listening on port " + std::to_string(c.port()), 10000));
  EXPECT_EQ(manager.ReceiveFor(1000), std::vector<std::string>());
  EXPECT_EQ(c.Stop(), 0);
  EXPECT_EQ(manager.ReceiveFor(300), std::vector<std::string>{"STOPPING=1"});
}

TEST(ServiceManagerE2eTest, EventLogLinesGoToTheJournalStreamWithTheirPriority) {
  // JOURNAL_STREAM set by a shell in front of the program: the device and inode of its stderr
  // (the output file), or a stream that is not stderr.
  struct Case {
    const char* journalStream;
    bool expected;
  } cases[] = {{"$(stat -L -c %d:%i /proc/$$/fd/2)", true}, {"1:1", false}};
  for (const Case& journal : cases) {
    SCOPED_TRACE(journal.journalStream);
    ControllerUnderTest c("JOURNALPC");
    ControllerUnderTest::StartOptions options;
    options.prefix = {"/bin/sh", "-c",
                      std::string("JOURNAL_STREAM=") + journal.journalStream + " exec \"$@\"",
                      "sh"};
    int held = StartWhileThePortIsHeld(c, options);
    ASSERT_GE(held, 0);
    const std::string taken = "Can't listen to port " + std::to_string(c.port());
    close(held);
    ASSERT_TRUE(c.Started()) << c.Output();
    EXPECT_EQ(c.Stop(), 0);
    std::string out = c.Output();
    bool start = out.find("\n<6>0, , Start of Master / Slave Controller\n") != std::string::npos;
    bool failure = out.find("\n<3>0, , " + taken + "\n") != std::string::npos;
    EXPECT_EQ(start, journal.expected) << out;
    EXPECT_EQ(failure, journal.expected) << out;
    if (!journal.expected) {
      EXPECT_EQ(out.find("<6>"), std::string::npos) << out;
    }
  }
}

}  // namespace
