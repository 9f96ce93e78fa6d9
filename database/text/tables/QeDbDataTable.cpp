#include "database/text/tables/QeDbDataTable.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/text/tables/QeCellStyle.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

QeRxObjectPtr makeDataTable() {
  QeSmartPtr<QeDbDataTable> table = QeObjectWithImpl<QeDbDataTable, QeDbDataTableImpl>::createInstance();
  return QeRxObjectPtr(table.get());
}
QeRxObjectPtr makeDataColumn() { return QeRxObjectPtr(QeRxObjectImpl<QeDbDataColumn>::createObject().get()); }
QeRxObjectPtr makeDataCell() { return QeRxObjectPtr(QeRxObjectImpl<QeDbDataCell>::createObject().get()); }

// Columns and cells are made through their registered classes, so that an
// application's class registered under the name makes them.
template <class T>
QeSmartPtr<T> makeThroughClass() {
  QeRxClass* cls = T::desc();
  if (!cls || !cls->constructorFunction()) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->constructorFunction()();
  QeSmartPtr<T> typed = QeSmartPtr<T>::cast(made.get());
  if (!typed) QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, cls);
  return typed;
}

QeDbDataTableImpl* implOf(const QeDbObject* o) { return static_cast<const QeDbDataTable*>(o)->dataImpl(); }

// The DXF group of each cell kind (0 none).
constexpr int kDxfGroupOfKind[] = {0, 93, 40, 3, 10, 331, 360, 350, 340, 330, 71, 11};

bool hasValue(int kind) { return kind >= kDataCellInt32 && kind <= kDataCellVector; }

// A cell's value in the type its column files, else that type's zero: a
// missing cell or one of another type must not leave the record short.
bool holds(const QeDbDataCell* cell, int type) { return cell && cell->value().varType() == type; }
std::int32_t intOf(const QeDbDataCell* c) { return holds(c, QeVariant::kInt32) ? c->getInt32() : 0; }
double doubleOf(const QeDbDataCell* c) { return holds(c, QeVariant::kDouble) ? c->getDouble() : 0.0; }
QeString textOf(const QeDbDataCell* c) { return holds(c, QeVariant::kString) ? c->getString() : QeString(); }
bool boolOf(const QeDbDataCell* c) { return holds(c, QeVariant::kBool) && c->getBool(); }
QeGePoint3d pointOf(const QeDbDataCell* c) {
  return holds(c, QeFieldVariant::kPoint3d) ? c->getPoint() : QeGePoint3d();
}
QeDbObjectId idOf(const QeDbDataCell* c) {
  return holds(c, QeFieldVariant::kObjectId) ? c->getObjectId() : QeDbObjectId();
}

void dwgOutCell(QeDbDwgFiler* f, int kind, const QeDbDataCell* cell) {
  switch (kind) {
    case kDataCellInt32: f->wrInt32(intOf(cell)); break;
    case kDataCellDouble: f->wrDouble(doubleOf(cell)); break;
    case kDataCellString: f->wrString(textOf(cell)); break;
    case kDataCellPoint: f->wrPoint3d(pointOf(cell)); break;
    case kDataCellObjectId:
    case kDataCellHardPointerId: f->wrHardPointerId(idOf(cell)); break;
    case kDataCellHardOwnershipId: f->wrHardOwnershipId(idOf(cell)); break;
    case kDataCellSoftOwnershipId: f->wrSoftOwnershipId(idOf(cell)); break;
    case kDataCellSoftPointerId: f->wrSoftPointerId(idOf(cell)); break;
    case kDataCellBool: f->wrBool(boolOf(cell)); break;
    case kDataCellVector: f->wrVector3d(pointOf(cell).asVector()); break;
    default: break;
  }
}

