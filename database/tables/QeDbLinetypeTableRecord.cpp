/*
 * Implements the linetype record: its naming, audit, erasing and drawing rules, and its filing in
 * DWG, DXF and release 12 DXF. The public record checks the open state and passes work to its
 * implementation object, which holds the dashes, description and lengths. Filing is driven by
 * static field lists. A walk steps through a list, and small field kinds handle values that need
 * more than a plain copy, finding their dash by the walk's index. In drawing files the dashes come
 * first and a shared text area follows, so a text dash is complete only after that area has been
 * read.
 */
#include "database/tables/QeDbLinetypeTableRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/tables/QeDbRecordKinds.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeFormat.h"

namespace {
// Turns a failed lookup into a null id, so callers can compare against the three built-in
// linetypes even when the database cannot supply one of them. Only QeError is caught; any other
// exception passes through.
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

// The DXF and release 12 lists share this limit through dxfDashCount, for the count group as well
// as for the dashes. A linetype of 15 dashes therefore files a count of 12 and twelve dashes.
constexpr int kMaxDxfDashes = 12;
// Saving and restoring must use the same key: restoreRoundTripData finds the stored flags by this
// string alone.
const QeString kRoundTripKey(u"ACAD_ROUNDTRIP_2011_LINETYPE");
}  // namespace

// ---------------------------------------------------------------------------
// Byte-area helpers

void qedbPutUtf16(std::uint8_t*& cursor, const std::uint8_t* end, const QeString& text) {
  // Writes low byte first and moves the caller's cursor past what was written. It stops when fewer
  // than two bytes remain, so a unit is not split, and it adds no terminator. layTexts depends on
  // its zero-filled area for that.
  for (int i = 0; i < text.length() && cursor + 2 <= end; ++i) {
    const char16_t unit = text[i];
    *cursor++ = static_cast<std::uint8_t>(unit & 0xFF);
    *cursor++ = static_cast<std::uint8_t>(unit >> 8);
  }
}

