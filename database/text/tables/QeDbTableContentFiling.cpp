/*
 * Reads and writes the content of a linked table, from single cell contents up to merged ranges
 * and the table style, as DWG and as DXF. DWG values carry no tags, so a reader must take them in
 * exactly the order its writer puts them. DXF data is nested in begin and end markers, and running
 * indexes carry a reader from one element of a counted list to the next. The field descriptions at
 * the end tie both forms to a field walk through small kind structs; dwgInEmbedded and
 * dwgOutEmbedded file the same data in one call through the same DWG helpers.
 */
#include <algorithm>

#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbFiler.h"
#include "database/text/tables/QeDbTableContent.h"
#include "kernel/QeError.h"

// ---------------------------------------------------------------------------
// DWG records

namespace {

// Deep clone and wblock clone filers carry the field ids of embedded data.
constexpr int kDeepCloneFiler = 6;
constexpr int kWblockCloneFiler = 9;

}  // namespace

void qeTableDwgInItems(QeDbDwgFiler* f, std::vector<QeCustomDataItem>& items) {
  // An item takes at least its key and the value's type.
  const int count = qeTableDwgCount(f, 2);
  // Items kept from an earlier list are read over by dwgIn, so resizing without clearing first is
  // enough here.
  items.resize(static_cast<std::size_t>(count));
  for (QeCustomDataItem& item : items) item.dwgIn(f);
}

void qeTableDwgOutItems(QeDbDwgFiler* f, const std::vector<QeCustomDataItem>& items) {
  f->wrInt32(static_cast<std::int32_t>(items.size()));
  for (const QeCustomDataItem& item : items) item.dwgOut(f);
}

void QeCustomDataItem::dwgIn(QeDbDwgFiler* filer) {
  key = filer->rdString();
  value.readDwg(filer);
}

void QeCustomDataItem::dwgOut(QeDbDwgFiler* filer) const {
  filer->wrString(key);
  value.writeDwg(filer);
}

// The flag alone decides whether the format follows. At zero nothing more is read and the format
// members keep what they held, so a content that is read twice can still hold its former format
// behind a zero flag.
void QeCellContent::dwgInFormat(QeDbDwgFiler* filer) {
  hasFormat = filer->rdInt16();
  if (hasFormat == 0) return;
  QeContentFormat& c = format.content;
  c.overrides = filer->rdInt32();
  c.propertyFlags = filer->rdInt32();
  c.dataType = filer->rdInt32();
  c.unitType = filer->rdInt32();
  c.valueFormat = filer->rdString();
  c.rotation = filer->rdDouble();
  c.blockScale = filer->rdDouble();
  c.alignment = filer->rdInt32();
  c.contentColor.dwgInFullColor(filer);
  c.textStyleId = filer->rdHardPointerId();
  c.textHeight = filer->rdDouble();
}

void QeCellContent::dwgOutFormat(QeDbDwgFiler* filer) const {
  // The flag is filed as 16 bits, so its value has to fit them. dwgInFormat tests the same flag,
  // which is why a zero must end the record right here.
  filer->wrInt16(static_cast<std::int16_t>(hasFormat));
  if (hasFormat == 0) return;
  const QeContentFormat& c = format.content;
  // This order is the record's layout and matches dwgInFormat value for value. A value added,
  // dropped or moved on one side only shifts everything read after it.
  filer->wrInt32(c.overrides);
  filer->wrInt32(c.propertyFlags);
  filer->wrInt32(c.dataType);
  filer->wrInt32(c.unitType);
  filer->wrString(c.valueFormat);
  filer->wrDouble(c.rotation);
  filer->wrDouble(c.blockScale);
  filer->wrInt32(c.alignment);
  c.contentColor.dwgOutFullColor(filer);
  filer->wrHardPointerId(c.textStyleId);
  filer->wrDouble(c.textHeight);
}

void QeLinkedTableCell::dwgIn(QeDbDwgFiler* filer) {
  state = filer->rdInt32();
  toolTip = filer->rdString();
  customData = filer->rdInt32();
  qeTableDwgInItems(filer, customDataItems);
  linkFlags = filer->rdInt32();
  // The link members are in the record only for nonzero flags. A cell without a link leaves them
  // as they were, which for a newly made cell means their initial values.
  if (linkFlags != 0) {
    dataLinkId = filer->rdHardPointerId();
    linkedRowCount = filer->rdInt32();
    linkedColumnCount = filer->rdInt32();
    linkReserved = filer->rdInt32();
  }
  // A content takes at least its kind, attribute count and format flag.
  const int count = qeTableDwgCount(filer, 2);
  // Contents are appended below, so the old ones have to go first, and the count of field contents
  // starts again with them. That count is not in the record; it is rebuilt from the kinds as they
  // are read.
  contents.clear();
  contents.reserve(static_cast<std::size_t>(count));
  fieldContentCount = 0;
  // Records are read in place: a cell style's colours copy when moved.
  for (int i = 0; i < count; ++i) {
    QeCellContent& content = contents.emplace_back();
    content.kind = filer->rdInt32();
    // The kind selects the payload: a value, or the id of a field or block. For other kinds
    // nothing is read here and the attribute count follows at once, so a new kind with a payload
    // needs a branch both here and in dwgOut.
    if (content.kind == kCellContentValue)
      content.value.readDwg(filer);
    else if (content.kind == kCellContentField || content.kind == kCellContentBlock)
      content.objectId = filer->rdHardPointerId();
    const int attributes = qeTableDwgCount(filer, 1);
    content.attributeValues.resize(static_cast<std::size_t>(attributes));
    for (QeAttributeValueItem& item : content.attributeValues) {
      item.attributeDefinitionId = filer->rdSoftPointerId();
      item.text = filer->rdString();
      // The filer deals in signed 32-bit numbers while the index is unsigned, so the bits pass
      // through a cast.
      item.index = static_cast<std::uint32_t>(filer->rdInt32());
    }
    content.dwgInFormat(filer);
    if (content.kind == kCellContentField) ++fieldContentCount;
  }
  format.dwgInFormat(filer);
  cellStyleId = filer->rdInt32();
  geometryPresent = filer->rdInt32();
  // Geometry nests two conditions: the first flag guards the whole group, and
  // geometryRecordPresent guards just the record at its end. The object id sits between that
  // second flag and the record, so it is read whether or not the record follows.
  if (geometryPresent != 0) {
    geometryFlags = filer->rdInt32();
    geometryWidth = filer->rdDouble();
    geometryHeight = filer->rdDouble();
    geometryRecordPresent = filer->rdInt32();
    geometryObjectId = filer->rdSoftPointerId();
    if (geometryRecordPresent != 0) geometryRecord.dwgIn(filer);
  }
}