// Every id read from a drawing file is a plain object id.
void dwgInCell(QeDbDwgFiler* f, int kind, QeDbDataCell& cell) {
  switch (kind) {
    case kDataCellInt32: cell.setInt32(f->rdInt32()); break;
    case kDataCellDouble: cell.setDouble(f->rdDouble()); break;
    case kDataCellString: cell.setString(f->rdString()); break;
    case kDataCellPoint: cell.setPoint(f->rdPoint3d()); break;
    case kDataCellObjectId:
    case kDataCellHardPointerId: cell.setObjectId(f->rdHardPointerId()); break;
    case kDataCellHardOwnershipId: cell.setObjectId(f->rdHardOwnershipId()); break;
    case kDataCellSoftOwnershipId: cell.setObjectId(f->rdSoftOwnershipId()); break;
    case kDataCellSoftPointerId: cell.setObjectId(f->rdSoftPointerId()); break;
    case kDataCellBool: cell.setBool(f->rdBool()); break;
    case kDataCellVector: cell.setVector(f->rdVector3d()); break;
    default: break;
  }
}

void refreshCaches(const QeDbDataTableImpl* p) {
  auto* q = const_cast<QeDbDataTableImpl*>(p);
  q->columnCountCache = static_cast<std::int32_t>(p->columns.size());
  q->rowCountCache = p->numRows();
}

// At most the bits left in the data (filers count whole bytes, rounded
// either way); -1 when the filer cannot tell.
std::int64_t bitsLeft(const QeDbDwgFiler* f) {
  const std::int64_t bytes = f->bytesRemaining();
  return bytes < 0 ? -1 : (bytes + 1) * 8;
}

const QeDbFieldHook kDwgHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbDataTableImpl* p = implOf(o);
      p->flags = f->rdInt16();
      p->columnCountCache = f->rdInt32();
      p->rowCountCache = f->rdInt32();
      p->name = f->rdString();
      p->columns.clear();
      // Counts are checked in bits: a bit-coded zero or a name held in
      // another stream takes less than a byte, so the last column of a full
      // record has fewer bytes left than cells. A column takes at least its
      // kind and name (four bits), every row at least a bit.
      const int columns = qedbFieldCheckedCount(p->columnCountCache, bitsLeft(f), 4);
      const int rows = qedbFieldCheckedCount(p->rowCountCache, columns > 0 ? bitsLeft(f) : -1, 1);
      for (int c = 0; c < columns; ++c) {
        QeDbDataColumnPtr column = makeThroughClass<QeDbDataColumn>();
        const std::int32_t kind = f->rdInt32();
        column->setColumnType(kind);
        column->setColumnName(f->rdString());
        if (hasValue(kind)) qedbFieldCheckedCount(rows, bitsLeft(f), 1);
        for (int r = 0; r < rows; ++r) {
          QeDbDataCellPtr cell = makeThroughClass<QeDbDataCell>();
          dwgInCell(f, kind, *cell);
          column->appendCell(cell);
        }
        p->columns.append(column);
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbDataTableImpl* p = implOf(o);
      refreshCaches(p);
      f->wrInt16(p->flags);
      f->wrInt32(p->columnCountCache);
      f->wrInt32(p->rowCountCache);
      f->wrString(p->name);
      for (const QeDbDataColumnPtr& column : p->columns) {
        const std::int32_t kind = column ? column->columnType() : kDataCellNone;
        f->wrInt32(kind);
        f->wrString(column ? column->columnName() : QeString());
        for (int r = 0; r < p->rowCountCache; ++r)
          dwgOutCell(f, kind, column ? column->getCellAt(r).get() : nullptr);
      }
    }};

// The column under construction is the last one. Of the 92 groups, the
// first sets its kind, each later one starts a new one.
struct ColumnKinds {
  int read;
};

void readDxfGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& walk) {
  QeDbDataTableImpl* p = implOf(o);
  if (p->columns.isEmpty()) p->columns.append(makeThroughClass<QeDbDataColumn>());
  if (code == 92) {
    if (qefw::state<ColumnKinds>(walk).read++ > 0) p->columns.append(makeThroughClass<QeDbDataColumn>());
    p->columns.last()->setColumnType(f->rdInt32());
    return;
  }
  QeDbDataColumn& column = *p->columns.last();
  if (code == 2) {
    column.setColumnName(f->rdStringValue());
    return;
  }
  QeDbDataCellPtr cell = makeThroughClass<QeDbDataCell>();
  switch (code) {
    case 93: cell->setInt32(f->rdInt32()); break;
    case 40: cell->setDouble(f->rdDouble()); break;
    case 3: cell->setString(f->rdStringValue()); break;
    case 10: cell->setPoint(f->rdPoint3d()); break;
    case 71: cell->setBool(f->rdInt16() != 0); break;
    case 11: cell->setVector(f->rdPoint3d().asVector()); break;
    case 331: cell->setObjectId(f->rdObjectId()); break;
    case 360: cell->setHardOwnershipId(f->rdObjectId()); break;
    case 350: cell->setSoftOwnershipId(f->rdObjectId()); break;
    case 340: cell->setHardPointerId(f->rdObjectId()); break;
    case 330: cell->setSoftPointerId(f->rdObjectId()); break;
    default: return;
  }
  column.appendCell(cell);
}

const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    QeDbDataTableImpl* p = implOf(o);
                                    p->columns.clear();
                                    p->columns.append(makeThroughClass<QeDbDataColumn>());
                                    qefw::state<ColumnKinds>(walk) = {};
                                  }};
// Without any 92 group the column under construction is not kept.
const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                     if (qefw::state<ColumnKinds>(walk).read == 0) implOf(o)->columns.clear();
                                   }};

// The columns: each from its type (92) on, with its name (2) and its
// cells' values, whose group says their type.
void writeDxfColumns(const QeDbObject* o, QeDbDxfFiler* f) {
  const QeDbDataTableImpl* p = implOf(o);
  for (const QeDbDataColumnPtr& column : p->columns) {
    const std::int32_t kind = column ? column->columnType() : kDataCellNone;
    f->wrInt32(92, kind);
    f->wrString(2, column ? column->columnName() : QeString());
    if (!column || !hasValue(kind)) continue;
    const int code = kDxfGroupOfKind[kind];
    for (int r = 0; r < column->numCells(); ++r) {
      const QeDbDataCellPtr cell = column->getCellAt(r);
      switch (kind) {
        case kDataCellInt32: f->wrInt32(code, intOf(cell.get())); break;
        case kDataCellDouble: f->wrDouble(code, doubleOf(cell.get())); break;
        case kDataCellString: f->wrString(code, textOf(cell.get())); break;
        case kDataCellPoint: f->wrPoint3d(code, pointOf(cell.get())); break;
        case kDataCellBool: f->wrInt16(code, static_cast<std::int16_t>(boolOf(cell.get()))); break;
        case kDataCellVector: f->wrVector3d(code, pointOf(cell.get()).asVector()); break;
        default: f->wrObjectId(code, idOf(cell.get())); break;
      }
    }
  }
}

struct Columns {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "data table columns";
  static constexpr int kMoreCodes[] = {2, 93, 40, 3, 10, 71, 11, 331, 360, 350, 340, 330};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    readDxfGroup(qefwkind::readObject(w), f, code, w);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    writeDxfColumns(w.object, f);
  }
};

const QeDbFieldHook kDxfCachesHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler*, QeDbFieldWalk&) {
                                     refreshCaches(implOf(o));
                                   }};

#define QEDT_MEMBER(member) QEFW_MEMBER(QeDbDataTable, dataImpl, member)

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbDataTable, QeDbObject, u"AcDbDataTable", makeDataTable)
QEDB_DEFINE_MEMBERS(QeDbDataColumn, QeRxObject, u"QeDbDataColumn", makeDataColumn)
QEDB_DEFINE_MEMBERS(QeDbDataCell, QeRxObject, u"QeDbDataCell", makeDataCell)

