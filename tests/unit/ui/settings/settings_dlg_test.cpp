// Tests of the settings dialog: the tree and its icons, page switching with validation, OK and
// Cancel over opened and unopened pages, the keyboard rules and the Settings button's entry.
#include "ui/settings/settings_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "core/settings.h"
#include "tests/unit/ui/settings/settings_test_support.h"
#include "ui/controls/gradient_static.h"
#include "ui/controls/image_button.h"
#include "ui/framework/list_ctrl.h"
#include "ui/master_dlg.h"
#include "ui/master_templates.h"
#include "ui/resources/images.h"
#include "ui/settings/prefs_sub_dlg.h"
#include "ui/settings/redundancy_dlg.h"
#include "ui/settings/settings_dialog_set.h"
#include "ui/settings/settings_templates.h"
#include "ui/settings_entry.h"

namespace {

// Fixture for the settings dialog. OpenSettings builds and shows the dialog without a modal loop.
// Other tests go through OpenSettingsDialog inside WithModalDialog and act on the dialog from the
// callback while it runs modally.
class SettingsDlgTest : public SettingsUiTest {
 protected:
  // The settings dialog as the Settings button builds it, shown and active.
  SettingsDialogSet& OpenSettings() {
    // Page index 0 is the server list (listPage), and index i+1 is serverPages[i], slot i+1. For
    // example, ClickPage(3) opens serverPages[2], and 11 pages means the list plus ten slots.
    set_ = std::make_unique<SettingsDialogSet>(nullptr);
    set_->dlg.Create();
    ShowActive(&set_->dlg);
    return *set_;
  }
  void TearDown() override {
    set_.reset();
    SettingsUiTest::TearDown();
  }
  // Clicks the tree item of page index as the user does.
  static void ClickPage(CSettingsDlg& dlg, int index) {
    QTreeWidget* tree = dlg.Tree();
    // A slot without a name has no tree item, so TreeItem gives nullptr, which the ASSERT catches.
    QTreeWidgetItem* item = dlg.TreeItem(dlg.Page(index)->page);
    ASSERT_NE(item, nullptr);
    // A real click at the item's centre runs the dialog's own switching path, including
    // validation, rather than calling ShowPage directly.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    // Page switches and focus changes can be posted for later, and they take effect only after
    // Settle, as QueuedMessagesRunAfterTheCurrentEvent shows.
    Settle();
  }
  static QLineEdit* Edit(CDialog* page, int id) { return page->Item<QLineEdit>(id); }

