// The data-storage section reader on the sections of real drawings and on a
// hand-built section holding every segment kind, plus damaged variants.

#include "fileio/dwg/container/QeDwgR18FileContainer.h"
#include "fileio/dwg/datastorage/QeDsSectionReader.h"

#include "dwg_test_util.h"

#include <cstring>

namespace
{
// Keeps what the reader hands over, in the order it arrives. The vectors stay filled when load
// raises half way, which lets the damage tests count the records delivered before the failure.
struct Collector : QeDs::StoreReceiver
{
  struct Record
  {
    uint64_t handle;
    std::vector<uint8_t> bytes;
    // True when the record came as a stream, false when it came as plain bytes, so a test can tell
    // the two delivery paths apart.
    bool blob;
  };
  std::vector<Record> records;
  std::vector<QeDs::SchemaData> schemas;
  std::vector<QeDs::SchemaDataPair> pairs;
  std::vector<QeDs::SearchEntry> search;

  void addRecordData(uint64_t handle, std::vector<uint8_t>&& bytes) override
  {
    records.push_back({handle, std::move(bytes), false});
  }
  void addRecordStream(uint64_t handle, const QeStreamBufPtr& stream) override
  {
    // The stream is copied at once, so a later comparison needs no live stream. The read starts
    // wherever the stream stands, which means the reader has to hand it over at its beginning.
    std::vector<uint8_t> bytes(size_t(stream->length()));
    stream->readBytes(bytes.data(), bytes.size());
    records.push_back({handle, std::move(bytes), true});
  }
  void addSchema(QeDs::SchemaData&& schema) override { schemas.push_back(std::move(schema)); }
  void addSchemaDataPair(const QeDs::SchemaDataPair& pair) override { pairs.push_back(pair); }
  // Replaces the earlier entries instead of adding to them, unlike the other receivers here.
  void setSearchEntries(std::vector<QeDs::SearchEntry>&& entries) override { search = std::move(entries); }
};

// Builds little-endian test data by chained calls; each appending method returns the object
// itself.
struct Bytes
{
  std::vector<uint8_t> b;
  // Going through uint16_t first drops the sign extension, so -1 is written as FF FF and 0xD5AC as
  // AC D5.
  Bytes& i16(int v) { return raw(uint64_t(uint16_t(v)), 2); }
  // Takes 64 bits so that unsigned markers such as 0xFFFFFFFD pass unchanged; the low four bytes
  // are what gets written.
  Bytes& i32(int64_t v) { return raw(uint64_t(v), 4); }
  Bytes& i64(int64_t v) { return raw(uint64_t(v), 8); }
  // Low byte first: raw(0x01020304, 4) appends 04 03 02 01. The count must not exceed 8, as a
  // shift by 64 bits is undefined.
  Bytes& raw(uint64_t v, int n)
  {
    for (int i = 0; i < n; ++i)
      b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Bytes& text(const std::string& s, bool terminate = true)
  {
    b.insert(b.end(), s.begin(), s.end());
    if (terminate)
      b.push_back(0);
    return *this;
  }
  // Fills up to a multiple of 16 counted from the start of this buffer, and adds nothing when the
  // size already is one. Offsets stay right because every segment itself begins on such a
  // boundary.
  Bytes& pad16()
  {
    while (b.size() % 16)
      b.push_back(0x70);
    return *this;
  }
  size_t size() const { return b.size(); }
};

// A whole segment: header (size filled in), payload, then optional tables.
std::vector<uint8_t> segment(const char* kind, int number, const Bytes& payload, int nameTable16 = 0,
                             int dataArea16 = 0, const Bytes* tail = nullptr)
{
  Bytes s;
  // The kind must have exactly six characters. Then the header takes 2 + 6 + 8 * 4 bytes here and
  // 8 more on the next line, 48 in all, the figure the table positions in buildSection count on.
  s.i16(0xD5AC).text(kind, false).i32(number).i32(0).i32(0).i32(0).i32(1).i32(0).i32(nameTable16).i32(dataArea16);
  s.i64(0);
  s.b.insert(s.b.end(), payload.b.begin(), payload.b.end());
  if (tail)
  {
    // The tail has to begin on a 16-byte boundary because the header gives its place in units of
    // 16 bytes. Callers compute that place with the same rounding before they call.
    s.pad16();
    s.b.insert(s.b.end(), tail->b.begin(), tail->b.end());
  }
  s.pad16();
  const uint32_t size = uint32_t(s.size());
  // The size is known only after the last padding, so it is patched into the zero written earlier
  // at header byte 16. It covers header, payload, tail and padding.
  std::memcpy(&s.b[16], &size, 4);
  return s.b;
}

// Knobs for damaged variants of the hand-built section.
struct SectionOptions
{
  // Swaps the first two entries of the data index, which leaves their offsets descending.
  bool unsortedDataIndex = false;
  // The default 1 means the real data segment, number 2; any other value is written into the index
  // as it is.
  int datIdxSegment = 1;
  // Name table index given to the second schema. The table has two names, so 0 and 1 are the valid
  // values.
  int schemaNameIndex = 1;
  int propertyType = 5;
  // Written as a 16-bit count. One index value follows for any count above zero, none otherwise.
  int indexCount = 1;
  // The count claimed in the search segment; two entries are really there.
  uint32_t searchCount = 2;
  // Takes the place of "SchemaB" in the name table when not empty.
  std::string longName;
};

// Segments: 0 segidx, 1 datidx, 2 _data_, 3 and 4 blob01, 5 schidx, 6 and 7
// schdat, 8 search.
std::vector<uint8_t> buildSection(const SectionOptions& o = {})
{
  // _data_: seven record headers, then the data area.
  struct Rec
  {
    int32_t headerSize;
    uint64_t handle;
    Bytes value;
  };
  std::vector<Rec> recs;
  // An inline value is a 32-bit length followed by that many bytes.
  recs.push_back({20, 0x10, Bytes().i32(5).text("hello", false)});
  // A blob record gives the total of 9 bytes and its two pages, segments 3 and 4. The numbers 999
  // and 1 beside them disagree with the 6 and 3 bytes the pages hold, so the expected "blob-1two"
  // shows that the pages' own sizes count.
  recs.push_back({20, 0x11, Bytes().i32(int64_t(QeDs::kBlobMarker)).i64(9).i32(2).i32(0).i32(1).i32(2).i32(0).i32(0)
                              .i32(3).i32(999).i32(4).i32(1)});
  // Adding the 4 bytes of the length field to 0xFFFFFFFD gives 1 in 32-bit arithmetic, which would
  // look like a record that fits.
  recs.push_back({20, 0x12, Bytes().i32(int64_t(0xFFFFFFFDu)).i32(0)});          // would wrap in 32 bits
  recs.push_back({20, 0x12, Bytes().i32(1000).i32(0)});                           // too long: no data
  recs.push_back({20, 0x10, Bytes().i32(5).text("again", false)});
  // The size field says 19, but 20 bytes are still written, so the records after it stay in place.
  recs.push_back({19, 0x14, Bytes().i32(1).text("x", false)});                    // header size 19: skipped
  recs.push_back({20, 0x13, Bytes().i32(int64_t(QeDs::kBlobMarker)).i64(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0)});
  Bytes headers;
  Bytes area;
  std::vector<int32_t> headerOffsets;
  for (const Rec& r : recs)
  {
    // Header offsets count from the first record header and rise by 20: 0, 20, 40 and so on. The
    // value offset written into the header counts from the start of the data area instead.
    headerOffsets.push_back(int32_t(headers.size()));
    headers.i32(r.headerSize).i32(0).i64(int64_t(r.handle)).i32(int64_t(area.size()));
    area.b.insert(area.b.end(), r.value.b.begin(), r.value.b.end());
  }
  // Rounds header plus record headers up to units of 16: 48 + 7 * 20 = 188 gives 12, so the data
  // area starts at byte 192 of the segment.
  const int dataArea16 = int((48 + headers.size() + 15) / 16);
  std::vector<uint8_t> data = segment("_data_", 2, headers, 0, dataArea16, &area);

  Bytes datIdx;
  // The count includes one extra entry that names segment 0, to show that such an entry yields no
  // record.
  datIdx.i32(int64_t(headerOffsets.size()) + 1).i32(0).i32(0).i32(77).i32(0); // segment 0: ignored
  std::vector<int32_t> order(headerOffsets);
  // The offsets then run 20, 0, 40, so a size taken as next minus current would be negative.
  if (o.unsortedDataIndex)
    std::swap(order[0], order[1]);
  for (int32_t offset : order)
    datIdx.i32(o.datIdxSegment == 1 ? 2 : o.datIdxSegment).i32(offset).i32(0);

  // The 9 bytes are split over two pages: 6 at position 0 and 3 at position 6. Both pages repeat
  // the total and the page count of 2.
  Bytes blob1;
  blob1.i64(9).i64(0).i32(0).i32(2).i64(6).text("blob-1", false);
  Bytes blob2;
  blob2.i64(9).i64(6).i32(1).i32(2).i64(3).text("two", false);

  Bytes schIdx;
  schIdx.i32(2).i32(0);
  schIdx.i32(0).i32(6).i32(0);
  Bytes schemaA;
  // Schema A has an index value list and three properties that take different paths through the
  // reader: a plain typed one, one with flags 4, and type 14 with a size of its own.
  schemaA.i16(o.indexCount);
  if (o.indexCount > 0)
    schemaA.i64(0x99);
  schemaA.i16(3);
  schemaA.i32(0).i32(0).i32(o.propertyType).i16(2).i32(0x01020304).i32(0x05060708);
  schemaA.i32(4).i32(1).i16(3);
  schemaA.i32(1).i32(2).i32(14).i32(3).i32(7).i16(1).text("abc", false);
  // Computed rather than fixed, since a non-positive indexCount leaves out 8 bytes. With the
  // defaults schema A takes 69 bytes and schema B 22, so B starts at 69 and the pair list at 91.
  const int32_t schemaBAt = int32_t(schemaA.size());
  Bytes schemaB;
  // No index values, and one property whose flags 8 make the reader fill fieldB, here with 9.
  schemaB.i16(0).i16(1).i32(8).i32(0).i32(1).i32(9).i16(0);
  const int32_t pairAt = schemaBAt + int32_t(schemaB.size());
  schIdx.i32(o.schemaNameIndex).i32(6).i32(schemaBAt);
  schIdx.i64(0).i32(2).i32(0);
  // Two places where pairs lie: behind the schemas in segment 6, and at the very start of segment
  // 7.
  schIdx.i32(6).i32(pairAt).i32(0);
  schIdx.i32(7).i32(0).i32(0);
  Bytes schemaNames;
  schemaNames.i32(2).text("SchemaA").text(o.longName.empty() ? "SchemaB" : o.longName);
  const int schIdxTable16 = int((48 + schIdx.size() + 15) / 16);

  Bytes schDat6;
  schDat6.b = schemaA.b;
  schDat6.b.insert(schDat6.b.end(), schemaB.b.begin(), schemaB.b.end());
  schDat6.i32(5).i32(6);
  Bytes propertyNames;
  propertyNames.i32(3).text("alpha").text("beta").text("gamma");
  const int schDat6Table16 = int((48 + schDat6.size() + 15) / 16);
  Bytes schDat7;
  schDat7.i32(7).i32(8);
  Bytes noNames;
  noNames.i32(0);
  const int schDat7Table16 = int((48 + schDat7.size() + 15) / 16);

  Bytes search;
  // The first entry has two values and no groups; the second has no values and one group, in which
  // key 3 carries the single value 4.
  search.i32(o.searchCount);
  search.i32(1).i64(2).i64(11).i64(12).i32(0);
  search.i32(2).i64(0).i32(1).i32(0).i32(1).i64(3).i64(1).i64(4);

  // Slot 0 stays empty for now: the segment index lists its own size and offset, so its content
  // can be built only after the layout is fixed.
  std::vector<std::vector<uint8_t>> segments = {
    {}, segment("datidx", 1, datIdx), data, segment("blob01", 3, blob1), segment("blob01", 4, blob2),
    segment("schidx", 5, schIdx, schIdxTable16, 0, &schemaNames),
    segment("schdat", 6, schDat6, schDat6Table16, 0, &propertyNames),
    segment("schdat", 7, schDat7, schDat7Table16, 0, &noNames), segment("search", 8, search)};
  // Must equal the size segment() will give the index. Nine entries take 48 + 108 = 156 bytes,
  // rounded up to 160, so segment 1 begins at 128 + 160 = 288.
  const size_t segIdxSize = (48 + 12 * segments.size() + 15) / 16 * 16;
  std::vector<int64_t> offsets(segments.size());
  int64_t at = 128;
  for (size_t i = 0; i < segments.size(); ++i)
  {
    offsets[i] = at;
    at += int64_t(i == 0 ? segIdxSize : segments[i].size());
  }
  Bytes segIdx;
  for (size_t i = 0; i < segments.size(); ++i)
    segIdx.i64(offsets[i]).i32(int64_t(i == 0 ? segIdxSize : segments[i].size()));
  segments[0] = segment("segidx", 0, segIdx);

  Bytes file;
  // The first value reads "jard" as bytes. The index offset lands at byte 24 and the segment count
  // at byte 32, the places the damage cases overwrite.
  file.i32(0x6472616A).i32(128).i32(2).i32(2).i32(0).i32(1).i32(128).i32(0).i32(int64_t(segments.size()));
  // Segment numbers of the schema index, the data index and the search segment; they have to
  // follow the order of the segments list.
  file.i32(5).i32(1).i32(8).i32(0).i32(0);
  file.b.resize(128, 0);
  for (const auto& s : segments)
    file.b.insert(file.b.end(), s.begin(), s.end());
  return file.b;
}

// Loads the section that starts `lead` bytes into the buffer and answers the code raised, or -1.
// The collector keeps whatever arrived before a failure.
int loadCode(std::vector<uint8_t>& section, Collector& collector, size_t lead = 0)
{
  return dwgErrorCode([&] {
    QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(section.data(), section.size());
    stream->seek(int64_t(lead), kQeSeekFromStart);
    QeDs::SectionReader reader;
    reader.load(stream.get(), collector);
  });
}
} // namespace

TEST(DwgPagedDataStorage, HandBuiltSectionWithEverySegmentKind)
{
  std::vector<uint8_t> section = buildSection();
  // The section need not start at the stream's start.
  std::vector<uint8_t> shifted(32, 0xEE);
  shifted.insert(shifted.end(), section.begin(), section.end());
  for (int pass = 0; pass < 2; ++pass)
  {
    Collector c;
    // The second pass starts 32 bytes in, so offsets taken from the stream's start instead of the
    // section's would miss every segment.
    ASSERT_EQ(loadCode(pass ? shifted : section, c, pass ? 32 : 0), -1);
    // Inline records, a blob gathered from its pages' own data, an empty
    // blob; records with no data or a header size other than 20 are absent;
    // equal handles are all kept, in order.
    ASSERT_EQ(c.records.size(), 4u);
    EXPECT_EQ(c.records[0].handle, 0x10u);
    EXPECT_EQ(std::string(c.records[0].bytes.begin(), c.records[0].bytes.end()), "hello");
    EXPECT_EQ(c.records[1].handle, 0x11u);
    EXPECT_TRUE(c.records[1].blob);
    EXPECT_EQ(std::string(c.records[1].bytes.begin(), c.records[1].bytes.end()), "blob-1two");
    EXPECT_EQ(c.records[2].handle, 0x10u);
    EXPECT_EQ(std::string(c.records[2].bytes.begin(), c.records[2].bytes.end()), "again");
    EXPECT_EQ(c.records[3].handle, 0x13u);
    EXPECT_TRUE(c.records[3].blob && c.records[3].bytes.empty());

    ASSERT_EQ(c.schemas.size(), 2u);
    const QeDs::SchemaData& a = c.schemas[0];
    EXPECT_EQ(a.number, 0);
    EXPECT_STREQ(a.name.c_str(), "SchemaA");
    EXPECT_EQ(a.indexValues, std::vector<int64_t>{0x99});
    ASSERT_EQ(a.properties.size(), 3u);
    EXPECT_EQ(a.properties[0].name, u"alpha");
    EXPECT_EQ(a.properties[0].nameIndex, -1);
    EXPECT_EQ(a.properties[0].valueSize, 4);
    ASSERT_EQ(a.properties[0].defaultValues.size(), 2u);
    EXPECT_EQ(a.properties[0].defaultValues[1], (std::vector<uint8_t>{8, 7, 6, 5}));
    // Flags 4: no type, the count read, no value bytes.
    EXPECT_EQ(a.properties[1].name, u"beta");
    EXPECT_EQ(a.properties[1].valueSize, 0);
    EXPECT_TRUE(a.properties[1].defaultValues.empty());
    // Type 14 reads its size before the flags-dependent field.
    EXPECT_EQ(a.properties[2].valueSize, 3);
    EXPECT_EQ(a.properties[2].fieldA, 7);
    EXPECT_EQ(a.properties[2].defaultValues[0], (std::vector<uint8_t>{'a', 'b', 'c'}));
    const QeDs::SchemaData& b = c.schemas[1];
    EXPECT_EQ(b.number, 1);
    EXPECT_STREQ(b.name.c_str(), "SchemaB");
    EXPECT_EQ(b.properties[0].fieldB, 9);

    // The pairs of segment 6, then those of segment 7 (which has no schemas).
    ASSERT_EQ(c.pairs.size(), 2u);
    EXPECT_EQ(c.pairs[0].first, 5);
    EXPECT_EQ(c.pairs[1].second, 8);

    ASSERT_EQ(c.search.size(), 2u);
    EXPECT_EQ(c.search[0].values, (std::vector<int64_t>{11, 12}));
    EXPECT_TRUE(c.search[0].groups.empty());
    ASSERT_EQ(c.search[1].groups.size(), 1u);
    EXPECT_EQ(c.search[1].groups[0][0].key, 3);
    EXPECT_EQ(c.search[1].groups[0][0].values, std::vector<int64_t>{4});
  }
}

TEST(DwgPagedDataStorage, DamagedSections)
{
  {
    // Index entries out of offset order give no data, never a wrapped size.
    SectionOptions o;
    o.unsortedDataIndex = true;
    std::vector<uint8_t> section = buildSection(o);
    Collector c;
    ASSERT_EQ(loadCode(section, c), -1);
    // The longest genuine value has 9 bytes, so 100 leaves room while still catching a negative
    // size turned into a huge one.
    for (const auto& record : c.records)
      EXPECT_LT(record.bytes.size(), 100u);
  }
  struct Case
  {
    const char* what;
    SectionOptions options;
    std::function<void(std::vector<uint8_t>&)> damage;
    int code;
    size_t recordsBefore; // handed over before the failure
  };
  auto opt = [](auto set) {
    SectionOptions o;
    set(o);
    return o;
  };
  // The codes used: 28 for a number outside its table, 5 for a malformed value, 46 for reading
  // past the end. Setting byte 26 to 0x7F turns the index offset 128 into 0x7F0080, far behind the
  // end.
  const Case cases[] = {
    {"data segment number past the index", opt([](auto& o) { o.datIdxSegment = 40; }), nullptr, 28, 0},
    {"schema name index past the table", opt([](auto& o) { o.schemaNameIndex = 5; }), nullptr, 28, 4},
    {"property type above 15", opt([](auto& o) { o.propertyType = 16; }), nullptr, 5, 4},
    {"negative index count", opt([](auto& o) { o.indexCount = -1; }), nullptr, 5, 4},
    {"search count beyond the section", opt([](auto& o) { o.searchCount = 0x7FFFFFFF; }), nullptr, 46, 4},
    {"name of 256 characters", opt([](auto& o) { o.longName = std::string(256, 'n'); }), nullptr, 5, 4},
    {"segment index count beyond the section", {}, [](auto& s) { s[32] = 0xFF; s[33] = 0xFF; s[34] = 0xFF; }, 46, 0},
    {"segment index offset beyond the section", {}, [](auto& s) { s[26] = 0x7F; }, 46, 0},
    {"cut in the middle", {}, [](auto& s) { s.resize(s.size() / 2); }, 46, 0},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.what);
    std::vector<uint8_t> section = buildSection(k.options);
    if (k.damage)
      k.damage(section);
    Collector c;
    EXPECT_EQ(loadCode(section, c), k.code);
    // A zero in the table means the record count is not checked.
    if (k.recordsBefore)
    {
      EXPECT_EQ(c.records.size(), k.recordsBefore);
    }
  }

