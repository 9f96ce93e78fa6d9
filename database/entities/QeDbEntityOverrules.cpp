// Overrule chains of entity operations and protocol-extension dispatch.

#include "database/entities/QeDbEntityOverrules.h"


#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbObjectModel.h"
#include "kernel/QeRxClass.h"

// Routes the public operations of an entity to whatever currently implements them. A public form
// asks for the head of the matching overrule chain and calls it. Each overrule's base method
// passes the call to m_next, and the last one calls the entity's own Impl body; with no chain the
// public form calls that body directly. Several Impl bodies ask in turn for a protocol extension
// attached to the entity's class and have a fallback when there is none. The set-up functions at
// the end register the classes and take them down in reverse order.
QEDB_DEFINE_MEMBERS(QeDbTransformOverrule, QeRxOverrule, u"QeDbTransformOverrule", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbVisibilityOverrule, QeRxOverrule, u"QeDbVisibilityOverrule", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbHighlightOverrule, QeRxOverrule, u"QeDbHighlightOverrule", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbGeometryOverrule, QeRxOverrule, u"QeDbGeometryOverrule", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbGripOverrule, QeRxOverrule, u"QeDbGripOverrule", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbOsnapOverrule, QeRxOverrule, u"QeDbOsnapOverrule", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbSubentityOverrule, QeRxOverrule, u"QeDbSubentityOverrule", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbGripPointsPE, QeRxObject, u"QeDbGripPointsPE", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbEntityIntersectionPE, QeRxObject, u"QeDbEntityIntersectionPE", QE_RX_NO_CONS)

namespace {
// The protocol extension of a class attached to the entity's class.
template <class PE>
QeSmartPtr<PE> extensionOf(const QeDbEntity* entity) {
  // A null entity or an extension class without a descriptor gives a null pointer, which callers
  // treat the same as a class with nothing attached. They therefore test only the returned
  // pointer.
  if (!entity || !PE::desc()) return QeSmartPtr<PE>();
  // queryProtocol answers with a reference of its own, which is adopted.
  return QeSmartPtr<PE>(static_cast<PE*>(entity->queryProtocol(PE::desc())), kQeAdoptRef);
}
}  // namespace

// Gives the first overrule of kind T for this object. Null means that no overrule takes part, and
// the public forms below then go straight to the Impl body. The lookup is made again on each call,
// so nothing about the chain is remembered here between two operations.
template <class T>
static T* head(const QeDbObject* object) {
  return QeDbEntityOverruleChains<T>::headFor(object);
}

// ---------------------------------------------------------------------------
// Protected bodies of the entity: the grip and intersection extensions
// attached to the entity's class, else their fallbacks.

namespace {
// Runs the call on the extension if there is one and hands its status back unchanged. The smart
// pointer lives until the call has returned, so the reference taken by the lookup is held for the
// whole time the raw pointer is in use.
template <class PE, class Call>
int throughExtension(const QeDbEntity* entity, Call call) {
  if (QeSmartPtr<PE> pe = extensionOf<PE>(entity)) return call(pe.get());
  // Nothing has been called at this point, so the output arguments captured by the caller's lambda
  // are exactly as they were passed in. This status tells a missing extension apart from one that
  // ran and returned a status of its own.
  return eQeNotImplementedYet;
}
using Grips = QeDbGripPointsPE;
using Crossings = QeDbEntityIntersectionPE;

// Without an extension any grip moves the whole entity.
int moveWhole(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset) {
  // An empty list names no grip, so the entity must not move; without this test the translation
  // below would run all the same.
  if (indices.empty()) return eQeInvalidInput;
  // The number of indices does not matter: indices 0 and 3 with offset (5, 0, 0) shift the whole
  // entity once by 5 in x, not twice. The call goes to the public transformBy rather than the Impl
  // body, so the transform overrules take part in a grip move as well.
  return entity->transformBy(QeGeMatrix3d::translation(offset));
}
}  // namespace

