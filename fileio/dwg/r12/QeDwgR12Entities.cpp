/*
 * Turns the entity records of drawings up to release 12 into database entities. readEntityData
 * picks a reader by record type; a typical reader takes the common part, then the type's own
 * fields, creates the entity and lets Reader::apply add it to the database with its layer and
 * linetype. The fields carry no tags, so they must be read in file order and under the right mask
 * bit and version, or everything after them shifts. Header values and sequence state such as
 * attributesFollow, sequenceParent and secondaryOwner are shared through the loader. The qer12
 * functions create entities by class name and keep data as DXF groups on placeholder entities.
 */
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"

#include <cmath>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/entities/QeDbPlaceholder.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbPolygonMesh.h"
#include "database/entities/simple/QeDbShape.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbUcsRecords.h"
#include "fileio/dwg/r12/QeDwgR12EntityCommon.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

// ---------------------------------------------------------------------------
// Shared with the writers

namespace qer12 {

// Types count from 1, so type 11 takes kNames[10], "AcDbSolid". Types 1 and 21 share a class, type
// 18 gives an empty string and anything outside 1 to 24 gives null, so callers have two kinds of
// "no class" to handle.
const char16_t* typeClassName(int type) {
  static const char16_t* const kNames[] = {
      u"AcDbLine",          u"AcDbPoint",         u"AcDbCircle",         u"AcDbShape",
      u"AcDbEllipse",       u"AcDbSpline",        u"AcDbText",           u"AcDbArc",
      u"AcDbTrace",         u"AcDbRegion",        u"AcDbSolid",          u"AcDbBlockBegin",
      u"AcDbBlockEnd",      u"AcDbMInsertBlock",  u"AcDbAttributeDefinition", u"AcDbAttribute",
      u"AcDbSequenceEnd",   u"",                  u"AcDbPolyline",       u"AcDbVertex",
      u"AcDbLine",          u"AcDbFace",          u"AcDbDimension",      u"AcDbViewport",
  };
  return type >= 1 && type <= 24 ? kNames[type - 1] : nullptr;
}

// Looks the class up in the runtime dictionary instead of naming a C++ type, so a caller gets
// whatever is registered under that name. A missing dictionary or class raises
// eQeNotInitializedYet; an instance that is not an entity raises the wrong-class error.
QeDbEntityPtr newEntityOfClass(const char16_t* className) {
  QeRxDictionary* classes = RootClassDictionary();
  QeRxObjectPtr found = classes ? classes->objectByKey(QeString(className)) : QeRxObjectPtr();
  QeRxClass* cls = dynamic_cast<QeRxClass*>(found.get());
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  QeDbEntityPtr entity(dynamic_cast<QeDbEntity*>(made.get()));
  if (!entity) QeThrowNotThatKindOfClass(made ? made->classDescriptor() : cls, QeDbEntity::desc());
  return entity;
}

// Each component is compared within 1e-10, so rounding noise does not count as a tilt. The
// reversed normal (0, 0, -1) does count, since its z is off by 2.
bool isOffWorldZ(const QeGeVector3d& normal) {
  return std::fabs(normal.x) > 1e-10 || std::fabs(normal.y) > 1e-10 || std::fabs(normal.z - 1.0) > 1e-10;
}

// m_last marks the tail, so an append does not walk the chain; while it is null the chain is empty
// and the new group becomes the head.
void StandInGroups::append(const QeResBufPtr& rb) {
  if (!m_last)
    m_head = rb;
  else
    m_last->setNext(rb.get());
  m_last = rb.get();
}

// A value equal to its default adds no group, and standInDouble answers a missing group with the
// default its caller passes. The two defaults must agree for a code, or a value left out here
// comes back as a different one.
void StandInGroups::addDouble(int code, double value, double defaultValue) {
  if (value != defaultValue) append(QeResBuf::newDouble(code, value));
}

void StandInGroups::addInt16(int code, std::int16_t value, std::int16_t defaultValue) {
  if (value != defaultValue) append(QeResBuf::newInt16(code, value));
}

// A point at the origin adds no group; standInPoint then answers with a default-constructed point.
void StandInGroups::addPoint(int code, const QeGePoint3d& value) {
  if (value.x == 0.0 && value.y == 0.0 && value.z == 0.0) return;
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setPoint3d(value);
  append(rb);
}

void StandInGroups::addVector(int code, const QeGeVector3d& value, const QeGeVector3d& defaultValue) {
  if (value.x == defaultValue.x && value.y == defaultValue.y && value.z == defaultValue.z) return;
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setPoint3d(QeGePoint3d(value.x, value.y, value.z));
  append(rb);
}

void StandInGroups::addString(int code, const QeString& value) {
  if (!value.isEmpty()) append(QeResBuf::newString(code, value));
}

bool isStandIn(const QeDbEntity* entity) { return dynamic_cast<const QeDbPlaceholderEntity*>(entity) != nullptr; }

// Does nothing for an entity that is not a placeholder, so callers need not test first.
void setStandInGroups(QeDbEntity* entity, const QeResBufPtr& groups) {
  if (auto* standIn = dynamic_cast<QeDbPlaceholderEntity*>(entity)) standIn->placeholderData().dxfGroups = groups;
}

// Returns the first group with the code, or null both when the group is missing and when the
// entity is no placeholder. The pointer leads into the entity's own chain and must not be kept
// after the groups are replaced.
const QeResBuf* standInGroup(const QeDbEntity* entity, int code) {
  const auto* standIn = dynamic_cast<const QeDbPlaceholderEntity*>(entity);
  if (!standIn) return nullptr;
  for (const QeResBuf* rb = standIn->placeholderData().dxfGroups.get(); rb; rb = rb->nextPtr())
    if (rb->restype() == code) return rb;
  return nullptr;
}

double standInDouble(const QeDbEntity* entity, int code, double defaultValue) {
  const QeResBuf* rb = standInGroup(entity, code);
  return rb ? rb->getDouble() : defaultValue;
}

std::int16_t standInInt16(const QeDbEntity* entity, int code, std::int16_t defaultValue) {
  const QeResBuf* rb = standInGroup(entity, code);
  return rb ? rb->getInt16() : defaultValue;
}

QeGePoint3d standInPoint(const QeDbEntity* entity, int code) {
  const QeResBuf* rb = standInGroup(entity, code);
  return rb ? rb->getPoint3d() : QeGePoint3d();
}

// The counterpart of the addVector call in readPolylineEntity, which leaves the world Z normal
// out; a missing group 210 therefore means (0, 0, 1).
QeGeVector3d standInNormal(const QeDbEntity* entity) {
  const QeResBuf* rb = standInGroup(entity, 210);
  return rb ? rb->getVector3d() : QeGeVector3d(0.0, 0.0, 1.0);
}

QeString standInString(const QeDbEntity* entity, int code) {
  const QeResBuf* rb = standInGroup(entity, code);
  return rb ? rb->getString() : QeString();
}

}  // namespace qer12

// ---------------------------------------------------------------------------
// Reading

