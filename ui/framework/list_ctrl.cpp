// The report-style list on QTreeWidget: rows without children, images by index, and header
// clicks that report their mouse button (the sort handler ignores all but the left one).
#include "ui/framework/list_ctrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

namespace {

// The three roles are stored on column 0 of each row.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
constexpr int kStateRole = Qt::UserRole + 3;  // cut, drop-highlight, overlay and state image

}  // namespace

CListCtrl::CListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  // A new list has no columns until InsertColumn adds them.
  setColumnCount(0);
  setAllColumnsShowFocus(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // The header is not clickable by itself; eventFilter turns press and release on its viewport
  // into columnClicked.
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->viewport()->installEventFilter(this);
  // Any resize between a press and its release cancels the click.
  connect(header(), &QHeaderView::sectionResized, this, [this] { resizedSincePress_ = true; });
  setIconSize(QSize(16, 16));
}

int CListCtrl::InsertColumn(int column, const QString& heading, int width) {
  int count = columnCount();
  // A column that is negative or past the end is appended.
  if (column < 0 || column > count) column = count;
  QStringList headings;
  for (int i = 0; i < count; ++i) headings << headerItem()->text(i);
  headings.insert(column, heading);
  setColumnCount(count + 1);
  setHeaderLabels(headings);
  // Existing rows get an empty cell in the new column.
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = topLevelItem(r);
    // Texts move one column right, starting from the end. With count 3 and column 1, column 3
    // takes column 2's text and column 2 takes column 1's, then column 1 is emptied.
    for (int c = count; c > column; --c) item->setText(c, item->text(c - 1));
    item->setText(column, QString());
  }
  setColumnWidth(column, width);
  return column;
}

void CListCtrl::SetImageList(const QList<QIcon>& images, QSize size) {
  images_ = images;
  setIconSize(size);
  // Each row's icon is taken again from its stored index. An index past the new list shows no icon
  // but is kept.
  for (int r = 0; r < topLevelItemCount(); ++r) SetItemImage(r, GetItemImage(r));
}

QTreeWidgetItem* CListCtrl::Row(int row) const {
  if (row < 0 || row >= topLevelItemCount()) return nullptr;
  return topLevelItem(row);
}

int CListCtrl::InsertItem(int index, const QString& text, int image) {
  int count = topLevelItemCount();
  if (index < 0 || index > count) index = count;
  auto* item = new QTreeWidgetItem();
  // Rows can be selected but not edited.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  insertTopLevelItem(index, item);
  item->setText(0, text);
  // A new row starts with no stored state bits.
  item->setData(0, kStateRole, 0u);
  // The image is set after insertion, because Row finds the item only once it is in the list.
  SetItemImage(index, image);
  return index;
}

bool CListCtrl::SetItemText(int row, int column, const QString& text) {
  QTreeWidgetItem* item = Row(row);
  // A column past columnCount is refused, so rows never hold text beyond the header.
  if (!item || column < 0 || column >= columnCount()) return false;
  item->setText(column, text);
  return true;
}

QString CListCtrl::GetItemText(int row, int column) const {
  QTreeWidgetItem* item = Row(row);
  return item ? item->text(column) : QString();
}

bool CListCtrl::DeleteAllItems() {
  clear();
  return true;
}

bool CListCtrl::DeleteItem(int row) {
  QTreeWidgetItem* item = Row(row);
  if (!item) return false;
  // Deleting the item also removes it from the list.
  delete item;
  return true;
}

int CListCtrl::GetItemImage(int row) const {
  QTreeWidgetItem* item = Row(row);
  if (!item) return -1;
  QVariant v = item->data(0, kImageRole);
  // A row whose image was never set reports -1.
  return v.isValid() ? v.toInt() : -1;
}

bool CListCtrl::SetItemImage(int row, int image) {
  QTreeWidgetItem* item = Row(row);
  if (!item) return false;
  item->setData(0, kImageRole, image);
  // An index outside the image list is stored, but the row shows no icon.
  item->setIcon(0, image >= 0 && image < images_.size() ? images_[image] : QIcon());
  return true;
}

quintptr CListCtrl::GetItemData(int row) const {
  QTreeWidgetItem* item = Row(row);
  // A missing row and a row without data both give 0.
  return item ? item->data(0, kDataRole).value<quintptr>() : 0;
}

bool CListCtrl::SetItemData(int row, quintptr data) {
  QTreeWidgetItem* item = Row(row);
  if (!item) return false;
  item->setData(0, kDataRole, QVariant::fromValue(data));
  return true;
}