// Mirrors dwgIn step by step, including the conditions on linkFlags, content kind and geometry, so
// a change to one needs the same change in the other.
void QeLinkedTableCell::dwgOut(QeDbDwgFiler* filer) const {
  filer->wrInt32(state);
  filer->wrString(toolTip);
  filer->wrInt32(customData);
  qeTableDwgOutItems(filer, customDataItems);
  filer->wrInt32(linkFlags);
  if (linkFlags != 0) {
    filer->wrHardPointerId(dataLinkId);
    filer->wrInt32(linkedRowCount);
    filer->wrInt32(linkedColumnCount);
    filer->wrInt32(linkReserved);
  }
  filer->wrInt32(static_cast<std::int32_t>(contents.size()));
  for (const QeCellContent& content : contents) {
    filer->wrInt32(content.kind);
    if (content.kind == kCellContentValue)
      content.value.writeDwg(filer);
    else if (content.kind == kCellContentField || content.kind == kCellContentBlock)
      filer->wrHardPointerId(content.objectId);
    filer->wrInt32(static_cast<std::int32_t>(content.attributeValues.size()));
    // Attributes are numbered afresh from 1 in list order and the stored index is not written.
    // Three attributes holding 7, 7 and 2 go out as 1, 2 and 3, and come back with those numbers.
    std::int32_t position = 0;
    for (const QeAttributeValueItem& item : content.attributeValues) {
      filer->wrSoftPointerId(item.attributeDefinitionId);
      filer->wrString(item.text);
      filer->wrInt32(++position);
    }
    content.dwgOutFormat(filer);
  }
  format.dwgOutFormat(filer);
  filer->wrInt32(cellStyleId);
  filer->wrInt32(geometryPresent);
  if (geometryPresent != 0) {
    filer->wrInt32(geometryFlags);
    filer->wrDouble(geometryWidth);
    filer->wrDouble(geometryHeight);
    filer->wrInt32(geometryRecordPresent);
    filer->wrSoftPointerId(geometryObjectId);
    if (geometryRecordPresent != 0) geometryRecord.dwgOut(filer);
  }
}

void QeDbLinkedDataImpl::dwgInFields(QeDbDwgFiler* filer) {
  name = filer->rdString();
  description = filer->rdString();
}

void QeDbLinkedDataImpl::dwgOutFields(QeDbDwgFiler* filer) const {
  filer->wrString(name);
  filer->wrString(description);
}

namespace {

// What a column and a row both end with: their own data, format and cell
// style, then their width or height.
template <class Line>
void dwgInTableLineTail(QeDbDwgFiler* filer, Line& line, double& size) {
  // Line is a column or a row; both have these members under the same names. The size is passed
  // apart because a column keeps it as width and a row as height.
  line.customData = filer->rdInt32();
  qeTableDwgInItems(filer, line.customDataItems);
  line.format.dwgInFormat(filer);
  line.cellStyleId = filer->rdInt32();
  size = filer->rdDouble();
}

template <class Line>
void dwgOutTableLineTail(QeDbDwgFiler* filer, const Line& line, double size) {
  filer->wrInt32(line.customData);
  qeTableDwgOutItems(filer, line.customDataItems);
  line.format.dwgOutFormat(filer);
  filer->wrInt32(line.cellStyleId);
  filer->wrDouble(size);
}

void dwgInTableColumns(QeDbDwgFiler* filer, std::vector<QeLinkedTableColumn>& columns) {
  // A column takes at least its name, numbers and format kind.
  const int columnCount = qeTableDwgCount(filer, 3);
  // Columns are resized in place, and the name and tail are then read over whatever an earlier
  // column at that position held.
  columns.resize(static_cast<std::size_t>(columnCount));
  for (QeLinkedTableColumn& column : columns) {
    column.name = filer->rdString();
    dwgInTableLineTail(filer, column, column.width);
  }
}

void dwgOutTableColumns(QeDbDwgFiler* filer, const std::vector<QeLinkedTableColumn>& columns) {
  filer->wrInt32(static_cast<std::int32_t>(columns.size()));
  for (const QeLinkedTableColumn& column : columns) {
    filer->wrString(column.name);
    dwgOutTableLineTail(filer, column, column.width);
  }
}

void dwgInTableRows(QeDbDwgFiler* filer, std::vector<QeLinkedTableRow>& rows) {
  const int rowCount = qeTableDwgCount(filer, 3);
  // Rows and cells are appended, so former rows are cleared first. Reserving the full count keeps
  // the vector from growing in the loop, which would move rows already read.
  rows.clear();
  rows.reserve(static_cast<std::size_t>(rowCount));
  for (int r = 0; r < rowCount; ++r) {
    QeLinkedTableRow& row = rows.emplace_back();
    // A cell takes at least its numbers, counts and format kind.
    const int cellCount = qeTableDwgCount(filer, 4);
    row.cells.reserve(static_cast<std::size_t>(cellCount));
    for (int c = 0; c < cellCount; ++c) row.cells.emplace_back().dwgIn(filer);
    dwgInTableLineTail(filer, row, row.height);
  }
}

// Every row as wide as the first.
void dwgOutTableRows(QeDbDwgFiler* filer, const std::vector<QeLinkedTableRow>& rows) {
  filer->wrInt32(static_cast<std::int32_t>(rows.size()));
  // The first row sets the width for the whole table. If it has 3 cells, a row of 2 throws and a
  // row of 5 has its first 3 written. The throw comes after earlier rows have gone to the filer,
  // so the output is then incomplete.
  const std::size_t cellCount = rows.empty() ? 0 : rows.front().cells.size();
  for (const QeLinkedTableRow& row : rows) {
    if (row.cells.size() < cellCount) throw QeError(eQeInvalidIndex);
    filer->wrInt32(static_cast<std::int32_t>(cellCount));
    for (std::size_t c = 0; c < cellCount; ++c) row.cells[c].dwgOut(filer);
    dwgOutTableLineTail(filer, row, row.height);
  }
}

void dwgInTableFieldIds(QeDbDwgFiler* filer, std::vector<QeDbObjectId>& fieldIds) {
  const int fieldCount = qeTableDwgCount(filer, 1);
  fieldIds.assign(static_cast<std::size_t>(fieldCount), QeDbObjectId());
  // Field ids are filed as hard ownership, whereas the cell contents that show the same fields
  // refer to them by hard pointer.
  for (QeDbObjectId& id : fieldIds) id = filer->rdHardOwnershipId();
}

void dwgOutTableFieldIds(QeDbDwgFiler* filer, const std::vector<QeDbObjectId>& fieldIds) {
  filer->wrInt32(static_cast<std::int32_t>(fieldIds.size()));
  for (const QeDbObjectId& id : fieldIds) filer->wrHardOwnershipId(id);
}

}  // namespace

