// Radial and diametric dimensions: the radius or diameter of a circle,
// shown on a line through its centre to the chord point. The block holds
// the dimension-line pieces and landing, the text, the arrowheads, a
// centre mark by DIMCEN, an extension arc where the chord point lies off
// the measured arc, and two definition points.

#include <cmath>

#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "database/dimensions/recompute/engines/QeEngineGeometry.h"
#include "database/dimensions/recompute/engines/QeRadialLargeRecomputorEngine.h"
#include "database/dimensions/recompute/engines/QeRadialRecomputorEngine.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"

using namespace qedimgeom;

namespace {

const char16_t kExtensionApp[] = u"ACAD_DSTYLE_DIMRADIAL_EXTENSION";

const QeDbRadialDimension* radialOf(const QeDbDimension* dimension) {
  const auto* radial = dynamic_cast<const QeDbRadialDimension*>(dimension);
  if (!radial) QeThrowNotThatKindOfClass(dimension->classDescriptor(), QeDbRadialDimension::desc());
  return radial;
}

const QeDbDiametricDimension* diametricOf(const QeDbDimension* dimension) {
  const auto* diametric = dynamic_cast<const QeDbDiametricDimension*>(dimension);
  if (!diametric) QeThrowNotThatKindOfClass(dimension->classDescriptor(), QeDbDiametricDimension::desc());
  return diametric;
}

double xdataNumber(const QeDbObject* object, int code) {
  const QeResBufPtr value = qedimValueAfterMarker(object, kExtensionApp, code);
  if (!value) return 0.0;
  if (value->restype() == 1040) return value->getDouble();
  if (value->restype() == 1070) return value->getInt16();
  return 0.0;
}

}  // namespace

void QeRadialDimRecomputor::readRadial(const QeDbDimension* dimension) {
  hasExtensionArc = xdataNumber(dimension, 387) != 0.0;
  extArcStartAngle = xdataNumber(dimension, 388);
  extArcEndAngle = xdataNumber(dimension, 390);
}

void QeRadialDimRecomputor::getDimParams(const QeDbDimension* dimension,
                                         const QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::getDimParams(dimension, context);
  const QeDbRadialDimension* radial = radialOf(dimension);
  chordPoint = context ? context->firstPoint() : radial->chordPoint();
  defPoint = radial->center();
  leaderLength = radial->leaderLength();
  readRadial(dimension);
}

void QeDiametricDimRecomputor::getDimParams(const QeDbDimension* dimension,
                                            const QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::getDimParams(dimension, context);
  const QeDbDiametricDimension* diametric = diametricOf(dimension);
  chordPoint = context ? context->firstPoint() : diametric->chordPoint();
  defPoint = context ? context->auxPoint() : diametric->farChordPoint();
  leaderLength = diametric->leaderLength();
  readRadial(dimension);
}

void QeRadialDimRecomputor::setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::setDimParams(dimension, context);
  QeDbRadialDimension* radial = const_cast<QeDbRadialDimension*>(radialOf(dimension));
  if (!leaderDataChanged) return;
  radial->useSetTextPosition();
  radial->setLeaderLength(leaderLength);
}

void QeDiametricDimRecomputor::setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::setDimParams(dimension, context);
  QeDbDiametricDimension* diametric = const_cast<QeDbDiametricDimension*>(diametricOf(dimension));
  if (!leaderDataChanged) return;
  diametric->useSetTextPosition();
  diametric->setLeaderLength(leaderLength);
}

void QeRadialDimRecomputor::updateMeasurement(const QeDbDimStyleRecord*) {
  measurement = defPoint.distanceTo(chordPoint) * linearScale;
}

