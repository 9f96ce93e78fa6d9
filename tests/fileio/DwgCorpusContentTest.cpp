#include "DwgLoadSupport.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"

namespace
{
// What the drawings of the corpus hold, read through the whole loading
// path: the entity lists of R13-R15 blocks (chains), the long block names
// an R14 file keeps aside, the ByLayer and ByBlock linetypes of the
// header, linetype dashes with offsets and the views of viewport records.
class DwgCorpusContent : public DwgLoadTest
{
protected:
  QeDbDatabasePtr load(const char* file)
  {
    const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + file);
    if (bytes.empty())
      return QeDbDatabasePtr();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    host().codes.clear();
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    return db;
  }

  template <class T>
  static QeSmartPtr<T> open(const QeDbObjectId& id)
  {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0)
      return QeSmartPtr<T>();
    return T::cast(object.get());
  }
};

const char* const kDrawings[] = {
  "sample_R14.dwg",    "sample_AC1014.dwg", "sample_AC1015.dwg", "sample_2000.dwg", "sample_AC1018.dwg",
  "sample_2004.dwg",   "sample_AC1021.dwg", "sample_2007.dwg",   "sample_AC1024.dwg", "sample_2010.dwg",
  "sample_AC1027.dwg", "sample_2013.dwg",
};

TEST_F(DwgCorpusContent, ModelSpaceHoldsTheBlockReferencesWithTheirAttributes)
{
  int checked = 0;
  for (const char* file : kDrawings)
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    ++checked;
    // Entities name their linetype ByLayer or ByBlock by two bits that
    // stand for the records the header names.
    QeSmartPtr<QeDbSymbolTableRecord> byLayer = open<QeDbSymbolTableRecord>(db->byLayerLinetypeId());
    QeSmartPtr<QeDbSymbolTableRecord> byBlock = open<QeDbSymbolTableRecord>(db->byBlockLinetypeId());
    ASSERT_TRUE(byLayer && byBlock);
    EXPECT_EQ(byLayer->getName(), QeString(u"ByLayer"));
    EXPECT_EQ(byBlock->getName(), QeString(u"ByBlock"));
    QeSmartPtr<QeDbBlockTable> blocks = open<QeDbBlockTable>(db->blockTableId());
    ASSERT_TRUE(blocks);
    // An R14 file names the block MYBLOCK and keeps "MyBlock" aside.
    EXPECT_FALSE(blocks->getIdAt(QeString(u"MyBlock")).isNull());
    QeSmartPtr<QeDbBlockTableRecord> model = open<QeDbBlockTableRecord>(blocks->modelSpaceId());
    ASSERT_TRUE(model);
    int entities = 0;
    int withAttributes = 0;
    int byLayerLinetype = 0;
    int byBlockLinetype = 0;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(model.get()); !it->done(); it->step())
    {
      ++entities;
      if (QeSmartPtr<QeDbEntity> entity = QeDbEntity::cast(it->entity().get()))
      {
        const QeDbObjectId linetype = entity->linetypeId();
        byLayerLinetype += linetype == byLayer->objectId() ? 1 : 0;
        byBlockLinetype += linetype == byBlock->objectId() ? 1 : 0;
      }
      QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::cast(it->entity().get());
      if (!reference)
        continue;
      EXPECT_EQ(reference->ownerId(), model->objectId());
      int attributes = 0;
      for (QeDbObjectIteratorPtr at = reference->attributeIterator(); !at->done(); at->step())
        if (QeDbAttribute::cast(at->entity().get()))
          ++attributes;
      if (attributes > 0)
        ++withAttributes;
    }
    EXPECT_GT(entities, 10);
    // Most of the drawing follows its layers; a few entities are ByBlock.
    EXPECT_GT(byLayerLinetype, 3 * byBlockLinetype);
    EXPECT_GE(withAttributes, 1);
  }
  if (checked == 0)
    GTEST_SKIP() << "corpus missing";
}

TEST_F(DwgCorpusContent, LinetypeDashesKeepTheirOffsetsAndTexts)
{
  for (const char* file : kDrawings)
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    QeSmartPtr<QeDbSymbolTable> linetypes = open<QeDbSymbolTable>(db->linetypeTableId());
    ASSERT_TRUE(linetypes);
    const QeDbObjectId gasId = linetypes->getIdAt(QeString(u"GAS_LINE"));
    if (gasId.isNull())
      continue;
    QeDbObjectPtr object;
    ASSERT_EQ(gasId.openObject(object, QeDb::kForRead), 0);
    auto* gas = dynamic_cast<QeDbLinetypeRecord*>(object.get());
    ASSERT_NE(gas, nullptr);
    ASSERT_EQ(gas->numDashes(), 3);
    EXPECT_DOUBLE_EQ(gas->dashLengthAt(0), 0.5);
    EXPECT_DOUBLE_EQ(gas->shapeOffsetAt(1).x, -0.1);
    EXPECT_DOUBLE_EQ(gas->shapeOffsetAt(1).y, -0.05);
    EXPECT_EQ(gas->textAt(1), QeString(u"GAS"));
    EXPECT_DOUBLE_EQ(gas->dashLengthAt(2), -0.25);
  }
}

TEST_F(DwgCorpusContent, ViewportRecordsReadTheirViewModeAsBits)
{
  for (const char* file : kDrawings)
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    QeSmartPtr<QeDbSymbolTable> viewports = open<QeDbSymbolTable>(db->viewportTableId());
    ASSERT_TRUE(viewports);
    QeDbObjectPtr object;
    ASSERT_EQ(viewports->getIdAt(QeString(u"*Active")).openObject(object, QeDb::kForRead), 0);
    auto* active = dynamic_cast<QeDbViewportRecord*>(object.get());
    ASSERT_NE(active, nullptr);
    // The fields after the view mode come out of step when it is read as
    // a number: these are what the drawing holds.
    EXPECT_EQ(active->circleSides(), 1000);
    EXPECT_TRUE(active->isGridOn());
  }
}
} // namespace
