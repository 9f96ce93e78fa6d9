/*
 * Works out the 2D layout of a dimension measured between two extension lines: the line and its
 * ends, whether text and arrows fit, where the text goes, and which leaders, outside lines and
 * cuts follow. The methods pass their results on through member fields, so order matters. The line
 * geometry must stand before fit is judged, and decideFit sets the flags placeText reads. The
 * three moveText methods instead start from a textPosition already given. Arrow directions come
 * before the line pieces, because trimming depends on which arrows ended up inside. The jog then
 * edits the cuts those pieces left.
 */
#include "database/dimensions/recompute/engines/QeAlignedRecomputorEngine.h"

#include <algorithm>
#include <cmath>

#include "database/dimensions/recompute/engines/QeEngineGeometry.h"
#include "database/text/QeDbMText.h"

using namespace qedimgeom;

// ---------------------------------------------------------------------------
// Geometry and dimension-line pieces

void QeAlignedRecomputorEngine::toPlane(const QeGeMatrix3d& matrix) {
  // The base class moves its own points; the point that fixes the dimension line is held here and
  // has to follow with the same matrix. Its z is dropped because all later work is planar.
  QeRecomputorEngine::toPlane(matrix);
  dimLinePoint = matrix * dimLinePoint;
  dimLinePoint.z = 0.0;
}

// Gives the text centre and both arrow points in a frame with its origin at the middle of the
// dimension line and x running along it. The fit tests can then compare plain x values for
// "between the arrows" and use |y| as the distance from the line, whatever the slope.
void QeAlignedRecomputorEngine::localFrame(QeGePoint3d& t, QeGePoint3d& s1, QeGePoint3d& s2) const {
  const QeGeVector3d x = unit(dimDirection);
  const QeGeVector3d y = perp(x);
  auto local = [&](const QeGePoint3d& p) {
    const QeGeVector3d d = p - dimLineMidPoint;
    return QeGePoint3d(d.dotProduct(x), d.dotProduct(y), 0.0);
  };
  t = local(textPosition);
  s1 = local(arrow1Point);
  s2 = local(arrow2Point);
}

// Fills the line's ends, arrow points, midpoint and the two unit directions that nearly every
// other method reads. A rotated dimension takes its direction from the angle, the other kind from
// the two measured points.
void QeAlignedRecomputorEngine::setDimLineGeometry(double obliqueAngle, bool isRotated, double rotation) {
  const bool oblique = std::fabs(obliqueAngle) > 1e-10;
  if (isRotated) {
    // The oblique angle is measured from the dimension line, so a right angle is taken off before
    // the Y axis is turned. With rotation 0 and an oblique angle of 60 degrees, the Y axis turns
    // by -30 and stands at 60 degrees to the line.
    extDirection = turned(QeGeVector3d(0.0, 1.0, 0.0), oblique ? rotation + obliqueAngle - M_PI / 2.0 : rotation);
    dimDirection = turned(QeGeVector3d(1.0, 0.0, 0.0), rotation);
    // The given point may lie anywhere on the dimension line. It is slid to the crossing with the
    // second extension line, and so can serve as the line's end below.
    intersectLines(dimLinePoint, dimDirection, extLine2Point, extDirection, dimLinePoint);
    intersectLines(dimLinePoint, dimDirection, extLine1Point, extDirection, dimLineStart);
    dimLineEnd = dimLinePoint;
    // Makes the direction run from the first end to the second, which may be opposite to the
    // rotation angle. When the ends coincide there is no such vector and the direction from the
    // angle stays.
    if (!dimLineStart.isEqualTo(dimLineEnd)) dimDirection = dimLineEnd - dimLineStart;
  } else {
    if (!extLine1Point.isEqualTo(extLine2Point)) {
      dimDirection = extLine2Point - extLine1Point;
      extDirection = QeGeVector3d(0.0, 0.0, 1.0).crossProduct(dimDirection);
      if (oblique) extDirection = turned(extDirection, obliqueAngle - M_PI / 2.0);
      intersectLines(dimLinePoint, dimDirection, extLine2Point, extDirection, dimLinePoint);
    } else {
      // Two equal measured points give no direction, so the line falls back to the X axis and the
      // extension lines to the Y axis.
      dimDirection = QeGeVector3d(1.0, 0.0, 0.0);
      extDirection = QeGeVector3d(0.0, 1.0, 0.0);
      if (oblique) extDirection = turned(extDirection, obliqueAngle - M_PI / 2.0);
    }
    dimLineEnd = dimLinePoint;
    // Gives the first end the same offset from its measured point as the second end has, which
    // keeps the line parallel to the measured points and of the same length.
    dimLineStart = extLine1Point + (dimLineEnd - extLine2Point);
  }
  // From here on extDirection points from the measured point towards the dimension line.
  // computeTextUpDirection relies on that sense to find the side away from the measured points. If
  // the line passes through the point itself, the direction found above is kept.
  if (!dimLineStart.isEqualTo(extLine1Point)) extDirection = dimLineStart - extLine1Point;
  arrow1Point = dimLineStart;
  arrow2Point = dimLineEnd;
  dimLineMidPoint = QeGePoint3d((dimLineStart.x + dimLineEnd.x) / 2.0, (dimLineStart.y + dimLineEnd.y) / 2.0, 0.0);
  dimDirection = unit(dimDirection);
  extDirection = unit(extDirection);
  isDimLineHorizontal = alongEitherWay(dimDirection, textXAxis);
}

// A flip turns one arrow against the common arrowsInside choice. An inside arrow gets the
// direction from its own point towards the other end of the line, an outside arrow the reverse.
// setDimLinePieces and setOutsideLines read arrow1Inside and arrow2Inside, so this has to run
// before them.
void QeAlignedRecomputorEngine::setArrowDirections() {
  arrow1Inside = flipArrow1 ? !arrowsInside : arrowsInside;
  arrow2Inside = flipArrow2 ? !arrowsInside : arrowsInside;
  arrow1Direction = arrow1Inside ? dimDirection : -dimDirection;
  arrow2Direction = arrow2Inside ? -dimDirection : dimDirection;
  // A tick flipped over stands across the line.
  if (flipArrow1 && arrow1Size == 0.0) arrow1Direction = turned(arrow1Direction, M_PI / 2.0);
  if (flipArrow2 && arrow2Size == 0.0) arrow2Direction = turned(arrow2Direction, M_PI / 2.0);
}

void QeAlignedRecomputorEngine::setDimLinePieces() {
  if (textPlacement != 1 && textPlacement != 2) return;
  const double e1 = arrow1Size > 0.0 ? arrowSize : 0.0;
  const double e2 = arrow2Size > 0.0 ? arrowSize : 0.0;
  // Only an inside arrow with a size of its own takes length from the line. With ends at 0 and 100
  // and arrows of 2.5 inside, the line is trimmed to 2.5 and 97.5; a tick has size 0 and trims
  // nothing.
  trimmedDimLineStart = arrow1Inside ? arrow1Point + dimDirection * e1 : arrow1Point;
  trimmedDimLineEnd = arrow2Inside ? arrow2Point - dimDirection * e2 : arrow2Point;
  if (textPlacement == 1) {
    // For an uncut line each cut lies at the opposite end, so the first piece, from the start to
    // textCut1, already spans the whole trimmed line.
    textCut1 = trimmedDimLineEnd;
    textCut2 = trimmedDimLineStart;
  }
}

