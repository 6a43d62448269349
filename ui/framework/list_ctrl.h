// The report-style list: text columns, a small image per row from an image list, item data and
// item state, and header clicks reported with the mouse button that made them.
#pragma once

#include <QIcon>
#include <QList>
#include <QTreeWidget>

// Item state bits.
constexpr unsigned LVIS_FOCUSED = 0x1;
constexpr unsigned LVIS_SELECTED = 0x2;
constexpr unsigned LVIS_CUT = 0x4;
constexpr unsigned LVIS_DROPHILITED = 0x8;
constexpr unsigned LVIS_OVERLAYMASK = 0xF00;
constexpr unsigned LVIS_STATEIMAGEMASK = 0xF000;
constexpr unsigned LVIS_ALL = LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED |
                              LVIS_OVERLAYMASK | LVIS_STATEIMAGEMASK;

class CListCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CListCtrl(QWidget* parent = nullptr);

  // Columns are all left-aligned; width in pixels.
  int InsertColumn(int column, const QString& heading, int width);
  int GetColumnCount() const { return columnCount(); }
  // Small images, index = position in the list; size is the drawn size.
  void SetImageList(const QList<QIcon>& images, QSize size);
  const QList<QIcon>& ImageList() const { return images_; }

  // Inserts a row at index (appended when index is past the end); returns its index.
  int InsertItem(int index, const QString& text, int image = -1);
  bool SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  int GetItemCount() const { return topLevelItemCount(); }
  bool DeleteAllItems();
  bool DeleteItem(int row);
  int GetItemImage(int row) const;
  bool SetItemImage(int row, int image);
  quintptr GetItemData(int row) const;
  bool SetItemData(int row, quintptr data);
  unsigned GetItemState(int row, unsigned mask) const;
  bool SetItemState(int row, unsigned state, unsigned mask);
  // First selected row, or -1.
  int GetNextSelectedItem() const;
  void SetFullRowSelect(bool on);
  void SetSingleSelection(bool on);
  // Exchanges two rows whole: texts of every column, image, item data and state.
  void SwapRows(int a, int b);

  // The section whose resize grip lies at x in the header's viewport (the border after it), or
  // -1 when x is not on a grip.
  int HeaderGripAt(int x) const;

 Q_SIGNALS:
  // A click on a column header, with the button that made it: press and release on the same
  // section with the same button. A press on a section's border starts a resize and is no
  // click, and neither is a gesture during which a column was resized.
  void columnClicked(int column, Qt::MouseButton button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* Row(int row) const;

  QList<QIcon> images_;
  int pressedSection_ = -1;
  Qt::MouseButton pressedButton_ = Qt::NoButton;
  bool resizedSincePress_ = false;
};
