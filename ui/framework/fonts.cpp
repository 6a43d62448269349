// Face choice: the font database tells which faces are installed; a small table gives the
// stand-ins of matching metrics for the faces the window's controls ask for by name.
#include "ui/framework/fonts.h"

#include <QFontDatabase>
#include <iterator>
#include <optional>

namespace {

struct FaceStandIn {
  const char* requested;
  const char* installed;
};

constexpr FaceStandIn kStandIns[] = {
    {"Verdana", "DejaVu Sans"},
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

// When set, DialogFont returns this font and skips the installed-face search.
std::optional<QFont> g_testFont;

bool Installed(const QString& face) {
  return QFontDatabase::hasFamily(face);
}

}  // namespace

QFont MakeDialogFont(const DialogFontChoice& choice) {
  QFont font(QString::fromLatin1(choice.face));
  // The hint guides the font matcher only when the named face cannot be found.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(choice.pixelSize);
  font.setWeight(QFont::Normal);
  return font;
}

QFont DialogFont() {
  if (g_testFont) return *g_testFont;
  // The first installed candidate wins, in table order.
  for (const DialogFontChoice& choice : kDialogFontChoices)
    if (Installed(QString::fromLatin1(choice.face))) return MakeDialogFont(choice);
  // No candidate is installed, so the last one is still named and the font matcher picks a
  // substitute.
  return MakeDialogFont(kDialogFontChoices[std::size(kDialogFontChoices) - 1]);
}

void SetDialogFontForTesting(const QFont* font) {
  if (font)
    g_testFont = *font;
  else
    g_testFont.reset();
}

QString InstalledFace(const QString& face) {
  if (face.isEmpty() || Installed(face)) return face;
  for (const FaceStandIn& s : kStandIns)
    if (face.compare(QLatin1String(s.requested), Qt::CaseInsensitive) == 0 &&
        Installed(QString::fromLatin1(s.installed)))
      return QString::fromLatin1(s.installed);
  return face;
}
