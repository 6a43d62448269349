// CRedundancyDlg: the "Master / Slave configuration" dialog (dialog 201): redundancy on or off,
// the alarm range, and the role of this alarm server, kept in section zqaredundant of
// zqalarm.ini; read afresh at every opening and written only by OK.
#pragma once

#include <QString>

#include "ui/framework/dialog.h"

class CRedundancyDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CRedundancyDlg(QWidget* parent = nullptr);

  // Role choice: the index of the checked option.
  static constexpr int kRoleMaster = 0;
  static constexpr int kRoleSlave = 1;
  static constexpr int kRolePerAlarm = 2;
  // Longest master address kept (the INI value is read into 80 characters).
  static constexpr int kMasterIpMax = 79;

  // Dialog values, in exchange order.
  int m_nFirstAlarm = 0;
  int m_nLastAlarm = 0;
  int m_nRole = 0;
  QString m_strMasterIP;
  int m_nMasterPort = 0;
  int m_nSlaveRetries = 0;
  int m_bRangeOn = 0;
  int m_bActive = 0;
  int m_nAlarmRetries = 0;

  // Click handlers: check box 1247, check box 1250, and the three options.
  void OnRedundancyActive();
  void OnRangeOn();
  void OnRole();

  void OnOK() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  // Takes the entries into the values. A bad number field shows its message and stops the
  // exchange there; the check boxes and options are taken all the same, so that the enabling
  // always follows what the user clicked.
  void TakeEntries();
  void ApplyActive();
  void ApplyRange();
  void ApplyRole();
};
