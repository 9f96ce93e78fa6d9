// The common part of every object in DWG and DXF, the extension dictionary,
// ownership and the audit of the common part.

#include <gtest/gtest.h>

#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeAuditInfo.h"
#include "database/entities/QeDbBlockReference.h"
#include "tests/database/core/ObjectModelTestSupport.h"

using namespace QeDbObjectFlags;

namespace {

// Sends the common part of an object (owner, reactors, extension dictionary, extended data)
// through memory filers for DWG, DXF and undo, and checks what is written, read back or refused.
// Readers are fed by hand with values in the order the object expects, so a missing or extra value
// would shift everything behind it. Other tests cover the life of the extension dictionary, the
// audit, and the write and undo checks that follow a read or an addition.
class ObjFiling : public ObjModelTest {};

// Keeps the groups in written order, so one comparison checks both which codes appear and where.
std::vector<int> codes(const MemoryDxfFiler& filer) {
  std::vector<int> out;
  for (const DxfGroup& g : filer.groups) out.push_back(g.code);
  return out;
}

TEST_F(ObjFiling, DxfCommonGroupsOnlyForWhatTheObjectHas) {
  QeSmartPtr<ObjThing> owner = addThing();
  QeSmartPtr<ObjThing> thing = addThing(0, owner->objectId());
  QeStaticRxObject<MemoryDxfFiler> plain;
  thing->writeDxfFields(&plain);
  // Just the handle (5) and the owner (330): without reactors or an extension dictionary no braced
  // group is written.
  EXPECT_EQ(codes(plain), std::vector<int>({5, 330}));

  thing->addPersistentReactor(owner->objectId());
  thing->createExtensionDictionary();
  QeStaticRxObject<MemoryDxfFiler> full;
  thing->writeDxfFields(&full);
  // The handle comes first, then the reactors as 102, 330, 102, the extension dictionary as 102,
  // 360, 102, and last the owner as 330. The opening strings are therefore groups 1 and 4.
  EXPECT_EQ(codes(full), std::vector<int>({5, 102, 330, 102, 102, 360, 102, 330}));
  EXPECT_EQ(std::get<QeString>(full.groups[1].value), QeString(u"{ACAD_REACTORS"));
  EXPECT_EQ(std::get<QeString>(full.groups[4].value), QeString(u"{ACAD_XDICTIONARY"));

  // Nothing for an object outside a database.
  QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
  QeStaticRxObject<MemoryDxfFiler> none;
  loose->writeDxfFields(&none);
  EXPECT_TRUE(none.groups.empty());
}

// Lets a test write short names such as A where a file has handles: the group's text is looked up
// in ids, and an unknown name gives a null id.
class IdDxfFiler : public MemoryDxfFiler {
public:
  std::map<std::u16string, QeDbObjectId> ids;
  QeDbObjectId rdObjectId() override {
    auto it = ids.find(std::u16string(std::get<QeString>(current().value).view()));
    return it == ids.end() ? QeDbObjectId() : it->second;
  }
};

TEST_F(ObjFiling, DxfCommonGroupsAreReadBack) {
  QeSmartPtr<ObjThing> owner = addThing();
  QeSmartPtr<ObjThing> listener = addThing();
  QeSmartPtr<ObjThing> dictionary = addThing();
  QeStaticRxObject<IdDxfFiler> in;
  in.ids[u"A"] = owner->objectId();
  in.ids[u"B"] = listener->objectId();
  in.ids[u"C"] = dictionary->objectId();
  in.add(5, QeString(u"1F"));
  in.add(102, QeString(u"{ACAD_REACTORS"));
  in.add(330, QeString(u"B"));
  in.add(330, QeString(u"none"));  // null ids are dropped from files
  in.add(102, QeString(u"}"));
  in.add(102, QeString(u"{ACAD_XDICTIONARY"));
  in.add(360, QeString(u"C"));
  in.add(102, QeString(u"}"));
  // A braced group of another application has to be skipped whole; its 330 must become neither a
  // second reactor nor the owner.
  in.add(102, QeString(u"{OTHER_APP"));
  in.add(330, QeString(u"B"));
  in.add(102, QeString(u"}"));
  // Outside the braces a 330 means the owner, so the same code is read by its place.
  in.add(330, QeString(u"A"));
  in.add(100, QeString(u"AcDbThing"));
  QeSmartPtr<ObjThing> thing = addThing();
  EXPECT_EQ(thing->readDxfFields(&in), 0);
  EXPECT_EQ(thing->getPersistentReactors().length(), 1u);
  EXPECT_TRUE(thing->hasPersistentReactor(listener->objectId()));
  EXPECT_EQ(thing->impl()->extensionDictionary(), dictionary->objectId());
  EXPECT_EQ(thing->ownerId(), owner->objectId());
  // Reading stops in front of the subclass marker without consuming it.
  EXPECT_EQ(in.nextItem(), 100);  // the class's own data are left to it
}

TEST_F(ObjFiling, DwgExtensionDictionaryCostsOneBitWhenMissingAfterR2000) {
  QeSmartPtr<ObjThing> thing = addThing();
  struct Case {
    int version;
    size_t commonBytes;  // owner, reactor count, extension dictionary
  };
  // The owner takes 8 bytes and the reactor count 4. Version 23 then writes a null dictionary id
  // in full, 20 bytes together; version 25 writes a bool instead, which is a whole byte in this
  // filer, giving 13; version 31 adds one more byte for 14.
  const Case cases[] = {{23, 8 + 4 + 8}, {25, 8 + 4 + 1}, {31, 8 + 4 + 1 + 1}};
  for (const Case& c : cases) {
    QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
    filer.setVersion(c.version, 0);
    // The qualified call writes the base part alone, leaving out what ObjThing adds.
    thing->QeDbObject::writeDwgFields(&filer);
    EXPECT_EQ(filer.bytes().size(), c.commonBytes) << c.version;
  }
}

TEST_F(ObjFiling, ReactorListsFromFilesLoseNullIdsButUndoKeepsThem) {
  QeSmartPtr<ObjThing> listener = addThing();
  for (int type : {QeDbFilerType::kFile, QeDbFilerType::kUndo}) {
    QeStaticRxObject<QeDbCopyFiler> filer(db.get(), type);
    // Undo data start with a flags byte that file data lack; without it the reader would take the
    // owner's first byte for the flags.
    if (type == QeDbFilerType::kUndo) filer.wrUInt8(0);
    filer.wrSoftPointerId(QeDbObjectId());  // owner
    filer.wrInt32(3);
    filer.wrSoftPointerId(listener->objectId());
    filer.wrSoftPointerId(QeDbObjectId());
    filer.wrSoftPointerId(listener->objectId());
    filer.wrBool(true);  // no extension dictionary
    filer.wrBool(false);
    filer.rewind();
    QeSmartPtr<ObjThing> thing = addThing();
    thing->QeDbObject::readDwgFields(&filer);
    // Three ids are stored, the middle one null: a file read keeps 2, an undo read all 3. The
    // listener listed twice counts twice in both.
    EXPECT_EQ(thing->getPersistentReactors().length(), type == QeDbFilerType::kFile ? 2u : 3u);
  }
  // A count that the data cannot hold is damage.
  QeStaticRxObject<QeDbCopyFiler> bad(db.get(), QeDbFilerType::kFile);
  bad.wrSoftPointerId(QeDbObjectId());
  // The largest 32-bit count with no ids behind it: the read must end with an error rather than
  // trust the number.
  bad.wrInt32(0x7FFFFFFF);
  bad.rewind();
  QeSmartPtr<ObjThing> thing = addThing();
  EXPECT_EQ(errorCode([&] { thing->QeDbObject::readDwgFields(&bad); }), eQeEndOfFile);
}

TEST_F(ObjFiling, UndoFlagsByteRestoresErasedAndAppendToggle) {
  db->setUndoMark();
  QeSmartPtr<ObjThing> thing = addThing();
  QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kUndo);
  // The value 3 sets the two lowest bits, and the checks below expect two results from it: erased
  // and the append toggle.
  filer.wrUInt8(3);
  filer.wrSoftPointerId(QeDbObjectId());
  filer.wrInt32(0);
  filer.wrBool(true);
  filer.wrBool(false);
  filer.rewind();
  thing->QeDbObject::readDwgFields(&filer);
  EXPECT_TRUE(thing->isErased());
  EXPECT_TRUE(thing->impl()->isFlagSet(kEraseTogglesAppend));
}

