#include "fileio/dwg/r12/QeDwgR12FileWriter.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbRollback.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbVersion.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeEntityContainer.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeStreamBuf.h"

#include <map>

QE_RX_DEFINE_MEMBERS(QeDwgR12FileWriter, QeDwgFileController, u"QeDwgR12FileWriter", QE_RX_NO_CONS)

namespace
{
// The tables in the order of their sections in the file.
constexpr int kSectionOrder[] = {kR12Block, kR12Layer,  kR12Style,    kR12Ltype, kR12View,
                                 kR12Ucs,   kR12Vport, kR12AppId, kR12DimStyle, kR12Vx};

constexpr uint16_t kHeaderCheckMask = 0x6718;
constexpr int32_t kBlockOffsetFlag = 0x40000000;

void putUInt16(std::vector<uint8_t>& out, uint16_t value)
{
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void writeInt32At(QeStreamBuf* stream, uint64_t position, int32_t value)
{
  const uint64_t end = stream->tell();
  const uint32_t v = uint32_t(value);
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  stream->seek(int64_t(position), 0);
  stream->writeBytes(bytes, 4);
  stream->seek(int64_t(end), 0);
}

std::vector<uint8_t> streamBytes(QeStreamBuf* stream, uint64_t from, uint64_t to)
{
  std::vector<uint8_t> out(to - from);
  const uint64_t end = stream->tell();
  stream->seek(int64_t(from), 0);
  if (!out.empty())
    stream->readBytes(out.data(), out.size());
  stream->seek(int64_t(end), 0);
  return out;
}

// File offsets are 32-bit in every section descriptor.
int32_t fileOffset(uint64_t position)
{
  if (position > 0x3FFFFFFF)
    throw QeError(eQeInvalidInput);
  return int32_t(position);
}

// The members of a complex entity (attributes, vertices) and its sequence end.
struct Sequence
{
  std::vector<QeDbObjectId> members;
  QeDbObjectId sequenceEnd;
};

Sequence sequenceOf(const QeDbEntity* entity)
{
  Sequence sequence;
  QeEntityContainer* container = const_cast<QeDbEntity*>(entity)->impl()->entityContainer();
  if (!container)
    return sequence;
  for (QeDbObjectIteratorPtr it = container->newIterator(); !it->done(); it->step())
    sequence.members.push_back(it->objectId());
  if (auto* withEnd = dynamic_cast<QeEntitySeqEndContainer*>(container))
    sequence.sequenceEnd = withEnd->sequenceEndId();
  return sequence;
}

QeDbEntityPtr openEntity(const QeDbObjectId& id)
{
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0)
    return QeDbEntityPtr();
  return QeDbEntityPtr::cast(object.get());
}
} // namespace

QeDwgR12FileWriter::QeDwgR12FileWriter() = default;
QeDwgR12FileWriter::~QeDwgR12FileWriter() = default;

// Registering twice raises eQeExtendedError, removing an unregistered class
// eQeNotInitializedYet.
void QeDwgR12FileWriter::registerClass() { rxInit(); }
void QeDwgR12FileWriter::unregisterClass() { rxUninit(); }

namespace
{
using Filer = QeStaticRxObject<QeR12DwgFiler>;

// A filer over a growing memory stream whose bytes are taken at the end.
struct MemoryRecord
{
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  Filer filer;

  explicit MemoryRecord(QeDwgFileController* controller) : filer(stream.get(), controller) {}

  std::vector<uint8_t> bytes() { return streamBytes(stream.get(), 0, stream->length()); }
};

// One file being written: the sections in order, then the header.
class R12FileBuilder
{
public:
  R12FileBuilder(QeDwgR12FileWriter& writer, QeStreamBuf* file) : w(writer), file(file) {}

  void collectTableRecords(int table);
  void writeTableSection(int table);
  void writeBlockDefinition(const QeDbObjectId& blockId);
  void writeBlockEntities(const QeDbObjectId& blockId, bool paperSpace);
  void fillViewportOffsets();

private:
  bool writeEntityWithSequence(const QeDbEntity* entity, bool paperSpace);
  // The data may come from another entity than the common part (the 2D
  // form of a lightweight polyline).
  void writeEntityRecord(const QeDbEntity* entity, int type, bool paperSpace, const QeDbEntity* data = nullptr);

