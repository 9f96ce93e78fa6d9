// Dimensions, tolerance frames and leaders watch other objects through the
// watcher extension their classes carry once the engine has started as the
// program starts it: a dimension whose style changes rebuilds its block.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../RaisedCode.h"
#include "app/LumetraApp.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObject.h"
#include "database/dimensions/QeDbDimAssoc.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/dimensions/QeDbLeader.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "host/ExServices.h"

namespace {

// Checks how changes to one database object reach the objects that watch it, both through a real
// style edit and by calling the notification hooks directly. The fixture gives each test a started
// engine and a new drawing with one rotated dimension, kept by id so that each step can open it in
// the mode it needs. The hooks run on an object open for notification and raise
// eQeInvalidOpenState on one open for writing.
class EvalWatcher : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(engine.StartEngine(), 1);
    db = QeDbDatabasePtr(new QeDbDatabase(&services), kQeAdoptRef);
    db->initializeNew(1);
    QeSmartPtr<QeDbRotatedDimension> d = QeDbRotatedDimension::createObject();
    db->addObject(d.get(), db->modelSpaceId());
    // The tests edit the record that getDIMSTYLE() names, so the dimension has to use that same
    // style to be affected.
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setXLine1Point(QeGePoint3d(0.0, 0.0, 0.0));
    d->setXLine2Point(QeGePoint3d(10.0, 0.0, 0.0));
    d->setDimLinePoint(QeGePoint3d(0.0, 3.0, 0.0));
    dimensionId = d->objectId();
  }
  void TearDown() override {
    // The fixture's members are destroyed only after TearDown, so the drawing is let go here,
    // while the engine is still running.
    db = nullptr;
    engine.StopEngine();
  }

  // The height of the text in the dimension's block; 0 without one.
  double blockTextHeight() {
    QeDbObjectPtr object = dimensionId.openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId blockId = static_cast<QeDbDimension*>(object.get())->dimBlockId();
    if (blockId.isNull()) return 0.0;
    QeDbObjectPtr block = blockId.openObjectOrThrow(QeDb::kForRead);
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(static_cast<QeDbBlockTableRecord*>(block.get()));
         !it->done(); it->step()) {
      const QeDbObjectPtr entity = it->entity();
      // The first multiline text in the block decides the result. A block without one gives 0, the
      // same as a dimension without a block.
      if (auto* text = dynamic_cast<QeDbMText*>(entity.get())) return text->textHeight();
    }
    return 0.0;
  }

  CAttOpenDwg engine;
  // Declared before db, which is built with its address, so it is destroyed after db.
  ExServices services;
  QeDbDatabasePtr db;
  QeDbObjectId dimensionId;
};

TEST_F(EvalWatcher, IsAttachedToTheWatchingClassesAtStartAndGoesAtStop) {
  QeSmartPtr<QeDbRotatedDimension> dimension = QeDbRotatedDimension::createObject();
  QeSmartPtr<QeDbFcf> frame = QeDbFcf::createObject();
  QeSmartPtr<QeDbLeader> leader = QeDbLeader::createObject();
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  EXPECT_TRUE(QeDbEvalWatcherPE::cast(dimension.get()));
  EXPECT_TRUE(QeDbEvalWatcherPE::cast(frame.get()));
  EXPECT_TRUE(QeDbEvalWatcherPE::cast(leader.get()));
  // The line is the counterexample: its class carries no watcher, so the cast gives null.
  EXPECT_FALSE(QeDbEvalWatcherPE::cast(line.get()));
  // Each watcher takes only its own kind.
  EXPECT_EQ(raisedCode([&] { QeDbEvalWatcherPE::cast(dimension.get())->watchedObjectChanged(line.get(), nullptr); }),
            eQeNotThatKindOfClass);
  // The frame's class has a watcher too, yet the leader's watcher refuses it: the check is on the
  // exact kind, not on being able to watch.
  EXPECT_EQ(raisedCode([&] { QeDbEvalWatcherPE::cast(leader.get())->watchedObjectChanged(frame.get(), nullptr); }),
            eQeNotThatKindOfClass);
  // A second registration of the class is refused.
  EXPECT_EQ(raisedCode([] { qedbEvalWatcherInit(); }), eQeExtendedError);
}

TEST_F(EvalWatcher, ADimensionRebuildsItsBlockWhenItsStyleChanges) {
  const double before = blockTextHeight();
  // A height of 0 would let the last check pass as 0 against 0 without any rebuild.
  ASSERT_GT(before, 0.0);
  {
    QeDbObjectPtr style = db->getDIMSTYLE().openObjectOrThrow(QeDb::kForWrite);
    // The block's text should follow the style exactly: a height of 2.5, for example, has to
    // become 7.5.
    qedbDimStyle(style.get())->setDimtxt(before * 3.0);
  }
  EXPECT_DOUBLE_EQ(blockTextHeight(), before * 3.0);
}

