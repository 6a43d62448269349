// CSettingsDlg: building the tree, showing pages in the page area, the veto of a tree switch
// while the current page holds a bad entry, OK and Cancel over the opened pages.
#include "ui/settings/settings_dlg.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "ui/controls/gradient_static.h"
#include "ui/controls/image_button.h"
#include "ui/framework/message_box.h"
#include "ui/resources/images.h"
#include "ui/settings/prefs_sub_dlg.h"
#include "ui/settings/redundancy_dlg.h"
#include "ui/settings/settings_templates.h"

namespace {

// The tree item's PageEntry pointer is stored in this role as a quintptr.
constexpr int kEntryRole = Qt::UserRole;      // the item's PageEntry
constexpr int kImageRole = Qt::UserRole + 1;  // the item's image index

// The tree's selection model with the "selection about to change" notification: every change
// of the current item or of the selection to another item is first put to the dialog, which
// may refuse it. A view makes several calls for one click or key; the answer for one target is
// kept until the event that asked for it has been handled, so the user is asked once.
class TreeSelectionGuard : public QItemSelectionModel {
 public:
  // changing is called to ask whether the current page may be left; false refuses the change.
  TreeSelectionGuard(QAbstractItemModel* model, std::function<bool()> changing, QObject* parent)
      : QItemSelectionModel(model, parent), changing_(std::move(changing)) {}

  using QItemSelectionModel::select;

  // A refused change leaves both the current item and the tree unchanged.
  void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
    if (!Allowed(index, true)) return;
    QItemSelectionModel::setCurrentIndex(index, command);
  }

  void select(const QItemSelection& selection, SelectionFlags command) override {
    const QModelIndexList indexes = selection.indexes();
    // The first index of the selection stands for the whole change.
    if (!indexes.isEmpty() && !Allowed(indexes.first(), false)) return;
    QItemSelectionModel::select(selection, command);
  }

 private:
  // An invalid index, or a move within the current row, is always allowed without asking.
  // setCurrentIndex asks every time. A select aimed at the target just decided within the same
  // event reuses that answer, so one click asks the user only once.
  bool Allowed(const QModelIndex& index, bool askAgain) {
    if (!index.isValid()) return true;
    const QModelIndex target = index.siblingAtColumn(0);
    if (target == currentIndex().siblingAtColumn(0)) return true;
    if (!askAgain && decided_.isValid() && decided_ == target) return allowed_;
    allowed_ = changing_();
    // The zero-time timer clears the kept answer once the event loop returns, so the next click
    // asks again. It is only started when no answer is pending.
    if (!decided_.isValid())
      QTimer::singleShot(0, this, [this] { decided_ = QPersistentModelIndex(); });
    decided_ = target;
    return allowed_;
  }

  // Set by the dialog to OnSelChanging.
  std::function<bool()> changing_;
  // The target of the last question; it is invalid when no answer is kept.
  QPersistentModelIndex decided_;
  // The answer given for decided_.
  bool allowed_ = true;
};

// The pointer stays valid while the dialog owns its entries; the destructor deletes them.
PageEntry* EntryOf(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  return reinterpret_cast<PageEntry*>(item->data(0, kEntryRole).value<quintptr>());
}

}  // namespace

// The window title stays "Untitled" unless SetTitle is called before the dialog is created.
CSettingsDlg::CSettingsDlg(QWidget* parent)
    : CDialog(SettingsTemplate(IDD_SETTINGS), parent), m_strTitle(QStringLiteral("Untitled")) {
  SetCommandHandler(IDC_GENERAL_SETTINGS, [this] { OnGeneralSettings(); });
}

CSettingsDlg::~CSettingsDlg() {
  // Only the entries are deleted here; the pages themselves are not.
  for (PageEntry* entry : m_pages) delete entry;
}

