/*
 * Keeps how an annotative entity looks at one scale and carries that between the entity and DWG or
 * DXF files. copyFromEntity fills the data from an entity and applyToEntity puts it back,
 * converting text heights by the ratio of the two scales. Filing walks step lists that open with a
 * common frame (version, default mark, scale id) and continue with the values of the kind; hooks
 * handle the parts whose presence depends on earlier values. The scale id is what gets filed, and
 * the context object is looked up from it on demand.
 */
#include "database/layouts/QeDbObjectContextData.h"

#include <algorithm>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldListKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbText.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbHatchContextData.h"
#include "database/layouts/QeDbScale.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeMatrix3d.h"
#include <cmath>
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// Gives a changeable impl even for a const object, which the DXF version hook relies on when it
// stores the version it writes. The cast is unchecked, so the object must be context data.
QeDbAnnotScaleObjectContextDataImpl* frameOf(const QeDbObject* o) {
  return static_cast<const QeDbObjectContextData*>(o)->dataImpl();
}
QeDbMTextObjectContextDataImpl* mtextOf(const QeDbObject* o) {
  return static_cast<const QeDbMTextObjectContextData*>(o)->mtextImpl();
}

// The scale object of an id, open for read; null when it does not open,
// eQeNotThatKindOfClass when it is no scale.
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
      // The written version is also stored back in the object. For a target after AC1021 it
      // becomes 4; for AC1021 or earlier a stored 4 becomes 3, while a stored 2 stays 2.
      QeDbAnnotScaleObjectContextDataImpl* d = frameOf(o);
      const std::int16_t version = f->dwgVersion() > QeDbVersion::kAC1021 ? std::int16_t(4) : std::min<std::int16_t>(d->m_version, 3);
      d->m_version = version;
      f->wrInt16(70, version);
    }};

// The scale subclass opens with its scale: anything else there (its end
// included) is a bad sequence.
const QeDbFieldHook kDxfScaleFirstHook{
    nullptr, nullptr,
    [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      if (f->atSubclassDataEnd() || f->atEOF()) throw QeError(eQeBadDxfSequence);
      // The code is only looked at and then put back, because the scale step that follows has to
      // read the same group as its value.
      const int code = f->nextItem();
      f->pushBackItem();
      if (code != 340) throw QeError(eQeBadDxfSequence);
    },
    nullptr};

// Column settings follow only for columns; the heights only for columns of
// their own height. The count is checked against the heights before
// anything is written, so a bad count leaves the stream untouched.
// The column settings in both forms; DXF reads them as values.
const QeDbFieldHook kColumnsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbMTextObjectContextDataImpl* d = mtextOf(o);
      // Cleared before anything else, so an object that is read again does not keep heights from
      // its earlier state.
      d->m_columnHeights.clear();
      // Type 0 has no further fields in the stream. The writer stops at the same test, and the two
      // must stay alike or every later field is read from the wrong place.
      if (d->m_columnType == 0) return;
      d->m_columnCount = f->rdInt32();
      d->m_columnWidth = f->rdDouble();
      d->m_columnGutter = f->rdDouble();
      d->m_columnAutoHeight = f->rdBool();
      d->m_columnFlowReversed = f->rdBool();
      // Heights follow for type 2 with automatic height off, which is the same condition the
      // writer calls heights.
      if (d->m_columnType != 2 || d->m_columnAutoHeight) return;
      // The count comes from the file, so it is held against the bytes left before it decides how
      // much memory to reserve.
      const int count = qedbFieldCheckedCount(d->m_columnCount, f->bytesRemaining(), 1);
      d->m_columnHeights.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) d->m_columnHeights.push_back(f->rdDouble());
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbMTextObjectContextDataImpl* d = mtextOf(o);
      if (d->m_columnType == 0) return;
      const bool heights = d->m_columnType == 2 && !d->m_columnAutoHeight;
      // A count of 3 with two heights throws before the first write. A count below the number of
      // heights is accepted, and the surplus heights are left out.
      if (heights && (d->m_columnCount < 0 || static_cast<std::size_t>(d->m_columnCount) > d->m_columnHeights.size()))
        throw QeError(eQeInvalidIndex);
      f->wrInt32(d->m_columnCount);
      f->wrDouble(d->m_columnWidth);
      f->wrDouble(d->m_columnGutter);
      f->wrBool(d->m_columnAutoHeight);
      f->wrBool(d->m_columnFlowReversed);
      if (!heights) return;
      for (int i = 0; i < d->m_columnCount; ++i) f->wrDouble(d->m_columnHeights[static_cast<std::size_t>(i)]);
    },
    nullptr,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbMTextObjectContextDataImpl* d = mtextOf(o);
      if (d->m_columnType == 0) return;
      f->wrInt16(72, static_cast<std::int16_t>(d->m_columnCount));
      f->wrDouble(44, d->m_columnWidth);
      f->wrDouble(45, d->m_columnGutter);
      f->wrInt16(73, d->m_columnAutoHeight ? 1 : 0);
      f->wrInt16(74, d->m_columnFlowReversed ? 1 : 0);
      if (d->m_columnAutoHeight) return;
      // The number of groups follows the list and not the count written above; the finishing step
      // of the reader brings the two together.
      for (double height : d->m_columnHeights) f->wrDouble(46, height);
    }};

const QeDbFieldHook kDxfColumnsStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  // Group 46 appends to the list, so old heights would stay in front of the new ones without this.
  mtextOf(o)->m_columnHeights.clear();
}};

