// Underlays whose document a module opens: the module is a test double
// attached to the PDF definition class, the host a test host that finds
// files and keeps passwords.

#include "host_test_support.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeResBuf.h"
#include "database/entities/images/QeDbUnderlay.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "fileio/dwg/QeDwgPasswordCache.h"
#include "fonts/QeGiDefaultContext.h"

namespace
{

class TestItem : public QeDbUnderlayItem
{
public:
  mutable int worldDraws = 0;
  mutable int viewportDraws = 0;
  mutable QeDbUnderlayDrawContext lastContext;

  bool extents(QeGePoint2d& min, QeGePoint2d& max) const override
  {
    min = QeGePoint2d(0.0, 0.0);
    max = QeGePoint2d(10.0, 8.0);
    return true;
  }
  void worldDraw(QeGiWorldDraw*, const QeDbUnderlayDrawContext& context) const override
  {
    ++worldDraws;
    lastContext = context;
  }
  void viewportDraw(QeGiViewportDraw*, const QeDbUnderlayDrawContext& context) const override
  {
    ++viewportDraws;
    lastContext = context;
  }
  int snapPoints(const QeGeMatrix3d& placement, int, std::int32_t, const QeGePoint3d&, const QeGePoint3d&,
                 const QeGeMatrix3d&, const QeGeMatrix3d&, std::vector<QeGePoint3d>& points,
                 std::vector<std::int32_t>&) const override
  {
    points.push_back(QeGePoint3d(10.0, 8.0, 0.0).transformBy(placement));
    return 0;
  }
  int layerCount() const override { return 2; }
  int getLayer(int index, QeDbUnderlayLayer& layer) const override
  {
    if (index < 0 || index > 1)
      return eQeInvalidIndex;
    layer.name = index == 0 ? QeString(u"Walls") : QeString(u"walls");
    return 0;
  }
};

class TestFile : public QeDbUnderlayFile
{
public:
  QeDbUnderlayItemPtr item;
  QeDbUnderlayItemPtr getItem(const QeString& name) const override
  {
    return name == QeString(u"Sheet1") ? item : QeDbUnderlayItemPtr();
  }
};

// Opens every document; with a password set, only with that one.
class TestHost : public QeDbUnderlayHostPE
{
public:
  QeString password;
  int refusal = 0;
  std::vector<QeString> paths, tried;
  QeSmartPtr<TestItem> item = QeRxObjectImpl<TestItem>::createObject();

  int load(const QeString& path, const QeString& given, QeDbUnderlayFilePtr& file) override
  {
    paths.push_back(path);
    tried.push_back(given);
    if (refusal)
      return refusal;
    if (!password.isEmpty() && given != password)
      return eQeIncorrectPassword;
    QeSmartPtr<TestFile> opened = QeRxObjectImpl<TestFile>::createObject();
    opened->item = QeDbUnderlayItemPtr(item.get());
    file = QeDbUnderlayFilePtr(opened.get());
    return 0;
  }
};

class UnderlayServices : public ExServices
{
public:
  QePwdCachePtr store = qeNewPasswordCache();
  bool answers = false;
  QeString answer;
  int asked = 0;

  QeString locateFile(const QeString& name, QeDbDatabase*, QeFindFileHint hint) override
  {
    return hint == QeFindFileHint::UnderlayFile ? QeString(u"/docs/") + name : QeString();
  }
  QeDbPasswordStore* passwordStore() override { return store.get(); }
  bool askPassword(const QeString&, bool, QeString& password) override
  {
    ++asked;
    if (answers)
      password = answer;
    return answers;
  }
};

std::vector<QeString> storedPasswords(QeDbPasswordStore* store)
{
  std::vector<QeString> out;
  for (QePwdIteratorPtr it = store->newIterator(); !it->done(); it->next())
  {
    QeString p;
    it->get(p);
    out.push_back(p);
  }
  return out;
}

class ModuleUnderlays : public ::testing::Test
{
protected:
  void SetUp() override
  {
    QeDbPdfDefinition::desc()->addProtocol(QeDbUnderlayHostPE::desc(), module.get());
    db = QeDbDatabasePtr(testServices().newDrawingDatabase(true), kQeAdoptRef);
    db->setAppServices(&host);
  }
  void TearDown() override
  {
    db = nullptr;
    QeDbPdfDefinition::desc()->removeProtocol(QeDbUnderlayHostPE::desc());
  }

