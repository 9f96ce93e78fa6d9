#include "database/layouts/QeDbDimensionContextData.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/QeDbLeader.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/entities/QeDbBlockNames.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

QeDbLeaderObjectContextDataImpl* leaderOf(const QeDbObject* o) {
  return static_cast<const QeDbLeaderObjectContextData*>(o)->leaderImpl();
}

#define QEDM_MEMBER(member) QEFW_MEMBER(QeDbDimensionObjectContextData, dimImpl, member)
#define QELD_MEMBER(member) QEFW_MEMBER(QeDbLeaderObjectContextData, leaderImpl, member)

// DXF names the block, looked up where the file is read; the name is
// written only while the block exists.
struct ContextBlockNames : QeDbBlockNames {
  static constexpr bool kFilerDatabaseFirst = true;
  static QeDbObjectId find(QeDbDatabase* db, const QeString& name) {
    return name.isEmpty() ? QeDbObjectId() : QeDbBlockNames::find(db, name);
  }
};
using ContextBlock = qefwkind::RecordByName<ContextBlockNames, QeDbNoDatabase::kNullId, QeDbNameWrite::kLiveNamed>;

const QeDbFieldHook kDwgVerticesHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      std::vector<QeGePoint3d>& vertices = leaderOf(o)->m_vertices;
      const int count = qedbFieldCheckedCount(f->rdInt16(), f->bytesRemaining(), 3);
      vertices.clear();
      vertices.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) vertices.push_back(f->rdPoint3d());
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const std::vector<QeGePoint3d>& vertices = leaderOf(o)->m_vertices;
      f->wrInt16(static_cast<std::int16_t>(vertices.size()));
      for (const QeGePoint3d& p : vertices) f->wrPoint3d(p);
    }};

// The count only reserves room: the 10 groups make the vertices.
const QeDbFieldHook kDxfVerticesHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
      if (code == 70)
        f->rdInt16();
      else
        leaderOf(o)->m_vertices.push_back(f->rdPoint3d());
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const std::vector<QeGePoint3d>& vertices = leaderOf(o)->m_vertices;
      f->wrInt16(70, static_cast<std::int16_t>(vertices.size()));
      for (const QeGePoint3d& p : vertices) f->wrPoint3d(10, p);
    }};
const QeDbFieldHook kDxfVertexInHook{nullptr, nullptr, kDxfVerticesHook.dxfIn};
const QeDbFieldHook kDxfVerticesStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  leaderOf(o)->m_vertices.clear();
}};

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbDimensionObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbDimensionObjectContextData", (qedbMakeWithImpl<QeDbDimensionObjectContextData, QeDbDimensionObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbAlignedDimensionObjectContextData, QeDbDimensionObjectContextData, u"AcDbAlignedDimensionObjectContextData", (qedbMakeWithImpl<QeDbAlignedDimensionObjectContextData, QeDbDimensionObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbAngularDimensionObjectContextData, QeDbDimensionObjectContextData, u"AcDbAngularDimensionObjectContextData", (qedbMakeWithImpl<QeDbAngularDimensionObjectContextData, QeDbDimensionObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbRadialDimensionObjectContextData, QeDbDimensionObjectContextData, u"AcDbRadialDimensionObjectContextData", (qedbMakeWithImpl<QeDbRadialDimensionObjectContextData, QeDbDimensionObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbDiametricDimensionObjectContextData, QeDbDimensionObjectContextData, u"AcDbDiametricDimensionObjectContextData", (qedbMakeWithImpl<QeDbDiametricDimensionObjectContextData, QeDbDimensionObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbOrdinateDimensionObjectContextData, QeDbDimensionObjectContextData, u"AcDbOrdinateDimensionObjectContextData", (qedbMakeWithImpl<QeDbOrdinateDimensionObjectContextData, QeDbDimensionObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbRadialDimensionLargeObjectContextData, QeDbRadialDimensionObjectContextData, u"AcDbRadialDimensionLargeObjectContextData", (qedbMakeWithImpl<QeDbRadialDimensionLargeObjectContextData, QeDbDimensionObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbLeaderObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbLeaderObjectContextData", (qedbMakeWithImpl<QeDbLeaderObjectContextData, QeDbLeaderObjectContextDataImpl>))

