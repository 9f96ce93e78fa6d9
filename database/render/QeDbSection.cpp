/*
 * Implements a section entity, a chain of vertices lifted along a vertical direction into cutting
 * planes, together with the manager object that lists a drawing's sections. The vertex vector
 * holds two runs, the section line first and the back line after it, and a stored count marks
 * where they meet; drawing, filing and vertex access depend on that split. When a section closes
 * after being added, modified or erased, its close hook opens the manager, which updates its list
 * and switches off the live flag of other listed sections. Settings, visual style and modeler are
 * created on first need and kept in the section. Both classes are read and written through a table
 * of field steps, with hooks where a plain value is not enough.
 */
#include "database/render/QeDbSection.h"

#include <algorithm>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbIdBuffer.h"
#include "database/core/QeDbStandardNames.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/solids/QeModelerGeometry.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/render/QeDbRenderFiling.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeStreamBuf.h"
#include "database/core/QeDbClassRows.h"

namespace {

// Takes a const object yet hands back the writable implementation, so one helper serves both the
// read and the write hooks. The cast is unchecked: the object must be a QeDbSection.
QeDbSectionImpl* sectionOf(const QeDbObject* o) { return static_cast<const QeDbSection*>(o)->sectionImpl(); }

// A vertex takes at least six bits (three zero doubles) in DWG data.
std::int32_t checkedVertexCount(std::int32_t count, QeDbDwgFiler* filer) {
  // A negative remainder puts no upper limit on the count. Otherwise bytes become bits and are
  // divided by six: with 30 bytes left, 30 * 8 / 6 + 1 gives at most 41 vertices. This stops a
  // damaged count before a long read loop begins. The sum is done in 64 bits, so it cannot
  // overflow on a large file.
  const std::int64_t left = filer->bytesRemaining();
  if (count < 0 || (left >= 0 && count > left * 8 / 6 + 1)) throw QeError(eQeEndOfFile);
  return count;
}

// ---------------------------------------------------------------------------
// Filing hooks

void sectionStartRead(QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  // The DXF readers append to the vector, so a section that already has vertices must be emptied
  // before its groups arrive. The DWG reader clears the vector itself.
  sectionOf(o)->vertices.clear();
  sectionOf(o)->sectionLineCount = 0;
}
// The slots are DWG read, DWG write, DXF read and DXF write, in that order. A null slot means the
// step has no action of its own in that direction.
const QeDbFieldHook kSectionStartHook{nullptr, nullptr, sectionStartRead, nullptr};

// Just these two bits survive a round trip. A stored 7 sets both flags and is written back as 5,
// because the bit worth 2 has no field to hold it.
constexpr std::uint32_t kLiveBit = 0x1;
constexpr std::uint32_t kNormalSideBit = 0x4;

std::uint32_t sectionFlagsOf(const QeDbSectionImpl* s) {
  return (s->live ? kLiveBit : 0u) | (s->normalSide ? kNormalSideBit : 0u);
}
// Sets the fields directly and not through setLive, so reading neither checks the open state again
// nor drops the cached modeler.
void takeFlags(QeDbSectionImpl* s, std::uint32_t flags) {
  s->live = (flags & kLiveBit) != 0;
  s->normalSide = (flags & kNormalSideBit) != 0;
}
const QeDbFieldHook kSectionFlagsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      takeFlags(sectionOf(o), static_cast<std::uint32_t>(f->rdInt32()));
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      f->wrInt32(static_cast<std::int32_t>(sectionFlagsOf(sectionOf(o))));
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      takeFlags(sectionOf(o), static_cast<std::uint32_t>(f->rdInt32()));
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      f->wrInt32(91, static_cast<std::int32_t>(sectionFlagsOf(sectionOf(o))));
    }};


// Vertices: the section-line run, then the back-line run, each with its
// count; a stored count above the vertices files them all on the line.
void dwgInVertices(QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  QeDbSectionImpl* s = sectionOf(o);
  s->vertices.clear();
  const std::int32_t k = checkedVertexCount(f->rdInt32(), f);
  for (std::int32_t i = 0; i < k; ++i) s->vertices.push_back(f->rdPoint3d());
  // The count is fixed between the two runs, so index k is the first back-line vertex. The
  // back-line count is then checked against the bytes that remain after the first run.
  s->sectionLineCount = k;
  const std::int32_t back = checkedVertexCount(f->rdInt32(), f);
  for (std::int32_t i = 0; i < back; ++i) s->vertices.push_back(f->rdPoint3d());
}
void dwgOutVertices(const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  const QeDbSectionImpl* s = sectionOf(o);
  // Uses the clamped count, so the two written counts add up to the number of vertices and neither
  // is negative.
  const std::int32_t k = s->filedSectionLineCount();
  f->wrInt32(k);
  for (std::int32_t i = 0; i < k; ++i) f->wrPoint3d(s->vertices[static_cast<std::size_t>(i)]);
  f->wrInt32(static_cast<std::int32_t>(s->vertices.size()) - k);
  for (std::size_t i = static_cast<std::size_t>(k); i < s->vertices.size(); ++i) f->wrPoint3d(s->vertices[i]);
}
// Up to `count` groups of `code`; another group ends the run and is read
// again by what follows.
void readDxfRun(QeDbDxfFiler* f, int code, std::int32_t count, std::vector<QeGePoint3d>& into) {
  // A negative count reads nothing, and the end of the subclass data stops the run early, so a
  // count larger than the points present does no harm here.
  for (std::int32_t i = 0; i < count && !f->atSubclassDataEnd(); ++i) {
    if (f->nextItem() != code) {
      f->pushBackItem();
      return;
    }
    into.push_back(f->rdPoint3d());
  }
}
void dxfInSectionLine(QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
  QeDbSectionImpl* s = sectionOf(o);
  // Keeps the count as the file gives it, even when fewer points follow. Code that indexes by it
  // must limit it first, as filedSectionLineCount and drawWorldImpl do.
  s->sectionLineCount = f->rdInt32();
  readDxfRun(f, 11, s->sectionLineCount, s->vertices);
}
void dxfInBackLine(QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
  // These points are appended, so they land behind the section line only when group 92 and its
  // points come first. dxfOutVertices writes them in that order.
  readDxfRun(f, 12, f->rdInt32(), sectionOf(o)->vertices);
}
void dxfOutVertices(const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
  const QeDbSectionImpl* s = sectionOf(o);
  const std::int32_t k = s->filedSectionLineCount();
  f->wrInt32(92, k);
  for (std::int32_t i = 0; i < k; ++i) f->wrPoint3d(11, s->vertices[static_cast<std::size_t>(i)]);
  f->wrInt32(93, static_cast<std::int32_t>(s->vertices.size()) - k);
  for (std::size_t i = static_cast<std::size_t>(k); i < s->vertices.size(); ++i) f->wrPoint3d(12, s->vertices[i]);
}
// The DXF writer in this hook emits both runs, groups 92 and 93 with their points. The DXF reader
// takes the section line alone, since reading is started by the group code met.
const QeDbFieldHook kVerticesHook{dwgInVertices, dwgOutVertices, dxfInSectionLine, dxfOutVertices};
// Only reads group 93. A writer here would file the back line a second time.
const QeDbFieldHook kBackLineHook{nullptr, nullptr, dxfInBackLine, nullptr};

