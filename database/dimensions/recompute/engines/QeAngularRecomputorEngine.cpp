/*
 * Lays out the arc of an angular dimension in the dimension's plane and expresses its pieces as
 * angles about the arc centre. Subclasses supply the leg directions, and computeArc then orders
 * the two sides so that the arc point lies in the counter-clockwise sweep from the first leg to
 * the second. Nearly all later steps read shared members set by earlier ones: the radius comes
 * before the arrow angles, the arc ends before the end angles, and the arrow sides before arrow
 * directions, trimming and extension arcs. Angles derived by adding or subtracting are not brought
 * back into one turn, so they may be negative or exceed 2 pi.
 */
#include "database/dimensions/recompute/engines/QeAngularRecomputorEngine.h"

#include <cmath>

#include "database/dimensions/recompute/engines/QeEngineGeometry.h"

using namespace qedimgeom;

namespace {

const QeGeVector3d kZ(0.0, 0.0, 1.0);
constexpr double kTwoPi = 2.0 * M_PI;

bool isZero(const QeGeVector3d& v, double tolerance = 1e-10) { return v.length() <= tolerance; }

// The vector turned about +Z, or about -Z for a clockwise axis.
QeGeVector3d turnedAbout(const QeGeVector3d& v, double angle, bool clockwise) {
  return turned(v, clockwise ? -angle : angle);
}

// A missing leg: the surviving one turned towards the arc point by
// `factor` times the smaller angle between them.
QeGeVector3d rebuiltLeg(const QeGeVector3d& from, const QeGeVector3d& towards, double factor) {
  const double ccw = ccwAngle(from, towards);
  const double cw = from.angleTo(towards, -kZ);
  return cw < ccw ? turnedAbout(from, factor * cw, true) : turnedAbout(from, factor * ccw, false);
}

}  // namespace

namespace qedimgeom {

double angleOf(const QeGeVector3d& v) {
  double a = std::atan2(v.y, v.x);
  if (a < 0.0) a += kTwoPi;
  // Adding a full turn to a tiny negative angle can round to exactly 2 pi, which must become 0 to
  // keep the range half open.
  return a >= kTwoPi ? a - kTwoPi : a;
}

double ccwAngle(const QeGeVector3d& u, const QeGeVector3d& v) { return u.angleTo(v, kZ); }

bool lineCircleIntersections(const QeGePoint3d& p, const QeGeVector3d& u, const QeGePoint3d& center, double radius,
                             QeGePoint3d& first, QeGePoint3d& second) {
  const QeGeVector3d d = unit(QeGeVector3d(u.x, u.y, 0.0));
  if (isZero(d)) return false;
  const double fx = p.x - center.x, fy = p.y - center.y;
  // With a unit direction, the distance t along the line solves t*t + 2*b*t + c = 0. The smaller
  // root goes to first, so the two points are ordered along u.
  const double b = fx * d.x + fy * d.y;
  const double c = fx * fx + fy * fy - radius * radius;
  double disc = b * b - c;
  if (disc < 0.0) {
    // A line touching the circle within the tolerance still meets it once.
    if (std::sqrt(-disc) > 1e-10 * std::max(1.0, radius)) return false;
    disc = 0.0;
  }
  const double root = std::sqrt(disc);
  first = QeGePoint3d(p.x + d.x * (-b - root), p.y + d.y * (-b - root), 0.0);
  second = QeGePoint3d(p.x + d.x * (-b + root), p.y + d.y * (-b + root), 0.0);
  return true;
}

std::vector<QeGePoint3d> segmentArcIntersections(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& center,
                                                 double radius, double startAngle, double endAngle) {
  std::vector<QeGePoint3d> hits;
  const QeGeVector3d along(b.x - a.x, b.y - a.y, 0.0);
  const double length = along.length();
  QeGePoint3d p[2];
  if (length <= 1e-10 || !lineCircleIntersections(a, along, center, radius, p[0], p[1])) return hits;
  // The sweep is reduced to one turn so that arcs across +X work: from 350 to 10 degrees it
  // becomes 20, and a hit at 5 degrees lies 15 past the start and is kept. Equal end angles, or
  // ends a full turn apart, give a zero sweep that accepts only the start point.
  double sweep = std::fmod(endAngle - startAngle, kTwoPi);
  if (sweep < 0.0) sweep += kTwoPi;
  const double eps = 1e-10;
  for (int i = 0; i < (p[0].isEqualTo(p[1]) ? 1 : 2); ++i) {
    const double t = (p[i] - a).dotProduct(along) / (length * length);
    if (t < -eps / length || t > 1.0 + eps / length) continue;
    double from = std::fmod(angleOf(p[i] - center) - startAngle, kTwoPi);
    if (from < 0.0) from += kTwoPi;
    // The length tolerance becomes an angle on this radius. A hit just before the start wraps to
    // nearly 2 pi, hence the second test below.
    const double slack = radius > eps ? eps / radius : eps;
    if (from <= sweep + slack || from >= kTwoPi - slack) hits.push_back(p[i]);
  }
  return hits;
}

}  // namespace qedimgeom

