/*
 * Adapts the angular layout to arc lengths: it measures sweep times radius, rebuilds the dimension
 * arc, and makes room for an arc symbol beside or above the text. For sweeps under a quarter turn
 * computeArcGeometry replaces the radial ends by ends on lines parallel to the bisector, and
 * midDirectionValue and flipArrowsAcrossText branch on that same limit. The symbol is derived from
 * the text's size and position, so it is refreshed after the texts are measured and again before
 * it is turned with the text entity. The text box then reads the symbol fields to widen itself,
 * which feeds the placement along the arc.
 */
#include "database/dimensions/recompute/engines/QeArcLenRecomputorEngine.h"

#include <cmath>

#include "database/dimensions/recompute/engines/QeEngineGeometry.h"
#include "database/text/QeDbMText.h"

using namespace qedimgeom;

namespace {

const QeGeVector3d kZ(0.0, 0.0, 1.0);

// The nearer to `to` of two points (the second on a tie).
QeGePoint3d nearer(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& to) {
  return to.distanceTo(first) < to.distanceTo(second) ? first : second;
}

}  // namespace

double QeArcLenRecomputorEngine::measure() {
  computeArc();
  sweepAngle = ccwAngle(extLine1Direction, extLine2Direction);
  // The sweep is in radians, so the product is the arc length: a quarter turn at radius 10 gives
  // 15.71.
  return sweepAngle * firstExtDistance;
}

void QeArcLenRecomputorEngine::computeDirections() {
  QeGeVector3d d1 = extLine1Point - vertex, d2 = extLine2Point - vertex;
  const QeGeVector3d a = arcLocation - vertex;
  auto zero = [](const QeGeVector3d& v) { return v.length() <= 1e-10; };
  // A missing end is the other turned three times its angle to the arc point.
  auto rebuilt = [&](const QeGeVector3d& from) {
    // The shorter way round to the arc point sets the direction: with the known end at 0 degrees
    // and the arc point at 20, the missing end goes to 60. A tie turns counterclockwise.
    const double ccw = ccwAngle(from, a), cw = from.angleTo(a, -kZ);
    return ccw <= cw ? turned(from, 3.0 * ccw) : turned(from, -3.0 * cw);
  };
  if (zero(d1)) {
    // With no arc point to turn towards, both directions become the Y axis, even if one end was
    // usable.
    if (zero(d2) || zero(a))
      d1 = d2 = QeGeVector3d(0.0, 1.0, 0.0);
    else
      d1 = rebuilt(d2);
  } else if (zero(d2)) {
    if (zero(a))
      d1 = d2 = QeGeVector3d(0.0, 1.0, 0.0);
    else
      d2 = rebuilt(d1);
  }
  extLine1Direction = unit(d1);
  extLine2Direction = unit(d2);
}