// Name and description belong to the base data. Callers pass false for withLinkedData to leave
// them out, and must pass the same value for reading as was used for writing, since nothing in the
// record tells the two layouts apart.
void QeDbLinkedTableDataImpl::dwgInFields(QeDbDwgFiler* filer, bool withLinkedData) {
  if (withLinkedData) QeDbLinkedDataImpl::dwgInFields(filer);
  dwgInTableColumns(filer, columns);
  dwgInTableRows(filer, rows);
  dwgInTableFieldIds(filer, fieldIds);
}

void QeDbLinkedTableDataImpl::dwgOutFields(QeDbDwgFiler* filer, bool withLinkedData) const {
  if (withLinkedData) QeDbLinkedDataImpl::dwgOutFields(filer);
  dwgOutTableColumns(filer, columns);
  dwgOutTableRows(filer, rows);
  // The ids are gathered anew from the cells, so the list filed below agrees with the contents
  // just written. This changes fieldIds although the method is const, hence the cast, and it
  // happens even when the ids are not written.
  const_cast<QeDbLinkedTableDataImpl*>(this)->collectFieldIds();
  const int type = filer->filerType();
  // Without the linked data part the ids are filed for every filer. With it they go only to the
  // two clone filers; another filer gets a count of 0, which dwgInTableFieldIds reads as an empty
  // list, so the layout stays the same in both cases.
  const bool withIds = !withLinkedData || type == kDeepCloneFiler || type == kWblockCloneFiler;
  if (!withIds) {
    filer->wrInt32(0);
    return;
  }
  dwgOutTableFieldIds(filer, fieldIds);
}

namespace {

// Merged ranges in DWG: their count, then each range's four numbers.
void dwgInRanges(QeDbDwgFiler* filer, std::vector<QeCellRange>& ranges) {
  const int count = qeTableDwgCount(filer, 1);
  ranges.assign(static_cast<std::size_t>(count), QeCellRange());
  for (QeCellRange& range : ranges) {
    range.topRow = filer->rdInt32();
    range.leftColumn = filer->rdInt32();
    range.bottomRow = filer->rdInt32();
    range.rightColumn = filer->rdInt32();
  }
}

void dwgOutRanges(QeDbDwgFiler* filer, const std::vector<QeCellRange>& ranges) {
  filer->wrInt32(static_cast<std::int32_t>(ranges.size()));
  for (const QeCellRange& range : ranges) {
    filer->wrInt32(range.topRow);
    filer->wrInt32(range.leftColumn);
    filer->wrInt32(range.bottomRow);
    filer->wrInt32(range.rightColumn);
  }
}

}  // namespace

// The table's own format precedes the merged ranges, the same order that
// qedbFormattedTableDataFields lists them in.
void QeDbLinkedTableDataImpl::dwgInFormatted(QeDbDwgFiler* filer) {
  tableFormat.dwgInFormat(filer);
  dwgInRanges(filer, mergedRanges);
}

void QeDbLinkedTableDataImpl::dwgOutFormatted(QeDbDwgFiler* filer) const {
  tableFormat.dwgOutFormat(filer);
  dwgOutRanges(filer, mergedRanges);
}

// Follows the order of the four field descriptions below: linked data, table data, formatted data,
// then the style id. Moving a part here means moving it in dwgOutEmbedded as well.
void QeDbLinkedTableDataImpl::dwgInEmbedded(QeDbDwgFiler* filer) {
  dwgInFields(filer, true);
  dwgInFormatted(filer);
  tableStyleId = filer->rdHardPointerId();
}

void QeDbLinkedTableDataImpl::dwgOutEmbedded(QeDbDwgFiler* filer) const {
  dwgOutFields(filer, true);
  dwgOutFormatted(filer);
  filer->wrHardPointerId(tableStyleId);
}

// ---------------------------------------------------------------------------
// DXF records

