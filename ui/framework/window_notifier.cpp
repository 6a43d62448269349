// WindowNotifier: a queued call into the window's thread plus a condition the sender waits on;
// Stop() wakes every waiting sender and drops later messages.
#include "ui/framework/window_notifier.h"

#include <QMetaObject>
#include <QThread>
#include <memory>

WindowNotifier::WindowNotifier(std::function<void(unsigned)> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

// Stop() releases any sender still waiting in Call() before the object goes.
WindowNotifier::~WindowNotifier() {
  Stop();
}

bool WindowNotifier::Stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

// On the window's own thread fn runs directly, because queuing it and then waiting would block the
// very thread that has to run it.
bool WindowNotifier::Call(std::function<void()> fn) {
  if (QThread::currentThread() == thread()) {
    if (Stopped()) return false;
    fn();
    return true;
  }
  // Held by a shared pointer, so the queued lambda still has a valid flag to set when the sender
  // has already returned after Stop().
  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return false;
  }
  QMetaObject::invokeMethod(
      this,
      [this, pending, fn = std::move(fn)] {
        if (!Stopped()) fn();
        std::lock_guard<std::mutex> lock(mutex_);
        pending->done = true;
        finished_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(mutex_);
  // Wakes when the lambda has run or Stop() was called; a false result then means fn may not have
  // run.
  finished_.wait(lock, [&] { return pending->done || stopped_; });
  return pending->done;
}

void WindowNotifier::Queue(std::function<void()> fn) {
  if (Stopped()) return;
  QMetaObject::invokeMethod(
      this,
      [this, fn = std::move(fn)] {
        // Checked again when it runs, so a message queued before Stop() is dropped too.
        if (!Stopped()) fn();
      },
      Qt::QueuedConnection);
}

void WindowNotifier::Send(unsigned msg) {
  Call([this, msg] { handler_(msg); });
}

void WindowNotifier::Post(unsigned msg) {
  Queue([this, msg] { handler_(msg); });
}

void WindowNotifier::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  finished_.notify_all();
}
