// Dialog units: a quarter of the average character width across, an eighth
// of the character height down, in the widget's font.
#pragma once

#include <QRect>

class QWidget;

namespace platform::ui {

QRect DluRect(const QWidget* widget, int x, int y, int width, int height);
int DluX(const QWidget* widget, int x);
int DluY(const QWidget* widget, int y);

}  // namespace platform::ui
