// The watchdog poller: at each interval asks every other server of the group, with the
// "watchdog" request, whether its controller is alive, and stores each outcome in the host table.
#include "watchdog/watchdog_poller.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "coord/tcp_transport.h"
#include "core/controller_counters.h"
#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/ini_keys.h"
#include "core/service_health.h"
#include "core/settings.h"
#include "platform/sys/env.h"
#include "platform/sys/shutdown.h"
#include "watchdog/host_table.h"
#include "watchdog/watchdog_alarm.h"

namespace {

constexpr int kStartWaitMs = 2000;
constexpr int kRetryWaitMs = 1000;
constexpr int kResendWaitMs = 100;
constexpr int kReplyTextMax = kTcpMessageSize - 1;  // a reply is cut at 511 characters
constexpr int64_t kLongestSleepMs = 24LL * 3600 * 1000;
// The longest a poll of one entry waits, all its waits added up: three connects, the reply and
// the second reply waits, the pauses, and the watchdog alarm's starter.
constexpr long long kPollWaitBoundMs = 3LL * kTcpConnectLimitMs + kWatchdogReplyWaitMs +
                                       kWatchdogReplyWaitAgainMs + 5 * kRetryWaitMs +
                                       2 * kResendWaitMs + kWatchdogAlarmWaitMs;

// One poll under way: the entry, its host and port, its socket.
struct Poll {
  Poll(const char* section, int n) : section(section), n(n) {}
  const char* section;
  int n;
  char host[40] = {};
  int port = 0;
  TcpSocket sock;
  char request[128] = {};
  TcpSocketGuard guard{&sock};  // the socket is closed however the poll ends
};

bool ShutdownUnderway() {
  return !g_bRunning.load() || IsShutdownRequested();
}

bool ExtendedLog() {
  return g_settings.WriteExtendedLog.load() != 0;
}

// Connects to the entry's host; a port outside 1 to 65535 cannot be connected to.
int ConnectHost(Poll* poll) {
  if (poll->port < 1 || poll->port > 65535) return -1;
  return TcpConnect(&poll->sock, poll->host, poll->port);
}

// Ends a poll that failed: the socket is closed, then status is stored. Returns status.
int CloseAndRecord(Poll* poll, int status) {
  poll->guard.Close();
  RecordHostStatus(status, poll->n, poll->section);
  return status;
}

// TcpCreate, again at once, then twice more after 1 s each. 0, -1 or kPollAbandoned.
int CreateSocket(Poll* poll) {
  if (TcpCreate(&poll->sock) == 0 || TcpCreate(&poll->sock) == 0) return 0;
  if (!GetEnv()->Sleep(kRetryWaitMs)) return kPollAbandoned;
  if (TcpCreate(&poll->sock) == 0) return 0;
  if (!GetEnv()->Sleep(kRetryWaitMs)) return kPollAbandoned;
  return -1;
}

void LogConnectFailure(const Poll* poll, const char* attempt) {
  WriteLogF(0, kWatchdogLogSource, "Failed to connect socket to host %s on port %d [%s]",
            poll->host, poll->port, attempt);
}

// The first connection attempt and its two retries on the same socket, with their log lines.
// 0 when connected, HS_CONNECT_FAILED once stored, or kPollAbandoned.
int Connect(Poll* poll) {
  if (ConnectHost(poll) == 0) return 0;
  if (ShutdownUnderway()) return kPollAbandoned;
  LogConnectFailure(poll, "first");
  for (int k = 0; k < 2; ++k) {
    if (ConnectHost(poll) == 0) return 0;
    if (ShutdownUnderway()) return kPollAbandoned;
    char attempt[12];
    snprintf(attempt, sizeof attempt, "%d", k);
    LogConnectFailure(poll, attempt);
    if (!GetEnv()->Sleep(kRetryWaitMs)) return kPollAbandoned;
  }
  LogConnectFailure(poll, "final");
  return CloseAndRecord(poll, HS_CONNECT_FAILED);
}

// Sends the request, once more after 100 ms when that fails. 0, HS_WRITE_FAILED or abandoned.
int SendRequest(Poll* poll) {
  snprintf(poll->request, sizeof poll->request, "0\rwatchdog\r%s", g_szComputerName);
  if (TcpSend(&poll->sock, poll->request) != 0) {
    if (!GetEnv()->Sleep(kResendWaitMs)) return kPollAbandoned;
    if (TcpSend(&poll->sock, poll->request) != 0) {
      if (ShutdownUnderway()) return kPollAbandoned;
      CloseAndRecord(poll, HS_WRITE_FAILED);
      WriteLogF(0, kWatchdogLogSource, "Failed to write socket to host %s on port %d", poll->host,
                poll->port);
      return HS_WRITE_FAILED;
    }
  }
  if (ExtendedLog())
    WriteLogF(0, kWatchdogLogSource, "Write watchdog socket string %s", poll->request);
  return 0;
}

// Receives the reply within replyWait; on failure sends the request again and waits
// replyWaitAgain. 0 with *received bytes in reply, HS_NO_RESPONSE once stored, or abandoned.
int ReceiveReply(Poll* poll, char* reply, int* received, int replyWait, int replyWaitAgain) {
  if (TcpReceive(&poll->sock, reply, kTcpMessageSize, replyWait, received) == 0) return 0;
  if (ShutdownUnderway()) return kPollAbandoned;
  if (ExtendedLog()) WriteLogF(0, kWatchdogLogSource, "Read failed [%08X]", TcpLastError());
  if (!GetEnv()->Sleep(kRetryWaitMs)) return kPollAbandoned;
  TcpSend(&poll->sock, poll->request);  // its result is not looked at
  if (ExtendedLog())
    WriteLogF(0, kWatchdogLogSource, "Write watchdog socket string %s again", poll->request);
  if (!GetEnv()->Sleep(kResendWaitMs)) return kPollAbandoned;
  if (TcpReceive(&poll->sock, reply, kTcpMessageSize, replyWaitAgain, received) == 0) return 0;
  if (ShutdownUnderway()) return kPollAbandoned;
  CloseAndRecord(poll, HS_NO_RESPONSE);
  WriteLogF(0, kWatchdogLogSource, "Failed to read socket from host %s on port %d", poll->host,
            poll->port);
  return HS_NO_RESPONSE;
}

// Judges the reply, stores the status and writes the log line; the connection is closed as the
// poll ends.
int JudgeAndRecord(Poll* poll, const char* reply, int received) {
  char first[kTcpMessageSize];
  char second[kTcpMessageSize];
  int status = JudgeWatchdogReply(reply, received, first, sizeof first, second, sizeof second);
  char logText[kTcpMessageSize];
  if (ExtendedLog()) {
    char text[kTcpMessageSize];
    int len = std::min(TcpTextLength(reply, received), kReplyTextMax);
    memcpy(text, reply, static_cast<size_t>(len));
    text[len] = '\0';
    CopyForLog(text, logText, sizeof logText);
    WriteLogF(0, kWatchdogLogSource, "Read watchdog socket string %s", logText);
  }
  RecordHostStatus(status, poll->n, poll->section);
  if (status == HS_OK) {
    CopyForLog(second, logText, sizeof logText);
    WriteLogF(0, kWatchdogLogSource, "Watchdog acknowledged by host %s (%s) ", poll->host, logText);
  } else {
    CopyForLog(first, logText, sizeof logText);
    WriteLogF(0, kWatchdogLogSource, "Watchdog not acknowledged by host %s  reply: %s", poll->host,
              logText);
  }
  return status;
}

// Waits WDogIntervalMin minutes as they stand now (in pieces the sleeper can take). False when
// shutdown cut the wait short.
bool WaitForNextSweep() {
  int64_t ms = static_cast<int64_t>(g_settings.WDogIntervalMin.load()) * 60000;
  while (ms > 0) {
    int64_t piece = std::min(ms, kLongestSleepMs);
    ExpectProgressWithin(piece);
    if (!GetEnv()->Sleep(static_cast<int>(piece))) return false;
    ms -= piece;
  }
  return true;
}

}  // namespace

