// CServerListPage: the rows from the server slots and the host table, the status of each row,
// and Add and Delete on the slots and host entries.
#include "ui/settings/server_list_page.h"

#include <strings.h>

#include <QShowEvent>
#include <cstdio>
#include <cstring>

#include "core/controller_globals.h"
#include "core/ini_keys.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/list_ctrl.h"
#include "ui/framework/message_box.h"
#include "ui/framework/string_table.h"
#include "ui/resources/images.h"
#include "ui/settings/add_server_dlg.h"
#include "ui/settings/server_slots.h"
#include "ui/settings/settings_templates.h"
#include "watchdog/host_table.h"

namespace {

// One list column: the string resource that gives its heading and its width.
struct Column {
  int textId;
  int width;
};
// Five columns; OnInitDialog inserts column i from entry i, so this order has to match kNameColumn
// through kLossColumn.
constexpr Column kColumns[] = {{137, 108}, {140, 110}, {138, 95}, {139, 138}, {141, 38}};
// Loaded in this order into the image list, so position here is the image index: it has to match
// kStatusImageGood, Failed, Local and Unknown (0 to 3).
constexpr int kStatusIcons[] = {IDI_SERVER_GOOD, IDI_SERVER_FAILED, IDI_SERVER_LOCAL,
                                IDI_SERVER_UNKNOWN};
constexpr int kNameColumn = 0, kLocationColumn = 1, kAddressColumn = 2, kStatusColumn = 3,
              kLossColumn = 4;

// One entry of the host table as the list needs it.
struct HostRow {
  // Same size as the address buffers in server_slots.cpp, so a HostIp is read cut to 39
  // characters, just as ServerIP is.
  char ip[40];
  int status;
  int loss;
};

// Status text and image of a host entry's HostStatus value (HS_WAITING to HS_WRONG_RESPONSE).
ServerRowStatus StatusOfHost(int status, int loss) {
  // The text always comes from the status value. The image stays "unknown" unless the status is
  // HS_OK (good) or lies in the failure range HS_CONNECT_FAILED to HS_WRONG_RESPONSE (failed). The
  // loss count is shown as a plain number.
  ServerRowStatus row{LoadStringText(HostStatusTextId(status)), kStatusImageUnknown,
                      QString::number(loss)};
  if (status == HS_OK)
    row.image = kStatusImageGood;
  else if (status >= HS_CONNECT_FAILED && status <= HS_WRONG_RESPONSE)
    row.image = kStatusImageFailed;
  return row;
}

// Packs the used host entries into the front of rows. For example, if entries 1 and 3 have a
// HostIp and entry 2 is empty, rows[0] gets entry 1, rows[1] gets entry 3, and the result is 2.
int ReadHostRows(HostRow rows[kHostEntries]) {
  int count = 0;
  for (int entry = 1; entry <= kHostEntries; ++entry) {
    HostRow& row = rows[count];
    ReadHostText(kKeyHostIp, entry, row.ip, sizeof row.ip);
    // An empty HostIp is a free entry. count does not advance, so rows[count] is overwritten by
    // the next entry that is read.
    if (!row.ip[0]) continue;
    row.status = ReadHostInt(kKeyHostStatus, entry, 0);
    row.loss = ReadHostInt(kKeyHostLossCnt, entry, 0);
    ++count;
  }
  return count;
}

// The slot a row stands for: the first slot with the row's address. A row without an address
// is found by its name among the slots without one (an empty address alone would name the
// first free slot instead of the server).
int SlotOfRow(const char* address, const QString& name) {
  // With duplicate addresses, only the first matching slot is found.
  if (address[0]) return FindServerSlot(address);
  for (int slot = 1; slot <= kServerSlots; ++slot) {
    char ip[40], slotName[80];
    ReadServerText(slot, kKeyServerIP, ip, sizeof ip);
    ReadServerText(slot, kKeyServerName, slotName, sizeof slotName);
    // The name comparison is exact and case-sensitive, against the text the list row shows.
    if (!ip[0] && slotName[0] && TextFromBytes(slotName) == name) return slot;
  }
  return 0;
}

}  // namespace

// Adding and deleting change the INI file at once; they do not wait for the settings dialog's OK.
CServerListPage::CServerListPage() : CPrefsSubDlg(IDD_SERVER_LIST_PAGE) {
  SetCommandHandler(IDC_ADD_SERVER, [this] { OnAddServer(); });
  SetCommandHandler(IDC_DELETE_SERVER, [this] { OnDeleteServer(); });
}

void CServerListPage::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_SERVER_LIST, m_list);
}

