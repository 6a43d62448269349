// The controller's TCP server: answers watchdog requests, starts alarms on request and answers
// the questions and reports of slave alarm servers from the alarm table.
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

// Serves one connection on a bound listening socket: waits for it, reads the request, handles
// it, sends the reply, closes and tells the window. Returns 0 when a request was read, else the
// failing transport result. Failures are logged unless shutdown was requested.
int ServeSlaveConnection(TcpSocket* sock, int acceptTimeout, int receiveTimeout);
// The endless loop: a new listening socket on SocketPort for each connection. Ends only when
// shutdown is requested.
void SlaveRequestLoop(int acceptTimeout, int receiveTimeout);
// Worker thread entry.
void SlaveRequestThread();
