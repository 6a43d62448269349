// Tests of CCommPort on a pseudo-terminal pair: the port opens the terminal side by path, the
// test plays the remote device on the master side and reads the line settings with tcgetattr.
#include "lib/comm_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/comm_device.h"
#include "lib/comm_settings.h"
#include "tests/unit/lib/lib_test_support.h"

namespace {

using Clock = TestClock;

// Fixture for the port tests: SetUp gives every test a fresh pair, master_ is the remote end that
// the fixture owns and TearDown closes, and slavePath_ is the name that each CCommPort under test
// opens.
class CommPortTest : public ::testing::Test {
 protected:
  void SetUp() override { NewPair(); }
  // A fresh pseudo-terminal pair, the terminal side's path in slavePath_.
  void NewPair() {
    // Tests that loop over cases call NewPair again. Closing the earlier master first keeps its
    // descriptor from leaking and takes the remote end away from the earlier terminal side.
    if (master_ >= 0) close(master_);
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    // grantpt and unlockpt must both succeed before the terminal side can be opened by path.
    // Without unlockpt, the port's Open would fail.
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    // ptsname returns a static buffer, so the path is copied into the string at once, before any
    // other pty call can overwrite it.
    slavePath_ = ptsname(master_);
    // The remote side sends bytes unchanged.
    struct termios tio;
    ASSERT_EQ(tcgetattr(master_, &tio), 0);
    // Raw mode turns off echo, line buffering and CR/LF translation. Bytes written by either side
    // then reach the other unchanged, which the byte-for-byte comparisons below rely on.
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(master_, TCSANOW, &tio), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
  }
  // The terminal side's settings, as seen through the master.
  struct termios Line() {
    // Zero-filled so that a failed tcgetattr returns cleared flags rather than stack garbage; the
    // EXPECT records the failure.
    struct termios tio = {};
    EXPECT_EQ(tcgetattr(master_, &tio), 0);
    return tio;
  }
  // Gives the device its own settings before a port opens it, so a test can tell whether the port
  // overwrote them or kept them.
  void SetLine(speed_t speed, tcflag_t size, tcflag_t parity, tcflag_t stop) {
    struct termios tio = Line();
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    // Every field the tests compare is cleared before the new values are OR'd in. Otherwise a
    // CSTOPB or PARODD left over from an earlier setting would survive.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= size | parity | stop;
    ASSERT_EQ(tcsetattr(master_, TCSANOW, &tio), 0) << strerror(errno);
  }
  // A pseudo-terminal keeps the speed, the stop bits and the odd and mark/space flags of a
  // setting, but always reports 8 data bits and no parity enable; those two are checked on the
  // port's stored values instead.
  void ExpectLine(speed_t speed, tcflag_t parityFlags, tcflag_t stop) {
    struct termios tio = Line();
    // Only the output speed is checked; SetLine and the port set both speeds alike.
    EXPECT_EQ(cfgetospeed(&tio), speed);
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), parityFlags);
    EXPECT_EQ(tio.c_cflag & CSTOPB, stop);
  }
  // Collects up to count bytes from the remote end. It stops early when 2 s pass with nothing to
  // read, or when a read fails, so a short result shows up as a mismatch rather than a hang. For
  // example, MasterRead(3) after "hi" returns "hi" after the 2 s wait.
  std::string MasterRead(size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buffer[64];
      // Reads no more than are still wanted, so bytes meant for a later MasterRead stay queued.
      ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n <= 0) break;
      bytes.append(buffer, n);
    }
    return bytes;
  }
  // -1 means no master is open. NewPair and TearDown check for it, and a test that closes the
  // master itself sets it back to -1.
  int master_ = -1;
  std::string slavePath_;
};

