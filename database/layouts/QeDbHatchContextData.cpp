/*
 * Stores the pattern, direction and loops that a hatch uses at one annotation scale, and a variant
 * that also belongs to a view. Both classes are filed through tables of field entries: DWG treats
 * the hatch data as one record, while DXF reads it group by group and writes it from the step of
 * the loop count. The hooks in those tables work directly on the implementation object. Other
 * methods copy the pattern from a hatch, resize it for the scale and transform it. After a load,
 * the view variant looks up its context again from its scale.
 */
#include "database/layouts/QeDbHatchContextData.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/layouts/QeDbScale.h"
#include "geometry/QeGeMatrix2d.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// The cast is unchecked. It holds because the hooks appear only in the field tables of the scale
// class and of the view class derived from it.
QeDbHatchScaleContextDataImpl* hatchOf(const QeDbObject* o) {
  return static_cast<const QeDbHatchScaleContextData*>(o)->hatchImpl();
}

// Guards the divisions 1.0 / factor below. Negative factors pass, while zero, values within 1e-10
// of it and NaN do not.
bool usableFactor(double factor) { return factor > 1e-10 || factor < -1e-10; }

// The loops' own counts are bounded by what the record holds; the loop
// count by the bits left (a loop takes at least its flag).
const QeDbFieldHook kDwgBodyHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbHatchScaleContextDataImpl* d = hatchOf(o);
      qedbReadHatchPatternLinesDwg(f, d->m_patternLines);
      d->m_patternScale = f->rdDouble();
      d->m_direction = f->rdVector3d();
      const int count = qedbFieldCheckedCount(f->rdInt32(), f->bytesRemaining(), 1);
      // Cleared first so that every loop starts fresh; resizing alone would keep old loops and
      // read into them.
      d->m_loops.clear();
      d->m_loops.resize(static_cast<std::size_t>(count));
      for (QeDbHatchImpl::Loop& loop : d->m_loops) qedbReadHatchLoopDwg(f, loop);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      // The order must match the reader above step by step, since the record carries no markers
      // between its parts.
      const QeDbHatchScaleContextDataImpl* d = hatchOf(o);
      qedbWriteHatchPatternLinesDwg(f, d->m_patternLines);
      f->wrDouble(d->m_patternScale);
      f->wrVector3d(d->m_direction);
      f->wrInt32(static_cast<std::int32_t>(d->m_loops.size()));
      for (const QeDbHatchImpl::Loop& loop : d->m_loops) qedbWriteHatchLoopDwg(f, loop);
    }};

void transformLoop(QeDbHatchImpl::Loop& loop, const QeGeMatrix2d& matrix) {
  if (loop.polyline) loop.polyline->transformBy(matrix);
  for (auto& edge : loop.edges)
    if (edge) edge->transformBy(matrix);
}

bool hasGeometry(const QeDbHatchImpl::Loop& loop) { return loop.polyline || !loop.edges.empty(); }

// DXF: 90 loop count, then per loop 90 flags, 290 "no geometry", and the
// geometry as the hatch writes it when there is some to write.
void readLoopGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& walk) {
  // Serves both codes, told apart by the code. For the groups 90=2, 90=1, 290=0, geometry, 90=0,
  // 290=1, the first 90 is dropped as the count, the second opens a loop with flags 1 whose
  // geometry is read, and the third opens a loop with flags 0 that stays empty. The number of
  // loops thus comes from the later 90 groups, not from the count.
  QeDbHatchScaleContextDataImpl* d = hatchOf(o);
  if (code == 90) {
    const std::int32_t value = f->rdInt32();
    // The first 90 is the count: it only announces what follows.
    if (walk.index++ == 0) return;
    d->m_loops.emplace_back();
    d->m_loops.back().loopType = value;
    return;
  }
  // 290: true when nothing follows for the last loop.
  const bool empty = f->rdBool();
  // A 290 that comes before any loop has nothing to fill; its value has been read and is dropped.
  if (empty || d->m_loops.empty()) return;
  QeDbHatchImpl::Loop& loop = d->m_loops.back();
  const std::int32_t flags = loop.loopType;
  const bool polyline = (flags & QeHatchLoopType::kPolyline) != 0;
  // A polyline loop has geometry in the file only when bit 0x200 is set as well. The writer leaves
  // it out under the same condition, so the two tests must change together, or the reader would
  // take the next loop's groups for geometry.
  if (polyline && !(flags & 0x200)) return;
  qedbReadHatchLoopGeometryDxf(f, loop);
}