// The const entity is passed to the extension as an argument, because the extension object belongs
// to the class and not to one entity. There is no fallback from grip data to plain grip points
// here: without an extension the status is eQeNotImplementedYet and grips stays untouched.
int QeDbEntity::getGripDataImpl(QeDbGripDataArray& grips, double viewUnitSize, int gripSize,
                                const QeGeVector3d& viewDirection, int flags) const {
  return throughExtension<Grips>(
      this, [&](Grips* pe) { return pe->getGripData(this, grips, viewUnitSize, gripSize, viewDirection, flags); });
}
int QeDbEntity::gripPointsImpl(std::vector<QeGePoint3d>& points) const {
  return throughExtension<Grips>(this, [&](Grips* pe) { return pe->getGripPoints(this, points); });
}
int QeDbEntity::moveGripDataImpl(const std::vector<void*>& grips, const QeGeVector3d& offset, int flags) {
  return throughExtension<Grips>(this, [&](Grips* pe) { return pe->moveGripData(this, grips, offset, flags); });
}
int QeDbEntity::moveGripPointsAtImpl(const std::vector<int>& indices, const QeGeVector3d& offset) {
  // The lookup is written out instead of using throughExtension because a missing extension has a
  // real fallback here, not just a status. Once an extension exists its answer is final: a failure
  // status from it does not lead to moveWhole.
  if (QeSmartPtr<Grips> pe = extensionOf<Grips>(this)) return pe->moveGripPointsAt(this, indices, offset);
  return moveWhole(this, indices, offset);
}
// Reading stretch points has no fallback, although moving them has one. An entity without the
// extension answers eQeNotImplementedYet here, yet still accepts a stretch move and shifts as a
// whole.
int QeDbEntity::getStretchPointsImpl(std::vector<QeGePoint3d>& points) const {
  return throughExtension<Grips>(this, [&](Grips* pe) { return pe->getStretchPoints(this, points); });
}
// Follows the same two ways as moveGripPointsAtImpl, so without an extension a stretch on one
// index moves the entire entity and does not deform it.
int QeDbEntity::moveStretchPointsAtImpl(const std::vector<int>& indices, const QeGeVector3d& offset) {
  if (QeSmartPtr<Grips> pe = extensionOf<Grips>(this)) return pe->moveStretchPointsAt(this, indices, offset);
  return moveWhole(this, indices, offset);
}
// Passes the marker, the last point and both matrices on to the extension, which makes this the
// fuller of the two snap bodies; snapPointsImpl hands over only the mode, the pick point and the
// result list.
int QeDbEntity::getOsnapPointsWithTransformImpl(int mode, std::int32_t marker, const QeGePoint3d& pick,
                                                const QeGePoint3d& last, const QeGeMatrix3d& view,
                                                std::vector<QeGePoint3d>& points,
                                                const QeGeMatrix3d& insertion) const {
  return throughExtension<Grips>(this, [&](Grips* pe) {
    return pe->getOsnapPointsWithTransform(this, mode, marker, pick, last, view, points, insertion);
  });
}
// The marker, last point and view matrix are unnamed because the extension's getOsnapPoints has no
// place for them. They stay in the signature so that this body can end the overrule chain, where
// the overrules do receive them.
int QeDbEntity::snapPointsImpl(int mode, std::int32_t, const QeGePoint3d& pick, const QeGePoint3d&,
                               const QeGeMatrix3d&, std::vector<QeGePoint3d>& points) const {
  return throughExtension<Grips>(this, [&](Grips* pe) { return pe->getOsnapPoints(this, mode, pick, points); });
}
// Only the class of this entity is asked for an extension; other merely travels along as an
// argument. Intersecting a with b and b with a can therefore reach two different extensions when
// their classes differ.
int QeDbEntity::intersectWithImpl(const QeDbEntity* other, int type, std::vector<QeGePoint3d>& points) const {
  return throughExtension<Crossings>(this, [&](Crossings* pe) { return pe->intersectWith(this, other, type, points); });
}
int QeDbEntity::intersectWithProjectionImpl(const QeDbEntity* other, int type, const QeGePlane& plane,
                                            std::vector<QeGePoint3d>& points) const {
  return throughExtension<Crossings>(
      this, [&](Crossings* pe) { return pe->intersectWithProjection(this, other, type, plane, points); });
}
// Grips of subentities come from the same extension class as those of the whole entity, although
// their public form goes through the subentity overrules and not the grip overrules.
int QeDbEntity::getGripPointsAtSubentPathImpl(const QeDbFullSubentPath& path, QeDbGripDataArray& grips,
                                              double viewUnitSize, int gripSize, const QeGeVector3d& viewDirection,
                                              int flags) const {
  return throughExtension<Grips>(this, [&](Grips* pe) {
    return pe->getGripPointsAtSubentPath(this, path, grips, viewUnitSize, gripSize, viewDirection, flags);
  });
}
int QeDbEntity::moveGripPointsAtSubentPathsImpl(const std::vector<QeDbFullSubentPath>& paths,
                                                const std::vector<void*>& grips, const QeGeVector3d& offset,
                                                int flags) {
  return throughExtension<Grips>(
      this, [&](Grips* pe) { return pe->moveGripPointsAtSubentPaths(this, paths, grips, offset, flags); });
}
// Base answer for an entity that has no compound transform. The status is eQeNotApplicable, but
// the argument is overwritten first, so a caller cannot count on its old matrix surviving.
int QeDbEntity::compoundObjectTransformImpl(QeGeMatrix3d& transform) const {
  checkOpenForRead();
  // Gives the caller a default-constructed matrix rather than leftovers from an earlier use of the
  // variable.
  transform = QeGeMatrix3d();
  return eQeNotApplicable;
}

