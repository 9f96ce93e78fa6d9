// The release 12 entity records: the readers on records assembled byte by
// byte, the writers' masks and flags, and single entities written and read
// back through both halves.

#include "DwgLoadSupport.h"

#include <cstring>

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockMarkers.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/entities/QeDbPlaceholder.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "fileio/dwg/r12/QeDwgR12EntityCommon.h"
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "kernel/QeRxObject.h"

namespace
{
// A loader bound to a database without a file: the records come from the
// tests.
class EntityLoader : public QeDwgR12FileLoader
{
public:
  // Points the loader at a database and a file version with no stream behind it. A null database
  // is allowed and is how TearDown lets go of the target.
  void bind(QeDbDatabase* db, int version)
  {
    // The qualified name calls the controller's own setDatabase, without virtual dispatch.
    QeDbFilerController::setDatabase(db);
    m_fileVersion = version;
    setDwgVersion(version, 0);
  }
};

// Little-endian record bytes.
struct Bytes
{
  std::vector<uint8_t> data;
  // Keeps the low eight bits, so 0xC0 or a negative value can be passed as a plain int. Returning
  // the object itself lets a record be written as one chain of calls.
  Bytes& u8(int v)
  {
    data.push_back(uint8_t(v));
    return *this;
  }
  // Low byte first. The masks make signed and unsigned words come out alike: -3 gives FD FF, and
  // 40000 (0x9C40) gives 40 9C, the same bytes as -25536.
  Bytes& i16(int v)
  {
    u8(v & 0xFF);
    return u8((v >> 8) & 0xFF);
  }
  // Low word first: 1234, which is 0x04D2, becomes D2 04 00 00.
  Bytes& i32(int32_t v)
  {
    i16(v & 0xFFFF);
    return i16((v >> 16) & 0xFFFF);
  }
  // Copies the eight bytes in the host's order, which agrees with i16 and i32 on a little-endian
  // machine.
  Bytes& f64(double v)
  {
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    data.insert(data.end(), b, b + 8);
    return *this;
  }
  Bytes& xy(double x, double y) { return f64(x).f64(y); }
  Bytes& xyz(double x, double y, double z) { return f64(x).f64(y).f64(z); }
  // A 16-bit length, then the characters without their terminating zero: "text" takes six bytes,
  // 04 00 and the four letters.
  Bytes& str(const char* s)
  {
    i16(int(std::strlen(s)));
    data.insert(data.end(), s, s + std::strlen(s));
    return *this;
  }
};

// What the loader already holds of a record before its data is read, so none of it is in the byte
// vectors. Being an aggregate, it can be given as {kR12Line, 0x04, 0}, which leaves extraFlags at
// 0.
struct Header
{
  int type = 0;
  // As the records below use them: 0x01 a colour byte, 0x02 a linetype word, 0x08 a thickness,
  // 0x80 on an insert for attributes that follow. 0x04 announces an elevation, but on a line it
  // means that the points have no z.
  int flags = 0;
  // Sixteen bits that say which optional fields the type data holds. Their meaning depends on the
  // type: 0x01 is the normal of a circle, but the first scale factor of an insert.
  int mask = 0;
  int extraFlags = 0;
};

// The record lists of the tables as both halves index them.
void listTables(DwgR12FileInfo& info, QeDbDatabase* db)
{
  const std::pair<int, QeDbObjectId> tables[] = {
      {kR12Block, db->blockTableId()},        {kR12Ltype, db->linetypeTableId()},
      {kR12Layer, db->layerTableId()},        {kR12Style, db->textStyleTableId()},
      {kR12DimStyle, db->dimStyleTableId()},
  };
  for (const auto& [index, tableId] : tables)
  {
    R12TableInfo& table = info.tables[index];
    // The lists are emptied first because tests call this again on the same writer once the entity
    // to be written lives in the target.
    table.ids.clear();
    table.names.clear();
    table.referenced.clear();
    QeDbObjectPtr object;
    // A failed ASSERT leaves this helper alone; the calling test runs on with the lists as they
    // are by then.
    ASSERT_EQ(tableId.openObject(object, QeDb::kForRead), 0);
    auto* symbolTable = dynamic_cast<QeDbSymbolTable*>(object.get());
    ASSERT_NE(symbolTable, nullptr);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(symbolTable); !it->done(); it->step())
    {
      const QeDbObjectId id = it->getRecordId();
      // The two layout blocks get no index, so index 0 is the first of the other blocks.
      if (id == db->modelSpaceId() || id == db->paperSpaceId())
        continue;
      // The three lists run in parallel: one index stands for the same record in each. The id list
      // is a snapshot, so a block added later has no index until the tables are listed again.
      table.ids.push_back(id);
      table.names.push_back(qedbSymbolTableRecordName(id));
      table.referenced.push_back(0);
    }
    table.count = int32_t(table.ids.size());
  }
}

// The name asked for need not be the name kept: a block added as "*U" has another full name
// afterwards and is found by its short name.
void addBlock(QeDbDatabase* db, const char16_t* name)
{
  QeDbObjectPtr object;
  ASSERT_EQ(db->blockTableId().openObject(object, QeDb::kForWrite), 0);
  auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
  ASSERT_NE(table, nullptr);
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(QeString(name));
  table->add(record.get());
}

