#include "DwgLoadSupport.h"
#include "DwgRecordPatch.h"
#include "RecordingMeter.h"

#include <algorithm>
#include <functional>
#include <map>

#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbObjectPager.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbEntity.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace
{
// Pages kept in memory under increasing keys.
class MemoryPageStore : public QeDbPageStore
{
public:
  std::int32_t pagingKinds() override { return kinds; }
  QeStreamBufPtr readPage(std::uint64_t key) override
  {
    auto it = pages.find(key);
    if (it == pages.end())
      return QeStreamBufPtr();
    return dwgMemoryStream(it->second);
  }
  bool writePage(std::uint64_t& key, QeStreamBuf* stream) override
  {
    if (!keepPages)
      return false;
    std::vector<uint8_t> bytes(stream->length() - stream->tell());
    if (!bytes.empty())
      stream->readBytes(bytes.data(), bytes.size());
    key = nextKey++;
    pages[key] = std::move(bytes);
    return true;
  }
  void setDatabase(QeDbDatabase* database) override { db = database; }
  QeDbDatabase* database() override { return db; }
  int mayPageOut(const QeDbObjectId& id) override
  {
    ++asked;
    return gate ? gate(id) : 0;
  }

  std::int32_t kinds = kKeepsPages;
  bool keepPages = true;
  std::function<int(const QeDbObjectId&)> gate;
  std::map<std::uint64_t, std::vector<uint8_t>> pages;
  std::uint64_t nextKey = 1;
  QeDbDatabase* db = nullptr;
  int asked = 0;
};

// A host that hands every database a page store of the kinds asked for
// (and lends a meter).
class PagingHost : public MeterHost
{
public:
  QeDbPageStore* newPageStore(QeDbDatabase*) override
  {
    if (!kinds)
      return nullptr;
    lastStore = new QeRxObjectImpl<MemoryPageStore>();
    lastStore->kinds = kinds;
    return lastStore;
  }
  std::int32_t kinds = 0;
  MemoryPageStore* lastStore = nullptr;  // owned by the pager
};

class CountingReactor : public QeDbObjectReactor
{
};

class DwgObjectPaging : public DwgLoadTest
{
protected:
  QeDbDatabasePtr load(const char* file, std::int32_t kinds, bool partial)
  {
    const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + file);
    if (bytes.empty())
      return QeDbDatabasePtr();
    m_host.kinds = kinds;
    m_host.lastStore = nullptr;
    m_host.meter.tasks.clear();
    QeDbDatabasePtr db(new QeDbDatabase(&m_host), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), partial); }), 0);
    // A partial load finished: every object in, as the pager finds them.
    EXPECT_EQ(dwgResultOf([&] { db->completeLoading(); }), 0);
    return db;
  }

  static std::vector<QeDbStub*> stubsOf(QeDbDatabase* db) { return dwgStubsOf(db); }

  // Every object's whole state as a page holds it, by handle;
  // opening each brings back what was paged out or unloaded.
  static std::map<uint64_t, std::vector<uint8_t>> states(QeDbDatabase* db)
  {
    std::map<uint64_t, std::vector<uint8_t>> out;
    for (QeDbStub* stub : stubsOf(db))
    {
      // Erased objects too: the pass takes them out as well (the layers a
      // load drops, for one).
      if (!stub->object() || stub->hasFlag(QeDbStubFlags::kPermanentlyErased))
        continue;
      QeDbObjectPtr object;
      if (QeDbObjectId(stub).openObject(object, QeDb::kForRead, true) != 0)
        continue;
      QeDbPageFiler filer(QeMemoryStream::createNew().get(), db);
      object->dwgOut(&filer);
      std::vector<uint8_t> bytes(filer.stream()->length());
      filer.rewind();
      if (!bytes.empty())
        filer.stream()->readBytes(bytes.data(), bytes.size());
      out[stub->handle().value()] = std::move(bytes);
    }
    return out;
  }

  static std::string hexOf(const std::vector<uint8_t>& v, size_t at)
  {
    std::string out;
    char buf[4];
    for (size_t i = at > 16 ? at - 16 : 0; i < v.size() && i < at + 24; ++i)
    {
      snprintf(buf, sizeof buf, "%02x", v[i]);
      out += buf;
      out += i + 1 == at ? "|" : " ";
    }
    return out;
  }

  static void reportDifferences(QeDbDatabase* db, const std::map<uint64_t, std::vector<uint8_t>>& a,
                                const std::map<uint64_t, std::vector<uint8_t>>& b)
  {
    for (const auto& [handle, bytes] : a)
    {
      auto it = b.find(handle);
      if (it != b.end() && it->second == bytes)
        continue;
      QeDbObjectPtr object = db->objectIdOfHandle(QeDbHandle(handle)).openObjectOrThrow(QeDb::kForRead, true);
      size_t at = 0;
      if (it != b.end())
        while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at])
          ++at;
      ADD_FAILURE() << "differs: " << std::hex << handle << std::dec << " "
                    << object->classDescriptor()->className().toUtf8() << " at byte " << at << " of "
                    << bytes.size() << "/" << (it == b.end() ? 0 : it->second.size()) << hexOf(bytes, at) << " vs "
                    << (it == b.end() ? std::string() : hexOf(it->second, at));
    }
  }

  static size_t residentCount(QeDbDatabase* db)
  {
    size_t n = 0;
    for (QeDbStub* stub : stubsOf(db))
    {
      QeDbObject* object = stub->hasFlag(QeDbStubFlags::kSurrogateMask) ? nullptr : dynamic_cast<QeDbObject*>(stub->object());
      if (object && !stub->hasFlag(QeDbStubFlags::kPermanentlyErased) && QeDbObjectPager::staysResident(object))
        ++n;
    }
    return n;
  }

  QeStaticRxObject<PagingHost> m_host;
};