// ---------------------------------------------------------------------------
// The section's own visual style, by the group codes older files name its
// properties with.

namespace P = QeGiVisualStyleProperties;
// One number type for every kind of property. A double holds each 32-bit unsigned value exactly,
// so colour words pass through it unchanged.
struct StyleValue {
  int property;
  double value;
};
constexpr std::uint32_t kSectionWhite = 0xC2FFFFFFu;
constexpr std::uint32_t kAci7 = 0xC3000007u;
constexpr std::uint32_t kNoColor = 0xC8000000u;
// Holds the values that are the same for each section. Face opacity is absent because it depends
// on the section's transparency, and makeSectionStyle adds it along with the modifier words.
constexpr StyleValue kSectionStyle[] = {
    {P::kFaceShadingModel, 2},      {P::kFaceShadingQuality, 2},     {P::kFaceSpecularAmount, 30.0},
    {P::kFaceColorMode, 0},         {P::kFaceMonoColor, kSectionWhite},     {P::kEdgeModel, 1},
    {P::kEdgeStyles, 2},            {P::kEdgeIntersectionColor, kAci7}, {P::kEdgeObscuredColor, kNoColor},
    {P::kEdgeObscuredLinePattern, 1}, {P::kEdgeCreaseAngle, 1.0},   {P::kEdgeColor, kAci7},
    {P::kEdgeOpacity, 1.0},         {P::kEdgeWidth, 1},              {P::kEdgeOverhang, 6},
    {P::kEdgeJitter, 2},            {P::kEdgeSilhouetteColor, kAci7}, {P::kEdgeSilhouetteWidth, 5},
    {P::kEdgeHaloGap, 0},           {P::kEdgeIsolines, 0},           {P::kEdgeFlag, 0},
    {P::kEdgeIntersectionLinePattern, 1}, {P::kDisplaySettings, 1}, {P::kDisplayBrightness, 0.0},
    {P::kDisplayOptions, 0},
};

void putStyleValue(QeGiVisualStyle& style, int id, double value) {
  const int op = QeGiVisualStyleOperations::kSet;
  // The property's declared type, not the table, decides which setTrait overload is called. A
  // stored 0 thus becomes false for a boolean, integer 0 for an int and a colour word for a
  // colour; other types receive the double itself.
  switch (QeGiVisualStyle::propertyType(id)) {
    case QeGiVariant::kBoolean: style.setTrait(id, value != 0.0, op); break;
    case QeGiVariant::kInt: style.setTrait(id, static_cast<std::int32_t>(value), op); break;
    case QeGiVariant::kColor: style.setTrait(id, QeEntityColor(static_cast<std::uint32_t>(value)), op); break;
    default: style.setTrait(id, value, op); break;
  }
}

QeSmartPtr<QeDbVisualStyle> makeSectionStyle(std::int32_t transparency) {
  QeSmartPtr<QeDbVisualStyle> made = QeDbVisualStyle::createObject();
  QeStaticRxObject<QeGiVisualStyleImpl> style;
  style.setType(QeGiVisualStyle::kCustom);
  for (const StyleValue& v : kSectionStyle) putStyleValue(style, v.property, v.value);
  // Transparency is a percentage and opacity a fraction: 70 percent transparent gives (100 - 70) *
  // 0.01 = 0.3.
  putStyleValue(style, P::kFaceOpacity, (100 - transparency) * 0.01);
  // Only the opacity carries its modifier bit; the edge word is 8 as given.
  style.setTrait(P::kFaceModifiers, std::int32_t(1), QeGiVisualStyleOperations::kSet);
  style.setTrait(P::kEdgeModifiers, std::int32_t(8), QeGiVisualStyleOperations::kSet);
  style.setExtraValue(0);
  made->setVisualStyle(style);
  made->setInternal(true);
  return made;
}

// ---------------------------------------------------------------------------
// Manager access

// A section closing while the manager updates (the live flag of another
// cleared) is already listed: its own close leaves the manager alone.
bool g_updatingManager = false;

