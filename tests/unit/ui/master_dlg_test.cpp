// The main window: the alarm list from the alarm table on WM_ALARMS_CHANGED with its columns,
// texts and images; the byte-wise column sort; the lights on WM_HOSTS_CHANGED; the watchdog
// group hidden; the exit question on Exit, Enter and close; Escape; About; screenshots.
#include "ui/master_dlg.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "coord/alarm_table.h"
#include "core/controller_globals.h"
#include "core/ini_keys.h"
#include "core/notifier.h"
#include "core/settings.h"
#include "tests/unit/ui/alarm_table_fill.h"
#include "tests/unit/ui/ui_test_support.h"
#include "ui/about_dlg.h"
#include "ui/controls/image_button.h"
#include "ui/framework/list_ctrl.h"
#include "ui/framework/tool_tip_ctrl.h"
#include "ui/framework/window_notifier.h"
#include "ui/master_templates.h"
#include "ui/resources/images.h"

namespace {

// Collects one column's texts from the top row down, so a whole column order can be compared in a
// single expectation.
std::vector<QString> Column(CListCtrl* list, int column) {
  std::vector<QString> out;
  for (int r = 0; r < list->GetItemCount(); ++r) out.push_back(list->GetItemText(r, column));
  return out;
}

// A worker thread sends msg through the window's notifier, as the core's threads do, while
// this thread runs the window's events.
void SendFromWorker(CMasterDlg& window, unsigned msg) {
  // The notifier is made on the test thread, so that thread is the window thread and the handler
  // runs there.
  WindowNotifier notifier([&window](unsigned m) { window.HandleWindowMessage(m); });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    notifier.Send(msg);
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
}

// Clicks at the middle of the section; sectionViewportPosition is the section's left edge in the
// header viewport's coordinates, which is what mouseClick expects.
void ClickHeader(CListCtrl* list, int column, Qt::MouseButton button) {
  QHeaderView* header = list->header();
  QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2);
  QTest::mouseClick(header->viewport(), button, Qt::NoModifier, at);
}

// The fixture sets the globals before the window is created, clears the shared alarm table under
// its mutex, and shows the window, so every test starts with an empty list and no sort chosen.
class MasterDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The computer name is shown by the window and also names the ini section, WDog_ALPHA, that
    // the light tests write their hosts into.
    strcpy(g_szComputerName, "ALPHA");
    g_settings.Mode = 1;
    // A nonzero watchdog interval keeps the watchdog group visible;
    // WatchdogOffHidesTheGroupAndAllEighteenControls sets it to 0.
    g_settings.WDogIntervalMin = 2;
    // The run flag starts at 1, so the exit tests can tell whether a Yes answer cleared it.
    g_bRunning = 1;
    {
      // The braces release the mutex again before the window is created.
      std::lock_guard<std::mutex> lock(g_AlarmMutex);
      ClearAlarmTableForTesting();
    }
    window_.Create();
    window_.show();
    list_ = window_.AlarmList();
  }
  // Members are built in declared order: the temporary directory and the box recorder exist before
  // the window and are destroyed after it. list_ points into window_ and is valid only while
  // window_ lives.
  TempWindowsDir dir_;
  MessageBoxRecorder boxes_;
  CMasterDlg window_;
  CListCtrl* list_ = nullptr;
};

TEST_F(MasterDlgTest, LayoutOfDialog102) {
  // Sizes and positions are given in dialog units and converted with the window's own units, so
  // the expectations hold for any font size.
  const DialogUnits& u = window_.Units();
  EXPECT_EQ(window_.size(), QSize(u.ToPixelsX(532), u.ToPixelsY(274)));
  EXPECT_EQ(window_.GetDlgItem(IDC_ALARM_LIST)->geometry(), u.MapRect(20, 75, 494, 158));
  EXPECT_EQ(window_.GetDlgItem(IDC_EXIT)->geometry(), u.MapRect(241, 251, 50, 16));
  // Light slot 3 at (327, 29), slot 8 at (418, 51); names 12 units right of their lights.
  EXPECT_EQ(window_.GetDlgItem(IDC_LIGHT_FIRST + 3)->pos(), u.MapRect(327, 29, 7, 7).topLeft());
  EXPECT_EQ(window_.GetDlgItem(IDC_LIGHT_FIRST + 8)->pos(), u.MapRect(418, 51, 7, 7).topLeft());
  EXPECT_EQ(window_.GetDlgItem(IDC_LIGHT_NAME_FIRST + 1)->geometry(), u.MapRect(248, 40, 69, 8));
  // This one is in pixels, not dialog units: a light's size follows its bitmap rather than its 7 x
  // 7 template box.
  EXPECT_EQ(window_.GetDlgItem(IDC_LIGHT_FIRST)->size(), QSize(10, 12));  // the bitmap's size
  EXPECT_EQ(window_.GetDlgItemText(IDC_LIGHT_NAME_FIRST + 4), "Server5");
  EXPECT_EQ(window_.windowTitle(), "Zeqon Master / Slave Controller");
  ASSERT_EQ(list_->GetColumnCount(), 6);
  const char* headings[] = {"Date",           "Alarm",        "Alarm Reference",
                            "Own alarm-type", "Slave-status", "Master-status"};
  // These column widths are in pixels.
  const int widths[] = {95, 120, 95, 95, 170, 162};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(list_->headerItem()->text(c), headings[c]);
    EXPECT_EQ(list_->columnWidth(c), widths[c]);
  }
}

