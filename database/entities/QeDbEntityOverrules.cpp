// Overrule chains of entity operations and protocol-extension dispatch.

#include "database/entities/QeDbEntityOverrules.h"

#include <map>
#include <mutex>
#include <type_traits>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbObjectModel.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeDbTransformOverrule, QeRxOverrule, u"QeDbTransformOverrule", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbVisibilityOverrule, QeRxOverrule, u"QeDbVisibilityOverrule", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeGiDrawableOverrule, QeRxOverrule, u"QeGiDrawableOverrule", QE_RX_NO_CONS)
namespace {
bool g_drawableClassAdopted = false;
}
QE_RX_DEFINE_MEMBERS(QeDbHighlightOverrule, QeRxOverrule, u"QeDbHighlightOverrule", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbGeometryOverrule, QeRxOverrule, u"QeDbGeometryOverrule", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbGripOverrule, QeRxOverrule, u"QeDbGripOverrule", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbOsnapOverrule, QeRxOverrule, u"QeDbOsnapOverrule", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbSubentityOverrule, QeRxOverrule, u"QeDbSubentityOverrule", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbGripPointsPE, QeRxObject, u"QeDbGripPointsPE", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbEntityIntersectionPE, QeRxObject, u"QeDbEntityIntersectionPE", QE_RX_NO_CONS)

namespace {
std::mutex g_chainLock;

template <class T>
std::map<const QeRxClass*, std::vector<QeSmartPtr<T>>>& chainMap() {
  static std::map<const QeRxClass*, std::vector<QeSmartPtr<T>>> map;
  return map;
}

// The protocol extension of a class attached to the entity's class.
template <class PE>
QeSmartPtr<PE> extensionOf(const QeDbEntity* entity) {
  if (!entity || !PE::desc()) return QeSmartPtr<PE>();
  // queryProtocol answers with a reference of its own, which is adopted.
  return QeSmartPtr<PE>(static_cast<PE*>(entity->queryProtocol(PE::desc())), kQeAdoptRef);
}
}  // namespace

template <class T>
void QeDbEntityOverruleChains<T>::addOverrule(QeRxClass* cls, T* overrule) {
  std::lock_guard<std::mutex> guard(g_chainLock);
  auto& chain = chainMap<T>()[cls];
  for (const auto& o : chain)
    if (o.get() == overrule) return;
  chain.emplace_back(overrule);
}

template <class T>
void QeDbEntityOverruleChains<T>::removeOverrule(QeRxClass* cls, T* overrule) {
  std::lock_guard<std::mutex> guard(g_chainLock);
  auto it = chainMap<T>().find(cls);
  if (it == chainMap<T>().end()) return;
  for (auto o = it->second.begin(); o != it->second.end(); ++o)
    if (o->get() == overrule) {
      it->second.erase(o);
      break;
    }
  if (it->second.empty()) chainMap<T>().erase(it);
}

template <class T>
T* QeDbEntityOverruleChains<T>::headFor(const QeDbObject* object) {
  if (!qedbIsOverruling() || !object) return nullptr;
  auto& map = chainMap<T>();
  if (map.empty()) return nullptr;
  // Drawing consults the class's own chain only; the other kinds fall back
  // on the nearest parent that has one.
  constexpr bool ownClassOnly = std::is_same_v<T, QeGiDrawableOverrule>;
  for (const QeRxClass* cls = object->classDescriptor(); cls; cls = ownClassOnly ? nullptr : cls->parentClass()) {
    auto it = map.find(cls);
    if (it == map.end() || it->second.empty()) continue;
    const auto& chain = it->second;
    for (std::size_t i = 0; i < chain.size(); ++i) chain[i]->setNext(i + 1 < chain.size() ? chain[i + 1].get() : nullptr);
    return chain.front().get();
  }
  return nullptr;
}

template class QeDbEntityOverruleChains<QeDbTransformOverrule>;
template class QeDbEntityOverruleChains<QeDbVisibilityOverrule>;
template class QeDbEntityOverruleChains<QeDbHighlightOverrule>;
template class QeDbEntityOverruleChains<QeGiDrawableOverrule>;
template class QeDbEntityOverruleChains<QeDbGeometryOverrule>;
template class QeDbEntityOverruleChains<QeDbGripOverrule>;
template class QeDbEntityOverruleChains<QeDbOsnapOverrule>;
template class QeDbEntityOverruleChains<QeDbSubentityOverrule>;

