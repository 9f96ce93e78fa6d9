#pragma once
// Threads that read objects for a loader while its calling thread waits.
// What such a read files about other objects (references that mark or queue
// their stubs) is kept on the reading thread, for the calling thread to file
// once the threads are done: the stubs named may belong to objects another
// thread is reading at the same moment.

#include <utility>
#include <vector>

#include "database/core/QeDbObjectId.h"

using QeDbReferenceList = std::vector<std::pair<QeDbObjectId, int>>;

// The list the current thread keeps its references in while its controller
// is loading all objects; null ends the keeping.
void qedbKeepReferencesOnThisThread(QeDbReferenceList* list);