TEST(CommPortNameTest, ComNamesStayAndOtherNamesGetThePathPrefix) {
  struct NameCase {
    const char* given;  // nullptr: no name
    std::string kept;
    std::string path;  // empty: does not map
  };
  const std::string longCom = "COM" + std::string(37, '1');
  // 36 characters, which with the four-character prefix would need 40, so this name is dropped as
  // well.
  const std::string longOther = "/dev/" + std::string(31, 'x');
  // 35 characters plus the prefix make exactly 39, so this name is kept and still maps.
  const std::string fitting = longOther.substr(0, 35);
  const NameCase cases[] = {
      {"COM1", "COM1", "/dev/ttyS0"},
      {"com3", "com3", "/dev/ttyS2"},
      {"Com12", "Com12", "/dev/ttyS11"},
      {"COM2:", "COM2:", "/dev/ttyS1"},
      {"port7", "\\\\?\\port7", "/dev/port7"},
      {"/dev/pts/3", "\\\\?\\/dev/pts/3", "/dev/pts/3"},
      {"\\\\.\\COM4", "\\\\?\\\\\\.\\COM4", "/dev/ttyS3"},
      {"COM0", "COM0", ""},
      {"comX", "comX", ""},
      {"COM1x", "COM1x", ""},
      {"", "\\\\?\\", ""},
      {longCom.c_str(), "", ""},
      {longOther.c_str(), "", ""},
      {fitting.c_str(), "\\\\?\\" + fitting, fitting},
      {nullptr, "", ""},
  };
  for (const NameCase& c : cases) {
    // SCOPED_TRACE cannot take a null text, so the null case is labelled here.
    SCOPED_TRACE(c.given == nullptr ? "(null)" : c.given);
    CCommPort port(c.given);
    EXPECT_EQ(std::string(port.DeviceName()), c.kept);
    char path[64] = "untouched";
    // CommDevicePath returns 1 when the stored name maps to a path that fits the buffer, and 0
    // when it does not map or the path does not fit.
    EXPECT_EQ(CommDevicePath(port.DeviceName(), path, sizeof path), c.path.empty() ? 0 : 1);
    if (!c.path.empty()) {
      EXPECT_EQ(std::string(path), c.path);
    }
  }
  CCommPort fullCom(longCom.substr(0, 39).c_str());
  EXPECT_EQ(std::string(fullCom.DeviceName()), longCom.substr(0, 39)) << "39 characters fit";
  char small[8];
  // "/dev/pts/123" needs 12 characters plus the terminator, more than the 8 bytes given.
  EXPECT_EQ(CommDevicePath("\\\\?\\/dev/pts/123", small, sizeof small), 0) << "path too long";
}

TEST_F(CommPortTest, SettingsFromConstructionAreAppliedAtOpen) {
  // The device starts at a different speed, parity and stop setting, so that any change the port
  // makes is visible.
  SetLine(B1200, CS8, 0, 0);
  CCommPort port(slavePath_.c_str(), 9600, 'E', 7, 2);
  EXPECT_EQ(port.Baud(), 9600);
  ExpectLine(B1200, 0, 0);  // nothing applied while closed
  ASSERT_EQ(port.Open(0), 1);
  // Even parity on a pty shows as neither PARODD nor CMSPAR. The parity enable and the 7 data bits
  // are checked through the port's stored values on the next lines.
  ExpectLine(B9600, 0, CSTOPB);
  EXPECT_EQ(port.Parity(), kParityEven);
  EXPECT_EQ(port.DataBits(), 7);
  // Changes while open are applied at once.
  port.SetCommParms(19200, 'O', 8, 1);
  ExpectLine(B19200, PARODD, 0);
  // The keyword form: S means space parity, which the line shows as CMSPAR without PARODD.
  port.SetCommParms("baud=4800 parity=S data=6 stop=2");
  ExpectLine(B4800, CMSPAR, CSTOPB);
  EXPECT_EQ(port.DataBits(), 6);
  // The comma form: m means mark parity, which the line shows as PARODD together with CMSPAR.
  port.SetCommParms("9600,m,8,1");
  ExpectLine(B9600, PARODD | CMSPAR, 0);
  // A text that does not read changes neither the stored values nor the line.
  port.SetCommParms("no such settings");
  ExpectLine(B9600, PARODD | CMSPAR, 0);
  EXPECT_EQ(port.Baud(), 9600);
  EXPECT_EQ(port.Close(), 1);
}