// ---------------------------------------------------------------------------
// Cells

QeDbDataCell::QeDbDataCell() = default;
QeDbDataCell::~QeDbDataCell() = default;
QeSmartPtr<QeDbDataCell> QeDbDataCell::createObject() { return makeThroughClass<QeDbDataCell>(); }

void QeDbDataCell::clear() { m_kind = kDataCellNone; }
void QeDbDataCell::setId(const QeDbObjectId& id, std::int32_t kind) {
  m_value.setObjectId(id);
  m_kind = kind;
}
void QeDbDataCell::setSoftPointerId(const QeDbObjectId& id) { setId(id, kDataCellSoftPointerId); }
void QeDbDataCell::setHardPointerId(const QeDbObjectId& id) { setId(id, kDataCellHardPointerId); }
void QeDbDataCell::setSoftOwnershipId(const QeDbObjectId& id) { setId(id, kDataCellSoftOwnershipId); }
void QeDbDataCell::setHardOwnershipId(const QeDbObjectId& id) { setId(id, kDataCellHardOwnershipId); }
void QeDbDataCell::setObjectId(const QeDbObjectId& id) { setId(id, kDataCellObjectId); }
void QeDbDataCell::setVector(const QeGeVector3d& vector) {
  m_value.setPoint3d(QeGePoint3d(vector.x, vector.y, vector.z));
  m_kind = kDataCellVector;
}
void QeDbDataCell::setPoint(const QeGePoint3d& point) {
  m_value.setPoint3d(point);
  m_kind = kDataCellPoint;
}
void QeDbDataCell::setString(const QeString& text) {
  m_value.setString(text);
  m_kind = kDataCellString;
}
void QeDbDataCell::setDouble(double value) {
  m_value.setDouble(value);
  m_kind = kDataCellDouble;
}
void QeDbDataCell::setInt32(std::int32_t value) {
  m_value.setInt32(value);
  m_kind = kDataCellInt32;
}
void QeDbDataCell::setBool(bool value) {
  m_value.setBool(value);
  m_kind = kDataCellBool;
}
void QeDbDataCell::reservedDataCellOperation1() {}
void QeDbDataCell::reservedDataCellOperation2() {}
QeDbObjectId QeDbDataCell::getSoftPointerId() const { return m_value.getObjectId(); }
QeDbObjectId QeDbDataCell::getHardPointerId() const { return m_value.getObjectId(); }
QeDbObjectId QeDbDataCell::getSoftOwnershipId() const { return m_value.getObjectId(); }
QeDbObjectId QeDbDataCell::getHardOwnershipId() const { return m_value.getObjectId(); }
QeDbObjectId QeDbDataCell::getObjectId() const { return m_value.getObjectId(); }
QeGeVector3d QeDbDataCell::getVector() const { return m_value.getPoint3d().asVector(); }
QeGePoint3d QeDbDataCell::getPoint() const { return m_value.getPoint3d(); }
QeString QeDbDataCell::getString() const { return m_value.getString(); }
double QeDbDataCell::getDouble() const { return m_value.getDouble(); }
std::int32_t QeDbDataCell::getInt32() const { return m_value.getInt32(); }
bool QeDbDataCell::getBool() const { return m_value.getBool(); }
std::int32_t QeDbDataCell::kind() const { return m_kind; }

// ---------------------------------------------------------------------------
// Columns

namespace {
// An index of an existing entry of an array.
template <class Array>
bool inside(const Array& array, int index) {
  return index >= 0 && static_cast<std::uint32_t>(index) < array.length();
}
}  // namespace

QeDbDataColumn::QeDbDataColumn() = default;
QeDbDataColumn::~QeDbDataColumn() = default;
QeSmartPtr<QeDbDataColumn> QeDbDataColumn::createObject() { return makeThroughClass<QeDbDataColumn>(); }

