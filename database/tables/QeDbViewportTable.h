#pragma once
// The viewport table: names may repeat; the first "*Active" record in item
// order is the active viewport.

#include "database/tables/QeDbSymbolTableImpl.h"
#include "geometry/QeGePoint2d.h"

// The part of a viewport record the table reads: its corners. The viewport
// record's own implementation derives from it.
class QeDbViewportTableRecordImpl : public QeDbSymbolTableRecordImpl {
public:
  QeGePoint2d lowerLeftCorner{0.0, 0.0};
  QeGePoint2d upperRightCorner{1.0, 1.0};
};

class QeDbViewportTableImpl : public QeDbSymbolTableImpl {
public:
  QeDbViewportTableImpl() : QeDbSymbolTableImpl(&QeDbViewportTableRecord::desc, u"VPORT", false) {}
  // Files of releases 14 to 2004 cannot hold the lighting and display
  // settings of a viewport: they travel per configuration in the round-trip
  // data of the table.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
};

// Closing a modified table while model space is current hands the active
// viewport's coordinate system over to the database.
class QeDbViewportTableObject : public QeDbSymbolTableT<QeDbViewportTable> {
public:
  explicit QeDbViewportTableObject(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbViewportTable>(impl) {}
  void onClose() override;
};

// The active viewport's coordinate system becomes the database's (its
// elevation, then the current UCS); when that changed the UCS, viewports
// that follow it are turned to it unless keepViews. The table is the
// record's owner (opened here when null).
void qedbApplyActiveUcs(QeDbObject* record, bool keepViews, const QeDbSymbolTable* table = nullptr);

// The first live "*Active" record in item order; null when none.
QeDbObjectId qedbViewportTableFindActiveRecordId(const QeDbSymbolTable* table);
// Makes the record the first in item order (eQeKeyNotFound when the
// table does not list it).
void qedbViewportTableMakeActiveRecord(QeDbSymbolTable* table, const QeDbObjectId& id);
// "VTR_%04.3f_%04.3f_%04.3f_%04.3f_" of the corners, with periods whatever
// the locale.
QeString qedbViewportConfigurationName(const QeDbSymbolTableRecord* record);
// The viewport table's own DXF reader: no duplicate test, no dropping of
// dependent records.
int qedbReadViewportTableDxf(QeDbSymbolTable* table, QeDbDxfFiler* filer, const QeDbDxfObjectReader& readObject);
