#include "tests/database/tables/BlockTestSupport.h"

#include "database/core/QeDbCopyFiler.h"

using BlockRecordChain = BlocksTest;

namespace {
// A copy filer that answers the file filer type and a file version.
class FileLikeFiler : public QeStaticRxObject<QeDbCopyFiler> {
public:
  FileLikeFiler(QeDbDatabase* db, int version) : QeStaticRxObject<QeDbCopyFiler>(db, QeDbFilerType::kFile) {
    setVersion(version, 0);
  }
};
}  // namespace

// Files up to R2000 keep a block's entity list as its first and last entity
// (the entities link the rest); later files as a count and the ids. A
// reader that took the chain for a count lost the block and its drawing.
TEST_F(BlockRecordChain, FilesUpToR2000KeepTheListAsAChain) {
  const struct {
    int version;
    const char16_t* name;
  } kCases[] = {{QeDbVersion::kAC1015, u"Door15"}, {21, u"Door14"}, {QeDbVersion::kAC1018, u"Door18"}};
  for (const auto& c : kCases) {
    const int version = c.version;
    SCOPED_TRACE(version);
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(c.name);
    const QeDbObjectId entity = qedbblock::appendEntity(block.get(), make<BlocksAttDef>().get());
    FileLikeFiler filer(db.get(), version);
    block->writeDwgFields(&filer);
    filer.rewind();
    QeSmartPtr<QeDbBlockTableRecord> copy = QeDbBlockTableRecord::createObject();
    db->addObject(copy.get());
    copy->readDwgFields(&filer);
    EXPECT_EQ(filer.bytesRemaining(), 0);
    if (version <= QeDbVersion::kAC1015) {
      // The chain waits for its entities; the list is built on first use.
      EXPECT_TRUE(impl(copy.get())->entities.empty());
    }
    std::vector<QeDbObjectId> listed;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(copy.get()); !it->done(); it->step())
      listed.push_back(it->objectId());
    EXPECT_EQ(listed, (std::vector<QeDbObjectId>{entity}));
    // Converted once: the fix-up after a load finds nothing more to add.
    qedbblock::fixUpAfterDwgLoad(copy.get(), version);
    EXPECT_EQ(impl(copy.get())->entities, (std::vector<QeDbObjectId>{entity}));
  }
}

TEST_F(BlockRecordChain, AnEmptyBlockHasNoChain) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Empty");
  FileLikeFiler filer(db.get(), QeDbVersion::kAC1015);
  block->writeDwgFields(&filer);
  filer.rewind();
  QeSmartPtr<QeDbBlockTableRecord> copy = QeDbBlockTableRecord::createObject();
  db->addObject(copy.get());
  copy->readDwgFields(&filer);
  EXPECT_EQ(filer.bytesRemaining(), 0);
  EXPECT_TRUE(qedbblock::makeIterator(copy.get())->done());
}
