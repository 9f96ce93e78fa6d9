#pragma once
// The older plain data table ("DATATABLE"): named columns of typed cells.
// Files keep per-cell check data of tables in it for older releases.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeString.h"

struct QeDbFieldList;

enum QeDataCellKind : std::int32_t {
  kDataCellNone = 0,
  kDataCellInt32 = 1,
  kDataCellDouble = 2,
  kDataCellString = 3,
  kDataCellPoint = 4,
  kDataCellObjectId = 5,
  kDataCellHardOwnershipId = 6,
  kDataCellSoftOwnershipId = 7,
  kDataCellHardPointerId = 8,
  kDataCellSoftPointerId = 9,
  kDataCellBool = 10,
  kDataCellVector = 11,
};

// One value of a column; `kind` says which member holds it.
struct QeDbDataCell {
  std::int32_t kind = kDataCellNone;
  std::int32_t intValue = 0;  // int32 and bool
  double doubleValue = 0.0;
  QeString text;
  QeGePoint3d point;  // points and vectors
  QeDbObjectId id;

  bool operator==(const QeDbDataCell&) const = default;
};

struct QeDbDataColumn {
  std::int32_t columnKind = kDataCellNone;
  QeString columnName;
  std::vector<QeDbDataCell> cells;

  bool operator==(const QeDbDataColumn&) const = default;
};

class QeDbDataTableImpl : public QeDbObjectImpl {
public:
  std::vector<QeDbDataColumn> columns;
  std::int16_t flags = 2;
  std::int32_t rowCountCache = 0;
  std::int32_t columnCountCache = 0;
  QeString name;

  int numRows() const { return columns.empty() ? 0 : static_cast<int>(columns.front().cells.size()); }
};

class QeDbDataTable : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbDataTable)
public:
  ~QeDbDataTable() override;
  static QeSmartPtr<QeDbDataTable> createObject();

  QeDbDataTableImpl* dataImpl() const { return static_cast<QeDbDataTableImpl*>(impl()); }

  int numColumns() const;
  int numRows() const;
  QeString tableName() const;
  void setTableName(const QeString& name);
  // Error 5 for an index not below the column count.
  QeString getColumnNameAt(int index) const;
  int getColumnTypeAt(int index) const;
  // A column of empty cells, one per row.
  void appendColumn(int kind, const QeString& name);
  void insertColumnAt(int index, int kind, const QeString& name);
  void removeColumnAt(int index);
  // One cell per column, else error 5.
  void appendRow(const std::vector<QeDbDataCell>& cells);
  void insertRowAt(int row, const std::vector<QeDbDataCell>& cells);
  void removeRowAt(int row);
  QeDbDataCell getCellAt(int row, int column) const;
  void setCellAt(int row, int column, const QeDbDataCell& cell);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldList& dwgFieldList();
  static const QeDbFieldList& dxfFieldList();

protected:
  explicit QeDbDataTable(QeDbObjectImpl* impl);
};

using QeDbDataTablePtr = QeSmartPtr<QeDbDataTable>;
