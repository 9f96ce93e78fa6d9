/*
 * Keeps a leader: a path of points in one plane with an arrowhead at its first point and, at its
 * last, a text, a frame, a block reference or nothing. Vertex queries and edits reach the path
 * through currentPath, which picks the record of the current annotation scale or the leader's own
 * members. A change of the annotation arrives in modifiedGraphics, which runs evaluateLeader to
 * move the last vertex and renew the box and hook line. Drawing works on a copy of the path, to
 * which it adds hook and underline. The field table at the end files the leader's own members as
 * DWG and DXF.
 */
#include "database/dimensions/QeDbLeader.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbVersion.h"
#include "database/dimensions/QeDbDimStyleNames.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/entities/QeDbGsPath.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/text/QeDbMText.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "geometry/QeGePlane.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "kernel/QeError.h"

namespace {

QeRxObjectPtr makeLeader() { return QeRxObjectPtr(QeObjectWithImpl<QeDbLeader, QeDbLeaderImpl>::createInstance()); }

// The cast is unchecked, so the object must be a leader. The pointer allows writing although the
// object comes in const, which the filing accessors below depend on.
QeDbLeaderImpl* leaderOf(const QeDbObject* o) { return static_cast<const QeDbLeader*>(o)->leaderImpl(); }

// The point moved onto the plane through `origin` with `normal`.
QeGePoint3d projected(const QeGePoint3d& point, const QeGePoint3d& origin, const QeGeVector3d& normal) {
  // A zero normal gives no plane, so the point comes back unchanged. Otherwise the part of the
  // offset along the unit normal is taken away: point (3,4,5), origin (0,0,0) and normal (0,0,2)
  // give n = (0,0,1), a dot product of 5 and the result (3,4,0).
  QeGeVector3d n = normal;
  if (n.isZeroLength()) return point;
  n.normalize();
  return point - n * (point - origin).dotProduct(n);
}

// The test compares the point with its own projection, within the tolerance of isEqualTo. With a
// zero normal it passes, because projected then hands the same point back.
bool onPlane(const QeGePoint3d& point, const QeGePoint3d& origin, const QeGeVector3d& normal) {
  return projected(point, origin, normal).isEqualTo(point);
}

// The frame class is looked up by name at each call. When the lookup gives null the answer is
// false, and annotationTypeOf goes on to the block reference test.
bool isFrame(const QeDbObject* object) {
  QeRxClass* frame = qedbClassByName(QeString(u"AcDbFcf"));
  QeRxClass* cls = object->classDescriptor();
  return frame && cls && cls->inheritsFrom(frame);
}

// The annotation type an object's class gives: 0 text, 1 frame, 2 block
// reference, -1 none of them.
int annotationTypeOf(const QeDbObject* object) {
  // These numbers are stored in m_annotationType. The value 3, which stands for no annotation
  // there, is not returned here: callers treat -1 as a refusal and never store it.
  if (QeDbMText::cast(object)) return 0;
  if (isFrame(object)) return 1;
  if (QeDbBlockReference::cast(object)) return 2;
  return -1;
}

// The path and placement the leader's operations work on: at the drawing's
// current annotation scale an annotative leader's record of that scale,
// else the leader's own.
struct ContextPath {
  // Holds the context record while the references below point into it; it is null when they point
  // into the leader itself. Callers that use the references past one expression keep the whole
  // struct in a local, since a reference alone would not hold the record.
  QeSmartPtr<QeDbObjectContextData> held;
  std::vector<QeGePoint3d>& vertices;
  QeGeVector3d& annotationOffset;
  QeGeVector3d& blockOffset;
  QeGeVector3d& xDirection;
  bool& hookLineOnXDir;
};

// Chooses where the path lives. An annotative leader whose current record is not the default one
// uses that record; in the other cases the leader's own members are used. The references go
// straight into the chosen storage, so a write through them changes it at once, even though the
// leader is passed as const.
ContextPath currentPath(const QeDbLeader* leader) {
  QeDbLeaderImpl* l = leader->leaderImpl();
  if (leader->isAnnotative()) {
    QeSmartPtr<QeDbObjectContextData> data = leader->currentContextData();
    if (data) {
      auto* scaled = dynamic_cast<QeDbLeaderObjectContextData*>(data.get());
      if (!scaled) QeThrowNotThatKindOfClass(data->classDescriptor(), QeDbLeaderObjectContextData::desc());
      if (!scaled->isDefault()) {
        QeDbLeaderObjectContextDataImpl* c = scaled->leaderImpl();
        return ContextPath{data, c->m_vertices, c->m_annotationOffset, c->m_blockOffset, c->m_horizontalDirection,
                           c->m_hookLineOnXDir};
      }
    }
  }
  return ContextPath{QeSmartPtr<QeDbObjectContextData>(), l->m_vertices, l->m_annotationOffset, l->m_blockOffset,
                     l->m_xDirection, l->m_hookLineOnXDir};
}

constexpr double kHookMin = 0.2617993877991494;  // 15 degrees
constexpr double kHookMax = 2.8797932657906435;  // 165 degrees

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbLeader, QeDbCurve, u"AcDbLeader", makeLeader)

void QeDbLeaderImpl::updateHookLine() { updateHookLine(m_vertices, m_xDirection); }

// The flag is cleared first, so each early return means no hook. Otherwise the last segment,
// looked at backwards, must make between 15 and 165 degrees with the annotation's direction. From
// (0,0) to (10,10) with direction (1,0) the backward vector is (-10,-10), the angle is 135 degrees
// and there is a hook; from (0,0) to (10,1) the angle is about 174 degrees and there is none.
void QeDbLeaderImpl::updateHookLine(const std::vector<QeGePoint3d>& vertices, const QeGeVector3d& xDirection) {
  m_hasHookLine = false;
  const std::size_t n = vertices.size();
  // Types 2 and 3, a block reference and no annotation, take no hook, and neither does a splined
  // leader. Two vertices are needed to have a last segment at all.
  if (m_annotationType > 1 || m_isSplined || n < 2) return;
  const QeGeVector3d back = vertices[n - 2] - vertices[n - 1];
  if (back.isZeroLength() || xDirection.isZeroLength()) return;
  const double angle = back.angleTo(xDirection);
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
  auto* leader = dynamic_cast<QeDbLeader*>(object);
  if (!leader) throw QeError(eQeNotThatKindOfClass);
  // The default scale's record holds the path the file's readers see.
  if (leader->isAnnotative())
    if (QeSmartPtr<QeDbObjectContextData> data = leader->defaultContextData()) data->assignFrom(leader);
  // The base class runs before the version branches, so it has done its part for each version,
  // including those that return early below.
  DimStyleRef<QeDbEntityImpl>::saveRoundTripData(object, saveArg, version);
  if (version < QeDbVersion::kAC1012) {
    if (database()) QeDbEntity::decomposeToAnonymousBlock(leader, version, true);
    return;
  }
  // Releases after AC1014 return here. For AC1012 to AC1014 the arrowhead's block name is written
  // in upper case as an override string, which restoreRoundTripData turns back into a block id.
  if (version > QeDbVersion::kAC1014) return;
  QeString name = arrowheadBlockName(QeDimOverrides::dimldrblk(m_dimStyleId, leader));
  name.toUpperInPlace();
  QeResBufPtr value = QeResBuf::newString(1000, name);
  writeDimVarOverride(leader, arrowNameCode(leader), value.get());
  // Bookkeeping for the file, no change of the drawing.
  clearFlags(QeDbObjectFlags::kGraphicsModified);
}

// Undoes what saving did for the old releases, then settles the annotation box. The arrowhead name
// is used only when the leader has no DIMLDRBLK override yet, so an id that came with the leader
// wins over the name.
void QeDbLeaderImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  DimStyleRef<QeDbEntityImpl>::restoreRoundTripData(object, loadArg, version);
  auto* leader = dynamic_cast<QeDbLeader*>(object);
  if (leader && version <= QeDbVersion::kAC1014 && !hasDimldrblkOverride(leader)) {
    QeResBufPtr named = findDimVarOverride(leader, arrowNameCode(leader));
    if (named && database()) {
      setDimldrblkOverride(leader, arrowheadBlockIdByName(database(), named->getString()), false);
      // onClose acts on the graphics-modified flag, so it is cleared after a value that was merely
      // taken over from the file.
      clearFlags(QeDbObjectFlags::kGraphicsModified);
    }
  }
  // The box follows the annotation it names; one that cannot be opened
  // leaves the box as filed, a kind without a box has none.
  if (m_annotationType != 0 && m_annotationType != 1) {
    m_annotationHeight = 0.0;
    m_annotationWidth = 0.0;
    return;
  }
  QeDbObjectPtr annotation;
  if (m_annotationId.isNull() || m_annotationId.openObject(annotation, QeDb::kForRead) != 0) return;
  if (m_annotationType == 0) {
    // A text the file gave no size keeps the box filed with the leader.
    QeSmartPtr<QeDbMText> text = QeDbMText::cast(annotation.get());
    if (text && (text->actualHeight() != 0.0 || text->actualWidth() != 0.0)) {
      m_annotationHeight = text->actualHeight();
      m_annotationWidth = text->actualWidth();
    }
  } else if (QeSmartPtr<QeDbFcf> frame = QeDbFcf::cast(annotation.get())) {
    // Measured along the top edge first, then down the left one, as the
    // files hold them.
    std::vector<QeGePoint3d> corners;
    // For a frame 40 long and 8 high the stored height becomes 40 and the stored width 8.
    // evaluateLeader keeps the same assignment, so both must change together.
    frame->boundingCorners(corners);
    if (corners.size() >= 4) {
      m_annotationHeight = corners[0].distanceTo(corners[1]);
      m_annotationWidth = corners[0].distanceTo(corners[3]);
    }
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
  return static_cast<int>(currentPath(this).vertices.size());
}

