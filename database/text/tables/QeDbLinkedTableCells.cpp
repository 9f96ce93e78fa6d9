// Single cells of the table data: state, tool tip and custom data, the
// list of contents with their values and data formats, field and block
// contents with attribute values, and the links of cells to data links.

#include <cstddef>

#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/tables/QeDbDataLink.h"
#include "database/text/tables/QeDbTableContent.h"
#include "kernel/QeError.h"

namespace {

// Content locks and format locks are asked separately. The first pair stops setValue, setText,
// setDataType, removeContent and the like, while setDataFormat asks only for the second, so a cell
// with locked content can still take another value format.
constexpr std::int32_t kContentLocks = kCellStateContentLocked | kCellStateContentReadOnly;
constexpr std::int32_t kFormatLocks = kCellStateFormatLocked | kCellStateFormatReadOnly;
// What a link gives its origin cell.
constexpr std::int32_t kLinkFlags = 3;
constexpr std::int32_t kBlockScaleOnly = QeCellOverride::kBlockScale;

using Impl = QeDbLinkedTableDataImpl;

// Only -1 names a whole row or column: a place below it fails as an index
// out of the arrays, not as a cell that is not there.
void checkCellPlace(int row, int column) {
  // A place such as (-2, 0) raises eQeInvalidIndex here, while (-1, 0) passes and is left to
  // cellAt to answer.
  if (row < -1 || column < -1) throw QeError(eQeInvalidIndex);
}

// A template, so that readers with a const table and writers with a changeable one share the same
// check. The result can be null: readers mostly turn that into an empty answer, writers go through
// existingCell, which raises.
template <class D> auto placedCell(D* d, int row, int column) {
  checkCellPlace(row, column);
  return d->cellAt(row, column);
}

// Content indexes compare unsigned: a negative one lies past the end.
bool hasContent(const QeLinkedTableCell& cell, int index) {
  // An index of -1 turns into 4294967295 and so fails the same test as an index past the end.
  // Callers may use the index as an offset once this has answered true.
  return static_cast<std::size_t>(static_cast<unsigned>(index)) < cell.contents.size();
}

// Null stands both for a missing cell and for a missing content, so a caller that must tell the
// two apart has to look the cell up itself. The pointer leads into the cell's vector and is good
// only until contents are added or removed.
const QeCellContent* contentOf(const Impl* d, int row, int column, int index) {
  const QeLinkedTableCell* cell = placedCell(d, row, column);
  return cell && hasContent(*cell, index) ? &cell->contents[static_cast<std::size_t>(index)] : nullptr;
}

QeLinkedTableCell& existingCell(Impl* d, int row, int column) {
  QeLinkedTableCell* cell = placedCell(d, row, column);
  if (!cell) throw QeError(eQeInvalidInput);
  return *cell;
}

// A cell whose content may change: eQeInvalidInput when it does not exist,
// eQeIsWriteProtected when its state locks the content.
QeLinkedTableCell& contentWritableCell(Impl* d, int row, int column) {
  QeLinkedTableCell& cell = existingCell(d, row, column);
  if (cell.state & kContentLocks) throw QeError(eQeIsWriteProtected);
  return cell;
}

// Tests the index only. Callers that write must have asked for the locks themselves, and must not
// keep the reference across an insert or erase in the same cell.
QeCellContent& contentAt(QeLinkedTableCell& cell, int index) {
  if (!hasContent(cell, index)) throw QeError(eQeInvalidInput);
  return cell.contents[static_cast<std::size_t>(index)];
}

// Provides content 0 and no other. On an empty cell setDataType and setDataFormat therefore work
// for index 0, while index 1 still ends in the eQeInvalidInput of contentAt.
void makeFirstContent(QeLinkedTableCell& cell) {
  if (cell.contents.empty()) cell.contents.emplace_back();
}

// A value content refers to nothing: a stale block or field id would
// answer attribute and field look-ups for it.
void becomeValue(QeCellContent& content) {
  // The value itself and the format stay untouched, which lets setValue and setText store the new
  // value first and call this afterwards.
  content.kind = kCellContentValue;
  content.objectId = QeDbObjectId();
  content.attributeValues.clear();
}

// Custom data of a column (-1, c), a row (r, -1) or a cell; none for the
// table or a place that does not exist.
struct CustomSlot {
  // Both pointers are set together or not at all, so testing items is enough before number is
  // used. They lead into the table's own rows, columns or cells: use a slot at once and do not
  // keep it while the table changes size.
  std::vector<QeCustomDataItem>* items = nullptr;
  std::int32_t* number = nullptr;
  explicit operator bool() const { return items != nullptr; }
};

CustomSlot customSlot(Impl* d, int row, int column) {
  checkCellPlace(row, column);
  // The forms are told apart from here on: (-1, -1) has no slot, (-1, 3) is column 3, (3, -1) is
  // row 3 and (2, 5) is a single cell.
  if (row == -1 && column == -1) return {};
  if (row == -1) {
    if (column < 0 || column >= static_cast<int>(d->columns.size())) return {};
    QeLinkedTableColumn& c = d->columns[static_cast<std::size_t>(column)];
    return {&c.customDataItems, &c.customData};
  }
  if (column == -1) {
    if (row < 0 || row >= d->numRows()) return {};
    QeLinkedTableRow& r = d->rows[static_cast<std::size_t>(row)];
    return {&r.customDataItems, &r.customData};
  }
  QeLinkedTableCell* cell = placedCell(d, row, column);
  return cell ? CustomSlot{&cell->customDataItems, &cell->customData} : CustomSlot{};
}

// Every non-constant attribute definition of a block, in block order,
// erased entities skipped. A block that does not open raises its error.
template <class Visit>
void eachAttributeDefinition(const QeDbObjectId& blockId, Visit visit) {
  QeDbObjectPtr opened = blockId.openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbBlockTableRecord> block = QeSmartPtr<QeDbBlockTableRecord>::cast(opened);
  if (!block) throw QeError(eQeNotThatKindOfClass);
  // A block without definitions ends here, before its entities are walked and opened one by one.
  if (!qedbblock::hasAttributeDefinitions(block.get())) return;
  for (auto it = qedbblock::makeIterator(block.get()); !it->done(); it->step()) {
    QeDbObjectPtr entity;
    if (it->objectId().openObject(entity, QeDb::kForRead) != 0) continue;
    QeSmartPtr<QeDbAttributeDefinition> definition = QeSmartPtr<QeDbAttributeDefinition>::cast(entity);
    // The visitor ends the walk by answering true and goes on with false. Constant definitions are
    // handed over as well, so a visitor that does not want them has to pass them by, as
    // setupBlockContent does.
    if (definition && visit(it->objectId(), *definition)) return;
  }
}

// The default text of a definition of the content's block; empty when the
// content names no block or the block has no such definition.
QeString definitionDefault(const QeCellContent& content, const QeDbObjectId& definitionId) {
  if (content.objectId.isNull()) return QeString();
  QeDbObjectPtr opened;
  // The object is tried here first because eachAttributeDefinition raises for an id that does not
  // open or is no block. A look-up should give an empty text instead, for instance when the id of
  // a field content comes in.
  if (content.objectId.openObject(opened, QeDb::kForRead) != 0 ||
      !QeSmartPtr<QeDbBlockTableRecord>::cast(opened))
    return QeString();
  QeString text;
  eachAttributeDefinition(content.objectId, [&](const QeDbObjectId& id, const QeDbAttributeDefinition& definition) {
    if (id != definitionId) return false;
    text = definition.textString();
    return true;
  });
  return text;
}

// A text stored on the content wins over the default of the definition, even when the stored text
// is empty. With searchItems false the stored items are not looked at and only the block is asked.
QeString attributeOf(const QeCellContent& content, const QeDbObjectId& definitionId, bool searchItems) {
  if (searchItems)
    for (const QeAttributeValueItem& item : content.attributeValues)
      if (item.attributeDefinitionId == definitionId) return item.text;
  return definitionDefault(content, definitionId);
}

void setupBlockContent(QeCellContent& content, const QeDbObjectId& blockId) {
  // Read everything before changing anything: a block that does not open
  // leaves the content as it was.
  std::vector<QeAttributeValueItem> items;
  // A null id is allowed: the content then becomes a block content that names no block and has no
  // attribute items.
  if (!blockId.isNull()) {
    // Numbers start at 1 and are used up only by definitions that are kept. Of three definitions
    // with a constant one in the middle, the items get 1 and 2.
    std::uint32_t index = 1;
    eachAttributeDefinition(blockId, [&](const QeDbObjectId& id, const QeDbAttributeDefinition& definition) {
      if (definition.isConstant()) return false;
      QeAttributeValueItem item{QeString(), id, index++};
      // Setting the block again must not stack a second set of items
      // behind the first: texts given already stay with their definition.
      for (const QeAttributeValueItem& old : content.attributeValues)
        if (old.attributeDefinitionId == id) item.text = old.text;
      items.push_back(std::move(item));
      return false;
    });
  }
  content.kind = kCellContentBlock;
  content.objectId = blockId;
  // The mask is replaced, not added to: overrides the content had in its earlier role are dropped
  // and only the block scale bit is left.
  content.format.content.overrides = kBlockScaleOnly;
  // This has to come after the walk, which still reads the old texts out of attributeValues.
  content.attributeValues = std::move(items);
}

void setAttribute(QeCellContent& content, const QeDbObjectId& definitionId, const QeString& text) {
  if (content.kind != kCellContentBlock) throw QeError(eQeNotApplicable);
  for (QeAttributeValueItem& item : content.attributeValues)
    if (item.attributeDefinitionId == definitionId) {
      item.text = text;
      return;
    }
  // The number follows the last item and not the count. With items numbered 1, 2 and 4 the new one
  // gets 5, where counting would have given 4 a second time.
  const std::uint32_t index = content.attributeValues.empty() ? 1 : content.attributeValues.back().index + 1;
  content.attributeValues.push_back({text, definitionId, index});
}

void clearLink(QeLinkedTableCell& cell) {
  // Only the content lock and the linked bit go. The read-only bit and both format bits stay, so a
  // cell may still refuse changes after its link is gone.
  cell.state &= ~(kCellStateContentLocked | kCellStateLinked);
  // With linkFlags at 0 findLinkOrigin no longer takes this cell for an origin, and the zero spans
  // below leave it covering nothing.
  cell.linkFlags = 0;
  cell.dataLinkId = QeDbObjectId();
  cell.linkedRowCount = 0;
  cell.linkedColumnCount = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Implementation

bool QeDbLinkedTableDataImpl::findLinkOrigin(int& row, int& column) const {
  // The arguments come in as any cell a link covers and go out as the link's origin; on false they
  // are unchanged. Take an origin at (2, 1) with 3 rows and 2 columns: asked for (4, 2), the
  // search walks back to (2, 1), finds 4 < 5 and 2 < 3, and answers with that place.
  const QeLinkedTableCell* start = cellAt(row, column);
  if (!start || !(start->state & kCellStateLinked)) return false;
  // An origin is the top left cell of its span, so only cells above and to the left, or the cell
  // itself, can cover this one. The walk takes the nearest row first and goes on past origins
  // whose span is too short.
  for (int r = row; r >= 0; --r)
    for (int c = column; c >= 0; --c) {
      const QeLinkedTableCell* cell = cellAt(r, c);
      if (!cell || !cell->linkFlags) continue;
      // An origin with a span of 0 does not even cover itself, since row < row + 0 is false. A
      // cell linked by setDataLink without a span is therefore not found here.
      if (row < r + cell->linkedRowCount && column < c + cell->linkedColumnCount) {
        row = r;
        column = c;
        return true;
      }
    }
  return false;
}

// ---------------------------------------------------------------------------
// State, tool tip, custom data

bool QeDbLinkedTableData::isContentEditable(int row, int column) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = placedCell(tableDataImpl(), row, column);
  // A missing cell answers false like a locked one, so false alone does not prove that the cell
  // exists.
  return cell && !(cell->state & kContentLocks);
}

int QeDbLinkedTableData::cellState(int row, int column) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = placedCell(tableDataImpl(), row, column);
  // 0 can mean a cell without any state bits or no cell at all.
  return cell ? cell->state : 0;
}

