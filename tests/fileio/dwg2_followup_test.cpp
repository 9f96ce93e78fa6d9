// What the load driver does after the objects are read: the summary
// information of R2000-and-older drawings, the audit of a recover; and the
// reference kinds the DWG streams report.

#include "DwgLoadSupport.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSummaryInfo.h"
#include "fileio/dwg/QeDwgBitStream.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgFileStream.h"
#include "fileio/dwg/QeDwgLoadDriver.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Message texts are their numbers, so a test can tell which was written.
class NumberingHost : public DwgTestHost
{
public:
  QeString formatMessageV(int code, va_list) override { return QeString::fromUtf8(std::to_string(code)); }
};

class RecordingAudit : public QeAuditInfo
{
public:
  void printInfo(const QeString& text) override { infos.push_back(text.toUtf8()); }
  std::vector<std::string> infos;
};

class Dwg2Followup : public DwgLoadTest
{
protected:
  QeDbDatabasePtr load(const std::string& file, QeAuditInfo* audit = nullptr)
  {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    if (bytes.empty())
      return QeDbDatabasePtr();
    QeDbDatabasePtr db(new QeDbDatabase(&numberingHost), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    const int code = dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), false, audit); });
    EXPECT_EQ(code, 0) << file;
    return code == 0 ? db : QeDbDatabasePtr();
  }

  static bool hasNamedEntry(QeDbDatabase* db, const char16_t* name)
  {
    QeDbObjectPtr object;
    if (db->namedObjectsDictionaryId().openObject(object, QeDb::kForRead) != 0)
      return false;
    auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
    return dictionary && !dictionary->getIdAt(QeString(name)).isNull();
  }

  QeStaticRxObject<NumberingHost> numberingHost;
};

// The DWGPROPS record of an old drawing becomes its summary information
// during the load itself, from DWG and DXF alike; newer drawings keep the
// summary they carry.
TEST_F(Dwg2Followup, OldDrawingsGetSummaryInformationOnLoad)
{
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1015_ascii.dxf", "sample_AC1015_binary.dxf",
                           "sample_2000.dwg", "sample_2000_ascii.dxf"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    EXPECT_FALSE(hasNamedEntry(db.get(), u"DWGPROPS"));
    QeDbDatabaseSummaryInfoPtr info = summaryInfoCopy(db.get());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->getLastSavedBy().isEmpty());
    // A second read finds nothing left to move and keeps what is there.
    const QeString savedBy = info->getLastSavedBy();
    EXPECT_EQ(dwgResultOf([&] { readDwgPropsXrecord(db.get()); }), 0);
    EXPECT_EQ(summaryInfoCopy(db.get())->getLastSavedBy(), savedBy);
  }
  // The DWG and its DXF twin agree.
  QeDbDatabasePtr dwg = load("sample_AC1015.dwg");
  QeDbDatabasePtr dxf = load("sample_AC1015_ascii.dxf");
  if (dwg && dxf) {
    EXPECT_EQ(summaryInfoCopy(dwg.get())->getLastSavedBy(), summaryInfoCopy(dxf.get())->getLastSavedBy());
  }
}

// A recover writes message 732 and then audits the database (the header
// counts as an audited object); a plain load audits nothing.
TEST_F(Dwg2Followup, RecoverAuditsAfterReading)
{
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1014.dwg", "sample_AC1018.dwg", "sample_AC1024.dwg",
                           "sample_AC1015_ascii.dxf"})
  {
    SCOPED_TRACE(file);
    RecordingAudit audit;
    audit.setFixing(true);
    QeDbDatabasePtr db = load(file, &audit);
    if (!db)
      continue;
    // Once, after what the readers reported while reading.
    EXPECT_EQ(std::count(audit.infos.begin(), audit.infos.end(), "732"), 1);
    // Audited objects stay readable and the drawing stays whole.
    EXPECT_FALSE(db->blockTableId().isNull());
    EXPECT_FALSE(hasNamedEntry(db.get(), u"DWGPROPS"));
  }
}

