// Loading whole DXF drawings: sections, header, tables, blocks, entities,
// the old-style records, and the faults of damaged input.

#include <gtest/gtest.h>

#include <map>
#include <numbers>

#include <charconv>
#include <list>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/QeDbHeaderRoundTrip.h"
#include "database/core/QeAuditInfo.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/solids/QeDbModelerData.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "kernel/QeStreamBuf.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "geometry/QeGeExtents3d.h"
#include "fileio/dxf/QeDbCommonDxfFilerImpl.h"
#include "fileio/dxf/QeDbDxfPlaceholders.h"
#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "fonts/QeGiDefaultContext.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDatabaseReactor.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFileRecords.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbObjectModel.h"
#include "database/QeDbModule.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/core/QeDimensionInfo.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/entities/QeDbAttribute.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/text/QeDbMText.h"
#include "database/text/QeMTextCodePage.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QePolylineBase.h"
#include "database/entities/QeDbBlockMarkers.h"
#include "database/entities/ole/QeDbOleFrame.h"
#include "database/entities/ole/QeDbVbaProject.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbPolygonMesh.h"
#include "database/entities/simple/QeDbShape.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbObjectModel.h"
#include "../fonts/shx_fixtures.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGePolyline2d.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewStyles.h"
#include "database/layouts/QeDbHyperlink.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/entities/objects/QeDbIndexes.h"
#include "database/entities/objects/QeLyLayerFilters.h"
#include "database/render/QeDbBackground.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/core/QeDbIdMapping.h"
#include "graphics/gi/QeGiMaterial.h"
#include "database/render/QeDbCamera.h"
#include "database/render/QeDbGeoData.h"
#include "database/render/QeDbLight.h"
#include "database/render/QeDbRenderSettings.h"
#include "database/render/QeDbSection.h"
#include "database/render/QeDbSun.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/text/QeDbArcAlignedText.h"
#include "database/text/QeDbRText.h"
#include "database/text/tables/QeDbDataLink.h"
#include "database/text/tables/QeDbTableContent.h"
#include "fileio/QeFileIoModule.h"
#include "fileio/dwg/datastorage/QeDsObjects.h"
#include "fileio/dxf/QeBagFiler.h"
#include "fileio/dxf/QeDbAsciiDxfFilerImpl.h"
#include "fileio/dxf/QeDbBinaryDxfFilerImpl.h"
#include "fileio/dxf/QeDbDxfFilerFactory.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "fileio/dxf/QeDbDxfWriter.h"
#include "kernel/QeError.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"
#include "tests/ThreadCpuTime.h"
#include "tests/LongSweeps.h"
#include "tests/database/core/CoreTestHost.h"

namespace {

class DxfTestHost : public CoreTestHost {
public:
  QeString formatMessageV(int code, va_list args) override {
    std::u16string out;
    QeFormatWideV(out, QeResultMessageText(code), args);
    return QeString(std::u16string_view(out));
  }
  // Files the test wrote, by name (any case).
  QeString locateFile(const QeString& name, QeDbDatabase*, QeFindFileHint) override {
    for (const auto& [file, path] : files)
      if (QeEqualNoCase(name.c_str(), QeString::fromUtf8(file).c_str())) return QeString::fromUtf8(path);
    return QeString();
  }
  std::vector<std::pair<std::string, std::string>> files;
  void warningText(const QeString& text) override { warnings.push_back(text.toUtf8()); }
  // Those that say they cost no object are kept apart as well.
  void loadWarningText(const QeString& text, QeDbWarningLoss loss) override {
    if (loss == QeDbWarningLoss::kNothingLost) harmless.push_back(text.toUtf8());
    warningText(text);
  }
  void warningError(int, const QeError& error) override { warnings.push_back(error.description().toUtf8()); }
  void warningObject(int, int code, const QeDbObjectId&) override { warnings.push_back(std::to_string(code)); }
  QeDbDatabase* newDrawingDatabase(bool, int) override { return new QeDbDatabase(this); }

  bool warned(const std::string& part) const {
    for (const std::string& w : warnings)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::string text;
    for (const std::string& w : warnings) text += w + "\n";
    return text;
  }
  std::vector<std::string> warnings;
  std::vector<std::string> harmless;
};

class DxfTestServices : public QeRxSystemServices {};

// ---------------------------------------------------------------------------
// Fixtures: drawings as lists of groups, written as text or binary DXF.

using Groups = std::vector<std::pair<int, std::string>>;

std::string asText(const Groups& groups) {
  std::string out;
  for (const auto& [code, value] : groups) {
    std::string c = std::to_string(code);
    out += std::string(c.size() < 3 ? 3 - c.size() : 0, ' ') + c + "\r\n" + value + "\r\n";
  }
  return out;
}

void putLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Binary DXF with two-byte codes; values by the type of their code.
std::string asBinary(const Groups& groups) {
  std::string out("AutoCAD Binary DXF\r\n\x1a\0", 22);
  for (const auto& [code, value] : groups) {
    putLe(out, static_cast<std::uint16_t>(code), 2);
    switch (groupCodeValueType(code)) {
      case DxfValueType::Bool: out.push_back(static_cast<char>(std::stoi(value))); break;
      case DxfValueType::Int8:
      case DxfValueType::Int16: putLe(out, static_cast<std::uint16_t>(std::stoi(value)), 2); break;
      case DxfValueType::Int32: putLe(out, static_cast<std::uint32_t>(std::stol(value)), 4); break;
      case DxfValueType::Int64: putLe(out, static_cast<std::uint64_t>(std::stoll(value)), 8); break;
      case DxfValueType::Double:
      case DxfValueType::Angle:
      case DxfValueType::Point: {
        const double d = std::stod(value);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        putLe(out, bits, 8);
        break;
      }
      case DxfValueType::BinaryChunk: {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < value.size(); i += 2)
          bytes.push_back(static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16)));
        out.push_back(static_cast<char>(bytes.size()));
        out += bytes;
        break;
      }
      default:
        out += value;
        out.push_back('\0');
        break;
    }
  }
  return out;
}

Groups section(const char* name, const Groups& body) {
  Groups g = {{0, "SECTION"}, {2, name}};
  g.insert(g.end(), body.begin(), body.end());
  g.push_back({0, "ENDSEC"});
  return g;
}

Groups join(std::initializer_list<Groups> parts) {
  Groups g;
  for (const Groups& p : parts) g.insert(g.end(), p.begin(), p.end());
  return g;
}

Groups header(const char* version, Groups extra = {}) {
  Groups body = {{9, "$ACADVER"}, {1, version}, {9, "$HANDSEED"}, {5, "FFFF"}};
  body.insert(body.end(), extra.begin(), extra.end());
  return section("HEADER", body);
}

// An AC1015 drawing: two spaces with their layouts' block records, one layer
// and whatever the entities section holds.
Groups drawing2000(const Groups& entities, const Groups& headerExtra = {}, const Groups& blocks = {}) {
  Groups tables = section(
      "TABLES",
      {{0, "TABLE"}, {2, "LAYER"}, {5, "2"}, {100, "AcDbSymbolTable"}, {70, "2"},
       {0, "LAYER"}, {5, "10"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"}, {2, "0"},
       {70, "0"}, {62, "7"}, {6, "Continuous"},
       {0, "LAYER"}, {5, "11"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"}, {2, "Walls"},
       {70, "0"}, {62, "1"}, {6, "Continuous"},
       {0, "ENDTAB"},
       {0, "TABLE"}, {2, "BLOCK_RECORD"}, {5, "1"}, {100, "AcDbSymbolTable"}, {70, "2"},
       {0, "BLOCK_RECORD"}, {5, "1F"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
       {2, "*Model_Space"},
       {0, "BLOCK_RECORD"}, {5, "1B"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
       {2, "*Paper_Space"},
       {0, "BLOCK_RECORD"}, {5, "30"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
       {2, "Door"},
       {0, "ENDTAB"}});
  Groups blockSection = {{0, "SECTION"}, {2, "BLOCKS"}};
  auto block = [&](const char* handle, const char* owner, const char* name, const char* endHandle,
                   const Groups& inside) {
    Groups b = {{0, "BLOCK"}, {5, handle}, {330, owner}, {100, "AcDbEntity"}, {8, "0"},
                {100, "AcDbBlockBegin"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, name}};
    b.insert(b.end(), inside.begin(), inside.end());
    Groups e = {{0, "ENDBLK"}, {5, endHandle}, {330, owner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"}};
    b.insert(b.end(), e.begin(), e.end());
    blockSection.insert(blockSection.end(), b.begin(), b.end());
  };
  block("20", "1F", "*Model_Space", "21", {});
  block("1C", "1B", "*Paper_Space", "1D", {});
  block("31", "30", "Door", "32", blocks);
  blockSection.push_back({0, "ENDSEC"});
  return join({header("AC1015", headerExtra), tables, blockSection, section("ENTITIES", entities), {{0, "EOF"}}});
}

// The drawing with `tables` first in its TABLES section.
Groups withTablesFirst(Groups g, const Groups& tables) {
  for (std::size_t i = 0; i < g.size(); ++i)
    if (g[i].first == 2 && g[i].second == "TABLES") {
      g.insert(g.begin() + static_cast<long>(i) + 1, tables.begin(), tables.end());
      break;
    }
  return g;
}

// A font or shape file the test wrote.
void writeFixtureFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Groups line(const char* handle, const char* owner, const char* layer, bool paper = false) {
  Groups g = {{0, "LINE"}};
  if (handle) g.push_back({5, handle});
  if (owner) g.push_back({330, owner});
  g.push_back({100, "AcDbEntity"});
  if (paper) g.push_back({67, "1"});
  g.push_back({8, layer});
  Groups tail = {{100, "AcDbLine"}, {10, "1"}, {20, "2"}, {30, "0"}, {11, "3"}, {21, "4"}, {31, "0"}};
  g.insert(g.end(), tail.begin(), tail.end());
  return g;
}

// The drawing with a block of `name` more at the end of its blocks (its
// base at 5,5; owner Door's record), holding two lines on `layer`.
Groups withSecondBlock(Groups g, const char* name, const char* layer) {
  Groups block = {{0, "BLOCK"}, {5, "60"}, {330, "30"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockBegin"},
                  {2, name}, {70, "0"}, {10, "5"}, {20, "5"}, {30, "0"}, {3, name}};
  block = join({block, line("61", "30", layer), line("62", "30", layer)});
  block.insert(block.end(), {{0, "ENDBLK"}, {5, "63"}, {330, "30"}, {100, "AcDbEntity"}, {8, "0"},
                             {100, "AcDbBlockEnd"}});
  const auto end = std::find(std::find(g.begin(), g.end(), Groups::value_type{2, "BLOCKS"}), g.end(),
                             Groups::value_type{0, "ENDSEC"});
  g.insert(end, block.begin(), block.end());
  return g;
}

class DxfLoaderTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    s_services.attach(new QeRxObjectImpl<DxfTestServices>());
    InitRuntime(s_services.get());
    s_module = QeDwgModule::createModule(QeString(kQeDbModuleName));
    s_module->addRef();
    s_module->startModule();
    qeFileIoInitModule();
  }
  static void TearDownTestSuite() {
    qeFileIoUninitModule();
    s_module->stopModule();
    s_module->release();
    s_module->destroyModule();
    s_module = nullptr;
    UninitRuntime();
    s_services.release();
  }

protected:
  // The entities of model space in their order.
  std::vector<QeDbObjectId> modelSpaceIds() {
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    return qedbBlockImpl(space.get())->entities;
  }

  // Loads the bytes into a new database; the error code, 0 on success.
  int load(const std::string& bytes, QeAuditInfo* audit = nullptr) {
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    if (watcher) db->addReactor(watcher);
    m_bytes.clear();
    return loadInto(bytes, audit);
  }

  // Reads the bytes into the drawing as it is (a new one, or one loaded
  // before); the error code, 0 on success.
  int loadInto(const std::string& bytes, QeAuditInfo* audit = nullptr) {
    m_bytes.push_back(bytes);
    QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(m_bytes.back().data(), m_bytes.back().size());
    lastError.clear();
    try {
      qedxfLoadDatabase(db.get(), stream.get(), audit);
    } catch (const QeError& error) {
      lastError = error.description().toUtf8();
      return static_cast<int>(error.code());
    }
    return 0;
  }

  QeDbHeaderVariables& hdr() { return QeDbDatabase::getImpl(db.get())->m_header; }

  // The entities of a block record: (class name, layer name).
  std::vector<std::pair<std::string, std::string>> entitiesOf(const QeDbObjectId& blockId) {
    std::vector<std::pair<std::string, std::string>> out;
    QeDbObjectPtr record = blockId.openObjectOrThrow(QeDb::kForRead);
    QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record.get());
    if (!impl) return out;
    for (const QeDbObjectId& id : impl->entities) {
      QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
      std::string layer;
      if (auto* entity = dynamic_cast<QeDbEntity*>(object.get())) layer = entity->layer().toUtf8();
      out.emplace_back(object->classDescriptor()->className().toUtf8(), layer);
    }
    return out;
  }

  QeDbObjectId recordIn(QeDbObjectId tableId, const char16_t* name) {
    QeDbObjectPtr table = tableId.openObjectOrThrow(QeDb::kForRead);
    auto* symbols = dynamic_cast<QeDbSymbolTable*>(table.get());
    return symbols ? symbols->getIdAt(QeString(name)) : QeDbObjectId();
  }

  QeDbObjectId blockNamed(const char16_t* name) { return recordIn(db->blockTableId(), name); }

  static bool registered(const char16_t* className) {
    QeRxDictionary* classes = RootClassDictionary();
    return classes && classes->objectByKey(QeString(className));
  }

  DxfTestHost host;
  QeDbDatabasePtr db;
  // A reactor the next load registers before it reads.
  QeDbDatabaseReactor* watcher = nullptr;

  // The description of the error that ended the last load.
  std::string lastError;

private:
  std::list<std::string> m_bytes;
  static QeSmartPtr<QeRxSystemServices> s_services;
  static QeRxModule* s_module;
};

QeSmartPtr<QeRxSystemServices> DxfLoaderTest::s_services;
QeRxModule* DxfLoaderTest::s_module = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// The header variable table

TEST(DxfHeaderTable, HoldsEveryNameOnce) {
  EXPECT_EQ(QeDbDxfLoader::headerEntryCount(), 294);
  struct Case {
    const char16_t* name;
    bool known;
  } cases[] = {
      {u"$ACADVER", true},   {u"$acadver", true},  {u"$LTSCALE  ", true}, {u" $LTSCALE", false},
      {u"$", false},         {u"$ZZZ", false},     {u"$_X", false},       {u"$3DDWFPREC", true},
      {u"$TDUCREATE", true}, {u"$PUCSORGTOP", true}, {u"$CUSTOMPROPERTYTAG", true}, {u"$DIMCLRD", true},
  };
  for (const Case& c : cases) EXPECT_EQ(QeDbDxfLoader::isKnownHeaderVariable(QeString(c.name)), c.known);
}

TEST(DxfVersionText, KnownAndNewerTexts) {
  EXPECT_EQ(QeDbDxfLoader::dwgVersionFromText(QeString(u"AC1009")), 16);
  EXPECT_EQ(QeDbDxfLoader::dwgVersionFromText(QeString(u"AC1015")), 23);
  EXPECT_EQ(QeDbDxfLoader::dwgVersionFromText(QeString(u"AC1027")), 31);
  // Newer files keep the groups of the newest known version.
  EXPECT_EQ(QeDbDxfLoader::dwgVersionFromText(QeString(u"AC1032")), 31);
  EXPECT_EQ(QeDbDxfLoader::dwgVersionFromText(QeString(u"AC9999")), 32766);
}

// A record read again after a seek keeps its first group: the text filer
// reports the position before a pushed-back group.
TEST(DxfTextFilerPosition, SeekBackAfterPushBackRereadsTheGroup) {
  std::string bytes = asText({{0, "INSERT"}, {8, "Walls"}, {2, "Door"}, {0, "EOF"}});
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  QeSmartPtr<QeDbAsciiDxfFilerImpl> filer = QeDbAsciiDxfFilerImpl::create(stream.get());
  ASSERT_EQ(filer->nextItem(), 0);
  ASSERT_EQ(filer->nextItem(), 8);  // not a handle: given back
  filer->pushBackItem();
  const std::int64_t position = filer->tell();
  const std::int64_t line = filer->lineNumber();
  EXPECT_EQ(filer->nextItem(), 8);
  EXPECT_EQ(filer->nextItem(), 2);
  filer->seek(position, kQeSeekFromStart);
  filer->setLineNumber(line);
  ASSERT_EQ(filer->nextItem(), 8);
  EXPECT_EQ(filer->rdStringValue(), QeString(u"Walls"));
  EXPECT_EQ(filer->lineNumber(), 4);
}

// A boolean group keeps the byte the file holds through reading into a
// result buffer, writing one out and copying between filers.
TEST_F(DxfLoaderTest, BoolGroupsKeepTheirByteThroughResultBuffersAndCopies) {
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const Groups groups = {{0, "X"}, {290, "2"}, {291, "200"}, {290, "1"}, {0, "EOF"}};
    std::string bytes = binary ? asBinary(groups) : asText(groups);
    QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
    QeSmartPtr<QeDbCommonDxfFilerImpl> source = qedxfCreateFiler(stream.get());
    QeMemoryStreamPtr out = QeMemoryStream::createNew();
    QeSmartPtr<QeDbCommonDxfFilerImpl> target;
    if (binary)
      target = QeSmartPtr<QeDbCommonDxfFilerImpl>(new QeRxObjectImpl<QeDbBinaryDxfFilerImpl>(), kQeAdoptRef);
    else
      target = QeDbAsciiDxfFilerImpl::create(out.get());
    target->setStream(out.get());
    target->wrString(0, QeString(u"X"));
    ASSERT_EQ(source->nextItem(), 0);
    QeResBufPtr two = source->readRb();
    EXPECT_EQ(two->getBoolByte(), 2);
    target->writeRb(two.get());
    target->copyItem(source.get());
    target->writeRb(source->readRb().get());
    target->wrString(0, QeString(u"EOF"));

    std::string written = binary ? std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) : std::string();
    std::string body(std::size_t(out->length()), '\0');
    out->seek(0, kQeSeekFromStart);
    out->readBytes(body.data(), body.size());
    written += body;
    QeFlatMemStreamPtr back = QeFlatMemStream::createNew(written.data(), written.size());
    QeSmartPtr<QeDbCommonDxfFilerImpl> reader = qedxfCreateFiler(back.get());
    ASSERT_EQ(reader->nextItem(), 0);
    for (const auto& [code, byte] : {std::pair{290, 2}, std::pair{291, 200}, std::pair{290, 1}}) {
      ASSERT_EQ(reader->nextItem(), code);
      EXPECT_EQ(reader->rdBoolByte(), byte) << code;
    }
  }
}

// The binary filer reads what the text filer reads from the twin file:
// strings as they are (carets are a text-form escape), chunks also as hex
// text, and the second Y/Z pair of release-12 extended-data points.
TEST(DxfBinaryFilerTwin, ReadsAsTheTextFilerDoes) {
  // A leading 0 group, as in every file: it tells the binary code width.
  const Groups groups = {{0, "X"}, {1, "a^Jb^ c"}, {310, "0A1B"}, {1011, "1"}, {1021, "2"}, {1031, "3"},
                         {1021, "4"}, {1031, "5"}, {1010, "6"}, {1020, "7"}, {1030, "8"}, {0, "EOF"}};
  std::string bytes = asBinary(groups);
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  QeSmartPtr<QeDbCommonDxfFilerImpl> filer = qedxfCreateFiler(stream.get());
  filer->setDwgVersion(16);
  ASSERT_EQ(filer->nextItem(), 0);
  ASSERT_EQ(filer->nextItem(), 1);
  EXPECT_EQ(filer->rdStringValue(), QeString(u"a^Jb^ c"));
  ASSERT_EQ(filer->nextItem(), 310);
  EXPECT_EQ(filer->rdStringValue(), QeString(u"0A1B"));
  ASSERT_EQ(filer->nextItem(), 1011);
  QeGePoint3d p = filer->rdPoint3d();
  EXPECT_EQ(p, QeGePoint3d(1, 4, 5));
  ASSERT_EQ(filer->nextItem(), 1010);
  p = filer->rdPoint3d();
  EXPECT_EQ(p, QeGePoint3d(6, 7, 8));
  EXPECT_EQ(filer->nextItem(), 0);

  std::string text = asText(groups);
  QeFlatMemStreamPtr textStream = QeFlatMemStream::createNew(text.data(), text.size());
  QeSmartPtr<QeDbCommonDxfFilerImpl> textFiler = qedxfCreateFiler(textStream.get());
  textFiler->setDwgVersion(16);
  textFiler->nextItem();
  textFiler->nextItem();
  EXPECT_EQ(textFiler->rdStringValue(), QeString(u"a\nb^c"));
  textFiler->nextItem();
  EXPECT_EQ(textFiler->rdStringValue(), QeString(u"0A1B"));
  textFiler->nextItem();
  EXPECT_EQ(textFiler->rdPoint3d(), QeGePoint3d(1, 4, 5));
}

// A value handed over as its bytes reads as the text the filer makes of it,
// and an xrecord read from either form stores what it stored from that text
// (same bytes, page and units) in both layouts.
TEST_F(DxfLoaderTest, APlainValueGivesItsBytesAsTheTextItReads) {
  struct PlainCase {
    const char* value;
    bool plainText, plainBinary;
  };
  const PlainCase cases[] = {
      {"Walls", true, true},      {"", true, true},           {"a^Jb", false, true}, {"C:\\dwg\\a", false, false},
      {"\\U+00B1", false, false}, {"\xC4\xE3", false, false}, {"A\x7F", true, true},
  };
  for (const int version : {QeDbVersion::kAC1015, QeDbVersion::kAC1021}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(testing::Message() << version << (binary ? " binary" : " text"));
      Groups groups = {{0, "X"}, {100, "AcDbXrecord"}, {280, "1"}};
      for (const PlainCase& c : cases) groups.push_back({1, c.value});
      groups.push_back({300, "Walls"});
      groups.push_back({40, "1.5"});
      groups.push_back({0, "EOF"});
      std::string bytes = binary ? asBinary(groups) : asText(groups);
      QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
      QeSmartPtr<QeDbCommonDxfFilerImpl> filer = qedxfCreateFiler(stream.get());
      filer->setDwgVersion(version);
      ASSERT_EQ(filer->nextItem(), 0);
      ASSERT_EQ(filer->nextItem(), 100);
      ASSERT_EQ(filer->nextItem(), 280);
      // The record the texts themselves make, as the filer reads them.
      const bool classic = version <= QeDbVersion::kAC1018;
      std::vector<std::uint8_t> made;
      QeDbXrecordIteratorPtr maker = QeDbXrecordIterator::create(made, classic);
      for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(filer->nextItem(), 1);
        std::string_view plain;
        const bool expected = binary ? c.plainBinary : c.plainText;
        ASSERT_EQ(filer->rdPlainTextBytes(plain), expected);
        if (expected) {
          EXPECT_EQ(std::u16string(plain.begin(), plain.end()), std::u16string(filer->rdStringValue().view()));
        }
        maker->impl()->setPosition(made.size());
        maker->impl()->setStringAsRead(1, filer->rdStringAsRead());
      }
      ASSERT_EQ(filer->nextItem(), 300);
      maker->impl()->setPosition(made.size());
      maker->impl()->setString(300, filer->rdStringValue());
      ASSERT_EQ(filer->nextItem(), 40);
      std::string_view number;
      if (binary) {
        EXPECT_FALSE(filer->rdPlainTextBytes(number));  // a real, not text
      }
      maker->impl()->setPosition(made.size());
      maker->impl()->reserve(8);
      maker->impl()->setRestype(40);
      const double value = filer->rdDouble();
      std::memcpy(maker->impl()->curValuePtr(), &value, 8);

      stream->seek(0, kQeSeekFromStart);
      QeSmartPtr<QeDbCommonDxfFilerImpl> in = qedxfCreateFiler(stream.get());
      in->setDwgVersion(version);
      ASSERT_EQ(in->nextItem(), 0);
      QeDbXrecordPtr x = QeDbXrecord::createObject();
      ASSERT_EQ(x->readDxfFields(in.get()), 0);
      ASSERT_EQ(x->isClassicLayout(), classic);
      EXPECT_EQ(x->makeIterator()->impl()->data(), made);
    }
  }
}

// The file filers are classes of their own: a reader can ask a filer what
// it is, and a bag filer finds the common filer above it.
TEST_F(DxfLoaderTest, FileFilersAnswerTheirOwnClasses) {
  const Groups groups = {{0, "EOF"}};
  std::string text = asText(groups);
  std::string binary = asBinary(groups);
  QeFlatMemStreamPtr textStream = QeFlatMemStream::createNew(text.data(), text.size());
  QeFlatMemStreamPtr binaryStream = QeFlatMemStream::createNew(binary.data(), binary.size());
  QeRxClass* common = QeDbCommonDxfFilerImpl::desc();
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(common->parentClass(), QeDbDxfFiler::desc());
  struct FilerCase {
    QeStreamBuf* stream;
    QeRxClass* own;
    QeRxClass* other;
    const char16_t* name;
  };
  const FilerCase cases[] = {
      {textStream.get(), QeDbAsciiDxfFilerImpl::desc(), QeDbBinaryDxfFilerImpl::desc(), u"QeDbAsciiDxfFilerImpl"},
      {binaryStream.get(), QeDbBinaryDxfFilerImpl::desc(), QeDbAsciiDxfFilerImpl::desc(), u"QeDbBinaryDxfFilerImpl"},
  };
  for (const FilerCase& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    ASSERT_NE(c.own, nullptr);
    EXPECT_EQ(c.own->className(), QeString(c.name));
    EXPECT_EQ(c.own->parentClass(), common);
    QeSmartPtr<QeDbCommonDxfFilerImpl> filer = qedxfCreateFiler(c.stream);
    EXPECT_EQ(filer->classDescriptor(), c.own);
    for (QeRxClass* asked : {c.own, common, QeDbDxfFiler::desc()}) {
      QeRxObject* answer = filer->queryProtocol(asked);
      EXPECT_EQ(answer, filer.get());
      if (answer) answer->release();
    }
    EXPECT_EQ(filer->queryProtocol(c.other), nullptr);
  }
  QeRxClass* bag = qedbClassByName(QeString(u"QeBagFiler"));
  ASSERT_NE(bag, nullptr);
  EXPECT_EQ(bag->parentClass(), common);
}

// A writing controller learns of every object an ownership reference names,
// in the order written, from either file filer; pointers, null and erased
// ids are written as handles and not listed. Other controllers are not asked.
TEST_F(DxfLoaderTest, AWritingControllerListsTheObjectsItsFilersOwn) {
  db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
  db->initializeNew(0);
  const QeDbObjectId named = db->namedObjectsDictionaryId(), layers = db->layerTableId();
  const QeDbObjectId blocks = db->blockTableId(), linetypes = db->linetypeTableId();
  QeDbObjectId erased;
  {
    QeDbObjectPtr dictionary = named.openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbXrecord> record = QeDbXrecord::createObject();
    erased = QeDbDictionary::cast(dictionary.get())->putByName(QeString(u"GONE"), record.get());
    record->erase();
  }
  ASSERT_TRUE(erased.isErased());
  struct WrittenRef {
    int code;
    QeDbObjectId id;
    QeDbHandle handle;
  };
  const WrittenRef refs[] = {
      {360, named, named.handle()}, {330, blocks, blocks.handle()},       {350, layers, layers.handle()},
      {340, linetypes, linetypes.handle()}, {360, QeDbObjectId(), QeDbHandle()}, {350, erased, QeDbHandle()},
  };
  QeSmartPtr<QeDbDxfWriter> writer = QeDbDxfWriter::createWriter();
  EXPECT_EQ(QeDbDxfWriterPtr::query(writer.get()).get(), writer.get());
  EXPECT_TRUE(QeDbDxfWriterPtr::query(nullptr).isNull());
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    QeMemoryStreamPtr out = QeMemoryStream::createNew(), expected = QeMemoryStream::createNew();
    auto make = [&](QeStreamBuf* stream) -> QeSmartPtr<QeDbCommonDxfFilerImpl> {
      QeSmartPtr<QeDbCommonDxfFilerImpl> made;
      if (binary)
        made = QeSmartPtr<QeDbCommonDxfFilerImpl>(new QeRxObjectImpl<QeDbBinaryDxfFilerImpl>(), kQeAdoptRef);
      else
        made = QeDbAsciiDxfFilerImpl::create(stream);
      made->setStream(stream);
      return made;
    };
    QeSmartPtr<QeDbCommonDxfFilerImpl> filer = make(out.get()), plain = make(expected.get());
    filer->setController(writer.get());
    for (const WrittenRef& ref : refs) {
      filer->wrObjectId(ref.code, ref.id);
      plain->wrHandle(ref.code, ref.handle);
    }
    EXPECT_EQ(writer->takeOwnedObjects(), (std::vector<QeDbObjectId>{named, layers}));
    EXPECT_TRUE(writer->ownedObjects().empty());
    auto bytesOf = [](QeStreamBuf* stream) {
      std::string bytes(stream->tell(), '\0');
      stream->seek(0, kQeSeekFromStart);
      stream->readBytes(bytes.data(), bytes.size());
      return bytes;
    };
    EXPECT_EQ(bytesOf(out.get()), bytesOf(expected.get()));
    // A reading controller is no writer: the same references list nothing.
    QeSmartPtr<QeDbDxfLoader> loader = QeDbDxfLoader::createLoader(filer.get());
    EXPECT_TRUE(QeDbDxfWriterPtr::query(loader.get()).isNull());
    filer->setController(loader.get());
    filer->wrObjectId(360, named);
    filer->setController(nullptr);
    filer->wrObjectId(360, named);
    EXPECT_TRUE(writer->ownedObjects().empty());
  }
}

// ---------------------------------------------------------------------------
// Whole drawings

TEST_F(DxfLoaderTest, Release2000DrawingInTextAndBinary) {
  const Groups groups = drawing2000(join({line("40", "1F", "Walls"), line("41", "1B", "0")}),
                                    {{9, "$LTSCALE"}, {40, "2.5"}, {9, "$INSBASE"}, {10, "1"}, {20, "2"}, {30, "3"}});
  for (const std::string& bytes : {asText(groups), asBinary(groups)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    EXPECT_EQ(db->originalFileVersion(), 23);
    EXPECT_DOUBLE_EQ(hdr().m_LTSCALE, 2.5);
    EXPECT_DOUBLE_EQ(hdr().m_INSBASE.y, 2.0);
    EXPECT_FALSE(recordIn(db->layerTableId(), u"Walls").isNull());
    const auto model = entitiesOf(db->modelSpaceId());
    const auto paper = entitiesOf(db->paperSpaceId());
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model[0].second, "Walls");
    ASSERT_EQ(paper.size(), 1u);
    // The handle seed of the file is kept.
    EXPECT_EQ(db->storedHandseed().value(), 0xFFFFu);
  }
}

// Entities without owner groups go to paper space when group 67 says so.
TEST_F(DxfLoaderTest, EntityWithoutOwnerUsesPaperSpaceFlag) {
  ASSERT_EQ(load(asText(drawing2000(join({line("40", nullptr, "Walls", true), line("41", nullptr, "0")})))), 0)
      << host.all();
  EXPECT_EQ(entitiesOf(db->paperSpaceId()).size(), 1u);
  EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
  EXPECT_FALSE(host.warned("Invalid owner")) << host.all();
}

// A polyline of width 2 along the x axis reaches one unit to either side:
// its extents say so, for the lightweight form and the release-12 form.
TEST_F(DxfLoaderTest, AWidePolylinesExtentsTakeInItsWidth) {
  const char* const drawings[] = {
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n5\n2A\n"
      "100\nAcDbEntity\n8\n0\n100\nAcDbPolyline\n90\n2\n70\n0\n43\n2.0\n10\n0\n20\n0\n10\n10\n20\n0\n0\nENDSEC\n"
      "0\nEOF\n",
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\n0\n66\n1\n"
      "10\n0\n20\n0\n30\n0\n40\n2\n41\n2\n0\nVERTEX\n8\n0\n10\n0\n20\n0\n30\n0\n0\nVERTEX\n8\n0\n10\n10\n20\n0\n"
      "30\n0\n0\nSEQEND\n8\n0\n0\nENDSEC\n0\nEOF\n",
  };
  for (const char* drawing : drawings) {
    ASSERT_EQ(load(drawing), 0) << host.all();
    QeDbObjectPtr record = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    ASSERT_EQ(qedbBlockImpl(record.get())->entities.size(), 1u);
    QeDbObjectPtr object = (*qedbBlockImpl(record.get())->entities.begin()).openObjectOrThrow(QeDb::kForRead);
    SCOPED_TRACE(object->classDescriptor()->className().toUtf8());
    QeGeExtents3d extents;
    ASSERT_EQ(dynamic_cast<QeDbEntity*>(object.get())->getGeomExtents(extents), 0);
    EXPECT_TRUE(extents.minPoint().isEqualTo(QeGePoint3d(0, -1, 0))) << extents.minPoint().y;
    EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(10, 1, 0))) << extents.maxPoint().y;
  }
}

// A text's second part may be left out with its marker when it holds
// nothing (some writers do); left out with its groups in the first part, the
// part is read from there, as a record without markers is.
TEST_F(DxfLoaderTest, ATextWithoutItsEmptySecondPartReadsWithoutAWarning) {
  const struct {
    const char* name;
    Groups after;
    bool warned;
    int vertical;
  } cases[] = {
      {"empty second part left out", {}, false, 0},
      {"second part's groups in the first", {{72, "1"}, {11, "5"}, {21, "6"}, {31, "0"}, {73, "2"}}, false, 2},
      {"after many groups of no part",
       {{90, "0"}, {91, "0"}, {92, "0"}, {93, "0"}, {94, "0"}, {95, "0"}, {96, "0"}, {97, "0"}, {73, "2"}}, false, 2},
      {"second part with its marker", {{100, "AcDbText"}, {73, "2"}}, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groups text = {{0, "TEXT"}, {5, "2B"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "1"}, {20, "2"},
                   {30, "0"},   {40, "2.5"}, {1, "ABC"}};
    text.insert(text.end(), c.after.begin(), c.after.end());
    host.warnings.clear();
    ASSERT_EQ(load(asText(drawing2000(text))), 0) << host.all();
    EXPECT_EQ(host.warned("(2B): no subclass marker"), c.warned) << host.all();
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    ASSERT_EQ(qedbBlockImpl(space.get())->entities.size(), 1u) << host.all();
    QeDbObjectPtr object = qedbBlockImpl(space.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
    auto* read = dynamic_cast<QeDbText*>(object.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->textString().toUtf8(), "ABC");
    EXPECT_EQ(static_cast<int>(read->verticalMode()), c.vertical);
  }
}

// A record whose markers stop short: the part left out is read from the
// groups the part before it left, as a record without markers is; where a
// code of the part before stands among them the load says the part was read
// all the same and may be wrong.
TEST_F(DxfLoaderTest, ARecordWhoseMarkersStopShortReadsTheRestOfItsGroups) {
  const struct {
    const char* name;
    Groups record;
    bool warned;
    double start;
    double end;
  } cases[] = {
      {"arc without its own marker",
       {{0, "ARC"}, {5, "2C"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbCircle"}, {10, "1"}, {20, "2"}, {30, "0"},
        {40, "3"}, {50, "90"}, {51, "180"}},
       false, 90, 180},
      {"arc whose angles stand among the circle's groups",
       {{0, "ARC"}, {5, "2C"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbCircle"}, {10, "1"}, {20, "2"}, {30, "0"},
        {50, "90"}, {40, "3"}, {51, "180"}},
       true, 90, 180},
      {"arc with its marker",
       {{0, "ARC"}, {5, "2C"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbCircle"}, {10, "1"}, {20, "2"}, {30, "0"},
        {40, "3"}, {100, "AcDbArc"}, {50, "90"}, {51, "180"}},
       false, 90, 180},
  };
  for (const bool binary : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (binary ? " binary" : " text"));
      host.warnings.clear();
      const Groups file = drawing2000(c.record);
      ASSERT_EQ(load(binary ? asBinary(file) : asText(file)), 0) << host.all();
      EXPECT_EQ(host.warned("(2C): no subclass marker"), c.warned) << host.all();
      if (c.warned) {
        EXPECT_TRUE(host.warned("(2C): no subclass marker AcDbArc, its data is read without it and may be wrong"))
            << host.all();
      }
      QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      ASSERT_EQ(qedbBlockImpl(space.get())->entities.size(), 1u) << host.all();
      QeDbObjectPtr object = qedbBlockImpl(space.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
      auto* arc = dynamic_cast<QeDbArc*>(object.get());
      ASSERT_NE(arc, nullptr);
      EXPECT_DOUBLE_EQ(arc->radius(), 3.0);
      EXPECT_NEAR(arc->startAngle(), c.start * std::numbers::pi / 180, 1e-12);
      EXPECT_NEAR(arc->endAngle(), c.end * std::numbers::pi / 180, 1e-12);
    }
}

// A modeler entity whose "AcDbModelerGeometry" marker a writer left out: its
// body's groups stand among the entity's, and are read as the marked body
// when nothing else stands there; otherwise the load says the body is lost.
// Text and binary files of one record give one body.
TEST_F(DxfLoaderTest, AModelerBodyWithoutItsMarkerIsReadOrSaidLost) {
  Groups sat = {{70, "1"}};
  for (std::string line : {"400 0 1 0", "body $-1 $-1 $-1 $-1 #", "End-of-ACIS-data"}) {
    qedbMirrorSat(reinterpret_cast<std::uint8_t*>(line.data()), line.size());
    sat.push_back({1, line});
  }
  const Groups marker = {{100, "AcDbModelerGeometry"}};
  const Groups solidPart = {{100, "AcDb3dSolid"}, {350, "0"}};
  const struct {
    const char* name;
    const char* kind;
    const char* version;
    Groups body;
    bool read;
  } cases[] = {
      {"solid with its marker", "3DSOLID", "AC1021", join({marker, sat, solidPart}), true},
      {"solid without it, before the solid's part", "3DSOLID", "AC1021", join({sat, solidPart}), true},
      {"region without it, the record's last part", "REGION", "AC1015", sat, true},
      {"an entity group after the body", "3DSOLID", "AC1021", join({sat, {{62, "1"}}, solidPart}), false},
      {"a group of no part among the body's", "REGION", "AC1015", join({{{70, "1"}, {40, "2"}}, sat}), false},
  };
  // What the marked record's body reads as.
  std::vector<std::uint8_t> marked;
  for (const bool binary : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (binary ? " binary" : " text"));
      host.warnings.clear();
      Groups file = drawing2000(join({{{0, c.kind}, {5, "2C"}, {100, "AcDbEntity"}, {8, "0"}}, c.body}));
      for (auto& g : file) {
        if (g.first == 1 && g.second == "AC1015") g.second = c.version;
        // A text file writes a caret of the mirrored lines as "^ " ("^\" would be a control character).
        if (g.first == 1 && !binary)
          for (std::size_t at = g.second.find('^'); at != std::string::npos; at = g.second.find('^', at + 2))
            g.second.insert(at + 1, " ");
      }
      ASSERT_EQ(load(binary ? asBinary(file) : asText(file)), 0) << host.all();
      EXPECT_EQ(host.warned("(2C): no subclass marker"), !c.read) << host.all();
      QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      ASSERT_EQ(qedbBlockImpl(space.get())->entities.size(), 1u) << host.all();
      QeDbObjectPtr object = qedbBlockImpl(space.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
      auto* entity = dynamic_cast<QeDbModelerEntity*>(object.get());
      ASSERT_NE(entity, nullptr);
      std::vector<std::uint8_t> bytes;
      if (QeModelerGeometry* modeler = entity->modelerImpl()->modeler.get()) {
        QeMemoryStreamPtr out = QeMemoryStream::createNew();
        if (modeler->out(out.get(), QeAcisWord::kSat, true) == 0) {
          bytes.resize(static_cast<std::size_t>(out->length()));
          out->rewind();
          out->readBytes(bytes.data(), bytes.size());
        }
      }
      if (marked.empty()) marked = bytes;
      ASSERT_FALSE(marked.empty());
      if (c.read) {
        EXPECT_EQ(bytes, marked);
      } else {
        EXPECT_TRUE(bytes.empty());
      }
    }
  }
}

TEST_F(DxfLoaderTest, Release12DrawingWithoutTablesGetsStandardRecords) {
  const Groups r12 = join({section("ENTITIES",
                                   {{0, "LINE"}, {8, "A"}, {67, "1"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                                    {0, "LINE"}, {8, "B"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}),
                           {{0, "EOF"}}});
  ASSERT_EQ(load(asText(r12)), 0) << host.all();
  EXPECT_EQ(db->originalFileVersion(), 16);
  EXPECT_FALSE(recordIn(db->layerTableId(), u"0").isNull());
  EXPECT_FALSE(recordIn(db->textStyleTableId(), u"Standard").isNull());
  EXPECT_FALSE(recordIn(db->linetypeTableId(), u"Continuous").isNull());
  EXPECT_FALSE(recordIn(db->regAppTableId(), u"ACAD").isNull());
  // The dimension style writes its texts in the standard style.
  const QeDbObjectId dimStyle = recordIn(db->dimStyleTableId(), u"Standard");
  ASSERT_FALSE(dimStyle.isNull());
  QeDbObjectPtr style = dimStyle.openObjectOrThrow(QeDb::kForRead);
  ASSERT_NE(qedbDimStyle(style.get()), nullptr);
  EXPECT_EQ(qedbDimStyle(style.get())->dimStyleImpl()->m_DIMTXSTY, recordIn(db->textStyleTableId(), u"Standard"));
  const auto paper = entitiesOf(db->paperSpaceId());
  const auto model = entitiesOf(db->modelSpaceId());
  ASSERT_EQ(paper.size(), 1u);
  EXPECT_EQ(paper[0].second, "A");
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(model[0].second, "B");
}

// A handle used by two records: both objects stay, the second on a new handle.
// The file's references to the handle reach the first record's object, so
// what the file meant for the second may be attached to the first: the
// warning says objects may be missing.
TEST_F(DxfLoaderTest, ReusedHandleMakesASecondObject) {
  Groups g = drawing2000(join({line("40", "1F", "Walls"), line("40", "1F", "0")}));
  g.pop_back();
  const Groups objects = section("OBJECTS", {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"},
                                             {281, "1"}, {3, "THE_LINE"}, {350, "40"}});
  g.insert(g.end(), objects.begin(), objects.end());
  g.push_back({0, "EOF"});
  ASSERT_EQ(load(asText(g)), 0) << host.all();
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  const std::vector<QeDbObjectId> lines = qedbBlockImpl(space.get())->entities;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(entitiesOf(db->modelSpaceId()), (std::vector<std::pair<std::string, std::string>>{
                                                {"AcDbLine", "Walls"}, {"AcDbLine", "0"}}));
  EXPECT_EQ(lines[0].handle(), QeDbHandle::fromString(QeString(u"40")));
  EXPECT_NE(lines[1].handle(), QeDbHandle::fromString(QeString(u"40")));
  QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(root.get());
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->getIdAt(QeString(u"THE_LINE")), lines[0]);
  EXPECT_TRUE(host.warned("handle used twice, given a new one")) << host.all();
  for (const std::string& harmless : host.harmless) EXPECT_EQ(harmless.find("used twice"), std::string::npos);
}

// A handle that is not hexadecimal is reported with its text and line, in
// both forms of the file; the record stays, on a new handle of its own.
TEST_F(DxfLoaderTest, MalformedHandleIsReportedNotTakenForNull) {
  const Groups g = drawing2000(join({line("12G4", "1F", "Walls"), line("0", "1F", "0")}));
  for (const std::string& bytes : {asText(g), asBinary(g)}) {
    host.warnings.clear();
    ASSERT_EQ(load(bytes), 0) << host.all();
    const auto model = entitiesOf(db->modelSpaceId());
    ASSERT_EQ(model.size(), 2u);
    EXPECT_EQ(model[0].second, "Walls");
    EXPECT_TRUE(host.warned("Handle \"12G4\"")) << host.all();
    // "0" is a real null handle: a new one silently.
    EXPECT_FALSE(host.warned("Handle \"0\"")) << host.all();
  }
}

// The header names its code page; a name that is none leaves the drawing's
// code page as it was rather than a number no table has.
TEST_F(DxfLoaderTest, HeaderCodePageByName) {
  struct Case {
    const char* name;
    int id;
  } cases[] = {{"ANSI_1251", 29}, {"iso8859-5", 6}, {"Mac-Roman", 23}, {"ANSI_9999", 30}};
  for (const Case& c : cases) {
    ASSERT_EQ(load(asText(drawing2000({}, {{9, "$DWGCODEPAGE"}, {3, c.name}}))), 0) << host.all();
    EXPECT_EQ(db->getDWGCODEPAGE(), c.id) << c.name;
  }
}

namespace {
// Tag and text of each attribute of the first entity of model space (none
// when that is not a block reference).
std::vector<std::pair<std::string, std::u16string>> firstReferenceAttributes(QeDbDatabase* db) {
  std::vector<std::pair<std::string, std::u16string>> out;
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  const std::vector<QeDbObjectId>& entities = qedbBlockImpl(space.get())->entities;
  if (entities.empty()) return out;
  QeDbObjectPtr reference = entities[0].openObjectOrThrow(QeDb::kForRead);
  auto* insertObject = dynamic_cast<QeDbBlockReference*>(reference.get());
  if (!insertObject) return out;
  for (QeDbObjectIteratorPtr it = insertObject->attributeIterator(); !it->done(); it->step()) {
    QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForRead);
    if (auto* attribute = dynamic_cast<QeDbAttribute*>(object.get()))
      out.emplace_back(attribute->tag().toUtf8(), attribute->textString().c_str());
  }
  return out;
}
}  // namespace

// An attribute's 8-bit value reads in the code page the header names, the
// double-byte Korean pages included.
TEST_F(DxfLoaderTest, AttributeValueReadsInTheHeadersCodePage) {
  if (!registered(u"AcDbAttribute")) GTEST_SKIP() << "no attributes";
  struct Case {
    const char* codePage;
    const char* value;
    std::u16string text;
  } cases[] = {{"ANSI_1361", "A\x88\x61" "B\xe0\x31\xd9\x31", u"A\uac00B\u4f3d\u3000"},
               {"ANSI_949", "A\xb0\xa1" "B", u"A\uac00B"},
               {"ANSI_1361", "C\x84\x41", u"C\\M+48441"}};
  for (const Case& c : cases) {
    const Groups insert = {{0, "INSERT"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                           {100, "AcDbBlockReference"}, {66, "1"}, {2, "Door"}, {10, "0"}, {20, "0"}, {30, "0"},
                           {0, "ATTRIB"}, {5, "51"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"},
                           {100, "AcDbText"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, c.value},
                           {100, "AcDbAttribute"}, {2, "TAG"}, {70, "0"},
                           {0, "SEQEND"}, {5, "52"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}};
    const Groups g = drawing2000(insert, {{9, "$DWGCODEPAGE"}, {3, c.codePage}});
    for (const std::string& bytes : {asText(g), asBinary(g)}) {
      SCOPED_TRACE(c.codePage);
      ASSERT_EQ(load(bytes), 0) << host.all();
      EXPECT_EQ(firstReferenceAttributes(db.get()), (std::vector<std::pair<std::string, std::u16string>>{
                                                         {"TAG", c.text}}))
          << host.all();
    }
  }
}

// A sequence end that repeats its reference's properties is left to be made
// when first opened; one with properties of its own is kept as read. Either
// way its id, handle, owner and properties are the file's.
TEST_F(DxfLoaderTest, ASequenceEndIsMadeWhenOpenedWithThePropertiesItWasReadWith) {
  if (!registered(u"AcDbSequenceEnd")) GTEST_SKIP() << "no sequence ends";
  struct Case {
    const char* name;
    Groups own;  // the sequence end's groups after its subclass marker
    bool waits;
    const char* layer;
    std::uint16_t colorIndex;
  } cases[] = {{"the reference's", {{8, "Walls"}}, true, "Walls", 256},
               {"another layer", {{8, "0"}}, false, "0", 256},
               {"a colour of its own", {{8, "Walls"}, {62, "3"}}, false, "Walls", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Groups insert = {{0, "INSERT"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "Walls"},
                     {100, "AcDbBlockReference"}, {66, "1"}, {2, "Door"}, {10, "0"}, {20, "0"}, {30, "0"},
                     {0, "ATTRIB"}, {5, "51"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"},
                     {100, "AcDbText"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "D1"},
                     {100, "AcDbAttribute"}, {2, "TAG"}, {70, "0"},
                     {0, "SEQEND"}, {5, "52"}, {330, "50"}, {100, "AcDbEntity"}};
    insert.insert(insert.end(), c.own.begin(), c.own.end());
    ASSERT_EQ(load(asText(drawing2000(insert))), 0) << host.all();
    const QeDbObjectId referenceId = modelSpaceIds().at(0);
    QeDbObjectId endId;
    {
      QeDbObjectPtr object = referenceId.openObjectOrThrow(QeDb::kForRead);
      endId = QeDbBlockReference::cast(object.get())->sequenceEndId();
    }
    ASSERT_NE(endId.stub(), nullptr);
    EXPECT_EQ(endId.stub()->object() == nullptr, c.waits);
    EXPECT_TRUE(endId.isValid());
    EXPECT_FALSE(endId.isErased());
    EXPECT_EQ(db->objectIdOfHandle(endId.handle(), false), endId);
    EXPECT_EQ(endId.handle(), QeDbHandle(0x52));

    // The reference changes its layer alone: the sequence end keeps its own.
    {
      QeDbObjectPtr object = referenceId.openObjectOrThrow(QeDb::kForWrite);
      ASSERT_EQ(QeDbBlockReference::cast(object.get())->setLayerByName(QeString(u"0"), false), 0);
    }
    {
      QeDbObjectPtr object = endId.openObjectOrThrow(QeDb::kForRead);
      QeDbSequenceEnd* end = QeDbSequenceEnd::cast(object.get()).get();
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end->ownerId(), referenceId);
      EXPECT_EQ(end->layer().toUtf8(), c.layer);
      EXPECT_EQ(end->colorIndex(), c.colorIndex);
      EXPECT_EQ(end->objectId(), endId);
    }
  }

  // Opened first, a waiting sequence end takes the properties of its
  // reference as the file gave them.
  const Groups insert = {{0, "INSERT"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "Walls"}, {62, "5"},
                         {100, "AcDbBlockReference"}, {66, "1"}, {2, "Door"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {0, "SEQEND"}, {5, "52"}, {330, "50"}, {100, "AcDbEntity"}, {8, "Walls"}, {62, "5"}};
  ASSERT_EQ(load(asText(drawing2000(insert))), 0) << host.all();
  QeDbObjectPtr object = db->objectIdOfHandle(QeDbHandle(0x52), false).openObjectOrThrow(QeDb::kForRead);
  QeDbSequenceEnd* end = QeDbSequenceEnd::cast(object.get()).get();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->layer().toUtf8(), "Walls");
  EXPECT_EQ(end->colorIndex(), 5);
  EXPECT_EQ(end->ownerId(), modelSpaceIds().at(0));
}

// Up to R2004 a big font's text is that font's bytes read in the drawing's
// code page; decoded again, the bytes the file held count, so an escape
// written for a character stays that character.
TEST_F(DxfLoaderTest, ABigFontsTextIsDecodedAgainFromTheFilesOwnBytes) {
  if (!registered(u"AcDbAttribute")) GTEST_SKIP() << "no attributes";
  const auto styleTable = [](bool markers, const char* bigFont) {
    Groups table = {{0, "TABLE"}, {2, "STYLE"}};
    if (markers) table.insert(table.end(), {{5, "3"}, {100, "AcDbSymbolTable"}});
    table.push_back({70, "1"});
    table.push_back({0, "STYLE"});
    if (markers) table.insert(table.end(), {{5, "50"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"}});
    table.insert(table.end(), {{2, "CN"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"},
                               {3, "txt.shx"}, {4, bigFont}, {0, "ENDTAB"}});
    return table;
  };
  const struct {
    const char* name;
    bool release12;
    bool carets;  // the value holds a caret escape (text form only)
    std::string value;
    std::u16string text;
  } cases[] = {
      {"escapes of both pages", false, false, "\\U+4E2D\\U+6587 \\U+00D825", u"\u4E2D\u6587 \u00D825"},
      {"escape of a sign", false, false, "\\U+00B10.5", u"\u00B10.5"},
      {"escape inside", false, false, "50\\U+00B0C", u"50\u00B0C"},
      {"escape, then the font's bytes", false, false, "\\U+00B1\xD6\xD0", u"\u00B1\u4E2D"},
      {"the font's bytes", false, false, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
      {"the font's bytes beside a caret", false, true, "A^ B\xD6\xD0", u"A^B\u4E2D"},
      {"release 12, escape", true, false, "\\U+00D825", u"\u00D825"},
      {"release 12, the font's bytes", true, false, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Groups text = {{0, "TEXT"}, {5, "60"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"},
                         {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, c.value}, {7, "CN"}, {100, "AcDbText"}};
    const Groups insert = {{0, "INSERT"}, {5, "51"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                           {100, "AcDbBlockReference"}, {66, "1"}, {2, "Door"}, {10, "0"}, {20, "0"}, {30, "0"},
                           {0, "ATTRIB"}, {5, "52"}, {330, "51"}, {100, "AcDbEntity"}, {8, "0"},
                           {100, "AcDbText"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, c.value}, {7, "CN"},
                           {100, "AcDbAttribute"}, {2, "TAG"}, {70, "0"},
                           {0, "SEQEND"}, {5, "53"}, {330, "51"}, {100, "AcDbEntity"}, {8, "0"}};
    const Groups codePage = {{9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}};
    Groups g;
    if (c.release12) {
      Groups header = {{9, "$ACADVER"}, {1, "AC1009"}};
      header.insert(header.end(), codePage.begin(), codePage.end());
      g = join({section("HEADER", header), section("TABLES", styleTable(false, "bigfont.shx")),
                section("ENTITIES", {{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"},
                                     {1, c.value}, {7, "CN"}}),
                {{0, "EOF"}}});
    } else {
      g = drawing2000(join({insert, text}), codePage);
      const auto tables = std::find(g.begin(), g.end(), Groups::value_type{2, "TABLES"});
      const Groups styles = styleTable(true, "gbcbig.shx");
      g.insert(tables + 1, styles.begin(), styles.end());
    }
    std::vector<std::string> forms = {asText(g)};
    if (!c.carets && !c.release12) forms.push_back(asBinary(g));
    for (const std::string& bytes : forms) {
      SCOPED_TRACE(&bytes == &forms.front() ? "text" : "binary");
      ASSERT_EQ(load(bytes), 0) << host.all();
      QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      const std::vector<QeDbObjectId>& entities = qedbBlockImpl(space.get())->entities;
      ASSERT_FALSE(entities.empty());
      QeDbObjectPtr last = entities.back().openObjectOrThrow(QeDb::kForRead);
      auto* loose = dynamic_cast<QeDbText*>(last.get());
      ASSERT_NE(loose, nullptr);
      EXPECT_EQ(std::u16string(loose->textString().view()), c.text);
      if (!c.release12) {
        EXPECT_EQ(firstReferenceAttributes(db.get()),
                  (std::vector<std::pair<std::string, std::u16string>>{{"TAG", c.text}}));
      }
    }
  }
}

// A strike-through string kept aside for an older file comes back as the
// 8-bit text the record held, so a big font decodes it again from the
// record's own bytes, as it does the text's.
TEST_F(DxfLoaderTest, AStrikeThroughStringIsDecodedAgainFromItsRecordsBytes) {
  const auto weightedSum = [](const std::string& bytes) {
    double sum = 0.0;
    for (std::size_t i = 0; i < bytes.size(); ++i) sum += static_cast<signed char>(bytes[i]) * double(i + 1);
    return sum;
  };
  const struct {
    const char* name;
    const char* bigFont;
    std::string shown, full;
    bool changed;  // the text no longer matches the record's checksum
    std::u16string text;
  } cases[] = {
      {"escape under a big font", "gbcbig.shx", "\\U+00B1AB", "\\U+00B1A%%kB", false, u"\u00B1A%%kB"},
      {"the font's bytes", "gbcbig.shx", "\xD6\xD0" "AB", "\xD6\xD0" "A%%kB", false, u"\u4E2DA%%kB"},
      {"escape, no big font", "", "\\U+00B1AB", "\\U+00B1A%%kB", false, u"\u00B1A%%kB"},
      {"changed since", "gbcbig.shx", "\\U+00B1AB", "\\U+00B1A%%kB", true, u"\u00B1AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = c.changed ? c.shown.substr(0, c.shown.size() - 1) + "C" : c.shown;
    const Groups text = {{0, "TEXT"}, {5, "60"}, {330, "1F"}, {102, "{ACAD_XDICTIONARY"}, {360, "61"}, {102, "}"},
                         {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {40, "1"}, {1, shown}, {7, "CN"}, {100, "AcDbText"}};
    Groups g = drawing2000(text, {{9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}});
    const Groups styles = {{0, "TABLE"}, {2, "STYLE"}, {5, "3"}, {100, "AcDbSymbolTable"}, {70, "1"},
                           {0, "STYLE"}, {5, "50"}, {100, "AcDbSymbolTableRecord"},
                           {100, "AcDbTextStyleTableRecord"}, {2, "CN"}, {70, "0"}, {40, "0"}, {41, "1"},
                           {50, "0"}, {71, "0"}, {42, "2.5"}, {3, "txt.shx"}, {4, c.bigFont}, {0, "ENDTAB"}};
    g.insert(std::find(g.begin(), g.end(), Groups::value_type{2, "TABLES"}) + 1, styles.begin(), styles.end());
    g.pop_back();
    char sum[64];
    std::snprintf(sum, sizeof sum, "%.17g", weightedSum(c.shown));
    const Groups objects = section(
        "OBJECTS", {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
                    {0, "DICTIONARY"}, {5, "61"}, {330, "60"}, {100, "AcDbDictionary"}, {280, "1"},
                    {3, "ACAD_XREC_ROUNDTRIP"}, {360, "62"},
                    {0, "XRECORD"}, {5, "62"}, {330, "61"}, {100, "AcDbXrecord"}, {280, "1"},
                    {102, "ACAD_STRIKETHROUGH_RT"}, {40, sum}, {1, c.full}});
    g.insert(g.end(), objects.begin(), objects.end());
    g.push_back({0, "EOF"});
    const std::vector<std::string> forms = {asText(g), asBinary(g)};
    for (const std::string& bytes : forms) {
      SCOPED_TRACE(&bytes == &forms.front() ? "text" : "binary");
      ASSERT_EQ(load(bytes), 0) << host.all();
      QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      const std::vector<QeDbObjectId>& entities = qedbBlockImpl(space.get())->entities;
      ASSERT_EQ(entities.size(), 1u);
      QeDbObjectPtr object = entities[0].openObjectOrThrow(QeDb::kForRead);
      auto* loose = dynamic_cast<QeDbText*>(object.get());
      ASSERT_NE(loose, nullptr);
      EXPECT_EQ(std::u16string(loose->textString().view()), c.text);
    }
  }
}

// Up to R2004 our writer gives a multi-line text of a big font's style in
// that font's bytes, in pieces that may cut a character in two; read back,
// the text is what was written.
TEST_F(DxfLoaderTest, AMultiLineTextOfABigFontReadsBackAsItsWriterWroteIt) {
  if (!registered(u"AcDbMText")) GTEST_SKIP() << "no multi-line text";
  std::u16string longText;
  for (int i = 0; i < 150; ++i) longText += i % 50 == 49 ? u"\\P" : u"\u4E2D\u6587";
  const struct {
    const char* name;
    const char* version;
    const char* bigFont;
    std::u16string text;
  } cases[] = {
      {"R2000", "AC1015", "gbcbig.shx", u"\u4E2D\u6587 \u00B10.5"},
      {"R2004", "AC1018", "gbcbig.shx", u"{\\C1;\u4E2D}\u6587"},
      {"pieces", "AC1015", "gbcbig.shx", longText},
      {"no big font", "AC1015", "", u"\u00C4\u00D6 \u00B10.5"},
      {"R2007", "AC1021", "gbcbig.shx", u"\u4E2D\u6587"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Groups styles = {{0, "TABLE"}, {2, "STYLE"}, {5, "3"}, {100, "AcDbSymbolTable"}, {70, "1"},
                           {0, "STYLE"}, {5, "50"}, {100, "AcDbSymbolTableRecord"},
                           {100, "AcDbTextStyleTableRecord"}, {2, "CN"}, {70, "0"}, {40, "0"}, {41, "1"},
                           {50, "0"}, {71, "0"}, {42, "2.5"}, {3, "txt.shx"}, {4, c.bigFont}, {0, "ENDTAB"}};
    const auto drawing = [&](const Groups& contents) {
      Groups mtext = {{0, "MTEXT"}, {5, "60"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbMText"},
                      {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}};
      mtext.insert(mtext.end(), contents.begin(), contents.end());
      mtext.push_back({7, "CN"});
      Groups g = withTablesFirst(drawing2000(mtext, {{9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}}), styles);
      *std::find(g.begin(), g.end(), Groups::value_type{1, "AC1015"}) = {1, c.version};
      return g;
    };
    const auto contentsRead = [&]() {
      QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      const std::vector<QeDbObjectId>& entities = qedbBlockImpl(space.get())->entities;
      EXPECT_EQ(entities.size(), 1u);
      QeDbObjectPtr object = entities.at(0).openObjectOrThrow(QeDb::kForWrite);
      return QeDbMTextPtr::cast(object.get());
    };
    ASSERT_EQ(load(asText(drawing({{1, "x"}}))), 0) << host.all();
    Groups written;
    {
      QeDbMTextPtr mtext = contentsRead();
      ASSERT_TRUE(mtext);
      mtext->setContents(QeString(c.text));
      QeStaticRxObject<MemoryDxfFiler> filer;
      filer.db = db.get();
      filer.version = db->originalFileVersion();
      mtext->writeDxfFields(&filer);
      for (const DxfGroup& group : filer.groups) {
        if (group.code != 1 && group.code != 3) continue;
        const QeString value = std::get<QeString>(group.value);
        written.push_back({group.code, filer.version >= QeDbVersion::kAC1021
                                           ? value.toUtf8()
                                           : std::string(qedbTextAsRead(value, db->getDWGCODEPAGE()).view())});
      }
    }
    ASSERT_FALSE(written.empty());
    if (c.text == longText) {
      EXPECT_GT(written.size(), 2u);
    }
    const Groups g = drawing(written);
    for (const std::string& bytes : {asText(g), asBinary(g)}) {
      SCOPED_TRACE(bytes.compare(0, 6, "AutoCA") == 0 ? "binary" : "text");
      ASSERT_EQ(load(bytes), 0) << host.all();
      QeDbMTextPtr mtext = contentsRead();
      ASSERT_TRUE(mtext);
      EXPECT_EQ(std::u16string(mtext->contents().view()), c.text);
    }
  }
}

// A block without its end does not drop the blocks after it.
TEST_F(DxfLoaderTest, BlockWithoutEndKeepsLaterBlocks) {
  Groups g = drawing2000({});
  // Cut the ENDBLK of *Model_Space (the first block) out of the section.
  for (std::size_t i = 0; i + 1 < g.size(); ++i) {
    if (g[i].first == 0 && g[i].second == "ENDBLK") {
      std::size_t end = i + 1;
      while (g[end].first != 0) ++end;
      g.erase(g.begin() + static_cast<long>(i), g.begin() + static_cast<long>(end));
      break;
    }
  }
  // Put an entity into the last block.
  for (std::size_t i = g.size(); i-- > 0;) {
    if (g[i].first == 0 && g[i].second == "ENDBLK") {
      const Groups l = line("50", "30", "Walls");
      g.insert(g.begin() + static_cast<long>(i), l.begin(), l.end());
      break;
    }
  }
  ASSERT_EQ(load(asText(g)), 0) << host.all();
  EXPECT_TRUE(host.warned("ENDBLK")) << host.all();
  EXPECT_EQ(entitiesOf(blockNamed(u"Door")).size(), 1u);
}

namespace {
// Closes that changed an object, counted by handle.
class CloseCounter : public QeDbDatabaseReactor {
public:
  void objectModified(const QeDbDatabase*, const QeDbObject* object) override {
    ++closes[object->objectId().handle().value()];
  }
  std::map<std::uint64_t, int> closes;
};
}  // namespace

// An entity read closes once, after it joins its block; the space the
// section's entities join is opened for write once, not once per entity.
TEST_F(DxfLoaderTest, EachEntityClosesOnceAndItsSpaceOncePerSection) {
  int spaceCloses[2] = {0, 0};
  for (const int count : {1, 4}) {
    QeSmartPtr<CloseCounter> counter(new QeRxObjectImpl<CloseCounter>(), kQeAdoptRef);
    watcher = counter.get();
    Groups entities = line("80", "1B", "0");
    for (int i = 0; i < count; ++i) {
      const std::string handle = std::to_string(40 + i);
      entities = join({entities, line(handle.c_str(), "1F", "Walls")});
    }
    ASSERT_EQ(load(asText(drawing2000(entities, {}, join({line("50", "30", "0"), line("51", "30", "0")})))), 0)
        << host.all();
    db->removeReactor(counter.get());
    watcher = nullptr;
    ASSERT_EQ(entitiesOf(db->modelSpaceId()).size(), static_cast<std::size_t>(count));
    ASSERT_EQ(entitiesOf(blockNamed(u"Door")).size(), 2u);
    for (const std::uint64_t handle : {0x40ull, 0x41ull, 0x42ull, 0x43ull, 0x80ull, 0x50ull, 0x51ull}) {
      if (handle < 0x40 + static_cast<std::uint64_t>(count) || handle >= 0x50) {
        EXPECT_EQ(counter->closes[handle], 1) << std::hex << handle;
      }
    }
    spaceCloses[count == 1 ? 0 : 1] = counter->closes[0x1F];
  }
  EXPECT_EQ(spaceCloses[0], spaceCloses[1]);
}

// References join their block's list in the order read, each once (a name
// given twice too), and the block is written to once however many there are
// (once a few thousand, so that the list waiting adds little to the peak).
TEST_F(DxfLoaderTest, ReferencesJoinTheirBlockInOrderWithOneWrite) {
  if (!registered(u"AcDbBlockReference")) GTEST_SKIP() << "no block reference class";
  int doorCloses[3] = {0, 0, 0};
  for (const int count : {1, 4, 5000}) {
    QeSmartPtr<CloseCounter> counter(new QeRxObjectImpl<CloseCounter>(), kQeAdoptRef);
    watcher = counter.get();
    Groups entities;
    std::vector<std::uint64_t> handles;
    for (int i = 0; i < count; ++i) {
      const std::string handle = std::to_string(40 + i);
      handles.push_back(std::stoull(handle, nullptr, 16));
      Groups insert = {{0, "INSERT"}, {5, handle}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                       {100, "AcDbBlockReference"}, {2, "Door"}, {10, "1"}, {20, "2"}, {30, "0"}};
      if (i == 1) insert.push_back({2, "DOOR"});
      entities.insert(entities.end(), insert.begin(), insert.end());
    }
    ASSERT_EQ(load(asText(drawing2000(entities))), 0) << host.all();
    db->removeReactor(counter.get());
    watcher = nullptr;
    QeDbObjectPtr object = blockNamed(u"Door").openObjectOrThrow(QeDb::kForRead);
    QeSmartPtr<QeDbBlockTableRecord> door = QeDbBlockTableRecord::cast(object.get());
    ASSERT_FALSE(door.isNull());
    std::vector<std::uint64_t> listed;
    for (const QeDbObjectId& id : qedbblock::rawBlockReferenceIds(door.get())) {
      listed.push_back(id.handle().value());
      QeSmartPtr<QeDbBlockReference> reference = QeSmartPtr<QeDbBlockReference>::cast(id.openObjectOrThrow());
      ASSERT_FALSE(reference.isNull());
      EXPECT_TRUE(reference->isRegistered()) << std::hex << listed.back();
    }
    EXPECT_EQ(listed, handles);
    doorCloses[count == 1 ? 0 : count == 4 ? 1 : 2] = counter->closes[0x30];
  }
  EXPECT_EQ(doorCloses[0], doorCloses[1]);
  EXPECT_EQ(doorCloses[2], doorCloses[0] + 1);
}

// Header values: unknown names and extra groups are skipped, a value the
// setter refuses is reported and the rest of the header is still read.
TEST_F(DxfLoaderTest, HeaderSkipsWhatItCannotTake) {
  const Groups extra = {
      {9, "$ATTMODE"}, {70, "5"},                                  // refused (0..2)
      {9, "$NOSUCHVAR"}, {10, "1"}, {20, "2"}, {30, "3"},          // unknown, a point
      {9, "$LUNITS"}, {70, "4"}, {70, "9"},                        // one group too many
      {9, "$CECOLOR"}, {62, "300"},                                // out of range
      {9, "$STEPSIZE"}, {40, "0"},                                 // refused (1e-6..1e6)
      {9, "$DIMCLRD"}, {70, "300"},                                // out of range
      {9, "$DIMTOLJ"}, {70, "281"},                                // too big for its byte (0..2)
      {9, "$DIMTAD"}, {70, "-7"},                                  // refused by its setter (0..4)
      {9, "$CEPSNID"}, {390, "0"},                                 // null handle
      {9, "$textsize"}, {40, "3.5"},                               // lower case
      {9, "$TITLE"}, {1, "Plan"},
  };
  ASSERT_EQ(load(asText(drawing2000({}, extra))), 0) << host.all();
  EXPECT_EQ(hdr().m_ATTMODE, 1);
  EXPECT_EQ(hdr().m_LUNITS, 4);
  EXPECT_DOUBLE_EQ(hdr().m_TEXTSIZE, 3.5);
  EXPECT_TRUE(hdr().m_CEPSNID.isNull());
  EXPECT_TRUE(host.warned("NOSUCHVAR")) << host.all();
  EXPECT_TRUE(host.warned("ATTMODE")) << host.all();
  EXPECT_TRUE(host.warned("CECOLOR")) << host.all();
  EXPECT_TRUE(host.warned("DIMCLRD")) << host.all();
  EXPECT_TRUE(host.warned("DIMTOLJ")) << host.all();
  EXPECT_TRUE(host.warned("DIMTAD")) << host.all();
  QeDimensionInfo& dims = QeDbDatabase::getImpl(db.get())->dimInfo();
  EXPECT_EQ(dims.numberAt(QeDimVar::byName(QeString(u"DIMTOLJ")) - QeDimVar::table()), 1.0);
  EXPECT_EQ(dims.numberAt(QeDimVar::byName(QeString(u"DIMTAD")) - QeDimVar::table()), 0.0);
  EXPECT_DOUBLE_EQ(hdr().m_STEPSIZE, 6.0);
  // The warning says "Invalid"; an unknown name is named without it. A
  // colour past 256 is shown as the file's signed number.
  EXPECT_TRUE(host.warned("\"ATTMODE\" - Invalid")) << host.all();
  EXPECT_TRUE(host.warned("System Variable \"$CECOLOR\" = Not 300 - Invalid")) << host.all();
  for (const std::string& w : host.warnings)
    if (w.find("NOSUCHVAR") != std::string::npos) {
      EXPECT_EQ(w.find("Invalid"), std::string::npos) << w;
    }

  // A recover's audit gets the limits the refused value had to keep to.
  struct Recorder : QeAuditInfo {
    std::map<std::string, std::string> validations;
    void printError(const QeString&, const QeString& value, const QeString& validation, const QeString&) override {
      validations[value.toUtf8()] = validation.toUtf8();
    }
  } audit;
  audit.setFixing(true);
  ASSERT_EQ(load(asText(drawing2000({}, extra)), &audit), 0) << host.all();
  const std::pair<const char*, const char*> rows[] = {
      {"System Variable \"ATTMODE\"", "Not 0..2"},
      {"System Variable \"STEPSIZE\"", "Not 1e-06..1e+06"},
      {"System Variable \"$CECOLOR\"", "Not 0..256"},
      {"Unknown System Variable $NOSUCHVAR", "Invalid"},
  };
  for (const auto& [value, validation] : rows) {
    ASSERT_TRUE(audit.validations.count(value)) << value;
    EXPECT_EQ(audit.validations[value], validation) << value;
  }
}

TEST_F(DxfLoaderTest, CurrentLayerNamedByTheHeader) {
  ASSERT_EQ(load(asText(drawing2000({}, {{9, "$CLAYER"}, {8, "Walls"}}))), 0) << host.all();
  EXPECT_EQ(hdr().m_CLAYER, recordIn(db->layerTableId(), u"Walls"));
  // Without the name the first layer is current.
  ASSERT_EQ(load(asText(drawing2000({}))), 0) << host.all();
  EXPECT_EQ(hdr().m_CLAYER, recordIn(db->layerTableId(), u"0"));
}

// A file that names no dimension text style gets the standard one, as a
// new drawing and the release 12 DWG reader give it; the current text style
// the header names does not stand in for it.
TEST_F(DxfLoaderTest, DimensionTextStyleWithoutANameIsTheStandardStyle) {
  const Groups styles = section(
      "TABLES", {{0, "TABLE"}, {2, "STYLE"}, {70, "2"},
                 {0, "STYLE"}, {2, "NOTES"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "0.2"},
                 {3, "txt"}, {4, ""},
                 {0, "STYLE"}, {2, "STANDARD"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "0.2"},
                 {3, "txt"}, {4, ""},
                 {0, "ENDTAB"}});
  // A name the table lacks falls back to its first record, as the current
  // text style does.
  const std::pair<const char*, const char16_t*> cases[] = {
      {"", u"STANDARD"}, {"STANDARD", u"STANDARD"}, {"NO SUCH STYLE", u"STANDARD"}};
  for (const auto& [named, expected] : cases) {
    Groups header = {{9, "$ACADVER"}, {1, "AC1009"}, {9, "$TEXTSTYLE"}, {7, "NOTES"}};
    if (*named) header.insert(header.end(), {{9, "$DIMTXSTY"}, {7, named}});
    ASSERT_EQ(load(asText(join({section("HEADER", header), styles, section("ENTITIES", {}), {{0, "EOF"}}}))), 0)
        << host.all();
    EXPECT_EQ(QeDbDatabase::getImpl(db.get())->dimInfo().m_DIMTXSTY, recordIn(db->textStyleTableId(), expected))
        << named;
    EXPECT_EQ(hdr().m_TEXTSTYLE, recordIn(db->textStyleTableId(), u"NOTES")) << named;
  }
}

// A style's obliquing angle is its group 50 (51 is the text entity's), in
// release 12 and later files alike; group 51 in a style means nothing.
TEST_F(DxfLoaderTest, ATextStylesObliquingAngleIsItsGroup50) {
  const auto styleTable = [](bool markers, const char* group50, const char* group51) {
    Groups record = {{0, "STYLE"}};
    if (markers) record.insert(record.end(), {{5, "50"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"}});
    record.insert(record.end(), {{2, "LEANING"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, group50}, {51, group51},
                                 {71, "0"}, {42, "2.5"}, {3, "txt"}, {4, ""}});
    Groups table = {{0, "TABLE"}, {2, "STYLE"}};
    if (markers) table.insert(table.end(), {{5, "3"}, {100, "AcDbSymbolTable"}});
    table.push_back({70, "1"});
    return join({table, record, {{0, "ENDTAB"}}});
  };
  const double degree = std::numbers::pi / 180.0;
  for (bool release12 : {true, false}) {
    SCOPED_TRACE(release12 ? "release 12" : "2000");
    for (const auto& [group50, group51, expected] :
         {std::tuple{"15", "0", 15.0 * degree}, std::tuple{"0", "15", 0.0}}) {
      Groups g = release12 ? join({section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}}),
                                   section("TABLES", styleTable(false, group50, group51)), section("ENTITIES", {}),
                                   {{0, "EOF"}}})
                           : drawing2000({});
      if (!release12) g = withTablesFirst(g, styleTable(true, group50, group51));
      ASSERT_EQ(load(asText(g)), 0) << host.all();
      QeDbObjectPtr record = recordIn(db->textStyleTableId(), u"LEANING").openObjectOrThrow(QeDb::kForRead);
      auto* style = dynamic_cast<QeDbTextStyleRecord*>(record.get());
      ASSERT_NE(style, nullptr);
      EXPECT_NEAR(style->obliquingAngle(), expected, 1e-12) << group50 << " " << group51;
    }
  }
}

TEST_F(DxfLoaderTest, ActiveViewportMadeFromTheHeader) {
  ASSERT_EQ(load(asText(drawing2000({}, {{9, "$VIEWCTR"}, {10, "5"}, {20, "6"}, {9, "$VIEWSIZE"}, {40, "0"}}))), 0)
      << host.all();
  EXPECT_FALSE(recordIn(db->viewportTableId(), u"*Active").isNull());
}

TEST_F(DxfLoaderTest, UnknownTableAndRecordsAreSkipped) {
  Groups g = drawing2000(join({{{0, "NOSUCHENTITY"}, {5, "60"}, {8, "0"}, {10, "1"}}, line("61", "1F", "Walls")}));
  const Groups table = {{0, "TABLE"}, {2, "XYZ"}, {5, "70"}, {0, "XYZREC"}, {2, "a"}, {0, "ENDTAB"}};
  g = withTablesFirst(g, table);
  ASSERT_EQ(load(asText(g)), 0) << host.all();
  EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
  EXPECT_TRUE(host.warned("XYZ")) << host.all();
}

// A class section may map a record to a class that makes nothing (an
// abstract one): the record is skipped as one of an unknown name, and the
// drawing around it loads, read or recovered.
TEST_F(DxfLoaderTest, ARecordMappedToAClassThatMakesNothingIsSkipped) {
  ASSERT_TRUE(registered(u"AcDbImage"));
  for (const char* mapped : {"AcDbImage", "AcDbFilter", "QeDwgFileWriter", "QeDbPlotSettingsValidator"}) {
    if (!registered(QeString::fromUtf8(mapped).c_str())) continue;
    const Groups classes = section("CLASSES", {{0, "CLASS"}, {1, "FOO"}, {2, mapped}, {3, "ISM"}, {90, "0"},
                                               {280, "0"}, {281, "1"}});
    const Groups foo = {{0, "FOO"}, {5, "60"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {10, "0"}, {20, "0"}};
    Groups g = drawing2000(join({line("61", "1F", "Walls"), foo, line("62", "1F", "0")}));
    g.insert(g.begin() + 7, classes.begin(), classes.end());
    for (const bool recover : {false, true}) {
      SCOPED_TRACE(std::string(mapped) + (recover ? " recovered" : " read"));
      host.warnings.clear();
      QeAuditInfo audit;
      ASSERT_EQ(load(asText(g), recover ? &audit : nullptr), 0) << lastError << "\n" << host.all();
      EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 2u);
      if (!recover) {
        EXPECT_TRUE(host.warned("the record FOO is not known: skipped")) << host.all();
      }
    }
  }
}

// A misspelt "SECTION" leaves its records outside any section: they are
// skipped, and the warning names what went.
TEST_F(DxfLoaderTest, RecordsOutsideAnySectionAreSkippedAloud) {
  Groups g = drawing2000(line("40", "1F", "Walls"));
  const Groups lost = join({{{0, "SECTIXN"}, {2, "ENTITIES"}}, line("50", "1F", "0"), line("51", "1F", "0"),
                            {{0, "CIRCLE"}, {5, "52"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "1"}, {0, "ENDSEC"}}});
  g.insert(g.end() - 1, lost.begin(), lost.end());
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    host.warnings.clear();
    ASSERT_EQ(load(binary ? asBinary(g) : asText(g)), 0) << host.all();
    EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
    ASSERT_EQ(host.warnings.size(), 1u) << host.all();
    EXPECT_TRUE(host.warned("skipped: SECTIXN, 2 LINE, CIRCLE, ENDSEC")) << host.all();
    EXPECT_EQ(host.warned("from line "), !binary) << host.all();
  }
  // The parts of sections the readers pass over are no such records.
  Groups unknown = drawing2000(line("40", "1F", "Walls"));
  const Groups other = section("ENTITIEZ", line("50", "1F", "0"));
  unknown.insert(unknown.end() - 1, other.begin(), other.end());
  host.warnings.clear();
  ASSERT_EQ(load(asText(unknown)), 0) << host.all();
  ASSERT_EQ(host.warnings.size(), 1u) << host.all();
  EXPECT_TRUE(host.warned("the section ENTITIEZ is not known: skipped")) << host.all();
}

// Where a finding of the load stands: the text form names the line its
// group's value stands on; the binary form, which has no lines, the byte
// its group starts at.
TEST_F(DxfLoaderTest, FindingsNameTheLineOrTheByteOfTheirGroup) {
  Groups g = drawing2000(line("12G4", "1F", "Walls"));
  const Groups lost = join({{{0, "SECTIXN"}, {2, "ENTITIES"}}, line("50", "1F", "0"), {{0, "ENDSEC"}}});
  g.insert(g.end() - 1, lost.begin(), lost.end());
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const std::string bytes = binary ? asBinary(g) : asText(g);
    // The group a warning names by what follows `before`: its code and value.
    const auto named = [&](const std::string& before) -> std::pair<int, std::string> {
      for (const std::string& w : host.warnings) {
        const std::size_t at = w.find(before);
        if (at == std::string::npos) continue;
        const std::size_t place = std::stoul(w.substr(at + before.size()));
        if (binary) {
          if (place + 2 > bytes.size()) return {-1, "past the end"};
          const int code = static_cast<unsigned char>(bytes[place]) | static_cast<unsigned char>(bytes[place + 1]) << 8;
          return {code, std::string(bytes.c_str() + place + 2)};
        }
        std::vector<std::string> lines;
        for (std::size_t from = 0; from < bytes.size();) {
          const std::size_t end = bytes.find("\r\n", from);
          lines.push_back(bytes.substr(from, end - from));
          from = end + 2;
        }
        if (place < 2 || place > lines.size()) return {-1, "no such line"};
        return {std::stoi(lines[place - 2]), lines[place - 1]};
      }
      return {-1, "not said"};
    };
    const std::string unit = binary ? "byte " : "line ";
    host.warnings.clear();
    ASSERT_EQ(load(bytes), 0) << host.all();
    EXPECT_EQ(named("\"12G4\" on " + unit), std::make_pair(5, std::string("12G4"))) << host.all();
    EXPECT_EQ(named("records outside any section from " + unit), std::make_pair(0, std::string("SECTIXN")))
        << host.all();
    EXPECT_FALSE(host.warned(" on line 0 ")) << host.all();
  }
  // A binary file that ends inside a group names that group's first byte.
  const std::string whole = asBinary(drawing2000(line("40", "1F", "Walls")));
  const std::size_t lastLine = whole.rfind(std::string("\x64\0" "AcDbLine", 10));
  ASSERT_NE(lastLine, std::string::npos);
  for (std::size_t cut = lastLine + 5; cut < lastLine + 40; cut += 7) {
    host.warnings.clear();
    EXPECT_NE(load(whole.substr(0, cut)), 0);
    const std::string said = "premature end of file on line/offset ";
    ASSERT_TRUE(host.warned(said)) << host.all();
    const std::size_t offset = std::stoul(host.all().substr(host.all().find(said) + said.size()));
    EXPECT_GT(offset, lastLine - 2) << host.all();
    EXPECT_LT(offset, cut) << host.all();
  }
}

// No group of a drawing holds more than a few thousand characters: a file
// whose groups stand on one line, or a binary string without its end, is
// refused where the value passes the bound, not read whole; a value up to
// the bound loads.
TEST_F(DxfLoaderTest, AValuePastTheBoundIsRefusedWhereItPassesIt) {
  const std::size_t bound = QeDbCommonDxfFilerImpl::kMaxValueBytes;
  const auto failure = [&](const std::string& bytes) { return load(bytes) == 0 ? std::string("loaded") : lastError; };
  const std::string tooLong = " holds more than " + std::to_string(bound) +
                              " bytes without an end: no group of a DXF file is that long";
  const Groups drawing = drawing2000(line("40", "1F", "Walls"));
  std::string flat = asText(drawing);
  for (std::size_t at = flat.find("\r\n"); at != std::string::npos; at = flat.find("\r\n", at)) flat.replace(at, 2, " ");
  std::string repeated;
  while (repeated.size() <= 2 * bound) repeated += flat;
  // The one line is the file's first, a code line; said once, by the
  // refusal, which names its place.
  host.warnings.clear();
  EXPECT_EQ(failure(repeated), "line 1" + tooLong);
  EXPECT_EQ(host.warnings, std::vector<std::string>{}) << host.all();
  // Past a first group of its own, the second line.
  EXPECT_EQ(failure("  0\r\n" + repeated), "line 2" + tooLong);
  // The code line of the second group: what follows its code on the line
  // is no value.
  EXPECT_EQ(failure("999\r\nnote\r\n" + repeated), "line 3" + tooLong);

  // A comment of the bound's length loads; one byte more is refused.
  for (const std::size_t size : {bound, bound + 1}) {
    Groups commented = drawing;
    commented.insert(commented.begin(), {999, std::string(size, 'x')});
    EXPECT_EQ(failure(asText(commented)), size > bound ? "line 2" + tooLong : "loaded");
  }
  // Inside a record likewise, in the text form on its line, in the binary
  // form at its group: past such a value the file cannot be read on.
  Groups longName = drawing;
  const auto layerGroup = std::find(longName.begin(), longName.end(), Groups::value_type{8, "Walls"});
  ASSERT_NE(layerGroup, longName.end());
  layerGroup->second = std::string(bound + 1, 'W');
  const std::string binary = asBinary(longName);
  const std::size_t group = binary.find(std::string("\x08\0WWWW", 6));
  ASSERT_NE(group, std::string::npos);
  const std::string textLine = "line " + std::to_string(2 * (layerGroup - longName.begin()) + 2);
  for (const auto& [bytes, place] : {std::pair{asText(longName), textLine},
                                     std::pair{binary, "the group at byte " + std::to_string(group)}})
    EXPECT_EQ(failure(bytes), place + tooLong);
}

// A release-12 dimension style keeps its handle in group 105: its group 5
// names the arrow block, even where that name reads as a handle.
TEST_F(DxfLoaderTest, Release12DimensionStyleTakesItsHandleFromGroup105Alone) {
  const struct {
    const char* arrow;
    const char* handle105;  // null: none
    std::uint64_t handle;   // 0: a new one, whichever
  } cases[] = {{"", nullptr, 0}, {"ABC", nullptr, 0}, {"ABC", "1D", 0x1D}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.arrow) + "/" + (c.handle105 ? c.handle105 : "-"));
    Groups style = {{0, "DIMSTYLE"}, {2, "NARROW"}, {70, "0"}, {3, ""}, {4, ""}, {5, c.arrow}, {6, ""}, {7, ""}};
    if (c.handle105) style.insert(style.begin() + 1, {105, c.handle105});
    Groups tables = {{0, "TABLE"}, {2, "DIMSTYLE"}, {70, "1"}};
    tables.insert(tables.end(), style.begin(), style.end());
    tables.push_back({0, "ENDTAB"});
    const Groups r12 = join({header("AC1009", {{9, "$HANDLING"}, {70, "1"}}), section("TABLES", tables),
                             section("ENTITIES", {}), {{0, "EOF"}}});
    host.warnings.clear();
    ASSERT_EQ(load(asText(r12)), 0) << host.all();
    EXPECT_FALSE(host.warned("Handle")) << host.all();
    const QeDbObjectId id = recordIn(db->dimStyleTableId(), u"NARROW");
    ASSERT_FALSE(id.isNull());
    if (c.handle) {
      EXPECT_EQ(id.handle(), QeDbHandle(c.handle));
    }
    else EXPECT_NE(id.handle(), QeDbHandle(0xABC));
  }
}

// A colour index past the palette in a dimension style is told to a
// recover's audit and becomes ByLayer; the fill colour after 69 takes the
// colour's own groups.
TEST_F(DxfLoaderTest, DimensionStyleColourIndicesAreChecked) {
  struct Recorder : QeAuditInfo {
    std::vector<std::string> lines;
    void printError(const QeString&, const QeString& value, const QeString& validation,
                    const QeString& fix) override {
      lines.push_back(value.toUtf8() + " | " + validation.toUtf8() + " | " + fix.toUtf8());
    }
  };
  const struct {
    const char* name;
    Groups groups;  // after the name
    int clrd, clre, fill;
    std::uint32_t fillRgb;  // 0: the fill is an index
    int reports;
  } cases[] = {
      {"in range", {{176, "5"}, {177, "256"}, {69, "2"}, {70, "3"}}, 5, 256, 3, 0, 0},
      {"past the palette", {{176, "300"}, {177, "-3"}}, 256, 256, 0, 0, 2},
      {"fill past the palette", {{69, "2"}, {70, "400"}}, 0, 0, 256, 0, 1},
      {"true fill colour", {{69, "2"}, {70, "5"}, {428, "16711680"}}, 0, 0, -1, 0xFF0000, 0},
      {"70 away from 69 is the flags", {{69, "2"}, {176, "1"}, {70, "0"}}, 1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groups tables = {{0, "TABLE"}, {2, "DIMSTYLE"}, {5, "A"}, {100, "AcDbSymbolTable"}, {70, "1"},
                     {0, "DIMSTYLE"}, {105, "40"}, {100, "AcDbSymbolTableRecord"},
                     {100, "AcDbDimStyleTableRecord"}, {2, "MYDIM"}, {70, "0"}};
    tables.insert(tables.end(), c.groups.begin(), c.groups.end());
    tables.push_back({0, "ENDTAB"});
    const Groups file = join({header("AC1024"), section("TABLES", tables), section("ENTITIES", {}), {{0, "EOF"}}});
    Recorder audit;
    audit.setFixing(true);
    ASSERT_EQ(load(asText(file), &audit), 0) << host.all();
    const QeDbObjectId id = recordIn(db->dimStyleTableId(), u"MYDIM");
    ASSERT_FALSE(id.isNull());
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    QeDbDimStyleRecord* style = qedbDimStyle(object.get());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->dimclrd().colorIndex(), c.clrd);
    EXPECT_EQ(style->dimclre().colorIndex(), c.clre);
    if (c.fillRgb) {
      EXPECT_TRUE(style->dimtfillclr().isByRgb());
      EXPECT_EQ(style->dimtfillclr().color() & 0xFFFFFFu, c.fillRgb);
    } else {
      EXPECT_EQ(style->dimtfillclr().colorIndex(), c.fill);
    }
    std::size_t told = 0;
    for (const std::string& line : audit.lines)
      if (line.find("Color index") == 0) {
        ++told;
        EXPECT_NE(line.find("| Not 1..255, ByBlock, or ByLayer | Set to 256"), std::string::npos) << line;
      }
    EXPECT_EQ(told, static_cast<std::size_t>(c.reports));
  }
}

TEST_F(DxfLoaderTest, BrokenFilesFailCleanly) {
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"empty", "", 46},
      {"unknown version", asText(join({header("AC9999"), {{0, "EOF"}}})), 42},
      {"cut in a section", asText(drawing2000(line("40", "1F", "0"))).substr(0, 900), 46},
      {"not a group code", "0\nSECTION\nxx\nHEADER\n", 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load(c.bytes), c.code);
  }
  // Truncations anywhere fail with an error, never a crash.
  const std::string whole = asText(drawing2000(join({line("40", "1F", "Walls"), line("41", "1B", "0")})));
  for (std::size_t cut = 0; cut < whole.size(); cut += 97) load(whole.substr(0, cut));
  const std::string binary = asBinary(drawing2000(line("40", "1F", "Walls")));
  for (std::size_t cut = 0; cut < binary.size(); cut += 53) load(binary.substr(0, cut));
}

// A file that ends where a section ends or begins, without its EOF group,
// was cut short there: it fails, or it loads what it holds and says it is
// cut short. What writers put after EOF is no such cut.
TEST_F(DxfLoaderTest, AFileCutBetweenSectionsIsSaidToBeCutShort) {
  const Groups whole = drawing2000(line("40", "1F", "Walls"));
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    bool headerEnded = false;
    for (std::size_t i = 0; i + 1 < whole.size(); ++i) {
      const bool sectionEnd = whole[i] == Groups::value_type{0, "ENDSEC"};
      const bool sectionName = i > 0 && whole[i].first == 2 && whole[i - 1] == Groups::value_type{0, "SECTION"};
      if (!sectionEnd && !sectionName) continue;
      const Groups cut(whole.begin(), whole.begin() + static_cast<long>(i) + 1);
      const bool headerEnd = sectionEnd && !headerEnded;
      headerEnded = headerEnded || sectionEnd;
      std::vector<std::string> forms = {binary ? asBinary(cut) : asText(cut)};
      if (!binary) forms.push_back(forms[0].substr(0, forms[0].size() - 2));
      for (const std::string& bytes : forms) {
        SCOPED_TRACE(whole[i].second + " on group " + std::to_string(i) + (bytes.back() == '\n' ? "" : ", no newline"));
        host.warnings.clear();
        const int rc = load(bytes);
        if (headerEnd) continue;  // the header alone makes no drawing
        if (rc != 0) {
          EXPECT_FALSE(sectionEnd) << rc;
          continue;
        }
        EXPECT_TRUE(host.warned(binary ? "the file ends at byte " : "the file ends after line ")) << host.all();
        EXPECT_TRUE(host.warned(" without its EOF group: the drawing is cut short")) << host.all();
      }
    }
    // The entities read before the cut are kept.
    host.warnings.clear();
    const Groups noEof(whole.begin(), whole.end() - 1);
    ASSERT_EQ(load(binary ? asBinary(noEof) : asText(noEof)), 0) << host.all();
    EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
    EXPECT_EQ(host.warnings.size(), 1u) << host.all();

    const std::string file = binary ? asBinary(whole) : asText(whole);
    for (const std::string& after : {std::string(), std::string(64, '\0'), std::string("\x1a"),
                                     std::string(binary ? "" : "\r\n\r\n  \r\n")}) {
      host.warnings.clear();
      ASSERT_EQ(load(file + after), 0) << host.all();
      EXPECT_TRUE(host.warnings.empty()) << host.all();
    }
    if (!binary) {
      ASSERT_EQ(load(file.substr(0, file.size() - 2)), 0) << host.all();
      EXPECT_TRUE(host.warnings.empty()) << host.all();
    }
  }
}

// The editor's reactors hear a DXF load begin, then end or abort.
TEST_F(DxfLoaderTest, TheEditorHearsEachLoadBeginAndEnd) {
  struct Heard : QeRxEventReactor {
    void addRef() override {}
    void release() override {}
    long referenceCount() const override { return 1; }
    void beginDxfIn(QeDbDatabase* d) override { note("begin", d); }
    void abortDxfIn(QeDbDatabase* d) override { note("abort", d); }
    void endDxfIn(QeDbDatabase* d) override { note("end", d); }
    void note(const char* what, QeDbDatabase* d) {
      heard += heard.empty() ? what : std::string(" ") + what;
      if (d != *loading) heard += "(another database)";
    }
    std::string heard;
    QeDbDatabasePtr* loading = nullptr;
  } heard;
  heard.loading = &db;
  QeSmartPtr<QeRxEvent> service = GetRxEventService();
  ASSERT_TRUE(service);
  service->addReactor(&heard);
  struct Remove {
    QeRxEvent* service;
    QeRxEventReactor* reactor;
    ~Remove() { service->removeReactor(reactor); }
  } remove{service.get(), &heard};

  struct Case {
    const char* name;
    std::string bytes;
    int code;
    const char* heard;
  } cases[] = {
      {"whole drawing", asText(drawing2000(line("40", "1F", "Walls"))), 0, "begin end"},
      {"unknown version", asText(join({header("AC9999"), {{0, "EOF"}}})), 42, "begin abort"},
      {"cut in a section", asText(drawing2000(line("40", "1F", "0"))).substr(0, 900), 46, "begin abort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.heard.clear();
    EXPECT_EQ(load(c.bytes), c.code);
    EXPECT_EQ(heard.heard, c.heard);
  }
}

// A DXF file gives a dependent record's external reference by name only:
// the record finds the block it comes from, which a save to DWG writes and
// a bind or a detach looks for.
TEST_F(DxfLoaderTest, DependentRecordsFindTheirExternalReference) {
  Groups groups = drawing2000(line("40", "1F", "Door|Walls"), {{9, "$VISRETAIN"}, {70, "1"}});
  auto walls = std::find(groups.begin(), groups.end(), Groups::value_type{2, "Walls"});
  ASSERT_NE(walls, groups.end());
  walls->second = "Door|Walls";
  (walls + 1)->second = "48";  // dependent and resolved
  ASSERT_EQ(load(asText(groups)), 0) << lastError;
  const QeDbObjectId layerId = recordIn(db->layerTableId(), u"Door|Walls");
  ASSERT_FALSE(layerId.isNull());
  QeDbObjectPtr layer = layerId.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(qedbRecordXrefBlockId(QeDbSymbolTableRecord::cast(layer.get()).get()), blockNamed(u"Door"));
  // A record that is not dependent keeps no block.
  QeDbObjectPtr zero = recordIn(db->layerTableId(), u"0").openObjectOrThrow(QeDb::kForRead);
  EXPECT_TRUE(qedbRecordXrefBlockId(QeDbSymbolTableRecord::cast(zero.get()).get()).isNull());
}

TEST_F(DxfLoaderTest, ResolversRunNewestFirst) {
  struct Recorder : DxfLoadResolver {
    std::vector<int>* order = nullptr;
    int id = 0;
    void resolve() override { order->push_back(id); }
  };
  std::vector<int> order;
  const std::string bytes = asText(drawing2000({}));
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(const_cast<char*>(bytes.data()), bytes.size());
  QeSmartPtr<QeDbCommonDxfFilerImpl> filer = qedxfCreateFiler(stream.get());
  QeDbDxfLoaderPtr loader = QeDbDxfLoader::createLoader(filer.get());
  db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
  loader->setDatabase(db.get());
  for (int id : {1, 2}) {
    QeSmartPtr<Recorder> r(new QeRxObjectImpl<Recorder>(), kQeAdoptRef);
    r->order = &order;
    r->id = id;
    loader->addLoadResolver(r.get());
  }
  loader->loadAllObjects();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  filer->setController(nullptr);
  qedbSetCurrentController(db.get(), nullptr);
}

namespace {
// A drawing whose THUMBNAILIMAGE section, after its entities, holds `body`.
Groups withPreview(const Groups& body) {
  Groups g = drawing2000(line("40", "1F", "Walls"));
  g.pop_back();  // EOF
  const Groups preview = section("THUMBNAILIMAGE", body);
  g.insert(g.end(), preview.begin(), preview.end());
  g.push_back({0, "EOF"});
  return g;
}

// The bytes from `from` on, at most `count`, as hex digits.
std::string hexOf(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return out;
}

// The preview of the file as read without loading the drawing.
QeBinaryData previewWithoutLoading(const std::string& bytes) {
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(const_cast<char*>(bytes.data()), bytes.size());
  QeSmartPtr<QeDbCommonDxfFilerImpl> filer = qedxfCreateFiler(stream.get());
  QeDbDxfLoaderPtr loader = QeDbDxfLoader::createLoader(filer.get());
  QeBinaryData out;
  loader->loadThumbnailBytes(out);
  filer->setController(nullptr);
  return out;
}
}  // namespace

TEST_F(DxfLoaderTest, ThumbnailOfALaterFile) {
  Groups g = drawing2000({});
  g.pop_back();  // EOF
  Groups preview = section("THUMBNAILIMAGE", {{90, "3"}, {310, "0102"}, {310, "03"}});
  g.insert(g.end(), preview.begin(), preview.end());
  g.push_back({0, "EOF"});
  const std::string bytes = asText(g);
  ASSERT_GT(bytes.size(), 1023u);
  const QeBinaryData out = previewWithoutLoading(bytes);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out.data()[2], 3);
}

// A text file's preview is its last section, found from the end without
// reading what lies before it (a damaged section there does not hide it); a
// binary file, or a preview another section follows, is walked to.
TEST_F(DxfLoaderTest, ThePreviewIsFoundFromTheEndOfTheFile) {
  auto withPreviewAt = [](bool last) {
    Groups g = drawing2000(line("40", "1F", "Walls"));
    g.pop_back();  // EOF
    const Groups preview = section("THUMBNAILIMAGE", {{90, "3"}, {310, "0102"}, {310, "03"}});
    g.insert(g.end(), preview.begin(), preview.end());
    if (!last) {
      const Groups storage = section("ACDSDATA", {{70, "2"}, {71, "0"}});
      g.insert(g.end(), storage.begin(), storage.end());
    }
    g.push_back({0, "EOF"});
    return g;
  };
  std::string damaged = asText(withPreviewAt(true));
  const std::size_t entities = damaged.find("ENTITIES\r\n");
  ASSERT_NE(entities, std::string::npos);
  damaged.insert(entities + 10, "xyz\r\n1\r\n");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"text, a damaged section before the preview", damaged},
      {"text, preview not last", asText(withPreviewAt(false))},
      {"binary", asBinary(withPreviewAt(true))},
      {"binary, preview not last", asBinary(withPreviewAt(false))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.bytes.size(), 1023u);
    const QeBinaryData out = previewWithoutLoading(c.bytes);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.data()[0], 1);
    EXPECT_EQ(out.data()[2], 3);
  }
}

// The loaded drawing keeps its file's preview byte for byte: the 90 group
// counts the bytes, the 310 groups carry them in order, 128 to a group.
TEST_F(DxfLoaderTest, TheDrawingKeepsThePreviewOfItsFile) {
  std::vector<std::uint8_t> bitmap = {0x28, 0, 0, 0, 0x10, 0, 0, 0};
  for (int i = 0; bitmap.size() < 300; ++i) bitmap.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  Groups body = {{90, std::to_string(bitmap.size())}};
  for (std::size_t at = 0; at < bitmap.size(); at += 128) body.push_back({310, hexOf(bitmap, at, 128)});
  const Groups groups = withPreview(body);
  for (const std::string& bytes : {asText(groups), asBinary(groups)}) {
    host.warnings.clear();
    ASSERT_EQ(load(bytes), 0) << host.all();
    EXPECT_TRUE(host.warnings.empty()) << host.all();
    EXPECT_EQ(qedbFileRecords(db.get()).preview.bmp, bitmap);
    EXPECT_TRUE(qedbFileRecords(db.get()).preview.png.empty());
    EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
  }
  // Lower-case digits are digits too; a section without its count keeps
  // what its chunks hold.
  Groups small = {{90, "3"}, {310, "0a0B"}, {310, "ff"}};
  ASSERT_EQ(load(asText(withPreview(small))), 0) << host.all();
  EXPECT_EQ(qedbFileRecords(db.get()).preview.bmp, (std::vector<std::uint8_t>{0x0A, 0x0B, 0xFF}));
  small.erase(small.begin());
  ASSERT_EQ(load(asText(withPreview(small))), 0) << host.all();
  EXPECT_EQ(qedbFileRecords(db.get()).preview.bmp, (std::vector<std::uint8_t>{0x0A, 0x0B, 0xFF}));
  // A drawing without the section has no preview.
  ASSERT_EQ(load(asText(drawing2000(line("40", "1F", "Walls")))), 0) << host.all();
  EXPECT_TRUE(qedbFileRecords(db.get()).preview.bmp.empty());
}

// A damaged preview costs the preview alone: the drawing loads, the host
// hears why it went, and nothing of the damage is kept; the preview read
// without loading the drawing is refused alike.
TEST_F(DxfLoaderTest, ADamagedPreviewIsDroppedAloudAndTheDrawingLoads) {
  struct Case {
    const char* what;
    Groups body;
    bool alsoBinary;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"count above the chunks", {{90, "5"}, {310, "0102"}, {310, "03"}}, true, "disagrees with the 3 bytes"},
      {"count below the chunks", {{90, "2"}, {310, "0102"}, {310, "03"}}, true, "disagrees with the 3 bytes"},
      {"count past the file", {{90, "2000000000"}, {310, "0102"}}, true, "more than the file holds"},
      {"negative count", {{90, "-4"}, {310, "0102"}}, true, "more than the file holds"},
      {"odd digits", {{90, "2"}, {310, "010"}, {310, "2"}}, false, "odd number of hex digits"},
      {"no hex digit", {{90, "2"}, {310, "01G2"}}, false, "no hex digit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> forms = {asText(withPreview(c.body))};
    if (c.alsoBinary) forms.push_back(asBinary(withPreview(c.body)));
    for (const std::string& bytes : forms) {
      host.warnings.clear();
      host.harmless.clear();
      ASSERT_EQ(load(bytes), 0) << host.all();
      ASSERT_EQ(host.warnings.size(), 1u) << host.all();
      EXPECT_TRUE(host.warned("the preview image is damaged")) << host.all();
      EXPECT_TRUE(host.warned(c.said)) << host.all();
      EXPECT_EQ(host.harmless.size(), 1u) << "losing the preview loses no object";
      EXPECT_TRUE(qedbFileRecords(db.get()).preview.bmp.empty());
      EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
      EXPECT_EQ(previewWithoutLoading(bytes).size(), 0u);
    }
  }
}

// Old-style records: INSERT read through its placeholder keeps its layer.
TEST_F(DxfLoaderTest, InsertWithoutHandleKeepsItsLayer) {
  if (!registered(u"AcDbBlockReference")) GTEST_SKIP() << "no block reference class";
  const Groups insert = {{0, "INSERT"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "Walls"}, {100, "AcDbBlockReference"},
                         {2, "Door"}, {10, "1"}, {20, "2"}, {30, "0"}};
  ASSERT_EQ(load(asText(drawing2000(insert))), 0) << host.all();
  const auto model = entitiesOf(db->modelSpaceId());
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(model[0].first, "AcDbBlockReference");
  EXPECT_EQ(model[0].second, "Walls");
}

// Layers and blocks named again and again: each spelling and each table
// finds its own record, also where a layer and a block share a name.
TEST_F(DxfLoaderTest, NamesRepeatedAcrossEntitiesFindTheirOwnRecords) {
  if (!registered(u"AcDbBlockReference")) GTEST_SKIP() << "no block reference class";
  const struct {
    const char* record;
    const char* name;
    const char* expectedClass;
    const char* expectedLayer;
  } rows[] = {
      {"LINE", "Walls", "AcDbLine", "Walls"},  {"LINE", "0", "AcDbLine", "0"},
      {"LINE", "WALLS", "AcDbLine", "Walls"},  {"INSERT", "Door", "AcDbBlockReference", "Walls"},
      {"LINE", "Door", "AcDbLine", "Door"},    {"INSERT", "DOOR", "AcDbBlockReference", "Walls"},
      {"LINE", " Walls", "AcDbLine", "Walls"}, {"LINE", "Walls", "AcDbLine", "Walls"},
      {"INSERT", "Door", "AcDbBlockReference", "Walls"}, {"LINE", "Door", "AcDbLine", "Door"},
  };
  Groups entities;
  for (const auto& row : rows) {
    const Groups g = std::string(row.record) == "LINE"
                         ? line(nullptr, "1F", row.name)
                         : Groups{{0, "INSERT"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "Walls"},
                                  {100, "AcDbBlockReference"}, {2, row.name}, {10, "1"}, {20, "2"}, {30, "0"}};
    entities.insert(entities.end(), g.begin(), g.end());
  }
  ASSERT_EQ(load(asText(drawing2000(entities))), 0) << host.all();
  const QeDbObjectId door = blockNamed(u"Door");
  QeDbObjectPtr record = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  const auto& placed = qedbBlockImpl(record.get())->entities;
  ASSERT_EQ(placed.size(), std::size(rows));
  std::size_t i = 0;
  for (const QeDbObjectId& id : placed) {
    QeSmartPtr<QeDbEntity> entity = QeSmartPtr<QeDbEntity>::cast(id.openObjectOrThrow());
    ASSERT_FALSE(entity.isNull()) << i;
    EXPECT_EQ(entity->classDescriptor()->className().toUtf8(), rows[i].expectedClass) << i;
    const QeString layer = QeString::fromUtf8(rows[i].expectedLayer);
    EXPECT_EQ(entity->layerId(), recordIn(db->layerTableId(), layer.c_str())) << i;
    if (auto* reference = dynamic_cast<QeDbBlockReference*>(entity.get())) {
      EXPECT_EQ(reference->blockTableRecord(), door) << i;
    }
    ++i;
  }
}

TEST_F(DxfLoaderTest, Release12InsertWithColumnsIsAMultipleInsert) {
  if (!registered(u"AcDbBlockReference")) GTEST_SKIP() << "no block reference class";
  const Groups r12 = join(
      {section("BLOCKS", {{0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "0"}, {10, "0"}, {20, "0"}, {0, "ENDBLK"}, {8, "0"}}),
       section("ENTITIES", {{0, "INSERT"}, {8, "X"}, {2, "B"}, {10, "0"}, {20, "0"}, {70, "3"},
                            {0, "INSERT"}, {8, "Y"}, {2, "B"}, {10, "0"}, {20, "0"},
                            {0, "INSERT"}, {8, "Z"}, {2, "B"}, {10, "0"}, {20, "0"}, {71, "1"}}),
       {{0, "EOF"}}});
  ASSERT_EQ(load(asText(r12)), 0) << host.all();
  const auto model = entitiesOf(db->modelSpaceId());
  ASSERT_EQ(model.size(), 3u);
  // Any column or row count makes a multiple insert, a count of 1 too.
  const char* multiple = registered(u"AcDbMInsertBlock") ? "AcDbMInsertBlock" : "AcDbBlockReference";
  EXPECT_EQ(model[0].first, multiple);
  EXPECT_EQ(model[0].second, "X");
  EXPECT_EQ(model[1].first, "AcDbBlockReference");
  EXPECT_EQ(model[2].first, multiple);
}

// The creation helpers make an entity of the class they name: a class whose
// creator makes another kind refuses, an unregistered one is not initialised.
TEST_F(DxfLoaderTest, CreationHelpersMakeTheClassTheyName) {
  QeDbObjectPtr multiple = createMInsertBlock();
  ASSERT_TRUE(multiple);
  EXPECT_EQ(multiple->classDescriptor()->className(), QeString(u"AcDbMInsertBlock"));
  QeRxClass* rotated = qedbClassByName(QeString(u"AcDbRotatedDimension"));
  QeRxClass* aligned = qedbClassByName(QeString(u"AcDbAlignedDimension"));
  ASSERT_TRUE(rotated && aligned);
  const QeRxPseudoConstructor own = rotated->constructorFunction();
  rotated->setConstructorFunction(aligned->constructorFunction());
  int code = 0;
  try {
    createRotatedDimension();
  } catch (const QeError& e) {
    code = e.code();
  }
  rotated->setConstructorFunction(own);
  EXPECT_EQ(code, eQeNotThatKindOfClass);
  EXPECT_EQ(createRotatedDimension()->classDescriptor(), rotated);
}

TEST_F(DxfLoaderTest, MultipleInsertFollowsTheClassDictionaryBetweenLoads) {
  if (!registered(u"AcDbBlockReference") || !registered(u"AcDbMInsertBlock")) GTEST_SKIP() << "no reference classes";
  const std::string r12 = asText(join(
      {section("BLOCKS", {{0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "0"}, {10, "0"}, {20, "0"}, {0, "ENDBLK"}, {8, "0"}}),
       section("ENTITIES", {{0, "INSERT"}, {8, "X"}, {2, "B"}, {10, "0"}, {20, "0"}, {70, "3"}}),
       {{0, "EOF"}}}));
  const auto firstKind = [&] {
    if (load(r12) != 0) return std::string("load failed: ") + host.all();
    const auto model = entitiesOf(db->modelSpaceId());
    return model.empty() ? std::string() : model[0].first;
  };
  EXPECT_EQ(firstKind(), "AcDbMInsertBlock");
  // The loads look classes up once and keep the answer: a class that leaves
  // or comes back must be seen by the next load.
  const QeString key(u"AcDbMInsertBlock");
  QeRxObjectPtr held = RootClassDictionary()->removeByKey(key);
  ASSERT_FALSE(held.isNull());
  const std::string without = firstKind();
  RootClassDictionary()->storeByKey(key, held.get());
  EXPECT_EQ(without, "AcDbBlockReference");
  EXPECT_EQ(firstKind(), "AcDbMInsertBlock");
}

namespace {
// Stand-ins made for INSERT records, counted through their class.
int g_insertStandIns = 0;
QeRxPseudoConstructor g_makeInsertStandIn = nullptr;
QeRxObjectPtr countedInsertStandIn() {
  ++g_insertStandIns;
  return g_makeInsertStandIn();
}
}  // namespace

// An INSERT that names its owner is made as the reference its marker asks
// for, its record read once; one without an owner (placed by its paper-space
// flag) and the binary form still go through a stand-in.
TEST_F(DxfLoaderTest, InsertsThatNameTheirOwnerAreReadOnce) {
  if (!registered(u"AcDbBlockReference") || !registered(u"AcDbMInsertBlock")) GTEST_SKIP() << "no reference classes";
  QeRxClass* standIn = qedxfPlaceholderClass(1);
  ASSERT_NE(standIn, nullptr);
  g_makeInsertStandIn = standIn->constructorFunction();
  standIn->setConstructorFunction(countedInsertStandIn);
  struct Restore {
    QeRxClass* cls;
    ~Restore() { cls->setConstructorFunction(g_makeInsertStandIn); }
  } restore{standIn};
  const Groups tail = {{2, "Door"}, {10, "1"}, {20, "2"}, {30, "0"}};
  const struct {
    Groups head;
    const char* expectedClass;
    bool inPaper;
    int textStandIns;
  } rows[] = {
      {{{5, "40"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockReference"}}, "AcDbBlockReference",
       false, 0},
      {{{5, "41"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbMInsertBlock"}, {70, "2"}, {71, "2"}},
       "AcDbMInsertBlock", false, 0},
      {{{5, "42"}, {999, "placed by hand"}, {330, "1F"}, {100, "AcDbEntity"}, {100, "AcDbBlockReference"}},
       "AcDbBlockReference", false, 0},
      // No owner, or a null one: the stand-in places it by the flag.
      {{{5, "43"}, {100, "AcDbEntity"}, {67, "1"}, {8, "0"}, {100, "AcDbBlockReference"}}, "AcDbBlockReference",
       true, 1},
      {{{5, "44"}, {330, "0"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbMInsertBlock"}, {70, "2"}},
       "AcDbMInsertBlock", false, 1},
      // The record ends before any marker: the stand-in decides.
      {{{5, "45"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}}, "AcDbBlockReference", false, 1},
  };
  for (const auto& row : rows) {
    Groups insert = join({{{0, "INSERT"}}, row.head});
    if (row.head.back().first == 100) insert = join({insert, tail});
    const Groups drawing = drawing2000(insert);
    for (const bool binary : {false, true}) {
      // Comments belong to the text form only.
      if (binary && row.head[1].first == 999) continue;
      g_insertStandIns = 0;
      ASSERT_EQ(load(binary ? asBinary(drawing) : asText(drawing)), 0)
          << row.head.front().second << " binary " << binary << ": " << host.all() << lastError;
      const auto space = entitiesOf(row.inPaper ? db->paperSpaceId() : db->modelSpaceId());
      ASSERT_EQ(space.size(), 1u) << row.head.front().second << " binary " << binary;
      EXPECT_EQ(space[0].first, row.expectedClass) << row.head.front().second << " binary " << binary;
      EXPECT_EQ(g_insertStandIns, binary ? 1 : row.textStandIns) << row.head.front().second << " binary " << binary;
    }
  }
}

TEST_F(DxfLoaderTest, DimensionOfUnknownTypeIsLeftOut) {
  const Groups dimension = {{0, "DIMENSION"}, {5, "90"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                            {100, "AcDbDimension"}, {70, "7"}};
  ASSERT_EQ(load(asText(drawing2000(join({dimension, line("91", "1F", "0")})))), 0) << host.all();
  EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
  EXPECT_TRUE(host.warned("invalid data")) << host.all();
}

TEST_F(DxfLoaderTest, IntegerGroupsHoldingRealsPastTheirRangeAreBadGroups) {
  // Binary DXF: an integer variable whose group is a real. A real within
  // the range is taken; one past it (or no number at all) is a bad group,
  // never a conversion without a meaning.
  const struct {
    const char* value;
    int lunits;
  } cases[] = {{"3", 3}, {"1.25e98", 2}, {"-1e19", 2}, {"nan", 2}, {"inf", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    host.warnings.clear();
    ASSERT_EQ(load(asBinary(drawing2000({}, {{9, "$LUNITS"}, {40, c.value}}))), 0) << host.all();
    EXPECT_EQ(hdr().m_LUNITS, c.lunits);
  }
}

TEST_F(DxfLoaderTest, StyleNamedWithoutAStyleTableKeepsTheObject) {
  // Writers that leave out the tables they think unused still name the
  // style: the object loads with no style rather than being left out.
  const Groups dimension = {{0, "DIMENSION"}, {5, "90"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                            {100, "AcDbDimension"}, {2, "*D1"}, {10, "0"}, {20, "5"}, {30, "0"}, {11, "5"},
                            {21, "6"}, {31, "0"}, {70, "1"}, {3, "Standard"}, {100, "AcDbAlignedDimension"},
                            {13, "0"}, {23, "0"}, {33, "0"}, {14, "10"}, {24, "0"}, {34, "0"}};
  const Groups leader = {{0, "LEADER"}, {5, "91"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLeader"},
                         {3, "Standard"}, {76, "2"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "5"}, {20, "5"}, {30, "0"}};
  const Groups tolerance = {{0, "TOLERANCE"}, {5, "92"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                            {100, "AcDbFcf"}, {3, "Standard"}, {10, "2"}, {20, "3"}, {30, "0"},
                            {1, "{\\Fgdt;j}%%v0.1"}, {11, "1"}, {21, "0"}, {31, "0"}};
  const Groups entities = join({dimension, leader, tolerance});
  // Tables without the styles' table, and no tables at all.
  const Groups noTables = join({header("AC1015"), section("ENTITIES", entities), {{0, "EOF"}}});
  const struct {
    const char* shape;
    Groups file;
  } shapes[] = {{"layer table only", drawing2000(entities)}, {"no tables", noTables}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.shape);
    host.warnings.clear();
    ASSERT_EQ(load(asText(shape.file)), 0) << host.all();
    EXPECT_FALSE(host.warned("invalid data")) << host.all();
    const auto space = entitiesOf(db->modelSpaceId());
    ASSERT_EQ(space.size(), 3u) << host.all();
    EXPECT_EQ(space[0].first, "AcDbAlignedDimension");
    EXPECT_EQ(space[1].first, "AcDbLeader");
    EXPECT_EQ(space[2].first, "AcDbFcf");
    QeDbObjectPtr record = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    const QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record.get());
    // The groups after the name are read too.
    QeDbObjectPtr object = impl->entities[0].openObjectOrThrow(QeDb::kForRead);
    auto* dim = dynamic_cast<QeDbDimension*>(object.get());
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->dimensionStyle(), QeDbObjectId());
    EXPECT_EQ(dim->textPosition(), QeGePoint3d(5, 6, 0));
    object = impl->entities[2].openObjectOrThrow(QeDb::kForRead);
    auto* fcf = dynamic_cast<QeDbEntity*>(object.get());
    ASSERT_NE(fcf, nullptr);
    QeGeExtents3d extents;
    EXPECT_EQ(fcf->getGeomExtents(extents), 0);
  }
}

// Writers that leave every subclass marker out of a later release's file
// still give the groups: kinds release 12 had read them as release 12 does,
// with their values; a kind it lacked is said to lose its data.
TEST_F(DxfLoaderTest, RecordsWithoutSubclassMarkersKeepTheirValues) {
  auto point = [](const QeGePoint3d& p) {
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,%g", p.x, p.y, p.z);
    return std::string(text);
  };
  auto describe = [&](QeDbObject* object) -> std::string {
    if (auto* l = dynamic_cast<QeDbLine*>(object)) return point(l->startPoint()) + " " + point(l->endPoint());
    if (auto* c = dynamic_cast<QeDbCircle*>(object)) return point(c->center()) + " r" + std::to_string(c->radius());
    if (auto* a = dynamic_cast<QeDbArc*>(object))
      return point(a->center()) + " r" + std::to_string(a->radius()) + " to " + std::to_string(a->endAngle());
    if (auto* t = dynamic_cast<QeDbText*>(object)) return point(t->position()) + " " + t->textString().toUtf8();
    if (auto* r = dynamic_cast<QeDbBlockReference*>(object)) {
      std::string text = point(r->position());
      for (QeDbObjectIteratorPtr it = r->attributeIterator(); !it->done(); it->step()) {
        QeDbObjectPtr held = it->objectId().openObjectOrThrow(QeDb::kForRead);
        if (auto* attribute = dynamic_cast<QeDbAttribute*>(held.get()))
          text += " " + attribute->tag().toUtf8() + "=" + attribute->textString().toUtf8();
      }
      return text;
    }
    if (auto* p = dynamic_cast<QeDbPolyline*>(object)) {
      QeGePoint2d last;
      p->getPointAt(p->vertexCount() - 1, last);
      return std::to_string(p->vertexCount()) + (p->isClosed() ? " closed " : " open ") + std::to_string(p->bulgeAt(1)) +
             " " + point(QeGePoint3d(last.x, last.y, 0));
    }
    if (auto* d = dynamic_cast<QeDbAlignedDimension*>(object))
      return point(d->xLine2Point()) + " text " + point(d->textPosition());
    return "";
  };
  const struct {
    const char* className;
    Groups record;
    const char* values;
  } cases[] = {
      {"AcDbLine", {{0, "LINE"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {11, "5"}, {21, "6"}, {31, "0"}},
       "1,2,0 5,6,0"},
      {"AcDbCircle", {{0, "CIRCLE"}, {8, "0"}, {10, "3"}, {20, "3"}, {30, "0"}, {40, "2"}}, "3,3,0 r2.000000"},
      {"AcDbArc", {{0, "ARC"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "4"}, {50, "0"}, {51, "90"}},
       "1,1,0 r4.000000 to 1.570796"},
      {"AcDbText", {{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2.5"}, {1, "HELLO"}},
       "1,1,0 HELLO"},
      {"AcDbBlockReference",
       {{0, "INSERT"}, {8, "0"}, {66, "1"}, {2, "Door"}, {10, "7"}, {20, "8"}, {30, "0"}, {0, "ATTRIB"}, {8, "0"},
        {10, "7"}, {20, "8"}, {30, "0"}, {40, "1"}, {1, "VALUE1"}, {2, "TAG1"}, {70, "0"}, {0, "SEQEND"}, {8, "0"}},
       "7,8,0 TAG1=VALUE1"},
      {"AcDbPolyline",
       {{0, "LWPOLYLINE"}, {8, "0"}, {90, "3"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}, {42, "0.5"},
        {10, "4"}, {20, "3"}},
       "3 closed 0.500000 4,3,0"},
      {"AcDbAlignedDimension",
       {{0, "DIMENSION"}, {8, "0"}, {2, "*D1"}, {10, "10"}, {20, "5"}, {30, "0"}, {11, "5"}, {21, "6"}, {31, "0"},
        {70, "1"}, {13, "0"}, {23, "0"}, {33, "0"}, {14, "10"}, {24, "0"}, {34, "0"}},
       "10,0,0 text 5,6,0"},
      // The entity's marker alone: the class's groups follow it all the same.
      {"AcDbLine",
       {{0, "LINE"}, {5, "2A"}, {100, "AcDbEntity"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {11, "7"},
        {21, "8"}, {31, "0"}},
       "1,2,0 7,8,0"},
      {"AcDbCircle", {{0, "CIRCLE"}, {100, "AcDbEntity"}, {8, "0"}, {62, "3"}, {10, "3"}, {20, "3"}, {40, "2"}},
       "3,3,0 r2.000000"},
      {"AcDbMInsertBlock",
       {{0, "INSERT"}, {100, "AcDbEntity"}, {8, "0"}, {2, "Door"}, {10, "7"}, {20, "8"}, {30, "0"}, {70, "2"},
        {71, "3"}},
       "7,8,0"},
  };
  for (const bool binary : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.className) + (binary ? " binary" : " text"));
      host.warnings.clear();
      const Groups file = join({header("AC1015"), section("ENTITIES", c.record), {{0, "EOF"}}});
      ASSERT_EQ(load(binary ? asBinary(file) : asText(file)), 0) << host.all();
      const auto space = entitiesOf(db->modelSpaceId());
      ASSERT_EQ(space.size(), 1u) << host.all();
      EXPECT_EQ(space[0].first, c.className);
      QeDbObjectPtr record = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      QeDbObjectPtr object = qedbBlockImpl(record.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
      EXPECT_EQ(describe(object.get()), c.values) << host.all();
      EXPECT_FALSE(host.warned("subclass marker")) << host.all();
    }

  // A table and its record, a block and its attribute definition, a
  // polyline and its vertices, and a kind release 12 lacked.
  // The dimension style takes the groups of its file's version, colours
  // checked; the block record its name (no second record for its block).
  const Groups tables = {{0, "TABLE"}, {2, "LAYER"}, {70, "1"}, {0, "LAYER"}, {2, "WALLS"}, {70, "0"}, {62, "1"},
                         {6, "CONTINUOUS"}, {0, "ENDTAB"},
                         {0, "TABLE"}, {2, "DIMSTYLE"}, {70, "1"}, {0, "DIMSTYLE"}, {105, "2F"}, {2, "BAD"},
                         {70, "0"}, {40, "2.5"}, {176, "300"}, {177, "3"}, {271, "3"}, {0, "ENDTAB"},
                         {0, "TABLE"}, {2, "BLOCK_RECORD"}, {70, "1"}, {0, "BLOCK_RECORD"}, {2, "B1"},
                         {0, "ENDTAB"}};
  const Groups polyline = {{0, "POLYLINE"}, {8, "WALLS"}, {66, "1"}, {70, "1"}, {10, "0"}, {20, "0"}, {30, "0"},
                           {0, "VERTEX"}, {8, "WALLS"}, {10, "1"}, {20, "2"}, {30, "0"},
                           {0, "VERTEX"}, {8, "WALLS"}, {10, "3"}, {20, "4"}, {30, "0"},
                           {0, "SEQEND"}, {8, "WALLS"}};
  const Groups blocks = {{0, "BLOCK"}, {8, "0"}, {2, "B1"}, {70, "2"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, "B1"},
                         {0, "ATTDEF"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "DEF"},
                         {3, "Prompt"}, {2, "TAG1"}, {70, "0"}, {0, "ENDBLK"}, {8, "0"}};
  const Groups ellipse = {{0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "4"}, {21, "0"}, {31, "0"},
                          {40, "0.5"}, {41, "0"}, {42, "6.283185307179586"}};
  host.warnings.clear();
  ASSERT_EQ(load(asText(join({header("AC1015"), section("TABLES", tables), section("BLOCKS", blocks),
                              section("ENTITIES", join({polyline, ellipse})), {{0, "EOF"}}}))),
            0)
      << host.all();
  const QeDbObjectId walls = recordIn(db->layerTableId(), u"WALLS");
  ASSERT_FALSE(walls.isNull()) << host.all();
  QeDbObjectPtr layer = walls.openObjectOrThrow(QeDb::kForRead);
  ASSERT_NE(qedbLayer(layer.get()), nullptr);
  EXPECT_EQ(qedbLayer(layer.get())->colorIndex(), 1);
  EXPECT_FALSE(host.warned("Record name is empty")) << host.all();
  const QeDbObjectId dimStyle = recordIn(db->dimStyleTableId(), u"BAD");
  ASSERT_FALSE(dimStyle.isNull()) << host.all();
  QeDbObjectPtr styleObject = dimStyle.openObjectOrThrow(QeDb::kForRead);
  QeDbDimStyleRecord* style = qedbDimStyle(styleObject.get());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->dimscale(), 2.5);
  EXPECT_EQ(style->dimclrd().colorIndex(), 256);
  EXPECT_EQ(style->dimclre().colorIndex(), 3);
  EXPECT_EQ(style->dimdec(), 3);
  EXPECT_TRUE(host.warned("Color index 300")) << host.all();
  const QeDbObjectId block = blockNamed(u"B1");
  ASSERT_FALSE(block.isNull()) << host.all();
  std::vector<std::string> blockNames;
  QeDbObjectPtr blockTable = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(dynamic_cast<QeDbSymbolTable*>(blockTable.get()));
       !it->done(); it->step())
    blockNames.push_back(it->getRecord()->getName().toUtf8());
  EXPECT_EQ(blockNames, (std::vector<std::string>{"*Model_Space", "*Paper_Space", "B1"})) << host.all();
  const auto inside = entitiesOf(block);
  ASSERT_EQ(inside.size(), 1u) << host.all();
  EXPECT_EQ(inside[0].first, "AcDbAttributeDefinition");
  const auto model = entitiesOf(db->modelSpaceId());
  ASSERT_EQ(model.size(), 2u) << host.all();
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  QeDbObjectPtr chain = qedbBlockImpl(space.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
  auto* owner = dynamic_cast<QeDb2dPolyline*>(chain.get());
  ASSERT_NE(owner, nullptr) << model[0].first;
  std::vector<std::string> vertices;
  for (QeDbObjectIteratorPtr it = owner->vertexIterator(); !it->done(); it->step()) {
    QeDbObjectPtr vertex = it->objectId().openObjectOrThrow(QeDb::kForRead);
    if (auto* v = dynamic_cast<QeDb2dVertex*>(vertex.get())) vertices.push_back(point(v->position()));
  }
  EXPECT_EQ(vertices, (std::vector<std::string>{"1,2,0", "3,4,0"}));
  // The kind without that form is read by its lists: nothing is lost.
  EXPECT_FALSE(host.warned("no subclass marker")) << host.all();
  QeDbObjectPtr second = qedbBlockImpl(space.get())->entities[1].openObjectOrThrow(QeDb::kForRead);
  auto* readEllipse = dynamic_cast<QeDbEllipse*>(second.get());
  ASSERT_NE(readEllipse, nullptr) << model[1].first;
  EXPECT_EQ(point(QeGePoint3d::kOrigin + readEllipse->majorAxis()), "4,0,0");
  EXPECT_EQ(readEllipse->radiusRatio(), 0.5);
}

TEST_F(DxfLoaderTest, DimensionNormalsAreMadeUnitLength) {
  const Groups dimension = {{0, "DIMENSION"}, {5, "90"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                            {100, "AcDbDimension"}, {10, "1"}, {20, "1"}, {30, "0"}, {70, "1"},
                            {210, "0"}, {220, "0"}, {230, "2"}, {100, "AcDbAlignedDimension"},
                            {13, "0"}, {23, "0"}, {33, "0"}, {14, "1"}, {24, "0"}, {34, "0"}};
  ASSERT_EQ(load(asText(drawing2000(dimension))), 0) << host.all();
  QeDbObjectPtr record = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record.get());
  ASSERT_TRUE(impl && impl->entities.size() == 1u) << host.all();
  QeDbObjectPtr object = impl->entities[0].openObjectOrThrow(QeDb::kForRead);
  auto* dim = dynamic_cast<QeDbDimension*>(object.get());
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->normal(), QeGeVector3d(0, 0, 1));
}

// ---------------------------------------------------------------------------
// The corpus: every DXF drawing loads or fails with an error.

namespace {
std::vector<std::string> corpusDxfFiles() {
  std::vector<std::string> files;
  std::ifstream manifest(std::string(LUMETRA_CORPUS_DIR) + "/MANIFEST.tsv");
  std::string line;
  std::set<std::string> seen;
  while (std::getline(manifest, line)) {
    const std::string path = line.substr(0, line.find('\t'));
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dxf") == 0 && seen.insert(path).second)
      files.push_back(path);
  }
  return files;
}

std::string readCorpus(const std::string& path) {
  std::ifstream in(std::string(LUMETRA_CORPUS_DIR) + "/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST_F(DxfLoaderTest, CorpusDrawingsLoadOrFailCleanly) {
  const std::vector<std::string> files = corpusDxfFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  int loaded = 0;
  // A dozen files spread over the corpus in the gate, and the first of each
  // release and form the dozen miss; each one in a long run.
  const auto kindOf = [](const std::string& path) { return lumetraDrawingKind(std::string(LUMETRA_CORPUS_DIR) + "/" + path); };
  for (const std::string& path : lumetraSweepSample(files, 12, kindOf)) {
    SCOPED_TRACE(path);
    const std::string bytes = readCorpus(path);
    if (bytes.empty()) continue;
    const int rc = load(bytes);
    if (rc == 0) {
      ++loaded;
      EXPECT_FALSE(db->modelSpaceId().isNull());
    }
  }
  EXPECT_GT(loaded, 0);
}

// A file of 2004 keeps the legacy render mode only: after the load each
// viewport takes the visual style named after it.
TEST_F(DxfLoaderTest, ViewportsOfOlderFilesTakeTheVisualStyleOfTheirRenderMode) {
  const std::string corpus = readCorpus("drawings/sample_AC1018_ascii.dxf");
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const struct {
    int mode;
    const char16_t* style;
  } cases[] = {{0, u"2dWireframe"}, {2, u"Hidden"}, {4, u"Gouraud"}, {6, u"GouraudWithEdges"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The viewport 245 gets the mode; its 281 is the first after its handle.
    std::string bytes = corpus;
    const std::size_t at = bytes.find("\n281\n", bytes.find("\n  5\n245\n"));
    ASSERT_NE(at, std::string::npos);
    const std::size_t value = bytes.find_first_not_of(' ', bytes.find('\n', at + 1) + 1);
    bytes[value] = static_cast<char>('0' + c.mode);
    ASSERT_EQ(load(bytes), 0) << host.all();
    QeDbObjectPtr object = db->objectIdOfHandle(QeDbHandle(0x245)).openObjectOrThrow(QeDb::kForRead);
    auto* viewport = dynamic_cast<QeDbViewport*>(object.get());
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->renderMode(), c.mode);
    QeDbObjectPtr style = viewport->visualStyle().openObjectOrThrow(QeDb::kForRead);
    QeDbObjectPtr styles = style->ownerId().openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(static_cast<QeDbDictionary*>(styles.get())->nameAt(style->objectId()), QeString(c.style));
  }
}

TEST_F(DxfLoaderTest, CorpusTwinsHoldTheSameEntities) {
  const std::string text = readCorpus("drawings/sample_2000_ascii.dxf");
  const std::string binary = readCorpus("drawings/sample_2000_binary.dxf");
  if (text.empty() || binary.empty()) GTEST_SKIP() << "no corpus";
  ASSERT_EQ(load(text), 0) << host.all();
  const auto textModel = entitiesOf(db->modelSpaceId());
  const auto textPaper = entitiesOf(db->paperSpaceId());
  ASSERT_EQ(load(binary), 0) << host.all();
  EXPECT_EQ(entitiesOf(db->modelSpaceId()), textModel);
  EXPECT_EQ(entitiesOf(db->paperSpaceId()), textPaper);
  EXPECT_GT(textModel.size(), 0u);
}

// ---------------------------------------------------------------------------
// Blocks, attributes and what comes back after the load

namespace {
std::string readSourceFile(const std::string& path) {
  std::ifstream in(std::string(LUMETRA_SOURCE_DIR) + "/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The drawing without its closing EOF, so that sections can follow.
Groups withoutEof(Groups g) {
  if (!g.empty() && g.back().first == 0 && g.back().second == "EOF") g.pop_back();
  return g;
}
}  // namespace

// R12 files have no block record table: each BLOCK makes its record, and the
// block keeps its entities rather than giving them to model space.
TEST_F(DxfLoaderTest, Release12BlocksKeepTheirEntities) {
  const std::string sample = readSourceFile("examples/sample.dxf");
  ASSERT_FALSE(sample.empty());
  ASSERT_EQ(load(sample), 0) << host.all();
  EXPECT_FALSE(host.warned("is missing")) << host.all();
  const QeDbObjectId title = blockNamed(u"TITLE");
  ASSERT_FALSE(title.isNull());
  const auto inside = entitiesOf(title);
  ASSERT_EQ(inside.size(), 3u);
  EXPECT_EQ(inside[0].first, "AcDbLine");
  EXPECT_EQ(inside[1].first, "AcDbAttributeDefinition");
  EXPECT_EQ(inside[2].first, "AcDbAttributeDefinition");
  for (const auto& entity : entitiesOf(db->modelSpaceId())) EXPECT_EQ(entity.first, "AcDbBlockReference");

  // Text and binary alike; the BLOCK record gives the base point.
  const Groups r12 = join(
      {section("BLOCKS", {{0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "2"}, {10, "5"}, {20, "6"}, {30, "0"},
                          {0, "LINE"}, {8, "L"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                          {0, "ENDBLK"}, {8, "0"}}),
       section("ENTITIES", {{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "0"}, {20, "0"}}),
       {{0, "EOF"}}});
  for (const std::string& bytes : {asText(r12), asBinary(r12)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    const QeDbObjectId block = blockNamed(u"B");
    ASSERT_FALSE(block.isNull());
    const auto lines = entitiesOf(block);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "L");
    EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
    QeDbObjectPtr record = block.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(qedbBlockImpl(record.get())->origin, QeGePoint3d(5, 6, 0));
  }
}

// A release 12 block whose begin marker cannot make its record (here: no
// name) is left out with its entities and said; the blocks after it load.
TEST_F(DxfLoaderTest, Release12BlockThatCannotBeMadeIsLeftOutAlone) {
  const Groups r12 = join(
      {section("BLOCKS", {{0, "BLOCK"}, {8, "0"}, {2, ""}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                          {0, "LINE"}, {8, "L"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                          {0, "ENDBLK"}, {8, "0"},
                          {0, "BLOCK"}, {8, "0"}, {2, "DOOR"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                          {0, "CIRCLE"}, {8, "C"}, {10, "0"}, {20, "0"}, {40, "1"},
                          {0, "ENDBLK"}, {8, "0"}}),
       section("ENTITIES", {{0, "INSERT"}, {8, "0"}, {2, "DOOR"}, {10, "0"}, {20, "0"}}),
       {{0, "EOF"}}});
  for (const std::string& bytes : {asText(r12), asBinary(r12)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    EXPECT_TRUE(host.warned("BlockBegin Id")) << host.all();
    const QeDbObjectId door = blockNamed(u"DOOR");
    ASSERT_FALSE(door.isNull());
    const auto inside = entitiesOf(door);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].second, "C");
    EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
    // Nothing of the block left out went elsewhere.
    for (const QeDbObjectId space : {db->modelSpaceId(), db->paperSpaceId()})
      for (const auto& entity : entitiesOf(space)) EXPECT_NE(entity.second, "L");
  }
}

// ---------------------------------------------------------------------------
// Polygon meshes, shapes and the block markers

namespace {
// A drawing file's data in memory: the references apart from the values,
// as the file keeps them in a stream of their own.
class SplitDwgFiler : public QeDbCopyFiler {
public:
  SplitDwgFiler(QeDbDatabase* db, int version) : QeDbCopyFiler(db, QeDbFilerType::kFile) { setVersion(version, 0); }
  std::int64_t bytesRemaining() const override {
    return QeDbCopyFiler::bytesRemaining() + static_cast<std::int64_t>(8 * (m_ids.size() - m_next));
  }

protected:
  QeDbObjectId rdId() override {
    if (m_next >= m_ids.size()) throw QeError(eQeEndOfFile);
    return m_ids[m_next++];
  }
  void wrId(const QeDbObjectId& id) override { m_ids.push_back(id); }

private:
  std::vector<QeDbObjectId> m_ids;
  std::size_t m_next = 0;
};
}  // namespace

// The fixture's meshes: 3 x 4 open, 3 x 4 closed in N, and a cubic smoothed
// 3 x 3 with a 4 x 4 surface of fit vertices. Each draws from its grid and
// explodes into one face per cell; written through the DWG filer and read
// back it keeps its counts and its chain.
TEST_F(DxfLoaderTest, PolygonMeshesOfTheFixtureExplodeAndComeBackFromDwg) {
  const std::string fixture = readSourceFile("tests/fileio/meshes_fixture.dxf");
  ASSERT_FALSE(fixture.empty());
  ASSERT_EQ(load(fixture), 0) << host.all();
  const struct {
    std::size_t vertices;
    std::int32_t rows, columns;
    std::size_t faces;
  } expected[] = {{12, 3, 4, 6}, {12, 3, 5, 8}, {25, 4, 4, 9}};
  QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  const std::vector<QeDbObjectId> ids = qedbBlockImpl(model.get())->entities;
  ASSERT_EQ(ids.size(), 3u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    QeDbObjectPtr object = ids[i].openObjectOrThrow(QeDb::kForRead);
    auto* mesh = QeDbPolygonMesh::cast(object.get()).get();
    ASSERT_TRUE(mesh);
    std::size_t vertices = 0;
    for (QeDbObjectIteratorPtr it = mesh->vertexIterator(); !it->done(); it->step()) ++vertices;
    EXPECT_EQ(vertices, expected[i].vertices);
    QeDbPolygonMeshGrid grid;
    ASSERT_EQ(mesh->grid(mesh->meshImpl()->m_smoothType != 0, grid), 0);
    EXPECT_EQ(grid.rows, expected[i].rows);
    EXPECT_EQ(grid.columns, expected[i].columns);
    std::vector<QeDbEntityPtr> faces;
    ASSERT_EQ(mesh->explode(faces), 0);
    EXPECT_EQ(faces.size(), expected[i].faces);

    SplitDwgFiler filer(db.get(), QeDbVersion::kAC1027);
    QeDbPolygonMeshPtr back = QeDbPolygonMesh::createObject();
    try {
      qedbFieldsWriteDwg(QeDbPolygonMesh::dwgFieldList(), mesh, &filer);
      filer.rewind();
      qedbFieldsReadDwg(QeDbPolygonMesh::dwgFieldList(), back.get(), &filer);
    } catch (const QeError& error) {
      FAIL() << "DWG: " << error.description().toUtf8();
    }
    const QeDbPolygonMeshImpl* a = mesh->meshImpl();
    const QeDbPolygonMeshImpl* b = back->meshImpl();
    EXPECT_EQ(b->m_polylineFlags, a->m_polylineFlags);
    EXPECT_EQ(b->m_smoothType, a->m_smoothType);
    EXPECT_EQ(b->m_mSize, a->m_mSize);
    EXPECT_EQ(b->m_nSize, a->m_nSize);
    EXPECT_EQ(b->m_mDensity, a->m_mDensity);
    EXPECT_EQ(b->m_nDensity, a->m_nDensity);
    QeDbPolygonMeshGrid again;
    ASSERT_EQ(back->grid(b->m_smoothType != 0, again), 0);
    EXPECT_EQ(again.points, grid.points);
  }
}

// What a BLOCK record tells its block record: the record of its name (made
// and reported when missing), a name for a nameless one, and the kind.
namespace {
// The groups an object's list writes, one line each, handles by value.
std::string groupsOf(const QeDbFieldStepList& list, const QeDbObject* object) {
  QeSmartPtr<QeBagFiler> bag = QeBagFiler::createObject();
  bag->setDatabase(object->database());
  qedbFieldsWriteDxf(list, object, bag.get());
  std::string out;
  for (QeResBufPtr rb = bag->head(); rb; rb = rb->next()) {
    const int code = rb->restype();
    out += std::to_string(code) + "=";
    char number[64];
    switch (groupCodeValueType(code)) {
      case DxfValueType::Double:
      case DxfValueType::Angle:
        std::snprintf(number, sizeof number, "%.12g", rb->getDouble());
        out += number;
        break;
      case DxfValueType::Point: {
        const QeGePoint3d p = rb->getPoint3d();
        std::snprintf(number, sizeof number, "%.12g,%.12g,%.12g", p.x, p.y, p.z);
        out += number;
        break;
      }
      case DxfValueType::Int8:
      case DxfValueType::Int16: out += std::to_string(rb->getInt16()); break;
      case DxfValueType::Int32: out += std::to_string(rb->getInt32()); break;
      case DxfValueType::ObjectId:
      case DxfValueType::SoftPointerId:
      case DxfValueType::HardPointerId:
      case DxfValueType::SoftOwnershipId:
      case DxfValueType::HardOwnershipId:
        out += rb->getHandle().toString().toUtf8();
        break;
      default: out += rb->getString().toUtf8(); break;
    }
    out += "\n";
  }
  return out;
}
}  // namespace

// An arc-aligned text bound to an arc: the arc lists it as a reactor, the
// text follows the arc when it moves and grows, and keeps its place when the
// arc is erased. Text and binary files give the same groups, and so does
// the text read back through the DWG filer.
TEST_F(DxfLoaderTest, ArcAlignedTextFollowsItsArc) {
  if (!registered(u"AcDbArcAlignedText")) GTEST_SKIP() << "no arc-aligned text";
  const Groups entities = {
      {0, "ARC"}, {5, "40"}, {102, "{ACAD_REACTORS"}, {330, "41"}, {102, "}"}, {330, "1F"},
      {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbCircle"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "10"},
      {100, "AcDbArc"}, {50, "0"}, {51, "180"},
      {0, "ARCALIGNEDTEXT"}, {5, "41"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
      {100, "AcDbArcAlignedText"}, {1, "CURVED"}, {2, "txt"}, {3, ""}, {10, "0"}, {20, "0"}, {30, "0"},
      {40, "10"}, {41, "1"}, {42, "1.5"}, {43, "0.1"}, {44, "0.5"}, {45, "0"}, {46, "0"}, {50, "0"},
      {51, "180"}, {70, "0"}, {71, "1"}, {72, "4"}, {73, "1"}, {74, "0"}, {75, "0"}, {76, "1"}, {77, "0"},
      {78, "34"}, {79, "1"}, {90, "256"}, {210, "0"}, {220, "0"}, {230, "1"}, {280, "0"}, {330, "40"}};
  const Groups g = drawing2000(entities);
  std::string twins[2];
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(load(kind == 0 ? asText(g) : asBinary(g)), 0) << host.all();
    const std::vector<QeDbObjectId> ids = modelSpaceIds();
    ASSERT_EQ(ids.size(), 2u);
    const QeDbObjectId arcId = ids[0], textId = ids[1];
    QeDbObjectPtr object = textId.openObjectOrThrow(QeDb::kForRead);
    QeDbArcAlignedTextPtr text = QeDbArcAlignedText::cast(object.get());
    ASSERT_TRUE(text) << object->classDescriptor()->className().toUtf8();
    EXPECT_EQ(text->arcId(), arcId);
    EXPECT_EQ(text->textString(), QeString(u"CURVED"));
    EXPECT_NEAR(text->endAngle(), 3.14159265358979, 1e-12);
    twins[kind] = groupsOf(QeDbArcAlignedText::dxfFieldList(), text.get());

    // Through the DWG filer and back: the same groups.
    SplitDwgFiler filer(db.get(), QeDbVersion::kAC1018);
    QeDbArcAlignedTextPtr back = QeDbArcAlignedText::createObject();
    db->addObject(back.get());
    qedbFieldsWriteDwg(QeDbArcAlignedText::dwgFieldList(), text.get(), &filer);
    filer.rewind();
    qedbFieldsReadDwg(QeDbArcAlignedText::dwgFieldList(), back.get(), &filer);
    EXPECT_EQ(groupsOf(QeDbArcAlignedText::dxfFieldList(), back.get()), twins[kind]);
    back->erase();
    back.release();
    text.release();
    object.release();

    // The arc moves and grows: every character stands on the new arc, at
    // the angle the centred text gives it.
    {
      QeDbObjectPtr arcObject = arcId.openObjectOrThrow(QeDb::kForWrite);
      QeDbArc* arc = QeDbArc::cast(arcObject.get()).get();
      arc->setCenter(QeGePoint3d(100, 50, 0));
      arc->setRadius(25.0);
    }
    object = textId.openObjectOrThrow(QeDb::kForRead);
    text = QeDbArcAlignedText::cast(object.get());
    EXPECT_TRUE(text->center().isEqualTo(QeGePoint3d(100, 50, 0)));
    EXPECT_EQ(text->radius(), 25.0);
    const auto characters = text->characters();
    ASSERT_EQ(characters.size(), 6u);
    // Outside the arc by the offset; no spacing between the characters.
    const double R = 25.0 + 0.5;
    double span = 0.0;
    for (const auto& c : characters) span += 2.0 * std::asin((c.width + 0.1) / (2.0 * c.distance));
    span -= 2.0 * std::asin(0.1 / (2.0 * R));
    double angle = 3.14159265358979323846 / 2.0 + span / 2.0;
    for (const auto& c : characters) {
      EXPECT_NEAR(c.distance, std::sqrt(c.width * c.width / 4.0 + R * R), 1e-9);
      EXPECT_NEAR(std::atan2(c.position.y, c.position.x), angle, 1e-9);
      angle -= 2.0 * std::asin((c.width + 0.1) / (2.0 * c.distance));
    }
    text.release();
    object.release();

    // The arc goes: the text keeps its last arc.
    {
      QeDbObjectPtr arcObject = arcId.openObjectOrThrow(QeDb::kForWrite);
      arcObject->erase();
    }
    object = textId.openObjectOrThrow(QeDb::kForRead);
    text = QeDbArcAlignedText::cast(object.get());
    EXPECT_TRUE(text->arcId().isNull());
    EXPECT_TRUE(text->center().isEqualTo(QeGePoint3d(100, 50, 0)));
    const auto kept = text->characters();
    ASSERT_EQ(kept.size(), characters.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept[i].position.isEqualTo(characters[i].position));
  }
  EXPECT_EQ(twins[0], twins[1]);
  EXPECT_NE(twins[0].find("1=CURVED"), std::string::npos);
}

// A second block of a name the file has defined already is kept apart
// under a name of its own, with its own entities and base point; the first
// keeps its own. The load says so, as a change to the drawing's objects.
TEST_F(DxfLoaderTest, TwoBlocksOfOneNameKeepTheirEntitiesApart) {
  const Groups g = withSecondBlock(drawing2000({}, {}, line("50", "30", "0")), "Door", "0");
  ASSERT_EQ(load(asText(g)), 0) << host.all();
  EXPECT_TRUE(host.warned("AcDbBlockBegin(60): Duplicate record name \"Door\" - Renamed Door_1")) << host.all();
  const struct {
    const char16_t* name;
    std::size_t entities;
    double base;
  } blocks[] = {{u"Door", 1, 0.0}, {u"Door_1", 2, 5.0}};
  for (const auto& b : blocks) {
    const QeDbObjectId id = blockNamed(b.name);
    ASSERT_FALSE(id.isNull());
    QeDbObjectPtr record = id.openObjectOrThrow(QeDb::kForRead);
    const QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record.get());
    EXPECT_EQ(impl->entities.size(), b.entities);
    EXPECT_EQ(impl->origin.x, b.base);
  }
}

// A space takes the file's first block of its name; a second block of a
// space's name is kept apart under a name a layout's block may carry, with
// its own entities, and the load says so.
TEST_F(DxfLoaderTest, ASecondBlockOfASpaceKeepsItsEntitiesApart) {
  for (const char* space : {"*Model_Space", "*Paper_Space"}) {
    SCOPED_TRACE(space);
    const Groups g =
        withSecondBlock(drawing2000(join({line("50", "1F", "0"), line("51", "1B", "0", true)})), space, "Walls");
    host.warnings.clear();
    ASSERT_EQ(load(asText(g)), 0) << host.all();
    EXPECT_TRUE(host.warned((std::string("AcDbBlockBegin(60): Duplicate record name \"") + space +
                             "\" - Renamed *Paper_Space0")
                                .c_str()))
        << host.all();
    using Entities = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(entitiesOf(db->modelSpaceId()), (Entities{{"AcDbLine", "0"}}));
    EXPECT_EQ(entitiesOf(db->paperSpaceId()), (Entities{{"AcDbLine", "0"}}));
    const QeDbObjectId apart = blockNamed(u"*Paper_Space0");
    ASSERT_FALSE(apart.isNull());
    EXPECT_EQ(entitiesOf(apart), (Entities{{"AcDbLine", "Walls"}, {"AcDbLine", "Walls"}}));
    QeDbObjectPtr record = apart.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(qedbBlockImpl(record.get())->origin.x, 5.0);
  }
}

TEST_F(DxfLoaderTest, BlockRecordsTakeWhatTheirBlockBeginsRead) {
  auto beginOf = [](const char* handle, const char* owner, const Groups& own) {
    Groups g = {{0, "BLOCK"}, {5, handle}};
    if (owner) g.push_back({330, owner});
    g.insert(g.end(), {{100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockBegin"}});
    g.insert(g.end(), own.begin(), own.end());
    g.insert(g.end(), {{0, "ENDBLK"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"}});
    return g;
  };
  const struct {
    const char* what;
    Groups groups;
    const char16_t* name;
    std::uint8_t flags;
    const char* warning;
    bool unloaded = false;
  } cases[] = {
      // Ahead of the drawing's own block of the name, which is kept apart.
      {"named", beginOf("40", "30", {{2, "Door"}, {70, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {4, "a door"}}),
       u"Door", 0, "Duplicate record name \"Door\" - Renamed Door_1"},
      {"anonymous without record", beginOf("41", nullptr, {{2, "*U7"}, {70, "1"}, {10, "0"}, {20, "0"}, {30, "0"}}),
       u"*U7", QeDbBlockFlags::kAnonymous, "BlockTableRecord *U7 is missing"},
      {"nameless in model space", beginOf("42", "1F", {{70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}}),
       u"$Vessk_AUDIT_GENERATED_0", 0, "Record name is empty - $Vessk_AUDIT_GENERATED_0"},
      {"overlaid reference", beginOf("43", nullptr, {{2, "XR"}, {70, "44"}, {10, "0"}, {20, "0"}, {30, "0"}, {1, "parts.dwg"}}),
       u"XR", QeDbBlockFlags::kExternalReference | QeDbBlockFlags::kOverlay, "BlockTableRecord XR is missing"},
      {"unloaded reference",
       beginOf("44", nullptr, {{2, "XU"}, {70, "4"}, {71, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {1, "gone.dwg"}}),
       u"XU", QeDbBlockFlags::kExternalReference, "BlockTableRecord XU is missing", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Groups g = drawing2000({});
    for (std::size_t i = 0; i < g.size(); ++i)
      if (g[i].first == 2 && g[i].second == "BLOCKS") {
        g.insert(g.begin() + static_cast<long>(i) + 1, c.groups.begin(), c.groups.end());
        break;
      }
    host.warnings.clear();
    ASSERT_EQ(load(asText(g)), 0) << host.all();
    const QeDbObjectId id = blockNamed(c.name);
    ASSERT_FALSE(id.isNull());
    QeDbObjectPtr record = id.openObjectOrThrow(QeDb::kForRead);
    QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record.get());
    const std::uint8_t kinds = QeDbBlockFlags::kAnonymous | QeDbBlockFlags::kExternalReference |
                               QeDbBlockFlags::kOverlay | QeDbBlockFlags::kResolved;
    EXPECT_EQ(impl->recordFlags() & kinds, c.flags);
    EXPECT_EQ(impl->hasState(QeDbBlockState::kUnloaded), c.unloaded);
    if (c.warning) {
      EXPECT_TRUE(host.warned(c.warning)) << host.all();
    }
    else EXPECT_TRUE(host.warnings.empty()) << host.all();
    QeDbObjectPtr begin = impl->blockBegin.openObjectOrThrow(QeDb::kForRead);
    EXPECT_TRUE(QeDbBlockBegin::cast(begin.get()));
    EXPECT_EQ(begin->ownerId(), id);
  }
  // The named block's base point and description, the reference's path.
  Groups g = drawing2000({});
  for (std::size_t i = 0; i < g.size(); ++i)
    if (g[i].first == 3 && g[i].second == "Door") {
      g.insert(g.begin() + static_cast<long>(i) + 1, {{1, ""}, {4, "a door"}});
      g[i - 3].second = "7";
      break;
    }
  ASSERT_EQ(load(asText(g)), 0) << host.all();
  QeDbObjectPtr door = blockNamed(u"Door").openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(qedbBlockImpl(door.get())->description, QeString(u"a door"));
  EXPECT_EQ(qedbBlockImpl(door.get())->origin, QeGePoint3d(7, 0, 0));
}

// A SHAPE names its shape by name in DXF: the name is looked up in the
// shape files of the text styles, which give the number and the style; a
// SHAPE with only a number finds its name the same way.
TEST_F(DxfLoaderTest, ShapeNamesAndNumbersResolveThroughTheShapeFileOfAStyle) {
  const std::string dir = ::testing::TempDir() + "shapes_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/test_shape.shx";
  writeFixtureFile(path, makeShapeFile("AutoCAD-86 shapes 1.0", {{1, "BOX", {0x40}}, {2, "MY-SHAPE", {0x44}}}));
  host.files = {{"test_shape.shx", path}};
  Groups g = drawing2000(join({{{0, "SHAPE"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbShape"}, {10, "1"}, {20, "2"},
                                {30, "0"}, {40, "2"}, {2, "my-shape"}},
                               {{0, "SHAPE"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbShape"}, {10, "0"}, {20, "0"},
                                {30, "0"}, {40, "1"}, {70, "1"}},
                               {{0, "SHAPE"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbShape"}, {10, "0"}, {20, "0"},
                                {30, "0"}, {40, "1"}, {2, "UNKNOWN"}}}));
  const Groups styles = {{0, "TABLE"}, {2, "STYLE"}, {5, "3"}, {100, "AcDbSymbolTable"}, {70, "2"},
                         {0, "STYLE"}, {5, "50"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                         {2, "Standard"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"}, {3, "txt"},
                         {4, ""},
                         {0, "STYLE"}, {5, "51"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                         {2, ""}, {70, "1"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "1"},
                         {3, "test_shape.shx"}, {4, ""},
                         {0, "ENDTAB"}};
  g = withTablesFirst(g, styles);
  ASSERT_EQ(load(asText(g)), 0) << host.all();
  EXPECT_TRUE(host.warned("Can't resolve Shape name \"UNKNOWN\"")) << host.all();
  const QeDbObjectId shapeStyle = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"51")));
  QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  const std::vector<QeDbObjectId> ids = qedbBlockImpl(model.get())->entities;
  ASSERT_EQ(ids.size(), 3u);
  QeDbObjectPtr byName = ids[0].openObjectOrThrow(QeDb::kForRead);
  QeDbShape* named = QeDbShape::cast(byName.get()).get();
  ASSERT_TRUE(named);
  EXPECT_EQ(named->shapeNumber(), 2);
  EXPECT_EQ(named->styleId(), shapeStyle);
  EXPECT_EQ(named->name(), QeString(u"MY-SHAPE"));
  QeDbObjectPtr byNumber = ids[1].openObjectOrThrow(QeDb::kForRead);
  QeDbShape* numbered = QeDbShape::cast(byNumber.get()).get();
  EXPECT_EQ(numbered->name(), QeString(u"BOX"));
  EXPECT_TRUE(numbered->styleId().isNull());
  QeDbObjectPtr unknown = ids[2].openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(QeDbShape::cast(unknown.get())->shapeNumber(), 0);
  EXPECT_EQ(qedbShapeNumberFromName(shapeStyle, QeString(u"box")), 1);
  EXPECT_EQ(qedbShapeNameFromNumber(shapeStyle, 2), QeString(u"MY-SHAPE"));
  EXPECT_EQ(qedbShapeNameFromNumber(shapeStyle, 3), QeString());

  // A shape no shape file names is left out of a file whole, with the reason;
  // a bag (copies, proxies) still takes every group.
  const auto written = [&](const QeDbObjectId& style, std::uint16_t number, int filerType) {
    QeDbShapePtr shape = QeDbShape::createObject();
    shape->setStyleId(style);
    shape->setShapeNumber(number);
    const QeDbObjectId id = db->addObject(shape.get(), db->modelSpaceId());
    shape = nullptr;
    QeDbObjectPtr closed = id.openObjectOrThrow(QeDb::kForRead);
    struct TypedFiler : MemoryDxfFiler {
      int type = QeDbFilerType::kFile;
      int filerType() const override { return type; }
    };
    QeStaticRxObject<TypedFiler> filer;
    filer.db = db.get();
    filer.type = filerType;
    closed->writeDxf(&filer);
    return filer.groups.size();
  };
  host.warnings.clear();
  EXPECT_GT(written(shapeStyle, 2, QeDbFilerType::kFile), 0u);
  EXPECT_TRUE(host.warnings.empty()) << host.all();
  EXPECT_EQ(written(shapeStyle, 9, QeDbFilerType::kFile), 0u);
  EXPECT_TRUE(host.warned("Can't get Shape name without \"test_shape.shx\"")) << host.all();
  EXPECT_EQ(written(QeDbObjectId(), 9, QeDbFilerType::kFile), 0u);
  EXPECT_TRUE(host.warned("Shape Style (font file) is not set")) << host.all();
  host.warnings.clear();
  EXPECT_GT(written(shapeStyle, 9, QeDbFilerType::kBag), 0u);
  EXPECT_TRUE(host.warnings.empty()) << host.all();
  host.files.clear();
  std::filesystem::remove_all(dir);
}

// A shape draws through the font engine only when the font services found
// and loaded its style's shape file; the stand-in of a file not found is
// never asked. It draws in the style set from the shape, under the
// transform of its position, normal and rotation.
TEST_F(DxfLoaderTest, ShapeDrawsOnlyFromAShapeFileTheFontServicesFound) {
  const std::string dir = ::testing::TempDir() + "shape_draw_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/test_shape.shx";
  writeFixtureFile(path, makeShapeFile("AutoCAD-86 shapes 1.0", {{1, "BOX", {0x40}}}));
  host.files = {{"test_shape.shx", path}};
  const auto shapeStyle = [](const char* handle, const char* file) {
    return Groups{{0, "STYLE"}, {5, handle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                  {2, ""}, {70, "1"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "1"}, {3, file}, {4, ""}};
  };
  Groups styles = {{0, "TABLE"}, {2, "STYLE"}, {5, "3"}, {100, "AcDbSymbolTable"}, {70, "3"},
                   {0, "STYLE"}, {5, "50"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                   {2, "Standard"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"}, {3, "txt"},
                   {4, ""}};
  for (const Groups& style : {shapeStyle("51", "test_shape.shx"), shapeStyle("52", "missing.shx")})
    styles.insert(styles.end(), style.begin(), style.end());
  styles.push_back({0, "ENDTAB"});
  ASSERT_EQ(load(asText(withTablesFirst(drawing2000({}), styles))), 0) << host.all();

  struct Call {
    std::int32_t number;
    QeGiTextStyle style;
    QeGeMatrix3d placement;
  };
  struct ShapeContext : QeGiDefaultContext {
    using QeGiDefaultContext::QeGiDefaultContext;
    mutable std::vector<Call> calls;
    void drawShapeWd(QeGiGeometry& geometry, QeGePoint3d& end, std::int32_t number,
                     const QeGiTextStyle& style) const override {
      calls.push_back({number, style, geometry.getModelToWorldTransform()});
      QeGiDefaultContext::drawShapeWd(geometry, end, number, style);
    }
  };
  struct ShapeDraw : BlkWorldRecorder {
    ShapeContext* shapes = nullptr;
    QeGiContext* context() const override { return shapes; }
  };
  const auto drawn = [&](const char* handle) {
    QeDbShapePtr shape = QeDbShape::createObject();
    if (handle) shape->setStyleId(db->objectIdOfHandle(QeDbHandle::fromString(QeString::fromUtf8(handle))));
    shape->setShapeNumber(1);
    shape->setPosition(QeGePoint3d(1, 2, 0));
    shape->setSize(2.0);
    shape->setRotation(std::numbers::pi / 2);
    shape->setWidthFactor(-0.5);
    shape->setOblique(0.2);
    db->addObject(shape.get(), db->modelSpaceId());
    ShapeContext context(db.get());
    ShapeDraw draw;
    draw.shapes = &context;
    draw.db = db.get();
    EXPECT_TRUE(shape->drawWorldImpl(&draw));
    EXPECT_EQ(draw.count("push"), draw.count("pop"));
    return context.calls;
  };
  const std::vector<Call> found = drawn("51");
  ASSERT_EQ(found.size(), 1u);
  const Call& call = found[0];
  EXPECT_EQ(call.number, 1);
  EXPECT_EQ(call.style.textSize, 2.0);
  EXPECT_EQ(call.style.widthFactor, 0.5);
  EXPECT_TRUE(call.style.styleFlags & QeGiTextStyle::kBackward);
  EXPECT_FALSE(call.style.styleFlags & QeGiTextStyle::kUpsideDown);
  EXPECT_NEAR(call.style.obliquingAngle, 0.2, 1e-12);
  EXPECT_TRUE(call.style.styleFlags & QeGiTextStyle::kShapeFound);
  EXPECT_TRUE((call.placement * QeGePoint3d(0, 0, 0)).isEqualTo(QeGePoint3d(1, 2, 0)));
  EXPECT_TRUE((call.placement * QeGePoint3d(1, 0, 0)).isEqualTo(QeGePoint3d(1, 3, 0)));
  // A shape-file style whose file is not found, and no style at all.
  EXPECT_TRUE(drawn("52").empty());
  EXPECT_TRUE(drawn(nullptr).empty());
  host.files.clear();
  std::filesystem::remove_all(dir);
}

// A BLOCK without owner group belongs to the record of its name, not to
// model space where every entity starts.
TEST_F(DxfLoaderTest, BlockBeginWithoutOwnerFindsItsRecord) {
  Groups g = drawing2000({}, {}, line("33", "30", "Walls"));
  for (std::size_t i = 0; i + 1 < g.size(); ++i)
    if (g[i].first == 5 && g[i].second == "31" && g[i + 1].first == 330) g.erase(g.begin() + static_cast<long>(i) + 1);
  ASSERT_EQ(load(asText(g)), 0) << host.all();
  const auto door = entitiesOf(blockNamed(u"Door"));
  ASSERT_EQ(door.size(), 1u);
  EXPECT_EQ(door[0].second, "Walls");
  EXPECT_TRUE(entitiesOf(db->modelSpaceId()).empty());
}

// A polyline's vertex chain ends at its SEQEND; a file that leaves the
// marker out must not lose the record that follows.
TEST_F(DxfLoaderTest, VertexChainWithoutItsEndMarkerLeavesTheNextRecordToItsBlock) {
  if (!registered(u"AcDb2dPolyline")) GTEST_SKIP() << "no polylines";
  auto vertex = [](const char* handle, const char* kind, const char* x) {
    return Groups{{0, "VERTEX"}, {5, handle}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbVertex"},
                  {100, kind}, {10, x}, {20, "0"}, {30, "0"}, {70, "0"}};
  };
  const Groups polyline = {{0, "POLYLINE"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                           {100, "AcDb2dPolyline"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}};
  const Groups missingEnd = join({polyline, vertex("51", "AcDb2dVertex", "0"), vertex("52", "AcDb2dVertex", "5"),
                                  line("60", "1F", "Walls")});
  for (const std::string& bytes : {asText(drawing2000(missingEnd)), asBinary(drawing2000(missingEnd))}) {
    host.warnings.clear();
    ASSERT_EQ(load(bytes), 0) << host.all();
    const auto model = entitiesOf(db->modelSpaceId());
    ASSERT_EQ(model.size(), 2u) << host.all();
    EXPECT_EQ(model[0].first, "AcDb2dPolyline");
    EXPECT_EQ(model[1], (std::pair<std::string, std::string>{"AcDbLine", "Walls"}));
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    QeDbObjectPtr object = qedbBlockImpl(space.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
    auto* pline = dynamic_cast<QeDb2dPolyline*>(object.get());
    ASSERT_NE(pline, nullptr);
    int vertices = 0;
    for (QeDbObjectIteratorPtr it = pline->vertexIterator(); !it->done(); it->step()) ++vertices;
    EXPECT_EQ(vertices, 2);
    EXPECT_FALSE(qedbVertexChainOf(pline)->sequenceEndId().isNull()) << "the marker is made after the load";
    EXPECT_NE(host.all().find("Bad Dxf sequence: AcDb2dPolyline (50) has no SEQEND before LINE"), std::string::npos) << host.all();
  }
}

// Groups a class leaves unread (its section's marker misspelt) are said
// once: to the host on a load, to the audit alone in a recover.
TEST_F(DxfLoaderTest, GroupsAClassLeavesUnreadAreSaidWhereTheLoadsFindingsGo) {
  struct Recorder : QeAuditInfo {
    std::vector<std::string> values;
    void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                             const QeString& fix) override {
      values.push_back(value.toUtf8() + " | " + validation.toUtf8() + " | " + fix.toUtf8());
    }
  };
  // The marker, a point of three coordinates and one of two: six groups,
  // as the text has them, in binary DXF too (where a point is one item).
  Groups entity = line("60", "1F", "Walls");
  std::find(entity.begin(), entity.end(), Groups::value_type{100, "AcDbLine"})->second = "AcDbLinx";
  entity.erase(std::find(entity.begin(), entity.end(), Groups::value_type{31, "0"}));
  const std::string what = "6 group(s) left unread, the first of code 100";
  for (bool recover : {false, true}) {
    for (const std::string& bytes : {asText(drawing2000(entity)), asBinary(drawing2000(entity))}) {
      SCOPED_TRACE(recover ? "recover" : "load");
      host.warnings.clear();
      Recorder audit;
      audit.setFixing(true);
      ASSERT_EQ(load(bytes, recover ? &audit : nullptr), 0) << host.all();
      if (recover) {
        ASSERT_EQ(audit.values.size(), 1u) << host.all();
        EXPECT_NE(audit.values[0].find(what + " | Invalid | Removed"), std::string::npos) << audit.values[0];
        EXPECT_EQ(audit.numErrors(), 1);
        EXPECT_EQ(audit.numFixes(), 1);
        EXPECT_FALSE(host.warned("left unread")) << host.all();
      } else {
        EXPECT_TRUE(host.warned("AcDbLine (60): ") && host.warned(what)) << host.all();
      }
    }
  }
}

// A recover reads an ellipse whose normal leans on its major axis and sets
// the normal perpendicular, saying so; a plain load keeps it as stored.
TEST_F(DxfLoaderTest, ARecoverSetsAnEllipsesLeaningNormalPerpendicular) {
  struct Recorder : QeAuditInfo {
    std::vector<std::string> values;
    void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                             const QeString& fix) override {
      values.push_back(value.toUtf8() + " | " + validation.toUtf8() + " | " + fix.toUtf8());
    }
  };
  const Groups ellipse = {{0, "ELLIPSE"}, {5, "60"},  {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                          {100, "AcDbEllipse"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "2"}, {21, "0"},
                          {31, "0"}, {210, "0.6"}, {220, "0"}, {230, "0.8"}, {40, "0.5"}, {41, "0"},
                          {42, "6.283185307179586"}};
  for (bool recover : {false, true}) {
    SCOPED_TRACE(recover ? "recover" : "load");
    Recorder audit;
    audit.setFixing(true);
    ASSERT_EQ(load(asText(drawing2000(ellipse)), recover ? &audit : nullptr), 0) << host.all();
    QeDbObjectPtr object;
    ASSERT_EQ(db->objectIdOfHandle(QeDbHandle(0x60), true).openObject(object), 0);
    auto* read = dynamic_cast<QeDbEllipse*>(object.get());
    ASSERT_NE(read, nullptr);
    const QeGeVector3d normal = read->normal();
    if (recover) {
      EXPECT_EQ(audit.values, std::vector<std::string>{
                                  "Normal direction (0.6 0 0.8) | Must be perpendicular to Major Axis | Adjusted"});
      EXPECT_TRUE(normal.isEqualTo(QeGeVector3d(0, 0, 1))) << normal.x << " " << normal.z;
    } else {
      EXPECT_TRUE(normal.isEqualTo(QeGeVector3d(0.6, 0, 0.8)));
    }
  }
}

// A proxy naming a class number the file's classes do not hold cannot be
// placed: the load says so and goes on; a recover notes the number.
TEST_F(DxfLoaderTest, AProxyOfAClassNumberTheFileLacksIsNotedByARecover) {
  struct Recorder : QeAuditInfo {
    std::vector<std::string> values;
    void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                             const QeString& fix) override {
      values.push_back(value.toUtf8() + " | " + validation.toUtf8() + " | " + fix.toUtf8());
    }
  };
  const Groups proxy = {{0, "ACAD_PROXY_ENTITY"}, {5, "60"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                        {100, "AcDbProxyEntity"}, {90, "498"}, {91, "777"}, {70, "0"}, {92, "0"}};
  for (bool recover : {false, true}) {
    SCOPED_TRACE(recover ? "recover" : "load");
    Recorder audit;
    audit.setFixing(true);
    ASSERT_EQ(load(asText(drawing2000(proxy)), recover ? &audit : nullptr), 0) << host.all();
    EXPECT_NE(host.all().find("ACAD_PROXY_ENTITY (60)"), std::string::npos) << host.all();
    if (recover) {
      EXPECT_EQ(audit.values, std::vector<std::string>{"Proxy Class Id - 777 | Invalid | Skip"});
    }
  }
}

// A record of another kind between the vertices of a chain is no part of
// it: read, reported and left out, and the vertices after it stay in the
// chain. In a recover the audit takes the report and counts the repair.
TEST_F(DxfLoaderTest, ARecordOfAnotherKindInsideAVertexChainIsLeftOut) {
  if (!registered(u"AcDb2dPolyline")) GTEST_SKIP() << "no polylines";
  struct Recorder : QeAuditInfo {
    std::vector<std::string> values;
    void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                             const QeString& fix) override {
      values.push_back(value.toUtf8() + " | " + validation.toUtf8() + " | " + fix.toUtf8());
    }
  };
  auto vertex = [](const char* handle, const char* x, const char* owner = "50") {
    return Groups{{0, "VERTEX"}, {5, handle}, {330, owner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbVertex"},
                  {100, "AcDb2dVertex"}, {10, x}, {20, "0"}, {30, "0"}, {70, "0"}};
  };
  auto polylineWith = [](const char* handle) {
    return Groups{{0, "POLYLINE"}, {5, handle}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                  {100, "AcDb2dPolyline"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}};
  };
  const Groups polyline = polylineWith("50");
  const Groups end = {{0, "SEQEND"}, {5, "55"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}};
  const struct {
    const char* what;
    Groups entities;
  } cases[] = {
      {"between two vertices", join({polyline, vertex("51", "0"), line("60", "1F", "Walls"), vertex("52", "5"),
                                     vertex("53", "9"), end})},
      {"before the end marker", join({polyline, vertex("51", "0"), vertex("52", "5"), vertex("53", "9"),
                                      line("60", "1F", "Walls"), end})},
  };
  const std::string report = "Invalid subentity type AcDbLine (60)";
  for (const auto& c : cases) {
    for (bool recover : {false, true}) {
      for (const std::string& bytes : {asText(drawing2000(c.entities)), asBinary(drawing2000(c.entities))}) {
        SCOPED_TRACE(std::string(c.what) + (recover ? ", recover" : ""));
        host.warnings.clear();
        Recorder audit;
        audit.setFixing(true);
        ASSERT_EQ(load(bytes, recover ? &audit : nullptr), 0) << host.all();
        const auto model = entitiesOf(db->modelSpaceId());
        ASSERT_EQ(model.size(), 1u) << host.all();
        EXPECT_EQ(model[0].first, "AcDb2dPolyline");
        QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
        QeDbObjectPtr object = qedbBlockImpl(space.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
        std::vector<double> xs;
        for (QeDbObjectIteratorPtr it = qedbVertexChainOf(object.get())->newIterator(); !it->done(); it->step()) {
          QeDbObjectPtr v = it->objectId().openObjectOrThrow(QeDb::kForRead);
          xs.push_back(QeDb2dVertex::cast(v.get())->position().x);
        }
        EXPECT_EQ(xs, (std::vector<double>{0, 5, 9}));
        if (recover) {
          EXPECT_EQ(std::count(audit.values.begin(), audit.values.end(), report + " | Invalid | Removed"), 1)
              << ::testing::PrintToString(audit.values);
          EXPECT_EQ(audit.numErrors(), audit.numFixes());
          EXPECT_FALSE(host.warned(report)) << host.all();
        } else {
          EXPECT_TRUE(host.warned(report)) << host.all();
        }
        EXPECT_EQ(host.all().find("SEQEND before"), std::string::npos) << host.all();
      }
    }
  }

  // A polyline right after a chain that lacks its end marker is no stray:
  // the vertices after it are its own.
  const Groups two = join({polyline, vertex("51", "0"), vertex("52", "5"), polylineWith("70"),
                           vertex("71", "1", "70"), vertex("72", "2", "70"),
                           {{0, "SEQEND"}, {5, "73"}, {330, "70"}, {100, "AcDbEntity"}, {8, "0"}}});
  for (const std::string& bytes : {asText(drawing2000(two)), asBinary(drawing2000(two))}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    std::vector<std::size_t> counts;
    for (const QeDbObjectId& id : qedbBlockImpl(space.get())->entities) {
      QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
      std::size_t n = 0;
      for (QeDbObjectIteratorPtr it = qedbVertexChainOf(object.get())->newIterator(); !it->done(); it->step()) ++n;
      counts.push_back(n);
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 2})) << host.all();
  }
}

// A vertex record is made as the kind its chain's polyline asks for, save in
// a polyface mesh, whose records say for themselves what they are: there a
// vertex of another kind is reported and left out of the chain.
TEST_F(DxfLoaderTest, VertexOfAnotherKindIsReportedWhereItsRecordDecidesItsClass) {
  if (!registered(u"AcDbPolyFaceMesh") || !registered(u"AcDb3dPolylineVertex")) GTEST_SKIP() << "no meshes";
  auto vertex = [](const char* handle, const char* kind, const char* flags, const char* x) {
    return Groups{{0, "VERTEX"}, {5, handle}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbVertex"},
                  {100, kind}, {10, x}, {20, "0"}, {30, "0"}, {70, flags}};
  };
  const Groups face = {{0, "VERTEX"}, {5, "54"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"},
                       {100, "AcDbFaceRecord"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"},
                       {71, "1"}, {72, "2"}, {73, "3"}};
  const Groups end = {{0, "SEQEND"}, {5, "55"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}};
  const struct {
    const char* name;
    const char* polylineMarker;
    const char* polylineFlags;
    const char* ownKind;
    const char* ownFlags;
    bool withFace;
    std::vector<std::string> chain;
    bool reported;
  } cases[] = {
      {"polyface mesh", "AcDbPolyFaceMesh", "64", "AcDbPolyFaceMeshVertex", "192", true,
       {"AcDbPolyFaceMeshVertex", "AcDbPolyFaceMeshVertex", "AcDbFaceRecord"}, true},
      {"2D polyline", "AcDb2dPolyline", "0", "AcDb2dVertex", "0", false,
       {"AcDb2dVertex", "AcDb2dVertex", "AcDb2dVertex"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Groups polyline = {{0, "POLYLINE"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                             {100, c.polylineMarker}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"},
                             {70, c.polylineFlags}, {71, "3"}, {72, "1"}};
    const Groups entities =
        join({polyline, vertex("51", c.ownKind, c.ownFlags, "0"), vertex("52", c.ownKind, c.ownFlags, "5"),
              vertex("53", "AcDb3dPolylineVertex", "32", "9"), c.withFace ? face : Groups{}, end});
    for (const std::string& bytes : {asText(drawing2000(entities)), asBinary(drawing2000(entities))}) {
      host.warnings.clear();
      ASSERT_EQ(load(bytes), 0) << host.all();
      const auto model = entitiesOf(db->modelSpaceId());
      ASSERT_EQ(model.size(), 1u) << host.all();
      QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      QeDbObjectPtr owner = qedbBlockImpl(space.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
      std::vector<std::string> chain;
      for (QeDbObjectIteratorPtr it = qedbVertexChainOf(owner.get())->newIterator(); !it->done(); it->step()) {
        QeDbObjectPtr entry = it->objectId().openObjectOrThrow(QeDb::kForRead);
        chain.push_back(entry->classDescriptor()->className().toUtf8());
      }
      EXPECT_EQ(chain, c.chain);
      EXPECT_EQ(host.warned("Invalid subentity type AcDb3dPolylineVertex"), c.reported) << host.all();
    }
  }
}

// Groups a reader does not take are passed over one by one: an odd number of
// them (a point's coordinates, array counts of a reference) must not swallow
// the next record.
TEST_F(DxfLoaderTest, UnreadGroupsDoNotSwallowTheNextRecord) {
  if (!registered(u"AcDbAttributeDefinition") || !registered(u"AcDbAttribute")) GTEST_SKIP() << "no attributes";
  auto attdef = [](const char* handle, const char* tag, const Groups& tail) {
    Groups g = {{0, "ATTDEF"}, {5, handle}, {330, "30"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"},
                {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, ""}, {100, "AcDbAttributeDefinition"},
                {3, "prompt"}, {2, tag}, {70, "0"}, {74, "3"}, {280, "1"}};
    g.insert(g.end(), tail.begin(), tail.end());
    return g;
  };
  // The multi-line definition of newer files: alignment groups and the
  // embedded text after the definition's own groups.
  const Groups definitions =
      join({attdef("33", "FIRST", {{71, "4"}, {72, "0"}, {11, "1"}, {21, "2"}, {31, "0"}}),
            attdef("34", "SECOND", {}),
            attdef("35", "THIRD", {{71, "4"}, {72, "0"}, {11, "1"}, {21, "2"}, {31, "0"}, {101, "Embedded Object"},
                                   {10, "1"}, {20, "2"}, {30, "0"}, {40, "1"}, {1, "text"}}),
            attdef("36", "FOURTH", {})});
  const Groups insert = {{0, "INSERT"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                         {100, "AcDbBlockReference"}, {66, "1"}, {2, "Door"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {70, "1"}, {71, "1"}, {44, "0"},
                         {0, "ATTRIB"}, {5, "51"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"},
                         {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "value"}, {100, "AcDbAttribute"},
                         {2, "FIRST"}, {70, "0"},
                         {0, "SEQEND"}, {5, "52"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}};
  for (const std::string& bytes : {asText(drawing2000(insert, {}, definitions)),
                                   asBinary(drawing2000(insert, {}, definitions))}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    std::vector<std::string> tags;
    QeDbObjectPtr record = blockNamed(u"Door").openObjectOrThrow(QeDb::kForRead);
    for (const QeDbObjectId& id : qedbBlockImpl(record.get())->entities) {
      QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
      if (auto* def = dynamic_cast<QeDbAttributeDefinition*>(object.get())) tags.push_back(def->tag().toUtf8());
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"FIRST", "SECOND", "THIRD", "FOURTH"})) << host.all();
    const auto model = entitiesOf(db->modelSpaceId());
    ASSERT_EQ(model.size(), 1u);
    QeDbObjectPtr object = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    QeDbObjectPtr reference = qedbBlockImpl(object.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
    auto* insertObject = dynamic_cast<QeDbBlockReference*>(reference.get());
    ASSERT_NE(insertObject, nullptr);
    int attributes = 0;
    for (QeDbObjectIteratorPtr it = insertObject->attributeIterator(); !it->done(); it->step()) ++attributes;
    EXPECT_EQ(attributes, 1) << host.all();
  }
}

// A multi-line attribute whose "AcDbAttribute" marker a writer left out: the
// embedded text ends the text's groups, so its position and alignment stay
// the embedded text's and the attribute's are read as the marked file has them.
// Text groups after the attribute's, with no embedded text to show the
// writer's shape, stay the text's: its alignment is not dropped as the
// attribute's repeat of it would be.
TEST_F(DxfLoaderTest, AMultiLineAttributeWithoutItsMarkerKeepsTheEmbeddedTextApart) {
  if (!registered(u"AcDbAttribute")) GTEST_SKIP() << "no attributes";
  const Groups multiLine = {{71, "2"}, {72, "0"}, {11, "977.25"}, {21, "28.75"}, {31, "0"},
                            {101, "Embedded Object"}, {10, "977.25"}, {20, "28.75"}, {30, "0"}, {40, "1.75"},
                            {41, "0"}, {46, "0"}, {71, "1"}, {72, "5"}, {1, "first line\\Psecond"}, {73, "1"},
                            {44, "1.0"}};
  const struct {
    const char* name;
    Groups attributeTail;
    // The text's, in its part when marked; after the attribute's groups without the marker.
    Groups textAfter;
    int horizontal;
    QeGePoint3d alignment;
    bool multiLine;
    bool warned;
  } cases[] = {
      {"the multi-line writer's record", multiLine, {}, 0, QeGePoint3d(0, 0, 0), true, false},
      {"the text's alignment after the attribute's groups",
       {},
       {{72, "1"}, {11, "990.5"}, {21, "43.5"}, {31, "0"}},
       1,
       QeGePoint3d(990.5, 43.5, 0),
       false,
       true},
  };
  for (const auto& c : cases)
    for (const bool withMarker : {true, false})
      for (const bool binary : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (withMarker ? ", marked" : ", without the marker") +
                     (binary ? ", binary" : ", text"));
        host.warnings.clear();
        Groups attribute = {{0, "ATTRIB"}, {5, "51"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"},
                            {10, "977.25"}, {20, "27.0"}, {30, "0"}, {40, "1.5"}, {1, "first line"}};
        if (withMarker) {
          attribute.insert(attribute.end(), c.textAfter.begin(), c.textAfter.end());
          attribute.push_back({100, "AcDbAttribute"});
        }
        const Groups own = {{280, "0"}, {2, "NOTE"}, {70, "0"}, {74, "3"}, {280, "1"}};
        attribute.insert(attribute.end(), own.begin(), own.end());
        attribute.insert(attribute.end(), c.attributeTail.begin(), c.attributeTail.end());
        if (!withMarker) attribute.insert(attribute.end(), c.textAfter.begin(), c.textAfter.end());
        const Groups insert = join({{{0, "INSERT"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                                     {100, "AcDbBlockReference"}, {66, "1"}, {2, "Door"}, {10, "0"}, {20, "0"},
                                     {30, "0"}},
                                    attribute,
                                    {{0, "SEQEND"}, {5, "52"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}}});
        const Groups file = drawing2000(insert);
        ASSERT_EQ(load(binary ? asBinary(file) : asText(file)), 0) << host.all();
        QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
        ASSERT_EQ(qedbBlockImpl(space.get())->entities.size(), 1u) << host.all();
        QeDbObjectPtr reference = qedbBlockImpl(space.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
        auto* insertObject = dynamic_cast<QeDbBlockReference*>(reference.get());
        ASSERT_NE(insertObject, nullptr);
        QeDbObjectIteratorPtr it = insertObject->attributeIterator();
        ASSERT_FALSE(it->done()) << host.all();
        QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForRead);
        auto* read = dynamic_cast<QeDbAttribute*>(object.get());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->tag().toUtf8(), "NOTE") << host.all();
        EXPECT_DOUBLE_EQ(read->position().y, 27.0);
        EXPECT_DOUBLE_EQ(read->height(), 1.5);
        EXPECT_EQ(read->horizontalMode(), c.horizontal);
        EXPECT_DOUBLE_EQ(read->widthFactor(), 1.0);
        EXPECT_EQ(read->verticalMode(), 3);
        EXPECT_TRUE(read->lockPositionInBlock());
        // A multi-line attribute's alignment groups are its own, dropped as the marked read drops them.
        EXPECT_EQ(read->alignmentPoint(), c.alignment);
        EXPECT_EQ(read->isMTextAttribute(), c.multiLine) << host.all();
        // Read as the marked file has it, and said where its groups may have gone to the wrong part.
        EXPECT_EQ(host.warned("no subclass marker AcDbAttribute, its data is read without it and may be wrong"),
                  c.warned && !withMarker)
            << host.all();
        EXPECT_EQ(host.warned("subclass marker"), c.warned && !withMarker) << host.all();
        it->step();
        EXPECT_TRUE(it->done());
      }
}

// The multi-line definition of newer files repeats 71, 72 and 11 after its
// own groups. Without its "AcDbAttributeDefinition" marker, those groups are
// still the definition's once its tag and prompt have begun: the text keeps
// its generation (71 = 4 would turn it upside down) and its alignment, and
// the record reads as the marked one, silently. A 71 before the definition's
// groups stays the text's. Text groups after the definition's, where nothing
// shows the multi-line writer's shape and the text has no value of them yet,
// stay the text's (the definition only drops its repeats), and are said to
// be read without the marker.
TEST_F(DxfLoaderTest, AMultiLineDefinitionWithoutItsMarkerReadsAsTheMarkedOne) {
  if (!registered(u"AcDbAttributeDefinition")) GTEST_SKIP() << "no attribute definitions";
  struct Read {
    int generation, horizontal, vertical;
    std::string tag, prompt;
    bool locked, multiLine;
    QeGePoint3d position, alignment;
    bool operator==(const Read&) const = default;
  };
  const Groups alignment = {{11, "954.8"}, {21, "6.39"}, {31, "0"}};
  const Groups multiLine = {{71, "4"}, {72, "0"}, {11, "960.5"}, {21, "7.5"}, {31, "0"},
                            {101, "Embedded Object"}, {10, "954.8"}, {20, "6.39"}, {30, "0"}, {40, "0.41"},
                            {41, "0"}, {46, "0"}, {71, "1"}, {72, "5"}, {1, "first\\Psecond"}, {73, "1"},
                            {44, "1.0"}};
  const struct {
    const char* name;
    Groups text;
    Groups definitionTail;
    // The text's, in its part when marked; after the definition's groups without the marker.
    Groups textAfter;
    int generation, horizontal;
    QeGePoint3d alignment;
    bool multiLine, warned;
  } cases[] = {
      {"the text's own 71 left out", alignment, multiLine, {}, 0, 0, QeGePoint3d(954.8, 6.39, 0), true, false},
      {"the text's own 71 before the definition's",
       join({{{71, "2"}}, alignment}),
       multiLine,
       {},
       2,
       0,
       QeGePoint3d(954.8, 6.39, 0),
       true,
       false},
      {"the text's alignment after the definition's groups",
       {},
       {},
       {{72, "2"}, {11, "960.5"}, {21, "9.9"}, {31, "0"}},
       0,
       2,
       QeGePoint3d(960.5, 9.9, 0),
       false,
       true},
  };
  for (const auto& c : cases) {
    std::vector<Read> reads;
    for (const bool withMarker : {true, false})
      for (const bool binary : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (withMarker ? ", marked" : ", without the marker") +
                     (binary ? ", binary" : ", text"));
        host.warnings.clear();
        Groups definition = {{0, "ATTDEF"}, {5, "796"}, {330, "30"}, {100, "AcDbEntity"}, {8, "0"},
                             {100, "AcDbText"}, {10, "954.8"}, {20, "5.98"}, {30, "0"}, {40, "0.41"}, {1, ""}};
        definition.insert(definition.end(), c.text.begin(), c.text.end());
        if (withMarker) {
          definition.insert(definition.end(), c.textAfter.begin(), c.textAfter.end());
          definition.push_back({100, "AcDbAttributeDefinition"});
        }
        const Groups own = {{280, "0"}, {3, "Enter a note"}, {2, "MULTI_LINE_ATT"}, {70, "0"}, {74, "3"},
                            {280, "1"}};
        definition.insert(definition.end(), own.begin(), own.end());
        definition.insert(definition.end(), c.definitionTail.begin(), c.definitionTail.end());
        if (!withMarker) definition.insert(definition.end(), c.textAfter.begin(), c.textAfter.end());
        const Groups file = drawing2000({}, {}, definition);
        ASSERT_EQ(load(binary ? asBinary(file) : asText(file)), 0) << host.all();
        QeDbObjectPtr record = blockNamed(u"Door").openObjectOrThrow(QeDb::kForRead);
        ASSERT_EQ(qedbBlockImpl(record.get())->entities.size(), 1u) << host.all();
        QeDbObjectPtr object = qedbBlockImpl(record.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
        auto* def = dynamic_cast<QeDbAttributeDefinition*>(object.get());
        ASSERT_NE(def, nullptr);
        reads.push_back({def->generationFlags(), def->horizontalMode(), def->verticalMode(), def->tag().toUtf8(),
                         def->prompt().toUtf8(), def->lockPositionInBlock(), def->isMTextAttributeDefinition(),
                         def->position(), def->alignmentPoint()});
        EXPECT_EQ(reads.back().generation, c.generation);
        EXPECT_EQ(reads.back().horizontal, c.horizontal);
        EXPECT_EQ(reads.back().tag, "MULTI_LINE_ATT");
        EXPECT_EQ(reads.back().prompt, "Enter a note");
        EXPECT_EQ(reads.back().vertical, 3);
        EXPECT_TRUE(reads.back().locked);
        EXPECT_EQ(reads.back().multiLine, c.multiLine);
        EXPECT_EQ(reads.back().alignment, c.alignment);
        EXPECT_TRUE(reads.back() == reads.front());
        EXPECT_EQ(host.warned("no subclass marker AcDbAttributeDefinition, its data is read without it and may be "
                              "wrong"),
                  c.warned && !withMarker)
            << host.all();
        EXPECT_EQ(host.warned("subclass marker"), c.warned && !withMarker) << host.all();
      }
  }
}

// A record whose marker was left out is read again in part for the groups
// the marker would have placed; the line count goes back with the reader, so
// a bad line after it is named by its own number, as in the marked file.
TEST_F(DxfLoaderTest, ABadLineAfterARecordReadAgainIsNamedByItsOwnNumber) {
  if (!registered(u"AcDbAttribute")) GTEST_SKIP() << "no attributes";
  for (const bool withMarker : {true, false}) {
    SCOPED_TRACE(withMarker ? "marked" : "without the marker");
    Groups attribute = {{0, "ATTRIB"}, {5, "51"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"},
                        {10, "977.25"}, {20, "27.0"}, {30, "0"}, {40, "1.5"}, {1, "first line"}};
    // The text's alignment, after the attribute's groups without the marker.
    const Groups textAfter = {{72, "1"}, {11, "990.5"}, {21, "43.5"}, {31, "0"}};
    if (withMarker) {
      attribute.insert(attribute.end(), textAfter.begin(), textAfter.end());
      attribute.push_back({100, "AcDbAttribute"});
    }
    const Groups own = {{280, "0"}, {2, "NOTE"}, {70, "0"}, {74, "3"}, {280, "1"}};
    attribute.insert(attribute.end(), own.begin(), own.end());
    if (!withMarker) attribute.insert(attribute.end(), textAfter.begin(), textAfter.end());
    const Groups insert = join({{{0, "INSERT"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                                 {100, "AcDbBlockReference"}, {66, "1"}, {2, "Door"}, {10, "0"}, {20, "0"},
                                 {30, "0"}},
                                attribute,
                                {{0, "SEQEND"}, {5, "52"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}},
                                line("53", "1F", "Walls"), line("54", "1F", "BadCode")});
    std::string text = asText(drawing2000(insert));
    const std::string badGroup = "  8\r\nBadCode\r\n";
    const std::size_t bad = text.find(badGroup);
    ASSERT_NE(bad, std::string::npos);
    text.replace(bad, 3, "ZZZ");
    const long badLine = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n');
    host.warnings.clear();
    EXPECT_NE(load(text), 0);
    const std::string said = "premature end of file on line/offset ";
    ASSERT_TRUE(host.warned(said)) << host.all();
    // The bad group's value line: the reader stands there when the code fails.
    EXPECT_EQ(std::stol(host.all().substr(host.all().find(said) + said.size())), badLine + 1) << host.all();
    EXPECT_EQ(host.warned("no subclass marker AcDbAttribute"), !withMarker) << host.all();
  }
}

// Record names are read without case: an INSERT keeps its attribute and its
// own end marker however the file spells them, and the record after the
// chain stays with the block.
TEST_F(DxfLoaderTest, AnInsertsAttributeChainIsReadWhateverTheCaseOfItsRecordNames) {
  if (!registered(u"AcDbAttribute")) GTEST_SKIP() << "no attributes";
  const struct {
    const char* attribute;
    const char* end;
  } spellings[] = {{"ATTRIB", "seqend"}, {"attrib", "SeqEnd"}, {"Attrib", "SEQEND"}};
  for (const auto& spelling : spellings) {
    const Groups insert = {{0, "INSERT"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                           {100, "AcDbBlockReference"}, {66, "1"}, {2, "Door"}, {10, "0"}, {20, "0"}, {30, "0"},
                           {0, spelling.attribute}, {5, "51"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"},
                           {100, "AcDbText"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "value"},
                           {100, "AcDbAttribute"}, {2, "TAG"}, {70, "0"},
                           {0, spelling.end}, {5, "52"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}};
    const Groups g = drawing2000(join({insert, line("60", "1F", "Walls")}));
    for (const std::string& bytes : {asText(g), asBinary(g)}) {
      SCOPED_TRACE(std::string(spelling.attribute) + " " + spelling.end);
      host.warnings.clear();
      ASSERT_EQ(load(bytes), 0) << host.all();
      const auto model = entitiesOf(db->modelSpaceId());
      ASSERT_EQ(model.size(), 2u) << host.all();
      EXPECT_EQ(model[1], (std::pair<std::string, std::string>{"AcDbLine", "Walls"}));
      QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      QeDbObjectPtr reference = qedbBlockImpl(space.get())->entities[0].openObjectOrThrow(QeDb::kForRead);
      auto* insertObject = dynamic_cast<QeDbBlockReference*>(reference.get());
      ASSERT_NE(insertObject, nullptr);
      std::vector<std::string> tags;
      for (QeDbObjectIteratorPtr it = insertObject->attributeIterator(); !it->done(); it->step()) {
        QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForRead);
        if (auto* attribute = dynamic_cast<QeDbAttribute*>(object.get())) tags.push_back(attribute->tag().toUtf8());
      }
      EXPECT_EQ(tags, std::vector<std::string>{"TAG"}) << host.all();
      const QeDbObjectId end = insertObject->sequenceEndId();
      ASSERT_EQ(end.handle(), QeDbHandle::fromString(QeString(u"52"))) << host.all();
      EXPECT_EQ(end.openObjectOrThrow(QeDb::kForRead)->ownerId(), insertObject->objectId());
    }
  }
}

// Once the whole file is read every object takes back what the file's version
// kept for it elsewhere: a multi-line attribute its tag from "ACAD_MLATT".
TEST_F(DxfLoaderTest, MultiLineAttributeGetsItsTagBackAfterTheLoad) {
  if (!registered(u"AcDbAttribute") || !registered(u"AcDbXrecord")) GTEST_SKIP() << "no attributes";
  const Groups insert = {{0, "INSERT"}, {5, "50"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                         {100, "AcDbBlockReference"}, {66, "1"}, {2, "Door"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {0, "ATTRIB"}, {5, "51"}, {102, "{ACAD_XDICTIONARY"}, {360, "60"}, {102, "}"},
                         {330, "50"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"},
                         {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "first line"}, {100, "AcDbAttribute"},
                         {2, "NOTE_001"}, {70, "0"},
                         {0, "SEQEND"}, {5, "52"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}};
  const Groups objects = section(
      "OBJECTS",
      {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
       {0, "DICTIONARY"}, {5, "60"}, {330, "51"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
       {3, "ACAD_MLATT"}, {360, "61"},
       {0, "XRECORD"}, {5, "61"}, {330, "60"}, {100, "AcDbXrecord"}, {280, "1"},
       {70, "4"}, {70, "0"}, {70, "0"}, {40, "1.0"}, {2, "NOTE"}, {1, "Embedded Object"}});
  const Groups g = join({withoutEof(drawing2000(insert)), objects, {{0, "EOF"}}});
  for (const std::string& bytes : {asText(g), asBinary(g)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    ASSERT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
    const auto attributes = firstReferenceAttributes(db.get());
    ASSERT_EQ(attributes.size(), 1u) << host.all();
    EXPECT_EQ(attributes[0].first, "NOTE") << host.all();
  }
}

// The 2007 dimension-variable record of an older drawing: a flag's byte
// reaches the check as the file holds it, so a 2 is refused and reported
// (the variable keeps its value) while the rows after it still apply.
TEST_F(DxfLoaderTest, Record2007FlagByteIsCheckedAsTheFileHoldsIt) {
  if (!registered(u"AcDbXrecord")) GTEST_SKIP() << "no xrecords";
  const struct {
    const char* byte;
    bool refused;
  } cases[] = {{"1", false}, {"2", true}, {"300", true}};
  for (const auto& c : cases) {
    const Groups objects = section(
        "OBJECTS",
        {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
         {3, "ACAD_2007HEADERVARS_RT"}, {350, "70"},
         {0, "DICTIONARY"}, {5, "70"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"},
         {3, "DIMARCSYM"}, {360, "72"}, {3, "DIMFXLON"}, {360, "71"},
         {0, "XRECORD"}, {5, "71"}, {330, "70"}, {100, "AcDbXrecord"}, {280, "1"}, {290, c.byte},
         {0, "XRECORD"}, {5, "72"}, {330, "70"}, {100, "AcDbXrecord"}, {280, "1"}, {70, "2"}});
    const Groups g = join({withoutEof(drawing2000({})), objects, {{0, "EOF"}}});
    std::vector<std::string> forms = {asText(g)};
    if (std::string(c.byte) != "300") forms.push_back(asBinary(g));
    for (const std::string& bytes : forms) {
      SCOPED_TRACE(std::string(c.byte) + (bytes == forms[0] ? " text" : " binary"));
      host.warnings.clear();
      ASSERT_EQ(load(bytes), 0) << host.all();
      // As the load driver does after the reader, for a release before 2007.
      read2007HeaderVarsRoundTrip(db.get());
      EXPECT_EQ(host.warned("DIMFXLON"), c.refused) << host.all();
      EXPECT_EQ(db->getDIMFXLON(), !c.refused);
      EXPECT_EQ(db->getDIMARCSYM(), 2);
    }
  }
}

// A block table of many records reads in time that grows with the records,
// not with their square: eight times the records take well under 24 times
// the time (the square would take 64). The two sizes load in turn and the
// best time of each counts, so that a busy machine slows both alike; a first
// load of the larger grows the heap, so that no timed load pays for pages.
TEST_F(DxfLoaderTest, ManyBlockRecordsReadInLinearTime) {
  const auto withRecords = [](int count) {
    Groups g = drawing2000({});
    auto table = std::find(g.begin(), g.end(), Groups::value_type{2, "BLOCK_RECORD"});
    auto end = std::find(table, g.end(), Groups::value_type{0, "ENDTAB"});
    Groups records;
    for (int i = 0; i < count; ++i) {
      char handle[16];
      std::snprintf(handle, sizeof handle, "%X", 0x10000 + i);
      records.insert(records.end(), {{0, "BLOCK_RECORD"}, {5, handle}, {330, "1"}, {100, "AcDbSymbolTableRecord"},
                                     {100, "AcDbBlockTableRecord"}, {2, "B" + std::to_string(i)}});
    }
    g.insert(end, records.begin(), records.end());
    return asText(g);
  };
  const auto seconds = [&](const std::string& bytes) {
    const double start = threadCpuSeconds();
    EXPECT_EQ(load(bytes), 0) << lastError;
    return threadCpuSeconds() - start;
  };
  const std::string few = withRecords(2500), many = withRecords(20000);
  seconds(many);
  EXPECT_EQ(recordIn(db->blockTableId(), u"B19999").isNull(), false);
  double a = 1e9, b = 1e9;
  for (int run = 0; run < 3; ++run) {
    a = std::min(a, seconds(few));
    b = std::min(b, seconds(many));
  }
  EXPECT_LT(b, 24 * a) << a << " s for 2500 records, " << b << " s for 20000";
}

// The render objects a drawing keeps in its named-objects dictionary, one
// of each class, and a history entry whose end time is no date: each
// record loads, and the entry keeps its time as read and says so.
TEST_F(DxfLoaderTest, RenderObjectsLoadAndABadRenderDateIsKept) {
  if (!registered(u"AcDbRenderEntry")) GTEST_SKIP() << "no render objects";
  auto object = [](const char* name, const char* handle, std::initializer_list<Groups> records) {
    Groups g = {{0, name}, {5, handle}, {330, "C"}};
    for (const Groups& r : records) g.insert(g.end(), r.begin(), r.end());
    return g;
  };
  const Groups settings = {{100, "AcDbRenderSettings"}, {90, "2"}, {1, "Draft"}, {290, "1"}, {290, "0"},
                           {290, "1"}, {290, "1"}, {1, ""}, {1, "Quick look"}, {90, "3"}};
  Groups mentalRay = {{100, "AcDbMentalRayRenderSettings"}, {90, "2"}, {90, "-2"}, {90, "1"}, {70, "1"},
                      {40, "2.0"}, {40, "2.0"}, {40, "0.1"}, {40, "0.1"}, {40, "0.1"}, {40, "0.1"}, {70, "0"},
                      {290, "1"}, {290, "1"}, {90, "3"}, {90, "3"}, {90, "6"}, {290, "0"}, {90, "500"},
                      {290, "0"}, {40, "1.0"}, {90, "10000"}, {90, "5"}, {90, "5"}, {90, "5"}, {290, "0"},
                      {90, "1000"}, {290, "0"}, {290, "0"}, {290, "0"}, {40, "1.0"}, {40, "1.0"}, {40, "1500.0"},
                      {70, "0"}, {70, "0"}, {40, "10.0"}, {70, "0"}, {70, "0"}, {290, "0"}, {1, ""}, {90, "32"},
                      {70, "0"}, {90, "1048"}, {290, "0"}, {40, "1.0"}};
  const Groups global = {{100, "AcDbRenderGlobal"}, {90, "2"}, {90, "1"}, {90, "0"}, {290, "1"}, {1, "out.png"},
                         {90, "1024"}, {90, "768"}, {290, "1"}, {290, "1"}};
  const Groups environment = {{100, "AcDbRenderEnvironment"}, {90, "1"}, {290, "1"}, {290, "0"}, {280, "255"},
                              {280, "0"}, {280, "0"}, {40, "0.0"}, {40, "50.0"}, {40, "0.0"}, {40, "80.0"},
                              {290, "0"}, {1, ""}};
  auto entry = [](const char* endMonth) {
    return Groups{{100, "AcDbRenderEntry"}, {90, "2"}, {1, "Draft"}, {1, "view"}, {1, "out.png"}, {90, "640"},
                  {90, "480"}, {70, "2020"}, {70, "5"}, {70, "17"}, {70, "9"}, {70, "30"}, {70, "0"}, {70, "0"},
                  {70, "2020"}, {70, endMonth}, {70, "17"}, {70, "9"}, {70, "31"}, {70, "5"}, {70, "0"},
                  {40, "65.0"}, {90, "1"}, {90, "2"}, {90, "3"}, {90, "4"}, {90, "0"}};
  };
  const Groups objects = section(
      "OBJECTS",
      join({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
             {3, "ACAD_RENDER_ACTIVE_SETTINGS"}, {350, "71"}, {3, "ACAD_RENDER_ENVIRONMENT"}, {350, "73"},
             {3, "ACAD_RENDER_GLOBAL"}, {350, "72"}},
            object("RENDERSETTINGS", "70", {settings}), object("MENTALRAYRENDERSETTINGS", "71", {settings, mentalRay}),
            object("RENDERGLOBAL", "72", {global}), object("RENDERENVIRONMENT", "73", {environment}),
            object("RENDERENTRY", "74", {entry("5")}), object("RENDERENTRY", "75", {entry("13")})}));
  const Groups g = join({withoutEof(drawing2000({})), objects, {{0, "EOF"}}});
  for (const std::string& bytes : {asText(g), asBinary(g)}) {
    host.warnings.clear();
    host.harmless.clear();
    ASSERT_EQ(load(bytes), 0) << host.all();
    auto open = [&](const char* handle) {
      return db->objectIdOfHandle(QeDbHandle::fromString(QeString::fromUtf8(handle))).openObjectOrThrow(QeDb::kForRead);
    };
    QeDbObjectPtr active = open("71");
    auto* mentalRay = dynamic_cast<QeDbMentalRayRenderSettings*>(active.get());
    ASSERT_NE(mentalRay, nullptr);
    EXPECT_EQ(qedbActiveRenderSettingsId(db.get()), active->objectId());
    EXPECT_EQ(mentalRay->settingsImpl()->description, QeString(u"Quick look"));
    EXPECT_FALSE(mentalRay->settingsImpl()->textureSamplingEnabled);
    EXPECT_EQ(mentalRay->mentalRayImpl()->minSamples, -2);
    EXPECT_EQ(mentalRay->mentalRayImpl()->contrastRed, 0.1f);
    QeDbObjectPtr plain = open("70");
    // The same preset: the plain one compares its own values, the mental-ray
    // one its class too.
    EXPECT_TRUE(dynamic_cast<QeDbRenderSettings*>(plain.get())->isEqualTo(mentalRay));
    EXPECT_FALSE(mentalRay->isEqualTo(dynamic_cast<QeDbRenderSettings*>(plain.get())));
    QeSmartPtr<QeDbRenderGlobal> renderGlobal = qedbOpenRenderGlobal(db.get(), QeDb::kForRead);
    ASSERT_TRUE(renderGlobal);
    EXPECT_EQ(renderGlobal->globalImpl()->imageWidth, 1024);
    EXPECT_EQ(renderGlobal->globalInfoValue(), 0);
    QeDbObjectPtr environmentObject = open("73");
    EXPECT_EQ(dynamic_cast<QeDbRenderEnvironment*>(environmentObject.get())->environmentImpl()->fogColor.rawColor(),
              0xC2FF0000u);
    QeDbObjectPtr good = open("74");
    const QeDbRenderEntryImpl* goodEntry = dynamic_cast<QeDbRenderEntry*>(good.get())->entryImpl();
    EXPECT_FALSE(goodEntry->endTime.raw);
    EXPECT_EQ(goodEntry->endTime.stamp.month(), 5);
    EXPECT_EQ(goodEntry->counts[3], 4);
    QeDbObjectPtr bad = open("75");
    const QeDbRenderEntryImpl* badEntry = dynamic_cast<QeDbRenderEntry*>(bad.get())->entryImpl();
    EXPECT_TRUE(badEntry->endTime.raw);
    EXPECT_EQ(badEntry->endTime.parts[1], 13);
    EXPECT_EQ(badEntry->renderTime, 65.0f);
    EXPECT_NE(host.all().find("RENDERENTRY"), std::string::npos) << host.all();
    // Kept as read, so it costs the drawing nothing.
    EXPECT_NE(std::find_if(host.harmless.begin(), host.harmless.end(),
                           [](const std::string& w) { return w.find("RENDERENTRY") != std::string::npos; }),
              host.harmless.end())
        << host.all();
  }
}

// A drawing's geographic data whose target points stop short, one of a
// layout this reader does not know, and a sun with a shadow map size that
// is no power of two: the drawing loads, the mesh keeps its complete pairs
// and says what it dropped, the unknown layout stays a proxy, and the sun
// keeps its default map size.
TEST_F(DxfLoaderTest, GeoDataAndSunLoadAndAShortMeshKeepsItsPairs) {
  if (!registered(u"AcDbGeoData") || !registered(u"AcDbSun")) GTEST_SKIP() << "no geographic data";
  const Groups objects = section(
      "OBJECTS",
      {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "GEO"}, {350, "80"},
       {3, "GEO_NEWER"}, {350, "81"}, {3, "SUN"}, {350, "82"},
       {0, "GEODATA"}, {5, "80"}, {330, "C"}, {100, "AcDbGeoData"}, {90, "3"}, {70, "1"}, {10, "11.5"},
       {20, "17.25"}, {30, "0.0"}, {11, "-315551.0"}, {21, "4702004.0"}, {31, "50.0"}, {40, "0.0254"}, {91, "1"},
       {12, "0.0"}, {22, "1.0"}, {302, "<georss:point>55.8440 -4.2310</georss:point>"}, {93, "3"},
       {13, "0.0"}, {23, "0.0"}, {14, "-4.2"}, {24, "55.8"},
       {13, "100.0"}, {23, "0.0"}, {14, "-4.1"}, {24, "55.8"},
       {13, "0.0"}, {23, "100.0"},
       {96, "2"}, {97, "0"}, {98, "1"}, {99, "0"}, {97, "0"}, {98, "1"}, {99, "2"},
       {0, "GEODATA"}, {5, "81"}, {330, "C"}, {100, "AcDbGeoData"}, {90, "9"}, {70, "1"},
       {0, "SUN"}, {5, "82"}, {330, "C"}, {100, "AcDbSun"}, {90, "1"}, {290, "1"}, {63, "7"}, {40, "1.5"},
       {291, "1"}, {91, "2460940"}, {92, "54000000"}, {292, "1"}, {70, "0"}, {71, "100"}, {280, "1"}});
  const Groups g = join({withoutEof(drawing2000({})), objects, {{0, "EOF"}}});
  for (const std::string& bytes : {asText(g), asBinary(g)}) {
    host.warnings.clear();
    ASSERT_EQ(load(bytes), 0) << host.all();
    auto open = [&](const char* handle) {
      return db->objectIdOfHandle(QeDbHandle::fromString(QeString::fromUtf8(handle))).openObjectOrThrow(QeDb::kForRead);
    };
    QeDbObjectPtr geoObject = open("80");
    auto* geo = dynamic_cast<QeDbGeoData*>(geoObject.get());
    ASSERT_NE(geo, nullptr);
    const QeDbGeoDataImpl* data = geo->geoImpl();
    EXPECT_EQ(data->geographicPoint.y, 4702004.0);
    ASSERT_EQ(data->sourcePoints.size(), 2u);
    ASSERT_EQ(data->targetPoints.size(), 2u);
    EXPECT_EQ(data->targetPoints[1].x, -4.1);
    ASSERT_EQ(data->triangles.size(), 1u);
    EXPECT_NE(host.all().find("GEODATA: 3 source points and 2 target points"), std::string::npos) << host.all();
    QeDbObjectPtr newer = open("81");
    EXPECT_EQ(dynamic_cast<QeDbGeoData*>(newer.get()), nullptr);
    QeDbObjectPtr sunObject = open("82");
    auto* sun = dynamic_cast<QeDbSun*>(sunObject.get());
    ASSERT_NE(sun, nullptr);
    EXPECT_TRUE(sun->isOn());
    EXPECT_EQ(sun->intensity(), 1.5);
    EXPECT_TRUE(sun->isDaylightSaving());
    EXPECT_EQ(sun->dateTime().julianDay(), 2460940u);
    EXPECT_EQ(sun->shadowParameters().shadowMapSize, 256);
  }
}

// Lights of the four kinds as a drawing file holds them: the photometric
// data of the web light come from the record in its extension dictionary,
// which the load takes out; a later shadow map size that is no power of
// two leaves the earlier one; each light written through the memory filer reads
// back equal.
TEST_F(DxfLoaderTest, LightsLoadWithTheirPhotometricRecord) {
  if (!registered(u"AcDbLight")) GTEST_SKIP() << "no lights";
  auto light = [](const char* handle, const char* type, const Groups& before, const Groups& after) {
    Groups g = {{0, "LIGHT"}, {5, handle}};
    g.insert(g.end(), before.begin(), before.end());
    const Groups body = {{330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLight"}, {90, "1"},
                         {1, handle}, {70, type}, {290, "1"}, {63, "3"}, {291, "0"}, {40, "2.0"},
                         {10, "1.0"}, {20, "2.0"}, {30, "3.0"}, {11, "1.0"}, {21, "2.0"}, {31, "0.0"},
                         {72, "0"}, {292, "1"}, {41, "2.0"}, {42, "20.0"}, {50, "30.0"}, {51, "40.0"},
                         {293, "1"}, {73, "0"}, {91, "512"}, {280, "1"}};
    g.insert(g.end(), body.begin(), body.end());
    g.insert(g.end(), after.begin(), after.end());
    return g;
  };
  const Groups entities = join({light("A0", "1", {}, {}), light("A1", "2", {}, {}), light("A2", "3", {}, {{91, "100"}}),
                                light("A3", "10", {{102, "{ACAD_XDICTIONARY"}, {360, "B0"}, {102, "}"}}, {})});
  const Groups objects = section(
      "OBJECTS",
      {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
       {0, "DICTIONARY"}, {5, "B0"}, {330, "A3"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
       {3, "ADSK_XREC_PHOTOMETRICLIGHTINFO"}, {360, "B1"},
       {0, "XRECORD"}, {5, "B1"}, {330, "B0"}, {100, "AcDbXrecord"}, {280, "1"}, {300, "lamp.ies"},
       {70, "1"}, {40, "1200.0"}, {41, "1.0"}, {71, "0"}, {42, "6500.0"}, {72, "0"}, {43, "0.0"}, {44, "0.0"},
       {45, "90.0"}, {73, "4"}, {46, "0.0"}, {47, "0.0"}, {48, "0.0"}, {74, "16"}, {75, "0"}, {76, "1"},
       {49, "0.0"}, {50, "0.0"}, {51, "0.0"}, {53, "1.0"}, {54, "0.0"}, {55, "0.0"}, {77, "2"}});
  const Groups g = join({withoutEof(drawing2000(entities)), objects, {{0, "EOF"}}});
  for (const std::string& bytes : {asText(g), asBinary(g)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    ASSERT_EQ(entitiesOf(db->modelSpaceId()).size(), 4u);
    const int types[] = {1, 2, 3, 10};
    int type = 0;
    for (const char* handle : {"A0", "A1", "A2", "A3"}) {
      SCOPED_TRACE(handle);
      QeDbObjectPtr object =
          db->objectIdOfHandle(QeDbHandle::fromString(QeString::fromUtf8(handle))).openObjectOrThrow(QeDb::kForRead);
      auto* read = dynamic_cast<QeDbLight*>(object.get());
      ASSERT_NE(read, nullptr);
      const QeDbLightImpl* l = read->lightImpl();
      EXPECT_EQ(l->lightType, types[type++]);
      EXPECT_EQ(l->position, QeGePoint3d(1, 2, 3));
      EXPECT_EQ(l->attenuationEndLimit, 20.0);
      EXPECT_NEAR(l->falloffAngle, 40.0 * 3.141592653589793 / 180.0, 1e-12);
      EXPECT_EQ(l->shadowParameters.shadowMapSize, 512);  // A2 adds 100: refused
      EXPECT_EQ(l->hasPhotometricData, l->lightType == 10);
      if (l->lightType == 10) {
        EXPECT_EQ(l->webFile, QeString(u"lamp.ies"));
        EXPECT_EQ(l->physicalIntensity, 1200.0);
        EXPECT_EQ(l->lampColorTemperature, 6500.0);
        EXPECT_EQ(l->webRotation.z, 90.0);
        EXPECT_TRUE(l->hasTargetGrip);
        EXPECT_EQ(l->glyphDisplay, 2);
        EXPECT_TRUE(read->extensionDictionaryId().isErasedOrNull());
      }
      QeDbCopyFiler filer(db.get(), QeDbFilerType::kCopy);
      read->writeDwgFields(&filer);
      filer.rewind();
      QeSmartPtr<QeDbLight> copy = QeDbLight::createObject();
      copy->readDwgFields(&filer);
      const QeDbLightImpl* c = copy->lightImpl();
      EXPECT_EQ(c->lightType, l->lightType);
      EXPECT_EQ(c->lightColor, l->lightColor);
      EXPECT_EQ(c->targetLocation, l->targetLocation);
      EXPECT_EQ(c->hotspotAngle, l->hotspotAngle);
      EXPECT_EQ(c->shadowParameters, l->shadowParameters);
      EXPECT_EQ(c->hasPhotometricData, l->hasPhotometricData);
      EXPECT_EQ(c->webFile, l->webFile);
      EXPECT_EQ(c->glyphDisplay, l->glyphDisplay);
    }
  }
}

// A CAMERA record holds only the entity's groups: it loads as a camera
// without a view, and the load makes no camera for the perspective view
// beside it; walking the views afterwards gives that view its camera.
TEST_F(DxfLoaderTest, CamerasLoadWithoutAViewAndViewsGetThemAfterwards) {
  if (!registered(u"AcDbCamera")) GTEST_SKIP() << "no cameras";
  const Groups entities = {{0, "CAMERA"}, {5, "A0"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {62, "5"}};
  Groups g = withoutEof(drawing2000(entities));
  const Groups views = {{0, "TABLE"}, {2, "VIEW"}, {5, "6"}, {100, "AcDbSymbolTable"}, {70, "1"},
                        {0, "VIEW"}, {5, "60"}, {330, "6"}, {100, "AcDbSymbolTableRecord"},
                        {100, "AcDbViewTableRecord"}, {2, "Eye"}, {70, "0"}, {40, "10.0"}, {10, "0.0"},
                        {20, "0.0"}, {41, "10.0"}, {11, "0.0"}, {21, "-20.0"}, {31, "0.0"}, {12, "10.0"},
                        {22, "0.0"}, {32, "0.0"}, {42, "35.0"}, {43, "0.0"}, {44, "0.0"}, {50, "0.0"},
                        {71, "7"}, {281, "0"}, {72, "1"}, {0, "ENDTAB"}};
  for (std::size_t i = 0; i + 1 < g.size(); ++i) {
    if (g[i] == Groups::value_type{2, "TABLES"}) {
      g.insert(g.begin() + static_cast<std::ptrdiff_t>(i) + 1, views.begin(), views.end());
      break;
    }
  }
  g.push_back({0, "EOF"});
  for (const std::string& bytes : {asText(g), asBinary(g)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    ASSERT_EQ(entitiesOf(db->modelSpaceId()).size(), 1u);
    QeDbObjectPtr object = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"A0"))).openObjectOrThrow(QeDb::kForRead);
    auto* camera = dynamic_cast<QeDbCamera*>(object.get());
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->cameraImpl()->viewId.isNull());
    EXPECT_EQ(camera->cameraImpl()->privateView, nullptr);
    EXPECT_EQ(camera->colorIndex(), 5);
    // Through the DWG filer in memory and back: the same entity values.
    QeDbCopyFiler filer(db.get(), QeDbFilerType::kCopy);
    camera->writeDwgFields(&filer);
    filer.rewind();
    QeSmartPtr<QeDbCamera> copy = QeDbCamera::createObject();
    copy->readDwgFields(&filer);
    EXPECT_EQ(copy->colorIndex(), 5);
    EXPECT_EQ(copy->cameraImpl()->position, camera->cameraImpl()->position);
    object = nullptr;

    qedbSyncAllViewCameras(db.get());
    const auto entitiesNow = entitiesOf(db->modelSpaceId());
    ASSERT_EQ(entitiesNow.size(), 2u);
    const QeDbObjectId viewId = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"60")));
    QeDbObjectPtr viewObject = viewId.openObjectOrThrow(QeDb::kForRead);
    auto* view = dynamic_cast<QeDbViewTableRecord*>(viewObject.get());
    ASSERT_NE(view, nullptr);
    QeDbObjectPtr made = view->cameraId().openObjectOrThrow(QeDb::kForRead);
    auto* madeCamera = dynamic_cast<QeDbCamera*>(made.get());
    ASSERT_NE(madeCamera, nullptr);
    EXPECT_EQ(madeCamera->cameraImpl()->viewId, viewId);
    EXPECT_TRUE(madeCamera->cameraImpl()->position.isEqualTo(QeGePoint3d(10, -20, 0)));
    EXPECT_EQ(madeCamera->cameraImpl()->lensLength, 35.0);
  }
}

// A view keeps its exposure in an xrecord of its extension dictionary: read
// over what the caller passes, through the file and through a copy of the
// view; a view without that xrecord answers the defaults.
TEST_F(DxfLoaderTest, AViewsToneOperatorComesFromItsXrecordAndDefaultsWithoutOne) {
  if (!registered(u"AcDbXrecord")) GTEST_SKIP() << "no xrecords";
  Groups g = withoutEof(drawing2000({}));
  auto view = [](const char* handle, const char* name, const char* extension) {
    Groups v = {{0, "VIEW"}, {5, handle}};
    if (extension) v.insert(v.end(), {{102, "{ACAD_XDICTIONARY"}, {360, extension}, {102, "}"}});
    v.insert(v.end(), {{330, "6"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbViewTableRecord"}, {2, name},
                       {70, "0"}, {40, "10.0"}, {10, "0.0"}, {20, "0.0"}, {41, "10.0"}, {11, "0.0"},
                       {21, "0.0"}, {31, "1.0"}});
    return v;
  };
  const Groups views = join({{{0, "TABLE"}, {2, "VIEW"}, {5, "6"}, {100, "AcDbSymbolTable"}, {70, "2"}},
                             view("60", "Lit", "D0"), view("61", "Plain", nullptr), {{0, "ENDTAB"}}});
  for (std::size_t i = 0; i + 1 < g.size(); ++i) {
    if (g[i] == Groups::value_type{2, "TABLES"}) {
      g.insert(g.begin() + static_cast<std::ptrdiff_t>(i) + 1, views.begin(), views.end());
      break;
    }
  }
  // An index colour takes the group after it as its RGB; the one after
  // that is passed over.
  const Groups objects = section(
      "OBJECTS",
      {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
       {0, "DICTIONARY"}, {5, "D0"}, {330, "60"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
       {3, "ADSK_XREC_TONE_OPERATOR_INFO"}, {360, "D1"},
       {0, "XRECORD"}, {5, "D1"}, {330, "D0"}, {100, "AcDbXrecord"}, {280, "1"}, {40, "7.0"}, {70, "0"},
       {71, "1"}, {73, "1"}, {41, "120.0"}, {43, "2.5"}, {74, "1"}, {62, "5"}, {420, "1056816"}, {70, "1"}});
  g = join({g, objects, {{0, "EOF"}}});
  const auto toneOf = [&](const QeDbObjectId& id, QeGiToneOperatorParameters& tone) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    auto* record = dynamic_cast<QeDbAbstractViewTableRecord*>(object.get());
    ASSERT_NE(record, nullptr);
    record->toneOperatorParameters(tone);
  };
  const auto expectLit = [](const QeGiToneOperatorParameters& tone) {
    EXPECT_FALSE(tone.flag1());
    EXPECT_TRUE(tone.flag2());
    EXPECT_TRUE(tone.flag4());
    EXPECT_EQ(tone.level1(), 120.0);
    EXPECT_EQ(tone.level2(), 10.0);  // not in the record: the caller's
    EXPECT_EQ(tone.level3(), 2.5);
    EXPECT_EQ(tone.mode(), 1u);
    EXPECT_EQ(tone.color().rawColor(), 0xC2102030u);
  };
  for (const std::string& bytes : {asText(g), asBinary(g)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    const QeDbObjectId lit = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"60")));
    const QeDbObjectId plain = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"61")));
    QeGiToneOperatorParametersStatic tone;
    tone.setLevel2(10.0);
    toneOf(lit, tone);
    expectLit(tone);
    toneOf(plain, tone);
    EXPECT_TRUE(tone.flag1());
    EXPECT_EQ(tone.level2(), 50.0);
    EXPECT_EQ(tone.mode(), 2u);
    EXPECT_EQ(tone.color().rawColor(), 0xC2FFFFFFu);

    // A copy of the view into another drawing goes through the DWG filing
    // with its dictionary and xrecord.
    QeDbDatabasePtr other(new QeDbDatabase(&host), kQeAdoptRef);
    other->initializeNew(1);
    QeDbIdMapping map;
    QeDbObjectIdArray ids;
    ids.append(lit);
    db->wblockCloneObjects(ids, other->viewTableId(), map, 1);
    QeDbIdPair pair(lit, QeDbObjectId(), false);
    ASSERT_TRUE(map.compute(pair));
    ASSERT_EQ(pair.value().database(), other.get());
    QeGiToneOperatorParametersStatic copied;
    copied.setLevel2(10.0);
    toneOf(pair.value(), copied);
    expectLit(copied);
  }
}

// The layer list's filters as a file keeps them under the layer table: a
// filter with a group nested in its own record (the current filter), a
// second filter, and older stored filters that are read only when no tree
// is stored.
TEST_F(DxfLoaderTest, LayerFilterTreeLoadsNestedAndOlderFiltersConvert) {
  if (!registered(u"AcLyLayerGroup")) GTEST_SKIP() << "no layer filters";
  Groups base = withoutEof(drawing2000({}));
  // The layer table gets its extension dictionary.
  for (std::size_t i = 0; i + 2 < base.size(); ++i) {
    if (base[i] == Groups::value_type{2, "LAYER"} && base[i + 1] == Groups::value_type{5, "2"}) {
      base.insert(base.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                  {{102, "{ACAD_XDICTIONARY"}, {360, "D0"}, {102, "}"}});
      break;
    }
  }
  auto dictionary = [](const char* handle, const char* owner, const Groups& entries) {
    Groups g = {{0, "DICTIONARY"}, {5, handle}, {330, owner}, {100, "AcDbDictionary"}, {281, "1"}};
    g.insert(g.end(), entries.begin(), entries.end());
    return g;
  };
  auto xrecord = [](const char* handle, const char* owner, const char* extension, const Groups& data) {
    Groups g = {{0, "XRECORD"}, {5, handle}};
    if (extension) g.insert(g.end(), {{102, "{ACAD_XDICTIONARY"}, {360, extension}, {102, "}"}});
    g.insert(g.end(), {{330, owner}, {100, "AcDbXrecord"}, {280, "1"}});
    g.insert(g.end(), data.begin(), data.end());
    return g;
  };
  const Groups older = join({dictionary("D5", "D0", {{3, "F1"}, {360, "E5"}}),
                             xrecord("E5", "D5", nullptr,
                                     {{1, "Frozen red"}, {1, "A,B"}, {1, "1"}, {1, ""}, {70, "5"}, {1, "0.25 mm"},
                                      {1, ""}})});
  const Groups tree = join(
      {dictionary("D1", "D0", {{3, "*A1"}, {360, "E1"}, {3, "*A2"}, {360, "E3"}}),
       xrecord("E1", "D1", "D2",
               {{1, "AcLyLayerFilter"}, {90, "1"}, {300, "W layers"}, {301, "NAME==\"W*\""}}),
       dictionary("D2", "E1", {{3, "ACLYDICTIONARY"}, {360, "D3"}}),
       dictionary("D3", "D2", {{3, "*A1"}, {360, "E2"}}),
       xrecord("E2", "D3", nullptr, {{290, "1"}, {1, "AcLyLayerGroup"}, {90, "1"}, {300, "Picked"}, {330, "11"}}),
       xrecord("E3", "D1", nullptr, {{1, "AcLyLayerFilter"}, {90, "1"}, {300, "Second"}, {301, "COLOR==\"1\""}})});
  const Groups root = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}};
  auto names = [](const QeLyLayerFilter* parent) {
    std::vector<std::string> out;
    for (const QeLyLayerFilterPtr& filter : parent->nestedFilters()) out.push_back(filter->name().toUtf8());
    return out;
  };
  auto layerAt = [&](const char* handle) {
    return db->objectIdOfHandle(QeDbHandle::fromString(QeString::fromUtf8(handle))).openObjectOrThrow(QeDb::kForRead);
  };

  const Groups both = join({base, section("OBJECTS", join({root,
                                                           dictionary("D0", "2",
                                                                      {{3, "ACAD_LAYERFILTERS"}, {360, "D5"},
                                                                       {3, "ACLYDICTIONARY"}, {360, "D1"}}),
                                                           tree, older})),
                            {{0, "EOF"}}});
  for (const std::string& bytes : {asText(both), asBinary(both)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    QeLyLayerFilterPtr filters, current;
    ASSERT_EQ(qelyLayerFilterManager(db.get())->getFilters(filters, current), 0);
    ASSERT_EQ(names(filters.get()), (std::vector<std::string>{"All Used Layers", "W layers", "Second"}));
    const QeLyLayerFilter* wLayers = filters->nestedFilters()[1].get();
    ASSERT_EQ(names(wLayers), (std::vector<std::string>{"Picked"}));
    EXPECT_EQ(current.get(), wLayers->nestedFilters()[0].get());
    QeDbObjectPtr walls = layerAt("11"), zero = layerAt("10");
    auto* wallsLayer = dynamic_cast<QeDbLayerTableRecord*>(walls.get());
    auto* zeroLayer = dynamic_cast<QeDbLayerTableRecord*>(zero.get());
    ASSERT_TRUE(wallsLayer && zeroLayer);
    EXPECT_TRUE(current->acceptsLayer(wallsLayer));
    EXPECT_FALSE(current->acceptsLayer(zeroLayer));
    EXPECT_TRUE(wLayers->acceptsLayer(wallsLayer));
    EXPECT_FALSE(wLayers->acceptsLayer(zeroLayer));
    EXPECT_TRUE(filters->nestedFilters()[2]->acceptsLayer(wallsLayer));
    EXPECT_FALSE(filters->nestedFilters()[2]->acceptsLayer(zeroLayer));
  }

  const Groups olderOnly =
      join({base, section("OBJECTS", join({root, dictionary("D0", "2", {{3, "ACAD_LAYERFILTERS"}, {360, "D5"}}), older})),
            {{0, "EOF"}}});
  for (const std::string& bytes : {asText(olderOnly), asBinary(olderOnly)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    QeLyLayerFilterPtr filters, current;
    ASSERT_EQ(qelyLayerFilterManager(db.get())->getFilters(filters, current), 0);
    ASSERT_EQ(names(filters.get()), (std::vector<std::string>{"All Used Layers", "Frozen red"}));
    EXPECT_EQ(filters->nestedFilters()[1]->expressionText(),
              QeString(u"(NAME==\"A\" OR NAME==\"B\") AND COLOR==\"1\" AND OFF==\"False\" AND FROZEN==\"True\" AND "
                       u"LINEWEIGHT==\"0.25\""));
  }
}

TEST_F(DxfLoaderTest, IndexesLoadAndTheSpatialIndexRemovesItself) {
  if (!registered(u"AcDbSpatialIndex")) GTEST_SKIP() << "no indexes";
  struct IndexAudit : QeAuditInfo {
    std::vector<std::string> lines;
    void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                             const QeString& fix) override {
      lines.push_back(value.toUtf8() + " | " + validation.toUtf8() + " | " + fix.toUtf8());
    }
    void printError(const QeString& name, const QeString& value, const QeString& validation,
                    const QeString& fix) override {
      lines.push_back(name.toUtf8() + " | " + value.toUtf8() + " | " + validation.toUtf8() + " | " + fix.toUtf8());
    }
  };
  const Groups head = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
                       {3, "FILTERS"}, {350, "80"}, {3, "INDEXES"}, {350, "81"},
                       {0, "LAYER_FILTER"}, {5, "80"}, {330, "C"}, {100, "AcDbFilter"}, {100, "AcDbLayerFilter"},
                       {8, "0"}, {70, "1"}, {8, "WALLS"}};
  const Groups indexes = {{0, "DICTIONARY"}, {5, "81"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"},
                          {3, "LAYER"}, {350, "82"}, {3, "SPATIAL"}, {350, "83"}};
  // After the spatial index: what a damaged one could take with it.
  const Groups layerIndex = {{0, "LAYER_INDEX"}, {5, "82"}, {330, "81"}, {100, "AcDbIndex"}, {70, "1"},
                             {40, "2451545.5"}, {100, "AcDbLayerIndex"}, {8, "A"}, {360, "C"}, {90, "3"}, {70, "1"},
                             {8, "B"}, {90, "5"}};
  // As a drawing saved with spatial indexing on has it; the damaged shapes
  // alter its index data (after the subclass marker) and nothing else.
  const Groups spatialHead = {{0, "SPATIAL_INDEX"}, {5, "83"}, {330, "81"}, {100, "AcDbIndex"},
                              {40, "2451545.0"}, {100, "AcDbSpatialIndex"}};
  const Groups soundData = {{40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {90, "1"},
                            {330, "80"}, {90, "2"}, {310, "0A1B"}, {1, "END ACDBSPATIALINDEX BINARY DATA"}};
  auto spatial = [&](const Groups& data) { return join({spatialHead, data}); };
  // The sound data with group `at` replaced by `with` (dropped when it is empty).
  auto altered = [&](std::size_t at, std::vector<std::pair<int, std::string>> with) {
    Groups data;
    for (std::size_t i = 0; i < soundData.size(); ++i) {
      if (i != at) {
        data.push_back(soundData[i]);
        continue;
      }
      for (const auto& [code, value] : with) data.push_back({code, value});
    }
    return data;
  };
  auto open = [&](const char* handle) {
    return db->objectIdOfHandle(QeDbHandle::fromString(QeString::fromUtf8(handle))).openObjectOrThrow(QeDb::kForRead);
  };
  auto hasSpatialEntry = [&] {
    QeDbObjectPtr dictionaryObject = open("81");
    auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get());
    return dictionary && dictionary->has(QeString(u"SPATIAL"));
  };
  Groups uncountedIds = altered(6, {{90, "abc"}});
  uncountedIds.erase(uncountedIds.begin() + 7);
  const struct {
    const char* name;
    Groups data;  // of the spatial index, after its subclass marker
    bool damage;
    bool textOnly;  // damage the binary form cannot hold
  } cases[] = {
      {"sound index", soundData, false, false},
      {"tree data with a stray group", altered(10, {{70, "7"}}), true, false},
      {"a 40 that is not a number", altered(0, {{40, "abc"}}), true, true},
      {"five 40s", altered(3, {}), true, false},
      {"another code for a 40", altered(5, {{70, "6"}}), true, false},
      {"fewer ids than the count", altered(7, {}), true, false},
      {"no end text", altered(10, {}), true, false},
      {"tree data that is not hexadecimal", altered(9, {{310, "0A1Z"}}), true, true},
      {"a byte count beyond the data", altered(8, {{90, "400"}}), true, false},
      {"a byte count short of the data", altered(8, {{90, "1"}}), true, false},
      // Read as numbers these would pass: no ids, and one and a half bytes of two.
      {"an id count that is not a number", uncountedIds, true, true},
      {"tree data of half a byte", altered(9, {{310, "0A1"}, {310, "B"}}), true, true},
      {"a padded id count", altered(6, {{90, "     1"}}), false, true},
  };
  for (const auto& c : cases) {
    const Groups objects = join({head, indexes, spatial(c.data), layerIndex});
    const Groups g = join({withoutEof(drawing2000({})), section("OBJECTS", objects), {{0, "EOF"}}});
    std::vector<std::string> forms = {asText(g)};
    if (!c.textOnly) forms.push_back(asBinary(g));
    for (bool recover : {false, true}) {
      for (const std::string& bytes : forms) {
        SCOPED_TRACE(std::string(c.name) + (recover ? ", recover" : ", load"));
        host.warnings.clear();
        IndexAudit audit;
        audit.setFixing(true);
        ASSERT_EQ(load(bytes, recover ? &audit : nullptr), 0) << host.all();
        const QeDbObjectId index = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"83")));
        // A sound index goes without a word; a damaged one is said once, to
        // the audit in a recover, and stays out of the drawing either way.
        EXPECT_EQ(host.warned("SPATIAL_INDEX (83)"), c.damage && !recover) << host.all();
        if (recover) {
          EXPECT_EQ(audit.lines.size(), c.damage ? 1u : 0u) << (audit.lines.empty() ? "" : audit.lines[0]);
          if (c.damage && !audit.lines.empty()) {
            EXPECT_EQ(audit.lines[0].rfind("SPATIAL_INDEX | (83) | Invalid", 0), 0u) << audit.lines[0];
          }
        }
        EXPECT_TRUE(index.isErasedOrNull());
        EXPECT_FALSE(hasSpatialEntry() && !c.damage);
        QeDbObjectPtr indexObject = open("82");
        auto* layerIndex = dynamic_cast<QeDbLayerIndex*>(indexObject.get());
        ASSERT_NE(layerIndex, nullptr);
        ASSERT_EQ(layerIndex->entries().size(), 2u);
        if (c.damage) continue;
        EXPECT_EQ(host.warnings.size(), 0u) << host.all();

        QeDbObjectPtr filterObject = open("80");
        auto* filter = dynamic_cast<QeDbLayerFilter*>(filterObject.get());
        ASSERT_NE(filter, nullptr);
        ASSERT_EQ(filter->layerCount(), 2);
        EXPECT_EQ(filter->layerAt(1), QeString(u"WALLS"));
        try {
          filter->layerAt(2);
          ADD_FAILURE() << "an index past the end";
        } catch (const QeError& error) {
          EXPECT_EQ(error.code(), eQeInvalidIndex);
        }
        // Layer names compare as the layer table compares them: the
        // drawing's "Walls" serves; a name without a layer does not.
        EXPECT_TRUE(filter->isValid());
        {
          QeDbObjectPtr writable = open("80");
          writable->upgradeToWrite();
          dynamic_cast<QeDbLayerFilter*>(writable.get())->addLayer(QeString(u"Doors"));
          EXPECT_FALSE(dynamic_cast<QeDbLayerFilter*>(writable.get())->isValid());
        }

        EXPECT_EQ(layerIndex->lastUpdated().julianDay(), 2451545u);
        EXPECT_EQ(layerIndex->lastUpdated().msecsPastMidnight(), 43200000u);
        EXPECT_EQ(layerIndex->entries()[1].layer, QeString(u"B"));
        EXPECT_EQ(layerIndex->entries()[1].count, 5);
        EXPECT_EQ(layerIndex->entries()[1].idBuffer, layerIndex->entries()[0].idBuffer);
      }
    }
  }
}

namespace {


// Item data of a frame: corners of a 4 x 3 rectangle, item number 40 and
// `dataSize` bytes of the embedded object.
std::vector<std::uint8_t> oleItem(std::uint32_t dataSize) {
  std::vector<std::uint8_t> item(128 + dataSize, 0);
  item[0] = 0x80;
  item[1] = 0x55;
  const double corners[4][3] = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {4, 3, 0}};
  for (int c = 0; c < 4; ++c) std::memcpy(item.data() + 2 + 24 * c, corners[c], 24);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) item[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(102, 1);
  put32(106, 256);
  put32(110, 40);
  put32(114, 1);
  put32(120, 4);
  put32(124, dataSize);
  for (std::uint32_t i = 0; i < dataSize; ++i) item[128 + i] = static_cast<std::uint8_t>(0xA0 + i);
  return item;
}

// The frame's record; its 310 groups hold the first `given` bytes of the item.
Groups ole2Frame(const char* handle, const std::vector<std::uint8_t>& item, std::size_t given) {
  Groups g = {{0, "OLE2FRAME"}, {5, handle},  {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
              {100, "AcDbOle2Frame"}, {70, "2"}, {3, "Paint"}, {10, "0"}, {20, "3"}, {30, "0"},
              {11, "4"}, {21, "0"}, {31, "0"}, {71, "2"}, {72, "0"}, {73, "1"},
              {90, std::to_string(item.size())}};
  for (std::size_t at = 0; at < given; at += 32) g.push_back({310, hexOf(item, at, std::min<std::size_t>(32, given - at))});
  g.push_back({1, "OLE"});
  return g;
}

}  // namespace

// A frame and a VBA project keep their bytes through the DXF reader and the
// DWG filers; a frame whose data falls short of its size fails alone.
TEST_F(DxfLoaderTest, OleFrameAndVbaProjectKeepTheirBytes) {
  const std::vector<std::uint8_t> item = oleItem(37);
  std::vector<std::uint8_t> vba(300);
  for (std::size_t i = 0; i < vba.size(); ++i) vba[i] = static_cast<std::uint8_t>(i * 13);
  const Groups entities = join({ole2Frame("40", item, item.size()), ole2Frame("41", item, item.size() - 20),
                                line("42", "1F", "Walls")});
  const Groups objects = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
                          {3, "ACAD_VBA"}, {350, "50"},
                          {0, "VBA_PROJECT"}, {5, "50"}, {330, "C"}, {100, "AcDbVbaProject"}, {90, "5"},
                          {310, hexOf(vba, 0, 127)}, {310, hexOf(vba, 127, 173)}};
  ASSERT_EQ(load(asText(join({withoutEof(drawing2000(entities)), section("OBJECTS", objects), {{0, "EOF"}}}))), 0)
      << host.all();
  const auto model = entitiesOf(db->modelSpaceId());
  std::string names;
  for (const auto& m : model) names += m.first + " ";
  ASSERT_EQ(model.size(), 2u) << names << host.all();
  EXPECT_EQ(model[0].first, "AcDbOle2Frame");
  EXPECT_EQ(model[1].first, "AcDbLine");

  std::string step = "frame";
  try {
  QeDbObjectPtr frameObject = db->objectIdOfHandle(QeDbHandle(0x40)).openObjectOrThrow(QeDb::kForRead);
  auto* frame = dynamic_cast<QeDbOle2Frame*>(frameObject.get());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->frameImpl()->itemBytes(frame), item);
  EXPECT_EQ(frame->frameImpl()->userTypeText, QeString(u"Paint"));
  for (int version : {21, 23, 31}) {
    step = "dwg " + std::to_string(version);
    QeDbCopyFiler dwg(db.get(), QeDbFilerType::kFile);
    dwg.setVersion(version, 0);
    frame->writeDwgFields(&dwg);
    dwg.rewind();
    QeDbOle2FramePtr back = QeDbOle2Frame::createObject();
    db->addObject(back.get(), db->modelSpaceId());
    back->readDwgFields(&dwg);
    EXPECT_EQ(back->frameImpl()->itemBytes(back.get()), item) << version;
  }

  step = "vba";
  QeDbObjectPtr vbaObject = db->objectIdOfHandle(QeDbHandle(0x50)).openObjectOrThrow(QeDb::kForRead);
  auto* project = dynamic_cast<QeDbVbaProject*>(vbaObject.get());
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->data(), vba);
  QeDbCopyFiler dwg(db.get(), QeDbFilerType::kFile);
  dwg.setVersion(23, 0);
  project->writeDwgFields(&dwg);
  dwg.rewind();
  QeDbVbaProjectPtr back = QeDbVbaProject::createObject();
  back->readDwgFields(&dwg);
  EXPECT_EQ(back->data(), vba);
  } catch (const QeError& error) {
    FAIL() << step << ": " << error.code();
  }
}

// A section with its settings and the drawing's section manager as a file
// holds them: each loads as its class, the load adds nothing (no style, no
// rebuilt list), a question asked through a read open leaves the records as
// they were read, and each written through the DWG filer in memory reads
// back equal.
TEST_F(DxfLoaderTest, SectionsLoadWithSettingsAndManager) {
  if (!registered(u"AcDbSection")) GTEST_SKIP() << "no sections";
  const Groups entities = {
      {0, "SECTIONOBJECT"}, {5, "A0"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSection"},
      {90, "2"}, {91, "5"}, {1, "Cut A"}, {10, "0"}, {20, "0"}, {30, "1"}, {40, "3.0"}, {41, "1.0"}, {70, "40"},
      {62, "3"}, {92, "2"}, {11, "0"}, {21, "0"}, {31, "0"}, {11, "10"}, {21, "0"}, {31, "0"}, {93, "1"},
      {12, "10"}, {22, "5"}, {32, "0"}, {360, "B1"}};
  const Groups objects = section(
      "OBJECTS",
      {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
       {3, "ACAD_SECTION_MANAGER"}, {350, "B0"},
       {0, "SECTION_MANAGER"}, {5, "B0"}, {330, "C"}, {100, "AcDbSectionManager"}, {70, "0"}, {90, "1"},
       {330, "A0"},
       {0, "SECTION_SETTINGS"}, {5, "B1"}, {330, "A0"}, {100, "AcDbSectionSettings"}, {90, "4"}, {91, "1"},
       {1, "SectionTypeSettings"}, {90, "4"}, {91, "17"}, {92, "0"}, {331, "0"}, {1, "cut.dwg"}, {93, "1"},
       {2, "SectionGeometrySettings"}, {90, "4"}, {91, "8"}, {92, "1"}, {62, "5"}, {8, "Walls"}, {6, "DASHED"},
       {40, "2.0"}, {1, "ByColor"}, {370, "25"}, {70, "0"}, {71, "0"}, {72, "1"}, {2, ""}, {41, "0.0"},
       {42, "1.0"}, {43, "1.0"}, {3, "SectionGeometrySettingsEnd"}, {3, "SectionTypeSettingsEnd"}});
  const Groups g = join({withoutEof(drawing2000(entities)), objects, {{0, "EOF"}}});
  for (const std::string& bytes : {asText(g), asBinary(g)}) {
    ASSERT_EQ(load(bytes), 0) << host.all();
    const auto open = [&](const char* handle) {
      return db->objectIdOfHandle(QeDbHandle::fromString(QeString::fromUtf8(handle))).openObjectOrThrow(QeDb::kForRead);
    };
    QeDbObjectPtr sectionObject = open("A0");
    auto* cut = dynamic_cast<QeDbSection*>(sectionObject.get());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->state(), 2);
    EXPECT_TRUE(cut->isLive());
    EXPECT_TRUE(cut->isNormalSide());
    EXPECT_EQ(cut->name(), QeString(u"Cut A"));
    EXPECT_EQ(cut->indicatorTransparency(), 40);
    EXPECT_EQ(cut->indicatorColor().colorIndex(), 3);
    EXPECT_EQ(cut->numVertices(), 3);
    EXPECT_EQ(cut->sectionImpl()->sectionLineCount, 2);
    EXPECT_TRUE(cut->planeNormal().isEqualTo(QeGeVector3d(0, 1, 0)));
    // Nothing happens during a load: no visual style was made.
    EXPECT_TRUE(cut->sectionImpl()->visualStyleId.isNull());

    QeSmartPtr<QeDbSectionSettings> settings = cut->openSettings(QeDb::kForRead);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->objectId(), cut->sectionImpl()->settingsId);
    EXPECT_EQ(settings->ownerId(), cut->objectId());
    EXPECT_EQ(settings->currentSectionType(), 4);
    const std::string asRead = groupsOf(qedbSectionSettingsFields().dxf(), settings.get());
    EXPECT_EQ(settings->lineWeight(4, 8), 25);
    EXPECT_EQ(settings->color(4, 8).colorIndex(), 5);
    EXPECT_EQ(settings->layer(4, 8), QeString(u"Walls"));
    EXPECT_EQ(settings->geometrySettings(4, 8).patternName, QeString(u"SOLID"));
    EXPECT_EQ(settings->color(2, 1).colorIndex(), 256);
    EXPECT_EQ(settings->linetype(9, 16), QeString(u"Continuous"));
    EXPECT_EQ(groupsOf(qedbSectionSettingsFields().dxf(), settings.get()), asRead);

    QeDbSectionManagerPtr manager = qedbOpenSectionManager(db.get(), QeDb::kForRead, false);
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->requiresFullUpdate());
    ASSERT_EQ(manager->sectionIds().length(), 1u);
    EXPECT_EQ(manager->sectionIds()[0], cut->objectId());
    EXPECT_EQ(manager->liveSection(), cut->objectId());

    const auto throughDwg = [&](const QeDbObject* object, const QeDbFieldStepList& list, QeDbObject* fresh) {
      QeDbCopyFiler filer(db.get(), QeDbFilerType::kCopy);
      object->writeDwgFields(&filer);
      filer.rewind();
      fresh->readDwgFields(&filer);
      EXPECT_EQ(groupsOf(list, fresh), groupsOf(list, object));
    };
    throughDwg(cut, QeDbSection::fieldList(), QeDbSection::createObject().get());
    throughDwg(settings.get(), qedbSectionSettingsFields().dxf(), QeDbSectionSettings::createObject().get());
    throughDwg(manager.get(), QeDbSectionManager::fieldList(), QeDbSectionManager::createObject().get());
  }
}

// The data-storage section: its head (70, 71), then schemas and records by
// name; anything else in it is damage.
TEST_F(DxfLoaderTest, DataStorageSectionReadsSchemasAndRecordsAndRefusesDamage) {
  auto withStore = [](const Groups& body) {
    Groups g = drawing2000({});
    g.pop_back();  // EOF
    const Groups store = section("ACDSDATA", body);
    g.insert(g.end(), store.begin(), store.end());
    g.push_back({0, "EOF"});
    return asText(g);
  };
  const Groups head = {{70, "2"}, {71, "8"}};
  const Groups schema = {{0, "ACDSSCHEMA"}, {90, "0"}, {1, "AcDb3DSolid_ASM_Data"}, {2, "AcDbDs::ID"}, {280, "10"},
                         {91, "8"}, {2, "ASM_Data"}, {280, "15"}, {91, "0"}};
  const Groups record = {{0, "ACDSRECORD"}, {90, "0"}, {2, "AcDbDs::ID"}, {280, "10"}, {320, "2A"},
                         {2, "ASM_Data"}, {280, "15"}, {94, "3"}, {310, "414243"}};
  struct Case {
    const char* name;
    Groups body;
    int code;
  };
  const Case cases[] = {
      {"schema and record", join({head, schema, record}), 0},
      {"no head", join({schema, record}), 67},
      {"head out of order", join({{{71, "8"}, {70, "2"}}, schema}), 67},
      {"a record of another name", join({head, {{0, "ACDSBOGUS"}, {90, "0"}}}), 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load(withStore(c.body)), c.code) << host.all();
    if (c.code != 0) continue;
    QeDs::DatabaseStore& store = QeDs::storeOf(db.get());
    ASSERT_EQ(store.schemas.size(), 1u);
    EXPECT_EQ(store.schemas[0]->name, QeAnsiString("AcDb3DSolid_ASM_Data"));
    ASSERT_EQ(store.recordData.count(0x2A), 1u);
    EXPECT_EQ(store.recordData.find(0x2A)->second->length(), 3u);
    QeDs::dropStore(db.get());
  }

  // The corpus: every schema of the 2013 file, and the bodies of the solids
  // of the 2013-format sample by their entities' handles.
  const std::string corpus2013 = readCorpus("drawings/sample_2013_ascii.dxf");
  const std::string corpus1027 = readCorpus("drawings/sample_AC1027_ascii.dxf");
  if (corpus2013.empty() || corpus1027.empty()) GTEST_SKIP() << "no corpus";
  ASSERT_EQ(load(corpus2013), 0) << host.all();
  {
    QeDs::DatabaseStore& store = QeDs::storeOf(db.get());
    ASSERT_EQ(store.schemas.size(), 5u);
    EXPECT_EQ(store.schemas[0]->name, QeAnsiString("AcDb_Thumbnail_Schema"));
    QeDs::dropStore(db.get());
  }
  ASSERT_EQ(load(corpus1027), 0) << host.all();
  QeDs::DatabaseStore& store = QeDs::storeOf(db.get());
  EXPECT_EQ(store.schemas.size(), 6u);
  ASSERT_EQ(store.recordData.count(0xD65), 1u);
  EXPECT_EQ(store.recordData.find(0xD65)->second->length(), 7779u);
  QeDs::dropStore(db.get());
}

// A value's text converts to the double nearest to it, as the standard
// conversion gives it, whatever the number of digits, the sign, the
// exponent or what follows the number.
TEST(DxfValueText, DoublesConvertToTheNearestValue) {
  auto standard = [](const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i + 1 < text.size() && text[i] == '+' && text[i + 1] != '-') ++i;
    double value = 0.0;
    const auto res = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return res.ec == std::errc() ? value : 0.0;
  };
  const char* const cases[] = {
      "0", "-0", "0.0", "-0.0", "1", "-1", "+2.5", "  12.75", "0.1", "0.2", "0.3", "-0.1", ".5", "-.5", "5.",
      "123456789012345", "1234567890123456", "0.123456789012345", "0.1234567890123456", "999999999999999",
      "9007199254740993", "3.141592653589793", "2.718281828459045", "1e3", "1.5E-3", "-2.5e+10", "1.5e",
      "1.5.3", "12abc", "4.35 ", "0.000000000000001", "100000000000000.5", "1234.5678", "-98765.4321",
      "0.30000000000000004", "1.7976931348623157e308", "5e-324", "."};
  for (const char* text : cases) {
    const std::string s(text);
    const double got = qedxfio::parseDouble(s.data(), s.size());
    const double want = standard(s);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "'" << s << "' gave " << got << ", not " << want;
  }
  // Decimals of every length and scale, against the standard conversion.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int n = 0; n < 20000; ++n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const int digits = 1 + static_cast<int>((state >> 33) % 17);
    const int point = static_cast<int>((state >> 40) % static_cast<std::uint64_t>(digits + 1));
    std::string s = (state >> 63) ? "-" : "";
    std::uint64_t bits = state;
    for (int d = 0; d < digits; ++d) {
      if (d == point) s += '.';
      bits = bits * 6364136223846793005ull + 1442695040888963407ull;
      s += static_cast<char>('0' + (bits >> 59) % 10);
    }
    const double got = qedxfio::parseDouble(s.data(), s.size());
    const double want = standard(s);
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "'" << s << "' gave " << got << ", not " << want;
  }
}

// View styles as a release 2018 file holds them: the base part ends in a 300
// name and a 90 after its 290; both styles load as themselves, not as
// proxies. The pair only in a file of the newest form, and only whole.
TEST_F(DxfLoaderTest, ViewStylesOfTheNewestFormLoadAsThemselves) {
  if (!registered(u"AcDbDetailViewStyle")) GTEST_SKIP() << "no view styles";
  const Groups newerBase = {{300, "Imperial24"}, {90, "0"}};
  auto style = [](const char* name, const char* handle, const char* owner, const char* subclass,
                  const Groups& tail, const Groups& body) {
    Groups g = {{0, name}, {5, handle}, {102, "{ACAD_REACTORS"}, {330, owner}, {102, "}"}, {330, owner},
                {100, "AcDbModelDocViewStyle"}, {70, "0"}, {3, "Imperial24"}, {290, "0"}};
    g.insert(g.end(), tail.begin(), tail.end());
    g.push_back({100, subclass});
    g.insert(g.end(), body.begin(), body.end());
    return g;
  };
  const Groups detailBody = {
      {70, "0"}, {71, "0"}, {90, "3"}, {71, "1"}, {340, "0"}, {62, "256"}, {40, "0.24"}, {340, "0"}, {62, "256"},
      {40, "0.24"}, {300, ""}, {40, "0.36"}, {280, "3"}, {71, "2"}, {340, "0"}, {90, "25"}, {62, "256"}, {71, "3"},
      {340, "0"}, {62, "256"}, {40, "0.24"}, {90, "1"}, {40, "0.75"}, {90, "1"},
      {300, "%<\\AcVar ViewType \\f \"%tc1\">% %<\\AcVar ViewDetailId>%\\PSCALE %<\\AcVar ViewScale \\f \"%sn\">%"},
      {71, "4"}, {340, "0"}, {90, "25"}, {62, "256"}, {340, "0"}, {90, "25"}, {62, "256"}, {280, "0"}};
  const Groups sectionBody = {
      {70, "0"}, {71, "0"}, {90, "78"}, {71, "1"}, {340, "0"}, {62, "256"}, {40, "0.24"}, {340, "0"}, {340, "0"},
      {62, "256"}, {40, "0.24"}, {300, "I, O, Q, S, X, Z"}, {40, "0.48"}, {90, "3"}, {40, "0.18"}, {90, "1"},
      {71, "2"}, {340, "0"}, {90, "25"}, {62, "256"}, {340, "0"}, {90, "50"}, {62, "256"}, {40, "0.24"},
      {40, "0.0"}, {40, "0.24"}, {71, "3"}, {340, "0"}, {62, "256"}, {40, "0.24"}, {90, "1"}, {40, "0.75"},
      {90, "1"},
      {300, "%<\\AcVar ViewType \\f \"%tc1\">% %<\\AcVar ViewSectionStartId>%-%<\\AcVar "
            "ViewSectionEndId>%\\PSCALE %<\\AcVar ViewScale \\f \"%sn\">%"},
      {71, "4"}, {62, "256"}, {62, "257"}, {300, "ANSI31"}, {40, "1.0"}, {90, "0"}, {290, "0"}, {290, "0"},
      {90, "6"}, {40, "0.0"}, {40, "1.570796326794896"}, {40, "0.2617993877991494"}, {40, "1.308996938995747"},
      {40, "-0.2617993877991494"}, {40, "1.832595714594046"}};
  auto drawing = [&](const char* version, const Groups& tail) {
    Groups g = withoutEof(drawing2000({}));
    for (auto& [code, value] : g)
      if (code == 1 && value == "AC1015") value = version;
    const Groups objects = join(
        {{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
          {3, "ACAD_DETAILVIEWSTYLE"}, {350, "1AB"}, {3, "ACAD_SECTIONVIEWSTYLE"}, {350, "1A8"},
          {0, "DICTIONARY"}, {5, "1AB"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"},
          {3, "Imperial24"}, {350, "1AC"},
          {0, "DICTIONARY"}, {5, "1A8"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"},
          {3, "Imperial24"}, {350, "1AA"}},
         style("ACDBDETAILVIEWSTYLE", "1AC", "1AB", "AcDbDetailViewStyle", tail, detailBody),
         style("ACDBSECTIONVIEWSTYLE", "1AA", "1A8", "AcDbSectionViewStyle", tail, sectionBody)});
    return join({g, section("OBJECTS", objects), {{0, "EOF"}}});
  };
  struct Case {
    const char* name;
    const char* version;
    Groups tail;
    bool themselves;
  };
  const Case cases[] = {
      {"release 2018 with the newer pair", "AC1032", newerBase, true},
      {"release 2013 without it", "AC1027", {}, true},
      {"the pair in a release 2010 file", "AC1024", newerBase, false},
      {"a name without its number", "AC1032", {{300, "Imperial24"}}, false},
      {"a number without its name", "AC1032", {{90, "0"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Groups g = drawing(c.version, c.tail);
    for (const std::string& bytes : {asText(g), asBinary(g)}) {
      host.warnings.clear();
      ASSERT_EQ(load(bytes), 0) << host.all();
      QeDbObjectPtr detailObject = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"1AC")))
                                       .openObjectOrThrow(QeDb::kForRead);
      QeDbObjectPtr sectionObject = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"1AA")))
                                        .openObjectOrThrow(QeDb::kForRead);
      auto* detailStyle = dynamic_cast<QeDbDetailViewStyle*>(detailObject.get());
      auto* sectionStyle = dynamic_cast<QeDbSectionViewStyle*>(sectionObject.get());
      EXPECT_EQ(detailStyle != nullptr, c.themselves) << host.all();
      EXPECT_EQ(sectionStyle != nullptr, c.themselves) << host.all();
      EXPECT_EQ(host.warned("Make me proxy"), !c.themselves) << host.all();
      if (!detailStyle || !sectionStyle) continue;
      EXPECT_EQ(detailStyle->description(), QeString(u"Imperial24"));
      EXPECT_EQ(detailStyle->getName(), QeString(u"Imperial24"));
      EXPECT_EQ(detailStyle->detailImpl()->idOffset, 0.36);
      EXPECT_EQ(detailStyle->detailImpl()->idPlacement, 3);
      EXPECT_EQ(detailStyle->detailImpl()->modelEdgeType, 0);
      EXPECT_EQ(sectionStyle->sectionImpl()->styleFlags, 78);
      EXPECT_EQ(sectionStyle->sectionImpl()->hatchPattern, QeString(u"ANSI31"));
      EXPECT_EQ(sectionStyle->sectionImpl()->hatchAngles.size(), 6u);
    }
  }
}

// An object a dictionary owns through group 360 whose record names no
// owner (no group 330) belongs to that dictionary once loaded, read before
// or after it, in text and binary files.
TEST_F(DxfLoaderTest, AnOwnedObjectWithoutItsOwnerGroupTakesItsOwner) {
  if (!registered(u"AcDbXrecord")) GTEST_SKIP() << "no xrecords";
  const Groups root = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
                       {3, "MYREC"}, {360, "1F1"}};
  const Groups record = {{0, "XRECORD"}, {5, "1F1"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "kept"}};
  for (const Groups& body : {join({root, record}), join({record, root})}) {
    const Groups g = join({withoutEof(drawing2000({})), section("OBJECTS", body), {{0, "EOF"}}});
    for (const std::string& bytes : {asText(g), asBinary(g)}) {
      ASSERT_EQ(load(bytes), 0) << host.all();
      const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"1F1")), false);
      ASSERT_FALSE(id.isNull());
      // With the record first the dictionary is not the root one; it owns the record all the same.
      const QeDbObjectId dictionary = db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"C")), false);
      EXPECT_EQ(id.openObjectOrThrow(QeDb::kForRead)->ownerId(), dictionary) << host.all();
    }
  }
}

// ---------------------------------------------------------------------------
// Reading a file into a drawing that has tables

namespace {
// Every live object of the drawing as its DXF groups, by handle.
std::map<std::string, std::string> drawingAsGroups(QeDbDatabase* db) {
  std::map<std::string, std::string> out;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbStub* stub = it.current();
    // An object still to be made when opened is one of them.
    if (!stub || (!stub->object() && !stub->isMadeOnOpen()) || stub->hasFlag(QeDbStubFlags::kPermanentlyErased))
      continue;
    QeDbObjectPtr object;
    if (QeDbObjectId(stub).openObject(object, QeDb::kForRead, true) != 0 || !object) continue;
    // A copy: each object alone, and no save's bookkeeping.
    struct CopyFiler : MemoryDxfFiler {
      int filerType() const override { return QeDbFilerType::kCopy; }
    } filer;
    filer.db = db;
    filer.version = db->loadedFileVersion();
    std::string text = object->classDescriptor()->className().toUtf8() + (object->isErased() ? " erased" : "");
    try {
      object->writeDxf(&filer);
    } catch (const QeError& error) {
      text += " " + error.description().toUtf8();
    }
    for (const DxfGroup& g : filer.groups) {
      text += "|" + std::to_string(g.code) + ":";
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QeString>)
              text += v.toUtf8();
            else if constexpr (std::is_same_v<T, QeGePoint3d>)
              text += std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
            else if constexpr (std::is_same_v<T, QeBinaryData>)
              text += std::to_string(v.size()) + " bytes";
            else
              text += std::to_string(v);
          },
          g.value);
    }
    out.emplace(stub->handle().toString().toUtf8(), text);
  }
  return out;
}
}  // namespace

// A writer that leaves every subclass marker out of a later release's file:
// each record reads as its marked twin does (the groups of its version,
// not only release 12's), an entity keeps the owner its common groups name
// (a hatch's boundary reference is not its owner), and only a kind whose
// data goes unread says so. Records as a 2000-or-later writer gives them.
TEST_F(DxfLoaderTest, ALaterFileWithoutMarkersReadsAsItsMarkedTwin) {
  if (!registered(u"AcDbHatch") || !registered(u"AcDbViewport")) GTEST_SKIP() << "no hatch or viewport classes";
  const Groups symbolTable = {{100, "AcDbSymbolTable"}};
  auto table = [&](const char* name, const char* handle, const Groups& records) {
    return join({{{0, "TABLE"}, {2, name}, {5, handle}}, symbolTable, {{70, "1"}}, records, {{0, "ENDTAB"}}});
  };
  auto record = [](const char* kind, const char* handle, const char* owner, const char* marker, const Groups& body) {
    return join({{{0, kind}, {5, handle}, {330, owner}, {100, "AcDbSymbolTableRecord"}, {100, marker}}, body});
  };
  const Groups tables = join({
      table("VPORT", "8",
            record("VPORT", "94", "8", "AcDbViewportTableRecord",
                   {{2, "*Active"}, {70, "0"}, {10, "0.0"}, {20, "0.0"}, {11, "1.0"}, {21, "1.0"},
                    {12, "1121.822843675197"}, {22, "-261.3701505499648"}, {13, "0.0"}, {23, "0.0"}, {14, "0.5"},
                    {24, "0.5"}, {15, "0.5"}, {25, "0.5"}, {16, "0.0"}, {26, "0.0"}, {36, "1.0"}, {17, "0.0"},
                    {27, "0.0"}, {37, "0.0"}, {40, "1100.222263758747"}, {41, "2.716006884681583"}, {42, "50.0"},
                    {43, "0.0"}, {44, "0.0"}, {50, "0.0"}, {51, "0.0"}, {71, "0"}, {72, "1000"}, {73, "1"},
                    {74, "3"}, {75, "0"}, {76, "1"}, {77, "0"}, {78, "0"}, {281, "0"}, {65, "0"}, {110, "0.0"},
                    {120, "0.0"}, {130, "0.0"}, {111, "1.0"}, {121, "0.0"}, {131, "0.0"}, {112, "0.0"},
                    {122, "1.0"}, {132, "0.0"}, {79, "0"}, {146, "0.0"}, {60, "3"}, {61, "5"}, {292, "1"},
                    {282, "1"}, {141, "0.0"}, {142, "0.0"}, {63, "250"}, {421, "3355443"}})),
      table("LTYPE", "5",
            join({record("LTYPE", "14", "5", "AcDbLinetypeTableRecord",
                         {{2, "Continuous"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0.0"}}),
                  record("LTYPE", "6B2", "5", "AcDbLinetypeTableRecord",
                         {{2, "GAS_LINE"}, {70, "0"}, {3, "Gas line ----GAS----GAS----"}, {72, "65"}, {73, "3"},
                          {40, "0.95"}, {49, "0.5"}, {74, "0"}, {49, "-0.2"}, {74, "10"}, {75, "0"}, {340, "11"},
                          {46, "0.1"}, {50, "0.0"}, {44, "-0.1"}, {45, "-0.05"}, {9, "GAS"}, {49, "-0.25"},
                          {74, "0"}})})),
      table("LAYER", "2",
            join({record("LAYER", "10", "2", "AcDbLayerTableRecord",
                         {{2, "0"}, {70, "0"}, {62, "7"}, {6, "Continuous"}, {370, "-3"}}),
                  record("LAYER", "27B", "2", "AcDbLayerTableRecord",
                         {{2, "Layer_NoPlot"}, {70, "0"}, {62, "7"}, {6, "GAS_LINE"}, {290, "0"}, {370, "-3"}}),
                  record("LAYER", "281", "2", "AcDbLayerTableRecord",
                         {{2, "Layer_lw_035"}, {70, "0"}, {62, "7"}, {6, "Continuous"}, {370, "35"}}),
                  record("LAYER", "286", "2", "AcDbLayerTableRecord",
                         {{2, "Layer_color_book"}, {70, "0"}, {62, "31"}, {420, "16564615"},
                          {430, "DIC COLOR GUIDE(R)$DIC 7"}, {6, "Continuous"}, {370, "-3"}})})),
      table("STYLE", "3",
            record("STYLE", "11", "3", "AcDbTextStyleTableRecord",
                   {{2, "Standard"}, {70, "0"}, {40, "0.0"}, {41, "1.0"}, {50, "0.0"}, {71, "0"}, {42, "2.5"},
                    {3, "txt"}, {4, ""}})),
      table("VIEW", "6",
            record("VIEW", "302", "6", "AcDbViewTableRecord",
                   {{2, "view_custom"}, {70, "0"}, {40, "106.9158927119785"}, {10, "65.69758915812605"},
                    {20, "15.93009216545997"}, {41, "234.1223927999529"}, {11, "0.0"}, {21, "0.0"}, {31, "1.0"},
                    {12, "0.0"}, {22, "0.0"}, {32, "0.0"}, {42, "50.0"}, {43, "0.0"}, {44, "0.0"}, {50, "0.0"},
                    {71, "0"}, {281, "0"}, {72, "1"}, {110, "3.0"}, {120, "4.0"}, {130, "0.0"}, {111, "0.0"},
                    {121, "1.0"}, {131, "0.0"}, {112, "-1.0"}, {122, "0.0"}, {132, "0.0"}, {79, "1"},
                    {146, "2.5"}, {73, "0"}})),
      table("BLOCK_RECORD", "1",
            join({record("BLOCK_RECORD", "1F", "1", "AcDbBlockTableRecord", {{2, "*Model_Space"}}),
                  record("BLOCK_RECORD", "1B", "1", "AcDbBlockTableRecord", {{2, "*Paper_Space"}}),
                  record("BLOCK_RECORD", "30", "1", "AcDbBlockTableRecord", {{2, "Door"}})})),
  });
  auto block = [](const char* handle, const char* owner, const char* name, const char* endHandle,
                  const Groups& inside) {
    return join({{{0, "BLOCK"}, {5, handle}, {330, owner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockBegin"},
                  {2, name}, {70, "2"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {3, name}},
                 inside,
                 {{0, "ENDBLK"}, {5, endHandle}, {330, owner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"}}});
  };
  const Groups attributeDefinition = {
      {0, "ATTDEF"}, {5, "796"}, {330, "30"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"},
      {10, "954.8074779573491"}, {20, "5.983872386390424"}, {30, "0.0"}, {40, "0.4105463563400821"}, {1, ""},
      {11, "954.8074779573491"}, {21, "6.394418742730506"}, {31, "0.0"}, {100, "AcDbAttributeDefinition"},
      {280, "0"}, {3, "this is an example of prompt"}, {2, "MULTI_LINE_ATT"}, {70, "0"}, {74, "3"}, {280, "1"}};
  const Groups blocks = join({block("20", "1F", "*Model_Space", "21", {}), block("1C", "1B", "*Paper_Space", "1D", {}),
                              block("31", "30", "Door", "32", attributeDefinition)});
  // A later release follows the lock with groups of its own whose codes the
  // text part has too.
  const Groups laterBlocks =
      join({block("20", "1F", "*Model_Space", "21", {}), block("1C", "1B", "*Paper_Space", "1D", {}),
            block("31", "30", "Door", "32",
                  join({attributeDefinition,
                        {{71, "4"}, {72, "0"}, {11, "954.8074779573491"}, {21, "6.394418742730506"}, {31, "0.0"}}}))});
  const Groups entities = {
      {0, "INSERT"}, {5, "79C"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockReference"},
      {66, "1"}, {2, "Door"}, {10, "977.0"}, {20, "27.0"}, {30, "0.0"},
      {0, "ATTRIB"}, {5, "79D"}, {330, "79C"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"},
      {10, "977.1230330707217"}, {20, "27.00081709237132"}, {30, "0.0"}, {40, "1.720654456209621"},
      {1, "my multi line text for the attrrib"}, {100, "AcDbAttribute"}, {280, "0"}, {2, "MULTI_LINE_ATT_001"},
      {70, "0"}, {280, "1"},
      {0, "SEQEND"}, {5, "7A1"}, {330, "79C"}, {100, "AcDbEntity"}, {8, "0"},
      {0, "DIMENSION"}, {5, "514"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"},
      {280, "0"}, {2, "*D3"}, {10, "360.3581002235253"}, {20, "44.29130656278148"}, {30, "0.0"},
      {11, "339.0659510877516"}, {21, "34.45477396013389"}, {31, "0.0"}, {70, "32"}, {71, "5"},
      {42, "46.71561670814134"}, {73, "0"}, {74, "0"}, {75, "0"}, {100, "AcDbAlignedDimension"},
      {13, "330.2890594765795"}, {23, "2.941179455067986"}, {33, "0.0"}, {14, "364.4872644138525"},
      {24, "37.13938439234094"}, {34, "0.0"}, {50, "30.00000000000059"}, {100, "AcDbRotatedDimension"},
      {0, "LWPOLYLINE"}, {5, "353"}, {102, "{ACAD_REACTORS"}, {330, "35A"}, {102, "}"}, {330, "1F"},
      {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbPolyline"}, {90, "4"}, {70, "1"}, {43, "0.0"}, {10, "102.7"},
      {20, "0.08"}, {10, "123.2"}, {20, "0.08"}, {10, "123.2"}, {20, "13.7"}, {10, "102.7"}, {20, "13.7"},
      {0, "HATCH"}, {5, "35A"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbHatch"}, {10, "0.0"},
      {20, "0.0"}, {30, "0.0"}, {210, "0.0"}, {220, "0.0"}, {230, "1.0"}, {2, "SOLID"}, {70, "1"}, {71, "1"},
      {91, "1"}, {92, "3"}, {72, "0"}, {73, "1"}, {93, "4"}, {10, "102.7"}, {20, "0.08"}, {10, "123.2"},
      {20, "0.08"}, {10, "123.2"}, {20, "13.7"}, {10, "102.7"}, {20, "13.7"}, {97, "1"}, {330, "353"},
      {75, "1"}, {76, "1"}, {98, "0"},
      {0, "VIEWPORT"}, {5, "245"}, {330, "1B"}, {100, "AcDbEntity"}, {67, "1"}, {8, "0"}, {100, "AcDbViewport"},
      {10, "5.249999761581421"}, {20, "3.999999761581421"}, {30, "0.0"}, {40, "8.399999618530275"},
      {41, "6.399999618530274"}, {68, "2"}, {69, "2"}, {12, "6.0"}, {22, "4.5"}, {13, "0.0"}, {23, "0.0"},
      {14, "0.5"}, {24, "0.5"}, {15, "0.25"}, {25, "0.75"}, {16, "0.0"}, {26, "0.0"}, {36, "1.0"}, {17, "0.0"},
      {27, "0.0"}, {37, "0.0"}, {42, "50.0"}, {43, "0.0"}, {44, "0.0"}, {45, "9.228705435763796"}, {50, "0.0"},
      {51, "0.0"}, {72, "1000"}, {90, "819808"}, {1, ""}, {281, "0"}, {71, "1"}, {74, "0"}, {110, "0.0"},
      {120, "0.0"}, {130, "0.0"}, {111, "1.0"}, {121, "0.0"}, {131, "0.0"}, {112, "0.0"}, {122, "1.0"},
      {132, "0.0"}, {79, "0"}, {146, "0.0"}, {170, "0"}, {61, "5"}, {292, "1"}, {282, "1"}, {141, "0.0"},
      {142, "0.0"}, {63, "250"}, {421, "3355443"},
      {0, "ELLIPSE"}, {5, "321"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbEllipse"},
      {10, "68.00051689353697"}, {20, "4.185210497355278"}, {30, "0.0"}, {11, "-5.101255306291786"}, {21, "0.0"},
      {31, "0.0"}, {210, "0.0"}, {220, "0.0"}, {230, "1.0"}, {40, "0.6403727385155383"}, {41, "0.0"},
      {42, "6.283185307179586"},
      {0, "SPLINE"}, {5, "433"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSpline"}, {210, "0.0"},
      {220, "0.0"}, {230, "1.0"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"}, {42, "0.000000001"},
      {43, "0.0000000001"}, {40, "0.0"}, {40, "0.0"}, {40, "0.0"}, {40, "0.0"}, {40, "1.0"}, {40, "1.0"}, {40, "1.0"},
      {40, "1.0"}, {10, "250.4587907832241"}, {20, "1.157147022223159"}, {30, "0.0"}, {10, "254.7137711095261"},
      {20, "11.98610420237003"}, {30, "0.0"}, {10, "259.3879640869438"}, {20, "1.234244352797873"}, {30, "0.0"},
      {10, "259.2245511100041"}, {20, "11.0186273898506"}, {30, "0.0"},
      {0, "MTEXT"}, {5, "62B"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {62, "0"}, {100, "AcDbMText"},
      {10, "339.0659510877516"}, {20, "34.45477396013389"}, {30, "0.0"}, {40, "2.5"}, {41, "0.0"}, {71, "5"},
      {72, "1"}, {1, "46,72"}, {11, "0.8660254037844335"}, {21, "0.5000000000000089"}, {31, "0.0"}, {73, "1"},
      {44, "1.0"}};
  // A group, a scale list and the layout of the paper space; the layout's
  // plot settings and its own part give groups 1, 70, 72 and 76 two meanings.
  auto dictionary = [](const char* handle, const char* owner, const Groups& entries) {
    return join({{{0, "DICTIONARY"}, {5, handle}, {330, owner}, {100, "AcDbDictionary"}, {281, "1"}}, entries});
  };
  const Groups objects = join({
      dictionary("C", "0", {{3, "ACAD_GROUP"}, {350, "D"}, {3, "ACAD_LAYOUT"}, {350, "1A"},
                            {3, "ACAD_SCALELIST"}, {350, "B6"}}),
      dictionary("D", "C", {{3, "*A1"}, {350, "69E"}}),
      dictionary("1A", "C", {{3, "Layout1"}, {350, "59"}}),
      dictionary("B6", "C", {{3, "A0"}, {350, "124"}}),
      {{0, "GROUP"}, {5, "69E"}, {102, "{ACAD_REACTORS"}, {330, "D"}, {102, "}"}, {330, "D"}, {100, "AcDbGroup"},
       {300, "pair"}, {70, "1"}, {71, "1"}, {340, "321"}, {340, "433"},
       {0, "SCALE"}, {5, "124"}, {102, "{ACAD_REACTORS"}, {330, "B6"}, {102, "}"}, {330, "B6"}, {100, "AcDbScale"},
       {70, "0"}, {300, "1:2"}, {140, "1.0"}, {141, "2.0"}, {290, "0"},
       {0, "LAYOUT"}, {5, "59"}, {102, "{ACAD_REACTORS"}, {330, "1A"}, {102, "}"}, {330, "1A"},
       {100, "AcDbPlotSettings"}, {1, ""}, {2, "none_device"}, {4, "Letter_(8.50_x_11.00_Inches)"}, {6, ""},
       {40, "6.349999904632568"}, {41, "6.349999904632568"}, {42, "6.350006103515625"}, {43, "6.350006103515625"},
       {44, "215.8999938964844"}, {45, "279.3999938964844"}, {46, "0.0"}, {47, "0.0"}, {48, "0.0"}, {49, "0.0"},
       {140, "0.0"}, {141, "0.0"}, {142, "1.0"}, {143, "1.0"}, {70, "688"}, {72, "0"}, {73, "1"}, {74, "5"},
       {7, ""}, {75, "16"}, {147, "1.0"}, {148, "0.0"}, {149, "0.0"}, {100, "AcDbLayout"}, {1, "Layout1"},
       {70, "1"}, {71, "1"}, {10, "-0.25"}, {20, "-0.25"}, {11, "10.75"}, {21, "8.25"}, {12, "0.0"}, {22, "0.0"},
       {32, "0.0"}, {14, "1.05"}, {24, "0.8"}, {34, "0.0"}, {15, "9.45"}, {25, "7.2"}, {35, "0.0"}, {146, "0.0"},
       {13, "0.0"}, {23, "0.0"}, {33, "0.0"}, {16, "1.0"}, {26, "0.0"}, {36, "0.0"}, {17, "0.0"}, {27, "1.0"},
       {37, "0.0"}, {76, "0"}, {330, "1B"}, {331, "245"}},
  });
  // Geographic data in the layout its version names: the first one up to
  // release 2007, the newer one after; its reference to the space follows
  // the owner's 330 at once in the newer layout.
  const Groups geoHead = {{0, "DICTIONARY"}, {5, "240"}, {330, "1F"}, {100, "AcDbDictionary"}, {281, "1"},
                          {3, "ACAD_GEOGRAPHICDATA"}, {360, "241"},
                          {0, "GEODATA"}, {5, "241"}, {102, "{ACAD_REACTORS"}, {330, "240"}, {102, "}"},
                          {330, "240"}, {100, "AcDbGeoData"}};
  const Groups geoFirstLayout = {
      {90, "1"}, {70, "0"}, {330, "1F"}, {40, "4702004.167534534"}, {41, "-315551.0219150639"}, {42, "50.0"},
      {91, "1"}, {10, "11.24751811939982"}, {20, "17.27339827573371"}, {30, "0.0"}, {11, "0.0"}, {21, "0.0"},
      {31, "0.0"}, {210, "0.0"}, {220, "0.0"}, {230, "1.0"}, {52, "0.000000000000014"}, {43, "1.0"}, {44, "1.0"},
      {45, "1.0"}, {301, "PROJCS[\"WORLD-LM-CONIC\"]"}, {302, "<georss:point>55.8440 -4.2310</georss:point>"},
      {46, "0.0254"}, {303, ""}, {304, ""}, {305, ""}, {306, ""}, {307, ""}, {93, "2"},
      {12, "-1181127.712712326"}, {22, "-8854428.877050615"}, {13, "-9.945829701130792"}, {23, "-60.24638740732543"},
      {12, "1181127.712712326"}, {22, "9503591.441139382"}, {13, "20.01029802424763"}, {23, "79.95234001187483"},
      {96, "0"}, {3, "CIVIL3D_DATA_BEGIN"}, {292, "0"}, {14, "-315551.0219150639"}, {24, "4702004.167534534"},
      {15, "-315551.0219150639"}, {25, "4702004.167534534"}, {93, "0"}, {94, "0"}, {293, "0"}, {16, "0.0"},
      {26, "0.0"}, {17, "0.0"}, {27, "0.0"}, {54, "0.000000000000014"}, {140, "0.0000000000000002"}, {95, "1"},
      {141, "1.0"}, {294, "0"}, {142, "0.0"}, {143, "6362228.650184014"}, {4, "CIVIL3D_DATA_END"}};
  const Groups geoNewerLayout = {
      {90, "3"}, {330, "1F"}, {70, "1"}, {10, "11.24751811939982"}, {20, "17.27339827573371"}, {30, "0.0"},
      {11, "-315551.0219150639"}, {21, "4702004.167534534"}, {31, "50.0"}, {40, "0.0254"}, {91, "1"},
      {41, "0.0254"}, {92, "1"}, {210, "0.0"}, {220, "0.0"}, {230, "1.0"}, {12, "0.0000000000000002"}, {22, "1.0"},
      {95, "1"}, {141, "1.0"}, {294, "0"}, {142, "0.0"}, {143, "6362228.650184014"},
      {303, "<?xml version=\"1.0\"?>"}, {301, "<Dictionary/>"},
      {302, "<georss:point>55.8440 -4.2310</georss:point>"}, {305, ""}, {306, ""}, {307, ""}, {93, "2"},
      {13, "-1181127.712712326"}, {23, "-8854428.877050615"}, {14, "-9.945829701130792"}, {24, "-60.24638740732543"},
      {13, "1181127.712712326"}, {23, "9503591.441139382"}, {14, "20.01029802424763"}, {24, "79.95234001187483"},
      {96, "0"}};
  // Groups of the marked read each kind must keep without its markers (the
  // later ones from the release that writes them).
  const struct {
    const char* handle;
    const char* group;
    const char* since;
  } kept[] = {
      {"27B", "|290:0", ""},          {"281", "|370:35", ""},        {"286", "|430:DIC COLOR GUIDE(R)$DIC 7", "AC1018"},
      {"6B2", "|9:GAS", ""},          {"6B2", "|340:11", ""},        {"302", "|146:2.500000", ""},
      {"302", "|79:1", ""},           {"245", "|45:9.228705", ""},   {"245", "|90:819808", ""},
      {"245", "|15:0.250000|25:0.750000", ""}, {"514", "|42:46.715617", ""},
      {"94", "|421:3355443", "AC1021"}, {"79D", "|280:1", "AC1021"}, {"796", "|280:1", "AC1021"},
      {"35A", "|2:SOLID", ""},        {"35A", "|93:4", ""},          {"321", "|42:6.283185", ""},
      {"433", "|40:1.000000", ""},    {"62B", "|1:46,72", ""},       {"69E", "|300:pair", ""},
      {"124", "|300:1:2", ""},        {"124", "|141:2.000000", ""},
      {"241", "|302:<georss:point>55.8440 -4.2310</georss:point>", ""}, {"241", "|93:2", ""},
  };
  for (const char* version : {"AC1015", "AC1018", "AC1027", "AC1032"})
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::string(version) + (binary ? " binary" : " text"));
      const bool later = std::string(version) >= "AC1032";
      const Groups geoData = join({geoHead, std::string(version) >= "AC1024" ? geoNewerLayout : geoFirstLayout});
      const Groups marked =
          join({header(version), section("TABLES", tables), section("BLOCKS", later ? laterBlocks : blocks),
                section("ENTITIES", entities), section("OBJECTS", join({objects, geoData})), {{0, "EOF"}}});
      Groups unmarked = marked;
      std::erase_if(unmarked, [](const Groups::value_type& g) { return g.first == 100; });
      host.warnings.clear();
      ASSERT_EQ(load(binary ? asBinary(marked) : asText(marked)), 0) << host.all();
      const auto expected = drawingAsGroups(db.get());
      const std::size_t modelEntities = entitiesOf(db->modelSpaceId()).size();
      EXPECT_FALSE(host.warned("subclass marker")) << host.all();
      for (const auto& k : kept) {
        if (std::string(version) < k.since) continue;
        auto found = expected.find(k.handle);
        ASSERT_NE(found, expected.end()) << k.handle;
        EXPECT_NE(found->second.find(k.group), std::string::npos) << k.handle << " " << k.group << ": " << found->second;
      }
      host.warnings.clear();
      ASSERT_EQ(load(binary ? asBinary(unmarked) : asText(unmarked)), 0) << host.all();
      const auto read = drawingAsGroups(db.get());
      for (const auto& [handle, groups] : expected) {
        // The layout read without its data is made again: its dictionary and
        // its space name the new one.
        if (handle == "59" || handle == "1A" || handle == "1B") continue;
        auto found = read.find(handle);
        if (found == read.end()) {
          ADD_FAILURE() << handle << " gone: " << groups;
          continue;
        }
        EXPECT_EQ(found->second, groups) << handle;
      }
      // The layout alone loses its data, and says so; the hatch stays where it stands.
      int told = 0;
      for (const std::string& w : host.warnings) told += w.find("no subclass marker") != std::string::npos;
      EXPECT_EQ(told, 1) << host.all();
      EXPECT_TRUE(host.warned("AcDbLayout(59): no subclass marker, its data is not read")) << host.all();
      EXPECT_FALSE(host.warned("sub-entities left out")) << host.all();
      EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), modelEntities) << host.all();
      QeDbObjectPtr hatch;
      EXPECT_EQ(db->objectIdOfHandle(QeDbHandle::fromString(QeString(u"35A")), false).openObject(hatch, QeDb::kForRead),
                0);
      if (hatch) {
        EXPECT_EQ(hatch->ownerId(), db->modelSpaceId());
      }
      // The reference alone without markers: the attributes after it keep
      // theirs and read their points whole.
      Groups referenceOnly;
      std::string kind;
      for (const auto& g : marked) {
        if (g.first == 0) kind = g.second;
        if (g.first != 100 || kind != "INSERT") referenceOnly.push_back(g);
      }
      host.warnings.clear();
      ASSERT_EQ(load(binary ? asBinary(referenceOnly) : asText(referenceOnly)), 0) << host.all();
      const auto alone = drawingAsGroups(db.get());
      for (const char* handle : {"79C", "79D", "7A1"}) {
        ASSERT_TRUE(alone.count(handle)) << handle;
        EXPECT_EQ(alone.at(handle), expected.at(handle)) << handle;
      }
      // The last marker alone left out of the records of one kind (a writer
      // that stops short): a record that reads otherwise than its marked
      // twin names itself and what it lost, and only such a record warns.
      if (binary) continue;
      std::map<std::string, std::string> kindOf;
      for (std::size_t i = 1; i < marked.size(); ++i)
        if (marked[i].first == 5 && marked[i - 1].first == 0) kindOf[marked[i].second] = marked[i - 1].second;
      std::set<std::string> shortKinds;
      bool styleLost = false;
      auto dropLast = [&](const std::string& only) {
        Groups out;
        for (std::size_t at = 0; at < marked.size();) {
          std::size_t end = at + 1;
          while (end < marked.size() && marked[end].first != 0) ++end;
          std::vector<std::size_t> markers;
          for (std::size_t i = at; i < end; ++i)
            if (marked[i].first == 100) markers.push_back(i);
          if (marked[at].second == only && markers.size() >= 2) shortKinds.insert(only);
          for (std::size_t i = at; i < end; ++i)
            if (marked[at].second != only || markers.size() < 2 || i != markers.back()) out.push_back(marked[i]);
          at = end;
        }
        return out;
      };
      std::set<std::string> kinds;
      for (const auto& [handle, kind] : kindOf) kinds.insert(kind);
      for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        const Groups shortOfOne = dropLast(kind);
        if (!shortKinds.count(kind)) continue;
        host.warnings.clear();
        ASSERT_EQ(load(asText(shortOfOne)), 0) << host.all();
        const auto got = drawingAsGroups(db.get());
        std::set<std::string> lost;
        for (const auto& [handle, groups] : expected) {
          if (!kindOf.count(handle) || kindOf.at(handle) != kind) continue;
          auto found = got.find(handle);
          if (found != got.end() && found->second == groups) continue;
          lost.insert(handle);
          EXPECT_TRUE(host.warned("(" + handle + "): no subclass marker")) << handle << " lost data silently: " << groups << "; read: " << (found != got.end() ? found->second : std::string("nothing"));
        }
        for (const std::string& w : host.warnings) {
          const std::size_t mark = w.find("): no subclass marker");
          if (mark == std::string::npos) continue;
          const std::size_t open = w.rfind('(', mark);
          ASSERT_NE(open, std::string::npos) << w;
          EXPECT_TRUE(lost.count(w.substr(open + 1, mark - open - 1))) << "lost nothing: " << w;
        }
        if (kind == "STYLE")
          styleLost = host.warned("(11): no subclass marker AcDbTextStyleTableRecord, its data is not read");
      }
      // The text style's own part, its name among its values, reads as its
      // marked twin: a record that reads so does not warn.
      EXPECT_FALSE(styleLost);
    }
}

// A drawing's own file read into it again finds each object by its handle
// and reads it once more: the tables, the blocks and the spaces keep one of
// each record and entity, and the drawing is as it was.
TEST_F(DxfLoaderTest, ADrawingsOwnFileReadIntoItLeavesItAsItWas) {
  int read = 0;
  for (const char* file : {"drawings/sample_2000_ascii.dxf", "drawings/sample_2004_binary.dxf",
                           "drawings/sample_2007_ascii.dxf", "drawings/sample_2010_ascii.dxf",
                           "drawings/sample_2013_binary.dxf"}) {
    SCOPED_TRACE(file);
    const std::string bytes = readCorpus(file);
    if (bytes.empty()) continue;
    ASSERT_EQ(load(bytes), 0) << host.all();
    const auto before = drawingAsGroups(db.get());
    host.warnings.clear();
    ASSERT_EQ(loadInto(bytes), 0) << lastError << "\n" << host.all();
    EXPECT_EQ(host.all(), "");
    const auto after = drawingAsGroups(db.get());
    for (const auto& [handle, groups] : after)
      if (!before.count(handle)) ADD_FAILURE() << handle << " new: " << groups;
    for (const auto& [handle, groups] : before) {
      auto found = after.find(handle);
      if (found == after.end()) {
        ADD_FAILURE() << handle << " gone: " << groups;
        continue;
      }
      EXPECT_EQ(found->second, groups) << handle;
    }
    ++read;
  }
  if (!read) GTEST_SKIP() << "no corpus";
}

// A later save of the drawing read into it: the objects of its handles take
// the file's values under their ids, the new ones join, and nothing is there
// twice.
TEST_F(DxfLoaderTest, ALaterSaveOfTheDrawingUpdatesItsObjectsInPlace) {
  const Groups fingerprint = {{9, "$FINGERPRINTGUID"}, {2, "{6A3D2C10-5B1E-4C57-9E21-0D3F4A7B8C91}"}};
  ASSERT_EQ(load(asText(drawing2000(line("50", "1F", "Walls"), fingerprint, line("52", "30", "0")))), 0)
      << host.all();
  const QeDbObjectId first = db->objectIdOfHandle(QeDbHandle(0x50));
  const QeDbObjectId walls = recordIn(db->layerTableId(), u"Walls");
  // Erased since the save: the file brings it back.
  first.openObjectOrThrow(QeDb::kForWrite)->erase();
  const std::string later =
      asText(drawing2000(join({line("50", "1F", "0"), line("51", "1F", "Walls")}), fingerprint, line("52", "30", "0")));
  host.warnings.clear();
  ASSERT_EQ(loadInto(later), 0) << lastError << "\n" << host.all();
  EXPECT_EQ(host.all(), "");
  using Entities = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(entitiesOf(db->modelSpaceId()), (Entities{{"AcDbLine", "0"}, {"AcDbLine", "Walls"}}));
  EXPECT_EQ(db->objectIdOfHandle(QeDbHandle(0x50)), first);
  EXPECT_FALSE(first.isErased());
  EXPECT_EQ(entitiesOf(blockNamed(u"Door")), (Entities{{"AcDbLine", "0"}}));
  EXPECT_EQ(recordIn(db->layerTableId(), u"Walls"), walls);
  QeDbObjectPtr layers = db->layerTableId().openObjectOrThrow(QeDb::kForRead);
  int count = 0;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(layers.get()));
       !it->done(); it->step())
    ++count;
  EXPECT_EQ(count, 2);
}

// Another drawing's handles name other objects of this one: its records
// would overwrite them. The file is refused before anything is read, and
// the drawing stays as it was.
TEST_F(DxfLoaderTest, AnotherDrawingIsNotReadIntoADrawing) {
  const std::string corpus = readCorpus("drawings/sample_2000_ascii.dxf");
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  ASSERT_EQ(load(corpus), 0) << host.all();
  const auto before = drawingAsGroups(db.get());
  const struct {
    Groups fingerprint;
    const char* said;
  } cases[] = {
      {{}, "the file is not this drawing's own (it has no $FINGERPRINTGUID)"},
      {{{9, "$FINGERPRINTGUID"}, {2, "{00000000-1111-2222-3333-444444444444}"}},
       "the file is not this drawing's own ($FINGERPRINTGUID {00000000-1111-2222-3333-444444444444})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    host.warnings.clear();
    host.harmless.clear();
    EXPECT_EQ(loadInto(asText(drawing2000(line("1F", "1F", "Walls"), c.fingerprint))), eQeWrongDatabase);
    ASSERT_EQ(host.harmless.size(), 1u) << host.all();
    EXPECT_NE(host.harmless[0].find(c.said), std::string::npos) << host.harmless[0];
    EXPECT_TRUE(drawingAsGroups(db.get()) == before);
  }
}

// A file past release 12 without a STYLE table: the texts that name their
// style keep it by name (it is made after the sections), and a reference
// keeps its attribute value.
TEST_F(DxfLoaderTest, TextsNamingAStyleOfAFileWithoutStylesAreKept) {
  if (!registered(u"AcDbBlockReference") || !registered(u"AcDbMText")) GTEST_SKIP() << "no text classes";
  const Groups attdef = {{0, "ATTDEF"}, {5, "33"}, {330, "30"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"},
                         {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, ""}, {7, "Standard"},
                         {100, "AcDbAttributeDefinition"}, {3, "Part"}, {2, "PARTNO"}, {70, "0"}};
  const Groups entities = {
      {0, "TEXT"}, {5, "100"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "0"}, {20, "0"},
      {30, "0"}, {40, "1"}, {1, "hello"}, {7, "Standard"}, {100, "AcDbText"},
      {0, "MTEXT"}, {5, "101"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbMText"}, {10, "0"}, {20, "0"},
      {30, "0"}, {40, "1"}, {1, "world"}, {7, "Standard"},
      {0, "INSERT"}, {5, "102"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockReference"}, {66, "1"},
      {2, "Door"}, {10, "0"}, {20, "0"}, {30, "0"},
      {0, "ATTRIB"}, {5, "103"}, {330, "102"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "0"},
      {20, "0"}, {30, "0"}, {40, "1"}, {1, "A-123"}, {7, "Standard"}, {100, "AcDbAttribute"}, {2, "PARTNO"},
      {70, "0"},
      {0, "SEQEND"}, {5, "104"}, {330, "102"}, {100, "AcDbEntity"}, {8, "0"}};
  ASSERT_EQ(load(asText(drawing2000(entities, {}, attdef))), 0) << host.all();
  EXPECT_FALSE(host.warned("invalid data")) << host.all();
  const QeDbObjectId standard = recordIn(db->textStyleTableId(), u"Standard");
  ASSERT_FALSE(standard.isNull());

  const auto model = entitiesOf(db->modelSpaceId());
  ASSERT_EQ(model.size(), 3u) << host.all();
  EXPECT_EQ(model[0].first, "AcDbText");
  EXPECT_EQ(model[1].first, "AcDbMText");
  EXPECT_EQ(model[2].first, "AcDbBlockReference");
  QeDbObjectPtr reference;
  {
    QeDbObjectPtr record = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    const std::vector<QeDbObjectId> ids = qedbBlockImpl(record.get())->entities;
    QeDbObjectPtr text = ids[0].openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(static_cast<QeDbText*>(text.get())->textStyle(), standard);
    QeDbObjectPtr mtext = ids[1].openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(static_cast<QeDbMText*>(mtext.get())->textStyle(), standard);
    reference = ids[2].openObjectOrThrow(QeDb::kForRead);
  }
  QeDbObjectIteratorPtr attributes = static_cast<QeDbBlockReference*>(reference.get())->attributeIterator();
  ASSERT_FALSE(attributes->done());
  QeDbObjectPtr attribute = attributes->entity();
  ASSERT_TRUE(attribute);
  EXPECT_EQ(static_cast<QeDbText*>(attribute.get())->textString(), QeString(u"A-123"));
  EXPECT_EQ(static_cast<QeDbText*>(attribute.get())->textStyle(), standard);
  // The block's definition came through too.
  EXPECT_EQ(entitiesOf(blockNamed(u"Door")).size(), 1u);
}

// An entity on a layer its file lacks, named with characters a name refuses:
// the layer is made under that name while loading, as a LAYER entry of it
// loads, and a recover's audit reports and mends the name there.
TEST_F(DxfLoaderTest, AMissingLayerWithARefusedNameIsMadeAsTheFileNamesIt) {
  struct NameAudit : QeAuditInfo {
    std::vector<std::string> lines;
    void printError(const QeString&, const QeString& value, const QeString&, const QeString&) override {
      lines.push_back(value.toUtf8());
    }
  };
  for (const char* name : {"WALL:1", " LEAD", "A>B"}) {
    const Groups entities = join({line("100", "1F", name), line("101", "1F", "Walls")});
    ASSERT_EQ(load(asText(drawing2000(entities))), 0) << name << ": " << lastError;
    const auto model = entitiesOf(db->modelSpaceId());
    ASSERT_EQ(model.size(), 2u) << name;
    EXPECT_EQ(model[0].second, name);
    EXPECT_EQ(model[1].second, "Walls");
    EXPECT_FALSE(recordIn(db->layerTableId(), QeString::fromUtf8(name).c_str()).isNull()) << name;

    NameAudit audit;
    audit.setFixing(true);
    ASSERT_EQ(load(asText(drawing2000(entities)), &audit), 0) << name << ": " << lastError;
    db->audit(&audit);
    EXPECT_NE(std::find(audit.lines.begin(), audit.lines.end(), "Character(s) in record name"), audit.lines.end())
        << name;
    EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 2u) << name;
  }
}

// A file past release 12 without layers still has a layer "0", current.
TEST_F(DxfLoaderTest, AFileWithoutLayersGetsLayerZeroAsTheCurrentLayer) {
  const Groups file = join({header("AC1015"),
                            section("OBJECTS", {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"},
                                                {281, "1"}}),
                            {{0, "EOF"}}});
  ASSERT_EQ(load(asText(file)), 0) << host.all();
  const QeDbObjectId zero = recordIn(db->layerTableId(), u"0");
  ASSERT_FALSE(zero.isNull());
  EXPECT_EQ(hdr().m_CLAYER, zero);
  EXPECT_EQ(db->layerZeroId(), zero);
}

// Texts whose style runs vertically, as a 2000 file holds them: a shape
// font with vertical forms stands each line as a column of its cells, the
// line as long as its ink; a TrueType face runs each run across and puts a
// new format below the one before it. The sizes the file gives stay.
TEST_F(DxfLoaderTest, TextsOfAVerticalStyleAreLaidOutDownwards) {
  if (!registered(u"AcDbMText")) GTEST_SKIP() << "no text classes";
  const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(face)) GTEST_SKIP() << "no TrueType face installed";
  const std::string dir = ::testing::TempDir() + "vertical_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/vbox.shx";
  // Boxes 0.8 x 1 of a height of 1, hanging centred below the pen, which
  // goes 1.2 down a character.
  const std::vector<std::uint8_t> box = {2, 14, 8, 0xFC, 0xF6, 1, 0x80, 0xA4, 0x88, 0xAC, 2, 0xA0, 14, 8, 0xFA, 0xFE};
  writeFixtureFile(path, makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "vbox", {10, 2, 2}}, {'A', "A", box},
                                                                {'B', "B", box}, {'C', "C", box}}));
  host.files = {{"vbox.shx", path}, {"DejaVuSans.ttf", face}};
  const auto mtext = [](const char* handle, const char* attachment, const char* contents, const char* style) {
    return Groups{{0, "MTEXT"}, {5, handle}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbMText"},
                  {10, "10"}, {20, "20"}, {30, "0"}, {40, "2.5"}, {41, "0"}, {71, attachment}, {72, "5"},
                  {1, contents}, {7, style}, {73, "2"}, {44, "1"}, {42, "9.5"}, {43, "6.25"}};
  };
  Groups g = drawing2000(join({mtext("100", "7", "AB\\PC", "Down"), mtext("101", "1", "AB{\\C1;CD}", "DownTT")}));
  const Groups styles = {{0, "TABLE"}, {2, "STYLE"}, {5, "3"}, {100, "AcDbSymbolTable"}, {70, "3"},
                         {0, "STYLE"}, {5, "50"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                         {2, "Standard"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"},
                         {3, "vbox.shx"}, {4, ""},
                         {0, "STYLE"}, {5, "51"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                         {2, "Down"}, {70, "4"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"},
                         {3, "vbox.shx"}, {4, ""},
                         {0, "STYLE"}, {5, "52"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                         {2, "DownTT"}, {70, "4"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"},
                         {3, "DejaVuSans.ttf"}, {4, ""},
                         {0, "ENDTAB"}};
  g = withTablesFirst(g, styles);
  ASSERT_EQ(load(asText(g)), 0) << host.all();
  QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  const std::vector<QeDbObjectId> ids = qedbBlockImpl(model.get())->entities;
  ASSERT_EQ(ids.size(), 2u);
  const auto fragmentsOf = [](const QeDbMText* text) {
    std::vector<QeDbMTextFragmentInfo> out;
    text->forEachFragment(
        [](const QeDbMTextFragmentInfo& f, void* all) {
          static_cast<std::vector<QeDbMTextFragmentInfo>*>(all)->push_back(f);
          return 1;
        },
        &out);
    return out;
  };
  const double h = 2.5;
  {
    QeDbObjectPtr object = ids[0].openObjectOrThrow(QeDb::kForRead);
    const QeDbMText* text = QeDbMText::cast(object.get()).get();
    ASSERT_TRUE(text);
    const std::vector<QeDbMTextFragmentInfo> f = fragmentsOf(text);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_TRUE(f[0].vertical);
    // Bottom left: each column raised by its length, to the foot of its ink
    // ("AB" 2.2, "C" 1 of the height); the columns twice the height apart.
    EXPECT_NEAR(f[0].location.x, 10.0 + 0.4 * h, 1e-9);
    EXPECT_NEAR(f[0].location.y, 20.0 + 2.2 * h, 1e-9);
    EXPECT_NEAR(f[1].location.x, 10.0 + 2.0 * h + 0.4 * h, 1e-9);
    EXPECT_NEAR(f[1].location.y, 20.0 + 1.0 * h, 1e-9);
    // Laid out: two columns and the width of the last, as high as the longer.
    EXPECT_NEAR(text->measuredWidth(), 2.0 * h + 0.8 * h, 1e-9);
    EXPECT_NEAR(text->measuredHeight(), 2.2 * h, 1e-9);
    EXPECT_NEAR(text->actualWidth(), 9.5, 1e-9);
    EXPECT_NEAR(text->actualHeight(), 6.25, 1e-9);
  }
  {
    QeDbObjectPtr object = ids[1].openObjectOrThrow(QeDb::kForRead);
    const QeDbMText* text = QeDbMText::cast(object.get()).get();
    ASSERT_TRUE(text);
    const std::vector<QeDbMTextFragmentInfo> f = fragmentsOf(text);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_TRUE(f[0].vertical);
    EXPECT_EQ(f[1].text, QeString(u"CD"));
    // "CD" stands below "AB" by the height of its capitals, in the same
    // column.
    EXPECT_NEAR(f[0].location.y, 20.0, 1e-9);
    EXPECT_LT(f[1].location.y, 20.0 - 0.5 * h);
    EXPECT_GT(f[1].location.y, 20.0 - 1.2 * h);
    EXPECT_NEAR(f[1].location.x, f[0].location.x, 0.2 * h);
    EXPECT_NEAR(text->actualWidth(), 9.5, 1e-9);
    EXPECT_NEAR(text->actualHeight(), 6.25, 1e-9);
  }
  std::filesystem::remove_all(dir);
}

// Filed reactors are kept with the object that lists them; an object that
// lists none is read without a block for rare data (a large drawing holds
// many such objects).
TEST_F(DxfLoaderTest, OnlyObjectsWithReactorsKeepAListOfThem) {
  const Groups entities = {
      {0, "LINE"}, {5, "40"}, {102, "{ACAD_REACTORS"}, {330, "41"}, {330, "41"}, {102, "}"}, {330, "1F"},
      {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"},
      {31, "0"},
      {0, "LINE"}, {5, "41"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"}, {10, "0"}, {20, "0"},
      {30, "0"}, {11, "2"}, {21, "2"}, {31, "0"}};
  const Groups g = drawing2000(entities);
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(load(kind == 0 ? asText(g) : asBinary(g)), 0) << host.all();
    const std::vector<QeDbObjectId> ids = modelSpaceIds();
    ASSERT_EQ(ids.size(), 2u);
    QeDbObjectPtr listed = ids[0].openObjectOrThrow(QeDb::kForRead);
    QeDbObjectPtr plain = ids[1].openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectIdArray reactors = listed->getPersistentReactors();
    ASSERT_EQ(reactors.length(), 1u);
    EXPECT_EQ(reactors[0], ids[1]);
    EXPECT_TRUE(plain->getPersistentReactors().isEmpty());
    EXPECT_TRUE(plain->extensionDictionaryId().isNull());
    EXPECT_EQ(plain->impl()->sideData(), nullptr);
  }
}

namespace {
// The text with its $HANDSEED value replaced (empty when it has none).
std::string withHandseed(std::string text, const std::string& seed) {
  const std::size_t name = text.find("$HANDSEED");
  if (name == std::string::npos) return std::string();
  const std::size_t codeLine = text.find('\n', name) + 1;
  const std::size_t valueLine = text.find('\n', codeLine) + 1;
  std::size_t end = text.find('\n', valueLine);
  if (end > valueLine && text[end - 1] == '\r') --end;
  return text.replace(valueLine, end - valueLine, seed);
}

// Every handle the drawing's objects have, in ascending order.
std::vector<std::uint64_t> handlesOf(QeDbDatabase* db) {
  std::vector<std::uint64_t> handles;
  for (QeStubBTree::Iterator it(*db->handleTree()); !it.done(); it.step()) handles.push_back(it.current()->handle());
  return handles;
}
}  // namespace

// A $HANDSEED at the top of the range leaves no room for the handles the
// load hands out (the standard records of a release-12 drawing, the tables
// of a file without them): it goes past the largest handle the file holds,
// with a warning naming it; the file's own handles stay. A file that holds
// the last handle itself fails, naming the seed.
TEST_F(DxfLoaderTest, AHandleSeedThatLeavesNoRoomGoesPastTheFilesHandles) {
  const std::string r12 = readCorpus("drawings/sample_R12_ascii.dxf");
  if (r12.empty()) GTEST_SKIP() << "no corpus";
  ASSERT_EQ(load(r12), 0) << host.all();
  std::vector<QeDbHandle> fileHandles;
  for (const QeDbObjectId& id : modelSpaceIds()) fileHandles.push_back(id.handle());
  ASSERT_GT(fileHandles.size(), 10u);
  // The file's seed lies past every handle it holds.
  const std::uint64_t fileSeed = db->storedHandseed().value();
  const std::uint64_t largestInSpace = std::max_element(fileHandles.begin(), fileHandles.end())->value();

  const std::string headerOnly = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$HANDSEED\n  5\n1\n"
                                 "  0\nENDSEC\n  0\nEOF\n";
  std::string headerOnly2000 = headerOnly;
  headerOnly2000.replace(headerOnly2000.find("AC1009"), 6, "AC1015");
  for (const char* seed : {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFE", "FFFFFFFFFFFFFFF0"}) {
    SCOPED_TRACE(seed);
    host.warnings.clear();
    host.harmless.clear();
    ASSERT_EQ(load(withHandseed(r12, seed)), 0) << lastError << "\n" << host.all();
    std::vector<QeDbHandle> kept;
    for (const QeDbObjectId& id : modelSpaceIds()) kept.push_back(id.handle());
    EXPECT_EQ(kept, fileHandles);
    const std::vector<std::uint64_t> handles = handlesOf(db.get());
    EXPECT_LT(handles.back(), std::uint64_t(1) << 32);
    EXPECT_GT(db->storedHandseed().value(), largestInSpace);
    EXPECT_LE(db->storedHandseed().value(), fileSeed);
    ASSERT_EQ(host.harmless.size(), 1u) << host.all();
    EXPECT_NE(host.harmless[0].find(std::string("$HANDSEED ") + seed + " leaves no room"), std::string::npos)
        << host.harmless[0];

    for (const std::string* bare : {&headerOnly, static_cast<const std::string*>(&headerOnly2000)}) {
      host.harmless.clear();
      ASSERT_EQ(load(withHandseed(*bare, seed)), 0) << lastError;
      EXPECT_LT(handlesOf(db.get()).back(), std::uint64_t(1) << 32);
      EXPECT_FALSE(db->modelSpaceId().isNull());
      EXPECT_EQ(host.harmless.size(), 1u) << host.all();
    }
  }
  // The seed as it should be: no word.
  host.harmless.clear();
  ASSERT_EQ(load(r12), 0);
  EXPECT_TRUE(host.harmless.empty()) << host.all();

  const std::string lastHandle = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$HANDSEED\n  5\n"
                                 "FFFFFFFFFFFFFFFF\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  5\n"
                                 "FFFFFFFFFFFFFFFF\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n  0\nENDSEC\n  0\nEOF\n";
  EXPECT_NE(load(lastHandle), 0);
  EXPECT_NE(lastError.find("$HANDSEED FFFFFFFFFFFFFFFF leaves no room"), std::string::npos) << lastError;
}

// A text file that begins with a UTF-8 byte-order mark reads as the same
// file without it; a UTF-16 file is refused as such, by the reader and by
// the opener that tells drawings apart.
TEST_F(DxfLoaderTest, AByteOrderMarkIsReadPastAndUtf16IsNamed) {
  const Groups g = drawing2000(join({line("40", "1F", "Walls"), line("41", "1F", "0")}));
  const std::string text = asText(g);
  ASSERT_EQ(load("\xEF\xBB\xBF" + text), 0) << lastError;
  EXPECT_EQ(entitiesOf(db->modelSpaceId()).size(), 2u);
  EXPECT_EQ(db->objectIdOfHandle(QeDbHandle(0x40)), modelSpaceIds()[0]);
  // The mark adds no line: what is said names the same lines.
  Groups bad = g;
  for (auto& [code, value] : bad)
    if (code == 21) value = "four";
  std::vector<std::string> said[2];
  for (int marked = 0; marked < 2; ++marked) {
    host.harmless.clear();
    ASSERT_EQ(load((marked ? "\xEF\xBB\xBF" : "") + asText(bad)), 0) << lastError;
    said[marked] = host.harmless;
  }
  EXPECT_EQ(said[0].size(), 2u);
  EXPECT_EQ(said[1], said[0]);

  for (bool little : {true, false}) {
    std::string wide = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (char c : text) {
      if (!little) wide.push_back('\0');
      wide.push_back(c);
      if (little) wide.push_back('\0');
    }
    EXPECT_EQ(load(wide), static_cast<int>(eQeInvalidGroupCode));
    EXPECT_NE(lastError.find("UTF-16"), std::string::npos) << lastError;
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(wide.data(), wide.size());
    std::string opened;
    try {
      qedbReadDrawing(db.get(), stream.get());
    } catch (const QeError& error) {
      opened = error.description().toUtf8();
    }
    EXPECT_NE(opened.find("UTF-16"), std::string::npos) << opened;
  }
}

// A number group whose text holds no number is read as 0, as before, and
// said with its text, group and line, as a malformed handle is; text that
// begins with a number reads as that number without a word. A file full
// of them says so a bounded number of times.
TEST_F(DxfLoaderTest, ANumberGroupHoldingNoNumberIsSaid) {
  auto withStart = [](const char* x, const char* flags) {
    Groups g = line("40", "1F", "Walls");
    for (auto& [code, value] : g)
      if (code == 10) value = x;
    g.insert(g.end(), {{62, flags}});
    return drawing2000(g);
  };
  struct Case {
    const char* x;
    const char* colour;
    double read;
    const char* said;  // null: nothing said
  };
  const Case cases[] = {
      {"abc", "1", 0.0, "Value \"abc\" of group 10 on line "},
      {"", "1", 0.0, "Value \"\" of group 10"},
      {"-", "1", 0.0, "Value \"-\" of group 10"},
      {"12abc", "1", 12.0, nullptr},
      {"1.5e2x", "1", 150.0, nullptr},
      {"  2.5  ", "1", 2.5, nullptr},
      {"-1e3", "+3", -1000.0, nullptr},
      {"7", "two", 7.0, "Value \"two\" of group 62"},
      {"7", "1.0", 7.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    host.warnings.clear();
    host.harmless.clear();
    ASSERT_EQ(load(asText(withStart(c.x, c.colour))), 0) << host.all();
    QeDbObjectPtr object = modelSpaceIds().at(0).openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(static_cast<QeDbLine*>(object.get())->startPoint().x, c.read);
    if (!c.said) {
      EXPECT_TRUE(host.harmless.empty()) << host.all();
      continue;
    }
    ASSERT_EQ(host.harmless.size(), 1u) << host.all();
    EXPECT_NE(host.harmless[0].find(c.said), std::string::npos) << host.harmless[0];
    EXPECT_NE(host.harmless[0].find(" is not a number: read as 0"), std::string::npos) << host.harmless[0];
  }
  // The line the value stands on.
  const std::string text = asText(withStart("abc", "1"));
  const std::size_t at = text.find("\r\nabc\r\n");
  const long lineNumber = std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 2;
  host.harmless.clear();
  ASSERT_EQ(load(text), 0);
  ASSERT_EQ(host.harmless.size(), 1u);
  EXPECT_NE(host.harmless[0].find("on line " + std::to_string(lineNumber) + " "), std::string::npos)
      << host.harmless[0];

  Groups many;
  for (int i = 0; i < 30; ++i) {
    Groups l = line(nullptr, "1F", "0");
    for (auto& [code, value] : l)
      if (code == 20) value = "y";
    many.insert(many.end(), l.begin(), l.end());
  }
  host.harmless.clear();
  ASSERT_EQ(load(asText(drawing2000(many))), 0);
  EXPECT_EQ(modelSpaceIds().size(), 30u);
  EXPECT_EQ(host.harmless.size(), 20u);
  EXPECT_NE(host.harmless.back().find("further such values"), std::string::npos) << host.harmless.back();
}