// Heights missing from the file take the defined height.
const QeDbFieldHook kDxfColumnsFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  QeDbMTextObjectContextDataImpl* d = mtextOf(o);
  if (d->m_columnType == 0 || d->m_columnAutoHeight || d->m_columnCount < 0) return;
  // With count 3, heights 5 and 6 and a defined height of 10, the list becomes 5, 6, 10. Five
  // heights with count 3 are cut to the first three. It runs as the last step because count and
  // defined height must have been read.
  if (d->m_columnHeights.size() != static_cast<std::size_t>(d->m_columnCount))
    d->m_columnHeights.resize(static_cast<std::size_t>(d->m_columnCount), d->m_definedHeight);
}};

}  // namespace

// The common base has no creation function, while the kinds below it pair their class with their
// own impl type. The second argument is the base class, which sets the order of registration
// further down.
QEDB_DEFINE_MEMBERS(QeDbObjectContextData, QeDbObject, u"QeDbObjectContextData", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbAnnotScaleObjectContextData, QeDbObjectContextData, u"AcDbAnnotScaleObjectContextData", (qedbMakeWithImpl<QeDbAnnotScaleObjectContextData, QeDbAnnotScaleObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbTextObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbTextObjectContextData", (qedbMakeWithImpl<QeDbTextObjectContextData, QeDbTextObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbMTextObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbMTextObjectContextData", (qedbMakeWithImpl<QeDbMTextObjectContextData, QeDbMTextObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbMTextAttributeObjectContextData, QeDbTextObjectContextData, u"AcDbMTextAttributeObjectContextData", (qedbMakeWithImpl<QeDbMTextAttributeObjectContextData, QeDbMTextAttributeObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbBlkRefObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbBlkRefObjectContextData", (qedbMakeWithImpl<QeDbBlkRefObjectContextData, QeDbBlkRefObjectContextDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbFcfObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbFcfObjectContextData", (qedbMakeWithImpl<QeDbFcfObjectContextData, QeDbFcfObjectContextDataImpl>))

void qedbContextDataInitClasses() {
  // A base is registered before the kinds built on it: the multiline attribute data, for instance,
  // needs the text data ahead of it. A new kind has to be placed after its base.
  QeDbObjectContextData::rxInit();
  QeDbAnnotScaleObjectContextData::rxInit();
  QeDbTextObjectContextData::rxInit();
  QeDbMTextObjectContextData::rxInit();
  QeDbMTextAttributeObjectContextData::rxInit();
  QeDbBlkRefObjectContextData::rxInit();
  QeDbFcfObjectContextData::rxInit();
  qedbHatchContextDataInitClasses();
  qedbMLeaderContextDataInitClasses();
}

void qedbContextDataUninitClasses() {
  // The reverse of the set-up order, so no class loses its base while it is still registered.
  qedbMLeaderContextDataUninitClasses();
  qedbHatchContextDataUninitClasses();
  QeDbFcfObjectContextData::rxUninit();
  QeDbBlkRefObjectContextData::rxUninit();
  QeDbMTextAttributeObjectContextData::rxUninit();
  QeDbMTextObjectContextData::rxUninit();
  QeDbTextObjectContextData::rxUninit();
  QeDbAnnotScaleObjectContextData::rxUninit();
  QeDbObjectContextData::rxUninit();
}

// ---------------------------------------------------------------------------
// Base

QeDbObjectContext* QeDbObjectContextData::context() const {
  checkOpenForRead();
  QeDbAnnotScaleObjectContextDataImpl* d = dataImpl();
  // Once found or set, the context is returned without another look at the scale object, even if
  // that has been erased since.
  if (d->m_context) return d->m_context.get();
  // Opened just to learn whether the id still leads to a scale. An id that does not open gives
  // null, and an object of another kind throws.
  if (!openScale(d->m_scaleId)) return nullptr;
  d->m_context = qedbAnnotationScaleContextOf(d->m_scaleId);
  return d->m_context.get();
}

bool QeDbObjectContextData::matchesContext(const QeDbObjectContext* other) const {
  const auto* mine = dynamic_cast<const QeDbAnnotationScale*>(context());
  const auto* theirs = dynamic_cast<const QeDbAnnotationScale*>(other);
  // Scale ids are compared, not pointers, so two separate context objects for the same scale
  // match. Null on either side, or a context that is no annotation scale, never matches.
  return mine && theirs && mine->scaleId() == theirs->scaleId();
}

void QeDbObjectContextData::setContext(QeDbObjectContext* newContext) {
  if (!newContext) throw QeError(eQeInvalidInput);
  QeDbAnnotScaleObjectContextDataImpl* d = dataImpl();
  // The same pointer is not wrapped a second time; a new one replaces the context held so far.
  if (d->m_context.get() != newContext) d->m_context = QeDbObjectContextPtr(newContext);
  // The filed id follows the context for annotation scales. A context of another kind is kept, but
  // leaves the id as it was.
  if (const auto* scale = dynamic_cast<const QeDbAnnotationScale*>(newContext)) d->m_scaleId = scale->scaleId();
}

// Drops the held context but not the scale id, so the next call of context() looks it up again.
void QeDbObjectContextData::releaseContext() { dataImpl()->m_context.release(); }

void QeDbObjectContextData::readContextDwgFields(QeDbDwgFiler* filer) {
  // There are three sources, in this order: the description on the class's row, the kind's own
  // step list, and the list of contextFields(). The writer chooses in the same order, which keeps
  // both sides of the DWG stream in step.
  if (const QeDbRowDescriptions& row = qedbRowDescriptionsOf(classDescriptor()); row.count) {
    qedbRowFieldsReadDwg(row, this, filer);
    return;
  }
  const QeDbFieldStepList* own = ownDwgFields();
  qedbFieldsReadDwg(own ? *own : contextFields().dwg(), this, filer);
}

void QeDbObjectContextData::writeContextDwgFields(QeDbDwgFiler* filer) const {
  // Any change to this choice has to be made in the reader as well, since DWG fields carry no
  // codes by which a mismatch could be noticed.
  if (const QeDbRowDescriptions& row = qedbRowDescriptionsOf(classDescriptor()); row.count) {
    qedbRowFieldsWriteDwg(row, this, filer);
    return;
  }
  const QeDbFieldStepList* own = ownDwgFields();
  qedbFieldsWriteDwg(own ? *own : contextFields().dwg(), this, filer);
}

void QeDbObjectContextData::assignFrom(const QeRxObject* source) {
  const auto* object = dynamic_cast<const QeDbObject*>(source);
  // The class must be exactly the same for a full copy. Data of another kind, even a derived one,
  // is no entity either, so such a source changes nothing.
  if (object && object->classDescriptor() == classDescriptor()) {
    QeDbObject::assignFrom(source);
    return;
  }
  // An entity as the source fills the data through the kind's copyFromEntity; the frame values,
  // scale id included, are not touched by the versions of it in use here.
  if (const auto* entity = dynamic_cast<const QeDbEntity*>(source)) copyFromEntity(entity);
}

// DWG files the class version as a value, DXF through a hook that writes
// the version the file's release holds.
const QeDbDescribedFields& QeDbObjectContextData::frameFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The class version stands here twice, once as a plain value for DWG and once as the hook for
  // DXF group 70. Both formats are drawn from this one table, so the order of its entries is the
  // order in the file. The table is built on first use, which frees it from the order of static
  // initialisation.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbObjectContextData"),
      qefw::value("class version", T::kInt16, K::kBS, -1, QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_version)),
      qefw::hook("class version", kDxfVersionHook, 70),
      qefw::value("default", T::kBool, K::kB, 290, QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_isDefault)),
      qefw::in(qefwband::kNotFile, qefw::value("in memory", T::kBool, K::kB, -1,
                                               QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_inMemory))),
      qefw::subclass(u"AcDbAnnotScaleObjectContextData"),
      qefw::start("scale first", kDxfScaleFirstHook),
      qefw::value("scale", T::kId, K::kHardPointer, 340, QEFW_MEMBER(QeDbObjectContextData, dataImpl, m_scaleId)),
  };
  static const QeDbDescribedFields fields({"AcDbObjectContextData", "AcDbObjectContextData", entries});
  return fields;
}

