// Long transactions between drawings: the entities of an attached drawing
// checked out into the host's model space through the reference that
// places it, edited there and checked back in (or thrown away), and the
// refusals when that drawing is itself the destination or was let go of.

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "database/core/QeApLongTransactionManager.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeResBuf.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/images/QeDbUnderlay.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/simple/QeDbMline.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbXrefOperations.h"
#include "host_test_support.h"

namespace
{

constexpr int kInvalidXrefObjectId = 402;

// A release-12 drawing: layer "0" and a named layer with a dashed
// linetype, lines on that layer in model space and the external references
// given, each placed once on layer "0".
std::string drawing(const std::string& layer, int lines, const std::vector<std::pair<std::string, std::string>>& xrefs)
{
  std::string out;
  auto g = [&out](int code, const std::string& value) { out += std::to_string(code) + "\n" + value + "\n"; };
  g(0, "SECTION"), g(2, "HEADER"), g(9, "$ACADVER"), g(1, "AC1009"), g(0, "ENDSEC");
  g(0, "SECTION"), g(2, "TABLES");
  g(0, "TABLE"), g(2, "LTYPE"), g(70, "2");
  g(0, "LTYPE"), g(2, "CONTINUOUS"), g(70, "0"), g(3, "Solid line"), g(72, "65"), g(73, "0"), g(40, "0.0");
  g(0, "LTYPE"), g(2, "DASHED"), g(70, "0"), g(3, "__ __"), g(72, "65"), g(73, "2"), g(40, "0.75"), g(49, "0.5"),
    g(49, "-0.25");
  g(0, "ENDTAB");
  g(0, "TABLE"), g(2, "LAYER"), g(70, "2");
  g(0, "LAYER"), g(2, "0"), g(70, "0"), g(62, "7"), g(6, "CONTINUOUS");
  g(0, "LAYER"), g(2, layer), g(70, "0"), g(62, "1"), g(6, "DASHED");
  g(0, "ENDTAB"), g(0, "ENDSEC");
  g(0, "SECTION"), g(2, "BLOCKS");
  for (const auto& [name, path] : xrefs)
    g(0, "BLOCK"), g(8, "0"), g(2, name), g(70, "4"), g(10, "0.0"), g(20, "0.0"), g(30, "0.0"), g(3, name),
      g(1, path), g(0, "ENDBLK"), g(8, "0");
  g(0, "ENDSEC");
  g(0, "SECTION"), g(2, "ENTITIES");
  for (int i = 0; i < lines; ++i)
    g(0, "LINE"), g(8, layer), g(10, std::to_string(i)), g(20, "0.0"), g(30, "0.0"), g(11, std::to_string(i)),
      g(21, "5.0"), g(31, "0.0");
  for (const auto& xref : xrefs)
    g(0, "INSERT"), g(8, "0"), g(2, xref.first), g(10, "0.0"), g(20, "0.0"), g(30, "0.0");
  g(0, "ENDSEC"), g(0, "EOF");
  return out;
}

std::vector<QeDbObjectId> liveEntities(const QeDbObjectId& blockId)
{
  QeDbObjectPtr block = blockId.openObjectOrThrow();
  std::vector<QeDbObjectId> ids;
  for (const QeDbObjectId& id : qedbBlockImpl(block.get())->entities.ids())
    if (!id.isErasedOrNull())
      ids.push_back(id);
  return ids;
}

QeDbObjectIdArray arrayOf(const std::vector<QeDbObjectId>& ids)
{
  QeDbObjectIdArray out;
  for (const QeDbObjectId& id : ids)
    out.append(id);
  return out;
}

QeDbEntity* entityOf(const QeDbObjectPtr& object)
{
  return dynamic_cast<QeDbEntity*>(object.get());
}

// What an entity of the attached drawing shows: its handle, colour,
// visibility, layer, the reactors that watch it (groups, associations) and
// its start.
std::string dictionaryTree(const QeDbObjectId& id)
{
  if (id.isNull())
    return "";
  QeDbObjectPtr object = id.openObjectOrThrow();
  std::string text = " {" + id.handle().toString().toUtf8() + " owner " + object->ownerId().handle().toString().toUtf8();
  // An anonymous entry that comes back gets a new anonymous key: only that
  // it is one is kept.
  if (auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get()))
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 1); it && !it->done(); it->next())
    {
      const std::string name = it->name().toUtf8();
      text += " " + (name.rfind("*A", 0) == 0 ? std::string("*A") : name) + dictionaryTree(it->objectId());
    }
  return text + "}";
}