TEST_F(ObjFiling, CopyThroughACopyFilerKeepsDataAndXData) {
  regApp(u"ACAD");
  QeSmartPtr<ObjThing> source = addThing(17);
  // A chain of extended data opens with the application name under 1001, and its values follow; so
  // the integer is found one step behind the head below.
  QeResBufPtr chain = QeResBuf::newString(1001, u"ACAD");
  chain->setNext(QeResBuf::newInt16(1070, 4).get());
  source->setExtendedData(chain.get());
  QeSmartPtr<ObjThing> target = addThing();
  target->assignFrom(source.get());
  EXPECT_EQ(target->value, 17);
  EXPECT_EQ(target->xdataFor(u"ACAD")->nextPtr()->getInt16(), 4);
}

TEST_F(ObjFiling, ExtensionDictionaryIsMadeOnceAndReleasedWhenEmpty) {
  QeSmartPtr<ObjThing> thing = addThing();
  EXPECT_TRUE(thing->releaseEmptyExtensionDictionary());  // none: nothing to do
  // Set beforehand to show that creating the dictionary does not lose the flag.
  thing->impl()->setFlags(kGraphicsModified);
  thing->createExtensionDictionary();
  const QeDbObjectId dictionary = thing->extensionDictionaryId();
  ASSERT_FALSE(dictionary.isNull());
  EXPECT_TRUE(thing->isGraphicsModified());
  thing->createExtensionDictionary();
  EXPECT_EQ(thing->extensionDictionaryId(), dictionary);
  {
    QeDbObjectPtr opened = dictionary.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(opened->ownerId(), thing->objectId());
  }
  QeSmartPtr<ObjThing> entry = addThing();
  {
    // Opened in a scope of its own, so the dictionary is closed again before the object is asked
    // to release it.
    QeSmartPtr<ObjDictionary> d(static_cast<ObjDictionary*>(dictionary.openObjectOrThrow(QeDb::kForWrite).detach()),
                                kQeAdoptRef);
    d->putByName(u"KEY", entry.get());
  }
  // One entry is enough to keep the dictionary; false says that it was not released.
  EXPECT_FALSE(thing->releaseEmptyExtensionDictionary());
  {
    QeSmartPtr<ObjDictionary> d(static_cast<ObjDictionary*>(dictionary.openObjectOrThrow(QeDb::kForWrite).detach()),
                                kQeAdoptRef);
    d->remove(QeString(u"KEY"));
  }
  db->setUndoMark();  // keep the erased dictionary in the database
  EXPECT_TRUE(thing->releaseEmptyExtensionDictionary());
  EXPECT_TRUE(thing->extensionDictionaryId().isNull());
  // An erased dictionary is brought back rather than replaced.
  thing->createExtensionDictionary();
  // The same id as before the release shows that the old dictionary is back in use.
  EXPECT_EQ(thing->extensionDictionaryId(), dictionary);

  QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
  EXPECT_EQ(errorCode([&] { loose->createExtensionDictionary(); }), 122);
}

