// Exploding over the corpus drawings: every block reference exploded into
// its owner and rolled back.

#include <fstream>
#include <map>
#include <sstream>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "host/ExHostAppServices.h"
#include "host_test_support.h"
#include "tests/LongSweeps.h"

#ifdef LUMETRA_CORPUS_DIR

namespace
{

std::vector<std::string> corpusDrawings()
{
  std::vector<std::string> files;
  std::ifstream manifest(std::string(LUMETRA_CORPUS_DIR) + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  while (std::getline(manifest, line))
  {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');)
      cells.push_back(cell);
    if (cells.size() > 2 && cells[2] == "yes")
      files.push_back(cells[0]);
  }
  return files;
}

// A dozen drawings spread over the corpus in the gate, and the first of each
// release and format the dozen miss; each one in a long run.
std::vector<std::string> sweptDrawings()
{
  return lumetraSweepSample(corpusDrawings(), 12, [](const std::string& file) {
    return lumetraDrawingKind(std::string(LUMETRA_CORPUS_DIR) + "/" + file);
  });
}

// Records the ids an object files.
class IdCollector : public QeDbCopyFiler
{
public:
  explicit IdCollector(QeDbDatabase* db) : QeDbCopyFiler(db, QeDbFilerType::kCopy) {}
  std::vector<QeDbObjectId> ids;

protected:
  void wrId(const QeDbObjectId& id) override
  {
    ids.push_back(id);
    QeDbCopyFiler::wrId(id);
  }
};

using ClassCount = std::map<std::string, int>;

QeDbObjectIdArray asArray(const std::vector<QeDbObjectId>& ids)
{
  QeDbObjectIdArray array;
  for (const QeDbObjectId& id : ids)
    array.append(id);
  return array;
}

std::vector<QeDbObjectId> entitiesOf(const QeDbObjectId& blockId);

// Entities the explode could not transform stand in one "*E" block placed
// by a reference: they count as themselves.
ClassCount classesOf(const std::vector<QeDbObjectId>& ids)
{
  ClassCount count;
  for (const QeDbObjectId& id : ids)
  {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0 || !object)
      continue;
    if (QeDbBlockReferencePtr reference = QeDbBlockReference::cast(object.get()))
    {
      QeDbObjectPtr block;
      if (reference->blockTableRecord().openObject(block, QeDb::kForRead) == 0 && block &&
          QeDbSymbolTableRecord::cast(block.get())->getName().left(2) == QeString(u"*E"))
      {
        for (const auto& [name, n] : classesOf(entitiesOf(block->objectId())))
          count[name] += n;
        continue;
      }
    }
    ++count[object->classDescriptor()->className().toUtf8()];
  }
  return count;
}

std::vector<QeDbObjectId> entitiesOf(const QeDbObjectId& blockId)
{
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr object;
  if (blockId.openObject(object, QeDb::kForRead) != 0)
    return ids;
  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get());
  if (!block)
    return ids;
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block.get()); !it->done(); it->step())
    ids.push_back(it->objectId());
  return ids;
}

std::vector<QeDbObjectId> blockIds(QeDbDatabase* db)
{
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  QeDbSymbolTablePtr table = QeDbSymbolTable::cast(object.get());
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get()); !it->done(); it->step())
    ids.push_back(it->getRecordId());
  return ids;
}

// The live objects of the drawing by class.
ClassCount liveClasses(QeDbDatabase* db)
{
  ClassCount count;
  for (QeStubBTree::Iterator it = QeDbDatabase::getImpl(db)->m_pHandleTree->iterator(); !it.done(); it.step())
  {
    QeDbObjectPtr object;
    if (it.current()->hasFlag(QeDbStubFlags::kErasedMask) ||
        QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0 || !object)
      continue;
    ++count[object->classDescriptor()->className().toUtf8()];
  }
  return count;
}

// The entity list of every block.
std::vector<std::vector<QeDbObjectId>> blockContents(QeDbDatabase* db)
{
  std::vector<std::vector<QeDbObjectId>> out;
  for (const QeDbObjectId& id : blockIds(db))
    out.push_back(entitiesOf(id));
  return out;
}

