// CImageButton drawn into images and checked pixel by pixel: placement of picture and text,
// pressed offset, disabled copy, focus rectangle insets and its removal by a second draw.
#include "ui/controls/image_button.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>
#include <set>
#include <utility>

#include "tests/unit/ui/ui_test_support.h"
#include "ui/framework/dialog_units.h"
#include "ui/framework/fonts.h"

namespace {

// Colours without an alpha byte, for comparing with Pixel. Elsewhere Pixel's results are matched
// against palette colours masked to 24 bits.
constexpr QRgb kRed = 0xFF0000u;
constexpr QRgb kBlue = 0x0000FFu;

// A one-colour icon, so where the picture was drawn can be found by searching the image for that
// colour.
QIcon SolidIcon(int size, QColor color) {
  QPixmap pixmap(size, size);
  pixmap.fill(color);
  return QIcon(pixmap);
}

// The bitmap version of SolidIcon, with the same aim. Pixels can be recoloured later to test the
// transparent colour.
QImage SolidImage(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// A fresh canvas with the button drawn once by DrawItem.
QImage Render(CImageButton& button, unsigned action, unsigned state) {
  // Magenta is not a palette colour of the button, so any pixel the draw leaves untouched stays
  // recognisable.
  QImage image(button.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  button.DrawItem(painter, button.rect(), action, state);
  // Ending the painter finishes all drawing into the image before the copy is returned.
  painter.end();
  return image;
}

// Draws onto an image the caller already holds. This shows what a partial draw such as ODA_FOCUS
// changes on top of an earlier full draw.
void Draw(CImageButton& button, QImage& image, unsigned action, unsigned state) {
  QPainter painter(&image);
  button.DrawItem(painter, button.rect(), action, state);
}

// First and last column (or row) in which a pixel of colour c appears, -1 when none does.
std::pair<int, int> Extent(const QImage& image, QRgb c, bool columns) {
  // Both ends start at -1. They stay at -1 only when no pixel of colour c occurs at all.
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Pixel(image, x, y) == c) {
        // The flag chooses whether the x or the y of each matching pixel counts.
        int at = columns ? x : y;
        if (first < 0 || at < first) first = at;
        if (at > last) last = at;
      }
  return {first, last};
}
std::pair<int, int> ColumnsOf(const QImage& image, QRgb c) {
  return Extent(image, c, true);
}
std::pair<int, int> RowsOf(const QImage& image, QRgb c) {
  return Extent(image, c, false);
}

// Pixels that differ between two images.
std::set<std::pair<int, int>> Diff(const QImage& a, const QImage& b) {
  // Walks a's size and reads b at the same points, so b must be at least as large as a. Every call
  // here passes two renders of the same button.
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) out.insert({x, y});
  return out;
}

// Counts as text only pixels whose lightness differs from the button face by more than 60. Faint
// anti-aliased edges near the face colour are ignored.
bool IsTextInk(const QImage& image, int x, int y, const QColor& face) {
  QColor c(image.pixel(x, y));
  return qAbs(c.lightness() - face.lightness()) > 60;
}

// Declaration order matters: button_ is built before face, so face is read from an existing
// button's palette.
class ImageButtonTest : public ::testing::Test {
 protected:
  // The dialog font gives text widths like those in the real dialogs.
  void SetUp() override { button_.setFont(DialogFont()); }
  CImageButton button_;
  QColor face = button_.palette().color(QPalette::Active, QPalette::Button);
};

// Layout arithmetic: 50 wide, 8 margin, 18 icon, 4 gap leaves 20 pixels. "Settings" is wider, so
// the free room is 0 and the text starts at 8 + 0 + 18 + 4 = 30. The 18-high icon in a 16-high
// button gets y = -2 >> 1 = -1.
TEST_F(ImageButtonTest, SettingsCaptionTooWideStartsAtThirtyWithIconAtFour) {
  button_.resize(50, 16);
  button_.setText("Settings");
  ASSERT_TRUE(button_.SetIcon(SolidIcon(18, Qt::red), 18, 18));
  ImageButtonLayout layout = button_.Layout(button_.rect(), 0);
  ASSERT_GT(layout.textSize.width(), 50 - 8 - 18 - 4);  // no room left: free becomes 0
  EXPECT_EQ(layout.picture, QPoint(4, (16 - 18) >> 1));
  EXPECT_EQ(layout.text.x(), 8 + 0 + 18 + 4);

  QImage image = Render(button_, ODA_DRAWENTIRE, 0);
  // Red spans 18 columns from x = 4, ending at 21.
  EXPECT_EQ(ColumnsOf(image, kRed), std::make_pair(4, 21));
  // Between the icon and x = 30 there is no ink of the text; right of it there is.
  int firstInk = -1;
  // The search starts right of the icon. The first ink is allowed up to 3 pixels past x = 30 for
  // the glyph's left side bearing.
  for (int x = 22; x < 50 && firstInk < 0; ++x)
    for (int y = 3; y < 13; ++y)
      if (IsTextInk(image, x, y, face)) {
        firstInk = x;
        break;
      }
  EXPECT_GE(firstInk, 30);
  EXPECT_LE(firstInk, 33);
}

// The text is centred in the room right of the picture: free = 120 - 8 - 20 - 4 - tw. If tw were
// 22, free would be 66 and x = 8 + 33 + 24 = 65. Vertically it sits one pixel above centre. The
// 20-pixel icon sits at y = (24 - 20) / 2 = 2.
TEST_F(ImageButtonTest, CaptionCentredInTheRoomRightOfThePicture) {
  button_.resize(120, 24);
  button_.setText("Exit");
  ASSERT_TRUE(button_.SetIcon(SolidIcon(20, Qt::red), 20, 20));
  ImageButtonLayout layout = button_.Layout(button_.rect(), 0);
  int tw = layout.textSize.width();
  int free = 120 - 8 - 20 - 4 - tw;
  EXPECT_EQ(layout.text.x(), 8 + free / 2 + 20 + 4);
  EXPECT_EQ(layout.text.y(), ((24 - layout.textSize.height()) >> 1) - 1);
  EXPECT_EQ(layout.picture, QPoint(4, 2));
}

// With no caption, the 20 x 10 picture is centred in 60 x 30. It starts at (40 / 2, 20 / 2) = (20,
// 10) and ends at columns 39 and row 19. The image has no white, so the transparent colour plays
// no part.
TEST_F(ImageButtonTest, PictureWithoutCaptionIsCentredBothWays) {
  button_.resize(60, 30);
  ASSERT_TRUE(button_.SetBitmap(SolidImage(20, 10, Qt::blue), 20, 10, qRgb(255, 255, 255)));
  QImage image = Render(button_, ODA_DRAWENTIRE, 0);
  EXPECT_EQ(ColumnsOf(image, kBlue), std::make_pair(20, 39));
  EXPECT_EQ(RowsOf(image, kBlue), std::make_pair(10, 19));
}

// With room of 41 and 21, shifting right rounds down, giving position (20, 10).
TEST_F(ImageButtonTest, FixedPositionMinusOneCentresAndOddRoomRoundsDown) {
  button_.resize(61, 31);
  button_.setText("");
  ASSERT_TRUE(button_.SetBitmap(SolidImage(20, 10, Qt::blue), 20, 10, qRgb(255, 255, 255)));
  button_.SetImagePosition(-1, -1);
  QImage image = Render(button_, ODA_DRAWENTIRE, 0);
  EXPECT_EQ(ColumnsOf(image, kBlue).first, (61 - 20) >> 1);
  EXPECT_EQ(RowsOf(image, kBlue).first, (31 - 10) >> 1);
}

// A selected state moves both picture and text one pixel right and down. The frame's top-left
// corner turns from the light colour to the shadow colour.
TEST_F(ImageButtonTest, PressedButtonDrawsPictureAndTextOnePixelFurther) {
  button_.resize(80, 20);
  button_.setText("Exit");
  ASSERT_TRUE(button_.SetIcon(SolidIcon(12, Qt::red), 12, 12));
  QImage up = Render(button_, ODA_DRAWENTIRE, 0);
  QImage down = Render(button_, ODA_SELECT, ODS_SELECTED);
  EXPECT_EQ(ColumnsOf(down, kRed).first, ColumnsOf(up, kRed).first + 1);
  EXPECT_EQ(RowsOf(down, kRed).first, RowsOf(up, kRed).first + 1);
  ImageButtonLayout a = button_.Layout(button_.rect(), 0);
  ImageButtonLayout b = button_.Layout(button_.rect(), ODS_SELECTED);
  EXPECT_EQ(b.text, a.text + QPoint(1, 1));
  // The pushed frame: the top-left corner is the dark shadow instead of the highlight.
  EXPECT_EQ(Pixel(up, 0, 0),
            button_.palette().color(QPalette::Active, QPalette::Light).rgb() & 0xFFFFFFu);
  EXPECT_EQ(Pixel(down, 0, 0),
            button_.palette().color(QPalette::Active, QPalette::Shadow).rgb() & 0xFFFFFFu);
}

// The left half is the transparent white. The normal copy replaces it with the face colour, the
// disabled copy keeps it white, and the blue half is unchanged in both.
TEST_F(ImageButtonTest, BitmapTransparentColourBecomesFaceAndWhiteInTheDisabledCopy) {
  QImage bitmap = SolidImage(20, 10, Qt::blue);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) bitmap.setPixel(x, y, qRgb(255, 255, 255));
  button_.resize(60, 30);
  ASSERT_TRUE(button_.SetBitmap(bitmap, 20, 10, qRgb(255, 255, 255)));
  EXPECT_EQ(Pixel(button_.NormalBitmap(), 0, 0), face.rgb() & 0xFFFFFFu);
  EXPECT_EQ(Pixel(button_.DisabledBitmap(), 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(button_.NormalBitmap(), 15, 5), kBlue);
  EXPECT_EQ(Pixel(button_.DisabledBitmap(), 15, 5), kBlue);

  // Disabled, the picture is still at (20, 10). Its white half stays face, and its blue half is
  // drawn in the dark colour. The light copy shows one pixel down and right, so (40, 20) lies just
  // past the last blue pixel at (39, 19).
  QImage disabled = Render(button_, ODA_DRAWENTIRE, ODS_DISABLED);
  QColor shadow = button_.palette().color(QPalette::Active, QPalette::Dark);
  QColor light = button_.palette().color(QPalette::Active, QPalette::Light);
  // Picture at (20, 10): the white half is ground (face), the blue half is embossed.
  EXPECT_EQ(Pixel(disabled, 22, 12), face.rgb() & 0xFFFFFFu);
  EXPECT_EQ(Pixel(disabled, 35, 12), shadow.rgb() & 0xFFFFFFu);
  EXPECT_EQ(Pixel(disabled, 40, 20),
            light.rgb() & 0xFFFFFFu);  // highlight one pixel down and right
  EXPECT_EQ(ColumnsOf(disabled, kBlue).first, -1);
  // Never a focus rectangle when disabled.
  EXPECT_TRUE(Diff(disabled, Render(button_, ODA_DRAWENTIRE, ODS_DISABLED | ODS_FOCUS)).empty());
}

// A default frame takes one pixel off each side of the rectangle. The focus inset is 3, except for
// the 10-high button where it is 2. For the first case, (1, 1, 48, 14) inset by 3 gives left 4,
// right 45, top 4, bottom 11.
TEST_F(ImageButtonTest, FocusRectangleInsets) {
  struct Case {
    int w, h;
    bool defaultFrame;
    int inset;
    QRect rect;
  } cases[] = {
      {50, 16, true, 3, QRect(1, 1, 48, 14)},
      {50, 16, false, 3, QRect(0, 0, 50, 16)},
      {50, 10, false, 2, QRect(0, 0, 50, 10)},
      {12, 30, false, 3, QRect(0, 0, 12, 30)},
  };
  for (const Case& c : cases) {
    CImageButton b;
    b.resize(c.w, c.h);
    b.setText("");
    if (c.defaultFrame) b.SetDefaultButton(true);
    ImageButtonLayout layout = b.Layout(b.rect(), ODS_FOCUS);
    EXPECT_EQ(layout.rect, c.rect);
    EXPECT_EQ(layout.focusInset, c.inset) << c.w << "x" << c.h;
    // The focus rectangle is the only difference, and it lies exactly on the inset outline.
    QImage without = Render(b, ODA_DRAWENTIRE, 0);
    QImage with = Render(b, ODA_DRAWENTIRE, ODS_FOCUS);
    QRect expected = c.rect.adjusted(c.inset, c.inset, -c.inset, -c.inset);
    auto diff = Diff(without, with);
    ASSERT_FALSE(diff.empty());
    // The 1000 start values are larger than any case's width or height, so the first diff pixel
    // replaces them.
    int minX = 1000, minY = 1000, maxX = -1, maxY = -1;
    for (auto [x, y] : diff) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
      EXPECT_TRUE(x == expected.left() || x == expected.right() || y == expected.top() ||
                  y == expected.bottom());
    }
    // The bounding box of all changed pixels must be the inset outline itself. This rules out a
    // focus rectangle drawn smaller than the outline.
    EXPECT_EQ(QRect(QPoint(minX, minY), QPoint(maxX, maxY)), expected) << c.w << "x" << c.h;
  }
}