// Finds where the dimension line enters and leaves the text box. Unless it crosses at exactly two
// points, as when the text stands clear of the line, the line stays whole.
void QeAlignedRecomputorEngine::cutDimLineForText() {
  if (!breakLineForText) {
    textPlacement = 1;
    return;
  }
  computeTextBox();
  QeGePoint3d p, q;
  if (intersectTextBox(p, q, true) != 2) {
    textPlacement = 1;
    return;
  }
  // The cut nearer arrow 1 ends the first piece.
  if (arrow1Point.distanceTo(q) <= arrow1Point.distanceTo(p)) std::swap(p, q);
  textCut1 = p;
  textCut2 = q;
}

// Replaces the full-length cuts of an uncut line by cuts at the text's two edges, with the text
// centre projected onto the line first. A centre 10 along from the midpoint and a width of 6 give
// cuts at 7 and 13.
void QeAlignedRecomputorEngine::cutHalfDimLineForText() {
  if (textPlacement != 1) return;
  const QeGeVector3d x = unit(dimDirection);
  const double t = (textPosition - dimLineMidPoint).dotProduct(x);
  const double w = textWidthValue(true) / 2.0;
  textCut1 = dimLineMidPoint + x * (t - w);
  textCut2 = dimLineMidPoint + x * (t + w);
}

// Adds the short lines outside the extension lines and lengthens the dimension line past them. It
// reads arrow1Inside and changes the trimmed ends, so setArrowDirections and setDimLinePieces must
// have run.
void QeAlignedRecomputorEngine::setOutsideLines(bool suppressOutside, double dimLineExtension) {
  // s1 and s2 mark ends without an ordinary arrow, flipped or of size 0. They first decide where
  // an outside line starts or whether it is left out, and later which ends may be lengthened;
  // clearing one below therefore also prevents lengthening there.
  bool s1 = flipArrow1 || arrow1Size == 0.0;
  bool s2 = flipArrow2 || arrow2Size == 0.0;
  const double a = arrowSize;
  const QeGeVector3d d = dimDirection;
  // The stub begins where the outside arrow ends and is one arrow long. With arrow 1 at 0 and a
  // size of 2.5 it runs from -2.5 to -5.
  auto stub1 = [&]() {
    outsideLine1Start = arrow1Point - d * a;
    outsideLine1End = arrow1Point - d * (2.0 * a);
    hasOutsideLine1 = true;
  };
  auto stub2 = [&]() {
    outsideLine2Start = arrow2Point + d * a;
    outsideLine2End = arrow2Point + d * (2.0 * a);
    hasOutsideLine2 = true;
  };
  if (!arrowsInside) {
    if (!textInside && !textMovesDimLine) {
      switch (textJustification) {
        case 0:
        case 2:
          // The text stands beside the second arrow and brings its own leader there, so only the
          // first side needs a line. Without an ordinary arrow the line starts right at the arrow
          // point.
          outsideLine1Start = s1 ? arrow1Point : arrow1Point - d * a;
          outsideLine1End = outsideLine1Start - d * (flipArrow1 ? 2.0 * a : a);
          hasOutsideLine1 = true;
          s1 = false;
          break;
        case 1:
          // With justification 1 the text is at the first arrow, so the outside line goes to the
          // second.
          outsideLine2Start = s2 ? arrow2Point : arrow2Point + d * a;
          outsideLine2End = outsideLine2Start + d * a;
          hasOutsideLine2 = true;
          s1 = s2 = false;
          break;
        case 3:
        case 4:
          if (arrow1Size != 0.0) stub1();
          if (arrow2Size != 0.0) stub2();
          break;
        default:
          break;
      }
    } else if (!(textInside && suppressOutside && !textMovesDimLine)) {
      bool skip1 = s1, skip2 = s2;
      // A landing already leads away from the arrow nearer the text, so the stub on that side is
      // left out.
      if (textMovesDimLine && hasLanding) {
        if (textPosition.distanceTo(arrow2Point) < textPosition.distanceTo(arrow1Point))
          skip2 = true;
        else
          skip1 = true;
      }
      if (!skip1) stub1();
      if (!skip2) stub2();
    }
  }
  // Only ends whose s flag is still set are lengthened. Text standing outside beside the second
  // line limits this to the first end.
  if (std::fabs(dimLineExtension) > 1e-10) {
    if (textInside || textJustification > 2 || textMovesDimLine) {
      if (s1) trimmedDimLineStart -= d * dimLineExtension;
      if (s2) trimmedDimLineEnd += d * dimLineExtension;
    } else if ((textJustification == 0 || textJustification == 2) && s1) {
      trimmedDimLineStart -= d * dimLineExtension;
    }
  }
  // This is the arrow that was flipped out while the pair stays inside. The block for outside
  // arrows above has not run in that case, so its stub is added here.
  if (flipArrow1 && !arrow1Inside && arrow1Size > 0.0) stub1();
  if (flipArrow2 && !arrow2Inside && arrow2Size > 0.0) stub2();
}

// Returns the number of crossings of the text box with either the dimension line or a segment
// through the text centre, along dimDirection and one text width to each side. The second form
// measures how much line the text would take up even when it does not stand on the line.
int QeAlignedRecomputorEngine::intersectTextBox(QeGePoint3d& first, QeGePoint3d& second, bool useDimLine) {
  const double w = textWidthValue(true), h = textHeightValue(true);
  const QeGePoint3d& c = textPosition;
  QeGePoint3d a0 = useDimLine ? arrow1Point : c - dimDirection * w;
  QeGePoint3d a1 = useDimLine ? arrow2Point : c + dimDirection * w;
  a0.z = a1.z = 0.0;
  return textBoxCrossings(crossTextBox(c, w, h, textAngle, a0, a1), first, second);
}

// Length the text box takes up along dimDirection, or 0 if there are not two crossings. The first
// result is kept and returned later even if dimDirection has changed since, so code that needs
// another direction has to clear hasTextChordLength first, as placeHorizontalTextOutside does.
double QeAlignedRecomputorEngine::textChordLengthValue() {
  if (hasTextChordLength) return textChordLength;
  computeTextBox();
  QeGePoint3d p, q;
  textChordLength = intersectTextBox(p, q, false) == 2 ? p.distanceTo(q) : 0.0;
  hasTextChordLength = true;
  return textChordLength;
}

double QeAlignedRecomputorEngine::horizontalChordLength() {
  const QeGeVector3d saved = dimDirection;
  // intersectTextBox reads the direction from the member, so it is swapped for the X axis during
  // the call and must be put back before returning.
  dimDirection = QeGeVector3d(1.0, 0.0, 0.0);
  const double chord = textChordLengthValue();
  dimDirection = saved;
  return chord;
}

// Turns text that would read right to left. Within 1e-5 of the vertical, the y part decides
// instead: (-1, 0) becomes (1, 0) and (0, -1) becomes (0, 1). The tolerance keeps rounding noise
// from flipping vertical text.
void QeAlignedRecomputorEngine::makeTextDirectionReadable() {
  const double x = textDirection.dotProduct(textXAxis);
  const double y = textDirection.dotProduct(textYAxis);
  if (x < -1e-5 || (x <= 1e-5 && y < 0.0)) textDirection = -textDirection;
}

// ---------------------------------------------------------------------------
// Fit and default placement

void QeAlignedRecomputorEngine::testFit(bool checkText, bool checkArrows, bool withGap) {
  computeTextBox();
  const double d = withGap ? textGap : 0.0;
  const double t = textWidthValue(true);
  const double l = span();
  if (checkArrows) {
    if (checkText) {
      const double x = textRotationFixed ? textChordLengthValue() : t;
      if (x + arrow1Size + arrow2Size + 2.0 * d < l)
        bothFit = true;
      else
        fitsTogether = false;
    }
    if (arrow1Size + arrow2Size + 2.0 * textGap <= l) arrowsFit = true;
  }
  if (checkText) {
    const double x = textRotationFixed ? textLengthAlongDimLine() : t;
    if (x < l) {
      textFits = true;
      // Text that takes at least as much room as the two arrows with their gaps is preferred
      // inside. For arrows of 2.5 and a gap of 1 that is a width of 7 or more.
      preferTextInside = x >= 2.0 * arrowSize + 2.0 * textGap;
    }
  }
}

