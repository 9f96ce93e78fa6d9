/*
 * Checks that undo and redo bring object states back byte for byte, whether the undo filer keeps
 * full states or differences. A test loads a corpus drawing, records its objects with states(),
 * sets an undo mark, changes objects opened for write, and compares the states again after undo
 * and redo. In difference mode a change first leaves a snapshot in the undo filer, which later
 * becomes a committed difference record; the tests follow this through snapshotsOf and
 * committedDiffCount. The switch for the mode belongs to no single database, so DiffUndoOn holds
 * it for one scope.
 */
#include "DwgLoadSupport.h"

#include <functional>
#include <map>

#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDiffUndo.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"

namespace
{
using States = std::map<uint64_t, std::vector<uint8_t>>;

// Turns the switch on for one scope.
struct DiffUndoOn
{
  explicit DiffUndoOn(bool on) { qedbSetDiffUndoEnabled(on); }
  // Turns the switch off whatever it was before, also when an ASSERT leaves the test early, so two
  // of these must not overlap.
  ~DiffUndoOn() { qedbSetDiffUndoEnabled(false); }
};

class DwgDiffUndo : public DwgLoadTest
{
public:
  // Public and static, as checkEdits calls it from outside the fixture. Gives a null pointer when
  // the corpus file is absent, which callers test before use.
  static QeDbDatabasePtr load(const char* file)
  {
    const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + file);
    if (bytes.empty())
      return QeDbDatabasePtr();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    return db;
  }

  // Every object's state through the copy filer, by handle.
  static States states(QeDbDatabase* db)
  {
    States out;
    std::vector<QeDbObjectId> ids;
    // Gathers the ids first, so that no object is opened while the handle tree is being walked.
    // Stubs without an object are left out.
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
      if (it.current()->object())
        ids.emplace_back(it.current());
    for (const QeDbObjectId& id : ids)
    {
      QeDbObjectPtr object;
      // Erased objects are asked for as well; the flag byte added below then shows an erase even
      // where the data stay the same.
      if (id.openObject(object, QeDb::kForRead, true) != 0)
        continue;
      QeDbCopyFiler filer(db);
      object->dwgOut(&filer);
      std::vector<uint8_t> bytes = filer.bytes();
      bytes.push_back(id.isErased() ? 1 : 0);
      // Keyed by handle, so two objects with different data that trade ids show up as a
      // difference.
      out[id.handle().value()] = std::move(bytes);
    }
    return out;
  }
};

// The first object of the class (by handle order).
template <class T>
QeDbObjectId firstOf(QeDbDatabase* db, const std::function<bool(const QeDbObjectId&)>& accept = nullptr)
{
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    QeDbObjectPtr object;
    const QeDbObjectId id(it.current());
    // The pointer to an object lasts only for its turn of the loop, so the search holds nothing
    // open when the caller opens the returned id for write. The accept test comes last, on objects
    // of class T alone; if none passes, the id is null.
    if (!it.current()->object() || id.openObject(object, QeDb::kForRead) != 0)
      continue;
    if (T::cast(object.get()) && (!accept || accept(id)))
      return id;
  }
  return QeDbObjectId();
}

// One change to try: target picks the object in the loaded drawing, and change gets it opened for
// write. The changes cast without a check, so target must return an object of the class that
// change expects.
struct Edit
{
  const char* name;
  std::function<QeDbObjectId(QeDbDatabase*)> target;
  std::function<void(QeDbObject*)> change;
  // Whether the change writes a full record (an erase writes a small one).
  bool full = true;
};

const Edit kEdits[] = {
  {"layer colour and description", [](QeDbDatabase* db) { return db->layerZeroId(); },
   [](QeDbObject* o) {
     auto* layer = static_cast<QeDbLayerRecord*>(o);
     QeCmColor color;
     color.setColorIndex(5);
     layer->setColor(color);
     layer->setDescription(QeString(u"changed by a test"));
   }},
  {"layer name",
   [](QeDbDatabase* db) {
     // Passes over layer 0, whose name is fixed in a drawing.
     return firstOf<QeDbLayerRecord>(db, [db](const QeDbObjectId& id) { return id != db->layerZeroId(); });
   },
   [](QeDbObject* o) { static_cast<QeDbSymbolTableRecord*>(o)->setName(QeString(u"Renamed")); }},
  {"line end points", [](QeDbDatabase* db) { return firstOf<QeDbLine>(db); },
   [](QeDbObject* o) {
     // Two setters in one opening: in difference mode the second meets the snapshot left by the
     // first.
     auto* line = static_cast<QeDbLine*>(o);
     line->setStartPoint(QeGePoint3d(-1, -2, 0));
     line->setEndPoint(QeGePoint3d(10, 20, 0));
   }},
  {"attribute text", [](QeDbDatabase* db) { return firstOf<QeDbAttribute>(db); },
   [](QeDbObject* o) { static_cast<QeDbAttribute*>(o)->setTextString(QeString(u"a much longer value than before")); }},
  {"block record origin and description", [](QeDbDatabase* db) { return db->modelSpaceId(); },
   [](QeDbObject* o) {
     auto* record = static_cast<QeDbBlockTableRecord*>(o);
     qedbblock::setOrigin(record, QeGePoint3d(3, 4, 5));
     qedbblock::setDescription(record, QeString(u"described"));
   }},
  {"erase", [](QeDbDatabase* db) { return firstOf<QeDbLine>(db); }, [](QeDbObject* o) { o->erase(true); }, false},
};