std::string describe(const QeDbObjectId& id)
{
  QeDbObjectPtr object = id.openObjectOrThrow();
  QeDbEntity* entity = entityOf(object);
  std::string text = id.handle().toString().toUtf8() + " colour " + std::to_string(entity->colorIndex()) +
                     " visibility " + std::to_string(entity->visibility()) + " layer " + entity->layer().toUtf8();
  for (const QeDbObjectId& reactor : entity->getPersistentReactors())
    text += " reactor " + reactor.handle().toString().toUtf8();
  // A colour of a colour book lives in a dictionary of the drawing.
  if (!entity->colorId().isNull())
    text += " colour object " + entity->colorId().handle().toString().toUtf8();
  if (auto* line = dynamic_cast<QeDbLine*>(entity))
    text += " x " + std::to_string(line->startPoint().x);
  // Extended data (a layer named in it included), the objects kept under
  // the extension dictionary (per-scale data among them) by handle and key,
  // a spline's flags and an underlay's definition.
  const QeResBufPtr xdata = entity->xdataFor(QeString());
  for (const QeResBuf* rb = xdata.get(); rb; rb = rb->nextPtr())
    if (rb->restype() == 1001 || rb->restype() == 1003)
      text += " " + std::to_string(rb->restype()) + "=" + rb->getString().toUtf8();
  text += dictionaryTree(entity->extensionDictionaryId());
  if (auto* spline = dynamic_cast<QeDbSpline*>(entity))
    text += " spline " + std::to_string(spline->splineImpl()->m_flags) + "/" +
            std::to_string(spline->splineImpl()->m_knotParameterization);
  if (auto* underlay = dynamic_cast<QeDbUnderlayReference*>(entity))
    text += " definition " + underlay->definitionId().handle().toString().toUtf8();
  // A multileader's layout as stored: it is not laid out again by a copy.
  if (auto* mleader = dynamic_cast<QeDbMLeader*>(entity))
    for (const MLLeader& leader : mleader->defaultContext().leaders)
      text += " landing " + std::to_string(leader.connectionPoint.x) + "," + std::to_string(leader.connectionPoint.y);
  // A multiline's directions and miters to the last digit: a copy keeps them.
  if (auto* mline = dynamic_cast<QeDbMline*>(entity))
    for (int i = 0; i < mline->numVertices(); ++i)
    {
      const QeDbMlineVertex& v = mline->vertexAt(i);
      char digits[160];
      std::snprintf(digits, sizeof digits, " vertex %.17g,%.17g %.17g,%.17g", v.direction.x, v.direction.y, v.miter.x,
                    v.miter.y);
      text += digits;
    }
  return text;
}

std::vector<std::string> describeAll(const std::vector<QeDbObjectId>& ids)
{
  std::vector<std::string> out;
  for (const QeDbObjectId& id : ids)
    out.push_back(describe(id));
  return out;
}

// The records of a table as "handle name", nameless ones included.
std::vector<std::string> recordsOf(const QeDbObjectId& tableId)
{
  QeDbObjectPtr object = tableId.openObjectOrThrow();
  std::vector<std::string> out;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(QeDbSymbolTable::cast(object.get()).get()); !it->done();
       it->step())
  {
    QeDbSymbolTableRecordPtr record = it->getRecord();
    out.push_back(record->objectId().handle().toString().toUtf8() + " " + record->getName().toUtf8());
  }
  return out;
}

QeDbObjectId recordId(const QeDbObjectId& tableId, const char16_t* name)
{
  QeDbObjectPtr table = tableId.openObjectOrThrow();
  return QeDbSymbolTable::cast(table.get())->getIdAt(QeString(name));
}

// The names of the live records of the layer, linetype and block tables.
std::set<std::string> everyName(QeDbDatabase* db)
{
  std::set<std::string> out;
  for (const QeDbObjectId& tableId : {db->layerTableId(), db->linetypeTableId(), db->blockTableId()})
  {
    QeDbObjectPtr object = tableId.openObjectOrThrow();
    QeDbSymbolTablePtr table = QeDbSymbolTable::cast(object.get());
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get()); !it->done(); it->step())
      out.insert(it->getRecord()->getName().toUtf8());
  }
  return out;
}

