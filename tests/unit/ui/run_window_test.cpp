// The windowed run in this process: the controller's threads start behind the window, No to the
// exit question keeps them, Yes ends the run with 0, Escape ends it at once; the watchdog off
// hides the group; a second start's request and a library message reach the window's thread.
#include "ui/run_window.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSessionManager>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "core/controller_globals.h"
#include "core/ini_keys.h"
#include "core/notifier.h"
#include "lib/library_message.h"
#include "platform/paths/paths.h"
#include "platform/sys/shutdown.h"
#include "tests/support/event_log_reader.h"
#include "tests/support/free_port.h"
#include "tests/unit/ui/ui_test_support.h"
#include "ui/framework/language_module.h"
#include "ui/framework/list_ctrl.h"
#include "ui/master_dlg.h"
#include "ui/master_templates.h"

namespace {

class RunWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getcwd(oldDir_, sizeof oldDir_), oldDir_);
    mkdir((dir_.path() + "/log").c_str(), 0755);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    WriteIni(kDedurevadIni, kSectionConfig, kKeySocketPort, std::to_string(FreePort()).c_str());
    WriteIni(kDedurevadIni, kSectionConfig, kKeyWDogIntervalMin, "0");
    ResetShutdownForTesting();
    g_bRunning = 1;
  }
  void TearDown() override {
    ASSERT_EQ(chdir(oldDir_), 0);
    ResetShutdownForTesting();
    g_bRunning = 1;
  }
  // Runs the window; step runs inside the event loop once the window is up. A guard ends a
  // run that a broken step would leave open.
  int Run(std::function<void(CMasterDlg*)> step) {
    QTimer::singleShot(300, [step] { step(RunningMainWindow()); });
    QTimer::singleShot(20000, [] {
      if (CMasterDlg* w = RunningMainWindow()) w->EndDialog(IDCANCEL);
    });
    ControllerOptions options;
    options.headless = false;
    options.computerName = "ALPHA";
    return RunWithWindow(0, nullptr, options);
  }
  // Every event log file of the run's log directory, one after the other.
  std::string LogText() { return ReadEventLogText(dir_.path() + "/log"); }
  TempWindowsDir dir_;
  MessageBoxRecorder boxes_;
  char oldDir_[4096];
};

