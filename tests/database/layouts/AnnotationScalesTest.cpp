// The scale list of a drawing, the annotation-scale collections that mirror
// it, and the per-scale data of annotative objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "tests/database/tables/TablesTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbObjectModel.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbScale.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/text/QeDbMText.h"
#include "kernel/QeError.h"

namespace {

// The bag filer keeps whole points.
struct BagFiler : MemoryDxfFiler {
  int filerType() const override { return QeDbFilerType::kBag; }
  void wrPoint2d(int code, const QeGePoint2d& p, int) override { groups.push_back({code, QeGePoint3d(p.x, p.y, 0)}); }
};

class AnnotationScales : public ::testing::Test {
protected:
  void SetUp() override {
    drawingTestRegisterClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
  }
  void TearDown() override {
    db.release();
    qedbTablesInstallCreationFunctions();
  }

  QeDbObjectContextCollection* collection(const char16_t* name) {
    return db->objectContextManager()->contextCollection(QeString(name)).get();
  }
  // Empties a collection's own store, as a drawing just read has it: the
  // scale list keeps its scales.
  static void emptyStore(QeDbObjectContextCollection* c) {
    auto* store = dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(c);
    ASSERT_TRUE(store);
    while (store->contextCount() > 0) store->dropContext(store->contextAt(0)->getName());
  }
  QeDbDictionaryPtr scaleList(QeDb::OpenMode mode = QeDb::kForRead) {
    return QeDbDictionaryPtr::cast(db->scaleListDictionaryId(false).openObjectOrThrow(mode).get());
  }
  // Keys and names of the list in storage order.
  std::vector<std::pair<std::string, std::string>> listEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    QeDbDictionaryPtr list = scaleList();
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(list.get(), 1); !it->done(); it->next()) {
      QeDbScalePtr scale = QeDbScalePtr::cast(it->getObject(QeDb::kForRead).get());
      entries.emplace_back(it->name().toUtf8(), scale ? scale->name().toUtf8() : "?");
    }
    return entries;
  }

  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
};

TEST_F(AnnotationScales, NewDrawingHasTheDefaultListMirroredInBothCollections) {
  const auto entries = listEntries();
  ASSERT_EQ(entries.size(), 33u);
  EXPECT_EQ(entries.front(), std::make_pair(std::string("A0"), std::string("1:1")));
  EXPECT_EQ(entries[11], std::make_pair(std::string("B1"), std::string("1:100")));
  EXPECT_EQ(entries.back(), std::make_pair(std::string("D2"), std::string("1'-0\" = 1'-0\"")));
  for (const char16_t* name : {kQeDbAnnotationScales, kQeDbAnnotationScaleViews}) {
    QeDbObjectContextCollection* contexts = collection(name);
    ASSERT_TRUE(contexts);
    EXPECT_EQ(contexts->contextCount(), 33);
    // Walked in name order, code unit by code unit, not in list order.
    std::vector<std::u16string> names;
    for (QeDbObjectContextCollectionIteratorPtr it = contexts->newIterator(); !it->atEnd(); it->advance())
      names.push_back(it->currentItem()->getName().c_str());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << QeString(names.front().c_str()).toUtf8();
    EXPECT_EQ(names.front(), u"1\" = 1'-0\"");
  }
  auto* current = dynamic_cast<QeDbAnnotationScale*>(collection(kQeDbAnnotationScales)->currentContext().get());
  ASSERT_TRUE(current);
  EXPECT_EQ(current->getName(), QeString(u"1:1"));
  EXPECT_TRUE(current->isUnitScale());
  EXPECT_EQ(db->cannoscaleObject().get(), current);
  // Every context stands for its scale object, whose units it carries.
  QeDbDictionaryPtr list = scaleList();
  auto* eighth = dynamic_cast<QeDbAnnotationScale*>(
      collection(kQeDbAnnotationScaleViews)->getContext(QeString(u"1/8\" = 1'-0\"")).get());
  ASSERT_TRUE(eighth);
  EXPECT_EQ(eighth->scaleId(), list->getIdAt(QeString(u"C2")));
  EXPECT_DOUBLE_EQ(eighth->paperUnits(), 0.125);
  EXPECT_DOUBLE_EQ(eighth->drawingUnits(), 12.0);
  EXPECT_EQ(eighth->collectionName(), QeString(kQeDbAnnotationScaleViews));
  // A list that holds a scale gets no defaults.
  list.release();
  qedbCreateDefaultScaleList(db.get());
  EXPECT_EQ(listEntries().size(), 33u);
}

