/*
 * Writes block table records through copy and DXF filers and through the save and restore steps
 * for older releases, then checks which fields come back. The filer tests set up one block, write
 * it and read it into a second record. A copy filer is one buffer with one position, so rewind has
 * to stand between the write and the read, and 0 bytes remaining shows that writer and reader
 * agree on the layout. The round-trip tests keep to one record: saveRoundTripData sets data aside
 * in extended data or the extension dictionary, and restoreRoundTripData takes it back.
 */
#include "tests/database/tables/BlockTestSupport.h"

#include <string>
#include <vector>

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbIdBuffer.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "tests/database/core/HostVariablesScope.h"

using BlockFiling = BlocksTest;

namespace {
// A copy filer that answers another filer type and version.
class TypedFiler : public QeStaticRxObject<QeDbCopyFiler> {
public:
  // The type goes to the base constructor and the version is set afterwards, so one class can pose
  // as a copy, undo or file filer of a chosen release. The record's filing code branches on both
  // answers.
  TypedFiler(QeDbDatabase* db, int type, int version) : QeStaticRxObject<QeDbCopyFiler>(db, type) {
    setVersion(version, 0);
  }
};
}  // namespace

// The values differ from the defaults that the round-trip test further down resets to (explodable
// true, scaling mode 0, units 0), so a field lost by writer or reader shows as a mismatch.
TEST_F(BlockFiling, CopyFilerKeepsEveryField) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"*U");
  // An attribute definition is appended rather than a plain entity because that also turns on the
  // kHasAttributeDefinitions flag, which is checked on the copy.
  const QeDbObjectId entity = qedbblock::appendEntity(block.get(), make<BlocksAttDef>().get());
  qedbblock::setOrigin(block.get(), QeGePoint3d(1, 2, 3));
  qedbblock::setDescription(block.get(), QeString(u"Front door"));
  qedbblock::setInsertionUnits(block.get(), 4);
  qedbblock::setExplodable(block.get(), false);
  qedbblock::setScalingMode(block.get(), 1);
  // The table's id and the block's own id stand for references here. The lists are filed as plain
  // ids, so no real insert is needed.
  qedbblock::addBlockReference(block.get(), table->objectId());
  qedbblock::addNestedReferenceId(block.get(), block->objectId());
  impl(block.get())->preview = {1, 2, 250};
  // The begin marker is made when it is first asked for, so this call has to come before the write
  // for its id to be in the data.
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
  // Adding the block to the table gave "*U" the number 0. The full name carries the number and the
  // short name does not, so the two have to be filed so that both come back.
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
  // At this version the writer leaves out the reference list and the description. The reader has
  // to skip the same fields, or the count of remaining bytes would be off.
  TypedFiler filer(db.get(), QeDbFilerType::kCopy, 21);
  block->writeDwgFields(&filer);
  filer.rewind();
  QeSmartPtr<QeDbBlockTableRecord> copy = addBlock(u"Other");
  // The copy starts with an entry of its own. With an empty list, a reader that clears the list
  // and one that leaves it alone would look the same.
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
  // The removal puts a null in place of the entry and keeps its position, so the list is now a
  // null followed by the block's id.
  qedbblock::removeBlockReference(block.get(), table->objectId());
  for (int type : {QeDbFilerType::kCopy, QeDbFilerType::kUndo}) {
    TypedFiler filer(db.get(), type, QeDbVersion::kCurrent);
    block->writeDwgFields(&filer);
    filer.rewind();
    QeSmartPtr<QeDbBlockTableRecord> copy = QeDbBlockTableRecord::createObject();
    db->addObject(copy.get());
    copy->readDwgFields(&filer);
    // The undo filer keeps both entries, since the null holds the position that an undone removal
    // fills again. The plain copy drops it and keeps the one live id.
    const size_t expected = type == QeDbFilerType::kUndo ? 2 : 1;
    EXPECT_EQ(impl(copy.get())->blockReferences.size(), expected) << type;
  }
  // DXF names the live reference alone; with none live, no list at all.
  auto written = [&](QeDbBlockTableRecord* record) {
    TablesDxfFiler out;
    out.db = db.get();
    record->writeDxfFields(&out);
    std::vector<int> codes;
    // Just the group marks and the reference ids are collected, in the order written, so one live
    // reference gives 102, 331, 102: opening mark, id, closing mark.
    for (const DxfGroup& g : out.groups)
      if (g.code == 102 || g.code == 331) codes.push_back(g.code);
    return codes;
  };
  EXPECT_EQ(written(block.get()), (std::vector<int>{102, 331, 102}));
  QeSmartPtr<QeDbBlockTableRecord> gone = addBlock(u"Gone");
  qedbblock::addBlockReference(gone.get(), table->objectId());
  // The list now holds one null and is not empty. A writer that asked for emptiness instead of
  // live ids would put out a pair of marks with nothing between them.
  qedbblock::removeBlockReference(gone.get(), table->objectId());
  EXPECT_EQ(written(gone.get()), std::vector<int>{});
}

