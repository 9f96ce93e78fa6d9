#pragma once

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeArray.h"

using QeGeDoubleArray = QeArray<double>;
using QeGeIntArray = QeArray<int>;
using QeGePoint2dArray = QeArray<QeGePoint2d>;
using QeGePoint3dArray = QeArray<QeGePoint3d>;
using QeGeVector2dArray = QeArray<QeGeVector2d>;
using QeGeVector3dArray = QeArray<QeGeVector3d>;
