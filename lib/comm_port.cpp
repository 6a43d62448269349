// CCommPort on termios: the device is opened non-blocking and raw, transfers wait with poll on
// the device and on an event descriptor that Close signals; the close path's calls go through
// one table (comm_device.h).
#include "lib/comm_port.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/comm_device.h"
#include "lib/comm_settings.h"
#include "lib/monotonic_time.h"

namespace {

int RealQueuedOutput(int fd) {
  int queued = 0;
  return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

int RealDiscard(int fd, int queue) {
  return tcflush(fd, queue);
}

int RealCloseDevice(int fd) {
  ioctl(fd, TIOCNXCL);
  return close(fd);
}

const CommDeviceCalls kRealCalls = {RealQueuedOutput, RealDiscard, RealCloseDevice, MonotonicMs,
                                    PauseMs};
CommDeviceCalls g_calls = kRealCalls;

}  // namespace

const CommDeviceCalls& CommCalls() {
  return g_calls;
}

void SetCommDeviceCalls(const CommDeviceCalls* calls) {
  g_calls = calls ? *calls : kRealCalls;
}

namespace {

constexpr char kPathPrefix[] = "\\\\?\\";   // the four characters \\?\ .
constexpr char kLocalPrefix[] = "\\\\.\\";  // \\.\ .
constexpr int kReadTimeOutAtOpen = 500;     // hundredths of a second

void Signal(int eventFd) {
  if (eventFd < 0) return;
  uint64_t one = 1;
  ssize_t n = write(eventFd, &one, sizeof one);
  (void)n;
}

void Drain(int eventFd) {
  if (eventFd < 0) return;
  uint64_t value;
  ssize_t n = read(eventFd, &value, sizeof value);
  (void)n;
}

int NewEvent() {
  return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// COM<n> with n from 1: /dev/ttyS<n-1>.
int ComPath(const char* name, char* path, int size) {
  if (strncasecmp(name, "com", 3) != 0) return 0;
  const char* digits = name + 3;
  long number = 0;
  const char* p = digits;
  while (*p >= '0' && *p <= '9' && p - digits < 6) number = number * 10 + (*p++ - '0');
  if (p == digits || number < 1) return 0;
  if (*p == ':') ++p;
  if (*p != '\0') return 0;
  int n = snprintf(path, size, "/dev/ttyS%ld", number - 1);
  return n > 0 && n < size;
}

struct SpeedEntry {
  int baud;
  speed_t speed;
};

const SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}};

int SpeedOf(int baud, speed_t* speed) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.baud == baud) {
      *speed = entry.speed;
      return 1;
    }
  }
  return 0;
}

// Puts the line settings into a termios block; 0 when one of them has no termios form, in
// which case nothing is applied (as a control block the device refuses).
int PutLineSettings(struct termios* tio, int baud, int dataBits, int parity, int stopBits) {
  speed_t speed;
  if (!SpeedOf(baud, &speed)) return 0;
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  int size = dataBits & 0xff;
  if (size < 5 || size > 8) return 0;
  tcflag_t parityBits;
  switch (parity) {
    case kParityNone:
      parityBits = 0;
      break;
    case kParityOdd:
      parityBits = PARENB | PARODD;
      break;
    case kParityEven:
      parityBits = PARENB;
      break;
    case kParityMark:
      parityBits = PARENB | PARODD | CMSPAR;
      break;
    case kParitySpace:
      parityBits = PARENB | CMSPAR;
      break;
    default:
      return 0;
  }
  if (stopBits != kStopOne && stopBits != kStopOneAndHalf && stopBits != kStopTwo) return 0;
  cfsetispeed(tio, speed);
  cfsetospeed(tio, speed);
  tio->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  tio->c_cflag |= kSizes[size - 5] | parityBits;
  // termios knows one or two stop bits; one and a half is what two give at 5 data bits.
  if (stopBits != kStopOne) tio->c_cflag |= CSTOPB;
  return 1;
}

