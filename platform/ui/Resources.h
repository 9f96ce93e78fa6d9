// Pictures by resource number, as the dialogs name them. The program
// registers its pictures at start-up; a number never registered does not
// load (a null pixmap).
#pragma once

class QPixmap;

namespace platform::ui {

void RegisterBitmap(int id, const QPixmap& pixmap);
QPixmap LoadBitmap(int id);

}  // namespace platform::ui