template <class T>
static T* head(const QeDbObject* object) {
  return QeDbEntityOverruleChains<T>::headFor(object);
}

// ---------------------------------------------------------------------------
// Base behaviour of the overrules: on down the chain, then the body.

int QeDbTransformOverrule::transformBy(QeDbEntity* entity, const QeGeMatrix3d& matrix) {
  return m_next ? m_next->transformBy(entity, matrix) : entity->transformByImpl(matrix);
}
int QeDbTransformOverrule::getTransformedCopy(const QeDbEntity* entity, const QeGeMatrix3d& matrix,
                                              QeDbEntityPtr& copy) {
  return m_next ? m_next->getTransformedCopy(entity, matrix, copy) : entity->transformedCopyImpl(matrix, copy);
}
int QeDbTransformOverrule::explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& entities) {
  return m_next ? m_next->explode(entity, entities) : entity->explodeImpl(entities);
}
int QeDbVisibilityOverrule::getVisibility(const QeDbEntity* entity) {
  return m_next ? m_next->getVisibility(entity) : entity->visibility();
}
int QeDbVisibilityOverrule::setVisibility(QeDbEntity* entity, int visibility, bool subentities) {
  if (m_next) return m_next->setVisibility(entity, visibility, subentities);
  entity->setVisibilityImpl(visibility, subentities);
  return 0;
}
std::uint32_t QeGiDrawableOverrule::setTraits(const QeDbEntity* entity, QeGiDrawableTraits* traits) {
  return m_next ? m_next->setTraits(entity, traits) : entity->setTraitsImpl(traits);
}
bool QeGiDrawableOverrule::drawWorld(const QeDbEntity* entity, QeGiWorldDraw* worldDraw) {
  return m_next ? m_next->drawWorld(entity, worldDraw) : entity->drawWorldImpl(worldDraw);
}
void QeGiDrawableOverrule::drawViewport(const QeDbEntity* entity, QeGiViewportDraw* viewportDraw) {
  if (m_next)
    m_next->drawViewport(entity, viewportDraw);
  else
    entity->drawViewportImpl(viewportDraw);
}
std::uint32_t QeGiDrawableOverrule::viewportDrawFlags(const QeDbEntity* entity, QeGiViewportDraw* viewportDraw) {
  return m_next ? m_next->viewportDrawFlags(entity, viewportDraw) : entity->viewportDrawFlagsImpl(viewportDraw);
}
std::uint32_t QeGiDrawableOverrule::drawableFlags(const QeDbEntity* entity) {
  return m_next ? m_next->drawableFlags(entity) : entity->drawableFlagsImpl();
}
int QeDbHighlightOverrule::highlight(const QeDbEntity* entity, bool on, const QeDbFullSubentPath* path) {
  return m_next ? m_next->highlight(entity, on, path) : entity->highlightImpl(on, path);
}
int QeDbGeometryOverrule::getExtents(const QeDbEntity* entity, QeGeExtents3d& extents) {
  return m_next ? m_next->getExtents(entity, extents) : entity->geomExtentsImpl(extents);
}
int QeDbGeometryOverrule::intersectWith(const QeDbEntity* entity, const QeDbEntity* other, int type,
                                        std::vector<QeGePoint3d>& points) {
  if (m_next) return m_next->intersectWith(entity, other, type, points);
  if (QeSmartPtr<QeDbEntityIntersectionPE> pe = extensionOf<QeDbEntityIntersectionPE>(entity))
    return pe->intersectWith(entity, other, type, points);
  return eQeNotImplementedYet;
}

namespace {
int gripBody(const QeDbEntity* entity, std::vector<QeGePoint3d>& points, bool stretch) {
  if (QeSmartPtr<QeDbGripPointsPE> pe = extensionOf<QeDbGripPointsPE>(entity))
    return stretch ? pe->getStretchPoints(entity, points) : pe->getGripPoints(entity, points);
  return eQeNotImplementedYet;
}

int moveBody(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset, bool stretch) {
  if (QeSmartPtr<QeDbGripPointsPE> pe = extensionOf<QeDbGripPointsPE>(entity))
    return stretch ? pe->moveStretchPointsAt(entity, indices, offset) : pe->moveGripPointsAt(entity, indices, offset);
  // Without an extension any grip moves the whole entity.
  if (indices.empty()) return eQeInvalidInput;
  return entity->transformBy(QeGeMatrix3d::translation(offset));
}
}  // namespace

