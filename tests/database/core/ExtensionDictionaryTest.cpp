// The object base's round-trip steps, open-mode and erased-bit helpers, and
// the extension dictionary brought back after it was erased.

#include <gtest/gtest.h>

#include "database/core/QeDbRoundTripRecords.h"
#include "tests/database/core/ObjectModelTestSupport.h"
#include "tests/database/tables/TablesTestSupport.h"

using namespace QeDbObjectFlags;

namespace {

// Drives the save and load preparation, the open-mode and erased bits, and the creation of
// extension dictionaries, on objects in a test database. The tests call the implementation object
// through impl() and read the outcome from stub flags, object flags or the extension dictionary's
// id. Tests that erase something set an undo mark first, so that createExtensionDictionary still
// finds the erased object behind the stored id. The last test uses the tables fixture with a real
// QeDbDictionary.
class ObjFollowup : public ObjModelTest {
protected:
  // A thing with an extension dictionary; returns the dictionary's id.
  QeDbObjectId withDictionary(QeSmartPtr<ObjThing>& thing) {
    // The thing has to be in a database first: on a loose one createExtensionDictionary fails with
    // 122.
    thing = addThing();
    thing->createExtensionDictionary();
    return thing->extensionDictionaryId();
  }
};

TEST_F(ObjFollowup, RestorePassesToTheExtensionDictionaryAfterALoadOnly) {
  struct Case {
    int version;
    bool reached;
  };
  const Case cases[] = {{16, false}, {21, true}, {QeDbVersion::kAC1015, true}};
  for (const Case& c : cases) {
    // A new thing for each case, so that a flag set on one dictionary's stub cannot satisfy the
    // next case.
    QeSmartPtr<ObjThing> thing;
    const QeDbObjectId dictionary = withDictionary(thing);
    thing->restoreAfterLoad(1, c.version);
    EXPECT_EQ(dictionary.stub()->hasFlag(QeDbStubFlags::kRoundTripRestored), c.reached) << c.version;
    EXPECT_EQ(thing->extensionDictionaryId(), dictionary) << c.version;
  }
}

TEST_F(ObjFollowup, RestoreClearsAnExtensionDictionaryIdOfAnotherClass) {
  QeSmartPtr<ObjThing> thing = addThing();
  QeSmartPtr<ObjThing> notADictionary = addThing();
  // Setting the id through impl() puts a plain thing where a dictionary belongs.
  thing->impl()->setExtensionDictionary(notADictionary->objectId());
  notADictionary.release();
  // The wrong id is cleared although the first argument is 0 here, not 1 as in the test above.
  thing->restoreAfterLoad(0, QeDbVersion::kAC1015);
  EXPECT_TRUE(thing->impl()->extensionDictionary().isNull());
}

TEST_F(ObjFollowup, SavePreparationReachesTheExtensionDictionaryOnce) {
  QeSmartPtr<ObjThing> thing;
  const QeDbObjectId dictionary = withDictionary(thing);
  thing->impl()->saveRoundTripData(thing.get(), 0, QeDbVersion::kAC1015);
  EXPECT_TRUE(thing->impl()->stub()->hasFlag(QeDbStubFlags::kPreparedForSave));
  // Only the thing was named in the call; its preparation marked the dictionary's stub as well.
  EXPECT_TRUE(dictionary.stub()->hasFlag(QeDbStubFlags::kPreparedForSave));
  // A second call for the same save leaves everything as it is.
  thing->impl()->saveRoundTripData(thing.get(), 0, QeDbVersion::kAC1015);
  EXPECT_EQ(thing->extensionDictionaryId(), dictionary);
}

TEST_F(ObjFollowup, OpenModeOutsideTheKnownValuesChangesNothing) {
  for (const int mode : {QeDb::kForRead, QeDb::kForWrite, QeDb::kForNotify}) {
    QeSmartPtr<ObjThing> thing(new ObjThing(), kQeAdoptRef);
    thing->impl()->setOpenMode(QeDb::kNotOpen);
    thing->impl()->setOpenMode(mode);
    // With kModified set as well, the comparison of the whole flag word also catches an unknown
    // mode that clears a flag instead of changing the open mode.
    thing->impl()->setFlags(kModified);
    const std::uint32_t before = thing->impl()->flags();
    for (const int other : {5, -2, 3}) {
      thing->impl()->setOpenMode(other);
      EXPECT_EQ(thing->impl()->flags(), before) << mode << " " << other;
    }
    thing->impl()->setOpenMode(QeDb::kNotOpen);
    EXPECT_EQ(thing->impl()->openMode(), QeDb::kNotOpen) << mode;
    EXPECT_EQ(thing->impl()->flags() & kClosedClearMask, 0u) << mode;
  }
}

TEST_F(ObjFollowup, ErasedFlagIsTheStubsBit) {
  QeSmartPtr<ObjThing> thing = addThing();
  QeDbStub* stub = thing->impl()->stub();
  EXPECT_EQ(thing->impl()->setErasedFlag(true), stub);
  EXPECT_TRUE(stub->hasFlag(QeDbStubFlags::kErased));
  EXPECT_TRUE(thing->isErased());
  EXPECT_EQ(thing->impl()->setErasedFlag(false), stub);
  EXPECT_FALSE(stub->hasFlag(QeDbStubFlags::kErasedMask));

  // An object that was never added has no stub, so there is no bit to set and null comes back.
  QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
  EXPECT_EQ(loose->impl()->setErasedFlag(true), nullptr);
}

TEST_F(ObjFollowup, ExtensionDictionaryChecksAndHardOwnership) {
  QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
  EXPECT_EQ(errorCode([&] { loose->createExtensionDictionary(); }), 122);

  const QeDbObjectId id = addThing()->objectId();
  {
    QeSmartPtr<ObjThing> reader = open(id, QeDb::kForRead);
    // There is no dictionary yet, so the call would have to change the thing, and a thing open for
    // read refuses that.
    EXPECT_EQ(errorCode([&] { reader->createExtensionDictionary(); }), eQeNotOpenForWrite);
  }
  QeSmartPtr<ObjThing> thing = open(id);
  thing->createExtensionDictionary();
  const QeDbObjectId dictionary = thing->extensionDictionaryId();
  thing.release();
  // A dictionary made this way owns its entries hard from the start.
  EXPECT_TRUE(static_cast<ObjDictionary*>(dictionary.openObjectOrThrow(QeDb::kForRead).get())->hard);
  // A live dictionary needs no write access.
  QeSmartPtr<ObjThing> reader = open(id, QeDb::kForRead);
  EXPECT_EQ(errorCode([&] { reader->createExtensionDictionary(); }), 0);
  EXPECT_EQ(reader->extensionDictionaryId(), dictionary);
}

TEST_F(ObjFollowup, AnErasedObjectOfAnotherClassIsReplacedByADictionary) {
  QeSmartPtr<ObjThing> thing = addThing();
  QeSmartPtr<ObjThing> stray = addThing(0, thing->objectId());
  thing->impl()->setExtensionDictionary(stray->objectId());
  db->setUndoMark();  // keep the erased object in the database
  ASSERT_EQ(stray->setErased(true), 0);
  const QeDbObjectId strayId = stray->objectId();
  stray.release();
  thing->createExtensionDictionary();
  const QeDbObjectId made = thing->extensionDictionaryId();
  ASSERT_FALSE(made.isNull());
  // The erased object is no dictionary, so it is not revived: a new dictionary with a new id takes
  // its place and the stray stays erased. An erased dictionary keeps its id, as the last test
  // shows.
  EXPECT_NE(made, strayId);
  EXPECT_TRUE(strayId.isErased());
}

// The real dictionary: revived under its id, without its old entries.
using ObjFollowupTables = TablesTest;

TEST_F(ObjFollowupTables, AnErasedExtensionDictionaryComesBackEmptyUnderItsId) {
  QeSmartPtr<QeDbLayerTableRecord> layer = addLayer(u"Walls");
  layer->createExtensionDictionary();
  const QeDbObjectId dictionaryId = layer->extensionDictionaryId();
  ASSERT_FALSE(dictionaryId.isNull());
  {
    QeDbDictionaryPtr dictionary = QeDbDictionary::cast(dictionaryId.openObjectOrThrow(QeDb::kForWrite).get());
    EXPECT_TRUE(qedbDictionaryIsTreatAsHard(dictionary.get()));
    QeSmartPtr<QeDbPlaceHolder> entry = QeDbPlaceHolder::createObject();
    dictionary->putByName(u"KEY", entry.get());
    // Turned off before the erase, so that the check after the revival proves the flag was set
    // again and not merely left over.
    qedbDictionarySetTreatAsHard(dictionary.get(), false);
    db->setUndoMark();  // keep the erased dictionary in the database
    ASSERT_EQ(dictionary->setErased(true), 0);
  }
  // An erased dictionary is reported as a null id, yet the layer still remembers it: the next
  // creation brings back the same id.
  EXPECT_TRUE(layer->extensionDictionaryId().isNull());

  layer->createExtensionDictionary();
  EXPECT_EQ(layer->extensionDictionaryId(), dictionaryId);
  QeDbDictionaryPtr revived = QeDbDictionary::cast(dictionaryId.openObjectOrThrow(QeDb::kForRead).get());
  ASSERT_TRUE(revived);
  EXPECT_FALSE(revived->isErased());
  EXPECT_EQ(revived->entryCount(), 0);
  EXPECT_TRUE(revived->getIdAt(u"KEY").isNull());
  EXPECT_TRUE(qedbDictionaryIsTreatAsHard(revived.get()));
  EXPECT_EQ(revived->ownerId(), layer->objectId());
}

}  // namespace
