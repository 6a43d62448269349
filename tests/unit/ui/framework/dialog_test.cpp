// The dialog layer: templates turned into widgets at dialog-unit positions, control access by
// id, and the keyboard rules (Escape cancels, Enter the default button or the focused button).
#include "ui/framework/dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "tests/unit/ui/ui_test_support.h"
#include "ui/controls/gradient_static.h"
#include "ui/controls/image_button.h"
#include "ui/framework/fonts.h"
#include "ui/framework/ip_address_ctrl.h"
#include "ui/framework/list_ctrl.h"
#include "ui/framework/spin_button_ctrl.h"

namespace {

// The spin button follows the edit 1001 in the list and is given it as buddy. The label 1012
// starts hidden.
const ControlTemplate kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "Group", 7, 7, 200, 100, 0, 0},
    {1001, ControlKind::Edit, "", 20, 20, 40, 14, kDigitsOnly, 0},
    {1002, ControlKind::Spin, nullptr, 60, 20, 10, 14, 0, 0},
    {1003, ControlKind::CheckBox, "Check", 20, 40, 60, 10, 0, 0},
    {1004, ControlKind::RadioButton, "One", 20, 55, 60, 10, kGroupStart, 0},
    {1005, ControlKind::RadioButton, "Two", 20, 65, 60, 10, 0, 0},
    {1006, ControlKind::DropDownList, nullptr, 100, 20, 80, 100, 0, 0},
    {1007, ControlKind::IpAddress, nullptr, 100, 40, 100, 15, 0, 0},
    {1008, ControlKind::ListView, nullptr, 100, 60, 100, 40, kSingleSel, 0},
    {1009, ControlKind::CaptionBar, nullptr, 7, 110, 200, 12, 0, 0},
    {1010, ControlKind::OwnerDrawButton, "Owner", 7, 130, 50, 16, 0, 0},
    {1011, ControlKind::PushButton, "Other", 70, 130, 50, 14, 0, 0},
    {1, ControlKind::DefPushButton, "OK", 130, 130, 50, 14, 0, 0},
    {2, ControlKind::PushButton, "Cancel", 190, 130, 50, 14, 0, 0},
    {1012, ControlKind::Label, "Hidden", 20, 80, 40, 8, kHidden, 0},
};
const DialogTemplate kTemplate =
    MakeDialogTemplate(900, "Test dialog", 250, 150, kCaption | kSysMenu, kControls);

// Counts OK, Cancel and clicks on 1011. The overrides call the base, so the dialog still closes as
// usual.
class CountingDialog : public CDialog {
 public:
  CountingDialog() : CDialog(&kTemplate) {
    SetCommandHandler(1011, [this] { ++otherClicks; });
  }
  int okCount = 0, cancelCount = 0, otherClicks = 0;

 protected:
  void OnOK() override {
    ++okCount;
    CDialog::OnOK();
  }
  void OnCancel() override {
    ++cancelCount;
    CDialog::OnCancel();
  }
};

TEST(DialogTest, DialogUnitsFollowTheFont) {
  DialogUnits units;
  units.baseX = 6;
  units.baseY = 13;
  EXPECT_EQ(units.ToPixelsX(4), 6);
  EXPECT_EQ(units.ToPixelsY(8), 13);
  EXPECT_EQ(units.MapRect(7, 7, 518, 238), QRect(11, 11, 777, 387));
  // The units measured from the real font are checked only against lower bounds here. Their exact
  // values are checked further down.
  DialogUnits measured = DialogUnitsOf(DialogFont());
  EXPECT_GT(measured.baseX, 3);
  EXPECT_GT(measured.baseY, 8);
}