namespace {

using ReaderFn = QeR12EntityReader;

// Indexed by type - 1; the types 5, 6 and 10 and the jump record have none.
const ReaderFn kReaders[24] = {
    &QeDwgR12FileLoader::readLineEntity,      &QeDwgR12FileLoader::readPointEntity,
    &QeDwgR12FileLoader::readCircleEntity,    &QeDwgR12FileLoader::readShapeEntity,
    nullptr,                                  nullptr,
    &QeDwgR12FileLoader::readTextEntity,      &QeDwgR12FileLoader::readArcEntity,
    &QeDwgR12FileLoader::readTraceEntity,     nullptr,
    &QeDwgR12FileLoader::readTraceEntity,     &QeDwgR12FileLoader::readBlockBeginEntity,
    &QeDwgR12FileLoader::readBlockEndEntity,  &QeDwgR12FileLoader::readInsertEntity,
    &QeDwgR12FileLoader::readAttDefEntity,    &QeDwgR12FileLoader::readAttribEntity,
    &QeDwgR12FileLoader::readSeqEndEntity,    nullptr,
    &QeDwgR12FileLoader::readPolylineEntity,  &QeDwgR12FileLoader::readVertexEntity,
    &QeDwgR12FileLoader::read3dLineEntity,    &QeDwgR12FileLoader::readFaceEntity,
    &QeDwgR12FileLoader::readDimensionEntity, &QeDwgR12FileLoader::readViewportEntity,
};

// The entity base's check of a read normal (the text one takes another form).
QeGeVector3d reportedNormal(const QeGeVector3d& normal, QeAuditInfo* audit, QeDbObject* entity) {
  return qedbNormalizeSafe(normal, audit, entity);
}

// What the common part gave, held until the entity exists: most readers
// only know their class once the type data are read.
struct Common {
  bool hasColor = false;
  std::uint8_t color = 0;
  // kByLayer is also the answer for a record without a linetype field; linetypeIndex has a meaning
  // only with kIndex.
  enum { kByLayer, kByBlock, kIndex } linetype = kByLayer;
  int linetypeIndex = 0;
};

// A short-lived view of the loader's current record and the filer. It also carries a rejected
// normal from checkedNormal to apply, so both calls must go to the same Reader or the report is
// lost.
class Reader {
public:
  Reader(QeDwgR12FileLoader& loader, QeR12DwgFiler* filer) : m_loader(loader), m_filer(filer) {}

  int version() const { return m_loader.fileVersion(); }
  // bit tests the mask of the type's own optional fields, while flag tests the flags of the common
  // part; they are separate words of the record header.
  bool bit(int k) const { return (m_loader.entity.mask >> k) & 1; }
  bool flag(int f) const { return (m_loader.entity.flags & f) != 0; }
  double elevation() const { return m_loader.entity.elevation; }
  double thickness() const { return m_loader.entity.thickness; }

  double real() { return m_filer->rdDouble(); }
  std::int16_t int16() { return m_filer->rdInt16(); }
  std::uint8_t int8() { return m_filer->rdUInt8(); }
  QeString text() { return m_filer->rdString(); }
  QeGePoint2d point2d() {
    // x is read in a statement of its own because C++ does not fix the order in which call
    // arguments are evaluated; two reads in one argument list could swap the coordinates.
    const double x = real();
    return QeGePoint2d(x, real());
  }
  QeGePoint3d point3d() {
    const double x = real();
    const double y = real();
    return QeGePoint3d(x, y, real());
  }
  QeGeVector3d vector() { return point3d().asVector(); }
  // x, y; z = the elevation.
  QeGePoint3d planar() {
    const QeGePoint2d p = point2d();
    return QeGePoint3d(p.x, p.y, elevation());
  }
  // The z of a full 3D point: only above version 11 and without the
  // elevation flag; else the elevation.
  double z3d() { return version() > QeDbVersion::kAC1004 && !flag(0x04) ? real() : elevation(); }

  Common readCommon();
  void apply(const Common& common, QeDbEntity* entity);

  QeAuditInfo* audit() const { return m_loader.auditInfo(); }
  // A sound unit normal. The report names the entity, so an entity not yet
  // in the database is reported once `apply` has put it there.
  QeGeVector3d checkedNormal(const QeGeVector3d& normal, QeDbObject* entity) {
    if (entity->database()) return reportedNormal(normal, audit(), entity);
    // Normalized without an audit for now. If the result differs from what was read, the original
    // is remembered, and apply runs the check again on it with the audit and the entity.
    const QeGeVector3d fixed = reportedNormal(normal, nullptr, nullptr);
    if (fixed.x != normal.x || fixed.y != normal.y || fixed.z != normal.z) {
      m_badNormal = normal;
      m_reportNormal = true;
    }
    return fixed;
  }
  QeDbObjectId record(int table, int index) {
    // An id that tableRecordAt does not set stays null, which callers rely on:
    // readDimensionEntity, for example, replaces a null style.
    QeDbObjectId id;
    m_loader.tableRecordAt(table, index, id);
    return id;
  }

