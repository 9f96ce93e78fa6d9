#pragma once
// A conveyor geometry that writes every primitive it receives, with all
// its arguments, into a byte stream in memory, and the player that sends
// the recorded primitives on to another geometry. The stream lives inside
// one process: text styles are copied into a side table, images and
// metafiles referenced there, and a record names them by their 8-byte
// place in it, so nothing a record points at is freed under it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeRxObject.h"

class QeGiRasterImage;
class QeGiMetafile;

class QeGiGeometryRecorder : public QeGiConveyorGeometry {
public:
  // Record kinds, written first in each record.
  enum Opcode : std::int32_t {
    kCircle = 1,
    kCircle3pt = 2,
    kCircularArc = 3,
    kCircularArc3pt = 4,
    kPolyline = 5,
    kPolygon = 7,
    kMesh = 8,
    kShell = 9,
    kText = 11,
    kShape = 12,
    kNurbs = 13,
    kEllipArc = 14,
    kRasterImage = 15,
    kMetafile = 16,
    kXline = 17,
    kRay = 18,
  };

  QeGiGeometryRecorder();
  ~QeGiGeometryRecorder() override;
  QeGiGeometryRecorder(const QeGiGeometryRecorder&) = delete;
  QeGiGeometryRecorder& operator=(const QeGiGeometryRecorder&) = delete;

  // Starts a new recording: later bytes overwrite the old ones, whose
  // storage is kept; the side table is emptied.
  void rewind();
  // The bytes recorded since the last rewind.
  std::size_t position() const { return m_position; }
  const std::uint8_t* bytes() const { return m_bytes.data(); }
  // Sends the records between the two positions to the destination.
  void play(QeGiConveyorGeometry& destination, std::size_t from, std::size_t end) const;
  void play(QeGiConveyorGeometry& destination) const { play(destination, 0, m_position); }

  const QeGiTextStyle& styleAt(std::uint64_t index) const;
  const QeGiRasterImage* imageAt(std::uint64_t index) const;
  const QeGiMetafile* metafileAt(std::uint64_t index) const;

  // ---- conveyor geometry
  void plineProc(const QeGiPolyline&, const QeGeMatrix3d*, std::uint32_t, std::uint32_t) override {}
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t baseSubEntMarker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) override;
  void rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) override;
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                const QeGiVertexData* vertexData = nullptr) override;
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                 const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) override;
  void circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                     const QeGeVector3d* extrusion = nullptr) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion = nullptr) override;
  void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                          std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType = kQeGiArcSimple,
                       const QeGeVector3d* extrusion = nullptr) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                    std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override;
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion = nullptr) override;
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                       double fade = 0.0) override;
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned = true, bool allowClipping = false) override;

  // Edges and faces of a face list: the sum of the loop sizes and the
  // number of outer loops; a walk running past the list stops there.
  static void countShellItems(std::int32_t faceListSize, const std::int32_t* faceList, std::int64_t& edges,
                              std::int64_t& faces);

private:
  void put(const void* data, std::size_t size);
  template <class T>
  void putValue(const T& value) {
    put(&value, sizeof(T));
  }
  void putByte(std::uint8_t value) { put(&value, 1); }
  void putPoint(const QeGePoint3d& p);
  void putVector(const QeGeVector3d& v);
  void putOptionalVector(const QeGeVector3d* v);
  // A presence byte, then the items as they lie in memory.
  void putArray(const void* values, std::size_t itemSize, std::int64_t count);
  void putEdgeData(const QeGiEdgeData* data, std::int64_t count);
  void putFaceData(const QeGiFaceData* data, std::int64_t count);
  void putVertexData(const QeGiVertexData* data, std::int64_t count);
  std::uint64_t keepStyle(const QeGiTextStyle& style);
  std::uint64_t keepObject(const QeRxObject* object, std::vector<QeRxObject*>& table);

  std::vector<std::uint8_t> m_bytes;
  std::size_t m_position = 0;
  std::vector<QeGiTextStyle> m_styles;
  std::vector<QeRxObject*> m_images;
  std::vector<QeRxObject*> m_metafiles;
};

// Reads records from a recorder and calls the same slot of the
// destination for each. An unknown record raises eQeInvalidInput, a record running past
// the recorded bytes 46; what was played before has reached the
// destination.
class QeGiGeometryPlayer {
public:
  QeGiGeometryPlayer(const QeGiGeometryRecorder& recorder, QeGiConveyorGeometry& destination)
      : m_recorder(recorder), m_destination(destination) {}
  void play(std::size_t from, std::size_t end);

private:
  const QeGiGeometryRecorder& m_recorder;
  QeGiConveyorGeometry& m_destination;
};
