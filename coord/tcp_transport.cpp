// The socket transport: IPv4 TCP sockets with bounded, shutdown-aware waits, host resolution
// and the message framing shared by the request server and the watchdog.
#include "coord/tcp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/settings.h"
#include "platform/net/socket_library.h"
#include "platform/sys/env.h"

namespace {

// Kept per thread, so each worker sees the error of its own last call; ask TcpLastError on the
// same thread before another call of this layer changes it.
thread_local int t_lastError = 0;

int Fail(int result, int error) {
  t_lastError = error;
  return result;
}

void CloseHandle(TcpSocket* sock) {
  if (sock->handle >= 0) close(sock->handle);
  sock->handle = -1;
}

// Waits for fd to become readable within waitMs (negative: no limit). 1 ready, 0 ran out,
// -1 failed or shutdown; the last error says which.
int WaitForData(int fd, int waitMs) {
  int ready = WaitReadable(fd, waitMs);
  // A failed wait with errno 0 is still reported as EINTR, so error 0 is left only for a wait that
  // ran out; AcceptConnection reads -2 with error 0 as the sign to wait again with the socket kept
  // open.
  if (ready < 0) t_lastError = errno != 0 ? errno : EINTR;
  if (ready == 0) t_lastError = 0;
  return ready;
}

void CopyHostName(TcpHostEntry* entry, const char* name) {
  strncpy(entry->name, name ? name : "", kTcpHostNameSize - 1);
  entry->name[kTcpHostNameSize - 1] = '\0';
}

// Reverse lookup of a dotted address. true when the resolver knows a name for it.
bool ReverseLookup(in_addr address, TcpHostEntry* entry) {
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr = address;
  char name[NI_MAXHOST] = {};
  // NI_NAMEREQD makes the lookup fail when no name is known, rather than handing back the dotted
  // text, so false means unreversed.
  if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, name, sizeof name, nullptr, 0,
                  NI_NAMEREQD) != 0)
    return false;
  CopyHostName(entry, name);
  entry->addressType = AF_INET;
  entry->addressLength = 4;
  entry->addressCount = 1;
  entry->addresses[0] = address;
  return true;
}

// Name lookup. true when at least one IPv4 address was found.
bool NameLookup(const char* host, TcpHostEntry* entry) {
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return false;
  CopyHostName(entry, list->ai_canonname ? list->ai_canonname : host);
  // Stores at most kTcpHostAddresses (8) addresses in resolver order and skips any non-IPv4
  // answer; addressCount starts at 0 because TcpResolveHost cleared entry.
  for (addrinfo* ai = list; ai && entry->addressCount < kTcpHostAddresses; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET) continue;
    entry->addresses[entry->addressCount++] =
        reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
  }
  freeaddrinfo(list);
  if (entry->addressCount == 0) return false;
  entry->addressType = AF_INET;
  entry->addressLength = 4;
  return true;
}

}  // namespace

int TcpTimeoutMs(int timeout) {
  if (timeout <= 0) return -1;
  // Whole seconds come from timeout / 10, and the tenth digit in 100 us steps is rounded up to a
  // millisecond: 36000 gives 3,600,000 ms, 3000 gives 300,000 ms, and 25 gives 2000 + 1 = 2001 ms.
  return (timeout / 10) * 1000 + ((timeout % 10) * 100 + 999) / 1000;
}

int TcpLastError() {
  return t_lastError;
}

int TcpCreate(TcpSocket* sock) {
  sock->handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock->handle < 0) return Fail(-1, errno);
  return 0;
}

int TcpBind(TcpSocket* sock, int port) {
  if (TcpCreate(sock) != 0) return -1;
  // The port is bound again right after the previous connection was closed here.
  int on = 1;
  // SO_REUSEADDR lets the bind succeed while connections of an earlier listener are still in
  // TIME_WAIT; its result is not checked.
  setsockopt(sock->handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sock->address = {};
  sock->address.sin_family = AF_INET;
  sock->address.sin_port = htons(static_cast<uint16_t>(port));
  sock->address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(sock->handle, reinterpret_cast<sockaddr*>(&sock->address), sizeof sock->address) != 0) {
    int error = errno;
    CloseHandle(sock);
    return Fail(-1, error);
  }
  return 0;
}

