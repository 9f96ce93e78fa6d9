/*
 * Checks a block table that keeps the model space and paper space records in two dedicated slots
 * and the other records in an indexed item list. That index supplies the number at the end of
 * anonymous names and of further layout names, so many expected names follow from the order in
 * which blocks are added. The tests build records through the fixture, then rename, renumber,
 * audit, swap, iterate or file them, and look at the result by name, by id and by item position.
 * Load states are imitated by writing a record's full name through its implementation object. The
 * audit tests must also close the records and the table before the repair runs.
 */
#include "tests/database/tables/BlockTestSupport.h"

namespace {
// Collects names from wherever the iterator stands until it is done. The direction must match the
// end at which the iterator was made: one made with false starts at the last item and has to be
// walked with forward false.
std::vector<QeString> walk(QeDbSymbolTableIteratorPtr it, bool forward, bool skipErased = true) {
  std::vector<QeString> names;
  for (; !it->done(); it->step(forward, skipErased)) names.push_back(qedbSymbolTableRecordName(it->getRecordId()));
  return names;
}
// The table and its records must be closed: the audit opens them itself.
void repairBlockTable(const QeDbObjectId& tableId, BlocksAudit& audit) {
  audit.setFixing(true);
  QeDbObjectPtr opened = tableId.openObjectOrThrow(QeDb::kForWrite);
  opened->audit(&audit);
}
}  // namespace

using BlockTable = BlocksTest;

TEST_F(BlockTable, LayoutRecordsSitInTheirSlots) {
  QeSmartPtr<QeDbBlockTableRecord> ms = addBlock(u"*Model_Space");
  QeSmartPtr<QeDbBlockTableRecord> ps = addBlock(u"*Paper_Space");
  // Layout records go to their slots and take no item index, so the first ordinary block would
  // still get index 0.
  EXPECT_TRUE(tableImpl()->items().empty());
  EXPECT_EQ(table->modelSpaceId(), ms->objectId());
  EXPECT_EQ(table->paperSpaceId(), ps->objectId());
  EXPECT_EQ(db->modelSpaceId(), ms->objectId());
  EXPECT_TRUE(table->has(ms->objectId()));
  EXPECT_EQ(table->getIdAt(u"*MODEL_SPACE"), ms->objectId());
  EXPECT_EQ(table->getIdAt(u"*paper_space"), ps->objectId());
  // A record in a slot is still owned by the table, as one in the item list is.
  EXPECT_EQ(ms->ownerId(), table->objectId());
  EXPECT_FALSE(qedbblock::isAnonymous(ms.get()));

  // A second layout name while the slot is taken is an ordinary record.
  QeSmartPtr<QeDbBlockTableRecord> second = addBlock(u"*Paper_Space");
  // The second record takes item index 0, and that index becomes the suffix of its full name. The
  // short name stays without it, yet looking up "*Paper_Space" must find the slot's record and not
  // this one.
  ASSERT_EQ(tableImpl()->items().size(), 1u);
  EXPECT_EQ(second->getName(), QeString(u"*Paper_Space0"));
  EXPECT_EQ(qedbblock::shortName(second.get()), QeString(u"*Paper_Space"));
  EXPECT_EQ(qedbblocktable::findByName(table.get(), u"*Paper_Space")->objectId(), ps->objectId());
  EXPECT_EQ(table->getIdAt(u"*Paper_Space0"), second->objectId());
}

TEST_F(BlockTable, HasAnswersForLayoutNamesBeforeTheirRecords) {
  // The cast reaches the has() overload that takes a name. It is true for both layout names in any
  // case while the table is still empty, but for an ordinary name only once its record is added.
  auto* object = dynamic_cast<QeDbBlockTableObject*>(table.get());
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->has(QeString(u"*mOdEl_SpAcE")));
  EXPECT_TRUE(object->has(QeString(u"*PAPER_SPACE")));
  EXPECT_FALSE(object->has(QeString(u"DOOR")));
  addBlock(u"Door");
  EXPECT_TRUE(object->has(QeString(u"DOOR")));
}

