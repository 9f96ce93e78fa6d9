/*
 * Turns drawing calls into a compact byte stream and later replays them against another geometry
 * receiver. Each record is a 32-bit opcode followed by the call's arguments in a fixed order and
 * carries no length, so the put sequence of a recording method and the reads of its case in the
 * player must change together. Text styles, images and metafiles stay out of the stream: they are
 * kept in tables of the recorder and the bytes hold their indices, which are good until the next
 * rewind. Array sizes for mesh and shell attributes are not stored either; both sides derive them
 * from the topology with the same helper functions. Playback reads through a bounded reader that
 * throws when a record runs past the end.
 */
#include "graphics/gi/clip/QeGiGeometryRecorder.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "kernel/QeError.h"

namespace {

// Normals are written as they lie in memory and read back as three doubles.
static_assert(sizeof(QeGeVector3d) == 24);

// Presence of the optional parts of a polyline and an elliptical arc.
constexpr std::int32_t kHasNormal = 0x1, kHasExtrusion = 0x2, kHasMarker = 0x4;
// The arc flags are stored in 16 bits while the polyline flags take 32, so the player has to read
// each set at its own width.
constexpr std::int16_t kArcExtrusion = 0x1, kArcEndPoints = 0x2;

// Arrays of one attribute record as the player rebuilds them.
struct EdgeArrays {
  // Each vector is filled when its presence byte is set, and its count comes from the topology
  // rather than from the stream.
  std::vector<std::int16_t> colors;
  std::vector<QeEntityColor> trueColors;
  std::vector<QeOpaqueId> layers, linetypes;
  std::vector<std::int32_t> markers;
  std::vector<std::uint8_t> visibility;
  // Its pointers lead into the vectors above, so the struct has to stay in place until the
  // destination call that receives the data has returned.
  QeGiEdgeData data;
};
struct FaceArrays {
  std::vector<std::int16_t> colors;
  std::vector<QeEntityColor> trueColors;
  std::vector<QeOpaqueId> layers, materials;
  std::vector<std::int32_t> markers;
  // The normals go through Reader::vectors, three doubles at a time, where the other arrays are
  // copied as one block.
  std::vector<QeGeVector3d> normals;
  std::vector<std::uint8_t> visibility;
  std::vector<QeGiMapper> mappers;
  std::vector<std::uint32_t> transparencies;
  QeGiFaceData data;
};
struct VertexArrays {
  std::vector<QeGeVector3d> normals;
  // Vertex colours travel as raw 32-bit values and are rebuilt one by one, unlike edge and face
  // colours, whose memory is copied whole.
  std::vector<QeEntityColor> colors;
  QeGiVertexData data;
};

// Bounded reads over the recorded bytes: nothing is read past `end`.
class Reader {
public:
  // The reader keeps a bare pointer and owns nothing; the bytes must neither move nor change while
  // it is in use.
  Reader(const std::uint8_t* bytes, std::size_t from, std::size_t end) : m_bytes(bytes), m_pos(from), m_end(end) {}
  // A start beyond the end counts as nothing left, so the play loop ends at once for an inverted
  // range.
  bool more() const { return m_pos < m_end; }
  void get(void* out, std::size_t size) {
    // Comparing with the bytes left, instead of adding size to the position, cannot overflow. It
    // relies on the position not exceeding the end, which holds because reading starts after
    // more() and each advance has passed this test.
    if (size > m_end - m_pos) throw QeError(eQeEndOfFile);
    std::memcpy(out, m_bytes + m_pos, size);
    m_pos += size;
  }
  // Copies the bytes into a local instead of casting the pointer: single-byte flags and 16-bit
  // fields leave later values at unaligned offsets. T must be a type that can be filled by memcpy.
  template <class T>
  T value() {
    T v;
    get(&v, sizeof(T));
    return v;
  }
  std::uint8_t byte() { return value<std::uint8_t>(); }
  QeGePoint3d point() {
    double xyz[3];
    get(xyz, sizeof xyz);
    return QeGePoint3d(xyz[0], xyz[1], xyz[2]);
  }
  QeGeVector3d vector() {
    const QeGePoint3d p = point();
    return QeGeVector3d(p.x, p.y, p.z);
  }
  // An all-zero vector stands for none.
  const QeGeVector3d* optionalVector(QeGeVector3d& storage) {
    // The storage is overwritten even when null is returned, and the polygon case relies on that.
    // A recorded vector of zero length also comes back as null, so absent and zero cannot be told
    // apart here.
    storage = vector();
    return storage.isZeroLength() ? nullptr : &storage;
  }
  // A count of items of `itemSize` bytes each, no more than the bytes left.
  std::size_t count(std::int64_t n, std::size_t itemSize) {
    // Checked before anything is allocated, so a bad count cannot cause a huge resize. Dividing
    // the bytes left avoids overflow in n * itemSize: with 50 bytes left and 24-byte items, 50 /
    // 24 = 2, so 2 passes and 3 throws.
    if (n < 0 || static_cast<std::uint64_t>(n) > (m_end - m_pos) / itemSize) throw QeError(eQeEndOfFile);
    return static_cast<std::size_t>(n);
  }
  void points(std::vector<QeGePoint3d>& out, std::int64_t n) {
    // Replaces the previous content but keeps the vector's capacity, which lets the player share
    // one buffer between records.
    out.resize(count(n, 24));
    for (QeGePoint3d& p : out) p = point();
  }
  // Mirrors putArray: a presence byte, then the items as one block if there are any. False means
  // the caller gave no array; an array given with a count of zero returns true with an empty
  // vector.
  template <class T>
  bool array(std::vector<T>& out, std::int64_t n) {
    if (byte() == 0) return false;
    out.resize(count(n, sizeof(T)));
    if (!out.empty()) get(out.data(), out.size() * sizeof(T));
    return true;
  }
  // Reads what putArray wrote for normals. The size assertion at the top is what makes 24 bytes
  // per item match the sizeof used when writing.
  bool vectors(std::vector<QeGeVector3d>& out, std::int64_t n) {
    if (byte() == 0) return false;
    out.resize(count(n, 24));
    for (QeGeVector3d& v : out) v = vector();
    return true;
  }
  // The order of the arrays is the format: it has to match putEdgeData line by line, since an
  // absent array leaves just a zero byte and nothing names the array that follows. Null is
  // returned when the whole block was absent.
  const QeGiEdgeData* edgeData(EdgeArrays& a, std::int64_t n) {
    if (byte() == 0) return nullptr;
    if (array(a.colors, n)) a.data.colors = a.colors.data();
    if (array(a.trueColors, n)) a.data.trueColors = a.trueColors.data();
    if (array(a.layers, n)) a.data.layers = a.layers.data();
    if (array(a.linetypes, n)) a.data.linetypes = a.linetypes.data();
    if (array(a.markers, n)) a.data.selectionMarkers = a.markers.data();
    if (array(a.visibility, n)) a.data.visibility = a.visibility.data();
    return &a.data;
  }
  // Same contract as edgeData, in the order of putFaceData; materials, mappers and transparencies
  // come after visibility there too.
  const QeGiFaceData* faceData(FaceArrays& a, std::int64_t n) {
    if (byte() == 0) return nullptr;
    if (array(a.colors, n)) a.data.colors = a.colors.data();
    if (array(a.trueColors, n)) a.data.trueColors = a.trueColors.data();
    if (array(a.layers, n)) a.data.layers = a.layers.data();
    if (array(a.markers, n)) a.data.selectionMarkers = a.markers.data();
    if (vectors(a.normals, n)) a.data.normals = a.normals.data();
    if (array(a.visibility, n)) a.data.visibility = a.visibility.data();
    if (array(a.materials, n)) a.data.materials = a.materials.data();
    if (array(a.mappers, n)) a.data.mappers = a.mappers.data();
    if (array(a.transparencies, n)) a.data.transparencies = a.transparencies.data();
    return &a.data;
  }
  const QeGiVertexData* vertexData(VertexArrays& a, std::int64_t n) {
    if (byte() == 0) return nullptr;
    // Orientation and its flag are written whenever the block exists, so they are read without a
    // presence byte of their own.
    a.data.orientation = value<std::int16_t>();
    a.data.hasOrientation = byte() != 0;
    if (vectors(a.normals, n)) a.data.normals = a.normals.data();
    if (byte() != 0) {
      // Four bytes per colour, the width of the raw value, whatever the size of QeEntityColor
      // itself.
      a.colors.resize(count(n, 4));
      for (QeEntityColor& c : a.colors) c = QeEntityColor(value<std::uint32_t>());
      a.data.trueColors = a.colors.data();
    }
    return &a.data;
  }

private:
  const std::uint8_t* m_bytes;
  std::size_t m_pos;
  std::size_t m_end;
};

// Edges along the rows plus edges along the columns: 3 rows by 4 columns give 3 * 3 + 4 * 2 = 17.
// Recorder and player both call this to size the edge arrays, so a change here changes the format.
// An empty grid gives 0 instead of a negative number.
std::int64_t meshEdges(std::int64_t rows, std::int64_t columns) {
  return rows > 0 && columns > 0 ? rows * (columns - 1) + columns * (rows - 1) : 0;
}
// One face per grid cell: 3 rows by 4 columns give 2 * 3 = 6. A single row or column has no cells
// and gives 0.
std::int64_t meshFaces(std::int64_t rows, std::int64_t columns) {
  return rows > 1 && columns > 1 ? (rows - 1) * (columns - 1) : 0;
}

}  // namespace