// Every case starts from a device set to 600 baud, odd parity and two stop bits. A text that
// cannot be read, or a null text, leaves the baud rate at 0, and then the port keeps the device's
// own settings at Open.
TEST_F(CommPortTest, SettingsTextsFromConstruction) {
  struct TextCase {
    const char* text;
    int baud;
    speed_t speed;
    int parity;
    tcflag_t parityFlags, stop;
  };
  const TextCase cases[] = {
      {"baud=9600 parity=N data=8 stop=1", 9600, B9600, kParityNone, 0, 0},
      {"9600,n,8,1", 9600, B9600, kParityNone, 0, 0},
      {"2400,o,7,2", 2400, B2400, kParityOdd, PARODD, CSTOPB},
      {"baud=nine", 0, B600, kParityNone, PARODD, CSTOPB},  // not read: the device keeps its own
      {nullptr, 0, B600, kParityNone, PARODD, CSTOPB},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(null)" : c.text);
    // A fresh pair for each case, so the settings that the previous case's port applied do not
    // carry over.
    NewPair();
    SetLine(B600, CS8, PARENB | PARODD, CSTOPB);
    CCommPort port(slavePath_.c_str(), c.text);
    EXPECT_EQ(port.Baud(), c.baud);
    EXPECT_EQ(port.Parity(), c.parity);
    ASSERT_EQ(port.Open(0), 1);
    ExpectLine(c.speed, c.parityFlags, c.stop);
  }
}

// A port built from a name alone has baud 0. It applies nothing at Open, so the device keeps its
// mark parity and two stop bits.
TEST_F(CommPortTest, NameOnlyKeepsTheDevicesOwnSettings) {
  SetLine(B4800, CS8, PARENB | PARODD | CMSPAR, CSTOPB);
  CCommPort port(slavePath_.c_str());
  EXPECT_EQ(port.Baud(), 0);
  ASSERT_EQ(port.Open(0), 1);
  ExpectLine(B4800, PARODD | CMSPAR, CSTOPB);
  // The stored settings of a port without a baud rate are not applied either.
  port.SetCommParms(0, 'N', 5, 1);
  ExpectLine(B4800, PARODD | CMSPAR, CSTOPB);
}

// The character form takes only upper-case parity letters and stop bit counts of 1 or 2. Any other
// value leaves that field as it was, while the remaining fields are still applied.
TEST_F(CommPortTest, LowerCaseParityAndOddStopBitsChangeNothing) {
  CCommPort port(slavePath_.c_str(), 9600, 'O', 8, 2);
  port.SetCommParms(9600, 'n', 8, 3);
  EXPECT_EQ(port.Parity(), kParityOdd);
  EXPECT_EQ(port.StopBits(), kStopTwo);
  ASSERT_EQ(port.Open(0), 1);
  ExpectLine(B9600, PARODD, CSTOPB);
  port.SetCommParms(9600, 'e', 8, 1);
  EXPECT_EQ(port.Parity(), kParityOdd);
  ExpectLine(B9600, PARODD, 0);
  // The constructor has no earlier value: no parity and one stop bit.
  CCommPort fresh(slavePath_.c_str(), 1200, 'x', 8, 7);
  EXPECT_EQ(fresh.Parity(), kParityNone);
  EXPECT_EQ(fresh.StopBits(), kStopOne);
}

// GetTimeOuts returns 0 on a closed port. Open sets 5000 ms in each field, and SetTimeOut(n) sets
// ten times n, so 50 gives 500.
TEST_F(CommPortTest, TimeOutsAtOpenAndAfterSetTimeOut) {
  CCommPort port(slavePath_.c_str());
  CommTimeOuts timeOuts;
  EXPECT_EQ(port.GetTimeOuts(&timeOuts), 0);
  // Nothing is kept from this call: after Open the fields still hold the 5000 ms that Open sets.
  port.SetTimeOut(50);  // closed: nothing to set
  ASSERT_EQ(port.Open(0), 1);
  ASSERT_EQ(port.GetTimeOuts(&timeOuts), 1);
  EXPECT_EQ(timeOuts.readInterval, 5000u);
  EXPECT_EQ(timeOuts.readTotalMultiplier, 5000u);
  EXPECT_EQ(timeOuts.readTotalConstant, 5000u);
  port.SetTimeOut(50);
  ASSERT_EQ(port.GetTimeOuts(&timeOuts), 1);
  EXPECT_EQ(timeOuts.readInterval, 500u);
  EXPECT_EQ(timeOuts.readTotalMultiplier, 500u);
  EXPECT_EQ(timeOuts.readTotalConstant, 500u);
  // A one-byte read with nothing arriving ends after 500 ms per byte plus 500 ms.
  char byte;
  auto start = Clock::now();
  // One byte with nothing arriving gives 500 × 1 + 500 = 1000 ms. The 900 ms lower bound allows
  // for timer slack, and staying under 5000 shows the values from Open are no longer in use.
  EXPECT_EQ(port.Read(&byte, 1), 0);
  long long elapsed = MsSince(start);
  EXPECT_GE(elapsed, 900);
  EXPECT_LT(elapsed, 5000);
}

