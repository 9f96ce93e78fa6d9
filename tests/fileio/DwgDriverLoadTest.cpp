#include "DwgLoadSupport.h"
#include "DwgRecordPatch.h"
#include "RecoverReport.h"

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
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

// A load keeps model space's first live entity and the handle seed it left,
// for DWG and DXF files alike; a model space without entities keeps none.
TEST_F(DwgDriverLoad, ALoadKeepsTheFirstModelSpaceEntityAndTheHandleSeed)
{
  // Two lines, ending at (1,1) and (2,2).
  const std::string kLines = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n"
                             "11\n1\n21\n1\n31\n0\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n"
                             "11\n2\n21\n2\n31\n0\n0\nENDSEC\n0\nEOF\n";
  const std::string kEmpty = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
  enum class First { kAsListed, kFirstLine, kNone };
  struct Case
  {
    const char* what;
    std::vector<uint8_t> bytes;
    First first;
  } cases[] = {
      {"release 2000 DWG", dwgCorpusFile("drawings/sample_AC1015.dwg"), First::kAsListed},
      {"DXF", std::vector<uint8_t>(kLines.begin(), kLines.end()), First::kFirstLine},
      {"DXF without entities", std::vector<uint8_t>(kEmpty.begin(), kEmpty.end()), First::kNone},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(c.bytes);
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    const QeDbDatabaseImpl* impl = db->dbImpl();
    const QeDbObjectId kept = impl->m_firstModelSpaceEntityId;
    switch (c.first)
    {
    case First::kAsListed:
    {
      QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(QeDbBlockTableRecord::cast(space.get()).get());
      ASSERT_FALSE(it->done());
      EXPECT_EQ(kept, it->objectId());
      break;
    }
    case First::kFirstLine:
    {
      ASSERT_FALSE(kept.isNull());
      QeDbObjectPtr object = kept.openObjectOrThrow(QeDb::kForRead);
      QeDbLinePtr line = QeDbLine::cast(object.get());
      ASSERT_TRUE(line);
      EXPECT_EQ(line->endPoint().x, 1.0);
      break;
    }
    case First::kNone:
      EXPECT_TRUE(kept.isNull());
      break;
    }
    EXPECT_FALSE(impl->m_loadedHandseed.isNull());
    EXPECT_EQ(impl->m_loadedHandseed, db->handseed());
  }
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

// A file before release 2007 whose code page cannot be converted is said
// once to the system services; a later file holds wide text and is not.
TEST_F(DwgDriverLoad, ACodePageWithoutConversionIsSaid)
{
  QeStaticRxObject<TextHost> textHost;
  QeDbDatabasePtr db(new QeDbDatabase(&textHost), kQeAdoptRef);
  db->dbImpl()->m_header.m_DWGCODEPAGE = 30;
  const auto none = [](int) { return false; };
  const struct
  {
    const char* name;
    int version;
    bool (*convertible)(int);
    bool said;
  } cases[] = {
      {"R2004 file, no conversion", QeDbVersion::kAC1018, none, true},
      {"R2007 file, no conversion", QeDbVersion::kAC1021, none, false},
      {"R2004 file, the table's own check", QeDbVersion::kAC1018, nullptr, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    systemWarnings().clear();
    qeWarnUnconvertibleCodePage(db.get(), c.version, c.convertible);
    ASSERT_EQ(systemWarnings().size(), c.said ? 1u : 0u);
    if (c.said)
    {
      EXPECT_EQ(systemWarnings()[0],
                "Code page conversion is impossible because conversion table for \"ansi_1252\" is missing.");
    }
  }
  systemWarnings().clear();
}
} // namespace
