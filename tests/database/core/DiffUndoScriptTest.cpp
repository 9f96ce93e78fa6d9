/*
 * Checks the undo scripts that turn an object's new written state back into its old one. The old
 * values go into an undo filer, the new values are written through a filer that compares them with
 * the old and emits opcodes, and the resulting bytes are compared with hand-built ones. Replaying
 * a script over a copy of the new values must bring the old entries back at the front. Scripts are
 * rewound before replay, and states are repositioned to 0 before being read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/core/QeDbDiffUndo.h"
#include "database/core/QeDbMemoryFilers.h"

namespace {

// The script for old and new 32-bit values, as the bytes the undo stream
// would hold.
std::vector<std::uint8_t> scriptOf(const std::vector<std::int32_t>& oldValues,
                                   const std::vector<std::int32_t>& newValues) {
  QeStaticRxObject<QeDbUndoObjFiler> old;
  for (std::int32_t v : oldValues) old.wrInt32(v);
  QeDbCopyFiler out;
  // The old entries are complete before the comparing starts, since each value written to the
  // script filer is matched against them.
  DiffAlgoFiler script(&old, &out);
  for (std::int32_t v : newValues) script.wrInt32(v);
  script.finish();
  return out.bytes();
}

// Expected bytes: opcodes and 32-bit operands; entries as type 5 then value.
struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& op(std::int8_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& i32(std::int32_t v) {
    // Low byte first: 2 becomes 02 00 00 00. The cast to unsigned keeps the shift well defined for
    // negative values.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& entry(std::int32_t v) { return op(QeDbUndoObjFiler::kInt32).i32(v); }
};

std::vector<std::int32_t> replayed(const std::vector<std::uint8_t>& script, const std::vector<std::int32_t>& newValues) {
  QeStaticRxObject<QeDbUndoObjFiler> state;
  for (std::int32_t v : newValues) state.wrInt32(v);
  QeDbCopyFiler in;
  in.wrBytes(script.data(), static_cast<std::uint32_t>(script.size()));
  in.rewind();
  qedbApplyDiffScript(&in, &state);
  // The replay must use up the whole script, the end opcode included.
  EXPECT_EQ(in.bytesRemaining(), 0);
  state.setPosition(0);
  std::vector<std::int32_t> out;
  for (int i = 0; i < state.count(); ++i) out.push_back(state.rdInt32());
  return out;
}

TEST(DiffUndoScript, ScriptsOfKnownChangesAndTheirReplay) {
  using Op = Bytes;
  // Runs are written as count, then position, and positions count in the new values as first
  // written, not in the partly rebuilt list. For {7, 8, 1} two entries go at 0 and two are
  // inserted at 3, behind the 1, although just one entry is left by then. For {7, 2, 3} both the
  // insertion and the removal name 0, and the removal still hits the 7.
  struct Case {
    std::vector<std::int32_t> oldValues, newValues;
    std::vector<std::uint8_t> script;
    std::vector<std::int32_t> rebuilt;
  } cases[] = {
      // Unchanged: the end alone.
      {{1, 2, 3}, {1, 2, 3}, Op().op(QeDbDiffOp::kEnd).b, {1, 2, 3}},
      {{1, 2, 3},
       {7, 8, 1},
       Op().op(QeDbDiffOp::kRemove).i32(2).i32(0).op(QeDbDiffOp::kInsert).i32(2).i32(3).entry(2).entry(3).op(
               QeDbDiffOp::kEnd)
           .b,
       {1, 2, 3}},
      {{1, 2, 3},
       {7, 2, 3},
       Op().op(QeDbDiffOp::kInsertOne).i32(0).entry(1).op(QeDbDiffOp::kRemoveOne).i32(0).op(QeDbDiffOp::kEnd).b,
       {1, 2, 3}},
      // The trailing 1 comes after every old entry is accounted for: it stays.
      {{1, 2}, {2, 3, 1}, Op().op(QeDbDiffOp::kInsertOne).i32(0).entry(1).op(QeDbDiffOp::kEnd).b, {1, 2, 3, 1}},
      // Values appended after a full match are neither removed nor moved.
      {{1, 2}, {1, 2, 9, 9}, Op().op(QeDbDiffOp::kEnd).b, {1, 2, 9, 9}},
      // Everything new: the old values go in front.
      {{1, 2}, {5, 6}, Op().op(QeDbDiffOp::kInsert).i32(2).i32(0).entry(1).entry(2).op(QeDbDiffOp::kEnd).b,
       {1, 2, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.newValues));
    const std::vector<std::uint8_t> script = scriptOf(c.oldValues, c.newValues);
    EXPECT_EQ(script, c.script);
    EXPECT_EQ(replayed(script, c.newValues), c.rebuilt);
  }
}

TEST(DiffUndoScript, EveryValueKindComesBackThroughAScript) {
  // The old state of an object writing mixed values; the new state changes
  // some of them, drops a string and adds a point.
  QeDbObjectId id(reinterpret_cast<QeDbStub*>(std::uintptr_t(0x5550)));
  const std::uint8_t block[3] = {1, 2, 3};
  // Taking the base filer lets the same writes fill a plain state and feed the comparing filer.
  auto writeOld = [&](QeDbDwgFiler* f) {
    f->wrBool(true);
    f->wrInt8(-3);
    f->wrInt16(300);
    f->wrInt64(0x1122334455667788LL);
    f->wrString(QeString(u"layer"));
    f->wrBytes(block, 3);
    f->wrHardPointerId(id);
    f->wrDbHandle(QeDbHandle(0x2A));
    f->wrPoint3d(QeGePoint3d(1, 2, 3));
    f->wrDouble(2.5);
  };
  auto writeNew = [&](QeDbDwgFiler* f) {
    f->wrBool(true);
    f->wrInt8(-3);
    f->wrInt16(301);
    f->wrInt64(0x1122334455667789LL);
    f->wrBytes(block, 2);
    f->wrHardPointerId(QeDbObjectId());
    f->wrDbHandle(QeDbHandle(0x2A));
    f->wrPoint3d(QeGePoint3d(1, 2, 4));
    f->wrPoint2d(QeGePoint2d(7, 8));
    f->wrDouble(2.5);
  };
  QeStaticRxObject<QeDbUndoObjFiler> old;
  writeOld(&old);
  QeDbCopyFiler out;
  DiffAlgoFiler script(&old, &out);
  writeNew(&script);
  script.finish();

  QeStaticRxObject<QeDbUndoObjFiler> state;
  writeNew(&state);
  out.rewind();
  qedbApplyDiffScript(&out, &state);
  // A replay may leave extra entries behind the old ones, so the count is a lower bound; it also
  // keeps the loop below within the state.
  ASSERT_GE(state.count(), old.count());
  for (int i = 0; i < old.count(); ++i) EXPECT_TRUE(state.entryEquals(i, old, i)) << i;
  state.setPosition(0);
  EXPECT_TRUE(state.rdBool());
  EXPECT_EQ(state.rdInt8(), -3);
  EXPECT_EQ(state.rdInt16(), 300);
  EXPECT_EQ(state.rdInt64(), 0x1122334455667788LL);
  EXPECT_EQ(state.rdString(), QeString(u"layer"));
  std::uint8_t bytes[3] = {};
  state.rdBytes(bytes, 3);
  // The new block had two bytes, so a third byte of 3 can come from the old entry alone.
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(state.rdHardPointerId().stub(), id.stub());
  EXPECT_EQ(state.rdDbHandle().value(), 0x2Au);
  EXPECT_DOUBLE_EQ(state.rdPoint3d().z, 3.0);
  EXPECT_DOUBLE_EQ(state.rdDouble(), 2.5);
}

TEST(DiffUndoScript, ReadingPastTheEntriesAndBadScriptsFail) {
  QeStaticRxObject<QeDbUndoObjFiler> state;
  state.wrInt32(1);
  state.setPosition(0);
  // This read uses up the single entry, so the next one has nothing left.
  state.rdInt32();
  EXPECT_THROW(state.rdInt32(), QeError);
  QeDbCopyFiler bad;
  bad.wrInt8(9);
  bad.rewind();
  EXPECT_THROW(qedbApplyDiffScript(&bad, &state), QeError);
  // A removal beyond the entries.
  QeDbCopyFiler beyond;
  // Count 5 from position 0, while the state was given one entry.
  beyond.wrInt8(QeDbDiffOp::kRemove);
  beyond.wrInt32(5);
  beyond.wrInt32(0);
  beyond.rewind();
  EXPECT_THROW(qedbApplyDiffScript(&beyond, &state), QeError);
  // A script cut short.
  QeDbCopyFiler cut;
  // The opcode stands alone, with neither position nor entry after it.
  cut.wrInt8(QeDbDiffOp::kInsertOne);
  cut.rewind();
  EXPECT_THROW(qedbApplyDiffScript(&cut, &state), QeError);
  EXPECT_FALSE(qedbDiffUndoEnabled());
}

}  // namespace