// Holds two databases with a block "B" each. The writer indexes the source's tables and the loader
// the target's, so an index written from one names the counterpart in the other. write() turns an
// entity into a header and bytes, and read() turns these into an entity of the target. An entity
// that was itself read into the target can be written too, but the writer must list the target's
// tables first.
class DwgR12Entities : public DwgLoadTest
{
protected:
  void SetUp() override
  {
    source = newDatabase();
    target = newDatabase();
    // The blocks come before listTables, which would otherwise miss them.
    addBlock(source.get(), u"B");
    addBlock(target.get(), u"B");
    loader.bind(target.get(), 16);
    listTables(loader, target.get());
    listTables(writer, source.get());
  }
  // Runs before the fixture's members are destroyed, so the loader has let go of the database by
  // then.
  void TearDown() override { loader.bind(nullptr, 16); }

  // Entities read into the target keep their handles: reading one again
  // needs another database.
  void freshTarget()
  {
    // The loader is bound and its tables are listed anew, because the ids it held belong to the
    // former target. The writer's lists are left alone, and any padding a test gave the loader's
    // block list is gone.
    target = newDatabase();
    addBlock(target.get(), u"B");
    loader.bind(target.get(), 16);
    listTables(loader, target.get());
  }

  static QeDbDatabasePtr newDatabase()
  {
    QeDbDatabasePtr db = dwgNewDatabase();
    // Tests take the first layer and the first linetype without adding any, so those records have
    // to come from here.
    db->initializeNew(0);
    return db;
  }

  // Reads one record's data (common part and type data) into `target`.
  QeDbEntityPtr read(const Header& h, const std::vector<uint8_t>& bytes, int version = 16)
  {
    // Bound again on each call because the version may differ from the last one; the table lists
    // are not touched by this.
    loader.bind(target.get(), version);
    // Clears what the last record left in loader.entity. The loader's attributesFollow,
    // sequenceParent and owners are not part of it and carry over from one read to the next, which
    // the polyface mesh and block marker tests rely on.
    loader.entity.clear();
    loader.entity.type = uint8_t(h.type);
    loader.entity.flags = uint8_t(h.flags);
    loader.entity.mask = uint16_t(h.mask);
    loader.entity.extraFlags = uint8_t(h.extraFlags);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    QeStaticRxObject<QeR12DwgFiler> filer(stream.get(), &loader);
    QeDbEntityPtr entity;
    // A bad record leaves by an exception, which tests turn into a code with dwgResultOf.
    loader.readEntityData(&filer, entity);
    return entity;
  }

  // Appends the entity to the source's model space.
  template <class T>
  T* add(const QeSmartPtr<T>& entity)
  {
    QeDbObjectPtr space;
    // EXPECT, since ASSERT needs a function that returns void.
    EXPECT_EQ(source->modelSpaceId().openObject(space, QeDb::kForWrite), 0);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), entity.get());
    return entity.get();
  }

  // The header is kept apart from the bytes because read() takes the two separately.
  struct Written
  {
    Header header;
    std::vector<uint8_t> bytes;  // common part, then the type data
  };

  Written write(const QeDbEntity* entity)
  {
    Written out;
    writer.entity.clear();
    writer.entity.type = uint8_t(QeDwgR12FileWriter::entityType(entity));
    writer.sequenceFlag = false;
    // The type data is written first although it stands second in the record, so each half gets a
    // stream of its own and the two are joined afterwards.
    QeMemoryStreamPtr data = QeMemoryStream::createNew();
    QeStaticRxObject<QeR12DwgFiler> dataFiler(data.get(), &writer);
    EXPECT_TRUE(writer.writeEntityData(&dataFiler, entity));
    QeMemoryStreamPtr common = QeMemoryStream::createNew();
    QeStaticRxObject<QeR12DwgFiler> commonFiler(common.get(), &writer);
    writer.writeEntityCommon(&commonFiler, entity);
    // The common part goes in front, which is where read() expects it.
    for (QeMemoryStream* s : {common.get(), data.get()})
    {
      const size_t at = out.bytes.size();
      out.bytes.resize(at + size_t(s->length()));
      // Writing left the position at the end of the stream, so it goes back to the start before
      // the bytes are read out.
      s->seek(0, 0);
      if (s->length() > 0)
        s->readBytes(out.bytes.data() + at, uint32_t(s->length()));
    }
    // Taken after both halves: the writer gathers flags and mask in its entity while it writes,
    // and before that they are still cleared.
    out.header = {writer.entity.type, writer.entity.flags, writer.entity.mask, writer.entity.extraFlags};
    return out;
  }

  // Expects an entity of the source, whose tables the writer lists. The copy lands in the target
  // under the same handle, so one entity can make the trip once per target.
  QeDbEntityPtr roundTrip(const QeDbEntity* entity)
  {
    const Written w = write(entity);
    return read(w.header, w.bytes);
  }

  // Declared ahead of loader and writer and so destroyed after them, since members go in reverse
  // order.
  QeDbDatabasePtr source;
  QeDbDatabasePtr target;
  QeStaticRxObject<EntityLoader> loader;
  QeStaticRxObject<QeDwgR12FileWriter> writer;
};

// Meant for coordinates that are stored and read back as they are. Points that pass through the
// plane of a normal are compared with a tolerance instead.
void expectPoint(const QeGePoint3d& p, double x, double y, double z)
{
  EXPECT_DOUBLE_EQ(p.x, x);
  EXPECT_DOUBLE_EQ(p.y, y);
  EXPECT_DOUBLE_EQ(p.z, z);
}

// ---------------------------------------------------------------------------
// Readers on assembled records

