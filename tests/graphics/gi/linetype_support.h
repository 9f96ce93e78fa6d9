#pragma once
// A linetype of plain dashes (positive), gaps (negative) and dots (0).

#include <vector>

#include "graphics/gi/QeGiLinetype.h"

inline QeGiLinetype testPattern(const std::vector<double>& lengths) {
  QeGiLinetype linetype;
  for (double length : lengths) {
    QeLinetypeDash dash;
    dash.length = length;
    linetype.appendDash(dash);
  }
  return linetype;
}
