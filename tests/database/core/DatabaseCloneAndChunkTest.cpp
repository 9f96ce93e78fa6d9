// Binary chunks through DXF result buffers, the clone drivers reached
// through the database, and the database's small services.

#include <gtest/gtest.h>

#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDxfGroupCodes.h"
#include "tests/database/core/ObjectModelTestSupport.h"

namespace {

// The memory DXF filer with binary chunks kept beside the groups (the
// group's own value is unused for them).
class BinaryDxfFiler : public MemoryDxfFiler {
public:
  std::vector<QeBinaryData> chunks;  // by group index
  // Needs a nextItem first, like the base class: pos - 1 is the group just returned. A group past
  // the end of chunks throws std::out_of_range.
  QeBinaryData rdBinaryChunk() override { return chunks.at(pos - 1); }
  void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) override {
    add(code, std::int64_t(0));
    // Growing to the number of groups keeps both lists on one index. If group 0 is a string and
    // group 1 a chunk, chunks gets two entries and entry 0 stays empty.
    chunks.resize(groups.size());
    chunks.back() = QeBinaryData(bytes, count);
  }
};

// The bytes include zeros at the start and end and values above 0x7F, so treating them as
// terminated text or as signed characters would show up as a difference.
TEST(Core2ResBufDxf, BinaryChunkGroupsKeepTheirBytes) {
  const std::uint8_t raw[] = {0x00, 0x7F, 0xFF, 0x10, 0x00};
  const QeBinaryData bytes(raw, sizeof raw);
  for (const int code : {310, 315, 319, 1004}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(groupCodeValueType(code), DxfValueType::BinaryChunk);
    BinaryDxfFiler out;
    QeResBufPtr rb = QeResBuf::newWithRestype(code);
    rb->setBinaryChunk(bytes);
    out.writeRb(rb.get());
    ASSERT_EQ(out.groups.size(), 1u);
    EXPECT_EQ(out.groups[0].code, code);
    EXPECT_EQ(out.chunks.at(0), bytes);

    out.pos = 0;
    QeResBufPtr back = out.readRb();
    EXPECT_EQ(back->restype(), code);
    EXPECT_EQ(back->getBinaryChunk(), bytes);
  }
  // An empty chunk stays an empty chunk.
  BinaryDxfFiler empty;
  empty.add(310, std::int64_t(0));
  // add was called directly, so the chunk list has to be grown by hand; otherwise rdBinaryChunk
  // would look for entry 0 in an empty list and throw.
  empty.chunks.resize(1);
  EXPECT_TRUE(empty.readRb()->getBinaryChunk().isEmpty());
}

TEST(Core2StubFlags, PreparedForSaveHasABitOfItsOwn) {
  using namespace QeDbStubFlags;
  EXPECT_EQ(kPreparedForSave, 0x2000u);
  // A shared bit would make setting one state switch on another, so the value must have no bit in
  // common with any flag or mask listed here.
  for (const std::uint32_t other : {kErased, kRedirected, kNoLock, kPinned, kNewObject, kRoundTripRestored,
                                    kExtMask, kSingleExt, kOwnerTranslated, kCloned, kPermanentlyErased,
                                    kSurrogateMask, kReadFromFile})
    EXPECT_EQ(kPreparedForSave & other, 0u) << other;
}

class Core2Database : public ObjModelTest {
protected:
  QeDbObjectId newDictionary() {
    // The smart pointer adopts the creator's reference and drops it on return; from then on the
    // database keeps the dictionary and callers work with the id.
    QeSmartPtr<ObjDictionary> d(new ObjDictionary(), kQeAdoptRef);
    return db->addObject(d.get());
  }
};

TEST_F(Core2Database, DeepCloneThroughTheDatabase) {
  const QeDbObjectId source = newDictionary();
  const QeDbObjectId target = newDictionary();
  QeDbObjectId original;
  {
    // The inner block closes the source dictionary and lets go of the thing before the clone
    // starts, so the clone run doesn't meet a dictionary still open for write.
    QeSmartPtr<ObjThing> thing(new ObjThing(), kQeAdoptRef);
    thing->value = 42;
    QeDbObjectPtr dict = source.openObjectOrThrow(QeDb::kForWrite);
    original = static_cast<ObjDictionary*>(dict.get())->putByName(u"A", thing.get());
  }
  QeDbObjectIdArray ids;
  ids.append(original);
  QeDbIdMapping map;
  db->deepCloneObjects(ids, target, map);
  EXPECT_EQ(db->numActiveTransactions(), 0);

  // The pair goes in with the original as its key, and compute fills in the clone's id. The clone
  // must be a different object with the same value, owned by the target and listed there under its
  // old name.
  QeDbIdPair pair(original);
  ASSERT_TRUE(map.compute(pair));
  ASSERT_FALSE(pair.value().isNull());
  EXPECT_NE(pair.value(), original);
  EXPECT_EQ(valueOf(pair.value()), 42);
  EXPECT_EQ(open(pair.value(), QeDb::kForRead)->ownerId(), target);
  QeDbObjectPtr targetDict = target.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(static_cast<ObjDictionary*>(targetDict.get())->getIdAt(u"A"), pair.value());

  // The forwarders keep the drivers' argument checks.
  QeDbIdMapping other;
  // The null owner gives 188 through both forwarders. The last call has a valid owner but passes 3
  // as its final argument, which gives 5, so the two refusals can be told apart.
  EXPECT_EQ(errorCode([&] { db->deepCloneObjects(ids, QeDbObjectId(), other); }), 188);
  EXPECT_EQ(errorCode([&] { db->wblockCloneObjects(ids, QeDbObjectId(), other, 1); }), 188);
  EXPECT_EQ(errorCode([&] { db->wblockCloneObjects(ids, target, other, 3); }), 5);
}

