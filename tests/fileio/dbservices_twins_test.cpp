#include "DwgLoadSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeStubBTree.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "tests/LongSweeps.h"

#include <filesystem>

namespace
{

// What a drawing and its DXF twin hold the same way: the items of every
// xrecord, the summary information, and the entity lists of the blocks.
class DbServicesTwins : public DwgLoadTest
{
protected:
  static bool corpusPresent()
  {
    return std::filesystem::is_directory(std::string(LUMETRA_CORPUS_DIR) + "/drawings");
  }

  QeDbDatabasePtr load(const std::string& file)
  {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    if (bytes.empty())
      return QeDbDatabasePtr();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0) << file;
    // Files up to R2000 carry their summary in the DWGPROPS xrecord.
    if (db->loadedFileVersion() <= 23)
    {
      EXPECT_EQ(dwgResultOf([&] { readDwgPropsXrecord(db.get()); }), 0) << file;
    }
    return db;
  }

  struct Item
  {
    int code = 0;
    std::string text;           // text, integer or handle value
    std::vector<double> reals;  // doubles and points
  };

  static std::string hex(std::uint64_t value)
  {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
    return buffer;
  }

  // References name the class of the object they reach: objects the
  // writing program made while saving have other handles in the DXF file.
  static std::string targetOf(QeDbDatabase* db, std::uint64_t handle)
  {
    if (handle == 0)
      return "null";
    QeDbObjectPtr target;
    const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(handle));
    if (id.isNull() || id.openObject(target, QeDb::kForRead, true) != 0 || !target)
      return "missing";
    return target->classDescriptor()->className().toUtf8();
  }

  static Item itemOf(QeDbDatabase* db, const QeResBuf* rb)
  {
    Item item;
    item.code = rb->restype();
    switch (groupCodeValueType(item.code))
    {
      case DxfValueType::Name:
      case DxfValueType::String:
      case DxfValueType::LayerName:
      case DxfValueType::Handle:
        item.text = rb->getString().toUtf8();
        break;
      case DxfValueType::Bool:
        item.text = rb->getBool() ? "1" : "0";
        break;
      case DxfValueType::Int8:
        item.text = std::to_string(rb->getInt8());
        break;
      case DxfValueType::Int16:
        item.text = std::to_string(rb->getInt16());
        break;
      case DxfValueType::Int32:
        item.text = std::to_string(rb->getInt32());
        break;
      case DxfValueType::Int64:
        item.text = std::to_string(rb->getInt64());
        break;
      case DxfValueType::Double:
      case DxfValueType::Angle:
        item.reals.push_back(rb->getDouble());
        break;
      case DxfValueType::Point:
      {
        const QeGePoint3d& p = rb->getPoint3d();
        item.reals = {p.x, p.y, p.z};
        break;
      }
      case DxfValueType::BinaryChunk:
      {
        const QeBinaryData& bytes = rb->getBinaryChunk();
        for (std::size_t i = 0; i < bytes.size(); ++i)
          item.text += hex(bytes.data()[i]);
        break;
      }
      case DxfValueType::None:
        break;
      default:
        item.text = targetOf(db, rb->getHandle().value());
        break;
    }
    return item;
  }

  struct Record
  {
    std::uint64_t handle = 0;
    std::string path;
    std::vector<Item> items;
  };

  // Every xrecord with where it sits; each must read without error.
  static std::vector<Record> xrecordsOf(QeDbDatabase* db, const std::string& file)
  {
    std::vector<Record> found;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    {
      const QeDbObjectId id(it.current());
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForRead) != 0 || !object)
        continue;
      auto* xrecord = dynamic_cast<QeDbXrecord*>(object.get());
      if (!xrecord)
        continue;
      int status = 0;
      QeResBufPtr chain = xrecord->rbChain(&status);
      EXPECT_EQ(status, 0) << file << " xrecord " << hex(id.handle().value());
      Record record;
      record.handle = id.handle().value();
      record.path = pathOf(id);
      for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
        record.items.push_back(itemOf(db, rb));
      // Numbered schema entries are known by the schema they name.
      if (record.path.size() >= 2 && record.path.compare(record.path.size() - 2, 2, "/#") == 0 &&
          !record.items.empty())
        record.path += record.items.front().text;
      found.push_back(std::move(record));
    }
    return found;
  }

  // Where an xrecord sits: the keys of the dictionaries above it, and the
  // class of any other owner on the way up.
  static std::string pathOf(const QeDbObjectId& id)
  {
    std::string path;
    QeDbObjectId current = id;
    for (int depth = 0; depth < 32 && !current.isNull(); ++depth)
    {
      QeDbObjectPtr object;
      if (current.openObject(object, QeDb::kForRead) != 0 || !object)
        break;
      const QeDbObjectId owner = object->ownerId();
      QeDbObjectPtr ownerObject;
      if (owner.isNull() || owner.openObject(ownerObject, QeDb::kForRead) != 0 || !ownerObject)
        break;
      if (auto* dictionary = dynamic_cast<QeDbDictionary*>(ownerObject.get()))
      {
        std::string key = dictionary->nameAt(current).toUtf8();
        // Schema entries are numbered anew by every save.
        if (path.empty() && key.find_first_not_of("0123456789") == std::string::npos)
          key = "#";
        path = "/" + key + path;
      }
      else
      {
        // The root dictionary's owner is the database in one file and none
        // in the other.
        if (owner.handle().value() == 0)
          break;
        path = "/<" + ownerObject->classDescriptor()->className().toUtf8() + ">" + path;
      }
      current = owner;
    }
    return path;
  }

  static bool sameReal(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

  static void expectSameItems(const std::vector<Item>& dwg, const std::vector<Item>& dxf, const std::string& where)
  {
    auto list = [](const std::vector<Item>& items) {
      std::string text;
      for (const Item& item : items)
        text += " " + std::to_string(item.code) + "=" + item.text + (item.reals.empty() ? "" : std::to_string(item.reals[0]));
      return text;
    };
    ASSERT_EQ(dwg.size(), dxf.size()) << where << "\n DWG:" << list(dwg) << "\n DXF:" << list(dxf);
    for (std::size_t i = 0; i < dwg.size(); ++i)
    {
      EXPECT_EQ(dwg[i].code, dxf[i].code) << where << " item " << i;
      EXPECT_EQ(dwg[i].text, dxf[i].text) << where << " item " << i << " code " << dwg[i].code;
      ASSERT_EQ(dwg[i].reals.size(), dxf[i].reals.size()) << where << " item " << i;
      for (std::size_t k = 0; k < dwg[i].reals.size(); ++k)
        EXPECT_TRUE(sameReal(dwg[i].reals[k], dxf[i].reals[k]))
          << where << " item " << i << ": " << dwg[i].reals[k] << " vs " << dxf[i].reals[k];
    }
  }

  struct Summary
  {
    std::vector<std::string> texts;
    std::vector<std::pair<std::string, std::string>> custom;
  };

  static Summary summaryOf(QeDbDatabase* db)
  {
    Summary summary;
    QeDbDatabaseSummaryInfoPtr info = summaryInfoCopy(db);
    for (const QeString& text : {info->getTitle(), info->getSubject(), info->getAuthor(), info->getKeywords(),
                                 info->getComments(), info->getLastSavedBy(), info->getRevisionNumber(),
                                 info->getHyperlinkBase()})
      summary.texts.push_back(text.toUtf8());
    for (int i = 0; i < info->customCount(); ++i)
    {
      QeString name, value;
      info->customAt(i, name, value);
      summary.custom.emplace_back(name.toUtf8(), value.toUtf8());
    }
    return summary;
  }
};

