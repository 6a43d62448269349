// The slave confirmation timeout: every 5 s, pending master alarms older than SlaveTimeout
// seconds (by the start time in their reference) are marked as not confirmed by the slave.
#include "coord/confirm_timeout.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "coord/alarm_table.h"
#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/notifier.h"
#include "core/service_health.h"
#include "core/settings.h"
#include "platform/sys/env.h"

namespace {
// Slots the timeout looks at.
constexpr int kConfirmSlots = 32;
}  // namespace

bool AlarmStartTime(const char* ref, long long* start) {
  if (!isxdigit(static_cast<unsigned char>(ref[0]))) return false;
  // The leading hexadecimal digits, as "%x" reads them.
  // A value beyond the range stands for a start in the far future.
  unsigned long long value = strtoull(ref, nullptr, 16);
  *start = value > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                              : static_cast<long long>(value);
  return true;
}

int ConfirmTimeoutPass() {
  int marked = 0;
  std::lock_guard<std::mutex> lock(g_AlarmMutex);
  for (int slot = 0; slot < kConfirmSlots; ++slot) {
    AlarmEntry& e = g_alarmTable[slot];
    if (e.SlaveStatus != SS_PENDING || e.AlarmKey <= 10 || e.Type != 0) continue;
    long long start = 0;
    if (!AlarmStartTime(e.AlarmRef, &start)) continue;  // no start time to go by
    long long now = static_cast<long long>(GetEnv()->Now());
    if (now - start > g_settings.SlaveTimeout.load()) {
      WriteLog("ERROR: Slave did not confirm alarm (Timeout while waiting for slave)", e.AlarmKey,
               e.AlarmRef);
      e.SlaveStatus = SS_NOT_CONFIRMED;
      marked++;
    }
  }
  return marked;
}

void ConfirmTimeoutLoop() {
  while (g_bRunning.load()) {
    ExpectProgressWithin(kConfirmPassPause);
    if (ConfirmTimeoutPass() > 0) SendToMainWindow(WM_ALARMS_CHANGED);
    if (!GetEnv()->Sleep(kConfirmPassPause)) break;
  }
}

void ConfirmTimeoutThread() {
  ConfirmTimeoutLoop();
}
