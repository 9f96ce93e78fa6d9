/*
 * Checks how a database finds, caches and creates its well-known records and dictionaries, and how
 * system variable values convert between names and ids. Tables and dictionaries kept in maps take
 * the place of the real ones. The fixture puts a root dictionary and four tables in the database's
 * fixed slots, and sets constructor functions on class descriptors so that dictionaries and
 * records the database creates by itself are fakes too. Tests add records through the fakes, ask
 * the database for ids, and look inside the containers through the fixture's raw pointers. Two
 * tests at the end need no fixture: they cover a fresh object implementation and the list of
 * standard names.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbStandardNames.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"

namespace {

// Minimal tables and dictionaries over maps.
template <class Base>
class FakeTable : public Base {
public:
  // The base class takes its implementation object from outside. A new one starts with one
  // reference and open for write, as FreshImplementationState checks below.
  FakeTable() : Base(new QeDbObjectImpl()) {}
  std::map<QeString, QeDbObjectId> records;
  int opensForWrite = 0;
  // An erased record counts as missing, so an unknown name and an erased record both give the null
  // id. The second argument makes no difference here.
  QeDbObjectId getIdAt(const QeString& name, bool) const override {
    auto it = records.find(name);
    return it == records.end() || it->second.isErased() ? QeDbObjectId() : it->second;
  }
  // Compares ids only, so an erased record is still found here although getIdAt no longer returns
  // it.
  bool has(const QeDbObjectId& id) const override {
    for (auto& r : records)
      if (r.second == id) return true;
    return false;
  }
  // The record's name is read at this moment and becomes the key, so it must be set before the
  // call. A second record of the same name takes over the key, while the first stays in the
  // database under its own id; the cache test relies on that.
  QeDbObjectId add(QeDbSymbolTableRecord* record) override {
    this->checkOpenForWrite();
    QeDbObjectId id = this->database()->addObject(record, this->objectId());
    records[record->getName()] = id;
    return id;
  }
};

class FakeBlockTable : public FakeTable<QeDbBlockTable> {
public:
  QeDbObjectId modelSpaceId() const override { return getIdAt(u"*Model_Space", false); }
  QeDbObjectId paperSpaceId() const override { return getIdAt(u"*Paper_Space", false); }
};

class FakeLinetypeTable : public FakeTable<QeDbLinetypeTable> {
public:
  QeDbObjectId byLayerId() const override { return getIdAt(u"ByLayer", false); }
  QeDbObjectId byBlockId() const override { return getIdAt(u"ByBlock", false); }
};

// Keeps the name in the record itself, where FakeTable::add reads it as the key.
template <class Base>
class FakeRecord : public Base {
public:
  FakeRecord() : Base(new QeDbObjectImpl()) {}
  QeString m_name;
  QeString getName() const override { return m_name; }
  void setName(const QeString& name) override { m_name = name; }
};

template <class Base>
class FakeDictionaryOf : public Base {
public:
  FakeDictionaryOf() : Base(new QeDbObjectImpl()) {}
  std::map<QeString, QeDbObjectId> entries;
  QeDbObjectId defId;
  // Unlike FakeTable, this returns the id of an erased object as long as its entry is in the map.
  QeDbObjectId getIdAt(const QeString& name) const override {
    auto it = entries.find(name);
    return it == entries.end() ? QeDbObjectId() : it->second;
  }
  // Goes by the name found for the id, so an entry stored under an empty name would count as
  // missing.
  bool has(const QeDbObjectId& id) const override { return !nameAt(id).isEmpty(); }
  QeString nameAt(const QeDbObjectId& id) const override {
    for (auto& e : entries)
      if (e.second == id) return e.first;
    return QeString();
  }
  // An object that already has an id is only entered under the name; one without is first added to
  // the database with this dictionary as its owner. An existing entry of the same name is
  // replaced.
  QeDbObjectId putByName(const QeString& name, QeDbObject* object) override {
    this->checkOpenForWrite();
    QeDbObjectId id = object->impl()->objectId();
    if (id.isNull()) id = this->database()->addObject(object, this->objectId());
    entries[name] = id;
    return id;
  }
  int entryCount() const override { return static_cast<int>(entries.size()); }
};

using FakeDictionary = FakeDictionaryOf<QeDbDictionary>;

class FakeDictionaryWithDefault : public FakeDictionaryOf<QeDbDictionaryWithDefault> {
public:
  QeDbObjectId defaultIdValue;
  void setDefaultId(const QeDbObjectId& id) override { defaultIdValue = id; }
  QeDbObjectId defaultId() const override { return defaultIdValue; }
};

class FakePlaceHolder : public QeDbPlaceHolder {
public:
  FakePlaceHolder() : QeDbPlaceHolder(new QeDbObjectImpl()) {}
};

// Has the signature the class descriptors expect of a constructor function. The pointer adopts the
// reference the new object starts with instead of adding another.
template <class T>
QeRxObjectPtr create() {
  return QeRxObjectPtr(new T(), kQeAdoptRef);
}

class CoreCachedIds : public ::testing::Test {
protected:
  // The constructor functions are set again for every test, which matters because
  // UndoSuppressionIsRestoredWhenCreationFails clears the dictionary's and leaves it cleared.
  void SetUp() override {
    coreTestRegisterClasses();
    QeDbDictionary::desc()->setConstructorFunction(&create<FakeDictionary>);
    QeDbDictionaryWithDefault::desc()->setConstructorFunction(&create<FakeDictionaryWithDefault>);
    QeDbPlaceHolder::desc()->setConstructorFunction(&create<FakePlaceHolder>);
    QeDbLayerTableRecord::desc()->setConstructorFunction(&create<FakeRecord<QeDbLayerTableRecord>>);
    QeDbRegAppTableRecord::desc()->setConstructorFunction(&create<FakeRecord<QeDbRegAppTableRecord>>);
    db = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
    root = make<FakeDictionary>(QeDbDatabase::kNamedObjectsDictionary);
    blocks = make<FakeBlockTable>(QeDbDatabase::kBlockTable);
    layers = make<FakeTable<QeDbLayerTable>>(QeDbDatabase::kLayerTable);
    linetypes = make<FakeLinetypeTable>(QeDbDatabase::kLinetypeTable);
    regapps = make<FakeTable<QeDbRegAppTable>>(QeDbDatabase::kRegAppTable);
  }

  // Adds the object without naming an owner and files its id in the fixed slot, which is where the
  // database looks for its tables and root dictionary.
  template <class T>
  T* make(QeDbDatabase::FixedId slot) {
    auto obj = QeSmartPtr<T>(new T(), kQeAdoptRef);
    db->setFixedId(slot, db->addObject(obj.get()));
    return obj.get();  // the stub keeps it alive
  }
  template <class R>
  QeDbObjectId record(QeDbSymbolTable* table, const char16_t* name) {
    auto rec = QeSmartPtr<FakeRecord<R>>(new FakeRecord<R>(), kQeAdoptRef);
    rec->setName(name);
    // Holds the table open for write until the function returns, because FakeTable::add checks for
    // it.
    QeDbObjectPtr open = table->impl()->objectId().openObjectOrThrow(QeDb::kForWrite);
    return table->add(rec.get());
  }
  int rootOpens() const { return opens; }

  QeDbDatabasePtr db;
  // These pointers own nothing. They are good only as long as the database that holds the objects.
  FakeDictionary* root = nullptr;
  FakeBlockTable* blocks = nullptr;
  FakeTable<QeDbLayerTable>* layers = nullptr;
  FakeLinetypeTable* linetypes = nullptr;
  FakeTable<QeDbRegAppTable>* regapps = nullptr;
  int opens = 0;
};

TEST_F(CoreCachedIds, RecordsAreCachedAndReadAgainWhenErased) {
  QeDbObjectId ms = record<QeDbBlockTableRecord>(blocks, u"*Model_Space");
  QeDbObjectId ps = record<QeDbBlockTableRecord>(blocks, u"*Paper_Space");
  QeDbObjectId zero = record<QeDbLayerTableRecord>(layers, u"0");
  EXPECT_EQ(db->modelSpaceId(), ms);
  EXPECT_EQ(db->paperSpaceId(), ps);
  EXPECT_EQ(db->layerZeroId(), zero);
  EXPECT_TRUE(db->regAppAcadId().isNull());
  // A lookup that found nothing is not remembered: the call above gave the null id, yet the record
  // is found as soon as it exists.
  QeDbObjectId acad = record<QeDbRegAppTableRecord>(regapps, u"ACAD");
  EXPECT_EQ(db->regAppAcadId(), acad);
  // An erased cached record is looked up again.
  QeDbObjectId zero2 = record<QeDbLayerTableRecord>(layers, u"0");
  EXPECT_EQ(db->layerZeroId(), zero);  // still cached
  // The table has held zero2 under "0" since the second add, so the zero returned above came from
  // the cache. Flagging the stub leaves the table untouched; only the cached id becomes stale.
  zero.stub()->setFlags(QeDbStubFlags::kErased);
  EXPECT_EQ(db->layerZeroId(), zero2);
}

TEST_F(CoreCachedIds, SpecialLinetypesRefreshTogether) {
  QeDbObjectId byLayer = record<QeDbLinetypeTableRecord>(linetypes, u"ByLayer");
  QeDbObjectId byBlock = record<QeDbLinetypeTableRecord>(linetypes, u"ByBlock");
  QeDbObjectId cont = record<QeDbLinetypeTableRecord>(linetypes, u"Continuous");
  EXPECT_EQ(db->continuousLinetypeId(), cont);
  // Reads the cached field, not an accessor, to show that asking for the continuous linetype
  // filled in ByLayer as well.
  EXPECT_EQ(db->dbImpl()->m_byLayerLinetypeId, byLayer);
  EXPECT_EQ(db->byBlockLinetypeId(), byBlock);
}

TEST_F(CoreCachedIds, DictionariesAreCreatedOnRequestOnly) {
  // Without the argument the call only looks; the root dictionary must stay empty.
  EXPECT_TRUE(db->groupDictionaryId().isNull());
  EXPECT_EQ(root->entryCount(), 0);
  const QeDbObjectId made = db->groupDictionaryId(true);
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(root->getIdAt(u"ACAD_GROUP"), made);
  EXPECT_EQ(db->groupDictionaryId(true), made);
  EXPECT_EQ(root->entryCount(), 1);
  // Creating the dictionary must leave the undo suppression count where it was.
  EXPECT_EQ(db->dbImpl()->undoSuppression(), 0);
  // Erasing the cached layout dictionary makes the next call look again.
  const QeDbObjectId layouts = db->layoutDictionaryId(true);
  layouts.stub()->setFlags(QeDbStubFlags::kErased);
  // The fake dictionary would still return the erased id, so the entry is removed by hand to leave
  // nothing to find.
  root->entries.erase(u"ACAD_LAYOUT");
  EXPECT_TRUE(db->layoutDictionaryId().isNull());
  const QeDbObjectId again = db->layoutDictionaryId(true);
  EXPECT_NE(again, layouts);
}

TEST_F(CoreCachedIds, AnEmptyScaleListStaysWhereNoScaleClassCanFillIt) {
  auto empty = QeSmartPtr<FakeDictionary>(new FakeDictionary(), kQeAdoptRef);
  {
    // putByName needs the root open for write. The block ends that before the database reads the
    // root itself.
    QeDbObjectPtr open = root->impl()->objectId().openObjectOrThrow(QeDb::kForWrite);
    root->putByName(u"ACAD_SCALELIST", empty.get());
  }
  // The dictionary had no id until putByName added it to the database.
  const QeDbObjectId emptyId = empty->impl()->objectId();
  EXPECT_EQ(db->scaleListDictionaryId(), emptyId);
  // Without the scale class there is nothing to fill it with; swapping would
  // only orphan the old dictionary.
  EXPECT_EQ(db->scaleListDictionaryId(true), emptyId);
  EXPECT_EQ(db->scaleListDictionaryId(true), emptyId);
}

TEST_F(CoreCachedIds, PlotStyleNamesHoldNormalAsDefault) {
  const QeDbObjectId id = db->plotStyleNameDictionaryId(true);
  QeDbObjectPtr open = id.openObjectOrThrow();
  // The cast holds because SetUp made FakeDictionaryWithDefault the class created for this
  // descriptor.
  auto* dict = static_cast<FakeDictionaryWithDefault*>(open.get());
  ASSERT_EQ(dict->entryCount(), 1);
  EXPECT_EQ(dict->defaultIdValue, dict->getIdAt(u"Normal"));
  // A root dictionary that cannot be opened gives the null id, no error.
  db->setFixedId(QeDbDatabase::kNamedObjectsDictionary, QeDbObjectId());
  // The cached id has to go too, or it could answer the call without the root being needed.
  db->dbImpl()->m_plotStyleNameDictionaryId = QeDbObjectId();
  EXPECT_TRUE(db->plotStyleNameDictionaryId(true).isNull());
  // The group dictionary is stricter: with no root it throws, even when only asked to look.
  EXPECT_THROW(db->groupDictionaryId(), QeError_WithId);
}

TEST_F(CoreCachedIds, UndoSuppressionIsRestoredWhenCreationFails) {
  // With no constructor function the dictionary cannot be made, so the request fails part way and
  // the suppression count must still return to 0.
  QeDbDictionary::desc()->setConstructorFunction(nullptr);
  EXPECT_THROW(db->colorDictionaryId(true), QeError);
  EXPECT_EQ(db->dbImpl()->undoSuppression(), 0);
}

TEST_F(CoreCachedIds, LookupsByNameAndAdditions) {
  EXPECT_TRUE(db->defpointsLayerId().isNull());
  const QeDbObjectId defpoints = db->defpointsLayerId(true);
  EXPECT_FALSE(defpoints.isNull());
  EXPECT_EQ(db->layerIdByName(u"Defpoints"), defpoints);
  EXPECT_EQ(qedbSymbolTableRecordName(defpoints), QeString(u"Defpoints"));
  // The root dictionary is not a symbol table record, so its id gives an empty name instead of an
  // error.
  EXPECT_TRUE(qedbSymbolTableRecordName(root->impl()->objectId()).isEmpty());
  EXPECT_TRUE(db->addRegAppName(u"MYAPP"));
  // The result tells whether a record was added; a name already present gives false and no second
  // record.
  EXPECT_FALSE(db->addRegAppName(u"MYAPP"));
  EXPECT_EQ(regapps->records.size(), 1u);
}

TEST_F(CoreCachedIds, FontTableIsMadeOnce) {
  // SetUp sets no constructor for the font table, so this test sets its own and clears it at the
  // end, since the descriptor outlives the test.
  QeDbFontTable::desc()->setConstructorFunction(&create<FakeTable<QeDbFontTable>>);
  QeSmartPtr<QeDbFontTable> first = db->fontTable();
  ASSERT_TRUE(first);
  const QeDbObjectId id = first->objectId();
  // Lets go of the table so that the second call has to open it again, and must find the same one.
  first.release();
  QeSmartPtr<QeDbFontTable> second = db->fontTable();
  EXPECT_EQ(second->objectId(), id);
  EXPECT_TRUE(second->isWriteEnabled());
  QeDbFontTable::desc()->setConstructorFunction(nullptr);
}

TEST_F(CoreCachedIds, RecordAndDictionaryConversions) {
  const QeDbObjectId zero = record<QeDbLayerTableRecord>(layers, u"0");
  QeResBufPtr rb = QeResBuf::newString(QeResBufCode::kString, u"0");
  // The conversion works in place: the string "0" becomes an id with type 330, and the call back
  // to the user form turns the same buffer into "0" again.
  qedbConvertRecord(kQeSysVarToStored, rb.get(), db.get(), db->layerTableId(), false);
  EXPECT_EQ(rb->restype(), 330);
  EXPECT_EQ(rb->getObjectId(db.get()), zero);
  qedbConvertRecord(kQeSysVarToUser, rb.get(), db.get(), db->layerTableId(), false);
  EXPECT_EQ(rb->getString(), QeString(u"0"));
  QeResBufPtr missing = QeResBuf::newString(QeResBufCode::kString, u"nope");
  EXPECT_THROW(qedbConvertRecord(kQeSysVarToStored, missing.get(), db.get(), db->layerTableId(), false), QeError);
  // A dot stands for no block, so it converts to the null id where an unknown layer name above
  // throws.
  QeResBufPtr dot = QeResBuf::newString(QeResBufCode::kString, u".");
  qedbConvertBlockName(kQeSysVarToStored, dot.get(), db.get());
  EXPECT_TRUE(dot->getObjectId(db.get()).isNull());
  // One leading underscore goes from a name of two or more characters.
  const QeDbObjectId arrow = record<QeDbBlockTableRecord>(blocks, u"_Oblique");
  // Both names come back unchanged: one that starts with two underscores is kept whole, and a lone
  // underscore has nothing after it to show.
  const std::pair<const char16_t*, const char16_t*> names[] = {{u"__Keep", u"__Keep"}, {u"_", u"_"}};
  {
    QeResBufPtr shown = QeResBuf::newWithRestype(330);
    shown->setObjectId(arrow);
    qedbConvertBlockName(kQeSysVarToUser, shown.get(), db.get());
    EXPECT_EQ(shown->getString(), QeString(u"Oblique"));
  }
  for (const auto& [name, expected] : names) {
    QeResBufPtr shown = QeResBuf::newWithRestype(330);
    shown->setObjectId(record<QeDbBlockTableRecord>(blocks, name));
    qedbConvertBlockName(kQeSysVarToUser, shown.get(), db.get());
    EXPECT_EQ(shown->getString(), QeString(expected)) << QeString(name).toUtf8();
  }

  // Table styles: "Standard" in a drawing without it is the null id; any
  // other unknown name is refused.
  const QeDbObjectId styles = db->tableStyleDictionaryId(true);
  QeResBufPtr standard = QeResBuf::newString(QeResBufCode::kString, u"Standard");
  qedbConvertDictionaryEntry(kQeSysVarToStored, standard.get(), db.get(), styles, u"Standard");
  EXPECT_TRUE(standard->getObjectId(db.get()).isNull());
  // The null id stored above turns back into the default name passed as the last argument, so
  // "Standard" survives the round trip without an entry.
  qedbConvertDictionaryEntry(kQeSysVarToUser, standard.get(), db.get(), styles, u"Standard");
  EXPECT_EQ(standard->getString(), QeString(u"Standard"));
  QeResBufPtr other = QeResBuf::newString(QeResBufCode::kString, u"Fancy");
  // The lambda gives the error's code, or 0 when nothing is thrown, so a conversion that accepts
  // the name fails the comparison too.
  EXPECT_EQ([&] {
    try {
      qedbConvertDictionaryEntry(kQeSysVarToStored, other.get(), db.get(), styles, u"Standard");
    } catch (const QeError& e) {
      return e.code();
    }
    return 0;
  }(), 5);

  // Multiline styles: the dictionary is made on demand; a missing name is null.
  QeResBufPtr mline = QeResBuf::newString(QeResBufCode::kString, u"Missing");
  qedbConvertMlineStyle(kQeSysVarToStored, mline.get(), db.get());
  EXPECT_TRUE(mline->getObjectId(db.get()).isNull());
  EXPECT_FALSE(root->getIdAt(u"ACAD_MLINESTYLE").isNull());

  // Id checks against a table and a dictionary.
  EXPECT_EQ(qedbCheckTableRecordId(u"CLAYER", db.get(), zero, db->layerTableId(), false), zero);
  // The id is valid but belongs to a block record, so the layer table does not have it.
  EXPECT_THROW(qedbCheckTableRecordId(u"CLAYER", db.get(), arrow, db->layerTableId(), false),
               QeError_InvalidSysvarValue);
  // The last argument decides whether a null id is accepted: true returns it, false throws, as the
  // next check shows.
  EXPECT_TRUE(qedbCheckTableRecordId(u"CELTYPE", nullptr, QeDbObjectId(), db->linetypeTableId(), true).isNull());
  EXPECT_THROW(qedbCheckTableRecordId(u"CLAYER", nullptr, QeDbObjectId(), db->layerTableId(), false),
               QeError_InvalidSysvarValue);
  EXPECT_THROW(qedbCheckDictionaryEntryId(u"CTABLESTYLE", db.get(), zero, styles), QeError_InvalidSysvarValue);
}

TEST(CoreObjectImpl, FreshImplementationState) {
  QeDbObjectImpl impl;
  EXPECT_EQ(impl.refCount(), 1);
  EXPECT_EQ(impl.flags(), 0x25208u);
  EXPECT_EQ(impl.openMode(), QeDb::kForWrite);
  EXPECT_TRUE(impl.isFlagSet(QeDbObjectFlags::kModified));
  EXPECT_EQ(impl.stub(), nullptr);
  EXPECT_TRUE(impl.extensionDictionary().isNull());
  impl.setFlags(QeDbObjectFlags::kXDataModified);
  impl.setModified(true);
  EXPECT_TRUE(impl.isFlagSet(QeDbObjectFlags::kXDataModified));
  // Clearing the modified state also clears the xdata flag, whereas setting it above left that
  // flag alone.
  impl.setModified(false);
  EXPECT_FALSE(impl.isFlagSet(QeDbObjectFlags::kModified));
  EXPECT_FALSE(impl.isFlagSet(QeDbObjectFlags::kXDataModified));
  // There is no stub to hold an owner id, so the call throws.
  EXPECT_THROW(impl.setOwnerIdInStub(QeDbObjectId()), QeError);
}

TEST(CoreStandardNames, SpellingsAndOrder) {
  int count = 0;
  const QeStaticString* const* all = QeDbStandardNames::all(&count);
  EXPECT_EQ(count, 52);
  EXPECT_EQ(*all[0], QeString(u"ACAD"));
  // With 52 names the last index is 51. Checking the count and both ends catches a name added,
  // dropped or moved there.
  EXPECT_EQ(*all[count - 1], QeString(u"ACAD_POINTCLOUD_DICT"));
  EXPECT_EQ(QeDbStandardNames::kModelSpace, QeString(u"*Model_Space"));
  EXPECT_EQ(QeDbStandardNames::kModelSpaceR12, QeString(u"$MODEL_SPACE"));
  EXPECT_EQ(QeDbStandardNames::kAnnotationScales, QeString(u"ACDB_ANNOTATIONSCALES"));
  EXPECT_EQ(QeDbStandardNames::kBlockRepBTag, QeString(u"AcDbBlockRepBTag"));
  // Record names compare as the tables do: without regard to case.
  EXPECT_EQ(QeDbStandardNames::kModelSpace.compareIgnoringCase(u"*MODEL_SPACE"), 0);
}

}  // namespace
