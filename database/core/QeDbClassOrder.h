#pragma once
// The module's start gathers the registrations of the table's rows from
// its code groups first and makes them afterwards, range by range, in the
// table's order, whatever group a class belongs to. While it gathers, a
// row's registration through qedbInitRowClass or qedbRegisterRowClass is
// noted instead of made (the latter answers null then).

#include <cstddef>

#include "kernel/QeRxClass.h"

void qedbBeginNotingRowClasses();
void qedbEndNotingRowClasses();

// Whether a noted registration waits for the row.
bool qedbRowClassNoted(std::size_t row);
// Makes the row's noted registration under the parent's registered class:
// 312 when the class is registered already.
QeRxClass* qedbRegisterNotedRowClass(std::size_t row);
// Removes, children first, the classes made from notes that their code
// groups' removers left (a group whose first class was never made passes
// over the rest).
void qedbRemoveMadeRowClasses();
// Drops every note not made; a noted row's remover does nothing until then
// (a start that stopped part way removes only what it made).
void qedbForgetNotedRowClasses();

// A class outside the table, registered by its name. While the start
// gathers, it is noted and made right after the row noted before it, under
// the parent its code names (the parent may itself wait for its row then).
void qedbInitNamedClass(QeRxClass*& global, const char16_t* name, QeRxClass* (*parent)(), QeRxPseudoConstructor creator,
                        int dwgVersion, int maintVersion, int proxyFlags, const char16_t* dxfName,
                        const char16_t* appName, int customFlags);
void qedbUninitNamedClass(QeRxClass*& global);
// Makes the noted classes outside the table that come after the row.
void qedbRegisterNotedClassesAfterRow(std::size_t row);

#define QEDB_DEFINE_NAMED_MEMBERS_EX(ClassName, ParentClass, NameText, Creator, DwgVer, MaintVer, ProxyFlags, DxfName, \
                                     AppName, CustomFlags)                                                         \
  QE_RX_DEFINE_CLASS_ACCESS(ClassName, ParentClass)                                                                \
  void ClassName::rxInit() {                                                                                       \
    qedbInitNamedClass(g_pDesc_##ClassName, NameText, &ParentClass::desc, Creator, DwgVer, MaintVer, ProxyFlags,    \
                       DxfName, AppName, CustomFlags);                                                             \
  }                                                                                                                \
  void ClassName::rxUninit() { qedbUninitNamedClass(g_pDesc_##ClassName); }
