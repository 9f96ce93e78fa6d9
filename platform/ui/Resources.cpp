/*
 * Holds the pictures in one process-wide map; registering a number again replaces its picture, and
 * a failed lookup adds no entry.
 */
#include "platform/ui/Resources.h"

#include <QPixmap>

#include <map>

namespace platform::ui {

namespace {
std::map<int, QPixmap>& Bitmaps() {
  static std::map<int, QPixmap> bitmaps;
  return bitmaps;
}
}  // namespace

void RegisterBitmap(int id, const QPixmap& pixmap) { Bitmaps()[id] = pixmap; }

QPixmap LoadBitmap(int id) {
  auto it = Bitmaps().find(id);
  return it == Bitmaps().end() ? QPixmap() : it->second;
}

}  // namespace platform::ui
