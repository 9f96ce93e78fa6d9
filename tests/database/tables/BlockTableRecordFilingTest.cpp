#include "tests/database/tables/BlockTestSupport.h"

using BlockFiling = BlocksTest;

namespace {
// A copy filer that answers another filer type and version.
class TypedFiler : public QeStaticRxObject<QeDbCopyFiler> {
public:
  TypedFiler(QeDbDatabase* db, int type, int version) : QeStaticRxObject<QeDbCopyFiler>(db, type) {
    setVersion(version, 0);
  }
};
}  // namespace

TEST_F(BlockFiling, CopyFilerKeepsEveryField) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"*U");
  const QeDbObjectId entity = qedbblock::appendEntity(block.get(), make<BlocksAttDef>().get());
  qedbblock::setOrigin(block.get(), QeGePoint3d(1, 2, 3));
  qedbblock::setDescription(block.get(), QeString(u"Front door"));
  qedbblock::setInsertionUnits(block.get(), 4);
  qedbblock::setExplodable(block.get(), false);
  qedbblock::setScalingMode(block.get(), 1);
  qedbblock::addBlockReference(block.get(), table->objectId());
  qedbblock::addNestedReferenceId(block.get(), block->objectId());
  impl(block.get())->preview = {1, 2, 250};
  const QeDbObjectId begin = qedbblock::openBlockBegin(block.get())->objectId();

  TypedFiler filer(db.get(), QeDbFilerType::kCopy, QeDbVersion::kCurrent);
  block->writeDwgFields(&filer);
  filer.rewind();
  QeSmartPtr<QeDbBlockTableRecord> copy = QeDbBlockTableRecord::createObject();
  db->addObject(copy.get());
  copy->readDwgFields(&filer);
  EXPECT_EQ(filer.bytesRemaining(), 0);
  QeDbBlockTableRecordImpl* c = impl(copy.get());
  EXPECT_EQ(c->shortName(), QeString(u"*U"));
  EXPECT_EQ(c->fullName, QeString(u"*U0"));
  EXPECT_TRUE(c->hasFlag(QeDbBlockFlags::kAnonymous));
  EXPECT_TRUE(c->hasFlag(QeDbBlockFlags::kHasAttributeDefinitions));
  EXPECT_EQ(c->entities, (std::vector<QeDbObjectId>{entity}));
  EXPECT_EQ(c->blockBegin, begin);
  EXPECT_TRUE(c->origin.isEqualTo(QeGePoint3d(1, 2, 3)));
  EXPECT_EQ(c->description, QeString(u"Front door"));
  EXPECT_EQ(c->insertionUnits, 4);
  EXPECT_FALSE(c->explodable);
  EXPECT_EQ(c->scalingMode, 1);
  EXPECT_EQ(c->blockReferences, (std::vector<QeDbObjectId>{table->objectId()}));
  EXPECT_EQ(c->nestedReferences, (std::vector<QeDbObjectId>{block->objectId()}));
  EXPECT_EQ(c->preview, (std::vector<std::uint8_t>{1, 2, 250}));
}

TEST_F(BlockFiling, OlderVersionsCarryNoListsAndLeaveThemAlone) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  qedbblock::addBlockReference(block.get(), table->objectId());
  qedbblock::setDescription(block.get(), QeString(u"lost in R14"));
  TypedFiler filer(db.get(), QeDbFilerType::kCopy, 21);
  block->writeDwgFields(&filer);
  filer.rewind();
  QeSmartPtr<QeDbBlockTableRecord> copy = addBlock(u"Other");
  impl(copy.get())->blockReferences = {block->objectId()};
  copy->readDwgFields(&filer);
  EXPECT_EQ(filer.bytesRemaining(), 0);
  EXPECT_EQ(impl(copy.get())->blockReferences, (std::vector<QeDbObjectId>{block->objectId()}));
  EXPECT_TRUE(impl(copy.get())->description.isEmpty());
}

