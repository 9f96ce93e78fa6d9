#pragma once
// What a table shows: the chain linked data (name, description) -> linked
// table data (rows, columns, cells and their contents) -> formatted table
// data (the table's format and its merged cell ranges) -> table content
// (bound to a table style, "TABLECONTENT").

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/text/fields/QeFieldValue.h"
#include "database/text/tables/QeCellStyle.h"
#include "database/text/tables/QeDbTableGeometry.h"

struct QeDbFieldStepList;
class QeDbField;
class QeDbDataLink;

enum QeCellContentKind : std::int32_t {
  kCellContentUnknown = 0,
  kCellContentValue = 1,
  kCellContentField = 2,
  kCellContentBlock = 4,
};

enum QeCellState : std::int32_t {
  kCellStateContentLocked = 0x1,
  kCellStateContentReadOnly = 0x2,
  kCellStateLinked = 0x4,
  kCellStateFormatLocked = 0x10,
  kCellStateFormatReadOnly = 0x20,
};

// What a copy between table data takes besides cells and row formats.
enum QeTableCopyOption : int {
  kCopySkipMergedRanges = 0x10000,
  kCopyRowHeights = 0x1000000,
  kCopyColumnWidths = 0x2000000,
  kCopyTableFormat = 0x8000000,
};

struct QeCustomDataItem {
  QeString key;
  QeValue value;

  void dwgIn(QeDbDwgFiler* filer);
  void dwgOut(QeDbDwgFiler* filer) const;
};

// A list of custom data items: DWG count and items; the DXF DATAMAP block
// (the reader returns without reading unless its BEGIN marker is next).
void qeTableDwgInItems(QeDbDwgFiler* filer, std::vector<QeCustomDataItem>& items);
void qeTableDwgOutItems(QeDbDwgFiler* filer, const std::vector<QeCustomDataItem>& items);
void qeTableDxfInDataMap(QeDbDxfFiler* filer, std::vector<QeCustomDataItem>& items);
void qeTableDxfOutDataMap(QeDbDxfFiler* filer, const std::vector<QeCustomDataItem>& items);

struct QeAttributeValueItem {
  QeString text;
  QeDbObjectId attributeDefinitionId;
  std::uint32_t index = 0;
};

// Inclusive on all four sides; the range of nothing is all -1.
struct QeCellRange {
  std::int32_t topRow = -1;
  std::int32_t leftColumn = -1;
  std::int32_t bottomRow = -1;
  std::int32_t rightColumn = -1;

  bool contains(int row, int column) const {
    return topRow <= row && row <= bottomRow && leftColumn <= column && column <= rightColumn;
  }
  bool operator==(const QeCellRange&) const = default;
};

struct QeCellContent {
  std::int32_t kind = kCellContentUnknown;
  QeValue value;
  QeDbObjectId objectId;
  std::int32_t hasFormat = 1;
  QeCellStyle format;
  std::vector<QeAttributeValueItem> attributeValues;

  void dwgInFormat(QeDbDwgFiler* filer);
  void dwgOutFormat(QeDbDwgFiler* filer) const;
};

struct QeLinkedTableCell {
  std::int32_t state = 0;
  QeString toolTip;
  std::int32_t customData = 0;
  std::vector<QeCustomDataItem> customDataItems;
  std::int32_t linkFlags = 0;
  QeDbObjectId dataLinkId;
  std::int32_t linkedRowCount = 0;
  std::int32_t linkedColumnCount = 0;
  std::int32_t linkReserved = 0;
  std::int32_t fieldContentCount = 0;
  std::vector<QeCellContent> contents;
  QeCellStyle format;
  std::int32_t geometryPresent = 0;
  std::int32_t geometryFlags = 0;
  std::int32_t geometryRecordPresent = 0;
  double geometryWidth = 0.0;
  double geometryHeight = 0.0;
  QeDbObjectId geometryObjectId;
  std::int32_t cellStyleId = 0;
  QeContentGeometry geometryRecord;

