#include "database/dimensions/QeDbLeader.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbVersion.h"
#include "database/dimensions/QeDbDimStyleNames.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/text/QeDbMText.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "kernel/QeError.h"

namespace {

QeRxObjectPtr makeLeader() { return QeRxObjectPtr(QeObjectWithImpl<QeDbLeader, QeDbLeaderImpl>::createInstance()); }

QeDbLeaderImpl* leaderOf(const QeDbObject* o) { return static_cast<const QeDbLeader*>(o)->leaderImpl(); }

// The point moved onto the plane through `origin` with `normal`.
QeGePoint3d projected(const QeGePoint3d& point, const QeGePoint3d& origin, const QeGeVector3d& normal) {
  QeGeVector3d n = normal;
  if (n.isZeroLength()) return point;
  n.normalize();
  return point - n * (point - origin).dotProduct(n);
}

bool onPlane(const QeGePoint3d& point, const QeGePoint3d& origin, const QeGeVector3d& normal) {
  return projected(point, origin, normal).isEqualTo(point);
}

bool isFrame(const QeDbObject* object) {
  QeRxClass* frame = qedbClassByName(QeString(u"AcDbFcf"));
  QeRxClass* cls = object->classDescriptor();
  return frame && cls && cls->inheritsFrom(frame);
}

constexpr double kHookMin = 0.2617993877991494;  // 15 degrees
constexpr double kHookMax = 2.8797932657906435;  // 165 degrees

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbLeader, QeDbCurve, u"AcDbLeader", makeLeader)

void QeDbLeaderImpl::updateHookLine() {
  m_hasHookLine = false;
  const std::size_t n = m_vertices.size();
  if (m_annotationType > 1 || m_isSplined || n < 2) return;
  const QeGeVector3d back = m_vertices[n - 2] - m_vertices[n - 1];
  if (back.isZeroLength() || m_xDirection.isZeroLength()) return;
  const double angle = back.angleTo(m_xDirection);
  m_hasHookLine = angle > kHookMin && angle < kHookMax;
}

namespace {
// Releases 13 and 14 look for the leader's arrowhead among the DSTYLE
// overrides by name: under 6 with DIMSAH on, else under 5.
int arrowNameCode(const QeDbLeader* leader) {
  return QeDimOverrides::dimsah(leader->leaderImpl()->m_dimStyleId, leader) ? 6 : 5;
}
}  // namespace

void QeDbLeaderImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  DimStyleRef<QeDbEntityImpl>::saveRoundTripData(object, saveArg, version);
  auto* leader = dynamic_cast<QeDbLeader*>(object);
  if (!leader) throw QeError(eQeNotThatKindOfClass);
  if (version < QeDbVersion::kAC1012) {
    if (database()) QeDbEntity::decomposeToAnonymousBlock(leader, version, true);
    return;
  }
  if (version > QeDbVersion::kAC1014) return;
  QeString name = arrowheadBlockName(QeDimOverrides::dimldrblk(m_dimStyleId, leader));
  name.toUpperInPlace();
  QeResBufPtr value = QeResBuf::newString(1000, name);
  writeDimVarOverride(leader, arrowNameCode(leader), value.get());
  // Bookkeeping for the file, no change of the drawing.
  clearFlags(QeDbObjectFlags::kGraphicsModified);
}

void QeDbLeaderImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  DimStyleRef<QeDbEntityImpl>::restoreRoundTripData(object, loadArg, version);
  auto* leader = dynamic_cast<QeDbLeader*>(object);
  if (leader && version <= QeDbVersion::kAC1014 && !hasDimldrblkOverride(leader)) {
    QeResBufPtr named = findDimVarOverride(leader, arrowNameCode(leader));
    if (named && database()) {
      setDimldrblkOverride(leader, arrowheadBlockIdByName(database(), named->getString()), false);
      clearFlags(QeDbObjectFlags::kGraphicsModified);
    }
  }
  // A box the file holds is kept; a text not laid out yet says nothing.
  if (m_annotationType != 0 || m_annotationId.isNull()) return;
  if (m_annotationHeight != 0.0 || m_annotationWidth != 0.0) return;
  QeDbObjectPtr annotation;
  if (m_annotationId.openObject(annotation, QeDb::kForRead) != 0) return;
  if (QeSmartPtr<QeDbMText> text = QeDbMText::cast(annotation.get())) {
    m_annotationHeight = text->actualHeight();
    m_annotationWidth = text->actualWidth();
  }
}

