#pragma once
// The dimension-style table and its records as far as the drawing database
// keeps them: the table with the list of styles it points at, and records
// that carry their name and flags and keep the rest of their data whole so
// that a drawing written back holds it unchanged.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbPlaceholderData.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"

class QeDbDimStyleTableImpl : public QeDbSymbolTableImpl {
public:
  QeDbDimStyleTableImpl();
  // The styles the table points at besides its records (DXF 340, after 71
  // with their count); files of release 2000 and later hold them.
  std::vector<QeDbObjectId> styleIds;
};

class QeDbDimStyleTableObject : public QeDbSymbolTableT<QeDbDimStyleTable> {
public:
  explicit QeDbDimStyleTableObject(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbDimStyleTable>(impl) {}
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  std::vector<QeDbObjectId> styleIds() const;
};

class QeDbDimStyleRecordImpl : public QeDbSymbolTableRecordImpl {
public:
  // The fields after the record base, as the file gave them.
  QeDbPlaceholderData kept;
};

class QeDbDimStyleRecordObject : public QeDbSymbolTableRecordT<QeDbDimStyleTableRecord> {
public:
  explicit QeDbDimStyleRecordObject(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbDimStyleTableRecord>(impl) {}
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override { return qedbrecord::readDxfR12Fields(this, filer); }

  const QeDbPlaceholderData& keptData() const;
};

// Registered applications: release 14 and later files hold one byte after
// the record base (DXF has no group for it); it is kept for writing back.
class QeDbRegAppRecordObject : public QeDbSymbolTableRecordT<QeDbRegAppTableRecord> {
public:
  explicit QeDbRegAppRecordObject(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbRegAppTableRecord>(impl) {}
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override { return qedbrecord::readDxfOwnFields(this, filer); }
  int readDxfR12Fields(QeDbDxfFiler* filer) override { return qedbrecord::readDxfR12Fields(this, filer); }

  std::uint8_t trailingByte() const;
};