TEST_F(AnnotationScales, AListAskedForWithCreationGetsTheDefaultsWhenMissingOrEmpty) {
  // As a drawing from a release-12 file: no list, or an empty one, and
  // collections with nothing to mirror.
  for (const bool keepEmptyList : {false, true}) {
    SCOPED_TRACE(keepEmptyList ? "empty list" : "no list");
    QeDbDatabasePtr loaded(new QeDbDatabase(&host), kQeAdoptRef);
    loaded->initializeNew(1);
    loaded->setCannoscaleObject(nullptr);
    for (const char16_t* name : {kQeDbAnnotationScales, kQeDbAnnotationScaleViews})
      emptyStore(loaded->objectContextManager()->contextCollection(QeString(name)).get());
    QeDbObjectId emptyId;
    {
      QeDbDictionaryPtr root =
          QeDbDictionaryPtr::cast(loaded->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite).get());
      QeDbObjectPtr old = root->getIdAt(QeString(u"ACAD_SCALELIST")).openObjectOrThrow(QeDb::kForWrite);
      root->remove(QeString(u"ACAD_SCALELIST"));
      old->erase();
      if (keepEmptyList) {
        QeDbDictionaryPtr empty = QeDbDictionary::createObject();
        emptyId = root->putByName(QeString(u"ACAD_SCALELIST"), empty.get());
      }
    }
    EXPECT_EQ(loaded->scaleListDictionaryId(false), emptyId);
    const QeDbObjectId listId = loaded->scaleListDictionaryId(true);
    ASSERT_FALSE(listId.isNull());
    if (keepEmptyList) {
      EXPECT_EQ(listId, emptyId);
    }
    QeDbDictionaryPtr list = QeDbDictionaryPtr::cast(listId.openObjectOrThrow(QeDb::kForRead).get());
    EXPECT_EQ(list->entryCount(), 33);
    list.release();
    EXPECT_EQ(loaded->scaleListDictionaryId(true), listId);
    // The header's scale by name now has a list to look in.
    EXPECT_TRUE(qedbAnnotationScaleByName(loaded.get(), QeString(u"1:4")));
  }
}

TEST_F(AnnotationScales, NamesAreCaseSensitiveAndAScaleOfZeroUnitsHasFactorZero) {
  QeDbObjectContextCollection* scales = collection(kQeDbAnnotationScales);
  EXPECT_TRUE(scales->getContext(QeString(u"1:50")));
  QeSmartPtr<QeDbAnnotationScale> detail = QeDbAnnotationScale::create(QeString(u"Detail"), 1, 3);
  ASSERT_EQ(scales->addContext(detail.get()), 0);
  EXPECT_FALSE(scales->getContext(QeString(u"DETAIL")));
  EXPECT_EQ(scales->getContext(QeString(u"Detail")).get(), detail.get());
  for (const auto& [drawing, factor] : std::vector<std::pair<double, double>>{
           {0.0, 0.0}, {1e-11, 0.0}, {-1e-11, 0.0}, {2e-10, 1.0 / 2e-10}, {4.0, 0.25}})
    EXPECT_DOUBLE_EQ(qedbScaleFactorOf(1.0, drawing), factor) << drawing;
}

