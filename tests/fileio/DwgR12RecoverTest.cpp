// Recover mode of release 12 drawings over small files assembled byte by
// byte here: a damaged file header, broken and doubled entity records,
// references past a table and a failing table record are each reported and
// the rest of the drawing is loaded; a drawing cut anywhere fails or loads
// cleanly.
#include "RecoverReport.h"

#include "database/core/QeDbAuditInfo.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "fileio/dwg/r12/QeDwgR12Recover.h"
#include "tests/LongSweeps.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace
{
void put16(std::vector<uint8_t>& d, int value)
{
  d.push_back(uint8_t(value));
  d.push_back(uint8_t(value >> 8));
}
void put32(std::vector<uint8_t>& d, int64_t value)
{
  for (int i = 0; i < 4; ++i)
    d.push_back(uint8_t(value >> (8 * i)));
}
void putDouble(std::vector<uint8_t>& d, double value)
{
  uint8_t b[8];
  std::memcpy(b, &value, 8);
  d.insert(d.end(), b, b + 8);
}
void putName(std::vector<uint8_t>& d, const char* text, size_t width)
{
  const size_t n = std::min(std::strlen(text), width);
  d.insert(d.end(), text, text + n);
  d.resize(d.size() + width - n, 0);
}
void set16(std::vector<uint8_t>& d, size_t at, int value)
{
  d[at] = uint8_t(value);
  d[at + 1] = uint8_t(value >> 8);
}
void set32(std::vector<uint8_t>& d, size_t at, int64_t value)
{
  for (int i = 0; i < 4; ++i)
    d[at + i] = uint8_t(value >> (8 * i));
}
void setDouble(std::vector<uint8_t>& d, size_t at, double value) { std::memcpy(&d[at], &value, 8); }
int get16(const std::vector<uint8_t>& d, size_t at) { return d[at] | d[at + 1] << 8; }

// One entity record: header, handle, type data, and the check value of
// "AC1007" and later.
struct Entity
{
  int type = 1;
  int layer = 0;
  std::vector<uint8_t> data;
  uint64_t handle = 0;
  int flags = 0;
  int mask = 0;
};

Entity line(double x0, double y0, double x1, double y1, int layer = 0)
{
  Entity e;
  for (double v : {x0, y0, 0.0, x1, y1, 0.0})
    putDouble(e.data, v);
  e.layer = layer;
  return e;
}

Entity insert(int blockIndex, double x, double y)
{
  Entity e;
  e.type = 14;
  put16(e.data, blockIndex);
  putDouble(e.data, x);
  putDouble(e.data, y);
  return e;
}

Entity blockEntity(int type)
{
  Entity e;
  e.type = type;
  if (type == 12)
  {
    putDouble(e.data, 0.0);
    putDouble(e.data, 0.0);
  }
  return e;
}

const std::vector<uint8_t> kSecondHeaderMarker(QeDwgR12Recover::kSecondHeaderMarker,
                                               QeDwgR12Recover::kSecondHeaderMarker + 64);

// A small drawing: LTYPE "CONTINUOUS", LAYER "0" and "WALLS", STYLE
// "STANDARD", BLOCK "B1" holding a LINE, and in model space a LINE, an
// INSERT of B1 and a LINE on WALLS. "AC1009" files (version 16) also get
// the entity-section markers and, when asked, a second header.
struct R12File
{
  int version = 16;
  std::vector<Entity> entities = {line(0, 0, 1, 1), insert(0, 5, 5), line(2, 2, 3, 3, 1)};
  std::vector<std::string> dimStyles;
  std::vector<int> dimStyleColors;
  int dimStyleIndex = -1;
  uint64_t handseed = 0;
  bool secondHeader = false;

  // Filled by build().
  std::vector<uint8_t> bytes;
  std::vector<size_t> entityAt;
  size_t entityStart = 0;
  size_t entityEnd = 0;
  size_t secondHeaderAt = 0;
  std::map<size_t, size_t> tableAt;  // by descriptor offset

  bool checked() const { return version > 13; }
  size_t headerEnd() const { return version > 13 ? 0x6BD : 0x512; }

  std::vector<uint8_t> record(const Entity& e) const
  {
    std::vector<uint8_t> r;
    r.push_back(uint8_t(e.type));
    r.push_back(uint8_t(e.flags | (e.handle ? 0x20 : 0)));
    put16(r, 0);
    put16(r, e.layer);
    put16(r, e.mask);
    if (e.handle)
    {
      r.push_back(8);
      for (int i = 7; i >= 0; --i)
        r.push_back(uint8_t(e.handle >> (8 * i)));
    }
    r.insert(r.end(), e.data.begin(), e.data.end());
    set16(r, 2, int(r.size() + (checked() ? 2 : 0)));
    if (checked())
      put16(r, qeDwgCrc16(kQeDwgCrc16Seed, r.data(), r.size()));
    return r;
  }

  void recordCommon(std::vector<uint8_t>& d, const char* name) const
  {
    d.push_back(0);
    putName(d, name, 32);
    if (version > 13)
      put16(d, 0);
  }

  // Writes a table section and its descriptor at `descriptor`.
  void table(size_t descriptor, const std::vector<std::vector<uint8_t>>& records)
  {
    tableAt[descriptor] = bytes.size();
    set16(bytes, descriptor, records.empty() ? 0 : int(records.front().size()));
    set32(bytes, descriptor + 2, int64_t(records.size()));
    set32(bytes, descriptor + 6, records.empty() ? 0 : int64_t(bytes.size()));
    for (const std::vector<uint8_t>& r : records)
      bytes.insert(bytes.end(), r.begin(), r.end());
  }

  const std::vector<uint8_t>& build()
  {
    bytes.assign(headerEnd(), 0);
    std::memcpy(bytes.data(), version > 13 ? "AC1009" : "AC1006", 6);
    set16(bytes, 0x11, version > 13 ? 205 : 160);
    setDouble(bytes, 0xE0, 10.0);  // VIEWSIZE
    set16(bytes, 0x31B, 256);      // CECOLOR
    set16(bytes, 0x31D, 32767);    // CELTYPE
    set16(bytes, 0x510, -1);       // UCSNAME
    if (version > 13)
    {
      set16(bytes, 0x52C, dimStyleIndex);
      set16(bytes, 0x62F, -1);  // PUCSNAME
      set16(bytes, 0x6BB, 1);   // VISRETAIN
    }
    if (handseed)
    {
      set16(bytes, 0x4EC, 1);
      for (int i = 0; i < 8; ++i)
        bytes[0x4EE + i] = uint8_t(handseed >> (8 * (7 - i)));
    }
    put16(bytes, 0);  // the header check, once the locations are in

    std::vector<uint8_t> ltype;
    recordCommon(ltype, "CONTINUOUS");
    putName(ltype, "Solid line", 48);
    ltype.push_back('A');
    ltype.push_back(0);
    putDouble(ltype, 0.0);
    ltype.resize(ltype.size() + 12 * 8, 0);
    table(0x4A, {ltype});

    std::vector<std::vector<uint8_t>> layers;
    for (const char* name : {"0", "WALLS"})
    {
      std::vector<uint8_t> r;
      recordCommon(r, name);
      put16(r, 7);
      put16(r, 0);
      if (version > 13)
        put16(r, 0);
      layers.push_back(r);
    }
    table(0x36, layers);

    std::vector<uint8_t> style;
    recordCommon(style, "STANDARD");
    for (double v : {0.0, 1.0, 0.0})
      putDouble(style, v);
    style.push_back(0);
    putDouble(style, 0.2);
    putName(style, "txt", 64);
    putName(style, "", 64);
    table(0x40, {style});

    std::vector<uint8_t> block;
    recordCommon(block, "B1");
    put32(block, 0);
    table(0x2C, {block});

    if (version > 13)
    {
      std::vector<std::vector<uint8_t>> styles;
      for (size_t i = 0; i < dimStyles.size(); ++i)
      {
        std::vector<uint8_t> r;
        recordCommon(r, dimStyles[i].c_str());
        for (double v : {1.0, 0.18, 0.0625, 0.38, 0.18, 0.0, 0.0, 0.0, 0.0, 0.18, 0.09, 0.0, 25.4, 1.0, 0.0})
          putDouble(r, v);
        r.resize(r.size() + 6 + 4 + 4, 0);
        putName(r, "", 16);
        putName(r, "", 16);
        for (int k = 0; k < 3; ++k)
          putName(r, "", 33);
        for (int k = 0; k < 3; ++k)
          put16(r, i < dimStyleColors.size() ? dimStyleColors[i] : 0);
        putDouble(r, 1.0);
        putDouble(r, 0.09);
        styles.push_back(r);
      }
      table(0x522, styles);
    }

    if (version > 13)
      bytes.insert(bytes.end(), QeDwgR12Recover::kEntityStartMarker, QeDwgR12Recover::kEntityStartMarker + 16);
    entityStart = bytes.size();
    entityAt.clear();
    for (const Entity& e : entities)
    {
      entityAt.push_back(bytes.size());
      const std::vector<uint8_t> r = record(e);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    bytes.push_back(0xFF);
    entityEnd = bytes.size();
    if (version > 13)
      bytes.insert(bytes.end(), QeDwgR12Recover::kEntityEndMarker, QeDwgR12Recover::kEntityEndMarker + 32);

    const size_t blockStart = bytes.size();
    for (const Entity& e : {blockEntity(12), line(0, 0, 0, 1), blockEntity(13)})
    {
      const std::vector<uint8_t> r = record(e);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    set32(bytes, 0x14, int64_t(entityStart));
    set32(bytes, 0x18, int64_t(entityEnd));
    set32(bytes, 0x1C, int64_t(blockStart));
    set32(bytes, 0x20, int64_t(bytes.size() - blockStart));
    // The header check runs over everything before it.
    set16(bytes, headerEnd(), qeDwgCrc16(0, bytes.data(), headerEnd()) ^ 0x6718);

    if (secondHeader)
    {
      bytes.insert(bytes.end(), kSecondHeaderMarker.begin(), kSecondHeaderMarker.end());
      secondHeaderAt = bytes.size();
      put16(bytes, 0);
      put16(bytes, 0);
      put32(bytes, int64_t(entityStart));
      put32(bytes, int64_t(entityEnd));
      put32(bytes, int64_t(blockStart));
      put32(bytes, 0);
      put16(bytes, handseed ? 1 : 0);
      for (int i = 7; i >= 0; --i)
        bytes.push_back(uint8_t(handseed >> (8 * i)));
      // Second-header numbers of BLOCK, LAYER, STYLE, LTYPE and DIMSTYLE.
      const std::pair<int, size_t> kEntries[] = {{1, 0x2C}, {2, 0x36}, {3, 0x40}, {5, 0x4A}, {10, 0x522}};
      put16(bytes, 5);
      for (const auto& [number, descriptor] : kEntries)
      {
        put16(bytes, number);
        put16(bytes, get16(bytes, descriptor));
        put16(bytes, get16(bytes, descriptor + 2));
        bytes.insert(bytes.end(), bytes.begin() + long(descriptor + 6), bytes.begin() + long(descriptor + 10));
      }
    }
    return bytes;
  }
};

struct Loaded
{
  QeDbDatabasePtr db;
  Lines report;
  int code = 0;

  // Class names of the entities of model space (or of a block), in order.
  std::vector<std::string> entities(const QeDbObjectId& blockId) const
  {
    std::vector<std::string> names;
    QeDbObjectPtr object;
    if (blockId.openObject(object) != 0)
      return names;
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(object.get());
    if (!block)
      return names;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step())
      if (QeDbObjectPtr entity = it->entity())
        names.push_back(entity->classDescriptor()->className().toUtf8());
    return names;
  }
  std::vector<std::string> modelSpace() const { return entities(db->modelSpaceId()); }
  QeDbObjectId blockNamed(const char16_t* name) const
  {
    QeDbObjectPtr object;
    if (db->blockTableId().openObject(object) != 0)
      return QeDbObjectId();
    auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
    return table ? table->getIdAt(QeString(name)) : QeDbObjectId();
  }
  std::string findings() const
  {
    std::string text;
    // What the audit after the load finds is not the reader's.
    for (const std::string& l : report.lines)
    {
      if (l == "Audit recovered Database.")
        break;
      if (l.find(" | ") != std::string::npos)
        text += l + "\n";
    }
    return text;
  }
};

// The bytes of a file, where reading a range fails as on a bad disk.
class UnreadableRange : public QeStreamBuf
{
public:
  std::vector<uint8_t> bytes;
  size_t from = 0;
  size_t to = 0;

  bool atEnd() override { return m_at >= bytes.size(); }
  uint64_t tell() override { return m_at; }
  uint64_t length() override { return bytes.size(); }
  uint64_t seek(int64_t offset, int origin) override
  {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_at) : int64_t(bytes.size());
    if (base + offset < 0 || uint64_t(base + offset) > bytes.size())
      throw QeError(eQeEndOfFile);
    m_at = uint64_t(base + offset);
    return m_at;
  }
  uint8_t readByte() override
  {
    uint8_t b = 0;
    readBytes(&b, 1);
    return b;
  }
  void readBytes(void* buffer, uint64_t count) override
  {
    if (count > bytes.size() - m_at)
      throw QeError(eQeEndOfFile);
    if (m_at < to && m_at + count > from)
      throw QeError(QeString(u"Read error"));
    std::memcpy(buffer, bytes.data() + m_at, count);
    m_at += count;
  }

private:
  uint64_t m_at = 0;
};

const std::vector<std::string> kIntactModelSpace = {"AcDbLine", "AcDbBlockReference", "AcDbLine"};
} // namespace

