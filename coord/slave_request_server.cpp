// The slave request server: one listening socket for the controller's life, each connection
// served on a worker of its own, one request in, at most one reply out, and the alarm table
// kept up to date under g_AlarmMutex.
#include "coord/slave_request_server.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "coord/alarm_table.h"
#include "coord/client_gate.h"
#include "coord/connection_pool.h"
#include "core/controller_counters.h"
#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/notifier.h"
#include "core/service_health.h"
#include "core/settings.h"
#include "platform/sys/env.h"
#include "platform/sys/shutdown.h"

namespace {

// Slots that slave requests are matched against.
constexpr int kRequestSlots = 32;

bool ExtendedLog() {
  return g_settings.WriteExtendedLog.load() != 0;
}

// Starts alarm number on the local alarm server without waiting; numbers up to 10 are ignored.
void StartAlarmOnRequest(int number) {
  if (number <= 10) return;
  WriteLogF(number, "", "Remote alarmstart on slave for alarm %d", number);
  char command[64];
  snprintf(command, sizeof command, "zqe zqarun 1 -i4%d -s8Master", number);
  CountEvent(CNT_STARTER_RUNS);
  if (!GetEnv()->LaunchNoWait(command)) {
    CountEvent(CNT_STARTER_FAILURES);
    WriteLogF(number, "", "Failed to start %s", command);
  }
}

// The entry of an alarm that a slave reported but this master never received.
AlarmEntry NotReceivedEntry(int number) {
  Env* env = GetEnv();
  struct tm t;
  env->LocalTime(env->Now(), &t);
  AlarmEntry entry;
  entry.AlarmKey = number;
  snprintf(entry.AlarmDate, sizeof entry.AlarmDate, "%02d.%02d %02d:%02d:%02d", t.tm_mday,
           t.tm_mon + 1, t.tm_hour, t.tm_min, t.tm_sec);
  entry.SlaveStatus = SS_STARTED;
  entry.MasterStatus = MS_NOT_RECEIVED;
  return entry;
}

// Search of one slot for a question with a reference. true when the slot answers it.
bool AnswerByReference(AlarmEntry& e, int number, const char* ref, const char* state, char* reply,
                       int replySize) {
  if (strcmp(e.AlarmRef, ref) != 0) return false;
  if (ExtendedLog())
    WriteLogF(e.AlarmKey, e.AlarmRef, "Found slave alarm %s send reply %s / alarmstatus %d", ref,
              state, e.MasterStatus);
  if (strcmp(state, "CANCELED") == 0) {
    WriteLog("Confirmation from Slave that alarm was canceled", number, e.AlarmRef);
    e.SlaveStatus = SS_CANCELLED;
    reply[0] = '\0';
    return true;
  }
  if (strcmp(state, "STARTED") == 0) {
    WriteLog("Confirmation from Slave that alarm was started", number, e.AlarmRef);
    e.SlaveStatus = SS_STARTED;
    reply[0] = '\0';
    return true;
  }
  switch (e.MasterStatus) {
    case MS_RUNNING:
      snprintf(reply, replySize, "WAIT\r%s", e.AlarmRef);
      return true;
    case MS_SUCCESS:
    case MS_GROUP_EMPTY:
      WriteLog("Master alarm was successfull -> send OK to slave", number, e.AlarmRef);
      snprintf(reply, replySize, "OK\r%s", e.AlarmRef);
      return true;
    case MS_FAILED:
    case MS_NO_GROUP:
      WriteLog("ERROR: Master alarm failed -> send KO to slave", number, e.AlarmRef);
      snprintf(reply, replySize, "KO\r%s", e.AlarmRef);
      return true;
  }
  return false;  // not received or a slave alarm's state: look further
}

// Alarm question or report, under g_AlarmMutex. Logs the extended reply line.
void AnswerAlarmRequest(int number, const char* ref, const char* state, char* reply,
                        int replySize) {
  int replyKey = 0;
  char replyRef[sizeof(AlarmEntry::AlarmRef)] = {};
  {
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    snprintf(reply, replySize, "KO\r0");
    bool matched = false;
    int slot = 0;
    for (; slot < kRequestSlots && !matched; ++slot) {
      AlarmEntry& e = g_alarmTable[slot];
      if (strlen(ref) <= 1) {
        if (e.AlarmKey != number || e.SlaveStatus != SS_PENDING) continue;
        WriteLog("Slave answered and is standing by", number, e.AlarmRef);
        e.SlaveStatus = SS_STANDING_BY;
        snprintf(reply, replySize, "WAIT\r%s", e.AlarmRef);
        matched = true;
      } else {
        matched = AnswerByReference(e, number, ref, state, reply, replySize);
      }
      if (matched) break;
    }
    if (!matched && strcmp(state, "STARTED") != 0) {
      // The reply names the oldest entry, which the insertion drops.
      snprintf(reply, replySize, "NR\r%s", g_alarmTable[kAlarmSlots - 1].AlarmRef);
      InsertAlarmEntry(NotReceivedEntry(number));
      WriteLog("ERROR: Slave alarm started, but no Master alarm received", number, "");
    }
    if (!matched) slot = kAlarmSlots - 1;
    replyKey = g_alarmTable[slot].AlarmKey;
    CopyField(replyRef, g_alarmTable[slot].AlarmRef);
  }
  if (reply[0] != '\0' && ExtendedLog()) WriteLogF(replyKey, replyRef, "Reply to slave: %s", reply);
}

}  // namespace

