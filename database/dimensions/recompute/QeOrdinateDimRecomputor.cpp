// Ordinate dimensions: the X or Y distance of a feature from an origin,
// shown as a text at the end of a leader that runs from the feature. The
// block holds one or three leader lines (with a jog), the text with its
// frame and three definition points.

#include <cmath>

#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"

namespace {

const QeGeVector3d kZ(0.0, 0.0, 1.0);

QeGeVector3d turned(const QeGeVector3d& v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return QeGeVector3d(v.x * c - v.y * s, v.x * s + v.y * c, 0.0);
}

const QeDbOrdinateDimension* ordinateOf(const QeDbDimension* dimension) {
  const QeDbOrdinateDimension* ordinate = dynamic_cast<const QeDbOrdinateDimension*>(dimension);
  if (!ordinate) QeThrowNotThatKindOfClass(dimension->classDescriptor(), QeDbOrdinateDimension::desc());
  return ordinate;
}

bool samePoint(const QeGePoint3d& a, const QeGePoint3d& b) {
  return std::fabs(a.x - b.x) <= 1e-10 && std::fabs(a.y - b.y) <= 1e-10 && std::fabs(a.z - b.z) <= 1e-10;
}

// Crossings of the segment with the two sides of the box across axis `u`
// (0 x, 1 y); a point already found is not added again.
void crossSides(const QeGePoint3d& start, const QeGePoint3d& end, const QeGeExtents3d& box, int u,
                std::vector<QeGePoint3d>& points) {
  const int v = 1 - u;
  QeGePoint3d a = start, b = end;
  if (a[u] > b[u]) std::swap(a, b);
  const double run = b[u] - a[u];
  if (run <= 1e-10) return;
  for (const double side : {box.minPoint()[u], box.maxPoint()[u]}) {
    if (side < a[u] || side > b[u]) continue;
    const double at = a[v] + (b[v] - a[v]) * (side - a[u]) / run;
    if (at < box.minPoint()[v] || at > box.maxPoint()[v]) continue;
    QeGePoint3d p;
    p[u] = side;
    p[v] = at;
    bool known = false;
    for (const QeGePoint3d& q : points) known = known || samePoint(p, q);
    if (!known) points.push_back(p);
  }
}

}  // namespace

std::vector<QeGePoint3d> qedimSegmentBoxIntersections(const QeGePoint3d& start, const QeGePoint3d& end,
                                                      const QeGeExtents3d& box) {
  std::vector<QeGePoint3d> points;
  crossSides(start, end, box, 0, points);
  crossSides(start, end, box, 1, points);
  return points;
}

void QeOrdinateDimRecomputor::getDimParams(const QeDbDimension* dimension,
                                           const QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::getDimParams(dimension, context);
  const QeDbOrdinateDimension* ordinate = ordinateOf(dimension);
  featureLocation = ordinate->definingPoint();
  // A scale keeps its own leader end and origin.
  leaderEndPoint = context ? context->auxPoint() : ordinate->leaderEndPoint();
  isXOrdinate = ordinate->isUsingXAxis();
  defPoint = context ? context->firstPoint() : ordinate->origin();
}

void QeOrdinateDimRecomputor::setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  QeDimRecomputor::setDimParams(dimension, context);
  QeDbOrdinateDimension* ordinate = const_cast<QeDbOrdinateDimension*>(ordinateOf(dimension));
  ordinate->setDefiningPoint(featureLocation);
  if (!context || context->isDefault()) {
    ordinate->setLeaderEndPoint(leaderEndPoint);
    ordinate->setOrigin(defPoint);
  }
  if (context) {
    context->setAuxPoint(leaderEndPoint);
    context->setFirstPoint(defPoint);
  }
  ordinate->setUsingXAxis(isXOrdinate);
}

void QeOrdinateDimRecomputor::updateMeasurement(const QeDbDimStyleRecord*) {
  const QeGeMatrix3d toPlane = QeGeMatrix3d::rotation(horizontalRotation, kZ) * QeGeMatrix3d::worldToPlane(normal);
  const QeGePoint3d p = toPlane * featureLocation;
  const QeGePoint3d o = toPlane * defPoint;
  measurement = (isXOrdinate ? std::fabs(p.x - o.x) : std::fabs(p.y - o.y)) * linearScale;
}

