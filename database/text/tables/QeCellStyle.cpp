/*
 * Reads and writes the formatting of table cells in DXF and DWG: content format, margins, grid
 * lines and the identity of a style. DXF data is a set of blocks closed by group 309, where a
 * group that is absent leaves its member as it was. DWG data has no codes, so each reader must
 * take the fields in exactly the order its writer puts them. The cell style drives both forms,
 * hands nested blocks to the content and grid formats, and finds the slot of a grid by its line
 * type. The flags hasFormat, hasMargins and hasData decide which parts are filed at all.
 */
#include "database/text/tables/QeCellStyle.h"

#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "kernel/QeError.h"

namespace {

// Table records keep the full colour form in files of every version.
// A file colour index beyond the palette and the two logical values.
void clampDwgColor(QeCmColor& color) {
  // Index 257 is kept and 300 becomes by-layer. The index is looked at only for colours given by
  // index; other colour methods pass unchanged.
  if (color.colorMethod() == QeCm::kByACI && color.colorIndex() > 257) color.setColorMethod(QeCm::kByLayer);
}

void dwgInColor(QeDbDwgFiler* filer, QeCmColor& color) {
  color.dwgInFullColor(filer);
  clampDwgColor(color);
}

}  // namespace

// Every block loop tests this, so a block that lacks its closing group ends with the subclass data
// or the file.
bool qeTableDxfAtEnd(QeDbDxfFiler* filer) { return filer->atEOF() || filer->atSubclassDataEnd(); }

// Passes each group code to the handler until group 309, whose text is consumed but not compared.
// A handler that meets a nested block must read it to its own 309, or that one would end the outer
// block. A handler may leave a value unread, as the default cases do.
void qeTableDxfBlock(QeDbDxfFiler* filer, const std::function<void(int code)>& group) {
  while (!qeTableDxfAtEnd(filer)) {
    const int code = filer->nextItem();
    if (code == 309) {
      filer->rdStringValue();
      return;
    }
    group(code);
  }
}

// True only when the next group is 1 with the marker as its text. A group of another code is
// pushed back for the caller's loop, while a group 1 with another text stays consumed.
bool qeTableDxfBegin(QeDbDxfFiler* filer, const char16_t* marker) {
  if (qeTableDxfAtEnd(filer)) return false;
  if (filer->nextItem() != 1) {
    filer->pushBackItem();
    return false;
  }
  return filer->rdStringValue() == QeString(marker);
}

// Call it right after nextItem has returned the colour's first group: that group is pushed back so
// that the colour reader sees it again. Reading starts from a default colour, so nothing of the
// old one remains.
QeCmColor qeTableDxfColor(QeDbDxfFiler* filer, int groupBase) {
  filer->pushBackItem();
  QeCmColor color;
  color.readDxfFields(filer, groupBase);
  return color;
}

// Reads the count itself; minBytes is the least space one element takes in the file, which ties
// the count to the bytes still left.
int qeTableDwgCount(QeDbDwgFiler* filer, int minBytes) {
  return qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), minBytes);
}

// Unlike the DWG form, the caller has already read the count and passes it in.
int qeTableDxfCount(QeDbDxfFiler* filer, std::int64_t value) {
  // Every element takes at least one group of a few bytes. A count the
  // groups cannot hold fails the object, not the file (which an end of
  // file would).
  try {
    return qedbFieldCheckedCount(value, filer->bytesRemaining(), 4);
  } catch (const QeError&) {
    throw QeError(eQeBadDxfSequence);
  }
}

// ---------------------------------------------------------------------------
// Content format

void QeContentFormat::dxfOut(QeDbDxfFiler* filer) const {
  // Group 300 appears twice in this block's data. The first, with the block name, is consumed by
  // the style's reader before it calls dxfIn, so inside the block 300 can only be the value
  // format.
  filer->wrString(300, QeString(u"CONTENTFORMAT"));
  filer->wrString(1, QeString(u"CONTENTFORMAT_BEGIN"));
  filer->wrInt32(90, overrides);
  filer->wrInt32(91, propertyFlags);
  filer->wrInt32(92, dataType);
  filer->wrInt32(93, unitType);
  filer->wrString(300, valueFormat);
  filer->wrDouble(40, rotation);
  filer->wrDouble(140, blockScale);
  filer->wrInt32(94, alignment);
  contentColor.writeDxfFields(filer, 0);
  filer->wrObjectId(340, textStyleId);
  filer->wrDouble(144, textHeight);
  filer->wrString(309, QeString(u"CONTENTFORMAT_END"));
}

