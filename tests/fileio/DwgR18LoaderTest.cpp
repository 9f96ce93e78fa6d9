// The loaders of the paged drawings on the corpus: the header variables
// against the DXF twin of each release, the classes and object map, the
// optional sections, the data store of 2013 drawings, and damaged files.

#include "DwgR18TestSupport.h"
#include "RecoverReport.h"
#include "StdThreadQueue.h"
#include "dwg_test_util.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeStubBTree.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/QeDwgMtLoad.h"
#include "fileio/dwg/QeDwgR21FileLoader.h"
#include "fileio/dwg/QeDwgR24FileLoader.h"
#include "fileio/dwg/QeStreamWithCrc.h"
#include "fileio/dwg/datastorage/QeDsObjects.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxModule.h"
#include "tests/LongSweeps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <type_traits>

using namespace dwg18test;

namespace
{
class DwgR18Loader : public PagedTest
{
};

struct Sample
{
  const char* file;
  int version;
};

const Sample kSamples[] = {
  {"sample_AC1018.dwg", 25},
  {"sample_AC1021.dwg", 27},
  {"sample_AC1024.dwg", 29},
  {"sample_AC1027.dwg", 31},
};

QeDbFilerControllerPtr newLoader(int version)
{
  if (version == 26 || version == 27)
    return QeDbFilerControllerPtr(QeRxObjectImpl<QeDwgR21FileLoader, QeDwgR21FileLoader>::createObject().get());
  if (version > 27)
    return QeDbFilerControllerPtr(QeRxObjectImpl<QeDwgR24FileLoader, QeDwgR24FileLoader>::createObject().get());
  return QeDbFilerControllerPtr(QeRxObjectImpl<QeDwgR18FileLoader, QeDwgR18FileLoader>::createObject().get());
}

// Loads the file's structure (header, classes, object map, optional
// sections) with the loader of its version; objects stay on file.
struct Loaded
{
  std::vector<uint8_t> bytes;
  QeStreamBufPtr stream;
  QeStaticRxObject<TestHost> host;
  QeDbDatabasePtr db;
  QeDbFilerControllerPtr loader;

  bool load(const char* file, int version)
  {
    if (!dwgReadFile(dwgCorpusPath(file), bytes))
      return false;
    return loadBytes(version);
  }
  bool loadBytes(int version)
  {
    stream = QeStreamBufPtr(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    loader = newLoader(version);
    loader->setStream(stream.get());
    loader->setDatabase(db.get());
    return true;
  }
  ~Loaded()
  {
    if (db)
    {
      qedbSetCurrentController(db.get(), nullptr);
      QeDs::dropStore(db.get());
    }
  }
  QeDbHeaderVariables& header() { return db->dbImpl()->m_header; }
};
} // namespace

// The template section holds MEASUREMENT as the measurement record of older
// files does: a stored 1 says metric, and any other value leaves the
// database's own (the samples store 0).
TEST_F(DwgR18Loader, OnlyAStoredOneInTheTemplateSaysMetric)
{
  for (const Sample& sample : kSamples)
    for (const std::int16_t preset : {std::int16_t(0), std::int16_t(1)})
    {
      SCOPED_TRACE(testing::Message() << sample.file << " preset " << preset);
      Loaded l;
      if (!dwgReadFile(dwgCorpusPath(sample.file), l.bytes))
        GTEST_SKIP() << "corpus drawing missing";
      l.stream = QeStreamBufPtr(QeFlatMemStream::createNew(l.bytes.data(), l.bytes.size()).get());
      l.db = QeDbDatabasePtr(new QeDbDatabase(&l.host), kQeAdoptRef);
      l.header().m_MEASUREMENT = preset;
      l.loader = newLoader(sample.version);
      l.loader->setStream(l.stream.get());
      l.loader->setDatabase(l.db.get());
      EXPECT_EQ(l.header().m_MEASUREMENT, preset);
    }
}

TEST_F(DwgR18Loader, HeaderMatchesTheDxfOfTheSameRelease)
{
  for (const Sample& sample : kSamples)
  {
    SCOPED_TRACE(sample.file);
    Loaded l;
    try
    {
      if (!l.load(sample.file, sample.version))
        GTEST_SKIP() << "corpus drawing missing";
    }
    catch (const QeError& error)
    {
      ADD_FAILURE() << "load failed with " << error.resultCode();
      continue;
    }
    int maintenance = 0;
    EXPECT_EQ(l.loader->dwgVersion(&maintenance), sample.version);
    QeDbHeaderVariables& h = l.header();
    EXPECT_EQ(h.m_TEXTSIZE, 0.5);
    EXPECT_EQ(h.m_LTSCALE, 1.0);
    EXPECT_EQ(h.m_PDMODE, 34);
    EXPECT_EQ(h.m_INSUNITS, 1);
    EXPECT_EQ(h.m_LUNITS, 2);
    EXPECT_EQ(h.m_CELWEIGHT, -1);
    EXPECT_FALSE(h.m_LWDISPLAY);
    EXPECT_EQ(h.m_MENUNAME, QeString(u"."));
    EXPECT_EQ(h.m_FINGERPRINTGUID, QeString(u"{A0188082-9603-0640-B77D-EBCA0988F498}"));
    EXPECT_NEAR(h.m_EXTMIN.y, -566.1685822008871, 1e-9);
    EXPECT_EQ(h.m_TDUCREATE.julianDay(), 2459632u);
    // The seed lies past every handle of the object map.
    const uint64_t seed = l.db->storedHandseed().value();
    EXPECT_GT(seed, 0x100u);
    for (uint64_t handle = seed; handle < seed + 0x400; ++handle)
      EXPECT_EQ(l.db->objectIdOfHandle(QeDbHandle(handle), false).stub(), nullptr) << handle;
    if (sample.version >= 27) {
      EXPECT_EQ(h.m_LATITUDE, 37.795);
    }
    // The 2004 layout keeps 8-bit texts in its summary information.
    QeDbDatabaseSummaryInfoPtr info = storedSummaryInfo(l.db.get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getLastSavedBy(), QeString(u"alber"));
    // The tables and the named-objects dictionary are in the object map.
    for (auto table : {QeDbDatabase::kBlockTable, QeDbDatabase::kLayerTable, QeDbDatabase::kNamedObjectsDictionary})
    {
      const QeDbObjectId id = l.db->fixedId(table);
      ASSERT_FALSE(id.isNull());
      ASSERT_NE(id.stub(), nullptr);
      EXPECT_TRUE(id.stub()->hasFlag(QeDbStubFlags::kNotLoaded)) << table;
    }
    EXPECT_FALSE(l.db->dbImpl()->m_modelSpaceId.isNull());
  }
}

TEST_F(DwgR18Loader, SummaryInformationAndDataStore)
{
  Loaded l;
  if (!l.load("sample_AC1027.dwg", 31))
    GTEST_SKIP() << "corpus drawing missing";
  QeDwgR18FileLoader* loader = static_cast<QeDwgR18FileLoader*>(l.loader.get());
  EXPECT_TRUE(loader->skippedSections().empty());
  // Texts of the summary information are UTF-16 from 2007 on.
  QeDbDatabaseSummaryInfoPtr info = storedSummaryInfo(l.db.get());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->getLastSavedBy(), QeString(u"alber"));
  // Solids whose modeler data the DXF twin carries with the same sizes.
  ASSERT_TRUE(QeDs::hasStore(l.db.get()));
  QeDs::DatabaseStore& store = QeDs::storeOf(l.db.get());
  auto bytesOf = [&](uint64_t handle) -> uint64_t {
    auto it = store.recordData.find(handle);
    return it == store.recordData.end() ? 0 : it->second->length();
  };
  EXPECT_EQ(bytesOf(0xD6A), 7489u);
  EXPECT_EQ(bytesOf(0xD69), 2876u);
  EXPECT_FALSE(store.schemas.empty());
}

TEST_F(DwgR18Loader, DamagedFilesFailCleanlyAndOptionalSectionsAreSkipped)
{
  for (const Sample& sample : kSamples)
  {
    SCOPED_TRACE(sample.file);
    std::vector<uint8_t> original;
    if (!dwgReadFile(dwgCorpusPath(sample.file), original))
      GTEST_SKIP() << "corpus drawing missing";
    DwgTestRandom random(sample.version);
    // The same first rounds in the gate, a cut copy among them.
    const int rounds = lumetraLongSweeps() ? 24 : 6;
    for (int round = 0; round < rounds; ++round)
    {
      Loaded l;
      l.bytes = original;
      const size_t at = 0x100 + random.below(uint32_t(original.size() - 0x100));
      const size_t count = 1 + random.below(64);
      for (size_t i = at; i < std::min(original.size(), at + count); ++i)
        l.bytes[i] = uint8_t(l.bytes[i] ^ (0x5A + i));
      if (round % 3 == 0)
        l.bytes.resize(at);
      const int code = dwgErrorCode([&] { l.loadBytes(sample.version); });
      // Either the damage hit nothing that is read, or a clean error.
      EXPECT_TRUE(code == -1 || code == 169 || code == 81 || code == 5 || code == 46 || code == 83 ||
                  code == 28 || code == 145)
        << "code " << code << " at " << at;
    }
  }
}