class DwgR12Recover : public DwgLoadTest
{
public:
  static TextHost& textHost()
  {
    static QeStaticRxObject<TextHost> host;
    return host;
  }

  static void load(const std::vector<uint8_t>& bytes, Loaded& out, bool recover)
  {
    out.db = QeDbDatabasePtr(new QeDbDatabase(&textHost()), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    out.report.setFixing(true);
    out.code = dwgResultOf([&] { qedbReadDrawing(out.db.get(), stream.get(), false, recover ? &out.report : nullptr); });
  }

  // The drawing as the engine writes it; empty when writing fails.
  static std::vector<uint8_t> written(QeDbDatabase* db)
  {
    QeMemoryStreamPtr stream = QeMemoryStream::createNew();
    if (dwgResultOf([&] { qeWriteR12Dwg(db, stream.get()); }) != 0)
      return {};
    std::vector<uint8_t> bytes(size_t(stream->length()));
    stream->seek(0, 0);
    if (!bytes.empty())
      stream->readBytes(bytes.data(), bytes.size());
    return bytes;
  }

  // The release-12 drawing of the corpus as the engine writes it, with
  // `seed` as its stored handle seed when not 0; empty without the corpus.
  static std::vector<uint8_t> corpusDrawingAsWritten(uint64_t seed = 0)
  {
    const std::vector<uint8_t> dxf = dwgCorpusFile("drawings/sample_R12_ascii.dxf");
    if (dxf.empty())
      return {};
    Loaded source;
    load(dxf, source, false);
    EXPECT_EQ(source.code, 0);
    if (seed)
      source.db->setStoredHandseed(QeDbHandle(seed));
    std::vector<uint8_t> bytes = written(source.db.get());
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }

  static QeString recordName(const QeDbObjectId& id)
  {
    QeDbObjectPtr object;
    if (id.openObject(object) != 0)
      return QeString();
    auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
    return record ? record->getName() : QeString();
  }
};

// An intact drawing reads the same both ways; in recover it gives only the
// start and summary lines. The driver picks the R12 recover reader.
TEST_F(DwgR12Recover, IntactDrawingLoadsBothWaysWithoutFindings)
{
  for (int version : {13, 16})
  {
    SCOPED_TRACE(version);
    R12File file;
    file.version = version;
    const std::vector<uint8_t>& bytes = file.build();

    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get(), true);
    EXPECT_NE(dynamic_cast<QeDwgR12Recover*>(reader.get()), nullptr);
    EXPECT_EQ(dwgResultOf([&] { reader->setAuditInfo(nullptr); }), 20);

    Loaded plain, recovered;
    load(bytes, plain, false);
    load(bytes, recovered, true);
    ASSERT_EQ(plain.code, 0);
    ASSERT_EQ(recovered.code, 0) << recovered.report.all();
    EXPECT_EQ(recovered.report.lines.front(), "Recover .dwg file.");
    EXPECT_TRUE(recovered.report.has("Total errors found during recover: 0.")) << recovered.report.all();
    EXPECT_EQ(recovered.findings(), "");
    EXPECT_EQ(plain.modelSpace(), kIntactModelSpace);
    EXPECT_EQ(recovered.modelSpace(), kIntactModelSpace);
  }
}

