#pragma once

// Undo records kept in memory: byte arrays with a mark byte in front, oldest
// first, trimmed by a count and a size limit.

#include <cstdint>
#include <list>
#include <vector>

#include "database/core/QeDbUndoController.h"

// Add-reference and release are left to the object's owner.
class ExUndoController : public QeDbUndoController
{
public:
  static constexpr uint32_t kRecordOverhead = 28;

  ExUndoController() = default;

  void appendRecord(QeStreamBuf* source, uint32_t length, uint8_t mark) override;
  bool hasRecords() const override { return !m_records.empty(); }
  uint8_t takeLastRecord(QeStreamBuf* destination) override;
  QeSmartPtr<QeRxIterator> newRecordIterator() override;
  void clearRecords() override;

  // Stores both limits and drops the oldest records until both hold.
  void setLimits(uint32_t maxRecords, uint32_t maxSize);

  uint32_t accountedSize() const { return m_accountedSize; }
  size_t recordCount() const { return m_records.size(); }
  const std::list<std::vector<uint8_t>>& records() const { return m_records; }

private:
  // The newest record, of n bytes, or null when there is no room.
  std::vector<uint8_t>* reserveRecord(uint32_t n);
  void dropOldest();
  void dropNewest();

  std::list<std::vector<uint8_t>> m_records;
  uint32_t m_accountedSize = 32;
  uint32_t m_maxRecords = 0xFFFFFFFFu;
  uint32_t m_maxSize = 0x1000000u;
};
