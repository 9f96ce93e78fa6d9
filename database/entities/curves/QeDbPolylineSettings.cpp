#include "database/entities/curves/QeDbPolylineSettings.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"

namespace {
// PLINETYPE and PLINECACHE as the host services of the drawing keep them.
QeDbPolylineSettings defaultSettings(const QeDbDatabase* db) {
  QeDbPolylineSettings settings;
  if (const QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
    settings.plineType = host->getPLINETYPE();
    settings.plineCache = host->getPLINECACHE() != 0;
  }
  return settings;
}
QeDbPolylineSettingsHook g_settings = &defaultSettings;
}  // namespace

void qedbSetPolylineSettingsHook(QeDbPolylineSettingsHook hook) { g_settings = hook ? hook : &defaultSettings; }
QeDbPolylineSettingsHook qedbPolylineSettingsHook() { return g_settings; }
QeDbPolylineSettings qedbPolylineSettings(const QeDbDatabase* db) { return g_settings(db); }