// Chooses whether text and arrows go inside. Text along an extension line (justification 3 or 4)
// takes no room on the dimension line, so only the arrows are tested for it. In the other cases
// the test depends on whether the text shares the line with the arrows.
void QeAlignedRecomputorEngine::decideFit(int mode, bool forceTextInside) {
  if (textInsideHorizontal && !isDimLineHorizontal && textJustification < 3) textRotationFixed = true;
  if (textJustification == 3 || textJustification == 4) {
    computeTextBox();
    if (arrow1Size + arrow2Size + 2.0 * textGap <= span()) arrowsFit = true;
    if (!arrowsFit) arrowsInside = false;
    return;
  }
  const int tad = textVerticalPosition;
  bool inLine = true;
  if (tad == 0)
    inLine = verticalPositionFactor <= 0.7;
  else if (tad == 1 || tad == 4)
    inLine = textRotationFixed;
  else if (tad == 2 || tad == 3)
    inLine = false;
  const bool angled = std::fabs(textAngle) > 1e-10 || (tad < 2 && textInsideHorizontal && !isDimLineHorizontal);
  if ((angled && verticalPositionFactor <= 0.7) || inLine) {
    testFit(true, true, true);
  } else {
    testFit(true, true, false);
    // Text above or below the line does not compete with the arrows for length, so it is enough
    // that each fits by itself. This overrides the summed test made in testFit.
    bothFit = arrowsFit && textFits;
  }
  if (forceTextInside) {
    textInside = true;
    arrowsInside = bothFit;
  } else {
    resolveFit(mode);
  }
  if (std::fabs(textAngle) <= 1e-10) {
    // Only now is it known on which side the text goes. The fixed rotation set at the top assumed
    // text inside; if the rule for the chosen side does not ask for horizontal text, it is taken
    // back. Text with its own angle keeps its setting.
    const bool horizontal = textInside ? textInsideHorizontal : textOutsideHorizontal;
    if (horizontal)
      textHorizontal = true;
    else
      textRotationFixed = false;
  }
}

void QeAlignedRecomputorEngine::placeText(int textMovement, double extLineExtension) {
  // Called for its side effects: it computes the text box and stores the chord that the placement
  // steps read.
  textChordLengthValue();
  if (textInside) {
    placeTextInside(extLineExtension);
    const int tad = textVerticalPosition;
    bool lift;
    if (tad == 0)
      lift = std::fabs(verticalPositionFactor) > 1e-5 && !(textRotationFixed && !isDimLineHorizontal);
    else
      lift = !textRotationFixed || (textHorizontal && tad != 1 && tad != 4);
    if (lift) liftText();
    // Text along an extension line goes through the inside placement, but it really stands beyond
    // the dimension line. The flag is therefore cleared once the text is placed.
    if (textJustification == 3 || textJustification == 4) {
      textInside = false;
      finalTextPosition = textPosition;
      return;
    }
    // Decides anew whether the line is cut, whatever liftText left in the flag. Centred text cuts
    // it up to a vertical factor of 0.7, other text only when it has a fixed rotation and was not
    // lifted.
    breakLineForText = tad == 0 ? verticalPositionFactor <= 0.7 : textRotationFixed && !lift;
  } else {
    breakLineForText = false;
    if (textJustification < 3 && (textMovement == 1 || textMovement == 2)) {
      placeMovedTextOutside(textMovement, extLineExtension);
      if (textHorizontal) textDirection = textXAxis;
      return;
    }
    placeTextOutside();
  }
  finalTextPosition = textPosition;
}

void QeAlignedRecomputorEngine::placeTextInside(double extLineExtension) {
  double hw = textWidthValue(true) / 2.0;
  const double a = arrowSize;
  int j = textJustification;
  // When text and arrows do not fit together there is no room to push the text to one side, so it
  // is centred.
  if (!fitsTogether && (j == 1 || j == 2)) j = 0;
  if (j == 0) {
    // With one tick and one arrow, the free stretch is not centred on the line. The text shifts
    // half an arrow towards the tick: for an arrow of 2.5 at the second end that is 1.25 towards
    // the first. The shift is added to the textPosition found on entry.
    if (std::fabs(arrow1Size - arrow2Size) <= 1e-10)
      textPosition = dimLineMidPoint;
    else
      textPosition += dimDirection * (arrow1Size == 0.0 ? -a / 2.0 : a / 2.0);
    textDirection = dimDirection;
  } else if (j == 1 || j == 2) {
    if (textRotationFixed) hw = textChordLengthValue() / 2.0;
    const QeGePoint3d base = j == 1 ? dimLineStart : dimLineEnd;
    const QeGeVector3d direction = j == 1 ? dimDirection : -dimDirection;
    textDirection = dimDirection;
    // Leaves room for the arrow, and for the gap unless the text is above a line with one half
    // suppressed. An arrow of 2.5, a gap of 1 and a half width of 4 put the centre 7.5 from the
    // end.
    const double offset = isOneHalfSuppressed && textVerticalPosition > 0 ? a : a + textGap;
    textPosition = base + direction * (offset + hw);
  } else if (j == 3 || j == 4) {
    // The text runs along the extension line and begins where the line's extension stops. If the
    // dimension line passes through the measured point there is no vector between them, and the
    // perpendicular of the line stands in.
    QeGeVector3d v = j == 3 ? dimLineStart - extLine1Point : dimLineEnd - extLine2Point;
    if (v.isZeroLength()) v = perp(dimDirection);
    v = unit(v);
    textPosition = (j == 3 ? dimLineStart : dimLineEnd) + v * (hw + extLineExtension);
    textDirection = v;
    textPlacement = 1;
  }
  if (textHorizontal)
    textDirection = textXAxis;
  else
    makeTextDirectionReadable();
  textDirection = unit(textDirection);
}

// Moves placed text off the dimension line and updates breakLineForText to match. Horizontal text
// on a sloping line with vertical position 1 is not moved; it stays on the line, which is cut for
// it.
void QeAlignedRecomputorEngine::liftText() {
  const int tad = textVerticalPosition;
  if (textRotationFixed && std::fabs(textAngle) <= 1e-10 && tad == 1 && !alongEitherWay(textDirection, dimDirection)) {
    breakLineForText = true;
    return;
  }
  if (tad == 0) {
    breakLineForText = true;
    if (std::fabs(verticalPositionFactor) <= 1e-5) return;
    computeTextUpDirection();
    textPosition += textUpDirection * textLiftDistance();
    lengthenExtLineForText();
    if (verticalPositionFactor > 0.7 || textJustification > 2) breakLineForText = false;
    return;
  }
  if (tad > 4) return;
  if (textRotationFixed && std::fabs(textAngle) > 1e-10 && textJustification > 2) return;
  computeTextUpDirection();
  const double d = textLiftDistance();
  textPosition += textUpDirection * (tad == 4 ? -d : d);
  breakLineForText = false;
  if (!(unaligned() && std::fabs(textAngle) > 1e-10)) lengthenExtLineForText();
}