// ---------------------------------------------------------------------------
// Base behaviour of the overrules: on down the chain, then the body.

int QeDbTransformOverrule::transformBy(QeDbEntity* entity, const QeGeMatrix3d& matrix) {
  // An override calls this base method to let the rest take part; one that does not call it ends
  // the operation there. With A in front of B, the public form calls A, A's base call reaches B,
  // B's base call finds m_next null and runs transformByImpl, and the status returns through B and
  // A. The end must be the Impl body: the public transformBy would look up the chain head again
  // and recurse without end. The other base methods below follow the same pattern.
  return m_next ? m_next->transformBy(entity, matrix) : entity->transformByImpl(matrix);
}
int QeDbTransformOverrule::getTransformedCopy(const QeDbEntity* entity, const QeGeMatrix3d& matrix,
                                              QeDbEntityPtr& copy) {
  return m_next ? m_next->getTransformedCopy(entity, matrix, copy) : entity->transformedCopyImpl(matrix, copy);
}
int QeDbTransformOverrule::explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& entities) {
  return m_next ? m_next->explode(entity, entities) : entity->explodeImpl(entities);
}
// The result is a plain bool from the next overrule or the body, not a status code, so the usual
// reading of 0 as success must not be applied to it or to hideForDragging.
bool QeDbTransformOverrule::cloneForDragging(QeDbEntity* entity) {
  return m_next ? m_next->cloneForDragging(entity) : entity->cloneForDraggingImpl();
}
bool QeDbTransformOverrule::hideForDragging(QeDbEntity* entity) {
  return m_next ? m_next->hideForDragging(entity) : entity->hideForDraggingImpl();
}
// The chain ends in visibility(), the same call qedbEntityGetVisibility makes when there is no
// overrule. It must not end in getVisibility, which would start at the chain head again.
int QeDbVisibilityOverrule::getVisibility(const QeDbEntity* entity) {
  return m_next ? m_next->getVisibility(entity) : entity->visibility();
}
// The body reports no status, so the last link returns 0 after running it. A value other than 0
// can only come from an override further up the chain.
int QeDbVisibilityOverrule::setVisibility(QeDbEntity* entity, int visibility, bool subentities) {
  if (m_next) return m_next->setVisibility(entity, visibility, subentities);
  entity->setVisibilityImpl(visibility, subentities);
  return 0;
}
// One method serves both public highlight forms, for the whole entity and for a subentity path.
// The path is a pointer for that reason, and an override has to be ready for null before it
// dereferences it.
int QeDbHighlightOverrule::highlight(const QeDbEntity* entity, bool on, const QeDbFullSubentPath* path) {
  return m_next ? m_next->highlight(entity, on, path) : entity->highlightImpl(on, path);
}
int QeDbGeometryOverrule::intersectWithProjection(const QeDbEntity* entity, const QeDbEntity* other, int type,
                                                  const QeGePlane& plane, std::vector<QeGePoint3d>& points) {
  return m_next ? m_next->intersectWithProjection(entity, other, type, plane, points)
                : entity->intersectWithProjectionImpl(other, type, plane, points);
}
int QeDbGeometryOverrule::intersectWith(const QeDbEntity* entity, const QeDbEntity* other, int type,
                                        std::vector<QeGePoint3d>& points) {
  return m_next ? m_next->intersectWith(entity, other, type, points) : entity->intersectWithImpl(other, type, points);
}
// Named getExtents here but reached from the public getGeomExtents, with geomExtentsImpl as the
// body at the end.
int QeDbGeometryOverrule::getExtents(const QeDbEntity* entity, QeGeExtents3d& extents) {
  return m_next ? m_next->getExtents(entity, extents) : entity->geomExtentsImpl(extents);
}
int QeDbGripOverrule::getGripData(const QeDbEntity* entity, QeDbGripDataArray& grips, double viewUnitSize,
                                  int gripSize, const QeGeVector3d& viewDirection, int flags) {
  return m_next ? m_next->getGripData(entity, grips, viewUnitSize, gripSize, viewDirection, flags)
                : entity->getGripDataImpl(grips, viewUnitSize, gripSize, viewDirection, flags);
}
int QeDbGripOverrule::gripPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) {
  return m_next ? m_next->gripPoints(entity, points) : entity->gripPointsImpl(points);
}
int QeDbGripOverrule::moveGripData(QeDbEntity* entity, const std::vector<void*>& grips, const QeGeVector3d& offset,
                                   int flags) {
  return m_next ? m_next->moveGripData(entity, grips, offset, flags) : entity->moveGripDataImpl(grips, offset, flags);
}
int QeDbGripOverrule::moveGripPointsAt(QeDbEntity* entity, const std::vector<int>& indices,
                                       const QeGeVector3d& offset) {
  return m_next ? m_next->moveGripPointsAt(entity, indices, offset) : entity->moveGripPointsAtImpl(indices, offset);
}
int QeDbGripOverrule::getStretchPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) {
  return m_next ? m_next->getStretchPoints(entity, points) : entity->getStretchPointsImpl(points);
}
int QeDbGripOverrule::moveStretchPointsAt(QeDbEntity* entity, const std::vector<int>& indices,
                                          const QeGeVector3d& offset) {
  return m_next ? m_next->moveStretchPointsAt(entity, indices, offset)
                : entity->moveStretchPointsAtImpl(indices, offset);
}
// No status comes back, so an override that leaves out the base call silently keeps both the later
// overrules and the entity from learning about the new grip status.
void QeDbGripOverrule::gripStatus(QeDbEntity* entity, int status) {
  if (m_next)
    m_next->gripStatus(entity, status);
  else
    entity->gripStatusImpl(status);
}
int QeDbOsnapOverrule::getOsnapPointsWithTransform(const QeDbEntity* entity, int mode, std::int32_t marker,
                                                   const QeGePoint3d& pick, const QeGePoint3d& last,
                                                   const QeGeMatrix3d& view, std::vector<QeGePoint3d>& points,
                                                   const QeGeMatrix3d& insertion) {
  return m_next ? m_next->getOsnapPointsWithTransform(entity, mode, marker, pick, last, view, points, insertion)
                : entity->getOsnapPointsWithTransformImpl(mode, marker, pick, last, view, points, insertion);
}
// The marker, last point and view matrix reach each overrule in the chain, even though the
// entity's base body ignores them. An override may therefore use them for its own snap points.
int QeDbOsnapOverrule::snapPoints(const QeDbEntity* entity, int mode, std::int32_t marker, const QeGePoint3d& pick,
                                  const QeGePoint3d& last, const QeGeMatrix3d& view, std::vector<QeGePoint3d>& points) {
  return m_next ? m_next->snapPoints(entity, mode, marker, pick, last, view, points)
                : entity->snapPointsImpl(mode, marker, pick, last, view, points);
}
bool QeDbOsnapOverrule::isContentSnappable(const QeDbEntity* entity) {
  return m_next ? m_next->isContentSnappable(entity) : entity->isContentSnappableImpl();
}
int QeDbSubentityOverrule::addSubentPaths(QeDbEntity* entity, const std::vector<QeDbFullSubentPath>& paths) {
  return m_next ? m_next->addSubentPaths(entity, paths) : entity->addSubentPathsImpl(paths);
}
int QeDbSubentityOverrule::transformSubentPathsBy(QeDbEntity* entity, const std::vector<QeDbFullSubentPath>& paths,
                                                  const QeGeMatrix3d& matrix) {
  return m_next ? m_next->transformSubentPathsBy(entity, paths, matrix)
                : entity->transformSubentPathsByImpl(paths, matrix);
}
// The class is returned through cls and the status as the result. This level does not preset cls,
// so its value depends on whichever override or body answers.
int QeDbSubentityOverrule::getSubentClassId(const QeDbEntity* entity, const QeDbFullSubentPath& path,
                                            const QeRxClass*& cls) {
  return m_next ? m_next->getSubentClassId(entity, path, cls) : entity->subentClassIdImpl(path, cls);
}
void QeDbSubentityOverrule::subentGripStatus(QeDbEntity* entity, int status, const QeDbFullSubentPath& path) {
  if (m_next)
    m_next->subentGripStatus(entity, status, path);
  else
    entity->subentGripStatusImpl(status, path);
}
int QeDbSubentityOverrule::getSubentPathGeomExtents(const QeDbEntity* entity, const QeDbFullSubentPath& path,
                                                    QeGeExtents3d& extents) {
  return m_next ? m_next->getSubentPathGeomExtents(entity, path, extents)
                : entity->subentPathGeomExtentsImpl(path, extents);
}
int QeDbSubentityOverrule::deleteSubentPaths(QeDbEntity* entity, const std::vector<QeDbFullSubentPath>& paths) {
  return m_next ? m_next->deleteSubentPaths(entity, paths) : entity->deleteSubentPathsImpl(paths);
}
int QeDbSubentityOverrule::getGripPointsAtSubentPath(const QeDbEntity* entity, const QeDbFullSubentPath& path,
                                                     QeDbGripDataArray& grips, double viewUnitSize, int gripSize,
                                                     const QeGeVector3d& viewDirection, int flags) {
  return m_next ? m_next->getGripPointsAtSubentPath(entity, path, grips, viewUnitSize, gripSize, viewDirection, flags)
                : entity->getGripPointsAtSubentPathImpl(path, grips, viewUnitSize, gripSize, viewDirection, flags);
}
int QeDbSubentityOverrule::moveGripPointsAtSubentPaths(QeDbEntity* entity, const std::vector<QeDbFullSubentPath>& paths,
                                                       const std::vector<void*>& grips, const QeGeVector3d& offset,
                                                       int flags) {
  return m_next ? m_next->moveGripPointsAtSubentPaths(entity, paths, grips, offset, flags)
                : entity->moveGripPointsAtSubentPathsImpl(paths, grips, offset, flags);
}
// The insert stack is a pointer that is handed on without a test, so an override must check it
// itself before use.
int QeDbSubentityOverrule::getSubentPathsAtGsMarker(const QeDbEntity* entity, int type, std::int32_t marker,
                                                    const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                                    std::vector<QeDbFullSubentPath>& paths,
                                                    const std::vector<QeDbObjectId>* insertStack) {
  return m_next ? m_next->getSubentPathsAtGsMarker(entity, type, marker, pick, view, paths, insertStack)
                : entity->subentPathsAtGsMarkerImpl(type, marker, pick, view, paths, insertStack);
}
int QeDbSubentityOverrule::getGsMarkersAtSubentPath(const QeDbEntity* entity, const QeDbFullSubentPath& path,
                                                    std::vector<std::int32_t>& markers) {
  return m_next ? m_next->getGsMarkersAtSubentPath(entity, path, markers)
                : entity->gsMarkersAtSubentPathImpl(path, markers);
}
// The result goes into piece because the return value is taken by the status, whereas the body
// returns the pointer itself. The last link answers 0 whatever the body delivered, so piece has to
// be tested rather than the status.
int QeDbSubentityOverrule::subentityAt(QeDbEntityPtr& piece, const QeDbEntity* entity,
                                       const QeDbFullSubentPath& path) {
  if (m_next) return m_next->subentityAt(piece, entity, path);
  piece = entity->subentityAtImpl(path);
  return 0;
}
// When no override supplies a matrix, the base body ends the chain with eQeNotApplicable and a
// default-constructed matrix.
int QeDbSubentityOverrule::getCompoundObjectTransform(const QeDbEntity* entity, QeGeMatrix3d& transform) {
  return m_next ? m_next->getCompoundObjectTransform(entity, transform)
                : entity->compoundObjectTransformImpl(transform);
}

