#pragma once
// A recording of conveyor output in memory: a singly linked list of
// records, each one primitive or one change of traits, replayed first to
// last into any conveyor geometry with the context of the drawing that
// replays it. A record copies what it is given; it holds images and nested
// metafiles by reference count and points into no caller's memory.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/metafile/QeGiRecordMemory.h"
#include "kernel/QeRxObject.h"

class QeGiGeometryMetafile : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiGeometryMetafile)
public:
  // Records come from the module's record memory.
  class Record : public QeGiRecordMemory {
  public:
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    virtual ~Record() = default;
    virtual void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const = 0;
    Record* next = nullptr;
  };

  // A new metafile from the graphics system's metafile allocator, its one reference
  // held by the pointer.
  static QeSmartPtr<QeGiGeometryMetafile> createObject();

  QeGiGeometryMetafile() = default;
  // Records are freed one after the other: a long list must not recurse.
  ~QeGiGeometryMetafile() override;
  QeGiGeometryMetafile(const QeGiGeometryMetafile&) = delete;
  QeGiGeometryMetafile& operator=(const QeGiGeometryMetafile&) = delete;

  const Record* firstRecord() const { return m_first; }
  std::size_t recordCount() const;
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const;

private:
  friend class QeGiMetafileAppender;
  Record* m_first = nullptr;
};
using QeGiGeometryMetafilePtr = QeSmartPtr<QeGiGeometryMetafile>;

// Appends to one metafile, keeping its tail; a record is made whole before
// it is linked.
class QeGiMetafileAppender {
public:
  void start(QeGiGeometryMetafile* metafile) {
    m_metafile = metafile;
    m_tail = nullptr;
  }
  QeGiGeometryMetafile* metafile() const { return m_metafile; }
  void append(std::unique_ptr<QeGiGeometryMetafile::Record> record);

private:
  QeGiGeometryMetafile* m_metafile = nullptr;
  QeGiGeometryMetafile::Record* m_tail = nullptr;
};

// ---------------------------------------------------------------------------
// Primitive records

// The box of a box's eight corners under a matrix (empty stays empty).
QeGeExtents3d qegiTransformedBox(const QeGeExtents3d& box, const QeGeMatrix3d& matrix);

namespace QeGiMetafileRecords {

// An optional vector kept by value.
struct OptionalVector {
  OptionalVector() = default;
  explicit OptionalVector(const QeGeVector3d* v) : value(v ? *v : QeGeVector3d()), present(v != nullptr) {}
  const QeGeVector3d* get() const { return present ? &value : nullptr; }
  QeGeVector3d value;
  bool present = false;
};

// Own copies of the per-edge, per-face and per-vertex arrays of a mesh or
// shell; view() is null when nothing was given.
struct EdgeDataCopy {
  void assign(const QeGiEdgeData* data, std::int64_t count);
  const QeGiEdgeData* view() const { return present ? &data : nullptr; }
  std::vector<std::int16_t> colors;
  std::vector<QeEntityColor> trueColors;
  std::vector<QeOpaqueId> layers, linetypes;
  std::vector<std::int32_t> markers;
  std::vector<std::uint8_t> visibility;
  QeGiEdgeData data;
  bool present = false;
};

struct FaceDataCopy {
  void assign(const QeGiFaceData* data, std::int64_t count);
  const QeGiFaceData* view() const { return present ? &data : nullptr; }
  std::vector<std::int16_t> colors;
  std::vector<QeEntityColor> trueColors;
  std::vector<QeOpaqueId> layers, materials;
  std::vector<std::int32_t> markers;
  std::vector<QeGeVector3d> normals;
  std::vector<std::uint8_t> visibility;
  std::vector<QeGiMapper> mappers;
  std::vector<std::uint32_t> transparencies;
  QeGiFaceData data;
  bool present = false;
};

struct VertexDataCopy {
  void assign(const QeGiVertexData* data, std::int64_t count);
  const QeGiVertexData* view() const { return present ? &data : nullptr; }
  std::vector<QeGeVector3d> normals;
  std::vector<QeEntityColor> colors;
  QeGiVertexData data;
  bool present = false;
};

// One polyline, or several sharing normal, extrusion and marker. One
// block holds the record, its points and then the point count of each
// polyline (none for a single one).
class RecPolylineArray : public QeGiGeometryMetafile::Record {
public:
  static std::unique_ptr<RecPolylineArray> make(const QeGePoint3d* points, std::size_t pointCount,
                                                const std::int32_t* counts, std::size_t polylineCount);
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  const QeGePoint3d* points() const { return reinterpret_cast<const QeGePoint3d*>(this + 1); }
  std::size_t pointCount() const { return m_pointCount; }
  // Null for a single polyline.
  const std::int32_t* counts() const {
    return m_polylineCount ? reinterpret_cast<const std::int32_t*>(points() + m_pointCount) : nullptr;
  }
  std::size_t polylineCount() const { return m_polylineCount ? m_polylineCount : 1; }
  OptionalVector normal, extrusion;
  std::int32_t marker = -1;

private:
  RecPolylineArray() = default;
  std::size_t m_pointCount = 0;
  std::size_t m_polylineCount = 0;
};

// One block holds the record and its points.
class RecPolygon : public QeGiGeometryMetafile::Record {
public:
  static std::unique_ptr<RecPolygon> make(const QeGePoint3d* points, std::size_t count);
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  const QeGePoint3d* points() const { return reinterpret_cast<const QeGePoint3d*>(this + 1); }
  std::size_t pointCount() const { return m_count; }
  OptionalVector normal, extrusion;

private:
  RecPolygon() = default;
  std::size_t m_count = 0;
};
static_assert(sizeof(RecPolylineArray) % alignof(QeGePoint3d) == 0 && sizeof(RecPolygon) % alignof(QeGePoint3d) == 0,
              "points follow the record");

class RecCircle : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  QeGePoint3d center;
  double radius = 0.0;
  QeGeVector3d normal;
  OptionalVector extrusion;
};