const QeDbFieldStepList& QeDbObjectContextData::frameDwgFields() { return frameFields().dwg(); }
const QeDbFieldStepList& QeDbObjectContextData::frameDxfFields() { return frameFields().dxf(); }

// A kind with a description on its row is filed by the object base; the
// others (the frame and the text, whose descriptions are parts of their
// kinds') walk their own here.
void QeDbObjectContextData::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The common object fields come before the context fields in the stream, and the writer uses the
  // same order.
  readCommonDwgFields(filer);
  readContextDwgFields(filer);
}

void QeDbObjectContextData::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  writeCommonDwgFields(filer);
  writeContextDwgFields(filer);
}

int QeDbObjectContextData::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A nonzero result from the base ends the read and is passed on unchanged.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  // Kinds with a row description were already read by the base call. Going on would look for the
  // same groups a second time.
  if (qedbRowDescriptionsOf(classDescriptor()).count) return 0;
  const QeDbFieldStepList* own = ownDxfFields();
  qedbFieldsReadDxf(own ? *own : contextFields().dxf(), this, filer);
  return 0;
}

void QeDbObjectContextData::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  // The counterpart of the test in the reader: without it, kinds with a row description would
  // write their groups twice.
  if (qedbRowDescriptionsOf(classDescriptor()).count) return;
  const QeDbFieldStepList* own = ownDxfFields();
  qedbFieldsWriteDxf(own ? *own : contextFields().dxf(), this, filer);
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
  // The factor is left untouched on this path, so callers have to look at the result before using
  // it.
  if (!scale) return eQeNullObjectPointer;
  const QeDbAnnotationScaleData& data = scale->scaleImpl()->m_data;
  factor = qedbScaleFactorOf(data.paperUnits, data.drawingUnits);
  return 0;
}

namespace {
// The factor by which a size held for `held`'s scale becomes one for
// `wanted`'s: 1 when either scale has no usable factor. Null `held`
// stands for the entity's default data.
double heldToWanted(const QeDbEntity* entity, const QeDbObjectContextData* held,
                    const QeDbAnnotScaleObjectContextData* wanted) {
  QeSmartPtr<QeDbObjectContextData> fallback;
  // The smart pointer keeps the default data alive for the rest of the function, while held is
  // just a plain pointer to it.
  if (!held && entity) {
    fallback = entity->defaultContextData();
    held = fallback.get();
  }
  const auto* from = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(held);
  double a = 0.0, b = 0.0;
  // Data applied over itself needs no conversion, and a scale that does not open counts as no
  // change in size.
  if (!from || from == wanted || from->scaleFactor(a) != 0 || wanted->scaleFactor(b) != 0) return 1.0;
  // Written as a negated comparison so that a NaN factor is caught along with values near zero.
  if (!(std::fabs(a) > 1e-10) || !(std::fabs(b) > 1e-10)) return 1.0;
  // A size in the drawing grows as the factor shrinks. Held at factor 0.02 and wanted at 0.01 the
  // ratio is 2, so a height of 125 becomes 250.
  return a / b;
}
}  // namespace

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

