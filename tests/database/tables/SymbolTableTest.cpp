/*
 * Checks symbol tables as a whole, mostly on the layer table: adding and renaming records,
 * look-ups, iterators, DWG and DXF filing, audit, legacy names and cloning. A table keeps its
 * entries in item order and a second index sorted by name; many tests change one and make sure
 * that the other still answers correctly. The fixture opens the tables, and the helpers here
 * collect names, feed DXF groups and keep audit reports. Where a test sets an undo mark, erased
 * records stay and can be looked up or unerased. Errors are compared by number, as tablesErrorCode
 * gives them.
 */
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbObjectClone.h"
#include "database/tables/QeDbRecordNames.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/tables/QeDbViewportTable.h"
#include "tests/database/tables/RecordsTestSupport.h"
#include "tests/database/tables/TablesTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"

namespace {

QeString nameOf(const QeDbObjectId& id) { return qedbSymbolTableRecordName(id); }

std::vector<QeString> iterate(const QeDbSymbolTable* table, bool atBeginning, bool skipErased) {
  std::vector<QeString> names;
  // One flag chooses both the end to start from and the direction of the steps, so false walks the
  // whole table backwards.
  for (auto it = qedbTableMakeIterator(table, atBeginning, skipErased); !it->done(); it->step(atBeginning, skipErased))
    names.push_back(nameOf(it->getRecordId()));
  return names;
}

using SymbolTable = TablesTest;

}  // namespace

TEST_F(SymbolTable, LookupIgnoresCaseAndDuplicateNamesTheExistingRecord) {
  const QeDbObjectId walls = layerId(u"LAYER1");
  EXPECT_EQ(layers->getIdAt(u"layer1"), walls);
  EXPECT_TRUE(layers->has(QeString(u"Layer1")));
  EXPECT_TRUE(layers->has(walls));
  EXPECT_TRUE(layers->getIdAt(u"LAYER2").isNull());

  QeSmartPtr<QeDbLayerTableRecord> again = QeDbLayerTableRecord::createObject();
  again->setName(u"Layer1");
  try {
    // The names differ in case alone, which still makes them duplicates. The error carries the id
    // of the record already there, so a caller can use that one instead.
    layers->add(again.get());
    FAIL() << "duplicate accepted";
  } catch (const QeError_DuplicateRecordName& error) {
    EXPECT_EQ(error.code(), 104);
    EXPECT_EQ(error.existingId(), walls);
    EXPECT_EQ(error.fullMessage(), QeString(u"Duplicate Record name object: (") + walls.handle().toString() + u")");
  }
}

// Each refusal has its own code: 106 for no name, 63 for a record of another table's class, 5 for
// null and 122 for a table that is not in a database. The records in the later cases have names,
// so the missing name cannot be what is refused.
TEST_F(SymbolTable, AddRefusesWhatTheTableCannotHold) {
  QeSmartPtr<QeDbLayerTableRecord> unnamed = QeDbLayerTableRecord::createObject();
  EXPECT_EQ(tablesErrorCode([&] { layers->add(unnamed.get()); }), 106);
  QeSmartPtr<QeDbRegAppTableRecord> app = QeDbRegAppTableRecord::createObject();
  app->setName(u"APP");
  EXPECT_EQ(tablesErrorCode([&] { layers->add(app.get()); }), 63);
  EXPECT_EQ(tablesErrorCode([&] { layers->add(nullptr); }), 5);
  QeSmartPtr<QeDbLayerTable> loose = QeDbLayerTable::createObject();
  QeSmartPtr<QeDbLayerTableRecord> record = QeDbLayerTableRecord::createObject();
  record->setName(u"A");
  EXPECT_EQ(tablesErrorCode([&] { loose->add(record.get()); }), 122);
}

TEST_F(SymbolTable, ErasedRecordsGiveWayToNewOnesOfTheSameName) {
  db->setUndoMark();  // erased records stay in the database
  QeSmartPtr<QeDbLayerTableRecord> first = addLayer(u"A");
  ASSERT_EQ(first->setErased(true), 0);
  EXPECT_FALSE(layers->has(QeString(u"A")));
  // The second argument says whether erased records may be found. Without it set, the erased layer
  // is as good as absent.
  EXPECT_TRUE(layers->getIdAt(u"A", false).isNull());
  EXPECT_EQ(layers->getIdAt(u"a", true), first->objectId());

  QeSmartPtr<QeDbLayerTableRecord> second = addLayer(u"A");
  EXPECT_EQ(layers->getIdAt(u"A", false), second->objectId());
  // Even when erased records are allowed, the live one of the name is preferred.
  EXPECT_EQ(layers->getIdAt(u"A", true), second->objectId());
  ASSERT_EQ(second->setErased(true), 0);
  EXPECT_EQ(layers->getIdAt(u"A", true), first->objectId());  // first of the run in name order
  // Un-erasing is refused while a live record holds the name.
  QeSmartPtr<QeDbLayerTableRecord> third = addLayer(u"A");
  // Two live records would share the name, so the unerase gives back 104 and leaves the record
  // erased. Once the third record is erased the name is free and the same call succeeds.
  EXPECT_EQ(first->setErased(false), 104);
  EXPECT_TRUE(first->isErased());
  ASSERT_EQ(third->setErased(true), 0);
  EXPECT_EQ(first->setErased(false), 0);
}

TEST_F(SymbolTable, IteratorsWalkItemOrderAndSkipErasedOnRequest) {
  db->setUndoMark();
  addLayer(u"C");
  QeSmartPtr<QeDbLayerTableRecord> b = addLayer(u"B");
  addLayer(u"A");
  ASSERT_EQ(b->setErased(true), 0);
  // The walk follows the order in which the layers were added, C, B, A, and not the order of the
  // names.
  EXPECT_EQ(iterate(layers.get(), true, true), (std::vector<QeString>{u"C", u"A"}));
  EXPECT_EQ(iterate(layers.get(), true, false), (std::vector<QeString>{u"C", u"B", u"A"}));
  EXPECT_EQ(iterate(layers.get(), false, true), (std::vector<QeString>{u"A", u"C"}));

  auto it = qedbTableMakeIterator(layers.get(), true, true);
  // seek can land on an erased record although the iterator was made to skip them; skipping
  // applies to starting and stepping.
  EXPECT_TRUE(it->seek(b->objectId()));
  EXPECT_EQ(it->getRecordId(), b->objectId());
  // Run off the start, then step back in: the first live record.
  it->start(true, true);
  // Stepping back from the first record leaves the iterator done, and asking it for an id then
  // raises 28. It is not spent, though: a step forward brings it to the first record again.
  EXPECT_FALSE(it->step(false, true));
  EXPECT_TRUE(it->done());
  EXPECT_EQ(tablesErrorCode([&] { it->getRecordId(); }), 28);
  EXPECT_TRUE(it->step(true, true));
  EXPECT_EQ(nameOf(it->getRecordId()), QeString(u"C"));
  EXPECT_EQ(it->getRecord()->getName(), QeString(u"C"));
}

