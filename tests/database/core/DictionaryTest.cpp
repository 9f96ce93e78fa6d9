/*
 * Checks dictionaries from insertion to recovery: how keys compare, what becomes of removed and
 * replaced objects, and what undo, filing, audit, round-trip data and cloning make of the entries.
 * A dictionary is usually built with putByName and remove, and its keys are then listed by
 * names(), in sorted or insertion order. Where undo or the modified state matters, the dictionary
 * is closed and opened again by id between steps. Filing tests write into a filer, set its
 * position back and read into a second object.
 */
#include <string>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbFilerController.h"
#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeDbIdMapping.h"
#include "tests/database/tables/TablesTestSupport.h"

namespace {

using Dictionary = TablesTest;

// The names in UTF-8, so that failures print them.
std::vector<std::string> names(const QeDbDictionary* dictionary, int kind) {
  // Kind 0 walks in name order and kind 1 in insertion order: entries put as C, A, B come out as
  // A, B, C under 0 and as C, A, B under 1. Holes and erased entries are left out.
  std::vector<std::string> out;
  for (auto it = qedbDictionaryMakeIterator(dictionary, kind); !it->atEnd(); it->advance())
    out.push_back(it->name().toUtf8());
  return out;
}

using Names = std::vector<std::string>;

// The entry is not in a database yet; putByName on a dictionary that has one adds it.
QeSmartPtr<QeDbPlaceHolder> newEntry() { return QeDbPlaceHolder::createObject(); }

// Counts the changes an object announces.
class ModifiedCount : public QeDbObjectReactor {
public:
  // Counts announcements, not differences, so a change that leaves the entries as they were still
  // adds one.
  void modified(const QeDbObject*) override { ++changes; }
  int changes = 0;
};

}  // namespace

TEST_F(Dictionary, NamesAreOneKeyWhateverTheirCase) {
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  QeSmartPtr<QeDbPlaceHolder> first = newEntry();
  const QeDbObjectId a = dict->putByName(u"Walls", first.get());
  // Putting an entry makes the dictionary both its owner and its persistent reactor, which is how
  // it hears of the entry's erase.
  EXPECT_EQ(first->ownerId(), dict->objectId());
  EXPECT_TRUE(first->hasPersistentReactor(dict->objectId()));
  EXPECT_EQ(dict->getIdAt(u"WALLS"), a);
  // The entry is closed before its key is taken over, because the second put erases the object it
  // replaces.
  first.release();

  QeSmartPtr<QeDbPlaceHolder> second = newEntry();
  const QeDbObjectId b = dict->putByName(u"WALLS", second.get());
  EXPECT_EQ(dict->getIdAt(u"walls"), b);
  EXPECT_TRUE(a.isErased());  // the replaced object goes
  EXPECT_EQ(names(dict.get(), 0), (Names{"Walls"}));  // stored form kept
  EXPECT_EQ(dict->entryCount(), 1);

  // A rename to the same key in another case is no clash with itself; it changes the stored
  // spelling, which a put under WALLS did not.
  EXPECT_TRUE(qedbDictionarySetName(dict.get(), u"walls", u"WALLS"));
  EXPECT_EQ(names(dict.get(), 0), (Names{"WALLS"}));
  // A rename reports an absent old name or an empty new name by returning false and does not
  // raise.
  EXPECT_FALSE(qedbDictionarySetName(dict.get(), u"missing", u"X"));
  EXPECT_FALSE(qedbDictionarySetName(dict.get(), u"WALLS", u""));

  int status = 0;
  // A failed lookup gives a null id and puts its reason into the status argument, here 26.
  EXPECT_TRUE(qedbDictionaryGetIdAt(dict.get(), u"nothing", &status).isNull());
  EXPECT_EQ(status, 26);
  EXPECT_FALSE(qedbDictionaryFindByName(dict.get(), u"nothing"));
  EXPECT_EQ(dict->nameAt(b), QeString(u"WALLS"));
  // Removing an absent name is harmless and gives a null id, whereas putting a null object raises
  // code 24.
  EXPECT_TRUE(dict->remove(u"missing").isNull());
  EXPECT_EQ(tablesErrorCode([&] { dict->putByName(u"x", nullptr); }), 24);
}

