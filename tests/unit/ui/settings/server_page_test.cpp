// Tests of the server page: loading and saving both variants, the default lists, the host
// entry rules, the loss counter reset, the alarm list from vm001.dbf and refused entries.
#include "ui/settings/server_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <functional>
#include <memory>

#include "tests/unit/ui/settings/settings_test_support.h"
#include "ui/framework/ip_address_ctrl.h"
#include "ui/settings/settings_templates.h"
#include "ui/settings/watchdog_alarms.h"

namespace {

// Fixture for the server page tests. Each test seeds the ini files and the alarm table with the
// SettingsUiTest helpers (Slot, Set, Host, WriteAlarmTable), opens a page with Open, drives its
// controls, and then reads back what was written with Get or FileText.
class ServerPageTest : public SettingsUiTest {
 public:
  // The page of slot n, created (loaded) inside a host window as the settings dialog does.
  CServerPage& Open(int n, int local) {
    page_.reset();  // before its host window, which would delete it as a child
    // Open makes a new host window on every call, so a test can call it several times, as the
    // loops below do. Each call loads the page again from the files as they are at that moment.
    host_ = std::make_unique<QWidget>();
    host_->resize(700, 600);
    page_ = std::make_unique<CServerPage>(n);
    // The local flag is set before CreateChild builds and loads the page. The tests see its effect
    // in which controls are visible: the controller fields on a local page, and the watchdog check
    // and loss reset on a remote one.
    page_->SetLocal(local);
    page_->CreateChild(host_.get());
    // Qt reports a child as not visible while its top-level window is hidden, so the host must be
    // shown before any isVisible check on the page's controls.
    host_->show();
    return *page_;
  }
  void TearDown() override {
    page_.reset();
    host_.reset();
    SettingsUiTest::TearDown();
  }
  QLineEdit* Edit(int id) { return page_->Item<QLineEdit>(id); }
  // Gives the combo box texts in list order, so a whole list can be compared with one QStringList.
  QStringList Items(QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
  }
  // Reads the address control's four fields and joins them as dotted text, so the address shown
  // can be compared with a plain string.
  std::string Address() {
    int f[4];
    page_->m_address->GetAddress(&f[0], &f[1], &f[2], &f[3]);
    return std::to_string(f[0]) + "." + std::to_string(f[1]) + "." + std::to_string(f[2]) + "." +
           std::to_string(f[3]);
  }
  // A remote page saved through the settings dialog's validation and OnOK.
  void Save() {
    // ValidatePage reports the failing control through this out parameter. The refused entries
    // test checks which control it names.
    QWidget* field = nullptr;
    // An ASSERT in a void helper only returns from the helper. When validation fails, OnOK is
    // skipped and the test is marked failed.
    ASSERT_TRUE(page_->ValidatePage(&field));
    page_->OnOK();
  }

