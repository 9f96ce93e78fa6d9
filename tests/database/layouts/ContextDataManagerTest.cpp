// Per-scale data sets of an object and their dictionaries, and the filing of
// dimension and leader data.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/simple/QeDbPoint.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeScale3d.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/text/QeDbMText.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeError.h"

namespace {

// Memory filers of the kinds that copy objects in a session.
struct UndoFiler : MemoryDwgFiler {
  // Reports the undo kind, which makes context data write its values whole; under the file kind a
  // dimatfit of 3 comes back as 1.
  int filerType() const override { return QeDbFilerType::kUndo; }
};
// The bag filer keeps whole points.
struct BagFiler : MemoryDxfFiler {
  int filerType() const override { return QeDbFilerType::kBag; }
  // Stores a 2D point as a single group holding a 3D point with z at 0; the last argument plays no
  // part.
  void wrPoint2d(int code, const QeGePoint2d& p, int) override { groups.push_back({code, QeGePoint3d(p.x, p.y, 0)}); }
};

// Gives a test a new drawing whose model space block, open for write, serves as the owner of the
// context data. The member order matters: host is declared before db and so is destroyed after it,
// since the database is built on the host's address.
class ContextDataSets : public ::testing::Test {
protected:
  void SetUp() override {
    drawingTestRegisterClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
    owner = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  }
  // The open owner is let go before the database it lives in; turning the two releases round would
  // leave an open object without its drawing.
  void TearDown() override {
    owner.release();
    db.release();
    qedbTablesInstallCreationFunctions();
  }

  // Hands back a plain pointer that holds no reference, so the tests pass it on at once instead of
  // keeping it.
  QeDbObjectContext* scale(const char16_t* name) {
    return db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales))->getContext(QeString(name)).get();
  }
  // Builds text data for one scale that is not yet in the drawing: it has no object id until a
  // manager saves the set it is added to.
  QeSmartPtr<QeDbTextObjectContextData> textData(const char16_t* scaleName, bool isDefault) {
    QeSmartPtr<QeDbTextObjectContextData> data =
        QeSmartPtr<QeDbTextObjectContextData>::cast(QeDbTextObjectContextData::desc()->newInstance().get());
    data->setContext(scale(scaleName));
    data->setIsDefault(isDefault);
    return data;
  }
  // Walks from the owner's extension dictionary through the manager's dictionary to that of the
  // annotation scales. It needs an earlier saveToDictionary on the owner, since openObjectOrThrow
  // throws when a step is missing. The result is open for read only, so a test that changes it
  // must call upgradeToWrite first. The count of 1 checks that the manager filed one set and
  // nothing beside it.
  QeDbDictionaryPtr setDictionary() {
    QeDbDictionaryPtr extension =
        QeDbDictionaryPtr::cast(owner->extensionDictionaryId().openObjectOrThrow(QeDb::kForRead).get());
    QeDbDictionaryPtr manager = QeDbDictionaryPtr::cast(
        extension->getIdAt(QeString(u"AcDbContextDataManager")).openObjectOrThrow(QeDb::kForRead).get());
    EXPECT_EQ(manager->entryCount(), 1);
    return QeDbDictionaryPtr::cast(
        manager->getIdAt(QeString(kQeDbAnnotationScales)).openObjectOrThrow(QeDb::kForRead).get());
  }

  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  QeDbObjectPtr owner;
};