// ---------------------------------------------------------------------------
// Public forms

int QeDbEntity::transformBy(const QeGeMatrix3d& matrix) {
  // The public forms in this section share this shape: an overrule, if there is one, replaces the
  // body completely, and the body runs only if the chain passes the call all the way down. Code
  // that must not trigger overrules calls the Impl form instead.
  if (QeDbTransformOverrule* o = head<QeDbTransformOverrule>(this)) return o->transformBy(this, matrix);
  return transformByImpl(matrix);
}

int QeDbEntity::getTransformedCopy(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  if (QeDbTransformOverrule* o = head<QeDbTransformOverrule>(this)) return o->getTransformedCopy(this, matrix, copy);
  return transformedCopyImpl(matrix, copy);
}

int QeDbEntity::explode(std::vector<QeDbEntityPtr>& entities) const {
  if (QeDbTransformOverrule* o = head<QeDbTransformOverrule>(this)) return o->explode(this, entities);
  return explodeImpl(entities);
}

bool QeDbEntity::cloneForDragging() {
  if (QeDbTransformOverrule* o = head<QeDbTransformOverrule>(this)) return o->cloneForDragging(this);
  return cloneForDraggingImpl();
}

bool QeDbEntity::hideForDragging() {
  if (QeDbTransformOverrule* o = head<QeDbTransformOverrule>(this)) return o->hideForDragging(this);
  return hideForDraggingImpl();
}

