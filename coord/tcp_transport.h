// The socket transport of the request server and the watchdog: one TcpSocket per connection,
// operations returning 0 or a negative value, NUL-terminated messages split at CR and LF.
#pragma once

#include <netinet/in.h>

// Time-out values of the waiting operations: t / 10 whole seconds plus (t % 10) * 100 us;
// 0 means no limit. Every wait also ends when shutdown is requested.
constexpr int kTcpNoTimeout = 0;
// A receiver reads at most this many bytes once.
constexpr int kTcpMessageSize = 512;
// How long a connect may take before it is given up (what the original platform allowed).
constexpr int kTcpConnectLimitMs = 21000;
// How long TcpClose lets the peer read before the socket is closed.
constexpr int kTcpCloseLingerMs = 500;

// Copy of the resolver's answer for a looked-up host.
constexpr int kTcpHostNameSize = 256;
constexpr int kTcpHostAddresses = 8;
struct TcpHostEntry {
  char name[kTcpHostNameSize] = {};  // official name
  int addressType = 0;               // AF_INET when filled, 0 when no lookup found an entry
  int addressLength = 0;             // 4 for IPv4
  int addressCount = 0;
  in_addr addresses[kTcpHostAddresses] = {};
};

struct TcpSocket {
  int handle = -1;             // the socket; after TcpAccept the accepted connection
  sockaddr_in address = {};    // local address for TcpBind, peer address for TcpConnect
  TcpHostEntry hostEntry;      // filled by TcpConnect when a host was looked up
  bool connectFailed = false;  // the handle's connect failed: it cannot connect again
};

// Creates a TCP stream socket (AF_INET, SOCK_STREAM). 0 or -1.
int TcpCreate(TcpSocket* sock);
// Creates a TCP stream socket with address reuse and binds it to port on every local address.
// A socket whose binding failed is closed again. 0 or -1.
int TcpBind(TcpSocket* sock, int port);
// Listens with a backlog of 1 (-1 on failure), waits for a connection within timeout
// (-2 when the wait fails, runs out or shutdown is requested), accepts it (-3 on failure) and
// puts the connection in place of the listening socket, which is closed. 0 on success.
int TcpAccept(TcpSocket* sock, int timeout);
// Makes a bound socket listen with room for backlog connections that wait to be accepted; it
// stays the listening socket for any number of TcpAcceptNext calls. 0 or -1.
int TcpListen(TcpSocket* sock, int backlog);
// Waits for a connection on a listening socket within timeout and accepts it into conn, with
// the client's address in conn->address; the listening socket stays as it is. 0; -2 when the
// wait fails, runs out (TcpLastError() 0) or shutdown is requested; -3 when accept fails
// (TcpLastError() the reason).
int TcpAcceptNext(TcpSocket* listener, TcpSocket* conn, int timeout);
// Resolves host (dotted address or name, see TcpResolveHost with the ResolveHosts setting) and
// connects within kTcpConnectLimitMs. Creates the socket when sock has none, and makes a fresh
// one in place of a socket whose earlier connect failed (such a socket cannot connect again),
// so that every call is a real attempt. 0 or -1.
int TcpConnect(TcpSocket* sock, const char* host, int port);
// Sends text and its terminating NUL in one send call. -1 on failure or a partial send.
int TcpSend(TcpSocket* sock, const char* text);
// Waits for data within timeout, then reads once at most size bytes into buf (not terminated).
// Fails (-1) when the wait fails or runs out, the read fails or the peer closed without data.
// received, when given, gets the number of bytes read (0 on failure).
int TcpReceive(TcpSocket* sock, char* buf, int size, int timeout, int* received = nullptr);
// Shuts the sending direction down, waits kTcpCloseLingerMs (less on shutdown), closes.
// 0, or -1 when there was no socket or the close failed. The record is left without a handle.
int TcpClose(TcpSocket* sock);
// The first half of TcpClose for a connection whose linger is kept elsewhere: shuts the
// sending direction down and hands the handle over (-1 when there was none); the caller closes
// it kTcpCloseLingerMs later. The record is left without a handle.
int TcpReleaseForLinger(TcpSocket* sock);

// Closes a connection at once with a reset, for a connection that is neither read nor answered:
// no linger (there is nothing the client should still read) and nothing left behind on this
// side. 0, or -1 when there was no socket. The record is left without a handle.
int TcpReset(TcpSocket* sock);

// Owns a TcpSocket for a conversation: whichever way the conversation ends, a socket still open
// then is closed with TcpClose (and its linger). Close() closes it earlier, where the steps say
// the close comes before what follows.
class TcpSocketGuard {
 public:
  explicit TcpSocketGuard(TcpSocket* sock) : sock_(sock) {}
  ~TcpSocketGuard() { Close(); }
  TcpSocketGuard(const TcpSocketGuard&) = delete;
  TcpSocketGuard& operator=(const TcpSocketGuard&) = delete;
  // TcpClose when the socket is open: 0, or TcpClose's -1; 0 when it was closed already.
  int Close() { return sock_->handle >= 0 ? TcpClose(sock_) : 0; }

 private:
  TcpSocket* sock_;
};

// The last socket error of the calling thread: the errno of the last failing call of this
// layer, 0 when a wait ran out or the peer closed without data.
int TcpLastError();
// The local port the socket is bound to (useful after binding port 0), or -1.
int TcpLocalPort(const TcpSocket* sock);
// Milliseconds a time-out value stands for (sub-millisecond parts rounded up); -1 for no limit.
int TcpTimeoutMs(int timeout);
// The time-out value for a wait of ms milliseconds, in whole seconds (ms cut to them).
constexpr int TcpTimeoutValue(int ms) {
  return ms / 1000 * 10;
}

// How TcpResolveHost found the address.
enum TcpResolveResult {
  TCP_RESOLVE_FAILED = -1,     // not a dotted address and no name lookup found it
  TCP_RESOLVE_NUMERIC = 0,     // dotted address used as it is, no lookup made
  TCP_RESOLVE_REVERSED = 1,    // dotted address, reverse lookup found an entry
  TCP_RESOLVE_UNREVERSED = 2,  // dotted address, reverse lookup found nothing
  TCP_RESOLVE_BY_NAME = 3,     // name looked up
};
// Turns host into an IPv4 address: a dotted address is used as it is, after a reverse lookup
// when resolveHosts is not 0; anything else is looked up as a name. entry is filled when a
// lookup found one, and cleared otherwise.
int TcpResolveHost(const char* host, int resolveHosts, in_addr* address, TcpHostEntry* entry);

// A received message: the text up to the first NUL (or the end of the bytes read, cut to
// kTcpMessageSize), split at every CR and LF with empty fields skipped.
constexpr int kTcpMaxFields = 8;
struct TcpMessage {
  char text[kTcpMessageSize + 1] = {};  // fields terminated in place
  int fieldCount = 0;                   // all non-empty fields, also beyond kTcpMaxFields
  int fieldOffset[kTcpMaxFields] = {};  // where each stored field begins in text
};
// Fills msg from the len bytes in buf; always terminates within the bytes read. Returns the
// number of fields.
int TcpParseMessage(const char* buf, int len, TcpMessage* msg);
// Field i (0-based) of a parsed message, "" when it has fewer fields.
const char* TcpMessageField(const TcpMessage& msg, int i);
// Length of the text up to the first NUL within len bytes (len when there is none).
int TcpTextLength(const char* buf, int len);
