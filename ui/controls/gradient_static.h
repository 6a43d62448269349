// CGradientStatic: a static text drawn as a caption bar: a background fading from the button
// face colour at the right edge to black at the left, an embossed caption at its right end and
// the window text on the left in a font and colour of its own.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

class CGradientStatic : public QWidget {
  Q_OBJECT

 public:
  explicit CGradientStatic(QWidget* parent = nullptr);

  // Set by the owner before the first draw; the fonts and the background are made once.
  QString m_faceName;      // empty: window text in the parent's font
  int m_textHeight = 12;   // pixels
  int m_textWeight = 400;  // 400 normal, 700 bold
  QColor m_textColor;      // initially the button face colour
  QString m_caption;       // embossed into the background

  // Stores the text and repaints background and text at once.
  bool SetWindowText(const QString& text);
  QString WindowText() const { return text_; }

  // The caption bar picture, built on first use at the control's size.
  const QImage& Background();
  bool HasBackground() const { return !background_.isNull(); }
  // Draws the whole control (background copy and window text) as a paint does.
  void Render(QPainter& painter);
  // The fonts of the window text and of the caption, made on first use.
  const QFont& TextFont();
  const QFont& CaptionFont();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildBackground();

  QString text_;
  QImage background_;
  QFont textFont_;
  QFont captionFont_;
  bool textFontMade_ = false;
  bool captionFontMade_ = false;
};

// Fills a rectangle with one solid colour.
void FillRectColor(QPainter& painter, int x, int y, int width, int height, const QColor& color);