const char* const kDrawings[] = {"sample_AC1015.dwg", "sample_AC1027.dwg"};

// Hears the loads that keep reading from the file after they end.
class PartialReadListener : public QeRxEventReactor
{
public:
  void partialReadStarting(QeDbDatabase*) override { ++partial; }
  int partial = 0;
};

// Every partial load is announced as a partial read; once finished, only a
// database whose pager unloads objects to read them again from the file
// keeps its reader.
TEST_F(DwgObjectPaging, APartialReadIsAnnouncedAndAnUnloadingPagerKeepsItsReader)
{
  QeSmartPtr<QeRxEvent> events = GetRxEventService();
  ASSERT_TRUE(events);
  QeSmartPtr<PartialReadListener> listener = QeRxObjectImpl<PartialReadListener>::createObject();
  events->addReactor(listener.get());
  struct Remove
  {
    QeRxEvent* events;
    QeRxEventReactor* reactor;
    ~Remove() { events->removeReactor(reactor); }
  } remove{events.get(), listener.get()};
  const struct
  {
    std::int32_t kinds;
    bool partial;
    int heard;
    bool kept;
  } cases[] = {
    {0, true, 1, false},
    {QeDbPageStore::kUnloads, false, 0, false},
    {QeDbPageStore::kKeepsPages, true, 1, false},
    {QeDbPageStore::kUnloads, true, 1, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.kinds << (c.partial ? " partial" : " whole"));
    listener->partial = 0;
    QeDbDatabasePtr db = load("sample_AC1015.dwg", c.kinds, c.partial);
    if (!db)
      GTEST_SKIP() << "corpus missing";
    EXPECT_EQ(listener->partial, c.heard);
    EXPECT_EQ(qedbCurrentController(db.get()) != nullptr, c.kept);
  }
}

TEST_F(DwgObjectPaging, WithoutAStoreNoDatabaseHasAPager)
{
  QeDbDatabasePtr db = load("sample_AC1015.dwg", 0, true);
  if (!db)
    GTEST_SKIP() << "corpus missing";
  EXPECT_EQ(db->dbImpl()->m_pPager, nullptr);
  EXPECT_EQ(m_host.pageOutObjects(db.get()), 0);
  EXPECT_EQ(m_host.pageOutObjects(nullptr), eQeInvalidInput);
  EXPECT_EQ(qedbCurrentController(db.get()), nullptr);
  // A store that only unloads needs a partial load.
  db = load("sample_AC1015.dwg", QeDbPageStore::kUnloads, false);
  EXPECT_EQ(db->dbImpl()->m_pPager, nullptr);
  EXPECT_EQ(qedbCurrentController(db.get()), nullptr);
}