void QeDbLinkedTableData::setCellState(int row, int column, int state) {
  checkOpenForWrite();
  QeLinkedTableCell& cell = existingCell(tableDataImpl(), row, column);
  // The linked bit belongs to the link functions and cannot be set or cleared from here; all other
  // bits are replaced. Passing 0 for a linked and locked cell removes the lock and leaves just the
  // linked bit.
  cell.state = (state & ~kCellStateLinked) | (cell.state & kCellStateLinked);
}

QeString QeDbLinkedTableData::toolTip(int row, int column) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = placedCell(tableDataImpl(), row, column);
  return cell ? cell->toolTip : QeString();
}

void QeDbLinkedTableData::setToolTip(int row, int column, const QeString& text) {
  checkOpenForWrite();
  existingCell(tableDataImpl(), row, column).toolTip = text;
}

QeValue QeDbLinkedTableData::customDataValue(int row, int column, const QeString& key) const {
  checkOpenForRead();
  const CustomSlot slot = customSlot(tableDataImpl(), row, column);
  // A place without custom data raises eQeInvalidInput, a place that lacks only the key raises
  // eQeKeyNotFound.
  if (!slot) throw QeError(eQeInvalidInput);
  for (const QeCustomDataItem& item : *slot.items)
    if (item.key == key) return item.value;
  throw QeError(eQeKeyNotFound);
}