// What every live object files, by handle: its class and its bytes.
using FiledData = std::map<std::string, std::pair<std::string, std::vector<std::uint8_t>>>;

FiledData filedData(QeDbDatabase* db)
{
  FiledData out;
  for (QeStubBTree::Iterator it = QeDbDatabase::getImpl(db)->m_pHandleTree->iterator(); !it.done(); it.step())
  {
    QeDbObjectPtr object;
    if (it.current()->hasFlag(QeDbStubFlags::kErasedMask) ||
        QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0 || !object)
      continue;
    QeDbCopyFiler filer(db, QeDbFilerType::kCopy);
    std::string name = object->classDescriptor()->className().toUtf8();
    if (raisedCode([&] { object->dwgOut(&filer); }) != 0)
      name += " (filing failed)";
    out[QeDbObjectId(it.current()).handle().toString().toUtf8()] = {name, filer.bytes()};
  }
  return out;
}

// The objects that came, went or file other data: "handle class".
std::vector<std::string> changedObjects(const FiledData& before, const FiledData& after)
{
  std::vector<std::string> changed;
  for (const auto& [handle, data] : before)
  {
    auto found = after.find(handle);
    if (found == after.end() || found->second != data)
      changed.push_back(handle + " " + data.first);
  }
  for (const auto& [handle, data] : after)
    if (!before.count(handle))
      changed.push_back(handle + " " + data.first + " (new)");
  return changed;
}

QeDbDatabasePtr load(const std::string& file)
{
  try
  {
    return QeDbDatabasePtr(
      testServices().openDrawingFile(QeString::fromUtf8(std::string(LUMETRA_CORPUS_DIR) + "/" + file)), kQeAdoptRef);
  }
  catch (const QeError&)
  {
    return QeDbDatabasePtr();
  }
}

} // namespace

// Each block reference placed in a block, exploded into that block: the
// owner gains the block's entities class for class when the transform keeps
// shapes; rolling the transaction back takes every clone away again and
// gives every object its data back.
namespace
{

// Hears the clone events of an operation, in order.
class CloneEvents : public QeRxEventReactor
{
public:
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  void beginDeepClone(QeDbDatabase*, QeDbIdMapping&) override { heard += "begin "; }
  void beginDeepCloneXlation(QeDbIdMapping&) override { heard += "translate "; }
  void abortDeepClone(QeDbIdMapping&) override { heard += "abort "; }
  void endDeepClone(QeDbIdMapping&) override { heard += "end "; }
  std::string heard;
};

}  // namespace

