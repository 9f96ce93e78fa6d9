// The tables of a real 2010 drawing: their records read back whole, and a
// record cut short costs the table its own data but not its block.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/text/tables/QeDbTable.h"
#include "host_test_support.h"

#ifdef LUMETRA_CORPUS_DIR

namespace
{

// A drawing-file filer over memory that fails after a number of 32-bit
// reads, as a record cut short does.
class CutFiler : public QeDbCopyFiler
{
public:
  explicit CutFiler(QeDbDatabase* db) : QeDbCopyFiler(db, QeDbFilerType::kFile) { setVersion(29, 0); }
  int left = -1;
  int reads = 0;
  std::int32_t rdInt32() override
  {
    ++reads;
    if (left >= 0 && left-- == 0)
      throw QeError(eQeObjectImproperlyRead);
    return QeDbCopyFiler::rdInt32();
  }
};

struct Seen
{
  QeDbObjectId block;
  QeGePoint3d position;
  int rows = 0;
  int columns = 0;
  std::vector<std::string> texts;
};

Seen seen(const QeDbTable* table)
{
  Seen s{table->blockTableRecord(), table->position(), table->numRows(), table->numColumns(), {}};
  for (int r = 0; r < s.rows; ++r)
    for (int c = 0; c < s.columns; ++c)
      s.texts.push_back(table->textString(r, c).toUtf8());
  return s;
}

} // namespace

TEST(CorpusTables, RecordsReadBackWholeAndACutOneKeepsTheBlock)
{
  const std::string path = std::string(LUMETRA_CORPUS_DIR) + "/drawings/sample_AC1024.dwg";
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << "corpus missing";
  QeDbDatabasePtr db(testServices().openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  QeDbObjectPtr spaceObject = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbBlockTableRecord> space = QeDbBlockTableRecord::cast(spaceObject.get());
  ASSERT_TRUE(space);
  int tables = 0;
  for (auto it = qedbblock::makeIterator(space.get()); !it->done(); it->step())
  {
    QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForWrite);
    QeDbTablePtr table = QeDbTable::cast(object.get());
    if (!table)
      continue;
    ++tables;
    const Seen before = seen(table.get());
    ASSERT_GT(before.rows, 1);
    ASSERT_FALSE(before.block.isNull());

    CutFiler whole(db.get());
    table->writeDwgFields(&whole);
    whole.rewind();
    table->readDwgFields(&whole);
    const Seen again = seen(table.get());
    EXPECT_EQ(again.texts, before.texts);
    EXPECT_EQ(again.rows, before.rows);

    CutFiler cut(db.get());
    table->writeDwgFields(&cut);
    cut.rewind();
    cut.left = whole.reads / 2;
    EXPECT_NO_THROW(table->readDwgFields(&cut));
    const Seen after = seen(table.get());
    // What the extraction walks stays: the table is the block reference of
    // its grid block, where it was.
    EXPECT_EQ(after.block, before.block);
    EXPECT_TRUE(after.position.isEqualTo(before.position));
    EXPECT_EQ(after.rows, 1);
  }
  EXPECT_EQ(tables, 2);
}

#endif