QeString QeRadialDimRecomputor::toleranceText(bool limits, bool tolerance, double value, int units, double minus,
                                              double plus, int toleranceZeros, double toleranceHeight,
                                              int toleranceDecimals, double rounding, char16_t separator,
                                              int fractionFormat, double textHeight, int zeros, int decimals,
                                              const QeString& format) const {
  const QeString text = QeDimRecomputor::toleranceText(limits, tolerance, value, units, minus, plus, toleranceZeros,
                                                       toleranceHeight, toleranceDecimals, rounding, separator,
                                                       fractionFormat, textHeight, zeros, decimals, format);
  if (dimensionText.find(u"<>") >= 0 || dimensionText.find(u"[]") >= 0) return text;
  return QeString(dimensionTypeCode() == 4 ? u"R" : u"%%c") + text;
}

void QeRadialDimRecomputor::buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* r) {
  // 1. Set-up.
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  QeRadialRecomputorEngine engine;
  engine.extLine1Point = defPoint;
  engine.extLine2Point = chordPoint;
  engine.finalTextPosition = QeGePoint3d(textPosition.x, textPosition.y, 0.0);
  engine.leaderLength = leaderLength;
  engine.toPlane(toPlane);
  horizontalAxes(engine.textXAxis, engine.textYAxis);

  // 2. and 3. Text and type.
  QeSmartPtr<QeDbMText> text = createDimensionText(r);
  engine.setTextPlacement(r->dimjust(), r->dimtad(), scaledDimgap(r));
  QeSmartPtr<QeDbMText> label, rate;
  if (isInspection) {
    engine.setInspectionParts((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0,
                              (inspectionFlags & 0x3) != 0);
    createInspectionTexts(label, rate, r);
  }
  engine.textPosition = QeGePoint3d(textPosition.x, textPosition.y, 0.0);
  engine.isRadial = dimensionTypeCode() == 4;

  // 4. Arrowheads: the chord point's takes the second flip flag.
  const QeDbObjectId block1 = r->arrowBlockId(0), block2 = r->arrowBlockId(1);
  const double tick = scaledDimtsz(r);
  const bool ticks = std::fabs(tick) > 1e-10;
  double nominal = scaledDimasz(r);
  const bool tick1 = block1.isNull() && ticks, tick2 = block2.isNull() && ticks;
  const double length1 = tick1 || isZeroLengthArrow(block1) ? 0.0 : nominal;
  const double length2 = tick2 || isZeroLengthArrow(block2) ? 0.0 : nominal;
  if (tick1 || tick2) nominal = 2.0 * tick;
  const double half = tick / std::cos(M_PI / 4.0);
  engine.setArrowSizes(length1, length2, nominal, flipArrow2, flipArrow1);

  // 5. and 6. Engine inputs and the text's own rotation.
  engine.textInsideHorizontal = r->dimtih();
  engine.textOutsideHorizontal = r->dimtoh();
  engine.verticalPositionFactor = r->dimtvp();
  const QeGeVector3d along = engine.extLine2Point - engine.extLine1Point;
  engine.radialDirection = along.isZeroLength() ? engine.textXAxis : unit(along);
  engine.fitMode = static_cast<std::uint16_t>(r->dimatfit());
  const bool rotatedText = std::fabs(textRotation) > 1e-10;
  if (rotatedText) {
    engine.textDirection = turned(engine.textXAxis, textRotation);
    if (text) text->setDirection(engine.textDirection);
    engine.textRotationFixed = true;
    engine.textAngle = textRotation;
  }

  // 7. and 8. Measuring.
  if (text) {
    text->setLocation(engine.textPosition);
    engine.measureText(text.get(), false);
  }
  if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
  engine.computeCenter();
  engine.radius = engine.center.distanceTo(engine.extLine2Point);
  engine.textMovement = static_cast<std::uint16_t>(r->dimtmove());
  engine.forceTextInside = r->dimtix();

  auto keepElevation = [&](const QeGePoint3d& p) { textPosition = QeGePoint3d(p.x, p.y, textPosition.z); };
  // 9. A stored leader length becomes a text position once.
  if (std::fabs(leaderLength) > 1e-10 && !isTextUserPositioned) {
    engine.applyLeaderLength();
    keepElevation(engine.finalTextPosition);
    leaderLength = 0.0;
    leaderDataChanged = true;
    isTextUserPositioned = true;
  }
  const bool tofl = r->dimtofl();
  if (!isTextUserPositioned) {
    // 10. Default placement.
    engine.chooseFit(r->dimtmove(), r->dimatfit(), r->dimtix(), tofl);
    engine.placeDefaultText();
    engine.layoutDimLine();
    keepElevation(engine.finalTextPosition);
  } else {
    // 11. The text where the user put it.
    engine.textMovesDimLine = true;
    engine.placeMovedText(r->dimtmove());
    if (r->dimtmove() != 2) {
      engine.moveText(r->dimtmove(), nominal, scaledDimexe(r));
      engine.updateFarArrow(tofl);
      keepElevation(engine.finalTextPosition);
      leaderDataChanged = true;
    }
  }
  // 12. The line behind a flipped arrowhead.
  engine.updateFlipLine();

  // 14. Dimension lines.
  const bool sd1 = r->dimsd1(), sd2 = r->dimsd2();
  const bool suppressed = engine.isRadial ? sd2 : sd1 && sd2;
  if (!suppressed) {
    if (engine.hasLeaderLine) addDimLine(engine.leaderEnd, engine.leaderStart, entities, r);
    if (engine.hasOuterLine) addDimLine(engine.outerLineStart, engine.outerLineEnd, entities, r);
    if (engine.hasFarOuterLine) addDimLine(engine.farOuterLineStart, engine.farOuterLineEnd, entities, r);
    if (engine.hasFlipLine) addDimLine(engine.flipLineStart, engine.flipLineEnd, entities, r);
    if (engine.textPlacement >= 1) addDimLine(engine.dimLineStart, engine.extLine1Point, entities, r);
    if (engine.textPlacement == 2) addDimLine(engine.dimLineEnd, engine.extLine2Point, entities, r);
  }

  // 15. The text and its frame, or the inspection's parts.
  if (text && !isInspection) {
    text->setDirection(rotatedText ? turned(engine.textXAxis, textRotation) : engine.textDirection);
    text->setLocation(engine.textPosition);
  }
  addTexts(engine, text, label, rate, entities, r);

  // 16. The line through the circle.
  if ((!engine.textInside && !engine.textBeyondCenter && !engine.landingOnChord && !sd1 && tofl) ||
      (!engine.isRadial && !suppressed && engine.textPlacement == 0 && tofl && !engine.textInside))
    addDimLine(engine.arrow2Point, engine.arrow1Point, entities, r);

  // 17. and 18. Arrowheads or ticks.
  auto tickAt = [&](const QeGePoint3d& tip, const QeGeVector3d& direction) {
    const QeGeVector3d k = turned(direction, M_PI / 4.0);
    addDimLine(tip + k * half, tip - k * half, entities, r);
  };
  if (engine.drawFarArrow) {
    if (tick1)
      tickAt(engine.arrow2Point, engine.arrow2Direction);
    else if (!(sd1 && sd2))
      addArrowhead(engine.arrow2Point, engine.arrow2Direction, entities, r, block1, &engine.radialDirection);
  }
  if (tick2)
    tickAt(engine.arrow1Point, engine.arrow1Direction);
  else if (!(engine.isRadial ? sd2 : sd1 && sd2))
    addArrowhead(engine.arrow1Point, engine.arrow1Direction, entities, r, block2, &engine.radialDirection);

  // 19. Centre mark.
  if (engine.arrowsOutside() && !tofl) {
    const double s = scaledDimcen(r);
    const QeGeVector3d& x = engine.textXAxis;
    const QeGeVector3d& y = engine.textYAxis;
    const QeGePoint3d& c = engine.center;
    auto mark = [&](const QeGePoint3d& a, const QeGePoint3d& b) {
      QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
      line->setColor(r->dimclre());
      line->setLineWeight(lineWeight);
      line->setStartPoint(a);
      line->setEndPoint(b);
      line->setLinetype(dimLineLinetypeId);
      line->setLinetypeScale(linetypeScale);
      line->setTransparency(transparency);
      entities.push_back(line);
    };
    if (std::fabs(s) > 1e-10) {
      const double m = std::fabs(s);
      mark(c - x * m, c + x * m);
      mark(c - y * m, c + y * m);
      if (s < 0.0) {
        const double e = c.distanceTo(engine.extLine2Point) + m;
        mark(c - x * (2.0 * m), c - x * e);
        mark(c + x * (2.0 * m), c + x * e);
        mark(c - y * (2.0 * m), c - y * e);
        mark(c + y * (2.0 * m), c + y * e);
      }
    }
  }

  // 20. Extension arc.
  if (hasExtensionArc &&
      engine.computeExtensionArc(extArcStartAngle, extArcEndAngle, scaledDimexe(r), scaledDimexo(r))) {
    addExtensionArc(engine.center, engine.radius, engine.extArcStartAngle, engine.extArcEndAngle, r, r->dimlwd(),
                    entities);
  }

  // 21. and 22. The text's attachment; definition points.
  if (text) text->setAttachmentMovingLocation(attachmentPoint);
  const QeDbObjectId layer = defpointsLayerId();
  addDefinitionPoint(engine.arrow1Point, layer, entities);
  addDefinitionPoint(engine.arrow2Point, layer, entities);
}

// ---------------------------------------------------------------------------
// Jogged radial dimensions

void QeRadialDimLargeRecomputor::getDimParams(const QeDbDimension* dimension,
                                              const QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::getDimParams(dimension, context);
  const auto* large = dynamic_cast<const QeDbRadialDimensionLarge*>(dimension);
  if (!large) QeThrowNotThatKindOfClass(dimension->classDescriptor(), QeDbRadialDimensionLarge::desc());
  center = large->center();
  chordPoint = context ? context->firstPoint() : large->chordPoint();
  overrideCenter = context ? context->auxPoint() : large->overrideCenter();
  jogPoint = context ? context->thirdPoint() : large->jogPoint();
  jogAngle = large->dimjogang();
  hasExtensionArc = xdataNumber(dimension, 387) != 0.0;
  extArcStartAngle = xdataNumber(dimension, 388);
  extArcEndAngle = xdataNumber(dimension, 390);
}

void QeRadialDimLargeRecomputor::updateMeasurement(const QeDbDimStyleRecord*) {
  measurement = chordPoint.distanceTo(center) * linearScale;
}

QeString QeRadialDimLargeRecomputor::toleranceText(bool limits, bool tolerance, double value, int units,
                                                   double minus, double plus, int toleranceZeros,
                                                   double toleranceHeight, int toleranceDecimals, double rounding,
                                                   char16_t separator, int fractionFormat, double textHeight,
                                                   int zeros, int decimals, const QeString& format) const {
  const QeString text = QeDimRecomputor::toleranceText(limits, tolerance, value, units, minus, plus, toleranceZeros,
                                                       toleranceHeight, toleranceDecimals, rounding, separator,
                                                       fractionFormat, textHeight, zeros, decimals, format);
  return dimensionText.find(u"<>") >= 0 ? text : QeString(u"R") + text;
}

void QeRadialDimLargeRecomputor::buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* r) {
  // 2. and 3. The engine in the plane.
  QeRadialLargeRecomputorEngine engine;
  engine.center = center;
  engine.chordPoint = chordPoint;
  engine.overrideCenter = overrideCenter;
  engine.jogPoint = jogPoint;
  engine.toPlane(QeGeMatrix3d::worldToPlane(normal));
  horizontalAxes(engine.textXAxis, engine.textYAxis);
  engine.jogAngle = jogAngle;
  engine.setTextPlacement(r->dimjust(), r->dimtad(), scaledDimgap(r));

  // 4. The text, measured in its own axes.
  QeSmartPtr<QeDbMText> text = createDimensionText(r);
  engine.textPosition = QeGePoint3d(textPosition.x, textPosition.y, 0.0);
  if (text) {
    text->setLocation(engine.textPosition);
    engine.measureText(text.get(), false);
  }

  // 5. The inspection's label and rate.
  QeSmartPtr<QeDbMText> label, rate;
  prepareInspection(engine, text.get(), label, rate, r);

  // 6. One arrowhead; no ticks.
  const QeDbObjectId block = r->arrowBlockId(0);
  const double size = scaledDimasz(r);
  engine.setArrowSizes(isZeroLengthArrow(block) ? 0.0 : size, 0.0, size, flipArrow1, false);

  // 7. and 8. Geometry and the text.
  engine.computeJogGeometry();
  if (text) {
    const bool rotated = std::fabs(textRotation) > 1e-10;
    if (rotated || r->dimtih()) {
      engine.textAngle = textRotation;
      if (r->dimtih())
        engine.textHorizontal = true;
      else
        engine.textRotationFixed = true;
      if (engine.textHorizontal) engine.textDirection = engine.textXAxis;
      if (engine.textRotationFixed) engine.textDirection = turned(engine.textXAxis, textRotation);
    }
    engine.updateJogTextDirection();
    if (!isTextUserPositioned)
      engine.placeJogText(r->dimtmove());
    else
      engine.applyJogTextOffset(r->dimtmove());
    text->setLocation(engine.textPosition);
    if (rotated)
      text->setRotation(textRotation);
    else if (r->dimtih())
      text->setRotation(0.0);
    else
      text->setDirection(engine.textDirection);
    engine.textAngle = text->rotation();
    textPosition = QeGePoint3d(engine.textPosition.x, engine.textPosition.y, textPosition.z);
  }

  // 9. and 10. The gap for the text and the lines.
  engine.splitFirstLegForText();
  auto line = [&](const QeGePoint3d& a, const QeGePoint3d& b) {
    QeSmartPtr<QeDbLine> made = QeDbLine::createObject();
    made->setColor(r->dimclrd());
    made->setLineWeight(static_cast<std::int16_t>(r->dimlwd()));
    made->setStartPoint(a);
    made->setEndPoint(b);
    made->setLinetype(dimLineLinetypeId);
    made->setTransparency(transparency);
    entities.push_back(made);
  };
  const QeGePoint3d& p = engine.chordPoint;
  if (flipArrow1 && size > 0.0) {
    engine.legDirection = -engine.legDirection;
    line(p + engine.legDirection * size, p + engine.legDirection * (2.0 * size));
    engine.arrowTail = p;
  }
  line(engine.overrideCenter, engine.jogEnd);
  line(engine.jogStart, engine.jogEnd);
  if (!engine.splitFirstLeg) {
    line(engine.jogStart, engine.arrowTail);
  } else if (engine.textCrossingCount == 2) {
    line(engine.jogStart, engine.farTextCrossing);
    line(engine.nearTextCrossing, engine.arrowTail);
  } else {
    line(engine.farTextCrossing, engine.nearTextCrossing);
  }

  // 11. and 12. The arrowhead, the text and its frame or the inspection's
  // parts.
  addArrowhead1(p, engine.legDirection, entities, r);
  addTexts(engine, text, label, rate, entities, r);

  // 13. Extension arc.
  if (hasExtensionArc &&
      engine.computeJogExtensionArc(extArcStartAngle, extArcEndAngle, scaledDimexe(r), scaledDimexo(r))) {
    addExtensionArc(engine.center, p.distanceTo(engine.center), engine.extArcStartAngle, engine.extArcEndAngle, r,
                    r->dimlwe(), entities);
  }

  // 14. and 15. Attachment; definition points at the chord point, the
  // override centre and the jog point.
  if (text) text->setAttachmentMovingLocation(attachmentPoint);
  const QeDbObjectId layer = defpointsLayerId();
  addDefinitionPoint(engine.chordPoint, layer, entities);
  addDefinitionPoint(engine.overrideCenter, layer, entities);
  addDefinitionPoint(engine.jogPoint, layer, entities);
}
