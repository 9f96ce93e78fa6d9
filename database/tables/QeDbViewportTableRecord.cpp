#include "database/tables/QeDbViewportTableRecord.h"

#include <cmath>
#include <optional>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbTablesCommon.h"

// ---------------------------------------------------------------------------
// Implementation

void QeDbViewportRecordImpl::setName(QeDbObject*, const QeString& name) {
  setNameRaw(name);
  const QeDbObjectId owner = ownerIdOf();
  if (owner.isNull()) return;
  QeDbObjectPtr object = qedbTablesOpen(owner, QeDb::kForWrite, true);
  QeDbSymbolTableImpl* table = qedbTableImpl(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  table->setSorted(false);
}

void QeDbViewportRecordImpl::audit(QeAuditInfo* auditInfo) {
  QeDbViewportTableRecordImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  const double defaultSpacing = db && db->getMEASUREMENT() == 1 ? 10.0 : 0.5;
  int count = 0;
  auto report = [&](const QeString& value, const QeString& validation, const QeString& defaultText) {
    ++count;
    auditInfo->printErrorForObject(self.get(), value, validation, defaultText);
  };
  if (snapSpacing.x < 1e-13) {
    report(qedbFormatMessage(db, 587, snapSpacing.x), qedbFormatMessage(db, 488),
           qedbFormatMessage(db, 502, defaultSpacing));
    if (fixing) snapSpacing.x = snapSpacing.y < 1e-13 ? defaultSpacing : snapSpacing.y;
  }
  if (snapSpacing.y < 1e-13) {
    report(qedbFormatMessage(db, 588, snapSpacing.y), qedbFormatMessage(db, 488),
           qedbFormatMessage(db, 502, defaultSpacing));
    if (fixing) snapSpacing.y = snapSpacing.x;
  }
  if (gridSpacing.x < 0.0) {
    report(qedbFormatMessage(db, 589, gridSpacing.x), qedbFormatMessage(db, 489), qedbFormatMessage(db, 502, 0.0));
    if (fixing) gridSpacing.x = 0.0;
  }
  if (gridSpacing.y < 0.0) {
    report(qedbFormatMessage(db, 590, gridSpacing.y), qedbFormatMessage(db, 489), qedbFormatMessage(db, 502, 0.0));
    if (fixing) gridSpacing.y = 0.0;
  }
  auto checkAxis = [&](QeGeVector3d& axis, int message, const QeGeVector3d& unit) {
    const double length = axis.length();
    if (length > 1e-10 && std::fabs(length - 1.0) <= 1e-10) return;
    report(qedbFormatMessage(db, message), QeString(), qedbFormatMessage(db, 606));
    if (!fixing) return;
    if (length <= 1e-10)
      axis = unit;
    else
      axis = QeGeVector3d(axis.x / length, axis.y / length, axis.z / length);
  };
  checkAxis(view.ucsXAxis, 601, QeGeVector3d(1.0, 0.0, 0.0));
  checkAxis(view.ucsYAxis, 602, QeGeVector3d(0.0, 1.0, 0.0));
  if (std::fabs(view.center.x) > 1e100 || std::fabs(view.center.y) > 1e100) {
    report(qedbFormatMessage(db, 604, view.center.x, view.center.y), qedbFormatMessage(db, 497),
           qedbFormatMessage(db, 605));
    if (fixing) view.center = QeGePoint2d(0.0, 0.0);
  }
  if (count) {
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
}

namespace {
QeResBufPtr pointItem(int code, const QeGePoint3d& p) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setPoint3d(p);
  return rb;
}
}  // namespace

void QeDbViewportRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbViewportTableRecordImpl::saveRoundTripData(object, saveArg, version);
  QeDbDatabase* db = database();
  if (saveArg == 0 && version >= 17 && version <= 21 && qedbSaveRoundTrip(db)) {
    if (QeDbRoundTripStore* store = qedbRoundTripStore()) {
      const QeResBufPtr items[] = {
          QeResBuf::newString(102, QeString(u"UCS")),
          QeResBuf::newInt16(74, ucsIconBit2 ? 1 : 0),
          QeResBuf::newInt16(71, view.ucsPerViewport ? 1 : 0),
          pointItem(10, view.ucsOrigin),
          pointItem(10, QeGePoint3d(view.ucsXAxis.x, view.ucsXAxis.y, view.ucsXAxis.z)),
          pointItem(10, QeGePoint3d(view.ucsYAxis.x, view.ucsYAxis.y, view.ucsYAxis.z)),
          QeResBuf::newDouble(146, view.elevation),
          QeResBuf::newInt16(79, view.orthographicType),
          QeResBuf::newString(102, QeString(u"VIEW")),
          QeResBuf::newWithRestype(281),
      };
      items[9]->setInt8(static_cast<std::int8_t>(view.renderMode));
      for (int i = 0; i + 1 < 10; ++i) items[i]->setNext(items[i + 1].get());
      QeResBufPtr chain = store->read(object);
      if (chain)
        QeResBuf::last(chain.get())->setNext(items[0].get());
      else
        chain = items[0];
      store->write(object, chain.get());
    }
  }
  if (db && db->loadedFileVersion() < 27 && version == 27) view.ambientColor.setColorIndex(250);
}

void QeDbViewportRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbViewportTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  QeDbRoundTripStore* store = qedbRoundTripStore();
  if (!store) return;
  QeResBufPtr head = store->read(object);
  QeResBufPtr marker, previous;
  if (!head || !QeResBuf::findStringItem(head.get(), 102, QeString(u"UCS"), marker, previous)) return;
  try {
    QeResBufPtr rb = marker->next();
    auto take = [&](int code) {
      if (!rb || rb->restype() != code) throw QeError_InvalidResBuf();
      QeResBufPtr item = rb;
      rb = rb->next();
      return item;
    };
    const bool bit2 = take(74)->getInt16() != 0;
    const bool perViewport = take(71)->getInt16() != 0;
    const QeGePoint3d origin = take(10)->getPoint3d();
    const QeGeVector3d xAxis = take(10)->getVector3d();
    const QeGeVector3d yAxis = take(10)->getVector3d();
    const double elevation = take(146)->getDouble();
    QeDbObjectId named, base;
    if (rb && rb->restype() == 340) named = take(340)->getObjectId(database());
    if (rb && rb->restype() == 341) base = take(341)->getObjectId(database());
    const std::int16_t ortho = take(79)->getInt16();
    if (take(102)->getString() != u"VIEW") throw QeError_InvalidResBuf();
    const std::uint8_t render = static_cast<std::uint8_t>(take(281)->getInt8());
    ucsIconBit2 = bit2;
    view.ucsPerViewport = perViewport;
    view.ucsOrigin = origin;
    view.ucsXAxis = xAxis;
    view.ucsYAxis = yAxis;
    view.elevation = elevation;
    view.namedUcsId = named;
    view.baseUcsId = base;
    view.orthographicType = ortho;
    view.renderMode = render;
    if (previous)
      previous->setNext(rb.get());
    else
      head = rb;
  } catch (const QeError_InvalidResBuf&) {
    // The section and everything after it go.
    if (previous)
      previous->setNext(nullptr);
    else
      head = nullptr;
  }
  store->write(object, head.get());
}

QeDbViewportRecord* qedbViewportRecord(const QeRxObject* object) {
  auto* record = dynamic_cast<const QeDbViewportRecord*>(object);
  return record && record->viewportImpl() ? const_cast<QeDbViewportRecord*>(record) : nullptr;
}

QeDbViewportRecordImpl* QeDbViewportRecord::viewportImpl() const {
  return dynamic_cast<QeDbViewportRecordImpl*>(impl());
}