// Puts the point onto the leader's plane before comparing, so a point that differs from the last
// vertex only along the normal is refused with false. The hook flag is not touched here;
// evaluateLeader or onClose renews it.
bool QeDbLeader::appendVertex(const QeGePoint3d& point) {
  checkOpenForWrite();
  QeDbLeaderImpl* l = leaderImpl();
  const QeGePoint3d p = projected(point, l->m_planeOrigin, l->m_normal);
  const ContextPath path = currentPath(this);
  auto& v = path.vertices;
  if (!v.empty() && p.isEqualTo(v.back())) return false;
  v.push_back(p);
  return true;
}

// An empty path is left as it is, without an error. As with appendVertex, the hook flag does not
// follow until later.
void QeDbLeader::removeLastVertex() {
  checkOpenForWrite();
  const ContextPath path = currentPath(this);
  auto& v = path.vertices;
  if (!v.empty()) v.pop_back();
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
// An index outside the path raises eQeInvalidIndex.
QeGePoint3d QeDbLeader::vertexAt(int index) const {
  checkOpenForRead();
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  if (index < 0 || static_cast<std::size_t>(index) >= v.size()) throw QeError(eQeInvalidIndex);
  return v[static_cast<std::size_t>(index)];
}

QeGePoint3d QeDbLeader::firstVertex() const { return vertexAt(0); }

QeGePoint3d QeDbLeader::lastVertex() const {
  checkOpenForRead();
  // An empty path gives index -1, which vertexAt refuses with eQeInvalidIndex, so there is no
  // separate check for it here.
  return vertexAt(static_cast<int>(currentPath(this).vertices.size()) - 1);
}

// Moves one vertex, first projected onto the plane. A point equal to the vertex before or after it
// is refused with false, which keeps a zero-length segment from arising: in (0,0), (5,0), (9,0)
// index 1 cannot become (9,0). Vertices that are not neighbours are not compared, so a path may
// return to an earlier point.
bool QeDbLeader::setVertexAt(int index, const QeGePoint3d& point) {
  checkOpenForWrite();
  QeDbLeaderImpl* l = leaderImpl();
  const ContextPath path = currentPath(this);
  auto& v = path.vertices;
  const int n = static_cast<int>(v.size());
  if (index < 0 || index >= n) throw QeError(eQeInvalidIndex);
  const QeGePoint3d p = projected(point, l->m_planeOrigin, l->m_normal);
  if (index > 0 && p.isEqualTo(v[static_cast<std::size_t>(index - 1)])) return false;
  if (index < n - 1 && p.isEqualTo(v[static_cast<std::size_t>(index + 1)])) return false;
  v[static_cast<std::size_t>(index)] = p;
  return true;
}

bool QeDbLeader::hasArrowHead() const {
  checkOpenForRead();
  const QeDbLeaderImpl* l = leaderImpl();
  if (!l->m_arrowHeadEnabled) return false;
  const double a = dimasz();
  if (a >= -1e-10 && a <= 1e-10) return false;
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  if (v.size() < 2) return false;
  // The arrowhead needs a first segment at least twice its size: with a DIMASZ of 2.5 and a
  // DIMSCALE of 2 the size is 5 and the segment must measure 10 or more. drawArrowhead applies the
  // same two-to-one rule.
  return dimscale() * a <= (v[1] - v[0]).length() * 0.5;
}

void QeDbLeader::enableArrowHead() {
  checkOpenForWrite();
  leaderImpl()->m_arrowHeadEnabled = true;
}

void QeDbLeader::disableArrowHead() {
  checkOpenForWrite();
  leaderImpl()->m_arrowHeadEnabled = false;
}

// Answers the stored flag and computes nothing. After a vertex edit it still tells of the former
// path until updateHookLine has run again.
bool QeDbLeader::hasHookLine() const {
  checkOpenForRead();
  return leaderImpl()->m_hasHookLine;
}

bool QeDbLeader::isHookLineOnXDir() const {
  checkOpenForRead();
  return currentPath(this).hookLineOnXDir;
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

// A null id is accepted here; onClose then puts the drawing's current style in its place when the
// leader is new or modified.
void QeDbLeader::setDimensionStyle(const QeDbObjectId& id) {
  checkOpenForWrite();
  leaderImpl()->m_dimStyleId = id;
}

// The old link is dropped before the new id is looked at. A null id therefore just detaches, and
// an id refused with eQeInvalidInput leaves the leader without an annotation.
void QeDbLeader::attachAnnotation(const QeDbObjectId& id) {
  checkOpenForWrite();
  detachAnnotation();
  if (id.isNull()) return;
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0 || !object) throw QeError(eQeInvalidInput);
  const int type = annotationTypeOf(object.get());
  if (type < 0) throw QeError(eQeInvalidInput);
  // Lets go of the object opened for reading, because the same object is opened for writing
  // further down to receive the reactor.
  object = nullptr;
  QeDbLeaderImpl* l = leaderImpl();
  // A block reference is tied by the offset from its position to the last vertex. With the vertex
  // at (10,5) and the block at (12,5) the offset is (-2,0); once the block moves to (20,8),
  // evaluateLeader puts the vertex at (18,8).
  if (type == 2) {
    const ContextPath path = currentPath(this);
    if (path.vertices.empty()) throw QeError(eQeInvalidIndex);
    QeDbObjectPtr reference = id.openObjectOrThrow(QeDb::kForRead);
    path.blockOffset = path.vertices.back() - QeDbBlockReference::cast(reference.get())->position();
  }
  l->m_annotationType = static_cast<std::uint8_t>(type);
  l->m_annotationId = id;
  // A leader without an id has nothing to register, so no reactor is added then. The reactor is
  // what brings the annotation's erasing and changes to erased and modifiedGraphics.
  if (!objectId().isNull()) {
    QeDbObjectPtr annotation = id.openObjectOrThrow(QeDb::kForWrite);
    annotation->addPersistentReactor(objectId());
  }
}

// With no annotation it returns before asking for write access. An annotation that cannot be
// opened does not stop the detaching: type and id are still reset together, as the audit reports a
// leader where type 3 and a null id do not go together.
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
  return currentPath(this).xDirection;
}

QeGeVector3d QeDbLeader::annotationOffset() const {
  checkOpenForRead();
  return currentPath(this).annotationOffset;
}

// Stores the offset for the current path only. The last vertex moves by it when evaluateLeader
// next runs, which adds it to the place found from the annotation.
void QeDbLeader::setAnnotationOffset(const QeGeVector3d& offset) {
  checkOpenForWrite();
  currentPath(this).annotationOffset = offset;
}

// Unlike direction and offset, the box is read from the leader itself and not from the current
// scale's record.
double QeDbLeader::annotationHeight() const {
  checkOpenForRead();
  return leaderImpl()->m_annotationHeight;
}

double QeDbLeader::annotationWidth() const {
  checkOpenForRead();
  return leaderImpl()->m_annotationWidth;
}

// Each getter resolves its value anew from the style id and the leader, and keeps no copy. A
// caller that needs several values at once, such as drawLeader, resolves the whole style one time
// instead.
#define QELD_GETTER(type, name)                              \
  type QeDbLeader::name() const {                            \
    checkOpenForRead();                                      \
    return QeDimOverrides::name(leaderImpl()->m_dimStyleId, this); \
  }
QELD_GETTER(double, dimasz)
QELD_GETTER(QeCmColor, dimclrd)
QELD_GETTER(double, dimgap)
QELD_GETTER(QeDimVarType::DIMLWD, dimlwd)
QELD_GETTER(QeDbObjectId, dimldrblk)
QELD_GETTER(bool, dimsah)
QELD_GETTER(double, dimscale)
QELD_GETTER(std::int16_t, dimtad)
QELD_GETTER(QeDbObjectId, dimtxsty)
QELD_GETTER(double, dimtxt)
#undef QELD_GETTER

#define QELD_SETTER(type, name)                 \
  void QeDbLeader::name(type value) {           \
    checkOpenForWrite();                        \
    QeDimOverrides::name(this, value, true);    \
  }