int TcpAccept(TcpSocket* sock, int timeout) {
  // On any failure the listening socket stays open in sock; only an accepted connection closes it
  // and takes its place.
  if (TcpListen(sock, 1) != 0) return -1;
  TcpSocket conn;
  int result = TcpAcceptNext(sock, &conn, timeout);
  if (result != 0) return result;
  close(sock->handle);
  sock->handle = conn.handle;
  return 0;
}

int TcpListen(TcpSocket* sock, int backlog) {
  if (sock->handle < 0) return Fail(-1, EBADF);
  if (listen(sock->handle, backlog) != 0) return Fail(-1, errno);
  // A client that gives up between the wait and the accept must not leave accept blocking.
  int flags = fcntl(sock->handle, F_GETFL, 0);
  if (flags < 0 || fcntl(sock->handle, F_SETFL, flags | O_NONBLOCK) != 0) return Fail(-1, errno);
  return 0;
}

int TcpAcceptNext(TcpSocket* listener, TcpSocket* conn, int timeout) {
  if (listener->handle < 0) return Fail(-2, EBADF);
  const int limitMs = TcpTimeoutMs(timeout);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int waitMs = limitMs;
    if (limitMs >= 0) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
      // The limit is measured once from start, so retries after a vanished client share it: with
      // 5000 ms and 1200 ms spent, the next wait is 3800 ms, and once the limit is spent the wait
      // is 0, a single check.
      waitMs = spent >= limitMs ? 0 : limitMs - static_cast<int>(spent);
    }
    // Even without a limit the wait goes through WaitReadable, so that shutdown ends it.
    if (WaitForData(listener->handle, waitMs) != 1) return -2;
    sockaddr_in client = {};
    socklen_t clientLength = sizeof client;
    int fd = accept4(listener->handle, reinterpret_cast<sockaddr*>(&client), &clientLength,
                     SOCK_CLOEXEC);
    if (fd >= 0) {
      *conn = TcpSocket();
      conn->handle = fd;
      // Otherwise conn->address stays zeroed from TcpSocket(), so the client reads as 0.0.0.0.
      if (clientLength == sizeof client && client.sin_family == AF_INET) conn->address = client;
      return 0;
    }
    // The client went away before it was taken: wait for the next one.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
    // Other accept errors give -3 with errno kept, which AcceptConnection sorts into listener
    // faults, shortages and the rest.
    return Fail(-3, errno);
  }
}

int TcpResolveHost(const char* host, int resolveHosts, in_addr* address, TcpHostEntry* entry) {
  *entry = TcpHostEntry();
  in_addr_t numeric = inet_addr(host ? host : "");
  if (numeric != INADDR_NONE) {
    address->s_addr = numeric;
    if (resolveHosts == 0) return TCP_RESOLVE_NUMERIC;
    // When no name is known, the dotted address is still used and only the entry stays empty.
    if (!ReverseLookup(*address, entry)) return TCP_RESOLVE_UNREVERSED;
    *address = entry->addresses[0];
    return TCP_RESOLVE_REVERSED;
  }
  if (host == nullptr || host[0] == '\0' || !NameLookup(host, entry)) {
    *entry = TcpHostEntry();
    // Clears whatever NameLookup wrote and reports EHOSTUNREACH.
    return Fail(TCP_RESOLVE_FAILED, EHOSTUNREACH);
  }
  *address = entry->addresses[0];
  return TCP_RESOLVE_BY_NAME;
}

int TcpConnect(TcpSocket* sock, const char* host, int port) {
  in_addr address = {};
  // Resolution comes first, so a host that cannot be resolved returns -1 and leaves the socket and
  // its connectFailed mark as they were.
  if (TcpResolveHost(host, g_settings.ResolveHosts.load(), &address, &sock->hostEntry) ==
      TCP_RESOLVE_FAILED)
    return -1;
  // A handle whose connect failed is replaced by a fresh socket; an open handle without that mark
  // is reused.
  if (sock->handle >= 0 && sock->connectFailed) CloseHandle(sock);
  sock->connectFailed = false;
  if (sock->handle < 0 && TcpCreate(sock) != 0) return -1;
  sock->address = {};
  sock->address.sin_family = AF_INET;
  sock->address.sin_port = htons(static_cast<uint16_t>(port));
  sock->address.sin_addr = address;
  if (ConnectWithin(sock->handle, &sock->address, kTcpConnectLimitMs) != 0) {
    sock->connectFailed = true;
    return Fail(-1, errno);
  }
  return 0;
}