namespace {
QeDbViewportRecordImpl* mustImpl(const QeDbViewportRecord* record) {
  QeDbViewportRecordImpl* impl = record->viewportImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

bool inUnit(const QeGePoint2d& p) { return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0; }

void setBit(std::int16_t& word, int bit, bool on) {
  word = on ? static_cast<std::int16_t>(word | bit) : static_cast<std::int16_t>(word & ~bit);
}
}  // namespace

// Getter and setter bodies of the plain fields.
#define QEDB_VPORT_FIELD(Type, Getter, Setter, field)            \
  Type QeDbViewportRecord::Getter() const {                      \
    checkOpenForRead();                                          \
    return mustImpl(this)->field;                                \
  }                                                              \
  void QeDbViewportRecord::Setter(Type value) {                  \
    checkOpenForWrite(true, true);                               \
    mustImpl(this)->field = value;                               \
  }

QEDB_VPORT_FIELD(std::uint16_t, circleSides, setCircleSides, circleSides)
QEDB_VPORT_FIELD(bool, fastZoom, setFastZoom, fastZoom)
QEDB_VPORT_FIELD(bool, isUcsIconOn, setUcsIconOn, ucsIconOn)
QEDB_VPORT_FIELD(bool, isUcsIconAtOrigin, setUcsIconAtOrigin, ucsIconAtOrigin)
QEDB_VPORT_FIELD(bool, isGridOn, setGridOn, gridOn)
QEDB_VPORT_FIELD(bool, isSnapOn, setSnapOn, snapOn)
QEDB_VPORT_FIELD(bool, isSnapIsometric, setSnapIsometric, snapIsometric)
QEDB_VPORT_FIELD(std::int16_t, snapIsoPair, setSnapIsoPair, snapIsoPair)
QEDB_VPORT_FIELD(double, snapAngle, setSnapAngle, snapAngle)
QEDB_VPORT_FIELD(std::int16_t, gridMajor, setGridMajor, view.gridMajor)
#undef QEDB_VPORT_FIELD

#define QEDB_VPORT_POINT(Getter, Setter, field)                  \
  QeGePoint2d QeDbViewportRecord::Getter() const {               \
    checkOpenForRead();                                          \
    return mustImpl(this)->field;                                \
  }                                                              \
  void QeDbViewportRecord::Setter(const QeGePoint2d& value) {    \
    checkOpenForWrite(true, true);                               \
    mustImpl(this)->field = value;                               \
  }

QEDB_VPORT_POINT(gridSpacing, setGridSpacing, gridSpacing)
QEDB_VPORT_POINT(snapBase, setSnapBase, snapBase)
QEDB_VPORT_POINT(snapSpacing, setSnapSpacing, snapSpacing)
#undef QEDB_VPORT_POINT

QeGePoint2d QeDbViewportRecord::lowerLeftCorner() const {
  checkOpenForRead();
  return mustImpl(this)->lowerLeftCorner;
}

void QeDbViewportRecord::setLowerLeftCorner(const QeGePoint2d& point) {
  if (!inUnit(point)) throw QeError(eQeInvalidInput);
  checkOpenForWrite(true, true);
  mustImpl(this)->lowerLeftCorner = point;
}

QeGePoint2d QeDbViewportRecord::upperRightCorner() const {
  checkOpenForRead();
  return mustImpl(this)->upperRightCorner;
}

void QeDbViewportRecord::setUpperRightCorner(const QeGePoint2d& point) {
  if (!inUnit(point)) throw QeError(eQeInvalidInput);
  checkOpenForWrite(true, true);
  mustImpl(this)->upperRightCorner = point;
}

bool QeDbViewportRecord::ucsFollowMode() const {
  checkOpenForRead();
  return (mustImpl(this)->view.viewMode & 0x08) != 0;
}

void QeDbViewportRecord::setUcsFollowMode(bool on) {
  checkOpenForWrite(true, true);
  setBit(mustImpl(this)->view.viewMode, 0x08, on);
}

void QeDbViewportRecord::setUcsPerViewport(bool on) {
  checkOpenForWrite(true, true);
  mustImpl(this)->view.ucsPerViewport = on;
}

std::int32_t QeDbViewportRecord::viewLink() const {
  checkOpenForRead();
  return mustImpl(this)->viewLink;
}

void QeDbViewportRecord::setViewLink(std::int32_t link) {
  checkOpenForRead();
  mustImpl(this)->viewLink = link;
}

bool QeDbViewportRecord::isGridBoundToLimits() const {
  checkOpenForRead();
  return (mustImpl(this)->gridFlags & 0x1) == 0;
}

void QeDbViewportRecord::setGridBoundToLimits(bool on) {
  checkOpenForWrite(true, true);
  setBit(mustImpl(this)->gridFlags, 0x1, !on);
}

bool QeDbViewportRecord::isGridAdaptive() const {
  checkOpenForRead();
  return (mustImpl(this)->gridFlags & 0x2) != 0;
}

void QeDbViewportRecord::setGridAdaptive(bool on) {
  checkOpenForWrite(true, true);
  setBit(mustImpl(this)->gridFlags, 0x2, on);
}

bool QeDbViewportRecord::isGridSubdivisionRestricted() const {
  checkOpenForRead();
  return (mustImpl(this)->gridFlags & 0x4) == 0;
}

void QeDbViewportRecord::setGridSubdivisionRestricted(bool on) {
  checkOpenForWrite(true, true);
  setBit(mustImpl(this)->gridFlags, 0x4, !on);
}

bool QeDbViewportRecord::isGridFollow() const {
  checkOpenForRead();
  return (mustImpl(this)->gridFlags & 0x8) != 0;
}

void QeDbViewportRecord::setGridFollow(bool on) {
  checkOpenForWrite(true, true);
  setBit(mustImpl(this)->gridFlags, 0x8, on);
}

const QeDbViewInfo& QeDbViewportRecord::viewInfo() const {
  checkOpenForRead();
  return mustImpl(this)->view;
}

QeDbViewInfo& QeDbViewportRecord::viewInfoForWrite() {
  checkOpenForWrite(true, true);
  return mustImpl(this)->view;
}

void QeDbViewportRecord::setDefaults(bool metric) {
  checkOpenForWrite(true, true);
  QeDbViewportRecordImpl* impl = mustImpl(this);
  impl->upperRightCorner = QeGePoint2d(1.0, 1.0);
  impl->snapIsoPair = 0;
  impl->snapAngle = 0.0;
  impl->dxfStatus = 0;
  impl->dxfId = 0;
  impl->fastZoom = true;
  impl->ucsIconOn = true;
  impl->ucsIconAtOrigin = true;
  impl->snapOn = false;
  impl->ucsIconBit2 = false;
  impl->view.lensLength = 50.0;
  impl->view.ucsPerViewport = true;
  impl->circleSides = 100;
  impl->view.ucsXAxis = QeGeVector3d(1.0, 0.0, 0.0);
  impl->view.ucsYAxis = QeGeVector3d(0.0, 1.0, 0.0);
  impl->view.direction = QeGeVector3d(0.0, 0.0, 1.0);
  if (metric) {
    impl->view.center = QeGePoint2d(344.1869158878504, 148.5);
    impl->snapSpacing = impl->gridSpacing = QeGePoint2d(10.0, 10.0);
    impl->view.height = 297.0;
  } else {
    impl->view.center = QeGePoint2d(10.42990654205607, 4.5);
    impl->snapSpacing = impl->gridSpacing = QeGePoint2d(0.5, 0.5);
    impl->view.height = 9.0;
  }
  impl->view.width = impl->view.height / 0.5068493151;
  impl->view.ambientColor.setColorIndex(250);
}

void QeDbViewportRecord::checkCorners(QeDbFiler* filer) {
  QeDbViewportRecordImpl* impl = mustImpl(this);
  const QeGePoint2d& ll = impl->lowerLeftCorner;
  const QeGePoint2d& ur = impl->upperRightCorner;
  if (inUnit(ll) && inUnit(ur) && ll.x < ur.x && ll.y < ur.y) return;
  QeDbDatabase* db = database();
  auto* dxf = dynamic_cast<QeDbDxfFiler*>(filer);
  if (QeAuditInfo* audit = dxf ? dxf->auditInfo() : nullptr) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorForObject(this, qedbFormatMessage(db, 584, ll.x, ll.y, ur.x, ur.y), qedbFormatMessage(db, 585),
                               qedbFormatMessage(db, 586));
  }
  impl->lowerLeftCorner = QeGePoint2d(0.0, 0.0);
  impl->upperRightCorner = QeGePoint2d(1.0, 1.0);
}

