// Layouts: the block record's self reference of older versions, copies of
// layouts, drawing the paper, shade-plot queries, the shared round-trip
// xrecord and the watcher extension.

#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbXrecord.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "tests/database/layouts/LayoutsDrawSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "tests/database/core/HostVariablesScope.h"

namespace {
// Turns notifications, draw calls and stored chains into plain data and compares them with literal
// expectations. CopyTrace logs the layout manager's copy callbacks as text, so their order is
// checked as well as their arguments. RoundTripTest adds helpers that look into an object's
// extension dictionary, where saving for an older version parks data and from which restoring
// removes it. Many tests open a layout inside inner braces, so that the pointer is gone before the
// same object is opened again or its results are examined.
class CopyTrace : public QeDbLayoutManagerReactor {
public:
  std::vector<std::string> lines;
  void onLayoutCopying(const QeString& name, const QeDbObjectId&) override { lines.push_back("copying:" + name.toUtf8()); }
  void onLayoutCopied(const QeString& name, const QeDbObjectId&, const QeString& newName,
                      const QeDbObjectId&) override {
    lines.push_back("copied:" + name.toUtf8() + "," + newName.toUtf8());
  }
  void onLayoutCopyAborted(const QeString& name, const QeDbObjectId&) override {
    lines.push_back("aborted:" + name.toUtf8());
  }
};

// Links the items in the order given and returns the first; an empty list gives null. The nodes
// themselves are linked, not copies, so an item must not be used in two chains.
QeResBufPtr chainOf(std::initializer_list<QeResBufPtr> items) {
  QeResBufPtr head, tail;
  for (const QeResBufPtr& rb : items) {
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    tail = rb;
  }
  return head;
}

// Code 102 starts an entry in a round-trip chain: the items after it, up to the next 102, are its
// values.
QeResBufPtr key(const char16_t* name) { return QeResBuf::newString(102, QeString(name)); }

class RoundTripTest : public LayoutsTest {
protected:
  void SetUp() override {
    LayoutsTest::SetUp();
    qedbServicesInitClasses();
  }
  // Whether the block record's extension dictionary holds the key.
  bool hasEntry(const QeDbObjectId& objectId, const char16_t* name) {
    QeDbObjectPtr object = objectId.openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId extension = object->extensionDictionaryId();
    // Removing the last entry can take the dictionary away and leave an erased id behind, so both
    // a null and an erased id count as having no entry.
    if (extension.isNull() || extension.isErased()) return false;
    QeSmartPtr<QeDbDictionary> dictionary =
        QeDbDictionary::cast(extension.openObjectOrThrow(QeDb::kForRead).get());
    return dictionary && !dictionary->getIdAt(QeString(name)).isNull();
  }
  // The object's round-trip xrecord data (null without).
  QeResBufPtr roundTrip(QeDbObject* object) {
    QeDbXrecordPtr xrecord = openXrecordAtKey(object, QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1);
    return xrecord ? xrecord->rbChain() : QeResBufPtr();
  }
};
}  // namespace

// Saves the same layout for two versions, then restores it. The entry lives on the block record,
// not on the layout, although the calls are made on the layout.
TEST_F(RoundTripTest, OlderVersionsKeepTheBlockRecordsSelfReferenceAndReadingTakesItBack) {
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  QeDbObjectId blockId = openLayout(layoutId)->blockTableRecordId();
  {
    QeDbLayoutPtr layout = openLayout(layoutId, QeDb::kForWrite);
    // At kAC1015 nothing is added to the block; the entry appears with the lower version 21 below.
    qedbLayoutImpl(layout.get())->saveRoundTripData(layout.get(), 0, QeDbVersion::kAC1015);
  }
  EXPECT_FALSE(hasEntry(blockId, u"ACAD_LAYOUTSELFREF"));
  {
    QeDbLayoutPtr layout = openLayout(layoutId, QeDb::kForWrite);
    qedbLayoutImpl(layout.get())->saveRoundTripData(layout.get(), 0, 21);
  }
  ASSERT_TRUE(hasEntry(blockId, u"ACAD_LAYOUTSELFREF"));
  {
    QeSmartPtr<QeDbBlockTableRecord> block = openBlock(blockId);
    QeDbXrecordPtr xrecord = openXrecordAtKey(block.get(), QeString(u"ACAD_LAYOUTSELFREF"), false, 1);
    QeResBufPtr data = xrecord->rbChain();
    ASSERT_TRUE(data);
    // The data is one 340 item, an object id, that points at the block record holding it.
    EXPECT_EQ(data->restype(), 340);
    EXPECT_EQ(data->getObjectId(db.get()), blockId);
    EXPECT_FALSE(data->next());
    // As an R14 file leaves it: the record does not name its layout.
    qedbblock::setLayoutId(block.get(), QeDbObjectId());
  }
  {
    QeDbLayoutPtr layout = openLayout(layoutId, QeDb::kForWrite);
    // The block no longer names the layout, so restoring has to start from the layout, which still
    // knows its block. It sets the link again and removes the entry.
    qedbLayoutImpl(layout.get())->restoreRoundTripData(layout.get(), 0, 21);
  }
  EXPECT_FALSE(hasEntry(blockId, u"ACAD_LAYOUTSELFREF"));
  QeSmartPtr<QeDbBlockTableRecord> block = openBlock(blockId, QeDb::kForRead);
  EXPECT_EQ(impl(block.get())->layoutId, layoutId);
  // Nothing else was in the extension dictionary: it went too.
  EXPECT_TRUE(block->extensionDictionaryId().isNull() || block->extensionDictionaryId().isErased());
}

