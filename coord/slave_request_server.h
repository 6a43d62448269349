// The controller's TCP server: answers watchdog requests, starts alarms on request and answers
// the questions and reports of slave alarm servers from the alarm table, many clients at once.
#pragma once

#include "coord/tcp_transport.h"

// Waits of the server, as time-out values of the transport.
constexpr int kSlaveAcceptTimeout = 36000;  // one hour for a connection
constexpr int kSlaveRequestTimeout = 3000;  // 300 s for the request
// Longest second and third field of an alarm question or report.
constexpr int kMaxRequestRefLength = 39;
constexpr int kMaxRequestStateLength = 11;
// Room for the longest reply: "OK\r" and a computer name.
constexpr int kSlaveReplySize = 128;

// What a request was taken for.
enum SlaveRequestKind {
  REQ_IGNORED = 0,      // outside the protocol: no action, no reply
  REQ_WATCHDOG = 1,     // answered with "OK\r<computer name>"
  REQ_START_ALARM = 2,  // the starter launched for numbers above 10; no reply
  REQ_ALARM = 3,        // alarm question or report; the window is to be told
};

// Handles the len bytes of one received request: logs, changes the alarm table under
// g_AlarmMutex, launches the starter, and fills reply (empty when nothing is to be sent).
// The extended "Reply to slave" line is logged here, just before the caller sends.
int HandleSlaveRequest(const char* buf, int len, char* reply, int replySize);

// Connections served at once; further ones wait in the listening socket's backlog.
constexpr int kSlaveWorkers = 16;
// Connections that may wait to be accepted.
constexpr int kSlaveBacklog = 128;
// Served connections that may linger for their close at once (each holds a descriptor).
constexpr int kSlaveLingeringMax = 512;

class ClientGate;
// Serves one accepted connection: a client that gate does not admit is refused (reset, nothing
// read); else reads the request within receiveTimeout, handles it, sends the reply and tells
// the window; the caller closes the connection. Returns 0 when a request was read, else -1. A
// failed read is logged through gate (folded) unless shutdown was requested.
int ServeSlaveConnection(TcpSocket* conn, int receiveTimeout, ClientGate* gate);
// The server: one listening socket on SocketPort for as long as it works (made again only
// after it failed), its connections served by a pool of kSlaveWorkers, its clients checked
// against AllowedClients and its failure lines folded per client (ClientGate). A wait of
// acceptTimeout without a client is logged and the wait begins again. Ends only when shutdown
// is requested, after every worker has finished and pending counts are written.
void SlaveRequestLoop(int acceptTimeout, int receiveTimeout);
// Worker thread entry.
void SlaveRequestThread();
