#include "database/text/tables/QeDbDataTable.h"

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

QeDbDataTableImpl* implOf(const QeDbObject* o) { return static_cast<const QeDbDataTable*>(o)->dataImpl(); }

// The DXF group of each cell kind (0 none).
constexpr int kDxfGroupOfKind[] = {0, 93, 40, 3, 10, 331, 360, 350, 340, 330, 71, 11};

bool hasValue(int kind) { return kind >= kDataCellInt32 && kind <= kDataCellVector; }

void dwgOutCell(QeDbDwgFiler* f, int kind, const QeDbDataCell& cell) {
  switch (kind) {
    case kDataCellInt32: f->wrInt32(cell.intValue); break;
    case kDataCellDouble: f->wrDouble(cell.doubleValue); break;
    case kDataCellString: f->wrString(cell.text); break;
    case kDataCellPoint: f->wrPoint3d(cell.point); break;
    case kDataCellObjectId:
    case kDataCellHardPointerId: f->wrHardPointerId(cell.id); break;
    case kDataCellHardOwnershipId: f->wrHardOwnershipId(cell.id); break;
    case kDataCellSoftOwnershipId: f->wrSoftOwnershipId(cell.id); break;
    case kDataCellSoftPointerId: f->wrSoftPointerId(cell.id); break;
    case kDataCellBool: f->wrBool(cell.intValue != 0); break;
    case kDataCellVector: f->wrVector3d(cell.point.asVector()); break;
    default: break;
  }
}

QeDbDataCell dwgInCell(QeDbDwgFiler* f, int kind) {
  QeDbDataCell cell;
  cell.kind = kind;
  switch (kind) {
    case kDataCellInt32: cell.intValue = f->rdInt32(); break;
    case kDataCellDouble: cell.doubleValue = f->rdDouble(); break;
    case kDataCellString: cell.text = f->rdString(); break;
    case kDataCellPoint: cell.point = f->rdPoint3d(); break;
    case kDataCellObjectId:
    case kDataCellHardPointerId: cell.id = f->rdHardPointerId(); break;
    case kDataCellHardOwnershipId: cell.id = f->rdHardOwnershipId(); break;
    case kDataCellSoftOwnershipId: cell.id = f->rdSoftOwnershipId(); break;
    case kDataCellSoftPointerId: cell.id = f->rdSoftPointerId(); break;
    case kDataCellBool: cell.intValue = f->rdBool() ? 1 : 0; break;
    case kDataCellVector: cell.point = QeGePoint3d() + f->rdVector3d(); break;
    default: cell.kind = kDataCellNone; return cell;
  }
  // Every id read from a drawing file is a plain object id.
  if (kind >= kDataCellObjectId && kind <= kDataCellSoftPointerId) cell.kind = kDataCellObjectId;
  return cell;
}

void refreshCaches(const QeDbDataTableImpl* p) {
  auto* q = const_cast<QeDbDataTableImpl*>(p);
  q->columnCountCache = static_cast<std::int32_t>(p->columns.size());
  q->rowCountCache = p->numRows();
}

const QeDbFieldHook kDwgHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbDataTableImpl* p = implOf(o);
      p->flags = f->rdInt16();
      p->columnCountCache = f->rdInt32();
      p->rowCountCache = f->rdInt32();
      p->name = f->rdString();
      p->columns.clear();
      // A column takes at least its kind and name; its cells a bit each.
      const int columns = qedbFieldCheckedCount(p->columnCountCache, f->bytesRemaining(), 1);
      const int rows = qedbFieldCheckedCount(p->rowCountCache, f->bytesRemaining(), 0);
      for (int c = 0; c < columns; ++c) {
        QeDbDataColumn column;
        column.columnKind = f->rdInt32();
        column.columnName = f->rdString();
        if (hasValue(column.columnKind)) qedbFieldCheckedCount(rows, f->bytesRemaining(), 1);
        column.cells.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) column.cells.push_back(dwgInCell(f, column.columnKind));
        p->columns.push_back(std::move(column));
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbDataTableImpl* p = implOf(o);
      refreshCaches(p);
      f->wrInt16(p->flags);
      f->wrInt32(p->columnCountCache);
      f->wrInt32(p->rowCountCache);
      f->wrString(p->name);
      for (const QeDbDataColumn& column : p->columns) {
        f->wrInt32(column.columnKind);
        f->wrString(column.columnName);
        for (int r = 0; r < p->rowCountCache; ++r) {
          const QeDbDataCell empty;
          const QeDbDataCell& cell = r < static_cast<int>(column.cells.size()) ? column.cells[r] : empty;
          dwgOutCell(f, column.columnKind, cell);
        }
      }
    }};

