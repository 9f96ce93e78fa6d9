/*
 * Measures one string of a text entity by laying it out with the entity's style, in which the
 * given size and width scale and the entity's own oblique angle replace the stored values. The
 * answer is false, with the output untouched, when there is no entity or the style yields no font.
 */
#include "database/QeDbTextMeasurer.h"

#include <cmath>

#include "database/entities/QeDbText.h"
#include "fonts/QeGiDefaultContext.h"
#include "kernel/QeError.h"

namespace {

bool measureWithFonts(const QeDbText* text, const QeString& string, double textSize, double xScale,
                      QeDbTextExtents& out) {
  if (!text) return false;
  QeGiTextStyle style = qedbGiTextStyleOf(text->textStyle());
  style.textSize = textSize;
  style.widthFactor = xScale;
  style.obliquingAngle = text->oblique();
  const QeGiDefaultContext context(text->database());
  const QeStyleFonts fonts = context.styleFonts(style);
  if (!fonts.font) return false;
  QeGePoint3d minPoint, maxPoint, end;
  context.textExtents(style, string.c_str(), -1, 0, minPoint, maxPoint, &end);
  out = QeDbTextExtents();
  out.min = QeGePoint2d(minPoint.x, minPoint.y);
  out.max = QeGePoint2d(maxPoint.x, maxPoint.y);
  out.end = QeGePoint2d(end.x, end.y);
  out.hasFont = true;
  out.trueType = !fonts.font->isShxFont();
  out.vertical = style.isVertical();
  out.styleBackward = (style.styleFlags & QeGiTextStyle::kBackward) != 0;
  out.styleUpsideDown = (style.styleFlags & QeGiTextStyle::kUpsideDown) != 0;
  const double above = fonts.font->getAbove();
  // A font with practically no extent above the line gives 0 instead of a division by it; 9 above
  // and 3 below give 3/9.
  out.depthRatio = std::abs(above) > 1e-10 ? std::abs(fonts.font->getBelow()) / above : 0.0;
  return true;
}

}  // namespace

void qedbInstallTextMeasurer(bool install) { qedbSetTextMeasurer(install ? &measureWithFonts : nullptr); }
