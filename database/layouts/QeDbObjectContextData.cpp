#include "database/layouts/QeDbObjectContextData.h"

#include <algorithm>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/layouts/QeDbScale.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

QeDbAnnotScaleObjectContextDataImpl* frameOf(const QeDbObject* o) {
  return static_cast<const QeDbObjectContextData*>(o)->dataImpl();
}
QeDbMTextScaleContextDataImpl* mtextOf(const QeDbObject* o) {
  return static_cast<const QeDbMTextScaleContextData*>(o)->mtextImpl();
}

// The scale object of an id, open for read; null when it does not open,
// 63 when it is no scale.
QeDbScalePtr openScale(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0 || !object) return QeDbScalePtr();
  QeDbScalePtr scale = QeDbScalePtr::cast(object.get());
  if (!scale) throw QeError(eQeNotThatKindOfClass);
  return scale;
}

// Files of 2010 and later carry layout version 4; older ones at most 3.
const QeDbFieldHook kDxfVersionHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { frameOf(o)->m_version = f->rdInt16(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      QeDbAnnotScaleObjectContextDataImpl* d = frameOf(o);
      const std::int16_t version = f->dwgVersion() > 27 ? std::int16_t(4) : std::min<std::int16_t>(d->m_version, 3);
      d->m_version = version;
      f->wrInt16(70, version);
    }};

// Column settings follow only for columns; the heights only for columns of
// their own height. The count is checked against the heights before
// anything is written, so a bad count leaves the stream untouched.
const QeDbFieldHook kDwgColumnsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbMTextScaleContextDataImpl* d = mtextOf(o);
      d->m_columnHeights.clear();
      if (d->m_columnType == 0) return;
      d->m_columnCount = f->rdInt32();
      d->m_columnWidth = f->rdDouble();
      d->m_columnGutter = f->rdDouble();
      d->m_columnAutoHeight = f->rdBool();
      d->m_columnFlowReversed = f->rdBool();
      if (d->m_columnType != 2 || d->m_columnAutoHeight) return;
      const int count = qedbFieldCheckedCount(d->m_columnCount, f->bytesRemaining(), 1);
      d->m_columnHeights.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) d->m_columnHeights.push_back(f->rdDouble());
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbMTextScaleContextDataImpl* d = mtextOf(o);
      if (d->m_columnType == 0) return;
      const bool heights = d->m_columnType == 2 && !d->m_columnAutoHeight;
      if (heights && (d->m_columnCount < 0 || static_cast<std::size_t>(d->m_columnCount) > d->m_columnHeights.size()))
        throw QeError(eQeInvalidIndex);
      f->wrInt32(d->m_columnCount);
      f->wrDouble(d->m_columnWidth);
      f->wrDouble(d->m_columnGutter);
      f->wrBool(d->m_columnAutoHeight);
      f->wrBool(d->m_columnFlowReversed);
      if (!heights) return;
      for (int i = 0; i < d->m_columnCount; ++i) f->wrDouble(d->m_columnHeights[static_cast<std::size_t>(i)]);
    }};

const QeDbFieldHook kDxfColumnsOutHook{
    nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbMTextScaleContextDataImpl* d = mtextOf(o);
      if (d->m_columnType == 0) return;
      f->wrInt16(72, static_cast<std::int16_t>(d->m_columnCount));
      f->wrDouble(44, d->m_columnWidth);
      f->wrDouble(45, d->m_columnGutter);
      f->wrInt16(73, d->m_columnAutoHeight ? 1 : 0);
      f->wrInt16(74, d->m_columnFlowReversed ? 1 : 0);
      if (d->m_columnAutoHeight) return;
      for (double height : d->m_columnHeights) f->wrDouble(46, height);
    }};

void readColumnGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
  QeDbMTextScaleContextDataImpl* d = mtextOf(o);
  switch (code) {
    case 72: d->m_columnCount = f->rdInt16(); break;
    case 44: d->m_columnWidth = f->rdDouble(); break;
    case 45: d->m_columnGutter = f->rdDouble(); break;
    case 73: d->m_columnAutoHeight = f->rdInt16() == 1; break;
    case 74: d->m_columnFlowReversed = f->rdInt16() == 1; break;
    case 46:
      // A file cannot make more heights than it has groups.
      d->m_columnHeights.push_back(f->rdDouble());
      break;
    default: break;
  }
}
const QeDbFieldHook kDxfColumnGroupHook{nullptr, nullptr, readColumnGroup};