// Uses the properties overrule, whose class is neither defined nor registered here. The returned
// call is itself void; the return is what keeps the body from running a second time after an
// overrule.
void QeDbEntity::listProperties() const {
  if (QeDbPropertiesOverrule* o = head<QeDbPropertiesOverrule>(this)) return o->listProperties(this);
  listPropertiesImpl();
}

int QeDbEntity::getGeomExtents(QeGeExtents3d& extents) const {
  if (QeDbGeometryOverrule* o = head<QeDbGeometryOverrule>(this)) return o->getExtents(this, extents);
  return geomExtentsImpl(extents);
}

// The overrule is chosen by this entity alone. An overrule that applies only to other is not
// consulted, so the order of the two entities can change who answers.
int QeDbEntity::intersectWith(const QeDbEntity* other, int type, std::vector<QeGePoint3d>& points) const {
  if (QeDbGeometryOverrule* o = head<QeDbGeometryOverrule>(this)) return o->intersectWith(this, other, type, points);
  return intersectWithImpl(other, type, points);
}

int QeDbEntity::intersectWithProjection(const QeDbEntity* other, int type, const QeGePlane& plane,
                                        std::vector<QeGePoint3d>& points) const {
  if (QeDbGeometryOverrule* o = head<QeDbGeometryOverrule>(this))
    return o->intersectWithProjection(this, other, type, plane, points);
  return intersectWithProjectionImpl(other, type, plane, points);
}

