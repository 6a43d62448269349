// Every INI file, section and key of the controller and of the alarm server's files it touches.
// Keys with an entry number are formats ("HostIp%d"); fill them with IniKey().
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
inline constexpr const char* kKeyWatchTimeout = "WatchTimeout";
inline constexpr const char* kKeyWatchPath = "WatchPath";
inline constexpr const char* kKeySocketPort = "SocketPort";
inline constexpr const char* kKeySlaveTimeout = "SlaveTimeout";
inline constexpr const char* kKeyWDogIntervalMin = "WDogIntervalMin";
inline constexpr const char* kKeyWriteExtendedLog = "WriteExtendedLog";
inline constexpr const char* kKeyDbPath = "DbPath";
inline constexpr const char* kKeyMaxAlarmDbChecks = "MaxAlarmDbChecks";
inline constexpr const char* kKeyStartWdogAlrOnLossCnt = "StartWdogAlrOnLossCnt";

// dedurevad.ini, section WDog_<computer name>: the watchdog settings and the host table.
inline constexpr const char* kSectionWatchdogFormat = "WDog_%s";
inline constexpr const char* kKeyWaitMinAfterAlarm = "WaitMinAfterAlarm";
inline constexpr const char* kKeyWatchDogAlarm = "WatchDogAlarm";
inline constexpr const char* kKeyLastAlarm = "LastAlarm";
inline constexpr const char* kKeyHostIp = "HostIp%d";
inline constexpr const char* kKeyHostName = "HostName%d";
inline constexpr const char* kKeyHostPort = "HostPort%d";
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
inline constexpr const char* kKeyDefaultMaster = "DefaultMaster";
inline constexpr const char* kKeyDefaultSlave = "DefaultSlave";
inline constexpr int kServerSlots = 10;

// zqalarm.ini, section zqaredundant: the alarm server's redundancy settings.
inline constexpr const char* kSectionZqaredundant = "zqaredundant";
inline constexpr const char* kKeyMode = "Mode";
inline constexpr const char* kKeyActive = "Active";
inline constexpr const char* kKeyFirstAlarm = "FirstAlarm";
inline constexpr const char* kKeyLastAlarmNumber = "LastAlarm";
inline constexpr const char* kKeyMasterPort = "MasterPort";
inline constexpr const char* kKeyMaxSocketConnectionRetries = "MaxSocketConnectionRetries";
inline constexpr const char* kKeyMasterIP = "MasterIP";
// zqalarm.ini, section config (lower case).
inline constexpr const char* kSectionZqalarmConfig = "config";
inline constexpr const char* kKeyFirstAlarmKey = "FirstAlarmKey";
inline constexpr const char* kKeyLastAlarmKey = "LastAlarmKey";

// zqt.ini, section SETTINGS.
inline constexpr const char* kSectionSettings = "SETTINGS";
inline constexpr const char* kKeyResolveHosts = "ResolveHosts";

// zqaconf.ini, section Config.
inline constexpr const char* kKeyVm001Path = "Vm001Path";

// Fills buf with a key or section format and its number ("HostIp%d", 3 -> "HostIp3").
void IniKey(char* buf, size_t size, const char* format, int n);
// Fills buf with "WDog_<computer name>" for the local computer.
void WatchdogSection(char* buf, size_t size);
