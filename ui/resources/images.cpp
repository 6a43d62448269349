// Icons and bitmaps from the compiled-in resources (ui/resources/images.qrc).
#include "ui/resources/images.h"

#include <QFile>

namespace {

const int kIconSizes[] = {13, 16, 18, 20, 32, 48};

}  // namespace

// The resources live in a static library: register them before the first use. The macro
// must stand outside any namespace.
static void EnsureResources() {
  static bool done = false;
  if (done) return;
  Q_INIT_RESOURCE(images);
  done = true;
}

QIcon LoadIconResource(int id) {
  EnsureResources();
  QIcon icon;
  for (int size : kIconSizes) {
    QString path = QStringLiteral(":/icons/icon_%1_%2.png").arg(id).arg(size);
    if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
  }
  return icon;
}

QImage LoadBitmapResource(int id) {
  EnsureResources();
  return QImage(QStringLiteral(":/bitmaps/bitmap_%1.png").arg(id));
}