bool CSettingsDlg::AddPage(CPrefsSubDlg* page, const QString& caption, bool inTree, int local,
                           CPrefsSubDlg* parentPage) {
  // Pages can only be added before the dialog is created; afterwards the call does nothing and
  // returns false.
  if (IsCreated()) return false;
  // A null page gets template 0.
  unsigned templateId = page ? page->TemplateIdOfPage() : 0;
  m_pages.push_back(new PageEntry{page, templateId, parentPage, caption, inTree, local});
  return true;
}

// Returns null for any index out of range, so callers can pass m_nCurrentPage before any page has
// been shown.
const PageEntry* CSettingsDlg::Page(int index) const {
  if (index < 0 || index >= PageCount()) return nullptr;
  return m_pages[static_cast<size_t>(index)];
}

QTreeWidget* CSettingsDlg::Tree() const {
  return Item<QTreeWidget>(IDC_PREFS_TREE);
}

CGradientStatic* CSettingsDlg::CaptionBar() const {
  return Item<CGradientStatic>(IDC_PREFS_CAPTION);
}

// Null for pages that are not in the tree, or before FillTree has run.
QTreeWidgetItem* CSettingsDlg::TreeItem(const CPrefsSubDlg* page) const {
  auto it = m_treeItems.find(page);
  return it == m_treeItems.end() ? nullptr : it->second;
}

// -1 for a null item or an item without an image.
int CSettingsDlg::TreeItemImage(const QTreeWidgetItem* item) {
  if (!item) return -1;
  QVariant v = item->data(0, kImageRole);
  return v.isValid() ? v.toInt() : -1;
}

// A linear search; -1 when the page was never added.
int CSettingsDlg::IndexOf(const CPrefsSubDlg* page) const {
  for (int i = 0; i < PageCount(); ++i)
    if (m_pages[static_cast<size_t>(i)]->page == page) return i;
  return -1;
}

// Installs the selection guard and works out the page area. It sets up the title and buttons,
// loads the tree images and fills the tree, then shows page 0 and expands the first top-level
// item.
bool CSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  QTreeWidget* tree = Tree();
  if (tree) {
    // Hot tracking of the item under the mouse.
    tree->setMouseTracking(true);
    tree->setAttribute(Qt::WA_Hover);
    // The tree's own current-item signal is tied to its first selection model, so the
    // change is taken from the guard's signal.
    QItemSelectionModel* old = tree->selectionModel();
    auto* guard = new TreeSelectionGuard(
        tree->model(), [this] { return OnSelChanging(nullptr); }, tree);
    tree->setSelectionModel(guard);
    // setSelectionModel does not delete the model it replaces, so the old one is deleted here.
    delete old;
    // The current item is read from the tree rather than from the signal's index, so OnSelChanged
    // gets the QTreeWidgetItem it looks up.
    connect(guard, &QItemSelectionModel::currentChanged, this,
            [this, tree](const QModelIndex&, const QModelIndex&) {
              OnSelChanged(tree->currentItem());
            });
  }
  if (QWidget* frame = GetDlgItem(IDC_PREFS_PAGE_FRAME))
    m_rectPage = frame->geometry().adjusted(2, 2, -2, -2);
  setWindowTitle(m_strTitle);

  auto* ok = Item<CImageButton>(IDOK);
  if (ok) {
    ok->SetIconImage(IDI_OK, 18, 18);
    ok->SetDefaultButton(true);
    // OK is the default button.
    SetDefID(IDOK);
  }
  if (auto* cancel = Item<CImageButton>(IDCANCEL)) cancel->SetIconImage(IDI_CANCEL, 18, 18);
  if (auto* general = Item<CImageButton>(IDC_GENERAL_SETTINGS))
    general->SetIconImage(IDI_SETTINGS, 18, 18);

  if (CGradientStatic* bar = CaptionBar()) {
    bar->m_faceName = QStringLiteral("Verdana");
    bar->m_textHeight = 14;
    bar->m_textWeight = 700;
    // The caption text takes the palette's button colour.
    bar->m_textColor = palette().color(QPalette::Button);
    bar->m_caption = QString();
  }

  // FillTree picks from this list by the kTreeImage constants, so the order here has to match
  // their values.
  m_treeImages = {LoadIconResource(IDI_TREE_REMOTE), LoadIconResource(IDI_TREE_GROUP),
                  LoadIconResource(IDI_TREE_LOCAL)};
  if (tree) tree->setIconSize(QSize(16, 16));
  // The tree is filled first, so that ShowPage(0) can select the page's item.
  FillTree();
  // m_nCurrentPage changes only when the page could be shown; this order holds everywhere the
  // dialog shows a page.
  if (ShowPage(0)) m_nCurrentPage = 0;
  if (tree && tree->topLevelItemCount() > 0) tree->topLevelItem(0)->setExpanded(true);
  return true;
}

