/*
 * Decides which container a version number reads through, decodes the plain file start, and turns
 * section seeks into checked absolute offsets.
 */
#include "fileio/dwg/container/QeDwgContainerCommon.h"

#include "fileio/dwg/QeDwgErrors.h"
#include "kernel/QeError.h"

#include <cstring>

namespace
{
// The file start holds the six characters without a terminator.
int versionOfText6(const char* text6)
{
  // The zeroed seventh byte ends the text for qeDwgVersionFromText, which takes a terminated
  // string.
  char text[7] = {};
  std::memcpy(text, text6, 6);
  return qeDwgVersionFromText(text);
}
} // namespace

QeDwgContainerKind qeDwgContainerOf(int versionNumber)
{
  if (versionNumber == 26 || versionNumber == 27)
    return QeDwgContainerKind::kR21;
  // 26 and 27 have already returned, so everything else above 27 lands here, the unknown number
  // 32766 included.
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
  start.versionNumber = versionOfText6(start.versionText);
  start.maintenanceVersion = bytes[0x0B];
  start.previewAddress = qeDwgLe32(bytes + 0x0D);
  start.appVersion = bytes[0x11];
  start.appMaintenanceVersion = bytes[0x12];
  // Joined unsigned, low byte first, then narrowed to signed: bytes E4 04 give 0x04E4, code page
  // 1252.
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
  // In 128 bits neither sum nor sign can wrap: current 10 with offset -20 gives -10 and is
  // refused. A target equal to the length is allowed.
  const __int128 wanted = __int128(base) + offset;
  if (wanted < 0 || wanted > __int128(length))
    throw QeError(eQeDwgEndOfFile);
  return uint64_t(wanted);
}
