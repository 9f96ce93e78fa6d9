/*
 * Replaces the 2004 record readers with those of the later drawings, whose file strings are wide.
 * Each override moves the current stream past its record, and loadAppInfo alone keeps what it
 * reads.
 */
#include "fileio/dwg/QeDwgR24FileLoader.h"

#include "fileio/dwg/QeDwgAuxHeader.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeDwgR24FileLoader, QeDwgR18FileLoader, u"QeDwgR24FileLoader", qeDwgNewLoader<QeDwgR24FileLoader>)

QeDwgR24FileLoader::QeDwgR24FileLoader() : QeDwgR18FileLoader(kQeDwgR24Release) {}
QeDwgR24FileLoader::~QeDwgR24FileLoader() = default;

void QeDwgR24FileLoader::loadObjFreeSpace()
{
  qeLoadObjFreeSpaceR24(requireStream(stream()));
}

void QeDwgR24FileLoader::loadAppInfo()
{
  qeReadAppInfoR24(requireStream(stream()), m_appInfo, [](QeStreamBuf* s) { return qeDwgReadString16Wide(s); });
}

void QeDwgR24FileLoader::loadR24ExtraSection()
{
  QeStreamBuf* s = requireStream(stream());
  uint8_t skipped[32];
  s->readBytes(skipped, 32);
  readRawUInt32();
  qeDwgReadString16Wide(s);
  // The count is checked before the loop, in 64 bits so that the product cannot wrap: 0x10000000
  // entries would need 4831838208 bytes, more than 32 bits can hold.
  const uint32_t count = readRawUInt32();
  // Each entry holds at least 16 bytes and a 2-byte string count.
  if (uint64_t(count) * 18 > s->bytesLeft())
    throw QeError(eQeDwgEndOfFile);
  for (uint32_t i = 0; i < count; ++i)
  {
    s->readBytes(skipped, 16);
    qeDwgReadString16Wide(s);
  }
}

void QeDwgR24FileLoader::loadRevHistory()
{
  for (int i = 0; i < 4; ++i)
    readRawUInt32();
}