TEST_F(SymbolTable, RecordsReadUnsortedAreSortedOnceAtTheFirstLookup) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(layers.get());
  std::vector<QeDbObjectId> ids;
  for (const char16_t* name : {u"Zeta", u"alpha", u"Mid"}) {
    QeSmartPtr<QeDbLayerTableRecord> record = QeDbLayerTableRecord::createObject();
    record->setName(name);
    ids.push_back(db->addObject(record.get(), layers->objectId()));
    // This appends the id without placing it in the name index, as a reader does with many
    // records, and leaves the index marked as unsorted.
    impl->appendUnsorted(ids.back());
  }
  EXPECT_FALSE(impl->isSorted());
  const int before = impl->sortCount();
  EXPECT_EQ(layers->getIdAt(u"ALPHA"), ids[1]);
  EXPECT_EQ(layers->getIdAt(u"zeta"), ids[0]);
  // Two look-ups cause one sort: the first finds the index unsorted and sorts it, the second uses
  // the result.
  EXPECT_EQ(impl->sortCount(), before + 1);
  // A record that already has an id keeps its id and handle.
  QeSmartPtr<QeDbLayerTableRecord> resident = QeDbLayerTableRecord::createObject();
  resident->setName(u"Resident");
  const QeDbObjectId rid = db->addObject(resident.get(), root->objectId());
  // The record already lives in the database under another owner. Adding it changes the owner to
  // the table and gives back the id it had.
  EXPECT_EQ(layers->add(resident.get()), rid);
  EXPECT_EQ(resident->ownerId(), layers->objectId());
}

TEST_F(SymbolTable, RenamingKeepsTheIndexInStep) {
  db->setUndoMark();
  QeSmartPtr<QeDbLayerTableRecord> walls = addLayer(u"walls");
  QeSmartPtr<QeDbLayerTableRecord> doors = addLayer(u"Doors");
  // The record finds its own name in the index here. It must not take itself for a duplicate, or a
  // change of case would be refused.
  walls->setName(u"WALLS");  // a change of case is a rename
  EXPECT_EQ(walls->getName(), QeString(u"WALLS"));
  EXPECT_EQ(layers->getIdAt(u"walls"), walls->objectId());

  // A refused rename has to leave both the name and the index alone; the two checks below look at
  // one each.
  EXPECT_EQ(tablesErrorCode([&] { doors->setName(u"Walls"); }), 104);
  EXPECT_EQ(doors->getName(), QeString(u"Doors"));
  EXPECT_EQ(layers->getIdAt(u"doors"), doors->objectId());
  // An empty name gives 106 and a forbidden character 37. Both rules hold for records in a table,
  // while the loose record below may be given an empty name.
  EXPECT_EQ(tablesErrorCode([&] { doors->setName(u""); }), 106);
  EXPECT_EQ(tablesErrorCode([&] { doors->setName(u"a/b"); }), 37);

  QeSmartPtr<QeDbLayerTableRecord> old = addLayer(u"Old");
  ASSERT_EQ(old->setErased(true), 0);
  doors->setName(u"old");  // the erased record does not block the name
  EXPECT_EQ(layers->getIdAt(u"OLD"), doors->objectId());
  EXPECT_TRUE(layers->getIdAt(u"Doors").isNull());

  QeSmartPtr<QeDbLayerTableRecord> loose = QeDbLayerTableRecord::createObject();
  loose->setName(u"");  // not in a database: anything goes
  EXPECT_EQ(loose->getName(), QeString());
}

// Look-ups remember where the last one of a table ended; each change below
// moves or retires what was found there, and the next look-up of the same
// name must still answer from the table as it now stands.
TEST_F(SymbolTable, RepeatedLookupsFollowEveryChange) {
  db->setUndoMark();
  QeSmartPtr<QeDbLayerTableRecord> m = addLayer(u"M");
  addLayer(u"Q");
  EXPECT_EQ(layers->getIdAt(u"m"), m->objectId());
  EXPECT_EQ(layers->getIdAt(u"M"), m->objectId());
  // A name before it shifts every position.
  QeSmartPtr<QeDbLayerTableRecord> b = addLayer(u"B");
  // B sorts before M and pushes it one place on, so a remembered position would now point at
  // another record.
  EXPECT_EQ(layers->getIdAt(u"M"), m->objectId());
  EXPECT_EQ(layers->getIdAt(u"B"), b->objectId());
  // The found record takes another name; another takes its old one.
  m->setName(u"N");
  // The remembered entry still leads to the same record, but that record is now called N. The name
  // has to be compared again before the entry is trusted.
  EXPECT_TRUE(layers->getIdAt(u"M").isNull());
  EXPECT_EQ(layers->getIdAt(u"n"), m->objectId());
  b->setName(u"m");
  EXPECT_EQ(layers->getIdAt(u"M"), b->objectId());
  // Erased, then a new record of the name.
  ASSERT_EQ(b->setErased(true), 0);
  EXPECT_TRUE(layers->getIdAt(u"M").isNull());
  // The erased record can still be found on request, so remembering that M had no live record must
  // not affect this call.
  EXPECT_EQ(layers->getIdAt(u"M", true), b->objectId());
  QeSmartPtr<QeDbLayerTableRecord> again = addLayer(u"M");
  EXPECT_EQ(layers->getIdAt(u"M"), again->objectId());
  // Another table's look-ups in between.
  const QeDbObjectId app = addRecord<QeDbRegAppTableRecord>(regapps.get(), u"APP")->objectId();
  // The second round repeats look-ups that another table's have come between. What is remembered
  // for one table must not answer for the other: M is a layer and no registered application.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(regapps->getIdAt(u"app"), app);
    EXPECT_EQ(layers->getIdAt(u"N"), m->objectId());
    EXPECT_EQ(layers->getIdAt(u"M"), again->objectId());
    EXPECT_TRUE(regapps->getIdAt(u"M").isNull());
  }
}

