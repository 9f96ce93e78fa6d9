#pragma once
// What a stand-in for a class whose code is not present keeps of that
// class's own data, as a proxy would.

#include <cstdint>
#include <utility>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "database/core/QeResBuf.h"

class QeDbDwgFiler;
class QeDbDxfFiler;

// What a stand-in keeps of its class's own data.
struct QeDbPlaceholderData {
  // DWG: the data after the common fields, as bits (bitCount may be less than
  // 8 * bytes.size()), and the references read with them (kind, id).
  std::vector<std::uint8_t> bytes;
  std::uint32_t bitCount = 0;
  std::vector<std::pair<int, QeDbObjectId>> references;
  bool hasDwgData = false;
  // DXF: the groups after the common ones, up to the object's end or xdata.
  QeResBufPtr dxfGroups;

  void readDwg(QeDbDwgFiler* filer);
  void writeDwg(QeDbDwgFiler* filer) const;
  int readDxf(QeDbDxfFiler* filer);
  void writeDxf(QeDbDxfFiler* filer) const;
};

// A result-buffer chain in in-process filer data: its length, then each item.
QeResBufPtr qedbReadResBufChain(QeDbDwgFiler* filer);
void qedbWriteResBufChain(QeDbDwgFiler* filer, const QeResBuf* chain);