// A serial port passes bytes unchanged: no line editing, echo, signals or translation. The
// line settings (speed, size, parity, stop bits) are left as they are.
void MakeRaw(int fd) {
  struct termios tio;
  if (tcgetattr(fd, &tio) != 0) return;
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag |= CREAD | CLOCAL;
  tio.c_cc[VMIN] = 1;  // with the non-blocking descriptor: EAGAIN when nothing waits, 0 at hang-up
  tio.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

int CommDevicePath(const char* deviceName, char* path, int size) {
  if (deviceName == nullptr || path == nullptr || size < 2) return 0;
  if (strncasecmp(deviceName, "com", 3) == 0) return ComPath(deviceName, path, size);
  size_t prefix = strlen(kPathPrefix);
  if (strncmp(deviceName, kPathPrefix, prefix) != 0) return 0;
  const char* rest = deviceName + prefix;
  if (strncmp(rest, kLocalPrefix, strlen(kLocalPrefix)) == 0) {
    return ComPath(rest + strlen(kLocalPrefix), path, size);
  }
  if (*rest == '\0') return 0;
  int n = snprintf(path, size, "%s%s", *rest == '/' ? "" : "/dev/", rest);
  if (n <= 0 || n >= size) return 0;
  for (char* p = path; *p != '\0'; ++p) {
    if (*p == '\\') *p = '/';
  }
  return 1;
}

// The open device, shared by a port and its copies; the last share closes it.
struct CCommPort::Device {
  int fd;
  explicit Device(int descriptor) : fd(descriptor) {}
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() {
    if (fd >= 0) CommCalls().closeDevice(fd);
  }
  // Closes now; the result of the close (1 clean, 0 not).
  int CloseNow() {
    int result = CommCalls().closeDevice(fd) == 0 ? 1 : 0;
    fd = -1;
    return result;
  }
};

void CCommPort::Init(const char* name) {
  m_szDevice[0] = '\0';
  if (name != nullptr) {
    size_t length = strlen(name);
    if (strncasecmp(name, "com", 3) == 0) {
      if (length < sizeof m_szDevice) memcpy(m_szDevice, name, length + 1);
    } else if (length + strlen(kPathPrefix) < sizeof m_szDevice) {
      snprintf(m_szDevice, sizeof m_szDevice, "%s%s", kPathPrefix, name);
    }
  }
  m_nBaud = 0;
  m_nDataBits = 8;
  m_nParity = kParityNone;
  m_nStopBits = kStopOne;
  m_nCloses = 0;
  m_nActive = 0;
  m_timeOuts = {};
  m_hReadEvent = NewEvent();
  m_hWriteEvent = NewEvent();
}

CCommPort::CCommPort(const char* name) {
  Init(name);
}

CCommPort::CCommPort(const char* name, int baud, char parity, int dataBits, int stopBits) {
  Init(name);
  SetCommParms(baud, parity, dataBits, stopBits);
}

CCommPort::CCommPort(const char* name, const char* settings) {
  Init(name);
  SetCommParms(settings);
}

void CCommPort::CopyFrom(const CCommPort& other) {
  memcpy(m_szDevice, other.m_szDevice, sizeof m_szDevice);
  m_nBaud = other.m_nBaud;
  m_nDataBits = other.m_nDataBits;
  m_nParity = other.m_nParity;
  m_nStopBits = other.m_nStopBits;
  m_nCloses = 0;
  m_nActive = 0;
  {
    std::lock_guard<std::mutex> theirs(other.m_lock);
    std::lock_guard<std::mutex> mine(m_lock);
    m_timeOuts = other.m_timeOuts;
    m_device = other.m_device;
  }
  // Events of its own: a Close through one copy wakes only that copy's transfers.
  m_hReadEvent = NewEvent();
  m_hWriteEvent = NewEvent();
}

CCommPort::CCommPort(const CCommPort& other) {
  CopyFrom(other);
}

CCommPort& CCommPort::operator=(const CCommPort& other) {
  if (this == &other) return *this;
  Release();
  CopyFrom(other);
  return *this;
}

void CCommPort::Release() {
  if (IsOpen()) Close();
  if (m_hReadEvent >= 0) close(m_hReadEvent);
  if (m_hWriteEvent >= 0) close(m_hWriteEvent);
  m_hReadEvent = -1;
  m_hWriteEvent = -1;
}

CCommPort::~CCommPort() {
  Release();
}

std::shared_ptr<CCommPort::Device> CCommPort::OpenDevice() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_device;
}

int CCommPort::IsOpen() const {
  return OpenDevice() != nullptr;
}