  QeDwgR12FileLoader& m_loader;
  QeR12DwgFiler* m_filer;
  QeGeVector3d m_badNormal;
  bool m_reportNormal = false;
};

// Consumes the common fields in file order: color, linetype, elevation, thickness, handle, paper
// space word. Elevation, thickness, handle and paper space go to the loader's entity header; color
// and linetype are returned, because they can only be set once the entity exists. It moves the
// filer, so it must run once per record and before the type's fields.
Common Reader::readCommon() {
  R12EntityHeader& h = m_loader.entity;
  Common c;
  if (flag(0x01)) {
    c.hasColor = true;
    c.color = int8();
  }
  if (flag(0x02)) {
    // Above AC1006 the index has 16 bits, with 32766 for by-block and 32767 for by-layer. Up to
    // that version it is one byte with 255 for by-block, and by-layer is told only by a clear
    // flag.
    if (version() > QeDbVersion::kAC1006) {
      const std::int16_t index = int16();
      if (index == 32766)
        c.linetype = Common::kByBlock;
      else if (index != 32767) {
        c.linetype = Common::kIndex;
        c.linetypeIndex = index;
      }
    } else {
      const std::uint8_t index = int8();
      if (index == 255) {
        c.linetype = Common::kByBlock;
      } else {
        c.linetype = Common::kIndex;
        c.linetypeIndex = index;
      }
    }
  }
  if (flag(0x04)) {
    const int type = h.type;
    // For these four types from AC1005 on, the flag announces no elevation value in the common
    // part; it tells their own readers how z is stored. Reading a value here would shift the
    // fields that follow.
    const bool full3d = type == kR12Line || type == kR12Point || type == kR12Line3d || type == kR12Face;
    if (!(version() >= QeDbVersion::kAC1005 && full3d)) h.elevation = real();
  }
  if (flag(0x08)) h.thickness = real();
  if (flag(0x20) && version() > QeDbVersion::kAC1004) {
    // The handle is a length byte and then that many bytes, highest first: length 2 with 01 2C
    // gives 0x12C, or 300. More than 8 bytes would not fit into 64 bits and raises
    // eQeInvalidInput.
    const std::uint8_t length = int8();
    if (length > 8) throw QeError(eQeInvalidInput);
    std::uint64_t handle = 0;
    for (int i = 0; i < length; ++i) handle = (handle << 8) | int8();
    h.handle = handle;
  }
  if ((h.extraFlags & 0x04) && version() > QeDbVersion::kAC1006) h.paperSpace = (int16() & 1) != 0;
  return c;
}

// Finishes an entity whose class is known by now. It has to be added to the database before a
// held-back normal is reported, because the report names the entity. Callers that need its object
// id, such as the viewport and block readers, must call this first.
void Reader::apply(const Common& c, QeDbEntity* entity) {
  QeDbEntityImpl* impl = entity->entityImpl();
  if (c.hasColor) impl->setColorIndex(c.color, true);
  if (!m_loader.entity.xdata.empty()) m_loader.convertEntityXData(entity);
  m_loader.addObjectWithHandle(entity, m_loader.entity.handle);
  // Only the report matters here, so the result is dropped; the entity already holds the corrected
  // normal from checkedNormal.
  if (m_reportNormal) reportedNormal(m_badNormal, audit(), entity);
  QeDbDatabase* db = m_loader.database();
  QeDbObjectId layer;
  // A negative index stands for layer zero. If no layer id results, with no database or a failed
  // lookup, the entity's layer is left as it was.
  if (m_loader.entity.layerIndex < 0) {
    if (db) layer = db->layerZeroId();
  } else {
    m_loader.tableRecordAt(kR12Layer, m_loader.entity.layerIndex, layer);
  }
  if (!layer.isNull()) impl->setLayerId(layer, true);
  QeDbObjectId linetype;
  if (c.linetype == Common::kByBlock) {
    if (db) linetype = db->byBlockLinetypeId();
  } else if (c.linetype == Common::kIndex) {
    m_loader.tableRecordAt(kR12Ltype, c.linetypeIndex, linetype);
  }
  // This serves both the by-layer case, which sets no id above, and an index that did not lead to
  // a linetype.
  if (linetype.isNull() && db) linetype = db->byLayerLinetypeId();
  if (!linetype.isNull()) impl->setLinetypeId(linetype, true);
}

void setTextFields(QeDbTextImpl* t, const QeGePoint3d& position, double height, const QeString& value,
                   double thickness) {
  // The position is split: x and y stay in the text, while z goes to the elevation among the
  // rarely used fields.
  t->m_position = QeGePoint2d(position.x, position.y);
  t->setRare(&QeDbTextRareData::elevation, position.z);
  t->m_height = height;
  t->m_textString = value;
  t->setRare(&QeDbTextRareData::thickness, thickness);
}

// Texts and attributes without a height take TEXTSIZE; definitions keep 0.
void settleHeight(QeDbTextImpl* t, const QeDbDatabase* db) {
  // Written as a negated test so that a height that is not a number is replaced too, not just zero
  // and negative ones.
  if (!(t->m_height > 0.0)) t->m_height = qedbTextSize(db);
}

// Dimension classes by type 0 to 6.
const char16_t* const kDimensionClasses[] = {
    u"AcDbRotatedDimension",   u"AcDbAlignedDimension",     u"AcDb2LineAngularDimension",
    u"AcDbDiametricDimension", u"AcDbRadialDimension",      u"AcDb3PointAngularDimension",
    u"AcDbOrdinateDimension",
};

}  // namespace

std::span<const QeR12EntityReader> qeR12EntityReaders() { return kReaders; }

// The record header in the loader must be filled already, since the type is taken from it. Types
// without a reader, such as 5 or 18, and types outside 1 to 24 raise eQeIllegalEntityType before
// anything is read.
void QeDwgR12FileLoader::readEntityData(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  const int type = this->entity.type;
  const ReaderFn reader = type >= 1 && type <= 24 ? kReaders[type - 1] : nullptr;
  if (!reader) throw QeError(eQeIllegalEntityType);
  (this->*reader)(filer, entity);
}

// For an entity that exists already: reads the common part and applies it at once, which also adds
// the entity to the database.
void QeDwgR12FileLoader::readEntityCommon(QeR12DwgFiler* filer, QeDbEntity* entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  r.apply(common, entity);
}

// The handle lies behind optional fields of varying length, so the whole common part is read to
// reach it. The filer is left after that part. A record without a handle returns whatever the
// header held before.
uint64_t QeDwgR12FileLoader::readEntityHandle(QeR12DwgFiler* filer) {
  Reader(*this, filer).readCommon();
  return this->entity.handle;
}

// Continues in the stream right after the text's fixed fields. firstBit moves the whole run of
// mask bits: texts start at 0, attributes at 1 because their bit 0 announces the field length, so
// the vertical mode is bit 8 for one and bit 9 for the other. Callers run apply first, so the
// entity has already been added when the normal is checked.
void QeDwgR12FileLoader::readTextOptionalFields(QeR12DwgFiler* filer, QeDbText* text, int firstBit) {
  Reader r(*this, filer);
  QeDbTextImpl* t = text->textImpl();
  const int b = firstBit;
  if (r.bit(b)) {
    // As the other readers of texts keep it: only a wild value goes.
    const double rotation = r.real();
    t->m_rotation = rotation > 1e16 || !std::isfinite(rotation) ? 0.0 : rotation;
  }
  if (r.bit(b + 1)) t->setRare(&QeDbTextRareData::widthFactor, r.real());
  if (r.bit(b + 2)) t->setRare(&QeDbTextRareData::oblique, r.real());
  // The style index, the generation flags and both alignment modes are single bytes; the other
  // optional fields are doubles or built from doubles.
  if (r.bit(b + 3)) t->m_textStyle = r.record(kR12Style, r.int8());
  if (r.bit(b + 4)) t->m_generation = static_cast<std::uint8_t>(r.int8() & QeDbTextGeneration::kMask);
  if (r.bit(b + 5)) t->m_horizontalMode = r.int8();
  if (r.bit(b + 6)) {
    const QeGePoint2d p = r.point2d();
    t->setRare(&QeDbTextRareData::alignment, p);
  }
  // The version is tested along with the bit because older records have no such field.
  if (fileVersion() > QeDbVersion::kAC1004 && r.bit(b + 7)) t->setRare(&QeDbTextRareData::normal, r.checkedNormal(r.vector(), text));
  if (fileVersion() > QeDbVersion::kAC1006 && r.bit(b + 8)) t->m_verticalMode = r.int8();
}

// Handles three layouts. 3D line records up to version 9 bring no coordinates, so both ends stay
// default-constructed. In versions 10 and 11 they have a z of their own only where mask bit 0
// (start) or 1 (end) is set, and otherwise take the elevation. The rest go through z3d for each
// end.
void QeDwgR12FileLoader::readLineEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  QeGePoint3d start, end;
  QeGeVector3d normal(0.0, 0.0, 1.0);
  bool hasNormal = false;
  const int v = fileVersion();
  if (this->entity.line3d && v <= 9) {
    // Nothing is stored for these.
  } else if (this->entity.line3d && v <= 11) {
    const QeGePoint2d s = r.point2d();
    start = QeGePoint3d(s.x, s.y, r.bit(0) ? r.real() : r.elevation());
    const QeGePoint2d e = r.point2d();
    end = QeGePoint3d(e.x, e.y, r.bit(1) ? r.real() : r.elevation());
  } else {
    const QeGePoint2d s = r.point2d();
    start = QeGePoint3d(s.x, s.y, r.z3d());
    const QeGePoint2d e = r.point2d();
    end = QeGePoint3d(e.x, e.y, r.z3d());
    // Bit 0 means a normal only here; in the layout above the same bit announces the start point's
    // z.
    if (v > 11 && r.bit(0)) {
      normal = r.vector();
      hasNormal = true;
    }
  }
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  QeDbLineImpl* l = line->lineImpl();
  l->m_start = start;
  l->m_end = end;
  if (hasNormal) l->m_normal = r.checkedNormal(normal, line.get());
  l->m_thickness = r.thickness();
  r.apply(common, line.get());
  entity = line;
}