TEST_F(DwgR12Entities, LineZByElevationFlag)
{
  // AC1009: the flag 0x04 says "no z" for the full 3D types.
  QeDbEntityPtr flat = read({kR12Line, 0x04, 0}, Bytes().xy(1, 2).xy(3, 4).data);
  auto* line = dynamic_cast<QeDbLine*>(flat.get());
  ASSERT_NE(line, nullptr);
  expectPoint(line->lineImpl()->m_start, 1, 2, 0);
  expectPoint(line->lineImpl()->m_end, 3, 4, 0);

  // Without 0x04 each point has three doubles, and the thickness of 0x08 stands before them: 8 +
  // 24 + 24 = 56 bytes, against 32 for the flat line above.
  QeDbEntityPtr full = read({kR12Line, 0x08, 0}, Bytes().f64(2.5).xyz(1, 2, 5).xyz(3, 4, 6).data);
  line = dynamic_cast<QeDbLine*>(full.get());
  ASSERT_NE(line, nullptr);
  expectPoint(line->lineImpl()->m_start, 1, 2, 5);
  expectPoint(line->lineImpl()->m_end, 3, 4, 6);
  EXPECT_EQ(line->lineImpl()->m_thickness, 2.5);
}

TEST_F(DwgR12Entities, OldFaceIsEmpty)
{
  // "AC1002" stores nothing of a 3D face.
  QeDbEntityPtr entity = read({kR12Face, 0, 0x0F}, {}, 9);
  // The mask is 0x0F but there is no byte to read, so a reader that took a single field would run
  // off the end and fail. At version 9 the read succeeds and the corners stay at the origin.
  auto* face = dynamic_cast<QeDbFace*>(entity.get());
  ASSERT_NE(face, nullptr);
  for (const QeGePoint3d& corner : face->faceImpl()->m_corners)
    expectPoint(corner, 0, 0, 0);
}

TEST_F(DwgR12Entities, InsertKinds)
{
  QeDbEntityPtr entity = read({kR12Insert, 0, 0x0F}, Bytes().i16(0).xy(1, 2).f64(2).f64(3).f64(0.5).f64(4).data);
  ASSERT_EQ(entity->classDescriptor()->className(), QeString(u"AcDbBlockReference"));
  // The four doubles follow the order x scale, y scale, rotation, z scale: 2, 3, 0.5, 4. The
  // rotation stands between the scales. With no elevation in the record, the position gets z = 0.
  const QeDbBlockReferenceImpl* b = static_cast<QeDbBlockReference*>(entity.get())->referenceImpl();
  EXPECT_EQ(b->m_scale.sx, 2.0);
  EXPECT_EQ(b->m_scale.sy, 3.0);
  EXPECT_EQ(b->m_scale.sz, 4.0);
  EXPECT_EQ(b->m_rotation, 0.5);
  expectPoint(b->m_position, 1, 2, 0);
  EXPECT_EQ(b->m_blockId, loader.tables[kR12Block].ids[0]);
  EXPECT_FALSE(loader.attributesFollow);

  // Mask bit 0x10 brings the column count, and that is enough to make the reference an MInsert.
  // The row count has no bit here and comes out as 1. Flag 0x80 sets attributesFollow, which the
  // first record left false.
  entity = read({kR12Insert, 0x80, 0x10}, Bytes().i16(0).xy(0, 0).i16(3).data);
  auto* m = dynamic_cast<QeDbMInsertBlock*>(entity.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->columnCount(), 3);
  EXPECT_EQ(m->rowCount(), 1);
  EXPECT_TRUE(loader.attributesFollow);
}

TEST_F(DwgR12Entities, InsertNamingABlockPastTheTableFails)
{
  // Valid indexes end at count - 1. A small positive index past that is an error for an insert,
  // unlike the negative words of a dimension further down, which mean no block.
  const int count = int(loader.tables[kR12Block].ids.size());
  EXPECT_EQ(dwgResultOf([&] { read({kR12Insert, 0, 0}, Bytes().i16(count + 3).xy(0, 0).data); }), eQeInvalidIndex);
}