// A header that points outside the file: reported, and the entity section
// is found again from the second header or from its markers; "AC1006"
// files have neither, and keep their tables and blocks.
TEST_F(DwgR12Recover, DamagedHeaderIsCompletedFromSecondHeaderOrMarkers)
{
  enum SecondHeader
  {
    kNone,
    kWhole,
    kCutInEntries
  };
  struct Case
  {
    const char* name;
    int version;
    int64_t entityStart;  // written over the header's
    SecondHeader second;
    bool expect790;
    bool expectEntities;
  };
  const Case cases[] = {
    {"second header fills the locations", 16, 0, kWhole, false, true},
    {"cut second header, markers give the entity section", 16, 0, kCutInEntries, true, true},
    {"no second header, markers give the entity section", 16, 0x7FFFFF, kNone, false, true},
    {"AC1006 has neither", 13, 0, kNone, false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    R12File file;
    file.version = c.version;
    file.secondHeader = c.second != kNone;
    file.handseed = 0x400;
    std::vector<uint8_t> bytes = file.build();
    set32(bytes, 0x14, c.entityStart);
    if (c.second == kWhole)
      set16(bytes, 0x4EC, 0);  // the handle seed lost as well
    if (c.second == kCutInEntries)
    {
      // Entity start and end lost there too, and the file ends in the
      // second of its table entries.
      set32(bytes, file.secondHeaderAt + 4, 0);
      set32(bytes, file.secondHeaderAt + 8, 0);
      bytes.resize(file.secondHeaderAt + 32 + 12 + 5);
    }
    Loaded out;
    load(bytes, out, true);
    ASSERT_EQ(out.code, 0) << out.report.all();
    EXPECT_TRUE(out.report.has("File header has errors |  | Skip")) << out.report.all();
    EXPECT_EQ(out.report.has("Second file header has errors |  | Skip"), c.expect790) << out.report.all();
    EXPECT_EQ(out.modelSpace(), c.expectEntities ? kIntactModelSpace : std::vector<std::string>{})
      << out.report.all();
    EXPECT_EQ(out.entities(out.blockNamed(u"B1")), std::vector<std::string>{"AcDbLine"});
    if (c.second == kWhole) {
      EXPECT_EQ(out.db->storedHandseed(), QeDbHandle(0x400));
    }
  }
}

// Entity records that cannot be read are reported and stepped over: by
// their length when it is known, else by a scan for the next record whose
// check value holds; "AC1006" records carry none, so the list ends there.
// A wrong check value alone is reported and the entity kept.
TEST_F(DwgR12Recover, BrokenEntitiesAreReportedAndTheRestLoaded)
{
  enum Damage
  {
    kLengthZero,
    kDataTooShort,
    kCheckValue
  };
  struct Case
  {
    const char* name;
    int version;
    Damage damage;
    const char* report;
    std::vector<std::string> modelSpace;
  };
  const Case cases[] = {
    {"length 0 scanned past", 16, kLengthZero, "Load entity AcDbLine on address", {"AcDbBlockReference", "AcDbLine"}},
    {"length 0 ends an AC1006 list", 13, kLengthZero, "Load entity AcDbLine on address", {}},
    {"short data stepped over by its length", 16, kDataTooShort, "Load entity AcDbLine on address",
     {"AcDbBlockReference", "AcDbLine"}},
    {"wrong check value kept", 16, kCheckValue, "CRC does not match in Object |  | ", kIntactModelSpace},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    R12File file;
    file.version = c.version;
    if (c.damage == kDataTooShort)
      file.entities.front().data.resize(10);
    std::vector<uint8_t> bytes = file.build();
    const size_t first = file.entityAt.front();
    if (c.damage == kLengthZero)
      set16(bytes, first + 2, 0);
    if (c.damage == kCheckValue)
      bytes[file.entityAt[1] - 1] ^= 0x5A;
    Loaded out;
    load(bytes, out, true);
    ASSERT_EQ(out.code, 0) << out.report.all();
    EXPECT_TRUE(out.report.has(c.report)) << out.report.all();
    if (c.damage != kCheckValue)
    {
      char address[64];
      std::snprintf(address, sizeof address, "on address %zX error |  | Skip", first);
      EXPECT_TRUE(out.report.has(address)) << out.report.all();
    }
    EXPECT_EQ(out.modelSpace(), c.modelSpace) << out.report.all();
    // The block definition is a list of its own.
    EXPECT_EQ(out.entities(out.blockNamed(u"B1")), std::vector<std::string>{"AcDbLine"});
  }
}

// Two entities under one handle: the second gets a new one and the report
// names both.
TEST_F(DwgR12Recover, DuplicateHandleGetsANewOne)
{
  R12File file;
  file.handseed = 0x3000;
  file.entities[0].handle = 0x2000;
  file.entities[2].handle = 0x2000;
  Loaded out;
  load(file.build(), out, true);
  ASSERT_EQ(out.code, 0) << out.report.all();
  EXPECT_EQ(out.modelSpace(), kIntactModelSpace);
  std::string line;
  for (const std::string& l : out.report.lines)
    if (l.rfind("Duplicate or invalid handle (2000) | ", 0) == 0)
      line = l;
  ASSERT_FALSE(line.empty()) << out.report.all();
  const std::string fresh = line.substr(line.find(" | ") + 3);
  EXPECT_NE(fresh.find(" | "), std::string::npos);
  EXPECT_EQ(fresh.substr(0, fresh.find(" | ")), fresh.substr(fresh.find(" | ") + 3)) << line;
  EXPECT_NE(fresh.substr(0, fresh.find(" | ")), "(2000)");
  // Counted by the recover, not in the audit's counters.
  EXPECT_TRUE(out.report.has("Total errors found during recover: 1.")) << out.report.all();
  EXPECT_EQ(out.report.countersAtSummary, std::make_pair(0, 0));
}

// An INSERT naming block index 40 of a table with one record: a block
// record with the audit name of 40 is made and referenced.
TEST_F(DwgR12Recover, InsertPastTheBlockTableGetsAPlaceholderBlock)
{
  R12File file;
  file.entities[1] = insert(40, 5, 5);
  Loaded out;
  load(file.build(), out, true);
  ASSERT_EQ(out.code, 0) << out.report.all();
  const QeString name = auditGeneratedNumberedName(40, &textHost());
  EXPECT_TRUE(out.report.has("Invalid record index 40 | " + name.toUtf8() + " | " + name.toUtf8()))
    << out.report.all();
  ASSERT_EQ(out.modelSpace(), kIntactModelSpace);
  QeDbObjectPtr space;
  ASSERT_EQ(out.db->modelSpaceId().openObject(space), 0);
  auto* block = dynamic_cast<QeDbBlockTableRecord*>(space.get());
  ASSERT_NE(block, nullptr);
  QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block);
  it->step();
  QeDbObjectPtr entity = it->entity();
  auto* reference = dynamic_cast<QeDbBlockReference*>(entity.get());
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(recordName(reference->blockTableRecord()), name);
}