void qedbDimensionContextDataInitClasses() {
  QeDbDimensionObjectContextData::rxInit();
  QeDbAlignedDimensionObjectContextData::rxInit();
  QeDbAngularDimensionObjectContextData::rxInit();
  QeDbRadialDimensionObjectContextData::rxInit();
  QeDbDiametricDimensionObjectContextData::rxInit();
  QeDbOrdinateDimensionObjectContextData::rxInit();
  QeDbRadialDimensionLargeObjectContextData::rxInit();
  QeDbLeaderObjectContextData::rxInit();
}

void qedbDimensionContextDataUninitClasses() {
  QeDbLeaderObjectContextData::rxUninit();
  QeDbRadialDimensionLargeObjectContextData::rxUninit();
  QeDbOrdinateDimensionObjectContextData::rxUninit();
  QeDbDiametricDimensionObjectContextData::rxUninit();
  QeDbRadialDimensionObjectContextData::rxUninit();
  QeDbAngularDimensionObjectContextData::rxUninit();
  QeDbAlignedDimensionObjectContextData::rxUninit();
  QeDbDimensionObjectContextData::rxUninit();
}

// ---------------------------------------------------------------------------
// Dimension data

QeDbObjectId QeDbDimensionObjectContextData::blockId() const {
  checkOpenForRead();
  return dimImpl()->m_blockId;
}
// A block of the drawing takes the place of one held outside it.
void QeDbDimensionObjectContextData::setBlockId(const QeDbObjectId& id) {
  checkOpenForWrite();
  dimImpl()->m_blockId = id;
  if (!id.isNull()) dimImpl()->m_inMemoryBlock = QeDbObjectPtr();
}
QeDbObjectPtr QeDbDimensionObjectContextData::inMemoryBlock() const {
  checkOpenForRead();
  return dimImpl()->m_inMemoryBlock;
}
void QeDbDimensionObjectContextData::setInMemoryBlock(QeDbObject* block) {
  checkOpenForWrite();
  dimImpl()->m_inMemoryBlock = QeDbObjectPtr(block);
}
bool QeDbDimensionObjectContextData::hasOverride(std::uint8_t mask) const {
  checkOpenForRead();
  return (dimImpl()->m_overrides & mask) != 0;
}
void QeDbDimensionObjectContextData::setOverride(std::uint8_t mask, bool on) {
  checkOpenForWrite();
  std::uint8_t& flags = dimImpl()->m_overrides;
  flags = on ? static_cast<std::uint8_t>(flags | mask) : static_cast<std::uint8_t>(flags & ~mask);
}
std::int16_t QeDbDimensionObjectContextData::dimatfit() const {
  checkOpenForRead();
  return dimImpl()->m_dimatfit;
}
void QeDbDimensionObjectContextData::setDimatfit(std::int16_t value) {
  checkOpenForWrite();
  dimImpl()->m_dimatfit = value;
}
std::int16_t QeDbDimensionObjectContextData::dimtmove() const {
  checkOpenForRead();
  return dimImpl()->m_dimtmove;
}
void QeDbDimensionObjectContextData::setDimtmove(std::int16_t value) {
  checkOpenForWrite();
  dimImpl()->m_dimtmove = value;
}
bool QeDbDimensionObjectContextData::dimtofl() const {
  checkOpenForRead();
  return dimImpl()->m_dimtofl;
}
void QeDbDimensionObjectContextData::setDimtofl(bool value) {
  checkOpenForWrite();
  dimImpl()->m_dimtofl = value;
  setOverride(QeDbDimContextOverride::kDimtofl, value);
}
bool QeDbDimensionObjectContextData::dimtix() const {
  checkOpenForRead();
  return dimImpl()->m_dimtix;
}
void QeDbDimensionObjectContextData::setDimtix(bool value) {
  checkOpenForWrite();
  dimImpl()->m_dimtix = value;
}
bool QeDbDimensionObjectContextData::dimsoxd() const {
  checkOpenForRead();
  return dimImpl()->m_dimsoxd;
}
void QeDbDimensionObjectContextData::setDimsoxd(bool value) {
  checkOpenForWrite();
  dimImpl()->m_dimsoxd = value;
}
bool QeDbDimensionObjectContextData::defaultTextPosition() const {
  checkOpenForRead();
  return dimImpl()->m_defaultTextPosition;
}
void QeDbDimensionObjectContextData::setDefaultTextPosition(bool value) {
  checkOpenForWrite();
  dimImpl()->m_defaultTextPosition = value;
}
double QeDbDimensionObjectContextData::textRotation() const {
  checkOpenForRead();
  return dimImpl()->m_textRotation;
}
void QeDbDimensionObjectContextData::setTextRotation(double rotation) {
  checkOpenForWrite();
  dimImpl()->m_textRotation = rotation;
}
bool QeDbDimensionObjectContextData::firstArrowFlipped() const {
  checkOpenForRead();
  return dimImpl()->m_firstArrowFlipped;
}
void QeDbDimensionObjectContextData::setFirstArrowFlipped(bool value) {
  checkOpenForWrite();
  dimImpl()->m_firstArrowFlipped = value;
}
bool QeDbDimensionObjectContextData::secondArrowFlipped() const {
  checkOpenForRead();
  return dimImpl()->m_secondArrowFlipped;
}
void QeDbDimensionObjectContextData::setSecondArrowFlipped(bool value) {
  checkOpenForWrite();
  dimImpl()->m_secondArrowFlipped = value;
}
void QeDbDimensionObjectContextData::transformBy(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbDimensionObjectContextDataImpl* c = dimImpl();
  if (!dynamic_cast<const QeDbDiametricDimensionObjectContextData*>(this)) {
    QeGePoint3d text(c->m_textLocation.x, c->m_textLocation.y, 0.0);
    text.transformBy(matrix);
    c->m_textLocation = QeGePoint2d(text.x, text.y);
  }
  QeGePoint3d* points[] = {&c->m_point1, &c->m_point2, &c->m_point3};
  for (int k = 0; k < pointCount() && k < 3; ++k) points[k]->transformBy(matrix);
}
QeGePoint2d QeDbDimensionObjectContextData::textLocation() const {
  checkOpenForRead();
  return dimImpl()->m_textLocation;
}
void QeDbDimensionObjectContextData::setTextLocation(const QeGePoint2d& location) {
  checkOpenForWrite();
  dimImpl()->m_textLocation = location;
}
QeGePoint3d QeDbDimensionObjectContextData::firstPoint() const {
  checkOpenForRead();
  return dimImpl()->m_point1;
}
void QeDbDimensionObjectContextData::setFirstPoint(const QeGePoint3d& point) {
  checkOpenForWrite();
  dimImpl()->m_point1 = point;
}
QeGePoint3d QeDbDimensionObjectContextData::auxPoint() const {
  checkOpenForRead();
  return dimImpl()->m_point2;
}
void QeDbDimensionObjectContextData::setAuxPoint(const QeGePoint3d& point) {
  checkOpenForWrite();
  dimImpl()->m_point2 = point;
}
QeGePoint3d QeDbDimensionObjectContextData::thirdPoint() const {
  checkOpenForRead();
  return dimImpl()->m_point3;
}