// Block indexes are sixteen bits without sign: a drawing of more than
// 32767 blocks writes its later blocks' references as negative words.
TEST_F(DwgR12Entities, ReferencesReachBlocksPastIndex32767)
{
  // 40000 is 0x9C40, which a signed word would give as -25536.
  constexpr size_t kFar = 40000;
  // Fills the front of the block list with null ids until the last real block stands at index
  // kFar. A list of one gets 40000 - 1 + 1 = 40000 fillers, so its size is 40001 and its last
  // index 40000. The names and referenced lists are merely lengthened to the same size, and count
  // follows so that the index is within range.
  auto pad = [&](DwgR12FileInfo& info) {
    R12TableInfo& blocks = info.tables[kR12Block];
    const QeDbObjectId last = blocks.ids.back();
    blocks.ids.insert(blocks.ids.begin(), kFar - blocks.ids.size() + 1, QeDbObjectId());
    blocks.ids.back() = last;
    blocks.names.resize(blocks.ids.size());
    blocks.referenced.resize(blocks.ids.size());
    blocks.count = int32_t(blocks.ids.size());
    return last;
  };
  const QeDbObjectId written = pad(writer);
  // The writer must find the index as 40000, before it is cut to a word.
  ASSERT_EQ(writer.tableIndexOfId(kR12Block, written), int32_t(kFar));

  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  add(reference);
  reference->referenceImpl()->m_blockId = written;
  const Written insertRecord = write(reference.get());

  // A dimension takes its style from the drawing it was read into.
  QeDbEntityPtr dimension = read({kR12Dimension, 0, 0x0002 | 0x0008 | 0x0010},
                                 Bytes().i16(-1).xyz(1, 2, 0).xy(5, 6).u8(0x21).xyz(7, 8, 0).xyz(9, 10, 0).data);
  // Listing the target's tables also drops the first padding. pad therefore starts from a short
  // list again, and the target's last block lands at kFar.
  listTables(writer, target.get());
  static_cast<QeDbDimension*>(dimension.get())->dimensionImpl()->m_blockId = pad(writer);
  const Written dimensionRecord = write(dimension.get());

  freshTarget();
  // Padded after freshTarget, which lists the tables anew. read() binds the loader again but
  // leaves the lists, so the padding holds for the record.
  const QeDbObjectId expected = pad(loader);
  QeDbEntityPtr insertBack = read(insertRecord.header, insertRecord.bytes);
  EXPECT_EQ(static_cast<QeDbBlockReference*>(insertBack.get())->referenceImpl()->m_blockId, expected);
  freshTarget();
  const QeDbObjectId expectedToo = pad(loader);
  QeDbEntityPtr dimensionBack = read(dimensionRecord.header, dimensionRecord.bytes);
  EXPECT_EQ(static_cast<QeDbDimension*>(dimensionBack.get())->dimensionImpl()->m_blockId, expectedToo);

  // In a small table a negative word is "no block", as older files meant it.
  freshTarget();
  // Without sign these words are 65535, 65534 and 32768, all past the end of a short table. The
  // dimension is read with a null block and no error is raised.
  for (const int word : {-1, -2, -32768})
  {
    QeDbEntityPtr none = read({kR12Dimension, 0, 0x0002 | 0x0008 | 0x0010},
                              Bytes().i16(word).xyz(1, 2, 0).xy(5, 6).u8(0x21).xyz(7, 8, 0).xyz(9, 10, 0).data);
    EXPECT_TRUE(static_cast<QeDbDimension*>(none.get())->dimensionImpl()->m_blockId.isNull()) << word;
  }
}

TEST_F(DwgR12Entities, PolyfaceMeshAndFaceRecords)
{
  QeDbEntityPtr mesh = read({kR12Polyline, 0, 0x01}, Bytes().u8(0x40).data);
  ASSERT_NE(dynamic_cast<QeDbPolyFaceMesh*>(mesh.get()), nullptr);
  // A polyline announces its followers without flag 0x80: the header's flags are 0 here.
  EXPECT_TRUE(loader.attributesFollow);
  // Set by hand, because read() handles one record and does not pass a parent on to the next.
  loader.sequenceParent = mesh->objectId();

  QeDbEntityPtr vertex = read({kR12Vertex, 0, 0x0008}, Bytes().xy(1, 2).u8(0xC0).data);
  // The flag byte makes the class: 0xC0 has both 0x80 and 0x40 and gives a mesh vertex, while 0x80
  // alone, in the record below, gives a face record.
  ASSERT_NE(dynamic_cast<QeDbPolyFaceMeshVertex*>(vertex.get()), nullptr);

  // Bit 14: a face record; an index only where its bit is set.
  QeDbEntityPtr face = read({kR12Vertex, 0, 0x4000 | 0x0008 | 0x0020 | 0x0040 | 0x0100},
                            Bytes().u8(0x80).i16(1).i16(2).i16(-3).data);
  // Mask 0x4000 leaves out the position, and 0x0008 brings the flag byte. 0x0020, 0x0040 and
  // 0x0100 bring indexes 0, 1 and 3; 0x0080 is not set, so index 2 stays 0 and the third word, -3,
  // goes to index 3. The sign has to survive here, unlike that of a block index.
  auto* record = dynamic_cast<QeDbFaceRecord*>(face.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->recordImpl()->m_indices[0], 1);
  EXPECT_EQ(record->recordImpl()->m_indices[1], 2);
  EXPECT_EQ(record->recordImpl()->m_indices[2], 0);
  EXPECT_EQ(record->recordImpl()->m_indices[3], -3);

  // The sequence end takes the word its parent announced.
  QeDbEntityPtr end = read({kR12SeqEnd, 0, 0}, Bytes().i32(1234).data);
  EXPECT_NE(end, nullptr);
  EXPECT_FALSE(loader.attributesFollow);
}

TEST_F(DwgR12Entities, DimensionClassByType)
{
  // Type byte 0x21: type 1 with flag 0x20.
  QeDbEntityPtr entity = read({kR12Dimension, 0, 0x0002 | 0x0008 | 0x0010},
                              Bytes().i16(-1).xyz(1, 2, 0).xy(5, 6).u8(0x21).xyz(7, 8, 0).xyz(9, 10, 0).data);
  ASSERT_EQ(entity->classDescriptor()->className(), QeString(u"AcDbAlignedDimension"));
  // The cast to the points class rests on the class name checked just above.
  auto* d = static_cast<QeDbDimensionPointsImpl*>(static_cast<QeDbDimension*>(entity.get())->dimensionImpl());
  EXPECT_TRUE(d->m_singleReferenceBlock);
  expectPoint(d->m_points[0], 7, 8, 0);
  expectPoint(d->m_points[1], 9, 10, 0);
  // The record names no style, so a style that is set has come from the target drawing.
  EXPECT_FALSE(d->m_dimStyleId.isNull());

  // Type 7 has no dimension class and is refused with a code.
  EXPECT_EQ(dwgResultOf([&] { read({kR12Dimension, 0, 0x0002}, Bytes().i16(-1).xyz(0, 0, 0).xy(0, 0).u8(7).data); }),
            eQeInvalidIndex);
}

