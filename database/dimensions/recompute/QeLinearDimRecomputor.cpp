// Aligned and rotated dimensions: the distance between two extension-line
// points, shown on a dimension line through the dimension-line point. The
// block holds the extension lines, the dimension line in pieces around its
// text, arrowheads or ticks, the text (split at "\X" into a line above and
// one below) and three definition points.

#include <cmath>

#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "database/dimensions/recompute/engines/QeAlignedRecomputorEngine.h"
#include "database/dimensions/recompute/engines/QeEngineGeometry.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"

using namespace qedimgeom;

namespace {

// Reads the points of an aligned or rotated dimension, measures the distance between them and
// draws the block. The extension-line, dimension-line and jog points are kept in world coordinates
// and brought into the plane of `normal` for the work, while textPosition is used in that plane as
// it stands. The rotated class replaces the steps that depend on its fixed angle and shares
// buildBlock, which tells the two apart by type code 0. There an engine holds the working
// geometry, and later steps read flags and points that earlier ones set, so their order matters.
const char16_t kJogApp[] = u"ACAD_DSTYLE_DIMJAG_POSITION";

// Throws for an object of another class, so callers use the result without a null test. The
// dimension itself must not be null, because the error path reads its class.
const QeDbAlignedDimension* alignedOf(const QeDbDimension* dimension) {
  const auto* aligned = dynamic_cast<const QeDbAlignedDimension*>(dimension);
  if (!aligned) QeThrowNotThatKindOfClass(dimension->classDescriptor(), QeDbAlignedDimension::desc());
  return aligned;
}

const QeDbRotatedDimension* rotatedOf(const QeDbDimension* dimension) {
  const auto* rotated = dynamic_cast<const QeDbRotatedDimension*>(dimension);
  if (!rotated) QeThrowNotThatKindOfClass(dimension->classDescriptor(), QeDbRotatedDimension::desc());
  return rotated;
}

// Gives the item only when its type is 1010, since readLinear takes a 3D point from it; an item of
// another type counts as no jog point.
QeResBufPtr jogPointItem(const QeDbObject* dimension) {
  QeResBufPtr value = qedimValueAfterMarker(dimension, kJogApp, 389);
  return value && value->restype() == 1010 ? value : QeResBufPtr();
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters

void QeAlignedDimRecomputor::readLinear(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context,
                                        double obliqueLimit) {
  // A generic lambda lets both classes share one reading, as each offers the same accessors. A
  // context overrides only the dimension-line point; the extension-line points and the oblique
  // angle come from the dimension itself.
  auto read = [&](const auto* linear) {
    extLine1Point = linear->xLine1Point();
    extLine2Point = linear->xLine2Point();
    defPoint = context ? context->firstPoint() : linear->dimLinePoint();
    obliqueAngle = linear->oblique();
  };
  if (dimensionTypeCode() == 0)
    read(rotatedOf(dimension));
  else
    read(alignedOf(dimension));
  // An angle beyond the caller's limit is read as 0, which the geometry below takes as extension
  // lines square to the dimension line.
  if (std::fabs(obliqueAngle) > obliqueLimit) obliqueAngle = 0.0;

  // A record whose shown flag is clear keeps its point for a later turn
  // but draws no jog.
  const QeResBufPtr jog = jogPointItem(dimension);
  hasJogSymbol = jog && dimension->jagPositionFlags();
  if (jog) jogLocation = jog->getPoint3d();
  jogHeightFactor = qedimEffectiveDimjag(dimension);
}

void QeAlignedDimRecomputor::getDimParams(const QeDbDimension* dimension,
                                          const QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::getDimParams(dimension, context);
  readLinear(dimension, context, 1e17);
}

void QeRotatedDimRecomputor::getDimParams(const QeDbDimension* dimension,
                                          const QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::getDimParams(dimension, context);
  rotation = rotatedOf(dimension)->rotation();
  readLinear(dimension, context, 1e10);
}

void QeAlignedDimRecomputor::setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::setDimParams(dimension, context);
  // The class is checked before anything is written, whatever the context.
  QeDbRotatedDimension* rotated =
      dimensionTypeCode() == 0 ? const_cast<QeDbRotatedDimension*>(rotatedOf(dimension)) : nullptr;
  QeDbAlignedDimension* aligned = rotated ? nullptr : const_cast<QeDbAlignedDimension*>(alignedOf(dimension));
  // The dimension's own point changes only without a context or with the default one; for another
  // scale the new point goes to that context alone.
  if (!context || context->isDefault()) {
    if (rotated)
      rotated->setDimLinePoint(defPoint);
    else
      aligned->setDimLinePoint(defPoint);
  }
  if (context) context->setFirstPoint(defPoint);
  // The jog point is stored on the dimension whatever the context. Without a drawn jog the stored
  // point is left untouched.
  if (hasJogSymbol) {
    if (rotated)
      rotated->setJogPosition(jogLocation);
    else
      dimension->setJagPosition(jogLocation);
  }
}

void QeRotatedDimRecomputor::setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  QeAlignedDimRecomputor::setDimParams(dimension, context);
}

