/*
 * Takes the two polyline settings from the drawing's host services, or leaves the structure's
 * defaults without a database or host.
 */
#include "database/entities/curves/QeDbPolylineSettings.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"

QeDbPolylineSettings qedbPolylineSettings(const QeDbDatabase* db) {
  QeDbPolylineSettings settings;
  if (const QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
    settings.plineType = host->getPLINETYPE();
    settings.plineCache = host->getPLINECACHE() != 0;
  }
  return settings;
}
