// Test support of the settings dialogs: a temporary Windows directory and drive root with real
// INI files, the computer name, message boxes answered and recorded, vm001.dbf written by the
// table engine, and modal dialogs driven from a timer.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "ui/framework/message_box.h"

class QLineEdit;

// QString in test failure messages as its text.
void PrintTo(const QString& text, std::ostream* os);

// One record of vm001.dbf: field T02 (code) and T33 (name).
struct AlarmRecord {
  const char* code;
  const char* name;
};

class SettingsUiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The local computer name (g_szComputerName); "SERVER1" unless a test sets another.
  static constexpr const char* kComputer = "SERVER1";
  static constexpr const char* kWatchdogSection = "WDog_SERVER1";

  // One key of an INI file of the Windows directory.
  void Set(const char* section, const char* key, const char* value,
           const char* file = "dedurevad.ini");
  // The key's value, or "<none>" when the key is missing.
  std::string Get(const char* section, const char* key, const char* file = "dedurevad.ini");
  // The whole file ("" when it does not exist), and writing a file whole.
  std::string FileText(const char* file = "dedurevad.ini");
  void WriteFile(const char* file, const std::string& text);
  // A server slot with name, address and location (nullptr leaves a key out).
  void Slot(int n, const char* name, const char* ip, const char* location = nullptr);
  // Host entry n of the local watchdog section.
  void Host(int n, const char* ip, const char* name, int status, int loss);
  std::string HostKey(const char* format, int n);

  // Writes vm001.dbf at the POSIX path with one record per alarm number from 0 on.
  void WriteAlarmTable(const std::string& posixPath, const std::vector<AlarmRecord>& records);
  std::string DriveRoot() const { return root_; }
  std::string WindowsDir() const { return windows_; }

  // Message boxes: each request is recorded and answered with answer (IDOK unless set).
  std::vector<MessageBoxRequest> messages_;
  int answer_ = IDOK;
  // Failure messages of the table library (text), recorded.
  static std::vector<std::string> libraryMessages_;

  // Replaces the text of an edit as typing would (the edit's length limit applies).
  static void TypeText(QLineEdit* edit, const QString& text);
  // Shows a top-level widget and waits until it is the active window.
  static void ShowActive(QWidget* window);
  // Lets queued calls run.
  static void Settle();
  // Where pictures go: $DEDUREVAD_SCREENSHOT_DIR when set (the run under Xvfb keeps its own),
  // else the build directory's screenshots folder.
  static QString ScreenshotDir();
  // Saves a picture of widget as <screenshot dir>/<name>.png; true when written.
  static bool SaveScreenshot(QWidget* widget, const char* name);

 private:
  TempDir dir_;
  std::string windows_, root_;
};

// Runs call(), which opens a modal dialog, and acts on that dialog from the event loop as soon
// as it is open; act must end the dialog. Fails the test (and ends the dialog) if none opens.
void WithModalDialog(const std::function<void()>& call, const std::function<void(QWidget*)>& act);
