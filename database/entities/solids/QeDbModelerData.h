#pragma once
// How ACIS data travels in drawing files: the modeler data block of a DWG
// record (SAT text in blocks of mirrored characters, or SAB bytes), the SAT
// groups 70/1/3 of a DXF entity, the ACIS version chosen for each file
// version, the identifier text, and the table through which the loader of
// newer drawings hands each body by its entity's handle. The data is moved,
// never parsed.

#include <cstdint>
#include <string>
#include <vector>

#include "database/entities/solids/QeModelerGeometry.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDwgFiler;
class QeDbDxfFiler;
class QeDbFiler;

// The ACIS version written for the filer's file version (0 for filers that
// do not write files: the data keeps its own); 5 above the newest version.
std::uint32_t qedbAcisVersionForFiler(const QeDbFiler* filer);
// The same, lowered to the version of the data held when that is older
// (files of 2007 and later), never below 400.
std::uint32_t qedbAcisVersionToWrite(const QeDbFiler* filer, QeModelerGeometry* modeler);

// SAT characters as files keep them: 0x21..0x7F mirrored to 0x9F - b, tab
// to blank. Its own inverse on 0x21..0x7E.
void qedbMirrorSat(std::uint8_t* bytes, std::size_t count);

// Blocks of SAT text: BL n and n bytes each (n at most 4096 when writing),
// ended by BL 0. Lengths are bounded by the data left.
void qedbWriteSatBlocks(QeDbDwgFiler* filer, QeStreamBuf* stream);
QeMemoryStreamPtr qedbReadSatBlocks(QeDbDwgFiler* filer);

// One DWG modeler data block; true when data (not the empty flag) was
// written.
bool qedbWriteModelerData(QeDbDwgFiler* filer, QeModelerGeometry* modeler, bool saveFlag);
// Reads one block into the modeler (made by `acquire` only when data
// follows). False when the block was empty. A SAB stream without its end
// marker keeps every byte to the end of the record's data and raises eQeObjectImproperlyRead.
bool qedbReadModelerData(QeDbDwgFiler* filer, QeModelerGeometry* (*acquire)(void*), void* owner, bool option);

// DXF: group 70, then the SAT lines as groups 3 (255 characters, the line
// goes on) and 1 (its last piece).
void qedbWriteDxfSat(QeDbDxfFiler* filer, QeModelerGeometry* modeler);
// The SAT lines alone, as the modeler writes them for the version word (an
// empty body when it writes none).
void qedbWriteDxfSatText(QeDbDxfFiler* filer, QeModelerGeometry* modeler, std::uint32_t word);
// The SAT text of the groups that follow, appended to the stream.
void qedbReadDxfSat(QeDbDxfFiler* filer, QeStreamBuf* out);
// Text cut into groups as the DXF writer does: (code, value) pairs.
std::vector<std::pair<int, std::string>> qedbCutSatLines(const std::string& sat, bool mirror);

// SAT text of an empty body, for a DXF entity whose modeler writes none.
const char* qedbEmptyBodySat();

// 128-bit identifiers as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct QeDbModelerGuid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
  bool operator==(const QeDbModelerGuid& o) const;
};
QeString qedbFormatGuid(const QeDbModelerGuid& guid);
// eQeInvalidInput for text of another shape.
QeDbModelerGuid qedbParseGuid(const QeString& text);

// Bodies of newer drawings by the handle of their entity: the loader files
// each one, the entity takes it (once) while it reads.
void qedbPutModelerStream(QeDbDatabase* db, std::uint64_t handle, const QeStreamBufPtr& stream);
QeStreamBufPtr qedbTakeModelerStream(QeDbDatabase* db, std::uint64_t handle);
bool qedbHasModelerStream(QeDbDatabase* db, std::uint64_t handle);
void qedbDropModelerStreams(QeDbDatabase* db);
