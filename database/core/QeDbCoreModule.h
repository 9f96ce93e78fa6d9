#pragma once
// Registration of the run-time classes of the database core. The start of
// the drawing-database module calls the first, its stop the second.

void qedbCoreInitClasses();
void qedbCoreUninitClasses();
