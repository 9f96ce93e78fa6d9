// The dimensions, tolerance frames and leaders of the corpus drawings: the
// DWG files and their DXF twins hold the same ones, release-12 files find
// their blocks, each dimension explodes into its block, and a leader
// follows its text.
#include "DwgLoadSupport.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/dimensions/QeDbLeader.h"
#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "database/entities/QeDbEntity.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include <sstream>

namespace {

// A plain copy of what the tests compare about one dimension, so the values can be used without
// the entity they came from. Block and style are held by name, since object ids of two databases
// could not be compared.
struct Shown {
  std::string type;
  QeGePoint3d definition;
  QeGePoint3d text;
  double measurement = 0.0;
  std::string block;
  std::string style;
};

class DimensionCorpus : public DwgLoadTest {
protected:
  // Gives null when the corpus lacks the file, which most callers turn into a skip. The reader is
  // chosen by ".dxf" in the name. A failed read is recorded by EXPECT_EQ and does not stop the
  // test, so the database comes back even then.
  QeDbDatabasePtr load(const char* file) {
    const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + file);
    if (bytes.empty()) return QeDbDatabasePtr();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    const bool dxf = std::string(file).find(".dxf") != std::string::npos;
    EXPECT_EQ(dwgResultOf([&] {
                if (dxf)
                  qedxfLoadDatabase(db.get(), stream.get());
                else
                  qedbReadDrawing(db.get(), stream.get());
              }),
              0);
    return db;
  }

  // Every entity of model space, open for read.
  static std::vector<QeDbObjectPtr> entities(QeDbDatabase* db) {
    std::vector<QeDbObjectPtr> out;
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    auto* record = static_cast<QeDbBlockTableRecord*>(model.get());
    // The blocks are walked in their own order, and callers rely on it: the twin test pairs
    // dimensions of two drawings by index.
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record); !it->done(); it->step())
      out.push_back(it->entity());
    return out;
  }

  static std::vector<Shown> dimensions(QeDbDatabase* db) {
    std::vector<Shown> out;
    for (const QeDbObjectPtr& object : entities(db)) {
      // The cast gives null for an entity that is no dimension, so lines, texts and leaders drop
      // out here while every kind of dimension stays.
      QeDbDimensionPtr d = QeDbDimension::cast(object.get());
      if (!d) continue;
      Shown s;
      s.type = d->classDescriptor()->className().toUtf8();
      s.definition = d->definitionPoint();
      s.text = d->textPosition();
      s.measurement = d->measurement();
      s.block = qedbSymbolTableRecordName(d->dimBlockId()).toUtf8();
      s.style = d->dimStyleName().toUtf8();
      out.push_back(s);
    }
    return out;
  }

  static int count(QeDbDatabase* db, QeRxClass* cls) {
    int n = 0;
    // The class must be exactly the one asked for; unlike the cast used above, an entity of a
    // derived class is not counted.
    for (const QeDbObjectPtr& object : entities(db)) n += object->classDescriptor() == cls ? 1 : 0;
    return n;
  }
};

bool samePoint(const QeGePoint3d& a, const QeGePoint3d& b) { return a.isEqualTo(b, QeGeTolerance(1e-6, 1e-6)); }

TEST_F(DimensionCorpus, DwgAndItsDxfTwinHoldTheSameDimensionsFramesAndLeader) {
  // Dimensions of the two drawings are compared index by index, so both files must list them in
  // the same order, not merely hold the same set.
  QeDbDatabasePtr dwg = load("sample_AC1015.dwg");
  QeDbDatabasePtr dxf = load("sample_AC1015_ascii.dxf");
  if (!dwg || !dxf) GTEST_SKIP() << "corpus not present";
  const std::vector<Shown> a = dimensions(dwg.get());
  const std::vector<Shown> b = dimensions(dxf.get());
  ASSERT_EQ(a.size(), 11u);
  // This has to stop the test: the loop below indexes b by the size of a.
  ASSERT_EQ(b.size(), a.size());
  std::map<std::string, int> types;
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].type + " " + a[i].block);
    ++types[a[i].type];
    EXPECT_EQ(a[i].type, b[i].type);
    EXPECT_TRUE(samePoint(a[i].definition, b[i].definition));
    EXPECT_TRUE(samePoint(a[i].text, b[i].text));
    EXPECT_NEAR(a[i].measurement, b[i].measurement, 1e-9);
    EXPECT_EQ(a[i].block, b[i].block);
    EXPECT_EQ(a[i].style, b[i].style);
    // With a start of 0, rfind tries only the beginning of the name: "*D6" gives 0, while a name
    // with "*D" further on gives npos.
    EXPECT_EQ(a[i].block.rfind("*D", 0), 0u);
  }
  // The eleven dimensions are of seven distinct classes, so a loss of one kind shows even if the
  // total still fits.
  EXPECT_EQ(types.size(), 7u);
  for (QeDbDatabase* db : {dwg.get(), dxf.get()}) {
    EXPECT_EQ(count(db, QeDbFcf::desc()), 3);
    EXPECT_EQ(count(db, QeDbLeader::desc()), 1);
  }
}

