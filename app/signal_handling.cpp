// The signal thread: sigwait on SIGTERM, SIGINT and SIGHUP.
#include "app/signal_handling.h"

#include <signal.h>

#include <atomic>
#include <thread>

#include "app/service_notifications.h"
#include "core/controller_globals.h"
#include "core/settings.h"
#include "platform/sys/shutdown.h"

namespace {
// The run flag goes down together with the shutdown event, so that no worker loop whose sleep
// was cut short starts another pass in between.
void StopRequested() {
  g_bRunning = 0;
  RequestShutdown();
}

std::atomic<void (*)()> g_onStop{StopRequested};
std::atomic<void (*)()> g_onReload{ReadControllerSettings};

void WaitForSignals(sigset_t set) {
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (signal == SIGHUP) {
      NotifyReloadStarting();
      g_onReload.load()();
      NotifyReloadDone();
    } else
      g_onStop.load()();
  }
}
}  // namespace

void StartSignalHandling() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  // A signal ignored at start (a background job of a non-interactive shell ignores SIGINT,
  // nohup ignores SIGHUP) would be discarded before sigwait could take it.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(WaitForSignals, set).detach();
}

void SetSignalHandlers(void (*onStop)(), void (*onReload)()) {
  g_onStop = onStop ? onStop : StopRequested;
  g_onReload = onReload ? onReload : ReadControllerSettings;
}