// ---------------------------------------------------------------------------
// Definition points and measurement

void QeAlignedDimRecomputor::adjustDefinitionPoints(const QeDbDimStyleRecord* record) {
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  const QeGePoint3d p1 = toPlane * extLine1Point, p2 = toPlane * extLine2Point, d0 = toPlane * defPoint;
  // With DIMTMOVE 0 the dimension line follows a text the user placed, so the point is left for
  // buildBlock, which writes defPoint from the engine's arrow2Point.
  if (isTextUserPositioned && record->dimtmove() == 0) return;
  if (p1.isEqualTo(p2)) return;
  const QeGeVector3d d = p1 - p2;
  QeGeVector3d e = QeGeVector3d(0.0, 0.0, 1.0).crossProduct(d);
  if (e.isZeroLength()) return;
  // The vector `e` starts square to the measured direction `d`, so turning it by the oblique angle
  // less 90 degrees leaves it at the oblique angle from `d`. An angle of 90 degrees changes
  // nothing.
  if (std::fabs(obliqueAngle) > 1e-10) e.rotateBy(obliqueAngle - 1.5707963267948966, QeGeVector3d(0.0, 0.0, 1.0));
  // Finds how far along `e` from the second point the line through d0 parallel to `d` is met. With
  // p1 (10,0), p2 (0,0) and d0 (4,5), `e` is (0,10), h is 50 and f is 100, so the point becomes
  // (0,5).
  const double h = (d0.y - p2.y) * d.x - (d0.x - p2.x) * d.y;
  const double f = d.x * e.y - d.y * e.x;
  // Extension lines along the dimension line never meet it: the point
  // stays where it is rather than going to infinity.
  if (std::fabs(f) <= 1e-10 * d.length() * e.length()) return;
  defPoint = QeGeMatrix3d::planeToWorld(normal) * (p2 + e * (h / f));
}

void QeRotatedDimRecomputor::adjustDefinitionPoints(const QeDbDimStyleRecord*) {
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  QeGePoint3d p2 = toPlane * extLine2Point, d0 = toPlane * defPoint;
  // The crossing is worked out flat, so the point's elevation is put aside here and given back
  // afterwards.
  const double elevation = d0.z;
  p2.z = d0.z = 0.0;
  // The extension-line direction: square to the dimension line without an oblique angle, otherwise
  // at rotation plus oblique. With rotation 0 and oblique 60 degrees the y axis is turned by -30
  // and ends at 60.
  const QeGeVector3d e = turned(QeGeVector3d(0.0, 1.0, 0.0), std::fabs(obliqueAngle) <= 1e-10
                                                                 ? rotation
                                                                 : rotation - (1.5707963267948966 - obliqueAngle));
  const QeGeVector3d f = turned(QeGeVector3d(1.0, 0.0, 0.0), rotation);
  // Slides the point along the dimension line to where the extension line from the second point
  // crosses it.
  intersectLines(d0, f, p2, e, d0);
  d0.z = elevation;
  defPoint = QeGeMatrix3d::planeToWorld(normal) * d0;
}