TEST_F(AnnotationScales, AddedScalesTakeTheNextFreeKeyAndNeverReplaceOne) {
  QeDbObjectContextCollection* scales = collection(kQeDbAnnotationScales);
  // 33 entries make "D3"; one removed makes the count's key "D2", which is
  // taken: the new scale must not replace it.
  const QeDbObjectId fifth = scales->contextByName(QeString(u"1:5"))->contextId();
  ASSERT_EQ(scales->removeContext(QeString(u"1:5")), 0);
  EXPECT_FALSE(scales->getContext(QeString(u"1:5")));
  EXPECT_FALSE(scaleList()->has(fifth));
  EXPECT_FALSE(fifth.isErased()) << "taken out of the list, not erased";
  EXPECT_EQ(scales->removeContext(QeString(u"1:5")), eQeKeyNotFound);
  // Made through its class, the context stays temporary once added.
  QeSmartPtr<QeDbAnnotationScale> added = QeDbAnnotationScale::createObject();
  EXPECT_TRUE(added->isTemporary());
  added->setName(QeString(u"1:7"));
  ASSERT_EQ(added->setDrawingUnits(7), 0);
  ASSERT_EQ(scales->addContext(added.get()), 0);
  EXPECT_EQ(scales->contextByName(QeString(u"1:7")).get(), added.get());
  EXPECT_TRUE(added->isTemporary());
  const auto entries = listEntries();
  ASSERT_EQ(entries.size(), 33u);
  EXPECT_EQ(entries.back(), std::make_pair(std::string("D3"), std::string("1:7")));
  EXPECT_EQ(scaleList()->getIdAt(QeString(u"D3")), added->scaleId());
  bool sixTwelve = false;
  for (const auto& e : entries) sixTwelve = sixTwelve || (e.first == "D2" && e.second == "1'-0\" = 1'-0\"");
  EXPECT_TRUE(sixTwelve);
  // A name already held changes nothing and leaves the argument unbound.
  QeSmartPtr<QeDbAnnotationScale> again = QeDbAnnotationScale::create(QeString(u"1:7"), 1, 8);
  EXPECT_EQ(scales->addContext(again.get()), 0);
  EXPECT_TRUE(again->scaleId().isNull());
  EXPECT_EQ(scales->contextByName(QeString(u"1:7")).get(), added.get());
  // The view collection takes only view contexts; the scale collection
  // takes those too; nameless ones go nowhere.
  EXPECT_EQ(collection(kQeDbAnnotationScaleViews)->addContext(QeDbAnnotationScale::create(QeString(u"1:9"), 1, 9).get()),
            eQeInvalidInput);
  EXPECT_EQ(scales->addContext(QeDbAnnotationScale::create(QeString(), 1, 9).get()), eQeInvalidInput);
  QeSmartPtr<QeDbAnnotationScale> seen(
      dynamic_cast<QeDbAnnotationScale*>(QeDbAnnotationScaleView::desc()->newInstance().get()));
  ASSERT_TRUE(seen);
  seen->setName(QeString(u"1:11"));
  EXPECT_EQ(scales->addContext(seen.get()), 0);
  EXPECT_FALSE(seen->scaleId().isNull());
  // The view collection changes the list the same way and leaves the other
  // collection as it is.
  QeSmartPtr<QeDbAnnotationScale> view(
      dynamic_cast<QeDbAnnotationScale*>(QeDbAnnotationScaleView::desc()->newInstance().get()));
  view->setName(QeString(u"1:12"));
  ASSERT_EQ(collection(kQeDbAnnotationScaleViews)->addContext(view.get()), 0);
  EXPECT_TRUE(scaleList()->has(view->scaleId()));
  EXPECT_FALSE(scales->containsName(QeString(u"1:12")));
  ASSERT_EQ(collection(kQeDbAnnotationScaleViews)->removeContext(QeString(u"1:12")), 0);
  EXPECT_FALSE(scaleList()->has(view->scaleId()));
  // Keys are a character from 'A' on and a digit however long the list grows.
  for (const auto& [n, key] : std::vector<std::pair<int, std::string>>{
           {0, "A0"}, {33, "D3"}, {45, "E5"}, {259, "Z9"}, {260, "[0"}, {275, "\\5"}})
    EXPECT_EQ(qedbScaleListKey(n).toUtf8(), key) << n;
}