namespace {

// An element at a running index of a list sized by its count group.
template <class T>
T& runningElement(std::vector<T>& list, int& index) {
  // An element past the announced count throws instead of growing the list. With a count of 2,
  // indexes 0 and 1 are served and a third request fails, as does any request made before the
  // count group was read.
  if (index < 0 || index >= static_cast<int>(list.size())) throw QeError(eQeInvalidIndex);
  // The index moves on as a side effect. A caller that still has groups to read for the same
  // element passes a copy, and only the group that closes the element passes the running index
  // itself.
  return list[static_cast<std::size_t>(index++)];
}

// Reads the count from the current group and sizes the list at once. Elements already in the list
// stay; new ones are copies of fill.
template <class T>
void resizeByGroup(QeDbDxfFiler* f, std::vector<T>& list, const T& fill = T()) {
  list.resize(static_cast<std::size_t>(qeTableDxfCount(f, f->rdInt32())), fill);
}

// Takes the value of the current string group and compares it as a whole, case included.
bool isText(QeDbDxfFiler* f, const char16_t* text) { return f->rdStringValue() == QeString(text); }

// Cells are made before their groups are read; each row still to come
// must find its cells in the groups left.
void checkCellsLeft(QeDbDxfFiler* f, std::size_t rows, std::size_t cellsPerRow) {
  // Widened before multiplying: 100000 rows of 50000 cells make 5000000000, which does not fit 32
  // bits.
  qeTableDxfCount(f, static_cast<std::int64_t>(rows) * static_cast<std::int64_t>(cellsPerRow));
}

// Reads groups up to the end marker `end` (309 with that text) or the end of
// the subclass data; other 309 groups are skipped.
void readBlockUntil(QeDbDxfFiler* f, const char16_t* end, const std::function<void(int)>& group) {
  // Running out of subclass data ends the block just as its marker does, without an error, so a
  // block that lacks its end still yields what was read. The callback must read nested blocks
  // through to their own end; otherwise their groups would be taken for groups of this block.
  while (!qeTableDxfAtEnd(f)) {
    const int code = f->nextItem();
    if (code == 309) {
      if (isText(f, end)) return;
      continue;
    }
    group(code);
  }
}

}  // namespace

void qeTableDxfOutDataMap(QeDbDxfFiler* f, const std::vector<QeCustomDataItem>& items) {
  f->wrString(1, QeString(u"DATAMAP_BEGIN"));
  // The count precedes the items because qeTableDxfInDataMap sizes its list from it before it can
  // place a key or value.
  f->wrInt32(90, static_cast<std::int32_t>(items.size()));
  for (const QeCustomDataItem& item : items) {
    f->wrString(300, item.key);
    f->wrString(301, QeString(u"DATAMAP_VALUE"));
    item.value.writeDxf(f);
  }
  f->wrString(309, QeString(u"DATAMAP_END"));
}

// Leaves the items untouched if the next group does not open a data map. Otherwise key and value
// of one item arrive in separate groups, joined by the running index: after a count of 2, the
// first 300 and 301 fill item 0, the next pair item 1, and a third key throws.
void qeTableDxfInDataMap(QeDbDxfFiler* f, std::vector<QeCustomDataItem>& items) {
  if (!qeTableDxfBegin(f, u"DATAMAP_BEGIN")) return;
  int index = 0;
  readBlockUntil(f, u"DATAMAP_END", [&](int code) {
    switch (code) {
      case 90: resizeByGroup(f, items); break;
      case 300: {
        const QeString key = f->rdStringValue();
        // A copy, so that the key does not move the index on; the value that follows must land in
        // the same item.
        int at = index;
        runningElement(items, at).key = key;
        break;
      }
      case 301:
        // The value closes the item and advances the index. A 301 with other text reads nothing
        // and leaves the index where it is.
        if (isText(f, u"DATAMAP_VALUE")) runningElement(items, index).value.readDxf(f);
        break;
      default: break;
    }
  });
}

