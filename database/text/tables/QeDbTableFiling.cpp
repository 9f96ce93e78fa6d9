// Filing of tables: after the block reference, DWG files up to version 27
// and every DXF file hold the per-cell legacy form; DWG from version 28 on
// (and the in-memory filers) embed the table content. A table whose own
// data cannot be read keeps its block reference and reports.

#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextCodePage.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"

namespace {

using K = QeTableValueKind;

// The cast is unchecked, so the object must be a QeDbTable. The result is mutable even when the
// object is const, and the write hooks share this accessor with the read hooks.
QeDbTableImpl* implOf(const QeDbObject* o) { return static_cast<const QeDbTable*>(o)->tableImpl(); }

// The overrides of one word in DWG order.
std::vector<const QeTableOverride*> overridesOf(int word) {
  // The pointers refer to the entries of qedbTableOverrides() itself, not to copies, and keep that
  // table's order. An override belongs to exactly one word, so the five lists never overlap.
  std::vector<const QeTableOverride*> out;
  for (const QeTableOverride& o : qedbTableOverrides())
    if (o.word == word) out.push_back(&o);
  return out;
}

// The word must be 0 to 4, since the index is not checked. Word 0 holds the table's own overrides,
// 1 the grid colours, 2 the grid line weights, 3 the grid visibility and 4 the overrides of a
// cell. The lists are built on the first call and shared afterwards.
const std::vector<const QeTableOverride*>& wordList(int word) {
  static const std::vector<const QeTableOverride*> lists[5] = {overridesOf(0), overridesOf(1), overridesOf(2),
                                                               overridesOf(3), overridesOf(4)};
  return lists[word];
}

// The same in the DXF writer's order.
const std::vector<const QeTableOverride*>& dxfWordList(int word) {
  // The sort is stable, so overrides with the same dxfOrder stay in DWG order. The order matters
  // because several overrides share one group code, and takePending hands out their values by
  // position in this list.
  static const auto sorted = [](int w) {
    std::vector<const QeTableOverride*> l = overridesOf(w);
    std::stable_sort(l.begin(), l.end(), [](auto* a, auto* b) { return a->dxfOrder < b->dxfOrder; });
    return l;
  };
  static const std::vector<const QeTableOverride*> lists[5] = {sorted(0), sorted(1), sorted(2), sorted(3), sorted(4)};
  return lists[word];
}

// A plain cell text as a file before 2007 holds it: in the drawing's code
// page (the big font's for its characters), characters the page lacks as
// "\U+XXXX"; the reader's refreshFields takes them back.
QeAnsiString legacyCellFileText(const QeDbFiler* f, const QeDbObject* o, int row, int column) {
  const QeDbTableImpl* t = implOf(o);
  // The filer's database comes first, because the text is encoded for the drawing being written.
  // The table's own database only serves a filer that has none.
  const QeDbDatabase* db = f->database() ? f->database() : t->database();
  return mtextToAnsiString(t->legacyCellValueText(*static_cast<const QeDbTable*>(o), row, column),
                           t->legacyCellTextStyle(row, column), db);
}

// The 8-bit text cut into pieces of at most 250 bytes, never inside a
// two-byte character; a text shorter than that (an empty one too) is one
// piece.
std::vector<QeString> legacyCellTextPieces(const QeAnsiString& ansi) {
  constexpr std::size_t kPieceBytes = 250;
  const std::string_view bytes = ansi.view();
  const int codePage = ansi.codePageId();
  // A text of exactly 250 bytes passes this test and goes through the loop, which still gives a
  // single piece.
  if (bytes.size() < kPieceBytes) return {QeString(ansi)};
  // In a single-byte code page no byte counts as a lead byte, so every step of the scan below is
  // one byte.
  const bool multiByte = IsMultiByteCodePage(codePage);
  std::vector<QeString> pieces;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = start;
    while (end < bytes.size()) {
      // A lead byte that is the very last byte of the text has no partner and is taken as a single
      // byte, so the scan never reads past the end.
      const bool pair =
          multiByte && end + 1 < bytes.size() && IsLeadByte(static_cast<unsigned char>(bytes[end]), codePage);
      const std::size_t step = pair ? 2 : 1;
      // The piece closes before a character that would not fit whole. After 249 single bytes a
      // two-byte character would make 251, so the piece ends at 249 bytes and the pair opens the
      // next one. An empty piece cannot arise, because the first step is at most two bytes, and so
      // the outer loop always advances.
      if (end - start + step > kPieceBytes) break;
      end += step;
    }
    pieces.emplace_back(QeAnsiString(bytes.data() + start, static_cast<int>(end - start), codePage));
    start = end;
  }
  return pieces;
}

// A count from the data: never negative and never more than the bits left
// can hold (each element at least `minBits`).
int boundedCount(QeDbDwgFiler* filer, std::int64_t count, int minBits) {
  // The remaining bytes are turned into bits to match minBits: with 10 bytes left and elements of
  // at least 16 bits, no more than 80 / 16 = 5 can follow. A negative remainder is passed on as -1
  // and not multiplied.
  const std::int64_t bytes = filer->bytesRemaining();
  return qedbFieldCheckedCount(count, bytes < 0 ? -1 : bytes * 8, minBits);
}

// ---- One value of an override, DWG.

QeTableVariant readDwgValue(QeDbDwgFiler* f, K kind) {
  // Each kind consumes exactly what writeDwgValue puts out for it. A kind read with another width
  // would shift every later field of the record, as nothing in the data marks where a value
  // begins.
  QeTableVariant v;
  switch (kind) {
    case K::kBool: v.setBool(f->rdBool()); break;
    // This kind takes no data at all: the override bit that led here is the whole message, so the
    // value is simply true.
    case K::kNothing: v.setBool(true); break;
    case K::kInt16: v.setInt16(f->rdInt16()); break;
    case K::kDouble: v.setDouble(f->rdDouble()); break;
    case K::kColor: {
      QeCmColor color;
      color.dwgInFullColor(f);
      v.setColor(color);
      break;
    }
    case K::kId: v.setObjectId(f->rdHardPointerId()); break;
    case K::kFormat: {
      QeTableFormatData data;
      data.first = f->rdInt32();
      data.second = f->rdInt32();
      data.format = f->rdString();
      v.setFormatData(data);
      break;
    }
    // The sense is inverted between file and memory: the file holds 0 for a line that shows, the
    // variant holds true.
    case K::kVisibility: v.setBool(f->rdInt16() == 0); break;
  }
  return v;
}

// Values of another kind than the slot's (as a damaged file gives) are
// written as the kind's default.
template <class Get, class T>
T valueOr(const QeTableVariant& v, bool present, Get get, T fallback) {
  // When getProperty found nothing, the variant is not looked at and the fallback goes out. Only
  // QeError is caught, which the getters raise on a variant of another kind; anything else passes
  // through.
  if (!present) return fallback;
  try {
    return get(v);
  } catch (const QeError&) {
    return fallback;
  }
}

