#pragma once

// Run-time classes of the paged containers. The database module registers
// them at its start-up and removes them at shut-down: a second registration
// raises eQeExtendedError, removing an unregistered class raises eQeNotInitializedYet.

void qeDwgContainerInitClasses();
void qeDwgContainerUninitClasses();
