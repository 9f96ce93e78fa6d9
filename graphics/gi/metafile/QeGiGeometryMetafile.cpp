/*
 * Keeps recorded drawing calls as a linked list of heap records and replays them, first to last,
 * into a conveyor geometry. The make() functions build a record and its arrays in one block, while
 * the mesh and shell records hold vectors instead. A finished record goes through
 * QeGiMetafileAppender::append, which hands its ownership to the metafile; the metafile's
 * destructor frees the list. On replay a record passes its stored values to the matching geometry
 * call. Of the primitives here only the shell array looks at the context, to swap tiny output for
 * one quadrilateral.
 */
#include "graphics/gi/metafile/QeGiGeometryMetafile.h"

#include <memory>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiViewport.h"

QE_GI_DEFINE_MEMBERS(QeGiGeometryMetafile, QeRxObject, kQeGiClassGeometryMetafile)

namespace {

// The concrete metafile, which takes its own storage from the record memory. The destructor is
// virtual, so a delete through a base pointer still ends in the operator delete below and the
// block returns to where it came from.
class PooledMetafile final : public QeRxObjectImpl<QeGiGeometryMetafile> {
public:
  static void* operator new(std::size_t bytes) {
    return QeGiRecordMemory::allocateBlock(bytes, QeGiRecordMemory::kObject);
  }
  static void operator delete(void* object) noexcept { QeGiRecordMemory::releaseBlock(object); }
};

}  // namespace

QeSmartPtr<QeGiGeometryMetafile> QeGiGeometryMetafile::createObject() {
  // Adopts the reference the new object starts with; counting another one here would keep the
  // metafile alive for good.
  return QeSmartPtr<QeGiGeometryMetafile>(new PooledMetafile(), kQeAdoptRef);
}

QeGiGeometryMetafile::~QeGiGeometryMetafile() {
  Record* record = m_first;
  m_first = nullptr;
  while (record) {
    // The link has to be read before the delete, since it lives inside the record.
    Record* next = record->next;
    delete record;
    record = next;
  }
}

// Walks the whole list on each call, as no count is stored.
std::size_t QeGiGeometryMetafile::recordCount() const {
  std::size_t n = 0;
  for (const Record* r = m_first; r; r = r->next) ++n;
  return n;
}

// Order matters: a traits record governs the primitives that follow it.
void QeGiGeometryMetafile::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const {
  for (const Record* r = m_first; r; r = r->next) r->play(geometry, context);
}

// Takes ownership in every case: a record that can't be linked is destroyed on return. start()
// clears the tail, so the first append after it writes the head; the metafile must therefore be
// empty when appending starts.
void QeGiMetafileAppender::append(std::unique_ptr<QeGiGeometryMetafile::Record> record) {
  if (!m_metafile || !record) return;
  QeGiGeometryMetafile::Record* raw = record.release();
  if (m_tail)
    m_tail->next = raw;
  else
    m_metafile->m_first = raw;
  m_tail = raw;
}