QELD_SETTER(double, setDimasz)
QELD_SETTER(const QeCmColor&, setDimclrd)
QELD_SETTER(double, setDimgap)
QELD_SETTER(QeDimVarType::DIMLWD, setDimlwd)
QELD_SETTER(bool, setDimsah)
QELD_SETTER(double, setDimscale)
QELD_SETTER(std::int16_t, setDimtad)
QELD_SETTER(double, setDimtxt)
#undef QELD_SETTER

void QeDbLeader::setDimldrblk(const QeDbObjectId& id) {
  checkOpenForWrite();
  setDimldrblkOverride(this, id, true);
}

void QeDbLeader::setDimldrblkByName(const QeString& name) {
  checkOpenForWrite();
  setDimldrblk(arrowheadBlockIdByName(database(), name));
}

void QeDbLeader::setDimtxsty(const QeDbObjectId& id) {
  checkOpenForWrite();
  setDimtxstyOverride(this, id, true);
}

// attachAnnotation comes first because it may throw, and then direction, side and box keep their
// former values. The direction is stored as given; it should have unit length, since drawLeader
// multiplies it by the hook's length.
void QeDbLeader::attachAnnotationWithFrame(const QeDbObjectId& id, const QeGeVector3d& direction, double width,
                                           double height, bool hookLineOnXDir) {
  checkOpenForWrite();
  attachAnnotation(id);
  QeDbLeaderImpl* l = leaderImpl();
  const ContextPath path = currentPath(this);
  path.xDirection = direction;
  path.hookLineOnXDir = hookLineOnXDir;
  l->m_annotationWidth = width;
  l->m_annotationHeight = height;
}

// Carries the current path's vertices from the old plane to the new one: a vertex at the old
// origin lands on the new origin, and the others keep their place relative to it. The old x axis
// is whatever perpVector gives for the normal, so the turn within the plane depends on that axis
// and the new plane's u. Origin and normal are replaced last because the alignment is built from
// the old values.
void QeDbLeader::setPlane(const QeGePlane& plane) {
  checkOpenForWrite();
  QeDbLeaderImpl* l = leaderImpl();
  QeGeVector3d z = l->m_normal.normal();
  const QeGeVector3d x = z.perpVector().normal();
  const QeGeVector3d y = z.crossProduct(x);
  QeGePoint3d origin;
  QeGeVector3d u, v;
  plane.getCoordSystem(origin, u, v);
  const QeGeVector3d normal = plane.normal();
  const QeGeMatrix3d align = QeGeMatrix3d::alignCoordSys(l->m_planeOrigin, x, y, z, origin, u, v, normal);
  const ContextPath path = currentPath(this);
  for (QeGePoint3d& p : path.vertices) p.transformBy(align);
  l->m_planeOrigin = origin;
  l->m_normal = normal;
}

// Brings the leader into line with its annotation: last vertex, direction, box, side and hook
// flag. It returns 0 on success and eQeNotApplicable when there is no usable annotation, or one
// out of the leader's plane. The annotation is opened for reading and reopened for writing only
// when a text has to change its attachment.
int QeDbLeader::evaluateLeader() {
  checkOpenForWrite();
  QeDbLeaderImpl* l = leaderImpl();
  if (l->m_annotationType == 3 || l->m_annotationId.isNull()) return eQeNotApplicable;
  QeDbObjectPtr annotation;
  if (l->m_annotationId.openObject(annotation, QeDb::kForRead) != 0 || !annotation) return eQeNotApplicable;
  const ContextPath path = currentPath(this);
  const std::size_t n = path.vertices.size();
  if (l->m_annotationType == 2) {
    QeDbBlockReferencePtr reference = QeDbBlockReference::cast(annotation.get());
    if (!reference || n == 0) return eQeNotApplicable;
    l->m_annotationHeight = l->m_annotationWidth = 0.0;
    // Adds back the offset taken when the block was attached, so the vertex keeps its distance
    // from the block's position. The box is zero for a block reference, as in
    // restoreRoundTripData.
    path.vertices.back() = reference->position() + path.blockOffset + path.annotationOffset;
    l->updateHookLine(path.vertices, path.xDirection);
    return 0;
  }
  if (l->m_annotationType == 1) {
    // The side is judged from the vertex before the last, so a path with one vertex cannot be
    // evaluated.
    if (n < 2) return eQeDegenerateGeometry;
    auto* frame = dynamic_cast<const QeDbFcf*>(annotation.get());
    if (!frame || !frame->normal().isParallelTo(l->m_normal)) return eQeNotApplicable;
    const QeGePoint3d location = frame->location();
    if (!onPlane(location, l->m_planeOrigin, l->m_normal)) return eQeNotApplicable;
    std::vector<QeGePoint3d> c;
    frame->boundingCorners(c);
    if (c.size() < 4) return eQeNotApplicable;
    path.xDirection = frame->xDirection();
    const double across = (c[1] - c[0]).length();
    // Signed distance along the frame's x from the previous vertex to the frame's middle. With the
    // frame starting at x = 20, 40 long, and the previous vertex at x = 100, it is -80 + 20 = -60:
    // the leader comes from the right, and the end goes to the right edge at x = 60 before any
    // offset. A positive value leaves the end at the frame's start.
    const double lx = (location - path.vertices[n - 2]).dotProduct(path.xDirection.normal()) + across / 2.0;
    // The box as the file form keeps it: the first side, then the second.
    l->m_annotationHeight = across;
    l->m_annotationWidth = (c[3] - c[0]).length();
    QeGePoint3d end = location + path.annotationOffset;
    path.hookLineOnXDir = lx <= 0.0;
    if (path.hookLineOnXDir) end += frame->xDirection() * across;
    path.vertices.back() = end;
    l->updateHookLine(path.vertices, path.xDirection);
    return 0;
  }
  if (l->m_annotationType != 0) {
    l->updateHookLine(path.vertices, path.xDirection);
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
  const QeGePoint3d prev = path.vertices[n - 2];
  QeGeVector3d direction = text->direction();
  if (direction.isZeroLength()) return eQeNotApplicable;
  direction.normalize();
  path.xDirection = direction;
  double lx = (location - prev).dotProduct(direction);
  // The larger of the set and the actual width serves to find the text's middle; the box stored
  // below takes the actual width alone.
  const double width = std::max(text->width(), text->actualWidth());
  l->m_annotationHeight = text->actualHeight();
  l->m_annotationWidth = text->actualWidth();
  // A text whose measured height and width are both zero gives nothing to place the vertex by, so
  // the last vertex stays where it is.
  if (l->m_annotationHeight == 0.0 && l->m_annotationWidth == 0.0) return eQeNotApplicable;
  const int attachment = text->attachment();
  // The text turns its near side to the leader: middle right when it lies
  // before the vertex, middle left after it.
  int turned = 0;
  // Attachments 1, 4 and 7 put the location at the text's left, 3, 6 and 9 at its right, 2, 5 and
  // 8 at its centre. lx is shifted by half the width so that it measures to the text's middle. For
  // left-attached text 10 wide at x = 5 and a previous vertex at x = 20, lx = -15 + 5 = -10, so
  // the text turns to 6, middle right.
  switch (attachment) {
    case 1: case 4: case 7:
      lx += width / 2.0;
      path.hookLineOnXDir = lx < 0.0;
      if (lx < 0.0) turned = 6;
      break;
    case 3: case 6: case 9:
      lx -= width / 2.0;
      path.hookLineOnXDir = lx <= 0.0;
      if (lx > 0.0) turned = 4;
      break;
    case 2: case 5: case 8:
      path.hookLineOnXDir = lx <= 0.0;
      turned = lx > 0.0 ? 4 : 6;
      break;
    default: break;
  }
  if (turned != 0) {
    // Both pointers hold the text open for reading and are released before it is opened for
    // writing. With an unchanged location a later run does not turn the text again: attachment 6
    // with a negative lx has no further turn, nor has 4 with a positive one.
    text = nullptr;
    annotation = nullptr;
    QeDbObjectPtr writable;
    if (l->m_annotationId.openObject(writable, QeDb::kForWrite) == 0)
      if (QeSmartPtr<QeDbMText> t = QeDbMText::cast(writable.get())) t->setAttachment(turned);
  }
  QeGePoint3d end = location + path.annotationOffset;
  // The vertex stops one gap short of the text, on the side the leader comes from. With a location
  // at x = 20, a DIMGAP of -0.5 and a scale of 2 the gap is 1, so the vertex goes to x = 19 when
  // lx is positive and to x = 21 when it is negative. The sign of DIMGAP does not matter here; it
  // tells drawLeader to frame the text.
  end = lx >= 0.0 ? end - direction * gap : end + direction * gap;
  if (dimtad() != 0) {
    const int placed = turned != 0 ? turned : attachment;
    // With DIMTAD on, the vertex drops to the underline's level. From a top attachment that is the
    // full height below the location, from a middle one half of it, from a bottom one nothing,
    // plus the gap in each case. A height of 4 and a gap of 1 with attachment 4 give 2 + 1 = 3.
    double t = l->m_annotationHeight;
    if (placed >= 4 && placed <= 6) t *= 0.5;
    if (placed >= 7 && placed <= 9) t = 0.0;
    // This product points below the text: direction (1,0,0) with normal (0,0,1) gives (0,-1,0).
    QeGeVector3d up = path.xDirection.crossProduct(l->m_normal);
    if (!up.isZeroLength()) end = end + up.normal() * (t + gap);
  }
  path.vertices.back() = end;
  l->updateHookLine(path.vertices, path.xDirection);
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

// What one drawing pass needs of a path, whether it comes from the leader or from a scale's
// record. The vertices are a reference, so their owner must stay alive until the drawing is done,
// while direction and side are copies.
struct QeDbLeader::DrawnPath {
  const std::vector<QeGePoint3d>& vertices;
  QeGeVector3d xDirection;
  bool hookLineOnXDir = true;
  // The default scale over this path's scale: sizes drawn in drawing
  // units stay the same on paper.
  double scaleRatio = 1.0;
};

bool QeDbLeader::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  if (worldDraw->regenType() == kQeGiForExtents) {
    // Extents are the box of the path's vertices.
    const ContextPath path = currentPath(this);
    // The box starts inverted, so the first vertex sets both corners. From (2,3,0) and (7,1,0) it
    // becomes (2,1,0) to (7,3,0). Arrowhead, hook and annotation do not enlarge it.
    QeGePoint3d box[2] = {QeGePoint3d(1e20, 1e20, 1e20), QeGePoint3d(-1e20, -1e20, -1e20)};
    for (const QeGePoint3d& p : path.vertices) {
      box[0].set(std::min(box[0].x, p.x), std::min(box[0].y, p.y), std::min(box[0].z, p.z));
      box[1].set(std::max(box[1].x, p.x), std::max(box[1].y, p.y), std::max(box[1].z, p.z));
    }
    worldDraw->geometry().setExtents(box);
    return true;
  }
  // Annotative leaders draw per viewport, each at its scale.
  if (isAnnotative() && worldDraw->regenType() < kQeGiForExtents) return false;
  const QeDbLeaderImpl* l = leaderImpl();
  // This pass uses the leader's own path and a ratio of 1, whatever annotation scale is current.
  // The current scale's record counts in the extents above only.
  drawLeader(worldDraw, worldDraw->geometry(), DrawnPath{l->m_vertices, l->m_xDirection, l->m_hookLineOnXDir, 1.0});
  return true;
}

void QeDbLeader::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  const QeDbLeaderImpl* l = leaderImpl();
  bool shown = true;
  // Gives the record to draw in this viewport and says whether the leader shows there at all.
  // Without a record the leader's own path is drawn at its plain size.
  const QeSmartPtr<QeDbObjectContextData> data = qedbContextDataForViewportDraw(this, viewportDraw, shown);
  if (!shown) return;
  if (!data) {
    drawLeader(viewportDraw, viewportDraw->geometry(),
               DrawnPath{l->m_vertices, l->m_xDirection, l->m_hookLineOnXDir, 1.0});
    return;
  }
  auto* scaled = dynamic_cast<const QeDbLeaderObjectContextData*>(data.get());
  if (!scaled) QeThrowNotThatKindOfClass(data->classDescriptor(), QeDbLeaderObjectContextData::desc());
  const QeDbLeaderObjectContextDataImpl* c = scaled->leaderImpl();
  // The ratio stays 1 unless both scale factors can be read and the record's own is not zero. With
  // a default factor of 0.02 and an own factor of 0.01 it is 2: the arrowhead is drawn twice as
  // large in drawing units, which the smaller scale evens out on paper.
  double ratio = 1.0, own = 0.0, base = 0.0;
  const QeSmartPtr<QeDbObjectContextData> fallback = defaultContextData();
  auto* defaults = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(fallback.get());
  if (scaled->scaleFactor(own) == 0 && std::fabs(own) > 1e-10 && defaults && defaults->scaleFactor(base) == 0)
    ratio = base / own;
  drawLeader(viewportDraw, viewportDraw->geometry(),
             DrawnPath{c->m_vertices, c->m_horizontalDirection, c->m_hookLineOnXDir, ratio});
}

