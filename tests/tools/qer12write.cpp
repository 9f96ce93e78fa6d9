// qer12write IN OUT
// Test tool: loads a drawing of any readable kind and writes it as a
// release 12 drawing, so that the round-trip checks can read it back with
// the ordinary programs. Exit status 0 when written, 1 with the engine's
// message otherwise.

#include <cstdio>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFileLoadHook.h"
#include "fileio/QeFileIoModule.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "host/ExPosixFile.h"
#include "host/ExServices.h"
#include "host/ExStaticModules.h"
#include "kernel/QeError.h"
#include "kernel/QeRxSystemServices.h"

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: qer12write IN OUT\n");
    return 2;
  }
  static ExServices services;
  SetStaticModuleMap(ExStaticModuleMap());
  InitEngine(&services);
  qeFileIoInitModule();
  int status = 0;
  try
  {
    QeStreamBufPtr in = services.openFile(QeString::fromUtf8(argv[1]), kExFileRead);
    if (!in)
      throw QeError(eQeFileNotFound);
    QeSmartPtr<QeDbDatabase> db(new QeDbDatabase(&services), kQeAdoptRef);
    qedbReadDrawing(db.get(), in.get());
    QeStreamBufPtr out = services.openFile(QeString::fromUtf8(argv[2]), kExFileWrite, kExShareDenyNone, kExCreateAlways);
    if (!out)
      throw QeError(eQeFileNotFound);
    qeWriteR12Dwg(db.get(), out.get());
  }
  catch (const QeError& error)
  {
    std::fprintf(stderr, "qer12write: %s\n", error.description().toUtf8().c_str());
    status = 1;
  }
  qeFileIoUninitModule();
  UninitEngine();
  return status;
}
