// CServerPage: the settings page of one server slot "Server<N>" (dialog 134). The local variant
// also edits the controller's own settings and the watchdog alarm; the remote variant decides
// whether the server is in the watchdog host table and can reset its loss counter.
#pragma once

#include <QString>

#include "ui/settings/prefs_sub_dlg.h"

class CIPAddressCtrl;
class QComboBox;

class CServerPage : public CPrefsSubDlg {
  Q_OBJECT

 public:
  explicit CServerPage(int serverNumber = 1);

  // Set by the settings dialog before the page is added.
  void SetServerNumber(int n) { m_nServer = n; }
  void SetLocal(int local) { m_nLocal = local; }
  int ServerNumber() const { return m_nServer; }
  bool IsLocal() const { return m_nLocal != 0; }

  // Saves the page (it does not end it).
  void OnOK() override;
  // Button 1025: the loss counter of the host entry with the address shown now back to "0".
  void OnResetLossCounter();

  // Members in the order of the page's data.
  char m_szComputerName[80] = {};
  int m_nLocal = 0;
  int m_nServer = 1;
  QComboBox* m_alarmList = nullptr;
  QComboBox* m_slaveList = nullptr;
  QComboBox* m_masterList = nullptr;
  CIPAddressCtrl* m_address = nullptr;
  QString m_strName;
  int m_nPort = 0;
  int m_nSlaveTimeout = 0;
  QString m_strWatchPath;
  int m_bWatchdog = 0;
  QString m_strLocation;
  int m_nWDogInterval = 0;
  int m_nWaitAfterAlarm = 0;

  // Longest name and location taken from the page.
  static constexpr int kTextMax = 80;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  void ShowVariant();
  void FillAlarmList(int alarm);
  void FillDefaultLists();
  void SaveLocal();
  void SaveHostEntry(const char* address);

  char m_szStoredIP[40] = {};
  char m_szDefaultMaster[80] = {};
  char m_szDefaultSlave[80] = {};
  int m_addressFields[4] = {};
};
