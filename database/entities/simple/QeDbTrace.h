#pragma once
// The trace ("TRACE") and the 2D solid ("SOLID"): filled quadrilaterals (or
// triangles) of four corners in the plane of a normal, extruded by a
// thickness. One implementation and behaviour; the outline runs through
// corners 0, 1, 3, 2, and a corner 3 equal to corner 0 makes a triangle.

#include "database/entities/curves/QeDbCurve.h"

struct QeDbFieldStepList;

class QeDbTraceImpl : public QeDbEntityImpl, public QeDb2dEntityImpl {
public:
  double thickness() const override { return m_thickness; }
  void setThickness(double value) override { m_thickness = value; }
  int transformBy(const QeGeMatrix3d& matrix);
  // Corner i in the plane of the normal; eQeInvalidIndex above 3.
  QeGePoint3d ocsCorner(std::uint16_t index) const;

  QeGePoint3d m_corners[4];
};

class QeDbSolidImpl : public QeDbTraceImpl {};

// What both classes answer alike, over the shared implementation.
class QeDbTraceBase : public QeDbEntity {
public:
  QeDbTraceImpl* traceImpl() const { return static_cast<QeDbTraceImpl*>(impl()); }

  // eQeInvalidIndex above 3, nothing stored.
  void setPointAt(std::uint16_t index, const QeGePoint3d& point);
  QeGePoint3d getPointAt(std::uint16_t index) const;
  double thickness() const;
  void setThickness(double thickness);
  QeGeVector3d normal() const;
  // A vector not longer than 1e-10 raises eQeInvalidInput.
  void setNormal(const QeGeVector3d& normal);

  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  QeGeMatrix3d getEcs() const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  // Edges 1 to 4 are sub-entities of type 2; eQeInvalidInput otherwise.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;

protected:
  explicit QeDbTraceBase(QeDbObjectImpl* impl);
};

class QeDbTrace : public QeDbTraceBase {
  QE_RX_DECLARE_MEMBERS(QeDbTrace)
public:
  ~QeDbTrace() override;
  static QeSmartPtr<QeDbTrace> createObject();
  bool isPlanar() const override { return true; }

protected:
  explicit QeDbTrace(QeDbObjectImpl* impl);
};

class QeDbSolid : public QeDbTraceBase {
  QE_RX_DECLARE_MEMBERS(QeDbSolid)
public:
  ~QeDbSolid() override;
  static QeSmartPtr<QeDbSolid> createObject();
  bool isPlanar() const override { return false; }

protected:
  explicit QeDbSolid(QeDbObjectImpl* impl);
};

using QeDbTracePtr = QeSmartPtr<QeDbTrace>;
using QeDbSolidPtr = QeSmartPtr<QeDbSolid>;

// The shell a trace or solid draws: vertices, face list, per-edge markers
// and (when given) per-edge visibility. Exposed for the drawing tests.
struct QeDbTraceShell {
  std::vector<QeGePoint3d> vertices;
  std::vector<std::int32_t> faces;
  std::vector<std::int32_t> markers;
  std::vector<std::uint8_t> visibility;
};
QeDbTraceShell qedbTraceShell(const QeGePoint3d corners[4], const QeGeVector3d& normal, double thickness);
