/*
 * Connects the DWG and DXF code to the database by registering run-time classes and then
 * installing function hooks for loading, header variables and DXF item groups. A counter lets
 * several users start the module: the first start does the work and the last stop undoes it.
 * Shutting down cuts the hooks first and then removes the classes in reverse order.
 */
#include "fileio/QeFileIoModule.h"

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDxfItemGroups.h"
#include "database/core/QeDbFileLoadHook.h"
#include "fileio/dxf/QeDbBinaryDxfFilerImpl.h"
#include "fileio/dwg/QeDwgProxyFiler.h"
#include "database/core/QeDbFilerController.h"
#include "fileio/dwg/QeDwgFileController.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgFileStream.h"
#include "fileio/dwg/QeDwgHeaderVars.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/QeDwgR18FileLoader.h"
#include "fileio/dwg/QeDwgStartupValues.h"
#include "fileio/dwg/QeFlatFiler.h"
#include "fileio/dwg/QeStreamWithCrc.h"
#include "fileio/dwg/container/QeDwgContainerClasses.h"
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "fileio/dwg/r12/QeDwgR12Recover.h"
#include "fileio/dwg/recover/QeDwgRecover.h"
#include "fileio/dxf/QeBagFiler.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace
{
int g_initCount = 0;
// The controller base belongs to the database; it is registered here only
// when the database module has not done so.
bool g_ownsControllerClass = false;
} // namespace

void qeFileIoInitModule()
{
  // The count rises on every call, so each start needs its own stop.
  if (g_initCount++ > 0)
    return;
  qeDwgMakeStartupValues();
  // Must come before the controller classes below, and the flag records who has to remove the
  // class again.
  if (!QeDbFilerController::desc())
  {
    qedbFilerControllerInitClass();
    g_ownsControllerClass = true;
  }
  QeStreamWithCrc::rxInit();
  QeStreamWithCrc16::rxInit();
  QeStreamWithCrc32::rxInit();
  qeDwgContainerInitClasses();
  qeDwgStreamInitClasses();
  qeFlatFilerInitClasses();
  qeDwgControllerInitClasses();
  qeDwgLoaderInitClasses();
  qeDwgRecoverInitClasses();
  qeDwgPagedInitClasses();
  qeR12FilerInitClasses();
  qeDwgR12InitClasses();
  qeDwgR12RecoverInitClasses();
  qedxfInitClasses();
  QeDwgR12FileWriter::registerClass();
  QeBagFiler::rxInit();
  // Hooks go in after the classes, so no load can start through them while a class it needs is
  // still unregistered.
  qedbSetFileLoader(&qeLoadDrawingFromStream);
  qedbSetLoadCompleter(&qeCompleteLoading);
  // Adapts the three-argument reader to the two-argument hook; the middle argument is passed as
  // null.
  qedbSetHeaderReader([](QeDbDwgFiler* filer, QeDbDatabase* database) {
    readHeaderVariables(filer, nullptr, database);
  });
  qedbSetHeaderWriter([](QeDbDwgFiler* filer, QeDbDatabase* database) {
    writeHeaderVariables(filer, nullptr, database);
  });
  qedbSetDxfItemGroups([](QeDbDxfFiler* filer) {
    // A filer that is not binary fails the cast and counts one group per item.
    const auto* binary = dynamic_cast<const QeDbBinaryDxfFilerImpl*>(filer);
    return binary ? binary->groupsOfItem() : 1;
  });
  qeInstallDwgProxyService(true);
}

void qeFileIoUninitModule()
{
  // The zero test comes first, so a stop without a start cannot push the counter below zero. With
  // two starts, the first stop only lowers it to 1.
  if (g_initCount == 0 || --g_initCount > 0)
    return;
  qeInstallDwgProxyService(false);
  qedbSetFileLoader(nullptr);
  qedbSetLoadCompleter(nullptr);
  qedbSetHeaderReader(nullptr);
  qedbSetHeaderWriter(nullptr);
  qedbSetDxfItemGroups(nullptr);
  QeBagFiler::rxUninit();
  QeDwgR12FileWriter::unregisterClass();
  qedxfUninitClasses();
  qeDwgR12RecoverUninitClasses();
  qeDwgR12UninitClasses();
  qeR12FilerUninitClasses();
  qeDwgPagedUninitClasses();
  qeDwgRecoverUninitClasses();
  qeDwgLoaderUninitClasses();
  qeDwgControllerUninitClasses();
  qeFlatFilerUninitClasses();
  qeDwgStreamUninitClasses();
  qeDwgContainerUninitClasses();
  QeStreamWithCrc32::rxUninit();
  QeStreamWithCrc16::rxUninit();
  QeStreamWithCrc::rxUninit();
  // A controller class registered by the database is left alone, since it was not added here.
  if (g_ownsControllerClass)
  {
    qedbFilerControllerUninitClass();
    g_ownsControllerClass = false;
  }
  qeDwgReleaseStartupValues();
}