// A collection's current context, where none is set, is the drawing's
// current scale for an object of it, kept from then on; the operations the
// kinds keep for later answer as they always do.
TEST_F(AnnotationScales, ACollectionWithoutACurrentContextTakesTheDrawingsScale) {
  QeDbObjectContextCollection* views = collection(kQeDbAnnotationScaleViews);
  EXPECT_FALSE(views->currentContext());
  QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  const QeDbObjectContextPtr current = views->currentContext(model.get());
  ASSERT_TRUE(current);
  EXPECT_EQ(current.get(), db->getCANNOSCALE().get());
  EXPECT_EQ(views->currentContext().get(), current.get());
  model.release();
  QeDbObjectContextCollection* scales = collection(kQeDbAnnotationScales);
  EXPECT_EQ(scales->makeCurrent(nullptr), eQeInvalidInput);
  for (QeDbObjectContextCollection* c : {scales, views}) {
    EXPECT_EQ(c->reservedContextOperation(current.get()), eQeNotImplementedYet);
    EXPECT_EQ(c->reservedOperation(), eQeNotImplementedYet);
    EXPECT_TRUE(c->reservedState());
  }
  EXPECT_EQ(dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(scales)->contextClass(), QeDbAnnotationScale::desc());
  EXPECT_EQ(dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(views)->contextClass(), QeDbAnnotationScaleView::desc());
  EXPECT_EQ(scales->classDescriptor(), QeDbAnnotationScaleCollection::desc());
  EXPECT_EQ(views->classDescriptor(), QeDbAnnotationScaleViewCollection::desc());
  EXPECT_EQ(scales->newIterator()->classDescriptor(), QeDbAnnotationScaleCollectionIterator::desc());
  EXPECT_EQ(views->newIterator()->classDescriptor(), QeDbAnnotationScaleViewCollectionIterator::desc());
  // Registered once, at start-up, like the contexts.
  for (void (*init)() : {&QeDbAnnotationScaleCollection::rxInit, &QeDbAnnotationScaleCollectionIterator::rxInit,
                         &QeDbAnnotationScaleViewCollection::rxInit, &QeDbAnnotationScaleViewCollectionIterator::rxInit})
    EXPECT_EQ(tablesErrorCode(init), eQeExtendedError);
}

TEST_F(AnnotationScales, CollectionsOfALoadedDrawingFollowItsScaleList) {
  // As after a read: the list is there, the collections still empty.
  QeDbDatabasePtr loaded(new QeDbDatabase(&host), kQeAdoptRef);
  loaded->initializeNew(1);
  QeDbObjectContextCollection* scales =
      loaded->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales)).get();
  QeDbObjectContextCollection* views =
      loaded->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScaleViews)).get();
  loaded->setCannoscaleObject(nullptr);
  for (QeDbObjectContextCollection* c : {scales, views}) emptyStore(c);
  qedbSyncAnnotationScaleCollections(loaded.get());
  EXPECT_EQ(scales->contextCount(), 33);
  EXPECT_EQ(views->contextCount(), 33);
  // A second pass adds nothing.
  qedbSyncAnnotationScaleCollections(loaded.get());
  EXPECT_EQ(scales->contextCount(), 33);
  // The header's scale by name finds the mirrored context.
  EXPECT_TRUE(qedbAnnotationScaleByName(loaded.get(), QeString(u"1:20")));
}

