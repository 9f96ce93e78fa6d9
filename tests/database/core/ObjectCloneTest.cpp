// Copying, clone hooks, identity hand-over and swap, and fields.

#include <gtest/gtest.h>

#include "database/core/QeDbObjectClone.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbVersion.h"
#include "tests/database/core/ObjectModelTestSupport.h"

using namespace QeDbObjectFlags;

namespace {

// Checks how an object's data or identity passes to another object: by assignment, by cloning or
// moving through an id mapping, by handing over or swapping ids, and through fields kept in a
// dictionary. Cloning runs in a fixed order: the clone is made with a mapping, the mapping fills
// in an id pair, and the clone is then adopted by a dictionary under a key that depends on the
// mapping's context. The identity tests hold both smart pointers and ids, because they check which
// object an id leads to afterwards.
class ObjClone : public ObjModelTest {
protected:
  // The reference given up by detach is adopted by the new pointer, so the count stays balanced.
  // The cast is unchecked: the id must lead to an ObjDictionary.
  QeSmartPtr<ObjDictionary> openDictionary(const QeDbObjectId& id, int mode = QeDb::kForWrite) {
    return QeSmartPtr<ObjDictionary>(static_cast<ObjDictionary*>(id.openObjectOrThrow(mode).detach()), kQeAdoptRef);
  }
  QeDbObjectId newDictionary() {
    QeSmartPtr<ObjDictionary> d(new ObjDictionary(), kQeAdoptRef);
    return db->addObject(d.get());
  }
};

TEST_F(ObjClone, AssignFromChecksItsSource) {
  QeSmartPtr<ObjThing> thing = addThing(3);
  QeSmartPtr<ObjOther> other(new ObjOther(), kQeAdoptRef);
  // A null source gives 20 and a source of another class 39; the value is still 3 afterwards, so a
  // refused assignment leaves the target alone.
  EXPECT_EQ(errorCode([&] { thing->assignFrom(nullptr); }), 20);
  EXPECT_EQ(errorCode([&] { thing->assignFrom(other.get()); }), 39);
  EXPECT_EQ(thing->value, 3);
  // Across databases: eQeWrongDatabase.
  QeDbDatabasePtr second(new QeDbDatabase(), kQeAdoptRef);
  QeSmartPtr<ObjThing> foreign(new ObjThing(), kQeAdoptRef);
  second->addObject(foreign.get());
  EXPECT_EQ(errorCode([&] { thing->assignFrom(foreign.get()); }), 40);
  foreign.release();
  // A loose object takes the source's database.
  QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
  loose->assignFrom(thing.get());
  EXPECT_EQ(loose->value, 3);
  EXPECT_EQ(loose->impl()->database(), db.get());
}

TEST_F(ObjClone, DeepCloneCopiesOnceAndMarksTheCloneUntranslated) {
  QeSmartPtr<ObjThing> source = addThing(9);
  QeDbIdMapping map(db.get(), db.get());
  QeDbObjectPtr clone = source->deepClone(map);
  ASSERT_TRUE(clone);
  EXPECT_EQ(static_cast<ObjThing*>(clone.get())->value, 9);
  EXPECT_TRUE(clone->isUntranslatedClone());
  EXPECT_TRUE(clone->isNewObject());
  // The pair starts with the source id as its key; compute looks that up in the mapping and fills
  // in the clone's id.
  QeDbIdPair pair(source->objectId());
  ASSERT_TRUE(map.compute(pair));
  EXPECT_EQ(pair.value(), clone->objectId());
  EXPECT_FALSE(source->deepClone(map));  // already cloned

  QeDbIdMapping noDestination(nullptr, nullptr);
  // A mapping without a destination database is refused by an exception, unlike the repeated clone
  // above, which just answers null.
  EXPECT_EQ(errorCode([&] { source->deepClone(noDestination); }), 122);
  // Into another database.
  QeDbDatabasePtr second(new QeDbDatabase(), kQeAdoptRef);
  // This mapping keeps its own record of what was cloned, so the copy made through the first one
  // does not block it.
  QeDbIdMapping wblock(db.get(), second.get(), QeDbCloneContext::kAppend);
  QeDbObjectPtr copy = source->wblockClone(wblock);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->impl()->database(), second.get());
  EXPECT_FALSE(source->wblockClone(wblock));
  copy.release();
  clone.release();
}