// Reserves capacity only; the size stays zero and put grows it.
QeGiGeometryRecorder::QeGiGeometryRecorder() { m_bytes.reserve(4096); }

// Gives back the references still held on images and metafiles.
QeGiGeometryRecorder::~QeGiGeometryRecorder() { rewind(); }

// Starts a new recording over the old one. The byte buffer keeps its size for reuse; the tables
// are emptied, so indices in earlier records no longer mean anything and those records must not be
// played afterwards.
void QeGiGeometryRecorder::rewind() {
  m_position = 0;
  m_styles.clear();
  // One release for each addRef in keepObject. An object recorded twice stands in the table twice
  // and is released twice.
  for (QeRxObject* object : m_images) object->release();
  for (QeRxObject* object : m_metafiles) object->release();
  m_images.clear();
  m_metafiles.clear();
}

// Appends at the write position, which can lie before the end of the buffer after a rewind. If 100
// bytes were recorded, then rewound and 40 written, the buffer still has 100 bytes but the
// position is 40, and play stops there.
void QeGiGeometryRecorder::put(const void* data, std::size_t size) {
  if (m_position + size > m_bytes.size()) m_bytes.resize(m_position + size);
  std::memcpy(m_bytes.data() + m_position, data, size);
  m_position += size;
}

// Writes the coordinates as three doubles, so a stored point takes 24 bytes whatever the layout of
// the point class.
void QeGiGeometryRecorder::putPoint(const QeGePoint3d& p) {
  const double xyz[3] = {p.x, p.y, p.z};
  put(xyz, sizeof xyz);
}