TEST_F(SymbolTable, NameRules) {
  struct Case {
    const char16_t* name;
    bool valid;
  };
  // A star is allowed as the first character and a bar between two parts. A blank or bar at either
  // end, control characters, and the signs listed here are refused. The empty name passes, as
  // emptiness is checked elsewhere with a code of its own.
  const Case cases[] = {
      {u"Walls and Doors", true}, {u"*Model_Space", true}, {u"PART|HOLE", true}, {u"\u00C4", true},
      {u"1-2.3_{x}", true},       {u" x", false},          {u"x ", false},       {u"|x", false},
      {u"x|", false},             {u"a*b", false},         {u"a/b", false},      {u"a:b", false},
      {u"a,b", false},            {u"a<b", false},         {u"a\"b", false},     {u"a`b", false},
      {u"a\tb", false},           {u"a\u007Fb", false},    {u"a\u0600b", false}, {u"", true},
  };
  for (const Case& c : cases) {
    // The function gives the position of the first bad character, or a negative number when there
    // is none.
    EXPECT_EQ(qedbFindInvalidNameChar(QeString(c.name), true) < 0, c.valid) << QeString(c.name).toUtf8();
    EXPECT_EQ(tablesErrorCode([&] { qedbValidateRecordName(QeString(c.name)); }), c.valid ? 0 : 37);
  }
  // The second argument says whether a bar is allowed; with false, A|B is refused, although
  // PART|HOLE passes above.
  EXPECT_GE(qedbFindInvalidNameChar(QeString(u"A|B"), false), 0);
  // A name that is too long is a different error from a bad character: 5 instead of 37.
  EXPECT_EQ(tablesErrorCode([&] { qedbValidateRecordName(QeString(u'A', 65535)); }), 5);
}

TEST_F(SymbolTable, CaseFoldingDecidesWhatCountsAsTheSameName) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool same;
  };
  const Case cases[] = {
      {u"Stra\u00DFe", u"STRASSE", true},  // full folding
      {u"\uFF21", u"\uFF41", true},         // full-width letters
      {u"A-B", u"AB", false},               // punctuation counts
      {u"X|Y", u"x|y", true},
  };
  // Names are compared after full case folding, which may change their length: the sharp s becomes
  // ss, so the first pair both fold to strasse. Nothing is left out of the comparison, so A-B and
  // AB remain two names.
  for (const Case& c : cases) {
    QeSmartPtr<QeDbLayerTableRecord> record = QeDbLayerTableRecord::createObject();
    record->setName(c.a);
    const QeDbObjectId id = layers->add(record.get());
    EXPECT_EQ(layers->getIdAt(c.b) == id, c.same) << QeString(c.a).toUtf8();
  }
}

TEST_F(SymbolTable, DwgFilingKeepsNullEntriesExceptTrailingOnesOfFiles) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(layers.get());
  const QeDbObjectId a = layerId(u"A");
  // The item list becomes A, null, B, null, null. The null in the middle keeps B at its place,
  // while the two at the end hold no place for anything.
  impl->appendNull();
  const QeDbObjectId b = layerId(u"B");
  impl->appendNull();
  impl->appendNull();

  for (int type : {QeDbFilerType::kFile, QeDbFilerType::kCopy}) {
    QeStaticRxObject<QeDbCopyFiler> filer(db.get(), type);
    layers->dwgOut(&filer);
    filer.rewind();
    QeSmartPtr<QeDbLayerTable> copy = QeDbLayerTable::createObject();
    copy->dwgIn(&filer);
    QeDbSymbolTableImpl* copied = qedbTableImpl(copy.get());
    // A file drops the two trailing nulls and gives 3 entries; a copy filer keeps all 5.
    const size_t expected = type == QeDbFilerType::kFile ? 3 : 5;
    ASSERT_EQ(copied->items().size(), expected) << type;
    EXPECT_EQ(copied->items()[0], a);
    EXPECT_TRUE(copied->items()[1].isNull());
    EXPECT_EQ(copied->items()[2], b);
    // Null entries are listed but have no name, so the index holds just A and B.
    EXPECT_EQ(copied->sortedIndex().size(), 2u);
    EXPECT_EQ(copy->getIdAt(u"b"), b);
    EXPECT_EQ(iterate(copy.get(), true, true), (std::vector<QeString>{u"A", u"B"}));
  }
}

namespace {
// The table closed and opened again (objects changed and still open are not
// written to files), written to DXF.
void writeClosedTableDxf(QeSmartPtr<QeDbLayerTable>& layers, TablesDxfFiler& out) {
  // The id and the database are read before the release, which empties the caller's pointer as
  // well. Callers cannot use the table through it afterwards.
  const QeDbObjectId tableId = layers->objectId();
  out.db = layers->database();
  layers.release();
  QeSmartPtr<QeDbLayerTable> table = qedbTablesOpenAs<QeDbLayerTable>(tableId);
  qedbWriteSymbolTableDxf(table.get(), &out);
}
}  // namespace