// Clears the flag in the destructor, so an exception during the update cannot leave it set and
// shut later closes out of the manager. The flag is not a counter: scopes must not nest, since the
// first to end would clear it for the outer one.
struct ManagerUpdateScope {
  ManagerUpdateScope() { g_updatingManager = true; }
  ~ManagerUpdateScope() { g_updatingManager = false; }
};

// Every section of the drawing's blocks, `except` not opened.
template <class Visit>
void forEachSection(QeDbDatabase* db, const QeDbObjectId& except, Visit visit) {
  QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  auto* blocks = dynamic_cast<QeDbBlockTable*>(table.get());
  if (!blocks) return;
  std::vector<QeDbObjectId> records;
  for (QeDbSymbolTableIteratorPtr it = qedbblocktable::makeIterator(blocks); !it->done(); it->step())
    records.push_back(it->getRecordId());
  // The record ids are gathered first and the table is released, so no iterator is running and
  // this function no longer holds the table while records and entities are opened.
  table = QeDbObjectPtr();
  for (const QeDbObjectId& recordId : records) {
    QeDbObjectPtr record = recordId.openObjectOrThrow(QeDb::kForRead);
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(record.get());
    if (!block) continue;
    std::vector<QeDbObjectId> ids;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step())
      ids.push_back(it->objectId());
    // The same is done for the block: its entity ids are copied out before the record is let go.
    record = QeDbObjectPtr();
    for (const QeDbObjectId& id : ids) {
      // The excepted id is reported without being opened or having its type tested, so the caller
      // must pass the id of a section, or a null id for no exception. It is reported only if some
      // block contains it.
      if (id == except) {
        visit(id);
        continue;
      }
      QeDbObjectPtr entity = id.openObjectOrThrow(QeDb::kForRead);
      // The entity is still open for read during the visit, so a visitor must not try to open it
      // for write. The visitors used here just add the id to a list.
      if (dynamic_cast<QeDbSection*>(entity.get())) visit(id);
    }
  }
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbSection, QeDbEntity, u"AcDbSection", (qedbMakeWithImpl<QeDbSection, QeDbSectionImpl>))
QEDB_DEFINE_MEMBERS(QeDbSectionManager, QeDbObject, u"AcDbSectionManager", (qedbMakeWithImpl<QeDbSectionManager, QeDbSectionManagerImpl>))

QeDbSectionImpl::QeDbSectionImpl() { indicatorColor.setColorIndex(9); }
QeDbSectionImpl::~QeDbSectionImpl() = default;

// Limits the stored count to what the vertex vector can supply. With 3 vertices, a stored 5 gives
// 3, a stored 2 stays 2 and a negative value gives 0.
std::int32_t QeDbSectionImpl::filedSectionLineCount() const {
  return std::clamp<std::int32_t>(sectionLineCount, 0, static_cast<std::int32_t>(vertices.size()));
}

QeDbSection::QeDbSection(QeDbObjectImpl* impl) : QeDbEntity(impl) {}

QeSmartPtr<QeDbSection> QeDbSection::createObject() {
  // The class descriptor is null until qedbSectionInitClasses has registered the class, so
  // creation before that ends in an exception.
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbSection>();
}

// ---------------------------------------------------------------------------
// Properties

std::int32_t QeDbSection::state() const {
  checkOpenForRead();
  return sectionImpl()->state;
}
void QeDbSection::setState(std::int32_t state) {
  // The range is tested before the write check, so a bad value is reported first and leaves the
  // section untouched.
  if (state != kPlane && state != kBoundary && state != kVolume) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  sectionImpl()->state = state;
}
QeString QeDbSection::name() const {
  checkOpenForRead();
  return sectionImpl()->name;
}
void QeDbSection::setName(const QeString& name) {
  checkOpenForWrite();
  sectionImpl()->name = name;
}
QeCmColor QeDbSection::indicatorColor() const {
  checkOpenForRead();
  return sectionImpl()->indicatorColor;
}
void QeDbSection::setIndicatorColor(const QeCmColor& color) {
  checkOpenForWrite();
  sectionImpl()->indicatorColor = color;
}
std::int32_t QeDbSection::indicatorTransparency() const {
  checkOpenForRead();
  return sectionImpl()->indicatorTransparency;
}
void QeDbSection::setIndicatorTransparency(std::int32_t percent) {
  // The limits also make the narrowing to 16 bits below lossless.
  if (percent < 0 || percent > 100) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  sectionImpl()->indicatorTransparency = static_cast<std::int16_t>(percent);
}
bool QeDbSection::isLive() const {
  checkOpenForRead();
  return sectionImpl()->live;
}
void QeDbSection::setLive(bool live) {
  checkOpenForWrite();
  QeDbSectionImpl* s = sectionImpl();
  // A real change of the flag drops the cached modeler, and generateSectionGeometry makes a new
  // one when next called. Setting the flag to the value it already has keeps the cache. Other live
  // sections are not touched here; the manager deals with them when this one closes.
  if (s->live != live) s->sectionModeler = QeSmartPtr<QeModelerGeometry>();
  s->live = live;
}
bool QeDbSection::isNormalSide() const {
  checkOpenForRead();
  return sectionImpl()->normalSide;
}
void QeDbSection::setNormalSide(bool normalSide) {
  checkOpenForWrite();
  sectionImpl()->normalSide = normalSide;
}
QeGeVector3d QeDbSection::verticalDirection() const {
  checkOpenForRead();
  return sectionImpl()->verticalDirection;
}
// The vector is stored at the length given, and that length scales both heights: with (0, 0, 2) a
// top height of 5 lifts the upper edge by 10.
void QeDbSection::setVerticalDirection(const QeGeVector3d& direction) {
  checkOpenForWrite();
  sectionImpl()->verticalDirection = direction;
}
double QeDbSection::topHeight() const {
  checkOpenForRead();
  return sectionImpl()->topHeight;
}
void QeDbSection::setTopHeight(double height) {
  checkOpenForWrite();
  sectionImpl()->topHeight = height;
}
double QeDbSection::bottomHeight() const {
  checkOpenForRead();
  return sectionImpl()->bottomHeight;
}
// Measured against the vertical direction, so a positive value reaches below the vertices. With a
// vertical of (0, 0, 1), a bottom height of 2 puts the lower edge at z - 2.
void QeDbSection::setBottomHeight(double height) {
  checkOpenForWrite();
  sectionImpl()->bottomHeight = height;
}
// Replaces points and split together. A count above the number of points is accepted and kept as
// given; filing and drawing limit it when they use it.
void QeDbSection::setVertices(const std::vector<QeGePoint3d>& vertices, std::int32_t sectionLineCount) {
  if (sectionLineCount < 0) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  sectionImpl()->vertices = vertices;
  sectionImpl()->sectionLineCount = sectionLineCount;
}