TEST_F(DwgObjectPaging, EveryObjectPagedOutComesBackAsItWas)
{
  for (const char* file : kDrawings)
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file, QeDbPageStore::kKeepsPages, false);
    if (!db)
      continue;
    ASSERT_NE(db->dbImpl()->m_pPager, nullptr);
    // A whole load shows itself on the meter.
    EXPECT_TRUE(std::any_of(m_host.meter.tasks.begin(), m_host.meter.tasks.end(),
                            [](const RecordingMeter::Task& task) { return task.text.rfind("Loading", 0) == 0; }));
    const auto before = states(db.get());
    ASSERT_GT(before.size(), 50u);
    EXPECT_EQ(m_host.pageOutObjects(db.get()), 0);
    const int paged = dwgStubsWith(db.get(), QeDbStubFlags::kPagedOut);
    // Every object the states walk opened and closed was listed and goes,
    // but for those whose class a page cannot name.
    EXPECT_EQ(size_t(paged), before.size() - residentCount(db.get()));
    EXPECT_GT(residentCount(db.get()), 0u);
    EXPECT_EQ(m_host.lastStore->pages.size(), size_t(paged));
    const auto after = states(db.get());
    EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kPagedOut), 0);
    EXPECT_TRUE(before == after);
    reportDifferences(db.get(), before, after);
    // A second round from the objects the walk just touched.
    EXPECT_EQ(m_host.pageOutObjects(db.get()), 0);
    const auto again = states(db.get());
    EXPECT_TRUE(again == before);
    reportDifferences(db.get(), before, again);
  }
}

TEST_F(DwgObjectPaging, UnloadedObjectsAreReadAgainFromTheFile)
{
  for (const char* file : kDrawings)
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file, QeDbPageStore::kUnloads, true);
    if (!db)
      continue;
    ASSERT_NE(db->dbImpl()->m_pPager, nullptr);
    ASSERT_NE(qedbCurrentController(db.get()), nullptr);
    // A partial load shows no load on the meter, nor do the reads again.
    const auto loadTasks = [&] {
      return std::count_if(m_host.meter.tasks.begin(), m_host.meter.tasks.end(),
                           [](const RecordingMeter::Task& task) {
                             return task.text.rfind("Loading", 0) == 0 && task.text != "Loading Handles...";
                           });
    };
    EXPECT_EQ(loadTasks(), 0);
    const size_t tasks = m_host.meter.tasks.size();
    const auto before = states(db.get());
    EXPECT_EQ(m_host.pageOutObjects(db.get()), 0);
    const int unloaded = dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded);
    EXPECT_GT(unloaded, 50);
    EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kPagedOut), 0);
    EXPECT_TRUE(m_host.lastStore->pages.empty());
    const auto after = states(db.get());
    EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded), 0);
    EXPECT_TRUE(before == after);
    reportDifferences(db.get(), before, after);
    EXPECT_EQ(m_host.meter.tasks.size(), tasks);
    for (const RecordingMeter::Task& task : m_host.meter.tasks)
      EXPECT_EQ(task.stepsAfterEnd, 0) << task.text;
  }
}

TEST_F(DwgObjectPaging, TheStoreDecidesObjectByObject)
{
  QeDbDatabasePtr db = load("sample_AC1015.dwg", QeDbPageStore::kKeepsPages, false);
  if (!db)
    GTEST_SKIP() << "corpus missing";
  MemoryPageStore* store = m_host.lastStore;
  states(db.get());
  // eQePagingStopped on the first object ends the pass there.
  store->gate = [](const QeDbObjectId&) { return eQePagingStopped; };
  qedbPageObjects(db.get());
  EXPECT_EQ(store->asked, 1);
  // Any other refusal keeps that object and goes on.
  int asked = 0;
  store->asked = 0;
  store->gate = [&](const QeDbObjectId&) { return ++asked % 2 ? eQeInvalidInput : 0; };
  qedbPageObjects(db.get());
  const int paged = dwgStubsWith(db.get(), QeDbStubFlags::kPagedOut);
  EXPECT_GT(store->asked, 50);
  EXPECT_EQ(paged, store->asked / 2);
  // An open object stays, without the store being asked.
  states(db.get());
  store->gate = nullptr;
  store->asked = 0;
  QeDbObjectPtr open = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  qedbPageObjects(db.get());
  EXPECT_FALSE(db->blockTableId().stub()->hasFlag(QeDbStubFlags::kPagedOut));
  EXPECT_GT(store->asked, 50);
  open.release();

  // An erased entity goes out and comes back erased (with undo on, an
  // erased object stays in the database).
  db->setUndoMark();
  QeDbObjectId entity;
  for (QeDbStub* stub : stubsOf(db.get()))
  {
    QeDbObjectPtr object;
    if (entity.isNull() && QeDbObjectId(stub).openObject(object, QeDb::kForWrite) == 0 &&
        QeDbEntity::cast(object.get()) && object->erase(true) == 0)
      entity = QeDbObjectId(stub);
  }
  ASSERT_FALSE(entity.isNull());
  qedbPageObjects(db.get());
  EXPECT_TRUE(entity.stub()->hasFlag(QeDbStubFlags::kPagedOut));
  QeDbObjectPtr back;
  EXPECT_EQ(entity.openObject(back, QeDb::kForRead), eQeWasErased);
  EXPECT_EQ(entity.openObject(back, QeDb::kForRead, true), 0);
  EXPECT_TRUE(back->isErased());
}

