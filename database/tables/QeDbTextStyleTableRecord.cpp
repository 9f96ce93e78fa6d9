/*
 * Implements the text style record: its accessors, its checks, its filing to DWG and DXF, and its
 * ties to font files. The style's values sit in the implementation object, which the public record
 * reaches after checking how it is open. Setters that change a font also bring the file
 * dependencies up to date, and those that change the main font rebuild the "ACAD" extended data
 * too. On load the order is fields first, then extended data, then restoreAfterLoad. Closing,
 * erasing and handing over set or release the dependencies. At the end are helpers that copy a
 * style for drawing and translate between shape names and numbers.
 */
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/tables/QeDbRecordKinds.h"
#include "database/tables/QeDbSymbolTableImpl.h"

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
#include "fonts/QeDbFontServices.h"
#include "fonts/QeShxFont.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeFormat.h"

namespace {
// Nothing checks the arguments against the format, so each caller must pass types that match; the
// audit messages below pair every %g with a double.
QeString fmt(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out;
  QeFormatWideV(out, format, args);
  va_end(args);
  return QeString(std::u16string_view(out));
}

const QeString kAcad(u"ACAD");
// These two are bits of the filed record flags, not of styleFlags. recordFlags and setRecordFlags
// translate between the two sets.
constexpr std::uint8_t kRecordShape = 0x01;
constexpr std::uint8_t kRecordVertical = 0x04;
}  // namespace

// Only a dot in the fourth place from the end counts as an extension: "simplex" becomes
// "simplex.shx", while "arial.ttf" comes back unchanged. An empty name stays empty, so a style
// without a font file gets no dependency called ".shx".
QeString qedbFontDependencyName(const QeString& fileName) {
  if (fileName.isEmpty()) return fileName;
  const int n = fileName.length();
  if (n >= 4 && fileName[n - 4] == u'.') return fileName;
  return fileName + u".shx";
}

namespace {
// A typeface takes precedence over the file name. The host is asked for the path of the face; with
// no database, no host or no path found, the answer is the stored file name as it stands, without
// an added ".shx".
QeString fontDependencyNameOf(const QeDbTextStyleTableRecordImpl* impl, QeDbDatabase* db) {
  if (impl->typeface.isEmpty()) return qedbFontDependencyName(impl->fileName);
  QeString path;
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
    if (host->trueTypePathForFace(impl->typeface, path) && !path.isEmpty()) return path;
  return impl->fileName;
}

// Declared ahead because setFontDependency hands out its address, while its body needs the
// record's fontDependency, defined further down.
void resolvePendingFont(const QeDbObjectId& id);

// The database's file dependencies follow the two names; a typeface's
// file waits until the name is first asked for.
void registerDependencies(QeDbTextStyleTableRecordImpl* impl, QeDbDatabase* db) {
  if (!db) return;
  // The reference is touched only when its name differs from the wanted one, so onClose can call
  // this on every modified close without registering an unchanged name again. An emptied name also
  // differs, which is how releaseDependencies lets go of a file.
  if (impl->fontRef.fileName() != impl->fontDependency) impl->fontRef.setFileName(impl->fontDependency, db, true);
  if (impl->bigFontRef.fileName() != impl->bigFontDependency)
    impl->bigFontRef.setFileName(impl->bigFontDependency, db, true);
}

// With a typeface the name is left empty and marked pending, which puts off the host's font
// search. Without one the name is settled at once, so a file name of "txt" registers "txt.shx"
// straight away.
void setFontDependency(QeDbTextStyleTableRecordImpl* impl, QeDbDatabase* db) {
  impl->fontDependencyPending = db && !impl->typeface.isEmpty();
  impl->fontDependency = impl->fontDependencyPending ? QeString() : fontDependencyNameOf(impl, db);
  // Marks the dependency as decided even while the name is pending; onClose tests this flag and
  // not the name, which may rightly be empty.
  impl->fontDependencySet = true;
  registerDependencies(impl, db);
  // The manager is given the object id and a callback, not a pointer, so the record need not stay
  // open until it is resolved. A record without an id cannot be queued; its name is then settled
  // when fontDependency is first called.
  if (impl->fontDependencyPending && !impl->objectId().isNull() && QeFileDependencyManager::desc()) {
    auto* manager = dynamic_cast<QeFileDependencyManagerImpl*>(qedbFileDependencyManager(db).get());
    if (manager) manager->addPendingOwner(impl->objectId(), &resolvePendingFont);
  }
}

void setBigFontDependency(QeDbTextStyleTableRecordImpl* impl, QeDbDatabase* db) {
  impl->bigFontDependency = qedbFontDependencyName(impl->bigFontFileName);
  impl->bigFontDependencySet = true;
  registerDependencies(impl, db);
}

void setDependencies(QeDbTextStyleTableRecordImpl* impl, QeDbDatabase* db) {
  setFontDependency(impl, db);
  setBigFontDependency(impl, db);
}

// The names are emptied before registerDependencies runs, because that function acts on the
// difference between name and reference. Clearing the two "set" flags lets a later close or
// unerase work the names out again from the style.
void releaseDependencies(QeDbTextStyleTableRecordImpl* impl, QeDbDatabase* db) {
  impl->fontDependency = QeString();
  impl->fontDependencyPending = false;
  impl->bigFontDependency = QeString();
  impl->fontDependencySet = false;
  impl->bigFontDependencySet = false;
  registerDependencies(impl, db);
}
}  // namespace