// Marks the record in the loader's header and shares the line reader. The mark changes the layout
// only up to version 11; above that both kinds of line are read alike.
void QeDwgR12FileLoader::read3dLineEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  this->entity.line3d = true;
  readLineEntity(filer, entity);
}

void QeDwgR12FileLoader::readPointEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  const QeGePoint2d p = r.point2d();
  const QeGePoint3d position(p.x, p.y, r.z3d());
  QeSmartPtr<QeDbPoint> point = QeDbPoint::createObject();
  QeDbPointImpl* impl = static_cast<QeDbPointImpl*>(point->impl());
  impl->m_position = position;
  // The mask is not looked at for older versions. The normal comes before the angle in the record,
  // so the two reads must keep this order.
  if (fileVersion() > QeDbVersion::kAC1004) {
    if (r.bit(0)) impl->m_normal = r.checkedNormal(r.vector(), point.get());
    if (r.bit(1)) impl->m_angle = r.real();
  }
  impl->m_thickness = r.thickness();
  r.apply(common, point.get());
  entity = point;
}

namespace {

// CIRCLE and ARC share all but the two angles.
void readCurve(QeDwgR12FileLoader& loader, QeR12DwgFiler* filer, QeDbEntityPtr& entity, bool arc) {
  Reader r(loader, filer);
  const Common common = r.readCommon();
  const QeGePoint3d centre = r.planar();
  double radius = r.real();
  // A negative radius cannot make a curve.
  if (!(radius >= 0.0)) radius = 0.0;
  // Both angles are read only for an arc and lie between the radius and the normal; reading them
  // for a circle would take them from the next fields.
  double startAngle = 0.0, endAngle = 0.0;
  if (arc) {
    startAngle = r.real();
    endAngle = r.real();
  }
  QeGeVector3d normal(0.0, 0.0, 1.0);
  const bool hasNormal = loader.fileVersion() > QeDbVersion::kAC1004 && r.bit(0);
  if (hasNormal) normal = r.vector();
  QeDbEntityPtr curve = qer12::newEntityOfClass(arc ? u"AcDbArc" : u"AcDbCircle");
  // Checked only now because checkedNormal needs an entity to ask for its database; the raw vector
  // had to be read earlier to keep the stream in order.
  if (hasNormal) normal = r.checkedNormal(normal, curve.get());
  const double thickness = r.thickness();
  if (auto* c = dynamic_cast<QeDbCircleImpl*>(curve->impl())) {
    // The file holds the centre in the plane of the normal.
    QeGePoint3d world = centre;
    // An exact world normal skips the transformation and leaves the centre exactly as read.
    if (!(normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0)) world.transformBy(QeGeMatrix3d::planeToWorld(normal));
    c->m_center = world;
    c->m_radius = radius;
    c->m_normal = normal;
    c->m_thickness = thickness;
    // The arc is reached through the circle's implementation, so centre, radius, normal and
    // thickness are set once for both and only an arc goes on to its angles.
    if (auto* a = dynamic_cast<QeDbArcImpl*>(c)) {
      a->m_startAngle = startAngle;
      a->m_endAngle = endAngle;
    }
  }
  r.apply(common, curve.get());
  entity = curve;
}

}  // namespace

void QeDwgR12FileLoader::readCircleEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  readCurve(*this, filer, entity, false);
}

void QeDwgR12FileLoader::readArcEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  readCurve(*this, filer, entity, true);
}

// The style index has no mask bit and is read every time, which is why bit 1 is not tested between
// bits 0 and 2. Rotation, width factor and oblique angle fall back to 0, 1 and 0 when their bits
// are clear.
void QeDwgR12FileLoader::readShapeEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  const QeGePoint2d p = r.point2d();
  const double size = r.real();
  const QeGePoint3d position(p.x, p.y, r.elevation());
  const std::int16_t number = r.int8();
  const double rotation = r.bit(0) ? r.real() : 0.0;
  const int styleIndex = r.int8();
  const double widthFactor = r.bit(2) ? r.real() : 1.0;
  const double oblique = r.bit(3) ? r.real() : 0.0;
  QeGeVector3d normal(0.0, 0.0, 1.0);
  const bool hasNormal = fileVersion() > QeDbVersion::kAC1004 && r.bit(4);
  if (hasNormal) normal = r.vector();
  QeSmartPtr<QeDbShape> shape = QeDbShape::createObject();
  QeDbShapeImpl* s = shape->shapeImpl();
  if (hasNormal) s->m_normal = r.checkedNormal(normal, shape.get());
  s->m_thickness = r.thickness();
  s->m_position = position;
  s->m_size = size;
  s->m_shapeNumber = static_cast<std::uint16_t>(number);
  // The index 0 is the file's first style.
  if (styleIndex != 0) s->m_styleId = r.record(kR12Style, styleIndex);
  s->m_rotation = rotation;
  s->m_widthFactor = widthFactor;
  s->m_obliqueAngle = oblique;
  r.apply(common, shape.get());
  entity = shape;
}

void QeDwgR12FileLoader::readTextEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  QeSmartPtr<QeDbText> text = QeDbText::createObject();
  const QeGePoint3d position = r.planar();
  const double height = r.real();
  const QeString value = r.text();
  // The thickness comes from the record header, not from the stream, so taking it here does not
  // disturb the field order.
  setTextFields(text->textImpl(), position, height, value, r.thickness());
  // The entity is added first, so the optional fields, which still wait in the stream, can report
  // a bad normal at once. The height is settled with the database's text size.
  r.apply(common, text.get());
  settleHeight(text->textImpl(), database());
  readTextOptionalFields(filer, text.get(), 0);
  entity = text;
}

namespace {

// ATTDEF and ATTRIB: the definition adds the prompt between value and tag.
void readAttribute(QeDwgR12FileLoader& loader, QeR12DwgFiler* filer, QeDbEntityPtr& entity, bool definition) {
  Reader r(loader, filer);
  const Common common = r.readCommon();
  QeSmartPtr<QeDbText> text;
  if (definition)
    text = QeDbAttributeDefinition::createObject();
  else
    text = QeDbAttribute::createObject();
  // The cast relies on both classes created above keeping an attribute implementation behind the
  // text one, and definitions a derived one that adds the prompt.
  auto* impl = static_cast<QeDbAttributeImpl*>(text->textImpl());
  const QeGePoint3d position = r.planar();
  const double height = r.real();
  const QeString value = r.text();
  if (definition) static_cast<QeDbAttributeDefinitionImpl*>(impl)->m_prompt = r.text();
  impl->m_tag = r.text();
  impl->m_flags = r.int8();
  if (r.bit(0)) impl->m_fieldLength = r.int8();
  setTextFields(impl, position, height, value, r.thickness());
  r.apply(common, text.get());
  if (!definition) settleHeight(impl, loader.database());
  // Starts at bit 1 because bit 0 was used for the field length above.
  loader.readTextOptionalFields(filer, text.get(), 1);
  entity = text;
}

}  // namespace