TEST_F(EvalWatcher, TheDimensionsHookActsOnlyOnAChangedOwnStyleOutsideLoadsAndUndo) {
  QeDbObjectPtr style = db->getDIMSTYLE().openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  db->addObject(line.get(), db->modelSpaceId());
  // One direct call of modified(): arrange sets up the state, watched is the object passed in, and
  // marked tells whether the dimension should end up modified.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const QeDbObject* watched;
    bool changeStyle;
    bool marked;
  };
  // Lives outside the table because the task has to last from arrange() through the call, until
  // the reset at the end of the round.
  std::unique_ptr<QeDbConversionTask> conversion;
  // Each later row departs from the first in one condition. The row with another object still
  // changes the style, so only the identity of the object passed can keep the dimension unmarked.
  const Case cases[] = {
      {"changed style", [] {}, style.get(), true, true},
      {"style unchanged", [] {}, style.get(), false, false},
      {"another object", [] {}, line.get(), true, false},
      {"while loading", [&] { db->setBeingLoaded(true); }, style.get(), true, false},
      {"recompute held off", [&] { conversion = std::make_unique<QeDbConversionTask>(db.get()); }, style.get(), true,
       false},
      {"style being undone", [&] { style->impl()->setFlags(QeDbObjectFlags::kBeingUndone); }, style.get(), true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous round left, so that the style counts as modified only if this case
    // changes it.
    style->impl()->setModified(false);
    if (c.changeStyle) qedbDimStyle(style.get())->setDimtxt(0.5);
    c.arrange();
    {
      QeDbObjectPtr dimension = dimensionId.openObjectOrThrow(QeDb::kForNotify);
      // Cleared just before the call, so a mark found afterwards can come only from modified().
      dimension->impl()->setModified(false);
      dimension->modified(c.watched);
      EXPECT_EQ(dimension->isModified(), c.marked);
      dimension->impl()->setModified(false);
    }
    // Every state is reset whichever case set it; one left on would silence the cases after it.
    db->setBeingLoaded(false);
    conversion.reset();
    style->impl()->clearFlags(QeDbObjectFlags::kBeingUndone);
  }
  // Only a watcher open for notification takes the call.
  QeDbObjectPtr dimension = dimensionId.openObjectOrThrow(QeDb::kForWrite);
  EXPECT_EQ(raisedCode([&] { dimension->modified(style.get()); }), eQeInvalidOpenState);
}

// A dimension association passes each notification on as an event number to
// a watcher of its class (this program attaches none of its own), except
// while the drawing loads or when the notifying object is being undone.
TEST_F(EvalWatcher, ADimensionAssociationPassesItsNotificationsOnAsEvents) {
  // Records the event numbers in order of arrival. It lives on the stack, so addRef and release do
  // nothing and no reference count can delete it.
  struct CountingWatcher : QeDbEvalWatcherPE {
    std::vector<int> events;
    int watchedObjectChanged(QeDbEntity*, const QeDbObject*) override { return 0; }
    void watchedObjectEvent(QeDbObject*, int event) override { events.push_back(event); }
    void addRef() override {}
    void release() override {}
  } watcher;
  // Attached to the class and not to one object, so the association created next finds it through
  // its class.
  QeDbDimAssoc::desc()->addProtocol(QeDbEvalWatcherPE::desc(), &watcher);
  QeSmartPtr<QeDbDimAssoc> created = QeDbDimAssoc::createObject();
  const QeDbObjectId assocId = db->addObject(created.get(), QeDbObjectId());
  // From here on the association is reached only through its id, in the mode each step asks for.
  created.release();
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  db->addObject(line.get(), db->modelSpaceId());
  struct Case {
    const char* name;
    std::function<void(QeDbObject*)> notify;
    int event;  // -1: none
  };
  auto* watched = line.get();
  const Case hooks[] = {
      {"graphics modified", [&](QeDbObject* a) { a->modifiedGraphics(watched); }, 0},
      {"opened for a change", [&](QeDbObject* a) { a->openedForModify(watched); }, 1},
      {"copied", [&](QeDbObject* a) { a->copied(watched, watched); }, 2},
      {"erased", [&](QeDbObject* a) { a->erased(watched, true); }, 3},
  };
  for (const Case& c : hooks) {
    SCOPED_TRACE(c.name);
    for (const char* state : {"plain", "loading", "undoing"}) {
      SCOPED_TRACE(state);
      watcher.events.clear();
      const bool loading = std::string(state) == "loading", undoing = std::string(state) == "undoing";
      db->setBeingLoaded(loading);
      if (undoing) line->impl()->setFlags(QeDbObjectFlags::kBeingUndone);
      {
        QeDbObjectPtr assoc = assocId.openObjectOrThrow(QeDb::kForNotify);
        // The line and the association both carry the undo flag, so a hook that looks at either
        // one sees an undo.
        if (undoing) assoc->impl()->setFlags(QeDbObjectFlags::kBeingUndone);
        c.notify(assoc.get());
        assoc->impl()->clearFlags(QeDbObjectFlags::kBeingUndone);
      }
      line->impl()->clearFlags(QeDbObjectFlags::kBeingUndone);
      db->setBeingLoaded(false);
      // A copy is told whatever undoes it: only a load keeps it quiet.
      const bool heard = !loading && (!undoing || c.event == 2);
      // Comparing whole lists also catches an event delivered twice. For "erased", the plain state
      // expects {3} and the other two nothing; "copied" expects {2} in both the plain and the
      // undoing state.
      EXPECT_EQ(watcher.events, heard ? std::vector<int>{c.event} : std::vector<int>{});
    }
    QeDbObjectPtr assoc = assocId.openObjectOrThrow(QeDb::kForWrite);
    // Loading and undo are both off by now, so the open mode alone accounts for the error.
    EXPECT_EQ(raisedCode([&] { c.notify(assoc.get()); }), eQeInvalidOpenState);
  }
  // The class outlives this test but the watcher does not, so it has to be detached before the
  // function returns.
  QeDbDimAssoc::desc()->removeProtocol(QeDbEvalWatcherPE::desc());
}

}  // namespace