// Picks the unit direction in which the text is lifted. It depends on textDirection, textInside
// and textHorizontal, so these must be final before the call.
void QeAlignedRecomputorEngine::computeTextUpDirection() {
  QeGeVector3d d = dimDirection;
  // An upward vertical line is treated as a downward one, so both ways of drawing it lift the text
  // to the same side.
  if (d.isEqualTo(QeGeVector3d(0.0, 1.0, 0.0))) d = QeGeVector3d(0.0, -1.0, 0.0);
  const QeGeVector3d t = textDirection;
  const int tad = textVerticalPosition;
  QeGeVector3d up;
  if (tad == 0) {
    // textUpDirection keeps its old value here, which does no harm because textLiftDistance
    // returns 0 for the same condition.
    if (std::fabs(verticalPositionFactor) <= 1e-5) return;
    if (textJustification < 3) {
      up = perp(d);
      if (up.y <= 1e-10) up = -up;
    } else {
      up = t.y > 0.0 ? perp(t) : -perp(t);
    }
  } else if (tad == 1 || tad == 3 || tad == 4) {
    if (textJustification > 2 && !textMovesDimLine) {
      up = t.y > 0.0 ? perp(t) : -perp(t);
    } else if (!textHorizontal) {
      up = perp(t);
    } else if (!textInside) {
      up = textYAxis;
    } else {
      // Inside horizontal text is lifted square to the line and upwards. A vertical line has no
      // upper side, so the text goes to the left of it.
      up = perp(d);
      if (std::fabs(up.y) <= 1e-10)
        up = -textXAxis;
      else if (up.y < 0.0)
        up = -up;
    }
  } else if (tad == 2) {
    up = perp(d);
    // Position 2 means the side away from the measured points, even if that is below the line.
    // Horizontal text outside uses the vertical text axis nearest to that side.
    if (up.dotProduct(extDirection) < 0.0) up = -up;
    if (!textInside && textHorizontal) up = textYAxis.dotProduct(up) > 0.0 ? textYAxis : -textYAxis;
    if (textJustification > 2 && !textMovesDimLine) up = perp(up);
  } else {
    return;
  }
  textUpDirection = up;
}

// Distance from the line to the text centre. For vertical position 0 it is the text height times
// the factor, so a negative factor lowers the text. Otherwise it is half the text's extent across
// the line, plus a gap if framed; text with its own angle is not lifted.
double QeAlignedRecomputorEngine::textLiftDistance() {
  if (textVerticalPosition == 0)
    return std::fabs(verticalPositionFactor) > 1e-5 ? textHeightValue(false) * verticalPositionFactor : 0.0;
  if (std::fabs(textAngle) > 1e-10) return 0.0;
  const double framed = isTextFramed ? textGap : 0.0;
  if (textMovesDimLine) {
    if (textHorizontal && textInside) {
      if (textVerticalPosition > 1 || (textVerticalPosition == 1 && isDimLineHorizontal))
        return unalignedTextHalfExtent();
      return 0.0;
    }
    return textHeightValue(true) / 2.0 + framed;
  }
  if (textHorizontal && textJustification < 3) return unalignedTextHalfExtent();
  return textHeightValue(true) / 2.0 + framed;
}

// Half the extent of an upright text box along textUpDirection, equal to hw * cos(ang) + hh *
// sin(ang). For half sizes 4 and 3 it gives 3 straight up, 4 sideways and about 4.95 at 45
// degrees. The box is symmetric, so angles above 90 degrees are folded back.
double QeAlignedRecomputorEngine::unalignedTextHalfExtent() {
  double ang = textUpDirection.angleTo(textXAxis);
  if (ang > M_PI / 2.0) ang = M_PI - ang;
  const double hh = textHeightValue(true) / 2.0, hw = textWidthValue(true) / 2.0;
  const double r = std::sqrt(hw * hw + hh * hh);
  const double phi = std::atan2(hh, hw);
  return r * std::cos(ang - phi) + (isTextFramed ? textGap : 0.0);
}

void QeAlignedRecomputorEngine::lengthenExtLineForText() {
  if (textRotationFixed) return;
  if (textJustification != 3 && textJustification != 4) return;
  const bool first = textJustification == 3;
  QeGePoint3d& end = first ? dimLineStart : dimLineEnd;
  QeGeVector3d v = end - (first ? extLine1Point : extLine2Point);
  if (v.isZeroLength()) v = perp(dimDirection);
  // The reference moves dimLineStart or dimLineEnd itself, so that the extension line runs along
  // the whole text. The arrow points are separate copies and stay on the dimension line.
  end += unit(v) * textWidthValue(true);
}

void QeAlignedRecomputorEngine::placeTextOutside() {
  if (textJustification > 2) return;
  if (textOutsideHorizontal && !isDimLineHorizontal)
    placeHorizontalTextOutside();
  else
    placeTextBesideExtLine(std::max(arrow1Size, arrow2Size));
}

// Places text past an extension line, in line with the dimension line. With arrows of 2.5 outside
// and a half width of 4, the centre lies 9 beyond the arrow point: 2.5 for the arrow, 2.5 for the
// line and 4 for the text.
void QeAlignedRecomputorEngine::placeTextBesideExtLine(double largestArrow) {
  const double a = arrowSize;
  const double p = arrowsInside ? 0.0 : a;
  const double hw = textRotationFixed ? textChordLengthValue() / 2.0 : textWidthValue(true) / 2.0;
  double nearLength = 0.0, farLength = 0.0;
  QeGePoint3d base;
  QeGeVector3d e;
  // An outside arrow covers the first stretch, so the leader starts after it. A flipped arrow
  // leaves that stretch bare, so the leader starts at the extension line and is longer by the same
  // amount, which keeps its far end in place.
  auto lengths = [&](double size, bool flip) {
    if (size != 0.0) {
      if (flip)
        farLength = p;
      else
        nearLength = p;
    } else if (flip) {
      farLength = p;
    }
  };
  if (textJustification == 1) {
    base = arrow1Point;
    e = -dimDirection;
    lengths(arrow1Size, flipArrow1);
  } else {
    lengths(arrow2Size, flipArrow2);
    if (textBesideFirstLine) {
      base = arrow1Point;
      e = -dimDirection;
    } else {
      base = arrow2Point;
      e = dimDirection;
    }
  }
  textPosition = base + e * (hw + a + p);
  textDirection = e;
  makeTextDirectionReadable();
  if (!textRotationFixed && textVerticalPosition != 0) {
    computeTextUpDirection();
    liftText();
    // The text now stands above or below, so the leader runs on under its full width instead of
    // stopping before it.
    leaderStart = base + e * nearLength;
    leaderEnd = leaderStart + e * (textWidthValue(true) + a + farLength);
    hasLeaderLine = true;
    return;
  }
  leaderStart = arrowsInside ? base : base + e * largestArrow;
  leaderEnd = leaderStart + e * a;
  hasLeaderLine = true;
}