QeDbLeader::QeDbLeader(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDbLeader::~QeDbLeader() = default;

QeSmartPtr<QeDbLeader> QeDbLeader::createObject() { return qedbCreateObject<QeDbLeader>(); }

QeGeVector3d QeDbLeader::normal() const {
  checkOpenForRead();
  return leaderImpl()->m_normal;
}

int QeDbLeader::numVertices() const {
  checkOpenForRead();
  return static_cast<int>(leaderImpl()->m_vertices.size());
}

bool QeDbLeader::appendVertex(const QeGePoint3d& point) {
  checkOpenForWrite();
  QeDbLeaderImpl* l = leaderImpl();
  const QeGePoint3d p = projected(point, l->m_planeOrigin, l->m_normal);
  if (!l->m_vertices.empty() && p.isEqualTo(l->m_vertices.back())) return false;
  l->m_vertices.push_back(p);
  return true;
}

void QeDbLeader::removeLastVertex() {
  checkOpenForWrite();
  if (!leaderImpl()->m_vertices.empty()) leaderImpl()->m_vertices.pop_back();
}

QeGePoint3d QeDbLeader::vertexAt(int index) const {
  checkOpenForRead();
  const auto& v = leaderImpl()->m_vertices;
  if (index < 0 || static_cast<std::size_t>(index) >= v.size()) throw QeError(eQeInvalidIndex);
  return v[static_cast<std::size_t>(index)];
}

QeGePoint3d QeDbLeader::firstVertex() const { return vertexAt(0); }

QeGePoint3d QeDbLeader::lastVertex() const { return vertexAt(static_cast<int>(leaderImpl()->m_vertices.size()) - 1); }

bool QeDbLeader::setVertexAt(int index, const QeGePoint3d& point) {
  checkOpenForWrite();
  QeDbLeaderImpl* l = leaderImpl();
  const int n = static_cast<int>(l->m_vertices.size());
  if (index < 0 || index >= n) throw QeError(eQeInvalidIndex);
  const QeGePoint3d p = projected(point, l->m_planeOrigin, l->m_normal);
  if (index > 0 && p.isEqualTo(l->m_vertices[static_cast<std::size_t>(index - 1)])) return false;
  if (index < n - 1 && p.isEqualTo(l->m_vertices[static_cast<std::size_t>(index + 1)])) return false;
  l->m_vertices[static_cast<std::size_t>(index)] = p;
  return true;
}

bool QeDbLeader::hasArrowHead() const {
  checkOpenForRead();
  const QeDbLeaderImpl* l = leaderImpl();
  if (!l->m_arrowHeadEnabled) return false;
  const double a = dimasz();
  if (a >= -1e-10 && a <= 1e-10) return false;
  if (l->m_vertices.size() < 2) return false;
  return dimscale() * a <= (l->m_vertices[1] - l->m_vertices[0]).length() * 0.5;
}

void QeDbLeader::enableArrowHead() {
  checkOpenForWrite();
  leaderImpl()->m_arrowHeadEnabled = true;
}

void QeDbLeader::disableArrowHead() {
  checkOpenForWrite();
  leaderImpl()->m_arrowHeadEnabled = false;
}

bool QeDbLeader::hasHookLine() const {
  checkOpenForRead();
  return leaderImpl()->m_hasHookLine;
}

bool QeDbLeader::isHookLineOnXDir() const {
  checkOpenForRead();
  return leaderImpl()->m_hookLineOnXDir;
}

void QeDbLeader::setToSplineLeader() {
  checkOpenForWrite();
  leaderImpl()->m_isSplined = true;
}

void QeDbLeader::setToStraightLeader() {
  checkOpenForWrite();
  leaderImpl()->m_isSplined = false;
}

bool QeDbLeader::isSplined() const {
  checkOpenForRead();
  return leaderImpl()->m_isSplined;
}

QeDbObjectId QeDbLeader::dimensionStyle() const {
  checkOpenForRead();
  return leaderImpl()->m_dimStyleId;
}

void QeDbLeader::setDimensionStyle(const QeDbObjectId& id) {
  checkOpenForWrite();
  leaderImpl()->m_dimStyleId = id;
}

void QeDbLeader::attachAnnotation(const QeDbObjectId& id) {
  checkOpenForWrite();
  detachAnnotation();
  if (id.isNull()) return;
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0 || !object) throw QeError(eQeInvalidInput);
  int type;
  if (QeDbMText::cast(object.get()))
    type = 0;
  else if (isFrame(object.get()))
    type = 1;
  else if (QeDbBlockReference::cast(object.get()))
    type = 2;
  else
    throw QeError(eQeInvalidInput);
  object = nullptr;
  QeDbLeaderImpl* l = leaderImpl();
  if (type == 2) {
    if (l->m_vertices.empty()) throw QeError(eQeInvalidIndex);
    QeDbObjectPtr reference = id.openObjectOrThrow(QeDb::kForRead);
    l->m_blockOffset = l->m_vertices.back() - QeDbBlockReference::cast(reference.get())->position();
  }
  l->m_annotationType = static_cast<std::uint8_t>(type);
  l->m_annotationId = id;
  if (!objectId().isNull()) {
    QeDbObjectPtr annotation = id.openObjectOrThrow(QeDb::kForWrite);
    annotation->addPersistentReactor(objectId());
  }
}

