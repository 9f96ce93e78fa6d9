/*
 * Tests how handles, stubs and ids lead to objects, starting from the lowest layer. Group codes
 * and handle text come first, then the tree that files stubs by handle, then the stub with its
 * extensions and object slot. The database tests build on these: adding an object takes a handle
 * from the seed and makes a stub, and opening its id goes through that stub. Locking and pinning
 * for threads close the file. Numeric results are compared with the engine's error codes, where 0
 * means success.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <functional>
#include <memory>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHandleText.h"
#include "database/core/QeDbHandseed.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeStubBTree.h"
#include "kernel/QeError.h"
#include "kernel/QeThreads.h"

using namespace QeDbStubFlags;

namespace {

// Turns an exception into a number that can be compared. Classes derived from QeError are caught
// as well, while any other exception passes through and fails the test. 0 means nothing was
// thrown.
int errorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const QeError& e) {
    return e.code();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Group codes

TEST(CoreGroupCodes, ValueTypesAtRangeEdges) {
  struct Case {
    int code;
    DxfValueType type;
  };
  // Most entries sit at the start of a range or just past its end, where an off-by-one would show:
  // 220 is still a double while 221 is a point, and 224 has no type. The integer extremes check
  // that codes far outside every range get None as well.
  const Case cases[] = {
      {-7, DxfValueType::None},          {-6, DxfValueType::None},
      {-4, DxfValueType::String},        {-3, DxfValueType::None},
      {-2, DxfValueType::HardPointerId}, {-1, DxfValueType::SoftPointerId},
      {0, DxfValueType::String},         {5, DxfValueType::Handle},
      {6, DxfValueType::Name},           {10, DxfValueType::Point},
      {40, DxfValueType::Double},        {50, DxfValueType::Angle},
      {70, DxfValueType::Int16},         {80, DxfValueType::None},
      {90, DxfValueType::Int32},         {105, DxfValueType::Handle},
      {160, DxfValueType::Int64},        {210, DxfValueType::Point},
      {220, DxfValueType::Double},       {221, DxfValueType::Point},
      {224, DxfValueType::None},         {230, DxfValueType::Double},
      {233, DxfValueType::Point},        {234, DxfValueType::None},
      {280, DxfValueType::Int8},         {290, DxfValueType::Bool},
      {310, DxfValueType::BinaryChunk},  {320, DxfValueType::ObjectId},
      {330, DxfValueType::SoftPointerId},{340, DxfValueType::HardPointerId},
      {350, DxfValueType::SoftOwnershipId},{360, DxfValueType::HardOwnershipId},
      {370, DxfValueType::Int16},        {390, DxfValueType::ObjectId},
      {420, DxfValueType::Int32},        {430, DxfValueType::String},
      {440, DxfValueType::Int32},        {460, DxfValueType::Double},
      {479, DxfValueType::String},       {480, DxfValueType::None},
      {999, DxfValueType::None},         {1000, DxfValueType::String},
      {1003, DxfValueType::LayerName},   {1004, DxfValueType::BinaryChunk},
      {1005, DxfValueType::Handle},      {1010, DxfValueType::Point},
      {1014, DxfValueType::None},        {1040, DxfValueType::Double},
      {1070, DxfValueType::Int16},       {1071, DxfValueType::Int32},
      {1072, DxfValueType::None},        {4999, DxfValueType::None},
      {5000, DxfValueType::None},        {5001, DxfValueType::Double},
      {5005, DxfValueType::String},      {5006, DxfValueType::HardPointerId},
      {5011, DxfValueType::None},        {5020, DxfValueType::String},
      {5021, DxfValueType::None},        {32767, DxfValueType::None},
      {-32768, DxfValueType::None},      {INT32_MIN, DxfValueType::None},
      {INT32_MAX, DxfValueType::None},
  };
  for (const Case& c : cases) EXPECT_EQ(groupCodeValueType(c.code), c.type) << "code " << c.code;
}

// Files hold degrees and memory holds radians, so 180 becomes pi and pi / 2 becomes 90. The
// comparison allows a few units in the last place, as the conversion rounds.
TEST(CoreGroupCodes, AngleConversion) {
  EXPECT_DOUBLE_EQ(dxfAngleFromFile(180.0), 3.141592653589793);
  EXPECT_DOUBLE_EQ(dxfAngleToFile(3.141592653589793 / 2), 90.0);
  EXPECT_DOUBLE_EQ(dxfAngleToFile(dxfAngleFromFile(37.5)), 37.5);
  // A handle group such as 5 is not an id type although it names an object, while a layer name
  // counts as a string.
  EXPECT_TRUE(isIdValueType(groupCodeValueType(360)));
  EXPECT_FALSE(isIdValueType(groupCodeValueType(5)));
  EXPECT_TRUE(isStringValueType(groupCodeValueType(1003)));
}

// ---------------------------------------------------------------------------
// Handles

TEST(CoreHandle, TextRoundTrip) {
  // Output is upper case without leading zeros, yet zero still gives one digit. Input may be in
  // either case and may have leading zeros.
  EXPECT_EQ(QeDbHandle(0x1A2B).toString(), QeString(u"1A2B"));
  EXPECT_EQ(QeDbHandle(0).toString(), QeString(u"0"));
  EXPECT_EQ(QeDbHandle(0xFFFFFFFFFFFFFFFFull).toString(), QeString(u"FFFFFFFFFFFFFFFF"));
  EXPECT_EQ(QeDbHandle::fromString(u"1a2b").value(), 0x1A2Bu);
  EXPECT_EQ(QeDbHandle::fromString(u"0000001F").value(), 0x1Fu);
  // Malformed text gives the null handle; parse tells it apart from "0".
  EXPECT_EQ(QeDbHandle::fromString(u"12G4").value(), 0u);
  QeDbHandle h;
  EXPECT_FALSE(QeDbHandle::parse(u"12G4", h));
  EXPECT_FALSE(QeDbHandle::parse(u"", h));
  EXPECT_FALSE(QeDbHandle::parse(u"10000000000000000", h));  // 17 digits
  EXPECT_TRUE(QeDbHandle::parse(u"0", h));
  EXPECT_TRUE(h.isNull());
}

TEST(CoreHandle, WideAndEightBitTextAgree) {
  struct Case {
    const char* text;
    // For malformed text this is what the lenient functions return, which may be a number and not
    // 0, as the 17-digit row shows.
    std::uint64_t value;  // of fromString and fromAnsiString
    bool wellFormed;      // parse
  };
  const Case cases[] = {
      {"ff", 0xFF, true},
      {"FF", 0xFF, true},
      {"", 0, false},
      {"12G4", 0, false},
      {"0", 0, true},
      {"100", 0x100, true},
      // The loose form keeps the last 16 digits; a handle has no 17th.
      {"123456789ABCDEF01", 0x23456789ABCDEF01ull, false},
      {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QeString wide = QeString::fromUtf8(c.text);
    EXPECT_EQ(QeDbHandle::fromString(wide).value(), c.value);
    EXPECT_EQ(qedbHandleFromAnsiString(c.text).value(), c.value);
    // Starts at a value that is not in the table, so a parse that reports success without storing
    // its result is caught by the comparison below.
    QeDbHandle h(7);
    EXPECT_EQ(QeDbHandle::parse(wide.c_str(), h), c.wellFormed);
    // This form takes an explicit length and has to agree with the wide one on which texts are
    // well formed.
    EXPECT_EQ(qedbParseHandle(c.text, std::strlen(c.text), h), c.wellFormed);
    if (c.wellFormed) {
      EXPECT_EQ(h.value(), c.value);
    }
  }
  EXPECT_EQ(qedbHandleFromAnsiString(nullptr).value(), 0u);
  QeDbHandle h;
  // Leading blanks are accepted: the length 4 covers two spaces and two digits, and the result is
  // 0x2A.
  EXPECT_TRUE(qedbParseHandle("  2A", 4, h));
  EXPECT_EQ(h.value(), 0x2Au);

  for (std::uint64_t v : {0ull, 15ull, 16ull, 0x1A2Bull, 0xFFFFFFFFFFFFFFFFull}) {
    // Sixteen hex digits for 64 bits, plus the terminator.
    char16_t buffer[17];
    qedbHandleToHexDigits(QeDbHandle(v), buffer);
    EXPECT_EQ(QeString(buffer), QeDbHandle(v).toString());
    EXPECT_EQ(QeDbHandle::fromString(buffer).value(), v);
  }
  char16_t buffer[17];
  qedbHandleToHexDigits(QeDbHandle(15), buffer);
  EXPECT_EQ(QeString(buffer), QeString(u"F"));
  qedbHandleToHexDigits(QeDbHandle(16), buffer);
  EXPECT_EQ(QeString(buffer), QeString(u"10"));
}

// ---------------------------------------------------------------------------
// Handle-to-stub tree

std::vector<std::uint64_t> walk(const QeStubBTree& tree) {
  // Collects handles in the order the iterator gives them. The tests compare this with a sorted
  // list, so it checks the order as well as the contents.
  std::vector<std::uint64_t> out;
  for (QeStubBTree::Iterator it(tree); !it.done(); it.step()) out.push_back(it.current()->handle());
  return out;
}

TEST(CoreStubTree, EmptyTreeAndFirstInsert) {
  QeStubBTree tree(new QeDbStubExtFactory());
  EXPECT_EQ(tree.find(5), nullptr);
  EXPECT_TRUE(QeStubBTree::Iterator(tree).done());
  // The null argument stands for the database, so these stubs belong to none. The tree's seed
  // follows the largest handle: after 5 it is 6.
  QeDbStub* s = tree.insert(nullptr, 5);
  EXPECT_EQ(tree.find(5), s);
  EXPECT_EQ(tree.root()->count, 1);
  EXPECT_EQ(tree.handseed().value(), 6u);
}

// A full node splits in halves around its middle key when the new key
// falls inside it; a key past its last (ascending handles, as files number
// their objects) leaves it full and starts the right node alone.
TEST(CoreStubTree, AFullNodeSplitsWhereTheNewKeyFalls) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> handles;
    std::uint64_t middle;
    int left, right;
  };
  // A node takes 22 keys, so the 23rd insert splits it. Ascending, 23 lies past the end: 22 moves
  // up, 1 to 21 stay left and 23 stands alone on the right. In the other case the even numbers 2
  // to 44 fill the node and 23 falls between 22 and 24, so it becomes the middle with 11 keys on
  // each side.
  std::vector<std::uint64_t> ascending, inside;
  for (std::uint64_t h = 1; h <= 23; ++h) ascending.push_back(h);
  for (std::uint64_t h = 1; h <= 22; ++h) inside.push_back(2 * h);
  inside.push_back(23);
  for (const Case& c : {Case{"23 ascending", ascending, 22, 21, 1}, Case{"one between", inside, 23, 11, 11}}) {
    SCOPED_TRACE(c.name);
    QeStubBTree tree(new QeDbStubExtFactory());
    for (std::uint64_t h : c.handles) tree.insert(nullptr, h);
    const QeStubBTree::Node* root = tree.root();
    ASSERT_EQ(root->count, 1);
    EXPECT_EQ(root->keys[0]->handle().value(), c.middle);
    ASSERT_NE(root->child(0), nullptr);
    ASSERT_NE(root->child(1), nullptr);
    EXPECT_EQ(root->child(0)->count, c.left);
    EXPECT_EQ(root->child(1)->count, c.right);
    EXPECT_EQ(tree.count(), 23);
    // The lambda sorts a copy, because the case itself is const and the second list ends with its
    // odd key.
    EXPECT_EQ(walk(tree), [&] {
      std::vector<std::uint64_t> sorted = c.handles;
      std::sort(sorted.begin(), sorted.end());
      return sorted;
    }());
  }
}

// Ascending handles fill every node but those on the right edge.
TEST(CoreStubTree, AscendingHandlesLeaveNoNodeHalfEmpty) {
  QeStubBTree tree(new QeDbStubExtFactory());
  const int n = 20000;
  for (int h = 1; h <= n; ++h) tree.insert(nullptr, h);
  int nodes = 0, keys = 0;
  // Walks the nodes themselves with an explicit stack, since the iterator shows stubs and not how
  // full their nodes are.
  std::vector<const QeStubBTree::Node*> pending{tree.root()};
  while (!pending.empty()) {
    const QeStubBTree::Node* node = pending.back();
    pending.pop_back();
    ++nodes;
    keys += node->count;
    // A node with count keys has count + 1 child places, hence the inclusive bound. In a leaf they
    // are null and nothing is added.
    for (int i = 0; i <= node->count; ++i)
      if (const QeStubBTree::Node* child = node->child(i)) pending.push_back(child);
  }
  EXPECT_EQ(keys, n);
  // Halves would need n / 11 nodes and more.
  EXPECT_LE(nodes, n / 21 + 4);
  // A sample is enough here: every 997th handle, 21 lookups in all.
  for (int h = 1; h <= n; h += 997) ASSERT_NE(tree.find(QeDbHandle(std::uint64_t(h))), nullptr);
}

TEST(CoreStubTree, SeedRules) {
  QeStubBTree tree(new QeDbStubExtFactory());
  // The largest 32-bit number, so the seed has to carry into the upper half of its 64 bits.
  tree.insert(nullptr, 0xFFFFFFFFu);
  EXPECT_EQ(tree.handseed().value(), 0x100000000u);
  tree.insert(nullptr, 5);  // below the seed: unchanged
  EXPECT_EQ(tree.handseed().value(), 0x100000000u);
  // Repeating a handle raises 15 and must leave both the count and the seed as they were.
  EXPECT_EQ(errorCode([&] { tree.insert(nullptr, 5); }), 15);
  EXPECT_EQ(errorCode([&] { tree.insert(nullptr, 0xFFFFFFFFu); }), 15);  // the largest, again
  EXPECT_EQ(tree.count(), 2);
  EXPECT_EQ(tree.handseed().value(), 0x100000000u);
  // The seed never wraps round to the null handle.
  tree.insert(nullptr, UINT64_MAX);
  // One past the last handle would be 0, the null handle. The seed stays at the top instead, and
  // as that handle is now taken, inserting it raises 15 like any duplicate.
  EXPECT_FALSE(tree.handseed().isNull());
  EXPECT_EQ(errorCode([&] { tree.insert(nullptr, tree.handseed()); }), 15);
}

// Handles at the top of the range are filed like any other: the lookup
// table by handle is never written outside itself (the first stub of a tree
// taking the last handle once wrote the word before the table).
TEST(CoreStubTree, HandlesAtTheTopOfTheRangeAreFiledLikeAnyOther) {
  // The last handle arrives first, in the middle and at the end, and among close neighbours,
  // because the state of the lookup table when it arrives matters as much as its value.
  const std::vector<std::vector<std::uint64_t>> orders = {
      {UINT64_MAX, 1, 2, 3},
      {UINT64_MAX - 1, UINT64_MAX, 7},
      {0xFFFFFFFFFFFFFFF0u, UINT64_MAX, 0xFFFFFFFFFFFFFFF8u, 1},
      {1, 2, UINT64_MAX},
  };
  for (const auto& handles : orders) {
    // Held by pointer so that reset can destroy the tree inside the loop; damage done by an insert
    // may only show when the memory is given back.
    auto tree = std::make_unique<QeStubBTree>(new QeDbStubExtFactory());
    for (auto h : handles) ASSERT_EQ(tree->insert(nullptr, h)->handle().value(), h);
    for (auto h : handles) EXPECT_NE(tree->find(h), nullptr) << std::hex << h;
    EXPECT_EQ(tree->find(0), nullptr);
    // This number is in none of the lists although its neighbours are in some, so a lookup that
    // settles for a near match fails.
    EXPECT_EQ(tree->find(UINT64_MAX - 2), nullptr);
    std::vector<std::uint64_t> sorted = handles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(walk(*tree), sorted);
    EXPECT_EQ(tree->handseed().value(), UINT64_MAX);
    tree.reset();
  }
}

TEST(CoreStubTree, WalkVisitsEveryStubInOrderWhateverTheShape) {
  // A negative count asks for ascending order, a positive one for a shuffle. The values 22, 23 and
  // 24 lie around the first split of a full node.
  for (int n : {1, 22, 23, 24, 500, 5000, -5000}) {
    const bool ascending = n < 0;
    n = std::abs(n);
    std::vector<std::uint64_t> handles(n);
    // Gives 1, 4, 7 and so on, leaving gaps: 3 is never filed, which the last check of the loop
    // relies on.
    for (int i = 0; i < n; ++i) handles[i] = 3 * i + 1;
    // Seeded with the count, so a failing order comes back on the next run.
    std::mt19937 rng(n);
    if (!ascending) std::shuffle(handles.begin(), handles.end(), rng);
    QeStubBTree tree(new QeDbStubExtFactory());
    for (auto h : handles) tree.insert(nullptr, h);
    std::vector<std::uint64_t> sorted = handles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(walk(tree), sorted) << n;
    for (auto h : sorted) ASSERT_NE(tree.find(h), nullptr);
    EXPECT_EQ(tree.find(3), nullptr);
  }
}

// Finds every handle put in and none of the ones between, whatever the
// order and spread of the handles: dense from 1, dense far from 0, spread
// out, and dense ones arriving after far ones.
TEST(CoreStubTree, FindsWhatWasInsertedWhateverTheSpread) {
  struct Shape {
    const char* name;
    std::vector<std::uint64_t> handles;
  };
  std::vector<Shape> shapes;
  std::vector<std::uint64_t> dense, descending, far, spread, mixed;
  for (std::uint64_t h = 1; h <= 6000; ++h) dense.push_back(h);
  // The counter is unsigned, and the loop ends because 0 fails the test before another decrement
  // could wrap it round.
  for (std::uint64_t h = 6000; h >= 1; --h) descending.push_back(h);
  for (std::uint64_t h = 0x100000; h < 0x100000 + 3000; ++h) far.push_back(h);
  for (std::uint64_t h = 1; h <= 40000; h += 7) spread.push_back(h);
  // The far handles and two from the later dense range come first, so the dense ones arrive in a
  // tree already laid out for a wide spread.
  mixed = {0xFFFFFFFFu, 0x7FFFFFFFFFFFu, 5000, 4000};
  for (std::uint64_t h = 2; h <= 5000; h += 2) mixed.push_back(h);
  std::mt19937 rng(7);
  std::vector<std::uint64_t> shuffled = dense;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  shapes = {{"dense", dense}, {"descending", descending}, {"far", far},
            {"spread", spread}, {"mixed", mixed}, {"shuffled", shuffled}};
  for (const Shape& shape : shapes) {
    QeStubBTree tree(new QeDbStubExtFactory());
    std::set<std::uint64_t> in;
    for (std::uint64_t h : shape.handles) {
      // In the mixed shape 5000 and 4000 come up again among the even numbers. A second insert
      // would raise 15, so repeats are skipped and the set holds what the tree should hold.
      if (in.count(h)) continue;
      in.insert(h);
      tree.insert(nullptr, h);
    }
    for (std::uint64_t h : in) {
      QeDbStub* stub = tree.find(h);
      ASSERT_NE(stub, nullptr) << shape.name << " " << h;
      ASSERT_EQ(stub->handle().value(), h) << shape.name;
      // Neighbours are looked up only if they were not filed themselves. In the spread shape, with
      // steps of 7, both sides of a handle are checked; in the dense one only the ends have a free
      // neighbour.
      if (!in.count(h + 1)) {
        ASSERT_EQ(tree.find(h + 1), nullptr) << shape.name << " " << h + 1;
      }
      if (h > 1 && !in.count(h - 1)) {
        ASSERT_EQ(tree.find(h - 1), nullptr) << shape.name << " " << h - 1;
      }
    }
    EXPECT_EQ(tree.find(0), nullptr) << shape.name;
  }
}

TEST(CoreStubTree, TwoHundredThousandAscending) {
  QeStubBTree tree(new QeDbStubExtFactory());
  for (std::uint64_t h = 1; h <= 200000; ++h) tree.insert(nullptr, h);
  // 200000 is 0x30D40, and the seed is one more.
  EXPECT_EQ(tree.handseed().value(), 0x30D41u);
  std::uint64_t expected = 1;
  // Counting along checks order, gaps and repeats without a second list. The final value 200001
  // shows that the walk didn't stop early.
  for (QeStubBTree::Iterator it(tree); !it.done(); it.step()) ASSERT_EQ(it.current()->handle().value(), expected++);
  EXPECT_EQ(expected, 200001u);
}

// ---------------------------------------------------------------------------
// Stub extensions

TEST(CoreStub, ExtensionsCollapseAndExpand) {
  QeDbStub stub(nullptr, 1);
  // A lone extension is marked by kSingleExt. Adding a second kind clears the mark and must carry
  // the first value over, here 0x20.
  stub.setExtension(kExtRedirect, 0x20);
  EXPECT_TRUE(stub.hasFlag(kSingleExt));
  EXPECT_EQ(stub.extension(kExtRedirect), 0x20u);
  stub.setExtension(kExtIdMapping, 0x10);
  stub.setExtension(kExtUnload, 0x40);
  EXPECT_FALSE(stub.hasFlag(kSingleExt));
  EXPECT_EQ(stub.extension(kExtIdMapping), 0x10u);
  EXPECT_EQ(stub.extension(kExtRedirect), 0x20u);
  EXPECT_EQ(stub.extension(kExtUnload), 0x40u);
  stub.removeExtension(kExtRedirect);
  EXPECT_EQ(stub.extension(kExtIdMapping), 0x10u);
  EXPECT_EQ(stub.extension(kExtUnload), 0x40u);
  // This leaves a single extension, so the stub goes back to the compact form, and the value that
  // remains must survive the change.
  stub.removeExtension(kExtIdMapping);
  EXPECT_TRUE(stub.hasFlag(kSingleExt));
  EXPECT_EQ(stub.extension(kExtUnload), 0x40u);
  stub.removeExtension(kExtUnload);
  // With the last extension gone, neither the mark nor any kind bit may stay behind.
  EXPECT_FALSE(stub.hasFlag(kSingleExt | kExtMask));
  // Two extensions again, so that freeExtensions is called on the expanded form and not on an
  // empty stub.
  stub.setExtension(kExtIdMapping, 1);
  stub.setExtension(kExtUnload, 2);
  stub.freeExtensions();
}

TEST(CoreStub, TheObjectSlotKeepsAFileOffsetInPlaceOfAnObject) {
  // Offset 0 matters most: it must count as an offset and not as an empty slot. The others check
  // that values beyond 32 bits and the sign are kept.
  for (std::int64_t offset : {std::int64_t(0), std::int64_t(1), std::int64_t(0x7FFFFFFF), std::int64_t(1) << 40,
                              std::int64_t(-1), std::int64_t(-12345)}) {
    SCOPED_TRACE(offset);
    QeDbStub stub(nullptr, 1);
    EXPECT_TRUE(stub.isEmpty());
    stub.setFileOffset(offset);
    EXPECT_TRUE(stub.hasFileOffset());
    EXPECT_FALSE(stub.isEmpty());
    EXPECT_EQ(stub.object(), nullptr);
    EXPECT_EQ(stub.fileOffset(), offset);
    // Taking the object takes nothing, and leaves the offset.
    EXPECT_EQ(stub.takeObject(), nullptr);
    EXPECT_EQ(stub.fileOffset(), offset);
    // Taking the offset returns it and empties the slot, whereas reading it above left it in
    // place.
    EXPECT_EQ(stub.takeFileOffset(), offset);
    EXPECT_TRUE(stub.isEmpty());
    EXPECT_FALSE(stub.hasFileOffset());
  }
}

TEST(CoreStub, TheFactoryHandsOutRoomsAndReusesFreedOnes) {
  QeDbStubExtFactory factory;
  std::vector<QeDbStub*> stubs;
  for (int h = 1; h <= 5000; ++h) stubs.push_back(factory.newStub(nullptr, QeDbHandle(h)));
  std::set<QeDbStub*> distinct(stubs.begin(), stubs.end());
  EXPECT_EQ(distinct.size(), stubs.size());
  for (int h = 1; h <= 5000; ++h) ASSERT_EQ(stubs[h - 1]->handle().value(), std::uint64_t(h));
  // Index 1234 holds the stub with handle 1235. It is given a flag and an extension before being
  // freed, so anything left over would show in the stub that reuses its room.
  QeDbStub* freed = stubs[1234];
  freed->setFlags(kErased);
  freed->setExtension(kExtIdMapping, 7);
  factory.freeStub(freed);
  QeDbStub* again = factory.newStub(nullptr, QeDbHandle(9999));
  // The same address has to come back, but with the new handle, no flags and an empty slot.
  EXPECT_EQ(again, freed);
  EXPECT_EQ(again->handle().value(), 9999u);
  EXPECT_EQ(again->flags(), 0u);
  EXPECT_TRUE(again->isEmpty());
  // The reused stub goes back into its place, so the loop below frees each address once.
  stubs[1234] = again;
  for (QeDbStub* stub : stubs) factory.freeStub(stub);
}

// ---------------------------------------------------------------------------
// Ids and opening

TEST(CoreObjectId, NullId) {
  QeDbObjectId id;
  EXPECT_FALSE(id.isValid());
  EXPECT_TRUE(id.isErasedOrNull());
  EXPECT_TRUE(id.handle().isNull());
  EXPECT_EQ(id.database(), nullptr);
  QeDbObjectPtr out;
  // openObject returns its error as a number and leaves the pointer null; openObjectOrThrow raises
  // the same 21 along with the id.
  EXPECT_EQ(id.openObject(out), 21);
  EXPECT_TRUE(out.isNull());
  try {
    id.openObjectOrThrow();
    FAIL();
  } catch (const QeError_WithId& e) {
    EXPECT_EQ(e.code(), 21);
    EXPECT_TRUE(e.id().isNull());
  }
}

class CoreDatabaseTest : public ::testing::Test {
protected:
  // Also called by tests that need a fresh database halfway through. Registration returns early
  // when done before, and assigning db lets go of the previous database.
  void SetUp() override {
    coreTestRegisterClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
  }
  // Adds a plain object and returns its id. The local pointer drops its reference on return, so
  // the object ends up closed and held by its stub. The default null handle lets the database pick
  // the next one from its seed.
  QeDbObjectId add(QeDbHandle handle = QeDbHandle()) {
    auto obj = coreNew<CoreTestObject>();
    return db->addObject(obj.get(), QeDbObjectId(), handle);
  }
  QeDbDatabasePtr db;
};

TEST_F(CoreDatabaseTest, NewDatabaseState) {
  int maint = 0;
  EXPECT_EQ(db->loadedFileVersion(&maint), 31);
  EXPECT_EQ(maint, 8);
  EXPECT_EQ(db->originalFileVersion(&maint), 31);
  EXPECT_EQ(maint, 8);
  EXPECT_TRUE(db->isUndoRecording());
  EXPECT_EQ(db->multiThreadMode(), 0);
  EXPECT_EQ(db->classDictionaryCount(), 0);
  EXPECT_EQ(db->approxNumObjects(), 0);
  EXPECT_EQ(db->referenceCount(), 1);
}

TEST_F(CoreDatabaseTest, OwnIdOpensTheDatabase) {
  // The database has a stub of its own with a null handle, so it can't be found by handle, yet its
  // id opens like that of any object and leads back to the database itself.
  QeDbObjectId own = db->impl()->objectId();
  EXPECT_TRUE(own.handle().isNull());
  EXPECT_TRUE(own.stub()->hasFlag(kDatabaseOwn));
  QeDbObjectPtr out;
  ASSERT_EQ(own.openObject(out), 0);
  EXPECT_EQ(out.get(), db.get());
}

TEST_F(CoreDatabaseTest, QueryProtocolOfOwnClassAddsAReference) {
  const long before = db->referenceCount();
  QeRxObject* answer = db->queryProtocol(QeDbDatabase::desc());
  EXPECT_EQ(answer, db.get());
  EXPECT_EQ(db->referenceCount(), before + 1);
  // The answer came with a reference for the caller, who has to give it back; otherwise the count
  // would stay one too high and the database would outlive the fixture.
  answer->release();
  EXPECT_EQ(db->referenceCount(), before);
}

TEST_F(CoreDatabaseTest, HandlesComeFromTheLargerSeed) {
  // No object has a handle yet, so the stored seed is the larger and the first object gets 0x20
  // itself. Two objects bring the seed to 0x22, and the 32 added below to 0x42.
  db->setStoredHandseed(0x20);
  QeDbObjectId a = add();
  QeDbObjectId b = add();
  EXPECT_EQ(a.handle().value(), 0x20u);
  EXPECT_EQ(b.handle().value(), 0x21u);
  EXPECT_EQ(db->handseed().value(), 0x22u);
  // An explicit handle below the seed leaves the seed alone.
  for (int i = 0; i < 0x20; ++i) add();
  EXPECT_EQ(db->handseed().value(), 0x42u);
  QeDbObjectId five = add(5);
  EXPECT_EQ(five.handle().value(), 5u);
  EXPECT_EQ(db->handseed().value(), 0x42u);
  EXPECT_EQ(db->objectIdOfHandle(5), five);
}

// A stored seed at the top of the range leaves no room for new handles:
// the database passes over it and numbers on from its own objects. Only a
// drawing holding the last handle itself has none left, and says so.
TEST_F(CoreDatabaseTest, ASeedThatLeavesNoRoomIsPassedOver) {
  // These seeds lie within kQeDbHandleRoom of the top. The last is the lowest that must be passed
  // over; one less is still accepted, as the check after the loop shows.
  for (std::uint64_t seed : {UINT64_MAX, UINT64_MAX - 1, 0xFFFFFFFFFFFFFFF0u, UINT64_MAX - kQeDbHandleRoom + 1}) {
    SetUp();
    db->setStoredHandseed(seed);
    // Gives the database an object to number on from: the next handle is 0x41, and after 40 more
    // objects the seed is 0x41 + 40 = 0x69.
    add(0x40);
    std::set<std::uint64_t> handles;
    for (int i = 0; i < 40; ++i) {
      const QeDbObjectId id = add();
      ASSERT_FALSE(id.isNull()) << std::hex << seed;
      handles.insert(id.handle().value());
    }
    EXPECT_EQ(handles.size(), 40u);
    // The set is ordered, so its first element is the smallest handle given out.
    EXPECT_EQ(*handles.begin(), 0x41u) << std::hex << seed;
    EXPECT_EQ(db->handseed().value(), 0x41u + 40);
  }
  // Room enough: the stored seed is taken as ever.
  SetUp();
  db->setStoredHandseed(UINT64_MAX - kQeDbHandleRoom);
  EXPECT_EQ(add().handle().value(), UINT64_MAX - kQeDbHandleRoom);
  EXPECT_EQ(add().handle().value(), UINT64_MAX - kQeDbHandleRoom + 1);

  SetUp();
  // The seed can't go past the last handle, so the next object is offered one already in use. That
  // raises 15 with the handle in the message, and the object must come away without an id.
  add(UINT64_MAX);
  EXPECT_EQ(db->handseed().value(), UINT64_MAX);
  auto obj = coreNew<CoreTestObject>();
  try {
    db->addObject(obj.get());
    ADD_FAILURE() << "no handle should be left";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), 15);
    EXPECT_NE(error.description().toUtf8().find("FFFFFFFFFFFFFFFF"), std::string::npos) << error.description().toUtf8();
  }
  EXPECT_TRUE(obj->objectId().isNull());
}

TEST_F(CoreDatabaseTest, AddObjectMarksAndFiles) {
  auto obj = coreNew<CoreTestObject>();
  QeDbObjectId owner = add();
  QeDbObjectId id = db->addObject(obj.get(), owner);
  ASSERT_FALSE(id.isNull());
  EXPECT_EQ(obj->objectId(), id);
  EXPECT_EQ(obj->database(), db.get());
  // The owner given to addObject is recorded in the object, not only in the database.
  EXPECT_EQ(obj->ownerId(), owner);
  EXPECT_EQ(id.database(), db.get());
  EXPECT_TRUE(id.stub()->hasFlag(kNewObject));
  EXPECT_TRUE(db->undoStateFlags() & 0x04);
  // Adding it again changes nothing.
  EXPECT_TRUE(db->addObject(obj.get()).isNull());
  EXPECT_EQ(obj->objectId(), id);
  // Two objects of one class: one dictionary entry; another class: two.
  EXPECT_EQ(db->classDictionaryCount(), 1);
  EXPECT_EQ(db->classDictionaryLookup(u"CoreTestObject"), CoreTestObject::desc());
  auto other = coreNew<CoreOtherObject>();
  db->addObject(other.get());
  EXPECT_EQ(db->classDictionaryCount(), 2);
}

// Class numbers of a file are positions in the class dictionary plus 500;
// entries never move, so a class read again or padded past keeps the
// numbers of the others.
TEST_F(CoreDatabaseTest, ClassDictionaryKeepsFileClassNumbers) {
  // Makes a proxy class that differs from the others only in its name. The pointers below keep the
  // classes alive while the dictionary is examined.
  auto cls = [](const char16_t* name) {
    return QeProxyClass::create(QeString(name), QeString(u"X"), QeString(u"App"), 0, false);
  };
  const auto a = cls(u"ClassA"), b = cls(u"ClassB"), c = cls(u"ClassC"), d = cls(u"ClassD"), e = cls(u"ClassE");
  QeRxDictionary* dict = db->classDictionary();
  auto slots = [&] { return static_cast<QeRxClassesDictionaryImpl*>(dict)->itemCount(); };
  // Looks a class up by position, while idOfKey goes from name to position. The two can differ: a
  // filler shows ClassA at 3 although its key stays at 0.
  auto at = [&](int position) {
    return static_cast<QeRxClass*>(dict->objectById(position).get())->className().toUtf8();
  };
  // Padding with nothing to copy raises eQeInvalidIndex and adds nothing.
  EXPECT_EQ(errorCode([&] { db->putClassAtNumber(502, a.get()); }), 28);
  EXPECT_EQ(slots(), 0);

  db->putClassAtNumber(500, a.get());
  db->putClassAtNumber(501, b.get());
  db->putClassAtNumber(502, c.get());
  // 505 on three entries: two copies of the first, then the class at 5.
  db->putClassAtNumber(505, d.get());
  // Three entries, two fillers at 3 and 4, and the new class at 5 make six.
  EXPECT_EQ(slots(), 6);
  EXPECT_EQ(at(3), "ClassA");
  EXPECT_EQ(at(4), "ClassA");
  EXPECT_EQ(dict->idOfKey(QeString(u"ClassD")), 5);
  EXPECT_EQ(dict->idOfKey(QeString(u"ClassA")), 0);
  // Every slot counts, fillers included: numbers are positions.
  EXPECT_EQ(db->classDictionaryCount(), 6);
  // A number below the end lands at the end all the same.
  db->putClassAtNumber(501, e.get());
  EXPECT_EQ(dict->idOfKey(QeString(u"ClassE")), 6);
  // A listed class put again moves its key to a new last entry; the old
  // entry keeps the class.
  db->putClassAtNumber(507, b.get());
  // Number 507 is position 7 and seven slots were filled, so no padding is needed and the entry
  // lands exactly there.
  EXPECT_EQ(dict->idOfKey(QeString(u"ClassB")), 7);
  EXPECT_EQ(at(1), "ClassB");
  EXPECT_EQ(db->classDictionaryLookup(u"ClassB"), b.get());
  EXPECT_EQ(db->classDictionaryCount(), 8);

  // Without moveToEnd a listed class stays; with it, a new entry each call.
  db->addClassToClassDictionary(c.get());
  EXPECT_EQ(slots(), 8);
  EXPECT_EQ(dict->idOfKey(QeString(u"ClassC")), 2);
  db->addClassToClassDictionary(c.get(), true);
  db->addClassToClassDictionary(c.get(), true);
  // Each of the two calls with true added an entry, 8 + 2 = 10, and the key now points to the
  // last, position 9.
  EXPECT_EQ(slots(), 10);
  EXPECT_EQ(dict->idOfKey(QeString(u"ClassC")), 9);
  EXPECT_EQ(db->classDictionaryCount(), 10);
  // Walking the dictionary meets each class once.
  int walked = 0;
  for (auto it = dict->makeIterator(); !it->atEnd(); it->advance()) ++walked;
  // Ten slots but five different classes: fillers and entries left behind by a move are not met
  // again.
  EXPECT_EQ(walked, 5);
}

TEST_F(CoreDatabaseTest, DuplicateHandleLeavesTheObjectWithoutId) {
  add(7);
  auto obj = coreNew<CoreTestObject>();
  // The failure must undo what was begun: an object still tied to a stub or a database would look
  // as if it had been filed.
  EXPECT_EQ(errorCode([&] { db->addObject(obj.get(), QeDbObjectId(), 7); }), 15);
  EXPECT_TRUE(obj->impl()->stub() == nullptr);
  EXPECT_EQ(obj->impl()->database(), nullptr);
}

TEST_F(CoreDatabaseTest, ReleaseTwelveLoadsCarryNoNewMark) {
  // The version stays 16 for both objects and only the loading state changes between them, so the
  // missing mark belongs to loading and not to the version alone.
  db->setLoadedFileVersion(16, 0);
  db->setBeingLoaded(true);
  QeDbObjectId loaded = add();
  db->setBeingLoaded(false);
  QeDbObjectId later = add();
  EXPECT_FALSE(loaded.stub()->hasFlag(kNewObject));
  EXPECT_TRUE(later.stub()->hasFlag(kNewObject));
}

TEST_F(CoreDatabaseTest, ObjectIdOfHandle) {
  EXPECT_TRUE(db->objectIdOfHandle(0).isNull());
  // Asking to create an entry for the null handle is an error, while merely looking it up gives a
  // null id.
  EXPECT_EQ(errorCode([&] { db->objectIdOfHandle(0, true); }), 5);
  EXPECT_TRUE(db->objectIdOfHandle(0x99).isNull());
  // Creates a stub without an object. The id is not null but not valid either, and the new handle
  // moves the seed on to 0x9A as an added object would.
  QeDbObjectId made = db->objectIdOfHandle(0x99, true);
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(made.handle().value(), 0x99u);
  EXPECT_FALSE(made.isValid());
  EXPECT_TRUE(made.isErasedOrNull());
  // A stub without object opens as permanently erased and keeps the mark.
  QeDbObjectPtr out;
  EXPECT_EQ(made.openObject(out, QeDb::kForRead, true), 89);
  EXPECT_TRUE(made.stub()->hasFlag(kPermanentlyErased));
  EXPECT_EQ(db->handseed().value(), 0x9Au);
}

TEST_F(CoreDatabaseTest, OpenCloseCycle) {
  QeDbObjectId id = add();
  QeDbObjectPtr obj;
  ASSERT_EQ(id.openObject(obj, QeDb::kForWrite), 0);
  EXPECT_EQ(obj->openMode(), QeDb::kForWrite);
  obj.release();  // closes: only the stub holds it now
  ASSERT_EQ(id.openObject(obj, QeDb::kForRead), 0);
  EXPECT_EQ(obj->openMode(), QeDb::kForRead);
  EXPECT_FALSE(obj->isNewObject());
  QeDbObjectPtr second;
  // The object is already open for reading through obj; the second open raises the mode of that
  // same object, so both pointers see it.
  ASSERT_EQ(id.openObject(second, QeDb::kForNotify), 0);
  EXPECT_EQ(second->openMode(), QeDb::kForWrite);  // notify also sets write
  EXPECT_TRUE(second->isNotifyEnabled());
  second.release();
  obj.release();
  // Once both pointers are gone only the stub's own reference may remain. A higher count would
  // mean that an open was never balanced.
  EXPECT_EQ(id.stub()->object()->referenceCount(), 1);
}

TEST_F(CoreDatabaseTest, AFileOffsetInTheSlotLetsGoOfTheObjectAndAnObjectOfTheOffset) {
  QeDbObjectId id = add();
  QeDbStub* stub = id.stub();
  // A reference of our own keeps the object alive when the slot lets go of it; otherwise the
  // counts below would be read from a destroyed object.
  QeSmartPtr<QeRxObject> object(stub->object());
  ASSERT_TRUE(object);
  const long held = object->referenceCount();
  stub->setFileOffset(42);
  EXPECT_EQ(object->referenceCount(), held - 1);
  EXPECT_EQ(stub->object(), nullptr);
  // Putting the object back replaces the offset and takes a new reference, so the count returns to
  // its first value.
  stub->setObject(object.get());
  EXPECT_FALSE(stub->hasFileOffset());
  EXPECT_EQ(stub->object(), object.get());
  EXPECT_EQ(object->referenceCount(), held);
}

TEST_F(CoreDatabaseTest, OpenHookAndBusyStates) {
  QeDbObjectId id = add();
  QeDbObjectPtr obj;
  ASSERT_EQ(id.openObject(obj, QeDb::kForRead), 0);
  static_cast<CoreTestObject*>(obj.get())->openResult = 0;
  // obj stays open through the whole test, so the flags set on it are what the next opens meet.
  // Notifying refuses a write with 93, being undone with 92.
  obj->impl()->setFlags(QeDbObjectFlags::kNotifying);
  QeDbObjectPtr other;
  EXPECT_EQ(id.openObject(other, QeDb::kForWrite), 93);
  EXPECT_TRUE(other.isNull());
  EXPECT_EQ(id.openObject(other, QeDb::kForRead), 0);  // reading is fine
  other.release();
  obj->impl()->clearFlags(QeDbObjectFlags::kNotifying);
  obj->impl()->setFlags(QeDbObjectFlags::kBeingUndone);
  EXPECT_EQ(id.openObject(other, QeDb::kForWrite), 92);
  obj->impl()->clearFlags(QeDbObjectFlags::kBeingUndone);
  // Whatever onOpen returns becomes the result of the open, and a result other than 0 leaves the
  // caller's pointer null.
  static_cast<CoreTestObject*>(obj.get())->openResult = 12;
  EXPECT_EQ(id.openObject(other, QeDb::kForWrite), 12);
  EXPECT_TRUE(other.isNull());
  static_cast<CoreTestObject*>(obj.get())->openResult = 0;
}

TEST_F(CoreDatabaseTest, ErasedObjects) {
  QeDbObjectId id = add();
  id.stub()->setFlags(kErased);
  EXPECT_TRUE(id.isErasedOrNull());
  // Valid and erased at once: an erased object still exists, and can be opened by passing true as
  // the third argument.
  EXPECT_TRUE(id.isValid());
  QeDbObjectPtr out;
  EXPECT_EQ(id.openObject(out), 88);
  ASSERT_EQ(id.openObject(out, QeDb::kForRead, true), 0);
  EXPECT_TRUE(out->impl()->isFlagSet(QeDbObjectFlags::kOpenedErased));
  EXPECT_TRUE(out->isErased());
  out.release();
  id.stub()->clearFlags(kErased);
  // For a caller that doesn't ask for erased objects the answer is 88 for both kinds of erasure.
  id.stub()->setFlags(kPermanentlyErased);
  EXPECT_TRUE(id.isErasedOrNull());
  EXPECT_EQ(id.openObject(out), 88);
  try {
    id.openObjectOrThrow();
    FAIL();
  } catch (const QeError_WithId& e) {
    EXPECT_EQ(e.code(), 88);
    EXPECT_EQ(e.id(), id);
  }
}

TEST_F(CoreDatabaseTest, ErrorWithIdReportedAfterItsDatabaseIsGone) {
  const QeDbObjectId id = add(QeDbHandle(0x2A));
  id.stub()->setFlags(kErased);
  // Declared outside the try block and of the base type, so what is kept is a plain QeError copy
  // that outlives both the exception and the database.
  QeError held(0);
  try {
    id.openObjectOrThrow();
    FAIL();
  } catch (const QeError& e) {
    held = e;
  }
  // Drops the last reference, so the stub behind the error's id is gone. The message must still
  // show the handle and therefore can't depend on that stub.
  db.release();
  EXPECT_NE(held.fullMessage().toUtf8().find("(2A)"), std::string::npos) << held.fullMessage().toUtf8();
}

// A stub names its database by a number the database holds while it lives:
// stubs of databases made and gone in any order each answer their own, and
// a number given back serves the next database.
TEST_F(CoreDatabaseTest, StubsAnswerTheirOwnDatabaseWhileOthersComeAndGo) {
  std::vector<QeDbDatabasePtr> others;
  for (int i = 0; i < 5; ++i) others.push_back(QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef));
  const QeDbObjectId mine = add();
  // Two go, two come (taking the numbers given back), one more stays.
  others[1].release();
  others[3].release();
  for (int i = 0; i < 3; ++i) others.push_back(QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef));
  for (const QeDbDatabasePtr& other : others) {
    // Entries 1 and 3 were released and are null; six of the eight databases are still there.
    if (!other) continue;
    // The same handle is used in each database, so nothing but the stub's own link can tell them
    // apart.
    const QeDbObjectId id = other->objectIdOfHandle(0x40, true);
    EXPECT_EQ(id.database(), other.get());
    EXPECT_EQ(id.stub()->database(), other.get());
    EXPECT_EQ(other->objectId().database(), other.get());
  }
  EXPECT_EQ(mine.database(), db.get());
  EXPECT_EQ(db->objectId().stub()->database(), db.get());
  // A stub made outside a database has none.
  QeDbStub loose(nullptr, 1);
  EXPECT_EQ(loose.database(), nullptr);
}

TEST_F(CoreDatabaseTest, RedirectsAcrossDatabases) {
  // Local to the test, so the redirecting stubs go before the database they point into.
  QeDbDatabasePtr db2(new QeDbDatabase(), kQeAdoptRef);
  QeDbObjectId target = add();
  // Two stubs of another database that both redirect to the target.
  QeDbObjectId r1 = db2->objectIdOfHandle(0x50, true);
  QeDbObjectId r2 = db2->objectIdOfHandle(0x51, true);
  r1.stub()->setRedirectTarget(target.stub());
  r2.stub()->setRedirectTarget(target.stub());
  EXPECT_TRUE(r1 == target);  // different databases: resolved first
  EXPECT_FALSE(r1 == r2);     // one database: stubs compared as they are
  // Handle, database and opening all follow the redirect, so the caller sees the target and never
  // the stub in between.
  EXPECT_EQ(r1.handle(), target.handle());
  EXPECT_EQ(r1.database(), db.get());
  QeDbObjectPtr out;
  ASSERT_EQ(r1.openObject(out), 0);
  EXPECT_EQ(out->objectId(), target);
  out.release();
  // A redirected stub without target behaves as the null id.
  QeDbObjectId broken = db2->objectIdOfHandle(0x52, true);
  broken.stub()->setFlags(kRedirected);
  EXPECT_TRUE(broken.handle().isNull());
  EXPECT_EQ(broken.database(), nullptr);
  EXPECT_EQ(broken.openObject(out), 21);
  EXPECT_TRUE(broken.isErasedOrNull());
  QeDbObjectId resolved = broken;
  EXPECT_TRUE(resolved.resolveRedirect().isNull());
  // A stub redirecting to itself does not recurse for ever.
  QeDbObjectId loop = db2->objectIdOfHandle(0x53, true);
  // Must come to an end and give the same 21 as a null id.
  loop.stub()->setRedirectTarget(loop.stub());
  EXPECT_EQ(loop.openObject(out), 21);
}

// In mode 1 a read open pins the stub, and the pin outlasts the pointer that caused it. A write
// open takes the pin away, and the next read open puts it back.
TEST_F(CoreDatabaseTest, ThreadingModeOnePinsReadOpens) {
  QeDbObjectId id = add();
  EXPECT_EQ(db->setMultiThreadMode(1), 0);
  // Setting the mode that is already in force succeeds as well, and the pool still has its 97
  // buckets.
  EXPECT_EQ(db->setMultiThreadMode(1), 0);
  EXPECT_EQ(db->dbImpl()->m_mutexPool.bucketCount(), 97);
  // The counter is process-wide, so the matching decrease below has to be reached or later tests
  // would run with locking on.
  GetThreadsCounter().increase();  // locks are taken only above one thread
  {
    QeDbObjectPtr a;
    ASSERT_EQ(id.openObject(a, QeDb::kForRead), 0);
    EXPECT_TRUE(id.stub()->hasFlag(kPinned));
    a.release();
    QeDbObjectPtr b;
    ASSERT_EQ(id.openObject(b, QeDb::kForRead), 0);
    b.release();
    QeDbObjectPtr w;
    ASSERT_EQ(id.openObject(w, QeDb::kForWrite), 0);
    EXPECT_FALSE(id.stub()->hasFlag(kPinned));
    w.release();
    ASSERT_EQ(id.openObject(a, QeDb::kForRead), 0);
    a.release();
    EXPECT_TRUE(id.stub()->hasFlag(kPinned));
  }
  GetThreadsCounter().decrease();
  EXPECT_EQ(db->setMultiThreadMode(0), 0);
  EXPECT_FALSE(id.stub()->hasFlag(kPinned));
  EXPECT_EQ(db->dbImpl()->m_mutexPool.bucketCount(), 0);  // the pool goes with mode 1
  // The pin left by the last read open must go with the mode; if it had kept a reference, the
  // count would be 2.
  EXPECT_EQ(id.stub()->object()->referenceCount(), 1);
  EXPECT_EQ(db->setMultiThreadMode(2), 1);
}

TEST_F(CoreDatabaseTest, PinnedOnlyModeRefusesUnpinnedStubs) {
  QeDbObjectId id = add();
  db->setMultiThreadMode(2);
  db->setPinnedOnly(true);
  QeDbObjectPtr out;
  // Here openObject throws 39 instead of returning a number, so the call needs the errorCode
  // wrapper; once the stub is pinned the same call returns 0.
  EXPECT_EQ(errorCode([&] { id.openObject(out); }), 39);
  id.stub()->pinObject();
  EXPECT_EQ(id.openObject(out), 0);
  out.release();
  id.stub()->unpinObject();
  db->setPinnedOnly(false);
}

TEST(CoreMutexPool, KeysSharingABucketGetTheirOwnLocks) {
  QeMutexPool pool;
  // Before resize the pool has no buckets, so there is none to map the key to. The address is only
  // a key and is never read through.
  EXPECT_THROW(pool.acquire(reinterpret_cast<void*>(0x100)), QeError_InvalidIndex);
  pool.resize(97);
  const auto* a = reinterpret_cast<const void*>(0x1000);
  const auto* b = reinterpret_cast<const void*>(0x1008);  // same bucket: low four bits differ
  ASSERT_EQ(pool.bucketIndexOf(a), pool.bucketIndexOf(b));
  QeMutexPool::Entry* ea = pool.acquire(a);
  QeMutexPool::Entry* eb = pool.acquire(b);
  EXPECT_NE(ea, eb);
  EXPECT_NE(ea->mutex, eb->mutex);
  // Acquiring a again gives the same entry with its user count at 2, not a new lock; two keys
  // therefore make two entries in the bucket.
  EXPECT_EQ(pool.acquire(a), ea);
  EXPECT_EQ(ea->users, 2);
  EXPECT_EQ(pool.entryCount(pool.bucketIndexOf(a)), 2);
  // One release for each acquire: a needs two and b one. An entry leaves its bucket when its last
  // user is gone, which brings the count to 0.
  pool.release(a);
  pool.release(a);
  pool.release(b);
  EXPECT_EQ(pool.entryCount(pool.bucketIndexOf(a)), 0);
}

}  // namespace