TEST_F(DwgR12Entities, BlockMarkersBelongToTheirRecord)
{
  const QeDbObjectId recordId = loader.tables[kR12Block].ids[0];
  // The bytes of a marker do not say which block it belongs to; the reader takes that from these
  // owners, which have to be set before the read.
  loader.primaryOwner = loader.secondaryOwner = recordId;
  // Bit 0: a double not kept; bit 1: the xref path.
  QeDbEntityPtr begin = read({kR12BlockBegin, 0x04, 0x03}, Bytes().f64(7).xy(1, 2).f64(0.5).str("parts.dwg").data);
  QeDbEntityPtr end = read({kR12BlockEnd, 0, 0}, {});
  QeDbObjectPtr object;
  ASSERT_EQ(recordId.openObject(object, QeDb::kForRead), 0);
  auto* record = static_cast<QeDbBlockTableRecord*>(object.get());
  // The z of 7 is the elevation that flag 0x04 puts before the point. The 0.5 after the point
  // belongs to bit 0 and turns up nowhere.
  expectPoint(qedbblock::origin(record), 1, 2, 7);
  EXPECT_EQ(qedbblock::xrefPath(record), QeString(u"parts.dwg"));
  EXPECT_EQ(qedbBlockImpl(record)->blockBegin, begin->objectId());
  EXPECT_EQ(qedbBlockImpl(record)->blockEnd, end->objectId());
  EXPECT_EQ(begin->ownerId(), recordId);
}

// The block-begin record carries its block's base point, the xref path
// with bit 1 and, where the record's name is made from another ("*U" for
// an anonymous "*U2"), that name with bit 2, after the path.
TEST_F(DwgR12Entities, BlockBeginWritesTheNameTheRecordsNameIsMadeFrom)
{
  addBlock(source.get(), u"*U");
  QeDbObjectPtr table = source->blockTableId().openObjectOrThrow(QeDb::kForRead);
  QeDbObjectId anonymous;
  for (const QeDbObjectId& id : qedbTableImpl(table.get())->items())
  {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    // Searched by short name, because the full name of this record is no longer "*U", as the check
    // below confirms.
    if (qedbBlockImpl(object.get())->shortName() == QeString(u"*U"))
      anonymous = id;
  }
  ASSERT_FALSE(anonymous.isNull());
  const QeDbObjectId named = static_cast<QeDbSymbolTable*>(table.get())->getIdAt(QeString(u"B"));
  ASSERT_FALSE(named.isNull());
  table.release();
  {
    QeDbObjectPtr object = anonymous.openObjectOrThrow(QeDb::kForWrite);
    ASSERT_NE(qedbBlockImpl(object.get())->getName(), QeString(u"*U"));
    qedbblock::setXrefPath(static_cast<QeDbBlockTableRecord*>(object.get()), QeString(u"parts.dwg"));
  }
  QeSmartPtr<QeDbBlockBegin> begin = QeDbBlockBegin::createObject();
  struct Case
  {
    QeDbObjectId record;
    int mask;
    std::vector<uint8_t> tail;  // after the base point
  };
  // 0x06 is the path bit 0x02 and the name bit 0x04. The tail is then 2 + 9 bytes for "parts.dwg"
  // and 2 + 2 for "*U", 15 in all. For the named block the tail is empty and compares equal to
  // anything, so there the mask carries the test.
  const Case cases[] = {
    {anonymous, 0x06, Bytes().str("parts.dwg").str("*U").data},
    {named, 0x00, {}},
  };
  for (const Case& c : cases)
  {
    // The marker belongs to no block of its own, so the owners choose the record whose data is
    // written.
    writer.primaryOwner = writer.secondaryOwner = c.record;
    const Written w = write(begin.get());
    EXPECT_EQ(w.header.mask, c.mask);
    // Stops the test before the iterator arithmetic below could step back past the beginning.
    ASSERT_GE(w.bytes.size(), c.tail.size());
    EXPECT_EQ(std::vector<uint8_t>(w.bytes.end() - long(c.tail.size()), w.bytes.end()), c.tail);
  }
}

TEST_F(DwgR12Entities, LinetypeAndColourOfTheCommonPart)
{
  struct Case
  {
    int linetype;
    QeDbObjectId expected;
  };
  // The two highest positive words are reserved for ByLayer and ByBlock; a word such as 0 is an
  // index into the linetype list.
  const Case cases[] = {
      {32767, target->byLayerLinetypeId()},
      {32766, target->byBlockLinetypeId()},
      {0, loader.tables[kR12Ltype].ids[0]},
  };
  for (const Case& c : cases)
  {
    QeDbEntityPtr entity = read({kR12Line, 0x01 | 0x02 | 0x04, 0}, Bytes().u8(3).i16(c.linetype).xy(0, 0).xy(1, 1).data);
    EXPECT_EQ(entity->linetypeId(), c.expected) << c.linetype;
    EXPECT_EQ(entity->colorIndex(), 3);
    // The record holds no layer. A cleared header means layer index 0, hence the first layer of
    // the table.
    EXPECT_EQ(entity->layerId(), loader.tables[kR12Layer].ids[0]);
  }
}

