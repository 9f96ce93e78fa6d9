// The database field list and the fields held by objects and by fields.

#include <gtest/gtest.h>

#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeDbFieldList.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbXrecord.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldEngine.h"
#include "tests/database/core/ObjectModelTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/core/QeDbHostAppServices.h"

namespace {

// Checks how fields are attached to objects and how the database's field list, found under
// "ACAD_FIELDLIST" in the root dictionary, follows them. Setting a field on an object in the
// database makes the list on demand and enters the field; a field set on another field becomes its
// child and stays out of the list. Other tests write and read the list through in-memory filers,
// or prepare it for saving to older versions. SetUp registers the field and service classes if
// they are missing, and TearDown unregisters just those.
class FieldList : public ObjModelTest {
protected:
  void SetUp() override {
    ObjModelTest::SetUp();
    // The object model's start-up registers the list; the field is the
    // text library's.
    ASSERT_TRUE(QeDbFieldList::desc());
    if (!QeDbField::desc()) {
      qeFieldsInitClasses();
      startedFields = true;
    }
    if (!QeDbXrecord::desc()) {
      qedbServicesInitClasses();
      startedServices = true;
    }
  }
  void TearDown() override {
    // The base fixture goes first, so that the classes are unregistered only after its teardown
    // has run.
    ObjModelTest::TearDown();
    if (startedServices) qedbServicesUninitClasses();
    if (startedFields) qeFieldsUninitClasses();
  }
  // Both flags are true only if SetUp did the registration itself; classes that were already
  // registered are left for whoever started them.
  bool startedServices = false;
  bool startedFields = false;
  // Gives a null pointer both when the root dictionary has no entry and when the entry is of
  // another class; an id that cannot be opened in the given mode throws.
  QeDbFieldListPtr openList(int mode = QeDb::kForRead) {
    const QeDbObjectId id = root->getIdAt(u"ACAD_FIELDLIST");
    if (id.isNull()) return QeDbFieldListPtr();
    QeDbObjectPtr object = id.openObjectOrThrow(mode);
    return QeDbFieldListPtr(dynamic_cast<QeDbFieldList*>(object.get()));
  }
  QeDbFieldPtr newField() { return QeDbField::createObject(); }
};

TEST_F(FieldList, RegisteredUnderTheFileName) {
  EXPECT_EQ(QeDbFieldList::desc()->className(), QeString(u"AcDbFieldList"));
  EXPECT_EQ(QeDbFieldList::desc()->dxfClassName(), QeString(u"FIELDLIST"));
  QeDbFieldListPtr list = QeDbFieldList::createObject();
  EXPECT_EQ(list->fieldCount(), 0);
}

TEST_F(FieldList, SetFieldListsResidentFieldsAndRemoveFieldUnlistsThem) {
  QeSmartPtr<ObjThing> thing = addThing();
  // No list exists until the first field is set.
  EXPECT_TRUE(root->getIdAt(u"ACAD_FIELDLIST").isNull());
  QeDbFieldPtr first = newField(), second = newField();
  const QeDbObjectId firstId = thing->setField(u"TEXT", first.get());
  const QeDbObjectId secondId = thing->setField(u"OTHER", second.get());
  first.release();
  second.release();
  ASSERT_FALSE(firstId.isNull());
  {
    // The block closes the list again before removeField has to change it.
    QeDbFieldListPtr list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->fieldCount(), 2);
    EXPECT_EQ(list->fieldAt(0), firstId);
    EXPECT_EQ(list->fieldAt(1), secondId);
  }
  // A null id is refused before anything is touched, so the list still has two entries.
  EXPECT_EQ(thing->removeField(QeDbObjectId()), eQeInvalidInput);
  EXPECT_EQ(openList()->fieldCount(), 2);
  EXPECT_EQ(thing->removeField(firstId), 0);
  EXPECT_FALSE(openList()->contains(firstId));
  EXPECT_EQ(thing->removeFieldByName(u"OTHER"), 0);
  EXPECT_EQ(openList()->fieldCount(), 0);
  EXPECT_TRUE(thing->fieldDictionaryId().isNull());  // the last one took "ACAD_FIELD"
}

