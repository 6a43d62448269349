// Tests of the server list page and the add-server dialog: rows, status texts and images, the
// refresh on display, Add with its checks, slot and host entry, Delete with its question.
#include "ui/settings/server_list_page.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <memory>

#include "tests/unit/ui/settings/settings_test_support.h"
#include "ui/framework/ip_address_ctrl.h"
#include "ui/framework/list_ctrl.h"
#include "ui/settings/add_server_dlg.h"
#include "ui/settings/settings_templates.h"

namespace {

// Builds the server list page inside a host window and drives the add-server dialog through its
// modal run.
class ServerListPageTest : public SettingsUiTest {
 protected:
  // Each call builds a fresh host and page, so the page reads the ini files anew; the page is
  // shown after its host.
  CServerListPage& Open() {
    page_.reset();  // before its host window, which would delete it as a child
    host_ = std::make_unique<QWidget>();
    host_->resize(700, 500);
    page_ = std::make_unique<CServerListPage>();
    page_->CreateChild(host_.get());
    host_->show();
    page_->show();
    return *page_;
  }
  // The page goes before its host for the same reason as in Open.
  void TearDown() override {
    page_.reset();
    host_.reset();
    SettingsUiTest::TearDown();
  }
  CListCtrl* List() { return page_->ServerList(); }
  QString Cell(int row, int column) { return List()->GetItemText(row, column); }
  // Finds a row by the name in column 0; gives -1 when no row has that name.
  int RowOf(const char* name) {
    for (int r = 0; r < List()->GetItemCount(); ++r)
      if (Cell(r, 0) == name) return r;
    return -1;
  }
  // Selects the row through the list's item state, as a click would.
  void Select(int row) { List()->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED); }

  // Runs Add; fill types into the add-server dialog, then OK is pressed. When the dialog is
  // still open after OK (refused), it is cancelled and *stayedOpen set.
  void Add(const std::function<void(CAddServerDlg&)>& fill, bool* stayedOpen = nullptr) {
    // The first callback clicks Add, which opens the dialog modally. The second receives that
    // dialog while it runs, fills it and presses OK.
    WithModalDialog([&] { page_->Item<QAbstractButton>(IDC_ADD_SERVER)->click(); },
                    [&](QWidget* w) {
                      // The test fails here when the modal widget is not an add-server dialog.
                      auto* dlg = qobject_cast<CAddServerDlg*>(w);
                      ASSERT_NE(dlg, nullptr);
                      fill(*dlg);
                      dlg->Item<QAbstractButton>(IDOK)->click();
                      // Visibility just after OK tells whether OK refused the entries. A refused
                      // dialog is cancelled so the modal run returns.
                      const bool open = dlg->isVisible();
                      if (stayedOpen) *stayedOpen = open;
                      if (open) dlg->Item<QAbstractButton>(IDCANCEL)->click();
                    });
  }
  // A null address, port or location leaves that field as the dialog opened it (blank address,
  // port 4010). A true watchdog clicks the check box once, toggling its opening state.
  static void Fill(CAddServerDlg& dlg, const char* name, const int* address, const char* port,
                   const char* location, bool watchdog) {
    TypeText(dlg.Item<QLineEdit>(IDC_SERVER_NAME), name);
    if (address) dlg.m_address->SetAddress(address[0], address[1], address[2], address[3]);
    if (port) TypeText(dlg.Item<QLineEdit>(IDC_SERVER_PORT), port);
    if (location) TypeText(dlg.Item<QLineEdit>(IDC_SERVER_LOCATION), location);
    if (watchdog) dlg.Item<QAbstractButton>(IDC_WATCHDOG_CHECK)->click();
  }

  std::unique_ptr<QWidget> host_;
  std::unique_ptr<CServerListPage> page_;
};