// A null value removes the key, and removing a key that is not there does nothing. A new item is
// added only after the whole list was searched in vain, so calls through here do not store a key
// twice.
void QeDbLinkedTableData::setCustomDataValue(int row, int column, const QeString& key, const QeValue* value) {
  checkOpenForWrite();
  const CustomSlot slot = customSlot(tableDataImpl(), row, column);
  // A place without a slot is passed over in silence, unlike in customDataValue and setCustomData,
  // which raise.
  if (!slot) return;
  std::vector<QeCustomDataItem>& items = *slot.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].key != key) continue;
    if (value)
      items[i].value = *value;
    else
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  if (value) items.push_back({key, *value});
}

int QeDbLinkedTableData::customData(int row, int column) const {
  // The table as a whole has no number, so (-1, -1) gives 0 before the open check is made.
  // setCustomData refuses the same place, also ahead of its check.
  if (row == -1 && column == -1) return 0;
  checkOpenForRead();
  const CustomSlot slot = customSlot(tableDataImpl(), row, column);
  return slot ? *slot.number : 0;
}

void QeDbLinkedTableData::setCustomData(int row, int column, int number) {
  if (row == -1 && column == -1) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  const CustomSlot slot = customSlot(tableDataImpl(), row, column);
  if (!slot) throw QeError(eQeInvalidInput);
  *slot.number = number;
}

