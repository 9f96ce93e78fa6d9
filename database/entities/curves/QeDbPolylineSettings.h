#pragma once
// The host's polyline settings that loading reads: PLINETYPE (2: old 2D
// polylines of files up to R14 become lightweight ones) and PLINECACHE
// (loaded polylines keep their plain vertices in a cache), as the drawing's
// host services keep them; a hook replaces that reading (tests fix it).

#include <cstdint>

class QeDbDatabase;

struct QeDbPolylineSettings {
  std::int16_t plineType = 2;
  bool plineCache = false;
};

using QeDbPolylineSettingsHook = QeDbPolylineSettings (*)(const QeDbDatabase* db);

// Null puts the default back.
void qedbSetPolylineSettingsHook(QeDbPolylineSettingsHook hook);
QeDbPolylineSettingsHook qedbPolylineSettingsHook();
QeDbPolylineSettings qedbPolylineSettings(const QeDbDatabase* db);
