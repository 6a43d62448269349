// CMasterDlg: building the window from dialog 102, drawing the alarm list and light models,
// the byte-wise column sort, and the exit question.
#include "ui/master_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <cstring>

#include "coord/alarm_list_model.h"
#include "core/controller_globals.h"
#include "core/notifier.h"
#include "core/settings.h"
#include "ui/about_dlg.h"
#include "ui/controls/image_button.h"
#include "ui/framework/list_ctrl.h"
#include "ui/framework/message_box.h"
#include "ui/framework/string_table.h"
#include "ui/framework/tool_tip_ctrl.h"
#include "ui/master_templates.h"
#include "ui/resources/images.h"
#include "ui/settings_entry.h"
#include "watchdog/server_lights.h"

namespace {

// Alarm list columns: heading string id and width in pixels.
struct Column {
  int textId;
  int width;
};
// Six columns, each a heading string id and a width in pixels. OnInitDialog inserts them in this
// order, so column i of a row is entry i here.
constexpr Column kAlarmColumns[] = {{105, 95}, {106, 120}, {107, 95},
                                    {121, 95}, {108, 170}, {112, 162}};

// Lines of a light's tooltip wrap at this width, in pixels.
constexpr int kLightTipMaxWidth = 400;

// Row images in image list order.
constexpr int kRowIcons[] = {IDI_ROW_OPEN, IDI_ROW_STANDBY, IDI_ROW_OK, IDI_ROW_FAILED};

// Byte-wise comparison as strcmp does it.
int CompareBytes(const QByteArray& a, const QByteArray& b) {
  // strcmp stops at the first zero byte and orders by byte value, so UTF-8 texts sort by their
  // encoded bytes, not by locale.
  return strcmp(a.constData(), b.constData());
}

}  // namespace

CMasterDlg::CMasterDlg(QWidget* parent) : CDialog(&kMasterDialogTemplate, parent) {
  SetCommandHandler(IDC_SETTINGS, [this] { OnSettings(); });
  SetCommandHandler(IDC_ABOUT, [this] { OnAbout(); });
}

CListCtrl* CMasterDlg::AlarmList() const {
  return Item<CListCtrl>(IDC_ALARM_LIST);
}

bool CMasterDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  // System menu with the About entry when string 101 has a text.
  systemMenu_ = new QMenu(this);
  systemMenu_->addAction(DialogText(IDD_MASTER_DIALOG, "Minimize"), this,
                         [this] { OnSysCommand(SC_MINIMIZE); });
  systemMenu_->addAction(DialogText(IDD_MASTER_DIALOG, "Close"), this,
                         [this] { OnSysCommand(SC_CLOSE); });
  // Under a language module an id it lacks is empty, so a module without string 101 drops the
  // separator and the About entry.
  QString about = LoadStringText(101);
  if (!about.isEmpty()) {
    systemMenu_->addSeparator();
    systemMenu_->addAction(about, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
  }

  if (auto* exit = Item<CImageButton>(IDC_EXIT)) exit->SetIconImage(IDI_EXIT, 20, 20);
  if (auto* settings = Item<CImageButton>(IDC_SETTINGS))
    settings->SetIconImage(IDI_SETTINGS, 18, 18);
  if (auto* aboutButton = Item<CImageButton>(IDC_ABOUT)) {
    aboutButton->SetBitmapImage(IDB_LOGO, 44, 22, qRgb(255, 255, 255));
    aboutButton->SetImagePosition(-1, -1);
  }

  setWindowIcon(LoadIconResource(IDI_MAINFRAME));
  setWindowTitle(LoadStringText(102));

  CListCtrl* list = AlarmList();
  if (list) {
    // The loop bound 6 matches the six entries of kAlarmColumns.
    for (int i = 0; i < 6; ++i)
      list->InsertColumn(i, LoadStringText(kAlarmColumns[i].textId), kAlarmColumns[i].width);
    QList<QIcon> images;
    // The list order defines each row's image index: 0 open, 1 standby, 2 OK, 3 failed, which is
    // what row.image selects in RefreshAlarmList.
    for (int id : kRowIcons) images << LoadIconResource(id);
    list->SetImageList(images, QSize(13, 13));
    connect(list, &CListCtrl::columnClicked, this,
            [this](int column, Qt::MouseButton button) { OnColumnClick(column, button); });
  }

  // The tooltips of the lights and their names: lines wrap at 400 pixels, the margins 2 pixels
  // wider on every side, yellow with black text. Other tooltips keep the platform's look.
  toolTip_ = new CToolTipCtrl(this);
  toolTip_->SetMaxTipWidth(kLightTipMaxWidth);
  // The control's margin starts as the platform's tip margin, so this adds 2 pixels on each side
  // of whatever the platform uses.
  toolTip_->SetMargin(toolTip_->GetMargin() + QMargins(2, 2, 2, 2));
  toolTip_->SetTipBkColor(QColor(255, 255, 0));
  toolTip_->SetTipTextColor(Qt::black);
  for (int k = 0; k < kLightSlots; ++k) {
    // Registered with empty text, so nothing shows for a light until RefreshServerLights gives it
    // a tooltip text. A missing item makes AddTool return false.
    toolTip_->AddTool(GetDlgItem(IDC_LIGHT_FIRST + k));
    toolTip_->AddTool(GetDlgItem(IDC_LIGHT_NAME_FIRST + k));
  }
  // The control starts inactive and would show no tips without this.
  toolTip_->Activate(true);
  return true;
}