  QeDwgR12FileWriter& w;
  QeStreamBuf* file;
  // Viewport entity -> start of its record, for the VX records.
  std::map<QeDbStub*, int32_t> viewportRecords;
};

void R12FileBuilder::collectTableRecords(int table)
{
  R12TableInfo& info = w.tables[table];
  info.ids.clear();
  info.names.clear();
  info.referenced.clear();
  info.recordSize = QeDwgR12FileWriter::recordSize(table);
  QeDbDatabase* db = w.database();
  QeDbObjectPtr object;
  const QeDbObjectId tableId = qeR12TableId(db, table);
  if (tableId.isNull() || tableId.openObject(object, QeDb::kForRead) != 0)
    return;
  QeDbSymbolTableImpl* impl = qedbTableImpl(object.get());
  if (!impl)
    return;
  for (const QeDbObjectId& id : impl->items())
  {
    if (id.isNull() || id.isErased())
      continue;
    QeDbObjectPtr record;
    if (id.openObject(record, QeDb::kForRead) != 0)
      continue;
    // Records the file's numbering has no place for.
    if (table == kR12Block && w.isSpaceBlock(record.get()))
      continue;
    if (table == kR12Ltype && (id == db->byLayerLinetypeId() || id == db->byBlockLinetypeId()))
      continue;
    w.noteTableRecord(table, id, qedbSymbolTableRecordName(id));
  }
  info.count = int32_t(info.ids.size());
}

void R12FileBuilder::writeTableSection(int table)
{
  R12TableInfo& info = w.tables[table];
  info.start = fileOffset(file->tell());
  Filer filer(file, &w);
  for (const QeDbObjectId& id : info.ids)
  {
    const uint64_t start = file->tell();
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0)
      throw QeError(eQeInvalidIndex);
    const std::size_t blockPositions = w.blockRecordPositions.size();
    // A listed record that is not written still takes its place, or the
    // indexes after it would shift.
    if (!w.writeTableRecord(table, &filer, static_cast<QeDbSymbolTableRecord*>(object.get())))
      file->seek(int64_t(start), 0);
    if (table == kR12Block && w.blockRecordPositions.size() == blockPositions)
      w.blockRecordPositions.push_back(0);
    const uint64_t used = file->tell() - start;
    if (used > info.recordSize)
      throw QeError(eQeInvalidInput);
    const std::vector<uint8_t> padding(info.recordSize - used, 0);
    if (!padding.empty())
      file->writeBytes(padding.data(), padding.size());
  }
}

void R12FileBuilder::writeEntityRecord(const QeDbEntity* entity, int type, bool paperSpace, const QeDbEntity* source)
{
  const uint64_t start = file->tell();
  R12EntityHeader& header = w.entity;
  header.clear();
  header.type = uint8_t(type);
  header.paperSpace = paperSpace;
  const int32_t layer = DwgR12FileInfo::indexOfId(w.tables[kR12Layer].ids, entity->layerId());
  if (layer > 0x7FFF)
    throw QeError(eQeInvalidIndex);
  header.layerIndex = int16_t(layer);

  MemoryRecord data(&w);
  if (type == kR12Viewport)
  {
    // The VX records get the record's place from here, once all viewports
    // are written; the data writer sees no placeholder to fill.
    std::vector<std::pair<QeDbObjectId, int64_t>> placeholders;
    placeholders.swap(w.viewportPlaceholders);
    try
    {
      w.recordStartOffset = fileOffset(start);
      w.writeEntityData(&data.filer, entity);
    }
    catch (...)
    {
      w.viewportPlaceholders.swap(placeholders);
      throw;
    }
    w.viewportPlaceholders.swap(placeholders);
    viewportRecords[entity->objectId().stub()] = fileOffset(start);
  }
  else
    w.writeEntityData(&data.filer, source ? source : entity);
  MemoryRecord common(&w);
  w.writeEntityCommon(&common.filer, entity);
  header.xdata = w.r12XData(entity);
  if (!header.xdata.empty())
    header.extraFlags |= 0x02;
  if (header.extraFlags)
    header.flags |= 0x40;

  std::vector<uint8_t> record;
  record.push_back(header.type);
  record.push_back(header.flags);
  putUInt16(record, 0); // the length, filled below
  putUInt16(record, uint16_t(header.layerIndex));
  putUInt16(record, header.mask);
  if (header.flags & 0x40)
    record.push_back(header.extraFlags);
  if (header.extraFlags & 0x02)
  {
    putUInt16(record, uint16_t(header.xdata.size()));
    record.insert(record.end(), header.xdata.begin(), header.xdata.end());
  }
  const std::vector<uint8_t> commonBytes = common.bytes();
  const std::vector<uint8_t> dataBytes = data.bytes();
  record.insert(record.end(), commonBytes.begin(), commonBytes.end());
  record.insert(record.end(), dataBytes.begin(), dataBytes.end());
  const std::size_t length = record.size() + 2;
  if (length > 0xFFFF)
    throw QeError(eQeInvalidInput);
  record[2] = uint8_t(length);
  record[3] = uint8_t(length >> 8);
  // Seeded so that the reader's register, run over the record and this
  // value, ends at 0.
  putUInt16(record, qeDwgCrc16(kQeDwgCrc16Seed, record.data(), record.size()));
  file->writeBytes(record.data(), record.size());
}