namespace {

// Drawing files keep the two fit variables as one bit each; memory filers
// (copy, undo, paging) keep their whole values. DXF names the block and
// writes it and the first flag before the text location.
const QeDbDescribedFields& dimensionFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using qefwband::kFile;
  using qefwband::kNotFile;
  static const QeDbFieldEntry entries[] = {
      qefw::part(QeDbObjectContextData::frameFields()),
      qefw::subclass(u"AcDbDimensionObjectContextData"),
      qefw::value("text location", T::kPoint2d, K::k2RD, 10, QEDM_MEMBER(m_textLocation)),
      qefw::value("default text position", T::kBool, K::kB, 294, QEDM_MEMBER(m_defaultTextPosition)),
      qefw::value("text rotation", T::kDouble, K::kBD, 140, QEDM_MEMBER(m_textRotation)),
      qefw::dxfBefore("text location", qefw::value<ContextBlock>("block", 2, QEDM_MEMBER(m_blockId))),
      qefw::dxfBefore("text location", qefw::value("flag A", T::kBool, K::kB, 293, QEDM_MEMBER(m_flagA))),
      qefw::value("DIMTOFL", T::kBool, K::kB, 298, QEDM_MEMBER(m_dimtofl)),
      qefw::value("DIMSOXD", T::kBool, K::kB, 291, QEDM_MEMBER(m_dimsoxd)),
      qefw::dwgIn(kFile, qefw::value("DIMATFIT", T::kInt16, K::kB, 70, QEDM_MEMBER(m_dimatfit))),
      qefw::only(kQeDbFieldDwg, qefw::in(kNotFile, qefw::value("DIMATFIT", T::kInt16, K::kBS, -1,
                                                              QEDM_MEMBER(m_dimatfit)))),
      qefw::value("DIMTIX", T::kBool, K::kB, 292, QEDM_MEMBER(m_dimtix)),
      qefw::dwgIn(kFile, qefw::value("DIMTMOVE", T::kInt16, K::kB, 71, QEDM_MEMBER(m_dimtmove))),
      qefw::only(kQeDbFieldDwg, qefw::in(kNotFile, qefw::value("DIMTMOVE", T::kInt16, K::kBS, -1,
                                                              QEDM_MEMBER(m_dimtmove)))),
      qefw::value("overrides", T::kUInt8, K::kRC, 280, QEDM_MEMBER(m_overrides)),
      qefw::value("flag B", T::kBool, K::kB, 295, QEDM_MEMBER(m_flagB)),
      qefw::value("second arrow flipped", T::kBool, K::kB, 296, QEDM_MEMBER(m_secondArrowFlipped)),
      qefw::value("first arrow flipped", T::kBool, K::kB, 297, QEDM_MEMBER(m_firstArrowFlipped)),
  };
  static const QeDbDescribedFields fields(
      {"AcDbDimensionObjectContextData", "AcDbDimensionObjectContextData", entries});
  return fields;
}

