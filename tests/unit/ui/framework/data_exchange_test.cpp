// Data exchange in both directions: texts with limits, integers with the platform's message and
// the focus on the failing field, check box, option group, drop-down list, IP address control.
#include "ui/framework/data_exchange.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <string>

#include "tests/unit/ui/ui_test_support.h"
#include "ui/framework/dialog.h"
#include "ui/framework/ip_address_ctrl.h"

namespace {

// Ids, kinds, captions, positions in dialog units, then style flags. 1003 accepts only digits. The
// option group starts at 1248, and the label 1259 between its buttons does not count: role 2
// selects 1267.
const ControlTemplate kControls[] = {
    {1018, ControlKind::Edit, "", 10, 10, 100, 14, 0, 0},
    {1003, ControlKind::Edit, "", 10, 30, 40, 14, kDigitsOnly, 0},
    {1024, ControlKind::Edit, "", 60, 30, 50, 14, 0, 0},
    {1005, ControlKind::Edit, "", 10, 50, 40, 14, 0, 0},
    {1021, ControlKind::CheckBox, "Check", 10, 70, 80, 10, 0, 0},
    {1248, ControlKind::RadioButton, "master", 10, 85, 80, 10, kGroupStart, 0},
    {1259, ControlKind::Label, "note", 20, 95, 80, 8, 0, 0},
    {1249, ControlKind::RadioButton, "slave", 10, 105, 80, 10, 0, 0},
    {1267, ControlKind::RadioButton, "each", 10, 115, 80, 10, 0, 0},
    {1028, ControlKind::DropDownList, nullptr, 120, 10, 100, 100, 0, 0},
    {1019, ControlKind::IpAddress, nullptr, 120, 30, 100, 15, 0, 0},
    {1, ControlKind::DefPushButton, "OK", 120, 130, 50, 14, 0, 0},
};
const DialogTemplate kTemplate = MakeDialogTemplate(901, "Exchange", 240, 150, kCaption, kControls);

// The public members are the data side of the exchange. Their starting values are what the
// controls show after Create.
class ExchangeDialog : public CDialog {
 public:
  ExchangeDialog() : CDialog(&kTemplate) {}
  std::string name = "ALPHA";
  // 81 bytes hold 80 characters plus the terminator. Passing sizeof to DDX_Text limits the edit to
  // 80 and cuts longer text on saving.
  char location[81] = "Hall";
  int port = 4010;
  int timeout = 10;
  int check = 1;
  int role = 1;
  std::string master = "bet";
  int address[4] = {10, 0, 0, 7};
  // Receives how many address fields were filled: 4 when all are set, 1 when only the first is.
  int filled = 0;

 protected:
  // The order of the calls is the order of the checks. A failing field ends the exchange there, so
  // fields after it keep their old values.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1018, name);
    // On loading this sets the edit's limit to 80. On saving it refuses 81 characters or more with
    // a message.
    DDV_MaxChars(dx, name, 80);
    DDX_Text(dx, 1024, location, sizeof location);
    DDX_Text(dx, 1003, port);
    DDX_Text(dx, 1005, timeout);
    DDX_Check(dx, 1021, check);
    // role is the index of the checked option counted from 1248, with -1 for none.
    DDX_Radio(dx, 1248, role);
    // On loading, the first item that starts with the text, ignoring case, is selected: "bet"
    // picks BETA.
    DDX_CBString(dx, 1028, master);
    DDX_IPAddress(dx, 1019, address, &filled);
  }
  // The items are added before the base call, so the list already holds them when the starting
  // values are shown.
  bool OnInitDialog() override {
    auto* combo = Item<QComboBox>(1028);
    combo->addItems({"ALPHA", "BETA", "GAMMA"});
    return CDialog::OnInitDialog();
  }
};

class DataExchangeTest : public ::testing::Test {
 protected:
  // Shown, because the tests check which widget has focus after a failed exchange.
  void SetUp() override {
    dialog_.Create();
    dialog_.show();
  }
  // Collects the message boxes the exchange asks for, so the tests can read their text and icon.
  MessageBoxRecorder boxes_;
  ExchangeDialog dialog_;
};