TEST_F(ObjFiling, OwnerNeedsAStub) {
  QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
  // A loose object has no stub, so even a null owner is refused.
  EXPECT_EQ(errorCode([&] { loose->setOwnerId(QeDbObjectId()); }), 138);
}

TEST_F(ObjFiling, AuditClearsABadExtensionDictionaryAndDeadReactors) {
  QeSmartPtr<ObjThing> thing = addThing();
  QeSmartPtr<ObjThing> notADictionary = addThing();
  thing->impl()->setExtensionDictionary(notADictionary->objectId());
  // Asks for the id of a handle that no object in this test was given, so the reactor leads
  // nowhere.
  const QeDbObjectId dead = db->objectIdOfHandle(QeDbHandle(0x999), true);
  thing->addPersistentReactor(dead);
  thing->addPersistentReactor(QeDbObjectId());  // null ids are passed over
  struct Case {
    bool fixing;
    int found;
    int fixed;
  };
  // The first pass only reports, so the second finds the same 2 errors, the wrong dictionary and
  // the dead reactor, and fixes both.
  for (const Case& c : {Case{false, 2, 0}, Case{true, 2, 2}}) {
    QeAuditInfo audit;
    audit.setFixing(c.fixing);
    thing->audit(&audit);
    EXPECT_EQ(audit.numErrors(), c.found);
    EXPECT_EQ(audit.numFixes(), c.fixed);
  }
  EXPECT_TRUE(thing->impl()->extensionDictionary().isNull());
  // The null reactor is still in the list: it was neither counted as an error nor removed.
  EXPECT_EQ(thing->getPersistentReactors().length(), 1u);
  // The named objects dictionary is nobody's extension dictionary.
  thing->impl()->setExtensionDictionary(db->namedObjectsDictionaryId());
  QeAuditInfo again;
  thing->audit(&again);
  // This audit was not set to fix, and the entry is an error although it does lead to a
  // dictionary.
  EXPECT_EQ(again.numErrors(), 1);
}

TEST_F(ObjFiling, ReadDxfTakesTheFieldsThenTheXData) {
  regApp(u"ACAD");
  QeStaticRxObject<IdDxfFiler> in;
  in.db = db.get();
  in.add(5, QeString(u"2A"));
  in.add(330, QeString(u"none"));
  in.add(100, QeString(u"AcDbThing"));
  in.add(40, 1.0);  // class data the base leaves alone
  in.add(1001, QeString(u"ACAD"));
  in.add(1070, std::int64_t(8));
  // Group 0 opens the next record; the read has to stop there and leave it to the caller, as the
  // last check shows.
  in.add(0, QeString(u"NEXT"));
  QeSmartPtr<ObjThing> thing = addThing();
  EXPECT_EQ(thing->readDxf(&in), 0);
  QeResBufPtr chain = thing->xdataFor(u"ACAD");
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->nextPtr()->getInt16(), 8);
  EXPECT_EQ(in.nextItem(), 0);
}