const QeDbFieldHook kDxfColumnsStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  mtextOf(o)->m_columnHeights.clear();
}};

// Heights missing from the file take the defined height.
const QeDbFieldHook kDxfColumnsFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  QeDbMTextScaleContextDataImpl* d = mtextOf(o);
  if (d->m_columnType == 0 || d->m_columnAutoHeight || d->m_columnCount < 0) return;
  if (d->m_columnHeights.size() != static_cast<std::size_t>(d->m_columnCount))
    d->m_columnHeights.resize(static_cast<std::size_t>(d->m_columnCount), d->m_definedHeight);
}};

}  // namespace

QE_RX_DEFINE_MEMBERS(QeDbObjectContextData, QeDbObject, u"QeDbObjectContextData", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS_EX(QeDbAnnotScaleObjectContextData, QeDbObjectContextData, u"AcDbAnnotScaleObjectContextData",
                        (qedbMakeWithImpl<QeDbAnnotScaleObjectContextData, QeDbAnnotScaleObjectContextDataImpl>), 27, 0, 0x481,
                        u"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80)
QE_RX_DEFINE_MEMBERS_EX(QeDbTextObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbTextObjectContextData",
                        (qedbMakeWithImpl<QeDbTextObjectContextData, QeDbTextObjectContextDataImpl>), 27, 0, 0x481,
                        u"ACDB_TEXTOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80)
QE_RX_DEFINE_MEMBERS_EX(QeDbMTextScaleContextData, QeDbAnnotScaleObjectContextData, u"AcDbMTextObjectContextData",
                        (qedbMakeWithImpl<QeDbMTextScaleContextData, QeDbMTextScaleContextDataImpl>), 27, 0, 0x481,
                        u"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80)
QE_RX_DEFINE_MEMBERS_EX(QeDbBlkRefObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbBlkRefObjectContextData",
                        (qedbMakeWithImpl<QeDbBlkRefObjectContextData, QeDbBlkRefObjectContextDataImpl>), 27, 0, 0x481,
                        u"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80)
QE_RX_DEFINE_MEMBERS_EX(QeDbFcfObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbFcfObjectContextData",
                        (qedbMakeWithImpl<QeDbFcfObjectContextData, QeDbFcfObjectContextDataImpl>), 27, 0, 0x481,
                        u"ACDB_FCFOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80)

void qedbContextDataInitClasses() {
  QeDbObjectContextData::rxInit();
  QeDbAnnotScaleObjectContextData::rxInit();
  QeDbTextObjectContextData::rxInit();
  QeDbMTextScaleContextData::rxInit();
  QeDbBlkRefObjectContextData::rxInit();
  QeDbFcfObjectContextData::rxInit();
  qedbMLeaderContextDataInitClasses();
}

void qedbContextDataUninitClasses() {
  qedbMLeaderContextDataUninitClasses();
  QeDbFcfObjectContextData::rxUninit();
  QeDbBlkRefObjectContextData::rxUninit();
  QeDbMTextScaleContextData::rxUninit();
  QeDbTextObjectContextData::rxUninit();
  QeDbAnnotScaleObjectContextData::rxUninit();
  QeDbObjectContextData::rxUninit();
}

// ---------------------------------------------------------------------------
// Base

QeDbObjectContext* QeDbObjectContextData::context() const {
  checkOpenForRead();
  QeDbAnnotScaleObjectContextDataImpl* d = dataImpl();
  if (d->m_context) return d->m_context.get();
  QeDbScalePtr scale = openScale(d->m_scaleId);
  if (!scale) return nullptr;
  QeDbDatabase* db = d->m_scaleId.database();
  QeSmartPtr<QeDbObjectContextManager> manager = db ? db->objectContextManager() : QeSmartPtr<QeDbObjectContextManager>();
  QeDbObjectContextCollectionPtr scales =
      manager ? manager->contextCollection(QeString(kQeDbAnnotationScales)) : QeDbObjectContextCollectionPtr();
  if (scales) d->m_context = scales->getContext(scale->scaleImpl()->m_data.name);
  return d->m_context.get();
}

bool QeDbObjectContextData::matchesContext(const QeDbObjectContext* other) const {
  const auto* mine = dynamic_cast<const QeDbAnnotationScale*>(context());
  const auto* theirs = dynamic_cast<const QeDbAnnotationScale*>(other);
  return mine && theirs && mine->scaleId() == theirs->scaleId();
}

void QeDbObjectContextData::setContext(QeDbObjectContext* newContext) {
  if (!newContext) throw QeError(eQeInvalidInput);
  QeDbAnnotScaleObjectContextDataImpl* d = dataImpl();
  if (d->m_context.get() != newContext) d->m_context = QeDbObjectContextPtr(newContext);
  if (const auto* scale = dynamic_cast<const QeDbAnnotationScale*>(newContext)) d->m_scaleId = scale->scaleId();
}

void QeDbObjectContextData::releaseContext() { dataImpl()->m_context.release(); }

const QeDbFieldList& QeDbObjectContextData::frameDwgFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::value("class version", T::kInt16, K::kBS, -1, QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_version)),
      qefw::value("default", T::kBool, K::kB, -1, QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_isDefault)),
      qefw::in(qefwband::kNotFile, qefw::value("in memory", T::kBool, K::kB, -1,
                                               QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_inMemory))),
      qefw::value("scale", T::kId, K::kHardPointer, -1, QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_scaleId)),
  };
  static const QeDbFieldList list{"AcDbObjectContextData", steps};
  return list;
}

