/*
 * Reads and writes a table's grid of per-cell geometry in DWG and DXF. The field list hands the
 * grid to one hook, which has a reader and a writer for each format. Both readers take the row and
 * column counts first, check them, size the grid through resizeGrid, then fill it row by row. Both
 * writers walk the same nested vectors in the same order, so a change to one side's sequence needs
 * the same change on the other.
 */
#include "database/text/tables/QeDbTableGeometry.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/text/tables/QeCellStyle.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

QeRxObjectPtr makeTableGeometry() {
  QeSmartPtr<QeDbTableGeometry> geometry =
      QeObjectWithImpl<QeDbTableGeometry, QeDbTableGeometryImpl>::createInstance();
  return QeRxObjectPtr(geometry.get());
}

QeDbTableGeometryImpl* implOf(const QeDbObject* o) { return static_cast<const QeDbTableGeometry*>(o)->geometryImpl(); }

// The cells of a grid, each taking at least `minBytes` of what remains.
void checkGrid(std::int32_t rows, std::int32_t columns, std::int64_t bytesLeft, int minBytes) {
  // Signs are tested before the product, since two negative counts would multiply to a plausible
  // positive one: -2 by -3 gives 6.
  if (rows < 0 || columns < 0) throw QeError(eQeEndOfFile);
  // Widened to 64 bits first: 70000 by 70000 is 4.9 billion, beyond a 32-bit integer.
  qedbFieldCheckedCount(static_cast<std::int64_t>(rows) * columns, bytesLeft, minBytes);
}

// contentCount and contents are separate public fields and may disagree, so the writers go through
// this check and throw instead of reading past the vector.
const QeContentGeometry& contentAt(const QeTableCellGeometry& cell, int index) {
  if (index < 0 || index >= static_cast<int>(cell.contents.size())) throw QeError(eQeInvalidIndex);
  return cell.contents[static_cast<std::size_t>(index)];
}

const QeDbFieldHook kDwgGridHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbTableGeometryImpl* p = implOf(o);
      p->numRows = f->rdInt32();
      p->numColumns = f->rdInt32();
      // The stored cell total is consumed only to keep the stream in step; the grid is sized from
      // rows and columns.
      f->rdInt32();
      // Has to come before resizeGrid, so that a corrupt count is refused before memory is
      // allocated for it.
      checkGrid(p->numRows, p->numColumns, f->bytesRemaining(), 1);
      p->resizeGrid();
      for (auto& row : p->rows)
        for (QeTableCellGeometry& cell : row) {
          cell.flags = f->rdInt32();
          cell.firstReal = f->rdDouble();
          cell.secondReal = f->rdDouble();
          cell.objectId = f->rdSoftPointerId();
          cell.contentCount = qeTableDwgCount(f, 2);
          cell.contents.assign(static_cast<std::size_t>(cell.contentCount), QeContentGeometry());
          // The trailing integer that dwgIn returns is dropped here.
          for (QeContentGeometry& content : cell.contents) content.dwgIn(f);
        }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbTableGeometryImpl* p = implOf(o);
      f->wrInt32(p->numRows);
      f->wrInt32(p->numColumns);
      f->wrInt32(p->numRows * p->numColumns);
      for (const auto& row : p->rows)
        for (const QeTableCellGeometry& cell : row) {
          f->wrInt32(cell.flags);
          f->wrDouble(cell.firstReal);
          f->wrDouble(cell.secondReal);
          f->wrSoftPointerId(cell.objectId);
          f->wrInt32(cell.contentCount);
          for (int i = 0; i < cell.contentCount; ++i) contentAt(cell, i).dwgOut(f);
        }
    }};

// Reads one content record up to a group 95 holding 0; a 95 with another value does not end it.
// Groups may come in any order, and a real whose group is absent keeps its 0.0.
void readDxfContent(QeDbDxfFiler* f, QeContentGeometry& content) {
  while (!qeTableDxfAtEnd(f)) {
    switch (f->nextItem()) {
      case 10: content.firstVector = f->rdVector3d(); break;
      case 11: content.secondVector = f->rdVector3d(); break;
      case 43: content.real1 = f->rdDouble(); break;
      case 44: content.real2 = f->rdDouble(); break;
      case 45: content.real3 = f->rdDouble(); break;
      case 46: content.real4 = f->rdDouble(); break;
      case 95:
        if (f->rdInt32() == 0) return;
        break;
      default: break;
    }
  }
}

// Group 94 has to be the cell's last own group: its content records follow at once, and the return
// there leaves the next cell's groups unread.
void readDxfCell(QeDbDxfFiler* f, QeTableCellGeometry& cell) {
  while (!qeTableDxfAtEnd(f)) {
    switch (f->nextItem()) {
      case 93: cell.flags = f->rdInt32(); break;
      case 40: cell.firstReal = f->rdDouble(); break;
      case 41: cell.secondReal = f->rdDouble(); break;
      case 330: cell.objectId = f->rdObjectId(); break;
      case 94:
        cell.contentCount = qeTableDxfCount(f, f->rdInt32());
        cell.contents.assign(static_cast<std::size_t>(cell.contentCount), QeContentGeometry());
        for (QeContentGeometry& content : cell.contents) readDxfContent(f, content);
        return;
      default: break;
    }
  }
}

