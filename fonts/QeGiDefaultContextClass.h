#pragma once
// The class "QeGiDefaultContext" under "QeGiContext". It is registered the
// first time it is asked for rather than at start: contexts are made by
// construction, never through their class, so nothing at start needs it.
// It cannot create objects.

class QeRxClass;

QeRxClass* qeGiDefaultContextClass();
// Unregisters it when it was registered (the fonts' stop).
void qeGiDefaultContextReleaseClass();
