/*
 * Exercises QeArray, a reference-counted, copy-on-write array, with ints, doubles, strings, nested
 * arrays and one oversized element type. Each test builds its own arrays and checks contents
 * together with length, capacity and buffer sharing, so an unwanted copy or a missing one shows up
 * as well as a wrong value. Error cases go through codeOf, which turns a thrown QeError into its
 * code for comparison.
 */
#include "kernel/QeArray.h"
#include "kernel/QeError.h"
#include "kernel/QeString.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Returns 0 when f throws nothing, so a call that wrongly succeeds fails the comparison with an
// error code. Exceptions other than QeError pass through to the test framework.
int codeOf(const std::function<void()>& f)
{
  try
  {
    f();
  }
  catch (const QeError& e)
  {
    return e.code();
  }
  return 0;
}

TEST(ValuesArray, DefaultArrayIsTheSharedEmptyBuffer)
{
  QeArray<int> a;
  EXPECT_EQ(a.length(), 0u);
  EXPECT_EQ(a.physicalLength(), 0u);
  // A negative grow length is a percentage of the current capacity, a positive one a step in
  // elements.
  EXPECT_EQ(a.growLength(), -200);
  EXPECT_EQ(a.begin(), nullptr);
  EXPECT_EQ(a.end(), nullptr);
  EXPECT_EQ(a.asArrayPtr(), nullptr);
  EXPECT_EQ(a.getPtr(), nullptr);
  QeArray<int> b;
  EXPECT_TRUE(a.sharesBufferWith(b));
}

TEST(ValuesArray, GrowthRule)
{
  QeArray<int> a;
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 4; ++i)
  {
    a.append(i);
    capacities.push_back(a.physicalLength());
  }
  // Growth by 200 percent: 0 gives the minimum of 1, then 1 + 2 = 3, the third element fits, and 3
  // + 6 = 9.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 3, 3, 9}));
  QeArray<int> stepped(0, 8);
  EXPECT_EQ(stepped.growLength(), 8);
  stepped.resize(13);
  // With a step of 8, capacity is rounded up to a multiple: 13 elements need 16.
  EXPECT_EQ(stepped.physicalLength(), 16u);
  QeArray<QeString> strings;
  strings.append(QeString(u"a"));
  strings.append(QeString(u"b"));
  EXPECT_EQ(strings.physicalLength(), 3u);
}

TEST(ValuesArray, CopyOnWrite)
{
  QeArray<int> a{1, 2, 3};
  QeArray<int> b(a);
  EXPECT_TRUE(a.sharesBufferWith(b));
  EXPECT_EQ(a.refCount(), 2);
  // Writing through the non-const index detaches b first, which leaves a as the sole holder of the
  // old block.
  b[1] = 20;
  EXPECT_FALSE(a.sharesBufferWith(b));
  EXPECT_EQ(a[1], 2);
  EXPECT_EQ(b[1], 20);
  EXPECT_EQ(a.refCount(), 1);
  // The const reference selects the read-only access; the non-const one could detach a and break
  // the sharing checked below.
  const QeArray<int>& ca = a;
  QeArray<int> c(a);
  (void)ca.at(0); // reading does not copy
  EXPECT_TRUE(c.sharesBufferWith(a));
  const QeArray<int>& sameC = c; // a plain self-assignment draws a warning
  c = sameC;
  EXPECT_TRUE(c.sharesBufferWith(a));

  QeArray<QeString> s{QeString(u"x"), QeString(u"y")};
  QeArray<QeString> t(s);
  t.append(QeString(u"z"));
  EXPECT_EQ(s.length(), 2u);
  EXPECT_EQ(t.length(), 3u);
  EXPECT_TRUE(t[0] == u"x");
}

TEST(ValuesArray, IndexErrors)
{
  QeArray<int> a{1, 2};
  EXPECT_EQ(codeOf([&] { a.at(2); }), eQeInvalidIndex);
  EXPECT_THROW(a.at(2), QeError_InvalidIndex);
  EXPECT_EQ(codeOf([&] { a.insertAt(3, 9); }), eQeInvalidIndex);
  EXPECT_EQ(codeOf([&] { a.removeAt(2); }), eQeInvalidIndex);
  EXPECT_EQ(codeOf([&] { a.removeSubArray(2, 1); }), eQeInvalidIndex);
  // Both bounds are inclusive, so an end before the start is an error, not an empty range.
  EXPECT_EQ(codeOf([&] { a.removeSubArray(1, 0); }), eQeInvalidIndex);
  QeArray<int> empty;
  EXPECT_THROW(empty.last(), QeError_InvalidIndex);
  // Inserting at the length is valid and acts as an append; only positions beyond it fail.
  a.insertAt(2, 3);
  EXPECT_EQ(a.length(), 3u);
  EXPECT_EQ(a[2], 3);
}

// A block whose size leaves the address range fails before anything is
// allocated, and the array stays as it was.
TEST(ValuesArray, OversizedBlockIsOutOfMemoryAndKeepsTheArray)
{
  struct ValuesArrayHugeElement
  {
    char bytes[1u << 31];
  };
  QeArray<ValuesArrayHugeElement> huge;
  // 0xFFFFFFFF elements of 2^31 bytes come to 2^63 - 2^31 bytes.
  EXPECT_EQ(codeOf([&] { huge.setPhysicalLength(0xFFFFFFFFu); }), eQeOutOfMemory);
  EXPECT_EQ(codeOf([&] { huge.reserve(0xFFFFFFFFu); }), eQeOutOfMemory);
  EXPECT_EQ(huge.physicalLength(), 0u);
  EXPECT_TRUE(huge.sharesBufferWith(QeArray<ValuesArrayHugeElement>()));
}