// A value is written for every bit the caller has already put in the flag word, even when none is
// stored. The reader goes by the bits alone, so leaving the value out would put it out of step.
void writeDwgValue(QeDbDwgFiler* f, K kind, const QeTableVariant& v, bool present) {
  switch (kind) {
    case K::kBool: f->wrBool(valueOr(v, present, [](auto& x) { return x.getBool(); }, false)); break;
    case K::kNothing: break;
    case K::kInt16: f->wrInt16(valueOr(v, present, [](auto& x) { return x.getInt16(); }, std::int16_t(0))); break;
    case K::kDouble: f->wrDouble(valueOr(v, present, [](auto& x) { return x.getDouble(); }, 0.0)); break;
    case K::kColor: valueOr(v, present, [](auto& x) { return x.getColor(); }, QeCmColor()).dwgOutFullColor(f); break;
    case K::kId:
      f->wrHardPointerId(valueOr(v, present, [](auto& x) { return x.getObjectId(); }, QeDbObjectId()));
      break;
    case K::kFormat: {
      const QeTableFormatData data =
          valueOr(v, present, [](auto& x) { return x.getFormatData(); }, QeTableFormatData());
      f->wrInt32(data.first);
      f->wrInt32(data.second);
      f->wrString(data.format);
      break;
    }
    // An absent visibility falls back to true, which is written as 0, a line that shows.
    case K::kVisibility:
      f->wrInt16(valueOr(v, present, [](auto& x) { return x.getBool(); }, true) ? 0 : 1);
      break;
  }
}

// ---- The legacy DWG form.

void readCellDwg(QeDbDwgFiler* f, QeDbTableCell& cell) {
  // The branches below test fields read just before them, so the order of the reads is the format.
  // Fields whose branch is not taken keep the values the cell came with; readLegacyDwg therefore
  // hands in new cells.
  const int version = f->dwgVersion();
  cell.cellType = f->rdInt16();
  cell.edgeFlags = f->rdUInt8();
  cell.isMerged = f->rdBool();
  cell.isAutoFit = f->rdBool();
  cell.mergedWidth = f->rdInt32();
  cell.mergedHeight = f->rdInt32();
  cell.rotation = f->rdDouble();
  if (cell.cellType == kTableTextCell) {
    cell.objectId = f->rdHardPointerId();
    // Up to AC1018 the text follows only when the reference is null. Later versions have no string
    // here: their text comes with the cell value at the end of the cell.
    if (cell.objectId.isNull() && version <= QeDbVersion::kAC1018) cell.value.setString(f->rdString());
  } else if (cell.cellType == kTableBlockCell) {
    cell.objectId = f->rdHardPointerId();
    cell.blockScale = f->rdDouble();
    // This bit says whether an attribute list follows, so a block cell without attributes has no
    // count either.
    if (f->rdBool()) {
      // Each attribute takes a reference, a short and a text.
      const int count = boundedCount(f, f->rdInt16(), 4);
      cell.attributeValues.resize(static_cast<std::size_t>(count));
      for (QeDbTableCellAttribute& a : cell.attributeValues) {
        a.attributeDefinitionId = f->rdSoftPointerId();
        a.index = f->rdInt16();
        a.text = f->rdString();
      }
    }
  }
  if (f->rdBool()) {
    // Files of 2004 and before keep eighteen bits (their writer masks the
    // rest; some set a bit beyond, which selects nothing).
    cell.overrideFlags = f->rdInt32() & (version <= QeDbVersion::kAC1018 ? 0x3FFFF : -1);
    cell.virtualEdgeFlags = f->rdUInt8();
    // The edge bits are worked out only now, because they depend on the override and edge flags
    // read above.
    const std::int32_t filed = cell.filedEdgeBits();
    const bool edges = cell.virtualEdgeFlags || cell.edgeFlags;
    for (const QeTableOverride* o : wordList(4)) {
      // Ids from 136 up are the edge properties. They are chosen by the computed edge bits and
      // only if the cell has some edge flag; the lower ids are chosen directly by the override
      // word.
      const bool edge = o->id >= 136;
      if (edge ? !(edges && (filed & o->bit)) : !(cell.overrideFlags & o->bit)) continue;
      cell.setProperty(o->id, readDwgValue(f, o->kind));
    }
  }
  // From the version after AC1018 every cell, whatever its type, ends with the extended flags and
  // a typed value.
  if (version > QeDbVersion::kAC1018) {
    cell.extendedFlags = f->rdInt32();
    cell.value.readDwg(f);
  }
}

void writeCellDwg(QeDbDwgFiler* f, const QeDbObject* o, int row, int column, const QeDbTableCell& cell) {
  const int version = f->dwgVersion();
  f->wrInt16(static_cast<std::int16_t>(cell.cellType));
  f->wrUInt8(static_cast<std::uint8_t>(cell.edgeFlags));
  f->wrBool(cell.isMerged);
  f->wrBool(cell.isAutoFit);
  f->wrInt32(cell.mergedWidth);
  f->wrInt32(cell.mergedHeight);
  f->wrDouble(cell.rotation);
  if (cell.cellType == kTableTextCell) {
    f->wrHardPointerId(cell.objectId);
    // A file gets the text encoded for the drawing's code page, while copies and undo get the
    // string as the cell holds it, so nothing is converted on the way through memory.
    if (cell.objectId.isNull() && version <= QeDbVersion::kAC1018)
      f->wrString(f->filerType() == QeDbFilerType::kFile ? QeString(legacyCellFileText(f, o, row, column))
                                                          : cell.value.toString());
  } else if (cell.cellType == kTableBlockCell) {
    f->wrHardPointerId(cell.objectId);
    f->wrDouble(cell.blockScale);
    // The bit and the count must agree: the count is written only after a true bit, because that
    // is the only case in which readCellDwg looks for it.
    f->wrBool(!cell.attributeValues.empty());
    if (!cell.attributeValues.empty()) {
      f->wrInt16(static_cast<std::int16_t>(cell.attributeValues.size()));
      for (const QeDbTableCellAttribute& a : cell.attributeValues) {
        f->wrSoftPointerId(a.attributeDefinitionId);
        f->wrInt16(a.index);
        f->wrString(a.text);
      }
    }
  }
  // This one bit gates the override word, the virtual edge flags and all values that follow,
  // including those of the edges. With a zero word none of them is written.
  f->wrBool(cell.overrideFlags != 0);
  if (cell.overrideFlags != 0) {
    // Masking to eighteen bits touches only the word that is written. The loop below still tests
    // the cell's full word.
    f->wrInt32(version <= QeDbVersion::kAC1018 ? cell.overrideFlags & 0x3FFFF : cell.overrideFlags);
    f->wrUInt8(cell.virtualEdgeFlags);
    const std::int32_t filed = cell.filedEdgeBits();
    const bool edges = cell.virtualEdgeFlags || cell.edgeFlags;
    for (const QeTableOverride* o : wordList(4)) {
      QeTableVariant v;
      // For a property below 136 the result only chooses between the stored value and a default;
      // its bit alone decides whether something is written.
      const bool present = cell.getProperty(o->id, v);
      if (o->id >= 136) {
        // An edge value is only written when it exists, as it is only read
        // when its bits say so: the reader's rule decides.
        if (!edges || !(filed & o->bit)) continue;
      } else if (!(cell.overrideFlags & o->bit)) {
        continue;
      }
      writeDwgValue(f, o->kind, v, present);
    }
  }
  if (version > QeDbVersion::kAC1018) {
    f->wrInt32(cell.extendedFlags);
    cell.value.writeDwg(f);
  }
}