int JudgeWatchdogReply(const char* reply, int len, char* first, size_t firstSize, char* second,
                       size_t secondSize) {
  int textLen = std::min(TcpTextLength(reply, std::max(len, 0)), kReplyTextMax);
  TcpMessage message;
  TcpParseMessage(reply, textLen, &message);
  const char* firstField = TcpMessageField(message, 0);
  if (first && firstSize) snprintf(first, firstSize, "%s", firstField);
  if (second && secondSize) snprintf(second, secondSize, "%s", TcpMessageField(message, 1));
  return strcmp(firstField, "OK") == 0 ? HS_OK : HS_WRONG_RESPONSE;
}

int PollHostEntry(const char* section, int n, int replyWait, int replyWaitAgain) {
  Poll poll(section, n);
  ReadHostString(section, kKeyHostIp, n, poll.host, sizeof poll.host);
  char name[80];
  ReadHostString(section, kKeyHostName, n, name, sizeof name);
  if (!IsPolledHostEntry(poll.host, name)) return kPollSkipped;
  poll.port = ReadHostInt(section, kKeyHostPort, n, kDefaultHostPort);

  int result = CreateSocket(&poll);
  if (result == kPollAbandoned) return result;
  if (result != 0) {
    RecordHostStatus(HS_CONNECT_FAILED, n, section);
    WriteLog("Failed to open socket as client", 0, kWatchdogLogSource);
    return HS_CONNECT_FAILED;
  }
  if ((result = Connect(&poll)) != 0) return result;
  if ((result = SendRequest(&poll)) != 0) return result;
  char reply[kTcpMessageSize];
  int received = 0;
  if ((result = ReceiveReply(&poll, reply, &received, replyWait, replyWaitAgain)) != 0)
    return result;
  return JudgeAndRecord(&poll, reply, received);
}

void RunWatchdogSweep(int replyWait, int replyWaitAgain) {
  char section[128];
  WatchdogSection(section, sizeof section);
  for (int n = 1; n <= kHostEntries; ++n) {
    if (ShutdownUnderway()) return;
    ExpectProgressWithin(kPollWaitBoundMs);
    PollHostEntry(section, n, replyWait, replyWaitAgain);
  }
  CountEvent(CNT_WATCHDOG_SWEEPS);
}

void WatchdogThread() {
  ExpectProgressWithin(kStartWaitMs);
  if (!GetEnv()->Sleep(kStartWaitMs)) return;
  while (g_bRunning.load()) {
    RunWatchdogSweep();
    if (!WaitForNextSweep()) return;
  }
}