TEST(ValuesArray, InsertRemove)
{
  QeArray<int> a{1, 2, 3, 4, 5};
  a.insertAt(0, 0);
  a.insertAt(3, 99);
  EXPECT_EQ(a, (QeArray<int>{0, 1, 2, 99, 3, 4, 5}));
  // Each index refers to the array left by the previous removal: 99 goes first, then the leading
  // 0, then the 5, by now at index 4.
  a.removeAt(3);
  a.removeAt(0);
  a.removeAt(4);
  EXPECT_EQ(a, (QeArray<int>{1, 2, 3, 4}));
  a.removeSubArray(1, 2);
  EXPECT_EQ(a, (QeArray<int>{1, 4}));
  a.removeSubArray(0, 100); // end past the length: up to the last element
  EXPECT_TRUE(a.isEmpty());

  QeArray<QeString> s{QeString(u"a"), QeString(u"b"), QeString(u"c")};
  s.insertAt(1, QeString(u"x"));
  s.removeAt(0);
  ASSERT_EQ(s.length(), 3u);
  EXPECT_TRUE(s[0] == u"x" && s[1] == u"b" && s[2] == u"c");
  s.removeSubArray(0, s.length() - 1);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_TRUE(s.contains(QeString(u"x")) == false);
}

TEST(ValuesArray, AppendingOwnElementWhenFull)
{
  QeArray<int> a{7, 8, 9};
  // Trims spare capacity so that the next append must reallocate while its argument still refers
  // to an element of the old block.
  a.setPhysicalLength(3);
  ASSERT_EQ(a.physicalLength(), a.length());
  a.append(a[0]);
  EXPECT_EQ(a[3], 7);
  // The source element itself moves during the shift: slot 3 then holds 9, so reading it late
  // would insert 9 instead of 7.
  a.insertAt(1, a[3]);
  EXPECT_EQ(a, (QeArray<int>{7, 7, 8, 9, 7}));

  QeArray<QeString> s{QeString(u"first"), QeString(u"second")};
  s.setPhysicalLength(2);
  s.append(s[0]);
  EXPECT_TRUE(s[2] == u"first");
  s.resize(6, s[1]);
  EXPECT_TRUE(s[5] == u"second");
  // Shared array: the other holder keeps its block.
  QeArray<QeString> other(s);
  other.append(other[0]);
  EXPECT_EQ(s.length(), 6u);
  EXPECT_TRUE(other[6] == u"first");
}

TEST(ValuesArray, PhysicalLengthAndClear)
{
  QeArray<double> a{1, 2, 3, 4};
  // A capacity below the length cuts the array down to it, dropping 3 and 4.
  a.setPhysicalLength(2);
  EXPECT_EQ(a.length(), 2u);
  EXPECT_EQ(a.physicalLength(), 2u);
  EXPECT_EQ(a[1], 2.0);
  a.setPhysicalLength(0);
  EXPECT_TRUE(a.sharesBufferWith(QeArray<double>()));
  a.append(5);
  QeArray<double> b{1, 2, 3};
  b.reserve(10);
  QeArray<double> shared(b);
  // Clearing a shared array must leave the other holder's elements alone, yet b still keeps its
  // reserved capacity.
  b.clear();
  EXPECT_TRUE(b.isEmpty());
  EXPECT_GE(b.physicalLength(), 10u);
  EXPECT_EQ(shared.length(), 3u);
  EXPECT_EQ(shared[2], 3.0);
  b.clear();
  EXPECT_TRUE(b.isEmpty());
}

TEST(ValuesArray, ResizeAndErase)
{
  QeArray<int> a;
  a.resize(4);
  EXPECT_EQ(a, (QeArray<int>{0, 0, 0, 0}));
  a.resize(6, 5);
  EXPECT_EQ(a[5], 5);
  QeArray<int> copy(a);
  copy.resize(2);
  EXPECT_EQ(copy.length(), 2u);
  EXPECT_EQ(a.length(), 6u);
  // The end is exclusive: {0, 0, 0, 0, 5, 5} loses indexes 1 and 2, and the result points at the
  // element now at index 1.
  int* p = a.erase(a.begin() + 1, a.begin() + 3);
  EXPECT_EQ(*p, 0);
  EXPECT_EQ(a, (QeArray<int>{0, 0, 5, 5}));
  EXPECT_EQ(a.erase(a.begin(), a.begin()), a.begin());
  a.append(QeArray<int>{1, 2});
  // Self-append must take the source length before growing: 6 elements become 12.
  a.append(a);
  EXPECT_EQ(a.length(), 12u);
  uint32_t index = 0;
  EXPECT_TRUE(a.find(2, index));
  EXPECT_EQ(index, 5u);
  // The value 1 sits at indexes 4 and 10, and a single call removes just one of them.
  EXPECT_TRUE(a.remove(1));
  EXPECT_EQ(a.length(), 11u);
  EXPECT_EQ(a.last(), 2);
}

TEST(ValuesArray, ArraysOfArrays)
{
  QeArray<QeArray<int>> nested;
  nested.append(QeArray<int>{1, 2});
  // The copied inner array shares its buffer with the first, so the append to nested[1] has to
  // detach it.
  nested.append(nested[0]);
  nested[1].append(3);
  EXPECT_EQ(nested[0].length(), 2u);
  EXPECT_EQ(nested[1].length(), 3u);
}
} // namespace