// The database that opening the id reaches: the host's record while the
// attached drawing's ids are redirected, the drawing's own otherwise.
QeDbDatabase* reachedDatabase(const QeDbObjectId& id)
{
  return id.openObjectOrThrow()->database();
}

class Watcher : public QeApLongTransactionReactor
{
public:
  void beginCheckOut(QeDbLongTransaction&, QeDbObjectIdArray& ids) override
  {
    heard += "beginCheckOut " + std::to_string(ids.length()) + " ";
  }
  void endCheckOut(QeDbLongTransaction&) override { heard += "endCheckOut "; }
  void beginCheckIn(QeDbLongTransaction&) override { heard += "beginCheckIn "; }
  void endCheckIn(QeDbLongTransaction&) override { heard += "endCheckIn "; }
  void abortLongTransaction(QeDbLongTransaction&) override { heard += "abort "; }
  std::string heard;
};

class XrefLongTransactions : public ::testing::Test
{
protected:
  void SetUp() override
  {
    manager = qeLongTransactionManager();
    ASSERT_TRUE(manager);
    manager->addReactor(&watcher);
    folder.write("part.dxf", drawing("Layer1", 3, {}));
    openHost("part.dxf");
  }
  // The host, with its reference to the drawing at the path resolved.
  void openHost(const std::string& partPath)
  {
    xref = nullptr;
    host = QeDbDatabasePtr();
    folder.write("host.dxf", drawing("Walls", 1, {{"part", partPath}}));
    host.attach(testServices().openDrawingFile(QeString::fromUtf8(folder.file("host.dxf"))));
    ASSERT_TRUE(host);
    blockId = recordId(host->blockTableId(), u"part");
    ASSERT_EQ(resolve(), 0);
    ASSERT_TRUE(xref);
    for (const QeDbObjectId& id : liveEntities(host->modelSpaceId()))
      if (entityOf(id.openObjectOrThrow())->layer() == QeString(u"0"))
        reference = id;
    ASSERT_FALSE(reference.isNull());
    hostEntities = liveEntities(host->modelSpaceId());
    hostNames = everyName(host.get());
  }
  void TearDown() override { manager->removeReactor(&watcher); }

  int resolve()
  {
    QeDbObjectPtr object = blockId.openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get());
    const int rc = qedbResolveXrefBlock(block.get());
    xref = qedbblock::xrefDatabase(block.get());
    // The drawing's own layer of its first entity (looked up by name it
    // reads as the host's record of it while the drawing is bound).
    if (xref)
      partLayer = entityOf(liveEntities(xref->modelSpaceId()).at(0).openObjectOrThrow())->layerId();
    return rc;
  }
  int unload()
  {
    QeDbObjectPtr object = blockId.openObjectOrThrow(QeDb::kForWrite);
    xref = nullptr;
    return qedbUnloadXrefBlock(QeDbBlockTableRecord::cast(object.get()).get());
  }
  int checkOut(QeDbObjectId& ltId, const std::vector<QeDbObjectId>& ids, const QeDbObjectId& destination)
  {
    QeDbIdMapping errors(host.get(), host.get());
    QeDbObjectIdArray array = arrayOf(ids);
    return manager->checkOut(ltId, array, destination, errors, reference);
  }
  // The copy of a source made by the check-out.
  static QeDbObjectId copyOf(const QeDbObjectId& ltId, const QeDbObjectId& source)
  {
    QeDbObjectPtr object = ltId.openObjectOrThrow();
    QeDbIdPair pair(source);
    dynamic_cast<QeDbLongTransaction*>(object.get())->idMapping()->compute(pair);
    return pair.value();
  }
  // The host as it was before the check-out: its model space, the names of
  // its records, the reference on its layer; the drawing's layer ids lead
  // to the host's records of it again.
  void expectHostAsBefore(const std::string& step)
  {
    EXPECT_EQ(liveEntities(host->modelSpaceId()), hostEntities) << step;
    EXPECT_EQ(everyName(host.get()), hostNames) << step;
    EXPECT_EQ(entityOf(reference.openObjectOrThrow())->layer(), QeString(u"0")) << step;
    EXPECT_TRUE(manager->currentLongTransactionFor(host.get()).isNull()) << step;
    if (xref)
    {
      EXPECT_EQ(reachedDatabase(partLayer), host.get()) << step;
    }
  }

  TempFolder folder;
  QeDbDatabasePtr host;
  QeDbDatabase* xref = nullptr;
  QeDbObjectId blockId, reference, partLayer;
  std::vector<QeDbObjectId> hostEntities;
  std::set<std::string> hostNames;
  QeApLongTransactionManager* manager = nullptr;
  Watcher watcher;
};

} // namespace