// Expects the group with the block name to be read already. Without the begin marker it returns
// and the members keep their values.
void QeContentFormat::dxfIn(QeDbDxfFiler* filer) {
  if (!qeTableDxfBegin(filer, u"CONTENTFORMAT_BEGIN")) return;
  qeTableDxfBlock(filer, [&](int code) {
    switch (code) {
      case 40: rotation = filer->rdDouble(); break;
      case 62: contentColor = qeTableDxfColor(filer, 0); break;
      case 90: overrides = filer->rdInt32(); break;
      case 91: propertyFlags = filer->rdInt32(); break;
      case 92: dataType = filer->rdInt32(); break;
      case 93: unitType = filer->rdInt32(); break;
      case 94: alignment = filer->rdInt32(); break;
      case 140: blockScale = filer->rdDouble(); break;
      case 144: textHeight = filer->rdDouble(); break;
      case 300: valueFormat = filer->rdStringValue(); break;
      case 340: textStyleId = filer->rdObjectId(); break;
      default: break;
    }
  });
}

// ---------------------------------------------------------------------------
// Grid format

void QeGridFormat::dxfOut(QeDbDxfFiler* filer) const {
  // The line type is not part of this block. The style writes it as group 95 just before, and its
  // reader stores it in the slot.
  filer->wrString(302, QeString(u"GRIDFORMAT"));
  filer->wrString(1, QeString(u"GRIDFORMAT_BEGIN"));
  filer->wrInt32(90, overrides);
  filer->wrInt32(91, lineStyle);
  color.writeDxfFields(filer, 0);
  filer->wrInt32(92, lineWeight);
  filer->wrObjectId(340, linetypeId);
  // Filed as 0 or 1 whatever nonzero value is held; both readers reduce it the same way, so 7
  // comes back as 1.
  filer->wrInt32(93, visibility != 0 ? 1 : 0);
  filer->wrDouble(40, doubleLineSpacing);
  filer->wrString(309, QeString(u"GRIDFORMAT_END"));
}

void QeGridFormat::dxfIn(QeDbDxfFiler* filer) {
  if (!qeTableDxfBegin(filer, u"GRIDFORMAT_BEGIN")) return;
  qeTableDxfBlock(filer, [&](int code) {
    switch (code) {
      case 40: doubleLineSpacing = filer->rdDouble(); break;
      case 62: color = qeTableDxfColor(filer, 0); break;
      case 90: overrides = filer->rdInt32(); break;
      case 91: lineStyle = filer->rdInt32(); break;
      case 92: lineWeight = filer->rdInt32(); break;
      case 93: visibility = filer->rdInt32() != 0 ? 1 : 0; break;
      case 340: linetypeId = filer->rdObjectId(); break;
      default: break;
    }
  });
}

void QeGridFormat::dwgOut(QeDbDwgFiler* filer) const {
  filer->wrInt32(lineType);
  // A record of line type 0 ends there on reading: write no more of it.
  if (lineType == 0) return;
  filer->wrInt32(overrides);
  filer->wrInt32(lineStyle);
  color.dwgOutFullColor(filer);
  filer->wrInt32(lineWeight);
  filer->wrHardPointerId(linetypeId);
  filer->wrInt32(visibility != 0 ? 1 : 0);
  filer->wrDouble(doubleLineSpacing);
}

// Mirrors dwgOut, including the early end: after a line type of 0 nothing more may be read, since
// the next bytes belong to the following record. The other members then keep the values they had.
void QeGridFormat::dwgIn(QeDbDwgFiler* filer) {
  lineType = filer->rdInt32();
  if (lineType == 0) return;
  overrides = filer->rdInt32();
  lineStyle = filer->rdInt32();
  dwgInColor(filer, color);
  lineWeight = filer->rdInt32();
  linetypeId = filer->rdHardPointerId();
  visibility = filer->rdInt32() != 0 ? 1 : 0;
  doubleLineSpacing = filer->rdDouble();
}

