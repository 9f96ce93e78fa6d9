/*
 * Implements a table entity: a block reference whose cells live in a separate content object and
 * whose drawn block is rebuilt from them. The cell methods check the open state and pass the work
 * to that content; those that change it go through checkOpenToChange, which sets cellsChanged. At
 * close, onClose reads this mark, updates the legacy cells from the content, builds the block
 * again and clears the mark. The legacy rows, with override properties kept by number, have their
 * own look-ups for row type and text style. The table style must know its tables as reactors,
 * which setTableStyle and onClose see to.
 */
#include "database/text/tables/QeDbTable.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReferenceSupport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextCodePage.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "database/text/tables/QeTableFormatResolver.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeError.h"

namespace {

QeRxObjectPtr makeTable() { return QeRxObjectPtr(QeObjectWithImpl<QeDbTable, QeDbTableImpl>::createInstance()); }

bool registered = false;

// Adds the table to the style's persistent reactors or removes it; an id
// that opens nothing is passed over, another class raises eQeNotThatKindOfClass.
void followStyle(const QeDbObjectId& tableId, const QeDbObjectId& styleId, bool add) {
  // Opened for write, since the list of reactors is part of the style and changes here.
  QeDbObjectPtr style;
  if (styleId.isNull() || styleId.openObject(style, QeDb::kForWrite) != 0) return;
  if (!QeDbTableStyle::cast(style.get())) throw QeError(eQeNotThatKindOfClass);
  if (add)
    style->addPersistentReactor(tableId);
  else
    style->removePersistentReactor(tableId);
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbTable, QeDbBlockReference, u"AcDbTable", makeTable)

// ---------------------------------------------------------------------------
// Properties

bool qedbTableGetProperty(const QeDbTableProperties& properties, int id, QeTableVariant& out) {
  // out is written only when the id is found, so callers have to look at the result and not at
  // out.
  for (const QeDbTableProperty& p : properties) {
    if (p.id != id) continue;
    out = p.value;
    return true;
  }
  return false;
}

void qedbTableSetProperty(QeDbTableProperties& properties, int id, const QeTableVariant& value) {
  // An id that is there already gets the new value in place, which keeps the order of the list and
  // avoids a second entry for it.
  for (QeDbTableProperty& p : properties) {
    if (p.id != id) continue;
    p.value = value;
    return;
  }
  properties.push_back({id, value});
}

void QeDbTableCell::addOverrideBits() {
  // Each cell property has the bit at its distance from 130: id 136 sets 1 << 6, that is 0x40, the
  // same bit the override list gives it. Bits are only added, so those of properties no longer in
  // the list stay.
  for (const QeDbTableProperty& p : properties)
    if (p.id >= 130 && p.id <= 147) overrideFlags |= 1 << (p.id - 130);
}

// Keeps the override bits of an edge only where edgeFlags has the edge and virtualEdgeFlags does
// not; bits that belong to no edge pass through. With edgeFlags 3 and virtualEdgeFlags 2 the top
// edge keeps its bits, while right, bottom and left lose theirs.
std::int32_t QeDbTableCell::filedEdgeBits() const {
  static constexpr std::int32_t kEdgeBits[4] = {QeTableEdge::kTopBits, QeTableEdge::kRightBits,
                                                QeTableEdge::kBottomBits, QeTableEdge::kLeftBits};
  std::int32_t bits = overrideFlags;
  for (int e = 0; e < 4; ++e) {
    // The edges have the values 1, 2, 4 and 8 for top, right, bottom and left, so the order of
    // kEdgeBits must match.
    const int edge = 1 << e;
    if (!(edgeFlags & edge) || (virtualEdgeFlags & edge)) bits &= ~kEdgeBits[e];
  }
  return bits;
}

const std::vector<QeTableOverride>& qedbTableOverrides() {
  using K = QeTableValueKind;
  // Built at the first call and shared from then on. The third number of an entry names the set
  // its bit belongs to: 0 table, 1 grid colours, 2 grid lineweights, 3 grid visibility, 4 cell.
  // The same bit value occurs in several sets, so a bit means something only together with its
  // set.
  static const std::vector<QeTableOverride> list = [] {
    std::vector<QeTableOverride> l;
    // Table level: single values, then title/header/data triples which the
    // DXF writer gives data first (formats in row order).
    l.push_back({1, 0x1, 0, K::kBool, 280, 0});
    l.push_back({2, 0x2, 0, K::kNothing, 281, 1});
    l.push_back({3, 0x4, 0, K::kInt16, 70, 2});
    l.push_back({4, 0x8, 0, K::kDouble, 40, 3});
    l.push_back({5, 0x10, 0, K::kDouble, 41, 4});
    struct Triple {
      int firstId;
      K kind;
      int group;
      bool rowOrder;
    };
    const Triple triples[] = {{6, K::kColor, 64, false},  {9, K::kBool, 283, false}, {12, K::kColor, 63, false},
                              {15, K::kInt16, 170, false}, {18, K::kId, 7, false},   {21, K::kDouble, 140, false},
                              {24, K::kFormat, 4, true}};
    int order = 5;
    for (const Triple& t : triples) {
      for (int k = 0; k < 3; ++k) {
        const int id = t.firstId + k;
        // The ids run title, header, data, but the places put data first. For ids 6, 7 and 8,
        // starting at order 5, data (8) gets 5, title (6) gets 6 and header (7) gets 7. The format
        // triple keeps the order of its ids.
        const int place = t.rowOrder ? k : (k == 2 ? 0 : k + 1);
        l.push_back({id, 1 << (id - 1), 0, t.kind, t.group, order + place});
      }
      // Moves on past the three places just used, so the triples follow one another without gaps
      // or overlap.
      order += 3;
    }
    // Grid lines: bit 6r + i (r title, header, data; i top, horizontal
    // inside, bottom, left, vertical inside, right).
    static constexpr int kColorBase[6] = {2, 3, 4, 1, 6, 7};
    static constexpr int kColorLineOrder[6] = {1, 2, 3, 0, 4, 5};
    for (int k = 0; k < 18; ++k) {
      const int r = k / 6, i = k % 6;
      // Colours are ordered by line first, with left in front, and by row type within each line.
      // For k = 9 that is r = 1 and i = 3: id 49, bit 0x200, group 62 + 1 = 63 and place 0 * 3 + 1
      // = 1.
      l.push_back({40 + k, 1 << k, 1, K::kColor, 62 + kColorBase[i], kColorLineOrder[i] * 3 + r});
    }
    // Lineweights, like the visibilities below, keep plain id order, and their group repeats every
    // six entries: k = 7 gives id 77, group 275 and place 7.
    for (int k = 0; k < 18; ++k) l.push_back({70 + k, 1 << k, 2, K::kInt16, 274 + k % 6, k});
    for (int k = 0; k < 18; ++k) l.push_back({100 + k, 1 << k, 3, K::kVisibility, 284 + k % 6, k});
    // Cells: the single values, then per edge (top, right, bottom, left)
    // colour, lineweight and visibility; DXF in id order.
    l.push_back({130, 0x1, 4, K::kInt16, 170, 0});
    l.push_back({131, 0x2, 4, K::kBool, 283, 1});
    l.push_back({132, 0x4, 4, K::kColor, 63, 2});
    l.push_back({133, 0x8, 4, K::kColor, 64, 3});
    l.push_back({134, 0x10, 4, K::kId, 7, 4});
    l.push_back({135, 0x20, 4, K::kDouble, 140, 5});
    static constexpr int kEdgeColorGroup[4] = {69, 65, 66, 68};
    static constexpr int kEdgeWeightGroup[4] = {279, 275, 276, 278};
    static constexpr int kEdgeVisibilityGroup[4] = {289, 285, 286, 288};
    // Id, bit and place move together, so that the bit stays 1 << (id - 130), as addOverrideBits
    // expects. The bottom edge (e = 2) has colour id 138, bit 0x100, group 66 and place 8.
    for (int e = 0; e < 4; ++e) {
      l.push_back({136 + e, 0x40 << e, 4, K::kColor, kEdgeColorGroup[e], 6 + e});
      l.push_back({140 + e, 0x400 << e, 4, K::kInt16, kEdgeWeightGroup[e], 10 + e});
      l.push_back({144 + e, 0x4000 << e, 4, K::kVisibility, kEdgeVisibilityGroup[e], 14 + e});
    }
    return l;
  }();
  return list;
}

// ---------------------------------------------------------------------------
// Implementation

QeDbTableImpl::QeDbTableImpl() {
  // The content can be made only once its class is registered. A table created before that has
  // none, and contentImpl then raises eQeNotApplicable instead of following a null pointer.
  if (QeDbTableContent::desc()) content = QeDbTableContent::createObject();
}

QeDbTableImpl::~QeDbTableImpl() = default;

QeDbTableContentImpl* QeDbTableImpl::contentImpl() const {
  if (!content) throw QeError(eQeNotApplicable);
  return static_cast<QeDbTableContentImpl*>(content->tableDataImpl());
}

bool QeDbTableImpl::legacySuppressed(int id) const {
  // A property that is missing or cannot be read as a bool counts as not suppressed, so a row is
  // shown unless the table clearly says otherwise.
  QeTableVariant v;
  if (!getProperty(id, v)) return false;
  try {
    return v.getBool();
  } catch (const QeError&) {
    return false;
  }
}

int QeDbTableImpl::legacyRowType(int row) const {
  // Only the first two rows can be anything but data. With title and header shown, rows 0 and 1
  // are title and header; without the title the header moves up to row 0; without the header row 1
  // is data.
  if (row >= 2) return QeRowType::kRowTypeData;
  const bool title = !legacyIsTitleSuppressed();
  const bool header = !legacyIsHeaderSuppressed();
  if (title) {
    if (row == 0) return QeRowType::kRowTypeTitle;
    return header ? QeRowType::kRowTypeHeader : QeRowType::kRowTypeData;
  }
  if (row == 0 && header) return QeRowType::kRowTypeHeader;
  return QeRowType::kRowTypeData;
}

// The table's own override wins, with ids 18, 19 and 20 for title, header and data; after that the
// table style is asked. Null comes back when neither gives an answer.
QeDbObjectId QeDbTableImpl::legacyRowTextStyle(int rowType) const {
  int id = 0;
  switch (rowType) {
    case QeRowType::kRowTypeTitle: id = 18; break;
    case QeRowType::kRowTypeHeader: id = 19; break;
    case QeRowType::kRowTypeData: id = 20; break;
    default: break;
  }
  QeTableVariant v;
  if (id && getProperty(id, v) && v.varType() == QeTableVariant::kObjectId) return v.getObjectId();
  QeDbObjectPtr opened;
  if (tableStyleId.isNull() || tableStyleId.openObject(opened, QeDb::kForRead) != 0) return QeDbObjectId();
  QeDbTableStylePtr style = QeDbTableStyle::cast(opened.get());
  // Row type 0 has no text style of its own and is looked up as a data row.
  return style ? style->textStyle(rowType == 0 ? QeRowType::kRowTypeData : rowType) : QeDbObjectId();
}

const QeDbTableCell* QeDbTableImpl::legacyCell(int row, int column) const {
  settleLegacy();
  if (row < 0 || column < 0 || row >= static_cast<int>(cells.size())) return nullptr;
  const auto& r = cells[static_cast<std::size_t>(row)];
  // Tested against this row's own length, since the rows need not be equally long.
  return column < static_cast<int>(r.size()) ? &r[static_cast<std::size_t>(column)] : nullptr;
}

QeDbObjectId QeDbTableImpl::legacyCellTextStyle(int row, int column) const {
  if (const QeDbTableCell* cell = legacyCell(row, column)) {
    QeTableVariant v;
    // Id 134 is the text style override of a single cell. It counts only for text cells and only
    // when it holds an object id; otherwise the row type decides.
    if (cell->cellType == kTableTextCell && cell->getProperty(134, v) && v.varType() == QeTableVariant::kObjectId)
      return v.getObjectId();
  }
  return legacyRowTextStyle(legacyRowType(row));
}

void QeDbTableImpl::resetTablePart() {
  tableStyleId = QeDbObjectId();
  direction = QeGeVector3d(1.0, 0.0, 0.0);
  tableValueFlags = 0;
  // The counts go to 0 while the width, height and cell arrays keep one entry each, so code that
  // takes the front row of cells, such as recodeLegacyTexts, still finds one.
  numColumns = numRows = 0;
  columnWidths.assign(1, 1.0);
  rowHeights.assign(1, 1.0);
  overrideFlags = gridColorOverrideFlags = gridLineWeightOverrideFlags = gridVisibilityOverrideFlags = 0;
  properties.clear();
  cells.assign(1, std::vector<QeDbTableCell>(1));
  roundTripObjectId1 = roundTripObjectId2 = QeDbObjectId();
  breakData = QeDbTableBreakData();
  // The old content is replaced by a new object, not emptied, under the same condition as in the
  // constructor.
  if (QeDbTableContent::desc()) content = QeDbTableContent::createObject();
  reservedByte = 0;
  reservedObjectId = QeDbObjectId();
  reservedInt = 0;
  reservedFlag = true;
  reservedInt2 = 0;
  reservedShort = 38;
  hasBreakData = 0;
  contentFromFile = false;
  legacyOwedBy = nullptr;
}

// ---------------------------------------------------------------------------
// The table

// Older releases stored legacy cell texts in the drawing's code page (or
// the text style's big font): each plain text cell is read again through
// its own style. Only string values are texts: a number stays a number.
void QeDbTableImpl::refreshFields() {
  // Everything that can raise comes before the recoding: an empty table, an object that does not
  // open, and one that is no table.
  settleLegacy();
  if (cells.empty()) throw QeError(eQeInvalidIndex);
  QeDbObjectPtr self = objectId().openObjectOrThrow(QeDb::kForRead);
  if (!QeDbTable::cast(self.get())) throw QeError(eQeNotThatKindOfClass);
  recodeLegacyTexts();
}

namespace {
// ASCII without a backslash reads alike in every code page and with every
// big font: such a text (most cells) needs no style opened to recode it.
// The bytes are those the recode would take: the ones the text was read
// from where it keeps them.
bool readsAlikeInEveryCodePage(const QeString& text) {
  const QeStringData* block = text.data();
  // The stored bytes are tested when the text was read from them. If the text also has a Unicode
  // buffer and the bytes are in the thread's code page, the UTF-16 units are tested further down
  // instead.
  if (block && block->ansiString && !(block->unicodeBuffer && block->ansiString->codePageId() == kQeThreadAnsiCodePage)) {
    for (char byte : block->ansiString->view())
      if (static_cast<unsigned char>(byte) >= 0x80 || byte == '\\') return false;
    return true;
  }
  for (char16_t unit : text.view())
    if (unit >= 0x80 || unit == u'\\') return false;
  return true;
}
}  // namespace

void QeDbTableImpl::recodeLegacyTexts() {
  settleLegacy();
  if (cells.empty()) throw QeError(eQeInvalidIndex);
  // The code page is the drawing's and the same for all cells, so it is fetched once, while the
  // big font depends on the text style of each cell.
  const int codePage = qedbMTextCodePage(database());
  const std::size_t columns = cells.front().size();
  for (std::size_t d = 0; d < cells.size(); ++d)
    for (std::size_t i = 0; i < columns && i < cells[d].size(); ++i) {
      QeDbTableCell& cell = cells[d][i];
      // Cells that name an object are left alone, and so is every cell that is not a text cell.
      if (cell.cellType != kTableTextCell || !cell.objectId.isNull()) continue;
      if (cell.value.dataType() != QeValue::kString) continue;
      // Placed ahead of the look-up below, which may open a table style and a text style for each
      // cell.
      if (readsAlikeInEveryCodePage(cell.value.toString())) continue;
      try {
        const QeString bigFont =
            qedbMTextBigFontFile(legacyCellTextStyle(static_cast<int>(d), static_cast<int>(i)), database());
        const QeString text = mtextFromAnsiString(cell.value.toString(), bigFont, codePage);
        cell.value.setString(text);
      } catch (const QeError&) {
        // That cell keeps its text; the others still are read.
      }
    }
}

QeDbTable::QeDbTable(QeDbObjectImpl* impl) : QeDbBlockReference(impl) {}
QeDbTable::~QeDbTable() = default;

QeSmartPtr<QeDbTable> QeDbTable::createObject() { return qedbCreateObject<QeDbTable>(); }

namespace {

QeLinkedTableCell& cellOf(QeDbTableContentImpl* c, int row, int column) {
  // Makes a missing cell an error. Several readers below call this just for that, because the
  // content would give an empty result for a missing cell too.
  QeLinkedTableCell* cell = c->cellAt(row, column);
  if (!cell) throw QeError(eQeInvalidInput);
  return *cell;
}

void checkSize(double size) {
  // Written as not greater than zero so that NaN, which fails every comparison, is refused along
  // with zero and negative sizes.
  if (!(size > 0.0) || !std::isfinite(size)) throw QeError(eQeInvalidInput);
}

void checkCount(int count) {
  if (count < 1) throw QeError(eQeInvalidInput);
}

// Content 0 of a cell, made when missing.
QeCellContent& firstContent(QeLinkedTableCell& cell) {
  if (cell.contents.empty()) cell.contents.emplace_back();
  return cell.contents.front();
}

}  // namespace

QeDbObjectId QeDbTable::tableStyle() const {
  checkOpenForRead();
  // The content's id is the one that counts; the copy in the table's own part serves the legacy
  // look-ups.
  return tableImpl()->contentImpl()->tableStyleId;
}

void QeDbTable::setTableStyle(const QeDbObjectId& id) {
  // Null clears the style (an audit gives the table one again).
  if (!id.isNull() && !id.isValid()) throw QeError(eQeInvalidInput);
  // Nothing moves before the table may change and the new style is open to
  // take the table: else the two styles would disagree about their tables.
  checkOpenForWrite();
  // The style tells its tables of a change through a persistent reactor; a
  // table not closed yet is told at its first close.
  const QeDbObjectId old = tableStyle();
  // Tables still new are left to onClose, which registers them. Setting the same style again must
  // not touch its reactors either.
  if (!(impl()->flags() & QeDbObjectFlags::kNew) && !objectId().isNull() && id != old) {
    QeDbObjectPtr next;
    if (!id.isNull()) {
      if (const int code = id.openObject(next, QeDb::kForWrite)) throw QeError(code);
      if (!QeDbTableStyle::cast(next.get())) throw QeError(eQeNotThatKindOfClass);
    }
    // The new style is open and its class tested by now, so the table leaves the old one only when
    // the new one can take it.
    followStyle(objectId(), old, false);
    if (next) next->addPersistentReactor(objectId());
  }
  checkOpenToChange();
  // Both copies have to change together: tableStyle reads the first and legacyRowTextStyle the
  // second.
  tableImpl()->contentImpl()->tableStyleId = id;
  tableImpl()->tableStyleId = id;
}

QeGeVector3d QeDbTable::direction() const {
  checkOpenForRead();
  return tableImpl()->direction;
}

void QeDbTable::setDirection(const QeGeVector3d& direction) {
  checkOpenToChange();
  if (direction.length() <= 1e-10) throw QeError(eQeInvalidInput);
  // Stored with length 1, so (3, 4, 0) becomes (0.6, 0.8, 0). A vector of nearly no length has no
  // direction and was refused above.
  tableImpl()->direction = direction.normal();
}

int QeDbTable::numRows() const {
  checkOpenForRead();
  return tableImpl()->contentImpl()->numRows();
}

int QeDbTable::numColumns() const {
  checkOpenForRead();
  return tableImpl()->contentImpl()->numColumns();
}

double QeDbTable::rowHeight(int row) const {
  checkOpenForRead();
  const auto& rows = tableImpl()->contentImpl()->rows;
  if (row < 0 || row >= static_cast<int>(rows.size())) throw QeError(eQeInvalidInput);
  return rows[static_cast<std::size_t>(row)].height;
}

void QeDbTable::setRowHeight(int row, double height) {
  checkSize(height);
  checkOpenToChange();
  tableImpl()->content->setRowHeight(row, height);
}

double QeDbTable::columnWidth(int column) const {
  checkOpenForRead();
  const auto& columns = tableImpl()->contentImpl()->columns;
  if (column < 0 || column >= static_cast<int>(columns.size())) throw QeError(eQeInvalidInput);
  return columns[static_cast<std::size_t>(column)].width;
}

void QeDbTable::setColumnWidth(int column, double width) {
  checkSize(width);
  checkOpenToChange();
  tableImpl()->content->setColumnWidth(column, width);
}

double QeDbTable::width() const {
  checkOpenForRead();
  double sum = 0.0;
  for (const QeLinkedTableColumn& c : tableImpl()->contentImpl()->columns) sum += c.width;
  return sum;
}

double QeDbTable::height() const {
  checkOpenForRead();
  double sum = 0.0;
  for (const QeLinkedTableRow& r : tableImpl()->contentImpl()->rows) sum += r.height;
  return sum;
}

namespace {
// Every size keeps its share of the current total (equal shares from a zero
// total). The current total is the table's own answer, which a derived
// table may give otherwise.
template <class T, class Size>
void scaleTo(std::vector<T>& items, double sum, double total, Size size) {
  // Widths of 10 and 30 set to a total of 80 become 20 and 60; two widths of 0 become 40 each. The
  // old sum comes in as an argument because the sizes change during the loop.
  if (items.empty()) return;
  for (T& item : items)
    size(item) = std::fabs(sum) > 1e-10 ? size(item) * total / sum : total / static_cast<double>(items.size());
}
}  // namespace

// The value is checked before the write check: a table open for read is
// told of a bad size first.
void QeDbTable::setWidth(double width) {
  checkSize(width);
  checkOpenToChange();
  scaleTo(tableImpl()->contentImpl()->columns, this->width(), width,
          [](QeLinkedTableColumn& c) -> double& { return c.width; });
}

void QeDbTable::setHeight(double height) {
  checkSize(height);
  checkOpenToChange();
  scaleTo(tableImpl()->contentImpl()->rows, this->height(), height,
          [](QeLinkedTableRow& r) -> double& { return r.height; });
}

void QeDbTable::setSize(int rows, int columns) {
  checkCount(rows);
  checkCount(columns);
  checkOpenToChange();
  QeDbTableImpl* t = tableImpl();
  // The counts of the legacy part are set along with the size of the content, so that the two
  // agree.
  t->numRows = static_cast<std::uint32_t>(rows);
  t->numColumns = static_cast<std::uint32_t>(columns);
  t->contentImpl()->setSize(rows, columns);
}

namespace {
// Inserted rows or columns may be of any size but (near) zero: a negative
// one is kept as given.
void checkInsertedSize(double size) {
  if (std::fabs(size) <= 1e-10 || !std::isfinite(size)) throw QeError(eQeInvalidInput);
}
}  // namespace

void QeDbTable::insertRows(int row, double height, int count) {
  checkInsertedSize(height);
  checkOpenToChange();
  QeDbTableContentImpl* c = tableImpl()->contentImpl();
  // The content tells where the new rows begin, and that answer is used for the heights instead of
  // the row asked for. With first = 2 and count = 3, rows 2, 3 and 4 get the height.
  const int first = c->insertRows(row, count);
  for (int k = first; k < first + count; ++k) c->rows[static_cast<std::size_t>(k)].height = height;
}

void QeDbTable::deleteRows(int row, int count) {
  checkOpenToChange();
  tableImpl()->contentImpl()->deleteRows(row, count);
}

void QeDbTable::insertColumns(int column, double width, int count) {
  checkInsertedSize(width);
  checkOpenToChange();
  QeDbTableContentImpl* c = tableImpl()->contentImpl();
  const int first = c->insertColumns(column, count);
  for (int k = first; k < first + count; ++k) c->columns[static_cast<std::size_t>(k)].width = width;
}

void QeDbTable::deleteColumns(int column, int count) {
  checkOpenToChange();
  tableImpl()->contentImpl()->deleteColumns(column, count);
}

QeString QeDbTable::textString(int row, int column) const {
  checkOpenForRead();
  return tableImpl()->content->text(row, column);
}

void QeDbTable::setTextString(int row, int column, const QeString& text) {
  checkOpenToChange();
  tableImpl()->content->setText(row, column, text);
}

int QeDbTable::cellType(int row, int column) const {
  checkOpenForRead();
  const QeLinkedTableCell& cell = cellOf(tableImpl()->contentImpl(), row, column);
  // The number of contents is asked before the kind: an empty cell is a text cell, and two or more
  // contents are a cell of their own type whatever they hold. A single field counts as text.
  if (cell.contents.empty()) return kTableTextCell;
  if (cell.contents.size() > 1) return kTableMultipleContentCell;
  switch (cell.contents.front().kind) {
    case kCellContentValue:
    case kCellContentField: return kTableTextCell;
    case kCellContentBlock: return kTableBlockCell;
    default: return kTableUnknownCell;
  }
}

void QeDbTable::setCellType(int row, int column, int type) {
  checkOpenToChange();
  QeLinkedTableCell& cell = cellOf(tableImpl()->contentImpl(), row, column);
  // The type can be chosen only for an empty cell. One that has contents keeps them and its type,
  // without an error.
  if (!cell.contents.empty()) return;
  QeCellContent& content = firstContent(cell);
  if (type == kTableBlockCell) {
    content.kind = kCellContentBlock;
  } else if (type == kTableTextCell) {
    content.kind = kCellContentValue;
    content.value.setString(QeString());
  }
}

void QeDbTable::removeAllCellContents(int row, int column) {
  checkOpenToChange();
  tableImpl()->content->removeAllContents(row, column);
}

QeDbObjectId QeDbTable::fieldId(int row, int column) const {
  checkOpenForRead();
  return tableImpl()->content->fieldId(row, column);
}

void QeDbTable::setFieldId(int row, int column, const QeDbObjectId& fieldId) {
  checkOpenToChange();
  tableImpl()->content->setFieldId(row, column, fieldId, 0);
}

void QeDbTable::setBlockTableRecordId(int row, int column, const QeDbObjectId& blockId, bool autoFit) {
  checkOpenToChange();
  QeDbTableContent* content = tableImpl()->content.get();
  // The content's setter raises for a content that does not exist, so an empty cell first gets one
  // to hold the block.
  if (content->numContents(row, column) == 0) content->createContent(row, column, -1);
  content->setBlockTableRecordId(row, column, 0, blockId);
  if (content->isAutoScale(row, column, 0) != autoFit) content->setAutoScale(row, column, 0, autoFit);
}

QeDbObjectId QeDbTable::blockTableRecordIdOfCell(int row, int column) const {
  checkOpenForRead();
  // Called only for its error, so that a null id means an existing cell without a block.
  cellOf(tableImpl()->contentImpl(), row, column);
  return tableImpl()->content->blockTableRecordId(row, column);
}

void QeDbTable::blockAttributeValue(int row, int column, const QeDbObjectId& definitionId, QeString& value) const {
  checkOpenForRead();
  cellOf(tableImpl()->contentImpl(), row, column);
  value = tableImpl()->content->attributeValue(row, column, definitionId);
}

void QeDbTable::setBlockAttributeValue(int row, int column, const QeDbObjectId& definitionId, const QeString& text) {
  checkOpenToChange();
  tableImpl()->content->setAttributeValue(row, column, definitionId, text);
}

QeString QeDbTable::contentText(int row, int column, int k) const {
  checkOpenForRead();
  return tableImpl()->content->text(row, column, k);
}

QeDbObjectId QeDbTable::contentFieldId(int row, int column, int k) const {
  checkOpenForRead();
  return tableImpl()->content->fieldId(row, column, k);
}

QeDbObjectId QeDbTable::contentBlockTableRecordId(int row, int column, int k) const {
  checkOpenForRead();
  return tableImpl()->content->blockTableRecordId(row, column, k);
}

QeString QeDbTable::contentAttributeValue(int row, int column, int k, const QeDbObjectId& definitionId) const {
  checkOpenForRead();
  return tableImpl()->content->attributeValue(row, column, k, definitionId);
}

void QeDbTable::setDataLink(int row, int column, const QeDbObjectId& linkId) {
  checkOpenToChange();
  tableImpl()->content->setDataLink(row, column, linkId, false);
}

QeDbObjectId QeDbTable::dataLink(int row, int column) const {
  checkOpenForRead();
  cellOf(tableImpl()->contentImpl(), row, column);
  return tableImpl()->content->dataLinkId(row, column);
}

bool QeDbTable::isMergedCell(int row, int column, int* minRow, int* maxRow, int* minColumn, int* maxColumn) const {
  checkOpenForRead();
  const QeCellRange range = tableImpl()->content->getMergeRange(row, column);
  // A default range means no merge. The four results are then left as they were; otherwise any of
  // them may be null and is skipped.
  if (range == QeCellRange()) return false;
  if (minRow) *minRow = range.topRow;
  if (maxRow) *maxRow = range.bottomRow;
  if (minColumn) *minColumn = range.leftColumn;
  if (maxColumn) *maxColumn = range.rightColumn;
  return true;
}

namespace {
bool hasRange(const QeCellRange& range) { return !(range == QeCellRange()); }
}  // namespace

void QeDbTable::mergeCells(int minRow, int maxRow, int minColumn, int maxColumn) {
  // Unsigned, so that a negative index is out of range as well.
  const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
  // As unsigned, -1 becomes 4294967295, so a negative first index is larger than any valid last
  // one and fails here.
  if (u(minRow) > u(maxRow) || u(minColumn) > u(maxColumn)) throw QeError(eQeInvalidInput);
  if (u(maxRow) >= u(numRows()) || u(maxColumn) >= u(numColumns())) throw QeError(eQeInvalidInput);
  if (minRow == maxRow && minColumn == maxColumn) return;
  checkOpenToChange();
  QeDbTableContent* content = tableImpl()->content.get();
  const QeCellRange wanted{minRow, minColumn, maxRow, maxColumn};
  // Only the merges at the two corners are looked at: one that reaches
  // out of the new range would be cut in two.
  const QeCellRange first = content->getMergeRange(minRow, minColumn);
  const QeCellRange last = content->getMergeRange(maxRow, maxColumn);
  if (hasRange(first) && hasRange(last)) {
    // Both corners already lie in one merge, so nothing is done, even when that merge is larger
    // than the range asked for.
    if (first == last) return;
    if (first.topRow < minRow || first.leftColumn < minColumn || last.bottomRow > maxRow ||
        last.rightColumn > maxColumn)
      throw QeError(eQeInvalidInput);
    content->unmerge(first);
    content->unmerge(last);
  } else if (hasRange(first)) {
    if (first == wanted) return;
    // A merge at the first corner may grow but not shift. With rows and columns 0 to 1 merged,
    // asking for 0 to 2 replaces that merge, while asking to start at row 1 raises, since the
    // merge begins at row 0.
    if (first.topRow != minRow || first.leftColumn != minColumn) throw QeError(eQeInvalidInput);
    content->unmerge(first);
  } else if (hasRange(last)) {
    if (last == wanted) return;
    // The same rule from the other end: a merge at the last corner has to end exactly where the
    // new range ends.
    if (last.bottomRow != maxRow || last.rightColumn != maxColumn) throw QeError(eQeInvalidInput);
    content->unmerge(last);
  }
  content->merge(wanted);
}

void QeDbTable::unmergeCells(int minRow, int maxRow, int minColumn, int maxColumn) {
  const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
  const std::uint32_t rows = u(numRows()), columns = u(numColumns());
  if (u(minRow) >= rows || u(maxRow) >= rows || u(minColumn) >= columns || u(maxColumn) >= columns)
    throw QeError(eQeInvalidInput);
  checkOpenToChange();
  QeDbTableContent* content = tableImpl()->content.get();
  // The corners may come in either order. A merge that only partly lies in the range is still
  // undone as a whole, and its remaining cells then show no range when the loop reaches them.
  for (int r = std::min(minRow, maxRow); r <= std::max(minRow, maxRow); ++r)
    for (int c = std::min(minColumn, maxColumn); c <= std::max(minColumn, maxColumn); ++c) {
      const QeCellRange range = content->getMergeRange(r, c);
      if (hasRange(range)) content->unmerge(range);
    }
}

std::uint32_t QeDbTable::lastRowOfMergeGroup(int row) const {
  checkOpenForRead();
  const int columns = tableImpl()->contentImpl()->numColumns();
  const auto span = [&](int r) {
    int widest = 0;
    for (int c = 0; c < columns; ++c) widest = std::max(widest, static_cast<int>(mergedRowSpan(r, c)));
    return widest;
  };
  // One pass down the rows the group ties together: the end grows while a
  // row inside it reaches further (a long merged column costs one step per
  // row, not a call per row and level).
  int end = row + span(row) - 1;
  // end can move while the loop runs. If row 0 spans 2 rows and row 1 spans 3 in another column,
  // end starts at 1, becomes 1 + 3 - 1 = 3 at row 1, and the result is 3.
  for (int i = row + 1; i <= end; ++i) end = std::max(end, i + span(i) - 1);
  // Where every span comes back as 0, end is row - 1; the group then still holds the row itself.
  return static_cast<std::uint32_t>(std::max(end, row));
}

void QeDbTable::getCellDataType(int, int, int&, int&) const {
  checkOpenForRead();
  throw QeError(eQeNotImplementedYet);
}
void QeDbTable::setCellDataType(int, int, int, int) {
  checkOpenForWrite();
  throw QeError(eQeNotImplementedYet);
}

// ---------------------------------------------------------------------------
// Entity operations

namespace {

// Margins, text heights and block scales grow with the table: what each
// place shows is stored, scaled, on its own record. A text height of 0
// stays unset.
void scaleFormatSizes(QeDbTableContentImpl& c, double s) {
  QeDbTableStylePtr style;
  if (!c.tableStyleId.isNull()) {
    QeDbObjectPtr opened;
    // A style that does not open leaves a null pointer, and the resolver is then given none.
    if (c.tableStyleId.openObject(opened, QeDb::kForRead) == 0) style = QeDbTableStyle::cast(opened.get());
  }
  const int rows = c.numRows();
  const int columns = c.numColumns();
  const auto margins = [&](int row, int column) {
    const QeTableFormatResolver at(&c, row, column, style.get());
    QeCellStyle& own = *c.formatAt(row, column, -1);
    for (int type : {2, 1, 8, 4, 16, 32}) {
      // The margin the place shows is read, scaled and stored on the place itself, and its
      // override bit is set so that the stored margin counts there. hasMargins follows once for
      // the whole record.
      const double v = at.margin(type) * s;
      own.margins[QeCellStyle::marginSlot(type)] = v;
      own.tableOverrides |= QeCellStyle::marginBit(type);
    }
    own.hasMargins = 1;
  };
  const auto textHeight = [&](int row, int column) {
    const QeTableFormatResolver at(&c, row, column, style.get());
    const double h =
        at.resolve<double>(QeCellOverride::kTextHeight, [](const QeCellStyle& r) { return r.content.textHeight; },
                           0.18) *
        s;
    if (std::fabs(h) <= 1e-10) return;
    QeCellStyle& first = *c.formatAt(row, column, 0);
    first.content.textHeight = h;
    // The override is noted twice, on the style record and on its content format, and hasFormat
    // marks that format as present. The block scale further down sets the same two masks.
    first.tableOverrides |= QeCellOverride::kTextHeight;
    first.content.overrides |= QeCellOverride::kTextHeight;
    first.content.hasFormat = 1;
  };
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      // Cells are done while the table, row and column records still hold their old sizes. If
      // those were scaled first, a cell taking its size from one of them would be scaled twice.
      margins(i, j);
      const QeLinkedTableCell* cell = c.cellAt(i, j);
      // A cell that begins with a block grows by its block scale, every other cell by its text
      // height, an empty one included.
      if (!cell->contents.empty() && cell->contents.front().kind == kCellContentBlock) {
        const double scaled = QeTableFormatResolver(&c, i, j, style.get()).scale(0) * s;
        QeCellStyle& first = *c.formatAt(i, j, 0);
        first.content.blockScale = scaled;
        first.tableOverrides |= QeCellOverride::kBlockScale;
        first.content.overrides |= QeCellOverride::kBlockScale;
      } else {
        textHeight(i, j);
      }
    }
  margins(-1, -1);
  for (int i = 0; i < rows; ++i) textHeight(i, -1);
  // Bounded by the columns really stored as well, since formatAt is followed through its pointer
  // without a test.
  for (int j = 0; j < columns && j < static_cast<int>(c.columns.size()); ++j) textHeight(-1, j);
}

}  // namespace

