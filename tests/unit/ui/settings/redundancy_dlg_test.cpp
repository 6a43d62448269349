// Tests of the redundancy configuration dialog: the keys read at opening, the enabling rules,
// the spin buttons' default range, the write order of OK, Cancel and refused entries.
#include "ui/settings/redundancy_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "tests/unit/ui/settings/settings_test_support.h"
#include "ui/framework/spin_button_ctrl.h"
#include "ui/settings/settings_templates.h"

namespace {

// Every redundancy key lives in this one section of this one file.
constexpr const char* kIni = "zqalarm.ini";
constexpr const char* kSection = "zqaredundant";

// Every control that the active check box governs.
const int kGoverned[] = {IDC_RANGE_ON,
                         IDC_FIRST_ALARM_LABEL,
                         IDC_FIRST_ALARM,
                         IDC_LAST_ALARM_LABEL,
                         IDC_LAST_ALARM,
                         IDC_ROLE_MASTER,
                         IDC_MASTER_NOTE,
                         IDC_ROLE_SLAVE,
                         IDC_MASTER_IP_LABEL,
                         IDC_MASTER_IP,
                         IDC_MASTER_PORT_LABEL,
                         IDC_MASTER_PORT,
                         IDC_SLAVE_RETRIES_LABEL,
                         IDC_SLAVE_RETRIES,
                         IDC_SLAVE_RETRIES_SPIN,
                         IDC_ALARM_RETRIES_LABEL,
                         IDC_ALARM_RETRIES,
                         IDC_ALARM_RETRIES_SPIN,
                         IDC_ROLE_PER_ALARM};

// Open replaces dlg_ on each call, destroying the previous dialog, so a test can reopen the dialog
// to see what an earlier OK wrote. Every helper below acts on dlg_ and needs Open to have run
// first.
class RedundancyDlgTest : public SettingsUiTest {
 protected:
  CRedundancyDlg& Open() {
    dlg_ = std::make_unique<CRedundancyDlg>();
    dlg_->Create();
    ShowActive(dlg_.get());
    return *dlg_;
  }
  void Click(int id) { dlg_->Item<QAbstractButton>(id)->click(); }
  QLineEdit* Edit(int id) { return dlg_->Item<QLineEdit>(id); }
  // GetDlgItem takes any control, labels included, while Click and Checked cast the control to a
  // button.
  bool Enabled(int id) { return dlg_->GetDlgItem(id)->isEnabled(); }
  bool Checked(int id) { return dlg_->Item<QAbstractButton>(id)->isChecked(); }
  void SetKey(const char* key, const char* value) { Set(kSection, key, value, kIni); }
  // Reads the value back from the file, not from the dialog.
  std::string Key(const char* key) { return Get(kSection, key, kIni); }

  std::unique_ptr<CRedundancyDlg> dlg_;
};

// With no section at all the dialog opens inactive, with every governed control disabled and the
// per-alarm role as default.
TEST_F(RedundancyDlgTest, NoSectionOpensWithDefaultsAndOkWritesThemInOrder) {
  CRedundancyDlg& dlg = Open();
  EXPECT_EQ(dlg.windowTitle(), "Master / Slave configuration");
  EXPECT_FALSE(Checked(IDC_REDUNDANCY_ACTIVE));
  EXPECT_TRUE(Enabled(IDC_REDUNDANCY_ACTIVE));
  for (int id : kGoverned) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(IDOK));
  EXPECT_TRUE(Enabled(IDCANCEL));
  EXPECT_TRUE(Checked(IDC_ROLE_PER_ALARM));
  EXPECT_FALSE(Checked(IDC_RANGE_ON));
  EXPECT_EQ(Edit(IDC_FIRST_ALARM)->text(), "0");
  EXPECT_EQ(Edit(IDC_LAST_ALARM)->text(), "0");
  EXPECT_EQ(Edit(IDC_MASTER_PORT)->text(), "4010");
  EXPECT_EQ(Edit(IDC_SLAVE_RETRIES)->text(), "5");
  EXPECT_EQ(Edit(IDC_ALARM_RETRIES)->text(), "5");
  EXPECT_EQ(Edit(IDC_MASTER_IP)->text(), "");
  EXPECT_EQ(FileText(kIni), "");  // opening writes nothing

  Click(IDOK);
  EXPECT_EQ(dlg.result(), IDOK);
  EXPECT_FALSE(dlg.isVisible());
  // OK writes seven keys in this fixed order with CRLF line ends: Mode 3 for the per-alarm role,
  // port 4010, retries 5 and an empty master address.
  EXPECT_EQ(FileText(kIni),
            "[zqaredundant]\r\nActive=0\r\nMode=3\r\nMaxSocketConnectionRetries=5\r\n"
            "FirstAlarm=0\r\nLastAlarm=0\r\nMasterPort=4010\r\nMasterIP=\r\n");
}

