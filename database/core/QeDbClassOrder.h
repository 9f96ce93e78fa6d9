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
// eQeExtendedError when the class is registered already.
QeRxClass* qedbRegisterNotedRowClass(std::size_t row);
// Removes, children first, the classes made from notes that their code
// groups' removers left (a group whose first class was never made passes
// over the rest).
void qedbRemoveMadeRowClasses();
// Drops every note not made; a noted row's remover does nothing until then
// (a start that stopped part way removes only what it made).
void qedbForgetNotedRowClasses();
