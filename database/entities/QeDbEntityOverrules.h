#pragma once
// Overrules of entity operations and the protocol extensions the grip,
// snap and intersection bodies consult. While overruling is on
// (qedbSetOverruling), a public entity operation goes to the head of its
// class's chain (or its nearest parent's; drawing never looks at a
// parent's); the head decides whether to
// pass the call on (callNext) down to the entity's own body.

#include <cstdint>
#include <vector>

#include "database/entities/QeDbEntity.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeRxOverrule.h"

// Chains of one overrule kind: attach and detach per class, and the head
// that applies to an entity (with each node's next link set).
template <class T>
class QeDbEntityOverruleChains {
public:
  static void addOverrule(QeRxClass* cls, T* overrule);
  static void removeOverrule(QeRxClass* cls, T* overrule);
  static T* headFor(const QeDbObject* object);
};

class QeDbTransformOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbTransformOverrule)
public:
  virtual int transformBy(QeDbEntity* entity, const QeGeMatrix3d& matrix);
  virtual int getTransformedCopy(const QeDbEntity* entity, const QeGeMatrix3d& matrix, QeDbEntityPtr& copy);
  virtual int explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& entities);
  void setNext(QeDbTransformOverrule* next) { m_next = next; }

protected:
  QeDbTransformOverrule* m_next = nullptr;
};

class QeDbVisibilityOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbVisibilityOverrule)
public:
  virtual int getVisibility(const QeDbEntity* entity);
  virtual int setVisibility(QeDbEntity* entity, int visibility, bool subentities);
  void setNext(QeDbVisibilityOverrule* next) { m_next = next; }

protected:
  QeDbVisibilityOverrule* m_next = nullptr;
};

// Drawing of every drawable entity.
class QeGiDrawableOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeGiDrawableOverrule)
public:
  virtual std::uint32_t setTraits(const QeDbEntity* entity, QeGiDrawableTraits* traits);
  virtual bool drawWorld(const QeDbEntity* entity, QeGiWorldDraw* worldDraw);
  virtual void drawViewport(const QeDbEntity* entity, QeGiViewportDraw* viewportDraw);
  virtual std::uint32_t viewportDrawFlags(const QeDbEntity* entity, QeGiViewportDraw* viewportDraw);
  virtual std::uint32_t drawableFlags(const QeDbEntity* entity);
  void setNext(QeGiDrawableOverrule* next) { m_next = next; }

protected:
  QeGiDrawableOverrule* m_next = nullptr;
};

class QeDbHighlightOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbHighlightOverrule)
public:
  virtual int highlight(const QeDbEntity* entity, bool on, const QeDbFullSubentPath* path = nullptr);
  void setNext(QeDbHighlightOverrule* next) { m_next = next; }

protected:
  QeDbHighlightOverrule* m_next = nullptr;
};

class QeDbGeometryOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbGeometryOverrule)
public:
  virtual int getExtents(const QeDbEntity* entity, QeGeExtents3d& extents);
  virtual int intersectWith(const QeDbEntity* entity, const QeDbEntity* other, int type,
                            std::vector<QeGePoint3d>& points);
  void setNext(QeDbGeometryOverrule* next) { m_next = next; }

protected:
  QeDbGeometryOverrule* m_next = nullptr;
};

class QeDbGripOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbGripOverrule)
public:
  virtual int gripPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points);
  virtual int moveGripPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset);
  virtual int getStretchPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points);
  virtual int moveStretchPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset);
  void setNext(QeDbGripOverrule* next) { m_next = next; }

protected:
  QeDbGripOverrule* m_next = nullptr;
};

class QeDbOsnapOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbOsnapOverrule)
public:
  virtual int getOsnapPoints(const QeDbEntity* entity, int mode, const QeGePoint3d& pick,
                             std::vector<QeGePoint3d>& points);
  void setNext(QeDbOsnapOverrule* next) { m_next = next; }

protected:
  QeDbOsnapOverrule* m_next = nullptr;
};

class QeDbSubentityOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbSubentityOverrule)
public:
  virtual int getCompoundObjectTransform(const QeDbEntity* entity, QeGeMatrix3d& transform);
  void setNext(QeDbSubentityOverrule* next) { m_next = next; }

protected:
  QeDbSubentityOverrule* m_next = nullptr;
};

// Protocol extensions a host may attach to entity classes.
class QeDbGripPointsPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbGripPointsPE)
public:
  virtual int getGripPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) = 0;
  virtual int moveGripPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset) = 0;
  virtual int getStretchPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points) = 0;
  virtual int moveStretchPointsAt(QeDbEntity* entity, const std::vector<int>& indices,
                                  const QeGeVector3d& offset) = 0;
  virtual int getOsnapPoints(const QeDbEntity* entity, int mode, const QeGePoint3d& pick,
                             std::vector<QeGePoint3d>& points) = 0;
};

class QeDbEntityIntersectionPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbEntityIntersectionPE)
public:
  virtual int intersectWith(const QeDbEntity* entity, const QeDbEntity* other, int type,
                            std::vector<QeGePoint3d>& points) = 0;
};

// Public operations of entities that go through these chains.
int qedbEntityGripPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points);
int qedbEntityMoveGripPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset);
int qedbEntityStretchPoints(const QeDbEntity* entity, std::vector<QeGePoint3d>& points);
int qedbEntityMoveStretchPointsAt(QeDbEntity* entity, const std::vector<int>& indices, const QeGeVector3d& offset);
int qedbEntityOsnapPoints(const QeDbEntity* entity, int mode, const QeGePoint3d& pick, std::vector<QeGePoint3d>& points);
int qedbEntityIntersectWith(const QeDbEntity* entity, const QeDbEntity* other, int type,
                            std::vector<QeGePoint3d>& points);
int qedbEntityCompoundObjectTransform(const QeDbEntity* entity, QeGeMatrix3d& transform);
// The visibility as the visibility chain answers it.
int qedbEntityGetVisibility(const QeDbEntity* entity);

// Registration of the overrule and extension classes (312 twice, 254 when
// removed unregistered).
void qedbEntityOverrulesInitClasses();
void qedbEntityOverrulesUninitClasses();