// ---------------------------------------------------------------------------
// Cell style

QeCellStyle::QeCellStyle() {
  // Each slot starts with a line type of one bit: slot 0 has 1, slot 1 has 2, slot 3 has 8. The
  // lookups rely on these values being distinct.
  for (int k = 0; k < kQeGridSlots; ++k) grids[k].lineType = 1 << k;
}

// Compares for equality and not as a mask: in a new style 3 finds nothing although slots 1 and 2
// exist. The stored line type is compared, not the slot's position, because reading a file can
// change it.
QeGridFormat* QeCellStyle::gridFormat(int lineType) {
  for (QeGridFormat& grid : grids)
    if (grid.lineType == lineType) return &grid;
  return nullptr;
}

const QeGridFormat* QeCellStyle::gridFormat(int lineType) const {
  // Shares the search above, which modifies nothing; the result is const again for the caller.
  return const_cast<QeCellStyle*>(this)->gridFormat(lineType);
}

// Turns a one-bit margin type into an index of margins: 1 gives 0, 4 gives 2, 32 gives 5. Zero and
// combined bits such as 3 give -1, which has to be tested before indexing.
int QeCellStyle::marginSlot(int marginType) {
  for (int k = 0; k < kQeMarginSlots; ++k)
    if (marginType == (1 << k)) return k;
  return -1;
}

// Together with marginSlot this fixes the order of the margins array, and so of the filed values:
// top, left, bottom, right, horizontal spacing, vertical spacing. An unknown type gives 0, no
// override bit.
std::int32_t QeCellStyle::marginBit(int marginType) {
  switch (marginType) {
    case 1: return QeCellOverride::kMarginTop;
    case 2: return QeCellOverride::kMarginLeft;
    case 4: return QeCellOverride::kMarginBottom;
    case 8: return QeCellOverride::kMarginRight;
    case 16: return QeCellOverride::kMarginHorzSpacing;
    case 32: return QeCellOverride::kMarginVertSpacing;
    default: return 0;
  }
}

namespace {

// Both writers file this number before the grids and then skip slots by the same hasData test. The
// two have to agree, or the DWG reader would take a wrong number of records.
int countGridData(const QeCellStyle& style) {
  int n = 0;
  for (const QeGridFormat& grid : style.grids) n += grid.hasData ? 1 : 0;
  return n;
}

// The slot a filed grid record of this line type goes to: the first that
// has it, else slot 0.
QeGridFormat& slotFor(QeCellStyle& style, int lineType) {
  // A style always has a slot 0, so a filed record is never without a place; an unmatched one
  // replaces what slot 0 held.
  QeGridFormat* slot = style.gridFormat(lineType);
  return slot ? *slot : style.grids[0];
}

}  // namespace

void QeCellStyle::dxfOutFormat(QeDbDxfFiler* filer) const {
  filer->wrString(1, QeString(u"TABLEFORMAT_BEGIN"));
  filer->wrInt32(90, formatKind);
  filer->wrInt16(170, static_cast<std::int16_t>(content.hasFormat));
  // Without a format only the kind and the zero flag are written between the markers.
  if (content.hasFormat != 0) {
    filer->wrInt32(91, tableOverrides);
    filer->wrInt32(92, tableFlags);
    backgroundColor.writeDxfFields(filer, 0);
    filer->wrInt32(93, contentLayout);
    content.dxfOut(filer);
    filer->wrInt16(171, static_cast<std::int16_t>(hasMargins));
    if (hasMargins != 0) {
      filer->wrString(301, QeString(u"MARGIN"));
      filer->wrString(1, QeString(u"CELLMARGIN_BEGIN"));
      for (double margin : margins) filer->wrDouble(40, margin);
      filer->wrString(309, QeString(u"CELLMARGIN_END"));
    }
    filer->wrInt32(94, countGridData(*this));
    for (const QeGridFormat& grid : grids) {
      if (!grid.hasData) continue;
      // Must come before the block, because the reader picks the slot when it meets group 302.
      filer->wrInt32(95, grid.lineType);
      grid.dxfOut(filer);
    }
  }
  filer->wrString(309, QeString(u"TABLEFORMAT_END"));
}