// ---------------------------------------------------------------------------
// Contents

int QeDbLinkedTableData::numContents(int row, int column) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = placedCell(tableDataImpl(), row, column);
  // Raises for a missing cell, so that a result of 0 means a cell that exists and is empty.
  if (!cell) throw QeError(eQeInvalidInput);
  return static_cast<int>(cell->contents.size());
}

int QeDbLinkedTableData::createContent(int row, int column, int index) {
  checkOpenForWrite();
  QeLinkedTableCell& cell = existingCell(tableDataImpl(), row, column);
  if (index < -1) throw QeError(eQeInvalidIndex);
  const int count = static_cast<int>(cell.contents.size());
  // The result is the place really used, and callers should go on with that one. In a cell with 2
  // contents both -1 and 5 append and give 2, while 0 inserts in front and moves the others up by
  // one.
  const int at = index == -1 || index >= count ? count : index;
  cell.contents.insert(cell.contents.begin() + at, QeCellContent());
  return at;
}

void QeDbLinkedTableData::removeAllContents(int row, int column) {
  checkOpenForWrite();
  contentWritableCell(tableDataImpl(), row, column).contents.clear();
}

void QeDbLinkedTableData::removeContent(int row, int column, int index) {
  checkOpenForWrite();
  // The lock test answers for a cell that does not exist too.
  QeLinkedTableCell* cell = placedCell(tableDataImpl(), row, column);
  if (!cell || (cell->state & kContentLocks)) throw QeError(eQeIsWriteProtected);
  // An index that names no content is ignored without an error.
  if (hasContent(*cell, index)) cell->contents.erase(cell->contents.begin() + index);
}

int QeDbLinkedTableData::contentKind(int row, int column, int index) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = placedCell(tableDataImpl(), row, column);
  if (!cell) return kCellContentUnknown;
  // An empty cell counts as a value cell for index 0, in step with the text cell that
  // QeDbTable::cellType reports for it. Any other missing index is unknown.
  if (!hasContent(*cell, index)) return index == 0 ? kCellContentValue : kCellContentUnknown;
  return cell->contents[static_cast<std::size_t>(index)].kind;
}