TEST(CorpusClone, EveryBlockReferenceExplodesIntoItsOwnerAndRollsBack)
{
  CloneEvents events;
  QeSmartPtr<QeRxEvent> service = GetRxEventService();
  ASSERT_TRUE(service);
  service->addReactor(&events);
  struct Detach
  {
    QeRxEvent* service;
    QeRxEventReactor* reactor;
    ~Detach() { service->removeReactor(reactor); }
  } detach{service.get(), &events};
  const std::vector<std::string> files = sweptDrawings();
  if (files.empty())
    GTEST_SKIP() << "corpus missing";
  int exploded = 0;
  for (const std::string& file : files)
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    const ClassCount before = liveClasses(db.get());
    const auto contentsBefore = blockContents(db.get());
    const FiledData filedBefore = filedData(db.get());
    db->startTransaction();
    for (const QeDbObjectId& ownerId : blockIds(db.get()))
    {
      for (const QeDbObjectId& id : entitiesOf(ownerId))
      {
        QeDbObjectPtr object;
        if (id.openObject(object, QeDb::kForRead) != 0)
          continue;
        QeDbBlockReferencePtr reference = QeDbBlockReference::cast(object.get());
        if (!reference || QeDbMInsertBlock::cast(object.get()))
          continue;
        QeDbObjectPtr ownerObject = ownerId.openObjectOrThrow(QeDb::kForWrite);
        QeSmartPtr<QeDbBlockTableRecord> owner = QeDbBlockTableRecord::cast(ownerObject.get());
        QeDbObjectPtr blockObject;
        if (reference->blockTableRecord().openObject(blockObject, QeDb::kForRead) != 0)
          continue;
        QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(blockObject.get());
        if (!block || !qedbblock::isExplodable(block.get()) || qedbblock::isExternalReference(block.get()))
          continue;
        const ClassCount expected = classesOf(entitiesOf(block->objectId()));
        blockObject.release();
        block.release();
        std::vector<QeDbObjectId> ids;
        events.heard.clear();
        ASSERT_EQ(reference->explodeIntoOwnerBlock(owner.get(), &ids), 0) << "handle " << id.handle().toString().toUtf8();
        EXPECT_EQ(events.heard, "begin translate end ") << "handle " << id.handle().toString().toUtf8();
        ++exploded;
        const QeGeMatrix3d m = reference->blockTransform();
        if (m.isUniScaledOrtho() && m.det() > 0.0) {
          EXPECT_EQ(classesOf(ids), expected) << "handle " << id.handle().toString().toUtf8();
        }
      }
    }
    db->abortTransaction();
    EXPECT_EQ(liveClasses(db.get()), before);
    EXPECT_EQ(blockContents(db.get()), contentsBefore);
    EXPECT_EQ(changedObjects(filedBefore, filedData(db.get())), std::vector<std::string>());
  }
  EXPECT_GT(exploded, 0);
}

namespace
{

QeDbObjectId addBlock(QeDbDatabase* db, const char16_t* name)
{
  QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(QeString(name));
  return QeDbSymbolTable::cast(object.get())->add(record.get());
}

// Every id filed by a live object of the database that belongs elsewhere,
// with the class of the object that holds it.
std::vector<std::string> foreignIds(QeDbDatabase* db)
{
  std::vector<std::string> found;
  for (QeStubBTree::Iterator it = QeDbDatabase::getImpl(db)->m_pHandleTree->iterator(); !it.done(); it.step())
  {
    QeDbObjectPtr object;
    if (it.current()->hasFlag(QeDbStubFlags::kErasedMask) ||
        QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0 || !object)
      continue;
    IdCollector collector(db);
    object->dwgOut(&collector);
    for (const QeDbObjectId& id : collector.ids)
      if (!id.isNull() && id.database() != db)
        found.push_back(object->classDescriptor()->className().toUtf8());
  }
  return found;
}

} // namespace

// The entities of model space, deep-cloned into a new block of the drawing
// and wblock-cloned into the model space of a new drawing: each copy holds
// the same classes as the original, proxies included, and the new drawing
// refers to nothing of the source.
TEST(CorpusClone, ModelSpaceClonesIntoABlockAndIntoANewDrawing)
{
  const std::vector<std::string> files = sweptDrawings();
  if (files.empty())
    GTEST_SKIP() << "corpus missing";
  int cloned = 0;
  for (const std::string& file : files)
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    const std::vector<QeDbObjectId> entities = entitiesOf(db->modelSpaceId());
    const ClassCount expected = classesOf(entities);

    const QeDbObjectId block = addBlock(db.get(), u"CORPUS_CLONE");
    {
      QeDbIdMapping map;
      ASSERT_EQ(raisedCode([&] { db->deepCloneObjects(asArray(entities), block, map); }), 0);
    }
    EXPECT_EQ(classesOf(entitiesOf(block)), expected);

    QeDbDatabasePtr other(new QeDbDatabase(&testServices()), kQeAdoptRef);
    other->initializeNew(1);
    {
      QeDbIdMapping map;
      ASSERT_EQ(raisedCode([&] { db->wblockCloneObjects(asArray(entities), other->modelSpaceId(), map, 1); }), 0);
    }
    EXPECT_EQ(classesOf(entitiesOf(other->modelSpaceId())), expected);
    EXPECT_EQ(foreignIds(other.get()), std::vector<std::string>());
    ++cloned;
  }
  EXPECT_GT(cloned, 0);
}

#endif