TEST_F(BlockFiling, NullReferencesAreDroppedExceptForUndo) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  qedbblock::addBlockReference(block.get(), table->objectId());
  qedbblock::addBlockReference(block.get(), block->objectId());
  qedbblock::removeBlockReference(block.get(), table->objectId());
  for (int type : {QeDbFilerType::kCopy, QeDbFilerType::kUndo}) {
    TypedFiler filer(db.get(), type, QeDbVersion::kCurrent);
    block->writeDwgFields(&filer);
    filer.rewind();
    QeSmartPtr<QeDbBlockTableRecord> copy = QeDbBlockTableRecord::createObject();
    db->addObject(copy.get());
    copy->readDwgFields(&filer);
    const size_t expected = type == QeDbFilerType::kUndo ? 2 : 1;
    EXPECT_EQ(impl(copy.get())->blockReferences.size(), expected) << type;
  }
  // DXF names the live reference alone; with none live, no list at all.
  auto written = [&](QeDbBlockTableRecord* record) {
    TablesDxfFiler out;
    out.db = db.get();
    record->writeDxfFields(&out);
    std::vector<int> codes;
    for (const DxfGroup& g : out.groups)
      if (g.code == 102 || g.code == 331) codes.push_back(g.code);
    return codes;
  };
  EXPECT_EQ(written(block.get()), (std::vector<int>{102, 331, 102}));
  QeSmartPtr<QeDbBlockTableRecord> gone = addBlock(u"Gone");
  qedbblock::addBlockReference(gone.get(), table->objectId());
  qedbblock::removeBlockReference(gone.get(), table->objectId());
  EXPECT_EQ(written(gone.get()), std::vector<int>{});
}

TEST_F(BlockFiling, FileNamesWithNumbersAreSplitAndBeginOwnersRepaired) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"*D");
  QeDbObjectPtr begin = qedbblock::openBlockBegin(block.get(), QeDb::kForWrite);
  QeSmartPtr<QeDbBlockTableRecord> other = addBlock(u"Other");
  begin->impl()->setOwnerIdInStub(other->objectId());
  begin.release();
  TypedFiler out(db.get(), QeDbFilerType::kCopy, QeDbVersion::kCurrent);
  block->writeDwgFields(&out);
  // The same data as a file filer reads it: the name field has the number.
  impl(block.get())->setShortName(u"*D12");
  TypedFiler file(db.get(), QeDbFilerType::kFile, QeDbVersion::kAC1015);
  block->writeDwgFields(&file);
  file.rewind();
  QeSmartPtr<QeDbBlockTableRecord> copy = QeDbBlockTableRecord::createObject();
  db->addObject(copy.get());
  copy->readDwgFields(&file);
  EXPECT_EQ(qedbblock::shortName(copy.get()), QeString(u"*D"));
  EXPECT_EQ(copy->getName(), QeString(u"*D12"));
  EXPECT_EQ(qedbTablesOpen(impl(copy.get())->blockBegin, QeDb::kForRead, true)->ownerId(), copy->objectId());
}