TEST_F(DataExchangeTest, LoadingShowsTheValues) {
  EXPECT_EQ(dialog_.GetDlgItemText(1018), "ALPHA");
  EXPECT_EQ(dialog_.Item<QLineEdit>(1018)->maxLength(), 80);
  EXPECT_EQ(dialog_.GetDlgItemText(1003), "4010");
  EXPECT_TRUE(dialog_.Item<QCheckBox>(1021)->isChecked());
  EXPECT_FALSE(dialog_.Item<QRadioButton>(1248)->isChecked());
  EXPECT_TRUE(dialog_.Item<QRadioButton>(1249)->isChecked());
  EXPECT_EQ(dialog_.Item<QComboBox>(1028)->currentText(), "BETA");  // prefix, any case
  int a, b, c, d;
  EXPECT_EQ(dialog_.Item<CIPAddressCtrl>(1019)->GetAddress(&a, &b, &c, &d), 4);
  EXPECT_EQ(d, 7);
}

TEST_F(DataExchangeTest, SavingTakesTheControls) {
  dialog_.Item<QLineEdit>(1018)->setText("SERVER2");
  // Spaces around the number are accepted.
  dialog_.Item<QLineEdit>(1003)->setText(" 4711 ");
  // A plain edit accepts a negative number. Only 1003 filters its keys.
  dialog_.Item<QLineEdit>(1005)->setText("-3");
  dialog_.Item<QCheckBox>(1021)->setChecked(false);
  dialog_.Item<QRadioButton>(1267)->setChecked(true);
  dialog_.Item<QComboBox>(1028)->setCurrentIndex(2);
  // The address control keeps each field to 8 bits: 300 & 0xFF = 44.
  dialog_.Item<CIPAddressCtrl>(1019)->SetAddress(192, 168, 1, 300);  // kept to 8 bits: 44
  ASSERT_TRUE(dialog_.UpdateData(true));
  EXPECT_EQ(dialog_.name, "SERVER2");
  EXPECT_EQ(dialog_.port, 4711);
  EXPECT_EQ(dialog_.timeout, -3);
  EXPECT_EQ(dialog_.check, 0);
  EXPECT_EQ(dialog_.role, 2);
  EXPECT_EQ(dialog_.master, "GAMMA");
  EXPECT_EQ(dialog_.address[0], 192);
  EXPECT_EQ(dialog_.address[3], 300 & 0xFF);
  EXPECT_EQ(dialog_.filled, 4);
  EXPECT_TRUE(boxes_.requests().empty());
}

