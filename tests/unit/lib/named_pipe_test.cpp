// Tests of CNamedPipe with real server and client ends in one process, each test in its own
// pipe root: strings and partial strings, connect states, busy instances, time-outs, copies.
#include "lib/named_pipe.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "tests/unit/lib/lib_test_support.h"

namespace {

using Clock = TestClock;

// Each test runs in its own pipe root set up by PipeRootTest, so tests can reuse names such as
// "test" without meeting each other's instances.
class NamedPipeTest : public PipeRootTest {
 protected:
  // A server end waiting for a client and a client end connected to it.
  void ConnectPair(CNamedPipe* server, CNamedPipe* client, const char* name = "test") {
    // The order matters: the server offers an instance first, because a client Connect with
    // nothing offered fails at once with ENOENT (see ClientFailsAtOnceWhereNobodyServes).
    ASSERT_EQ(server->InitServer(name), 1);
    ASSERT_EQ(client->InitClient(nullptr, name), 1);
    // With no client yet, a non-waiting server Connect returns 0 but leaves the instance offered
    // (State 1).
    ASSERT_EQ(server->Connect(1, 0), 0);
    ASSERT_EQ(client->Connect(1, 0), 1);
    // The second server Connect takes the client that is now waiting and returns 1.
    ASSERT_EQ(server->Connect(1, 0), 1);
  }
};

TEST_F(NamedPipeTest, StringsArriveWholeAndInOrder) {
  CNamedPipe server, client;
  ConnectPair(&server, &client);
  // The empty string still counts as a message, so three strings arrive and the fourth read finds
  // nothing.
  EXPECT_EQ(client.WriteString("abc"), 1);
  EXPECT_EQ(client.WriteString("def"), 1);
  EXPECT_EQ(client.WriteString(""), 1);
  char text[16];
  ASSERT_EQ(server.ReadString(text, 0), 1);
  EXPECT_STREQ(text, "abc");
  ASSERT_EQ(server.ReadString(text, 0), 1);
  EXPECT_STREQ(text, "def");
  ASSERT_EQ(server.ReadString(text, 0), 1);
  EXPECT_STREQ(text, "");
  // Pending is 0 once all three are read, so each ReadString takes exactly one string and its
  // terminator.
  EXPECT_EQ(server.Pending(), 0);
  // With nothing buffered and a second argument of 0, ReadString returns 0 instead of blocking.
  EXPECT_EQ(server.ReadString(text, 0), 0);
  // And the other way round, through the time-out form.
  std::thread reader([&] {
    char answer[16] = {};
    EXPECT_EQ(client.ReadString(answer, nullptr, 50), 1);
    EXPECT_STREQ(answer, "reply");
  });
  EXPECT_EQ(server.WriteString("reply"), 1);
  reader.join();
}

TEST_F(NamedPipeTest, PartialStringWaitsForItsTerminator) {
  CNamedPipe server, client;
  ConnectPair(&server, &client);
  // WriteBuffer sends the two bytes with no terminator, so the server has a string that is not
  // finished.
  ASSERT_EQ(client.WriteBuffer("ab", 2), 1);
  char text[16] = "untouched";
  // Both read forms refuse a string without its terminator and leave the caller's buffer
  // unchanged.
  EXPECT_EQ(server.ReadString(text, 0), 0);
  EXPECT_EQ(server.ReadString(text, nullptr, 0), 0);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(server.Pending(), 2);
  // TestChar searches the bytes received so far: 'b' is among them and 'c' is not.
  EXPECT_EQ(server.TestChar('b'), 1);
  EXPECT_EQ(server.TestChar('c'), 0);
  // "c\0x" finishes "abc" and leaves 'x' behind, which is the one byte Pending reports afterwards.
  ASSERT_EQ(client.WriteBuffer("c\0x", 3), 1);
  ASSERT_EQ(server.ReadString(text, 0), 1);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(server.Pending(), 1);
  EXPECT_EQ(server.TestCharOvl('x'), 1);
}

TEST_F(NamedPipeTest, ReadCharTakesOneByteAtATime) {
  CNamedPipe server, client;
  ConnectPair(&server, &client);
  char c = '?';
  // ReadChar returns 0 at once when no byte has arrived.
  EXPECT_EQ(server.ReadChar(&c), 0);
  ASSERT_EQ(client.WriteChar('x'), 1);
  ASSERT_EQ(client.WriteChar('y'), 1);
  ASSERT_EQ(server.ReadChar(&c), 1);
  EXPECT_EQ(c, 'x');
  ASSERT_EQ(server.ReadChar(&c), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(server.ReadChar(&c), 0);
  EXPECT_EQ(server.ReadChar(nullptr), 0);
}

TEST_F(NamedPipeTest, ServerConnectWithoutClientThenWithOne) {
  CNamedPipe server, client;
  ASSERT_EQ(server.InitServer("states"), 1);
  // State goes 0 after InitServer, 1 once an instance is offered, and 2 once a client is taken.
  EXPECT_EQ(server.State(), 0);
  EXPECT_EQ(server.Connect(1, 0), 0);
  EXPECT_EQ(server.State(), 1);
  EXPECT_EQ(server.Count(), 0);
  EXPECT_EQ(server.Connect(1, 0), 0) << "still nobody";
  // "." as the machine name is taken as this computer.
  ASSERT_EQ(client.InitClient(".", "states"), 1);
  ASSERT_EQ(client.Connect(1, 0), 1);
  EXPECT_EQ(client.State(), 2);
  EXPECT_EQ(client.Count(), 1);
  EXPECT_EQ(server.Connect(1, 0), 1);
  EXPECT_EQ(server.State(), 2);
  EXPECT_EQ(server.Count(), 1);
  // Count goes up on every Connect that returns 1, even when the end is already connected, so it
  // reaches 2 here.
  EXPECT_EQ(server.Connect(1, 0), 1) << "an end already connected counts again";
  EXPECT_EQ(server.Count(), 2);
  EXPECT_EQ(server.IsConnected(), 1);
  EXPECT_EQ(client.IsConnected(), 1);
}

TEST_F(NamedPipeTest, ServerConnectWithWaitTakesTheNextClient) {
  CNamedPipe server, client;
  ASSERT_EQ(server.InitServer("waiting"), 1);
  ASSERT_EQ(server.Connect(1, 0), 0);
  std::thread opener([&] {
    usleep(100 * 1000);
    ASSERT_EQ(client.InitClient(nullptr, "waiting"), 1);
    EXPECT_EQ(client.Connect(1, 0), 1);
  });
  // The waiting form blocks until the client that opens about 100 ms later arrives.
  EXPECT_EQ(server.Connect(1, 1), 1);
  opener.join();
  EXPECT_EQ(server.State(), 2);
  EXPECT_EQ(server.Count(), 1);
}

TEST_F(NamedPipeTest, ClientFailsAtOnceWhereNobodyServes) {
  CNamedPipe client;
  ASSERT_EQ(client.InitClient(nullptr, "nobody"), 1);
  auto start = Clock::now();
  // The wait flag does not help when no instance exists: the call fails at once with ENOENT.
  EXPECT_EQ(client.Connect(1, 1), 0) << "waiting is for busy pipes only";
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(client.Connect(1, nullptr, 50), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_LT(MsSince(start), 2000);
  EXPECT_EQ(client.State(), 0);
  EXPECT_EQ(client.HasHandle(), 0);
  EXPECT_EQ(client.IsConnected(), 0);
  char text[8];
  // Reads on an end that never connected return 0, even with the wait flag set.
  EXPECT_EQ(client.ReadString(text, 1), 0);
  EXPECT_EQ(client.ReadChar(text), 0);
}

TEST_F(NamedPipeTest, AnotherMachineIsAClearFailure) {
  CNamedPipe server, client, local;
  ASSERT_EQ(server.InitServer("remote"), 1);
  // The server's first Connect argument is the instance maximum, here 2; any value works because
  // only one instance is made.
  ASSERT_EQ(server.Connect(2, 0), 0);
  ASSERT_EQ(client.InitClient("SOME-OTHER-HOST", "remote"), 1);
  EXPECT_EQ(client.Connect(1, 0), 0);
  // Any machine name other than this computer's fails with EHOSTUNREACH in both Connect forms.
  EXPECT_EQ(errno, EHOSTUNREACH);
  EXPECT_EQ(client.Connect(1, nullptr, 10), 0);
  EXPECT_EQ(errno, EHOSTUNREACH);
  EXPECT_EQ(client.State(), 0);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  // Only the part before the first dot is used, and only when it is under 40 characters, since
  // 40-character names are refused (see NamesThatDoNotFitAreRefused).
  std::string shortName(host, strcspn(host, "."));
  if (shortName.size() < 40) {
    ASSERT_EQ(local.InitClient(shortName.c_str(), "remote"), 1);
    EXPECT_EQ(local.Connect(1, 0), 1) << "this computer's own name is local";
  }
}

TEST_F(NamedPipeTest, OverlappedServerConnect) {
  CNamedPipe server;
  ASSERT_EQ(server.InitServer("ovl"), 1);
  // The time-out form with 0 finds no client, returns 0 and gives up the instance: State back to 0
  // and no handle.
  EXPECT_EQ(server.Connect(1, nullptr, 0), 0);
  EXPECT_EQ(server.State(), 0);
  EXPECT_EQ(server.HasHandle(), 0) << "disconnected after the time-out";
  // A client arriving within the time-out is taken.
  CNamedPipe client;
  ASSERT_EQ(client.InitClient(nullptr, "ovl"), 1);
  std::thread opener([&] {
    // The client retries every 10 ms for up to a second, because the server's instance exists only
    // once the time-out Connect below has made it.
    for (int i = 0; i < 100 && client.Connect(1, 0) == 0; ++i) usleep(10 * 1000);
  });
  EXPECT_EQ(server.Connect(1, nullptr, 50), 1);
  opener.join();
  EXPECT_EQ(server.State(), 2);
  EXPECT_EQ(server.Count(), 1);
  EXPECT_EQ(client.WriteString("hello"), 1);
  char text[16];
  EXPECT_EQ(server.ReadString(text, nullptr, 10), 1);
  EXPECT_STREQ(text, "hello");
}

TEST_F(NamedPipeTest, IsConnectedTurnsZeroWhenTheOtherEndGoes) {
  {
    CNamedPipe server, client;
    ConnectPair(&server, &client, "gone1");
    EXPECT_EQ(server.IsConnected(), 1);
    EXPECT_EQ(client.Disconnect(), 1);
    EXPECT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(server.IsConnected(), 0);
    // A write to an end whose peer has left fails.
    EXPECT_EQ(server.WriteString("late"), 0);
  }
  {
    CNamedPipe server, client;
    ConnectPair(&server, &client, "gone2");
    EXPECT_EQ(server.Disconnect(), 1);
    EXPECT_EQ(server.State(), 0);
    EXPECT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(client.WriteString("late"), 0);
  }
  {
    // A server end whose client has gone connects again only after a Disconnect.
    CNamedPipe server, client, next;
    ConnectPair(&server, &client, "gone4");
    client.Disconnect();
    // A plain Connect on a server whose client has left returns 0 and stays in State 1; Count
    // keeps its earlier 1.
    EXPECT_EQ(server.Connect(1, 0), 0);
    EXPECT_EQ(server.State(), 1);
    EXPECT_EQ(server.Count(), 1);
    EXPECT_EQ(server.Connect(1, nullptr, 0), 0);
    EXPECT_EQ(server.HasHandle(), 0) << "the time-out form disconnects";
    // After the time-out form has dropped the old instance, a plain Connect offers a fresh one
    // that the next client can take.
    ASSERT_EQ(server.Connect(1, 0), 0);
    ASSERT_EQ(next.InitClient(nullptr, "gone4"), 1);
    ASSERT_EQ(next.Connect(1, 0), 1);
    EXPECT_EQ(server.Connect(1, 0), 1);
    // Disconnect does not reset Count, so the second client taken makes it 2.
    EXPECT_EQ(server.Count(), 2);
  }
  {
    // A client waiting in a server instance that is closed before it took the client.
    CNamedPipe server, client;
    ASSERT_EQ(server.InitServer("gone3"), 1);
    ASSERT_EQ(server.Connect(1, 0), 0);
    ASSERT_EQ(client.InitClient(nullptr, "gone3"), 1);
    ASSERT_EQ(client.Connect(1, 0), 1);
    // The client reached the instance before the server took it, and it still sees the server's
    // Disconnect.
    EXPECT_EQ(server.Disconnect(), 1);
    EXPECT_EQ(client.IsConnected(), 0);
  }
}

TEST_F(NamedPipeTest, WritesOnAnUnconnectedEndFail) {
  CNamedPipe nothing, server, client;
  EXPECT_EQ(nothing.WriteString("x"), 0);
  EXPECT_EQ(nothing.WriteChar('x'), 0);
  EXPECT_EQ(nothing.WriteBuffer("x", 1), 0);
  // An end with neither InitServer nor InitClient refuses Connect in both forms and Disconnect
  // too.
  EXPECT_EQ(nothing.Connect(1, 0), 0) << "no role";
  EXPECT_EQ(nothing.Connect(1, nullptr, 0), 0);
  EXPECT_EQ(nothing.Disconnect(), 0);
  ASSERT_EQ(server.InitServer("unconnected"), 1);
  ASSERT_EQ(server.Connect(1, 0), 0);
  EXPECT_EQ(server.WriteString("x"), 0) << "an instance without a client";
  ASSERT_EQ(client.InitClient(nullptr, "unconnected"), 1);
  EXPECT_EQ(client.WriteString("x"), 0);
  ASSERT_EQ(client.Connect(1, 0), 1);
  ASSERT_EQ(server.Connect(1, 0), 1);
  char text[8];
  // A connected end with nothing received returns 0 from ReadString rather than waiting when the
  // flag is 0.
  EXPECT_EQ(client.ReadString(text, 0), 0) << "nothing was written by the server";
  EXPECT_EQ(client.WriteString(nullptr), 0);
}

TEST_F(NamedPipeTest, BusyInstancesAndTheMaximum) {
  CNamedPipe first, second, client1, client2, client3;
  ASSERT_EQ(first.InitServer("busy"), 1);
  // "busy", "BUSY" and "Busy" name the same pipe, so names are compared without regard to case.
  ASSERT_EQ(second.InitServer("BUSY"), 1);
  for (CNamedPipe* client : {&client1, &client2, &client3}) {
    ASSERT_EQ(client->InitClient(nullptr, "Busy"), 1);
  }
  ASSERT_EQ(first.Connect(1, 0), 0);
  // Under a maximum of 1 the second instance is refused with EBUSY and its handle is released.
  EXPECT_EQ(second.Connect(1, 0), 0);
  EXPECT_EQ(errno, EBUSY) << "one instance at most";
  EXPECT_EQ(second.HasHandle(), 0);
  ASSERT_EQ(client1.Connect(1, 0), 1);
  // The only instance already holds client1, though the server has not taken it yet, so client2
  // gets EBUSY.
  EXPECT_EQ(client2.Connect(1, 0), 0);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(client2.State(), 0);
  ASSERT_EQ(first.Connect(1, 0), 1);
  EXPECT_EQ(client2.Connect(1, 0), 0);
  EXPECT_EQ(errno, EBUSY);
  auto start = Clock::now();
  // The time-out form waits at least 150 ms for a free instance before failing with ETIMEDOUT; the
  // test asserts only that lower bound for a value of 2.
  EXPECT_EQ(client2.Connect(1, nullptr, 2), 0);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_GE(MsSince(start), 150);
  EXPECT_EQ(client2.HasHandle(), 0);
  // A second instance under a larger maximum serves the next client.
  ASSERT_EQ(second.Connect(2, 0), 0);
  ASSERT_EQ(client2.Connect(2, 0), 1);
  ASSERT_EQ(second.Connect(2, 0), 1);
  // A client that waits gets the instance that is made after a disconnect.
  std::atomic<int> waited{-1};
  // The waiting client stays in State 1 until an instance is free; here that is first's new
  // instance after its Disconnect.
  std::thread waiter([&] { waited = client3.Connect(2, 1); });
  usleep(100 * 1000);
  EXPECT_EQ(waited.load(), -1);
  EXPECT_EQ(client3.State(), 1) << "waiting for a busy pipe";
  ASSERT_EQ(first.Disconnect(), 1);
  EXPECT_EQ(first.Connect(2, 1), 1);
  waiter.join();
  EXPECT_EQ(waited.load(), 1);
  EXPECT_EQ(client3.WriteString("third"), 1);
  char text[16];
  EXPECT_EQ(first.ReadString(text, 1), 1);
  EXPECT_STREQ(text, "third");
}

// A server end flushes after WriteString and WriteBuffer (it returns once the client has taken
// the bytes) but not after WriteChar.
TEST_F(NamedPipeTest, ServerWritesWaitForTheClientOnlyWhenTheyFlush) {
  struct Case {
    const char* what;
    std::function<int(CNamedPipe&)> write;
    // bytes is what the reader must see, terminator included: "flushed" is 7 characters plus 1, so
    // 8.
    size_t bytes;
    // waits says whether the write returns only after the reader wakes at 300 ms.
    bool waits;
  } cases[] = {
      {"WriteString", [](CNamedPipe& p) { return p.WriteString("flushed"); }, 8, true},
      {"WriteBuffer", [](CNamedPipe& p) { return p.WriteBuffer("raw", 3); }, 3, true},
      {"WriteChar", [](CNamedPipe& p) { return p.WriteChar('x'); }, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CNamedPipe server, client;
    ConnectPair(&server, &client);
    std::atomic<bool> reading{false};
    std::thread reader([&] {
      usleep(300 * 1000);
      reading = true;
      // The reader polls with TestChar every 10 ms for up to a second until Pending shows all the
      // bytes.
      for (int i = 0; i < 100 && size_t(client.Pending()) < c.bytes; ++i) {
        client.TestChar(0);
        usleep(10 * 1000);
      }
      EXPECT_EQ(size_t(client.Pending()), c.bytes);
    });
    ASSERT_EQ(c.write(server), 1);
    // reading is set only after the 300 ms sleep, so true here means the write waited for the
    // reader.
    EXPECT_EQ(reading.load(), c.waits);
    reader.join();
  }
}

TEST_F(NamedPipeTest, FailedClientReconnectDropsTheOldConnection) {
  struct Case {
    const char* what;
    const char* machine;
    const char* name;
    int error;
  } cases[] = {
      {"a pipe nobody offers", nullptr, "nobody", ENOENT},
      {"another machine", "elsewhere", "test", EHOSTUNREACH},
      {"a name without a place", nullptr, "", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int style = 0; style < 2; ++style) {
      CNamedPipe server, client;
      ConnectPair(&server, &client);
      // Calling InitClient again on a connected client and then failing Connect must drop the old
      // connection, not keep it.
      client.InitClient(c.machine, c.name);
      errno = 0;
      // Style 0 is the plain Connect and style 1 the time-out form with 0; both must fail the same
      // way.
      EXPECT_EQ(style == 0 ? client.Connect(1, 0) : client.Connect(1, nullptr, 0), 0);
      EXPECT_EQ(errno, c.error);
      EXPECT_EQ(client.HasHandle(), 0);
      EXPECT_EQ(client.State(), 0);
      // The server is polled for up to a second, since it may not notice the drop at once.
      for (int i = 0; i < 100 && server.IsConnected(); ++i) usleep(10 * 1000);
      EXPECT_EQ(server.IsConnected(), 0) << "the server sees its client gone";
    }
  }
}

TEST_F(NamedPipeTest, WaitingReadEndsWhenThePeerVanishesMidString) {
  CNamedPipe server, client;
  ConnectPair(&server, &client);
  std::thread vanisher([&] {
    client.WriteBuffer("ab", 2);
    usleep(100 * 1000);
    client.Disconnect();
  });
  char text[16];
  auto start = Clock::now();
  // A waiting ReadString stops with 0 when the peer leaves halfway through a string.
  EXPECT_EQ(server.ReadString(text, 1), 0);
  vanisher.join();
  EXPECT_LT(MsSince(start), 5000);
  EXPECT_EQ(server.Pending(), 2) << "the partial string stays in the receive buffer";
  // With the peer gone, even the -1 time-out form returns 0 instead of waiting.
  EXPECT_EQ(server.ReadString(text, nullptr, -1), 0);
  EXPECT_EQ(server.IsConnected(), 0);
  char c;
  // The unfinished bytes are still in the buffer, and ReadChar takes them even after the
  // disconnect.
  EXPECT_EQ(server.ReadChar(&c), 1);
  EXPECT_EQ(c, 'a');
}

TEST_F(NamedPipeTest, TimedReadGivesUpAfterItsTime) {
  CNamedPipe server, client;
  ConnectPair(&server, &client);
  char text[16];
  auto start = Clock::now();
  // A value of 3 gives up only after at least 250 ms.
  EXPECT_EQ(server.ReadString(text, nullptr, 3), 0);
  EXPECT_GE(MsSince(start), 250);
  std::thread writer([&] {
    usleep(100 * 1000);
    client.WriteString("late");
  });
  EXPECT_EQ(server.ReadString(text, nullptr, 50), 1);
  EXPECT_STREQ(text, "late");
  writer.join();
}

TEST_F(NamedPipeTest, NamesThatDoNotFitAreRefused) {
  CNamedPipe pipe;
  // 39 characters is the longest name accepted; 40 is refused.
  const std::string fits(39, 'n');
  const std::string tooLong(40, 'n');
  EXPECT_EQ(pipe.InitServer(nullptr), 0);
  EXPECT_EQ(pipe.Role(), kPipeNoRole);
  EXPECT_EQ(pipe.InitServer(tooLong.c_str()), 0);
  EXPECT_EQ(pipe.Role(), kPipeNoRole);
  EXPECT_EQ(pipe.InitClient(nullptr, nullptr), 0);
  EXPECT_EQ(pipe.InitClient(tooLong.c_str(), "x"), 0);
  EXPECT_EQ(pipe.InitClient(nullptr, tooLong.c_str()), 0);
  EXPECT_EQ(pipe.Role(), kPipeNoRole);
  CNamedPipe server, client;
  ASSERT_EQ(server.InitServer(fits.c_str()), 1);
  EXPECT_STREQ(server.PipeName(), fits.c_str());
  ASSERT_EQ(client.InitClient(fits.c_str(), fits.c_str()), 1);
  ASSERT_EQ(server.Connect(1, 0), 0);
  // A 39-character machine name fits but is not this computer, so Connect fails.
  EXPECT_EQ(client.Connect(1, 0), 0) << "a 39-character machine name is another machine";
  ASSERT_EQ(client.InitClient(nullptr, fits.c_str()), 1);
  EXPECT_EQ(client.Connect(1, 0), 1);
  // Separators and case do not reach the file system as such.
  CNamedPipe odd, oddClient, empty;
  ASSERT_EQ(odd.InitServer("../A\\b/%C"), 1);
  ASSERT_EQ(odd.Connect(1, 0), 0);
  // The two names differ only in case, and an empty machine name means this computer, so they
  // meet.
  ASSERT_EQ(oddClient.InitClient("", "../a\\B/%c"), 1);
  EXPECT_EQ(oddClient.Connect(1, 0), 1);
  ASSERT_EQ(empty.InitServer(""), 1);
  // InitServer accepts the empty name, but Connect then fails and leaves no handle.
  EXPECT_EQ(empty.Connect(1, 0), 0) << "a pipe needs a name";
  EXPECT_EQ(empty.HasHandle(), 0);
}

TEST_F(NamedPipeTest, StringLimitCutsLongStrings) {
  CNamedPipe server, client;
  ConnectPair(&server, &client);
  // With a limit of 4, "abcdefg" is read as the 3 characters "abc" plus terminator, and the rest
  // of that string is dropped, since the next read gives "xy".
  server.SetStringLimit(4);
  ASSERT_EQ(client.WriteString("abcdefg"), 1);
  ASSERT_EQ(client.WriteString("xy"), 1);
  char text[4];
  ASSERT_EQ(server.ReadString(text, 1), 1);
  EXPECT_STREQ(text, "abc");
  ASSERT_EQ(server.ReadString(text, 1), 1);
  EXPECT_STREQ(text, "xy");
}

TEST_F(NamedPipeTest, PublicInstancesAreOpenToEveryUser) {
  CNamedPipe open, closed;
  ASSERT_EQ(open.InitServer("public"), 1);
  // SetPublic is called before Connect makes the instance; the files created get mode 0666, or
  // 0600 without it.
  open.SetPublic();
  ASSERT_EQ(open.Connect(1, 0), 0);
  ASSERT_EQ(closed.InitServer("private"), 1);
  ASSERT_EQ(closed.Connect(1, 0), 0);
  char dir[108];
  struct ModeCase {
    const char* name;
    mode_t mode;
  };
  for (ModeCase c : {ModeCase{"public", 0666}, ModeCase{"private", 0600}}) {
    ASSERT_EQ(PipeDirectory(c.name, dir, sizeof dir), 1);
    // stat -c %a prints the octal permission bits, which fscanf reads back with %o.
    std::string command = "stat -c %a " + std::string(dir) + "/*";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    unsigned mode = 0;
    EXPECT_EQ(fscanf(out, "%o", &mode), 1);
    pclose(out);
    EXPECT_EQ(mode, c.mode) << c.name;
  }
}

TEST_F(NamedPipeTest, CopiesShareTheEndAndReleaseItOnce) {
  CNamedPipe server, client;
  ConnectPair(&server, &client);
  ASSERT_EQ(client.WriteBuffer("q", 1), 1);
  ASSERT_EQ(server.TestChar('q'), 1);
  {
    CNamedPipe copy(server);
    // A copy shares the same end, so it sees the byte that the original has already received.
    EXPECT_EQ(copy.Pending(), 1) << "the copy has the bytes received so far";
    CNamedPipe assigned;
    assigned = copy;
    // Self-assignment must leave the shared end connected.
    assigned = assigned;
    EXPECT_EQ(assigned.IsConnected(), 1);
    EXPECT_EQ(assigned.WriteString("from copy"), 1);
  }
  // The copies are gone; the original end is still open.
  EXPECT_EQ(server.IsConnected(), 1);
  EXPECT_EQ(client.IsConnected(), 1);
  char text[16];
  ASSERT_EQ(client.ReadString(text, 1), 1);
  EXPECT_STREQ(text, "from copy");
  EXPECT_EQ(server.WriteString("original"), 1);
  ASSERT_EQ(client.ReadString(text, 1), 1);
  EXPECT_STREQ(text, "original");
  // Assigning over a connected end lets go of it: the peer notices.
  CNamedPipe other;
  // Assigning an unconnected pipe over client releases its end, and the server sees that.
  client = other;
  EXPECT_EQ(server.IsConnected(), 0);
}

TEST_F(NamedPipeTest, LargeTransferArrivesIntact) {
  CNamedPipe server, client;
  ConnectPair(&server, &client);
  std::string big(300000, 'z');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  std::string received;
  // The reader runs on its own thread so that reading and the 300000-byte write can go on
  // together.
  std::thread reader([&] {
    // One extra byte leaves room for the terminator.
    std::vector<char> text(big.size() + 1);
    if (server.ReadString(text.data(), 1) == 1) received = text.data();
  });
  EXPECT_EQ(client.WriteString(big.c_str()), 1);
  reader.join();
  EXPECT_EQ(received, big);
}

}  // namespace