TEST_F(CommPortTest, ReadsAndWritesBytes) {
  CCommPort port(slavePath_.c_str(), "9600,n,8,1");
  ASSERT_EQ(port.Open(0), 1);
  char text[] = "hi";
  // The count returned is the text length, 2. MasterRead(3) then gets only those 2 bytes after its
  // 2 s wait.
  EXPECT_EQ(port.WriteString(text), 2);
  EXPECT_EQ(MasterRead(3), "hi") << "the terminator is not sent";
  const unsigned char block[] = {0x00, 0x0d, 0x0a, 0xff};
  // NUL, CR, LF and 0xff bytes pass through a write unchanged.
  EXPECT_EQ(port.Write(block, 4), 4);
  EXPECT_EQ(MasterRead(4), std::string("\x00\x0d\x0a\xff", 4));
  ASSERT_EQ(write(master_, "\r\nxyz", 5), 5);
  char buffer[8] = {};
  EXPECT_EQ(port.Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "\r\nxyz") << "bytes pass unchanged";
  // Fewer bytes than asked: the gap after the last byte ends the read.
  port.SetTimeOut(10);
  ASSERT_EQ(write(master_, "ab", 2), 2);
  unsigned char more[8];
  EXPECT_EQ(port.Read(more, 8), 2);
  // A zero-length write returns 0.
  EXPECT_EQ(port.Write(block, 0), 0);
}

TEST_F(CommPortTest, FlushBuffersDropsWaitingInput) {
  CCommPort port(slavePath_.c_str());
  ASSERT_EQ(port.Open(0), 1);
  ASSERT_EQ(write(master_, "old", 3), 3);
  // The 50 ms pause lets "old" reach the terminal's input queue before the flush. Without it the
  // flush could run first, and "old" would then be read instead of "new".
  usleep(50 * 1000);
  port.FlushBuffers();
  ASSERT_EQ(write(master_, "new", 3), 3);
  // 20 gives 200 ms per field, so the read does not wait the 5 s that Open sets.
  port.SetTimeOut(20);
  char buffer[8] = {};
  EXPECT_EQ(port.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "new");
}

// Transfers on a closed port return -1. Close returns 1 whether or not the port is open. A
// negative count, a null buffer or a null text is refused with -1 even on an open port.
TEST_F(CommPortTest, ClosedPortAndBadArguments) {
  CCommPort port(slavePath_.c_str());
  char buffer[4] = "abc";  // a terminated text: WriteString measures it before it looks further
  EXPECT_EQ(port.Read(buffer, 4), -1);
  EXPECT_EQ(port.Write(buffer, 4), -1);
  EXPECT_EQ(port.WriteString(buffer), -1);
  EXPECT_EQ(port.Close(), 1);
  ASSERT_EQ(port.Open(0), 1);
  EXPECT_EQ(port.Read(buffer, -1), -1);
  EXPECT_EQ(port.Read(static_cast<char*>(nullptr), 4), -1);
  EXPECT_EQ(port.WriteString(nullptr), -1);
  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(port.Read(buffer, 4), -1);

  // The name maps by the COM rule, so Open fails on the mapped device path and returns 0.
  CCommPort missing("\\\\.\\COM999");
  EXPECT_EQ(missing.Open(0), 0);
  // A null name leaves an empty stored name that maps to no path, so Open returns 0.
  CCommPort nameless(nullptr);
  EXPECT_EQ(nameless.Open(0), 0);
  CCommPort notThere("/dev/no-such-device-here");
  EXPECT_EQ(notThere.Open(0), 0);
  // A failed Open leaves the port closed, so a transfer is refused.
  EXPECT_EQ(notThere.Read(buffer, 1), -1);
}