int QeDbDataColumn::numCellsPhysicalSize() const { return static_cast<int>(m_cells.physicalLength()); }
int QeDbDataColumn::numCellsGrowSize() const { return m_cells.growLength(); }
void QeDbDataColumn::setNumCellsPhysicalSize(int n) {
  if (n <= numCells()) return;
  m_cells.resize(static_cast<std::uint32_t>(n));
  m_cells.setPhysicalLength(static_cast<std::uint32_t>(n));
}
void QeDbDataColumn::setNumCellsGrowSize(int n) {
  if (n != 0) m_cells.setGrowLength(n);
}
void QeDbDataColumn::setColumnType(std::int32_t kind) { m_kind = kind; }
std::int32_t QeDbDataColumn::columnType() const { return m_kind; }
void QeDbDataColumn::setColumnName(const QeString& name) { m_name = name; }
QeString QeDbDataColumn::columnName() const { return m_name; }
QeDbDataCellPtr QeDbDataColumn::getCellAt(int index) const {
  return inside(m_cells, index) ? m_cells[static_cast<std::uint32_t>(index)] : QeDbDataCellPtr();
}
void QeDbDataColumn::setCellAt(int index, const QeDbDataCellPtr& cell) {
  if (inside(m_cells, index)) m_cells.setAt(static_cast<std::uint32_t>(index), cell);
}
void QeDbDataColumn::appendCell(const QeDbDataCellPtr& cell) { m_cells.append(cell); }
void QeDbDataColumn::insertCellAt(int index, const QeDbDataCellPtr& cell) {
  if (inside(m_cells, index)) m_cells.insertAt(static_cast<std::uint32_t>(index), cell);
}
void QeDbDataColumn::removeCellAt(int index) {
  if (inside(m_cells, index)) m_cells.removeAt(static_cast<std::uint32_t>(index));
}
int QeDbDataColumn::reservedColumnQuery() const { return 0; }
int QeDbDataColumn::numCells() const { return static_cast<int>(m_cells.length()); }

// ---------------------------------------------------------------------------
// The table

int QeDbDataTableImpl::numRows() const { return columns.isEmpty() || !columns[0] ? 0 : columns[0]->numCells(); }

void QeDbDataTableImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  if (version <= QeDbVersion::kAC1009 || (version <= QeDbVersion::kAC1014 && saveArg == 1)) {
    object->erase(true);
    return;
  }
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
}