const QeDbFieldList& QeDbObjectContextData::frameDxfFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbObjectContextData"),
      qefw::hook("class version", kDxfVersionHook, 70),
      qefw::value("default", T::kBool, K::kNone, 290, QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_isDefault)),
      qefw::subclass(u"AcDbAnnotScaleObjectContextData"),
      qefw::value("scale", T::kId, K::kNone, 340, QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_scaleId)),
  };
  static const QeDbFieldList list{"AcDbObjectContextData", steps};
  return list;
}

void QeDbObjectContextData::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  const QeDbFieldList* own = ownDwgFields();
  qedbFieldsReadDwg(own ? *own : frameDwgFields(), this, filer);
}

void QeDbObjectContextData::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  const QeDbFieldList* own = ownDwgFields();
  qedbFieldsWriteDwg(own ? *own : frameDwgFields(), this, filer);
}

int QeDbObjectContextData::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  const QeDbFieldList* own = ownDxfFields();
  qedbFieldsReadDxf(own ? *own : frameDxfFields(), this, filer);
  return 0;
}

void QeDbObjectContextData::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  const QeDbFieldList* own = ownDxfFields();
  qedbFieldsWriteDxf(own ? *own : frameDxfFields(), this, filer);
}

bool QeDbAnnotScaleObjectContextData::isDefault() const {
  checkOpenForRead();
  return dataImpl()->m_isDefault;
}
void QeDbAnnotScaleObjectContextData::setIsDefault(bool isDefault) {
  checkOpenForWrite();
  dataImpl()->m_isDefault = isDefault;
}
QeDbObjectId QeDbAnnotScaleObjectContextData::scaleId() const {
  checkOpenForRead();
  return dataImpl()->m_scaleId;
}
std::int16_t QeDbAnnotScaleObjectContextData::classVersion() const {
  checkOpenForRead();
  return dataImpl()->m_version;
}
int QeDbAnnotScaleObjectContextData::scaleFactor(double& factor) const {
  checkOpenForRead();
  QeDbScalePtr scale = openScale(dataImpl()->m_scaleId);
  if (!scale) return eQeNullObjectPointer;
  const QeDbAnnotationScaleData& data = scale->scaleImpl()->m_data;
  factor = qedbScaleFactorOf(data.paperUnits, data.drawingUnits);
  return 0;
}

// ---------------------------------------------------------------------------
// Text

#define QETX_MEMBER(member) QEFW_MEMBER(QeDbTextObjectContextData, textImpl, member)