// Without VISRETAIN a file keeps no record of an external reference: the
// DWG entry list has a null reference in its place, its count unchanged,
// and the DXF table leaves the record out.
TEST_F(SymbolTable, WithoutVisRetainFilesLeaveDependentRecordsOut) {
  QeSmartPtr<QeDbLayerTableRecord> dependent = addLayer(u"XREF|WALLS");
  qedbRecordImpl(dependent.get())->setRecordFlags(QeDbRecordFlags::kDependent);
  // The record has been changed and must be closed before the table is filed.
  dependent.release();
  const QeDbObjectId kept = layerId(u"Kept");
  recordsHeader(db.get()).m_VISRETAIN = false;
  QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
  layers->dwgOut(&filer);
  filer.rewind();
  QeSmartPtr<QeDbLayerTable> copy = QeDbLayerTable::createObject();
  copy->dwgIn(&filer);
  const std::vector<QeDbObjectId>& items = qedbTableImpl(copy.get())->items();
  // The counts must agree because the entry list keeps a place for the record left out. It was
  // added just before Kept, so its null is the last but one.
  ASSERT_EQ(items.size(), qedbTableImpl(layers.get())->items().size());
  EXPECT_TRUE(items[items.size() - 2].isNull());
  EXPECT_EQ(items.back(), kept);

  TablesDxfFiler out;
  // This comes after the DWG checks because it releases the fixture's table pointer, which they
  // still use.
  writeClosedTableDxf(layers, out);
  EXPECT_LT(out.findGroup(2, QeString(u"XREF|WALLS")), 0);
  EXPECT_GT(out.findGroup(2, QeString(u"Kept")), 0);
  recordsHeader(db.get()).m_VISRETAIN = true;
}

TEST_F(SymbolTable, DwgCountBeyondTheDataIsDamage) {
  QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kCopy);
  QeSmartPtr<QeDbLayerTable> source = QeDbLayerTable::createObject();
  // The qualified call writes the part common to all objects and nothing of the table, so the
  // count that follows is the first table field the reader meets.
  source->QeDbObject::writeDwgFields(&filer);
  filer.wrInt32(0x7FFFFFFF);
  filer.rewind();
  QeSmartPtr<QeDbLayerTable> copy = QeDbLayerTable::createObject();
  // The count promises over two thousand million entries and none follow. The reader has to report
  // the end of the data instead of trusting the number.
  EXPECT_EQ(tablesErrorCode([&] { copy->readDwgFields(&filer); }), eQeEndOfFile);
}

TEST_F(SymbolTable, RecordBaseFilesFlagsByVersion) {
  QeSmartPtr<QeDbLayerTableRecord> record = addLayer(u"XREF|WALLS");
  QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record.get());
  const QeDbObjectId block = layerId(u"Block");  // any id stands for the block here
  // The flags and the block id are set on the impl object directly, as no real external reference
  // stands behind this layer. The resolved flag is left out, and the copies are expected without
  // it.
  impl->setRecordFlags(QeDbRecordFlags::kDependent | QeDbRecordFlags::kReferenced);
  impl->setXrefBlockIdRaw(block);
  for (int version : {QeDbVersion::kAC1018, QeDbVersion::kAC1027}) {
    QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
    filer.setVersion(version, 0);
    record->dwgOut(&filer);
    filer.rewind();
    QeSmartPtr<QeDbLayerTableRecord> copy = QeDbLayerTableRecord::createObject();
    copy->dwgIn(&filer);
    EXPECT_EQ(copy->getName(), QeString(u"XREF|WALLS"));
    // The dependent state must survive in both versions, with the name and the block id.
    EXPECT_TRUE(qedbRecordIsDependent(copy.get())) << version;
    EXPECT_FALSE(qedbRecordIsResolved(copy.get()));
    EXPECT_EQ(qedbRecordXrefBlockId(copy.get()), block);
  }
  // A dependent record without block and bar becomes an ordinary one.
  impl->setXrefBlockIdRaw(QeDbObjectId());
  // Dropping the block id and the bar leaves the dependent flag with nothing to back it up, so the
  // copy read below comes back without it.
  record->setName(u"PLAIN");
  QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
  record->dwgOut(&filer);
  filer.rewind();
  QeSmartPtr<QeDbLayerTableRecord> copy = QeDbLayerTableRecord::createObject();
  copy->dwgIn(&filer);
  EXPECT_FALSE(qedbRecordIsDependent(copy.get()));
}

TEST_F(SymbolTable, DxfTableWritesItsGroupsAndRecordsUpToEndtab) {
  QeSmartPtr<QeDbLayerTableRecord> walls = addLayer(u"Walls");
  // The referenced flag is set beside 0x01 to show that it is left out of group 70, where 0x01
  // alone is expected.
  qedbRecordImpl(walls.get())->setRecordFlags(QeDbRecordFlags::kReferenced | 0x01);
  const QeString recordClass = walls->classDescriptor()->className();
  walls.release();
  TablesDxfFiler out;
  writeClosedTableDxf(layers, out);
  ASSERT_GE(out.groups.size(), 6u);
  // The table opens with group 0, its name in group 2 and a handle in group 5. After the
  // AcDbSymbolTable marker, group 70 follows at once.
  EXPECT_EQ(out.groups[0].code, 0);
  EXPECT_EQ(out.groups[1].code, 2);
  EXPECT_EQ(out.textAt(1), QeString(u"LAYER"));
  EXPECT_EQ(out.groups[2].code, 5);
  const int marker = out.findGroup(100, QeString(u"AcDbSymbolTable"));
  ASSERT_GT(marker, 0);
  EXPECT_EQ(out.groups[static_cast<size_t>(marker) + 1].code, 70);
  const int name = out.findGroup(2, QeString(u"Walls"));
  ASSERT_GT(name, 0);
  // The group in front of the name is the marker of the record's own class, compared here with the
  // name its class descriptor gives.
  EXPECT_EQ(out.textAt(static_cast<size_t>(name) - 1), recordClass);
  EXPECT_EQ(std::get<std::int64_t>(out.groups[static_cast<size_t>(name) + 1].value), 0x01);  // never 0x40
  EXPECT_EQ(out.textAt(out.groups.size() - 1), QeString(u"ENDTAB"));
}

