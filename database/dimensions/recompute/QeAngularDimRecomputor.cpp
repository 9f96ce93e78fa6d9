// Angular dimensions: the angle at a vertex given by three points, or
// between two lines. The block holds landing or leader lines of a moved
// text, the extension lines, arc pieces beyond the ends, the dimension arc
// (whole or around the text), the arrowheads, the text with its frame or
// inspection parts, an arc on to a moved text, and the definition points.

#include <cmath>

#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "database/dimensions/recompute/engines/QeAngularRecomputorEngine.h"
#include "database/dimensions/recompute/engines/QeEngineGeometry.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"
#include "kernel/QeUnitsFormatter.h"

using namespace qedimgeom;

namespace {

// Recomputes angular dimensions given by three points or by two lines: getDimParams copies the
// definition points, updateMeasurement stores the angle in radians, formatMeasurement turns it
// into text, and buildBlock fills an engine and hands it to buildArcBlock. These steps share the
// point fields, so the points must be loaded first. In the two-line form the same four fields hold
// the ends of the lines, and dimArcPoint holds the arc point. Building may move the arc point, and
// setDimParams writes it back.
const QeDb3PointAngularDimension* threePointOf(const QeDbDimension* dimension) {
  const auto* angular = dynamic_cast<const QeDb3PointAngularDimension*>(dimension);
  if (!angular) QeThrowNotThatKindOfClass(dimension->classDescriptor(), QeDb3PointAngularDimension::desc());
  return angular;
}

const QeDb2LineAngularDimension* twoLineOf(const QeDbDimension* dimension) {
  const auto* angular = dynamic_cast<const QeDb2LineAngularDimension*>(dimension);
  if (!angular) QeThrowNotThatKindOfClass(dimension->classDescriptor(), QeDb2LineAngularDimension::desc());
  return angular;
}

// Missing data, a value of another type and zero all mean no extension arc.
bool angularExtension(const QeDbDimension* dimension) {
  const QeResBufPtr value = qedimValueAfterMarker(dimension, u"ACAD_DSTYLE_DIMANGULAR_EXTENSION", 387);
  return value && value->restype() == 1070 && value->getInt16() != 0;
}

QeGePoint3d flat(const QeGePoint3d& p) { return QeGePoint3d(p.x, p.y, 0.0); }

}  // namespace

// ---------------------------------------------------------------------------
// Parameters and measurement

void Qe3PointAngularDimRecomputor::getDimParams(const QeDbDimension* dimension,
                                                const QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::getDimParams(dimension, context);
  const QeDb3PointAngularDimension* angular = threePointOf(dimension);
  firstExtPoint = angular->xLine1Point();
  secondExtPoint = angular->xLine2Point();
  vertexPoint = angular->centerPoint();
  // Of these points only the arc point varies with the context; the other three come from the
  // dimension itself.
  defPoint = context ? context->firstPoint() : angular->arcPoint();
  hasAngularExtension = angularExtension(dimension);
}

void Qe3PointAngularDimRecomputor::setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::setDimParams(dimension, context);
  qedimWriteArcPoint(const_cast<QeDb3PointAngularDimension*>(threePointOf(dimension)), context, defPoint);
}

void Qe2LineAngularDimRecomputor::getDimParams(const QeDbDimension* dimension,
                                               const QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::getDimParams(dimension, context);
  const QeDb2LineAngularDimension* angular = twoLineOf(dimension);
  dimArcPoint = context ? context->firstPoint() : angular->arcPoint();
  // The first line runs from firstExtPoint to secondExtPoint, the second from vertexPoint to
  // defPoint. So vertexPoint is not the crossing here; computeLineGeometry finds that.
  firstExtPoint = angular->xLine1Start();
  secondExtPoint = angular->xLine1End();
  vertexPoint = angular->xLine2Start();
  defPoint = angular->xLine2End();
  hasAngularExtension = angularExtension(dimension);
}

