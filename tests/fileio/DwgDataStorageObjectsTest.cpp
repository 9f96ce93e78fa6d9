// The data-storage store as objects: the "ACDSDATA" section of a DXF file
// read into schemas and records, the records of solids handed to the
// database, the DXF written back, and the section controller's class.

#include "DwgR18TestSupport.h"
#include "dwg_test_util.h"

#include "fileio/dwg/datastorage/QeDsFileController.h"
#include "fileio/dwg/datastorage/QeDsObjects.h"
#include "fileio/dxf/QeDbAsciiDxfFilerImpl.h"

#include <gtest/gtest.h>

#include <string>

using namespace dwg18test;

namespace
{
class DwgDataStorageObjects : public PagedTest
{
protected:
  void SetUp() override { db = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef); }
  void TearDown() override { QeDs::dropStore(db.get()); }

  // Reads every entry of the section text into the database; answers the
  // number of schemas and records read.
  std::pair<int, int> readSection(const std::string& text)
  {
    bytes.assign(text.begin(), text.end());
    stream = QeStreamBufPtr(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
    QeSmartPtr<QeDbAsciiDxfFilerImpl> filer = QeDbAsciiDxfFilerImpl::create(stream.get());
    int schemas = 0, records = 0;
    int code = filer->nextItem();
    while (!filer->atEOF())
    {
      if (code != 0)
      {
        code = filer->nextItem();
        continue;
      }
      const QeString name = filer->rdStringValue();
      if (name == QeString(u"ENDSEC"))
        break;
      QeDs::ObjectPtr object = QeDs::createForDxfName(name);
      if (object)
      {
        object->database = db.get();
        object->readDxf(filer.get());
        (QeDs::Schema::cast(object.get()) ? schemas : records)++;
      }
      // The loader skips what the object left, up to the next entry.
      do
        code = filer->nextItem();
      while (code != 0 && !filer->atEOF());
      if (object)
        object->applyToDatabase();
    }
    return {schemas, records};
  }

  QeDbDatabasePtr db;
  std::vector<uint8_t> bytes;
  QeStreamBufPtr stream;
};

std::string groups(std::initializer_list<std::pair<int, const char*>> list)
{
  std::string out;
  for (const auto& g : list)
    out += std::to_string(g.first) + "\n" + g.second + "\n";
  return out;
}

std::string sectionOf(const std::string& dxf)
{
  // From "ACDSDATA" to the section's end.
  const size_t at = dxf.find("ACDSDATA");
  if (at == std::string::npos)
    return std::string();
  const size_t end = dxf.find("ENDSEC", at);
  std::string body = dxf.substr(at + 8, end == std::string::npos ? std::string::npos : end + 6 - at - 8);
  // Line ends as the text filer reads them.
  std::string clean;
  for (char c : body)
    if (c != '\r')
      clean += c;
  return "0\nSECTION\n2\nACDSDATA" + clean.substr(0) + "\n";
}
} // namespace

TEST_F(DwgDataStorageObjects, CorpusSectionGivesSchemasAndSolidData)
{
  std::vector<uint8_t> file;
  if (!dwgReadFile(dwgCorpusPath("sample_AC1027_ascii.dxf"), file))
    GTEST_SKIP() << "corpus drawing missing";
  const std::string text = sectionOf(std::string(file.begin(), file.end()));
  ASSERT_FALSE(text.empty());
  const auto [schemas, records] = readSection(text);
  EXPECT_EQ(schemas, 6);
  EXPECT_EQ(records, 4);
  QeDs::DatabaseStore& store = QeDs::storeOf(db.get());
  EXPECT_EQ(store.schemas.size(), 6u);
  ASSERT_EQ(store.schemas[1]->name, QeAnsiString("AcDb3DSolid_ASM_Data"));
  ASSERT_EQ(store.schemas[1]->properties.size(), 2u);
  EXPECT_EQ(store.schemas[1]->properties[1].name, QeString(u"ASM_Data"));
  EXPECT_EQ(store.schemas[1]->properties[1].type, 15);
  EXPECT_FALSE(store.schemas[1]->recordEntries.empty());
  // Only the records whose second item is "ASM_Data" reach the database.
  auto bytesOf = [&](uint64_t handle) -> uint64_t {
    auto it = store.recordData.find(handle);
    return it == store.recordData.end() ? 0 : it->second->length();
  };
  EXPECT_EQ(bytesOf(0xD65), 7779u);
  EXPECT_EQ(bytesOf(0xD6A), 7489u);
  EXPECT_EQ(bytesOf(0x22), 0u); // a thumbnail record
  auto it = store.recordData.find(0xD6A);
  ASSERT_NE(it, store.recordData.end());
  char head[15] = {};
  it->second->seek(0, kQeSeekFromStart);
  it->second->readBytes(head, 14);
  EXPECT_EQ(std::string(head), "ACIS BinaryFil");
}