// A page gets a child item only if its parent page already has one, that is, if the parent was
// added earlier. Otherwise it becomes a top-level item. A page without a parent gets the group
// image; local == 1 gets the local image; any other value gets the remote image.
void CSettingsDlg::FillTree() {
  QTreeWidget* tree = Tree();
  if (!tree) return;
  for (PageEntry* entry : m_pages) {
    if (!entry->inTree) continue;
    QTreeWidgetItem* parentItem = entry->parentPage ? TreeItem(entry->parentPage) : nullptr;
    auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tree);
    item->setText(0, entry->caption);
    item->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
    int image = !entry->parentPage ? kTreeImageGroup
                                   : (entry->local == 1 ? kTreeImageLocal : kTreeImageRemote);
    item->setData(0, kImageRole, image);
    item->setIcon(0, m_treeImages.value(image));
    // Keyed by page pointer for TreeItem; entries not in the tree get no key.
    m_treeItems[entry->page] = item;
  }
}

void CSettingsDlg::FocusPage(CPrefsSubDlg* page) {
  // As the dialog manager does: back to the control that had the focus last, else the first
  // control that takes the focus.
  QWidget* target = page->focusWidget();
  if (!target) {
    for (QWidget* w : page->Controls()) {
      // Hidden or disabled controls, and controls that take no tab focus, are skipped.
      if (!w->isHidden() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        target = w;
        break;
      }
    }
  }
  if (target)
    target->setFocus(Qt::OtherFocusReason);
  else
    page->setFocus(Qt::OtherFocusReason);
}

// Clears the caption and hides the current page, then shows the page at index, creating it the
// first time it is shown. It sets the caption and selects the page's tree item. It returns false
// for an index out of range or an entry without a page. The caller updates m_nCurrentPage.
bool CSettingsDlg::ShowPage(int index) {
  CGradientStatic* bar = CaptionBar();
  if (bar) bar->SetWindowText(QString());
  if (const PageEntry* current = Page(m_nCurrentPage)) {
    if (current->page && current->page->IsCreated()) current->page->hide();
  }
  const PageEntry* entry = Page(index);
  if (!entry || !entry->page) return false;
  if (bar) bar->SetWindowText(entry->caption);
  CPrefsSubDlg* page = entry->page;
  if (!page->IsCreated()) page->CreateChild(this);
  if (page->IsCreated()) {
    // Size limits from the page's template are lifted so that setGeometry can fit the page to the
    // page area.
    page->setMinimumSize(0, 0);
    page->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    page->setGeometry(m_rectPage);
    page->show();
    page->raise();
    FocusPage(page);
  }
  if (QTreeWidgetItem* item = TreeItem(page)) {
    // While this flag is set, OnSelChanging allows the change without validating, and OnSelChanged
    // ignores it. The tree's current item then follows the page without a second, posted ShowPage.
    m_bSelectingPage = true;
    Tree()->setCurrentItem(item);
    m_bSelectingPage = false;
  }
  return true;
}

// Leaving the current page is allowed while a page is being selected from code, when validation on
// change is off, or when the current page has not been created yet. Otherwise the page has to
// validate. On failure the focus is posted back: to the control in this dialog that has it, else
// to the bad field.
bool CSettingsDlg::OnSelChanging(QTreeWidgetItem*) {
  if (m_bSelectingPage || !m_bValidateOnChange) return true;
  const PageEntry* current = Page(m_nCurrentPage);
  if (!current || !current->page || !current->page->IsCreated()) return true;
  QWidget* field = nullptr;
  if (current->page->ValidatePage(&field)) return true;
  QWidget* focus = QApplication::focusWidget();
  // isAncestorOf checks that the focus is inside this dialog.
  if (!focus || !isAncestorOf(focus)) focus = field;
  PostPrefsMessage(WM_PREFS_SETFOCUS, 0, focus);
  return false;
}

