/*
 * Decodes a data-storage section from a stream and pushes its records, schemas, pairs and search
 * entries to a receiver. load drives the work: it reads the file header and then the segment
 * index, which seekToSegment needs to find any later segment. The data index groups record offsets
 * by segment, and each group is decoded and handed over before the schema and search segments are
 * read. The readers share one stream and its position, so each one seeks first or relies on where
 * its caller left the stream. Counts are checked against the bytes left before memory is sized
 * from them.
 */
#include "fileio/dwg/datastorage/QeDsSectionReader.h"

#include "kernel/QeError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace QeDs
{
namespace
{
[[noreturn]] void endOfFile() { throw QeError(eQeEndOfFile); }
[[noreturn]] void invalidIndex() { throw QeError_InvalidIndex(); }
[[noreturn]] void invalidInput() { throw QeError(eQeInvalidInput); }

// The bytes are joined by hand, low byte first, so the result does not depend on the host's byte
// order. The bytes AC D5 give 0xD5AC, which is -10836 as a signed value.
int16_t rd16(QeStreamBuf* s)
{
  uint8_t b[2];
  s->readBytes(b, 2);
  return int16_t(uint16_t(b[0] | b[1] << 8));
}

int32_t rd32(QeStreamBuf* s)
{
  uint8_t b[4];
  s->readBytes(b, 4);
  // Each byte is made unsigned 32-bit before the shift; a top byte of 0x80 or more shifted by 24
  // as a plain int would run into the sign bit.
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int64_t rd64(QeStreamBuf* s)
{
  // Both halves pass through uint32_t so that no sign is extended. A low word of FFFFFFFF with a
  // high word of 0 gives 4294967295, not -1.
  const uint64_t low = uint32_t(rd32(s));
  const uint64_t high = uint32_t(rd32(s));
  return int64_t(low | high << 32);
}

// A count of records of `each` bytes must fit into what the section has left.
void needRecords(QeStreamBuf* s, uint64_t count, uint64_t each)
{
  // Dividing the bytes left avoids a product that could overflow for a huge count. With 100 bytes
  // left and 12-byte records a count of 8 passes and 9 raises eQeEndOfFile. A record size of 0
  // skips the check.
  if (each && count > s->bytesLeft() / each)
    endOfFile();
}

void seekTo(QeStreamBuf* s, uint64_t position)
{
  if (position > s->length())
    endOfFile();
  s->seek(int64_t(position), kQeSeekFromStart);
}

std::vector<uint8_t> readBlock(QeStreamBuf* s, uint64_t count)
{
  // The check comes before the allocation, so a damaged length cannot ask for more memory than the
  // stream has bytes.
  needRecords(s, count, 1);
  std::vector<uint8_t> bytes;
  try
  {
    bytes.resize(size_t(count));
  }
  catch (const std::bad_alloc&)
  {
    throw QeError(eQeOutOfMemory);
  }
  s->readBytes(bytes.data(), count);
  return bytes;
}

QeString widen(const std::string& text)
{
  // Where char is signed, building the wide string from the range would turn the byte E9 into
  // FFE9. The loop therefore writes each unit again from the unsigned byte, giving 00E9.
  std::u16string wide(text.begin(), text.end());
  for (size_t i = 0; i < text.size(); ++i)
    wide[i] = char16_t(uint8_t(text[i]));
  return QeString(std::u16string_view(wide));
}
} // namespace

int32_t propertyValueSize(int32_t type)
{
  static const int32_t kSizes[16] = {0, 0, 2, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 0, 0, 0};
  return type >= 0 && type < 16 ? kSizes[type] : 0;
}

FileSegment::FileSegment(const char* kind)
{
  // Exactly six bytes are copied, so the kind passed in must have at least six characters. The
  // seventh byte stays zero from the header's initializer and ends the string.
  std::memcpy(header.kind, kind, 6);
}

FileSegment::~FileSegment() = default;

Blob01Segment::Blob01Segment() : FileSegment("blob01")
{
  header.field2 = 1;
}

SectionReader::SectionReader()
{
  static const int32_t kDefaults[14] = {0x6472616A, 128, 2, 2, 0, 1, 128, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(m_header, kDefaults, sizeof m_header);
}

void SectionReader::readSegmentHeader(FileSegment& segment)
{
  // The start is noted before the first field is consumed, because the name table and data area
  // offsets are counted from it.
  segment.start = m_pStream->tell();
  SegmentHeader& h = segment.header;
  h.signature = rd16(m_pStream);
  m_pStream->readBytes(h.kind, 6);
  h.kind[6] = 0;
  h.segmentNumber = rd32(m_pStream);
  h.field2 = rd32(m_pStream);
  h.size = rd32(m_pStream);
  h.field4 = rd32(m_pStream);
  h.field5 = rd32(m_pStream);
  h.field6 = rd32(m_pStream);
  h.nameTableOffset = rd32(m_pStream);
  h.dataAreaOffset = rd32(m_pStream);
  uint8_t filler[8];
  // The filler has to be consumed although it is dropped: callers take tell() right after this
  // method as the base of their record offsets, 48 bytes behind the segment start.
  m_pStream->readBytes(filler, 8);
}

// The segment number is a position in the segment index, so load must have filled m_segIdx before
// this is called.
void SectionReader::seekToSegment(int32_t segmentNumber)
{
  if (segmentNumber < 0 || size_t(segmentNumber) >= m_segIdx.entries.size())
    invalidIndex();
  // Only the low half of a segment offset counts.
  seekTo(m_pStream, m_sectionStart + uint32_t(m_segIdx.entries[size_t(segmentNumber)].offset));
}

// Reads a count and then that many zero-terminated names, replacing what the vector held. Each
// name takes at least its terminator, hence the check with one byte per name. A name of 255 bytes
// is accepted; a 256th byte that is not zero raises eQeInvalidInput.
void SectionReader::readNames(uint64_t position, std::vector<std::string>& names)
{
  seekTo(m_pStream, position);
  const uint32_t count = uint32_t(rd32(m_pStream));
  needRecords(m_pStream, count, 1);
  names.clear();
  names.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
  {
    std::string name;
    for (;;)
    {
      const uint8_t c = m_pStream->readByte();
      if (c == 0)
        break;
      // The layout has no longer names.
      if (name.size() == 255)
        invalidInput();
      name.push_back(char(c));
    }
    names.push_back(std::move(name));
  }
}

// The caller sets segment.offsets and positions the stream at the segment. The first pass collects
// handles and value offsets, the second reads the values; they cannot be merged, because the room
// of a value depends on where the other values start.
void SectionReader::readDataSegment(DataSegment& segment)
{
  readSegmentHeader(segment);
  const uint64_t base = m_pStream->tell();
  for (int32_t offset : segment.offsets)
  {
    seekTo(m_pStream, base + uint32_t(offset));
    // A record that does not begin with 20 adds no entry, so entries can be shorter than offsets
    // and the two lists must not be matched by position.
    if (rd32(m_pStream) != 20)
      continue;
    rd32(m_pStream);
    DataEntry entry;
    entry.handle = uint64_t(rd64(m_pStream));
    entry.valueOffset = rd32(m_pStream);
    segment.entries.push_back(entry);
  }

  // Widened to 64 bits before the multiplication, so that a large offset in units of 16 bytes
  // cannot overflow.
  const int64_t dataArea = int64_t(segment.header.dataAreaOffset) * 16;
  // The index need not list the records in the order of their values.
  std::vector<int64_t> starts;
  for (const DataEntry& entry : segment.entries)
    starts.push_back(int64_t(entry.valueOffset));
  std::sort(starts.begin(), starts.end());
  for (size_t i = 0; i < segment.entries.size(); ++i)
  {
    DataEntry& entry = segment.entries[i];
    // Record values run up to the next record's value or the segment end;
    // a value that leaves no room means no data (not a size that wraps).
    const auto next = std::upper_bound(starts.begin(), starts.end(), int64_t(entry.valueOffset));
    // With a segment size of 1024, a data area at 128 and values at 0 and 100, the first value has
    // 100 bytes and the second 1024 - 100 - 128 = 796. upper_bound looks for a strictly greater
    // start, so records sharing an offset all get the same room instead of none.
    const int64_t available = next != starts.end() ? *next - entry.valueOffset
                                                   : int64_t(segment.header.size) - entry.valueOffset - dataArea;
    const int64_t at = int64_t(segment.start) + dataArea + entry.valueOffset;
    if (available < 4 || at < 0)
      continue;
    seekTo(m_pStream, uint64_t(at));
    const uint32_t length = uint32_t(rd32(m_pStream));
    // The sum is taken in 64 bits because a length near the 32-bit limit would wrap. With 100
    // bytes available a length of 96 is inline data. A length that does not fit is a blob only if
    // it equals the marker; otherwise the entry stays kNoData and load passes over it.
    if (uint64_t(length) + 4 <= uint64_t(available))
    {
      entry.kind = RecordKind::kInline;
      // The index is taken before the push, so it names the block about to be added.
      entry.index = segment.inlineBlocks.size();
      segment.inlineBlocks.push_back(readBlock(m_pStream, length));
    }
    else if (length == kBlobMarker)
    {
      BlobReference blob;
      blob.totalSize = rd64(m_pStream);
      const uint32_t pageCount = uint32_t(rd32(m_pStream));
      rd32(m_pStream);
      blob.field3 = rd32(m_pStream);
      blob.field4 = rd32(m_pStream);
      rd32(m_pStream);
      rd32(m_pStream);
      needRecords(m_pStream, pageCount, 8);
      blob.pages.resize(pageCount);
      for (BlobPage& page : blob.pages)
      {
        page.segment = rd32(m_pStream);
        page.size = rd32(m_pStream);
      }
      entry.kind = RecordKind::kBlob;
      entry.index = segment.blobs.size();
      segment.blobs.push_back(std::move(blob));
    }
  }
}

void SectionReader::readBlobSegment(Blob01Segment& segment)
{
  readSegmentHeader(segment);
  segment.totalSize = rd64(m_pStream);
  segment.pageOffset = rd64(m_pStream);
  segment.pageIndex = rd32(m_pStream);
  segment.pageCount = rd32(m_pStream);
  const int64_t size = rd64(m_pStream);
  // Tested while still signed; a negative size cast to unsigned would become an enormous count.
  if (size < 0)
    endOfFile();
  segment.data = readBlock(m_pStream, uint64_t(size));
}

// Uses no state of the reader and leaves names unresolved: a property only gets its nameIndex
// here, and readSchemaDataSegment turns it into a name later.
void SectionReader::readSchemaBinary(QeStreamBuf* pStream, SchemaData& schema)
{
  const int16_t indexCount = rd16(pStream);
  if (indexCount < 0)
    invalidInput();
  needRecords(pStream, uint64_t(indexCount), 8);
  schema.indexValues.resize(size_t(indexCount));
  for (int64_t& value : schema.indexValues)
    value = rd64(pStream);
  const int16_t propertyCount = rd16(pStream);
  if (propertyCount < 0)
    invalidInput();
  // A property record takes at least 10 bytes.
  needRecords(pStream, uint64_t(propertyCount), 10);
  schema.properties.resize(size_t(propertyCount));
  for (PropertyDescriptor& property : schema.properties)
  {
    property.flags = rd32(pStream);
    property.nameIndex = rd32(pStream);
    // With this bit set no type is stored, so type and value size keep their zeros and no default
    // values are read. The smallest property is then flags, name index and value count: 4 + 4 + 2
    // = 10 bytes.
    if (!(property.flags & 4))
    {
      property.type = rd32(pStream);
      if (property.type < 0 || property.type > 15)
        invalidInput();
      if (property.type == 14)
      {
        property.valueSize = rd32(pStream);
        if (property.valueSize < 0)
          invalidInput();
      }
      else
        property.valueSize = propertyValueSize(property.type);
    }
    // Both tests compare the whole flags word, not a single bit, so a word with further bits set
    // has no extra field read for it.
    if (property.flags == 1)
      property.fieldA = rd32(pStream);
    if (property.flags == 8)
      property.fieldB = rd32(pStream);
    const int16_t valueCount = rd16(pStream);
    if (valueCount < 0)
      invalidInput();
    if (property.valueSize != 0)
    {
      needRecords(pStream, uint64_t(valueCount), uint64_t(property.valueSize));
      property.defaultValues.reserve(size_t(valueCount));
      for (int16_t v = 0; v < valueCount; ++v)
        property.defaultValues.push_back(readBlock(pStream, uint64_t(property.valueSize)));
    }
  }
}

void SectionReader::readSchemaIndex()
{
  seekToSegment(m_header[9]);
  readSegmentHeader(m_schIdx);
  const uint32_t schemaCount = uint32_t(rd32(m_pStream));
  rd32(m_pStream);
  needRecords(m_pStream, schemaCount, 12);
  m_schIdx.schemas.resize(schemaCount);
  for (SchemaEntry& entry : m_schIdx.schemas)
  {
    entry.nameIndex = rd32(m_pStream);
    entry.segment = rd32(m_pStream);
    entry.offset = rd32(m_pStream);
    // Both lists feed one set, so a schdat segment named several times is read once, and in
    // ascending order of its number.
    m_schIdx.schDatSegments.insert(entry.segment);
  }
  rd64(m_pStream);
  const uint32_t pairCount = uint32_t(rd32(m_pStream));
  rd32(m_pStream);
  needRecords(m_pStream, pairCount, 12);
  m_schIdx.pairs.resize(pairCount);
  for (PairEntry& entry : m_schIdx.pairs)
  {
    entry.segment = rd32(m_pStream);
    entry.offset = rd32(m_pStream);
    entry.kept = rd32(m_pStream);
    m_schIdx.schDatSegments.insert(entry.segment);
  }
  // The name table lies elsewhere in the segment, so it is read last, after the sequential part is
  // done. The unsigned cast keeps a large offset from being sign-extended before it is multiplied
  // by 16.
  readNames(m_schIdx.start + uint64_t(uint32_t(m_schIdx.header.nameTableOffset)) * 16, m_schIdx.names);
}

void SectionReader::readSchemaDataSegment(SchDatSegment& segment, int32_t number)
{
  seekToSegment(number);
  // Points at the reader's own member, so it holds only while this reader stays alive and in
  // place.
  segment.schemaIndex = &m_schIdx;
  readSegmentHeader(segment);
  const uint64_t base = m_pStream->tell();
  for (const PairEntry& entry : m_schIdx.pairs)
  {
    if (entry.segment != number)
      continue;
    seekTo(m_pStream, base + uint32_t(entry.offset));
    SchemaDataPair pair;
    pair.first = rd32(m_pStream);
    pair.second = rd32(m_pStream);
    segment.pairs.push_back(pair);
  }
  for (size_t i = 0; i < m_schIdx.schemas.size(); ++i)
  {
    const SchemaEntry& entry = m_schIdx.schemas[i];
    if (entry.segment != number)
      continue;
    seekTo(m_pStream, base + uint32_t(entry.offset));
    SchemaData schema;
    // A schema's number is its position in the schema index, not a value stored with the schema.
    schema.number = int32_t(i);
    if (entry.nameIndex < 0 || size_t(entry.nameIndex) >= m_schIdx.names.size())
      invalidIndex();
    schema.name = QeAnsiString(m_schIdx.names[size_t(entry.nameIndex)].c_str());
    readSchemaBinary(m_pStream, schema);
    segment.schemas.push_back(std::move(schema));
  }
  // Must follow the schemas, whose properties hold indexes into this table until the loop below
  // replaces them with names.
  readNames(segment.start + uint64_t(uint32_t(segment.header.nameTableOffset)) * 16, segment.propertyNames);
  for (SchemaData& schema : segment.schemas)
    for (PropertyDescriptor& property : schema.properties)
    {
      if (property.nameIndex < 0 || size_t(property.nameIndex) >= segment.propertyNames.size())
        invalidIndex();
      property.name = widen(segment.propertyNames[size_t(property.nameIndex)]);
      property.nameIndex = -1;
    }
}

void SectionReader::readSearch()
{
  seekToSegment(m_header[11]);
  readSegmentHeader(m_search);
  const uint32_t count = uint32_t(rd32(m_pStream));
  // An entry takes at least 16 bytes.
  needRecords(m_pStream, count, 16);
  m_search.entries.resize(count);
  for (SearchEntry& entry : m_search.entries)
  {
    entry.key = rd32(m_pStream);
    const uint64_t valueCount = uint64_t(rd64(m_pStream));
    needRecords(m_pStream, valueCount, 8);
    entry.values.resize(size_t(valueCount));
    for (int64_t& value : entry.values)
      value = rd64(m_pStream);
    const uint32_t groupCount = uint32_t(rd32(m_pStream));
    // Without groups the extra word is not in the stream either, so the entry must end before that
    // read. Key, value count and group count make up the 16-byte minimum.
    if (groupCount == 0)
      continue;
    rd32(m_pStream);
    needRecords(m_pStream, groupCount, 4);
    entry.groups.resize(groupCount);
    for (std::vector<SearchItem>& group : entry.groups)
    {
      const uint32_t itemCount = uint32_t(rd32(m_pStream));
      needRecords(m_pStream, itemCount, 16);
      group.resize(itemCount);
      for (SearchItem& item : group)
      {
        item.key = rd64(m_pStream);
        const uint64_t n = uint64_t(rd64(m_pStream));
        needRecords(m_pStream, n, 8);
        item.values.resize(size_t(n));
        for (int64_t& value : item.values)
          value = rd64(m_pStream);
      }
    }
  }
}

void SectionReader::load(QeStreamBuf* pStream, StoreReceiver& receiver)
{
  if (!pStream)
    throw QeError(eQeNullPtr);
  m_pStream = pStream;
  // Drops what an earlier load left, since the accessors expose these members and the data map is
  // only ever appended to below.
  m_segIdx = SegIdxSegment();
  m_datIdx = DatIdxSegment();
  m_schIdx = SchIdxSegment();
  m_schDat.clear();
  m_search = SearchSegment();
  m_dataMap.clear();
  // Positions are section offsets in 32 bits over the section start.
  m_sectionStart = uint32_t(pStream->tell());
  // Of these words, 6 gives the offset of the segment index, 8 its entry count, and 9, 10 and 11
  // the segment numbers of the schema index, the data index and the search segment.
  for (int32_t& field : m_header)
    field = rd32(pStream);

  const uint32_t segmentCount = uint32_t(m_header[8]);
  // The segment index is reached by its offset, because seekToSegment cannot work before the index
  // is read.
  seekTo(pStream, m_sectionStart + uint32_t(m_header[6]));
  readSegmentHeader(m_segIdx);
  needRecords(pStream, segmentCount, 12);
  m_segIdx.entries.resize(segmentCount);
  for (SegIdxEntry& entry : m_segIdx.entries)
  {
    entry.offset = rd64(pStream);
    entry.size = rd32(pStream);
  }

  seekToSegment(m_header[10]);
  readSegmentHeader(m_datIdx);
  const uint32_t dataCount = uint32_t(rd32(pStream));
  rd32(pStream);
  needRecords(pStream, dataCount, 12);
  m_datIdx.entries.resize(dataCount);
  for (DatIdxEntry& entry : m_datIdx.entries)
  {
    entry.segment = rd32(pStream);
    entry.recordOffset = rd32(pStream);
    entry.reserved = rd32(pStream);
    // Entries with segment 0 stay in the data index but are not followed. The others are grouped
    // so that each data segment is read once, with the order of its records kept.
    if (entry.segment != 0)
      m_dataMap[entry.segment].push_back(entry.recordOffset);
  }

  for (const auto& [number, offsets] : m_dataMap)
  {
    seekToSegment(number);
    DataSegment segment;
    segment.offsets = offsets;
    readDataSegment(segment);
    for (const DataEntry& entry : segment.entries)
    {
      if (entry.kind == RecordKind::kInline)
        receiver.addRecordData(entry.handle, std::move(segment.inlineBlocks[entry.index]));
      else if (entry.kind == RecordKind::kBlob)
      {
        QeMemoryStreamPtr stream = QeMemoryStream::createNew(kBlobStreamPageSize);
        for (const BlobPage& page : segment.blobs[entry.index].pages)
        {
          seekToSegment(page.segment);
          Blob01Segment blob;
          readBlobSegment(blob);
          // Only the segment's own page data counts, whatever the reference says.
          if (!blob.data.empty())
            stream->writeBytes(blob.data.data(), blob.data.size());
        }
        // The writes leave the stream at its end; the receiver expects to read from the beginning.
        stream->rewind();
        receiver.addRecordStream(entry.handle, QeStreamBufPtr(stream.get()));
      }
    }
  }

  readSchemaIndex();
  m_schDat.clear();
  m_schDat.resize(m_schIdx.schDatSegments.size());
  size_t next = 0;
  for (int32_t number : m_schIdx.schDatSegments)
    readSchemaDataSegment(m_schDat[next++], number);

  readSearch();

  for (SchDatSegment& segment : m_schDat)
  {
    // Schemas and search entries are handed over as copies because the reader keeps its own for
    // inspection after the load.
    for (SchemaData& schema : segment.schemas)
      receiver.addSchema(SchemaData(schema));
    for (const SchemaDataPair& pair : segment.pairs)
      receiver.addSchemaDataPair(pair);
  }
  receiver.setSearchEntries(std::vector<SearchEntry>(m_search.entries));
}
} // namespace QeDs