int QeDbEntity::highlight(bool on) const {
  // Leaves the path argument to its default, which distinguishes this form from the one that names
  // a subentity.
  if (QeDbHighlightOverrule* o = head<QeDbHighlightOverrule>(this)) return o->highlight(this, on);
  return highlightImpl(on);
}

// The overrule and the body take the path by address and after the on flag, so the argument order
// changes here. The address is that of the caller's object and is only good for the duration of
// the call; an override that needs the path later must copy it.
int QeDbEntity::highlight(const QeDbFullSubentPath& path, bool on) const {
  if (QeDbHighlightOverrule* o = head<QeDbHighlightOverrule>(this)) return o->highlight(this, on, &path);
  return highlightImpl(on, &path);
}

int QeDbEntity::getGripData(QeDbGripDataArray& grips, double viewUnitSize, int gripSize,
                            const QeGeVector3d& viewDirection, int flags) const {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(this))
    return o->getGripData(this, grips, viewUnitSize, gripSize, viewDirection, flags);
  return getGripDataImpl(grips, viewUnitSize, gripSize, viewDirection, flags);
}

int QeDbEntity::gripPoints(std::vector<QeGePoint3d>& points) const {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(this)) return o->gripPoints(this, points);
  return gripPointsImpl(points);
}

// The grip entries are opaque pointers that pass unchanged through the chain to the extension;
// nothing on this way reads or frees them.
int QeDbEntity::moveGripData(const std::vector<void*>& grips, const QeGeVector3d& offset, int flags) {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(this)) return o->moveGripData(this, grips, offset, flags);
  return moveGripDataImpl(grips, offset, flags);
}

// A grip move can run through two chains. With no extension on the class, index 2 and offset (0,
// 10, 0), the grip overrules come first, then moveGripPointsAtImpl, then moveWhole, whose
// transformBy visits the transform overrules before transformByImpl shifts the entity by 10 in y.
int QeDbEntity::moveGripPointsAt(const std::vector<int>& indices, const QeGeVector3d& offset) {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(this)) return o->moveGripPointsAt(this, indices, offset);
  return moveGripPointsAtImpl(indices, offset);
}

int QeDbEntity::getStretchPoints(std::vector<QeGePoint3d>& points) const {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(this)) return o->getStretchPoints(this, points);
  return getStretchPointsImpl(points);
}

int QeDbEntity::moveStretchPointsAt(const std::vector<int>& indices, const QeGeVector3d& offset) {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(this)) return o->moveStretchPointsAt(this, indices, offset);
  return moveStretchPointsAtImpl(indices, offset);
}

