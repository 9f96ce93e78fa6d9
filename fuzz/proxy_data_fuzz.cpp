// The first byte picks what reads the rest: odd, the stored-graphics replay
// (into a saver, so every primitive is written again); with bit 2, the
// extended-data iterator (walk, each item replaced by itself, each item
// written as DXF groups); with bit 4, DXF groups kept as proxy data read
// out into a bag (bit 8: strings apart, in the second half); else the split
// of string bits off proxy data.

#include "database/core/QeXDataIterator.h"
#include "database/entities/QeGrData.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "fileio/dxf/QeBagFiler.h"
#include "fileio/dxf/QeProxyDxfFiler.h"
#include "fuzz/FuzzEngine.h"
#include "kernel/QeError.h"

#include <cstdint>
#include <vector>

namespace {

void replay(const uint8_t* data, size_t size, int version)
{
  QeGrDataSaver sink(version);
  qeGrDataDraw(data, size, &sink, version);
}

void splitAndJoin(const uint8_t* data, size_t size, int unusedBits)
{
  std::vector<uint8_t> bits(data, data + size);
  if (bits.empty())
    return;
  uint32_t count = uint32_t(bits.size() * 8) - uint32_t(unusedBits);
  std::vector<uint8_t> strings;
  uint32_t stringBits = 0;
  if (qedbSplitProxyStrings(bits, count, strings, stringBits))
    qedbJoinProxyStrings(bits, count, strings, stringBits);
}

void walkExtendedData(const uint8_t* data, size_t size, bool classic)
{
  std::vector<uint8_t> bytes(data, data + size);
  QeBagFilerPtr bag = QeBagFiler::createObject();
  QeXDataIterator items(bytes, classic);
  // Every item takes at least one byte: bounded walks.
  for (size_t steps = 0; !items.done() && steps <= size; ++steps)
  {
    try
    {
      QeResBufPtr item = items.currentResBuf(nullptr);
      if (!item.isNull())
        items.setCurResbuf(item.get(), nullptr);
      items.writeItemDxf(bag.get(), nullptr);
    }
    catch (const QeError&)
    {
      return;
    }
    items.next();
  }
}

void readStoredGroups(const uint8_t* data, size_t size, bool apart)
{
  QeProxyStuff stuff;
  const size_t half = apart ? size / 2 : size;
  stuff.dataVersion = apart ? 27 : 25;
  stuff.data.assign(data, data + half);
  stuff.dataBits = uint32_t(half * 8);
  stuff.stringData.assign(data + half, data + size);
  stuff.stringDataBits = uint32_t(stuff.stringData.size() * 8);
  stuff.references.resize(4);
  QeStaticRxObject<QeProxy2OrigDxfFiler> reader;
  reader.setupForReading(&stuff, nullptr);
  QeBagFilerPtr bag = QeBagFiler::createObject();
  reader.copyItemsTo(bag.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  qefuzz::startEngineOnce();
  try
  {
    if (data[0] & 1)
      replay(data + 1, size - 1, (data[0] & 2) ? 31 : 25);
    else if (data[0] & 2)
      walkExtendedData(data + 1, size - 1, (data[0] & 8) != 0);
    else if (data[0] & 4)
      readStoredGroups(data + 1, size - 1, (data[0] & 8) != 0);
    else
      splitAndJoin(data + 1, size - 1, data[0] >> 5);
  }
  catch (const QeError&)
  {
  }
  return 0;
}
