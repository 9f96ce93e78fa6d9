/*
 * Checks the names of symbol table records, keeps a rename in step with the owning table, and
 * describes how the common part of a record is read and written in DWG and DXF. The free functions
 * check how the record is open, fetch its implementation object and work on that; the name and
 * flags live there. The field structs get the record from the walk's object, and the lists near
 * the end decide which of them run for which filer and in what order. Reading stores values
 * through raw setters, and a hook at the end of a DWG file read then corrects the flags.
 */
#include <cstdint>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/tables/QeDbRecordKinds.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRxClass.h"

// ---------------------------------------------------------------------------
// Name rules

namespace {
// Both ends belong to the range, so a single unit is written with first equal to last.
struct UnitRange {
  char16_t first;
  char16_t last;
};
// The units a record name may hold besides "*" in front, and blanks and
// vertical bars inside.
constexpr UnitRange kNameRanges[] = {
    {0x0021, 0x0021}, {0x0023, 0x0029}, {0x002B, 0x002B}, {0x002D, 0x002E}, {0x0030, 0x0039},
    {0x0040, 0x005B}, {0x005D, 0x005F}, {0x0061, 0x007B}, {0x007D, 0x007E}, {0x00A0, 0x05FF},
    {0x0604, 0x06DC}, {0x06DE, 0x070E}, {0x0710, 0x17B3}, {0x17B6, 0x200A}, {0x2010, 0x2029},
    {0x202F, 0x205F}, {0x2065, 0x2069}, {0x2070, 0x2070}, {0x2072, 0x207E}, {0x2080, 0x208F},
    {0x2095, 0x2101}, {0x2103, 0x2106}, {0x2108, 0x2109}, {0x2114, 0x2114}, {0x2116, 0x2118},
    {0x211E, 0x2123}, {0x2125, 0x2125}, {0x2127, 0x2127}, {0x2129, 0x2129}, {0x212E, 0x212E},
    {0x213A, 0x213B}, {0x2140, 0x2144}, {0x214A, 0x214D}, {0x214F, 0x217F}, {0x2189, 0x2BFF},
    {0x2C2F, 0x2C2F}, {0x2C5F, 0x2C5F}, {0x2C70, 0x2C70}, {0x2C7E, 0x2C7F}, {0x2CE5, 0x2CFF},
    {0x2D26, 0x2D2F}, {0x2D66, 0x2D6E}, {0x2D70, 0x2D7F}, {0x2D97, 0x2D9F}, {0x2DA7, 0x2DA7},
    {0x2DAF, 0x2DAF}, {0x2DB7, 0x2DB7}, {0x2DBF, 0x2DBF}, {0x2DC7, 0x2DC7}, {0x2DCF, 0x2DCF},
    {0x2DD7, 0x2DD7}, {0x2DDF, 0xD7FF}, {0xE000, 0xFEFE}, {0xFF00, 0xFFF8}, {0xFFFC, 0xFFFF},
};
// Pins the number of ranges: an edit that drops or adds one does not compile until this count is
// changed too.
static_assert(sizeof(kNameRanges) / sizeof(kNameRanges[0]) == 55);

// Tests single UTF-16 units, not characters. The surrogates 0xD800 to 0xDFFF fall between two
// ranges, so a character beyond the basic plane is refused at its first half: U+1F600 is D83D
// DE00, and D83D already fails.
bool inNameRanges(char16_t unit) {
  for (const UnitRange& r : kNameRanges)
    if (unit >= r.first && unit <= r.last) return true;
  return false;
}
}  // namespace

// Returns the position of the first unit that breaks the rules, or -1 for a good name; an empty
// name gives -1 as well. "A*B" gives 1, "*U" gives -1, and "A|B" gives -1 with bars allowed but 1
// without.
int qedbFindInvalidNameChar(const QeString& name, bool allowBars) {
  const int length = name.length();
  const int last = length - 1;
  for (int i = 0; i < length; ++i) {
    const char16_t c = name[i];
    // A zero unit ends the scan, and the units behind it are not looked at.
    if (c == 0) break;
    // The asterisk is in none of the ranges, so anywhere but in front it reaches the range test
    // and is refused.
    if (c == u'*' && i == 0) continue;
    if (c == u' ') {
      // A name of one blank is caught here with position 0.
      if (i == 0 || i == last) return i;
      continue;
    }
    if (c == u'|') {
      // A bar parts the block name from the record's own name, so neither side may be empty.
      if (i == 0 || i == last || !allowBars) return i;
      continue;
    }
    if (!inNameRanges(c)) return i;
  }
  return -1;
}

