#pragma once
// The header variables the database core reads for units and the UCS,
// stored plainly. The header-variable code gives them their checks,
// notifications and undo records.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

struct QeDbHeaderUnits {
  std::int16_t lunits = 2;
  std::int16_t luprec = 4;
  std::int16_t aunits = 0;
  std::int16_t auprec = 0;
  std::int16_t unitmode = 0;
  double angbase = 0.0;
  bool angdir = false;
  bool tilemode = true;
  std::int16_t measurement = 0;
  QeGePoint3d ucsorg{0.0, 0.0, 0.0};
  QeGeVector3d ucsxdir{1.0, 0.0, 0.0};
  QeGeVector3d ucsydir{0.0, 1.0, 0.0};
};
