// The id map, its iterator, the clone filers, the translation step and the
// deep-clone and wblock-clone drivers.

#include <gtest/gtest.h>

#include "database/core/QeDbIdMapping.h"
#include "kernel/QeRuntime.h"
#include "tests/database/core/ObjectModelTestSupport.h"

using namespace QeDbObjectFlags;

namespace {

// An object with one reference of each kind the clone filers tell apart.
class ObjLinks : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(ObjLinks)
public:
  ObjLinks() : QeDbObject(new QeDbObjectImpl()) {}
  // Tells objects apart after cloning: a clone carries its source's number, so the chain test can
  // count 0, 1, 2 and on along the clones.
  int value = 0;
  // One id per reference kind. A deep clone follows both owned ids and leaves pointers to uncloned
  // objects alone; a wblock clone follows hardOwned and hardPointer and drops softOwned.
  QeDbObjectId softOwned, hardOwned, hardPointer, softPointer;
  // Must read in the very order writeDwgFields writes. An in-process filer stores an id as a bare
  // pointer, so two swapped reads would raise nothing and put the ids into the wrong members.
  void readDwgFields(QeDbDwgFiler* filer) override {
    QeDbObject::readDwgFields(filer);
    value = filer->rdInt32();
    softOwned = filer->rdSoftOwnershipId();
    hardOwned = filer->rdHardOwnershipId();
    hardPointer = filer->rdHardPointerId();
    softPointer = filer->rdSoftPointerId();
  }
  // The kind of write call, not the member's name, tells a clone filer whether to follow the id.
  // Writing hardOwned through a pointer call would leave the child uncloned.
  void writeDwgFields(QeDbDwgFiler* filer) const override {
    QeDbObject::writeDwgFields(filer);
    filer->wrInt32(value);
    filer->wrSoftOwnershipId(softOwned);
    filer->wrHardOwnershipId(hardOwned);
    filer->wrHardPointerId(hardPointer);
    filer->wrSoftPointerId(softPointer);
  }
};

}  // namespace

// The unnamed namespace is closed before this macro and opened again after it, so the definitions
// it expands to stand at global scope.
QE_RX_DEFINE_MEMBERS(ObjLinks, QeDbObject, u"ObjLinks", objCreate<ObjLinks>)

namespace {

// Turns each clone notification into one word in the test's log, so that a whole operation can be
// compared with a literal such as begin, xlation, end.
class EventRecorder : public QeRxEventReactor {
public:
  // Borrowed from the fixture and used unchecked by the handlers below. It has to be set before
  // the recorder is added to an editor.
  EventLog* log = nullptr;
  void beginWblockObjects(QeDbDatabase*, QeDbIdMapping&) override { log->push_back("beginWblock"); }
  void beginDeepClone(QeDbDatabase*, QeDbIdMapping&) override { log->push_back("begin"); }
  void beginDeepCloneXlation(QeDbIdMapping&) override { log->push_back("xlation"); }
  void abortDeepClone(QeDbIdMapping&) override { log->push_back("abort"); }
  void endDeepClone(QeDbIdMapping&) override { log->push_back("end"); }
};

// Adds to the object-model fixture an editor that reports clone events, the ObjLinks class and, on
// request, a second database to clone into.
class IdMapping : public ObjModelTest {
protected:
  // The base goes first because it provides the database. ObjLinks is registered before a test can
  // make or clone one.
  void SetUp() override {
    ObjModelTest::SetUp();
    ObjLinks::rxInit();
    editor = QeRxObjectImpl<QeEditorImpl, QeRxEventImpl>::createObject();
    GetRootDictionary()->storeByKey(QeString(u"QeRxEvent"), editor.get());
    recorder.log = &log;
    editor->addReactor(&recorder);
  }
  // Undoes SetUp from the editor back to the base. The reactor comes off while the editor is still
  // held, and the second database goes before ObjLinks is unregistered, since wblock tests leave
  // clones of that class in it.
  void TearDown() override {
    editor->removeReactor(&recorder);
    GetRootDictionary()->removeByKey(QeString(u"QeRxEvent"));
    editor.release();
    second.release();
    ObjLinks::rxUninit();
    ObjModelTest::TearDown();
  }