TEST_F(RunWindowTest, NoKeepsTheControllerRunningAndYesEndsItWithZero) {
  boxes_.Queue(IDNO);
  boxes_.Queue(IDYES);
  int workersAfterNo = -1, runningAfterNo = -1;
  bool visibleAfterNo = false, watchdogHidden = false;
  int code = Run([&](CMasterDlg* w) {
    ASSERT_NE(w, nullptr);
    watchdogHidden = w->GetDlgItem(IDC_WATCHDOG_GROUP)->isHidden();
    QTest::mouseClick(w->GetDlgItem(IDC_EXIT), Qt::LeftButton);
    workersAfterNo = RunningWorkerCount();
    runningAfterNo = g_bRunning;
    visibleAfterNo = w->isVisible();
    QTimer::singleShot(100, [w] { QTest::mouseClick(w->GetDlgItem(IDC_EXIT), Qt::LeftButton); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(boxes_.requests().size(), 2u);
  EXPECT_EQ(workersAfterNo, 4);  // the watchdog is off: four threads
  EXPECT_EQ(runningAfterNo, 1);
  EXPECT_TRUE(visibleAfterNo);
  EXPECT_TRUE(watchdogHidden);
  EXPECT_EQ(g_bRunning.load(), 0);
  EXPECT_EQ(RunningWorkerCount(), 0);
  EXPECT_EQ(RunningMainWindow(), nullptr);
  EXPECT_EQ(g_hMainWnd.load(), nullptr);
  EXPECT_NE(LogText().find("Start of Master / Slave Controller"), std::string::npos);
}

TEST_F(RunWindowTest, EscapeEndsAtOnceWithoutTheQuestion) {
  QString computerName, role;
  int code = Run([&](CMasterDlg* w) {
    computerName = w->GetDlgItemText(IDC_COMPUTER_NAME);
    role = w->GetDlgItemText(IDC_ROLE_TEXT);
    QTest::keyClick(w->AlarmList(), Qt::Key_Escape);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(boxes_.requests().empty());
  EXPECT_EQ(computerName, "ALPHA");
  EXPECT_EQ(role, "MASTER");  // zqalarm.ini without Mode
}

TEST_F(RunWindowTest, WatchdogOnShowsTheLightsOfTheHostTable) {
  WriteIni(kDedurevadIni, kSectionConfig, kKeyWDogIntervalMin, "5");
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostIp1", "127.0.0.2");
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostName1", "BETA");
  int workers = -1;
  QString name;
  bool groupShown = false, secondHidden = false;
  Run([&](CMasterDlg* w) {
    workers = RunningWorkerCount();
    groupShown = !w->GetDlgItem(IDC_WATCHDOG_GROUP)->isHidden();
    name = w->GetDlgItemText(IDC_LIGHT_NAME_FIRST);
    secondHidden = w->GetDlgItem(IDC_LIGHT_FIRST + 1)->isHidden();
    w->EndDialog(IDCANCEL);
  });
  EXPECT_EQ(workers, 6);
  EXPECT_TRUE(groupShown);
  EXPECT_EQ(name, "BETA");
  EXPECT_TRUE(secondHidden);
}

TEST_F(RunWindowTest, SecondStartRestoresTheWindowFromAnotherThread) {
  bool minimizedBefore = false, minimizedAfter = true;
  Run([&](CMasterDlg* w) {
    w->showMinimized();
    QApplication::processEvents();
    minimizedBefore = w->isMinimized();
    std::thread([] { BringMainWindowToFront(); }).join();
    QTimer::singleShot(100, [&, w] {
      minimizedAfter = w->isMinimized();
      w->EndDialog(IDCANCEL);
    });
  });
  EXPECT_TRUE(minimizedBefore);
  EXPECT_FALSE(minimizedAfter);
}

TEST_F(RunWindowTest, LibraryMessageFromAWorkerIsQueuedAndNeverWaitsOnTheWindow) {
  // The outcome check holds g_AlarmMutex while it reads tables; the window's thread may be
  // waiting for it. Here the window's thread even waits for the worker to end: a handler that
  // waited for the window would hang.
  bool returned = false;
  Run([&](CMasterDlg* w) {
    std::thread([&] {
      std::lock_guard<std::mutex> lock(g_AlarmMutex);
      ShowLibraryMessage("Positioning failed", "CDatabase");
      returned = true;
    }).join();
    QTimer::singleShot(200, [w] { w->EndDialog(IDCANCEL); });
  });
  EXPECT_TRUE(returned);
  ASSERT_EQ(boxes_.requests().size(), 1u) << "the queued box is shown on the window";
  EXPECT_EQ(boxes_.requests()[0].text, "Positioning failed");
  EXPECT_EQ(boxes_.requests()[0].caption, "CDatabase");
}

TEST_F(RunWindowTest, LibraryMessageOnTheWindowThreadIsShownAtOnce) {
  size_t seenWhenReturned = 0;
  Run([&](CMasterDlg* w) {
    ShowLibraryMessage("Top failed", "Error");
    seenWhenReturned = boxes_.requests().size();
    QTimer::singleShot(100, [w] { w->EndDialog(IDCANCEL); });
  });
  EXPECT_EQ(seenWhenReturned, 1u);
}

TEST_F(RunWindowTest, StopRequestEndsTheRunEvenWithTheExitQuestionOpen) {
  SetMessageBoxAnswerer(nullptr);  // a real, modal question box
  bool questionWasOpen = false;
  int code = Run([&](CMasterDlg* w) {
    QTimer::singleShot(200, [&] {
      questionWasOpen =
          QApplication::activeModalWidget() != nullptr && QApplication::activeModalWidget() != w;
      std::thread([] { RequestWindowExit(); }).join();
    });
    w->OnCloseRequest();  // waits in the question box until the stop request
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(questionWasOpen);
  EXPECT_EQ(g_bRunning.load(), 0);
  EXPECT_EQ(RunningMainWindow(), nullptr);
}

TEST_F(RunWindowTest, CommitDataRequestLeavesTheWindowOpenAndTheRunFlagSet) {
  // The session manager asks before a logout that may still be cancelled, and at checkpoints:
  // the controller goes on. A stop signal afterwards still ends it in order.
  bool visible = false;
  int running = -1, workers = -1;
  QSessionManager* manager = qApp->findChild<QSessionManager*>();
  ASSERT_NE(manager, nullptr);
  int code = Run([&](CMasterDlg* w) {
    Q_EMIT qApp->commitDataRequest(*manager);
    ProcessEventsFor(100);
    visible = w->isVisible();
    running = g_bRunning;
    workers = RunningWorkerCount();
    std::thread([] { RequestWindowExit(); }).join();  // what SIGTERM does
  });
  EXPECT_TRUE(visible);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(workers, 4);
  EXPECT_TRUE(boxes_.requests().empty());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_bRunning.load(), 0);
  EXPECT_EQ(RunningWorkerCount(), 0);
  EXPECT_EQ(RunningMainWindow(), nullptr);
}

TEST_F(RunWindowTest, EndOfTheSessionEndsTheRunInOrderWithoutTheQuestion) {
  // The session manager's last word makes the application quit: no question is asked (nobody
  // is left to answer it), the run flag goes down and the workers are stopped.
  int workersBefore = -1;
  int code = Run([&](CMasterDlg*) {
    workersBefore = RunningWorkerCount();
    QEvent quit(QEvent::Quit);
    QApplication::sendEvent(qApp, &quit);
  });
  EXPECT_EQ(workersBefore, 4);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(boxes_.requests().empty());
  EXPECT_EQ(g_bRunning.load(), 0);
  EXPECT_EQ(RunningWorkerCount(), 0);
  EXPECT_EQ(RunningMainWindow(), nullptr);
  EXPECT_NE(LogText().find("Start of Master / Slave Controller"), std::string::npos);
}

TEST_F(RunWindowTest, StopRequestDuringTheLanguageModuleMessageEndsBeforeAnyStart) {
  TempWindowsDir noModules;
  SetLanguageModuleDirectory(noModules.path());
  SetWindowsDirectory(dir_.path());
  WriteIni(kDedurevadIni, kSectionConfig, kKeyDefaultLanguage, "DT");
  SetMessageBoxAnswerer(nullptr);  // the real failure box, modal
  bool boxWasOpen = false;
  bool windowExisted = true;
  int code = Run([&](CMasterDlg* w) {
    windowExisted = w != nullptr;
    boxWasOpen = QApplication::activeModalWidget() != nullptr;
    std::thread([] { RequestWindowExit(); }).join();
  });
  SetLanguageModuleDirectory("");
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(windowExisted);
  EXPECT_TRUE(boxWasOpen);
  EXPECT_EQ(RunningWorkerCount(), 0);
  EXPECT_EQ(LogText().find("Start of Master / Slave Controller"), std::string::npos);
}

TEST_F(RunWindowTest, GermanModuleChosenAtTheStartOfTheRun) {
  SetLanguageModuleDirectory(DEDUREVAD_MODULE_DIR);
  WriteIni(kDedurevadIni, kSectionConfig, kKeyDefaultLanguage, "DT");
  QString title, heading;
  Run([&](CMasterDlg* w) {
    title = w->windowTitle();
    heading = w->AlarmList()->headerItem()->text(0);
    w->EndDialog(IDCANCEL);
  });
  UnloadLanguageModule();
  SetLanguageModuleDirectory("");
  EXPECT_EQ(title, "Zeqon Master / Slave Steuerung");
  EXPECT_EQ(heading, "Datum");
}

}  // namespace