TEST_F(DwgR18Loader, HeaderOnlyLoad)
{
  std::vector<uint8_t> bytes;
  if (!dwgReadFile(dwgCorpusPath("sample_AC1024.dwg"), bytes))
    GTEST_SKIP() << "corpus drawing missing";
  QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  QeStaticRxObject<TestHost> host;
  QeDbFilerControllerPtr loader = newLoader(29);
  loader->setStream(stream.get());
  QeDbDatabase* db = loader->loadHeaderOnly(&host);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->dbImpl()->m_header.m_PDMODE, 34);
  EXPECT_EQ(db->dbImpl()->m_header.m_FINGERPRINTGUID, QeString(u"{A0188082-9603-0640-B77D-EBCA0988F498}"));
  db->release();
}

TEST_F(DwgR18Loader, TablesAndDictionariesOpenFromTheObjectsSection)
{
  for (const Sample& sample : kSamples)
  {
    SCOPED_TRACE(sample.file);
    Loaded l;
    if (!l.load(sample.file, sample.version))
      GTEST_SKIP() << "corpus drawing missing";
    const struct
    {
      QeDbDatabase::FixedId which;
      const char16_t* className;
    } kExpected[] = {
      {QeDbDatabase::kBlockTable, u"AcDbBlockTable"},
      {QeDbDatabase::kLayerTable, u"AcDbLayerTable"},
      {QeDbDatabase::kTextStyleTable, u"AcDbTextStyleTable"},
      {QeDbDatabase::kLinetypeTable, u"AcDbLinetypeTable"},
      {QeDbDatabase::kViewTable, u"AcDbViewTable"},
      {QeDbDatabase::kUCSTable, u"AcDbUCSTable"},
      {QeDbDatabase::kViewportTable, u"AcDbViewportTable"},
      {QeDbDatabase::kRegAppTable, u"AcDbRegAppTable"},
      {QeDbDatabase::kDimStyleTable, u"AcDbDimStyleTable"},
      {QeDbDatabase::kNamedObjectsDictionary, u"AcDbDictionary"},
    };
    for (const auto& expected : kExpected)
    {
      QeDbObjectPtr object;
      const int result = l.db->fixedId(expected.which).openObject(object);
      EXPECT_EQ(result, 0) << expected.which;
      if (object) {
        EXPECT_EQ(object->classDescriptor()->className(), QeString(expected.className));
      }
    }
  }
}

TEST_F(DwgR18Loader, DriverChoosesTheLoaderOfEachRelease)
{
  const struct
  {
    const char* file;
    const char16_t* loader;
  } kExpected[] = {
    {"sample_AC1018.dwg", u"QeDwgR18FileLoader"},
    {"sample_AC1021.dwg", u"QeDwgR21FileLoader"},
    {"sample_AC1024.dwg", u"QeDwgR24FileLoader"},
    {"sample_AC1027.dwg", u"QeDwgR24FileLoader"},
  };
  for (const auto& expected : kExpected)
  {
    SCOPED_TRACE(expected.file);
    std::vector<uint8_t> bytes;
    if (!dwgReadFile(dwgCorpusPath(expected.file), bytes))
      GTEST_SKIP() << "corpus drawing missing";
    QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
    QeDbFilerControllerPtr controller = createFilerControllerForStream(stream.get());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->classDescriptor()->className(), QeString(expected.loader));
  }
}

TEST_F(DwgR18Loader, EveryPagedDrawingOfTheCorpusLoadsItsStructure)
{
  std::vector<uint8_t> manifest;
  if (!dwgReadFile(std::string(LUMETRA_CORPUS_DIR) + "/MANIFEST.tsv", manifest))
    GTEST_SKIP() << "corpus missing";
  const std::string text(manifest.begin(), manifest.end());
  int loaded = 0;
  size_t at = 0;
  while (at < text.size())
  {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos)
      continue;
    const std::string path = line.substr(0, tab);
    const std::string version = line.substr(tab + 1, 6);
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".dwg") != 0)
      continue;
    const int number = qeDwgVersionFromText(version.c_str());
    if (number < 25 || number > 31)
      continue;
    SCOPED_TRACE(path);
    Loaded l;
    if (!dwgReadFile(std::string(LUMETRA_CORPUS_DIR) + "/" + path, l.bytes))
      continue;
    const int code = dwgErrorCode([&] { l.loadBytes(number); });
    EXPECT_EQ(code, -1);
    if (code != -1)
      continue;
    ++loaded;
    EXPECT_EQ(l.loader->dwgVersion(), number);
    QeDbObjectPtr blockTable;
    EXPECT_EQ(l.db->fixedId(QeDbDatabase::kBlockTable).openObject(blockTable), 0);
    QeDbObjectPtr dictionary;
    EXPECT_EQ(l.db->fixedId(QeDbDatabase::kNamedObjectsDictionary).openObject(dictionary), 0);
  }
  EXPECT_GE(loaded, 10);
}

namespace
{
class RecordingAudit : public QeAuditInfo
{
public:
  void printError(const QeString& name, const QeString& value, const QeString&, const QeString& defaultValue) override
  {
    reports.push_back(value);
    defaults.push_back(defaultValue);
  }
  std::vector<QeString> reports;
  std::vector<QeString> defaults;
};
} // namespace

TEST_F(DwgR18Loader, DamagedHeaderSectionFailsOrIsRemovedInARecover)
{
  Loaded intact;
  if (!intact.load("sample_AC1018.dwg", 25))
    GTEST_SKIP() << "corpus drawing missing";
  auto* loader = static_cast<QeDwgR18FileLoader*>(intact.loader.get());
  QeDwgR18FileSectionPtr header = loader->findSection(QeString(u"AcDb:Header"));
  ASSERT_TRUE(header);
  ASSERT_FALSE(header->pages().empty());
  const int32_t pageId = header->pages()[0].pageId;
  ASSERT_GT(pageId, 0);
  ASSERT_LT(size_t(pageId), loader->pageMap().size());
  const uint64_t pageStart = loader->pageMap()[size_t(pageId)].offset;

  // The header page's data damaged: an ordinary load fails cleanly.
  Loaded damaged;
  damaged.bytes = intact.bytes;
  for (uint64_t i = pageStart + 40; i < pageStart + 48 && i < damaged.bytes.size(); ++i)
    damaged.bytes[i] ^= 0xA5;
  EXPECT_EQ(dwgErrorCode([&] { damaged.loadBytes(25); }), 169);

  // A recover reports the section as removed and goes on.
  Loaded recovered;
  recovered.bytes = damaged.bytes;
  recovered.stream = QeStreamBufPtr(QeFlatMemStream::createNew(recovered.bytes.data(), recovered.bytes.size()).get());
  recovered.db = QeDbDatabasePtr(new QeDbDatabase(&recovered.host), kQeAdoptRef);
  recovered.loader = newLoader(25);
  RecordingAudit audit;
  recovered.loader->setAuditInfo(&audit);
  recovered.loader->setStream(recovered.stream.get());
  EXPECT_EQ(dwgErrorCode([&] { recovered.loader->setDatabase(recovered.db.get()); }), -1);
  EXPECT_EQ(audit.errorsFound(), 1);
  ASSERT_EQ(audit.reports.size(), 1u);
  const std::u16string text(audit.reports[0].c_str());
  EXPECT_NE(text.find(u"AcDb:Header"), std::u16string::npos);
  EXPECT_EQ(audit.defaults[0], QeString(u"Removed"));
  // The sections after it were read.
  EXPECT_TRUE(storedSummaryInfo(recovered.db.get()));
  recovered.loader->setAuditInfo(nullptr);
}

// A loader held through its own class lets go as through any other: no
// member of a paged loader may hide the count's release.
TEST_F(DwgR18Loader, ALoaderHeldByItsOwnClassIsReleased)
{
  auto check = [](auto typed) {
    QeRxObjectPtr other(typed.get());
    EXPECT_EQ(other->referenceCount(), 2);
    typed = nullptr;
    EXPECT_EQ(other->referenceCount(), 1);
  };
  check(QeRxObjectImpl<QeDwgR18FileLoader, QeDwgR18FileLoader>::createObject());
  check(QeRxObjectImpl<QeDwgR21FileLoader, QeDwgR21FileLoader>::createObject());
  check(QeRxObjectImpl<QeDwgR24FileLoader, QeDwgR24FileLoader>::createObject());
}

namespace
{
// The loader of a release whose section map lacks one section.
template <class Loader>
class WithoutSection : public Loader
{
public:
  QeString missing;
  QeDwgPagedStream* pagedSection(const QeString& name) const override
  {
    return name == missing ? nullptr : Loader::pagedSection(name);
  }
};

template <class Loader>
QeDbFilerControllerPtr newLoaderWithout(const char16_t* section)
{
  QeSmartPtr<WithoutSection<Loader>> loader = QeRxObjectImpl<WithoutSection<Loader>, WithoutSection<Loader>>::createObject();
  loader->missing = QeString(section);
  return QeDbFilerControllerPtr(loader.get());
}
} // namespace