TEST_F(DimensionCorpus, Release12DimensionsFindTheirBlocksAndMatchTheLaterDrawing) {
  QeDbDatabasePtr later = load("sample_AC1015_ascii.dxf");
  if (!later) GTEST_SKIP() << "corpus not present";
  // The release-12 dimensions are looked up in this list by class and points rather than by index,
  // so neither the order nor the number of dimensions has to agree between the releases.
  const std::vector<Shown> newer = dimensions(later.get());
  for (const char* file : {"sample_R12_ascii.dxf", "sample_AC1009_ascii.dxf"}) {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    // The later drawing is present by now, so a missing release-12 file fails the test instead of
    // skipping it.
    ASSERT_TRUE(db);
    const std::vector<Shown> old = dimensions(db.get());
    ASSERT_FALSE(old.empty());
    int matched = 0;
    for (const Shown& s : old) {
      SCOPED_TRACE(s.type);
      EXPECT_EQ(s.block.rfind("*D", 0), 0u);
      EXPECT_FALSE(s.style.empty());
      for (const Shown& n : newer)
        if (n.type == s.type && samePoint(n.definition, s.definition) && samePoint(n.text, s.text)) {
          // Leaving the inner loop at the first match counts an old dimension at most once,
          // however many newer ones fit it.
          ++matched;
          break;
        }
    }
    EXPECT_GE(matched, 7);
  }
}

TEST_F(DimensionCorpus, EachDimensionExplodesIntoItsBlock) {
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "corpus not present";
  int exploded = 0;
  for (const QeDbObjectPtr& object : entities(db.get())) {
    QeDbDimensionPtr d = QeDbDimension::cast(object.get());
    if (!d) continue;
    SCOPED_TRACE(d->classDescriptor()->className().toUtf8());
    QeSmartPtr<QeDbBlockTableRecord> block = d->blockForDrawing(false);
    ASSERT_TRUE(block);
    std::vector<QeDbEntityPtr> pieces;
    ASSERT_EQ(d->explode(pieces), 0);
    EXPECT_FALSE(pieces.empty());
    // The pieces are fresh entities that belong to no database, hence have no valid id; they live
    // only as long as the vector holds them.
    for (const QeDbEntityPtr& piece : pieces) EXPECT_FALSE(piece->objectId().isValid());
    ++exploded;
  }
  // Eleven is the number of dimensions the twin test finds in this same drawing; without this
  // check a loop that met none would pass.
  EXPECT_EQ(exploded, 11);
}

TEST_F(DimensionCorpus, MovingTheTextOfALeaderMovesItsLastVertex) {
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "corpus not present";
  QeDbObjectId leaderId;
  // Only the id is kept. The entities are held by the loop's temporary vector and let go with it,
  // before the leader is opened for write below.
  for (const QeDbObjectPtr& object : entities(db.get()))
    if (QeDbLeader::cast(object.get())) leaderId = object->objectId();
  ASSERT_FALSE(leaderId.isNull());
  QeDbObjectId textId;
  QeGePoint3d before;
  {
    // Where the text puts the last vertex now.
    QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForWrite);
    QeDbLeaderPtr leader = QeDbLeader::cast(object.get());
    textId = leader->annotationObjId();
    ASSERT_EQ(leader->annotationType(), 0);
    // Evaluating first puts the last vertex where the text wants it now. Otherwise the difference
    // measured at the end could include an offset the file was saved with, and not just the 10
    // units of the move.
    ASSERT_EQ(leader->evaluateLeader(), 0);
    before = leader->lastVertex();
  }
  ASSERT_FALSE(textId.isNull());
  {
    QeDbObjectPtr object = textId.openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbMText> text = QeDbMText::cast(object.get());
    ASSERT_TRUE(text);
    // Nothing evaluates the leader after this. The text is closed at the end of the block, and the
    // leader has to have followed by the time it is opened again: 10 units in x, none in y.
    text->setLocation(text->location() + QeGeVector3d(10.0, 0.0, 0.0));
  }
  QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForRead);
  QeDbLeaderPtr leader = QeDbLeader::cast(object.get());
  EXPECT_NEAR(leader->lastVertex().x - before.x, 10.0, 1e-6);
  EXPECT_NEAR(leader->lastVertex().y, before.y, 1e-6);
}