namespace {
// A reader of the recorded groups: one LAYER object per call.
QeDbObjectPtr readLayer(QeDbDxfFiler* filer) {
  // Steps onto the group 0 that opens the record and consumes its text, so readDxf starts with the
  // record's own groups.
  filer->nextItem();
  filer->rdStringValue();
  QeSmartPtr<QeDbLayerTableRecord> record = QeDbLayerTableRecord::createObject();
  // The record gets an id here but does not enter the table; the table reader decides whether it
  // is added, dropped as a duplicate or merged.
  filer->database()->addObject(record.get());
  record->readDxf(filer);
  return QeDbObjectPtr(record);
}

// Appends one layer in file order. Its leading group 0 also marks the end of the record before it.
void addLayerGroups(TablesDxfFiler& in, const char16_t* name) {
  in.add(0, QeString(u"LAYER"));
  in.add(100, QeString(u"AcDbSymbolTableRecord"));
  in.add(100, QeString(u"AcDbLayerTableRecord"));
  in.add(2, QeString(name));
  in.add(70, std::int64_t(0));
}

// Keeps the value and the default text of the reports in two lists that run in step, so the same
// index in both belongs to one report.
class CountingAudit : public QeAuditInfo {
public:
  std::vector<QeString> values;
  std::vector<QeString> defaults;
  void printErrorForObject(const QeDbObject*, const QeString& value, const QeString&,
                           const QeString& defaultValue) override {
    values.push_back(value);
    defaults.push_back(defaultValue);
  }
};
}  // namespace

TEST_F(SymbolTable, DxfReadReportsDuplicatesAndEmptyNames) {
  // The two versions open a table differently, one with a subclass marker and release 12 with the
  // table's name, and they also treat a repeated name differently.
  for (int version : {QeDbVersion::kAC1027, QeDbVersion::kAC1009}) {
    QeSmartPtr<QeDbLayerTable> table = QeDbLayerTable::createObject();
    db->addObject(table.get());
    TablesDxfFiler in;
    in.db = db.get();
    in.version = version;
    CountingAudit audit;
    in.audit = &audit;
    if (version > QeDbVersion::kAC1009) {
      in.add(100, QeString(u"AcDbSymbolTable"));
      // The number announces three records, but one of them survives: WALLS repeats Walls, and the
      // third has no name.
      in.add(70, std::int64_t(3));
    } else {
      in.add(2, QeString(u"LAYER"));
      in.add(70, std::int64_t(3));
    }
    addLayerGroups(in, u"Walls");
    addLayerGroups(in, u"WALLS");
    addLayerGroups(in, u"");
    in.add(0, QeString(u"ENDTAB"));
    ASSERT_EQ(qedbReadSymbolTableDxf(table.get(), &in, &readLayer), 0) << version;
    EXPECT_EQ(qedbTableImpl(table.get())->items().size(), 1u);
    const QeDbObjectId kept = table->getIdAt(u"walls");
    ASSERT_FALSE(kept.isNull());
    if (version > QeDbVersion::kAC1009) {
      ASSERT_EQ(audit.values.size(), 2u);
      EXPECT_EQ(audit.values[0], QeString(u"Duplicate record name \"WALLS\""));
      EXPECT_EQ(audit.values[1], QeString(u"Record name is empty"));
      EXPECT_EQ(audit.defaults[0], QeString(u"Ignored"));
      EXPECT_EQ(audit.numErrors(), 2);
      // The first record stays as it was, so the name keeps the spelling Walls; the later one is
      // ignored.
      EXPECT_EQ(nameOf(kept), QeString(u"Walls"));
    } else {
      // Release 12: the first record takes the second's data, its name
      // among them, without a word; only the empty name is said.
      EXPECT_EQ(nameOf(kept), QeString(u"WALLS"));
      ASSERT_EQ(audit.values.size(), 1u);
      EXPECT_EQ(audit.values[0], QeString(u"Record name is empty"));
    }
  }
  {
    // A release 12 file's record of a name every new drawing has takes
    // that record's place, without a word.
    QeSmartPtr<QeDbLayerTable> table = QeDbLayerTable::createObject();
    db->addObject(table.get());
    QeSmartPtr<QeDbLayerTableRecord> standard = QeDbLayerTableRecord::createObject();
    standard->setName(QeString(u"Walls"));
    const QeDbObjectId standardId = table->add(standard.get());
    // Closes the record before reading, since the reader is to replace its data.
    standard.release();
    TablesDxfFiler in;
    in.db = db.get();
    in.version = QeDbVersion::kAC1009;
    CountingAudit audit;
    in.audit = &audit;
    in.add(2, QeString(u"LAYER"));
    in.add(70, std::int64_t(1));
    addLayerGroups(in, u"WALLS");
    in.add(0, QeString(u"ENDTAB"));
    ASSERT_EQ(qedbReadSymbolTableDxf(table.get(), &in, &readLayer), 0);
    EXPECT_EQ(qedbTableImpl(table.get())->items().size(), 1u);
    // The id is the one handed out before the read, so references to the standard record still
    // hold, while the name shows the file's spelling.
    EXPECT_EQ(table->getIdAt(u"walls"), standardId);
    EXPECT_EQ(nameOf(standardId), QeString(u"WALLS"));
    EXPECT_TRUE(audit.values.empty());
  }
  TablesDxfFiler bad;
  bad.db = db.get();
  bad.add(100, QeString(u"AcDbSymbolTable"));
  bad.add(0, QeString(u"LAYER"));
  bad.add(5, QeString(u"1F"));
  QeSmartPtr<QeDbLayerTable> table = QeDbLayerTable::createObject();
  db->addObject(table.get());
  bad.pos = 0;
  // The callback steps over the LAYER group and gives back no object, and the list has no ENDTAB.
  // The table read ends with 69 instead of going on.
  EXPECT_EQ(qedbReadSymbolTableDxf(table.get(), &bad, [](QeDbDxfFiler* f) {
              f->nextItem();
              return QeDbObjectPtr();
            }),
            69);
}

