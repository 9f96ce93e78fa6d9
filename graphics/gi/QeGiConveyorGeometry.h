#pragma once
// The receiving end of the graphics conveyor: every conveyor node and every
// geometry simplifier takes the primitives through these operations. Only a
// few have bodies here; the rest each receiver draws in its own way. The
// operations keep their order: receivers elsewhere rely on it.

#include <cstdint>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeString.h"

class QeGeBoundBlock3d;
class QeGeEllipArc3d;
class QeGeNurbCurve3d;
class QeGiPolyline;
class QeGiRasterImage;
class QeGiMetafile;

class QeGiConveyorGeometry {
public:
  virtual ~QeGiConveyorGeometry() = default;

  // A lightweight polyline given whole, its vertices from `from` on
  // (`count` of them, all when negative).
  virtual void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr,
                         std::uint32_t from = 0, std::uint32_t count = 0) = 0;
  // Kept for its place; nothing draws through it.
  virtual void unusedProc(const void*, const void*, const void*, const void*, const void*) {}
  virtual void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                            const QeGeVector3d* extrusion = nullptr, std::int32_t baseSubEntMarker = -1) = 0;
  virtual void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                           const QeGeVector3d* extrusion = nullptr) = 0;
  // Construction lines and rays through two points.
  virtual void xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) = 0;
  virtual void rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) = 0;
  virtual void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                        const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                        const QeGiVertexData* vertexData = nullptr) = 0;
  virtual void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                         const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                         const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) = 0;
  virtual void circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                             const QeGeVector3d* extrusion = nullptr) = 0;
  virtual void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                          const QeGeVector3d* extrusion = nullptr) = 0;
  virtual void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                                  std::int32_t arcType = kQeGiArcSimple,
                                  const QeGeVector3d* extrusion = nullptr) = 0;
  virtual void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                               const QeGeVector3d& startVector, double sweepAngle,
                               std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) = 0;
  virtual void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                            std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) = 0;
  virtual void nurbsProc(const QeGeNurbCurve3d& curve) = 0;
  virtual void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                        const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                        const QeGeVector3d* extrusion = nullptr) = 0;
  // The same text with the sub-entity marker of each character's place;
  // receivers that keep no markers draw it as plain text.
  virtual void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                         const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                         const QeGeVector3d* extrusion, const QeGeVector3d* underline) {
    (void)underline;
    textProc(position, direction, upVector, message, length, raw, style, extrusion);
  }
  virtual void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                         std::int32_t shapeNumber, const QeGiTextStyle& style,
                         const QeGeVector3d* extrusion = nullptr) = 0;
  virtual void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                               const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                               bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                               double fade = 0.0) = 0;
  virtual void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                            const QeGiMetafile* metafile, bool dcAligned = true, bool allowClipping = false) = 0;
  // A construction line or ray by point and direction.
  virtual void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
    xlineProc2(point, point + direction);
  }
  virtual void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) { rayProc2(point, point + direction); }
  // A box (minimum and maximum corner) enclosing what is drawn; with
  // `transformed` stages that change coordinates map it on, otherwise it
  // passes unchanged. An extents receiver adds both corners.
  virtual void extentsBoxProc(const QeGePoint3d* corners, bool transformed = true) {
    (void)corners;
    (void)transformed;
  }
  // What kind of receiver ends the chain: 0 ordinary (a selector answers 2).
  virtual std::int32_t destinationKind() const { return 0; }
  // Whether a region lies wholly outside what the receiver accepts, so
  // that the producer may skip it; false when the receiver cannot tell.
  virtual bool regionOutsideProc(std::int32_t value, const QeGePoint3d& point, const QeGeBoundBlock3d* block) {
    (void)value;
    (void)point;
    (void)block;
    return false;
  }
  // A Bezier-patched shell: its outline, as a plain shell with the face
  // data only (the per-vertex flags are not used).
  virtual void bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                               const std::int32_t* faceList, const QeGiFaceData* faceData,
                               const std::uint8_t* vertexFlags) {
    (void)vertexFlags;
    shellProc(vertexCount, vertices, faceListSize, faceList, nullptr, faceData, nullptr);
  }
  // The bounds of what follows with a flags word: each stage that changes
  // geometry ORs its own bits in (transforms 1, 2, 4; clipping 8, 16).
  virtual void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) {
    (void)block;
    (void)flags;
  }
  // Whether the receiver leaves characters of text out: 0 it takes them
  // all; with kQeGiTextCullByExtents it wants each glyph's box to judge by.
  virtual std::uint32_t textCullFlags() const { return 0; }
  // Whether the character is left out, by its code and, when asked for,
  // its glyph's box (minimum and maximum corner, else null).
  virtual bool isCharacterCulled(std::uint32_t code, const QeGePoint3d* extents) {
    (void)code;
    (void)extents;
    return false;
  }
};

inline constexpr std::uint32_t kQeGiTextCullByExtents = 0x2;
