/*
 * Declares the hooks through which a host replaces or adds to entity behaviour, in two forms.
 * Overrules can be overridden one method at a time; each kind carries a number, kChainKind, under
 * which QeDbEntityOverruleChains files it per class, and an m_next link to the overrule behind it.
 * The two protocol extensions are pure interfaces without links, so an implementation has to
 * answer every method. Both forms receive the entity as a parameter, so one hook object can serve
 * many entities and must not keep the state of one of them as its own.
 */
#pragma once
// Overrules of entity operations and the protocol extensions the grip,
// snap and intersection bodies consult. While overruling is on
// (qedbSetOverruling), a public entity operation goes to the head of its
// own class's chain (a parent's chain is not consulted); the head decides
// whether to pass the call on down to the entity's own body.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePoint3d.h"
#include "database/entities/QeDbGsPath.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeRxOverrule.h"

// Chains of one overrule kind: attach and detach per class (the class does
// not hold the overrule), and the head of the entity's own class's chain
// (with its next link set).
template <class T>
class QeDbEntityOverruleChains {
public:
  // The caller names T, as in QeDbEntityOverruleChains<QeDbGripOverrule>, and T::kChainKind picks
  // the chain. A host class derived from that overrule converts to T* and inherits the number, so
  // it joins the grip chain without declaring one. Since the chain does not own the overrule, the
  // object must outlive its attachment.
  static void addOverrule(QeRxClass* cls, T* overrule) { qedbAddOverrule(cls, T::kChainKind, overrule); }
  // Takes the same class and the same T as the matching addOverrule call, because class and kind
  // together name the chain.
  static void removeOverrule(QeRxClass* cls, T* overrule) { qedbRemoveOverrule(cls, T::kChainKind, overrule); }
  static T* headFor(const QeDbObject* object) { return qedbOverruleChainHead<T>(object); }
};

// Operations that move, copy, explode or drag an entity. The constness of the entity tells them
// apart: transformBy changes it in place, while getTransformedCopy and explode leave the source
// alone and answer through their last parameter.
class QeDbTransformOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbTransformOverrule)
public:
  virtual int transformBy(QeDbEntity* entity, const QeGeMatrix3d& matrix);
  virtual int getTransformedCopy(const QeDbEntity* entity, const QeGeMatrix3d& matrix, QeDbEntityPtr& copy);
  virtual int explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& entities);
  virtual bool cloneForDragging(QeDbEntity* entity);
  virtual bool hideForDragging(QeDbEntity* entity);
  // Typed for this kind instead of shared through QeRxOverrule, so that an override can call the
  // transform methods of m_next without a cast and no overrule of another kind can be linked in.
  void setNext(QeDbTransformOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kTransform;

protected:
  // Not owned, and null until setNext gives it a value, so an override tests it before passing a
  // call on. There is one link per object, however many classes it is attached to: the last
  // setNext wins.
  QeDbTransformOverrule* m_next = nullptr;
};

class QeDbVisibilityOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbVisibilityOverrule)
public:
  // The returned int is the visibility itself, not a status, as qedbEntityGetVisibility hands it
  // out.
  virtual int getVisibility(const QeDbEntity* entity);
  virtual int setVisibility(QeDbEntity* entity, int visibility, bool subentities);
  void setNext(QeDbVisibilityOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kVisibility;

protected:
  QeDbVisibilityOverrule* m_next = nullptr;
};

class QeDbHighlightOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbHighlightOverrule)
public:
  // The null default belongs to this declaration. Default arguments follow the static type of the
  // call, so an override that declares another default, or none, behaves differently when called
  // through its own type.
  virtual int highlight(const QeDbEntity* entity, bool on, const QeDbFullSubentPath* path = nullptr);
  void setNext(QeDbHighlightOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kHighlight;

protected:
  QeDbHighlightOverrule* m_next = nullptr;
};

class QeDbGeometryOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbGeometryOverrule)
public:
  // Separate from intersectWith, with the plane as the only extra input. An overrule that changes
  // how an entity intersects has to override both, or the two calls will answer differently.
  virtual int intersectWithProjection(const QeDbEntity* entity, const QeDbEntity* other, int type,
                                      const QeGePlane& plane, std::vector<QeGePoint3d>& points);
  virtual int intersectWith(const QeDbEntity* entity, const QeDbEntity* other, int type,
                            std::vector<QeGePoint3d>& points);
  virtual int getExtents(const QeDbEntity* entity, QeGeExtents3d& extents);
  void setNext(QeDbGeometryOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kGeometry;

protected:
  QeDbGeometryOverrule* m_next = nullptr;
};

// Grips come in two forms: grip data, moved through a list of opaque pointers, and plain points,
// moved by index. An overrule that supplies grips in one form has to handle the move in that same
// form.
class QeDbGripOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbGripOverrule)
public:
  virtual int getGripData(const QeDbEntity* entity, QeDbGripDataArray& grips, double viewUnitSize, int gripSize,
                          const QeGeVector3d& viewDirection, int flags);
  virtual int gripPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points);
  virtual int moveGripData(QeDbEntity* entity, const std::vector<void*>& grips, const QeGeVector3d& offset,
                           int flags);
  // The indices are positions in the list gripPoints fills. An override that adds, drops or
  // reorders points there must override this method to match, or a move will act on the wrong
  // point.
  virtual int moveGripPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset);
  // Pairs with moveStretchPointsAt in the same way, through the order of the points.
  virtual int getStretchPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points);
  virtual int moveStretchPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset);
  // Returns nothing, so an override cannot refuse or report a failure here.
  virtual void gripStatus(QeDbEntity* entity, int status);
  void setNext(QeDbGripOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kGrip;

protected:
  QeDbGripOverrule* m_next = nullptr;
};

class QeDbOsnapOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbOsnapOverrule)
public:
  // The output list stands before the insertion matrix, not last as in snapPoints, which takes the
  // same inputs without that matrix.
  virtual int getOsnapPointsWithTransform(const QeDbEntity* entity, int mode, std::int32_t marker,
                                          const QeGePoint3d& pick, const QeGePoint3d& last, const QeGeMatrix3d& view,
                                          std::vector<QeGePoint3d>& points, const QeGeMatrix3d& insertion);
  virtual int snapPoints(const QeDbEntity* entity, int mode, std::int32_t marker, const QeGePoint3d& pick,
                         const QeGePoint3d& last, const QeGeMatrix3d& view, std::vector<QeGePoint3d>& points);
  virtual bool isContentSnappable(const QeDbEntity* entity);
  void setNext(QeDbOsnapOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kOsnap;

protected:
  QeDbOsnapOverrule* m_next = nullptr;
};

// The entity operations again, but for parts of an entity named by QeDbFullSubentPath. Those that
// change the entity take a list of paths, so one call can cover several parts; the queries about a
// known part take a single path.
class QeDbSubentityOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbSubentityOverrule)
public:
  virtual int addSubentPaths(QeDbEntity* entity, const std::vector<QeDbFullSubentPath>& paths);
  virtual int deleteSubentPaths(QeDbEntity* entity, const std::vector<QeDbFullSubentPath>& paths);
  virtual int transformSubentPathsBy(QeDbEntity* entity, const std::vector<QeDbFullSubentPath>& paths,
                                     const QeGeMatrix3d& matrix);
  virtual int getGripPointsAtSubentPath(const QeDbEntity* entity, const QeDbFullSubentPath& path,
                                        QeDbGripDataArray& grips, double viewUnitSize, int gripSize,
                                        const QeGeVector3d& viewDirection, int flags);
  virtual int moveGripPointsAtSubentPaths(QeDbEntity* entity, const std::vector<QeDbFullSubentPath>& paths,
                                          const std::vector<void*>& grips, const QeGeVector3d& offset, int flags);
  // The insertion stack is a pointer without a default, so each caller has to state it, and an
  // override must allow for null.
  virtual int getSubentPathsAtGsMarker(const QeDbEntity* entity, int type, std::int32_t marker,
                                       const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                       std::vector<QeDbFullSubentPath>& paths,
                                       const std::vector<QeDbObjectId>* insertStack);
  virtual int getGsMarkersAtSubentPath(const QeDbEntity* entity, const QeDbFullSubentPath& path,
                                       std::vector<std::int32_t>& markers);
  // The piece comes first, as the entity's form answers it.
  virtual int subentityAt(QeDbEntityPtr& piece, const QeDbEntity* entity, const QeDbFullSubentPath& path);
  virtual int getCompoundObjectTransform(const QeDbEntity* entity, QeGeMatrix3d& transform);
  // Answers with a pointer to a class descriptor through the reference; the caller gets no
  // ownership of it.
  virtual int getSubentClassId(const QeDbEntity* entity, const QeDbFullSubentPath& path, const QeRxClass*& cls);
  virtual void subentGripStatus(QeDbEntity* entity, int status, const QeDbFullSubentPath& path);
  virtual int getSubentPathGeomExtents(const QeDbEntity* entity, const QeDbFullSubentPath& path,
                                       QeGeExtents3d& extents);
  void setNext(QeDbSubentityOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kSubentity;

protected:
  QeDbSubentityOverrule* m_next = nullptr;
};