// Five columns with fixed headings and widths, four status images and single-row selection. Rows
// follow slot order, and slot 7 is skipped because its name is empty.
TEST_F(ServerListPageTest, ColumnsImagesAndRowsInSlotOrder) {
  Slot(2, "BETA", "10.0.0.2", "Hall");
  Slot(5, "NOADDRESS", nullptr, "Roof");
  Slot(7, "", "10.0.0.7");  // no name: not listed
  Slot(10, "TENTH", "10.0.0.10");
  Open();
  CListCtrl* list = List();
  ASSERT_EQ(list->GetColumnCount(), 5);
  const char* headings[] = {"Server-Name", "Location", "IP-Address", "Server-Status", "Loss"};
  const int widths[] = {108, 110, 95, 138, 38};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(list->headerItem()->text(c), headings[c]);
    EXPECT_EQ(list->columnWidth(c), widths[c]);
  }
  EXPECT_EQ(list->ImageList().size(), 4);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(Cell(0, 0), "BETA");
  EXPECT_EQ(Cell(0, 1), "Hall");
  EXPECT_EQ(Cell(0, 2), "10.0.0.2");
  EXPECT_EQ(Cell(0, 3), "No watchdog");
  EXPECT_EQ(Cell(0, 4), "");
  // BETA has no host entry: the no-watchdog text, an empty loss cell and the unknown image.
  EXPECT_EQ(list->GetItemImage(0), kStatusImageUnknown);
  EXPECT_EQ(Cell(1, 0), "NOADDRESS");
  EXPECT_EQ(Cell(1, 2), "");
  EXPECT_EQ(Cell(2, 0), "TENTH");
}

// Slots 1 to 8 each get a host entry with the same address, one status per case and a loss count
// of n + 1. Statuses 0 to 5 have their own texts; 6 and -1 fall to the no-watchdog text. Status 1
// gets the good image, 2 to 5 the failed image, and the rest the unknown image.
TEST_F(ServerListPageTest, StatusTextsImagesAndLossCounts) {
  struct Case {
    int status;
    const char* text;
    int image;
  };
  const Case cases[] = {{0, "Waiting for watch-dog", kStatusImageUnknown},
                        {1, "Connection OK", kStatusImageGood},
                        {2, "Failed to connect to server", kStatusImageFailed},
                        {3, "Failed to write to server", kStatusImageFailed},
                        {4, "No response from server", kStatusImageFailed},
                        {5, "Wrong response from server", kStatusImageFailed},
                        {6, "No watchdog", kStatusImageUnknown},
                        {-1, "No watchdog", kStatusImageUnknown}};
  int n = 1;
  for (const Case& c : cases) {
    const std::string ip = "10.0.0." + std::to_string(n);
    Slot(n, ("S" + std::to_string(n)).c_str(), ip.c_str());
    Host(n, ip.c_str(), nullptr, c.status, n + 1);
    ++n;
  }
  Open();
  ASSERT_EQ(List()->GetItemCount(), 8);
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(Cell(r, 3), cases[r].text) << cases[r].status;
    EXPECT_EQ(List()->GetItemImage(r), cases[r].image) << cases[r].status;
    // Row r comes from slot r + 1, whose loss count is r + 2.
    EXPECT_EQ(Cell(r, 4), QString::number(r + 2)) << cases[r].status;
  }
}

// The local server's row shows the local text and image and an empty loss, although host entry 1
// holds its address with status 2 and loss 9.
TEST_F(ServerListPageTest, LocalRowShowsLocalServerEvenWithAHostEntry) {
  Slot(1, "server1", "10.0.0.1");
  Host(1, "10.0.0.1", "server1", 2, 9);
  Open();
  ASSERT_EQ(List()->GetItemCount(), 1);
  EXPECT_EQ(Cell(0, 3), "Local Server");
  EXPECT_EQ(List()->GetItemImage(0), kStatusImageLocal);
  EXPECT_EQ(Cell(0, 4), "");
}

