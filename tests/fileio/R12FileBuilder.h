#pragma once
// Release 12 drawings assembled byte by byte for tests: the file header
// with its section locations and table descriptors, the header variables
// with their check value, fixed-size table sections, and entity records
// with their check values, in the entity, block and extra sections.
//
// Only what a test sets is written; everything else is zero, except the
// few header values a loadable drawing needs (view size, indexes that name
// no record, the code page, the handle seed).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace r12test
{
// CRC-16 with the reflected polynomial 0xA001, as the format checks it.
inline uint16_t crc16(uint16_t crc, const uint8_t* data, size_t size)
{
  for (size_t i = 0; i < size; ++i)
  {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

// Little-endian bytes.
class Bytes
{
public:
  std::vector<uint8_t> data;

  size_t size() const { return data.size(); }
  Bytes& u8(uint8_t v)
  {
    data.push_back(v);
    return *this;
  }
  Bytes& i16(int16_t v) { return raw(uint16_t(v), 2); }
  Bytes& u16(uint16_t v) { return raw(v, 2); }
  Bytes& i32(int32_t v) { return raw(uint32_t(v), 4); }
  Bytes& u32(uint32_t v) { return raw(v, 4); }
  Bytes& f64(double v)
  {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return raw(bits, 8);
  }
  Bytes& point2(double x, double y) { return f64(x).f64(y); }
  Bytes& point3(double x, double y, double z) { return f64(x).f64(y).f64(z); }
  // A fixed-width name field, NUL-padded (cut when longer).
  Bytes& name(const std::string& text, size_t width)
  {
    for (size_t i = 0; i < width; ++i)
      data.push_back(i < text.size() ? uint8_t(text[i]) : 0);
    return *this;
  }
  // An int16 length and the bytes.
  Bytes& str(const std::string& text)
  {
    i16(int16_t(text.size()));
    data.insert(data.end(), text.begin(), text.end());
    return *this;
  }
  Bytes& bytes(const std::vector<uint8_t>& more)
  {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& fill(size_t count, uint8_t value)
  {
    data.insert(data.end(), count, value);
    return *this;
  }

  void put16(size_t at, uint16_t v) { put(at, v, 2); }
  void put32(size_t at, uint32_t v) { put(at, v, 4); }
  void putF64(size_t at, double v)
  {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put(at, bits, 8);
  }

private:
  Bytes& raw(uint64_t v, int n)
  {
    for (int i = 0; i < n; ++i)
      data.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  void put(size_t at, uint64_t v, int n)
  {
    if (data.size() < at + size_t(n))
      data.resize(at + size_t(n), 0);
    for (int i = 0; i < n; ++i)
      data[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
};

// Version texts and the version enum the reader gives them.
inline int versionEnum(const std::string& text)
{
  static const std::map<std::string, int> kEnums = {
    {"AC1001", 8},  {"AC1002", 9},  {"AC1003", 10}, {"AC1004", 11},
    {"AC1005", 12}, {"AC1006", 13}, {"AC1007", 14}, {"AC1008", 15}, {"AC1009", 16},
  };
  auto it = kEnums.find(text);
  return it == kEnums.end() ? 0 : it->second;
}

// Table indexes as the file numbers them.
enum Table
{
  kBlock = 1,
  kLtype = 2,
  kLayer = 3,
  kStyle = 4,
  kView = 5,
  kUcs = 6,
  kVport = 7,
  kAppId = 8,
  kDimStyle = 9,
  kVx = 10
};

// Entity record types.
enum EntityType
{
  kLine = 1,
  kPoint = 2,
  kCircle = 3,
  kText = 7,
  kBlockBegin = 12,
  kBlockEnd = 13,
  kInsert = 14,
  kAttDef = 15,
  kAttrib = 16,
  kSeqEnd = 17,
  kJump = 18,
  kPolyline = 19,
  kVertex = 20
};

// One entity record: the header fields and the data bytes (common entity
// part and type data) that follow them.
struct Entity
{
  uint8_t type = kLine;
  bool erased = false;
  uint8_t flags = 0;
  int16_t layer = 0;
  uint16_t mask = 0;
  uint8_t extraFlags = 0;
  std::vector<uint8_t> xdata;  // written when extraFlags has 0x02
  Bytes data;
  // When set, the stored length (the check value stays where the true
  // length puts it).
  int storedLength = -1;
  bool badCheckValue = false;
};

// Where entity records go, and what is there besides them.
struct Section
{
  Bytes bytes;
};

class R12FileBuilder
{
public:
  explicit R12FileBuilder(const std::string& version = "AC1009", int16_t revision = 205)
    : m_version(version), m_revision(revision)
  {
  }

  int versionNumber() const { return versionEnum(m_version); }
  bool checked() const { return versionNumber() > 13; }

  // Header values by their AC1009 offset, written over the defaults.
  void headerDouble(size_t offset, double value) { m_headerDoubles[offset] = value; }
  void headerInt16(size_t offset, int16_t value) { m_headerInt16[offset] = value; }
  // The stored header check value is spoiled.
  void spoilHeaderCheck() { m_spoilHeader = true; }
  // 0 writes the extra section start as 0 ("right after the blocks").
  void writeExtraStartAsZero(bool on) { m_extraStartZero = on; }
  // The header variables end at `offset`, without a check value, whatever
  // the release would lay out.
  void endVariablesAt(size_t offset) { m_variablesEnd = offset; }

  // A table record: flags, name and the bytes of its own part; the record
  // size of the table is the largest record plus `padding`.
  void addRecord(int table, uint8_t flags, const std::string& name, const Bytes& part = Bytes())
  {
    Bytes record;
    record.u8(flags).name(name, 32);
    if (checked())
      record.i16(-1);  // no xref block
    record.bytes(part.data);
    m_tables[table].push_back(record);
  }
  void padRecords(int table, size_t padding, uint8_t fillByte = 0xEE)
  {
    m_padding[table] = padding;
    m_padFill[table] = fillByte;
  }
  // The count stored in the descriptor instead of the true one.
  void storedCount(int table, int32_t count) { m_storedCounts[table] = count; }

  // Layer part: colour, linetype (32767 ByLayer... here the LTYPE index or
  // -1), and for checked versions an unused int16.
  void addLayer(const std::string& name, int16_t colour = 7, uint8_t flags = 0)
  {
    Bytes part;
    part.i16(colour).i16(-1);
    if (checked())
      part.i16(0);
    addRecord(kLayer, flags, name, part);
  }
  // Block part: the definition's offset inside the block section, filled
  // in when the definition is added (see beginBlock).
  size_t addBlock(const std::string& name, uint8_t flags = 0)
  {
    Bytes part;
    part.i32(0);
    addRecord(kBlock, flags, name, part);
    m_blockDefinition.push_back(-1);
    return m_tables[kBlock].size() - 1;
  }

  // Entity lists. The entity section, the block section and the extra
  // section; block definitions are lists of the block section.
  void entity(const Entity& e) { appendRecord(m_entities, e); }
  void extraEntity(const Entity& e) { appendRecord(m_extra, e); }
  void blockEntity(const Entity& e) { appendRecord(m_blocks, e); }
  // The definition of block record `index` starts at the next block
  // section record.
  void beginBlock(size_t index) { m_blockDefinition[index] = int32_t(m_blocks.size()); }
  // A raw byte (0xFF ends a list) or bytes in a section.
  void entityBytes(const std::vector<uint8_t>& bytes) { m_entities.insert(m_entities.end(), bytes.begin(), bytes.end()); }
  void extraBytes(const std::vector<uint8_t>& bytes) { m_extra.insert(m_extra.end(), bytes.begin(), bytes.end()); }
  // A jump record: the 32-bit address word as given.
  static Entity jump(uint32_t word)
  {
    Entity e;
    e.type = kJump;
    e.data.u32(word);
    return e;
  }
  // The offset the next entity-section record will have from the start of
  // the entity section, of the extra section.
  size_t entityOffset() const { return m_entities.size(); }
  size_t extraOffset() const { return m_extra.size(); }

  // The file offsets known once built.
  size_t entityStart() const { return m_entityStart; }
  size_t extraStart() const { return m_extraStart; }

  std::vector<uint8_t> build()
  {
    const size_t headerEnd = headerSize();
    m_entityStart = headerEnd;
    const size_t entityEnd = m_entityStart + m_entities.size();
    // Table sections after the entities.
    std::map<int, size_t> starts, sizes;
    size_t at = entityEnd;
    for (auto& [table, records] : m_tables)
    {
      size_t size = 0;
      for (const Bytes& r : records)
        size = std::max(size, r.size());
      size += m_padding[table];
      sizes[table] = size;
      starts[table] = at;
      at += size * records.size();
    }
    const size_t blockStart = at;
    const size_t blockSize = m_blocks.size();
    m_extraStart = blockStart + blockSize;

    Bytes file;
    file.name(m_version, 6).fill(11, 0).i16(m_revision).u8(0);
    file.u32(uint32_t(m_entityStart)).u32(uint32_t(entityEnd));
    file.u32(uint32_t(blockStart)).u32(uint32_t(blockSize));
    file.u32(m_extraStartZero ? 0 : uint32_t(m_extraStart)).u32(uint32_t(m_extra.size()));
    for (int table : {kBlock, kLayer, kStyle, kLtype, kView})
      descriptor(file, table, starts, sizes);
    file.data.resize(kFullVariablesEnd, 0);
    writeHeaderDefaults(file, starts, sizes);
    // What the release has no room for goes.
    file.data.resize(variablesEnd(), 0);
    if (hasHeaderCheck())
    {
      uint16_t crc = crc16(0, file.data.data(), file.size());
      crc ^= 0x6718;
      if (m_spoilHeader)
        crc ^= 0x5555;
      file.u16(crc);
    }

    file.data.insert(file.data.end(), m_entities.begin(), m_entities.end());
    for (auto& [table, records] : m_tables)
    {
      for (size_t i = 0; i < records.size(); ++i)
      {
        Bytes record = records[i];
        if (table == kBlock && i < m_blockDefinition.size() && m_blockDefinition[i] >= 0)
          record.put32(record.size() - 4, uint32_t(m_blockDefinition[i]));
        record.fill(sizes[table] - record.size(), m_padFill[table]);
        file.bytes(record.data);
      }
    }
    file.data.insert(file.data.end(), m_blocks.begin(), m_blocks.end());
    file.data.insert(file.data.end(), m_extra.begin(), m_extra.end());
    return file.data;
  }

private:
  static constexpr size_t kFullVariablesEnd = 0x6BD;

  // Where the header variables of the release end: each older release
  // stops before the blocks it lacks.
  size_t variablesEnd() const
  {
    const int n = versionNumber();
    if (m_variablesEnd)
      return m_variablesEnd;
    if (n <= 10)
      return 0x3D5;
    if (n == 11)
      return 0x3EF;
    // Before AC1007 there is no APPID table to describe.
    if (n <= 13)
      return 0x512;
    return kFullVariablesEnd;
  }
  // Releases before AC1007 keep no header check value: their first
  // section follows the variables.
  bool hasHeaderCheck() const { return checked() && !m_variablesEnd; }
  size_t headerSize() const { return variablesEnd() + (hasHeaderCheck() ? 2 : 0); }

  void descriptor(Bytes& out, int table, std::map<int, size_t>& starts, std::map<int, size_t>& sizes)
  {
    auto it = m_tables.find(table);
    if (it == m_tables.end())
    {
      out.u16(0).i32(0).i32(0);
      return;
    }
    auto stored = m_storedCounts.find(table);
    out.u16(uint16_t(sizes[table]))
      .i32(stored != m_storedCounts.end() ? stored->second : int32_t(it->second.size()))
      .i32(int32_t(starts[table]));
  }

  void writeHeaderDefaults(Bytes& file, std::map<int, size_t>& starts, std::map<int, size_t>& sizes)
  {
    auto putDescriptor = [&](size_t offset, int table) {
      Bytes d;
      descriptor(d, table, starts, sizes);
      for (size_t i = 0; i < d.size(); ++i)
        file.data[offset + i] = d.data[i];
    };
    putDescriptor(0x3EF, kUcs);
    putDescriptor(0x500, kVport);
    putDescriptor(0x512, kAppId);
    putDescriptor(0x522, kDimStyle);
    putDescriptor(0x69F, kVx);
    file.putF64(0x0E0, 10.0);    // VIEWSIZE
    file.putF64(0x132, 1.0);     // LTSCALE
    file.putF64(0x13A, 0.2);     // TEXTSIZE
    file.put16(0x158, 3020);     // TREEDEPTH
    file.put16(0x18E, 0xFFFF);   // TEXTSTYLE: none
    file.put16(0x31B, 256);      // CECOLOR ByLayer
    file.put16(0x31D, 32767);    // CELTYPE ByLayer
    file.put16(0x3F9, 30);       // DWGCODEPAGE
    file.putF64(0x45B, 50.0);    // LENSLENGTH
    file.put16(0x4EC, 1);        // handle seed present
    file.data[0x4EE + 6] = 0x10; // HANDSEED 0x1000, most significant first
    file.put16(0x50E, 3);        // UCSICON
    file.put16(0x510, 0xFFFF);   // UCSNAME: none
    file.put16(0x52C, 0xFFFF);   // DIMSTYLE: none
    file.put16(0x531, 0);
    file.put16(0x62F, 0xFFFF);   // PUCSNAME: none
    file.put16(0x631, 1);        // TILEMODE
    file.put16(0x635, 1);        // CVPORT
    file.put16(0x6BB, 1);        // VISRETAIN
    for (auto& [offset, value] : m_headerDoubles)
      file.putF64(offset, value);
    for (auto& [offset, value] : m_headerInt16)
      file.put16(offset, uint16_t(value));
  }

  void appendRecord(std::vector<uint8_t>& section, const Entity& e)
  {
    Bytes record;
    record.u8(uint8_t(e.type | (e.erased ? 0x80 : 0))).u8(e.flags).u16(0);
    if (e.type == kJump)
    {
      record.bytes(e.data.data);
      record.put16(2, uint16_t(record.size()));
      section.insert(section.end(), record.data.begin(), record.data.end());
      return;
    }
    record.i16(e.layer).u16(e.mask);
    if (e.flags & 0x40)
      record.u8(e.extraFlags);
    if (e.extraFlags & 0x02)
      record.u16(uint16_t(e.xdata.size())).bytes(e.xdata);
    record.bytes(e.data.data);
    const size_t length = record.size() + (checked() ? 2 : 0);
    record.put16(2, uint16_t(e.storedLength >= 0 ? e.storedLength : int(length)));
    if (checked())
    {
      uint16_t crc = crc16(0xC0C1, record.data.data(), record.size());
      if (e.badCheckValue)
        crc ^= 0x1234;
      record.u16(crc);
    }
    section.insert(section.end(), record.data.begin(), record.data.end());
  }

  std::string m_version;
  int16_t m_revision;
  bool m_spoilHeader = false;
  size_t m_variablesEnd = 0;
  bool m_extraStartZero = false;
  std::map<size_t, double> m_headerDoubles;
  std::map<size_t, int16_t> m_headerInt16;
  std::map<int, std::vector<Bytes>> m_tables;
  std::map<int, size_t> m_padding;
  std::map<int, uint8_t> m_padFill;
  std::map<int, int32_t> m_storedCounts;
  std::vector<int32_t> m_blockDefinition;
  std::vector<uint8_t> m_entities, m_blocks, m_extra;
  size_t m_entityStart = 0;
  size_t m_extraStart = 0;
};

// Data of common entity records (AC1009 forms; flags 0 unless given).
// The common entity part: colour byte with flags 0x01, a handle with 0x20.
inline Bytes commonPart(uint8_t flags, uint8_t colour = 0, uint64_t handle = 0)
{
  Bytes b;
  if (flags & 0x01)
    b.u8(colour);
  if (flags & 0x20)
  {
    b.u8(8);
    for (int i = 7; i >= 0; --i)
      b.u8(uint8_t(handle >> (8 * i)));
  }
  return b;
}

inline Entity line(double x1, double y1, double z1, double x2, double y2, double z2, int16_t layer = 0,
                   uint64_t handle = 0)
{
  Entity e;
  e.type = kLine;
  e.layer = layer;
  e.flags = handle ? 0x20 : 0;
  e.data = commonPart(e.flags, 0, handle);
  e.data.point3(x1, y1, z1).point3(x2, y2, z2);
  return e;
}

// An INSERT of block `block`; with attributes the ATTRIB records and a
// SEQEND must follow.
inline Entity insert(int16_t block, double x, double y, bool attributesFollow, uint64_t handle = 0)
{
  Entity e;
  e.type = kInsert;
  e.flags = uint8_t((handle ? 0x20 : 0) | (attributesFollow ? 0x80 : 0));
  e.data = commonPart(e.flags, 0, handle);
  e.data.i16(block).point2(x, y);
  return e;
}

inline Entity attrib(const std::string& tag, const std::string& value, double x, double y, uint64_t handle = 0)
{
  Entity e;
  e.type = kAttrib;
  e.flags = handle ? 0x20 : 0;
  e.data = commonPart(e.flags, 0, handle);
  e.data.point2(x, y).f64(2.5).str(value).str(tag).u8(0);
  return e;
}

inline Entity attdef(const std::string& tag, const std::string& prompt, const std::string& value, double x, double y)
{
  Entity e;
  e.type = kAttDef;
  e.data.point2(x, y).f64(2.5).str(value).str(prompt).str(tag).u8(0);
  return e;
}

// A record of the type with no data yet.
inline Entity ofType(uint8_t type)
{
  Entity e;
  e.type = type;
  return e;
}

// SEQEND: after attributes (and polyline vertices) the int32 the format
// keeps there.
inline Entity seqend(bool afterAttributes)
{
  Entity e = ofType(kSeqEnd);
  if (afterAttributes)
    e.data.i32(0);
  return e;
}

inline Entity blockBegin(double x, double y)
{
  Entity e = ofType(kBlockBegin);
  e.data.point2(x, y);
  return e;
}

inline Entity blockEnd() { return ofType(kBlockEnd); }

// A 2D POLYLINE (no optional fields) and a VERTEX of it.
inline Entity polyline() { return ofType(kPolyline); }

inline Entity vertex(double x, double y)
{
  Entity e = ofType(kVertex);
  e.data.point2(x, y);
  return e;
}
} // namespace r12test