  std::unique_ptr<SettingsDialogSet> set_;
};

TEST_F(SettingsDlgTest, NoNamedSlotShowsOnlyTheServerListAndOkReadsTheSettingsAgain) {
  Slot(4, "", "10.0.0.4");  // an address without a name gets no page in the tree
  // The planted 99 shows that OK reloads the settings: it becomes the default 10.
  g_settings.SlaveTimeout = 99;
  int result = 0;
  WithModalDialog([&] { result = OpenSettingsDialog(nullptr); },
                  [&](QWidget* w) {
                    auto* dlg = qobject_cast<CSettingsDlg*>(w);
                    ASSERT_NE(dlg, nullptr);
                    EXPECT_EQ(dlg->windowTitle(), "Settings");
                    QTreeWidget* tree = dlg->Tree();
                    // Slot 4 has no name, so the tree holds only the root.
                    ASSERT_EQ(tree->topLevelItemCount(), 1);
                    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Alarmservers");
                    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
                    EXPECT_EQ(CSettingsDlg::TreeItemImage(tree->topLevelItem(0)), kTreeImageGroup);
                    EXPECT_EQ(dlg->CurrentPage(), 0);
                    EXPECT_EQ(dlg->CaptionBar()->WindowText(), "Alarmservers");
                    // All 11 pages exist even though the tree shows only one.
                    EXPECT_EQ(dlg->PageCount(), 11);
                    dlg->Item<CImageButton>(IDOK)->click();
                  });
  EXPECT_EQ(result, IDOK);
  // ReadControllerSettings ran: the defaults are in force and written back.
  EXPECT_EQ(g_settings.SlaveTimeout, 10);
  EXPECT_EQ(Get("Config", "SlaveTimeout"), "10");
  // WatchTimeout was never set, yet OK writes its default.
  EXPECT_EQ(Get("Config", "WatchTimeout"), "4");
}

TEST_F(SettingsDlgTest, CancelReadsNothingAgainAndWritesNothing) {
  Slot(1, "ALPHA", "10.0.0.1");
  const std::string before = FileText();
  int result = 0;
  WithModalDialog([&] { result = OpenSettingsDialog(nullptr); },
                  [&](QWidget* w) {
                    auto* dlg = qobject_cast<CSettingsDlg*>(w);
                    ASSERT_NE(dlg, nullptr);
                    ClickPage(*dlg, 1);
                    EXPECT_EQ(dlg->CurrentPage(), 1);
                    // The edit on an opened page is dropped by Cancel.
                    TypeText(Edit(dlg->Page(1)->page, IDC_SERVER_NAME), "CHANGED");
                    dlg->Item<CImageButton>(IDCANCEL)->click();
                  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(FileText(), before);
}

TEST_F(SettingsDlgTest, LocalSlotInAnotherCaseGetsTheLocalLabelIconAndPage) {
  Slot(1, "ALPHA", "10.0.0.1");
  // "server1" is taken as the local server despite its lower case. It gets the "(local)" suffix
  // and the local icon.
  Slot(3, "server1", "10.0.0.3");
  SettingsDialogSet& set = OpenSettings();
  QTreeWidget* tree = set.dlg.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), "ALPHA");
  EXPECT_EQ(CSettingsDlg::TreeItemImage(root->child(0)), kTreeImageRemote);
  EXPECT_EQ(root->child(1)->text(0), "server1 (local)");
  EXPECT_EQ(CSettingsDlg::TreeItemImage(root->child(1)), kTreeImageLocal);
  // The item's icon is the very pixmap held in the image list, not just the same index.
  EXPECT_EQ(root->child(1)->icon(0).cacheKey(), set.dlg.TreeImages()[kTreeImageLocal].cacheKey());
  EXPECT_EQ(set.dlg.TreeImages().size(), 3);
  // Slot 2 has no name, so its page has no tree item.
  EXPECT_EQ(set.dlg.TreeItem(&set.serverPages[1]), nullptr);  // slot 2 has no name
  EXPECT_TRUE(set.serverPages[2].IsLocal());
  EXPECT_FALSE(set.serverPages[0].IsLocal());

  ClickPage(set.dlg, 3);
  ASSERT_EQ(set.dlg.CurrentPage(), 3);
  CServerPage& page = set.serverPages[2];
  ASSERT_TRUE(page.IsCreated());
  EXPECT_TRUE(page.isVisible());
  // A shown page fills the dialog's page area.
  EXPECT_EQ(page.geometry(), set.dlg.PageArea());
  EXPECT_EQ(set.dlg.CaptionBar()->WindowText(), "server1 (local)");
  EXPECT_TRUE(page.GetDlgItem(IDC_SLAVE_TIMEOUT)->isVisible());
  EXPECT_TRUE(page.GetDlgItem(IDC_WDOG_ALARM)->isVisible());
  EXPECT_FALSE(page.GetDlgItem(IDC_WATCHDOG_CHECK)->isVisible());
  EXPECT_FALSE(page.GetDlgItem(IDC_RESET_LOSS)->isVisible());
  EXPECT_FALSE(set.listPage.isVisible());  // hidden, not destroyed
  EXPECT_TRUE(set.listPage.IsCreated());
  set.dlg.OnCancel();
}

TEST_F(SettingsDlgTest, OkSavesTheLocalPagesControllerSettings) {
  // Slot 2 is the local server here, so page index 2 shows the controller fields.
  Slot(2, "Server1", "10.0.0.2");
  WriteAlarmTable(DriveRoot() + "/db1/vm001.dbf",
                  {{"0", ""}, {"0", ""}, {"91", "Fire"}, {"91", "Flood"}, {"12", "Other"}});
  // Records 1 to 5 are alarms 0 to 4. From 1, alarm 1 (code "0") and alarm 4 (code "12") drop out,
  // leaving "2 Fire" and "3 Flood".
  Set("config", "FirstAlarmKey", "1", "zqalarm.ini");
  SettingsDialogSet& set = OpenSettings();
  ClickPage(set.dlg, 2);
  CServerPage& page = set.serverPages[1];
  ASSERT_TRUE(page.IsCreated());
  ASSERT_EQ(page.m_alarmList->count(), 2);
  TypeText(Edit(&page, IDC_SLAVE_TIMEOUT), "25");
  TypeText(Edit(&page, IDC_WATCH_PATH), "\\watched");
  TypeText(Edit(&page, IDC_WDOG_INTERVAL), "7");
  TypeText(Edit(&page, IDC_WAIT_AFTER_ALARM), "45");
  // Index 1 is "3 Flood", so WatchDogAlarm saves as 3.
  page.m_alarmList->setCurrentIndex(1);
  set.dlg.Item<CImageButton>(IDOK)->click();
  EXPECT_EQ(set.dlg.result(), IDOK);
  EXPECT_EQ(Get("Config", "SlaveTimeout"), "25");
  EXPECT_EQ(Get("Config", "WatchPath"), "\\watched");
  EXPECT_EQ(Get("Config", "WDogIntervalMin"), "7");
  EXPECT_EQ(Get(kWatchdogSection, "WaitMinAfterAlarm"), "45");
  EXPECT_EQ(Get(kWatchdogSection, "WatchDogAlarm"), "3");
  EXPECT_TRUE(QDir(QString::fromStdString(DriveRoot() + "/watched")).exists());
}

TEST_F(SettingsDlgTest, PageNeverSelectedIsNotSaved) {
  Slot(1, "ALPHA", "10.0.0.1");
  Slot(2, "BETA", "10.0.0.2");
  SettingsDialogSet& set = OpenSettings();
  ClickPage(set.dlg, 1);
  TypeText(Edit(&set.serverPages[0], IDC_SERVER_NAME), "ALPHA2");
  set.dlg.OnOK();
  EXPECT_EQ(set.dlg.result(), IDOK);
  EXPECT_EQ(Get("Server1", "ServerName"), "ALPHA2");
  // An opened page writes all of its keys, including the untouched default port.
  EXPECT_EQ(Get("Server1", "ServerPort"), "4010");
  EXPECT_FALSE(set.serverPages[1].IsCreated());
  // Page 2 was never selected, so it was never created and OK writes none of its keys.
  EXPECT_EQ(Get("Server2", "ServerPort"), "<none>");
  EXPECT_EQ(Get("Server2", "DefaultMaster"), "<none>");
  EXPECT_EQ(Get("Server2", "ServerName"), "BETA");
}

TEST_F(SettingsDlgTest, BadNumberKeepsTheTreeSelectionAndTheFocusOnTheField) {
  Slot(1, "SERVER1", "10.0.0.1");
  Slot(2, "BETA", "10.0.0.2");
  SettingsDialogSet& set = OpenSettings();
  ClickPage(set.dlg, 1);
  ASSERT_EQ(set.dlg.CurrentPage(), 1);
  QLineEdit* timeout = Edit(&set.serverPages[0], IDC_SLAVE_TIMEOUT);
  TypeText(timeout, "12x");
  // Focus moves away from the bad field, so the check below shows that the refused switch brings
  // it back.
  Edit(&set.serverPages[0], IDC_SERVER_NAME)->setFocus();
  Settle();

  // Both the root page and another server page are refused the same way, and the tree selection
  // returns to page 1.
  for (int target : {0, 2}) {  // the root page and another server page
    messages_.clear();
    ClickPage(set.dlg, target);
    ASSERT_EQ(messages_.size(), 1u) << target;
    EXPECT_EQ(messages_[0].text, "Please enter an integer.");
    EXPECT_EQ(set.dlg.CurrentPage(), 1);
    EXPECT_EQ(set.dlg.Tree()->currentItem(), set.dlg.TreeItem(&set.serverPages[0]));
    EXPECT_EQ(set.dlg.CaptionBar()->WindowText(), "SERVER1 (local)");
    EXPECT_TRUE(set.serverPages[0].isVisible());
    EXPECT_EQ(QApplication::focusWidget(), timeout);
  }
  // The refused switch to page 2 never created it.
  EXPECT_FALSE(set.serverPages[1].IsCreated());

  // Corrected, the switch goes through.
  messages_.clear();
  TypeText(timeout, "12");
  ClickPage(set.dlg, 2);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(set.dlg.CurrentPage(), 2);
  EXPECT_EQ(set.dlg.CaptionBar()->WindowText(), "BETA");
  EXPECT_FALSE(set.serverPages[0].isVisible());
  set.dlg.OnCancel();
}

TEST_F(SettingsDlgTest, SecondOpenedPageFailingOnOkIsShownAndNeitherPageSaves) {
  Slot(1, "ALPHA", "10.0.0.1");
  Slot(2, "BETA", "10.0.0.2");
  SettingsDialogSet& set = OpenSettings();
  // Visiting pages 1, 2 and 1 creates both pages, so OK has to check both.
  ClickPage(set.dlg, 1);
  ClickPage(set.dlg, 2);
  ClickPage(set.dlg, 1);
  ASSERT_EQ(set.dlg.CurrentPage(), 1);
  TypeText(Edit(&set.serverPages[0], IDC_SERVER_NAME), "ALPHA2");
  // The second page holds an entry that cannot be taken (the field lost its number).
  QLineEdit* port = Edit(&set.serverPages[1], IDC_SERVER_PORT);
  // The port is cleared while page 2 is hidden, and OK must find it there.
  port->clear();
  const std::string before = FileText();

  set.dlg.Item<CImageButton>(IDOK)->click();
  Settle();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Please enter an integer.");
  EXPECT_TRUE(set.dlg.isVisible());
  EXPECT_EQ(set.dlg.CurrentPage(), 2);
  EXPECT_TRUE(set.serverPages[1].isVisible());
  EXPECT_FALSE(set.serverPages[0].isVisible());
  EXPECT_EQ(set.dlg.CaptionBar()->WindowText(), "BETA");
  EXPECT_EQ(set.dlg.Tree()->currentItem(), set.dlg.TreeItem(&set.serverPages[1]));
  EXPECT_EQ(QApplication::focusWidget(), port);
  // Page 1 was valid, yet nothing at all was written.
  EXPECT_EQ(FileText(), before);

  // Mended, OK saves both pages.
  TypeText(port, "4020");
  set.dlg.OnOK();
  EXPECT_EQ(set.dlg.result(), IDOK);
  EXPECT_EQ(Get("Server1", "ServerName"), "ALPHA2");
  EXPECT_EQ(Get("Server2", "ServerPort"), "4020");
}

TEST_F(SettingsDlgTest, PageOpenedBeforeItsServerWasDeletedWritesTheSlotBack) {
  Slot(1, "ALPHA", "10.0.0.1", "Hall");
  SettingsDialogSet& set = OpenSettings();
  ClickPage(set.dlg, 1);
  ClickPage(set.dlg, 0);
  ASSERT_EQ(set.listPage.ServerList()->GetItemCount(), 1);
  // The row is selected as the user would select it, so OnDeleteServer acts on it.
  set.listPage.ServerList()->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  // This answers the delete confirmation with Yes.
  answer_ = IDYES;
  set.listPage.OnDeleteServer();
  ASSERT_EQ(Get("Server1", "ServerName"), "");
  EXPECT_EQ(set.dlg.Tree()->topLevelItem(0)->childCount(), 1);  // the tree keeps its item
  set.dlg.OnOK();
  EXPECT_EQ(set.dlg.result(), IDOK);
  // Page 1 was opened before the delete, so OK writes the slot's loaded values back.
  EXPECT_EQ(Get("Server1", "ServerName"), "ALPHA");
  EXPECT_EQ(Get("Server1", "ServerLocation"), "Hall");
  EXPECT_EQ(Get("Server1", "ServerIP"), "10.0.0.1");
}

TEST_F(SettingsDlgTest, EscapeDoesNothingAndEnterIsOk) {
  Slot(1, "ALPHA", "10.0.0.1");
  SettingsDialogSet& set = OpenSettings();
  ClickPage(set.dlg, 1);
  const std::string before = FileText();
  QLineEdit* name = Edit(&set.serverPages[0], IDC_SERVER_NAME);
  // Escape is tried with the tree, a page edit, the OK button and the dialog itself focused.
  for (QWidget* target : {static_cast<QWidget*>(set.dlg.Tree()), static_cast<QWidget*>(name),
                          set.dlg.GetDlgItem(IDOK), static_cast<QWidget*>(&set.dlg)}) {
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(set.dlg.isVisible());
    EXPECT_TRUE(set.serverPages[0].isVisible());
  }
  EXPECT_EQ(FileText(), before);
  EXPECT_TRUE(messages_.empty());

  // Enter in an edit of a page is the dialog's OK.
  TypeText(name, "ALPHA3");
  name->setFocus();
  // Return in a plain page edit closes the dialog with OK and saves the page.
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_FALSE(set.dlg.isVisible());
  EXPECT_EQ(set.dlg.result(), IDOK);
  EXPECT_EQ(Get("Server1", "ServerName"), "ALPHA3");
}

// A page with a want-return edit keeps the Enter key.
const ControlTemplate kWantReturnControls[] = {
    {2001, ControlKind::Edit, nullptr, 7, 7, 100, 14, kTabStop | kWantReturn, 0},
    {2002, ControlKind::Edit, nullptr, 7, 27, 100, 14, kTabStop, 0},
};
// Template 9001 holds two edits; only the first carries kWantReturn.
const DialogTemplate kWantReturnTemplate =
    MakeDialogTemplate(9001, nullptr, 200, 100, kChildPage, kWantReturnControls);

TEST_F(SettingsDlgTest, EnterInAWantReturnEditStaysInThePage) {
  // The template must be registered before a CPrefsSubDlg can be built from id 9001.
  RegisterDialogTemplate(&kWantReturnTemplate);
  CSettingsDlg dlg;
  CPrefsSubDlg page(9001);
  EXPECT_EQ(page.TemplateIdOfPage(), 9001u);
  ASSERT_TRUE(dlg.AddPage(&page, "Notes", true, 0, nullptr));
  dlg.Create();
  // Pages cannot be added once the dialog is created; the count stays 1.
  EXPECT_FALSE(dlg.AddPage(&page, "Late", true, 0, nullptr));
  EXPECT_EQ(dlg.PageCount(), 1);
  ShowActive(&dlg);
  auto* wantReturn = page.Item<QLineEdit>(2001);
  QSignalSpy returns(wantReturn, &QLineEdit::returnPressed);
  wantReturn->setFocus();
  QTest::keyClick(wantReturn, Qt::Key_Return);
  // The want-return edit receives its Return, and the dialog stays open.
  EXPECT_EQ(returns.count(), 1);
  EXPECT_TRUE(dlg.isVisible());
  QTest::keyClick(wantReturn, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());

  auto* plain = page.Item<QLineEdit>(2002);
  plain->setFocus();
  // The keypad Enter in the plain edit triggers OK as Return does.
  QTest::keyClick(plain, Qt::Key_Enter);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), IDOK);
}

