#include "database/dimensions/recompute/engines/QeRadialLargeRecomputorEngine.h"

#include <cmath>
#include <vector>

#include "database/dimensions/recompute/engines/QeEngineGeometry.h"
#include "database/dimensions/recompute/engines/QeRadialRecomputorEngine.h"

using namespace qedimgeom;

void QeRadialLargeRecomputorEngine::toPlane(const QeGeMatrix3d& matrix) {
  for (QeGePoint3d* p : {&center, &chordPoint, &overrideCenter, &jogPoint}) {
    *p = matrix * *p;
    p->z = 0.0;
  }
}

void QeRadialLargeRecomputorEngine::computeJogGeometry() {
  const QeGePoint3d& c = center;
  const QeGePoint3d& p = chordPoint;
  const QeGePoint3d& o = overrideCenter;
  QeGeVector3d d = c - p;
  const double radius = d.length();
  if (radius < (c - o).length()) {
    QeGePoint3d x;
    if (intersectLines(c, perp(d), o, d, x)) {
      const QeGeVector3d ox = x - o;
      if (ox.length() > radius && ox.length() >= 1e-10 && ox.dotProduct(d) > 0.0) d = -d;
    }
  }
  legDirection = unit(d);
  const QeGeVector3d z(0.0, 0.0, 1.0);
  const double toOverride = legDirection.angleTo(c - o, z);
  const QeGeVector3d jogLine = turned(legDirection, toOverride > M_PI ? -jogAngle : jogAngle);
  intersectLines(p, legDirection, jogPoint, jogLine, jogStart);
  intersectLines(o, legDirection, jogPoint, jogLine, jogEnd);
  arrowTail = p + legDirection * arrow1Size;
  const bool onLeg = std::fabs((textPosition - p).crossProduct(legDirection).z) <= 1e-10;
  breakLineForText = onLeg || textRotationFixed || textHorizontal;
}

void QeRadialLargeRecomputorEngine::updateJogTextDirection() {
  if (textRotationFixed || textHorizontal) return;
  textDirection = unit(center - chordPoint);
  const double angle = textXAxis.angleTo(textDirection, QeGeVector3d(0.0, 0.0, 1.0));
  if (angle > M_PI / 2.0 && angle < 3.0 * M_PI / 2.0) textDirection = -textDirection;
}

void QeRadialLargeRecomputorEngine::applyJogTextOffset(int dimtmove) {
  const int tad = textVerticalPosition;
  QeGeVector3d n;
  double distance;
  if (!textRotationFixed && !textHorizontal) {
    if (tad == 0) return;
    n = unit(QeGeVector3d(0.0, 0.0, 1.0).crossProduct(textDirection));
    distance = textHeightValue(false) / 2.0 + textGap + (isTextFramed ? textGap : 0.0);
  } else {
    if (dimtmove >= 2 || tad == 0 || !textHorizontal) return;
    const QeGeVector3d along = center - chordPoint;
    n = unit(QeGeVector3d(0.0, 0.0, 1.0).crossProduct(along));
    const double a = along.angleTo(QeGeVector3d(1.0, 0.0, 0.0));
    distance = std::cos(a) * textHeightValue(true) / 2.0 + std::sin(a) * textWidthValue(true) / 2.0;
  }
  if (tad == 4) n = -n;
  textPosition += n * distance;
  breakLineForText = false;
}

void QeRadialLargeRecomputorEngine::placeJogText(int dimtmove) {
  const double b = jogStart.distanceTo(chordPoint);
  textPosition = chordPoint + legDirection * (arrow1Size + (b - arrow1Size) / 2.0);
  applyJogTextOffset(dimtmove);
  if (textVerticalPosition == 0 || textRotationFixed || textHorizontal) breakLineForText = true;
}

void QeRadialLargeRecomputorEngine::splitFirstLegForText() {
  splitFirstLeg = false;
  if (!breakLineForText) return;
  const std::vector<QeGePoint3d> hits =
      crossTextBox(textPosition, textWidthValue(true), textHeightValue(true), textAngle, chordPoint, jogStart);
  const QeGePoint3d& p = chordPoint;
  if (hits.size() == 2) {
    const bool firstFar = hits[0].distanceTo(p) > hits[1].distanceTo(p);
    farTextCrossing = firstFar ? hits[0] : hits[1];
    nearTextCrossing = firstFar ? hits[1] : hits[0];
    splitFirstLeg = true;
    textCrossingCount = 2;
  } else if (hits.size() == 1) {
    nearTextCrossing = hits[0];
    farTextCrossing = hits[0].distanceTo(p) < jogStart.distanceTo(p) ? jogStart : arrowTail;
    splitFirstLeg = true;
    textCrossingCount = 1;
  }
}

bool QeRadialLargeRecomputorEngine::computeJogExtensionArc(double startAngle, double endAngle, double extension,
                                                           double offset) {
  QeRadialRecomputorEngine arc;
  arc.center = center;
  arc.radius = chordPoint.distanceTo(center);
  arc.arrow1Point = chordPoint;
  if (!arc.computeExtensionArc(startAngle, endAngle, extension, offset)) return false;
  extArcStartAngle = arc.extArcStartAngle;
  extArcEndAngle = arc.extArcEndAngle;
  return true;
}