// ---------------------------------------------------------------------------
// The arc

void QeAngularRecomputorEngine::toPlane(const QeGeMatrix3d& matrix) {
  QeRecomputorEngine::toPlane(matrix);
  vertex = matrix * vertex;
  arcLocation = matrix * arcLocation;
  vertex.z = arcLocation.z = 0.0;
}

void QeAngularRecomputorEngine::load(const QeGePoint3d& vertexPoint, const QeGePoint3d& arcPoint,
                                     const QeGePoint3d& extLine1, const QeGePoint3d& extLine2,
                                     const QeGeMatrix3d& worldToPlane) {
  vertex = vertexPoint;
  arcLocation = arcPoint;
  extLine1Point = extLine1;
  extLine2Point = extLine2;
  toPlane(worldToPlane);
}

void QeAngularRecomputorEngine::setArrowSizes(double size1, double size2, double nominal, bool flip1, bool flip2) {
  QeRecomputorEngine::setArrowSizes(size1, size2, nominal, flip1, flip2);
  // The angles depend on arcRadius as well as on the sizes, so the radius must be known before
  // this call, and a later change of radius leaves them out of date.
  arrow1Angle = chordAngleOnArc(arrow1Size);
  arrow2Angle = chordAngleOnArc(arrow2Size);
}

QeGePoint3d QeAngularRecomputorEngine::turnedOnArc(const QeGePoint3d& point, double angle) const {
  const QeGeVector3d v = turned(point - arcCenter, angle);
  return QeGePoint3d(arcCenter.x + v.x, arcCenter.y + v.y, 0.0);
}

namespace {
double fromStart(double angle, double start) {
  const double d = std::fmod(angle - start, kTwoPi);
  return d < 0.0 ? d + kTwoPi : d;
}
}  // namespace

bool QeAngularRecomputorEngine::isInsideSweep(double angle) const {
  // Both angles are measured from the start, so an arc from 350 to 10 degrees contains 0 (10 is
  // less than 20) but not 180 (190 is more than 20).
  const double at = fromStart(angle, startAngle);
  return at > 0.0 && at < fromStart(endAngle, startAngle);
}

bool QeAngularRecomputorEngine::isOnSweep(double angle) const {
  const double slack = arcRadius > 1e-10 ? 1e-10 / arcRadius : 1e-10;
  const double at = fromStart(angle, startAngle);
  return at <= fromStart(endAngle, startAngle) + slack || at >= kTwoPi - slack;
}

