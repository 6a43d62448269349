// The stand-in for the main window handle g_hMainWnd: how worker threads reach the window.
// Send waits for the handler on the window's thread, Post does not; after Stop both do nothing.
#pragma once

#include <atomic>

// Private window messages of the main window.
constexpr unsigned WM_ALARMS_CHANGED = 0x401;  // the alarm list is rebuilt from the alarm table
constexpr unsigned WM_HOSTS_CHANGED = 0x402;   // the status lights are redrawn from the host table

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Runs the window's handler for msg on the window's thread and returns when it has run,
  // or at once once Stop() was called (a waiting Send is released by Stop()).
  // Never call it while holding g_AlarmMutex: the handlers take that mutex.
  virtual void Send(unsigned msg) = 0;
  // Queues msg for the window's thread and returns at once.
  virtual void Post(unsigned msg) = 0;
  // Shutdown: later sends and posts are dropped and a waiting send returns.
  virtual void Stop() = 0;
};

// Null while there is no window (headless, or before the window exists).
extern std::atomic<Notifier*> g_hMainWnd;

// Send or post msg to the main window when there is one; nothing otherwise.
void SendToMainWindow(unsigned msg);
void PostToMainWindow(unsigned msg);