namespace {

void dxfOutContent(QeDbDxfFiler* f, const QeCellContent& content) {
  f->wrString(302, QeString(u"CONTENT"));
  f->wrString(1, QeString(u"CELLCONTENT_BEGIN"));
  f->wrInt32(90, content.kind);
  if (content.kind == kCellContentValue) {
    f->wrString(300, QeString(u"VALUE"));
    content.value.writeDxf(f);
  } else if (content.kind == kCellContentField || content.kind == kCellContentBlock) {
    f->wrObjectId(340, content.objectId);
  }
  f->wrInt32(91, static_cast<std::int32_t>(content.attributeValues.size()));
  // Numbered from 1 in list order, as in the DWG record, whatever index the item holds.
  std::int32_t position = 0;
  for (const QeAttributeValueItem& item : content.attributeValues) {
    f->wrObjectId(330, item.attributeDefinitionId);
    f->wrString(301, item.text);
    f->wrInt32(92, ++position);
  }
  f->wrString(309, QeString(u"CELLCONTENT_END"));
  // This block is written even when there is no format, with just a 0 flag in it, because
  // dxfInContent stops only at this block. Without it the reader would run on into the next
  // content.
  f->wrString(1, QeString(u"FORMATTEDCELLCONTENT_BEGIN"));
  f->wrInt16(170, static_cast<std::int16_t>(content.hasFormat));
  if (content.hasFormat != 0) content.format.content.dxfOut(f);
  f->wrString(309, QeString(u"FORMATTEDCELLCONTENT_END"));
}

// Reads the two blocks that follow a 302 "CONTENT". The first carries the kind, payload and
// attributes and does not end the content; the formatted block does, so it has to come second.
void dxfInContent(QeDbDxfFiler* f, QeCellContent& content) {
  while (!qeTableDxfAtEnd(f)) {
    const int code = f->nextItem();
    if (code == 300) {
      // A value outside its block is read and dropped.
      if (isText(f, u"VALUE")) QeValue().readDxf(f);
      continue;
    }
    if (code != 1) continue;
    const QeString marker = f->rdStringValue();
    if (marker == QeString(u"CELLCONTENT_BEGIN")) {
      // Counts attributes, not contents. The groups 330 and 301 fill the current attribute through
      // copies of this index, and 92 closes it, so the 91 count must come before them and 92 must
      // be the last of the three.
      int index = 0;
      readBlockUntil(f, u"CELLCONTENT_END", [&](int c) {
        switch (c) {
          case 90: content.kind = f->rdInt32(); break;
          case 91: resizeByGroup(f, content.attributeValues); break;
          case 300:
            if (isText(f, u"VALUE")) content.value.readDxf(f);
            break;
          case 340: content.objectId = f->rdObjectId(); break;
          case 330: {
            int at = index;
            runningElement(content.attributeValues, at).attributeDefinitionId = f->rdObjectId();
            break;
          }
          case 301: {
            int at = index;
            runningElement(content.attributeValues, at).text = f->rdStringValue();
            break;
          }
          case 92: runningElement(content.attributeValues, index).index = static_cast<std::uint32_t>(f->rdInt32()); break;
          default: break;
        }
      });
    } else if (marker == QeString(u"FORMATTEDCELLCONTENT_BEGIN")) {
      readBlockUntil(f, u"FORMATTEDCELLCONTENT_END", [&](int c) {
        if (c == 170)
          content.hasFormat = f->rdInt16();
        else if (c == 300 && isText(f, u"CONTENTFORMAT"))
          content.format.content.dxfIn(f);
      });
      // Leaves the filer just behind this content, where the cell's block reader expects either
      // another 302 or the cell's end marker.
      return;
    }
  }
}

void dxfOutCell(QeDbDxfFiler* f, const QeLinkedTableCell& cell) {
  f->wrString(300, QeString(u"CELL"));
  f->wrString(1, QeString(u"LINKEDTABLEDATACELL_BEGIN"));
  f->wrInt32(90, cell.state);
  f->wrString(300, cell.toolTip);
  f->wrInt32(91, cell.customData);
  f->wrString(301, QeString(u"CUSTOMDATA"));
  qeTableDxfOutDataMap(f, cell.customDataItems);
  // Link flags of 3 are written as 1 in DXF, and dxfInCell turns a 1 back into 3. Other values
  // pass unchanged, and the DWG record holds the flags as they are.
  f->wrInt32(92, cell.linkFlags == 3 ? 1 : cell.linkFlags);
  if (cell.linkFlags != 0) {
    f->wrObjectId(340, cell.dataLinkId);
    f->wrInt32(93, cell.linkedRowCount);
    f->wrInt32(94, cell.linkedColumnCount);
    f->wrInt32(96, cell.linkReserved);
  }
  f->wrInt32(95, static_cast<std::int32_t>(cell.contents.size()));
  for (const QeCellContent& content : cell.contents) dxfOutContent(f, content);
  f->wrString(309, QeString(u"LINKEDTABLEDATACELL_END"));
  f->wrString(1, QeString(u"FORMATTEDTABLEDATACELL_BEGIN"));
  f->wrString(300, QeString(u"CELLTABLEFORMAT"));
  cell.format.dxfOutFormat(f);
  f->wrString(309, QeString(u"FORMATTEDTABLEDATACELL_END"));
  // The last of the cell's three blocks. The reader returns at its end, so blocks added after it
  // would not be read as part of the cell.
  f->wrString(1, QeString(u"TABLECELL_BEGIN"));
  f->wrInt32(90, cell.cellStyleId);
  f->wrInt32(91, cell.geometryPresent);
  if (cell.geometryPresent != 0) {
    f->wrInt32(91, cell.geometryFlags);
    f->wrDouble(40, cell.geometryWidth);
    f->wrDouble(41, cell.geometryHeight);
    f->wrObjectId(330, cell.geometryObjectId);
    f->wrInt32(92, cell.geometryRecordPresent);
  }
  f->wrString(309, QeString(u"TABLECELL_END"));
}

// Starts behind the 300 "CELL" that the row has consumed, and looks only at group 1 markers
// between the blocks. Group codes repeat from block to block, such as 90 for the state and later
// for the cell style, so a number has meaning only within its block.
void dxfInCell(QeDbDxfFiler* f, QeLinkedTableCell& cell) {
  while (!qeTableDxfAtEnd(f)) {
    if (f->nextItem() != 1) continue;
    const QeString marker = f->rdStringValue();
    if (marker == QeString(u"LINKEDTABLEDATACELL_BEGIN")) {
      readBlockUntil(f, u"LINKEDTABLEDATACELL_END", [&](int c) {
        switch (c) {
          case 90: cell.state = f->rdInt32(); break;
          case 91: cell.customData = f->rdInt32(); break;
          case 92: {
            const std::int32_t flags = f->rdInt32();
            cell.linkFlags = flags == 1 ? 3 : flags;
            break;
          }
          case 93: cell.linkedRowCount = f->rdInt32(); break;
          case 94: cell.linkedColumnCount = f->rdInt32(); break;
          // The count of contents is read but not used to size anything: each 302 "CONTENT"
          // appends one, so the list grows with what is really there.
          case 95: f->rdInt32(); break;
          case 96: cell.linkReserved = f->rdInt32(); break;
          // Inside this block a 300 is the tool tip. The 300 "CELL" that opens a cell stands
          // outside the block, so even a tool tip reading "CELL" is not mistaken for a new cell.
          case 300: cell.toolTip = f->rdStringValue(); break;
          case 301:
            if (isText(f, u"CUSTOMDATA")) qeTableDxfInDataMap(f, cell.customDataItems);
            break;
          case 302:
            if (isText(f, u"CONTENT")) {
              // Read into a fresh content and appended afterwards, so a throw halfway through
              // leaves no partial content in the cell.
              QeCellContent content;
              dxfInContent(f, content);
              cell.contents.push_back(std::move(content));
            }
            break;
          case 340: cell.dataLinkId = f->rdObjectId(); break;
          default: break;
        }
      });
    } else if (marker == QeString(u"FORMATTEDTABLEDATACELL_BEGIN")) {
      readBlockUntil(f, u"FORMATTEDTABLEDATACELL_END", [&](int c) {
        if (c == 300 && isText(f, u"CELLTABLEFORMAT")) cell.format.dxfInFormat(f);
      });
    } else if (marker == QeString(u"TABLECELL_BEGIN")) {
      // Group 91 is used twice in this block, and only its order tells the uses apart: the first
      // (0 % 2) sets geometryPresent, the second (1 % 2) geometryFlags. With no geometry there is
      // just the first.
      int nineOnes = 0;
      readBlockUntil(f, u"TABLECELL_END", [&](int c) {
        switch (c) {
          case 40: cell.geometryWidth = f->rdDouble(); break;
          case 41: cell.geometryHeight = f->rdDouble(); break;
          case 90: cell.cellStyleId = f->rdInt32(); break;
          case 91:
            (nineOnes++ % 2 == 0 ? cell.geometryPresent : cell.geometryFlags) = f->rdInt32();
            break;
          case 92: cell.geometryRecordPresent = f->rdInt32(); break;
          case 330: cell.geometryObjectId = f->rdObjectId(); break;
          default: break;
        }
      });
      return;
    }
  }
}

void dxfOutColumn(QeDbDxfFiler* f, const QeLinkedTableColumn& column) {
  // Columns open with 300 and rows with 301, which is how the field walk can tell Columns from
  // Rows. The column's name is a 300 too, but it lies inside the block, where dxfInColumn takes
  // it.
  f->wrString(300, QeString(u"COLUMN"));
  f->wrString(1, QeString(u"LINKEDTABLEDATACOLUMN_BEGIN"));
  f->wrString(300, column.name);
  f->wrInt32(91, column.customData);
  f->wrString(301, QeString(u"CUSTOMDATA"));
  qeTableDxfOutDataMap(f, column.customDataItems);
  f->wrString(309, QeString(u"LINKEDTABLEDATACOLUMN_END"));
  f->wrString(1, QeString(u"FORMATTEDTABLEDATACOLUMN_BEGIN"));
  f->wrString(300, QeString(u"COLUMNTABLEFORMAT"));
  column.format.dxfOutFormat(f);
  f->wrString(309, QeString(u"FORMATTEDTABLEDATACOLUMN_END"));
  f->wrString(1, QeString(u"TABLECOLUMN_BEGIN"));
  f->wrInt32(90, column.cellStyleId);
  f->wrDouble(40, column.width);
  f->wrString(309, QeString(u"TABLECOLUMN_END"));
}

// The formatted part of a column or row: its 300 word, then the block up to
// its end marker; TABLEFORMAT_BEGIN opens the format.
void dxfInFormatPart(QeDbDxfFiler* f, QeCellStyle& format, const char16_t* word, const char16_t* end) {
  if (qeTableDxfAtEnd(f)) return;
  if (f->nextItem() != 300) {
    // The group belongs to what follows, perhaps the marker of the next block, so it goes back for
    // the loop in dxfInColumn to see. A 300 with another word is not put back.
    f->pushBackItem();
    return;
  }
  if (!isText(f, word)) return;
  readBlockUntil(f, end, [&](int c) {
    if (c == 1 && isText(f, u"TABLEFORMAT_BEGIN")) format.dxfInFormat(f);
  });
}

// Ends at the TABLECOLUMN block, the last that dxfOutColumn writes, and so leaves the next 300
// "COLUMN" for the field walk.
void dxfInColumn(QeDbDxfFiler* f, QeLinkedTableColumn& column) {
  while (!qeTableDxfAtEnd(f)) {
    if (f->nextItem() != 1) continue;
    const QeString marker = f->rdStringValue();
    if (marker == QeString(u"LINKEDTABLEDATACOLUMN_BEGIN")) {
      readBlockUntil(f, u"LINKEDTABLEDATACOLUMN_END", [&](int c) {
        switch (c) {
          case 91: column.customData = f->rdInt32(); break;
          case 300: column.name = f->rdStringValue(); break;
          case 301:
            if (isText(f, u"CUSTOMDATA")) qeTableDxfInDataMap(f, column.customDataItems);
            break;
          default: break;
        }
      });
    } else if (marker == QeString(u"FORMATTEDTABLEDATACOLUMN_BEGIN")) {
      dxfInFormatPart(f, column.format, u"COLUMNTABLEFORMAT", u"FORMATTEDTABLEDATACOLUMN_END");
    } else if (marker == QeString(u"TABLECOLUMN_BEGIN")) {
      readBlockUntil(f, u"TABLECOLUMN_END", [&](int c) {
        if (c == 40) column.width = f->rdDouble();
        if (c == 90) column.cellStyleId = f->rdInt32();
      });
      return;
    }
  }
}

void dxfOutRow(QeDbDxfFiler* f, const QeLinkedTableRow& row) {
  f->wrString(301, QeString(u"ROW"));
  f->wrString(1, QeString(u"LINKEDTABLEDATAROW_BEGIN"));
  // The cell count and the cells come before the row's own data, because dxfInRow has to size the
  // cells before the first "CELL" arrives.
  f->wrInt32(90, static_cast<std::int32_t>(row.cells.size()));
  for (const QeLinkedTableCell& cell : row.cells) dxfOutCell(f, cell);
  f->wrInt32(91, row.customData);
  f->wrString(301, QeString(u"CUSTOMDATA"));
  qeTableDxfOutDataMap(f, row.customDataItems);
  f->wrString(309, QeString(u"LINKEDTABLEDATAROW_END"));
  f->wrString(1, QeString(u"FORMATTEDTABLEDATAROW_BEGIN"));
  f->wrString(300, QeString(u"ROWTABLEFORMAT"));
  row.format.dxfOutFormat(f);
  f->wrString(309, QeString(u"FORMATTEDTABLEDATAROW_END"));
  f->wrString(1, QeString(u"TABLEROW_BEGIN"));
  f->wrInt32(90, row.cellStyleId);
  f->wrDouble(40, row.height);
  f->wrString(309, QeString(u"TABLEROW_END"));
}

// `rowsLeft` counts this row and those after it.
void dxfInRow(QeDbDxfFiler* f, QeLinkedTableRow& row, std::size_t rowsLeft) {
  // Without the begin marker the row stays as Rows::dxfIn made it, but its place is used up: the
  // running row index has already moved on.
  if (!qeTableDxfBegin(f, u"LINKEDTABLEDATAROW_BEGIN")) return;
  int cellIndex = 0;
  while (!qeTableDxfAtEnd(f)) {
    const int code = f->nextItem();
    switch (code) {
      case 90: {
        const std::size_t count = static_cast<std::size_t>(qeTableDxfCount(f, f->rdInt32()));
        // Checked before the cells are made. With 3 rows left and a count of 4, room for 12 cells
        // is asked for, not just for this row's 4.
        checkCellsLeft(f, rowsLeft, count);
        // Replaces the width the row got from the columns, so a row's own count wins over the
        // number of columns.
        row.cells.resize(count);
        break;
      }
      case 91: row.customData = f->rdInt32(); break;
      case 300:
        // Cells fill in order of arrival. One more "CELL" than the row has cells throws.
        if (isText(f, u"CELL")) dxfInCell(f, runningElement(row.cells, cellIndex));
        break;
      case 301:
        if (isText(f, u"CUSTOMDATA")) qeTableDxfInDataMap(f, row.customDataItems);
        break;
      case 1: {
        const QeString marker = f->rdStringValue();
        if (marker == QeString(u"FORMATTEDTABLEDATAROW_BEGIN")) {
          readBlockUntil(f, u"FORMATTEDTABLEDATAROW_END", [&](int c) {
            if (c == 300 && isText(f, u"ROWTABLEFORMAT")) row.format.dxfInFormat(f);
          });
        } else if (marker == QeString(u"TABLEROW_BEGIN")) {
          readBlockUntil(f, u"TABLEROW_END", [&](int c) {
            if (c == 40) row.height = f->rdDouble();
            if (c == 90) row.cellStyleId = f->rdInt32();
          });
          return;
        }
        break;
      }
      default: break;
    }
  }
}

// The cast is unchecked, so the object must be a linked table data or derive from it. A const
// object still yields a writable impl, which FieldIds::dwgOut relies on to gather the ids.
QeDbLinkedTableDataImpl* tableOf(const QeDbObject* o) {
  return static_cast<const QeDbLinkedTableData*>(o)->tableDataImpl();
}

// Linked table data DXF: the running column, row and field id indexes,
// one state for the kinds of its three lists.
struct RunningTableData {
  int column;
  int row;
  int fieldId;
};

// The columns: their count (90), then each at a 300 "COLUMN".
struct Columns {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "linked table columns";
  // The groups taken besides the entry's own code, which is 90 for the columns. dxfIn is called
  // for both and tells them apart by the code.
  static constexpr int kMoreCodes[] = {300};
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    dwgInTableColumns(f, tableOf(w.object)->columns);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    dwgOutTableColumns(f, tableOf(w.object)->columns);
  }
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    QeDbLinkedTableDataImpl* p = tableOf(w.object);
    if (code == 90)
      resizeByGroup(f, p->columns);
    else if (isText(f, u"COLUMN"))
      dxfInColumn(f, runningElement(p->columns, qefw::kindState<RunningTableData>(w).column));
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbLinkedTableDataImpl* p = tableOf(w.object);
    f->wrInt32(90, static_cast<std::int32_t>(p->columns.size()));
    for (const QeLinkedTableColumn& column : p->columns) dxfOutColumn(f, column);
  }
};

