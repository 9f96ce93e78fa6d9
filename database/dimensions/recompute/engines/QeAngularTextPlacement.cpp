// Where the text of an arc-shaped dimension goes: on the arc by DIMJUST,
// lifted by DIMTAD, beyond an end of the arc, or where the user moved it;
// whether text and arrowheads fit on the arc, and where the text box cuts
// the arc.

#include <algorithm>
#include <cmath>

#include "database/dimensions/recompute/engines/QeAngularRecomputorEngine.h"
#include "database/dimensions/recompute/engines/QeEngineGeometry.h"

using namespace qedimgeom;

namespace {

const QeGeVector3d kX(1.0, 0.0, 0.0);
const QeGeVector3d kY(0.0, 1.0, 0.0);
const QeGeVector3d kZ(0.0, 0.0, 1.0);

// The clockwise perpendicular (v x Z), of unit length.
QeGeVector3d clockwisePerp(const QeGeVector3d& v) { return unit(QeGeVector3d(v.y, -v.x, 0.0)); }

}  // namespace

// ---------------------------------------------------------------------------
// Placement by justification and DIMTAD

void QeAngularRecomputorEngine::placeTextByJustification(double extension) {
  const double halfWidth = textWidthValue(true) / 2.0;
  // The lambda reads textPosition by reference, so each case has to store the new position before
  // calling it. The up direction becomes the outward radius and the text direction its clockwise
  // perpendicular.
  auto onArc = [&]() {
    const QeGeVector3d r = textPosition - arcCenter;
    textUpDirection = unit(r);
    textDirection = clockwisePerp(r);
  };
  switch (textJustification) {
    case 0:
      textPosition = arcMidPoint;
      onArc();
      break;
    case 1:
    case 2: {
      const double g = textRotationFixed || textHorizontal ? chordAngleOnArc(textLengthAlongDimLine() / 2.0)
                                                           : chordAngleOnArc(halfWidth);
      // The angle from the arc's end to the text centre is half the text, two gaps and an
      // arrowhead. A lifted text does not interrupt the arc, so the next line takes the two gaps
      // off again.
      double h = g + 2.0 * textGap / arcRadius + arrow2Angle;
      if (textVerticalPosition != 0 && !textRotationFixed && !textHorizontal) h -= chordAngleOnArc(2.0 * textGap);
      textPosition = textJustification == 1 ? turnedOnArc(dimLineEnd, -h) : turnedOnArc(dimLineStart, h);
      onArc();
      break;
    }
    case 3:
    case 4: {
      const bool first = textJustification == 3;
      const QeGePoint3d end = first ? dimLineStart : dimLineEnd;
      const QeGePoint3d& point = first ? extLine1Point : extLine2Point;
      // The length of u puts the near edge of the text at `extension` from the arc's end: with a
      // half width of 3 and an extension of 1.25 the centre lies 4.25 away. textUpDirection is
      // taken before u may be reversed, so it does not depend on which way the text runs. u is not
      // of unit length; the normalisation after the switch relies on being run for this case.
      QeGeVector3d u = unit(end - arcCenter) * (halfWidth + extension);
      textUpDirection = clockwisePerp(u);
      // An extension point beyond the arc: the text goes towards the vertex.
      if (point.distanceTo(arcCenter) > arcRadius) u = -u;
      textPosition = end + u;
      textDirection = u;
      textPlacement = 1;
      break;
    }
    default:
      break;
  }
  textDirection = unit(textDirection);
  keepTextReadable();
}

// Expects textDirection as freshly set by the caller, since for text on the arc a second call
// would turn it back. There the middle of the whole arc decides, not the text's own place: with
// the middle straight below the centre, a2 is 90 degrees and the clockwise perpendicular (-1, 0)
// becomes (1, 0). Text along an extension line is judged by its own direction, and exactly
// vertical text is left as it is.
void QeAngularRecomputorEngine::keepTextReadable() {
  const double a1 = ccwAngle(textDirection, textXAxis);
  const double a2 = ccwAngle(arcMidPoint - arcCenter, textXAxis);
  const bool upsideDown = a1 > M_PI / 2.0 && a1 < 1.5 * M_PI;
  if (textJustification > 2) {
    if (upsideDown) textDirection = -textDirection;
  } else if (!textRotationFixed && !textHorizontal && a2 < M_PI) {
    textDirection = -textDirection;
  }
}