QeString qedbGetUtf16(const std::uint8_t*& cursor, const std::uint8_t* end, int count) {
  std::u16string out;
  // A negative count reads up to a zero unit, which is consumed but not returned, or up to the end
  // of the bytes. A count of zero or more reads that many units, zeros included, or fewer if the
  // bytes run out. A single odd byte at the end is left unread.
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
    // The three built-in linetypes may change only the case of their names: "CONTINUOUS" passes
    // for Continuous, "Dashed" throws eQeInvalidInput. A record without an id is not tested, and a
    // lookup that failed gives a null id that matches no record. All checks run before the base
    // stores the name, so a refused name changes nothing.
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
  // Shape-file styles used by the dashes follow this record's xref block, which the base call
  // above has just settled. Reading xrefBlockId() before that call could give the styles an
  // outdated block.
  for (const QeLinetypeDash& dash : m_dashes) {
    if (dash.style.isNull()) continue;
    QeDbObjectPtr object = qedbTablesOpen(dash.style);
    QeDbTextStyleRecord* style = qedbTextStyle(object.get());
    if (!style) continue;
    QeDbTextStyleTableRecordImpl* impl = style->textStyleImpl();
    // Only a dependent shape-file style with no xref block yet is touched. Both outcomes below end
    // that condition, since either the block is set or the dependent flag is cleared, so a style
    // shared by several dashes is changed once.
    if (!(impl->recordFlags() & QeDbRecordFlags::kDependent) || !impl->isShapeFile() ||
        !impl->xrefBlockId().isNull())
      continue;
    // A style that cannot be opened for write is passed over, and the remaining dashes are still
    // handled.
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
  // A pattern needs at least two dashes, so a single one is repaired by making the linetype
  // continuous: no dashes and zero length. Flags are checked only in the other branch, because
  // here the one dash is to be dropped anyway.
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
    // The highest flags value accepted is 15, the three low bits plus 0x8. A dash with flags 16 is
    // reported and, when fixing, replaced by a default dash, which drops its length, style and
    // text along with the bad flags.
    for (QeLinetypeDash& dash : m_dashes) {
      // Bit 0x8 marks a dash of the newer text layout: DWG files store it.
      if (dash.flags <= (QeLinetypeDash::kNewer | 7)) continue;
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
  // Walks backwards so that deleting a character does not shift the ones still to be tested.
  // Characters 1 to 31 count as unprintable. However many there are, they add one error to the
  // count, not one each.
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
    // Each problem found above has a repair in the same pass, so when fixing, the fixed count
    // equals the found count. A new check that only reports would need a separate count.
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
}

void QeDbLinetypeTableRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSymbolTableRecordImpl::saveRoundTripData(object, saveArg, version);
  if (saveArg == 0) return;
  const QeString exempt(u"ACAD_EXEMPT_FROM_CAD_STANDARDS");
  // For the older versions the application's extended data is replaced by a list holding just its
  // name group, 1001, with no values after it.
  if (version <= QeDbVersion::kAC1014 && object->xdataFor(exempt)) object->setExtendedData(QeResBuf::newString(1001, exempt).get());
  // From this version on the 0x8 flag is left on the dashes and no copy is stored. Earlier
  // versions get the flags set aside below, but only if at least one dash carries the bit.
  if (version >= QeDbVersion::kAC1027) return;
  bool newer = false;
  for (const QeLinetypeDash& dash : m_dashes) newer = newer || (dash.flags & QeLinetypeDash::kNewer);
  if (!newer) return;
  std::vector<std::uint8_t> bytes;
  auto put32 = [&](std::uint32_t v) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  };
  // The layout is little-endian 32-bit words: the dash count plus one, then the flags of each dash
  // in order. Three dashes with flags 0, 10 and 0 give the words 4, 0, 10, 0, which is 16 bytes.
  // restoreRoundTripData reads exactly this form.
  put32(static_cast<std::uint32_t>(m_dashes.size() + 1));
  for (const QeLinetypeDash& dash : m_dashes) put32(dash.flags);
  QeResBufPtr marker = QeResBuf::newString(102, kRoundTripKey);
  QeResBufPtr chunk = QeResBuf::newWithRestype(310);
  chunk->setBinaryChunk(QeBinaryData(bytes.data(), bytes.size()));
  marker->setNext(chunk.get());
  qedbAppendRoundTrip(object, marker.get());
  // This changes the dashes in memory, not just what is written, so it must come after the flags
  // were copied into the bytes. restoreRoundTripData puts the full flags back from that copy.
  for (QeLinetypeDash& dash : m_dashes) dash.flags &= static_cast<std::uint16_t>(~QeLinetypeDash::kNewer);
}

void QeDbLinetypeTableRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbSymbolTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  QeResBufPtr head = qedbReadRoundTrip(object);
  QeResBufPtr item, previous;
  // Nothing is changed unless the key is found and a binary group 310 follows it directly. Other
  // round-trip items in the list are kept.
  if (!head || !QeResBuf::findStringItem(head.get(), 102, kRoundTripKey, item, previous)) return;
  QeResBufPtr chunk = item->next();
  if (!chunk || chunk->restype() != 310) return;
  QeResBufPtr after = chunk->next();
  // Cuts the key and its chunk out of the list. If the pair stood first, the item after it becomes
  // the new head, which may be null when nothing else was stored.
  if (previous)
    previous->setNext(after.get());
  else
    head = after;
  const QeBinaryData& data = chunk->getBinaryChunk();
  const std::size_t words = data.size() / 4;
  auto word = [&](std::size_t i) {
    const std::uint8_t* p = data.data() + 4 * i;
    // The top byte is widened to unsigned before the shift, because shifting a value of 128 or
    // more by 24 places would not fit a signed int.
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
  };
  if (words > 0 && !m_dashes.empty()) {
    // The first word is the dash count plus one, so 4 means three dashes. The count is then
    // limited by the words really present and by the dashes now in the record. A first word of 4
    // in a 12-byte chunk restores two flags, since only two words follow it.
    std::size_t count = word(0) > 0 ? word(0) - 1 : 0;
    if (count > words - 1) count = words - 1;
    for (std::size_t i = 0; i < count && i < m_dashes.size(); ++i)
      m_dashes[i].flags = static_cast<std::uint16_t>(word(i + 1));
  }
  // Storing the shortened list removes the used entry, so it is not applied again at a later
  // restore. The extension dictionary is released afterwards, when it may have become empty.
  qedbWriteRoundTrip(object, head.get());
  object->releaseEmptyExtensionDictionary();
}