TEST_F(MasterDlgTest, RoleTextAndComputerName) {
  // Modes 1 and 2 have their own texts; both 0 and 3 show the text for both roles.
  for (auto [mode, text] : {std::pair{1, "MASTER"},
                            {2, "SLAVE"},
                            {0, "Both (Master and Slave alarms)"},
                            {3, "Both (Master and Slave alarms)"}}) {
    g_settings.Mode = mode;
    // AfterControllerStart reads g_settings.Mode again on each call, so one window can be checked
    // for every mode.
    window_.AfterControllerStart(true);
    EXPECT_EQ(window_.GetDlgItemText(IDC_ROLE_TEXT), text);
  }
  EXPECT_EQ(window_.GetDlgItemText(IDC_COMPUTER_NAME), "ALPHA");
}

TEST_F(MasterDlgTest, AlarmListRefreshesFromTheTableOnWmAlarmsChanged) {
  // The second entry does not show in the list, so seven entries give six rows; the Entry with 5
  // as its fifth argument is the one shown as a slave alarm.
  FillTable({Entry(4711, "Fire hall", "12.12 10:00:01", "5f3a0001", 0, SS_PENDING, MS_RUNNING),
             Entry(9, "never listed", "x", "r9", 0, 0, 0),
             Entry(10, "", "12.12 10:00:03", "5f3a0003", 0, SS_STANDING_BY, MS_RUNNING),
             Entry(33, "Gas", "12.12 10:00:04", "5f3a0004", 0, SS_CANCELLED, MS_SUCCESS),
             Entry(34, "Water", "12.12 10:00:05", "5f3a0005", 0, SS_CANCELLED, MS_FAILED),
             Entry(35, "Slave one", "12.12 10:00:06", "5f3a0006", 5, SS_PENDING, MS_WAIT_MASTER),
             Entry(36, "Odd", "12.12 10:00:07", "5f3a0007", 0, 9, 7)});
  SendFromWorker(window_, WM_ALARMS_CHANGED);

  ASSERT_EQ(list_->GetItemCount(), 6);
  // The alarm column joins the number and the text with a space; an empty text still leaves the
  // space, as in "10 ".
  EXPECT_EQ(Column(list_, 1), (std::vector<QString>{"4711 Fire hall", "10 ", "33 Gas", "34 Water",
                                                    "35 Slave one", "36 Odd"}));
  EXPECT_EQ(list_->GetItemText(0, 0), "12.12 10:00:01");
  EXPECT_EQ(list_->GetItemText(0, 2), "5f3a0001");
  EXPECT_EQ(list_->GetItemText(0, 3), "Masteralarm");
  EXPECT_EQ(list_->GetItemText(0, 4), "Pending");
  EXPECT_EQ(list_->GetItemText(0, 5), "Alarm (local) running");
  EXPECT_EQ(list_->GetItemText(1, 4), "Slave standing by");
  EXPECT_EQ(list_->GetItemText(2, 5), "Masteralarm (local) successfull");
  EXPECT_EQ(list_->GetItemText(4, 3), "Slavealarm");
  EXPECT_EQ(list_->GetItemText(4, 4), "Alarm on hold (local)");
  EXPECT_EQ(list_->GetItemText(4, 5), "Waiting for reply from Master");
  // The out-of-range statuses 9 and 7 show as empty cells rather than as any of the known texts.
  EXPECT_EQ(list_->GetItemText(5, 4), "");
  EXPECT_EQ(list_->GetItemText(5, 5), "");
  // Row images are indexes into the list's four-entry image list; the first and fifth rows both
  // use index 0.
  EXPECT_EQ(list_->GetItemImage(0), 0);
  EXPECT_EQ(list_->GetItemImage(1), 1);
  EXPECT_EQ(list_->GetItemImage(2), 2);
  EXPECT_EQ(list_->GetItemImage(3), 3);
  EXPECT_EQ(list_->GetItemImage(4), 0);
  // The row images are icons 132, 133, 131 and 130 at 13 x 13.
  EXPECT_EQ(list_->ImageList().size(), 4);
  // Icons cannot be compared directly, so both are rendered at 13 x 13 and their images compared
  // pixel for pixel.
  EXPECT_EQ(list_->ImageList()[2].pixmap(13, 13).toImage(),
            LoadIconResource(IDI_ROW_OK).pixmap(13, 13).toImage());
  EXPECT_EQ(list_->iconSize(), QSize(13, 13));

  // A second refresh after a change rebuilds the whole list.
  FillTable({Entry(50, "Only", "d", "r", 0, 0, 0)});
  // Calling the handler directly on this thread does what the notifier does, and the old six rows
  // are gone, not merged.
  window_.HandleWindowMessage(WM_ALARMS_CHANGED);
  EXPECT_EQ(list_->GetItemCount(), 1);
}

