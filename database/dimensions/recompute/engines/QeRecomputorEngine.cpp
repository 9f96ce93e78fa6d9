/*
 * Works out where a dimension's text and arrowheads go and how much room the text takes, as plain
 * arithmetic on the engine's own fields. The setters store the style values, the measure methods
 * fill the extents, computeTextBox grows them by the gap, and the length, height and width queries
 * read the result. That order matters, because a query made before measuring works on empty
 * extents. The moveText hooks are left to the derived engines.
 */
#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"

#include <algorithm>
#include <cmath>

#include "database/text/QeDbMText.h"

namespace {
double width(const QeGeExtents3d& e) { return e.isValidExtents() ? e.maxPoint().x - e.minPoint().x : 0.0; }
double height(const QeGeExtents3d& e) { return e.isValidExtents() ? e.maxPoint().y - e.minPoint().y : 0.0; }

// Without a text the extents become a single point, which is still valid, so the measuring methods
// see it as already measured and its width and height are 0.
void measureInto(QeGeExtents3d& extents, QeDbMText* text, const QeGePoint3d& emptyAt) {
  extents = text ? qedimTextExtents(text) : QeGeExtents3d(emptyAt, emptyAt);
}
}  // namespace

QeGeExtents3d qedimTextExtents(QeDbMText* text) {
  QeGeExtents3d extents;
  // The text is turned to the X axis while it is measured, so width and height follow its own
  // axes; a long text at 45 degrees would otherwise give a nearly square box. Its direction is put
  // back afterwards.
  const QeGeVector3d direction = text->direction();
  text->setDirection(QeGeVector3d(1.0, 0.0, 0.0));
  text->getGeomExtents(extents);
  text->setDirection(direction);
  return extents;
}

void QeRecomputorEngine::toPlane(const QeGeMatrix3d& matrix) {
  extLine1Point = matrix * extLine1Point;
  extLine2Point = matrix * extLine2Point;
  extLine1Point.z = 0.0;
  extLine2Point.z = 0.0;
}

void QeRecomputorEngine::setArrowSizes(double size1, double size2, double nominal, bool flip1, bool flip2) {
  arrow1Size = size1;
  arrow2Size = size2;
  arrowSize = nominal;
  flipArrow1 = flip1;
  flipArrow2 = flip2;
}

void QeRecomputorEngine::setTextPlacement(int justification, int verticalPosition, double gap) {
  textJustification = static_cast<std::uint16_t>(justification);
  textVerticalPosition = static_cast<std::uint16_t>(verticalPosition);
  // The sign carries the frame flag and the size carries the gap: -0.09 gives a gap of 0.09 and a
  // framed text.
  textGap = std::fabs(gap);
  isTextFramed = gap < 0.0;
}

void QeRecomputorEngine::setInspectionParts(bool label, bool rate, bool frame) {
  hasInspectionLabel = label;
  hasInspectionRate = rate;
  hasInspectionFrame = frame;
  // A frame switches the flag on but its absence does not clear it. setTextPlacement assigns the
  // same flag, so calling it afterwards would lose the frame set here.
  if (frame) isTextFramed = true;
}

void QeRecomputorEngine::measureText(QeDbMText* text, bool force) {
  if (!force && textExtents.isValidExtents()) return;
  measureInto(textExtents, text, textPosition);
}

void QeRecomputorEngine::measureInspectionTexts(QeDbMText* label, QeDbMText* rate, bool force) {
  if (!force && labelExtents.isValidExtents()) return;
  measureInto(labelExtents, label, textPosition);
  if (!force && rateExtents.isValidExtents()) return;
  measureInto(rateExtents, rate, textPosition);
}

void QeRecomputorEngine::computeTextBox(bool) {
  const QeGePoint3d& c = textPosition;
  if (hasInspectionLabel || hasInspectionRate) {
    double halfWidth = textGap + totalTextWidth() / 2.0;
    const double halfHeight = maxTextHeight() / 2.0 + textGap;
    // The frame adds half the text height at each end. With gap 1, a total width of 24 and a
    // height of 2, the half width is 1 + 12 = 13, and 14 with the frame.
    if (hasInspectionFrame) halfWidth += maxTextHeight() / 2.0;
    textBox = QeGeExtents3d(QeGePoint3d(c.x - halfWidth, c.y - halfHeight, c.z), QeGePoint3d(c.x + halfWidth, c.y + halfHeight, c.z));
    return;
  }
  const QeGePoint3d& lo = textExtents.minPoint();
  const QeGePoint3d& hi = textExtents.maxPoint();
  textBox = QeGeExtents3d(QeGePoint3d(lo.x - textGap, lo.y - textGap, lo.z), QeGePoint3d(hi.x + textGap, hi.y + textGap, hi.z));
}