// Points in the text's own plane; elevation and normal stay the entity's.
void QeDbTextObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  const auto* text = dynamic_cast<const QeDbText*>(entity);
  // An entity of another kind is ignored without an error, and the data keeps its values. The
  // other kinds treat a mismatch the same way.
  if (!text) return;
  const QeDbTextImpl* source = text->textImpl();
  QeDbTextObjectContextDataImpl* d = textImpl();
  d->m_horizontalMode = source->m_horizontalMode;
  d->m_rotation = source->m_rotation;
  // The alignment point sits in the text's rare data rather than among its plain members, so it is
  // read through rare() and put back through setRare().
  d->m_alignmentPoint = source->rare().alignment;
  d->m_position = source->m_position;
}

void QeDbTextObjectContextData::applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held) const {
  auto* text = dynamic_cast<QeDbText*>(entity);
  if (!text) return;
  entity->checkOpenForWrite();
  QeDbTextImpl* target = text->textImpl();
  const QeDbTextObjectContextDataImpl* d = textImpl();
  // The height is not part of the data; it is converted in place from what the entity has now.
  // That makes held matter: it must be the data the entity currently shows, or the ratio is taken
  // from the wrong scale. Applying twice with the same held multiplies twice.
  target->m_height *= heldToWanted(entity, held, this);
  target->m_horizontalMode = static_cast<std::uint8_t>(d->m_horizontalMode);
  target->m_rotation = d->m_rotation;
  target->setRare(&QeDbTextRareData::alignment, d->m_alignmentPoint);
  target->m_position = d->m_position;
}

// DWG keeps the rotation in radians as DXF does in degrees.
const QeDbDescribedFields& QeDbTextObjectContextData::textFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // Group 70 is the class version in the first section and the horizontal mode here. The subclass
  // marks in the frame keep the two apart, so the frame has to stay in front.
  static const QeDbFieldEntry entries[] = {
      qefw::part(frameFields()),
      qefw::value("horizontal mode", T::kInt16, K::kBS, 70, QETX_MEMBER(m_horizontalMode)),
      qefw::value("rotation", T::kAngle, K::kBD, 50, QETX_MEMBER(m_rotation)),
      qefw::value("position", T::kPoint2d, K::k2RD, 10, QETX_MEMBER(m_position)),
      qefw::value("alignment point", T::kPoint2d, K::k2RD, 11, QETX_MEMBER(m_alignmentPoint)),
  };
  static const QeDbDescribedFields fields({"AcDbTextObjectContextData", "AcDbTextObjectContextData", entries});
  return fields;
}

// ---------------------------------------------------------------------------
// Multiline attribute

namespace {

QeDbMTextAttributeObjectContextDataImpl* attributeOf(const QeDbObject* o) {
  return static_cast<const QeDbMTextAttributeObjectContextData*>(o)->attributeImpl();
}

QeSmartPtr<QeDbMTextObjectContextData> newEmbedded() {
  QeRxClass* cls = QeDbMTextObjectContextData::desc();
  // The descriptor is null until the classes are registered, so embedded data cannot be made
  // before the module's set-up has run.
  if (!cls) throw QeError(eQeNotInitializedYet);
  // Made through the registered class, so the creation function set for the class decides which
  // impl comes with it.
  QeSmartPtr<QeDbMTextObjectContextData> data = QeSmartPtr<QeDbMTextObjectContextData>::cast(cls->newInstance().get());
  if (!data) throw QeError(eQeNotThatKindOfClass);
  return data;
}

// Embedded data read without a scale of its own takes the attribute's.
void adoptScale(QeDbMTextAttributeObjectContextDataImpl* d) {
  // A scale the embedded data brought along is kept. The attribute's own id must have been read by
  // now, which holds because the frame stands before the embedded steps.
  if (d->m_mtext && d->m_mtext->mtextImpl()->m_scaleId.isNull()) d->m_mtext->mtextImpl()->m_scaleId = d->m_scaleId;
}

// DWG: a bit, then the embedded object's own fields. The bit is set only
// for embedded data whose scale still opens. DXF: 290 says whether the
// embedded object follows (read and dropped); 101 "Embedded Object"
// introduces its groups.
const QeDbFieldHook kEmbeddedHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbMTextAttributeObjectContextDataImpl* d = attributeOf(o);
      // Dropped first, so a cleared bit leaves the attribute without embedded data even when it
      // had some before.
      d->m_mtext = nullptr;
      if (!f->rdBool()) return;
      d->m_mtext = newEmbedded();
      d->m_mtext->readDwgFields(f);
      adoptScale(d);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbMTextAttributeObjectContextDataImpl* d = attributeOf(o);
      bool present = false;
      try {
        // context() gives null for a scale that does not open and throws for an id of another
        // kind; both end as not present.
        present = d->m_mtext && d->m_mtext->context();
      } catch (const QeError&) {
        // A scale id that holds no scale: written as absent.
      }
      // The bit and the fields after it depend on the same value. If they could differ, the reader
      // would take the next object's data for embedded fields or the other way round.
      f->wrBool(present);
      if (present) d->m_mtext->writeDwgFields(f);
    },
    [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdBool(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbMTextAttributeObjectContextDataImpl* d = attributeOf(o);
      f->wrBool(290, d->m_mtext != nullptr);
      if (!d->m_mtext) return;
      // This group is what sends the reader to the embedded object step, so it has to come ahead
      // of the embedded groups.
      f->wrString(101, QeString(u"Embedded Object"));
      d->m_mtext->writeDxfFields(f);
    }};

const QeDbFieldHook kEmbeddedObjectHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
  QeDbMTextAttributeObjectContextDataImpl* d = attributeOf(o);
  // Takes the marker's text off the stream; the groups of the embedded object start right after
  // it.
  f->rdStringValue();
  d->m_mtext = newEmbedded();
  d->m_mtext->readDxfFields(f);
  adoptScale(d);
}};