// Reads the groups up to the 309 that closes the format. The nested blocks consume their own 309,
// so they do not end this loop early.
void QeCellStyle::dxfInFormat(QeDbDxfFiler* filer) {
  // A GRIDFORMAT block without its 95 group goes to the first slot (its
  // own line type kept: a slot of line type 0 would be filed as a record
  // that ends early).
  int pendingLineType = -1;
  if (qeTableDxfAtEnd(filer)) return;
  while (!qeTableDxfAtEnd(filer)) {
    const int code = filer->nextItem();
    switch (code) {
      case 1: filer->rdStringValue(); break;
      case 62:
        backgroundColor = qeTableDxfColor(filer, 0);
        // The fill flag is not filed but derived from the colour. A colour of method none leaves
        // the flag as it was and does not clear it.
        if (backgroundColor.colorMethod() != QeCm::kNone) backgroundFill = true;
        break;
      case 90: formatKind = filer->rdInt32(); break;
      case 91: tableOverrides = filer->rdInt32(); break;
      case 92: tableFlags = filer->rdInt32(); break;
      case 93: contentLayout = filer->rdInt32(); break;
      // The number of grids is read and dropped: each grid block announces itself with group 302.
      case 94: filer->rdInt32(); break;
      case 95: pendingLineType = filer->rdInt32(); break;
      case 170: content.hasFormat = filer->rdInt16(); break;
      case 171: hasMargins = filer->rdInt16(); break;
      case 300:
        if (filer->rdStringValue() == QeString(u"CONTENTFORMAT")) content.dxfIn(filer);
        break;
      case 301:
        // The begin marker is looked for only if the name matched, so a different 301 group takes
        // nothing more from the file. Margins fill the slots in order: with three values top, left
        // and bottom change and the others stay.
        if (filer->rdStringValue() == QeString(u"MARGIN") && qeTableDxfBegin(filer, u"CELLMARGIN_BEGIN")) {
          int slot = 0;
          qeTableDxfBlock(filer, [&](int c) {
            if (c != 40) return;
            const double value = filer->rdDouble();
            // A seventh margin has no place: dropped.
            if (slot < kQeMarginSlots) margins[slot++] = value;
          });
        }
        break;
      case 302:
        if (filer->rdStringValue() == QeString(u"GRIDFORMAT")) {
          // Line type 4 selects slot 2 in a new style. One that no slot has, such as 3, selects
          // slot 0, which then takes 3 as its line type. A 0 also ends at slot 0 but does not
          // replace its line type.
          QeGridFormat& slot = pendingLineType < 0 ? grids[0] : slotFor(*this, pendingLineType);
          if (pendingLineType > 0) slot.lineType = pendingLineType;
          slot.hasData = true;
          slot.dxfIn(filer);
        }
        break;
      case 309: filer->rdStringValue(); return;
      default: break;
    }
  }
}

void QeCellStyle::dxfOutIdentity(QeDbDxfFiler* filer) const {
  filer->wrString(1, QeString(u"CELLSTYLE_BEGIN"));
  filer->wrInt32(90, id);
  filer->wrInt32(91, cellClass);
  filer->wrString(300, name);
  filer->wrString(309, QeString(u"CELLSTYLE_END"));
}

// Does not look for the begin marker: a group 1 falls to the default case, so it works whether or
// not the caller has consumed the marker.
void QeCellStyle::dxfInIdentity(QeDbDxfFiler* filer) {
  qeTableDxfBlock(filer, [&](int code) {
    switch (code) {
      case 90: id = filer->rdInt32(); break;
      case 91: cellClass = filer->rdInt32(); break;
      case 300: name = filer->rdStringValue(); break;
      default: break;
    }
  });
}