void QeDbLeader::drawLeader(QeGiCommonDraw* draw, QeGiGeometry& geometry, const DrawnPath& path) const {
  const QeDbLeaderImpl* l = leaderImpl();
  // Works on a copy, because the hook, the underline and the arrowhead's trimming all move or add
  // points that must not reach the stored path.
  std::vector<QeGePoint3d> pts = path.vertices;
  if (pts.size() < 2) return;
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  // Style and leader are resolved into one container, from which the values below are read. It has
  // to stay alive as long as r is in use.
  QeSmartPtr<QeDbDimStyleTableRecord> resolved = qedbNewDimStyleContainer();
  resolveDimStyleData(l->m_dimStyleId, this, resolved.get());
  const QeDbDimStyleRecord* r = qedbDimStyle(resolved.get());
  QeCmColor color = r->dimclrd();
  if (!color.isByBlock())
    traits.setTrueColor(color.entityColor());
  else if (l->m_byBlockColorIndex != -1)
    traits.setColor(static_cast<std::uint16_t>(l->m_byBlockColorIndex));
  // A zero overall scale counts as 1, as in evaluateLeader; otherwise arrowhead and hook would
  // shrink to nothing.
  double s = r->dimscale();
  if (std::fabs(s) <= 1e-10) s = 1.0;
  const double h = r->dimasz() * s * path.scaleRatio;
  const double gap = r->dimgap();
  const bool underline = r->dimtad() != 0 && l->m_annotationType == 0;
  QeSmartPtr<QeDbMText> text;
  // The text is opened only where an underline or a frame may need it. If it cannot be opened, the
  // underline takes the stored width and the frame is left out.
  if (l->m_annotationType == 0 && (underline || gap < 0.0)) {
    QeDbObjectPtr annotation;
    if (l->m_annotationId.openObject(annotation, QeDb::kForRead) == 0) text = QeDbMText::cast(annotation.get());
  }
  if (l->m_hasHookLine || underline) {
    double w = l->m_annotationWidth;
    if (std::fabs(w) <= 1e-10 && text) w = text->actualWidth();
    const double d = path.hookLineOnXDir ? h : -h;
    // The last point is doubled so that hook and underline each have an end to move. With the last
    // vertex at (20,0), direction (1,0), arrow size 3 and the text to the right, the hook moves
    // the earlier copy to (17,0). An underline for a text 10 wide with a gap of 0.5 moves the
    // later copy to (30.5,0), and one straight segment joins them.
    pts.push_back(pts.back());
    // The hook leads into the last vertex from the former last one.
    if (l->m_hasHookLine) pts[pts.size() - 2] += path.xDirection * d;
    // The underline runs under the text from its near side.
    if (underline && gap >= 0.0) {
      const double g = (std::fabs(gap) * s + w) * (path.hookLineOnXDir ? 1.0 : -1.0);
      pts.back() -= path.xDirection * g;
    }
  }
  // For the arrowhead's block reference a by-block colour is replaced by the entity's own, since
  // the reference is given this colour outright.
  if (color.isByBlock()) color.setColor(entityColor().rawColor());
  // The arrowhead must be drawn before the first point is trimmed below, as its tip, direction and
  // length test come from the full first segment.
  const QeDbObjectId block = drawArrowhead(draw, geometry, r->dimldrblk(), h, color, pts);
  // The first segment stops at the arrowhead's back unless the arrowhead
  // keeps the line to its tip.
  if (l->m_arrowHeadEnabled && std::fabs(h) > 1e-10 && (pts[0] - pts[1]).length() >= 2.0 * h &&
      (block.isNull() || !isLineKeepingArrowhead(arrowheadBlockName(block)))) {
    pts[0] += (pts[1] - pts[0]).normal() * h;
  }
  if (l->m_isSplined) {
    drawSplinePath(draw, geometry, path, pts);
  } else {
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const QeGePoint3d segment[2] = {pts[i], pts[i + 1]};
      // Picking tells the arrowhead (3) from each segment (4 + its index).
      traits.setSelectionMarker(static_cast<std::int32_t>(i + 4));
      geometry.polyline(2, segment, &l->m_normal);
    }
  }
  // A negative gap frames the text |gap| outside its box.
  if (gap < 0.0 && text) {
    // The frame needs the corners in order around the text; swapping the last two turns a
    // row-by-row order into a loop.
    QeGePoint3dArray corners;
    text->boundingCorners(corners);
    if (corners.length() < 4) return;
    std::swap(corners[2], corners[3]);
    // Each corner moves out along a diagonal, and dividing by the sine of 45 degrees makes both
    // parts of the move equal the gap. A DIMGAP of -2 gives k of about 2.83, so with direction
    // (1,0) t is (2,-2) and v is (2,2): the top left corner moves by (-2,2), the top right by
    // (2,2).
    const double k = -gap / std::sin(M_PI / 4.0);
    QeGeVector3d t = path.xDirection * k, v = path.xDirection * k;
    t.rotateBy(-M_PI / 4.0, l->m_normal);
    v.rotateBy(M_PI / 4.0, l->m_normal);
    const QeGePoint3d frame[5] = {corners[0] - t, corners[1] + v, corners[2] + t, corners[3] - v, corners[0] - t};
    geometry.polyline(5, frame, &l->m_normal);
  }
}