// Follows one set through its life: filled in memory, saved under the owner, read by a second
// manager, then emptied entry by entry. The second manager starts with nothing, so what it finds
// can only come from the dictionaries.
TEST_F(ContextDataSets, SavedSetsLoadBackAndDropWhatIsNoContextData) {
  QeDbContextDataManager manager;
  EXPECT_EQ(manager.saveToDictionary(nullptr), 0);  // no sets: nothing to do
  auto set = std::make_unique<QeDbContextDataSet>(QeString(kQeDbAnnotationScales));
  set->addContextData(textData(u"1:1", true).get());
  set->addContextData(textData(u"1:50", false).get());
  // An entry added in memory has a null id; the save is what gives it an object in the drawing.
  EXPECT_EQ(set->entryAt(0).id, QeDbObjectId());
  ASSERT_EQ(manager.addDataSet(set), 0);
  // A second set of the same name is refused. addDataSet takes the unique_ptr by reference and
  // empties it only on success, so after eQeDuplicateKey the caller still owns its set.
  auto again = std::make_unique<QeDbContextDataSet>(QeString(kQeDbAnnotationScales));
  EXPECT_EQ(manager.addDataSet(again), eQeDuplicateKey);
  EXPECT_TRUE(again);
  // Set names match with regard to case: the lower-case spelling finds nothing.
  EXPECT_FALSE(manager.dataSetFor(QeString(u"acdb_annotationscales")));
  ASSERT_EQ(manager.saveToDictionary(owner.get()), 0);
  EXPECT_EQ(setDictionary()->entryCount(), 2);

  // A stranger in the set dictionary is taken out on load, not erased.
  {
    // The scope closes the dictionary before the load, which has to change it too. The stranger
    // brings the count from 2 to 3, and the load brings it back to 2.
    QeDbDictionaryPtr sets = setDictionary();
    ASSERT_EQ(sets->upgradeToWrite(), 0);
    sets->putByName(QeString(u"*"), QeDbDictionary::createObject().get());
  }
  QeDbContextDataManager loaded;
  loaded.loadFromDictionary(owner.get());
  QeDbContextDataSet* read = loaded.dataSetFor(QeString(kQeDbAnnotationScales));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->count(), 2);
  EXPECT_FALSE(read->entryAt(0).id.isNull());
  EXPECT_EQ(setDictionary()->entryCount(), 2);
  QeSmartPtr<QeDbObjectContextData> byDefault = read->defaultData();
  ASSERT_TRUE(byDefault);
  // Compares context ids, not pointers, so the check doesn't depend on both sides handing out the
  // same context object.
  EXPECT_EQ(qedbContextIdOf(byDefault->context()), qedbContextIdOf(scale(u"1:1")));
  EXPECT_TRUE(read->hasContext(scale(u"1:50")));
  EXPECT_FALSE(read->hasContext(scale(u"1:2")));

  // An object that cannot be opened to be erased (it is sending its
  // notifications) fails the removal, and its entry stays.
  {
    QeDbObjectPtr busy = read->entryAt(1).id.openObjectOrThrow(QeDb::kForRead);
    // The flag is set by hand to stand for an object in the middle of its notifications, when it
    // can't be opened for write.
    busy->impl()->setFlag(QeDbObjectFlags::kNotifying, true);
    // Starts at 0, so a removal that wrongly succeeds without throwing fails the check on the code
    // below.
    int code = 0;
    try {
      read->removeContext(scale(u"1:50"));
    } catch (const QeError& error) {
      code = error.code();
    }
    // Cleared before the checks, because this object backs the 1:50 entry that the rest of the
    // test goes on using.
    busy->impl()->setFlag(QeDbObjectFlags::kNotifying, false);
    EXPECT_EQ(code, eQeWasNotifying);
    EXPECT_EQ(read->count(), 2);
    EXPECT_FALSE(busy->isErased());
  }

  // Removing the default makes the next one default and erases its object.
  const QeDbObjectId residentOfDefault = read->entryAt(0).id;
  // The object id was copied beforehand because the entry holding it goes away here. Asking again
  // for a scale that is no longer there returns eQeKeyNotFound and doesn't throw.
  ASSERT_EQ(read->removeContext(scale(u"1:1")), 0);
  EXPECT_EQ(read->removeContext(scale(u"1:1")), eQeKeyNotFound);
  EXPECT_TRUE(residentOfDefault.isErased());
  // The 1:50 data was added with isDefault false, so its being the default now is the work of the
  // removal.
  ASSERT_TRUE(read->defaultData());
  EXPECT_EQ(qedbContextIdOf(read->defaultData()->context()), qedbContextIdOf(scale(u"1:50")));

  QeDbContextDataIterator it;
  // With one entry left the iterator starts on it; next() steps past the end, returns false, and
  // done() turns true.
  it.start(read);
  EXPECT_FALSE(it.done());
  EXPECT_FALSE(it.next());
  EXPECT_TRUE(it.done());
}

// The set belongs to no manager and was not saved, so its entries have null ids and the removal
// must cope without any stored object to erase.
TEST_F(ContextDataSets, RemovingAllKeepsOnlyTheDefault) {
  QeDbContextDataSet set{QeString(kQeDbAnnotationScales)};
  set.addContextData(textData(u"1:1", false).get());
  set.addContextData(textData(u"1:2", true).get());
  set.addContextData(textData(u"1:4", false).get());
  // The argument tells whether the default goes too. With false, three entries shrink to the 1:2
  // one, though it is neither first nor last; with true nothing is left.
  set.removeAllContexts(false);
  ASSERT_EQ(set.count(), 1);
  EXPECT_TRUE(set.hasContext(scale(u"1:2")));
  set.removeAllContexts(true);
  EXPECT_EQ(set.count(), 0);
  QeDbContextDataIterator it;
  // Starting on an empty set is allowed and is done at once, so a loop over it runs zero times.
  it.start(&set);
  EXPECT_TRUE(it.done());
}