std::int32_t QeDbSection::numVertices() const {
  checkOpenForRead();
  const QeDbSectionImpl* s = sectionImpl();
  // In the plane state only the section line is exposed, by its stored count. The other states
  // count the back line as well.
  return s->state == kPlane ? s->sectionLineCount : static_cast<std::int32_t>(s->vertices.size());
}

int QeDbSection::vertex(std::int32_t index, QeGePoint3d& point) const {
  if (index < 0 || index >= numVertices()) return eQeInvalidInput;
  const QeDbSectionImpl* s = sectionImpl();
  // The plane count may exceed the points held. With 2 points and a count of 4, index 3 passes the
  // first test and throws here, while index 4 gets the error code above.
  if (static_cast<std::size_t>(index) >= s->vertices.size()) throw QeError(eQeInvalidIndex);
  point = s->vertices[static_cast<std::size_t>(index)];
  return 0;
}

// Uses only the first two vertices. From (0, 0, 0) to (5, 0, 0) with a vertical of (0, 0, 1) the
// direction is (1, 0, 0) and the cross product (0, 1, 0). The result is not normalized, so its
// length follows the vertical direction. A zero vector means there is no plane.
QeGeVector3d QeDbSection::planeNormal() const {
  checkOpenForRead();
  const QeDbSectionImpl* s = sectionImpl();
  const QeGeVector3d zero(0.0, 0.0, 0.0);
  if (s->vertices.size() < 2) return zero;
  QeGeVector3d d = s->vertices[1] - s->vertices[0];
  const double length = d.normalizeGetLength(1e-300);
  // Two points no more than 1e-10 apart count as one and give no direction.
  if (length >= -1e-10 && length <= 1e-10) return zero;
  // A first segment running along the vertical direction spans no plane with it.
  if (d.isParallelTo(s->verticalDirection)) return zero;
  return s->verticalDirection.crossProduct(d);
}

QeGeVector3d QeDbSection::viewingNormal() const {
  // planeNormal makes the open check for this method as well. With the side flag off the normal is
  // reversed, so (0, 1, 0) becomes (0, -1, 0), and a zero vector still means no plane.
  const QeGeVector3d normal = planeNormal();
  return sectionImpl()->normalSide ? normal : -normal;
}

// ---------------------------------------------------------------------------
// Settings and visual style

QeDbObjectId QeDbSection::settingsId() const {
  checkOpenForRead();
  QeDbSectionImpl* s = sectionImpl();
  QeDbDatabase* db = database();
  // A getter that may add an object: the first call on a section in a database creates the
  // settings with this section as owner and remembers the id, although only read access is
  // checked. Without a database the id stays as it is, possibly null.
  if (s->settingsId.isNull() && db) {
    QeSmartPtr<QeDbSectionSettings> settings = QeDbSectionSettings::createObject();
    s->settingsId = db->addObject(settings.get(), objectId());
  }
  return s->settingsId;
}

QeSmartPtr<QeDbSectionSettings> QeDbSection::openSettings(int mode) const {
  // Going through settingsId means missing settings are created on the way, so a null result is
  // left for a section that has neither settings nor a database.
  const QeDbObjectId id = settingsId();
  if (id.isNull()) return QeSmartPtr<QeDbSectionSettings>();
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeSmartPtr<QeDbSectionSettings> settings = QeDbSectionSettings::cast(object.get());
  if (!settings) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbSectionSettings::desc());
  return settings;
}

QeDbObjectId QeDbSection::visualStyleId(bool create) const {
  checkOpenForRead();
  QeDbSectionImpl* s = sectionImpl();
  QeDbDatabase* db = database();
  // A known id is returned at once. This id is not among the filed fields, so a section read from
  // a file finds its style again through the dictionary below.
  if (!s->visualStyleId.isNull() || !db) return s->visualStyleId;
  const QeDbObjectId dictionaryId = db->visualStyleDictionaryId(create);
  if (dictionaryId.isNull()) return s->visualStyleId;
  // The handle makes the name distinct for each section in the database: a handle printed as 2F
  // gives AcSection2F. The same name must be built every time, or the earlier style would not be
  // found.
  const QeString name = QeString(u"AcSection") + handle().toString();
  QeDbObjectPtr object = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  if (!dictionary) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbDictionary::desc());
  s->visualStyleId = dictionary->getIdAt(name);
  // Without create, a missing entry simply yields a null id. With it, the new style takes its
  // opacity from the transparency at this moment.
  if (s->visualStyleId.isNull() && create) {
    QeSmartPtr<QeDbVisualStyle> style = makeSectionStyle(s->indicatorTransparency);
    // The dictionary is opened for read and raised to write only when an entry must be added, so
    // plain lookups do not need write access.
    if (int rc = dictionary->upgradeToWrite()) throw QeError(static_cast<QeResult>(rc));
    s->visualStyleId = dictionary->putByName(name, style.get());
  }
  return s->visualStyleId;
}