QeGePoint2d QeDbTextObjectContextData::alignmentPoint() const {
  checkOpenForRead();
  return textImpl()->m_alignmentPoint;
}
std::int16_t QeDbTextObjectContextData::horizontalMode() const {
  checkOpenForRead();
  return textImpl()->m_horizontalMode;
}
QeGePoint2d QeDbTextObjectContextData::position() const {
  checkOpenForRead();
  return textImpl()->m_position;
}
double QeDbTextObjectContextData::rotation() const {
  checkOpenForRead();
  return textImpl()->m_rotation;
}
void QeDbTextObjectContextData::setAlignmentPoint(const QeGePoint2d& point) {
  checkOpenForWrite();
  textImpl()->m_alignmentPoint = point;
}
void QeDbTextObjectContextData::setHorizontalMode(std::int16_t mode) {
  checkOpenForWrite();
  textImpl()->m_horizontalMode = mode;
}
void QeDbTextObjectContextData::setPosition(const QeGePoint2d& point) {
  checkOpenForWrite();
  textImpl()->m_position = point;
}
void QeDbTextObjectContextData::setRotation(double rotation) {
  checkOpenForWrite();
  textImpl()->m_rotation = rotation;
}

const QeDbFieldList* QeDbTextObjectContextData::ownDwgFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDwgFields()),
      qefw::value("horizontal mode", T::kInt16, K::kBS, -1, QETX_MEMBER(m_horizontalMode)),
      qefw::value("rotation", T::kDouble, K::kBD, -1, QETX_MEMBER(m_rotation)),
      qefw::value("position", T::kPoint2d, K::k2RD, -1, QETX_MEMBER(m_position)),
      qefw::value("alignment point", T::kPoint2d, K::k2RD, -1, QETX_MEMBER(m_alignmentPoint)),
  };
  static const QeDbFieldList list{"AcDbTextObjectContextData", steps};
  return &list;
}

const QeDbFieldList* QeDbTextObjectContextData::ownDxfFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDxfFields()),
      qefw::value("horizontal mode", T::kInt16, K::kNone, 70, QETX_MEMBER(m_horizontalMode)),
      qefw::value("rotation", T::kAngle, K::kNone, 50, QETX_MEMBER(m_rotation)),
      qefw::value("position", T::kPoint2d, K::kNone, 10, QETX_MEMBER(m_position)),
      qefw::value("alignment point", T::kPoint2d, K::kNone, 11, QETX_MEMBER(m_alignmentPoint)),
  };
  static const QeDbFieldList list{"AcDbTextObjectContextData", steps};
  return &list;
}

// ---------------------------------------------------------------------------
// Multiline text

#define QEMT_MEMBER(member) QEFW_MEMBER(QeDbMTextScaleContextData, mtextImpl, member)

QeGeVector3d QeDbMTextScaleContextData::direction() const {
  checkOpenForRead();
  return mtextImpl()->m_direction;
}
void QeDbMTextScaleContextData::setDirection(const QeGeVector3d& direction) {
  checkOpenForWrite();
  mtextImpl()->m_direction = direction;
}
QeGePoint3d QeDbMTextScaleContextData::location() const {
  checkOpenForRead();
  return mtextImpl()->m_location;
}
void QeDbMTextScaleContextData::setLocation(const QeGePoint3d& location) {
  checkOpenForWrite();
  mtextImpl()->m_location = location;
}
int QeDbMTextScaleContextData::attachment() const {
  checkOpenForRead();
  return mtextImpl()->m_attachment;
}
void QeDbMTextScaleContextData::setAttachment(int attachment) {
  checkOpenForWrite();
  mtextImpl()->m_attachment = static_cast<std::uint8_t>(attachment);
}
int QeDbMTextScaleContextData::columnType() const {
  checkOpenForRead();
  return mtextImpl()->m_columnType;
}
void QeDbMTextScaleContextData::setColumnType(int type) {
  checkOpenForWrite();
  mtextImpl()->m_columnType = type;
}
int QeDbMTextScaleContextData::columnCount() const {
  checkOpenForRead();
  return mtextImpl()->m_columnCount;
}
void QeDbMTextScaleContextData::setColumnCount(std::int16_t count) {
  checkOpenForWrite();
  mtextImpl()->m_columnCount = count;
}
bool QeDbMTextScaleContextData::columnAutoHeight() const {
  checkOpenForRead();
  return mtextImpl()->m_columnAutoHeight;
}
void QeDbMTextScaleContextData::setColumnAutoHeight(bool on) {
  checkOpenForWrite();
  mtextImpl()->m_columnAutoHeight = on;
}
double QeDbMTextScaleContextData::columnHeight(int index) const {
  checkOpenForRead();
  const std::vector<double>& heights = mtextImpl()->m_columnHeights;
  if (index < 0 || static_cast<std::size_t>(index) >= heights.size()) throw QeError(eQeInvalidIndex);
  return heights[static_cast<std::size_t>(index)];
}
void QeDbMTextScaleContextData::setColumnHeight(int index, double height) {
  checkOpenForWrite();
  std::vector<double>& heights = mtextImpl()->m_columnHeights;
  if (index < 0 || static_cast<std::size_t>(index) >= heights.size()) throw QeError(eQeInvalidIndex);
  heights[static_cast<std::size_t>(index)] = height;
}
void QeDbMTextScaleContextData::setColumnHeights(const std::vector<double>& heights) {
  checkOpenForWrite();
  mtextImpl()->m_columnHeights = heights;
}

