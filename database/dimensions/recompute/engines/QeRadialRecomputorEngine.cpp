#include "database/dimensions/recompute/engines/QeRadialRecomputorEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "database/dimensions/recompute/engines/QeEngineGeometry.h"

using namespace qedimgeom;

namespace {

double foldedAngle(const QeGeVector3d& a, const QeGeVector3d& b) {
  double angle = a.angleTo(b);
  if (angle > M_PI / 2.0) angle = M_PI - angle;
  return angle;
}

double distance2d(const QeGePoint3d& a, const QeGePoint3d& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

bool QeRadialRecomputorEngine::textEmpty() const {
  return !textExtents.isValidExtents() || textWidthValue(false) <= 1e-10;
}

void QeRadialRecomputorEngine::setOuterLine(const QeGePoint3d& start, const QeGeVector3d& direction, double length) {
  outerLineStart = start;
  outerLineEnd = start + direction * length;
  hasOuterLine = true;
}

void QeRadialRecomputorEngine::computeCenter() {
  center = isRadial ? extLine1Point
                    : QeGePoint3d((extLine1Point.x + extLine2Point.x) / 2.0, (extLine1Point.y + extLine2Point.y) / 2.0,
                                  (extLine1Point.z + extLine2Point.z) / 2.0);
}

void QeRadialRecomputorEngine::chooseFit(int dimtmove, int dimatfit, bool dimtix, bool dimtofl) {
  if (dimatfit == 3) {
    textInside = arrowsInside = false;
    if (textOutsideHorizontal) textHorizontal = true;
  } else if (dimtmove == 1) {
    textInside = arrowsInside = leaderLength < 0.0;
    if (!textRotationFixed && (dimtix ? textInsideHorizontal : textOutsideHorizontal)) textHorizontal = true;
  } else {
    if (dimtix) {
      textInside = true;
      if (textWidthValue(false) > radius || radius < arrowSize) arrowsInside = false;
    } else if (!isRadial) {
      textInside = arrowsInside = true;
      if (textWidthValue(true) + 2.0 * textGap + 2.0 * arrowSize > 2.0 * radius) textInside = arrowsInside = false;
    }
    if (std::fabs(textAngle) <= 1e-10) textHorizontal = textInside ? textInsideHorizontal : textOutsideHorizontal;
    if (textHorizontal && textVerticalPosition == 1) textVerticalPosition = 0;
  }
  if (!isRadial) drawFarArrow = (textInside && arrowsInside) || dimtofl;
}

void QeRadialRecomputorEngine::updateTextDirection() {
  if (textHorizontal) {
    textDirection = textXAxis;
  } else if (textRotationFixed) {
    textDirection = turned(textXAxis, textAngle);
  } else {
    textDirection = unit(radialDirection.x < 0.0 ? -radialDirection : radialDirection);
    textAngle = textXAxis.angleTo(textDirection, QeGeVector3d(0.0, 0.0, 1.0));
  }
}

bool QeRadialRecomputorEngine::isNearHorizontal() const {
  return foldedAngle(radialDirection, QeGeVector3d(1.0, 0.0, 0.0)) < M_PI / 12.0;
}

void QeRadialRecomputorEngine::updateArrowDirections() {
  arrow1Direction = radialDirection.isZeroLength() ? radialDirection : unit(radialDirection);
  if (arrowsInside) arrow1Direction = -arrow1Direction;
  arrow2Direction = -arrow1Direction;
  if (flipArrow1) {
    arrow1Direction = -arrow1Direction;
    if (arrow2Size == 0.0) arrow1Direction = turned(arrow1Direction, M_PI / 2.0);
  }
  if (flipArrow2) {
    arrow2Direction = -arrow2Direction;
    if (arrow1Size == 0.0) arrow2Direction = turned(arrow2Direction, M_PI / 2.0);
  }
}

bool QeRadialRecomputorEngine::isTextOffLine() const {
  const int tad = textVerticalPosition;
  if (forceTextInside && !textInside && textHorizontal && tad == 1 && textInsideHorizontal && !textMovesDimLine)
    return false;
  if (tad == 0 && std::fabs(verticalPositionFactor) <= 1e-5) return false;
  if (textRotationFixed || (textMovesDimLine && textMovement == 2)) return false;
  if (!textInside && textHorizontal && tad != 0) return true;
  if (!textHorizontal && tad != 0) return true;
  if (textHorizontal && textMovement != 2 && tad < 2 && fitMode == 3) return false;
  if (tad >= 2) return true;
  if (tad == 1) return false;
  return std::fabs(verticalPositionFactor) > 1e-5;
}

double QeRadialRecomputorEngine::textClearance() {
  QeGeVector3d n = perp(extLine2Point - extLine1Point);
  if (n.y <= 1e-10) n = -n;
  textUpDirection = n;
  const double a = foldedAngle(n, textXAxis);
  const double w = textWidthValue(true) / 2.0, h = textHeightValue(true) / 2.0;
  const double t = std::atan2(h, w), d = std::sqrt(w * w + h * h);
  return d * std::cos(a - t) + (isTextFramed ? textGap : 0.0);
}

void QeRadialRecomputorEngine::applyTextOffset() {
  if (!isTextOffLine()) return;
  QeGeVector3d v;
  double distance;
  if (textHorizontal && textInside && fitMode != 3) {
    v = perp(radialDirection);
    if (v.y < 0.0) v = -v;
    if (textVerticalPosition == 4) v = -v;
    distance = textClearance();
  } else {
    v = perp(textDirection);
    if (textVerticalPosition == 4) v = -v;
    const double ht = textHeightValue(false);
    if (textVerticalPosition == 0 && std::fabs(verticalPositionFactor) > 1e-10)
      distance = ht * verticalPositionFactor;
    else
      distance = ht / 2.0 + textGap + (isTextFramed ? textGap : 0.0);
  }
  textPosition += v * distance;
  textShifted = true;
}

void QeRadialRecomputorEngine::placeDefaultText() {
  updateTextDirection();
  arrow1Point = extLine2Point;
  arrow2Point = extLine1Point;
  textPlacement = 0;
  const QeGeVector3d u = radialDirection;
  const double length = distance2d(extLine1Point, extLine2Point);
  if (textInside) {
    const double a = arrowsInside ? arrow1Size : 0.0;
    const double b = drawFarArrow ? arrow2Size : 0.0;
    textPosition = extLine2Point - u * (a + (length - a - b) / 2.0);
  } else {
    double f = leaderLength;
    if (2.0 * arrowSize > leaderLength)
      f = std::fabs(leaderLength) > 1e-10 ? std::copysign(2.0 * arrowSize, leaderLength) : 2.0 * arrowSize;
    const double wt = textWidthValue(false);
    if (!textHorizontal && !textRotationFixed) {
      const double g = f > 0.0 ? wt / 2.0 + f + textGap : f - (2.0 * arrowSize + 4.0 * textGap);
      landingPoint = textPosition = extLine2Point + u * g;
    } else {
      const double g = textVerticalPosition != 0 && u.y < 0.0 ? textHeightValue(false) + f : f;
      landingPoint = textPosition = extLine2Point + u * g;
      double h = wt / 2.0 + textGap;
      if (!isTextOffLine()) h += arrowSize;
      double sign = center.x < landingPoint.x ? 1.0 : -1.0;
      if (leaderLength < 0.0) sign = -sign;
      textPosition += textXAxis * (sign * h);
    }
  }
  applyTextOffset();
  if (textInside) {
    const bool saved = arrowsInside;
    if (checkTextInside()) arrowsInside = saved;
  }
  updateArrowDirections();
  finalTextPosition = textPosition;
}

bool QeRadialRecomputorEngine::checkTextInside() {
  arrowsInside = true;
  QeGePoint3d p, q;
  if (intersectTextBox(p, q, true) != 2) return true;
  const double d1 = p.distanceTo(extLine1Point), e1 = q.distanceTo(extLine1Point);
  const double d2 = p.distanceTo(extLine2Point), e2 = q.distanceTo(extLine2Point);
  const double c = p.distanceTo(q);
  if (std::fabs(c - d1 - e1) <= 1e-10) {
    if (std::fabs(c - d2 - e2) <= 1e-10) return true;
    arrowsInside = false;
    return false;
  }
  if (std::fabs(c - d2 - e2) <= 1e-10) {
    arrowsInside = false;
  } else if (textInside) {
    if (arrowSize > std::min(d1, e1))
      arrowsInside = false;
    else if (!isRadial && arrowSize > std::min(d2, e2))
      arrowsInside = false;
    else if (isRadial && (p - extLine1Point).dotProduct(p - extLine2Point) > 0.0)
      textInside = false;
  }
  return false;
}

int QeRadialRecomputorEngine::intersectTextBox(QeGePoint3d& first, QeGePoint3d& second, bool throughTips) {
  const double w = textWidthValue(true), h = textHeightValue(true);
  const QeGePoint3d& c = textPosition;
  const QeGePoint3d on = throughTips ? arrow1Point : c;
  const QeGeVector3d direction = unit(throughTips ? arrow2Point - arrow1Point : radialDirection);
  if (direction.isZeroLength()) return 0;
  // The line is unbounded: a segment far longer than the box stands for it.
  const double reach = 10.0 * (w + h) + on.distanceTo(c) + 1.0;
  return textBoxCrossings(crossTextBox(c, w, h, textAngle, on - direction * reach, on + direction * reach), first,
                          second);
}

double QeRadialRecomputorEngine::textLengthOnLine() {
  computeTextBox();
  if (!textHorizontal && !textRotationFixed) return textWidthValue(true);
  QeGePoint3d p, q;
  return intersectTextBox(p, q, false) == 2 ? p.distanceTo(q) : 0.0;
}

void QeRadialRecomputorEngine::splitDimLine() {
  const QeGeVector3d u = radialDirection;
  auto whole = [&]() {
    dimLineStart = extLine2Point + arrow1Direction * arrow2Size;
    if (drawFarArrow) extLine1Point -= arrow1Direction * arrow1Size;
    ++textPlacement;
  };
  if (!breakLineForText) {
    if (drawWholeDimLine) whole();
    return;
  }
  QeGePoint3d p, q;
  const int found = intersectTextBox(p, q, true);
  if (found == 0) {
    whole();
    return;
  }
  if (found == 1) q = p;
  if (q.distanceTo(extLine1Point) < p.distanceTo(extLine1Point)) std::swap(p, q);
  int pieces = 0;
  if (isRadial || p.distanceTo(extLine1Point) > arrowSize) {
    dimLineStart = p;
    if (drawFarArrow) extLine1Point += u * arrow1Size;
    ++pieces;
  }
  if (!(arrowsInside && q.distanceTo(extLine2Point) <= arrowSize)) {
    dimLineEnd = q;
    if (arrowsInside) extLine2Point -= u * arrow2Size;
    ++pieces;
    if (pieces == 1) {
      dimLineStart = dimLineEnd;
      extLine1Point = extLine2Point;
    }
  }
  textPlacement = static_cast<std::uint16_t>(textPlacement + pieces);
}

void QeRadialRecomputorEngine::layoutDimLine() {
  computeTextBox();
  const QeGeVector3d u = radialDirection;
  const double a = arrowSize;
  if (textInside) {
    if (!textShifted && textWidthValue(true) > 1e-10) {
      breakLineForText = true;
      splitDimLine();
    } else {
      dimLineStart = extLine1Point;
      ++textPlacement;
      extLine1Point = arrowsInside ? extLine2Point - u * arrow2Size : arrow1Point;
    }
    if (!arrowsInside) setOuterLine(arrow1Point + u * arrow1Size, u, a);
  } else {
    const bool downwards = textVerticalPosition != 0 && u.y < 0.0;
    const double c = downwards ? textHeightValue(false) + a : a;
    const bool aligned = !textHorizontal && !textRotationFixed;
    if (textRotationFixed || !textShifted) {
      setOuterLine(arrow1Point + u * arrow1Size, u, c);
      if (!aligned) {
        leaderStart = outerLineEnd;
        leaderEnd = leaderStart + (u.x > 1e-10 ? textXAxis : -textXAxis) * a;
        hasLeaderLine = true;
      }
    } else if (aligned) {
      if (arrow2Size == 0.0 || flipArrow1) {
        leaderStart = arrow1Point;
        leaderEnd = leaderStart + u * (textWidthValue(true) + 2.0 * a);
      } else {
        leaderStart = arrow1Point + u * a;
        leaderEnd = leaderStart + u * (textWidthValue(true) + a);
      }
      hasLeaderLine = true;
      const double tvp = verticalPositionFactor;
      if (textVerticalPosition == 0 && std::fabs(tvp) > 1e-10 && tvp < 0.7 - 1e-10) {
        hasLeaderLine = false;
        setOuterLine(arrow1Point + u * arrow1Size, u, c);
      }
    } else {
      const QeGeVector3d side = u.x >= 0.0 ? textXAxis : -textXAxis;
      if (std::fabs(u.y) <= 1e-10) {
        leaderStart = arrow1Point + u * arrow1Size;
        leaderEnd = leaderStart + side * (textWidthValue(false) + 2.0 * textGap + a);
      } else {
        setOuterLine(arrow1Point + u * arrow1Size, u, c);
        leaderStart = outerLineEnd;
        leaderEnd = leaderStart + side * (textWidthValue(false) + textGap + (isTextFramed ? textGap : 0.0));
      }
      hasLeaderLine = true;
    }
  }
  if (textWidthValue(false) <= 1e-10 && hasLeaderLine && !hasOuterLine) {
    setOuterLine(arrow1Point + u * arrow1Size, u, a);
    hasLeaderLine = false;
  }
  if (!isRadial && drawFarArrow && !arrowsInside && arrow1Size != 0.0) {
    farOuterLineStart = arrow2Point - u * arrow2Size;
    farOuterLineEnd = farOuterLineStart - u * a;
    hasFarOuterLine = true;
  }
}

void QeRadialRecomputorEngine::updateFlipLine() {
  if (!flipArrow1 && !(flipArrow2 && drawFarArrow)) return;
  const double a = arrowSize;
  if (flipArrow1 && arrowsInside == textInside && arrow1Size != 0.0) {
    flipLineStart = arrow1Point + arrow1Direction * arrow1Size;
    flipLineEnd = flipLineStart + arrow1Direction * a;
    hasFlipLine = true;
  }
  if (drawFarArrow && flipArrow2 && arrowsInside == textInside && arrow1Size != 0.0) {
    flipLineStart = arrow2Point;
    flipLineEnd = arrow2Point - arrow2Direction * (2.0 * a);
    hasFlipLine = true;
  }
}

// ---------------------------------------------------------------------------
// User-placed text

void QeRadialRecomputorEngine::applyLeaderLength() {
  if (std::fabs(leaderLength) <= 1e-10 || textEmpty()) return;
  const QeGeVector3d u = radialDirection;
  QeGePoint3d t = extLine2Point + u * std::fabs(leaderLength);
  landingPoint = t;
  if (!isNearHorizontal()) {
    const double half = textWidthValue(true) / 2.0;
    t += (u.angleTo(textXAxis) <= M_PI / 2.0 ? textXAxis : -textXAxis) * half;
  }
  leaderLength = 0.0;
  finalTextPosition = textPosition = landingPoint = t;
}

void QeRadialRecomputorEngine::classifyMovedText(int dimtmove) {
  textHorizontal = false;
  const QeGeVector3d along = extLine2Point - extLine1Point;
  const double length2 = along.x * along.x + along.y * along.y;
  const QeGePoint3d& t = finalTextPosition;
  const double s =
      length2 > 0.0 ? ((t.x - extLine1Point.x) * along.x + (t.y - extLine1Point.y) * along.y) / length2 : -1.0;
  textInside = s >= -1e-10 && s <= 1.0 + 1e-10;
  if (!textRotationFixed)
    textHorizontal = dimtmove == 2 || textInside ? textInsideHorizontal : textOutsideHorizontal;
}

void QeRadialRecomputorEngine::placeMovedText(int dimtmove) {
  classifyMovedText(dimtmove);
  if (dimtmove == 2 || (fitMode < 3 && textInside && dimtmove != 1)) {
    placeMovedTextInside();
    return;
  }
  if (textEmpty()) return;
  const QeGeVector3d u = radialDirection;
  const double a = arrowSize, g = textGap;
  const double wt = textWidthValue(false);
  const double d = dimtmove == 0 && fitMode == 2 && !textInside ? a : 2.0 * a;
  QeGePoint3d& t = finalTextPosition;
  if (textHorizontal || textRotationFixed) {
    const int mode = dimtmove == 0 && isNearHorizontal() ? 1 : dimtmove;
    QeGePoint3d x;
    if (intersectLines(extLine1Point, extLine2Point - extLine1Point, t, textXAxis, x)) {
      landingPoint.x = x.x;
      landingPoint.y = x.y;
      const double span = distance2d(extLine1Point, extLine2Point);
      landingOnChord = std::fabs(distance2d(x, extLine1Point) + distance2d(x, extLine2Point) - span) <= 1e-10;
      double k = wt / 2.0 + g;
      if (textVerticalPosition == 0 || (textVerticalPosition == 1 && landingOnChord)) k += a;
      const QeGeVector3d s = textInside ? -u : u;
      double sign = s.angleTo(textXAxis) > M_PI / 2.0 ? -1.0 : 1.0;
      if (!textInside && distance2d(t, extLine2Point) > distance2d(t, extLine1Point)) sign = -sign;
      if (mode == 0 && distance2d(t, x) < k) t = QeGePoint3d(x.x, x.y, 0.0) + textXAxis * (k * sign);
      const double near = distance2d(x, extLine2Point);
      if (near < d) {
        t += s * (d - near);
        landingPoint += s * (d - near);
      }
    } else {
      const QeGeVector3d v = unit(extLine2Point - extLine1Point);
      const QeGePoint3d foot = extLine1Point + v * (t - extLine1Point).dotProduct(v);
      landingPoint = foot;
      t.x = foot.x;
      t.y = foot.y;
      landingPoint += (textInside ? u : -u) * (wt / 2.0 + g);
    }
    return;
  }
  const QeGeVector3d v = unit(extLine2Point - extLine1Point);
  if (v.isZeroLength()) return;
  const QeGePoint3d foot = extLine1Point + v * (t - extLine1Point).dotProduct(v);
  const double r = wt / 2.0 + g + d;
  if (distance2d(foot, extLine2Point) < r && distance2d(foot, extLine1Point) > distance2d(foot, extLine2Point)) {
    t = extLine2Point + (textInside ? -u : u) * r;
  } else {
    t.x = foot.x;
    t.y = foot.y;
  }
  landingPoint = t;
}

void QeRadialRecomputorEngine::placeMovedTextInside() {
  arrow1Point = extLine2Point;
  arrow2Point = extLine1Point;
  updateTextDirection();
  if (textEmpty()) {
    arrowsInside = textInside;
    if (radius < arrowSize) arrowsInside = false;
    if (!isRadial) drawFarArrow = true;
    if (!arrowsInside) {
      hasOuterLine = true;
      hasFarOuterLine = drawFarArrow;
      drawWholeDimLine = false;
    } else {
      drawWholeDimLine = true;
    }
    breakLineForText = false;
  } else {
    computeTextBox();
    textPosition = finalTextPosition;
    applyTextOffset();
    const bool offLine = isTextOffLine() ? true : checkTextInside();
    breakLineForText = true;
    if (radius < arrowSize) arrowsInside = false;
    if (!arrowsInside) {
      hasOuterLine = true;
      breakLineForText = false;
    } else if (!textInside || offLine) {
      drawWholeDimLine = true;
      breakLineForText = false;
    }
    if (!isRadial) {
      hasFarOuterLine = hasOuterLine;
      drawFarArrow = true;
    }
  }
  updateArrowDirections();
  textPlacement = 0;
  splitDimLine();
  updateOuterLines();
}

void QeRadialRecomputorEngine::updateOuterLines() {
  if (hasOuterLine) {
    if (arrow2Size != 0.0)
      setOuterLine(extLine2Point + arrow1Direction * arrow2Size, arrow1Direction, arrow2Size);
    else
      hasOuterLine = false;
  }
  if (hasFarOuterLine) {
    if (arrow1Size == 0.0) {
      hasFarOuterLine = false;
    } else {
      farOuterLineStart = arrow2Point - radialDirection * arrow1Size;
      farOuterLineEnd = farOuterLineStart - radialDirection * arrow1Size;
    }
  }
}

void QeRadialRecomputorEngine::moveText(int dimtmove, double arrowSizeValue, double) {
  if (fitMode < 3 && textInside && dimtmove != 1) return;
  updateTextDirection();
  QeGePoint3d& t = finalTextPosition;
  textPosition = t;
  arrow1Point = extLine2Point;
  arrow2Point = extLine1Point;
  if (textEmpty()) {
    landingPoint = t;
    arrowsInside = textInside;
    updateArrowDirections();
    moveTextWithDimLine(0.0);
    return;
  }
  if (!isRadial && !textInside) drawFarArrow = true;
  const QeGeVector3d u = radialDirection;
  const bool unaligned = textHorizontal || textRotationFixed;
  int mode = dimtmove;
  bool steep = false;
  if (unaligned) {
    if (dimtmove == 1) t = landingPoint;
    if (isNearHorizontal())
      mode = 1;
    else
      steep = true;
  }
  const QeGeVector3d s = textInside ? -u : u;
  double sign = s.angleTo(textXAxis) > M_PI / 2.0 ? -1.0 : 1.0;
  textBeyondCenter = false;
  if (!textInside && distance2d(t, extLine2Point) > distance2d(t, extLine1Point)) {
    textBeyondCenter = true;
    sign = -sign;
  }
  const double wt = textWidthValue(false), g = textGap, a = arrowSize;
  if (mode == 1 && unaligned) {
    double e = wt / 2.0 + g;
    if (steep && (textVerticalPosition == 0 || textRotationFixed ||
                  (dimtmove == 1 && textVerticalPosition == 1 && textInside)))
      e += a;
    t = landingPoint + textXAxis * (e * sign);
    textPosition = t;
  }
  bool shiftedHorizontal = false;
  if (isTextOffLine()) {
    applyTextOffset();
    shiftedHorizontal = textHorizontal;
  }
  const double d = (mode != 0 ? wt + g : wt / 2.0) + (isTextFramed ? g : 0.0);
  if (shiftedHorizontal) {
    leaderStart = landingPoint;
    leaderEnd = t + textXAxis * (d * sign);
    hasLeaderLine = true;
  } else if (steep) {
    leaderStart = landingPoint;
    if (mode == 1)
      leaderEnd = t + textXAxis * (a * sign);
    else
      leaderEnd = textXAxis.dotProduct(t - landingPoint) > 0.0 ? t - textXAxis * (wt / 2.0 + g)
                                                                : t + textXAxis * (wt / 2.0 + g);
    hasLeaderLine = true;
  }
  arrowsInside = textInside || textBeyondCenter || landingOnChord;
  if (fitMode == 2 && dimtmove == 0) arrowsInside = radius > arrowSizeValue;
  updateArrowDirections();
  moveTextWithDimLine(0.0);
}

void QeRadialRecomputorEngine::moveTextWithDimLine(double) {
  arrow1Point = extLine2Point;
  arrow2Point = extLine1Point;
  textPlacement = 0;
  const QeGeVector3d u = radialDirection;
  const QeGePoint3d& t = finalTextPosition;
  if (textEmpty()) {
    hasLeaderLine = true;
    leaderStart = extLine2Point + u * arrow2Size;
    leaderEnd = t;
    return;
  }
  if (drawFarArrow && !arrowsInside) {
    farOuterLineStart = arrow2Point + arrow2Direction * arrow1Size;
    farOuterLineEnd = farOuterLineStart + arrow2Direction * arrow1Size;
    hasFarOuterLine = true;
  }
  bool piece = false;
  if (hasLeaderLine) {
    hasOuterLine = true;
    outerLineStart = leaderStart;
    if (textInside == arrowsInside || textBeyondCenter || landingOnChord) {
      outerLineEnd = extLine2Point + arrow1Direction * arrow2Size;
    } else {
      outerLineEnd = extLine2Point;
      piece = true;
    }
  } else {
    const QeGeVector3d v = textInside || textBeyondCenter ? -u : u;
    if (textInside == arrowsInside) {
      outerLineStart = flipArrow1 ? extLine2Point : extLine2Point + v * arrow2Size;
    } else {
      outerLineStart = extLine2Point;
      piece = distance2d(t, extLine2Point) > distance2d(t, extLine1Point);
    }
    const double half = textLengthOnLine() / 2.0;
    if (textShifted) {
      const double tvp = verticalPositionFactor;
      const bool low = textVerticalPosition == 0 && std::fabs(tvp) > 1e-10 && tvp < 0.7 - 1e-10;
      outerLineEnd = low ? t - v * half : t + v * half;
    } else {
      outerLineEnd = textHorizontal ? landingPoint : landingPoint - v * half;
    }
    // Drawn from the text towards the chord point, as stored blocks have it.
    std::swap(outerLineStart, outerLineEnd);
    hasOuterLine = true;
  }
  if (piece) {
    dimLineStart = extLine1Point;
    extLine1Point = extLine2Point + arrow1Direction * arrow2Size;
    ++textPlacement;
  }
}

void QeRadialRecomputorEngine::updateFarArrow(bool dimtofl) {
  if (isRadial) {
    drawFarArrow = false;
    return;
  }
  if (!arrowsInside) {
    drawFarArrow = dimtofl;
    if (!dimtofl) hasFarOuterLine = false;
  } else if ((textInside && fitMode == 3) || textBeyondCenter) {
    drawFarArrow = false;
  }
}

bool QeRadialRecomputorEngine::computeExtensionArc(double startAngle, double endAngle, double extension,
                                                   double offset) {
  if (std::fabs(startAngle - endAngle) <= 1e-10) return false;
  double sweep = endAngle - startAngle;
  while (sweep < 0.0) sweep += 2.0 * M_PI;
  while (sweep > 2.0 * M_PI) sweep -= 2.0 * M_PI;
  const QeGePoint3d& chord = arrow1Point;
  double at = std::atan2(chord.y - center.y, chord.x - center.x) - startAngle;
  while (at < 0.0) at += 2.0 * M_PI;
  while (at >= 2.0 * M_PI) at -= 2.0 * M_PI;
  if (at <= sweep + 1e-10) return false;
  const QeGePoint3d s(center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle), 0.0);
  const QeGePoint3d e(center.x + radius * std::cos(startAngle + sweep), center.y + radius * std::sin(startAngle + sweep),
                      0.0);
  double a, n, m;
  if (distance2d(chord, s) < distance2d(chord, e)) {
    a = startAngle;
    n = distance2d(chord, s);
    m = -1.0;
  } else {
    a = startAngle + sweep;
    n = distance2d(chord, e);
    m = 1.0;
  }
  extArcEndAngle = a + m * chordAngle(n, radius) + m * chordAngle(extension, radius);
  extArcStartAngle = offset < n ? a + m * chordAngle(offset, radius) : a;
  if (extArcEndAngle < extArcStartAngle) std::swap(extArcStartAngle, extArcEndAngle);
  return true;
}