template <class M>
QEFW_CHECKED QeDbFieldStep point(const char* name, int code, QeDbFieldMemberRef<M> ref) {
  return qefw::value(name, QeDbFieldType::kPoint3d, QeDwgKind::k3BD, code, ref);
}

// Kinds with one or two points after their marker (11, then 12).
#define QEDB_POINT_KIND_FIELDS(Name, Marker, ...)                                                             \
  const QeDbDescribedFields& Name##Fields() {                                                                \
    static const QeDbFieldEntry entries[] = {qefw::part(dimensionFields()), qefw::subclass(u"" Marker),      \
                                             __VA_ARGS__};                                                     \
    static const QeDbDescribedFields fields({Marker, Marker, entries});                                       \
    return fields;                                                                                            \
  }

#define QEDB_ONE_POINT point("point 1", 11, QEDM_MEMBER(m_point1))
#define QEDB_TWO_POINTS QEDB_ONE_POINT, point("point 2", 12, QEDM_MEMBER(m_point2))

QEDB_POINT_KIND_FIELDS(aligned, "AcDbAlignedDimensionObjectContextData", QEDB_ONE_POINT)
QEDB_POINT_KIND_FIELDS(angular, "AcDbAngularDimensionObjectContextData", QEDB_ONE_POINT)
QEDB_POINT_KIND_FIELDS(radial, "AcDbRadialDimensionObjectContextData", QEDB_ONE_POINT)
QEDB_POINT_KIND_FIELDS(diametric, "AcDbDiametricDimensionObjectContextData", QEDB_TWO_POINTS)
QEDB_POINT_KIND_FIELDS(ordinate, "AcDbOrdinateDimensionObjectContextData", QEDB_TWO_POINTS)

