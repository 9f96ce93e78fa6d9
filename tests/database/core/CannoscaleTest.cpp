// CANNOSCALE by the current space: in model space, while loading, or in a
// paper layout without a viewport the database keeps the scale (notified
// and recorded for undo); in a paper layout
// with a current viewport the viewport takes it and the header is left
// alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeSysVarInfo.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbViewStyles.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbScale.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"

namespace {

std::string nameOf(const QeRxObject* scale) {
  const auto* context = dynamic_cast<const QeDbObjectContext*>(scale);
  return context ? context->getName().toUtf8() : std::string("(none)");
}

class ScaleNotes : public QeDbDatabaseReactor {
public:
  int heard = 0;
  void headerSysVarWillChange(const QeDbDatabase*, const QeString& name) override {
    if (name == QeString(u"CANNOSCALE")) ++heard;
  }
};

class Cannoscale : public ::testing::Test {
protected:
  // Declared first so that it goes after the database.
  std::optional<OwnAdapterProtocols> protocols;
  void SetUp() override {
    drawingTestRegisterClasses();
    qedbServicesInitClasses();
    qedbEntityInitClasses();
    qedbCurvesInitClasses();
    qedbViewportInitClasses();
    qedbViewStylesInitClasses();
    protocols.emplace();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
  }
  void TearDown() override {
    if (!db) return;
    db->removeReactor(&notes);
    db.release();
    qedbTablesInstallCreationFunctions();
  }
  QeDbObjectId addPaperViewport() {
    QeSmartPtr<QeDbViewport> vp = QeDbViewport::createObject();
    vp->setWidth(10.0);
    vp->setHeight(5.0);
    vp->setViewHeight(5.0);
    QeSmartPtr<QeDbBlockTableRecord> block =
        QeDbBlockTableRecord::cast(db->paperSpaceId().openObjectOrThrow(QeDb::kForWrite).get());
    return qedbblock::appendEntity(block.get(), vp.get());
  }
  QeRxObjectPtr listed(const char16_t* name) {
    QeDbObjectContextCollectionPtr scales =
        db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
    return QeRxObjectPtr(scales->getContext(QeString(name)).get());
  }
  bool inScaleList(const std::string& name) {
    QeDbObjectPtr object = db->scaleListDictionaryId(true).openObjectOrThrow();
    auto* list = dynamic_cast<QeDbDictionary*>(object.get());
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(list, 1); it && !it->done(); it->next()) {
      QeDbObjectPtr entry = it->objectId().openObjectOrThrow();
      if (auto* scale = dynamic_cast<QeDbScale*>(entry.get()); scale && scale->name().toUtf8() == name) return true;
    }
    return false;
  }
  std::string viewportScale(const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow();
    return nameOf(QeSmartPtr<QeDbViewport>::cast(object.get())->annotationScale().get());
  }

  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  QeStaticRxObject<ScaleNotes> notes;
};