// Places horizontal text outside a sloping line: first a stub along the line, then, if the slope
// is steep enough, a horizontal landing to the text.
void QeAlignedRecomputorEngine::placeHorizontalTextOutside() {
  const bool rotated = std::fabs(textAngle) > 1e-10;
  double ang = dimDirection.angleTo(textXAxis);
  QeGeVector3d x = textXAxis;
  const double rest = M_PI / 2.0 - ang;
  // Folds the angle into 0 to 90 degrees and turns x to the side the second end leans to. A
  // vertical line counts as leaning right when it points up and left when it points down.
  if (rest < -1e-10 || (std::fabs(rest) <= 1e-10 && dimDirection.y < 0.0)) {
    ang = M_PI - ang;
    x = -x;
  }
  const double a = arrowSize;
  // 0.2618 radians is 15 degrees. On a flatter line the stub itself leads to the text and no
  // landing is drawn.
  const bool landing = ang > 0.2617993877991494 && !textBesideFirstLine;
  double o = landing && textVerticalPosition == 0 ? a : 0.0;
  double hw;
  if (rotated && landing) {
    // The stored chord was measured along the dimension line; it is dropped so that the next call
    // measures along the horizontal.
    hasTextChordLength = false;
    hw = horizontalChordLength() / 2.0;
    o = a;
  } else if (rotated) {
    hw = textChordLengthValue() / 2.0;
  } else {
    hw = textWidthValue(true) / 2.0;
  }
  const double p = arrowsInside ? 0.0 : a;
  const QeGeVector3d k = x * (o + hw);
  QeGePoint3d stubEnd;
  if (textJustification == 1) {
    textPosition = arrow1Point - dimDirection * (a + p) - k;
    outsideLine1Start = arrowsInside ? arrow1Point : arrow1Point - dimDirection * arrow1Size;
    outsideLine1End = outsideLine1Start - dimDirection * a;
    hasOutsideLine1 = true;
    stubEnd = outsideLine1End;
    x = -x;
  } else {
    textPosition = textBesideFirstLine ? arrow1Point - dimDirection * (a + p) - k
                                       : arrow2Point + dimDirection * (a + p) + k;
    outsideLine2Start = arrowsInside ? arrow2Point : arrow2Point + dimDirection * arrow2Size;
    outsideLine2End = outsideLine2Start + dimDirection * a;
    hasOutsideLine2 = true;
    stubEnd = outsideLine2End;
  }
  if (landing) {
    leaderStart = stubEnd;
    // The landing is one arrow long when it ends at the text's near edge, and as long as the text
    // plus a gap when the text stands above it.
    leaderEnd = leaderStart + x * (textVerticalPosition == 0 || rotated ? a : textWidthValue(false) + textGap);
    hasLeaderLine = true;
  }
  if (textVerticalPosition != 0 && !rotated) {
    const double d = textLiftDistance();
    textPosition += textYAxis * (textVerticalPosition == 4 ? -d : d);
  }
}

// ---------------------------------------------------------------------------
// Moved text

void QeAlignedRecomputorEngine::moveTextWithDimLine(double arrowLength) {
  computeTextBox();
  QeGePoint3d p = textPosition;
  finalTextPosition = p;
  textDirection = dimDirection;
  fitUserTextWithDimLine();
  if (textHorizontal)
    textDirection = textXAxis;
  else
    makeTextDirectionReadable();
  textDirection = unit(textDirection);
  const int tad = textVerticalPosition;
  const bool lift = !(textRotationFixed || tad == 0 || hasSplitText);
  moveDimLineThroughText(p);
  // The move may have pushed the text away from an arrow, so the leader is measured from the new
  // position.
  p = finalTextPosition;
  if (lift) {
    computeTextUpDirection();
    const double d = textLiftDistance();
    textPosition += textUpDirection * (tad == 4 ? -d : d);
    breakLineForText = false;
    textPlacement = 1;
  }
  if (textInside) return;
  const double hw = (textRotationFixed ? horizontalChordLength() : textWidthValue(true)) / 2.0;
  const bool nearFirst = p.distanceTo(arrow2Point) > p.distanceTo(arrow1Point);
  const QeGePoint3d n = nearFirst ? arrow1Point : arrow2Point;
  const bool leader = (textHorizontal && !alongEitherWay(textDirection, dimDirection)) ||
                      (unaligned() && !isDimLineHorizontal);
  const double g = textGap;
  if (!leader) {
    leaderStart = n;
    const QeGeVector3d towards = unit(n - p).dotProduct(dimDirection) >= 0.0 ? dimDirection : -dimDirection;
    // Text in the line gets a leader to its near edge; lifted text gets one to its far edge, so
    // the leader runs beneath it.
    leaderEnd = (tad == 0 || unaligned()) ? p + towards * hw : p - towards * hw;
    hasLeaderLine = true;
    return;
  }
  const QeGeVector3d x = textXAxis;
  landingLeaderPoint = n;
  hasLanding = true;
  const double nx = (n - p).dotProduct(x);
  if (tad == 0 || unaligned()) {
    const QeGeVector3d side = nx > 0.0 ? x : -x;
    landingEnd = p + side * hw;
    // The landing starts at the side nearer the arrow. With the arrow at x 10, text centred at 20,
    // a half width of 5 and a gap of 1, it runs from 15 to 24.
    landingStart = landingEnd + side * arrowLength;
  } else if (-nx > 0.0) {
    landingEnd = p + x * (hw - g);
    landingStart = p - x * hw;
  } else {
    landingEnd = p - x * (hw - g);
    landingStart = p + x * hw;
  }
}

void QeAlignedRecomputorEngine::fitUserTextWithDimLine() {
  QeGePoint3d t, s1, s2;
  localFrame(t, s1, s2);
  textInside = s1.x < t.x && t.x < s2.x;
  if (!textRotationFixed && ((textInsideHorizontal && textInside) || (textOutsideHorizontal && !textInside)))
    textHorizontal = true;
  isDimLineHorizontal = alongEitherWay(dimDirection, textXAxis);
  const int tad = textVerticalPosition;
  if (!textInside || (!unaligned() && tad != 0 && (!textHorizontal || tad > 1 || isDimLineHorizontal))) {
    // Above a fit mode of 1 the arrows are inside if they fit by themselves. Otherwise they follow
    // the text: inside with it, outside with it.
    if (fitMode > 1) {
      computeTextBox();
      if (span() >= arrow1Size + arrow2Size + 2.0 * textGap) arrowsFit = true;
      arrowsInside = arrowsFit;
    } else {
      arrowsInside = textInside;
    }
    breakLineForText = false;
    textPlacement = 1;
    return;
  }
  const double hw = (textHorizontal || unaligned() ? textChordLengthValue() : textWidthValue(true)) / 2.0;
  // Text that would cover an arrow drives both arrows out. With ends at -20 and 20, arrows of 2.5
  // and a half width of 4, the centre must lie within -13.5 and 13.5 for them to stay.
  if (t.x < s1.x + arrow1Size + hw || t.x > s2.x - arrow2Size - hw) {
    arrowsInside = false;
  } else {
    breakLineForText = true;
    textPlacement = 2;
  }
}

void QeAlignedRecomputorEngine::extLineCrossings(const QeGePoint3d& p) {
  intersectLines(p, dimDirection, extLine1Point, extDirection, dimLineStart);
  intersectLines(p, dimDirection, extLine2Point, extDirection, dimLineEnd);
  arrow1Point = dimLineStart;
  arrow2Point = dimLineEnd;
}

