#pragma once
// The way from the graphics module to the spatial-index module. The index
// lives in the graphics system's library, which links this one, so the
// graphics module cannot call it directly: that library installs its own
// obtain and release here before the program starts any module, and the
// graphics module's start and stop call them.
//
// Without an installed pair the module is looked up by its name through
// the dynamic linker (a program that carries none goes without, which is
// no error) and held by reference while the graphics module runs.

inline constexpr const char16_t* kQeGiSpatialIndexModuleName = u"Vessk_SpatialIndex.dll";

// Each answers the module's reference count after the call.
using QeGiModuleUseFn = long (*)();

// Null for both restores the default.
void qegiSetSpatialIndexUse(QeGiModuleUseFn obtain, QeGiModuleUseFn release);

// What the graphics module calls at its start and its stop.
long qegiObtainSpatialIndex();
long qegiReleaseSpatialIndex();
