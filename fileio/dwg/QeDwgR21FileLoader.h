#pragma once

// The loader of the 2007 drawings ("AC1021"): the paged loader over the R21
// container (coded file header, page map, section map, Reed-Solomon
// protected pages); texts are UTF-16, in the header, classes and objects
// kept in a string stream of their own.

#include "fileio/dwg/QeDwgPagedFileLoader.h"
#include "fileio/dwg/container/QeDwgR21FileContainer.h"

class QeDwgR21FileLoader : public QeDwgPagedFileLoader, public QeDwgR21FileContainer
{
  QE_RX_DECLARE_MEMBERS(QeDwgR21FileLoader);

public:
  QeDwgR21FileLoader();
  ~QeDwgR21FileLoader() override;

  using QeDwgPagedFileLoader::security;

protected:
  QeDwgPagedContainer& container() override { return *this; }
};
using QeDwgR21FileLoaderPtr = QeSmartPtr<QeDwgR21FileLoader>;