void QeArcLenRecomputorEngine::computeArcGeometry() {
  computeArc();
  sweepAngle = ccwAngle(extLine1Direction, extLine2Direction);
  double g = arcRadius - firstExtDistance;
  arcCenter = vertex;
  QeGeVector3d m = extLine1Direction + extLine2Direction;
  // Opposite directions cancel out at a half turn, so the bisector is taken at right angles to the
  // chord, on the side the counterclockwise sweep passes through.
  if (m.length() <= 1e-10) {
    const QeGeVector3d chord = extLine1Point - extLine2Point;
    m = QeGeVector3d(-chord.y, chord.x, 0.0);
  }
  m = unit(m);
  QeGePoint3d end1, end2;
  if (sweepAngle < M_PI / 2.0) {
    // Extension lines parallel to the bisector.
    if (g < 0.0) {
      // The arc point inside the measured arc: the measured arc itself,
      // moved back along the bisector to pass through it.
      QeGePoint3d p, q;
      if (lineCircleIntersections(vertex, -m, arcLocation, firstExtDistance, p, q)) arcCenter = nearer(p, q, vertex);
      arcRadius = firstExtDistance;
      g = arcCenter.distanceTo(vertex);
    }
    // These shifted points are only estimates. They pick the right one of two circle crossings
    // below, and remain as the ends if the line misses the circle.
    end1 = extLine1Point + m * g;
    end2 = extLine2Point + m * g;
    QeGePoint3d p, q;
    if (lineCircleIntersections(extLine1Point, m, arcCenter, arcRadius, p, q)) end1 = nearer(p, q, end1);
    if (lineCircleIntersections(extLine2Point, m, arcCenter, arcRadius, p, q)) end2 = nearer(p, q, end2);
    // The ends are no longer on the radii of the measured arc, so directions and sweep are derived
    // again. At radius 10 and 60 degrees the extension lines lie 5 from the bisector, and a
    // dimension arc of radius 20 about the same centre sweeps only about 29 degrees. The length
    // itself comes from measure(), which computes its own sweep.
    extLine1Direction = end1 - arcCenter;
    extLine2Direction = end2 - arcCenter;
    sweepAngle = ccwAngle(extLine1Direction, extLine2Direction);
    arcMidPoint = turnedOnArc(end1, sweepAngle / 2.0);
  } else {
    end1 = arcCenter + extLine1Direction * arcRadius;
    end2 = arcCenter + extLine2Direction * arcRadius;
    // Past a half turn the sum of the directions points into the part not swept.
    if (sweepAngle > M_PI) m = -m;
    arcMidPoint = arcCenter + m * arcRadius;
  }
  dimLineStart = arrow1Point = end1;
  dimLineEnd = arrow2Point = end2;
  extLine1Direction = unit(extLine1Direction);
  extLine2Direction = unit(extLine2Direction);
}

// For a narrow arc this is the extension line's direction, turned to agree with midDirection. It
// is not of unit length, so callers may rely on its direction only.
QeGeVector3d QeArcLenRecomputorEngine::midDirectionValue() const {
  if (sweepAngle >= M_PI / 2.0) return midDirection;
  const QeGeVector3d v = dimLineStart - extLine1Point;
  double a = ccwAngle(v, midDirection);
  if (a > M_PI) a = 2.0 * M_PI - a;
  return a > M_PI / 2.0 ? -v : v;
}

void QeArcLenRecomputorEngine::computeTextBox(bool withSymbol) {
  // With inspection texts the base box is used and leaves the symbol out; placeTextByJustification
  // adds its share separately.
  if (hasInspectionLabel || hasInspectionRate) return QeRecomputorEngine::computeTextBox(withSymbol);
  const QeGePoint3d lo = textExtents.minPoint(), hi = textExtents.maxPoint();
  double x0 = lo.x, y1 = hi.y;
  if (withSymbol && arcSymbolPlacement == 0) x0 = symbolCenter.x + symbolRadius * std::cos(symbolEndAngle);
  if (withSymbol && arcSymbolPlacement == 1) y1 = symbolCenter.y + symbolRadius * std::sin(symbolStartAngle);
  textBox = QeGeExtents3d(QeGePoint3d(x0 - textGap, lo.y - textGap, lo.z),
                          QeGePoint3d(hi.x + textGap, y1 + textGap, hi.z));
}

void QeArcLenRecomputorEngine::measureText(QeDbMText* text, bool force) {
  QeRecomputorEngine::measureText(text, force);
  updateArcSymbol();
}

void QeArcLenRecomputorEngine::measureInspectionTexts(QeDbMText* label, QeDbMText* rate, bool force) {
  QeRecomputorEngine::measureInspectionTexts(label, rate, force);
  updateArcSymbol();
}