// Moves textPosition from the line to its lifted place, so it must run once per placement and
// after textPosition, textDirection and textUpDirection are set. Only value 0 asks for a gap in
// the arc; the early returns for values above 4 and for rotated text on an extension line leave
// breakLineForText as it was.
void QeAngularRecomputorEngine::adjustTextVertical() {
  const int tad = textVerticalPosition;
  if (tad == 0) {
    breakLineForText = true;
    return;
  }
  if (tad > 4) return;
  if (textRotationFixed && !textHorizontal && textJustification > 2) return;
  const bool alongArc = textJustification <= 2;
  const double f = framedGap();
  double d = textHeightValue(false) / 2.0 + textGap + f;
  // A horizontal text is lifted by the extent of its box across the way up.
  auto boxExtent = [&](const QeGeVector3d& up) {
    // Half the extent of an upright box along a slanted direction. For a box 6 wide and 2 high and
    // an up direction 30 degrees off vertical this is 0.87 + 1.5 = 2.37, plus the frame gap. The
    // plain half height would let a corner of the box reach the arc.
    const double t = up.angleTo(kY);
    return std::cos(t) * textHeightValue(true) / 2.0 + std::sin(t) * textWidthValue(true) / 2.0 + f;
  };
  if (tad == 2) {
    // Outside the angle: away from the vertex, or towards it when the arc
    // lies inside the extension points.
    if ((alongArc && firstExtDistance >= arcRadius) || (!alongArc && firstExtDistance < arcRadius))
      textUpDirection = -textUpDirection;
    textUpDirection = unit(textUpDirection);
    if (alongArc && textHorizontal) {
      if (textUpDirection.isCodirectionalTo(kX)) textUpDirection = -textUpDirection;
      // The box is symmetric, so its extent is the same along a direction and its opposite.
      // Measuring along the upward one keeps the angle to the Y axis within 90 degrees and the
      // cosine term from going negative.
      const QeGeVector3d v = textUpDirection.y <= 1e-10 ? -textUpDirection : textUpDirection;
      d = boxExtent(v);
    }
  } else {
    if (alongArc) textUpDirection = perp(textDirection);
    textUpDirection = unit(textUpDirection);
    if (!alongArc && (arcMidPoint - arcCenter).y > 0.0) textUpDirection = -textUpDirection;
    if (alongArc && textHorizontal) {
      if (tad == 3) {
        // JIS: the text sits on the side of the arc away from the centre.
        const QeGeVector3d v = arcMidPoint - arcCenter;
        if ((std::fabs(v.y) <= 1e-10 && v.x > 0.0) || v.y < -1e-10) textUpDirection = -textUpDirection;
        d = boxExtent(textUpDirection);
      } else if (tad == 1) {
        // Horizontal text goes straight up instead of along the radius, so d stays at half the
        // text height plus the gaps.
        textUpDirection = textYAxis;
      }
    }
    // Value 4 shares the whole computation of this branch and mirrors the result to the other side
    // of the line.
    if (tad == 4) textUpDirection = -textUpDirection;
  }
  textPosition += textUpDirection * d;
  breakLineForText = false;
  if (!(textRotationFixed && !textHorizontal)) placeTextOverExtLine();
}

// Acts only for text along an extension line. `end` is a reference, so dimLineStart or dimLineEnd
// itself moves and later readers see the longer line. placeText has already measured the text
// centre from the unmoved end by then.
void QeAngularRecomputorEngine::placeTextOverExtLine() {
  if (textJustification != 3 && textJustification != 4) return;
  QeGePoint3d& end = textJustification == 3 ? dimLineStart : dimLineEnd;
  const QeGePoint3d& point = textJustification == 3 ? extLine1Point : extLine2Point;
  QeGeVector3d u = unit(end - arcCenter);
  const QeGeVector3d w = end - point;
  // The line must grow away from its extension point, which is outwards or towards the centre
  // depending on which side of the arc that point lies. If the line does not follow the radius at
  // all, the end stays put.
  if (!u.isCodirectionalTo(w)) {
    u = -u;
    if (!u.isCodirectionalTo(w)) return;
  }
  // The extension line carries the text: it runs on past the arc.
  end += u * (textWidthValue(false) + textGap);
}