TEST_F(FieldList, FieldsSetBeforeAddingAreFoundAfterwards) {
  QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
  // The object knows its database but has not been added, so it has no id yet.
  loose->impl()->setDatabase(db.get());
  QeDbFieldPtr field = newField();
  // The null id is no failure: the object holds the field, and addObject below brings the field
  // into the database with it, which gives it an id.
  EXPECT_TRUE(loose->setField(u"TEXT", field.get()).isNull());
  EXPECT_TRUE(loose->hasFields());
  db->addObject(loose.get());
  EXPECT_TRUE(loose->hasFields());
  EXPECT_EQ(loose->getFieldId(u"TEXT"), field->objectId());
  EXPECT_FALSE(field->objectId().isNull());
}

TEST_F(FieldList, AFieldHoldsItsFieldsAsChildren) {
  QeDbFieldPtr parent = newField();
  const QeDbObjectId parentId = db->addObject(parent.get());
  QeDbFieldPtr child = newField();
  const QeDbObjectId childId = parent->setField(u"ANY", child.get());
  ASSERT_FALSE(childId.isNull());
  EXPECT_EQ(parent->childCount(), 1);
  EXPECT_EQ(parent->childId(0), childId);
  EXPECT_EQ(child->ownerId(), parentId);
  // The parent keeps the child in its own child array, so neither an extension dictionary nor a
  // field list is made.
  EXPECT_TRUE(parent->extensionDictionaryId().isNull());
  EXPECT_TRUE(root->getIdAt(u"ACAD_FIELDLIST").isNull());
  child.release();
  EXPECT_EQ(parent->removeField(childId), 0);
  EXPECT_EQ(parent->childCount(), 0);
  // Removal clears the child's owner but does not erase it: the id can still be opened.
  EXPECT_TRUE(childId.openObjectOrThrow(QeDb::kForRead)->ownerId().isNull());
  EXPECT_TRUE(parent->childId(0).isNull());  // out of range: null, no error
}

TEST_F(FieldList, AddingTwiceListsOnceButFilesKeepWhatTheyList) {
  QeSmartPtr<ObjThing> a = addThing(), b = addThing();
  QeDbFieldListPtr list = QeDbFieldList::createObject();
  db->addObject(list.get());
  list->addField(a->objectId());
  // The second call with the same id is ignored, so three calls leave two entries.
  list->addField(a->objectId());
  list->addField(b->objectId());
  EXPECT_EQ(list->fieldCount(), 2);

  // In-process DWG form: count, flag, ids.
  list->listImpl()->m_fieldIds.append(a->objectId());
  list->listImpl()->m_flag = true;
  QeStaticRxObject<QeDbCopyFiler> copy(db.get());
  list->writeDwgFields(&copy);
  copy.rewind();
  QeDbFieldListPtr back = QeDbFieldList::createObject();
  back->readDwgFields(&copy);
  // The list was a, b and then a again, appended past addField. Reading keeps all three, since it
  // does not look for duplicates.
  EXPECT_EQ(back->fieldCount(), 3);
  EXPECT_EQ(back->fieldAt(2), a->objectId());
  EXPECT_TRUE(back->listImpl()->m_flag);

  // A count beyond the data is damage, not an allocation.
  QeStaticRxObject<QeDbCopyFiler> damaged(db.get());
  QeSmartPtr<ObjThing> plain = addThing();
  // The qualified call writes the base object's part alone, so that the reader gets past it and
  // meets the bad count where the list's own data begins.
  plain->QeDbObject::writeDwgFields(&damaged);
  // The largest 32-bit count, with no ids after it: the read must run into the end of the data
  // instead of reserving room for 2147483647 ids.
  damaged.wrInt32(0x7FFFFFFF);
  damaged.wrBool(false);
  damaged.rewind();
  EXPECT_EQ(errorCode([&] { QeDbFieldList::createObject()->readDwgFields(&damaged); }), eQeEndOfFile);
}

