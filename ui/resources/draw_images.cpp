// Draws the program's icons and bitmaps with QPainter and writes them as PNG files with the
// resource file that compiles them in. Run: dedurevad_draw_images <ui/resources directory>.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <functional>

namespace {

using DrawFn = std::function<void(QPainter&, double)>;  // draws into a 1 x 1 unit square

// Every icon is rendered at each of these sizes into its own file; LoadIconResource probes a size
// list and adds only the files that exist, so a size dropped here is simply missing from the icon.
const int kSizes[] = {13, 16, 18, 20, 32, 48};

// Scales the painter by the pixel size so every draw function works in a 1 x 1 unit square; at
// size 16 the point (0.5, 0.5) lands on pixel (8, 8). The size is also passed on so the functions
// can pick stroke widths in pixels.
QImage Render(int size, const DrawFn& draw) {
  QImage image(size, size, QImage::Format_ARGB32);
  // Starts fully transparent so only the drawn shapes show.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size, size);
  draw(p, size);
  return image;
}

// The pen width is divided by the size because the painter is scaled by it: 1 pixel at size 32
// becomes 1/32 unit, which the scale turns back into one pixel.
QPen Pen(QColor c, double pixels, double size) {
  QPen pen(c, pixels / size);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void Disc(QPainter& p, double s, QColor fill, QColor edge) {
  p.setPen(Pen(edge, 1, s));
  p.setBrush(fill);
  // Inset by 0.06 on each side so the edge stroke stays inside the image; at size 16 that is about
  // one pixel.
  p.drawEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
}

void QuestionMark(QPainter& p, double s, QColor color) {
  Disc(p, s, color, color.darker(150));
  // Below 16 pixels the stroke is a fixed 1.6 pixels so the mark stays legible; from 16 up it
  // grows with the icon, e.g. 48 / 9 = 5.3 pixels at size 48.
  p.setPen(Pen(Qt::white, s < 16 ? 1.6 : s / 9, s));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(0.34, 0.38);
  path.cubicTo(0.34, 0.16, 0.68, 0.16, 0.66, 0.38);
  path.cubicTo(0.64, 0.52, 0.50, 0.50, 0.50, 0.62);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(0.5, 0.79), 0.07, 0.07);
}

// onDisc picks between a white tick on a filled disc (icon 131) and a tick in the colour itself on
// a transparent background (icon 146).
void Tick(QPainter& p, double s, QColor color, bool onDisc) {
  if (onDisc) Disc(p, s, color, color.darker(150));
  p.setPen(Pen(onDisc ? Qt::white : color, s < 16 ? 2 : s / 7, s));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(0.24, 0.52);
  path.lineTo(0.43, 0.72);
  path.lineTo(0.78, 0.28);
  p.drawPath(path);
}

void Cross(QPainter& p, double s, QColor color, bool onDisc) {
  if (onDisc) Disc(p, s, color, color.darker(150));
  p.setPen(Pen(onDisc ? Qt::white : color, s < 16 ? 2 : s / 6, s));
  // On a disc the arms are pulled in to 0.32 to 0.68 so they stay inside the circle; without a
  // disc they span 0.2 to 0.8.
  double a = onDisc ? 0.32 : 0.2, b = 1 - a;
  p.drawLine(QPointF(a, a), QPointF(b, b));
  p.drawLine(QPointF(b, a), QPointF(a, b));
}

// A server tower standing in rect (unit coordinates).
void Tower(QPainter& p, double s, QRectF r, QColor body) {
  p.setPen(Pen(body.darker(200), 1, s));
  p.setBrush(body);
  p.drawRect(r);
  p.setPen(Pen(body.darker(250), 1, s));
  // Two slots at 18% and 36% of the height, each inset by 20% of the width on both sides.
  for (int i = 1; i <= 2; ++i) {
    double y = r.top() + r.height() * 0.18 * i;
    p.drawLine(QPointF(r.left() + r.width() * 0.2, y), QPointF(r.right() - r.width() * 0.2, y));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 220, 40));
  // A green lamp of radius 10% of the width, centred 18% of the height above the bottom.
  p.drawEllipse(QPointF(r.center().x(), r.bottom() - r.height() * 0.18), r.width() * 0.1,
                r.width() * 0.1);
}

