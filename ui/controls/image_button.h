// CImageButton: an owner-drawn push button showing an icon or a bitmap beside its caption; it
// draws frame, picture, text, the default button's frame and the focus rectangle itself.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPushButton>

class QPainter;

// Draw actions and item states of the owner-draw notification.
constexpr unsigned ODA_DRAWENTIRE = 0x1;
constexpr unsigned ODA_SELECT = 0x2;
constexpr unsigned ODA_FOCUS = 0x4;
constexpr unsigned ODS_SELECTED = 0x1;
constexpr unsigned ODS_DISABLED = 0x4;
constexpr unsigned ODS_FOCUS = 0x10;

// Where DrawItem puts picture and text, in client coordinates (for drawing and for tests).
struct ImageButtonLayout {
  QRect rect;      // the item rectangle after the default frame's shrink
  QPoint picture;  // top-left of the picture (valid when hasPicture)
  QPoint text;     // top-left of the text (valid when hasText)
  QSize textSize;  // measured text
  bool hasPicture = false;
  bool hasText = false;
  int focusInset = 0;  // inset of the focus rectangle inside rect
};

class CImageButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CImageButton(QWidget* parent = nullptr);

  // Loads icon iconId at width x height from the resources; false (and no icon) on failure.
  bool SetIconImage(int iconId, int width, int height);
  // The same with an icon at hand.
  bool SetIcon(const QIcon& icon, int width, int height);
  // Two copies of bitmap bitmapId scaled to width x height: transparent -> button face
  // (normal) and transparent -> white (disabled). False on failure.
  bool SetBitmapImage(int bitmapId, int width, int height, QRgb transparent);
  bool SetBitmap(const QImage& bitmap, int width, int height, QRgb transparent);
  // Makes this button the dialog's default button (or not); returns the previous flag.
  bool SetDefaultButton(bool on);
  // Fixed picture position (-1: centred on that axis); automatic placement off.
  QPoint SetImagePosition(int x, int y);

  // The owner-draw routine: draws into painter for the item rectangle, action and state.
  void DrawItem(QPainter& painter, const QRect& item, unsigned action, unsigned state);
  ImageButtonLayout Layout(const QRect& item, unsigned state) const;
  // What the button shows now (drawn on demand, kept between draws like a window's pixels).
  const QImage& Canvas();
  unsigned CurrentState() const;

  const QImage& NormalBitmap() const { return bitmap_; }
  const QImage& DisabledBitmap() const { return disabledBitmap_; }
  bool IsDefaultFrame() const { return defaultFrame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Draw(unsigned action);
  void DrawPicture(QPainter& painter, QPoint at, bool disabled);
  void DrawCaption(QPainter& painter, QPoint at, QSize size, bool disabled);

  bool autoPlacement_ = true;
  int pictureX_ = -1, pictureY_ = -1;
  int textX_ = -1, textY_ = -1;
  int pictureMargin_ = 4;
  int pictureGap_ = 8;
  QIcon icon_;
  QImage bitmap_;
  QImage disabledBitmap_;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  bool defaultFrame_ = false;
  unsigned lastAction_ = 0;
  unsigned lastState_ = 0;

  QImage canvas_;
  QString drawnText_;
  bool dirty_ = true;
};

// Draws the platform's push-button frame filling rect (pushed: the sunken look).
void DrawPushButtonFrame(QPainter& painter, const QRect& rect, bool pushed, const QPalette& pal);
// Inverts a dotted rectangle outline, as the platform's focus rectangle does; drawing it twice
// removes it.
void DrawFocusRect(QImage& image, const QRect& rect);
// Draws mask (the pixels of image that are not white or transparent) embossed: button
// highlight one pixel down and right, then button shadow.
void DrawDisabledImage(QPainter& painter, QPoint at, const QImage& image, const QPalette& pal);