  // Members are destroyed in reverse order, so page_ would go before host_ even without TearDown.
  std::unique_ptr<QWidget> host_;
  std::unique_ptr<CServerPage> page_;
};

// Record i of the table is alarm i−1. Only entries whose code is exactly "91" are listed, so "0",
// "12", " 91" (leading space) and "9" drop out. An empty name is shown as "No alarmname".
const std::vector<AlarmRecord> kAlarms = {{"91", "Zero"},        {"0", ""},     {"91", "Fire"},
                                          {"12", "Not offered"}, {"91", ""},    {" 91", "Blank"},
                                          {"91", "Flood"},       {"9", "Other"}};

TEST_F(ServerPageTest, LocalPageLoadsTheControllerSettingsAndTheOfferedAlarms) {
  Slot(1, "SERVER1", "192.168.10.21", "Basement");
  Set("Server1", "ServerPort", "4011");
  Set("Config", "SlaveTimeout", "33");
  Set("Config", "WatchPath", "\\zqt\\inbox");
  Set("Config", "WDogIntervalMin", "0");
  Set(kWatchdogSection, "WaitMinAfterAlarm", "15");
  // Alarm 4 is record 5, whose name is empty, so the selection reads "4 No alarmname".
  Set(kWatchdogSection, "WatchDogAlarm", "4");
  Set("config", "FirstAlarmKey", "2", "zqalarm.ini");
  Set("config", "LastAlarmKey", "6", "zqalarm.ini");
  WriteAlarmTable(DriveRoot() + "/db1/vm001.dbf", kAlarms);
  CServerPage& page = Open(1, 1);

  EXPECT_EQ(Edit(IDC_SERVER_NAME)->text(), "SERVER1");
  EXPECT_EQ(Edit(IDC_SERVER_LOCATION)->text(), "Basement");
  EXPECT_EQ(Address(), "192.168.10.21");
  EXPECT_EQ(Edit(IDC_SERVER_PORT)->text(), "4011");
  EXPECT_EQ(Edit(IDC_SLAVE_TIMEOUT)->text(), "33");
  EXPECT_EQ(Edit(IDC_WATCH_PATH)->text(), "\\zqt\\inbox");
  EXPECT_EQ(Edit(IDC_WDOG_INTERVAL)->text(), "0");
  EXPECT_EQ(Edit(IDC_WAIT_AFTER_ALARM)->text(), "15");
  EXPECT_STREQ(page.m_szComputerName, "SERVER1");
  // Records 3 to 7 are alarms 2 to 6; only the code "91" is offered.
  EXPECT_EQ(Items(page.m_alarmList), QStringList({"2 Fire", "4 No alarmname", "6 Flood"}));
  EXPECT_EQ(page.m_alarmList->currentText(), "4 No alarmname");
  for (int id : {IDC_SLAVE_TIMEOUT, IDC_WATCH_PATH, IDC_WDOG_INTERVAL, IDC_WDOG_ALARM,
                 IDC_WAIT_AFTER_ALARM, IDC_WDOG_INTERVAL_UNIT})
    EXPECT_TRUE(page.GetDlgItem(id)->isVisible()) << id;
  // A local page hides the two watchdog controls that remote pages show.
  EXPECT_FALSE(page.GetDlgItem(IDC_WATCHDOG_CHECK)->isVisible());
  EXPECT_FALSE(page.GetDlgItem(IDC_RESET_LOSS)->isVisible());
  // A readable table loads without any library message.
  EXPECT_TRUE(libraryMessages_.empty());
}

TEST_F(ServerPageTest, LocalPageDefaultsWithoutAnyKey) {
  Slot(1, "SERVER1", nullptr);
  CServerPage& page = Open(1, 1);
  // With no key at all, each field shows its built-in default. The save tests below write these
  // same defaults, for example port 4010 and wait 60.
  EXPECT_EQ(Edit(IDC_SLAVE_TIMEOUT)->text(), "10");
  EXPECT_EQ(Edit(IDC_WATCH_PATH)->text(), "\\zqt\\dedurevad");
  EXPECT_EQ(Edit(IDC_WDOG_INTERVAL)->text(), "2");
  EXPECT_EQ(Edit(IDC_WAIT_AFTER_ALARM)->text(), "60");
  EXPECT_EQ(Edit(IDC_SERVER_PORT)->text(), "4010");
  EXPECT_TRUE(page.m_address->IsBlank());
  // No table: an empty list, nothing selected, no message.
  EXPECT_EQ(page.m_alarmList->count(), 0);
  EXPECT_EQ(page.m_alarmList->currentIndex(), -1);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(libraryMessages_.empty());
}

TEST_F(ServerPageTest, LocalPageSavesEveryKeyAndCreatesTheWatchedDirectory) {
  Slot(1, "SERVER1", "10.0.0.1");
  Slot(2, "BETA", "10.0.0.2");
  Set(kWatchdogSection, "WatchDogAlarm", "2");
  WriteAlarmTable(DriveRoot() + "/db1/vm001.dbf", kAlarms);
  // From 0 with the default upper end, the list is 0, 2, 4 and 6, so the stored alarm 2 selects "2
  // Fire".
  Set("config", "FirstAlarmKey", "0", "zqalarm.ini");
  CServerPage& page = Open(1, 1);
  ASSERT_EQ(page.m_alarmList->currentText(), "2 Fire");
  TypeText(Edit(IDC_SLAVE_TIMEOUT), "20");
  TypeText(Edit(IDC_WATCH_PATH), "\\inbox");
  TypeText(Edit(IDC_WDOG_INTERVAL), "5");
  TypeText(Edit(IDC_WAIT_AFTER_ALARM), "30");
  TypeText(Edit(IDC_SERVER_LOCATION), "Hall");
  page.m_alarmList->setCurrentIndex(page.m_alarmList->findText("6 Flood"));
  // Index 0 is BETA, because the page's own server, SERVER1, is left out of the list.
  page.m_masterList->setCurrentIndex(0);
  Save();
  EXPECT_EQ(Get("Server1", "ServerName"), "SERVER1");
  EXPECT_EQ(Get("Server1", "ServerLocation"), "Hall");
  EXPECT_EQ(Get("Server1", "ServerIP"), "10.0.0.1");
  // The port was never typed, so the default 4010 is written.
  EXPECT_EQ(Get("Server1", "ServerPort"), "4010");
  EXPECT_EQ(Get("Config", "SlaveTimeout"), "20");
  EXPECT_EQ(Get("Config", "WatchPath"), "\\inbox");
  EXPECT_EQ(Get("Config", "WDogIntervalMin"), "5");
  EXPECT_EQ(Get(kWatchdogSection, "WaitMinAfterAlarm"), "30");
  EXPECT_EQ(Get(kWatchdogSection, "WatchDogAlarm"), "6");
  EXPECT_EQ(Get("Server1", "DefaultMaster"), "BETA");
  // The slave list has no selection, which saves as an empty value.
  EXPECT_EQ(Get("Server1", "DefaultSlave"), "");
  // A backslash path is resolved under DriveRoot, and saving creates the directory.
  EXPECT_TRUE(QDir(QString::fromStdString(DriveRoot() + "/inbox")).exists());
  // The local page does not touch the host table.
  EXPECT_EQ(Get(kWatchdogSection, "HostIp1"), "<none>");

  // A directory whose parent does not exist is saved but not created.
  TypeText(Edit(IDC_WATCH_PATH), "\\missing\\inbox");
  Save();
  EXPECT_EQ(Get("Config", "WatchPath"), "\\missing\\inbox");
  EXPECT_FALSE(QDir(QString::fromStdString(DriveRoot() + "/missing")).exists());
}

TEST_F(ServerPageTest, StoredWatchdogAlarmIsKeptWhenNoAlarmIsSelected) {
  Slot(1, "SERVER1", "10.0.0.1");
  WriteAlarmTable(DriveRoot() + "/db1/vm001.dbf", kAlarms);
  Set("config", "FirstAlarmKey", "0", "zqalarm.ini");
  // 7099 is not among the listed alarms: nothing selected, and the stored number stays.
  Set(kWatchdogSection, "WatchDogAlarm", "7099");
  CServerPage& page = Open(1, 1);
  // The four offered alarms are 0, 2, 4 and 6. None is 7099, so the current index stays −1.
  EXPECT_EQ(page.m_alarmList->count(), 4);
  EXPECT_EQ(page.m_alarmList->currentIndex(), -1);
  TypeText(Edit(IDC_WAIT_AFTER_ALARM), "75");  // a value that must not be taken as the alarm
  Save();
  EXPECT_EQ(Get(kWatchdogSection, "WatchDogAlarm"), "7099");
  EXPECT_EQ(Get(kWatchdogSection, "WaitMinAfterAlarm"), "75");
}

TEST_F(ServerPageTest, MissingWatchdogAlarmStaysMissingWithoutATable) {
  Slot(1, "SERVER1", "10.0.0.1");
  Open(1, 1);
  Save();
  // With no table and no stored number there is nothing to save, so the key stays absent. The wait
  // minutes still get their default of 60.
  EXPECT_EQ(Get(kWatchdogSection, "WatchDogAlarm"), "<none>");
  EXPECT_EQ(Get(kWatchdogSection, "WaitMinAfterAlarm"), "60");
}

TEST_F(ServerPageTest, ShortTableEndsTheListAtItsLastRecordWithoutMessages) {
  Slot(1, "SERVER1", "10.0.0.1");
  Set(kWatchdogSection, "WatchDogAlarm", "6");
  WriteAlarmTable(DriveRoot() + "/db1/vm001.dbf", kAlarms);  // 8 records, range 10 to 9999
  Set("config", "FirstAlarmKey", "-3", "zqalarm.ini");
  Set("config", "LastAlarmKey", "2147483647", "zqalarm.ini");
  CServerPage& page = Open(1, 1);
  // Negative alarms do not exist, and the list ends at record 8 (alarm 7, whose code "9" is not
  // offered). The result is the same four items as a start at 0.
  EXPECT_EQ(Items(page.m_alarmList),
            QStringList({"0 Zero", "2 Fire", "4 No alarmname", "6 Flood"}));
  // The stored 6 selects Flood.
  EXPECT_EQ(page.m_alarmList->currentText(), "6 Flood");
  EXPECT_TRUE(libraryMessages_.empty());
  EXPECT_TRUE(messages_.empty());

  // The default range starts at 10, beyond the table: an empty list, still no message.
  Set("config", "FirstAlarmKey", "10", "zqalarm.ini");
  // Open reads zqalarm.ini again, so the new start takes effect.
  CServerPage& again = Open(1, 1);
  EXPECT_EQ(again.m_alarmList->count(), 0);
  EXPECT_TRUE(libraryMessages_.empty());
}

// The table path comes from Vm001Path in zqaconf.ini and is lowercased. ".\\vm001.dbf" is appended
// unless the value already names vm001.dbf. For example, "D:\\Alarm\\" becomes
// "d:\\alarm\\.\\vm001.dbf", and on POSIX the drive letter becomes a directory:
// "/d/alarm/vm001.dbf".
TEST_F(ServerPageTest, Vm001PathRules) {
  struct Case {
    const char* value;    // nullptr: no key
    const char* windows;  // the table path
    const char* posix;    // where the table is written, under the drive root
  };
  const Case cases[] = {
      {nullptr, "\\db1\\.\\vm001.dbf", "/db1/vm001.dbf"},
      {"\\db1\\", "\\db1\\.\\vm001.dbf", "/db1/vm001.dbf"},
      {"D:\\Alarm\\", "d:\\alarm\\.\\vm001.dbf", "/d/alarm/vm001.dbf"},
      {"D:\\Data\\VM001.DBF", "d:\\data\\vm001.dbf", "/d/data/vm001.dbf"},
      {"\\ZQT\\DB", "\\zqt\\db.\\vm001.dbf", "/zqt/db/vm001.dbf"},
  };
  Slot(1, "SERVER1", "10.0.0.1");
  Set("config", "FirstAlarmKey", "0", "zqalarm.ini");
  for (const Case& c : cases) {
    // Keys are only set here, never removed, so the no-key case must stay first. Each later case
    // overwrites the same key.
    if (c.value) Set("Config", "Vm001Path", c.value, "zqaconf.ini");
    char path[128];
    Vm001TablePath(path, sizeof path);
    EXPECT_STREQ(path, c.windows) << (c.value ? c.value : "(none)");
    EXPECT_EQ(Vm001TableFile(), DriveRoot() + c.posix) << c.windows;
    // Clearing the drive root leaves only this case's table, so an earlier table cannot fill the
    // list.
    QDir(QString::fromStdString(DriveRoot())).removeRecursively();
    // Each case's one record is named after its own path, so the list item shows which file was
    // read.
    WriteAlarmTable(DriveRoot() + c.posix, {{"91", c.windows}});
    CServerPage& page = Open(1, 1);
    // The single record is alarm 0, and FirstAlarmKey 0 includes it.
    EXPECT_EQ(Items(page.m_alarmList), QStringList({QString("0 ") + c.windows})) << c.windows;
  }
}

TEST_F(ServerPageTest, ShortAddressLeavesTheControlBlankAndSavesZeros) {
  struct Case {
    const char* stored;
    bool blank;
    const char* shown;
  };
  // These cases pin the address results as they are. "1.2.3" and "1.1.1" leave the control blank,
  // while "192.168.1" fills 192.168.1.0. A field of 300 saves as 44 (300 − 256), and a host name
  // saves as zeros without blanking the control.
  const Case cases[] = {{"1.2.3", true, "0.0.0.0"},
                        {"1.1.1", true, "0.0.0.0"},
                        {"192.168.1", false, "192.168.1.0"},
                        {"10.0.0.300", false, "10.0.0.44"},
                        {"host.example.org", false, "0.0.0.0"}};
  for (const Case& c : cases) {
    // Slot 2 is rewritten for each case and opened as a remote page.
    Slot(2, "BETA", c.stored);
    CServerPage& page = Open(2, 0);
    EXPECT_EQ(page.m_address->IsBlank(), c.blank) << c.stored;
    Save();
    EXPECT_EQ(Get("Server2", "ServerIP"), c.shown) << c.stored;
  }
}

TEST_F(ServerPageTest, DefaultListsLeaveOutTheOwnServerAndSlotTen) {
  Slot(1, "ALPHA", "10.0.0.1");
  Slot(2, "Beta", "10.0.0.2");
  Slot(3, "GAMMA", "10.0.0.3");
  Slot(5, "DELTA", "10.0.0.5");
  Slot(9, "NINE", "10.0.0.9");
  Slot(10, "TENTH", "10.0.0.10");
  // Matching a stored default is a case-insensitive prefix match against the listed names.
  Set("Server3", "DefaultMaster", "be");
  Set("Server3", "DefaultSlave", "zeta");
  CServerPage& page = Open(3, 0);
  // The list leaves out slot 3 (the page's own server) and slot 10. Slots 4, 6, 7 and 8 have no
  // server and give no entry.
  const QStringList expected = {"ALPHA", "Beta", "DELTA", "NINE"};
  EXPECT_EQ(Items(page.m_masterList), expected);
  EXPECT_EQ(Items(page.m_slaveList), expected);
  EXPECT_EQ(page.m_masterList->currentText(), "Beta");  // begins with "be", any case
  EXPECT_EQ(page.m_slaveList->currentIndex(), -1);      // nothing begins with "zeta"
  Save();
  // Saving writes the full name of the matched entry, not the stored prefix.
  EXPECT_EQ(Get("Server3", "DefaultMaster"), "Beta");
  EXPECT_EQ(Get("Server3", "DefaultSlave"), "");
}

TEST_F(ServerPageTest, RemotePageShowsTheWatchdogCheckFromTheHostTable) {
  Slot(2, "BETA", "10.0.0.2");
  Slot(3, "GAMMA", "10.0.0.3");
  Slot(4, "NOADDRESS", nullptr);
  // Host takes the entry number, address, name, status and loss count. The check is set when the
  // slot's address has an entry under any number; here entry 3 matches slot 2.
  Host(3, "10.0.0.2", "BETA", 1, 0);
  EXPECT_EQ(Open(2, 0).m_bWatchdog, 1);
  EXPECT_TRUE(page_->GetDlgItem(IDC_WATCHDOG_CHECK)->isVisible());
  EXPECT_TRUE(page_->GetDlgItem(IDC_RESET_LOSS)->isVisible());
  EXPECT_FALSE(page_->GetDlgItem(IDC_SLAVE_TIMEOUT)->isVisible());
  EXPECT_FALSE(page_->GetDlgItem(IDC_WDOG_ALARM)->isVisible());
  EXPECT_EQ(Open(3, 0).m_bWatchdog, 0);
  // A server without an address is not in the host table, free entries notwithstanding.
  EXPECT_EQ(Open(4, 0).m_bWatchdog, 0);
}

TEST_F(ServerPageTest, ChangedAddressWithTheCheckSetAddsASecondHostEntry) {
  Slot(2, "BETA", "10.0.0.2");
  Set("Server2", "ServerPort", "4012");
  // Entries 1 and 2 are in use, so the new address goes to entry 3, the first free one.
  Host(1, "10.0.0.1", "ALPHA", 1, 0);
  Host(2, "10.0.0.2", "BETA", 2, 3);
  CServerPage& page = Open(2, 0);
  ASSERT_EQ(page.m_bWatchdog, 1);
  page.m_address->SetAddress(10, 0, 0, 22);
  Save();
  EXPECT_EQ(Get("Server2", "ServerIP"), "10.0.0.22");
  EXPECT_EQ(Get(kWatchdogSection, "HostIp2"), "10.0.0.2");  // the old entry stays
  EXPECT_EQ(Get(kWatchdogSection, "HostIp3"), "10.0.0.22");
  EXPECT_EQ(Get(kWatchdogSection, "HostName3"), "BETA");
  // The port is copied from the slot's ServerPort, while status and loss count start at 0.
  EXPECT_EQ(Get(kWatchdogSection, "HostPort3"), "4012");
  EXPECT_EQ(Get(kWatchdogSection, "HostStatus3"), "0");
  EXPECT_EQ(Get(kWatchdogSection, "HostLossCnt3"), "0");
  // Saving again with the entry present writes nothing more.
  const std::string after = FileText();
  Save();
  EXPECT_EQ(FileText(), after);
}

TEST_F(ServerPageTest, ClearingTheCheckEmptiesOnlyAddressAndNameOfHostEntryFour) {
  Slot(2, "BETA", "10.0.0.2");
  Host(1, "10.0.0.1", "ALPHA", 1, 0);
  Host(4, "10.0.0.2", "BETA", 2, 5);
  CServerPage& page = Open(2, 0);
  // The check was set because entry 4 holds BETA's address, so this click clears it.
  page.Item<QAbstractButton>(IDC_WATCHDOG_CHECK)->click();
  Save();
  EXPECT_EQ(Get(kWatchdogSection, "HostIp4"), "");
  EXPECT_EQ(Get(kWatchdogSection, "HostName4"), "");
  EXPECT_EQ(Get(kWatchdogSection, "HostPort4"), "4010");
  // Status and loss count keep the 2 and 5 that Host wrote.
  EXPECT_EQ(Get(kWatchdogSection, "HostStatus4"), "2");
  EXPECT_EQ(Get(kWatchdogSection, "HostLossCnt4"), "5");
  EXPECT_EQ(Get(kWatchdogSection, "HostIp1"), "10.0.0.1");
}

TEST_F(ServerPageTest, CheckSetWithAllTenEntriesInUseWritesNoEntry) {
  Slot(2, "BETA", "10.0.0.2");
  // All ten entries hold other addresses, so the check starts clear and the click sets it. With no
  // free entry, saving writes no entry.
  for (int n = 1; n <= 10; ++n) Host(n, ("10.1.0." + std::to_string(n)).c_str(), "X", 1, 0);
  CServerPage& page = Open(2, 0);
  page.Item<QAbstractButton>(IDC_WATCHDOG_CHECK)->click();
  const std::string wdog = Get(kWatchdogSection, "HostIp10");
  Save();
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(Get(kWatchdogSection, HostKey("HostIp%d", n).c_str()), "10.1.0." + std::to_string(n));
}

TEST_F(ServerPageTest, ResetLossCounterWritesAtOnceForTheAddressShown) {
  Slot(2, "BETA", "10.0.0.2");
  // Each entry carries a different loss count, so the test can tell which entry is reset.
  Host(1, "10.0.0.1", "ALPHA", 2, 7);
  Host(2, "10.0.0.2", "BETA", 2, 9);
  Host(3, "10.0.0.3", "GAMMA", 2, 4);
  CServerPage& page = Open(2, 0);
  page.m_address->SetAddress(10, 0, 0, 3);  // as shown now, not saved
  // The reset finds the entry by the address in the control, entry 3 here, and writes at once
  // without Save.
  page.Item<QAbstractButton>(IDC_RESET_LOSS)->click();
  EXPECT_EQ(Get(kWatchdogSection, "HostLossCnt3"), "0");
  EXPECT_EQ(Get(kWatchdogSection, "HostLossCnt2"), "9");
  EXPECT_EQ(Get(kWatchdogSection, "HostLossCnt1"), "7");
  // Showing a different address in the control does not save it.
  EXPECT_EQ(Get("Server2", "ServerIP"), "10.0.0.2");
  const std::string before = FileText();
  page.m_address->SetAddress(10, 9, 9, 9);  // no entry: nothing happens
  page.Item<QAbstractButton>(IDC_RESET_LOSS)->click();
  EXPECT_EQ(FileText(), before);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ServerPageTest, BadEntriesAreRefusedWithTheirMessageAndFocusAndNothingIsWritten) {
  struct Case {
    const char* what;
    int field;  // the control the failure points at
    std::function<void(ServerPageTest&)> spoil;
    const char* message;
  };
  // The limit counts bytes. 0xE4 takes two bytes in UTF-8, so 41 characters exceed 80 bytes; with
  // the extra "x" the location is 83 bytes.
  const QString longName = QString(41, QChar(0xE4));  // 41 characters, 82 bytes
  const Case cases[] = {
      {"name over 80 bytes", IDC_SERVER_NAME,
       [&](ServerPageTest& t) { t.Edit(IDC_SERVER_NAME)->setText(longName); },
       "Please enter no more than 80 characters."},
      {"location over 80 bytes", IDC_SERVER_LOCATION,
       [&](ServerPageTest& t) { t.Edit(IDC_SERVER_LOCATION)->setText(longName + "x"); },
       "Please enter no more than 80 characters."},
      {"address field 256", IDC_SERVER_IP,
       [](ServerPageTest& t) { t.page_->m_address->Field(2)->setText("256"); },
       "256 is not a valid entry. Please specify a value between 0 and 255 for this field."},
      {"empty port", IDC_SERVER_PORT, [](ServerPageTest& t) { t.Edit(IDC_SERVER_PORT)->clear(); },
       "Please enter an integer."},
      {"port beyond int", IDC_SERVER_PORT,
       [](ServerPageTest& t) { t.Edit(IDC_SERVER_PORT)->setText("99999999999"); },
       "Please enter an integer."},
      {"slave time not a number", IDC_SLAVE_TIMEOUT,
       [](ServerPageTest& t) { TypeText(t.Edit(IDC_SLAVE_TIMEOUT), "1O"); },
       "Please enter an integer."},
      {"empty interval", IDC_WDOG_INTERVAL,
       [](ServerPageTest& t) { t.Edit(IDC_WDOG_INTERVAL)->clear(); }, "Please enter an integer."},
  };
  Slot(1, "SERVER1", "10.0.0.1");
  for (const Case& c : cases) {
    Open(1, 1);
    // The window must be active so that validation can move the keyboard focus, which is checked
    // below.
    ShowActive(host_.get());
    // This rename is a valid change. Because another field fails, it must not reach the file.
    TypeText(Edit(IDC_SERVER_NAME), "RENAMED");
    c.spoil(*this);
    const std::string before = FileText();
    messages_.clear();
    QWidget* field = nullptr;
    EXPECT_FALSE(page_->ValidatePage(&field)) << c.what;
    ASSERT_EQ(messages_.size(), 1u) << c.what;
    EXPECT_EQ(messages_[0].text, c.message) << c.what;
    QWidget* expected = page_->GetDlgItem(c.field);
    // A failure in the address control may point at one of its field edits, which are its
    // children, hence the isAncestorOf check.
    EXPECT_TRUE(field == expected || expected->isAncestorOf(field)) << c.what;
    EXPECT_TRUE(QApplication::focusWidget() == expected ||
                expected->isAncestorOf(QApplication::focusWidget()))
        << c.what;
    // Its own OnOK refuses the same entries and writes nothing half.
    page_->OnOK();
    EXPECT_EQ(FileText(), before) << c.what;
  }
}

TEST_F(ServerPageTest, TypedNamesStopAtEightyCharacters) {
  Slot(2, "BETA", "10.0.0.2");
  Open(2, 0);
  // The edits stop input at 80 characters, so the saved texts are cut there.
  TypeText(Edit(IDC_SERVER_NAME), QString(90, 'n'));
  TypeText(Edit(IDC_SERVER_LOCATION), QString(95, 'l'));
  Save();
  EXPECT_EQ(Get("Server2", "ServerName"), std::string(80, 'n'));
  EXPECT_EQ(Get("Server2", "ServerLocation"), std::string(80, 'l'));
}

TEST_F(ServerPageTest, GarbageInTheIniFilesLoadsAndSavesWithoutHarm) {
  // The ini file holds control bytes, a section header without its closing bracket, an address
  // with five parts, and non-numeric values.
  WriteFile("dedurevad.ini",
            "\x01\x02 no section here\n[Server1\nServerName=SERVER1\n[Server1]\n"
            "ServerName=SERVER1\nServerIP=999.-1.abc.12.77\nServerPort=abc\n"
            "ServerLocation=" +
                std::string(300, 'x') +
                "\n[Config]\nSlaveTimeout=--\n"
                "WDogIntervalMin=12abc\n[WDog_SERVER1]\nWatchDogAlarm=xyz\nWaitMinAfterAlarm=\n");
  WriteFile("zqalarm.ini", "[config]\nFirstAlarmKey=zz\nLastAlarmKey=-9\n");
  WriteFile("zqaconf.ini", "[Config]\nVm001Path=" + std::string(200, '\\') + "\n");
  CServerPage& page = Open(1, 1);
  // The odd address is parsed into four valid fields, and the same value is saved below.
  EXPECT_EQ(Address(), "231.255.0.12");
  EXPECT_EQ(Edit(IDC_SERVER_PORT)->text(), "0");
  // The 300-character location is cut to 79 characters when loaded.
  EXPECT_EQ(Edit(IDC_SERVER_LOCATION)->text(), QString(79, 'x'));
  EXPECT_EQ(Edit(IDC_SLAVE_TIMEOUT)->text(), "0");
  // Leading digits are kept, so "12abc" reads as 12 and "--" as 0.
  EXPECT_EQ(Edit(IDC_WDOG_INTERVAL)->text(), "12");
  // A Vm001Path of 200 backslashes yields no readable table, so the list is empty.
  EXPECT_EQ(page.m_alarmList->count(), 0);
  Save();
  EXPECT_EQ(Get("Server1", "ServerIP"), "231.255.0.12");
  EXPECT_EQ(Get("Server1", "ServerPort"), "0");
  EXPECT_EQ(Get(kWatchdogSection, "WatchDogAlarm"), "xyz");  // no alarm selected: kept
}

}  // namespace