  void dwgIn(QeDbDwgFiler* filer);
  void dwgOut(QeDbDwgFiler* filer) const;
};

struct QeLinkedTableRow {
  std::vector<QeLinkedTableCell> cells;
  QeCellStyle format;
  std::int32_t customData = 0;
  std::vector<QeCustomDataItem> customDataItems;
  std::int32_t cellStyleId = 0;
  double height = 0.0;
};

struct QeLinkedTableColumn {
  QeString name;
  std::int32_t customData = 0;
  std::vector<QeCustomDataItem> customDataItems;
  QeCellStyle format;
  std::int32_t cellStyleId = 0;
  double width = 1.0;
};

class QeDbLinkedDataImpl : public QeDbObjectImpl {
public:
  QeString name;
  QeString description;

  void dwgInFields(QeDbDwgFiler* filer);
  void dwgOutFields(QeDbDwgFiler* filer) const;
};

class QeDbLinkedTableDataImpl : public QeDbLinkedDataImpl {
public:
  QeDbLinkedTableDataImpl();

  QeDbObjectId tableStyleId;
  std::vector<QeLinkedTableRow> rows;
  std::vector<QeLinkedTableColumn> columns;
  std::vector<QeDbObjectId> fieldIds;
  QeCellStyle tableFormat;
  std::vector<QeCellRange> mergedRanges;

  int numRows() const { return static_cast<int>(rows.size()); }
  int numColumns() const { return rows.empty() ? 0 : static_cast<int>(rows.front().cells.size()); }
  // The cell, or null for a place that does not exist.
  QeLinkedTableCell* cellAt(int row, int column);
  const QeLinkedTableCell* cellAt(int row, int column) const;
  // The format record of a place: the table format (-1, -1), a row's
  // (r, -1), a column's (-1, c), content `index`'s when the cell has it,
  // else the cell's own; null for a place that does not exist.
  QeCellStyle* formatAt(int row, int column, int index);
  const QeCellStyle* formatAt(int row, int column, int index) const;
  // The cell style id of a place: a cell's own, else its row's; a row's; a
  // column's; 0 for the table or a place that does not exist.
  int cellStyleIdAt(int row, int column) const;
  // The ids of every field content, in cell order (null ones too, so the
  // count matches the field contents).
  void collectFieldIds();
  // Before a save to an older version: every cell format filed in full.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  // The origin (top-left cell) of the link whose span covers a linked
  // cell: false (indexes unchanged) when the cell is not linked or nothing
  // covers it.
  bool findLinkOrigin(int& row, int& column) const;

  // Merged ranges.
  bool isCellMerged(int row, int column) const;
  QeCellRange mergedRangeOf(int row, int column) const;
  void appendMergedRange(const QeCellRange& range);
  void removeMergedRange(const QeCellRange& range);

  // Rows and columns, keeping merged ranges in step: a range that spans an
  // insertion grows with it, ranges beyond it move. Error eQeInvalidInput for a bad
  // place or count.
  void setSize(int rows, int columns);
  // The index of the first new row or column; a place below 0 or past the
  // end appends.
  int insertRows(int row, int count);
  void deleteRows(int row, int count);
  int insertColumns(int column, int count);
  void deleteColumns(int column, int count);
  // No rows, columns, field ids or merged ranges.
  void removeAll();
  // Copies the cells, row formats and cell styles (and what `options`
  // asks for, QeTableCopyOption bits) of a range of `source` to `target` here;
  // nothing when the block does not fit this grid.
  void copyFrom(const QeDbLinkedTableDataImpl& source, const QeCellRange& sourceRange, int targetRow,
                int targetColumn, int options = 0);

