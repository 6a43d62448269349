// CImageButton: owner drawing of frame, picture, caption and focus rectangle into the button's
// own pixels, so that the focus rectangle is an inversion that a second draw removes.
#include "ui/controls/image_button.h"

#include <QFocusEvent>
#include <QPainter>

#include "ui/framework/dialog.h"
#include "ui/resources/images.h"

namespace {

// Used as the canvas fill, as the colour that replaces keyed pixels in bitmaps, and as the frame
// fill, so all three match.
QColor FaceColor(const QPalette& pal) {
  return pal.color(QPalette::Active, QPalette::Button);
}

}  // namespace

// Auto-default is off, so only SetDefaultButton draws the default frame. The paint is opaque
// because paintEvent copies the whole canvas. The pressed and released repaints let Canvas notice
// the selection change and redraw the canvas.
CImageButton::CImageButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(this, &QPushButton::pressed, this, [this] { update(); });
  connect(this, &QPushButton::released, this, [this] { update(); });
}

// A resource that fails to load clears the icon and forces a redraw, then returns false. A loaded
// icon goes through SetIcon.
bool CImageButton::SetIconImage(int iconId, int width, int height) {
  QIcon icon = LoadIconResource(iconId);
  if (icon.isNull()) {
    icon_ = QIcon();
    dirty_ = true;
    update();
    return false;
  }
  return SetIcon(icon, width, height);
}

// Both bitmap copies are dropped, so from now on the picture comes only from the icon. A null icon
// only clears icon_ and does not schedule a repaint.
bool CImageButton::SetIcon(const QIcon& icon, int width, int height) {
  if (icon.isNull()) {
    icon_ = QIcon();
    return false;
  }
  icon_ = icon;
  pictureWidth_ = width;
  pictureHeight_ = height;
  bitmap_ = QImage();
  disabledBitmap_ = QImage();
  dirty_ = true;
  update();
  return true;
}

bool CImageButton::SetBitmapImage(int bitmapId, int width, int height, QRgb transparent) {
  return SetBitmap(LoadBitmapResource(bitmapId), width, height, transparent);
}

// Pixels whose RGB equals transparent's RGB count as key, whatever their alpha. For example,
// transparent 0x00C0C0C0 gives key 0xFFC0C0C0. Key pixels become the face colour in the normal
// copy and white in the disabled copy. DrawDisabledImage skips white pixels, so the keyed area
// stays background there too.
bool CImageButton::SetBitmap(const QImage& bitmap, int width, int height, QRgb transparent) {
  if (bitmap.isNull() || width <= 0 || height <= 0) return false;
  QImage scaled = bitmap.convertToFormat(QImage::Format_RGB32)
                      .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QImage normal = scaled, disabled = scaled;
  QRgb face = FaceColor(palette()).rgb();
  QRgb key = transparent | 0xFF000000u;
  for (int y = 0; y < scaled.height(); ++y) {
    auto* n = reinterpret_cast<QRgb*>(normal.scanLine(y));
    auto* d = reinterpret_cast<QRgb*>(disabled.scanLine(y));
    for (int x = 0; x < scaled.width(); ++x) {
      if ((n[x] | 0xFF000000u) == key) {
        n[x] = face;
        d[x] = 0xFFFFFFFFu;
      }
    }
  }
  if (normal.isNull() || disabled.isNull()) return false;
  bitmap_ = normal;
  disabledBitmap_ = disabled;
  pictureWidth_ = width;
  pictureHeight_ = height;
  icon_ = QIcon();
  dirty_ = true;
  update();
  return true;
}

// Registers this control's id as the dialog's default, when an owning dialog exists, then sets the
// black outer frame flag. Returns the flag's previous value.
bool CImageButton::SetDefaultButton(bool on) {
  bool previous = defaultFrame_;
  if (CDialog* dialog = OwningDialog(this)) dialog->SetDefID(ControlId(this));
  defaultFrame_ = on;
  dirty_ = true;
  update();
  return previous;
}

