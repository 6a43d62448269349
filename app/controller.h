// Start and orderly end of the controller's worker side: settings, computer name, socket
// library, worker threads in their order, host entry reset, first log line; and shutdown.
#pragma once

struct ControllerOptions {
  bool headless = true;
  const char* computerName = nullptr;  // nullptr: the host's name
};

// Runs the start-up steps after the window (if any) exists. Returns false when the socket
// library could not be started: then no thread runs and no log line is written.
bool StartController(const ControllerOptions& options);
// Clears the run flag, stops the notifier, wakes every wait and joins the worker threads
// (a thread that does not end within the bound is left to end with the process).
void StopController();
// How many worker threads StartController started (4, or 6 with the watchdog).
int RunningWorkerCount();
