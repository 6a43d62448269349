// The dialog templates of the main window (dialog 102) and of the About box (dialog 100),
// with the control ids of the main window.
#pragma once

#include "ui/framework/dialog_template.h"

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MASTER_DIALOG = 102;

// Controls of dialog 102.
constexpr int IDC_EXIT = 1;  // the dialog's OK command
constexpr int IDC_ABOUT = 1000;
constexpr int IDC_SETTINGS = 1001;
constexpr int IDC_ALARM_LIST = 1002;
constexpr int IDC_ROLE_CAPTION = 1006;
constexpr int IDC_ROLE_TEXT = 1007;
constexpr int IDC_LIGHT_FIRST = 1030;       // 1030 to 1038
constexpr int IDC_LIGHT_NAME_FIRST = 1039;  // 1039 to 1047
constexpr int IDC_COMPUTER_NAME = 1049;
constexpr int IDC_WATCHDOG_GROUP = 1053;
constexpr int kLightSlots = 9;

// The system menu command of the About entry.
constexpr int IDM_ABOUTBOX = 16;

extern const DialogTemplate kMasterDialogTemplate;
extern const DialogTemplate kAboutDialogTemplate;