// The length is tested first, with its own error: 65534 units pass, 65535 do not. An empty name
// passes both tests; the record's setName refuses it once the record has an id.
void qedbValidateRecordName(const QeString& name, bool allowBars) {
  if (name.length() > 65534) throw QeError(eQeInvalidInput);
  if (qedbFindInvalidNameChar(name, allowBars) >= 0) throw QeError(eQeInvalidSymbolTableName);
}

// ---------------------------------------------------------------------------
// Record implementation

QeDbSymbolTableRecordImpl* qedbRecordImpl(const QeDbObject* record) {
  return record ? qeCachedCast<QeDbSymbolTableRecordImpl>(record->impl()) : nullptr;
}

namespace {
// For callers that cannot go on without the implementation: a null record and a failed cast both
// end in eQeNotThatKindOfClass.
QeDbSymbolTableRecordImpl* mustRecordImpl(const QeDbObject* record) {
  QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}
}  // namespace

// For AC1009 and older the answer is false without asking the base class.
bool QeDbSymbolTableRecordImpl::hasXDataForVersion(int version, int filerKind) const {
  return version > QeDbVersion::kAC1009 && QeDbObjectImpl::hasXDataForVersion(version, filerKind);
}

// The answer is always true; what matters is the side effect on the owning table. An owner that is
// not a symbol table is passed over.
bool QeDbSymbolTableRecordImpl::canDropOnErase() const {
  // The record leaves the database: its table must sort again.
  if (QeDbSymbolTableImpl* table = qedbTableImpl(qedbTablesOpen(ownerIdOf(), QeDb::kForRead, true).get()))
    table->setSorted(false);
  return true;
}

void QeDbSymbolTableRecordImpl::setXrefBlockIdFromName(QeDbSymbolTable* blockTable) {
  const int bar = m_recordName.find(u'|');
  // Looks up the part in front of the first bar: in "SITE|WALLS" the bar is at 4, so "SITE" is
  // searched. Without a bar (-1), or with one in front (0), the old id stays. The dependent flag
  // is not touched here, unlike in setXrefBlockId.
  if (bar > 0 && blockTable) m_xrefBlockId = blockTable->getIdAt(m_recordName.left(bar), false);
}

// Keeps id and flag together: a null id clears the dependent flag, any other sets it. A null
// record skips the write check, and only this implementation object changes.
void QeDbSymbolTableRecordImpl::setXrefBlockId(QeDbObject* record, const QeDbObjectId& id) {
  if (record) record->checkOpenForWrite(true, true);
  m_xrefBlockId = id;
  if (id.isNull())
    m_recordFlags &= static_cast<std::uint8_t>(~QeDbRecordFlags::kDependent);
  else
    m_recordFlags |= QeDbRecordFlags::kDependent;
}

// Bars are allowed for this class, so names such as "SITE|WALLS" pass.
void QeDbSymbolTableRecordImpl::validateName(const QeDbObject*, const QeString& name) const {
  qedbValidateRecordName(name, true);
}

// Renames the table entry first and the record second, so that a refused name leaves m_recordName
// as it was. The name rules are not applied here; qedbrecord::setName runs validateName before it
// calls this.
void QeDbSymbolTableRecordImpl::setName(QeDbObject* record, const QeString& name) {
  if (name == m_recordName) return;  // ordinal: a change of case is a rename
  const QeDbObjectId id = objectId();
  // A record without an id has no table entry to rename, so any name is stored as given, even an
  // empty one.
  if (id.isNull()) {
    m_recordName = name;
    return;
  }
  if (name.isEmpty()) throw QeError(eQeEmptyRecordName);
  QeDbObjectPtr owner = qedbTablesOpen(ownerIdOf(), QeDb::kForWrite, true);
  QeDbSymbolTableImpl* table = qedbTableImpl(owner.get());
  // The owner is not a symbol table, so there is no entry to keep in step.
  if (!table) {
    m_recordName = name;
    return;
  }
  owner->checkOpenForWrite(true, true);
  // The entry is renamed from the old name, which is why m_recordName must still hold it at this
  // point.
  const int rc = table->renameEntry(m_recordName, name, id);
  switch (rc) {
    case 0:
    // Codes 0 and 26 both count as success and store the new name.
    case 26:
      m_recordName = name;
      return;
    // The duplicate is reported with what the table noted as its last duplicate, so the exception
    // is built while the table is still open.
    case 104:
      throw QeError_DuplicateRecordName(table->lastDuplicate());
    default:
      throw QeError(rc);
  }
}