// Active with the slave role: the master address, port and slave retries are enabled; the
// per-alarm retries and the master note are disabled.
TEST_F(RedundancyDlgTest, SlaveModeEnablesTheMasterFieldsWhenActive) {
  SetKey("Mode", "2");
  SetKey("Active", "1");
  SetKey("MasterIP", "10.0.0.1");
  Open();
  EXPECT_TRUE(Checked(IDC_ROLE_SLAVE));
  EXPECT_EQ(Edit(IDC_MASTER_IP)->text(), "10.0.0.1");
  for (int id : {IDC_MASTER_IP_LABEL, IDC_MASTER_IP, IDC_MASTER_PORT_LABEL, IDC_MASTER_PORT,
                 IDC_SLAVE_RETRIES_LABEL, IDC_SLAVE_RETRIES, IDC_SLAVE_RETRIES_SPIN})
    EXPECT_TRUE(Enabled(id)) << id;
  for (int id :
       {IDC_ALARM_RETRIES_LABEL, IDC_ALARM_RETRIES, IDC_ALARM_RETRIES_SPIN, IDC_MASTER_NOTE})
    EXPECT_FALSE(Enabled(id)) << id;
  // Range off: its four controls disabled; the options stay enabled.
  for (int id : {IDC_FIRST_ALARM_LABEL, IDC_FIRST_ALARM, IDC_LAST_ALARM_LABEL, IDC_LAST_ALARM})
    EXPECT_FALSE(Enabled(id)) << id;
  for (int id : {IDC_RANGE_ON, IDC_ROLE_MASTER, IDC_ROLE_SLAVE, IDC_ROLE_PER_ALARM})
    EXPECT_TRUE(Enabled(id)) << id;

  // The three rules follow each click.
  Click(IDC_ROLE_MASTER);
  // The master role enables the note and disables both the master address and the per-alarm
  // retries.
  EXPECT_TRUE(Enabled(IDC_MASTER_NOTE));
  EXPECT_FALSE(Enabled(IDC_MASTER_IP));
  EXPECT_FALSE(Enabled(IDC_ALARM_RETRIES));
  Click(IDC_RANGE_ON);
  EXPECT_TRUE(Enabled(IDC_FIRST_ALARM));
  EXPECT_TRUE(Enabled(IDC_LAST_ALARM_LABEL));
  // Clearing active disables every governed control whatever the role and range; setting it again
  // rebuilds the state from the master role and the range check, so the slave retries stay
  // disabled.
  Click(IDC_REDUNDANCY_ACTIVE);
  for (int id : kGoverned) EXPECT_FALSE(Enabled(id)) << id;
  Click(IDC_REDUNDANCY_ACTIVE);
  EXPECT_TRUE(Enabled(IDC_FIRST_ALARM));
  EXPECT_TRUE(Enabled(IDC_MASTER_NOTE));
  EXPECT_FALSE(Enabled(IDC_SLAVE_RETRIES));
}

// Mode 1 selects master and 2 selects slave; 3, 0, 7 and a non-number all fall to the per-alarm
// role. OK then writes 3 for it, so an unknown value is replaced.
TEST_F(RedundancyDlgTest, ModeValuesChooseTheOptions) {
  struct Case {
    const char* mode;
    int option;
  };
  const Case cases[] = {{"1", IDC_ROLE_MASTER},    {"2", IDC_ROLE_SLAVE},
                        {"3", IDC_ROLE_PER_ALARM}, {"0", IDC_ROLE_PER_ALARM},
                        {"7", IDC_ROLE_PER_ALARM}, {"x", IDC_ROLE_PER_ALARM}};
  for (const Case& c : cases) {
    SetKey("Mode", c.mode);
    // Each pass replaces the previous dialog and its OK has already written Mode, so every case
    // starts from the value just set.
    Open();
    EXPECT_TRUE(Checked(c.option)) << c.mode;
    Click(IDOK);
    // The value OK must write, derived from the option expected to be checked: 1, 2 or 3.
    const char* written = c.option == IDC_ROLE_MASTER  ? "1"
                          : c.option == IDC_ROLE_SLAVE ? "2"
                                                       : "3";
    EXPECT_EQ(Key("Mode"), written) << c.mode;
  }
}