// ---------------------------------------------------------------------------
// Public linetype

QeDbLinetypeRecord* qedbLinetype(const QeRxObject* object) {
  // Gives null for a null object, for another class, and for a linetype record whose
  // implementation is of a different kind. Constness is dropped, so a caller that wants to write
  // must still open the record for write.
  auto* record = dynamic_cast<const QeDbLinetypeRecord*>(object);
  return record && record->linetypeImpl() ? const_cast<QeDbLinetypeRecord*>(record) : nullptr;
}

QeDbLinetypeTableRecordImpl* QeDbLinetypeRecord::linetypeImpl() const {
  return dynamic_cast<QeDbLinetypeTableRecordImpl*>(impl());
}

namespace {
// Used where a linetype implementation is a requirement and not a question: it throws
// eQeNotThatKindOfClass instead of returning null.
QeDbLinetypeTableRecordImpl* mustImpl(const QeDbLinetypeRecord* record) {
  QeDbLinetypeTableRecordImpl* impl = record->linetypeImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// The dash of an index checked before the open state (code eQeInvalidIndex).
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
  // The stored number has a meaning of its own only for a shape. While a drawing file is being
  // read, a text dash holds the place of its text in the same field.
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
  // The caller receives the live pattern and can change it later without another check, so the
  // record must already be open for write here.
  checkOpenForWrite(true, true);
  return *mustImpl(this);
}

std::uint32_t QeDbLinetypeRecord::traitsFlags() const {
  checkOpenForRead();
  QeDbDatabase* db = database();
  if (!db) return 0;
  const QeDbObjectId id = objectId();
  // Each built-in linetype has its own bit. A zero result means an ordinary linetype, or a record
  // with no database, and setAttributes then goes on to supply the dashes.
  std::uint32_t flags = 0;
  if (id == lookupOrNull([&] { return db->continuousLinetypeId(); })) flags |= 0x20000;
  if (id == lookupOrNull([&] { return db->byBlockLinetypeId(); })) flags |= 0x8000;
  if (id == lookupOrNull([&] { return db->byLayerLinetypeId(); })) flags |= 0x10000;
  return flags;
}

// Zero stands for "no usable scale": no database, no context manager or collection, a current
// context that is not an annotation scale, or a scale that cannot give its factor. Callers must
// test for it before dividing.
double qedbCurrentAnnotationScaleFactor(QeDbDatabase* db) {
  if (!db) return 0.0;
  QeSmartPtr<QeDbObjectContextManager> manager = db->objectContextManager();
  QeDbObjectContextCollectionPtr scales =
      manager ? manager->contextCollection(QeString(kQeDbAnnotationScales)) : QeDbObjectContextCollectionPtr();
  QeDbObjectContextPtr current = scales ? scales->currentContext() : QeDbObjectContextPtr();
  const auto* scale = dynamic_cast<const QeDbAnnotationScale*>(current.get());
  double factor = 0.0;
  if (!scale || scale->getScale(factor) != 0) return 0.0;
  return factor;
}

std::uint32_t QeDbLinetypeRecord::setAttributes(QeGiSubEntityTraits* traits) const {
  const std::uint32_t fixed = traitsFlags();
  // The order decides who supplies the pattern. A built-in linetype is answered by its flag alone,
  // a line style extension that accepts the record comes next, and only then are the record's own
  // dashes handed over.
  if (fixed) return fixed;
  std::uint32_t flags = 0;
  if (QeRxClass* lineStyles = qedbClassByName(QeString(u"QeDbDgnLSPE"))) {
    // The queried reference is adopted by the smart pointer, which releases it on every way out of
    // this block.
    QeRxObjectPtr extension(queryProtocol(lineStyles), kQeAdoptRef);
    if (auto* lineStyle = dynamic_cast<QeDbDgnLSPE*>(extension.get()))
      if (lineStyle->lineStyle(this, flags, traits)) return flags;
  }
  auto* linetypeTraits = traits ? dynamic_cast<QeGiLinetypeTraits*>(traits) : nullptr;
  if (!linetypeTraits) return flags;
  const QeDbLinetypeTableRecordImpl* impl = mustImpl(this);
  // Passes the stored length, not the one patternLength() gives.
  linetypeTraits->setLinetype(impl->dashes(), impl->storedPatternLength());
  QeDbDatabase* db = database();
  // With TILEMODE and MSLTSCALE both on, the linetype scale is divided by the current annotation
  // scale's factor. A factor of 0.02 turns a scale of 1 into 50. The threshold keeps out the zero
  // that means no scale was found.
  if (db && db->getTILEMODE() && db->getMSLTSCALE()) {
    const double factor = qedbCurrentAnnotationScaleFactor(db);
    if (std::fabs(factor) > 1e-10) traits->setLineTypeScale(traits->lineTypeScale() / factor);
  }
  return flags;
}

int QeDbLinetypeRecord::onErase(bool erasing) {
  // Only erasing is restricted; bringing a record back goes straight to the base. Refused are the
  // three built-in linetypes and the one the database header names as current, because these ids
  // are referred to by the database itself.
  if (erasing) {
    if (QeDbDatabase* db = database()) {
      const QeDbObjectId id = objectId();
      if (id == lookupOrNull([&] { return db->continuousLinetypeId(); }) ||
          id == lookupOrNull([&] { return db->byBlockLinetypeId(); }) ||
          id == lookupOrNull([&] { return db->byLayerLinetypeId(); }))
        return eQeCantBeErased;
      const QeDbObjectId current = qedbHeaderCeltype(db);
      if (!current.isNull() && id == current) return eQeCantBeErased;
    }
  }
  return QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::onErase(erasing);
}

// ---------------------------------------------------------------------------
// Field lists

namespace {
constexpr std::uint32_t kOldAreaSize = 256;
constexpr std::uint32_t kNewAreaSize = 512;

// The cast is unchecked, so the field lists must be walked only with linetype records. The filing
// methods at the end call mustImpl before they start a walk.
QeDbLinetypeTableRecordImpl* ltOf(const QeDbObject* o) { return mustImpl(static_cast<const QeDbLinetypeRecord*>(o)); }
QeLinetypeDash& dashOf(const QeDbObject* o, int i) { return ltOf(o)->dashAt(i); }

// Files from 2007 keep the texts as UTF-16 and leave the area out when no
// dash has a text.
bool wideArea(const QeDbFiler* filer) { return filer->dwgVersion() > QeDbVersion::kAC1018; }

// Where the texts go in the area of the drawing file: one after the other;
// one that does not end before the area's last byte is left out (place -1).
struct TextArea {
  std::vector<std::uint8_t> bytes;
  // One entry per dash, -1 where it has no text or its text did not fit. Places count UTF-16 units
  // in the wide form and bytes in the narrow one.
  std::vector<int> places;
  bool placed = false;
};

// The result depends only on the dashes, the count and the width. ShapeOrPlace and TextAreaKind
// each call it while writing and must pass the same arguments, or the places filed with the dashes
// would not match the area.
TextArea layTexts(const QeDbLinetypeTableRecordImpl* impl, int count, bool wide) {
  TextArea area;
  area.bytes.assign(wide ? kNewAreaSize : kOldAreaSize, 0);
  area.places.assign(static_cast<std::size_t>(count), -1);
  std::size_t used = 0;
  for (int i = 0; i < count; ++i) {
    const QeLinetypeDash& dash = impl->dashAt(i);
    if (!(dash.flags & QeLinetypeDash::kText)) continue;
    if (wide) {
      const std::size_t bytes = 2u * (static_cast<std::size_t>(dash.text.length()) + 1);
      // The area starts as zeros, so counting one extra unit leaves a terminator after each text.
      // A text that does not fit is passed over without ending the loop, so a shorter one later
      // may still go in.
      if (used + bytes >= area.bytes.size()) continue;
      std::uint8_t* cursor = area.bytes.data() + used;
      qedbPutUtf16(cursor, area.bytes.data() + area.bytes.size(), dash.text);
      // Stored as a unit index. "GAS" takes 8 bytes, so it gets place 0 and the next text gets
      // place 4, which the reader doubles back to byte 8.
      area.places[static_cast<std::size_t>(i)] = static_cast<int>(used / 2);
      used += bytes;
    } else {
      std::string text;
      UnicodeToCodePageText(kQeThreadAnsiCodePage, dash.text.c_str(), dash.text.length(), text);
      const std::size_t bytes = text.size() + 1;
      if (used + bytes >= area.bytes.size()) continue;
      std::memcpy(area.bytes.data() + used, text.data(), text.size());
      area.places[static_cast<std::size_t>(i)] = static_cast<int>(used);
      used += bytes;
    }
    area.placed = true;
  }
  return area;
}

// The dash count is filed as a single byte, so no more than 255 dashes are written. The text area
// is laid out for the same number.
int dwgDashCount(const QeDbObject* o) { return std::min(ltOf(o)->numDashes(), 255); }
int dxfDashCount(const QeDbObject* o) { return std::min(ltOf(o)->numDashes(), kMaxDxfDashes); }
// Clearing before sizing keeps values of an earlier pattern out of the dashes about to be read,
// since a file may not supply each field.
void resizeDashes(QeDbObject* o, int n) {
  ltOf(o)->clearDashes();
  ltOf(o)->setNumDashes(n);
}

// The pattern length through the record's setter, in every form.
struct PatternLength {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "pattern length";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    ltOf(w.object)->setPatternLength(f->rdDouble());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrDouble(ltOf(w.object)->patternLength());
  }
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    ltOf(w.object)->setPatternLength(f->rdDouble());
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrDouble(s.dxf, ltOf(w.object)->patternLength());
  }
};