TEST_F(MasterDlgTest, ListShowsSixteenNewestSlotsOnly) {
  std::vector<AlarmEntry> entries;
  // Twenty entries with ids 100 to 119 go in; only sixteen rows come out, the last holding id 115,
  // so ids 116 to 119 are not listed.
  for (int i = 0; i < 20; ++i) entries.push_back(Entry(100 + i, "a", "d", "r", 0, 0, 0));
  FillTable(entries);
  window_.RefreshAlarmList();
  ASSERT_EQ(list_->GetItemCount(), 16);
  EXPECT_EQ(list_->GetItemText(15, 1), "115 a");
}

TEST_F(MasterDlgTest, SortAlarmAscendingDescendingThenDate) {
  FillTable({Entry(20, "b", "03", "r1", 0, 0, 0), Entry(300, "a", "01", "r2", 0, 1, 0),
             Entry(1000, "c", "02", "r3", 0, 2, 0), Entry(20, "a", "05", "r4", 0, 3, 1),
             Entry(50, "z", "04", "r5", 0, 4, 0)});
  window_.RefreshAlarmList();
  std::map<QString, std::pair<QString, int>> rowOf;  // reference -> alarm text, image
  for (int r = 0; r < list_->GetItemCount(); ++r)
    rowOf[list_->GetItemText(r, 2)] = {list_->GetItemText(r, 1), list_->GetItemImage(r)};

  // The comparison is byte by byte: "1000 c" comes before "20 a" because '1' is less than '2', and
  // "20 a" before "20 b" on the last byte.
  ClickHeader(list_, 1, Qt::LeftButton);
  EXPECT_TRUE(window_.SortAscending());
  EXPECT_EQ(Column(list_, 1), (std::vector<QString>{"1000 c", "20 a", "20 b", "300 a", "50 z"}));
  // A second click on the same column flips the direction; with no equal texts, descending is the
  // exact reverse.
  ClickHeader(list_, 1, Qt::LeftButton);
  EXPECT_FALSE(window_.SortAscending());
  EXPECT_EQ(Column(list_, 1), (std::vector<QString>{"50 z", "300 a", "20 b", "20 a", "1000 c"}));
  // A click on another column starts again ascending, on that column.
  ClickHeader(list_, 0, Qt::LeftButton);
  EXPECT_TRUE(window_.SortAscending());
  EXPECT_EQ(window_.SortColumn(), 0);
  EXPECT_EQ(Column(list_, 0), (std::vector<QString>{"01", "02", "03", "04", "05"}));
  // Every row moved whole: reference, alarm text and image still belong together.
  for (int r = 0; r < list_->GetItemCount(); ++r) {
    // The reference is unique per row, so it finds the alarm text and image the row had before
    // sorting.
    auto expected = rowOf[list_->GetItemText(r, 2)];
    EXPECT_EQ(list_->GetItemText(r, 1), expected.first);
    EXPECT_EQ(list_->GetItemImage(r), expected.second);
  }
  // A refresh restores table order but keeps column and direction.
  window_.RefreshAlarmList();
  EXPECT_EQ(list_->GetItemText(0, 0), "03");
  ClickHeader(list_, 0, Qt::LeftButton);
  EXPECT_FALSE(window_.SortAscending());
  EXPECT_EQ(Column(list_, 0), (std::vector<QString>{"05", "04", "03", "02", "01"}));
}

TEST_F(MasterDlgTest, TextsCompareAsBytesSoTenComesBeforeNine) {
  FillTable({Entry(11, "x", "9", "Ab", 0, 0, 0), Entry(12, "x", "10", "ab", 0, 0, 0),
             Entry(13, "x", "100", "B", 0, 0, 0)});
  window_.RefreshAlarmList();
  ClickHeader(list_, 0, Qt::LeftButton);
  // As bytes, "10" is a prefix of "100" and so comes first, and both come before "9".
  EXPECT_EQ(Column(list_, 0), (std::vector<QString>{"10", "100", "9"}));
  ClickHeader(list_, 2, Qt::LeftButton);  // case matters: upper case before lower case
  // 'A' and 'B' are smaller bytes than 'a', so "Ab" and "B" both precede "ab".
  EXPECT_EQ(Column(list_, 2), (std::vector<QString>{"Ab", "B", "ab"}));
}