// Puts the text past the start for justifications 0 and 2, otherwise past the end. `clearance` is
// an angle along the circle beyond that end, while `landing` is a length and matters only for
// horizontal or fixed-rotation text. The callers admit only justifications up to 2.
void QeAngularRecomputorEngine::placeTextBeyondEnd(double landing, double clearance) {
  const bool pastStart = textJustification == 0 || textJustification == 2;
  // Half the sweep reaches the arc's end and the clearance goes beyond it: with a sweep of 60
  // degrees and a clearance of 5, the direction is 35 degrees clockwise of the middle for the
  // start.
  QeGeVector3d dir = turned(midDirection, pastStart ? -(clearance + sweepAngle / 2.0) : clearance + sweepAngle / 2.0);
  // The tangent that leads away from the arc: clockwise past the start, counterclockwise past the
  // end.
  const QeGeVector3d away = unit(dir.crossProduct(pastStart ? kZ : -kZ));
  dir = unit(dir);
  const QeGePoint3d p = arcCenter + dir * arcRadius;
  const double w = textWidthValue(false);
  textPosition = p + away * (w / 2.0 + textGap);
  textDirection = clockwisePerp(dir);
  textUpDirection = dir;
  keepTextReadable();
  if (!textRotationFixed && !textHorizontal) {
    // Unlifted text simply follows the tangent at p and gets no leader line from this method.
    if (textVerticalPosition == 0) return;
    adjustTextVertical();
    // The arc runs on under the lifted text.
    hasLeaderLine = true;
    leaderStart = p;
    leaderEnd = p + away * (w + 2.0 * textGap);
    return;
  }
  leaderStart = p;
  hasLeaderLine = true;
  QeGeVector3d e = textXAxis;
  const QeGeVector3d m = midDirectionValue();
  // Chooses the side that leads away from the arc. On an arc opening upwards the counterclockwise
  // end lies on the left, so text past the end runs to the left; for a downward arc the start is
  // the left one.
  if (textJustification == 1 ? m.y > 0.0 : m.y < 0.0) e = -e;
  textPosition = p + e * (w / 2.0 + textGap + landing);
  leaderEnd = p + e * landing;
  if (textHorizontal && textVerticalPosition != 0) {
    // Lifted horizontal text stands over its leader, which is therefore lengthened by the text
    // width and a gap on both sides.
    textPosition += textYAxis * (textHeightValue(false) / 2.0 + textGap + framedGap());
    leaderEnd += e * (w + 2.0 * textGap);
  }
}

void QeAngularRecomputorEngine::placeTextOutsideArrows() {
  if (textJustification > 2) return;
  placeTextBeyondEnd(std::max(arrow1Size, arrow2Size), chordAngleOnArc(arrowSize));
}

// Used by placeText when the arrowheads are not inside the arc: a clearance of two arrow lengths
// rather than one leaves room for an arrowhead between the arc's end and the text.
void QeAngularRecomputorEngine::placeTextOutsideDoubleArrows() {
  if (textJustification > 2) return;
  placeTextBeyondEnd(std::max(arrow1Size, arrow2Size), 2.0 * chordAngleOnArc(arrowSize));
}

// ---------------------------------------------------------------------------
// Text the user moved