TEST_F(SymbolTable, ViewportTableAllowsRepeatedNamesAndMovesTheActiveRecordFirst) {
  std::vector<QeDbObjectId> ids;
  for (int i = 0; i < 3; ++i)
    ids.push_back(addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active")->objectId());
  // Three records share the name, so the active one is defined as the first of them in item order.
  EXPECT_EQ(qedbViewportTableFindActiveRecordId(vports.get()), ids[0]);
  EXPECT_FALSE(vports->getIdAt(u"*ACTIVE").isNull());
  // Making a record active moves it to the front of the items. The others stay in the table, as
  // the check on the first id shows.
  qedbViewportTableMakeActiveRecord(vports.get(), ids[2]);
  EXPECT_EQ(qedbViewportTableFindActiveRecordId(vports.get()), ids[2]);
  EXPECT_TRUE(qedbTableHasId(vports.get(), ids[0]));
  qedbViewportTableMakeActiveRecord(vports.get(), ids[2]);  // already: nothing
  EXPECT_EQ(qedbTableImpl(vports.get())->items()[0], ids[2]);
  // The id belongs to a layer and is not in the viewport table, which gives 26.
  EXPECT_EQ(tablesErrorCode([&] { qedbViewportTableMakeActiveRecord(vports.get(), layerId(u"L")); }), 26);

  QeSmartPtr<QeDbViewportTableRecord> record = qedbTablesOpenAs<QeDbViewportTableRecord>(ids[1]);
  auto* impl = dynamic_cast<QeDbViewportTableRecordImpl*>(record->impl());
  ASSERT_NE(impl, nullptr);
  impl->upperRightCorner = QeGePoint2d(0.5, 1.0);
  // The name is made of the corners, lower left and then upper right, with three decimals: (0, 0)
  // and (0.5, 1).
  EXPECT_EQ(qedbViewportConfigurationName(record.get()), QeString(u"VTR_0.000_0.000_0.500_1.000_"));
}

TEST_F(SymbolTable, AuditReportsDuplicatesAndBadNames) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(layers.get());
  layerId(u"0");  // the layer table's own audit asks for it first
  const QeDbObjectId walls = layerId(u"Walls");
  QeSmartPtr<QeDbLayerTableRecord> upper = addLayer(u"Other");
  // setName would refuse WALLS beside Walls, so the name is written past that check. The index was
  // sorted by the old name and has to be marked as unsorted below.
  qedbRecordImpl(upper.get())->setNameRaw(u"WALLS");  // as a reader would
  impl->setSorted(false);
  QeSmartPtr<QeDbLayerTableRecord> barred = addLayer(u"A|B");
  impl->appendUnsorted(walls);  // listed twice
  upper.release();
  barred.release();

  // The checking pass comes first because it leaves the table as it is; the fixing pass then meets
  // the same damage.
  for (bool fixing : {false, true}) {
    CountingAudit audit;
    audit.setFixing(fixing);
    layers->audit(&audit);
    // Without fixing the second listing stays in the name pass as well. The
    // barred name counts twice: a bar in an independent name, and no
    // external reference "A" to depend on.
    const int expected = fixing ? 3 : 4;
    // There is one more error than there are kept reports, because the barred name counts twice.
    // Fixing gives 3 reports and 4 errors, checking 4 and 5.
    EXPECT_EQ(audit.numErrors(), expected + 1) << fixing;
    EXPECT_EQ(audit.numFixes(), fixing ? expected + 1 : 0);
    ASSERT_EQ(audit.values.size(), static_cast<size_t>(expected));
    EXPECT_EQ(audit.values[0], QeString(u"Non Xref-dependent record contains vertical bar."));
    EXPECT_EQ(audit.values[1], QeString(u"Multiple entries of reference ") + auditIdText(walls));
    EXPECT_EQ(audit.values[2], QeString(u"Duplicate record name \"WALLS\""));
    // The generated name ends in a part that depends on the record, so the comparison stops after
    // the fixed 23 characters.
    EXPECT_EQ(audit.defaults[2].left(23), QeString(u"$Vessk_AUDIT_GENERATED_"));
  }
  // Fixed: the second listing is gone, the later record renamed.
  CountingAudit again;
  // A second audit that finds nothing shows that the repairs are complete and bring no new errors,
  // such as a generated name that would itself be refused.
  layers->audit(&again);
  EXPECT_EQ(again.numErrors(), 0);
  EXPECT_TRUE(layers->has(walls));
  EXPECT_EQ(nameOf(layers->getIdAt(u"walls")), QeString(u"Walls"));
}

TEST_F(SymbolTable, ViewportTableAuditAcceptsRepeatedNames) {
  addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active");
  addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active");
  CountingAudit audit;
  vports->audit(&audit);
  // The same two records in a layer table would be reported as duplicates.
  EXPECT_EQ(audit.numErrors(), 0);
}