TEST_F(MasterDlgTest, SortMatchesAnOrderedCopyForManyTables) {
  // Quicksort against std::sort on byte strings for tables with repeats, runs and reversals.
  for (int seed = 1; seed <= 30; ++seed) {
    std::vector<AlarmEntry> entries;
    // Each seed scrambles into its own repeatable sequence, so a failing seed can be rerun alone.
    unsigned state = static_cast<unsigned>(seed) * 2654435761u;
    // seed % 17 gives lists of 0 to 16 rows, so empty and one-row lists are tested too.
    int rows = seed % 17;
    for (int i = 0; i < rows; ++i) {
      state = state * 1103515245u + 12345u;
      char date[16];
      // Dates take only the values 0 to 6, so most lists hold repeated texts.
      snprintf(date, sizeof date, "%u", (state >> 16) % 7);
      char ref[16];
      snprintf(ref, sizeof ref, "r%d", i);
      entries.push_back(Entry(10 + i, "n", date, ref, 0, 0, 0));
    }
    FillTable(entries);
    window_.RefreshAlarmList();
    for (bool ascending : {true, false}) {
      // The sort works on rows first to last inclusive; for an empty list last is -1, an empty
      // range.
      window_.SortListByColumn(0, ascending, 0, list_->GetItemCount() - 1);
      std::vector<QString> got = Column(list_, 0), want = got;
      std::sort(want.begin(), want.end(), [&](const QString& a, const QString& b) {
        // std::sort over strcmp of the UTF-8 bytes is the reference order; only column 0 is
        // compared, so the order of equal texts cannot make the two differ.
        int c = strcmp(a.toUtf8().constData(), b.toUtf8().constData());
        return ascending ? c < 0 : c > 0;
      });
      EXPECT_EQ(got, want) << "seed " << seed;
    }
  }
}

TEST_F(MasterDlgTest, RightClickDoesNotSortAndSmallListsStay) {
  FillTable({Entry(20, "b", "2", "r1", 0, 0, 0), Entry(30, "a", "1", "r2", 0, 0, 0)});
  window_.RefreshAlarmList();
  // Only the left button sorts: right and middle clicks leave the rows in place and SortColumn at
  // -1, meaning no column chosen yet.
  ClickHeader(list_, 0, Qt::RightButton);
  EXPECT_EQ(Column(list_, 0), (std::vector<QString>{"2", "1"}));
  EXPECT_EQ(window_.SortColumn(), -1);
  ClickHeader(list_, 0, Qt::MiddleButton);
  EXPECT_EQ(Column(list_, 0), (std::vector<QString>{"2", "1"}));

  FillTable({});
  window_.RefreshAlarmList();
  // A click on an empty list leaves it empty, and two clicks on a one-row list leave that row as
  // it was.
  ClickHeader(list_, 1, Qt::LeftButton);
  EXPECT_EQ(list_->GetItemCount(), 0);
  FillTable({Entry(20, "b", "2", "r1", 0, 0, 0)});
  window_.RefreshAlarmList();
  ClickHeader(list_, 1, Qt::LeftButton);
  ClickHeader(list_, 1, Qt::LeftButton);
  EXPECT_EQ(Column(list_, 1), (std::vector<QString>{"20 b"}));
}

// A gesture on the header between press and release: press at x (viewport coordinates of the
// header), move by dx, release, all with button.
void HeaderGesture(CListCtrl* list, int x, int dx, Qt::MouseButton button) {
  // Raw events are sent so the press, the moves and the release can be shaped one by one;
  // mouseClick cannot move between press and release.
  QWidget* viewport = list->header()->viewport();
  int y = list->header()->height() / 2;
  QPoint from(x, y), to(x + dx, y);
  // The pressed button appears both as the event's button and among the held buttons; the moves
  // report no button of their own but keep it held, as a drag does, and the release holds none.
  QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), button, button,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  // Four moves reach x + dx in quarters; with dx 0 no move is sent and the gesture is a plain
  // click.
  for (int step = 1; step <= 4 && dx != 0; ++step) {
    QPoint at(x + dx * step / 4, y);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, button,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), button,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
}