TEST_F(BlockTable, AnonymousRecordsAreNumberedByTheirIndex) {
  for (const char16_t* name : {u"A", u"B", u"C", u"D"}) addBlock(name);
  // Four plain blocks hold indexes 0 to 3, so this one lands at index 4 and "*U" becomes "*U4".
  QeSmartPtr<QeDbBlockTableRecord> anon = addBlock(u"*U");
  EXPECT_EQ(anon->getName(), QeString(u"*U4"));
  EXPECT_TRUE(qedbblock::isAnonymous(anon.get()));
  EXPECT_EQ(table->getIdAt(u"*u4"), anon->objectId());
  // A name with a number cannot be set directly.
  EXPECT_EQ(tablesErrorCode([&] { anon->setName(QeString(u"*U9")); }), 64);
  EXPECT_EQ(tablesErrorCode([&] { anon->setName(QeString()); }), 106);
  // Renaming a plain record onto another's name.
  QeSmartPtr<QeDbBlockTableRecord> a = openBlock(table->getIdAt(u"A"));
  // Names are compared without case, so "b" collides with the existing "B".
  EXPECT_EQ(tablesErrorCode([&] { a->setName(QeString(u"b")); }), 104);
  // The record keeps its place at index 0 when renamed, which turns "*X" into "*X0". A later plain
  // name clears the anonymous state, and the old generated name must no longer be found.
  a->setName(QeString(u"*X"));
  EXPECT_EQ(a->getName(), QeString(u"*X0"));
  EXPECT_TRUE(qedbblock::isAnonymous(a.get()));
  a->setName(QeString(u"Apple"));
  EXPECT_FALSE(qedbblock::isAnonymous(a.get()));
  EXPECT_EQ(table->getIdAt(u"APPLE"), a->objectId());
  EXPECT_TRUE(table->getIdAt(u"*X0").isNull());
}

TEST_F(BlockTable, SettingTheCurrentPaperSpaceNameKeepsTheSlot) {
  QeSmartPtr<QeDbBlockTableRecord> ps = addBlock(u"*Paper_Space");
  // A rename that differs only in case must not count as a second paper space: the record stays in
  // its slot, gets no number and does not move to the items.
  ps->setName(QeString(u"*PAPER_SPACE"));
  EXPECT_EQ(ps->getName(), QeString(u"*PAPER_SPACE"));
  EXPECT_EQ(table->paperSpaceId(), ps->objectId());
  EXPECT_TRUE(tableImpl()->items().empty());
}

TEST_F(BlockTable, RenumberAfterLoadRenamesAndPurgesUnreferencedAnonymousBlocks) {
  // Each pass starts with a new table, so the indexes restart at 0 and both purge modes work on
  // the same layout: Door 0, kept 1, dropped 2, odd 3.
  for (bool purge : {true, false}) {
    table = QeDbBlockTable::createObject();
    db->addObject(table.get());
    addBlock(u"Door");
    QeSmartPtr<QeDbBlockTableRecord> kept = addBlock(u"*D");
    QeSmartPtr<QeDbBlockTableRecord> dropped = addBlock(u"*U");
    QeSmartPtr<QeDbBlockTableRecord> odd = newBlock(u"Odd");
    // The name is set before the record joins the table. It has letters but no number after the
    // star; renumbering at index 3 shortens it to "*A" and yields "*A3".
    qedbblock::setNameFromFile(odd.get(), QeString(u"*ABC"), QeDbVersion::kAC1015);
    table->add(odd.get());
    // The file named them with other numbers.
    impl(kept.get())->fullName = u"*D17";
    impl(dropped.get())->fullName = u"*U99";
    // Only kept and odd are marked as hard referenced. That leaves dropped as the one anonymous
    // block a purge may erase; Door is not anonymous.
    kept->objectId().stub()->setFlags(QeDbStubFlags::kHardReferenced);
    odd->objectId().stub()->setFlags(QeDbStubFlags::kHardReferenced);
    const QeDbObjectId droppedId = dropped->objectId();
    qedbblocktable::renumberAfterLoad(table.get(), purge);
    EXPECT_EQ(kept->getName(), QeString(u"*D1"));
    // The purged record is renamed too and its index is not reused: odd is still numbered 3 in
    // both passes.
    EXPECT_EQ(dropped->getName(), QeString(u"*U2"));
    EXPECT_EQ(odd->getName(), QeString(u"*A3"));
    EXPECT_EQ(qedbblock::shortName(odd.get()), QeString(u"*A"));
    EXPECT_EQ(droppedId.isErasedOrNull(), purge);
    EXPECT_FALSE(kept->isErased());
    EXPECT_EQ(table->getIdAt(u"*D1"), kept->objectId());
  }
}