void QeAngularRecomputorEngine::moveTextWithDimLine(double) {
  computeTextBox();
  textDirection = textInsideHorizontal ? textXAxis : clockwisePerp(textPosition - arcCenter);
  // With value 2 the up direction is taken before the text is turned to read left to right, so it
  // stays tied to the radius. Otherwise it is taken afterwards and follows the reading direction.
  // Swapping these steps would move the text to the other side on part of the circle.
  if (textVerticalPosition == 2) {
    textUpDirection = perp(textDirection);
    if (textDirection.x < 0.0) textDirection = -textDirection;
  } else {
    if (textDirection.x < 0.0) textDirection = -textDirection;
    textUpDirection = perp(textDirection);
  }
  if (textVerticalPosition != 0 && !textRotationFixed && !textHorizontal) {
    textPosition += textUpDirection * (textHeightValue(true) / 2.0 + framedGap());
    breakLineForText = false;
  }
  // The flag is only raised here; text dragged out of the sweep keeps the value set earlier.
  if (isInsideSweep(angleOf(textPosition - arcCenter))) textInside = true;
}

void QeAngularRecomputorEngine::moveTextAddLeader(double arrowLength, double) {
  const bool measured = textExtents.isValidExtents();
  if (measured) computeTextBox();
  breakLineForText = false;
  textDirection = kX;
  hasLanding = true;
  // A text across the arc needs no landing.
  if (textHeightValue(true) > std::fabs(arcRadius - textPosition.distanceTo(arcCenter))) {
    hasLanding = false;
    return;
  }
  // Without valid extents the box shrinks to the text position, so the landing starts at the
  // text's centre.
  double x0 = textPosition.x, x1 = textPosition.x, y0 = textPosition.y;
  if (measured) {
    x0 = textBox.minPoint().x;
    x1 = textBox.maxPoint().x;
    y0 = textBox.minPoint().y;
  }
  if (textVerticalPosition < 2 || textRotationFixed || textHorizontal) {
    // The landing leaves the box on the side facing the middle of the arc and is one arrow length
    // long. When both have the same x it goes to the left.
    const bool toTheRight = arcMidPoint.x > textPosition.x;
    landingEnd = QeGePoint3d(toTheRight ? x1 : x0, textPosition.y, 0.0);
    landingStart = QeGePoint3d(toTheRight ? x1 + arrowLength : x0 - arrowLength, textPosition.y, 0.0);
  } else {
    // Here the landing underlines the text along the lower edge of its box, stopping a gap short
    // of the right edge.
    landingEnd = QeGePoint3d(x1 - textGap, y0, 0.0);
    landingStart = QeGePoint3d(x0, y0, 0.0);
  }
}

void QeAngularRecomputorEngine::moveTextNoLeader(double) {
  computeTextBox();
  // Text exactly on the centre has no radius to be perpendicular to, so it is made horizontal.
  // textHorizontal is changed as well, which also skips the turn at the end of the method.
  if (textInsideHorizontal || textPosition.isEqualTo(arcCenter)) {
    textDirection = textXAxis;
    textHorizontal = true;
  } else {
    textDirection = clockwisePerp(textPosition - arcCenter);
  }
  if (!textRotationFixed && !textHorizontal && textDirection.x < 0.0) textDirection = -textDirection;
}

// ---------------------------------------------------------------------------
// Fit

void QeAngularRecomputorEngine::testFit(bool text, bool arrows, bool withGap) {
  arrowsFit = bothFit = textFits = false;
  gapAngle = chordAngleOnArc(textGap);
  const double m = withGap ? gapAngle : 0.0;
  computeTextBox(true);
  // The comparison of angles is a quick rejection: arrowheads of 5 degrees and a gap of 1 need a
  // sweep above 12 degrees before the text box is tried at all. Equality does not fit.
  if (arrows) {
    if (text && arrow1Angle + arrow2Angle + 2.0 * m < sweepAngle &&
        textFitsBetween(turnedOnArc(dimLineStart, m + arrow1Angle), turnedOnArc(dimLineEnd, -(m + arrow2Angle)))) {
      arrowsFit = bothFit = textFits = true;
      return;
    }
    if (arrow1Angle + arrow2Angle < sweepAngle) arrowsFit = true;
  }
  if (text) {
    // Alone, the text may use the room of the arrowheads, so the limits move out to the arc's
    // ends, less the gap if one is wanted.
    textFits = textFitsBetween(turnedOnArc(dimLineStart, m), turnedOnArc(dimLineEnd, -m));
    preferTextInside = true;
  }
}

