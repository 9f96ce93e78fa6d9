// The database's own operations over loaded drawings: the audit with its
// value and ownership checks and the block reference cycle search, purge,
// and the draw-order table.

#include "DwgLoadSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeMutexPoolGuard.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/dimensions/QeDbLeader.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "kernel/QeFormat.h"
#include "kernel/QeThreads.h"
#include "tests/LongSweeps.h"

namespace {

// Texts as the message table has them, so a test can read the reports.
class TextHost : public DwgTestHost {
public:
  QeString formatMessageV(int code, va_list args) override {
    std::u16string out;
    QeFormatWideV(out, QeResultMessageText(code), args);
    return QeString(std::u16string_view(out));
  }
};

class Findings : public QeAuditInfo {
public:
  void printError(const QeString& name, const QeString& value, const QeString& validation,
                  const QeString& defaultValue) override {
    lines.push_back(name.toUtf8() + " | " + value.toUtf8() + " | " + validation.toUtf8() + " | " +
                    defaultValue.toUtf8());
  }
  bool has(const std::string& part) const {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }
  std::vector<std::string> lines;
};

std::string dxf(const std::vector<std::pair<int, std::string>>& groups) {
  std::string text;
  for (const auto& [code, value] : groups) text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

std::vector<std::pair<int, std::string>> line(const std::string& x, const std::string& y) {
  return {{0, "LINE"}, {8, "0"}, {10, x}, {20, y}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}};
}

// An R12 drawing: lines with the given start points, and a block LOOP that
// inserts itself, inserted once in model space.
std::string fixture(const std::vector<std::pair<std::string, std::string>>& starts, bool loop) {
  std::vector<std::pair<int, std::string>> g = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"},
                                                {0, "ENDSEC"},  {0, "SECTION"}, {2, "BLOCKS"}};
  if (loop) {
    for (auto p : std::vector<std::pair<int, std::string>>{
             {0, "BLOCK"}, {8, "0"}, {2, "LOOP"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, "LOOP"},
             {0, "INSERT"}, {8, "0"}, {2, "LOOP"}, {10, "1"}, {20, "1"}, {30, "0"}, {0, "ENDBLK"}, {8, "0"}})
      g.push_back(p);
  }
  g.insert(g.end(), {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
  for (const auto& [x, y] : starts) {
    auto l = line(x, y);
    g.insert(g.end(), l.begin(), l.end());
  }
  if (loop) g.insert(g.end(), {{0, "INSERT"}, {8, "0"}, {2, "LOOP"}, {10, "5"}, {20, "5"}, {30, "0"}});
  g.insert(g.end(), {{0, "ENDSEC"}, {0, "EOF"}});
  return dxf(g);
}

QeGePoint3d startOf(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow();
  auto* line = dynamic_cast<QeDbLine*>(object.get());
  return line ? line->startPoint() : QeGePoint3d(-1, -1, -1);
}

class DatabaseOperations : public DwgLoadTest {
protected:
  QeDbDatabasePtr loadText(const std::string& text) {
    QeDbDatabasePtr db(new QeDbDatabase(&m_host), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    return db;
  }
  QeDbDatabasePtr loadCorpus(const std::string& file) {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    if (bytes.empty()) return QeDbDatabasePtr();
    QeDbDatabasePtr db(new QeDbDatabase(&m_host), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0) << file;
    return db;
  }
  // A new draw-order table of the block (open for write), under
  // "ACAD_SORTENTS" of its extension dictionary.
  static QeDbSortentsTablePtr addDrawOrderTable(QeDbObject* block) {
    block->createExtensionDictionary();
    QeDbObjectPtr xdict = block->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    QeDbSortentsTablePtr table = QeDbSortentsTable::createObject();
    dynamic_cast<QeDbDictionary*>(xdict.get())->putByName(QeString(u"ACAD_SORTENTS"), table.get());
    return table;
  }
  static std::vector<QeDbObjectId> modelSpaceEntities(QeDbDatabase* db) {
    QeDbObjectPtr ms = db->modelSpaceId().openObjectOrThrow();
    return qedbBlockImpl(ms.get())->entities.ids();
  }
  static std::vector<QeDbObjectId> allIds(QeDbDatabase* db) {
    std::vector<QeDbObjectId> ids;
    for (QeStubBTree::Iterator it = db->dbImpl()->m_pHandleTree->iterator(); !it.done(); it.step())
      if (it.current() && !QeDbObjectId(it.current()).isErasedOrNull()) ids.emplace_back(it.current());
    return ids;
  }
  QeStaticRxObject<TextHost> m_host;
};

TEST_F(DatabaseOperations, AuditFindsHugeAndMissingValuesAndRepairsThem) {
  // Values of magnitude 1e100 and more, and NaN, are refused; 9.9e99 is not.
  QeDbDatabasePtr db = loadText(fixture({{"1e300", "0"}, {"0", "nan"}, {"9.9e99", "-1e100"}, {"1", "2"}}, false));
  Findings check;
  db->auditDatabase(&check);
  EXPECT_TRUE(check.has("AcDbLine | X coordinate - 1e+300 | Invalid | Set to 0")) << check.lines.size();
  EXPECT_TRUE(check.has("AcDbLine | Y coordinate - nan | Invalid | Set to 0"));
  EXPECT_TRUE(check.has("Y coordinate - -1e+100"));
  EXPECT_FALSE(check.has("9.9e+99"));
  EXPECT_EQ(check.errorsFound(), 3);
  EXPECT_EQ(check.errorsFixed(), 0);
  std::vector<QeDbObjectId> lines = modelSpaceEntities(db.get());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(startOf(lines[0]).x, 1e300);

  // The database's own audit, as any object's, is the whole audit.
  Findings fix;
  fix.setFixing(true);
  QeDbObject* asObject = db.get();
  asObject->audit(&fix);
  EXPECT_EQ(fix.errorsFound(), 3);
  EXPECT_EQ(fix.errorsFixed(), 3);
  EXPECT_EQ(startOf(lines[0]).x, 0.0);
  EXPECT_EQ(startOf(lines[1]).y, 0.0);
  EXPECT_EQ(startOf(lines[2]).x, 9.9e99);
  EXPECT_EQ(startOf(lines[3]).y, 2.0);

  Findings again;
  db->auditDatabase(&again);
  EXPECT_EQ(again.errorsFound(), 0) << (again.lines.empty() ? "" : again.lines[0]);
}

TEST_F(DatabaseOperations, AuditReportsABlockThatInsertsItselfAndErasesTheReferenceWhenFixing) {
  QeDbDatabasePtr db = loadText(fixture({}, true));
  Findings check;
  db->auditDatabase(&check);
  EXPECT_TRUE(check.has("AcDbBlockReference | Reference to Block LOOP is cyclic | Invalid | Removed"));
  const auto cyclic = [](const Findings& f) {
    int n = 0;
    for (const std::string& l : f.lines) n += l.find("is cyclic") != std::string::npos;
    return n;
  };
  EXPECT_EQ(cyclic(check), 1);

  Findings fix;
  fix.setFixing(true);
  db->auditDatabase(&fix);
  EXPECT_EQ(cyclic(fix), 1);
  // The reference inside LOOP went; the one in model space stays.
  EXPECT_EQ(modelSpaceEntities(db.get()).size(), 1u);
  EXPECT_FALSE(modelSpaceEntities(db.get())[0].isErasedOrNull());
  Findings again;
  db->auditDatabase(&again);
  EXPECT_EQ(cyclic(again), 0);
}

// A cycle no layout reaches is walked from the blocks in the order the walk
// meets them: A first, then C, which inserts A, then B, which inserts C. So
// the walk enters the cycle B <-> C at C and the reference back to C, inside
// B, is the one reported (from B, table order, it would be the one to B).
TEST_F(DatabaseOperations, ACycleNoLayoutReachesIsEnteredThroughTheBlocksThatInsertTheFirst) {
  std::vector<std::pair<int, std::string>> g = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"},
                                                {0, "ENDSEC"},  {0, "SECTION"}, {2, "BLOCKS"}};
  const auto block = [&](const std::string& name, const std::vector<std::string>& inserts) {
    g.insert(g.end(), {{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, name}});
    for (const std::string& inserted : inserts)
      g.insert(g.end(), {{0, "INSERT"}, {8, "0"}, {2, inserted}, {10, "1"}, {20, "1"}, {30, "0"}});
    g.insert(g.end(), {{0, "ENDBLK"}, {8, "0"}});
  };
  block("A", {});
  block("B", {"C"});
  block("C", {"B", "A"});
  g.insert(g.end(), {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}, {0, "EOF"}});
  QeDbDatabasePtr db = loadText(dxf(g));
  Findings check;
  db->auditDatabase(&check);
  EXPECT_TRUE(check.has("Reference to Block C is cyclic")) << check.all();
  EXPECT_FALSE(check.has("Reference to Block B is cyclic")) << check.all();
}

TEST_F(DatabaseOperations, AuditChecksTheClassOfNamedEntriesAndTheOwnershipTree) {
  QeDbDatabasePtr db = loadText(fixture({{"1", "1"}}, false));
  QeDbObjectPtr nod = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(nod.get());
  ASSERT_TRUE(dictionary);
  const QeDbObjectId props = dictionary->putByName(QeString(u"DWGPROPS"), QeDbDictionary::createObject().get());
  // An entry whose back pointer names another owner.
  const QeDbObjectId extra = dictionary->putByName(QeString(u"EXTRA"), QeDbDictionary::createObject().get());
  nod.release();
  extra.openObjectOrThrow(QeDb::kForWrite)->setOwnerId(db->layerTableId());
  Findings check;
  db->auditDatabase(&check);
  EXPECT_TRUE(check.has("AcDbDictionary | AcDbDictionary (DWGPROPS) | AcDbXrecord | Removed"));
  EXPECT_TRUE(check.has("Owner Id"));

  Findings fix;
  fix.setFixing(true);
  db->auditDatabase(&fix);
  EXPECT_TRUE(props.isErasedOrNull());
  EXPECT_EQ(extra.openObjectOrThrow()->ownerId(), db->namedObjectsDictionaryId());
  EXPECT_EQ(fix.errorsFixed(), fix.errorsFound());
  Findings again;
  db->auditDatabase(&again);
  EXPECT_EQ(again.errorsFound(), 0) << (again.lines.empty() ? "" : again.lines[0]);
}

// An object listed by two dictionaries: the second one met reports it once
// (829), and in fix mode loses it; the first keeps it as its owner.
TEST_F(DatabaseOperations, AuditRemovesTheSecondOwnershipOfAnObject) {
  QeDbDatabasePtr db = loadText(fixture({{"1", "1"}}, false));
  QeDbObjectPtr nod = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  auto* named = dynamic_cast<QeDbDictionary*>(nod.get());
  ASSERT_TRUE(named);
  QeDbDictionaryPtr first = QeDbDictionary::createObject();
  QeDbDictionaryPtr second = QeDbDictionary::createObject();
  const QeDbObjectId firstId = named->putByName(QeString(u"A_FIRST"), first.get());
  const QeDbObjectId secondId = named->putByName(QeString(u"B_SECOND"), second.get());
  QeDbXrecordPtr shared = QeDbXrecord::createObject();
  const QeDbObjectId sharedId = first->putByName(QeString(u"SHARED"), shared.get());
  second->putByName(QeString(u"ALSO"), shared.get());
  shared->setOwnerId(firstId);
  nod.release();
  first.release();
  second.release();
  shared.release();

  Findings check;
  db->auditDatabase(&check);
  const std::string duplicate = "Duplicate ownership of reference " + auditIdText(sharedId).toUtf8();
  int reported = 0;
  for (const std::string& line : check.lines) reported += line.find(duplicate) != std::string::npos;
  EXPECT_EQ(reported, 1) << check.all();
  EXPECT_EQ(check.errorsFixed(), 0);

  Findings fix;
  fix.setFixing(true);
  db->auditDatabase(&fix);
  EXPECT_EQ(fix.errorsFixed(), fix.errorsFound()) << fix.all();
  QeDbObjectPtr kept = firstId.openObjectOrThrow();
  EXPECT_EQ(dynamic_cast<QeDbDictionary*>(kept.get())->getIdAt(QeString(u"SHARED")), sharedId);
  QeDbObjectPtr lost = secondId.openObjectOrThrow();
  EXPECT_FALSE(dynamic_cast<QeDbDictionary*>(lost.get())->has(sharedId));
  EXPECT_EQ(sharedId.openObjectOrThrow()->ownerId(), firstId);
  kept.release();
  lost.release();
  Findings again;
  db->auditDatabase(&again);
  EXPECT_EQ(again.errorsFound(), 0) << again.all();
}

// Every drawing of the corpus, by its path below "drawings/".
std::vector<std::string> corpusDrawings() {
  std::vector<std::string> files;
  const std::filesystem::path root = std::filesystem::path(LUMETRA_CORPUS_DIR) / "drawings";
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (it->is_regular_file() && (ext == ".dwg" || ext == ".dxf"))
      files.push_back(std::filesystem::relative(it->path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The records an entity names: layer, linetype, block, text style and
// dimension style.
void addRecordsNamedBy(const QeDbObject* object, std::set<QeDbStub*>& used) {
  auto* entity = dynamic_cast<const QeDbEntity*>(object);
  if (!entity) return;
  used.insert(entity->layerId().stub());
  used.insert(entity->linetypeId().stub());
  if (auto* reference = dynamic_cast<const QeDbBlockReference*>(object))
    used.insert(reference->blockTableRecordId().stub());
  if (auto* text = dynamic_cast<const QeDbText*>(object)) used.insert(text->textStyle().stub());
  if (auto* mtext = dynamic_cast<const QeDbMText*>(object)) used.insert(mtext->textStyle().stub());
  if (auto* dimension = dynamic_cast<const QeDbDimension*>(object)) used.insert(dimension->dimensionStyle().stub());
  if (auto* leader = dynamic_cast<const QeDbLeader*>(object)) used.insert(leader->dimensionStyle().stub());
  if (auto* frame = dynamic_cast<const QeDbFcf*>(object)) used.insert(frame->dimensionStyle().stub());
}

TEST_F(DatabaseOperations, PurgeNeverNamesARecordThatAnEntityUses) {
  // A dozen drawings spread over the corpus in the gate, and the first of
  // each release and format the dozen miss; each one in a long run.
  const std::vector<std::string> files = lumetraSweepSample(corpusDrawings(), 12, [](const std::string& file) {
    return lumetraDrawingKind(std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + file);
  });
  if (files.empty()) GTEST_SKIP() << "no corpus";
  int purgedSomething = 0;
  for (const std::string& file : files) {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    QeDbDatabasePtr db(new QeDbDatabase(&m_host), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    // Drawings the reader refuses are the corpus tests' business.
    if (dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }) != 0) continue;
    // Brute force: every record an entity names.
    std::set<QeDbStub*> used;
    std::vector<QeDbObjectId> candidates;
    const QeDbObjectId tables[] = {db->layerTableId(), db->linetypeTableId(), db->blockTableId(),
                                   db->textStyleTableId(), db->dimStyleTableId()};
    QeDbObjectId freeTextStyle;
    for (const QeDbObjectId& id : allIds(db.get())) {
      QeDbObjectPtr object;
      if (id.openObject(object) != 0 || !object) continue;
      for (const QeDbObjectId& t : tables)
        if (object->ownerId() == t) candidates.push_back(id);
      addRecordsNamedBy(object.get(), used);
    }
    std::vector<QeDbObjectId> purgeable = candidates;
    db->purge(purgeable);
    EXPECT_LE(purgeable.size(), candidates.size()) << file;
    purgedSomething += purgeable.size() < candidates.size();
    for (const QeDbObjectId& id : purgeable) {
      EXPECT_FALSE(used.count(id.stub())) << file << " names " << id.handle().toString().toUtf8();
      QeDbObjectPtr o = id.openObjectOrThrow();
      if (o->ownerId() == db->textStyleTableId() && !dynamic_cast<QeDbSymbolTableRecord*>(o.get())->getName().isEmpty())
        freeTextStyle = id;
    }

    // A layer and a text style nothing used become used by new entities.
    QeDbObjectId freeLayer;
    for (const QeDbObjectId& id : purgeable)
      if (QeDbObjectPtr o = id.openObjectOrThrow(); o->ownerId() == db->layerTableId()) freeLayer = id;
    if (freeLayer.isNull() && freeTextStyle.isNull()) continue;
    {
      QeDbObjectPtr ms = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
      auto* space = static_cast<QeDbBlockTableRecord*>(ms.get());
      for (int i = 0; i < 2 && !freeLayer.isNull(); ++i) {
        QeSmartPtr<QeDbLine> added = QeDbLine::createObject();
        added->setLayer(freeLayer);
        qedbblock::appendEntity(space, added.get());
      }
      if (!freeTextStyle.isNull()) {
        QeSmartPtr<QeDbText> text = QeDbText::createObject();
        text->setTextStyle(freeTextStyle);
        qedbblock::appendEntity(space, text.get());
      }
    }
    std::vector<QeDbObjectId> again = candidates;
    db->purge(again);
    for (const QeDbObjectId& id : {freeLayer, freeTextStyle})
      if (!id.isNull()) {
        EXPECT_EQ(std::count(again.begin(), again.end(), id), 0) << file;
      }

    // Each hard reference counts once (two lines on the layer, one text in
    // the style), onto what the caller's counter held; an id listed twice
    // counts at its later place only.
    std::vector<QeDbObjectId> listed = candidates;
    listed.push_back(freeLayer);
    std::vector<int> counts(listed.size(), 10);
    db->countReferences(listed, &counts);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (candidates[i] == freeLayer) {
        EXPECT_EQ(counts[i], 10) << file;
      }
      if (candidates[i] == freeTextStyle) {
        EXPECT_EQ(counts[i], 11) << file;
      }
    }
    if (!freeLayer.isNull()) {
      EXPECT_EQ(counts.back(), 12) << file;
    }
  }
  EXPECT_GT(purgedSomething, 0);
}

// With several threads a table builds its list under the object lock: a
// reader on another thread waits until the holder lets go.
TEST_F(DatabaseOperations, DrawOrderIsBuiltUnderTheObjectLock) {
  QeDbDatabasePtr db = loadText(fixture({{"1", "1"}, {"2", "2"}, {"3", "3"}}, false));
  const std::vector<QeDbObjectId> ids = modelSpaceEntities(db.get());
  QeDbObjectPtr ms = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  QeDbSortentsTablePtr table = addDrawOrderTable(ms.get());
  table->setSortHandle(ids[0], ids[2].handle().value() + 1);  // the list is built anew

  db->setMultiThreadMode(1);
  GetThreadsCounter().increase();
  std::promise<void> locked, letGo;
  std::thread holder([&] {
    QeMutexPoolGuard guard(table->tableImpl(), db.get());
    locked.set_value();
    letGo.get_future().wait();
  });
  locked.get_future().wait();
  std::future<std::vector<QeDbObjectId>> order =
      std::async(std::launch::async, [&] { return table->drawOrder(); });
  EXPECT_EQ(order.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  letGo.set_value();
  holder.join();
  EXPECT_EQ(order.get(), (std::vector<QeDbObjectId>{ids[1], ids[2], ids[0]}));
  GetThreadsCounter().decrease();
  db->setMultiThreadMode(0);
}

TEST_F(DatabaseOperations, DrawOrderFollowsSortHandlesAndRelativeOrder) {
  QeDbDatabasePtr db = loadText(fixture({{"1", "1"}, {"2", "2"}, {"3", "3"}}, false));
  const std::vector<QeDbObjectId> ids = modelSpaceEntities(db.get());
  ASSERT_EQ(ids.size(), 3u);
  QeDbObjectPtr ms = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  QeDbSortentsTablePtr table = addDrawOrderTable(ms.get());
  EXPECT_EQ(table->blockId(), db->modelSpaceId());
  EXPECT_EQ(qedbDrawOrderOfBlock(ms.get()), ids);

  // The first line takes the place of the last: drawn last.
  table->setSortHandle(ids[0], ids[2].handle().value() + 1);
  EXPECT_EQ(qedbDrawOrderOfBlock(ms.get()), (std::vector<QeDbObjectId>{ids[1], ids[2], ids[0]}));
  std::vector<QeDbObjectId> sorted = ids;
  table->sortIdsByDrawOrder(sorted);
  EXPECT_EQ(sorted, (std::vector<QeDbObjectId>{ids[1], ids[2], ids[0]}));

  // The second and the first swap the places they hold together.
  table->setRelativeDrawOrder({ids[0], ids[1]});
  EXPECT_EQ(table->drawOrder(), (std::vector<QeDbObjectId>{ids[0], ids[2], ids[1]}));
  QeSmartPtr<QeDbSortedEntitiesIterator> it(new QeRxObjectImpl<QeDbSortedEntitiesIterator>(table.get(), QeDbObjectId(), false, true),
                                            kQeAdoptRef);
  std::vector<QeDbObjectId> backward;
  for (; !it->done(); it->step(false)) backward.push_back(it->objectId());
  EXPECT_EQ(backward, (std::vector<QeDbObjectId>{ids[1], ids[2], ids[0]}));

  const std::vector<QeDbObjectId> before = table->drawOrder();
  EXPECT_EQ(dwgResultOf([&] { table->setRelativeDrawOrder({db->modelSpaceId()}); }), eQeKeyNotFound);
  EXPECT_EQ(table->drawOrder(), before);

  // Filed out and in through memory, the pairs come back.
  const auto pairs = table->sortHandles();
  QeSmartPtr<QeDbDwgCopyFiler> filer = qedbNewCopyFiler(nullptr, db.get());
  table->dwgOut(filer.get());
  filer->rewind();
  QeDbSortentsTablePtr copy = QeDbSortentsTable::createObject();
  copy->dwgIn(filer.get());
  EXPECT_EQ(copy->sortHandles(), pairs);
}

// Ties and the iterator's flags: an entity placed by its own handle comes
// before one whose sort handle equals it (10, 11, 12 with 12 sorted at 10
// draws 10, 12, 11); entities sharing a sort handle keep the order they got
// it in; erased entities are met only when asked for; a clone filer gets
// the block and no pairs.
TEST_F(DatabaseOperations, DrawOrderTiesErasedEntitiesAndClones) {
  QeDbDatabasePtr db = loadText(fixture({{"1", "1"}, {"2", "2"}, {"3", "3"}}, false));
  const std::vector<QeDbObjectId> ids = modelSpaceEntities(db.get());
  ASSERT_EQ(ids.size(), 3u);
  QeDbObjectPtr ms = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  QeDbSortentsTablePtr table = addDrawOrderTable(ms.get());
  auto walk = [&](bool skipErased) {
    QeSmartPtr<QeDbSortedEntitiesIterator> it(
        new QeRxObjectImpl<QeDbSortedEntitiesIterator>(table.get(), db->modelSpaceId(), true, skipErased), kQeAdoptRef);
    std::vector<QeDbObjectId> out;
    for (; !it->done(); it->step(true, skipErased)) out.push_back(it->objectId());
    return out;
  };
  table->setSortHandle(ids[2], ids[0].handle().value());
  EXPECT_EQ(walk(true), (std::vector<QeDbObjectId>{ids[0], ids[2], ids[1]}));

  const std::uint64_t last = ids[2].handle().value() + 1;
  QeDbSortentsTablePtr shared = QeDbSortentsTable::createObject();
  shared->setBlockId(db->modelSpaceId());
  shared->setSortHandle(ids[1], last);
  shared->setSortHandle(ids[0], last);
  EXPECT_EQ(shared->drawOrder(), (std::vector<QeDbObjectId>{ids[2], ids[1], ids[0]}));

  {
    QeDbObjectPtr line = ids[1].openObjectOrThrow(QeDb::kForWrite);
    line->erase();
  }
  EXPECT_EQ(walk(true), (std::vector<QeDbObjectId>{ids[0], ids[2]}));
  EXPECT_EQ(walk(false), (std::vector<QeDbObjectId>{ids[0], ids[2], ids[1]}));

  QeDbIdMapping map(db.get(), db.get());
  QeSmartPtr<QeDbDeepCloneFiler> clone = map.deepCloneFiler();
  table->dwgOut(clone.get());
  clone->rewind();
  QeDbSortentsTablePtr copy = QeDbSortentsTable::createObject();
  copy->dwgIn(clone.get());
  EXPECT_TRUE(copy->sortHandles().empty());
  EXPECT_EQ(copy->blockId(), db->modelSpaceId());
  EXPECT_FALSE(table->sortHandles().empty());
}

// The audit of a draw-order table: a block id that names no block is found
// again from the table's owner; keys 5, 5, 6 are one duplicate run, and
// fixing renumbers them 5, 6, 7 in draw order.
TEST_F(DatabaseOperations, DrawOrderAuditRenumbersDuplicateKeysAndFindsTheBlock) {
  QeDbDatabasePtr db = loadText(fixture({{"1", "1"}, {"2", "2"}, {"3", "3"}}, false));
  const std::vector<QeDbObjectId> ids = modelSpaceEntities(db.get());
  ASSERT_EQ(ids.size(), 3u);
  QeDbObjectId tableId;
  {
    QeDbObjectPtr ms = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    QeDbSortentsTablePtr table = addDrawOrderTable(ms.get());
    tableId = table->objectId();
    table->setSortHandle(ids[0], 5);
    table->setSortHandle(ids[1], 5);
    table->setSortHandle(ids[2], 6);
    table->setBlockId(db->layerTableId());
  }
  const auto keys = [&] {
    QeDbObjectPtr object = tableId.openObjectOrThrow();
    std::vector<std::uint64_t> out;
    for (const auto& [entity, key] : static_cast<QeDbSortentsTable*>(object.get())->sortHandles()) out.push_back(key);
    return out;
  };
  Findings check;
  db->auditDatabase(&check);
  EXPECT_TRUE(check.has("AcDbSortentsTable | BlockTableRecord " + auditIdText(db->layerTableId()).toUtf8() +
                        " | Invalid | Repaired"))
      << check.all();
  EXPECT_EQ(check.errorsFound(), 1) << check.all();  // the audit ends at the block

  Findings fix;
  fix.setFixing(true);
  db->auditDatabase(&fix);
  EXPECT_TRUE(fix.has("Duplicate keys were found")) << fix.all();
  EXPECT_EQ(fix.errorsFound(), 2) << fix.all();
  EXPECT_EQ(fix.errorsFixed(), 2);
  EXPECT_EQ(keys(), (std::vector<std::uint64_t>{5, 6, 7}));
  QeDbObjectPtr object = tableId.openObjectOrThrow();
  EXPECT_EQ(static_cast<QeDbSortentsTable*>(object.get())->blockId(), db->modelSpaceId());
  EXPECT_EQ(static_cast<QeDbSortentsTable*>(object.get())->drawOrder(), ids);
  object.release();
  Findings again;
  db->auditDatabase(&again);
  EXPECT_EQ(again.errorsFound(), 0) << again.all();
}

TEST_F(DatabaseOperations, CorpusDrawOrderTablesAgreeAcrossTwins) {
  std::vector<std::vector<QeDbObjectId>> orders;
  std::vector<std::vector<std::uint64_t>> handles;
  for (const char* file : {"sample_AC1021.dwg", "sample_AC1021_ascii.dxf", "sample_AC1021_binary.dxf"}) {
    QeDbDatabasePtr db = loadCorpus(file);
    if (!db) return;
    QeDbObjectPtr ms = db->modelSpaceId().openObjectOrThrow();
    bool sorted = false;
    std::vector<std::uint64_t> h;
    for (const QeDbObjectId& id : qedbDrawOrderOfBlock(ms.get(), &sorted)) h.push_back(id.handle().value());
    EXPECT_TRUE(sorted) << file;
    // The table changes the order of the entity list.
    std::vector<std::uint64_t> list;
    for (const QeDbObjectId& id : modelSpaceEntities(db.get()))
      if (!id.isErasedOrNull()) list.push_back(id.handle().value());
    EXPECT_NE(h, list) << file;
    handles.push_back(h);
  }
  EXPECT_EQ(handles[0], handles[1]);
  EXPECT_EQ(handles[1], handles[2]);
}

}  // namespace
