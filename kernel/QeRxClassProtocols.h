#pragma once
// The classes a class holds protocol extensions for (what a dump lists).

class QeRxClass;

// Newest first; at most maxCount go to pClasses, the count of all is
// returned (0 for a class that keeps no extensions).
int QeRxClassProtocols(const QeRxClass* pClass, QeRxClass** pClasses, int maxCount);