// The loops are written once, by the step of their count; the step of the
// 290 groups only reads.
const QeDbFieldHook kDxfLoopGeometryHook{nullptr, nullptr, readLoopGroup, nullptr};
const QeDbFieldHook kDxfLoopsHook{
    nullptr, nullptr, readLoopGroup,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbHatchScaleContextDataImpl* d = hatchOf(o);
      qedbWriteHatchPatternLinesDxf(f, d->m_patternLines);
      // Groups 40 and 10 are written here because their own entries in the field table are
      // read-only.
      f->wrDouble(40, d->m_patternScale);
      f->wrVector3d(10, d->m_direction);
      f->wrInt32(90, static_cast<std::int32_t>(d->m_loops.size()));
      for (const QeDbHatchImpl::Loop& loop : d->m_loops) {
        f->wrInt32(90, loop.loopType);
        // The group is true for a loop without geometry, hence the negation.
        f->wrBool(290, !hasGeometry(loop));
        if (!hasGeometry(loop)) continue;
        const bool polyline = loop.isPolyline();
        if (polyline && !(loop.loopType & 0x200)) continue;
        qedbWriteHatchLoopGeometryDxf(f, loop);
      }
    }};

const QeDbFieldHook kDxfPatternHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
  qedbReadHatchPatternLinesDxf(f, hatchOf(o)->m_patternLines);
}};

// Runs before the groups are read. The loops are appended one by one, so old ones would otherwise
// remain in front, and the index has to be 0 for the first 90 to be taken as the count.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
  hatchOf(o)->m_loops.clear();
  hatchOf(o)->m_patternLines.clear();
  walk.index = 0;
}};

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbHatchScaleContextData, QeDbAnnotScaleObjectContextData, u"AcDbHatchScaleContextData", (qedbMakeWithImpl<QeDbHatchScaleContextData, QeDbHatchScaleContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbHatchViewContextData, QeDbHatchScaleContextData, u"AcDbHatchViewContextData", (qedbMakeWithImpl<QeDbHatchViewContextData, QeDbHatchViewContextDataImpl>))

void qedbHatchContextDataInitClasses() {
  // The view class derives from the scale class, so the base is registered first and, below,
  // removed last.
  QeDbHatchScaleContextData::rxInit();
  QeDbHatchViewContextData::rxInit();
}

void qedbHatchContextDataUninitClasses() {
  QeDbHatchViewContextData::rxUninit();
  QeDbHatchScaleContextData::rxUninit();
}

// Null in gives null out; only an existing object of another kind throws.
QeSmartPtr<QeDbHatchScaleContextData> QeDbHatchScaleContextData::castChecked(const QeRxObject* object) {
  if (!object) return QeSmartPtr<QeDbHatchScaleContextData>();
  QeSmartPtr<QeDbHatchScaleContextData> data = QeSmartPtr<QeDbHatchScaleContextData>::cast(object);
  if (!data) throw QeError(eQeNotThatKindOfClass);
  return data;
}

void QeDbHatchScaleContextData::setPatternLines(const std::vector<QeHatchPatternLine>& lines) {
  checkOpenForWrite();
  hatchImpl()->m_patternLines = lines;
}

void QeDbHatchScaleContextData::setLoops(const std::vector<QeDbHatchImpl::Loop>& loops) {
  checkOpenForWrite();
  hatchImpl()->m_loops = loops;
}