// The range check opens on when either number is nonzero: first 0 and last 25 turn it on.
TEST_F(RedundancyDlgTest, RangeCheckFollowsEitherNumberAndClearedRangeWritesZeros) {
  SetKey("FirstAlarm", "0");
  SetKey("LastAlarm", "25");
  SetKey("Active", "1");
  Open();
  EXPECT_TRUE(Checked(IDC_RANGE_ON));
  EXPECT_TRUE(Enabled(IDC_LAST_ALARM));
  TypeText(Edit(IDC_FIRST_ALARM), "10");
  Click(IDOK);
  EXPECT_EQ(Key("FirstAlarm"), "10");
  EXPECT_EQ(Key("LastAlarm"), "25");

  Open();
  // Clearing the range check disables both numbers but leaves their text. OK then writes 0 for
  // both, and on reopening both zeros turn the check off.
  Click(IDC_RANGE_ON);
  EXPECT_FALSE(Enabled(IDC_FIRST_ALARM));
  EXPECT_EQ(Edit(IDC_FIRST_ALARM)->text(), "10");  // still shown
  Click(IDOK);
  EXPECT_EQ(Key("FirstAlarm"), "0");
  EXPECT_EQ(Key("LastAlarm"), "0");
  Open();
  EXPECT_FALSE(Checked(IDC_RANGE_ON));
}

// Both retry fields open from the one key. In the per-alarm role OK takes the per-alarm field, so
// 7 is written although the slave field shows 5.
TEST_F(RedundancyDlgTest, RetriesComeFromTheFieldOfTheChosenRole) {
  SetKey("Active", "1");
  SetKey("Mode", "3");
  SetKey("MaxSocketConnectionRetries", "5");
  Open();
  TypeText(Edit(IDC_ALARM_RETRIES), "7");
  EXPECT_EQ(Edit(IDC_SLAVE_RETRIES)->text(), "5");
  Click(IDOK);
  EXPECT_EQ(Key("MaxSocketConnectionRetries"), "7");

  Open();
  // After switching to the slave role, OK takes the slave field and writes Mode 2 as well.
  Click(IDC_ROLE_SLAVE);
  TypeText(Edit(IDC_SLAVE_RETRIES), "2");
  Click(IDOK);
  EXPECT_EQ(Key("MaxSocketConnectionRetries"), "2");
  EXPECT_EQ(Key("Mode"), "2");
}

// The up arrow lowers the value: 5 goes to 4, and ten more clicks stop at 0. The down arrow raises
// it to 1. A typed 100 stays at 100 on the down arrow, so 100 is the other end.
TEST_F(RedundancyDlgTest, SpinButtonsKeepTheDefaultRange) {
  SetKey("Active", "1");
  SetKey("Mode", "2");
  SetKey("MaxSocketConnectionRetries", "5");
  Open();
  auto* spin = dlg_->Item<CSpinButtonCtrl>(IDC_SLAVE_RETRIES_SPIN);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->GetBuddy(), Edit(IDC_SLAVE_RETRIES));
  EXPECT_EQ(dlg_->Item<CSpinButtonCtrl>(IDC_ALARM_RETRIES_SPIN)->GetBuddy(),
            Edit(IDC_ALARM_RETRIES));
  spin->UpArrow()->click();
  EXPECT_EQ(Edit(IDC_SLAVE_RETRIES)->text(), "4");
  for (int i = 0; i < 10; ++i) spin->UpArrow()->click();
  EXPECT_EQ(Edit(IDC_SLAVE_RETRIES)->text(), "0");
  spin->DownArrow()->click();
  EXPECT_EQ(Edit(IDC_SLAVE_RETRIES)->text(), "1");
  TypeText(Edit(IDC_SLAVE_RETRIES), "100");
  spin->DownArrow()->click();
  EXPECT_EQ(Edit(IDC_SLAVE_RETRIES)->text(), "100");
  // The per-alarm spin is disabled in slave mode and does nothing.
  auto* perAlarm = dlg_->Item<CSpinButtonCtrl>(IDC_ALARM_RETRIES_SPIN);
  // Clicking the disabled per-alarm spin leaves its field at 5.
  perAlarm->UpArrow()->click();
  EXPECT_EQ(Edit(IDC_ALARM_RETRIES)->text(), "5");
}

// The file holds a comment line and another section; Cancel after several changes must leave it
// byte for byte as read.
TEST_F(RedundancyDlgTest, CancelAfterChangesLeavesTheFileAsItWas) {
  WriteFile(kIni, "; alarm server\r\n[zqaredundant]\r\nMode=1\r\nActive=1\r\n[other]\r\nx=1\r\n");
  const std::string before = FileText(kIni);
  CRedundancyDlg& dlg = Open();
  Click(IDC_ROLE_SLAVE);
  Click(IDC_RANGE_ON);
  TypeText(Edit(IDC_MASTER_IP), "10.9.9.9");
  Click(IDCANCEL);
  EXPECT_EQ(dlg.result(), IDCANCEL);
  EXPECT_EQ(FileText(kIni), before);
  // Escape and the window's close are Cancel too.
  Open();
  Click(IDC_ROLE_SLAVE);
  // Escape pressed inside an edit field closes the dialog like Cancel and writes nothing.
  QTest::keyClick(Edit(IDC_MASTER_PORT), Qt::Key_Escape);
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(FileText(kIni), before);
}