void QeDwgR12FileLoader::readAttDefEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  readAttribute(*this, filer, entity, true);
}

void QeDwgR12FileLoader::readAttribEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  readAttribute(*this, filer, entity, false);
}

// Serves both traces and solids, which share one layout; only the record type decides the class.
void QeDwgR12FileLoader::readTraceEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  QeGePoint3d corners[4];
  for (QeGePoint3d& corner : corners) corner = r.planar();
  QeGeVector3d normal(0.0, 0.0, 1.0);
  // The normal follows all four corners, so the corners can be turned into world coordinates only
  // once they have all been read.
  const bool hasNormal = fileVersion() > QeDbVersion::kAC1004 && r.bit(0);
  if (hasNormal) normal = r.vector();
  QeDbEntityPtr made = qer12::newEntityOfClass(this->entity.type == kR12Solid ? u"AcDbSolid" : u"AcDbTrace");
  auto* trace = dynamic_cast<QeDbTraceBase*>(made.get());
  if (!trace) QeThrowNotThatKindOfClass(made->classDescriptor(), QeDbEntity::desc());
  QeDbTraceImpl* t = trace->traceImpl();
  if (hasNormal) t->m_normal = r.checkedNormal(normal, trace);
  // The corners are kept in world coordinates, like the DXF reader's.
  const bool tilted = qer12::isOffWorldZ(t->m_normal);
  const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(t->m_normal);
  for (int i = 0; i < 4; ++i) {
    t->m_corners[i] = corners[i];
    if (tilted) t->m_corners[i].transformBy(toWorld);
  }
  t->m_thickness = r.thickness();
  r.apply(common, trace);
  entity = made;
}

void QeDwgR12FileLoader::readFaceEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  QeSmartPtr<QeDbFace> face = QeDbFace::createObject();
  QeDbFaceImpl* f = face->faceImpl();
  const int v = fileVersion();
  // The mask changes its meaning with the version. From 13 on bit 0 announces the invisible edges,
  // and flag 0x04 says that no z is stored, so z is 0. In versions 10 to 12 bits 0 to 3 say which
  // corners have a z of their own; with bit 2 alone set, the third corner reads its z and the
  // others take the elevation. Below 10 the corners are not read.
  if (v >= 13) {
    for (QeGePoint3d& corner : f->m_corners) {
      const QeGePoint2d p = r.point2d();
      corner = QeGePoint3d(p.x, p.y, r.flag(0x04) ? 0.0 : r.real());
    }
    if (r.bit(0)) f->m_invisibleEdges = static_cast<std::uint8_t>(r.int16() & 0xFF);
  } else if (v >= 10) {
    for (int i = 0; i < 4; ++i) {
      const QeGePoint2d p = r.point2d();
      f->m_corners[i] = QeGePoint3d(p.x, p.y, r.bit(i) ? r.real() : r.elevation());
    }
  }
  r.apply(common, face.get());
  entity = face;
}

namespace {

// The data every INSERT starts with: the block, the insertion point in
// the plane, whether attributes follow, scales and rotation (by the mask
// bits 0 to 3, in this order of bits), then the scale check.
void readR12InsertData(Reader& r, QeDbBlockReference* reference) {
  QeDbBlockReferenceImpl* b = reference->referenceImpl();
  // The index is unsigned: a table may hold up to 65535 blocks.
  b->m_blockId = r.record(kR12Block, std::uint16_t(r.int16()));
  b->m_position = r.planar();
  // Tells the loader that a sequence follows this record; readSeqEndEntity uses the mark and
  // clears it.
  if (r.flag(0x80)) r.m_loader.attributesFollow = true;
  QeGeScale3d scale(1.0, 1.0, 1.0);
  if (r.bit(0)) scale.sx = r.real();
  if (r.bit(1)) scale.sy = r.real();
  if (r.bit(2)) b->m_rotation = r.real();
  // The z scale belongs to bit 3 and comes after the rotation in the stream, not beside the x and
  // y scales.
  if (r.bit(3)) scale.sz = r.real();
  b->m_scale = scale;
  qedbNormalizeAngle(b->m_rotation);
  qedbCheckScaleOnLoad(reference, r.audit());
}

}  // namespace

void QeDwgR12FileLoader::readInsertEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  // The mask of the record header already tells a multiple insert.
  const bool multiple = (this->entity.mask & 0xF0) != 0;
  QeSmartPtr<QeDbBlockReference> reference;
  if (multiple)
    reference = QeDbMInsertBlock::createObject();
  else
    reference = QeDbBlockReference::createObject();
  // Unlike most readers this one applies the common part before reading its own fields; the class
  // is already known from the mask, and the scale check and the normal check then work on an
  // entity that has been added.
  r.apply(common, reference.get());
  entity = reference;
  QeDbBlockReferenceImpl* b = reference->referenceImpl();
  readR12InsertData(r, reference.get());
  if (multiple) {
    std::int16_t columns = 1, rows = 1;
    double columnSpacing = 0.0, rowSpacing = 0.0;
    if (r.bit(4)) columns = r.int16();
    if (r.bit(5)) rows = r.int16();
    if (r.bit(6)) columnSpacing = r.real();
    if (r.bit(7)) rowSpacing = r.real();
    // A stored count of 0 is taken as 1, the same as a count that is missing.
    b->setColumnCount(columns == 0 ? 1 : columns);
    b->setRowCount(rows == 0 ? 1 : rows);
    b->setColumnSpacing(columnSpacing);
    b->setRowSpacing(rowSpacing);
  }
  if (fileVersion() > QeDbVersion::kAC1004 && r.bit(8)) b->setNormalField(r.checkedNormal(r.vector(), reference.get()));
  // Done last because the position is read in the plane of a normal that arrives at the end of the
  // record.
  if (qer12::isOffWorldZ(b->normalField())) b->m_position.transformBy(QeGeMatrix3d::planeToWorld(b->normalField()));
}

void QeDwgR12FileLoader::readSeqEndEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  // The closing record has four more bytes only if the sequence was opened by a polyline or by an
  // insert with attributes. They are consumed and dropped, and the mark is cleared so that the
  // next closing record does not read them by mistake.
  if (attributesFollow) {
    (void)filer->rdInt32();
    attributesFollow = false;
  }
  QeSmartPtr<QeDbSequenceEnd> end = QeDbSequenceEnd::createObject();
  r.apply(common, end.get());
  entity = end;
}