// Records whose content the files themselves give differently: the record
// of the save (GUIDs and the saved file's name), and the round-trip data of
// viewports, which the DWG files hold in full and the DXF files cut short
// (their text holds only the shade-plot pair).
bool isFilesOwnDifference(const std::string& path)
{
  return path == "/ACAD_LAST_SAVED_VERSION_INFO" ||
         path == "/<AcDbBlockTable>/<AcDbBlockTableRecord>/<AcDbViewport>/ACAD_XREC_ROUNDTRIP";
}

// Records that only the DWG files hold: previews, and round-trip data the
// DWG writer keeps for objects its DXF output gives in other form or not.
bool mayLackATwin(const std::string& path)
{
  auto endsWith = [&](const std::string& tail) {
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
  };
  return endsWith("THUMBNAIL") || endsWith("/ACAD_XREC_ROUNDTRIP");
}

// Drawing and DXF twin of every release that has both.
const std::pair<const char*, const char*> kTwins[] = {
  {"sample_AC1015.dwg", "sample_AC1015_ascii.dxf"}, {"sample_2000.dwg", "sample_2000_ascii.dxf"},
  {"sample_AC1018.dwg", "sample_AC1018_ascii.dxf"}, {"sample_2004.dwg", "sample_2004_ascii.dxf"},
  {"sample_AC1021.dwg", "sample_AC1021_ascii.dxf"}, {"sample_2007.dwg", "sample_2007_ascii.dxf"},
  {"sample_AC1024.dwg", "sample_AC1024_ascii.dxf"}, {"sample_2010.dwg", "sample_2010_ascii.dxf"},
  {"sample_2013.dwg", "sample_2013_ascii.dxf"}, {"sample_AC1027.dwg", "sample_AC1027_ascii.dxf"},
};

