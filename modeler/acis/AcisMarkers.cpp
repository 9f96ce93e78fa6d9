/*
 * Hands out one shared, constant keyword set, built on first use.
 */
#include "modeler/acis/AcisMarkers.h"

namespace ACIS {

const Markers& markers() {
  static const Markers values;
  return values;
}

} // namespace ACIS
