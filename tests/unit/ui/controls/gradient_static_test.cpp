// CGradientStatic drawn into images: the bands from the right edge with the square fall-off,
// the black remainder, a narrow control all black, the caption and the window text.
#include "ui/controls/gradient_static.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>

#include "tests/unit/ui/ui_test_support.h"

namespace {

QImage RenderControl(CGradientStatic& control) {
  QImage image(control.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  control.Render(painter);
  return image;
}

// The colour a band at distance d from the right edge must have.
QRgb Expected(QColor c, int d, int w) {
  auto k = [&](int v) {
    return static_cast<int>(v -
                            static_cast<long long>(d) * d * v / (static_cast<long long>(w) * w));
  };
  return qRgb(k(c.red()), k(c.green()), k(c.blue())) & 0xFFFFFFu;
}

TEST(GradientStaticTest, BandsOfTwoPixelsOn256AndBlackRemainder) {
  CGradientStatic control;
  control.resize(256, 20);
  QColor face = control.palette().color(QPalette::Active, QPalette::Button);
  QImage image = RenderControl(control);
  // 127 bands of 2 pixels from x = 254 down to x = 2; the leftmost 2 pixels black.
  for (int band = 1; band <= 127; ++band) {
    int x = 256 - 2 * band;
    QRgb want = Expected(face, 2 * band, 256);
    for (int y : {0, 10, 19}) {
      EXPECT_EQ(Pixel(image, x, y), want) << "x=" << x;
      EXPECT_EQ(Pixel(image, x + 1, y), want) << "x=" << x + 1;
    }
  }
  EXPECT_EQ(Pixel(image, 254, 5), face.rgb() & 0xFFFFFFu);  // d = 2 keeps the colour exactly
  EXPECT_EQ(Pixel(image, 0, 5), 0u);
  EXPECT_EQ(Pixel(image, 1, 5), 0u);
  // A quarter from the right edge 15/16 of the colour, the middle 3/4, three quarters 7/16.
  EXPECT_EQ(qRed(image.pixel(192, 5)), face.red() - face.red() / 16);
  EXPECT_EQ(qRed(image.pixel(128, 5)), face.red() - face.red() / 4);
  EXPECT_EQ(qRed(image.pixel(64, 5)), face.red() - 9 * face.red() / 16);
}

TEST(GradientStaticTest, NarrowControlsAreBlackOrOnePixelBands) {
  for (int w : {1, 2, 3, 100}) {
    CGradientStatic control;
    control.resize(w, 8);
    QColor face = control.palette().color(QPalette::Active, QPalette::Button);
    QImage image = RenderControl(control);
    // Below 128 pixels each band is one pixel wide; the leftmost pixel stays black.
    EXPECT_EQ(Pixel(image, 0, 3), 0u) << w;
    for (int x = 1; x < w; ++x) EXPECT_EQ(Pixel(image, x, 3), Expected(face, w - x, w)) << w;
  }
}

TEST(GradientStaticTest, CaptionEmbossedAtTheRightEnd) {
  CGradientStatic control;
  control.resize(300, 24);
  control.m_caption = "Settings";
  QImage with = RenderControl(control);
  CGradientStatic plain;
  plain.resize(300, 24);
  QImage without = RenderControl(plain);
  int left = 300, right = -1;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 300; ++x)
      if (with.pixel(x, y) != without.pixel(x, y))
        left = std::min(left, x), right = std::max(right, x);
  ASSERT_GE(right, 0);
  EXPECT_LE(right, 300 - 5 + 1);  // right-aligned 5 pixels in, the highlight copy 1 further
  EXPECT_GT(left, 150);
}

TEST(GradientStaticTest, NewWindowTextRepaintsOverTheSameBackground) {
  QWidget parent;
  auto* control = new CGradientStatic(&parent);
  control->m_faceName = "DejaVu Sans";
  control->m_textHeight = 14;
  control->m_textWeight = 700;
  control->resize(330, 20);
  control->SetWindowText("Alarmservers");
  QImage first = RenderControl(*control);
  qint64 key = control->Background().cacheKey();
  control->SetWindowText("SERVER1 (local)");
  QImage second = RenderControl(*control);
  EXPECT_EQ(control->Background().cacheKey(), key);  // built once
  EXPECT_EQ(control->WindowText(), "SERVER1 (local)");
  EXPECT_NE(first, second);
  // Right of the text the background is untouched.
  for (int x = 200; x < 330; ++x) EXPECT_EQ(first.pixel(x, 10), second.pixel(x, 10));
  // The text starts 5 pixels in: nothing left of x = 5 differs from the bare background.
  QImage background = control->Background();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(second.pixel(x, y), background.pixel(x, y));
}

TEST(GradientStaticTest, EmptyFaceNameUsesTheParentsFont) {
  QWidget parent;
  QFont big = parent.font();
  big.setPixelSize(16);
  parent.setFont(big);
  auto* control = new CGradientStatic(&parent);
  control->resize(200, 20);
  control->m_textColor = Qt::white;
  control->SetWindowText("WWWW");
  QImage image = RenderControl(*control);
  int right = -1;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 20; ++y)
      if (Pixel(image, x, y) == 0xFFFFFFu) right = std::max(right, x);
  int expected = 5 + QFontMetrics(big).horizontalAdvance("WWWW");
  EXPECT_NEAR(right, expected, 3);
}

TEST(GradientStaticTest, VerdanaIsDrawnInItsInstalledStandInNotAFixedPitchFace) {
  // The settings dialog asks for Verdana, which the machine does not have: the caption bar
  // draws in DejaVu Sans (the design and widths of Bitstream Vera), bold, 14 pixels.
  CGradientStatic control;
  control.m_faceName = "Verdana";
  control.m_textHeight = 14;
  control.m_textWeight = 700;
  for (const QFont* font : {&control.TextFont(), &control.CaptionFont()}) {
    QFontInfo info(*font);
    EXPECT_EQ(info.family(), "DejaVu Sans");
    EXPECT_FALSE(info.fixedPitch());
    EXPECT_TRUE(info.bold());
  }
  EXPECT_EQ(QFontInfo(control.TextFont()).pixelSize(), 14);
  EXPECT_EQ(QFontInfo(control.CaptionFont()).pixelSize(), 18);
}

}  // namespace
