// Every dialog in English, German and French as an operator sees it: each text whole in its
// control and no control over another (the layout check), the alarm list and the server list
// holding the longest texts their columns can get, and a picture of each dialog under the build
// directory's screenshots folder (<dialog>_<en|dt|fr>.png).
#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <mutex>

#include "coord/alarm_table.h"
#include "core/controller_globals.h"
#include "core/settings.h"
#include "tests/unit/ui/alarm_table_fill.h"
#include "tests/unit/ui/settings/dialog_layout_check.h"
#include "tests/unit/ui/settings/settings_test_support.h"
#include "ui/about_dlg.h"
#include "ui/framework/fonts.h"
#include "ui/framework/ip_address_ctrl.h"
#include "ui/framework/language_module.h"
#include "ui/framework/list_ctrl.h"
#include "ui/framework/string_table.h"
#include "ui/master_dlg.h"
#include "ui/master_templates.h"
#include "ui/settings/add_server_dlg.h"
#include "ui/settings/redundancy_dlg.h"
#include "ui/settings/server_list_page.h"
#include "ui/settings/settings_dialog_set.h"
#include "ui/settings/settings_templates.h"

namespace {

// One run: a language, and the dialog font candidate the dialogs are laid out with (0: the
// first choice, which this machine's set-up installs; the pictures are taken with it).
struct Language {
  const char* value;   // DefaultLanguage
  const char* suffix;  // of the pictures
  int font;            // index into kDialogFontChoices
};
constexpr Language kLanguages[] = {{"", "en", 0}, {"DT", "dt", 0}, {"FR", "fr", 0},
                                   {"", "en", 1}, {"DT", "dt", 1}, {"FR", "fr", 1}};

// The widest text "%02d" gives for a number from first to last in font (the last of equals).
QString WidestNumber(const QFont& font, int first, int last) {
  QString widest;
  for (int n = first; n <= last; ++n) {
    QString text = QString::asprintf("%02d", n);
    if (TextWidth(font, text) >= TextWidth(font, widest)) widest = text;
  }
  return widest;
}

// The widest date the controller writes into the list ("%02d.%02d %02d:%02d:%02d": day, month,
// hour, minute, second).
QString WidestAlarmDate(const QFont& font) {
  return WidestNumber(font, 1, 31) + "." + WidestNumber(font, 1, 12) + " " +
         WidestNumber(font, 0, 23) + ":" + WidestNumber(font, 0, 59) + ":" +
         WidestNumber(font, 0, 59);
}

class DialogLayoutTest : public SettingsUiTest, public ::testing::WithParamInterface<Language> {
 protected:
  void SetUp() override {
    SettingsUiTest::SetUp();
    const DialogFontChoice& choice = kDialogFontChoices[GetParam().font];
    QFont font = MakeDialogFont(choice);
    ASSERT_EQ(QFontInfo(font).family(), choice.face) << "the set-up installs it";
    SetDialogFontForTesting(&font);
    SetLanguageModuleDirectory(DEDUREVAD_LANGUAGE_MODULE_DIR);
    if (GetParam().value[0]) {
      ASSERT_EQ(ChooseLanguageModule(GetParam().value), 1);
    }
    g_settings.Mode = 1;
    g_settings.WDogIntervalMin = 2;
  }
  void TearDown() override {
    FillTable({});
    UnloadLanguageModule();
    SetLanguageModuleDirectory("");
    SetDialogFontForTesting(nullptr);
    SettingsUiTest::TearDown();
  }

  // A group of three servers, the local one first, with watchdog entries and alarm choices.
  void Group() {
    Slot(1, "SERVER1", "192.168.10.21", "Control room");
    Slot(2, "SERVER2", "192.168.10.22", "Fire station");
    Slot(3, "SERVER3", "192.168.10.23", "Town hall");
    Set("Server1", "DefaultMaster", "SERVER1");
    Set("Server2", "DefaultMaster", "SERVER1");
    Set("Server2", "DefaultSlave", "SERVER2");
    Host(1, "192.168.10.22", "SERVER2", 1, 0);
    Host(2, "192.168.10.23", "SERVER3", 4, 3);
    Set(kWatchdogSection, "WatchDogAlarm", "12");
    Set("config", "FirstAlarmKey", "10", "zqalarm.ini");
    std::vector<AlarmRecord> records(10, AlarmRecord{"0", ""});
    records.push_back({"91", "Watchdog alarm"});
    records.push_back({"91", "Fire alarm"});
    records.push_back({"91", "Server lost"});
    WriteAlarmTable(DriveRoot() + "/db1/vm001.dbf", records);
  }

