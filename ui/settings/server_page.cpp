// CServerPage: loading the slot and, on the local page, the controller's own settings and the
// watchdog alarm list; saving in the order the keys are written; the loss counter reset.
#include "ui/settings/server_page.h"

#include <QComboBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/controller_globals.h"
#include "core/ini_keys.h"
#include "core/settings.h"
#include "platform/ini/profile.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/ip_address_ctrl.h"
#include "ui/framework/string_table.h"
#include "ui/settings/server_slots.h"
#include "ui/settings/settings_templates.h"
#include "ui/settings/watchdog_alarms.h"

namespace {

// Controls of the local variant (group L).
constexpr int kLocalControls[] = {IDC_SLAVE_TIMEOUT_LABEL,
                                  IDC_SLAVE_TIMEOUT,
                                  IDC_SLAVE_TIMEOUT_UNIT,
                                  IDC_WATCH_PATH_LABEL,
                                  IDC_WATCH_PATH,
                                  IDC_WDOG_INTERVAL_LABEL,
                                  IDC_WDOG_INTERVAL,
                                  IDC_WDOG_INTERVAL_UNIT,
                                  IDC_WDOG_ALARM_LABEL,
                                  IDC_WDOG_ALARM,
                                  IDC_WAIT_AFTER_ALARM_LABEL,
                                  IDC_WAIT_AFTER_ALARM,
                                  IDC_WAIT_AFTER_ALARM_UNIT};
// Controls of the remote variant (group R).
constexpr int kRemoteControls[] = {IDC_WATCHDOG_CHECK, IDC_RESET_LOSS};

// Splits a stored address at its dots into four numbers of 8 bits; a missing part is 0.
void SplitAddress(const char* text, int fields[4]) {
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    fields[i] = p ? atoi(p) & 0xFF : 0;
    if (p) {
      p = strchr(p, '.');
      if (p) ++p;
    }
  }
}

// Selects the first item whose text begins with prefix, ignoring case; none when nothing does
// or prefix is empty.
void SelectByPrefix(QComboBox* list, const QString& prefix) {
  // An index of -1 clears the combo box's selection, so a stored value that matches no item shows
  // nothing.
  int found = -1;
  if (!prefix.isEmpty()) {
    for (int i = 0; i < list->count() && found < 0; ++i)
      if (list->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) found = i;
  }
  list->setCurrentIndex(found);
}

// An empty array when there is no list or no selection, so OnOK then writes an empty default.
QByteArray SelectedText(const QComboBox* list) {
  return list && list->currentIndex() >= 0 ? list->currentText().toUtf8() : QByteArray();
}

}  // namespace

// The slot number can still be changed by SetServerNumber before the page is created.
CServerPage::CServerPage(int serverNumber)
    : CPrefsSubDlg(IDD_SERVER_PAGE), m_nServer(serverNumber) {
  SetCommandHandler(IDC_RESET_LOSS, [this] { OnResetLossCounter(); });
}

void CServerPage::DoDataExchange(CDataExchange* dx) {
  // The controls are bound first, so OnInitDialog, FillAlarmList and FillDefaultLists can use
  // them. They stay null when the page has no such control, and each user checks for that.
  DDX_Control(dx, IDC_WDOG_ALARM, m_alarmList);
  DDX_Control(dx, IDC_DEFAULT_SLAVE, m_slaveList);
  DDX_Control(dx, IDC_DEFAULT_MASTER, m_masterList);
  DDX_Control(dx, IDC_SERVER_IP, m_address);
  // The address is put into the control when the page loads; taking it refuses a field
  // above 255.
  if (dx->m_bSaveAndValidate) DDX_IPAddress(dx, IDC_SERVER_IP, m_addressFields);
  DDX_Text(dx, IDC_SERVER_NAME, m_strName);
  // Length checks run only when the exchange takes values from the page; an entry that is too long
  // stops the exchange there.
  DDV_MaxChars(dx, m_strName, kTextMax);
  DDX_Text(dx, IDC_SERVER_PORT, m_nPort);
  DDX_Text(dx, IDC_SLAVE_TIMEOUT, m_nSlaveTimeout);
  DDX_Text(dx, IDC_WATCH_PATH, m_strWatchPath);
  DDX_Check(dx, IDC_WATCHDOG_CHECK, m_bWatchdog);
  DDX_Text(dx, IDC_SERVER_LOCATION, m_strLocation);
  DDV_MaxChars(dx, m_strLocation, kTextMax);
  DDX_Text(dx, IDC_WDOG_INTERVAL, m_nWDogInterval);
  DDX_Text(dx, IDC_WAIT_AFTER_ALARM, m_nWaitAfterAlarm);
}