void QeGiGeometryRecorder::putVector(const QeGeVector3d& v) {
  const double xyz[3] = {v.x, v.y, v.z};
  put(xyz, sizeof xyz);
}

// Null takes the same 24 bytes as a vector, written as zeros, which optionalVector turns back into
// null. Records using this keep a fixed size.
void QeGiGeometryRecorder::putOptionalVector(const QeGeVector3d* v) { putVector(v ? *v : QeGeVector3d(0, 0, 0)); }

// Stores a copy, so the caller's style may change or disappear before playback. Styles are not
// compared: the same one recorded twice takes two entries, the first with index 0, the second with
// index 1.
std::uint64_t QeGiGeometryRecorder::keepStyle(const QeGiTextStyle& style) {
  m_styles.push_back(style);
  return m_styles.size() - 1;
}

// Takes a reference so that the object outlives the caller's use of it, until rewind. Null is
// stored as the index with all bits set and takes no table entry.
std::uint64_t QeGiGeometryRecorder::keepObject(const QeRxObject* object, std::vector<QeRxObject*>& table) {
  if (!object) return ~std::uint64_t(0);
  auto* held = const_cast<QeRxObject*>(object);
  held->addRef();
  table.push_back(held);
  return table.size() - 1;
}

// No null marker is handled here because a style is passed by reference and is thus present in
// every text and shape record.
const QeGiTextStyle& QeGiGeometryRecorder::styleAt(std::uint64_t index) const {
  if (index >= m_styles.size()) throw QeError(eQeInvalidInput);
  return m_styles[static_cast<std::size_t>(index)];
}

// The all-ones index has to be tested before the range check, which would otherwise reject a
// recorded null image.
const QeGiRasterImage* QeGiGeometryRecorder::imageAt(std::uint64_t index) const {
  if (index == ~std::uint64_t(0)) return nullptr;
  if (index >= m_images.size()) throw QeError(eQeInvalidInput);
  // The downcast holds because rasterImageProc is what fills this table, with raster images;
  // metafiles go to a table of their own.
  return static_cast<const QeGiRasterImage*>(m_images[static_cast<std::size_t>(index)]);
}

const QeGiMetafile* QeGiGeometryRecorder::metafileAt(std::uint64_t index) const {
  if (index == ~std::uint64_t(0)) return nullptr;
  if (index >= m_metafiles.size()) throw QeError(eQeInvalidInput);
  return static_cast<const QeGiMetafile*>(m_metafiles[static_cast<std::size_t>(index)]);
}

// Walks a list in which each loop is a count followed by that many vertex indices. A negative
// count adds edges but no face. For 4,0,1,2,3,-3,4,5,6 the first loop gives 4 edges and 1 face and
// moves i to 5, the second adds 3 edges and ends at 9: 7 edges, 1 face. An edge shared by two
// loops counts in both.
void QeGiGeometryRecorder::countShellItems(std::int32_t faceListSize, const std::int32_t* faceList,
                                           std::int64_t& edges, std::int64_t& faces) {
  edges = faces = 0;
  for (std::int64_t i = 0; faceList && i < faceListSize;) {
    const std::int64_t n = faceList[i];
    // Done in 64 bits, so negating the smallest 32-bit value does not overflow, and neither does
    // the step of i below.
    const std::int64_t size = n < 0 ? -n : n;
    if (n > 0) ++faces;
    edges += size;
    i += 1 + size;
  }
}