// A required section the map does not list: an ordinary load needs
// recovery; a recover of the 2004-layout releases says "Failed" and goes on
// without the classes, and gives up without the header; a recover of a 2007
// file needs recovery as a load does, and reports nothing.
TEST_F(DwgR18Loader, AMissingRequiredSectionIsReportedInARecoverOfThe2004Layout)
{
  struct Case
  {
    const char16_t* section;
    bool recover;
    int code; // -1 when it loads
  };
  const Case kCases[] = {
    {u"AcDb:Classes", false, int(eQeDwgNeedsRecovery)}, {u"AcDb:Handles", false, int(eQeDwgNeedsRecovery)},
    {u"AcDb:Classes", true, -1}, {u"AcDb:Header", true, 170}};
  for (const Sample& sample : kSamples)
    for (const Case& c : kCases)
    {
      SCOPED_TRACE(testing::Message() << sample.file << " without " << QeString(c.section).toUtf8()
                                      << (c.recover ? " in a recover" : ""));
      Loaded l;
      if (!dwgReadFile(dwgCorpusPath(sample.file), l.bytes))
        GTEST_SKIP() << "corpus drawing missing";
      l.stream = QeStreamBufPtr(QeFlatMemStream::createNew(l.bytes.data(), l.bytes.size()).get());
      l.db = QeDbDatabasePtr(new QeDbDatabase(&l.host), kQeAdoptRef);
      if (sample.version == 27)
        l.loader = newLoaderWithout<QeDwgR21FileLoader>(c.section);
      else if (sample.version > 27)
        l.loader = newLoaderWithout<QeDwgR24FileLoader>(c.section);
      else
        l.loader = newLoaderWithout<QeDwgR18FileLoader>(c.section);
      RecordingAudit audit;
      if (c.recover)
        l.loader->setAuditInfo(&audit);
      l.loader->setStream(l.stream.get());
      const bool layout2007 = sample.version == 27;
      EXPECT_EQ(dwgErrorCode([&] { l.loader->setDatabase(l.db.get()); }),
                layout2007 ? int(eQeDwgNeedsRecovery) : c.code);
      l.loader->setAuditInfo(nullptr);
      if (layout2007)
      {
        EXPECT_EQ(audit.errorsFound(), 0);
        EXPECT_TRUE(audit.reports.empty());
      }
      if (!c.recover || layout2007)
        continue;
      EXPECT_EQ(audit.errorsFound(), 1);
      ASSERT_EQ(audit.reports.size(), 1u);
      EXPECT_NE(std::u16string(audit.reports[0].c_str()).find(c.section), std::u16string::npos);
      EXPECT_EQ(audit.defaults[0], QeString(u"Failed"));
      if (c.code == -1) {
        EXPECT_TRUE(storedSummaryInfo(l.db.get()));
      }
    }
}

namespace
{
// Asks a loader bound to a database (nothing read) whether it would read the
// sections through their CRC check.
template <class Loader>
class CrcDecision : public Loader
{
public:
  bool decide(QeDbDatabase* db, QeAuditInfo* audit)
  {
    this->QeDwgInController::setDatabase(db, nullptr);
    this->setAuditInfo(audit);
    const bool checked = this->checksSectionCrc();
    this->setAuditInfo(nullptr);
    qedbSetCurrentController(db, nullptr);
    this->m_database = nullptr;
    return checked;
  }
};
} // namespace

// The 2007 layout keeps its section checks in a recover.
TEST_F(DwgR18Loader, SectionCrcsFollowTheHostAndAreNotCheckedInARecoverOfThe2004Layout)
{
  for (const bool hostWantsCrc : {true, false})
    for (const bool recover : {false, true})
    {
      SCOPED_TRACE(testing::Message() << "host " << hostWantsCrc << " recover " << recover);
      QeStaticRxObject<TestHost> host;
      host.crc = hostWantsCrc;
      QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
      RecordingAudit audit;
      QeAuditInfo* info = recover ? &audit : nullptr;
      const bool expected = hostWantsCrc && !recover;
      QeStaticRxObject<CrcDecision<QeDwgR18FileLoader>> r18;
      EXPECT_EQ(r18.decide(db.get(), info), expected);
      QeStaticRxObject<CrcDecision<QeDwgR21FileLoader>> r21;
      EXPECT_EQ(r21.decide(db.get(), info), hostWantsCrc);
    }
}

namespace
{
// A loader whose objects section has bytes flipped under the objects'
// checks: the damage a page shows once decoded. With no byte to flip it
// lists where each object starts instead.
template <class Loader>
class FlippedObjects : public Loader
{
public:
  std::vector<int64_t> flips;
  // Any other change to the section's bytes, after the flips.
  std::function<void(std::vector<uint8_t>&)> edit;
  std::vector<uint8_t> section;

  QeStreamBuf* objectStream() override
  {
    if (!m_damaged)
    {
      QeStreamBuf* inner = this->unwrapCrcStream(Loader::objectStream());
      section.resize(size_t(inner->length()));
      inner->seek(0, kQeSeekFromStart);
      inner->readBytes(section.data(), section.size());
      for (const int64_t at : flips)
        if (at >= 0 && uint64_t(at) < section.size())
          section[size_t(at)] ^= 0x5A;
      if (edit)
        edit(section);
      m_memory = QeStreamBufPtr(QeFlatMemStream::createNew(section.data(), section.size()).get());
      m_damaged = QeStreamBufPtr(newQeStreamWithCrc16(m_memory.get()).get());
    }
    return m_damaged.get();
  }
  // Loading threads read the edited section too, each through its own stream.
  QeStreamBufPtr newThreadStream() override
  {
    objectStream();
    m_threadMemory.push_back(QeStreamBufPtr(QeFlatMemStream::createNew(section.data(), section.size()).get()));
    return QeStreamBufPtr(newQeStreamWithCrc16(m_threadMemory.back().get()).get());
  }

private:
  QeStreamBufPtr m_memory;
  QeStreamBufPtr m_damaged;
  std::vector<QeStreamBufPtr> m_threadMemory;
};

struct ObjectPlace
{
  uint64_t handle;
  int64_t offset;
};

// Where the objects of a loaded structure start, in handle order.
std::vector<ObjectPlace> objectPlaces(QeDbDatabase* db)
{
  std::vector<ObjectPlace> places;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    if (it.current()->hasFileOffset())
      places.push_back({it.current()->handle().value(), it.current()->fileOffset()});
  return places;
}

// The middle byte of an object's data (past its size fields).
int64_t middleOfData(const std::vector<uint8_t>& section, int64_t offset)
{
  size_t at = size_t(offset);
  uint64_t size = 0;
  for (int shift = 0; at + 1 < section.size(); shift += 15)
  {
    const uint16_t group = uint16_t(section[at] | section[at + 1] << 8);
    at += 2;
    size |= uint64_t(group & 0x7FFF) << shift;
    if (!(group & 0x8000))
      break;
  }
  return int64_t(at + size / 2);
}

// Every 2004-2013 drawing of the corpus.
const Sample kPagedDrawings[] = {
  {"sample_2004.dwg", 25},  {"sample_AC1018.dwg", 25}, {"sample_2007.dwg", 27},
  {"sample_AC1021.dwg", 27}, {"sample_2010.dwg", 29},  {"sample_AC1024.dwg", 29},
  {"surfaces/surfaces_2010.dwg", 29}, {"sample_2013.dwg", 31}, {"sample_AC1027.dwg", 31},
  {"surfaces/surfaces_2013.dwg", 31},
};

// Those whose pages and maps are laid out as in 2004.
const Sample kR18ContainerDrawings[] = {
  {"sample_2004.dwg", 25}, {"sample_AC1018.dwg", 25}, {"sample_2010.dwg", 29},
  {"sample_AC1024.dwg", 29}, {"sample_2013.dwg", 31}, {"sample_AC1027.dwg", 31},
};

// A damaged copy: an ordinary load of it needs recovery. Answers the code
// of its recover (-1 when it loads), whose report goes to the lines.
int ordinaryThenRecover(std::vector<uint8_t> bytes, int version, Lines& report)
{
  {
    Loaded ordinary;
    ordinary.bytes = bytes;
    EXPECT_EQ(dwgErrorCode([&] {
                ordinary.loadBytes(version);
                ordinary.loader->loadAllObjects();
              }),
              169);
  }
  QeStaticRxObject<TestHost> host;
  QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
  QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  report.setFixing(true);
  return dwgErrorCode([&] { qedbReadDrawing(db.get(), stream.get(), false, &report); });
}

bool pagedCorpusPresent()
{
  std::vector<uint8_t> probe;
  return dwgReadFile(dwgCorpusPath(kPagedDrawings[0].file), probe);
}

// Runs the check on each drawing with the loader class of its release: in
// the gate on the first drawing of each release, in a long run on all.
template <class Check>
void forEachPagedDrawing(Check check)
{
  std::set<int> releases;
  for (const Sample& d : kPagedDrawings)
  {
    if (!releases.insert(d.version).second && !lumetraLongSweeps())
      continue;
    SCOPED_TRACE(d.file);
    if (d.version == 27)
      check(std::type_identity<QeDwgR21FileLoader>(), d);
    else if (d.version > 27)
      check(std::type_identity<QeDwgR24FileLoader>(), d);
    else
      check(std::type_identity<QeDwgR18FileLoader>(), d);
  }
}

// The intact drawing: where each object starts, which objects open, of
// which class and with which owner, and the objects section. Read in a
// recover when a report is given, which must find nothing.
struct IntactObjects
{
  std::vector<ObjectPlace> places;
  std::vector<bool> opens;
  std::vector<QeString> classes;
  std::vector<uint64_t> ownerOf;
  std::set<uint64_t> owners;
  uint64_t sectionLength = 0;
  std::vector<uint8_t> section;

