/*
 * Tests block and linetype tables through the free functions that take any symbol table, then
 * stresses name look-up on a block table that changes under it. The fixtures supply an open table,
 * and each test adds records, keeps their object ids and compares what iteration, look-up or a
 * recording DXF filer gives back. The DXF tests give up the fixture's table pointer and reopen the
 * table by id for reading, so that pointer is of no use afterwards.
 */
#include "tests/database/tables/BlockTestSupport.h"
#include "tests/database/tables/RecordsTestSupport.h"

// The table-generic lookups, iteration and DXF output must reach the records
// that the block and linetype tables keep outside their ordinary store.

namespace {

// The direction given here must match the end at which the iterator was made: a backward walk
// needs one that starts at the last record.
std::vector<QeString> walkNames(QeDbSymbolTableIteratorPtr it, bool forward) {
  std::vector<QeString> names;
  for (; !it->done(); it->step(forward, true)) names.push_back(qedbSymbolTableRecordName(it->getRecordId()));
  return names;
}

using TableDispatchBlocks = BlocksTest;
using TableDispatchLinetypes = RecordsTest;

TEST_F(TableDispatchBlocks, GenericCallsSeeTheLayoutSlots) {
  const QeDbObjectId ms = addBlock(u"*Model_Space")->objectId();
  const QeDbObjectId ps = addBlock(u"*Paper_Space")->objectId();
  const QeDbObjectId a = addBlock(u"A")->objectId();
  // Three records were added but the ordinary store holds one, A. Without this check the walks
  // below could pass with the layouts stored like any other block.
  ASSERT_EQ(tableImpl()->items().size(), 1u);

  EXPECT_EQ(walkNames(qedbTableMakeIterator(table.get(), true), true),
            (std::vector<QeString>{u"*Model_Space", u"*Paper_Space", u"A"}));
  EXPECT_EQ(walkNames(qedbTableMakeIterator(table.get(), false), false),
            (std::vector<QeString>{u"A", u"*Paper_Space", u"*Model_Space"}));

  struct Case {
    const char16_t* name;
    QeDbObjectId expected;
  };
  // The spellings differ in case from the added names, so matching must ignore case. B was never
  // added: its null record is turned into a null id for the comparison.
  for (const Case& c : {Case{u"*MODEL_SPACE", ms}, Case{u"*paper_space", ps}, Case{u"a", a}, Case{u"B", QeDbObjectId()}}) {
    QeDbSymbolTableRecordPtr record = qedbTableFindByName(table.get(), QeString(c.name));
    EXPECT_EQ(record ? record->objectId() : QeDbObjectId(), c.expected) << QeString(c.name).toUtf8();
  }
}

TEST_F(TableDispatchBlocks, DxfOutputWritesTheLayoutRecords) {
  addBlock(u"*Model_Space");
  addBlock(u"A");
  // The id is taken first because the pointer can't be used once released.
  const QeDbObjectId tableId = table->objectId();
  table.release();  // drawing-file output needs closed objects
  QeDbObjectPtr opened = tableId.openObjectOrThrow(QeDb::kForRead);
  TablesDxfFiler out;
  out.db = db.get();
  qedbWriteSymbolTableDxf(static_cast<QeDbSymbolTable*>(opened.get()), &out);
  const int model = out.findGroup(2, QeString(u"*Model_Space"));
  const int plain = out.findGroup(2, QeString(u"A"));
  // Rules out a negative index for a missing name; otherwise the order check below would pass with
  // the layout record absent.
  EXPECT_GE(model, 0);
  EXPECT_GT(plain, model);
  EXPECT_EQ(out.textAt(out.groups.size() - 1), QeString(u"ENDTAB"));
}

TEST_F(TableDispatchLinetypes, GenericCallsSeeTheByBlockAndByLayerSlots) {
  const QeDbObjectId dashed = addLinetype(u"Dashed")->objectId();
  std::vector<QeDbObjectId> forward;
  for (auto it = qedbTableMakeIterator(linetypes.get()); !it->done(); it->step()) forward.push_back(it->getRecordId());
  EXPECT_EQ(forward, (std::vector<QeDbObjectId>{byBlock, byLayer, continuous, dashed}));

  struct Case {
    const char16_t* name;
    QeDbObjectId expected;
  };
  for (const Case& c : {Case{u"BYBLOCK", byBlock}, Case{u"bylayer", byLayer}, Case{u"dashed", dashed},
                        Case{u"Missing", QeDbObjectId()}}) {
    QeDbSymbolTableRecordPtr record = qedbTableFindByName(linetypes.get(), QeString(c.name));
    EXPECT_EQ(record ? record->objectId() : QeDbObjectId(), c.expected) << QeString(c.name).toUtf8();
  }
}

// Each object is written once per save: one version per test.
void writeLinetypesThroughTheGenericWriter(QeSmartPtr<QeDbLinetypeTable>& linetypes, QeDbDatabase* db, int version) {
  // The pointer comes in by reference, so the release below empties the caller's own and drops
  // that hold on the table.
  const QeDbObjectId tableId = linetypes->objectId();
  linetypes.release();
  QeDbObjectPtr opened = tableId.openObjectOrThrow(QeDb::kForRead);
  TablesDxfFiler out;
  out.db = db;
  out.version = version;
  qedbWriteSymbolTableDxf(static_cast<QeDbSymbolTable*>(opened.get()), &out);
  // Release 12 files have no ByBlock and ByLayer records.
  EXPECT_EQ(out.findGroup(2, QeString(u"ByBlock")) >= 0, version > 16);
  // Checks both ways: version 31 must give an index of zero or more, version 16 a negative one.
  // Continuous is expected in both.
  EXPECT_EQ(out.findGroup(2, QeString(u"ByLayer")) >= 0, version > 16);
  EXPECT_GE(out.findGroup(2, QeString(u"Continuous")), 0);
  EXPECT_EQ(out.textAt(out.groups.size() - 1), QeString(u"ENDTAB"));
}

TEST_F(TableDispatchLinetypes, DxfOutputWritesTheSlots) { writeLinetypesThroughTheGenericWriter(linetypes, db.get(), 31); }

TEST_F(TableDispatchLinetypes, R12DxfOutputLeavesTheSlotsOut) {
  writeLinetypesThroughTheGenericWriter(linetypes, db.get(), 16);
}

}  // namespace