// Keeping only the default erases the stored object of every entry that goes,
// an earlier default among them: an object left in the dictionary would come
// back as a scale of the entity when the drawing is read again.
TEST_F(ContextDataSets, RemovingAllErasesTheObjectOfEveryEntryItDrops) {
  QeDbContextDataManager manager;
  auto made = std::make_unique<QeDbContextDataSet>(QeString(kQeDbAnnotationScales));
  // Both this entry and the next are added as default. The later one takes over, so 1:1 counts as
  // an ordinary entry by the time the others are removed.
  made->addContextData(textData(u"1:1", true).get());
  made->addContextData(textData(u"1:2", true).get());
  made->addContextData(textData(u"1:4", false).get());
  // The plain pointer is taken first because addDataSet moves ownership out of made. It stays good
  // as long as the manager lives, as the manager then owns the set.
  QeDbContextDataSet* set = made.get();
  ASSERT_EQ(manager.addDataSet(made), 0);
  ASSERT_EQ(manager.saveToDictionary(owner.get()), 0);
  // The ids are copied while all three entries exist; after the removal they are the only way to
  // ask what became of the dropped objects.
  const QeDbObjectId ids[] = {set->entryAt(0).id, set->entryAt(1).id, set->entryAt(2).id};
  for (const QeDbObjectId& id : ids) ASSERT_FALSE(id.isNull());
  set->removeAllContexts(false);
  ASSERT_EQ(set->count(), 1);
  EXPECT_EQ(set->entryAt(0).id, ids[1]);
  EXPECT_TRUE(ids[0].isErased());
  EXPECT_FALSE(ids[1].isErased());
  EXPECT_TRUE(ids[2].isErased());
}

// Preparing the dictionaries forgets the objects that are gone or filed
// elsewhere; the next save stores their data as new objects.
TEST_F(ContextDataSets, PreparingForgetsObjectsThatAreGoneAndTheSaveStoresThemAgain) {
  QeDbContextDataManager manager;
  auto made = std::make_unique<QeDbContextDataSet>(QeString(kQeDbAnnotationScales));
  // Index 2 is the character after the colon, so the default mark falls on "1:1" and not on "1:2"
  // or "1:4".
  for (const char16_t* name : {u"1:1", u"1:2", u"1:4"}) made->addContextData(textData(name, name[2] == u'1').get());
  QeDbContextDataSet* set = made.get();
  ASSERT_EQ(manager.addDataSet(made), 0);
  ASSERT_EQ(manager.saveToDictionary(owner.get()), 0);
  // Copies taken before the preparation, which sets the ids of two of these entries to null.
  const QeDbObjectId kept = set->entryAt(0).id, erased = set->entryAt(1).id, moved = set->entryAt(2).id;
  erased.openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  {
    // Makes the third object live on under another owner: it is taken out of the set dictionary
    // and filed under the named objects dictionary. Unlike the second it is not erased, so a check
    // for erased objects alone would miss it.
    QeDbDictionaryPtr sets = setDictionary();
    ASSERT_EQ(sets->upgradeToWrite(), 0);
    sets->remove(moved);
    QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbDictionary*>(root.get())->putByName(QeString(u"ELSEWHERE"), moved.openObjectOrThrow(QeDb::kForWrite).get());
  }
  // Only the ids are forgotten, not the entries: the set still holds three data objects, the first
  // with its old id and the other two with null ones. Those null ids are what makes the next save
  // store them again.
  manager.prepareDictionaries(owner.get());
  EXPECT_EQ(set->entryAt(0).id, kept);
  EXPECT_TRUE(set->entryAt(1).id.isNull());
  EXPECT_TRUE(set->entryAt(2).id.isNull());
  ASSERT_EQ(manager.saveToDictionary(owner.get()), 0);
  // One object kept and two stored anew make three. The stale entries add nothing to the count, as
  // they had left the dictionary's live contents.
  EXPECT_EQ(setDictionary()->entryCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const QeDbObjectId id = set->entryAt(i).id;
    EXPECT_TRUE(!id.isNull() && !id.isErased()) << i;
    EXPECT_TRUE(setDictionary()->has(id)) << i;
  }
  // The data got an object of its own; the one filed elsewhere was not pulled back.
  EXPECT_NE(set->entryAt(2).id, moved);
}