void QeAlignedDimRecomputor::updateMeasurement(const QeDbDimStyleRecord*) {
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  QeGePoint3d p1 = toPlane * extLine1Point, p2 = toPlane * extLine2Point;
  // Flattened first, so that a difference in elevation between the points adds nothing to the
  // length.
  p1.z = p2.z = 0.0;
  measurement = p1.distanceTo(p2) * linearScale;
}

void QeRotatedDimRecomputor::updateMeasurement(const QeDbDimStyleRecord*) {
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  QeGePoint3d p1 = toPlane * extLine1Point, p2 = toPlane * extLine2Point;
  p1.z = p2.z = 0.0;
  // The unit vector stands square to the dimension line, so the cross product keeps only the part
  // of the distance along it. With rotation 0 and points (3,4) apart the measurement is 3 times
  // linearScale.
  const QeGeVector3d u(-std::sin(rotation), std::cos(rotation), 0.0);
  measurement = u.crossProduct(p1 - p2).length() * linearScale;
}

QeString QeAlignedDimRecomputor::formatMeasurement(const QeDbDimStyleRecord* record) {
  return buildMeasurementText(record);
}

void QeAlignedDimRecomputor::dimLinePoints(QeGePoint3d& extLine1Out, QeGePoint3d& dimLine1Out,
                                           QeGePoint3d& extLine2Out, QeGePoint3d& dimLine2Out,
                                           const QeGePoint3d& dimLinePoint, const QeGePoint3d& extLine1,
                                           const QeGePoint3d& extLine2) const {
  extLine1Out = extLine1;
  extLine2Out = extLine2;
  dimLine2Out = dimLinePoint;
  // Repeats the second extension line's offset at the first point, which keeps the dimension line
  // parallel to the measured one. Points (0,0) and (10,0) with the line point (10,5) give (0,5).
  dimLine1Out = extLine1 + (dimLinePoint - extLine2);
}

void QeRotatedDimRecomputor::dimLinePoints(QeGePoint3d& extLine1Out, QeGePoint3d& dimLine1Out,
                                           QeGePoint3d& extLine2Out, QeGePoint3d& dimLine2Out,
                                           const QeGePoint3d& dimLinePoint, const QeGePoint3d& extLine1,
                                           const QeGePoint3d& extLine2) const {
  extLine1Out = extLine1;
  extLine2Out = extLine2;
  dimLine2Out = dimLinePoint;
  const QeGeVector3d w = extLine2 - dimLinePoint;
  const bool oblique = std::fabs(obliqueAngle) > 1e-10;
  // While the line point is away from the second point, the vector between them gives the
  // extension direction, and turning it gives the dimension line's direction, so `rotation` is not
  // needed.
  if (w.length() > 1e-10) {
    QeGeVector3d v = w;
    v.rotateBy(oblique ? -obliqueAngle : 1.5707963267948966, QeGeVector3d(0.0, 0.0, 1.0));
    const double det = w.x * v.y - w.y * v.x;
    if (std::fabs(det) <= 1e-20) return;
    // Scales `v` until the result lies on the line through the first point parallel to `w`, that
    // is, on the first extension line.
    const double c = (w.x * (extLine1.y - dimLinePoint.y) - w.y * (extLine1.x - dimLinePoint.x)) / det;
    dimLine1Out = dimLinePoint + v * c;
    return;
  }
  // The line point sits on the second extension point, so no direction can be taken from the two;
  // both directions come from the stored angles instead.
  const QeGeVector3d along = turned(QeGeVector3d(1.0, 0.0, 0.0), rotation);
  const QeGeVector3d across =
      turned(QeGeVector3d(0.0, 1.0, 0.0), oblique ? rotation + (obliqueAngle - 1.5707963267948966) : rotation);
  QeGePoint3d meet(0.0, 0.0, 0.0);
  intersectLines(dimLinePoint, along, extLine1, across, meet);
  // Only x and y are written; the elevation stays whatever the caller put there.
  dimLine1Out.x = meet.x;
  dimLine1Out.y = meet.y;
}