TEST_F(DwgR12Entities, MendedValues)
{
  // A negative radius becomes 0; a zero normal becomes (0, 0, 1).
  QeDbEntityPtr circle = read({kR12Circle, 0, 0x01}, Bytes().xy(1, 2).f64(-4).xyz(0, 0, 0).data);
  auto* c = dynamic_cast<QeDbCircle*>(circle.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->circleImpl()->m_radius, 0.0);
  EXPECT_FALSE(qer12::isOffWorldZ(c->circleImpl()->m_normal));

  QeDbEntityPtr line = read({kR12Line, 0x04, 0x01}, Bytes().xy(0, 0).xy(1, 0).xyz(0, 0, 0).data);
  // A line takes its normal with the same mask bit as the circle, after its points, and the zero
  // vector is mended in the same way.
  EXPECT_FALSE(qer12::isOffWorldZ(static_cast<QeDbLine*>(line.get())->normal()));
}

TEST_F(DwgR12Entities, TypesOutsideTheSetAndCutRecordsFail)
{
  for (int type : {0, 5, 6, 10, 18, 25, 127})
    EXPECT_EQ(dwgResultOf([&] { read({type, 0, 0}, Bytes().xy(0, 0).data); }), eQeIllegalEntityType) << type;

  // Every cut of a whole record fails with a code, none reads past it.
  const std::vector<uint8_t> whole = Bytes().u8(1).xy(1, 2).f64(3).str("text").u8(0).data;
  for (size_t n = 0; n < whole.size(); ++n)
  {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
    EXPECT_NE(dwgResultOf([&] { read({kR12Text, 0x01, 0x0008}, cut); }), 0) << n;
  }
  // The uncut record reads without error, which shows that the failures above come from the cut
  // and not from the header.
  EXPECT_EQ(dwgResultOf([&] { read({kR12Text, 0x01, 0x0008}, whole); }), 0);
}

// ---------------------------------------------------------------------------
// Writers

// The begin marker carries its record's second name only where it is not the
// record's name.
TEST_F(DwgR12Entities, BlockBeginWritesTheSecondNameWhereItDiffers)
{
  const QeDbObjectId recordId = writer.tables[kR12Block].ids[0];
  writer.primaryOwner = writer.secondaryOwner = recordId;
  QeDbObjectPtr object;
  ASSERT_EQ(recordId.openObject(object, QeDb::kForWrite), 0);
  auto* record = static_cast<QeDbBlockTableRecord*>(object.get());
  QeSmartPtr<QeDbBlockBegin> begin = QeDbBlockBegin::createObject();
  begin->setDatabaseDefaults(source.get());
  struct Case
  {
    const char16_t* shortName;
    const char16_t* fullName;
    bool written;
  };
  const Case cases[] = {{u"*U", u"*U3", true}, {u"PART", u"PART", false}};
  for (const Case& c : cases)
  {
    // Both names are set directly on the implementation, so one record can serve every case
    // without being renamed through its table.
    qedbBlockImpl(record)->setShortName(QeString(c.shortName));
    qedbBlockImpl(record)->fullName = QeString(c.fullName);
    const Written w = write(begin.get());
    EXPECT_EQ((w.header.mask & 0x04) != 0, c.written) << QeString(c.fullName).toUtf8();
    const std::vector<uint8_t> name = Bytes().str("*U").data;
    // The name, when present, is the last field, so its four bytes 02 00 and "*U" must close the
    // record. The size is compared first to keep the iterator within the vector.
    const bool ends = w.bytes.size() >= name.size() && std::equal(name.begin(), name.end(), w.bytes.end() - long(name.size()));
    EXPECT_EQ(ends, c.written) << QeString(c.fullName).toUtf8();
  }
}

TEST_F(DwgR12Entities, FlatLineIsShorter)
{
  QeDbLinePtr flat = QeDbLine::createObject();
  flat->setStartPoint(QeGePoint3d(1, 2, 0));
  flat->setEndPoint(QeGePoint3d(3, 4, 0));
  add(flat);
  QeDbLinePtr raised = QeDbLine::createObject();
  raised->setStartPoint(QeGePoint3d(1, 2, 0));
  raised->setEndPoint(QeGePoint3d(3, 4, 1));
  add(raised);
  const Written a = write(flat.get());
  const Written b = write(raised.get());
  EXPECT_TRUE(a.header.flags & 0x04);
  EXPECT_FALSE(b.header.flags & 0x04);
  // The 16 bytes are the two z values. Although only the end point is raised, the start point's z
  // is written with it.
  EXPECT_EQ(a.bytes.size() + 16, b.bytes.size());
}

TEST_F(DwgR12Entities, WriterMasks)
{
  QeDbTextPtr text = QeDbText::createObject();
  add(text);
  text->setTextStyle(source->textStyleIdByName(QeString(u"Standard")));
  // Apart from the style, whose bit is 0x0008, a text left at its defaults writes no optional
  // field.
  EXPECT_EQ(write(text.get()).header.mask, 0x0008);

  QeSmartPtr<QeDbMInsertBlock> m = QeDbMInsertBlock::createObject();
  add(m);
  m->minsertImpl()->m_columnCount = 3;
  m->minsertImpl()->m_rowCount = 2;
  m->minsertImpl()->m_rowSpacing = 5;
  m->referenceImpl()->m_blockId = writer.tables[kR12Block].ids[0];
  // Bits 4 and 5 are the column and row counts and bit 7 the row spacing: 16 + 32 + 128 = 176.
  // Column spacing, scale and rotation were not changed and add no bit.
  EXPECT_EQ(write(m.get()).header.mask, (1 << 4) | (1 << 5) | (1 << 7));

  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  add(reference);
  writer.sequenceFlag = true;
  const Written w = write(reference.get());
  EXPECT_FALSE(w.header.flags & 0x80);
  EXPECT_FALSE(writer.sequenceFlag);
}