// The dashes' own kinds find their dash by the walk's index: a group past
// the count names a dash that is not there, an invalid index.
struct DashStyle {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "dash style";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    dashOf(w.object, w.index).style = f->rdHardPointerId();
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrHardPointerId(QeDbObjectId(dashOf(w.object, w.index).style));
  }
  // Written with the decoration.
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    dashOf(w.object, w.index).style = f->rdObjectId();
  }
};

// In drawing files a text dash's shape number is the place of its text in
// the text area after the dashes.
struct ShapeOrPlace {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "shape number or text place";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // In a drawing file the flags come after this number, so it cannot yet be known whether it is
    // a shape number or a text place. It is kept as it is, and TextAreaKind sorts it out. The
    // unsigned cast keeps large values from becoming negative.
    dashOf(w.object, w.index).shapeNumber = static_cast<std::uint16_t>(f->rdInt16());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeLinetypeDash& dash = dashOf(w.object, w.index);
    if (!(dash.flags & QeLinetypeDash::kText)) {
      f->wrInt16(static_cast<std::int16_t>(dash.shapeNumber));
      return;
    }
    const int place =
        layTexts(ltOf(w.object), dwgDashCount(w.object), wideArea(f)).places[static_cast<std::size_t>(w.index)];
    f->wrInt16(static_cast<std::int16_t>(place < 0 ? 0 : place));
  }
};