// Slot 1 and host entry 10 share the address, so the row finds its host entry by address, not by
// index. Yes clears all five keys of entry 10 and the four server keys of slot 1, keeps entry 2,
// and leaves the list empty.
TEST_F(ServerListPageTest, HostEntryTenShowsItsStatusAndDeleteClearsIt) {
  Slot(1, "ALPHA", "10.0.0.1");
  Host(10, "10.0.0.1", "ALPHA", 1, 4);
  Host(2, "10.0.0.9", "OTHER", 1, 0);
  Open();
  EXPECT_EQ(Cell(0, 3), "Connection OK");
  EXPECT_EQ(Cell(0, 4), "4");
  Select(0);
  answer_ = IDYES;
  page_->Item<QAbstractButton>(IDC_DELETE_SERVER)->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            "Delete server ALPHA (10.0.0.1) from master/slave controller list ?");
  EXPECT_EQ(messages_[0].caption, "Please confirm ...");
  EXPECT_EQ(messages_[0].type, MB_YESNO | MB_ICONQUESTION);
  for (const char* key : {"HostIp%d", "HostName%d", "HostPort%d", "HostStatus%d", "HostLossCnt%d"})
    EXPECT_EQ(Get(kWatchdogSection, HostKey(key, 10).c_str()), "") << key;
  EXPECT_EQ(Get(kWatchdogSection, "HostIp2"), "10.0.0.9");
  for (const char* key : {"ServerName", "ServerLocation", "ServerIP", "ServerPort"})
    EXPECT_EQ(Get("Server1", key), "") << key;
  EXPECT_EQ(List()->GetItemCount(), 0);
}

// Deleting slot 3 clears its server keys but keeps its DefaultMaster. With no host entry, the
// watchdog section is untouched.
TEST_F(ServerListPageTest, DeleteSlotThreeOfFiveAndAddAgainIntoSlotThree) {
  const char* names[] = {"ALPHA", "BETA", "GAMMA", "DELTA", "EPSILON"};
  for (int n = 1; n <= 5; ++n) Slot(n, names[n - 1], ("10.0.0." + std::to_string(n)).c_str());
  Set("Server3", "DefaultMaster", "ALPHA");
  Open();
  Select(RowOf("GAMMA"));
  answer_ = IDYES;
  page_->OnDeleteServer();
  EXPECT_EQ(Get("Server3", "ServerIP"), "");
  EXPECT_EQ(Get("Server3", "DefaultMaster"), "ALPHA");  // stays
  EXPECT_EQ(List()->GetItemCount(), 4);
  EXPECT_EQ(Get(kWatchdogSection, "HostIp1"), "<none>");  // no host entry: W untouched

  // Add takes the lowest free slot, 3, and the first free host entry, 1, which starts with status
  // 0 and loss 0. The new row lands third, in slot order.
  const int address[] = {10, 0, 0, 33};
  Add([&](CAddServerDlg& dlg) { Fill(dlg, "ZETA", address, "4033", "Cellar", true); });
  EXPECT_EQ(Get("Server3", "ServerName"), "ZETA");
  EXPECT_EQ(Get("Server3", "ServerLocation"), "Cellar");
  EXPECT_EQ(Get("Server3", "ServerIP"), "10.0.0.33");
  EXPECT_EQ(Get("Server3", "ServerPort"), "4033");
  EXPECT_EQ(Get(kWatchdogSection, "HostIp1"), "10.0.0.33");
  EXPECT_EQ(Get(kWatchdogSection, "HostName1"), "ZETA");
  EXPECT_EQ(Get(kWatchdogSection, "HostPort1"), "4033");
  EXPECT_EQ(Get(kWatchdogSection, "HostStatus1"), "0");
  EXPECT_EQ(Get(kWatchdogSection, "HostLossCnt1"), "0");
  ASSERT_EQ(List()->GetItemCount(), 5);
  EXPECT_EQ(Cell(2, 0), "ZETA");
  EXPECT_EQ(Cell(2, 3), "Waiting for watch-dog");
  EXPECT_EQ(Cell(2, 4), "0");
}