void QeDwgR12FileLoader::readPolylineEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  // Set for each polyline, whatever its flags, so the record that closes its vertices is read with
  // the four extra bytes.
  attributesFollow = true;
  std::int16_t flags = 0, m = 0, n = 0, mDensity = 0, nDensity = 0, curveType = 0;
  double startWidth = 0.0, endWidth = 0.0;
  QeGeVector3d normal(0.0, 0.0, 1.0);
  bool hasNormal = false;
  if (r.bit(0)) flags = r.int8();
  if (r.bit(1)) startWidth = r.real();
  if (r.bit(2)) endWidth = r.real();
  // The normal, the counts, the densities and the curve type exist only above AC1004; for older
  // records they keep the zeros and the world normal set above.
  if (fileVersion() > QeDbVersion::kAC1004) {
    if (r.bit(3)) {
      normal = r.vector();
      hasNormal = true;
    }
    if (r.bit(4)) m = r.int16();
    if (r.bit(5)) n = r.int16();
    if (r.bit(6)) mDensity = r.int16();
    if (r.bit(7)) nDensity = r.int16();
    if (r.bit(8)) curveType = r.int16();
  }
  // The first matching kind bit wins, so flags of 0x50 make a polyface mesh although the polygon
  // mesh bit is set too. Without any kind bit the record is a 2D polyline.
  const char16_t* className = (flags & 0x40)   ? u"AcDbPolyFaceMesh"
                              : (flags & 0x10) ? u"AcDbPolygonMesh"
                              : (flags & 0x08) ? u"AcDb3dPolyline"
                                               : u"AcDb2dPolyline";
  QeDbEntityPtr polyline = qer12::newEntityOfClass(className);
  if (hasNormal) normal = r.checkedNormal(normal, polyline.get());
  if (auto* mesh = dynamic_cast<QeDbPolyFaceMesh*>(polyline.get())) {
    mesh->meshImpl()->m_polylineFlags = static_cast<std::uint16_t>(flags);
    mesh->meshImpl()->m_smoothType = curveType;
    // The sequence is appended without counting: the record's counts hold.
    mesh->meshImpl()->m_numVertices = m;
    mesh->meshImpl()->m_numFaces = n;
  } else if (auto* p2 = dynamic_cast<QeDb2dPolylineImpl*>(polyline->impl())) {
    p2->m_polylineFlags = static_cast<std::uint16_t>(flags & ~0x58);
    p2->m_smoothType = curveType;
    // Kept on the polyline because readVertexEntity looks here for vertices that store no widths
    // of their own.
    p2->m_defaultStartWidth = startWidth;
    p2->m_defaultEndWidth = endWidth;
    p2->m_normal = normal;
    p2->m_thickness = r.thickness();
    p2->m_elevation = r.elevation();
  } else if (auto* p3 = dynamic_cast<QeDb3dPolylineImpl*>(polyline->impl())) {
    p3->m_polylineFlags = static_cast<std::uint16_t>(flags & ~0x50);
    p3->m_smoothType = curveType;
  } else if (auto* grid = dynamic_cast<QeDbPolygonMeshImpl*>(polyline->impl())) {
    grid->m_polylineFlags = static_cast<std::uint16_t>(flags);
    grid->m_smoothType = curveType;
    grid->m_mSize = m;
    grid->m_nSize = n;
    grid->m_mDensity = mDensity;
    grid->m_nDensity = nDensity;
  } else {
    // Used when the class created has none of the implementations above. The fields are kept as
    // DXF groups instead; readVertexEntity later reads groups 40 and 41 back as default widths.
    qer12::StandInGroups g;
    g.addDouble(39, r.thickness());
    g.addPoint(10, QeGePoint3d(0.0, 0.0, r.elevation()));
    // The class says the kind bits; the groups keep the others.
    g.addInt16(70, static_cast<std::int16_t>(flags & ~0x58));
    g.addDouble(40, startWidth);
    g.addDouble(41, endWidth);
    g.addVector(210, normal, QeGeVector3d(0.0, 0.0, 1.0));
    g.addInt16(71, m);
    g.addInt16(72, n);
    g.addInt16(73, mDensity);
    g.addInt16(74, nDensity);
    g.addInt16(75, curveType);
    qer12::setStandInGroups(polyline.get(), g.head());
  }
  r.apply(common, polyline.get());
  entity = polyline;
}

void QeDwgR12FileLoader::readVertexEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  const int v = fileVersion();
  // Above version 13 mask bit 14 marks a record that lists the vertices of a face instead of a
  // point.
  const bool faceRecord = v > 13 && r.bit(14);
  QeGePoint3d position(0.0, 0.0, r.elevation());
  // Only version 16 leaves the coordinates out of a face record. In versions 14 and 15 they are
  // still in the stream and have to be read even though a face record has no use for them.
  if (!(v == 16 && r.bit(14))) position = r.planar();
  double startWidth = 0.0, endWidth = 0.0, bulge = 0.0, tangent = 0.0;
  std::int16_t flags = 0;
  bool hasStartWidth = false, hasEndWidth = false;
  if (r.bit(0)) {
    startWidth = r.real();
    hasStartWidth = true;
  }
  if (r.bit(1)) {
    endWidth = r.real();
    hasEndWidth = true;
  }
  if (r.bit(2)) bulge = r.real();
  // Only the low five bits are kept. The bits that tell the kind of vertex are added further down
  // from the class of the parent: 32 for 3D polylines, 64 for polygon meshes and 192 for polyface
  // meshes.
  if (r.bit(3)) flags = static_cast<std::int16_t>(r.int8() & 0x1F);
  if (r.bit(4)) tangent = r.real();
  std::int16_t indexes[4] = {0, 0, 0, 0};
  if (v == 12 || v == 13) {
    // The point is not used, but it has to be read so that the filer ends up behind it.
    if (r.bit(5)) (void)r.point3d();
  } else if (v > 13) {
    // In a face record bits 5 to 8 announce the four vertex indexes one by one, and a missing
    // index stays 0. In other records bit 5 announces a 3D point that is read and dropped.
    if (faceRecord) {
      for (int i = 0; i < 4; ++i)
        if (r.bit(5 + i)) indexes[i] = r.int16();
    } else if (r.bit(5)) {
      (void)r.point3d();
    }
  }

  // The kind follows the polyline the sequence belongs to.
  QeDbObjectPtr parentObject;
  const QeDbEntity* parent = nullptr;
  if (!sequenceParent.isNull()) {
    // The walk may hold the parent open; its class is all that is asked.
    if (sequenceParent.openObject(parentObject, QeDb::kForRead) == 0)
      parent = dynamic_cast<const QeDbEntity*>(parentObject.get());
    else
      parent = dynamic_cast<const QeDbEntity*>(sequenceParent.stub()->object());
  }
  // Without a parent the name is empty, which matches none of the branches for known classes and
  // ends in the last one as a 2D vertex.
  const QeString parentClass = parent ? parent->classDescriptor()->className() : QeString();
  QeDbEntityPtr vertex;
  if (parentClass == u"AcDbPolyFaceMesh") {
    if (faceRecord || (flags & 0xC0) == 0x80) {
      QeSmartPtr<QeDbFaceRecord> record = QeDbFaceRecord::createObject();
      for (int i = 0; i < 4; ++i) record->recordImpl()->m_indices[i] = indexes[i];
      vertex = record;
    } else {
      QeSmartPtr<QeDbPolyFaceMeshVertex> meshVertex = QeDbPolyFaceMeshVertex::createObject();
      meshVertex->vertexImpl()->m_position = position;
      meshVertex->vertexImpl()->m_vertexFlags = static_cast<std::uint8_t>(flags | 192);
      vertex = meshVertex;
    }
  } else if (parentClass == u"AcDb2dPolyline" && QeDb2dVertex::desc()) {
    QeSmartPtr<QeDb2dVertex> v2 = QeDb2dVertex::createObject();
    QeDb2dVertexImpl* v = v2->vertexImpl();
    // A vertex without its own widths takes the polyline's.
    const auto* owner = parent ? dynamic_cast<const QeDb2dPolylineImpl*>(parent->impl()) : nullptr;
    v->m_position = position;
    // hasStartWidth tells a stored width of 0 from a missing one. With a polyline default of 0.5,
    // a vertex that stores 0 keeps 0, while one that stores nothing gets 0.5.
    v->m_startWidth = hasStartWidth || !owner ? startWidth : owner->m_defaultStartWidth;
    v->m_endWidth = hasEndWidth || !owner ? endWidth : owner->m_defaultEndWidth;
    v->m_bulge = bulge;
    v->m_vertexFlags = static_cast<std::uint8_t>(flags);
    v->m_tangent = tangent;
    vertex = v2;
  } else if (parentClass == u"AcDbPolygonMesh" && QeDbPolygonMeshVertex::desc()) {
    QeSmartPtr<QeDbPolygonMeshVertex> vm = QeDbPolygonMeshVertex::createObject();
    vm->vertexImpl()->m_position = position;
    vm->vertexImpl()->m_vertexFlags = static_cast<std::uint8_t>(flags | 64);
    vertex = vm;
  } else if (parentClass == u"AcDb3dPolyline" && QeDb3dPolylineVertex::desc()) {
    QeSmartPtr<QeDb3dPolylineVertex> v3 = QeDb3dPolylineVertex::createObject();
    v3->vertexImpl()->m_position = position;
    v3->vertexImpl()->m_vertexFlags = static_cast<std::uint8_t>(flags | 32);
    vertex = v3;
  } else {
    // Reached for an unknown parent and for a vertex class without a descriptor. The vertex is
    // created by name and its data are kept as DXF groups where it is a placeholder.
    const bool mesh = parentClass == u"AcDbPolygonMesh";
    const bool poly3d = parentClass == u"AcDb3dPolyline";
    vertex = qer12::newEntityOfClass(mesh ? u"AcDbPolygonMeshVertex" : poly3d ? u"AcDb3dPolylineVertex" : u"AcDb2dVertex");
    qer12::StandInGroups g;
    g.addPoint(10, position);
    if (!mesh && !poly3d) {
      // A 2D vertex without its own widths takes the polyline's.
      if (!hasStartWidth && parent) startWidth = qer12::standInDouble(parent, 40);
      if (!hasEndWidth && parent) endWidth = qer12::standInDouble(parent, 41);
      g.addDouble(40, startWidth);
      g.addDouble(41, endWidth);
      g.addDouble(42, bulge);
      g.addInt16(70, flags);
      g.addDouble(50, tangent);
    } else {
      g.addInt16(70, flags);
    }
    qer12::setStandInGroups(vertex.get(), g.head());
  }
  r.apply(common, vertex.get());
  entity = vertex;
}