void QeDbHatchScaleContextData::segments(std::vector<QeGePoint2d>& starts, std::vector<QeGePoint2d>& ends) const {
  starts = hatchImpl()->m_segmentStarts;
  ends = hatchImpl()->m_segmentEnds;
}

// The two lists are parallel, one start and one end per segment, and their lengths are not
// compared here. Neither the DWG record nor the DXF groups of this class carry the segments.
void QeDbHatchScaleContextData::setSegments(const std::vector<QeGePoint2d>& starts,
                                            const std::vector<QeGePoint2d>& ends) {
  hatchImpl()->m_segmentStarts = starts;
  hatchImpl()->m_segmentEnds = ends;
  hatchImpl()->m_segmentsCurrent = 1;
}

void QeDbHatchScaleContextData::segmentAt(int index, QeGePoint2d& start, QeGePoint2d& end) const {
  const QeDbHatchScaleContextDataImpl* d = hatchImpl();
  // The index has to lie within both lists, since they may differ in length.
  if (index < 0 || static_cast<std::size_t>(index) >= d->m_segmentStarts.size() ||
      static_cast<std::size_t>(index) >= d->m_segmentEnds.size())
    throw QeError(eQeInvalidIndex);
  start = d->m_segmentStarts[static_cast<std::size_t>(index)];
  end = d->m_segmentEnds[static_cast<std::size_t>(index)];
}

void QeDbHatchScaleContextData::transformBy2d(const QeGeMatrix2d& matrix) {
  QeDbHatchScaleContextDataImpl* d = hatchImpl();
  // Checked before anything moves, so a refused call leaves segments, pattern and loops as they
  // were. Ends beyond the last start are accepted and stay untransformed.
  if (d->m_segmentEnds.size() < d->m_segmentStarts.size()) throw QeError(eQeInvalidIndex);
  for (std::size_t i = 0; i < d->m_segmentStarts.size(); ++i) {
    d->m_segmentStarts[i].transformBy(matrix);
    d->m_segmentEnds[i].transformBy(matrix);
  }
  qedbTransformPatternLines2d(d->m_patternLines, matrix);
  for (QeDbHatchImpl::Loop& loop : d->m_loops) transformLoop(loop, matrix);
}

void QeDbHatchScaleContextData::scalePatternForScale() {
  QeDbHatchScaleContextDataImpl* d = hatchImpl();
  if (d->m_patternLines.empty()) return;
  double factor = 0.0;
  if (scaleFactor(factor) != 0 || !usableFactor(factor)) return;
  // A factor of 0.5 doubles the pattern about the base point of its first line, which stays in
  // place. The lines already held are scaled, so a second call would double them again.
  qedbTransformPatternLines2d(d->m_patternLines,
                              QeGeMatrix2d::scaling(1.0 / factor, d->m_patternLines.front().basePoint));
}

// The pattern as the hatch places it; the pattern scale follows the scale.
// Loops and strokes are not taken.
void QeDbHatchScaleContextData::copyFromEntity(const QeDbEntity* entity) {
  const auto* hatch = dynamic_cast<const QeDbHatch*>(entity);
  if (!hatch) return;
  QeDbHatchScaleContextDataImpl* d = hatchImpl();
  d->m_patternLines = hatch->hatchImpl()->m_patternLines;
  double factor = 0.0;
  // The lines are taken over unscaled and only the number is set: a factor of 0.25 gives a pattern
  // scale of 4. When the factor is not available or not usable, the earlier pattern scale stays.
  if (scaleFactor(factor) == 0 && usableFactor(factor)) d->m_patternScale = 1.0 / factor;
}

#define QEHS_MEMBER(member) QEFW_MEMBER(QeDbHatchScaleContextData, hatchImpl, member)
#define QEHV_MEMBER(member) QEFW_MEMBER(QeDbHatchViewContextData, viewImpl, member)

