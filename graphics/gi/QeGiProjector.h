#pragma once
// Conveyor nodes that flatten what passes through them onto a plane by
// orthogonal projection: the XY projector onto z = 0, the plane projector
// onto a plane of the caller's. Both start disabled, and while disabled
// their sources call past them. Primitives keep their kind where the
// projection allows: a circle seen along its normal stays a circle, any
// other becomes an elliptical arc.

#include <vector>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"
#include "graphics/gi/QeGiConveyor.h"

// Onto z = 0 along the Z axis.
class QeGiXYProjector : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiXYProjector)
public:
  // Only a change re-points the sources.
  virtual void enable() = 0;
  virtual void disable() = 0;
  virtual bool isEnabled() const = 0;
};

// Onto a plane of the caller's, along its normal.
class QeGiPlaneProjector : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiPlaneProjector)
public:
  virtual void enable() = 0;
  virtual void disable() = 0;
  virtual bool isEnabled() const = 0;
  // Takes effect for the next primitive.
  virtual void setProjectionPlane(const QeGePlane& plane) = 0;
  virtual const QeGePlane& projectionPlane() const = 0;
  // The plane's unit normal.
  virtual const QeGeVector3d& projectionNormal() const = 0;
};

// The geometry both projectors answer: every primitive flattened onto the
// plane and sent on to destination().
class QeGiProjection : public QeGiConveyorGeometry {
public:
  QeGiProjection();
  const QeGeMatrix3d& projectionMatrix() const { return m_matrix; }
  QeGePoint3d projectPoint(const QeGePoint3d& p) const { return m_matrix * p; }
  QeGeVector3d projectVector(const QeGeVector3d& v) const { return v - m_normal * v.dotProduct(m_normal); }

  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from,
                 std::uint32_t count) override;
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                    const QeGeVector3d* extrusion, std::int32_t marker) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                   const QeGeVector3d* extrusion) override;
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edgeData,
                const QeGiFaceData* faceData, const QeGiVertexData* vertexData) override;
  void shellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                 const QeGiVertexData* vertexData) override;
  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     const QeGeVector3d* extrusion) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion) override;
  void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                          std::int32_t arcType, const QeGeVector3d* extrusion) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweep, std::int32_t arcType,
                       const QeGeVector3d* extrusion) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                    const QeGeVector3d* extrusion) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion) override;
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* box) override;
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                 std::int32_t shape, const QeGiTextStyle& style, const QeGeVector3d* extrusion) override;
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency, double brightness, double contrast, double fade) override;
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) override;
  void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed) override;
  std::int32_t destinationKind() const override { return destination().destinationKind(); }
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override;
  bool regionOutsideProc(std::int32_t value, const QeGePoint3d& point, const QeGeBoundBlock3d* block) override;


protected:
  // The plane through origin with the normal (a unit normal, or +Z).
  void setPlane(const QeGePoint3d& origin, const QeGeVector3d& normal);
  // Where the projected primitives go.
  virtual QeGiConveyorGeometry& destination() const = 0;
  QeGeVector3d m_normal{0.0, 0.0, 1.0};

private:
  QeGeBoundBlock3d projectBlock(const QeGeBoundBlock3d& block) const;
  const QeGeVector3d* projectExtrusion(const QeGeVector3d* extrusion);
  const QeGePoint3d* projectPoints(std::int32_t count, const QeGePoint3d* points);
  QeGeVector3d oriented(const QeGeVector3d& normal) const {
    return normal.dotProduct(m_normal) >= 0.0 ? m_normal : -m_normal;
  }
  bool alongProjection(const QeGeVector3d& normal) const;
  // A circle or arc in a plane the projection does not see edge-on-free:
  // its projection as an elliptical arc.
  void sendEllipse(const QeGePoint3d& center, double radius, const QeGeVector3d& normal, const QeGeVector3d& start,
                   double sweep, std::int32_t arcType, const QeGePoint3d* ends, const QeGeVector3d* extrusion);

  QeGeMatrix3d m_matrix;
  std::vector<QeGePoint3d> m_points;
  std::vector<QeGeVector3d> m_normals;
  QeGeVector3d m_extrusion;
};

// A projector node: disabled at construction, and while disabled its
// sources call its destination.
template <class T, class Interface>
class QeGiProjectorNode : public QeGiConveyorNodeImpl<T, Interface>, public QeGiProjection {
public:
  QeGiConveyorGeometry& linkTarget() {
    return m_enabled ? static_cast<QeGiConveyorGeometry&>(*this) : this->destGeometry();
  }
  void enable() override {
    if (m_enabled) return;
    m_enabled = true;
    this->setSourcesDest(linkTarget());
  }
  void disable() override {
    if (!m_enabled) return;
    m_enabled = false;
    this->setSourcesDest(linkTarget());
  }
  bool isEnabled() const override { return m_enabled; }

protected:
  QeGiConveyorGeometry& destination() const override { return this->destGeometry(); }

private:
  bool m_enabled = false;
};

class QeGiXYProjectorImpl : public QeGiProjectorNode<QeGiXYProjectorImpl, QeGiXYProjector> {};

class QeGiPlaneProjectorImpl : public QeGiProjectorNode<QeGiPlaneProjectorImpl, QeGiPlaneProjector> {
public:
  void setProjectionPlane(const QeGePlane& plane) override;
  const QeGePlane& projectionPlane() const override { return m_plane; }
  const QeGeVector3d& projectionNormal() const override { return m_normal; }

private:
  QeGePlane m_plane;
};