void QeDwgR12FileLoader::readDimensionEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  const int v = fileVersion();
  // No block is written as -1. Past 32767 the index is unsigned when the
  // table is that large; older writers meant any negative as no block.
  const std::uint16_t blockIndex = std::uint16_t(r.int16());
  QeDbObjectId block;
  // In a table of 40000 blocks the stored value -25537 reads as 39999 and names a block; in a
  // table of 100 blocks the same value means none. 0xFFFF means no block whatever the size of the
  // table.
  if (blockIndex < 0x8000 || (blockIndex != 0xFFFF && blockIndex < r.m_loader.tables[kR12Block].ids.size()))
    block = r.record(kR12Block, blockIndex);
  const QeGePoint2d d0 = r.point2d();
  const QeGePoint3d definition(d0.x, d0.y, v > 11 ? r.real() : r.elevation());
  const QeGePoint2d textPoint = r.point2d();
  QeGePoint2d clonePoint;
  std::uint8_t typeByte = 0;
  QeString userText;
  QeGePoint3d points[4];  // 13 to 16
  double leader = 0.0, rotation = 0.0, horizontal = 0.0, oblique = 0.0, textRotation = 0.0, blockRotation = 0.0;
  QeGeVector3d normal(0.0, 0.0, 1.0);
  bool hasNormal = false;
  QeDbObjectId style;
  if (r.bit(0)) clonePoint = r.point2d();
  if (r.bit(1)) typeByte = r.int8();
  if (r.bit(2)) userText = r.text();
  // Bits 3 to 5 announce points[0] to points[2], the DXF points 13 to 15. A point whose bit is
  // clear takes nothing from the stream, so the bits must be tested in this order.
  for (int i = 0; i < 3; ++i) {
    if (!r.bit(3 + i)) continue;
    const QeGePoint2d p = r.point2d();
    points[i] = QeGePoint3d(p.x, p.y, v > 11 ? r.real() : r.elevation());
  }
  // The fourth point is stored without a z and lies at the elevation, in the plane of the
  // dimension.
  if (r.bit(6)) points[3] = r.planar();
  if (r.bit(7)) leader = r.real();
  if (r.bit(8)) rotation = r.real();
  // Versions 12 and 13 use only bits 13 and 14 of the upper part of the mask. Later versions use
  // bits 9 to 15, and versions up to 11 have none of these fields.
  if (v == 12 || v == 13) {
    if (r.bit(13)) horizontal = r.real();
    if (r.bit(14)) {
      normal = r.vector();
      hasNormal = true;
    }
  } else if (v > 13) {
    if (r.bit(9)) oblique = r.real();
    if (r.bit(10)) textRotation = r.real();
    // Read and dropped; leaving it out would make the block rotation take this value.
    if (r.bit(11)) (void)r.real();
    if (r.bit(12)) blockRotation = r.real();
    if (r.bit(13)) horizontal = r.real();
    if (r.bit(14)) {
      normal = r.vector();
      hasNormal = true;
    }
    if (r.bit(15)) style = r.record(kR12DimStyle, r.int16());
  }
  // The low five bits hold the type and the upper three are flags used further down. A byte of
  // 0xA0 is a rotated dimension (type 0) with 0x80, text placed by the user, and 0x20, a block
  // referenced once. Types above 6 raise eQeInvalidIndex before an entity is made, as
  // kDimensionClasses ends there.
  const int type = typeByte & 0x1F;
  if (type > 6) throw QeError(eQeInvalidIndex);
  QeDbEntityPtr made = qer12::newEntityOfClass(kDimensionClasses[type]);
  auto* dimension = dynamic_cast<QeDbDimension*>(made.get());
  if (!dimension) QeThrowNotThatKindOfClass(made->classDescriptor(), QeDbDimension::desc());
  // The cast is unchecked: it relies on each class in kDimensionClasses having a
  // QeDbDimensionPointsImpl behind it, and a class added there must keep to that.
  auto* d = static_cast<QeDbDimensionPointsImpl*>(dimension->dimensionImpl());
  if (hasNormal) d->m_normal = v > 13 ? r.checkedNormal(normal, dimension) : normal;
  d->m_blockId = block;
  d->m_definitionPoint = definition;
  d->m_textPosition = textPoint;
  d->m_elevation = r.elevation();
  {
    QeGePoint3d p(clonePoint.x, clonePoint.y, r.elevation());
    // The insertion point is kept as a 2D point in the plane of the dimension, so the normal must
    // be set before this step.
    if (qer12::isOffWorldZ(d->m_normal)) p.transformBy(QeGeMatrix3d::worldToPlane(d->m_normal));
    d->m_blockInsertionPoint = QeGePoint2d(p.x, p.y);
  }
  d->m_singleReferenceBlock = (typeByte & 0x20) != 0;
  d->m_ordinateTypeFlag = (typeByte & 0x40) != 0;
  d->m_textUserPositioned = (typeByte & 0x80) != 0;
  d->m_userText = userText;
  d->m_horizontalDirection = horizontal;
  d->m_textRotation = textRotation;
  d->m_blockRotation = blockRotation;
  switch (type) {
    case 0:
    case 1:
      d->m_points[0] = points[0];
      d->m_points[1] = points[1];
      d->m_obliqueAngle = oblique;
      // Only a rotated dimension has a rotation. Radial and diametric dimensions put their leader
      // length into the same member, so its meaning depends on the class.
      if (type == 0) d->m_value1 = rotation;
      break;
    case 2:
      // ownPoint is asked by DXF group code, 13 to 15 here and 16 for the arc point, and a null
      // answer leaves that point out.
      for (int i = 0; i < 3; ++i)
        if (QeGePoint3d* own = d->ownPoint(13 + i)) *own = points[i];
      if (QeGePoint3d* arc = d->ownPoint(16)) {
        *arc = points[3];
        // The arc point was read in the plane of the dimension, while the other points are stored
        // as they were read.
        if (qer12::isOffWorldZ(d->m_normal)) arc->transformBy(QeGeMatrix3d::planeToWorld(d->m_normal));
      }
      break;
    case 5:
      for (int i = 0; i < 3; ++i)
        if (QeGePoint3d* own = d->ownPoint(13 + i)) *own = points[i];
      break;
    case 3:
    case 4:
      // Of the points read, these two kinds use only the one of group 15.
      if (QeGePoint3d* own = d->ownPoint(15)) *own = points[2];
      d->m_value1 = leader;
      break;
    case 6:
      for (int i = 0; i < 2; ++i)
        if (QeGePoint3d* own = d->ownPoint(13 + i)) *own = points[i];
      break;
  }
  // Without a style of its own a dimension follows the drawing's first.
  if (style.isNull()) {
    if (QeDbDatabase* db = database()) style = qedbFirstDimStyleId(db);
  }
  d->m_dimStyleId = style;
  r.apply(common, dimension);
  entity = made;
}

