#pragma once
// Class set-up of page setups, layouts, the layout manager and the plot
// settings validator, and what they need of areas that are not reachable
// from here (header variables, viewport lists).

#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePoint3d.h"

class QeDbDatabase;
class QeDbLayout;

// Header variables by name ("PLIMMIN", "PLIMMAX", "LIMMAX", "INSBASE",
// "EXTMIN", "EXTMAX", "LIMCHECK", "PINSBASE", "PEXTMIN", "PEXTMAX",
// "PSLTSCALE", "PLIMCHECK"); false for a name that is not one.
bool qedbLayoutHeaderPoint(QeDbDatabase* db, const char16_t* name, QeGePoint3d& value);
void qedbSetLayoutHeaderPoint(QeDbDatabase* db, const char16_t* name, const QeGePoint3d& value);
bool qedbLayoutHeaderInt(QeDbDatabase* db, const char16_t* name, int& value);
void qedbSetLayoutHeaderInt(QeDbDatabase* db, const char16_t* name, int value);

// Registration of the classes of this area (eQeExtendedError when done
// twice by the class system; the module keeps its own guard).
void qedbLayoutsInitClasses();
// The two halves of it: the classes, then their creation functions and the
// field layout access once the plot-settings and layout classes exist.
void qedbLayoutsRegisterClasses();
void qedbLayoutsFinishClasses();
void qedbLayoutsUninitClasses();
