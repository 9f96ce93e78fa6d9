#pragma once
// The filer that fits a DXF stream: binary when it starts with the binary
// sentinel, text otherwise.

#include "fileio/dxf/QeDbCommonDxfFilerImpl.h"

QeSmartPtr<QeDbCommonDxfFilerImpl> qedxfCreateFiler(QeStreamBuf* stream);
