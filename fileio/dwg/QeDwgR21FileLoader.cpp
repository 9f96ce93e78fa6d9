#include "fileio/dwg/QeDwgR21FileLoader.h"

#include "kernel/QeRxClass.h"

namespace
{
QeRxObjectPtr newR21Loader()
{
  return QeRxObjectPtr(QeRxObjectImpl<QeDwgR21FileLoader, QeDwgR21FileLoader>::createObject().get());
}
} // namespace

QE_RX_DEFINE_MEMBERS(QeDwgR21FileLoader, QeDwgFileLoader, u"QeDwgR21FileLoader", newR21Loader)

void qeDwgR21LoaderInitClasses()
{
  QeDwgR21FileLoader::rxInit();
}

void qeDwgR21LoaderUninitClasses()
{
  QeDwgR21FileLoader::rxUninit();
}

QeDwgR21FileLoader::QeDwgR21FileLoader() : QeDwgPagedFileLoader(kQeDwgR21Release) {}
QeDwgR21FileLoader::~QeDwgR21FileLoader()
{
  // The container's pages may still point at the security part.
  QeDwgR21FileController::setSecurity(nullptr);
}
