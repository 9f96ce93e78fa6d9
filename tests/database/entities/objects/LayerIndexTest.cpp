// The layer index's walk: only while the index is as new as the drawing's
// last update and the filter's layers all exist; layer by layer in the
// filter's order, passing layers without entities.

#include "tests/database/tables/RecordsTestSupport.h"
#include "database/core/QeDbIdBuffer.h"
#include "database/entities/objects/QeDbIndexes.h"

namespace {

class LayerIndexTest : public RecordsTest {
protected:
  void SetUp() override {
    RecordsTest::SetUp();
    if (!QeDbIdBuffer::desc()) qedbIdBufferInitClasses();
    qedbIndexesInitClasses();
    index = QeDbLayerIndex::createObject();
    db->addObject(index.get());
  }
  void TearDown() override {
    index = nullptr;
    RecordsTest::TearDown();
  }

  // A layer, and its entry in the index with the ids given.
  void addEntry(const char16_t* layerName, const std::vector<QeDbObjectId>& ids) {
    addLayer(layerName);
    QeDbIdBufferPtr buffer = QeDbIdBuffer::createObject();
    db->addObject(buffer.get());
    for (const QeDbObjectId& id : ids) buffer->addId(id);
    index->layerIndexImpl()->m_entries.push_back({QeString(layerName), static_cast<std::int32_t>(ids.size()),
                                                  buffer->objectId()});
  }
  QeDbObjectId someId() {
    QeDbIdBufferPtr stand = QeDbIdBuffer::createObject();
    return db->addObject(stand.get());
  }
  // The drawing's last update in local time, as the index compares it.
  QeTimeStamp localUpdate() {
    QeTimeStamp stamp = db->getTDUUPDATE();
    stamp.universalToLocal();
    return stamp;
  }
  QeSmartPtr<QeDbLayerFilter> filterOf(std::initializer_list<const char16_t*> names) {
    QeSmartPtr<QeDbLayerFilter> filter = QeDbLayerFilter::createObject();
    db->addObject(filter.get());
    for (const char16_t* name : names) filter->addLayer(QeString(name));
    return filter;
  }
  std::vector<QeDbObjectId> walk(QeDbFilteredBlockIterator* it) {
    std::vector<QeDbObjectId> out;
    for (it->start(); !it->id().isNull(); it->next()) out.push_back(it->id());
    return out;
  }

  QeSmartPtr<QeDbLayerIndex> index;
};

}  // namespace

TEST_F(LayerIndexTest, IndexIsUpToDateFromTheDrawingsLastUpdateOn) {
  header().m_TDUUPDATE.setRaw(2451545, 43200000);
  const QeTimeStamp update = localUpdate();
  struct Case {
    std::uint32_t day, msecs;
    bool upToDate;
  };
  const Case cases[] = {
      {update.julianDay(), update.msecsPastMidnight(), true},
      {update.julianDay(), update.msecsPastMidnight() - 1, false},
      {update.julianDay() + 1, 0, true},
      {update.julianDay() - 1, 86399999, false},
      {0, 0, false},
  };
  for (const Case& c : cases) {
    index->indexImpl()->m_lastUpdated.setRaw(c.day, c.msecs);
    EXPECT_EQ(index->isUpToDate(), c.upToDate) << c.day << " " << c.msecs;
  }
  // Outside a database: never up to date, and no read check.
  QeSmartPtr<QeDbLayerIndex> loose = QeDbLayerIndex::createObject();
  loose->indexImpl()->m_lastUpdated.setRaw(3000000, 0);
  EXPECT_FALSE(loose->isUpToDate());
  EXPECT_EQ(tablesErrorCode([&] { QeDbIndex::createObject()->createIterator(nullptr); }), eQeNotApplicable);
}

TEST_F(LayerIndexTest, WalkGoesLayerByLayerInTheFiltersOrder) {
  const QeDbObjectId a1 = someId(), a2 = someId(), b1 = someId();
  addEntry(u"A", {a1, a2});
  addEntry(u"EMPTY", {});
  addEntry(u"B", {b1});
  header().m_TDUUPDATE.setRaw(2451545, 0);
  index->indexImpl()->m_lastUpdated = localUpdate();

  // Names compare ignoring case; a layer without entities is passed over.
  QeDbFilteredBlockIteratorPtr it = index->createIterator(filterOf({u"b", u"EMPTY", u"a"}).get());
  ASSERT_TRUE(it);
  EXPECT_EQ(walk(it.get()), (std::vector<QeDbObjectId>{b1, a1, a2}));
  EXPECT_TRUE(it->seek(a2));
  EXPECT_EQ(it->id(), a2);
  EXPECT_TRUE(it->next().isNull());
  EXPECT_FALSE(it->seek(someId()));
  EXPECT_TRUE(it->id().isNull());
  EXPECT_EQ(walk(index->createIterator(filterOf({u"EMPTY"}).get()).get()), std::vector<QeDbObjectId>{});

  // No walk: a layer missing from the drawing, an index older than the
  // drawing's last update, no filter.
  EXPECT_FALSE(index->createIterator(filterOf({u"A", u"NOSUCH"}).get()));
  EXPECT_FALSE(index->createIterator(nullptr));
  // A layer the index has no entry for.
  addLayer(u"UNINDEXED");
  EXPECT_EQ(tablesErrorCode([&] { index->createIterator(filterOf({u"UNINDEXED"}).get()); }), eQeNullObjectId);
  index->indexImpl()->m_lastUpdated.setRaw(localUpdate().julianDay() - 1, 0);
  EXPECT_FALSE(index->createIterator(filterOf({u"A"}).get()));
}

// A change iterator hands out the update record, refilling its pending ids
// only once they are all visited; the spatial index keeps the block a
// rebuild names, the layer index and the base keep nothing.
TEST_F(LayerIndexTest, RebuildsTakeTheIndexedBlockFromTheUpdateRecord) {
  const QeDbObjectId a = someId(), b = someId();
  QeDbBlockChangeIteratorImpl changes(QeDbIndexUpdateRecord(db->modelSpaceId()), {a, b});
  EXPECT_TRUE(changes.pendingIds().empty());
  EXPECT_EQ(changes.updateRecord().indexedObjectId(), db->modelSpaceId());
  EXPECT_EQ(changes.pendingIds(), (std::vector<QeDbObjectId>{a, b}));
  EXPECT_EQ(changes.takePending(), a);
  changes.updateRecord();
  EXPECT_EQ(changes.pendingIds(), std::vector<QeDbObjectId>{b});
  EXPECT_EQ(changes.takePending(), b);
  EXPECT_TRUE(changes.takePending().isNull());
  changes.updateRecord();
  EXPECT_EQ(changes.pendingIds().size(), 2u);

  QeSmartPtr<QeDbSpatialIndex> spatial = QeDbSpatialIndex::createObject();
  db->addObject(spatial.get());
  QeDbIndexUpdateRecord paper(db->paperSpaceId());
  spatial->rebuildAll(&paper);
  EXPECT_EQ(spatial->indexedBlock(), db->paperSpaceId());
  spatial->rebuildChanged(&changes);
  EXPECT_EQ(spatial->indexedBlock(), db->modelSpaceId());

  const std::size_t entries = index->entries().size();
  index->rebuildAll(&paper);
  index->rebuildChanged(&changes);
  EXPECT_EQ(index->entries().size(), entries);
}
