#pragma once
// The geometry a drawable draws into: primitives, nested drawables, model
// transforms and clip boundaries. The world geometry is the face of a world
// draw, the viewport geometry the face of a viewport draw.

#include <cstdint>
#include <vector>

#include "kernel/QeEntityColor.h"
#include "kernel/QeOpaqueId.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiMapper.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeString.h"

class QeGeEllipArc3d;
class QeGeNurbCurve3d;
class QeGiDrawable;
class QeGiMetafile;
class QeGiOwnerDrawn;
class QeGiPathNode;
class QeGiPolyline;
class QeGiRasterImage;
class QeGePoint2d;

// Kinds of circular arcs: open, closed by a chord, closed through the centre.
enum QeGiArcType : std::int32_t { kQeGiArcSimple = 0, kQeGiArcSector = 1, kQeGiArcChord = 2 };

// Per-edge, per-face and per-vertex data of meshes and shells: an array is
// given exactly when its pointer is set; its length follows from the counts
// of the primitive.
struct QeGiEdgeData {
  const std::int16_t* colors = nullptr;
  const QeEntityColor* trueColors = nullptr;
  const QeOpaqueId* layers = nullptr;
  const QeOpaqueId* linetypes = nullptr;
  const std::int32_t* selectionMarkers = nullptr;
  const std::uint8_t* visibility = nullptr;
};

struct QeGiFaceData {
  const std::int16_t* colors = nullptr;
  const QeEntityColor* trueColors = nullptr;
  const QeOpaqueId* layers = nullptr;
  const std::int32_t* selectionMarkers = nullptr;
  const QeGeVector3d* normals = nullptr;
  const std::uint8_t* visibility = nullptr;
  const QeOpaqueId* materials = nullptr;
  const QeGiMapper* mappers = nullptr;
  const std::uint32_t* transparencies = nullptr;
};

struct QeGiVertexData {
  const QeGeVector3d* normals = nullptr;
  // 0 none, 1 clockwise, 2 counter-clockwise; stored with the normals.
  std::int32_t orientation = 0;
  bool hasOrientation = false;
  // One colour per vertex (gradient fills).
  const QeEntityColor* trueColors = nullptr;
};

class QeGiGeometry {
public:
  virtual ~QeGiGeometry() = default;

  // Model transforms: model-to-world is the product of what was pushed.
  virtual QeGeMatrix3d getModelToWorldTransform() const = 0;
  virtual QeGeMatrix3d getWorldToModelTransform() const = 0;
  virtual void pushModelTransformMatrix(const QeGeMatrix3d& matrix) = 0;
  // The arbitrary-axis matrix of a normal.
  virtual void pushModelTransformNormal(const QeGeVector3d& normal) = 0;
  virtual void popModelTransform() = 0;
  void pushModelTransform(const QeGeMatrix3d& matrix) { pushModelTransformMatrix(matrix); }
  void pushModelTransform(const QeGeVector3d& normal) { pushModelTransformNormal(normal); }

  virtual void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) = 0;
  virtual void circle3p(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third) = 0;
  virtual void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                           const QeGeVector3d& startVector, double sweepAngle,
                           std::int32_t arcType = kQeGiArcSimple) = 0;
  virtual void circularArc3p(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                             std::int32_t arcType = kQeGiArcSimple) = 0;
  // With a normal the points lie in its plane.
  virtual void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                        std::int32_t baseSubEntMarker = -1) = 0;
  virtual void polygon(std::int32_t count, const QeGePoint3d* points) = 0;
  void polyline(const std::vector<QeGePoint3d>& points, const QeGeVector3d* normal = nullptr) {
    polyline(static_cast<std::int32_t>(points.size()), points.data(), normal);
  }
  void polygon(const std::vector<QeGePoint3d>& points) {
    polygon(static_cast<std::int32_t>(points.size()), points.data());
  }
  virtual void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                    const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                    const QeGiVertexData* vertexData = nullptr) = 0;
  // The face list holds per loop a count (negative for a hole) and as many
  // vertex indexes.
  virtual void shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                     const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                     const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) = 0;
  virtual void text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                    double height, double width, double oblique, const QeString& message) = 0;
  // length -1: the whole string; raw: %%-codes are not interpreted.
  virtual void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                          const QeString& message, std::int32_t length, bool raw,
                          const QeGiTextStyle& style) = 0;
  virtual void xline(const QeGePoint3d& first, const QeGePoint3d& second) = 0;
  virtual void ray(const QeGePoint3d& base, const QeGePoint3d& through) = 0;
  virtual void worldLine(const QeGePoint3d points[2]) = 0;
  // A lightweight polyline whole, its segments from `from` (`count` of
  // them, all when 0); NURBS curves and elliptical arcs as they are.
  // Receivers that keep none of them ignore them.
  virtual void pline(const QeGiPolyline& polyline, std::uint32_t from = 0, std::uint32_t count = 0) {
    (void)polyline;
    (void)from;
    (void)count;
  }
  virtual void nurbs(const QeGeNurbCurve3d& curve) { (void)curve; }
  virtual void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                        std::int32_t arcType = kQeGiArcSimple) {
    (void)arc;
    (void)endPoints;
    (void)arcType;
  }

  // Draws a nested drawable under the current transforms and clip; false
  // when the drawable was not drawn.
  virtual bool draw(const QeGiDrawable* drawable) = 0;

  virtual void pushClipBoundary(QeGiClipBoundary* boundary) = 0;
  virtual void pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) {
    (void)extra;
    pushClipBoundary(boundary);
  }
  virtual void popClipBoundary() = 0;
  // The path of the drawable being drawn, with the current selection
  // marker; null outside a nested drawable.
  virtual const QeGiPathNode* currentGiPath() const { return nullptr; }
};

class QeGiWorldGeometry : public QeGiGeometry {
public:
  // Extents the drawable knows without drawing (two corners).
  virtual void setExtents(const QeGePoint3d* newExtents) = 0;
  // Starts a new segment before the attributes of a block reference.
  virtual void startAttributesSegment() {}
};

class QeGiViewportGeometry : public QeGiGeometry {
public:
  // Primitives in eye and device coordinates; receivers without a view
  // drop them.
  virtual void polylineEye(std::int32_t, const QeGePoint3d*) {}
  virtual void polygonEye(std::int32_t, const QeGePoint3d*) {}
  virtual void polylineDc(std::int32_t, const QeGePoint3d*) {}
  virtual void polygonDc(std::int32_t, const QeGePoint3d*) {}
  // An image or a metafile placed by origin and the two axis vectors of its
  // pixels (device-aligned images keep their pixels square).
  virtual void rasterImageDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                             const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                             bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                             double fade = 0.0) {
    (void)origin, (void)u, (void)v, (void)image, (void)boundary, (void)boundaryCount;
    (void)transparency, (void)brightness, (void)contrast, (void)fade;
  }
  virtual void metafileDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                          const QeGiMetafile* metafile, bool dcAligned = true, bool allowClipping = false) {
    (void)origin, (void)u, (void)v, (void)metafile, (void)dcAligned, (void)allowClipping;
  }
  // Something that draws itself on the device: no draw of the program
  // takes it, so nothing is drawn.
  virtual void ownerDrawDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                           const QeGiOwnerDrawn* drawn, bool dcAligned = true, bool allowClipping = false) {
    (void)origin, (void)u, (void)v, (void)drawn, (void)dcAligned, (void)allowClipping;
  }
};