const QeDbFieldHook kEmbeddedDxfStartHook{nullptr, nullptr,
                                          [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                            // A file without group 101 must leave no embedded
                                            // data, and the marker step alone would never clear an
                                            // old one.
                                            attributeOf(o)->m_mtext = nullptr;
                                          }};

}  // namespace

void QeDbMTextAttributeObjectContextData::setMtextData(QeDbMTextObjectContextData* data) {
  checkOpenForWrite();
  // Setting the pointer that is already held changes nothing, and another one replaces it.
  if (attributeImpl()->m_mtext.get() != data) attributeImpl()->m_mtext = QeSmartPtr<QeDbMTextObjectContextData>(data);
}

// The text data first; a multiline attribute's text fills the embedded data.
void QeDbMTextAttributeObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  QeDbTextObjectContextData::copyFromEntity(entity);
  QeDbObjectPtr mtext;
  if (const auto* attribute = dynamic_cast<const QeDbAttribute*>(entity)) {
    if (attribute->isMTextAttribute()) mtext = attribute->mtextAttribute();
  } else if (const auto* definition = dynamic_cast<const QeDbAttributeDefinition*>(entity)) {
    if (definition->isMTextAttributeDefinition()) mtext = definition->mtextAttributeDefinition();
  }
  const auto* text = dynamic_cast<const QeDbMText*>(mtext.get());
  // A plain attribute or a definition without multiline text ends here, and embedded data from
  // earlier stays as it was.
  if (!text) return;
  QeDbMTextAttributeObjectContextDataImpl* d = attributeImpl();
  // Existing embedded data is filled again rather than replaced, so its scale id and default mark
  // survive.
  if (!d->m_mtext) d->m_mtext = newEmbedded();
  d->m_mtext->copyFromEntity(text);
}

// The text data first; the embedded data goes to the multiline text.
void QeDbMTextAttributeObjectContextData::applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held) const {
  QeSmartPtr<QeDbObjectContextData> fallback;
  if (!held && entity) {
    // Fetched here once, because both the base call and the embedded text below measure against
    // the same held data.
    fallback = entity->defaultContextData();
    held = fallback.get();
  }
  // This converts the height of the attribute's own text; the multiline text has a height of its
  // own and is converted separately at the end.
  QeDbTextObjectContextData::applyToEntity(entity, held);
  // A second reference keeps the embedded data alive until the text has been changed.
  const QeSmartPtr<QeDbMTextObjectContextData> embedded = attributeImpl()->m_mtext;
  QeDbObjectPtr mtext;
  if (const auto* attribute = dynamic_cast<const QeDbAttribute*>(entity)) {
    if (attribute->isMTextAttribute()) mtext = attribute->mtextAttribute();
  } else if (const auto* definition = dynamic_cast<const QeDbAttributeDefinition*>(entity)) {
    if (definition->isMTextAttributeDefinition()) mtext = definition->mtextAttributeDefinition();
  }
  auto* text = dynamic_cast<QeDbMText*>(mtext.get());
  if (!embedded || !text) return;
  const auto* heldAttribute = dynamic_cast<const QeDbMTextAttributeObjectContextData*>(held);
  const QeDbObjectContextData* heldEmbedded = heldAttribute ? heldAttribute->attributeImpl()->m_mtext.get() : nullptr;
  // The embedded part of the held data is preferred, as it may have a scale of its own; without
  // one, the scale of the held data counts. applyFields is called directly because the ratio is
  // already known here.
  embedded->applyFields(text, heldToWanted(entity, heldEmbedded ? heldEmbedded : held, embedded.get()));
}

// The text's groups, then the embedded data, in the section of the scale.
const QeDbDescribedFields& qedbMTextAttributeContextDataFields() {
  // Group 290 occurs twice, as the default mark in the frame's first section and as the embedded
  // mark here. The clearing step stands first so that it runs before any group is read.
  static const QeDbFieldEntry entries[] = {
      qefw::start("embedded text", kEmbeddedDxfStartHook),
      qefw::part(QeDbTextObjectContextData::textFields()),
      qefw::hook("embedded text", kEmbeddedHook, 290),
      qefw::hook("embedded object", kEmbeddedObjectHook, 101),
  };
  static const QeDbDescribedFields fields(
      {"AcDbMTextAttributeObjectContextData", "AcDbMTextAttributeObjectContextData", entries});
  return fields;
}

// ---------------------------------------------------------------------------
// Multiline text

#define QEMT_MEMBER(member) QEFW_MEMBER(QeDbMTextObjectContextData, mtextImpl, member)