// The recompute protocol attached for one test (unless the program's
// module attached it already).
class RecomputeAttached {
public:
  // If the protocol is there already, m_module stays null and the destructor leaves the other
  // owner's module running.
  RecomputeAttached() {
    if (QeDbOrdinateDimension::desc()->getProtocol(QeDbDimensionRecomputePE::desc())) return;
    m_module = QeRecomputeDimBlockModuleEntry(QeString(kQeRecomputeDimBlockModuleName));
    m_module->startModule();
  }
  ~RecomputeAttached() {
    if (!m_module) return;
    // Stopped before it is destroyed, the reverse of how the constructor sets it up.
    m_module->stopModule();
    m_module->destroyModule();
  }

private:
  // Null unless this object started the module itself.
  QeRxModule* m_module = nullptr;
};

// Ids in block order, so comparing two results with == checks that the same entities are there and
// that their order is unchanged.
std::vector<QeDbObjectId> blockEntities(const QeDbObjectId& blockId) {
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr object = blockId.openObjectOrThrow(QeDb::kForRead);
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(static_cast<QeDbBlockTableRecord*>(object.get()));
       !it->done(); it->step())
    ids.push_back(it->objectId());
  return ids;
}

TEST_F(DimensionCorpus, MovingTheTextRebuildsTheBlockWithTheSameEntities) {
  // Declared before the database, so it is destroyed after it: the protocol is still attached when
  // the drawing and its dimensions go away. A skip runs the destructor as well.
  RecomputeAttached recompute;
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "corpus not present";
  QeDbObjectId ordinateId, angularId;
  for (const QeDbObjectPtr& object : entities(db.get())) {
    QeDbDimensionPtr d = QeDbDimension::cast(object.get());
    if (!d) continue;
    const QeString block = qedbSymbolTableRecordName(d->dimBlockId());
    // The two dimensions are told apart by the block names this one drawing gives them; another
    // sample would need other names.
    if (block == QeString(u"*D6")) ordinateId = d->objectId();
    if (block == QeString(u"*D4")) angularId = d->objectId();
  }
  ASSERT_FALSE(ordinateId.isNull());
  ASSERT_FALSE(angularId.isNull());

  // The ordinate's text moves 5 units up its leader; closing rebuilds.
  QeDbObjectId blockId;
  QeGePoint3d moved;
  {
    QeDbObjectPtr object = ordinateId.openObjectOrThrow(QeDb::kForRead);
    blockId = QeDbDimension::cast(object.get())->dimBlockId();
  }
  const std::vector<QeDbObjectId> before = blockEntities(blockId);
  ASSERT_EQ(before.size(), 7u);
  {
    QeDbObjectPtr object = ordinateId.openObjectOrThrow(QeDb::kForWrite);
    QeDbDimensionPtr d = QeDbDimension::cast(object.get());
    moved = d->textPosition() + QeGeVector3d(5.0, 0.0, 0.0);
    d->setTextPosition(moved);
    d->useSetTextPosition();
  }
  {
    // The write pointer is gone by now, so the rebuild made on closing has run and its result can
    // be asked for.
    QeDbObjectPtr object = ordinateId.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(QeDbDimension::cast(object.get())->lastRecomputeError(), 0);
  }
  // The rebuild must reuse the block's entities: erasing them and adding equal ones would give new
  // ids and fail here.
  EXPECT_EQ(blockEntities(blockId), before);
  bool textFound = false;
  for (const QeDbObjectId& id : before) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    if (QeSmartPtr<QeDbMText> text = QeDbMText::cast(object.get())) {
      textFound = true;
      EXPECT_NEAR(text->location().x, moved.x, 1e-6);
      EXPECT_NEAR(text->location().y, moved.y, 1e-6);
      // The shown value, with its decimal comma, must be the same after the move, as only the
      // text's place was changed.
      EXPECT_EQ(text->contents().toUtf8(), "102,59");
    }
  }
  // Without the flag, a block that had lost its text would pass, since the checks in the loop
  // would never run.
  EXPECT_TRUE(textFound);

  // The angular dimension rebuilds too: moving its text leaves its angle.
  double measurement = 0.0;
  {
    QeDbObjectPtr object = angularId.openObjectOrThrow(QeDb::kForRead);
    measurement = QeDbDimension::cast(object.get())->measurement();
    blockId = QeDbDimension::cast(object.get())->dimBlockId();
  }
  {
    QeDbObjectPtr object = angularId.openObjectOrThrow(QeDb::kForWrite);
    QeDbDimensionPtr d = QeDbDimension::cast(object.get());
    d->setTextPosition(d->textPosition() + QeGeVector3d(0.0, 5.0, 0.0));
  }
  QeDbObjectPtr object = angularId.openObjectOrThrow(QeDb::kForRead);
  QeDbDimensionPtr d = QeDbDimension::cast(object.get());
  EXPECT_EQ(d->lastRecomputeError(), 0);
  // The measurement was read before the move, so this shows that rebuilding around the new text
  // position did not alter the angle.
  EXPECT_NEAR(d->measurement(), measurement, 1e-12);
  EXPECT_FALSE(blockEntities(d->dimBlockId()).empty());
}