  // The objects that open and own nothing.
  std::vector<size_t> leaves() const
  {
    std::vector<size_t> found;
    for (size_t i = 0; i < places.size(); ++i)
      if (opens[i] && !owners.count(places[i].handle))
        found.push_back(i);
    return found;
  }
};

template <class Loader>
IntactObjects readIntact(std::vector<uint8_t> bytes, Lines* report = nullptr)
{
  IntactObjects intact;
  QeStaticRxObject<TestHost> host;
  QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
  QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  QeStaticRxObject<FlippedObjects<Loader>> loader;
  if (report)
    loader.setAuditInfo(report);
  loader.setStream(stream.get());
  loader.setDatabase(db.get());
  intact.places = objectPlaces(db.get());
  intact.sectionLength = loader.objectAreaEnd();
  loader.objectStream();
  intact.section = loader.section;
  loader.loadAllObjects();
  if (report)
  {
    EXPECT_TRUE(report->has("Total errors found during recover: 0.")) << report->all();
  }
  for (const ObjectPlace& place : intact.places)
  {
    QeDbObjectPtr object;
    intact.opens.push_back(db->objectIdOfHandle(QeDbHandle(place.handle), false).openObject(object) == 0);
    intact.classes.push_back(object ? object->classDescriptor()->className() : QeString());
    intact.ownerOf.push_back(object ? object->ownerId().handle().value() : 0);
    if (object)
      intact.owners.insert(object->ownerId().handle().value());
  }
  loader.setAuditInfo(nullptr);
  qedbSetCurrentController(db.get(), nullptr);
  QeDs::dropStore(db.get());
  return intact;
}

// Runs the check on each drawing with its intact reading; false, having
// run nothing, when the corpus lacks one of them.
template <class Loader>
bool forEachIntactDrawing(std::initializer_list<const char*> files,
                          const std::function<void(const std::vector<uint8_t>&, const IntactObjects&)>& check)
{
  std::vector<std::vector<uint8_t>> bytes(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    if (!dwgReadFile(dwgCorpusPath(files.begin()[i]), bytes[i]))
      return false;
  for (size_t i = 0; i < files.size(); ++i)
  {
    SCOPED_TRACE(files.begin()[i]);
    check(bytes[i], readIntact<Loader>(bytes[i]));
  }
  return true;
}

// After a load that lost the target: it is gone, and every other object
// that opened intact opens as the object it was, under its own handle.
void expectOnlyTargetGone(QeDbDatabase* db, const IntactObjects& intact, size_t target)
{
  for (size_t i = 0; i < intact.places.size(); ++i)
  {
    QeDbObjectPtr object;
    const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(intact.places[i].handle), false);
    const bool opened = id.openObject(object) == 0;
    if (i == target)
    {
      EXPECT_FALSE(opened);
      EXPECT_TRUE(id.isErased());
    }
    else if (intact.opens[i])
    {
      ASSERT_TRUE(opened) << std::hex << intact.places[i].handle;
      EXPECT_EQ(object->objectId(), id) << std::hex << intact.places[i].handle;
      EXPECT_TRUE(object->classDescriptor()->className() == intact.classes[i]) << std::hex << intact.places[i].handle;
    }
  }
}

// Loads the drawing with the loader's objects section edited, ordinarily or
// in a recover, its objects read on that many loading threads when there are
// more than one, and checks the database the load leaves; the code of the
// load (-1 when it loads).
template <class Loader>
int loadEdited(std::vector<uint8_t> bytes, const std::function<void(std::vector<uint8_t>&)>& edit,
               Lines* report, const std::function<void(QeDbDatabase*)>& check = {}, int threads = 1)
{
  QeStaticRxObject<TestHost> host;
  QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
  QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  QeStaticRxObject<FlippedObjects<Loader>> loader;
  loader.edit = edit;
  if (report)
  {
    report->setFixing(true);
    loader.setAuditInfo(report);
  }
  loader.setStream(stream.get());
  if (threads > 1)
    loader.setMultiThreaded(true, threads);
  const int code = dwgErrorCode([&] {
    loader.setDatabase(db.get());
    loader.loadAllObjects();
  });
  if (check)
    check(db.get());
  loader.setAuditInfo(nullptr);
  qedbSetCurrentController(db.get(), nullptr);
  QeDs::dropStore(db.get());
  return code;
}

template <class Loader>
void recoverFlipped(const std::string& file)
{
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dwgReadFile(dwgCorpusPath(file.c_str()), bytes));
  // The intact structure: where each object starts, and which objects open
  // once all are read (some go on reading: a spatial index, say).
  Lines intactReport;
  const IntactObjects whole = readIntact<Loader>(bytes, &intactReport);
  const std::vector<ObjectPlace>& places = whole.places;
  const std::vector<uint8_t>& section = whole.section;
  const std::vector<bool>& opens = whole.opens;
  ASSERT_GT(places.size(), size_t(2));
  // Every object takes a flipped byte in one of two loads, every other
  // object at a time, so that half the drawing stands around the damage.
  for (size_t parity = 0; parity < 2; ++parity)
  {
    SCOPED_TRACE(parity ? "odd objects flipped" : "even objects flipped");
    QeStaticRxObject<TestHost> host;
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
    QeStaticRxObject<FlippedObjects<Loader>> loader;
    std::set<uint64_t> flipped;
    for (size_t i = parity; i < places.size(); i += 2)
    {
      loader.flips.push_back(middleOfData(section, places[i].offset));
      flipped.insert(places[i].handle);
    }
    Lines report;
    loader.setAuditInfo(&report);
    loader.setStream(stream.get());
    EXPECT_EQ(dwgErrorCode([&] {
                loader.setDatabase(db.get());
                loader.loadAllObjects();
              }),
              -1)
      << report.all();
    // Each damaged object is reported, counted and gone, and the load went
    // on; the intact objects read as in an intact load (one that went
    // would have to be reported too).
    EXPECT_GE(report.errorsFound(), int(flipped.size()));
    EXPECT_TRUE(report.has("Total errors found during recover: ")) << report.all();
    int unsaid = 0;
    size_t intactLost = 0, intact = 0;
    for (size_t i = 0; i < places.size(); ++i)
    {
      QeDbObjectPtr object;
      const int opened = db->objectIdOfHandle(QeDbHandle(places[i].handle), false).openObject(object);
      const bool damaged = flipped.count(places[i].handle) != 0;
      if (!damaged)
      {
        if (!opens[i] || flipped.count(whole.ownerOf[i]))
          continue;
        ++intact;
        if (opened == 0)
          continue;
        ++intactLost;
      }
      char handle[32];
      std::snprintf(handle, sizeof handle, "(%llX) has invalid data", static_cast<unsigned long long>(places[i].handle));
      // Only a root that every drawing has is made again.
      if (opened == 0) {
        EXPECT_TRUE(damaged && report.has("| Created")) << handle;
      }
      const auto line = std::find_if(report.lines.begin(), report.lines.end(),
                                     [&](const std::string& l) { return l.find(handle) != std::string::npos; });
      if ((line == report.lines.end() || line->find("Object ") == std::string::npos ||
           line->substr(line->size() - 7) != "Removed") &&
          ++unsaid <= 5)
        ADD_FAILURE() << "no removal reported for the " << (damaged ? "damaged" : "intact") << " object " << handle;
    }
    if (unsaid)
      ADD_FAILURE() << unsaid << " objects lost without a word:\n" << report.all();
    // Extended data of an application whose record and table went with
    // the damage cost those data alone; a multileader style whose version
    // marker lost its application still reads its fields in step.
    EXPECT_EQ(intactLost, 0u) << intactLost << " of " << intact << " intact objects lost";
    EXPECT_GE(loader.objectsRead(), places.size());
    loader.setAuditInfo(nullptr);
    qedbSetCurrentController(db.get(), nullptr);
    QeDs::dropStore(db.get());
  }
}
} // namespace

TEST_F(DwgR18Loader, ObjectsThatCannotBeReadAreRemovedInARecover)
{
  // A byte flipped in the data of each object of each drawing of the paged
  // releases: the object fails its check, is reported and removed, and the
  // rest loads.
  if (!pagedCorpusPresent())
    GTEST_SKIP() << "corpus drawing missing";
  forEachPagedDrawing([](auto loader, const Sample& d) { recoverFlipped<typename decltype(loader)::type>(d.file); });
}

namespace
{
// The object map as the loader decodes it, with the entry of one handle
// moved past the objects section; the entry after it in its page keeps its
// place. The page's stored sum is left as it was, or made to match.
template <class Loader>
class MisplacedMapEntry : public Loader
{
public:
  uint64_t handle = 0;
  int64_t misplacedAt = 0;
  bool damaged = false;
  bool matchingSum = false;