// ---------------------------------------------------------------------------
// Section geometry

int QeDbSection::generateSectionGeometry(QeDbEntity* entity, std::vector<QeDbEntityPtr>& intersectionBoundary,
                                         std::vector<QeDbEntityPtr>& intersectionFill,
                                         std::vector<QeDbEntityPtr>& backgroundGeometry,
                                         std::vector<QeDbEntityPtr>& foregroundGeometry,
                                         std::vector<QeDbEntityPtr>& curveTangencyLines,
                                         bool keepProperties) const {
  checkOpenForRead();
  QeDbSectionImpl* s = sectionImpl();
  // The modeler is made once and reused until setLive or transformByImpl drops it.
  if (s->sectionModeler.isNull()) {
    if (QeRxClass* cls = qedbModelerCreatorClass()) {
      QeRxObjectPtr made = cls->newInstance();
      if (auto* creator = dynamic_cast<QeModelerGeometryCreator*>(made.get())) {
        std::vector<QeModelerGeometryPtr> modelers;
        // No stored geometry is being loaded: the empty stream only serves to obtain a modeler,
        // and the first one returned is kept.
        QeSmartPtr<QeMemoryStream> empty = QeMemoryStream::createNew(1024);
        creator->createModelers(modelers, empty.get(), false);
        if (!modelers.empty()) s->sectionModeler = modelers.front();
      }
    }
  }
  // Reached with a null modeler when no creator class is registered, the created object is no
  // creator, or it returned no modelers.
  if (s->sectionModeler.isNull()) return eQeInvalidInput;
  std::vector<QeDbEntityPtr>* lists[] = {&intersectionBoundary, &intersectionFill, &backgroundGeometry,
                                         &foregroundGeometry, &curveTangencyLines};
  const QeDbSection* self = this;
  QeModelerArgs args =
      QeModelerArgs::of(self, entity, lists[0], lists[1], lists[2], lists[3], lists[4], &keepProperties);
  const int rc = s->sectionModeler->generateSectionGeometry(args);
  // The caller wants the properties left as the modeler set them. Otherwise everything the lists
  // hold is restyled, whatever the result code.
  if (keepProperties) return rc;
  QeSmartPtr<QeDbSectionSettings> settings = openSettings(QeDb::kForRead);
  if (!settings) return rc;
  QeDbDatabase* db = database();
  const std::int32_t type = settings->currentSectionType();
  // Each kind belongs to the list at the same position: index 2, the background list, is styled by
  // kind 4. Reordering either array alone would give entities the wrong settings.
  const std::int32_t kinds[] = {1, 2, 4, 8, 16};
  for (int i = 0; i < 5; ++i) {
    const QeDbSectionGeometrySettings g = settings->geometrySettings(type, kinds[i]);
    for (const QeDbEntityPtr& made : *lists[i]) {
      if (!made) continue;
      // The defaults must come first, as they would overwrite the layer, colour and other
      // properties applied below.
      made->setDatabaseDefaults(db);
      // For this section type the database defaults are all that is applied.
      if (type == kPlane) continue;
      if (db) {
        QeDbObjectPtr layers = db->layerTableId().openObjectOrThrow(QeDb::kForRead);
        auto* table = dynamic_cast<QeDbSymbolTable*>(layers.get());
        // A layer the drawing lacks is skipped, so the entity keeps the one it got from the
        // defaults. The linetype is treated the same way.
        if (table && table->has(g.layer)) made->setLayerByName(g.layer, true);
        QeDbObjectPtr linetypes = db->linetypeTableId().openObjectOrThrow(QeDb::kForRead);
        table = dynamic_cast<QeDbSymbolTable*>(linetypes.get());
        if (table && table->has(g.linetype)) made->setLinetypeByName(g.linetype, true);
      }
      made->setPlotStyleNameByName(g.plotStyleName, true);
      made->setLineWeight(static_cast<std::int16_t>(g.lineWeight), true);
      made->setLinetypeScale(g.linetypeScale, true);
      made->setColor(g.color, false);
    }
  }
  return rc;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// Planes are left out when a regeneration below 7 finds the active viewport
// of the current layout not rendered.
bool sectionPlanesDrawn(const QeDbSection* section, QeGiWorldDraw* draw) {
  if (draw->regenType() >= kQeGiForExtents) return true;
  QeDbDatabase* db = section->database();
  // From here on, each missing link in the chain from database to layout to viewport answers yes.
  // Only a viewport whose render mode is zero or less hides the planes.
  if (!db) return true;
  const QeDbObjectId layoutId = qedblayout::currentLayoutId(db);
  if (layoutId.isNull()) return true;
  QeDbObjectPtr object = layoutId.openObjectOrThrow(QeDb::kForRead);
  auto* layout = dynamic_cast<QeDbLayout*>(object.get());
  if (!layout) return true;
  const QeDbObjectId viewportId = layout->currentViewportId();
  if (viewportId.isNull()) return true;
  QeDbObjectPtr viewport = viewportId.openObjectOrThrow(QeDb::kForRead);
  return QeAbstractViewPE::of(viewport.get())->renderMode(viewport.get()) > 0;
}

}  // namespace