TEST_F(ContextDataSets, DimensionFitVariablesKeepTheirValuesInMemoryFilers) {
  QeSmartPtr<QeDbAlignedDimensionObjectContextData> data = QeSmartPtr<QeDbAlignedDimensionObjectContextData>::cast(
      QeDbAlignedDimensionObjectContextData::desc()->newInstance().get());
  ASSERT_TRUE(data);
  // The values 3 and 2 need more than one bit, so they show whether a filer keeps the whole
  // number.
  data->setDimatfit(3);
  data->setDimtmove(2);
  data->setDimtofl(true);
  // The override mark follows the value: setting dimtofl to true raises it, setting it to false
  // takes it away again.
  EXPECT_TRUE(data->hasOverride(QeDbDimContextOverride::kDimtofl));
  data->setDimtofl(false);
  EXPECT_FALSE(data->hasOverride(QeDbDimContextOverride::kDimtofl));
  data->setFirstPoint(QeGePoint3d(1, 2, 3));
  QeSmartPtr<UndoFiler> undo = QeRxObjectImpl<UndoFiler>::createObject();
  data->writeDwgFields(undo.get());
  // The filer has one position for writing and reading, so it must go back to the start before the
  // data is read.
  undo->rewind();
  QeSmartPtr<QeDbAlignedDimensionObjectContextData> back = QeSmartPtr<QeDbAlignedDimensionObjectContextData>::cast(
      QeDbAlignedDimensionObjectContextData::desc()->newInstance().get());
  back->readDwgFields(undo.get());
  EXPECT_EQ(back->dimatfit(), 3);
  EXPECT_EQ(back->dimtmove(), 2);
  EXPECT_TRUE(back->firstPoint().isEqualTo(QeGePoint3d(1, 2, 3)));
  // A drawing file keeps one bit of each.
  QeSmartPtr<MemoryDwgFiler> file = QeRxObjectImpl<MemoryDwgFiler>::createObject();
  // The one-bit form belongs to the file kind, so the check runs only if the plain memory filer
  // reports that kind. The object being read into still holds 3 from the undo filer, so the 1 must
  // come from this read.
  if (file->filerType() == QeDbFilerType::kFile) {
    data->writeDwgFields(file.get());
    file->rewind();
    back->readDwgFields(file.get());
    EXPECT_EQ(back->dimatfit(), 1);
  }

  // The bag filer shows that DXF groups keep the full value, unlike the file form of DWG: 3 comes
  // back as 3.
  QeSmartPtr<BagFiler> dxf = QeRxObjectImpl<BagFiler>::createObject();
  data->writeDxfFields(dxf.get());
  dxf->pos = 0;
  QeSmartPtr<QeDbAlignedDimensionObjectContextData> fromDxf = QeSmartPtr<QeDbAlignedDimensionObjectContextData>::cast(
      QeDbAlignedDimensionObjectContextData::desc()->newInstance().get());
  ASSERT_EQ(fromDxf->readDxfFields(dxf.get()), 0);
  EXPECT_EQ(fromDxf->dimatfit(), 3);
  EXPECT_TRUE(fromDxf->firstPoint().isEqualTo(QeGePoint3d(1, 2, 3)));
}

// Moving a data set moves its text location and the points its kind keeps;
// the diametric kind's text location stays where it is.
TEST_F(ContextDataSets, DimensionDataMovesTheTextAndThePointsOfItsKind) {
  // What a kind should do under a move: points says how many of the first, auxiliary and third
  // points follow, counted in that order, and textMoves whether the text location does.
  struct Case {
    QeRxClass* cls;
    int points;
    bool textMoves;
  };
  const Case cases[] = {
      {QeDbDimensionObjectContextData::desc(), 0, true},
      {QeDbAlignedDimensionObjectContextData::desc(), 1, true},
      {QeDbAngularDimensionObjectContextData::desc(), 1, true},
      {QeDbRadialDimensionObjectContextData::desc(), 1, true},
      {QeDbDiametricDimensionObjectContextData::desc(), 2, false},
      {QeDbOrdinateDimensionObjectContextData::desc(), 2, true},
      {QeDbRadialDimensionLargeObjectContextData::desc(), 3, true},
  };
  const QeGePoint3d origin(1, 2, 3);
  // By this move the point (1, 2, 3) becomes (6, 9, 3) and the text location (1, 1) becomes (6,
  // 8).
  const QeGeMatrix3d move = QeGeMatrix3d::translation(QeGeVector3d(5, 7, 0));
  for (const Case& c : cases) {
    // Packs the case into one number for the failure message: 21 is two moving points and moving
    // text, 20 two moving points and fixed text.
    SCOPED_TRACE(c.points * 10 + (c.textMoves ? 1 : 0));
    QeSmartPtr<QeDbDimensionObjectContextData> data =
        QeSmartPtr<QeDbDimensionObjectContextData>::cast(c.cls->newInstance().get());
    ASSERT_TRUE(data);
    data->setTextLocation(QeGePoint2d(1, 1));
    // All three points are filled whatever the kind, so a point the kind has no use for can be
    // seen to stay at the origin value.
    data->setFirstPoint(origin);
    data->setAuxPoint(origin);
    data->dimImpl()->m_point3 = origin;
    data->transformBy(move);
    EXPECT_TRUE(data->textLocation().isEqualTo(c.textMoves ? QeGePoint2d(6, 8) : QeGePoint2d(1, 1)));
    const QeGePoint3d points[] = {data->firstPoint(), data->auxPoint(), data->thirdPoint()};
    // For a kind with two points, k of 0 and 1 must have moved and k of 2 must not.
    for (int k = 0; k < 3; ++k)
      EXPECT_TRUE(points[k].isEqualTo(k < c.points ? QeGePoint3d(6, 9, 3) : origin)) << "point " << k + 1;
  }

  // A block of the drawing takes the place of one held outside it.
  QeSmartPtr<QeDbDimensionObjectContextData> data = QeSmartPtr<QeDbDimensionObjectContextData>::cast(
      QeDbDimensionObjectContextData::desc()->newInstance().get());
  QeDbObjectPtr held(QeDbDimensionObjectContextData::desc()->newInstance().get());
  data->setBlockObject(held.get());
  // A null id doesn't displace the held block; only the id of a real block does, as the call with
  // the model space id shows. The two ways of naming the block thus don't stand side by side.
  data->setBlockId(QeDbObjectId());
  EXPECT_EQ(data->blockObject().get(), held.get());
  data->setBlockId(db->modelSpaceId());
  EXPECT_FALSE(data->blockObject());
}