int QeDbLinkedTableData::contentKind(int row, int column) const { return contentKind(row, column, 0); }

void QeDbLinkedTableData::dataType(int row, int column, int index, int& dataType, int& unitType) const {
  checkOpenForRead();
  const QeCellContent* content = contentOf(tableDataImpl(), row, column, index);
  if (!content) throw QeError(eQeInvalidInput);
  dataType = content->format.content.dataType;
  unitType = content->format.content.unitType;
}

void QeDbLinkedTableData::dataType(int row, int column, int& dataType, int& unitType) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = placedCell(tableDataImpl(), row, column);
  if (!cell) throw QeError(eQeInvalidInput);
  // An empty cell has a usable answer here, general and without unit. The overload with an index
  // raises for the same cell, so this case must be settled before the call below.
  if (cell->contents.empty()) {
    dataType = QeValue::kGeneral;
    unitType = QeValue::kUnitless;
    return;
  }
  // The parameter dataType hides the method of the same name, so the call needs this.
  this->dataType(row, column, 0, dataType, unitType);
}

void QeDbLinkedTableData::setDataType(int row, int column, int index, int dataType, int unitType) {
  checkOpenForWrite();
  // The locks are asked before makeFirstContent, so a refused call does not leave a new content
  // behind.
  QeLinkedTableCell& cell = contentWritableCell(tableDataImpl(), row, column);
  makeFirstContent(cell);
  QeContentFormat& format = contentAt(cell, index).format.content;
  format.hasFormat = 1;
  format.unitType = unitType;
  format.dataType = dataType;
}

void QeDbLinkedTableData::setDataType(int row, int column, int dataType, int unitType) {
  setDataType(row, column, 0, dataType, unitType);
}

QeString QeDbLinkedTableData::dataFormat(int row, int column, int index) const {
  checkOpenForRead();
  const QeCellContent* content = contentOf(tableDataImpl(), row, column, index);
  return content ? content->format.content.valueFormat : QeString();
}

QeString QeDbLinkedTableData::dataFormat(int row, int column) const { return dataFormat(row, column, 0); }

void QeDbLinkedTableData::setDataFormat(int row, int column, int index, const QeString& format) {
  checkOpenForWrite();
  QeLinkedTableCell& cell = existingCell(tableDataImpl(), row, column);
  // Only the format locks count: the value format of a cell with locked content may change.
  if (cell.state & kFormatLocks) throw QeError(eQeIsWriteProtected);
  makeFirstContent(cell);
  contentAt(cell, index).format.content.valueFormat = format;
}

void QeDbLinkedTableData::setDataFormat(int row, int column, const QeString& format) {
  setDataFormat(row, column, 0, format);
}

QeValue QeDbLinkedTableData::value(int row, int column, int index) const {
  checkOpenForRead();
  const QeCellContent* content = contentOf(tableDataImpl(), row, column, index);
  return content ? content->value : QeValue();
}

QeValue QeDbLinkedTableData::value(int row, int column) const { return value(row, column, 0); }

void QeDbLinkedTableData::setValue(int row, int column, int index, const QeValue& value, int) {
  setValue(row, column, index, value);
}

void QeDbLinkedTableData::setValue(int row, int column, int index, const QeValue& value) {
  checkOpenForWrite();
  QeLinkedTableCell& cell = contentWritableCell(tableDataImpl(), row, column);
  // For an empty cell the index asked for is dropped, so setValue with index 3 writes content 0. A
  // cell that has contents must have the index already, or contentAt raises.
  if (cell.contents.empty()) {
    cell.contents.emplace_back();
    index = 0;
  }
  QeCellContent& content = contentAt(cell, index);
  content.value = value;
  becomeValue(content);
}

void QeDbLinkedTableData::setValue(int row, int column, const QeValue& value) { setValue(row, column, 0, value); }

QeString QeDbLinkedTableData::text(int row, int column, int index, int) const { return text(row, column, index); }