void Server(QPainter& p, double s, QColor body) {
  Tower(p, s, QRectF(0.25, 0.06, 0.5, 0.88), body);
}

void TwoServers(QPainter& p, double s) {
  Tower(p, s, QRectF(0.06, 0.18, 0.42, 0.76), QColor(150, 150, 150));
  Tower(p, s, QRectF(0.52, 0.06, 0.42, 0.88), QColor(170, 170, 170));
}

// Walks 16 points 22.5 degrees apart, alternating between radius r and 0.72 r, which gives 8
// teeth.
void Cog(QPainter& p, double s, QPointF c, double r) {
  QPainterPath path;
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    double a = i * M_PI / teeth;
    double rr = (i % 2) ? r * 0.72 : r;
    QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  path.closeSubpath();
  // With QPainterPath's default odd-even fill, the hub circle inside the outline is left unfilled
  // as a hole.
  path.addEllipse(c, r * 0.3, r * 0.3);
  p.setPen(Pen(QColor(140, 110, 0), 1, s));
  p.setBrush(QColor(250, 200, 20));
  p.drawPath(path);
}

void SettingsIcon(QPainter& p, double s) {
  p.setPen(Pen(QColor(30, 50, 110), 1, s));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(0.04, 0.08, 0.8, 0.7));
  p.setBrush(QColor(40, 80, 170));
  p.drawRect(QRectF(0.04, 0.08, 0.8, 0.16));
  Cog(p, s, QPointF(0.62, 0.66), 0.3);
  Cog(p, s, QPointF(0.3, 0.5), 0.2);
}

void ExitIcon(QPainter& p, double s) {
  p.setPen(Pen(QColor(90, 50, 20), 1, s));
  p.setBrush(QColor(160, 100, 50));
  p.drawRect(QRectF(0.1, 0.06, 0.46, 0.88));
  p.setBrush(QColor(230, 200, 60));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(0.47, 0.52), 0.05, 0.05);
  // Stroke of 2 pixels below size 20, size / 10 from 20 up.
  p.setPen(Pen(QColor(200, 30, 30), s < 20 ? 2 : s / 10, s));
  p.drawLine(QPointF(0.58, 0.5), QPointF(0.92, 0.5));
  p.drawLine(QPointF(0.78, 0.34), QPointF(0.94, 0.5));
  p.drawLine(QPointF(0.78, 0.66), QPointF(0.94, 0.5));
}

void MainIcon(QPainter& p, double s) {
  TwoServers(p, s);
  p.setPen(Pen(QColor(20, 60, 160), s < 20 ? 1.5 : s / 14, s));
  p.setBrush(Qt::NoBrush);
  // Qt gives arc angles in sixteenths of a degree: this starts at 20 degrees and spans 140, an arc
  // over the two towers.
  p.drawArc(QRectF(0.2, 0.0, 0.6, 0.4), 20 * 16, 140 * 16);
}

// An opaque 10 x 12 picture on a grey ground, drawn without antialiasing so the pixel edges stay
// sharp.
QImage Light(QColor fill) {
  QImage image(10, 12, QImage::Format_RGB32);
  image.fill(QColor(192, 192, 192));
  QPainter p(&image);
  p.setPen(QColor(0, 0, 0));
  p.setBrush(fill);
  // With a one-pixel pen, drawRect(0, 1, 9, 9) covers columns 0 to 9 and rows 1 to 10, leaving
  // rows 0 and 11 grey.
  p.drawRect(0, 1, 9, 9);  // framed square, 10 x 10 pixels, in the middle of the 12 rows
  p.setPen(fill.lighter(140));
  // A lighter line along the top and left inner edges.
  p.drawLine(1, 2, 8, 2);
  p.drawLine(1, 2, 1, 9);
  return image;
}