void QeDbEntity::gripStatus(int status) {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(this)) return o->gripStatus(this, status);
  gripStatusImpl(status);
}

int QeDbEntity::getOsnapPointsWithTransform(int mode, std::int32_t marker, const QeGePoint3d& pick,
                                            const QeGePoint3d& last, const QeGeMatrix3d& view,
                                            std::vector<QeGePoint3d>& points, const QeGeMatrix3d& insertion) const {
  if (QeDbOsnapOverrule* o = head<QeDbOsnapOverrule>(this))
    return o->getOsnapPointsWithTransform(this, mode, marker, pick, last, view, points, insertion);
  return getOsnapPointsWithTransformImpl(mode, marker, pick, last, view, points, insertion);
}

int QeDbEntity::snapPoints(int mode, std::int32_t marker, const QeGePoint3d& pick, const QeGePoint3d& last,
                           const QeGeMatrix3d& view, std::vector<QeGePoint3d>& points) const {
  if (QeDbOsnapOverrule* o = head<QeDbOsnapOverrule>(this))
    return o->snapPoints(this, mode, marker, pick, last, view, points);
  return snapPointsImpl(mode, marker, pick, last, view, points);
}

bool QeDbEntity::isContentSnappable() const {
  if (QeDbOsnapOverrule* o = head<QeDbOsnapOverrule>(this)) return o->isContentSnappable(this);
  return isContentSnappableImpl();
}

// Consults the subentity overrules only. A grip overrule sees getGripData for the whole entity but
// not this call, so one that wants to change both kinds of grips needs a subentity overrule too.
int QeDbEntity::getGripPointsAtSubentPath(const QeDbFullSubentPath& path, QeDbGripDataArray& grips,
                                          double viewUnitSize, int gripSize, const QeGeVector3d& viewDirection,
                                          int flags) const {
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this))
    return o->getGripPointsAtSubentPath(this, path, grips, viewUnitSize, gripSize, viewDirection, flags);
  return getGripPointsAtSubentPathImpl(path, grips, viewUnitSize, gripSize, viewDirection, flags);
}

int QeDbEntity::moveGripPointsAtSubentPaths(const std::vector<QeDbFullSubentPath>& paths,
                                            const std::vector<void*>& grips, const QeGeVector3d& offset, int flags) {
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this))
    return o->moveGripPointsAtSubentPaths(this, paths, grips, offset, flags);
  return moveGripPointsAtSubentPathsImpl(paths, grips, offset, flags);
}

int QeDbEntity::getGsMarkersAtSubentPath(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const {
  // The check stands before the lookup so that it also covers the case where an overrule answers
  // and the entity's own body is never reached.
  checkOpenForRead();
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this))
    return o->getGsMarkersAtSubentPath(this, path, markers);
  return gsMarkersAtSubentPathImpl(path, markers);
}

int QeDbEntity::getSubentPathsAtGsMarker(int type, std::int32_t marker, const QeGePoint3d& pick,
                                         const QeGeMatrix3d& view, std::vector<QeDbFullSubentPath>& paths,
                                         const std::vector<QeDbObjectId>* insertStack) const {
  checkOpenForRead();
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this))
    return o->getSubentPathsAtGsMarker(this, type, marker, pick, view, paths, insertStack);
  return subentPathsAtGsMarkerImpl(type, marker, pick, view, paths, insertStack);
}

QeDbEntityPtr QeDbEntity::subentityAt(const QeDbFullSubentPath& path) const {
  checkOpenForRead();
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this)) {
    // Starts out null, so an overrule that sets no piece makes this form return null. The overrule
    // delivers through this variable because its own return value is a status.
    QeDbEntityPtr piece;
    o->subentityAt(piece, this, path);
    return piece;
  }
  return subentityAtImpl(path);
}

int QeDbEntity::deleteSubentPaths(const std::vector<QeDbFullSubentPath>& paths) {
  // Deleting changes the entity, so write access is checked, and before any overrule runs; an
  // override can then modify the entity without a check of its own.
  checkOpenForWrite();
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this)) return o->deleteSubentPaths(this, paths);
  return deleteSubentPathsImpl(paths);
}

int QeDbEntity::addSubentPaths(const std::vector<QeDbFullSubentPath>& paths) {
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this)) return o->addSubentPaths(this, paths);
  return addSubentPathsImpl(paths);
}