QeString QeDbLinkedTableData::text(int row, int column, int index) const {
  checkOpenForRead();
  const QeCellContent* content = contentOf(tableDataImpl(), row, column, index);
  // Field and block contents give an empty text, as a missing content does.
  if (!content || content->kind != kCellContentValue) return QeString();
  const QeValue& value = content->value;
  // A string comes back as stored. Any other value is written out with the format it carries
  // itself, not with the valueFormat of the content.
  return value.dataType() == QeValue::kString ? value.toString() : value.formatTo(value.format());
}

QeString QeDbLinkedTableData::text(int row, int column) const { return text(row, column, 0); }

void QeDbLinkedTableData::setText(int row, int column, int index, const QeString& text) {
  checkOpenForWrite();
  QeLinkedTableCell& cell = contentWritableCell(tableDataImpl(), row, column);
  // A missing index, negative ones included, appends one content and writes there: index 7 in a
  // cell with 2 contents becomes index 2. This differs from setValue, which raises in that case.
  if (!hasContent(cell, index)) {
    cell.contents.emplace_back();
    index = static_cast<int>(cell.contents.size()) - 1;
  }
  QeCellContent& content = cell.contents[static_cast<std::size_t>(index)];
  content.value.setString(text);
  content.value.formattedText();
  becomeValue(content);
}

void QeDbLinkedTableData::setText(int row, int column, const QeString& text) {
  checkOpenForWrite();
  makeFirstContent(contentWritableCell(tableDataImpl(), row, column));
  setText(row, column, 0, text);
}

void QeDbLinkedTableData::reservedCellOperation1() { throw QeError(eQeNotImplementedYet); }
void QeDbLinkedTableData::reservedCellOperation2() { throw QeError(eQeNotImplementedYet); }

// ---------------------------------------------------------------------------
// Fields and blocks

namespace {
// The field object of a field content, opened; null for any other content.
QeSmartPtr<QeDbField> openField(const QeCellContent* content, int openMode) {
  // A field content with a null id counts as having no field. An id that is set but does not open,
  // or opens as something else, raises instead.
  if (!content || content->kind != kCellContentField || content->objectId.isNull()) return QeSmartPtr<QeDbField>();
  QeDbObjectPtr opened = content->objectId.openObjectOrThrow(openMode);
  QeSmartPtr<QeDbField> field = QeDbField::cast(opened.get());
  if (!field) throw QeError(eQeNotThatKindOfClass);
  return field;
}
}  // namespace

bool QeDbLinkedTableData::hasFieldCode(int row, int column, int index) const {
  checkOpenForRead();
  openField(contentOf(tableDataImpl(), row, column, index), QeDb::kForRead);
  return false;
}

QeString QeDbLinkedTableData::fieldCode(int row, int column, int index) const {
  checkOpenForRead();
  const QeCellContent* content = contentOf(tableDataImpl(), row, column, index);
  if (!content) throw QeError(eQeInvalidInput);
  openField(content, QeDb::kForRead);
  return QeString();
}

void QeDbLinkedTableData::setFieldCode(int, int, int, const QeString&) { checkOpenForWrite(); }

QeDbObjectId QeDbLinkedTableData::fieldId(int row, int column, int index) const {
  checkOpenForRead();
  const QeCellContent* content = contentOf(tableDataImpl(), row, column, index);
  // Field and block contents keep their id in the same member, so the kind has to be asked before
  // the id is given out as a field.
  return content && content->kind == kCellContentField ? content->objectId : QeDbObjectId();
}

QeDbObjectId QeDbLinkedTableData::fieldId(int row, int column) const { return fieldId(row, column, 0); }

void QeDbLinkedTableData::setFieldId(int row, int column, int index, const QeDbObjectId& fieldId) {
  checkOpenForWrite();
  // The content must exist: nothing is created here, and an empty cell raises eQeInvalidInput.
  QeCellContent& content = contentAt(contentWritableCell(tableDataImpl(), row, column), index);
  content.kind = kCellContentField;
  content.objectId = fieldId;
  // Attribute texts belong to a block, and a field content must not keep those of the block it
  // replaces.
  content.attributeValues.clear();
}

void QeDbLinkedTableData::setFieldId(int row, int column, const QeDbObjectId& fieldId) {
  setFieldId(row, column, 0, fieldId);
}

