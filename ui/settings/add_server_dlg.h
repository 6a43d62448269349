// CAddServerDlg: the modal "Add new server" dialog (dialog 136): writes the new server into the
// first free slot and, when the watchdog is to check it, into the first free host entry.
#pragma once

#include <QString>

#include "ui/framework/dialog.h"

class CIPAddressCtrl;

class CAddServerDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CAddServerDlg(QWidget* parent = nullptr);

  // Longest name and location taken from the dialog.
  static constexpr int kTextMax = 80;

  // Members in order.
  CIPAddressCtrl* m_address = nullptr;
  QString m_strLocation;
  QString m_strName;
  int m_nPort = 0;
  int m_bWatchdog = 0;

  void OnOK() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  int m_addressFields[4] = {};
  int m_nFilledFields = 0;
};
