/*
 * Checks iterators over three kinds of sequence: a paged list of ids, a paged list of object
 * pointers, and entities linked to their neighbours. The fixture adds objects to the database and
 * hands back their ids, and walk() turns one full start, done and step pass into a vector that is
 * compared with the expected order. The tests cover both directions, skipping of erased objects,
 * seeking, duplicates that move independently, and the error codes raised for damaged lists and
 * chains.
 */
#include "database/core/QeDbObjectIterator.h"
#include "database/entities/QeDbEntity.h"
#include "tests/database/core/DatabaseServicesTestSupport.h"

namespace {

// An entity chained to its neighbours, as R13-R15 files store them; its
// links keep it readable once erased.
class ChainEntity : public QeDbEntity {
public:
  ChainEntity() : QeDbEntity(new QeDbEntityImpl()) {}
};

class ObjectIteratorTest : public DbServicesTest {
protected:
  void SetUp() override {
    DbServicesTest::SetUp();
    qedbEntityInitClasses();
  }
  // The object is erased only after it has been added, so the returned id still names it and a
  // walk that does not skip erased objects must list it.
  QeDbObjectId addObject(bool erased = false) {
    QeSmartPtr<CoreTestObject> object = coreNew<CoreTestObject>();
    const QeDbObjectId id = db->addObject(object.get());
    if (erased) object->erase(true);
    return id;
  }
  // Entities linked in order; the chain's ids.
  std::vector<QeDbObjectId> addChain(int n, int erasedIndex = -1) {
    // Keeps the entities at hand until they are linked: each needs the id of its next neighbour,
    // which exists only once the first loop has run.
    std::vector<QeSmartPtr<ChainEntity>> entities;
    std::vector<QeDbObjectId> ids;
    for (int i = 0; i < n; ++i) {
      entities.push_back(QeSmartPtr<ChainEntity>(new ChainEntity(), kQeAdoptRef));
      ids.push_back(db->addObject(entities.back().get()));
    }
    for (int i = 0; i < n; ++i) {
      const auto at = static_cast<size_t>(i);
      // Null ids mark both ends. For n = 3 the links are (null, ids[1]), (ids[0], ids[2]) and
      // (ids[1], null).
      qedbSetEntityLinks(entities[at].get(), i > 0 ? ids[at - 1] : QeDbObjectId(),
                         i + 1 < n ? ids[at + 1] : QeDbObjectId());
    }
    // Erased after linking, so the neighbours still lead through it; the default of -1 erases
    // nothing.
    if (erasedIndex >= 0) entities[static_cast<size_t>(erasedIndex)]->erase(true);
    return ids;
  }
  // Since start() sets the position anew, one iterator can be walked many times. The same two
  // flags go to start() and step(), or the walk would turn round or change its filter midway.
  static std::vector<QeDbObjectId> walk(QeDbObjectIterator* it, bool forward, bool skipErased) {
    std::vector<QeDbObjectId> seen;
    for (it->start(forward, skipErased); !it->done(); it->step(forward, skipErased)) seen.push_back(it->objectId());
    return seen;
  }
};

TEST_F(ObjectIteratorTest, PositionsAcrossPages) {
  // Two values fill a page, so 3 lands on the second one and both walks have to cross the
  // boundary.
  QeLinkedArray<int> list(2);
  for (int v : {1, 2, 3}) list.append(v);
  using Pos = QeLinkedArrayPosition<int>;
  std::vector<int> forward, backward;
  for (Pos p = Pos::begin(list); p.isCurrent(); p.next()) forward.push_back(p.value());
  // The end position lies past the last value, so one previous() is needed before the loop can
  // read 3.
  Pos p = Pos::end(list);
  for (p.previous(); p.isCurrent(); p.previous()) backward.push_back(p.value());
  EXPECT_EQ(forward, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(backward, (std::vector<int>{3, 2, 1}));
  EXPECT_TRUE(Pos::find(list, [](int v) { return v == 3; }).isCurrent());
  EXPECT_FALSE(Pos::find(list, [](int v) { return v == 4; }).isCurrent());
  // An empty page before the last one is damage.
  QeLinkedArray<int> broken(2);
  broken.append(1);
  broken.appendPage();
  broken.appendPage();
  // The value 9 is not in the list, so the search cannot stop at 1 and has to run into the empty
  // page.
  EXPECT_EQ(errorOf([&] { Pos::find(broken, [](int v) { return v == 9; }); }), 28);
}

TEST_F(ObjectIteratorTest, IdListForwardBackwardAndErased) {
  QeLinkedArray<QeDbObjectId> list(2);
  const QeDbObjectId a = addObject(), b = addObject(true), c = addObject();
  for (const QeDbObjectId& id : {a, b, c}) list.append(id);
  QeDbObjectIteratorPtr it = QeDbObjectIteratorImpl::create(&list);
  EXPECT_EQ(walk(it.get(), true, true), (std::vector<QeDbObjectId>{a, c}));
  EXPECT_EQ(walk(it.get(), true, false), (std::vector<QeDbObjectId>{a, b, c}));
  EXPECT_EQ(walk(it.get(), false, false), (std::vector<QeDbObjectId>{c, b, a}));
  EXPECT_EQ(walk(it.get(), false, true), (std::vector<QeDbObjectId>{c, a}));

  it->start(true, true);
  QeDbObjectPtr first = it->entity();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first->objectId(), a);
  first.release();

  EXPECT_TRUE(it->seek(c));
  EXPECT_EQ(it->objectId(), c);
  QeDbObjectIteratorPtr copy;
  copy = it->duplicate();
  EXPECT_NE(dynamic_cast<QeDbObjectIteratorImpl*>(copy.get()), nullptr);
  EXPECT_EQ(copy->objectId(), c);
  // A failed seek does not keep the old position c: the iterator ends up done, with a null id.
  EXPECT_FALSE(it->seek(QeDbObjectId()));
  EXPECT_TRUE(it->done());
  EXPECT_TRUE(it->objectId().isNull());
  EXPECT_EQ(copy->objectId(), c);  // the copy moves on its own
}

TEST_F(ObjectIteratorTest, EmptyListIsDoneBothWays) {
  QeLinkedArray<QeDbObjectId> list;
  QeDbObjectIteratorPtr it = QeDbObjectIteratorImpl::create(&list);
  for (bool forward : {true, false}) {
    it->start(forward, true);
    EXPECT_TRUE(it->done());
    EXPECT_TRUE(it->objectId().isNull());
    EXPECT_TRUE(it->entity().isNull());
    // Stepping an iterator that is already done must leave it done.
    it->step(forward, true);
    EXPECT_TRUE(it->done());
  }
  EXPECT_EQ(errorOf([] { QeDbObjectIteratorImpl::create(nullptr); }), 20);
}

TEST_F(ObjectIteratorTest, ObjectsOutsideADatabase) {
  QeSmartPtr<CoreTestObject> one = coreNew<CoreTestObject>(), two = coreNew<CoreTestObject>();
  QeLinkedArray<QeDbObject*> list(1);
  list.append(one.get());
  list.append(two.get());
  QeDbObjectIteratorPtr it = QeDbNonDBROObjectIteratorImpl::create(&list, false, true);
  // Created with false as its direction, the iterator stands on the last object at once, without a
  // start().
  EXPECT_EQ(it->entity().get(), two.get());
  // The objects were never added to a database and have no id to give, so they are sought and
  // compared by pointer instead.
  EXPECT_EQ(errorOf([&] { it->objectId(); }), 4);
  EXPECT_TRUE(it->seekEntity(one.get()));
  EXPECT_EQ(it->entity().get(), one.get());
  QeDbObjectIteratorPtr copy;
  copy = it->duplicate();
  EXPECT_EQ(copy->entity().get(), one.get());
  // From the first object, one step reaches the second and the next runs off the end.
  it->step(true, true);
  it->step(true, true);
  EXPECT_TRUE(it->done());
  EXPECT_TRUE(it->entity().isNull());
}

TEST_F(ObjectIteratorTest, ChainedEntities) {
  const std::vector<QeDbObjectId> ids = addChain(3, 1);
  QeDbObjectIteratorPtr it = QeDbAc15ListObjectIteratorImpl::create(ids.front(), ids.back());
  EXPECT_EQ(walk(it.get(), true, true), (std::vector<QeDbObjectId>{ids[0], ids[2]}));
  EXPECT_EQ(walk(it.get(), true, false), ids);
  EXPECT_EQ(walk(it.get(), false, false), (std::vector<QeDbObjectId>{ids[2], ids[1], ids[0]}));
  EXPECT_TRUE(it->seek(ids[1]));  // erased entities are compared too
  QeDbObjectIteratorPtr copy;
  copy = it->duplicate();
  EXPECT_EQ(copy->objectId(), ids[1]);
  EXPECT_FALSE(it->seek(addObject()));
  EXPECT_TRUE(it->done());
}

TEST_F(ObjectIteratorTest, ChainErrorsAreClean) {
  // A link to an object that is no entity.
  std::vector<QeDbObjectId> ids = addChain(2);
  const QeDbObjectId plain = addObject();
  {
    QeDbObjectPtr last = open(ids[1], QeDb::kForWrite);
    qedbSetEntityLinks(last.get(), ids[0], plain);
  }
  QeDbObjectIteratorPtr it = QeDbAc15ListObjectIteratorImpl::create(ids.front(), ids.back());
  // Steps follow the links and do not stop at the last id given to create(): from ids[0] they pass
  // ids[1] and land on the plain object. Its id can still be read; only going on from it raises
  // the error.
  it->step(true, false);
  it->step(true, false);
  EXPECT_EQ(it->objectId(), plain);
  EXPECT_EQ(errorOf([&] { it->step(true, false); }), 63);

  // A chain that loops back on itself ends with an error, not forever.
  std::vector<QeDbObjectId> loop = addChain(3);
  {
    QeDbObjectPtr last = open(loop[2], QeDb::kForWrite);
    // The next link of the third entity leads to the first, so no null link ever ends the walk: 0,
    // 1, 2, 0 and so on.
    qedbSetEntityLinks(last.get(), loop[1], loop[0]);
  }
  QeDbObjectIteratorPtr cyclic = QeDbAc15ListObjectIteratorImpl::create(loop.front(), loop.back());
  EXPECT_EQ(errorOf([&] {
              for (cyclic->start(true, true); !cyclic->done(); cyclic->step(true, true)) {
              }
            }),
            2);
  // The id sought is not in the loop, so seek() would circle too and has to raise the same error.
  EXPECT_EQ(errorOf([&] { cyclic->seek(plain); }), 2);
}

}  // namespace