// Writes four vertices, falsifies the count in the record and reads it back. The reader must
// append a vertex for every point group it meets and not stop at the count.
TEST_F(ContextDataSets, LeaderVerticesComeFromTheirGroupsNotTheCount) {
  QeSmartPtr<QeDbLeaderObjectContextData> data =
      QeSmartPtr<QeDbLeaderObjectContextData>::cast(QeDbLeaderObjectContextData::desc()->newInstance().get());
  ASSERT_TRUE(data);
  for (int i = 0; i < 4; ++i) data->appendVertex(QeGePoint3d(i, 0, 0));
  QeSmartPtr<MemoryDxfFiler> dxf = QeRxObjectImpl<MemoryDxfFiler>::createObject();
  data->writeDxfFields(dxf.get());
  // There can be several groups of code 70, so the value 4 picks out the count. It becomes 1; a
  // reader that trusted it would keep only the first vertex.
  for (DxfGroup& g : dxf->groups)
    if (g.code == 70 && std::get<std::int64_t>(g.value) == 4) g.value = std::int64_t(1);
  dxf->pos = 0;
  QeSmartPtr<QeDbLeaderObjectContextData> back =
      QeSmartPtr<QeDbLeaderObjectContextData>::cast(QeDbLeaderObjectContextData::desc()->newInstance().get());
  ASSERT_EQ(back->readDxfFields(dxf.get()), 0);
  ASSERT_EQ(back->vertexCount(), 4);
  EXPECT_TRUE(back->vertexAt(3).isEqualTo(QeGePoint3d(3, 0, 0)));
  // Valid indices run from 0 to 3; 4 is the first one past the end and throws.
  EXPECT_THROW(back->vertexAt(4), QeError);
}

// The scale subclass must start with its scale: a record that ends, or
// goes on with another group, right after the marker is a bad sequence.
TEST_F(ContextDataSets, ScaleSubclassWithoutItsScaleIsABadSequence) {
  QeSmartPtr<QeDbTextObjectContextData> data = textData(u"1:1", false);
  QeSmartPtr<MemoryDxfFiler> dxf = QeRxObjectImpl<MemoryDxfFiler>::createObject();
  data->writeDxfFields(dxf.get());
  // Zero doubles as "not found": the assertion after the loop stops the test if the marker is
  // missing, before the record is cut at a wrong place.
  std::size_t marker = 0;
  for (std::size_t i = 0; i < dxf->groups.size(); ++i)
    if (dxf->groups[i].code == 100 && std::get<QeString>(dxf->groups[i].value) == QeString(u"AcDbAnnotScaleObjectContextData"))
      marker = i;
  ASSERT_GT(marker, 0u);
  for (bool otherGroup : {false, true}) {
    SCOPED_TRACE(otherGroup);
    QeSmartPtr<MemoryDxfFiler> cut = QeRxObjectImpl<MemoryDxfFiler>::createObject();
    // The + 1 keeps the marker itself as the last group, so the reader does enter the scale
    // subclass and then finds no scale.
    cut->groups.assign(dxf->groups.begin(), dxf->groups.begin() + static_cast<std::ptrdiff_t>(marker) + 1);
    if (otherGroup) cut->groups.push_back({70, std::int64_t(1)});
    QeSmartPtr<QeDbTextObjectContextData> back =
        QeSmartPtr<QeDbTextObjectContextData>::cast(QeDbTextObjectContextData::desc()->newInstance().get());
    // The error may come back as a return value or as an exception; both end up in rc, so the test
    // accepts either way of reporting it.
    int rc = 0;
    try {
      rc = back->readDxfFields(cut.get());
    } catch (const QeError& error) {
      rc = error.code();
    }
    EXPECT_EQ(rc, eQeBadDxfSequence);
  }
}