// A context bound to a scale answers the scale's units, also after the
// scale is changed and after that change is undone.
TEST_F(AnnotationScales, BoundContextsFollowTheUnitsOfTheirScale) {
  const auto contextOf = [&](const char16_t* collectionName) {
    return dynamic_cast<QeDbAnnotationScale*>(collection(collectionName)->contextByName(QeString(u"1:50")).get());
  };
  ASSERT_TRUE(contextOf(kQeDbAnnotationScales));
  const QeDbObjectId id = contextOf(kQeDbAnnotationScales)->scaleId();
  db->setUndoMark();
  {
    QeDbScalePtr scale = QeDbScalePtr::cast(id.openObjectOrThrow(QeDb::kForWrite).get());
    scale->setDrawingUnits(25);
  }
  for (const char16_t* name : {kQeDbAnnotationScales, kQeDbAnnotationScaleViews}) {
    double factor = 0.0;
    EXPECT_EQ(contextOf(name)->getScale(factor), 0);
    EXPECT_DOUBLE_EQ(factor, 1.0 / 25.0) << QeString(name).toUtf8();
  }
  db->undo();
  for (const char16_t* name : {kQeDbAnnotationScales, kQeDbAnnotationScaleViews})
    EXPECT_DOUBLE_EQ(contextOf(name)->drawingUnits(), 50.0) << QeString(name).toUtf8();
  // Its own units a bound context takes, and goes on answering the scale's.
  EXPECT_EQ(contextOf(kQeDbAnnotationScales)->setPaperUnits(3.0), 0);
  EXPECT_DOUBLE_EQ(contextOf(kQeDbAnnotationScales)->paperUnits(), 1.0);
  // A scale whose drawing units are gone gives the factor 0.
  {
    QeDbScalePtr scale = QeDbScalePtr::cast(id.openObjectOrThrow(QeDb::kForWrite).get());
    scale->setDrawingUnits(0.0);
  }
  double factor = -1.0;
  EXPECT_EQ(contextOf(kQeDbAnnotationScaleViews)->scaleFactor(factor), 0);
  EXPECT_EQ(factor, 0.0);
  // An id that holds another kind of object is no scale to read.
  QeSmartPtr<QeDbAnnotationScale> strange = QeDbAnnotationScale::create(QeString(u"strange"), 1, 2);
  strange->setScaleId(db->layerZeroId());
  EXPECT_EQ(tablesErrorCode([&] { strange->paperUnits(); }), eQeNotThatKindOfClass);
  EXPECT_EQ(tablesErrorCode([&] { strange->drawingUnits(); }), eQeNotThatKindOfClass);
  EXPECT_EQ(tablesErrorCode([&] { strange->scaleFactor(factor); }), eQeNotThatKindOfClass);
}

// What a context answers its users: its name (settable), the scale object
// it stands for, its collection, units refused at zero or below, and a
// factor that an unbound context without drawing units cannot give.
TEST_F(AnnotationScales, AContextAnswersItsUsersAndRefusesUnitsItCannotHave) {
  QeSmartPtr<QeDbAnnotationScale> bound(
      dynamic_cast<QeDbAnnotationScale*>(collection(kQeDbAnnotationScales)->contextByName(QeString(u"1:50")).get()));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->contextName(), QeString(u"1:50"));
  EXPECT_EQ(bound->contextId(), bound->scaleId());
  EXPECT_TRUE(bound->matchesScaleId(bound->scaleId()));
  EXPECT_FALSE(bound->matchesScaleId(db->layerZeroId()));
  EXPECT_EQ(bound->ownerCollectionName(), QeString(kQeDbAnnotationScales));
  QeSmartPtr<QeDbObjectContext> view = collection(kQeDbAnnotationScaleViews)->contextByName(QeString(u"1:50"));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->ownerCollectionName(), QeString(kQeDbAnnotationScaleViews));

  QeSmartPtr<QeDbAnnotationScale> own = QeDbAnnotationScale::create(QeString(u"mine"), 1.0, 4.0);
  EXPECT_EQ(own->setContextName(QeString(u"renamed")), 0);
  EXPECT_EQ(own->contextName(), QeString(u"renamed"));
  for (double refused : {0.0, -2.0}) {
    EXPECT_EQ(own->setPaperUnits(refused), eQeInvalidInput);
    EXPECT_EQ(own->setDrawingUnits(refused), eQeInvalidInput);
  }
  EXPECT_DOUBLE_EQ(own->paperUnits(), 1.0);
  EXPECT_DOUBLE_EQ(own->drawingUnits(), 4.0);
  EXPECT_EQ(own->setPaperUnits(2.0), 0);
  double factor = -1.0;
  EXPECT_EQ(own->scaleFactor(factor), 0);
  EXPECT_DOUBLE_EQ(factor, 0.5);
  own->setUnits(1.0, 0.0);
  factor = -1.0;
  EXPECT_EQ(own->scaleFactor(factor), 308);
  EXPECT_DOUBLE_EQ(factor, -1.0);
  EXPECT_EQ(own->getScale(factor), eQeInvalidInput);
  // Bound, the scale's units count, not the context's own.
  own->setScaleId(bound->scaleId());
  EXPECT_EQ(own->scaleFactor(factor), 0);
  EXPECT_DOUBLE_EQ(factor, 0.02);
  EXPECT_EQ(static_cast<QeDbObjectContext*>(own.get())->contextId(), bound->scaleId());

  // A copy takes all six stored fields; something else changes nothing.
  own->assignFrom(bound.get());
  EXPECT_EQ(own->contextName(), QeString(u"1:50"));
  EXPECT_DOUBLE_EQ(own->drawingUnits(), 50.0);
  EXPECT_EQ(own->scaleId(), bound->scaleId());
  EXPECT_EQ(own->isTemporary(), bound->isTemporary());
  own->assignFrom(collection(kQeDbAnnotationScales));
  EXPECT_EQ(own->contextName(), QeString(u"1:50"));
}