void QeAngularRecomputorEngine::computeArc() {
  computeDirections();
  const QeGeVector3d a = arcLocation - vertex;
  // The partial angles add up to the whole sweep only if the arc point lies inside it; otherwise
  // they exceed it by a full turn. Legs at 0 and 90 degrees with the arc point at 45 give 45 + 45
  // - 90 = 0. With the arc point at 180 they give 180 + 270 - 90 = 360, so the sides are exchanged
  // and the sweep becomes 270.
  const double off = ccwAngle(extLine1Direction, a) + ccwAngle(a, extLine2Direction) -
                     ccwAngle(extLine1Direction, extLine2Direction);
  if (off < -1e-10 || off > 1e-10) {
    std::swap(extLine1Point, extLine2Point);
    std::swap(extLine1Direction, extLine2Direction);
  }
  extLine1Direction = unit(extLine1Direction);
  extLine2Direction = unit(extLine2Direction);
  // Measured after the exchange, so the distance belongs to the point that is now first.
  firstExtDistance = vertex.distanceTo(extLine1Point);
  arcRadius = vertex.distanceTo(arcLocation);
}

void QeAngularRecomputorEngine::computeEndAngles() {
  startAngle = angleOf(dimLineStart - arcCenter);
  endAngle = angleOf(dimLineEnd - arcCenter);
  // An arc middle on the centre gives no direction, so the reversed sum of the legs stands in for
  // it.
  midDirection = arcMidPoint.isEqualTo(arcCenter) ? -(extLine1Direction + extLine2Direction)
                                                  : arcMidPoint - arcCenter;
  midDirection = unit(midDirection);
}

void QeAngularRecomputorEngine::fitArcToText() {
  computeArc();
  arcRadius = vertex.distanceTo(textPosition);
  const double third = ccwAngle(extLine1Direction, extLine2Direction) / 3.0;
  const QeGeVector3d q = turned(extLine1Direction, third), r = turned(extLine2Direction, -third);
  const QeGeVector3d t = textPosition - vertex;
  // Of the two points a third of the sweep from either leg, the one farther from the text wins.
  // With legs at 0 and 90 degrees and text at 70, the candidates are 30 and 60, and 30 is taken.
  // Both lie inside the sweep, so a later computeArc keeps the order of the sides.
  arcLocation = vertex + (t.angleTo(r) > t.angleTo(q) ? r : q) * arcRadius;
}

void QeAngularRecomputorEngine::moveArcLocationFromText() {
  const QeGePoint3d p1 = turnedOnArc(arrow1Point, sweepAngle / 3.0);
  const QeGePoint3d p2 = turnedOnArc(arrow2Point, -sweepAngle / 3.0);
  const double d1 = textPosition.distanceTo(p1), d2 = textPosition.distanceTo(p2);
  // The farther candidate is taken; distances equal within the tolerance settle on the one near
  // the first arrow, so rounding cannot make the choice jump.
  arcLocation = d2 >= d1 && d2 - d1 > 1e-10 ? p2 : p1;
}

void QeAngularRecomputorEngine::resolveArrowSides() {
  // A flip reverses the common choice for its own side only.
  arrow1Inside = flipArrow1 ? !arrowsInside : arrowsInside;
  arrow2Inside = flipArrow2 ? !arrowsInside : arrowsInside;
}

void QeAngularRecomputorEngine::computeArrowDirections() {
  // Along the arc's tangent at its end, tilted by half the arrowhead's own
  // chord angle so that its tail lies on the arc.
  const double s1 = arrow1Inside ? 1.0 : -1.0, s2 = arrow2Inside ? -1.0 : 1.0;
  // A chord spanning an angle on a circle leaves the tangent by half that angle, so an arrow angle
  // of 0.1 tilts the direction by 0.05. The sign turns both the tangent and the tilt when the
  // arrowhead lies outside.
  arrow1Direction = turned(perp(extLine1Direction) * s1, s1 * arrow1Angle * 0.5);
  arrow2Direction = turned(perp(extLine2Direction) * s2, s2 * arrow2Angle * 0.5);
  if (flipArrow1 && std::fabs(arrow1Size) <= 1e-10) arrow1Direction = turned(arrow1Direction, M_PI / 2.0);
  if (flipArrow2 && std::fabs(arrow2Size) <= 1e-10) arrow2Direction = turned(arrow2Direction, M_PI / 2.0);
}