void QeDbLeader::detachAnnotation() {
  QeDbLeaderImpl* l = leaderImpl();
  if (l->m_annotationId.isNull()) return;
  checkOpenForWrite();
  QeDbObjectPtr annotation;
  if (!objectId().isNull() && l->m_annotationId.openObject(annotation, QeDb::kForWrite, true) == 0 && annotation)
    annotation->removePersistentReactor(objectId());
  l->m_annotationType = 3;
  l->m_annotationId = QeDbObjectId();
}

QeDbObjectId QeDbLeader::annotationObjId() const {
  checkOpenForRead();
  return leaderImpl()->m_annotationId;
}

int QeDbLeader::annotationType() const {
  checkOpenForRead();
  return leaderImpl()->m_annotationType;
}

QeGeVector3d QeDbLeader::annotationDirection() const {
  checkOpenForRead();
  return leaderImpl()->m_xDirection;
}

QeGeVector3d QeDbLeader::annotationOffset() const {
  checkOpenForRead();
  return leaderImpl()->m_annotationOffset;
}

void QeDbLeader::setAnnotationOffset(const QeGeVector3d& offset) {
  checkOpenForWrite();
  leaderImpl()->m_annotationOffset = offset;
}

double QeDbLeader::annotationHeight() const {
  checkOpenForRead();
  return leaderImpl()->m_annotationHeight;
}

double QeDbLeader::annotationWidth() const {
  checkOpenForRead();
  return leaderImpl()->m_annotationWidth;
}

double QeDbLeader::dimasz() const {
  checkOpenForRead();
  return QeDimOverrides::dimasz(leaderImpl()->m_dimStyleId, this);
}

double QeDbLeader::dimscale() const {
  checkOpenForRead();
  return QeDimOverrides::dimscale(leaderImpl()->m_dimStyleId, this);
}

double QeDbLeader::dimgap() const {
  checkOpenForRead();
  return QeDimOverrides::dimgap(leaderImpl()->m_dimStyleId, this);
}

std::int16_t QeDbLeader::dimtad() const {
  checkOpenForRead();
  return QeDimOverrides::dimtad(leaderImpl()->m_dimStyleId, this);
}

QeDbObjectId QeDbLeader::dimldrblk() const {
  checkOpenForRead();
  return QeDimOverrides::dimldrblk(leaderImpl()->m_dimStyleId, this);
}

void QeDbLeader::setDimasz(double value) {
  checkOpenForWrite();
  QeDimOverrides::setDimasz(this, value, true);
}

void QeDbLeader::setDimscale(double value) {
  checkOpenForWrite();
  QeDimOverrides::setDimscale(this, value, true);
}

void QeDbLeader::setDimgap(double value) {
  checkOpenForWrite();
  QeDimOverrides::setDimgap(this, value, true);
}

int QeDbLeader::evaluateLeader() {
  checkOpenForWrite();
  QeDbLeaderImpl* l = leaderImpl();
  if (l->m_annotationType == 3 || l->m_annotationId.isNull()) return eQeNotApplicable;
  QeDbObjectPtr annotation;
  if (l->m_annotationId.openObject(annotation, QeDb::kForRead) != 0 || !annotation) return eQeNotApplicable;
  const std::size_t n = l->m_vertices.size();
  if (l->m_annotationType == 2) {
    QeDbBlockReferencePtr reference = QeDbBlockReference::cast(annotation.get());
    if (!reference || n == 0) return eQeNotApplicable;
    l->m_annotationHeight = l->m_annotationWidth = 0.0;
    l->m_vertices.back() = reference->position() + l->m_blockOffset + l->m_annotationOffset;
    l->updateHookLine();
    return 0;
  }
  if (l->m_annotationType != 0) {
    // Frames keep their path; only the hook line follows.
    l->updateHookLine();
    return 0;
  }
  QeSmartPtr<QeDbMText> text = QeDbMText::cast(annotation.get());
  if (!text) return eQeNotApplicable;
  if (!text->normal().isParallelTo(l->m_normal)) return eQeNotApplicable;
  const QeGePoint3d location = text->location();
  if (!onPlane(location, l->m_planeOrigin, l->m_normal)) return eQeNotApplicable;
  double scale = dimscale();
  if (std::fabs(scale) <= 1e-10) scale = 1.0;
  const double gap = std::fabs(dimgap()) * scale;
  if (n < 2) return eQeDegenerateGeometry;
  const QeGePoint3d prev = l->m_vertices[n - 2];
  QeGeVector3d direction = text->direction();
  if (direction.isZeroLength()) return eQeNotApplicable;
  direction.normalize();
  l->m_xDirection = direction;
  double lx = (location - prev).dotProduct(direction);
  const double width = std::max(text->width(), text->actualWidth());
  l->m_annotationHeight = text->actualHeight();
  l->m_annotationWidth = text->actualWidth();
  if (l->m_annotationHeight == 0.0 && l->m_annotationWidth == 0.0) return eQeNotApplicable;
  const int attachment = text->attachment();
  switch (attachment) {
    case 1: case 4: case 7:
      lx += width / 2.0;
      l->m_hookLineOnXDir = lx < 0.0;
      break;
    case 3: case 6: case 9:
      lx -= width / 2.0;
      l->m_hookLineOnXDir = lx <= 0.0;
      break;
    case 2: case 5: case 8: l->m_hookLineOnXDir = lx <= 0.0; break;
    default: break;
  }
  QeGePoint3d end = location + l->m_annotationOffset;
  end = lx >= 0.0 ? end - direction * gap : end + direction * gap;
  if (dimtad() != 0) {
    double t = l->m_annotationHeight;
    if (attachment >= 4 && attachment <= 6) t *= 0.5;
    if (attachment >= 7 && attachment <= 9) t = 0.0;
    QeGeVector3d up = l->m_xDirection.crossProduct(l->m_normal);
    if (!up.isZeroLength()) end = end + up.normal() * (t + gap);
  }
  l->m_vertices.back() = end;
  l->updateHookLine();
  return 0;
}

