// The slave confirmation timeout: master alarms whose slave has not asked within SlaveTimeout
// seconds of the alarm's start are marked "Not confirmed by slave".
#pragma once

// Pause between two passes, in milliseconds.
constexpr int kConfirmPassPause = 5000;

// The alarm's start time read from its reference as hexadecimal seconds; false when the
// reference does not begin with a hexadecimal digit.
bool AlarmStartTime(const char* ref, long long* start);
// One pass over slots 0..31 under g_AlarmMutex. Returns the number of entries marked.
int ConfirmTimeoutPass();
// The loop: a pass, the window told after a pass that marked entries, a pause; while the run
// flag is set.
void ConfirmTimeoutLoop();
// Worker thread entry.
void ConfirmTimeoutThread();
