// Dialog unit conversion from the metrics of the dialog font.
#include "ui/framework/dialog_units.h"

#include <QFontMetrics>

// The width and height come from the mapped far edges minus the mapped near edges, so two
// rectangles that touch in dialog units also touch in pixels. Rounding each size on its own could
// leave a gap or an overlap.
QRect DialogUnits::MapRect(int x, int y, int cx, int cy) const {
  int left = ToPixelsX(x), top = ToPixelsY(y);
  return QRect(left, top, ToPixelsX(x + cx) - left, ToPixelsY(y + cy) - top);
}

// Rounds a * b / c to the nearest integer, with halves away from zero. With b = 6 and c = 4: 5
// gives (30 + 2) / 4 = 8, and -5 gives (-30 - 2) / 4 = -8. The product is taken in 64 bits so that
// it cannot overflow.
int DialogUnits::MulDivRound(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  long long half = c / 2;
  return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

DialogUnits DialogUnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = metrics.horizontalAdvance(kLetters);
  DialogUnits units;
  // The 52 letters measure twice the average width times 26, so width / 26 is twice the average.
  // Adding 1 and halving rounds it: 312 pixels give 12, then (12 + 1) / 2 = 6.
  units.baseX = (width / 26 + 1) / 2;
  units.baseY = metrics.height();
  // The clamps keep degenerate font metrics from giving a zero or negative base unit.
  if (units.baseX < 1) units.baseX = 1;
  if (units.baseY < 1) units.baseY = 1;
  return units;
}