int QeDbLeader::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = leaderImpl()->m_planeOrigin;
  normal = leaderImpl()->m_normal;
  return 0;
}

std::uint32_t QeDbLeader::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  return QeDbEntity::setTraitsImpl(traits) | 0x4u;
}

bool QeDbLeader::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbLeaderImpl* l = leaderImpl();
  std::vector<QeGePoint3d> pts = l->m_vertices;
  if (pts.size() < 2) return true;
  QeGiGeometry& geometry = worldDraw->geometry();
  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  double s = dimscale();
  if (std::fabs(s) <= 1e-10) s = 1.0;
  const double h = dimasz() * s;
  if (l->m_hasHookLine) {
    // The last vertex stays at the annotation; the hook leads into it from
    // the former last vertex moved along the annotation's direction.
    const double d = l->m_hookLineOnXDir ? h : -h;
    pts.push_back(pts.back());
    pts[pts.size() - 2] += l->m_xDirection * d;
  }
  // The default arrow: a filled triangle at the first vertex.
  if (l->m_arrowHeadEnabled && std::fabs(h) > 1e-10) {
    QeGeVector3d dir = pts[0] - pts[1];
    if (dir.length() >= 2.0 * h) {
      dir.normalize();
      const QeGeVector3d side = l->m_normal.crossProduct(dir).normal() * (h / 6.0);
      const QeGePoint3d tip = pts[0];
      const QeGePoint3d back = tip - dir * h;
      const QeGePoint3d triangle[3] = {back + side, tip, back - side};
      // Picking tells the arrowhead (3) from each segment (4 + its index).
      traits.setSelectionMarker(3);
      geometry.polygon(3, triangle);
      pts[0] = back;
    }
  }
  if (l->m_isSplined) {
    drawSplinePath(worldDraw, pts);
    return true;
  }
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const QeGePoint3d segment[2] = {pts[i], pts[i + 1]};
    traits.setSelectionMarker(static_cast<std::int32_t>(i + 4));
    geometry.polyline(2, segment, &l->m_normal);
  }
  return true;
}

bool QeDbLeader::buildSpline(const std::vector<QeGePoint3d>& points, QeGeNurbCurve3d& curve) const {
  const QeDbLeaderImpl* l = leaderImpl();
  QeGeVector3d endTangent;
  const bool annotated = !l->m_annotationId.isNull() && !l->m_annotationId.isErased();
  if (annotated) {
    endTangent = l->m_hookLineOnXDir ? -l->m_xDirection : l->m_xDirection;
  } else {
    if (points.size() < 2) throw QeError(eQeInvalidIndex);
    endTangent = points.back() - points[points.size() - 2];
  }
  QeGePoint3dArray fit;
  for (const QeGePoint3d& p : points)
    if (fit.isEmpty() || !p.isEqualTo(fit.last())) fit.append(p);
  if (fit.length() < 2) return false;
  QeGeVector3d startTangent = fit[1] - fit[0];
  startTangent.normalize();
  endTangent.normalize();
  curve.setFitData(fit, startTangent, endTangent);
  return true;
}

