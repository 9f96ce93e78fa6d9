#pragma once
// A spatial index: which of a set of boxed objects may meet a shape. A tree
// over a cubic root box that halves its box along the axes in turn; an
// object sits in the deepest node whose halves it does not straddle.
// Objects inserted before the first query are only collected, and the tree
// is built at that query. Lives in its own module.

#include <cstdint>

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeTol.h"
#include "graphics/gi/QeGiSpatialIndexHook.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

inline constexpr const char16_t* kQeSiModuleName = kQeGiSpatialIndexModuleName;

class QeSiEntity {
public:
  virtual ~QeSiEntity() = default;
  // False: the object has no extents.
  virtual bool extents(QeGeExtents3d& box) const = 0;
};

class QeSiShape {
public:
  virtual bool contains(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const = 0;
  virtual bool intersects(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const = 0;
  virtual ~QeSiShape() = default;
  virtual QeSiShape* clone() const { return nullptr; }
  virtual void transformBy(const QeGeMatrix3d&) {}
};

class QeSiVisitor {
public:
  virtual ~QeSiVisitor() = default;
  virtual void visit(QeSiEntity* entity, bool completelyInside) = 0;
};

class QeSiSpatialIndex : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeSiSpatialIndex)
public:
  enum Flags : std::uint32_t { kPlanar = 0x1, kLockModifications = 0x2, kLockQueries = 0x4 };
  virtual void insert(QeSiEntity* entity) = 0;
  // True when the entity was found by its extents and removed.
  virtual bool remove(QeSiEntity* entity) = 0;
  virtual void query(const QeSiShape& shape, QeSiVisitor& visitor) const = 0;
  virtual void clear() = 0;
  virtual void setMaxTreeDepth(std::uint8_t depth) = 0;
  virtual void setMaxElementsInNode(std::uint8_t count) = 0;
  virtual bool extents(QeGeExtents3d& box) const = 0;
  virtual unsigned maxTreeDepth() const = 0;
  virtual unsigned maxElementsInNode() const = 0;
  virtual const QeGeTolerance* tolerance() const = 0;
};
using QeSiSpatialIndexPtr = QeSmartPtr<QeSiSpatialIndex>;

// Contains and meets everything.
class OverallSpace : public QeSiShape {
public:
  bool contains(const QeGeExtents3d&, bool, const QeGeTolerance&) const override { return true; }
  bool intersects(const QeGeExtents3d&, bool, const QeGeTolerance&) const override { return true; }
};

// Contains and meets nothing.
class NoSpace : public QeSiShape {
public:
  bool contains(const QeGeExtents3d&, bool, const QeGeTolerance&) const override { return false; }
  bool intersects(const QeGeExtents3d&, bool, const QeGeTolerance&) const override { return false; }
};

namespace QeSi {

// An extents box as a query shape; t below is the tolerance's
// equal-vector value.
class Extent3d : public QeGeExtents3d, public QeSiShape {
public:
  Extent3d() = default;
  explicit Extent3d(const QeGeExtents3d& box) : QeGeExtents3d(box) {}
  Extent3d(const QeGePoint3d& mn, const QeGePoint3d& mx) : QeGeExtents3d(mn, mx) {}
  bool contains(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const override;
  bool intersects(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const override;
};

// An oriented block as a query shape.
class BBox : public QeSiShape, public QeGeBoundBlock3d {
public:
  BBox() = default;
  explicit BBox(const QeGeBoundBlock3d& block) : QeGeBoundBlock3d(block) {}
  bool contains(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const override;
  bool intersects(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const override;
  QeSiShape* clone() const override { return new BBox(*this); }
  void transformBy(const QeGeMatrix3d& matrix) override;
};

// The shared instances.
const OverallSpace& overallSpace();
const NoSpace& noSpace();

}  // namespace QeSi

// A new index. flags: QeSiSpatialIndex::Flags; pendingReserve: room made
// for entities collected before the first query.
QeSiSpatialIndexPtr createSpatialIndex(std::uint32_t flags = 0, std::uint32_t pendingReserve = 0,
                                       std::uint8_t maxTreeDepth = 30, std::uint8_t maxElementsInNode = 30,
                                       double relativeTolerance = 1e-10);

class QeSiModuleObject : public QeRxModule {
public:
  void startModule() override;
  void stopModule() override;
};

// The entry function of the static module map.
QeRxModule* QeSiModuleEntry(const QeString& requestedName);
// The module, loaded by name when it is not loaded yet (a reference is kept
// for the caller only through qesiObtainModule).
QeRxModule* qesiModule();
long qesiObtainModule();
long qesiReleaseModule();