// The text fits if its box crosses neither of two lines that run through p1 and p2 at right angles
// to the chord. Only crossing is tested, so the box is expected to lie between them; decideFit
// centres the text on arcMidPoint for that. When the arc's ends coincide there is no chord and the
// answer is false.
bool QeAngularRecomputorEngine::textFitsBetween(const QeGePoint3d& p1, const QeGePoint3d& p2) {
  const QeGeVector3d v = dimLineStart - dimLineEnd;
  if (v.length() <= 1e-10) return false;
  // Limits across the arc's ends, long enough to cross any box on it.
  const QeGeVector3d n = perp(v) * (2.0 * arcRadius);
  const double angle = textInsideHorizontal ? 0.0 : textAngle;
  auto corner = [&](double x, double y) {
    const QeGeVector3d d = turned(QeGeVector3d(x - textPosition.x, y - textPosition.y, 0.0), angle);
    return QeGePoint3d(textPosition.x + d.x, textPosition.y + d.y, 0.0);
  };
  const QeGePoint3d lo = textBox.minPoint(), hi = textBox.maxPoint();
  // Two diagonals are enough: a line that passes through a rectangle parts at least one pair of
  // opposite corners.
  const QeGePoint3d diagonals[2][2] = {{corner(lo.x, lo.y), corner(hi.x, hi.y)}, {corner(lo.x, hi.y), corner(hi.x, lo.y)}};
  QeGePoint3d hit;
  for (const QeGePoint3d& p : {p1, p2})
    for (const auto& diagonal : diagonals)
      if (intersectSegments(p - n, p + n, diagonal[0], diagonal[1], hit)) return false;
  return true;
}

void QeAngularRecomputorEngine::decideFit(int fitMode, bool forceTextInside) {
  textPosition = arcMidPoint;
  if (textJustification > 2) {
    // Text along an extension line: only the arrowheads are weighed.
    arrowsFit = bothFit = textFits = false;
    gapAngle = chordAngleOnArc(textGap);
    computeTextBox(true);
    arrowsFit = arrow1Angle + arrow2Angle < sweepAngle;
    if (!arrowsFit) arrowsInside = false;
    return;
  }
  // The gap counts only for text that sits in the line and breaks it.
  testFit(true, true, textVerticalPosition == 0);
  if (forceTextInside) {
    textInside = true;
    arrowsInside = arrowsFit;
  } else {
    resolveFit(fitMode);
  }
  if (textRotationFixed) return;
  // Depends on the final textInside, so it has to follow the fit decision. textHorizontal is only
  // ever raised here, and fixed-rotation text has already returned with its angle intact.
  if ((textInside && textInsideHorizontal) || (!textInside && textOutsideHorizontal)) textHorizontal = true;
  if (textHorizontal) {
    textAngle = 0.0;
    textDirection = textXAxis;
  }
}

void QeAngularRecomputorEngine::placeText(int textMovement, double extension) {
  if (textInside) {
    placeTextByJustification(extension);
    if (!textRotationFixed && !textHorizontal)
      adjustTextVertical();
    else if (textJustification > 2 ||
             (textHorizontal && (textVerticalPosition >= 2 ||
                                 (textVerticalPosition == 1 && alongEitherWay(extLine1Point - extLine2Point, textXAxis)))))
      adjustTextVertical();
    // Cleared only after the placement, because the branch above was chosen by this flag.
    if (textJustification > 2) textInside = false;
  } else {
    breakLineForText = false;
    if (textJustification <= 2 && (textMovement == 1 || textMovement == 2)) {
      moveTextOffArc(textMovement);
      textInside = true;
    } else if (arrowsInside) {
      placeTextOutsideArrows();
    } else {
      placeTextOutsideDoubleArrows();
    }
  }
  // Must come last: the placement methods leave a tangent direction behind even for horizontal
  // text.
  if (textHorizontal) textDirection = textXAxis;
}

