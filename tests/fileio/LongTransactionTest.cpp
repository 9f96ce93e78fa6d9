// Long transactions over loaded drawings: check-out of a block's entities
// into model space, check-in with the edited copies taking the sources' ids,
// abort, reactors that veto, excluded classes, the draw order set aside
// while the edit lasts, and the long-transaction object's own operations.

#include "DwgLoadSupport.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/core/QeApLongTransactionManager.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "tests/database/core/CoreTestFilers.h"

namespace {

// Results the tests expect from checkOut: the first when a reactor vetoes in beginCheckOut, the
// second when the class filter excludes one of the ids.
constexpr int kVetoed = 218;
constexpr int kExcluded = 198;

// Groups of an object, as often as asked (a file filer writes each object
// once).
class DumpFiler : public MemoryDxfFiler {
public:
  int filerType() const override { return QeDbFilerType::kCopy; }
};

// Every live object of the drawing: handle, class and the groups it writes.
std::string dumpDrawing(QeDbDatabase* db) {
  // The text serves as a before-and-after picture of the drawing. Erased objects are left out, so
  // a temporary layer or transaction that has been erased again leaves no trace in it.
  std::ostringstream out;
  for (QeStubBTree::Iterator it = db->dbImpl()->m_pHandleTree->iterator(); !it.done(); it.step()) {
    const QeDbObjectId id(it.current());
    QeDbObjectPtr object;
    if (id.isErasedOrNull()) continue;
    // An object that cannot be opened is written down with its error code instead of ending the
    // dump, so a failure that is the same before and after does not count as a change.
    if (const int rc = id.openObject(object); rc != 0 || !object) {
      out << id.handle().toString().toUtf8() << " ! " << rc << "\n";
      continue;
    }
    out << id.handle().toString().toUtf8() << " " << object->classDescriptor()->className().toUtf8() << "\n";
    QeStaticRxObject<DumpFiler> filer;
    filer.db = db;
    try {
      // If writing throws, the groups gathered up to that point are still printed below, after the
      // error line.
      object->writeDxf(&filer);
    } catch (const QeError& e) {
      out << "  ! " << e.code() << "\n";
    }
    const bool table = dynamic_cast<QeDbSymbolTable*>(object.get()) != nullptr;
    for (const DxfGroup& g : filer.groups) {
      // A table counts its erased records too (the temporary edit layer).
      if (table && g.code == 70) continue;
      // A value held as some other type leaves just its code. Doubles go out with the stream's
      // default six significant digits, so 0.12345678 prints as 0.123457 and smaller changes do
      // not show.
      out << "  " << g.code << "=";
      if (auto* i = std::get_if<std::int64_t>(&g.value)) out << *i;
      else if (auto* d = std::get_if<double>(&g.value)) out << *d;
      else if (auto* s = std::get_if<QeString>(&g.value)) out << s->toUtf8();
      else if (auto* p = std::get_if<QeGePoint3d>(&g.value)) out << p->x << "," << p->y << "," << p->z;
      out << "\n";
    }
    // The entity lists of blocks, live entries only.
    if (auto* block = qedbBlockImpl(object.get()))
      for (const QeDbObjectId& e : block->entities.ids())
        if (!e.isErasedOrNull()) out << "  entity " << e.handle().toString().toUtf8() << "\n";
  }
  return out.str();
}

// The lines of one dump that the other lacks (a few), for the message.
std::string dumpDifference(const std::string& before, const std::string& after) {
  // Puts the header of the owning object before each line, so equal groups of different objects
  // stay apart: under header "2A X" the line "  8=L" becomes "2A X |   8=L". A multiset keeps
  // repeated lines, but the order of lines is lost, which is why the tests compare entity lists
  // separately.
  auto lines = [](const std::string& text) {
    std::multiset<std::string> set;
    std::istringstream in(text);
    std::string object, line;
    while (std::getline(in, line)) {
      // Group and entity lines are indented by two spaces; anything else starts a new object.
      if (line.rfind("  ", 0) != 0) object = line;
      set.insert(object + " | " + line);
    }
    return set;
  };
  const auto a = lines(before), b = lines(after);
  std::vector<std::string> gone, added;
  // set_difference needs sorted input, which a multiset gives, and it counts repeats: a line found
  // twice before and once after is reported as gone once.
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
  std::string text;
  // At most twelve lines from each side are shown. The text is empty exactly when both dumps hold
  // the same lines, and that is what the callers test for.
  for (std::size_t i = 0; i < gone.size() && i < 12; ++i) text += "- " + gone[i] + "\n";
  for (std::size_t i = 0; i < added.size() && i < 12; ++i) text += "+ " + added[i] + "\n";
  return text;
}

// Ids come in the order of the block's own list, so comparing two results with == also checks that
// the order was kept. Erased entries can still stand in that list and are skipped.
std::vector<QeDbObjectId> liveEntities(const QeDbObjectId& blockId) {
  QeDbObjectPtr block = blockId.openObjectOrThrow();
  std::vector<QeDbObjectId> ids;
  for (const QeDbObjectId& id : qedbBlockImpl(block.get())->entities.ids())
    if (!id.isErasedOrNull()) ids.push_back(id);
  return ids;
}

// The pointer returned does not own the object. It is good while the smart pointer passed in
// lives; for a temporary that means until the end of the full expression, so the result of such a
// call must not be stored. Null when the object is no entity.
QeDbEntity* entityOf(const QeDbObjectPtr& object) { return dynamic_cast<QeDbEntity*>(object.get()); }

// The draw-order table a block keeps under a key of its extension
// dictionary; null when there is none.
QeDbObjectId dictionaryEntry(const QeDbObjectId& blockId, const char16_t* key) {
  QeDbObjectPtr block = blockId.openObjectOrThrow();
  QeDbObjectPtr dictionary;
  // openObject reports failure by its result instead of throwing, so a block without an extension
  // dictionary ends here with a null id.
  if (block->extensionDictionaryId().openObject(dictionary) != 0) return QeDbObjectId();
  return dynamic_cast<QeDbDictionary*>(dictionary.get())->getIdAt(QeString(key));
}

// Gives the block a draw-order table under the usual key, creating the extension dictionary first
// if there is none, and returns the table's id so that a test can later tell this very table from
// a replacement.
QeDbObjectId addSortents(const QeDbObjectId& blockId) {
  QeDbObjectPtr block = blockId.openObjectOrThrow(QeDb::kForWrite);
  if (block->extensionDictionaryId().isNull()) block->createExtensionDictionary();
  QeDbObjectPtr dictionary = block->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  QeDbSortentsTablePtr table = QeDbSortentsTable::createObject();
  const QeDbObjectId id = dynamic_cast<QeDbDictionary*>(dictionary.get())->putByName(QeString(u"ACAD_SORTENTS"), table.get());
  // The first entity is drawn last.
  const std::vector<QeDbObjectId> entities = liveEntities(blockId);
  // With entities at handles 30, 31 and 32 (hex) the first gets sort handle 33 and so falls behind
  // the last. This counts on the last entity in the list having the highest handle. A single
  // entity needs no order.
  if (entities.size() > 1) table->setSortHandle(entities.front(), entities.back().handle().value() + 1);
  return id;
}

// Writes down each notification as text in the order it arrives, so a test can compare the whole
// sequence at once. With vetoing set it refuses the check-out, but the event is recorded before
// the veto and can still be seen.
class Watcher : public QeApLongTransactionReactor {
public:
  void beginCheckOut(QeDbLongTransaction&, QeDbObjectIdArray& ids) override {
    events.push_back("beginCheckOut " + std::to_string(ids.length()));
    if (vetoing) veto();
  }
  void endCheckOut(QeDbLongTransaction&) override { events.push_back("endCheckOut"); }
  void beginCheckIn(QeDbLongTransaction&) override { events.push_back("beginCheckIn"); }
  void endCheckIn(QeDbLongTransaction&) override { events.push_back("endCheckIn"); }
  void abortLongTransaction(QeDbLongTransaction&) override { events.push_back("abort"); }
  std::vector<std::string> events;
  // Stays in force until it is cleared, so a check-out made after setting it is refused as well.
  bool vetoing = false;
};

// Each pair becomes two lines, the code and then the value: {8, "L"} gives "8", newline, "L",
// newline.
std::string dxf(const std::vector<std::pair<int, std::string>>& groups) {
  std::string text;
  for (const auto& [code, value] : groups) text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

// A release-12 drawing: block B of three lines on layer L, inserted in model
// space on layer L.
std::string fixture() {
  // No entity carries a handle group, so the ids are settled at load and the tests must look them
  // up instead of naming them.
  std::vector<std::pair<int, std::string>> g = {
      {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {0, "ENDSEC"},
      {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "1"},
      {0, "LAYER"}, {2, "L"}, {70, "0"}, {62, "1"}, {6, "CONTINUOUS"}, {0, "ENDTAB"}, {0, "ENDSEC"},
      {0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, "B"}};
  // Three upright lines at x = 1, 2 and 3, each running from y = 0 to y = 5.
  for (const char* x : {"1", "2", "3"})
    for (auto p : std::vector<std::pair<int, std::string>>{
             {0, "LINE"}, {8, "L"}, {10, x}, {20, "0"}, {30, "0"}, {11, x}, {21, "5"}, {31, "0"}})
      g.push_back(p);
  // The insert must stay first in the entities section and the line second: loadFixture takes
  // entry 0 of model space as the reference, and other tests use entry 1 as an entity outside the
  // block.
  for (auto p : std::vector<std::pair<int, std::string>>{
           {0, "ENDBLK"}, {8, "0"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"},
           {0, "INSERT"}, {8, "L"}, {2, "B"}, {10, "5"}, {20, "5"}, {30, "0"},
           {0, "LINE"}, {8, "0"}, {10, "9"}, {20, "9"}, {30, "0"}, {11, "8"}, {21, "8"}, {31, "0"},
           {0, "ENDSEC"}, {0, "EOF"}})
    g.push_back(p);
  return dxf(g);
}

// Holds what the tests share: the manager under test, the watcher listening to it, and the
// reference and block being edited. Those two ids are null until loadFixture or findInsertedBlock
// has set them, and checkOut passes the reference on, so a drawing must be loaded first.
class LongTransactions : public DwgLoadTest {
protected:
  void SetUp() override {
    manager = qeLongTransactionManager();
    ASSERT_TRUE(manager);
    manager->addReactor(&watcher);
  }
  // Asks for the shared manager again instead of using the member, because a test may have pointed
  // the member at a manager of its own. The watcher must be taken off the one it was added to, as
  // it dies with the fixture.
  void TearDown() override { qeLongTransactionManager()->removeReactor(&watcher); }

  QeDbDatabasePtr load(const std::vector<uint8_t>& bytes) {
    QeDbDatabasePtr db(new QeDbDatabase(&m_host), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    return db;
  }
  QeDbDatabasePtr loadFixture() {
    const std::string text = fixture();
    QeDbDatabasePtr db = load(std::vector<uint8_t>(text.begin(), text.end()));
    std::vector<QeDbObjectId> ms = liveEntities(db->modelSpaceId());
    // at() throws if model space came out empty, so a failed load stops the test here.
    reference = ms.at(0);
    QeDbObjectPtr insert = reference.openObjectOrThrow();
    blockId = dynamic_cast<QeDbBlockReference*>(insert.get())->blockTableRecordId();
    return db;
  }
  // The first named block with entities that model space inserts.
  void findInsertedBlock(QeDbDatabase* db) {
    // Sets reference and blockId together at the first match and leaves both as they were if
    // nothing fits, so the caller has to check for a null blockId.
    for (const QeDbObjectId& id : liveEntities(db->modelSpaceId())) {
      QeDbObjectPtr object = id.openObjectOrThrow();
      auto* insert = dynamic_cast<QeDbBlockReference*>(object.get());
      if (!insert) continue;
      QeDbObjectPtr block = insert->blockTableRecordId().openObjectOrThrow();
      auto* record = static_cast<QeDbBlockTableRecord*>(block.get());
      // Anonymous blocks and external references are passed over, and so is a block with fewer
      // than two live entities.
      if (qedbblock::isAnonymous(record) || qedbblock::isExternalReference(record) ||
          liveEntities(block->objectId()).size() < 2)
        continue;
      reference = id;
      blockId = block->objectId();
      return;
    }
  }
  // The mapping that collects refused ids is dropped on return; a test that wants to read it calls
  // the manager directly.
  int checkOut(QeDbDatabase* db, QeDbObjectIdArray ids, QeDbObjectId& lt) {
    QeDbIdMapping errors(db, db);
    return manager->checkOut(lt, ids, db->modelSpaceId(), errors, reference);
  }
  static QeDbObjectIdArray arrayOf(const std::vector<QeDbObjectId>& ids) {
    QeDbObjectIdArray a;
    for (const QeDbObjectId& id : ids) a.append(id);
    return a;
  }

  QeStaticRxObject<DwgTestHost> m_host;
  QeApLongTransactionManager* manager = nullptr;
  Watcher watcher;
  QeDbObjectId reference, blockId;
};

// Runs two edits of the same block. The first is checked in unchanged and must leave ids, order
// and contents as they were; the second recolours one copy and must show the change under the
// source's id.
TEST_F(LongTransactions, CheckOutAndCheckInOfACorpusBlockKeepItsIdsAndContents) {
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty()) GTEST_SKIP() << "no corpus";
  QeDbDatabasePtr db = load(bytes);
  findInsertedBlock(db.get());
  ASSERT_FALSE(blockId.isNull());
  const std::vector<QeDbObjectId> sources = liveEntities(blockId);
  const std::vector<QeDbObjectId> modelSpace = liveEntities(db->modelSpaceId());
  const std::string before = dumpDrawing(db.get());
  QeDbObjectPtr insert = reference.openObjectOrThrow();
  const QeDbObjectId referenceLayer = entityOf(insert)->layerId();
  const QeString layerName = entityOf(insert)->layer();
  // The pointer is given up before the check-out, which moves this reference to another layer.
  insert.release();

  QeDbObjectId ltId;
  ASSERT_EQ(checkOut(db.get(), arrayOf(sources), ltId), 0);
  EXPECT_EQ(manager->currentLongTransactionFor(db.get()), ltId);
  EXPECT_EQ(watcher.events, (std::vector<std::string>{"beginCheckOut " + std::to_string(sources.size()), "endCheckOut"}));
  std::vector<QeDbObjectId> copies;
  {
    QeDbObjectPtr object = ltId.openObjectOrThrow();
    auto* lt = dynamic_cast<QeDbLongTransaction*>(object.get());
    ASSERT_TRUE(lt);
    EXPECT_EQ(lt->type(), 0);
    EXPECT_EQ(lt->originBlockId(), blockId);
    for (const QeDbObjectId& source : sources) {
      // The pair goes in with the source as its key; compute fills in the id of its copy.
      QeDbIdPair pair(source);
      ASSERT_TRUE(lt->idMapping()->compute(pair));
      std::uint8_t flags = 0;
      EXPECT_TRUE(lt->workSetFlags(pair.value(), flags));
      // Masked, so that further flags on the copy would not fail the test.
      EXPECT_EQ(flags & QeDbWorkSetFlag::kPrimary, QeDbWorkSetFlag::kPrimary);
      copies.push_back(pair.value());
      // The sources are hidden while their copies are edited.
      EXPECT_EQ(entityOf(source.openObjectOrThrow())->visibility(), 1);
    }
    // The reference sits on a locked layer of its own.
    QeDbObjectPtr layer = entityOf(reference.openObjectOrThrow())->layerId().openObjectOrThrow();
    auto* record = dynamic_cast<QeDbLayerRecord*>(layer.get());
    ASSERT_TRUE(record);
    // The name is the old layer's name, "-RefEdit" and the first free number, here 0.
    EXPECT_EQ(record->getName().toUtf8(), layerName.toUtf8() + "-RefEdit0");
    EXPECT_TRUE(record->isLocked());
  }
  // The copies are added to model space while the hidden sources stay in their block, so the count
  // grows by the number of sources.
  EXPECT_EQ(liveEntities(db->modelSpaceId()).size(), modelSpace.size() + sources.size());

  ASSERT_EQ(manager->checkIn(ltId), 0);
  EXPECT_EQ(watcher.events.back(), "endCheckIn");
  EXPECT_TRUE(ltId.isErasedOrNull());
  EXPECT_TRUE(manager->currentLongTransactionFor(db.get()).isNull());
  // Both lists are compared with their order, which the dump comparison below does not cover.
  EXPECT_EQ(liveEntities(blockId), sources);
  EXPECT_EQ(liveEntities(db->modelSpaceId()), modelSpace);
  EXPECT_EQ(entityOf(reference.openObjectOrThrow())->layerId(), referenceLayer);
  EXPECT_EQ(dumpDifference(before, dumpDrawing(db.get())), "");

  // An edit of a copy reaches the source's id.
  ltId = QeDbObjectId();
  ASSERT_EQ(checkOut(db.get(), arrayOf(sources), ltId), 0);
  QeDbObjectId edited;
  {
    QeDbObjectPtr object = ltId.openObjectOrThrow();
    QeDbIdPair pair(sources[0]);
    ASSERT_TRUE(dynamic_cast<QeDbLongTransaction*>(object.get())->idMapping()->compute(pair));
    edited = pair.value();
  }
  entityOf(edited.openObjectOrThrow(QeDb::kForWrite))->setColorIndex(6);
  ASSERT_EQ(manager->checkIn(ltId), 0);
  EXPECT_EQ(liveEntities(blockId), sources);
  // Opened after the check-in, so the pointer leads to the object that now holds the source's id.
  QeDbObjectPtr source = sources[0].openObjectOrThrow();
  EXPECT_EQ(entityOf(source)->colorIndex(), 6);
  EXPECT_EQ(entityOf(source)->visibility(), 0);
  EXPECT_TRUE(edited.isErasedOrNull());
}

// Model space and the block both get a draw order first, so the abort also has to put the
// set-aside table back. The veto comes last, on the drawing the abort restored.
TEST_F(LongTransactions, AbortAndVetoLeaveTheDrawingAsItWas) {
  QeDbDatabasePtr db = loadFixture();
  const QeDbObjectId modelOrder = addSortents(db->modelSpaceId());
  addSortents(blockId);
  const std::vector<QeDbObjectId> sources = liveEntities(blockId);
  const std::string before = dumpDrawing(db.get());

  QeDbObjectId ltId;
  ASSERT_EQ(checkOut(db.get(), arrayOf(sources), ltId), 0);
  // The block's own draw order waits under another key; an edit-time table
  // orders the copies as their sources.
  EXPECT_EQ(dictionaryEntry(db->modelSpaceId(), u"ACAD_REFEDIT"), modelOrder);
  const QeDbObjectId editTime = dictionaryEntry(db->modelSpaceId(), u"ACAD_SORTENTS");
  ASSERT_FALSE(editTime.isNull());
  EXPECT_NE(editTime, modelOrder);
  {
    QeDbObjectPtr table = editTime.openObjectOrThrow();
    // Five entities are ordered here: the insert, the line and three copies, with the copies at
    // the end. In the block the first line has the highest sort handle, so its sources are drawn
    // second, third, first, and the copy of the first must come last.
    std::vector<QeDbObjectId> order = dynamic_cast<QeDbSortentsTable*>(table.get())->drawOrder();
    // The first line's copy is drawn after the other two copies.
    std::vector<QeDbObjectId> copies(order.end() - 3, order.end());
    QeDbObjectPtr object = ltId.openObjectOrThrow();
    QeDbIdPair first(sources[0]);
    dynamic_cast<QeDbLongTransaction*>(object.get())->idMapping()->compute(first);
    EXPECT_EQ(copies.back(), first.value());
  }

  watcher.events.clear();
  EXPECT_EQ(manager->abortLongTransaction(ltId), 0);
  EXPECT_EQ(watcher.events, (std::vector<std::string>{"abort"}));
  EXPECT_TRUE(ltId.isErasedOrNull());
  // The same table id is back under its usual key, not a rebuilt table with equal contents.
  EXPECT_EQ(dictionaryEntry(db->modelSpaceId(), u"ACAD_SORTENTS"), modelOrder);
  EXPECT_TRUE(dictionaryEntry(db->modelSpaceId(), u"ACAD_REFEDIT").isNull());
  EXPECT_TRUE(editTime.isErasedOrNull());
  EXPECT_EQ(dumpDifference(before, dumpDrawing(db.get())), "");

  // A veto: nothing happens at all.
  watcher.vetoing = true;
  watcher.events.clear();
  ltId = QeDbObjectId();
  EXPECT_EQ(checkOut(db.get(), arrayOf(sources), ltId), kVetoed);
  // A vetoed check-out is closed by an abort notice in place of endCheckOut. The 3 is the number
  // of ids asked for.
  EXPECT_EQ(watcher.events, (std::vector<std::string>{"beginCheckOut 3", "abort"}));
  EXPECT_TRUE(ltId.isNull());
  EXPECT_TRUE(manager->currentLongTransactionFor(db.get()).isNull());
  EXPECT_EQ(dictionaryEntry(db->modelSpaceId(), u"ACAD_SORTENTS"), modelOrder);
  EXPECT_EQ(dumpDifference(before, dumpDrawing(db.get())), "");
}

TEST_F(LongTransactions, RefusedCheckOutsCreateNothing) {
  // A manager of its own: the class filter stays with it.
  QeRxObjectPtr own = qedbNewLongTransactionManager();
  // The member points into the object held by own, so own has to outlive its use. The watcher is
  // not registered with this manager and hears nothing of these calls.
  manager = dynamic_cast<QeApLongTransactionManager*>(own.get());
  QeDbDatabasePtr db = loadFixture();
  const std::vector<QeDbObjectId> sources = liveEntities(blockId);
  const std::vector<QeDbObjectId> modelSpace = liveEntities(db->modelSpaceId());
  const std::string before = dumpDrawing(db.get());

  // Null is refused, and so are the two base classes: since a filter also covers derived classes,
  // either of them would shut out every entity.
  EXPECT_EQ(manager->addClassFilter(nullptr), eQeNullObjectPointer);
  EXPECT_EQ(manager->addClassFilter(QeDbEntity::desc()), eQeWrongObjectType);
  EXPECT_EQ(manager->addClassFilter(QeDbObject::desc()), eQeWrongObjectType);
  EXPECT_FALSE(manager->isFiltered(QeDbLine::desc()));
  // The filter excludes the class and what derives from it, but isFiltered
  // answers for the class itself.
  EXPECT_EQ(manager->addClassFilter(QeDbCurve::desc()), 0);
  EXPECT_TRUE(manager->isFiltered(QeDbCurve::desc()));
  EXPECT_FALSE(manager->isFiltered(QeDbLine::desc()));

  struct Case {
    const char* name;
    std::vector<QeDbObjectId> ids;
    QeDbObjectId destination;
    int result;
  };
  // The curve filter set above is still active. The second case includes a filtered line and yet
  // expects the owner error, so the owner check must win over the filter. The case without a
  // destination uses the insert, which the filter does not cover, so nothing but the missing block
  // can be at fault.
  const Case cases[] = {
      {"excluded class", {sources[0]}, db->modelSpaceId(), kExcluded},
      {"two owners", {sources[1], modelSpace[0]}, db->modelSpaceId(), eQeInvalidOwnerObject},
      {"no ids", {}, db->modelSpaceId(), eQeInvalidInput},
      {"no destination", {modelSpace[0]}, QeDbObjectId(), eQeInvalidInput},
      {"not an entity", {db->layerTableId()}, db->modelSpaceId(), eQeNotThatKindOfClass},
  };
  for (const Case& k : cases) {
    QeDbIdMapping errors(db.get(), db.get());
    QeDbObjectId ltId;
    QeDbObjectIdArray ids = arrayOf(k.ids);
    // A refusal may be returned or thrown. Throwing the returned code brings both into the one
    // form that dwgResultOf reports.
    const int result = dwgResultOf([&] {
      const int rc = manager->checkOut(ltId, ids, k.destination, errors, reference);
      if (rc) throw QeError(static_cast<QeResultCode>(rc));
    });
    EXPECT_EQ(result, k.result) << k.name;
    EXPECT_TRUE(ltId.isNull()) << k.name;
    // The excluded id is entered in the error mapping with a null value, which tells the caller
    // which entity was refused.
    if (k.result == kExcluded) {
      QeDbIdPair pair(sources[0]);
      EXPECT_TRUE(errors.compute(pair));
      EXPECT_TRUE(pair.value().isNull());
    }
  }
  EXPECT_TRUE(manager->currentLongTransactionFor(db.get()).isNull());
  EXPECT_EQ(dumpDifference(before, dumpDrawing(db.get())), "");
}

// The first transaction ends in an abort that keeps its copy, so model space goes into the second
// one with one entity more than the file had. The later counts depend on that.
TEST_F(LongTransactions, SecondaryIdsAndCheckInOfAnErasedWorkSet) {
  QeDbDatabasePtr db = loadFixture();
  const std::vector<QeDbObjectId> sources = liveEntities(blockId);
  QeDbObjectId ltId;
  // The third line comes after a null id: kept in the work set, not copied.
  ASSERT_EQ(checkOut(db.get(), arrayOf({sources[0], QeDbObjectId(), sources[2]}), ltId), 0);
  {
    QeDbObjectPtr object = ltId.openObjectOrThrow();
    auto* lt = dynamic_cast<QeDbLongTransaction*>(object.get());
    std::uint8_t flags = 0;
    EXPECT_TRUE(lt->workSetFlags(sources[2], flags));
    // The whole byte is compared, so any further flag would fail the test.
    EXPECT_EQ(flags, 0x05);
    QeDbIdPair third(sources[2]);
    // Both outcomes are accepted: no entry at all, or an entry not marked as cloned.
    EXPECT_FALSE(lt->idMapping()->compute(third) && third.isCloned());
  }
  // The insert, the line and a single copy: neither the null id nor the third line added anything.
  EXPECT_EQ(liveEntities(db->modelSpaceId()).size(), 3u);
  // Aborted keeping the copies: the source is shown again.
  ASSERT_EQ(manager->abortLongTransaction(ltId, true), 0);
  EXPECT_EQ(entityOf(sources[0].openObjectOrThrow())->visibility(), 0);
  EXPECT_EQ(liveEntities(db->modelSpaceId()).size(), 3u);

  ltId = QeDbObjectId();
  ASSERT_EQ(checkOut(db.get(), arrayOf({sources[0], sources[1]}), ltId), 0);
  std::vector<QeDbObjectId> copies;
  {
    QeDbObjectPtr object = ltId.openObjectOrThrow();
    auto* lt = dynamic_cast<QeDbLongTransaction*>(object.get());
    for (QeDbLongTransWorkSetIteratorPtr it = lt->newWorkSetIterator(); !it->done(); it->next())
      copies.push_back(it->objectId());
  }
  ASSERT_EQ(copies.size(), 2u);
  // Erased after the iterator is done, so the work set is not walked while its objects change.
  for (const QeDbObjectId& copy : copies) copy.openObjectOrThrow(QeDb::kForWrite)->erase();
  // Every copy erased: the check-in erases their sources.
  ASSERT_EQ(manager->checkIn(ltId), 0);
  EXPECT_TRUE(sources[0].isErasedOrNull());
  EXPECT_TRUE(sources[1].isErasedOrNull());
  // The third line was not part of this second transaction, so its source stays.
  EXPECT_FALSE(sources[2].isErasedOrNull());
  // The insert, the line and the copy kept by the earlier abort.
  EXPECT_EQ(liveEntities(db->modelSpaceId()).size(), 3u);
}

// Drives the transaction object directly, without a manager, so the flags, the layer change and
// the erasing can each be checked alone.
TEST_F(LongTransactions, TransactionObjectLayersWorkSetAndUndoFiling) {
  QeDbDatabasePtr db = loadFixture();
  // Layers L-RefEdit0 and L-RefEdit1 exist: the reference moves to a third.
  {
    QeDbObjectPtr table = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    for (const char16_t* name : {u"L-RefEdit0", u"L-RefEdit1"}) {
      QeDbLayerTableRecordPtr layer = QeDbLayerTableRecord::createObject();
      layer->setName(QeString(name));
      dynamic_cast<QeDbSymbolTable*>(table.get())->add(layer.get());
    }
  }
  QeDbLongTransactionPtr lt = QeDbLongTransaction::createObject();
  const QeDbObjectId ltId = db->addObject(lt.get());
  const QeDbObjectId a = liveEntities(blockId)[0], b = liveEntities(blockId)[1], c = liveEntities(blockId)[2];
  const QeDbObjectId other = liveEntities(db->modelSpaceId())[1];
  // Four kinds of member for the checks below: a is plain primary, b is primary and kept, c is
  // primary and removed, and other is not primary. The expected walks and erasures follow from
  // these flags.
  lt->setWorkSetFlags(a, QeDbWorkSetFlag::kPrimary);
  lt->setWorkSetFlags(b, QeDbWorkSetFlag::kPrimary | QeDbWorkSetFlag::kKeep);
  lt->setWorkSetFlags(c, QeDbWorkSetFlag::kPrimary | QeDbWorkSetFlag::kRemoved);
  lt->setWorkSetFlags(other, 0);
  lt->beginOnReference(reference);
  {
    QeDbObjectPtr layer = entityOf(reference.openObjectOrThrow())->layerId().openObjectOrThrow();
    EXPECT_EQ(dynamic_cast<QeDbLayerRecord*>(layer.get())->getName().toUtf8(), "L-RefEdit2");
    EXPECT_TRUE(dynamic_cast<QeDbLayerRecord*>(layer.get())->isLocked());
  }

  struct Walk {
    bool removed, nonPrimary;
    std::vector<QeDbObjectId> ids;
  };
  // An empty id list stands for all four members. Removed entries show up when the first argument
  // is true, non-primary ones when the second is.
  for (const Walk& k : {Walk{false, false, {a, b}}, Walk{true, false, {a, b, c}}, Walk{true, true, {}}}) {
    std::vector<QeDbObjectId> seen;
    QeDbLongTransWorkSetIteratorPtr it = lt->newWorkSetIterator(k.removed, k.nonPrimary);
    for (; !it->done(); it->next()) seen.push_back(it->objectId());
    // An iterator that has run out answers with a null id.
    EXPECT_TRUE(it->objectId().isNull());
    std::vector<QeDbObjectId> expected = k.ids;
    if (expected.empty()) expected = {a, b, c, other};
    // The work set is walked in rising id order, so the expected ids are sorted to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << k.removed << k.nonPrimary;
  }
  EXPECT_TRUE(lt->isInWorkSet(a));
  EXPECT_FALSE(lt->isInWorkSet(c));
  EXPECT_TRUE(lt->isInWorkSet(c, true));

  // Through a copy filer only the common fields go; through the undo filer
  // the work set and the ids too.
  for (int type : {QeDbFilerType::kCopy, QeDbFilerType::kUndo}) {
    QeStaticRxObject<QeDbCopyFiler> filer(db.get(), type);
    lt->writeDwgFields(&filer);
    // Back to the start, so that the copy reads the fields just written.
    filer.rewind();
    QeDbLongTransactionPtr copy = QeDbLongTransaction::createObject();
    copy->readDwgFields(&filer);
    const bool full = type == QeDbFilerType::kUndo;
    EXPECT_EQ(copy->workSet().size(), full ? 4u : 0u);
    EXPECT_EQ(copy->referenceId(), full ? reference : QeDbObjectId());
    std::uint8_t flags = 0;
    // The return value tells whether the id is in the work set at all; flags means something only
    // when it is true.
    EXPECT_EQ(copy->workSetFlags(b, flags), full);
    if (full) {
      EXPECT_EQ(flags, QeDbWorkSetFlag::kPrimary | QeDbWorkSetFlag::kKeep);
    }
  }

  // With true, kept members are spared, so a and other go while b stays. The later call with false
  // takes b as well. The removed member c survives both.
  lt->eraseWorkSet(true);
  EXPECT_TRUE(a.isErasedOrNull());
  EXPECT_FALSE(b.isErasedOrNull());
  EXPECT_FALSE(c.isErasedOrNull());
  EXPECT_TRUE(other.isErasedOrNull());
  lt->eraseWorkSet(false);
  EXPECT_TRUE(b.isErasedOrNull());
  EXPECT_FALSE(c.isErasedOrNull());

  lt->restoreReferenceLayer();
  QeDbObjectPtr insert = reference.openObjectOrThrow();
  // The reference is back on the layer it had before beginOnReference, not on one of the three
  // edit layers.
  EXPECT_EQ(entityOf(insert)->layer().toUtf8(), "L");

  // An invalid reference leaves no layer behind.
  QeDbLongTransactionPtr second = QeDbLongTransaction::createObject();
  db->addObject(second.get());
  second->beginOnReference(QeDbObjectId());
  EXPECT_TRUE(second->referenceLayerId().isNull());
  (void)ltId;
}

}  // namespace