// The view link of a viewport record and of a viewport entity lives only in
// memory: unloaded and read again from the file, each keeps it. (A drawing
// of the current release: an older one's records change as they are brought
// up to date, and only an object as its file has it is unloaded.)
TEST_F(DwgObjectPaging, AnUnloadedViewportKeepsItsViewLink)
{
  QeDbDatabasePtr db = load("sample_AC1027.dwg", QeDbPageStore::kUnloads, true);
  if (!db)
    GTEST_SKIP() << "corpus missing";
  MemoryPageStore* store = m_host.lastStore;
  QeDbObjectId record, entity;
  {
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
    record = QeDbSymbolTable::cast(table.get())->getIdAt(QeString(u"*Active"));
    QeDbObjectPtr paper = db->paperSpaceId().openObjectOrThrow(QeDb::kForRead);
    for (auto it = qedbblock::makeIterator(QeDbBlockTableRecord::cast(paper.get()).get()); !it->done() && entity.isNull();
         it->step())
      if (it->objectId().stub()->hasFlag(QeDbStubFlags::kReadFromFile))
        if (QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForRead); QeDbViewport::cast(object.get()))
          entity = it->objectId();
  }
  ASSERT_FALSE(record.isNull());
  ASSERT_FALSE(entity.isNull());
  const std::int32_t links[] = {7, -3};
  {
    QeDbObjectPtr object = record.openObjectOrThrow(QeDb::kForRead);
    ASSERT_NE(object->impl()->viewLinkSlot(), nullptr);
    *object->impl()->viewLinkSlot() = links[0];
    object = entity.openObjectOrThrow(QeDb::kForRead);
    QeDbViewport::cast(object.get())->setViewLink(links[1]);
  }
  store->gate = [&](const QeDbObjectId& asked) { return asked == record || asked == entity ? 0 : eQeInvalidInput; };
  qedbPageObjects(db.get());
  int i = 0;
  for (const QeDbObjectId& id : {record, entity})
  {
    SCOPED_TRACE(i);
    ASSERT_TRUE(id.stub()->hasFlag(QeDbStubFlags::kNotLoaded));
    QeDbObjectPtr back = id.openObjectOrThrow(QeDb::kForRead);
    EXPECT_FALSE(id.stub()->hasFlag(QeDbStubFlags::kNotLoaded));
    ASSERT_NE(back->impl()->viewLinkSlot(), nullptr);
    EXPECT_EQ(*back->impl()->viewLinkSlot(), links[i++]);
  }
  QeDbObjectPtr viewport = entity.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(QeDbViewport::cast(viewport.get())->viewLink(), links[1]);
}