  // Scattered damage: a clean answer or one of the reader's codes.
  const std::vector<uint8_t> original = buildSection();
  // The fixed seed makes every round repeatable, so a printed round number is enough to find a
  // failure again.
  DwgTestRandom random{17};
  for (int round = 0; round < 300; ++round)
  {
    std::vector<uint8_t> section = original;
    // One to four bytes change per round. A random value may equal the old byte, which is one
    // reason why -1 is a valid answer.
    for (int i = 0; i < 1 + round % 4; ++i)
      section[random.below(uint32_t(section.size()))] = uint8_t(random.next());
    Collector c;
    const int code = loadCode(section, c);
    EXPECT_TRUE(code == -1 || code == 5 || code == 28 || code == 46) << round << " " << code;
  }
}

TEST(DwgPagedDataStorage, SectionsOfRealDrawings)
{
  struct Expected
  {
    const char* file;
    size_t records;
    size_t schemas;
    size_t search;
  };
  const uint8_t png[4] = {0x89, 'P', 'N', 'G'};
  int opened = 0;
  for (const Expected& e : {Expected{"sample_AC1027.dwg", 8, 6, 2}, Expected{"sample_2013.dwg", 5, 5, 1}})
  {
    SCOPED_TRACE(e.file);
    std::vector<uint8_t> image;
    if (!dwgReadFile(dwgCorpusPath(e.file), image))
      continue;
    ++opened;
    QeFlatMemStreamPtr file = QeFlatMemStream::createNew(image.data(), image.size());
    QeDwgR18FileContainer container;
    container.openContainer(file.get());
    QeDwgR18FileSectionPtr section = container.findSection(u"AcDb:AcDsPrototype_1b");
    // The checks that follow need the section, so a missing one ends the test here.
    ASSERT_TRUE(section);
    QeDs::SectionReader reader;
    Collector c;
    reader.load(section.get(), c);
    EXPECT_EQ(c.records.size(), e.records);
    EXPECT_EQ(c.schemas.size(), e.schemas);
    EXPECT_EQ(c.search.size(), e.search);
    EXPECT_EQ(reader.fileHeader()[0], 0x6472616A);
    size_t thumbnails = 0;
    // The size test comes first, so memcmp never looks at a record shorter than the four bytes it
    // compares.
    for (const auto& record : c.records)
      if (record.bytes.size() > 4 && std::memcmp(record.bytes.data(), png, 4) == 0)
        ++thumbnails;
    EXPECT_GE(thumbnails, 2u);
    bool sawThumbnailSchema = false;
    for (const QeDs::SchemaData& schema : c.schemas)
    {
      for (const QeDs::PropertyDescriptor& property : schema.properties)
        EXPECT_FALSE(property.name.isEmpty());
      if (std::string(schema.name.c_str()) == "AcDb_Thumbnail_Schema")
      {
        sawThumbnailSchema = true;
        ASSERT_EQ(schema.properties.size(), 2u);
        EXPECT_EQ(schema.properties[0].type, 10);
        EXPECT_EQ(schema.properties[1].type, 15);
      }
    }
    EXPECT_TRUE(sawThumbnailSchema);

    // The same reader loads again from scratch; damaged copies of the real
    // section end cleanly.
    Collector again;
    // load begins at the stream's current position, so the section must be rewound before a second
    // run, and again before the raw copy below.
    section->rewind();
    reader.load(section.get(), again);
    EXPECT_EQ(again.records.size(), c.records.size());
    section->rewind();
    std::vector<uint8_t> bytes(size_t(section->length()));
    section->readBytes(bytes.data(), bytes.size());
    DwgTestRandom random{uint32_t(bytes.size())};
    for (int round = 0; round < 100; ++round)
    {
      std::vector<uint8_t> damaged = bytes;
      // Mostly the index and schema areas near the start, sometimes anywhere.
      const uint32_t span = round % 3 ? std::min<uint32_t>(uint32_t(damaged.size()), 4096) : uint32_t(damaged.size());
      // Two rounds in three stay within the first 4096 bytes, or within the whole section when it
      // is shorter.
      for (int i = 0; i < 1 + round % 3; ++i)
        damaged[random.below(span)] = uint8_t(random.next());
      Collector c2;
      const int code = loadCode(damaged, c2);
      EXPECT_TRUE(code == -1 || code == 5 || code == 28 || code == 46) << round << " " << code;
    }
  }
  if (!opened)
    GTEST_SKIP() << "corpus not present";
}