// The large radial kind's DXF has its base's marker before the first point.
const QeDbDescribedFields& radialLargeFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::part(dimensionFields()),
      qefw::subclass(u"AcDbRadialDimensionObjectContextData"),
      point("point 1", 11, QEDM_MEMBER(m_point1)),
      qefw::subclass(u"AcDbRadialDimensionLargeObjectContextData"),
      point("point 2", 12, QEDM_MEMBER(m_point2)),
      point("point 3", 13, QEDM_MEMBER(m_point3)),
  };
  static const QeDbDescribedFields fields(
      {"AcDbRadialDimensionLargeObjectContextData", "AcDbRadialDimensionLargeObjectContextData", entries});
  return fields;
}

}  // namespace

#define QEDB_DESCRIBED_LISTS(Name, fields)                                                      \
  const QeDbFieldStepList* Name::ownDwgFields() const { return &fields().dwg(); }                   \
  const QeDbFieldStepList* Name::ownDxfFields() const { return &fields().dxf(); }

QEDB_DESCRIBED_LISTS(QeDbDimensionObjectContextData, dimensionFields)
QEDB_DESCRIBED_LISTS(QeDbAlignedDimensionObjectContextData, alignedFields)
QEDB_DESCRIBED_LISTS(QeDbAngularDimensionObjectContextData, angularFields)
QEDB_DESCRIBED_LISTS(QeDbRadialDimensionObjectContextData, radialFields)
QEDB_DESCRIBED_LISTS(QeDbDiametricDimensionObjectContextData, diametricFields)
QEDB_DESCRIBED_LISTS(QeDbOrdinateDimensionObjectContextData, ordinateFields)
QEDB_DESCRIBED_LISTS(QeDbRadialDimensionLargeObjectContextData, radialLargeFields)

// ---------------------------------------------------------------------------
// Leader data