  // The linked table data block; with the linked data block first when
  // `withLinkedData` (the embedded form then files field ids only to
  // clone filers).
  void dwgInFields(QeDbDwgFiler* filer, bool withLinkedData);
  void dwgOutFields(QeDbDwgFiler* filer, bool withLinkedData) const;
  // The table format and merged ranges.
  void dwgInFormatted(QeDbDwgFiler* filer);
  void dwgOutFormatted(QeDbDwgFiler* filer) const;
  // Name, description, linked table data, format, ranges and style id, as a
  // table stores its content inside its own record.
  void dwgInEmbedded(QeDbDwgFiler* filer);
  void dwgOutEmbedded(QeDbDwgFiler* filer) const;
};

class QeDbFormattedTableDataImpl : public QeDbLinkedTableDataImpl {
public:
  QeDbFormattedTableDataImpl();
};

class QeDbTableContentImpl : public QeDbFormattedTableDataImpl {};

class QeDbLinkedData : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbLinkedData)
public:
  ~QeDbLinkedData() override;
  QeDbLinkedDataImpl* linkedDataImpl() const { return static_cast<QeDbLinkedDataImpl*>(impl()); }

  QeString name() const;
  void setName(const QeString& name);
  QeString description() const;
  void setDescription(const QeString& description);

protected:
  explicit QeDbLinkedData(QeDbObjectImpl* impl);
};

class QeDbLinkedTableData : public QeDbLinkedData {
  QE_RX_DECLARE_MEMBERS(QeDbLinkedTableData)
public:
  ~QeDbLinkedTableData() override;
  QeDbLinkedTableDataImpl* tableDataImpl() const { return static_cast<QeDbLinkedTableDataImpl*>(impl()); }

  int numRows() const;
  int numColumns() const;
  void setSize(int rows, int columns);
  // The first new index; eQeInvalidInput for a count below 1.
  int appendRows(int count);
  int insertRows(int row, int count);
  void deleteRows(int row, int count);
  int appendColumns(int count);
  int insertColumns(int column, int count);
  void deleteColumns(int column, int count);
  bool canInsert(int index, bool row) const;
  bool canDelete(int index, int count, bool row) const;
  // Empty (nothing) for a column that does not exist.
  QeString columnName(int column) const;
  void setColumnName(int column, const QeString& name);
  void removeAll();
  // A range of `source` to (row, column) here, or the whole source to
  // (0, 0); `options` of QeTableCopyOption. Nothing when it does not fit.
  void copyFrom(const QeDbLinkedTableData* source, int options, const QeCellRange& sourceRange, int row, int column);
  void copyFrom(const QeDbLinkedTableData* source, int options);

  // ---- Cells. A cell exists when both indexes name one; content indexes
  // count from 0 and a form without one works on content 0. Readers of a
  // cell that does not exist answer empty (0, false, "", an empty value)
  // unless said otherwise; writers raise eQeInvalidInput. Cells whose state holds 0x1 or
  // 0x2 refuse content writers with eQeIsWriteProtected, those with 0x10 or 0x20 the data
  // format.
  bool isContentEditable(int row, int column) const;
  int cellState(int row, int column) const;
  // The link bit (0x4) keeps its value.
  void setCellState(int row, int column, int state);
  QeString toolTip(int row, int column) const;
  void setToolTip(int row, int column, const QeString& text);
  // Custom data of a column (-1, c), a row (r, -1) or a cell. Keys match
  // exactly. eQeKeyNotFound for a key not held, eQeInvalidInput for a place that does not exist.
  QeValue customDataValue(int row, int column, const QeString& key) const;
  // A null value removes the key; a place that does not exist is ignored.
  void setCustomDataValue(int row, int column, const QeString& key, const QeValue* value);
  int customData(int row, int column) const;
  void setCustomData(int row, int column, int number);