// Shifts the dimension line to the moved text. Inside text and aligned text get the line through
// their centre. Horizontal text outside gets it through the near end of its landing, so the line
// bends there instead of running into the text.
void QeAlignedRecomputorEngine::moveDimLineThroughText(const QeGePoint3d& p) {
  if (textInside || !(textHorizontal || unaligned())) {
    extLineCrossings(p);
    finalTextPosition = p;
    if (textInside) return;
  }
  const double a = arrowSize;
  const double o = textVerticalPosition == 0 ? a : 0.0;
  // Smallest distance from the arrow point to the bend or the text's edge: one arrow length, or
  // two when the arrows stand outside and need a stretch of line after them.
  const double r = arrowsInside ? a : 2.0 * a;
  if (textHorizontal || unaligned()) {
    const double hw = (unaligned() ? horizontalChordLength() : textWidthValue(true)) / 2.0;
    QeGePoint3d q = p;
    intersectLines(p, dimDirection, extLine1Point, extDirection, q);
    const bool left = p.x - q.x > 1e-10 || (std::fabs(p.x - q.x) <= 1e-10 && p.y >= q.y);
    const QeGeVector3d x = left ? -textXAxis : textXAxis;
    const QeGePoint3d m = p + x * (o + hw);
    extLineCrossings(m);
    const bool nearFirst = p.distanceTo(arrow2Point) > p.distanceTo(arrow1Point);
    const QeGePoint3d n = nearFirst ? arrow1Point : arrow2Point;
    const double sign = nearFirst ? -1.0 : 1.0;
    if (n.distanceTo(m) < r && !n.isEqualTo(m)) {
      // The bend m is too close to the arrow. It is put at distance r along the line, and the text
      // is set beyond it by half its width and, on a sloping line, the landing.
      finalTextPosition = n + unit(dimDirection * sign) * r;
      const double shift = (isDimLineHorizontal ? 0.0 : o) + hw;
      finalTextPosition += (p.x > n.x ? textXAxis : -textXAxis) * shift;
      textPosition = finalTextPosition;
    }
    return;
  }
  const double hw = textWidthValue(true) / 2.0;
  const bool nearFirst = p.distanceTo(arrow2Point) > p.distanceTo(arrow1Point);
  const QeGePoint3d n = nearFirst ? arrow1Point : arrow2Point;
  if (n.distanceTo(p) < r + hw) {
    finalTextPosition = n + unit(p - n) * (r + hw);
    textPosition = finalTextPosition;
  }
}

void QeAlignedRecomputorEngine::moveTextAddLeader(double, double extLineExtension) {
  // Kept because the text is shifted below, while the leader has to end at the point the user
  // chose.
  const QeGePoint3d p0 = textPosition;
  textDirection = unit(dimDirection);
  const bool straight = fitUserTextWithLeader(extLineExtension);
  breakLineForText = false;
  textPlacement = 1;
  // In these cases the fit step has already placed both leader and text, and a further shift would
  // separate them.
  if (straight || hasLeaderLine) {
    makeTextDirectionReadable();
    return;
  }
  const int tad = textVerticalPosition;
  if (textHorizontal) {
    textDirection = textXAxis;
    computeTextUpDirection();
    // The chosen point becomes the start of the text, so the centre moves half a width along the
    // landing.
    if (hasLanding) textPosition += landingDirection * (textWidthValue(false) / 2.0);
    const double lift = textLiftDistance();
    textPosition += textUpDirection * lift;
    if (textInside && tad < 2 && std::fabs(lift) <= 1e-10) {
      breakLineForText = true;
      textPlacement = 2;
    }
  } else if (!unaligned()) {
    makeTextDirectionReadable();
    computeTextUpDirection();
    if (hasLanding) textPosition += landingDirection * (textWidthValue(false) / 2.0);
    textPosition += textUpDirection * textLiftDistance();
    if (textInside && tad == 0) {
      breakLineForText = true;
      textPlacement = 2;
    }
  }
  if (hasLanding) setLeaderToText(p0, landingDirection);
}

bool QeAlignedRecomputorEngine::fitUserTextWithLeader(double extLineExtension) {
  const double hh = textHeightValue(true) / 2.0, hw = textWidthValue(true) / 2.0;
  const double a = arrowSize, g = textGap;
  QeGePoint3d t, s1, s2;
  localFrame(t, s1, s2);
  const QeGePoint3d p0 = textPosition;
  landingDirection = textDirection;
  isLandingOpposite = false;
  // Text counts as away from the line when its near edge is beyond the extension lines' overshoot.
  // With an overshoot of 1.25 and a half height of 2, that starts at a distance of 3.25.
  const bool away = std::fabs(t.y) - extLineExtension - hh > 0.0;
  const bool between = s1.x < t.x && t.x < s2.x;
  if (!between) {
    const double j = (t.x > 0.0) == (s1.x > 0.0) ? std::fabs(t.x - s1.x) : std::fabs(t.x - s2.x);
    if (hw + 2.0 * a < j) isLandingOpposite = true;
  }
  textInside = !away && between;
  if (!unaligned() && ((textInside && textInsideHorizontal) || (!textInside && textOutsideHorizontal)))
    textHorizontal = true;
  auto horizontalLanding = [&]() { landingDirection = dimLineMidPoint.x > p0.x ? -textXAxis : textXAxis; };
  if (textHorizontal) {
    textDirection = textXAxis;
    horizontalLanding();
  }
  const bool coversArrow = t.x <= s1.x + arrow1Size + hw || t.x >= s2.x - arrow2Size - hw;
  if (textInside) {
    hasLanding = false;
    if (std::fabs(t.y) - hh < -1e-10) {
      if (coversArrow) {
        arrowsInside = false;
        breakLineForText = false;
        textPlacement = 1;
      } else {
        breakLineForText = true;
        textPlacement = 2;
      }
    } else {
      breakLineForText = false;
      textPlacement = 1;
      if (textHorizontal || unaligned()) {
        if (!coversArrow) {
          arrowsInside = true;
          breakLineForText = true;
          textPlacement = 2;
        } else {
          arrowsInside = false;
        }
      }
    }
    return false;
  }
  bool straight = false;
  const QeGeVector3d n = perp(unit(dimDirection));
  if (!(textHorizontal || unaligned())) {
    if (away) {
      hasLanding = true;
      landingDirection = t.x < 0.0 ? -unit(dimDirection) : unit(dimDirection);
    } else {
      hasLanding = false;
      if (s1.x > t.x + hw + a) {
        // Text beyond the arrows but near the line's level is dropped onto the line, and the line
        // is extended to it. With arrow 1 at -20, text at -30 and a half width of 4, the extension
        // is -6 long and ends at the text's edge at -26.
        textPosition -= n * t.y;
        setTextExtLine(arrow1Point, t.x + hw - s1.x);
      } else if (s2.x < t.x - hw - a) {
        textPosition -= n * t.y;
        setTextExtLine(arrow2Point, t.x - hw - s2.x);
      }
    }
  } else if (between) {
    hasLanding = true;
  } else if (dimDirection.isCodirectionalTo(textXAxis)) {
    if (away) {
      hasLanding = true;
    } else if (s1.x > t.x + hw + a) {
      setTextExtLine(arrow1Point, t.x + hw - s1.x);
    } else if (s2.x < t.x - hw - a) {
      setTextExtLine(arrow2Point, t.x - hw - s2.x);
    }
  } else {
    // Where the horizontal through the text meets the dimension line.
    QeGePoint3d q = p0;
    const bool crosses = intersectLines(p0, textXAxis, arrow1Point, dimDirection, q);
    const double qx = (q - dimLineMidPoint).dotProduct(unit(dimDirection));
    if (crosses && s1.x < qx && qx < s2.x) {
      hasLanding = true;
      horizontalLanding();
    } else {
      // The guide line stands across the dimension line two thirds of the
      // way from its midpoint to the tip nearer the text. Where the
      // horizontal through the text meets it closer to the line than the
      // text is, the text sits beside the line: a plain leader from the
      // midpoint. Otherwise the dimension line runs on from the tip to q
      // and a horizontal landing leads to the text.
      const bool oppositeSides = (t.x > 0.0) != (qx > 0.0);
      const QeGePoint3d tip = t.x > 0.0 ? arrow2Point : arrow1Point;
      const QeGePoint3d guide = dimLineMidPoint + (tip - dimLineMidPoint) * (2.0 / 3.0);
      QeGePoint3d m;
      const bool metGuide = intersectLines(p0, textXAxis, guide, n, m);
      const bool guideCloser = metGuide && std::fabs((m - dimLineMidPoint).dotProduct(n)) < std::fabs(t.y);
      if (oppositeSides || !crosses || guideCloser) {
        hasLanding = true;
        horizontalLanding();
      } else {
        landingDirection = unit(textPosition - q);
        setHorizontalLeader(tip, q);
        straight = true;
      }
    }
  }
  computeTextBox();
  // The text is outside in every case that gets here, so the arrows need only fit by themselves.
  // Inside text returned earlier with its own arrow choice.
  if (span() >= arrow1Size + arrow2Size + 2.0 * g) arrowsFit = true;
  arrowsInside = arrowsFit;
  return straight;
}

