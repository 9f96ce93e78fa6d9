// Arc-length dimensions: the length of a circular arc given by its centre
// and ends, on a dimension arc through the arc point. The block holds
// landing or leader lines of a moved text, the extension lines, arc pieces
// beyond the ends, the dimension arc, the arrowheads, the text with its
// frame or inspection parts, the arc symbol, a leader to the measured arc
// and four definition points.

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "database/dimensions/recompute/engines/QeArcLenRecomputorEngine.h"
#include "database/dimensions/recompute/engines/QeEngineGeometry.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"

using namespace qedimgeom;

namespace {

const QeDbArcDimension* arcOf(const QeDbDimension* dimension) {
  const auto* arc = dynamic_cast<const QeDbArcDimension*>(dimension);
  if (!arc) QeThrowNotThatKindOfClass(dimension->classDescriptor(), QeDbArcDimension::desc());
  return arc;
}

QeGePoint3d flat(const QeGePoint3d& p) { return QeGePoint3d(p.x, p.y, 0.0); }

}  // namespace

void QeArcDimRecomputor::getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::getDimParams(dimension, context);
  const QeDbArcDimension* arc = arcOf(dimension);
  dimArcPoint = context ? context->firstPoint() : arc->arcPoint();
  firstExtPoint = arc->xLine1Point();
  secondExtPoint = arc->xLine2Point();
  measuredArcCenter = arc->centerPoint();
  withLeader = arc->hasLeader();
  arcSymbolPlacement = dimension->dimarcsym();
}

void QeArcDimRecomputor::setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::setDimParams(dimension, context);
  qedimWriteArcPoint(const_cast<QeDbArcDimension*>(arcOf(dimension)), context, dimArcPoint);
}

void QeArcDimRecomputor::updateMeasurement(const QeDbDimStyleRecord*) {
  // The length along the measured arc, wherever the dimension arc runs.
  QeArcLenRecomputorEngine engine;
  engine.load(measuredArcCenter, dimArcPoint, firstExtPoint, secondExtPoint, QeGeMatrix3d::worldToPlane(normal));
  measurement = engine.measure() * linearScale;
}

void QeArcDimRecomputor::buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* r) {
  QeArcLenRecomputorEngine engine;
  engine.load(measuredArcCenter, dimArcPoint, firstExtPoint, secondExtPoint, QeGeMatrix3d::worldToPlane(normal));
  horizontalAxes(engine.textXAxis, engine.textYAxis);
  engine.arcSymbolPlacement = arcSymbolPlacement;
  buildArcBlock(engine, entities, r, dimArcPoint, [&](const QeSmartPtr<QeDbMText>& text) {
    if (!text) return;
    addArcSymbol(engine, text.get(), entities, r);
    if (withLeader && engine.sweepAngle > M_PI / 2.0 && engine.firstExtDistance < engine.arcRadius)
      addLeaderToMeasuredArc(engine, text.get(), entities, r);
  });
  const QeDbObjectId layer = defpointsLayerId();
  for (const QeGePoint3d& p : {engine.vertex, engine.extLine1Point, engine.extLine2Point, engine.arcLocation})
    addDefinitionPoint(p, layer, entities);
}

// The symbol before or above the text, turned with it.
void QeArcDimRecomputor::addArcSymbol(QeArcLenRecomputorEngine& engine, const QeDbMText* text,
                                      QeDimEntityList& entities, const QeDbDimStyleRecord* r) const {
  if (arcSymbolPlacement < 0 || arcSymbolPlacement >= 2) return;
  engine.placeArcSymbol(text);
  QeSmartPtr<QeDbArc> symbol = QeDbArc::createObject();
  symbol->setCenter(engine.symbolCenter);
  symbol->setRadius(engine.symbolRadius);
  symbol->setStartAngle(engine.symbolStartAngle);
  symbol->setEndAngle(engine.symbolEndAngle);
  symbol->setLineWeight(static_cast<std::int16_t>(r->dimlwd()));
  symbol->setColor(text->color());
  symbol->setTransparency(transparency);
  entities.push_back(symbol);
}

// From the middle of the text box's side nearest the centre to the
// measured arc, with an arrowhead there.
void QeArcDimRecomputor::addLeaderToMeasuredArc(QeArcLenRecomputorEngine& engine, const QeDbMText* text,
                                                QeDimEntityList& entities, const QeDbDimStyleRecord* r) const {
  engine.computeTextBox(false);
  const QeGePoint3d lo = engine.textBox.minPoint(), hi = engine.textBox.maxPoint();
  const QeGePoint3d c = flat(engine.textPosition);
  const double rotation = text->rotation();
  auto turnedAboutText = [&](double x, double y) {
    const QeGeVector3d v = turned(QeGeVector3d(x - c.x, y - c.y, 0.0), rotation);
    return QeGePoint3d(c.x + v.x, c.y + v.y, 0.0);
  };
  const double mx = (lo.x + hi.x) / 2.0, my = (lo.y + hi.y) / 2.0;
  const QeGePoint3d sides[] = {turnedAboutText(lo.x, my), turnedAboutText(mx, hi.y), turnedAboutText(hi.x, my),
                               turnedAboutText(mx, lo.y)};
  QeGePoint3d s = sides[0];
  for (const QeGePoint3d& p : sides)
    if (p.distanceTo(engine.arcCenter) < s.distanceTo(engine.arcCenter)) s = p;
  const QeGeVector3d u = unit(engine.arcCenter - c);
  const double reach = engine.arcRadius - engine.firstExtDistance;
  QeGePoint3d t = c + u * reach;
  if (engine.textPlacement == 1 && engine.textInside) {
    // A text on an unbroken arc: the leader starts at its box (beyond the
    // frame of a framed text).
    const double gap = scaledDimgap(r);
    if (gap < -1e-10) s = s - u * gap;
    t = s + u * reach;
  }
  addDimLine(s, t, entities, r);
  addArrowhead1(t, unit(s - t), entities, r);
}
