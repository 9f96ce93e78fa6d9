#pragma once
// The clone hooks of objects use the id map and its clone filers; kept for
// the files that include this name.

#include "database/core/QeDbIdMapping.h"