struct TextAreaKind {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "text area";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbLinetypeTableRecordImpl* impl = ltOf(w.object);
    const bool wide = wideArea(f);
    bool texts = false;
    for (int i = 0; i < impl->numDashes(); ++i) texts = texts || (impl->dashAt(i).flags & QeLinetypeDash::kText);
    // The wide form has an area only when some dash has a text, matching dwgOut below. Reading 512
    // bytes that were not written would put the filer out of step for what follows. The narrow
    // form has its 256 bytes in every case.
    if (wide && !texts) return;
    std::vector<std::uint8_t> area(wide ? kNewAreaSize : kOldAreaSize, 0);
    f->rdBytes(area.data(), static_cast<std::uint32_t>(area.size()));
    const std::uint8_t* end = area.data() + area.size();
    for (int i = 0; i < impl->numDashes(); ++i) {
      QeLinetypeDash& dash = impl->dashAt(i);
      if (!(dash.flags & QeLinetypeDash::kText)) continue;
      // A place outside the area, or a text without terminator, is cut at
      // the area's end.
      const std::size_t offset = wide ? 2u * dash.shapeNumber : dash.shapeNumber;
      // The number was only a place, so it is cleared once the offset is taken. A wide place of
      // 300 gives offset 600, beyond the 512 bytes, and leaves the text empty.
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
        // The length is bounded by what remains of the area, so a text with no terminator is not
        // read past its end.
        const std::size_t length = strnlen(start, area.size() - offset);
        std::u16string text;
        CodePageTextToUnicode(kQeThreadAnsiCodePage, start, static_cast<int>(length), text);
        dash.text = QeString(std::u16string_view(text));
      }
    }
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const bool wide = wideArea(f);
    const TextArea area = layTexts(ltOf(w.object), dwgDashCount(w.object), wide);
    if (!wide || area.placed) f->wrBytes(area.bytes.data(), static_cast<std::uint32_t>(area.bytes.size()));
  }
};