// Goes through a copy with an explicit tab, one with tab 0, one with a refused name and one with
// no source, checking the notifications where they matter.
TEST_F(RoundTripTest, CopyingALayoutClonesItsBlockUnderTheAskedNameAndTab) {
  qedblayout::createModelLayout(db.get(), modelSpace);
  const QeDbObjectId first = addPaperLayout(u"First", 1);
  addPaperLayout(u"Second", 2);
  QeSmartPtr<CopyTrace> copies = QeRxObjectImpl<CopyTrace>::createObject();
  host.manager->addReactor(copies.get());

  QeDbObjectId copyId;
  {
    QeDbLayoutPtr source = openLayout(first);
    // Tab 7 lies beyond the few layouts here, so finding it on the copy shows that the requested
    // value is stored as given.
    copyId = host.manager->copyLayout(db.get(), source.get(), QeString(u"Copy"), 7);
  }
  ASSERT_FALSE(copyId.isNull());
  QeDbLayoutPtr copy = openLayout(copyId);
  EXPECT_EQ(copy->layoutName(), QeString(u"Copy"));
  EXPECT_EQ(copy->tabOrder(), 7);
  EXPECT_EQ(layoutDictionary()->getIdAt(QeString(u"Copy")), copyId);
  // The copy has a block record of its own, which names it back.
  const QeDbObjectId copyBlock = copy->blockTableRecordId();
  ASSERT_FALSE(copyBlock.isNull());
  EXPECT_NE(copyBlock, openLayout(first)->blockTableRecordId());
  EXPECT_EQ(impl(openBlock(copyBlock, QeDb::kForRead).get())->layoutId, copyId);
  // The reactor hears of the copy before it starts and again when it is done, the second time with
  // both names.
  EXPECT_EQ(copies->lines, (std::vector<std::string>{"copying:First", "copied:First,Copy"}));

  // Tab order 0 keeps the one the copy got; a refused name aborts quietly.
  copies->lines.clear();
  QeDbObjectId again;
  {
    QeDbLayoutPtr source = openLayout(first);
    again = host.manager->copyLayout(db.get(), source.get(), QeString(u"Again"), 0);
  }
  ASSERT_FALSE(again.isNull());
  // Tab orders count from 0, so the last tab is the entry count less one, taken after the copy was
  // added.
  EXPECT_EQ(openLayout(again)->tabOrder(), layoutDictionary()->entryCount() - 1);
  // Drops the lines of the successful copy, so that the comparison below sees the refused one
  // alone.
  copies->lines.clear();
  {
    QeDbLayoutPtr source = openLayout(first);
    // The "<" makes the name invalid. The failure comes back as a null id, not as an exception,
    // and after "copying" the reactor gets "aborted" in place of "copied".
    EXPECT_TRUE(host.manager->copyLayout(db.get(), source.get(), QeString(u"a<b"), 0).isNull());
  }
  EXPECT_EQ(copies->lines, (std::vector<std::string>{"copying:First", "aborted:First"}));
  EXPECT_TRUE(host.manager->copyLayout(db.get(), nullptr, QeString(u"x"), 0).isNull());
  // The reactor is a local object, so it is unregistered before the test lets go of it.
  host.manager->removeReactor(copies.get());
}