TEST_F(FieldList, DxfFormIsAnIdSetResolvedByHandle) {
  QeSmartPtr<ObjThing> a = addThing(), b = addThing();
  QeDbFieldListPtr list = QeDbFieldList::createObject();
  db->addObject(list.get());
  list->addField(a->objectId());
  list->addField(b->objectId());
  QeStaticRxObject<MemoryDxfFiler> out;
  out.db = db.get();
  list->writeDxfFields(&out);
  std::vector<int> codes;
  for (const DxfGroup& g : out.groups) codes.push_back(g.code);
  ASSERT_GE(codes.size(), 5u);
  // Only the last five groups are compared, because the base object writes its own before them:
  // marker, count 2, one handle for each id, and the closing marker.
  EXPECT_EQ(std::vector<int>(codes.end() - 5, codes.end()), (std::vector<int>{100, 90, 330, 330, 100}));

  // 90 says 3, two handles follow, one of them unknown: the count is not
  // compared and the unknown handle is dropped.
  QeStaticRxObject<MemoryDxfFiler> in;
  in.db = db.get();
  in.add(100, QeString(u"AcDbIdSet"));
  in.add(90, std::int64_t{3});
  in.add(330, a->handle().toString());
  in.add(330, QeString(u"FFFFF"));
  in.add(330, b->handle().toString());
  in.add(100, QeString(u"AcDbFieldList"));
  QeDbFieldListPtr read = QeDbFieldList::createObject();
  db->addObject(read.get());
  EXPECT_EQ(read->readDxfFields(&in), 0);
  // The closing marker is consumed too; the read stops at the end of the input.
  EXPECT_EQ(in.pos, in.groups.size());
  ASSERT_EQ(read->fieldCount(), 2);
  EXPECT_EQ(read->fieldAt(0), a->objectId());
  EXPECT_EQ(read->fieldAt(1), b->objectId());

  // Without its subclass marker the list reads nothing.
  QeStaticRxObject<MemoryDxfFiler> other;
  other.db = db.get();
  other.add(100, QeString(u"AcDbSomething"));
  QeDbFieldListPtr untouched = QeDbFieldList::createObject();
  EXPECT_EQ(untouched->readDxfFields(&other), 0);
  // The foreign marker is left unread for the caller, and the result is 0, not an error.
  EXPECT_EQ(other.pos, 0u);
}

TEST_F(FieldList, ExtensionXrecordIsMadeOnceAndReplacesOtherEntries) {
  QeSmartPtr<ObjThing> thing = addThing();
  // Makes the extension dictionary as well, as the thing has none yet.
  QeDbXrecordPtr first = thing->openExtensionXrecord(u"ACAD_XREC_ROUNDTRIP");
  ASSERT_TRUE(first);
  const QeDbObjectId dictionary = thing->extensionDictionaryId();
  const QeDbObjectId firstId = first->objectId();
  first.release();
  QeDbXrecordPtr again = thing->openExtensionXrecord(u"ACAD_XREC_ROUNDTRIP", 2);
  EXPECT_EQ(again->objectId(), firstId);
  // The style passed in is applied to an xrecord that already exists. One made by the call keeps
  // the default, so the 3 passed further down ends as 1.
  EXPECT_EQ(again->mergeStyle(), 2);
  EXPECT_EQ(thing->extensionDictionaryId(), dictionary);
  again.release();
  // An entry of another class under the key gives way to a new xrecord.
  {
    QeSmartPtr<ObjThing> squatter = addThing();
    QeDbObjectPtr d = dictionary.openObjectOrThrow(QeDb::kForWrite);
    static_cast<ObjDictionary*>(d.get())->putByName(u"KEY", squatter.get());
  }
  QeDbXrecordPtr made = thing->openExtensionXrecord(u"KEY", 3);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->mergeStyle(), 1);  // a new one has the default
  QeDbObjectPtr d = dictionary.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(static_cast<ObjDictionary*>(d.get())->getIdAt(u"KEY"), made->objectId());
}

}  // namespace

// Files before version 24 know no fields: a save for release 2000 takes the
// list's entry out of the dictionary (the list stays), one for release 14
// erases the list; a check of release 14 without a file, and any later
// release, keep both.
// A host that may keep fields in older files.
class FieldSavingHost : public LayoutsHost {
public:
  // Switched for each case by the loop below.
  bool keep = false;
  bool fieldSaveFlag() override { return keep; }
};