// ---------------------------------------------------------------------------
// Implementation

std::uint8_t QeDbTextStyleTableRecordImpl::recordFlags() const {
  // The base class supplies the general bits and the style adds its own: a vertical shape file
  // adds 0x01 and 0x04, thus 0x05.
  std::uint8_t flags = QeDbSymbolTableRecordImpl::recordFlags();
  if (isShapeFile()) flags |= kRecordShape;
  if (isVertical()) flags |= kRecordVertical;
  return flags;
}

void QeDbTextStyleTableRecordImpl::setRecordFlags(std::uint8_t flags) {
  setStyleFlag(kShapeFile, (flags & kRecordShape) != 0);
  setStyleFlag(kVertical, (flags & kRecordVertical) != 0);
  // The mask 0xFA takes out 0x01 and 0x04, which styleFlags now holds, so the base never receives
  // them: 0x45 reaches it as 0x40.
  QeDbSymbolTableRecordImpl::setRecordFlags(static_cast<std::uint8_t>(flags & 0xFA));
}

// A shape file is filed without a name, whatever name the record holds in memory. The name
// overrides below make the same exception, since the usual rules for symbol names would reject an
// empty one.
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
  // A shape file's name changes for this one pair of mode and context only. Every other pair
  // leaves it alone and still reports success, so the caller does not take it for a failed rename.
  if (mode == 3 && context == 4) setNameRaw(QeString(u"SHAPE|REF"));
  return true;
}

void QeDbTextStyleTableRecordImpl::bindXrefName(QeDbObject* record, QeDbIdPair& source, QeDbIdMapping& idMap,
                                                QeDbIdMapping& resultMap) {
  if (!isShapeFile()) {
    QeDbSymbolTableRecordImpl::bindXrefName(record, source, idMap, resultMap);
    return;
  }
  // A bound shape file goes back to having no name instead of getting a mangled one. setNameRaw is
  // used because there is no name to put through the usual checks.
  setNameRaw(QeString());
  QeDbObjectPtr owner = qedbTablesOpen(ownerIdOf(), QeDb::kForWrite, true);
  // The name was changed without going through the table, so the table is told that its order no
  // longer holds.
  if (QeDbSymbolTableImpl* table = qedbTableImpl(owner.get())) table->setSorted(false);
}

void QeDbTextStyleTableRecordImpl::setXrefBlockIdFromName(QeDbSymbolTable* blockTable) {
  // The base call has to come first, since the test below depends on the block id it sets.
  QeDbSymbolTableRecordImpl::setXrefBlockIdFromName(blockTable);
  // A shape file of no external reference is dropped.
  if (isShapeFile() && xrefBlockId().isNull())
    if (QeDbStub* s = stub()) s->setFlags(QeDbStubFlags::kErased);
}

