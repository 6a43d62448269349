// Fuzzes the slave request server's handling of one received request: framing, field limits,
// the alarm table search and insertion, and the reply. The first byte picks the settings.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "coord/alarm_table.h"
#include "coord/slave_request_server.h"
#include "coord/tcp_transport.h"
#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("fuzzlog", 0755);
  SetLogDirectory("fuzzlog\\");
  setenv("PATH", "/nonexistent", 1);  // no starter is found: nothing is launched
  CopyField(g_szComputerName, kComputerNameSize, "FUZZHOST");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  g_settings.Mode = data[0] & 3;
  g_settings.WriteExtendedLog = (data[0] >> 2) & 1;
  if (data[0] & 8) ClearAlarmTableForTesting();
  const char* buf = reinterpret_cast<const char*>(data + 1);
  int len = static_cast<int>(size - 1 > kTcpMessageSize ? kTcpMessageSize : size - 1);

  TcpMessage msg;
  int fields = TcpParseMessage(buf, len, &msg);
  if (strlen(msg.text) > static_cast<size_t>(len)) abort();
  for (int i = 0; i < fields && i < kTcpMaxFields; ++i) {
    const char* f = TcpMessageField(msg, i);
    if (f[0] == '\0' || strpbrk(f, "\r\n") != nullptr) abort();
  }

  char reply[kSlaveReplySize];
  int kind = HandleSlaveRequest(buf, len, reply, sizeof reply);
  if (kind < REQ_IGNORED || kind > REQ_ALARM) abort();
  if (strlen(reply) >= sizeof reply) abort();
  if (kind == REQ_IGNORED && reply[0] != '\0') abort();
  for (const AlarmEntry& e : g_alarmTable) {
    if (strnlen(e.AlarmRef, sizeof e.AlarmRef) == sizeof e.AlarmRef) abort();
    if (strnlen(e.AlarmDate, sizeof e.AlarmDate) == sizeof e.AlarmDate) abort();
  }
  return 0;
}
