#pragma once
// The older plain data table ("DATATABLE"): named columns of typed cells.
// Files keep per-cell check data of tables in it for older releases.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/text/fields/QeFieldVariant.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeArray.h"
#include "kernel/QeString.h"

struct QeDbFieldStepList;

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

// One value of a column: a variant and the kind that says how the value is
// filed. Setters set both; getters raise eQeInvalidResBuf for a value of another type.
// Reference counted; made through its registered class.
class QeDbDataCell : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbDataCell)
public:
  ~QeDbDataCell() override;
  // A new empty cell (kind 0); 254 while the class is not registered.
  static QeSmartPtr<QeDbDataCell> createObject();

  // The kind back to 0; the value stays.
  virtual void clear();
  virtual void setSoftPointerId(const QeDbObjectId& id);
  virtual void setHardPointerId(const QeDbObjectId& id);
  virtual void setSoftOwnershipId(const QeDbObjectId& id);
  virtual void setHardOwnershipId(const QeDbObjectId& id);
  virtual void setObjectId(const QeDbObjectId& id);
  virtual void setVector(const QeGeVector3d& vector);
  virtual void setPoint(const QeGePoint3d& point);
  virtual void setString(const QeString& text);
  virtual void setDouble(double value);
  virtual void setInt32(std::int32_t value);
  virtual void setBool(bool value);
  virtual void reservedDataCellOperation1();
  virtual void reservedDataCellOperation2();
  virtual QeDbObjectId getSoftPointerId() const;
  virtual QeDbObjectId getHardPointerId() const;
  virtual QeDbObjectId getSoftOwnershipId() const;
  virtual QeDbObjectId getHardOwnershipId() const;
  virtual QeDbObjectId getObjectId() const;
  virtual QeGeVector3d getVector() const;
  virtual QeGePoint3d getPoint() const;
  virtual QeString getString() const;
  virtual double getDouble() const;
  virtual std::int32_t getInt32() const;
  virtual bool getBool() const;
  virtual std::int32_t kind() const;

  const QeFieldVariant& value() const { return m_value; }

protected:
  QeDbDataCell();

private:
  void setId(const QeDbObjectId& id, std::int32_t kind);

  QeFieldVariant m_value;
  std::int32_t m_kind = kDataCellNone;
};

using QeDbDataCellPtr = QeSmartPtr<QeDbDataCell>;
using QeDbDataCellArray = QeArray<QeDbDataCellPtr>;

// A named column of cells, one per row. Reference counted; made through its
// registered class. Indexes past the cells give null or change nothing.
class QeDbDataColumn : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbDataColumn)
public:
  ~QeDbDataColumn() override;
  static QeSmartPtr<QeDbDataColumn> createObject();

  virtual int numCellsPhysicalSize() const;
  virtual int numCellsGrowSize() const;
  // Grows the cells to n entries (the new ones empty); never shrinks.
  virtual void setNumCellsPhysicalSize(int n);
  // 0 changes nothing.
  virtual void setNumCellsGrowSize(int n);
  virtual void setColumnType(std::int32_t kind);
  virtual std::int32_t columnType() const;
  virtual void setColumnName(const QeString& name);
  virtual QeString columnName() const;
  virtual QeDbDataCellPtr getCellAt(int index) const;
  virtual void setCellAt(int index, const QeDbDataCellPtr& cell);
  virtual void appendCell(const QeDbDataCellPtr& cell);
  virtual void insertCellAt(int index, const QeDbDataCellPtr& cell);
  virtual void removeCellAt(int index);
  virtual int reservedColumnQuery() const;
  virtual int numCells() const;

protected:
  QeDbDataColumn();

private:
  // Declared first, destroyed last: the name goes before the cells.
  QeDbDataCellArray m_cells;
  std::int32_t m_kind = kDataCellNone;
  QeString m_name;
};

using QeDbDataColumnPtr = QeSmartPtr<QeDbDataColumn>;

class QeDbDataTableImpl : public QeDbObjectImpl {
public:
  QeArray<QeDbDataColumnPtr> columns;
  std::int16_t flags = 2;
  std::int32_t rowCountCache = 0;
  std::int32_t columnCountCache = 0;
  QeString name;

  // Column 0's cell count; 0 without columns.
  int numRows() const;

  // Files before R13 hold no data tables, nor R13 and R14 DXF files.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
};

class QeDbDataTable : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbDataTable)
public:
  ~QeDbDataTable() override;
  static QeSmartPtr<QeDbDataTable> createObject();

  QeDbDataTableImpl* dataImpl() const { return static_cast<QeDbDataTableImpl*>(impl()); }

  int numColumns() const;
  int numRows() const;
  void setNumRowsPhysicalSize(int n);
  void setNumRowsGrowSize(int n);
  int numRowsPhysicalSize() const;
  int numRowsGrowSize() const;
  // The columns become exactly n entries (new ones hold no column).
  void setNumColsPhysicalSize(int n);
  void setNumColsGrowSize(int n);
  int numColsPhysicalSize() const;
  int numColsGrowSize() const;
  QeString tableName() const;
  void setTableName(const QeString& name);
  // Null for an index not below the column count.
  QeDbDataColumnPtr getColumnAt(int index) const;
  // Error 5 for an index not below the column count.
  QeString getColumnNameAt(int index) const;
  int getColumnTypeAt(int index) const;
  int reservedTableQuery(int argument) const;
  // A column of empty cells, one per row.
  void appendColumn(int kind, const QeString& name);
  void insertColumnAt(int index, int kind, const QeString& name);
  void removeColumnAt(int index);
  // Appends the cell of every column at the row to `cells`.
  void getRowAt(int row, QeDbDataCellArray& cells) const;
  // One cell per column, else error eQeInvalidInput.
  void setRowAt(int row, const QeDbDataCellArray& cells);
  void appendRow(const QeDbDataCellArray& cells);
  void insertRowAt(int row, const QeDbDataCellArray& cells);
  void removeRowAt(int row);
  QeDbDataCellPtr getCellAt(int row, int column) const;
  void setCellAt(int row, int column, const QeDbDataCellPtr& cell);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbDataTable(QeDbObjectImpl* impl);
};

using QeDbDataTablePtr = QeSmartPtr<QeDbDataTable>;

void qedbDataTableInitClasses();
void qedbDataTableUninitClasses();
