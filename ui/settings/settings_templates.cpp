// The settings dialogs as template data in dialog units: the settings dialog, the server page
// with its local (L) and remote (R) controls, the server list page, the add-server dialog and
// the redundancy dialog in its tab order.
#include "ui/settings/settings_templates.h"

#include "ui/framework/message_box.h"

namespace {

// The four aliases shorten the rows of the kinds used most; each row gives id, kind, text, x, y,
// width, height, style flags and a final 0.
constexpr ControlKind kGroup = ControlKind::GroupBox;
constexpr ControlKind kLabel = ControlKind::Label;
constexpr ControlKind kEdit = ControlKind::Edit;
constexpr ControlKind kCombo = ControlKind::DropDownList;

// The group box spans x 7 to 498 and y 7 to 313 of the 505 by 343 dialog, leaving a 7-unit margin
// at the sides, and the three buttons sit below it at y 320 to 336. The caption bar ends at y 39,
// just above the hidden page frame at y 42, whose 330-unit width matches the page templates.
const ControlTemplate kSettingsControls[] = {
    {IDC_STATIC, kGroup, "Settings for Master / Slave Controller", 7, 7, 491, 306, 0, 0},
    {IDC_PREFS_TREE, ControlKind::TreeView, nullptr, 23, 26, 120, 270,
     kTreeLines | kNoDragDrop | kShowSelAlways | kBorder | kTabStop, 0},
    {IDC_PREFS_CAPTION, ControlKind::CaptionBar, nullptr, 158, 27, 329, 12, 0, 0},
    {IDC_PREFS_PAGE_FRAME, ControlKind::Frame, nullptr, 158, 42, 330, 254, kHidden, 0},
    {IDC_GENERAL_SETTINGS, ControlKind::OwnerDrawButton, "General Settings", 7, 320, 80, 16,
     kTabStop, 0},
    {IDOK, ControlKind::OwnerDrawButton, "OK", 227, 320, 50, 16, kTabStop, 0},
    {IDCANCEL, ControlKind::OwnerDrawButton, "Cancel", 448, 320, 50, 16, kTabStop, 0},
};

// Several controls share one spot: the watchdog check box and the slave timeout label both start
// at x 7 on y 150 and 151, and the reset button (x 154 to 219) overlaps the timeout edit (x 128 to
// 168); no row here carries kHidden, so which of them appears is not decided by this table. The
// port and the two minute edits accept digits only; the slave timeout edit has no such flag.
const ControlTemplate kServerPageControls[] = {
    {IDC_STATIC, kLabel, "Computername:", 7, 10, 50, 8, 0, 0},
    {IDC_SERVER_NAME, kEdit, nullptr, 63, 8, 99, 14, kBorder | kTabStop, 0},
    {IDC_STATIC, kLabel, "IP-Address:", 7, 32, 37, 8, 0, 0},
    {IDC_SERVER_IP, ControlKind::IpAddress, nullptr, 63, 29, 100, 15, kTabStop, 0},
    {IDC_STATIC, kLabel, "Port-Number:", 7, 54, 42, 8, 0, 0},
    {IDC_SERVER_PORT, kEdit, nullptr, 63, 51, 28, 14, kBorder | kTabStop | kDigitsOnly, 0},
    {IDC_STATIC, kLabel, "Location:", 7, 76, 30, 8, 0, 0},
    {IDC_SERVER_LOCATION, kEdit, nullptr, 63, 73, 155, 14, kBorder | kTabStop, 0},
    {IDC_STATIC, kLabel, "Default Master:", 7, 104, 49, 8, 0, 0},
    {IDC_DEFAULT_MASTER, kCombo, nullptr, 63, 101, 156, 161, kTabStop, 0},
    {IDC_STATIC, kLabel, "Default Slave:", 7, 124, 46, 8, 0, 0},
    {IDC_DEFAULT_SLAVE, kCombo, nullptr, 63, 123, 156, 192, kTabStop, 0},
    {IDC_WATCHDOG_CHECK, ControlKind::CheckBox, "Check connection to server (Watch-dog)", 7, 150,
     145, 10, kTabStop, 0},
    {IDC_RESET_LOSS, ControlKind::PushButton, "Reset loss counter", 154, 148, 65, 14, kTabStop, 0},
    {IDC_SLAVE_TIMEOUT_LABEL, kLabel, "Time for slave to confirm in seconds:", 7, 151, 116, 8, 0,
     0},
    {IDC_SLAVE_TIMEOUT, kEdit, nullptr, 128, 148, 40, 14, kBorder | kTabStop, 0},
    {IDC_SLAVE_TIMEOUT_UNIT, kLabel, "", 177, 151, 8, 8, 0, 0},
    {IDC_WATCH_PATH_LABEL, kLabel, "Check for master-files in directory:", 7, 171, 106, 8, 0, 0},
    {IDC_WATCH_PATH, kEdit, nullptr, 128, 169, 90, 14, kBorder | kTabStop, 0},
    {IDC_WDOG_INTERVAL_LABEL, kLabel, "Check Server-connections every:", 7, 198, 106, 8, 0, 0},
    {IDC_WDOG_INTERVAL, kEdit, nullptr, 128, 195, 32, 14, kBorder | kTabStop | kDigitsOnly, 0},
    {IDC_WDOG_INTERVAL_UNIT, kLabel, "Minutes", 166, 198, 26, 8, 0, 0},
    {IDC_WDOG_ALARM_LABEL, kLabel, "Start alarm if connection fails:", 7, 217, 93, 8, 0, 0},
    {IDC_WDOG_ALARM, kCombo, nullptr, 128, 216, 122, 207, kTabStop, 0},
    {IDC_WAIT_AFTER_ALARM_LABEL, kLabel, "Wait before starting alarm again for:", 7, 238, 112, 8, 0,
     0},
    {IDC_WAIT_AFTER_ALARM, kEdit, nullptr, 128, 235, 32, 14, kBorder | kTabStop | kDigitsOnly, 0},
    {IDC_WAIT_AFTER_ALARM_UNIT, kLabel, "Minutes", 166, 238, 26, 8, 0, 0},
};

// The list starts at x 0, spans the full 330-unit page width and ends at y 182; the two buttons
// share the row y 203 to 217 below it. Only one row can be selected at a time.
const ControlTemplate kServerListControls[] = {
    {IDC_SERVER_LIST, ControlKind::ListView, nullptr, 0, 7, 330, 175,
     kSingleSel | kBorder | kTabStop, 0},
    {IDC_ADD_SERVER, ControlKind::PushButton, "Add new server", 60, 203, 83, 14, kTabStop, 0},
    {IDC_DELETE_SERVER, ControlKind::PushButton, "Delete server", 157, 203, 84, 14, kTabStop, 0},
};

// The add-server dialog reuses the server page's ids for name, address, port, location and
// watchdog, laid out 13 units further right (x 20 and 76 instead of 7 and 63). OK is the default
// button and carries kGroupStart.
const ControlTemplate kAddServerControls[] = {
    {IDC_STATIC, kGroup, "Add new alarmserver to master/slave controller", 7, 7, 258, 152, 0, 0},
    {IDC_STATIC, kLabel, "Computername:", 20, 29, 50, 8, 0, 0},
    {IDC_SERVER_NAME, kEdit, nullptr, 76, 27, 99, 14, kBorder | kTabStop, 0},
    {IDC_STATIC, kLabel, "IP-Address:", 20, 56, 37, 8, 0, 0},
    {IDC_SERVER_IP, ControlKind::IpAddress, nullptr, 76, 53, 100, 15, kTabStop, 0},
    {IDC_STATIC, kLabel, "Port-Number:", 20, 80, 42, 8, 0, 0},
    {IDC_SERVER_PORT, kEdit, nullptr, 76, 77, 28, 14, kBorder | kTabStop | kDigitsOnly, 0},
    {IDC_STATIC, kLabel, "Location:", 20, 105, 30, 8, 0, 0},
    {IDC_SERVER_LOCATION, kEdit, nullptr, 76, 102, 155, 14, kBorder | kTabStop, 0},
    {IDC_WATCHDOG_CHECK, ControlKind::CheckBox, "Check connection to server (Watch-dog)", 20, 132,
     145, 10, kTabStop, 0},
    {IDOK, ControlKind::DefPushButton, "OK", 114, 170, 50, 14, kTabStop | kGroupStart, 0},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 223, 170, 50, 14, kTabStop, 0},
};

