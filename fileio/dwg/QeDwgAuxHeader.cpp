/*
 * Decodes the small section records in stored order, each function advancing the position of the
 * stream it is given. Values nobody keeps are still read, since the next field is found by the
 * position alone. Counted data goes through needBytes before it is read, and counted texts end in
 * a QeString. The summary reader takes its string reader as a parameter, so one field order serves
 * both 8-bit and UTF-16 texts.
 */
#include "fileio/dwg/QeDwgAuxHeader.h"

#include "database/core/QeDbSummaryInfo.h"
#include "kernel/QeError.h"

#include <string>

namespace
{
uint8_t rc(QeStreamBuf* s)
{
  return s->readByte();
}
uint16_t rs(QeStreamBuf* s)
{
  uint8_t b[2];
  s->readBytes(b, 2);
  return uint16_t(b[0] | b[1] << 8);
}
uint32_t rl(QeStreamBuf* s)
{
  uint8_t b[4];
  s->readBytes(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint64_t rll(QeStreamBuf* s)
{
  // The low word is read in its own statement because C++ does not fix the order of two calls
  // within one expression.
  const uint64_t low = rl(s);
  return low | uint64_t(rl(s)) << 32;
}

// Called before a buffer is sized or a loop started from a stored count, so a damaged count ends
// in eQeEndOfFile and not in a huge allocation.
void needBytes(QeStreamBuf* s, uint64_t count)
{
  if (count > s->bytesLeft())
    throw QeError(eQeEndOfFile);
}

// Both limits hold: at most `units` characters, and no half unit at the end. Five raw bytes give
// two characters at most.
QeString wideText(const std::vector<uint8_t>& raw, size_t units)
{
  std::u16string text;
  text.reserve(units);
  for (size_t i = 0; i < units && 2 * i + 1 < raw.size(); ++i)
    text.push_back(char16_t(raw[2 * i] | raw[2 * i + 1] << 8));
  return QeString(text.c_str(), int(text.size()));
}
} // namespace

uint32_t qeLoadObjFreeSpace(QeStreamBuf* pStream)
{
  rl(pStream);
  rl(pStream);
  rl(pStream); // date: day number
  rl(pStream); // and milliseconds
  const uint32_t objectsOffset = rl(pStream);
  const uint8_t pairs = rc(pStream);
  needBytes(pStream, uint64_t(pairs) * 8);
  for (unsigned i = 0; i < pairs; ++i)
  {
    rl(pStream);
    rl(pStream);
  }
  return objectsOffset;
}

void qeLoadObjFreeSpaceR24(QeStreamBuf* pStream)
{
  rll(pStream);
  rll(pStream);
  rl(pStream);
  rl(pStream);
  const uint8_t pairs = rc(pStream);
  needBytes(pStream, uint64_t(pairs) * 16);
  for (unsigned i = 0; i < pairs; ++i)
  {
    rll(pStream);
    rll(pStream);
  }
}

void qeReadSummaryInfo(QeStreamBuf* pStream, QeDbDatabaseSummaryInfo* pInfo, QeDwgFileStringReader readString)
{
  pInfo->setTitle(readString(pStream));
  pInfo->setSubject(readString(pStream));
  pInfo->setAuthor(readString(pStream));
  pInfo->setKeywords(readString(pStream));
  pInfo->setComments(readString(pStream));
  pInfo->setLastSavedBy(readString(pStream));
  pInfo->setRevisionNumber(readString(pStream));
  pInfo->setHyperlinkBase(readString(pStream));
  for (int i = 0; i < 6; ++i) // unused pair, then two dates
    rl(pStream);
  // A negative count is taken as none rather than read to the end of data.
  const int16_t count = int16_t(rs(pStream));
  for (int i = 0; i < count; ++i)
  {
    const QeString name = readString(pStream);
    const QeString value = readString(pStream);
    pInfo->addCustom(name, value);
  }
}

void qeLoadSummaryInfo(QeStreamBuf* pStream, QeDbDatabase* pDb, QeDwgFileStringReader readString)
{
  QeDbDatabaseSummaryInfoPtr pInfo = summaryInfoCopy(pDb);
  qeReadSummaryInfo(pStream, pInfo.get(), readString);
  // Storing comes last, so an exception while reading skips it.
  storeSummaryInfo(pInfo.get());
}

QeDwgAuxHeaderValues qeReadAuxHeader(QeStreamBuf* pStream, std::vector<uint8_t>& sectionBuffer)
{
  QeDwgAuxHeaderValues values;
  for (int i = 0; i < 3; ++i)
    rc(pStream);
  rs(pStream);
  rs(pStream);
  values.firstValue = rl(pStream);
  for (int i = 0; i < 3; ++i)
    rl(pStream);
  for (int i = 0; i < 10; ++i)
    rs(pStream);
  for (int i = 0; i < 5; ++i)
    rl(pStream);
  for (int i = 0; i < 4; ++i) // two dates
    rl(pStream);
  rl(pStream);
  values.secondValue = rl(pStream);
  sectionBuffer.resize(36);
  pStream->readBytes(sectionBuffer.data(), 36);
  return values;
}

QeString qeDwgReadString16Ansi(QeStreamBuf* pStream)
{
  const int16_t length = int16_t(rs(pStream));
  if (length < 0)
    throw QeError(eQeObjectImproperlyRead);
  if (length == 0)
    return QeString();
  needBytes(pStream, uint64_t(length));
  std::string bytes(size_t(length), '\0');
  pStream->readBytes(bytes.data(), uint64_t(length));
  // Every trailing zero goes, not just one: a length of 4 over "AB" and two zeros gives a
  // two-character text.
  while (!bytes.empty() && bytes.back() == '\0')
    bytes.pop_back();
  return QeString(bytes.c_str(), int(bytes.size()), kQeThreadAnsiCodePage);
}

QeString qeDwgReadString16Wide(QeStreamBuf* pStream)
{
  const uint16_t count = rs(pStream);
  if (count == 0)
    return QeString();
  needBytes(pStream, uint64_t(count) * 2);
  std::vector<uint8_t> raw(size_t(count) * 2);
  pStream->readBytes(raw.data(), raw.size());
  // The terminator is consumed but not passed on: a count of 4 reads 8 bytes and gives 3
  // characters, a count of 1 gives an empty text.
  return wideText(raw, size_t(count) - 1);
}

QeString qeDwgReadString32Wide(QeStreamBuf* pStream)
{
  const uint32_t bytes = rl(pStream);
  if (bytes < 2)
    return QeString();
  // The length counts bytes and is rounded down to whole units: 7 reads 6 bytes and gives 3
  // characters. No terminator is taken off here.
  const uint64_t even = bytes & ~1u;
  needBytes(pStream, even);
  std::vector<uint8_t> raw(static_cast<size_t>(even));
  pStream->readBytes(raw.data(), even);
  return wideText(raw, size_t(bytes / 2));
}
