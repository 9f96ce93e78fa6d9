#pragma once
// Classes the database-root module registers at its start that live in the
// libraries above fonts: the undo controller and its records (host), the
// base host services (host) and the base database, layer and layout
// extensions (database). Those libraries install each class's registration
// pair here at start-up, before the module is loaded; a class without a
// pair is not registered.

// In the order the module registers them.
enum class QeDbRootClass {
  kUndoControllerRecord,  // "QeDbUndoControllerRecord"
  kUndoController,        // "QeDbUndoController"
  kBaseDatabasePE,        // "QeDbBaseDatabasePE"
  kBaseHostAppServices,   // "QeDbBaseHostAppServices"
  kBaseLayerPE,           // "QeDbBaseLayerPE"
  kBaseLayoutPE,          // "QeDbBaseLayoutPE"
  kCount
};

using QeDbRootClassFn = void (*)();

// A null pair removes the class's (5 "Invalid input" for a value out of
// range). A started module removes a class with the pair it was registered
// with, whatever is installed by then.
void qedbSetRootClassRegistrar(QeDbRootClass cls, QeDbRootClassFn init, QeDbRootClassFn uninit);