namespace QeGiMetafileRecords {

namespace {
template <class T>
void copyArray(std::vector<T>& out, const T* in, std::int64_t count) {
  // Cleared first, so that a second assign() with a null array leaves nothing of the earlier one.
  out.clear();
  if (in && count > 0) out.assign(in, in + count);
}
// The copy's pointer: set exactly when the source had the array.
template <class T>
const T* viewOf(const std::vector<T>& values, const void* given) {
  // The pointer leads into the vector's own buffer. It holds only while that vector is unchanged,
  // and a member-wise copy of the owning struct would still point at the source's arrays.
  return given ? values.data() : nullptr;
}
}  // namespace

// Rebuilds the copy from scratch. With colours given and layers null, data.colors points at the
// own vector and data.layers stays null, so the receiver can still tell a missing array from a
// given one. A null source or a count of zero or less makes view() null.
void EdgeDataCopy::assign(const QeGiEdgeData* in, std::int64_t count) {
  present = in && count > 0;
  data = QeGiEdgeData();
  if (!present) return;
  copyArray(colors, in->colors, count);
  copyArray(trueColors, in->trueColors, count);
  copyArray(layers, in->layers, count);
  copyArray(linetypes, in->linetypes, count);
  copyArray(markers, in->selectionMarkers, count);
  copyArray(visibility, in->visibility, count);
  data.colors = viewOf(colors, in->colors);
  data.trueColors = viewOf(trueColors, in->trueColors);
  data.layers = viewOf(layers, in->layers);
  data.linetypes = viewOf(linetypes, in->linetypes);
  data.selectionMarkers = viewOf(markers, in->selectionMarkers);
  data.visibility = viewOf(visibility, in->visibility);
}

// Works as the edge copy does, with one element per face in each array; `count` is the number of
// faces, not the length of the face list.
void FaceDataCopy::assign(const QeGiFaceData* in, std::int64_t count) {
  present = in && count > 0;
  data = QeGiFaceData();
  if (!present) return;
  copyArray(colors, in->colors, count);
  copyArray(trueColors, in->trueColors, count);
  copyArray(layers, in->layers, count);
  copyArray(markers, in->selectionMarkers, count);
  copyArray(normals, in->normals, count);
  copyArray(visibility, in->visibility, count);
  copyArray(materials, in->materials, count);
  copyArray(mappers, in->mappers, count);
  copyArray(transparencies, in->transparencies, count);
  data.colors = viewOf(colors, in->colors);
  data.trueColors = viewOf(trueColors, in->trueColors);
  data.layers = viewOf(layers, in->layers);
  data.selectionMarkers = viewOf(markers, in->selectionMarkers);
  data.normals = viewOf(normals, in->normals);
  data.visibility = viewOf(visibility, in->visibility);
  data.materials = viewOf(materials, in->materials);
  data.mappers = viewOf(mappers, in->mappers);
  data.transparencies = viewOf(transparencies, in->transparencies);
}

void VertexDataCopy::assign(const QeGiVertexData* in, std::int64_t count) {
  present = in && count > 0;
  data = QeGiVertexData();
  if (!present) return;
  copyArray(normals, in->normals, count);
  copyArray(colors, in->trueColors, count);
  data.normals = viewOf(normals, in->normals);
  data.trueColors = viewOf(colors, in->trueColors);
  // The orientation is a plain value and needs no array, yet it is kept only when the source
  // exists and count is above zero.
  data.orientation = in->orientation;
  data.hasOrientation = in->hasOrientation;
}

// Lays out record, points, then counts in one block. Five points with counts {2, 3} need the
// record's size plus five points plus two integers. Without counts the polyline count is forced to
// 0, which play() reads as one polyline over all points.
std::unique_ptr<RecPolylineArray> RecPolylineArray::make(const QeGePoint3d* points, std::size_t pointCount,
                                                         const std::int32_t* counts, std::size_t polylineCount) {
  if (!counts) polylineCount = 0;
  void* block = allocateBlock(sizeof(RecPolylineArray) + pointCount * sizeof(QeGePoint3d) +
                              polylineCount * sizeof(std::int32_t));
  std::unique_ptr<RecPolylineArray> record(new (block) RecPolylineArray());
  record->m_pointCount = pointCount;
  record->m_polylineCount = polylineCount;
  auto* ownPoints = reinterpret_cast<QeGePoint3d*>(record.get() + 1);
  // The block behind the record is raw memory, so elements are constructed, not assigned. Nothing
  // destroys them later, so their types must not need a destructor.
  std::uninitialized_copy_n(points, pointCount, ownPoints);
  if (polylineCount) std::uninitialized_copy_n(counts, polylineCount, reinterpret_cast<std::int32_t*>(ownPoints + pointCount));
  return record;
}

void RecPolylineArray::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  const std::int32_t* each = counts();
  if (!each) {
    geometry.polylineProc(static_cast<std::int32_t>(m_pointCount), points(), normal.get(), extrusion.get(), marker);
    return;
  }
  // Counts {2, 3} give one call at point 0 and one at point 2. The counts alone move the pointer,
  // so their sum must not exceed the stored points.
  const QeGePoint3d* at = points();
  for (std::size_t i = 0; i < m_polylineCount; ++i) {
    geometry.polylineProc(each[i], at, normal.get(), extrusion.get(), marker);
    at += each[i];
  }
}

