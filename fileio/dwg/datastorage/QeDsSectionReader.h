#pragma once

// The data-storage store of newer drawings ("AcDb:AcDsPrototype_1b"): a file
// header, a segment index and seven kinds of segment. SectionReader reads one
// section and hands what it finds to a receiver: the raw data of every
// record under its object handle, the schemas, the schema-data pairs and the
// search entries. The database side (the store's file controller) supplies
// the receiver that files them into the database.

#include "kernel/QeAnsiString.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace QeDs
{
// Marker of a record value kept in blob01 segments.
constexpr uint32_t kBlobMarker = 0xBB106BB1;
// Page size of the memory stream that gathers a blob.
constexpr uint32_t kBlobStreamPageSize = 0xFFFB0;

// Value sizes of the property types 0..15 (14: read from the record).
int32_t propertyValueSize(int32_t type);

struct SegmentHeader
{
  int16_t signature = int16_t(0xD5AC);
  char kind[7] = {};
  int32_t segmentNumber = 0;
  int32_t field2 = 0;
  int32_t size = 0;
  int32_t field4 = 0;
  int32_t field5 = 1;
  int32_t field6 = 0;
  int32_t nameTableOffset = 0; // units of 16 bytes from the segment start
  int32_t dataAreaOffset = 0;  // units of 16 bytes from the segment start
};

class FileSegment
{
public:
  explicit FileSegment(const char* kind);
  virtual ~FileSegment();
  SegmentHeader header;
  uint64_t start = 0;
};

struct SegIdxEntry
{
  int64_t offset = 0;
  int32_t size = 0;
};

class SegIdxSegment : public FileSegment
{
public:
  SegIdxSegment() : FileSegment("segidx") {}
  std::vector<SegIdxEntry> entries;
};

struct DatIdxEntry
{
  int32_t segment = 0;
  int32_t recordOffset = 0;
  int32_t reserved = 0;
};

class DatIdxSegment : public FileSegment
{
public:
  DatIdxSegment() : FileSegment("datidx") {}
  std::vector<DatIdxEntry> entries;
};

struct BlobPage
{
  int32_t segment = 0;
  int32_t size = 0;
};

struct BlobReference
{
  int64_t totalSize = 0;
  int32_t field3 = 0;
  int32_t field4 = 0;
  std::vector<BlobPage> pages;
};

enum class RecordKind
{
  kNoData,
  kInline,
  kBlob,
};

struct DataEntry
{
  uint64_t handle = 0;
  int32_t valueOffset = 0;
  RecordKind kind = RecordKind::kNoData;
  size_t index = 0; // into the inline blocks or the blob references
};

class DataSegment : public FileSegment
{
public:
  DataSegment() : FileSegment("_data_") {}
  std::vector<int32_t> offsets;
  std::vector<DataEntry> entries;
  std::vector<std::vector<uint8_t>> inlineBlocks;
  std::vector<BlobReference> blobs;
};

class Blob01Segment : public FileSegment
{
public:
  Blob01Segment();
  int64_t totalSize = 0;
  int64_t pageOffset = 0;
  int32_t pageIndex = 0;
  int32_t pageCount = 0;
  std::vector<uint8_t> data;
};

struct SchemaEntry
{
  int32_t nameIndex = 0;
  int32_t segment = 0;
  int32_t offset = 0;
};

struct PairEntry
{
  int32_t segment = 0;
  int32_t offset = 0;
  int32_t kept = 0;
};

class SchIdxSegment : public FileSegment
{
public:
  SchIdxSegment() : FileSegment("schidx") {}
  std::vector<SchemaEntry> schemas;
  std::vector<PairEntry> pairs;
  std::set<int32_t> schDatSegments;
  std::vector<std::string> names;
};

// A property of a schema as the binary store describes it.
struct PropertyDescriptor
{
  int32_t flags = 0;
  int32_t nameIndex = -1; // -1 once the name is resolved
  int32_t type = 0;
  int32_t valueSize = 0;
  int32_t fieldA = 0;
  int32_t fieldB = 0;
  std::vector<std::vector<uint8_t>> defaultValues;
  QeString name;
};

// The binary side of a schema: what readBinary fills and the segment reader
// names.
struct SchemaData
{
  int32_t number = 0;
  QeAnsiString name;
  std::vector<int64_t> indexValues;
  std::vector<PropertyDescriptor> properties;
};

struct SchemaDataPair
{
  int32_t first = 0;
  int32_t second = 0;
};

class SchDatSegment : public FileSegment
{
public:
  SchDatSegment() : FileSegment("schdat") {}
  std::vector<SchemaData> schemas;
  std::vector<SchemaDataPair> pairs;
  std::vector<std::string> propertyNames;
  const SchIdxSegment* schemaIndex = nullptr;
};

struct SearchItem
{
  int64_t key = 0;
  std::vector<int64_t> values;
};

struct SearchEntry
{
  int32_t key = 0;
  std::vector<int64_t> values;
  std::vector<std::vector<SearchItem>> groups;
};

class SearchSegment : public FileSegment
{
public:
  SearchSegment() : FileSegment("search") {}
  std::vector<SearchEntry> entries;
};

// Where the store goes. The database side implements it.
class StoreReceiver
{
public:
  virtual ~StoreReceiver() = default;
  // Inline data of a record (the bytes are the receiver's from here on).
  virtual void addRecordData(uint64_t handle, std::vector<uint8_t>&& bytes) = 0;
  // Blob data gathered into a growing memory stream, rewound.
  virtual void addRecordStream(uint64_t handle, const QeStreamBufPtr& stream) = 0;
  virtual void addSchema(SchemaData&& schema) = 0;
  virtual void addSchemaDataPair(const SchemaDataPair& pair) = 0;
  // Replaces the previous search list.
  virtual void setSearchEntries(std::vector<SearchEntry>&& entries) = 0;
};

class SectionReader
{
public:
  SectionReader();

  // Reads the section from the stream's current position to its end and hands
  // it over. Raises eQeInvalidIndex for a segment number, name index or other
  // index outside its list, eQeEndOfFile for a count or offset beyond the
  // section's bytes, eQeInvalidInput for a value the layout cannot hold
  // (negative 16-bit counts, property types above 15, names longer than 255
  // characters), eQeOutOfMemory when memory runs out. Whatever was handed over
  // before a failure stays with the receiver.
  void load(QeStreamBuf* pStream, StoreReceiver& receiver);

  // The parts read, kept for inspection after a load.
  const int32_t* fileHeader() const { return m_header; }
  const SegIdxSegment& segmentIndex() const { return m_segIdx; }
  const DatIdxSegment& dataIndex() const { return m_datIdx; }
  const SchIdxSegment& schemaIndex() const { return m_schIdx; }
  const std::vector<SchDatSegment>& schemaDataSegments() const { return m_schDat; }
  const std::map<int32_t, std::vector<int32_t>>& dataMap() const { return m_dataMap; }

  // Reads a schema record at the stream's position (after the caller has
  // positioned it inside a schdat segment).
  static void readSchemaBinary(QeStreamBuf* pStream, SchemaData& schema);

private:
  void seekToSegment(int32_t segmentNumber);
  void readSegmentHeader(FileSegment& segment);
  void readDataSegment(DataSegment& segment);
  void readBlobSegment(Blob01Segment& segment);
  void readSchemaIndex();
  void readSchemaDataSegment(SchDatSegment& segment, int32_t number);
  void readSearch();
  void readNames(uint64_t position, std::vector<std::string>& names);

  QeStreamBuf* m_pStream = nullptr;
  uint64_t m_sectionStart = 0;
  int32_t m_header[14];
  SegIdxSegment m_segIdx;
  DatIdxSegment m_datIdx;
  SchIdxSegment m_schIdx;
  std::vector<SchDatSegment> m_schDat;
  SearchSegment m_search;
  std::map<int32_t, std::vector<int32_t>> m_dataMap;
};
} // namespace QeDs