// Turns off automatic placement for both picture and caption. From then on, a coordinate of -1
// means centred on that axis. Returns the previous picture position.
QPoint CImageButton::SetImagePosition(int x, int y) {
  QPoint previous(pictureX_, pictureY_);
  pictureX_ = x;
  pictureY_ = y;
  autoPlacement_ = false;
  dirty_ = true;
  update();
  return previous;
}

// Translates the Qt button state into the ODS flags that DrawItem and Canvas compare with
// lastState_.
unsigned CImageButton::CurrentState() const {
  unsigned state = 0;
  if (isDown()) state |= ODS_SELECTED;
  if (!isEnabled()) state |= ODS_DISABLED;
  if (hasFocus()) state |= ODS_FOCUS;
  return state;
}

// While pressed, picture and caption move one pixel right and down. A default frame shrinks the
// content rectangle by one pixel on each side.
ImageButtonLayout CImageButton::Layout(const QRect& item, unsigned state) const {
  ImageButtonLayout out;
  int offset = (state & ODS_SELECTED) ? 1 : 0;
  out.rect = item;
  if (defaultFrame_) out.rect.adjust(1, 1, -1, -1);
  int cw = width(), ch = height();
  out.hasPicture = !icon_.isNull() || !bitmap_.isNull();
  QString caption = text();
  if (out.hasPicture) {
    int x, y;
    if (autoPlacement_) {
      // With a caption the picture sits at the left margin. Without one it is centred: for
      // example, width 80 and picture 16 give x = 32.
      x = caption.isEmpty() ? -1 : out.rect.left() + pictureMargin_;
      y = -1;
    } else {
      x = pictureX_;
      y = pictureY_;
    }
    if (x == -1) x = (cw - pictureWidth_) >> 1;
    if (y == -1) y = (ch - pictureHeight_) >> 1;
    out.picture = QPoint(x + offset, y + offset);
  }
  if (!caption.isEmpty()) {
    out.hasText = true;
    QSize size = fontMetrics().size(Qt::TextShowMnemonic | Qt::TextSingleLine, caption);
    out.textSize = size;
    int tw = size.width(), th = size.height();
    int x, y;
    if (autoPlacement_ && out.hasPicture) {
      // Text goes after the picture, centred in the space left over, which is clamped at 0.
      // Example: width 100, gap 4, picture 16, margin 4, text 40 give free 36 and x = 4 + 18 + 16
      // + 4 = 42.
      int free = cw - pictureGap_ - pictureWidth_ - pictureMargin_ - tw;
      if (free < 0) free = 0;
      x = pictureGap_ + free / 2 + pictureWidth_ + pictureMargin_;
      y = -1;
    } else if (autoPlacement_) {
      x = -1;
      y = -1;
    } else {
      x = textX_;
      y = textY_;
    }
    bool centredY = (y == -1);
    if (x == -1) x = (cw - tw) >> 1;
    if (y == -1) y = (ch - th) >> 1;
    x += offset;
    y += offset;
    // Vertically centred text is raised by one pixel.
    if (centredY) y -= 1;
    out.text = QPoint(x, y);
  }
  int m = out.rect.width() < out.rect.height() ? out.rect.width() : out.rect.height();
  // Buttons smaller than 16 pixels get a quarter of their smaller side as inset, for example 8
  // gives 2. Larger ones get 3.
  out.focusInset = m < 16 ? m / 4 : 3;
  return out;
}