// Moving keeps the object itself: it changes database and its old id is
// gone for good.
TEST_F(ObjClone, MovingBetweenDatabasesKeepsTheObject) {
  QeSmartPtr<ObjThing> source = addThing(5);
  const QeDbObjectId oldId = source->objectId();
  ObjThing* const object = source.get();
  QeDbDatabasePtr second(new QeDbDatabase(), kQeAdoptRef);
  QeDbIdMapping move(db.get(), second.get(), QeDbCloneContext::kMove);
  QeDbObjectPtr moved = source->wblockClone(move);
  ASSERT_TRUE(moved);
  // The same address shows that no copy was made: the object itself now belongs to the second
  // database.
  EXPECT_EQ(moved.get(), object);
  EXPECT_EQ(moved->impl()->database(), second.get());
  EXPECT_TRUE(moved->isUntranslatedClone());
  // The mapping still answers for the old id, although that id no longer opens anything.
  QeDbIdPair pair(oldId);
  ASSERT_TRUE(move.compute(pair));
  EXPECT_EQ(pair.value(), moved->objectId());
  EXPECT_NE(pair.value(), oldId);
  EXPECT_TRUE(oldId.isErased());
  QeDbObjectPtr reopened;
  EXPECT_NE(oldId.openObject(reopened, QeDb::kForRead), 0);
  EXPECT_EQ(static_cast<ObjThing*>(moved.get())->value, 5);
  // Declared before the second database, this pointer would otherwise outlive the database its
  // object has moved to.
  source.release();
  moved.release();
}

TEST_F(ObjClone, AdoptedClonesAreKeyedByContext) {
  const QeDbObjectId sourceDictionaryId = newDictionary();
  QeSmartPtr<ObjThing> source = addThing();
  QeSmartPtr<ObjThing> anonymous = addThing();
  {
    QeSmartPtr<ObjDictionary> d = openDictionary(sourceDictionaryId);
    // The key in this source dictionary is the name from which the clone's key is built.
    d->putByName(u"STD", source.get());
    d->putByName(u"*A12", anonymous.get());
  }
  QeSmartPtr<ObjRecord<QeDbLayerTableRecord>> context(new ObjRecord<QeDbLayerTableRecord>(), kQeAdoptRef);
  // The context object's name supplies the prefix X in the expected keys.
  context->setName(u"X");
  const QeDbObjectId contextId = db->addObject(context.get());
  context.release();

  struct Case {
    int context;
    bool withContext;
    // A key put into the target beforehand to force a clash; null leaves the target empty.
    const char16_t* existing;
    const char16_t* expected;
  };
  // With context X and key STD, binding would give X$0$STD; that key is taken here, so the number
  // goes up and the clone lands under X$1$STD. Inserting gives X|STD, and appending keeps the
  // plain STD.
  const Case cases[] = {
      {0, false, nullptr, u"STD"},
      {QeDbCloneContext::kBind, true, u"X$0$STD", u"X$1$STD"},
      {QeDbCloneContext::kInsert, true, nullptr, u"X|STD"},
      {QeDbCloneContext::kAppend, true, nullptr, u"STD"},
  };
  for (const Case& c : cases) {
    const QeDbObjectId targetId = newDictionary();
    if (c.existing) {
      QeSmartPtr<ObjThing> filler = addThing();
      openDictionary(targetId)->putByName(c.existing, filler.get());
    }
    // A new mapping for each case: in a shared one the source would count as already cloned and
    // deepClone would answer null.
    QeDbIdMapping map(db.get(), db.get(), c.context);
    if (c.withContext) map.setContextObjectId(contextId);
    QeDbObjectPtr clone = source->deepClone(map);
    QeDbIdPair pair(source->objectId());
    // The pair has to be filled before adoptClone, which receives it together with the mapping.
    map.compute(pair);
    QeSmartPtr<ObjDictionary> target = openDictionary(targetId);
    clone->adoptClone(pair, target.get(), map);
    EXPECT_EQ(target->getIdAt(c.expected), clone->objectId()) << c.context;
    clone.release();
  }
  // An anonymous entry gets a fresh anonymous key.
  QeDbIdMapping map(db.get(), db.get());
  QeDbObjectPtr clone = anonymous->deepClone(map);
  QeDbIdPair pair(anonymous->objectId());
  map.compute(pair);
  const QeDbObjectId targetId = newDictionary();
  QeSmartPtr<ObjDictionary> target = openDictionary(targetId);
  clone->adoptClone(pair, target.get(), map);
  EXPECT_TRUE(target->getIdAt(u"*A12").isNull());
  // The number comes from the target, not from the source key: the target is empty, so *A12
  // becomes *A1.
  EXPECT_EQ(target->getIdAt(u"*A1"), clone->objectId());
  // Only dictionaries adopt.
  EXPECT_EQ(errorCode([&] { clone->adoptClone(pair, source.get(), map); }), 187);
}