TEST_F(MasterDlgTest, OnlyAClickOnAHeaderSortsDraggingABorderResizes) {
  // Each gesture names the column it acts on, where it presses, how far it moves, which button it
  // uses, and whether it should sort and by how much it should change the column's width.
  struct Gesture {
    const char* what;
    int column;     // the section pressed in, or the one left of the border pressed
    bool onBorder;  // pressed at offset from the column's right border, else in its middle
    int offset;
    int dx;  // movement before the release
    Qt::MouseButton button;
    bool sorts;
    int widthChange;  // of column
  };
  const Gesture gestures[] = {
      {"left click in the middle", 1, false, 0, 0, Qt::LeftButton, true, 0},
      {"left click with a small wobble", 1, false, 0, 3, Qt::LeftButton, true, 0},
      {"border dragged right from its left side", 1, true, -2, 40, Qt::LeftButton, false, 40},
      {"border dragged right from its right side", 1, true, 2, 40, Qt::LeftButton, false, 40},
      {"border dragged left from its left side", 1, true, -2, -40, Qt::LeftButton, false, -40},
      {"border dragged left from its right side", 1, true, 2, -40, Qt::LeftButton, false, -40},
      {"border pressed and released in place", 2, true, 0, 0, Qt::LeftButton, false, 0},
      {"right click in the middle", 1, false, 0, 0, Qt::RightButton, false, 0},
      {"right button dragged from a border", 1, true, -2, 40, Qt::RightButton, false, 0},
  };
  // Rows out of order, so that any sort would move them.
  FillTable({Entry(20, "b", "2", "r1", 0, 0, 0), Entry(30, "c", "3", "r2", 0, 0, 0),
             Entry(10, "a", "1", "r3", 0, 0, 0)});
  // A fresh window per gesture starts with no sort and default widths; unsorted rows read 2, 3, 1
  // and a sort would give 1, 2, 3.
  for (const Gesture& g : gestures) {
    CMasterDlg fresh;  // no sort yet
    fresh.Create();
    fresh.show();
    fresh.RefreshAlarmList();
    CListCtrl* rows = fresh.AlarmList();
    QHeaderView* header = rows->header();
    int left = header->sectionViewportPosition(g.column), before = header->sectionSize(g.column);
    // For column 1, whose left edge is 95 after the first column, and its width of 120: the middle
    // is 95 + 60 = 155, and the border at 215 is pressed at 213 or at 217.
    int x = g.onBorder ? left + before + g.offset : left + before / 2;
    HeaderGesture(rows, x, g.dx, g.button);
    // A 3-pixel wobble still leaves the width alone and sorts; a drag from either side of a border
    // resizes by the full move and does not sort.
    EXPECT_EQ(header->sectionSize(g.column) - before, g.widthChange) << g.what;
    if (g.sorts) {
      EXPECT_EQ(fresh.SortColumn(), g.column) << g.what;
      EXPECT_EQ(Column(rows, 0), (std::vector<QString>{"1", "2", "3"})) << g.what;
    } else {
      EXPECT_EQ(fresh.SortColumn(), -1) << g.what;
      EXPECT_EQ(Column(rows, 0), (std::vector<QString>{"2", "3", "1"})) << g.what;
    }
  }
}

// The light tests write host entries into the WDog_ALPHA section, named after the computer name
// set in SetUp.
class LightsTest : public MasterDlgTest {
 protected:
  // Host n gets numbered keys built by IniKey; a null field writes no key, so a host can lack its
  // name or last loss.
  void Host(int n, const char* ip, const char* name, const char* status, const char* loss,
            const char* lastLoss) {
    char key[32];
    auto put = [&](const char* format, const char* value) {
      if (!value) return;
      IniKey(key, sizeof key, format, n);
      WriteIni(kDedurevadIni, "WDog_ALPHA", key, value);
    };
    put(kKeyHostIp, ip);
    put(kKeyHostName, name);
    put(kKeyHostStatus, status);
    put(kKeyHostLossCnt, loss);
    put(kKeyLastLoss, lastLoss);
  }
  // Light(k) and Name(k) are the k-th light and its name label, counting from slot 0.
  QLabel* Light(int k) { return window_.Item<QLabel>(IDC_LIGHT_FIRST + k); }
  QString Tip(QWidget* tool) { return window_.ToolTip()->GetText(tool); }
  // The mouse rests on tool: the platform's tooltip request.
  static void Hover(QWidget* tool) {
    QPoint at(2, 2);
    QHelpEvent help(QEvent::ToolTip, at, tool->mapToGlobal(at));
    QApplication::sendEvent(tool, &help);
  }
  QLabel* Name(int k) { return window_.Item<QLabel>(IDC_LIGHT_NAME_FIRST + k); }
  // Both images are converted to RGB32 first, so a difference in pixel format alone cannot make
  // them unequal.
  bool Shows(int k, int bitmap) {
    return Light(k)->pixmap().toImage().convertToFormat(QImage::Format_RGB32) ==
           LoadBitmapResource(bitmap).convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(LightsTest, LightsAndTooltipsFollowTheHostTable) {
  // With the time zone fixed to UTC, the last-loss time formats the same on any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  Host(1, "10.0.0.1", "BETA", "1", "0", nullptr);
  Host(3, "10.0.0.3", "alpha", "1", "0", nullptr);  // the local computer: no light
  Host(4, "10.0.0.4", "GAMMA", "4", "2", nullptr);
  Host(5, "10.0.0.7", nullptr, "0", "1", "43f1c2a0");
  WriteIni(kDedurevadIni, "Server2", "ServerIP", "10.0.0.7");
  WriteIni(kDedurevadIni, "Server2", "ServerName", "DELTA");
  SendFromWorker(window_, WM_HOSTS_CHANGED);

  // Host 3 has no light, so host 4 takes slot 1; host 5 has no name and shows DELTA from the
  // Server2 section, whose ServerIP matches its IP.
  EXPECT_EQ(Name(0)->text(), "BETA");
  EXPECT_TRUE(Shows(0, IDB_GREEN_LIGHT));
  // Status 1 gives the green light and "Connection OK", status 4 the red light and a connection
  // failure, status 0 the grey light and waiting; a missing last loss shows "-".
  EXPECT_EQ(Tip(Light(0)), "Connection OK | IP: 10.0.0.1 \nLoss Count: 0 | Last Loss: -");
  // The name label shows the same tip as its light.
  EXPECT_EQ(Tip(Name(0)), Tip(Light(0)));
  EXPECT_EQ(Name(1)->text(), "GAMMA");
  EXPECT_TRUE(Shows(1, IDB_RED_LIGHT));
  EXPECT_EQ(Tip(Light(1)),
            "Failed to connect to server | IP: 10.0.0.4 \nLoss Count: 2 | Last Loss: -");
  EXPECT_EQ(Name(2)->text(), "DELTA");
  EXPECT_TRUE(Shows(2, IDB_GREY_LIGHT));
  EXPECT_EQ(Tip(Light(2)),
            "Waiting for watch-dog | IP: 10.0.0.7 \nLoss Count: 1 | "
            "Last Loss: 14.02.2006 11:44:32");
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(Light(k)->isHidden()) << k;
    EXPECT_FALSE(Name(k)->isHidden()) << k;
  }
  // Only three hosts remain, so slots 3 to 8 stay hidden with their names.
  for (int k = 3; k < 9; ++k) {
    EXPECT_TRUE(Light(k)->isHidden()) << k;
    EXPECT_TRUE(Name(k)->isHidden()) << k;
  }
  // A later change of the table: one host gone, the lights follow.
  Host(1, "", nullptr, nullptr, nullptr, nullptr);
  window_.HandleWindowMessage(WM_HOSTS_CHANGED);
  EXPECT_EQ(Name(0)->text(), "GAMMA");
  EXPECT_TRUE(Light(2)->isHidden());
}

TEST_F(LightsTest, LightTipsAreYellowWithWiderMarginsAndWrapAt400Pixels) {
  // The platform's tooltip palette is kept, to show later that the yellow belongs only to the
  // light tips.
  const QPalette platformTips = QToolTip::palette();
  Host(1, "10.0.0.1", "BETA", "2", "7", nullptr);
  window_.RefreshServerLights();
  CToolTipCtrl* tips = window_.ToolTip();
  EXPECT_EQ(tips->GetMaxTipWidth(), 400);
  // The platform margin is the frame width plus one; the light tips add 2 pixels on every side.
  int platformMargin = 1 + window_.style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth);
  EXPECT_EQ(tips->GetMargin(), QMargins(platformMargin + 2, platformMargin + 2, platformMargin + 2,
                                        platformMargin + 2));

