#pragma once
// The undo stream: a DWG filer of filer type 2 writing records into a byte
// stream with the copy encoding. Each record begins with the stream offset
// of the record before it (-1 for the first of a block), then the object's
// id and a full flag; full records carry the object's whole state, partial
// ones a class tag, a 16-bit kind and the kind's data. Marks are partial
// records of the database (its class, kind 0, the mark value). A replay
// walks the chain backwards down to a mark. Finished steps (at mark 0) go
// to a block store when there is one, with the offset of their newest
// record as a 32-bit trailer; without one they are dropped.

#include <cstdint>
#include <deque>
#include <vector>

#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbUndoController.h"

class QeDbObject;

// A controller that keeps blocks in memory: what a host may hand out, and
// what a filer is given to keep its steps itself.
class QeDbUndoMemoryBlockStore : public QeDbUndoController {
public:
  void appendRecord(QeStreamBuf* stream, std::uint32_t length, std::uint8_t type) override;
  bool hasRecords() const override { return !m_blocks.empty(); }
  std::uint8_t takeLastRecord(QeStreamBuf* stream) override;
  QeSmartPtr<QeRxIterator> newRecordIterator() override;
  void clearRecords() override { m_blocks.clear(); }
  // Types of the stored blocks, newest first.
  std::vector<std::uint8_t> blockTypes() const;

private:
  struct Block {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::deque<Block> m_blocks;
};

class QeDbUndoStreamFiler : public QeDbStreamFilerT<QeDbUndoFiler> {
public:
  // State bits.
  static constexpr std::uint32_t kHasRecords = 0x1;
  static constexpr std::uint32_t kBlockTypeMask = 0x6;

  // A new filer for the database over the host's undo stream, else the given
  // stream, else a memory stream of its own. Finished steps go to the given
  // controller, else to one the host gives (asked at each step's end until
  // it does), else they are dropped.
  static QeSmartPtr<QeDbUndoStreamFiler> create(QeDbDatabase* database, QeStreamBuf* stream = nullptr,
                                                QeDbUndoController* store = nullptr);
  ~QeDbUndoStreamFiler() override;

  int filerType() const override { return QeDbFilerType::kUndo; }
  void wrClass(QeRxClass* cls) override { wrClassPtr(cls); }
  QeRxClass* rdClass() override { return rdClassPtr(); }

  // Records not yet handed over, or a store that holds blocks.
  bool hasData() const;
  // A mark; 0 first ends the current block (handed to the store or dropped).
  void setMark(std::int32_t value);
  // A record header for the object; full records carry its whole state.
  void writeObjectRecord(QeDbObject* object, bool full);
  // Replays records backwards until the mark equal to stopMark is replayed
  // (or nothing is left).
  void replay(std::int32_t stopMark);
  // The redo filer; made on demand when this one has data.
  QeDbUndoStreamFiler* redoFiler(bool create);
  // 1 begins an undo group, 2 ends one; answers the group depth.
  std::int32_t groupStep(int step);
  // Blocks of type 3 outside groups (the system itself makes none).
  std::int32_t undoMarkCount(bool undoGroupOpen = false) const;

  // Stores the mark replayed or set from outside; mark 0 also forgets the
  // look-ahead record and its block type, as a new filer has none. Answers
  // the mark.
  std::int32_t setCurrentMark(std::int32_t mark);
  // 1 raises the nesting count, 2 lowers it, other values leave it; the
  // step's two low bits become the block type in any case. Answers the count.
  std::int32_t stepNesting(std::int32_t step);

  std::int32_t currentMark() const { return m_currentMark; }
  std::uint32_t state() const { return m_state; }
  std::int32_t lastRecord() const { return m_lastRecord; }
  std::int32_t groupDepth() const { return m_groupDepth; }
  QeDbUndoController* store() const { return m_store.get(); }
  void setStore(QeDbUndoController* store) { m_store = store; }

private:
  QeDbUndoStreamFiler() = default;
  friend class QeRxObjectImpl<QeDbUndoStreamFiler>;
  bool loadPreviousBlock();
  void writeMarkRecord(std::int32_t value);
  void replayRecord(std::int64_t start, std::int64_t end);

  std::int32_t m_currentMark = 0;
  std::uint32_t m_state = 0;
  std::int32_t m_trailerSize = 4;
  std::int32_t m_lastRecord = -1;
  QeSmartPtr<QeDbUndoController> m_store;
  QeSmartPtr<QeDbUndoStreamFiler> m_redo;
  std::int32_t m_groupDepth = 0;
};