  void setStream(QeStreamBuf* s) override
  {
    QeStreamBuf* inner = s ? this->unwrapCrcStream(s) : nullptr;
    QeStreamBufPtr handles = damaged || !inner ? QeStreamBufPtr() : this->sectionStream(u"AcDb:Handles");
    if (!handles || inner->length() != handles->length())
      return Loader::setStream(s);
    damaged = true;
    std::vector<uint8_t> map(size_t(inner->length()));
    inner->seek(0, kQeSeekFromStart);
    inner->readBytes(map.data(), map.size());
    m_map = rewrite(map);
    m_memory = QeStreamBufPtr(QeFlatMemStream::createNew(m_map.data(), m_map.size()).get());
    m_wrapped = s != inner ? QeStreamBufPtr(newQeStreamWithCrc16(m_memory.get()).get()) : m_memory;
    Loader::setStream(m_wrapped.get());
  }

private:
  std::vector<uint8_t> rewrite(const std::vector<uint8_t>& map) const
  {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + 2 <= map.size())
    {
      const size_t size = size_t(map[at] << 8 | map[at + 1]);
      if (size <= 2 || at + size + 2 > map.size())
        break;
      std::vector<std::pair<uint64_t, int64_t>> entries;
      for (size_t p = at + 2; p < at + size;)
      {
        uint64_t delta = 0;
        for (int shift = 0;; shift += 7)
        {
          delta |= uint64_t(map[p] & 0x7F) << shift;
          if (!(map[p++] & 0x80))
            break;
        }
        int64_t offset = 0;
        for (int shift = 0;; shift += 7)
        {
          const uint8_t b = map[p++];
          if (b & 0x80)
          {
            offset |= int64_t(b & 0x7F) << shift;
            continue;
          }
          offset |= int64_t(b & 0x3F) << shift;
          if (b & 0x40)
            offset = -offset;
          break;
        }
        entries.emplace_back(delta, offset);
      }
      uint64_t h = 0;
      int64_t place = 0;
      for (size_t i = 0; i < entries.size(); ++i)
      {
        h += entries[i].first;
        place += entries[i].second;
        if (h != handle)
          continue;
        entries[i].second += misplacedAt - place;
        if (i + 1 < entries.size())
          entries[i + 1].second -= misplacedAt - place;
        break;
      }
      std::vector<uint8_t> page;
      for (const auto& [delta, offset] : entries)
      {
        for (uint64_t v = delta;; v >>= 7)
        {
          page.push_back(uint8_t((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
          if (v <= 0x7F)
            break;
        }
        for (uint64_t v = uint64_t(offset < 0 ? -offset : offset);; v >>= 7)
        {
          if (v > 0x3F)
          {
            page.push_back(uint8_t(0x80 | (v & 0x7F)));
            continue;
          }
          page.push_back(uint8_t(v | (offset < 0 ? 0x40 : 0)));
          break;
        }
      }
      const size_t stored = page.size() + 2;
      const size_t start = out.size();
      out.push_back(uint8_t(stored >> 8));
      out.push_back(uint8_t(stored));
      out.insert(out.end(), page.begin(), page.end());
      if (matchingSum)
      {
        const uint16_t sum = qeDwgCrc16(kQeDwgCrc16Seed, out.data() + start, out.size() - start);
        out.push_back(uint8_t(sum >> 8));
        out.push_back(uint8_t(sum));
      }
      else
        out.insert(out.end(), map.begin() + std::ptrdiff_t(at + size), map.begin() + std::ptrdiff_t(at + size + 2));
      at += size + 2;
    }
    out.insert(out.end(), map.begin() + std::ptrdiff_t(std::min(at, map.size())), map.end());
    return out;
  }

  std::vector<uint8_t> m_map;
  QeStreamBufPtr m_memory;
  QeStreamBufPtr m_wrapped;
};

template <class Loader>
void recoverMisplaced(const std::string& file)
{
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dwgReadFile(dwgCorpusPath(file.c_str()), bytes));
  const IntactObjects intact = readIntact<Loader>(bytes);
  const std::vector<ObjectPlace>& places = intact.places;
  const uint64_t sectionLength = intact.sectionLength;
  // An object that opens and owns nothing, from the middle of the map.
  const std::vector<size_t> leaves = intact.leaves();
  ASSERT_FALSE(leaves.empty());
  const size_t target = leaves[leaves.size() / 2];
  const int64_t misplacedAt = int64_t(sectionLength) + 0x40;
  char named[64];
  std::snprintf(named, sizeof named, "(%llX) has invalid offset %08X", static_cast<unsigned long long>(places[target].handle),
                unsigned(misplacedAt));
  SCOPED_TRACE(named);

  struct Run
  {
    const char* what;
    bool recover;
    bool matchingSum;
  };
  for (const Run& run : {Run{"ordinary load", false, false}, Run{"ordinary load, map sum matching", false, true},
                         Run{"recover", true, false}})
  {
    SCOPED_TRACE(run.what);
    const bool recover = run.recover;
    QeStaticRxObject<TestHost> host;
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
    QeStaticRxObject<MisplacedMapEntry<Loader>> loader;
    loader.handle = places[target].handle;
    loader.misplacedAt = misplacedAt;
    loader.matchingSum = run.matchingSum;
    Lines report;
    if (recover)
      loader.setAuditInfo(&report);
    loader.setStream(stream.get());
    const int code = dwgErrorCode([&] {
      loader.setDatabase(db.get());
      loader.loadAllObjects();
    });
    EXPECT_TRUE(loader.damaged);
    // A recover of a 2007 file checks the map's sum as a load does.
    if (recover && std::is_same_v<Loader, QeDwgR21FileLoader>)
    {
      EXPECT_EQ(code, int(eQeDwgCrcMismatch)) << report.all();
      EXPECT_EQ(report.errorsFound(), 0) << report.all();
      loader.setAuditInfo(nullptr);
    }
    else if (!recover)
    {
      // The map's sum no longer matches; where it does, the object the map
      // places outside its section fails the drawing all the same.
      EXPECT_EQ(code, int(run.matchingSum ? eQeDwgNeedsRecovery : eQeDwgCrcMismatch));
    }
    else
    {
      EXPECT_EQ(code, -1) << report.all();
      EXPECT_TRUE(report.has(std::string("Object ") + named + " |  | Removed")) << report.all();
      EXPECT_EQ(report.errorsFound(), 1) << report.all();
      expectOnlyTargetGone(db.get(), intact, target);
      loader.setAuditInfo(nullptr);
    }
    qedbSetCurrentController(db.get(), nullptr);
    QeDs::dropStore(db.get());
  }
}
} // namespace

TEST_F(DwgR18Loader, AnObjectTheMapPlacesOutsideItsSectionIsRemovedInARecover)
{
  // One entry of the object map moved past the end of the objects section:
  // an ordinary load fails on the map's sum; a recover of the 2004 layout
  // reads the map as it stands, says which object has an invalid offset,
  // and loads the rest (one of a 2007 file checks the sum).
  if (!pagedCorpusPresent())
    GTEST_SKIP() << "corpus drawing missing";
  forEachPagedDrawing([](auto loader, const Sample& d) { recoverMisplaced<typename decltype(loader)::type>(d.file); });
}

namespace
{
// Bits of an object's data, most significant first in each byte.
uint64_t bitsAt(const std::vector<uint8_t>& bytes, size_t bit, int count)
{
  uint64_t value = 0;
  for (int i = 0; i < count; ++i, ++bit)
    value = value << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
  return value;
}

void setBitsAt(std::vector<uint8_t>& bytes, size_t bit, int count, uint64_t value)
{
  for (int i = count - 1; i >= 0; --i, ++bit)
  {
    const uint8_t mask = uint8_t(0x80 >> (bit % 8));
    bytes[bit / 8] = uint8_t(((value >> i) & 1) ? bytes[bit / 8] | mask : bytes[bit / 8] & ~mask);
  }
}

// Gives the 2004 record at the offset (a one-group size, data, CRC) another
// handle of as many bytes and closes its CRC again; the handle it had.
uint64_t rehandle(std::vector<uint8_t>& section, int64_t offset, const std::function<uint64_t(int bytes)>& pick)
{
  const size_t record = size_t(offset);
  const size_t size = size_t(section[record] | section[record + 1] << 8);
  const size_t data = (record + 2) * 8;
  // Type (BS), handle stream start (RL), then the handle: code, byte count,
  // bytes.
  static const int kShortBits[] = {16, 8, 0, 0};
  const size_t handleAt = data + 2 + size_t(kShortBits[bitsAt(section, data, 2)]) + 32;
  const int count = int(bitsAt(section, handleAt + 4, 4));
  const uint64_t old = bitsAt(section, handleAt + 8, 8 * count);
  setBitsAt(section, handleAt + 8, 8 * count, pick(count));
  const uint16_t crc = qeDwgCrc16(kQeDwgCrc16Seed, section.data() + record, size + 2);
  section[record + 2 + size] = uint8_t(crc);
  section[record + 3 + size] = uint8_t(crc >> 8);
  return old;
}
} // namespace

TEST_F(DwgR18Loader, DataUnderAHandleTheMapDoesNotListAreSkippedInARecover)
{
  // One object's record made to carry a handle that the object map does not
  // list, its CRC closed again: no object takes those data, and the
  // listed object whose record it was is lost. An ordinary load warns with
  // "Null object Id" and goes on; a recover reports "Null object Id" and
  // "Skip", names the lost object as removed, counts both, and reads the
  // rest as they were.
  const bool found = forEachIntactDrawing<QeDwgR18FileLoader>(
    {"sample_2004.dwg", "sample_AC1018.dwg"}, [&](const std::vector<uint8_t>& bytes, const IntactObjects& intact) {
    std::set<uint64_t> listed;
    for (const ObjectPlace& place : intact.places)
      listed.insert(place.handle);
    // A leaf whose record has a one-group size.
    std::vector<size_t> leaves = intact.leaves();
    std::erase_if(leaves, [&](size_t i) { return intact.section[size_t(intact.places[i].offset) + 1] & 0x80; });
    ASSERT_FALSE(leaves.empty());
    const size_t target = leaves[leaves.size() / 2];
    char removed[64];
    std::snprintf(removed, sizeof removed, "(%llX) has invalid data |  | Removed",
                  static_cast<unsigned long long>(intact.places[target].handle));
    for (const bool recover : {false, true})
    {
      SCOPED_TRACE(recover ? "recover" : "ordinary load");
      uint64_t was = 0;
      const auto edit = [&](std::vector<uint8_t>& section) {
        was = rehandle(section, intact.places[target].offset, [&](int count) {
          uint64_t handle = count >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * count)) - 1;
          while (listed.count(handle))
            --handle;
          return handle;
        });
      };
      Lines report;
      std::vector<QeString> warnings;
      std::vector<std::pair<QeString, QeDbWarningLoss>> loadWarnings;
      EXPECT_EQ(loadEdited<QeDwgR18FileLoader>(bytes, edit, recover ? &report : nullptr,
                                               [&](QeDbDatabase* db) {
                                                 expectOnlyTargetGone(db, intact, target);
                                                 warnings = static_cast<TestHost*>(db->appServices())->warnings;
                                                 loadWarnings =
                                                     static_cast<TestHost*>(db->appServices())->loadWarnings;
                                               }),
                -1)
        << report.all();
      EXPECT_EQ(was, intact.places[target].handle);
      if (recover)
      {
        // Both the skipped data and the object they took the place of.
        EXPECT_TRUE(report.has("Null object Id |  | Skip")) << report.all();
        EXPECT_TRUE(report.has(removed)) << report.all();
        EXPECT_TRUE(report.has("Total errors found during recover: 2.")) << report.all();
      }
      else
      {
        // Said once, as a warning that may have cost objects.
        const std::pair<QeString, QeDbWarningLoss> skipped{QeString(u"Null object Id"),
                                                           QeDbWarningLoss::kMayLoseObjects};
        EXPECT_EQ(std::count(loadWarnings.begin(), loadWarnings.end(), skipped), 1);
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), QeString(u"Null object Id")), 0);
      }
    }
  });
  if (!found)
    GTEST_SKIP() << "corpus drawing missing";
}