// A zero byte alone stands for null. The count is not written: the reader must arrive at the same
// number from the topology.
void QeGiGeometryRecorder::putArray(const void* values, std::size_t itemSize, std::int64_t count) {
  putByte(values ? 1 : 0);
  if (values && count > 0) put(values, itemSize * static_cast<std::size_t>(count));
}

// A single zero byte replaces the whole block when there is no data; otherwise every array
// contributes at least its presence byte. The order is fixed by Reader::edgeData.
void QeGiGeometryRecorder::putEdgeData(const QeGiEdgeData* data, std::int64_t count) {
  putByte(data ? 1 : 0);
  if (!data) return;
  putArray(data->colors, sizeof(std::int16_t), count);
  putArray(data->trueColors, sizeof(QeEntityColor), count);
  putArray(data->layers, sizeof(QeOpaqueId), count);
  putArray(data->linetypes, sizeof(QeOpaqueId), count);
  putArray(data->selectionMarkers, sizeof(std::int32_t), count);
  putArray(data->visibility, sizeof(std::uint8_t), count);
}

// The order is fixed by Reader::faceData; an array added here needs its read at the same place
// there.
void QeGiGeometryRecorder::putFaceData(const QeGiFaceData* data, std::int64_t count) {
  putByte(data ? 1 : 0);
  if (!data) return;
  putArray(data->colors, sizeof(std::int16_t), count);
  putArray(data->trueColors, sizeof(QeEntityColor), count);
  putArray(data->layers, sizeof(QeOpaqueId), count);
  putArray(data->selectionMarkers, sizeof(std::int32_t), count);
  putArray(data->normals, sizeof(QeGeVector3d), count);
  putArray(data->visibility, sizeof(std::uint8_t), count);
  // Held in this process only: the bytes of each value are its value.
  static_assert(std::is_trivially_copyable_v<QeGiMapper> && std::is_trivially_copyable_v<QeEntityColor>);
  putArray(data->materials, sizeof(QeOpaqueId), count);
  putArray(data->mappers, sizeof(QeGiMapper), count);
  putArray(data->transparencies, sizeof(std::uint32_t), count);
}

void QeGiGeometryRecorder::putVertexData(const QeGiVertexData* data, std::int64_t count) {
  putByte(data ? 1 : 0);
  if (!data) return;
  putValue(static_cast<std::int16_t>(data->orientation));
  putByte(data->hasOrientation ? 1 : 0);
  putArray(data->normals, sizeof(QeGeVector3d), count);
  putByte(data->trueColors ? 1 : 0);
  // Written value by value because the reader expects raw colours, not the memory of the colour
  // objects.
  if (data->trueColors)
    for (std::int64_t i = 0; i < count; ++i) putValue(data->trueColors[i].rawColor());
}

// A circle has a fixed size: 4 bytes of opcode, 24 of centre, 8 of radius, 24 of normal and 24 of
// extrusion, 84 in all.
void QeGiGeometryRecorder::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                      const QeGeVector3d* extrusion) {
  putValue<std::int32_t>(kCircle);
  putPoint(center);
  putValue(radius);
  putVector(normal);
  putOptionalVector(extrusion);
}

void QeGiGeometryRecorder::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second,
                                         const QeGePoint3d& third, const QeGeVector3d* extrusion) {
  putValue<std::int32_t>(kCircle3pt);
  putPoint(first);
  putPoint(second);
  putPoint(third);
  putOptionalVector(extrusion);
}

void QeGiGeometryRecorder::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                           const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType,
                                           const QeGeVector3d* extrusion) {
  putValue<std::int32_t>(kCircularArc);
  putPoint(center);
  putValue(radius);
  putVector(normal);
  putVector(startVector);
  putValue(sweepAngle);
  // The arc type is narrowed to 16 bits here and in the other arc records, and the player reads it
  // back at that width.
  putValue(static_cast<std::int16_t>(arcType));
  putOptionalVector(extrusion);
}

void QeGiGeometryRecorder::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                              const QeGePoint3d& end, std::int32_t arcType,
                                              const QeGeVector3d* extrusion) {
  putValue<std::int32_t>(kCircularArc3pt);
  putPoint(start);
  putPoint(point);
  putPoint(end);
  putValue(static_cast<std::int16_t>(arcType));
  putOptionalVector(extrusion);
}

