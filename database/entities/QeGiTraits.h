#pragma once
// The traits interfaces live with the other drawing interfaces.
#include "graphics/gi/QeGiTraits.h"