// Calls adoptClone directly with a hand-made pair, to reach a state that a full copy through the
// manager would not leave: a clone still pointing at a block with no counterpart in the mapping.
TEST_F(RoundTripTest, AdoptedCloneLosesABlockThatWasNotCloned) {
  addPaperLayout(u"First", 1);
  const QeDbObjectId second = addPaperLayout(u"Second", 2);
  QeDbLayoutPtr clone = QeDbLayout::createObject();
  clone->setLayoutName(QeString(u"First"));
  db->addObject(clone.get());
  // Paper space never enters idMap, so adoption finds no cloned block for it and clears the
  // reference instead of sharing the block.
  clone->setBlockTableRecordId(paperSpace);
  QeDbIdMapping idMap(db.get(), db.get());
  QeDbIdPair pair(second, clone->objectId(), true);
  QeSmartPtr<QeDbDictionary> dictionary = layoutDictionary(QeDb::kForWrite);
  // Taken before the clone is entered. With tabs counted from 0, the old entry count is also the
  // index of the new last tab.
  const int before = dictionary->entryCount();
  clone->adoptClone(pair, dictionary.get(), idMap);
  EXPECT_TRUE(clone->blockTableRecordId().isNull());
  // The taken name gives way to "Layout<n>"; the tab is the last one.
  EXPECT_NE(clone->layoutName(), QeString(u"First"));
  EXPECT_EQ(dictionary->getIdAt(clone->layoutName()), clone->objectId());
  EXPECT_EQ(clone->tabOrder(), before);
}

TEST_F(RoundTripTest, PaperIsDrawnAsSheetOutlineAndPrintableArea) {
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  QeDbLayoutPtr layout = openLayout(layoutId, QeDb::kForWrite);
  QeDbPlotSettingsImpl* settings = qedbPlotSettingsImpl(layout.get());
  // Equal margins of 5 bring the 297 by 210 sheet down to 287 by 200, so the third polygon cannot
  // have the same points as the sheet.
  settings->paperWidth = 297;
  settings->paperHeight = 210;
  settings->leftMargin = settings->rightMargin = settings->topMargin = settings->bottomMargin = 5;
  RecordingContext context;
  context.db = db.get();
  RecordingWorldDraw draw;
  draw.ctx = &context;
  EXPECT_TRUE(layout->drawWorldImpl(&draw));
  // The order matters: the sheet filled in a true color, then its outline in color 7 over the same
  // points, then the printable area.
  ASSERT_EQ(draw.geom.polygons.size(), 3u);
  EXPECT_EQ(draw.geom.polygons[0].fillType, 1);
  EXPECT_TRUE(draw.geom.polygons[0].trueColor);
  EXPECT_EQ(draw.geom.polygons[1].fillType, 2);
  EXPECT_EQ(draw.geom.polygons[1].colorIndex, 7);
  EXPECT_EQ(draw.geom.polygons[0].points, draw.geom.polygons[1].points);
  EXPECT_NE(draw.geom.polygons[1].points, draw.geom.polygons[2].points);

  struct Case {
    QeGiRegenType regen;
    int plotType;
    bool withContext;
  };
  // Each case has one reason to draw no paper: an extents regeneration, a plot type just below or
  // just above 0 to 5, or no context. The first and last keep plot type 5, so the type is not what
  // stops them.
  for (const Case& c : {Case{kQeGiForExtents, 5, true}, Case{kQeGiStandardDisplay, -1, true},
                        Case{kQeGiStandardDisplay, 6, true}, Case{kQeGiStandardDisplay, 5, false}}) {
    settings->plotType = static_cast<std::int16_t>(c.plotType);
    // A new recorder for each case, so the three polygons drawn earlier cannot be counted here.
    RecordingWorldDraw none;
    none.regen = c.regen;
    none.ctx = c.withContext ? &context : nullptr;
    // The result is still true when the paper is skipped, so the return value alone does not tell
    // whether something was drawn.
    EXPECT_TRUE(layout->drawWorldImpl(&none));
    EXPECT_TRUE(none.geom.polygons.empty()) << c.regen << " " << c.plotType;
  }
}