int HandleSlaveRequest(const char* buf, int len, char* reply, int replySize) {
  reply[0] = '\0';
  TcpMessage msg;
  TcpParseMessage(buf, len, &msg);
  if (ExtendedLog()) {
    char raw[kTcpMessageSize + 1];
    int textLen = TcpTextLength(buf, len < kTcpMessageSize ? len : kTcpMessageSize);
    memcpy(raw, buf, static_cast<size_t>(textLen));
    raw[textLen] = '\0';
    char logged[kTcpMessageSize + 1];
    CopyForLog(raw, logged, sizeof logged);
    WriteLogF(0, "", "Received from %s", logged);
  }
  if (msg.fieldCount < 3) return REQ_IGNORED;
  int number = atoi(TcpMessageField(msg, 0));
  const char* second = TcpMessageField(msg, 1);
  const char* third = TcpMessageField(msg, 2);
  if (strlen(second) > kMaxRequestRefLength) return REQ_IGNORED;

  // The third field of these two is not a state word: a watchdog request carries the asking
  // computer's name there, which may be longer than a state word.
  if (strcmp(second, "watchdog") == 0) {
    snprintf(reply, replySize, "OK\r%s", g_szComputerName);
    CountEvent(CNT_WATCHDOG_REQUESTS);
    return REQ_WATCHDOG;
  }
  if (strcmp(second, "startalarm") == 0 && g_settings.Mode.load() >= 1) {
    CountEvent(CNT_START_ALARM_REQUESTS);
    StartAlarmOnRequest(number);
    return REQ_START_ALARM;
  }

  if (strlen(third) > kMaxRequestStateLength) return REQ_IGNORED;
  bool report = strcmp(third, "STARTED") == 0 || strcmp(third, "CANCELED") == 0;
  CountEvent(report ? CNT_ALARM_REPORTS : CNT_ALARM_QUESTIONS);
  AnswerAlarmRequest(number, second, third, reply, replySize);
  return REQ_ALARM;
}