void CSettingsDlg::OnSelChanged(QTreeWidgetItem* item) {
  // ShowPage sets m_bSelectingPage around its own selection of the item, so this only reacts to
  // clicks and keys.
  if (m_bSelectingPage) return;  // ShowPage is showing that page already
  PageEntry* entry = EntryOf(item);
  if (!entry) return;
  for (int i = 0; i < PageCount(); ++i) {
    if (m_pages[static_cast<size_t>(i)] == entry) {
      // The switch is posted, so the page changes only after the tree has finished handling the
      // selection change.
      if (i != m_nCurrentPage) PostPrefsMessage(WM_PREFS_SHOWPAGE, i);
      return;
    }
  }
}

// Runs the handler later from the event loop, after the current event. QPointer turns a window
// destroyed before then into null, which OnSetFocusMessage ignores.
void CSettingsDlg::PostPrefsMessage(unsigned msg, int pageIndex, QWidget* window) {
  QPointer<QWidget> target(window);
  QMetaObject::invokeMethod(
      this,
      [this, msg, pageIndex, target] {
        if (msg == WM_PREFS_SHOWPAGE)
          OnShowPageMessage(pageIndex);
        else if (msg == WM_PREFS_SETFOCUS)
          OnSetFocusMessage(target.data());
      },
      Qt::QueuedConnection);
}

int CSettingsDlg::OnShowPageMessage(int pageIndex) {
  // The same order as in OnInitDialog: the index is kept only if the page was shown.
  if (ShowPage(pageIndex)) m_nCurrentPage = pageIndex;
  return 0;
}

int CSettingsDlg::OnSetFocusMessage(QWidget* window) {
  if (window) window->setFocus(Qt::OtherFocusReason);
  return 0;
}

bool CSettingsDlg::PreTranslateKey(QKeyEvent* event) {
  // Keys being delivered to a page are not handled here.
  if (IsDeliveringPageKey()) return false;
  // Escape stops here and never reaches CDialog::PreTranslateKey.
  if (event->key() == Qt::Key_Escape) return true;
  return CDialog::PreTranslateKey(event);
}

// First every created page is validated, in index order. At the first failure, that page is shown,
// its field focused, nothing is saved and the dialog stays open. Only when all pass is each
// created page saved and the dialog ended. Pages that were never opened are not saved, so their
// slots keep what the file holds.
void CSettingsDlg::OnOK() {
  for (int i = 0; i < PageCount(); ++i) {
    CPrefsSubDlg* page = m_pages[static_cast<size_t>(i)]->page;
    if (!page || !page->IsCreated()) continue;
    QWidget* field = nullptr;
    if (page->ValidatePage(&field)) continue;
    if (ShowPage(i)) m_nCurrentPage = i;
    if (field) field->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Pages are saved in index order: the list page, then server pages 1 onward.
  for (PageEntry* entry : m_pages)
    if (entry->page && entry->page->IsCreated()) entry->page->OnOK();
  EndDialog(IDOK);
}

void CSettingsDlg::OnCancel() {
  // Only created pages get OnCancel. Changes already written by the list page's Add and Delete, or
  // by a loss counter reset, stay in the file.
  for (PageEntry* entry : m_pages)
    if (entry->page && entry->page->IsCreated()) entry->page->OnCancel();
  EndDialog(IDCANCEL);
}

void CSettingsDlg::OnGeneralSettings() {
  // Owned by the application's main window, as a dialog without a parent of its own is.
  CRedundancyDlg dlg(parentWidget());
  // The result of the redundancy dialog is not used; no page is read again.
  dlg.DoModal();
}