void readOverridesDwg(QeDbDwgFiler* f, QeDbTableImpl* t) {
  const int version = f->dwgVersion();
  if (!f->rdBool()) {
    t->clearProperties();
    t->overrideFlags = t->gridColorOverrideFlags = t->gridLineWeightOverrideFlags = t->gridVisibilityOverrideFlags = 0;
    return;
  }
  t->overrideFlags = f->rdInt32();
  // The values follow in the order of the list, one for each set bit, and carry no tag of their
  // own. Inserting or reordering overrides of a word would therefore change how existing records
  // are read.
  for (const QeTableOverride* o : wordList(0)) {
    // Up to AC1018 a format bit can be set without a value behind it. Reading one there would take
    // the bits of the next field, so the kind is skipped whatever the bit says.
    if (!(t->overrideFlags & o->bit) || (o->kind == K::kFormat && version <= QeDbVersion::kAC1018)) continue;
    t->setProperty(o->id, readDwgValue(f, o->kind));
  }
  // The grid words are numbered 1 to 3 in the override table, since 0 is the table's own word, so
  // slot w - 1 of this array goes with wordList(w).
  std::int32_t* words[3] = {&t->gridColorOverrideFlags, &t->gridLineWeightOverrideFlags,
                            &t->gridVisibilityOverrideFlags};
  for (int w = 1; w <= 3; ++w) {
    if (!f->rdBool()) continue;
    *words[w - 1] = f->rdInt32();
    for (const QeTableOverride* o : wordList(w))
      if (*words[w - 1] & o->bit) t->setProperty(o->id, readDwgValue(f, o->kind));
  }
}

void writeOverridesDwg(QeDbDwgFiler* f, const QeDbTableImpl* t) {
  const int version = f->dwgVersion();
  f->wrBool(t->overrideFlags != 0);
  if (t->overrideFlags != 0) {
    f->wrInt32(t->overrideFlags);
    for (const QeTableOverride* o : wordList(0)) {
      // The format values are left out here under the same condition as in the reader, although
      // their bits stay set in the word just written.
      if (!(t->overrideFlags & o->bit) || (o->kind == K::kFormat && version <= QeDbVersion::kAC1018)) continue;
      QeTableVariant v;
      const bool present = t->getProperty(o->id, v);
      writeDwgValue(f, o->kind, v, present);
    }
  }
  const std::int32_t words[3] = {t->gridColorOverrideFlags, t->gridLineWeightOverrideFlags,
                                 t->gridVisibilityOverrideFlags};
  for (int w = 1; w <= 3; ++w) {
    f->wrBool(words[w - 1] != 0);
    if (!words[w - 1]) continue;
    f->wrInt32(words[w - 1]);
    for (const QeTableOverride* o : wordList(w)) {
      if (!(words[w - 1] & o->bit)) continue;
      QeTableVariant v;
      // As with cells, a bit without a stored value still gets the default of its kind, so the
      // number of values matches the number of set bits.
      const bool present = t->getProperty(o->id, v);
      writeDwgValue(f, o->kind, v, present);
    }
  }
}

// Reads the whole per-cell form in record order: flags, style, direction, counts, sizes, cells,
// overrides. It serves older files directly and, through readKeptLegacyDwg, the copy of this form
// that in-memory filing appends after the content.
void readLegacyDwg(QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  QeDbTableImpl* t = implOf(o);
  // The per-cell form is arriving now, so it no longer has to be made from the content. This
  // undoes the mark readContentDwg set if the content came first.
  t->legacyOwedBy = nullptr;
  t->tableValueFlags = f->rdInt16();
  t->tableStyleId = f->rdHardPointerId();
  t->direction = f->rdVector3d();
  // A width or height takes at least two bits, a cell at least sixteen.
  const int columns = boundedCount(f, f->rdInt32(), 2);
  // Both counts are checked before any array is sized, so a damaged count cannot ask for memory
  // the record could never fill.
  const int rows = boundedCount(f, f->rdInt32(), 2);
  // The product is checked as well, as two plausible counts can still multiply to an impossible
  // number of cells. It is formed in 64 bits: 70000 by 70000 is 4,900,000,000, beyond a 32-bit
  // integer.
  boundedCount(f, static_cast<std::int64_t>(rows) * columns, 16);
  t->numColumns = static_cast<std::uint32_t>(columns);
  t->numRows = static_cast<std::uint32_t>(rows);
  t->columnWidths.resize(static_cast<std::size_t>(columns));
  for (double& w : t->columnWidths) w = f->rdDouble();
  t->rowHeights.resize(static_cast<std::size_t>(rows));
  for (double& h : t->rowHeights) h = f->rdDouble();
  // All cells are replaced by new ones and not merely resized, so nothing from an earlier read
  // survives in fields the record leaves out.
  t->cells.assign(static_cast<std::size_t>(rows), std::vector<QeDbTableCell>(static_cast<std::size_t>(columns)));
  for (auto& row : t->cells)
    for (QeDbTableCell& cell : row) readCellDwg(f, cell);
  readOverridesDwg(f, t);
  // Drawings of every older version close some tables with a few bits no
  // field stands for (zero in every drawing seen). More than a byte's worth,
  // or references, mean the reader is out of step with the record.
  if (f->filerType() == QeDbFilerType::kFile) {
    std::vector<std::uint8_t> bits;
    std::vector<std::pair<int, QeDbObjectId>> references;
    // Up to seven leftover bits are accepted. The error thrown otherwise is caught in
    // readDwgFields, which gives up the table part and keeps the block reference.
    if (f->rdRemainingData(bits, references) > 7 || !references.empty()) throw QeError(eQeObjectImproperlyRead);
  }
}

// Writes in the order readLegacyDwg reads. The two counts written here govern everything after
// them, so each later loop runs to numRows and numColumns and not to the sizes of the arrays.
void writeLegacyDwg(const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  const QeDbTableImpl* t = implOf(o);
  f->wrInt16(static_cast<std::int16_t>(t->tableValueFlags));
  f->wrHardPointerId(t->tableStyleId);
  f->wrVector3d(t->direction);
  f->wrInt32(static_cast<std::int32_t>(t->numColumns));
  f->wrInt32(static_cast<std::int32_t>(t->numRows));
  // The arrays are written as the counts say; short arrays give zeros and
  // default cells rather than a record the reader cannot follow.
  for (std::uint32_t c = 0; c < t->numColumns; ++c) f->wrDouble(c < t->columnWidths.size() ? t->columnWidths[c] : 0.0);
  for (std::uint32_t r = 0; r < t->numRows; ++r) f->wrDouble(r < t->rowHeights.size() ? t->rowHeights[r] : 0.0);
  const QeDbTableCell blank;
  for (std::uint32_t r = 0; r < t->numRows; ++r)
    for (std::uint32_t c = 0; t->numColumns && c < t->numColumns; ++c) {
      // A place without a cell gives null, and the blank cell is written instead, so that exactly
      // rows times columns cells follow the counts.
      const QeDbTableCell* cell = t->legacyCell(static_cast<int>(r), static_cast<int>(c));
      writeCellDwg(f, o, static_cast<int>(r), static_cast<int>(c), cell ? *cell : blank);
    }
  writeOverridesDwg(f, t);
  // The two round-trip ids are not among the fields above; they are only handed to the filer as
  // references. This happens for files with a controller, and a null id is skipped.
  if (f->filerType() == QeDbFilerType::kFile && f->controller()) {
    if (!t->roundTripObjectId1.isNull()) f->addReference(t->roundTripObjectId1, 1);
    if (!t->roundTripObjectId2.isNull()) f->addReference(t->roundTripObjectId2, 1);
  }
}