// Groups 90 and 91 must precede 92, because 92 sizes the grid from them and then consumes the
// cells itself. With 2 rows and 3 columns it calls readDxfCell six times.
void readDxfGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
  QeDbTableGeometryImpl* p = implOf(o);
  switch (code) {
    case 90: p->numRows = f->rdInt32(); return;
    case 91: p->numColumns = f->rdInt32(); return;
    case 92:
      f->rdInt32();
      if (p->numRows < 0 || p->numColumns < 0) throw QeError(eQeBadDxfSequence);
      qeTableDxfCount(f, static_cast<std::int64_t>(p->numRows) * p->numColumns);
      p->resizeGrid();
      for (auto& row : p->rows)
        for (QeTableCellGeometry& cell : row) readDxfCell(f, cell);
      return;
    default: return;
  }
}

// The cells whole: after the rows and columns in DWG, after their groups in
// DXF.
const QeDbFieldHook kGridHook{
    kDwgGridHook.dwgIn, kDwgGridHook.dwgOut, &readDxfGroup, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbTableGeometryImpl* p = implOf(o);
      // Computed from the counts, while the loops below follow the vectors, so the two must agree.
      f->wrInt32(92, p->numRows * p->numColumns);
      for (const auto& row : p->rows)
        for (const QeTableCellGeometry& cell : row) {
          f->wrInt32(93, cell.flags);
          f->wrDouble(40, cell.firstReal);
          f->wrDouble(41, cell.secondReal);
          f->wrObjectId(330, cell.objectId);
          f->wrInt32(94, cell.contentCount);
          for (int i = 0; i < cell.contentCount; ++i) {
            const QeContentGeometry& content = contentAt(cell, i);
            f->wrVector3d(10, content.firstVector);
            f->wrVector3d(11, content.secondVector);
            f->wrDouble(43, content.real1);
            f->wrDouble(44, content.real2);
            f->wrDouble(45, content.real3);
            f->wrDouble(46, content.real4);
            // Closes the record; readDxfContent returns on this zero and would otherwise run on
            // into the following one.
            f->wrInt32(95, 0);
          }
        }
    }};

}  // namespace

// The sequence is the stored layout, and dwgIn must read the same fields in the same order.
void QeContentGeometry::dwgOut(QeDbDwgFiler* filer) const {
  filer->wrVector3d(firstVector);
  filer->wrVector3d(secondVector);
  filer->wrDouble(real1);
  filer->wrDouble(real2);
  filer->wrDouble(real3);
  filer->wrDouble(real4);
  filer->wrInt32(0);
}

std::int32_t QeContentGeometry::dwgIn(QeDbDwgFiler* filer) {
  firstVector = filer->rdVector3d();
  secondVector = filer->rdVector3d();
  real1 = filer->rdDouble();
  real2 = filer->rdDouble();
  real3 = filer->rdDouble();
  real4 = filer->rdDouble();
  return filer->rdInt32();
}

// Replaces every cell, so nothing from an earlier read survives. Counts must not be negative, as
// the cast would turn -1 into a huge size; both readers test this beforehand.
void QeDbTableGeometryImpl::resizeGrid() {
  rows.assign(static_cast<std::size_t>(numRows),
              std::vector<QeTableCellGeometry>(static_cast<std::size_t>(numColumns)));
}

QEDB_DEFINE_MEMBERS(QeDbTableGeometry, QeDbObject, u"AcDbTableGeometry", makeTableGeometry)

QeDbTableGeometry::QeDbTableGeometry(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbTableGeometry::~QeDbTableGeometry() = default;

QeSmartPtr<QeDbTableGeometry> QeDbTableGeometry::createObject() { return qedbCreateObject<QeDbTableGeometry>(); }

#define GEOMETRY(member) QEFW_MEMBER(QeDbTableGeometry, geometryImpl, member)
const QeDbDescribedFields& qedbTableGeometryFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // Rows and columns are listed for DXF only, because in DWG the hook reads and writes them
  // itself. They stand before the hook, whose group 92 depends on them.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbTableGeometry"),
      qefw::only(kQeDbFieldDxf, qefw::value("rows", T::kInt32, K::kBL, 90, GEOMETRY(numRows))),
      qefw::only(kQeDbFieldDxf, qefw::value("columns", T::kInt32, K::kBL, 91, GEOMETRY(numColumns))),
      qefw::hook("cells", kGridHook, 92),
  };
  static const QeDbDescribedFields fields({"AcDbTableGeometry", "TABLEGEOMETRY", entries});
  return fields;
}
#undef GEOMETRY