unsigned CListCtrl::GetItemState(int row, unsigned mask) const {
  QTreeWidgetItem* item = Row(row);
  if (!item) return 0;
  unsigned state = item->data(0, kStateRole).toUInt();
  // Selected and focused are never trusted from the stored bits. They are read from the view's
  // live selection and current item.
  state &= ~(LVIS_FOCUSED | LVIS_SELECTED);
  if (item->isSelected()) state |= LVIS_SELECTED;
  if (currentItem() == item) state |= LVIS_FOCUSED;
  return state & mask;
}

bool CListCtrl::SetItemState(int row, unsigned state, unsigned mask) {
  QTreeWidgetItem* item = Row(row);
  if (!item) return false;
  if (mask & LVIS_SELECTED) item->setSelected(state & LVIS_SELECTED);
  if (mask & LVIS_FOCUSED) {
    // NoUpdate moves the current item without changing the selection.
    if (state & LVIS_FOCUSED)
      setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    else if (currentItem() == item)
      setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
  }
  // Only the masked bits other than focus and selection are stored. With state 0x4 and mask 0x6,
  // the row is deselected and the cut bit is set.
  unsigned keep = mask & ~(LVIS_FOCUSED | LVIS_SELECTED);
  unsigned stored = item->data(0, kStateRole).toUInt();
  stored = (stored & ~keep) | (state & keep);
  item->setData(0, kStateRole, stored);
  return true;
}

// The result is the first selected row in row order, not the row selected first.
int CListCtrl::GetNextSelectedItem() const {
  for (int r = 0; r < topLevelItemCount(); ++r)
    if (topLevelItem(r)->isSelected()) return r;
  return -1;
}

void CListCtrl::SetFullRowSelect(bool on) {
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setAllColumnsShowFocus(on);
}

void CListCtrl::SetSingleSelection(bool on) {
  setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

void CListCtrl::SwapRows(int a, int b) {
  QTreeWidgetItem* ia = Row(a);
  QTreeWidgetItem* ib = Row(b);
  if (!ia || !ib || a == b) return;
  for (int c = 0; c < columnCount(); ++c) {
    QString t = ia->text(c);
    ia->setText(c, ib->text(c));
    ib->setText(c, t);
  }
  // The items stay in place and their contents are exchanged, including selection and focus, so
  // these follow the contents. Row a is set first. If b had the focus, a takes it, and b's update
  // then finds b no longer current.
  int imageA = GetItemImage(a), imageB = GetItemImage(b);
  SetItemImage(a, imageB);
  SetItemImage(b, imageA);
  quintptr dataA = GetItemData(a), dataB = GetItemData(b);
  SetItemData(a, dataB);
  SetItemData(b, dataA);
  unsigned stateA = GetItemState(a, LVIS_ALL), stateB = GetItemState(b, LVIS_ALL);
  SetItemState(a, stateB, LVIS_ALL);
  SetItemState(b, stateA, LVIS_ALL);
}

// With a section at 0 of size 100 and a grip of 4, x = 97 gives that section. So does x = 102,
// which is in the next section but within 4 of its left edge. Hidden sections before the border
// are skipped.
int CListCtrl::HeaderGripAt(int x) const {
  // The header's own rule: the grip margin on either side of a border belongs to the section
  // before the border; the left edge of the first section is no border.
  const QHeaderView* h = header();
  int visual = h->visualIndexAt(x);
  if (visual < 0) return -1;
  int section = h->logicalIndex(visual);
  int left = h->sectionViewportPosition(section);
  int grip = h->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, h);
  if (x > left + h->sectionSize(section) - grip) return section;
  if (x < left + grip) {
    for (int v = visual - 1; v >= 0; --v)
      if (!h->isSectionHidden(h->logicalIndex(v))) return h->logicalIndex(v);
  }
  return -1;
}

bool CListCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      int x = mouse->position().toPoint().x();
      // A left press on a border starts a resize (the header's own behaviour), never a click.
      bool onGrip = mouse->button() == Qt::LeftButton && HeaderGripAt(x) >= 0;
      // A press on a grip stores -1, so its release can never match a section.
      pressedSection_ = onGrip ? -1 : header()->logicalIndexAt(x);
      pressedButton_ = mouse->button();
      resizedSincePress_ = false;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      int section = header()->logicalIndexAt(mouse->position().toPoint());
      if (section >= 0 && section == pressedSection_ && mouse->button() == pressedButton_ &&
          !resizedSincePress_)
        Q_EMIT columnClicked(section, mouse->button());
      // The section is cleared after every release, so a release without a recorded press never
      // emits.
      pressedSection_ = -1;
    }
  }
  // The event is always passed on, so the header still resizes and draws as usual.
  return QTreeWidget::eventFilter(watched, event);
}
