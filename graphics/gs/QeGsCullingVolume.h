#pragma once
// The visible region of a view in the shape its projection gives: a box of
// the view's field for a parallel view, a truncated pyramid for a
// perspective one. Cached nodes ask it whether their bounds may be seen.

#include <cstdint>

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeRxObject.h"

// The bounds of a node as a culling volume takes them.
class QeGsCullingPrimitive {
public:
  enum Type { kBBox = 0, kSphere = 1, kOBBox = 2 };
  virtual ~QeGsCullingPrimitive() = default;
  virtual int primitiveType() const = 0;
};

class QeGsCullingBBox : public QeGsCullingPrimitive {
public:
  QeGsCullingBBox() = default;
  explicit QeGsCullingBBox(const QeGeExtents3d& box) : extents(box) {}
  int primitiveType() const override { return kBBox; }
  QeGeExtents3d extents;
};

class QeGsCullingSphere : public QeGsCullingPrimitive {
public:
  QeGsCullingSphere() = default;
  QeGsCullingSphere(const QeGePoint3d& c, double r) : center(c), radius(r) {}
  int primitiveType() const override { return kSphere; }
  QeGePoint3d center;
  double radius = 0.0;
};

class QeGsCullingOBBox : public QeGsCullingPrimitive {
public:
  QeGsCullingOBBox() = default;
  explicit QeGsCullingOBBox(const QeGeBoundBlock3d& b) : block(b) {}
  int primitiveType() const override { return kOBBox; }
  QeGeBoundBlock3d block;
};

// A plane as a x + b y + c z + d = 0 with a unit normal pointing into the
// volume; the signed distance of inner points is positive.
struct QeGsCullingPlane {
  QeGeVector3d normal;
  double d = 0.0;
  double distanceTo(const QeGePoint3d& p) const { return normal.x * p.x + normal.y * p.y + normal.z * p.z + d; }
  void set(const QeGePoint3d& point, const QeGeVector3d& unitNormal) {
    normal = unitNormal;
    d = -(unitNormal.x * point.x + unitNormal.y * point.y + unitNormal.z * point.z);
  }
  void transformBy(const QeGeMatrix3d& matrix);
};

class QeGsCullingVolume : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGsCullingVolume)
public:
  enum Classification { kOutside = 0, kCrossing = 1, kInside = 2 };
  // 0 ortho, 1 frustum.
  virtual int volumeType() const = 0;
  virtual bool intersects(const QeGsCullingPrimitive& primitive) const = 0;
  virtual int classify(const QeGsCullingPrimitive& primitive) const = 0;
  virtual void transformBy(const QeGeMatrix3d& matrix) = 0;
};
using QeGsCullingVolumePtr = QeSmartPtr<QeGsCullingVolume>;

class QeGsOrthoCullingVolume : public QeGsCullingVolume {
  QE_RX_DECLARE_MEMBERS(QeGsOrthoCullingVolume)
public:
  virtual void init(const QeGePoint3d& center, const QeGeVector3d& direction, const QeGeVector3d& up,
                    double fieldWidth, double fieldHeight) = 0;
};
using QeGsOrthoCullingVolumePtr = QeSmartPtr<QeGsOrthoCullingVolume>;

class QeGsFrustumCullingVolume : public QeGsCullingVolume {
  QE_RX_DECLARE_MEMBERS(QeGsFrustumCullingVolume)
public:
  // With byAspect the height is width / aspectOrAngle, else the vertical
  // angle is aspectOrAngle.
  virtual void initByWidthAngle(const QeGePoint3d& eye, const QeGeVector3d& direction, const QeGeVector3d& up,
                                double horizontalAngle, bool byAspect, double aspectOrAngle,
                                std::uint32_t planeCount, double nearDistance, double farDistance) = 0;
  virtual void init(const QeGePoint3d& eye, const QeGeVector3d& direction, const QeGeVector3d& up,
                    double verticalAngle, double aspect, std::uint32_t planeCount, double nearDistance,
                    double farDistance) = 0;
};
using QeGsFrustumCullingVolumePtr = QeSmartPtr<QeGsFrustumCullingVolume>;

