// Dialog units to pixels, from the dialog font as the original platform computes them:
// horizontal unit = average character width / 4, vertical unit = character height / 8.
#pragma once

#include <QFont>
#include <QRect>

struct DialogUnits {
  int baseX = 6;   // average character width in pixels
  int baseY = 13;  // character height in pixels

  int ToPixelsX(int du) const { return MulDivRound(du, baseX, 4); }
  int ToPixelsY(int du) const { return MulDivRound(du, baseY, 8); }
  // x, y, width, height in dialog units to a pixel rectangle.
  QRect MapRect(int x, int y, int cx, int cy) const;

  static int MulDivRound(int a, int b, int c);
};

// Base units of font: the average width of the 52 Latin letters, rounded, and the line height.
DialogUnits DialogUnitsOf(const QFont& font);