TEST_F(BlockFiling, FileNamesWithNumbersAreSplitAndBeginOwnersRepaired) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"*D");
  QeDbObjectPtr begin = qedbblock::openBlockBegin(block.get(), QeDb::kForWrite);
  QeSmartPtr<QeDbBlockTableRecord> other = addBlock(u"Other");
  // The owner is changed directly in the stub, so the marker now names Other as its owner although
  // block still holds it. The read below has to put this right.
  begin->impl()->setOwnerIdInStub(other->objectId());
  // The marker is closed before the filing starts, because the read needs to change its owner and
  // cannot do so while it is held open here.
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
  // The reader splits the name field at its trailing digits: "*D12" gives the short name "*D" and
  // the full name "*D12".
  copy->readDwgFields(&file);
  EXPECT_EQ(qedbblock::shortName(copy.get()), QeString(u"*D"));
  EXPECT_EQ(copy->getName(), QeString(u"*D12"));
  // The marker came in with Other as its owner. After the read its owner is the record that holds
  // it.
  EXPECT_EQ(qedbTablesOpen(impl(copy.get())->blockBegin, QeDb::kForRead, true)->ownerId(), copy->objectId());
}

TEST_F(BlockFiling, DxfKeepsNestedReferencesAndDropsBlockReferences) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  qedbblock::addBlockReference(block.get(), table->objectId());
  qedbblock::addNestedReferenceId(block.get(), block->objectId());
  qedbblock::setInsertionUnits(block.get(), 6);
  qedbblock::setScalingMode(block.get(), 1);
  qedbblock::setExplodable(block.get(), false);
  // Preview bytes are written as two hex digits apiece, with the leading zero kept: 0xAB and 0x01
  // become "AB01".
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
  // The size is asserted first because it is unsigned: with fewer than two groups, size() - 2
  // would wrap round to a huge index.
  ASSERT_GE(out.groups.size(), 2u);
  // The record ends with group 280 and then the scaling mode, which was set to 1.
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
  // The reader has to count the depth of the groups: 1 at "{BLKREFS", 2 here, 1 after the next "}"
  // and 0 after the last. If the first "}" ended the references, the second 332 would be lost and
  // the nested list would have one id instead of two.
  in.add(102, QeString(u"{INNER"));
  in.add(332, block->objectId().handle().toString());
  in.add(102, QeString(u"}"));
  in.add(332, table->objectId().handle().toString());
  in.add(102, QeString(u"}"));
  in.add(70, std::int64_t(4));
  in.add(280, std::int64_t(0));
  in.add(281, std::int64_t(1));
  // Mixed case is used on purpose: hex digits are accepted in either case, so "0aFF" reads as
  // 0x0A, 0xFF.
  in.add(310, QeString(u"0aFF"));
  // Group 0 starts the next record and so ends the reading of this one.
  in.add(0, QeString(u"BLOCK_RECORD"));
  QeSmartPtr<QeDbBlockTableRecord> copy = QeDbBlockTableRecord::createObject();
  db->addObject(copy.get());
  ASSERT_EQ(copy->readDxfFields(&in), 0);
  QeDbBlockTableRecordImpl* c = impl(copy.get());
  EXPECT_EQ(copy->getName(), QeString(u"Window"));
  EXPECT_EQ(c->layoutId, table->objectId());
  // The 331 id was in the input and is dropped, while the 332 ids are kept in their order.
  EXPECT_TRUE(c->blockReferences.empty());
  EXPECT_EQ(c->nestedReferences, (std::vector<QeDbObjectId>{block->objectId(), table->objectId()}));
  EXPECT_EQ(c->insertionUnits, 4);
  EXPECT_FALSE(c->explodable);
  EXPECT_EQ(c->scalingMode, 1);
  EXPECT_EQ(c->preview, (std::vector<std::uint8_t>{0x0A, 0xFF}));
}

