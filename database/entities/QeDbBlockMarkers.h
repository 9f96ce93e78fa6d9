#pragma once
// The markers that bracket a block record's entities in the files: the
// block begin ("BLOCK") carries the record's own data in DXF (name, flags,
// base point, external-reference path, description) and anonymous names in
// DWG; the block end ("ENDBLK") carries nothing of its own. Reading a begin
// finds or makes its record and hands it these data.

#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"

class QeDbBlockTableRecord;
struct QeDbFieldStepList;

class QeDbBlockBeginImpl : public QeDbEntityImpl {
public:
  // An anonymous name read from a DWG file while its loader names the
  // records afterwards.
  QeString m_pendingName;
  // The record's data as the marker files them: gathered from the record
  // before writing, handed to it once read.
  struct RecordData {
    QeString name;
    QeString path;
    QeString description;
    QeGePoint3d base;
    std::int16_t flags = 0;
    // Group 71: the record's external reference is unloaded.
    bool unloaded = false;
  };
  mutable RecordData m_record;
  // Read into a drawing that has its blocks already: a block of a name
  // there joins that block's record.
  bool m_joinsExisting = false;
  // Read from a file by its loader: a space whose begin is one of these
  // has had its block from the file.
  bool m_readFromFile = false;
};

class QeDbBlockBegin : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbBlockBegin)
public:
  ~QeDbBlockBegin() override;
  static QeSmartPtr<QeDbBlockBegin> createObject();

  QeDbBlockBeginImpl* beginImpl() const { return static_cast<QeDbBlockBeginImpl*>(impl()); }
  QeString pendingName() const { return beginImpl()->m_pendingName; }

  // eQeInvalidExtents.
  int geomExtentsImpl(QeGeExtents3d& extents) const override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  // An engine error while reading erases the marker: eQeWasErased.
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();

protected:
  explicit QeDbBlockBegin(QeDbObjectImpl* impl);
};

class QeDbBlockEnd : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbBlockEnd)
public:
  ~QeDbBlockEnd() override;
  static QeSmartPtr<QeDbBlockEnd> createObject();

  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbBlockEnd(QeDbObjectImpl* impl);
};

void qedbBlockMarkersInitClasses();
void qedbBlockMarkersUninitClasses();