TEST_F(BlockFiling, DxfKeepsNestedReferencesAndDropsBlockReferences) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  qedbblock::addBlockReference(block.get(), table->objectId());
  qedbblock::addNestedReferenceId(block.get(), block->objectId());
  qedbblock::setInsertionUnits(block.get(), 6);
  qedbblock::setScalingMode(block.get(), 1);
  qedbblock::setExplodable(block.get(), false);
  impl(block.get())->preview = {0xAB, 0x01};
  TablesDxfFiler out;
  out.db = db.get();
  block->writeDxfFields(&out);
  EXPECT_GE(out.findGroup(102, QeString(u"{BLKREFS")), 0);
  EXPECT_GE(out.findGroup(310, QeString(u"AB01")), 0);
  // One group 70, the units, after the references; no record flags.
  std::vector<std::int64_t> seventies;
  for (const DxfGroup& g : out.groups)
    if (g.code == 70) seventies.push_back(std::get<std::int64_t>(g.value));
  EXPECT_EQ(seventies, (std::vector<std::int64_t>{6}));
  ASSERT_GE(out.groups.size(), 2u);
  EXPECT_EQ(out.groups[out.groups.size() - 2].code, 280);
  EXPECT_EQ(std::get<std::int64_t>(out.groups.back().value), 1);

  // Read back, with a nested group inside the references.
  TablesDxfFiler in;
  in.db = db.get();
  in.add(100, QeString(u"AcDbSymbolTableRecord"));
  in.add(100, QeString(u"AcDbBlockTableRecord"));
  in.add(2, QeString(u"Window"));
  in.add(340, table->objectId().handle().toString());
  in.add(102, QeString(u"{BLKREFS"));
  in.add(331, table->objectId().handle().toString());
  in.add(102, QeString(u"{INNER"));
  in.add(332, block->objectId().handle().toString());
  in.add(102, QeString(u"}"));
  in.add(332, table->objectId().handle().toString());
  in.add(102, QeString(u"}"));
  in.add(70, std::int64_t(4));
  in.add(280, std::int64_t(0));
  in.add(281, std::int64_t(1));
  in.add(310, QeString(u"0aFF"));
  in.add(0, QeString(u"BLOCK_RECORD"));
  QeSmartPtr<QeDbBlockTableRecord> copy = QeDbBlockTableRecord::createObject();
  db->addObject(copy.get());
  ASSERT_EQ(copy->readDxfFields(&in), 0);
  QeDbBlockTableRecordImpl* c = impl(copy.get());
  EXPECT_EQ(copy->getName(), QeString(u"Window"));
  EXPECT_EQ(c->layoutId, table->objectId());
  EXPECT_TRUE(c->blockReferences.empty());
  EXPECT_EQ(c->nestedReferences, (std::vector<QeDbObjectId>{block->objectId(), table->objectId()}));
  EXPECT_EQ(c->insertionUnits, 4);
  EXPECT_FALSE(c->explodable);
  EXPECT_EQ(c->scalingMode, 1);
  EXPECT_EQ(c->preview, (std::vector<std::uint8_t>{0x0A, 0xFF}));
}

TEST_F(BlockFiling, ReleaseTwelveLayoutNamesComeBackOnRestore) {
  QeSmartPtr<QeDbBlockTableRecord> model = QeDbBlockTableRecord::createObject();
  qedbblock::setNameFromFile(model.get(), QeString(u"$MODEL_SPACE"), QeDbVersion::kAC1009);
  table->add(model.get());
  QeSmartPtr<QeDbBlockTableRecord> odd = QeDbBlockTableRecord::createObject();
  qedbblock::setNameFromFile(odd.get(), QeString(u"*ABC"), QeDbVersion::kAC1009);
  table->add(odd.get());
  impl(model.get())->restoreRoundTripData(model.get(), 0, QeDbVersion::kAC1009);
  impl(odd.get())->restoreRoundTripData(odd.get(), 0, QeDbVersion::kAC1009);
  EXPECT_EQ(model->getName(), QeString(u"*Model_Space"));
  EXPECT_EQ(odd->getName(), QeString(u"*U1"));
  EXPECT_TRUE(qedbblock::isAnonymous(odd.get()));
}

// Saving for an older release prepares the entities of an ordinary block
// (here: a lineweight that release-14 files keep in extended data); an
// external reference's list belongs to its own drawing and is left alone.
TEST_F(BlockFiling, SavingForAnOlderReleasePreparesTheEntitiesOfOrdinaryBlocks) {
  struct Case {
    const char16_t* name;
    std::uint8_t flag;
    bool prepared;
  };
  for (const Case& c : {Case{u"Door", 0, true}, Case{u"Site", QeDbBlockFlags::kExternalReference, false},
                        Case{u"Grid", QeDbBlockFlags::kOverlay, false}}) {
    SCOPED_TRACE(static_cast<int>(c.flag));
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(c.name);
    QeSmartPtr<BlocksEntity> entity = make<BlocksEntity>();
    entity->setLineWeight(50);
    const QeDbObjectId id = qedbblock::appendEntity(block.get(), entity.get());
    entity->downgradeFromWrite();
    if (c.flag) impl(block.get())->setFlag(c.flag, true);
    impl(block.get())->saveRoundTripData(block.get(), 0, QeDbVersion::kAC1014);
    QeDbObjectPtr saved = id.openObjectOrThrow(QeDb::kForRead);
    QeResBufPtr chain = saved->xdataFor(QeString(u"ACAD"));
    const bool marked = chain && chain->next() && chain->next()->getString() == QeString(u"RTLwPs");
    EXPECT_EQ(marked, c.prepared);
  }
}