// The rows: their count (91), each made as wide as the columns, then each
// at a 301 "ROW"; the cells a row names are checked against the rows left.
struct Rows {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "linked table rows";
  static constexpr int kMoreCodes[] = {301};
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    dwgInTableRows(f, tableOf(w.object)->rows);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    dwgOutTableRows(f, tableOf(w.object)->rows);
  }
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    QeDbLinkedTableDataImpl* p = tableOf(w.object);
    if (code == 91) {
      // The columns must have been read by now, since their number sets the width of new rows.
      // Only rows added by this resize, from index before onward, are widened.
      const std::size_t columns = static_cast<std::size_t>(p->numColumns());
      const std::size_t before = p->rows.size();
      const std::size_t count = static_cast<std::size_t>(qeTableDxfCount(f, f->rdInt32()));
      checkCellsLeft(f, count, columns);
      p->rows.resize(count);
      for (std::size_t r = before; r < p->rows.size(); ++r) p->rows[r].cells.resize(columns);
    } else if (isText(f, u"ROW")) {
      int& at = qefw::kindState<RunningTableData>(w).row;
      // Taken before runningElement moves the index on, so the current row is included: with 5
      // rows and the index at 2, rows 2, 3 and 4 make 3. The max keeps a negative index from
      // wrapping in the cast; runningElement then rejects it.
      const std::size_t rowsLeft = p->rows.size() - static_cast<std::size_t>(std::max(at, 0));
      dxfInRow(f, runningElement(p->rows, at), rowsLeft);
    }
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbLinkedTableDataImpl* p = tableOf(w.object);
    f->wrInt32(91, static_cast<std::int32_t>(p->rows.size()));
    for (const QeLinkedTableRow& row : p->rows) dxfOutRow(f, row);
  }
};