// While one port holds the device, a second port's Open fails with 0. Opening a port that is
// already open also returns 0. Once the holder closes, the device can be opened again.
TEST_F(CommPortTest, PortIsOpenedExclusively) {
  CCommPort first(slavePath_.c_str());
  CCommPort second(slavePath_.c_str());
  ASSERT_EQ(first.Open(0), 1);
  EXPECT_EQ(second.Open(0), 0);
  EXPECT_EQ(first.Open(0), 0) << "already open";
  EXPECT_EQ(first.Close(), 1);
  EXPECT_EQ(second.Open(0), 1);
}

// With the time-outs from Open, a 16-byte read could wait 16 × 5 s + 5 s. Finishing in under 5 s
// can only come from Close ending the wait.
TEST_F(CommPortTest, CloseFromAnotherThreadWakesAWaitingRead) {
  CCommPort port(slavePath_.c_str());
  ASSERT_EQ(port.Open(0), 1);  // read time-outs of 5 s per byte plus 5 s
  std::atomic<int> result{99};
  std::atomic<bool> done{false};
  auto start = Clock::now();
  std::thread reader([&] {
    char buffer[16];
    result = port.Read(buffer, sizeof buffer);
    done = true;
  });
  // The 200 ms pause gives the reader time to be inside Read before Close runs.
  usleep(200 * 1000);
  EXPECT_FALSE(done.load()) << "the read waits for bytes";
  EXPECT_EQ(port.Close(), 1);
  reader.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_LT(MsSince(start), 5000) << "woken by Close, not by a time-out";
  // The port opens again and its reads work as before.
  ASSERT_EQ(port.Open(0), 1);
  port.SetTimeOut(10);
  ASSERT_EQ(write(master_, "k", 1), 1);
  char byte = 0;
  EXPECT_EQ(port.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 'k');
}

// Closing the master hangs up the terminal side. The waiting read is then expected to end with -1
// instead of running out its time-out.
TEST_F(CommPortTest, RemoteSideVanishingEndsARead) {
  CCommPort port(slavePath_.c_str());
  ASSERT_EQ(port.Open(0), 1);
  std::atomic<int> result{99};
  std::thread reader([&] {
    char buffer[16];
    result = port.Read(buffer, sizeof buffer);
  });
  usleep(100 * 1000);
  close(master_);
  // Reset so that TearDown does not close the number a second time, since it may by then belong to
  // another descriptor.
  master_ = -1;
  reader.join();
  EXPECT_EQ(result.load(), -1);
  char byte = 'x';
  // After the hang-up, writes fail with -1 as well.
  EXPECT_EQ(port.Write(&byte, 1), -1);
}

TEST_F(CommPortTest, CloseAfterWriteDeliversEveryByte) {
  CCommPort port(slavePath_.c_str(), "9600,n,8,1");
  ASSERT_EQ(port.Open(0), 1);
  std::string data;
  // A repeating a to z pattern, so that a lost or reordered span shows up in the comparison.
  for (int i = 0; i < 3000; ++i) data += char('a' + i % 26);
  ASSERT_EQ(port.Write(data.data(), int(data.size())), int(data.size()));
  // Nothing has been read on the other side yet: the bytes wait in the terminal's queue.
  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(MasterRead(data.size()), data);
}

// The close path as the operating system sees it, through the recorded calls: a line that still
// has bytes to send when Close is called, and how it takes them.
struct RecordedCalls {
  std::vector<std::string> log;
  std::vector<int> queue;  // what queuedOutput answers, one entry per question (the last repeats)
  // The number of queue questions asked so far; it indexes into queue.
  size_t asked = 0;
  // The fake clock in ms, moved forward only by the recorded sleep call, so a 30 s wait costs no
  // real time.
  long long nowMs = 0;
};
// The lambdas in the table capture nothing, so they reach the current record through this global.
// It is set only around the Close under test.
RecordedCalls* g_recorded = nullptr;