// A host's extension on the layout class draws what it answers true for;
// the layout draws the rest, and gives back the extension it was handed.
TEST_F(RoundTripTest, AnAttachedPaperExtensionDrawsWhatItTakesOn) {
  // Logs which part it was asked for and answers true for paper and border but false for margins,
  // leaving that part to the layout.
  struct PaperPE : QeDbLayoutPaperPE {
    int refs = 1;
    std::vector<std::string> asked;
    void addRef() override { ++refs; }
    // The object lives on the stack, so the count is kept for checking and reaching zero must not
    // delete it.
    void release() override { --refs; }
    bool drawPaper(const QeDbLayout*, QeGiWorldDraw*, QeGePoint3d*) override { return take("paper", true); }
    bool drawBorder(const QeDbLayout*, QeGiWorldDraw*, QeGePoint3d*) override { return take("border", true); }
    bool drawMargins(const QeDbLayout*, QeGiWorldDraw*, QeGePoint3d*) override { return take("margins", false); }
    bool take(const char* what, bool drawn) {
      asked.emplace_back(what);
      return drawn;
    }
  } extension;
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  QeDbLayoutPtr layout = openLayout(layoutId, QeDb::kForWrite);
  RecordingContext context;
  context.db = db.get();
  QeDbLayout::desc()->addProtocol(QeDbLayoutPaperPE::desc(), &extension);
  // Read after registration, so a reference taken by addProtocol is already included. Drawing must
  // bring the count back to this value.
  const int held = extension.refs;
  RecordingWorldDraw draw;
  draw.ctx = &context;
  EXPECT_TRUE(layout->drawWorldImpl(&draw));
  EXPECT_EQ(extension.refs, held);
  // The class descriptor outlives this test while the extension is a local, so it has to be
  // unregistered before the function ends.
  QeDbLayout::desc()->removeProtocol(QeDbLayoutPaperPE::desc());
  // The layout asks for all three parts in drawing order, whatever the answers to the earlier
  // ones.
  EXPECT_EQ(extension.asked, (std::vector<std::string>{"paper", "border", "margins"}));
  // Only the printable area is left to the layout.
  ASSERT_EQ(draw.geom.polygons.size(), 1u);
  EXPECT_EQ(draw.geom.polygons[0].fillType, 2);
}

TEST_F(RoundTripTest, ShadePlotQueriesAnswerWireframeWithoutAnObject) {
  QeDbPlotSettingsPtr settings = QeDbPlotSettings::createObject();
  EXPECT_TRUE(settings->isShadePlotWireframe());
  EXPECT_FALSE(settings->isShadePlotShaded());
  db->addObject(settings.get(), root->objectId());
  // A dictionary is neither a visual style nor render settings.
  settings->setShadePlot(5, root->objectId());
  EXPECT_EQ(tablesErrorCode([&] { settings->isShadePlotWireframe(); }), eQeNotThatKindOfClass);
}

// Feeds the reader a chain mixing good, incomplete, malformed and unknown entries, and checks
// three things: the callbacks' effects, the number of entries read and what remains stored.
TEST_F(RoundTripTest, ReaderTakesOutKnownKeysAndKeepsTheRestInOrder) {
  QeDbPlotSettingsPtr object = QeDbPlotSettings::createObject();
  db->addObject(object.get(), root->objectId());
  double stored = 0;
  int flag = 0;
  // Each key lists the codes its values must have, in order, and a callback that receives those
  // items once they match.
  std::vector<QeDbRoundTripKey> keys = {
      {QeString(u"SUNID"), {40}, [&](const std::vector<QeResBufPtr>& v) { stored = v[0]->getDouble(); }},
      {QeString(u"PAIR"), {70, 90}, [&](const std::vector<QeResBufPtr>& v) {
         flag = v[0]->getInt16() + v[1]->getInt32();
       }},
      {QeString(u"BAD"), {1}, [&](const std::vector<QeResBufPtr>& v) { v[0]->getDouble(); }},
  };
  // "sunid" is found despite its case and gives 2.5. The first PAIR has a string where 90 is due
  // and is dropped; the second gives 2 + 3 = 5. The closing SUNID has no value and must not
  // overwrite the 2.5.
  qedbWriteRoundTripEntries(
      object.get(),
      chainOf({key(u"unknown"), QeResBuf::newInt16(70, 9), key(u"sunid"), QeResBuf::newDouble(40, 2.5), key(u"PAIR"),
               QeResBuf::newInt16(70, 1), QeResBuf::newString(1, QeString(u"x")), key(u"BAD"),
               QeResBuf::newString(1, QeString(u"y")), QeResBuf::newInt16(70, 3), key(u""), key(u"PAIR"),
               QeResBuf::newInt16(70, 2), QeResBuf::newInt32(90, 3), key(u"SUNID")})
          .get());
  // Counts the entries whose callback succeeded: "sunid" and the second PAIR.
  EXPECT_EQ(qedbReadRoundTripKeys(object.get(), keys), 2);
  EXPECT_EQ(stored, 2.5);
  EXPECT_EQ(flag, 5);
  // What stays: the unknown key with its value and the empty key (the
  // malformed BAD entry went up to the next key, the incomplete ones too).
  QeResBufPtr left = roundTrip(object.get());
  ASSERT_TRUE(left);
  std::vector<int> codes;
  // The expected codes are the unknown key, its 70 value and the empty key; the 70 item trailing
  // BAD is gone with that entry.
  for (QeResBufPtr rb = left; rb; rb = rb->next()) codes.push_back(rb->restype());
  EXPECT_EQ(codes, (std::vector<int>{102, 70, 102}));
  EXPECT_EQ(left->getString(), QeString(u"unknown"));

  // Only known keys: the xrecord and the extension dictionary go.
  QeDbPlotSettingsPtr other = QeDbPlotSettings::createObject();
  db->addObject(other.get(), root->objectId());
  // With one known entry nothing remains after reading, so the cleanup goes all the way up to the
  // extension dictionary.
  qedbWriteRoundTripEntries(other.get(), chainOf({key(u"SUNID"), QeResBuf::newDouble(40, 1.0)}).get());
  ASSERT_FALSE(other->extensionDictionaryId().isNull());
  EXPECT_EQ(qedbReadRoundTripKeys(other.get(), keys), 1);
  EXPECT_FALSE(roundTrip(other.get()));
  EXPECT_TRUE(other->extensionDictionaryId().isNull() || other->extensionDictionaryId().isErased());
}

