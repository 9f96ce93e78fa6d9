#pragma once

// The writer of release 12 drawings ("AC1009"). The program never saves in
// this format; the writer is what produces release 12 files for tests, and
// each of its record writers is the exact mirror of the matching reader:
// the same fields in the same order, optional fields only when they differ
// from their default, announced by the bits of the optional-field mask.

#include "database/entities/QeDbEntity.h"
#include "fileio/dwg/QeDwgFileController.h"
#include "fileio/dwg/r12/QeDwgR12FileInfo.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class QeDbSymbolTableRecord;
class QeDbText;
class QeDbDimension;

class QeDwgR12FileWriter : public QeDwgFileController, public DwgR12FileInfo
{
  QE_RX_DECLARE_MEMBERS(QeDwgR12FileWriter);

public:
  QeDwgR12FileWriter();
  ~QeDwgR12FileWriter() override;

  // Registered without a creation function; twice raises eQeExtendedError,
  // removing an unregistered class eQeNotInitializedYet.
  static void registerClass();
  static void unregisterClass();

  QeDbObjectPtr loadObject(int64_t) override { return QeDbObjectPtr(); }

  // The whole file: file header, header variables and their check value,
  // table sections, block definitions, the entity section; every entity
  // record with its header, common part and check value.
  void writeDrawing(QeDbDatabase* database, QeStreamBuf* stream);

  // --- Header (mirror of the reader's header variables). Writes bytes 0 to
  // the end of the header variables from the database and the locations
  // and table descriptors held here; the check value is the caller's.
  void writeR12Header(QeR12DwgFiler* filer);

  // --- Table records; false: the record is not written.
  // The fixed record size of each table as this writer writes it.
  static uint16_t recordSize(int table);
  bool writeTableRecord(int table, QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void writeRecordCommon(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeBlockRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeLinetypeRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeLayerRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeTextStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeViewRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeUcsRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeViewportRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeRegAppRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeDimStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  bool writeVxRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);

  // At most n bytes of the text, padded with NULs; a longer text is cut and
  // the host warned (eQeStringTooLong) with the object's id.
  void writeFixedString(QeR12DwgFiler* filer, const QeString& text, int width, const QeDbObjectId& id);
  bool isSpaceBlock(const QeDbObject* object) const;

  // --- Entity records
  // The R12 type of the entity's class, 0 when the class is not written.
  static int entityType(const QeDbEntity* entity);
  // The type data of the entity (after the common part), filling the
  // pending header (mask, flags, elevation, thickness).
  bool writeEntityData(QeR12DwgFiler* filer, const QeDbEntity* entity);
  // The common entity part from the pending header and the entity.
  void writeEntityCommon(QeR12DwgFiler* filer, const QeDbEntity* entity);
  void writeTextOptionalFields(QeR12DwgFiler* filer, const QeDbText* text, int firstBit);
  void writeInsertCommon(QeR12DwgFiler* filer, const QeDbEntity* reference);
  void writeDimensionCommon(QeR12DwgFiler* filer, const QeDbDimension* dimension);
  void writeDimensionTail(QeR12DwgFiler* filer, const QeDbDimension* dimension);
  // The entity's extended data in the R12 item layout (empty: none).
  std::vector<uint8_t> r12XData(const QeDbEntity* entity);

  // Writer state the record writers share with the file-level writer.
  bool sequenceFlag = false;
  int32_t recordStartOffset = 0;
  std::vector<int64_t> blockRecordPositions;
  std::vector<std::pair<QeDbObjectId, int64_t>> viewportPlaceholders;
  int16_t viewportCounter = 1;
  int16_t viewportNumber = 0;
};

// The entity writers by class name, sorted by it; a class of no R12 record
// has none.
struct QeR12EntityWriter
{
  const char16_t* className;
  int type;
  void (*write)(QeDwgR12FileWriter&, QeR12DwgFiler*, const QeDbEntity*);
};
std::span<const QeR12EntityWriter> qeR12EntityWriters();
// The record writers of the tables, by R12 table index (none at 0).
using QeR12RecordWriter = bool (QeDwgR12FileWriter::*)(QeR12DwgFiler*, QeDbSymbolTableRecord*);
std::span<const QeR12RecordWriter> qeR12RecordWriters();

// Writes the database as an "AC1009" drawing to the stream. Hatches are
// replaced in the database by the block references that stand for them in
// that release.
void qeWriteR12Dwg(QeDbDatabase* database, QeStreamBuf* stream);