bool QeDbLeaderObjectContextData::appendVertex(const QeGePoint3d& point) {
  checkOpenForWrite();
  leaderImpl()->m_vertices.push_back(point);
  return true;
}
int QeDbLeaderObjectContextData::vertexCount() const {
  checkOpenForRead();
  return static_cast<int>(leaderImpl()->m_vertices.size());
}
QeGePoint3d QeDbLeaderObjectContextData::vertexAt(int index) const {
  checkOpenForRead();
  const std::vector<QeGePoint3d>& vertices = leaderImpl()->m_vertices;
  if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) throw QeError(eQeInvalidInput);
  return vertices[static_cast<std::size_t>(index)];
}
void QeDbLeaderObjectContextData::removeLastVertex() {
  checkOpenForWrite();
  std::vector<QeGePoint3d>& vertices = leaderImpl()->m_vertices;
  if (vertices.empty()) throw QeError(eQeInvalidIndex);
  vertices.pop_back();
}
QeGeVector3d QeDbLeaderObjectContextData::horizontalDirection() const {
  checkOpenForRead();
  return leaderImpl()->m_horizontalDirection;
}
bool QeDbLeaderObjectContextData::hookLineOnXDir() const {
  checkOpenForRead();
  return leaderImpl()->m_hookLineOnXDir;
}
void QeDbLeaderObjectContextData::clearVertices() {
  checkOpenForWrite();
  leaderImpl()->m_vertices.clear();
}
int QeDbLeaderObjectContextData::lastVertex(QeGePoint3d& point) const {
  checkOpenForRead();
  const std::vector<QeGePoint3d>& vertices = leaderImpl()->m_vertices;
  if (vertices.empty()) return eQeInvalidInput;
  point = vertices.back();
  return 0;
}
const std::vector<QeGePoint3d>& QeDbLeaderObjectContextData::vertices() const {
  checkOpenForRead();
  return leaderImpl()->m_vertices;
}
int QeDbLeaderObjectContextData::setVertices(const std::vector<QeGePoint3d>& vertices) {
  checkOpenForWrite();
  leaderImpl()->m_vertices = vertices;
  return 0;
}
QeGePoint3d QeDbLeaderObjectContextData::setVertexAt(int index, const QeGePoint3d& point) {
  checkOpenForWrite();
  std::vector<QeGePoint3d>& vertices = leaderImpl()->m_vertices;
  if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) throw QeError(eQeInvalidInput);
  return vertices[static_cast<std::size_t>(index)] = point;
}
QeGeVector3d QeDbLeaderObjectContextData::annotationOffset() const {
  checkOpenForRead();
  return leaderImpl()->m_annotationOffset;
}
int QeDbLeaderObjectContextData::setAnnotationOffset(const QeGeVector3d& offset) {
  checkOpenForWrite();
  leaderImpl()->m_annotationOffset = offset;
  return 0;
}
QeGeVector3d QeDbLeaderObjectContextData::blockOffset() const {
  checkOpenForRead();
  return leaderImpl()->m_blockOffset;
}
int QeDbLeaderObjectContextData::setBlockOffset(const QeGeVector3d& offset) {
  checkOpenForWrite();
  leaderImpl()->m_blockOffset = offset;
  return 0;
}
int QeDbLeaderObjectContextData::setHorizontalDirection(const QeGeVector3d& direction) {
  checkOpenForWrite();
  leaderImpl()->m_horizontalDirection = direction;
  return 0;
}
int QeDbLeaderObjectContextData::setHookLineOnXDir(bool onX) {
  checkOpenForWrite();
  leaderImpl()->m_hookLineOnXDir = onX;
  return 0;
}

const QeDbFieldStepList* QeDbLeaderObjectContextData::ownDwgFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDwgFields()),
      qefw::hook("vertices", kDwgVerticesHook),
      qefw::value("horizontal direction", T::kVector3d, K::k3BD, -1, QELD_MEMBER(m_horizontalDirection)),
      qefw::value("hook line on x", T::kBool, K::kB, -1, QELD_MEMBER(m_hookLineOnXDir)),
      qefw::value("block offset", T::kVector3d, K::k3BD, -1, QELD_MEMBER(m_blockOffset)),
      qefw::value("annotation offset", T::kVector3d, K::k3BD, -1, QELD_MEMBER(m_annotationOffset)),
  };
  static const QeDbFieldStepList list{"AcDbLeaderObjectContextData", steps};
  return &list;
}

const QeDbFieldStepList* QeDbLeaderObjectContextData::ownDxfFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDxfFields()),
      qefw::start("vertices", kDxfVerticesStartHook),
      qefw::hook("vertex count", kDxfVerticesHook, 70),
      qefw::hook("vertex", kDxfVertexInHook, 10),
      qefw::value("horizontal direction", T::kVector3d, K::kNone, 11, QELD_MEMBER(m_horizontalDirection)),
      qefw::value("hook line on x", T::kBool, K::kNone, 290, QELD_MEMBER(m_hookLineOnXDir)),
      qefw::value("block offset", T::kVector3d, K::kNone, 12, QELD_MEMBER(m_blockOffset)),
      qefw::value("annotation offset", T::kVector3d, K::kNone, 13, QELD_MEMBER(m_annotationOffset)),
  };
  static const QeDbFieldStepList list{"AcDbLeaderObjectContextData", steps};
  return &list;
}

// ---------------------------------------------------------------------------
// Copying from a dimension: a scale added later starts where the dimension
// stands, not at the origin.