void QeArcLenRecomputorEngine::updateArcSymbol() {
  if (arcSymbolPlacement == 2) return;
  const double x = textPosition.x, y = textPosition.y;
  const double h = textHeightValue(false), w = textWidthValue(false);
  if (arcSymbolPlacement == 0) {
    // The upper half of a circle, left of the text.
    symbolRadius = 0.8 * h;
    // For a height of 2, a width of 10 and text at the origin, the radius is 1.6 and the centre
    // lies at x = -7, so the symbol spans -8.6 to -5.4 and stays 0.4 clear of the text.
    symbolCenter = QeGePoint3d(x - w / 2.0 - 0.2 * h - symbolRadius, y - symbolRadius / 2.0, 0.0);
    symbolStartAngle = 0.0;
    symbolEndAngle = M_PI;
  } else if (arcSymbolPlacement == 1) {
    // A flat arc over the text.
    symbolRadius = 1.0875 * h;
    symbolCenter = QeGePoint3d(x, y + h / 80.0, 0.0);
    // The two angles add up to half a turn, which makes the arc symmetric about the vertical
    // through the text centre.
    symbolStartAngle = 0.809784;
    symbolEndAngle = 2.33181;
  } else {
    symbolRadius = symbolStartAngle = symbolEndAngle = 0.0;
    symbolCenter = QeGePoint3d();
  }
}

void QeArcLenRecomputorEngine::placeArcSymbol(const QeDbMText* text) {
  // Starts from the unturned symbol, since the rotation is added to the angles below and would
  // otherwise build up over repeated calls. `text` must not be null.
  updateArcSymbol();
  const double rotation = text->rotation();
  const QeGeVector3d offset = turned(symbolCenter - QeGePoint3d(textPosition.x, textPosition.y, 0.0), rotation);
  symbolCenter = QeGePoint3d(textPosition.x + offset.x, textPosition.y + offset.y, 0.0);
  symbolStartAngle += rotation;
  symbolEndAngle += rotation;
}

void QeArcLenRecomputorEngine::placeTextByJustification(double extension) {
  computeTextBox(textJustification != 3 && textJustification != 4);
  double h = textWidthValue(true) / 2.0;
  // The symbol and its spacing take 1.8 text heights (a diameter of 1.6 and a space of 0.2), and
  // half of that belongs to the half width.
  if (arcSymbolPlacement == 0 && (hasInspectionLabel || hasInspectionRate)) h += 0.9 * textHeightValue(false);
  if (textJustification != 1 && textJustification != 2)
    return QeAngularRecomputorEngine::placeTextByJustification(extension);
  if (textRotationFixed || textHorizontal) h = textLengthAlongDimLine() / 2.0;
  double theta = chordAngleOnArc(h) + 2.0 * textGap / arcRadius + arrow2Angle;
  if (textVerticalPosition != 0 && !textRotationFixed && !textHorizontal) theta -= chordAngleOnArc(2.0 * textGap);
  textPosition = textJustification == 1 ? turnedOnArc(dimLineEnd, -theta) : turnedOnArc(dimLineStart, theta);
  const QeGeVector3d r = textPosition - arcCenter;
  textUpDirection = unit(r);
  textDirection = unit(QeGeVector3d(r.y, -r.x, 0.0));
  keepTextReadable();
}

void QeArcLenRecomputorEngine::flipArrowsAcrossText() {
  const double arrows = arrow1Angle + arrow2Angle;
  const double room = sweepAngle >= M_PI / 2.0 ? sweepAngle : chordAngleOnArc(arrow1Point.distanceTo(arrow2Point));
  if (arrows < room) return;
  // The flag is toggled, not set, so a second call under the same conditions would undo the first.
  if (textCrossesChord()) arrowsInside = !arrowsInside;
}

bool QeArcLenRecomputorEngine::textCrossesChord() const {
  const double w = textWidthValue(true) / 2.0, h = textHeightValue(true) / 2.0;
  auto corner = [&](double x, double y) {
    const QeGeVector3d d = turned(QeGeVector3d(x, y, 0.0), textAngle);
    return QeGePoint3d(textPosition.x + d.x, textPosition.y + d.y, 0.0);
  };
  const QeGePoint3d lb = corner(-w, -h), lt = corner(-w, h), rt = corner(w, h), rb = corner(w, -h);
  // The diagonals are included because a chord lying wholly inside the box meets none of its four
  // sides.
  const QeGePoint3d sides[6][2] = {{lb, lt}, {lt, rt}, {rt, rb}, {rb, lb}, {lb, rt}, {lt, rb}};
  QeGePoint3d hit;
  for (const auto& side : sides)
    if (intersectSegments(side[0], side[1], arrow1Point, arrow2Point, hit)) return true;
  return false;
}