// ---------------------------------------------------------------------------
// The block

void QeAlignedDimRecomputor::buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* constRecord) {
  // Step 16 may clear DIMSD1 and DIMSD2 of the temporary record.
  QeDbDimStyleRecord* r = const_cast<QeDbDimStyleRecord*>(constRecord);

  // 1. Preparation.
  QeAlignedRecomputorEngine engine;
  engine.extLine1Point = extLine1Point;
  engine.extLine2Point = extLine2Point;
  engine.dimLinePoint = defPoint;
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(normal);
  engine.toPlane(toPlane);
  horizontalAxes(engine.textXAxis, engine.textYAxis);
  const int just = r->dimjust();
  const int tad = r->dimtad();
  // Copies of the flags, taken before step 16 can clear them in the record; the later tests on sd1
  // and sd2 still see the values as they were.
  const bool sd1 = r->dimsd1(), sd2 = r->dimsd2();
  const int move = r->dimtmove();

  // 2. The text, split at "\X" into the line above and the line below.
  QeSmartPtr<QeDbMText> text = createDimensionText(r);
  QeSmartPtr<QeDbMText> lower;
  if (text) {
    QeString contents = text->contents();
    const int at = contents.find(u"\\X");
    if (at >= 0) {
      // A text placed or rotated by the user stays one entity, and the mark becomes a paragraph
      // break. Only a text in its default place and direction is split in two.
      if (isTextUserPositioned || std::fabs(textRotation) > 1e-10) {
        contents = contents.left(at) + u"\\P" + contents.mid(at + 2);
        text->setContents(contents);
        if (isTextUserPositioned && move == 0) engine.hasSplitText = true;
      } else {
        // Blanks after the mark are dropped: "12.5\X  [0.49]" gives "12.5" above and "[0.49]"
        // below. If nothing is left, no lower text is made.
        QeString rest = contents.mid(at + 2);
        while (!rest.isEmpty() && (rest.c_str()[0] == u' ' || rest.c_str()[0] == u'\t')) rest = rest.mid(1);
        text->setContents(contents.left(at));
        if (!rest.isEmpty()) {
          lower = QeDbMText::createObject();
          lower->assignFrom(text.get());
          lower->setContents(rest);
          engine.hasSplitText = true;
        }
      }
    }
  }

  // 3. Text placement values; a two-line text is never framed here.
  double gap = scaledDimgap(r);
  if (lower) gap = std::fabs(gap);
  engine.setTextPlacement(just, tad, gap);
  if (isInspection)
    engine.setInspectionParts((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0,
                              (inspectionFlags & 0x3) != 0);

  // 4. Arrows: ticks and blocks that take no room have size 0.
  const double tick = scaledDimtsz(r);
  const bool ticks = std::fabs(tick) > 1e-10;
  // Sizes 1 and 2 are the room the heads need in the fit; arrowLength keeps the drawn length. A
  // tick of 0.2 needs no room but reaches 0.2 to each side, hence a length of 0.4.
  double size1 = scaledDimasz(r), size2 = size1;
  if (ticks || isZeroLengthArrow(r->arrowBlockId(0))) size1 = 0.0;
  if (ticks || isZeroLengthArrow(r->arrowBlockId(1))) size2 = 0.0;
  const double arrowLength = ticks ? 2.0 * tick : scaledDimasz(r);
  engine.setArrowSizes(size1, size2, arrowLength, flipArrow1, flipArrow2);
  engine.isOneHalfSuppressed = sd1 != sd2;

  // 5. Geometry.
  const bool isRotated = dimensionTypeCode() == 0;
  // The cast is unchecked and relies on type code 0 belonging to a QeRotatedDimRecomputor, as
  // qedimNewRecomputor makes it.
  engine.setDimLineGeometry(obliqueAngle, isRotated, isRotated ? static_cast<QeRotatedDimRecomputor*>(this)->rotation
                                                               : 0.0);
  engine.textInsideHorizontal = r->dimtih();
  engine.textOutsideHorizontal = r->dimtoh();
  engine.verticalPositionFactor = r->dimtvp();
  QeSmartPtr<QeDbMText> label, rate;
  createInspectionTexts(label, rate, r);

  const bool rotatedText = std::fabs(textRotation) > 1e-10;
  const double exe = scaledDimexe(r);
  // 6. Text placement.
  if (!isTextUserPositioned && text) {
    engine.textPosition = engine.dimLineMidPoint;
    engine.textAngle = text->rotation();
    text->setLocation(engine.dimLineMidPoint);
    engine.measureText(text.get(), false);
    if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
    if (lower) {
      // Set level before measuring, so that the x and y extents are the line's true width and
      // height. The wider of the two lines sets the split width.
      lower->setDirection(QeGeVector3d(1.0, 0.0, 0.0));
      const QeGeExtents3d below = qedimTextExtents(lower.get());
      const QeGeExtents3d& above = engine.textExtents;
      engine.secondLineHeight = below.maxPoint().y - below.minPoint().y;
      engine.firstLineHeight = above.maxPoint().y - above.minPoint().y;
      engine.splitTextWidth =
          std::max(above.maxPoint().x - above.minPoint().x, below.maxPoint().x - below.minPoint().x);
    }
    // Turned only after measuring, so the extents are those of the unturned text; the fixed
    // rotation is known to the engine before the fit is decided.
    if (rotatedText) {
      text->setDirection(turned(engine.textXAxis, textRotation));
      engine.textAngle = text->rotation();
      engine.textRotationFixed = true;
    }
    engine.decideFit(r->dimatfit(), r->dimtix());
    // The fit above was judged with the stored DIMTAD of 0; only the placing uses 1. The local
    // `tad` stays 0 and is what step 10 tests.
    if (lower && tad == 0) engine.setTextPlacement(just, 1, gap);
    // With the second half suppressed and a centred text that does not fit, the text goes beside
    // the first line. It then needs no leader, which is why the flag is cleared after placeText.
    if (sd2 && just == 0 && !engine.textInside) engine.textBesideFirstLine = true;
    engine.placeText(move, exe);
    if (engine.textBesideFirstLine) engine.hasLeaderLine = false;
    if (rotatedText) engine.textDirection = turned(engine.textXAxis, textRotation);
    text->setDirection(engine.textDirection);
    text->setLocation(engine.textPosition);
    // The engine's result replaces x and y only; the text keeps its elevation, which step 7 also
    // gives to the dimension-line point.
    const double z = textPosition.z;
    textPosition = engine.finalTextPosition;
    textPosition.z = z;
  } else if (!isTextUserPositioned) {
    // Without a text only the arrows are tested for room. Calling the text inside keeps the later
    // steps off their branches for outside text, and there is nothing to cut the line for.
    engine.testFit(false, true, false);
    engine.textInside = true;
    engine.arrowsInside = engine.arrowsFit;
    engine.breakLineForText = false;
  } else {
    engine.textPosition = QeGePoint3d(textPosition.x, textPosition.y, 0.0);
    engine.textMovesDimLine = true;
    if (rotatedText) {
      engine.textDirection = turned(engine.textXAxis, textRotation);
      if (text) text->setDirection(engine.textDirection);
      engine.textRotationFixed = true;
      engine.textAngle = textRotation;
    } else {
      engine.textRotationFixed = false;
    }
    if (text) {
      text->setLocation(engine.textPosition);
      engine.measureText(text.get(), false);
      if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
    }
    // A user-placed text with "\X" is one entity holding both lines, so its whole height and width
    // stand in for the values that the two-text case measures separately.
    if (engine.hasSplitText) {
      const QeGeExtents3d& e = engine.textExtents;
      engine.firstLineHeight = e.maxPoint().y - e.minPoint().y;
      engine.splitTextWidth = e.maxPoint().x - e.minPoint().x;
    }
    engine.fitMode = r->dimatfit();
    engine.moveText(move, arrowLength, exe);
    // Only with DIMTMOVE 0 is the position the engine settled on written back; otherwise
    // textPosition stays where the user put it.
    if (move == 0) {
      const double z = textPosition.z;
      textPosition = engine.finalTextPosition;
      textPosition.z = z;
    }
    if (text) {
      // Applied again after moveText, so that an explicit rotation wins over the direction the
      // engine holds by then.
      if (rotatedText) engine.textDirection = turned(engine.textXAxis, textRotation);
      text->setDirection(engine.textDirection);
      text->setLocation(engine.textPosition);
    }
  }

  // 7. The dimension-line point.
  QeGePoint3d lineEnd = engine.arrow2Point;
  lineEnd.z = textPosition.z;
  defPoint = toWorld * lineEnd;

  // 8. Leader.
  if (engine.hasLanding) {
    addDimLine(engine.landingEnd, engine.landingStart, entities, r);
    addDimLine(engine.landingStart, engine.landingLeaderPoint, entities, r);
  }

  // 9. Extension lines.
  if (!r->dimse1())
    addExtensionLine(engine.extLine1Point, engine.dimLineStart, entities, r, 0.0, engine.extDirection, obliqueAngle)
        ->setLinetype(extLine1LinetypeId);
  if (!r->dimse2())
    addExtensionLine(engine.extLine2Point, engine.dimLineEnd, entities, r, 0.0, engine.extDirection, obliqueAngle)
        ->setLinetype(extLine2LinetypeId);

  // 10. Cut for the text.
  if (text) {
    if (lower) engine.breakLineForText = tad == 0 && engine.textInside;
    // Measured again, because the text has been moved and perhaps turned since the fit was
    // decided, and the cut must match where it now stands.
    engine.measureText(text.get(), true);
    engine.textAngle = text->rotation();
  } else {
    engine.breakLineForText = false;
  }
  engine.cutDimLineForText();

  // 11. Whether a dimension line is drawn.
  const bool tofl = r->dimtofl();
  bool noDimLine = false;
  // No line is drawn when both halves are suppressed and the text is outside, or when the arrows
  // are outside and DIMTOFL is off or the first half is suppressed. A textPlacement of 0 draws no
  // pieces, 1 one whole line, 2 two pieces around the text.
  if ((sd1 && sd2 && !engine.textInside && just < 3) || (!engine.arrowsInside && (!tofl || sd1))) {
    noDimLine = true;
    engine.textPlacement = 0;
  }
  // A leader with a landing needs a line to start from, so DIMTMOVE 1 brings the whole line back.
  if (move == 1 && (engine.hasLanding || engine.isLandingOpposite) && noDimLine) {
    noDimLine = false;
    engine.textPlacement = 1;
  }

  // 12. Text extension line.
  if (engine.hasLeaderLine && !sd1 && !engine.textBesideFirstLine)
    addDimLine(engine.leaderStart, engine.leaderEnd, entities, r);
  if (engine.hasLanding && move == 1) noDimLine = false;

  // 13. Pieces.
  engine.setArrowDirections();
  engine.setDimLinePieces();
  engine.setOutsideLines(r->dimsoxd(), scaledDimdle(r));

  // 14. The dimension line.
  std::vector<QeGePoint3d> jog;
  // Draws three joined segments, so `jog` must hold at least four points; it is called only after
  // buildDimLineJog has returned true.
  auto addJog = [&]() {
    if (engine.isSplitAtJog) addDimLine(engine.jogSplitEnd, engine.jogSplitStart, entities, r);
    for (int i = 0; i < 3; ++i) addDimLine(jog[i], jog[i + 1], entities, r);
  };
  QeGePoint3d jogAt = toPlane * jogLocation;
  if (!noDimLine) {
    if ((sd1 || sd2) && engine.textInside) {
      engine.cutHalfDimLineForText();
      const bool jogMade = hasJogSymbol &&
                           engine.buildDimLineJog(jogAt, jogHeightFactor, jog, lower.get(), sd1, sd2);
      // Draws the half that is not suppressed, from its outer end to the text. A cut line stops at
      // the near edge of the text; otherwise it runs on to the far edge. With both halves
      // suppressed neither branch draws.
      if (!sd1)
        addDimLine(engine.trimmedDimLineStart, engine.textPlacement == 2 ? engine.textCut1 : engine.textCut2,
                   entities, r);
      else if (!sd2)
        addDimLine(engine.trimmedDimLineEnd, engine.textPlacement == 2 ? engine.textCut2 : engine.textCut1,
                   entities, r);
      if (jogMade) addJog();
    } else if (isTextUserPositioned && !engine.textInside && (sd1 || sd2)) {
      const QeGePoint3d& a1 = engine.arrow1Point;
      const QeGePoint3d& a2 = engine.arrow2Point;
      // A short line of two arrow lengths stands for the kept half: an arrow length of 2.5 gives a
      // run of 5.
      const QeGeVector3d run = engine.dimDirection * (2.0 * arrowLength);
      if (move == 0) {
        // The text is nearer the first arrow, so the line starts there: a short run if the second
        // half is suppressed, the whole length if not. The other branch mirrors this from the
        // second arrow.
        if (engine.textPosition.distanceTo(a2) > engine.textPosition.distanceTo(a1))
          addDimLine(a1, sd2 ? a1 + run : a2, entities, r);
        else
          addDimLine(sd1 ? a2 : a1, sd1 ? a2 - run : a2, entities, r);
      } else if (move == 1) {
        addDimLine(a1, a2, entities, r);
      } else if (sd1) {
        addDimLine(a2, a2 - run, entities, r);
      } else {
        addDimLine(a1, a1 + run, entities, r);
      }
      // Tells step 17 to leave out the arrowhead of a suppressed end, unless step 16 sets the
      // value to 1 first.
      engine.textPlacement = 0;
    } else if (hasJogSymbol && engine.buildDimLineJog(jogAt, jogHeightFactor, jog, lower.get(), true, true)) {
      if (engine.textPlacement == 1 || engine.textPlacement == 2) {
        addDimLine(engine.trimmedDimLineStart, engine.textCut1, entities, r);
        addDimLine(engine.trimmedDimLineEnd, engine.textCut2, entities, r);
        if (engine.textPlacement == 2 && engine.isSplitAtJog)
          addDimLine(engine.jogSplitEnd, engine.jogSplitStart, entities, r);
      }
      for (int i = 0; i < 3; ++i) addDimLine(jog[i], jog[i + 1], entities, r);
    } else if (engine.textPlacement == 1) {
      addDimLine(engine.trimmedDimLineStart, engine.trimmedDimLineEnd, entities, r);
    } else if (engine.textPlacement == 2) {
      addDimLine(engine.trimmedDimLineStart, engine.textCut1, entities, r);
      addDimLine(engine.trimmedDimLineEnd, engine.textCut2, entities, r);
    }
  }
  // Takes x and y from jogAt but the elevation from the stored point. Without jog points the
  // stored location is not touched.
  if (!jog.empty()) jogLocation = toWorld * QeGePoint3d(jogAt.x, jogAt.y, (toPlane * jogLocation).z);

  // 15. Outside stubs.
  if (engine.hasOutsideLine1 && !sd1) addDimLine(engine.outsideLine1Start, engine.outsideLine1End, entities, r);
  if (engine.hasOutsideLine2 && !sd2) addDimLine(engine.outsideLine2Start, engine.outsideLine2End, entities, r);

  // 16. Both arrowheads when the line is drawn whole with the text outside.
  if (!engine.arrowsInside && tofl) engine.textPlacement = 1;
  // The locals sd1 and sd2 keep their old values, yet step 17 draws both heads, because it leaves
  // one out only when textPlacement is 0. The change is made in the caller's record.
  if (!noDimLine && !engine.textInside && engine.textPlacement == 1) {
    r->setDimsd1(false);
    r->setDimsd2(false);
  }

  // 17. Arrowheads or ticks.
  if (!(!isTextUserPositioned && engine.textInside && !engine.arrowsInside && r->dimsoxd())) {
    // Dividing by the cosine of 45 degrees makes the tick reach its size along the line as well as
    // across it: 0.2 gives a half length of about 0.283, or 0.2 each way. Ticks are drawn at
    // suppressed ends too.
    const double half = tick / std::cos(0.7853981633974483);
    auto end = [&](const QeGePoint3d& tip, const QeGeVector3d& direction, bool suppressed, bool first) {
      if (ticks) {
        const QeGeVector3d v = turned(direction, 0.7853981633974483);
        addDimLine(tip + v * half, tip - v * half, entities, r);
      } else if (!(suppressed && engine.textPlacement == 0)) {
        if (first)
          addArrowhead1(tip, direction, entities, r, &engine.dimDirection);
        else
          addArrowhead2(tip, direction, entities, r, &engine.dimDirection);
      }
    };
    end(engine.arrow1Point, engine.arrow1Direction, sd1, true);
    end(engine.arrow2Point, engine.arrow2Direction, sd2, false);
  }

  // 18. Texts and frames. An inspection dimension's lower line follows
  // its rate text, below the value.
  if (text && isInspection) {
    addTexts(engine, text, label, rate, entities, r);
    if (lower) {
      // Below the value, not below the whole row.
      engine.textPosition = text->location();
      std::vector<QeGePoint3d> unused;
      // The gap is made positive, so this lower line gets no frame of its own and the corner list
      // is ignored.
      engine.setTextPlacement(just, tad, std::fabs(scaledDimgap(r)));
      engine.placeSecondText(lower.get(), unused);
      entities.push_back(lower);
    }
  } else if (text) {
    entities.push_back(text);
    if (lower) {
      // Step 3 passed a positive gap for a two-line text; the signed one is restored here, since a
      // negative DIMGAP asks for the frame drawn below.
      engine.setTextPlacement(just, tad, scaledDimgap(r));
      std::vector<QeGePoint3d> frame;
      engine.placeSecondText(lower.get(), frame);
      // An alignment code at the head of the text stays with the upper line after the split, so
      // the lower line needs its own: DIMTOLJ 1 puts "\A1;" in front.
      if (r->dimtolj() != 0) {
        QeString prefix;
        lower->setContents(prefix.format(u"\\A%i;", static_cast<int>(r->dimtolj())) + lower->contents());
      }
      entities.push_back(lower);
      if (scaledDimgap(r) < 0.0 && frame.size() == 4)
        for (int i = 0; i < 4; ++i) addDimLine(frame[i], frame[(i + 1) % 4], entities, r);
    } else {
      addTextFrame(r, text.get(), entities);
    }
  }
  // Done last, so that the placing, the frame and the lower line above all work with the
  // attachment the text had until now.
  if (text) text->setAttachmentMovingLocation(attachmentPoint);

  // 19. Definition points.
  const QeDbObjectId layer = defpointsLayerId();
  addDefinitionPoint(engine.extLine1Point, layer, entities);
  addDefinitionPoint(engine.extLine2Point, layer, entities);
  addDefinitionPoint(engine.dimLinePoint, layer, entities);
}