// Both slots hold one address, and delete finds the slot by address, so selecting SECOND deletes
// the lower slot 2 (FIRST). The question already names FIRST.
TEST_F(ServerListPageTest, TwoSlotsWithOneAddressDeleteTheLowerSlot) {
  Slot(2, "FIRST", "10.0.0.5");
  Slot(6, "SECOND", "10.0.0.5");
  Open();
  Select(RowOf("SECOND"));
  answer_ = IDYES;
  page_->OnDeleteServer();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            "Delete server FIRST (10.0.0.5) from master/slave controller list ?");
  EXPECT_EQ(Get("Server2", "ServerName"), "");
  EXPECT_EQ(Get("Server6", "ServerName"), "SECOND");
  ASSERT_EQ(List()->GetItemCount(), 1);
  EXPECT_EQ(Cell(0, 0), "SECOND");
}

// Without a selection only the information message appears. Answering No counts as the second
// message and writes nothing.
TEST_F(ServerListPageTest, DeleteWithoutSelectionOrAnsweredNoChangesNothing) {
  Slot(1, "ALPHA", "10.0.0.1");
  Host(1, "10.0.0.1", "ALPHA", 1, 0);
  Open();
  const std::string before = FileText();
  page_->OnDeleteServer();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Please select the server to delete from the list above.");
  EXPECT_EQ(messages_[0].caption, "Information");
  EXPECT_EQ(messages_[0].type, MB_OK | MB_ICONINFORMATION);
  Select(0);
  answer_ = IDNO;
  page_->OnDeleteServer();
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(FileText(), before);
  // The slot changed meanwhile: the row's address matches no slot, no question.
  Set("Server1", "ServerIP", "10.0.0.99");
  const std::string changed = FileText();
  page_->OnDeleteServer();
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(FileText(), changed);
}

// Slot 3 has a name but no address, and slot 1 is free. The empty address must not match the free
// slot, so only slot 3 is cleared, and DELTA's host entry 5 stays.
TEST_F(ServerListPageTest, RowWithoutAddressDeletesItsOwnSlotNotAFreeOne) {
  Slot(3, "NOADDRESS", nullptr);
  Slot(4, "DELTA", "10.0.0.4");
  Host(5, "10.0.0.4", "DELTA", 1, 0);
  Open();
  Select(RowOf("NOADDRESS"));
  answer_ = IDYES;
  page_->OnDeleteServer();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Delete server NOADDRESS () from master/slave controller list ?");
  EXPECT_EQ(Get("Server3", "ServerName"), "");
  EXPECT_EQ(Get("Server1", "ServerName"), "<none>");  // the free slot 1 is left alone
  EXPECT_EQ(Get(kWatchdogSection, "HostPort1"), "<none>");
  EXPECT_EQ(Get(kWatchdogSection, "HostIp5"), "10.0.0.4");
  ASSERT_EQ(List()->GetItemCount(), 1);
}

// Changes made while the page is hidden stay unseen until it is shown again, and showing it reads
// both the slots and the host entries again.
TEST_F(ServerListPageTest, EveryDisplayReadsTheListAgain) {
  Slot(1, "ALPHA", "10.0.0.1");
  Open();
  ASSERT_EQ(List()->GetItemCount(), 1);
  page_->hide();
  Slot(2, "BETA", "10.0.0.2");
  Host(1, "10.0.0.1", "ALPHA", 4, 3);
  EXPECT_EQ(List()->GetItemCount(), 1);
  page_->show();
  ASSERT_EQ(List()->GetItemCount(), 2);
  EXPECT_EQ(Cell(0, 3), "No response from server");
  EXPECT_EQ(Cell(1, 0), "BETA");
}