  // A second database with the same tables and root dictionary.
  QeDbDatabase* secondDatabase() {
    // The fixture member owns the database and callers get a borrowed pointer, valid until
    // TearDown. Another call in the same test would replace the database and leave the earlier
    // pointer dangling.
    second = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
    // The held pointer takes over the reference from new and drops it when the lambda ends, so
    // after that the object lives by the database's hold on it.
    auto make = [&](QeDbObject* object, QeDbDatabase::FixedId slot) {
      QeDbObjectPtr held(object, kQeAdoptRef);
      second->setFixedId(slot, second->addObject(object));
    };
    make(new ObjTable<QeDbRegAppTable>(), QeDbDatabase::kRegAppTable);
    make(new ObjTable<QeDbLayerTable>(), QeDbDatabase::kLayerTable);
    make(new ObjDictionary(), QeDbDatabase::kNamedObjectsDictionary);
    return second.get();
  }

  // With a name the dictionary is stored in the root dictionary, which places it under an owner.
  // Without one it is just added to the database, with no owner passed.
  QeDbObjectId newDictionary(QeDbDatabase* in, const char16_t* nameInRoot = nullptr) {
    QeSmartPtr<ObjDictionary> d(new ObjDictionary(), kQeAdoptRef);
    if (nameInRoot) {
      QeDbObjectPtr rootObject = in->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
      // The cast is unchecked: it relies on the root dictionary being an ObjDictionary, as
      // secondDatabase makes it.
      return static_cast<ObjDictionary*>(rootObject.get())->putByName(nameInRoot, d.get());
    }
    return in->addObject(d.get());
  }
  // detach gives up the reference of the opened pointer and kQeAdoptRef takes it over, so the
  // count stays balanced across the change of type. The id must name an ObjDictionary, as nothing
  // checks the cast.
  QeSmartPtr<ObjDictionary> dictionary(const QeDbObjectId& id, int mode = QeDb::kForRead) {
    return QeSmartPtr<ObjDictionary>(static_cast<ObjDictionary*>(id.openObjectOrThrow(mode).detach()), kQeAdoptRef);
  }
  // Works as dictionary() does, but passes true as a second argument when opening.
  // ClonesWithoutPlaceAreErased reads through it a clone that has lost its owner.
  QeSmartPtr<ObjLinks> links(const QeDbObjectId& id, int mode = QeDb::kForRead) {
    return QeSmartPtr<ObjLinks>(static_cast<ObjLinks*>(id.openObjectOrThrow(mode, true).detach()), kQeAdoptRef);
  }
  // A new ObjLinks stored in the dictionary under the name.
  QeDbObjectId addLinks(const QeDbObjectId& dictionaryId, const char16_t* name, int value) {
    QeSmartPtr<ObjLinks> object(new ObjLinks(), kQeAdoptRef);
    object->value = value;
    return dictionary(dictionaryId, QeDb::kForWrite)->putByName(name, object.get());
  }
  // A new ObjLinks owned by the owner (not in any container).
  QeDbObjectId addOwned(QeDbDatabase* in, const QeDbObjectId& owner, int value) {
    QeSmartPtr<ObjLinks> object(new ObjLinks(), kQeAdoptRef);
    object->value = value;
    // This records the owner in the child, not the child in the owner. A test must also set
    // softOwned or hardOwned on the owner, since the filers follow the ids the owner writes.
    return in->addObject(object.get(), owner);
  }
  // Gives null in two cases: the map has no pair for the id, or the pair's value is null. A test
  // that must tell them apart calls compute itself.
  QeDbObjectId cloneOf(const QeDbIdMapping& map, const QeDbObjectId& id) {
    QeDbIdPair pair(id);
    return map.compute(pair) ? pair.value() : QeDbObjectId();
  }