int TcpSend(TcpSocket* sock, const char* text) {
  if (sock->handle < 0) return Fail(-1, EBADF);
  // The terminating NUL is sent too: "OK\rhost" of 7 characters goes out as 8 bytes, and the
  // receiver finds its end with TcpTextLength.
  size_t len = strlen(text) + 1;
  // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
  ssize_t sent = send(sock->handle, text, len, MSG_NOSIGNAL);
  if (sent < 0) return Fail(-1, errno);
  if (static_cast<size_t>(sent) != len) return Fail(-1, EMSGSIZE);
  return 0;
}

int TcpReceive(TcpSocket* sock, char* buf, int size, int timeout, int* received) {
  if (received) *received = 0;
  if (sock->handle < 0 || size <= 0) return Fail(-1, EBADF);
  if (WaitForData(sock->handle, TcpTimeoutMs(timeout)) != 1) return -1;
  // One recv only, so received holds what the first read returned, at most size bytes.
  ssize_t n = recv(sock->handle, buf, static_cast<size_t>(size), 0);
  if (n < 0) return Fail(-1, errno);
  if (n == 0) return Fail(-1, 0);
  if (received) *received = static_cast<int>(n);
  return 0;
}

int TcpClose(TcpSocket* sock) {
  if (sock->handle < 0) return Fail(-1, EBADF);
  int fd = TcpReleaseForLinger(sock);
  GetEnv()->Sleep(kTcpCloseLingerMs);
  return close(fd) == 0 ? 0 : Fail(-1, errno);
}

int TcpReleaseForLinger(TcpSocket* sock) {
  int fd = sock->handle;
  // SHUT_WR sends the end of the stream after the data already queued, so the client reads the
  // reply and then the close.
  if (fd >= 0) shutdown(fd, SHUT_WR);
  sock->handle = -1;
  return fd;
}

int TcpReset(TcpSocket* sock) {
  if (sock->handle < 0) return -1;
  // Linger on with a zero time makes close drop unsent data and send a reset instead of the usual
  // end of stream.
  linger abortive = {1, 0};
  setsockopt(sock->handle, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  int result = close(sock->handle);
  sock->handle = -1;
  return result == 0 ? 0 : Fail(-1, errno);
}

int TcpLocalPort(const TcpSocket* sock) {
  sockaddr_in sa = {};
  socklen_t len = sizeof sa;
  if (sock->handle < 0 || getsockname(sock->handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return -1;
  return ntohs(sa.sin_port);
}

int TcpTextLength(const char* buf, int len) {
  const void* nul = len > 0 ? memchr(buf, '\0', static_cast<size_t>(len)) : nullptr;
  // The 5 bytes "ab", NUL, "cd" give 2; 5 bytes with no NUL give 5; a len of 0 or less gives 0.
  return nul ? static_cast<int>(static_cast<const char*>(nul) - buf) : (len > 0 ? len : 0);
}

int TcpParseMessage(const char* buf, int len, TcpMessage* msg) {
  *msg = TcpMessage();
  int textLen = TcpTextLength(buf, len);
  if (textLen > kTcpMessageSize) textLen = kTcpMessageSize;
  memcpy(msg->text, buf, static_cast<size_t>(textLen));
  msg->text[textLen] = '\0';
  int i = 0;
  while (i < textLen) {
    while (i < textLen && (msg->text[i] == '\r' || msg->text[i] == '\n')) msg->text[i++] = '\0';
    if (i >= textLen) break;
    // Fields past kTcpMaxFields are counted but not stored, and TcpMessageField returns "" for
    // them.
    if (msg->fieldCount < kTcpMaxFields) msg->fieldOffset[msg->fieldCount] = i;
    msg->fieldCount++;
    while (i < textLen && msg->text[i] != '\r' && msg->text[i] != '\n') i++;
  }
  return msg->fieldCount;
}

const char* TcpMessageField(const TcpMessage& msg, int i) {
  if (i < 0 || i >= msg.fieldCount || i >= kTcpMaxFields) return "";
  return msg.text + msg.fieldOffset[i];
}
