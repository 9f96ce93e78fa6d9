#pragma once
// Difference-based undo records. With the process-wide switch on (it is off
// at start and the program never turns it on), an object allowed to record
// differences (implementation flag 0x8) keeps a snapshot of its state, as
// typed entries in memory, from its first change at an undo depth; when the
// change is committed the undo stream receives a script that turns the new
// state back into the snapshot. Objects without the flag keep full-state
// records. Ids, class tags and positions of entries are pointer-sized here.

#include <cstdint>
#include <map>
#include <vector>

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"

class QeDbObject;

namespace QeDbObjectFlags {
// A difference is pending for the object (its last full record was followed
// by a committed difference).
inline constexpr std::uint32_t kDiffPending = 0x00010;
}  // namespace QeDbObjectFlags

// Record kinds after the full flag, with the switch on; bit 0x40 carries the
// object's pending-difference flag.
inline constexpr std::int8_t kDiffFullState = 0;
inline constexpr std::int8_t kDiffSnapshot = 1;
inline constexpr std::int8_t kDiffCommitted = 2;
inline constexpr std::int8_t kDiffPendingBit = 0x40;

// The difference-based undo switch.
bool qedbDiffUndoEnabled();
void qedbSetDiffUndoEnabled(bool on);

// Keeps an object's filed values as typed entries: written in order, read
// back in order from position 0.
class QeDbUndoObjFiler : public QeDbUndoFiler {
public:
  enum Type : std::int8_t {
    kBool = 1, kInt8, kUInt8, kInt16, kInt32, kInt64, kSoftOwnershipId, kHardOwnershipId, kSoftPointerId,
    kHardPointerId, kString, kBytes, kDouble, kHandle, kPoint2d, kPoint3d, kVector2d, kVector3d, kScale3d,
  };
  struct Entry {
    Type type = kBool;
    std::int64_t value = 0;  // integers, ids (stub address), handles; index or offset
    std::uint32_t count = 0;  // byte blocks
    double real = 0.0;
    QeString text;
  };

  explicit QeDbUndoObjFiler(QeDbDatabase* database = nullptr) : m_database(database) {}

  int filerType() const override { return QeDbFilerType::kUndo; }
  QeDbDatabase* database() const override { return m_database; }

  int count() const { return static_cast<int>(m_entries.size()); }
  int position() const { return m_position; }
  void setPosition(int position) { m_position = position; }
  const Entry& entry(int i) const { return m_entries.at(static_cast<std::size_t>(i)); }
  void clear();
  void removeRange(int index, int n);
  // Takes entry i of another recorder (with its side values) at index.
  void insertFrom(const QeDbUndoObjFiler& other, int i, int index);
  // The encoding inside undo records: a type byte, then the value.
  void writeEntry(int i, QeDbDwgFiler* filer) const;
  void readEntry(QeDbDwgFiler* filer, int index);
  bool entryEquals(int i, const QeDbUndoObjFiler& other, int j) const;
  bool isByteBlock(int i) const { return entry(i).type == kBytes; }

  bool rdBool() override { return take().value != 0; }
  std::int8_t rdInt8() override { return static_cast<std::int8_t>(take().value); }
  std::uint8_t rdUInt8() override { return static_cast<std::uint8_t>(take().value); }
  std::int16_t rdInt16() override { return static_cast<std::int16_t>(take().value); }
  std::int32_t rdInt32() override { return static_cast<std::int32_t>(take().value); }
  std::int32_t rdInt32Raw() override { return rdInt32(); }
  std::int64_t rdInt64() override { return take().value; }
  double rdDouble() override { return take().real; }
  QeString rdString() override { return take().text; }
  void rdBytes(void* buffer, std::uint32_t count) override;
  QeDbHandle rdDbHandle() override { return QeDbHandle(static_cast<std::uint64_t>(take().value)); }
  QeDbObjectId rdSoftOwnershipId() override { return idOf(take()); }
  QeDbObjectId rdHardOwnershipId() override { return idOf(take()); }
  QeDbObjectId rdHardPointerId() override { return idOf(take()); }
  QeDbObjectId rdSoftPointerId() override { return idOf(take()); }
  QeGePoint2d rdPoint2d() override { return m_points2d.at(static_cast<std::size_t>(take().value)); }
  QeGeVector2d rdVector2d() override;
  QeGePoint3d rdPoint3d() override { return m_points3d.at(static_cast<std::size_t>(take().value)); }
  QeGeVector3d rdVector3d() override;
  QeGeVector3d rdScale3d() override { return rdVector3d(); }
  QeRxClass* rdClass() override { return reinterpret_cast<QeRxClass*>(rdInt64()); }

