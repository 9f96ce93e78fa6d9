#pragma once

// The header-variables record of DWG files (R13 and later): every item in
// storage order, each present or not by the file version, read from or
// written to any DWG filer. One walk serves both directions so that reader
// and writer cannot drift apart.

#include "database/core/QeDbHandle.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeString.h"

#include <cstdint>
#include <vector>

class QeAuditInfo;
class QeDbDatabase;
class QeDbDwgFiler;

// Values of the record that the database has no field for: the reserved
// items, the R13-R14 arrow names, the dimension variables while the
// database's dimension block cannot take them, and ids that only the file
// structure needs. The loader keeps one; a writer without one writes the
// values of a new drawing.
struct QeDwgHeaderExtras
{
  double reservedReals[4] = {412148564080.0, 1.0, 1.0, 1.0};
  QeString reservedTexts[4] = {QeString(u"m"), QeString(), QeString(), QeString()};
  int32_t reservedLongs[2] = {0, 0};
  int16_t reservedShort = 0;
  QeDbObjectId reservedId;           // up to AC1015: the current viewport-entity record
  QeDbObjectId reservedDictionaryId; // AC1027 on
  // The dimension values and texts A and B of AC1024 on.
  double dimValueA = 0.0;
  double dimValueB = 0.0;
  QeString dimTextA;
  QeString dimTextB;
  // DIMBLK, DIMBLK1, DIMBLK2 by name (files up to AC1014), resolved to
  // block ids once the tables are loaded.
  QeString arrowNames[3];
  QeDbObjectId paperSpaceId;
  QeDbHandle handseed;
  // Dimension variables by DXF group code that the database did not take.
  std::vector<QeResBufPtr> dimVars;

  // The kept dimension variable of that code, null when none.
  const QeResBuf* dimVar(int groupCode) const;
  void setDimVar(QeResBuf* value);
};

// Reads the record from the filer into the database (the filer's own when
// null). Values go straight into the header storage: no notification, no
// undo, no check. `pExtras` receives what the database cannot hold.
void readHeaderVariables(QeDbDwgFiler* pFiler, QeDwgHeaderExtras* pExtras = nullptr, QeDbDatabase* pDb = nullptr);

// Writes the record for the filer's version and filer type: id and purge
// filers get the references only (with the font table after the text-style
// table); only file filers get HANDSEED.
void writeHeaderVariables(QeDbDwgFiler* pFiler, const QeDwgHeaderExtras* pExtras = nullptr,
                          QeDbDatabase* pDb = nullptr);

// The factor that turns a length in INSUNITS `from` into `to`; 1.0 when
// either lies outside 1 to 20.
double unitsConversionFactor(int from, int to);

// The larger, as unsigned 64-bit values, of the HANDSEED read and the handle
// tree's next handle.
QeDbHandle effectiveHandseed(QeDbDatabase* pDb);

// One header value outside its range, as the header audit reports it:
// counts the error, reports it, and when the audit fixes, counts the fix
// and stores the default.
template <class T>
void reportBadHeaderValue(QeAuditInfo* pInfo, const QeString& name, const QeString& valueText,
                          const QeString& validation, const QeString& defaultText, T& storage, const T& defaultValue);
void reportBadHeaderValueText(QeAuditInfo* pInfo, const QeString& name, const QeString& valueText,
                              const QeString& validation, const QeString& defaultText, bool& fixIt);

template <class T>
void reportBadHeaderValue(QeAuditInfo* pInfo, const QeString& name, const QeString& valueText,
                          const QeString& validation, const QeString& defaultText, T& storage, const T& defaultValue)
{
  bool fix = false;
  reportBadHeaderValueText(pInfo, name, valueText, validation, defaultText, fix);
  if (fix)
    storage = defaultValue;
}

// The loaders that keep the values of the record the database cannot hold.
class QeDwgHeaderExtrasHolder
{
public:
  virtual ~QeDwgHeaderExtrasHolder() = default;
  virtual QeDwgHeaderExtras* headerExtras() = 0;
};

class QeDwgInController;
// The header reader of the DWG loaders: reads the record into the
// controller's database (the extras into the controller when it holds
// them) and hands the R13-R14 arrow names to the controller.
void qeDwgReadHeaderForLoader(QeDwgInController* pController, QeDbDwgFiler* pFiler);
// Makes it the loaders' header reader.
void qeDwgInstallHeaderVariablesReader();