void QeDbLeader::drawSplinePath(QeGiWorldDraw* worldDraw, std::vector<QeGePoint3d>& pts) const {
  const QeDbLeaderImpl* l = leaderImpl();
  QeGiGeometry& geometry = worldDraw->geometry();
  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  // What lies past the last vertex (hook, underline) is straight.
  if (pts.size() > l->m_vertices.size()) {
    traits.setSelectionMarker(5);
    geometry.polyline(static_cast<std::int32_t>(pts.size() - l->m_vertices.size() + 1),
                      pts.data() + l->m_vertices.size() - 1, &l->m_normal);
    pts.resize(l->m_vertices.size());
  }
  QeGeNurbCurve3d curve;
  if (!buildSpline(pts, curve)) return;
  traits.setSelectionMarker(4);
  geometry.nurbs(curve);
  if (worldDraw->regenType() == kQeGiForExplode || curve.numControlPoints() == 0) return;
  QeDbDatabase* db = qedbsimple::drawingDatabase(this, worldDraw);
  if (!db || !db->getSPLFRAME()) return;
  traits.setLineType(qedbsimple::continuousLinetype(db));
  std::vector<QeGePoint3d> frame;
  for (int i = 0; i < curve.numControlPoints(); ++i) frame.push_back(curve.controlPointAt(i));
  geometry.polyline(static_cast<std::int32_t>(frame.size()), frame.data());
}

int QeDbLeader::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbLeaderImpl* l = leaderImpl();
  // The annotation's box scales with its two directions.
  QeGeVector3d y = l->m_normal.crossProduct(l->m_xDirection);
  for (QeGePoint3d& p : l->m_vertices) p.transformBy(matrix);
  l->m_planeOrigin.transformBy(matrix);
  l->m_annotationOffset.transformBy(matrix);
  l->m_blockOffset.transformBy(matrix);
  QeGeVector3d normal = l->m_normal;
  normal.transformBy(matrix);
  if (!normal.isZeroLength()) l->m_normal = normal.normal();
  QeGeVector3d x = l->m_xDirection;
  x.transformBy(matrix);
  const double d = x.length();
  if (d > 1e-10) l->m_xDirection = x.normal();
  l->m_annotationWidth *= d;
  y.transformBy(matrix);
  l->m_annotationHeight *= y.length();
  transformXData(matrix);
  return 0;
}

int QeDbLeader::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  checkOpenForRead();
  if (!matrix.isUniScaledOrtho()) return eQeExplodeBeforeTransform;
  QeRxObjectPtr made = duplicate();
  QeDbLeaderPtr leader = QeDbLeader::cast(made.get());
  if (!leader) QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbLeader::desc());
  if (int rc = leader->transformByImpl(matrix)) return rc;
  copy = leader;
  return 0;
}

int QeDbLeader::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  return qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kLeader)->explode(this, entities);
}

void QeDbLeader::erased(const QeDbObject* object, bool erasing) {
  QeDbDatabase* db = database();
  if ((db && db->isBeingLoaded()) || object->isBeingUndone()) return;
  QeDbLeaderImpl* l = leaderImpl();
  if (!erasing || object->objectId() != l->m_annotationId) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForWrite) != 0 || !self) return;
  l->m_annotationType = 3;
  l->m_annotationId = QeDbObjectId();
}

void QeDbLeader::modifiedGraphics(const QeDbObject* object) {
  QeDbDatabase* db = database();
  if ((db && (db->isBeingLoaded() || qedbIsRecomputeSuppressed(db))) || object->isBeingUndone()) return;
  if (object->objectId() != leaderImpl()->m_annotationId) return;
  // The last vertex follows the annotation.
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForWrite) != 0 || !self) return;
  static_cast<QeDbLeader*>(self.get())->evaluateLeader();
}

void QeDbLeader::modified(const QeDbObject* object) {
  checkOpenForNotify();
  QeDbDatabase* db = database();
  if ((db && (db->isBeingLoaded() || qedbIsRecomputeSuppressed(db))) || !object || object->isBeingUndone()) return;
  QeDbEvalWatcherPE::notifyChanged(this, object);
}

// ---- Curve queries (straight parameters: one unit per segment)

int QeDbLeader::endParamOfCurve(double& param) const {
  checkOpenForRead();
  const auto& v = leaderImpl()->m_vertices;
  if (v.size() < 2) return eQeDegenerateGeometry;
  param = static_cast<double>(v.size() - 1);
  return 0;
}

int QeDbLeader::startPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  const auto& v = leaderImpl()->m_vertices;
  if (v.empty()) return eQeDegenerateGeometry;
  point = v.front();
  return 0;
}

int QeDbLeader::endPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  const auto& v = leaderImpl()->m_vertices;
  if (v.empty()) return eQeDegenerateGeometry;
  point = v.back();
  return 0;
}