// The arrowhead at the first point: the leader's arrowhead block, else a
// filled triangle. Answers the block drawn (null for the triangle or none).
QeDbObjectId QeDbLeader::drawArrowhead(QeGiCommonDraw* draw, QeGiGeometry& geometry, QeDbObjectId block, double size,
                                       const QeCmColor& color, const std::vector<QeGePoint3d>& pts) const {
  const QeDbLeaderImpl* l = leaderImpl();
  if (!l->m_arrowHeadEnabled || std::fabs(size) <= 1e-10) return QeDbObjectId();
  if (pts.size() < 2) throw QeError(eQeInvalidIndex);
  const QeGeVector3d dir = pts[0] - pts[1];
  // A first segment shorter than two arrowhead lengths gets none. The null answer is the same as
  // for the triangle, so drawLeader repeats the length test before it trims the line.
  if (dir.length() < 2.0 * size) return QeDbObjectId();
  const QeGeMatrix3d plane = QeGeMatrix3d::planeToWorld(l->m_normal);
  const QeGeVector3d xAxis(plane.entry[0][0], plane.entry[1][0], plane.entry[2][0]);
  // The angle runs from the plane's own x axis, the first column of the plane matrix, to the
  // direction from the second point to the tip. A leader from (0,0) to (10,0) has its tip pointing
  // along (-1,0), so the block is turned by 180 degrees.
  const double angle = xAxis.angleTo(dir, l->m_normal);
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  traits.setSelectionMarker(3);
  if (!block.isNull()) {
    // A block that is gone leaves the default arrow.
    QeDbObjectPtr record;
    if (block.openObject(record, QeDb::kForRead) != 0 || !QeDbBlockTableRecord::cast(record.get())) block = QeDbObjectId();
  }
  if (!block.isNull()) {
    // This reference exists for one drawing call and is not added to the drawing here. The
    // defaults are set before layer and colour, so that those of the leader have the last word.
    QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
    if (QeDbDatabase* db = database()) reference->setDatabaseDefaults(db);
    reference->setBlockTableRecord(block);
    reference->setLayer(layerId(), false);
    reference->setColor(color, true);
    reference->setNormal(l->m_normal);
    reference->setPosition(pts[0]);
    // The size is the scale itself, so an arrowhead block drawn one unit long comes out at the
    // arrowhead's length.
    reference->setScaleFactors(QeGeScale3d(size, size, size));
    reference->setRotation(angle);
    geometry.draw(reference.get());
    return block;
  }
  const QeGeVector3d back = dir.normal();
  // Half the base is a sixth of the length, which makes the triangle three times as long as it is
  // wide. For size 6 the base lies 6 behind the tip and its corners 1 to each side.
  const QeGeVector3d side = l->m_normal.crossProduct(back).normal() * (size / 6.0);
  const QeGePoint3d tip = pts[0];
  const QeGePoint3d base = tip - back * size;
  const QeGePoint3d triangle[3] = {base + side, tip, base - side};
  QeDbDatabase* db = qedbsimple::drawingDatabase(this, draw);
  // Fill follows the drawing's FILLMODE; without a database the triangle is drawn unfilled.
  traits.setFillType(db && db->getFILLMODE() ? kQeGiFillAlways : kQeGiFillNever);
  traits.setDrawFlags(0x10);
  geometry.polygon(3, triangle);
  return QeDbObjectId();
}

namespace {
// The interpolating curve through the points; toward an annotation it ends
// along the annotation's direction, from the side of the hook.
bool splineThrough(const QeDbLeaderImpl* l, const std::vector<QeGePoint3d>& points, QeGeNurbCurve3d& curve,
                   const QeGeVector3d& xDirection, bool hookLineOnXDir) {
  QeGeVector3d endTangent;
  const bool annotated = !l->m_annotationId.isNull() && !l->m_annotationId.isErased();
  if (annotated) {
    // When the hook side is on x, the curve arrives at the annotation's far end and so runs
    // against its direction; otherwise it runs along it.
    endTangent = hookLineOnXDir ? -xDirection : xDirection;
  } else {
    if (points.size() < 2) throw QeError(eQeInvalidIndex);
    endTangent = points.back() - points[points.size() - 2];
  }
  // Neighbouring points that coincide are dropped, so the first chord has a length and a start
  // tangent can be taken from it. With fewer than two points left there is no curve, and the
  // caller gets false.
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
}  // namespace

// Takes the points from the caller but the end direction and side from the current path, so the
// points should belong to that same path.
bool QeDbLeader::buildSpline(const std::vector<QeGePoint3d>& points, QeGeNurbCurve3d& curve) const {
  const ContextPath path = currentPath(this);
  return splineThrough(leaderImpl(), points, curve, path.xDirection, path.hookLineOnXDir);
}

void QeDbLeader::drawSplinePath(QeGiCommonDraw* draw, QeGiGeometry& geometry, const DrawnPath& path,
                                std::vector<QeGePoint3d>& pts) const {
  const QeDbLeaderImpl* l = leaderImpl();
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  // pts may be longer than the stored path by the point drawLeader added, and n marks where the
  // stored path ends.
  const std::size_t n = path.vertices.size();
  // What lies past the last vertex (hook, underline) is straight.
  if (pts.size() > n) {
    traits.setSelectionMarker(5);
    // The straight tail starts at the last vertex so that it joins the curve. With 3 vertices and
    // 4 points it has 4 - 3 + 1 = 2 points, from index 2 on. The tail is then cut off, so the
    // curve does not run through it.
    geometry.polyline(static_cast<std::int32_t>(pts.size() - n + 1), pts.data() + n - 1, &l->m_normal);
    pts.resize(n);
  }
  QeGeNurbCurve3d curve;
  if (!splineThrough(l, pts, curve, path.xDirection, path.hookLineOnXDir)) return;
  traits.setSelectionMarker(4);
  geometry.nurbs(curve);
  // The control polygon is a display aid under SPLFRAME. An explode returns before it, so the
  // polygon does not become an entity of its own.
  if (draw->regenType() == kQeGiForExplode || curve.numControlPoints() == 0) return;
  QeDbDatabase* db = qedbsimple::drawingDatabase(this, draw);
  if (!db || !db->getSPLFRAME()) return;
  traits.setLineType(qedbsimple::continuousLinetype(db));
  std::vector<QeGePoint3d> frame;
  for (int i = 0; i < curve.numControlPoints(); ++i) frame.push_back(curve.controlPointAt(i));
  geometry.polyline(static_cast<std::int32_t>(frame.size()), frame.data());
}

namespace {
// The leader's own path, plane and box; a copy moves only these.
void transformOwn(QeDbLeader* leader, const QeGeMatrix3d& matrix) {
  QeDbLeaderImpl* l = leader->leaderImpl();
  // The annotation's box scales with its two directions.
  QeGeVector3d y = l->m_normal.crossProduct(l->m_xDirection);
  for (QeGePoint3d& p : l->m_vertices) p.transformBy(matrix);
  l->m_planeOrigin.transformBy(matrix);
  l->m_annotationOffset.transformBy(matrix);
  l->m_blockOffset.transformBy(matrix);
  QeGeVector3d normal = l->m_normal;
  normal.transformBy(matrix);
  // A normal the matrix brings to zero is dropped and the old one kept, because the plane
  // projection and the hook depend on a usable normal.
  if (!normal.isZeroLength()) l->m_normal = normal.normal();
  QeGeVector3d x = l->m_xDirection;
  x.transformBy(matrix);
  const double d = x.length();
  if (d > 1e-10) l->m_xDirection = x.normal();
  // The length of the transformed direction is the scale along the text, given that the stored
  // direction is a unit vector: a uniform scale of 2 makes a width of 10 into 20. The height
  // follows the second axis in the same way.
  l->m_annotationWidth *= d;
  y.transformBy(matrix);
  l->m_annotationHeight *= y.length();
  leader->transformXData(matrix);
}
}  // namespace

int QeDbLeader::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  transformOwn(this, matrix);
  // Each scale's path moves with the leader.
  if (isAnnotative())
    if (QeDbContextDataSet* set = qedbContextDataSetOf(this, QeString(kQeDbAnnotationScales), false))
      for (int i = 0; i < set->count(); ++i) {
        auto* data = dynamic_cast<QeDbLeaderObjectContextData*>(set->entryAt(i).data.get());
        if (!data) continue;
        // Each record holds its own path, offsets and direction. The box is not among them here,
        // as transformOwn has already scaled the one kept on the leader.
        QeDbLeaderObjectContextDataImpl* c = data->leaderImpl();
        for (QeGePoint3d& p : c->m_vertices) p.transformBy(matrix);
        c->m_annotationOffset.transformBy(matrix);
        c->m_blockOffset.transformBy(matrix);
        c->m_horizontalDirection.transformBy(matrix);
        if (std::fabs(c->m_horizontalDirection.length()) > 1e-10) c->m_horizontalDirection.normalize();
      }
  return 0;
}

