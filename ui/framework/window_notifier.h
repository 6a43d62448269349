// The window's side of the notifier that stands for g_hMainWnd: worker threads send (and wait)
// or post a message; the handler runs on the window's thread. Stop releases a waiting sender.
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/notifier.h"

class WindowNotifier : public QObject, public Notifier {
  Q_OBJECT

 public:
  // handler runs on the thread this object lives on (the window's thread).
  explicit WindowNotifier(std::function<void(unsigned)> handler, QObject* parent = nullptr);
  ~WindowNotifier() override;

  // On the window's thread the handler runs at once; from another thread the call waits until
  // it has run there, or until Stop().
  void Send(unsigned msg) override;
  void Post(unsigned msg) override;
  void Stop() override;
  bool Stopped() const;

  // Runs fn on the window's thread and waits for it (at once when already there). Returns false
  // without running it after Stop().
  bool Call(std::function<void()> fn);
  // Queues fn for the window's thread; dropped after Stop().
  void Queue(std::function<void()> fn);

 private:
  struct Pending {
    bool done = false;
  };

  std::function<void(unsigned)> handler_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  bool stopped_ = false;
};