void QeGiGeometryRecorder::polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                        const QeGeVector3d* extrusion, std::int32_t marker) {
  // Rejected before the opcode is written, so a bad call leaves no partial record that would throw
  // off the reading of what follows. A count of zero is valid and is recorded.
  if (count < 0 || (count > 0 && !points)) return;
  putValue<std::int32_t>(kPolyline);
  putValue(count);
  for (std::int32_t i = 0; i < count; ++i) putPoint(points[i]);
  // Flags instead of zero vectors save space for plain polylines and also keep a zero-length
  // normal distinct from none. A normal and a marker without extrusion give 0x1 | 0x4 = 5. Marker
  // -1 means none and is not stored.
  const std::int32_t flags = (normal ? kHasNormal : 0) | (extrusion ? kHasExtrusion : 0) |
                             (marker != -1 ? kHasMarker : 0);
  putValue(flags);
  if (normal) putVector(*normal);
  if (extrusion) putVector(*extrusion);
  if (marker != -1) putValue(static_cast<std::int64_t>(marker));
}

void QeGiGeometryRecorder::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                       const QeGeVector3d* extrusion) {
  if (count < 0 || (count > 0 && !points)) return;
  putValue<std::int32_t>(kPolygon);
  putValue(count);
  for (std::int32_t i = 0; i < count; ++i) putPoint(points[i]);
  // Unlike polylines, polygons store both vectors unconditionally, with zeros for null.
  putOptionalVector(normal);
  putOptionalVector(extrusion);
}

void QeGiGeometryRecorder::xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) {
  putValue<std::int32_t>(kXline);
  putPoint(first);
  putPoint(second);
}

void QeGiGeometryRecorder::rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) {
  putValue<std::int32_t>(kRay);
  putPoint(base);
  putPoint(through);
}

void QeGiGeometryRecorder::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                    const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                    const QeGiVertexData* vertexData) {
  if (rows < 0 || columns < 0) return;
  // Widened before multiplying: 50000 by 50000 is 2.5 billion, beyond 32 bits.
  const std::int64_t n = static_cast<std::int64_t>(rows) * columns;
  if (n > 0 && !vertices) return;
  putValue<std::int32_t>(kMesh);
  putValue(rows);
  putValue(columns);
  for (std::int64_t i = 0; i < n; ++i) putPoint(vertices[i]);
  // The attribute blocks follow the vertices because the reader needs rows and columns first to
  // know how many items each array has.
  putEdgeData(edgeData, meshEdges(rows, columns));
  putFaceData(faceData, meshFaces(rows, columns));
  putVertexData(vertexData, n);
}

void QeGiGeometryRecorder::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                     std::int32_t faceListSize, const std::int32_t* faceList,
                                     const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                     const QeGiVertexData* vertexData) {
  if (vertexCount < 0 || faceListSize < 0 || (vertexCount > 0 && !vertices) || (faceListSize > 0 && !faceList))
    return;
  std::int64_t edges = 0, faces = 0;
  // Counted from the face list before writing. The player repeats the count on the list it reads
  // back, which is why the list has to precede the attribute blocks in the record.
  countShellItems(faceListSize, faceList, edges, faces);
  putValue<std::int32_t>(kShell);
  putValue(vertexCount);
  for (std::int32_t i = 0; i < vertexCount; ++i) putPoint(vertices[i]);
  putValue(faceListSize);
  if (faceListSize > 0) put(faceList, sizeof(std::int32_t) * static_cast<std::size_t>(faceListSize));
  putEdgeData(edgeData, edges);
  putFaceData(faceData, faces);
  putVertexData(vertexData, vertexCount);
}

void QeGiGeometryRecorder::textProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                    const QeGeVector3d& upVector, const QeString& message, std::int32_t length,
                                    bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  // The units the text holds, whatever length the caller gave.
  const std::int32_t available = message.length();
  // A negative length means the whole text, and a length past the end is cut. For a text of 5
  // units, -1 gives 5, 3 gives 3 and 10 gives 5.
  const std::int32_t units = length < 0 || length > available ? available : length;
  putValue<std::int32_t>(kText);
  putPoint(position);
  putVector(direction);
  putVector(upVector);
  // The caller's length is kept next to the number of units stored, so that playback passes on the
  // original argument, including a negative one.
  putValue(length);
  putValue(units);
  if (units > 0) put(message.c_str(), sizeof(char16_t) * static_cast<std::size_t>(units));
  putByte(raw ? 1 : 0);
  putValue(keepStyle(style));
  putOptionalVector(extrusion);
}

void QeGiGeometryRecorder::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                     const QeGeVector3d& upVector, std::int32_t shapeNumber,
                                     const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  putValue<std::int32_t>(kShape);
  putPoint(position);
  putVector(direction);
  putVector(upVector);
  putValue(shapeNumber);
  putValue(keepStyle(style));
  putOptionalVector(extrusion);
}

