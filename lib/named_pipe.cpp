// CNamedPipe on local stream sockets: every server instance is a listening socket with room
// for one waiting client, found by clients in the pipe's directory; strings are cut at NUL.
#include "lib/named_pipe.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/monotonic_time.h"

// One open pipe end, shared by an object and its copies; the last holder's release closes it
// (and removes a server instance's socket file).
struct PipeInstance {
  int server = 0;     // 1: a server instance
  int listenFd = -1;  // server: the instance's listening socket
  int fd = -1;        // the connection; -1 while a server instance waits for its client
  int busy = 0;       // server: the socket file carries the ".busy" name
  int peerGone = 0;   // the other end has closed
  char dir[sizeof(sockaddr_un::sun_path)] = {};
  char id[32] = {};

  PipeInstance() = default;
  PipeInstance(const PipeInstance&) = delete;
  PipeInstance& operator=(const PipeInstance&) = delete;
  ~PipeInstance();
};

namespace {

constexpr int kMaxInstancesUnlimited = 255;
constexpr size_t kReceiveLimit = 1 << 20;  // bytes kept without a terminator among them
constexpr int kFlushLimitMs = 1000;        // the pipe's default time-out
constexpr int kBusyRetryMs = 20;           // how often a waiting client looks for a free instance
constexpr char kBusySuffix[] = ".busy";
constexpr int kNameField = 40;

std::atomic<unsigned int> g_nextInstance{0};

// Waits up to ms (negative: no limit) for the events on fd; returns the revents, 0 on time-out.
short WaitFor(int fd, short events, long long ms) {
  struct pollfd p = {fd, events, 0};
  long long deadline = ms < 0 ? -1 : MonotonicMs() + ms;
  for (;;) {
    long long left = deadline < 0 ? -1 : deadline - MonotonicMs();
    if (deadline >= 0 && left < 0) left = 0;
    int n = poll(&p, 1, left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left));
    if (n > 0) return p.revents;
    if (n < 0 && errno != EINTR) return POLLERR;
    if (n == 0 && deadline >= 0 && MonotonicMs() >= deadline) return 0;
  }
}

int Join(char* out, int size, const char* dir, const char* name, const char* suffix = "") {
  int n = snprintf(out, size, "%s/%s%s", dir, name, suffix);
  return n > 0 && n < size;
}

int MakeAddress(const char* path, sockaddr_un* address) {
  memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (strlen(path) >= sizeof address->sun_path) {
    errno = ENAMETOOLONG;
    return 0;
  }
  strcpy(address->sun_path, path);
  return 1;
}

