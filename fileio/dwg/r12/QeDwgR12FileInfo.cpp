#include "fileio/dwg/r12/QeDwgR12FileInfo.h"

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeR12DwgFiler, QeFlatFiler, u"QeR12DwgFiler", QE_RX_NO_CONS)

void qeR12FilerInitClasses() {}
void qeR12FilerUninitClasses() {}
