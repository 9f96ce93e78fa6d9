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
#include "kernel/QeStreamBuf.h"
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

// A byte view over a DWG filer for the modeler's reader and writer.
// Positions count bytes from where the view was set up; the filer's own are
// in its units (8 a byte for filers that count bits). Reading stops at the
// range; seeking from the end and truncating raise eQeNotApplicable. Made
// on the stack it is not counted; createDwgAcisStream makes a counted one.
class DwgAcisStream : public QeStreamBuf {
public:
  DwgAcisStream();
  ~DwgAcisStream() override;
  DwgAcisStream(const DwgAcisStream&) = delete;
  DwgAcisStream& operator=(const DwgAcisStream&) = delete;

  // Reads from the filer's position: `range` filer units, `unit` a byte.
  void setReadRange(QeDbDwgFiler* filer, std::uint64_t unit, std::uint64_t range);
  // Writes at the filer's position.
  void setWriteTarget(QeDbDwgFiler* filer);

  void addRef() override {}
  void release() override {}
  QeString streamName() override { return QeString(); }
  bool atEnd() override { return tell() >= m_length; }
  std::uint64_t tell() override;
  std::uint64_t length() override { return m_length; }
  void truncate() override;
  void rewind() override { seek(0, kQeSeekFromStart); }
  std::uint64_t seek(std::int64_t offset, int origin) override;
  std::uint8_t readByte() override;
  void readBytes(void* buffer, std::uint64_t count) override;
  void writeByte(std::uint8_t value) override;
  void writeBytes(const void* buffer, std::uint64_t count) override;
  int shareMode() override { return 0; }

private:
  void hold(QeDbDwgFiler* filer);

  QeSmartPtr<QeDbDwgFiler> m_filer;
  std::int64_t m_start = 0;
  std::uint64_t m_length = 0;
  std::uint64_t m_unit = 1;
  std::uint64_t m_moved = 0;
  bool m_tells = false;
};
QeSmartPtr<DwgAcisStream> createDwgAcisStream();

// Cuts SAT text written into it into DXF groups: a line goes as groups 3 of
// 255 bytes while it goes on and a group 1 with its last piece; characters
// are mirrored for filers of drawing files. Write only: the rest raises
// eQeNotApplicable. The last line goes out with flushLine(1), or when the
// stream is destroyed.
class DxfOutSatStream : public QeStreamBuf {
public:
  DxfOutSatStream();
  ~DxfOutSatStream() override;
  DxfOutSatStream(const DxfOutSatStream&) = delete;
  DxfOutSatStream& operator=(const DxfOutSatStream&) = delete;

  void attachFiler(QeDbDxfFiler* filer);
  // The pending bytes as one group of this code (nothing when none).
  void flushLine(int code);

  void addRef() override {}
  void release() override {}
  void writeByte(std::uint8_t value) override { writeBytes(&value, 1); }
  void writeBytes(const void* buffer, std::uint64_t count) override;

private:
  static constexpr std::size_t kLine = 255;
  // A full line cut before the character the next byte continues.
  void cutFullLine(std::uint8_t next);

  QeSmartPtr<QeDbDxfFiler> m_filer;
  char m_line[kLine + 1] = {};
  std::size_t m_used = 0;
  bool m_transform = true;
};

// DXF: group 70, then the SAT lines as groups 3 (255 characters, the line
// goes on) and 1 (its last piece).
void qedbWriteDxfSat(QeDbDxfFiler* filer, QeModelerGeometry* modeler);
// The SAT lines alone, as the modeler writes them for the version word (an
// empty body when it writes none).
void qedbWriteDxfSatText(QeDbDxfFiler* filer, QeModelerGeometry* modeler, std::uint32_t word);
// The SAT text of the groups that follow, appended to the stream.
void qedbReadDxfSat(QeDbDxfFiler* filer, QeStreamBuf* out);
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
