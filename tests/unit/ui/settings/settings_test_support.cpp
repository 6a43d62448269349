// Test support of the settings dialogs: temporary directories, INI access, the alarm table,
// message boxes and modal dialogs; and the test program's main with its QApplication.
#include "tests/unit/ui/settings/settings_test_support.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/controller_globals.h"
#include "lib/database.h"
#include "lib/library_message.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"

// Static so the capture-free handler installed in SetUp can reach it; SetUp clears it, so each
// test sees only its own messages.
std::vector<std::string> SettingsUiTest::libraryMessages_;

// Lets gtest print a QString as its UTF-8 text in quotes.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

void SettingsUiTest::SetUp() {
  // Ends SetUp at once when the temporary directory has no path, so the directories below are not
  // made.
  ASSERT_FALSE(dir_.path().empty());
  windows_ = dir_ / "windows";
  root_ = dir_ / "root";
  QDir().mkpath(QString::fromStdString(windows_));
  QDir().mkpath(QString::fromStdString(root_));
  // Points the INI and path code at this test's two fresh directories, so Set, Get and FileText
  // all work inside its own tree.
  SetWindowsDirectory(windows_);
  SetDriveRoot(root_);
  // Reset for each test, so kWatchdogSection ("WDog_SERVER1") names the local watchdog section.
  snprintf(g_szComputerName, sizeof g_szComputerName, "%s", kComputer);
  messages_.clear();
  answer_ = IDOK;
  // Each box is recorded and answered with answer_ as it stands when the box opens, so a test may
  // change answer_ between boxes.
  SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
    messages_.push_back(request);
    return answer_;
  });
  libraryMessages_.clear();
  SetLibraryMessageHandler(
      [](const char* text, const char*) { SettingsUiTest::libraryMessages_.push_back(text); });
}

// Removes both hooks, so no later box or library message reaches a destroyed fixture through the
// captured this.
void SettingsUiTest::TearDown() {
  SetMessageBoxAnswerer(nullptr);
  SetLibraryMessageHandler(nullptr);
}

void SettingsUiTest::Set(const char* section, const char* key, const char* value,
                         const char* file) {
  ASSERT_TRUE(WriteProfileString(section, key, value, file));
}

std::string SettingsUiTest::Get(const char* section, const char* key, const char* file) {
  char buf[512];
  ReadProfileString(section, key, "<none>", buf, sizeof buf, file);
  return buf;
}

std::string SettingsUiTest::FileText(const char* file) {
  // Binary, so \r\n line ends come back as written; a missing file leaves the stream empty and
  // gives "".
  std::ifstream in(JoinPath(windows_, file), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void SettingsUiTest::WriteFile(const char* file, const std::string& text) {
  // Truncates, so the file holds exactly text afterwards.
  std::ofstream out(JoinPath(windows_, file), std::ios::binary | std::ios::trunc);
  out << text;
}

// E.g. Slot(2, "A", nullptr) writes only ServerName=A in section Server2.
void SettingsUiTest::Slot(int n, const char* name, const char* ip, const char* location) {
  const std::string section = "Server" + std::to_string(n);
  if (name) Set(section.c_str(), "ServerName", name);
  if (ip) Set(section.c_str(), "ServerIP", ip);
  if (location) Set(section.c_str(), "ServerLocation", location);
}

// format must take exactly one int: HostKey("HostIp%d", 3) gives "HostIp3".
std::string SettingsUiTest::HostKey(const char* format, int n) {
  char key[32];
  snprintf(key, sizeof key, format, n);
  return key;
}

// Address, port "4010", status and loss are written every time; the name only when not null.
void SettingsUiTest::Host(int n, const char* ip, const char* name, int status, int loss) {
  Set(kWatchdogSection, HostKey("HostIp%d", n).c_str(), ip);
  if (name) Set(kWatchdogSection, HostKey("HostName%d", n).c_str(), name);
  Set(kWatchdogSection, HostKey("HostPort%d", n).c_str(), "4010");
  Set(kWatchdogSection, HostKey("HostStatus%d", n).c_str(), std::to_string(status).c_str());
  Set(kWatchdogSection, HostKey("HostLossCnt%d", n).c_str(), std::to_string(loss).c_str());
}

void SettingsUiTest::WriteAlarmTable(const std::string& posixPath,
                                     const std::vector<AlarmRecord>& records) {
  // The directory part (text before the last slash) is created first, since creating the table
  // needs its folder.
  const size_t slash = posixPath.rfind('/');
  QDir().mkpath(QString::fromStdString(posixPath.substr(0, slash)));
  // Numeric T01 of width 6, character T02 of 4 and T33 of 40; the entry with a null name ends the
  // list.
  static const FIELD4INFO fields[] = {
      {"T01", 'N', 6, 0}, {"T02", 'C', 4, 0}, {"T33", 'C', 40, 0}, {nullptr, 0, 0, 0}};
  CDatabase db;
  ASSERT_EQ(db.Create(posixPath.c_str(), fields), 1) << posixPath;
  int number = 0;
  for (const AlarmRecord& r : records) {
    ASSERT_EQ(db.Append(), 1);
    // T01 takes the running number, so records get 0, 1, 2 in the order given.
    db.Replace("T01", number++);
    db.Replace("T02", r.code);
    db.Replace("T33", r.name);
  }
  db.Close();
}

void SettingsUiTest::TypeText(QLineEdit* edit, const QString& text) {
  ASSERT_NE(edit, nullptr);
  // Cleared first, so the keystrokes replace the text and the edit's length limit applies to the
  // new text only.
  edit->clear();
  QTest::keyClicks(edit, text);
}

void SettingsUiTest::ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  // Only an expectation: the test goes on even if the window never becomes active.
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

void SettingsUiTest::Settle() {
  // Several passes, so events posted while handling earlier ones also run.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

QString SettingsUiTest::ScreenshotDir() {
  QString dir = qEnvironmentVariable("DEDUREVAD_SCREENSHOT_DIR");
  return dir.isEmpty() ? QStringLiteral(DEDUREVAD_SCREENSHOT_DIR) : dir;
}

bool SettingsUiTest::SaveScreenshot(QWidget* widget, const char* name) {
  QDir().mkpath(ScreenshotDir());
  Settle();
  const QString path = ScreenshotDir() + "/" + name + ".png";
  // Settle first, so pending layout and painting are done before the grab.
  return widget->grab().save(path, "PNG");
}

// call() blocks in the dialog's own event loop, and the timer fires there every 10 ms; act runs at
// most once, on the first tick that finds a modal widget.
void WithModalDialog(const std::function<void()>& call, const std::function<void(QWidget*)>& act) {
  bool acted = false;
  int ticks = 0;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !acted) {
      acted = true;
      // Stopped before act, so event loops that act runs cannot fire this handler again.
      timer.stop();
      act(modal);
      return;
    }
    // 500 ticks of 10 ms is about 5 seconds.
    if (++ticks > 500) {  // 5 seconds without a dialog
      timer.stop();
      if (modal) modal->close();
    }
  });
  timer.start();
  call();
  // Also stops the timer when call() returned without any dialog.
  timer.stop();
  EXPECT_TRUE(acted) << "no modal dialog opened";
}

int main(int argc, char** argv) {
  // Defaults to the offscreen platform so tests run without a display; a value already set wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