int QeDbGripOverrule::gripPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) {
  return m_next ? m_next->gripPoints(entity, points) : gripBody(entity, points, false);
}
int QeDbGripOverrule::moveGripPointsAt(QeDbEntity* entity, const std::vector<int>& indices,
                                       const QeGeVector3d& offset) {
  return m_next ? m_next->moveGripPointsAt(entity, indices, offset) : moveBody(entity, indices, offset, false);
}
int QeDbGripOverrule::getStretchPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) {
  return m_next ? m_next->getStretchPoints(entity, points) : gripBody(entity, points, true);
}
int QeDbGripOverrule::moveStretchPointsAt(QeDbEntity* entity, const std::vector<int>& indices,
                                          const QeGeVector3d& offset) {
  return m_next ? m_next->moveStretchPointsAt(entity, indices, offset) : moveBody(entity, indices, offset, true);
}
int QeDbOsnapOverrule::getOsnapPoints(const QeDbEntity* entity, int mode, const QeGePoint3d& pick,
                                      std::vector<QeGePoint3d>& points) {
  if (m_next) return m_next->getOsnapPoints(entity, mode, pick, points);
  if (QeSmartPtr<QeDbGripPointsPE> pe = extensionOf<QeDbGripPointsPE>(entity))
    return pe->getOsnapPoints(entity, mode, pick, points);
  return eQeNotImplementedYet;
}
int QeDbSubentityOverrule::getCompoundObjectTransform(const QeDbEntity* entity, QeGeMatrix3d& transform) {
  if (m_next) return m_next->getCompoundObjectTransform(entity, transform);
  entity->checkOpenForRead();
  transform = QeGeMatrix3d();
  return eQeNotApplicable;
}

// ---------------------------------------------------------------------------
// Public forms

int QeDbEntity::transformBy(const QeGeMatrix3d& matrix) {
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

int QeDbEntity::getGeomExtents(QeGeExtents3d& extents) const {
  if (QeDbGeometryOverrule* o = head<QeDbGeometryOverrule>(this)) return o->getExtents(this, extents);
  return geomExtentsImpl(extents);
}

int QeDbEntity::highlight(bool on) const {
  if (QeDbHighlightOverrule* o = head<QeDbHighlightOverrule>(this)) return o->highlight(this, on);
  return highlightImpl(on);
}

int QeDbEntity::highlight(const QeDbFullSubentPath& path, bool on) const {
  if (QeDbHighlightOverrule* o = head<QeDbHighlightOverrule>(this)) return o->highlight(this, on, &path);
  return highlightImpl(on, &path);
}

std::uint32_t QeDbEntity::setTraits(QeGiDrawableTraits* traits) const {
  if (QeGiDrawableOverrule* o = head<QeGiDrawableOverrule>(this)) return o->setTraits(this, traits);
  return setTraitsImpl(traits);
}

bool QeDbEntity::drawWorld(QeGiWorldDraw* worldDraw) const {
  if (QeGiDrawableOverrule* o = head<QeGiDrawableOverrule>(this)) return o->drawWorld(this, worldDraw);
  return drawWorldImpl(worldDraw);
}

void QeDbEntity::drawViewport(QeGiViewportDraw* viewportDraw) const {
  if (QeGiDrawableOverrule* o = head<QeGiDrawableOverrule>(this)) return o->drawViewport(this, viewportDraw);
  drawViewportImpl(viewportDraw);
}

std::uint32_t QeDbEntity::viewportDrawFlags(QeGiViewportDraw* viewportDraw) const {
  if (QeGiDrawableOverrule* o = head<QeGiDrawableOverrule>(this)) return o->viewportDrawFlags(this, viewportDraw);
  return viewportDrawFlagsImpl(viewportDraw);
}

std::uint32_t QeDbEntity::drawableFlags() const {
  if (QeGiDrawableOverrule* o = head<QeGiDrawableOverrule>(this)) return o->drawableFlags(this);
  return drawableFlagsImpl();
}

int QeDbEntity::setVisibility(int value, bool subentities) {
  if (QeDbVisibilityOverrule* o = head<QeDbVisibilityOverrule>(this))
    return o->setVisibility(this, value, subentities);
  setVisibilityImpl(value, subentities);
  return 0;
}

int qedbEntityGetVisibility(const QeDbEntity* entity) {
  if (QeDbVisibilityOverrule* o = head<QeDbVisibilityOverrule>(entity)) return o->getVisibility(entity);
  return entity->visibility();
}

int qedbEntityGripPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(entity)) return o->gripPoints(entity, points);
  return gripBody(entity, points, false);
}

int qedbEntityMoveGripPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset) {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(entity)) return o->moveGripPointsAt(entity, indices, offset);
  return moveBody(entity, indices, offset, false);
}

int qedbEntityStretchPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(entity)) return o->getStretchPoints(entity, points);
  return gripBody(entity, points, true);
}

int qedbEntityMoveStretchPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset) {
  if (QeDbGripOverrule* o = head<QeDbGripOverrule>(entity)) return o->moveStretchPointsAt(entity, indices, offset);
  return moveBody(entity, indices, offset, true);
}

int qedbEntityOsnapPoints(const QeDbEntity* entity, int mode, const QeGePoint3d& pick,
                          std::vector<QeGePoint3d>& points) {
  if (QeDbOsnapOverrule* o = head<QeDbOsnapOverrule>(entity)) return o->getOsnapPoints(entity, mode, pick, points);
  if (QeSmartPtr<QeDbGripPointsPE> pe = extensionOf<QeDbGripPointsPE>(entity))
    return pe->getOsnapPoints(entity, mode, pick, points);
  return eQeNotImplementedYet;
}

int qedbEntityIntersectWith(const QeDbEntity* entity, const QeDbEntity* other, int type,
                            std::vector<QeGePoint3d>& points) {
  if (QeDbGeometryOverrule* o = head<QeDbGeometryOverrule>(entity))
    return o->intersectWith(entity, other, type, points);
  if (QeSmartPtr<QeDbEntityIntersectionPE> pe = extensionOf<QeDbEntityIntersectionPE>(entity))
    return pe->intersectWith(entity, other, type, points);
  return eQeNotImplementedYet;
}

int qedbEntityCompoundObjectTransform(const QeDbEntity* entity, QeGeMatrix3d& transform) {
  if (QeDbSubentityOverrule* o = head<QeDbSubentityOverrule>(entity))
    return o->getCompoundObjectTransform(entity, transform);
  entity->checkOpenForRead();
  transform = QeGeMatrix3d();
  return eQeNotApplicable;
}

// ---------------------------------------------------------------------------
// Class set-up

void qedbEntityOverrulesInitClasses() {
  QeDbGripPointsPE::rxInit();
  QeDbGripOverrule::rxInit();
  QeDbOsnapOverrule::rxInit();
  QeDbTransformOverrule::rxInit();
  QeDbSubentityOverrule::rxInit();
  QeDbHighlightOverrule::rxInit();
  // The run-time system registers the drawable overrule's class itself.
  if (QeRxClass* own = qedbClassByName(QeString(u"QeGiDrawableOverrule"))) {
    g_pDesc_QeGiDrawableOverrule = own;
    g_drawableClassAdopted = true;
  } else {
    QeGiDrawableOverrule::rxInit();
  }
  QeDbVisibilityOverrule::rxInit();
  QeDbGeometryOverrule::rxInit();
  QeDbEntityIntersectionPE::rxInit();
}

void qedbEntityOverrulesUninitClasses() {
  QeDbEntityIntersectionPE::rxUninit();
  QeDbGeometryOverrule::rxUninit();
  QeDbVisibilityOverrule::rxUninit();
  if (g_drawableClassAdopted) {
    g_pDesc_QeGiDrawableOverrule = nullptr;
    g_drawableClassAdopted = false;
  } else {
    QeGiDrawableOverrule::rxUninit();
  }
  QeDbHighlightOverrule::rxUninit();
  QeDbSubentityOverrule::rxUninit();
  QeDbTransformOverrule::rxUninit();
  QeDbOsnapOverrule::rxUninit();
  QeDbGripOverrule::rxUninit();
  QeDbGripPointsPE::rxUninit();
}