  void wrBool(bool v) override { put(kBool, v ? 1 : 0); }
  void wrInt8(std::int8_t v) override { put(kInt8, v); }
  void wrUInt8(std::uint8_t v) override { put(kUInt8, v); }
  void wrInt16(std::int16_t v) override { put(kInt16, v); }
  void wrInt32(std::int32_t v) override { put(kInt32, v); }
  void wrInt32Raw(std::int32_t v) override { put(kInt32, v); }
  void wrInt64(std::int64_t v) override { put(kInt64, v); }
  void wrDouble(double v) override;
  void wrString(const QeString& v) override;
  void wrBytes(const void* buffer, std::uint32_t count) override;
  void wrDbHandle(const QeDbHandle& v) override { put(kHandle, static_cast<std::int64_t>(v.value())); }
  void wrSoftOwnershipId(const QeDbObjectId& id) override { put(kSoftOwnershipId, addressOf(id)); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { put(kHardOwnershipId, addressOf(id)); }
  void wrSoftPointerId(const QeDbObjectId& id) override { put(kSoftPointerId, addressOf(id)); }
  void wrHardPointerId(const QeDbObjectId& id) override { put(kHardPointerId, addressOf(id)); }
  void wrPoint2d(const QeGePoint2d& p) override { put2d(kPoint2d, p); }
  void wrVector2d(const QeGeVector2d& v) override { put2d(kVector2d, QeGePoint2d(v.x, v.y)); }
  void wrPoint3d(const QeGePoint3d& p) override { put3d(kPoint3d, p); }
  void wrVector3d(const QeGeVector3d& v) override { put3d(kVector3d, QeGePoint3d(v.x, v.y, v.z)); }
  void wrScale3d(const QeGeVector3d& v) override { put3d(kScale3d, QeGePoint3d(v.x, v.y, v.z)); }
  void wrClass(QeRxClass* cls) override { wrInt64(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(cls))); }

private:
  Entry& newEntry(Type type);
  static std::int64_t addressOf(const QeDbObjectId& id) {
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(id.stub()));
  }
  static QeDbObjectId idOf(const Entry& e) { return QeDbObjectId(reinterpret_cast<QeDbStub*>(e.value)); }
  const Entry& take();
  void put(Type type, std::int64_t value);
  void put2d(Type type, const QeGePoint2d& p);
  void put3d(Type type, const QeGePoint3d& p);

  QeDbDatabase* m_database;
  std::vector<Entry> m_entries;
  std::vector<QeGePoint2d> m_points2d;
  std::vector<QeGePoint3d> m_points3d;
  std::vector<std::uint8_t> m_bytes;
  int m_position = 0;
};
using QeDbUndoObjFilerPtr = QeSmartPtr<QeDbUndoObjFiler>;

QeDbUndoObjFilerPtr qedbNewUndoObjFiler(QeDbDatabase* database);

// Script opcodes.
namespace QeDbDiffOp {
inline constexpr std::int8_t kInsertOne = 0;
inline constexpr std::int8_t kInsert = 1;
inline constexpr std::int8_t kRemoveOne = 2;
inline constexpr std::int8_t kRemove = 3;
inline constexpr std::int8_t kEnd = 4;
}  // namespace QeDbDiffOp

// Receives an object's new state value by value and writes to the output
// the script that turns it back into the old state (the snapshot).
class DiffAlgoFiler : public QeDbUndoFiler {
public:
  DiffAlgoFiler(const QeDbUndoObjFiler* old, QeDbDwgFiler* output);

  int filerType() const override { return QeDbFilerType::kUndo; }
  QeDbDatabase* database() const override { return m_old->database(); }
  // Closes the open run, inserts the old entries never matched, ends the script.
  void finish();