// ---------------------------------------------------------------------------
// Write, then read

TEST_F(DwgR12Entities, RoundTripOfSingleEntities)
{
  QeDbLinePtr line = QeDbLine::createObject();
  line->setStartPoint(QeGePoint3d(1, 2, 3));
  line->setEndPoint(QeGePoint3d(4, 5, 6));
  line->setThickness(2);
  add(line);
  line->setColorIndex(5);
  line->setLinetype(source->byBlockLinetypeId());
  QeDbEntityPtr back = roundTrip(line.get());
  auto* l = dynamic_cast<QeDbLine*>(back.get());
  ASSERT_NE(l, nullptr);
  expectPoint(l->startPoint(), 1, 2, 3);
  expectPoint(l->endPoint(), 4, 5, 6);
  EXPECT_EQ(l->thickness(), 2.0);
  EXPECT_EQ(l->colorIndex(), 5);
  // The source's ByBlock id goes out as the reserved word 32766 and comes back as the target's own
  // id, so it is compared with the target and not with the source.
  EXPECT_EQ(l->linetypeId(), target->byBlockLinetypeId());
  EXPECT_EQ(back->handle(), line->handle());

  QeDbTextPtr text = QeDbText::createObject();
  add(text);
  text->setTextString(QeString(u"hello"));
  QeDbTextImpl* t = text->textImpl();
  t->m_position = QeGePoint2d(1, 2);
  // Elevation, width factor, oblique angle, alignment and normal are set through setRare and read
  // back through rare(); the other fields are plain members. Height, rotation, width factor and
  // oblique angle all differ, so two doubles exchanged between writer and reader would show.
  t->setRare(&QeDbTextRareData::elevation, 3);
  t->m_height = 2.5;
  t->m_rotation = 0.25;
  t->setRare(&QeDbTextRareData::widthFactor, 0.8);
  t->setRare(&QeDbTextRareData::oblique, 0.1);
  t->m_generation = 2;
  t->m_horizontalMode = 1;
  t->m_verticalMode = 2;
  t->setRare(&QeDbTextRareData::alignment, QeGePoint2d(7, 8));
  t->setRare(&QeDbTextRareData::normal, QeGeVector3d(0, 1, 0));
  back = roundTrip(text.get());
  const QeDbTextImpl* r = static_cast<QeDbText*>(back.get())->textImpl();
  EXPECT_EQ(r->m_textString, QeString(u"hello"));
  EXPECT_EQ(r->m_position.x, 1.0);
  EXPECT_EQ(r->m_position.y, 2.0);
  EXPECT_EQ(r->rare().elevation, 3.0);
  EXPECT_EQ(r->m_height, 2.5);
  EXPECT_EQ(r->m_rotation, 0.25);
  EXPECT_EQ(r->rare().widthFactor, 0.8);
  EXPECT_EQ(r->rare().oblique, 0.1);
  EXPECT_EQ(r->m_generation, 2);
  EXPECT_EQ(r->m_horizontalMode, 1);
  EXPECT_EQ(r->m_verticalMode, 2);
  EXPECT_EQ(r->rare().alignment.x, 7.0);
  EXPECT_EQ(r->rare().normal.y, 1.0);

  QeSmartPtr<QeDbFace> face = QeDbFace::createObject();
  add(face);
  // The corners are (0, 0, 0), (1, 2, 0), (2, 4, 1.5) and (3, 6, 0). With a single one raised, a z
  // that is lost or given to another corner is noticed.
  for (int i = 0; i < 4; ++i)
    face->faceImpl()->m_corners[i] = QeGePoint3d(i, i * 2, i == 2 ? 1.5 : 0.0);
  // Bits 0 and 2 mark the first and third edges, a pattern that shifted bits would not reproduce.
  face->faceImpl()->m_invisibleEdges = 0x05;
  back = roundTrip(face.get());
  const QeDbFaceImpl* f = static_cast<QeDbFace*>(back.get())->faceImpl();
  for (int i = 0; i < 4; ++i)
    expectPoint(f->m_corners[i], i, i * 2, i == 2 ? 1.5 : 0.0);
  EXPECT_EQ(f->m_invisibleEdges, 0x05);
}