TEST_F(SettingsDlgTest, ShowPageOutsideTheListClearsTheCaptionAndHidesTheCurrentPage) {
  Slot(1, "ALPHA", "10.0.0.1");
  SettingsDialogSet& set = OpenSettings();
  ASSERT_EQ(set.dlg.CurrentPage(), 0);
  // Index 11 is one past the last page, and −1 is before the first. Both fail, yet the caption is
  // cleared and the current page hidden, while CurrentPage stays 0.
  EXPECT_FALSE(set.dlg.ShowPage(11));
  EXPECT_FALSE(set.dlg.ShowPage(-1));
  EXPECT_EQ(set.dlg.CaptionBar()->WindowText(), "");
  EXPECT_FALSE(set.listPage.isVisible());
  EXPECT_EQ(set.dlg.CurrentPage(), 0);
  // A page without a tree item can be shown directly; it is then created.
  EXPECT_TRUE(set.dlg.ShowPage(5));
  EXPECT_TRUE(set.serverPages[4].IsCreated());
  // Page 5 has no tree item, so no caption is set.
  EXPECT_EQ(set.dlg.CaptionBar()->WindowText(), "");
  set.dlg.OnCancel();
}

TEST_F(SettingsDlgTest, QueuedMessagesRunAfterTheCurrentEvent) {
  Slot(1, "ALPHA", "10.0.0.1");
  SettingsDialogSet& set = OpenSettings();
  // The message is posted, not handled, so the page does not change until Settle.
  set.dlg.PostPrefsMessage(WM_PREFS_SHOWPAGE, 1);
  EXPECT_EQ(set.dlg.CurrentPage(), 0);
  Settle();
  EXPECT_EQ(set.dlg.CurrentPage(), 1);
  // The two message numbers are pinned, so changing either fails here.
  EXPECT_EQ(WM_PREFS_SHOWPAGE, 0x8064u);
  EXPECT_EQ(WM_PREFS_SETFOCUS, 0x8065u);

  // A window that is gone by the time the message arrives is left alone.
  auto* doomed = new QLineEdit(&set.dlg);
  // The target is deleted before delivery; handling the message must leave it alone.
  set.dlg.PostPrefsMessage(WM_PREFS_SETFOCUS, 0, doomed);
  delete doomed;
  Settle();
  QLineEdit* port = set.serverPages[0].Item<QLineEdit>(IDC_SERVER_PORT);
  // A live target receives the focus once the queue runs.
  set.dlg.PostPrefsMessage(WM_PREFS_SETFOCUS, 0, port);
  Settle();
  EXPECT_EQ(QApplication::focusWidget(), port);
  set.dlg.OnCancel();
}