std::unique_ptr<RecPolygon> RecPolygon::make(const QeGePoint3d* points, std::size_t count) {
  void* block = allocateBlock(sizeof(RecPolygon) + count * sizeof(QeGePoint3d));
  std::unique_ptr<RecPolygon> record(new (block) RecPolygon());
  record->m_count = count;
  std::uninitialized_copy_n(points, count, reinterpret_cast<QeGePoint3d*>(record.get() + 1));
  return record;
}

void RecPolygon::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  geometry.polygonProc(static_cast<std::int32_t>(m_count), points(), normal.get(), extrusion.get());
}

void RecCircle::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  geometry.circleProc(center, radius, normal, extrusion.get());
}

void RecCircle3pt::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  geometry.circle3ptProc(first, second, third, extrusion.get());
}

void RecCircularArc::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  geometry.circularArcProc(center, radius, normal, startVector, sweep, arcType, extrusion.get());
}

void RecCircularArc3pt::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  geometry.circularArc3ptProc(first, second, third, arcType, extrusion.get());
}

void RecEllipArc::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  // The two end points are passed only when they were recorded; null otherwise tells the receiver
  // there are none.
  geometry.ellipArcProc(arc, hasEnds ? ends : nullptr, arcType, extrusion.get());
}

void RecMesh::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  // No vertex count is passed: rows and columns alone tell the receiver how far to read, so they
  // must agree with the vertices held.
  geometry.meshProc(rows, columns, vertices.data(), edges.view(), faces.view(), vertexData.view());
}

void RecShell::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  geometry.shellProc(static_cast<std::int32_t>(vertices.size()), vertices.data(),
                     static_cast<std::int32_t>(faceList.size()), faceList.data(), edges.view(), faces.view(),
                     vertexData.view());
}

// Packs all shells into five arrays behind the record. The entries split them up again, so the
// sums of their counts must match the array sizes.
std::unique_ptr<RecShellArray> RecShellArray::make(const std::vector<Entry>& entries,
                                                   const std::vector<QeGePoint3d>& vertices,
                                                   const std::vector<QeGeVector3d>& normals,
                                                   const std::vector<std::int32_t>& faceLists,
                                                   const std::vector<std::uint8_t>& flags) {
  void* block = allocateBlock(sizeof(RecShellArray) + entries.size() * sizeof(Entry) +
                              vertices.size() * sizeof(QeGePoint3d) + normals.size() * sizeof(QeGeVector3d) +
                              faceLists.size() * sizeof(std::int32_t) + flags.size());
  std::unique_ptr<RecShellArray> record(new (block) RecShellArray());
  // Counts come before any copying: each accessor finds its array by stepping over the ones in
  // front of it, so flags() is right only once the other four counts are set.
  record->m_entryCount = entries.size();
  record->m_vertexCount = vertices.size();
  record->m_normalCount = normals.size();
  record->m_faceListCount = faceLists.size();
  record->m_flagCount = flags.size();
  std::uninitialized_copy(entries.begin(), entries.end(), const_cast<Entry*>(record->entries().data()));
  std::uninitialized_copy(vertices.begin(), vertices.end(), const_cast<QeGePoint3d*>(record->vertices().data()));
  std::uninitialized_copy(normals.begin(), normals.end(), const_cast<QeGeVector3d*>(record->normals().data()));
  std::uninitialized_copy(faceLists.begin(), faceLists.end(), const_cast<std::int32_t*>(record->faceLists().data()));
  std::uninitialized_copy(flags.begin(), flags.end(), const_cast<std::uint8_t*>(record->flags().data()));
  return record;
}

// Call it after extentsMode is set. Mode 0 leaves the box empty, which switches off the size test
// in play(). Without a context, or in mode 4 without a device matrix, the box stays in the
// coordinates of the vertices.
void RecShellArray::measure(const QeGiConveyorContext* context) {
  extents = QeGeExtents3d();
  if (extentsMode == 0) return;
  for (const QeGePoint3d& p : vertices()) extents.addPoint(p);
  if (!extents.isValidExtents()) return;
  if (!context) return;
  const QeGiViewport& viewport = context->viewport();
  QeGeMatrix3d toDevice;
  switch (extentsMode) {
    case 1:
      extents = qegiTransformedBox(extents, viewport.getModelToEyeTransform() * viewport.getEyeToWorldTransform());
      break;
    case 3:
      extents = qegiTransformedBox(extents, viewport.getEyeToWorldTransform());
      break;
    case 4:
      if (context->worldToDeviceMatrix(toDevice)) extents = qegiTransformedBox(extents, toDevice.inverse());
      break;
    default:
      break;
  }
}

