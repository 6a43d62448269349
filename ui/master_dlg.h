// CMasterDlg: the main window (dialog 102): role and computer name, the alarm list with its
// column sort, the nine status lights, the Settings, About and Exit buttons, and the close
// confirmation. Worker threads reach it only through WM_ALARMS_CHANGED and WM_HOSTS_CHANGED.
#pragma once

#include <QByteArray>

#include "ui/framework/dialog.h"

class CListCtrl;
class CToolTipCtrl;
class QMenu;

class CMasterDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CMasterDlg(QWidget* parent = nullptr);

  // The window's handler of the two private messages.
  void HandleWindowMessage(unsigned msg);
  // WM_ALARMS_CHANGED: the list rebuilt from the alarm table in slot order.
  void RefreshAlarmList();
  // WM_HOSTS_CHANGED: the lights, names and tooltips from the host table.
  void RefreshServerLights();
  // What start-up shows once the controller's side ran: role text, computer name, and the
  // watchdog group hidden when the watchdog is off.
  void AfterControllerStart(bool started);
  void ShowRoleText();
  void ShowWatchdogGroup(bool show);

  // Header click: only the left button sorts; the same column again reverses the direction.
  void OnColumnClick(int column, Qt::MouseButton button);
  // The quicksort over the rows by the byte texts of column.
  void SortListByColumn(int column, bool ascending, int low, int high);
  bool SortAscending() const { return sortAscending_; }
  int SortColumn() const { return sortColumn_; }

  // System menu commands: the About entry (16) and the platform's own (close, minimise).
  void OnSysCommand(int command);
  QMenu* SystemMenu() const { return systemMenu_; }
  // Opens the system menu at globalPos: on a right click outside the list, and on Alt+Space.
  void ShowSystemMenu(const QPoint& globalPos);
  bool PreTranslateKey(QKeyEvent* event) override;
  void OnAbout();
  void OnSettings();
  // Asks the exit question; Yes clears the run flag and ends the window.
  void OnCloseRequest();

  CListCtrl* AlarmList() const;
  // The tooltips of the lights and their names.
  CToolTipCtrl* ToolTip() const { return toolTip_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QByteArray CellBytes(int row, int column) const;

  bool sortAscending_ = true;
  int sortColumn_ = -1;
  QMenu* systemMenu_ = nullptr;
  CToolTipCtrl* toolTip_ = nullptr;
};

// System commands of the platform that the system menu offers.
constexpr int SC_MINIMIZE = 0xF020;
constexpr int SC_CLOSE = 0xF060;