// Protocol extensions a host may attach to entity classes.
class QeDbGripPointsPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbGripPointsPE)
public:
  // Unlike the overrules, nothing here has a body to fall back on: a host attaching this extension
  // has to implement grips, stretch points, snaps and subentity grips together.
  virtual int getGripData(const QeDbEntity* entity, QeDbGripDataArray& grips, double viewUnitSize, int gripSize,
                          const QeGeVector3d& viewDirection, int flags) = 0;
  // Corresponds to QeDbGripOverrule::gripPoints under another name. The two classes do not share
  // these declarations, so a changed signature has to be carried over by hand.
  virtual int getGripPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) = 0;
  virtual int moveGripData(QeDbEntity* entity, const std::vector<void*>& grips, const QeGeVector3d& offset,
                           int flags) = 0;
  virtual int moveGripPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset) = 0;
  virtual int getStretchPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) = 0;
  virtual int moveStretchPointsAt(QeDbEntity* entity, const std::vector<int>& indices,
                                  const QeGeVector3d& offset) = 0;
  virtual int getOsnapPointsWithTransform(const QeDbEntity* entity, int mode, std::int32_t marker,
                                          const QeGePoint3d& pick, const QeGePoint3d& last, const QeGeMatrix3d& view,
                                          std::vector<QeGePoint3d>& points, const QeGeMatrix3d& insertion) = 0;
  // The short snap form gets no marker, last point or view matrix, so an answer that depends on
  // them has to come from getOsnapPointsWithTransform.
  virtual int getOsnapPoints(const QeDbEntity* entity, int mode, const QeGePoint3d& pick,
                             std::vector<QeGePoint3d>& points) = 0;
  virtual int getGripPointsAtSubentPath(const QeDbEntity* entity, const QeDbFullSubentPath& path,
                                        QeDbGripDataArray& grips, double viewUnitSize, int gripSize,
                                        const QeGeVector3d& viewDirection, int flags) = 0;
  virtual int moveGripPointsAtSubentPaths(QeDbEntity* entity, const std::vector<QeDbFullSubentPath>& paths,
                                          const std::vector<void*>& grips, const QeGeVector3d& offset,
                                          int flags) = 0;
};

// Mirrors the two intersection methods of QeDbGeometryOverrule, parameter for parameter, but
// without a chain: there is no next extension to pass the call to.
class QeDbEntityIntersectionPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbEntityIntersectionPE)
public:
  virtual int intersectWithProjection(const QeDbEntity* entity, const QeDbEntity* other, int type,
                                      const QeGePlane& plane, std::vector<QeGePoint3d>& points) = 0;
  virtual int intersectWith(const QeDbEntity* entity, const QeDbEntity* other, int type,
                            std::vector<QeGePoint3d>& points) = 0;
};

// The visibility as the visibility chain answers it (QeDbEntity::getVisibility).
int qedbEntityGetVisibility(const QeDbEntity* entity);

// Registration of the overrule and extension classes (eQeExtendedError twice,
// eQeNotInitializedYet when removed unregistered).
void qedbEntityOverrulesInitClasses();
void qedbEntityOverrulesUninitClasses();