// Everything of a dimension a save for an older version may rewrite: its
// text, visibility, flips, effective variables, its override pairs (in any
// order), its other extended data and whether it has an extension
// dictionary.
std::string roundTripState(QeDbDimension* d) {
  std::ostringstream out;
  out << d->classDescriptor()->className().toUtf8() << " text=" << d->dimensionText().toUtf8()
      << " visible=" << d->visibility() << " flips=" << d->isArrowFlipped1() << d->isArrowFlipped2()
      << " dictionary=" << !d->extensionDictionaryId().isNull() << "\n";
  // A scratch style record receives the variables as they work out for this dimension, so a value
  // that moves between style and override but has the same effect reads the same here.
  QeSmartPtr<QeDbDimStyleTableRecord> effective = qedbNewDimStyleContainer();
  d->getEffectiveDimVars(effective.get());
  const QeDimensionInfo& info = qedbDimStyle(effective.get())->dimInfo();
  for (int i = 0; i < QeDimVar::kCount; ++i) {
    out << QeString(QeDimVar::table()[i].name).toUtf8() << "=";
    switch (QeDimVar::table()[i].kind) {
      case QeDimVar::Kind::Text: out << info.textAt(i).toUtf8(); break;
      // Ids are written as handles, which makes them comparable as text.
      case QeDimVar::Kind::Id: out << info.idAt(i).handle().value(); break;
      case QeDimVar::Kind::Color: out << info.colorAt(i).color(); break;
      default: out << info.numberAt(i);
    }
    out << "\n";
  }
  std::vector<std::string> pairs, other;
  bool inPairs = false;
  QeResBufPtr acad;
  for (QeResBufPtr rb = d->xdataFor(); rb; rb = rb->next()) {
    std::ostringstream item;
    item << rb->restype() << "=";
    switch (QeResBuf::storageOf(rb->restype())) {
      case QeResBuf::Storage::String: item << rb->getString().toUtf8(); break;
      case QeResBuf::Storage::Point: item << rb->getPoint3d().x << "," << rb->getPoint3d().y; break;
      // Binary chunks are compared by length only.
      case QeResBuf::Storage::Binary: item << rb->getBinaryChunk().size(); break;
      default:
        if (rb->restype() == 1070) item << rb->getInt16();
        else if (rb->restype() == 1040 || rb->restype() == 1041 || rb->restype() == 1042) item << rb->getDouble();
        else if (rb->restype() == 1071) item << rb->getInt32();
        else item << rb->getHandle().value();
    }
    // A 1002 item opens the list with "{" and any other string in it closes the list. The braces
    // themselves go to the other items.
    if (rb->restype() == 1002) inPairs = rb->getString() == QeString(u"{");
    // Inside the braces a 1070 item is a variable's code and the next item its value: 1070 with 40
    // followed by 1040 with 2.5 becomes the one entry "1070=40 2.5".
    if (inPairs && rb->restype() == 1070 && rb->next()) {
      std::ostringstream value;
      QeResBufPtr v = rb->next();
      value << item.str() << " ";
      if (v->restype() == 1000) value << v->getString().toUtf8();
      else if (v->restype() == 1040) value << v->getDouble();
      else if (v->restype() == 1070) value << v->getInt16();
      else value << v->getHandle().value();
      // Arrowheads may come back by name: their effective values above
      // compare them.
      const int code = rb->getInt16();
      if (!(code >= 5 && code <= 7) && !(code >= 342 && code <= 344)) pairs.push_back(value.str());
      // Moves on to the value, and the loop's own step then passes it. Otherwise a value that is
      // itself a 1070 would be taken for the next code and all later pairs would be shifted.
      rb = v;
      continue;
    }
    other.push_back(item.str());
  }
  // Sorting makes the order of the pairs irrelevant; the other items keep theirs, so a change of
  // their order counts as a difference.
  std::sort(pairs.begin(), pairs.end());
  for (const std::string& p : pairs) out << "pair " << p << "\n";
  for (const std::string& o : other) out << o << "\n";
  return out.str();
}