  // eQeInvalidInput for a cell that does not exist.
  int numContents(int row, int column) const;
  // A new content before `index`, at the end for -1 or an index past it;
  // the index it got. Not refused by a locked content.
  int createContent(int row, int column, int index);
  void removeAllContents(int row, int column);
  // Nothing for a content that does not exist.
  void removeContent(int row, int column, int index);
  // 1 for a content 0 that does not exist (an empty value), 0 past it.
  int contentKind(int row, int column, int index) const;
  int contentKind(int row, int column) const;
  // eQeInvalidInput for a content that does not exist; the form without an index
  // answers 512 and 0 for a cell without contents.
  void dataType(int row, int column, int index, int& dataType, int& unitType) const;
  void dataType(int row, int column, int& dataType, int& unitType) const;
  // Both setters make content 0 for a cell without contents first.
  void setDataType(int row, int column, int index, int dataType, int unitType);
  void setDataType(int row, int column, int dataType, int unitType);
  QeString dataFormat(int row, int column, int index) const;
  QeString dataFormat(int row, int column) const;
  void setDataFormat(int row, int column, int index, const QeString& format);
  void setDataFormat(int row, int column, const QeString& format);
  QeValue value(int row, int column, int index) const;
  QeValue value(int row, int column) const;
  // The content becomes a value content; a cell without contents gets
  // content 0 whatever the index.
  void setValue(int row, int column, int index, const QeValue& value, int option);
  void setValue(int row, int column, int index, const QeValue& value);
  void setValue(int row, int column, const QeValue& value);
  // A value content's value as text; empty for any other kind.
  QeString text(int row, int column, int index, int option) const;
  QeString text(int row, int column, int index) const;
  QeString text(int row, int column) const;
  // An index past the end appends a content.
  void setText(int row, int column, int index, const QeString& text);
  void setText(int row, int column, const QeString& text);
  void reservedCellOperation1();
  void reservedCellOperation2();

  // ---- Fields and blocks of contents.
  bool hasFieldCode(int row, int column, int index) const;
  QeString fieldCode(int row, int column, int index) const;
  void setFieldCode(int row, int column, int index, const QeString& code);
  // Null unless the content is a field (a block) content.
  QeDbObjectId fieldId(int row, int column, int index) const;
  QeDbObjectId fieldId(int row, int column) const;
  // The content must exist (eQeInvalidInput).
  void setFieldId(int row, int column, int index, const QeDbObjectId& fieldId);
  void setFieldId(int row, int column, const QeDbObjectId& fieldId);
  QeSmartPtr<QeDbField> fieldObject(int row, int column, int index, int openMode) const;
  QeDbObjectId blockTableRecordId(int row, int column, int index) const;
  QeDbObjectId blockTableRecordId(int row, int column) const;
  // The content becomes a block content with one attribute item per
  // non-constant definition of the block, numbered from 1; texts already
  // given stay with their definition.
  void setBlockTableRecordId(int row, int column, int index, const QeDbObjectId& blockId);
  void setBlockTableRecordId(int row, int column, const QeDbObjectId& blockId);
  // The item's text, else the definition's default text, else empty.
  QeString attributeValue(int row, int column, int index, const QeDbObjectId& definitionId) const;
  QeString attributeValue(int row, int column, const QeDbObjectId& definitionId) const;
  // eQeInvalidInput for a null definition, eQeNotApplicable for a content that is not a block.
  void setAttributeValue(int row, int column, int index, const QeDbObjectId& definitionId, const QeString& text);
  void setAttributeValue(int row, int column, const QeDbObjectId& definitionId, const QeString& text);