namespace {

// The dimension part, from the dimension's own fields (not a scale's).
void copyDimensionPart(QeDbDimensionObjectContextDataImpl* c, const QeDbDimension* dimension) {
  using namespace QeDbDimContextOverride;
  QeDbDimensionImpl* d = dimension->dimensionImpl();
  // The block is shared with this scale from now on: a rebuild of the
  // dimension must not rework it in place.
  if (d->m_singleReferenceBlock) {
    if (dimension->isWriteEnabled()) const_cast<QeDbDimension*>(dimension)->checkOpenForWrite();
    d->m_singleReferenceBlock = false;
  }
  c->m_inMemoryBlock = QeDbObjectPtr(d->m_inMemoryBlock.get());
  c->m_blockId = d->m_blockId;
  c->m_defaultTextPosition = !d->m_textUserPositioned;
  c->m_firstArrowFlipped = d->m_flipArrow1;
  c->m_secondArrowFlipped = d->m_flipArrow2;
  c->m_textLocation = d->m_textPosition;
  c->m_textRotation = d->m_textRotation;
  c->m_dimsoxd = c->m_dimtofl = c->m_dimtix = false;
  c->m_dimatfit = c->m_dimtmove = 0;
  c->m_overrides = 0;
  // In this order: DIMTOFL, DIMSOXD, DIMATFIT, DIMTIX, DIMTMOVE, each the
  // dimension's effective value where it overrides the variable.
  using Dim = QeDbDimensionObjectContextDataImpl;
  struct Variable {
    std::uint8_t bit;
    bool (*overridden)(const QeDbObject*);
    void (*take)(Dim*, const QeDbObjectId&, const QeDbDimension*);
  };
  static const Variable kVariables[] = {
      {kDimtofl, hasDimtoflOverride,
       [](Dim* to, const QeDbObjectId& s, const QeDbDimension* e) { to->m_dimtofl = QeDimOverrides::dimtofl(s, e); }},
      {kDimsoxd, hasDimsoxdOverride,
       [](Dim* to, const QeDbObjectId& s, const QeDbDimension* e) { to->m_dimsoxd = QeDimOverrides::dimsoxd(s, e); }},
      {kDimatfit, hasDimatfitOverride,
       [](Dim* to, const QeDbObjectId& s, const QeDbDimension* e) {
         to->m_dimatfit = static_cast<std::int16_t>(QeDimOverrides::dimatfit(s, e));
       }},
      {kDimtix, hasDimtixOverride,
       [](Dim* to, const QeDbObjectId& s, const QeDbDimension* e) { to->m_dimtix = QeDimOverrides::dimtix(s, e); }},
      {kDimtmove, hasDimtmoveOverride,
       [](Dim* to, const QeDbObjectId& s, const QeDbDimension* e) {
         to->m_dimtmove = static_cast<std::int16_t>(QeDimOverrides::dimtmove(s, e));
       }},
  };
  const QeDbObjectId style = dimension->dimensionStyle();
  for (const Variable& variable : kVariables) {
    if (!variable.overridden(dimension)) continue;
    c->m_overrides |= variable.bit;
    variable.take(c, style, dimension);
  }
}

template <class Kind>
const Kind* dimContextSourceOfKind(const QeDbEntity* entity) {
  return dynamic_cast<const Kind*>(entity);
}

}  // namespace

void QeDbLeaderObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  const auto* leader = dynamic_cast<const QeDbLeader*>(entity);
  if (!leader) return;
  const QeDbLeaderImpl* l = leader->leaderImpl();
  QeDbLeaderObjectContextDataImpl* c = leaderImpl();
  c->m_vertices = l->m_vertices;
  c->m_horizontalDirection = l->m_xDirection;
  c->m_blockOffset = l->m_blockOffset;
  c->m_annotationOffset = l->m_annotationOffset;
  c->m_hookLineOnXDir = l->m_hookLineOnXDir;
}

