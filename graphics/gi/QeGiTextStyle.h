#pragma once
// The text style drawing uses: the value class is kept with the text style
// records (database/tables), which fill it; drawing code includes it here.
#include "database/tables/QeDbTextStyleTableRecord.h"