// Returns void because the ASSERT macros inside need it; a failed one leaves the function with the
// remaining edits not run.
void checkEdits(const char* file)
{
  {
    // Each edit with full-state records and with differences: both bring
    // back the states before and after exactly. The edits run one after
    // the other on one drawing, each undone before the next.
    for (bool diff : {false, true})
    {
      SCOPED_TRACE(std::string(file) + (diff ? ": differences" : ": full state"));
      QeDbDatabasePtr db = DwgDiffUndo::load(file);
      if (!db)
        return;
      // Set after loading, so the chosen mode covers the edits and not the load.
      DiffUndoOn on(diff);
      for (const Edit& edit : kEdits)
      {
        SCOPED_TRACE(edit.name);
        const QeDbObjectId id = edit.target(db.get());
        ASSERT_FALSE(id.isNull());
        const States before = DwgDiffUndo::states(db.get());
        db->setUndoMark();
        // The filer may not exist before the first recorded change, hence the count of 0 here and
        // the second fetch after the edit.
        auto* filer = static_cast<QeDbUndoFilerImpl*>(qedbModelState(db.get())->undoFiler);
        const int committedBefore = filer ? filer->committedDiffCount() : 0;
        EXPECT_EQ(dwgResultOf([&] {
                    // The pointer dies with the lambda, which closes the object; the states and
                    // the count below are read after that.
                    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
                    edit.change(object.get());
                  }),
                  0);
        const States after = DwgDiffUndo::states(db.get());
        EXPECT_FALSE(before == after);
        filer = static_cast<QeDbUndoFilerImpl*>(qedbModelState(db.get())->undoFiler);
        ASSERT_NE(filer, nullptr);
        // The count may grow only for a full record in difference mode: "line end points" expects
        // true there and "erase" false, and with differences off each edit expects false.
        EXPECT_EQ(filer->committedDiffCount() > committedBefore, diff && edit.full);
        EXPECT_EQ(filer->snapshotsOf(id.stub()), nullptr);
        EXPECT_EQ(dwgResultOf([&] { db->undo(); }), 0);
        EXPECT_TRUE(DwgDiffUndo::states(db.get()) == before);
        EXPECT_EQ(dwgResultOf([&] { db->redo(); }), 0);
        EXPECT_TRUE(DwgDiffUndo::states(db.get()) == after);
        // Leaves the drawing as it was for the next edit.
        EXPECT_EQ(dwgResultOf([&] { db->undo(); }), 0);
        EXPECT_TRUE(DwgDiffUndo::states(db.get()) == before);
      }
    }
  }
}
TEST_F(DwgDiffUndo, EditsOfAnR15DrawingUndoneAndRedoneAsWithFullStateRecords) { checkEdits("sample_AC1015.dwg"); }

// A second change of an open object at its snapshot's depth turns the first
// into its difference record and records the state it reached in full;
// undo and redo still give both states back.
TEST_F(DwgDiffUndo, AFurtherChangeAtTheSnapshotsDepthCommitsItAndRecordsTheStateInFull)
{
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db)
    GTEST_SKIP() << "corpus missing";
  DiffUndoOn on(true);
  const QeDbObjectId id = firstOf<QeDbLine>(db.get());
  ASSERT_FALSE(id.isNull());
  const States before = states(db.get());
  db->setUndoMark();
  {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    auto* line = static_cast<QeDbLine*>(object.get());
    // The first change leaves a snapshot that is still pending, which the second change below has
    // to commit.
    line->setStartPoint(QeGePoint3d(-7, -8, 0));
    auto* filer = static_cast<QeDbUndoFilerImpl*>(qedbModelState(db.get())->undoFiler);
    ASSERT_NE(filer, nullptr);
    ASSERT_NE(filer->snapshotsOf(id.stub()), nullptr);
    const int committed = filer->committedDiffCount();
    line->setEndPoint(QeGePoint3d(70, 80, 0));
    EXPECT_EQ(filer->snapshotsOf(id.stub()), nullptr);
    EXPECT_EQ(filer->committedDiffCount(), committed + 1);
    // The state is recorded in full by now, so a third change in the same opening adds no
    // difference record.
    line->setThickness(2.0);
    EXPECT_EQ(filer->committedDiffCount(), committed + 1);
  }
  const States after = states(db.get());
  EXPECT_EQ(dwgResultOf([&] { db->undo(); }), 0);
  EXPECT_TRUE(states(db.get()) == before);
  EXPECT_EQ(dwgResultOf([&] { db->redo(); }), 0);
  EXPECT_TRUE(states(db.get()) == after);
  EXPECT_EQ(dwgResultOf([&] { db->undo(); }), 0);
  EXPECT_TRUE(states(db.get()) == before);
}

