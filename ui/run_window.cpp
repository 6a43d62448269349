// The windowed run: wires the window to the core (notifier for g_hMainWnd, library messages,
// second-start requests, signals) for the time the window runs.
#include "ui/run_window.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>

#include "app/signal_handling.h"
#include "app/single_instance.h"
#include "core/controller_globals.h"
#include "core/headless_messages.h"
#include "core/notifier.h"
#include "core/scope_exit.h"
#include "core/settings.h"
#include "lib/library_message.h"
#include "ui/framework/language_module.h"
#include "ui/framework/message_box.h"
#include "ui/framework/window_notifier.h"
#include "ui/master_dlg.h"

namespace {

std::atomic<CMasterDlg*> g_mainWindow{nullptr};
std::atomic<WindowNotifier*> g_notifier{nullptr};
bool g_exitRequested = false;  // a stop request arrived (window's thread only)

// A library failure message: a message box on the window's thread. The window's own thread waits
// until it is dismissed. A worker thread does not wait: it may hold g_AlarmMutex (the outcome
// check reads its tables under it) while the window's thread waits for that mutex to redraw the
// alarm list, so waiting would hang both. The worker's message is written to the event log and
// stderr at once and the box is queued for the window. Without a window: log and stderr only.
void ShowLibraryMessageInWindow(const char* text, const char* caption) {
  QString t = QString::fromUtf8(text ? text : ""), c = QString::fromUtf8(caption ? caption : "");
  WindowNotifier* notifier = g_notifier.load();
  bool onWindowThread = qApp && QThread::currentThread() == qApp->thread();
  if (notifier && onWindowThread) {
    ShowMessageBox(g_mainWindow.load(), t, c, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  LogLibraryMessage(text, caption);
  if (notifier)
    notifier->Queue(
        [t, c] { ShowMessageBox(g_mainWindow.load(), t, c, MB_OK | MB_ICONEXCLAMATION); });
}

// SIGTERM / SIGINT: the window ends as after a confirmed exit.
void StopFromSignal() {
  RequestWindowExit();
}

// The session manager's word that the session is over (it asks the application to quit): the
// window ends as on SIGTERM, in order and without the exit question nobody is left to answer.
// Its earlier commit-data request, which comes before a logout that may still be cancelled and
// at checkpoints, ends nothing: nothing is connected to it.
class SessionEndFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != qApp || event->type() != QEvent::Quit) return false;
    RequestWindowExit();
    return true;
  }
};

// SIGHUP: the settings read again, as after OK in the settings dialog.
void ReloadFromSignal() {
  if (WindowNotifier* notifier = g_notifier.load()) {
    notifier->Queue([] {
      ReadControllerSettings();
      if (CMasterDlg* window = g_mainWindow.load()) window->ShowRoleText();
    });
  } else {
    ReadControllerSettings();
  }
}

}  // namespace

CMasterDlg* RunningMainWindow() {
  return g_mainWindow.load();
}
WindowNotifier* RunningWindowNotifier() {
  return g_notifier.load();
}

void RequestWindowExit() {
  WindowNotifier* notifier = g_notifier.load();
  if (!notifier) return;
  notifier->Queue([] {
    g_exitRequested = true;
    // Boxes and dialogs open over the window (the exit question, the settings, the language
    // module's failure message before the window exists) end first, as cancelled, so that
    // nothing waits for an answer.
    CMasterDlg* window = g_mainWindow.load();
    for (int i = 0; i < 16; ++i) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == window) break;
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(QDialog::Rejected);
      else
        modal->close();
    }
    if (!window) return;
    g_bRunning = 0;
    window->EndDialog(IDOK);
  });
}

void BringMainWindowToFront() {
  WindowNotifier* notifier = g_notifier.load();
  if (!notifier) return;
  notifier->Queue([] {
    if (CMasterDlg* window = g_mainWindow.load()) {
      window->showNormal();
      window->raise();
      window->activateWindow();
    }
  });
}

int RunWithWindow(int argc, char** argv, const ControllerOptions& options) {
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);

  // The notifier exists before anything can wait for an answer, so that a stop signal can
  // end even the language module's failure message.
  g_exitRequested = false;
  WindowNotifier notifier([](unsigned msg) {
    if (CMasterDlg* window = g_mainWindow.load()) window->HandleWindowMessage(msg);
  });
  // Each hook is installed for the time of the run and cleared as the run ends, however it
  // ends: the stop and reload signals and the session's end first, the window's hooks with it.
  SessionEndFilter sessionEnd;
  g_notifier = &notifier;
  SetSignalHandlers(StopFromSignal, ReloadFromSignal);
  qApp->installEventFilter(&sessionEnd);
  ScopeExit signalHooks([&sessionEnd] {
    SetSignalHandlers(nullptr, nullptr);
    qApp->removeEventFilter(&sessionEnd);
    g_notifier = nullptr;
  });

  ChooseLanguageModuleFromSettings();

  CMasterDlg window;
  window.Create();
  g_mainWindow = &window;
  SetLibraryMessageHandler(ShowLibraryMessageInWindow);
  SetBringToFrontHandler(BringMainWindowToFront);
  g_hMainWnd = &notifier;
  // Workers are stopped while the window still exists; the notifier releases any waiting send.
  ScopeExit windowHooks([&notifier] {
    StopController();
    notifier.Stop();
    g_hMainWnd = nullptr;
    SetBringToFrontHandler(nullptr);
    SetLibraryMessageHandler(nullptr);
    g_mainWindow = nullptr;
  });

  if (!g_exitRequested) {
    bool started = StartController(options);
    window.AfterControllerStart(started);
    window.DoModal();
  }
  return 0;
}