// Malformed files: a name of 200 characters is cut to 79 and an address of 60 to 39. Quotes are
// dropped, status "4x" reads as 4 and loss -7 shows as is. Lines without a key, a lone bracket and
// control bytes are skipped.
TEST_F(ServerListPageTest, GarbageInTheIniFileIsListedWithoutHarm) {
  WriteFile("dedurevad.ini",
            "\x01garbage\n[Server1]\nServerName=" + std::string(200, 'N') +
                "\nServerIP=" + std::string(60, '1') +
                "\n[Server2]\nServerName=\"QUOTED\"\n"
                "ServerIP=10.0.0.2\n[WDog_SERVER1]\nHostIp1=10.0.0.2\nHostStatus1=4x\n"
                "HostLossCnt1=-7\nHostIp2=\n=novalue\n[\n");
  Open();
  ASSERT_EQ(List()->GetItemCount(), 2);
  EXPECT_EQ(Cell(0, 0), QString(79, 'N'));
  EXPECT_EQ(Cell(0, 2), QString(39, '1'));
  EXPECT_EQ(Cell(1, 0), "QUOTED");
  EXPECT_EQ(Cell(1, 3), "No response from server");
  EXPECT_EQ(Cell(1, 4), "-7");
  // The cut row still finds its slot, read with the same cut, and deletes it.
  Select(0);
  answer_ = IDYES;
  page_->OnDeleteServer();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(Get("Server1", "ServerName"), "");
  EXPECT_EQ(Get("Server2", "ServerName"), "QUOTED");
  ASSERT_EQ(List()->GetItemCount(), 1);
}

// An empty name, then a name without an address: each gives its own message, the dialog stays
// open, and the file is unchanged.
TEST_F(ServerListPageTest, AddChecksNameAndAddressAndStaysOpen) {
  Open();
  const std::string before = FileText();
  const int address[] = {10, 0, 0, 8};
  bool stayedOpen = false;
  Add([&](CAddServerDlg& dlg) { Fill(dlg, "", address, nullptr, nullptr, false); }, &stayedOpen);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Please enter the name of the computer you want to add.");
  EXPECT_EQ(messages_[0].caption, "Error");
  EXPECT_EQ(messages_[0].type, MB_OK | MB_ICONEXCLAMATION);
  messages_.clear();
  Add([&](CAddServerDlg& dlg) { Fill(dlg, "ETA", nullptr, nullptr, nullptr, false); }, &stayedOpen);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Please enter the IP address of the computer you want to add.");
  EXPECT_EQ(FileText(), before);
}

// Each case refuses OK with one message, keeps the dialog open, puts the focus on the offending
// field and writes nothing. In UTF-8, 50 two-byte characters are 100 bytes and 41 are 82, both
// over 80.
TEST_F(ServerListPageTest, AddRefusesBadEntriesWithTheirMessageAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(CAddServerDlg&)> fill;
    const char* message;
    int field;
  };
  const int address[] = {10, 0, 0, 8};
  const Case cases[] = {
      {"address field 300",
       [&](CAddServerDlg& d) {
         Fill(d, "ETA", address, nullptr, nullptr, false);
         d.m_address->Field(3)->setText("300");
       },
       "300 is not a valid entry. Please specify a value between 0 and 255 for this field.",
       IDC_SERVER_IP},
      {"location over 80 bytes",
       [&](CAddServerDlg& d) {
         Fill(d, "ETA", address, nullptr, nullptr, false);
         d.Item<QLineEdit>(IDC_SERVER_LOCATION)->setText(QString(50, QChar(0xF6)));
       },
       "Please enter no more than 80 characters.", IDC_SERVER_LOCATION},
      {"name over 80 bytes",
       [&](CAddServerDlg& d) {
         Fill(d, "", address, nullptr, nullptr, false);
         d.Item<QLineEdit>(IDC_SERVER_NAME)->setText(QString(41, QChar(0xDF)));
       },
       "Please enter no more than 80 characters.", IDC_SERVER_NAME},
      {"empty port",
       [&](CAddServerDlg& d) {
         // The watchdog check is clicked here, and the port field is then cleared.
         Fill(d, "ETA", address, nullptr, nullptr, true);
         d.Item<QLineEdit>(IDC_SERVER_PORT)->clear();
       },
       "Please enter an integer.", IDC_SERVER_PORT},
  };
  Open();
  const std::string before = FileText();
  for (const Case& c : cases) {
    messages_.clear();
    bool stayedOpen = false;
    bool focusOnField = false;
    Add(
        [&](CAddServerDlg& d) {
          c.fill(d);
          // Looked at when OK has run (OK is clicked right after fill), while the dialog lives.
          QObject::connect(d.Item<QAbstractButton>(IDOK), &QAbstractButton::clicked, &d, [&] {
            QWidget* focus = d.focusWidget();
            QWidget* expected = d.GetDlgItem(c.field);
            // The address control takes the focus inside one of its own fields, so a descendant of
            // the expected control counts too.
            focusOnField = focus && (focus == expected || expected->isAncestorOf(focus));
          });
        },
        &stayedOpen);
    EXPECT_TRUE(stayedOpen) << c.what;
    ASSERT_EQ(messages_.size(), 1u) << c.what;
    EXPECT_EQ(messages_[0].text, c.message) << c.what;
    EXPECT_TRUE(focusOnField) << c.what;
    EXPECT_EQ(FileText(), before) << c.what;
  }
}