// The attached drawing's lines are edited in the host: the copies take the
// drawing's layer under a prefixed name (BINDTYPE 0) or under its own name
// (1); check-in puts the edit under the sources' ids on the drawing's own
// layer, an erased copy erases its source, and the host keeps nothing of
// the edit while the drawing's ids lead to its records in the host again.
TEST_F(XrefLongTransactions, AnAttachedDrawingIsEditedInTheHostAndCheckedIn)
{
  struct Case
  {
    int bindType;
    const char16_t* copyLayer;
  };
  for (const Case& k : {Case{0, u"$0$Layer1"}, Case{1, u"Layer1"}})
  {
    const std::string step = "BINDTYPE " + std::to_string(k.bindType);
    host->setBINDTYPE(static_cast<std::int16_t>(k.bindType));
    const std::vector<QeDbObjectId> sources = liveEntities(xref->modelSpaceId());
    ASSERT_GE(sources.size(), 2u) << step;
    const std::vector<std::string> before = describeAll(sources);
    watcher.heard.clear();

    QeDbObjectId ltId;
    ASSERT_EQ(checkOut(ltId, sources, host->modelSpaceId()), 0) << step;
    EXPECT_EQ(watcher.heard, "beginCheckOut " + std::to_string(sources.size()) + " endCheckOut ") << step;
    {
      QeDbObjectPtr object = ltId.openObjectOrThrow();
      auto* lt = dynamic_cast<QeDbLongTransaction*>(object.get());
      ASSERT_TRUE(lt);
      EXPECT_EQ(lt->type(), 1) << step;
      EXPECT_EQ(lt->originBlockId(), xref->modelSpaceId()) << step;
    }
    // While the edit lasts the drawing's ids lead to its own records.
    EXPECT_EQ(reachedDatabase(partLayer), xref) << step;
    EXPECT_EQ(liveEntities(host->modelSpaceId()).size(), hostEntities.size() + sources.size()) << step;
    for (const QeDbObjectId& source : sources)
    {
      EXPECT_EQ(entityOf(source.openObjectOrThrow())->visibility(), 1) << step;
      QeDbObjectPtr copy = copyOf(ltId, source).openObjectOrThrow();
      EXPECT_EQ(copy->database(), host.get()) << step;
      EXPECT_EQ(entityOf(copy)->layer(), QeString(k.copyLayer)) << step;
    }
    EXPECT_EQ(entityOf(reference.openObjectOrThrow())->layer(), QeString(u"0-RefEdit0")) << step;

    entityOf(copyOf(ltId, sources[0]).openObjectOrThrow(QeDb::kForWrite))->setColorIndex(3);
    copyOf(ltId, sources.back()).openObjectOrThrow(QeDb::kForWrite)->erase();
    ASSERT_EQ(manager->checkIn(ltId), 0) << step;
    EXPECT_EQ(watcher.heard.substr(watcher.heard.find("beginCheckIn")), "beginCheckIn endCheckIn ") << step;
    EXPECT_TRUE(ltId.isErasedOrNull()) << step;

    std::vector<QeDbObjectId> kept(sources.begin(), sources.end() - 1);
    EXPECT_EQ(liveEntities(xref->modelSpaceId()), kept) << step;
    EXPECT_TRUE(sources.back().isErasedOrNull()) << step;
    EXPECT_EQ(entityOf(kept[0].openObjectOrThrow())->colorIndex(), 3) << step;
    EXPECT_EQ(entityOf(kept[0].openObjectOrThrow())->visibility(), 0) << step;
    EXPECT_EQ(describeAll({kept.begin() + 1, kept.end()}), std::vector<std::string>(before.begin() + 1, before.end() - 1))
      << step;
    for (const QeDbObjectId& id : kept)
      EXPECT_EQ(entityOf(id.openObjectOrThrow())->layerId(), partLayer) << step;
    expectHostAsBefore(step);
  }
}