  QeSmartPtr<QeDbPdfDefinition> definition(const char16_t* item = u"Sheet1")
  {
    QeSmartPtr<QeDbPdfDefinition> def = QeDbPdfDefinition::createObject();
    def->setSourceFileName(QeString(u"plan.pdf"));
    def->setItemName(QeString(item));
    db->addObject(def.get());
    return def;
  }
  QeSmartPtr<QeDbPdfReference> reference(const QeDbObjectId& definitionId)
  {
    QeSmartPtr<QeDbPdfReference> ref = QeDbPdfReference::createObject();
    ref->setDefinitionId(definitionId);
    db->addObject(ref.get());
    return ref;
  }

  UnderlayServices host;
  QeSmartPtr<TestHost> module = QeRxObjectImpl<TestHost>::createObject();
  QeDbDatabasePtr db;
};

TEST_F(ModuleUnderlays, PasswordsComeFromTheStoreThenFromTheUser)
{
  module->password = QeString(u"secret");

  // The store's passwords are tried in turn; the host opens the file it found.
  host.store->add(QeString(u"old"));
  host.store->add(QeString(u"secret"));
  QeSmartPtr<QeDbPdfDefinition> def = definition();
  EXPECT_EQ(def->load(), 0);
  EXPECT_TRUE(def->isLoaded());
  EXPECT_EQ(module->paths.back(), QeString(u"/docs/plan.pdf"));
  EXPECT_EQ(module->tried, (std::vector<QeString>{QeString(), QeString(u"old"), QeString(u"secret")}));
  EXPECT_EQ(host.asked, 0);

  // Nothing stored opens it: the user is asked; a password that works is kept.
  host.store = qeNewPasswordCache();
  host.answers = true;
  host.answer = QeString(u"secret");
  EXPECT_EQ(definition()->load(), 0);
  EXPECT_EQ(host.asked, 1);
  EXPECT_EQ(storedPasswords(host.store.get()), std::vector<QeString>{QeString(u"secret")});

  // A user who gives none: eQeIncorrectPassword, and the load is not marked failed.
  host.store = qeNewPasswordCache();
  host.answers = false;
  QeSmartPtr<QeDbPdfDefinition> unanswered = definition();
  EXPECT_EQ(unanswered->load(), eQeIncorrectPassword);
  EXPECT_FALSE(unanswered->loadFailed());

  // A wrong answer fails the load and is not kept.
  host.answers = true;
  host.answer = QeString(u"guess");
  QeSmartPtr<QeDbPdfDefinition> wrong = definition();
  EXPECT_EQ(wrong->load(), eQeIncorrectPassword);
  EXPECT_TRUE(wrong->loadFailed());
  EXPECT_TRUE(storedPasswords(host.store.get()).empty());

  // Another refusal fails the load; a missing sheet is eQeKeyNotFound and loads nothing.
  module->refusal = eQeFileNotFound;
  QeSmartPtr<QeDbPdfDefinition> refused = definition();
  EXPECT_EQ(refused->load(), eQeFileNotFound);
  EXPECT_TRUE(refused->loadFailed());
  module->refusal = 0;
  module->password = QeString();
  QeSmartPtr<QeDbPdfDefinition> noSheet = definition(u"Sheet9");
  EXPECT_EQ(noSheet->load(), eQeKeyNotFound);
  EXPECT_FALSE(noSheet->isLoaded());
}

TEST_F(ModuleUnderlays, TheNoLoadMarkHoldsUntilALoadSucceeds)
{
  QeSmartPtr<QeDbPdfDefinition> def = definition();
  QeResBufPtr xdata = QeResBuf::newString(1001, QeString(u"ACAD"));
  xdata->setNext(QeResBuf::newString(1000, QeString(u"NOLOAD")).get());
  db->addRegAppName(QeString(u"ACAD"));
  def->setExtendedData(xdata.get());
  def->impl()->restoreRoundTripData(def.get(), 0, 23);
  EXPECT_TRUE(def->isNoLoad());

  // The first query does not open the document.
  EXPECT_FALSE(def->isLoaded());
  EXPECT_TRUE(module->paths.empty());
  // An explicit load does, and takes the mark away.
  EXPECT_EQ(def->load(), 0);
  EXPECT_TRUE(def->isLoaded());
  QeResBufPtr after = def->xdataFor(QeString(u"ACAD"));
  for (QeResBuf* at = after ? after->nextPtr() : nullptr; at; at = at->nextPtr())
    EXPECT_NE(at->getString(), QeString(u"NOLOAD"));

  // Other texts are no mark.
  QeSmartPtr<QeDbPdfDefinition> other = definition();
  QeResBufPtr notMark = QeResBuf::newString(1001, QeString(u"ACAD"));
  notMark->setNext(QeResBuf::newString(1000, QeString(u"noload")).get());
  other->setExtendedData(notMark.get());
  other->impl()->restoreRoundTripData(other.get(), 0, 23);
  EXPECT_FALSE(other->isNoLoad());
}

TEST_F(ModuleUnderlays, LayersSnapPointsAndDictionaries)
{
  QeSmartPtr<QeDbPdfReference> ref = reference(definition()->objectId());

  // The override list names "Walls": that layer is off, "walls" stays on.
  db->addRegAppName(QeString(u"AdeskUnderlayLayerOverrideData"));
  QeResBufPtr overrides = QeResBuf::newString(1001, QeString(u"AdeskUnderlayLayerOverrideData"));
  overrides->setNext(QeResBuf::newString(1000, QeString(u"Walls")).get());
  ref->setExtendedData(overrides.get());
  ASSERT_EQ(ref->underlayLayerCount(), 2);
  QeDbUnderlayLayer layer;
  ASSERT_EQ(ref->getUnderlayLayer(0, layer), 0);
  EXPECT_EQ(layer.state, 0);
  ASSERT_EQ(ref->getUnderlayLayer(1, layer), 0);
  EXPECT_EQ(layer.name, QeString(u"walls"));
  EXPECT_EQ(layer.state, 1);
  EXPECT_EQ(ref->getUnderlayLayer(2, layer), eQeInvalidIndex);

  // The item's snap points come placed by the reference.
  QeGeMatrix3d placement = QeGeMatrix3d::translation(QeGeVector3d(100.0, 0.0, 0.0));
  ASSERT_EQ(ref->setTransform(placement), 0);
  std::vector<QeGePoint3d> points;
  EXPECT_EQ(ref->snapPoints(1, 0, QeGePoint3d(), QeGePoint3d(), QeGeMatrix3d(), points), 0);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_TRUE(points[0].isEqualTo(QeGePoint3d(110.0, 8.0, 0.0)));
  EXPECT_TRUE(ref->isContentSnappable());

  // Without a definition, or with one that cannot load.
  QeSmartPtr<QeDbPdfReference> orphan = reference(QeDbObjectId());
  EXPECT_EQ(orphan->getUnderlayLayer(0, layer), eQeNullObjectId);
  EXPECT_EQ(orphan->snapPoints(1, 0, QeGePoint3d(), QeGePoint3d(), QeGeMatrix3d(), points), eQeNullObjectId);
  EXPECT_EQ(orphan->underlayLayerCount(), 0);
  QeSmartPtr<QeDbPdfReference> missing = reference(definition(u"Sheet9")->objectId());
  EXPECT_EQ(missing->getUnderlayLayer(0, layer), eQeFileNotFound);

  // Filed under its kind's dictionary; a name twice is refused.
  QeSmartPtr<QeDbPdfDefinition> loose = QeDbPdfDefinition::createObject();
  const QeDbObjectId id = loose->addToDictionary(db.get(), QeString(u"plan"));
  EXPECT_FALSE(id.isNull());
  EXPECT_EQ(loose->addToDictionary(db.get(), QeString(u"again")), id);
  QeSmartPtr<QeDbPdfDefinition> twin = QeDbPdfDefinition::createObject();
  EXPECT_EQ(raisedCode([&] { twin->addToDictionary(db.get(), QeString(u"plan")); }), eQeDuplicateKey);
  EXPECT_EQ(raisedCode([&] { twin->addToDictionary(db.get(), QeString()); }), eQeInvalidInput);
}

// Records what the viewport drawing does with the traits.
class FrameTraits : public QeGiDrawableTraits
{
public:
  std::vector<std::uint32_t> transparencies;
  std::vector<bool> selectionGeometry;
  void setTransparency(std::uint32_t value) override { transparencies.push_back(value); }
  void setSelectionGeom(bool on) override { selectionGeometry.push_back(on); }
  void setFillType(std::int32_t type) override { fillTypes.push_back(type); }
  std::vector<std::int32_t> fillTypes;
};

template <class Base>
class UnderlayRecorder : public Base
{
public:
  std::vector<std::vector<QeGePoint3d>> polylines;
  mutable FrameTraits frameTraits;
  QeGiSubEntityTraits& subEntityTraits() const override { return frameTraits; }
  void polyline(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) override
  {
    polylines.emplace_back(points, points + n);
  }
};

TEST_F(ModuleUnderlays, DrawingClipsFramesAndTellsOfARefusedDocument)
{
  QeSmartPtr<QeDbPdfReference> ref = reference(definition()->objectId());
  ASSERT_EQ(ref->setTransform(QeGeMatrix3d::translation(QeGeVector3d(100.0, 0.0, 0.0))), 0);
  // A rectangle given by its other corners is used lower left first.
  ref->refImpl()->m_clip = {QeGePoint2d(5.0, 5.0), QeGePoint2d(1.0, 2.0)};

  UnderlayRecorder<BlkWorldRecorder> world;
  world.db = db.get();
  EXPECT_FALSE(ref->drawWorld(&world));
  EXPECT_EQ(module->item->worldDraws, 1);
  ASSERT_EQ(world.clips.size(), 1u);
  ASSERT_EQ(world.clips[0].points.size(), 2u);
  EXPECT_TRUE(world.clips[0].points[0].isEqualTo(QeGePoint2d(1.0, 2.0)));
  EXPECT_TRUE(world.clips[0].points[1].isEqualTo(QeGePoint2d(5.0, 5.0)));
  EXPECT_EQ(world.log, (std::vector<std::string>{"push", "clip", "popclip", "pop"}));
  EXPECT_EQ(module->item->lastContext.contrast, 100);

  // Extents: the frame of the clip, nothing drawn by the item.
  world.regen = kQeGiForExtents;
  EXPECT_TRUE(ref->drawWorld(&world));
  ASSERT_EQ(world.polylines.size(), 1u);
  EXPECT_EQ(world.polylines[0].size(), 5u);
  EXPECT_EQ(module->item->worldDraws, 1);

  // Viewport: the layers with their overrides, then the frame; with the
  // frame setting off the frame is drawn transparent, to be picked.
  db->setPDFFRAME(0);
  UnderlayRecorder<BlkViewportRecorder> viewport;
  viewport.db = db.get();
  ref->drawViewport(&viewport);
  EXPECT_EQ(module->item->viewportDraws, 1);
  EXPECT_EQ(module->item->lastContext.layers.size(), 2u);
  ASSERT_EQ(viewport.polylines.size(), 1u);
  const std::vector<std::uint32_t>& set = viewport.frameTraits.transparencies;
  ASSERT_GE(set.size(), 2u);
  EXPECT_EQ(set[set.size() - 2], 0x2000000u);
  EXPECT_EQ(set.back(), ref->transparency());
  EXPECT_EQ(viewport.frameTraits.selectionGeometry, (std::vector<bool>{true, false}));
  // In a shaded regeneration the notice stands for the content, in the
  // drawing's first text style (not the current one), filled, sized to run
  // across the document.
  {
    QeDbObjectPtr opened = db->textStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    auto* styles = dynamic_cast<QeDbSymbolTable*>(opened.get());
    ASSERT_NE(styles, nullptr);
    QeSmartPtr<QeDbTextStyleTableRecord> notes = QeDbTextStyleTableRecord::createObject();
    notes->setName(QeString(u"Notes"));
    qedbTextStyle(notes.get())->setFileName(QeString(u"notes.shx"));
    db->setTEXTSTYLE(styles->add(notes.get()));
  }
  const QeString firstStyle(u"txt");
  viewport.regen = kQeGiShadedDisplay;
  ref->drawViewport(&viewport);
  EXPECT_EQ(module->item->viewportDraws, 1);
  const QeString notice(u"Underlays can only be viewed in the 2D wireframe visual style.");
  ASSERT_EQ(viewport.textsDrawn(), std::vector<std::string>{blkAscii(notice)});
  const BlkTextCall& drawn = viewport.texts[0];
  EXPECT_TRUE(drawn.position.isEqualTo(QeGePoint3d(100.0, 4.0, 0.0)));
  EXPECT_TRUE(drawn.direction.isEqualTo(QeGeVector3d(1.0, 0.0, 0.0)));
  EXPECT_EQ(drawn.style.fileName, firstStyle);
  const QeGiDefaultContext fonts(db.get());
  QeGePoint3d low, high, end;
  fonts.textExtents(drawn.style, notice.c_str(), -1, 0, low, high, &end);
  EXPECT_NEAR(high.x - low.x, 10.0, 1e-6);
  EXPECT_EQ(viewport.frameTraits.fillTypes, (std::vector<std::int32_t>{kQeGiFillAlways, kQeGiFillNever}));

  // A document the module refuses: three lines in its place, a third of a
  // unit apart in the first text style at 0.2, no frame.
  module->refusal = eQeFileNotFound;
  QeSmartPtr<QeDbPdfReference> refused = reference(definition()->objectId());
  ASSERT_EQ(refused->setTransform(QeGeMatrix3d::translation(QeGeVector3d(0.0, 50.0, 0.0))), 0);
  UnderlayRecorder<BlkWorldRecorder> failed;
  failed.db = db.get();
  EXPECT_TRUE(refused->drawWorld(&failed));
  EXPECT_EQ(failed.textsDrawn(),
            (std::vector<std::string>{"Sheet: Sheet1", "File: plan.pdf", "Missing or invalid reference"}));
  for (std::size_t i = 0; i < failed.texts.size(); ++i)
  {
    const BlkTextCall& line = failed.texts[i];
    EXPECT_TRUE(line.position.isEqualTo(QeGePoint3d(0.0, 50.0 + double(i) / 3.0, 0.0)));
    EXPECT_EQ(line.style.fileName, firstStyle);
    EXPECT_EQ(line.style.textSize, 0.2);
  }
  EXPECT_TRUE(failed.polylines.empty());
}

TEST_F(ModuleUnderlays, AnInvertedClipOnTheDocumentsEdgeIsMovedInside)
{
  QeSmartPtr<QeDbPdfReference> ref = reference(definition()->objectId());
  // Left side on the document's left edge (x 0).
  ref->refImpl()->m_clip = {QeGePoint2d(0.0, 2.0), QeGePoint2d(4.0, 6.0)};
  ref->refImpl()->m_flags |= QeDbUnderlayReferenceImpl::kClipInverted;
  const std::vector<QeGePoint2d> outline = ref->invertedClipBoundary();
  ASSERT_GT(outline.size(), 4u);
  // Both corners of the left side are moved, and only those.
  int movedIn = 0;
  for (const QeGePoint2d& p : outline)
    movedIn += std::fabs(p.x - 0.0004) < 1e-12 ? 1 : 0;
  EXPECT_GE(movedIn, 2);
  for (const QeGePoint2d& p : outline)
    EXPECT_FALSE(p.x == 4.0004 || p.y == 2.0004 || p.y == 5.9996);
  // The outline is kept; a reference without a clip answers its boundary.
  EXPECT_EQ(ref->refImpl()->m_invertedClip.size(), outline.size());
  QeSmartPtr<QeDbPdfReference> plain = reference(QeDbObjectId());
  EXPECT_TRUE(plain->invertedClipBoundary().empty());
}

} // namespace