int ServeSlaveConnection(TcpSocket* conn, int receiveTimeout, ClientGate* gate) {
  ExpectProgressWithin(TcpTimeoutMs(receiveTimeout));
  gate->WriteDue();
  if (!gate->Admit(conn)) return -1;
  const uint32_t client = ClientAddress(*conn);
  char buf[kTcpMessageSize];
  int received = 0;
  if (TcpReceive(conn, buf, sizeof buf, receiveTimeout, &received) != 0) {
    if (IsShutdownRequested()) return -1;
    CountEvent(CNT_CONNECTIONS_FAILED);
    gate->Failure(client, "Read failed [%08X]", static_cast<unsigned>(TcpLastError()));
    return -1;
  }
  gate->ClientSpoke(client);
  char reply[kSlaveReplySize];
  int kind = HandleSlaveRequest(buf, received, reply, sizeof reply);
  if (reply[0] != '\0') TcpSend(conn, reply);
  // Told before the close: the client sees the end of the connection only once it is done.
  if (kind == REQ_ALARM) PostToMainWindow(WM_ALARMS_CHANGED);
  return 0;
}

namespace {

bool AcceptFailureConcernsTheListener(int error) {
  return error == EBADF || error == EINVAL || error == ENOTSOCK || error == EOPNOTSUPP;
}

bool AcceptFailureIsAShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// One wait for a connection on the listening socket of port, with its log line when it fails.
ConnectionPool::AcceptResult AcceptConnection(TcpSocket* listener, int port, int acceptTimeout,
                                              TcpSocket* conn, ClientGate* gate) {
  if (IsShutdownRequested()) return ConnectionPool::kStop;
  if (g_settings.SocketPort.load() != port) return ConnectionPool::kRemake;
  ExpectProgressWithin(TcpTimeoutMs(acceptTimeout));
  int result = AcceptWritingDueCounts(listener, conn, acceptTimeout, gate);
  if (result == 0) return ConnectionPool::kAccepted;
  if (IsShutdownRequested()) return ConnectionPool::kStop;
  int error = TcpLastError();
  gate->Failure(kNoClient, "Wait for connection failed (%d) [%08X]", result,
                static_cast<unsigned>(error));
  // No client within the wait: the socket stays open, so that none is refused meanwhile.
  if (result == -2 && error == 0) return ConnectionPool::kWaitAgain;
  if (result == -2 || AcceptFailureConcernsTheListener(error)) return ConnectionPool::kRemake;
  // Out of descriptors or memory: the waiting connection stays queued; try again later.
  if (AcceptFailureIsAShortage(error) && !GetEnv()->Sleep(1000)) return ConnectionPool::kStop;
  return ConnectionPool::kWaitAgain;
}

}  // namespace

void SlaveRequestLoop(int acceptTimeout, int receiveTimeout) {
  ClientGate gate;
  ConnectionPool pool(kSlaveWorkers, kSlaveLingeringMax, [receiveTimeout, &gate](TcpSocket* conn) {
    ServeSlaveConnection(conn, receiveTimeout, &gate);
  });
  while (!IsShutdownRequested()) {
    TcpSocket listener;
    int port = g_settings.SocketPort.load();
    ExpectProgressWithin(1000);
    if (TcpBind(&listener, port) != 0) {
      gate.Failure(kNoClient, "Can't listen to port %d", port);
      if (!GetEnv()->Sleep(1000)) break;
      continue;
    }
    bool again = false;
    if (TcpListen(&listener, kSlaveBacklog) != 0) {
      gate.Failure(kNoClient, "Wait for connection failed (%d) [%08X]", -1,
                   static_cast<unsigned>(TcpLastError()));
      again = GetEnv()->Sleep(1000);
    } else {
      ReportRequestPortListening(port);
      AwaitingWork();  // the pool's workers answer for the port now
      again = pool.Run([&listener, port, acceptTimeout, &gate](TcpSocket* conn) {
        return AcceptConnection(&listener, port, acceptTimeout, conn, &gate);
      });
    }
    ReportRequestPortListening(0);
    close(listener.handle);  // a listening socket has nothing to linger for
    if (!again) break;
  }
  pool.Stop();
  gate.WriteAll();  // counts still pending are not lost with the server
}

void SlaveRequestThread() {
  SlaveRequestLoop(kSlaveAcceptTimeout, kSlaveRequestTimeout);
}