void QeDbTextStyleTableRecordImpl::audit(QeAuditInfo* auditInfo) {
  QeDbSymbolTableRecordImpl::audit(auditInfo);
  // The base audit runs even without an audit object, but the checks below report through it and
  // so need one.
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
  // Both limits are allowed values: 0.01 and 100 pass, while 0.005 or 250 is reported and, when
  // fixing, becomes 1.
  if (widthFactor < 0.01 || widthFactor > 100.0) {
    ++count;
    auditInfo->printErrorForObject(self.get(), fmt(u"Scale factor %g not in range", widthFactor),
                                   fmt(u"Not %g..%g", 0.01, 100.0), fmt(u"Set to %g", 1.0));
    if (fixing) widthFactor = 1.0;
  }
  // Zero is valid and means that the style has no fixed height. The comparison is written negated
  // so that NaN is caught along with negative and tiny values; 1e-12, for example, is reported and
  // set to 0.
  if (textSize != 0.0 && !(textSize > 1e-10)) {
    ++count;
    auditInfo->printErrorForObject(self.get(), fmt(u"Text size %g not in range", textSize), QeString(u"Not >=0"),
                                   fmt(u"Set to %g", 0.0));
    if (fixing) textSize = 0.0;
  }
  // Errors count as found in either mode but as fixed only when fixing. A negative last height
  // together with a width factor of 200 adds two to found, and two to fixed if repairs are on.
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
// For code that cannot go on without the implementation: it throws where textStyleImpl would
// return null. The filing methods call it for this check alone, before the field walk starts.
QeDbTextStyleTableRecordImpl* mustImpl(const QeDbTextStyleRecord* record) {
  QeDbTextStyleTableRecordImpl* impl = record->textStyleImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// The "ACAD" extended data hold the typeface while one is set.
void refreshAcadXData(QeDbTextStyleRecord* record, QeDbTextStyleTableRecordImpl* impl) {
  // A description without a typeface is still written, so its bits are not lost on the way through
  // a file.
  if (!impl->typeface.isEmpty() || impl->packedDescription != 0) {
    // The application name is registered before any data are attached under it, as extended data
    // must belong to a registered application.
    if (QeDbDatabase* db = record->database()) db->addRegAppName(kAcad);
    QeResBufPtr head = QeResBuf::newString(1001, kAcad);
    QeResBufPtr face = QeResBuf::newString(1000, impl->typeface);
    QeResBufPtr packed = QeResBuf::newInt32(1071, static_cast<std::int32_t>(impl->packedDescription));
    // The chain runs 1001, 1000, 1071. applyFontFromXData skips the head and takes the other two
    // by their group codes.
    head->setNext(face.get());
    face->setNext(packed.get());
    record->setExtendedData(head.get());
  } else if (record->xdataFor(kAcad)) {
    // A chain with the application name and no values after it clears what was stored under that
    // name. It is sent only if there is something to clear.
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
  // The implementation changes first, because both the extended data and the dependency are worked
  // out from its new state.
  impl->setFileName(name);
  refreshAcadXData(this, impl);
  // Outside a database nothing is registered here. The "set" flag then stays false, and onClose
  // does the work once the record belongs to a database.
  if (database()) setFontDependency(impl, database());
}

QeString QeDbTextStyleRecord::bigFontFileName() const {
  checkOpenForRead();
  return mustImpl(this)->bigFontFileName;
}

void QeDbTextStyleRecord::setBigFontFileName(const QeString& name) {
  checkOpenForWrite(true, true);
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  impl->setBigFontFileName(name);
  if (database()) setBigFontDependency(impl, database());
}

void QeDbTextStyleRecord::font(QeString& typeface, bool& bold, bool& italic, int& charset,
                               int& pitchAndFamily) const {
  checkOpenForRead();
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  // The description is one 32-bit word: pitch and family in bits 0 to 7, charset in bits 8 to 15,
  // italic in bit 24, bold in bit 25. For example, 0x02000022 unpacks to bold, not italic, charset
  // 0 and pitch and family 34.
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
  // Both numbers are cut to eight bits so that they cannot spill into their neighbours; a charset
  // of 256 is stored as 0. Bits 16 to 23 stay zero. The layout must match the one font reads.
  std::uint32_t packed = static_cast<std::uint32_t>(pitchAndFamily & 0xFF) |
                         (static_cast<std::uint32_t>(charset & 0xFF) << 8);
  if (italic) packed |= 1u << 24;
  if (bold) packed |= 1u << 25;
  impl->packedDescription = packed;
  impl->typeface = typeface;
  // The loaded mark is dropped because it belonged to the previous font.
  impl->styleFlags = static_cast<std::uint16_t>((impl->styleFlags | QeGiTextStyle::kShxFont) & ~QeGiTextStyle::kLoaded);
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
  // The value goes through the style's own setter, which the DWG and DXF readers use too, so the
  // width factor is treated alike from every source. The obliquing angle works the same way.
  mustImpl(this)->setXScale(factor);
}

double QeDbTextStyleRecord::obliquingAngle() const {
  checkOpenForRead();
  return mustImpl(this)->obliquingAngle;
}

void QeDbTextStyleRecord::setObliquingAngle(double angle) {
  checkOpenForWrite(true, true);
  mustImpl(this)->setObliquingAngle(angle);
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
  // A pending name is settled here, on first request, and then kept. This changes the
  // implementation although the method is const and the record may be open for read only.
  if (impl->fontDependencyPending) {
    impl->fontDependency = fontDependencyNameOf(impl, database());
    // The mark is cleared once the name is known, so the host is asked once per change of font and
    // not on every call.
    impl->fontDependencyPending = false;
    registerDependencies(impl, database());
  }
  return impl->fontDependency;
}

namespace {
void resolvePendingFont(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  // A record that can no longer be opened is passed over quietly, as there is no dependency left
  // to settle for it.
  if (id.openObject(object, QeDb::kForRead) != 0) return;
  // Called for its side effect: asking for the name makes the record resolve and register it.
  if (auto* style = dynamic_cast<QeDbTextStyleRecord*>(object.get())) (void)style->fontDependency();
}
}  // namespace

QeString QeDbTextStyleRecord::bigFontDependency() const {
  checkOpenForRead();
  return mustImpl(this)->bigFontDependency;
}

void QeDbTextStyleRecord::applyFontFromXData() {
  QeDbTextStyleTableRecordImpl* impl = mustImpl(this);
  if (QeResBufPtr chain = xdataFor(kAcad)) {
    // The walk starts at the second item because the head holds the application name. A value
    // missing from the chain leaves its field as it was.
    for (QeResBufPtr rb = chain->next(); rb; rb = rb->next()) {
      if (rb->restype() == 1000)
        impl->typeface = rb->getString();
      else if (rb->restype() == 1071)
        impl->packedDescription = static_cast<std::uint32_t>(rb->getInt32());
    }
  }
  // This must follow the loop, since whether there is a typeface decides if the font dependency is
  // pending or settled at once.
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
    // Only a record newly made in a live drawing takes its last height from the header. During
    // loading the value read from the file must stand, and undo must not overwrite what it
    // restores.
    if (!db->isBeingLoaded() && isNewObject() && !isBeingUndone() && !isErased())
      impl->priorSize = qedbHeaderTextsize(db);
    if (isModifiedAny()) {
      // The counter grows by one for each close that follows a change, so a reader can compare
      // counts to notice that the style differs. Loading does not count as a change.
      if (!db->isBeingLoaded()) ++impl->changeCounter;
      // An erased style must stay without dependencies, as onErase has just released them and
      // cleared the "set" flags tested here.
      if (!isErased()) {
        if (!impl->fontDependencySet) setFontDependency(impl, db);
        if (!impl->bigFontDependencySet) setBigFontDependency(impl, db);
        registerDependencies(impl, db);
      }
      // Any change may affect the font, so the loaded mark goes on every modified close.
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
    // The first style stands in for every text whose style is unset.
    if (ownerId() == db->textStyleTableId() && db->firstTextStyleId() == id) return eQeCantBeErased;
    // The drawing's current style cannot be erased either. A null header id matches nothing and
    // blocks nothing.
    const QeDbObjectId current = qedbHeaderTextstyle(db);
    if (!current.isNull() && current == id) return eQeCantBeErased;
    // Reached only after both refusals, so a refused erase leaves the dependencies in place.
    releaseDependencies(impl, db);
  } else if (!erasing && db) {
    // Undoing an erase builds the dependencies anew from the stored typeface and file names,
    // because erasing emptied the derived ones.
    setDependencies(impl, db);
  }
  return QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::onErase(erasing);
}

void QeDbTextStyleRecord::onHandOver(QeDbObject* replacement) {
  // Uses textStyleImpl and not mustImpl, so a record without a matching implementation is skipped
  // here instead of throwing in the middle of the hand-over.
  if (QeDbTextStyleTableRecordImpl* impl = textStyleImpl()) releaseDependencies(impl, database());
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::onHandOver(replacement);
}

// ---------------------------------------------------------------------------
// Filing

namespace {

// The cast is unchecked: the field kinds below may be used only in walks over a text style record.
// mustImpl then checks the implementation.
QeDbTextStyleTableRecordImpl* sty(const QeDbObject* o) {
  return mustImpl(static_cast<const QeDbTextStyleRecord*>(o));
}

// Builds the filed number from the style flags: backward alone gives 2, upside down alone 4, both
// together 6.
std::uint8_t generationOf(const QeDbTextStyleTableRecordImpl* impl) {
  std::uint8_t generation = 0;
  if (impl->styleFlags & QeGiTextStyle::kBackward) generation |= 0x02;
  if (impl->styleFlags & QeGiTextStyle::kUpsideDown) generation |= 0x04;
  return generation;
}
// Both flags are set or cleared on each call, so reading 0 removes an earlier mirroring. Other
// bits are ignored.
void setGeneration(QeDbTextStyleTableRecordImpl* impl, int generation) {
  impl->setStyleFlag(QeGiTextStyle::kBackward, (generation & 0x02) != 0);
  impl->setStyleFlag(QeGiTextStyle::kUpsideDown, (generation & 0x04) != 0);
}

// The style as the style kinds set it.
QeGiTextStyle* styleOf(QeDbFieldWalk& w) { return sty(w.object); }

// A bit of the style's flags, in DWG alone.
template <std::uint16_t Bit>
struct StyleBit {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "style bit";
  // A single bit has no member of its own to refer to, so the kind goes through the walk's object
  // instead.
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    sty(w.object)->setStyleFlag(Bit, f->rdBool());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrBool((sty(w.object)->styleFlags & Bit) != 0);
  }
};

// A real the style checks as it is set (the width and the obliquing angle,
// the latter an angle in DXF).
template <void (QeGiTextStyle::*Set)(double), bool Angle>
struct CheckedReal {
  using Member = double;
  static constexpr const char* kName = "checked real";
  // The member reference is left unused on purpose: the setter stores the value itself, after its
  // check. Writing takes the member directly, since it was checked on the way in.
  static void dwgIn(double&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    (styleOf(w)->*Set)(f->rdDouble());
  }
  static void dwgOut(const double& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrDouble(v); }
  static void dxfIn(double&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    (styleOf(w)->*Set)(Angle ? f->rdAngle() : f->rdDouble());
  }
  static void dxfOut(const double& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    // Reading and writing must agree on the choice between angle and plain real, so both depend on
    // the same template argument.
    if constexpr (Angle)
      f->wrAngle(s.dxf, v);
    else
      f->wrDouble(s.dxf, v);
  }
};
// A style files its obliquing angle in group 50; text and shapes use 51.
constexpr int kStyleObliqueGroup = 50;

// Backward (2) and upside down (4).
struct Generation {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "generation";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    setGeneration(sty(w.object), f->rdUInt8());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrUInt8(generationOf(sty(w.object)));
  }
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    setGeneration(sty(w.object), f->rdInt16());
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrInt16(s.dxf, generationOf(sty(w.object)));
  }
};

// A font file's name, set through the style, which keeps its dependency.
template <void (QeGiTextStyle::*Set)(const QeString&)>
struct FontFile {
  using Member = QeString;
  static constexpr const char* kName = "font file";
  // As with the checked reals, the name goes through the style's setter and not straight into the
  // member.
  static void dwgIn(QeString&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    (styleOf(w)->*Set)(f->rdString());
  }
  static void dwgOut(const QeString& name, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrString(name);
  }
  static void dxfIn(QeString&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    (styleOf(w)->*Set)(f->rdStringValue());
  }
  static void dxfOut(const QeString& name, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrString(s.dxf, name);
  }
};

struct PackedDescription {
  using Member = std::uint32_t;
  static constexpr const char* kName = "font description";
  // The filer has signed integers and the member is unsigned; the casts keep the bit pattern, so
  // 0x02000022 travels as 33554466 and returns unchanged.
  static void dwgIn(std::uint32_t& packed, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    packed = static_cast<std::uint32_t>(f->rdInt32());
  }
  static void dwgOut(const std::uint32_t& packed, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrInt32(static_cast<std::int32_t>(packed));
  }
};

#define QEFW_STYLE(member) QEFW_MEMBER(QeDbTextStyleRecord, textStyleImpl, member)

// The style's marker, name and flags: the record part writes them.
const QeDbDescribedFields& styleHeadFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbTextStyleTableRecord"),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", qedxfcode::kName)),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", qedxfcode::kFlags)),
  };
  static const QeDbDescribedFields fields(
      {"AcDbTextStyleTableRecord (head)", "AcDbTextStyleTableRecord (head)", entries});
  return fields;
}