TEST(DialogTest, TemplateBecomesWidgetsById) {
  CountingDialog dialog;
  dialog.Create();
  EXPECT_EQ(dialog.windowTitle(), "Test dialog");
  const DialogUnits& u = dialog.Units();
  EXPECT_EQ(dialog.size(), QSize(u.ToPixelsX(250), u.ToPixelsY(150)));
  EXPECT_NE(dialog.Item<QLineEdit>(1001), nullptr);
  EXPECT_NE(dialog.Item<CSpinButtonCtrl>(1002), nullptr);
  EXPECT_EQ(dialog.Item<CSpinButtonCtrl>(1002)->GetBuddy(), dialog.Item<QLineEdit>(1001));
  EXPECT_NE(dialog.Item<QCheckBox>(1003), nullptr);
  EXPECT_NE(dialog.Item<QRadioButton>(1005), nullptr);
  EXPECT_NE(dialog.Item<QComboBox>(1006), nullptr);
  EXPECT_NE(dialog.Item<CIPAddressCtrl>(1007), nullptr);
  EXPECT_NE(dialog.Item<CListCtrl>(1008), nullptr);
  EXPECT_NE(dialog.Item<CGradientStatic>(1009), nullptr);
  EXPECT_NE(dialog.Item<CImageButton>(1010), nullptr);
  // An id not in the template gives null rather than any widget.
  EXPECT_EQ(dialog.GetDlgItem(4711), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(1001)->geometry(), u.MapRect(20, 20, 40, 14));
  EXPECT_EQ(ControlId(dialog.GetDlgItem(1003)), 1003);
  EXPECT_TRUE(dialog.GetDlgItem(1012)->isHidden());
  dialog.ShowDlgItem(1012, true);
  EXPECT_FALSE(dialog.GetDlgItem(1012)->isHidden());
  dialog.EnableDlgItem(1003, false);
  EXPECT_FALSE(dialog.GetDlgItem(1003)->isEnabled());
  dialog.SetDlgItemText(1012, "shown");
  EXPECT_EQ(dialog.GetDlgItemText(1012), "shown");
  // The default id comes from the DefPushButton entry in the template.
  EXPECT_EQ(dialog.GetDefID(), 1);
}

// Enter in an edit sends the default command. OnOK hides the dialog, so it is shown again before
// Escape is sent. Neither key causes a message box.
TEST(DialogTest, EscapeCancelsAndEnterSendsTheDefaultCommand) {
  MessageBoxRecorder boxes;
  CountingDialog dialog;
  dialog.Create();
  dialog.show();
  dialog.GetDlgItem(1001)->setFocus();
  QTest::keyClick(dialog.GetDlgItem(1001), Qt::Key_Return);
  EXPECT_EQ(dialog.okCount, 1);
  EXPECT_EQ(dialog.result(), IDOK);

  dialog.show();
  QTest::keyClick(dialog.GetDlgItem(1001), Qt::Key_Escape);
  EXPECT_EQ(dialog.cancelCount, 1);
  EXPECT_EQ(dialog.result(), IDCANCEL);
  EXPECT_TRUE(boxes.requests().empty());
}

// Enter on a focused push button clicks that button, not the default one.
TEST(DialogTest, EnterOnAFocusedPushButtonClicksThatButton) {
  CountingDialog dialog;
  dialog.Create();
  dialog.show();
  QWidget* other = dialog.GetDlgItem(1011);
  other->setFocus();
  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_EQ(dialog.otherClicks, 1);
  EXPECT_EQ(dialog.okCount, 0);
}

// Enter does nothing while the default button is disabled. Once 1011 is made the default, the same
// key runs its handler.
TEST(DialogTest, EnterWithDisabledDefaultButtonDoesNothing) {
  CountingDialog dialog;
  dialog.Create();
  dialog.show();
  dialog.EnableDlgItem(1, false);
  QTest::keyClick(dialog.GetDlgItem(1001), Qt::Key_Return);
  EXPECT_EQ(dialog.okCount, 0);
  dialog.SetDefID(1011);
  QTest::keyClick(dialog.GetDlgItem(1001), Qt::Key_Return);
  EXPECT_EQ(dialog.otherClicks, 1);
}

// Closing the window goes through OnCancel, like Escape.
TEST(DialogTest, CloseRequestIsTheCancelCommand) {
  CountingDialog dialog;
  dialog.Create();
  dialog.show();
  dialog.close();
  EXPECT_EQ(dialog.cancelCount, 1);
}

// The call's result is false here, yet the dialog now names 1010 as its default and the button
// draws the default frame.
TEST(DialogTest, ImageButtonSetDefaultButtonTellsTheDialog) {
  CountingDialog dialog;
  dialog.Create();
  EXPECT_FALSE(dialog.Item<CImageButton>(1010)->SetDefaultButton(true));
  EXPECT_EQ(dialog.GetDefID(), 1010);
  EXPECT_TRUE(dialog.Item<CImageButton>(1010)->IsDefaultFrame());
}