// A repairing audit renumbers only the anonymous names that need it: a sound
// drawing's blocks keep the numbers their file gave them.
TEST_F(BlockTable, ARepairingAuditKeepsSoundAnonymousNumbers) {
  addBlock(u"Door");
  QeSmartPtr<QeDbBlockTableRecord> sound = addBlock(u"*D");
  QeSmartPtr<QeDbBlockTableRecord> unnumbered = addBlock(u"*U");
  QeSmartPtr<QeDbBlockTableRecord> odd = newBlock(u"Odd");
  qedbblock::setNameFromFile(odd.get(), QeString(u"*ABC"), QeDbVersion::kAC1015);
  table->add(odd.get());
  // As a file read leaves them: numbered by the file, nothing asking for a number.
  for (QeDbBlockTableRecord* record : {sound.get(), unnumbered.get()})
    impl(record)->setState(QeDbBlockState::kNameNeedsNumber, false);
  // The name is written straight into the implementation because setName refuses a name that
  // already has a number.
  impl(sound.get())->fullName = u"*D17";
  impl(unnumbered.get())->fullName = u"*U";
  // The ids are taken while the records are open, since after the audit the names are read through
  // them.
  const QeDbObjectId ids[] = {sound->objectId(), unnumbered->objectId(), odd->objectId()};
  for (QeDbBlockTableRecord* record : {sound.get(), unnumbered.get(), odd.get()}) record->closeObject();
  const QeDbObjectId tableId = table->objectId();
  table->closeObject();
  BlocksAudit audit;
  repairBlockTable(tableId, audit);
  // The repair renames two records here without reporting any value to the audit.
  EXPECT_TRUE(audit.values.empty());
  EXPECT_EQ(qedbSymbolTableRecordName(ids[0]).toUtf8(), "*D17");
  EXPECT_EQ(qedbSymbolTableRecordName(ids[1]).toUtf8(), "*U2");
  EXPECT_EQ(qedbSymbolTableRecordName(ids[2]).toUtf8(), "*A3");
}

// A damaged file's records that need a number take the first free one from
// their index on: never a number a kept name (or another repair) holds.
TEST_F(BlockTable, ARepairingAuditNumbersIntoFreeNames) {
  addBlock(u"Door");
  // shortName creates the record, fullName then overwrites what the table generated, and repaired
  // is the name expected after the audit. Door holds index 0, so row i sits at index i + 1.
  struct FileName {
    const char16_t* shortName;
    const char16_t* fullName;
    const char* repaired;
  };
  const FileName rows[] = {
      {u"*D", u"*D", "*D2"},    // index 1: *D1 is kept by a later record
      {u"*D", u"*D", "*D4"},    // index 2: *D2 taken by the repair above, *D3 kept
      {u"*D", u"*D1", "*D1"},   // sound: keeps the file's number
      {u"*d", u"*d3", "*d3"},   // sound, whatever the case
      {u"*D", u"*D1", "*D5"},   // a second holder of *D1 is numbered anew
  };
  std::vector<QeDbObjectId> ids;
  for (const FileName& row : rows) {
    QeSmartPtr<QeDbBlockTableRecord> record = addBlock(row.shortName);
    // Without clearing this state the record would still be asking for a number, unlike one read
    // from a file.
    impl(record.get())->setState(QeDbBlockState::kNameNeedsNumber, false);
    impl(record.get())->fullName = row.fullName;
    ids.push_back(record->objectId());
    record->closeObject();
  }
  const QeDbObjectId tableId = table->objectId();
  table->closeObject();
  BlocksAudit audit;
  repairBlockTable(tableId, audit);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(qedbSymbolTableRecordName(ids[i]).toUtf8(), rows[i].repaired) << "row " << i;
  }
  QeSmartPtr<QeDbBlockTable> reopened = QeDbBlockTable::cast(tableId.openObjectOrThrow(QeDb::kForRead).get());
  ASSERT_TRUE(reopened);
  // Lookups must follow the repair: the new name "*D4" leads to the second row, and "*D3" finds
  // the record kept as "*d3" because case is ignored.
  EXPECT_EQ(reopened->getIdAt(u"*D4"), ids[1]);
  EXPECT_EQ(reopened->getIdAt(u"*D3"), ids[3]);
}