namespace {

// DWG keeps the pattern, direction and loops as one record; DXF writes the
// scale and direction with the loops, and reads them as groups.
const QeDbDescribedFields& hatchScaleFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The start entry has to come before the pattern and loop entries, since it empties what they
  // fill. Pattern scale and direction are read-only because the loops hook writes them; as
  // ordinary values they would be written twice.
  static const QeDbFieldEntry entries[] = {
      qefw::part(QeDbObjectContextData::frameFields()),
      qefw::subclass(u"AcDbHatchObjectContextData"),
      qefw::start("loops", kDxfStartHook),
      qefw::hook("pattern, direction and loops", kDwgBodyHook),
      qefw::hook("pattern lines", kDxfPatternHook, 78),
      qefw::readOnly(qefw::value("pattern scale", T::kDouble, K::kNone, 40, QEHS_MEMBER(m_patternScale))),
      qefw::readOnly(qefw::value("direction", T::kVector3d, K::kNone, 10, QEHS_MEMBER(m_direction))),
      qefw::hook("loops", kDxfLoopsHook, 90),
      qefw::hook("loop geometry", kDxfLoopGeometryHook, 290),
  };
  static const QeDbDescribedFields fields({"AcDbHatchScaleContextData", "AcDbHatchScaleContextData", entries});
  return fields;
}

const QeDbDescribedFields& hatchViewFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The scale fields come first, then those of the view. Codes 10 and 290 occur in both parts with
  // different meanings, so the subclass entry has to stay between them.
  static const QeDbFieldEntry entries[] = {
      qefw::part(hatchScaleFields()),
      qefw::subclass(u"AcDbHatchViewContextData"),
      qefw::value("view", T::kId, K::kSoftPointer, 330, QEHV_MEMBER(m_viewId)),
      qefw::value("view direction", T::kVector3d, K::k3BD, 10, QEHV_MEMBER(m_viewDirection)),
      qefw::value("view angle", T::kAngle, K::kBD, 51, QEHV_MEMBER(m_viewAngle)),
      qefw::value("view flag", T::kBool, K::kB, 290, QEHV_MEMBER(m_viewFlag)),
  };
  static const QeDbDescribedFields fields({"AcDbHatchViewContextData", "AcDbHatchViewContextData", entries});
  return fields;
}

}  // namespace

const QeDbFieldStepList* QeDbHatchScaleContextData::ownDwgFields() const { return &hatchScaleFields().dwg(); }
const QeDbFieldStepList* QeDbHatchScaleContextData::ownDxfFields() const { return &hatchScaleFields().dxf(); }
const QeDbFieldStepList* QeDbHatchViewContextData::ownDwgFields() const { return &hatchViewFields().dwg(); }
const QeDbFieldStepList* QeDbHatchViewContextData::ownDxfFields() const { return &hatchViewFields().dxf(); }

// After a load the data stands for its scale in the view collection.
void QeDbHatchViewContextDataImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbAnnotScaleObjectContextDataImpl::restoreRoundTripData(object, loadArg, version);
  // Without a scale, or with one that does not open, the context stays as the base class restored
  // it. An object that opens but is no scale throws.
  if (m_scaleId.isNull()) return;
  QeDbObjectPtr opened;
  if (m_scaleId.openObject(opened, QeDb::kForRead) != 0 || !opened) return;
  QeDbScalePtr scale = QeDbScalePtr::cast(opened.get());
  if (!scale) throw QeError(eQeNotThatKindOfClass);
  // The database is taken from the scale's id, not from the object being restored.
  QeDbDatabase* db = m_scaleId.database();
  QeSmartPtr<QeDbObjectContextManager> manager = db ? db->objectContextManager() : nullptr;
  QeDbObjectContextCollectionPtr views =
      manager ? manager->contextCollection(QeString(kQeDbAnnotationScaleViews)) : QeDbObjectContextCollectionPtr();
  // The context is found by the name of the scale. If the database has no context manager or no
  // view collection, the earlier context is kept.
  if (views) m_context = views->getContext(scale->scaleImpl()->m_data.name);
}