// The default range runs from 100 down to 0. Step(true) lowers the value and the down arrow raises
// it, and both ends hold: 0 stays 0 and 100 stays 100.
TEST(DialogTest, SpinButtonKeepsTheDefaultRange) {
  CountingDialog dialog;
  dialog.Create();
  auto* edit = dialog.Item<QLineEdit>(1001);
  auto* spin = dialog.Item<CSpinButtonCtrl>(1002);
  edit->setText("5");
  spin->Step(true);
  EXPECT_EQ(edit->text(), "4");
  edit->setText("0");
  spin->Step(true);
  EXPECT_EQ(edit->text(), "0");
  edit->setText("100");
  spin->Step(false);
  EXPECT_EQ(edit->text(), "100");
  edit->setText("99");
  QTest::mouseClick(spin->DownArrow(), Qt::LeftButton);
  EXPECT_EQ(edit->text(), "100");
}

// With kAlignRight the spin button takes the edit's top and height and ends at the edit's right
// edge. The edit shrinks by the spin's width, so the two no longer overlap.
TEST(DialogTest, SpinButtonAlignedRightSitsInsideItsBuddy) {
  // A spin button placed over the right edge of its edit, as the redundancy dialog's are: it
  // takes the edit's right end at the edit's height, and the edit gets narrower by its width.
  const ControlTemplate controls[] = {
      {1001, ControlKind::Edit, "", 153, 209, 28, 14, kDigitsOnly, 0},
      {1002, ControlKind::Spin, nullptr, 175, 210, 10, 14, kAlignRight, 0},
  };
  const DialogTemplate tmpl = MakeDialogTemplate(901, "Spin", 282, 327, kCaption, controls);
  CDialog dialog(&tmpl);
  dialog.Create();
  const DialogUnits& u = dialog.Units();
  QRect edit = u.MapRect(153, 209, 28, 14);
  int spinWidth = u.MapRect(175, 210, 10, 14).width();
  QWidget* spin = dialog.GetDlgItem(1002);
  EXPECT_EQ(spin->geometry(),
            QRect(edit.right() + 1 - spinWidth, edit.top(), spinWidth, edit.height()));
  EXPECT_EQ(dialog.GetDlgItem(1001)->geometry(), edit.adjusted(0, 0, -spinWidth, 0));
  EXPECT_FALSE(spin->geometry().intersects(dialog.GetDlgItem(1001)->geometry()));
  // Without the style the spin button keeps its own rectangle.
  CountingDialog other;
  other.Create();
  EXPECT_EQ(other.GetDlgItem(1002)->geometry(), other.Units().MapRect(60, 20, 10, 14));
}

// A label's text wider than its rectangle is cut at the edge rather than grown over the edit
// beside it.
TEST(DialogTest, OneLineLabelKeepsItsRectangle) {
  const ControlTemplate controls[] = {
      {IDC_STATIC, ControlKind::Label, "A label text far wider than its control", 7, 7, 30, 8, 0,
       0},
      {1001, ControlKind::Edit, "", 40, 5, 40, 14, 0, 0},
  };
  const DialogTemplate tmpl = MakeDialogTemplate(902, "Label", 100, 30, kCaption, controls);
  CDialog dialog(&tmpl);
  dialog.Create();
  // Cut at its edge like the platform's static text, never over the next control.
  EXPECT_EQ(dialog.Controls()[0]->geometry(), dialog.Units().MapRect(7, 7, 30, 8));
  EXPECT_FALSE(dialog.Controls()[0]->geometry().intersects(dialog.GetDlgItem(1001)->geometry()));
}

// DialogFont must resolve to the first installed choice at its stated pixel size.
TEST(DialogTest, DialogFontIsTheInstalledFaceOfKnownMetrics) {
  // The set-up installs the face; the platform really draws with it (no fallback face).
  QFont font = DialogFont();
  QFontInfo info(font);
  EXPECT_EQ(info.family(), QString(kDialogFontChoices[0].face));
  EXPECT_EQ(info.pixelSize(), kDialogFontChoices[0].pixelSize);
  EXPECT_FALSE(info.fixedPitch());
  // Base units of 6 x 14 pixels: the 6 of the templates' dialog font, so that the list columns'
  // pixel widths fill the list as they were made to.
  DialogUnits units = DialogUnitsOf(font);
  // 6 x 14 pixels per base unit, the values column widths in the templates depend on.
  EXPECT_EQ(units.baseX, 6);
  EXPECT_EQ(units.baseY, 14);
  CountingDialog dialog;
  dialog.Create();
  EXPECT_EQ(QFontInfo(dialog.font()).family(), info.family());
  // The second choice is installed as well and gives the same horizontal unit.
  QFont second = MakeDialogFont(kDialogFontChoices[1]);
  EXPECT_EQ(QFontInfo(second).family(), QString(kDialogFontChoices[1].face));
  EXPECT_EQ(DialogUnitsOf(second).baseX, 6);
}

