/*
 * Paints three pictures in memory and registers them with the platform's bitmap store under fixed
 * numbers, from which the about box and the wizard later load them. The tall picture is opaque.
 * The other two are painted over a key colour that the loading code masks out, so the painter and
 * the loader must name exactly the same colour.
 */
#include "app/ui/AppResources.h"

#include "platform/ui/Resources.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {

QPixmap TallPicture() {
  QPixmap pixmap(164, 326);
  QPainter p(&pixmap);
  QLinearGradient gradient(0, 0, 0, pixmap.height());
  gradient.setColorAt(0, QColor(24, 64, 128));
  gradient.setColorAt(1, QColor(120, 170, 220));
  // A new pixmap holds undefined pixels, so the gradient has to cover the whole rectangle before
  // anything else is drawn.
  p.fillRect(pixmap.rect(), gradient);
  p.setPen(QPen(QColor(255, 255, 255, 90), 2));
  for (int y = 40; y < pixmap.height(); y += 36) p.drawLine(16, y, pixmap.width() - 16, y + 18);
  p.setPen(Qt::white);
  p.drawRect(20, 200, 124, 80);
  p.drawLine(20, 240, 144, 240);
  p.drawLine(82, 200, 82, 280);
  return pixmap;
}

QPixmap HeaderPicture() {
  // Cyan is the transparent colour of the header band's picture.
  QPixmap pixmap(48, 48);
  pixmap.fill(QColor(0, 255, 255));
  QPainter p(&pixmap);
  // A smoothed edge would mix cyan into the drawing, and a mixed pixel no longer matches the
  // colour that is masked out.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(8, 6, 30, 38, Qt::white);
  p.setPen(QColor(24, 64, 128));
  p.drawRect(8, 6, 30, 38);
  for (int y = 14; y < 40; y += 6) p.drawLine(12, y, 34, y);
  p.fillRect(28, 28, 14, 14, QColor(24, 64, 128));
  return pixmap;
}

QPixmap HelpPicture() {
  // Magenta is the transparent colour of the Help button's picture.
  QPixmap pixmap(16, 16);
  pixmap.fill(QColor(255, 0, 255));
  QPainter p(&pixmap);
  p.setBrush(QColor(24, 96, 200));
  p.setPen(Qt::NoPen);
  p.drawEllipse(1, 1, 14, 14);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(11);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
  return pixmap;
}

}  // namespace

void RegisterAppBitmaps() {
  // Later calls return at once, so each new wizard dialog may call this without painting again.
  static bool done = false;
  if (done) return;
  done = true;
  platform::ui::RegisterBitmap(kBitmapPicture, TallPicture());
  platform::ui::RegisterBitmap(kBitmapHeader, HeaderPicture());
  platform::ui::RegisterBitmap(kBitmapHelp, HelpPicture());
}