  // ---- Data links: stored in the origin cell of a span; every cell of
  // the span carries state 0x4.
  bool isLinked(int row, int column) const;
  // Appends the link of every origin in the range; the length of `ids`.
  int getDataLinks(const QeCellRange& range, std::vector<QeDbObjectId>& ids) const;
  // The cell's own link object; null when it has none or it is no link.
  QeSmartPtr<QeDbDataLink> dataLinkObject(int row, int column, int openMode) const;
  // Of the origin that covers the cell; null (all -1) when none does.
  QeDbObjectId dataLinkId(int row, int column) const;
  QeCellRange dataLinkRange(int row, int column) const;
  // eQeInvalidInput for a null id, eQeNotThatKindOfClass for an object that
  // is no data link; the cell's span counts stay (a cell without a span
  // covers nothing until a file gives it one). The range form raises
  // eQeNotImplementedYet.
  void setDataLink(int row, int column, const QeDbObjectId& dataLinkId, bool update);
  void setDataLink(const QeCellRange& range, const QeDbObjectId& dataLinkId, bool update);
  void removeAllDataLinks();
  // Every cell of the covering span; eQeInvalidInput when no link covers the cell.
  void removeDataLink(int row, int column);
  void reservedLinkOperation1();
  void reservedLinkOperation2();

protected:
  explicit QeDbLinkedTableData(QeDbObjectImpl* impl);
};

// Grid line values with a mask of the grid override bits that count.
struct QeGridProperty {
  std::int32_t propertyMask = 0;
  std::int32_t lineStyle = 1;
  std::int32_t lineWeight = -2;
  QeDbObjectId linetypeId;
  QeCmColor color{QeCm::kByBlock};
  std::int32_t visibility = 0;
  double doubleLineSpacing = 0.045;
};

// Places are (row, column): (-1, -1) the table, (r, -1) a row, (-1, c) a
// column; k is a content index. Getters resolve through the content, the
// cell, its row, the table format, the table style, then the defaults;
// a place that does not exist raises eQeInvalidInput unless said otherwise.
// Setters of a cell whose format is locked raise eQeIsWriteProtected.
class QeDbFormattedTableData : public QeDbLinkedTableData {
  QE_RX_DECLARE_MEMBERS(QeDbFormattedTableData)
public:
  ~QeDbFormattedTableData() override;

  // Rows (columns) inserted as copies of the formats, cell styles, heights
  // and one-row (one-column) merges of row `inheritFrom`, counted after the
  // insertion; -1 copies nothing. Answers the first new index; eQeInvalidInput for a
  // count below 1 or a source that does not exist after the insertion.
  int insertRowsAndInherit(int index, int inheritFrom, int count);
  int insertColumnsAndInherit(int index, int inheritFrom, int count);

  using QeDbLinkedTableData::setFieldId;

  // Content k becomes a field content; option 1 gives the field the cell's
  // value format.
  void setFieldId(int row, int column, int k, const QeDbObjectId& fieldId, int option);
  void setFieldId(int row, int column, const QeDbObjectId& fieldId, int option);

  // Merges are entries only: merge appends unchecked; unmerge removes every
  // range of the same top row, bottom row and left column that reaches at
  // least to the given right column.
  void merge(const QeCellRange& range);
  void unmerge(const QeCellRange& range);
  bool isMerged(int row, int column) const;
  QeCellRange getMergeRange(int row, int column) const;
  void reservedFormatOperation1();
  void reservedFormatOperation2();
  bool isFormatEditable(int row, int column) const;