TEST_F(DwgObjectPaging, APagedObjectKeepsItsReactorsAndGraphicsNode)
{
  QeDbDatabasePtr db = load("sample_AC1027.dwg", QeDbPageStore::kKeepsPages | QeDbPageStore::kUnloads, true);
  if (!db)
    GTEST_SKIP() << "corpus missing";
  MemoryPageStore* store = m_host.lastStore;
  const QeDbObjectId id = db->layerZeroId();
  QeSmartPtr<CountingReactor> first(new QeRxObjectImpl<CountingReactor>(), kQeAdoptRef);
  QeSmartPtr<CountingReactor> second(new QeRxObjectImpl<CountingReactor>(), kQeAdoptRef);
  auto* node = reinterpret_cast<QeGsCache*>(std::uintptr_t(0x1230));
  {
    QeDbObjectPtr layer = id.openObjectOrThrow(QeDb::kForRead);
    layer->addReactor(first.get());
    layer->addReactor(second.get());
    layer->impl()->setObjectGsNode(node);
  }
  const long held = first->referenceCount();
  // Only this object may go; with reactors it is paged, not unloaded.
  int askedForIt = 0;
  store->gate = [&](const QeDbObjectId& asked) { return asked == id ? (++askedForIt, 0) : eQeInvalidInput; };
  qedbPageObjects(db.get());
  ASSERT_TRUE(id.stub()->hasFlag(QeDbStubFlags::kPagedOut));
  EXPECT_FALSE(id.stub()->hasFlag(QeDbStubFlags::kNotLoaded));
  EXPECT_GE(first->referenceCount(), held);
  QeDbObjectPtr layer = id.openObjectOrThrow(QeDb::kForRead);
  EXPECT_FALSE(id.stub()->hasFlag(QeDbStubFlags::kPagedOut));
  EXPECT_EQ(layer->impl()->objectGsNode(), node);
  EXPECT_FALSE(layer->isModified());
  const QeDbObjectReactorArray reactors = layer->getTransientReactors();
  ASSERT_EQ(reactors.length(), 2);
  EXPECT_EQ(reactors[0].get(), first.get());
  EXPECT_EQ(reactors[1].get(), second.get());
  layer->impl()->setObjectGsNode(nullptr);
  layer.release();

  // A store that keeps nothing leaves the object in memory and listed, but
  // without its graphics node.
  store->keepPages = false;
  {
    QeDbObjectPtr again = id.openObjectOrThrow(QeDb::kForRead);
    again->impl()->setObjectGsNode(node);
  }
  askedForIt = 0;
  qedbPageObjects(db.get());
  EXPECT_EQ(askedForIt, 1);
  EXPECT_FALSE(id.stub()->hasFlag(QeDbStubFlags::kSurrogateMask));
  {
    QeDbObjectPtr again = id.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(again->impl()->objectGsNode(), nullptr);
  }
  askedForIt = 0;
  qedbPageObjects(db.get());
  EXPECT_EQ(askedForIt, 1);

  // A page the store lost: the open fails and the stub stays paged out.
  store->keepPages = true;
  qedbPageObjects(db.get());
  ASSERT_TRUE(id.stub()->hasFlag(QeDbStubFlags::kPagedOut));
  store->pages.clear();
  QeDbObjectPtr lost;
  EXPECT_EQ(dwgResultOf([&] { id.openObject(lost, QeDb::kForRead); }), eQeInvalidInput);
  EXPECT_TRUE(id.stub()->hasFlag(QeDbStubFlags::kPagedOut));
}
} // namespace

// A block record read while the load is partial leaves its block begin on
// file: a wrong owner there is not said then, but set right once every
// record is read, and kept when the pager weighs what it may unload.
TEST_F(DwgObjectPaging, APartialLoadLeavesTheBlockBeginOnFile)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  // The block begin 4A5 of _ArchTick (4A4) names 4A6 as its owner.
  const std::vector<uint8_t> damaged = withObjectHandleBits(bytes, 0x4A5, 0, 4, 6);
  ASSERT_FALSE(damaged.empty());
  for (bool partial : {false, true})
  {
    SCOPED_TRACE(partial ? "partial" : "whole");
    m_host.kinds = partial ? QeDbPageStore::kUnloads : 0;
    m_host.texts.clear();
    QeDbDatabasePtr db(new QeDbDatabase(&m_host), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(damaged);
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), partial); }), 0);
    db->completeLoading();
    const bool said = std::any_of(m_host.texts.begin(), m_host.texts.end(), [](const std::string& text) {
      return text.find("BlockBegin owner Id is invalid") != std::string::npos;
    });
    EXPECT_EQ(said, !partial);
    const QeDbObjectId beginId = db->objectIdOfHandle(QeDbHandle(0x4A5), false);
    QeDbObjectPtr begin;
    ASSERT_EQ(beginId.openObject(begin), 0);
    EXPECT_EQ(begin->ownerId().handle().value(), 0x4A4u);
    begin = nullptr;
    // Paged out and back in, it keeps the owner it was given.
    if (partial)
      qedbPageObjects(db.get());
    ASSERT_EQ(beginId.openObject(begin), 0);
    EXPECT_EQ(begin->ownerId().handle().value(), 0x4A4u);
  }
}