  std::string Name(const char* dialog) const {
    return std::string(dialog) + "_" + GetParam().suffix;
  }

  // The layout check of dialog as shown now.
  static void ExpectLayoutHolds(CDialog& dialog, const std::string& name) {
    Settle();
    std::vector<std::string> problems = DialogLayoutProblems(dialog);
    EXPECT_TRUE(problems.empty()) << name << JoinProblems(problems);
  }

  // The picture was written, has the widget's size and is not one plain colour (with the
  // first font choice only).
  static void ExpectPicture(QWidget* widget, const std::string& name) {
    if (GetParam().font != 0) return;
    ASSERT_TRUE(SaveScreenshot(widget, name.c_str())) << name;
    QImage image(ScreenshotDir() + "/" + QString::fromStdString(name) + ".png");
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.size(), widget->size()) << name;
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
      for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << name;
  }
};

TEST_P(DialogLayoutTest, MainWindowAndAboutBoxHoldTheirTexts) {
  CMasterDlg window;
  window.Create();
  ShowActive(&window);
  // Each role text in its label (MASTER, SLAVE, both).
  for (int mode : {1, 2, 3}) {
    g_settings.Mode = mode;
    window.AfterControllerStart(true);
    ExpectLayoutHolds(window, Name("main_window") + " mode " + std::to_string(mode));
  }
  ExpectPicture(&window, Name("main_window"));

  CAboutDlg about(&window);
  about.Create();
  ShowActive(&about);
  ExpectLayoutHolds(about, Name("about_box"));
  ExpectPicture(&about, Name("about_box"));
}

TEST_P(DialogLayoutTest, SettingsDialogAndItsPagesHoldTheirTexts) {
  Group();
  SettingsDialogSet set(nullptr);
  set.dlg.Create();
  ShowActive(&set.dlg);
  ExpectLayoutHolds(set.dlg, Name("settings"));
  ExpectLayoutHolds(set.listPage, Name("server_list_page"));
  ExpectPicture(&set.dlg, Name("settings_server_list"));
  set.dlg.OnShowPageMessage(1);
  ASSERT_TRUE(set.serverPages[0].IsLocal());
  ExpectLayoutHolds(set.serverPages[0], Name("local_server_page"));
  ExpectPicture(&set.dlg, Name("settings_local_server"));
  EXPECT_TRUE(set.serverPages[0].m_alarmList->currentText().startsWith("12 "));
  set.dlg.OnShowPageMessage(2);
  ASSERT_FALSE(set.serverPages[1].IsLocal());
  ExpectLayoutHolds(set.serverPages[1], Name("remote_server_page"));
  ExpectPicture(&set.dlg, Name("settings_remote_server"));
  set.dlg.OnCancel();
}

TEST_P(DialogLayoutTest, AddServerAndRedundancyDialogsHoldTheirTexts) {
  CAddServerDlg add;
  add.Create();
  ShowActive(&add);
  TypeText(add.Item<QLineEdit>(IDC_SERVER_NAME), "SERVER4");
  add.m_address->SetAddress(192, 168, 10, 24);
  TypeText(add.Item<QLineEdit>(IDC_SERVER_LOCATION), "Hospital");
  add.Item<QAbstractButton>(IDC_WATCHDOG_CHECK)->click();
  ExpectLayoutHolds(add, Name("add_server"));
  ExpectPicture(&add, Name("add_server"));
  add.Item<QAbstractButton>(IDCANCEL)->click();

  Set("zqaredundant", "Active", "1", "zqalarm.ini");
  Set("zqaredundant", "Mode", "2", "zqalarm.ini");
  Set("zqaredundant", "MasterIP", "192.168.10.21", "zqalarm.ini");
  Set("zqaredundant", "FirstAlarm", "100", "zqalarm.ini");
  Set("zqaredundant", "LastAlarm", "199", "zqalarm.ini");
  CRedundancyDlg redundancy;
  redundancy.Create();
  ShowActive(&redundancy);
  ExpectLayoutHolds(redundancy, Name("redundancy"));
  ExpectPicture(&redundancy, Name("redundancy"));
  redundancy.Item<QAbstractButton>(IDCANCEL)->click();
}