TEST_F(DwgR18Loader, AnObjectSizeBeyondAnyStreamFailsTheLoadOrIsRemovedInARecover)
{
  // A 2010 record whose five size groups read 2^64 - 1 or 2^64 - 2 (adding
  // the CRC's two bytes to it would come round to 1 or 0): an ordinary load
  // fails with the loader's own code, a recover names the address and size,
  // resizes, then removes that object alone.
  const struct
  {
    uint8_t low;
    const char* size;
  } sizes[] = {{0xFF, "18446744073709551615"}, {0xFE, "18446744073709551614"}};
  const bool found = forEachIntactDrawing<QeDwgR24FileLoader>(
    {"sample_2010.dwg", "sample_AC1024.dwg"}, [&](const std::vector<uint8_t>& bytes, const IntactObjects& intact) {
    // A leaf whose record has room for the ten size bytes and a handle-bits
    // byte.
    std::vector<size_t> leaves = intact.leaves();
    std::erase_if(leaves, [&](size_t i) { return middleOfData(intact.section, intact.places[i].offset) -
                                                   intact.places[i].offset < 12; });
    ASSERT_FALSE(leaves.empty());
    const size_t target = leaves[leaves.size() / 2];
    const int64_t offset = intact.places[target].offset;
    for (const auto& size : sizes)
    {
      SCOPED_TRACE(size.size);
      const auto edit = [&](std::vector<uint8_t>& section) {
        const uint8_t record[] = {size.low, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00};
        std::copy(std::begin(record), std::end(record), section.begin() + offset);
      };
      EXPECT_EQ(loadEdited<QeDwgR24FileLoader>(bytes, edit, nullptr), int(eQeDwgNeedsRecovery));
      Lines report;
      EXPECT_EQ(loadEdited<QeDwgR24FileLoader>(bytes, edit, &report,
                                               [&](QeDbDatabase* db) { expectOnlyTargetGone(db, intact, target); }),
                -1)
        << report.all();
      char resized[96], removed[64];
      std::snprintf(resized, sizeof resized, "Object at address %08X has invalid size %s |  | Resize", unsigned(offset),
                    size.size);
      std::snprintf(removed, sizeof removed, "(%llX) has invalid data |  | Removed",
                    static_cast<unsigned long long>(intact.places[target].handle));
      EXPECT_TRUE(report.has(resized)) << report.all();
      EXPECT_TRUE(report.has(removed)) << report.all();
      EXPECT_TRUE(report.has("Total errors found during recover: 2.")) << report.all();
    }
  });
  if (!found)
    GTEST_SKIP() << "corpus drawing missing";
}

TEST_F(DwgR18Loader, ARecordUnderAnotherObjectsHandleTakesNoObjectsPlace)
{
  // One object's record made to carry the handle of another object of the
  // map, of another class, its CRC closed again: the other object keeps its
  // place and its data. An ordinary load refuses the drawing; a recover
  // removes the object whose record it was and reads the rest.
  const bool found = forEachIntactDrawing<QeDwgR18FileLoader>(
    {"sample_2004.dwg", "sample_AC1018.dwg"}, [&](const std::vector<uint8_t>& bytes, const IntactObjects& intact) {
    std::map<uint64_t, size_t> listed;
    for (size_t i = 0; i < intact.places.size(); ++i)
      listed[intact.places[i].handle] = i;
    std::vector<size_t> leaves = intact.leaves();
    std::erase_if(leaves, [&](size_t i) { return intact.section[size_t(intact.places[i].offset) + 1] & 0x80; });
    ASSERT_FALSE(leaves.empty());
    const size_t target = leaves[leaves.size() / 2];
    // The other object: one that opens, of another class, whose handle has
    // as many bytes.
    const auto byteCount = [](uint64_t handle) {
      int n = 0;
      for (; handle; handle >>= 8)
        ++n;
      return n;
    };
    const auto other = std::find_if(intact.places.begin(), intact.places.end(), [&](const ObjectPlace& place) {
      const size_t i = listed[place.handle];
      return intact.opens[i] && !(intact.classes[i] == intact.classes[target]) &&
             byteCount(place.handle) == byteCount(intact.places[target].handle);
    });
    ASSERT_NE(other, intact.places.end());
    const auto edit = [&](std::vector<uint8_t>& section) {
      EXPECT_EQ(rehandle(section, intact.places[target].offset, [&](int) { return other->handle; }),
                intact.places[target].handle);
    };
    EXPECT_EQ(loadEdited<QeDwgR18FileLoader>(bytes, edit, nullptr), int(eQeWrongObjectType));
    Lines report;
    EXPECT_EQ(loadEdited<QeDwgR18FileLoader>(bytes, edit, &report,
                                             [&](QeDbDatabase* db) { expectOnlyTargetGone(db, intact, target); }),
              -1)
      << report.all();
    char removed[64];
    std::snprintf(removed, sizeof removed, "(%llX) has invalid data |  | Removed",
                  static_cast<unsigned long long>(intact.places[target].handle));
    EXPECT_TRUE(report.has(removed)) << report.all();
    EXPECT_TRUE(report.has("Total errors found during recover: 1.")) << report.all();
  });
  if (!found)
    GTEST_SKIP() << "corpus drawing missing";
}

namespace
{
// The "ThreadPool" module the program never has, registered while it lives:
// loads asked for threads read on plain std::thread workers.
class RecoverTestThreadPool : public QeRxThreadPoolService
{
public:
  void startModule() override {}
  void stopModule() override {}
  int numThreads() override { return 2; }
  QeApcQueuePtr newQueue(int) override
  {
    ++queuesMade;
    return QeApcQueuePtr(QeRxObjectImpl<StdThreadQueue>::createObject().get());
  }
  static inline std::atomic<int> queuesMade{0};
};

struct LoadingThreadPool
{
  LoadingThreadPool()
  {
    QeRxModule* pool = new QeRxStaticModule<RecoverTestThreadPool>(QeString(u"ThreadPool"));
    EXPECT_EQ(GetDynamicLinker()->initModule(pool), pool);
  }
  ~LoadingThreadPool() { GetDynamicLinker()->releaseModuleByName(QeString(u"ThreadPool")); }
  LoadingThreadPool(const LoadingThreadPool&) = delete;
  LoadingThreadPool& operator=(const LoadingThreadPool&) = delete;
};
} // namespace