void RecShellArray::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const {
  QeGeMatrix3d toDevice;
  if (extents.isValidExtents() && context.worldToDeviceMatrix(toDevice)) {
    const QeGeExtents3d onDevice = qegiTransformedBox(extents, toDevice);
    const QeGeVector3d size = onDevice.maxPoint() - onDevice.minPoint();
    // One short side is enough: 200 by 3 device units becomes the quadrilateral, 5 by 5 plays its
    // shells.
    if (size.x < 4.0 || size.y < 4.0) {
      // Too small to show its shells: one quadrilateral over its box.
      const QeGiViewport& viewport = context.viewport();
      // The quadrilateral replaces the shells, so its corners must be in the coordinates their
      // vertices were drawn in. For mode 4 that is the device box just computed.
      QeGeExtents3d box = onDevice;
      if (extentsMode == 2)
        box = extents;
      else if (extentsMode == 1)
        box = qegiTransformedBox(extents, viewport.getWorldToEyeTransform() * viewport.getEyeToModelTransform());
      else if (extentsMode == 3)
        box = qegiTransformedBox(extents, viewport.getWorldToEyeTransform());
      const QeGePoint3d& lo = box.minPoint();
      const QeGePoint3d& hi = box.maxPoint();
      // The low x side takes the low z and the high x side the high z, so the face slants through
      // the box and spans its depth too. The face list is a corner count followed by four indices,
      // five numbers in all.
      const QeGePoint3d quad[4] = {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}};
      const std::int32_t face[5] = {4, 0, 1, 2, 3};
      geometry.shellProc(4, quad, 5, face, nullptr, nullptr, nullptr);
      return;
    }
  }
  // Four cursors move through the shared arrays by each entry's counts. After an entry with 4
  // vertices, a list of 5 and 1 normal, the next starts at vertex 4, list position 5 and normal 1.
  // Vertex indices in a face list count from the entry's own first vertex.
  const QeGePoint3d* v = vertices().data();
  const QeGeVector3d* n = normals().data();
  const std::int32_t* f = faceLists().data();
  const std::uint8_t* b = flags().data();
  for (const Entry& e : entries()) {
    QeGiFaceData faceData;
    // Without normals of its own an entry must pass null, or it would pick up those of a later
    // entry.
    faceData.normals = e.normalCount ? n : nullptr;
    // A nonzero flag count is what marks a Bezier shell.
    if (e.flagCount)
      geometry.bezierShellProc(e.vertexCount, v, e.faceListSize, f, &faceData, b);
    else
      geometry.shellProc(e.vertexCount, v, e.faceListSize, f, nullptr, &faceData, nullptr);
    v += e.vertexCount;
    f += e.faceListSize;
    n += e.normalCount;
    b += e.flagCount;
  }
}

void RecRasterImage::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  geometry.rasterImageProc(origin, u, v, image.get(), boundary.data(), static_cast<std::uint32_t>(boundary.size()),
                           transparency, brightness, contrast, fade);
}

void RecMetafile::play(QeGiConveyorGeometry& geometry, QeGiConveyorContext&) const {
  geometry.metafileProc(origin, u, v, metafile.get(), dcAligned, allowClipping);
}

}  // namespace QeGiMetafileRecords

QeGeExtents3d qegiTransformedBox(const QeGeExtents3d& box, const QeGeMatrix3d& matrix) {
  // An empty box has no real corners, and transforming them could yield a box that looks valid.
  if (!box.isValidExtents()) return box;
  QeGeExtents3d result;
  const QeGePoint3d& lo = box.minPoint();
  const QeGePoint3d& hi = box.maxPoint();
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i choose high or low x, y and z: i = 5 gives high x, low y, high z. All
    // eight are needed, because under a rotation any corner may become an extreme.
    QeGePoint3d corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    corner.transformBy(matrix);
    result.addPoint(corner);
  }
  return result;
}
