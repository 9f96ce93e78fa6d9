#include "fileio/dwg/r12/QeDwgR12FileWriter.h"

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeDwgR12FileWriter, QeDwgFileController, u"QeDwgR12FileWriter", QE_RX_NO_CONS)

QeDwgR12FileWriter::QeDwgR12FileWriter() = default;
QeDwgR12FileWriter::~QeDwgR12FileWriter() = default;
void QeDwgR12FileWriter::registerClass() { throw QeError(eQeNotImplementedYet); }
void QeDwgR12FileWriter::unregisterClass() { throw QeError(eQeNotImplementedYet); }
void QeDwgR12FileWriter::writeDrawing(QeDbDatabase* database, QeStreamBuf* stream)
{
  throw QeError(eQeNotImplementedYet);
}
void qeWriteR12Dwg(QeDbDatabase* database, QeStreamBuf* stream) { throw QeError(eQeNotImplementedYet); }