int QeDbTable::transformByImpl(const QeGeMatrix3d& matrix) {
  // One factor has to serve widths, heights and text alike, so a matrix that stretches the axes
  // differently is refused before anything moves.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  // The placement goes first; if it fails, the table's own data is still untouched.
  const int rc = QeDbBlockReference::transformByImpl(matrix);
  if (rc != 0) return rc;
  QeDbTableImpl* t = tableImpl();
  const double scale = matrix.scale();
  QeGeVector3d d = t->direction;
  d.transformBy(matrix);
  if (d.length() > 1e-10) t->direction = d.normal();
  // Break positions are offsets from the table: they turn with it.
  for (QeDbTableBreakHeight& h : t->breakData.heights) {
    QeGeVector3d offset = h.position.asVector();
    offset.transformBy(matrix);
    h.position = QeGePoint3d::kOrigin + offset;
  }
  // A move or turn ends here. No size changed, so cellsChanged is not set and the block is not
  // built again on this account.
  if (std::fabs(1.0 - scale) <= 1e-10) return 0;
  t->cellsChanged = true;
  // The legacy widths and heights are scaled along with those of the content, so that both keep
  // describing the same table.
  for (double& w : t->columnWidths) w *= scale;
  for (double& h : t->rowHeights) h *= scale;
  if (t->content) {
    QeDbTableContentImpl* c = t->contentImpl();
    scaleFormatSizes(*c, scale);
    for (QeLinkedTableRow& r : c->rows) r.height *= scale;
    for (QeLinkedTableColumn& k : c->columns) k.width *= scale;
  }
  t->breakData.spacing *= scale;
  for (QeDbTableBreakHeight& h : t->breakData.heights) h.height *= scale;
  return 0;
}