// ---------------------------------------------------------------------------
// Record operations

bool qedbRecordIsDependent(const QeDbSymbolTableRecord* record) {
  record->checkOpenForRead();
  return (mustRecordImpl(record)->recordFlags() & QeDbRecordFlags::kDependent) != 0;
}

bool qedbRecordIsResolved(const QeDbSymbolTableRecord* record) {
  record->checkOpenForRead();
  return (mustRecordImpl(record)->recordFlags() & QeDbRecordFlags::kResolved) != 0;
}

QeDbObjectId qedbRecordXrefBlockId(const QeDbSymbolTableRecord* record) {
  record->checkOpenForRead();
  return mustRecordImpl(record)->xrefBlockId();
}

void qedbRecordSetXrefBlockId(QeDbSymbolTableRecord* record, const QeDbObjectId& id) {
  mustRecordImpl(record)->setXrefBlockId(record, id);
}

// Returns 0 for a record that is not dependent, otherwise the position of the bar. A dependent
// "WALLS" gives -1 and loses both the dependent and the resolved flag; "X|WALLS" gives 1 and keeps
// them. The external reference block id stays in either case.
int qedbRecordClearDependencyWithoutBar(QeDbSymbolTableRecord* record) {
  QeDbSymbolTableRecordImpl* impl = mustRecordImpl(record);
  if (!(impl->recordFlags() & QeDbRecordFlags::kDependent)) return 0;
  const int bar = impl->getName().find(u'|');
  if (bar < 0)
    impl->setRecordFlags(impl->recordFlags() &
                         static_cast<std::uint8_t>(~(QeDbRecordFlags::kDependent | QeDbRecordFlags::kResolved)));
  return bar;
}

namespace qedbrecord {

QeString getName(const QeDbSymbolTableRecord* record) {
  record->checkOpenForRead();
  return mustRecordImpl(record)->getName();
}

// The order matters: write access and the name rules come before the rename, so a bad name throws
// before the table is touched.
void setName(QeDbSymbolTableRecord* record, const QeString& name) {
  record->checkOpenForWrite(true, true);
  QeDbSymbolTableRecordImpl* impl = mustRecordImpl(record);
  impl->validateName(record, name);
  impl->setName(record, name);
}

// Acts only when erasing is false, that is when the record comes back. If its table now finds the
// same name, the result is eQeDuplicateRecordName, returned and not thrown.
int onErase(QeDbSymbolTableRecord* record, bool erasing) {
  if (erasing) return 0;
  QeDbObjectPtr owner = qedbTablesOpen(record->ownerId(), QeDb::kForRead);
  QeDbSymbolTableImpl* table = qedbTableImpl(owner.get());
  // An owner that is no table, or a table that does not check this record for duplicates, lets the
  // record back without a search.
  if (!table || !table->checksDuplicateNames(record)) return 0;
  int position = 0;
  if (table->find(mustRecordImpl(record)->getName(), position, false)) return eQeDuplicateRecordName;
  return 0;
}

// Like an erase, a swap of identity means the table can no longer count on its sorted order. Only
// the mark is cleared here; no sorting takes place.
void onSwapIdentity(QeDbSymbolTableRecord* record) {
  QeDbObjectPtr owner = qedbTablesOpen(record->ownerId(), QeDb::kForRead, true);
  if (QeDbSymbolTableImpl* table = qedbTableImpl(owner.get())) table->setSorted(false);
}

}  // namespace qedbrecord

// ---------------------------------------------------------------------------
// The field lists of the record part

namespace {

// Hands out a changeable implementation even for a const object, so the write functions below must
// take care to only read from it.
QeDbSymbolTableRecordImpl* rec(const QeDbObject* o) { return mustRecordImpl(o); }

// AC1018 itself gives false, as does a filer that is not a file.
bool fileAfterAC1018(const QeDbFiler* f) {
  return f->filerType() == QeDbFilerType::kFile && f->dwgVersion() > QeDbVersion::kAC1018;
}
// This band and the next split file filers in two without overlap, so exactly one of the two
// reference flag layouts applies to a file. Other filers match neither.
const QeDbFieldBand kFileUpToAC1018{"file up to AC1018", [](const QeDbFiler* f) {
                                  return f->filerType() == QeDbFilerType::kFile && !fileAfterAC1018(f);
                                }};
const QeDbFieldBand kFileAfterAC1018{"file after AC1018", [](const QeDbFiler* f) { return fileAfterAC1018(f); }};

// Has no member to bind to and reaches the name through the walk's object. Reading uses
// setNameRaw, not setName, which would open the owning table and rename an entry there.
struct NameDwg {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "name";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    rec(w.object)->setNameRaw(f->rdString());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrString(rec(w.object)->getName());
  }
};