double QeRecomputorEngine::totalTextWidth() const {
  double total = width(textExtents) + width(labelExtents) + width(rateExtents);
  if (hasInspectionLabel) total += 2.0 * textGap;
  if (hasInspectionRate) total += 2.0 * textGap;
  return total;
}

double QeRecomputorEngine::maxTextHeight() const {
  return std::max({height(textExtents), height(labelExtents), height(rateExtents)});
}

double QeRecomputorEngine::textLengthAlongDimLine() const {
  const QeGeVector3d line = dimLineStart - dimLineEnd;
  // The box corners are turned about the text position by the angle between text and line, and
  // their X spread is the length covered. A 10 by 2 box at right angles to the line covers 2.
  const double angle = textAngle - std::atan2(line.y, line.x);
  const double cs = std::cos(angle), sn = std::sin(angle);
  const QeGePoint3d& lo = textBox.minPoint();
  const QeGePoint3d& hi = textBox.maxPoint();
  double least = 1e300, most = -1e300;
  for (const double x : {lo.x, hi.x})
    for (const double y : {lo.y, hi.y}) {
      const double turned = textPosition.x + (x - textPosition.x) * cs - (y - textPosition.y) * sn;
      least = std::min(least, turned);
      most = std::max(most, turned);
    }
  return most - least;
}

double QeRecomputorEngine::textHeightValue(bool withGap) const {
  double h = 0.0;
  if (hasSplitText)
    h = firstLineHeight;
  else if (hasInspectionLabel || hasInspectionRate || hasInspectionFrame)
    h = maxTextHeight();
  else
    h = height(textExtents);
  return withGap ? h + 2.0 * textGap : h;
}

double QeRecomputorEngine::textWidthValue(bool withGap) const {
  const double gaps = withGap ? 2.0 * textGap : 0.0;
  if (hasSplitText) return splitTextWidth + gaps;
  // The extra text height matches the two half heights computeTextBox adds for the frame, so both
  // must change together.
  if (hasInspectionFrame) return totalTextWidth() + maxTextHeight() + gaps;
  if (hasInspectionLabel || hasInspectionRate) return totalTextWidth() + gaps;
  if (!textExtents.isValidExtents()) return 0.0;
  if (!withGap) return width(textExtents);
  return textBox.isValidExtents() ? width(textBox) : width(textExtents) + gaps;
}

void QeRecomputorEngine::moveText(int mode, double a, double b) {
  if (mode == 0)
    moveTextWithDimLine(a);
  else if (mode == 1)
    moveTextAddLeader(a, b);
  else if (mode == 2)
    moveTextNoLeader(b);
}

void QeRecomputorEngine::resolveFit(int fitMode) {
  arrowsInside = true;
  textInside = true;
  // With bothFit, or a mode above 3, text and arrowheads stay inside. Otherwise mode 3 handles the
  // case where each fits alone but not together, and preferTextInside then decides which one
  // stays.
  if (bothFit || fitMode > 3) return;
  switch (fitMode) {
    case 0:
      arrowsInside = textInside = false;
      break;
    case 1:
      arrowsInside = false;
      textInside = textFits;
      break;
    case 2:
      arrowsInside = arrowsFit;
      textInside = false;
      break;
    default:
      if (arrowsFit && textFits) {
        arrowsInside = !preferTextInside;
        textInside = preferTextInside;
      } else {
        arrowsInside = arrowsFit;
        textInside = textFits;
      }
      break;
  }
  if (!textInside) textPlacement = 1;
}

double QeRecomputorEngine::chordAngle(double chord, double radius) {
  if (std::fabs(radius) <= 1e-10) return M_PI;
  double c = 1.0 - chord * chord / (2.0 * radius * radius);
  // A chord longer than the diameter has no angle, so the cosine is held just inside its range:
  // chord 2.2 on radius 1 gives -1.42, which becomes almost -1, an angle just short of pi. A chord
  // equal to the radius gives 0.5, or 60 degrees.
  if (c < -1.0 || c > 1.0) c = std::clamp(c, -0.9999999999, 0.9999999999);
  return std::acos(c);
}