TEST_F(Core2Database, SmallServices) {
  struct Case {
    int kind;
    void (QeDbDatabase::*setModel)(const QeGePoint3d&);
    void (QeDbDatabase::*setPaper)(const QeGePoint3d&);
  };
  const Case cases[] = {
      {1, &QeDbDatabase::setUCSORGTOP, &QeDbDatabase::setPUCSORGTOP},
      {2, &QeDbDatabase::setUCSORGBOTTOM, &QeDbDatabase::setPUCSORGBOTTOM},
      {3, &QeDbDatabase::setUCSORGFRONT, &QeDbDatabase::setPUCSORGFRONT},
      {4, &QeDbDatabase::setUCSORGBACK, &QeDbDatabase::setPUCSORGBACK},
      {5, &QeDbDatabase::setUCSORGLEFT, &QeDbDatabase::setPUCSORGLEFT},
      {6, &QeDbDatabase::setUCSORGRIGHT, &QeDbDatabase::setPUCSORGRIGHT},
  };
  // All twelve origins are set before any is checked, so a setter writing into another's slot
  // would be noticed. Model values lie on x and paper values on y: kind 3 gives (3,0,0) and
  // (0,3,0).
  for (const Case& c : cases) {
    (db.get()->*c.setModel)(QeGePoint3d(c.kind, 0, 0));
    (db.get()->*c.setPaper)(QeGePoint3d(0, c.kind, 0));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(db->orthoUcsOrigin(c.kind), QeGePoint3d(c.kind, 0, 0));
    EXPECT_EQ(db->paperOrthoUcsOrigin(c.kind), QeGePoint3d(0, c.kind, 0));
  }
  // Just below the first kind, just above the last, and a negative number.
  for (const int bad : {0, 7, -1}) {
    EXPECT_EQ(errorCode([&] { db->orthoUcsOrigin(bad); }), 5) << bad;
    EXPECT_EQ(errorCode([&] { db->paperOrthoUcsOrigin(bad); }), 5) << bad;
  }

  EXPECT_TRUE(db->fileName().isEmpty());
  db->setFileName(u"dir/a.dwg");
  EXPECT_EQ(db->fileName(), QeString(u"dir/a.dwg"));

  EXPECT_TRUE(db->xrefBlockId().isNull());
  const QeDbObjectId block = newDictionary();
  db->setXrefBlockId(block);
  EXPECT_EQ(db->xrefBlockId(), block);

  QeDbSecurityParams params;
  db->securityParams(params);
  EXPECT_EQ(params.flags, 0u);
  params.flags = 1;
  params.password = u"secret";
  params.reserved[4] = u"last";
  db->setSecurityParams(params);
  // A fresh structure, so the values compared below can only have come from the database.
  QeDbSecurityParams copy;
  db->securityParams(copy);
  EXPECT_EQ(copy.flags, 1u);
  EXPECT_EQ(copy.password, QeString(u"secret"));
  EXPECT_EQ(copy.reserved[4], QeString(u"last"));
}

// While a reader fills the database it loads from its file, and a partial
// load's reader still reads objects after the load proper; a load without a
// reader, or a reader given back, is not. As an object the database reads
// its header through the file readers, which are not started here.
TEST_F(Core2Database, LoadingFromFileAndTheDatabaseAsAnObject) {
  class Reader : public QeDbFilerController {
  public:
    QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
  };
  QeSmartPtr<Reader> reader = QeRxObjectImpl<Reader>::createObject();
  EXPECT_FALSE(db->isLoadingFromFile());
  db->setBeingLoaded(true);
  EXPECT_FALSE(db->isLoadingFromFile());
  // Attaching the reader while the load flag is set is what turns the answer to true; the flag
  // alone was not enough.
  reader->setDatabase(db.get());
  EXPECT_TRUE(db->isLoadingFromFile());
  db->setBeingLoaded(false);
  EXPECT_FALSE(db->isLoadingFromFile());
  // The load flag is already clear here, so the partial load on the attached reader is enough by
  // itself.
  reader->setPartialLoad(true);
  EXPECT_TRUE(db->isLoadingFromFile());
  qedbSetCurrentController(db.get(), nullptr);
  EXPECT_FALSE(db->isLoadingFromFile());

  QeDbObject* asObject = db.get();
  // The filer holds no bytes, yet the error is 254 and not the filer's own 46, so the call is
  // refused before the filer is read.
  MemoryDwgFiler filer;
  EXPECT_EQ(errorCode([&] { asObject->readDwgFields(&filer); }), 254);
}

}  // namespace