// ---------------------------------------------------------------------------
// DWG

namespace {
// The view part ahead of the viewport's own fields.
void readView(QeDbDwgFiler* filer, QeDbViewInfo& v) {
  v.height = filer->rdDouble();
  v.width = filer->rdDouble();
  v.center = filer->rdPoint2d();
  v.target = filer->rdPoint3d();
  v.direction = filer->rdVector3d();
  v.twist = filer->rdDouble();
  v.lensLength = filer->rdDouble();
  v.frontClip = filer->rdDouble();
  v.backClip = filer->rdDouble();
  if (filer->filerType() == QeDbFilerType::kFile) {
    // Files keep four bits of the view mode (0x08 comes later) and the
    // render mode from AC1500 on.
    std::int16_t mode = static_cast<std::int16_t>(v.viewMode & 0x08);
    for (std::int16_t bit : {0x01, 0x02, 0x04, 0x10})
      if (filer->rdBool()) mode = static_cast<std::int16_t>(mode | bit);
    v.viewMode = mode;
    v.renderMode = filer->dwgVersion() > 21 ? filer->rdUInt8() : 0;
  } else {
    v.viewMode = filer->rdInt16();
    v.renderMode = filer->rdUInt8();
  }
  if (filer->dwgVersion() >= 26) {
    v.defaultLightingOn = filer->rdBool();
    v.defaultLightingType = filer->rdUInt8();
    v.brightness = filer->rdDouble();
    v.contrast = filer->rdDouble();
    v.ambientColor.dwgIn(filer);
    v.backgroundId = filer->rdSoftPointerId();
    v.visualStyleId = filer->rdHardPointerId();
    v.sunId = filer->rdHardOwnershipId();
  }
}

void writeView(QeDbDwgFiler* filer, const QeDbViewInfo& v) {
  filer->wrDouble(v.height);
  filer->wrDouble(v.width);
  filer->wrPoint2d(v.center);
  filer->wrPoint3d(v.target);
  filer->wrVector3d(v.direction);
  filer->wrDouble(v.twist);
  filer->wrDouble(v.lensLength);
  filer->wrDouble(v.frontClip);
  filer->wrDouble(v.backClip);
  if (filer->filerType() == QeDbFilerType::kFile) {
    for (std::int16_t bit : {0x01, 0x02, 0x04, 0x10}) filer->wrBool((v.viewMode & bit) != 0);
    if (filer->dwgVersion() > 21) filer->wrUInt8(v.renderMode);
  } else {
    filer->wrInt16(v.viewMode);
    filer->wrUInt8(v.renderMode);
  }
  if (filer->dwgVersion() >= 26) {
    filer->wrBool(v.defaultLightingOn);
    filer->wrUInt8(v.defaultLightingType);
    filer->wrDouble(v.brightness);
    filer->wrDouble(v.contrast);
    v.ambientColor.dwgOut(filer);
    filer->wrSoftPointerId(v.backgroundId);
    filer->wrHardPointerId(v.visualStyleId);
    filer->wrHardOwnershipId(v.sunId);
  }
}
}  // namespace

void QeDbViewportRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbSymbolTableRecordT<QeDbViewportTableRecord>::readDwgFields(filer);
  if (isErased() && filer->filerType() == QeDbFilerType::kFile) return;
  QeDbViewportRecordImpl* impl = mustImpl(this);
  QeDbViewInfo& v = impl->view;
  const int version = filer->dwgVersion();
  readView(filer, v);
  impl->lowerLeftCorner = filer->rdPoint2d();
  impl->upperRightCorner = filer->rdPoint2d();
  setBit(v.viewMode, 0x08, filer->rdBool());
  impl->circleSides = static_cast<std::uint16_t>(filer->rdInt16());
  impl->fastZoom = filer->rdBool();
  impl->ucsIconOn = filer->rdBool();
  impl->ucsIconAtOrigin = filer->rdBool();
  impl->gridOn = filer->rdBool();
  impl->gridSpacing = filer->rdPoint2d();
  impl->snapOn = filer->rdBool();
  impl->snapIsometric = filer->rdBool();
  impl->snapIsoPair = filer->rdInt16();
  if (version != 26) {
    impl->snapAngle = filer->rdDouble();
    impl->snapBase = filer->rdPoint2d();
  }
  impl->snapSpacing = filer->rdPoint2d();
  if (version > 21) {
    impl->ucsIconBit2 = filer->rdBool();
    v.ucsPerViewport = filer->rdBool();
    v.ucsOrigin = filer->rdPoint3d();
    v.ucsXAxis = filer->rdVector3d();
    v.ucsYAxis = filer->rdVector3d();
    v.elevation = filer->rdDouble();
    v.orthographicType = filer->rdInt16();
    v.namedUcsId = filer->rdHardPointerId();
    v.baseUcsId = filer->rdHardPointerId();
  }
  checkCorners(filer);
  if (version > 25) {
    impl->gridFlags = filer->rdInt16();
    v.gridMajor = filer->rdInt16();
  }
  if (filer->filerType() == QeDbFilerType::kPage) impl->viewLink = filer->rdInt32();
}

void QeDbViewportRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbViewportTableRecord>::writeDwgFields(filer);
  QeDbViewportRecordImpl* impl = mustImpl(this);
  const QeDbViewInfo& v = impl->view;
  const int version = filer->dwgVersion();
  writeView(filer, v);
  filer->wrPoint2d(impl->lowerLeftCorner);
  filer->wrPoint2d(impl->upperRightCorner);
  filer->wrBool((v.viewMode & 0x08) != 0);
  filer->wrInt16(static_cast<std::int16_t>(impl->circleSides));
  filer->wrBool(impl->fastZoom);
  filer->wrBool(impl->ucsIconOn);
  filer->wrBool(impl->ucsIconAtOrigin);
  filer->wrBool(impl->gridOn);
  filer->wrPoint2d(impl->gridSpacing);
  filer->wrBool(impl->snapOn);
  filer->wrBool(impl->snapIsometric);
  filer->wrInt16(impl->snapIsoPair);
  if (version != 26) {
    filer->wrDouble(impl->snapAngle);
    filer->wrPoint2d(impl->snapBase);
  }
  filer->wrPoint2d(impl->snapSpacing);
  if (version > 21) {
    filer->wrBool(impl->ucsIconBit2);
    filer->wrBool(v.ucsPerViewport);
    filer->wrPoint3d(v.ucsOrigin);
    filer->wrVector3d(v.ucsXAxis);
    filer->wrVector3d(v.ucsYAxis);
    filer->wrDouble(v.elevation);
    filer->wrInt16(v.orthographicType);
    filer->wrHardPointerId(v.namedUcsId);
    filer->wrHardPointerId(v.baseUcsId);
  }
  if (version > 25) {
    filer->wrInt16(impl->gridFlags);
    filer->wrInt16(v.gridMajor);
  }
  if (filer->filerType() == QeDbFilerType::kPage) filer->wrInt32(impl->viewLink);
}

// ---------------------------------------------------------------------------
// DXF