TEST_F(Dictionary, EmptyAndStarNamesBecomeAnonymousNames) {
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  dict->putByName(u"", newEntry().get());
  dict->putByName(u"", newEntry().get());
  // The letter and number after the star are not kept: this is the third anonymous entry, so it
  // becomes *A3 and not *U7.
  dict->putByName(u"*U7", newEntry().get());
  EXPECT_EQ(names(dict.get(), 1), (Names{"*A1", "*A2", "*A3"}));
  // A dictionary that belongs to no database cannot take entries, and the put raises 138.
  QeSmartPtr<QeDbDictionary> loose = QeDbDictionary::createObject();
  EXPECT_EQ(tablesErrorCode([&] { loose->putByName(u"x", newEntry().get()); }), 138);
}

TEST_F(Dictionary, RemovingLeavesAHoleThatUndoRefills) {
  db->setUndoMark();
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  const QeDbObjectId dictId = dict->objectId();
  const QeDbObjectId a = dict->putByName(u"C", newEntry().get());
  dict->putByName(u"A", newEntry().get());
  dict->putByName(u"B", newEntry().get());
  dict.release();
  // The second mark separates building from removing, so that the one undo below takes back the
  // removal and leaves the dictionary with its three entries.
  db->setUndoMark();

  dict = qedbTablesOpenAs<QeDbDictionary>(dictId, QeDb::kForWrite);
  EXPECT_EQ(dict->remove(u"c"), a);
  EXPECT_FALSE(a.isErased());  // removing never erases
  EXPECT_EQ(dict->entryCount(), 2);
  EXPECT_EQ(names(dict.get(), 1), (Names{"A", "B"}));
  // The slot of C stays in the item list, so there are 3 items for 2 entries. Undo refills that
  // slot, which is why C comes back first in insertion order and not last.
  EXPECT_EQ(qedbDictionaryImpl(dict.get())->items().size(), 3u);
  dict.release();

  db->undo();
  dict = qedbTablesOpenAs<QeDbDictionary>(dictId);
  EXPECT_EQ(dict->getIdAt(u"C"), a);
  EXPECT_EQ(names(dict.get(), 1), (Names{"C", "A", "B"}));
  EXPECT_EQ(names(dict.get(), 0), (Names{"A", "B", "C"}));
}

TEST_F(Dictionary, UndoRestoresReplacedAndRenamedEntries) {
  db->setUndoMark();
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  const QeDbObjectId dictId = dict->objectId();
  const QeDbObjectId a = dict->putByName(u"Key", newEntry().get());
  dict.release();
  db->setUndoMark();

  dict = qedbTablesOpenAs<QeDbDictionary>(dictId, QeDb::kForWrite);
  // Replacement and rename both follow the second mark, so one undo must revert the two together:
  // the key leads to the first object again, that object is no longer erased, and the new name is
  // unknown.
  const QeDbObjectId b = dict->putByName(u"KEY", newEntry().get());
  EXPECT_TRUE(qedbDictionarySetName(dict.get(), u"key", u"Renamed"));
  EXPECT_EQ(dict->getIdAt(u"renamed"), b);
  dict.release();

  db->undo();
  dict = qedbTablesOpenAs<QeDbDictionary>(dictId);
  EXPECT_EQ(dict->getIdAt(u"Key"), a);
  EXPECT_FALSE(a.isErased());
  EXPECT_TRUE(dict->getIdAt(u"Renamed").isNull());
}