  QeSmartPtr<QeRxEventImpl> editor;
  QeStaticRxObject<EventRecorder> recorder;
  QeDbDatabasePtr second;
};

TEST_F(IdMapping, PairsAreKeptReplacedAndDeleted) {
  QeSmartPtr<ObjThing> a = addThing(1), b = addThing(2), c = addThing(3);
  const QeDbObjectId ida = a->objectId(), idb = b->objectId(), idc = c->objectId();
  QeDbIdMapping map;
  EXPECT_EQ(map.deepCloneContext(), QeDbCloneContext::kDeepClone);
  EXPECT_EQ(map.duplicateRecordCloning(), 1);
  // A null key is refused with an error and leaves nothing listed, whereas a null value is
  // accepted further down.
  EXPECT_EQ(errorCode([&] { map.assign(QeDbIdPair(QeDbObjectId(), ida, true)); }), 21);
  EXPECT_EQ(map.listedCount(), 0);

  // The last two arguments are the cloned and the owner-translated flag, in that order. Four
  // assignments over three keys leave three listed entries.
  map.assign(QeDbIdPair(ida, idb, true, false));
  map.assign(QeDbIdPair(idb, QeDbObjectId(), false, true));
  map.assign(QeDbIdPair(idc, ida, false, false));
  map.assign(QeDbIdPair(ida, idc, false, true));  // replaces, stays first
  // A pair made from a key alone serves as the question; compute fills in the value and both
  // flags.
  QeDbIdPair pair(ida);
  ASSERT_TRUE(map.compute(pair));
  EXPECT_EQ(pair.value(), idc);
  EXPECT_FALSE(pair.isCloned());
  EXPECT_TRUE(pair.isOwnerXlated());
  QeDbIdPair nullValue(idb);
  ASSERT_TRUE(map.compute(nullValue));
  EXPECT_TRUE(nullValue.value().isNull());
  EXPECT_EQ(map.listedCount(), 3);

  // Lists the keys in iteration order, which the checks below depend on as much as on the keys
  // themselves.
  auto keys = [&] {
    std::vector<QeDbObjectId> seen;
    for (QeDbIdMappingIterPtr it = map.makeIterator(); !it->done(); it->next()) {
      QeDbIdPair p;
      EXPECT_TRUE(it->getMap(p));
      seen.push_back(p.key());
    }
    return seen;
  };
  EXPECT_EQ(keys(), (std::vector<QeDbObjectId>{ida, idb, idc}));
  // The first deletion reports that it removed something, the second that nothing was there.
  EXPECT_TRUE(map.del(QeDbIdPair(idb)));
  EXPECT_FALSE(map.del(QeDbIdPair(idb)));
  EXPECT_FALSE(map.compute(nullValue));
  EXPECT_EQ(keys(), (std::vector<QeDbObjectId>{ida, idc}));
  // A deleted key keeps its position. After the deletion the order is ida, idc; assigning idb
  // again gives ida, idb, idc and not ida, idc, idb.
  map.assign(QeDbIdPair(idb, ida, true));  // back at its first place
  EXPECT_EQ(keys(), (std::vector<QeDbObjectId>{ida, idb, idc}));
  EXPECT_EQ(map.pairCount(), 3);
  // Asking for a null key is a plain miss, unlike assigning one, which raises.
  EXPECT_FALSE(map.compute(pair = QeDbIdPair(QeDbObjectId())));
}

// The pairs live in each map, not on the source stubs: an attached
// external drawing keeps the map of its last resolve while the next one is
// filled over the same objects, and the clone steps assign keys while they
// iterate. Neither map nor iterator disturbs another, and the stubs stay
// as they were.
TEST_F(IdMapping, MapsAndIteratorsOverOneSourceKeepTheirOwnState) {
  QeSmartPtr<ObjThing> a = addThing(1), b = addThing(2), c = addThing(3);
  const QeDbObjectId ida = a->objectId(), idb = b->objectId(), idc = c->objectId();
  // Taken before any map has seen the object, so a mark left on the stub by assign, compute or del
  // would show in the comparison below.
  const std::uint32_t flagsBefore = ida.stub()->flags();
  QeDbIdMappingPtr kept = QeDbIdMapping::createObject();
  kept->assign(QeDbIdPair(ida, idb, true, false));
  {
    QeDbIdMapping next;
    // The same key as in the kept map, but with another value and both flags the other way round,
    // so a mix-up of the two maps shows in every part of the pair.
    next.assign(QeDbIdPair(ida, idc, false, true));
    QeDbIdPair pair(ida);
    ASSERT_TRUE(kept->compute(pair));
    EXPECT_EQ(pair.value(), idb);
    EXPECT_TRUE(pair.isCloned());
    // The pair still holds the answer of the kept map. compute goes by its key and overwrites the
    // rest, so idb gives way to idc.
    EXPECT_TRUE(next.compute(pair));
    EXPECT_EQ(pair.value(), idc);
    EXPECT_TRUE(pair.isOwnerXlated());
    EXPECT_TRUE(next.del(QeDbIdPair(ida)));
    EXPECT_TRUE(kept->compute(pair = QeDbIdPair(ida)));
  }
  QeDbIdPair pair(ida);
  ASSERT_TRUE(kept->compute(pair));
  EXPECT_EQ(pair.value(), idb);
  EXPECT_EQ(ida.stub()->flags(), flagsBefore);

  // A key assigned during an iteration is met by it later; a second
  // iterator meanwhile keeps its own place.
  std::vector<QeDbObjectId> seen, inner;
  // The map starts with ida alone. On meeting it the body adds idc and runs an inner iterator to
  // its end; the outer one must then still advance to idc. Adding only at ida keeps this to one
  // insertion.
  for (QeDbIdMappingIterPtr it = kept->makeIterator(); !it->done(); it->next()) {
    QeDbIdPair p;
    ASSERT_TRUE(it->getMap(p));
    seen.push_back(p.key());
    if (p.key() == ida) {
      kept->assign(QeDbIdPair(idc, ida, true));
      for (QeDbIdMappingIterPtr other = kept->makeIterator(); !other->done(); other->next()) {
        QeDbIdPair q;
        ASSERT_TRUE(other->getMap(q));
        inner.push_back(q.key());
      }
    }
  }
  EXPECT_EQ(seen, (std::vector<QeDbObjectId>{ida, idc}));
  EXPECT_EQ(inner, (std::vector<QeDbObjectId>{ida, idc}));
}

TEST_F(IdMapping, EmptyIteratorIsDoneAndRefusesNext) {
  QeDbIdMappingPtr map = QeDbIdMapping::createObject();
  EXPECT_EQ(map->referenceCount(), 1);
  QeDbIdMappingIterPtr it = map->makeIterator();
  EXPECT_TRUE(it->done());
  QeDbIdPair pair;
  EXPECT_FALSE(it->getMap(pair));
  // Stepping past the end is an error and not a no-op, so a loop has to ask done() before it calls
  // next().
  EXPECT_EQ(errorCode([&] { it->next(); }), 145);
  // By class: the general implementation; its iterator is a class of its
  // own that cannot be made by name.
  QeRxObjectPtr made = QeDbIdMapping::desc()->newInstance();
  ASSERT_TRUE(made);
  // The instance was asked of the QeDbIdMapping descriptor, yet its own descriptor is that of the
  // implementation class.
  EXPECT_EQ(made->classDescriptor(), QeDbIdMappingImpl::desc());
  EXPECT_EQ(it->classDescriptor()->className(), QeString(u"QeDbIdMappingIterImpl"));
  EXPECT_TRUE(it->classDescriptor()->inheritsFrom(QeDbIdMappingIter::desc()));
  EXPECT_FALSE(it->classDescriptor()->constructorFunction());
}

TEST_F(IdMapping, DestinationFallsBackToTheSource) {
  QeDbIdMapping map(db.get());
  // While no destination is set, destDb answers the source. Code that must know whether one was
  // set has to use destDbAsSet, which answers null here.
  EXPECT_EQ(map.destDb(), db.get());
  EXPECT_EQ(map.destDbAsSet(), nullptr);
  map.setDestDb(secondDatabase());
  EXPECT_EQ(map.destDb(), second.get());
  EXPECT_EQ(map.origDb(), db.get());
}

TEST_F(IdMapping, DeepCloneFollowsOwnershipAndTranslatesIds) {
  const QeDbObjectId sourceDict = newDictionary(db.get());
  const QeDbObjectId targetDict = newDictionary(db.get());
  // In the same dictionary as the primary object, but neither listed for cloning nor owned by it,
  // so it must stay without a clone.
  const QeDbObjectId outside = addLinks(sourceDict, u"OUT", 7);
  const QeDbObjectId primary = addLinks(sourceDict, u"P", 1);
  const QeDbObjectId softChild = addOwned(db.get(), primary, 2);
  const QeDbObjectId hardChild = addOwned(db.get(), primary, 3);
  {
    QeSmartPtr<ObjLinks> p = links(primary, QeDb::kForWrite);
    p->softOwned = softChild;
    p->hardOwned = hardChild;
    p->hardPointer = outside;
    // Points at an object that is itself cloned through hardOwned. This is the case where a
    // pointer must move to the clone, against hardPointer, whose target stays as it is.
    p->softPointer = hardChild;
  }
  QeDbIdMapping map;
  QeDbObjectIdArray ids;
  ids.append(primary);
  qedbDeepCloneObjects(db.get(), ids, targetDict, map);
  EXPECT_EQ(log, (EventLog{"begin", "xlation", "end"}));
  EXPECT_EQ(db->numActiveTransactions(), 0);

  const QeDbObjectId clone = cloneOf(map, primary);
  ASSERT_FALSE(clone.isNull());
  // The clone enters the target dictionary under the key its source had, although the caller
  // passed no name.
  EXPECT_EQ(dictionary(targetDict)->getIdAt(u"P"), clone);
  QeSmartPtr<ObjLinks> c = links(clone);
  EXPECT_EQ(c->value, 1);
  EXPECT_FALSE(c->isUntranslatedClone());
  EXPECT_EQ(c->ownerId(), targetDict);
  // Owned objects are cloned and owned by the clone; pointers keep their target.
  EXPECT_EQ(c->softOwned, cloneOf(map, softChild));
  EXPECT_EQ(c->hardOwned, cloneOf(map, hardChild));
  // Rules out a map that pairs the child with itself, which the check before would accept.
  EXPECT_NE(c->hardOwned, hardChild);
  EXPECT_EQ(c->hardPointer, outside);
  EXPECT_EQ(c->softPointer, c->hardOwned);
  QeSmartPtr<ObjLinks> child = links(c->hardOwned);
  EXPECT_EQ(child->value, 3);
  EXPECT_EQ(child->ownerId(), clone);
  EXPECT_FALSE(child->isUntranslatedClone());
  EXPECT_EQ(links(c->softOwned)->ownerId(), clone);
  EXPECT_TRUE(cloneOf(map, outside).isNull());
  // The source is untouched.
  EXPECT_EQ(links(primary)->hardOwned, hardChild);

  // The same object again into the same map: no second clone.
  c.release();
  child.release();
  // The map still pairs the primary object with its first clone, so this run must reuse that pair.
  // A second clone would show as a changed value or another dictionary entry.
  qedbDeepCloneObjects(db.get(), ids, targetDict, map);
  EXPECT_EQ(cloneOf(map, primary), clone);
  EXPECT_EQ(dictionary(targetDict)->entryCount(), 1);
}

TEST_F(IdMapping, DeepCloneRefusesBadArguments) {
  QeDbDatabase* other = secondDatabase();
  const QeDbObjectId otherDict = newDictionary(other);
  const QeDbObjectId target = newDictionary(db.get());
  // Stays empty for all cases, so an error can come from the other arguments alone and not from an
  // object being cloned.
  QeDbObjectIdArray ids;
  // One refused call: a label for the failure message, the call itself, which may prepare its map
  // first, and the error code expected.
  struct Case {
    const char* what;
    std::function<void(QeDbIdMapping&)> call;
    int code;
  };
  const Case cases[] = {
      {"null owner", [&](QeDbIdMapping& m) { qedbDeepCloneObjects(db.get(), ids, QeDbObjectId(), m); }, 188},
      {"foreign owner", [&](QeDbIdMapping& m) { qedbDeepCloneObjects(db.get(), ids, otherDict, m); }, 40},
      {"map of another source",
       [&](QeDbIdMapping& m) {
         m.setOrigDb(other);
         qedbDeepCloneObjects(db.get(), ids, target, m);
       },
       40},
      {"wblock null owner", [&](QeDbIdMapping& m) { qedbWblockCloneObjects(db.get(), ids, QeDbObjectId(), m, 1); }, 188},
      {"wblock owner off the destination",
       [&](QeDbIdMapping& m) {
         m.setDestDb(db.get());
         qedbWblockCloneObjects(db.get(), ids, otherDict, m, 1);
       },
       40},
      {"wblock handling 3", [&](QeDbIdMapping& m) { qedbWblockCloneObjects(db.get(), ids, otherDict, m, 3); }, 5},
      {"wblock handling 0", [&](QeDbIdMapping& m) { qedbWblockCloneObjects(db.get(), ids, otherDict, m, 0); }, 5},
  };
  for (const Case& c : cases) {
    // A fresh map per case, so a pair count of 0 shows that this very call was refused before it
    // entered anything.
    QeDbIdMapping map;
    EXPECT_EQ(errorCode([&] { c.call(map); }), c.code) << c.what;
    EXPECT_EQ(map.pairCount(), 0) << c.what;
  }
  // The arguments are checked before the first notification and before a transaction is opened, so
  // a refused call needs no abort.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(db->numActiveTransactions(), 0);
  // An empty set still opens and closes the operation.
  QeDbIdMapping map;
  qedbDeepCloneObjects(db.get(), ids, target, map);
  EXPECT_EQ(log, (EventLog{"begin", "xlation", "end"}));
}

TEST_F(IdMapping, WblockFollowsHardReferencesIntoTheOtherDatabase) {
  QeDbDatabase* dest = secondDatabase();
  const QeDbObjectId sourceDict = newDictionary(db.get(), u"THINGS");
  const QeDbObjectId targetDict = newDictionary(dest);
  const QeDbObjectId pointed = addLinks(db->namedObjectsDictionaryId(), u"POINTED", 5);
  const QeDbObjectId primary = addLinks(sourceDict, u"P", 1);
  const QeDbObjectId softChild = addOwned(db.get(), primary, 2);
  const QeDbObjectId hardChild = addOwned(db.get(), primary, 3);
  {
    QeSmartPtr<ObjLinks> p = links(primary, QeDb::kForWrite);
    p->softOwned = softChild;
    p->hardOwned = hardChild;
    p->hardPointer = pointed;
  }
  QeDbIdMapping map;
  QeDbObjectIdArray ids;
  ids.append(primary);
  // The destination comes from the owner's database: the map was given none, yet names dest
  // afterwards.
  qedbWblockCloneObjects(db.get(), ids, targetDict, map, QeDbDuplicateRecord::kKeep);
  EXPECT_EQ(log, (EventLog{"begin", "beginWblock", "xlation", "end"}));
  EXPECT_EQ(map.deepCloneContext(), QeDbCloneContext::kWblock);
  EXPECT_EQ(map.origDb(), db.get());
  EXPECT_EQ(map.destDb(), dest);
  // The root dictionaries are mapped onto each other, not cloned.
  EXPECT_EQ(cloneOf(map, db->namedObjectsDictionaryId()), dest->namedObjectsDictionaryId());

  const QeDbObjectId clone = cloneOf(map, primary);
  ASSERT_FALSE(clone.isNull());
  EXPECT_EQ(clone.database(), dest);
  EXPECT_EQ(dictionary(targetDict)->getIdAt(u"P"), clone);
  QeSmartPtr<ObjLinks> c = links(clone);
  // The soft child has no clone to refer to, so the translated id becomes null and does not go on
  // naming an object of the source database.
  EXPECT_TRUE(c->softOwned.isNull());  // not pulled in
  EXPECT_EQ(c->hardOwned.database(), dest);
  EXPECT_EQ(links(c->hardOwned)->ownerId(), clone);
  // The pointed object came along and entered the destination's root.
  ASSERT_EQ(c->hardPointer.database(), dest);
  // Its owner, the source root, is paired with the destination root, so translation had a
  // dictionary to put the clone in, under the old name.
  EXPECT_EQ(dictionary(dest->namedObjectsDictionaryId())->getIdAt(u"POINTED"), c->hardPointer);
  EXPECT_EQ(links(c->hardPointer)->value, 5);
}

TEST_F(IdMapping, ClonesWithoutPlaceAreErased) {
  QeDbDatabase* dest = secondDatabase();
  const QeDbObjectId targetDict = newDictionary(dest);
  const QeDbObjectId looseOwner = newDictionary(db.get());  // neither cloned nor mapped
  const QeDbObjectId pointed = addLinks(looseOwner, u"X", 9);
  const QeDbObjectId primary = addLinks(newDictionary(db.get()), u"P", 1);
  const QeDbObjectId grandChild = addOwned(db.get(), pointed, 4);
  {
    links(primary, QeDb::kForWrite)->hardPointer = pointed;
    // Gives the pointed object a child of its own, to show what becomes of the child's clone when
    // the parent's clone finds no place.
    links(pointed, QeDb::kForWrite)->hardOwned = grandChild;
  }
  QeDbIdMapping map;
  QeDbObjectIdArray ids;
  ids.append(primary);
  qedbWblockCloneObjects(db.get(), ids, targetDict, map, QeDbDuplicateRecord::kKeep);
  const QeDbObjectId pointedClone = cloneOf(map, pointed);
  EXPECT_TRUE(pointedClone.isNull());
  QeDbIdPair pair(pointed);
  // A pair is still there, so the null from cloneOf means a null value and not a missing key. The
  // flags say that no clone remains and that the owner step is done with it.
  ASSERT_TRUE(map.compute(pair));
  EXPECT_FALSE(pair.isCloned());
  EXPECT_TRUE(pair.isOwnerXlated());
  // Its own clone of the grandchild is left without owner.
  const QeDbObjectId grandClone = cloneOf(map, grandChild);
  ASSERT_FALSE(grandClone.isNull());
  EXPECT_TRUE(links(grandClone)->ownerId().isNull());
}

TEST_F(IdMapping, FailureAbortsTheOperation) {
  const QeDbObjectId target = newDictionary(db.get());
  // An owner that is no dictionary cannot adopt: the translation step fails.
  const QeDbObjectId primary = addLinks(newDictionary(db.get()), u"P", 1);
  QeSmartPtr<ObjThing> notADictionary = addThing();
  // Not null and in the right database, so it passes the argument checks. The error comes from the
  // translation step, after cloning has begun, with 187 where a null owner gives 188.
  const QeDbObjectId badOwner = notADictionary->objectId();
  notADictionary.release();
  QeDbIdMapping map;
  QeDbObjectIdArray ids;
  ids.append(primary);
  const int before = static_cast<int>(log.size());
  EXPECT_EQ(errorCode([&] { qedbDeepCloneObjects(db.get(), ids, badOwner, map); }), 187);
  EXPECT_EQ(std::vector<std::string>(log.begin() + before, log.end()),
            (EventLog{"begin", "xlation", "abort"}));
  EXPECT_EQ(db->numActiveTransactions(), 0);
  // The aborted transaction took the clone away again.
  const QeDbObjectId clone = cloneOf(map, primary);
  // The map is not rolled back with the transaction: it still names the clone, though the id no
  // longer opens. After a failure its values must not be used as live objects.
  ASSERT_FALSE(clone.isNull());
  QeDbObjectPtr object;
  EXPECT_NE(clone.openObject(object, QeDb::kForRead), 0);
  (void)target;
}

TEST_F(IdMapping, DeferredTranslationLeavesTheOperationOpen) {
  const QeDbObjectId target = newDictionary(db.get());
  const QeDbObjectId primary = addLinks(newDictionary(db.get()), u"P", 1);
  QeDbIdMapping map;
  QeDbObjectIdArray ids;
  ids.append(primary);
  // The last argument stops the driver after cloning. The caller then has to translate the clones
  // and end the transaction, in that order; until then they count as untranslated and one
  // transaction stays active.
  qedbDeepCloneObjects(db.get(), ids, target, map, true);
  EXPECT_EQ(db->numActiveTransactions(), 1);
  const QeDbObjectId clone = cloneOf(map, primary);
  EXPECT_TRUE(links(clone)->isUntranslatedClone());
  qedbXlateClonedObjects(map);
  db->endTransaction();
  EXPECT_FALSE(links(clone)->isUntranslatedClone());
  EXPECT_EQ(dictionary(target)->getIdAt(u"P"), clone);
}

TEST_F(IdMapping, TranslationKeepsTheGraphicsModifiedBit) {
  const QeDbObjectId primary = addLinks(newDictionary(db.get()), u"P", 1);
  QeDbIdMapping map(db.get(), db.get());
  // Cloned straight from the object, without a driver. The filer can thus be tried on one clone
  // that still awaits translation.
  QeDbObjectPtr clone = links(primary)->deepClone(map);
  ASSERT_TRUE(clone);
  for (bool on : {true, false}) {
    // Marks the clone as untranslated again for each round, since the translation of the round
    // before cleared that mark.
    clone->impl()->setFlags(kUntranslatedClone);
    clone->impl()->setFlag(kGraphicsModified, on);
    QeStaticRxObject<QeDbXlateFilerImpl> xlate(&map, true);
    xlate.translate(clone.get());
    EXPECT_EQ(clone->impl()->isFlagSet(kGraphicsModified), on);
    EXPECT_FALSE(clone->isUntranslatedClone());
  }
}

TEST_F(IdMapping, DeepOwnershipChainsDoNotRecurse) {
  // Each object owns the next; the final step drains one queue.
  const QeDbObjectId target = newDictionary(db.get());
  const QeDbObjectId first = addLinks(newDictionary(db.get()), u"P", 0);
  QeDbObjectId previous = first;
  const int depth = 3000;
  // Each object is owned by the one before it and named in its hardOwned, so cloning the first
  // must reach 3000 objects one below the other.
  for (int i = 1; i < depth; ++i) {
    const QeDbObjectId next = addOwned(db.get(), previous, i);
    links(previous, QeDb::kForWrite)->hardOwned = next;
    previous = next;
  }
  QeDbIdMapping map;
  QeDbObjectIdArray ids;
  ids.append(first);
  qedbDeepCloneObjects(db.get(), ids, target, map);
  // One pair per object of the chain and none besides: the target dictionary gets no pair of its
  // own.
  EXPECT_EQ(map.pairCount(), depth);
  QeDbObjectId walk = cloneOf(map, first);
  int count = 0;
  // The bound on count ends the walk if clones were linked in a ring; count would then reach 3001
  // and fail the final check.
  while (!walk.isNull() && count <= depth) {
    QeSmartPtr<ObjLinks> object = links(walk);
    EXPECT_EQ(object->value, count);
    walk = object->hardOwned;
    ++count;
  }
  EXPECT_EQ(count, depth);
}

TEST_F(IdMapping, CloneFilerGivesItsMap) {
  QeDbIdMapping map(db.get());
  QeSmartPtr<QeDbDeepCloneFiler> deep = map.deepCloneFiler();
  QeSmartPtr<QeDbDeepCloneFiler> wblock = map.wblockCloneFiler();
  EXPECT_EQ(deep->filerType(), QeDbFilerType::kDeepClone);
  EXPECT_EQ(wblock->filerType(), QeDbFilerType::kWblockClone);
  // The same address, not an equal map: the filers refer to the map they were made from, so it has
  // to outlive them.
  EXPECT_EQ(qedbCloneFilerIdMapping(deep.get()), &map);
  EXPECT_EQ(qedbCloneFilerIdMapping(wblock.get()), &map);
  QeStaticRxObject<QeDbCopyFiler> copy(db.get());
  EXPECT_EQ(qedbCloneFilerIdMapping(&copy), nullptr);
}

}  // namespace