void CMasterDlg::AfterControllerStart(bool started) {
  ShowRoleText();
  SetDlgItemText(IDC_COMPUTER_NAME, TextFromBytes(g_szComputerName));
  // The group is hidden only after a successful start with a watchdog interval of zero or less;
  // otherwise it stays as the template built it.
  if (started && g_settings.WDogIntervalMin <= 0) ShowWatchdogGroup(false);
}

void CMasterDlg::ShowRoleText() {
  SetDlgItemText(IDC_ROLE_TEXT, LoadStringText(ModeTextId(g_settings.Mode)));
}

void CMasterDlg::ShowWatchdogGroup(bool show) {
  ShowDlgItem(IDC_WATCHDOG_GROUP, show);
  for (int k = 0; k < kLightSlots; ++k) {
    ShowDlgItem(IDC_LIGHT_FIRST + k, show);
    ShowDlgItem(IDC_LIGHT_NAME_FIRST + k, show);
  }
}

void CMasterDlg::HandleWindowMessage(unsigned msg) {
  if (msg == WM_ALARMS_CHANGED)
    RefreshAlarmList();
  else if (msg == WM_HOSTS_CHANGED)
    RefreshServerLights();
}

void CMasterDlg::RefreshAlarmList() {
  CListCtrl* list = AlarmList();
  if (!list) return;
  // Updates are off while the rows are deleted and rebuilt, so the list repaints once at the end
  // instead of after every row.
  list->setUpdatesEnabled(false);
  list->DeleteAllItems();
  AlarmListRow rows[kAlarmListSlots];
  int count = BuildAlarmList(rows);  // takes and releases g_AlarmMutex
  for (int i = 0; i < count; ++i) {
    const AlarmListRow& row = rows[i];
    // Rows go in at their slot, and the returned index addresses the sub-item cells of that same
    // row.
    int index = list->InsertItem(row.slot, TextFromBytes(row.date), row.image);
    list->SetItemText(index, 1, TextFromBytes(row.alarm));
    list->SetItemText(index, 2, TextFromBytes(row.ref));
    list->SetItemText(index, 3, LoadStringText(row.typeTextId));
    // A text id of 0 gives an empty cell instead of a lookup.
    list->SetItemText(index, 4, row.slaveTextId ? LoadStringText(row.slaveTextId) : QString());
    list->SetItemText(index, 5, row.masterTextId ? LoadStringText(row.masterTextId) : QString());
  }
  list->setUpdatesEnabled(true);
}

void CMasterDlg::RefreshServerLights() {
  ServerLightsModel model;
  ::RefreshServerLights(&model, LoadStringToBuffer);
  for (int k = 0; k < kLightSlots; ++k) {
    auto* light = Item<QLabel>(IDC_LIGHT_FIRST + k);
    auto* name = Item<QLabel>(IDC_LIGHT_NAME_FIRST + k);
    if (!light || !name) continue;
    // Slots from model.shown on are hidden together with their names, so only the first shown
    // lights appear.
    if (k >= model.shown) {
      light->setVisible(false);
      name->setVisible(false);
      continue;
    }
    const ServerLight& slot = model.slots[k];
    light->setPixmap(QPixmap::fromImage(LoadBitmapResource(slot.bitmapId)));
    name->setText(TextFromBytes(slot.name));
    light->setVisible(true);
    name->setVisible(true);
    QString tip = TextFromBytes(slot.tooltip);
    if (toolTip_) {
      // Light and name share one text. If the tip is showing for either of them, it is redrawn
      // with the new text.
      toolTip_->UpdateTipText(tip, light);
      toolTip_->UpdateTipText(tip, name);
    }
  }
}

QByteArray CMasterDlg::CellBytes(int row, int column) const {
  return AlarmList()->GetItemText(row, column).toUtf8();
}