QImage Logo() {
  QImage image(85, 41, QImage::Format_RGB32);
  image.fill(Qt::white);  // white is the transparent colour of the About button
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 85, 0);
  g.setColorAt(0, QColor(10, 40, 120));
  g.setColorAt(1, QColor(40, 110, 210));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 4, 81, 33), 6, 6);
  QFont font("DejaVu Sans");
  font.setPixelSize(17);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(250, 200, 20));
  p.drawText(QRectF(2, 4, 40, 33), Qt::AlignCenter, "M");
  p.setPen(Qt::white);
  p.drawText(QRectF(40, 4, 41, 33), Qt::AlignCenter, "S");
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(QPointF(30, 26), QPointF(52, 14));
  return image;
}

// A resource id with the function that draws it.
struct IconDef {
  int id;
  DrawFn draw;
};

}  // namespace

int main(int argc, char** argv) {
  // Set before the application object exists so rendering needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Without an argument the files go below the current directory.
  QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir dir(root);
  dir.mkpath("icons");
  dir.mkpath("bitmaps");

  const QColor darkBlue(20, 40, 150), green(30, 150, 40), red(200, 30, 30);
  // Ids 138 and 140 draw the same grey tower and 139 and 141 the same blue one; each id still gets
  // its own files. The lambdas capture the colours by reference, which holds because they are used
  // only inside main.
  const IconDef icons[] = {
      {128, [](QPainter& p, double s) { MainIcon(p, s); }},
      {130, [&](QPainter& p, double s) { Cross(p, s, red, true); }},
      {131, [&](QPainter& p, double s) { Tick(p, s, green, true); }},
      {132, [&](QPainter& p, double s) { QuestionMark(p, s, darkBlue); }},
      {133, [&](QPainter& p, double s) { QuestionMark(p, s, green); }},
      {134, [](QPainter& p, double s) { Server(p, s, QColor(40, 170, 60)); }},
      {135, [](QPainter& p, double s) { Server(p, s, QColor(210, 40, 40)); }},
      {137, [](QPainter& p, double s) { TwoServers(p, s); }},
      {138, [](QPainter& p, double s) { Server(p, s, QColor(160, 160, 160)); }},
      {139, [](QPainter& p, double s) { Server(p, s, QColor(50, 90, 210)); }},
      {140, [](QPainter& p, double s) { Server(p, s, QColor(160, 160, 160)); }},
      {141, [](QPainter& p, double s) { Server(p, s, QColor(50, 90, 210)); }},
      {142, [](QPainter& p, double s) { SettingsIcon(p, s); }},
      {143, [](QPainter& p, double s) { ExitIcon(p, s); }},
      {145, [&](QPainter& p, double s) { Cross(p, s, red, false); }},
      {146, [&](QPainter& p, double s) { Tick(p, s, green, false); }},
  };

  QStringList files;
  for (const IconDef& icon : icons) {
    for (int size : kSizes) {
      QString name = QStringLiteral("icons/icon_%1_%2.png").arg(icon.id).arg(size);
      // Any failed save ends the run with exit code 1, leaving the files written so far and no
      // resource file.
      if (!Render(size, icon.draw).save(dir.filePath(name))) return 1;
      // Names are kept relative to the root so the resource file can list them as they are.
      files << name;
    }
  }
  // The bitmap ids overlap the icon ids but the files go to bitmaps/, so nothing collides.
  struct {
    int id;
    QImage image;
  } bitmaps[] = {{138, Light(QColor(0, 200, 0))},
                 {139, Light(QColor(230, 0, 0))},
                 {140, Light(QColor(210, 210, 210))},
                 {141, Logo()}};
  for (auto& b : bitmaps) {
    QString name = QStringLiteral("bitmaps/bitmap_%1.png").arg(b.id);
    if (!b.image.save(dir.filePath(name))) return 1;
    files << name;
  }

  // Written last, listing every file saved above under prefix "/", which gives the paths
  // ":/icons/..." and ":/bitmaps/..." the loader asks for.
  QFile qrc(dir.filePath("images.qrc"));
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text)) return 1;
  QTextStream out(&qrc);
  out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
  for (const QString& f : files) out << "  <file>" << f << "</file>\n";
  out << "</qresource>\n</RCC>\n";
  return 0;
}