// Storing an entry again under its name changes nothing, and an erase of
// an object the dictionary does not hold removes nothing, but both count
// as a change of the dictionary.
TEST_F(Dictionary, PuttingAnEntryAgainOrHearingOfAnotherEraseMarksIt) {
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  const QeDbObjectId dictId = dict->objectId();
  QeSmartPtr<QeDbPlaceHolder> entry = newEntry();
  const QeDbObjectId id = dict->putByName(u"Key", entry.get());
  QeSmartPtr<QeDbPlaceHolder> stranger = newEntry();
  // The stranger is in the database but under no key of the dictionary.
  db->addObject(stranger.get());
  // Closing and reopening gives a dictionary whose modified state starts out false; without that
  // the check after the put would prove nothing.
  dict.release();

  dict = qedbTablesOpenAs<QeDbDictionary>(dictId, QeDb::kForWrite);
  ASSERT_FALSE(dict->isModified());
  // The object already held under this key is not treated as replaced: it keeps its id, is not
  // erased, and the stored spelling stays Key.
  EXPECT_EQ(dict->putByName(u"KEY", entry.get()), id);
  EXPECT_TRUE(dict->isModified());
  EXPECT_EQ(names(dict.get(), 1), (Names{"Key"}));
  EXPECT_FALSE(id.isErased());
  dict.release();

  // The stranger hears of the dictionary as an entry would, and goes.
  dict = qedbTablesOpenAs<QeDbDictionary>(dictId, QeDb::kForWrite);
  QeStaticRxObject<ModifiedCount> count;
  dict->addReactor(&count);
  // The dictionary must not stay open here, since the erase notice has to reach it through its id.
  dict.release();
  stranger->addPersistentReactor(dictId);
  stranger->erase();
  // The notice goes out when the erased object is closed, so the count is read only after this.
  stranger.release();
  EXPECT_EQ(count.changes, 1);
  dict = qedbTablesOpenAs<QeDbDictionary>(dictId, QeDb::kForWrite);
  // The reactor lives on the stack of this test and has to be detached before it goes out of
  // scope.
  dict->removeReactor(&count);
  EXPECT_EQ(dict->entryCount(), 1);
}

TEST_F(Dictionary, IteratorsSkipHolesAndErasedEntries) {
  db->setUndoMark();
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  // On an empty dictionary the iterator is at its end from the start, and advancing reports false
  // without raising.
  EXPECT_TRUE(qedbDictionaryMakeIterator(dict.get(), 0)->atEnd());
  EXPECT_FALSE(qedbDictionaryMakeIterator(dict.get(), 0)->advance());
  QeSmartPtr<QeDbPlaceHolder> gone = newEntry();
  dict->putByName(u"Z", gone.get());
  const QeDbObjectId m = dict->putByName(u"M", newEntry().get());
  dict->putByName(u"A", newEntry().get());
  // Of the three slots, M is now a hole and Z is about to be erased, so A is the one entry an
  // iterator may show.
  dict->remove(u"M");
  // The erased entry's removal reaches the dictionary as a notification
  // only when it is closed; here it is still listed but skipped.
  ASSERT_EQ(gone->setErased(true), 0);
  gone.release();
  EXPECT_EQ(names(dict.get(), 0), (Names{"A"}));
  auto it = qedbDictionaryMakeIterator(dict.get(), 1);
  // Seeking a removed entry fails and leaves the iterator where it stood, on A. The following
  // advance runs off the end, and asking for a name there raises 28.
  EXPECT_FALSE(it->seek(m));
  EXPECT_EQ(it->name(), QeString(u"A"));
  EXPECT_FALSE(it->advance());
  EXPECT_EQ(tablesErrorCode([&] { it->name(); }), 28);
}

TEST_F(Dictionary, CopyFilingKeepsHolesNamesAndCounterButFilesRenumber) {
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  dict->putByName(u"*X", newEntry().get());
  dict->putByName(u"Plain", newEntry().get());
  dict->putByName(u"*Y", newEntry().get());
  // The hole lies between the two anonymous entries, *A1 and *A2, so the item list has 3 slots for
  // 2 entries.
  dict->remove(u"Plain");
  QeDbDictionaryImpl* impl = qedbDictionaryImpl(dict.get());
  // Two anonymous entries alone would give 2; the value 7 lets the test tell a counter that was
  // carried over from one that was counted anew.
  impl->anonymousCounter = 7;

  QeStaticRxObject<QeDbCopyFiler> copy(db.get(), QeDbFilerType::kCopy);
  dict->dwgOut(&copy);
  // The same filer serves for writing and reading, so it has to go back to its start before dwgIn.
  copy.rewind();
  QeSmartPtr<QeDbDictionary> copied = QeDbDictionary::createObject();
  copied->dwgIn(&copy);
  QeDbDictionaryImpl* copiedImpl = qedbDictionaryImpl(copied.get());
  EXPECT_EQ(copiedImpl->items().size(), 3u);
  EXPECT_EQ(copiedImpl->anonymousCounter, 7);
  EXPECT_EQ(names(copied.get(), 1), (Names{"*A1", "*A2"}));

  QeStaticRxObject<QeDbCopyFiler> file(db.get(), QeDbFilerType::kFile);
  dict->dwgOut(&file);
  file.rewind();
  QeSmartPtr<QeDbDictionary> loaded = QeDbDictionary::createObject();
  // The preset 40 shows that loading overwrites the counter: it ends at 2, the number of anonymous
  // entries read.
  qedbDictionaryImpl(loaded.get())->anonymousCounter = 40;
  loaded->dwgIn(&file);
  QeDbDictionaryImpl* loadedImpl = qedbDictionaryImpl(loaded.get());
  EXPECT_EQ(loadedImpl->items().size(), 2u);  // the hole is gone
  EXPECT_EQ(loadedImpl->anonymousCounter, 2);
  EXPECT_EQ(names(loaded.get(), 1), (Names{"*A1", "*A2"}));
}