// An object that swaps its identity while changed takes its snapshot to the
// id it now has: closing it commits the difference there, and undo gives
// both objects back their states and ids.
TEST_F(DwgDiffUndo, ASwapOfIdentitiesTakesEachObjectsSnapshotAlong)
{
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db)
    GTEST_SKIP() << "corpus missing";
  DiffUndoOn on(true);
  const QeDbObjectId first = firstOf<QeDbLine>(db.get());
  const QeDbObjectId second = firstOf<QeDbLine>(db.get(), [&](const QeDbObjectId& id) { return id != first; });
  ASSERT_FALSE(first.isNull() || second.isNull());
  const States before = states(db.get());
  db->setUndoMark();
  auto* filer = static_cast<QeDbUndoFilerImpl*>(qedbModelState(db.get())->undoFiler);
  int committed = 0;
  {
    QeDbObjectPtr object = first.openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbLine*>(object.get())->setStartPoint(QeGePoint3d(-7, -8, 0));
    filer = static_cast<QeDbUndoFilerImpl*>(qedbModelState(db.get())->undoFiler);
    ASSERT_NE(filer, nullptr);
    ASSERT_NE(filer->snapshotsOf(first.stub()), nullptr);
    committed = filer->committedDiffCount();
    // The object stays open, now under the second id, so its pending snapshot must be found there
    // and no longer under the first.
    object->swapIdentityWith(second, false, false);
    EXPECT_EQ(filer->snapshotsOf(first.stub()), nullptr);
    ASSERT_NE(filer->snapshotsOf(second.stub()), nullptr);
  }
  EXPECT_EQ(filer->snapshotsOf(second.stub()), nullptr);
  EXPECT_GT(filer->committedDiffCount(), committed);
  EXPECT_EQ(dwgResultOf([&] { db->undo(); }), 0);
  EXPECT_TRUE(states(db.get()) == before);
}

// A change made inside a nested transaction becomes its difference record
// when that transaction ends, though the object stays open in the outer
// one; undoing the whole step still brings the state back.
TEST_F(DwgDiffUndo, AnInnerTransactionCommitsTheChangesMadeInItWhenItEnds)
{
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db)
    GTEST_SKIP() << "corpus missing";
  DiffUndoOn on(true);
  const QeDbObjectId id = firstOf<QeDbLine>(db.get());
  ASSERT_FALSE(id.isNull());
  const States before = states(db.get());
  db->setUndoMark();
  db->startTransaction();
  db->startTransaction();
  {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbLine*>(object.get())->setStartPoint(QeGePoint3d(-7, -8, 0));
  }
  auto* filer = static_cast<QeDbUndoFilerImpl*>(qedbModelState(db.get())->undoFiler);
  ASSERT_NE(filer, nullptr);
  // The pointer is gone, yet the snapshot stays, because the inner transaction is still running.
  // Without a transaction, as in checkEdits, it is gone by this point.
  ASSERT_NE(filer->snapshotsOf(id.stub()), nullptr);
  const int committed = filer->committedDiffCount();
  db->endTransaction();
  EXPECT_EQ(filer->snapshotsOf(id.stub()), nullptr);
  EXPECT_EQ(filer->committedDiffCount(), committed + 1);
  db->endTransaction();
  // The inner end has already committed the change, so the outer end adds no record.
  EXPECT_EQ(filer->committedDiffCount(), committed + 1);
  EXPECT_EQ(dwgResultOf([&] { db->undo(); }), 0);
  EXPECT_TRUE(states(db.get()) == before);
}

TEST_F(DwgDiffUndo, EditsOfAnR27DrawingUndoneAndRedoneAsWithFullStateRecords) { checkEdits("sample_AC1027.dwg"); }
} // namespace