// A table record that cannot be read keeps its index: the LINE on layer
// index 1 is still on "WALLS". A table section that cannot be read is
// reported and passed over.
TEST_F(DwgR12Recover, FailedTableRecordKeepsItsIndexAndBadSectionIsSkipped)
{
  {
    SCOPED_TRACE("unreadable layer name");
    R12File file;
    const std::vector<uint8_t>& bytes = file.build();
    const size_t layer0 = file.tableAt.at(0x36);
    QeStaticRxObject<UnreadableRange> stream;
    stream.bytes = bytes;
    stream.from = layer0 + 1;
    stream.to = layer0 + 33;
    Loaded out;
    out.db = QeDbDatabasePtr(new QeDbDatabase(&textHost()), kQeAdoptRef);
    out.report.setFixing(true);
    out.code = dwgResultOf([&] { qedbReadDrawing(out.db.get(), &stream, false, &out.report); });
    ASSERT_EQ(out.code, 0) << out.report.all();
    EXPECT_TRUE(out.report.has("AcDbLayerTableRecord record (index = 0) has error: Read error |  | Skip"))
      << out.report.all();
    ASSERT_EQ(out.modelSpace(), kIntactModelSpace);
    QeDbObjectPtr space;
    ASSERT_EQ(out.db->modelSpaceId().openObject(space), 0);
    QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(dynamic_cast<QeDbBlockTableRecord*>(space.get()));
    it->step();
    it->step();
    QeDbObjectPtr last = it->entity();
    auto* line = dynamic_cast<QeDbEntity*>(last.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(recordName(line->layerId()), QeString(u"WALLS"));
  }
  {
    SCOPED_TRACE("linetype records of size 0");
    R12File file;
    std::vector<uint8_t> bytes = file.build();
    set16(bytes, 0x4A, 0);
    Loaded out;
    load(bytes, out, true);
    ASSERT_EQ(out.code, 0) << out.report.all();
    EXPECT_TRUE(out.report.has("Table AcDbLinetypeTableRecord records section has error(s) |  | Skip"))
      << out.report.all();
    EXPECT_EQ(out.modelSpace(), kIntactModelSpace);
  }
}

// A drawing the engine writes itself, as the fuzz entry makes its seed
// (no host): read back in recover with nothing to report.
TEST_F(DwgR12Recover, WrittenDrawingRecoversWithoutFindings)
{
  QeDbDatabasePtr db(new QeDbDatabase(nullptr), kQeAdoptRef);
  db->initializeNew(0);
  {
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setStartPoint(QeGePoint3d(1.0, 2.0, 0.0));
    line->setEndPoint(QeGePoint3d(4.0, 6.0, 0.0));
    qedbblock::appendEntity(dynamic_cast<QeDbBlockTableRecord*>(space.get()), line.get());
  }
  const std::vector<uint8_t> bytes = written(db.get());
  ASSERT_FALSE(bytes.empty());
  Loaded out;
  load(bytes, out, true);
  ASSERT_EQ(out.code, 0) << out.report.all();
  EXPECT_EQ(out.findings(), "");
  EXPECT_EQ(out.modelSpace(), std::vector<std::string>{"AcDbLine"});
}

// A drawing cut at 100 places: an ordinary load fails with an error or
// loads, a recover loads or ends with "Recovery failed."; nothing crashes.
// The drawings: the small ones of this file in both layouts, and a corpus
// drawing as the engine writes it.
TEST_F(DwgR12Recover, TruncatedDrawingFailsCleanly)
{
  std::vector<std::vector<uint8_t>> drawings;
  size_t headerEnd[3] = {};
  for (int version : {13, 16})
  {
    R12File file;
    file.version = version;
    file.secondHeader = version > 13;
    file.handseed = 0x3000;
    file.entities[0].handle = 0x2000;
    headerEnd[drawings.size()] = file.headerEnd();
    drawings.push_back(file.build());
  }
  const std::vector<uint8_t> dxf = dwgCorpusFile("drawings/sample_R12_ascii.dxf");
  if (!dxf.empty())
  {
    Loaded source;
    load(dxf, source, false);
    ASSERT_EQ(source.code, 0);
    drawings.push_back(written(source.db.get()));
    ASSERT_FALSE(drawings.back().empty());
    headerEnd[2] = 0x6BF;
    // Whole, a recover reads what an ordinary load reads.
    Loaded plain, whole;
    load(drawings.back(), plain, false);
    load(drawings.back(), whole, true);
    ASSERT_EQ(plain.code, 0);
    ASSERT_EQ(whole.code, 0) << whole.report.all();
    EXPECT_EQ(whole.findings(), "");
    EXPECT_EQ(whole.modelSpace(), plain.modelSpace());
  }
  for (size_t d = 0; d < drawings.size(); ++d)
  {
    SCOPED_TRACE(d);
    const std::vector<uint8_t>& whole = drawings[d];
    // Every hundredth of the file in a long run, every fourth in the gate.
    const int step = lumetraLongSweeps() ? 1 : 4;
    for (int cut = 0; cut < 100; cut += step)
    {
      const size_t size = whole.size() * size_t(cut) / 100;
      SCOPED_TRACE(size);
      const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(size));
      Loaded plain, recovered;
      load(bytes, plain, false);
      load(bytes, recovered, true);
      if (size < headerEnd[d]) {
        EXPECT_NE(plain.code, 0);
      }
      if (recovered.code != 0 && !recovered.report.lines.empty()) {
        EXPECT_EQ(recovered.report.lines.back(), "Recovery failed.") << recovered.report.all();
      }
    }
  }
}

