// CSettingsDlg: the settings dialog (dialog 129): a tree of pages on the left, the selected
// page under a caption bar on the right; validation on a tree switch and on OK, saving of the
// opened pages on OK, and the General Settings button to the redundancy dialog.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <map>
#include <vector>

#include "ui/framework/dialog.h"

class CGradientStatic;
class CPrefsSubDlg;
class QTreeWidget;
class QTreeWidgetItem;

// Private messages of the settings dialog, handled as queued calls.
constexpr unsigned WM_PREFS_SHOWPAGE = 0x8064;  // WM_APP + 100, wParam: page index
constexpr unsigned WM_PREFS_SETFOCUS = 0x8065;  // WM_APP + 101, wParam: the window to focus

// Images of the tree's image list.
constexpr int kTreeImageRemote = 0;  // icon 138
constexpr int kTreeImageGroup = 1;   // icon 137
constexpr int kTreeImageLocal = 2;   // icon 139

// One page of the dialog, made by AddPage.
struct PageEntry {
  CPrefsSubDlg* page;        // not owned
  unsigned templateId;       // copied from the page
  CPrefsSubDlg* parentPage;  // nullptr: top level
  QString caption;           // tree text and caption bar text
  bool inTree;               // only pages in the tree get an item
  int local;                 // 1: the local computer's own server (tree icon)
};

class CSettingsDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CSettingsDlg(QWidget* parent = nullptr);
  ~CSettingsDlg() override;

  // Appends a page; refused (false) once the dialog window exists. Parents before children.
  bool AddPage(CPrefsSubDlg* page, const QString& caption, bool inTree, int local,
               CPrefsSubDlg* parentPage);
  void SetTitle(const QString& title) { m_strTitle = title; }
  void SetValidateOnChange(bool on) { m_bValidateOnChange = on; }

  // Shows page index in the page area (creating its window on first display). False when the
  // index names no page; the current page is then hidden and the caption bar cleared.
  bool ShowPage(int index);

  int CurrentPage() const { return m_nCurrentPage; }
  int PageCount() const { return static_cast<int>(m_pages.size()); }
  const PageEntry* Page(int index) const;
  QTreeWidget* Tree() const;
  QTreeWidgetItem* TreeItem(const CPrefsSubDlg* page) const;
  // The tree item's image (kTreeImage...), -1 when none.
  static int TreeItemImage(const QTreeWidgetItem* item);
  const QList<QIcon>& TreeImages() const { return m_treeImages; }
  CGradientStatic* CaptionBar() const;
  QRect PageArea() const { return m_rectPage; }

  // The two private messages, queued for this dialog's thread; the handlers return 0.
  void PostPrefsMessage(unsigned msg, int pageIndex, QWidget* window = nullptr);
  int OnShowPageMessage(int pageIndex);
  int OnSetFocusMessage(QWidget* window);

  // Escape never closes the dialog; every other key gets the standard dialog handling.
  bool PreTranslateKey(QKeyEvent* event) override;

  // Selection about to change from the current page to item: true allows it (result 0).
  bool OnSelChanging(QTreeWidgetItem* item);
  // Selection changed: the switch is posted and runs after the tree's notification.
  void OnSelChanged(QTreeWidgetItem* item);

  void OnOK() override;
  void OnCancel() override;
  void OnGeneralSettings();

 protected:
  bool OnInitDialog() override;

 private:
  void FillTree();
  int IndexOf(const CPrefsSubDlg* page) const;
  void FocusPage(CPrefsSubDlg* page);

  std::vector<PageEntry*> m_pages;
  int m_nCurrentPage = -1;
  QRect m_rectPage;
  QString m_strTitle;
  bool m_bValidateOnChange = false;
  std::map<const CPrefsSubDlg*, QTreeWidgetItem*> m_treeItems;
  QList<QIcon> m_treeImages;
  bool m_bSelectingPage = false;  // ShowPage selects the shown page's item itself
};
