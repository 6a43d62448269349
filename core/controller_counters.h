// What the controller has done since it started, counted where it happens: conversations by
// kind, refused and failed connections, master-alarm files, outcomes, sweeps and starter runs.
// Lock-free (one atomic per counter), so any thread counts without waiting for another.
#pragma once

#include <cstdint>

enum ControllerCounter {
  CNT_WATCHDOG_REQUESTS = 0,  // watchdog requests answered
  CNT_START_ALARM_REQUESTS,   // "startalarm" requests taken
  CNT_ALARM_QUESTIONS,        // alarm questions (state word other than STARTED/CANCELED)
  CNT_ALARM_REPORTS,          // alarm reports (state word STARTED or CANCELED)
  CNT_CONNECTIONS_REFUSED,    // connections refused unread (client not in AllowedClients)
  CNT_CONNECTIONS_FAILED,     // connections whose request could not be read
  CNT_MASTER_FILES,           // master-alarm files taken into the alarm table
  CNT_OUTCOMES_SUCCEEDED,     // master alarms settled as successful (empty group included)
  CNT_OUTCOMES_FAILED,        // master alarms settled as failed by their result table
  CNT_OUTCOMES_GIVEN_UP,      // master alarms given up after MaxAlarmDbChecks open checks
  CNT_WATCHDOG_SWEEPS,        // watchdog sweeps over the host table completed
  CNT_STARTER_RUNS,           // launches of the alarm server's starter zqe (both kinds)
  CNT_STARTER_FAILURES,       // of those, launches that could not be started
  CNT_COUNT
};

// Adds one to counter c. Safe from any thread.
void CountEvent(ControllerCounter c);
// The counter's value since start (or since ResetCountersForTesting).
uint64_t CounterValue(ControllerCounter c);
// The counter's stable field name in the status document ("watchdog_requests", ...).
const char* CounterName(ControllerCounter c);

// The controller's start time in seconds since 1 January 1970, set once by the start-up.
void SetControllerStartTime(int64_t t);
int64_t ControllerStartTime();

// Tests only: every counter back to 0.
void ResetCountersForTesting();