// A read, or an addition, answers its own later write checks from its first
// one; once it ends (a read whole or refused) the object's checks ask
// everything again: a change in a transaction after it is undone by the
// abort, and a read-open object refuses a change.
class RefusingDxfFiler : public IdDxfFiler {
public:
  // Throws in the middle of the common groups, so a read can be broken off after it has begun.
  QeDbObjectId rdObjectId() override {
    if (std::get<QeString>(current().value) == QeString(u"bad")) throw QeError(eQeInvalidInput);
    return IdDxfFiler::rdObjectId();
  }
};

TEST_F(ObjFiling, ChecksAfterAReadOrAnAdditionAskEverythingAgain) {
  // A follower (an attribute after its reference) is added and read in one step.
  enum class Step { kAdded, kRead, kDamagedRead, kFollower };
  for (const Step step : {Step::kAdded, Step::kRead, Step::kDamagedRead, Step::kFollower}) {
    SCOPED_TRACE(step == Step::kAdded      ? "addition"
                 : step == Step::kRead     ? "whole record"
                 : step == Step::kFollower ? "follower"
                                           : "damaged record");
    QeSmartPtr<ObjThing> owner = addThing();
    // A follower starts out null because qedbLoadDxfFollower makes the object itself.
    QeSmartPtr<ObjThing> thing = step == Step::kFollower ? nullptr : addThing(0, owner->objectId());
    if (step != Step::kAdded) {
      QeStaticRxObject<RefusingDxfFiler> in;
      in.db = db.get();
      in.ids[u"A"] = owner->objectId();
      in.add(5, QeString(u"2A"));
      in.add(330, QeString(step == Step::kDamagedRead ? u"bad" : u"A"));
      in.add(100, QeString(u"AcDbThing"));
      in.add(0, QeString(u"NEXT"));
      if (step == Step::kFollower) {
        const QeDbObjectPtr loaded = qedbLoadDxfFollower(&in, db.get(), ObjThing::desc());
        thing = loaded.get();
        ASSERT_TRUE(thing);
        EXPECT_EQ(thing->ownerId(), owner->objectId());
      } else {
        // errorCode gives 0 when nothing is thrown, so a whole read passes both checks; a damaged
        // one leaves through the exception before readDxf returns a value.
        EXPECT_EQ(errorCode([&] { EXPECT_EQ(thing->readDxf(&in), 0); }),
                  step == Step::kDamagedRead ? eQeInvalidInput : 0);
      }
    }

    // Written straight to the member, past setValue, so this 3 is the starting value that the
    // abort must bring back.
    thing->value = 3;
    db->startTransaction();
    thing->setValue(7);
    db->abortTransaction();
    // If the write check still relied on the earlier answer, the change would go unrecorded and
    // the value would stay 7.
    EXPECT_EQ(thing->value, 3);

    const QeDbObjectId id = thing->objectId();
    // Closed first, so that the object can be opened again for reading alone.
    thing.release();
    QeSmartPtr<ObjThing> reading = open(id, QeDb::kForRead);
    EXPECT_EQ(errorCode([&] { reading->setValue(8); }), eQeNotOpenForWrite);
    // The transaction installed an undo filer: the next step is again one
    // that records nothing.
    db->setUndoFilerObject(nullptr);
  }
}

TEST_F(ObjFiling, DxfWriteRefusesModifiedObjectsAndWritesEachOnce) {
  QeSmartPtr<ObjThing> thing = addThing();
  QeStaticRxObject<MemoryDxfFiler> out;
  // addThing returns the object still open and modified, and in that state writing is refused.
  EXPECT_EQ(errorCode([&] { thing->writeDxf(&out); }), 91);
  const QeDbObjectId id = thing->objectId();
  thing.release();
  thing = open(id, QeDb::kForRead);
  thing->writeDxf(&out);
  ASSERT_FALSE(out.groups.empty());
  EXPECT_EQ(out.groups[0].code, 0);
  EXPECT_EQ(std::get<QeString>(out.groups[0].value), QeString(u"OBJTHING"));
  const size_t written = out.groups.size();
  thing->writeDxf(&out);
  // The same filer gets no further groups from the second call, so an object reached twice in one
  // output appears once.
  EXPECT_EQ(out.groups.size(), written);
}

}  // namespace
