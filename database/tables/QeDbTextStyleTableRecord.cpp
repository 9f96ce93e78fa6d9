#include "database/tables/QeDbTextStyleTableRecord.h"

#include <cmath>
#include <numbers>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeFormat.h"

namespace {
QeString fmt(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out;
  QeFormatWideV(out, format, args);
  va_end(args);
  return QeString(std::u16string_view(out));
}

const QeString kAcad(u"ACAD");
constexpr std::uint8_t kRecordShape = 0x01;
constexpr std::uint8_t kRecordVertical = 0x04;
}  // namespace

QeString qedbFontDependencyName(const QeString& fileName) {
  if (fileName.isEmpty()) return fileName;
  const int n = fileName.length();
  if (n >= 4 && fileName[n - 4] == u'.') return fileName;
  return fileName + u".shx";
}

namespace {
QeString fontDependencyNameOf(const QeDbTextStyleTableRecordImpl* impl, QeDbDatabase* db) {
  if (impl->typeface.isEmpty()) return qedbFontDependencyName(impl->fileName);
  QeString path;
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
    if (host->trueTypePathForFace(impl->typeface, path) && !path.isEmpty()) return path;
  return impl->fileName;
}

void setFontDependency(QeDbTextStyleTableRecordImpl* impl, QeDbDatabase* db) {
  impl->fontDependencyPending = db && !impl->typeface.isEmpty();
  impl->fontDependency = impl->fontDependencyPending ? QeString() : fontDependencyNameOf(impl, db);
  impl->fontDependencySet = true;
}

void setDependencies(QeDbTextStyleTableRecordImpl* impl, QeDbDatabase* db) {
  setFontDependency(impl, db);
  impl->bigFontDependency = qedbFontDependencyName(impl->bigFontFileName);
  impl->bigFontDependencySet = true;
}

void releaseDependencies(QeDbTextStyleTableRecordImpl* impl) {
  impl->fontDependency = QeString();
  impl->fontDependencyPending = false;
  impl->bigFontDependency = QeString();
  impl->fontDependencySet = false;
  impl->bigFontDependencySet = false;
}
}  // namespace

// ---------------------------------------------------------------------------
// Implementation

std::uint8_t QeDbTextStyleTableRecordImpl::recordFlags() const {
  std::uint8_t flags = QeDbSymbolTableRecordImpl::recordFlags();
  if (isShapeFile()) flags |= kRecordShape;
  if (isVertical()) flags |= kRecordVertical;
  return flags;
}

void QeDbTextStyleTableRecordImpl::setRecordFlags(std::uint8_t flags) {
  setStyleFlag(kShapeFile, (flags & kRecordShape) != 0);
  setStyleFlag(kVertical, (flags & kRecordVertical) != 0);
  QeDbSymbolTableRecordImpl::setRecordFlags(static_cast<std::uint8_t>(flags & 0xFA));
}

QeString QeDbTextStyleTableRecordImpl::nameForFiling() const {
  return isShapeFile() ? QeString() : getName();
}

void QeDbTextStyleTableRecordImpl::validateName(const QeDbObject* record, const QeString& name) const {
  if (!isShapeFile()) QeDbSymbolTableRecordImpl::validateName(record, name);
}

void QeDbTextStyleTableRecordImpl::auditName(QeDbObject* record, QeAuditInfo* auditInfo) {
  if (!isShapeFile()) QeDbSymbolTableRecordImpl::auditName(record, auditInfo);
}

bool QeDbTextStyleTableRecordImpl::mangleName(int context, int mode, const QeString& baseName, int counter,
                                              const QeString& prefix) {
  if (!isShapeFile()) return QeDbSymbolTableRecordImpl::mangleName(context, mode, baseName, counter, prefix);
  if (mode == 3 && context == 4) setNameRaw(QeString(u"SHAPE|REF"));
  return true;
}

void QeDbTextStyleTableRecordImpl::bindXrefName(QeDbObject* record, QeDbIdPair& source, QeDbIdMapping& idMap,
                                                QeDbIdMapping& resultMap) {
  if (!isShapeFile()) {
    QeDbSymbolTableRecordImpl::bindXrefName(record, source, idMap, resultMap);
    return;
  }
  setNameRaw(QeString());
  QeDbObjectPtr owner = qedbTablesOpen(ownerIdOf(), QeDb::kForWrite, true);
  if (QeDbSymbolTableImpl* table = qedbTableImpl(owner.get())) table->setSorted(false);
}