void QeOrdinateDimRecomputor::buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* r) {
  // 1. Points in the plane; the leader end keeps its elevation.
  double gap = scaledDimgap(r);
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  QeGePoint3d F = toPlane * featureLocation;
  QeGePoint3d L = toPlane * leaderEndPoint;
  QeGePoint3d O = toPlane * defPoint;
  const double elevation = L.z;
  F.z = L.z = O.z = 0.0;
  const QeGeVector3d xAxis = turned(QeGeVector3d(1.0, 0.0, 0.0), -horizontalRotation);
  const QeGeVector3d yAxis = turned(QeGeVector3d(0.0, 1.0, 0.0), -horizontalRotation);

  // 2. The leader runs across the measured axis, from the text towards the feature.
  const int move = r->dimtmove();
  QeGeVector3d D = isXOrdinate ? yAxis : xAxis;
  const QeGePoint3d R = isTextUserPositioned && move != 2 ? QeGePoint3d(textPosition.x, textPosition.y, 0.0) : L;
  const double side = (R - F).dotProduct(D);
  if (side > 0.0 || (isTextUserPositioned && std::fabs(side) <= 1e-10)) D = -D;

  // 3. The leader frame: D along +x, turning about the leader end.
  const double a = std::atan2(D.y, D.x);
  const QeGeMatrix3d M = QeGeMatrix3d::rotation(-a, kZ, L);
  const QeGeMatrix3d Minv = QeGeMatrix3d::rotation(a, kZ, L);
  QeGePoint3d L2 = M * L;
  const QeGePoint3d F2 = M * F;

  // 4. The jog steps two arrow sizes towards the feature.
  const int tad = r->dimtad();
  const double s = 2.0 * scaledDimasz(r);
  const bool textAbove = tad > 0 && std::fabs(textRotation) <= 1e-10;
  QeGePoint3d A(L2.x + s, L2.y, L2.z);
  QeGePoint3d B(A.x, F2.y, L2.z);

  // 5. and 6. The text, measured.
  QeRecomputorEngine engine;
  engine.setTextPlacement(r->dimjust(), tad, gap);
  gap = std::fabs(gap);
  QeSmartPtr<QeDbMText> text = createDimensionText(r);
  engine.textPosition = QeGePoint3d(textPosition.x, textPosition.y, 0.0);
  engine.measureText(text.get(), false);

  // 7. An inspection dimension's label and rate beside the value.
  QeSmartPtr<QeDbMText> label, rate;
  prepareInspection(engine, text.get(), label, rate, r);

  // 8. An X ordinate's text runs along its leader unless it is rotated.
  QeGeVector3d T = (!isXOrdinate || std::fabs(textRotation) > 1e-10) ? xAxis : yAxis;
  T = turned(T, textRotation);
  // The side of the leader the text stands on: below it for DIMTAD 4, in
  // the default place and when the user put the text, so that a text put
  // where the layout placed it keeps its leader.
  const QeGeVector3d up = turned(T, M_PI / 2.0) * (tad == 4 ? -1.0 : 1.0);

  double w = 0.0;
  if (text) {
    const double h = engine.textHeightValue(true);
    // 9. At its default place the text's box touches the leader end on
    // the side away from the feature.
    if (!isTextUserPositioned) {
      const double b = std::atan2(T.y, T.x);
      const QeGeMatrix3d Mt = QeGeMatrix3d::rotation(-b, kZ, L);
      const QeGeMatrix3d MtInv = QeGeMatrix3d::rotation(b, kZ, L);
      const QeGeVector3d Dt = Mt * D;
      text->setLocation(L);
      w = engine.textWidthValue(false);
      const QeGeExtents3d box(QeGePoint3d(L.x - (w / 2.0 + gap), L.y - h / 2.0, 0.0),
                              QeGePoint3d(L.x + (w / 2.0 + gap), L.y + h / 2.0, 0.0));
      const double diagonal = (box.maxPoint() - box.minPoint()).length();
      const std::vector<QeGePoint3d> hits = qedimSegmentBoxIntersections(L, L + Dt * (1.1 * diagonal), box);
      if (hits.size() == 1) {
        const QeGePoint3d q = MtInv * QeGePoint3d(hits[0].x, hits[0].y, 0.0);
        textPosition.x = L.x + (L.x - q.x);
        textPosition.y = L.y + (L.y - q.y);
        if (textAbove) {
          textPosition += up * (h / 2.0);
          if (engine.isTextFramed) textPosition += up * gap;
        }
      }
    }
    text->setLocation(QeGePoint3d(textPosition.x, textPosition.y, 0.0));
    text->setDirection(T);
    engine.textDirection = T;
    engine.textPosition = textPosition;

    // 10a. A user-placed text pulls the leader end to the edge of its box
    // nearest the feature.
    if (isTextUserPositioned && move != 2) {
      const QeGePoint3d c(textPosition.x, textPosition.y, 0.0);
      const QeGeVector3d t = text->direction();
      const double b = std::atan2(t.y, t.x);
      const QeGeMatrix3d Mt = QeGeMatrix3d::rotation(-b, kZ, c);
      const QeGeMatrix3d MtInv = QeGeMatrix3d::rotation(b, kZ, c);
      const QeGeVector3d Dt = Mt * D;
      w = engine.textWidthValue(false);
      const QeGeExtents3d box(QeGePoint3d(c.x - (w / 2.0 + gap), c.y - h / 2.0, 0.0),
                              QeGePoint3d(c.x + (w / 2.0 + gap), c.y + h / 2.0, 0.0));
      const double k = 1.1 * (box.maxPoint() - box.minPoint()).length();
      double nearest = 1e300;
      for (const QeGePoint3d& hit : qedimSegmentBoxIntersections(c - Dt * k, c + Dt * k, box)) {
        const QeGePoint3d back = MtInv * QeGePoint3d(hit.x, hit.y, 0.0);
        const double distance = back.distanceTo(F);
        if (distance <= nearest) {
          nearest = distance;
          L = back;
        }
      }
      if (textAbove) {
        L -= up * (h / 2.0);
        if (engine.isTextFramed) L -= up * gap;
      }
      engine.textDirection = t;
    }
  }
  // 10c. Without a text entity a user-placed text keeps the stored leader end.
  if (isTextUserPositioned) {
    leaderEndPoint = QeGeMatrix3d::planeToWorld(normal) * QeGePoint3d(L.x, L.y, elevation);
    L2 = M * L;
    A = QeGePoint3d(L2.x + s, L2.y, L2.z);
    B = QeGePoint3d(A.x, F2.y, L2.z);
  }

  // 11. The jog stays at least one step before the feature.
  B.x += s;
  if (F2.x - B.x < s) B.x = F2.x - s;
  if (textAbove) L2.x -= w + gap;

  // 12. Leader lines, built in the leader frame.
  const double exo = scaledDimexo(r);
  auto addLeader = [&](const QeGePoint3d& from, const QeGePoint3d& to) {
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setColor(r->dimclre());
    line->setLineWeight(static_cast<std::int16_t>(r->dimlwe()));
    line->setStartPoint(from);
    line->setEndPoint(to);
    line->setLinetype(extLine2LinetypeId);
    line->setLinetypeScale(linetypeScale);
    line->transformBy(Minv);
    line->setTransparency(transparency);
    entities.push_back(line);
  };
  const QeGePoint3d featureEnd(F2.x - exo, F2.y, F2.z);
  if (std::fabs(A.y - B.y) <= 1e-10 && std::fabs(A.y - L2.y) <= 1e-10) {
    addLeader(featureEnd, L2);
  } else {
    if (isFixedExtLine && std::fabs(B.x - F2.x) > exo + fixedExtLineLength)
      addLeader(QeGePoint3d(B.x + fixedExtLineLength, B.y, B.z), B);
    else
      addLeader(featureEnd, B);
    addLeader(B, A);
    addLeader(A, L2);
  }

  // 13. The text and its frame, or the inspection frame and its parts.
  if (text) {
    const QeGeVector3d t = text->direction();
    if (isInspection) engine.textAngle = std::atan2(t.y, t.x);
    addTexts(engine, text, label, rate, entities, r);
  }

  // 14. Definition points: feature, leader end, origin.
  const QeDbObjectId layer = defpointsLayerId();
  addDefinitionPoint(F, layer, entities);
  addDefinitionPoint(L, layer, entities);
  addDefinitionPoint(O, layer, entities);
}
