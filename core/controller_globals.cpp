// The process-wide state shared by the worker threads and the window.
#include "core/controller_globals.h"

#include "core/notifier.h"

std::atomic<int> g_bRunning{1};
std::mutex g_AlarmMutex;
char g_szComputerName[kComputerNameSize] = {};
std::atomic<Notifier*> g_hMainWnd{nullptr};

void SendToMainWindow(unsigned msg) {
  if (Notifier* window = g_hMainWnd.load()) window->Send(msg);
}

void PostToMainWindow(unsigned msg) {
  if (Notifier* window = g_hMainWnd.load()) window->Post(msg);
}