TEST(DialogTest, FacesAskedForByNameAreDrawnInTheirInstalledStandIns) {
  for (auto [asked, drawn] : {std::pair{"Verdana", "DejaVu Sans"},
                              {"Arial", "Liberation Sans"},
                              {"MS Sans Serif", "Liberation Sans"},
                              {"Courier New", "Liberation Mono"},
                              {"DejaVu Sans", "DejaVu Sans"},
                              {"Liberation Serif", "Liberation Serif"}}) {
    EXPECT_EQ(InstalledFace(asked), drawn) << asked;
    EXPECT_EQ(QFontInfo(QFont(InstalledFace(asked))).family(), drawn) << asked;
  }
  EXPECT_EQ(InstalledFace("No Such Face"), "No Such Face");
  EXPECT_EQ(InstalledFace(""), "");
}

TEST(DialogTest, TabStopsInEachFieldOfTheAddressControl) {
  // Tab goes from the edit before the control into its first field, on through the four
  // fields, then to the next control; Shift+Tab walks back the same way.
  const ControlTemplate controls[] = {
      {1001, ControlKind::Edit, "", 7, 7, 40, 14, kTabStop, 0},
      {1002, ControlKind::IpAddress, nullptr, 7, 25, 100, 15, kTabStop, 0},
      {1003, ControlKind::Edit, "", 7, 45, 40, 14, kTabStop, 0},
  };
  const DialogTemplate tmpl = MakeDialogTemplate(903, "Tabs", 120, 70, kCaption, controls);
  CDialog dialog(&tmpl);
  dialog.Create();
  dialog.show();
  // Keyboard focus moves by Tab only in the active window, so the test waits for activation before
  // pressing any key.
  dialog.activateWindow();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* ip = dialog.Item<CIPAddressCtrl>(1002);
  std::vector<QWidget*> forward = {
      dialog.GetDlgItem(1001), ip->Field(0), ip->Field(1), ip->Field(2), ip->Field(3),
      dialog.GetDlgItem(1003)};
  forward[0]->setFocus();
  for (size_t i = 1; i < forward.size(); ++i) {
    // Each Tab is sent to whichever widget holds focus now, so the walk follows the real tab
    // order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), forward[i]) << "Tab " << i;
  }
  for (size_t i = forward.size() - 1; i > 0; --i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), forward[i - 1]) << "Shift+Tab " << i;
  }
}

// Swapping moves each row's texts, image, data and state together. The selection follows its row
// to index 1.
TEST(DialogTest, ListSwapsRowsWhole) {
  CListCtrl list;
  list.InsertColumn(0, "A", 50);
  list.InsertColumn(1, "B", 50);
  list.SetImageList({QIcon(), QIcon(), QIcon()}, QSize(13, 13));
  list.InsertItem(0, "a0", 1);
  // An index past the end appends, so "b0" becomes row 1.
  list.InsertItem(5, "b0", 2);  // past the end: appended
  list.SetItemText(0, 1, "a1");
  list.SetItemText(1, 1, "b1");
  list.SetItemData(0, 11);
  list.SetItemData(1, 22);
  list.SetItemState(0, LVIS_SELECTED | LVIS_CUT, LVIS_SELECTED | LVIS_CUT);
  list.SwapRows(0, 1);
  EXPECT_EQ(list.GetItemText(0, 0), "b0");
  EXPECT_EQ(list.GetItemText(0, 1), "b1");
  EXPECT_EQ(list.GetItemImage(0), 2);
  EXPECT_EQ(list.GetItemData(0), 22u);
  EXPECT_EQ(list.GetItemState(0, LVIS_ALL), 0u);
  EXPECT_EQ(list.GetItemText(1, 0), "a0");
  EXPECT_EQ(list.GetItemImage(1), 1);
  EXPECT_EQ(list.GetItemData(1), 11u);
  EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED | LVIS_CUT), LVIS_SELECTED | LVIS_CUT);
  EXPECT_EQ(list.GetNextSelectedItem(), 1);
}

}  // namespace