TEST_F(Dwg2Followup, AuditOfDatabaseNeedsAuditInformation)
{
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db)
    return;
  EXPECT_EQ(dwgResultOf([&] { qeAuditDatabase(db.get(), nullptr); }), 20);
  // A plot style name setting without its style: a check finds it and
  // leaves it, a repair sets it back to by-layer.
  QeDbDatabaseImpl* impl = db->dbImpl();
  impl->m_header.m_CEPSNTYPE = 3;
  impl->m_header.m_CEPSNID = QeDbObjectId();
  RecordingAudit check;
  check.setFixing(false);
  EXPECT_EQ(dwgResultOf([&] { qeAuditDatabase(db.get(), &check); }), 0);
  EXPECT_GE(check.errorsFound(), 1);
  EXPECT_EQ(impl->m_header.m_CEPSNTYPE, 3);
  RecordingAudit repair;
  repair.setFixing(true);
  EXPECT_EQ(dwgResultOf([&] { qeAuditDatabase(db.get(), &repair); }), 0);
  EXPECT_GE(repair.errorsFound(), 1);
  EXPECT_EQ(impl->m_header.m_CEPSNTYPE, 0);
  // Nothing is left to repair.
  RecordingAudit again;
  again.setFixing(true);
  EXPECT_EQ(dwgResultOf([&] { qeAuditDatabase(db.get(), &again); }), 0);
  EXPECT_EQ(impl->m_header.m_CEPSNTYPE, 0);
}

// Records the kinds a stream reports instead of queueing them.
template <class Base>
class KindRecorder : public Base
{
public:
  void addReference(const QeDbObjectId& id, int kind) override { kinds.push_back(kind); }
  std::vector<int> kinds;
};

std::pair<std::vector<uint8_t>, uint64_t> handleBits(uint8_t code, uint64_t value)
{
  std::vector<uint8_t> bytes;
  QeDwgBitStream writer;
  writer.attachForWriting(bytes);
  writer.wrH(code, value);
  const uint64_t bits = writer.tell();
  writer.detachBuffer();
  return {bytes, bits};
}

// A stream of absolute handles reports the kind of the code it read (a soft
// owner as 2); the streams of an object report the kind their reader asked
// for: soft owners as 2, hard owners as 3 and hard pointers as 1.
TEST_F(Dwg2Followup, ReferenceKindsReported)
{
  QeDbDatabasePtr db = dwgNewDatabase();
  db->objectIdOfHandle(QeDbHandle(0x21), true);
  QeDwgFileLoaderPtr loader = QeRxObjectImpl<QeDwgFileLoader>::createObject();
  loader->setDwgVersion(23, 6);
  loader->QeDbFilerController::setDatabase(db.get());

  enum Read
  {
    kSoftOwner,
    kHardOwner,
    kHardPointer
  };
  const struct
  {
    Read read;
    uint8_t code;
    int flatKind;
    int splitKind;
  } kCases[] = {
    {kSoftOwner, 2, 2, 2},  {kHardOwner, 3, 3, 3},  {kHardPointer, 5, 1, 1},
    {kSoftOwner, 3, 3, 2},  {kHardOwner, 4, 0, 3},  {kHardPointer, 2, 2, 1},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << int(c.read) << " code " << int(c.code));
    const auto [bytes, bits] = handleBits(c.code, 0x21);
    auto readOne = [&](QeDwgFileStream& stream) {
      const QeDbObjectId id = c.read == kSoftOwner   ? stream.rdSoftOwnershipId()
                              : c.read == kHardOwner ? stream.rdHardOwnershipId()
                                                     : stream.rdHardPointerId();
      EXPECT_EQ(id.handle().value(), 0x21u);
    };
    QeStaticRxObject<KindRecorder<QeDwgFileStream>> flat;
    flat.attachBits(bytes.data(), bits, loader.get());
    readOne(flat);
    EXPECT_EQ(flat.kinds, std::vector<int>{c.flatKind});

    QeStaticRxObject<KindRecorder<QeDwgFileSplitStream>> split;
    split.setSeparateHandles(false);
    split.attachBits(bytes.data(), bits, loader.get());
    split.setObjectId(db->objectIdOfHandle(QeDbHandle(0x21), false));
    readOne(split);
    EXPECT_EQ(split.kinds, std::vector<int>{c.splitKind});
  }
  qedbSetCurrentController(db.get(), nullptr);
}
}  // namespace