void QeCellStyle::dwgOutFormat(QeDbDwgFiler* filer) const {
  filer->wrInt32(formatKind);
  filer->wrInt16(static_cast<std::int16_t>(content.hasFormat));
  // The reader stops at the same flag, so nothing may follow it here.
  if (content.hasFormat == 0) return;
  filer->wrInt32(tableOverrides);
  filer->wrInt32(tableFlags);
  backgroundColor.dwgOutFullColor(filer);
  filer->wrInt32(contentLayout);
  filer->wrInt32(content.overrides);
  filer->wrInt32(content.propertyFlags);
  filer->wrInt32(content.dataType);
  filer->wrInt32(content.unitType);
  filer->wrString(content.valueFormat);
  filer->wrDouble(content.rotation);
  filer->wrDouble(content.blockScale);
  filer->wrInt32(content.alignment);
  content.contentColor.dwgOutFullColor(filer);
  filer->wrHardPointerId(content.textStyleId);
  filer->wrDouble(content.textHeight);
  filer->wrInt16(static_cast<std::int16_t>(hasMargins));
  // The margins are filed for exactly 1, not for any nonzero flag, and dwgInFormat tests the same.
  // With a flag of 2 no margins follow; a change on one side only would shift every later field.
  if (hasMargins == 1)
    for (double margin : margins) filer->wrDouble(margin);
  filer->wrInt32(countGridData(*this));
  for (const QeGridFormat& grid : grids)
    if (grid.hasData) grid.dwgOut(filer);
}

// No path returns false; a format without content ends early and counts as read too.
bool QeCellStyle::dwgInFormat(QeDbDwgFiler* filer) {
  formatKind = filer->rdInt32();
  content.hasFormat = filer->rdInt16();
  if (content.hasFormat == 0) return true;
  tableOverrides = filer->rdInt32();
  tableFlags = filer->rdInt32();
  dwgInColor(filer, backgroundColor);
  if (backgroundColor.colorMethod() != QeCm::kNone) backgroundFill = true;
  contentLayout = filer->rdInt32();
  content.overrides = filer->rdInt32();
  content.propertyFlags = filer->rdInt32();
  content.dataType = filer->rdInt32();
  content.unitType = filer->rdInt32();
  content.valueFormat = filer->rdString();
  content.rotation = filer->rdDouble();
  content.blockScale = filer->rdDouble();
  content.alignment = filer->rdInt32();
  dwgInColor(filer, content.contentColor);
  content.textStyleId = filer->rdHardPointerId();
  content.textHeight = filer->rdDouble();
  hasMargins = filer->rdInt16();
  if (hasMargins == 1)
    for (double& margin : margins) margin = filer->rdDouble();
  // A grid record takes at least its line type.
  const std::int32_t raw = filer->rdInt32();
  // A zero or negative count means no grids. A positive one is checked against the bytes left, at
  // one byte or more per record.
  const int count = raw <= 0 ? 0 : qedbFieldCheckedCount(raw, filer->bytesRemaining(), 1);
  for (int i = 0; i < count; ++i) {
    // A fresh record for each pass, so one that ends after line type 0 brings default values and
    // nothing of the previous grid.
    QeGridFormat record;
    record.dwgIn(filer);
    record.hasData = true;
    QeGridFormat& slot = slotFor(*this, record.lineType);
    // Replaces the whole slot, line type included, which is why hasData is set on the record
    // beforehand. A record of line type 0 matches no slot in a new style, lands in slot 0 and gets
    // 1 << 0, that is 1, back.
    slot = record;
    // A record of line type 0 keeps the slot's own line type.
    if (record.lineType == 0) slot.lineType = 1 << static_cast<int>(&slot - grids);
  }
  return true;
}

// The format comes first and the identity after it, the reverse of what the names suggest. The
// identity is written even when the format ends at its zero flag.
void QeCellStyle::dwgOutWithIdentity(QeDbDwgFiler* filer) const {
  dwgOutFormat(filer);
  filer->wrInt32(id);
  filer->wrInt32(cellClass);
  filer->wrString(name);
}

// The early return inside dwgInFormat ends only the format, so the identity is read in either
// case.
void QeCellStyle::dwgInWithIdentity(QeDbDwgFiler* filer) {
  dwgInFormat(filer);
  id = filer->rdInt32();
  cellClass = filer->rdInt32();
  name = filer->rdString();
}
