// The controller's messages to the service manager: READY=1 once the workers run and the request
// port listens, WATCHDOG=1 at half the interval it asked for while every worker is on time
// (core/service_health.h gives the rule), RELOADING=1 and READY=1 around a re-read of the
// settings, STOPPING=1 when the stop begins. Nothing is sent without a service manager.
#pragma once

// Starts the thread that sends readiness and keep-alives. Call once the worker threads run.
void StartServiceNotifications();
// Sends STOPPING=1. Call first thing in the stop.
void NotifyServiceStopping();
// Ends the thread (after shutdown was requested, which ends its waits).
void EndServiceNotifications();
// Around a re-read of the settings: RELOADING=1 before; READY=1 after, once the start was
// reported ready (before that, readiness follows as usual).
void NotifyReloadStarting();
void NotifyReloadDone();

// One look at the request port: sends READY=1 with a status line when it listens. true once
// readiness has been sent.
bool ReadinessPass();
// One look at the workers: sends WATCHDOG=1 when none is late and returns true; otherwise sends
// nothing and returns false. Writes one event log line when workers become late (naming them)
// and one when every worker is on time again.
bool KeepAlivePass();
// Readiness, then keep-alives every keepAliveMs / 2 (none when keepAliveMs is 0), on the Env's
// clock and sleeper, until shutdown.
void ServiceNotificationLoop(long long keepAliveMs);