// DXF: each dash begins with its length.
struct DashLength {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "dash length";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    dashOf(w.object, w.index).length = f->rdDouble();
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrDouble(s.dxf, dashOf(w.object, w.index).length);
  }
};

// A shape or text dash carries its decoration; DXF writes it whenever any
// flag is set, the text only for a text. Its groups are read one by one.
struct Decoration {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "shape or text";
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeLinetypeDash& dash = dashOf(w.object, w.index);
    // A plain dash writes none of these groups; its flags group 74 has its own entry in the dash
    // list. For a text, group 75 is written as 0 and the string follows in group 9.
    if (dash.flags == 0) return;
    const bool text = (dash.flags & QeLinetypeDash::kText) != 0;
    f->wrInt16(75, static_cast<std::int16_t>(text ? 0 : dash.shapeNumber));
    f->wrObjectId(340, QeDbObjectId(dash.style));
    f->wrDouble(46, dash.shapeScale);
    f->wrAngle(50, dash.shapeRotation);
    f->wrDouble(44, dash.offset.x);
    f->wrDouble(45, dash.offset.y);
    if (text) f->wrString(9, dash.text);
  }
};

// DXF gives the count before the pattern length, the dashes after it.
struct DashCount {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "dash count";
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrInt16(s.dxf, static_cast<std::int16_t>(dxfDashCount(w.object)));
  }
};

// Conditions set while a dash is walked in non-file DWG filers. The first marks a shape or text
// dash, the second a shape only, so a text dash is one with the first and without the second.
constexpr std::uint32_t kDecorated = 1;
constexpr std::uint32_t kShapeDash = 2;

#define QELT_MEMBER(member) QEFW_MEMBER(QeDbLinetypeRecord, linetypeImpl, member)
// Gives the walk a pointer to one field of the dash at its current index, so plain fields need no
// kind of their own.
#define QELT_DASH(member) \
  qefw::ref([](const QeDbObject* o, int i) { return &dashOf(o, i).member; })
#define QELT_DXF(step) qefw::only(kQeDbFieldDxf, step)
#define QELT_FILES(step) qefw::only(kQeDbFieldDxf | kQeDbFieldR12, step)