namespace
{

// Older files keep an inverted clip as its outline, the true boundary in a
// record that the load takes back.
TEST_F(ModuleUnderlays, AnInvertedClipTravelsToOlderFilesInARecord)
{
  QeSmartPtr<QeDbPdfReference> ref = reference(definition()->objectId());
  const std::vector<QeGePoint2d> clip{QeGePoint2d(2.0, 2.0), QeGePoint2d(4.0, 6.0)};
  ref->refImpl()->m_clip = clip;
  ref->refImpl()->m_flags |= QeDbUnderlayReferenceImpl::kClipInverted;
  ref->impl()->saveRoundTripData(ref.get(), 0, 23);
  const std::vector<QeGePoint2d> outline = ref->clipBoundary();
  EXPECT_GT(outline.size(), 4u);
  ref->impl()->restoreRoundTripData(ref.get(), 0, 23);
  ASSERT_EQ(ref->clipBoundary().size(), 2u);
  EXPECT_TRUE(ref->clipBoundary()[0].isEqualTo(clip[0]));
  EXPECT_TRUE(ref->clipBoundary()[1].isEqualTo(clip[1]));
  EXPECT_EQ(ref->refImpl()->m_invertedClip.size(), outline.size());

  // Release 12 has no underlays.
  const QeDbObjectId id = ref->objectId();
  ref->impl()->saveRoundTripData(ref.get(), 0, 16);
  EXPECT_TRUE(id.isErased());
}

} // namespace