void QeAngularRecomputorEngine::trimArcAtArrows() {
  // An inside arrowhead covers the end of the arc, so the line starts at its tail; an outside one
  // leaves the arc whole.
  arcStartAngle = arrow1Inside ? startAngle + arrow1Angle : startAngle;
  arcEndAngle = arrow2Inside ? endAngle - arrow2Angle : endAngle;
}

void QeAngularRecomputorEngine::buildExtensionArcs(double nominalArrow, bool suppressOutside) {
  // The flags are only raised here, so pieces from an earlier layout must be cleared beforehand.
  const double l = chordAngleOnArc(nominalArrow);
  auto set1 = [&](double from, double to) {
    extensionArc1 = {from, to};
    hasExtensionArc1 = true;
  };
  auto set2 = [&](double from, double to) {
    extensionArc2 = {from, to};
    hasExtensionArc2 = true;
  };
  const bool textOut = !textInside && !textMovesDimLine;
  if (arrowsInside) {
    // The line runs on towards a text outside.
    if (textOut && (textJustification == 0 || textJustification == 2)) set1(startAngle - l, startAngle);
    if (textOut && textJustification == 1) set2(endAngle, endAngle + l);
  } else if (!suppressOutside) {
    if (std::fabs(arrow1Size) <= 1e-10 && std::fabs(arrow2Size) <= 1e-10) return;
    if (!arrow1Inside) set1(startAngle - arrow1Angle - l, startAngle - arrow1Angle);
    if (!arrow2Inside) set2(endAngle + arrow2Angle, endAngle + arrow2Angle + l);
  } else if (textOut) {
    if ((textJustification == 0 || textJustification == 2) && !arrow1Inside) set1(startAngle - 2.0 * l, startAngle);
    if (textJustification == 1 && !arrow2Inside) set2(endAngle, endAngle + 2.0 * l);
  }
  // A flipped arrowhead can be outside while the common choice is inside. Its tail piece replaces
  // whatever was set for that side above.
  if (flipArrow1 && !arrow1Inside && std::fabs(arrow1Angle) > 1e-10)
    set1(startAngle - arrow1Angle - l, startAngle - arrow1Angle);
  if (flipArrow2 && !arrow2Inside && std::fabs(arrow2Angle) > 1e-10)
    set2(endAngle + arrow2Angle, endAngle + arrow2Angle + l);
}

void QeAngularRecomputorEngine::computeTextGapAngles() {
  if (textPlacement == 2) {
    // This placement takes the cut angles as they already stand and leaves gapAngle unchanged.
    textGapToAngle = textCutAngle2;
    textGapFromAngle = textCutAngle1;
    return;
  }
  const double a = angleOf(textPosition - arcCenter);
  const double w = chordAngleOnArc(textWidthValue(false) / 2.0);
  gapAngle = chordAngleOnArc(textGap);
  // The gap is symmetric about the text: at angle 1.5, with a half width of 0.2 and a gap of 0.05,
  // it runs from 1.25 to 1.75.
  textGapToAngle = a + gapAngle + w;
  textGapFromAngle = a - gapAngle - w;
}

// ---------------------------------------------------------------------------
// Three points

void Qe3PointAngularRecomputorEngine::computeDirections() {
  // Either rebuild leaves the arc point a third of the opening away from the second leg. With d2
  // at 0 and the arc point at 20 degrees, factor 3 puts d1 at 60; with d1 at 0, factor 1.5 puts d2
  // at 30. When too little is left to rebuild from, both legs point up and the sweep is zero.
  QeGeVector3d d1 = extLine1Point - vertex, d2 = extLine2Point - vertex;
  const QeGeVector3d a = arcLocation - vertex;
  const QeGeVector3d up(0.0, 1.0, 0.0);
  if (isZero(d1)) {
    if (isZero(d2) || isZero(a))
      d1 = d2 = up;
    else
      d1 = rebuiltLeg(d2, a, 3.0);
  } else if (isZero(d2)) {
    if (isZero(a))
      d1 = d2 = up;
    else
      d2 = rebuiltLeg(d1, a, 1.5);
  }
  extLine1Direction = unit(d1);
  extLine2Direction = unit(d2);
}