int QeDbLeader::pointAtParam(double param, QeGePoint3d& point) const {
  checkOpenForRead();
  const auto& v = leaderImpl()->m_vertices;
  const int n = static_cast<int>(v.size());
  if (n < 2) return eQeDegenerateGeometry;
  // Beyond the last vertex there is no path to read.
  if (param < -1e-10 || param > (n - 1) + 1e-10) return eQeInvalidInput;
  param = std::clamp(param, 0.0, static_cast<double>(n - 1));
  int i = static_cast<int>(std::floor(param));
  if (i >= n - 1) i = n - 2;
  point = v[i] + (v[i + 1] - v[i]) * (param - i);
  return 0;
}

int QeDbLeader::paramAtPoint(const QeGePoint3d& point, double& param) const {
  checkOpenForRead();
  const auto& v = leaderImpl()->m_vertices;
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    const QeGeVector3d segment = v[i + 1] - v[i];
    const double length = segment.length();
    if (length <= 1e-10) continue;
    const double along = (point - v[i]).dotProduct(segment) / length;
    if (along < -1e-10 || along > length + 1e-10) continue;
    if (!(v[i] + segment * (along / length)).isEqualTo(point)) continue;
    param = static_cast<double>(i) + (point - v[i]).length() / length;
    return 0;
  }
  return eQeInvalidInput;
}

int QeDbLeader::distanceAtParam(double param, double& distance) const {
  checkOpenForRead();
  const auto& v = leaderImpl()->m_vertices;
  const int n = static_cast<int>(v.size());
  if (n < 2) return eQeDegenerateGeometry;
  distance = 0.0;
  if (param < -1e-10) return 0;
  param = std::min(param, static_cast<double>(n - 1));
  int i = 0;
  while (param > 1.0000000001 && i < n - 1) {
    distance += (v[i + 1] - v[i]).length();
    param -= 1.0;
    ++i;
  }
  if (i < n - 1) distance += (v[i + 1] - v[i]).length() * param;
  return 0;
}

int QeDbLeader::paramAtDistance(double distance, double& param) const {
  checkOpenForRead();
  const auto& v = leaderImpl()->m_vertices;
  const int n = static_cast<int>(v.size());
  if (n < 2) return eQeDegenerateGeometry;
  if (distance < -1e-10) return eQeInvalidInput;
  for (int i = 0; i + 1 < n; ++i) {
    const double length = (v[i + 1] - v[i]).length();
    if (distance <= length + 1e-10) {
      param = i + (length > 0.0 ? std::min(distance / length, 1.0) : 0.0);
      return 0;
    }
    distance -= length;
  }
  if (distance > 1e-10) return eQeInvalidInput;
  param = n - 1;
  return 0;
}

int QeDbLeader::firstDerivative(double param, QeGeVector3d& deriv) const {
  checkOpenForRead();
  const auto& v = leaderImpl()->m_vertices;
  const int n = static_cast<int>(v.size());
  if (n < 2) return eQeDegenerateGeometry;
  if (param < -1e-10 || param > (n - 1) + 1e-10) return eQeInvalidInput;
  int i = static_cast<int>(param);
  if (i >= n - 1) i = n - 2;
  deriv = v[i + 1] - v[i];
  return 0;
}

int QeDbLeader::secondDerivative(double, QeGeVector3d&) const { return eQeNotApplicable; }

// ---------------------------------------------------------------------------
// Filing

namespace {

#define QELD_MEMBER(member) \
  qefw::ref([](const QeDbObject* o, int) { return &leaderOf(o)->member; })

using T = QeDbFieldType;
using K = QeDwgKind;
using W = QeDbFieldWhen;

int vertexCount(const QeDbObject* o) { return static_cast<int>(leaderOf(o)->m_vertices.size()); }
void resizeVertices(QeDbObject* o, int n) { leaderOf(o)->m_vertices.assign(static_cast<std::size_t>(n), QeGePoint3d()); }

const QeDbFieldStepList& vertexElement() {
  static const QeDbFieldStep steps[] = {
      qefw::value("vertex", T::kPoint3d, K::k3BD, -1,
                  qefw::ref([](const QeDbObject* o, int i) {
                    return &leaderOf(o)->m_vertices[static_cast<std::size_t>(i)];
                  })),
  };
  static const QeDbFieldStepList list{"vertex", steps};
  return list;
}

double effective(const QeDbObject* o, double (QeDbLeader::*getter)() const) {
  try {
    return (static_cast<const QeDbLeader*>(o)->*getter)();
  } catch (const QeError&) {
    return 0.0;
  }
}

// Values older releases keep; read and dropped.
const QeDbFieldHook kGapHook{[](QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk&) { (void)f->rdDouble(); },
                             [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
                               f->wrDouble(effective(o, &QeDbLeader::dimgap) * effective(o, &QeDbLeader::dimscale));
                             }};

const QeDbFieldHook kArrowTypeHook{
    [](QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk&) { (void)f->rdInt16(); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbObjectId block;
      try {
        // The leader's own arrowhead must travel with it.
        if (QeResBufPtr own = findDimVarOverride(o, 341)) block = own->getObjectId(o->database());
        if (!block.isNull() && f->tracksReferences()) f->addReference(block, 1);
        // Only files keep the style's arrowhead here; other filers (pages,
        // copies) leave the style closed.
        if (block.isNull() && f->filerType() == QeDbFilerType::kFile)
          block = static_cast<const QeDbLeader*>(o)->dimldrblk();
      } catch (const QeError&) {
      }
      f->wrInt16(block.isNull() ? 0 : (f->dwgVersion() > QeDbVersion::kAC1012 ? 8 : 4));
    }};

const QeDbFieldHook kOldArrowHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      (void)f->rdDouble();
      (void)f->rdBool();
      (void)f->rdBool();
      (void)f->rdInt16();
      leaderOf(o)->m_byBlockColorIndex = f->rdInt16();
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      f->wrDouble(effective(o, &QeDbLeader::dimasz) * effective(o, &QeDbLeader::dimscale));
      f->wrBool(false);
      f->wrBool(false);
      f->wrInt16(0);
      std::int16_t index = leaderOf(o)->m_byBlockColorIndex;
      if (index == -1) index = static_cast<std::int16_t>(static_cast<const QeDbLeader*>(o)->colorIndex());
      f->wrInt16(index);
    }};