TEST_F(Dictionary, DxfGroupsRoundTrip) {
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  dict->putByName(u"Beta", newEntry().get());
  dict->putByName(u"ACAD_SORTENTS", newEntry().get());
  dict->putByName(u"*Anon", newEntry().get());
  TablesDxfFiler out;
  out.db = db.get();
  out.type = QeDbFilerType::kCopy;
  dict->writeDxfFields(&out);
  const int marker = out.findGroup(100, QeString(u"AcDbDictionary"));
  ASSERT_GE(marker, 0);
  // findGroup returns a position, negative when the group is absent, so the group at position + 1
  // is the one written right after the marker.
  EXPECT_EQ(out.groups[static_cast<size_t>(marker) + 1].code, 281);  // merge style 1
  const int sortents = out.findGroup(3, QeString(u"ACAD_SORTENTS"));
  ASSERT_GT(sortents, 0);
  // The reference code is chosen per entry: this key is written with the hard-owner code 360,
  // while Beta in the same dictionary gets the soft-owner code 350.
  EXPECT_EQ(out.groups[static_cast<size_t>(sortents) + 1].code, 360);
  const int beta = out.findGroup(3, QeString(u"Beta"));
  ASSERT_GT(beta, 0);
  EXPECT_EQ(out.groups[static_cast<size_t>(beta) + 1].code, 350);

  QeSmartPtr<QeDbDictionary> back = QeDbDictionary::createObject();
  db->addObject(back.get());
  // Reading starts at the subclass marker, past the groups written before it.
  out.pos = static_cast<size_t>(marker);
  ASSERT_EQ(back->readDxfFields(&out), 0);
  EXPECT_EQ(back->entryCount(), 3);
  // The read dictionary refers to the same objects as the first one, so the ids are equal, and its
  // keys still ignore case.
  EXPECT_EQ(back->getIdAt(u"beta"), dict->getIdAt(u"Beta"));
  EXPECT_FALSE(back->getIdAt(u"*A1").isNull());
  EXPECT_EQ(back->mergeStyle(), 1);

  // Without the subclass marker nothing more is read.
  TablesDxfFiler bare;
  bare.db = db.get();
  bare.add(3, QeString(u"X"));
  QeSmartPtr<QeDbDictionary> empty = QeDbDictionary::createObject();
  EXPECT_EQ(empty->readDxfFields(&bare), 0);
  EXPECT_EQ(empty->entryCount(), 0);
}

TEST_F(Dictionary, AuditRepairsMergeStyleAndDuplicateReferences) {
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  const QeDbObjectId a = dict->putByName(u"A", newEntry().get());
  // Appending directly goes past putByName and so gives one object two names, A and B, which is
  // the duplicate the audit has to find.
  qedbDictionaryImpl(dict.get())->appendUnsorted(QeString(u"B"), a);
  qedbDictionarySetMergeStyle(dict.get(), 7);
  QeAuditInfo audit;
  audit.setFixing(true);
  dict->audit(&audit);
  // The two errors are the second reference and the merge style 7. Fixing keeps the entry under A,
  // drops B and sets the style to 1.
  EXPECT_EQ(audit.numErrors(), 2);
  EXPECT_EQ(audit.numFixes(), 2);
  EXPECT_EQ(dict->mergeStyle(), 1);
  EXPECT_EQ(dict->entryCount(), 1);
  EXPECT_EQ(dict->getIdAt(u"A"), a);
  // The visited flag is set on the entry's stub, which outlives the audit, so it must not be left
  // on.
  EXPECT_FALSE(a.stub()->hasFlag(QeDbStubFlags::kAuditVisited));
}