  // Write-only: reads answer zero values.
  bool rdBool() override { return false; }
  std::int8_t rdInt8() override { return 0; }
  std::uint8_t rdUInt8() override { return 0; }
  std::int16_t rdInt16() override { return 0; }
  std::int32_t rdInt32() override { return 0; }
  std::int64_t rdInt64() override { return 0; }
  double rdDouble() override { return 0.0; }
  QeString rdString() override { return QeString(); }
  void rdBytes(void*, std::uint32_t) override {}
  QeDbHandle rdDbHandle() override { return QeDbHandle(); }
  QeDbObjectId rdSoftOwnershipId() override { return QeDbObjectId(); }
  QeDbObjectId rdHardOwnershipId() override { return QeDbObjectId(); }
  QeDbObjectId rdHardPointerId() override { return QeDbObjectId(); }
  QeDbObjectId rdSoftPointerId() override { return QeDbObjectId(); }
  QeGeVector3d rdScale3d() override { return QeGeVector3d(1.0, 1.0, 1.0); }
  QeRxClass* rdClass() override { return nullptr; }

  // Every write goes to the pending values, then through the comparison.
  void wrBool(bool v) override { m_pending.wrBool(v), received(); }
  void wrInt8(std::int8_t v) override { m_pending.wrInt8(v), received(); }
  void wrUInt8(std::uint8_t v) override { m_pending.wrUInt8(v), received(); }
  void wrInt16(std::int16_t v) override { m_pending.wrInt16(v), received(); }
  void wrInt32(std::int32_t v) override { m_pending.wrInt32(v), received(); }
  void wrInt32Raw(std::int32_t v) override { m_pending.wrInt32Raw(v), received(); }
  void wrInt64(std::int64_t v) override { m_pending.wrInt64(v), received(); }
  void wrDouble(double v) override { m_pending.wrDouble(v), received(); }
  void wrString(const QeString& v) override { m_pending.wrString(v), received(); }
  void wrBytes(const void* b, std::uint32_t n) override { m_pending.wrBytes(b, n), received(); }
  void wrDbHandle(const QeDbHandle& v) override { m_pending.wrDbHandle(v), received(); }
  void wrSoftOwnershipId(const QeDbObjectId& id) override { m_pending.wrSoftOwnershipId(id), received(); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { m_pending.wrHardOwnershipId(id), received(); }
  void wrSoftPointerId(const QeDbObjectId& id) override { m_pending.wrSoftPointerId(id), received(); }
  void wrHardPointerId(const QeDbObjectId& id) override { m_pending.wrHardPointerId(id), received(); }
  void wrPoint2d(const QeGePoint2d& p) override { m_pending.wrPoint2d(p), received(); }
  void wrVector2d(const QeGeVector2d& v) override { m_pending.wrVector2d(v), received(); }
  void wrPoint3d(const QeGePoint3d& p) override { m_pending.wrPoint3d(p), received(); }
  void wrVector3d(const QeGeVector3d& v) override { m_pending.wrVector3d(v), received(); }
  void wrScale3d(const QeGeVector3d& v) override { m_pending.wrScale3d(v), received(); }
  void wrClass(QeRxClass* cls) override { m_pending.wrClass(cls), received(); }

  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

private:
  // The value just appended to the pending recorder.
  void received();
  void resynchronise();
  bool oldEquals(int k, int pendingIndex) const;
  void insertOld(int upTo);
  void closeRun();
  void dropPending(int n);

  QeStaticRxObject<QeDbUndoObjFiler> m_pending;
  const QeDbUndoObjFiler* m_old;
  QeDbDwgFiler* m_out;
  int m_consumed = 0;  // C
  int m_cursor = 0;  // K
  int m_run = 0;  // R
  int m_runStart = -1;  // S
  int m_newPos = 0;  // N
  int m_newest = 0;  // W
  int m_lastEmitted = -1;  // E
};

// Applies a script read from the filer to the recorder's entries, up to and
// including the end opcode.
void qedbApplyDiffScript(QeDbDwgFiler* script, QeDbUndoObjFiler* state);
