// SIGTERM and SIGINT end the controller in order; SIGHUP re-reads the settings. The signals are
// taken by one thread of their own, so the handlers may do ordinary work.
#pragma once

// Blocks the three signals in the calling thread (call first in main, before any thread starts,
// so that every thread inherits the mask) and starts the thread that waits for them.
void StartSignalHandling();
// What the signals do. Defaults: stop = run flag cleared and RequestShutdown(),
// reload = ReadControllerSettings().
// A window installs handlers that do the same on its own thread.
void SetSignalHandlers(void (*onStop)(), void (*onReload)());