TEST_F(ObjClone, HandOverGivesTheIdentityToTheReplacement) {
  QeSmartPtr<ObjThing> listener = addThing();
  QeSmartPtr<ObjThing> owner = addThing();
  QeSmartPtr<ObjThing> ownedObject = addThing();
  QeSmartPtr<ObjThing> thing = addThing(4, owner->objectId());
  const QeDbObjectId id = thing->objectId();
  const QeDbHandle handle = thing->handle();
  thing->addPersistentReactor(listener->objectId());
  thing->owned = ownedObject->objectId();
  QeSmartPtr<ObjThing> replacement(new ObjThing(), kQeAdoptRef);
  // Both objects name the same owned object, so its owner can be checked against the id that
  // changes hands.
  replacement->owned = ownedObject->objectId();
  thing->handOverIdentity(replacement.get());
  // The giver ends up as a loose, new object: no stub, no reactors. Handle, owner and reactors are
  // now the replacement's.
  EXPECT_TRUE(thing->impl()->stub() == nullptr);
  EXPECT_TRUE(thing->isNewObject());
  EXPECT_EQ(thing->getPersistentReactors().length(), 0u);
  EXPECT_EQ(id.stub()->object(), static_cast<QeRxObject*>(replacement.get()));
  EXPECT_EQ(replacement->handle(), handle);
  EXPECT_EQ(replacement->ownerId(), owner->objectId());
  EXPECT_TRUE(replacement->hasPersistentReactor(listener->objectId()));
  EXPECT_EQ(ownedObject->ownerId(), id);  // owned objects follow the id
  // Errors: the giver must be resident, the replacement not.
  QeSmartPtr<ObjThing> another(new ObjThing(), kQeAdoptRef);
  // After the hand-over thing is no longer resident and fails as the giver; owner still is and
  // fails as a replacement.
  EXPECT_EQ(errorCode([&] { thing->handOverIdentity(another.get()); }), 44);
  EXPECT_EQ(errorCode([&] { replacement->handOverIdentity(owner.get()); }), 44);
}

// In files of release 14 and older another object of the database stands
// in for it; the new object it also answers gives way to that one.
class StandInThing : public ObjThing {
public:
  QeDbObjectId standIn;
  // Above kAC1014 there is no replacement and standInId stays as the caller passed it. Otherwise
  // both an id and a fresh ObjOther are answered, which makes the caller choose between them.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool&) const override {
    if (version > QeDbVersion::kAC1014) return QeDbObjectPtr();
    standInId = standIn;
    return QeDbObjectPtr(new ObjOther(), kQeAdoptRef);
  }
};

