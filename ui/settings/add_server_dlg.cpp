// CAddServerDlg: the entry checks and the writing of the new slot and host entry.
#include "ui/settings/add_server_dlg.h"

#include <cstdio>

#include "core/ini_keys.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/ip_address_ctrl.h"
#include "ui/framework/message_box.h"
#include "ui/framework/string_table.h"
#include "ui/settings/server_slots.h"
#include "ui/settings/settings_templates.h"

CAddServerDlg::CAddServerDlg(QWidget* parent) : CDialog(SettingsTemplate(IDD_ADD_SERVER), parent) {}

void CAddServerDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_SERVER_IP, m_address);
  // The address is only read back, never put in, so it stays blank on open; m_nFilledFields counts
  // the fields the user filled in.
  if (dx->m_bSaveAndValidate) DDX_IPAddress(dx, IDC_SERVER_IP, m_addressFields, &m_nFilledFields);
  DDX_Text(dx, IDC_SERVER_LOCATION, m_strLocation);
  DDV_MaxChars(dx, m_strLocation, kTextMax);
  DDX_Text(dx, IDC_SERVER_NAME, m_strName);
  DDV_MaxChars(dx, m_strName, kTextMax);
  DDX_Text(dx, IDC_SERVER_PORT, m_nPort);
  DDX_Check(dx, IDC_WATCHDOG_CHECK, m_bWatchdog);
}

bool CAddServerDlg::OnInitDialog() {
  // The defaults are set on every opening, so nothing carries over from a previous entry.
  m_nPort = kDefaultServerPort;
  m_strName.clear();
  m_bWatchdog = 0;
  m_strLocation.clear();
  CDialog::OnInitDialog();  // puts the values into the controls; the address stays blank
  return true;
}

void CAddServerDlg::OnOK() {
  // A failed exchange has already shown its message; the dialog stays open.
  if (!UpdateData(true)) return;
  if (m_strName.isEmpty()) {
    ShowMessageBox(this, LoadStringText(154), LoadStringText(120), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // No field filled in means no address was entered.
  if (m_nFilledFields == 0) {
    ShowMessageBox(this, LoadStringText(155), LoadStringText(120), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // All ten slots in use: nothing is written, and the dialog closes all the same.
  if (const int slot = FindServerSlot("")) {
    char address[40], port[16];
    FormatAddress(m_addressFields, address, sizeof address);
    snprintf(port, sizeof port, "%d", m_nPort);
    // The name is kept in a QByteArray so its constData stays valid for both the slot entry and
    // the host entry.
    const QByteArray name = m_strName.toUtf8();
    WriteServerText(slot, kKeyServerName, name.constData());
    WriteServerText(slot, kKeyServerLocation, m_strLocation.toUtf8().constData());
    WriteServerText(slot, kKeyServerIP, address);
    WriteServerText(slot, kKeyServerPort, port);
    // The host entry uses the same formatted address and port as the slot, and is written only
    // when the watchdog box is checked.
    if (m_bWatchdog) AddHostEntry(address, name.constData(), m_nPort);
  }
  EndDialog(IDOK);
}