class RecCircle3pt : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  QeGePoint3d first, second, third;
  OptionalVector extrusion;
};

class RecCircularArc : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  QeGePoint3d center;
  double radius = 0.0;
  QeGeVector3d normal, startVector;
  double sweep = 0.0;
  std::int32_t arcType = kQeGiArcSimple;
  OptionalVector extrusion;
};

class RecCircularArc3pt : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  QeGePoint3d first, second, third;
  std::int32_t arcType = kQeGiArcSimple;
  OptionalVector extrusion;
};

class RecEllipArc : public QeGiGeometryMetafile::Record {
public:
  explicit RecEllipArc(const QeGeEllipArc3d& a) : arc(a) {}
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  QeGeEllipArc3d arc;
  QeGePoint3d ends[2];
  bool hasEnds = false;
  std::int32_t arcType = kQeGiArcSimple;
  OptionalVector extrusion;
};

class RecMesh : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  std::int32_t rows = 0, columns = 0;
  std::vector<QeGePoint3d> vertices;
  EdgeDataCopy edges;
  FaceDataCopy faces;
  VertexDataCopy vertexData;
};

class RecShell : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  std::vector<QeGePoint3d> vertices;
  std::vector<std::int32_t> faceList;
  EdgeDataCopy edges;
  FaceDataCopy faces;
  VertexDataCopy vertexData;
};

// Plain shells drawn one after the other, with at most face normals and,
// for Bezier shells, vertex flags. One block holds the record, then the
// entries, the vertices, the face normals, the face lists and the flags.
class RecShellArray : public QeGiGeometryMetafile::Record {
public:
  struct Entry {
    std::int32_t vertexCount = 0, faceListSize = 0, normalCount = 0, flagCount = 0;
  };
  static std::unique_ptr<RecShellArray> make(const std::vector<Entry>& entries,
                                             const std::vector<QeGePoint3d>& vertices,
                                             const std::vector<QeGeVector3d>& normals,
                                             const std::vector<std::int32_t>& faceLists,
                                             const std::vector<std::uint8_t>& flags);
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  std::span<const Entry> entries() const { return {reinterpret_cast<const Entry*>(this + 1), m_entryCount}; }
  std::span<const QeGePoint3d> vertices() const {
    return {reinterpret_cast<const QeGePoint3d*>(entries().data() + m_entryCount), m_vertexCount};
  }
  std::span<const QeGeVector3d> normals() const {
    return {reinterpret_cast<const QeGeVector3d*>(vertices().data() + m_vertexCount), m_normalCount};
  }
  std::span<const std::int32_t> faceLists() const {
    return {reinterpret_cast<const std::int32_t*>(normals().data() + m_normalCount), m_faceListCount};
  }
  std::span<const std::uint8_t> flags() const {
    return {reinterpret_cast<const std::uint8_t*>(faceLists().data() + m_faceListCount), m_flagCount};
  }
  // The box of every vertex, in world coordinates as the mode took it
  // there (empty with mode 0); a box under 4 device units on either axis
  // plays as one quadrilateral.
  QeGeExtents3d extents;
  std::int32_t extentsMode = 0;
  // The box in world coordinates of vertices drawn in the context under
  // the mode: 1 model-to-eye times eye-to-world, 3 eye-to-world, 4 back
  // from the device; others as drawn.
  void measure(const QeGiConveyorContext* context);

private:
  RecShellArray() = default;
  std::size_t m_entryCount = 0, m_vertexCount = 0, m_normalCount = 0, m_faceListCount = 0, m_flagCount = 0;
};
static_assert(sizeof(RecShellArray) % alignof(QeGePoint3d) == 0 &&
                  sizeof(RecShellArray::Entry) % alignof(QeGePoint3d) == 0,
              "the arrays follow the record");

class RecRasterImage : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  QeGePoint3d origin;
  QeGeVector3d u, v;
  QeGiRasterImagePtr image;
  std::vector<QeGePoint2d> boundary;
  bool transparency = false;
  // Tone the image still needs: only where no converter made it already.
  double brightness = 50.0, contrast = 50.0, fade = 0.0;
};

class RecMetafile : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  QeGePoint3d origin;
  QeGeVector3d u, v;
  QeSmartPtr<QeGiMetafile> metafile;
  bool dcAligned = true;
  bool allowClipping = false;
};

}  // namespace QeGiMetafileRecords