TEST_F(BlockTable, MakeCurrentPaperSpaceSwapsTheSlotAndTheItem) {
  QeSmartPtr<QeDbBlockTableRecord> ps = addBlock(u"*Paper_Space");
  addBlock(u"Door");
  QeSmartPtr<QeDbBlockTableRecord> layout2 = addBlock(u"*Paper_Space");
  EXPECT_EQ(layout2->getName(), QeString(u"*Paper_Space1"));
  // layout2 moves from item 1 into the slot and loses its number, while the former paper space
  // takes over item 1 and with it the name "*Paper_Space1".
  qedbblocktable::makeCurrentPaperSpace(table.get(), layout2->objectId());
  EXPECT_EQ(table->paperSpaceId(), layout2->objectId());
  EXPECT_EQ(layout2->getName(), QeString(u"*Paper_Space"));
  EXPECT_EQ(ps->getName(), QeString(u"*Paper_Space1"));
  EXPECT_EQ(tableImpl()->items()[1], ps->objectId());
  EXPECT_EQ(table->getIdAt(u"*Paper_Space1"), ps->objectId());
  // Swapping back is accepted, while an id that is not a block record, here the table's own, gives
  // code 2.
  EXPECT_EQ(tablesErrorCode([&] { qedbblocktable::makeCurrentPaperSpace(table.get(), ps->objectId()); }), 0);
  EXPECT_EQ(tablesErrorCode([&] { qedbblocktable::makeCurrentPaperSpace(table.get(), table->objectId()); }), 2);
}

TEST_F(BlockTable, IteratorVisitsLayoutRecordsFirstAndLastBackward) {
  addBlock(u"A");
  QeSmartPtr<QeDbBlockTableRecord> erased = addBlock(u"B");
  addBlock(u"*Model_Space");
  addBlock(u"C");
  addBlock(u"*Paper_Space");
  erased->setErased(true);
  using Names = std::vector<QeString>;
  EXPECT_EQ(walk(qedbblocktable::makeIterator(table.get(), true), true),
            (Names{u"*Model_Space", u"*Paper_Space", u"A", u"C"}));
  EXPECT_EQ(walk(qedbblocktable::makeIterator(table.get(), false), false),
            (Names{u"C", u"A", u"*Paper_Space", u"*Model_Space"}));
  // An erased record with nothing to undo has left the database: only its
  // slot is visited.
  const QeDbObjectId erasedId = tableImpl()->items()[1];
  std::vector<QeDbObjectId> all;
  // Both the creation and each step pass false for skipping, so the erased entry is visited as
  // well.
  for (auto it = qedbblocktable::makeIterator(table.get(), true, false); !it->done(); it->step(true, false))
    all.push_back(it->getRecordId());
  // Two layout slots and three items make five entries. B is item 1, so it comes at position 2 + 1
  // = 3.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[3], erasedId);
  QeDbSymbolTableIteratorPtr it = qedbblocktable::makeIterator(table.get());
  // After a seek the walk starts at the record found, so model space, which lies before it, is not
  // visited.
  ASSERT_TRUE(it->seek(table->paperSpaceId()));
  EXPECT_EQ(walk(it, true), (Names{u"*Paper_Space", u"A", u"C"}));

  // Without layout records the items come straight away.
  table = QeDbBlockTable::createObject();
  db->addObject(table.get());
  // With no layout records and no items, the iterator is done from the start.
  EXPECT_TRUE(qedbblocktable::makeIterator(table.get())->done());
  addBlock(u"Only");
  EXPECT_EQ(walk(qedbblocktable::makeIterator(table.get(), false), false), (Names{u"Only"}));
}