// Stands in for the file readers' proxy data service.
class NoProxyData : public QeDbProxyDwgService {
public:
  void captureData(const QeDbObject*, QeProxyStuff*) override {}
};

// The list and its fields go into an older file only when the host keeps
// fields there; for an R13/R14 file a kept list becomes a proxy.
TEST_F(FieldList, OlderFilesLoseTheListAsTheyLoseFields) {
  QeStaticRxObject<FieldSavingHost> host;
  db->setAppServices(&host);
  const bool startedProxies = !QeDbProxyObject::desc();
  if (startedProxies) qedbProxyInitClasses();
  NoProxyData proxyData;
  qedbSetProxyDwgService(&proxyData);
  // The first three members are input, the rest is what must be found afterwards. For kAC1014 with
  // 1 and nothing kept, the list is erased but its entry stays, so listed and erased are both
  // true. With 0 in the same version, or for kAC1015, the entry goes and the list stays alive. For
  // kAC1009 the entries go whatever the host says.
  const struct {
    int version;
    int saveArg;
    bool keep;
    bool listed;
    bool erased;
    bool proxy;
    bool fieldListed;
  } cases[] = {
      {QeDbVersion::kAC1018, 1, false, true, false, false, true},
      {QeDbVersion::kAC1015, 1, false, false, false, false, false},
      {QeDbVersion::kAC1014, 1, false, true, true, false, false},
      {QeDbVersion::kAC1014, 0, false, false, false, false, false},
      {QeDbVersion::kAC1009, 1, false, false, false, false, false},
      {QeDbVersion::kAC1015, 1, true, true, false, false, true},
      {QeDbVersion::kAC1014, 1, true, true, false, true, true},
      {QeDbVersion::kAC1014, 0, true, true, false, false, true},
      {QeDbVersion::kAC1009, 1, true, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.saveArg) + (c.keep ? " kept" : ""));
    host.keep = c.keep;
    QeSmartPtr<ObjThing> thing = addThing();
    QeDbFieldPtr field = newField();
    const QeDbObjectId fieldId = thing->setField(u"TEXT", field.get());
    // Fetched while the thing is still open; the dictionary is looked at after the save steps.
    const QeDbObjectId fieldDictionaryId = thing->fieldDictionaryId();
    // Field and thing are let go so that the loop below can open the field for write.
    field.release();
    thing.release();
    const QeDbObjectId listId = root->getIdAt(u"ACAD_FIELDLIST");
    ASSERT_FALSE(listId.isNull());
    for (const QeDbObjectId& id : {fieldId, listId}) {
      QeDbObjectPtr object;
      ASSERT_EQ(id.openObject(object, QeDb::kForWrite), 0);
      object->impl()->saveRoundTripData(object.get(), c.saveArg, c.version);
    }
    EXPECT_EQ(!root->getIdAt(u"ACAD_FIELDLIST").isNull(), c.listed);
    EXPECT_EQ(listId.isErased(), c.erased);
    // Taken from the stub instead of being opened, because in one case the list is erased by now.
    EXPECT_EQ(qedbProxyStuff(dynamic_cast<QeDbObject*>(listId.stub()->object())) != nullptr, c.proxy);
    {
      QeDbObjectPtr fields = fieldDictionaryId.openObjectOrThrow(QeDb::kForRead);
      EXPECT_EQ(!static_cast<ObjDictionary*>(fields.get())->getIdAt(u"TEXT").isNull(), c.fieldListed);
    }
    // The next case starts without a list.
    if (c.listed) {
      QeDbObjectPtr dictionary = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
      static_cast<ObjDictionary*>(dictionary.get())->remove(u"ACAD_FIELDLIST");
    }
    // Taking the entry out does not erase the list itself, so a list that is still alive is erased
    // separately.
    if (!listId.isErased()) listId.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  }
  // The service and the host are locals of this test, so both are unhooked before they go out of
  // scope; the database lives on until TearDown.
  qedbSetProxyDwgService(nullptr);
  if (startedProxies) qedbProxyUninitClasses();
  db->setAppServices(nullptr);
}