const QeDbFieldList* QeDbMTextScaleContextData::ownDwgFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDwgFields()),
      qefw::value("attachment", T::kUInt8, K::kBL, -1, QEMT_MEMBER(m_attachment)),
      qefw::value("direction", T::kVector3d, K::k3BD, -1, QEMT_MEMBER(m_direction)),
      qefw::value("location", T::kPoint3d, K::k3BD, -1, QEMT_MEMBER(m_location)),
      qefw::value("reference width", T::kDouble, K::kBD, -1, QEMT_MEMBER(m_referenceWidth)),
      qefw::value("defined height", T::kDouble, K::kBD, -1, QEMT_MEMBER(m_definedHeight)),
      qefw::value("actual width", T::kDouble, K::kBD, -1, QEMT_MEMBER(m_actualWidth)),
      qefw::value("actual height", T::kDouble, K::kBD, -1, QEMT_MEMBER(m_actualHeight)),
      qefw::value("column type", T::kInt32, K::kBL, -1, QEMT_MEMBER(m_columnType)),
      qefw::hook("columns", kDwgColumnsHook),
  };
  static const QeDbFieldList list{"AcDbMTextObjectContextData", steps};
  return &list;
}

const QeDbFieldList* QeDbMTextScaleContextData::ownDxfFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDxfFields()),
      qefw::start("columns", kDxfColumnsStartHook),
      qefw::value("attachment", T::kUInt8, K::kNone, 70, QEMT_MEMBER(m_attachment)),
      qefw::value("direction", T::kVector3d, K::kNone, 10, QEMT_MEMBER(m_direction)),
      qefw::value("location", T::kPoint3d, K::kNone, 11, QEMT_MEMBER(m_location)),
      qefw::value("reference width", T::kDouble, K::kNone, 40, QEMT_MEMBER(m_referenceWidth)),
      qefw::value("defined height", T::kDouble, K::kNone, 41, QEMT_MEMBER(m_definedHeight)),
      qefw::value("actual width", T::kDouble, K::kNone, 42, QEMT_MEMBER(m_actualWidth)),
      qefw::value("actual height", T::kDouble, K::kNone, 43, QEMT_MEMBER(m_actualHeight)),
      qefw::value("column type", T::kInt32, K::kNone, 71, QEMT_MEMBER(m_columnType)),
      qefw::hook("columns", kDxfColumnsOutHook),
      qefw::hook("column count", kDxfColumnGroupHook, 72),
      qefw::hook("column width", kDxfColumnGroupHook, 44),
      qefw::hook("column gutter", kDxfColumnGroupHook, 45),
      qefw::hook("auto height", kDxfColumnGroupHook, 73),
      qefw::hook("flow reversed", kDxfColumnGroupHook, 74),
      qefw::hook("column height", kDxfColumnGroupHook, 46),
      qefw::finish("column heights", kDxfColumnsFinishHook),
  };
  static const QeDbFieldList list{"AcDbMTextObjectContextData", steps};
  return &list;
}

// ---------------------------------------------------------------------------
// Block reference

#define QEBK_MEMBER(member) QEFW_MEMBER(QeDbBlkRefObjectContextData, blkRefImpl, member)

