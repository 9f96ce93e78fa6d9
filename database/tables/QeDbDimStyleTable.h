#pragma once
// The dimension-style table with the list of styles it points at (the
// records are the dimensions library's), and the registered-application
// records.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"

class QeDbDimStyleTableImpl : public QeDbSymbolTableImpl {
public:
  QeDbDimStyleTableImpl();
  // The styles the table points at besides its records (DXF 340, after 71
  // with their count); files of release 2000 and later hold them.
  std::vector<QeDbObjectId> styleIds;
  // Where the next DXF 340 goes (a 71 may have sized the list first).
  std::size_t dxfNextStyle = 0;
};

class QeDbDimStyleTableObject : public QeDbSymbolTableT<QeDbDimStyleTable> {
public:
  explicit QeDbDimStyleTableObject(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbDimStyleTable>(impl) {}
  // Also lists the record's id, once.
  QeDbObjectId add(QeDbSymbolTableRecord* record) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  std::vector<QeDbObjectId> styleIds() const;
};

// A new dimension-style record (the class lives with the dimensions).
QeRxObjectPtr qedbNewDimStyleRecord();

// Registered applications: release 14 and later files hold one byte after
// the record base (DXF has no group for it); it is kept for writing back.
class QeDbRegAppRecordObject : public QeDbSymbolTableRecordT<QeDbRegAppTableRecord> {
public:
  explicit QeDbRegAppRecordObject(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbRegAppTableRecord>(impl) {}
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override { return qedbrecord::readDxfOwnFields(this, filer); }
  int readDxfR12Fields(QeDbDxfFiler* filer) override { return qedbrecord::readDxfR12Fields(this, filer); }
  // The drawing's own application "ACAD" stays: eQeCantBeErased.
  int onErase(bool erasing) override;

  std::uint8_t trailingByte() const;
};
