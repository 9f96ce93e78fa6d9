#include "database/tables/QeDbLinetypeTableRecord.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeFormat.h"

namespace {
QeDbObjectId lookupOrNull(const std::function<QeDbObjectId()>& lookup) {
  try {
    return lookup();
  } catch (const QeError&) {
    return QeDbObjectId();
  }
}

QeString fmt(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out;
  QeFormatWideV(out, format, args);
  va_end(args);
  return QeString(std::u16string_view(out));
}

constexpr int kMaxDxfDashes = 12;
const QeString kRoundTripKey(u"ACAD_ROUNDTRIP_2011_LINETYPE");
}  // namespace

// ---------------------------------------------------------------------------
// Byte-area helpers

void qedbPutUtf16(std::uint8_t*& cursor, const std::uint8_t* end, const QeString& text) {
  for (int i = 0; i < text.length() && cursor + 2 <= end; ++i) {
    const char16_t unit = text[i];
    *cursor++ = static_cast<std::uint8_t>(unit & 0xFF);
    *cursor++ = static_cast<std::uint8_t>(unit >> 8);
  }
}

QeString qedbGetUtf16(const std::uint8_t*& cursor, const std::uint8_t* end, int count) {
  std::u16string out;
  while (cursor + 2 <= end && (count < 0 || static_cast<int>(out.size()) < count)) {
    const char16_t unit = static_cast<char16_t>(cursor[0] | (cursor[1] << 8));
    cursor += 2;
    if (unit == 0 && count < 0) break;
    out.push_back(unit);
  }
  return QeString(std::u16string_view(out));
}

// ---------------------------------------------------------------------------
// Implementation

void QeDbLinetypeTableRecordImpl::setName(QeDbObject* record, const QeString& name) {
  if (QeDbDatabase* db = database()) {
    const QeDbObjectId id = objectId();
    auto mustBe = [&](const QeDbObjectId& fixed, const char16_t* fixedName) {
      if (!id.isNull() && id == fixed && QeCompareNoCase(name.c_str(), fixedName) != 0)
        throw QeError(eQeInvalidInput);
    };
    mustBe(lookupOrNull([&] { return db->continuousLinetypeId(); }), u"Continuous");
    mustBe(lookupOrNull([&] { return db->byLayerLinetypeId(); }), u"ByLayer");
    mustBe(lookupOrNull([&] { return db->byBlockLinetypeId(); }), u"ByBlock");
  }
  QeDbSymbolTableRecordImpl::setName(record, name);
}

void QeDbLinetypeTableRecordImpl::setXrefBlockIdFromName(QeDbSymbolTable* blockTable) {
  QeDbSymbolTableRecordImpl::setXrefBlockIdFromName(blockTable);
  for (const QeLinetypeDash& dash : m_dashes) {
    if (dash.style.isNull()) continue;
    QeDbObjectPtr object = qedbTablesOpen(dash.style);
    QeDbTextStyleRecord* style = qedbTextStyle(object.get());
    if (!style) continue;
    QeDbTextStyleTableRecordImpl* impl = style->textStyleImpl();
    if (!(impl->recordFlags() & QeDbRecordFlags::kDependent) || !impl->isShapeFile() ||
        !impl->xrefBlockId().isNull())
      continue;
    if (object->upgradeToWrite() != 0) continue;
    impl->setXrefBlockIdRaw(xrefBlockId());
    std::uint8_t flags = impl->recordFlags();
    if (xrefBlockId().isNull())
      flags &= static_cast<std::uint8_t>(~QeDbRecordFlags::kDependent);
    else
      flags |= QeDbRecordFlags::kDependent;
    impl->setRecordFlags(flags);
  }
}