void CImageButton::DrawItem(QPainter& painter, const QRect& item, unsigned action, unsigned state) {
  bool selected = state & ODS_SELECTED;
  bool disabled = state & ODS_DISABLED;
  ImageButtonLayout layout = Layout(item, state);
  const QPalette& pal = palette();

  // ODA_FOCUS only toggles the focus rectangle. The frame, picture and caption already on the
  // canvas stay as they are.
  if (action != ODA_FOCUS) {
    if (defaultFrame_) {
      painter.setPen(QPen(Qt::black, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(item.adjusted(0, 0, -1, -1));
    }
    DrawPushButtonFrame(painter, layout.rect, selected, pal);
    if (layout.hasPicture) DrawPicture(painter, layout.picture, disabled);
    if (layout.hasText) DrawCaption(painter, layout.text, layout.textSize, disabled);
  }

  if (!disabled) {
    bool focus = state & ODS_FOCUS;
    bool lastFocus = lastState_ & ODS_FOCUS;
    // The rectangle is an XOR inversion, so it is drawn when focus changed since the last draw, or
    // after a full redraw while focused. A full redraw has already erased the old inversion.
    if (focus != lastFocus || (action != ODA_FOCUS && focus)) {
      int inset = layout.focusInset;
      QRect focusRect = layout.rect.adjusted(inset, inset, -inset, -inset);
      // Pixels are changed directly, so the painter must end first and begin again afterwards. On
      // a device that is not an image, no focus rectangle is drawn.
      if (auto* image = dynamic_cast<QImage*>(painter.device())) {
        painter.end();
        DrawFocusRect(*image, focusRect);
        painter.begin(image);
      }
    }
  }
  lastAction_ = action;
  lastState_ = state;
}

void CImageButton::DrawPicture(QPainter& painter, QPoint at, bool disabled) {
  QImage picture;
  if (!icon_.isNull()) {
    // The pixmap may come back at another size, for example at a different device ratio. It is
    // then scaled to the picture size.
    picture = icon_.pixmap(QSize(pictureWidth_, pictureHeight_)).toImage();
    if (picture.size() != QSize(pictureWidth_, pictureHeight_))
      picture = picture.scaled(pictureWidth_, pictureHeight_, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
  } else {
    picture = disabled ? disabledBitmap_ : bitmap_;
  }
  if (disabled)
    DrawDisabledImage(painter, at, picture, palette());
  else
    painter.drawImage(at, picture);
}

void CImageButton::DrawCaption(QPainter& painter, QPoint at, QSize size, bool disabled) {
  painter.setFont(font());
  const QPalette& pal = palette();
  int flags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop;
  QRect box(at, size);
  // Disabled text is embossed: a light copy offset by one pixel, with the dark text over it.
  if (disabled) {
    painter.setPen(pal.color(QPalette::Active, QPalette::Light));
    painter.drawText(box.translated(1, 1), flags, text());
    painter.setPen(pal.color(QPalette::Active, QPalette::Dark));
    painter.drawText(box, flags, text());
  } else {
    painter.setPen(pal.color(QPalette::Active, QPalette::ButtonText));
    painter.drawText(box, flags, text());
  }
}

void CImageButton::Draw(unsigned action) {
  // A new size needs a fresh canvas filled with the face colour. The draw is then forced to
  // ODA_DRAWENTIRE, because partial actions rely on the earlier pixels. An empty size gives a null
  // image, and nothing is drawn.
  if (canvas_.size() != size()) {
    canvas_ = QImage(size(), QImage::Format_RGB32);
    canvas_.fill(FaceColor(palette()));
    action = ODA_DRAWENTIRE;
  }
  if (canvas_.isNull()) return;
  QPainter painter(&canvas_);
  DrawItem(painter, rect(), action, CurrentState());
  // Remembers the caption that was drawn, so Canvas can detect a text change.
  drawnText_ = text();
  dirty_ = false;
}

const QImage& CImageButton::Canvas() {
  // A change of dirty flag, size or caption redraws everything. A change of selection alone
  // redraws with ODA_SELECT. Otherwise the stored canvas is reused unchanged.
  if (dirty_ || canvas_.size() != size() || drawnText_ != text())
    Draw(ODA_DRAWENTIRE);
  else if ((CurrentState() & ODS_SELECTED) != (lastState_ & ODS_SELECTED))
    Draw(ODA_SELECT);
  return canvas_;
}

void CImageButton::paintEvent(QPaintEvent*) {
  const QImage& image = Canvas();
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void CImageButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  dirty_ = true;
}

void CImageButton::focusInEvent(QFocusEvent* event) {
  QPushButton::focusInEvent(event);
  // When the canvas is current, the focus rectangle is toggled in place. Otherwise the next full
  // redraw in Canvas draws it.
  if (!dirty_ && canvas_.size() == size()) Draw(ODA_FOCUS);
  update();
}

void CImageButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  if (!dirty_ && canvas_.size() == size()) Draw(ODA_FOCUS);
  update();
}

void CImageButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  // These changes alter the disabled look, the text metrics or the colours, so the next paint
  // rebuilds the canvas.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::PaletteChange)
    dirty_ = true;
}

// Fills the face, then draws two nested one-pixel bevels. A raised button is lit at top-left and
// shadowed at bottom-right; a pushed one swaps the colour pairs.
void DrawPushButtonFrame(QPainter& painter, const QRect& rect, bool pushed, const QPalette& pal) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  QColor highlight = pal.color(QPalette::Active, QPalette::Light);
  QColor light = pal.color(QPalette::Active, QPalette::Midlight);
  QColor shadow = pal.color(QPalette::Active, QPalette::Dark);
  QColor darkShadow = pal.color(QPalette::Active, QPalette::Shadow);
  painter.fillRect(rect, FaceColor(pal));
  auto edge = [&painter](QRect r, QColor topLeft, QColor bottomRight) {
    if (r.width() <= 0 || r.height() <= 0) return;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
  };
  if (pushed) {
    edge(rect, darkShadow, highlight);
    edge(rect.adjusted(1, 1, -1, -1), shadow, light);
  } else {
    edge(rect, highlight, darkShadow);
    edge(rect.adjusted(1, 1, -1, -1), light, shadow);
  }
}