// A context copied from a scale object takes its data unbound, whether it
// was bound before or not; an object of another class changes nothing.
TEST_F(AnnotationScales, AContextAssignedFromAScaleObjectTakesItsNameUnitsAndFlags) {
  QeDbScalePtr scale = QeDbScale::createObject();
  scale->setName(QeString(u"Detail 1:8"));
  scale->setPaperUnits(1.0);
  scale->setDrawingUnits(8.0);
  scale->setIsUnitScale(true);
  scale->scaleImpl()->m_data.isTemporary = false;
  QeSmartPtr<QeDbAnnotationScale> bound(
      dynamic_cast<QeDbAnnotationScale*>(collection(kQeDbAnnotationScales)->contextByName(QeString(u"1:50")).get()));
  ASSERT_TRUE(bound);
  QeSmartPtr<QeDbObjectContext> view = collection(kQeDbAnnotationScaleViews)->contextByName(QeString(u"1:2"));
  ASSERT_TRUE(view);
  QeSmartPtr<QeDbAnnotationScale> viewCopy(dynamic_cast<QeDbAnnotationScale*>(view->duplicate().get()));
  QeSmartPtr<QeDbAnnotationScale> unbound = QeDbAnnotationScale::create(QeString(u"mine"), 2.0, 3.0);
  for (QeDbAnnotationScale* context : {unbound.get(), bound.get(), viewCopy.get()}) {
    SCOPED_TRACE(context->contextName().toUtf8());
    context->assignFrom(scale.get());
    EXPECT_EQ(context->contextName(), QeString(u"Detail 1:8"));
    EXPECT_DOUBLE_EQ(context->paperUnits(), 1.0);
    EXPECT_DOUBLE_EQ(context->drawingUnits(), 8.0);
    double factor = 0.0;
    EXPECT_EQ(context->scaleFactor(factor), 0);
    EXPECT_DOUBLE_EQ(factor, 0.125);
    EXPECT_TRUE(context->isUnitScale());
    EXPECT_FALSE(context->isTemporary());
    EXPECT_TRUE(context->scaleId().isNull());
  }
  // The collection keeps the context under its old name only.
  EXPECT_EQ(collection(kQeDbAnnotationScales)->contextByName(QeString(u"1:50")).get(), bound.get());
  EXPECT_FALSE(collection(kQeDbAnnotationScales)->containsName(QeString(u"Detail 1:8")));

  QeDbDictionaryPtr notAScale = QeDbDictionary::createObject();
  QeSmartPtr<QeDbAnnotationScale> kept = QeDbAnnotationScale::create(QeString(u"kept"), 1.0, 4.0);
  kept->assignFrom(notAScale.get());
  kept->assignFrom(nullptr);
  EXPECT_EQ(kept->contextName(), QeString(u"kept"));
  EXPECT_DOUBLE_EQ(kept->drawingUnits(), 4.0);
}