// Carries the flag byte whole in both directions, whereas the file layouts below carry only a few
// of its bits.
struct FlagsDwg {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "flags";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    rec(w.object)->setRecordFlags(f->rdUInt8());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrUInt8(rec(w.object)->recordFlags());
  }
};

// Files up to 2004: referenced, resolved (bit 0 of a short) and dependent.
struct OldXrefFlags {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "reference flags";
  // Replaces just three bits and keeps the others of the byte. The values true, 1, true set all
  // three; kDependenceHook later takes the resolved bit away again from a dependent record.
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbSymbolTableRecordImpl* impl = rec(w.object);
    auto flags = static_cast<std::uint8_t>(impl->recordFlags() & ~(QeDbRecordFlags::kDependent |
                                                                  QeDbRecordFlags::kResolved |
                                                                  QeDbRecordFlags::kReferenced));
    if (f->rdBool()) flags |= QeDbRecordFlags::kReferenced;
    // Only bit 0 counts; the other bits of the short are dropped.
    if (f->rdInt16() & 1) flags |= QeDbRecordFlags::kResolved;
    if (f->rdBool()) flags |= QeDbRecordFlags::kDependent;
    impl->setRecordFlags(flags);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const std::uint8_t flags = rec(w.object)->recordFlags();
    // Written as true whatever the record's referenced flag says. The order bool, short, bool must
    // match dwgIn.
    f->wrBool(true);
    f->wrInt16((flags & QeDbRecordFlags::kResolved) ? 1 : 0);
    f->wrBool((flags & QeDbRecordFlags::kDependent) != 0);
  }
};

// Later files: dependent as bit 8 of a short.
struct XrefFlags {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "reference flags";
  // The short says nothing of the resolved state, so that bit ends up cleared; the referenced bit
  // keeps its former value.
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbSymbolTableRecordImpl* impl = rec(w.object);
    auto flags =
        static_cast<std::uint8_t>(impl->recordFlags() & ~(QeDbRecordFlags::kDependent | QeDbRecordFlags::kResolved));
    if (f->rdInt16() & 0x100) flags |= QeDbRecordFlags::kDependent;
    impl->setRecordFlags(flags);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // 256 is the 0x100 that dwgIn tests.
    f->wrInt16((rec(w.object)->recordFlags() & QeDbRecordFlags::kDependent) ? 256 : 0);
  }
};

// The block of the external reference a dependent record comes from.
struct XrefBlock {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "external reference block";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    rec(w.object)->setXrefBlockIdRaw(f->rdHardPointerId());
  }
  // An id is written for every record, because dwgIn always reads one. A record that is not
  // dependent writes a null id, even if its implementation still holds a block id.
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeDbSymbolTableRecordImpl* impl = rec(w.object);
    f->wrHardPointerId((impl->recordFlags() & QeDbRecordFlags::kDependent) ? impl->xrefBlockId() : QeDbObjectId());
  }
};

// A file's dependent record is not resolved yet; one without a block or a
// bar in its name is not dependent at all.
const QeDbFieldHook kDependenceHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) {
  QeDbSymbolTableRecordImpl* impl = rec(o);
  std::uint8_t flags = impl->recordFlags();
  // Records that are not dependent leave here with their flags unchanged, the resolved bit
  // included.
  if (!(flags & QeDbRecordFlags::kDependent)) return;
  flags &= static_cast<std::uint8_t>(~QeDbRecordFlags::kResolved);
  // Either sign is enough to stay dependent. With a null block id, "WALLS" gives -1 and loses the
  // flag, while "X|WALLS" gives 1 and keeps it; a bar at 0 counts as none.
  if (impl->xrefBlockId().isNull() && impl->getName().find(u'|') <= 0)
    flags &= static_cast<std::uint8_t>(~QeDbRecordFlags::kDependent);
  // The corrected flags are stored before the erase test, which looks at the same local value: a
  // record that has just lost its dependent bit is not erased.
  impl->setRecordFlags(flags);
  // Records of external references are not kept while VISRETAIN is 0.
  if ((flags & QeDbRecordFlags::kDependent) && !qedbVisRetain(o->database())) o->setErased(true);
}};

