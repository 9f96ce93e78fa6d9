#include "database/entities/curves/QeDbPolylineSettings.h"

namespace {
QeDbPolylineSettings defaultSettings(const QeDbDatabase*) { return QeDbPolylineSettings(); }
QeDbPolylineSettingsHook g_settings = &defaultSettings;
}  // namespace

void qedbSetPolylineSettingsHook(QeDbPolylineSettingsHook hook) { g_settings = hook ? hook : &defaultSettings; }
QeDbPolylineSettingsHook qedbPolylineSettingsHook() { return g_settings; }
QeDbPolylineSettings qedbPolylineSettings(const QeDbDatabase* db) { return g_settings(db); }