// The leader's per-scale path and placement through their accessors; an index
// outside the path is refused with eQeInvalidInput, an empty path has no last
// vertex.
TEST_F(ContextDataSets, LeaderDataKeepsItsPathAndOffsets) {
  QeSmartPtr<QeDbLeaderObjectContextData> data =
      QeSmartPtr<QeDbLeaderObjectContextData>::cast(QeDbLeaderObjectContextData::desc()->newInstance().get());
  ASSERT_TRUE(data);
  // Filled with a value no vertex has, to show that the failed call leaves the caller's point as
  // it was.
  QeGePoint3d last(9, 9, 9);
  EXPECT_EQ(data->lastVertex(last), eQeInvalidInput);
  EXPECT_TRUE(last.isEqualTo(QeGePoint3d(9, 9, 9)));
  EXPECT_EQ(data->setVertices({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(2, 1, 0)}), 0);
  // The call returns the vertex as it now stands, here (1, 5, 0).
  EXPECT_TRUE(data->setVertexAt(1, QeGePoint3d(1, 5, 0)).isEqualTo(QeGePoint3d(1, 5, 0)));
  EXPECT_EQ(data->lastVertex(last), 0);
  EXPECT_TRUE(last.isEqualTo(QeGePoint3d(2, 1, 0)));
  // The path has three vertices, so -1 and 3 are the nearest indices outside it on either side.
  for (int index : {-1, 3}) {
    try {
      data->setVertexAt(index, QeGePoint3d());
      // Reached only when setVertexAt did not throw.
      ADD_FAILURE() << index;
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeInvalidInput) << index;
    }
  }
  EXPECT_EQ(data->setAnnotationOffset(QeGeVector3d(1, 2, 0)), 0);
  EXPECT_EQ(data->setBlockOffset(QeGeVector3d(0, 3, 0)), 0);
  EXPECT_EQ(data->setHorizontalDirection(QeGeVector3d(-1, 0, 0)), 0);
  EXPECT_EQ(data->setHookLineOnXDir(true), 0);
  // The scale value starts at 1 and stays in memory: no file carries it.
  EXPECT_EQ(data->leaderImpl()->m_scale, 1.0);
  // Moved off its starting value so that the round trip proves something: the object read back has
  // 1 again, which it could not show if both had held 1.
  data->leaderImpl()->m_scale = 2.0;

  // What the setters keep is what the file gets.
  QeSmartPtr<MemoryDxfFiler> dxf = QeRxObjectImpl<MemoryDxfFiler>::createObject();
  data->writeDxfFields(dxf.get());
  dxf->pos = 0;
  QeSmartPtr<QeDbLeaderObjectContextData> back =
      QeSmartPtr<QeDbLeaderObjectContextData>::cast(QeDbLeaderObjectContextData::desc()->newInstance().get());
  ASSERT_EQ(back->readDxfFields(dxf.get()), 0);
  ASSERT_EQ(back->vertices().size(), 3u);
  EXPECT_TRUE(back->vertexAt(1).isEqualTo(QeGePoint3d(1, 5, 0)));
  EXPECT_TRUE(back->annotationOffset().isEqualTo(QeGeVector3d(1, 2, 0)));
  EXPECT_TRUE(back->blockOffset().isEqualTo(QeGeVector3d(0, 3, 0)));
  EXPECT_TRUE(back->horizontalDirection().isEqualTo(QeGeVector3d(-1, 0, 0)));
  EXPECT_TRUE(back->hookLineOnXDir());
  EXPECT_EQ(back->leaderImpl()->m_scale, 1.0);
  back->clearVertices();
  EXPECT_EQ(back->vertexCount(), 0);
}

}  // namespace