bool QeDbSection::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbSectionImpl* s = sectionImpl();
  QeGiWorldGeometry& geometry = worldDraw->geometry();
  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  const QeGeVector3d top = s->verticalDirection * s->topHeight;
  // The sign turns the bottom height downwards: heights of 5 and 2 along (0, 0, 1) give offsets of
  // z + 5 and z - 2 from each vertex.
  const QeGeVector3d bottom = -(s->verticalDirection * s->bottomHeight);
  const std::int32_t n = static_cast<std::int32_t>(s->vertices.size());
  // Guards the loops against a stored count above the vertices held. A negative count stays
  // negative and the section-line loops simply do not run.
  const std::int32_t k = std::min(s->sectionLineCount, n);
  const QeGeVector3d normal = planeNormal();
  const auto at = [&](std::int32_t i) -> const QeGePoint3d& {
    if (i < 0 || i >= n) throw QeError(eQeInvalidIndex);
    return s->vertices[static_cast<std::size_t>(i)];
  };
  std::int32_t marker = 1;
  traits.setSelectionMarker(marker);
  if (sectionPlanesDrawn(this, worldDraw)) {
    const QeEntityColor saved = traits.trueColor();
    traits.setTrueColor(s->indicatorColor.entityColor());
    traits.setTransparency(
        QeCmTransparency::fromFraction((100 - s->indicatorTransparency) * 0.01).serializeOut());
    // Drawing may itself create the style, but only for regeneration types below kQeGiForExplode.
    // From there upwards an existing one is looked up and nothing is added.
    traits.setVisualStyle(visualStyleId(worldDraw->regenType() < kQeGiForExplode));
    for (std::int32_t i = 1; i < k; ++i) {
      // The corners run round the quad: upper start, upper end, lower end, lower start. The face
      // list below is the corner count 4 followed by those indices, so k line vertices give k - 1
      // quads.
      const QeGePoint3d face[4] = {at(i - 1) + top, at(i) + top, at(i) + bottom, at(i - 1) + bottom};
      const std::int32_t faces[5] = {4, 0, 1, 2, 3};
      geometry.shell(4, face, 5, faces);
    }
    traits.setVisualStyle(QeDbObjectId());
    traits.setTrueColor(saved);
  }
  const auto segment = [&](const QeGePoint3d& a, const QeGePoint3d& b, const QeGeVector3d* lineNormal) {
    const QeGePoint3d points[2] = {a, b};
    geometry.polyline(2, points, lineNormal);
  };
  for (std::int32_t i = 1; i < k; ++i) {
    traits.setSelectionMarker(++marker);
    segment(at(i - 1), at(i), &normal);
  }
  if (s->state > kPlane && n > 0) {
    if (QeDbDatabase* db = database()) {
      QeDbObjectPtr layers = db->layerTableId().openObjectOrThrow(QeDb::kForRead);
      auto* table = dynamic_cast<QeDbSymbolTable*>(layers.get());
      const QeDbObjectId defpoints = table ? table->getIdAt(QeString(u"Defpoints")) : QeDbObjectId();
      // The outline goes to this layer when the drawing has one. The layer stays in force for the
      // volume edges drawn further down.
      if (!defpoints.isNull()) traits.setLayer(defpoints);
    }
    // Starting at k makes the first segment join the end of the section line to the first
    // back-line vertex. The lower bound of 1 keeps i - 1 valid when the line is empty.
    for (std::int32_t i = std::max(k, 1); i < n; ++i) {
      traits.setSelectionMarker(++marker);
      segment(at(i - 1), at(i), nullptr);
    }
    segment(at(n - 1), at(0), nullptr);
  }
  if (s->state >= kVolume && n > 0) {
    // The whole closed outline is drawn twice, once at each height, with a marker of its own for
    // each segment.
    for (const QeGeVector3d* lift : {&top, &bottom}) {
      for (std::int32_t i = 1; i < n; ++i) {
        traits.setSelectionMarker(++marker);
        segment(at(i - 1) + *lift, at(i) + *lift, nullptr);
      }
      traits.setSelectionMarker(++marker);
      segment(at(n - 1) + *lift, at(0) + *lift, nullptr);
    }
    // Upright edges are drawn at the last two vertices only: with 4 vertices, at indices 3 and 2.
    traits.setSelectionMarker(++marker);
    segment(at(n - 1) + top, at(n - 1) + bottom, nullptr);
    traits.setSelectionMarker(++marker);
    segment(at(n - 2) + top, at(n - 2) + bottom, nullptr);
  }
  return true;
}

int QeDbSection::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeGePoint3d origin;
  QeGeVector3d x, y, z;
  matrix.getCoordSystem(origin, x, y, z);
  // A matrix with a zero axis or two parallel axes would flatten the section, so it is ignored:
  // nothing changes and the call still returns 0.
  if (x.isZeroLength() || y.isZeroLength() || z.isZeroLength() || x.isParallelTo(y) || y.isParallelTo(z) ||
      x.isParallelTo(z))
    return 0;
  QeDbSectionImpl* s = sectionImpl();
  s->sectionModeler = QeSmartPtr<QeModelerGeometry>();
  // The heights need no change of their own, since they multiply this vector. A uniform scale of 2
  // turns (0, 0, 1) into (0, 0, 2), and a top height of 5 then reaches 10.
  s->verticalDirection.transformBy(matrix);
  for (QeGePoint3d& p : s->vertices) p.transformBy(matrix);
  transformXData(matrix);
  return 0;
}

// ---------------------------------------------------------------------------
// Close hook

