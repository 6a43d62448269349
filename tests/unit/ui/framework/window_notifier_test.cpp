// The notifier that stands for g_hMainWnd: a send from a worker runs the handler on the window's
// thread and returns after it; a post does not wait; Stop releases a waiting sender.
#include "ui/framework/window_notifier.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <thread>

#include "tests/unit/ui/ui_test_support.h"

namespace {

TEST(WindowNotifierTest, SendFromAWorkerRunsOnTheWindowThreadAndWaits) {
  QThread* windowThread = QThread::currentThread();
  std::atomic<int> handled{0};
  std::atomic<bool> onWindowThread{false};
  WindowNotifier notifier([&](unsigned msg) {
    onWindowThread = QThread::currentThread() == windowThread;
    handled = static_cast<int>(msg);
  });
  std::atomic<int> seenAfterSend{-1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    notifier.Send(WM_ALARMS_CHANGED);
    seenAfterSend = handled.load();
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  EXPECT_EQ(seenAfterSend, static_cast<int>(WM_ALARMS_CHANGED));
  EXPECT_TRUE(onWindowThread);
}

TEST(WindowNotifierTest, SendOnTheWindowThreadRunsAtOnce) {
  int handled = 0;
  WindowNotifier notifier([&](unsigned msg) { handled = static_cast<int>(msg); });
  notifier.Send(WM_HOSTS_CHANGED);
  EXPECT_EQ(handled, static_cast<int>(WM_HOSTS_CHANGED));
}

TEST(WindowNotifierTest, PostReturnsAtOnceAndRunsLater) {
  int handled = 0;
  WindowNotifier notifier([&](unsigned msg) { handled = static_cast<int>(msg); });
  std::thread worker([&] { notifier.Post(WM_ALARMS_CHANGED); });
  worker.join();  // returned without the window thread running anything
  EXPECT_EQ(handled, 0);
  ProcessEventsFor(20);
  EXPECT_EQ(handled, static_cast<int>(WM_ALARMS_CHANGED));
}

TEST(WindowNotifierTest, StopReleasesAWaitingSendAndDropsLaterOnes) {
  int handled = 0;
  WindowNotifier notifier([&](unsigned) { ++handled; });
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    notifier.Send(WM_ALARMS_CHANGED);  // the window thread is busy: nobody runs it
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  notifier.Stop();
  worker.join();
  EXPECT_TRUE(returned);
  ProcessEventsFor(20);
  EXPECT_EQ(handled, 0);
  notifier.Send(WM_HOSTS_CHANGED);
  notifier.Post(WM_HOSTS_CHANGED);
  ProcessEventsFor(20);
  EXPECT_EQ(handled, 0);
}

}  // namespace