class QeGsOrthoCullingVolumeImpl : public QeGsOrthoCullingVolume {
public:
  enum Mode { kRectangle = 0, kBox = 1 };
  QeGsOrthoCullingVolumeImpl();
  int volumeType() const override { return 0; }
  bool intersects(const QeGsCullingPrimitive& primitive) const override;
  int classify(const QeGsCullingPrimitive& primitive) const override;
  void transformBy(const QeGeMatrix3d& matrix) override;
  void init(const QeGePoint3d& center, const QeGeVector3d& direction, const QeGeVector3d& up, double fieldWidth,
            double fieldHeight) override;
  QeRxObjectPtr duplicate() const override;
  void assignFrom(const QeRxObject* other) override;

  int mode() const { return m_mode; }
  double depth() const { return m_depth; }
  void rectangle(double& minX, double& minY, double& maxX, double& maxY) const;
  // Mode 1: base point and the three edge vectors, and whether the edges
  // run along the axes.
  void box(QeGePoint3d& base, QeGeVector3d dirs[3]) const;
  bool isAxisAlignedBox() const { return m_axisAligned; }

private:
  // The four inward side planes of the rectangle or box.
  void sidePlanes(QeGsCullingPlane planes[4]) const;

  std::int32_t m_mode = kRectangle;
  double m_min[2] = {1e20, 1e20};
  double m_max[2] = {-1e20, -1e20};
  double m_depth = 0.0;
  QeGePoint3d m_base;
  QeGeVector3d m_dirs[3];
  bool m_axisAligned = false;
};

class QeGsFrustumCullingVolumeImpl : public QeGsFrustumCullingVolume {
public:
  enum Plane { kBottom = 0, kRight, kTop, kLeft, kNear, kFar };
  int volumeType() const override { return 1; }
  bool intersects(const QeGsCullingPrimitive& primitive) const override;
  int classify(const QeGsCullingPrimitive& primitive) const override;
  void transformBy(const QeGeMatrix3d& matrix) override;
  void initByWidthAngle(const QeGePoint3d& eye, const QeGeVector3d& direction, const QeGeVector3d& up,
                        double horizontalAngle, bool byAspect, double aspectOrAngle, std::uint32_t planeCount,
                        double nearDistance, double farDistance) override;
  void init(const QeGePoint3d& eye, const QeGeVector3d& direction, const QeGeVector3d& up, double verticalAngle,
            double aspect, std::uint32_t planeCount, double nearDistance, double farDistance) override;
  QeRxObjectPtr duplicate() const override;
  void assignFrom(const QeRxObject* other) override;

  std::uint32_t planeCount() const { return m_planeCount; }
  bool isPlaneValid(int index) const { return m_valid[index] != 0; }
  const QeGsCullingPlane& plane(int index) const { return m_planes[index]; }

private:
  void build(const QeGePoint3d& eye, const QeGeVector3d& direction, const QeGeVector3d& up, double width,
             double height, std::uint32_t planeCount, double nearDistance, double farDistance);
  // The planes that take part in the tests.
  int activePlanes(const QeGsCullingPlane* out[6]) const;

  std::uint32_t m_planeCount = 0;
  QeGsCullingPlane m_planes[6];
  std::uint8_t m_valid[6] = {};
};

// Registration of the three interface classes (the two volumes created through
// their interfaces' descriptors): eQeExtendedError twice, eQeNotInitializedYet
// when absent.
void qegsInitCullingVolumeClasses();
void qegsUninitCullingVolumeClasses();

// A new volume made through its class: eQeNotInitializedYet when the class is
// not registered, QeError_NotThatKindOfClass when it makes something else.
QeGsOrthoCullingVolumePtr qegsCreateCullingVolumeOrtho();
QeGsFrustumCullingVolumePtr qegsCreateCullingVolumeFrustum();
