#pragma once
// How many groups of its file a DXF filer's current item stands for: the
// binary reader hands a point's coordinates over as one item, the text
// reader each as an item of its own. The file I/O module installs its count
// at start-up; without one, every item is one group.

class QeDbDxfFiler;

using QeDbDxfItemGroupsFn = int (*)(QeDbDxfFiler* filer);

// Null removes the count.
void qedbSetDxfItemGroups(QeDbDxfItemGroupsFn count);
int qedbDxfItemGroups(QeDbDxfFiler* filer);
