// Pictures of the settings dialogs for the documentation: the settings dialog on the server
// list page and on a local and a remote server page, the add-server dialog and the redundancy
// dialog, saved under the build directory's screenshots folder.
#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTreeWidget>

#include "tests/unit/settings/settings_test_support.h"
#include "ui/framework/ip_address_ctrl.h"
#include "ui/settings/add_server_dlg.h"
#include "ui/settings/redundancy_dlg.h"
#include "ui/settings/settings_dialog_set.h"
#include "ui/settings/settings_templates.h"

namespace {

// Fixture for the screenshot tests. Group writes a three-server set-up into the test settings.
// ExpectPicture saves a widget's picture and checks the saved file.
class SettingsScreenshotTest : public SettingsTest {
 protected:
  // Run before the settings dialog is created, so the dialog opens on this group rather than on
  // empty settings.
  void Group() {
    Slot(1, "SERVER1", "192.168.10.21", "Control room");
    Slot(2, "SERVER2", "192.168.10.22", "Fire station");
    Slot(3, "SERVER3", "192.168.10.23", "Town hall");
    Set("Server1", "DefaultMaster", "SERVER1");
    Set("Server2", "DefaultMaster", "SERVER1");
    Set("Server2", "DefaultSlave", "SERVER2");
    Host(1, "192.168.10.22", "SERVER2", 1, 0);
    Host(2, "192.168.10.23", "SERVER3", 4, 3);
    // Watchdog alarm key 12. Test SettingsDialogOnItsThreeKindsOfPage expects the local server
    // page's alarm list to show it as "12 Server lost".
    Set(kWatchdogSection, "WatchDogAlarm", "12");
    Set("config", "FirstAlarmKey", "10", "zqalarm.ini");
    // Ten placeholder rows come first, so the three named alarms sit at rows 10, 11 and 12. That
    // is why key 12 reads "Server lost".
    WriteAlarmTable(DriveRoot() + "/db1/vm001.dbf", {{"0", ""},
                                                     {"0", ""},
                                                     {"0", ""},
                                                     {"0", ""},
                                                     {"0", ""},
                                                     {"0", ""},
                                                     {"0", ""},
                                                     {"0", ""},
                                                     {"0", ""},
                                                     {"0", ""},
                                                     {"91", "Watchdog alarm"},
                                                     {"91", "Fire alarm"},
                                                     {"91", "Server lost"}});
  }
  // The picture was written and is not one plain colour.
  static void ExpectPicture(QWidget* widget, const char* name) {
    // An ASSERT in a helper returns only from the helper. The calling test goes on to its next
    // picture, with this failure recorded.
    ASSERT_TRUE(SaveScreenshot(widget, name)) << name;
    // Reads the file back from the screenshot folder compiled in as DEDUREVAD_SCREENSHOT_DIR,
    // under the picture's name plus ".png".
    QImage image(QStringLiteral(DEDUREVAD_SCREENSHOT_DIR "/") + name + ".png");
    ASSERT_FALSE(image.isNull()) << name;
    // The picture must match the widget's size, so it is taken at one pixel per widget pixel.
    EXPECT_EQ(image.size(), widget->size()) << name;
    // Every sampled pixel is compared with the top-left one. A blank or single-colour widget fails
    // the check.
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    // Only every 7th pixel in each direction is sampled, and the loops stop at the first
    // difference. A picture that varies only between the sample points still counts as plain.
    for (int y = 0; y < image.height() && !varied; y += 7)
      for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << name;
  }
};

// One dialog is checked on three pages in turn: the server list, the local server and the remote
// server. Each page gets its own picture.
TEST_F(SettingsScreenshotTest, SettingsDialogOnItsThreeKindsOfPage) {
  Group();
  // Created with no parent.
  SettingsDialogSet set(nullptr);
  set.dlg.Create();
  ShowActive(&set.dlg);
  ExpectPicture(&set.dlg, "settings_server_list");
  // Page 1 is the local server, so its picture and alarm-list check come from the group written by
  // Group.
  set.dlg.OnShowPageMessage(1);
  ExpectPicture(&set.dlg, "settings_local_server");
  // serverPages[0] holds the controls of page 1. The list shows the configured watchdog key
  // followed by the alarm name from the table.
  EXPECT_EQ(set.serverPages[0].m_alarmList->currentText(), "12 Server lost");
  set.dlg.OnShowPageMessage(2);
  ExpectPicture(&set.dlg, "settings_remote_server");
  // Closes the dialog through its cancel path once all three pictures are saved.
  set.dlg.OnCancel();
}

// Needs no Group: the add-server dialog is filled by typing into its controls, and the redundancy
// settings are written just before that dialog exists.
TEST_F(SettingsScreenshotTest, AddServerAndRedundancyDialogs) {
  CAddServerDlg add;
  add.Create();
  ShowActive(&add);
  TypeText(add.Item<QLineEdit>(IDC_SERVER_NAME), "SERVER4");
  // The address control is set field by field directly, not by typing.
  add.m_address->SetAddress(192, 168, 10, 24);
  TypeText(add.Item<QLineEdit>(IDC_SERVER_LOCATION), "Hospital");
  // Clicked so the picture shows the watchdog box in its changed state.
  add.Item<QAbstractButton>(IDC_WATCHDOG_CHECK)->click();
  ExpectPicture(&add, "add_server");
  // The add dialog is dismissed before the redundancy settings are written and the second dialog
  // is built.
  add.Item<QAbstractButton>(IDCANCEL)->click();

  // The redundancy values go into zqalarm.ini before Create, so the dialog starts from them.
  Set("zqaredundant", "Active", "1", "zqalarm.ini");
  Set("zqaredundant", "Mode", "2", "zqalarm.ini");
  Set("zqaredundant", "MasterIP", "192.168.10.21", "zqalarm.ini");
  Set("zqaredundant", "FirstAlarm", "100", "zqalarm.ini");
  Set("zqaredundant", "LastAlarm", "199", "zqalarm.ini");
  CRedundancyDlg redundancy;
  redundancy.Create();
  ShowActive(&redundancy);
  ExpectPicture(&redundancy, "redundancy");
  redundancy.Item<QAbstractButton>(IDCANCEL)->click();
}

}  // namespace