QeGePoint3d QeDbBlkRefObjectContextData::position() const {
  checkOpenForRead();
  return blkRefImpl()->m_position;
}
double QeDbBlkRefObjectContextData::rotation() const {
  checkOpenForRead();
  return blkRefImpl()->m_rotation;
}
void QeDbBlkRefObjectContextData::scaleFactors(double& x, double& y, double& z) const {
  checkOpenForRead();
  x = blkRefImpl()->m_scaleX;
  y = blkRefImpl()->m_scaleY;
  z = blkRefImpl()->m_scaleZ;
}
void QeDbBlkRefObjectContextData::setPosition(const QeGePoint3d& position) {
  checkOpenForWrite();
  blkRefImpl()->m_position = position;
}
void QeDbBlkRefObjectContextData::setRotation(double rotation) {
  checkOpenForWrite();
  blkRefImpl()->m_rotation = rotation;
}
void QeDbBlkRefObjectContextData::setScaleFactors(double x, double y, double z) {
  checkOpenForWrite();
  blkRefImpl()->m_scaleX = x;
  blkRefImpl()->m_scaleY = y;
  blkRefImpl()->m_scaleZ = z;
}

const QeDbFieldList* QeDbBlkRefObjectContextData::ownDwgFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDwgFields()),
      qefw::value("rotation", T::kDouble, K::kBD, -1, QEBK_MEMBER(m_rotation)),
      qefw::value("position", T::kPoint3d, K::k3BD, -1, QEBK_MEMBER(m_position)),
      qefw::value("x scale", T::kDouble, K::kBD, -1, QEBK_MEMBER(m_scaleX)),
      qefw::value("y scale", T::kDouble, K::kBD, -1, QEBK_MEMBER(m_scaleY)),
      qefw::value("z scale", T::kDouble, K::kBD, -1, QEBK_MEMBER(m_scaleZ)),
  };
  static const QeDbFieldList list{"AcDbBlkRefObjectContextData", steps};
  return &list;
}

const QeDbFieldList* QeDbBlkRefObjectContextData::ownDxfFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDxfFields()),
      qefw::value("rotation", T::kAngle, K::kNone, 50, QEBK_MEMBER(m_rotation)),
      qefw::value("position", T::kPoint3d, K::kNone, 10, QEBK_MEMBER(m_position)),
      qefw::value("x scale", T::kDouble, K::kNone, 41, QEBK_MEMBER(m_scaleX)),
      qefw::value("y scale", T::kDouble, K::kNone, 42, QEBK_MEMBER(m_scaleY)),
      qefw::value("z scale", T::kDouble, K::kNone, 43, QEBK_MEMBER(m_scaleZ)),
  };
  static const QeDbFieldList list{"AcDbBlkRefObjectContextData", steps};
  return &list;
}

// ---------------------------------------------------------------------------
// Tolerance frame

#define QEFC_MEMBER(member) QEFW_MEMBER(QeDbFcfObjectContextData, fcfImpl, member)

QeGeVector3d QeDbFcfObjectContextData::direction() const {
  checkOpenForRead();
  return fcfImpl()->m_direction;
}
QeGePoint3d QeDbFcfObjectContextData::location() const {
  checkOpenForRead();
  return fcfImpl()->m_location;
}
void QeDbFcfObjectContextData::setDirection(const QeGeVector3d& direction) {
  checkOpenForWrite();
  fcfImpl()->m_direction = direction;
}
void QeDbFcfObjectContextData::setLocation(const QeGePoint3d& location) {
  checkOpenForWrite();
  fcfImpl()->m_location = location;
}
void QeDbFcfObjectContextData::transformBy(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  fcfImpl()->m_location.transformBy(matrix);
  fcfImpl()->m_direction.transformBy(matrix);
}

const QeDbFieldList* QeDbFcfObjectContextData::ownDwgFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDwgFields()),
      qefw::value("location", T::kPoint3d, K::k3BD, -1, QEFC_MEMBER(m_location)),
      qefw::value("direction", T::kVector3d, K::k3BD, -1, QEFC_MEMBER(m_direction)),
  };
  static const QeDbFieldList list{"AcDbFcfObjectContextData", steps};
  return &list;
}

const QeDbFieldList* QeDbFcfObjectContextData::ownDxfFields() const {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDxfFields()),
      qefw::value("location", T::kPoint3d, K::kNone, 10, QEFC_MEMBER(m_location)),
      qefw::value("direction", T::kVector3d, K::kNone, 11, QEFC_MEMBER(m_direction)),
  };
  static const QeDbFieldList list{"AcDbFcfObjectContextData", steps};
  return &list;
}