// ---- The 2008 form.

void readContentDwg(QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  implOf(o)->contentImpl()->dwgInEmbedded(f);
  // Set only once the content has been read without an error. readDwgFields uses it at its end to
  // tell a table that came with content from one that came with cells.
  implOf(o)->contentFromFile = true;
  // Unless a kept legacy form follows, it is made from this content.
  implOf(o)->legacyOwedBy = static_cast<const QeDbTable*>(o);
}
void writeContentDwg(const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  implOf(o)->contentImpl()->dwgOutEmbedded(f);
}

// The break settings and heights are present only after a non-zero flag, but the row ranges follow
// in either case, so the second list must be read outside the branch.
void readBreakDwg(QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  QeDbTableImpl* t = implOf(o);
  QeDbTableBreakData& b = t->breakData;
  t->hasBreakData = f->rdInt32();
  if (t->hasBreakData) {
    b.options = f->rdInt32();
    b.flowDirection = f->rdInt32();
    b.spacing = f->rdDouble();
    b.reserved1 = f->rdInt32();
    b.reserved2 = f->rdInt32();
    // Ten bits is the least a height entry can take: three coordinates, a double and a long at two
    // bits each, 3 * 2 + 2 + 2.
    b.heights.resize(static_cast<std::size_t>(boundedCount(f, f->rdInt32(), 10)));
    for (QeDbTableBreakHeight& h : b.heights) {
      h.position = f->rdPoint3d();
      h.height = f->rdDouble();
      h.flags = f->rdInt32();
    }
  }
  // A row range has the same minimum as a height entry: a point of six bits and two longs of two
  // bits each.
  b.rowRanges.resize(static_cast<std::size_t>(boundedCount(f, f->rdInt32(), 10)));
  for (QeDbTableBreakRowRange& r : b.rowRanges) {
    r.position = f->rdPoint3d();
    r.firstRow = f->rdInt32();
    r.lastRow = f->rdInt32();
  }
}

void writeBreakDwg(const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  const QeDbTableImpl* t = implOf(o);
  const QeDbTableBreakData& b = t->breakData;
  // Without break data the record still needs a list of row ranges, so a single one at the origin
  // is written, from row 0 to the last row of the content. Five rows give the range 0 to 4; with
  // no content it is 0 to 0.
  if (!t->hasBreakData) {
    f->wrInt32(0);
    f->wrInt32(1);
    f->wrPoint3d(QeGePoint3d());
    f->wrInt32(0);
    f->wrInt32(t->content ? t->contentImpl()->numRows() - 1 : 0);
    return;
  }
  f->wrInt32(1);
  f->wrInt32(b.options);
  f->wrInt32(b.flowDirection);
  f->wrDouble(b.spacing);
  f->wrInt32(b.reserved1);
  f->wrInt32(b.reserved2);
  f->wrInt32(static_cast<std::int32_t>(b.heights.size()));
  for (const QeDbTableBreakHeight& h : b.heights) {
    f->wrPoint3d(h.position);
    f->wrDouble(h.height);
    f->wrInt32(h.flags);
  }
  f->wrInt32(static_cast<std::int32_t>(b.rowRanges.size()));
  for (const QeDbTableBreakRowRange& r : b.rowRanges) {
    f->wrPoint3d(r.position);
    f->wrInt32(r.firstRow);
    f->wrInt32(r.lastRow);
  }
}

// The lower bound is excluded and the upper one included. In dwgFieldList this band carries a flag
// at the place where the versions after AC1024 have a long.
const QeDbFieldBand kAfterAC1021UpToAC1024{"after AC1021 up to AC1024", [](const QeDbFiler* f) {
                              return f->dwgVersion() > QeDbVersion::kAC1021 && f->dwgVersion() <= QeDbVersion::kAC1024;
                            }};
// Files are excluded because the step behind this band begins with a bit that only the in-memory
// form has; reading it from a file would take data that is not the table's.
const QeDbFieldBand kInMemoryAfterAC1021{"in memory after AC1021", [](const QeDbFiler* f) {
                                      return f->dwgVersion() > QeDbVersion::kAC1021 && f->filerType() != QeDbFilerType::kFile;
                                    }};

// Copies, undo and clones file the 2008 form. Until a table's per-cell form
// is carried over into its content, they keep that form behind it, so that
// no copy of a table read from an older or DXF file loses its cells.
void readKeptLegacyDwg(QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
  // With a false bit the mark set by readContentDwg stays, so the per-cell form is still owed and
  // is made from the content later.
  if (f->rdBool()) readLegacyDwg(o, f, walk);
}
void writeKeptLegacyDwg(const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
  const QeDbTableImpl* t = implOf(o);
  // One count other than zero is enough to keep the form, so a table with rows but no columns
  // keeps its row heights. With both at zero only the false bit is written.
  const bool kept = t->numRows > 0 || t->numColumns > 0;
  f->wrBool(kept);
  if (kept) writeLegacyDwg(o, f, walk);
}

// ---- DXF.

// Flag groups 280-289 are 8-bit.
std::int16_t rdSmall(QeDbDxfFiler* f, int code) { return code >= 280 && code <= 289 ? f->rdInt8() : f->rdInt16(); }

// The group code is passed along because some kinds depend on it: it gives the width of small
// integers and the offset of a colour's groups.
QeTableVariant readDxfValue(QeDbDxfFiler* f, K kind, int code, QeDbDatabase* db) {
  QeTableVariant v;
  switch (kind) {
    case K::kBool:
    case K::kNothing: v.setBool(rdSmall(f, code) != 0); break;
    case K::kInt16: v.setInt16(f->rdInt16()); break;
    case K::kDouble: v.setDouble(f->rdDouble()); break;
    // A colour's groups are found by their distance from group 62, so code 63 gives offset 1 and
    // code 69 offset 7.
    case K::kColor: v.setColor(qeTableDxfColor(f, code - 62)); break;
    // DXF names the text style and does not give a handle, so the name is looked up in the
    // drawing. readTableGroup handles a name that leads to no style.
    case K::kId: v.setObjectId(lookupTextStyleId(f->rdStringValue(), db)); break;
    // A format is spread over the groups 97, 98 and 4, which a single call cannot gather.
    // readTableGroup puts it together for the table; here nothing is read and the variant stays
    // empty.
    case K::kFormat: break;
    case K::kVisibility: v.setBool(rdSmall(f, code) == 0); break;
  }
  return v;
}