void QeDbTextStyleTableRecordImpl::setXrefBlockIdFromName(QeDbSymbolTable* blockTable) {
  QeDbSymbolTableRecordImpl::setXrefBlockIdFromName(blockTable);
  // A shape file of no external reference is dropped.
  if (isShapeFile() && xrefBlockId().isNull())
    if (QeDbStub* s = stub()) s->setFlags(QeDbStubFlags::kErased);
}

void QeDbTextStyleTableRecordImpl::audit(QeAuditInfo* auditInfo) {
  QeDbSymbolTableRecordImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  const bool fixing = auditInfo->isFixing();
  int count = 0;
  if (priorSize < 0.0) {
    ++count;
    auditInfo->printErrorForObject(self.get(), fmt(u"Last height %g", priorSize), QeString(u"Not >=0"),
                                   fmt(u"Set to %g", 0.0));
    if (fixing) priorSize = 0.0;
  }
  if (widthFactor < 0.01 || widthFactor > 100.0) {
    ++count;
    auditInfo->printErrorForObject(self.get(), fmt(u"Scale factor %g not in range", widthFactor),
                                   fmt(u"Not %g..%g", 0.01, 100.0), fmt(u"Set to %g", 1.0));
    if (fixing) widthFactor = 1.0;
  }
  if (textSize != 0.0 && !(textSize > 1e-10)) {
    ++count;
    auditInfo->printErrorForObject(self.get(), fmt(u"Text size %g not in range", textSize), QeString(u"Not >=0"),
                                   fmt(u"Set to %g", 0.0));
    if (fixing) textSize = 0.0;
  }
  if (count) {
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
}

// ---------------------------------------------------------------------------
// Public text style

QeDbTextStyleRecord* qedbTextStyle(const QeRxObject* object) {
  auto* record = dynamic_cast<const QeDbTextStyleRecord*>(object);
  return record && record->textStyleImpl() ? const_cast<QeDbTextStyleRecord*>(record) : nullptr;
}

QeDbTextStyleTableRecordImpl* QeDbTextStyleRecord::textStyleImpl() const {
  return dynamic_cast<QeDbTextStyleTableRecordImpl*>(impl());
}

namespace {
QeDbTextStyleTableRecordImpl* mustImpl(const QeDbTextStyleRecord* record) {
  QeDbTextStyleTableRecordImpl* impl = record->textStyleImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// The "ACAD" extended data hold the typeface while one is set.
void refreshAcadXData(QeDbTextStyleRecord* record, QeDbTextStyleTableRecordImpl* impl) {
  if (!impl->typeface.isEmpty() || impl->packedDescription != 0) {
    if (QeDbDatabase* db = record->database()) db->addRegAppName(kAcad);
    QeResBufPtr head = QeResBuf::newString(1001, kAcad);
    QeResBufPtr face = QeResBuf::newString(1000, impl->typeface);
    QeResBufPtr packed = QeResBuf::newInt32(1071, static_cast<std::int32_t>(impl->packedDescription));
    head->setNext(face.get());
    face->setNext(packed.get());
    record->setExtendedData(head.get());
  } else if (record->xdataFor(kAcad)) {
    record->setExtendedData(QeResBuf::newString(1001, kAcad).get());
  }
}
}  // namespace

bool QeDbTextStyleRecord::isShapeFile() const {
  checkOpenForRead();
  return mustImpl(this)->isShapeFile();
}

void QeDbTextStyleRecord::setIsShapeFile(bool shape) {
  checkOpenForWrite(true, true);
  mustImpl(this)->setStyleFlag(QeGiTextStyle::kShapeFile, shape);
}

bool QeDbTextStyleRecord::isVertical() const {
  checkOpenForRead();
  return mustImpl(this)->isVertical();
}

void QeDbTextStyleRecord::setVertical(bool vertical) {
  checkOpenForWrite(true, true);
  mustImpl(this)->setStyleFlag(QeGiTextStyle::kVertical, vertical);
}

bool QeDbTextStyleRecord::isBackward() const {
  checkOpenForRead();
  return (mustImpl(this)->styleFlags & QeGiTextStyle::kBackward) != 0;
}

void QeDbTextStyleRecord::setBackward(bool backward) {
  checkOpenForWrite(true, true);
  mustImpl(this)->setStyleFlag(QeGiTextStyle::kBackward, backward);
}

bool QeDbTextStyleRecord::isUpsideDown() const {
  checkOpenForRead();
  return (mustImpl(this)->styleFlags & QeGiTextStyle::kUpsideDown) != 0;
}

void QeDbTextStyleRecord::setUpsideDown(bool upsideDown) {
  checkOpenForWrite(true, true);
  mustImpl(this)->setStyleFlag(QeGiTextStyle::kUpsideDown, upsideDown);
}

QeString QeDbTextStyleRecord::fileName() const {
  checkOpenForRead();
  return mustImpl(this)->fileName;
}

void QeDbTextStyleRecord::setFileName(const QeString& name) {
  checkOpenForWrite(true, true);
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  impl->setFileNameRaw(name);
  refreshAcadXData(this, impl);
  if (database()) setFontDependency(impl, database());
}

QeString QeDbTextStyleRecord::bigFontFileName() const {
  checkOpenForRead();
  return mustImpl(this)->bigFontFileName;
}

void QeDbTextStyleRecord::setBigFontFileName(const QeString& name) {
  checkOpenForWrite(true, true);
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  impl->setBigFontFileNameRaw(name);
  if (database()) {
    impl->bigFontDependency = qedbFontDependencyName(name);
    impl->bigFontDependencySet = true;
  }
}

void QeDbTextStyleRecord::font(QeString& typeface, bool& bold, bool& italic, int& charset,
                               int& pitchAndFamily) const {
  checkOpenForRead();
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  const std::uint32_t packed = impl->packedDescription;
  typeface = impl->typeface;
  bold = (packed & (1u << 25)) != 0;
  italic = (packed & (1u << 24)) != 0;
  charset = static_cast<int>((packed >> 8) & 0xFF);
  pitchAndFamily = static_cast<int>(packed & 0xFF);
}

void QeDbTextStyleRecord::setFont(const QeString& typeface, bool bold, bool italic, int charset, int pitchAndFamily) {
  checkOpenForWrite(true, true);
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  std::uint32_t packed = static_cast<std::uint32_t>(pitchAndFamily & 0xFF) |
                         (static_cast<std::uint32_t>(charset & 0xFF) << 8);
  if (italic) packed |= 1u << 24;
  if (bold) packed |= 1u << 25;
  impl->packedDescription = packed;
  impl->typeface = typeface;
  impl->styleFlags = static_cast<std::uint16_t>((impl->styleFlags | QeGiTextStyle::kReload) & ~QeGiTextStyle::kLoaded);
  if (database()) setFontDependency(impl, database());
  refreshAcadXData(this, impl);
}

double QeDbTextStyleRecord::textSize() const {
  checkOpenForRead();
  return mustImpl(this)->textSize;
}

void QeDbTextStyleRecord::setTextSize(double size) {
  checkOpenForWrite(true, true);
  mustImpl(this)->textSize = size;
}

double QeDbTextStyleRecord::xScale() const {
  checkOpenForRead();
  return mustImpl(this)->widthFactor;
}

void QeDbTextStyleRecord::setXScale(double factor) {
  checkOpenForWrite(true, true);
  mustImpl(this)->setWidthFactorChecked(factor);
}

double QeDbTextStyleRecord::obliquingAngle() const {
  checkOpenForRead();
  return mustImpl(this)->obliquingAngle;
}

void QeDbTextStyleRecord::setObliquingAngle(double angle) {
  checkOpenForWrite(true, true);
  mustImpl(this)->setObliquingAngleChecked(angle);
}

double QeDbTextStyleRecord::priorSize() const {
  checkOpenForRead();
  return mustImpl(this)->priorSize;
}

void QeDbTextStyleRecord::setPriorSize(double size) {
  checkOpenForWrite(true, true);
  mustImpl(this)->priorSize = size;
}

std::int32_t QeDbTextStyleRecord::changeCounter() const {
  checkOpenForRead();
  return mustImpl(this)->changeCounter;
}

QeString QeDbTextStyleRecord::fontDependency() const {
  checkOpenForRead();
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  if (impl->fontDependencyPending) {
    impl->fontDependency = fontDependencyNameOf(impl, database());
    impl->fontDependencyPending = false;
  }
  return impl->fontDependency;
}

QeString QeDbTextStyleRecord::bigFontDependency() const {
  checkOpenForRead();
  return mustImpl(this)->bigFontDependency;
}

void QeDbTextStyleRecord::applyFontFromXData() {
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  if (QeResBufPtr chain = xdataFor(kAcad)) {
    for (QeResBufPtr rb = chain->next(); rb; rb = rb->next()) {
      if (rb->restype() == 1000)
        impl->typeface = rb->getString();
      else if (rb->restype() == 1071)
        impl->packedDescription = static_cast<std::uint32_t>(rb->getInt32());
    }
  }
  if (database()) setDependencies(impl, database());
}

void QeDbTextStyleRecord::restoreAfterLoad(int loadArg, int version) {
  // The extended data of a file are read after the fields: the font
  // description they carry is taken here.
  if (textStyleImpl() && isReadEnabled()) applyFontFromXData();
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::restoreAfterLoad(loadArg, version);
}

void QeDbTextStyleRecord::onClose() {
  QeDbTextStyleTableRecordImpl* impl = textStyleImpl();
  QeDbDatabase* db = database();
  if (impl && db) {
    if (!db->isBeingLoaded() && isNewObject() && !isBeingUndone() && !isErased())
      impl->priorSize = qedbHeaderTextsize(db);
    if (isModifiedAny()) {
      if (!db->isBeingLoaded()) ++impl->changeCounter;
      if (!impl->fontDependencySet) setFontDependency(impl, db);
      if (!impl->bigFontDependencySet) {
        impl->bigFontDependency = qedbFontDependencyName(impl->bigFontFileName);
        impl->bigFontDependencySet = true;
      }
      impl->styleFlags = static_cast<std::uint16_t>(impl->styleFlags & ~QeGiTextStyle::kLoaded);
    }
  }
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::onClose();
}

int QeDbTextStyleRecord::onErase(bool erasing) {
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  QeDbDatabase* db = database();
  if (erasing && db) {
    const QeDbObjectId id = objectId();
    QeDbSymbolTablePtr table = qedbTablesOpenAs<QeDbSymbolTable>(ownerId());
    if (table) {
      QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get(), true, true);
      if (it && !it->done() && it->getRecordId() == id) return 116;  // "Object can't be erased"
    }
    const QeDbObjectId current = qedbHeaderTextstyle(db);
    if (!current.isNull() && current == id) return 116;
    releaseDependencies(impl);
  } else if (!erasing && db) {
    setDependencies(impl, db);
  }
  return QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::onErase(erasing);
}

void QeDbTextStyleRecord::onHandOver(QeDbObject* replacement) {
  if (QeDbTextStyleTableRecordImpl* impl = textStyleImpl()) releaseDependencies(impl);
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::onHandOver(replacement);
}

// ---------------------------------------------------------------------------
// Filing

void QeDbTextStyleRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::readDwgFields(filer);
  if (isErased() && filer->filerType() == QeDbFilerType::kFile) return;
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  impl->setStyleFlag(QeGiTextStyle::kShapeFile, filer->rdBool());
  impl->setStyleFlag(QeGiTextStyle::kVertical, filer->rdBool());
  impl->textSize = filer->rdDouble();
  impl->setWidthFactorChecked(filer->rdDouble());
  impl->setObliquingAngleChecked(filer->rdDouble());
  const std::uint8_t generation = filer->rdUInt8();
  impl->setStyleFlag(QeGiTextStyle::kBackward, (generation & 0x02) != 0);
  impl->setStyleFlag(QeGiTextStyle::kUpsideDown, (generation & 0x04) != 0);
  impl->priorSize = filer->rdDouble();
  impl->setFileNameRaw(filer->rdString());
  impl->setBigFontFileNameRaw(filer->rdString());
  if (filer->filerType() != QeDbFilerType::kFile) {
    impl->packedDescription = static_cast<std::uint32_t>(filer->rdInt32());
    impl->typeface = filer->rdString();
  }
  // From a file the typeface comes with the extended data, read after these
  // fields (restoreAfterLoad, applyFontFromXData).
}

void QeDbTextStyleRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::writeDwgFields(filer);
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  filer->wrBool(impl->isShapeFile());
  filer->wrBool(impl->isVertical());
  filer->wrDouble(impl->textSize);
  filer->wrDouble(impl->widthFactor);
  filer->wrDouble(impl->obliquingAngle);
  std::uint8_t generation = 0;
  if (impl->styleFlags & QeGiTextStyle::kBackward) generation |= 0x02;
  if (impl->styleFlags & QeGiTextStyle::kUpsideDown) generation |= 0x04;
  filer->wrUInt8(generation);
  filer->wrDouble(impl->priorSize);
  filer->wrString(impl->fileName);
  filer->wrString(impl->bigFontFileName);
  if (filer->filerType() != QeDbFilerType::kFile) {
    filer->wrInt32(static_cast<std::int32_t>(impl->packedDescription));
    filer->wrString(impl->typeface);
  }
}

namespace {
// One group of the style; false when the code is not one of them.
bool readStyleGroup(int code, QeDbDxfFiler* filer, QeDbTextStyleTableRecordImpl* impl) {
  switch (code) {
    case 2:
      impl->setNameRaw(filer->rdStringValue());
      return true;
    case 3:
      impl->setFileNameRaw(filer->rdStringValue());
      return true;
    case 4:
      impl->setBigFontFileNameRaw(filer->rdStringValue());
      return true;
    case 40:
      impl->textSize = filer->rdDouble();
      return true;
    case 41:
      impl->setWidthFactorChecked(filer->rdDouble());
      return true;
    case 42:
      impl->priorSize = filer->rdDouble();
      return true;
    case 50:
      impl->setObliquingAngleChecked(filer->rdAngle());
      return true;
    case 70:
      impl->setRecordFlags(static_cast<std::uint8_t>(filer->rdInt16()));
      return true;
    case 71: {
      const std::int16_t generation = filer->rdInt16();
      impl->setStyleFlag(QeGiTextStyle::kBackward, (generation & 0x02) != 0);
      impl->setStyleFlag(QeGiTextStyle::kUpsideDown, (generation & 0x04) != 0);
      return true;
    }
    default:
      return false;
  }
}

void writeStyleGroups(QeDbDxfFiler* filer, const QeDbTextStyleTableRecordImpl* impl) {
  filer->wrDouble(40, impl->textSize);
  filer->wrDouble(41, impl->widthFactor);
  filer->wrAngle(50, impl->obliquingAngle);
  std::int16_t generation = 0;
  if (impl->styleFlags & QeGiTextStyle::kBackward) generation |= 0x02;
  if (impl->styleFlags & QeGiTextStyle::kUpsideDown) generation |= 0x04;
  filer->wrInt16(71, generation);
  filer->wrDouble(42, impl->priorSize);
  filer->wrString(3, impl->fileName);
  filer->wrString(4, impl->bigFontFileName);
}
}  // namespace

int QeDbTextStyleRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::readDxfFields(filer);
  if (rc != 0 || filer->atEOF()) return rc;
  if (filer->nextItem() != 100) {
    filer->pushBackItem();
    return 0;
  }
  const QeString marker = filer->rdStringValue();
  QeRxClass* cls = classDescriptor();
  if (marker != u"AcDbTextStyleTableRecord" && !(cls && marker == cls->className())) {
    filer->pushBackItem();
    return 0;
  }
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) readStyleGroup(filer->nextItem(), filer, impl);
  return 0;
}

void QeDbTextStyleRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::writeDxfFields(filer);
  writeStyleGroups(filer, mustImpl(this));
}

int QeDbTextStyleRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  while (!filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 0 || code == 1001) {
      filer->pushBackItem();
      break;
    }
    readStyleGroup(code, filer, impl);
  }
  return 0;
}

void QeDbTextStyleRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::writeDxfR12Fields(filer);
  writeStyleGroups(filer, mustImpl(this));
}

// ---------------------------------------------------------------------------
// Helpers of other areas

void qedbSetDefaultTextStyleValues(QeDbTextStyleTableRecord* record, bool metric) {
  QeDbTextStyleRecord* style = qedbTextStyle(record);
  if (!style) return;
  QeDbTextStyleTableRecordImpl* impl = style->textStyleImpl();
  impl->textSize = 0.0;
  impl->obliquingAngle = 0.0;
  impl->widthFactor = 1.0;
  impl->setStyleFlag(QeGiTextStyle::kBackward, false);
  impl->setStyleFlag(QeGiTextStyle::kUpsideDown, false);
  impl->priorSize = metric ? 2.5 : 0.2;
}

void qedbFillGiTextStyle(const QeDbTextStyleTableRecord* record, QeGiTextStyle& style) {
  QeDbTextStyleRecord* text = qedbTextStyle(record);
  if (!text) return;
  QeDbTextStyleTableRecordImpl* impl = text->textStyleImpl();
  style = *impl;
  style.styleName = impl->getName();
}

bool qedbTextStyleFromId(const QeDbObjectId& id, QeGiTextStyle& style) {
  QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForRead, true);
  QeDbTextStyleRecord* text = qedbTextStyle(object.get());
  if (!text) return false;
  qedbFillGiTextStyle(text, style);
  return true;
}

std::uint16_t qedbShapeNumberFromName(const QeDbObjectId&, const QeString&) { return 0; }

QeString qedbShapeNameFromNumber(const QeDbObjectId&, std::uint16_t) { return QeString(); }