// An abort shows the sources again unchanged, takes the copies away and
// binds the drawing into the host again.
TEST_F(XrefLongTransactions, AnAbortLeavesBothDrawingsAsTheyWere)
{
  const std::vector<QeDbObjectId> sources = liveEntities(xref->modelSpaceId());
  const std::vector<std::string> before = describeAll(sources);
  QeDbObjectId ltId;
  ASSERT_EQ(checkOut(ltId, sources, host->modelSpaceId()), 0);
  entityOf(copyOf(ltId, sources[0]).openObjectOrThrow(QeDb::kForWrite))->setColorIndex(3);
  watcher.heard.clear();
  EXPECT_EQ(manager->abortLongTransaction(ltId), 0);
  EXPECT_EQ(watcher.heard, "abort ");
  EXPECT_TRUE(ltId.isErasedOrNull());
  EXPECT_EQ(liveEntities(xref->modelSpaceId()), sources);
  EXPECT_EQ(describeAll(sources), before);
  expectHostAsBefore("abort");
}

// The drawing is itself an external reference of the host: nothing is
// checked out into it. A drawing its block let go of (unloaded) gives no
// entities either; the host stays as it was.
TEST_F(XrefLongTransactions, NoCheckOutIntoAnAttachedDrawingOrOutOfAnUnloadedOne)
{
  const std::vector<QeDbObjectId> sources = liveEntities(xref->modelSpaceId());
  QeDbObjectId ltId;
  EXPECT_EQ(checkOut(ltId, {hostEntities[0]}, xref->modelSpaceId()), eQeWrongDatabase);
  EXPECT_TRUE(ltId.isNull());

  QeDbDatabasePtr held(xref);
  ASSERT_EQ(unload(), 0);
  EXPECT_EQ(checkOut(ltId, sources, host->modelSpaceId()), kInvalidXrefObjectId);
  EXPECT_TRUE(ltId.isNull());
  EXPECT_EQ(watcher.heard, "");
  EXPECT_EQ(liveEntities(host->modelSpaceId()), hostEntities);
  EXPECT_EQ(entityOf(reference.openObjectOrThrow())->layer(), QeString(u"0"));
}

// The block lets its drawing go while the edit lasts (unloaded, then
// loaded again as another database): the check-in is refused with the
// transaction still open, and the abort clears the host without touching
// the drawing loaded since, whose ids still lead to the host's records.
// The transaction keeps the first drawing alive: its ids stay valid.
TEST_F(XrefLongTransactions, ADrawingLetGoOfDuringTheEditTakesNoCheckIn)
{
  const std::vector<QeDbObjectId> sources = liveEntities(xref->modelSpaceId());
  QeDbObjectId ltId;
  ASSERT_EQ(checkOut(ltId, sources, host->modelSpaceId()), 0);
  ASSERT_EQ(unload(), 0);
  watcher.heard.clear();
  EXPECT_EQ(manager->checkIn(ltId), kInvalidXrefObjectId);
  EXPECT_EQ(watcher.heard, "");
  EXPECT_EQ(manager->currentLongTransactionFor(host.get()), ltId);
  EXPECT_EQ(liveEntities(host->modelSpaceId()).size(), hostEntities.size() + sources.size());

  ASSERT_EQ(resolve(), 0);
  ASSERT_TRUE(xref);
  EXPECT_EQ(manager->checkIn(ltId), kInvalidXrefObjectId);
  // Neither releasing nor binding the first drawing reaches the mapping of
  // the one loaded since.
  QeDbDatabase* first = nullptr;
  {
    QeDbObjectPtr object = ltId.openObjectOrThrow();
    first = dynamic_cast<QeDbLongTransaction*>(object.get())->originDatabase();
  }
  ASSERT_TRUE(first && first != xref);
  host->releaseXrefMapping(first);
  EXPECT_EQ(raisedCode([&] { host->reresolveIntoHost(first); }), eQeWrongDatabase);
  EXPECT_EQ(reachedDatabase(partLayer), host.get());
  EXPECT_EQ(manager->abortLongTransaction(ltId), 0);
  EXPECT_EQ(watcher.heard, "abort ");
  EXPECT_TRUE(ltId.isErasedOrNull());
  expectHostAsBefore("after the reload");
}