int QeDbLeader::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  checkOpenForRead();
  // A matrix that scales unevenly or skews is refused, and the caller is told to explode the
  // leader first. Only then is a duplicate made, and its own path, plane and box are moved.
  if (!matrix.isUniScaledOrtho()) return eQeExplodeBeforeTransform;
  QeRxObjectPtr made = duplicate();
  QeDbLeaderPtr leader = QeDbLeader::cast(made.get());
  if (!leader) QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbLeader::desc());
  transformOwn(leader.get(), matrix);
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
  if (erasing) {
    // Other objects may notify the leader too, so anything but its annotation is ignored.
    if (object->objectId() != l->m_annotationId) return;
    QeDbObjectPtr self;
    // The open pointer keeps the leader writable while its members are changed through l. Unlike
    // detachAnnotation, this leaves the reactor on the annotation, and the branch for unerasing
    // recognises it by that reactor.
    if (objectId().openObject(self, QeDb::kForWrite) != 0 || !self) return;
    l->m_annotationType = 3;
    l->m_annotationId = QeDbObjectId();
    return;
  }
  // An unerased annotation that still lists the leader links again.
  if (!l->m_annotationId.isNull() || l->m_annotationType != 3 || objectId().isNull()) return;
  if (!object->hasPersistentReactor(objectId())) return;
  const int type = annotationTypeOf(object);
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForWrite) != 0 || !self) return;
  if (type < 0) return;
  if (type == 2) {
    // The offset is taken anew from the present vertex and block position, so linking again does
    // not make the vertex jump at the next evaluation.
    const ContextPath path = currentPath(this);
    if (path.vertices.empty()) return;
    path.blockOffset = path.vertices.back() - static_cast<const QeDbBlockReference*>(object)->position();
  }
  l->m_annotationType = static_cast<std::uint8_t>(type);
  l->m_annotationId = object->objectId();
}

// Filters out loading, suppressed recomputing, undo and objects other than the annotation before
// it opens the leader for writing. The result of evaluateLeader is not used, so an annotation that
// cannot be followed leaves the notification quiet.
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
  // No test is made of which object changed; the watcher is told and decides what follows.
  QeDbEvalWatcherPE::notifyChanged(this, object);
}

void QeDbLeader::onClose() {
  QeDbLeaderImpl* l = leaderImpl();
  QeDbDatabase* db = database();
  // Nothing is derived while the drawing loads, during undo, on an untranslated clone or on an
  // erased leader; the base class still closes those.
  const bool bookkeeping = db && !db->isBeingLoaded() && !l->isFlagSet(QeDbObjectFlags::kBeingUndone) &&
                           !l->isFlagSet(QeDbObjectFlags::kUntranslatedClone) && !isErased();
  if (bookkeeping) {
    if (l->m_dimStyleId.isNull() && (l->isFlagSet(QeDbObjectFlags::kNew) || isModifiedAny()))
      l->m_dimStyleId = db->getDIMSTYLE();
    // The vertex edits leave the hook flag alone, and here it catches up once for all edits made
    // during one opening. The work has to come before the base class closes the leader.
    if (l->isFlagSet(QeDbObjectFlags::kGraphicsModified)) {
      // A zero overall scale would draw nothing of the arrowhead.
      if (std::fabs(dimscale()) <= 1e-10) setDimscale(1.0);
      const ContextPath path = currentPath(this);
      l->updateHookLine(path.vertices, path.xDirection);
    }
  }
  QeDbCurve::onClose();
}

void QeDbLeader::subSetDatabaseDefaults(QeDbDatabase* db, bool) {
  if (db) setDimensionStyle(db->getDIMSTYLE());
}

// Decides which markers drawLeader can have set. Marker 3 is the arrowhead; a splined leader has 4
// for the curve and 5 for its straight tail.
bool QeDbLeader::markerAccepted(std::int32_t marker) const {
  const QeDbLeaderImpl* l = leaderImpl();
  if (marker < 1) return false;
  if (marker == 3) return l->m_arrowHeadEnabled;
  if (l->m_isSplined) return marker == 4 || marker == 5;
  // Segments count up from marker 4. Three vertices allow markers up to 6: 4 and 5 for the path's
  // two segments, 6 for the one that a hook or underline adds.
  return static_cast<std::int32_t>(currentPath(this).vertices.size()) >= marker - 3;
}

int QeDbLeader::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const {
  checkOpenForRead();
  // A subentity's index is the marker itself, in both directions, so drawing, this method and
  // subentPathsAtGsMarkerImpl must keep the same numbering.
  if (path.subentType != 5 || !markerAccepted(path.subentIndex)) return eQeInvalidInput;
  markers.push_back(path.subentIndex);
  return 0;
}

int QeDbLeader::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                          std::vector<QeDbFullSubentPath>& paths,
                                          const std::vector<QeDbObjectId>*) const {
  checkOpenForRead();
  if (type != 5) return eQeWrongSubentityType;
  if (marker < 1) return eQeInvalidInput;
  // A marker below 1 is an error, but one that this leader merely does not have gives success with
  // no path added.
  if (!markerAccepted(marker)) return 0;
  paths.push_back(QeDbFullSubentPath{{objectId()}, 5, marker});
  return 0;
}

// Checks that type and annotation id agree, that the annotation can be opened, and that the
// arrowhead block exists. Each finding is counted and printed whether or not repairs are on;
// members change only when they are, and the leader is upgraded to write access just before.
void QeDbLeaderImpl::audit(QeAuditInfo* auditInfo) {
  auditDimStyle(auditInfo);
  if (!auditInfo || objectId().isNull()) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForRead, true) != 0 || !self) return;
  auto* leader = dynamic_cast<QeDbLeader*>(self.get());
  if (!leader) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  auto writable = [&] {
    if (!leader->isWriteEnabled()) leader->upgradeToWrite();
  };
  auto report = [&](const QeString& value, int validation, int fix) {
    auditInfo->addErrorsFound(1);
    auditInfo->printErrorForObject(leader, value, qedbFormatMessage(db, validation), qedbFormatMessage(db, fix));
  };
  // Type 3 and a null id belong together. A type without an id falls back to type 3; an id under
  // type 3 loses its reactor and is cleared; an id that does not open is cleared along with the
  // type.
  if (m_annotationType != 3 && m_annotationId.isNull()) {
    report(qedbFormatMessage(db, 654), 501, 656);
    if (fixing) {
      writable();
      m_annotationType = 3;
      auditInfo->addErrorsFixed(1);
    }
  } else if (m_annotationType == 3 && !m_annotationId.isNull()) {
    report(qedbFormatMessage(db, 655), 501, 657);
    if (fixing) {
      writable();
      QeDbObjectPtr annotation;
      if (m_annotationId.openObject(annotation, QeDb::kForWrite, true) == 0 && annotation)
        annotation->removePersistentReactor(objectId());
      m_annotationId = QeDbObjectId();
      auditInfo->addErrorsFixed(1);
    }
  } else if (m_annotationType != 3) {
    QeDbObjectPtr annotation;
    if (m_annotationId.openObject(annotation, QeDb::kForRead) != 0 || !annotation) {
      report(qedbFormatMessage(db, 658, auditIdText(m_annotationId).c_str()), 497, 657);
      if (fixing) {
        writable();
        m_annotationId = QeDbObjectId();
        m_annotationType = 3;
        auditInfo->addErrorsFixed(1);
      }
    }
  }
  // An arrowhead block that is gone.
  QeSmartPtr<QeDbDimStyleTableRecord> effective = qedbNewDimStyleContainer();
  resolveDimStyleData(m_dimStyleId, leader, effective.get());
  QeDbDimStyleRecord* record = qedbDimStyle(effective.get());
  const QeDbObjectId arrow = record->dimldrblk();
  // No arrowhead block means the filled triangle, which needs no check.
  if (arrow.isNull()) return;
  QeDbObjectPtr block;
  if (arrow.openObject(block, QeDb::kForRead) == 0 && QeDbBlockTableRecord::cast(block.get())) return;
  report(qedbFormatMessage(db, 660), 497, 513);
  if (!fixing) return;
  writable();
  // The change is made in the resolved container and then handed on with the leader to be written
  // as overrides, so the shared style is not edited here.
  record->dimStyleImpl()->m_DIMLDRBLK = QeDbObjectId();
  record->dimStyleImpl()->m_DIMBLK = QeDbObjectId();
  writeDimStyleOverrides(m_dimStyleId, leader, effective.get());
  auditInfo->addErrorsFixed(1);
}