bool R12FileBuilder::writeEntityWithSequence(const QeDbEntity* entity, bool paperSpace)
{
  const int type = QeDwgR12FileWriter::entityType(entity);
  if (type <= 0)
    return false;
  const int32_t start = fileOffset(file->tell());
  w.recordStartOffset = start;
  w.sequenceFlag = false;
  // The release has no lightweight polylines: such a polyline goes as its
  // 2D form, under its own handle; the vertices have none.
  QeDb2dPolylineForm form;
  if (const auto* lightweight = dynamic_cast<const QeDbPolyline*>(entity))
    form = qedbPolylineAs2d(lightweight);
  writeEntityRecord(entity, type, paperSpace, form.polyline.get());
  if (!w.sequenceFlag)
    return true;
  // Attributes or vertices, then the sequence end that closes them; the
  // sequence end carries the start of its parent's record.
  const Sequence sequence = sequenceOf(entity);
  for (const QeDbObjectId& id : sequence.members)
  {
    QeDbEntityPtr member = openEntity(id);
    const int memberType = member ? QeDwgR12FileWriter::entityType(member.get()) : 0;
    if (memberType <= 0)
      continue;
    w.recordStartOffset = fileOffset(file->tell());
    writeEntityRecord(member.get(), memberType, paperSpace);
  }
  for (const QeSmartPtr<QeDb2dVertex>& vertex : form.vertices)
  {
    w.recordStartOffset = fileOffset(file->tell());
    writeEntityRecord(vertex.get(), QeDwgR12FileWriter::entityType(vertex.get()), paperSpace);
  }
  w.sequenceFlag = true;
  w.recordStartOffset = start;
  QeDbEntityPtr end = openEntity(sequence.sequenceEnd);
  if (!end)
  {
    // The reader needs the sequence end even where the database has none.
    QeDbSequenceEndPtr made = QeDbSequenceEnd::createObject();
    made->setPropertiesFrom(entity);
    end = made;
  }
  writeEntityRecord(end.get(), kR12SeqEnd, paperSpace);
  w.sequenceFlag = false;
  return true;
}

void R12FileBuilder::writeBlockEntities(const QeDbObjectId& blockId, bool paperSpace)
{
  QeDbObjectPtr object;
  if (blockId.isNull() || blockId.openObject(object, QeDb::kForRead) != 0)
    return;
  auto* block = static_cast<QeDbBlockTableRecord*>(object.get());
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step())
  {
    if (QeDbEntityPtr entity = openEntity(it->objectId()))
      writeEntityWithSequence(entity.get(), paperSpace);
  }
}