double Qe3PointAngularRecomputorEngine::measure() {
  computeArc();
  sweepAngle = ccwAngle(extLine1Direction, extLine2Direction);
  return sweepAngle;
}

void Qe3PointAngularRecomputorEngine::computeArcGeometry() {
  computeArc();
  sweepAngle = ccwAngle(extLine1Direction, extLine2Direction);
  arcCenter = vertex;
  QeGeVector3d m = extLine1Direction + extLine2Direction;
  // Opposite legs: the middle lies across the chord.
  if (isZero(m)) m = perp(extLine1Point - extLine2Point);
  dimLineStart = arcCenter + extLine1Direction * arcRadius;
  dimLineEnd = arcCenter + extLine2Direction * arcRadius;
  m = unit(m);
  // The sum of the legs points into the smaller opening. For a sweep of 270 degrees from 90 to 0
  // it points at 45, while the middle of the arc is at 225, the opposite direction.
  if (sweepAngle > M_PI) m = -m;
  arrow1Point = dimLineStart;
  arrow2Point = dimLineEnd;
  arcMidPoint = arcCenter + m * arcRadius;
}

void Qe3PointAngularRecomputorEngine::placeTextByJustification(double extension) {
  // The text box is refreshed first so that the shared placement works with current extents.
  computeTextBox();
  QeAngularRecomputorEngine::placeTextByJustification(extension);
}

// ---------------------------------------------------------------------------
// Two lines

void Qe2LineAngularRecomputorEngine::computeDirections() {
  arcCenter = vertex;
  const QeGeVector3d a = arcLocation - vertex;
  QeGeVector3d d1 = extLine1Point - vertex, d2 = extLine2Point - vertex;
  // A point on the vertex gives no direction, so the end of the dimension line on that side
  // replaces it. Both ends, and arcRadius used below, must therefore be set before this call.
  if (isZero(d1, 1e-6)) d1 = dimLineStart - vertex;
  if (isZero(d2, 1e-6)) d2 = dimLineEnd - vertex;
  extLine1Direction = d1;
  extLine2Direction = d2;
  const double off = ccwAngle(d1, a) + ccwAngle(a, d2) - ccwAngle(d1, d2);
  if (off < -1e-6 || off > 1e-6) {
    // Everything that belongs to a side moves together, including its end angle and whether its
    // extension line is drawn. sidesExchanged stays set once raised, so a caller can tell that
    // first and second have traded places.
    std::swap(extLine1Point, extLine2Point);
    std::swap(dimLineStart, dimLineEnd);
    std::swap(extLine1Direction, extLine2Direction);
    std::swap(startAngle, endAngle);
    std::swap(drawExtLine1, drawExtLine2);
    sidesExchanged = true;
  }
  sweepAngle = ccwAngle(extLine1Direction, extLine2Direction);
  QeGeVector3d m = unit(extLine1Direction) + unit(extLine2Direction);
  // Opposite legs cancel out, so the middle is taken across the line joining the two points, or
  // the dimension line ends if those points coincide.
  if (isZero(m)) {
    m = extLine1Point - extLine2Point;
    if (isZero(m)) m = dimLineStart - dimLineEnd;
    m = perp(m);
  }
  m = unit(m);
  arrow1Point = dimLineStart;
  arrow2Point = dimLineEnd;
  arcMidPoint = arcCenter + m * arcRadius;
  firstExtDistance = arcRadius / 2.0;
  extLine1Direction = unit(extLine1Direction);
  extLine2Direction = unit(extLine2Direction);
  midDirection = arcMidPoint.isEqualTo(arcCenter) ? unit(-(extLine1Direction + extLine2Direction))
                                                  : unit(arcMidPoint - arcCenter);
}
