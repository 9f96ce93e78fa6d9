#pragma once
// The protocols through which every kind of view (viewport entities,
// viewport and view records, graphics views) and every page setup is read
// and set: their ten classes registered in one order at the database
// module's start and the static protocol objects attached to the classes
// they serve; the stop removes both.

// eQeExtendedError when one of the classes is registered already (what this
// start registered is removed again first).
void qedbAdapterProtocolsInitClasses();
// The extensions on the view, viewport and plot-settings classes that exist.
void qedbAdapterProtocolsAttach();
// eQeNotInitializedYet when they are not registered.
void qedbAdapterProtocolsUninitClasses();

// The class names in registration order.
int qedbAdapterProtocolClassCount();
const char16_t* qedbAdapterProtocolClassName(int index);