TEST_F(Dictionary, HardOwnershipAndLongNamesGoIntoRoundTripData) {
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  qedbDictionarySetTreatAsHard(dict.get(), true);
  const QeDbObjectId first = dict->putByName(u"a long name with blanks that goes on and on", newEntry().get());
  dict->putByName(u"a long name with blanks that goes elsewhere", newEntry().get());
  // Saving shortens both names to 26 characters in upper case, with underscores for blanks. Both
  // would become A_LONG_NAME_WITH_BLANKS_TH. The name going "elsewhere" sorts before the one going
  // "on and on" and keeps that form; the other has its last character replaced by 0.
  dict->impl()->saveRoundTripData(dict.get(), 1, 19);
  EXPECT_EQ(names(dict.get(), 0),
            (Names{"A_LONG_NAME_WITH_BLANKS_T0", "A_LONG_NAME_WITH_BLANKS_TH"}));
  // In name order the second of the two gets the counter.
  EXPECT_EQ(dict->getIdAt(u"A_LONG_NAME_WITH_BLANKS_T0"), first);
  QeResBufPtr xdata = dict->xdataFor(QeString(u"ACAD"));
  ASSERT_TRUE(xdata);
  QeResBufPtr item;
  QeResBufPtr previous;
  // The flag is stored as a pair: a string element with its name, then an element with its value,
  // which is why the value is read from item->next().
  ASSERT_TRUE(QeResBuf::findStringItem(xdata.get(), 1000, QeString(u"TREAT_AS_HARD"), item, previous));
  EXPECT_EQ(item->next()->getInt16(), 1);

  // Switched off by hand, so that only the restore can switch it on again.
  qedbDictionarySetTreatAsHard(dict.get(), false);
  dict->impl()->restoreRoundTripData(dict.get(), 0, 19);
  EXPECT_TRUE(qedbDictionaryIsTreatAsHard(dict.get()));
  QeResBufPtr after = dict->xdataFor(QeString(u"ACAD"));
  // The restore uses the saved item up; the xdata may be gone altogether, so a null chain passes
  // too.
  EXPECT_FALSE(after && QeResBuf::findStringItem(after.get(), 1000, QeString(u"TREAT_AS_HARD"), item, previous));
}

// Outside a load a dictionary restores its entries too: a dictionary in it
// takes back its long names, and its round-trip record, left empty, goes
// with the extension dictionary that held nothing else.
TEST_F(Dictionary, ARestoreOutsideALoadReachesTheEntries) {
  const QeString longName(u"a long name with blanks that goes on and on");
  QeSmartPtr<QeDbDictionary> outer = newDictionary();
  QeSmartPtr<QeDbDictionary> inner = QeDbDictionary::createObject();
  outer->putByName(u"Inner", inner.get());
  const QeDbObjectId entry = inner->putByName(u"A_LONG_NAME", newEntry().get());
  // The chain is a section header with code 102 followed by one pair: code 1 holds the short name
  // in use and code 2 the long name to bring back.
  QeResBufPtr section = QeResBuf::newString(102, QeString(u"EXTNAMES"));
  section->setNext(QeResBuf::newString(1, QeString(u"A_LONG_NAME")).get());
  section->next()->setNext(QeResBuf::newString(2, longName).get());
  qedbWriteRoundTrip(inner.get(), section.get());
  const QeDbObjectId extension = inner->extensionDictionaryId();
  ASSERT_FALSE(extension.isNull());
  const QeDbObjectId innerId = inner->objectId();
  // Closed first, because the restore reaches this dictionary through its entry in outer and has
  // to change it.
  inner.release();

  outer->impl()->restoreRoundTripData(outer.get(), 0, 21);
  QeDbObjectPtr back = innerId.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(QeDbDictionary::cast(back.get())->getIdAt(longName), entry);
  EXPECT_TRUE(extension.isErasedOrNull());
}

