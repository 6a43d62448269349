// CRedundancyDlg: the key table of section zqaredundant, the three enabling rules and the write
// order of OK.
#include "ui/settings/redundancy_dlg.h"

#include <QAbstractButton>

#include "core/ini_keys.h"
#include "platform/ini/profile.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/message_box.h"
#include "ui/framework/string_table.h"
#include "ui/settings/settings_templates.h"

namespace {

// Everything but check box 1247, the group box and the two buttons, in the order they are
// disabled when redundancy is off.
constexpr int kAllButActive[] = {IDC_RANGE_ON,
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
// Enabled only while the range check box is ticked.
constexpr int kRangeControls[] = {IDC_FIRST_ALARM_LABEL, IDC_FIRST_ALARM, IDC_LAST_ALARM_LABEL,
                                  IDC_LAST_ALARM};
// Enabled only for the slave role.
constexpr int kSlaveControls[] = {
    IDC_MASTER_IP_LABEL,     IDC_MASTER_IP,     IDC_MASTER_PORT_LABEL, IDC_MASTER_PORT,
    IDC_SLAVE_RETRIES_LABEL, IDC_SLAVE_RETRIES, IDC_SLAVE_RETRIES_SPIN};
// Enabled only for the per-alarm role.
constexpr int kPerAlarmControls[] = {IDC_ALARM_RETRIES_LABEL, IDC_ALARM_RETRIES,
                                     IDC_ALARM_RETRIES_SPIN};

// Every read and write of this dialog goes to section zqaredundant of kZqalarmIni.
int ReadRedundantInt(const char* key, int def) {
  return ReadProfileInt(kSectionZqaredundant, key, def, kZqalarmIni);
}

void WriteRedundant(const char* key, const char* value) {
  WriteProfileString(kSectionZqaredundant, key, value, kZqalarmIni);
}

void WriteRedundantInt(const char* key, int value) {
  WriteProfileInt(kSectionZqaredundant, key, value, kZqalarmIni);
}

}  // namespace

CRedundancyDlg::CRedundancyDlg(QWidget* parent)
    : CDialog(SettingsTemplate(IDD_REDUNDANCY), parent) {
  // Each handler first takes the current entries, then reapplies its enabling rule.
  SetCommandHandler(IDC_REDUNDANCY_ACTIVE, [this] { OnRedundancyActive(); });
  SetCommandHandler(IDC_RANGE_ON, [this] { OnRangeOn(); });
  // The three role options share one handler.
  for (int id : {IDC_ROLE_MASTER, IDC_ROLE_SLAVE, IDC_ROLE_PER_ALARM})
    SetCommandHandler(id, [this] { OnRole(); });
}

void CRedundancyDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_FIRST_ALARM, m_nFirstAlarm);
  DDX_Text(dx, IDC_LAST_ALARM, m_nLastAlarm);
  DDX_Radio(dx, IDC_ROLE_MASTER, m_nRole);
  DDX_Text(dx, IDC_MASTER_IP, m_strMasterIP);
  DDV_MaxChars(dx, m_strMasterIP, kMasterIpMax);
  DDX_Text(dx, IDC_MASTER_PORT, m_nMasterPort);
  DDX_Text(dx, IDC_SLAVE_RETRIES, m_nSlaveRetries);
  DDX_Check(dx, IDC_RANGE_ON, m_bRangeOn);
  DDX_Check(dx, IDC_REDUNDANCY_ACTIVE, m_bActive);
  DDX_Text(dx, IDC_ALARM_RETRIES, m_nAlarmRetries);
}

bool CRedundancyDlg::OnInitDialog() {
  // The base runs first; the values read below then reach the controls through UpdateData(false).
  CDialog::OnInitDialog();
  m_bActive = ReadRedundantInt(kKeyActive, 0);
  const int mode = ReadRedundantInt(kKeyMode, kDefaultModeInDialog);
  m_nFirstAlarm = ReadRedundantInt(kKeyFirstAlarm, 0);
  m_nLastAlarm = ReadRedundantInt(kKeyLastAlarmNumber, 0);
  m_nMasterPort = ReadRedundantInt(kKeyMasterPort, kDefaultMasterPort);
  m_nSlaveRetries =
      ReadRedundantInt(kKeyMaxSocketConnectionRetries, kDefaultMaxSocketConnectionRetries);
  // One key holds both retry counts, so the per-alarm field starts with the same stored value; OK
  // writes back one of the two according to the role.
  m_nAlarmRetries = m_nSlaveRetries;
  // One byte more than kMasterIpMax for the terminator.
  char masterIp[kMasterIpMax + 1];
  ReadProfileString(kSectionZqaredundant, kKeyMasterIP, "", masterIp, sizeof masterIp, kZqalarmIni);
  m_strMasterIP = TextFromBytes(masterIp);

  // Mode 1 is master, 2 is slave, and any other value, including the 3 that OK writes, is
  // per-alarm.
  m_nRole = mode == 1 ? kRoleMaster : (mode == 2 ? kRoleSlave : kRolePerAlarm);
  // The range counts as on when either bound is non-zero; a stored 5 to 0 reads back as on.
  m_bRangeOn = (m_nFirstAlarm != 0 || m_nLastAlarm != 0) ? 1 : 0;
  UpdateData(false);
  // Applies the enabling rules to the state just loaded.
  OnRedundancyActive();
  return true;
}