// The column under construction is the last one; walk.integer[0] counts
// the 92 groups: the first sets its kind, each later one starts a new one.
void readDxfGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& walk) {
  QeDbDataTableImpl* p = implOf(o);
  if (p->columns.empty()) p->columns.emplace_back();
  if (code == 92) {
    if (walk.integer[0]++ > 0) p->columns.emplace_back();
    p->columns.back().columnKind = f->rdInt32();
    return;
  }
  QeDbDataColumn& column = p->columns.back();
  if (code == 2) {
    column.columnName = f->rdStringValue();
    return;
  }
  QeDbDataCell cell;
  switch (code) {
    case 93: cell.kind = kDataCellInt32; cell.intValue = f->rdInt32(); break;
    case 40: cell.kind = kDataCellDouble; cell.doubleValue = f->rdDouble(); break;
    case 3: cell.kind = kDataCellString; cell.text = f->rdStringValue(); break;
    case 10: cell.kind = kDataCellPoint; cell.point = f->rdPoint3d(); break;
    case 71: cell.kind = kDataCellBool; cell.intValue = f->rdInt16() != 0 ? 1 : 0; break;
    case 11: cell.kind = kDataCellVector; cell.point = f->rdPoint3d(); break;
    case 331: cell.kind = kDataCellObjectId; cell.id = f->rdObjectId(); break;
    case 360: cell.kind = kDataCellHardOwnershipId; cell.id = f->rdObjectId(); break;
    case 350: cell.kind = kDataCellSoftOwnershipId; cell.id = f->rdObjectId(); break;
    case 340: cell.kind = kDataCellHardPointerId; cell.id = f->rdObjectId(); break;
    case 330: cell.kind = kDataCellSoftPointerId; cell.id = f->rdObjectId(); break;
    default: return;
  }
  column.cells.push_back(std::move(cell));
}

const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    implOf(o)->columns.assign(1, QeDbDataColumn());
                                    walk.integer[0] = 0;
                                  }};
// Without any 92 group the column under construction is not kept.
const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                     if (walk.integer[0] == 0) implOf(o)->columns.clear();
                                   }};

const QeDbFieldHook kDxfColumnsHook{
    nullptr, nullptr, &readDxfGroup, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbDataTableImpl* p = implOf(o);
      for (const QeDbDataColumn& column : p->columns) {
        f->wrInt32(92, column.columnKind);
        f->wrString(2, column.columnName);
        if (!hasValue(column.columnKind)) continue;
        const int code = kDxfGroupOfKind[column.columnKind];
        for (const QeDbDataCell& cell : column.cells) {
          switch (column.columnKind) {
            case kDataCellInt32: f->wrInt32(code, cell.intValue); break;
            case kDataCellDouble: f->wrDouble(code, cell.doubleValue); break;
            case kDataCellString: f->wrString(code, cell.text); break;
            case kDataCellPoint: f->wrPoint3d(code, cell.point); break;
            case kDataCellBool: f->wrInt16(code, static_cast<std::int16_t>(cell.intValue != 0)); break;
            case kDataCellVector: f->wrVector3d(code, cell.point.asVector()); break;
            default: f->wrObjectId(code, cell.id); break;
          }
        }
      }
    }};
const QeDbFieldHook kDxfGroupHook{nullptr, nullptr, &readDxfGroup};

const QeDbFieldHook kDxfCachesHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler*, QeDbFieldWalk&) {
                                     refreshCaches(implOf(o));
                                   }};

#define QEDT_MEMBER(member) QEFW_MEMBER(QeDbDataTable, dataImpl, member)

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbDataTable, QeDbObject, u"AcDbDataTable", makeDataTable, 23, 20, 0x0, u"DATATABLE",
                        u"ObjectDBX Classes", 0x80)