void Qe2LineAngularDimRecomputor::setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::setDimParams(dimension, context);
  qedimWriteArcPoint(const_cast<QeDb2LineAngularDimension*>(twoLineOf(dimension)), context, dimArcPoint);
}

void Qe3PointAngularDimRecomputor::updateMeasurement(const QeDbDimStyleRecord*) {
  Qe3PointAngularRecomputorEngine engine;
  engine.load(vertexPoint, defPoint, firstExtPoint, secondExtPoint, QeGeMatrix3d::worldToPlane(normal));
  measurement = engine.measure();
}

// Finds the crossing and the two directions that bound the quadrant with the arc point,
// counterclockwise from first to second. They keep the lengths of the lines, which buildBlock
// tests for zero. exchanges counts how often the lines changed places: first starts out on the
// second line, so an odd count means it now lies on the first.
Qe2LineAngularDimRecomputor::LineGeometry Qe2LineAngularDimRecomputor::computeLineGeometry() const {
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  const QeGePoint3d start1 = flat(toPlane * firstExtPoint), end1 = flat(toPlane * secondExtPoint);
  const QeGePoint3d start2 = flat(toPlane * vertexPoint), end2 = flat(toPlane * defPoint);
  const QeGePoint3d arc = flat(toPlane * dimArcPoint);
  LineGeometry g;
  QeGeVector3d a = start2 - end2, b = end1 - start1;
  if (!intersectLines(end2, a, start1, b, g.vertex)) {
    // Parallel lines: an end of the first line stands for the crossing.
    g.vertex = end2.isEqualTo(end1) || start2.isEqualTo(end1) ? end1 : start1;
  }
  g.radius = arc.distanceTo(g.vertex);
  if (ccwAngle(a, b) > M_PI) {
    std::swap(a, b);
    ++g.exchanges;
  }
  // Moves to the neighbouring quadrant: a at 0 and b at 120 degrees become 120 and 180, so the
  // angle of 120 turns into 60.
  auto quarterTurn = [&]() {
    const QeGeVector3d keep = a;
    a = b;
    b = -keep;
    ++g.exchanges;
  };
  if (ccwAngle(a, b) > M_PI / 2.0) quarterTurn();
  // The quadrant, of the four the lines make, that holds the arc point.
  const QeGeVector3d at = arc - g.vertex;
  auto holds = [&]() { return a.crossProduct(at).z >= 0.0 && at.crossProduct(b).z >= 0.0; };
  // The tries go to the opposite quadrant, a neighbour, then that one's opposite, which covers all
  // four. With a at 0, b at 90 and the arc point at 315 degrees, 0 to 90 and 180 to 270 fail, and
  // the quarter turn gives 270 to 360.
  if (!holds()) {
    a = -a;
    b = -b;
    if (!holds()) {
      quarterTurn();
      if (!holds()) {
        a = -a;
        b = -b;
      }
    }
  }
  g.first = a;
  g.second = b;
  return g;
}

void Qe2LineAngularDimRecomputor::updateMeasurement(const QeDbDimStyleRecord*) {
  const LineGeometry g = computeLineGeometry();
  // Can exceed a right angle: lines crossing at 60 degrees measure 120 when the arc point lies in
  // a wide quadrant.
  measurement = g.first.angleTo(g.second);
}

// ---------------------------------------------------------------------------
// Angle text