// Inverts the RGB of border pixels whose x + y is even. The same pattern is used each time, so a
// second call restores the pixels, for example 0xFF808080 to 0xFF7F7F7F and back. A single row or
// column is not inverted twice.
void DrawFocusRect(QImage& image, const QRect& rect) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  auto invert = [&image](int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    if (((x + y) & 1) != 0) return;  // dotted: every other pixel
    image.setPixel(x, y, image.pixel(x, y) ^ 0x00FFFFFFu);
  };
  for (int x = rect.left(); x <= rect.right(); ++x) {
    invert(x, rect.top());
    if (rect.bottom() != rect.top()) invert(x, rect.bottom());
  }
  for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
    invert(rect.left(), y);
    if (rect.right() != rect.left()) invert(rect.right(), y);
  }
}

// Builds two silhouettes from the opaque non-white pixels, one in Light and one in Dark. The light
// one is drawn one pixel down-right, under the dark one, which gives the engraved look.
void DrawDisabledImage(QPainter& painter, QPoint at, const QImage& image, const QPalette& pal) {
  QImage source = image.convertToFormat(QImage::Format_ARGB32);
  QImage highlight(source.size(), QImage::Format_ARGB32);
  QImage shadow(source.size(), QImage::Format_ARGB32);
  highlight.fill(Qt::transparent);
  shadow.fill(Qt::transparent);
  QRgb hi = pal.color(QPalette::Active, QPalette::Light).rgb();
  QRgb sh = pal.color(QPalette::Active, QPalette::Dark).rgb();
  for (int y = 0; y < source.height(); ++y) {
    auto* s = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      // The platform's monochrome copy: a pixel that is white over a white ground is ground.
      if (qAlpha(s[x]) < 128) continue;
      if ((s[x] & 0x00FFFFFFu) == 0x00FFFFFFu) continue;
      highlight.setPixel(x, y, hi);
      shadow.setPixel(x, y, sh);
    }
  }
  painter.drawImage(at + QPoint(1, 1), highlight);
  painter.drawImage(at, shadow);
}
