#pragma once

// The loader of the 2010 and 2013 drawings ("AC1024", "AC1027"): the 2004
// container and load flow, with UTF-16 file strings, header and classes
// sections that keep their texts in a string stream, and objects with 2-bit
// type codes.

#include "fileio/dwg/QeDwgR18FileLoader.h"

class QeDwgR24FileLoader : public QeDwgR18FileLoader
{
  QE_RX_DECLARE_MEMBERS(QeDwgR24FileLoader);

public:
  QeDwgR24FileLoader();
  ~QeDwgR24FileLoader() override;

  void loadObjFreeSpace() override;
  void loadAppInfo() override;
  void loadR24ExtraSection() override;
  void loadRevHistory() override;
};
using QeDwgR24FileLoaderPtr = QeSmartPtr<QeDwgR24FileLoader>;