QeSmartPtr<QeDbField> QeDbLinkedTableData::fieldObject(int row, int column, int index, int openMode) const {
  checkOpenForRead();
  return openField(contentOf(tableDataImpl(), row, column, index), openMode);
}

QeDbObjectId QeDbLinkedTableData::blockTableRecordId(int row, int column, int index) const {
  checkOpenForRead();
  const QeCellContent* content = contentOf(tableDataImpl(), row, column, index);
  return content && content->kind == kCellContentBlock ? content->objectId : QeDbObjectId();
}

QeDbObjectId QeDbLinkedTableData::blockTableRecordId(int row, int column) const {
  return blockTableRecordId(row, column, 0);
}

void QeDbLinkedTableData::setBlockTableRecordId(int row, int column, int index, const QeDbObjectId& blockId) {
  checkOpenForWrite();
  // The lock and the index are settled before the block is opened, so a refused call does not
  // touch the block at all.
  setupBlockContent(contentAt(contentWritableCell(tableDataImpl(), row, column), index), blockId);
}

void QeDbLinkedTableData::setBlockTableRecordId(int row, int column, const QeDbObjectId& blockId) {
  setBlockTableRecordId(row, column, 0, blockId);
}

QeString QeDbLinkedTableData::attributeValue(int row, int column, int index,
                                             const QeDbObjectId& definitionId) const {
  checkOpenForRead();
  const QeCellContent* content = contentOf(tableDataImpl(), row, column, index);
  if (!content || content->kind != kCellContentBlock) return QeString();
  return attributeOf(*content, definitionId, true);
}

QeString QeDbLinkedTableData::attributeValue(int row, int column, const QeDbObjectId& definitionId) const {
  checkOpenForRead();
  const QeCellContent* content = contentOf(tableDataImpl(), row, column, 0);
  if (!content) return QeString();
  // Unlike the overload with an index, this one still looks for a default text when content 0 is
  // no block, but skips the stored items then.
  return attributeOf(*content, definitionId, content->kind == kCellContentBlock);
}

void QeDbLinkedTableData::setAttributeValue(int row, int column, int index, const QeDbObjectId& definitionId,
                                            const QeString& text) {
  if (definitionId.isNull()) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeLinkedTableCell& cell = existingCell(tableDataImpl(), row, column);
  QeCellContent& content = contentAt(cell, index);
  // Tested after the index, so a missing content raises eQeInvalidInput even in a locked cell.
  if (cell.state & kContentLocks) throw QeError(eQeIsWriteProtected);
  setAttribute(content, definitionId, text);
}

void QeDbLinkedTableData::setAttributeValue(int row, int column, const QeDbObjectId& definitionId,
                                            const QeString& text) {
  setAttributeValue(row, column, 0, definitionId, text);
}

// ---------------------------------------------------------------------------
// Data links

bool QeDbLinkedTableData::isLinked(int row, int column) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = placedCell(tableDataImpl(), row, column);
  return cell && (cell->state & kCellStateLinked);
}

int QeDbLinkedTableData::getDataLinks(const QeCellRange& range, std::vector<QeDbObjectId>& ids) const {
  checkOpenForRead();
  const Impl* d = tableDataImpl();
  // Both corners must be existing cells, otherwise nothing is collected and ids stays as it was.
  if (!placedCell(d, range.topRow, range.leftColumn) || !placedCell(d, range.bottomRow, range.rightColumn)) return 0;
  for (int r = range.topRow; r <= range.bottomRow; ++r)
    for (int c = range.leftColumn; c <= range.rightColumn; ++c) {
      const QeLinkedTableCell* cell = placedCell(d, r, c);
      // Testing linkFlags and not the linked bit picks the origins: a link covering six cells
      // gives its id at its origin, not six times.
      if (cell && cell->linkFlags) ids.push_back(cell->dataLinkId);
    }
  return static_cast<int>(ids.size());
}

QeSmartPtr<QeDbDataLink> QeDbLinkedTableData::dataLinkObject(int row, int column, int openMode) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = placedCell(tableDataImpl(), row, column);
  // Only the id on the cell itself is used, without a search for the origin as in dataLinkId. A
  // covered cell that carries no id of its own gives null.
  if (!cell || cell->dataLinkId.isNull()) return QeSmartPtr<QeDbDataLink>();
  QeDbObjectPtr opened = cell->dataLinkId.openObjectOrThrow(openMode);
  return QeSmartPtr<QeDbDataLink>(QeDbDataLink::cast(opened.get()));
}

