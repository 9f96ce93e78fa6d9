/*
 * Turns conveyor calls into records of a geometry metafile, keeping the order in which they came.
 * Traits calls only copy the traits as pending, and the next primitive has them recorded ahead of
 * itself. Polylines and plain shells are gathered in two run buffers, each of which is written out
 * before the other starts to fill, while other primitives empty both and append a record of their
 * own. A metafile has to be set before the traits and primitives meant for it, since setMetafile
 * drops pending traits.
 */
#include "graphics/gi/metafile/QeGiMetafiler.h"

#include <cmath>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/clip/QeGiGeometryRecorder.h"
#include "kernel/QeError.h"

using namespace QeGiMetafileRecords;

QE_GI_DEFINE_MEMBERS(QeGiMetafiler, QeGiConveyorNode, kQeGiClassMetafiler)

QeRxClass* QeGiMetafilerImpl::classDescriptor() const { return qegiClassAt(kQeGiClassMetafiler); }

// The interface's own class descriptor is tried first; whatever it does not answer goes on to the
// base class.
QeRxObject* QeGiMetafilerImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassMetafiler), pClass)) return answer;
  return QeGiMetafiler::queryProtocol(pClass);
}

QeGiMetafilerImpl::QeGiMetafilerImpl() = default;

QeGiMetafilerImpl::~QeGiMetafilerImpl() {
  // What is buffered belongs to the metafile; a failure here cannot be
  // reported and leaves the metafile with what was written before.
  try {
    // Unforced, so traits still pending with no primitive buffered are dropped instead of ending
    // the metafile with a record that affects nothing.
    flush(false);
  } catch (...) {
  }
  // The sources call this node directly, so they are pointed at the empty geometry before it goes
  // away.
  setSourcesDest(qegiEmptyGeometry());
  m_sources.clear();
}

// Both bases are told. The code here reads the context back through the simplifier, for traits,
// per-element data and shell extents.
void QeGiMetafilerImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

// The flush must come before the writer is restarted, or the buffered run would land in the new
// metafile. Pending traits do not carry over: the owner has to report them again for the new
// metafile, and the reset recorders then write them in full.
void QeGiMetafilerImpl::setMetafile(QeGiGeometryMetafile* metafile) {
  if (m_metafile) flush(false);
  m_metafile = metafile;
  m_writer.start(metafile);
  m_hasPending = m_hasPendingByBlock = false;
  if (metafile) {
    m_subEntity.reset();
    m_byBlock.reset();
    m_byBlock.enabled = false;
  }
}

// Switching the by-block recorder off is also an answer to perElementTraits, which looks at the
// flag after asking the owner for traits.
void QeGiMetafilerImpl::onTraitsChanged() {
  m_byBlock.enabled = false;
  if (QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext())
    setTraits(context->effectiveTraits(), nullptr);
}

// Leaves the by-block recorder as it is. After setMetafile this class turns it on only inside
// perElementTraits, so at other times the by-block traits are kept but not recorded.
void QeGiMetafilerImpl::onTraitsChangedWithByBlock(const QeGiSubEntityTraitsData* byBlock) {
  if (QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext())
    setTraits(context->effectiveTraits(), byBlock);
}

// Buffered primitives were drawn under the earlier traits, so they are written out before the new
// traits become pending.
bool QeGiMetafilerImpl::setTraits(const QeGiSubEntityTraitsData& traits, const QeGiSubEntityTraitsData* byBlock) {
  std::uint32_t mode = kPolylines | kShells;
  // With this bit set, a polyline run may continue across a traits call that changes nothing: two
  // matching polylines with equal traits set between them still share one record. Without the bit
  // each traits call ends the run. A shell run ends in both cases.
  if (traits.drawFlags & 0x2) {
    const bool changed =
        !m_subEntity.saved() || m_subEntity.changedTraits(traits, QeGiGeometrySimplifier::drawContext()) != 0;
    mode = changed ? (kPolylines | kShells) : kShells;
  }
  // The mode leaves kTraits out on purpose: traits that no primitive has used yet are simply
  // overwritten, so of several calls in a row only the last is recorded.
  flushBuffers(mode);
  if (!m_metafile) return false;
  m_pending = traits;
  m_hasPending = true;
  m_hasPendingByBlock = byBlock != nullptr;
  if (byBlock) m_pendingByBlock = *byBlock;
  return true;
}