// In tab order; each spin button follows the edit it steps.
const ControlTemplate kRedundancyControls[] = {
    {IDC_REDUNDANCY_ACTIVE, ControlKind::CheckBox,
     "Redundant Alarmserver with master / slave server", 20, 28, 173, 10, kTabStop, 0},
    {IDC_RANGE_ON, ControlKind::CheckBox, "Define range for master / slave alarms", 20, 53, 135, 10,
     kTabStop, 0},
    {IDC_FIRST_ALARM, kEdit, nullptr, 94, 68, 25, 14, kBorder | kTabStop | kDigitsOnly, 0},
    {IDC_LAST_ALARM, kEdit, nullptr, 94, 87, 25, 14, kBorder | kTabStop | kDigitsOnly, 0},
    {IDC_ROLE_MASTER, ControlKind::RadioButton, "This Alarmserver is the master", 20, 116, 109, 10,
     kGroupStart | kTabStop, 0},
    {IDC_ROLE_SLAVE, ControlKind::RadioButton, "This Alarmserver is the slave", 20, 156, 105, 10, 0,
     0},
    {IDC_ROLE_PER_ALARM, ControlKind::RadioButton,
     "Define for each alarm if the server is Master, Slave or the alarm is not active", 20, 244,
     253, 10, 0, 0},
    {IDC_MASTER_IP, kEdit, nullptr, 153, 170, 62, 14, kBorder | kTabStop, 0},
    {IDC_MASTER_PORT, kEdit, nullptr, 153, 189, 28, 14, kBorder | kTabStop | kDigitsOnly, 0},
    {IDC_SLAVE_RETRIES, kEdit, nullptr, 153, 209, 28, 14, kBorder | kTabStop | kDigitsOnly, 0},
    {IDC_SLAVE_RETRIES_SPIN, ControlKind::Spin, nullptr, 175, 210, 10, 14, kAlignRight, 0},
    {IDC_ALARM_RETRIES, kEdit, nullptr, 153, 264, 28, 14, kBorder | kTabStop | kDigitsOnly, 0},
    {IDC_ALARM_RETRIES_SPIN, ControlKind::Spin, nullptr, 175, 264, 10, 14, kAlignRight, 0},
    {IDOK, ControlKind::DefPushButton, "OK", 116, 306, 50, 14, kTabStop | kGroupStart, 0},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 225, 306, 50, 14, kTabStop, 0},
    {IDC_STATIC, kGroup, "Settings for alarmserver redundancy ( master / slave )", 7, 7, 268, 288,
     0, 0},
    {IDC_FIRST_ALARM_LABEL, kLabel, "First Alarmnumber:", 31, 71, 58, 8, 0, 0},
    {IDC_LAST_ALARM_LABEL, kLabel, "Last Alarmnumber:", 31, 90, 59, 8, 0, 0},
    {IDC_MASTER_NOTE, kLabel,
     "The program 'Master / Slave Controller' needs to be running on this server", 31, 131, 232, 8,
     0, 0},
    {IDC_MASTER_IP_LABEL, kLabel, "IP Address from master Alarmserver:", 31, 173, 114, 8, 0, 0},
    {IDC_MASTER_PORT_LABEL, kLabel, "Port on master Alarmserver:", 31, 192, 87, 8, 0, 0},
    {IDC_SLAVE_RETRIES_LABEL, kLabel, "Maximum retries to connect to master:", 31, 212, 120, 8, 0,
     0},
    {IDC_ALARM_RETRIES_LABEL, kLabel, "Maximum retries to connect to master:", 31, 267, 120, 8, 0,
     0},
};