TEST_F(SymbolTable, LegacyNamesAndUniqueCounters) {
  // Legacy names are in capitals, with an underscore for what they cannot hold: blanks, and
  // characters such as the Chinese one below. The star and the hyphen are kept.
  EXPECT_EQ(qedbLegacyRecordName(u"Walls and Doors", 30), QeString(u"WALLS_AND_DOORS"));
  EXPECT_EQ(qedbLegacyRecordName(u"*Model_Space", 30), QeString(u"*MODEL_SPACE"));
  EXPECT_EQ(qedbLegacyRecordName(u"BIG-ROOM", 30), QeString(u"BIG-ROOM"));
  EXPECT_EQ(qedbLegacyRecordName(u"x\u4E00", 30), QeString(u"X_"));

  // The counter runs through 0 to 9 and A to Z in each place. When all places are at Z it grows by
  // one and starts from zeros, so Z gives 00 and not 10; 1Z carries into 20. Seven Zs cannot be
  // raised further.
  EXPECT_EQ(qedbNextUniqueCounter(u"0"), QeString(u"1"));
  EXPECT_EQ(qedbNextUniqueCounter(u"9"), QeString(u"A"));
  EXPECT_EQ(qedbNextUniqueCounter(u"Z"), QeString(u"00"));
  EXPECT_EQ(qedbNextUniqueCounter(u"1Z"), QeString(u"20"));
  EXPECT_EQ(qedbNextUniqueCounter(u"ZZ"), QeString(u"000"));
  EXPECT_EQ(tablesErrorCode([] { qedbNextUniqueCounter(u"ZZZZZZZ"); }), 145);

  addLayer(u"BIG_ROOM");
  QeSmartPtr<QeDbLayerTableRecord> big = addLayer(u"Big Room");
  big->impl()->saveRoundTripData(big.get(), 1, 21);
  // Big Room would become BIG_ROOM, which another layer has, so the counter 0 is added. Big.Room
  // leads to the same legacy name, finds 0 taken as well and gets 1.
  EXPECT_EQ(big->getName(), QeString(u"BIG_ROOM0"));
  QeSmartPtr<QeDbLayerTableRecord> dotted = addLayer(u"Big.Room");
  dotted->impl()->saveRoundTripData(dotted.get(), 1, 21);
  EXPECT_EQ(dotted->getName(), QeString(u"BIG_ROOM1"));
  QeSmartPtr<QeDbLayerTableRecord> plain = addLayer(u"WALLS");
  plain->impl()->saveRoundTripData(plain.get(), 1, 21);
  // The legacy form equals the record's present name. Finding itself under that name must not
  // count as a collision.
  EXPECT_EQ(plain->getName(), QeString(u"WALLS"));
  // A long name is cut to 26 units; the counter then replaces its tail.
  addLayer(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  QeSmartPtr<QeDbLayerTableRecord> longName = addLayer(u"abcdefghijklmnopqrstuvwxyz0123456789ABCD");
  longName->impl()->saveRoundTripData(longName.get(), 1, 21);
  // The first 26 characters in capitals are the whole alphabet, which the layer above already
  // holds. The 0 therefore takes the place of Z and the length stays 26.
  EXPECT_EQ(longName->getName(), QeString(u"ABCDEFGHIJKLMNOPQRSTUVWXY0"));
}

TEST_F(SymbolTable, LongNamesTravelThroughTheRoundTripRecord) {
  QeSmartPtr<QeDbLayerTableRecord> record = addLayer(u"Walls and Doors");
  QeResBufPtr other = QeResBuf::newString(102, QeString(u"OTHER"));
  // The round trip record holds foreign data before the name is saved, so saving has to keep that
  // data and restoring must remove no more than its own section.
  qedbWriteRoundTrip(record.get(), other.get());
  record->impl()->saveRoundTripData(record.get(), 0, 21);
  EXPECT_EQ(record->getName(), QeString(u"WALLS_AND_DOORS"));
  QeResBufPtr chain = qedbReadRoundTrip(record.get());
  ASSERT_TRUE(chain);
  // The section is put in front of what was there: its marker, then the legacy name, then the long
  // one.
  EXPECT_EQ(chain->getString(), QeString(u"EXTNAMES"));
  EXPECT_EQ(chain->next()->getString(), QeString(u"WALLS_AND_DOORS"));
  EXPECT_EQ(chain->next()->next()->getString(), QeString(u"Walls and Doors"));

  record->impl()->restoreRoundTripData(record.get(), 0, 21);
  EXPECT_EQ(record->getName(), QeString(u"Walls and Doors"));
  // The restored name has to reach the table's index too, not just the record.
  EXPECT_EQ(layers->getIdAt(u"walls and doors"), record->objectId());
  ASSERT_TRUE(qedbReadRoundTrip(record.get()));
  EXPECT_EQ(qedbReadRoundTrip(record.get())->getString(), QeString(u"OTHER"));  // the rest stays

  // A broken item raises eQeInvalidResBuf.
  QeResBufPtr broken = QeResBuf::newString(102, QeString(u"EXTNAMES"));
  // One string follows the marker where a saved section has two, the legacy name and the long
  // name.
  broken->setNext(QeResBuf::newString(1, QeString(u"X")).get());
  qedbWriteRoundTrip(record.get(), broken.get());
  EXPECT_EQ(tablesErrorCode([&] { record->impl()->restoreRoundTripData(record.get(), 0, 21); }), 68);

  // When the name was all the record kept, nothing is left behind.
  QeSmartPtr<QeDbRegAppTableRecord> app = addRecord<QeDbRegAppTableRecord>(regapps.get(), u"Long app name");
  app->impl()->saveRoundTripData(app.get(), 0, 21);
  ASSERT_TRUE(qedbReadRoundTrip(app.get()));
  app->impl()->restoreRoundTripData(app.get(), 0, 21);
  EXPECT_EQ(app->getName(), QeString(u"Long app name"));
  EXPECT_FALSE(qedbReadRoundTrip(app.get()));
  // Once the empty round trip record is gone, the extension dictionary that was made for it is
  // removed as well.
  EXPECT_TRUE(app->extensionDictionaryId().isNull());
}

// Mode 2: a clone meeting its name takes over the existing record's
// identity, so whatever refers to that record now reaches the clone.
TEST_F(SymbolTable, ACloneReplacingTheExistingRecordTakesItsIdentity) {
  const QeDbObjectId wallsId = layerId(u"WALLS");
  const QeDbObjectId source = layerId(u"Source");

  QeDbIdMapping map(db.get(), db.get(), QeDbCloneContext::kDeepClone);
  map.setDuplicateRecordCloning(2);
  QeSmartPtr<QeDbLayerTableRecord> clone = QeDbLayerTableRecord::createObject();
  clone->setName(u"WALLS");
  // The clone has an id of its own at this point. adoptClone gives that up for the id of the
  // existing record.
  db->addObject(clone.get());
  QeDbIdPair pair(source, clone->objectId(), true);
  clone->adoptClone(pair, layers.get(), map);

  EXPECT_EQ(pair.value(), wallsId);
  EXPECT_TRUE(pair.isCloned());
  // This pair has just the key. compute fills in the value from the map, which shows that the map
  // was updated along with the pair.
  QeDbIdPair mapped(source, QeDbObjectId(), false);
  ASSERT_TRUE(map.compute(mapped));
  EXPECT_EQ(mapped.value(), wallsId);
  EXPECT_EQ(clone->objectId(), wallsId);
  EXPECT_EQ(layers->getIdAt(u"WALLS"), wallsId);
  QeDbObjectPtr opened = wallsId.openObjectOrThrow(QeDb::kForRead);
  // Opening the old id now yields the very object that was the clone, not a copy of its data.
  EXPECT_EQ(opened.get(), clone.get());
}

// A clone without a name is warned of (eQeEmptyRecordName, for its source) and
// appended under a generated name: of its source with "_XREF" when an external
// reference is inserted, else of its own id.
TEST_F(SymbolTable, ANamelessCloneIsWarnedOfAndAppendedUnderAGeneratedName) {
  // Keeps the code and object of each warning, so the test can see that the missing name was
  // reported against the source and not the clone.
  struct Host : LayoutsHost {
    std::vector<std::pair<int, QeDbObjectId>> objects;
    void warningObject(int, int code, const QeDbObjectId& id) override { objects.emplace_back(code, id); }
  };
  QeStaticRxObject<Host> recorder;
  db->setAppServices(&recorder);
  const QeDbObjectId source = layerId(u"Source");
  struct Case {
    int context;
    bool ownId;
    const char16_t* suffix;
  };
  // An insert names the clone after the source's id and adds _XREF; a deep clone uses the clone's
  // own id and adds nothing.
  for (const Case& c : {Case{QeDbCloneContext::kInsert, false, u"_XREF"}, Case{QeDbCloneContext::kDeepClone, true, u""}}) {
    SCOPED_TRACE(c.context);
    recorder.objects.clear();
    QeDbIdMapping map(db.get(), db.get(), c.context);
    map.setDuplicateRecordCloning(1);
    QeSmartPtr<QeDbLayerTableRecord> clone = QeDbLayerTableRecord::createObject();
    db->addObject(clone.get());
    // Taken before the clone is adopted, so the check below proves that its id did not change.
    const QeDbObjectId own = clone->objectId();
    QeDbIdPair pair(source, own, true);
    clone->adoptClone(pair, layers.get(), map);
    const QeString expected = qedbAuditGeneratedName(db.get(), c.ownId ? own : source) + QeString(c.suffix);
    EXPECT_EQ(clone->getName().toUtf8(), expected.toUtf8());
    EXPECT_EQ(layers->getIdAt(expected), own);
    EXPECT_EQ(clone->ownerId(), layers->objectId());
    ASSERT_EQ(recorder.objects.size(), 1u);
    EXPECT_EQ(recorder.objects[0].first, 106);
    EXPECT_EQ(recorder.objects[0].second, source);
  }
  // The recorder is a local object and is destroyed before the fixture's database, which must not
  // be left pointing at it.
  db->setAppServices(nullptr);
}

TEST_F(SymbolTable, ClonedRecordsAreNamedByContextAndMode) {
  QeSmartPtr<QeDbBlockTableRecord> xref = addRecord<QeDbBlockTableRecord>(blocks.get(), u"XREF");
  // XREF$0$WALLS and WALLS are there in advance to force a choice of name: the bind has to move on
  // to 1, and mode 4 may not use the bare name.
  addLayer(u"XREF$0$WALLS");
  addLayer(u"WALLS");

  struct Case {
    int context;
    int mode;
    bool xrefContext;
    const char16_t* name;
    const char16_t* expected;
  };
  // A bind builds the reference's name, $, the first free number, $ and the name. An insert joins
  // the two names with a bar. Mode 4 puts a number between dollar signs in front, and mode 5 takes
  // such a prefix off.
  const Case cases[] = {
      {QeDbCloneContext::kBind, 1, true, u"WALLS", u"XREF$1$WALLS"},
      {QeDbCloneContext::kInsert, 1, true, u"DASHED", u"XREF|DASHED"},
      {0, 4, false, u"WALLS", u"$0$WALLS"},
      {0, 5, false, u"$2$FLOOR", u"FLOOR"},
  };
  const QeDbObjectId source = layerId(u"Source");
  for (const Case& c : cases) {
    QeDbIdMapping map(db.get(), db.get(), c.context);
    map.setDuplicateRecordCloning(c.mode);
    // The context object is the block whose name, XREF, becomes the prefix. The cases without a
    // reference do not need one.
    if (c.xrefContext) map.setContextObjectId(xref->objectId());
    QeSmartPtr<QeDbLayerTableRecord> clone = QeDbLayerTableRecord::createObject();
    clone->setName(c.name);
    // The clone is not in the database and the pair has no value yet; adoptClone puts it into the
    // table, where it gets its id.
    QeDbIdPair pair(source, QeDbObjectId(), true);
    clone->adoptClone(pair, layers.get(), map);
    EXPECT_EQ(clone->getName(), QeString(c.expected)) << QeString(c.expected).toUtf8();
    EXPECT_EQ(layers->getIdAt(c.expected), clone->objectId());
    if (c.context == QeDbCloneContext::kInsert) {
      // The name with a bar is not enough on its own: the record must also be marked dependent and
      // resolved, and point to the block it came from.
      EXPECT_TRUE(qedbRecordIsDependent(clone.get()));
      EXPECT_TRUE(qedbRecordIsResolved(clone.get()));
      EXPECT_EQ(qedbRecordXrefBlockId(clone.get()), xref->objectId());
    }
  }
  // Mode 0 maps to the existing record and leaves the clone out.
  QeDbIdMapping map(db.get(), db.get(), 0);
  map.setDuplicateRecordCloning(0);
  QeSmartPtr<QeDbLayerTableRecord> clone = QeDbLayerTableRecord::createObject();
  clone->setName(u"WALLS");
  db->addObject(clone.get());
  QeDbIdPair pair(source, clone->objectId(), true);
  clone->adoptClone(pair, layers.get(), map);
  // The pair now leads to the existing layer and is no longer marked as cloned, so references are
  // redirected while the clone stays outside the table.
  EXPECT_EQ(pair.value(), layers->getIdAt(u"WALLS"));
  EXPECT_FALSE(pair.isCloned());
  EXPECT_FALSE(layers->has(clone->objectId()));

  // A block record is keyed by its full name, which the mangled name must
  // change too: the next number is taken, the prefix is stripped.
  addRecord<QeDbBlockTableRecord>(blocks.get(), u"$0$PART");
  // $0$PART exists, so PART becomes $1$PART. The name $3$DOOR loses its prefix, and the look-up by
  // the new name proves that the block table is keyed by it.
  for (const Case& c : {Case{0, 4, false, u"PART", u"$1$PART"}, Case{0, 5, false, u"$3$DOOR", u"DOOR"}}) {
    QeDbIdMapping blockMap(db.get(), db.get(), c.context);
    blockMap.setDuplicateRecordCloning(c.mode);
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
    block->setName(c.name);
    QeDbIdPair blockPair(xref->objectId(), QeDbObjectId(), true);
    block->adoptClone(blockPair, blocks.get(), blockMap);
    EXPECT_EQ(block->getName(), QeString(c.expected)) << QeString(c.expected).toUtf8();
    EXPECT_EQ(blocks->getIdAt(c.expected), block->objectId());
  }
}