// The recorders do not see what the added record does to the traits on replay, so both forget what
// they last wrote. Without a metafile the record is discarded.
void QeGiMetafilerImpl::appendRecord(std::unique_ptr<QeGiGeometryMetafile::Record> record) {
  flushBuffers(kAll);
  if (!m_metafile) return;
  append(std::move(record));
  m_subEntity.reset();
  m_byBlock.reset();
}

// Unforced, pending traits alone are not enough to write anything and stay pending; `force` writes
// them even when no primitive follows.
void QeGiMetafilerImpl::flush(bool force) {
  if (!force && m_plines.empty() && m_shells.empty()) return;
  flushBuffers(kAll);
}

// Only the sub-entity recorder is given the context as fill source. When by-block recording is on
// but the owner supplied no by-block traits, default traits are recorded, so values from an
// earlier element do not linger.
void QeGiMetafilerImpl::recordPendingTraits() {
  if (!m_metafile) return;
  m_subEntity.recordTraits(m_writer, m_pending, QeGiGeometrySimplifier::drawContext());
  if (m_byBlock.enabled)
    m_byBlock.recordTraits(m_writer, m_hasPendingByBlock ? m_pendingByBlock : QeGiSubEntityTraitsData(), nullptr);
}

// Traits go first because the primitive about to be recorded needs them. Runs drawn under
// different traits are already gone by then, as setTraits wrote them out.
void QeGiMetafilerImpl::flushBuffers(std::uint32_t mode) {
  if ((mode & kTraits) && m_hasPending) {
    // Cleared before the work, just as the runs below are cleared before their append: if writing
    // throws, a later flush does not write the same data twice.
    m_hasPending = false;
    recordPendingTraits();
    m_hasPendingByBlock = false;
  }
  if ((mode & kPolylines) && !m_plines.empty()) {
    // The buffer keeps its room for the next run.
    const bool several = m_plines.counts.size() > 1;
    // A lone polyline gets no counts array, as its length is the number of points. Polylines of 3
    // and 2 points give 5 points and the counts 3, 2.
    auto record = RecPolylineArray::make(m_plines.points.data(), m_plines.points.size(),
                                         several ? m_plines.counts.data() : nullptr, m_plines.counts.size());
    record->normal = m_plines.normal;
    record->extrusion = m_plines.extrusion;
    record->marker = m_plines.marker;
    // Clearing also resets the normal, extrusion and marker, so it has to follow the copies above.
    m_plines.clear();
    append(std::move(record));
  }
  if ((mode & kShells) && !m_shells.empty()) {
    // The buffer keeps its room for the next run.
    auto record = RecShellArray::make(m_shells.entries, m_shells.vertices, m_shells.normals, m_shells.faceLists,
                                      m_shells.flags);
    m_shells.clear();
    // The mode in force when the run is written applies to the whole run, even if it was changed
    // after the first shells arrived.
    record->extentsMode = m_shellExtentsMode;
    record->measure(QeGiGeometrySimplifier::drawContext());
    append(std::move(record));
  }
}

// ---------------------------------------------------------------------------
// Buffers

void QeGiMetafilerImpl::PlineBuffer::clear() {
  points.clear();
  counts.clear();
  normal = extrusion = OptionalVector();
  marker = -1;
}

namespace {
// Matches when both vectors are absent, or both are present and equal. An absent vector never
// matches a given one, whatever its value.
bool sameOptional(const OptionalVector& kept, const QeGeVector3d* given) {
  if (kept.present != (given != nullptr)) return false;
  return !given || kept.value.isEqualTo(*given);
}
}  // namespace

// The first polyline of a run fixes its normal, extrusion and marker, since the record holds one
// of each. A polyline with marker 7 after one with marker 5 is therefore refused. The caller
// guarantees a positive count and non-null points.
bool QeGiMetafilerImpl::PlineBuffer::append(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normalIn,
                                            const QeGeVector3d* extrusionIn, std::int32_t markerIn) {
  if (!empty()) {
    if (!sameOptional(normal, normalIn) || !sameOptional(extrusion, extrusionIn) || marker != markerIn)
      return false;
  } else {
    normal = OptionalVector(normalIn);
    extrusion = OptionalVector(extrusionIn);
    marker = markerIn;
  }
  points.insert(points.end(), p, p + n);
  counts.push_back(n);
  return true;
}