void CMasterDlg::OnColumnClick(int column, Qt::MouseButton button) {
  // Example: clicking column 2 twice gives ascending, then descending; a click on another column
  // starts ascending again.
  if (button != Qt::LeftButton) return;
  if (column != sortColumn_)
    sortAscending_ = true;
  else
    sortAscending_ = !sortAscending_;
  sortColumn_ = column;
  CListCtrl* list = AlarmList();
  // An empty list gives high = -1, and the sort returns at once.
  if (list) SortListByColumn(column, sortAscending_, 0, list->GetItemCount() - 1);
}

// Hoare-style partitioning that moves the visible rows themselves. The pivot is a copy of the
// middle row's bytes, so swaps do not change it. Example for b, a, c ascending: pivot a, rows 0
// and 1 swap to a, b, c, then the range 1..2 finds nothing to swap.
void CMasterDlg::SortListByColumn(int column, bool ascending, int low, int high) {
  if (high <= low) return;
  CListCtrl* list = AlarmList();
  const QByteArray pivot = CellBytes((low + high) / 2, column);
  int i = low, j = high;
  while (i <= j) {
    if (ascending) {
      while (i < high && CompareBytes(CellBytes(i, column), pivot) < 0) ++i;
      while (j > low && CompareBytes(CellBytes(j, column), pivot) > 0) --j;
    } else {
      while (i < high && CompareBytes(CellBytes(i, column), pivot) > 0) ++i;
      while (j > low && CompareBytes(CellBytes(j, column), pivot) < 0) --j;
    }
    if (i <= j) {
      // Rows with equal bytes are not swapped, which saves pointless row moves.
      if (CompareBytes(CellBytes(i, column), CellBytes(j, column)) != 0) list->SwapRows(i, j);
      ++i;
      --j;
    }
  }
  if (low < j) SortListByColumn(column, ascending, low, j);
  if (i < high) SortListByColumn(column, ascending, i, high);
}

void CMasterDlg::OnSysCommand(int command) {
  // The mask drops the low four bits, so 0xF061 still counts as SC_CLOSE, while About (16) passes
  // unchanged.
  if ((command & 0xFFF0) == IDM_ABOUTBOX) {
    OnAbout();
  } else if ((command & 0xFFF0) == SC_CLOSE) {
    OnCloseRequest();
  } else if ((command & 0xFFF0) == SC_MINIMIZE) {
    showMinimized();
  }
}

void CMasterDlg::OnAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

void CMasterDlg::OnSettings() {
  OpenSettingsDialog(this);
  ShowRoleText();  // the settings were read again after OK
}

void CMasterDlg::OnCloseRequest() {
  QWidget* owner = QApplication::activeWindow();
  // MB_DEFBUTTON2 makes No the default, so pressing Enter keeps the program running.
  int answer = ShowMessageBox(owner ? owner : this, LoadStringText(104), LoadStringText(103),
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer != IDYES) return;
  // The run flag is cleared before the window ends, and only on Yes.
  g_bRunning = 0;
  EndDialog(IDOK);
}

void CMasterDlg::OnOK() {
  // OK goes through the same exit question instead of ending the dialog directly.
  OnCloseRequest();
}

void CMasterDlg::closeEvent(QCloseEvent* event) {
  // Ignored so the window stays open; only Yes in OnCloseRequest ends it, through EndDialog.
  event->ignore();
  OnCloseRequest();
}

void CMasterDlg::ShowSystemMenu(const QPoint& globalPos) {
  if (systemMenu_) systemMenu_->popup(globalPos);
}

bool CMasterDlg::PreTranslateKey(QKeyEvent* event) {
  // Alt+Space, the key of the window menu: the system menu at the window's top left corner,
  // where window managers show theirs (when the window manager does not keep the key itself).
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier) {
    ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
    return true;
  }
  return CDialog::PreTranslateKey(event);
}

void CMasterDlg::contextMenuEvent(QContextMenuEvent* event) {
  QWidget* child = childAt(event->pos());
  // Right clicks on the alarm list or any widget inside it do not open the system menu.
  if (child && (child == AlarmList() || AlarmList()->isAncestorOf(child))) return;
  ShowSystemMenu(event->globalPos());
}

void CMasterDlg::paintEvent(QPaintEvent* event) {
  if (!isMinimized()) {
    CDialog::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  int size = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
  // Centres the icon, with the odd pixel rounded up. Example: width 160 and size 32 give x = (160
  // - 32 + 1) / 2 = 64.
  int x = (width() - size + 1) / 2;
  int y = (height() - size + 1) / 2;
  painter.drawPixmap(x, y, LoadIconResource(IDI_MAINFRAME).pixmap(size, size));
}