const QeDbFieldHook kDwgFinishHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { leaderOf(o)->updateHookLine(); }};

const QeDbFieldBand kAfterAC1012{"after AC1012", [](const QeDbFiler* f) { return f->dwgVersion() > QeDbVersion::kAC1012; }};
const QeDbFieldBand kBoxBand{"box", [](const QeDbFiler* f) {
                               return f->dwgVersion() <= QeDbVersion::kAC1021 || f->filerType() != QeDbFilerType::kFile;
                             }};

// ---- DXF

const QeDbFieldHook kDxfVerticesHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
      if (code == 76) {
        (void)f->rdInt16();
        return;
      }
      leaderOf(o)->m_vertices.push_back(f->rdPoint3d());
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbLeaderImpl* l = leaderOf(o);
      const auto& v = l->m_vertices;
      const bool hook = l->m_hasHookLine && !v.empty();
      f->wrInt16(76, static_cast<std::int16_t>(v.size() + (hook ? 1 : 0)));
      for (std::size_t i = 0; i < v.size(); ++i) {
        // The hook's start makes the stored path the drawn one.
        if (hook && i + 1 == v.size()) {
          double d = effective(o, &QeDbLeader::dimasz);
          if (!l->m_hookLineOnXDir) d = -d;
          f->wrPoint3d(10, v[i] + l->m_xDirection * d);
        }
        f->wrPoint3d(10, v[i]);
      }
    }};

// Group 76 is written with the points; read, it only sizes nothing.
const QeDbFieldHook kDxfCountHook{nullptr, nullptr,
                                  [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { (void)f->rdInt16(); }};

const QeDbFieldHook kDxfColorHook{nullptr, nullptr,
                                  [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                    leaderOf(o)->m_byBlockColorIndex = f->rdInt16();
                                  },
                                  [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                    const std::int16_t index = leaderOf(o)->m_byBlockColorIndex;
                                    if (index == -1) return;
                                    QeCmColor color;
                                    try {
                                      color = QeDimOverrides::dimclrd(leaderOf(o)->m_dimStyleId, o);
                                    } catch (const QeError&) {
                                      return;
                                    }
                                    if (color.isByBlock()) f->wrInt16(77, index);
                                  }};

const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    leaderOf(o)->m_vertices.clear();
                                  }};

// A leader without vertices stays, with an empty path: the drawing keeps
// the entity rather than failing its load.
const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                     QeDbLeaderImpl* l = leaderOf(o);
                                     auto& v = l->m_vertices;
                                     if (v.size() > 2 && l->m_hasHookLine) {
                                       v[v.size() - 2] = v.back();
                                       v.pop_back();
                                     }
                                     if (v.empty()) return;
                                     l->m_planeOrigin = v.front();
                                     for (QeGePoint3d& p : v) p = projected(p, l->m_planeOrigin, l->m_normal);
                                   }};

void otherGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  object->impl()->readDxfCommonGroup(object, filer, code);
}

}  // namespace