QeGeVector3d QeDbMTextObjectContextData::direction() const {
  checkOpenForRead();
  return mtextImpl()->m_direction;
}
void QeDbMTextObjectContextData::setDirection(const QeGeVector3d& direction) {
  checkOpenForWrite();
  mtextImpl()->m_direction = direction;
}
QeGePoint3d QeDbMTextObjectContextData::location() const {
  checkOpenForRead();
  return mtextImpl()->m_location;
}
void QeDbMTextObjectContextData::setLocation(const QeGePoint3d& location) {
  checkOpenForWrite();
  mtextImpl()->m_location = location;
}
int QeDbMTextObjectContextData::attachment() const {
  checkOpenForRead();
  return mtextImpl()->m_attachment;
}
void QeDbMTextObjectContextData::setAttachment(int attachment) {
  checkOpenForWrite();
  // Stored in eight bits, so only values from 0 to 255 come back unchanged.
  mtextImpl()->m_attachment = static_cast<std::uint8_t>(attachment);
}
int QeDbMTextObjectContextData::columnType() const {
  checkOpenForRead();
  return mtextImpl()->m_columnType;
}
void QeDbMTextObjectContextData::setColumnType(int type) {
  checkOpenForWrite();
  mtextImpl()->m_columnType = type;
}
int QeDbMTextObjectContextData::columnCount() const {
  checkOpenForRead();
  return mtextImpl()->m_columnCount;
}
void QeDbMTextObjectContextData::setColumnCount(int count) {
  checkOpenForWrite();
  // Does not resize the heights. For column type 2 without automatic height, writing to DWG throws
  // when the count is larger than the number of heights, so set both together.
  mtextImpl()->m_columnCount = count;
}
bool QeDbMTextObjectContextData::columnAutoHeight() const {
  checkOpenForRead();
  return mtextImpl()->m_columnAutoHeight;
}
void QeDbMTextObjectContextData::setColumnAutoHeight(bool on) {
  checkOpenForWrite();
  mtextImpl()->m_columnAutoHeight = on;
}
double QeDbMTextObjectContextData::columnHeight(int index) const {
  checkOpenForRead();
  const std::vector<double>& heights = mtextImpl()->m_columnHeights;
  // The bound is the number of stored heights and not the column count; the two are separate
  // values.
  if (index < 0 || static_cast<std::size_t>(index) >= heights.size()) throw QeError(eQeInvalidIndex);
  return heights[static_cast<std::size_t>(index)];
}
void QeDbMTextObjectContextData::setColumnHeight(int index, double height) {
  checkOpenForWrite();
  std::vector<double>& heights = mtextImpl()->m_columnHeights;
  // Changes a height that is there already and never extends the list; setColumnHeights is the way
  // to give it another length.
  if (index < 0 || static_cast<std::size_t>(index) >= heights.size()) throw QeError(eQeInvalidIndex);
  heights[static_cast<std::size_t>(index)] = height;
}
void QeDbMTextObjectContextData::setColumnHeights(const std::vector<double>& heights) {
  checkOpenForWrite();
  // Replaces the whole list and leaves the column count alone, so a caller who changes the number
  // of heights has to set the count too.
  mtextImpl()->m_columnHeights = heights;
}
bool QeDbMTextObjectContextData::columnFlowReversed() const {
  checkOpenForRead();
  return mtextImpl()->m_columnFlowReversed;
}
void QeDbMTextObjectContextData::setColumnFlowReversed(bool on) {
  checkOpenForWrite();
  mtextImpl()->m_columnFlowReversed = on;
}
double QeDbMTextObjectContextData::columnWidth() const {
  checkOpenForRead();
  return mtextImpl()->m_columnWidth;
}
void QeDbMTextObjectContextData::setColumnWidth(double width) {
  checkOpenForWrite();
  mtextImpl()->m_columnWidth = width;
}
double QeDbMTextObjectContextData::columnGutter() const {
  checkOpenForRead();
  return mtextImpl()->m_columnGutter;
}
void QeDbMTextObjectContextData::setColumnGutter(double gutter) {
  checkOpenForWrite();
  mtextImpl()->m_columnGutter = gutter;
}
double QeDbMTextObjectContextData::width() const {
  checkOpenForRead();
  return mtextImpl()->m_referenceWidth;
}
void QeDbMTextObjectContextData::setWidth(double width) {
  checkOpenForWrite();
  mtextImpl()->m_referenceWidth = width;
}
double QeDbMTextObjectContextData::definedHeight() const {
  checkOpenForRead();
  return mtextImpl()->m_definedHeight;
}
void QeDbMTextObjectContextData::setDefinedHeight(double height) {
  checkOpenForWrite();
  mtextImpl()->m_definedHeight = height;
}

namespace {
// The factor of a data set's scale; 0 when its id is null. An id that does
// not open raises, as does one that holds no scale.
double factorOfScale(const QeDbObjectId& id) {
  // A null id counts as factor 0, which the scaled getters turn into size 0 and the scaled setters
  // take as a reason to change nothing.
  if (id.isNull()) return 0.0;
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  QeDbScalePtr scale = QeDbScalePtr::cast(object.get());
  if (!scale) throw QeError(eQeNotThatKindOfClass);
  const QeDbAnnotationScaleData& data = scale->scaleImpl()->m_data;
  return qedbScaleFactorOf(data.paperUnits, data.drawingUnits);
}
// Accepts negative factors and refuses values near zero; NaN fails both comparisons and is refused
// too.
bool usableFactor(double factor) { return factor > 1e-10 || factor < -1e-10; }
}  // namespace

double QeDbMTextObjectContextData::scaledDefinedHeight() const {
  checkOpenForRead();
  // With a defined height of 100 and a scale factor of 0.02 this gives 2. The matching setter
  // divides, so passing 2 stores 100 again.
  return mtextImpl()->m_definedHeight * factorOfScale(mtextImpl()->m_scaleId);
}
double QeDbMTextObjectContextData::scaledReferenceWidth() const {
  checkOpenForRead();
  return mtextImpl()->m_referenceWidth * factorOfScale(mtextImpl()->m_scaleId);
}
void QeDbMTextObjectContextData::setScaledDefinedHeight(double height) {
  checkOpenForWrite();
  const double factor = factorOfScale(mtextImpl()->m_scaleId);
  // Without a usable factor the old height stays and no error is raised, so a caller cannot tell
  // from the call whether the value was taken.
  if (usableFactor(factor)) mtextImpl()->m_definedHeight = height / factor;
}
void QeDbMTextObjectContextData::setScaledReferenceWidth(double width) {
  checkOpenForWrite();
  const double factor = factorOfScale(mtextImpl()->m_scaleId);
  // The same rule as for the height: a width of 4 at factor 0.02 is stored as 200.
  if (usableFactor(factor)) mtextImpl()->m_referenceWidth = width / factor;
}

void QeDbMTextObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  const auto* text = dynamic_cast<const QeDbMText*>(entity);
  if (!text) return;
  const QeDbMTextImpl* m = text->mtextImpl();
  QeDbMTextObjectContextDataImpl* d = mtextImpl();
  d->m_referenceWidth = m->referenceWidth;
  d->m_definedHeight = m->definedHeight;
  d->m_location = m->location;
  d->m_direction = m->direction;
  // The measured height and width are taken over for filing, but applyFields does not put them
  // back on the text.
  d->m_actualHeight = m->actualHeight;
  d->m_actualWidth = m->actualWidth;
  d->m_attachment = m->attachment;
  d->m_columnType = m->m_columnType;
  d->m_columnAutoHeight = m->m_columnAutoHeight != 0;
  d->m_columnCount = m->m_columnCount;
  d->m_columnFlowReversed = m->m_columnFlowReversed != 0;
  d->m_columnGutter = m->m_columnGutter;
  d->m_columnWidth = m->m_columnWidth;
  // Emptied first because the heights are appended one by one.
  d->m_columnHeights.clear();
  for (std::uint32_t i = 0; i < m->m_columnHeights.length(); ++i) d->m_columnHeights.push_back(m->m_columnHeights[i]);
}

void QeDbMTextObjectContextData::applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held) const {
  auto* text = dynamic_cast<QeDbMText*>(entity);
  if (!text) return;
  // Checked before the ratio is worked out, so an entity that is not open for write is refused
  // with nothing changed.
  entity->checkOpenForWrite();
  applyFields(text, heldToWanted(entity, held, this));
}

// Widths and heights are kept as the text measures at this scale; the
// character height is the entity's, held for the other scale.
void QeDbMTextObjectContextData::applyFields(QeDbMText* text, double heightRatio) const {
  QeDbMTextImpl* m = text->mtextImpl();
  const QeDbMTextObjectContextDataImpl* d = mtextImpl();
  // The one value that is multiplied instead of replaced, as the data holds no character height: 5
  // with a ratio of 2 becomes 10.
  m->textHeight *= heightRatio;
  m->referenceWidth = d->m_referenceWidth;
  m->definedHeight = d->m_definedHeight;
  m->location = d->m_location;
  m->direction = d->m_direction;
  m->attachment = d->m_attachment;
  m->m_columnType = d->m_columnType;
  m->m_columnAutoHeight = d->m_columnAutoHeight;
  m->m_columnCount = d->m_columnCount;
  m->m_columnFlowReversed = d->m_columnFlowReversed;
  m->m_columnGutter = d->m_columnGutter;
  m->m_columnWidth = d->m_columnWidth;
  // The old heights are dropped before the new ones are appended; otherwise the text would end up
  // with both sets.
  m->m_columnHeights.setLogicalLength(0);
  for (double height : d->m_columnHeights) m->m_columnHeights.append(height);
  // The cached fragments were laid out for the old width, height and columns, so they must go once
  // these have changed.
  m->m_fragmentCache.clear();
}

// DXF writes the column settings the column type calls for through the
// columns step and reads them back as values.
const QeDbDescribedFields& qedbMTextContextDataFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The order carries meaning. The column type stands before the columns step, which reads it to
  // decide what follows, and the finishing step comes last. Direction is group 10 and location
  // group 11 here, the reverse of the tolerance frame. The read-only column entries have no DWG
  // kind, since the DWG side of the columns step files those values.
  static const QeDbFieldEntry entries[] = {
      qefw::part(QeDbObjectContextData::frameFields()),
      qefw::start("columns", kDxfColumnsStartHook),
      qefw::value("attachment", T::kUInt8, K::kBL, 70, QEMT_MEMBER(m_attachment)),
      qefw::value("direction", T::kVector3d, K::k3BD, 10, QEMT_MEMBER(m_direction)),
      qefw::value("location", T::kPoint3d, K::k3BD, 11, QEMT_MEMBER(m_location)),
      qefw::value("reference width", T::kDouble, K::kBD, 40, QEMT_MEMBER(m_referenceWidth)),
      qefw::value("defined height", T::kDouble, K::kBD, 41, QEMT_MEMBER(m_definedHeight)),
      qefw::value("actual width", T::kDouble, K::kBD, 42, QEMT_MEMBER(m_actualWidth)),
      qefw::value("actual height", T::kDouble, K::kBD, 43, QEMT_MEMBER(m_actualHeight)),
      qefw::value("column type", T::kInt32, K::kBL, 71, QEMT_MEMBER(m_columnType)),
      qefw::hook("columns", kColumnsHook),
      qefw::readOnly(qefw::value("column count", T::kInt32, K::kNone, 72, QEMT_MEMBER(m_columnCount))),
      qefw::readOnly(qefw::value("column width", T::kDouble, K::kNone, 44, QEMT_MEMBER(m_columnWidth))),
      qefw::readOnly(qefw::value("column gutter", T::kDouble, K::kNone, 45, QEMT_MEMBER(m_columnGutter))),
      qefw::only(kQeDbFieldDxf, qefw::readOnly(qefw::value<qefwkind::OneIsTrue>("auto height", 73,
                                                                              QEMT_MEMBER(m_columnAutoHeight)))),
      qefw::only(kQeDbFieldDxf, qefw::readOnly(qefw::value<qefwkind::OneIsTrue>("flow reversed", 74,
                                                                              QEMT_MEMBER(m_columnFlowReversed)))),
      // A file cannot make more heights than it has groups.
      qefw::only(kQeDbFieldDxf, qefw::value<qefwkind::Appended<qefwkind::DoubleElement>>(
                                    "column height", 46, QEMT_MEMBER(m_columnHeights))),
      qefw::finish("column heights", kDxfColumnsFinishHook),
  };
  static const QeDbDescribedFields fields({"AcDbMTextObjectContextData", "AcDbMTextObjectContextData", entries});
  return fields;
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

