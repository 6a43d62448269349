// CServerListPage: the root page "Alarmservers" (dialog 135): the servers of slots Server1 to
// Server10 with location, address, watchdog status and loss count, read again on every
// display; adding and deleting servers write dedurevad.ini at once.
#pragma once

#include "ui/settings/prefs_sub_dlg.h"

class CListCtrl;

// Images of the status image list.
constexpr int kStatusImageGood = 0;     // icon 134
constexpr int kStatusImageFailed = 1;   // icon 135
constexpr int kStatusImageLocal = 2;    // icon 141
constexpr int kStatusImageUnknown = 3;  // icon 140

// What one row shows in its status column: the text, the image and the loss column.
struct ServerRowStatus {
  QString text;
  int image;
  QString loss;
};

class CServerListPage : public CPrefsSubDlg {
  Q_OBJECT

 public:
  CServerListPage();

  // Rebuilds the rows from the INI file.
  void RefreshServerList();
  // Button 1016: the add-server dialog, then the list again.
  void OnAddServer();
  // Button 1017: deletes the selected row's server after a question.
  void OnDeleteServer();

  CListCtrl* ServerList() const { return m_list; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void showEvent(QShowEvent* event) override;

 private:
  CListCtrl* m_list = nullptr;
};