TEST_F(BlockTable, FilesItsLayoutSlotsThroughDwgFilers) {
  QeSmartPtr<QeDbBlockTableRecord> ms = addBlock(u"*Model_Space");
  QeSmartPtr<QeDbBlockTableRecord> door = addBlock(u"Door");
  QeStaticRxObject<QeDbCopyFiler> filer(db.get());
  table->writeDwgFields(&filer);
  // The filer is written first and must go back to its start before the copy reads the same data.
  filer.rewind();
  QeSmartPtr<QeDbBlockTable> copy = QeDbBlockTable::createObject();
  db->addObject(copy.get());
  copy->readDwgFields(&filer);
  EXPECT_EQ(copy->modelSpaceId(), ms->objectId());
  // The empty paper space slot must come back as null and must not be filled by the next id, Door,
  // which belongs in the items.
  EXPECT_TRUE(copy->paperSpaceId().isNull());
  ASSERT_EQ(qedbBlockTableImpl(copy.get())->items().size(), 1u);
  EXPECT_EQ(qedbBlockTableImpl(copy.get())->items()[0], door->objectId());
}

namespace {
// One BLOCK_RECORD object per call from the recorded groups.
QeDbObjectPtr readBlockRecord(QeDbDxfFiler* filer) {
  // Consumes the group 0 string that starts the object, so that the record's own readDxf begins
  // after it.
  filer->nextItem();
  filer->rdStringValue();
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  // The record joins the database here but not the table; adding it under its name is left to the
  // table's reader, which can then reject a duplicate.
  filer->database()->addObject(record.get());
  record->readDxf(filer);
  return QeDbObjectPtr(record);
}

void addRecordGroups(TablesDxfFiler& in, const char16_t* name) {
  in.add(0, QeString(u"BLOCK_RECORD"));
  in.add(100, QeString(u"AcDbSymbolTableRecord"));
  in.add(100, QeString(u"AcDbBlockTableRecord"));
  in.add(2, QeString(name));
}
}  // namespace

TEST_F(BlockTable, DxfReadKeepsTheFirstOfTwoNamesAndGeneratesEmptyOnes) {
  TablesDxfFiler in;
  in.db = db.get();
  BlocksAudit audit;
  in.audit = &audit;
  in.add(100, QeString(u"AcDbSymbolTable"));
  in.add(70, std::int64_t(5));
  addRecordGroups(in, u"*Model_Space");
  addRecordGroups(in, u"Door");
  // Differs from the previous name only in case, so it counts as a duplicate and the first record
  // wins.
  addRecordGroups(in, u"DOOR");
  addRecordGroups(in, u"");
  addRecordGroups(in, u"*U7");
  in.add(0, QeString(u"ENDTAB"));
  ASSERT_EQ(qedbblocktable::readDxf(table.get(), &in, &readBlockRecord), 0);
  EXPECT_FALSE(table->modelSpaceId().isNull());
  // Entry i of values goes with entry i of defaults: the first pair is the ignored duplicate, the
  // second the empty name with the name generated for it.
  ASSERT_EQ(audit.values.size(), 2u);
  EXPECT_EQ(audit.values[0], QeString(u"Duplicate record name \"DOOR\""));
  EXPECT_EQ(audit.defaults[0], QeString(u"Ignored"));
  EXPECT_EQ(audit.values[1], QeString(u"Record name is empty"));
  const QeString generated = audit.defaults[1];
  EXPECT_EQ(generated.right(2), QeString(u"_0"));
  EXPECT_FALSE(table->getIdAt(generated).isNull());
  // The read name stays until the load renumbers.
  const QeDbObjectId anon = table->getIdAt(u"*U7");
  ASSERT_FALSE(anon.isNull());
  qedbblocktable::renumberAfterLoad(table.get(), false);
  // The ignored duplicate took no index: Door is 0, the generated name 1 and this record 2, hence
  // "*U2" and three items in all.
  EXPECT_EQ(qedbSymbolTableRecordName(anon), QeString(u"*U2"));
  EXPECT_EQ(tableImpl()->items().size(), 3u);

  // Reports the end of input once the recorded groups run out. No ENDTAB is added to it, so the
  // table is cut off after its only record and the read must return 69.
  struct EndingFiler : TablesDxfFiler {
    bool atEOF() override { return pos >= groups.size(); }
  } cut;
  cut.db = db.get();
  cut.add(100, QeString(u"AcDbSymbolTable"));
  addRecordGroups(cut, u"Window");
  QeSmartPtr<QeDbBlockTable> other = QeDbBlockTable::createObject();
  db->addObject(other.get());
  EXPECT_EQ(qedbblocktable::readDxf(other.get(), &cut, &readBlockRecord), 69);
}
