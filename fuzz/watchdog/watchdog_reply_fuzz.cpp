// Fuzzes the watchdog's judgement of a peer's reply: any bytes give HS_OK or HS_WRONG_RESPONSE,
// the fields come back terminated, cut to their buffers and free of field separators.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "coord/tcp_transport.h"
#include "watchdog/host_table.h"
#include "watchdog/watchdog_poller.h"

namespace {
void Check(bool condition) {
  if (!condition) abort();
}

void CheckField(const char* field, size_t size) {
  size_t len = strnlen(field, size);
  Check(len < size);
  Check(strpbrk(field, "\r\n") == nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The poller reads at most one buffer of kTcpMessageSize bytes.
  int len = static_cast<int>(size < kTcpMessageSize ? size : kTcpMessageSize);
  const char* reply = reinterpret_cast<const char*>(data);

  char first[kTcpMessageSize];
  char second[kTcpMessageSize];
  int status = JudgeWatchdogReply(reply, len, first, sizeof first, second, sizeof second);
  Check(status == HS_OK || status == HS_WRONG_RESPONSE);
  CheckField(first, sizeof first);
  CheckField(second, sizeof second);
  Check((status == HS_OK) == (strcmp(first, "OK") == 0));
  Check(strlen(first) + strlen(second) < kTcpMessageSize);

  // Small buffers are cut, never overrun, and the judgement does not depend on them.
  char tinyFirst[3];
  char tinySecond[1];
  Check(JudgeWatchdogReply(reply, len, tinyFirst, sizeof tinyFirst, tinySecond,
                           sizeof tinySecond) == status);
  CheckField(tinyFirst, sizeof tinyFirst);
  Check(tinySecond[0] == '\0');
  Check(strncmp(tinyFirst, first, sizeof tinyFirst - 1) == 0);
  return 0;
}
