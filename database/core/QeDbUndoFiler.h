#pragma once
// The database's undo filer: a DWG filer of filer type 2 writing records
// into a byte stream (the host's undo stream, else a memory stream of its
// own) with the copy encoding. Each record begins with the stream offset of
// the record before it (-1 for the first of a block), then the object's id
// and a full flag; full records carry the object's whole state, partial ones
// a class tag, a 16-bit kind and the kind's data. Marks are partial records
// of the database (its class, kind 0, the mark value). A replay walks the
// chain backwards down to a mark, and its own records go to a redo filer.
// Finished steps (at mark 0) go, with the offset of their newest record as a
// 32-bit trailer, to the host's undo controller, else to a bounded store of
// the filer's own.

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbDiffUndo.h"
#include "database/core/QeDbUndoController.h"

class QeDbObject;
class QeDbStub;

// A controller that keeps blocks in memory, oldest first: what a host may
// hand out, and where a filer keeps its steps without one. Past its limits
// the oldest blocks go, the newest always stays.
class QeDbUndoMemoryBlockStore : public QeDbUndoController {
public:
  void appendRecord(QeStreamBuf* stream, std::uint32_t length, std::uint8_t type) override;
  bool hasRecords() const override { return !m_blocks.empty(); }
  std::uint8_t takeLastRecord(QeStreamBuf* stream) override;
  QeSmartPtr<QeRxIterator> newRecordIterator() override;
  void clearRecords() override {
    m_blocks.clear();
    m_bytes = 0;
  }
  // Drops the oldest blocks past either limit at once and at each append.
  void setLimits(std::size_t maxBlocks, std::size_t maxBytes);
  // Types of the stored blocks, newest first.
  std::vector<std::uint8_t> blockTypes() const;
  std::size_t blockCount() const { return m_blocks.size(); }
  const std::vector<std::uint8_t>& blockBytes(std::size_t oldestFirst) const { return m_blocks[oldestFirst].bytes; }
  // Hands every block to the controller, oldest first, and forgets them.
  void moveBlocksTo(QeDbUndoController* controller);

private:
  void trim();
  struct Block {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::deque<Block> m_blocks;
  std::size_t m_bytes = 0;
  std::size_t m_maxBlocks = SIZE_MAX;
  std::size_t m_maxBytes = SIZE_MAX;
};

class QeDbUndoFilerImpl : public QeDbStreamFilerT<QeDbUndoFiler> {
public:
  // State bits: the stream holds records not handed over; the type of the
  // current block (0 plain, 1 a group began in it, 2 one ended in it).
  static constexpr std::uint32_t kHasRecords = 0x1;
  static constexpr std::uint32_t kBlockTypeMask = 0x6;
  // Finished steps the filer keeps itself when the host keeps none: the
  // newest first up to these bounds, older ones dropped as a new step
  // begins. One finished step is always kept, however large.
  static constexpr int kKeptSteps = 32;
  static constexpr std::size_t kKeptBytes = std::size_t(8) << 20;

  // Over the given stream, else the host's undo stream, else a memory
  // stream of its own. Finished steps go to the given controller, else to
  // one the host gives (asked at each step's end until it does).
  explicit QeDbUndoFilerImpl(QeDbDatabase* db, QeStreamBuf* stream = nullptr, QeDbUndoController* store = nullptr);
  static QeSmartPtr<QeDbUndoFilerImpl> create(QeDbDatabase* db, QeStreamBuf* stream = nullptr,
                                              QeDbUndoController* store = nullptr);
  ~QeDbUndoFilerImpl() override;

  int filerType() const override { return QeDbFilerType::kUndo; }
  void wrClass(QeRxClass* cls) override { wrClassPtr(cls); }
  QeRxClass* rdClass() override { return rdClassPtr(); }
  // While a record is replayed, what is left of it.
  std::int64_t bytesRemaining() const override;