// The reference's copy would keep only its placement and the source's block;
// a transformed duplicate keeps the table (its extended data moves inside
// transformBy).
int QeDbTable::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  return QeDbEntity::transformedCopyImpl(matrix, copy);
}

void QeDbTable::checkOpenToChange() {
  // The mark comes after the check, so a refused write does not cause a rebuild at close. A method
  // that changes cells without passing here would leave the drawn block as it was.
  checkOpenForWrite();
  tableImpl()->cellsChanged = true;
}

void QeDbTableImpl::applyDefaultRowCellStyles(QeDbTable& table) {
  const int rows = table.numRows(), columns = table.numColumns();
  bool mergeTitle = columns > 1;
  // The title row is merged only if no cell in it is merged yet and all cells after the first are
  // empty, so that no content is hidden. The first cell may well hold the title.
  for (int j = 0; j < columns && mergeTitle; ++j)
    if (table.isMergedCell(0, j) || (j > 0 && content->numContents(0, j) != 0)) mergeTitle = false;
  if (mergeTitle) table.mergeCells(0, 0, 0, columns - 1);
  // The styles below go straight to the content, and mergeCells may not have run, so the write
  // check and the mark are needed here.
  table.checkOpenToChange();
  content->setCellStyle(0, -1, QeString(u"_TITLE"));
  if (rows > 1) content->setCellStyle(1, -1, QeString(u"_HEADER"));
  for (int i = 2; i < rows; ++i) content->setCellStyle(i, -1, QeString(u"_DATA"));
}

