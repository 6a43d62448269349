// The link to the service manager (systemd) without its library: state messages as datagrams
// to the socket named by NOTIFY_SOCKET, the keep-alive interval asked for by WATCHDOG_USEC, and
// whether stderr is a journal stream (JOURNAL_STREAM).
#pragma once

// Reads NOTIFY_SOCKET, WATCHDOG_USEC, WATCHDOG_PID and JOURNAL_STREAM, and removes the first
// three from the environment, so that no child (the alarm server's starter) takes the
// controller's place with the service manager. Call in main before any thread starts (it
// changes the environment); a later call reads them again (tests).
void TakeServiceManagerEnvironment();

// True when NOTIFY_SOCKET named a socket: the controller runs under a service manager that
// wants to hear from it.
bool HasServiceManager();

// Sends state (lines "NAME=value" separated by '\n', e.g. "READY=1") as one datagram to the
// service manager's socket: a file system path, or an abstract name written with a leading '@'.
// Never blocks. false when there is no service manager or the send failed.
bool NotifyServiceManager(const char* state);

// The keep-alive interval the service manager asked for, in microseconds; 0 when it asked for
// none (WATCHDOG_USEC unset, not a positive number, or WATCHDOG_PID naming another process).
long long ServiceWatchdogUsec();

// Microseconds of CLOCK_MONOTONIC, as RELOADING=1 carries it in MONOTONIC_USEC.
long long MonotonicUsec();

// True when JOURNAL_STREAM names the device and inode ("device:inode", decimal) of the
// descriptor stderr has now: its lines then go to the journal, which reads a "<n>" prefix as
// the line's syslog priority.
bool StderrIsJournalStream();