TEST_F(DwgR18Loader, ARecordSizeIsReadInGroupsOfFifteenBits)
{
  // The size of a 2004 record near the end of its section made 0x8001,
  // 0x0002: 1 + 2 x 0x8000 = 65537 bytes, more than the section holds from
  // there. An ordinary load needs recovery; a recover names that size and
  // the object's address, resizes, and removes that object alone, whether
  // the objects are read on loading threads or not (the thread that meets
  // the size hands the object back with nothing kept of it). A third group
  // is one more than the release has: no size is read, the object is
  // removed.
  LoadingThreadPool pool;
  const bool found = forEachIntactDrawing<QeDwgR18FileLoader>(
    {"sample_2004.dwg", "sample_AC1018.dwg"}, [&](const std::vector<uint8_t>& bytes, const IntactObjects& intact) {
    const std::vector<size_t> leaves = intact.leaves();
    ASSERT_FALSE(leaves.empty());
    const size_t target = *std::max_element(leaves.begin(), leaves.end(), [&](size_t a, size_t b) {
      return intact.places[a].offset < intact.places[b].offset;
    });
    const int64_t offset = intact.places[target].offset;
    ASSERT_LT(intact.section.size() - size_t(offset), size_t(65537 + 2));
    ASSERT_GE(middleOfData(intact.section, offset) - offset, 6);
    char resized[96], removed[64];
    std::snprintf(resized, sizeof resized, "Object at address %08X has invalid size 65537 |  | Resize",
                  unsigned(offset));
    std::snprintf(removed, sizeof removed, "(%llX) has invalid data |  | Removed",
                  static_cast<unsigned long long>(intact.places[target].handle));
    const struct
    {
      const char* what;
      std::vector<uint8_t> size;
      bool resized;
    } sizes[] = {
      {"two groups", {0x01, 0x80, 0x02, 0x00}, true},
      {"three groups", {0x01, 0x80, 0x02, 0x80, 0x03, 0x00}, false},
    };
    for (const auto& size : sizes)
      for (const int threads : {1, 2})
      {
        SCOPED_TRACE(std::string(size.what) + ", threads " + std::to_string(threads));
        const auto edit = [&](std::vector<uint8_t>& section) {
          std::copy(size.size.begin(), size.size.end(), section.begin() + offset);
        };
        EXPECT_EQ(loadEdited<QeDwgR18FileLoader>(bytes, edit, nullptr, {}, threads), int(eQeDwgNeedsRecovery));
        Lines report;
        const int queues = RecoverTestThreadPool::queuesMade;
        EXPECT_EQ(loadEdited<QeDwgR18FileLoader>(
                    bytes, edit, &report, [&](QeDbDatabase* db) { expectOnlyTargetGone(db, intact, target); },
                    threads),
                  -1)
          << report.all();
        EXPECT_EQ(RecoverTestThreadPool::queuesMade > queues, threads > 1);
        EXPECT_EQ(report.has(resized), size.resized) << report.all();
        EXPECT_TRUE(report.has(removed)) << report.all();
        EXPECT_EQ(report.errorsFound(), size.resized ? 2 : 1) << report.all();
      }
  });
  if (!found)
    GTEST_SKIP() << "corpus drawing missing";
}

TEST_F(DwgR18Loader, ALoadingThreadRefusesARecordUnderAnotherObjectsHandle)
{
  // A record of a class loading threads read, without extended data, made
  // to carry the handle of another listed object: the thread reading it
  // gets 39 before anything is bound, the other object keeps its place on
  // file, and nothing is kept for the calling thread.
  std::vector<uint8_t> bytes;
  if (!dwgReadFile(dwgCorpusPath("sample_2004.dwg"), bytes))
    GTEST_SKIP() << "corpus drawing missing";
  const IntactObjects intact = readIntact<QeDwgR18FileLoader>(bytes);
  const auto readOnThreads = [](const QeString& name) {
    QeRxClass* cls = qedbClassByName(name);
    return cls && (cls->userFlags() & 0x80) && qeDwgClassReadsOnThreads(cls);
  };
  const auto byteCount = [](uint64_t handle) {
    int n = 0;
    for (; handle; handle >>= 8)
      ++n;
    return n;
  };
  size_t target = intact.places.size();
  for (const size_t i : intact.leaves())
  {
    const size_t record = size_t(intact.places[i].offset);
    if ((intact.section[record + 1] & 0x80) || !readOnThreads(intact.classes[i]))
      continue;
    // Past the type, the handle stream's start and the handle: an extended
    // data size of 0 (BS code 2).
    const size_t data = (record + 2) * 8;
    static const int kShortBits[] = {16, 8, 0, 0};
    const size_t handleAt = data + 2 + size_t(kShortBits[bitsAt(intact.section, data, 2)]) + 32;
    const size_t extendedAt = handleAt + 8 + 8 * size_t(bitsAt(intact.section, handleAt + 4, 4));
    if (bitsAt(intact.section, extendedAt, 2) == 2)
    {
      target = i;
      break;
    }
  }
  ASSERT_LT(target, intact.places.size());
  const auto other = std::find_if(intact.places.begin(), intact.places.end(), [&](const ObjectPlace& place) {
    return place.handle != intact.places[target].handle &&
           byteCount(place.handle) == byteCount(intact.places[target].handle);
  });
  ASSERT_NE(other, intact.places.end());

  QeStaticRxObject<TestHost> host;
  QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
  QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  QeStaticRxObject<FlippedObjects<QeDwgR18FileLoader>> loader;
  loader.edit = [&](std::vector<uint8_t>& section) {
    rehandle(section, intact.places[target].offset, [&](int) { return other->handle; });
  };
  loader.setStream(stream.get());
  loader.setDatabase(db.get());
  QeDbStub* reading = db->objectIdOfHandle(QeDbHandle(intact.places[target].handle), false).stub();
  QeDbStub* named = db->objectIdOfHandle(QeDbHandle(other->handle), false).stub();
  ASSERT_TRUE(reading && named);
  ASSERT_TRUE(named->hasFileOffset());
  const int64_t namedOffset = named->fileOffset();

  // The thread's part as the threaded pass does it, on the edited section.
  loader.prepareMTLoad(1);
  QeDwgThreadRead& thread = loader.mtContext()->threads[0];
  thread.stream = QeStreamBufPtr(loader.objectStream());
  const int64_t readingOffset = reading->takeFileOffset();
  reading->setFlags(QeDbStubFlags::kBeingLoaded);
  thread.reading = reading;
  g_qeDwgThreadRead = &thread;
  const int code = dwgErrorCode([&] {
    EXPECT_EQ(loader.loadObjectThreaded(thread, reading, intact.places[target].offset), int(eQeWrongObjectType));
  });
  g_qeDwgThreadRead = nullptr;
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(named->hasFileOffset());
  EXPECT_EQ(named->fileOffset(), namedOffset);
  EXPECT_TRUE(named->hasFlag(QeDbStubFlags::kNotLoaded));
  EXPECT_EQ(reading->object(), nullptr);
  EXPECT_TRUE(thread.read.empty());
  EXPECT_TRUE(thread.warnings.empty());
  reading->clearFlags(QeDbStubFlags::kBeingLoaded);
  reading->setFileOffset(readingOffset);
  loader.endMTLoad();
  qedbSetCurrentController(db.get(), nullptr);
  QeDs::dropStore(db.get());
}

