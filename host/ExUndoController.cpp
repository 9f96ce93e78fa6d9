/*
 * Keeps undo records in memory as a list of byte vectors, newest at the back, and sheds the oldest
 * when a new one would break a limit. appendRecord gets a buffer from reserveRecord, writes the
 * mark into byte 0 and streams the data in behind it; takeLastRecord hands the data back and pops
 * the record. m_accountedSize moves with each add and drop, so the list must not change without
 * it. The iterator reads marks straight from the list, so finish with it before the controller
 * changes.
 */
#include "host/ExUndoController.h"

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace
{

class ExUndoControllerRecord : public QeDbUndoControllerRecord
{
public:
  explicit ExUndoControllerRecord(uint8_t mark) : m_mark(mark) {}
  uint8_t markByte() const override { return m_mark; }

private:
  uint8_t m_mark;
};

class ExUndoControllerIterator : public QeRxIterator
{
public:
  using Records = std::list<std::vector<uint8_t>>;
  // m_current stands one past the record it denotes, as a reverse iterator does. With records A,
  // B, C it starts at end() and reads C; two advances later it stands on B and reads A; the third
  // reaches begin() and ends the walk.
  explicit ExUndoControllerIterator(const Records& records)
    : m_current(records.end()), m_stop(records.begin())
  {
  }

  bool atEnd() const override { return m_current == m_stop; }
  bool advance() override
  {
    if (atEnd())
      return false;
    --m_current;
    return !atEnd();
  }
  QeRxObjectPtr current() const override
  {
    if (atEnd())
      throw QeError(eQeIteratorDone);
    const std::vector<uint8_t>& record = *std::prev(m_current);
    return QeRxObjectImpl<ExUndoControllerRecord, QeRxObject>::createObject(record.empty() ? uint8_t(0)
                                                                                          : record[0]);
  }

private:
  Records::const_iterator m_current;
  Records::const_iterator m_stop;
};

} // namespace

void ExUndoController::dropOldest()
{
  // Takes back what the record was charged: a 100-byte payload plus its mark is 101 + 28 = 129.
  // The list must not be empty.
  m_accountedSize -= static_cast<uint32_t>(m_records.front().size()) + kRecordOverhead;
  m_records.pop_front();
}

std::vector<uint8_t>* ExUndoController::reserveRecord(uint32_t n)
{
  // Widened to 64 bits so that neither sum wraps when a limit is near 0xFFFFFFFF.
  if (uint64_t(m_records.size()) + 1 <= m_maxRecords && uint64_t(m_accountedSize) + n <= m_maxSize)
  {
    m_records.emplace_back(n);
    m_accountedSize += n + kRecordOverhead;
    return &m_records.back();
  }
  while (!m_records.empty())
  {
    const uint64_t oldLength = m_records.front().size();
    if (int64_t(m_accountedSize) + n - int64_t(oldLength + kRecordOverhead) <= int64_t(m_maxSize))
    {
      // The oldest record's buffer becomes the newest record.
      m_records.splice(m_records.end(), m_records, m_records.begin());
      m_records.back().resize(n);
      // The overhead stays charged because the record count is unchanged: at 900, replacing 200
      // bytes by 300 gives 1000.
      m_accountedSize = static_cast<uint32_t>(int64_t(m_accountedSize) + n - int64_t(oldLength));
      return &m_records.back();
    }
    dropOldest();
  }
  return nullptr;
}

void ExUndoController::appendRecord(QeStreamBuf* source, uint32_t length, uint8_t mark)
{
  if (!source)
    throw QeError(eQeInvalidInput);
  std::vector<uint8_t>* record = reserveRecord(length + 1);
  // Lack of room is not reported, and any older records have already been dropped in the attempt.
  if (!record)
    return;
  try
  {
    QeFlatMemStreamPtr target = QeFlatMemStream::createNew(record->data(), record->size());
    target->writeByte(mark);
    const uint64_t position = source->tell();
    if (length)
      source->copyRangeTo(target.get(), position, position + length);
  }
  catch (...)
  {
    // A half-filled record would replay garbage.
    dropNewest();
    throw;
  }
}

uint8_t ExUndoController::takeLastRecord(QeStreamBuf* destination)
{
  if (!hasRecords())
    throw QeError(eQeEndOfFile);
  std::vector<uint8_t>& record = m_records.back();
  const uint8_t mark = record.empty() ? 0 : record[0];
  // Without a destination the data is discarded, but the record is still taken.
  if (record.size() > 1 && destination)
    destination->writeBytes(record.data() + 1, record.size() - 1);
  // Popped last, since record refers into the list; if writeBytes throws, the record stays.
  dropNewest();
  return mark;
}

void ExUndoController::dropNewest()
{
  m_accountedSize -= static_cast<uint32_t>(m_records.back().size()) + kRecordOverhead;
  m_records.pop_back();
}

QeSmartPtr<QeRxIterator> ExUndoController::newRecordIterator()
{
  QeRxObjectPtr iterator = QeRxObjectImpl<ExUndoControllerIterator, QeRxObject>::createObject(m_records);
  return QeSmartPtr<QeRxIterator>(static_cast<QeRxIterator*>(iterator.detach()), kQeAdoptRef);
}

void ExUndoController::clearRecords()
{
  m_records.clear();
  m_accountedSize = 0;
}

void ExUndoController::setLimits(uint32_t maxRecords, uint32_t maxSize)
{
  m_maxRecords = maxRecords;
  m_maxSize = maxSize;
  while (!m_records.empty() && (m_accountedSize > m_maxSize || m_records.size() > m_maxRecords))
    dropOldest();
}