int QeDbEntity::transformSubentPathsBy(const std::vector<QeDbFullSubentPath>& paths, const QeGeMatrix3d& matrix) {
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this))
    return o->transformSubentPathsBy(this, paths, matrix);
  return transformSubentPathsByImpl(paths, matrix);
}

int QeDbEntity::getSubentPathGeomExtents(const QeDbFullSubentPath& path, QeGeExtents3d& extents) const {
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this))
    return o->getSubentPathGeomExtents(this, path, extents);
  return subentPathGeomExtentsImpl(path, extents);
}

int QeDbEntity::getSubentClassId(const QeDbFullSubentPath& path, const QeRxClass*& cls) const {
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this)) return o->getSubentClassId(this, path, cls);
  return subentClassIdImpl(path, cls);
}

void QeDbEntity::subentGripStatus(int status, const QeDbFullSubentPath& path) {
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this)) return o->subentGripStatus(this, status, path);
  subentGripStatusImpl(status, path);
}

// Without an overrule the answer is eQeNotApplicable, so a caller has to look at the status before
// it treats the matrix as a real transform.
int QeDbEntity::getCompoundObjectTransform(QeGeMatrix3d& transform) const {
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(this))
    return o->getCompoundObjectTransform(this, transform);
  return compoundObjectTransformImpl(transform);
}

int QeDbEntity::setVisibility(int value, bool subentities) {
  if (QeDbVisibilityOverrule* o = head<QeDbVisibilityOverrule>(this))
    return o->setVisibility(this, value, subentities);
  // The body returns nothing, so success is reported directly, matching what the last link of the
  // visibility chain returns.
  setVisibilityImpl(value, subentities);
  return 0;
}

// Forwards to the free function so that both ways of asking for the visibility go through the same
// overrules and cannot drift apart.
int QeDbEntity::getVisibility() const { return qedbEntityGetVisibility(this); }

// The entity must not be null, since it is dereferenced when there is no overrule. The fallback is
// visibility() and not getVisibility(), because the latter leads straight back here.
int qedbEntityGetVisibility(const QeDbEntity* entity) {
  if (QeDbVisibilityOverrule* o = head<QeDbVisibilityOverrule>(entity)) return o->getVisibility(entity);
  return entity->visibility();
}

// ---------------------------------------------------------------------------
// Class set-up

namespace {
// Body for listing properties, given to the properties code through a function pointer that knows
// only QeDbObject. An object that is not an entity, or a null pointer, fails the cast and lists
// nothing. It calls the Impl form because the public listProperties would consult the overrules
// again.
void listEntityProperties(const QeDbObject* object) {
  if (const auto* entity = dynamic_cast<const QeDbEntity*>(object)) entity->listPropertiesImpl();
}
}  // namespace

// A class given its members by the macros at the top also needs its rxInit here and its rxUninit
// in the function below. The drawable overrule has set-up functions of its own but takes its place
// in the same sequence.
void qedbEntityOverrulesInitClasses() {
  qedbSetPropertiesListBody(listEntityProperties);
  QeDbGripPointsPE::rxInit();
  QeDbGripOverrule::rxInit();
  QeDbOsnapOverrule::rxInit();
  QeDbTransformOverrule::rxInit();
  QeDbSubentityOverrule::rxInit();
  QeDbHighlightOverrule::rxInit();
  qedbDrawableOverruleInitClass();
  QeDbVisibilityOverrule::rxInit();
  QeDbGeometryOverrule::rxInit();
  QeDbEntityIntersectionPE::rxInit();
}

// Exact mirror of the set-up: QeDbEntityIntersectionPE was registered last and goes first,
// QeDbGripPointsPE was first and goes last. When a class is added, keep the two lists in opposite
// order.
void qedbEntityOverrulesUninitClasses() {
  QeDbEntityIntersectionPE::rxUninit();
  QeDbGeometryOverrule::rxUninit();
  QeDbVisibilityOverrule::rxUninit();
  qedbDrawableOverruleUninitClass();
  QeDbHighlightOverrule::rxUninit();
  QeDbSubentityOverrule::rxUninit();
  QeDbTransformOverrule::rxUninit();
  QeDbOsnapOverrule::rxUninit();
  QeDbGripOverrule::rxUninit();
  QeDbGripPointsPE::rxUninit();
  // Cleared last because it was set first, so the list body stays in place for as long as any of
  // these classes is registered, and no pointer to it is left behind afterwards.
  qedbSetPropertiesListBody(nullptr);
}