void QeAngularRecomputorEngine::moveTextOffArc(int textMovement) {
  // The gap is copied because textGap may be doubled below, while the offsets in this method must
  // use the single gap.
  const double w = textWidthValue(false), h = textHeightValue(false), g = textGap, a = arrowSize;
  if (textMovement == 1) {
    textPosition = vertex + midDirection * (arcRadius + 2.0 * a);
    if (textHorizontal) {
      landingStart = textPosition;
      hasLanding = true;
      const QeGeVector3d e = midDirection.x < 0.0 ? -textXAxis : textXAxis;
      if (textVerticalPosition != 0) {
        textPosition += e * (w / 2.0 + g);
        landingEnd = landingStart + e * (w + g);
        // A framed text beside its landing keeps twice the gap from what
        // the build places after it; the landing and text keep one.
        if (isTextFramed) textGap *= 2.0;
        if (textVerticalPosition == 2 && firstExtDistance >= arcRadius) {
          textPosition -= textYAxis * (g + h / 2.0);
          return;
        }
        textPosition += textYAxis * (g + h / 2.0);
      } else {
        // Text level with its landing: with an arrow size of 2.5, a gap of 0.6 and a width of 10,
        // the landing ends 2.5 out and the text centre lies 8.1 out.
        textPosition += e * a;
        landingEnd = textPosition;
        textPosition += e * (w / 2.0 + g);
      }
    } else {
      // The leader runs from the middle of the arc to the point where the text would stand; the
      // text then moves on by half its height and a gap so that the leader stops short of it.
      leaderStart = arcMidPoint;
      leaderEnd = textPosition;
      hasLeaderLine = true;
      if (!textRotationFixed) {
        textDirection = clockwisePerp(midDirection);
        keepTextReadable();
      }
      textPosition += midDirection * (h / 2.0 + g);
    }
  } else if (textMovement == 2) {
    textPosition = arcMidPoint + midDirection * (2.0 * a);
    if (!textRotationFixed && !textHorizontal) {
      textDirection = clockwisePerp(midDirection);
      keepTextReadable();
    }
  }
}

// ---------------------------------------------------------------------------
// Cuts of the arc by the text box

void QeAngularRecomputorEngine::cutArcForText(bool withSymbol) {
  // textCutAngle1 is where the arc stops before the text and textCutAngle2 where it resumes.
  // Setting them to the opposite ends of the arc means neither side is shortened.
  auto unbroken = [&]() {
    textCutAngle1 = endAngle;
    textCutAngle2 = startAngle;
    textPlacement = 1;
  };
  if (!breakLineForText) return unbroken();
  computeTextBox(withSymbol);
  const double x0 = textBox.minPoint().x, y0 = textBox.minPoint().y;
  const double x1 = textBox.maxPoint().x, y1 = textBox.maxPoint().y;
  auto corner = [&](double x, double y) {
    const QeGeVector3d d = turned(QeGeVector3d(x - textPosition.x, y - textPosition.y, 0.0), textAngle);
    return QeGePoint3d(textPosition.x + d.x, textPosition.y + d.y, 0.0);
  };
  const QeGePoint3d edges[4][2] = {{corner(x0, y1), corner(x0, y0)},
                                   {corner(x1, y1), corner(x0, y1)},
                                   {corner(x1, y1), corner(x1, y0)},
                                   {corner(x0, y0), corner(x1, y0)}};
  std::vector<QeGePoint3d> hits;
  for (const auto& edge : edges)
    for (const QeGePoint3d& p : segmentArcIntersections(edge[0], edge[1], arcCenter, arcRadius, startAngle, endAngle))
      hits.push_back(p);
  // Only a box crossed exactly twice gives a clean gap. No crossing means the text is off the arc,
  // and a single one that the box covers an end of it.
  if (hits.size() != 2) return unbroken();
  const QeGeVector3d d0 = unit(hits[0] - arcCenter), d1 = unit(hits[1] - arcCenter);
  // The sign of the cross product puts the hits in counterclockwise order: hits at 100 and 80
  // degrees give a negative value and are swapped. This holds while the text covers less than half
  // a turn.
  const bool inOrder = d0.crossProduct(d1).z >= 0.0;
  const QeGePoint3d& first = inOrder ? hits[0] : hits[1];
  const QeGePoint3d& second = inOrder ? hits[1] : hits[0];
  textCutAngle1 = angleOf(first - arcCenter);
  textCutAngle2 = angleOf(second - arcCenter);
  // No room left for an arrowhead between an end and the text.
  if (arrow1Size > dimLineStart.distanceTo(first) || dimLineEnd.distanceTo(second) < arrow2Size) arrowsInside = false;
}