// The 505 by 343 size fits the group box and the button row of kSettingsControls.
const DialogTemplate kSettingsTemplate = MakeDialogTemplate(
    IDD_SETTINGS, "Settings", 505, 343, kCaption | kSysMenu | kModalFrame, kSettingsControls);
// Pages have no title and the kChildPage style; their 330 by 252 size fits inside the 330 by 254
// page frame of dialog 129.
const DialogTemplate kServerPageTemplate =
    MakeDialogTemplate(IDD_SERVER_PAGE, nullptr, 330, 252, kChildPage, kServerPageControls);
// Same size and style as the server page, so either page fits the same frame.
const DialogTemplate kServerListTemplate =
    MakeDialogTemplate(IDD_SERVER_LIST_PAGE, nullptr, 330, 252, kChildPage, kServerListControls);
// The 280-unit width leaves room past the group box, which ends at x 265, and the Cancel button,
// which ends at x 273.
const DialogTemplate kAddServerTemplate =
    MakeDialogTemplate(IDD_ADD_SERVER, "Add new server", 280, 191,
                       kCaption | kSysMenu | kModalFrame, kAddServerControls);
// At 282 by 327 the group box ends at x 275 and y 295, and OK and Cancel take y 306 to 320 below
// it, leaving 7 units at the bottom.
const DialogTemplate kRedundancyTemplate =
    MakeDialogTemplate(IDD_REDUNDANCY, "Master / Slave configuration", 282, 327,
                       kCaption | kSysMenu | kModalFrame, kRedundancyControls);

}  // namespace

// The function-local static is initialized once, so the lambda registers the five templates on the
// first call only; C++ makes that initialization thread-safe, and if the lambda exits by an
// exception the next call runs it again.
void RegisterSettingsTemplates() {
  static const bool registered = [] {
    for (const DialogTemplate* t : {&kSettingsTemplate, &kServerPageTemplate, &kServerListTemplate,
                                    &kAddServerTemplate, &kRedundancyTemplate})
      RegisterDialogTemplate(t);
    // The value is never read; it only gives the static something to hold.
    return true;
  }();
  (void)registered;
}

// Registering first lets a lookup work even when nothing has called RegisterSettingsTemplates yet;
// the id is passed to FindDialogTemplate unchanged, so it is not limited to the five ids above.
const DialogTemplate* SettingsTemplate(int id) {
  RegisterSettingsTemplates();
  return FindDialogTemplate(id);
}
