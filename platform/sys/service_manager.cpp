// Datagrams to the service manager's notification socket and the environment that names it.
#include "platform/sys/service_manager.h"

#include <stddef.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/unique_fd.h"

namespace {
// Taken once before the threads start; read without a lock afterwards.
std::string g_notifySocket;
// Written by TakeServiceManagerEnvironment and read from worker threads, hence atomic.
std::atomic<long long> g_watchdogUsec{0};
std::atomic<bool> g_journalStream{false};
std::string g_journalStreamText;

// A decimal number without sign that fills text; false otherwise.
bool ParseDecimal(const char* text, unsigned long long* value) {
  // The leading-digit check rejects empty text, blanks and signs, which strtoull would accept (it
  // would wrap "-1" to a huge value).
  if (!text || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  *value = strtoull(text, &end, 10);
  // errno catches overflow (ERANGE); *end must be the terminator, so "12ab" fails.
  return errno == 0 && *end == '\0';
}

long long ReadWatchdogUsec() {
  unsigned long long usec = 0, pid = 0;
  // A zero interval means no keep-alive is wanted.
  if (!ParseDecimal(getenv("WATCHDOG_USEC"), &usec) || usec == 0) return 0;
  const char* pidText = getenv("WATCHDOG_PID");
  // An unset WATCHDOG_PID is accepted; a set one must name this process.
  if (pidText && (!ParseDecimal(pidText, &pid) || pid != static_cast<unsigned long long>(getpid())))
    return 0;
  // Values are capped at 2^62 so the conversion to signed never overflows, e.g. 2^63 gives 2^62.
  return usec > (1ULL << 62) ? (1LL << 62) : static_cast<long long>(usec);
}
}  // namespace

void TakeServiceManagerEnvironment() {
  const char* socketName = getenv("NOTIFY_SOCKET");
  g_notifySocket = socketName ? socketName : "";
  // The interval is ignored when there is no socket to send keep-alives to.
  g_watchdogUsec = g_notifySocket.empty() ? 0 : ReadWatchdogUsec();
  const char* journal = getenv("JOURNAL_STREAM");
  g_journalStreamText = journal ? journal : "";
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");
  unsetenv("WATCHDOG_PID");
  // Cleared first so that a later call whose checks fail does not keep an earlier true.
  g_journalStream = false;
  unsigned long long device = 0, inode = 0;
  size_t colon = g_journalStreamText.find(':');
  struct stat st;
  // E.g. "8:12345" is device 8, inode 12345; if stderr was redirected since, its fstat no longer
  // matches.
  if (colon != std::string::npos &&
      ParseDecimal(g_journalStreamText.substr(0, colon).c_str(), &device) &&
      ParseDecimal(g_journalStreamText.substr(colon + 1).c_str(), &inode) &&
      fstat(STDERR_FILENO, &st) == 0)
    g_journalStream = st.st_dev == device && st.st_ino == inode;
}

bool HasServiceManager() {
  return !g_notifySocket.empty();
}

bool NotifyServiceManager(const char* state) {
  const std::string& name = g_notifySocket;
  // An abstract name begins with '@'; a path must be absolute. Either fits sun_path.
  if (name.empty() || (name[0] != '@' && name[0] != '/')) return false;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (name.size() > sizeof address.sun_path) return false;
  memcpy(address.sun_path, name.data(), name.size());
  // An abstract name's leading '@' becomes the NUL byte that marks the abstract namespace.
  if (name[0] == '@') address.sun_path[0] = '\0';
  // The length counts only the name's bytes, since an abstract name has no terminator and every
  // byte counts.
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  if (name[0] == '/' && name.size() < sizeof address.sun_path) ++length;  // the closing NUL
  // SOCK_NONBLOCK makes sendto fail rather than wait when the receiver's queue is full.
  UniqueFd sock(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!sock.IsOpen()) return false;
  size_t size = strlen(state);
  ssize_t sent;
  do {
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
    sent = sendto(sock.Get(), state, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                  length);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

long long ServiceWatchdogUsec() {
  return g_watchdogUsec.load();
}

long long MonotonicUsec() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // E.g. 5 s and 250000000 ns give 5250000 µs.
  return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool StderrIsJournalStream() {
  return g_journalStream.load();
}