void QeGiGeometryRecorder::nurbsProc(const QeGeNurbCurve3d& curve) {
  int degree = 0;
  bool rational = false, periodic = false;
  QeGeKnotVector knots;
  QeGePoint3dArray controlPoints;
  QeGeDoubleArray weights;
  // The definition is taken apart before the opcode goes out, so an exception from it leaves the
  // stream untouched.
  curve.getDefinitionData(degree, rational, periodic, knots, controlPoints, weights);
  putValue<std::int32_t>(kNurbs);
  putValue<std::int32_t>(degree);
  putValue<std::int32_t>(knots.length());
  for (int i = 0; i < knots.length(); ++i) putValue(knots[i]);
  putValue<std::int32_t>(static_cast<std::int32_t>(controlPoints.size()));
  for (std::size_t i = 0; i < controlPoints.size(); ++i) putPoint(controlPoints[i]);
  // The weights have their own count, since it need not equal the number of control points; zero
  // is stored as just the count.
  putValue<std::int32_t>(static_cast<std::int32_t>(weights.size()));
  for (std::size_t i = 0; i < weights.size(); ++i) putValue(weights[i]);
}

void QeGiGeometryRecorder::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                        std::int32_t arcType, const QeGeVector3d* extrusion) {
  putValue<std::int32_t>(kEllipArc);
  putPoint(arc.center());
  // Axis and radius are folded into one vector: axis (0,1,0) with radius 3 is stored as (0,3,0),
  // and the player gets the radius back as its length. This requires axes of unit length.
  putVector(arc.majorAxis() * arc.majorRadius());
  putVector(arc.minorAxis() * arc.minorRadius());
  putValue(arc.startAng());
  putValue(arc.endAng());
  putValue(static_cast<std::int16_t>(arcType));
  // The extrusion and the two end points follow only when their bit is set, in this order; with
  // both the value is 0x1 | 0x2 = 3.
  putValue(static_cast<std::int16_t>((extrusion ? kArcExtrusion : 0) | (endPoints ? kArcEndPoints : 0)));
  if (extrusion) putVector(*extrusion);
  if (endPoints) {
    putPoint(endPoints[0]);
    putPoint(endPoints[1]);
  }
}

void QeGiGeometryRecorder::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                           const QeGiRasterImage* image, const QeGePoint2d* boundary,
                                           std::uint32_t boundaryCount, bool transparency, double brightness,
                                           double contrast, double fade) {
  // The count is stored as a signed 32-bit number, and a larger one would read back as negative
  // and throw. The test comes before keepObject, so a rejected image gains no reference.
  if (boundaryCount > 0x7FFFFFFFu || (boundaryCount > 0 && !boundary)) return;
  putValue<std::int32_t>(kRasterImage);
  putPoint(origin);
  putVector(u);
  putVector(v);
  putValue(keepObject(image, m_images));
  putValue(static_cast<std::int32_t>(boundaryCount));
  for (std::uint32_t i = 0; i < boundaryCount; ++i) {
    const double xy[2] = {boundary[i].x, boundary[i].y};
    put(xy, sizeof xy);
  }
  putByte(transparency ? 1 : 0);
  putValue(brightness);
  putValue(contrast);
  putValue(fade);
}

void QeGiGeometryRecorder::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                        const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) {
  putValue<std::int32_t>(kMetafile);
  putPoint(origin);
  putVector(u);
  putVector(v);
  // Metafiles have their own table, so the first one gets index 0 even if images were recorded
  // before it.
  putValue(keepObject(metafile, m_metafiles));
  putByte(dcAligned ? 1 : 0);
  putByte(allowClipping ? 1 : 0);
}

// The range is given in byte offsets into the recording, and `from` must be the start of a record,
// since nothing in the bytes marks one. Playing changes nothing in the recorder, so a range can be
// replayed until the next rewind.
void QeGiGeometryRecorder::play(QeGiConveyorGeometry& destination, std::size_t from, std::size_t end) const {
  QeGiGeometryPlayer(*this, destination).play(from, end);
}

// ---------------------------------------------------------------------------
// Player