TEST_F(DimensionCorpus, EachDimensionPreparedForAnOlderVersionAndRestoredIsUnchanged) {
  QeDbDatabasePtr db = load("sample_AC1027.dwg");
  if (!db) GTEST_SKIP() << "corpus not present";
  // One dimension shows a strike-through text, another is a constraint.
  QeDbObjectId constraints;
  {
    QeDbObjectPtr table = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    auto* layers = static_cast<QeDbSymbolTable*>(table.get());
    constraints = layers->getIdAt(QeString(u"*ADSK_CONSTRAINTS"));
    // The layer is added only if the drawing has none of that name, so the test works either way.
    if (constraints.isNull()) {
      QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
      static_cast<QeDbSymbolTableRecordImpl*>(layer->impl())->setName(layer.get(), QeString(u"*ADSK_CONSTRAINTS"));
      constraints = layers->add(layer.get());
    }
  }
  std::vector<QeDbObjectId> ids;
  for (const QeDbObjectPtr& object : entities(db.get()))
    if (QeDbDimension::cast(object.get())) ids.push_back(object->objectId());
  // The first two dimensions are altered below; a third leaves at least one as the file has it.
  ASSERT_GE(ids.size(), 3u);
  {
    QeDbObjectPtr first = ids[0].openObjectOrThrow(QeDb::kForWrite);
    // Unescaped, the text is <> \Kstruck\k \\K: a strike-through span, then an escaped backslash
    // followed by a plain K, which must not be taken for a code.
    QeDbDimension::cast(first.get())->setDimensionText(QeString(u"<> \\Kstruck\\k \\\\K"));
    QeDbObjectPtr second = ids[1].openObjectOrThrow(QeDb::kForWrite);
    ASSERT_EQ(QeDbDimension::cast(second.get())->setLayer(constraints, true, true), 0);
  }
  int strikes = 0, hidden = 0;
  // The same drawing serves all four versions, so each round starts from what the previous one
  // restored.
  for (int version : {21, 23, 25, 27}) {
    for (const QeDbObjectId& id : ids) {
      QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
      QeDbDimension* d = QeDbDimension::cast(object.get()).get();
      SCOPED_TRACE(std::to_string(version) + " " + d->classDescriptor()->className().toUtf8());
      const std::string before = roundTripState(d);
      d->impl()->saveRoundTripData(d, 1, version);
      const std::string saved = roundTripState(d);
      // Both counts must be taken between saving and restoring, as the restore brings the text and
      // visibility back.
      strikes += d->dimensionText() != QeString(u"<> \\Kstruck\\k \\\\K") && id == ids[0];
      hidden += d->visibility() == QeDb::kInvisible;
      d->impl()->restoreRoundTripData(d, 1, version);
      // The state as saved is printed on failure, which tells whether the saving or the restoring
      // went wrong.
      EXPECT_EQ(roundTripState(d), before) << "saved as:\n" << saved;
    }
  }
  EXPECT_EQ(strikes, 4);
  // Every invisible dimension is counted, not just the one on the constraints layer, so four means
  // one hidden in each version and no other.
  EXPECT_EQ(hidden, 4);
}

}  // namespace