// Look-ups by name keep hints of where earlier searches ended: with more
// names than hints, in either case, and after records that move every
// position (an add before the others, a rename), each finds its record.
TEST_F(TableDispatchBlocks, LookUpsByNameStayRightAsTheTableChanges) {
  std::vector<std::pair<std::u16string, QeDbObjectId>> blocks;
  for (int i = 0; i < 150; ++i) {
    // Zero-padded digits give B000 to B149, so the order of adding is also the sorted order.
    const std::u16string name = u"B" + std::u16string(1, static_cast<char16_t>(u'0' + i / 100)) +
                                static_cast<char16_t>(u'0' + i / 10 % 10) + static_cast<char16_t>(u'0' + i % 10);
    blocks.emplace_back(name, addBlock(name.c_str())->objectId());
  }
  // Captures by reference, so each call sees the names and ids as they stand after the latest
  // change to the list.
  auto lookUpAll = [&](const char* when) {
    for (int round = 0; round < 3; ++round)
      for (std::size_t k = 0; k < blocks.size(); ++k) {
        // A stride of 37 shares no factor with 150 or 151 entries, so each round visits every name
        // once, in scattered order: 0, 37, 74, 111, 148, then 185 % 150 = 35. Round 1 starts one
        // entry later and lowercases the first letter.
        std::u16string name = blocks[(k * 37 + round) % blocks.size()].first;
        if (round == 1) name[0] = static_cast<char16_t>(name[0] + 32);
        EXPECT_EQ(table->getIdAt(QeString(name.c_str())), blocks[(k * 37 + round) % blocks.size()].second)
            << when << " " << QeString(name.c_str()).toUtf8();
      }
    EXPECT_TRUE(table->getIdAt(QeString(u"B999")).isNull()) << when;
  };
  lookUpAll("as added");
  blocks.emplace_back(u"A0", addBlock(u"A0")->objectId());
  lookUpAll("after a record sorting first");
  {
    // The inner scope drops the write pointer before the look-ups run.
    QeSmartPtr<QeDbBlockTableRecord> record = openBlock(blocks[3].second, QeDb::kForWrite);
    record->setName(QeString(u"C0"));
    // The expected list has to follow the rename, or the next pass would still ask for B003.
    blocks[3].first = u"C0";
  }
  lookUpAll("after a rename");
  EXPECT_TRUE(table->getIdAt(QeString(u"B003")).isNull());
}