void QeGiMetafilerImpl::ShellBuffer::clear() {
  entries.clear();
  vertices.clear();
  faceLists.clear();
  normals.clear();
  flags.clear();
}

// Takes only shells whose per-element data is at most face normals; anything else returns false
// with the buffer untouched. The arrays of all shells are laid end to end, and each entry's counts
// tell how much of them belongs to its shell.
bool QeGiMetafilerImpl::ShellBuffer::append(std::int32_t vertexCount, const QeGePoint3d* v, std::int32_t faceListSize,
                                            const std::int32_t* faceList, const QeGiEdgeData* edges,
                                            const QeGiFaceData* faces, const QeGiVertexData* vertexData,
                                            const std::uint8_t* flagBytes) {
  if (edges || vertexData) return false;
  if (faces && (faces->colors || faces->trueColors || faces->layers || faces->selectionMarkers || faces->visibility ||
                faces->materials || faces->mappers || faces->transparencies))
    return false;
  RecShellArray::Entry entry;
  // Negative sizes and null arrays are stored as zero counts, so the entry always agrees with what
  // was really appended.
  entry.vertexCount = vertexCount > 0 ? vertexCount : 0;
  entry.faceListSize = faceListSize > 0 && faceList ? faceListSize : 0;
  if (v && entry.vertexCount) vertices.insert(vertices.end(), v, v + entry.vertexCount);
  else entry.vertexCount = 0;
  if (entry.faceListSize) faceLists.insert(faceLists.end(), faceList, faceList + entry.faceListSize);
  if (faces && faces->normals) {
    std::int64_t edgeCount = 0, faceCount = 0;
    // The caller passes no number of normals; it follows from the faces in the face list.
    QeGiGeometryRecorder::countShellItems(entry.faceListSize, faceList, edgeCount, faceCount);
    normals.insert(normals.end(), faces->normals, faces->normals + faceCount);
    entry.normalCount = static_cast<std::int32_t>(faceCount);
  }
  // One flag byte per vertex. The count tested is the corrected one, so a shell without vertices
  // brings no flags.
  if (flagBytes && entry.vertexCount) {
    flags.insert(flags.end(), flagBytes, flagBytes + entry.vertexCount);
    entry.flagCount = entry.vertexCount;
  }
  entries.push_back(entry);
  return true;
}

// ---------------------------------------------------------------------------
// Primitives

void QeGiMetafilerImpl::polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                     const QeGeVector3d* extrusion, std::int32_t marker) {
  if (count <= 0 || !points) return;
  // A polyline run may stay open, but shells drawn earlier must be written first to keep the
  // drawing order.
  flushBuffers(kTraits | kShells);
  if (!m_plines.append(count, points, normal, extrusion, marker)) {
    // A refusal means that a different run is open. Once it is written the buffer is empty, and an
    // empty buffer accepts any polyline, so the second append cannot fail.
    flushBuffers(kPolylines);
    m_plines.append(count, points, normal, extrusion, marker);
  }
}

void QeGiMetafilerImpl::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                    const QeGeVector3d* extrusion) {
  if (count <= 0 || !points) return;
  // Primitives that never join a run write out everything buffered first, so that replay follows
  // the order of the calls.
  flushBuffers(kAll);
  auto record = RecPolygon::make(points, static_cast<std::size_t>(count));
  // Keeps whether a vector was given as well as its value, so the record does not depend on the
  // caller's pointer.
  record->normal = OptionalVector(normal);
  record->extrusion = OptionalVector(extrusion);
  append(std::move(record));
}

// Records the current traits, by-block ones included, before a mesh or shell whose own data
// overrides some of them. The affected bits are set aside during this recording and put back
// afterwards, so that the next recording restores what the element overrode. They are not put back
// if the owner answered through onTraitsChanged.
void QeGiMetafilerImpl::perElementTraits(std::uint32_t affected) {
  if (affected == 0) return;
  m_subEntity.affected = 0;
  m_byBlock.enabled = true;
  // The owner may answer with either traits call, which makes traits
  // pending (and may switch by-block recording off).
  if (QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext()) context->onTraitsModified();
  // Read here because the recorder is switched off again just below, whatever the owner answered.
  const bool stillEnabled = m_byBlock.enabled;
  flushBuffers(kTraits);
  m_byBlock.enabled = false;
  if (stillEnabled) m_subEntity.affected = affected;
}