void QeDbSection::onClose() {
  QeDbEntity::onClose();
  QeDbDatabase* db = database();
  // While a drawing loads, closing sections neither touch the manager nor create settings and
  // styles. The last test keeps a section that the manager itself is closing from opening the
  // manager again.
  if (!db || db->isBeingLoaded() || g_updatingManager) return;
  const bool added = isNewObject();
  if (added || isModified() || eraseStateChanged()) {
    // The manager is created if the drawing has none, so the first section added brings it into
    // being.
    if (QeDbSectionManagerPtr manager = qedbOpenSectionManager(db, QeDb::kForWrite, true))
      manager->updateSection(this);
  }
  // A new section gets its settings and style now, so they exist without waiting for a first query
  // or drawing.
  if (added) {
    settingsId();
    visualStyleId(true);
  }
}

// ---------------------------------------------------------------------------
// Filing

#define SECTION(member) QEFW_MEMBER(QeDbSection, sectionImpl, member)

// The step order is the order of the DWG data, so moving, adding or removing a step changes the
// format. For DXF the numbers are the group codes. The list is built once, on the first call, and
// shared by all sections.
const QeDbFieldStepList& QeDbSection::fieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbSection"),
      qefw::start("vertices cleared", kSectionStartHook),
      qefw::value("state", T::kInt32, K::kBL, 90, SECTION(state)),
      qefw::hook("flags", kSectionFlagsHook, 91),
      qefw::value("name", T::kString, K::kTV, 1, SECTION(name)),
      qefw::value("vertical direction", T::kVector3d, K::k3BD, 10, SECTION(verticalDirection)),
      qefw::value("top height", T::kDouble, K::kBD, 40, SECTION(topHeight)),
      qefw::value("bottom height", T::kDouble, K::kBD, 41, SECTION(bottomHeight)),
      qefw::value("indicator transparency", T::kInt16, K::kBS, 70, SECTION(indicatorTransparency)),
      qefw::value<qefwkind::FullColor>("indicator colour", 62, qefw::ref([](const QeDbObject* o, int) { return &sectionOf(o)->indicatorColor; })),
      qefw::hook("vertices", kVerticesHook, 92),
      qefw::hook("back-line vertices", kBackLineHook, 93),
      qefw::value("settings", T::kId, K::kHardOwner, 360, SECTION(settingsId)),
  };
  static const QeDbFieldStepList list{"AcDbSection", steps};
  return list;
}

#undef SECTION

void QeDbSection::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The base class fields come first in all four filing methods. Readers and writers must agree on
  // this or the DWG data would be read out of step.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(fieldList(), this, filer);
}

void QeDbSection::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(fieldList(), this, filer);
}

int QeDbSection::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A failure in the base class fields ends the read before any section field is touched.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(fieldList(), this, filer);
  return 0;
}

void QeDbSection::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(fieldList(), this, filer);
}

// ---------------------------------------------------------------------------
// Manager

QeDbSectionManager::QeDbSectionManager(QeDbObjectImpl* impl) : QeDbObject(impl) {}

QeSmartPtr<QeDbSectionManager> QeDbSectionManager::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbSectionManager>();
}

bool QeDbSectionManager::requiresFullUpdate() const {
  checkOpenForRead();
  return managerImpl()->requiresFullUpdate;
}

QeDbObjectIdArray QeDbSectionManager::sectionIds() const {
  // Returns the list as it stands, without a rebuild. While requiresFullUpdate is true, sections
  // may be missing from it.
  checkOpenForRead();
  return managerImpl()->sections;
}

void QeDbSectionManager::rebuildIfRequired() {
  checkOpenForRead();
  QeDbSectionManagerImpl* m = managerImpl();
  QeDbDatabase* db = database();
  if (!m->requiresFullUpdate || !db) return;
  // Callers may hold the manager open for read, so it is raised to write here, and only when there
  // is a rebuild to do.
  if (!isWriteEnabled()) {
    if (int rc = upgradeToWrite()) throw QeError(static_cast<QeResult>(rc));
  }
  checkOpenForWrite();
  m->requiresFullUpdate = false;
  forEachSection(db, QeDbObjectId(), [&](const QeDbObjectId& id) {
    // The rebuild only adds. Existing entries keep their place, none appears twice, and ids of
    // erased sections are not removed, so readers of the list must skip them.
    if (!m->sections.contains(id)) m->sections.append(id);
  });
}

QeDbObjectId QeDbSectionManager::liveSection() {
  // The search is only as good as the list, so a pending rebuild is done first. The first live
  // section in list order is returned, or a null id if there is none.
  rebuildIfRequired();
  for (const QeDbObjectId& id : managerImpl()->sections) {
    // An erased section stays listed while a full update is owed.
    if (id.isErasedOrNull()) continue;
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    auto* section = dynamic_cast<QeDbSection*>(object.get());
    if (!section) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbSection::desc());
    if (section->isLive()) return id;
  }
  return QeDbObjectId();
}