namespace {

// Ids and class tags of the in-process filers are whole pointers: a stub or
// descriptor above 4 GiB must come back as itself.
TEST_F(IdMapping, InProcessFilersKeepWholePointers) {
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  QeStaticRxObject<QeDbCopyFiler> copy(db.get());
  copy.wrHardPointerId(id);
  copy.wrClassPtr(ObjThing::desc());
  // Two bare pointers and nothing else, 16 bytes on a 64-bit build. With no tag between them, the
  // reads after rewind must follow the order of the writes.
  EXPECT_EQ(copy.bytes().size(), 2 * sizeof(std::uintptr_t));
  copy.rewind();
  EXPECT_EQ(copy.rdHardPointerId(), id);
  EXPECT_EQ(copy.rdClassPtr(), ObjThing::desc());

  QeDbIdMapping map(db.get());
  QeSmartPtr<QeDbDeepCloneFiler> clone = map.deepCloneFiler();
  clone->wrSoftPointerId(id);
  EXPECT_EQ(clone->bytes().size(), sizeof(std::uintptr_t));

  // A value that does not fit in 32 bits survives.
  const auto far = static_cast<std::uintptr_t>(0x7F0012345678ull);
  QeStaticRxObject<QeDbCopyFiler> raw(db.get());
  raw.wrBytes(&far, sizeof(far));
  raw.rewind();
  // No stub lies at this address. The id serves to carry the number and must not be opened or
  // dereferenced.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(raw.rdSoftPointerId().stub()), far);
}

}  // namespace