void R12FileBuilder::writeBlockDefinition(const QeDbObjectId& blockId)
{
  QeDbObjectPtr object;
  if (blockId.openObject(object, QeDb::kForRead) != 0)
    throw QeError(eQeInvalidIndex);
  auto* block = static_cast<QeDbBlockTableRecord*>(object.get());
  w.primaryOwner = w.secondaryOwner = blockId;
  QeDbEntityPtr begin = QeDbEntityPtr::cast(qedbblock::openBlockBegin(block).get());
  QeDbEntityPtr end = QeDbEntityPtr::cast(qedbblock::openBlockEnd(block).get());
  if (!begin || !end)
    throw QeError(eQeNotThatKindOfClass);
  w.recordStartOffset = fileOffset(file->tell());
  writeEntityRecord(begin.get(), kR12BlockBegin, false);
  writeBlockEntities(blockId, false);
  w.recordStartOffset = fileOffset(file->tell());
  writeEntityRecord(end.get(), kR12BlockEnd, false);
}

void R12FileBuilder::fillViewportOffsets()
{
  for (const auto& [viewport, position] : w.viewportPlaceholders)
  {
    const auto found = viewportRecords.find(viewport.stub());
    writeInt32At(file, uint64_t(position), found == viewportRecords.end() ? -1 : found->second);
  }
}

void putCheckValue(QeStreamBuf* stream, uint16_t value)
{
  const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
  stream->writeBytes(bytes, 2);
}

// The release has records for few classes. Every other entity is asked to
// prepare itself for the release: a hatch goes as the block reference that
// stands for it there, its definition in the reference's extended data;
// solids, regions, bodies, ellipses, splines, rays, construction lines,
// multilines and multi-line texts go as their exploded geometry, one piece
// or a reference to a block of them. The replacements take the entities'
// places in the database before the table's records are collected. What
// still has no record is named in a warning, since the file leaves it out.
void prepareUnwritableEntities(QeDbDatabase* database)
{
  std::vector<QeDbObjectId> unwritable;
  {
    QeDbObjectPtr tableObject = database->blockTableId().openObjectOrThrow(QeDb::kForRead);
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    if (!table)
      throw QeError(eQeNotThatKindOfClass);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); !it->done(); it->step())
    {
      QeDbObjectPtr record;
      if (it->getRecordId().openObject(record, QeDb::kForRead) != 0)
        continue;
      auto* block = dynamic_cast<QeDbBlockTableRecord*>(record.get());
      if (!block)
        continue;
      for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(block); !e->done(); e->step())
      {
        QeDbObjectPtr entity;
        if (e->objectId().openObject(entity, QeDb::kForRead) != 0)
          continue;
        auto* asEntity = dynamic_cast<QeDbEntity*>(entity.get());
        if (asEntity && QeDwgR12FileWriter::entityType(asEntity) == 0)
          unwritable.push_back(e->objectId());
      }
    }
  }
  // Pieces made for a replacement may hold their vertices outside the
  // database: the file lists them by id.
  auto settle = [](QeDbObject* entity) {
    if (QeEntityContainer* members = entity->impl()->entityContainer())
      members->makeDbResident();
  };
  QeDbHostAppServices* host = database->appServices();
  auto leftOut = [&](const QeString& className, const QeDbObjectId& id, const QeString& why) {
    if (!host)
      return;
    QeString text = className;
    text += u" ";
    text += id.handle().toString();
    text += u" has no record in a release 12 file: left out";
    if (!why.isEmpty())
    {
      text += u" (";
      text += why;
      text += u")";
    }
    host->warningMessage(0, text);
  };
  for (const QeDbObjectId& id : unwritable)
  {
    QeDbObjectPtr entity = id.openObjectOrThrow(QeDb::kForWrite);
    const QeString className = entity->classDescriptor() ? entity->classDescriptor()->className() : QeString();
    try
    {
      if (!qedbPutReplacementInPlace(entity.get(), QeDbVersion::kAC1009))
        entity->impl()->saveRoundTripData(entity.get(), 0, QeDbVersion::kAC1009);
    }
    catch (const QeError& error)
    {
      leftOut(className, id, error.description());
      continue;
    }
    entity.release();
    // The id now names what stands for the entity, if anything does.
    QeDbObjectPtr standIn;
    if (id.isErased() || id.openObject(standIn, QeDb::kForWrite) != 0)
    {
      leftOut(className, id, QeString());
      continue;
    }
    auto* written = dynamic_cast<QeDbEntity*>(standIn.get());
    if (!written || QeDwgR12FileWriter::entityType(written) == 0)
    {
      leftOut(className, id, QeString());
      continue;
    }
    settle(standIn.get());
    auto* reference = dynamic_cast<QeDbBlockReference*>(standIn.get());
    QeDbObjectPtr block;
    if (!reference || reference->blockTableRecord().openObject(block, QeDb::kForRead) != 0)
      continue;
    if (auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get()))
      for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); !e->done(); e->step())
      {
        QeDbObjectPtr piece;
        if (e->objectId().openObject(piece, QeDb::kForWrite) == 0)
          settle(piece.get());
      }
  }
}
} // namespace