namespace
{
int32_t get32(const std::vector<uint8_t>& d, size_t at)
{
  return int32_t(uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24);
}

// The record starts of the list in [from, to), as the writer lays them out.
std::vector<size_t> recordsIn(const std::vector<uint8_t>& d, size_t from, size_t to)
{
  std::vector<size_t> at;
  for (size_t p = from; p + 4 <= to;)
  {
    at.push_back(p);
    const int length = (d[p] & 0x7F) == 18 ? 8 : get16(d, p + 2);
    if (length < 4)
      break;
    p += size_t(length);
  }
  return at;
}

std::vector<uint64_t> modelSpaceHandles(QeDbDatabase* db)
{
  std::vector<uint64_t> handles;
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow();
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(dynamic_cast<QeDbBlockTableRecord*>(space.get()));
       !it->done(); it->step())
    handles.push_back(it->objectId().handle());
  return handles;
}

// The description of the error that ends an ordinary load (empty when it loads).
std::string loadError(const std::vector<uint8_t>& bytes, QeDbHostAppServices* host)
{
  QeDbDatabasePtr db(new QeDbDatabase(host), kQeAdoptRef);
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  try
  {
    qedbReadDrawing(db.get(), stream.get());
  }
  catch (const QeError& error)
  {
    return error.description().toUtf8();
  }
  return std::string();
}
} // namespace