int CCommPort::Open(int) {
  if (IsOpen()) return 0;
  char path[64];
  if (!CommDevicePath(m_szDevice, path, sizeof path)) return 0;
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  // No sharing: another open of the device through this class fails, and the terminal refuses
  // further opens by others while it is held.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return 0;
  }
  ioctl(fd, TIOCEXCL);
  MakeRaw(fd);
  // A Close without a waiting transfer leaves the events signalled; a new device starts clear.
  Drain(m_hReadEvent);
  Drain(m_hWriteEvent);
  std::shared_ptr<Device> device = std::make_shared<Device>(fd);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_device = device;
  }
  SetCommParms();
  SetTimeOut(kReadTimeOutAtOpen);
  FlushBuffers();
  return 1;
}

namespace {

constexpr int kDrainStepMs = 10;
constexpr long long kDrainStallMs = 2000;   // no byte went out for this long: the line stalls
constexpr long long kDrainLimitMs = 30000;  // the longest a close waits, as a tty's close does

// Lets the bytes queued for output go out while the line keeps taking them. 1 when the queue
// is empty (or the device cannot tell), 0 when it stalled or the limit passed with bytes left.
int WaitForOutput(int fd) {
  const CommDeviceCalls& calls = CommCalls();
  long long start = calls.nowMs();
  long long progress = start;
  int queued = calls.queuedOutput(fd);
  while (queued > 0) {
    long long now = calls.nowMs();
    if (now - progress >= kDrainStallMs || now - start >= kDrainLimitMs) return 0;
    calls.sleepMs(kDrainStepMs);
    int left = calls.queuedOutput(fd);
    if (left < queued) progress = calls.nowMs();
    queued = left;
  }
  return 1;
}

}  // namespace

int CCommPort::Close() {
  std::shared_ptr<Device> device;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_device) return 1;
    device = std::move(m_device);
    m_device.reset();
    m_nCloses.fetch_add(1);
  }
  // Wake this port's waiting transfers; every transfer also sees the close at its next step.
  Signal(m_hReadEvent);
  Signal(m_hWriteEvent);
  const CommDeviceCalls& calls = CommCalls();
  calls.sleepMs(10);
  for (int i = 0; i < 1000 && m_nActive.load() > 0; ++i) calls.sleepMs(1);
  // What was written goes out; only what a stalled line cannot take is dropped, so that the
  // close itself does not wait for it again.
  if (!WaitForOutput(device->fd)) calls.discard(device->fd, TCOFLUSH);
  // A transfer still under way keeps its own share of the device, so its descriptor is neither
  // closed nor reused beneath it; a copy of the port keeps the device open for itself.
  if (device.use_count() == 1) return device->CloseNow();
  return 1;
}

void CCommPort::SetCommParms(int baud, char parity, int dataBits, int stopBits) {
  m_nBaud = baud;
  m_nDataBits = dataBits;
  switch (parity) {
    case 'E':
      m_nParity = kParityEven;
      break;
    case 'M':
      m_nParity = kParityMark;
      break;
    case 'N':
      m_nParity = kParityNone;
      break;
    case 'O':
      m_nParity = kParityOdd;
      break;
    case 'S':
      m_nParity = kParitySpace;
      break;
    default:
      break;
  }
  if (stopBits == 1) m_nStopBits = kStopOne;
  if (stopBits == 2) m_nStopBits = kStopTwo;
  SetCommParms();
}

void CCommPort::SetCommParms(const char* settings) {
  CommSettings parsed = {m_nBaud, m_nDataBits, m_nParity, m_nStopBits};
  if (!ParseCommSettings(settings, &parsed)) return;
  m_nBaud = parsed.baud;
  m_nDataBits = parsed.dataBits;
  m_nParity = parsed.parity;
  m_nStopBits = parsed.stopBits;
  SetCommParms();
}

void CCommPort::SetCommParms() {
  std::shared_ptr<Device> device = OpenDevice();
  if (!device || m_nBaud == 0) return;
  struct termios tio;
  if (tcgetattr(device->fd, &tio) != 0) return;
  if (!PutLineSettings(&tio, m_nBaud, m_nDataBits, m_nParity, m_nStopBits)) return;
  tcsetattr(device->fd, TCSANOW, &tio);
}