void QeDbLinetypeTableRecordImpl::audit(QeAuditInfo* auditInfo) {
  QeDbSymbolTableRecordImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  const bool fixing = auditInfo->isFixing();
  int count = 0;
  if (numDashes() == 1) {
    ++count;
    auditInfo->printErrorForObject(self.get(), QeString(u"Dash count less than 2"), QeString(u"Invalid"),
                                   QeString(u"Continuous"));
    if (fixing) {
      m_dashes.clear();
      m_patternLength = 0.0;
      invalidateLength();
    }
  } else {
    for (QeLinetypeDash& dash : m_dashes) {
      if (dash.flags <= 7) continue;
      ++count;
      auditInfo->printErrorForObject(self.get(), QeString(u"Bad complex LineType element type"),
                                     fmt(u"Not <= %d", 7), fmt(u"Set to %d", 0));
      if (fixing) dash = QeLinetypeDash();
    }
  }
  if (m_dashes.empty() && patternLength() != 0.0) {
    ++count;
    auditInfo->printErrorForObject(self.get(), QeString(u"Continuous pattern length is not zero"),
                                   fmt(u"Not %g", 0.0), fmt(u"Set to %g", 0.0));
    if (fixing) {
      invalidateLength();
      m_patternLength = 0.0;
    }
  }
  bool unprintable = false;
  for (int i = description.length() - 1; i >= 0; --i) {
    const char16_t c = description[i];
    if (c < 1 || c > 31) continue;
    unprintable = true;
    if (fixing) description.deleteChars(i, 1);
  }
  if (unprintable) {
    ++count;
    auditInfo->printErrorForObject(self.get(), QeString(u"Description unprintable"), description, QeString());
  }
  if (count) {
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
}

void QeDbLinetypeTableRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSymbolTableRecordImpl::saveRoundTripData(object, saveArg, version);
  if (saveArg == 0) return;
  const QeString exempt(u"ACAD_EXEMPT_FROM_CAD_STANDARDS");
  if (version <= 21 && object->xdataFor(exempt)) object->setExtendedData(QeResBuf::newString(1001, exempt).get());
  if (version > 30) return;
  bool newer = false;
  for (const QeLinetypeDash& dash : m_dashes) newer = newer || (dash.flags & QeLinetypeDash::kNewer);
  if (!newer) return;
  if (QeDbRoundTripStore* store = qedbRoundTripStore()) {
    std::vector<std::uint8_t> bytes;
    auto put32 = [&](std::uint32_t v) {
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    };
    put32(static_cast<std::uint32_t>(m_dashes.size() + 1));
    for (const QeLinetypeDash& dash : m_dashes) put32(dash.flags);
    QeResBufPtr marker = QeResBuf::newString(102, kRoundTripKey);
    QeResBufPtr chunk = QeResBuf::newWithRestype(310);
    chunk->setBinaryChunk(QeBinaryData(bytes.data(), bytes.size()));
    marker->setNext(chunk.get());
    QeResBufPtr chain = store->read(object);
    if (chain)
      QeResBuf::last(chain.get())->setNext(marker.get());
    else
      chain = marker;
    store->write(object, chain.get());
  }
  for (QeLinetypeDash& dash : m_dashes) dash.flags &= static_cast<std::uint16_t>(~QeLinetypeDash::kNewer);
}

void QeDbLinetypeTableRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbSymbolTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  QeDbRoundTripStore* store = qedbRoundTripStore();
  if (!store) return;
  QeResBufPtr head = store->read(object);
  QeResBufPtr item, previous;
  if (!head || !QeResBuf::findStringItem(head.get(), 102, kRoundTripKey, item, previous)) return;
  QeResBufPtr chunk = item->next();
  if (!chunk || chunk->restype() != 310) return;
  QeResBufPtr after = chunk->next();
  if (previous)
    previous->setNext(after.get());
  else
    head = after;
  const QeBinaryData& data = chunk->getBinaryChunk();
  const std::size_t words = data.size() / 4;
  auto word = [&](std::size_t i) {
    const std::uint8_t* p = data.data() + 4 * i;
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
  };
  if (words > 0 && !m_dashes.empty()) {
    std::size_t count = word(0) > 0 ? word(0) - 1 : 0;
    if (count > words - 1) count = words - 1;
    for (std::size_t i = 0; i < count && i < m_dashes.size(); ++i)
      m_dashes[i].flags = static_cast<std::uint16_t>(word(i + 1));
  }
  store->write(object, head.get());
}

// ---------------------------------------------------------------------------
// Public linetype