QeDbObjectId QeDbLinkedTableData::dataLinkId(int row, int column) const {
  checkOpenForRead();
  checkCellPlace(row, column);
  // The call moves the local row and column to the origin, so the next line reads the origin and
  // not the cell asked for. That cell was just found and cannot be null.
  if (!tableDataImpl()->findLinkOrigin(row, column)) return QeDbObjectId();
  return placedCell(tableDataImpl(), row, column)->dataLinkId;
}

QeCellRange QeDbLinkedTableData::dataLinkRange(int row, int column) const {
  checkOpenForRead();
  checkCellPlace(row, column);
  if (!tableDataImpl()->findLinkOrigin(row, column)) return QeCellRange();
  const QeLinkedTableCell* origin = placedCell(tableDataImpl(), row, column);
  // The range includes its last row and column, hence the -1: an origin at (2, 1) with 3 rows and
  // 2 columns gives rows 2 to 4 and columns 1 to 2.
  return {row, column, row + origin->linkedRowCount - 1, column + origin->linkedColumnCount - 1};
}

namespace {
// The data link an id names, opened for read; eQeInvalidInput for a null id,
// eQeNotThatKindOfClass for another kind of object.
void checkDataLink(const QeDbObjectId& id) {
  if (id.isNull()) throw QeError(eQeInvalidInput);
  QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForRead);
  if (!QeDbDataLink::cast(opened.get())) throw QeError(eQeNotThatKindOfClass);
}
}  // namespace

void QeDbLinkedTableData::setDataLink(int row, int column, const QeDbObjectId& dataLinkId, bool) {
  // The id is tested first, so a wrong one raises before the cell is touched.
  checkDataLink(dataLinkId);
  checkOpenForWrite();
  QeLinkedTableCell& cell = existingCell(tableDataImpl(), row, column);
  // linkFlags makes the cell an origin for findLinkOrigin and getDataLinks, and the state bit
  // below makes isLinked true. Look-ups need both, so they are set together and clearLink removes
  // them together.
  cell.linkFlags = kLinkFlags;
  cell.dataLinkId = dataLinkId;
  cell.state |= kCellStateLinked;
  // The span is the file's to give: a cell linked here with no span yet
  // covers nothing until one is read for it.
}

void QeDbLinkedTableData::setDataLink(const QeCellRange&, const QeDbObjectId& dataLinkId, bool) {
  QeDbObjectPtr opened = dataLinkId.openObjectOrThrow(QeDb::kForRead);
  if (!QeDbDataLink::cast(opened.get())) throw QeError(eQeNotThatKindOfClass);
  throw QeError(eQeNotImplementedYet);
}

void QeDbLinkedTableData::removeAllDataLinks() {
  checkOpenForWrite();
  // Unlinked cells are left out on purpose: clearLink also drops the content lock, which such a
  // cell may have in its own right.
  for (QeLinkedTableRow& row : tableDataImpl()->rows)
    for (QeLinkedTableCell& cell : row.cells)
      if (cell.state & kCellStateLinked) clearLink(cell);
}

void QeDbLinkedTableData::removeDataLink(int row, int column) {
  checkOpenForWrite();
  Impl* d = tableDataImpl();
  checkCellPlace(row, column);
  // Any covered cell will do: the whole link is removed, starting from its origin.
  if (!d->findLinkOrigin(row, column)) throw QeError(eQeInvalidInput);
  const QeLinkedTableCell* origin = placedCell(d, row, column);
  // Both ends are worked out before the loop, because the first cell cleared is the origin itself
  // and clearLink sets its spans to 0.
  const int lastRow = row + origin->linkedRowCount - 1;
  const int lastColumn = column + origin->linkedColumnCount - 1;
  for (int r = row; r <= lastRow; ++r)
    for (int c = column; c <= lastColumn; ++c)
      if (QeLinkedTableCell* cell = placedCell(d, r, c)) clearLink(*cell);
}

void QeDbLinkedTableData::reservedLinkOperation1() { throw QeError(eQeNotImplementedYet); }
void QeDbLinkedTableData::reservedLinkOperation2() { throw QeError(eQeNotImplementedYet); }