// Loads the slot's keys and puts the stored address into the control. It then shows the controls
// of the variant and loads that variant's values: the controller settings, or whether the address
// is in the host table. After filling the default lists it pushes the values into the page.
bool CServerPage::OnInitDialog() {
  CDialog::OnInitDialog();
  char name[80], location[80];
  ReadServerText(m_nServer, kKeyServerName, name, sizeof name);
  ReadServerText(m_nServer, kKeyServerLocation, location, sizeof location);
  ReadServerText(m_nServer, kKeyDefaultMaster, m_szDefaultMaster, sizeof m_szDefaultMaster);
  ReadServerText(m_nServer, kKeyDefaultSlave, m_szDefaultSlave, sizeof m_szDefaultSlave);
  ReadServerText(m_nServer, kKeyServerIP, m_szStoredIP, sizeof m_szStoredIP);
  m_strName = TextFromBytes(name);
  m_strLocation = TextFromBytes(location);
  if (strlen(m_szStoredIP) > 5 && m_address) {
    SplitAddress(m_szStoredIP, m_addressFields);
    m_address->SetAddress(m_addressFields[0], m_addressFields[1], m_addressFields[2],
                          m_addressFields[3]);
  }
  m_nPort = ReadServerInt(m_nServer, kKeyServerPort, kDefaultServerPort);
  // The shared computer name is copied and cut to 79 characters.
  snprintf(m_szComputerName, sizeof m_szComputerName, "%s", g_szComputerName);

  // m_nLocal has to be set through SetLocal before the page is created, because both the controls
  // shown here and the branch below depend on it.
  ShowVariant();
  if (m_nLocal) {
    m_nSlaveTimeout =
        ReadProfileInt(kSectionConfig, kKeySlaveTimeout, kDefaultSlaveTimeout, kDedurevadIni);
    char watchPath[160];
    ReadProfileString(kSectionConfig, kKeyWatchPath, kDefaultWatchPath, watchPath, sizeof watchPath,
                      kDedurevadIni);
    m_strWatchPath = TextFromBytes(watchPath);
    m_nWDogInterval =
        ReadProfileInt(kSectionConfig, kKeyWDogIntervalMin, kDefaultWDogIntervalMin, kDedurevadIni);
    char section[128];
    // This is the same "WDog_<computer name>" section that holds the host table.
    WatchdogSection(section, sizeof section);
    m_nWaitAfterAlarm =
        ReadProfileInt(section, kKeyWaitMinAfterAlarm, kDefaultWaitMinAfterAlarm, kDedurevadIni);
    // The stored alarm number decides which item FillAlarmList selects.
    FillAlarmList(ReadProfileInt(section, kKeyWatchDogAlarm, kDefaultWatchDogAlarm, kDedurevadIni));
  } else {
    // A slot without an address is not in the host table (an empty HostIp is a free entry).
    m_bWatchdog = m_szStoredIP[0] && FindHostEntry(m_szStoredIP) ? 1 : 0;
  }
  FillDefaultLists();
  // The combo boxes are filled above and take no part in the exchange, so their selections survive
  // this call.
  UpdateData(false);
  return true;
}

void CServerPage::ShowVariant() {
  // The local controls are shown only on the local page, and the remote controls only on the
  // others.
  for (int id : kLocalControls) ShowDlgItem(id, m_nLocal != 0);
  for (int id : kRemoteControls) ShowDlgItem(id, m_nLocal == 0);
}

// Rebuilds the items from ListWatchdogAlarms, which is passed string 146, and selects the item
// whose text begins with the number and a space. For example, alarm 12 selects "12 ..." but not
// "120 ...". SaveLocal reads the number back with atoi, which stops at that space.
void CServerPage::FillAlarmList(int alarm) {
  if (!m_alarmList) return;
  m_alarmList->clear();
  std::vector<std::string> items;
  ListWatchdogAlarms(AlarmTableDatabase(), LoadStringText(146).toUtf8().constData(), &items);
  for (const std::string& item : items) m_alarmList->addItem(TextFromBytes(item.c_str()));
  SelectByPrefix(m_alarmList, QString::number(alarm) + QLatin1Char(' '));
}