TEST_P(DialogLayoutTest, AlarmListShowsTheLongestTextsWholeAtTheDefaultWidths) {
  CMasterDlg window;
  window.Create();
  ShowActive(&window);
  CListCtrl* list = window.AlarmList();
  const QString date = WidestAlarmDate(list->font());
  const QByteArray dateBytes = date.toUtf8();
  // Every state text of both columns in one row or another: the master alarm's six master
  // states with the five slave states, the slave alarm's five with its three slave texts.
  std::vector<AlarmEntry> rows;
  const int masterStates[] = {MS_RUNNING,      MS_SUCCESS,     MS_FAILED,
                              MS_NOT_RECEIVED, MS_GROUP_EMPTY, MS_NO_GROUP};
  for (int i = 0; i < 6; ++i)
    rows.push_back(Entry(9990 + i, "Demo alarm", dateBytes.constData(), "6b1d81ba", 0, i % 5,
                         masterStates[i]));
  const int slaveAlarmStates[] = {MS_WAIT_MASTER, MS_MASTER_OK, MS_MASTER_CONNECT_FAILED,
                                  MS_MASTER_FAILED, MS_MASTER_NOT_RECEIVED};
  const int slaveAlarmSlaveStates[] = {SS_PENDING, SS_CANCELLED, SS_STARTED};
  for (int i = 0; i < 5; ++i)
    rows.push_back(Entry(9980 + i, "Demo slave alarm", dateBytes.constData(), "6b1d81ff", 5,
                         slaveAlarmSlaveStates[i % 3], slaveAlarmStates[i]));
  FillTable(rows);
  window.RefreshAlarmList();
  Settle();
  ASSERT_EQ(list->GetItemCount(), 11);
  // Every text of the string table that these columns show is in the list.
  for (int id : {109, 110, 111, 116, 117, 129, 130, 131, 113, 114, 115,
                 118, 156, 157, 124, 125, 126, 127, 128, 122, 123}) {
    bool shown = false;
    for (int r = 0; r < list->GetItemCount() && !shown; ++r)
      for (int c = 3; c <= 5 && !shown; ++c) shown = list->GetItemText(r, c) == LoadStringText(id);
    EXPECT_TRUE(shown) << "string " << id;
  }
  EXPECT_EQ(list->GetItemText(0, 0), date);
  std::vector<std::string> problems = ListTextProblems(*list);
  EXPECT_TRUE(problems.empty()) << GetParam().suffix << JoinProblems(problems);
  ExpectPicture(&window, Name("alarm_list_longest_texts"));
}

TEST_P(DialogLayoutTest, ServerListShowsItsStatusTextsWholeAtTheDefaultWidths) {
  // One row per status text: the local server, statuses 0 to 5, an unknown status and a
  // server without a host entry; the widest address.
  Slot(1, kComputer, "255.255.255.255", "Control room");
  for (int n = 2; n <= 9; ++n)
    Slot(n, ("SERVER" + std::to_string(n)).c_str(), ("192.168.100." + std::to_string(n)).c_str(),
         "Fire station");
  for (int status = 0; status <= 6; ++status)
    Host(status + 1, ("192.168.100." + std::to_string(status + 2)).c_str(), nullptr, status,
         100 + status);
  QWidget host;
  host.resize(600, 500);
  CServerListPage page;  // destroyed before its host
  page.CreateChild(&host);
  ShowActive(&host);
  CListCtrl* list = page.ServerList();
  ASSERT_EQ(list->GetItemCount(), 9);
  for (int id : {147, 148, 149, 150, 151, 152, 153}) {
    bool shown = false;
    for (int r = 0; r < list->GetItemCount(); ++r)
      shown = shown || list->GetItemText(r, 3) == LoadStringText(id);
    EXPECT_TRUE(shown) << "string " << id;
  }
  std::vector<std::string> problems = ListTextProblems(*list);
  EXPECT_TRUE(problems.empty()) << GetParam().suffix << JoinProblems(problems);
  ExpectPicture(&page, Name("server_list_all_states"));
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogLayoutTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) {
                           return std::string(info.param.suffix) +
                                  (info.param.font ? "_second_font" : "");
                         });

}  // namespace