void QeDbSectionManager::updateSection(QeDbSection* section) {
  checkOpenForRead();
  QeDbSectionManagerImpl* m = managerImpl();
  const QeDbObjectId id = section->objectId();
  const bool added = section->isNewObject();
  // True only for the close in which the section became erased, not for one erased earlier or one
  // just restored.
  const bool erasedNow = section->eraseStateChanged() && section->isErased();
  // An added section, or a modified one that is not being erased, goes on to the listing below. A
  // newly erased one is taken off the list, and anything else returns without asking for write
  // access.
  if (!added && (!section->isModified() || erasedNow)) {
    if (!erasedNow) return;
    checkOpenForWrite();
    if (!m->requiresFullUpdate) m->sections.remove(id);
    return;
  }
  checkOpenForWrite();
  // In force until this method returns, so it covers the closes of the sections switched off in
  // the loop below.
  ManagerUpdateScope updating;
  if (m->requiresFullUpdate) {
    m->requiresFullUpdate = false;
    // The closing section is not opened again: its open state is the caller's.
    if (QeDbDatabase* db = database())
      forEachSection(db, id, [&](const QeDbObjectId& found) {
        if (!m->sections.contains(found)) m->sections.append(found);
      });
  }
  // Needed even after a full walk, which reports only sections found in blocks. The test avoids a
  // second entry.
  if (!m->sections.contains(id)) m->sections.append(id);
  if (!section->isLive()) return;
  // Walks a copy of the list, so a change to the list while sections are opened and closed cannot
  // upset the loop. If A is live and B closes as live, the loop skips B and clears A, leaving one
  // live section among those listed.
  for (const QeDbObjectId& other : QeDbObjectIdArray(m->sections)) {
    if (other == id || other.isErasedOrNull()) continue;
    QeDbObjectPtr object = other.openObjectOrThrow(QeDb::kForRead);
    auto* live = dynamic_cast<QeDbSection*>(object.get());
    if (!live || !live->isLive()) continue;
    // The read access must be given up before the same section is opened for write.
    object = QeDbObjectPtr();
    QeDbObjectPtr writable = other.openObjectOrThrow(QeDb::kForWrite);
    // The type was established by the cast above. The section closes as this pass ends, and its
    // onClose returns early because of the update flag.
    static_cast<QeDbSection*>(writable.get())->setLive(false);
  }
}

// The clearing hook acts on DXF reading only. The flag is stored as a boolean in DWG and as group
// 70 in DXF, where 1 means true and any other number false.
const QeDbFieldStepList& QeDbSectionManager::fieldList() {
  static const QeDbFieldHook kClearHook{nullptr, nullptr,
                                        [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                          static_cast<QeDbSectionManager*>(o)->managerImpl()->sections.clear();
                                        },
                                        nullptr};
  static const QeDbFieldHook kFullUpdateHook{
      [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        static_cast<QeDbSectionManager*>(o)->managerImpl()->requiresFullUpdate = f->rdBool();
      },
      [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        f->wrBool(static_cast<const QeDbSectionManager*>(o)->managerImpl()->requiresFullUpdate);
      },
      [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
        static_cast<QeDbSectionManager*>(o)->managerImpl()->requiresFullUpdate = f->rdInt16() == 1;
      },
      [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
        f->wrInt16(70, static_cast<const QeDbSectionManager*>(o)->managerImpl()->requiresFullUpdate ? 1 : 0);
      }};
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbSectionManager"),
      qefw::start("list cleared", kClearHook),
      qefw::hook("requires full update", kFullUpdateHook, 70),
      qefw::value<qefwkind::IdList<330>>("sections", 90, qefw::ref([](const QeDbObject* o, int) {
                                           return &static_cast<const QeDbSectionManager*>(o)->managerImpl()->sections;
                                         })),
  };
  static const QeDbFieldStepList list{"AcDbSectionManager", steps};
  return list;
}

void QeDbSectionManager::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(fieldList(), this, filer);
}

// The rebuild needs write access, so a manager open only for read files its list and flag as they
// stand. When it does run, it comes before the fields are written, so the flag is filed as false.
void QeDbSectionManager::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  // A file gets the full list: a pending update is made first.
  if (managerImpl()->requiresFullUpdate && isWriteEnabled())
    const_cast<QeDbSectionManager*>(this)->rebuildIfRequired();
  qedbFieldsWriteDwg(fieldList(), this, filer);
}

int QeDbSectionManager::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(fieldList(), this, filer);
  return 0;
}

// Makes no rebuild. A pending update is filed through the flag and is carried out after the file
// has been read again.
void QeDbSectionManager::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(fieldList(), this, filer);
}

// Returns null without a database, without a usable named dictionary, or when there is no manager
// and none is to be created. An entry of another class throws. The mode applies to an existing
// manager only; a new one is returned as it was created.
QeDbSectionManagerPtr qedbOpenSectionManager(QeDbDatabase* db, int mode, bool create) {
  if (!db) return QeDbSectionManagerPtr();
  QeDbObjectPtr object = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  if (!dictionary) return QeDbSectionManagerPtr();
  const QeDbObjectId id = dictionary->getIdAt(QeDbStandardNames::kAcadSectionManager);
  if (!id.isNull()) {
    QeDbObjectPtr found = id.openObjectOrThrow(mode);
    QeDbSectionManagerPtr manager = QeDbSectionManager::cast(found.get());
    if (!manager) throw QeError_NotThatKindOfClass(found->classDescriptor(), QeDbSectionManager::desc());
    return manager;
  }
  if (!create) return QeDbSectionManagerPtr();
  QeDbSectionManagerPtr manager = QeDbSectionManager::createObject();
  // The dictionary is open for read up to this point. It must be writable before the new manager
  // is entered under its standard name, where later calls find it.
  if (int rc = dictionary->upgradeToWrite()) throw QeError(static_cast<QeResult>(rc));
  dictionary->putByName(QeDbStandardNames::kAcadSectionManager, manager.get());
  return manager;
}

void qedbSectionInitClasses() {
  // Each class is registered only if it has no descriptor yet, so repeated calls are harmless.
  // This must run before any createObject call.
  if (!QeDbSectionSettings::desc()) QeDbSectionSettings::rxInit();
  if (!QeDbSection::desc()) QeDbSection::rxInit();
  if (!QeDbSectionManager::desc()) QeDbSectionManager::rxInit();
}

void qedbSectionUninitClasses() {
  // Takes the classes down in the reverse of the order in which they were registered, and skips
  // those that are not registered.
  if (QeDbSectionManager::desc()) QeDbSectionManager::rxUninit();
  if (QeDbSection::desc()) QeDbSection::rxUninit();
  if (QeDbSectionSettings::desc()) QeDbSectionSettings::rxUninit();
}
