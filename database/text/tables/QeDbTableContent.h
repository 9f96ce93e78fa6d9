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

struct QeDbFieldList;

enum QeCellContentKind : std::int32_t {
  kCellContentUnknown = 0,
  kCellContentValue = 1,
  kCellContentField = 2,
  kCellContentBlock = 4,
};

namespace QeCellState {
inline constexpr std::int32_t kContentLocked = 0x1;
inline constexpr std::int32_t kContentReadOnly = 0x2;
inline constexpr std::int32_t kLinked = 0x4;
inline constexpr std::int32_t kFormatLocked = 0x10;
inline constexpr std::int32_t kFormatReadOnly = 0x20;
}  // namespace QeCellState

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
  // The ids of every field content, in cell order.
  void collectFieldIds();

  // Merged ranges.
  bool isCellMerged(int row, int column) const;
  QeCellRange mergedRangeOf(int row, int column) const;
  void appendMergedRange(const QeCellRange& range);
  void removeMergedRange(const QeCellRange& range);

  // Rows and columns, keeping merged ranges in step: a range that spans an
  // insertion grows with it, ranges beyond it move. Error 5 for a bad
  // place or count.
  void setSize(int rows, int columns);
  void insertRows(int row, int count);
  void deleteRows(int row, int count);
  void insertColumns(int column, int count);
  void deleteColumns(int column, int count);
  // Copies the cells and merged ranges of a range of `source` to `target`
  // here (cells beyond this grid are dropped).
  void copyFrom(const QeDbLinkedTableDataImpl& source, const QeCellRange& sourceRange, int targetRow,
                int targetColumn);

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

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldList& dwgFieldList();
  static const QeDbFieldList& dxfFieldList();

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
  void insertRows(int row, int count);
  void deleteRows(int row, int count);
  void insertColumns(int column, int count);
  void deleteColumns(int column, int count);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldList& dwgFieldList();
  static const QeDbFieldList& dxfFieldList();

protected:
  explicit QeDbLinkedTableData(QeDbObjectImpl* impl);
};

class QeDbFormattedTableData : public QeDbLinkedTableData {
  QE_RX_DECLARE_MEMBERS(QeDbFormattedTableData)
public:
  ~QeDbFormattedTableData() override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldList& dwgFieldList();
  static const QeDbFieldList& dxfFieldList();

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
  // 0 for a row or column that does not exist; the setters raise 28.
  double rowHeight(int row) const;
  void setRowHeight(int row, double height);
  double columnWidth(int column) const;
  void setColumnWidth(int column, double width);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldList& dwgFieldList();
  static const QeDbFieldList& dxfFieldList();

protected:
  explicit QeDbTableContent(QeDbObjectImpl* impl);
};

using QeDbTableContentPtr = QeSmartPtr<QeDbTableContent>;

void qedbTableContentInitClasses();
void qedbTableContentUninitClasses();
