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

class QeDbObject;

// Where finished undo blocks go: a type byte and the block's bytes each.
class QeDbUndoBlockStore : public QeRxObject {
public:
  // Stores `length` bytes of the stream from its position as the newest block.
  virtual void pushData(QeStreamBuf* stream, std::uint32_t length, std::uint8_t type) = 0;
  virtual bool hasData() const = 0;
  // Writes the newest block's bytes into the stream at its position, removes
  // the block and answers its type; eQeEndOfFile when empty.
  virtual std::uint8_t popData(QeStreamBuf* stream) = 0;
  // Types of the stored blocks, newest first.
  virtual std::vector<std::uint8_t> blockTypes() const = 0;
  virtual void clear() = 0;
};

// A block store in memory.
class QeDbUndoMemoryBlockStore : public QeDbUndoBlockStore {
public:
  void pushData(QeStreamBuf* stream, std::uint32_t length, std::uint8_t type) override;
  bool hasData() const override { return !m_blocks.empty(); }
  std::uint8_t popData(QeStreamBuf* stream) override;
  std::vector<std::uint8_t> blockTypes() const override;
  void clear() override { m_blocks.clear(); }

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
  // stream, else a memory stream of its own.
  static QeSmartPtr<QeDbUndoStreamFiler> create(QeDbDatabase* database, QeStreamBuf* stream = nullptr,
                                                QeDbUndoBlockStore* store = nullptr);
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
  QeDbUndoBlockStore* store() const { return m_store.get(); }
  void setStore(QeDbUndoBlockStore* store) { m_store = store; }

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
  QeSmartPtr<QeDbUndoBlockStore> m_store;
  QeSmartPtr<QeDbUndoStreamFiler> m_redo;
  std::int32_t m_groupDepth = 0;
};
