#pragma once

// The small bookkeeping records of R18 and later drawings: the object
// free-space record, the summary information and the auxiliary header. All
// values are plain little-endian bytes of the loader's current section
// stream. Texts go through the loader's file-string reader (8-bit for the
// 2004 layout, UTF-16 from 2007 on).

#include "fileio/dwg/QeDwgAppInfo.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

#include <cstdint>
#include <vector>

class QeDbDatabase;
class QeDbDatabaseSummaryInfo;

// What the auxiliary header keeps.
struct QeDwgAuxHeaderValues
{
  uint32_t firstValue = 0;
  uint32_t secondValue = 0;
};

// The 2004 form: answers the objects offset (the only value kept).
uint32_t qeLoadObjFreeSpace(QeStreamBuf* pStream);
// The 2010 form (64-bit values); answers nothing that is kept.
void qeLoadObjFreeSpaceR24(QeStreamBuf* pStream);

// Fills `info` with the eight texts and the custom properties, in order. A
// negative custom-property count reads none.
void qeReadSummaryInfo(QeStreamBuf* pStream, QeDbDatabaseSummaryInfo* pInfo, QeDwgFileStringReader readString);
// The same into the database's summary information (made when it has none).
void qeLoadSummaryInfo(QeStreamBuf* pStream, QeDbDatabase* pDb, QeDwgFileStringReader readString);

// Reads the auxiliary header; the 36-byte tail replaces the buffer's bytes.
QeDwgAuxHeaderValues qeReadAuxHeader(QeStreamBuf* pStream, std::vector<uint8_t>& sectionBuffer);

// File strings. The 8-bit form: int16 byte length (negative raises eQeObjectImproperlyRead),
// then the bytes in the thread's 8-bit code page.
QeString qeDwgReadString16Ansi(QeStreamBuf* pStream);
// The UTF-16 forms of 2007 and later: uint16 character count including the
// terminator, or uint32 byte length. Counts beyond the bytes left raise eQeEndOfFile.
QeString qeDwgReadString16Wide(QeStreamBuf* pStream);
QeString qeDwgReadString32Wide(QeStreamBuf* pStream);
