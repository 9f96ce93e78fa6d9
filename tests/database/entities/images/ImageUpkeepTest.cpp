// The upkeep of images in a drawing: the reactor an image gets when it is
// first closed, and the audit of images and their definitions.

#include "../EntityTestSupport.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "graphics/gi/QeGiModule.h"

namespace {

class ImageUpkeepTest : public EntityTest {
protected:
  void SetUp() override {
    EntityTest::SetUp();
    // The picture loader's classes are the graphics module's: it runs
    // first, as in the program, so that it finds none of them taken.
    qegiObtainModule();
    qedbImagesInitClasses();
    definition = QeDbRasterImageDef::createObject();
    definition->defImpl()->m_size = QeGeVector2d(40.0, 30.0);
    definitionId = db->addObject(definition.get());
    definition->closeObject();
  }

  QeSmartPtr<QeDbRasterImage> newImage() {
    QeSmartPtr<QeDbRasterImage> image = QeDbRasterImage::createObject();
    image->setDatabaseDefaults(db.get());
    image->setImageDefId(definitionId);
    image->imageImpl()->m_size = QeGeVector2d(40.0, 30.0);
    return image;
  }

  void TearDown() override {
    EntityTest::TearDown();
    qegiReleaseModule();
  }

  QeSmartPtr<QeDbRasterImageDef> definition;
  QeDbObjectId definitionId;
};

}  // namespace

TEST_F(ImageUpkeepTest, ImageGetsItsReactorWhenFirstClosed) {
  QeSmartPtr<QeDbRasterImage> image = newImage();
  const QeDbObjectId id = db->addObject(image.get(), modelSpace);
  EXPECT_TRUE(image->reactorId().isNull());
  image->closeObject();

  QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForRead);
  auto* closed = static_cast<QeDbRasterImage*>(opened.get());
  const QeDbObjectId reactor = closed->reactorId();
  ASSERT_FALSE(reactor.isNull());
  EXPECT_EQ(reactor.openObjectOrThrow(QeDb::kForRead)->ownerId(), id);
  EXPECT_TRUE(definitionId.openObjectOrThrow(QeDb::kForRead)->hasPersistentReactor(reactor));
  const std::vector<QeGePoint2d> whole{QeGePoint2d(-0.5, -0.5), QeGePoint2d(39.5, 29.5)};
  EXPECT_EQ(closed->clipBoundary(), whole);

  // A second close keeps the reactor it has.
  opened = nullptr;
  opened = id.openObjectOrThrow(QeDb::kForWrite);
  opened->closeObject();
  EXPECT_EQ(static_cast<QeDbRasterImage*>(id.openObjectOrThrow(QeDb::kForRead).get())->reactorId(), reactor);
}

// The picture file of a definition is among the drawing's files: listed
// when its name is set or read, moved with a new name, dropped when the
// definition is erased.
TEST_F(ImageUpkeepTest, ADefinitionListsItsPictureAmongTheDrawingsFiles) {
  QeFileDependencyManagerPtr files = qedbFileDependencyManager(db.get());
  auto count = [&](const char16_t* name) {
    QeFileDependencyInfoPtr entry;
    if (files->entryByKey(QeString(u"Acad:Image"), QeString(name), entry, true) != 0) return -1;
    return int(entry->referenceCount.load());
  };
  {
    QeDbObjectPtr opened = definitionId.openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbRasterImageDef*>(opened.get())->setSourceFileName(QeString(u"site.png"));
  }
  EXPECT_EQ(count(u"site.png"), 1);
  {
    QeDbObjectPtr opened = definitionId.openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbRasterImageDef*>(opened.get())->setSourceFileName(QeString(u"plan.jpg"));
  }
  EXPECT_EQ(count(u"site.png"), -1);
  EXPECT_EQ(count(u"plan.jpg"), 1);

  // As a reader leaves it: the name alone, listed on close.
  QeSmartPtr<QeDbRasterImageDef> read = QeDbRasterImageDef::createObject();
  read->defImpl()->m_sourceFileName = QeString(u"plan.jpg");
  const QeDbObjectId readId = db->addObject(read.get());
  read->closeObject();
  read = nullptr;
  EXPECT_EQ(count(u"plan.jpg"), 2);
  // Closing again counts nothing more.
  readId.openObjectOrThrow(QeDb::kForWrite)->closeObject();
  EXPECT_EQ(count(u"plan.jpg"), 2);

  readId.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  EXPECT_EQ(count(u"plan.jpg"), 1);

}