// A list ends where its section ends. A record whose type byte is none
// (the end marker 0xFF among them) before that end fails an ordinary load
// with a message naming its place; a recover reports it, scans on to the
// next record and loses no more than that record. The drawing is a corpus
// drawing as the engine writes it, with one type byte changed: the first
// entity of model space, a vertex of a polyline there, the first entity of
// a block.
TEST_F(DwgR12Recover, ARecordThatIsNoneBeforeTheEndOfItsListIsNamed)
{
  const std::vector<uint8_t> intact = corpusDrawingAsWritten();
  if (intact.empty())
    GTEST_SKIP() << "corpus not present";
  Loaded whole;
  load(intact, whole, false);
  ASSERT_EQ(whole.code, 0);
  const std::vector<std::string> modelSpace = whole.modelSpace();

  const size_t entityStart = size_t(get32(intact, 0x14));
  const size_t entityEnd = size_t(get32(intact, 0x18));
  const size_t blockStart = size_t(get32(intact, 0x1C));
  const size_t blockEnd = blockStart + size_t(get32(intact, 0x20) & 0x3FFFFFFF);
  const std::vector<size_t> top = recordsIn(intact, entityStart, entityEnd);
  const std::vector<size_t> inBlocks = recordsIn(intact, blockStart, blockEnd);
  ASSERT_EQ(top.size() > 1 ? top.back() + size_t(get16(intact, top.back() + 2)) : 0, entityEnd);
  size_t vertex = 0;
  for (size_t at : top)
    if (intact[at] == 20 && vertex == 0)
      vertex = at;
  // The first block that holds an entity, and that entity.
  size_t inBlock = 0;
  for (size_t i = 0; i + 1 < inBlocks.size() && inBlock == 0; ++i)
    if (intact[inBlocks[i]] == 12 && intact[inBlocks[i + 1]] != 13)
      inBlock = inBlocks[i + 1];
  ASSERT_NE(vertex, 0u);
  ASSERT_NE(inBlock, 0u);

  struct Place
  {
    const char* name;
    size_t at;
    size_t modelSpaceLeft;  // entities model space keeps in a recover
  };
  const Place places[] = {
    {"first entity of model space", top.front(), modelSpace.size() - 1},
    {"vertex of a polyline", vertex, modelSpace.size()},
    {"first entity of a block", inBlock, modelSpace.size()},
  };
  for (const Place& place : places)
  {
    for (uint8_t typeByte : {uint8_t(0xFF), uint8_t(0x00), uint8_t(99), uint8_t(200)})
    {
      SCOPED_TRACE(std::string(place.name) + " " + std::to_string(typeByte));
      std::vector<uint8_t> bytes = intact;
      bytes[place.at] = typeByte;
      char address[48];
      std::snprintf(address, sizeof address, "%08zX", place.at);
      const std::string error = loadError(bytes, &textHost());
      EXPECT_NE(error.find("Illegal entity type"), std::string::npos) << error;
      EXPECT_NE(error.find(address), std::string::npos) << error;

      Loaded recovered;
      load(bytes, recovered, true);
      ASSERT_EQ(recovered.code, 0) << recovered.report.all();
      std::snprintf(address, sizeof address, "on address %zX error", place.at);
      EXPECT_TRUE(recovered.report.has(address)) << recovered.report.all();
      EXPECT_FALSE(recovered.report.has("Total errors found during recover: 0.")) << recovered.report.all();
      EXPECT_EQ(recovered.modelSpace().size(), place.modelSpaceLeft) << recovered.report.all();
    }
  }

  // The last record of the list has no record after it to go on with: a
  // recover drops what is left of the list and says from where to where.
  for (uint8_t typeByte : {uint8_t(0xFF), uint8_t(0x00)})
  {
    SCOPED_TRACE("last record " + std::to_string(typeByte));
    std::vector<uint8_t> bytes = intact;
    bytes[top.back()] = typeByte;
    Loaded recovered;
    load(bytes, recovered, true);
    ASSERT_EQ(recovered.code, 0) << recovered.report.all();
    char range[96];
    std::snprintf(range, sizeof range, "Entity records from address %zX to the end of their list at %zX", top.back(),
                  entityEnd);
    EXPECT_TRUE(recovered.report.has(range)) << recovered.report.all();
    EXPECT_FALSE(recovered.report.has("Total errors found during recover: 1.")) << recovered.report.all();
  }

  // The marker where only padding follows it up to the list's end ends the
  // list, as ever.
  std::vector<uint8_t> padded = intact;
  std::fill(padded.begin() + long(top.back()), padded.begin() + long(entityEnd), uint8_t(0xFF));
  Loaded cut;
  load(padded, cut, false);
  ASSERT_EQ(cut.code, 0);
  EXPECT_GE(cut.modelSpace().size() + 1, modelSpace.size());
}

