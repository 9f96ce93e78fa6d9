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

#include <vector>

namespace
{
int g_initCount = 0;
// The controller base belongs to the database; it is registered here only
// when the database module has not done so.
bool g_ownsControllerClass = false;

// Classes of the file readers that have no code of their own yet: they are
// registered by name with their parents, so the class tree is whole.
// Parents come before their children.
const char16_t* const kNamedOnlyClasses[] = {
  u"QeDbDxfWriter",
};

// Their objects cannot be made yet: asking for one answers as asking for an
// unregistered class does.
QeRxObjectPtr noReaderYet()
{
  throw QeError(eQeNotInitializedYet);
}

// Descriptors registered here, in registration order.
std::vector<QeRxClass*>& namedOnlyClasses()
{
  static std::vector<QeRxClass*> classes;
  return classes;
}

void registerNamedOnlyClasses()
{
  for (const char16_t* name : kNamedOnlyClasses)
  {
    // Code that registers the class itself takes precedence.
    if (qedbClassByName(QeString(name)))
      continue;
    const QeDbClassInfo* info = qedbClassInfoByName(QeString(name));
    if (!info)
      continue;
    QeRxClass* parent = qedbClassByName(QeString(info->parent));
    if (!parent)
      throw QeError(eQeNotInitializedYet);
    QeRxClass* cls = nullptr;
    QeRxInitClass(cls, info->name, parent, info->isAbstract() ? QE_RX_NO_CONS : &noReaderYet, info->dwgVersion,
                  info->maintVersion, info->proxyFlags, info->dxfName, info->appName, info->customFlags);
    namedOnlyClasses().push_back(cls);
  }
}

void unregisterNamedOnlyClasses()
{
  std::vector<QeRxClass*>& classes = namedOnlyClasses();
  while (!classes.empty())
  {
    QeRxClass* cls = classes.back();
    classes.pop_back();
    QeRxUninitClass(cls);
  }
}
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
  qeDwgRecoverInitClasses();
  qeDwgPagedInitClasses();
  qeR12FilerInitClasses();
  qeDwgR12InitClasses();
  qeDwgR12RecoverInitClasses();
  qedxfInitClasses();
  QeDwgR12FileWriter::registerClass();
  registerNamedOnlyClasses();
  QeBagFiler::rxInit();
  qedbSetFileLoader(&qeLoadDrawingFromStream);
  qedbSetHeaderReader([](QeDbDwgFiler* filer, QeDbDatabase* database) {
    readHeaderVariables(filer, nullptr, database);
  });
  qedbSetDxfItemGroups([](QeDbDxfFiler* filer) {
    const auto* binary = dynamic_cast<const QeDbBinaryDxfFilerImpl*>(filer);
    return binary ? binary->groupsOfItem() : 1;
  });
  qeInstallDwgProxyService(true);
}

void qeFileIoUninitModule()
{
  if (g_initCount == 0 || --g_initCount > 0)
    return;
  qeInstallDwgProxyService(false);
  qedbSetFileLoader(nullptr);
  qedbSetHeaderReader(nullptr);
  qedbSetDxfItemGroups(nullptr);
  QeBagFiler::rxUninit();
  unregisterNamedOnlyClasses();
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
  if (g_ownsControllerClass)
  {
    qedbFilerControllerUninitClass();
    g_ownsControllerClass = false;
  }
}
