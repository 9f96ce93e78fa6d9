#include "DwgLoadSupport.h"
#include "DwgRecordPatch.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "fileio/dwg/QeDwgLoadDriver.h"

namespace
{
class DwgDriverLoad : public DwgLoadTest
{
};

TEST_F(DwgDriverLoad, UnknownVersionsAndEmptyStreams)
{
  const char kNewer[] = "AC1032\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(std::vector<uint8_t>(kNewer, kNewer + sizeof(kNewer)));
  EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 42);
  EXPECT_FALSE(db->isBeingLoaded());
  // A DWG that ends after its version text.
  const char kShort[] = "AC1015\0\0\0\0";
  db = dwgNewDatabase();
  stream = dwgMemoryStream(std::vector<uint8_t>(kShort, kShort + sizeof(kShort)));
  EXPECT_NE(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
  EXPECT_EQ(qedbCurrentController(db.get()), nullptr);
}

// The release 2000 sample's block reference ABA inserts the anonymous block
// *U18 (record A91), the only reference that holds it. Made to insert *U19
// (A96) in the file, it leaves *U18 held by nothing but its table, and the
// load drops it.
TEST_F(DwgDriverLoad, AnonymousBlocksNoHardReferenceReachesAreDroppedOnLoad)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  ASSERT_FALSE(bytes.empty());
  const std::vector<uint8_t> redirected = withReferenceRedirected(bytes, 0xABA, 0xA91, 0xA96);
  ASSERT_FALSE(redirected.empty());
  for (bool held : {true, false})
  {
    SCOPED_TRACE(held ? "as the file has it" : "its reference redirected");
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(held ? bytes : redirected);
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    const QeDbObjectId block = db->objectIdOfHandle(QeDbHandle(0xA91), true);
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(block.isErased(), !held);
    // The other anonymous blocks of the sample are inserted: they stay.
    for (std::uint64_t other : {0xA96, 0x570, 0x529})
      EXPECT_FALSE(db->objectIdOfHandle(QeDbHandle(other), true).isErased()) << std::hex << other;
  }
}

// The release 2000 sample's layer "0" (10) with no owner in its record. Read
// on demand before its table (2), it reads the objects still queued until
// one names it: it knows its table as soon as its own read ends.
TEST_F(DwgDriverLoad, AnObjectReadBeforeItsOwnerLearnsItFromTheQueue)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  ASSERT_FALSE(bytes.empty());
  const std::vector<uint8_t> ownerless = withReferenceRedirected(bytes, 0x10, 0x2, 0);
  ASSERT_FALSE(ownerless.empty());
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(ownerless);
  QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get());
  ASSERT_FALSE(reader.isNull());
  reader->setDatabase(db.get(), nullptr);
  const QeDbObjectId layer = db->objectIdOfHandle(QeDbHandle(0x10), false);
  const QeDbObjectId table = db->objectIdOfHandle(QeDbHandle(0x2), false);
  ASSERT_TRUE(table.stub()->hasFlag(QeDbStubFlags::kNotLoaded));
  QeDbObjectPtr object;
  ASSERT_EQ(layer.openObject(object, QeDb::kForRead), 0);
  EXPECT_EQ(object->ownerId(), table);
  EXPECT_FALSE(table.stub()->hasFlag(QeDbStubFlags::kNotLoaded));
  object = nullptr;
  qedbSetCurrentController(db.get(), nullptr);
  reader = nullptr;

  // A whole load gives it the same owner, as its table's read always did.
  db = dwgNewDatabase();
  stream = dwgMemoryStream(ownerless);
  ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
  EXPECT_EQ(db->objectIdOfHandle(QeDbHandle(0x10), false).stub()->ownerId(), db->layerTableId());
}
} // namespace