QeDbLinetypeRecord* qedbLinetype(const QeRxObject* object) {
  auto* record = dynamic_cast<const QeDbLinetypeRecord*>(object);
  return record && record->linetypeImpl() ? const_cast<QeDbLinetypeRecord*>(record) : nullptr;
}

QeDbLinetypeTableRecordImpl* QeDbLinetypeRecord::linetypeImpl() const {
  return dynamic_cast<QeDbLinetypeTableRecordImpl*>(impl());
}

namespace {
QeDbLinetypeTableRecordImpl* mustImpl(const QeDbLinetypeRecord* record) {
  QeDbLinetypeTableRecordImpl* impl = record->linetypeImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// The dash of an index checked before the open state (code 28).
const QeLinetypeDash& checkedDash(const QeDbLinetypeRecord* record, int i) {
  QeDbLinetypeTableRecordImpl* impl = mustImpl(record);
  if (i < 0 || i >= impl->numDashes()) throw QeError(eQeInvalidIndex);
  record->checkOpenForRead();
  return impl->dashAt(i);
}
}  // namespace

int QeDbLinetypeRecord::numDashes() const {
  checkOpenForRead();
  return mustImpl(this)->numDashes();
}

double QeDbLinetypeRecord::patternLength() const {
  checkOpenForRead();
  return mustImpl(this)->patternLength();
}

void QeDbLinetypeRecord::setPatternLength(double length) {
  checkOpenForWrite(true, true);
  mustImpl(this)->setPatternLength(length);
}

double QeDbLinetypeRecord::dashLengthAt(int i) const { return checkedDash(this, i).length; }
QeDbObjectId QeDbLinetypeRecord::shapeStyleAt(int i) const { return checkedDash(this, i).style; }
std::uint16_t QeDbLinetypeRecord::shapeNumberAt(int i) const {
  const QeLinetypeDash& dash = checkedDash(this, i);
  return (dash.flags & QeLinetypeDash::kShape) ? dash.shapeNumber : 0;
}
QeGeVector2d QeDbLinetypeRecord::shapeOffsetAt(int i) const { return checkedDash(this, i).offset; }
double QeDbLinetypeRecord::shapeScaleAt(int i) const { return checkedDash(this, i).shapeScale; }

bool QeDbLinetypeRecord::isRotationAbsoluteAt(int i) const {
  checkOpenForRead();
  return (mustImpl(this)->dashAt(i).flags & QeLinetypeDash::kAbsoluteRotation) != 0;
}

double QeDbLinetypeRecord::shapeRotationAt(int i) const {
  checkOpenForRead();
  return mustImpl(this)->dashAt(i).shapeRotation;
}

QeString QeDbLinetypeRecord::textAt(int i) const {
  checkOpenForRead();
  return mustImpl(this)->dashAt(i).text;
}

QeString QeDbLinetypeRecord::description() const {
  checkOpenForRead();
  return mustImpl(this)->description;
}

void QeDbLinetypeRecord::setDescription(const QeString& text) {
  checkOpenForWrite(true, true);
  mustImpl(this)->description = text;
}

std::int32_t QeDbLinetypeRecord::alignment() const {
  checkOpenForRead();
  return mustImpl(this)->alignment;
}

QeGiLinetype& QeDbLinetypeRecord::pattern() {
  checkOpenForWrite(true, true);
  return *mustImpl(this);
}

std::uint32_t QeDbLinetypeRecord::traitsFlags() const {
  checkOpenForRead();
  QeDbDatabase* db = database();
  if (!db) return 0;
  const QeDbObjectId id = objectId();
  std::uint32_t flags = 0;
  if (id == lookupOrNull([&] { return db->continuousLinetypeId(); })) flags |= 0x20000;
  if (id == lookupOrNull([&] { return db->byBlockLinetypeId(); })) flags |= 0x8000;
  if (id == lookupOrNull([&] { return db->byLayerLinetypeId(); })) flags |= 0x10000;
  return flags;
}

int QeDbLinetypeRecord::onErase(bool erasing) {
  if (erasing) {
    if (QeDbDatabase* db = database()) {
      const QeDbObjectId id = objectId();
      if (id == lookupOrNull([&] { return db->continuousLinetypeId(); }) ||
          id == lookupOrNull([&] { return db->byBlockLinetypeId(); }) ||
          id == lookupOrNull([&] { return db->byLayerLinetypeId(); }))
        return 116;  // "Object can't be erased"
      const QeDbObjectId current = qedbHeaderCeltype(db);
      if (!current.isNull() && id == current) return 116;
    }
  }
  return QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::onErase(erasing);
}

// ---------------------------------------------------------------------------
// DWG

namespace {
constexpr std::uint32_t kOldAreaSize = 256;
constexpr std::uint32_t kNewAreaSize = 512;
}  // namespace

void QeDbLinetypeRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::readDwgFields(filer);
  if (isErased()) return;  // a dependent record dropped by the record base
  QeDbLinetypeTableRecordImpl* impl = mustImpl(this);
  const bool file = filer->filerType() == QeDbFilerType::kFile;
  const int version = filer->dwgVersion();
  impl->description = filer->rdString();
  impl->setPatternLength(filer->rdDouble());
  impl->alignment = filer->rdUInt8();
  const int count = filer->rdUInt8();
  impl->clearDashes();
  impl->setNumDashes(count);
  std::vector<int> textDashes;
  for (int i = 0; i < count; ++i) {
    QeLinetypeDash& dash = impl->dashAt(i);
    dash.length = filer->rdDouble();
    if (file) {
      dash.shapeNumber = static_cast<std::uint16_t>(filer->rdInt16());
      // The offset is the raw 2D form, not two compact doubles.
      dash.offset = filer->rdVector2d();
      dash.shapeScale = filer->rdDouble();
      dash.shapeRotation = filer->rdDouble();
      dash.flags = static_cast<std::uint16_t>(filer->rdInt16());
      dash.style = filer->rdHardPointerId();
      if (dash.flags & QeLinetypeDash::kText) textDashes.push_back(i);
    } else {
      dash.flags = filer->rdUInt8();
      if (dash.flags & (QeLinetypeDash::kText | QeLinetypeDash::kShape)) {
        const double x = filer->rdDouble();
        dash.offset = QeGeVector2d(x, filer->rdDouble());
        dash.shapeScale = filer->rdDouble();
        dash.shapeRotation = filer->rdDouble();
        dash.style = filer->rdHardPointerId();
        if (dash.flags & QeLinetypeDash::kShape)
          dash.shapeNumber = static_cast<std::uint16_t>(filer->rdInt16());
        else
          dash.text = filer->rdString();
      }
    }
  }
  if (!file) return;
  const bool wide = version > QeDbVersion::kAC1018;
  if (wide && textDashes.empty()) return;
  std::vector<std::uint8_t> area(wide ? kNewAreaSize : kOldAreaSize, 0);
  filer->rdBytes(area.data(), static_cast<std::uint32_t>(area.size()));
  const std::uint8_t* end = area.data() + area.size();
  for (int i : textDashes) {
    QeLinetypeDash& dash = impl->dashAt(i);
    // A place outside the area, or a text without terminator, is cut at
    // the area's end.
    const std::size_t offset = wide ? 2u * dash.shapeNumber : dash.shapeNumber;
    dash.shapeNumber = 0;
    if (offset >= area.size()) {
      dash.text = QeString();
      continue;
    }
    if (wide) {
      const std::uint8_t* cursor = area.data() + offset;
      dash.text = qedbGetUtf16(cursor, end);
    } else {
      const char* start = reinterpret_cast<const char*>(area.data() + offset);
      const std::size_t available = area.size() - offset;
      const std::size_t length = strnlen(start, available);
      std::u16string text;
      CodePageTextToUnicode(kQeThreadAnsiCodePage, start, static_cast<int>(length), text);
      dash.text = QeString(std::u16string_view(text));
    }
  }
}

void QeDbLinetypeRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::writeDwgFields(filer);
  QeDbLinetypeTableRecordImpl* impl = mustImpl(this);
  const bool file = filer->filerType() == QeDbFilerType::kFile;
  const bool wide = filer->dwgVersion() > QeDbVersion::kAC1018;
  filer->wrString(impl->description);
  filer->wrDouble(impl->patternLength());
  filer->wrUInt8(static_cast<std::uint8_t>(impl->alignment));
  const int count = impl->numDashes() > 255 ? 255 : impl->numDashes();
  filer->wrUInt8(static_cast<std::uint8_t>(count));

  // Texts go one after the other into the area; one that does not end
  // before the area's last byte is left out.
  std::vector<std::uint8_t> area(wide ? kNewAreaSize : kOldAreaSize, 0);
  std::size_t used = 0;
  bool placed = false;
  std::vector<std::uint16_t> places(static_cast<size_t>(count), 0);
  if (file) {
    for (int i = 0; i < count; ++i) {
      const QeLinetypeDash& dash = impl->dashAt(i);
      if (!(dash.flags & QeLinetypeDash::kText)) continue;
      if (wide) {
        const std::size_t bytes = 2u * (static_cast<std::size_t>(dash.text.length()) + 1);
        if (used + bytes >= area.size()) continue;
        std::uint8_t* cursor = area.data() + used;
        qedbPutUtf16(cursor, area.data() + area.size(), dash.text);
        places[static_cast<size_t>(i)] = static_cast<std::uint16_t>(used / 2);
        used += bytes;
      } else {
        std::string text;
        UnicodeToCodePageText(kQeThreadAnsiCodePage, dash.text.c_str(), dash.text.length(), text);
        const std::size_t bytes = text.size() + 1;
        if (used + bytes >= area.size()) continue;
        std::memcpy(area.data() + used, text.data(), text.size());
        places[static_cast<size_t>(i)] = static_cast<std::uint16_t>(used);
        used += bytes;
      }
      placed = true;
    }
  }
  for (int i = 0; i < count; ++i) {
    const QeLinetypeDash& dash = impl->dashAt(i);
    filer->wrDouble(dash.length);
    if (file) {
      filer->wrInt16(static_cast<std::int16_t>((dash.flags & QeLinetypeDash::kText) ? places[static_cast<size_t>(i)]
                                                                                    : dash.shapeNumber));
      filer->wrVector2d(dash.offset);
      filer->wrDouble(dash.shapeScale);
      filer->wrDouble(dash.shapeRotation);
      filer->wrInt16(static_cast<std::int16_t>(dash.flags));
      filer->wrHardPointerId(dash.style);
    } else {
      filer->wrUInt8(static_cast<std::uint8_t>(dash.flags));
      if (dash.flags & (QeLinetypeDash::kText | QeLinetypeDash::kShape)) {
        filer->wrDouble(dash.offset.x);
        filer->wrDouble(dash.offset.y);
        filer->wrDouble(dash.shapeScale);
        filer->wrDouble(dash.shapeRotation);
        filer->wrHardPointerId(dash.style);
        if (dash.flags & QeLinetypeDash::kShape)
          filer->wrInt16(static_cast<std::int16_t>(dash.shapeNumber));
        else
          filer->wrString(dash.text);
      }
    }
  }
  if (file && (!wide || placed)) filer->wrBytes(area.data(), static_cast<std::uint32_t>(area.size()));
}