// Draws the landing at point p, where v leads on from the leader into the text. Text in line with
// it gets a landing two gaps long that stops one gap before p. Raised text gets one under its
// whole width with a gap at each end.
void QeAlignedRecomputorEngine::setLeaderToText(const QeGePoint3d& p, const QeGeVector3d& v) {
  const double g = textGap;
  if (textVerticalPosition == 0 || unaligned()) {
    landingEnd = p - v * g;
    landingStart = landingEnd - v * (2.0 * g);
  } else {
    landingEnd = p + v * (textWidthValue(false) + g);
    landingStart = p - v * g;
  }
  landingLeaderPoint = dimLineMidPoint;
}

// Leads horizontally from the bend to the text along landingDirection, which must be set before.
// With arrows of 2.5 and a half width of 4, text only 5 from the bend is pushed out to 6.5 so that
// the landing keeps one arrow length. It then ends at 2.5, or at 10.5 under raised text.
void QeAlignedRecomputorEngine::setHorizontalLeader(const QeGePoint3d& onLine, const QeGePoint3d& bend) {
  landingLeaderPoint = onLine;
  landingStart = bend;
  hasLanding = true;
  const double hh = textHeightValue(true) / 2.0, hw = textWidthValue(true) / 2.0;
  const double f = bend.distanceTo(textPosition);
  const QeGeVector3d v = landingDirection;
  const double a = arrowSize;
  const bool raised = !unaligned() && textVerticalPosition != 0;
  const double lift = hh + (isTextFramed ? textGap : 0.0);
  if (f < a + hw) {
    textPosition = bend + v * (a + hw);
    if (raised) {
      landingEnd = bend + v * (a + 2.0 * hw);
      textPosition += textYAxis * lift;
    } else {
      landingEnd = bend + v * a;
    }
  } else if (raised) {
    landingEnd = bend + v * (f + hw);
    textPosition += textYAxis * lift;
  } else {
    landingEnd = bend + v * (f - hw);
  }
}

// Extends the dimension line from an arrow point by the signed length k, which reaches the text's
// near edge. Text not in the line is lifted, and the line grows by the text width in the same
// sense, so that it passes beneath.
void QeAlignedRecomputorEngine::setTextExtLine(const QeGePoint3d& start, double k) {
  hasLeaderLine = true;
  leaderStart = start;
  leaderEnd = start + dimDirection * k;
  makeTextDirectionReadable();
  if (textVerticalPosition == 0) return;
  QeGeVector3d up = perp(textDirection);
  if (textVerticalPosition == 1) {
    const double angle = up.angleTo(QeGeVector3d(0.0, 1.0, 0.0), QeGeVector3d(0.0, 0.0, 1.0));
    if (angle > M_PI / 2.0 && angle < 3.0 * M_PI / 2.0) up = -up;
  }
  textPosition += up * (textHeightValue(true) / 2.0 + (isTextFramed ? textGap : 0.0));
  leaderEnd += dimDirection * (k < 0.0 ? -textWidthValue(true) : textWidthValue(true));
}

// The user's text position is kept exactly and no leader is drawn. Only the text's direction, the
// line cut and the arrow side adapt to it.
void QeAlignedRecomputorEngine::moveTextNoLeader(double extLineExtension) {
  computeTextBox();
  fitUserTextFree(extLineExtension);
  textDirection = textHorizontal ? textXAxis : dimDirection;
  if (!unaligned()) makeTextDirectionReadable();
}

void QeAlignedRecomputorEngine::fitUserTextFree(double extLineExtension) {
  const double hh = textHeightValue(true) / 2.0;
  QeGePoint3d t, s1, s2;
  localFrame(t, s1, s2);
  if (std::fabs(t.y) - extLineExtension - hh > 0.0) {
    textInside = false;
    if (textOutsideHorizontal) textHorizontal = true;
    textPlacement = 1;
    breakLineForText = false;
  } else {
    textInside = s1.x < t.x && t.x < s2.x;
    if ((textInside && textInsideHorizontal) || (!textInside && textOutsideHorizontal)) textHorizontal = true;
    if (!textInside) {
      breakLineForText = false;
      textPlacement = 1;
    } else {
      const double hw = (textHorizontal || unaligned() ? textChordLengthValue() : textWidthValue(true)) / 2.0;
      const bool coversArrow = t.x < s1.x + arrow1Size + hw || t.x > s2.x - arrow2Size - hw;
      if (std::fabs(t.y) - hh < -1e-10) {
        textPlacement = coversArrow ? 1 : 2;
        breakLineForText = !coversArrow;
      } else {
        // The box clears the line but is not away from it. Aligned text leaves the line whole,
        // while horizontal or turned text still cuts it unless it covers an arrow.
        const bool cut = (textHorizontal || unaligned()) && !coversArrow;
        textPlacement = cut ? 2 : 1;
        breakLineForText = cut;
      }
    }
  }
  computeTextBox();
  if (span() >= arrow1Size + arrow2Size + 2.0 * textGap) arrowsFit = true;
  arrowsInside = arrowsFit;
}

// Moves text that found no room inside off the line: with movement 2 straight over the midpoint,
// with movement 1 to the side with a leader.
void QeAlignedRecomputorEngine::placeMovedTextOutside(int textMovement, double extLineExtension) {
  QeGeVector3d e = extDirection;
  const double g = textGap, a = arrowSize;
  if (textMovement == 2) {
    const double h = textHeightValue(false);
    textPosition = dimLineMidPoint + e * (extLineExtension + h / 2.0 + 1.5 * g);
    if (e.y < 0.0) textPosition += e * h;
    textDirection = dimDirection;
    makeTextDirectionReadable();
    finalTextPosition = textPosition;
  } else if (textMovement == 1) {
    const std::uint16_t savedTad = textVerticalPosition;
    const bool savedFixed = textRotationFixed;
    // Turned text is placed as if centred on its landing. The vertical position and the rotation
    // flag are changed only for these steps and are restored below for later users.
    if (std::fabs(textAngle) > 1e-10) textVerticalPosition = 0;
    const bool aligned = !(textHorizontal || unaligned());
    QeGeVector3d d;
    if (aligned) {
      textDirection = dimDirection;
      d = dimDirection.x > 0.0 ? -dimDirection : dimDirection;
      makeTextDirectionReadable();
    } else {
      textDirection = textXAxis;
      const QeGeVector3d toLine = dimLineEnd - extLine2Point;
      if (!toLine.isZeroLength()) e = unit(toLine);
      d = e.x < -1e-10 ? textXAxis : -textXAxis;
    }
    const double h = textHeightValue(false), hh = h / 2.0;
    double rise, extent;
    if (hasSplitText) {
      rise = hh + extLineExtension + 2.5 * g + secondLineHeight / 2.0;
      extent = h + 2.0 * g + secondLineHeight;
    } else if (aligned) {
      rise = hh + extLineExtension + 1.5 * g;
      extent = h;
    } else {
      if (d.isCodirectionalTo(-e)) {
        isLandingOpposite = true;
        rise = 2.0 * h;
      } else {
        rise = h;
      }
      rise += extLineExtension + 0.5 * g;
      extent = h;
    }
    // When the extension direction points down, the text hangs below the line and needs its own
    // height as extra distance.
    if (aligned ? e.y <= 0.0 : e.y < 0.0) rise += extent;
    // Aligned text also moves sideways by about 0.3 of the rise, so a rise of 10 gives a run of 3
    // and the leader slants.
    const double run = aligned ? rise * std::tan(0.291457) : 0.0;
    const double side = textVerticalPosition > 0 ? g : 3.0 * g;
    const QeGePoint3d p = dimLineMidPoint + e * rise - d * (side + run);
    double shift = 0.0;
    // A leader shorter than one arrow is left out, and the text is then centred on p instead of
    // starting there.
    const bool leader = rise - g >= a;
    if (leader) {
      if (std::fabs(textAngle) <= 1e-10) textRotationFixed = false;
      setLeaderToText(p, -d);
      hasLanding = true;
      shift = textWidthValue(false) / 2.0;
    }
    const double lift = textVerticalPosition > 0 ? g + hh + (isTextFramed ? g : 0.0) : 0.0;
    textPosition = p - d * shift + unit(perp(textDirection)) * lift;
    finalTextPosition = textPosition;
    if (leader) finalTextPosition += d * (textWidthValue(false) / 2.0);
    textVerticalPosition = savedTad;
    textRotationFixed = savedFixed;
  }
  // The text counts as inside although it is off the line, so setOutsideLines does not draw the
  // one-sided line meant for text beside an arrow.
  textInside = true;
  breakLineForText = false;
  textPlacement = 1;
}