TEST_F(ObjClone, AStandInAlreadyInTheDatabaseTakesTheIdOfWhatItReplacesForAnOlderVersion) {
  QeSmartPtr<ObjThing> listener = addThing();
  QeSmartPtr<ObjThing> owner = addThing();
  QeSmartPtr<ObjThing> standIn = addThing(9);
  const QeDbObjectId standInId = standIn->objectId();
  const QeDbObjectId standInOwner = standIn->ownerId();
  standIn.release();
  QeSmartPtr<StandInThing> thing(new StandInThing(), kQeAdoptRef);
  thing->value = 4;
  thing->standIn = standInId;
  const QeDbObjectId id = db->addObject(thing.get(), owner->objectId());
  thing->addPersistentReactor(listener->objectId());

  QeDbObjectId given;
  bool exchange = true;
  // For the newer version neither an object nor an id comes back, so nothing would be exchanged.
  EXPECT_FALSE(thing->replacementForVersion(QeDbVersion::kAC1015, given, exchange));
  EXPECT_TRUE(given.isNull());
  qedbSaveRoundTripBase(thing.get(), 0, QeDbVersion::kAC1014);
  EXPECT_EQ(valueOf(id), 9);  // the id the file writes leads to the stand-in
  EXPECT_EQ(thing->objectId(), standInId);
  EXPECT_EQ(thing->ownerId(), standInOwner);
  EXPECT_EQ(thing->getPersistentReactors().length(), 0u);
  {
    QeSmartPtr<ObjThing> written = open(id);
    EXPECT_EQ(written->ownerId(), owner->objectId());
    EXPECT_TRUE(written->hasPersistentReactor(listener->objectId()));
  }
  // Prepared again through either id, nothing moves back.
  qedbSaveRoundTripBase(thing.get(), 0, QeDbVersion::kAC1014);
  thing.release();
  // A second exchange would have turned these around, to 4 under id and 9 under standInId.
  EXPECT_EQ(valueOf(id), 9);
  EXPECT_EQ(valueOf(standInId), 4);
}

TEST_F(ObjClone, UndoingAHandOverBringsBackTheFormerClass) {
  QeSmartPtr<ObjThing> thing = addThing(6);
  const QeDbObjectId id = thing->objectId();
  thing.release();
  // The mark is set after the object was added and closed, so undo takes back the hand-over but
  // not the object.
  db->setUndoMark();
  thing = open(id);
  QeSmartPtr<ObjOther> replacement(new ObjOther(), kQeAdoptRef);
  thing->handOverIdentity(replacement.get());
  // Both objects are closed before the undo, which has to put an ObjThing back where an ObjOther
  // now stands.
  thing.release();
  replacement.release();
  EXPECT_EQ(id.stub()->object()->classDescriptor(), ObjOther::desc());
  db->undo();
  ASSERT_EQ(id.stub()->object()->classDescriptor(), ObjThing::desc());
  EXPECT_EQ(valueOf(id), 6);
}

TEST_F(ObjClone, SwapTwiceRestoresBothIds) {
  db->setUndoMark();
  QeSmartPtr<ObjThing> a = addThing(1);
  QeSmartPtr<ObjThing> b = addThing(2);
  const QeDbObjectId idA = a->objectId();
  const QeDbObjectId idB = b->objectId();
  QeSmartPtr<ObjThing> child = addThing(0, idA);
  a->owned = child->objectId();
  // a goes from idA to idB and b takes idA in exchange; the child named in a's owned member is
  // then owned by idB.
  a->swapIdentityWith(idB);
  EXPECT_EQ(a->objectId(), idB);
  EXPECT_EQ(b->objectId(), idA);
  EXPECT_EQ(idA.stub()->object(), static_cast<QeRxObject*>(b.get()));
  EXPECT_EQ(child->ownerId(), idB);  // owned objects follow their owner
  // a sits under idB now, so swapping with idA is the way back.
  a->swapIdentityWith(idA);
  EXPECT_EQ(a->objectId(), idA);
  EXPECT_EQ(b->objectId(), idB);
  EXPECT_EQ(child->ownerId(), idA);

  // Untranslated clones keep the owners of what they own.
  a->impl()->setFlags(kUntranslatedClone);
  b->impl()->setFlags(kUntranslatedClone);
  a->swapIdentityWith(idB);
  // a has moved to idB once more, but with both objects flagged the child's owner stays idA, which
  // is now b's id.
  EXPECT_EQ(child->ownerId(), idA);

  QeDbDatabasePtr second(new QeDbDatabase(), kQeAdoptRef);
  QeSmartPtr<ObjThing> foreign(new ObjThing(), kQeAdoptRef);
  const QeDbObjectId foreignId = second->addObject(foreign.get());
  EXPECT_EQ(errorCode([&] { a->swapIdentityWith(foreignId); }), 40);
  // A null id is refused with a code of its own, different from the one for an id of another
  // database.
  EXPECT_EQ(errorCode([&] { a->swapIdentityWith(QeDbObjectId()); }), 122);
  foreign.release();
}