// ---- Curve queries (straight parameters: one unit per segment)

int QeDbLeader::endParamOfCurve(double& param) const {
  checkOpenForRead();
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  if (v.size() < 2) return eQeDegenerateGeometry;
  // Four vertices give an end parameter of 3. These queries measure along the straight vertices
  // for a splined leader as well.
  param = static_cast<double>(v.size() - 1);
  return 0;
}

int QeDbLeader::startPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  if (v.empty()) return eQeDegenerateGeometry;
  point = v.front();
  return 0;
}

int QeDbLeader::endPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  if (v.empty()) return eQeDegenerateGeometry;
  point = v.back();
  return 0;
}

int QeDbLeader::pointAtParam(double param, QeGePoint3d& point) const {
  checkOpenForRead();
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  const int n = static_cast<int>(v.size());
  if (n < 2) return eQeDegenerateGeometry;
  // Beyond the last vertex there is no path to read.
  if (param < -1e-10 || param > (n - 1) + 1e-10) return eQeInvalidInput;
  // Values within the tolerance outside the range are drawn back to its ends, so the index below
  // cannot become negative.
  param = std::clamp(param, 0.0, static_cast<double>(n - 1));
  int i = static_cast<int>(std::floor(param));
  // The end parameter belongs to the last segment. With 3 vertices parameter 2 gives index 1 and a
  // fraction of 1, which is the last vertex, and v[i + 1] stays inside the path.
  if (i >= n - 1) i = n - 2;
  point = v[i] + (v[i + 1] - v[i]) * (param - i);
  return 0;
}

int QeDbLeader::paramAtPoint(const QeGePoint3d& point, double& param) const {
  checkOpenForRead();
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    const QeGeVector3d segment = v[i + 1] - v[i];
    const double length = segment.length();
    // A zero-length segment is passed over, since the projection divides by its length.
    if (length <= 1e-10) continue;
    const double along = (point - v[i]).dotProduct(segment) / length;
    if (along < -1e-10 || along > length + 1e-10) continue;
    // Being within the segment's span is not enough; the projected point must also coincide with
    // the given one. For (0,0), (10,0), (10,5) and the point (10,2) the first segment projects to
    // (10,0) and fails, the second matches at 2 of 5, and the parameter is 1.4. At a shared vertex
    // the earlier segment answers.
    if (!(v[i] + segment * (along / length)).isEqualTo(point)) continue;
    param = static_cast<double>(i) + (point - v[i]).length() / length;
    return 0;
  }
  return eQeInvalidInput;
}

int QeDbLeader::distanceAtParam(double param, double& distance) const {
  checkOpenForRead();
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  const int n = static_cast<int>(v.size());
  if (n < 2) return eQeDegenerateGeometry;
  distance = 0.0;
  if (param < -1e-10) return 0;
  // Parameters outside the path are not errors here, unlike in pointAtParam: below the start the
  // distance is 0, past the end it is the whole length.
  param = std::min(param, static_cast<double>(n - 1));
  int i = 0;
  // Whole segments are used up until at most one unit is left, and that rest is taken as a
  // fraction. With lengths 10 and 5, parameter 1.4 gives 10 + 0.4 * 5 = 12, while parameter 1
  // skips the loop and gives 10.
  while (param > 1.0000000001 && i < n - 1) {
    distance += (v[i + 1] - v[i]).length();
    param -= 1.0;
    ++i;
  }
  if (i < n - 1) distance += (v[i + 1] - v[i]).length() * param;
  return 0;
}

// The inverse of distanceAtParam: with lengths 10 and 5, distance 12 leaves 2 after the first
// segment and gives 1 + 2/5 = 1.4. A distance past the end is refused with eQeInvalidInput instead
// of being cut to the end.
int QeDbLeader::paramAtDistance(double distance, double& param) const {
  checkOpenForRead();
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  const int n = static_cast<int>(v.size());
  if (n < 2) return eQeDegenerateGeometry;
  if (distance < -1e-10) return eQeInvalidInput;
  for (int i = 0; i + 1 < n; ++i) {
    const double length = (v[i + 1] - v[i]).length();
    if (distance <= length + 1e-10) {
      // A zero-length segment answers with its own start parameter, which avoids dividing zero by
      // zero. The minimum keeps a distance inside the tolerance from passing the segment's end.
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
  const ContextPath path = currentPath(this);
  const auto& v = path.vertices;
  const int n = static_cast<int>(v.size());
  if (n < 2) return eQeDegenerateGeometry;
  if (param < -1e-10 || param > (n - 1) + 1e-10) return eQeInvalidInput;
  int i = static_cast<int>(param);
  // At an inner vertex the segment that follows is used, at the end the last one. The result is
  // not normalized: one unit of parameter covers the whole segment, so its vector is the
  // derivative.
  if (i >= n - 1) i = n - 2;
  deriv = v[i + 1] - v[i];
  return 0;
}

int QeDbLeader::secondDerivative(double, QeGeVector3d&) const { return eQeNotApplicable; }

// ---------------------------------------------------------------------------
// Filing

namespace {

// Gives the address of a member of the leader itself, not of the current scale's record, so the
// table files the leader's own path.
#define QELD_MEMBER(member) \
  qefw::ref([](const QeDbObject* o, int) { return &leaderOf(o)->member; })

using T = QeDbFieldType;
using K = QeDwgKind;
using W = QeDbFieldWhen;

int vertexCount(const QeDbObject* o) { return static_cast<int>(leaderOf(o)->m_vertices.size()); }
// Runs once the count is read and before the vertices, since vertexElement writes by index and
// needs the places to exist. Former vertices are discarded.
void resizeVertices(QeDbObject* o, int n) { leaderOf(o)->m_vertices.assign(static_cast<std::size_t>(n), QeGePoint3d()); }

// A vertex of the DWG path (DXF files the path whole, as Path below).
const QeDbFieldStepList& vertexElement() {
  static const QeDbFieldEntry entries[] = {
      qefw::value("vertex", T::kPoint3d, K::k3BD, -1,
                  qefw::ref([](const QeDbObject* o, int i) {
                    return &leaderOf(o)->m_vertices[static_cast<std::size_t>(i)];
                  })),
  };
  static const QeDbDescribedFields fields({"vertex", "vertex", entries});
  return fields.dwg();
}

// A style value that cannot be resolved becomes 0.0, so that writing goes on and the field still
// takes its place.
double effective(const QeDbObject* o, double (QeDbLeader::*getter)() const) {
  try {
    return (static_cast<const QeDbLeader*>(o)->*getter)();
  } catch (const QeError&) {
    return 0.0;
  }
}

// Values older releases keep, read and dropped, written as the style
// gives them: the gap and the arrowhead size, each scaled.
template <double (QeDbLeader::*Value)() const>
struct ScaledByStyle {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "scaled by the style";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { (void)f->rdDouble(); }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // With a DIMGAP of 0.09 and a DIMSCALE of 2 the value written is 0.18. Reading takes one
    // double and drops it, which keeps the fields after it in step.
    f->wrDouble(effective(w.object, Value) * effective(w.object, &QeDbLeader::dimscale));
  }
};

// The arrowhead type, read and dropped; written 0 without an arrowhead
// block, else the release's code for one.
struct ArrowheadType {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "arrowhead type";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { (void)f->rdInt16(); }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeDbObject* o = w.object;
    // An error while looking for the block is swallowed and the block found so far is used, since
    // DWG fields are known by their order and this one must be written in any case.
    QeDbObjectId block;
    try {
      // The leader's own arrowhead must travel with it.
      if (QeResBufPtr own = findDimVarOverride(o, 341)) block = own->getObjectId(o->database());
      if (!block.isNull() && f->usesReferences()) f->addReference(block, 1);
      // Only files keep the style's arrowhead here; other filers (pages,
      // copies) leave the style closed.
      if (block.isNull() && f->filerType() == QeDbFilerType::kFile)
        block = static_cast<const QeDbLeader*>(o)->dimldrblk();
    } catch (const QeError&) {
    }
    f->wrInt16(block.isNull() ? 0 : (f->dwgVersion() > QeDbVersion::kAC1012 ? 8 : 4));
  }
};

// The colour index by-block stands for (-1: none). Older DWG always has
// one, the entity's own where none is kept; DXF only where the style's
// leader colour is by block.
struct ByBlockColor {
  using Member = std::int16_t;
  static constexpr const char* kName = "by-block colour";
  static void dwgIn(std::int16_t& index, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    index = f->rdInt16();
  }
  static void dwgOut(const std::int16_t& index, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // DWG needs a value in this place, so a missing index falls back to the entity's colour. DXF
    // below can leave the group out, because each group carries its code.
    f->wrInt16(index != -1 ? index : static_cast<std::int16_t>(static_cast<const QeDbLeader*>(w.object)->colorIndex()));
  }
  static void dxfIn(std::int16_t& index, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    index = f->rdInt16();
  }
  static void dxfOut(const std::int16_t& index, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    if (index == -1) return;
    QeCmColor color;
    try {
      color = QeDimOverrides::dimclrd(leaderOf(w.object)->m_dimStyleId, w.object);
    } catch (const QeError&) {
      return;
    }
    if (color.isByBlock()) f->wrInt16(s.dxf, index);
  }
};

// The hook flag has no DWG field, so it is derived once the type, path, direction and spline flag
// it depends on have been read.
const QeDbFieldHook kDwgFinishHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { leaderOf(o)->updateHookLine(); }};