TEST_F(BlockFiling, ReleaseTwelveLayoutNamesComeBackOnRestore) {
  QeSmartPtr<QeDbBlockTableRecord> model = QeDbBlockTableRecord::createObject();
  // The name goes in as a release-12 file has it. The change to the current spelling belongs to
  // restoreRoundTripData, which runs once the record is in the table.
  qedbblock::setNameFromFile(model.get(), QeString(u"$MODEL_SPACE"), QeDbVersion::kAC1009);
  table->add(model.get());
  QeSmartPtr<QeDbBlockTableRecord> odd = QeDbBlockTableRecord::createObject();
  qedbblock::setNameFromFile(odd.get(), QeString(u"*ABC"), QeDbVersion::kAC1009);
  table->add(odd.get());
  impl(model.get())->restoreRoundTripData(model.get(), 0, QeDbVersion::kAC1009);
  impl(odd.get())->restoreRoundTripData(odd.get(), 0, QeDbVersion::kAC1009);
  EXPECT_EQ(model->getName(), QeString(u"*Model_Space"));
  // "*ABC" is no known kind of anonymous name, so the restore gives the block the general "*U"
  // with a number and marks it anonymous.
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
    // Whether the entity is expected to carry the extended data after the save.
    bool prepared;
  };
  for (const Case& c : {Case{u"Door", 0, true}, Case{u"Site", QeDbBlockFlags::kExternalReference, false},
                        Case{u"Grid", QeDbBlockFlags::kOverlay, false}}) {
    SCOPED_TRACE(static_cast<int>(c.flag));
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(c.name);
    QeSmartPtr<BlocksEntity> entity = make<BlocksEntity>();
    entity->setLineWeight(50);
    const QeDbObjectId id = qedbblock::appendEntity(block.get(), entity.get());
    // The entity gives up its write access before the save, as it is opened again by its id
    // afterwards.
    entity->downgradeFromWrite();
    // The flag is set after the append, so the three blocks get their entity in the same way and
    // differ just in how the save sees them.
    if (c.flag) impl(block.get())->setFlag(c.flag, true);
    impl(block.get())->saveRoundTripData(block.get(), 0, QeDbVersion::kAC1014);
    QeDbObjectPtr saved = id.openObjectOrThrow(QeDb::kForRead);
    QeResBufPtr chain = saved->xdataFor(QeString(u"ACAD"));
    // The chain is null when the entity has no data of this application. Its first item is the
    // application's name, so the mark is looked for in the second.
    const bool marked = chain && chain->next() && chain->next()->getString() == QeString(u"RTLwPs");
    EXPECT_EQ(marked, c.prepared);
  }
}

namespace {

QeDbDictionaryPtr blockExtensionDictionary(QeDbBlockTableRecord* block) {
  // A block with no extension dictionary gives a null pointer, which callers test. Otherwise the
  // dictionary is open for write, so it has to be released before the block is saved or restored
  // again.
  if (block->extensionDictionaryId().isNull()) return QeDbDictionaryPtr();
  QeDbObjectPtr object = block->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite, true);
  return QeDbDictionaryPtr::cast(object.get());
}

// The items of a chain as "code:value" (integers and strings only).
std::vector<std::string> blockChainItems(const QeResBuf* item) {
  // Code 1070 is read as a 16-bit integer and other codes as a string, so an integer item of 6
  // becomes "1070:6". A null chain gives an empty list.
  std::vector<std::string> out;
  for (; item; item = item->nextPtr()) {
    const int code = item->restype();
    out.push_back(std::to_string(code) + ":" +
                  (code == 1070 ? std::to_string(item->getInt16()) : item->getString().toUtf8()));
  }
  return out;
}

}  // namespace

