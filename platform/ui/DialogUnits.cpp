/*
 * Converts dialog units to pixels, measuring the widget's font on each call and dropping
 * fractions.
 */
#include "platform/ui/DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>

namespace platform::ui {

namespace {
int BaseX(const QWidget* w) {
  QFontMetrics m(w->font());
  int width = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Rounds the average letter width: 390 pixels for the 52 letters give 15, then 16 / 2 = 8 for
  // 7.5.
  return (width / 26 + 1) / 2;
}
int BaseY(const QWidget* w) { return QFontMetrics(w->font()).height(); }
}  // namespace

int DluX(const QWidget* widget, int x) { return x * BaseX(widget) / 4; }
int DluY(const QWidget* widget, int y) { return y * BaseY(widget) / 8; }

QRect DluRect(const QWidget* widget, int x, int y, int width, int height) {
  return QRect(DluX(widget, x), DluY(widget, y), DluX(widget, width), DluY(widget, height));
}

}  // namespace platform::ui