void QeDwgR12FileLoader::readViewportEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  const QeGePoint3d centre = r.point3d();
  const double width = r.real();
  const double height = r.real();
  const std::int16_t number = r.int16();
  QeSmartPtr<QeDbViewport> viewport = QeDbViewport::createObject();
  // Release 12 has no UCS per viewport (as its DXF reader takes it).
  viewport->viewportImpl()->ucsPerViewport = 0;
  viewport->setCenterPoint(centre);
  viewport->setWidth(width);
  viewport->setHeight(height);
  // Has to come before the search below, which stores the viewport's object id in its VX record.
  r.apply(common, viewport.get());
  entity = viewport;

  // The VX record written for this record names it by its start offset.
  for (const VxEntry& vx : vxEntries) {
    // Entries without a record id are passed over. The first usable match ends the search, whether
    // or not its record can be opened.
    if (vx.viewportOffset != static_cast<std::int32_t>(recordStart) || vx.id.isNull()) continue;
    QeDbObjectPtr object;
    if (vx.id.openObject(object, QeDb::kForWrite) != 0) break;
    auto* record = dynamic_cast<QeDbVXTableRecord*>(object.get());
    if (!record) break;
    // The link is set on both sides, so either object can be found from the other.
    viewport->viewportImpl()->vxTableRecordId = vx.id;
    record->vxImpl()->m_viewportId = viewport->objectId();
    // The name read with the record is the number of the record linked to it.
    const std::string linkText = record->vxImpl()->getName().toUtf8();
    const std::vector<QeDbObjectId>& vxIds = tables[kR12Vx].ids;
    if (!linkText.empty() && linkText.size() < 6 &&
        linkText.find_first_not_of("0123456789") == std::string::npos) {
      // A name of "12" links to vxIds[12] if the table is long enough. The test above admits at
      // most five digits, so the value cannot exceed 99999 and stoul cannot fail. A record is not
      // linked to itself.
      const std::size_t linked = std::stoul(linkText);
      if (linked < vxIds.size() && vxIds[linked] != vx.id) record->vxImpl()->m_hardRefId = vxIds[linked];
    }
    // The link number has served its purpose, so the record gets its real name: "1" for viewport
    // number 1 and an empty one for the others.
    record->vxImpl()->setNameRaw(number == 1 ? QeString(u"1") : QeString());
    if (number == cvport) {
      if (QeDbDatabase* db = database()) QeDbDatabaseImpl::getImpl(db)->m_currentVxRecordId = vx.id;
    }
    if (record->isActive()) viewport->setOn();
    break;
  }
}

void QeDwgR12FileLoader::readBlockBeginEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  const QeGePoint3d base = r.planar();
  // This value and the second string below are not used, but they are read so that the next field
  // and the next record start at the right place.
  if (fileVersion() > QeDbVersion::kAC1004 && r.bit(0)) (void)r.real();
  QeString xrefPath;
  if (fileVersion() > QeDbVersion::kAC1006) {
    if (r.bit(1)) xrefPath = r.text();
    if (r.bit(2)) (void)r.text();
  }
  QeDbEntityPtr begin = qer12::newEntityOfClass(u"AcDbBlockBegin");
  // Gives the entity its object id, which the block record needs below.
  r.apply(common, begin.get());
  QeDbObjectPtr object;
  // The base point and the xref path belong to the block record, not to this entity. If no owner
  // is set or it cannot be opened, the two are dropped and the entity is still returned.
  if (!secondaryOwner.isNull() && secondaryOwner.openObject(object, QeDb::kForWrite) == 0) {
    if (auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get())) {
      qedbblock::setOrigin(record, base);
      if (!xrefPath.isEmpty()) qedbblock::setXrefPath(record, xrefPath);
      qedbBlockImpl(record)->blockBegin = begin->objectId();
      begin->setOwnerId(record->objectId());
    }
  }
  entity = begin;
}

// The closing half of readBlockBeginEntity. The record has no fields of its own, so after the
// common part only the link with the block record is set, again once apply has given the entity an
// id.
void QeDwgR12FileLoader::readBlockEndEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity) {
  Reader r(*this, filer);
  const Common common = r.readCommon();
  QeDbEntityPtr end = qer12::newEntityOfClass(u"AcDbBlockEnd");
  r.apply(common, end.get());
  QeDbObjectPtr object;
  if (!secondaryOwner.isNull() && secondaryOwner.openObject(object, QeDb::kForWrite) == 0) {
    if (auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get())) {
      qedbBlockImpl(record)->blockEnd = end->objectId();
      end->setOwnerId(record->objectId());
    }
  }
  entity = end;
}