// The field ids: in DWG their count and each id, gathered from the cells
// before writing; in DXF their count (92), then each at a 360, read only.
struct FieldIds {
  using Member = std::vector<QeDbObjectId>;
  static constexpr const char* kName = "linked table field ids";
  static constexpr int kMoreCodes[] = {360};
  static void dwgIn(Member& ids, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { dwgInTableFieldIds(f, ids); }
  static void dwgOut(const Member& ids, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // Must come before the write, as ids is the table's own list that this call refills. Unlike
    // QeDbLinkedTableDataImpl::dwgOutFields, the ids are written here for every filer.
    tableOf(w.object)->collectFieldIds();
    dwgOutTableFieldIds(f, ids);
  }
  static void dxfIn(Member& ids, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    if (code == 92)
      resizeByGroup(f, ids);
    else
      runningElement(ids, qefw::kindState<RunningTableData>(w).fieldId) = f->rdObjectId();
  }
};

// The table's format after a 300 "TABLEFORMAT".
struct TableFormat {
  using Member = QeCellStyle;
  static constexpr const char* kName = "table format";
  static void dwgIn(QeCellStyle& format, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { format.dwgInFormat(f); }
  static void dwgOut(const QeCellStyle& format, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    format.dwgOutFormat(f);
  }
  static void dxfIn(QeCellStyle& format, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    if (isText(f, u"TABLEFORMAT")) format.dxfInFormat(f);
  }
  static void dxfOut(const QeCellStyle& format, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    // The code comes from the field step, so the description's 300 is what gets written. dxfIn
    // checks the word because the group code by itself does not say that a format follows.
    f->wrString(s.dxf, QeString(u"TABLEFORMAT"));
    format.dxfOutFormat(f);
  }
};

// Merged ranges: their count (90), then each as its top row, left column,
// bottom row and right column (91-94); the last moves on to the next range.
struct MergedRanges {
  using Member = std::vector<QeCellRange>;
  static constexpr const char* kName = "merged ranges";
  static constexpr int kMoreCodes[] = {91, 92, 93, 94};
  // Kept with the walk because each number of a range arrives in its own dxfIn call, and the calls
  // have to agree on the current range.
  struct Running {
    int range;
  };
  static void dwgIn(Member& ranges, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { dwgInRanges(f, ranges); }
  static void dwgOut(const Member& ranges, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    dwgOutRanges(f, ranges);
  }
  static void dxfIn(Member& ranges, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    int& running = qefw::kindState<Running>(w).range;
    // Groups 91 to 93 use this copy and stay on the range; 94 uses the running index and advances
    // it. After a count of 2, the first 91 to 94 fill range 0, the next four range 1, and another
    // 91 throws.
    int at = running;
    switch (code) {
      case 90: resizeByGroup(f, ranges); break;
      case 91: runningElement(ranges, at).topRow = f->rdInt32(); break;
      case 92: runningElement(ranges, at).leftColumn = f->rdInt32(); break;
      case 93: runningElement(ranges, at).bottomRow = f->rdInt32(); break;
      default: runningElement(ranges, running).rightColumn = f->rdInt32(); break;
    }
  }
  static void dxfOut(const Member& ranges, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(ranges.size()));
    for (const QeCellRange& range : ranges) {
      f->wrInt32(91, range.topRow);
      f->wrInt32(92, range.leftColumn);
      f->wrInt32(93, range.bottomRow);
      f->wrInt32(94, range.rightColumn);
    }
  }
};

// These bind an entry to a member of the impl object, reached through the named accessor, so a
// walk works directly on the data that the DWG methods above file.
#define QELD_MEMBER(member) QEFW_MEMBER(QeDbLinkedData, linkedDataImpl, member)
#define QETC_MEMBER(member) QEFW_MEMBER(QeDbLinkedTableData, tableDataImpl, member)

}  // namespace

// The entries and the description are local statics, built at the first call and kept until the
// program ends, so callers may hold on to the reference. This holds for the three functions below
// too.
const QeDbDescribedFields& qedbLinkedDataFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbLinkedData"),
      qefw::value("name", T::kString, K::kTV, 1, QELD_MEMBER(name)),
      qefw::value("description", T::kString, K::kTV, 300, QELD_MEMBER(description)),
  };
  static const QeDbDescribedFields fields({"AcDbLinkedData", "AcDbLinkedData", entries});
  return fields;
}