QeDbDataTable::QeDbDataTable(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbDataTable::~QeDbDataTable() = default;

QeSmartPtr<QeDbDataTable> QeDbDataTable::createObject() { return qedbCreateObject<QeDbDataTable>(); }

int QeDbDataTable::numColumns() const {
  checkOpenForRead();
  return static_cast<int>(dataImpl()->columns.size());
}
int QeDbDataTable::numRows() const {
  checkOpenForRead();
  return dataImpl()->numRows();
}
QeString QeDbDataTable::tableName() const {
  checkOpenForRead();
  return dataImpl()->name;
}
void QeDbDataTable::setTableName(const QeString& name) {
  checkOpenForWrite();
  dataImpl()->name = name;
}

namespace {
void checkColumn(const QeDbDataTableImpl* p, int index) {
  if (index < 0 || index >= static_cast<int>(p->columns.size())) throw QeError(eQeInvalidInput);
}
void checkRow(const QeDbDataTableImpl* p, int row) {
  if (p->columns.empty() || row < 0 || row >= p->numRows()) throw QeError(eQeInvalidInput);
}
void checkRowCells(const QeDbDataTableImpl* p, const std::vector<QeDbDataCell>& cells) {
  if (cells.size() != p->columns.size()) throw QeError(eQeInvalidInput);
}
QeDbDataColumn newColumn(const QeDbDataTableImpl* p, int kind, const QeString& name) {
  QeDbDataColumn column;
  column.columnKind = kind;
  column.columnName = name;
  column.cells.resize(static_cast<std::size_t>(p->numRows()));
  return column;
}
}  // namespace

QeString QeDbDataTable::getColumnNameAt(int index) const {
  checkOpenForRead();
  checkColumn(dataImpl(), index);
  return dataImpl()->columns[static_cast<std::size_t>(index)].columnName;
}
int QeDbDataTable::getColumnTypeAt(int index) const {
  checkOpenForRead();
  checkColumn(dataImpl(), index);
  return dataImpl()->columns[static_cast<std::size_t>(index)].columnKind;
}
void QeDbDataTable::appendColumn(int kind, const QeString& name) {
  checkOpenForWrite();
  dataImpl()->columns.push_back(newColumn(dataImpl(), kind, name));
}
void QeDbDataTable::insertColumnAt(int index, int kind, const QeString& name) {
  checkOpenForWrite();
  checkColumn(dataImpl(), index);
  auto& columns = dataImpl()->columns;
  columns.insert(columns.begin() + index, newColumn(dataImpl(), kind, name));
}
void QeDbDataTable::removeColumnAt(int index) {
  checkOpenForWrite();
  checkColumn(dataImpl(), index);
  dataImpl()->columns.erase(dataImpl()->columns.begin() + index);
}
void QeDbDataTable::appendRow(const std::vector<QeDbDataCell>& cells) {
  checkOpenForWrite();
  checkRowCells(dataImpl(), cells);
  for (std::size_t i = 0; i < cells.size(); ++i) dataImpl()->columns[i].cells.push_back(cells[i]);
}
void QeDbDataTable::insertRowAt(int row, const std::vector<QeDbDataCell>& cells) {
  checkOpenForWrite();
  checkRow(dataImpl(), row);
  checkRowCells(dataImpl(), cells);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    auto& column = dataImpl()->columns[i].cells;
    column.insert(column.begin() + row, cells[i]);
  }
}
void QeDbDataTable::removeRowAt(int row) {
  checkOpenForWrite();
  checkRow(dataImpl(), row);
  for (QeDbDataColumn& column : dataImpl()->columns) column.cells.erase(column.cells.begin() + row);
}
QeDbDataCell QeDbDataTable::getCellAt(int row, int column) const {
  checkOpenForRead();
  checkColumn(dataImpl(), column);
  const auto& cells = dataImpl()->columns[static_cast<std::size_t>(column)].cells;
  if (row < 0 || row >= static_cast<int>(cells.size())) throw QeError(eQeInvalidInput);
  return cells[static_cast<std::size_t>(row)];
}
void QeDbDataTable::setCellAt(int row, int column, const QeDbDataCell& cell) {
  checkOpenForWrite();
  checkColumn(dataImpl(), column);
  auto& cells = dataImpl()->columns[static_cast<std::size_t>(column)].cells;
  if (row < 0 || row >= static_cast<int>(cells.size())) throw QeError(eQeInvalidInput);
  cells[static_cast<std::size_t>(row)] = cell;
}

const QeDbFieldList& QeDbDataTable::dwgFieldList() {
  static const QeDbFieldStep steps[] = {qefw::hook("columns", kDwgHook)};
  static const QeDbFieldList list{"AcDbDataTable", steps};
  return list;
}

// Without its marker: the readers and writers below file the one that the
// version asks for.
const QeDbFieldList& QeDbDataTable::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::start("columns", kDxfStartHook),
      qefw::hook("counts", kDxfCachesHook),
      qefw::value("flags", T::kInt16, K::kNone, 70, QEDT_MEMBER(flags)),
      qefw::value("column count", T::kInt32, K::kNone, 90, QEDT_MEMBER(columnCountCache)),
      qefw::value("row count", T::kInt32, K::kNone, 91, QEDT_MEMBER(rowCountCache)),
      qefw::value("name", T::kString, K::kNone, 1, QEDT_MEMBER(name)),
      qefw::hook("columns", kDxfColumnsHook, 92),
      qefw::hook("column name", kDxfGroupHook, 2),
      qefw::hook("integer", kDxfGroupHook, 93),
      qefw::hook("real", kDxfGroupHook, 40),
      qefw::hook("text", kDxfGroupHook, 3),
      qefw::hook("point", kDxfGroupHook, 10),
      qefw::hook("flag", kDxfGroupHook, 71),
      qefw::hook("vector", kDxfGroupHook, 11),
      qefw::hook("object", kDxfGroupHook, 331),
      qefw::hook("hard owned", kDxfGroupHook, 360),
      qefw::hook("soft owned", kDxfGroupHook, 350),
      qefw::hook("hard pointer", kDxfGroupHook, 340),
      qefw::hook("soft pointer", kDxfGroupHook, 330),
      qefw::finish("columns", kDxfFinishHook),
  };
  static const QeDbFieldList list{"DATATABLE", steps};
  return list;
}

namespace {
const char16_t* markerFor(const QeDbFiler* filer) {
  return filer->dwgVersion() > 23 ? u"AcDbDataTable" : u"ACDBDATATABLE";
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