// Offers every other named slot, in slot order, in both lists. The page's own slot is left out by
// an exact, case-sensitive name match.
void CServerPage::FillDefaultLists() {
  char ownName[80];
  ReadServerText(m_nServer, kKeyServerName, ownName, sizeof ownName);
  if (m_masterList) m_masterList->clear();
  if (m_slaveList) m_slaveList->clear();
  // Slot 10 is never offered.
  for (int slot = 1; slot < kServerSlots; ++slot) {
    char name[80];
    ReadServerText(slot, kKeyServerName, name, sizeof name);
    if (!name[0] || strcmp(name, ownName) == 0) continue;
    if (m_slaveList) m_slaveList->addItem(TextFromBytes(name));
    if (m_masterList) m_masterList->addItem(TextFromBytes(name));
  }
  // The stored default is used as a prefix, so the first item that begins with it is selected. An
  // empty stored default selects nothing.
  if (m_masterList) SelectByPrefix(m_masterList, TextFromBytes(m_szDefaultMaster));
  if (m_slaveList) SelectByPrefix(m_slaveList, TextFromBytes(m_szDefaultSlave));
}

void CServerPage::OnOK() {
  // The settings dialog validated the page already; a page that cannot be taken saves nothing.
  if (!UpdateData(true)) return;
  char address[40];
  // When saving, m_addressFields was filled by DDX_IPAddress in the exchange just above, so each
  // field is at most 255.
  FormatAddress(m_addressFields, address, sizeof address);
  char port[16];
  snprintf(port, sizeof port, "%d", m_nPort);
  WriteServerText(m_nServer, kKeyServerName, m_strName.toUtf8().constData());
  WriteServerText(m_nServer, kKeyServerLocation, m_strLocation.toUtf8().constData());
  WriteServerText(m_nServer, kKeyServerIP, address);
  WriteServerText(m_nServer, kKeyServerPort, port);
  // The local page stores the controller's settings; any other page updates the host table under
  // the address just written.
  if (m_nLocal)
    SaveLocal();
  else
    SaveHostEntry(address);
  // The defaults are written last. A list with nothing selected writes an empty value.
  WriteServerText(m_nServer, kKeyDefaultMaster, SelectedText(m_masterList).constData());
  WriteServerText(m_nServer, kKeyDefaultSlave, SelectedText(m_slaveList).constData());
}

// The controller settings go to the config section; the wait time and alarm go to the local
// watchdog section.
void CServerPage::SaveLocal() {
  const QByteArray watchPath = m_strWatchPath.toUtf8();
  WriteProfileInt(kSectionConfig, kKeySlaveTimeout, m_nSlaveTimeout, kDedurevadIni);
  WriteProfileString(kSectionConfig, kKeyWatchPath, watchPath.constData(), kDedurevadIni);
  WriteProfileInt(kSectionConfig, kKeyWDogIntervalMin, m_nWDogInterval, kDedurevadIni);
  // The directory is made after the path is stored, so the path is saved even when making the
  // directory fails.
  MakeWatchDirectory(watchPath.constData());  // a failure is not reported here
  char section[128];
  WatchdogSection(section, sizeof section);
  WriteProfileInt(section, kKeyWaitMinAfterAlarm, m_nWaitAfterAlarm, kDedurevadIni);
  // With no alarm selected the stored watchdog alarm stays as it is.
  if (m_alarmList && m_alarmList->currentIndex() >= 0)
    WriteProfileInt(section, kKeyWatchDogAlarm,
                    atoi(m_alarmList->currentText().toUtf8().constData()), kDedurevadIni);
}

// Looks up the host entry by the address just taken. Switching the watchdog off empties only
// HostIp and HostName, which frees the entry while its other keys stay. Switching it on adds the
// server to the first free entry; when none is free, nothing is added.
void CServerPage::SaveHostEntry(const char* address) {
  const int entry = FindHostEntry(address);
  if (!m_bWatchdog && entry) {
    WriteHostText(kKeyHostIp, entry, "");
    WriteHostText(kKeyHostName, entry, "");
  } else if (m_bWatchdog && !entry) {
    AddHostEntry(address, m_strName.toUtf8().constData(), m_nPort);
  }
}

// Uses the address the control shows now, which may not be saved yet, and writes the file at once
// without waiting for OK. If no host entry has that address, nothing happens.
void CServerPage::OnResetLossCounter() {
  if (!m_address) return;
  int fields[4];
  m_address->GetAddress(&fields[0], &fields[1], &fields[2], &fields[3]);
  char address[40];
  FormatAddress(fields, address, sizeof address);
  if (const int entry = FindHostEntry(address)) WriteHostText(kKeyHostLossCnt, entry, "0");
}