// Appends to `points` without clearing it, so the caller passes an empty vector.
void QeAngularRecomputorEngine::collectTextCuts(std::vector<QeGePoint3d>& points) {
  computeTextBox(true);
  const double w = textWidthValue(true) / 2.0, h = textHeightValue(true) / 2.0;
  auto corner = [&](double x, double y) {
    const QeGeVector3d d = turned(QeGeVector3d(x, y, 0.0), textAngle);
    return QeGePoint3d(textPosition.x + d.x, textPosition.y + d.y, 0.0);
  };
  const QeGePoint3d lb = corner(-w, -h), lt = corner(-w, h), rt = corner(w, h), rb = corner(w, -h);
  const QeGePoint3d edges[4][2] = {{lb, lt}, {lt, rt}, {rt, rb}, {rb, lb}};
  // The part of the circle outside the dimension arc.
  for (const auto& edge : edges)
    for (const QeGePoint3d& p : segmentArcIntersections(edge[0], edge[1], arcCenter, arcRadius, endAngle, startAngle))
      points.push_back(p);
}

// Computes the piece of arc joining the nearer end to text moved beyond the sweep. The extension
// angles may already be overwritten when it returns false, so they count only after a true result.
bool QeAngularRecomputorEngine::extendArcToText(bool byHeight) {
  if (!textMovesDimLine || hasLanding) return false;
  const QeGePoint3d p = arcCenter + unit(textPosition - arcCenter) * arcRadius;
  double h = textHeightValue(true) / 2.0;
  if (byHeight && std::fabs(arcRadius - textPosition.distanceTo(arcCenter)) > h) return false;
  if (isOnSweep(angleOf(p - arcCenter))) return false;
  const double d1 = p.distanceTo(arrow1Point), d2 = p.distanceTo(arrow2Point);
  const bool nearEnd2 = d2 <= d1;
  const QeGePoint3d end = nearEnd2 ? arrow2Point : arrow1Point;
  // s is the direction of growth: counterclockwise past end 2, clockwise past end 1. Equal
  // distances choose end 2.
  const double s = nearEnd2 ? 1.0 : -1.0, d = nearEnd2 ? d2 : d1;
  textExtensionStartAngle = nearEnd2 ? endAngle : startAngle;
  auto ascending = [&]() {
    if (textExtensionEndAngle < textExtensionStartAngle) std::swap(textExtensionStartAngle, textExtensionEndAngle);
  };
  if (!byHeight) {
    h = textWidthValue(true) / 2.0;
    // The extension stops at the near edge of the text: with the text centre 20 degrees past the
    // end and a half width of 6 degrees, it covers 14.
    textExtensionEndAngle = textExtensionStartAngle + s * chordAngleOnArc(d) - s * chordAngleOnArc(h);
    if (textVerticalPosition != 0 && !textRotationFixed && h < d) {
      ascending();
      return true;
    }
  } else {
    textExtensionEndAngle = textExtensionStartAngle + s * chordAngleOnArc(d) - s * chordAngleOnArc(h);
  }
  std::vector<QeGePoint3d> cuts;
  collectTextCuts(cuts);
  // Fewer than two crossings mean that the circle does not run through the text box, so there is
  // nothing to reach.
  if (cuts.size() < 2) return false;
  double reach = std::min(end.distanceTo(cuts[0]), end.distanceTo(cuts[1]));
  if (cuts.size() > 2) reach = std::min(reach, end.distanceTo(cuts[2]));
  textExtensionEndAngle = textExtensionStartAngle + s * chordAngleOnArc(reach);
  // An extension past the start runs clockwise, so its angles come out descending and are swapped.
  ascending();
  return true;
}