const QeDbDescribedFields& qedbLinkedTableDataFields() {
  // The order of entries matters: columns come before rows because Rows::dxfIn takes its width
  // from them, and in DWG the sequence is the layout itself, the same as in dwgInFields.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbLinkedTableData"),
      qefw::ofObject<Columns>("columns", 90),
      qefw::ofObject<Rows>("rows", 91),
      qefw::value<FieldIds>("field ids", 92, QETC_MEMBER(fieldIds)),
  };
  static const QeDbDescribedFields fields({"AcDbLinkedTableData", "AcDbLinkedTableData", entries});
  return fields;
}

const QeDbDescribedFields& qedbFormattedTableDataFields() {
  // Group 90 counts merged ranges here but columns in the linked table data; the subclass marker
  // at the head of each description separates the two uses.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbFormattedTableData"),
      qefw::value<TableFormat>("format", 300, QETC_MEMBER(tableFormat)),
      qefw::value<MergedRanges>("merged ranges", 90, QETC_MEMBER(mergedRanges)),
  };
  static const QeDbDescribedFields fields({"AcDbFormattedTableData", "AcDbFormattedTableData", entries});
  return fields;
}

const QeDbDescribedFields& qedbTableContentFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // Only the style id is left for this level. It is a hard pointer, as in dwgOutEmbedded, and
  // comes last there as well.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbTableContent"),
      qefw::value("table style", T::kId, K::kHardPointer, 340, QETC_MEMBER(tableStyleId)),
  };
  static const QeDbDescribedFields fields({"AcDbTableContent", "AcDbTableContent", entries});
  return fields;
}