// The group code comes from the override itself. Since several overrides share a code, the caller
// must write them in the order of dxfWordList for the reader to assign them correctly.
void writeDxfValue(QeDbDxfFiler* f, const QeTableOverride& o, const QeTableVariant& v, bool present) {
  switch (o.kind) {
    case K::kBool:
    case K::kNothing:
      f->wrInt8(o.dxfGroup, valueOr(v, present, [](auto& x) { return x.getBool(); }, false) ? 1 : 0);
      break;
    case K::kInt16:
      f->wrInt16(o.dxfGroup, valueOr(v, present, [](auto& x) { return x.getInt16(); }, std::int16_t(0)));
      break;
    case K::kDouble: f->wrDouble(o.dxfGroup, valueOr(v, present, [](auto& x) { return x.getDouble(); }, 0.0)); break;
    case K::kColor:
      valueOr(v, present, [](auto& x) { return x.getColor(); }, QeCmColor()).writeDxfFields(f, o.dxfGroup - 62);
      break;
    case K::kId:
      f->wrString(o.dxfGroup, qedbSymbolTableRecordName(
                                  valueOr(v, present, [](auto& x) { return x.getObjectId(); }, QeDbObjectId())));
      break;
    case K::kFormat: {
      const QeTableFormatData data =
          valueOr(v, present, [](auto& x) { return x.getFormatData(); }, QeTableFormatData());
      // The two numbers must come before the string: the reader only remembers them and completes
      // the format when group 4 arrives.
      f->wrInt32(97, data.first);
      f->wrInt32(98, data.second);
      f->wrString(4, data.format);
      break;
    }
    case K::kVisibility:
      f->wrInt8(o.dxfGroup, valueOr(v, present, [](auto& x) { return x.getBool(); }, true) ? 0 : 1);
      break;
  }
}

// The first override of the word, in writer order, for the group whose bit
// is still pending (the bit is then cleared); null when none is.
const QeTableOverride* takePending(QeDbTableImpl* t, int word, int group) {
  // Taking a bit means the next value with the same group goes to the next override. If two
  // overrides with group 64 are pending, the first 64 in the file goes to the first of them in the
  // list and the second 64 to the other. The word must be 0 to 3, as cells do not use pending
  // words.
  for (const QeTableOverride* o : dxfWordList(word)) {
    if (o->dxfGroup != group || !(t->pending[word] & o->bit)) continue;
    t->pending[word] &= ~o->bit;
    return o;
  }
  return nullptr;
}

// Groups 274-289: the row type is the first with a pending bit left in the
// word; its bit for the line is cleared either way.
const QeTableOverride* takeGridLine(QeDbTableImpl* t, int word, int line) {
  // Each row type has six bits, one per grid line: bits 0 to 5, 6 to 11 and 12 to 17. The third
  // type is the starting value and is not tested, so it also serves when nothing is pending.
  int row = 2;
  for (int r = 0; r < 2; ++r)
    if (t->pending[word] & (0x3F << (6 * r))) {
      row = r;
      break;
    }
  const int bit = 6 * row + line;
  t->pending[word] &= ~(1 << bit);
  // The entry is picked by position, so the DWG list of this word must hold its overrides in bit
  // order, with at least eighteen entries. Unlike takePending, this never gives null.
  return wordList(word)[static_cast<std::size_t>(bit)];
}

bool isCellEnd(QeDbDxfFiler* f) { return qeTableDxfAtEnd(f); }

QeDbTableCell* cellAtIndex(QeDbTableImpl* t, std::size_t index) {
  const std::size_t columns = t->numColumns;
  // A table without columns is caught before the division, and a row past the end gives null. With
  // three columns, index 7 is row 2, column 1.
  if (!columns || index / columns >= t->cells.size()) return nullptr;
  return &t->cells[index / columns][index % columns];
}

// One cell, its 171 group read: up to the next 171 (true) or the end of
// the subclass data.
bool readCellDxf(QeDbDxfFiler* f, QeDbTableCell& cell, QeDbDatabase* db) {
  // On entry the current item is the 171 itself, so its value, the cell type, is read before the
  // loop asks for a next item.
  const int version = f->dwgVersion();
  cell.cellType = f->rdInt16();
  QeString text;
  bool hasText = false;
  bool more = false;
  while (!isCellEnd(f)) {
    const int code = f->nextItem();
    // The next cell's 171 is pushed back, so the caller steps onto it again before reading that
    // cell.
    if (code == 171) {
      f->pushBackItem();
      more = true;
      break;
    }
    switch (code) {
      case 172: cell.edgeFlags = f->rdInt16(); break;
      case 173: cell.isMerged = f->rdInt16() != 0; break;
      case 174: cell.isAutoFit = f->rdInt16() != 0; break;
      case 175: cell.mergedWidth = f->rdInt16(); break;
      case 176: cell.mergedHeight = f->rdInt16(); break;
      // The group is a signed 16-bit number. Going through the unsigned type keeps a set top bit
      // from spreading: -32768 becomes 0x8000 and not 0xFFFF8000.
      case 177: cell.overrideFlags = static_cast<std::uint16_t>(f->rdInt16()); break;
      // Inside a cell, 91 and 92 are its override word and extended flags; before the first cell
      // the same codes are the table's row and column counts. This is why the cells are read in a
      // loop of their own.
      case 91: cell.overrideFlags = f->rdInt32(); break;
      case 178: cell.virtualEdgeFlags = static_cast<std::uint8_t>(f->rdInt16()); break;
      case 92: cell.extendedFlags = f->rdInt32(); break;
      case 145: cell.rotation = f->rdDouble(); break;
      case 144: cell.blockScale = f->rdDouble(); break;
      case 340:
      case 344: cell.objectId = f->rdObjectId(); break;
      // A long text comes as several groups 3 and a closing group 1. They are joined as they
      // arrive, so both codes are treated alike.
      case 1:
      case 3:
        text += f->rdStringValue();
        hasText = true;
        break;
      case 179: {
        const int count = qeTableDxfCount(f, f->rdInt16());
        cell.attributeValues.clear();
        cell.attributeValues.reserve(static_cast<std::size_t>(count));
        // Either group of an attribute may be absent. An item that is not the expected one is
        // pushed back for the next step, and the attribute is still added with what was found, so
        // the entries stay in line with the count.
        for (int i = 0; i < count && !isCellEnd(f); ++i) {
          QeDbTableCellAttribute a;
          if (f->nextItem() == 331) {
            a.attributeDefinitionId = f->rdObjectId();
          } else {
            f->pushBackItem();
          }
          if (!isCellEnd(f)) {
            if (f->nextItem() == 300)
              a.text = f->rdStringValue();
            else
              f->pushBackItem();
          }
          cell.attributeValues.push_back(a);
        }
        break;
      }
      case 301:
        // The string of group 301 only announces the value and is dropped; the groups after it are
        // consumed by the value's own reader.
        f->rdStringValue();
        cell.value.readDxf(f);
        break;
      default:
        for (const QeTableOverride* o : dxfWordList(4)) {
          if (o->dxfGroup != code) continue;
          cell.setProperty(o->id, readDxfValue(f, o->kind, code, db));
          // Files before 2007 give the word in 16 bits (177): a value that
          // came says its bit was set.
          cell.overrideFlags |= o->bit;
          // One value belongs to one override, so the search stops at the first match. A group
          // that matches none is passed over without an error.
          break;
        }
        break;
    }
  }
  // The joined text is used only for versions up to AC1018; later files give the text through the
  // typed value. Without any text group the value stays as it was, whereas an empty group 1 sets
  // an empty string.
  if (version <= QeDbVersion::kAC1018 && hasText) cell.value.setString(text);
  // Writers leave out the visibility of an edge whose line shows: its bit
  // without a value is a visible line, as the DWG form of the same cell says.
  const std::int32_t filed = cell.filedEdgeBits();
  // This has to wait until all groups are read, since the flags and values may come in any order
  // and only the end of the cell shows which visibility was left out.
  for (const QeTableOverride* o : dxfWordList(4)) {
    QeTableVariant v;
    if (o->kind != K::kVisibility || !(filed & o->bit) || cell.getProperty(o->id, v)) continue;
    v.setBool(true);
    cell.setProperty(o->id, v);
  }
  return more;
}