// A handle seed at the top of the range leaves no room for the handles
// the load hands out to the tables' records and the standard objects
// before the entities bring theirs: it goes past the largest handle of the
// entities, with a warning naming it, in an ordinary load and a recover.
TEST_F(DwgR12Recover, AHandleSeedThatLeavesNoRoomGoesPastTheEntitiesHandles)
{
  // A seed the header can be told by (far above the drawing's handles).
  constexpr uint64_t kMarker = 0x00C0FFEE12345678u;
  const std::vector<uint8_t> intact = corpusDrawingAsWritten(kMarker);
  if (intact.empty())
    GTEST_SKIP() << "corpus not present";
  size_t seedAt = 0;
  for (size_t i = 0x5E; i + 8 <= intact.size() && i < 0x1000 && seedAt == 0; ++i)
  {
    uint64_t v = 0;
    for (size_t k = 0; k < 8; ++k)
      v = v << 8 | intact[i + k];
    // Objects the writer makes for its own use take handles from it.
    if (v >= kMarker && v < kMarker + 0x100000)
      seedAt = i;
  }
  ASSERT_NE(seedAt, 0u);
  // The header ends where its check value follows it.
  size_t headerEnd = 0;
  for (size_t e = seedAt + 8; e + 2 < intact.size() && e < 0x1000 && headerEnd == 0; ++e)
    if ((qeDwgCrc16(0, intact.data(), e) ^ 0x6718) == get16(intact, e))
      headerEnd = e;
  ASSERT_NE(headerEnd, 0u);
  Loaded plain;
  load(intact, plain, false);
  ASSERT_EQ(plain.code, 0);
  const std::vector<uint64_t> handles = modelSpaceHandles(plain.db.get());
  ASSERT_FALSE(handles.empty());
  const uint64_t largest = *std::max_element(handles.begin(), handles.end());
  ASSERT_LT(largest, kMarker);

  for (uint64_t seed : {UINT64_MAX, UINT64_MAX - 1, uint64_t(0xFFFFFFFFFFFFFFF0u)})
  {
    SCOPED_TRACE(seed);
    std::vector<uint8_t> bytes = intact;
    for (size_t k = 0; k < 8; ++k)
      bytes[seedAt + k] = uint8_t(seed >> (56 - 8 * k));
    set16(bytes, headerEnd, qeDwgCrc16(0, bytes.data(), headerEnd) ^ 0x6718);
    const std::string seedText = QeDbHandle(seed).toString().toUtf8();
    for (bool recover : {false, true})
    {
      SCOPED_TRACE(recover);
      textHost().texts.clear();
      Loaded out;
      load(bytes, out, recover);
      ASSERT_EQ(out.code, 0) << out.report.all();
      EXPECT_EQ(modelSpaceHandles(out.db.get()), handles);
      EXPECT_GT(out.db->storedHandseed().value(), largest);
      EXPECT_LT(out.db->storedHandseed().value(), uint64_t(1) << 32);
      const std::string said = "$HANDSEED " + seedText + " leaves no room for new handles";
      if (recover)
        EXPECT_TRUE(out.report.has(said)) << out.report.all();
      else
        EXPECT_TRUE(std::any_of(textHost().texts.begin(), textHost().texts.end(),
                                [&](const std::string& t) { return t.find(said) != std::string::npos; }));
    }
  }
}