const CommDeviceCalls kRecordingCalls = {
    [](int) {
      RecordedCalls& r = *g_recorded;
      // The index is clamped so the last answer repeats once the script runs out. For example,
      // {100} answers 100 to every question, which is how a line that never drains is modelled.
      int answer = r.queue[std::min(r.asked, r.queue.size() - 1)];
      ++r.asked;
      r.log.push_back("queued " + std::to_string(answer));
      return answer;
    },
    [](int fd, int queue) {
      // Labels the flush by which queue it names. It then passes through to the real tcflush, so
      // the port's descriptor really is flushed.
      g_recorded->log.push_back(queue == TCIFLUSH   ? "discard input"
                                : queue == TCOFLUSH ? "discard output"
                                                    : "discard both");
      return tcflush(fd, queue);
    },
    [](int fd) {
      g_recorded->log.push_back("close");
      // Passes through to the real close so the port's descriptor is released.
      return close(fd);
    },
    [] { return g_recorded->nowMs; },
    [](int ms) { g_recorded->nowMs += ms; },
};

// Each case scripts the queue answers. A line that drains is asked until it reports 0 and then
// closed. A device that reports -1 or 0 is closed at once. A queue that does not move is discarded
// after at least 2 s. A queue that keeps shrinking too slowly is discarded after at least 30 s.
TEST_F(CommPortTest, CloseLetsQueuedOutputGoOutAndDropsOnlyWhatAStalledLineHolds) {
  struct Case {
    const char* what;
    std::vector<int> queue;
    std::vector<std::string> tail;  // the calls after the queue questions
    bool waitsForQueue;             // every answer up to an empty queue was asked for
    long long leastWaitMs;          // before the close: how long the line was given
  } cases[] = {
      {"a line that drains", {300, 200, 200, 100, 0}, {"close"}, true, 40},
      {"a device that cannot tell", {-1}, {"close"}, true, 0},
      {"an empty queue", {0}, {"close"}, true, 0},
      {"a stalled line", {100}, {"discard output", "close"}, false, 2000},
      {"a slow line past the longest wait", {}, {"discard output", "close"}, false, 30000},
  };
  // The slow line: one byte every step, far more bytes than 30 s can take.
  for (int left = 100000; left > 0; --left) cases[4].queue.push_back(left);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh pair and port per case, so every Close starts from an open port with written bytes.
    NewPair();
    CCommPort port(slavePath_.c_str());
    ASSERT_EQ(port.Open(0), 1);
    char text[] = "ATDT123";
    // Real bytes are written so the close has something queued; the queue sizes it sees still come
    // from the script.
    ASSERT_EQ(port.WriteString(text), 7);
    RecordedCalls recorded;
    recorded.queue = c.queue;
    g_recorded = &recorded;
    SetCommDeviceCalls(&kRecordingCalls);
    EXPECT_EQ(port.Close(), 1);
    SetCommDeviceCalls(nullptr);
    g_recorded = nullptr;
    std::vector<std::string> tail;
    size_t questions = 0;
    // Splits the log into queue questions and the calls after them. Every question must come
    // before the first flush or close.
    for (const std::string& call : recorded.log) {
      if (call.rfind("queued ", 0) == 0) {
        ++questions;
        // tail.back() is streamed only when the expectation fails, that is, when tail already
        // holds an entry.
        EXPECT_TRUE(tail.empty()) << "no question after " << tail.back();
      } else {
        tail.push_back(call);
      }
    }
    EXPECT_EQ(tail, c.tail);
    if (c.waitsForQueue) {
      // Only for cases where every scripted answer up to an empty queue should have been asked
      // for: one question per entry.
      EXPECT_EQ(questions, c.queue.size());
    }
    EXPECT_GE(recorded.nowMs, c.leastWaitMs);
    // The wait before the discard stays within 31 s of fake time.
    EXPECT_LE(recorded.nowMs, 31000) << "bounded, as a terminal's own close";
  }
}