// The default frame blackens the outer rows 0 and 15 along the whole width. The bevel then starts
// inside at (1, 1) with the light colour.
TEST_F(ImageButtonTest, DefaultFrameDrawsBlackOutline) {
  button_.resize(50, 16);
  button_.SetDefaultButton(true);
  QImage image = Render(button_, ODA_DRAWENTIRE, 0);
  for (int x = 0; x < 50; ++x) {
    EXPECT_EQ(Pixel(image, x, 0), 0u);
    EXPECT_EQ(Pixel(image, x, 15), 0u);
  }
  EXPECT_EQ(Pixel(image, 1, 1),
            button_.palette().color(QPalette::Active, QPalette::Light).rgb() & 0xFFFFFFu);
}

// A focus-only draw must leave the rest of the image alone: the marker pixel survives. Drawing
// focus off again must restore the image exactly as it was before.
TEST_F(ImageButtonTest, FocusChangeAloneTouchesOnlyTheRectangleAndTwoChangesCancel) {
  button_.resize(50, 16);
  button_.setText("Exit");
  QImage image(button_.size(), QImage::Format_RGB32);
  Draw(button_, image, ODA_DRAWENTIRE, 0);
  image.setPixel(25, 8, qRgb(1, 2, 3));  // a marker only a full draw would paint over
  QImage before = image;
  Draw(button_, image, ODA_FOCUS, ODS_FOCUS);
  auto gained = Diff(before, image);
  EXPECT_FALSE(gained.empty());
  EXPECT_EQ(Pixel(image, 25, 8), 0x010203u);
  Draw(button_, image, ODA_FOCUS, 0);
  EXPECT_TRUE(Diff(before, image).empty());
}