TEST_F(DataExchangeTest, NonIntegerStopsAtTheFieldWithTheMessage) {
  // Empty text, letters, trailing text, an inner space, a value too large for int, and a lone sign
  // are all refused with the same message.
  const char* bad[] = {"", "abc", "12x", "1 2", "99999999999", "+"};
  for (const char* text : bad) {
    dialog_.port = 1;
    dialog_.Item<QLineEdit>(1003)->setText(text);
    // "77" is valid, yet timeout must keep 10 because its field comes after the failing one.
    dialog_.Item<QLineEdit>(1005)->setText("77");
    size_t before = boxes_.requests().size();
    EXPECT_FALSE(dialog_.UpdateData(true)) << text;
    ASSERT_EQ(boxes_.requests().size(), before + 1) << text;
    EXPECT_EQ(boxes_.requests().back().text, "Please enter an integer.");
    EXPECT_EQ(boxes_.requests().back().type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(dialog_.focusWidget(), dialog_.GetDlgItem(1003)) << text;
    EXPECT_EQ(dialog_.port, 1);
    EXPECT_EQ(dialog_.timeout, 10) << "the exchange stopped at the failing field";
  }
}

TEST_F(DataExchangeTest, TextLongerThanItsLimitIsRefused) {
  // The limit is raised first, or the edit itself would stop at 80 and DDV_MaxChars would never
  // see 81 characters.
  dialog_.Item<QLineEdit>(1018)->setMaxLength(200);
  dialog_.Item<QLineEdit>(1018)->setText(QString(81, 'x'));
  EXPECT_FALSE(dialog_.UpdateData(true));
  ASSERT_EQ(boxes_.requests().size(), 1u);
  EXPECT_EQ(boxes_.requests()[0].text, "Please enter no more than 80 characters.");
  EXPECT_EQ(dialog_.focusWidget(), dialog_.GetDlgItem(1018));
  dialog_.Item<QLineEdit>(1018)->setText(QString(80, 'x'));
  EXPECT_TRUE(dialog_.UpdateData(true));
  EXPECT_EQ(dialog_.name, std::string(80, 'x'));
  // A fixed buffer limits its edit and cuts what does not fit.
  auto* location = dialog_.Item<QLineEdit>(1024);
  EXPECT_EQ(location->maxLength(), 80);
  // The limit is raised again so 90 characters get in. Saving keeps the first 80 with no message.
  location->setMaxLength(200);
  location->setText(QString(90, 'y'));
  EXPECT_TRUE(dialog_.UpdateData(true));
  EXPECT_EQ(std::string(dialog_.location), std::string(80, 'y'));
}

TEST_F(DataExchangeTest, AddressFieldAbove255IsRefused) {
  // Only fields 0 and 2 get text. A value above 255 is refused and the focus moves to that field.
  // Once it is emptied, an empty field reads as 0 and filled counts 1.
  auto* ip = dialog_.Item<CIPAddressCtrl>(1019);
  ip->ClearAddress();
  ip->Field(0)->setText("10");
  ip->Field(2)->setText("256");
  EXPECT_FALSE(dialog_.UpdateData(true));
  ASSERT_EQ(boxes_.requests().size(), 1u);
  EXPECT_TRUE(boxes_.requests()[0].text.startsWith("256 is not a valid entry."));
  EXPECT_EQ(dialog_.focusWidget(), ip->Field(2));
  ip->Field(2)->setText("");
  EXPECT_TRUE(dialog_.UpdateData(true));
  EXPECT_EQ(dialog_.filled, 1);
  EXPECT_EQ(dialog_.address[0], 10);
  EXPECT_EQ(dialog_.address[2], 0);
}

TEST_F(DataExchangeTest, OptionGroupWithNoValueClearsEveryOption) {
  // -1 clears every option on loading. Saving with none checked then writes -1 over the 5.
  dialog_.role = -1;
  dialog_.UpdateData(false);
  EXPECT_FALSE(dialog_.Item<QRadioButton>(1248)->isChecked());
  EXPECT_FALSE(dialog_.Item<QRadioButton>(1249)->isChecked());
  EXPECT_FALSE(dialog_.Item<QRadioButton>(1267)->isChecked());
  dialog_.role = 5;
  ASSERT_TRUE(dialog_.UpdateData(true));
  EXPECT_EQ(dialog_.role, -1);
}

// Letters typed into the digits-only edit are dropped as they arrive.
TEST_F(DataExchangeTest, DigitsOnlyEditIgnoresLettersTyped) {
  auto* edit = dialog_.Item<QLineEdit>(1003);
  edit->clear();
  edit->setFocus();
  QTest::keyClicks(edit, "4a0b1c0");
  EXPECT_EQ(edit->text(), "4010");
}

// Enter runs OK, but the failing exchange keeps the dialog open with one message. After the field
// is corrected, the same key closes it with IDOK.
TEST_F(DataExchangeTest, OkWithABadFieldKeepsTheDialogOpen) {
  dialog_.Item<QLineEdit>(1005)->setText("ten");
  QTest::keyClick(dialog_.GetDlgItem(1018), Qt::Key_Return);
  EXPECT_TRUE(dialog_.isVisible());
  ASSERT_EQ(boxes_.requests().size(), 1u);
  dialog_.Item<QLineEdit>(1005)->setText("10");
  QTest::keyClick(dialog_.GetDlgItem(1018), Qt::Key_Return);
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(dialog_.result(), IDOK);
}

}  // namespace
