// CGradientStatic: the gradient is drawn once into an off-screen image in bands from the right
// edge, the colour falling off with the square of the distance; later paints copy the image and
// draw the window text over it.
#include "ui/controls/gradient_static.h"

#include <QFontDatabase>
#include <QPainter>

#include "ui/framework/fonts.h"

namespace {

// A named face is drawn in that face or its installed stand-in (Verdana: DejaVu Sans); without
// a name the modern family's default, a fixed-pitch face, as the platform's font mapper gives.
QFont MakeFont(const QString& face, int height, int weight) {
  QFont font;
  if (face.isEmpty()) {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
  } else {
    font = QFont(InstalledFace(face));
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPixelSize(height > 0 ? height : 12);
  font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

}  // namespace

void FillRectColor(QPainter& painter, int x, int y, int width, int height, const QColor& color) {
  painter.fillRect(QRect(x, y, width, height), color);
}

CGradientStatic::CGradientStatic(QWidget* parent) : QWidget(parent) {
  m_textColor = palette().color(QPalette::Active, QPalette::Button);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CGradientStatic::SetWindowText(const QString& text) {
  text_ = text;
  update();
  return true;
}

const QFont& CGradientStatic::TextFont() {
  if (!textFontMade_) {
    textFont_ = MakeFont(m_faceName, m_textHeight, m_textWeight);
    textFontMade_ = true;
  }
  return textFont_;
}

const QFont& CGradientStatic::CaptionFont() {
  if (!captionFontMade_) {
    captionFont_ = MakeFont(m_faceName, 18, 700);
    captionFontMade_ = true;
  }
  return captionFont_;
}

const QImage& CGradientStatic::Background() {
  if (background_.isNull()) BuildBackground();
  return background_;
}

void CGradientStatic::BuildBackground() {
  int w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  background_ = QImage(w, h, QImage::Format_RGB32);
  QPainter painter(&background_);
  QColor face = palette().color(QPalette::Active, QPalette::Button);
  const long long r = face.red(), g = face.green(), b = face.blue();
  const long long ww = static_cast<long long>(w) * w;
  int step = w / 128;
  if (step < 1) step = 1;
  int x = w, d = 0;
  while (x > step) {
    x -= step;
    d += step;
    long long dd = static_cast<long long>(d) * d;
    QColor band(static_cast<int>(r - dd * r / ww), static_cast<int>(g - dd * g / ww),
                static_cast<int>(b - dd * b / ww));
    FillRectColor(painter, x, 0, step, h, band);
  }
  FillRectColor(painter, 0, 0, x, h, Qt::black);

  if (!m_caption.isEmpty()) {
    painter.setFont(CaptionFont());
    QRect textRect(0, 0, w - 5, h);
    int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setPen(palette().color(QPalette::Active, QPalette::Light));
    painter.drawText(textRect.translated(1, 1), flags, m_caption);
    painter.setPen(palette().color(QPalette::Active, QPalette::Dark));
    painter.drawText(textRect, flags, m_caption);
  }
}

void CGradientStatic::Render(QPainter& painter) {
  const QImage& background = Background();
  if (!background.isNull()) painter.drawImage(0, 0, background, 0, 0, width(), height());
  QFont font = m_faceName.isEmpty() && parentWidget() ? parentWidget()->font() : TextFont();
  painter.setFont(font);
  painter.setPen(m_textColor);
  QRect textRect = rect().adjusted(5, 0, 0, 0);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

void CGradientStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Render(painter);
}