// Each number field is cleared in turn. OK shows exactly one message, keeps the dialog open and
// writes nothing. Mode 2 (slave) makes the per-alarm retries field disabled.
TEST_F(RedundancyDlgTest, BadNumberFieldsAreRefusedAndNothingIsWritten) {
  SetKey("Active", "1");
  SetKey("Mode", "2");
  SetKey("FirstAlarm", "3");
  const int fields[] = {IDC_FIRST_ALARM, IDC_LAST_ALARM, IDC_MASTER_PORT, IDC_SLAVE_RETRIES,
                        IDC_ALARM_RETRIES};
  const std::string before = FileText(kIni);
  for (int id : fields) {
    Open();
    Edit(id)->clear();
    messages_.clear();
    Click(IDOK);
    ASSERT_EQ(messages_.size(), 1u) << id;
    EXPECT_EQ(messages_[0].text, "Please enter an integer.");
    EXPECT_TRUE(dlg_->isVisible()) << id;
    // The field gets the focus unless it is disabled (the per-alarm retries in slave mode).
    if (Edit(id)->isEnabled()) {
      EXPECT_EQ(QApplication::focusWidget(), Edit(id)) << id;
    }
    EXPECT_EQ(FileText(kIni), before) << id;
  }
  Open();
  // A port far beyond the int range is refused too: the dialog stays open and the file is
  // unchanged.
  Edit(IDC_MASTER_PORT)->setText("70000000000");
  Click(IDOK);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(FileText(kIni), before);
}

// A stored address of 120 characters is cut to 79 on opening, typing 100 characters keeps only 79,
// and OK writes those 79.
TEST_F(RedundancyDlgTest, MasterAddressIsLimitedToItsBuffer) {
  SetKey("Active", "1");
  SetKey("Mode", "2");
  SetKey("MasterIP", std::string(120, 'm').c_str());
  Open();
  EXPECT_EQ(Edit(IDC_MASTER_IP)->text(), QString(79, 'm'));
  TypeText(Edit(IDC_MASTER_IP), QString(100, 'a'));
  EXPECT_EQ(Edit(IDC_MASTER_IP)->text(), QString(79, 'a'));
  Click(IDOK);
  EXPECT_EQ(Key("MasterIP"), std::string(79, 'a'));
  // Past the limit by bytes (not characters): refused with the message.
  Open();
  // Forty characters that take 80 bytes in UTF-8 pass the edit's character limit but exceed 79
  // bytes, so OK refuses them and the file keeps the earlier 79 characters.
  Edit(IDC_MASTER_IP)->setText(QString(40, QChar(0xE9)));
  messages_.clear();
  Click(IDOK);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Please enter no more than 79 characters.");
  EXPECT_EQ(Key("MasterIP"), std::string(79, 'a'));
}

// Malformed values: "yes" reads as inactive, an empty Mode gives the per-alarm role and "12abc"
// reads as 12. The negative LastAlarm is kept and, with 12, turns the range on. Quotes and
// surrounding spaces are dropped, and the line of control bytes is ignored. OK writes Active 0 and
// keeps -4.
TEST_F(RedundancyDlgTest, GarbageValuesOpenAsNumbers) {
  WriteFile(kIni,
            "[zqaredundant]\nActive=yes\nMode=\nFirstAlarm=12abc\nLastAlarm=-4\n"
            "MasterPort=\"4020\"\nMaxSocketConnectionRetries=  9 \n\x01\x02\x03\n");
  Open();
  EXPECT_FALSE(Checked(IDC_REDUNDANCY_ACTIVE));
  EXPECT_TRUE(Checked(IDC_ROLE_PER_ALARM));
  EXPECT_TRUE(Checked(IDC_RANGE_ON));
  EXPECT_EQ(Edit(IDC_FIRST_ALARM)->text(), "12");
  EXPECT_EQ(Edit(IDC_LAST_ALARM)->text(), "-4");
  EXPECT_EQ(Edit(IDC_MASTER_PORT)->text(), "4020");
  EXPECT_EQ(Edit(IDC_SLAVE_RETRIES)->text(), "9");
  Click(IDOK);
  EXPECT_EQ(Key("LastAlarm"), "-4");
  EXPECT_EQ(Key("Active"), "0");
}

}  // namespace
