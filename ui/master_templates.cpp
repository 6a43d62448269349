// Dialog 102 (main window) and dialog 100 (About box) as template data, in dialog units.
#include "ui/master_templates.h"

#include "ui/resources/images.h"

namespace {

// Status light k of the nine stands in column k / 3 and row k % 3; its name 12 units right.
constexpr int LightX(int k) {
  // Columns stand 91 units apart and rows 11 units apart. Example: light 4 is in column 1, row 1,
  // at x 327 and y 40, with its name at x 339.
  return 236 + 91 * (k / 3);
}
constexpr int LightY(int k) {
  return 29 + 11 * (k % 3);
}

// Each light is a 7 by 7 picture that notifies and starts with the green bitmap. Its id is
// IDC_LIGHT_FIRST plus k, which is how the dialog code reaches light k.
#define LIGHT(k)                                                                               \
  {                                                                                            \
    IDC_LIGHT_FIRST + (k), ControlKind::Picture, nullptr, LightX(k), LightY(k), 7, 7, kNotify, \
        IDB_GREEN_LIGHT                                                                        \
  }
// The name label is 69 by 8 units at the light's row. Its id is IDC_LIGHT_NAME_FIRST plus k, and
// its text is replaced at run time.
#define LIGHT_NAME(k, text)                                                                 \
  {                                                                                         \
    IDC_LIGHT_NAME_FIRST + (k), ControlKind::Label, text, LightX(k) + 12, LightY(k), 69, 8, \
        kNotify, 0                                                                          \
  }

// The lights must lie inside the watchdog group box. The rightmost name ends at 418 + 12 + 69 =
// 499 of the box's 513, and the lowest row ends at 51 + 8 = 59 of its 67.
const ControlTemplate kMasterControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "Status of slave and master alarms", 7, 7, 518, 238, 0, 0},
    {IDC_ROLE_CAPTION, ControlKind::Label, "This alarmserver is:", 20, 26, 61, 8, 0, 0},
    {IDC_ROLE_TEXT, ControlKind::Label, "", 85, 26, 104, 8, 0, 0},
    {IDC_STATIC, ControlKind::Label, "Computername:", 20, 41, 50, 8, 0, 0},
    {IDC_COMPUTER_NAME, ControlKind::Label, "", 85, 41, 86, 8, 0, 0},
    {IDC_WATCHDOG_GROUP, ControlKind::GroupBox, "Status of the Master/Slave Servers (Watch-Dog)",
     226, 16, 287, 51, 0, 0},
    LIGHT(0),
    LIGHT_NAME(0, "Server1"),
    LIGHT(1),
    LIGHT_NAME(1, "Server2"),
    LIGHT(2),
    LIGHT_NAME(2, "Server3"),
    LIGHT(3),
    LIGHT_NAME(3, "Server4"),
    LIGHT(4),
    LIGHT_NAME(4, "Server5"),
    LIGHT(5),
    LIGHT_NAME(5, "Server6"),
    LIGHT(6),
    LIGHT_NAME(6, "Server7"),
    LIGHT(7),
    LIGHT_NAME(7, "Server8"),
    LIGHT(8),
    LIGHT_NAME(8, "Server9"),
    {IDC_ALARM_LIST, ControlKind::ListView, nullptr, 20, 75, 494, 158, kBorder | kTabStop, 0},
    {IDC_SETTINGS, ControlKind::OwnerDrawButton, "Settings", 7, 251, 60, 16, kTabStop, 0},
    {IDC_EXIT, ControlKind::OwnerDrawButton, "Exit", 241, 251, 50, 16, kTabStop, 0},
    {IDC_ABOUT, ControlKind::OwnerDrawButton, "", 475, 251, 50, 16, kTabStop, 0},
};

#undef LIGHT
#undef LIGHT_NAME

// The OK button has id 1 and is the default push button, starting a tab group.
const ControlTemplate kAboutControls[] = {
    {IDC_STATIC, ControlKind::Icon, nullptr, 96, 7, 21, 20, 0, IDI_MAINFRAME},
    {IDC_STATIC, ControlKind::Label, "Master / Slave Controller Version 2.5", 24, 32, 173, 8, 0, 0},
    {IDC_STATIC, ControlKind::Label, "for redundant groups of alarm servers", 24, 45, 173, 8, 0, 0},
    {IDC_STATIC, ControlKind::Picture, nullptr, 78, 71, 57, 25, 0, IDB_LOGO},
    {IDC_STATIC, ControlKind::Label, "dedurevad, the controller of redundant alarm servers", 24,
     120, 173, 16, 0, 0},
    {IDC_STATIC, ControlKind::Label, "Free software, made by the dedurevad developers", 24, 144,
     173, 16, 0, 0},
    {1, ControlKind::DefPushButton, "OK", 70, 184, 72, 24, kTabStop | kGroupStart, 0},
};

}  // namespace

// The window is 532 by 274 dialog units, with a caption, a system menu and a minimise box but no
// maximise box.
const DialogTemplate kMasterDialogTemplate =
    MakeDialogTemplate(IDD_MASTER_DIALOG, "Zeqon Master / Slave Controller", 532, 274,
                       kCaption | kSysMenu | kMinimizeBox | kModalFrame, kMasterControls);
// The About box is 213 by 221 units, with a caption and a system menu but no minimise box.
const DialogTemplate kAboutDialogTemplate = MakeDialogTemplate(
    IDD_ABOUTBOX, "About Dedurevad", 213, 221, kCaption | kSysMenu | kModalFrame, kAboutControls);
