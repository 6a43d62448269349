// The watchdog poller: at each interval asks every other server of the group, with the
// "watchdog" request, whether its controller is alive, and stores each outcome in the host table.
#pragma once

#include <cstddef>

#include "coord/tcp_transport.h"

// Waits for the reply: 5000 and then 10000 milliseconds, so that a peer that accepts but never
// answers costs a sweep about 16 s (5 s, 1 s, 0.1 s, 10 s and the close) and every other entry
// is still watched. Read as time-out values of the transport (t / 10 seconds) the same numbers
// would mean 500 s and 1000 s, so they are turned into such values here.
constexpr int kWatchdogReplyWaitMs = 5000;
constexpr int kWatchdogReplyWaitAgainMs = 10000;
constexpr int kWatchdogReplyWait = TcpTimeoutValue(kWatchdogReplyWaitMs);            // 50
constexpr int kWatchdogReplyWaitAgain = TcpTimeoutValue(kWatchdogReplyWaitAgainMs);  // 100

// Results of PollHostEntry besides the host status values 1 to 5.
constexpr int kPollSkipped = -1;    // short HostIp<n> or the local computer's own entry
constexpr int kPollAbandoned = -2;  // shutdown came during the poll: nothing was stored

// Thread entry: waits 2 s, then sweeps entries 1 to 10 and waits WDogIntervalMin minutes (the
// value at that moment), until the run flag is cleared or shutdown is requested.
void WatchdogThread();

// One sweep over entries 1 to 10 of the local host table section.
void RunWatchdogSweep(int replyWait = kWatchdogReplyWait,
                      int replyWaitAgain = kWatchdogReplyWaitAgain);

// Polls host entry n of section: reads HostIp<n>, HostName<n> and HostPort<n>, connects,
// sends "0\rwatchdog\r<computer name>", judges the reply, stores the status with
// RecordHostStatus and writes the event log lines. Returns the status stored, kPollSkipped or
// kPollAbandoned.
int PollHostEntry(const char* section, int n, int replyWait = kWatchdogReplyWait,
                  int replyWaitAgain = kWatchdogReplyWaitAgain);

// Judges a reply of len bytes (the text ends at the first NUL or at the end of the bytes):
// HS_OK when its first field is exactly "OK", else HS_WRONG_RESPONSE. The first and the second
// field are copied (cut, terminated; "" when absent) into the buffers that are given.
int JudgeWatchdogReply(const char* reply, int len, char* first, size_t firstSize, char* second,
                       size_t secondSize);
