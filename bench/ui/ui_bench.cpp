// The main window on the offscreen platform: the time from WM_ALARMS_CHANGED to the alarm list
// drawn with 16 rows (on the window's thread, and sent from a worker as the core does), and
// the resident memory of the process with the window up.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "coord/alarm_table.h"
#include "core/controller_globals.h"
#include "core/notifier.h"
#include "ui/framework/list_ctrl.h"
#include "ui/framework/window_notifier.h"
#include "ui/master_dlg.h"

namespace {

CMasterDlg* g_window = nullptr;

long ResidentKilobytes() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kb = atol(line + 6);
  fclose(f);
  return kb;
}

void FillSixteenRows() {
  std::lock_guard<std::mutex> lock(g_AlarmMutex);
  ClearAlarmTableForTesting();
  for (int i = 0; i < 16; ++i) {
    AlarmEntry e;
    e.AlarmKey = 4700 + i;
    snprintf(e.AlarmName, sizeof e.AlarmName, "Alarm group %d", i);
    snprintf(e.AlarmDate, sizeof e.AlarmDate, "12.12 10:%02d:00", i);
    snprintf(e.AlarmRef, sizeof e.AlarmRef, "5f3a%04x", i);
    e.SlaveStatus = i % 5;
    e.MasterStatus = i % 6;
    InsertAlarmEntry(e);
  }
}

// Handler and paint on the window's thread.
void BM_AlarmsChangedToListDrawn(benchmark::State& state) {
  FillSixteenRows();
  CListCtrl* list = g_window->AlarmList();
  for (auto _ : state) {
    g_window->HandleWindowMessage(WM_ALARMS_CHANGED);
    list->viewport()->repaint();
  }
  state.counters["rows"] = list->GetItemCount();
}
BENCHMARK(BM_AlarmsChangedToListDrawn)->Unit(benchmark::kMicrosecond);

// The handler alone: the list rebuilt from the table, without painting.
void BM_AlarmListRebuildOnly(benchmark::State& state) {
  FillSixteenRows();
  for (auto _ : state) g_window->HandleWindowMessage(WM_ALARMS_CHANGED);
}
BENCHMARK(BM_AlarmListRebuildOnly)->Unit(benchmark::kMicrosecond);

// A worker sends the message through the notifier and waits; the window's thread runs the
// handler and paints; the time ends when the worker's send returns.
void BM_AlarmsChangedSentFromWorker(benchmark::State& state) {
  FillSixteenRows();
  CListCtrl* list = g_window->AlarmList();
  WindowNotifier notifier([list](unsigned msg) {
    g_window->HandleWindowMessage(msg);
    list->viewport()->repaint();
  });
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      notifier.Send(WM_ALARMS_CHANGED);
      done = true;
    });
    while (!done) QApplication::processEvents(QEventLoop::AllEvents);
    worker.join();
  }
  state.counters["rows"] = list->GetItemCount();
}
BENCHMARK(BM_AlarmsChangedSentFromWorker)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  long before = ResidentKilobytes();
  CMasterDlg window;
  window.Create();
  window.AfterControllerStart(true);
  window.show();
  QApplication::processEvents();
  g_window = &window;
  printf("resident memory: %ld kB before the window, %ld kB with the window shown\n", before,
         ResidentKilobytes());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