// The twins a sweep compares: four spread over the list in the gate, and the
// first of each release they miss; every one in a long run.
std::vector<std::pair<const char*, const char*>> twinsToSweep()
{
  return lumetraSweepSample(std::vector<std::pair<const char*, const char*>>(std::begin(kTwins), std::end(kTwins)), 4,
                            [](const std::pair<const char*, const char*>& twin) {
                              return lumetraDrawingKind(std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + twin.first);
                            });
}

TEST_F(DbServicesTwins, XrecordsReadAndListTheSameItemsAsTheDxfTwin)
{
  if (!corpusPresent())
    GTEST_SKIP() << "no corpus";
  for (const auto& [dwgFile, dxfFile] : twinsToSweep())
  {
    QeDbDatabasePtr dwg = load(dwgFile);
    QeDbDatabasePtr dxf = load(dxfFile);
    if (!dwg || !dxf)
      continue;
    const auto fromDwg = xrecordsOf(dwg.get(), dwgFile);
    const auto fromDxf = xrecordsOf(dxf.get(), dxfFile);
    EXPECT_FALSE(fromDwg.empty()) << dwgFile;
    // Twins are the records of one handle in the same place, else the
    // records of one place taken in order: what the writing program made
    // while saving has other handles in the DXF file.
    std::vector<bool> taken(fromDxf.size(), false);
    std::vector<std::pair<const Record*, const Record*>> pairs;
    std::vector<const Record*> alone;
    for (const Record& record : fromDwg)
    {
      const Record* twin = nullptr;
      for (std::size_t i = 0; i < fromDxf.size() && !twin; ++i)
        if (!taken[i] && fromDxf[i].handle == record.handle && fromDxf[i].path == record.path)
          twin = &fromDxf[i], taken[i] = true;
      if (twin)
        pairs.emplace_back(&record, twin);
      else
        alone.push_back(&record);
    }
    std::vector<const Record*> unmatched;
    for (const Record* record : alone)
    {
      const Record* twin = nullptr;
      for (std::size_t i = 0; i < fromDxf.size() && !twin; ++i)
        if (!taken[i] && fromDxf[i].path == record->path)
          twin = &fromDxf[i], taken[i] = true;
      if (twin)
        pairs.emplace_back(record, twin);
      else
        unmatched.push_back(record);
    }
    for (const auto& [a, b] : pairs)
      if (!isFilesOwnDifference(a->path))
        expectSameItems(a->items, b->items, std::string(dwgFile) + " xrecord " + hex(a->handle) + " " + a->path);
    std::string lonely;
    for (const Record* record : unmatched)
      if (!mayLackATwin(record->path))
        lonely += "\n  " + hex(record->handle) + " " + record->path;
    for (std::size_t i = 0; i < fromDxf.size(); ++i)
      if (!taken[i] && !mayLackATwin(fromDxf[i].path))
        lonely += "\n  DXF " + hex(fromDxf[i].handle) + " " + fromDxf[i].path;
    EXPECT_EQ(lonely, "") << dwgFile << ": xrecords without a twin";
    EXPECT_GE(pairs.size() * 10, fromDwg.size() * 8) << dwgFile;
  }
}

TEST_F(DbServicesTwins, SummaryInformationEqualsTheDxfTwins)
{
  if (!corpusPresent())
    GTEST_SKIP() << "no corpus";
  for (const auto& [dwgFile, dxfFile] : twinsToSweep())
  {
    QeDbDatabasePtr dwg = load(dwgFile);
    QeDbDatabasePtr dxf = load(dxfFile);
    if (!dwg || !dxf)
      continue;
    const Summary a = summaryOf(dwg.get());
    const Summary b = summaryOf(dxf.get());
    EXPECT_EQ(a.texts, b.texts) << dwgFile;
    EXPECT_EQ(a.custom, b.custom) << dwgFile;
    // Every drawing of the corpus names who saved it last: R2000 files in
    // their DWGPROPS record, later ones in their summary section.
    EXPECT_FALSE(a.texts[5].empty()) << dwgFile;
  }
}

