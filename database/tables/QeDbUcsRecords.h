#pragma once
// Named coordinate systems ("UCS" records, with the origins of their
// orthographic views) and the headers of paper-space viewport entities
// ("VX_TABLE_RECORD": whether the viewport is on, and which it is).

#include <cstdint>
#include <functional>
#include <vector>

#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

struct QeDbFieldStepList;

struct QeDbUcsOrthoOrigin {
  std::int16_t type = 0;
  QeGePoint3d origin;
  bool operator==(const QeDbUcsOrthoOrigin& other) const { return type == other.type && origin == other.origin; }
};

class QeDbUCSTableRecordImpl : public QeDbSymbolTableRecordImpl {
public:
  QeGePoint3d m_origin;
  QeGeVector3d m_xAxis{1.0, 0.0, 0.0};
  QeGeVector3d m_yAxis{0.0, 1.0, 0.0};
  std::int16_t m_orthographicViewType = 0;
  double m_elevation = 0.0;
  QeDbObjectId m_baseUcsId;
  QeDbObjectId m_namedUcsId;
  std::vector<QeDbUcsOrthoOrigin> m_orthographicOrigins;
};

class QeDbUCSTableRecord : public QeDbSymbolTableRecordT<QeDbSymbolTableRecord> {
  QE_RX_DECLARE_MEMBERS(QeDbUCSTableRecord)
public:
  static QeSmartPtr<QeDbUCSTableRecord> createObject() { return qedbCreateObject<QeDbUCSTableRecord>(); }
  explicit QeDbUCSTableRecord(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbSymbolTableRecord>(impl) {}
  QeDbUCSTableRecordImpl* ucsImpl() const { return static_cast<QeDbUCSTableRecordImpl*>(impl()); }

  QeGePoint3d origin() const;
  QeGeVector3d xAxis() const;
  QeGeVector3d yAxis() const;
  double elevation() const;
  std::int16_t orthographicViewType() const;
  // The origin kept for an orthographic view type, else the origin.
  QeGePoint3d orthographicOrigin(std::int16_t viewType) const;
  int numOrthographicOrigins() const;
  // eQeInvalidIndex past the end.
  const QeDbUcsOrthoOrigin& orthographicOriginAt(int index) const;
  void setAxes(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis);
  void setOrthographicOrigin(std::int16_t viewType, const QeGePoint3d& origin);
  void setOrthographicViewType(std::int16_t viewType, const QeDbObjectId& baseUcs);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;
};

class QeDbVXTableRecordImpl : public QeDbSymbolTableRecordImpl {
public:
  // After a load: the viewport is turned on when the record is active,
  // off otherwise (a null or unopenable viewport is left alone; an object
  // of another class raises eQeNotThatKindOfClass).
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  QeDbObjectId m_viewportId;
  QeDbObjectId m_hardRefId;
};

class QeDbVXTableRecord : public QeDbSymbolTableRecordT<QeDbSymbolTableRecord> {
  QE_RX_DECLARE_MEMBERS(QeDbVXTableRecord)
public:
  static QeSmartPtr<QeDbVXTableRecord> createObject() { return qedbCreateObject<QeDbVXTableRecord>(); }
  explicit QeDbVXTableRecord(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbSymbolTableRecord>(impl) {}
  QeDbVXTableRecordImpl* vxImpl() const { return static_cast<QeDbVXTableRecordImpl*>(impl()); }

  // Bit 0 of the record flags.
  bool isActive() const;
  void setActive(bool active);
  QeDbObjectId viewportId() const;
  void setViewportId(const QeDbObjectId& id);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
};

// The viewport-entity table: its first record goes in as it is, the second
// through the ordinary named add (as "1" when it has no name), every later
// one appended as it is.
class QeDbVXTableObject : public QeDbSymbolTableT<QeDbVXTable> {
public:
  explicit QeDbVXTableObject(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbVXTable>(impl) {}
  QeDbObjectId add(QeDbSymbolTableRecord* record) override;
};

using QeDbUCSTableRecordPtr = QeSmartPtr<QeDbUCSTableRecord>;
using QeDbVXTableRecordPtr = QeSmartPtr<QeDbVXTableRecord>;

void qedbUcsRecordsInitClasses();
void qedbUcsRecordsUninitClasses();

class QeAuditInfo;
class QeDbDatabase;
class QeDbSymbolTable;
// A table whose record `name` must exist and be its first item: a missing
// record is reported with `missingMessage` and, when fixing, made by
// `create`; one elsewhere is reported with `indexMessage` (its position) and
// swapped to the front. Each counts one error.
void qedbAuditFirstRecord(QeDbObject* table, const QeString& name, int missingMessage, int indexMessage,
                          const std::function<void(QeDbSymbolTable*)>& create, QeAuditInfo* auditInfo, bool fixing);
// The layer table's class: the symbol table's audit, then layer "0".
QeRxObjectPtr qedbNewLayerTable();
// The registered-application table holds "ACAD", as its first record:
// each rule broken counts one error; repaired when the audit information
// fixes (always without one).
void qedbEnsureAcadRegApp(QeDbDatabase* db, QeAuditInfo* auditInfo);