  // Starts a record for the object: full records carry its whole data.
  void writeObjectRecord(QeDbObject* object, bool full);
  // A mark for a transaction depth (0 first ends the current step).
  void setMark(std::int32_t depth);
  // Whether marks were set (the filer records).
  bool isRecording() const { return m_recording; }
  // Records not yet handed over, or a store that holds steps.
  bool hasData() const;
  // Records of the current step and of the steps the filer keeps itself.
  int recordCount() const;
  // Replays records backwards up to and including the mark of the depth
  // (marks of deeper depths are passed), or until nothing is left.
  void replayToMark(std::int32_t depth);
  // The redo filer, made when missing (create) while undo is on and this
  // filer has data.
  QeDbUndoFilerImpl* redoFiler(bool create);
  void setRedoFiler(QeDbUndoFilerImpl* filer);

  // Undo groups: the depth, and the block type the step sets.
  int groupDepth() const { return m_groupDepth; }
  int beginGroup();
  int endGroup();
  // 1 raises the nesting count, 2 lowers it, other values leave it; the
  // step's two low bits become the block type in any case. Answers the count.
  int stepNesting(int step);
  // Blocks of type 3 outside groups: the current one, and those of the
  // store (the system itself makes none).
  int undoMarkCount(bool undoGroupOpen = false) const;

  std::int32_t currentMark() const { return m_currentMark; }
  // Mark 0 also forgets the current block's records and type. Answers the mark.
  std::int32_t setCurrentMark(std::int32_t mark);
  std::uint32_t state() const { return m_state; }
  std::int32_t lastRecord() const { return m_lastRecord; }
  // The host's controller (or the one given) that takes finished steps.
  QeDbUndoController* undoController() const { return m_controller.get(); }

  // Difference-based records (QeDbDiffUndo.cpp): snapshots of objects
  // changed at a depth, by stub, the newest last.
  struct Snapshot {
    int depth = 0;
    QeDbUndoObjFilerPtr recorder;
  };
  // Turns the top snapshot of the object into a record of the difference;
  // false when the object has none.
  bool commitSnapshot(QeDbObject* object);
  // Every snapshot, the newest of each object first; empties the map.
  void commitAllSnapshots();
  void dropSnapshots(QeDbObject* object);
  // After an identity swap each object's newest snapshot goes with it to
  // the id it now has: in the database's undo filer, and in the filer whose
  // records are being replayed (the swap may be one of them).
  static void swapTopSnapshots(QeDbDatabase* db, const QeDbStub* a, const QeDbStub* b);
  const std::vector<Snapshot>* snapshotsOf(const QeDbStub* stub) const;
  // Records of committed differences in the current step (diagnostics).
  int committedDiffCount() const;

private:
  void writeRecordHeader(const QeDbObjectId& id, bool full);
  void writeMarkRecord(std::int32_t value);
  // The store finished steps go to: the host's, else the filer's own.
  QeDbUndoController* blockStore() const;
  void handOverBlock();
  // The newest stored step back into the stream; false when none is stored.
  bool loadPreviousBlock();
  // Replays the record at start, which ends at end; true for a mark, whose
  // value goes to mark.
  bool replayRecord(std::int64_t start, std::int64_t end, std::int32_t& mark);
  // Takes back what a failed replay changed.
  void rollBackReplay();
  // Each record of the current step, newest first: start, end, id, full.
  template <class Visit>
  void visitRecords(Visit&& visit) const;
  void writeDiffRecord(QeDbObject* object);
  void replayDiffRecord(QeDbObject* object);
  void replayCommittedRecord(const QeDbObjectId& id);
  void writeCommit(QeDbObject* object, Snapshot& snapshot);

  std::int32_t m_currentMark = 0;
  std::uint32_t m_state = 0;
  std::int32_t m_trailerSize = 4;
  std::int32_t m_lastRecord = -1;
  // The end of the record being replayed; -1 outside a replay.
  std::int64_t m_recordEnd = -1;
  QeSmartPtr<QeDbUndoController> m_controller;
  QeSmartPtr<QeDbUndoMemoryBlockStore> m_kept;
  QeSmartPtr<QeDbUndoFilerImpl> m_redo;
  bool m_recording = false;
  int m_groupDepth = 0;
  std::map<const QeDbStub*, std::vector<Snapshot>> m_states;
};

using QeDbUndoFilerImplPtr = QeSmartPtr<QeDbUndoFilerImpl>;