// ---------------------------------------------------------------------------
// DXF

int QeDbLinetypeRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::readDxfFields(filer);
  if (rc != 0 || filer->atEOF()) return rc;
  if (filer->nextItem() != 100) {
    filer->pushBackItem();
    return 0;
  }
  const QeString marker = filer->rdStringValue();
  QeRxClass* cls = classDescriptor();
  if (marker != u"AcDbLinetypeTableRecord" && !(cls && marker == cls->className())) {
    filer->pushBackItem();
    return 0;
  }
  QeDbLinetypeTableRecordImpl* impl = mustImpl(this);
  QeLinetypeDash building;
  bool haveDash = false;
  int index = 0;
  auto store = [&] {
    if (haveDash) impl->dashAt(index - 1) = building;
  };
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    switch (filer->nextItem()) {
      case 2:
        impl->setNameRaw(filer->rdStringValue());
        break;
      case 3:
        impl->description = filer->rdStringValue();
        break;
      case 9:
        building.text = filer->rdStringValue();
        break;
      case 40:
        impl->setPatternLength(filer->rdDouble());
        break;
      case 44:
        building.offset.x = filer->rdDouble();
        break;
      case 45:
        building.offset.y = filer->rdDouble();
        break;
      case 46:
        building.shapeScale = filer->rdDouble();
        break;
      case 49:
        store();
        building = QeLinetypeDash();
        building.length = filer->rdDouble();
        haveDash = true;
        ++index;
        break;
      case 50:
        building.shapeRotation = filer->rdAngle();
        break;
      case 70:
        impl->setRecordFlags(static_cast<std::uint8_t>(filer->rdInt16()));
        break;
      case 72:
        impl->alignment = filer->rdInt16();
        break;
      case 73: {
        const int count = filer->rdInt16();
        impl->setNumDashes(count < 0 ? 0 : count);
        break;
      }
      case 74:
        building.flags = static_cast<std::uint16_t>(filer->rdInt16());
        break;
      case 75:
        building.shapeNumber = static_cast<std::uint16_t>(filer->rdInt16());
        break;
      case 340:
        building.style = filer->rdObjectId();
        break;
      default:
        break;
    }
  }
  if (filer->filerType() == QeDbFilerType::kFile) qedbRecordClearDependencyWithoutBar(this);
  store();
  return 0;
}

void QeDbLinetypeRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::writeDxfFields(filer);
  QeDbLinetypeTableRecordImpl* impl = mustImpl(this);
  const int count = impl->numDashes() > kMaxDxfDashes ? kMaxDxfDashes : impl->numDashes();
  filer->wrString(3, impl->description);
  filer->wrInt16(72, static_cast<std::int16_t>(impl->alignment));
  filer->wrInt16(73, static_cast<std::int16_t>(count));
  filer->wrDouble(40, impl->patternLength());
  for (int i = 0; i < count; ++i) {
    const QeLinetypeDash& dash = impl->dashAt(i);
    filer->wrDouble(49, dash.length);
    filer->wrInt16(74, static_cast<std::int16_t>(dash.flags));
    if (dash.flags == 0) continue;
    const bool text = (dash.flags & QeLinetypeDash::kText) != 0;
    filer->wrInt16(75, static_cast<std::int16_t>(text ? 0 : dash.shapeNumber));
    filer->wrObjectId(340, dash.style);
    filer->wrDouble(46, dash.shapeScale);
    filer->wrAngle(50, dash.shapeRotation);
    filer->wrDouble(44, dash.offset.x);
    filer->wrDouble(45, dash.offset.y);
    if (text) filer->wrString(9, dash.text);
  }
}

int QeDbLinetypeRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbLinetypeTableRecordImpl* impl = mustImpl(this);
  int next = 0;
  while (!filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 0 || code == 1001) {
      filer->pushBackItem();
      break;
    }
    switch (code) {
      case 2:
        impl->setNameRaw(filer->rdStringValue());
        break;
      case 3:
        impl->description = filer->rdStringValue();
        break;
      case 40:
        impl->setPatternLength(filer->rdDouble());
        break;
      case 49:
        impl->setDashLengthAt(next++, filer->rdDouble());
        break;
      case 70:
        impl->setRecordFlags(static_cast<std::uint8_t>(filer->rdInt16()));
        break;
      case 72:
        impl->alignment = filer->rdInt16();
        break;
      case 73: {
        const int count = filer->rdInt16();
        impl->setNumDashes(count < 0 ? 0 : count);
        break;
      }
      default:
        break;
    }
  }
  if (filer->filerType() == QeDbFilerType::kFile) qedbRecordClearDependencyWithoutBar(this);
  return 0;
}

void QeDbLinetypeRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::writeDxfR12Fields(filer);
  QeDbLinetypeTableRecordImpl* impl = mustImpl(this);
  const int count = impl->numDashes() > kMaxDxfDashes ? kMaxDxfDashes : impl->numDashes();
  filer->wrString(3, impl->description);
  filer->wrInt16(72, static_cast<std::int16_t>(impl->alignment));
  filer->wrInt16(73, static_cast<std::int16_t>(count));
  filer->wrDouble(40, impl->patternLength());
  for (int i = 0; i < count; ++i) filer->wrDouble(49, impl->dashAt(i).length);
}