// The reference's own fields (not another scale's placement), the position
// in the reference's own plane.
void QeDbBlkRefObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  // Nothing is changed for an entity that is not a block reference.
  const auto* reference = dynamic_cast<const QeDbBlockReference*>(entity);
  if (!reference) return;
  QeDbBlkRefObjectContextDataImpl* d = blkRefImpl();
  const QeDbBlockReferenceImpl* r = reference->referenceImpl();
  // Taken in the reference's own plane; applyToEntity turns it back with toWorld, so the two must
  // be changed as a pair.
  d->m_position = r->positionInEcs();
  d->m_rotation = r->m_rotation;
  const QeGeScale3d scales = r->m_scale;
  d->m_scaleX = scales.sx;
  d->m_scaleY = scales.sy;
  d->m_scaleZ = scales.sz;
}

void QeDbBlkRefObjectContextData::applyToEntity(QeDbEntity* entity, const QeDbObjectContextData*) const {
  auto* reference = dynamic_cast<QeDbBlockReference*>(entity);
  if (!reference) return;
  // The held data has no name in the signature because it is not needed: the three scale factors
  // are stored for each scale and replace the old ones, so no ratio is applied.
  entity->checkOpenForWrite();
  QeDbBlockReferenceImpl* r = reference->referenceImpl();
  const QeDbBlkRefObjectContextDataImpl* d = blkRefImpl();
  r->m_rotation = d->m_rotation;
  // The stored point goes through the conversion of the very reference it is applied to, so its
  // plane at this moment decides where the point lands.
  r->m_position = r->toWorld(d->m_position);
  r->m_scale = QeGeScale3d(d->m_scaleX, d->m_scaleY, d->m_scaleZ);
}

// The frame's groups and the reference's in one section.
const QeDbDescribedFields& qedbBlkRefContextDataFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The entry order fixes the DWG layout, with the rotation ahead of the position; groups 41, 42
  // and 43 are the x, y and z factors.
  static const QeDbFieldEntry entries[] = {
      qefw::part(QeDbObjectContextData::frameFields()),
      qefw::value("rotation", T::kAngle, K::kBD, 50, QEBK_MEMBER(m_rotation)),
      qefw::value("position", T::kPoint3d, K::k3BD, 10, QEBK_MEMBER(m_position)),
      qefw::value("x scale", T::kDouble, K::kBD, 41, QEBK_MEMBER(m_scaleX)),
      qefw::value("y scale", T::kDouble, K::kBD, 42, QEBK_MEMBER(m_scaleY)),
      qefw::value("z scale", T::kDouble, K::kBD, 43, QEBK_MEMBER(m_scaleZ)),
  };
  static const QeDbDescribedFields fields({"AcDbBlkRefObjectContextData", "AcDbBlkRefObjectContextData", entries});
  return fields;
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
  // Location and direction go through the same matrix, so the frame's heading turns along with its
  // place.
  fcfImpl()->m_location.transformBy(matrix);
  fcfImpl()->m_direction.transformBy(matrix);
}

void QeDbFcfObjectContextData::copyFromEntity(const QeDbEntity* entity) {
  const auto* frame = dynamic_cast<const QeDbFcf*>(entity);
  if (!frame) return;
  fcfImpl()->m_location = frame->location();
  // The entity's x direction is what the data calls its direction, and applyToEntity writes it
  // back to the same member.
  fcfImpl()->m_direction = frame->xDirection();
}

void QeDbFcfObjectContextData::applyToEntity(QeDbEntity* entity, const QeDbObjectContextData*) const {
  auto* frame = dynamic_cast<QeDbFcf*>(entity);
  if (!frame) return;
  entity->checkOpenForWrite();
  QeDbFcfImpl* f = frame->fcfImpl();
  f->m_location = fcfImpl()->m_location;
  // A direction without length gives no heading, so the entity then keeps the one it has while
  // still taking the new location.
  if (!fcfImpl()->m_direction.isZeroLength()) f->m_xDirection = fcfImpl()->m_direction;
}

const QeDbDescribedFields& qedbFcfContextDataFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // Location is group 10 and direction group 11, the other way round than in the multiline text
  // data, so the entries of the two tables cannot be exchanged.
  static const QeDbFieldEntry entries[] = {
      qefw::part(QeDbObjectContextData::frameFields()),
      qefw::value("location", T::kPoint3d, K::k3BD, 10, QEFC_MEMBER(m_location)),
      qefw::value("direction", T::kVector3d, K::k3BD, 11, QEFC_MEMBER(m_direction)),
  };
  static const QeDbDescribedFields fields({"AcDbFcfObjectContextData", "AcDbFcfObjectContextData", entries});
  return fields;
}

void QeDbAnnotScaleObjectContextDataImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectContextDataImpl::saveRoundTripData(object, saveArg, version);
  // For targets after AC1014 the object stays as it is, with nothing to do beyond the base step.
  if (version > QeDbVersion::kAC1014) return;
  // For AC1014 and earlier the object is not saved in its own form; whether round-trip data is
  // being saved is passed along to settle between erasing it and leaving a proxy.
  qedbEraseOrProxyForSave(object, saveArg, version, qedbSaveRoundTrip(object->database()));
}