TEST_F(SettingsDlgTest, GeneralSettingsOpensTheRedundancyDialogAndTheMainWindowShowsTheNewRole) {
  CMasterDlg main;
  main.Create();
  // The settings are read before ShowRoleText, which shows MASTER at first.
  ReadControllerSettings();
  main.ShowRoleText();
  EXPECT_EQ(main.GetDlgItemText(IDC_ROLE_TEXT), "MASTER");
  WithModalDialog([&] { main.OnSettings(); },
                  [&](QWidget* w) {
                    auto* dlg = qobject_cast<CSettingsDlg*>(w);
                    ASSERT_NE(dlg, nullptr);
                    // The redundancy dialog runs as a second modal loop inside the settings
                    // dialog's loop.
                    WithModalDialog(
                        [&] { dlg->Item<CImageButton>(IDC_GENERAL_SETTINGS)->click(); },
                        [&](QWidget* r) {
                          auto* redundancy = qobject_cast<CRedundancyDlg*>(r);
                          ASSERT_NE(redundancy, nullptr);
                          redundancy->Item<QAbstractButton>(IDC_REDUNDANCY_ACTIVE)->click();
                          redundancy->Item<QAbstractButton>(IDC_ROLE_SLAVE)->click();
                          redundancy->Item<QAbstractButton>(IDOK)->click();
                        });
                    EXPECT_TRUE(dlg->isVisible());  // the settings dialog stays open
                    dlg->Item<CImageButton>(IDOK)->click();
                  });
  // The role chosen there is written to zqalarm.ini, loaded into g_settings and shown by the main
  // window after OK.
  EXPECT_EQ(Get("zqaredundant", "Mode", "zqalarm.ini"), "2");
  EXPECT_EQ(g_settings.Mode, 2);
  EXPECT_EQ(main.GetDlgItemText(IDC_ROLE_TEXT), "SLAVE");
}

}  // namespace
