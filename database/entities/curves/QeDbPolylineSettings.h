#pragma once
// The host's polyline settings that loading reads: PLINETYPE (2: old 2D
// polylines of files up to R14 become lightweight ones) and PLINECACHE
// (loaded polylines keep their plain vertices in a cache), as the drawing's
// host services keep them (the defaults without a host).

#include <cstdint>

class QeDbDatabase;

struct QeDbPolylineSettings {
  std::int16_t plineType = 2;
  bool plineCache = false;
};

QeDbPolylineSettings qedbPolylineSettings(const QeDbDatabase* db);
