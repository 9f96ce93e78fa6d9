// The block of a dimension whose dimension line is an arc (two-line and
// three-point angular, arc length): one sequence on a loaded engine. The
// types differ in a few rules, named where they apply.

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/dimensions/recompute/QeDimRecomputor.h"
#include "database/dimensions/recompute/engines/QeAngularRecomputorEngine.h"
#include "database/dimensions/recompute/engines/QeArcLenRecomputorEngine.h"
#include "database/dimensions/recompute/engines/QeEngineGeometry.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeMatrix3d.h"

using namespace qedimgeom;

namespace {
QeGePoint3d flat(const QeGePoint3d& p) { return QeGePoint3d(p.x, p.y, 0.0); }
}  // namespace

void QeDimRecomputor::buildArcBlock(QeAngularRecomputorEngine& engine, QeDimEntityList& entities,
                                    const QeDbDimStyleRecord* constRecord, QeGePoint3d& arcPoint,
                                    const std::function<void(const QeSmartPtr<QeDbMText>&)>& afterTexts) {
  // The builder may switch both halves of the dimension line back on.
  QeDbDimStyleRecord* r = const_cast<QeDbDimStyleRecord*>(constRecord);
  const bool twoLine = dimensionTypeCode() == 2, arcLength = dimensionTypeCode() == 8;
  const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(normal);
  const int tmove = r->dimtmove();
  const bool userText = isTextUserPositioned;
  const double size = scaledDimasz(r);
  auto keepArcPoint = [&]() {
    arcPoint = toWorld * QeGePoint3d(engine.arcLocation.x, engine.arcLocation.y, textPosition.z);
  };

  // The texts.
  engine.setTextPlacement(r->dimjust(), r->dimtad(), scaledDimgap(r));
  QeSmartPtr<QeDbMText> text = createDimensionText(r);
  QeSmartPtr<QeDbMText> label, rate;
  if (isInspection) {
    engine.setInspectionParts((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0,
                              (inspectionFlags & 0x3) != 0);
    createInspectionTexts(label, rate, r);
  }

  // The arc, through the text when the dimension line follows it.
  const bool arcFollowsText = userText && tmove == 0;
  if (arcFollowsText) {
    engine.textPosition = flat(textPosition);
    if (arcLength) engine.textMovesDimLine = true;
    engine.fitArcToText();
    keepArcPoint();
  }
  if (!twoLine) {
    engine.computeArcGeometry();
    engine.computeEndAngles();
  } else if (!arcFollowsText) {
    engine.computeDirections();
  }

  // Arrowheads (a block without length takes no room) and text variables.
  engine.setArrowSizes(isZeroLengthArrow(r->arrowBlockId(0)) ? 0.0 : size,
                       isZeroLengthArrow(r->arrowBlockId(1)) ? 0.0 : size, size, flipArrow1, flipArrow2);
  engine.textInsideHorizontal = r->dimtih();
  engine.textOutsideHorizontal = r->dimtoh();
  engine.verticalPositionFactor = r->dimtvp();

  // The text placed by the layout, or where the user put it.
  const bool rotated = std::fabs(textRotation) > 1e-10;
  auto measure = [&]() {
    engine.measureText(text.get(), false);
    if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
  };
  auto turnText = [&]() {
    text->setDirection(turned(engine.textXAxis, textRotation));
    engine.textAngle = text->rotation();
  };
  auto placeEntity = [&]() {
    if (rotated) engine.textDirection = turned(engine.textXAxis, textRotation);
    text->setDirection(engine.textDirection);
    text->setLocation(engine.textPosition);
  };
  if (!userText && text) {
    engine.textPosition = engine.arcMidPoint;
    text->setDirection(perp(engine.midDirection));
    engine.textAngle = text->rotation();
    text->setLocation(engine.arcMidPoint);
    measure();
    if (rotated) {
      turnText();
      engine.textRotationFixed = true;
    }
    engine.decideFit(r->dimatfit(), r->dimtix());
    engine.placeText(tmove, scaledDimexe(r));
    placeEntity();
    textPosition = QeGePoint3d(engine.textPosition.x, engine.textPosition.y, textPosition.z);
  } else if (!userText) {
    engine.testFit(false, true, false);
    engine.textInside = true;
    engine.arrowsInside = engine.arrowsFit;
    engine.breakLineForText = false;
  } else {
    engine.textPosition = twoLine ? textPosition : flat(textPosition);
    engine.textMovesDimLine = true;
    // An arc-length dimension keeps its text inside and its rotation
    // fixed also without a text.
    if (!arcLength) engine.textInside = false;
    engine.textRotationFixed = rotated && (text || arcLength);
    if (rotated && text) turnText();
    if (text) measure();
    engine.moveText(tmove, size, scaledDimexe(r));
    if (arcLength) {
      static_cast<QeArcLenRecomputorEngine&>(engine).flipArrowsAcrossText();
    } else if (!twoLine || tmove != 0) {
      engine.testFit(false, true, false);
      engine.arrowsInside = engine.arrowsFit;
      if (!engine.arrowsFit) engine.breakLineForText = false;
    } else {
      const QeGePoint3d kept = engine.textPosition;
      engine.decideFit(r->dimatfit(), r->dimtix());
      engine.textPosition = kept;
    }
    if (text) placeEntity();
  }

  // Landing and leader of a text off the arc.
  if (engine.hasLanding) {
    addDimLine(engine.landingEnd, engine.landingStart, entities, r);
    addDimLine(engine.landingStart, engine.arcMidPoint, entities, r);
  }
  if (engine.hasLeaderLine) addDimLine(engine.leaderStart, engine.leaderEnd, entities, r);

  // Where the text box cuts the arc.
  if (text) {
    engine.measureText(text.get(), true);
    engine.textAngle = text->rotation();
  } else {
    engine.breakLineForText = false;
  }
  engine.cutArcForText(true);

  // Extension lines: parallel below a quarter turn of arc length; an
  // angle's exchanged sides keep the style of their own side.
  QeGeVector3d direction1(0.0, 1.0, 0.0), direction2(0.0, 1.0, 0.0);
  if (arcLength) {
    direction1 = engine.extLine1Direction;
    direction2 = engine.extLine2Direction;
    if (engine.sweepAngle < M_PI / 2.0) direction1 = direction2 = unit(engine.arcMidPoint - engine.arcCenter);
  }
  auto* lines = twoLine ? static_cast<Qe2LineAngularRecomputorEngine*>(&engine) : nullptr;
  const bool exchanged = lines && lines->sidesExchanged;
  using ExtLine = void (QeDimRecomputor::*)(const QeGePoint3d&, const QeGePoint3d&, QeDimEntityList&,
                                            const QeDbDimStyleRecord*, double, const QeGeVector3d&, double) const;
  const ExtLine atEnd1 = exchanged ? &QeDimRecomputor::addExtLine2 : &QeDimRecomputor::addExtLine1;
  const ExtLine atEnd2 = exchanged ? &QeDimRecomputor::addExtLine1 : &QeDimRecomputor::addExtLine2;
  if (!lines || lines->drawExtLine1)
    (this->*atEnd1)(engine.extLine1Point, engine.dimLineStart, entities, r, 0.0, direction1, 0.0);
  if (!lines || lines->drawExtLine2)
    (this->*atEnd2)(engine.extLine2Point, engine.dimLineEnd, entities, r, 0.0, direction2, 0.0);

  // Arrowhead sides and the arc's pieces.
  const bool sd1 = r->dimsd1(), sd2 = r->dimsd2();
  bool skip = sd1 && sd2 && !engine.textInside;
  engine.resolveArrowSides();
  engine.computeArrowDirections();
  engine.buildExtensionArcs(size, r->dimsoxd());
  if (!engine.arrowsInside && (arcLength || !userText || tmove != 2)) {
    if (r->dimtofl())
      engine.textPlacement = 1;
    else
      skip = true;
  }
  if (tmove == 1 && (engine.hasLeaderLine || engine.hasLanding)) {
    skip = false;
    engine.textPlacement = 1;
  }
  engine.trimArcAtArrows();
  addArcPieces(engine, entities, r, sd1, sd2, skip, !arcLength);

  // An outside text draws both arrowheads.
  if (!engine.textInside && engine.textPlacement == 1 && (arcLength || !userText)) {
    r->setDimsd1(false);
    r->setDimsd2(false);
  }
  if (engine.arrowsInside || !r->dimsoxd()) addArcArrowheads(engine, entities, r);

  // Texts and frames; a filled background behind an arc-length text
  // leaves room for its symbol.
  const int symbol = arcLength ? static_cast<QeArcLenRecomputorEngine&>(engine).arcSymbolPlacement : 2;
  if (text && !isInspection && r->dimtfill() != 0 && symbol >= 0 && symbol < 2) {
    const bool metric = database && database->getMEASUREMENT() == 1;
    text->setBackgroundScaleFactor(symbol == 0 ? (metric ? -1.1 : -1.25) : (metric ? -2.2 : -2.5));
  }
  addTexts(engine, text, label, rate, entities, r);
  afterTexts(text);

  // The arc point away from the text; the text's attachment.
  engine.moveArcLocationFromText();
  keepArcPoint();
  if (text) text->setAttachmentMovingLocation(attachmentPoint);
}

// ---------------------------------------------------------------------------
// Arc pieces and arrowheads, shared with arc-length dimensions

void QeDimRecomputor::addArcPieces(QeAngularRecomputorEngine& engine, QeDimEntityList& entities,
                                   const QeDbDimStyleRecord* r, bool suppressed1, bool suppressed2, bool skip,
                                   bool halvesHideExtensionArcs) const {
  auto arc = [&](double from, double to) { addDimArc(engine.arcCenter, engine.arcRadius, from, to, entities, r); };
  if (engine.hasExtensionArc1 && !(halvesHideExtensionArcs && suppressed1))
    arc(engine.extensionArc1.startAngle, engine.extensionArc1.endAngle);
  if (engine.hasExtensionArc2 && !(halvesHideExtensionArcs && suppressed2))
    arc(engine.extensionArc2.startAngle, engine.extensionArc2.endAngle);
  if (skip) return;
  const bool split = engine.textPlacement == 2;
  if ((suppressed1 || suppressed2) && engine.textInside) {
    // One half: from its free end up to the text.
    engine.computeTextGapAngles();
    if (!suppressed1)
      arc(engine.arcStartAngle, split ? engine.textGapFromAngle : engine.textGapToAngle);
    else if (!suppressed2)
      arc(split ? engine.textGapToAngle : engine.textGapFromAngle, engine.arcEndAngle);
  } else if (engine.textPlacement == 1) {
    if (engine.arrowsInside)
      arc(engine.arcStartAngle, engine.arcEndAngle);
    else
      arc(engine.startAngle, engine.endAngle);
  } else {
    arc(engine.arcStartAngle, engine.textCutAngle1);
    arc(engine.textCutAngle2, engine.arcEndAngle);
  }
}

void QeDimRecomputor::addArcArrowheads(const QeAngularRecomputorEngine& engine, QeDimEntityList& entities,
                                       const QeDbDimStyleRecord* r) const {
  // The base corners of a triangle run from the right of its direction, as
  // stored blocks have them.
  const QeGeVector3d back1 = -engine.arrow1Direction, back2 = -engine.arrow2Direction;
  addArrowhead1(engine.arrow1Point, engine.arrow1Direction, entities, r, &back1);
  addArrowhead2(engine.arrow2Point, engine.arrow2Direction, entities, r, &back2);
}
