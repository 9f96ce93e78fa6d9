#include "fileio/dwg/container/QeDwgContainerCommon.h"

#include "fileio/dwg/QeDwgErrors.h"
#include "kernel/QeError.h"

#include <cstring>

namespace
{
// The file start's own table: the six characters need no terminator.
int pagedVersionFromText(const char* text6)
{
  struct Known
  {
    const char* text;
    int number;
  };
  static const Known kKnown[] = {
    {"AC1009", 16}, {"AC1010", 17}, {"AC1011", 18}, {"AC1012", 19}, {"AC1013", 20}, {"AC1014", 21},
    {"AC1500", 22}, {"AC1015", 23}, {"AC1018", 25}, {"AC402b", 25}, {"AC701a", 26}, {"AC1021", 27},
    {"AC1024", 29}, {"AC1027", 31},
  };
  if (!text6)
    return kQeDwgVersionUnknown;
  for (const Known& known : kKnown)
    if (std::memcmp(text6, known.text, 6) == 0)
      return known.number;
  return kQeDwgVersionUnknown;
}
} // namespace

QeDwgContainerKind qeDwgContainerOf(int versionNumber)
{
  if (versionNumber == 26 || versionNumber == 27)
    return QeDwgContainerKind::kR21;
  if (versionNumber == 24 || versionNumber == 25 || versionNumber > 27)
    return QeDwgContainerKind::kR18;
  return QeDwgContainerKind::kNone;
}

QeDwgFileStart qeDwgReadFileStart(QeStreamBuf* pFile, int failureCode)
{
  if (!pFile || pFile->length() < 0x2C)
    throw QeError(failureCode);
  uint8_t bytes[0x2C];
  pFile->seek(0, kQeSeekFromStart);
  pFile->readBytes(bytes, sizeof bytes);
  QeDwgFileStart start;
  std::memcpy(start.versionText, bytes, 6);
  start.versionNumber = pagedVersionFromText(start.versionText);
  start.maintenanceVersion = bytes[0x0B];
  start.previewAddress = qeDwgLe32(bytes + 0x0D);
  start.appVersion = bytes[0x11];
  start.appMaintenanceVersion = bytes[0x12];
  start.codePage = int16_t(uint16_t(bytes[0x13] | bytes[0x14] << 8));
  start.securityFlags = qeDwgLe32(bytes + 0x18);
  start.summaryInfoAddress = qeDwgLe32(bytes + 0x20);
  start.vbaProjectAddress = qeDwgLe32(bytes + 0x24);
  return start;
}

uint64_t qeDwgSectionSeekTarget(int64_t offset, int origin, uint64_t current, uint64_t length)
{
  uint64_t base = 0;
  switch (origin)
  {
  case kQeSeekFromStart:
    break;
  case kQeSeekFromCurrent:
    base = current;
    break;
  case kQeSeekFromEnd:
    base = length;
    break;
  default:
    throw QeError(eQeDwgInvalidInput);
  }
  const __int128 wanted = __int128(base) + offset;
  if (wanted < 0 || wanted > __int128(length))
    throw QeError(eQeDwgEndOfFile);
  return uint64_t(wanted);
}