// The 171 must be the first group of the cell, as the reader starts a new cell at each one.
void writeCellDxf(QeDbDxfFiler* f, const QeDbObject* o, int row, int column, const QeDbTableCell& cell) {
  const int version = f->dwgVersion();
  f->wrInt16(171, static_cast<std::int16_t>(cell.cellType));
  f->wrInt16(172, static_cast<std::int16_t>(cell.edgeFlags));
  f->wrInt16(173, cell.isMerged ? 1 : 0);
  f->wrInt16(174, cell.isAutoFit ? 1 : 0);
  f->wrInt16(175, static_cast<std::int16_t>(cell.mergedWidth));
  f->wrInt16(176, static_cast<std::int16_t>(cell.mergedHeight));
  // Group 177 has room for the low sixteen bits of the override word only. Higher bits come back
  // on reading when the value of their override arrives, because readCellDxf sets the bit along
  // with it.
  if (version <= QeDbVersion::kAC1018)
    f->wrInt16(177, static_cast<std::int16_t>(cell.overrideFlags));
  else
    f->wrInt32(91, cell.overrideFlags);
  f->wrInt16(178, cell.virtualEdgeFlags);
  f->wrDouble(145, cell.rotation);
  if (cell.cellType == kTableBlockCell) {
    f->wrObjectIdOpt(340, cell.objectId);
    f->wrDouble(144, cell.blockScale);
  } else if (cell.cellType == kTableTextCell) {
    f->wrObjectIdOpt(344, cell.objectId);
    if (cell.objectId.isNull() && version <= QeDbVersion::kAC1018) {
      // The last piece (the whole text below 250 bytes, an empty one too)
      // is a group 1; those before it groups 3.
      std::vector<QeString> pieces = f->filerType() == QeDbFilerType::kFile
                                         ? legacyCellTextPieces(legacyCellFileText(f, o, row, column))
                                         : qeFieldTextPieces(cell.value.toString());
      // A piece splitter may return nothing for an empty text, but the closing group 1 is wanted
      // in any case, so one empty piece is added.
      if (pieces.empty()) pieces.emplace_back();
      // A text of 600 single-byte characters gives pieces of 250, 250 and 100 bytes, written as
      // groups 3, 3 and 1.
      for (std::size_t i = 0; i < pieces.size(); ++i) f->wrString(i + 1 < pieces.size() ? 3 : 1, pieces[i]);
    }
  }
  if (cell.overrideFlags) {
    const std::int32_t filed = cell.filedEdgeBits();
    const bool edges = cell.virtualEdgeFlags || cell.edgeFlags;
    // Within this loop o is the override and hides the table object of the same name.
    for (const QeTableOverride* o : dxfWordList(4)) {
      QeTableVariant v;
      const bool present = cell.getProperty(o->id, v);
      // An edge needs both its bit and a stored value, because each value here carries its own
      // group and may be left out. The other properties are written for every set bit, with a
      // default if need be.
      if (o->id >= 136 ? !(edges && (filed & o->bit)) || !present : !(cell.overrideFlags & o->bit)) continue;
      writeDxfValue(f, *o, v, present);
    }
  }
  if (cell.cellType == kTableBlockCell && !cell.attributeValues.empty()) {
    f->wrInt16(179, static_cast<std::int16_t>(cell.attributeValues.size()));
    for (const QeDbTableCellAttribute& a : cell.attributeValues) {
      f->wrObjectId(331, a.attributeDefinitionId);
      f->wrString(300, a.text);
    }
  }
  if (version > QeDbVersion::kAC1018) {
    f->wrInt32(92, cell.extendedFlags);
    f->wrString(301, QeString(u"CELL_VALUE"));
    cell.value.writeDxf(f);
  }
}

// Every group of the subclass no step claims: the override values, the
// sizes and, from the first 171, the cells.
void readTableGroup(QeDbObject* o, QeDbDxfFiler* f, int code) {
  QeDbTableImpl* t = implOf(o);
  // The table's own database is preferred, and the filer's serves a table that is not in a drawing
  // yet. It is needed to find text styles by name.
  QeDbDatabase* db = t->database() ? t->database() : f->database();
  switch (code) {
    case 280:
    // These codes map straight to property ids without looking at the pending bits: 280 and 281
    // are the ids 1 and 2, and below 70 is 3, while 40 and 41 are 4 and 5.
    case 281: t->setProperty(code - 279, readDxfValue(f, K::kBool, code, db)); return;
    case 70: t->setProperty(3, readDxfValue(f, K::kInt16, code, db)); return;
    case 40:
    case 41: t->setProperty(code - 36, readDxfValue(f, K::kDouble, code, db)); return;
    case 97: t->pendingDataType = f->rdInt32(); return;
    case 98: t->pendingUnitType = f->rdInt32(); return;
    case 4: {
      QeTableFormatData data{t->pendingDataType, t->pendingUnitType, f->rdStringValue()};
      // The bit is taken even though the two numbers were read earlier, so with several formats
      // the first complete set goes to the first pending override and the next set to the next
      // one.
      const QeTableOverride* p = takePending(t, 0, 4);
      QeTableVariant v;
      v.setFormatData(data);
      // A value no bit asks for is dropped: it would set a bit that selects
      // nothing when the flags are made again.
      if (p) t->setProperty(p->id, v);
      return;
    }
    // Sizes are collected in order of arrival. This relies on kStartDxfHook having emptied both
    // arrays.
    case 141: t->rowHeights.push_back(f->rdDouble()); return;
    case 142: t->columnWidths.push_back(f->rdDouble()); return;
    case 171: {
      const std::int64_t count = static_cast<std::int64_t>(t->numRows) * t->numColumns;
      // The count is checked before the cells are allocated, because the rows and columns come
      // straight from the file.
      qeTableDxfCount(f, count);
      t->cells.assign(t->numRows, std::vector<QeDbTableCell>(t->numColumns));
      std::size_t index = 0;
      QeDbTableCell spare;
      // The first 171 starts a loop that reads all cells, row by row, to the end of the subclass.
      // No group after it comes back to this function, so the table's counts, sizes and overrides
      // must stand before the cells.
      for (;;) {
        QeDbTableCell* cell = cellAtIndex(t, index++);
        if (!cell) {
          // Cells beyond the counts are read and dropped.
          spare = QeDbTableCell();
          cell = &spare;
        }
        if (!readCellDxf(f, *cell, db)) return;
        // Steps onto the 171 that readCellDxf pushed back, so that the next call can read its
        // value.
        f->nextItem();
      }
    }
    default: break;
  }
  if (code >= 274 && code <= 279) {
    // The distance from 274 is the line, 0 to 5; the row type follows from the pending bits, as
    // the file does not state it.
    const QeTableOverride* p = takeGridLine(t, 2, code - 274);
    t->setProperty(p->id, readDxfValue(f, K::kInt16, code, db));
    return;
  }
  if (code >= 284 && code <= 289) {
    const QeTableOverride* p = takeGridLine(t, 3, code - 284);
    t->setProperty(p->id, readDxfValue(f, K::kVisibility, code, db));
    return;
  }
  // The groups whose value goes to the first pending bit: 63 and 64 serve
  // the table's colours first, then the grid's.
  const QeTableOverride* p = takePending(t, 0, code);
  // Only the colour groups fall through to the grid word, so a group 63 or 64 reaches a grid
  // colour once the table's own colours with that code have been taken.
  if (!p && code >= 63 && code <= 69) p = takePending(t, 1, code);
  if (p) {
    QeTableVariant v = readDxfValue(f, p->kind, code, db);
    // A row type's text style the drawing lacks becomes its first one.
    if (p->kind == K::kId && v.getObjectId().isNull() && db) v.setObjectId(db->firstTextStyleId());
    t->setProperty(p->id, v);
  } else if (code >= 63 && code <= 69) {
    // Its groups are read whole all the same.
    qeTableDxfColor(f, code - 62);
  }
}