// A DXF file's anonymous blocks ("*D13", "*T19", "*Paper_Space0") keep their
// numbers in the full name only, as the DWG twin's do: the names, full and
// short, are the twin's and the block table's audit finds nothing in either.
TEST_F(DbServicesTwins, BlockRecordsAreNamedAsInTheDwgTwin)
{
  if (!corpusPresent())
    GTEST_SKIP() << "no corpus";
  auto blockNames = [](QeDbDatabase* db, const std::string& file, QeAuditInfo& audit) {
    std::vector<std::string> names;
    QeDbObjectPtr tableObject;
    EXPECT_EQ(db->blockTableId().openObject(tableObject, QeDb::kForRead), 0) << file;
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    if (!table)
      return names;
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); !it->done(); it->step())
    {
      QeDbObjectPtr record;
      if (it->getRecordId().openObject(record, QeDb::kForRead) == 0)
        if (auto* block = dynamic_cast<QeDbBlockTableRecord*>(record.get()))
          names.push_back(block->getName().toUtf8() + " / " + qedbblock::shortName(block).toUtf8());
    }
    std::sort(names.begin(), names.end());
    tableObject->audit(&audit);
    return names;
  };
  auto twins = twinsToSweep();
  twins.emplace_back("sample_2013.dwg", "sample_2013_binary.dxf");
  for (const auto& [dwgFile, dxfFile] : twins)
  {
    QeDbDatabasePtr dwg = load(dwgFile);
    QeDbDatabasePtr dxf = load(dxfFile);
    if (!dwg || !dxf)
      continue;
    QeAuditInfo dwgAudit, dxfAudit;
    const std::vector<std::string> fromDwg = blockNames(dwg.get(), dwgFile, dwgAudit);
    const std::vector<std::string> fromDxf = blockNames(dxf.get(), dxfFile, dxfAudit);
    EXPECT_EQ(fromDxf, fromDwg) << dxfFile;
    EXPECT_NE(std::find(fromDxf.begin(), fromDxf.end(), "*Paper_Space0 / *Paper_Space"), fromDxf.end()) << dxfFile;
    EXPECT_EQ(dwgAudit.errorsFound(), 0) << dwgFile;
    EXPECT_EQ(dxfAudit.errorsFound(), 0) << dxfFile;
  }
}

TEST_F(DbServicesTwins, BlockEntitiesBackwardsAreTheForwardListReversed)
{
  if (!corpusPresent())
    GTEST_SKIP() << "no corpus";
  const char* const files[] = {"sample_R14.dwg",        "sample_AC1014.dwg",       "sample_AC1015.dwg",
                               "sample_AC1018.dwg",     "sample_AC1021.dwg",       "sample_AC1024.dwg",
                               "sample_AC1027.dwg",     "sample_AC1015_ascii.dxf", "sample_AC1027_ascii.dxf",
                               "sample_R12_ascii.dxf"};
  for (const char* file : files)
  {
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    QeDbObjectPtr tableObject;
    ASSERT_EQ(db->blockTableId().openObject(tableObject, QeDb::kForRead), 0) << file;
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    ASSERT_NE(table, nullptr) << file;
    int blocks = 0, entities = 0;
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); !it->done(); it->step())
    {
      QeDbObjectPtr recordObject;
      ASSERT_EQ(it->getRecordId().openObject(recordObject, QeDb::kForRead), 0) << file;
      auto* record = dynamic_cast<QeDbBlockTableRecord*>(recordObject.get());
      ASSERT_NE(record, nullptr) << file;
      for (bool skipErased : {true, false})
      {
        std::vector<QeDbObjectId> forward, backward;
        QeDbBlockEntityIteratorPtr walk = qedbblock::makeIterator(record, true, skipErased);
        for (walk->start(true, skipErased); !walk->done(); walk->step(true, skipErased))
          forward.push_back(walk->objectId());
        for (walk->start(false, skipErased); !walk->done(); walk->step(false, skipErased))
          backward.push_back(walk->objectId());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, backward) << file;
        if (skipErased)
          entities += static_cast<int>(forward.size());
      }
      ++blocks;
    }
    EXPECT_GT(blocks, 1) << file;
    EXPECT_GT(entities, 0) << file;
  }
}

} // namespace