// Puts a zigzag into the dimension line and adjusts the cuts so that the pieces stop at it. Each
// return of false comes before the cuts, jogPosition or points are written, so a refused jog
// leaves the line as it was.
bool QeAlignedRecomputorEngine::buildDimLineJog(QeGePoint3d& jogPosition, double heightFactor,
                                                std::vector<QeGePoint3d>& points, QeDbMText* text, bool flag1,
                                                bool flag2) {
  if (!textInside || !(arrow1Inside || arrow2Inside)) return false;
  const double g = textGap, a = arrowSize;
  double h = heightFactor * textHeightValue(false);
  QeGePoint3d reference = textPosition;
  if (hasSplitText && text) {
    const QeGeExtents3d lower = qedimTextExtents(text);
    const double lowerHeight = lower.isValidExtents() ? lower.maxPoint().y - lower.minPoint().y : 0.0;
    h = heightFactor * (lowerHeight + textHeightValue(false) + 2.0 * g);
    // With text in two parts, the middle lies between them, half a text height and one gap below
    // the upper part's centre.
    reference = textPosition - perp(textDirection) * (textHeightValue(false) / 2.0 + g);
  }
  QeGePoint3d j = jogPosition;
  j.z = 0.0;
  if (!intersectLines(j, perp(dimDirection), dimLinePoint, dimDirection, j)) return false;
  const double l = span();
  auto room = [&]() {
    return std::min(j.distanceTo(dimLineStart), j.distanceTo(dimLineEnd)) >= h / 2.0 + a;
  };
  // The distances to both ends add up to the span only for a point between them. Beyond that, the
  // jog must leave an arrow length free at each end.
  if (std::fabs(l - j.distanceTo(dimLineEnd) - j.distanceTo(dimLineStart)) > 1e-10 || l - 2.0 * a < h || !room())
    return false;
  // If just one flag is set, a jog nearer to that flag's cut is refused. With both or neither set,
  // the side does not matter.
  if (!(flag1 && flag2)) {
    const double to2 = j.distanceTo(textCut2), to1 = j.distanceTo(textCut1);
    if ((to2 < to1 && flag2) || (to1 <= to2 && flag1)) return false;
  }
  const QeGeVector3d d = dimDirection, n = perp(dimDirection);
  QeGePoint3d v1, v2, v3, v4;
  auto vertices = [&]() {
    // The vertices run from the second arrow's side to the first's. For a height of 6 they lie at
    // 3, 1, -1 and -3 along the line, the middle two offset by 3 to opposite sides.
    v1 = j + d * (h / 2.0);
    v2 = j + d * (h / 6.0) - n * (h / 2.0);
    v3 = j - d * (h / 6.0) + n * (h / 2.0);
    v4 = j - d * (h / 2.0);
  };
  vertices();
  if (textPlacement == 1) {
    if (flag1 && flag2) {
      textCut1 = v4;
      textCut2 = v1;
    } else if (flag1) {
      jogSplitStart = textCut1;
      jogSplitEnd = v4;
      textCut1 = v1;
      isSplitAtJog = true;
    } else {
      jogSplitStart = textCut2;
      jogSplitEnd = v1;
      textCut2 = v4;
      isSplitAtJog = true;
    }
  } else if (textPlacement == 2) {
    const double r = j.distanceTo(reference);
    const double gh = textCut2.distanceTo(textCut1) / 2.0;
    bool moved = false;
    // The jog would reach into the text gap. With half a gap of 5 and a jog of 6, this happens
    // closer than 8 to the text's middle; the jog then moves until it touches the gap.
    if (gh + h / 2.0 > r) {
      // Next to the gap the text leaves in the line.
      if (r > gh && j.distanceTo(dimLineStart) > j.distanceTo(dimLineEnd))
        j = textCut2 + d * (h / 2.0);
      else
        j = textCut1 - d * (h / 2.0);
      if (!room()) return false;
      vertices();
      moved = true;
    }
    if (j.distanceTo(textCut2) > j.distanceTo(textCut1)) {
      jogSplitStart = textCut1;
      jogSplitEnd = v1;
      textCut1 = v4;
    } else {
      jogSplitStart = textCut2;
      jogSplitEnd = v4;
      textCut2 = v1;
    }
    // A jog moved up against the gap leaves no piece of line between the two, so the split piece
    // is switched off.
    isSplitAtJog = !moved;
  }
  jogPosition = j;
  points.push_back(v1);
  points.push_back(v2);
  points.push_back(v3);
  points.push_back(v4);
  return true;
}

// Sets the second text below the first with two gaps between them. If there is a frame, it returns
// the corners of one box around both texts; without a frame, points is left untouched.
void QeAlignedRecomputorEngine::placeSecondText(QeDbMText* text2, std::vector<QeGePoint3d>& points) {
  const QeGeVector3d down = -unit(perp(textDirection));
  const double hh = textHeightValue(false) / 2.0, g = textGap;
  const QeGeExtents3d extents = qedimTextExtents(text2);
  const double c = extents.isValidExtents() ? (extents.maxPoint().y - extents.minPoint().y) / 2.0 : 0.0;
  const double w2 = extents.isValidExtents() ? extents.maxPoint().x - extents.minPoint().x : 0.0;
  QeGePoint3d pos = textPosition + down * (c + hh + 2.0 * g);
  // Next to a landing, a narrower second line is aligned with the start of the first instead of
  // centred. Widths of 6 and 10 shift it back by 2.
  if (hasLanding && w2 < splitTextWidth) pos += textDirection * (w2 / 2.0 - splitTextWidth / 2.0);
  text2->setLocation(pos);
  text2->setDirection(textDirection);
  if (!isTextFramed) return;
  const double w = textWidthValue(true);
  const QeGeVector3d t = textDirection;
  points.assign(4, QeGePoint3d());
  points[0] = pos + down * (g + c) - t * (w / 2.0);
  // The frame's height covers both texts, the two gaps between them and one gap outside each.
  points[1] = points[0] - down * (2.0 * (2.0 * g + c + hh));
  points[2] = points[1] + t * w;
  points[3] = points[0] + t * w;
}
