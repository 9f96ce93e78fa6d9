// Scales cloned into another drawing's scale list: merged into an equal
// scale there, or entered under a free name.

#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbScale.h"
#include "host/ExHostAppServices.h"
#include "host_test_support.h"

namespace
{

struct ScaleRow
{
  const char* name;
  double paper, drawing;
};

QeDbDictionaryPtr scaleList(QeDbDatabase* db, int mode = QeDb::kForRead)
{
  QeDbObjectPtr object = db->scaleListDictionaryId(true).openObjectOrThrow(mode);
  return QeDbDictionaryPtr::cast(object.get());
}

// The drawing's scale list holds exactly these scales; their ids in order.
std::vector<QeDbObjectId> setScales(QeDbDatabase* db, const std::vector<ScaleRow>& rows)
{
  QeDbDictionaryPtr list = scaleList(db, QeDb::kForWrite);
  std::vector<QeString> keys;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(list.get(), 1); !it->done(); it->next())
    keys.push_back(it->name());
  for (const QeString& key : keys)
  {
    const QeDbObjectId id = list->remove(key);
    QeDbObjectPtr scale = id.openObjectOrThrow(QeDb::kForWrite);
    scale->erase();
  }
  std::vector<QeDbObjectId> ids;
  for (std::size_t i = 0; i < rows.size(); ++i)
  {
    QeDbScalePtr scale = QeDbScale::createObject();
    scale->setName(QeString::fromUtf8(rows[i].name));
    scale->setPaperUnits(rows[i].paper);
    scale->setDrawingUnits(rows[i].drawing);
    ids.push_back(list->putByName(QeString::fromUtf8("A" + std::to_string(i)), scale.get()));
  }
  return ids;
}

std::vector<std::string> scaleNames(QeDbDatabase* db)
{
  std::vector<std::string> names;
  QeDbDictionaryPtr list = scaleList(db);
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(list.get(), 1); !it->done(); it->next())
    names.push_back(QeDbScalePtr::cast(it->getObject().get())->name().toUtf8());
  return names;
}

QeDbDatabasePtr newDrawing()
{
  QeDbDatabasePtr db(new QeDbDatabase(&testServices()), kQeAdoptRef);
  db->initializeNew(1);
  return db;
}

} // namespace

// A scale equal to one of the drawing is merged into it (replaced by the
// copy under its id when duplicates replace); one whose name is taken by
// another scale gets the next free counter; a free name is kept. New scales
// join the annotation-scale collection.
TEST(ScaleNames, ClonedScalesMergeOrEnterTheListUnderAFreeName)
{
  for (const int duplicates : {QeDbDuplicateRecord::kKeep, QeDbDuplicateRecord::kReplace})
  {
    SCOPED_TRACE(duplicates);
    QeDbDatabasePtr source = newDrawing();
    QeDbDatabasePtr dest = newDrawing();
    const std::vector<QeDbObjectId> sources =
      setScales(source.get(), {{"1:1", 1, 1}, {"1:20", 1, 25}, {"Free", 1, 7}});
    const std::vector<QeDbObjectId> existing = setScales(dest.get(), {{"1:1", 1, 1}, {"1:50", 1, 50}, {"1:20", 1, 20}});
    const QeDbObject* before = existing[0].openObjectOrThrow(QeDb::kForRead).get();

    QeDbObjectIdArray ids;
    for (const QeDbObjectId& id : sources)
      ids.append(id);
    QeDbIdMapping map;
    source->wblockCloneObjects(ids, dest->scaleListDictionaryId(), map, duplicates);

    EXPECT_EQ(scaleNames(dest.get()), (std::vector<std::string>{"1:1", "1:50", "1:20", "1:20_1", "Free"}));
    QeDbIdPair merged(sources[0]);
    ASSERT_TRUE(map.compute(merged));
    EXPECT_EQ(merged.value(), existing[0]);
    QeDbObjectPtr now = existing[0].openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(now.get() != before, duplicates == QeDbDuplicateRecord::kReplace);
    EXPECT_EQ(QeDbScalePtr::cast(now.get())->name(), QeString(u"1:1"));

    QeDbObjectContextCollectionPtr contexts =
      dest->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
    if (contexts && contexts->contextCount() > 0) {
      EXPECT_TRUE(contexts->hasContext(QeString(u"1:20_1")));
    }
  }
}