// The words are written in the order 0 to 3, which the reader depends on: the table's own colours
// must precede the grid colours because they share group codes and are told apart only by
// sequence.
void writeTableRest(const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
  const QeDbTableImpl* t = implOf(o);
  const int version = f->dwgVersion();
  const std::int32_t words[4] = {t->overrideFlags, t->gridColorOverrideFlags, t->gridLineWeightOverrideFlags,
                                 t->gridVisibilityOverrideFlags};
  for (int w = 0; w < 4; ++w) {
    if (!words[w]) continue;
    for (const QeTableOverride* p : dxfWordList(w)) {
      if (!(words[w] & p->bit) || (p->kind == K::kFormat && version <= QeDbVersion::kAC1018)) continue;
      QeTableVariant v;
      const bool present = t->getProperty(p->id, v);
      writeDxfValue(f, *p, v, present);
    }
  }
  // The sizes must stand before the cells, since readCellDxf would treat 141 and 142 as groups of
  // a cell.
  for (double h : t->rowHeights) f->wrDouble(141, h);
  for (double w : t->columnWidths) f->wrDouble(142, w);
  const QeDbTableCell blank;
  for (std::uint32_t r = 0; t->numColumns && r < t->numRows; ++r)
    for (std::uint32_t c = 0; c < t->numColumns; ++c) {
      const QeDbTableCell* cell = t->legacyCell(static_cast<int>(r), static_cast<int>(c));
      writeCellDxf(f, o, static_cast<int>(r), static_cast<int>(c), cell ? *cell : blank);
    }
}

// Groups 93-96: each flag word is also the pending word of its values.
template <int Word>
struct PendingFlagWord {
  using Member = std::int32_t;
  static constexpr const char* kName = "table flag word";
  static void dxfIn(std::int32_t& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    // The word is stored twice: the member keeps the flags as filed, while the pending copy loses
    // a bit with each value assigned. The word must therefore come before its values; otherwise
    // they find no pending bit.
    v = implOf(w.object)->pending[Word] = f->rdInt32();
  }
  static void dxfOut(const std::int32_t& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, v);
  }
};

// Prepares the table for values that are collected one by one. Without the clearing, a second read
// into the same object would append its sizes to the old ones, and leftover pending bits would
// draw values to the wrong overrides.
const QeDbFieldHook kStartDxfHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    QeDbTableImpl* t = implOf(o);
                                    t->stateFlags &= ~QeTableState::kNotFromFile;
                                    t->rowHeights.clear();
                                    t->columnWidths.clear();
                                    std::fill(std::begin(t->pending), std::end(t->pending), 0);
                                    t->pendingDataType = t->pendingUnitType = 0;
                                  }};

const QeDbFieldHook kBlockHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      auto* table = static_cast<QeDbTable*>(o);
      const QeDbObjectId id = f->rdObjectId();
      // If the block cannot be set through the table, the id is stored directly, so that the
      // reference survives and one refused block does not end the reading of the table.
      try {
        table->setBlockTableRecord(id);
      } catch (const QeError&) {
        implOf(o)->m_blockId = id;
      }
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrObjectId(343, implOf(o)->m_blockId); }};

// Only a writer is given: on reading, these groups reach readTableGroup, the fallback named in
// dxfFieldList.
const QeDbFieldHook kRestHook{nullptr, nullptr, nullptr, writeTableRest};

// Report of a table whose own data were not read: the table stays a block
// reference with its block, so the block's contents are not lost.
void reportDropped(QeDbTable* table, QeDbDatabase* db, QeAuditInfo* audit, const QeError& error) {
  const QeString value = QeString(u"Table data (") + error.description() + QeString(u")");
  // During an audit the loss goes into its report and counts as one error found and one dealt
  // with; the host gets no warning besides.
  if (audit) {
    audit->printErrorForObject(table, value, QeString(u"Not read"), QeString(u"Kept as block reference"));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    return;
  }
  // Outside an audit the warning needs the host's services, so without a database or services
  // nothing is reported.
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
    qedbLoadWarning(host, auditObjectText(table) + u": " + value + u" not read - kept as block reference",
                    QeDbWarningLoss::kMayLoseObjects);
}

QeAuditInfo* auditOf(QeDbDwgFiler* filer) {
  QeDbFilerController* controller = filer->controller();
  return controller ? controller->auditInfo() : nullptr;
}

}  // namespace

#define QETB_MEMBER(member) QEFW_MEMBER(QeDbTable, tableImpl, member)