// A scale merged into the list is mirrored in the collection asked for
// only; an id of something else is refused.
TEST_F(AnnotationScales, AMergedScaleJoinsTheCollectionItIsAddedTo) {
  QeDbScalePtr scale = QeDbScale::createObject();
  scale->setName(QeString(u"7:3"));
  scale->setPaperUnits(7);
  scale->setDrawingUnits(3);
  const QeDbObjectId id = scaleList(QeDb::kForWrite)->putByName(QeString(u"Z9"), scale.get());
  scale.release();
  QeDbObjectContextCollection* scales = collection(kQeDbAnnotationScales);
  qedbAddScaleToAnnotationScaleCollection(scales, id);
  QeDbObjectContextPtr added = scales->contextByName(QeString(u"7:3"));
  ASSERT_TRUE(added);
  auto* context = dynamic_cast<QeDbAnnotationScale*>(added.get());
  ASSERT_TRUE(context);
  EXPECT_EQ(context->scaleId(), id);
  double factor = 0.0;
  EXPECT_EQ(context->getScale(factor), 0);
  EXPECT_DOUBLE_EQ(factor, 7.0 / 3.0);
  EXPECT_FALSE(collection(kQeDbAnnotationScaleViews)->contextByName(QeString(u"7:3")));
  try {
    qedbAddScaleToAnnotationScaleCollection(scales, db->layerZeroId());
    ADD_FAILURE() << "a layer taken for a scale";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNotThatKindOfClass);
  }
}

TEST_F(AnnotationScales, ScaleFilesItsFieldsAndNeverWritesTheTemporaryFlag) {
  QeDbScalePtr scale = QeDbScale::createObject();
  scale->setName(QeString(u"1:25"));
  scale->setPaperUnits(1.0);
  scale->setDrawingUnits(25.0);
  scale->scaleImpl()->m_data.isTemporary = true;
  QeSmartPtr<MemoryDwgFiler> dwg = QeRxObjectImpl<MemoryDwgFiler>::createObject();
  scale->writeDwgFields(dwg.get());
  dwg->rewind();
  QeDbScalePtr copy = QeDbScale::createObject();
  copy->readDwgFields(dwg.get());
  EXPECT_EQ(copy->name(), QeString(u"1:25"));
  EXPECT_DOUBLE_EQ(copy->scale(), 0.04);
  EXPECT_FALSE(copy->isTemporary());

  QeSmartPtr<MemoryDxfFiler> dxf = QeRxObjectImpl<MemoryDxfFiler>::createObject();
  scale->writeDxfFields(dxf.get());
  std::vector<int> codes;
  for (const DxfGroup& g : dxf->groups) codes.push_back(g.code);
  const std::vector<int> tail(codes.end() - 6, codes.end());
  EXPECT_EQ(tail, (std::vector<int>{100, 70, 300, 140, 141, 290}));
  QeDbScalePtr fromDxf = QeDbScale::createObject();
  dxf->pos = 0;
  ASSERT_EQ(fromDxf->readDxfFields(dxf.get()), 0);
  EXPECT_EQ(fromDxf->name(), QeString(u"1:25"));
  EXPECT_DOUBLE_EQ(fromDxf->drawingUnits(), 25.0);
}

