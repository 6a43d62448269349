// Every INI file, section and key of the controller and of the alarm server's files it touches,
// each with its default beside it: the one place a default is written down. Keys with an entry
// number are formats ("HostIp%d"); fill them with IniKey().
//
// kDefault<Key> is the value in force when the key is missing (or out of its range, where a rule
// replaces it); kUnset<Key> is what the start-up reading takes for a missing key before that rule
// replaces it (and writes kDefault<Key> back). A key with no default here reads as 0 or "".
#pragma once

#include <cstddef>

// Files (bare names: they lie in the Windows directory).
inline constexpr const char* kDedurevadIni = "dedurevad.ini";
inline constexpr const char* kZqalarmIni = "zqalarm.ini";
inline constexpr const char* kZqtIni = "zqt.ini";
inline constexpr const char* kZqaconfIni = "zqaconf.ini";

// dedurevad.ini, section Config.
inline constexpr const char* kSectionConfig = "Config";
inline constexpr const char* kKeyDefaultLanguage = "DefaultLanguage";
inline constexpr const char* kKeyWatchTimeout = "WatchTimeout";  // seconds; below 1: default
inline constexpr int kUnsetWatchTimeout = 0;
inline constexpr int kDefaultWatchTimeout = 4;
inline constexpr const char* kKeyWatchPath = "WatchPath";  // never written back
inline constexpr const char* kDefaultWatchPath = "\\zqt\\dedurevad";
inline constexpr const char* kKeySocketPort = "SocketPort";      // never written back
inline constexpr int kDefaultSocketPort = 4010;                  // every controller's port
inline constexpr const char* kKeySlaveTimeout = "SlaveTimeout";  // seconds; below 1: default
inline constexpr int kUnsetSlaveTimeout = 0;
inline constexpr int kDefaultSlaveTimeout = 10;
inline constexpr const char* kKeyWDogIntervalMin = "WDogIntervalMin";  // minutes; below 0: default
inline constexpr int kUnsetWDogIntervalMin = -1;
inline constexpr int kDefaultWDogIntervalMin = 2;
inline constexpr const char* kKeyWriteExtendedLog = "WriteExtendedLog";  // below 0: default
inline constexpr int kUnsetWriteExtendedLog = -1;
inline constexpr int kDefaultWriteExtendedLog = 0;
inline constexpr const char* kKeyDbPath = "DbPath";  // empty: default
inline constexpr const char* kDefaultDbPath = "\\zqt\\log";
inline constexpr const char* kKeyMaxAlarmDbChecks = "MaxAlarmDbChecks";  // exactly 0: default
inline constexpr int kUnsetMaxAlarmDbChecks = 0;
inline constexpr int kDefaultMaxAlarmDbChecks = 10;
// Losses after which the watchdog alarm starts; exactly 0: default.
inline constexpr const char* kKeyStartWdogAlrOnLossCnt = "StartWdogAlrOnLossCnt";
inline constexpr int kUnsetStartWdogAlrOnLossCnt = 0;
inline constexpr int kDefaultStartWdogAlrOnLossCnt = 3;
// IPv4 addresses and networks that may use the request port ("10.1.2.3, 192.168.10.0/24"),
// separated by commas or blanks; empty: every client. Never written; longer values are cut.
inline constexpr const char* kKeyAllowedClients = "AllowedClients";
inline constexpr const char* kDefaultAllowedClients = "";
inline constexpr int kAllowedClientsMaxLength = 4095;

// dedurevad.ini, section WDog_<computer name>: the watchdog settings and the host table.
inline constexpr const char* kSectionWatchdogFormat = "WDog_%s";
inline constexpr const char* kKeyWaitMinAfterAlarm = "WaitMinAfterAlarm";  // minutes
inline constexpr int kDefaultWaitMinAfterAlarm = 60;
inline constexpr const char* kKeyWatchDogAlarm = "WatchDogAlarm";  // the alarm number
inline constexpr int kDefaultWatchDogAlarm = 7099;
inline constexpr const char* kKeyLastAlarm = "LastAlarm";
inline constexpr const char* kKeyHostIp = "HostIp%d";
inline constexpr const char* kKeyHostName = "HostName%d";
inline constexpr const char* kKeyHostPort = "HostPort%d";
inline constexpr int kDefaultHostPort = kDefaultSocketPort;
inline constexpr const char* kKeyHostStatus = "HostStatus%d";
inline constexpr const char* kKeyHostLossCnt = "HostLossCnt%d";
inline constexpr const char* kKeyLastLoss = "LastLoss%d";
inline constexpr const char* kKeyAlarmLossCnt = "AlarmLossCnt%d";
inline constexpr int kHostEntries = 10;  // host entries 1 to 10; lights for 1 to 9

// dedurevad.ini, sections Server1 to Server10: the servers of the redundant group.
inline constexpr const char* kSectionServerFormat = "Server%d";
inline constexpr const char* kKeyServerName = "ServerName";
inline constexpr const char* kKeyServerLocation = "ServerLocation";
inline constexpr const char* kKeyServerIP = "ServerIP";
inline constexpr const char* kKeyServerPort = "ServerPort";
inline constexpr int kDefaultServerPort = kDefaultSocketPort;
inline constexpr const char* kKeyDefaultMaster = "DefaultMaster";
inline constexpr const char* kKeyDefaultSlave = "DefaultSlave";
inline constexpr int kServerSlots = 10;

// zqalarm.ini, section zqaredundant: the alarm server's redundancy settings.
inline constexpr const char* kSectionZqaredundant = "zqaredundant";
inline constexpr const char* kKeyMode = "Mode";  // 1 master, 2 slave, any other value both
inline constexpr int kDefaultMode = 1;           // as the controller reads it at start-up
inline constexpr int kDefaultModeInDialog = 0;   // as the redundancy dialog reads it
inline constexpr const char* kKeyActive = "Active";
inline constexpr const char* kKeyFirstAlarm = "FirstAlarm";
inline constexpr const char* kKeyLastAlarmNumber = "LastAlarm";
inline constexpr const char* kKeyMasterPort = "MasterPort";
inline constexpr int kDefaultMasterPort = kDefaultSocketPort;
inline constexpr const char* kKeyMaxSocketConnectionRetries = "MaxSocketConnectionRetries";
inline constexpr int kDefaultMaxSocketConnectionRetries = 5;
inline constexpr const char* kKeyMasterIP = "MasterIP";
// zqalarm.ini, section config (lower case).
inline constexpr const char* kSectionZqalarmConfig = "config";
inline constexpr const char* kKeyFirstAlarmKey = "FirstAlarmKey";
inline constexpr int kDefaultFirstAlarmKey = 10;
inline constexpr const char* kKeyLastAlarmKey = "LastAlarmKey";
inline constexpr int kDefaultLastAlarmKey = 9999;

// zqt.ini, section SETTINGS.
inline constexpr const char* kSectionSettings = "SETTINGS";
inline constexpr const char* kKeyResolveHosts = "ResolveHosts";  // below 0: default
inline constexpr int kUnsetResolveHosts = -1;
inline constexpr int kDefaultResolveHosts = 0;

// zqaconf.ini, section Config.
inline constexpr const char* kKeyVm001Path = "Vm001Path";
inline constexpr const char* kDefaultVm001Path = "\\db1\\";

// Fills buf with a key or section format and its number ("HostIp%d", 3 -> "HostIp3").
void IniKey(char* buf, size_t size, const char* format, int n);
// Fills buf with "WDog_<computer name>" for the local computer.
void WatchdogSection(char* buf, size_t size);