const QeDbFieldBand kAfterAC1012{"after AC1012", [](const QeDbFiler* f) { return f->dwgVersion() > QeDbVersion::kAC1012; }};
// Files after AC1021 do not carry the box in DWG; restoreRoundTripData measures it from a text or
// frame instead. Filers other than files pass it on for each version.
const QeDbFieldBand kBoxBand{"box", [](const QeDbFiler* f) {
                               return f->dwgVersion() <= QeDbVersion::kAC1021 || f->filerType() != QeDbFilerType::kFile;
                             }};

// ---- DXF

// DXF: the count (76) and the points (10), the hook line's start among
// them so that the stored path is the drawn one; read, the count sizes
// nothing.
struct Path {
  using Member = std::vector<QeGePoint3d>;
  static constexpr const char* kName = "leader path";
  static constexpr int kMoreCodes[] = {10};
  static void dxfIn(Member& v, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
    // Points are appended in the order they come, so the path has to be empty at the start;
    // kDxfStartHook sees to that.
    if (code == 10)
      v.push_back(f->rdPoint3d());
    else
      (void)f->rdInt16();
  }
  static void dxfOut(const Member& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbLeaderImpl* l = leaderOf(w.object);
    const bool hook = l->m_hasHookLine && !v.empty();
    // The count includes the hook's start: three vertices with a hook are written as 4 points, the
    // third being the last vertex moved along the direction. kDxfFinishHook takes that point out
    // again.
    f->wrInt16(s.dxf, static_cast<std::int16_t>(v.size() + (hook ? 1 : 0)));
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (hook && i + 1 == v.size()) {
        double d = effective(w.object, &QeDbLeader::dimasz);
        if (!l->m_hookLineOnXDir) d = -d;
        f->wrPoint3d(10, v[i] + l->m_xDirection * d);
      }
      f->wrPoint3d(10, v[i]);
    }
  }
};

const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    leaderOf(o)->m_vertices.clear();
                                  }};

// A leader without vertices stays, with an empty path: the drawing keeps
// the entity rather than failing its load.
const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                     QeDbLeaderImpl* l = leaderOf(o);
                                     auto& v = l->m_vertices;
                                     // Takes out the hook's start, which stands just before the
                                     // last point: A, B, H, C becomes A, B, C. More than two
                                     // points are needed, so that at least a start and an end
                                     // remain.
                                     if (v.size() > 2 && l->m_hasHookLine) {
                                       v[v.size() - 2] = v.back();
                                       v.pop_back();
                                     }
                                     if (v.empty()) return;
                                     // The plane origin has no DXF group of its own, so the first
                                     // vertex takes its place. The points are projected after
                                     // reading is finished, when the normal is known.
                                     l->m_planeOrigin = v.front();
                                     for (QeGePoint3d& p : v) p = projected(p, l->m_planeOrigin, l->m_normal);
                                   }};

void otherGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  // Groups the table does not name go to the reader of common entity data.
  object->impl()->readDxfCommonGroup(object, filer, code);
}

}  // namespace

// DWG order; DXF names its own places.
const QeDbDescribedFields& qedbLeaderFields() {
  const auto dwg = [](QeDbFieldEntry e) { return qefw::only(kQeDbFieldDwg, e); };
  const auto dxf = [](QeDbFieldEntry e) { return qefw::only(kQeDbFieldDxf, e); };
  // The order of the entries is the order of the DWG stream, so moving, adding or removing one
  // shifts each field after it. dxfBefore gives a field another place in DXF by naming the label
  // of the entry it precedes; a label that is renamed must be renamed there too.
  static const QeDbFieldEntry entries[] = {
      dxf(qefw::subclass(u"AcDbLeader")),
      dxf(qefw::start("empty path", kDxfStartHook)),
      dxf(qefw::value<qefwkind::RecordByName<QeDbDimStyleNames>>("style", 3, QELD_MEMBER(m_dimStyleId))),
      dwg(qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("unused")),
      qefw::dxfBefore("hook line", qefw::masked(0xFF, qefw::value("annotation type", T::kUInt8, K::kBS, 73,
                                                                 QELD_MEMBER(m_annotationType), W::kNotDefaultOrBag,
                                                                 3.0))),
      qefw::value("splined", T::kBool, K::kBS, 72, QELD_MEMBER(m_isSplined), W::kNotDefaultOrBag),
      qefw::count("vertices", K::kBL, -1, vertexCount, resizeVertices, vertexElement(), 3),
      dwg(qefw::value("plane origin", T::kPoint3d, K::k3BD, -1, QELD_MEMBER(m_planeOrigin))),
      qefw::dxfBefore("path", qefw::value("normal", T::kVector3d, K::kNormal3BD, 210, QELD_MEMBER(m_normal),
                                          W::kNotDefaultOrBag, 0.0, 0.0, 1.0)),
      qefw::dxfBefore("normal", qefw::value("direction", T::kVector3d, K::k3BD, 211, QELD_MEMBER(m_xDirection),
                                            W::kNotDefaultOrBag, 1.0)),
      qefw::dxfBefore("path", qefw::value("block offset", T::kVector3d, K::k3BD, 212, QELD_MEMBER(m_blockOffset),
                                          W::kNotDefaultOrBag)),
      qefw::dxfBefore("path", qefw::dwgIn(kAfterAC1012, qefw::value("annotation offset", T::kVector3d, K::k3BD, 213,
                                                                    QELD_MEMBER(m_annotationOffset),
                                                                    W::kNotDefaultOrBag))),
      qefw::in(qefwband::kUpToAC1014, qefw::ofObject<ScaledByStyle<&QeDbLeader::dimgap>>("gap")),
      dxf(qefw::value("hook line", T::kBool, K::kNone, 75, QELD_MEMBER(m_hasHookLine), W::kNotDefaultOrBag)),
      qefw::dwgIn(kBoxBand, qefw::value("box height", T::kDouble, K::kBD, 40, QELD_MEMBER(m_annotationHeight),
                                        W::kNotDefaultOrBag)),
      qefw::dwgIn(kBoxBand, qefw::value("box width", T::kDouble, K::kBD, 41, QELD_MEMBER(m_annotationWidth),
                                        W::kNotDefaultOrBag)),
      dxf(qefw::value<Path>("vertices", 76, QELD_MEMBER(m_vertices))),
      qefw::dxfBefore("hook line", qefw::value("hook side", T::kBool, K::kB, 74, QELD_MEMBER(m_hookLineOnXDir),
                                               W::kNotDefaultOrBag, 1.0)),
      qefw::dxfBefore("splined", qefw::value("arrowhead", T::kBool, K::kB, 71, QELD_MEMBER(m_arrowHeadEnabled),
                                             W::kNotDefaultOrBag, 1.0)),
      qefw::ofObject<ArrowheadType>("arrowhead type"),
      qefw::in(qefwband::kUpToAC1014, qefw::ofObject<ScaledByStyle<&QeDbLeader::dimasz>>("arrowhead size")),
      qefw::in(qefwband::kUpToAC1014, qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("unused")),
      qefw::in(qefwband::kUpToAC1014, qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("unused")),
      qefw::in(qefwband::kUpToAC1014, qefw::constant<qefwkind::Unused<QeDwgKind::kBS>>("unused")),
      qefw::dwgIn(qefwband::kUpToAC1014,
                  qefw::value<ByBlockColor>("by-block colour", 77, QELD_MEMBER(m_byBlockColorIndex))),
      dwg(qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("unused")),
      dwg(qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("unused")),
      qefw::handles(),
      qefw::value("annotation", T::kId, K::kHardPointer, 340, QELD_MEMBER(m_annotationId), W::kNotDefaultOrBag),
      dwg(qefw::value("style", T::kId, K::kHardPointer, -1, QELD_MEMBER(m_dimStyleId))),
      qefw::finish("hook line update", kDwgFinishHook),
      qefw::finish("path", kDxfFinishHook),
  };
  static const QeDbDescribedFields fields({"AcDbLeader", "AcDbLeader", entries, otherGroup});
  return fields;
}

#undef QELD_MEMBER

void qedbLeaderInitClasses() { QeDbLeader::rxInit(); }
void qedbLeaderUninitClasses() { QeDbLeader::rxUninit(); }