TEST_F(ObjClone, FieldsLiveInTheExtensionDictionary) {
  QeSmartPtr<ObjThing> thing = addThing();
  QeSmartPtr<ObjThing> first(new ObjThing(), kQeAdoptRef);
  QeSmartPtr<ObjThing> second(new ObjThing(), kQeAdoptRef);
  EXPECT_FALSE(thing->hasFields());
  const QeDbObjectId firstId = thing->setField(u"TEXT", first.get());
  ASSERT_FALSE(firstId.isNull());
  // The second field must go into this same dictionary rather than into a new one.
  const QeDbObjectId fields = thing->fieldDictionaryId();
  thing->setField(u"OTHER", second.get());
  EXPECT_EQ(thing->fieldDictionaryId(), fields);
  EXPECT_EQ(openDictionary(fields, QeDb::kForRead)->hard, true);
  // The key is found whatever its case: TEXT was stored, text is asked for.
  EXPECT_EQ(thing->getFieldId(u"text"), firstId);
  EXPECT_EQ(thing->getField(u"TEXT").get(), static_cast<QeDbObject*>(first.get()));
  // Removal reports a null id through its return value; it does not throw as setField does.
  EXPECT_EQ(thing->removeField(QeDbObjectId()), eQeInvalidInput);
  EXPECT_EQ(thing->removeFieldByName(u"TEXT"), 0);
  // OTHER is still there, so removing one field must leave the dictionary in place.
  EXPECT_TRUE(thing->hasFields());
  EXPECT_EQ(thing->removeFieldByName(u"OTHER"), 0);
  EXPECT_FALSE(thing->hasFields());  // the empty "ACAD_FIELD" entry went too
  first.release();
  second.release();
}

TEST_F(ObjClone, FieldsOfALooseObjectMoveInWhenItIsAdded) {
  QeSmartPtr<ObjThing> thing(new ObjThing(), kQeAdoptRef);
  QeSmartPtr<ObjThing> field(new ObjThing(), kQeAdoptRef);
  EXPECT_EQ(errorCode([&] { thing->setField(u"F", field.get()); }), 122);  // no database known
  thing->impl()->setDatabase(db.get());
  // Knowing a database is enough to take a field, but the object is not resident yet, so there is
  // no id to return; the field is kept with the object.
  EXPECT_TRUE(thing->setField(u"F", field.get()).isNull());
  EXPECT_TRUE(thing->hasFields());
  EXPECT_EQ(thing->getField(u"F").get(), static_cast<QeDbObject*>(field.get()));
  // Cleared again so that addObject gets an object belonging to no database.
  thing->impl()->setDatabase(nullptr);
  db->addObject(thing.get());
  // Adding the object makes the field dictionary and turns the held field into a resident one
  // owned by that dictionary.
  EXPECT_FALSE(thing->fieldDictionaryId().isNull());
  EXPECT_FALSE(thing->getFieldId(u"F").isNull());
  EXPECT_EQ(field->ownerId(), thing->fieldDictionaryId());
}

}  // namespace
