// The process-wide shutdown event: set once when the controller ends, it wakes every wait
// of the worker threads (sleeps, socket waits) so that none outlives the run flag.
#pragma once

// Sets the event. Safe to call from any thread and more than once.
void RequestShutdown();
bool IsShutdownRequested();
// A descriptor that becomes readable once shutdown is requested, for poll() sets.
int ShutdownFd();
// Waits up to ms milliseconds; returns true when shutdown was requested (at once or during the wait).
bool WaitForShutdown(int ms);
// Tests only: clears the event so that another controller can run in the same process.
void ResetShutdownForTesting();
