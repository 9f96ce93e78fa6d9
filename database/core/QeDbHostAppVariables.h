#pragma once

// Settings of the host application that drawings do not store, one value
// per host services object. The host stores whatever it is given; range
// checks and notifications belong to the system-variable layer.

#include <cstdint>

#include "kernel/QeString.h"

// X(type, name, default), in the order of the host interface's accessors.
// Booleans are one byte.
#define QEDB_HOST_APP_VARIABLES(X)                  \
  X(uint8_t, ATTREQ, 1)                           \
  X(uint8_t, ATTDIA, 0)                           \
  X(uint8_t, BLIPMODE, 0)                         \
  X(uint8_t, DELOBJ, 1)                           \
  X(uint8_t, FILEDIA, 1)                          \
  X(int16_t, COORDS, 1)                           \
  X(int16_t, DRAGMODE, 2)                         \
  X(int16_t, OSMODE, 37)                          \
  X(uint8_t, PICKFIRST, 1)                        \
  X(int16_t, PICKBOX, 3)                          \
  X(int16_t, PICKADD, 2)                          \
  X(int16_t, PICKSTYLE, 1)                        \
  X(double, LWDISPSCALE, 0.55)                    \
  X(int32_t, LWDEFAULT, 25)                       \
  X(QeString, FONTALT, u"simplex.shx")            \
  X(int16_t, PLINETYPE, 2)                        \
  X(uint8_t, SAVEROUNDTRIP, 1)                    \
  X(int32_t, PROXYSHOW, 1)                        \
  X(uint8_t, TEXTFILL, 1)                         \
  X(int16_t, GRIPHOVER, 3)                        \
  X(int16_t, GRIPOBJLIMIT, 100)                   \
  X(int16_t, GRIPTIPS, 1)                         \
  X(int16_t, HPASSOC, 1)                          \
  X(QeString, LOCALROOTPREFIX, u"")               \
  X(int16_t, LOGFILEMODE, 0)                      \
  X(int32_t, MAXHATCHDENSITY, 1000000)            \
  X(int16_t, FIELDDISPLAY, 1)                     \
  X(double, R12SaveDeviation, 0.0)                \
  X(int16_t, R12SaveAccuracy, 8)                  \
  X(int16_t, AcisSaveAsMode, 0)                   \
  X(uint8_t, AcisProxyMode, 1)                    \
  X(int16_t, UCSVIEW, 1)                          \
  X(uint8_t, SAVEDWGCHECKSUM, 1)                  \
  X(int16_t, GRIPBLOCK, 0)                        \
  X(int16_t, GRIPCOLOR, 160)                      \
  X(int16_t, GRIPDYNCOLOR, 140)                   \
  X(int16_t, GRIPHOT, 1)                          \
  X(int16_t, GRIPS, 1)                            \
  X(int16_t, GRIPSIZE, 5)                         \
  X(int16_t, SAVEFIDELITY, 1)                     \
  X(uint8_t, DWFOSNAP, 1)                         \
  X(uint8_t, DGNOSNAP, 1)                         \
  X(int16_t, THUMBSIZE, 3)                        \
  X(int16_t, PUBLISHHATCH, 1)                     \
  X(int16_t, OPENPARTIAL, 1)                      \
  X(double, DGNIMPORTMAX, 0.0)                    \
  X(uint8_t, PDFOSNAP, 1)                         \
  X(int16_t, XFADECTL, 50)                        \
  X(int16_t, POINTCLOUDAUTOUPDATE, 1)             \
  X(int16_t, POINTCLOUDBOUNDARY, 1)               \
  X(int16_t, POINTCLOUDDENSITY, 15)               \
  X(int16_t, POINTCLOUDLOCK, 0)                   \
  X(int32_t, POINTCLOUDPOINTMAX, 1500000)         \
  X(int16_t, POINTCLOUDRTDENSITY, 5)              \
  X(uint8_t, PLINECACHE, 0)                       \
  X(uint8_t, DxfTextAdjustAlignment, 0)           \
  X(uint8_t, RecomputeDimBlocksRequired, 1)