QeDbDataTable::QeDbDataTable(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbDataTable::~QeDbDataTable() = default;

QeSmartPtr<QeDbDataTable> QeDbDataTable::createObject() { return qedbCreateObject<QeDbDataTable>(); }

namespace {
// Column `index`; eQeInvalidInput when there is none (an entry that holds no
// column counts as none).
QeDbDataColumn& columnAt(const QeDbDataTableImpl* p, int index) {
  if (!inside(p->columns, index) || !p->columns[static_cast<std::uint32_t>(index)]) throw QeError(eQeInvalidInput);
  return *p->columns[static_cast<std::uint32_t>(index)];
}
// Operations over whole rows need a column in every entry.
void checkColumns(const QeDbDataTableImpl* p) {
  for (const QeDbDataColumnPtr& column : p->columns)
    if (!column) throw QeError(eQeInvalidInput);
}
void checkRow(const QeDbDataTableImpl* p, int row) {
  checkColumns(p);
  if (p->columns.isEmpty() || row < 0 || row >= p->numRows()) throw QeError(eQeInvalidInput);
}
void checkRowCells(const QeDbDataTableImpl* p, const QeDbDataCellArray& cells) {
  checkColumns(p);
  if (cells.length() != p->columns.length()) throw QeError(eQeInvalidInput);
}
QeDbDataColumnPtr newColumn(const QeDbDataTableImpl* p, int kind, const QeString& name) {
  QeDbDataColumnPtr column = makeThroughClass<QeDbDataColumn>();
  column->setColumnType(kind);
  column->setColumnName(name);
  for (int r = p->numRows(); r > 0; --r) column->appendCell(makeThroughClass<QeDbDataCell>());
  return column;
}
}  // namespace

int QeDbDataTable::numColumns() const {
  checkOpenForRead();
  return static_cast<int>(dataImpl()->columns.length());
}
int QeDbDataTable::numRows() const {
  checkOpenForRead();
  return dataImpl()->numRows();
}
void QeDbDataTable::setNumRowsPhysicalSize(int n) {
  checkOpenForWrite();
  for (const QeDbDataColumnPtr& column : dataImpl()->columns)
    if (column) column->setNumCellsPhysicalSize(n);
}
void QeDbDataTable::setNumRowsGrowSize(int n) {
  checkOpenForWrite();
  for (const QeDbDataColumnPtr& column : dataImpl()->columns)
    if (column) column->setNumCellsGrowSize(n);
}
int QeDbDataTable::numRowsPhysicalSize() const {
  checkOpenForRead();
  const auto& columns = dataImpl()->columns;
  return columns.isEmpty() || !columns[0] ? 0 : columns[0]->numCellsPhysicalSize();
}
int QeDbDataTable::numRowsGrowSize() const {
  checkOpenForRead();
  const auto& columns = dataImpl()->columns;
  return columns.isEmpty() || !columns[0] ? 0 : columns[0]->numCellsGrowSize();
}
void QeDbDataTable::setNumColsPhysicalSize(int n) {
  if (n < 0) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  auto& columns = dataImpl()->columns;
  columns.resize(static_cast<std::uint32_t>(n));
  columns.setPhysicalLength(static_cast<std::uint32_t>(n));
}
void QeDbDataTable::setNumColsGrowSize(int n) {
  checkOpenForWrite();
  if (n != 0) dataImpl()->columns.setGrowLength(n);
}
int QeDbDataTable::numColsPhysicalSize() const {
  checkOpenForRead();
  return static_cast<int>(dataImpl()->columns.physicalLength());
}
int QeDbDataTable::numColsGrowSize() const {
  checkOpenForRead();
  return dataImpl()->columns.growLength();
}
QeString QeDbDataTable::tableName() const {
  checkOpenForRead();
  return dataImpl()->name;
}
void QeDbDataTable::setTableName(const QeString& name) {
  checkOpenForWrite();
  dataImpl()->name = name;
}
QeDbDataColumnPtr QeDbDataTable::getColumnAt(int index) const {
  checkOpenForRead();
  const auto& columns = dataImpl()->columns;
  return inside(columns, index) ? columns[static_cast<std::uint32_t>(index)] : QeDbDataColumnPtr();
}
QeString QeDbDataTable::getColumnNameAt(int index) const {
  checkOpenForRead();
  return columnAt(dataImpl(), index).columnName();
}
int QeDbDataTable::getColumnTypeAt(int index) const {
  checkOpenForRead();
  return columnAt(dataImpl(), index).columnType();
}
int QeDbDataTable::reservedTableQuery(int) const {
  checkOpenForRead();
  return 0;
}
void QeDbDataTable::appendColumn(int kind, const QeString& name) {
  checkOpenForWrite();
  dataImpl()->columns.append(newColumn(dataImpl(), kind, name));
}
void QeDbDataTable::insertColumnAt(int index, int kind, const QeString& name) {
  checkOpenForWrite();
  if (!inside(dataImpl()->columns, index)) throw QeError(eQeInvalidInput);
  dataImpl()->columns.insertAt(static_cast<std::uint32_t>(index), newColumn(dataImpl(), kind, name));
}
void QeDbDataTable::removeColumnAt(int index) {
  checkOpenForWrite();
  if (!inside(dataImpl()->columns, index)) throw QeError(eQeInvalidInput);
  dataImpl()->columns.removeAt(static_cast<std::uint32_t>(index));
}
void QeDbDataTable::getRowAt(int row, QeDbDataCellArray& cells) const {
  checkOpenForRead();
  checkRow(dataImpl(), row);
  for (const QeDbDataColumnPtr& column : dataImpl()->columns) cells.append(column->getCellAt(row));
}
void QeDbDataTable::setRowAt(int row, const QeDbDataCellArray& cells) {
  checkOpenForWrite();
  checkRow(dataImpl(), row);
  checkRowCells(dataImpl(), cells);
  for (std::uint32_t i = 0; i < cells.length(); ++i) dataImpl()->columns[i]->setCellAt(row, cells[i]);
}
void QeDbDataTable::appendRow(const QeDbDataCellArray& cells) {
  checkOpenForWrite();
  checkRowCells(dataImpl(), cells);
  for (std::uint32_t i = 0; i < cells.length(); ++i) dataImpl()->columns[i]->appendCell(cells[i]);
}
void QeDbDataTable::insertRowAt(int row, const QeDbDataCellArray& cells) {
  checkOpenForWrite();
  checkRow(dataImpl(), row);
  checkRowCells(dataImpl(), cells);
  for (std::uint32_t i = 0; i < cells.length(); ++i) dataImpl()->columns[i]->insertCellAt(row, cells[i]);
}
void QeDbDataTable::removeRowAt(int row) {
  checkOpenForWrite();
  checkRow(dataImpl(), row);
  for (const QeDbDataColumnPtr& column : dataImpl()->columns) column->removeCellAt(row);
}
QeDbDataCellPtr QeDbDataTable::getCellAt(int row, int column) const {
  checkOpenForRead();
  const QeDbDataColumn& c = columnAt(dataImpl(), column);
  if (row < 0 || row >= c.numCells()) throw QeError(eQeInvalidInput);
  return c.getCellAt(row);
}
void QeDbDataTable::setCellAt(int row, int column, const QeDbDataCellPtr& cell) {
  checkOpenForWrite();
  QeDbDataColumn& c = columnAt(dataImpl(), column);
  if (row < 0 || row >= c.numCells()) throw QeError(eQeInvalidInput);
  c.setCellAt(row, cell);
}

const QeDbFieldStepList& QeDbDataTable::dwgFieldList() {
  static const QeDbFieldStep steps[] = {qefw::hook("columns", kDwgHook)};
  static const QeDbFieldStepList list{"AcDbDataTable", steps};
  return list;
}

// Without its marker: the readers and writers below file the one that the
// version asks for.
const QeDbFieldStepList& QeDbDataTable::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::start("columns", kDxfStartHook),
      qefw::hook("counts", kDxfCachesHook),
      qefw::value("flags", T::kInt16, K::kNone, 70, QEDT_MEMBER(flags)),
      qefw::value("column count", T::kInt32, K::kNone, 90, QEDT_MEMBER(columnCountCache)),
      qefw::value("row count", T::kInt32, K::kNone, 91, QEDT_MEMBER(rowCountCache)),
      qefw::value("name", T::kString, K::kNone, 1, QEDT_MEMBER(name)),
      qefw::ofObject<Columns>("columns", 92),
      qefw::finish("columns", kDxfFinishHook),
  };
  static const QeDbFieldStepList list{"DATATABLE", steps};
  return list;
}

namespace {
const char16_t* markerFor(const QeDbFiler* filer) {
  return filer->dwgVersion() > QeDbVersion::kAC1015 ? u"AcDbDataTable" : u"ACDBDATATABLE";
}
}  // namespace

void QeDbDataTable::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbDataTable::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbDataTable::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(markerFor(filer)))) return 0;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbDataTable::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(markerFor(filer)));
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

void qedbDataTableInitClasses() {
  QeDbDataCell::rxInit();
  QeDbDataColumn::rxInit();
  QeDbDataTable::rxInit();
}

void qedbDataTableUninitClasses() {
  QeDbDataTable::rxUninit();
  QeDbDataColumn::rxUninit();
  QeDbDataCell::rxUninit();
}