// The style's groups, the same in every DXF; drawing data add the two bits
// before them and, in memory, the font's description after.
const QeDbDescribedFields& styleFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  constexpr std::uint8_t kDwg = kQeDbFieldDwg;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // The order matters: drawing data carry no tags, so fields are read back by position and a moved
  // entry would misread everything after it. DXF identifies its values by group code. Name and
  // flags are listed directly for R12, and through the head part for later DXF.
  static const QeDbFieldEntry entries[] = {
      qefw::only(kQeDbFieldDxf, qefw::readOnly(qefw::part(styleHeadFields()))),
      qefw::only(kR12, qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", qedxfcode::kName))),
      qefw::only(kR12, qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", qedxfcode::kFlags))),
      qefw::only(kDwg, qefw::ofObject<StyleBit<QeGiTextStyle::kShapeFile>>("shape file")),
      qefw::only(kDwg, qefw::ofObject<StyleBit<QeGiTextStyle::kVertical>>("vertical")),
      qefw::value("text size", T::kDouble, K::kBD, qedxfcode::kHeight, QEFW_STYLE(textSize)),
      qefw::value<CheckedReal<&QeGiTextStyle::setXScale, false>>("width factor", qedxfcode::kWidthFactor,
                                                                  QEFW_STYLE(widthFactor)),
      qefw::value<CheckedReal<&QeGiTextStyle::setObliquingAngle, true>>("obliquing angle", kStyleObliqueGroup,
                                                                         QEFW_STYLE(obliquingAngle)),
      qefw::ofObject<Generation>("generation", qedxfcode::kGeneration),
      qefw::value("prior size", T::kDouble, K::kBD, qedxfcode::kPriorSize, QEFW_STYLE(priorSize)),
      qefw::value<FontFile<&QeGiTextStyle::setFileName>>("font file", qedxfcode::kFontFileName, QEFW_STYLE(fileName)),
      qefw::value<FontFile<&QeGiTextStyle::setBigFontFileName>>("big font file", qedxfcode::kBigFontFileName,
                                                                 QEFW_STYLE(bigFontFileName)),
      // From a file the typeface comes with the extended data, read after
      // these fields (restoreAfterLoad, applyFontFromXData).
      qefw::only(kDwg, qefw::in(qefwband::kNotFile, qefw::value<PackedDescription>("font description", -1,
                                                                                 QEFW_STYLE(packedDescription)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile, qefw::value("typeface", T::kString, K::kTV, -1,
                                                               QEFW_STYLE(typeface)))),
  };
  static const QeDbDescribedFields fields({"AcDbTextStyleTableRecord", "AcDbTextStyleTableRecord", entries, nullptr,
                                           qedbRecordDropR12Group});
  return fields;
}

#undef QEFW_STYLE

}  // namespace

void QeDbTextStyleRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::readDwgFields(filer);
  // A file holds no style fields for an erased record, so reading on would run into other data.
  // Other filers, such as those for undo, do carry them.
  if (isErased() && filer->filerType() == QeDbFilerType::kFile) return;
  mustImpl(this);
  qedbFieldsReadDwg(styleFields().dwg(), this, filer);
}

void QeDbTextStyleRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::writeDwgFields(filer);
  mustImpl(this);
  qedbFieldsWriteDwg(styleFields().dwg(), this, filer);
}

int QeDbTextStyleRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::readDxfFields(filer);
  // At the end of the data the base's result, here 0, is passed on: a record with no groups of its
  // own is not an error.
  if (rc != 0 || filer->atEOF()) return rc;
  mustImpl(this);
  qedbFieldsReadDxf(styleFields().dxf(), this, filer);
  return 0;
}

void QeDbTextStyleRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::writeDxfFields(filer);
  mustImpl(this);
  qedbFieldsWriteDxf(styleFields().dxf(), this, filer);
}

// Unlike the other readers this one does not call the base class, because the R12 field list takes
// in the name and flags itself. The R12 writer does call it, as those two entries are read-only.
int QeDbTextStyleRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  mustImpl(this);
  qedbFieldsReadDxf(styleFields().r12(), this, filer);
  return 0;
}

void QeDbTextStyleRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>::writeDxfR12Fields(filer);
  mustImpl(this);
  qedbFieldsWriteDxf(styleFields().r12(), this, filer);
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
  // The last height depends on the units: 2.5 for a metric drawing, 0.2 otherwise.
  impl->priorSize = metric ? 2.5 : 0.2;
}

