#pragma once
// One solid model: its header, its records in order (position = index) and
// the subtype objects they own; import and export in SAT and SAB.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modeler/acis/AcisEntity.h"

namespace ACIS {

class SUBTYPE_OBJECT;

// Format word: low 24 bits the version.
constexpr std::uint32_t kFormatText = 0x1000000;
constexpr std::uint32_t kFormatBinary = 0x2000000;
constexpr std::uint32_t kFormatIndexes = 0x80000000;

bool isAcceptedVersion(int version);

class File {
public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Catch every failure: false, with the message in lastError().
  bool importSat(std::span<const std::uint8_t> bytes, std::uint32_t* format = nullptr,
                 bool compactRecords = true);
  bool exportSat(std::string& out, std::uint32_t flags, bool compactRecords = true);
  // Let failures pass as ABException.
  bool read(std::span<const std::uint8_t> bytes, std::uint32_t* format, bool compactRecords,
            bool singleBody);
  void write(std::string& out, std::uint32_t flags, bool compactRecords);
  void reset();

  const std::string& lastError() const { return m_lastError; }
  // NaN and infinities the last import read as 0.0.
  int nonFiniteCount() const { return m_nonFinite; }

  int version() const { return m_counts[0]; }
  void setVersion(int v) { m_counts[0] = v; }
  const int* headerCounts() const { return m_counts; }
  HeaderInfo& header() { return m_header; }
  double units() const { return m_header.units; }
  void setUnits(double u) { m_header.units = u; }

  int recordCount() const { return int(m_records.size()); }
  ENTITY* recordAt(int index) const;
  int addRecord(ENTITY* record);
  // Deletes a record and closes its slot.
  void eraseRecord(ENTITY* record);
  void addSubtype(SUBTYPE_OBJECT* object);
  int subtypeCount() const { return int(m_subtypes.size()); }
  SUBTYPE_OBJECT* subtypeByNumber(int n) const;
  int nextSubtypeNumber() { return m_nextSubtype++; }
  ENTITY* firstBody() const;
  static bool isBody(const ENTITY* record);

  // Write subsets: records handed over while the mode is nonzero.
  void setCollectionMode(int mode) { m_collectionMode = mode; }
  int collectionMode() const { return m_collectionMode; }
  void collectForWrite(ENTITY* record);
  const std::vector<int>& collected() const { return m_collected; }
  void clearCollected() { m_collected.clear(); }
  // Numbers the collected records by their place in the collection, every
  // other record -1; answers how many were collected.
  int numberCollected();
  // The collected records as SAT text with index prefixes.
  std::string writeSubsetToMemory();
  // A new file from SAT text (also when reading failed: see lastError()).
  static std::unique_ptr<File> readFromMemory(std::span<const std::uint8_t> bytes);

  // Where a pointer index leads while pointers are restored.
  ENTITY* resolveIndex(int index) const;

private:
  bool readRecords(AUXStreamIn& in, bool singleBody);
  void writeRecords(AUXStreamOut& out, bool indexes);
  void writeHeader(AUXStreamOut& out);
  void renumber();
  void resetSubtypeNumbers();

  std::vector<std::unique_ptr<ENTITY>> m_records;
  std::vector<std::unique_ptr<SUBTYPE_OBJECT>> m_subtypes;
  std::vector<ENTITY*> m_slots; // by record index, while restoring
  bool m_useSlots = false;
  int m_nextSubtype = 0;
  int m_counts[4] = {400, 0, 1, 0};
  HeaderInfo m_header;
  bool m_compactRecords = true;
  int m_collectionMode = 0;
  std::vector<int> m_collected;
  std::string m_lastError;
  int m_nonFinite = 0;
};

} // namespace ACIS