// A dash. Drawing files hold every field of every dash; other DWG filers
// the flags, and the decoration of a shape or text dash; DXF its groups,
// release 12 its length alone.
const QeDbDescribedFields& dashFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  namespace b = qefwband;
  // Order is part of the format. For non-file filers the flags must precede the two switches,
  // which decide what the later entries carry: a decorated dash has either a shape number or a
  // text, not both. In DXF the decoration writes its groups together, and the read-only entries
  // after it only take them in.
  static const QeDbFieldEntry entries[] = {
      qefw::value("length", T::kDouble, K::kBD, -1, QELT_DASH(length)),
      QELT_FILES(qefw::ofObject<DashLength>("dash length", 49)),
      qefw::in(b::kFile, qefw::ofObject<ShapeOrPlace>("shape number or text place")),
      qefw::in(b::kFile, qefw::value("offset x", T::kDouble, K::kRD, -1, QELT_DASH(offset.x))),
      qefw::in(b::kFile, qefw::value("offset y", T::kDouble, K::kRD, -1, QELT_DASH(offset.y))),
      qefw::in(b::kFile, qefw::value("scale", T::kDouble, K::kBD, -1, QELT_DASH(shapeScale))),
      qefw::in(b::kFile, qefw::value("rotation", T::kAngle, K::kBD, -1, QELT_DASH(shapeRotation))),
      qefw::in(b::kFile, qefw::value("flags", T::kUInt16, K::kBS, -1, QELT_DASH(flags))),
      qefw::in(b::kFile, qefw::ofObject<DashStyle>("style")),
      qefw::in(b::kNotFile, qefw::value("flags", T::kUInt16, K::kRC, -1, QELT_DASH(flags))),
      qefw::in(b::kNotFile, qefw::masked(QeLinetypeDash::kText | QeLinetypeDash::kShape,
                                         qefw::switchOn("shape or text", K::kNone, kDecorated, T::kUInt16,
                                                        QELT_DASH(flags)))),
      qefw::in(b::kNotFile, qefw::masked(QeLinetypeDash::kShape, qefw::switchOn("shape", K::kNone, kShapeDash,
                                                                                T::kUInt16, QELT_DASH(flags)))),
      qefw::onlyIf(kDecorated, qefw::in(b::kNotFile, qefw::value("offset x", T::kDouble, K::kBD, -1,
                                                                 QELT_DASH(offset.x)))),
      qefw::onlyIf(kDecorated, qefw::in(b::kNotFile, qefw::value("offset y", T::kDouble, K::kBD, -1,
                                                                 QELT_DASH(offset.y)))),
      qefw::onlyIf(kDecorated,
                   qefw::in(b::kNotFile, qefw::value("scale", T::kDouble, K::kBD, -1, QELT_DASH(shapeScale)))),
      qefw::onlyIf(kDecorated,
                   qefw::in(b::kNotFile, qefw::value("rotation", T::kAngle, K::kBD, -1, QELT_DASH(shapeRotation)))),
      qefw::onlyIf(kDecorated, qefw::in(b::kNotFile, qefw::ofObject<DashStyle>("style"))),
      qefw::onlyIf(kDecorated | kShapeDash, qefw::in(b::kNotFile, qefw::value("shape number", T::kUInt16, K::kBS, -1,
                                                                              QELT_DASH(shapeNumber)))),
      qefw::unless(kShapeDash, qefw::onlyIf(kDecorated, qefw::in(b::kNotFile, qefw::value("text", T::kString, K::kTV,
                                                                                          -1, QELT_DASH(text))))),
      QELT_DXF(qefw::value("flags", T::kUInt16, K::kNone, 74, QELT_DASH(flags))),
      QELT_DXF(qefw::ofObject<Decoration>("shape or text", 75)),
      QELT_DXF(qefw::readOnly(qefw::value("shape number", T::kUInt16, K::kNone, 75, QELT_DASH(shapeNumber)))),
      QELT_DXF(qefw::ofObject<DashStyle>("style", 340)),
      QELT_DXF(qefw::readOnly(qefw::value("scale", T::kDouble, K::kNone, 46, QELT_DASH(shapeScale)))),
      QELT_DXF(qefw::readOnly(qefw::value("rotation", T::kAngle, K::kNone, 50, QELT_DASH(shapeRotation)))),
      QELT_DXF(qefw::readOnly(qefw::value("offset x", T::kDouble, K::kNone, 44, QELT_DASH(offset.x)))),
      QELT_DXF(qefw::readOnly(qefw::value("offset y", T::kDouble, K::kNone, 45, QELT_DASH(offset.y)))),
      QELT_DXF(qefw::readOnly(qefw::value("text", T::kString, K::kNone, 9, QELT_DASH(text)))),
  };
  static const QeDbDescribedFields fields({"linetype dash", "linetype dash", entries, nullptr, qedbRecordDropR12Group});
  return fields;
}

// The marker, name and flags: the record part writes them.
const QeDbDescribedFields& headFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbLinetypeTableRecord"),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", 2)),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", 70)),
  };
  static const QeDbDescribedFields fields({"AcDbLinetypeTableRecord (head)", "AcDbLinetypeTableRecord (head)", entries});
  return fields;
}