TEST_F(AnnotationScales, ContextDataFilesItsFrameAndVersionByFileRelease) {
  QeSmartPtr<QeDbTextObjectContextData> text =
      QeSmartPtr<QeDbTextObjectContextData>::cast(QeDbTextObjectContextData::desc()->newInstance().get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->classVersion(), 3);
  text->setRotation(1.5707963267948966);
  text->setPosition(QeGePoint2d(3, 4));
  text->setHorizontalMode(2);
  text->setIsDefault(true);
  for (const auto& [version, written] : std::vector<std::pair<int, int>>{{31, 4}, {25, 3}}) {
    QeSmartPtr<MemoryDxfFiler> dxf = QeRxObjectImpl<MemoryDxfFiler>::createObject();
    dxf->version = version;
    text->writeDxfFields(dxf.get());
    int seventy = -1;
    for (const DxfGroup& g : dxf->groups) {
      if (g.code == 70 && seventy < 0) seventy = static_cast<int>(std::get<std::int64_t>(g.value));
    }
    EXPECT_EQ(seventy, written) << version;
    EXPECT_EQ(text->classVersion(), written);
  }
  // The data comes back through a memory filer.
  QeSmartPtr<MemoryDwgFiler> dwg = QeRxObjectImpl<MemoryDwgFiler>::createObject();
  text->writeDwgFields(dwg.get());
  dwg->rewind();
  QeSmartPtr<QeDbTextObjectContextData> copy =
      QeSmartPtr<QeDbTextObjectContextData>::cast(QeDbTextObjectContextData::desc()->newInstance().get());
  copy->readDwgFields(dwg.get());
  EXPECT_TRUE(copy->isDefault());
  EXPECT_EQ(copy->horizontalMode(), 2);
  EXPECT_TRUE(copy->position().isEqualTo(QeGePoint2d(3, 4)));
  // No scale object: no context and no factor.
  double factor = 7;
  EXPECT_EQ(copy->scaleFactor(factor), eQeNullObjectPointer);
  EXPECT_EQ(factor, 7);
  EXPECT_FALSE(copy->context());
}

TEST_F(AnnotationScales, MTextDataChecksColumnHeightsBeforeWritingAndFillsMissingOnes) {
  QeSmartPtr<QeDbMTextObjectContextData> data =
      QeSmartPtr<QeDbMTextObjectContextData>::cast(QeDbMTextObjectContextData::desc()->newInstance().get());
  ASSERT_TRUE(data);
  data->setColumnType(2);
  data->setColumnCount(3);
  data->setColumnHeights({1.0, 2.0});
  QeSmartPtr<MemoryDwgFiler> dwg = QeRxObjectImpl<MemoryDwgFiler>::createObject();
  data->mtextImpl()->m_definedHeight = 9.0;
  std::size_t before = 0;
  {
    QeSmartPtr<MemoryDwgFiler> probe = QeRxObjectImpl<MemoryDwgFiler>::createObject();
    data->mtextImpl()->m_columnType = 0;
    data->writeDwgFields(probe.get());
    before = probe->bytes.size();
    data->mtextImpl()->m_columnType = 2;
  }
  EXPECT_THROW(data->writeDwgFields(dwg.get()), QeError);
  EXPECT_EQ(dwg->bytes.size(), before);  // nothing of the columns was written
  EXPECT_THROW(data->columnHeight(2), QeError);

  // DXF with two heights of three: the third takes the defined height.
  QeSmartPtr<BagFiler> dxf = QeRxObjectImpl<BagFiler>::createObject();
  data->writeDxfFields(dxf.get());
  dxf->pos = 0;
  QeSmartPtr<QeDbMTextObjectContextData> back =
      QeSmartPtr<QeDbMTextObjectContextData>::cast(QeDbMTextObjectContextData::desc()->newInstance().get());
  ASSERT_EQ(back->readDxfFields(dxf.get()), 0);
  EXPECT_EQ(back->columnCount(), 3);
  EXPECT_DOUBLE_EQ(back->columnHeight(1), 2.0);
  EXPECT_DOUBLE_EQ(back->columnHeight(2), 9.0);
}

// A class taken out and registered again (its module unloaded and loaded)
// is a new class: the scale extensions attach to it, and taking them off
// again leaves the class that is gone alone.
TEST_F(AnnotationScales, ExtensionsFollowAClassRegisteredAgain) {
  qedbMTextInitClasses();
  qedbAnnotativeInitClasses();
  QeDbMText::rxUninit();
  QeDbMText::rxInit();
  qedbAnnotativeInitClasses();
  QeSmartPtr<QeDbMText> text = QeDbMText::createObject();
  EXPECT_TRUE(qedbObjectContextPE(text.get()));
  const QeRxObjectPtr annotative(text->queryProtocol(QeDbAnnotativeObjectPE::desc()), kQeAdoptRef);
  EXPECT_TRUE(annotative);
  text.release();
  QeDbMText::rxUninit();
  qedbAnnotativeUninitClasses();
  QeDbMText::rxInit();
}

}  // namespace
