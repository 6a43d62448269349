// The dialog templates of the settings dialog (129), its pages (134 server, 135 server list),
// the add-server dialog (136) and the redundancy configuration dialog (201), with their ids.
#pragma once

#include "ui/framework/dialog_template.h"

constexpr int IDD_SETTINGS = 129;
constexpr int IDD_SERVER_PAGE = 134;
constexpr int IDD_SERVER_LIST_PAGE = 135;
constexpr int IDD_ADD_SERVER = 136;
constexpr int IDD_REDUNDANCY = 201;

// Dialog 129.
constexpr int IDC_PREFS_TREE = 1010;
constexpr int IDC_PREFS_PAGE_FRAME = 1011;
constexpr int IDC_PREFS_CAPTION = 1012;
constexpr int IDC_GENERAL_SETTINGS = 1059;

// Dialog 134 (and the same ids in 136 where they appear).
constexpr int IDC_SERVER_PORT = 1003;
constexpr int IDC_WATCH_PATH = 1004;
constexpr int IDC_SLAVE_TIMEOUT = 1005;
constexpr int IDC_SLAVE_TIMEOUT_UNIT = 1006;
constexpr int IDC_SERVER_NAME = 1018;
constexpr int IDC_SERVER_IP = 1019;
constexpr int IDC_WATCHDOG_CHECK = 1021;
constexpr int IDC_SLAVE_TIMEOUT_LABEL = 1022;
constexpr int IDC_WATCH_PATH_LABEL = 1023;
constexpr int IDC_SERVER_LOCATION = 1024;
constexpr int IDC_RESET_LOSS = 1025;
constexpr int IDC_DEFAULT_MASTER = 1028;
constexpr int IDC_DEFAULT_SLAVE = 1029;
constexpr int IDC_WDOG_INTERVAL = 1050;
constexpr int IDC_WDOG_INTERVAL_UNIT = 1051;
constexpr int IDC_WDOG_INTERVAL_LABEL = 1052;
constexpr int IDC_WAIT_AFTER_ALARM = 1053;
constexpr int IDC_WDOG_ALARM = 1054;
constexpr int IDC_WAIT_AFTER_ALARM_UNIT = 1055;
constexpr int IDC_WDOG_ALARM_LABEL = 1056;
constexpr int IDC_WAIT_AFTER_ALARM_LABEL = 1057;

// Dialog 135.
constexpr int IDC_SERVER_LIST = 1015;
constexpr int IDC_ADD_SERVER = 1016;
constexpr int IDC_DELETE_SERVER = 1017;

// Dialog 201.
constexpr int IDC_FIRST_ALARM = 1001;
constexpr int IDC_LAST_ALARM = 1002;
constexpr int IDC_FIRST_ALARM_LABEL = 1246;
constexpr int IDC_LAST_ALARM_LABEL = 1055;
constexpr int IDC_REDUNDANCY_ACTIVE = 1247;
constexpr int IDC_ROLE_MASTER = 1248;
constexpr int IDC_ROLE_SLAVE = 1249;
constexpr int IDC_ROLE_PER_ALARM = 1267;
constexpr int IDC_RANGE_ON = 1250;
constexpr int IDC_MASTER_IP_LABEL = 1252;
constexpr int IDC_MASTER_IP = 1253;
constexpr int IDC_MASTER_PORT_LABEL = 1254;
constexpr int IDC_MASTER_PORT = 1255;
constexpr int IDC_SLAVE_RETRIES_LABEL = 1256;
constexpr int IDC_SLAVE_RETRIES = 1257;
constexpr int IDC_SLAVE_RETRIES_SPIN = 1258;
constexpr int IDC_MASTER_NOTE = 1259;
constexpr int IDC_ALARM_RETRIES_LABEL = 1260;
constexpr int IDC_ALARM_RETRIES = 1261;
constexpr int IDC_ALARM_RETRIES_SPIN = 1262;

// Registers the five templates (once; later calls do nothing).
void RegisterSettingsTemplates();
// The registered template with that id (the five above are registered first).
const DialogTemplate* SettingsTemplate(int id);
