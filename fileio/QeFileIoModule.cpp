#include "fileio/QeFileIoModule.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "fileio/dwg/QeDwgFileController.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgFileStream.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/QeDwgR18FileLoader.h"
#include "fileio/dwg/QeFlatFiler.h"
#include "fileio/dwg/QeStreamWithCrc.h"
#include "fileio/dwg/container/QeDwgContainerClasses.h"
#include "fileio/dxf/QeDbDxfLoader.h"

namespace
{
int g_initCount = 0;
// The controller base belongs to the database; it is registered here only
// when the database module has not done so.
bool g_ownsControllerClass = false;
} // namespace

void qeFileIoInitModule()
{
  if (g_initCount++ > 0)
    return;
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
  qeDwgPagedInitClasses();
  qedxfInitClasses();
  qedbSetFileLoader(&qeLoadDrawingFromStream);
}

void qeFileIoUninitModule()
{
  if (g_initCount == 0 || --g_initCount > 0)
    return;
  qedbSetFileLoader(nullptr);
  qedxfUninitClasses();
  qeDwgPagedUninitClasses();
  qeDwgLoaderUninitClasses();
  qeDwgControllerUninitClasses();
  qeFlatFilerUninitClasses();
  qeDwgStreamUninitClasses();
  qeDwgContainerUninitClasses();
  QeStreamWithCrc32::rxUninit();
  QeStreamWithCrc16::rxUninit();
  QeStreamWithCrc::rxUninit();
  if (g_ownsControllerClass)
  {
    qedbFilerControllerUninitClass();
    g_ownsControllerClass = false;
  }
}