TEST_F(DwgDataStorageObjects, RecordEdgeCases)
{
  // Two records of one handle both stay, in order; a chunk shorter than
  // its count keeps the bytes read; groups after the second item are left.
  const std::string text = groups({{0, "ACDSRECORD"}, {90, "1"}, {2, "AcDbDs::ID"}, {280, "10"}, {320, "1A"},
                                    {2, "ASM_Data"}, {280, "15"}, {94, "8"}, {310, "0102"}, {0, "ACDSRECORD"},
                                    {90, "1"}, {2, "AcDbDs::ID"}, {280, "10"}, {320, "1A"}, {2, "ASM_Data"},
                                    {280, "15"}, {94, "2"}, {310, "0A0B"}, {310, "0C"}, {95, "7"}, {0, "ACDSRECORD"},
                                    {90, "2"}, {2, "Other"}, {280, "13"}, {2, "NotASM"}, {280, "1"}, {291, "1"},
                                    {0, "ENDSEC"}});
  const auto [schemas, records] = readSection(text);
  EXPECT_EQ(schemas, 0);
  EXPECT_EQ(records, 3);
  QeDs::DatabaseStore& store = QeDs::storeOf(db.get());
  ASSERT_EQ(store.recordData.count(0x1A), 2u);
  auto range = store.recordData.equal_range(0x1A);
  EXPECT_EQ(range.first->second->length(), 2u);
  EXPECT_EQ(std::next(range.first)->second->length(), 3u);
}

TEST_F(DwgDataStorageObjects, SchemaReadAndWrittenBack)
{
  const std::string text =
    groups({{0, "ACDSSCHEMA"}, {90, "3"}, {1, "Empty_Schema"}, {0, "ACDSSCHEMA"}, {90, "4"}, {1, "Full"},
            {2, "AcDbDs::ID"}, {280, "10"}, {91, "8"}, {101, "ACDSRECORD"}, {95, "4"}, {90, "2"},
            {2, "AcDbDs::Legacy"}, {280, "1"}, {291, "1"}, {101, "ACDSRECORD"}, {1, "AcDbDs::ID"}, {90, "5"},
            {2, "AcDbDs::HandleAttribute"}, {280, "7"}, {282, "1"}, {0, "ENDSEC"}});
  readSection(text);
  QeDs::DatabaseStore& store = QeDs::storeOf(db.get());
  ASSERT_EQ(store.schemas.size(), 2u);
  EXPECT_EQ(store.schemas[0]->number, 3);
  EXPECT_TRUE(store.schemas[0]->properties.empty());
  EXPECT_TRUE(store.schemas[0]->recordEntries.empty());
  const QeDs::Schema& full = *store.schemas[1];
  ASSERT_EQ(full.properties.size(), 1u);
  EXPECT_EQ(full.properties[0].flags, 8);
  ASSERT_EQ(full.recordEntries.size(), 2u);
  EXPECT_EQ(full.recordEntries[0].number, 4);
  EXPECT_EQ(full.recordEntries[0].value, 2);
  EXPECT_EQ(full.recordEntries[0].item.name, QeString(u"AcDbDs::Legacy"));
  EXPECT_EQ(full.recordEntries[1].number, -1);
  EXPECT_EQ(full.recordEntries[1].name, QeString(u"AcDbDs::ID"));
  EXPECT_EQ(full.recordEntries[1].item.type, 7);

  // Written out and read again, the schema is the same.
  QeMemoryStreamPtr out = QeMemoryStream::createNew();
  {
    QeSmartPtr<QeDbAsciiDxfFilerImpl> writer = QeDbAsciiDxfFilerImpl::create(out.get());
    writer->wrString(0, QeString(u"ACDSSCHEMA"));
    full.writeDxf(writer.get());
    writer->wrString(0, QeString(u"ENDSEC"));
  }
  std::string written(size_t(out->length()), '\0');
  out->seek(0, kQeSeekFromStart);
  out->readBytes(written.data(), written.size());
  QeDs::dropStore(db.get());
  readSection(written);
  QeDs::DatabaseStore& again = QeDs::storeOf(db.get());
  ASSERT_EQ(again.schemas.size(), 1u);
  EXPECT_EQ(again.schemas[0]->name, QeAnsiString("Full"));
  ASSERT_EQ(again.schemas[0]->recordEntries.size(), 2u);
  EXPECT_EQ(again.schemas[0]->recordEntries[1].name, QeString(u"AcDbDs::ID"));
  EXPECT_EQ(again.schemas[0]->recordEntries[1].value, 5);
}

TEST_F(DwgDataStorageObjects, ControllerIsMadeThroughItsClass)
{
  QeDs::FileControllerPtr controller = QeDs::createFileController();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->classDescriptor()->className(), QeString(u"QeDs::FileController"));
  // Without a database or stream there is nothing to read into.
  EXPECT_EQ(dwgErrorCode([&] { controller->load(); }), 5);
  // A second registration is refused; removal makes creation fail with eQeNotInitializedYet.
  EXPECT_EQ(dwgErrorCode([] { QeDs::initFileControllerClass(); }), 312);
  QeDs::uninitFileControllerClass();
  EXPECT_EQ(dwgErrorCode([] { QeDs::createFileController(); }), 254);
  EXPECT_EQ(dwgErrorCode([] { QeDs::uninitFileControllerClass(); }), 254);
  QeDs::initFileControllerClass();
}