// The remote end takes bytes as fast as they come, so a 64 MiB write never stalls. It can only end
// early because Close cuts it off, which the -1 result and the short byte count confirm.
TEST_F(CommPortTest, ATransferThatKeepsMovingDataEndsAtClose) {
  CCommPort port(slavePath_.c_str());
  ASSERT_EQ(port.Open(0), 1);
  std::atomic<bool> reading{true};
  std::atomic<size_t> received{0};
  std::thread remote([&] {  // takes everything as fast as it comes
    char buffer[4096];
    while (reading.load()) {
      struct pollfd p = {master_, POLLIN, 0};
      // The 50 ms poll lets the loop check reading regularly, so the thread can be joined
      // promptly.
      if (poll(&p, 1, 50) > 0) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) received += size_t(n);
      }
    }
  });
  const int size = 64 * 1024 * 1024;
  std::vector<char> block(size, 'x');
  std::atomic<int> result{99};
  std::thread writer([&] { result = port.Write(block.data(), size); });
  // Waits up to 500 × 10 ms = 5 s for the first bytes to arrive, so the close happens while the
  // write is moving.
  for (int i = 0; i < 500 && received.load() == 0; ++i) usleep(10 * 1000);
  ASSERT_GT(received.load(), 0u) << "bytes are moving";
  EXPECT_EQ(port.Close(), 1);
  writer.join();
  EXPECT_EQ(result.load(), -1) << "ended by the close, not by the end of the block";
  reading = false;
  remote.join();
  EXPECT_LT(received.load(), size_t(size));
}

TEST_F(CommPortTest, TimeOutsChangeWhileTransfersRun) {
  CCommPort port(slavePath_.c_str());
  ASSERT_EQ(port.Open(0), 1);
  // 1 gives 10 ms per field. Nothing is ever written, so each read below ends with 0 when its
  // time-out runs out.
  port.SetTimeOut(1);
  std::atomic<bool> running{true};
  std::thread changer([&] {
    // Cycles the setting through 1, 2 and 3, up to 2000 calls, while the reads are running.
    for (int i = 0; running.load() && i < 2000; ++i) port.SetTimeOut(1 + i % 3);
  });
  char byte;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(port.Read(&byte, 1), 0);
  running = false;
  changer.join();
  CommTimeOuts timeOuts;
  ASSERT_EQ(port.GetTimeOuts(&timeOuts), 1);
  // Every value the changer sets gives at least 10 ms, so the final constant must be at least 10.
  EXPECT_GE(timeOuts.readTotalConstant, 10u);
}

TEST_F(CommPortTest, ClosingOneCopyLeavesTheOtherWorking) {
  CCommPort port(slavePath_.c_str());
  ASSERT_EQ(port.Open(0), 1);
  // The copy shares the open device but uses a descriptor of its own. Closing port therefore does
  // not end the copy's read, and the device stays held until the copy closes too.
  CCommPort copy(port);
  std::atomic<int> result{99};
  char byte = 0;
  std::thread reader([&] { result = copy.Read(&byte, 1); });  // waits up to 10 s for a byte
  usleep(100 * 1000);
  EXPECT_EQ(port.Close(), 1);
  usleep(100 * 1000);
  // Still the start value 99, so the copy's read has not returned.
  EXPECT_EQ(result.load(), 99) << "the copy's read still waits";
  ASSERT_EQ(write(master_, "z", 1), 1);
  reader.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(byte, 'z');
  char text[] = "on";
  EXPECT_EQ(copy.WriteString(text), 2) << "the copy's next transfer works";
  EXPECT_EQ(MasterRead(2), "on");
  EXPECT_EQ(copy.Close(), 1);
  // Only after both have closed can the device be opened again.
  EXPECT_EQ(port.Open(0), 1) << "the device is free again";
}

TEST_F(CommPortTest, CopiesCloseOnlyTheirOwnDescriptors) {
  CCommPort port(slavePath_.c_str(), 9600, 'N', 8, 1);
  ASSERT_EQ(port.Open(0), 1);
  {
    CCommPort copy(port);
    EXPECT_EQ(copy.IsOpen(), 1);
    EXPECT_EQ(copy.Baud(), 9600);
    // An unopened port, whose name and state the assignment replaces.
    CCommPort assigned("COM1");
    assigned = copy;
    EXPECT_STREQ(assigned.DeviceName(), port.DeviceName());
    char text[] = "ok";
    EXPECT_EQ(assigned.WriteString(text), 2);
    EXPECT_EQ(MasterRead(2), "ok");
  }
  char text[] = "still";
  // The copy and the assigned port were destroyed at the end of the block, and the original's
  // descriptor still writes.
  EXPECT_EQ(port.WriteString(text), 5);
  EXPECT_EQ(MasterRead(5), "still");
}

}  // namespace