// DXF writes the dash count before the pattern length, and reads the count
// and the dashes after it; release 12 has the name and flags among its own.
const QeDbDescribedFields& linetypeFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The text area must stay last: reading it needs the flags and places of all dashes. The dash
  // count appears separately for DWG, DXF and release 12 because each form has its own dash
  // layout, and the DXF forms use the limit of 12.
  static const QeDbFieldEntry entries[] = {
      QELT_DXF(qefw::readOnly(qefw::part(headFields()))),
      qefw::only(kQeDbFieldR12, qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", 2))),
      qefw::only(kQeDbFieldR12, qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", 70))),
      qefw::value("description", T::kString, K::kTV, 3, QELT_MEMBER(description)),
      qefw::dxfBefore("dashes", qefw::ofObject<PatternLength>("pattern length", 40)),
      qefw::value("alignment", T::kInt32, K::kRC, 72, QELT_MEMBER(alignment)),
      qefw::count("dashes", K::kRC, -1, dwgDashCount, resizeDashes, dashFields().dwg(), 1),
      QELT_FILES(qefw::ofObject<DashCount>("dash count", 73)),
      QELT_DXF(qefw::readOnly(qefw::count("dashes", K::kNone, 73, dxfDashCount, resizeDashes, dashFields().dxf(), 1))),
      qefw::only(kQeDbFieldR12, qefw::readOnly(qefw::count("dashes", K::kNone, 73, dxfDashCount, resizeDashes,
                                                           dashFields().r12(), 1))),
      qefw::in(qefwband::kFile, qefw::ofObject<TextAreaKind>("text area")),
  };
  static const QeDbDescribedFields fields(
      {"AcDbLinetypeTableRecord", "AcDbLinetypeTableRecord", entries, nullptr, qedbRecordDropR12Group});
  return fields;
}

#undef QELT_DXF
#undef QELT_FILES
}  // namespace

#undef QELT_MEMBER
#undef QELT_DASH

// ---------------------------------------------------------------------------
// Filing

void QeDbLinetypeRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  // As for layers: only a record the record base drops now goes unread.
  const bool wasErased = isErased();
  QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::readDwgFields(filer);
  // If the base read has just marked the record erased, its linetype fields are left unread. A
  // record that was already erased before the call is read in full.
  if (isErased() && !wasErased) return;
  mustImpl(this);
  qedbFieldsReadDwg(linetypeFields().dwg(), this, filer);
}

void QeDbLinetypeRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::writeDwgFields(filer);
  // Called only for its check: a wrong implementation throws here, before any linetype field is
  // written.
  mustImpl(this);
  qedbFieldsWriteDwg(linetypeFields().dwg(), this, filer);
}

int QeDbLinetypeRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::readDxfFields(filer);
  // A base error, or data that ends after the base part, is returned as it came. The dependency
  // flag is then left alone.
  if (rc != 0 || filer->atEOF()) return rc;
  mustImpl(this);
  if (!qedbFieldsReadDxf(linetypeFields().dxf(), this, filer)) return 0;
  // Applies to real files only, and only after the walk has succeeded; DXF data from other kinds
  // of filer keeps the record's dependency as read.
  if (filer->filerType() == QeDbFilerType::kFile) qedbRecordClearDependencyWithoutBar(this);
  return 0;
}

void QeDbLinetypeRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::writeDxfFields(filer);
  mustImpl(this);
  qedbFieldsWriteDxf(linetypeFields().dxf(), this, filer);
}

int QeDbLinetypeRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  mustImpl(this);
  // Unlike the other readers this one does not call the base first. The shared routine gets both
  // the release 12 list and the DXF list, and the release 12 list has name and flags among its own
  // entries.
  qedbrecord::readDxfR12Fields(this, filer, linetypeFields().r12(), linetypeFields().dxf());
  if (filer->filerType() == QeDbFilerType::kFile) qedbRecordClearDependencyWithoutBar(this);
  return 0;
}

void QeDbLinetypeRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::writeDxfR12Fields(filer);
  mustImpl(this);
  qedbFieldsWriteDxf(linetypeFields().r12(), this, filer);
}