// All ten host entries are in use and slots 1 to 9 are taken.
TEST_F(ServerListPageTest, AddWithAllSlotsOrAllHostEntriesInUse) {
  for (int n = 1; n <= 10; ++n) {
    const std::string ip = "10.2.0." + std::to_string(n);
    Host(n, ip.c_str(), "H", 1, 0);
  }
  for (int n = 1; n <= 9; ++n) Slot(n, ("S" + std::to_string(n)).c_str(), "10.3.0.1");
  Open();
  // Slot 10 is free, the host table is full: the server is added without a host entry.
  const int address[] = {10, 0, 0, 10};
  // Starts true so that the check below proves the dialog closed.
  bool stayedOpen = true;
  Add([&](CAddServerDlg& dlg) { Fill(dlg, "TENTH", address, nullptr, nullptr, true); },
      &stayedOpen);
  EXPECT_FALSE(stayedOpen);
  // Slot 10 gets the server with the default port 4010, and all ten host entries keep their
  // addresses.
  EXPECT_EQ(Get("Server10", "ServerName"), "TENTH");
  EXPECT_EQ(Get("Server10", "ServerPort"), "4010");
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(Get(kWatchdogSection, HostKey("HostIp%d", n).c_str()), "10.2.0." + std::to_string(n));
  // Every slot in use: the dialog closes and nothing is written.
  const std::string before = FileText();
  // With all ten slots in use the dialog closes without a message and writes nothing; the list
  // still has ten rows.
  Add([&](CAddServerDlg& dlg) { Fill(dlg, "ELEVENTH", address, nullptr, nullptr, true); },
      &stayedOpen);
  EXPECT_FALSE(stayedOpen);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(List()->GetItemCount(), 10);
}

// Opened through OnAddServer directly, the dialog shows its title, port 4010 and a blank address.
// Cancel after typing a name writes nothing.
TEST_F(ServerListPageTest, AddCancelledWritesNothing) {
  Open();
  const std::string before = FileText();
  WithModalDialog([&] { page_->OnAddServer(); },
                  [&](QWidget* w) {
                    auto* dlg = qobject_cast<CAddServerDlg*>(w);
                    ASSERT_NE(dlg, nullptr);
                    EXPECT_EQ(dlg->windowTitle(), "Add new server");
                    EXPECT_EQ(dlg->Item<QLineEdit>(IDC_SERVER_PORT)->text(), "4010");
                    EXPECT_TRUE(dlg->m_address->IsBlank());
                    TypeText(dlg->Item<QLineEdit>(IDC_SERVER_NAME), "ETA");
                    dlg->Item<QAbstractButton>(IDCANCEL)->click();
                  });
  EXPECT_EQ(FileText(), before);
}

}  // namespace