  double rotation(int row, int column, int k) const;
  double rotation(int row, int column) const;
  void setRotation(int row, int column, int k, double value);
  void setRotation(int row, int column, double value);
  // A zero scale counts as none (1.0).
  double scale(int row, int column, int k) const;
  double scale(int row, int column) const;
  void setScale(int row, int column, int k, double value);
  void setScale(int row, int column, double value);
  bool isAutoScale(int row, int column, int k) const;
  bool isAutoScale(int row, int column) const;
  // eQeInvalidInput for a content that is not a block; the form without k leaves such a
  // cell alone.
  void setAutoScale(int row, int column, int k, bool on);
  void setAutoScale(int row, int column, bool on);
  // The setters without k store a value only where it differs from what
  // the level above gives (else they drop the override).
  int alignment(int row, int column) const;
  void setAlignment(int row, int column, int value);
  QeCmColor contentColor(int row, int column, int k) const;
  QeCmColor contentColor(int row, int column) const;
  void setContentColor(int row, int column, int k, const QeCmColor& color);
  void setContentColor(int row, int column, const QeCmColor& color);
  // Null for a place that does not exist.
  QeDbObjectId textStyle(int row, int column, int k) const;
  QeDbObjectId textStyle(int row, int column) const;
  // eQeInvalidInput for a null or invalid id.
  void setTextStyle(int row, int column, int k, const QeDbObjectId& id);
  void setTextStyle(int row, int column, const QeDbObjectId& id);
  double textHeight(int row, int column, int k) const;
  double textHeight(int row, int column) const;
  // eQeInvalidInput for a height of 0 or less.
  void setTextHeight(int row, int column, int k, double value);
  void setTextHeight(int row, int column, double value);
  QeCmColor backgroundColor(int row, int column) const;
  void setBackgroundColor(int row, int column, const QeCmColor& color);
  // Cells only (1 for any other place; the setter raises eQeInvalidInput).
  int contentLayout(int row, int column) const;
  void setContentLayout(int row, int column, int value);
  int flowDirection() const;
  void setFlowDirection(int value);
  double margin(int row, int column, int type) const;
  // Every margin type whose bit is in `types`.
  void setMargin(int row, int column, int types, double value);

  // Grid line type 1, 2, 4, 8, 16 or 32; the setters take a mask of types.
  int gridLineStyle(int row, int column, int type) const;
  int gridLineWeight(int row, int column, int type) const;
  QeDbObjectId gridLinetype(int row, int column, int type) const;
  QeCmColor gridColor(int row, int column, int type) const;
  // 0 visible, 1 invisible.
  int gridVisibility(int row, int column, int type) const;
  double gridDoubleLineSpacing(int row, int column, int type) const;
  void setGridLineStyle(int row, int column, int types, int value);
  void setGridLineWeight(int row, int column, int types, int value);
  void setGridLinetype(int row, int column, int types, const QeDbObjectId& value);
  void setGridColor(int row, int column, int types, const QeCmColor& value);
  void setGridVisibility(int row, int column, int types, int value);
  void setGridDoubleLineSpacing(int row, int column, int types, double value);
  // The members the mask selects, resolved.
  void getGridProperty(int row, int column, int type, QeGridProperty& property) const;
  void setGridProperty(const QeCellRange& range, int types, const QeGridProperty& property);
  void setGridProperty(int row, int column, int types, const QeGridProperty& property);

  int gridOverrides(int row, int column, int type) const;
  int cellOverrides(int row, int column, int k) const;
  void setGridOverrides(int row, int column, int types, int flags);
  void setCellOverrides(int row, int column, int k, int flags);
  // The table word of the record and the overrides of its six grid lines.
  void removeAllOverrides(int row, int column);

protected:
  explicit QeDbFormattedTableData(QeDbObjectImpl* impl);
};

class QeDbTableContent : public QeDbFormattedTableData {
  QE_RX_DECLARE_MEMBERS(QeDbTableContent)
public:
  ~QeDbTableContent() override;
  static QeSmartPtr<QeDbTableContent> createObject();

  QeDbObjectId tableStyleId() const;
  void setTableStyleId(const QeDbObjectId& id);
  // The cell style name of a cell (its row's when it has none), row or
  // column; empty without a table style. The setter raises eQeNotApplicable without a
  // table style and eQeInvalidInput for the table or a place that does not exist; a
  // name the style does not hold gives a cell id 0 and a row "_DATA".
  QeString cellStyle(int row, int column) const;
  void setCellStyle(int row, int column, const QeString& name);
  // 0 for a row or column that does not exist; the setters raise eQeInvalidIndex.
  double rowHeight(int row) const;
  void setRowHeight(int row, double height);
  double columnWidth(int column) const;
  void setColumnWidth(int column, double width);

protected:
  explicit QeDbTableContent(QeDbObjectImpl* impl);
};

using QeDbTableContentPtr = QeSmartPtr<QeDbTableContent>;

void qedbTableContentInitClasses();
void qedbTableContentUninitClasses();