void CCommPort::SetTimeOut(int hundredths) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_device) return;
  unsigned int ms = hundredths < 0 ? 0 : static_cast<unsigned int>(hundredths) * 10u;
  m_timeOuts.readInterval = ms;
  m_timeOuts.readTotalMultiplier = ms;
  m_timeOuts.readTotalConstant = ms;
}

int CCommPort::GetTimeOuts(CommTimeOuts* out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (out == nullptr || !m_device) return 0;
  *out = m_timeOuts;
  return 1;
}

void CCommPort::FlushBuffers() {
  std::shared_ptr<Device> device = OpenDevice();
  if (device) CommCalls().discard(device->fd, TCIOFLUSH);
}

namespace {

// Counts a transfer in and out of a port.
class ActiveTransfer {
 public:
  explicit ActiveTransfer(std::atomic<int>* active) : m_pActive(active) { active->fetch_add(1); }
  ~ActiveTransfer() { m_pActive->fetch_sub(1); }

 private:
  std::atomic<int>* m_pActive;
};

}  // namespace

// One read or write of count bytes, waiting on the device and on the transfer's event: ends
// with count bytes, at the time-outs, with -1 on a device failure or when Close interrupts.
int CCommPort::Transfer(unsigned char* buffer, int count, int reading) {
  ActiveTransfer active(&m_nActive);
  std::shared_ptr<Device> device;
  CommTimeOuts timeOuts;
  unsigned int closes;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    device = m_device;
    timeOuts = m_timeOuts;
    closes = m_nCloses.load();
  }
  if (!device || count < 0 || (buffer == nullptr && count > 0)) return -1;
  const int fd = device->fd;
  int eventFd = reading ? m_hReadEvent : m_hWriteEvent;
  unsigned int multiplier = reading ? timeOuts.readTotalMultiplier : timeOuts.writeTotalMultiplier;
  unsigned int constant = reading ? timeOuts.readTotalConstant : timeOuts.writeTotalConstant;
  unsigned int interval = reading ? timeOuts.readInterval : 0;
  long long total = static_cast<long long>(multiplier) * count + constant;
  long long deadline = total > 0 ? MonotonicMs() + total : -1;
  long long lastByte = 0;
  int done = 0;
  while (done < count) {
    if (m_nCloses.load() != closes) return -1;  // closed since the transfer began
    ssize_t n =
        reading ? read(fd, buffer + done, count - done) : write(fd, buffer + done, count - done);
    if (n > 0) {
      done += static_cast<int>(n);
      lastByte = MonotonicMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking, so "nothing yet" is EAGAIN; an end of file means the
    // line has hung up (the remote side of a pseudo-terminal closed, a device removed).
    if (n == 0 || errno != EAGAIN) return done > 0 ? done : -1;
    long long now = MonotonicMs();
    long long wait = deadline < 0 ? -1 : deadline - now;
    if (interval > 0 && done > 0) {
      long long gap = lastByte + interval - now;
      if (wait < 0 || gap < wait) wait = gap;
    }
    if (deadline >= 0 && wait <= 0) break;
    if (interval > 0 && done > 0 && wait <= 0) break;
    struct pollfd fds[2] = {{fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0},
                            {eventFd, POLLIN, 0}};
    int ready =
        poll(fds, eventFd >= 0 ? 2 : 1, wait > INT32_MAX ? INT32_MAX : static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) return -1;
    if (m_nCloses.load() != closes || (ready > 0 && (fds[1].revents & POLLIN) != 0)) {
      Drain(eventFd);
      return -1;
    }
  }
  return done;
}

int CCommPort::Read(char* buffer, int count, int) {
  return Transfer(reinterpret_cast<unsigned char*>(buffer), count, 1);
}

int CCommPort::Read(unsigned char* buffer, int count, int) {
  return Transfer(buffer, count, 1);
}

int CCommPort::Write(const char* buffer, int count, int) {
  return Transfer(reinterpret_cast<unsigned char*>(const_cast<char*>(buffer)), count, 0);
}

int CCommPort::Write(const unsigned char* buffer, int count, int) {
  return Transfer(const_cast<unsigned char*>(buffer), count, 0);
}

int CCommPort::WriteString(const char* text, int ignored) {
  if (text == nullptr) return -1;
  size_t length = strlen(text);
  if (length > INT32_MAX) return -1;
  return Write(text, static_cast<int>(length), ignored);
}