// The order of the steps is the order of the fields in the record. The bands choose by version and
// filer: up to AC1021 the per-cell form is used, after it the content with the fields around it.
const QeDbFieldStepList& QeDbTable::dwgFieldList() {
  using T = QeDbFieldType;
  using D = QeDwgKind;
  // The hooks are static because the steps, built once, go on referring to them for all later
  // calls.
  static const QeDbFieldHook legacy{readLegacyDwg, writeLegacyDwg};
  static const QeDbFieldHook content{readContentDwg, writeContentDwg};
  static const QeDbFieldHook breaks{readBreakDwg, writeBreakDwg};
  static const QeDbFieldHook keptLegacy{readKeptLegacyDwg, writeKeptLegacyDwg};
  const QeDbFieldBand& from28 = qefwband::kAfterAC1021;
  static const QeDbFieldStep steps[] = {
      qefw::hook("legacy form", legacy, -1, qefwband::kUpToAC1021),
      qefw::in(from28, qefw::value("reserved byte", T::kUInt8, D::kRC, -1, QETB_MEMBER(reservedByte))),
      qefw::in(from28, qefw::value("reserved id", T::kId, D::kSoftPointer, -1, QETB_MEMBER(reservedObjectId))),
      qefw::in(from28, qefw::value("reserved long", T::kInt32, D::kBL, -1, QETB_MEMBER(reservedInt))),
      qefw::in(kAfterAC1021UpToAC1024, qefw::value("reserved flag", T::kBool, D::kB, -1, QETB_MEMBER(reservedFlag))),
      qefw::in(qefwband::kAfterAC1024, qefw::value("reserved long 2", T::kInt32, D::kBL, -1, QETB_MEMBER(reservedInt2))),
      qefw::hook("content", content, -1, from28),
      qefw::in(from28, qefw::value("reserved short", T::kUInt16, D::kBS, -1, QETB_MEMBER(reservedShort))),
      qefw::in(from28, qefw::value("direction", T::kVector3d, D::k3BD, -1, QETB_MEMBER(direction))),
      qefw::hook("break data", breaks, -1, from28),
      qefw::hook("per-cell form kept in memory", keptLegacy, -1, kInMemoryAfterAC1021),
  };
  static const QeDbFieldStepList list{"AcDbTable", steps};
  return list;
}

// The steps give the order of writing and tie groups to members on reading. The counts and the
// four flag words stand before the last step, as both the overrides and the cells are interpreted
// by them.
const QeDbFieldStepList& QeDbTable::dxfFieldList() {
  using T = QeDbFieldType;
  using D = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbTable"),
      qefw::start("fresh", kStartDxfHook),
      qefw::value("table style", T::kId, D::kNone, 342, QETB_MEMBER(tableStyleId)),
      qefw::hook("block", kBlockHook, 343),
      qefw::value("direction", T::kVector3d, D::kNone, 11, QETB_MEMBER(direction)),
      qefw::value("value flags", T::kInt32, D::kNone, 90, QETB_MEMBER(tableValueFlags)),
      qefw::value("rows", T::kUInt32, D::kNone, 91, QETB_MEMBER(numRows)),
      qefw::value("columns", T::kUInt32, D::kNone, 92, QETB_MEMBER(numColumns)),
      qefw::value<PendingFlagWord<0>>("override flags", 93, QETB_MEMBER(overrideFlags)),
      qefw::value<PendingFlagWord<1>>("grid colour flags", 94, QETB_MEMBER(gridColorOverrideFlags)),
      qefw::value<PendingFlagWord<2>>("grid lineweight flags", 95, QETB_MEMBER(gridLineWeightOverrideFlags)),
      qefw::value<PendingFlagWord<3>>("grid visibility flags", 96, QETB_MEMBER(gridVisibilityOverrideFlags)),
      qefw::hook("overrides, sizes and cells", kRestHook),
  };
  // The third argument receives the groups no step names, such as the override values, the sizes
  // and the cells.
  static const QeDbFieldStepList list{"AcDbTable", steps, readTableGroup};
  return list;
}

#undef QETB_MEMBER

// ---------------------------------------------------------------------------
// Filing

void QeDbTable::readDwgFields(QeDbDwgFiler* filer) {
  QeDbBlockReference::readDwgFields(filer);
  QeDbTableImpl* t = tableImpl();
  t->stateFlags &= ~QeTableState::kNotFromFile;
  // Both marks are reset before the steps run, so that after reading they reflect only this record
  // and not an earlier state of the object.
  t->contentFromFile = false;
  t->legacyOwedBy = nullptr;
  if (filer->filerType() != QeDbFilerType::kFile) {
    // Errors from in-memory filers are not caught here, so a failed copy or undo reaches the
    // caller; only files fall back to a plain block reference.
    qedbFieldsReadDwg(dwgFieldList(), this, filer);
    // A copy builds a block of its own: the source's stays the source's.
    if (filer->filerType() == QeDbFilerType::kCopy) setBlockTableRecord(QeDbObjectId());
    return;
  }
  // The block reference was read before this point, so an error in it is not caught here and ends
  // the reading of the object.
  try {
    qedbFieldsReadDwg(dwgFieldList(), this, filer);
  } catch (const QeError& error) {
    // Only the table's own part is lost: its error keeps its code in the
    // report, and the block reference (block id, attributes) stays.
    t->resetTablePart();
    // Cleared once more because the reset comes after the first clearing.
    t->stateFlags &= ~QeTableState::kNotFromFile;
    reportDropped(this, database() ? database() : filer->database(), auditOf(filer), error);
  }
  // True when no content was read, as for a file in the per-cell form; false when the content came
  // with the file.
  t->legacyAwaitsRestore = !t->contentFromFile;
}

void QeDbTable::writeDwgFields(QeDbDwgFiler* filer) const {
  // Must come first: the steps below write the per-cell arrays as they stand, so the pending work
  // on that form has to be done before any of them is read. It changes the implementation although
  // this method is const.
  tableImpl()->settleLegacy();
  QeDbBlockReference::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbTable::readDxfFields(QeDbDxfFiler* filer) {
  // The entity part is read directly and the block reference's field list is run below, so the
  // base class's own readDxfFields is not called. That leaves the followers to be read at the end,
  // after the table's subclass.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  // When the block reference's list reports that it was not read, the method ends with success and
  // the table's subclass is not tried.
  if (!qedbFieldsReadDxf(QeDbBlockReference::dxfFieldList(), this, filer)) return 0;
  QeDbTableImpl* t = tableImpl();
  t->legacyOwedBy = nullptr;
  if (filer->filerType() == QeDbFilerType::kFile) t->legacyAwaitsRestore = true;
  try {
    qedbFieldsReadDxf(dxfFieldList(), this, filer);
  } catch (const QeError& error) {
    // At the end of the input there is nothing left to skip to, and in-memory filers have no
    // fallback, so in both cases the error goes on to the caller.
    if (filer->atEOF() || filer->filerType() != QeDbFilerType::kFile) throw;
    // The rest of the subclass is passed over so that what follows the
    // table (extended data, attributes, the next entity) reads as usual.
    while (!qeTableDxfAtEnd(filer)) filer->nextItem();
    t->resetTablePart();
    t->stateFlags &= ~QeTableState::kNotFromFile;
    reportDropped(this, database() ? database() : filer->database(), filer->auditInfo(), error);
  }
  // Reached after a good read and after a dropped table alike, so what follows the subclass is
  // attached in both cases.
  readFollowersAfterData(filer);
  return 0;
}

void QeDbTable::writeDxfFields(QeDbDxfFiler* filer) const {
  // As in the DWG writer, the per-cell form must be settled first, for the counts, sizes and cells
  // written below come from it for every DXF version.
  tableImpl()->settleLegacy();
  QeDbBlockReference::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}