// A record without a name cannot be written (a shape-file style can).
const QeDbFieldHook kNameCheckHook{nullptr, nullptr, nullptr,
                                   [](const QeDbObject* o, QeDbDxfFiler*, QeDbFieldWalk&) {
                                     // Tests nameForFiling, the text RecordName::dxfOut writes,
                                     // and not the plain record name.
                                     const QeDbSymbolTableRecordImpl* impl = rec(o);
                                     // Bit 0 excuses an empty name for text styles only; any other
                                     // record with that bit set still throws.
                                     const bool shapeStyle = QeDbTextStyleTableRecord::cast(o) &&
                                                             (impl->recordFlags() & 0x01);
                                     if (impl->nameForFiling().isEmpty() && !shapeStyle) throw QeError(eQeInvalidSymbolTableName);
                                   }};

// Block records file their flags in their own part.
struct OwnFlags {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "flags";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    // Only the low eight bits of the short survive: 321 (0x141) is stored as 65 (0x41).
    rec(w.object)->setRecordFlags(static_cast<std::uint8_t>(f->rdInt16()));
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    // Only writing skips block records; a flags group that arrives on reading is stored for them
    // too.
    if (QeDbBlockTableRecord::cast(w.object)) return;
    // The referenced bit stays out of the group, so it does not travel through DXF.
    f->wrInt16(s.dxf, static_cast<std::int16_t>(rec(w.object)->recordFlags() & ~QeDbRecordFlags::kReferenced));
  }
};

}  // namespace

namespace qefwkind {
void RecordName::dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
  rec(readObject(w))->setNameRaw(f->rdStringValue());
}
// Writes nameForFiling, which need not equal getName, while dxfIn stores the group's text as it
// is.
void RecordName::dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
  f->wrString(s.dxf, rec(w.object)->nameForFiling());
}
void RecordFlags::dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
  rec(readObject(w))->setRecordFlags(static_cast<std::uint8_t>(f->rdInt16()));
}
// Unlike OwnFlags this writes for block records too; the R12 steps of qedbRecordFields use it.
void RecordFlags::dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
  f->wrInt16(s.dxf, static_cast<std::int16_t>(rec(w.object)->recordFlags() & ~QeDbRecordFlags::kReferenced));
}
}  // namespace qefwkind

// The empty body means that a group handed to it changes nothing in the record. qedbRecordFields
// passes it on as the last item of its description.
void qedbRecordDropR12Group(QeDbObject*, QeDbDxfFiler*, int) {}

// The list is built on the first call, and each later call returns the same object, so callers may
// keep the reference.
const QeDbDescribedFields& qedbRecordBaseFields() {
  // The groups of the base marker carry nothing a record keeps.
  static const QeDbFieldEntry entries[] = {qefw::subclass(u"AcDbSymbolTableRecord")};
  static const QeDbDescribedFields fields({"AcDbSymbolTableRecord", "AcDbSymbolTableRecord", entries});
  return fields;
}

// The subclass entry gets no marker text, so the list is not tied to one record class.
const QeDbDescribedFields& qedbRecordOwnPartFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(nullptr),
      qefw::ofObject<qefwkind::RecordName>("name", qedxfcode::kName),
      qefw::ofObject<OwnFlags>("flags", qedxfcode::kFlags),
  };
  static const QeDbDescribedFields fields({"table record", "table record", entries});
  return fields;
}

// One list yields the DWG, DXF and R12 steps. For DWG the order of entries is the order of data in
// the file, so moving one breaks reading. The dependence hook has to follow the name, the flags
// and the block id, as it uses all three. The name check stands before the DXF parts so that a
// nameless record throws before they are written.
const QeDbDescribedFields& qedbRecordFields() {
  // These two wrappers limit an entry to one format; the entries without them are the DWG ones.
  const auto dxf = [](QeDbFieldEntry e) { return qefw::only(kQeDbFieldDxf, e); };
  const auto r12 = [](QeDbFieldEntry e) { return qefw::only(kQeDbFieldR12, e); };
  static const QeDbFieldEntry entries[] = {
      qefw::ofObject<NameDwg>("name"),
      qefw::in(qefwband::kNotFile, qefw::ofObject<FlagsDwg>("flags")),
      qefw::in(kFileUpToAC1018, qefw::ofObject<OldXrefFlags>("reference flags")),
      qefw::in(kFileAfterAC1018, qefw::ofObject<XrefFlags>("reference flags")),
      qefw::handles(),
      qefw::ofObject<XrefBlock>("external reference block"),
      qefw::in(qefwband::kFile, qefw::finish("dependence", kDependenceHook)),
      dxf(qefw::hook("name check", kNameCheckHook)),
      dxf(qefw::part(qedbRecordBaseFields())),
      dxf(qefw::part(qedbRecordOwnPartFields())),
      r12(qefw::ofObject<qefwkind::RecordName>("name", qedxfcode::kName)),
      r12(qefw::ofObject<qefwkind::RecordFlags>("flags", qedxfcode::kFlags)),
  };
  static const QeDbDescribedFields fields(
      {"AcDbSymbolTableRecord", "AcDbSymbolTableRecord", entries, nullptr, qedbRecordDropR12Group});
  return fields;
}