TEST_F(Dictionary, DictionaryVariablesConvertTheirText) {
  QeSmartPtr<QeDbDictionary> vars = newDictionary();
  root->putByName(u"AcDbVariableDictionary", vars.get());
  QeDbDictionaryVarPtr var = QeDbDictionaryVar::createObject();
  // The variable's name is the key it is stored under; the error message checked further down
  // quotes it.
  vars->putByName(u"MYVAR", var.get());

  int number = 0;
  bool flag = true;
  double real = 0;
  QeGePoint2d point;
  EXPECT_FALSE(var->valueAsInt(number));
  // The flag starts as true to show that a failed conversion to bool still writes false into it.
  EXPECT_FALSE(var->valueAsBool(flag));
  EXPECT_FALSE(flag);
  // The integer conversion takes the leading digits and ignores the rest, so 12abc gives 12, and
  // any such nonzero number counts as true.
  var->setValue(QeString(u"12abc"));
  EXPECT_TRUE(var->valueAsInt(number));
  EXPECT_EQ(number, 12);
  EXPECT_TRUE(var->valueAsBool(flag));
  EXPECT_TRUE(flag);
  // Reals are stored as text with six decimals, and a point as two such numbers joined by a
  // semicolon, so reading back goes through that text.
  var->setValue(0.1);
  EXPECT_EQ(var->value(), QeString(u"0.100000"));
  EXPECT_TRUE(var->valueAsDouble(real));
  EXPECT_DOUBLE_EQ(real, 0.1);
  var->setValue(QeGePoint2d(1, 2));
  EXPECT_EQ(var->value(), QeString(u"1.000000;2.000000"));
  EXPECT_TRUE(var->valueAsPoint2d(point));
  EXPECT_EQ(point, QeGePoint2d(1, 2));
  var->setValue(QeString(u"3"));
  EXPECT_FALSE(var->valueAsPoint2d(point));  // the second number is missing
  var->setValue(7);
  EXPECT_EQ(var->value(), QeString(u"7"));
  var->setValue(false);
  EXPECT_EQ(var->value(), QeString(u"0"));
  try {
    // A number this large is refused before anything is stored: the value is still the 0 that the
    // false above left.
    var->setValue(1e100);
    FAIL() << "accepted";
  } catch (const QeError& error) {
    EXPECT_NE(error.fullMessage().find(u"MYVAR"), -1) << error.fullMessage().toUtf8();
  }
  EXPECT_EQ(var->value(), QeString(u"0"));
  QeDbDictionaryVarPtr loose = QeDbDictionaryVar::createObject();
  // The limit holds for the size of a coordinate whatever its sign, and for the second one as
  // well. A variable outside a dictionary has no key to quote but raises all the same.
  EXPECT_EQ(tablesErrorCode([&] { loose->setValue(QeGePoint2d(0, -1e101)); }), 5);

  TablesDxfFiler out;
  out.db = db.get();
  var->setValue(QeString(u"abc"));
  var->writeDxfFields(&out);
  QeDbDictionaryVarPtr back = QeDbDictionaryVar::createObject();
  // The position is set to the variable's own subclass marker, where readDxfFields expects to
  // begin.
  out.pos = static_cast<size_t>(out.findGroup(100, QeString(u"DictionaryVariables")));
  ASSERT_EQ(back->readDxfFields(&out), 0);
  EXPECT_EQ(back->value(), QeString(u"abc"));
}