void QeGiMetafilerImpl::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                 const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                 const QeGiVertexData* vertexData) {
  // The affected bits are worked out before perElementTraits clears the recorder's own copy, and
  // the traits are written before the mesh.
  perElementTraits(m_subEntity.affectedTraits(edgeData, faceData, vertexData));
  flushBuffers(kAll);
  if (rows <= 0 || columns <= 0 || !vertices) return;
  // Widened to 64 bits so the products below cannot overflow. A mesh of 3 rows and 4 columns has
  // 12 vertices, 2*4 + 3*3 = 17 edges and 2*3 = 6 faces; any per-element arrays must be that long.
  const std::int64_t r = rows, c = columns;
  auto record = std::make_unique<RecMesh>();
  record->rows = rows;
  record->columns = columns;
  record->vertices.assign(vertices, vertices + r * c);
  record->edges.assign(edgeData, (r - 1) * c + (c - 1) * r);
  record->faces.assign(faceData, (r - 1) * (c - 1));
  record->vertexData.assign(vertexData, r * c);
  append(std::move(record));
}

// Tries to join the shell run first. A shell with more per-element data than the run can hold ends
// the run and gets a record of its own.
void QeGiMetafilerImpl::addShell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                 const std::int32_t* faceList, const QeGiEdgeData* edges, const QeGiFaceData* faces,
                                 const QeGiVertexData* vertexData, const std::uint8_t* flags) {
  flushBuffers(kTraits | kPolylines);
  if (m_shells.append(vertexCount, vertices, faceListSize, faceList, edges, faces, vertexData, flags)) return;
  flushBuffers(kShells);
  auto record = std::make_unique<RecShell>();
  if (vertices && vertexCount > 0) record->vertices.assign(vertices, vertices + vertexCount);
  if (faceList && faceListSize > 0) record->faceList.assign(faceList, faceList + faceListSize);
  std::int64_t edgeCount = 0, faceCount = 0;
  QeGiGeometryRecorder::countShellItems(faceListSize, faceList, edgeCount, faceCount);
  record->edges.assign(edges, edgeCount);
  record->faces.assign(faces, faceCount);
  record->vertexData.assign(vertexData, vertexCount);
  append(std::move(record));
}

void QeGiMetafilerImpl::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                  const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                                  const QeGiFaceData* faceData, const QeGiVertexData* vertexData) {
  // Must come before addShell, which would otherwise write the pending traits without their
  // by-block part.
  perElementTraits(m_subEntity.affectedTraits(edgeData, faceData, vertexData));
  addShell(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData, nullptr);
}

void QeGiMetafilerImpl::bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                        std::int32_t faceListSize, const std::int32_t* faceList,
                                        const QeGiFaceData* faceData, const std::uint8_t* vertexFlags) {
  // Such a shell carries only face data and vertex flags, so a plain one can share a run with
  // ordinary shells; its entry counts the flags.
  perElementTraits(m_subEntity.affectedTraits(nullptr, faceData, nullptr));
  addShell(vertexCount, vertices, faceListSize, faceList, nullptr, faceData, nullptr, vertexFlags);
}

void QeGiMetafilerImpl::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                                      const QeGeVector3d* extrusion) {
  flushBuffers(kAll);
  auto record = std::make_unique<RecCircle3pt>();
  record->first = first;
  record->second = second;
  record->third = third;
  record->extrusion = OptionalVector(extrusion);
  append(std::move(record));
}

void QeGiMetafilerImpl::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                   const QeGeVector3d* extrusion) {
  flushBuffers(kAll);
  auto record = std::make_unique<RecCircle>();
  record->center = center;
  record->radius = radius;
  record->normal = normal;
  record->extrusion = OptionalVector(extrusion);
  append(std::move(record));
}

void QeGiMetafilerImpl::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                           const QeGePoint3d& end, std::int32_t arcType,
                                           const QeGeVector3d* extrusion) {
  flushBuffers(kAll);
  auto record = std::make_unique<RecCircularArc3pt>();
  record->first = start;
  record->second = point;
  record->third = end;
  record->arcType = arcType;
  record->extrusion = OptionalVector(extrusion);
  append(std::move(record));
}

// Radius, vectors and sweep are stored as given; nothing is normalised or checked here.
void QeGiMetafilerImpl::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                        const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType,
                                        const QeGeVector3d* extrusion) {
  flushBuffers(kAll);
  auto record = std::make_unique<RecCircularArc>();
  record->center = center;
  record->radius = radius;
  record->normal = normal;
  record->startVector = startVector;
  record->sweep = sweepAngle;
  record->arcType = arcType;
  record->extrusion = OptionalVector(extrusion);
  append(std::move(record));
}