// A database that is no external reference of the host: its entities come
// in and go back under their ids; once its owner has let it go, the open
// transaction still holds it and the abort is safe.
TEST_F(XrefLongTransactions, AnotherDrawingIsCheckedOutAndBackAndOutlivesItsOwner)
{
  QeDbDatabasePtr other(testServices().openDrawingFile(QeString::fromUtf8(folder.file("part.dxf"))), kQeAdoptRef);
  ASSERT_TRUE(other);
  const std::vector<QeDbObjectId> sources = liveEntities(other->modelSpaceId());
  QeDbObjectId ltId;
  ASSERT_EQ(checkOut(ltId, sources, host->modelSpaceId()), 0);
  {
    QeDbObjectPtr object = ltId.openObjectOrThrow();
    EXPECT_EQ(dynamic_cast<QeDbLongTransaction*>(object.get())->type(), 2);
  }
  entityOf(copyOf(ltId, sources[1]).openObjectOrThrow(QeDb::kForWrite))->setColorIndex(5);
  ASSERT_EQ(manager->checkIn(ltId), 0);
  EXPECT_EQ(liveEntities(other->modelSpaceId()), sources);
  EXPECT_EQ(entityOf(sources[1].openObjectOrThrow())->colorIndex(), 5);
  EXPECT_EQ(entityOf(sources[1].openObjectOrThrow())->layer(), QeString(u"Layer1"));
  expectHostAsBefore("check-in");

  ltId = QeDbObjectId();
  ASSERT_EQ(checkOut(ltId, sources, host->modelSpaceId()), 0);
  other = QeDbDatabasePtr();
  EXPECT_EQ(manager->abortLongTransaction(ltId), 0);
  expectHostAsBefore("abort");
}

// A drawing of the corpus attached to the host: its plain curves and texts
// are checked out and checked in unedited, then every entity of its model
// space (proxies aside, which are never checked out). Each keeps its id,
// what it shows and the groups and associations that watch it (the copies
// in the host lose them), and the host keeps nothing of the edit.
TEST_F(XrefLongTransactions, EntitiesOfAnAttachedCorpusDrawingComeBackUnderTheirIds)
{
  const std::filesystem::path corpus = std::filesystem::path(LUMETRA_CORPUS_DIR) / "drawings" / "sample_AC1015.dwg";
  if (!std::filesystem::exists(corpus))
    GTEST_SKIP() << "no corpus";
  openHost(std::filesystem::canonical(corpus).string());
  const std::vector<QeDbObjectId> entities = liveEntities(xref->modelSpaceId());
  std::vector<QeDbObjectId> every, plain;
  for (const QeDbObjectId& id : entities)
  {
    QeDbObjectPtr object = id.openObjectOrThrow();
    if (object->classDescriptor()->inheritsFrom(QeDbProxyEntity::desc()))
      continue;
    every.push_back(id);
    const std::string name = object->classDescriptor()->className().toUtf8();
    if (name == "AcDbLine" || name == "AcDbCircle" || name == "AcDbArc" || name == "AcDbPoint" || name == "AcDbText")
      plain.push_back(id);
  }
  ASSERT_GT(plain.size(), 5u);

  for (const std::vector<QeDbObjectId>* sources : {&plain, &every})
  {
    const std::string step = sources == &plain ? "plain entities" : "every entity";
    const std::vector<std::string> before = describeAll(*sources);
    // The drawing's nameless shape-file styles travel with its linetypes and
    // must come back as themselves, not as new named styles.
    const std::vector<std::string> styles = recordsOf(xref->textStyleTableId());
    // Anonymous blocks (dimensions', tables', references') come back as
    // themselves, not as new blocks next to them.
    const std::vector<std::string> blocks = recordsOf(xref->blockTableId());
    QeDbObjectId ltId;
    ASSERT_EQ(checkOut(ltId, *sources, host->modelSpaceId()), 0) << step;
    ASSERT_EQ(manager->checkIn(ltId), 0) << step;
    EXPECT_EQ(recordsOf(xref->textStyleTableId()), styles) << step;
    EXPECT_EQ(recordsOf(xref->blockTableId()), blocks) << step;
    EXPECT_EQ(liveEntities(xref->modelSpaceId()), entities) << step;
    const std::vector<std::string> after = describeAll(*sources);
    ASSERT_EQ(after.size(), before.size()) << step;
    for (std::size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i], before[i]) << step;
    expectHostAsBefore(step);
  }
}