void QeDbLeaderObjectContextData::applyToEntity(QeDbEntity* entity, const QeDbObjectContextData*) const {
  auto* leader = dynamic_cast<QeDbLeader*>(entity);
  if (!leader) return;
  entity->checkOpenForWrite();
  const QeDbLeaderObjectContextDataImpl* c = leaderImpl();
  QeDbLeaderImpl* l = leader->leaderImpl();
  l->m_vertices = c->m_vertices;
  l->m_xDirection = c->m_horizontalDirection;
  l->m_blockOffset = c->m_blockOffset;
  l->m_annotationOffset = c->m_annotationOffset;
  l->m_hookLineOnXDir = c->m_hookLineOnXDir;
}

void QeDbDimensionObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  const auto* dimension = dynamic_cast<const QeDbDimension*>(entity);
  if (!dimension) return;
  copyDimensionPart(dimImpl(), dimension);
}

// Each kind of dimension adds its own points.
void QeDbDimensionObjectContextData::applyToEntity(QeDbEntity* entity, const QeDbObjectContextData*) const {
  auto* dimension = dynamic_cast<QeDbDimension*>(entity);
  if (!dimension) return;
  entity->checkOpenForWrite();
  dimension->dimensionImpl()->applyContextData(dimension, this);
}

void QeDbAlignedDimensionObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  if (!dimContextSourceOfKind<QeDbAlignedDimension>(entity) && !dimContextSourceOfKind<QeDbRotatedDimension>(entity)) return;
  QeDbDimensionObjectContextData::copyFromEntity(entity);
  dimImpl()->m_point1 = static_cast<const QeDbDimension*>(entity)->dimensionImpl()->m_definitionPoint;
}

void QeDbAngularDimensionObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  QeGePoint3d place;
  if (const auto* twoLine = dimContextSourceOfKind<QeDb2LineAngularDimension>(entity))
    place = twoLine->arcPoint();
  else if (const auto* arc = dimContextSourceOfKind<QeDbArcDimension>(entity))
    place = arc->arcPoint();
  else if (const auto* threePoint = dimContextSourceOfKind<QeDb3PointAngularDimension>(entity))
    place = threePoint->dimensionImpl()->m_definitionPoint;
  else
    return;
  QeDbDimensionObjectContextData::copyFromEntity(entity);
  dimImpl()->m_point1 = place;
}

void QeDbRadialDimensionObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  // The large kind has a data class of its own.
  const auto* radial = dimContextSourceOfKind<QeDbRadialDimension>(entity);
  if (!radial) return;
  QeDbDimensionObjectContextData::copyFromEntity(entity);
  dimImpl()->m_point1 = radial->chordPoint();
}

void QeDbDiametricDimensionObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  const auto* diametric = dimContextSourceOfKind<QeDbDiametricDimension>(entity);
  if (!diametric) return;
  QeDbDimensionObjectContextData::copyFromEntity(entity);
  dimImpl()->m_point1 = diametric->dimensionImpl()->m_definitionPoint;
  dimImpl()->m_point2 = diametric->chordPoint();
}

void QeDbOrdinateDimensionObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  const auto* ordinate = dimContextSourceOfKind<QeDbOrdinateDimension>(entity);
  if (!ordinate) return;
  QeDbDimensionObjectContextData::copyFromEntity(entity);
  dimImpl()->m_point1 = ordinate->dimensionImpl()->m_definitionPoint;
  dimImpl()->m_point2 = ordinate->leaderEndPoint();
}

void QeDbRadialDimensionLargeObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  const auto* large = dimContextSourceOfKind<QeDbRadialDimensionLarge>(entity);
  if (!large) return;
  QeDbDimensionObjectContextData::copyFromEntity(entity);
  dimImpl()->m_point1 = large->chordPoint();
  dimImpl()->m_point2 = large->overrideCenter();
  dimImpl()->m_point3 = large->jogPoint();
}