// A copy has a reactor of its own, cloned with it, which the definition
// hears from beside the original's.
TEST_F(ImageUpkeepTest, ACopyRegistersItsOwnReactorWithTheDefinition) {
  QeSmartPtr<QeDbRasterImage> image = newImage();
  const QeDbObjectId id = db->addObject(image.get(), modelSpace);
  image->closeObject();
  image = nullptr;
  QeDbObjectIdArray ids;
  ids.append(id);
  QeDbIdMapping map;
  db->deepCloneObjects(ids, modelSpace, map);
  QeDbIdPair pair(id);
  ASSERT_TRUE(map.compute(pair));
  QeDbObjectPtr original = id.openObjectOrThrow(QeDb::kForRead);
  QeDbObjectPtr copy = pair.value().openObjectOrThrow(QeDb::kForRead);
  const QeDbObjectId reactor = static_cast<QeDbRasterImage*>(original.get())->reactorId();
  const QeDbObjectId copied = static_cast<QeDbRasterImage*>(copy.get())->reactorId();
  ASSERT_FALSE(copied.isNull());
  EXPECT_NE(copied, reactor);
  EXPECT_EQ(copied.openObjectOrThrow(QeDb::kForRead)->ownerId(), pair.value());
  QeDbObjectPtr def = definitionId.openObjectOrThrow(QeDb::kForRead);
  EXPECT_TRUE(def->hasPersistentReactor(reactor));
  EXPECT_TRUE(def->hasPersistentReactor(copied));
}

// Copied inside a block, the image is cloned from the copy's queue, before
// its reactor: the reactor still joins the definition.
TEST_F(ImageUpkeepTest, AnImageCopiedWithItsBlockRegistersItsReactorToo) {
  QeSmartPtr<QeDbRasterImage> image = newImage();
  QeDbObjectId id;
  {
    QeDbObjectPtr record = blockDef.openObjectOrThrow(QeDb::kForWrite);
    id = qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(record.get()), image.get());
  }
  image->closeObject();
  image = nullptr;
  QeDbObjectId reactor;
  {
    QeDbObjectPtr added = id.openObjectOrThrow(QeDb::kForRead);
    reactor = static_cast<QeDbRasterImage*>(added.get())->reactorId();
  }
  ASSERT_FALSE(reactor.isNull());
  QeDbObjectIdArray ids;
  ids.append(blockDef);
  QeDbIdMapping map;
  db->deepCloneObjects(ids, db->blockTableId(), map);
  QeDbIdPair pair(id);
  ASSERT_TRUE(map.compute(pair));
  ASSERT_FALSE(pair.value().isNull());
  QeDbObjectPtr copy = pair.value().openObjectOrThrow(QeDb::kForRead);
  const QeDbObjectId copied = static_cast<QeDbRasterImage*>(copy.get())->reactorId();
  ASSERT_FALSE(copied.isNull());
  EXPECT_NE(copied, reactor);
  QeDbObjectPtr def = definitionId.openObjectOrThrow(QeDb::kForRead);
  EXPECT_TRUE(def->hasPersistentReactor(reactor));
  EXPECT_TRUE(def->hasPersistentReactor(copied));
}

TEST_F(ImageUpkeepTest, AuditResetsAShortClipAndDropsAReactorOfAnotherClass) {
  QeSmartPtr<QeDbRasterImage> image = newImage();
  db->addObject(image.get(), modelSpace);
  image->imageImpl()->m_clip = {QeGePoint2d(1.0, 1.0)};
  image->imageImpl()->m_reactor = definitionId;

  QeAuditInfo report;
  image->audit(&report);
  EXPECT_EQ(report.errorsFound(), 2);
  EXPECT_EQ(image->clipBoundary().size(), 1u);

  QeAuditInfo fix;
  fix.setFixing(true);
  image->audit(&fix);
  EXPECT_EQ(fix.errorsFixed(), 2);
  EXPECT_EQ(image->clipBoundary().size(), 2u);
  EXPECT_TRUE(image->reactorId().isNull());
  QeAuditInfo again;
  image->audit(&again);
  EXPECT_EQ(again.errorsFound(), 0);

  QeDbObjectPtr opened = definitionId.openObjectOrThrow(QeDb::kForWrite);
  auto* def = static_cast<QeDbRasterImageDef*>(opened.get());
  for (const int version : {127, 128}) {
    def->defImpl()->m_classVersion = version;
    QeAuditInfo defFix;
    defFix.setFixing(true);
    def->audit(&defFix);
    EXPECT_EQ(defFix.errorsFixed(), version > 127 ? 1 : 0) << version;
    EXPECT_EQ(def->classVersion(), version > 127 ? 0 : version);
  }
}