namespace {

// Places a text with no data, with its default data and with another scale's data. The default
// data mirrors the text's own fields, so both are written; any other scale keeps its point to
// itself.
TEST_F(ContextDataSets, ATextIsPlacedByAWorldPointInItsOwnDataOrAScales) {
  qedbEntityInitClasses();
  // A null descriptor means the text classes aren't registered yet. The test then registers them
  // and takes them away at the end, but leaves alone a registration it found in place.
  const bool ownClasses = !QeDbText::desc();
  if (ownClasses) qedbBlockReferenceInitClasses();
  QeSmartPtr<QeDbText> text = QeDbText::createObject();
  QeDbTextImpl* impl = QeDbTextImpl::getImpl(text.get());
  QeSmartPtr<QeDbTextObjectContextData> other = textData(u"1:2", false);
  QeSmartPtr<QeDbTextObjectContextData> own = textData(u"1:1", true);
  struct Case {
    const char* name;
    QeDbTextObjectContextData* context;
    bool textMoves;
  };
  const Case cases[] = {{"no context", nullptr, true}, {"default data", own.get(), true}, {"a scale", other.get(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Text and data start from different stale points, so the checks can tell which of the two was
    // written.
    impl->m_position = QeGePoint2d(-1.0, -1.0);
    impl->setRare(&QeDbTextRareData::elevation, 0.0);
    if (c.context) c.context->setPosition(QeGePoint2d(-2.0, -2.0));
    impl->setPositionInContext(QeGePoint3d(3.0, 4.0, 5.0), c.context);
    EXPECT_EQ(impl->m_position, c.textMoves ? QeGePoint2d(3.0, 4.0) : QeGePoint2d(-1.0, -1.0));
    if (c.context) {
      EXPECT_EQ(c.context->position(), QeGePoint2d(3.0, 4.0));
    }
    // The elevation follows in every case.
    EXPECT_DOUBLE_EQ(impl->rare().elevation, 5.0);
  }

  // A tilted text: the world point goes into its plane and comes back out.
  impl->setRare(&QeDbTextRareData::normal, QeGeVector3d(1.0, 0.0, 0.0));
  // With the normal along X, the plane's axes are world Y and Z. The point (2, 6, 7) therefore
  // becomes (6, 7) in the plane with an elevation of 2, and the way back puts the three together
  // again.
  const QeGePoint3d world(2.0, 6.0, 7.0);
  impl->setPositionInContext(world, nullptr);
  // Copies the plane point into the alignment point, so reading the alignment back must give the
  // world point that was placed.
  impl->setRare(&QeDbTextRareData::alignment, impl->m_position);
  EXPECT_TRUE(impl->alignmentPointInContext(nullptr).isEqualTo(world));
  // A scale's data holds only the plane point; normal and elevation come from the text itself.
  other->setAlignmentPoint(impl->m_position);
  EXPECT_TRUE(impl->alignmentPointInContext(other.get()).isEqualTo(world));
  // With (0, 0) in the scale's data the result must differ, which proves that the scale's point is
  // read and not the text's own.
  other->setAlignmentPoint(QeGePoint2d(0.0, 0.0));
  EXPECT_FALSE(impl->alignmentPointInContext(other.get()).isEqualTo(world));
  // The text must go before its classes are unregistered, or it would outlive the descriptor it
  // was made from.
  text.release();
  if (ownClasses) qedbBlockReferenceUninitClasses();
}

// A multi-line attribute placed at a scale hangs that scale's lines from
// their top left, one text height up its own up direction; its own lines
// follow the point only for the default data or no data at all. Data of
// another kind is refused.
TEST_F(ContextDataSets, AMultiLineAttributeIsPlacedWithTheLinesOfTheScale) {
  qedbEntityInitClasses();
  const bool ownClasses = !QeDbAttribute::desc();
  if (ownClasses) qedbBlockReferenceInitClasses();
  if (!QeDbMText::desc()) qedbMTextInitClasses();
  // Makes attribute data for a scale, with the data of its lines nested inside when asked. Both
  // parts carry the same scale.
  auto attributeData = [&](const char16_t* scaleName, bool isDefault, bool withLines) {
    QeSmartPtr<QeDbMTextAttributeObjectContextData> data = QeSmartPtr<QeDbMTextAttributeObjectContextData>::cast(
        QeDbMTextAttributeObjectContextData::desc()->newInstance().get());
    data->setContext(scale(scaleName));
    data->setIsDefault(isDefault);
    if (withLines) {
      QeSmartPtr<QeDbMTextObjectContextData> lines =
          QeSmartPtr<QeDbMTextObjectContextData>::cast(QeDbMTextObjectContextData::desc()->newInstance().get());
      lines->setContext(scale(scaleName));
      // Any attachment other than 1 would do; it lets the test see that the placement resets it.
      lines->setAttachment(5);
      data->setMtextData(lines.get());
    }
    return data;
  };
  const QeGePoint3d kStale(-9.0, -9.0, -9.0);
  // One attribute setup and its outcome. The scaleLines value is compared only where the data
  // holds lines, so for the last two cases it has no effect.
  struct Case {
    const char* name;
    QeGeVector3d normal;
    double rotation;
    bool multiLine, isDefault, hasContext;
    QeGePoint3d scaleLines;  // where the scale's lines start
    bool ownLinesMove;
  };
  // The lines start at this point plus the height of 2 along the text's up direction. Turned a
  // quarter, up is -X, giving (1, 4, 5); on the plane facing X, up is world Z, giving (3, 4, 7);
  // unturned, up is Y, giving (3, 6, 5).
  const QeGePoint3d point(3.0, 4.0, 5.0);
  const Case cases[] = {
      {"a scale, turned a quarter", {0.0, 0.0, 1.0}, M_PI / 2, true, false, true, {1.0, 4.0, 5.0}, false},
      {"a scale, on a plane facing X", {1.0, 0.0, 0.0}, 0.0, true, false, true, {3.0, 4.0, 7.0}, false},
      {"the default data", {0.0, 0.0, 1.0}, 0.0, true, true, true, {3.0, 6.0, 5.0}, true},
      {"no data", {0.0, 0.0, 1.0}, 0.0, true, false, false, {}, true},
      {"a single-line attribute at a scale", {0.0, 0.0, 1.0}, 0.0, false, false, true, {3.0, 6.0, 5.0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
    QeDbAttributeImpl* impl = attribute->attributeImpl();
    impl->setRare(&QeDbTextRareData::normal, c.normal);
    impl->m_rotation = c.rotation;
    impl->m_height = 2.0;
    QeDbMTextPtr own;
    if (c.multiLine) {
      own = QeDbMText::createObject();
      own->setLocation(kStale);
      attribute->setMTextAttribute(own.get());
    }
    // Without a context this is an empty smart pointer, whose get() passes null on to the
    // placement.
    QeSmartPtr<QeDbMTextAttributeObjectContextData> data =
        c.hasContext ? attributeData(u"1:2", c.isDefault, c.multiLine)
                     : QeSmartPtr<QeDbMTextAttributeObjectContextData>();
    // Set before the placement, which reads it, and unlike the placed point, so that own lines at
    // (7, 8) can be told from lines put at (3, 4).
    impl->setRare(&QeDbTextRareData::alignment, QeGePoint2d(7.0, 8.0));
    impl->setPositionInContext(point, data.get());
    if (data && data->mtextData()) {
      QeSmartPtr<QeDbMTextObjectContextData> lines = data->mtextData();
      EXPECT_TRUE(lines->location().isEqualTo(c.scaleLines));
      EXPECT_EQ(lines->attachment(), 1);
    }
    // The attribute's own lines start at its alignment point, at the
    // elevation just set.
    if (own) {
      // The z of 5 comes from the point just placed, x and y from the alignment point. In the
      // cases at another scale the own lines must still be at the stale place.
      EXPECT_TRUE(own->location().isEqualTo(c.ownLinesMove ? QeGePoint3d(7.0, 8.0, 5.0) : kStale));
    }
  }

  // Plain text data is not the data of an attribute, whatever its lines.
  for (bool multiLine : {false, true}) {
    // Runs without and with lines of its own, since the kind of the data must be checked on both
    // paths.
    SCOPED_TRACE(multiLine);
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
    if (multiLine) attribute->setMTextAttribute(QeDbMText::createObject().get());
    QeSmartPtr<QeDbTextObjectContextData> plain = textData(u"1:2", false);
    try {
      attribute->attributeImpl()->setPositionInContext(point, plain.get());
      ADD_FAILURE() << "plain text data accepted";
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeNotThatKindOfClass);
    }
  }
  // The attributes and their data lived inside the loops, so none is left when the classes go.
  if (ownClasses) qedbBlockReferenceUninitClasses();
}

// The planar part scales its thickness by what the matrix does to the
// normal; a normal squashed to nothing keeps its direction, since a zero
// normal would leave no plane to draw in.
TEST(PlanarEntity, ThicknessFollowsTheNormalsLength) {
  struct Case {
    const char* name;
    QeGeMatrix3d matrix;
    QeGeVector3d normal;
    double thickness;
  };
  QeGeMatrix3d flat;
  // Scales z by 0, which maps the normal (0, 0, 1) to a zero vector.
  flat.setToScaling(QeGeScale3d(1.0, 1.0, 0.0));
  const Case cases[] = {
      {"scaled by 2", QeGeMatrix3d::scaling(2.0), QeGeVector3d(0.0, 0.0, 1.0), 6.0},
      {"turned", QeGeMatrix3d::rotation(M_PI / 2, QeGeVector3d(1.0, 0.0, 0.0)), QeGeVector3d(0.0, -1.0, 0.0), 3.0},
      {"flattened", flat, QeGeVector3d(0.0, 0.0, 1.0), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDb2dEntityImpl planar;
    // The thickness is multiplied by the length of the transformed normal: doubled, 3 becomes 6;
    // turned, the length stays 1 and so does the 3; flattened, it drops to 0 while the normal
    // stays (0, 0, 1).
    planar.m_thickness = 3.0;
    planar.transformBy(c.matrix);
    // The turn goes through the sine and cosine of a rounded angle, so the result is compared
    // within a small tolerance.
    EXPECT_NEAR(planar.m_thickness, c.thickness, 1e-12);
    EXPECT_TRUE(planar.m_normal.isEqualTo(c.normal));
  }
}

// Points, circles and texts keep the thickness given through the entity's
// slot; a kind without one gives and takes none.
TEST(PlanarEntity, TheThicknessSlotKeepsTheKindsOwnMember) {
  // The calls go through the base class pointer, so they reach what the kind itself does with a
  // thickness.
  QeDbPointImpl point;
  QeDbCircleImpl circle;
  QeDbTextImpl text;
  QeDbEllipseImpl ellipse;
  struct Case {
    const char* name;
    QeDbEntityImpl* impl;
    // The thickness read back after 2.5 is set; 0 for the ellipse, which ignores the call without
    // failing.
    double kept;
  };
  for (const Case& c : {Case{"point", &point, 2.5}, Case{"circle", &circle, 2.5}, Case{"text", &text, 2.5},
                        Case{"ellipse", &ellipse, 0.0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.impl->thickness(), 0.0);
    c.impl->setThickness(2.5);
    EXPECT_EQ(c.impl->thickness(), c.kept);
  }
}

}  // namespace