  // Resting on the name shows its two lines, as written, in black on yellow.
  Hover(Name(0));
  ASSERT_TRUE(tips->IsTipShown());
  QLabel* tip = tips->TipWindow();
  EXPECT_EQ(tip->text(),
            "Failed to connect to server | IP: 10.0.0.1 \nLoss Count: 7 | Last Loss: -");
  EXPECT_FALSE(tip->wordWrap());
  // The tip is the control's own label window, so the platform's tooltip must not appear alongside
  // it.
  EXPECT_FALSE(QToolTip::isVisible());  // not the platform's tooltip as well
  // A black border of one pixel, yellow inside it, the text black, no ink within the widened
  // margin.
  QImage picture = tip->grab().toImage();
  QDir().mkpath(DEDUREVAD_SCREENSHOT_DIR);
  EXPECT_TRUE(picture.save(QString(DEDUREVAD_SCREENSHOT_DIR) + "/light_tooltip.png"));
  const int w = picture.width(), h = picture.height();
  // The corners and the middles of the top and left edges lie on the 1-pixel black border.
  for (QPoint p : {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(w / 2, 0), QPoint(0, h / 2)})
    EXPECT_EQ(Pixel(picture, p.x(), p.y()), 0x000000u) << p.x() << "," << p.y();
  const QMargins m = tips->GetMargin();
  int left = w, top = h, black = 0;
  // The scan skips the border; dark pixels count as text ink, and the first pixel that is not
  // yellow must lie past the border and the margin.
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      QRgb c = Pixel(picture, x, y);
      if (qRed(c) < 0x40 && qGreen(c) < 0x40 && qBlue(c) < 0x40) ++black;  // ink of the text
      if (c != 0xFFFF00u) {
        left = std::min(left, x);
        top = std::min(top, y);
      }
    }
  EXPECT_GT(black, 20);
  EXPECT_GE(left, 1 + m.left());
  EXPECT_GE(top, 1 + m.top());
  // A pixel halfway into the left margin must still be plain yellow.
  EXPECT_EQ(Pixel(picture, 1 + m.left() / 2, h / 2), 0xFFFF00u);
  // Other tooltips of the program keep the platform's colours.
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase),
            platformTips.color(QPalette::ToolTipBase));
  EXPECT_NE(QToolTip::palette().color(QPalette::ToolTipBase), QColor(255, 255, 0));

  // A text wider than 400 pixels wraps at 400: a text area of 400 pixels (and the one pixel
  // the label keeps), as many lines as the text needs at that width.
  QString longText;
  // Twelve copies of the phrase, trimmed at the end, are far wider than 400 pixels.
  for (int i = 0; i < 12; ++i) longText += "Failed to connect to server ";
  longText = longText.trimmed();
  const QFontMetrics fm(tip->font());
  tips->UpdateTipText(longText, Light(0));
  Hover(Light(0));
  EXPECT_TRUE(tip->wordWrap());
  // The width is the margins, 2 border pixels and a text area of 400 plus the one pixel the label
  // keeps.
  EXPECT_EQ(tip->width() - m.left() - m.right() - 2, 401);
  // The text height over the line spacing gives the number of lines, which must be at least the
  // text's width divided by 400, plus one.
  int lines = (tip->height() - m.top() - m.bottom() - 2) / fm.lineSpacing();
  EXPECT_GE(lines, fm.horizontalAdvance(longText) / 400 + 1);
  EXPECT_GE(tip->height(), m.top() + m.bottom() + 2 + lines * fm.height());

  // Leaving the light takes the tip away.
  QEvent leave(QEvent::Leave);
  // A Leave event on the light hides the tip.
  QApplication::sendEvent(Light(0), &leave);
  EXPECT_FALSE(tips->IsTipShown());
}