void QeGiMetafilerImpl::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                                     const QeGeVector3d* extrusion) {
  flushBuffers(kAll);
  auto record = std::make_unique<RecEllipArc>(arc);
  // When given, `endPoints` must hold two points; hasEnds tells replay whether they are there.
  if (endPoints) {
    record->ends[0] = endPoints[0];
    record->ends[1] = endPoints[1];
    record->hasEnds = true;
  }
  record->arcType = arcType;
  record->extrusion = OptionalVector(extrusion);
  append(std::move(record));
}

namespace {
// Looks for the conversion protocol on the image's class. The image must not be null, and a
// missing class or extension descriptor counts as no converter.
bool hasRasterConverter(const QeGiRasterImage* image) {
  QeRxClass* cls = image->classDescriptor();
  return cls && QeRasterConvertPE::desc() && cls->getProtocol(QeRasterConvertPE::desc());
}
}  // namespace

void QeGiMetafilerImpl::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                        const QeGiRasterImage* image, const QeGePoint2d* boundary,
                                        std::uint32_t boundaryCount, bool transparency, double brightness,
                                        double contrast, double fade) {
  flushBuffers(kAll);
  // The payload is made whole first: no record without an image.
  if (!image) return;
  auto record = std::make_unique<RecRasterImage>();
  record->origin = origin;
  record->u = u;
  record->v = v;
  // Brightness 50, contrast 50 and fade 0 leave the image as it is; the tolerance absorbs
  // rounding.
  const bool adjusted = std::fabs(brightness - 50.0) > 1e-10 || std::fabs(contrast - 50.0) > 1e-10 ||
                        std::fabs(fade) > 1e-10;
  // One path puts the tone into the pixels, the other stores it beside the image, never both, or a
  // device would apply it twice. Brightness 60 on a convertible 24-bit image gives a converted
  // image and leaves the record's tone fields at their defaults; a 1-bit image takes the other
  // path.
  if (adjusted && image->bitsPerPixel() != 1 && hasRasterConverter(image)) {
    record->image = convertThroughProcessor(image, 1, brightness, contrast, fade, 0, 0, 0, 0, 0, 0);
  } else {
    // Without a converter the tone goes on with the image, for a device
    // that can apply it: failing the entity would lose the picture.
    record->image = const_cast<QeGiRasterImage*>(image);
    record->brightness = brightness;
    record->contrast = contrast;
    record->fade = fade;
  }
  // The conversion may yield no image, and then nothing is recorded.
  if (!record->image) return;
  // Without a boundary the whole image is outlined, half a pixel beyond the outer pixel centres.
  // An image of 100 by 50 pixels runs from (-0.5, -0.5) to (99.5, 49.5).
  if (boundaryCount == 0 || !boundary) {
    const double w = static_cast<std::uint32_t>(image->widthInPixels()) - 0.5;
    const double h = static_cast<std::uint32_t>(image->heightInPixels()) - 0.5;
    record->boundary = {{-0.5, -0.5}, {-0.5, h}, {w, h}, {w, -0.5}};
  } else if (boundaryCount == 2) {
    // Two points are opposite corners of a rectangle: (1,2) and (5,8) become (1,2), (1,8), (5,8),
    // (5,2). The first corner is not repeated at the end.
    const QeGePoint2d a = boundary[0], c = boundary[1];
    record->boundary = {a, {a.x, c.y}, c, {c.x, a.y}};
  } else {
    record->boundary.assign(boundary, boundary + boundaryCount);
  }
  record->transparency = transparency;
  append(std::move(record));
}

void QeGiMetafilerImpl::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                     const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) {
  flushBuffers(kAll);
  // Linked only once it holds its metafile: replay never meets a null one.
  if (!metafile) return;
  // The nested metafile is not played into this one; the record refers to it and keeps its
  // placement and flags for replay.
  auto record = std::make_unique<RecMetafile>();
  record->origin = origin;
  record->u = u;
  record->v = v;
  record->metafile = const_cast<QeGiMetafile*>(metafile);
  record->dcAligned = dcAligned;
  record->allowClipping = allowClipping;
  append(std::move(record));
}