QeString Qe3PointAngularDimRecomputor::formatValue(double value, const QeDimNumberStyle& style) const {
  const bool leading = style.zeroSuppression & 1;
  const bool trailing = style.zeroSuppression & 2;
  auto decimal = [&](double v, const char16_t* unit) {
    return qedbDimFormatDecimal(v, style.decimals, 0.0, leading, trailing, style.separator) + unit;
  };
  switch (style.units) {
    case 0:
    case 4:
      // %%d is the text code of the degree sign; a quarter turn gives 90 here and 100 in case 2.
      return decimal(value * 180.0 / M_PI, u"%%d");
    case 1: {
      QeString text = QeUnitsFormatter::formatAngle(value, QeUnitsFormatter::kDegMinSec, style.decimals, 0, false);
      text.replace(u"d", u"%%d");
      return text;
    }
    case 2:
      return decimal(value * 200.0 / M_PI, u"g");
    case 3:
      return decimal(value, u"r");
    default:
      return QeString();
  }
}

QeString Qe3PointAngularDimRecomputor::formatMeasurement(const QeDbDimStyleRecord* r) {
  const int units = r->dimaunit();
  const int precision = r->dimadec() == -1 ? r->dimdec() : r->dimadec();
  // Degree and grad tolerances are brought to radians to match the measurement: 0.5 degrees
  // becomes about 0.0087 before both go to toleranceText.
  const double toRadians = units == 0 || units == 1 ? M_PI / 180.0 : units == 2 ? M_PI / 200.0 : 1.0;
  const double minus = r->dimtm() * toRadians, plus = r->dimtp() * toRadians;
  const bool hasMarker = dimensionText.find(u"<>") >= 0;
  QeString result;
  // Text without <> replaces the measurement whole; otherwise the measurement goes in its place,
  // so "<> REF" may read "45%%d REF".
  if (!dimensionText.isEmpty() && !hasMarker) {
    result = dimensionText;
  } else {
    QeString text = toleranceText(r->dimlim(), r->dimtol(), measurement, units, minus, plus, r->dimazin(),
                                  r->dimtfac(), precision, 0.0, static_cast<char16_t>(r->dimdsep()), 0,
                                  scaledDimtxt(r), r->dimazin(), precision, r->dimpost());
    // Added before the text is put in place of <>, so the alignment code travels with the
    // measurement.
    if (r->dimtolj() != 0) {
      QeString prefix;
      text = prefix.format(u"\\A%i;", static_cast<int>(r->dimtolj())) + text;
    }
    result = hasMarker ? dimensionText : text;
    if (hasMarker) result.replace(u"<>", text.c_str());
  }
  result.replace(u"\\X", u"\\P");
  return result;
}

void Qe3PointAngularDimRecomputor::addTextExtensionArc(QeAngularRecomputorEngine& engine, QeDimEntityList& entities,
                                                       const QeDbDimStyleRecord* r) {
  // extendArcToText comes last in the test: it is called just for a text the user placed with the
  // extension switched on, and the angles are read only after it succeeds.
  if (isTextUserPositioned && hasAngularExtension && engine.extendArcToText(r->dimtmove() != 0))
    addDimArc(engine.arcCenter, engine.arcRadius, engine.textExtensionStartAngle, engine.textExtensionEndAngle,
              entities, r);
}

// ---------------------------------------------------------------------------
// Block building

void Qe3PointAngularDimRecomputor::buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* r) {
  Qe3PointAngularRecomputorEngine engine;
  engine.load(vertexPoint, defPoint, firstExtPoint, secondExtPoint, QeGeMatrix3d::worldToPlane(normal));
  horizontalAxes(engine.textXAxis, engine.textYAxis);
  // defPoint goes in by reference and comes back as the arc point kept by buildArcBlock. The
  // callback adds the extension arc after the texts, but before the arc location is moved away
  // from them.
  buildArcBlock(engine, entities, r, defPoint, [&](const QeSmartPtr<QeDbMText>&) {
    addTextExtensionArc(engine, entities, r);
  });
  const QeDbObjectId layer = defpointsLayerId();
  for (const QeGePoint3d& p : {engine.vertex, engine.extLine1Point, engine.extLine2Point, engine.arcLocation})
    addDefinitionPoint(p, layer, entities);
}