TEST_F(Cannoscale, TheSpaceDecidesWhoTakesTheScale) {
  struct Row {
    bool tilemode;
    bool viewport;
    bool listedScale;  // else "7:3", which the scale list lacks
    const char* getter;
    const char* viewportAfter;  // "" without a viewport
    const char* stored;
    bool headerChange;  // notified and recorded for undo
  };
  const Row rows[] = {
      {true, true, true, "1:2", "1:1", "1:2", true},
      {true, true, false, "7:3", "1:1", "7:3", true},
      {false, true, true, "1:2", "1:2", "1:1", false},
      // Nothing changes and nothing is raised.
      {false, true, false, "1:1", "1:1", "1:1", false},
      {false, false, true, "1:2", "", "1:2", true},
      {false, false, false, "7:3", "", "7:3", true},
  };
  for (const Row& row : rows) {
    SetUp();
    const std::string what = std::string(row.tilemode ? "model" : "paper") + (row.viewport ? " viewport " : " none ") +
                             (row.listedScale ? "listed" : "new");
    const QeDbObjectId vp = row.viewport ? addPaperViewport() : QeDbObjectId();
    db->setTILEMODE(row.tilemode);
    ASSERT_EQ(db->getTILEMODE(), row.tilemode) << what;
    // A sheet without viewports: the one its switch made goes again.
    if (!row.viewport && !row.tilemode) {
      QeDbObjectPtr layout = qedblayout::currentLayoutId(db.get()).openObjectOrThrow(QeDb::kForRead);
      for (const QeDbObjectId& id : static_cast<QeDbLayout*>(layout.get())->viewportIds())
        id.openObjectOrThrow(QeDb::kForWrite)->erase(true);
    }
    ASSERT_EQ(nameOf(db->cannoscaleObject().get()), "1:1") << what;
    db->addReactor(&notes);
    notes.heard = 0;
    db->setUndoMark();

    QeRxObjectPtr scale = row.listedScale ? listed(u"1:2") : QeRxObjectPtr(QeDbAnnotationScale::create(QeString(u"7:3"), 7, 3).get());
    ASSERT_TRUE(scale) << what;
    db->setCANNOSCALE(scale.get());

    EXPECT_EQ(nameOf(db->getCANNOSCALE().get()), row.getter) << what;
    EXPECT_EQ(nameOf(db->cannoscaleObject().get()), row.stored) << what;
    if (row.viewport) {
      EXPECT_EQ(viewportScale(vp), row.viewportAfter) << what;
    }
    EXPECT_EQ(notes.heard, row.headerChange ? 1 : 0) << what;
    // A scale the database keeps joins the drawing's list, so a save keeps
    // it; a viewport takes only a scale of the list.
    EXPECT_EQ(inScaleList("7:3"), std::string(row.stored) == "7:3") << what;
    // The header record's undo sets the scale again, heard once more.
    db->undo();
    EXPECT_EQ(notes.heard, row.headerChange ? 2 : 0) << what;
    EXPECT_EQ(nameOf(db->cannoscaleObject().get()), "1:1") << what;
    if (row.viewport) {
      EXPECT_EQ(viewportScale(vp), "1:1") << what;
    }
    TearDown();
  }
}

TEST_F(Cannoscale, LoadingKeepsTheScaleInTheDatabaseWhateverTheSpace) {
  const QeDbObjectId vp = addPaperViewport();
  db->setTILEMODE(false);
  db->setBeingLoaded(true);
  db->setCANNOSCALE(listed(u"1:2").get());
  db->setBeingLoaded(false);
  EXPECT_EQ(nameOf(db->cannoscaleObject().get()), "1:2");
  EXPECT_EQ(viewportScale(vp), "1:1");
}

TEST_F(Cannoscale, ByNameAScaleOfTheListOrTheVariablesOwnRefusal) {
  if (!qedbSysVarDictionary()) qedbRegisterSysVarDictionaries();
  db->setSysVar(QeString(u"cannoscale"), QeResBuf::newString(5005, QeString(u"1:2")).get());
  EXPECT_EQ(nameOf(db->cannoscaleObject().get()), "1:2");
  for (const char16_t* bad : {u"7:3", u""}) {
    try {
      db->setSysVar(QeString(u"CANNOSCALE"), QeResBuf::newString(5005, QeString(bad)).get());
      ADD_FAILURE() << "accepted " << QeString(bad).toUtf8();
    } catch (const QeError_InvalidSysvarValue& error) {
      EXPECT_EQ(error.description().toUtf8(), "Cannot set CANNOSCALE to that value.");
    }
  }
  EXPECT_EQ(nameOf(db->cannoscaleObject().get()), "1:2");
}

// A drawing read without a current scale takes one when first asked: the
// scale its variable dictionary names, else 1:1 (a name the list lacks does
// not count); while it is still being read it has none.
TEST_F(Cannoscale, ADrawingWithoutAScaleTakesOneWhenAsked) {
  struct Row {
    const char16_t* named;  // the variable dictionary's entry, null for none
    bool loading;
    const char* got;
  };
  const Row rows[] = {
      {u"1:2", false, "1:2"},
      {nullptr, false, "1:1"},
      {u"7:3", false, "1:1"},
      {u"1:2", true, "(none)"},
  };
  for (const Row& row : rows) {
    SetUp();
    const std::string what = row.named ? QeString(row.named).toUtf8() : std::string("no entry");
    if (row.named) getDictionaryVar(db.get(), QeString(u"CANNOSCALE"), QeDb::kForWrite)->setValue(QeString(row.named));
    db->dbImpl()->m_header.m_CANNOSCALE = QeRxObjectPtr();
    db->setBeingLoaded(row.loading);
    EXPECT_EQ(nameOf(db->getCANNOSCALE().get()), row.got) << what;
    // Made current, not only answered.
    EXPECT_EQ(nameOf(db->cannoscaleObject().get()), row.got) << what;
    db->setBeingLoaded(false);
    TearDown();
  }
}

}  // namespace