TEST_F(Dictionary, PlaceHolderAndDefaultDictionaryFiling) {
  QeSmartPtr<QeDbPlaceHolder> holder = newEntry();
  for (int version : {21, 23}) {
    TablesDxfFiler out;
    out.version = version;
    holder->writeDxfFields(&out);
    // The subclass marker depends on the version filed: it is written for 21 and left out for 23.
    EXPECT_EQ(out.findGroup(100, QeString(u"AcDbPlaceHolder")) >= 0, version == 21);
  }
  QeSmartPtr<QeDbDictionaryWithDefault> styles = QeDbDictionaryWithDefault::createObject();
  db->addObject(styles.get(), root->objectId());
  const QeDbObjectId normal = styles->putByName(u"Normal", newEntry().get());
  styles->setDefaultId(normal);
  QeStaticRxObject<QeDbCopyFiler> copy(db.get(), QeDbFilerType::kCopy);
  styles->dwgOut(&copy);
  copy.rewind();
  QeSmartPtr<QeDbDictionaryWithDefault> copied = QeDbDictionaryWithDefault::createObject();
  copied->dwgIn(&copy);
  // The default id is filed besides the entries, so both the default and the lookup by name must
  // lead to the same object.
  EXPECT_EQ(copied->defaultId(), normal);
  EXPECT_EQ(copied->getIdAt(u"normal"), normal);

  TablesDxfFiler out;
  out.db = db.get();
  styles->writeDxfFields(&out);
  EXPECT_GE(out.findGroup(100, QeString(u"AcDbDictionaryWithDefault")), 0);
  QeSmartPtr<QeDbDictionaryWithDefault> back = QeDbDictionaryWithDefault::createObject();
  db->addObject(back.get());
  // Reading starts at the base class marker, since the entries come under it and the default id
  // under the marker of the derived class.
  out.pos = static_cast<size_t>(out.findGroup(100, QeString(u"AcDbDictionary")));
  ASSERT_EQ(back->readDxfFields(&out), 0);
  EXPECT_EQ(back->defaultId(), normal);

  TablesDxfFiler bare;
  // With the base marker alone the read still succeeds and the default stays null.
  bare.add(100, QeString(u"AcDbDictionary"));
  QeSmartPtr<QeDbDictionaryWithDefault> plain = QeDbDictionaryWithDefault::createObject();
  EXPECT_EQ(plain->readDxfFields(&bare), 0);
  EXPECT_TRUE(plain->defaultId().isNull());
}

namespace {

// A wblock-clone filer that counts the entry references by kind.
class KindCountingFiler : public QeDbDeepCloneFiler {
public:
  using QeDbDeepCloneFiler::QeDbDeepCloneFiler;
  // Counting comes on top of writing: the id is passed on to the base filer, or the clone would
  // find nothing to read back.
  void wrSoftOwnershipId(const QeDbObjectId& id) override {
    ++soft;
    QeDbDeepCloneFiler::wrSoftOwnershipId(id);
  }
  void wrHardOwnershipId(const QeDbObjectId& id) override {
    ++hard;
    QeDbDeepCloneFiler::wrHardOwnershipId(id);
  }
  int soft = 0;
  int hard = 0;
};

}  // namespace

TEST_F(Dictionary, AWblockTakesSoftEntriesOnlyWhereItsContextMovesTrees) {
  struct Case {
    int context;
    bool hardOwning;
    int written;  // entries the clone receives
    int hard;     // of them written as hard references
  };
  // Soft-owned entries are written in the first two contexts alone, and then as hard references.
  // In the others a soft-owning dictionary writes none, while a hard-owning one writes both of its
  // entries under kWblock.
  const Case cases[] = {
      {QeDbCloneContext::kMove, false, 2, 2}, {10, false, 2, 2},  {QeDbCloneContext::kWblock, false, 0, 0},
      {QeDbCloneContext::kDeepClone, false, 0, 0}, {QeDbCloneContext::kInsert, false, 0, 0},
      {QeDbCloneContext::kWblock, true, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "context " << c.context << (c.hardOwning ? " hard-owning" : ""));
    QeSmartPtr<QeDbDictionary> dict = newDictionary();
    // The flag is set before the entries are put, directly on the implementation object.
    if (c.hardOwning) qedbDictionaryImpl(dict.get())->dictionaryFlags |= QeDbDictionaryFlags::kTreatAsHard;
    dict->putByName(u"First", newEntry().get());
    dict->putByName(u"Second", newEntry().get());
    QeDbIdMapping map(db.get());
    map.setDeepCloneContext(c.context);
    QeStaticRxObject<KindCountingFiler> filer(&map, QeDbFilerType::kWblockClone);
    dict->dwgOut(&filer);
    EXPECT_EQ(filer.hard, c.hard);
    // No case expects a soft reference, so entries are either written as hard ones or not at all.
    EXPECT_EQ(filer.soft, 0);
    filer.rewind();
    QeSmartPtr<QeDbDictionary> clone = QeDbDictionary::createObject();
    clone->dwgIn(&filer);
    EXPECT_EQ(static_cast<int>(qedbDictionaryImpl(clone.get())->items().size()), c.written);
  }
}