TEST_F(DwgR12Entities, RoundTripOfReferencesAndTraces)
{
  QeSmartPtr<QeDbMInsertBlock> m = QeDbMInsertBlock::createObject();
  add(m);
  QeDbMInsertBlockImpl* mi = m->minsertImpl();
  mi->m_columnCount = 3;
  mi->m_rowCount = 2;
  mi->m_columnSpacing = 1.5;
  mi->m_rowSpacing = 5;
  mi->m_scale = QeGeScale3d(2, 3, 4);
  mi->m_rotation = 1.0;
  mi->setNormalField(QeGeVector3d(1, 0, 0));
  mi->m_position = QeGePoint3d(1, 2, 3);
  QeDbEntityPtr back = roundTrip(m.get());
  auto* rm = dynamic_cast<QeDbMInsertBlock*>(back.get());
  ASSERT_NE(rm, nullptr);
  const QeDbMInsertBlockImpl* ri = rm->minsertImpl();
  EXPECT_EQ(ri->m_columnCount, 3);
  EXPECT_EQ(ri->m_rowCount, 2);
  EXPECT_EQ(ri->m_columnSpacing, 1.5);
  EXPECT_EQ(ri->m_rowSpacing, 5.0);
  EXPECT_EQ(ri->m_scale.sy, 3.0);
  EXPECT_EQ(ri->m_rotation, 1.0);
  // The position is compared with a tolerance because the normal (1, 0, 0) sends it through the
  // plane of the reference and back, which may round. Scale, spacing and rotation pass unchanged
  // and are compared exactly.
  EXPECT_NEAR(ri->m_position.x, 1, 1e-12);
  EXPECT_NEAR(ri->m_position.y, 2, 1e-12);
  EXPECT_NEAR(ri->m_position.z, 3, 1e-12);

  QeSmartPtr<QeDbSolid> solid = QeDbSolid::createObject();
  add(solid);
  QeDbTraceImpl* s = solid->traceImpl();
  // Seen along (0, 0, -1), corners at z = -2 lie at elevation +2, so a sign lost on the way would
  // put them on the other side of the origin.
  s->m_normal = QeGeVector3d(0, 0, -1);
  for (int i = 0; i < 4; ++i)
    s->m_corners[i] = QeGePoint3d(i, i + 1, -2);
  s->m_thickness = 0.5;
  back = roundTrip(solid.get());
  auto* rs = dynamic_cast<QeDbSolid*>(back.get());
  ASSERT_NE(rs, nullptr);
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_NEAR(rs->traceImpl()->m_corners[i].x, i, 1e-12);
    EXPECT_NEAR(rs->traceImpl()->m_corners[i].y, i + 1, 1e-12);
    EXPECT_NEAR(rs->traceImpl()->m_corners[i].z, -2, 1e-12);
  }
  EXPECT_EQ(rs->traceImpl()->m_thickness, 0.5);
}

TEST_F(DwgR12Entities, RoundTripOfStandInsAndDimensions)
{
  // An arc read from a record writes the same record back: the centre in
  // the plane of the normal, at the elevation.
  QeDbEntityPtr arc = read({kR12Arc, 0x04 | 0x08, 0x01},
                           Bytes().f64(2).f64(1.5).xy(3, 4).f64(5).f64(0.5).f64(1.5).xyz(0, 1, 0).data);
  auto* a = dynamic_cast<QeDbArc*>(arc.get());
  ASSERT_NE(a, nullptr);
  // The arc was read into the target, so the writer has to index the target's tables in place of
  // the source's.
  listTables(writer, target.get());
  const Written w = write(arc.get());
  // The normal is the one optional field by mask; elevation and thickness are announced by flags.
  EXPECT_EQ(w.header.mask, 0x01);
  freshTarget();
  QeDbEntityPtr again = read(w.header, w.bytes);
  auto* b = dynamic_cast<QeDbArc*>(again.get());
  ASSERT_NE(b, nullptr);
  const QeDbArcImpl* x = a->arcImpl();
  const QeDbArcImpl* y = b->arcImpl();
  EXPECT_TRUE(x->m_center.isEqualTo(y->m_center));
  EXPECT_EQ(x->m_radius, y->m_radius);
  EXPECT_EQ(x->m_thickness, y->m_thickness);
  EXPECT_EQ(x->m_normal, y->m_normal);
  EXPECT_EQ(x->m_startAngle, y->m_startAngle);
  EXPECT_EQ(x->m_endAngle, y->m_endAngle);
  QeGePoint3d inPlane = y->m_center;
  // Back in the plane of the normal, z is the elevation of 2 the first record gave. As the normal
  // is (0, 1, 0), that is the y of the centre in world coordinates.
  inPlane.transformBy(QeGeMatrix3d::worldToPlane(y->m_normal));
  EXPECT_NEAR(inPlane.z, 2.0, 1e-12);

  QeDbEntityPtr dimension = read({kR12Dimension, 0, 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0100 | 0x0200},
                                 Bytes().i16(-1).xyz(1, 2, 0).xy(5, 6).u8(0x20).str("<>").xyz(7, 8, 0).xyz(9, 10, 0)
                                     .f64(0.3).f64(0.2).data);
  // Needed again: freshTarget replaced the target after the last listing, and this dimension lives
  // in the new one.
  listTables(writer, target.get());
  const Written dw = write(dimension.get());
  freshTarget();
  QeDbEntityPtr dimBack = read(dw.header, dw.bytes);
  // The low bits of type byte 0x20 are 0, a rotated dimension, where 0x21 gave an aligned one.
  ASSERT_EQ(dimBack->classDescriptor()->className(), QeString(u"AcDbRotatedDimension"));
  auto* d = static_cast<QeDbDimensionPointsImpl*>(static_cast<QeDbDimension*>(dimBack.get())->dimensionImpl());
  // Mask bits 0x0100 and 0x0200 bring the last two doubles in that order, 0.3 and then 0.2.
  EXPECT_EQ(d->m_value1, 0.3);
  EXPECT_EQ(d->m_obliqueAngle, 0.2);
  EXPECT_EQ(d->m_userText, QeString(u"<>"));
  expectPoint(d->m_points[1], 9, 10, 0);
}
}  // namespace