// Plot settings carry no watcher, so the casts give null, including for a null object, and
// notifyChanged answers 0.
TEST_F(RoundTripTest, WatcherExtensionIsRegisteredAndObjectsWithoutOneIgnoreNotifications) {
  ASSERT_NE(QeDbEvalWatcherPE::desc(), nullptr);
  QeDbPlotSettingsPtr object = QeDbPlotSettings::createObject();
  EXPECT_EQ(QeDbEvalWatcherPE::cast(object.get()), nullptr);
  EXPECT_EQ(QeDbEvalWatcherPE::cast(static_cast<const QeDbObject*>(nullptr)), nullptr);
  EXPECT_EQ(QeDbEvalWatcherPE::notifyChanged(nullptr, object.get()), 0);
  // There is no result to compare; the call just has to return without throwing.
  QeDbEvalWatcherPE::notifyEvent(object.get(), 1);
}

TEST_F(RoundTripTest, BaseRestoreClearsADanglingExtensionDictionaryAndSaveRunsOnce) {
  QeDbPlotSettingsPtr object = QeDbPlotSettings::createObject();
  db->addObject(object.get(), root->objectId());
  QeDbPlotSettingsPtr notADictionary = QeDbPlotSettings::createObject();
  db->addObject(notADictionary.get(), root->objectId());
  // Points the extension dictionary at plot settings, an object that exists but is of another
  // kind.
  object->impl()->setExtensionDictionary(notADictionary->objectId());
  qedbRestoreRoundTripBase(object.get(), 0, 16);  // such files have none: untouched
  EXPECT_EQ(object->extensionDictionaryId(), notADictionary->objectId());
  // From this version the id is checked on restore and cleared because it does not lead to a
  // dictionary; for 16 above it was left alone.
  qedbRestoreRoundTripBase(object.get(), 0, 23);
  EXPECT_TRUE(object->extensionDictionaryId().isNull());

  // Without SAVEROUNDTRIP an AC1015 save drops the field dictionary, once.
  HostVariablesScope hostVars(db.get());
  hostVars.setSaveRoundTrip(false);
  struct Case {
    int version;
    bool kept;
  };
  // Both versions save with the option off, but 25 keeps the field dictionary and 23 loses it, so
  // the version decides as well as the option.
  for (const Case& c : {Case{25, true}, Case{23, false}}) {
    QeDbPlotSettingsPtr holder = QeDbPlotSettings::createObject();
    db->addObject(holder.get(), root->objectId());
    holder->createExtensionDictionary();
    {
      // The scope closes the extension dictionary, open for write, before the save step needs it.
      QeSmartPtr<QeDbDictionary> extension =
          QeDbDictionary::cast(holder->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite).get());
      QeSmartPtr<QeDbDictionary> fields = QeDbDictionary::createObject();
      extension->putByName(QeString(u"ACAD_FIELD"), fields.get());
    }
    qedbSaveRoundTripBase(holder.get(), 0, c.version);
    EXPECT_EQ(hasEntry(holder->objectId(), u"ACAD_FIELD"), c.kept) << c.version;
    // Set in both cases, whether or not something was dropped: the flag marks the object as
    // already prepared.
    EXPECT_TRUE(holder->impl()->stub()->hasFlag(QeDbStubFlags::kPreparedForSave));
  }
}