void QeDbTable::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbBlockReference::adoptClone(pair, owner, idMap);
  QeDbObjectPtr source = pair.key().openObjectOrThrow(QeDb::kForRead);
  const auto* table = dynamic_cast<const QeDbTable*>(source.get());
  if (!table) throw QeError_NotThatKindOfClass(source->classDescriptor(), QeDbTable::desc());
  QeDbIdPair block(table->blockTableRecord());
  QeDbTableImpl* t = tableImpl();
  // The source's block is looked up in the id map. If the block was cloned along with the table,
  // the copy can keep it; otherwise the copy would share the block of its source, and onClose
  // builds it one of its own.
  if (idMap.compute(block) && block.isCloned())
    t->stateFlags |= QeTableState::kBlockCloned;
  else
    t->stateFlags &= static_cast<std::uint8_t>(~QeTableState::kBlockCloned);
}

void QeDbTable::onClose() {
  QeDbTableImpl* t = tableImpl();
  QeDbObjectImpl* o = impl();
  QeDbDatabase* db = database();
  // A clone closes before its ids are translated: it keeps what it copied.
  if (db && !db->isBeingLoaded() && !isBeingUndone() && !o->isFlagSet(QeDbObjectFlags::kUntranslatedClone)) {
    // Each step on its own: a style that is not one is the audit's to
    // report, and a table that cannot be built keeps the block it has.
    const auto step = [](auto&& work) {
      try {
        work();
      } catch (const QeError&) {
      }
    };
    const bool erased = isErased();
    // Compared with the state at opening, so the style is told only when the table was really
    // erased or brought back, and not at every close.
    const bool eraseChanged = erased != o->isFlagSet(QeDbObjectFlags::kOpenedErased);
    const bool added = o->isFlagSet(QeDbObjectFlags::kNew);
    if (erased) {
      if (eraseChanged) step([&] { followStyle(objectId(), tableStyle(), false); });
    } else {
      // A table new to the drawing gets a block of its own unless its block
      // came along with it or was built for it.
      QeDbObjectId sharedBlock;
      if (added) {
        // A copy that brought its block shows what its source showed.
        if (!(t->stateFlags & QeTableState::kBlockCloned)) {
          // The shared block is remembered, not dropped, because it is the fallback if the new
          // block cannot be built.
          sharedBlock = blockTableRecord();
          t->cellsChanged = true;
        }
        // The style has to be there before the block is built, since a new table without one
        // builds nothing.
        if (tableStyle().isNull()) step([&] { setDefaultTableStyle(t, db); });
        if (t->stateFlags & QeTableState::kNotFromFile) step([&] { t->applyDefaultRowCellStyles(*this); });
      }
      if (t->cellsChanged && !t->legacyAwaitsRestore) {
        // With its block id cleared the table gets a new block, and the one that the source still
        // shows is not written over.
        if (!sharedBlock.isNull()) setBlockTableRecord(QeDbObjectId());
        // Starts as a failure: if an error leaves the step early, rc is never assigned, and the
        // test below then puts the shared block back.
        int rc = eQeInvalidInput;
        step([&] {
          t->updateLegacyFromContent(*this, false);
          rc = recomputeTableBlock(true);
        });
        // A new table still without a style builds nothing and answers 0.
        if ((rc != 0 || blockTableRecord().isNull()) && !sharedBlock.isNull()) setBlockTableRecord(sharedBlock);
      }
      // A table that is new or no longer erased joins the reactors of its style here;
      // setTableStyle leaves new tables to this line.
      if (added || eraseChanged) step([&] { followStyle(objectId(), tableStyle(), true); });
    }
  }
  // Cleared on every close, also when the work above was skipped, so that no old mark reaches the
  // next opening.
  t->cellsChanged = false;
  t->stateFlags &= static_cast<std::uint8_t>(~(QeTableState::kNotFromFile | QeTableState::kBlockCloned));
  QeDbBlockReference::onClose();
}

// ---------------------------------------------------------------------------
// Registration

void qedbTableInitClasses() {
  // A second call does nothing, so the class is registered once; the function below clears the
  // flag so that it can be registered again.
  if (registered) return;
  QeDbTable::rxInit();
  registered = true;
}

void qedbTableUninitClasses() {
  if (!registered) return;
  QeDbTable::rxUninit();
  registered = false;
}