// The process that made an instance still runs (instance names begin with its id).
int OwnerAlive(const char* entry) {
  long pid = strtol(entry, nullptr, 10);
  if (pid <= 0) return 0;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool IsBusyName(const char* entry) {
  size_t length = strlen(entry);
  size_t suffix = strlen(kBusySuffix);
  return length > suffix && strcmp(entry + length - suffix, kBusySuffix) == 0;
}

// Takes the lock that keeps creating, counting and removing instances apart. Returns the lock
// descriptor, or -1.
int LockPipes() {
  char root[sizeof(sockaddr_un::sun_path)];
  char path[sizeof root + 16];
  if (!PipeRoot(root, sizeof root) || !Join(path, sizeof path, root, ".lock")) return -1;
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

void Unlock(int lockFd) {
  if (lockFd >= 0) close(lockFd);
}

// Counts the instances of the pipe in dir whose makers still run; removes those left behind.
int CountInstances(const char* dir) {
  DIR* d = opendir(dir);
  if (d == nullptr) return 0;
  int count = 0;
  while (struct dirent* entry = readdir(d)) {
    if (entry->d_name[0] == '.') continue;
    if (OwnerAlive(entry->d_name)) {
      ++count;
    } else {
      char path[sizeof(sockaddr_un::sun_path) + 64];
      if (Join(path, sizeof path, dir, entry->d_name)) unlink(path);
    }
  }
  closedir(d);
  return count;
}

// Creates a new server instance of the pipe in dir. Returns it, or null with errno set.
std::shared_ptr<PipeInstance> CreateInstance(const char* dir, int maxInstances, int publicPipe) {
  if (maxInstances < 1) {
    errno = EINVAL;
    return nullptr;
  }
  int lockFd = LockPipes();
  if (lockFd < 0) return nullptr;
  std::shared_ptr<PipeInstance> instance;
  int fd = -1;
  char temporary[sizeof(sockaddr_un::sun_path) + 64];
  char final[sizeof temporary];
  char id[32];
  snprintf(id, sizeof id, "%ld.%u", static_cast<long>(getpid()), g_nextInstance.fetch_add(1));
  sockaddr_un address;
  do {
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) break;
    if (maxInstances < kMaxInstancesUnlimited && CountInstances(dir) >= maxInstances) {
      errno = EBUSY;
      break;
    }
    // Bound under a hidden name, given its access rights and then its real name, so that no
    // client meets a socket that is not ready.
    if (!Join(temporary, sizeof temporary, dir, ".new.", id) ||
        !Join(final, sizeof final, dir, id) || !MakeAddress(final, &address) ||
        !MakeAddress(temporary, &address)) {
      break;
    }
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    unlink(temporary);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
    // Room for exactly one waiting client: a second one is refused at once, which is how
    // clients learn that this instance is taken.
    if (chmod(temporary, publicPipe ? 0666 : 0600) != 0 || listen(fd, 0) != 0 ||
        rename(temporary, final) != 0) {
      unlink(temporary);
      break;
    }
    instance = std::make_shared<PipeInstance>();
    instance->server = 1;
    instance->listenFd = fd;
    instance->fd = -1;
    snprintf(instance->dir, sizeof instance->dir, "%s", dir);
    snprintf(instance->id, sizeof instance->id, "%s", id);
  } while (false);
  int saved = errno;
  if (instance == nullptr && fd >= 0) close(fd);
  Unlock(lockFd);
  errno = saved;
  return instance;
}

// The instance's socket file, under its free or its busy name.
int InstancePath(const PipeInstance* instance, int busy, char* out, int size) {
  return Join(out, size, instance->dir, instance->id, busy ? kBusySuffix : "");
}

void MarkBusy(PipeInstance* instance, int busy) {
  if (instance->busy == busy) return;
  char from[sizeof(sockaddr_un::sun_path) + 64];
  char to[sizeof from];
  if (InstancePath(instance, instance->busy, from, sizeof from) &&
      InstancePath(instance, busy, to, sizeof to) && rename(from, to) == 0) {
    instance->busy = busy;
  }
}

// Takes the client waiting in the instance's queue, waiting up to ms for one (negative: no
// limit). Returns 1 when the instance has its client.
int AcceptClient(PipeInstance* instance, long long ms) {
  if (instance->fd >= 0) {
    // Connected already, unless the client has gone: such an instance takes no new client
    // until it has been disconnected.
    struct pollfd p = {instance->fd, POLLRDHUP, 0};
    int gone = instance->peerGone ||
               (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0);
    if (gone) errno = EPIPE;
    return gone ? 0 : 1;
  }
  long long deadline = ms < 0 ? -1 : MonotonicMs() + ms;
  for (;;) {
    long long left = deadline < 0 ? -1 : deadline - MonotonicMs();
    if (deadline >= 0 && left < 0) left = 0;
    short events = WaitFor(instance->listenFd, POLLIN, left);
    if (events & POLLIN) {
      // The queue holds its one client, so nobody else can come in while the socket file
      // takes its busy name; after the rename no new client finds it.
      MarkBusy(instance, 1);
      int fd = accept4(instance->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        instance->fd = fd;
        instance->peerGone = 0;
        return 1;
      }
      MarkBusy(instance, 0);
    }
    if (events & (POLLERR | POLLNVAL)) return 0;
    if (deadline >= 0 && MonotonicMs() >= deadline) {
      errno = ETIMEDOUT;
      return 0;
    }
  }
}

// Tries once to open a free instance of the pipe in dir. Returns a client end, or null with
// errno ENOENT (no instance at all) or EBUSY (every instance taken).
std::shared_ptr<PipeInstance> OpenFreeInstance(const char* dir) {
  DIR* d = opendir(dir);
  if (d == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  int sawBusy = 0;
  int fd = -1;
  while (struct dirent* entry = readdir(d)) {
    if (entry->d_name[0] == '.') continue;
    if (IsBusyName(entry->d_name)) {
      if (OwnerAlive(entry->d_name)) sawBusy = 1;
      continue;
    }
    char path[sizeof(sockaddr_un::sun_path) + 64];
    sockaddr_un address;
    if (!Join(path, sizeof path, dir, entry->d_name) || !MakeAddress(path, &address)) continue;
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    // EAGAIN: another client waits there; ENOENT: it has just been taken.
    if (errno == EAGAIN || errno == ENOENT || OwnerAlive(entry->d_name)) sawBusy = 1;
    close(fd);
    fd = -1;
  }
  closedir(d);
  if (fd < 0) {
    errno = sawBusy ? EBUSY : ENOENT;
    return nullptr;
  }
  auto instance = std::make_shared<PipeInstance>();
  instance->fd = fd;
  return instance;
}

bool IsLocalMachine(const char* machine) {
  if (machine[0] == '\0' || strcmp(machine, ".") == 0 || strcasecmp(machine, "localhost") == 0) {
    return true;
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  char* dot = strchr(host, '.');
  if (dot != nullptr) *dot = '\0';
  return strcasecmp(machine, host) == 0;
}

// Copies text into a name field; 0 (field untouched) when it does not fit.
int CopyField(char* field, const char* text) {
  size_t length = strlen(text);
  if (length >= static_cast<size_t>(kNameField)) return 0;
  memcpy(field, text, length + 1);
  return 1;
}

}  // namespace

PipeInstance::~PipeInstance() {
  if (fd >= 0) close(fd);
  if (server) {
    int lockFd = LockPipes();
    char path[sizeof(sockaddr_un::sun_path) + 64];
    if (InstancePath(this, busy, path, sizeof path)) unlink(path);
    if (listenFd >= 0) close(listenFd);
    rmdir(dir);  // only succeeds for the last instance of the pipe
    Unlock(lockFd);
  }
}

int PipeRoot(char* out, int size) {
  const char* configured = getenv("DEDUREVAD_PIPE_DIR");
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  int n;
  int own = 0;
  if (configured != nullptr && configured[0] != '\0') {
    n = snprintf(out, size, "%s", configured);
  } else if (runtime != nullptr && runtime[0] == '/') {
    n = snprintf(out, size, "%s/dedurevad-pipes", runtime);
  } else {
    n = snprintf(out, size, "/tmp/dedurevad-pipes-%ld", static_cast<long>(geteuid()));
    own = 1;
  }
  if (n <= 0 || n >= size) return 0;
  if (mkdir(out, 0755) != 0 && errno != EEXIST) return 0;
  struct stat info;
  if (lstat(out, &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  // The default directory in /tmp must be this user's own and closed to others' writes.
  if (own && (info.st_uid != geteuid() || (info.st_mode & 022) != 0)) {
    errno = EACCES;
    return 0;
  }
  return 1;
}

int PipeDirectory(const char* name, char* out, int size) {
  if (name == nullptr || name[0] == '\0') return 0;
  char root[sizeof(sockaddr_un::sun_path)];
  if (!PipeRoot(root, sizeof root)) return 0;
  char escaped[3 * kNameField + 1];
  int n = 0;
  for (const char* p = name; *p != '\0' && n < 3 * kNameField - 3; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == '%' || c < 0x20 || (p == name && c == '.')) {
      n += snprintf(escaped + n, sizeof escaped - n, "%%%02x", c);
    } else {
      escaped[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : *p;
    }
  }
  escaped[n] = '\0';
  // Room for the instance names below it.
  int written = snprintf(out, size, "%s/%s", root, escaped);
  if (written <= 0 || written + 32 >= size ||
      written + 32 >= static_cast<int>(sizeof(sockaddr_un::sun_path))) {
    errno = ENAMETOOLONG;
    return 0;
  }
  return 1;
}

CNamedPipe::CNamedPipe()
    : m_szMachine{},
      m_szName{},
      m_nRole(kPipeNoRole),
      m_nState(0),
      m_nCount(0),
      m_bPublic(0),
      m_hPipe(nullptr),
      m_nStringLimit(0) {}

CNamedPipe::CNamedPipe(const CNamedPipe& other)
    : m_nRole(other.m_nRole),
      m_nState(other.m_nState.load()),
      m_nCount(other.m_nCount),
      m_bPublic(other.m_bPublic),
      m_hPipe(other.m_hPipe),
      m_receive(other.m_receive),
      m_nStringLimit(other.m_nStringLimit) {
  memcpy(m_szMachine, other.m_szMachine, sizeof m_szMachine);
  memcpy(m_szName, other.m_szName, sizeof m_szName);
}

CNamedPipe& CNamedPipe::operator=(const CNamedPipe& other) {
  if (this == &other) return *this;
  memcpy(m_szMachine, other.m_szMachine, sizeof m_szMachine);
  memcpy(m_szName, other.m_szName, sizeof m_szName);
  m_nRole = other.m_nRole;
  m_nState = other.m_nState.load();
  m_nCount = other.m_nCount;
  m_bPublic = other.m_bPublic;
  m_hPipe = other.m_hPipe;
  m_receive = other.m_receive;
  m_nStringLimit = other.m_nStringLimit;
  return *this;
}

CNamedPipe::~CNamedPipe() {
  Release();
}

void CNamedPipe::Release() {
  m_hPipe.reset();
}

int CNamedPipe::InitServer(const char* name) {
  if (name == nullptr || !CopyField(m_szName, name)) return 0;
  m_nRole = kPipeServer;
  return 1;
}

int CNamedPipe::InitClient(const char* machine, const char* name) {
  if (name == nullptr || strlen(name) >= sizeof m_szName) return 0;
  if (machine != nullptr && strlen(machine) >= sizeof m_szMachine) return 0;
  CopyField(m_szName, name);
  CopyField(m_szMachine, machine != nullptr ? machine : "");
  m_nRole = kPipeClient;
  return 1;
}

void CNamedPipe::SetPublic() {
  m_bPublic = 1;
}

int CNamedPipe::ServerConnect(int maxInstances, int publicPipe, long long waitMs) {
  if (m_nState == 0 && m_hPipe == nullptr) {
    char dir[sizeof(sockaddr_un::sun_path)];
    if (!PipeDirectory(m_szName, dir, sizeof dir)) {
      if (errno == 0) errno = EINVAL;
      return 0;
    }
    m_hPipe = CreateInstance(dir, maxInstances, publicPipe);
    if (m_hPipe == nullptr) return 0;
  }
  if (m_hPipe == nullptr || !m_hPipe->server) return 0;
  m_nState = 1;
  if (!AcceptClient(m_hPipe.get(), waitMs)) return 0;
  m_nState = 2;
  ++m_nCount;
  return 1;
}

int CNamedPipe::ClientConnect(long long waitMs) {
  // A reconnect starts from nothing: the old connection goes whether or not a new one comes.
  Release();
  if (!IsLocalMachine(m_szMachine)) {
    m_nState = 0;
    errno = EHOSTUNREACH;
    return 0;
  }
  char dir[sizeof(sockaddr_un::sun_path)];
  if (!PipeDirectory(m_szName, dir, sizeof dir)) {
    m_nState = 0;
    errno = ENOENT;
    return 0;
  }
  std::shared_ptr<PipeInstance> instance = OpenFreeInstance(dir);
  if (instance == nullptr && errno == EBUSY && waitMs != 0) {
    m_nState = 1;
    long long deadline = waitMs < 0 ? -1 : MonotonicMs() + waitMs;
    while (instance == nullptr && errno == EBUSY) {
      if (deadline >= 0 && MonotonicMs() >= deadline) {
        errno = ETIMEDOUT;
        break;
      }
      PauseMs(kBusyRetryMs);
      instance = OpenFreeInstance(dir);
    }
  }
  if (instance == nullptr) {
    m_nState = 0;
    return 0;
  }
  m_hPipe = std::move(instance);
  m_nState = 2;
  ++m_nCount;
  return 1;
}

int CNamedPipe::Connect(int maxInstances, int wait) {
  if (m_nRole == kPipeServer) return ServerConnect(maxInstances, m_bPublic, wait ? -1 : 0);
  if (m_nRole == kPipeClient) return ClientConnect(wait ? -1 : 0);
  return 0;
}

int CNamedPipe::Connect(int maxInstances, const char*, int timeOut) {
  // Tenths of a second; the client's wait is reckoned in unsigned 32-bit milliseconds.
  if (m_nRole == kPipeServer) {
    long long waitMs = timeOut == -1 ? -1 : (timeOut < 0 ? 0 : timeOut * 100LL);
    if (ServerConnect(maxInstances, 0, waitMs)) return 1;
    int saved = errno;
    Disconnect();
    errno = saved;
    return 0;
  }
  if (m_nRole == kPipeClient) {
    long long waitMs = static_cast<unsigned int>(timeOut) * 100u;
    if (ClientConnect(waitMs)) return 1;
    int saved = errno;
    Disconnect();
    errno = saved;
    return 0;
  }
  Disconnect();
  return 0;
}

int CNamedPipe::Disconnect() {
  if (m_nRole != kPipeServer && m_nRole != kPipeClient) return 0;
  Release();
  m_nState = 0;
  return 1;
}

int CNamedPipe::IsConnected() {
  if (m_nState != 2 || m_hPipe == nullptr || m_hPipe->fd < 0 || m_hPipe->peerGone) return 0;
  struct pollfd p = {m_hPipe->fd, POLLRDHUP, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
    return 0;
  }
  return 1;
}

// Moves every byte waiting on the connection into the receive buffer (up to its limit).
// Returns 1 when there is a connection to read from.
int CNamedPipe::ReceiveAvailable() {
  if (m_hPipe == nullptr || m_hPipe->fd < 0) return 0;
  char chunk[4096];
  while (m_receive.size() < kReceiveLimit) {
    size_t room = kReceiveLimit - m_receive.size();
    ssize_t n = recv(m_hPipe->fd, chunk, room < sizeof chunk ? room : sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      m_receive.insert(m_receive.end(), chunk, chunk + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m_hPipe->peerGone = 1;
    break;
  }
  return 1;
}

bool CNamedPipe::Holds(char c) const {
  return !m_receive.empty() && memchr(m_receive.data(), c, m_receive.size()) != nullptr;
}

int CNamedPipe::TestChar(char c) {
  ReceiveAvailable();
  return Holds(c);
}

int CNamedPipe::TestCharOvl(char c) {
  if (!ReceiveAvailable()) return 0;
  return Holds(c);
}

int CNamedPipe::ReadChar(char* out) {
  if (m_hPipe == nullptr || out == nullptr) return 0;
  TestChar(0);
  if (m_receive.empty()) return 0;
  *out = m_receive.front();
  m_receive.erase(m_receive.begin());
  return 1;
}

int CNamedPipe::TakeString(char* out) {
  if (!Holds(0)) return 0;
  char* end = static_cast<char*>(memchr(m_receive.data(), 0, m_receive.size()));
  size_t length = static_cast<size_t>(end - m_receive.data());
  size_t copied = length;
  if (m_nStringLimit > 0 && copied > m_nStringLimit - 1) copied = m_nStringLimit - 1;
  memcpy(out, m_receive.data(), copied);
  out[copied] = '\0';
  m_receive.erase(m_receive.begin(), m_receive.begin() + static_cast<long>(length + 1));
  return 1;
}

// True while a terminator may still arrive: there is a connection whose other end is there, and
// the receive buffer has room.
bool CNamedPipe::CanStillArrive() {
  return m_hPipe != nullptr && m_hPipe->fd >= 0 && !m_hPipe->peerGone &&
         m_receive.size() < kReceiveLimit;
}

int CNamedPipe::ReadString(char* out, int wait) {
  if (m_hPipe == nullptr || out == nullptr) return 0;
  while (!TestChar(0)) {
    if (wait == 0 || !CanStillArrive()) return 0;
    // The pause between tests ends early when bytes arrive.
    WaitFor(m_hPipe->fd, POLLIN | POLLRDHUP, 1000);
  }
  return TakeString(out);
}

int CNamedPipe::ReadString(char* out, const char*, int timeOut) {
  if (m_hPipe == nullptr || out == nullptr) return 0;
  long long deadline = timeOut > 0 ? MonotonicMs() + timeOut * 100LL : -1;
  while (!TestCharOvl(0)) {
    if (timeOut == 0 || !CanStillArrive()) return 0;
    long long step = 100;
    if (deadline >= 0) {
      long long left = deadline - MonotonicMs();
      if (left <= 0) return 0;
      if (left < step) step = left;
    }
    WaitFor(m_hPipe->fd, POLLIN | POLLRDHUP, step);
  }
  return TakeString(out);
}

int CNamedPipe::WriteBytes(const char* bytes, unsigned long count, int flush) {
  if (m_hPipe == nullptr || !IsConnected() || (bytes == nullptr && count > 0)) return 0;
  int fd = m_hPipe->fd;
  unsigned long done = 0;
  while (done < count) {
    ssize_t n = send(fd, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<unsigned long>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return 0;
    short events = WaitFor(fd, POLLOUT, -1);
    if (events & (POLLHUP | POLLERR | POLLNVAL)) return 0;
  }
  if (flush && m_hPipe->server) {
    // The flush: wait until the client has taken what was sent (bytes still counted against
    // this end are not yet read), the client has gone, or the pipe's default time-out.
    long long deadline = MonotonicMs() + kFlushLimitMs;
    int unread = 0;
    while (ioctl(fd, TIOCOUTQ, &unread) == 0 && unread > 0 && MonotonicMs() < deadline) {
      struct pollfd p = {fd, POLLRDHUP, 0};
      if (poll(&p, 1, 5) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) break;
    }
  }
  return 1;
}

int CNamedPipe::WriteChar(char c) {
  return WriteBytes(&c, 1, 0);
}

int CNamedPipe::WriteString(const char* text) {
  if (text == nullptr) return 0;
  return WriteBytes(text, strlen(text) + 1, 1);
}

int CNamedPipe::WriteBuffer(const char* bytes, unsigned long count) {
  return WriteBytes(bytes, count, 1);
}