void CRedundancyDlg::TakeEntries() {
  // A successful exchange has updated every member; when it fails, the check boxes and role
  // options are still read directly so that the enabling follows the click.
  if (UpdateData(true)) return;
  if (auto* box = Item<QAbstractButton>(IDC_RANGE_ON)) m_bRangeOn = box->isChecked() ? 1 : 0;
  if (auto* box = Item<QAbstractButton>(IDC_REDUNDANCY_ACTIVE))
    m_bActive = box->isChecked() ? 1 : 0;
  const int options[] = {IDC_ROLE_MASTER, IDC_ROLE_SLAVE, IDC_ROLE_PER_ALARM};
  // m_nRole becomes the index of the checked option, in the order master, slave, per-alarm.
  for (int i = 0; i < 3; ++i) {
    auto* option = Item<QAbstractButton>(options[i]);
    if (option && option->isChecked()) m_nRole = i;
  }
}

void CRedundancyDlg::OnRedundancyActive() {
  TakeEntries();
  ApplyActive();
}

void CRedundancyDlg::OnRangeOn() {
  TakeEntries();
  ApplyRange();
}

void CRedundancyDlg::OnRole() {
  TakeEntries();
  ApplyRole();
}

void CRedundancyDlg::ApplyActive() {
  // Turning redundancy on enables only the range box and the role options; ApplyRange and
  // ApplyRole then decide their dependents. Turning it off disables every dependent, whatever
  // range and role are set.
  if (m_bActive) {
    for (int id : {IDC_RANGE_ON, IDC_ROLE_MASTER, IDC_ROLE_SLAVE, IDC_ROLE_PER_ALARM})
      EnableDlgItem(id, true);
    ApplyRange();
    ApplyRole();
  } else {
    for (int id : kAllButActive) EnableDlgItem(id, false);
  }
}

void CRedundancyDlg::ApplyRange() {
  for (int id : kRangeControls) EnableDlgItem(id, m_bRangeOn != 0);
}

void CRedundancyDlg::ApplyRole() {
  EnableDlgItem(IDC_MASTER_NOTE, m_nRole == kRoleMaster);
  for (int id : kSlaveControls) EnableDlgItem(id, m_nRole == kRoleSlave);
  // Any role other than master or slave counts as per-alarm here, matching OnOK.
  const bool perAlarm = m_nRole != kRoleMaster && m_nRole != kRoleSlave;
  for (int id : kPerAlarmControls) EnableDlgItem(id, perAlarm);
}

void CRedundancyDlg::OnOK() {
  if (!UpdateData(true)) return;  // the message was shown; nothing is written
  WriteRedundant(kKeyActive, m_bActive == 1 ? "1" : "0");
  const bool master = m_nRole == kRoleMaster, slave = m_nRole == kRoleSlave;
  // The same 1, 2, 3 coding OnInitDialog reads.
  WriteRedundant(kKeyMode, master ? "1" : (slave ? "2" : "3"));
  WriteRedundantInt(kKeyMaxSocketConnectionRetries,
                    master || slave ? m_nSlaveRetries : m_nAlarmRetries);
  // With the range off both bounds are written as 0, which OnInitDialog reads back as range off.
  WriteRedundantInt(kKeyFirstAlarm, m_bRangeOn == 1 ? m_nFirstAlarm : 0);
  WriteRedundantInt(kKeyLastAlarmNumber, m_bRangeOn == 1 ? m_nLastAlarm : 0);
  // Port and address are written whatever the role.
  WriteRedundantInt(kKeyMasterPort, m_nMasterPort);
  WriteRedundant(kKeyMasterIP, m_strMasterIP.toUtf8().constData());
  EndDialog(IDOK);
}