void Qe2LineAngularDimRecomputor::buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* r) {
  const QeDbObjectId layer = defpointsLayerId();
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  const QeGePoint3d lineEnd2 = flat(toPlane * defPoint), lineStart2 = flat(toPlane * vertexPoint);
  const QeGePoint3d lineStart1 = flat(toPlane * firstExtPoint), lineEnd1 = flat(toPlane * secondExtPoint);
  const QeGePoint3d arc = flat(toPlane * dimArcPoint);
  // The arc comes first because the closing loop replaces entry 0 with the location left by the
  // build.
  const QeGePoint3d definitionPoints[] = {arc, lineStart2, lineStart1, lineEnd1, lineEnd2};

  Qe2LineAngularRecomputorEngine engine;
  LineGeometry g = computeLineGeometry();
  // A line of no length: nothing to draw but the definition points.
  if (g.first.length() <= 1e-10 || g.second.length() <= 1e-10) {
    for (const QeGePoint3d& p : definitionPoints) addDefinitionPoint(p, layer, entities);
    return;
  }
  // The arc passes through a text the user placed: vertex (0,0) and text (3,4) give radius 5.
  // textPosition is already in plane coordinates, so it is only flattened.
  if (isTextUserPositioned && r->dimtmove() == 0) g.radius = g.vertex.distanceTo(flat(textPosition));
  // Puts the second line's direction back in first after an odd count; the calls of origin below
  // pair arc ends with lines in that order.
  if (g.exchanges % 2) std::swap(g.first, g.second);
  const QeGePoint3d& v = g.vertex;
  engine.startAngle = angleOf(g.first);
  engine.endAngle = angleOf(g.second);
  engine.dimLineStart = v + unit(g.first) * g.radius;
  engine.dimLineEnd = v + unit(g.second) * g.radius;
  engine.arcRadius = engine.firstExtDistance = g.radius;
  horizontalAxes(engine.textXAxis, engine.textYAxis);

  // Each extension line starts at the nearest point of its line (the later
  // on a tie); an arc end on the line's own segment needs none, and takes
  // the segment's end on its side.
  auto origin = [&](const QeGePoint3d& end, const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& sameSide,
                    const QeGePoint3d& otherSide, QeGePoint3d& out, bool& draw) {
    // On the segment the two distances add up to its length: for (0,0) to (10,0) an end at (4,0)
    // gives 4 + 6 - 10 = 0, while (12,0) gives 4 and goes on to the search below.
    if (std::fabs(end.distanceTo(a) + end.distanceTo(b) - a.distanceTo(b)) < 1e-6) {
      out = (end - v).isCodirectionalTo(sameSide - v) ? sameSide : otherSide;
      draw = false;
      return;
    }
    double best = end.distanceTo(a);
    out = a;
    // The crossing competes too: for a line from (10,0) to (20,0), crossing (0,0) and arc end
    // (-3,0), it wins with distance 3 against 13 and 23.
    for (const QeGePoint3d& p : {b, v})
      if (end.distanceTo(p) <= best) {
        best = end.distanceTo(p);
        out = p;
      }
  };
  origin(engine.dimLineStart, lineEnd2, lineStart2, lineEnd2, lineStart2, engine.extLine1Point, engine.drawExtLine1);
  origin(engine.dimLineEnd, lineEnd1, lineStart1, lineStart1, lineEnd1, engine.extLine2Point, engine.drawExtLine2);
  // No load call fills this engine, so these are set by hand before buildArcBlock, which reads and
  // moves arcLocation.
  engine.vertex = v;
  engine.arcLocation = arc;

  buildArcBlock(engine, entities, r, dimArcPoint, [&](const QeSmartPtr<QeDbMText>&) {
    addTextExtensionArc(engine, entities, r);
  });
  for (std::size_t i = 0; i < std::size(definitionPoints); ++i)
    addDefinitionPoint(i == 0 ? engine.arcLocation : definitionPoints[i], layer, entities);
}