TEST_F(MasterDlgTest, AltSpaceOpensTheSystemMenuWithAboutAtTheTopLeft) {
  window_.activateWindow();
  // The window must be the active one for Alt+Space to reach it.
  QApplication::setActiveWindow(&window_);
  list_->setFocus();
  QTest::keyClick(list_, Qt::Key_Space, Qt::AltModifier);
  QMenu* menu = window_.SystemMenu();
  ASSERT_TRUE(menu->isVisible());
  // The menu opens at the window's top-left corner, within 2 pixels counted along both axes.
  EXPECT_LE((menu->pos() - window_.mapToGlobal(QPoint(0, 0))).manhattanLength(), 2);
  bool about = false;
  for (QAction* a : menu->actions()) about = about || a->text() == "About zqamaster...";
  EXPECT_TRUE(about);
  menu->hide();
}

TEST_F(LightsTest, WatchdogOffHidesTheGroupAndAllEighteenControls) {
  // Interval 0 hides the group and every id from 1030 to 1047, eighteen in all, while the alarm
  // list stays visible.
  g_settings.WDogIntervalMin = 0;
  window_.AfterControllerStart(true);
  EXPECT_TRUE(window_.GetDlgItem(IDC_WATCHDOG_GROUP)->isHidden());
  for (int id = 1030; id <= 1047; ++id) EXPECT_TRUE(window_.GetDlgItem(id)->isHidden()) << id;
  EXPECT_FALSE(window_.GetDlgItem(IDC_ALARM_LIST)->isHidden());
}

TEST_F(LightsTest, WatchdogOnKeepsTheGroup) {
  g_settings.WDogIntervalMin = 1;
  window_.AfterControllerStart(true);
  EXPECT_FALSE(window_.GetDlgItem(IDC_WATCHDOG_GROUP)->isHidden());
}