namespace
{
// The objects every drawing has, as the database names them.
struct RootKind
{
  const char* what;
  QeDbObjectId (*id)(QeDbDatabase*);
  const char* tableClass;  // made again under its own handle, said so
};
const RootKind kRootKinds[] = {
  {"named objects", [](QeDbDatabase* db) { return db->namedObjectsDictionaryId(); }, "AcDbDictionary"},
  {"block table", [](QeDbDatabase* db) { return db->blockTableId(); }, "AcDbBlockTable"},
  {"layer table", [](QeDbDatabase* db) { return db->layerTableId(); }, "AcDbLayerTable"},
  {"text style table", [](QeDbDatabase* db) { return db->textStyleTableId(); }, "AcDbTextStyleTable"},
  {"linetype table", [](QeDbDatabase* db) { return db->linetypeTableId(); }, "AcDbLinetypeTable"},
  {"view table", [](QeDbDatabase* db) { return db->viewTableId(); }, "AcDbViewTable"},
  {"UCS table", [](QeDbDatabase* db) { return db->ucsTableId(); }, "AcDbUCSTable"},
  {"viewport table", [](QeDbDatabase* db) { return db->viewportTableId(); }, "AcDbViewportTable"},
  {"application table", [](QeDbDatabase* db) { return db->regAppTableId(); }, "AcDbRegAppTable"},
  {"dimension style table", [](QeDbDatabase* db) { return db->dimStyleTableId(); }, "AcDbDimStyleTable"},
  {"model space", [](QeDbDatabase* db) { return db->modelSpaceId(); }, nullptr},
  {"paper space", [](QeDbDatabase* db) { return db->paperSpaceId(); }, nullptr},
  {"layer 0", [](QeDbDatabase* db) { return db->layerZeroId(); }, nullptr},
  {"text style", [](QeDbDatabase* db) { return db->dbImpl()->m_header.m_TEXTSTYLE; }, nullptr},
  {"ACAD application", [](QeDbDatabase* db) { return db->regAppAcadId(); }, nullptr},
  {"linetype Continuous", [](QeDbDatabase* db) { return db->continuousLinetypeId(); }, nullptr},
  {"linetype ByLayer", [](QeDbDatabase* db) { return db->byLayerLinetypeId(); }, nullptr},
  {"group dictionary", [](QeDbDatabase* db) { return db->groupDictionaryId(false); }, nullptr},
  {"layout dictionary", [](QeDbDatabase* db) { return db->layoutDictionaryId(false); }, nullptr},
};

template <class Loader>
void recoverLostRoots(const std::string& file, int version, size_t& lost, size_t& kept)
{
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dwgReadFile(dwgCorpusPath(file.c_str()), bytes));
  const IntactObjects intact = readIntact<Loader>(bytes);
  const std::vector<ObjectPlace>& places = intact.places;
  const std::vector<uint8_t>& section = intact.section;
  std::vector<uint64_t> rootHandles;
  std::set<uint64_t> opens;
  // A recover of the whole file with nothing damaged: what it keeps.
  auto recover = [&](QeDbDatabase* db, Lines& report, int64_t flip) {
    QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
    QeDbFilerControllerPtr loader(new QeRxObjectImpl<FlippedObjects<Loader>>(), kQeAdoptRef);
    static_cast<FlippedObjects<Loader>*>(loader.get())->flips.push_back(flip);
    loader->setStream(stream.get());
    loader->setDwgVersion(version, 0);
    report.setFixing(true);
    EXPECT_EQ(dwgErrorCode([&] { qeLoadDwgWithReader(db, loader.get(), version, false, &report, QeString()); }), -1)
      << report.all();
  };
  {
    QeStaticRxObject<TestHost> host;
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    Lines report;
    recover(db.get(), report, -1);
    EXPECT_TRUE(report.has("Total errors found during recover: 0.")) << report.all();
    for (const RootKind& kind : kRootKinds)
      rootHandles.push_back(kind.id(db.get()).handle().value());
    for (const ObjectPlace& place : places)
    {
      QeDbObjectPtr object;
      if (db->objectIdOfHandle(QeDbHandle(place.handle), false).openObject(object) == 0)
        opens.insert(place.handle);
    }
    QeDs::dropStore(db.get());
  }
  for (size_t k = 0; k < std::size(kRootKinds); ++k)
  {
    const RootKind& kind = kRootKinds[k];
    SCOPED_TRACE(kind.what);
    const auto place = std::find_if(places.begin(), places.end(),
                                    [&](const ObjectPlace& p) { return p.handle == rootHandles[k]; });
    ASSERT_NE(place, places.end());
    QeStaticRxObject<TestHost> host;
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    Lines report;
    recover(db.get(), report, middleOfData(section, place->offset));
    char handle[32];
    std::snprintf(handle, sizeof handle, "(%llX) has invalid data", static_cast<unsigned long long>(rootHandles[k]));
    EXPECT_TRUE(report.has(handle)) << report.all();
    // The root is there again, where the drawing looks for it.
    QeDbObjectPtr root;
    EXPECT_EQ(kind.id(db.get()).openObject(root), 0) << report.all();
    if (kind.tableClass)
    {
      EXPECT_TRUE(root && root->classDescriptor()->className() == QeString::fromUtf8(kind.tableClass));
      EXPECT_TRUE(report.has(std::string("Root object ") + kind.tableClass + " |  | Created")) << report.all();
      EXPECT_EQ(kind.id(db.get()).handle().value(), rootHandles[k]);
    }
    // The other objects are there, or said to be gone.
    for (const uint64_t other : opens)
    {
      if (other == rootHandles[k])
        continue;
      QeDbObjectPtr object;
      if (db->objectIdOfHandle(QeDbHandle(other), false).openObject(object) == 0)
      {
        ++kept;
        continue;
      }
      ++lost;
      std::snprintf(handle, sizeof handle, "(%llX)", static_cast<unsigned long long>(other));
      EXPECT_TRUE(report.has(handle)) << "lost without a word: " << handle;
    }
    QeDs::dropStore(db.get());
  }
}
} // namespace

TEST_F(DwgR18Loader, RootObjectsLostInARecoverAreMadeAgain)
{
  // A byte flipped in one of the objects every drawing has: the recover
  // removes it, makes it again where the drawing looks for it, and keeps
  // the rest.
  if (!pagedCorpusPresent())
    GTEST_SKIP() << "corpus drawing missing";
  size_t lost = 0, kept = 0;
  forEachPagedDrawing([&](auto loader, const Sample& d) {
    recoverLostRoots<typename decltype(loader)::type>(d.file, d.version, lost, kept);
  });
  EXPECT_EQ(lost, 0u) << "of " << lost + kept;
  EXPECT_GT(kept, 0u);
}

TEST_F(DwgR18Loader, DamagedObjectPagesAreRecoveredObjectByObject)
{
  // Copies of the drawings with a byte flipped inside the stored data of
  // an objects page: the page fails its sums, yet a recover decodes it and
  // drops what the damage reached, where an ordinary load needs recovery.
  // A copy whose damage reached an object the drawing cannot do without
  // fails with that object named, never with "needs recovery".
  int recovered = 0;
  for (const Sample& sample : kR18ContainerDrawings)
  {
    SCOPED_TRACE(sample.file);
    Loaded intact;
    if (!intact.load(sample.file, sample.version))
      GTEST_SKIP() << "corpus drawing missing";
    auto* loader = dynamic_cast<QeDwgR18FileLoader*>(intact.loader.get());
    ASSERT_NE(loader, nullptr);
    QeDwgR18FileSectionPtr objects = loader->findSection(QeString(u"AcDb:AcDbObjects"));
    ASSERT_TRUE(objects);
    const auto& pages = objects->pages();
    for (size_t i = 0; i < pages.size(); i += std::max<size_t>(1, pages.size() / 4))
    {
      if (pages[i].pageId <= 0 || size_t(pages[i].pageId) >= loader->pageMap().size())
        continue;
      SCOPED_TRACE(testing::Message() << "page " << i);
      std::vector<uint8_t> bytes = intact.bytes;
      bytes[loader->pageMap()[size_t(pages[i].pageId)].offset + 32 + pages[i].storedSize / 2] ^= 0x5A;
      Lines report;
      const int code = ordinaryThenRecover(bytes, sample.version, report);
      EXPECT_NE(code, 169) << report.all();
      if (code != -1)
        continue;
      // A flip in what no object uses costs nothing.
      if (report.has("Total errors found during recover: 0."))
        continue;
      ++recovered;
      EXPECT_TRUE(report.has("has invalid data |  | Removed") || report.has("has invalid size")) << report.all();
    }
  }
  EXPECT_GE(recovered, 10);
}

TEST_F(DwgR18Loader, ARecoverReadsOnThroughAMapWhoseChecksumFails)
{
  // Bytes flipped in the stored page map or section map: an ordinary load
  // needs recovery; a recover decodes the map as it stands and either reads
  // the drawing with the damage said, every data page then naming the
  // section and place the map gives it, or, where the decoded map does not
  // hold together or lost a required section, says so and fails with
  // "Recovery failed".
  int recovered = 0;
  for (const Sample& sample : kR18ContainerDrawings)
  {
    SCOPED_TRACE(sample.file);
    Loaded intact;
    if (!intact.load(sample.file, sample.version))
      GTEST_SKIP() << "corpus drawing missing";
    auto* loader = dynamic_cast<QeDwgR18FileLoader*>(intact.loader.get());
    ASSERT_NE(loader, nullptr);
    const struct
    {
      const char* name;
      uint64_t offset;
    } kMaps[] = {
      {"page map", loader->fileHeader().pageMapOffset},
      {"section map", loader->pageMap()[loader->fileHeader().sectionMapId].offset},
    };
    for (const auto& map : kMaps)
    {
      const uint32_t stored = qeDwgLe32(intact.bytes.data() + map.offset + 8);
      for (uint32_t at = 0; at < stored; at += std::max<uint32_t>(1, stored / 6))
      {
        SCOPED_TRACE(testing::Message() << map.name << " byte " << at);
        std::vector<uint8_t> bytes = intact.bytes;
        bytes[map.offset + 20 + at] ^= 0x5A;
        Lines report;
        const int code = ordinaryThenRecover(bytes, sample.version, report);
        // Said whether or not the drawing can be read.
        EXPECT_TRUE(report.has(std::string("CRC does not match in ") + map.name)) << report.all();
        if (code != -1)
        {
          // A map that does not hold together, or a section it lost, ends
          // the recover, saying which.
          EXPECT_EQ(code, 170) << report.all();
          EXPECT_TRUE(report.has("\" has invalid data |  | Failed")) << report.all();
          continue;
        }
        ++recovered;
      }
    }
  }
  EXPECT_GE(recovered, 1);
}