// Checks the same focus rectangle through a real widget. The focus is moved to a second button to
// take it away again.
TEST_F(ImageButtonTest, WidgetShowsFocusRectangleAndLosesItAgain) {
  QWidget window;
  window.resize(200, 100);
  auto* b = new CImageButton(&window);
  auto* other = new CImageButton(&window);
  b->setGeometry(10, 10, 50, 16);
  other->setGeometry(10, 40, 50, 16);
  window.show();
  QImage plain = b->Canvas();
  b->setFocus();
  // Gives the event loop time to deliver the focus change before the canvas is read again.
  ProcessEventsFor(20);
  // Some platforms give no keyboard focus to an unfocused test window, so the test is skipped
  // rather than failed.
  if (!b->hasFocus()) GTEST_SKIP() << "no focus on this platform";
  QImage focused = b->Canvas();
  EXPECT_FALSE(Diff(plain, focused).empty());
  other->setFocus();
  ProcessEventsFor(20);
  EXPECT_TRUE(Diff(plain, b->Canvas()).empty());
}

// Id 142 loads and 9999 does not. After the failed call the layout has no picture, even though 142
// was set just before. The bitmap is loaded at the size asked for.
TEST_F(ImageButtonTest, IconFromResourcesAndUnknownIdFails) {
  button_.resize(60, 20);
  EXPECT_TRUE(button_.SetIconImage(142, 18, 18));
  EXPECT_FALSE(button_.SetIconImage(9999, 18, 18));
  EXPECT_FALSE(button_.Layout(button_.rect(), 0).hasPicture);
  EXPECT_TRUE(button_.SetBitmapImage(141, 44, 22, qRgb(255, 255, 255)));
  EXPECT_EQ(button_.NormalBitmap().size(), QSize(44, 22));
}

}  // namespace