void qedbFillGiTextStyle(const QeDbTextStyleTableRecord* record, QeGiTextStyle& style) {
  QeDbTextStyleRecord* text = qedbTextStyle(record);
  if (!text) return;
  QeDbTextStyleTableRecordImpl* impl = text->textStyleImpl();
  // The assignment copies only the drawing style part of the implementation. The name is kept on
  // the record side and has to be added separately. If the record is no text style, the target is
  // left untouched.
  style = *impl;
  style.styleName = impl->getName();
}

// On false the caller's style is unchanged, so defaults set beforehand remain valid.
bool qedbTextStyleFromId(const QeDbObjectId& id, QeGiTextStyle& style) {
  QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForRead, true);
  QeDbTextStyleRecord* text = qedbTextStyle(object.get());
  if (!text) return false;
  qedbFillGiTextStyle(text, style);
  return true;
}

namespace {
// The shape file a style names, as the font services find it; null when
// the style is no shape file or its file is not found (the stand-in font
// the services fall back to knows none of the drawing's shapes).
QeSmartPtr<QeShxFont> shapeFileOf(const QeDbObjectId& styleId) {
  if (styleId.isNull()) return QeSmartPtr<QeShxFont>();
  QeGiTextStyle style;
  QeDbDatabase* db = nullptr;
  {
    // The inner block closes the record before the font services run. What they need, the style
    // and the database, is copied out first.
    QeDbObjectPtr object = qedbTablesOpen(styleId, QeDb::kForRead, true);
    QeDbTextStyleRecord* text = qedbTextStyle(object.get());
    if (!text || !text->textStyleImpl()->isShapeFile()) return QeSmartPtr<QeShxFont>();
    qedbFillGiTextStyle(text, style);
    db = text->database();
  }
  QeRxDictionary* root = GetRootDictionary();
  // The services are looked up by key at each call, so a program that has not registered them
  // simply gets no shape file.
  QeRxObjectPtr object = root ? root->objectByKey(QeString(kQeFontServicesKey)) : QeRxObjectPtr();
  auto* services = dynamic_cast<QeDbFontServices*>(object.get());
  if (!services || !db) return QeSmartPtr<QeShxFont>();
  try {
    const QeStyleFonts fonts = services->loadStyleFonts(style, db);
    if (fonts.fontPath.isEmpty()) return QeSmartPtr<QeShxFont>();
    // The cast also turns a font that is not an SHX font into null, which callers treat like a
    // missing file.
    return QeSmartPtr<QeShxFont>(dynamic_cast<QeShxFont*>(fonts.font.get()));
  } catch (const QeError&) {
    return QeSmartPtr<QeShxFont>();
  }
}
}  // namespace

// Zero is the answer for "no such shape", whether the name is empty, the style is no shape file or
// the font cannot be found.
std::uint16_t qedbShapeNumberFromName(const QeDbObjectId& styleId, const QeString& shapeName) {
  if (shapeName.isEmpty()) return 0;
  QeSmartPtr<QeShxFont> font = shapeFileOf(styleId);
  return font ? font->shapeNumber(shapeName) : 0;
}

QeString qedbShapeNameFromNumber(const QeDbObjectId& styleId, std::uint16_t number) {
  // Zero stands for no shape in the opposite lookup too, so it is answered without opening the
  // style or loading a font.
  if (number == 0) return QeString();
  QeSmartPtr<QeShxFont> font = shapeFileOf(styleId);
  return font ? font->shapeName(number) : QeString();
}