// An unloaded external reference is marked in older files by an empty id
// buffer under "ACAD_UNLOAD"; reading such a file leaves the reference
// unloaded and takes the mark (and a dictionary it leaves empty) away.
TEST_F(BlockFiling, AnOlderFilesUnloadMarkKeepsTheReferenceUnloaded) {
  QeSmartPtr<QeDbBlockTableRecord> site = addBlock(u"Site");
  impl(site.get())->setFlag(QeDbBlockFlags::kExternalReference, true);
  qedbblock::setUnloaded(site.get(), true);
  // The save that should leave nothing runs first. The dictionary found after the second save can
  // then only come from the release-14 save.
  impl(site.get())->saveRoundTripData(site.get(), 0, QeDbVersion::kAC1015);
  EXPECT_TRUE(site->extensionDictionaryId().isNull()) << "a release-2000 file keeps the state itself";
  impl(site.get())->saveRoundTripData(site.get(), 0, QeDbVersion::kAC1014);
  QeDbDictionaryPtr extension = blockExtensionDictionary(site.get());
  ASSERT_TRUE(extension);
  QeDbObjectPtr mark = extension->getIdAt(QeString(u"ACAD_UNLOAD")).openObjectOrThrow(QeDb::kForRead);
  EXPECT_TRUE(QeDbIdBuffer::cast(mark.get()));
  // The id is kept so that the end of the test can check that restoring other blocks did not erase
  // this one's dictionary.
  const QeDbObjectId extensionId = extension->objectId();
  extension.release();
  mark.release();

  // What the older file gives back: the mark, not the state.
  struct Case {
    const char* what;
    std::uint8_t flag;
    int version;
    bool otherEntry;
    bool unloaded;
    // This is compared only when the dictionary itself is still there.
    bool markLeft;
    bool dictionaryLeft;
  } cases[] = {
      {"release 14 mark alone", QeDbBlockFlags::kExternalReference, QeDbVersion::kAC1014, false, true, false, false},
      {"release 14 mark and more", QeDbBlockFlags::kExternalReference, QeDbVersion::kAC1014, true, true, false, true},
      {"release 2000 reads its own state", QeDbBlockFlags::kExternalReference, QeDbVersion::kAC1015, false, false,
       true, true},
      {"an ordinary block", 0, QeDbVersion::kAC1014, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(QeString::fromUtf8(c.what).c_str());
    if (c.flag) impl(block.get())->setFlag(c.flag, true);
    block->createExtensionDictionary();
    QeDbDictionaryPtr dictionary = blockExtensionDictionary(block.get());
    dictionary->putByName(QeString(u"ACAD_UNLOAD"), QeDbIdBuffer::createObject().get());
    if (c.otherEntry) dictionary->putByName(QeString(u"KEEP"), QeDbXrecord::createObject().get());
    // The restore opens the dictionary itself and may erase it, so it cannot stay open here.
    dictionary.release();
    impl(block.get())->restoreRoundTripData(block.get(), 0, c.version);
    EXPECT_EQ(qedbblock::isUnloaded(block.get()), c.unloaded);
    QeDbObjectPtr left;
    // This form of open does not throw. With an erased dictionary the pointer stays null and so
    // does the cast, which is what the check for a removed dictionary reads.
    block->extensionDictionaryId().openObject(left, QeDb::kForRead);
    QeDbDictionaryPtr after = QeDbDictionaryPtr::cast(left.get());
    EXPECT_EQ(after != nullptr, c.dictionaryLeft);
    if (after) {
      EXPECT_EQ(after->has(QeString(u"ACAD_UNLOAD")), c.markLeft);
    }
  }
  EXPECT_FALSE(extensionId.isErased());
}

// Explodable and the scaling mode travel to release 13 to 2004 files in the
// "Edit" xrecord, the insertion units in the "DesignCenter Data" of the
// "ACAD" extended data; a load of such a file takes them back and drops the
// xrecord.
TEST_F(BlockFiling, OlderFilesKeepExplodableScalingAndUnitsAside) {
  struct Case {
    const char* what;
    int version;
    // The host variable that lets a save set data aside for older releases.
    bool roundTrip;
    bool explodable;
    int scaling;
    int units;
    bool edit;         // the xrecord is written
    bool designCenter;  // the extended data are written
  } cases[] = {
      {"release 2000", QeDbVersion::kAC1015, true, false, 1, 4, true, true},
      {"release 2004", QeDbVersion::kAC1018, true, true, 1, 0, true, false},
      {"defaults leave nothing", QeDbVersion::kAC1015, true, true, 0, 0, false, false},
      {"round trip off", QeDbVersion::kAC1015, false, false, 1, 4, false, false},
      {"release 2007 keeps them itself", QeDbVersion::kAC1021, true, false, 1, 4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(QeString::fromUtf8(c.what).c_str());
    qedbblock::setExplodable(block.get(), c.explodable);
    qedbblock::setScalingMode(block.get(), static_cast<std::uint8_t>(c.scaling));
    qedbblock::setInsertionUnits(block.get(), static_cast<std::uint16_t>(c.units));
    {
      HostVariablesScope hostVars(db.get());
      hostVars.setSaveRoundTrip(c.roundTrip);
      impl(block.get())->saveRoundTripData(block.get(), 0, c.version);
    }

    // The xrecord sits two dictionaries deep: extension dictionary, "AcDbBlockTableRecordData",
    // "Edit". The id stays null if a step of that path is missing, which counts as not written.
    QeDbObjectId editId;
    if (QeDbDictionaryPtr extension = blockExtensionDictionary(block.get())) {
      QeDbObjectPtr data;
      extension->getIdAt(QeString(u"AcDbBlockTableRecordData")).openObject(data, QeDb::kForRead);
      if (QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(data.get())) editId = dictionary->getIdAt(QeString(u"Edit"));
    }
    EXPECT_EQ(!editId.isNull(), c.edit);
    if (!editId.isNull()) {
      QeDbObjectPtr object = editId.openObjectOrThrow(QeDb::kForRead);
      QeDbXrecordPtr edit = QeDbXrecordPtr::cast(object.get());
      ASSERT_TRUE(edit);
      // The order of the items matters, as they have no names: the scaling mode is second and
      // explodable third. The release 2000 row gives 0, 1, 0.
      EXPECT_EQ(blockChainItems(edit->rbChain().get()),
                (std::vector<std::string>{"1070:0", "1070:" + std::to_string(c.scaling),
                                          "1070:" + std::string(c.explodable ? "1" : "0")}));
    }
    QeResBufPtr acad = block->xdataFor(QeString(u"ACAD"));
    EXPECT_EQ(acad != nullptr, c.designCenter);
    if (acad) {
      EXPECT_EQ(blockChainItems(acad.get()),
                (std::vector<std::string>{"1001:ACAD", "1000:DesignCenter Data", "1002:{", "1070:1",
                                          "1070:" + std::to_string(c.units), "1002:}"}));
    }
    // A release 2007 file holds these fields itself, so there is nothing set aside to take back.
    if (c.version > QeDbVersion::kAC1018) continue;

    // The file as read: the fields at their defaults, the records aside.
    impl(block.get())->explodable = true;
    impl(block.get())->scalingMode = 0;
    impl(block.get())->insertionUnits = 0;
    impl(block.get())->restoreRoundTripData(block.get(), 0, c.version);
    // Where nothing was written the defaults stay. The row with round trip off goes in as false, 1
    // and 4 and comes back as true, 0 and 0.
    EXPECT_EQ(qedbblock::isExplodable(block.get()), c.edit ? c.explodable : true);
    EXPECT_EQ(impl(block.get())->scalingMode, c.edit ? c.scaling : 0);
    EXPECT_EQ(impl(block.get())->insertionUnits, c.designCenter ? c.units : 0);
    if (!editId.isNull()) {
      EXPECT_TRUE(editId.isErased());
    }
    // The emptied dictionaries go along with the xrecord, up to the extension dictionary. A null
    // id covers the rows for which none was made.
    EXPECT_TRUE(block->extensionDictionaryId().isNull() || block->extensionDictionaryId().isErased());
  }
}

// Units written into extended data of "ACAD" that carry other items go in
// right after the application's name; a second save updates them in place.
TEST_F(BlockFiling, DesignCenterUnitsJoinTheApplicationsOtherItems) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"ACAD"));
  // This second item belongs to the application's other data and has to survive both saves, behind
  // the units.
  chain->setNext(QeResBuf::newString(1000, QeString(u"kept")).get());
  block->setExtendedData(chain.get());
  qedbblock::setInsertionUnits(block.get(), 6);
  impl(block.get())->saveRoundTripData(block.get(), 0, QeDbVersion::kAC1015);
  const std::vector<std::string> expected{"1001:ACAD", "1000:DesignCenter Data", "1002:{", "1070:1",
                                          "1070:6", "1002:}", "1000:kept"};
  EXPECT_EQ(blockChainItems(block->xdataFor(QeString(u"ACAD")).get()), expected);
  qedbblock::setInsertionUnits(block.get(), 2);
  impl(block.get())->saveRoundTripData(block.get(), 0, QeDbVersion::kAC1015);
  std::vector<std::string> updated = expected;
  // Index 4 is the units item. The rest of the list has to stay the same, so a second
  // "DesignCenter Data" group would fail the comparison.
  updated[4] = "1070:2";
  EXPECT_EQ(blockChainItems(block->xdataFor(QeString(u"ACAD")).get()), updated);
  // The field is cleared first, so the 2 read below comes from the extended data and not from the
  // setter.
  impl(block.get())->insertionUnits = 0;
  impl(block.get())->restoreRoundTripData(block.get(), 0, QeDbVersion::kAC1015);
  EXPECT_EQ(impl(block.get())->insertionUnits, 2);
}
