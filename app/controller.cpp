// Start-up of the worker side of the controller and its orderly end.
#include "app/controller.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/service_notifications.h"
#include "app/worker_threads.h"
#include "core/controller_counters.h"
#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/ini_keys.h"
#include "core/notifier.h"
#include "core/service_health.h"
#include "core/settings.h"
#include "platform/ini/profile.h"
#include "platform/net/socket_library.h"
#include "platform/sys/computer_name.h"
#include "platform/sys/env.h"
#include "platform/sys/shutdown.h"

namespace {

// How long shutdown waits for the workers before it leaves them to end with the process.
constexpr auto kStopBound = std::chrono::seconds(5);

struct RunningWorker {
  std::thread thread;
  bool done = false;
};

std::mutex g_workersMutex;
std::condition_variable g_workersDone;
// Never destroyed: a process that ends through exit() while workers run (the window system
// went away) must not destroy running threads' records on the way out.
std::vector<std::unique_ptr<RunningWorker>>& g_workers =
    *new std::vector<std::unique_ptr<RunningWorker>>;

void StartWorker(const WorkerThread& thread) {
  auto worker = std::make_unique<RunningWorker>();
  RunningWorker* w = worker.get();
  std::lock_guard<std::mutex> lock(g_workersMutex);
  w->thread = std::thread([&thread, w] {
    {
      WorkerProgressScope progress(thread.name);
      thread.entry();
    }
    std::lock_guard<std::mutex> done(g_workersMutex);
    w->done = true;
    g_workersDone.notify_all();
  });
  g_workers.push_back(std::move(worker));
}

// Host entries with an address of more than 5 characters start as waiting, with no losses.
void ResetHostEntries() {
  char section[128];
  WatchdogSection(section, sizeof section);
  for (int n = 1; n <= 9; ++n) {
    char key[32], ip[128];
    IniKey(key, sizeof key, kKeyHostIp, n);
    ReadProfileString(section, key, "", ip, sizeof ip, kDedurevadIni);
    if (strlen(ip) <= 5) continue;
    IniKey(key, sizeof key, kKeyHostStatus, n);
    WriteProfileString(section, key, "0", kDedurevadIni);
    IniKey(key, sizeof key, kKeyHostLossCnt, n);
    WriteProfileString(section, key, "0", kDedurevadIni);
  }
}

}  // namespace

bool StartController(const ControllerOptions& options) {
  ReadControllerSettings();
  if (options.computerName && *options.computerName) {
    strncpy(g_szComputerName, options.computerName, kComputerNameSize - 1);
    g_szComputerName[kComputerNameSize - 1] = '\0';
  } else {
    ReadHostComputerName(g_szComputerName, kComputerNameSize);
  }
  if (TcpStartup() != 0) return false;

  bool watchdog = g_settings.WDogIntervalMin > 0;
  for (int i = 0; i < kWorkerThreadCount; ++i) {
    const WorkerThread& w = kWorkerThreads[i];
    if (w.entry && (!w.onlyWithWatchdog || watchdog)) StartWorker(w);
  }
  if (watchdog) {
    ResetHostEntries();
    SendToMainWindow(WM_HOSTS_CHANGED);
  }
  SetControllerStartTime(GetEnv()->Now());
  WriteLog("Start of Master / Slave Controller", 0, "");
  StartServiceNotifications();
  return true;
}

void StopController() {
  NotifyServiceStopping();
  g_bRunning = 0;
  if (Notifier* window = g_hMainWnd.load()) window->Stop();
  RequestShutdown();

  std::unique_lock<std::mutex> lock(g_workersMutex);
  g_workersDone.wait_for(lock, kStopBound, [] {
    for (auto& w : g_workers)
      if (!w->done) return false;
    return true;
  });
  for (auto& w : g_workers) {
    if (w->done)
      w->thread.join();
    else {
      w->thread.detach();  // ends with the process; its record stays for it to mark done
      w.release();
    }
  }
  g_workers.clear();
  EndServiceNotifications();
}

int RunningWorkerCount() {
  std::lock_guard<std::mutex> lock(g_workersMutex);
  return static_cast<int>(g_workers.size());
}