void QeDwgR12FileWriter::writeDrawing(QeDbDatabase* database, QeStreamBuf* stream)
{
  if (!database || !stream)
    throw QeError(eQeNullObjectPointer);
  // A save writes every object: a partial load is finished first.
  database->completeLoading();
  reset();
  blockRecordPositions.clear();
  viewportPlaceholders.clear();
  viewportCounter = 1;
  viewportNumber = 0;
  sequenceFlag = false;
  recordStartOffset = 0;
  m_database = database;
  setDwgVersion(16, 0);
  setCodePage(database->dbImpl()->m_header.m_DWGCODEPAGE);
  // The file holds what the release has no record for by what stands for
  // it, but the caller's drawing keeps its entities: the replacement is
  // undone when the file is made.
  QeDbRollbackScope scratch(database);
  {
    prepareUnwritableEntities(database);

    // Built in memory: the header and the table records take offsets that
    // are known only once the sections after them are written.
    QeMemoryStreamPtr file = QeMemoryStream::createNew(0x10000);
    R12FileBuilder builder(*this, file.get());
    for (int table = kR12Block; table < kR12TableCount; ++table)
      builder.collectTableRecords(table);

    Filer filer(file.get(), this);
    writeR12Header(&filer);
    const uint64_t headerEnd = file->tell();
    putCheckValue(file.get(), 0);

    for (int table : kSectionOrder)
      builder.writeTableSection(table);

    blockStart = fileOffset(file->tell());
    const std::vector<QeDbObjectId>& blocks = tables[kR12Block].ids;
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
      const int32_t offset = fileOffset(file->tell()) - blockStart;
      builder.writeBlockDefinition(blocks[i]);
      if (i < blockRecordPositions.size() && blockRecordPositions[i] > 0)
        writeInt32At(file.get(), uint64_t(blockRecordPositions[i]), kBlockOffsetFlag | offset);
    }
    blockSize = fileOffset(file->tell()) - blockStart;

    entityStart = fileOffset(file->tell());
    primaryOwner = database->paperSpaceId();
    secondaryOwner = database->modelSpaceId();
    builder.writeBlockEntities(secondaryOwner, false);
    builder.writeBlockEntities(primaryOwner, true);
    entityEnd = fileOffset(file->tell());
    extraStart = entityEnd;
    extraSize = 0;
    builder.fillViewportOffsets();

    // The header again, now with the sections' places, and its check value.
    const uint64_t fileEnd = file->tell();
    file->seek(0, 0);
    writeR12Header(&filer);
    if (file->tell() != headerEnd)
      throw QeError(eQeInvalidInput);
    const std::vector<uint8_t> header = streamBytes(file.get(), 0, headerEnd);
    putCheckValue(file.get(), uint16_t(qeDwgCrc16(0, header.data(), header.size()) ^ kHeaderCheckMask));

    const std::vector<uint8_t> bytes = streamBytes(file.get(), 0, fileEnd);
    stream->writeBytes(bytes.data(), bytes.size());
  }
  scratch.rollBack();
}

void qeWriteR12Dwg(QeDbDatabase* database, QeStreamBuf* stream)
{
  QeSmartPtr<QeDwgR12FileWriter> writer = QeRxObjectImpl<QeDwgR12FileWriter>::createObject();
  writer->writeDrawing(database, stream);
}