namespace qedbrecord {

void readDwgFields(QeDbSymbolTableRecord* record, QeDbDwgFiler* filer) {
  record->QeDbObject::readDwgFields(filer);
  // The result is not needed: the call makes a wrong implementation throw before the record's own
  // fields are read.
  mustRecordImpl(record);
  qedbFieldsReadDwg(qedbRecordFields().dwg(), record, filer);
}

void writeDwgFields(const QeDbSymbolTableRecord* record, QeDbDwgFiler* filer) {
  record->QeDbObject::writeDwgFields(filer);
  mustRecordImpl(record);
  qedbFieldsWriteDwg(qedbRecordFields().dwg(), record, filer);
}

// Reads the base object and the base marker's part only; name and flags are left to
// readDxfOwnFields. Reaching the end of the data after the object part is a success.
int readDxfFields(QeDbSymbolTableRecord* record, QeDbDxfFiler* filer) {
  record->checkOpenForWrite(true, true);
  const int rc = record->QeDbObject::readDxfFields(filer);
  if (rc != 0) return rc;
  if (filer->atEOF()) return 0;
  qedbFieldsReadDxf(qedbRecordBaseFields().dxf(), record, filer);
  return 0;
}

int readDxfOwnFields(QeDbSymbolTableRecord* record, QeDbDxfFiler* filer) {
  record->checkOpenForWrite(true, true);
  const int rc = record->QeDbObject::readDxfFields(filer);
  if (rc != 0 || filer->atEOF()) return rc;
  mustRecordImpl(record);
  // Each part on its own: a file without the base marker still has the record's.
  qedbFieldsReadDxf(qedbRecordBaseFields().dxf(), record, filer);
  // The data may end after the base part, and the result is still 0.
  if (!filer->atEOF()) qedbFieldsReadDxf(qedbRecordOwnPartFields().dxf(), record, filer);
  return 0;
}

// Does not call the object's own DXF reader, so it checks for write access itself and reads just
// the R12 name and flags.
int readDxfR12Fields(QeDbSymbolTableRecord* record, QeDbDxfFiler* filer) {
  record->checkOpenForWrite(true, true);
  mustRecordImpl(record);
  qedbFieldsReadDxf(qedbRecordFields().r12(), record, filer);
  return 0;
}

void readDxfR12Fields(QeDbSymbolTableRecord* record, QeDbDxfFiler* filer, const QeDbFieldStepList& r12,
                      const QeDbFieldStepList& body) {
  // Up to AC1009 the caller's r12 list is used alone. For later versions the common R12 steps and
  // the body are read together, with no subclass markers to part them.
  if (filer->dwgVersion() <= QeDbVersion::kAC1009)
    qedbFieldsReadDxf(r12, record, filer);
  else
    qedbFieldsReadDxfWithoutMarkers({&qedbRecordFields().r12(), &body}, record, filer);
}

void writeDxfFields(const QeDbSymbolTableRecord* record, QeDbDxfFiler* filer) {
  record->QeDbObject::writeDxfFields(filer);
  mustRecordImpl(record);
  qedbFieldsWriteDxf(qedbRecordFields().dxf(), record, filer);
}

// The object's own DXF writer is not called here, unlike in writeDxfFields, so the read check is
// made directly.
void writeDxfR12Fields(const QeDbSymbolTableRecord* record, QeDbDxfFiler* filer) {
  record->checkOpenForRead();
  mustRecordImpl(record);
  qedbFieldsWriteDxf(qedbRecordFields().r12(), record, filer);
}

}  // namespace qedbrecord