TEST_F(MasterDlgTest, ExitEnterAndCloseAskTheQuestionNoKeepsRunning) {
  // Exit, Return in the list, close() and the close system command must each ask the same
  // question.
  std::vector<std::function<void()>> ways = {
      [&] { QTest::mouseClick(window_.GetDlgItem(IDC_EXIT), Qt::LeftButton); },
      [&] { QTest::keyClick(list_, Qt::Key_Return); },
      [&] { window_.close(); },
      [&] { window_.OnSysCommand(SC_CLOSE); },
  };
  for (size_t i = 0; i < ways.size(); ++i) {
    // The recorder answers the next box with the queued IDNO, so each way should add one box and
    // leave the window open.
    boxes_.Queue(IDNO);
    ways[i]();
    ASSERT_EQ(boxes_.requests().size(), i + 1);
    const MessageBoxRequest& box = boxes_.requests().back();
    EXPECT_EQ(box.text,
              "Do you really want to close the master/slave controller ?\nThis program is needed "
              "for the master / slave functionality !");
    EXPECT_EQ(box.caption, "Please confirm ...");
    // The type is compared whole: Yes/No buttons, the question icon and No as the default.
    EXPECT_EQ(box.type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_TRUE(window_.isVisible()) << i;
    EXPECT_EQ(g_bRunning.load(), 1);
  }
}

TEST_F(MasterDlgTest, YesClearsTheRunFlagAndEndsTheWindow) {
  // With Yes queued, the window ends with IDOK and the run flag drops to 0.
  boxes_.Queue(IDYES);
  QTest::mouseClick(window_.GetDlgItem(IDC_EXIT), Qt::LeftButton);
  EXPECT_FALSE(window_.isVisible());
  EXPECT_EQ(window_.result(), IDOK);
  EXPECT_EQ(g_bRunning.load(), 0);
}

TEST_F(MasterDlgTest, EscapeEndsAtOnceWithoutTheQuestion) {
  // Escape skips the question: the window ends with IDCANCEL and the run flag stays 1.
  QTest::keyClick(list_, Qt::Key_Escape);
  EXPECT_FALSE(window_.isVisible());
  EXPECT_EQ(window_.result(), IDCANCEL);
  EXPECT_TRUE(boxes_.requests().empty());
  EXPECT_EQ(g_bRunning.load(), 1);
}

TEST_F(MasterDlgTest, AboutFromTheButtonAndFromTheSystemMenu) {
  int opened = 0;
  QString title, version;
  // The About box is modal and runs its own event loop, so this timer callback fires inside it;
  // with no modal widget it returns without counting.
  auto closeAbout = [&] {
    auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
    if (!about) return;
    ++opened;
    title = about->windowTitle();
    for (QLabel* label : about->findChildren<QLabel*>())
      if (label->text().contains("Version")) version = label->text();
    QTest::keyClick(about, Qt::Key_Return);  // OK is its default button
  };
  // The timer is set before the click because the click does not return until the About box has
  // closed.
  QTimer::singleShot(50, closeAbout);
  QTest::mouseClick(window_.GetDlgItem(IDC_ABOUT), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(title, "About Dedurevad");
  EXPECT_TRUE(version.contains("Version 2.5"));

  QMenu* menu = window_.SystemMenu();
  ASSERT_NE(menu, nullptr);
  QAction* entry = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "About zqamaster...") entry = a;
  ASSERT_NE(entry, nullptr);
  QTimer::singleShot(50, closeAbout);
  // trigger opens the About box and waits as the button did; afterwards the main window is still
  // open and no box was asked for.
  entry->trigger();
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(window_.isVisible());
  EXPECT_TRUE(boxes_.requests().empty());
}

TEST_F(MasterDlgTest, SystemMenuOnTheWindowButNotOnTheList) {
  // A point near the bottom-left corner lies on the window outside the list, where a context menu
  // request opens the system menu.
  QPoint onFrame(5, window_.height() - 5);
  QContextMenuEvent frameClick(QContextMenuEvent::Mouse, onFrame, window_.mapToGlobal(onFrame));
  QApplication::sendEvent(&window_, &frameClick);
  EXPECT_TRUE(window_.SystemMenu()->isVisible());
  window_.SystemMenu()->hide();
  QWidget* viewport = list_->viewport();
  QPoint inList = viewport->mapTo(&window_, QPoint(10, 10));
  QContextMenuEvent listClick(QContextMenuEvent::Mouse, inList, window_.mapToGlobal(inList));
  // The same request from inside the list leaves the system menu closed.
  QApplication::sendEvent(&window_, &listClick);
  EXPECT_FALSE(window_.SystemMenu()->isVisible());
}

TEST_F(MasterDlgTest, ButtonsCarryTheirPictures) {
  auto* about = window_.Item<CImageButton>(IDC_ABOUT);
  // About shows only its 44 x 22 picture; Exit shows its text with the picture 4 pixels from the
  // left.
  EXPECT_EQ(about->NormalBitmap().size(), QSize(44, 22));
  EXPECT_TRUE(about->Layout(about->rect(), 0).hasPicture);
  EXPECT_FALSE(about->Layout(about->rect(), 0).hasText);
  auto* exit = window_.Item<CImageButton>(IDC_EXIT);
  EXPECT_EQ(exit->text(), "Exit");
  EXPECT_EQ(exit->Layout(exit->rect(), 0).picture.x(), 4);
  EXPECT_FALSE(window_.windowIcon().isNull());
}

TEST_F(MasterDlgTest, ScreenshotsOfTheMainWindowAndTheAboutBox) {
  FillTable(
      {Entry(4711, "Fire hall", "12.12 10:00:01", "5f3a0001", 0, SS_STANDING_BY, MS_RUNNING),
       Entry(4712, "Flood", "12.12 09:58:40", "5f3a0002", 0, SS_CANCELLED, MS_SUCCESS),
       Entry(4713, "Gas leak", "12.12 09:51:02", "5f3a0003", 0, SS_NOT_CONFIRMED, MS_FAILED),
       Entry(5001, "Slave alarm", "12.12 09:40:00", "5f3a0004", 5, SS_PENDING, MS_WAIT_MASTER)});
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostIp1", "10.0.0.2");
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostName1", "BETA");
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostStatus1", "1");
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostIp2", "10.0.0.3");
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostName2", "GAMMA");
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostStatus2", "2");
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostIp3", "10.0.0.4");
  WriteIni(kDedurevadIni, "WDog_ALPHA", "HostName3", "DELTA");
  // Controller start, list and lights are all brought up to date, and events run for 50 ms so the
  // window has painted before it is grabbed.
  window_.AfterControllerStart(true);
  window_.RefreshAlarmList();
  window_.RefreshServerLights();
  ProcessEventsFor(50);
  QDir().mkpath(DEDUREVAD_SCREENSHOT_DIR);
  QImage main = window_.grab().toImage();
  EXPECT_EQ(main.size(), window_.size());
  EXPECT_TRUE(main.save(QString(DEDUREVAD_SCREENSHOT_DIR) + "/main_window.png"));
  // The About box is created with the main window as its parent and shown without being made
  // modal, so it can be grabbed right away.
  CAboutDlg about(&window_);
  about.Create();
  about.show();
  ProcessEventsFor(50);
  EXPECT_TRUE(about.grab().toImage().save(QString(DEDUREVAD_SCREENSHOT_DIR) + "/about_box.png"));
}

}  // namespace