const QeDbFieldStepList& QeDbLeader::dwgFieldList() {
  static const QeDbFieldStep steps[] = {
      qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("unused"),
      qefw::masked(0xFF, qefw::value("annotation type", T::kUInt8, K::kBS, -1, QELD_MEMBER(m_annotationType))),
      qefw::value("splined", T::kBool, K::kBS, -1, QELD_MEMBER(m_isSplined)),
      qefw::count("vertices", K::kBL, -1, vertexCount, resizeVertices, vertexElement(), 3),
      qefw::value("plane origin", T::kPoint3d, K::k3BD, -1, QELD_MEMBER(m_planeOrigin)),
      qefw::value("normal", T::kVector3d, K::kNormal3BD, -1, QELD_MEMBER(m_normal)),
      qefw::value("direction", T::kVector3d, K::k3BD, -1, QELD_MEMBER(m_xDirection)),
      qefw::value("block offset", T::kVector3d, K::k3BD, -1, QELD_MEMBER(m_blockOffset)),
      qefw::in(kAfterAC1012, qefw::value("annotation offset", T::kVector3d, K::k3BD, -1, QELD_MEMBER(m_annotationOffset))),
      qefw::hook("gap", kGapHook, -1, qefwband::kUpToAC1014),
      qefw::in(kBoxBand, qefw::value("box height", T::kDouble, K::kBD, -1, QELD_MEMBER(m_annotationHeight))),
      qefw::in(kBoxBand, qefw::value("box width", T::kDouble, K::kBD, -1, QELD_MEMBER(m_annotationWidth))),
      qefw::value("hook side", T::kBool, K::kB, -1, QELD_MEMBER(m_hookLineOnXDir)),
      qefw::value("arrowhead", T::kBool, K::kB, -1, QELD_MEMBER(m_arrowHeadEnabled)),
      qefw::hook("arrowhead type", kArrowTypeHook),
      qefw::hook("arrowhead values", kOldArrowHook, -1, qefwband::kUpToAC1014),
      qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("unused"),
      qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("unused"),
      qefw::handles(),
      qefw::value("annotation", T::kId, K::kHardPointer, -1, QELD_MEMBER(m_annotationId)),
      qefw::value("style", T::kId, K::kHardPointer, -1, QELD_MEMBER(m_dimStyleId)),
      qefw::hook("hook line", kDwgFinishHook),
  };
  static const QeDbFieldStepList list{"AcDbLeader", steps};
  return list;
}

const QeDbFieldStepList& QeDbLeader::dxfFieldList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbLeader"),
      qefw::start("empty path", kDxfStartHook),
      qefw::value<qefwkind::RecordByName<QeDbDimStyleNames>>("style", 3, QELD_MEMBER(m_dimStyleId)),
      qefw::value("arrowhead", T::kBool, K::kNone, 71, QELD_MEMBER(m_arrowHeadEnabled), W::kNotDefaultOrBag, 1.0),
      qefw::value("splined", T::kBool, K::kNone, 72, QELD_MEMBER(m_isSplined), W::kNotDefaultOrBag),
      qefw::masked(0xFF, qefw::value("annotation type", T::kUInt8, K::kNone, 73, QELD_MEMBER(m_annotationType),
                                     W::kNotDefaultOrBag, 3.0)),
      qefw::value("hook side", T::kBool, K::kNone, 74, QELD_MEMBER(m_hookLineOnXDir), W::kNotDefaultOrBag, 1.0),
      qefw::value("hook line", T::kBool, K::kNone, 75, QELD_MEMBER(m_hasHookLine), W::kNotDefaultOrBag),
      qefw::value("box height", T::kDouble, K::kNone, 40, QELD_MEMBER(m_annotationHeight), W::kNotDefaultOrBag),
      qefw::value("box width", T::kDouble, K::kNone, 41, QELD_MEMBER(m_annotationWidth), W::kNotDefaultOrBag),
      qefw::hook("vertex count", kDxfCountHook, 76),
      qefw::hook("vertices", kDxfVerticesHook, 10),
      qefw::hook("by-block colour", kDxfColorHook, 77),
      qefw::value("annotation", T::kId, K::kNone, 340, QELD_MEMBER(m_annotationId), W::kNotDefaultOrBag),
      qefw::value("direction", T::kVector3d, K::kNone, 211, QELD_MEMBER(m_xDirection), W::kNotDefaultOrBag, 1.0),
      qefw::value("normal", T::kVector3d, K::kNone, 210, QELD_MEMBER(m_normal), W::kNotDefaultOrBag, 0.0, 0.0, 1.0),
      qefw::value("block offset", T::kVector3d, K::kNone, 212, QELD_MEMBER(m_blockOffset), W::kNotDefaultOrBag),
      qefw::value("annotation offset", T::kVector3d, K::kNone, 213, QELD_MEMBER(m_annotationOffset),
                  W::kNotDefaultOrBag),
      qefw::finish("path", kDxfFinishHook),
  };
  static const QeDbFieldStepList list{"AcDbLeader", steps, otherGroup};
  return list;
}

#undef QELD_MEMBER

void QeDbLeader::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbLeader::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbLeader::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbLeader::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

void qedbLeaderInitClasses() { QeDbLeader::rxInit(); }
void qedbLeaderUninitClasses() { QeDbLeader::rxUninit(); }