void QeGiGeometryPlayer::play(std::size_t from, std::size_t end) {
  using R = QeGiGeometryRecorder;
  // Bytes past the write position may be left from before a rewind and must not be read as
  // records.
  if (end > m_recorder.position()) end = m_recorder.position();
  // The reader points straight into the recorder's buffer, so the destination must not record into
  // or rewind this same recorder while it is being played.
  Reader in(m_recorder.bytes(), from, end);
  QeGiConveyorGeometry& out = m_destination;
  // Shared by the cases with point lists; its content lasts until the next such record, so the
  // destination may rely on the pointer only during the call.
  std::vector<QeGePoint3d> points;
  while (in.more()) {
    // If a record turns out to be cut short, the exception comes before its destination call,
    // because each case finishes reading first. Records before it have already been delivered.
    const std::int32_t opcode = in.value<std::int32_t>();
    QeGeVector3d ext, nrm;
    switch (opcode) {
      case R::kCircle: {
        const QeGePoint3d c = in.point();
        const double r = in.value<double>();
        const QeGeVector3d n = in.vector();
        // Only one argument of a destination call reads from the stream, because C++ does not fix
        // the order in which arguments are evaluated. The other values go into locals first, and
        // declarators in one declaration are evaluated left to right.
        out.circleProc(c, r, n, in.optionalVector(ext));
        break;
      }
      case R::kCircle3pt: {
        const QeGePoint3d a = in.point(), b = in.point(), c = in.point();
        out.circle3ptProc(a, b, c, in.optionalVector(ext));
        break;
      }
      case R::kCircularArc: {
        const QeGePoint3d c = in.point();
        const double r = in.value<double>();
        const QeGeVector3d n = in.vector(), s = in.vector();
        const double sweep = in.value<double>();
        const std::int16_t type = in.value<std::int16_t>();
        out.circularArcProc(c, r, n, s, sweep, type, in.optionalVector(ext));
        break;
      }
      case R::kCircularArc3pt: {
        const QeGePoint3d a = in.point(), b = in.point(), c = in.point();
        const std::int16_t type = in.value<std::int16_t>();
        out.circularArc3ptProc(a, b, c, type, in.optionalVector(ext));
        break;
      }
      case R::kPolyline: {
        in.points(points, in.value<std::int32_t>());
        const std::int32_t flags = in.value<std::int32_t>();
        const QeGeVector3d* normal = nullptr;
        const QeGeVector3d* extrusion = nullptr;
        if (flags & kHasNormal) nrm = in.vector(), normal = &nrm;
        if (flags & kHasExtrusion) ext = in.vector(), extrusion = &ext;
        // The marker was widened to 64 bits when written, and the low half restores it: -2 is
        // stored as 0xFFFFFFFFFFFFFFFE, masked to 0xFFFFFFFE and cast back to -2.
        const std::int32_t marker =
            (flags & kHasMarker) ? static_cast<std::int32_t>(in.value<std::int64_t>() & 0xFFFFFFFF) : -1;
        out.polylineProc(static_cast<std::int32_t>(points.size()), points.data(), normal, extrusion, marker);
        break;
      }
      case R::kPolygon: {
        in.points(points, in.value<std::int32_t>());
        const QeGeVector3d* normal = in.optionalVector(nrm);
        const QeGeVector3d* extrusion = in.optionalVector(ext);
        // With an extrusion but no usable normal, the destination gets a pointer to the vector
        // just read, not null.
        if (extrusion && !normal) normal = &nrm;
        out.polygonProc(static_cast<std::int32_t>(points.size()), points.data(), normal, extrusion);
        break;
      }
      case R::kMesh: {
        const std::int32_t rows = in.value<std::int32_t>(), columns = in.value<std::int32_t>();
        // Needed before the product is formed: -2 by -3 is 6 and would pass the count check in
        // points.
        if (rows < 0 || columns < 0) throw QeError(eQeInvalidInput);
        in.points(points, static_cast<std::int64_t>(rows) * columns);
        EdgeArrays edges;
        FaceArrays faces;
        VertexArrays vertices;
        const QeGiEdgeData* e = in.edgeData(edges, meshEdges(rows, columns));
        const QeGiFaceData* f = in.faceData(faces, meshFaces(rows, columns));
        const QeGiVertexData* v = in.vertexData(vertices, static_cast<std::int64_t>(rows) * columns);
        out.meshProc(rows, columns, points.data(), e, f, v);
        break;
      }
      case R::kShell: {
        in.points(points, in.value<std::int32_t>());
        const std::int32_t size = in.value<std::int32_t>();
        // The size is validated by count before the list is allocated; a negative one throws.
        std::vector<std::int32_t> list(in.count(size, 4));
        if (!list.empty()) in.get(list.data(), list.size() * 4);
        std::int64_t edgeCount = 0, faceCount = 0;
        // Must run before the attribute blocks are read, because the lengths of their arrays exist
        // nowhere else. An empty list may have a null data pointer, which the function accepts.
        R::countShellItems(size, list.data(), edgeCount, faceCount);
        EdgeArrays edges;
        FaceArrays faces;
        VertexArrays vertices;
        const QeGiEdgeData* e = in.edgeData(edges, edgeCount);
        const QeGiFaceData* f = in.faceData(faces, faceCount);
        const QeGiVertexData* v = in.vertexData(vertices, static_cast<std::int64_t>(points.size()));
        out.shellProc(static_cast<std::int32_t>(points.size()), points.data(), size, list.data(), e, f, v);
        break;
      }
      case R::kText: {
        const QeGePoint3d position = in.point();
        const QeGeVector3d u = in.vector(), v = in.vector();
        const std::int32_t length = in.value<std::int32_t>();
        // This is the number of units present, not the caller's length read just before it, which
        // is passed on unchanged.
        const std::size_t units = in.count(in.value<std::int32_t>(), 2);
        std::u16string text(units, u'\0');
        if (units) in.get(text.data(), units * 2);
        const bool raw = in.byte() != 0;
        // Refers to the copy in the recorder's table, which has to stay in place throughout the
        // call.
        const QeGiTextStyle& style = m_recorder.styleAt(in.value<std::uint64_t>());
        out.textProc(position, u, v, QeString(std::u16string_view(text)), length, raw, style, in.optionalVector(ext));
        break;
      }
      case R::kShape: {
        const QeGePoint3d position = in.point();
        const QeGeVector3d u = in.vector(), v = in.vector();
        const std::int32_t number = in.value<std::int32_t>();
        const QeGiTextStyle& style = m_recorder.styleAt(in.value<std::uint64_t>());
        out.shapeProc(position, u, v, number, style, in.optionalVector(ext));
        break;
      }
      case R::kNurbs: {
        const std::int32_t degree = in.value<std::int32_t>();
        QeGeDoubleArray knotValues;
        const std::size_t knotCount = in.count(in.value<std::int32_t>(), 8);
        // Values are appended one at a time, but the count was already checked against the bytes
        // left, so the loop cannot run past the end.
        for (std::size_t i = 0; i < knotCount; ++i) knotValues.append(in.value<double>());
        in.points(points, in.value<std::int32_t>());
        QeGePoint3dArray control;
        for (const QeGePoint3d& p : points) control.append(p);
        QeGeDoubleArray weights;
        const std::size_t weightCount = in.count(in.value<std::int32_t>(), 8);
        for (std::size_t i = 0; i < weightCount; ++i) weights.append(in.value<double>());
        QeGeNurbCurve3d curve;
        curve.set(degree, QeGeKnotVector(knotValues, 1e-9), control, weights, false);
        out.nurbsProc(curve);
        break;
      }
      case R::kEllipArc: {
        const QeGePoint3d center = in.point();
        const QeGeVector3d major = in.vector(), minor = in.vector();
        const double start = in.value<double>(), end = in.value<double>();
        const std::int16_t type = in.value<std::int16_t>();
        const std::int16_t flags = in.value<std::int16_t>();
        const QeGeVector3d* extrusion = nullptr;
        if (flags & kArcExtrusion) ext = in.vector(), extrusion = &ext;
        QeGePoint3d ends[2];
        const QeGePoint3d* endPoints = nullptr;
        if (flags & kArcEndPoints) ends[0] = in.point(), ends[1] = in.point(), endPoints = ends;
        const double majorRadius = major.length(), minorRadius = minor.length();
        // Undoes the folding of axis and radius: (0,3,0) becomes radius 3 and axis (0,1,0). The
        // test avoids dividing by a zero radius.
        QeGeEllipArc3d arc(center, majorRadius > 0.0 ? major / majorRadius : major,
                           minorRadius > 0.0 ? minor / minorRadius : minor, majorRadius, minorRadius, start, end);
        out.ellipArcProc(arc, endPoints, type, extrusion);
        break;
      }
      case R::kRasterImage: {
        const QeGePoint3d origin = in.point();
        const QeGeVector3d u = in.vector(), v = in.vector();
        const QeGiRasterImage* image = m_recorder.imageAt(in.value<std::uint64_t>());
        // Each boundary point is two doubles, 16 bytes. An empty boundary is passed on with count
        // 0.
        std::vector<QeGePoint2d> boundary(in.count(in.value<std::int32_t>(), 16));
        for (QeGePoint2d& p : boundary) {
          p.x = in.value<double>();
          p.y = in.value<double>();
        }
        const bool transparency = in.byte() != 0;
        const double brightness = in.value<double>(), contrast = in.value<double>(), fade = in.value<double>();
        out.rasterImageProc(origin, u, v, image, boundary.data(), static_cast<std::uint32_t>(boundary.size()),
                            transparency, brightness, contrast, fade);
        break;
      }
      case R::kMetafile: {
        const QeGePoint3d origin = in.point();
        const QeGeVector3d u = in.vector(), v = in.vector();
        const QeGiMetafile* metafile = m_recorder.metafileAt(in.value<std::uint64_t>());
        const bool first = in.byte() != 0;
        const bool second = in.byte() != 0;
        out.metafileProc(origin, u, v, metafile, first, second);
        break;
      }
      case R::kXline: {
        const QeGePoint3d a = in.point(), b = in.point();
        out.xlineProc2(a, b);
        break;
      }
      case R::kRay: {
        const QeGePoint3d a = in.point(), b = in.point();
        out.rayProc2(a, b);
        break;
      }
      default:
        // Without a stored length an unknown record cannot be skipped, so playback has to stop
        // here.
        throw QeError(eQeInvalidInput);
    }
  }
}