// An anonymous entry gets a new anonymous key from the dictionary it enters,
// also from the copy of its own dictionary.
TEST_F(Dictionary, ACopyGivesAnonymousEntriesNewAnonymousKeys) {
  QeSmartPtr<QeDbDictionary> source = newDictionary();
  source->putByName(u"*", newEntry().get());
  QeSmartPtr<QeDbPlaceHolder> entry = newEntry();
  source->putByName(u"*", entry.get());
  // The entry is the second one on purpose: a clone that simply kept its key would be *A2, which
  // none of the cases expects for it.
  ASSERT_EQ(source->nameAt(entry->objectId()), QeString(u"*A2"));
  struct Case {
    bool copyOfSource;
    int held;  // anonymous entries the target holds already
    const char16_t* name;
    const char16_t* later;
  };
  // With 2 entries held, *A1 and *A2 are taken, so the clone becomes *A3 and the next put *A4. An
  // empty target starts at *A1, whether or not it is the copy of the source.
  const Case cases[] = {{true, 0, u"*A1", u"*A2"}, {true, 2, u"*A3", u"*A4"}, {false, 0, u"*A1", u"*A2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    QeSmartPtr<QeDbDictionary> target = newDictionary();
    for (int i = 0; i < c.held; ++i) target->putByName(u"*", newEntry().get());
    QeDbIdMapping map(db.get(), db.get());
    // This pair is what marks the target as the copy of the source dictionary; without it the
    // target is an unrelated one.
    if (c.copyOfSource) map.assign(QeDbIdPair(source->objectId(), target->objectId(), true));
    QeDbObjectPtr clone = entry->deepClone(map);
    ASSERT_TRUE(clone);
    QeDbIdPair pair(entry->objectId());
    // compute fills the pair with the clone that deepClone entered in the map, and adoptClone
    // needs that complete pair to place the clone in the target.
    ASSERT_TRUE(map.compute(pair));
    clone->adoptClone(pair, target.get(), map);
    EXPECT_EQ(target->getIdAt(c.name), clone->objectId());
    // A further put shows that the counter moved on with the adopted clone and does not hand out
    // its key twice.
    EXPECT_EQ(target->nameAt(target->putByName(u"*", newEntry().get())), QeString(c.later));
  }
}

TEST_F(Dictionary, ALoadKeepsEntriesOfErasedObjectsButARecoverDropsThem) {
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  dict->putByName(u"Live", newEntry().get());
  const QeDbObjectId gone = dict->putByName(u"Gone", newEntry().get());
  QeAuditInfo audit;
  QeStaticRxObject<RecoverController> controller;
  controller.setAuditInfo(&audit);
  for (const bool recover : {false, true}) {
    SCOPED_TRACE(recover ? "recover" : "load");
    QeStaticRxObject<RecoverFiler> file(db.get(), QeDbFilerType::kFile);
    // Each pass writes both entries while their objects are alive, so the two passes read the same
    // content.
    dict->dwgOut(&file);
    file.rewind();
    // The controller is attached after writing, so the recovery mode bears on the reading only.
    if (recover) file.recovering = &controller;
    // The file names an object that is erased by the time it is read.
    gone.stub()->setFlags(QeDbStubFlags::kErased);
    QeSmartPtr<QeDbDictionary> loaded = QeDbDictionary::createObject();
    loaded->dwgIn(&file);
    // The flag was set on the stub alone, so dict never heard of an erase and still holds the
    // entry; clearing it here lets the second pass start from the same state.
    gone.stub()->clearFlags(QeDbStubFlags::kErasedMask);
    // A plain load keeps both slots, the one of the erased object included; a recover keeps Live
    // alone.
    EXPECT_EQ(qedbDictionaryImpl(loaded.get())->items().size(), recover ? 1u : 2u);
  }
}
