#include "fileio/dwg/QeDwgR21FileLoader.h"

#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeDwgR21FileLoader, QeDwgFileLoader, u"QeDwgR21FileLoader", qeDwgNewLoader<QeDwgR21FileLoader>)

QeDwgR21FileLoader::QeDwgR21FileLoader() : QeDwgPagedFileLoader(kQeDwgR21Release) {}
QeDwgR21FileLoader::~QeDwgR21FileLoader()
{
  // The container's pages may still point at the security part.
  QeDwgR21FileController::setSecurity(nullptr);
}