bool CServerListPage::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without the list control the page still opens, but it shows no rows.
  if (!m_list) return true;
  for (int i = 0; i < 5; ++i)
    m_list->InsertColumn(i, LoadStringText(kColumns[i].textId), kColumns[i].width);
  QList<QIcon> images;
  for (int id : kStatusIcons) images << LoadIconResource(id);
  // Icons are 13 by 13; each row's image is picked by the kStatusImage index.
  m_list->SetImageList(images, QSize(13, 13));
  m_list->SetFullRowSelect(true);
  // Filled here for the first display; showEvent fills it again every time the page comes back
  // into view.
  RefreshServerList();
  return true;
}

void CServerListPage::showEvent(QShowEvent* event) {
  CPrefsSubDlg::showEvent(event);
  // Rereading on each show picks up slots saved by server pages and status written to the host
  // table in the meantime.
  RefreshServerList();
}

// Clears all rows and reads the host table once. Each slot that has a name then becomes a row in
// slot order. A row starts with string 153 and the unknown image; the local server gets its own
// text and image, and any other server takes its status from the first host row with the identical
// address.
void CServerListPage::RefreshServerList() {
  if (!m_list) return;
  m_list->DeleteAllItems();
  HostRow hosts[kHostEntries];
  const int hostCount = ReadHostRows(hosts);
  for (int slot = 1; slot <= kServerSlots; ++slot) {
    char name[80], location[80], ip[40];
    ReadServerText(slot, kKeyServerName, name, sizeof name);
    ReadServerText(slot, kKeyServerLocation, location, sizeof location);
    ReadServerText(slot, kKeyServerIP, ip, sizeof ip);
    // A slot without a name is skipped, even if it still holds an address.
    if (!name[0]) continue;
    ServerRowStatus status{LoadStringText(153), kStatusImageUnknown, QString()};
    // The local server is matched by name, ignoring case, and is never looked up in the host
    // table.
    if (strcasecmp(name, g_szComputerName) == 0) {
      status = {DialogText(IDD_SERVER_LIST_PAGE, "Local Server"), kStatusImageLocal, QString()};
    } else {
      for (int h = 0; h < hostCount; ++h) {
        // Host rows never have an empty address, so a slot without an address keeps the unknown
        // status.
        if (strcmp(hosts[h].ip, ip) == 0) {
          status = StatusOfHost(hosts[h].status, hosts[h].loss);
          break;
        }
      }
    }
    const int row = m_list->InsertItem(slot, TextFromBytes(name), status.image);
    m_list->SetItemText(row, kLocationColumn, TextFromBytes(location));
    m_list->SetItemText(row, kAddressColumn, TextFromBytes(ip));
    m_list->SetItemText(row, kStatusColumn, status.text);
    m_list->SetItemText(row, kLossColumn, status.loss);
  }
}

// The list is rebuilt whatever the add dialog returned.
void CServerListPage::OnAddServer() {
  CAddServerDlg dlg(this);
  dlg.DoModal();
  RefreshServerList();
}

void CServerListPage::OnDeleteServer() {
  if (!m_list) return;
  // Only the first selected row is deleted; with no row selected, an information box is shown
  // instead.
  const int row = m_list->GetNextSelectedItem();
  if (row < 0) {
    ShowMessageBox(this, LoadStringText(144), LoadStringText(145), MB_OK | MB_ICONINFORMATION);
    return;
  }
  char address[40];
  // The address text is converted to UTF-8 and cut to 39 characters, the width that stored
  // addresses are read with.
  snprintf(address, sizeof address, "%s",
           m_list->GetItemText(row, kAddressColumn).toUtf8().constData());
  // The row's name is only used when the address is empty.
  const int slot = SlotOfRow(address, m_list->GetItemText(row, kNameColumn));
  // A row whose slot can no longer be found is ignored without a message.
  if (!slot) return;
  char name[80], ip[40];
  // The question shows the slot's stored name and address, read again from the file, not the row's
  // text.
  ReadServerText(slot, kKeyServerName, name, sizeof name);
  ReadServerText(slot, kKeyServerIP, ip, sizeof ip);
  const QString question =
      FormatMessageText(LoadStringText(142), {TextFromBytes(name), TextFromBytes(ip)});
  // Any answer but Yes leaves the file untouched.
  if (ShowMessageBox(this, question, LoadStringText(103), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The keys are emptied, not removed. The slot's empty name keeps it out of the list, and its
  // empty ServerIP lets FindServerSlot("") hand it out again.
  for (const char* key : {kKeyServerName, kKeyServerLocation, kKeyServerIP, kKeyServerPort})
    WriteServerText(slot, key, "");
  // A server without an address has no host entry (an empty HostIp is a free entry).
  if (const int entry = address[0] ? FindHostEntry(address) : 0) {
    // All five keys of the matching host entry are emptied; its empty HostIp makes it free for
    // AddHostEntry.
    for (const char* key :
         {kKeyHostIp, kKeyHostName, kKeyHostPort, kKeyHostStatus, kKeyHostLossCnt})
      WriteHostText(key, entry, "");
  }
  RefreshServerList();
}