namespace {
QeGePoint2d point2d(QeDbDxfFiler* filer) {
  const QeGePoint3d p = filer->rdPoint3d();
  return QeGePoint2d(p.x, p.y);
}

// The groups both DXF readers take; false for another group. The width
// ratio (41) is kept until the height is known.
bool readCommonGroup(int code, QeDbDxfFiler* filer, QeDbViewportRecordImpl* impl, std::optional<double>& ratio,
                     bool r12) {
  QeDbViewInfo& v = impl->view;
  switch (code) {
    case 2:
      impl->setNameRaw(filer->rdStringValue());
      return true;
    case 10:
      impl->lowerLeftCorner = point2d(filer);
      return true;
    case 11:
      impl->upperRightCorner = point2d(filer);
      return true;
    case 12:
      v.center = point2d(filer);
      return true;
    case 13:
      impl->snapBase = point2d(filer);
      return true;
    case 14:
      impl->snapSpacing = point2d(filer);
      return true;
    case 15:
      impl->gridSpacing = point2d(filer);
      return true;
    case 16:
      v.direction = filer->rdVector3d();
      return true;
    case 17:
      v.target = filer->rdPoint3d();
      return true;
    case 40:
      v.height = filer->rdDouble();
      return true;
    case 41:
      ratio = filer->rdDouble();
      return true;
    case 42:
      v.lensLength = filer->rdDouble();
      return true;
    case 43:
      v.frontClip = filer->rdDouble();
      return true;
    case 44:
      v.backClip = filer->rdDouble();
      return true;
    case 50:
      impl->snapAngle = filer->rdAngle();
      return true;
    case 51:
      v.twist = filer->rdAngle();
      return true;
    case 68:
      impl->dxfStatus = filer->rdInt16();
      return true;
    case 69:
      impl->dxfId = filer->rdInt16();
      return true;
    case 70:
      impl->setRecordFlags(static_cast<std::uint8_t>(filer->rdInt16()));
      return true;
    case 71:
      v.viewMode = static_cast<std::int16_t>(filer->rdInt16() ^ 0x10);
      return true;
    case 72:
      impl->circleSides = static_cast<std::uint16_t>(filer->rdInt16());
      return true;
    case 73:
      impl->fastZoom = filer->rdInt16() == 1;
      return true;
    case 74: {
      const std::int16_t icon = filer->rdInt16();
      impl->ucsIconOn = (icon & 1) != 0;
      impl->ucsIconAtOrigin = (icon & 2) != 0;
      if (!r12) impl->ucsIconBit2 = (icon & 4) != 0;
      return true;
    }
    case 75:
      impl->snapOn = filer->rdInt16() == 1;
      return true;
    case 76:
      impl->gridOn = filer->rdInt16() == 1;
      return true;
    case 77:
      impl->snapIsometric = filer->rdInt16() == 1;
      return true;
    case 78:
      impl->snapIsoPair = filer->rdInt16();
      return true;
    default:
      return false;
  }
}

void applyRatio(QeDbViewportRecordImpl* impl, const std::optional<double>& ratio) {
  if (ratio) impl->view.width = *ratio * impl->view.height;
}

void writeCommonGroups(QeDbDxfFiler* filer, const QeDbViewportRecordImpl* impl, bool r12) {
  const QeDbViewInfo& v = impl->view;
  filer->wrPoint3d(10, QeGePoint3d(impl->lowerLeftCorner.x, impl->lowerLeftCorner.y, 0.0));
  filer->wrPoint3d(11, QeGePoint3d(impl->upperRightCorner.x, impl->upperRightCorner.y, 0.0));
  filer->wrPoint3d(12, QeGePoint3d(v.center.x, v.center.y, 0.0));
  filer->wrPoint3d(13, QeGePoint3d(impl->snapBase.x, impl->snapBase.y, 0.0));
  filer->wrPoint3d(14, QeGePoint3d(impl->snapSpacing.x, impl->snapSpacing.y, 0.0));
  filer->wrPoint3d(15, QeGePoint3d(impl->gridSpacing.x, impl->gridSpacing.y, 0.0));
  filer->wrVector3d(16, v.direction);
  filer->wrPoint3d(17, v.target);
  filer->wrDouble(40, v.height);
  filer->wrDouble(41, v.height == 0.0 ? 0.0 : v.width / v.height);
  filer->wrDouble(42, v.lensLength);
  filer->wrDouble(43, v.frontClip);
  filer->wrDouble(44, v.backClip);
  filer->wrAngle(50, impl->snapAngle);
  filer->wrAngle(51, v.twist);
  filer->wrInt16(71, static_cast<std::int16_t>(v.viewMode ^ 0x10));
  filer->wrInt16(72, static_cast<std::int16_t>(impl->circleSides));
  filer->wrInt16(73, impl->fastZoom ? 1 : 0);
  std::int16_t icon = 0;
  if (impl->ucsIconOn) icon |= 1;
  if (impl->ucsIconAtOrigin) icon |= 2;
  if (impl->ucsIconBit2 && !r12) icon |= 4;
  filer->wrInt16(74, icon);
  filer->wrInt16(75, impl->snapOn ? 1 : 0);
  filer->wrInt16(76, impl->gridOn ? 1 : 0);
  filer->wrInt16(77, impl->snapIsometric ? 1 : 0);
  filer->wrInt16(78, impl->snapIsoPair);
}
}  // namespace

int QeDbViewportRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbSymbolTableRecordT<QeDbViewportTableRecord>::readDxfFields(filer);
  if (rc != 0 || filer->atEOF()) return rc;
  if (filer->nextItem() != 100) {
    filer->pushBackItem();
    return 0;
  }
  const QeString marker = filer->rdStringValue();
  QeRxClass* cls = classDescriptor();
  if (marker != u"AcDbViewportTableRecord" && !(cls && marker == cls->className())) {
    filer->pushBackItem();
    return 0;
  }
  QeDbViewportRecordImpl* impl = mustImpl(this);
  QeDbViewInfo& v = impl->view;
  std::optional<double> ratio;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    if (readCommonGroup(code, filer, impl, ratio, false)) continue;
    switch (code) {
      case 60:
        impl->gridFlags = filer->rdInt16();
        break;
      case 61:
        v.gridMajor = filer->rdInt16();
        break;
      case 63:
        filer->pushBackItem();
        v.ambientColor.readDxfFields(filer, 1);
        break;
      case 65:
        v.ucsPerViewport = filer->rdInt16() == 1;
        break;
      case 79:
        v.orthographicType = filer->rdInt16();
        break;
      case 110:
        v.ucsOrigin = filer->rdPoint3d();
        break;
      case 111:
        v.ucsXAxis = filer->rdVector3d();
        break;
      case 112:
        v.ucsYAxis = filer->rdVector3d();
        break;
      case 141:
        v.brightness = filer->rdDouble();
        break;
      case 142:
        v.contrast = filer->rdDouble();
        break;
      case 146:
        v.elevation = filer->rdDouble();
        break;
      case 281: {
        const int mode = filer->rdInt16();
        v.renderMode = static_cast<std::uint8_t>(mode >= 0 && mode <= 6 ? mode : 0);
        break;
      }
      case 282:
        v.defaultLightingType = static_cast<std::uint8_t>(filer->rdInt16());
        break;
      case 292:
        v.defaultLightingOn = filer->rdBool();
        break;
      case 332:
        v.backgroundId = filer->rdObjectId();
        break;
      case 345:
        v.namedUcsId = filer->rdObjectId();
        break;
      case 346:
        v.baseUcsId = filer->rdObjectId();
        break;
      case 348:
        v.visualStyleId = filer->rdObjectId();
        break;
      case 361:
        v.sunId = filer->rdObjectId();
        break;
      default:
        break;
    }
  }
  applyRatio(impl, ratio);
  checkCorners(filer);
  return 0;
}

void QeDbViewportRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbViewportTableRecord>::writeDxfFields(filer);
  QeDbViewportRecordImpl* impl = mustImpl(this);
  const QeDbViewInfo& v = impl->view;
  const int version = filer->dwgVersion();
  writeCommonGroups(filer, impl, false);
  if (version > 21) {
    filer->wrInt16(281, v.renderMode);
    filer->wrInt16(65, v.ucsPerViewport ? 1 : 0);
    filer->wrPoint3d(110, v.ucsOrigin, 16);
    filer->wrVector3d(111, v.ucsXAxis, 16);
    filer->wrVector3d(112, v.ucsYAxis, 16);
    if (!v.namedUcsId.isNull() || filer->includesDefaultValues()) filer->wrObjectId(345, v.namedUcsId);
    if (v.orthographicType != 0 && !v.baseUcsId.isNull()) filer->wrObjectId(346, v.baseUcsId);
    filer->wrInt16(79, v.orthographicType);
    filer->wrDouble(146, v.elevation);
  }
  if (version >= 26) {
    if (!v.backgroundId.isNull() || filer->includesDefaultValues()) filer->wrObjectId(332, v.backgroundId);
    if (!v.visualStyleId.isNull() || filer->includesDefaultValues()) filer->wrObjectId(348, v.visualStyleId);
    filer->wrInt16(60, impl->gridFlags);
    filer->wrInt16(61, v.gridMajor);
    filer->wrBool(292, v.defaultLightingOn);
    filer->wrInt16(282, v.defaultLightingType);
    filer->wrDouble(141, v.brightness);
    filer->wrDouble(142, v.contrast);
    v.ambientColor.writeDxfFields(filer, 1);
    if (!v.sunId.isNull() || filer->includesDefaultValues()) filer->wrObjectId(361, v.sunId);
  }
}

int QeDbViewportRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbViewportRecordImpl* impl = mustImpl(this);
  impl->view.ucsPerViewport = false;
  std::optional<double> ratio;
  while (!filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 0 || code == 1001) {
      filer->pushBackItem();
      break;
    }
    readCommonGroup(code, filer, impl, ratio, true);
  }
  applyRatio(impl, ratio);
  checkCorners(filer);
  return 0;
}

void QeDbViewportRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbViewportTableRecord>::writeDxfR12Fields(filer);
  writeCommonGroups(filer, mustImpl(this), true);
}
