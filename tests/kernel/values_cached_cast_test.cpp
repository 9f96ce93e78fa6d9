#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/QeCachedCast.h"

namespace cached_cast_test
{
// Two copies of one base (a non-virtual diamond), a shared virtual base and
// an unrelated interface: the answers differ by the subobject pointed at.
struct Base
{
  virtual ~Base() = default;
  int tag = 0;
};
struct Left : Base
{
  int left = 1;
};
struct Right : Base
{
  int right = 2;
};
struct Both : Left, Right
{
  int both = 3;
};
struct Talks
{
  virtual ~Talks() = default;
  int talks = 4;
};
struct LeftTalking : Left, Talks
{
};
struct Shared
{
  virtual ~Shared() = default;
  int shared = 5;
};
struct SharedA : virtual Shared
{
  int a = 6;
};
struct SharedB : virtual Shared
{
  int b = 7;
};
struct SharedBoth : SharedA, SharedB
{
};

TEST(CachedCast, AgreesWithDynamicCastForEverySubobjectAndType)
{
  Base base;
  Left left;
  Both both;
  LeftTalking talking;
  SharedA sharedA;
  SharedBoth sharedBoth;
  // Each view is a pointer to one subobject; each check casts it both ways.
  struct Check
  {
    std::string what;
    std::function<bool()> agrees;
  };
  auto check = [](std::string what, auto* from, auto to) {
    using To = std::remove_pointer_t<decltype(to)>;
    return Check{what, [from] { return qeCachedCast<To>(from) == dynamic_cast<To*>(from); }};
  };
  const std::vector<Check> checks = {
      check("base as left (absent)", static_cast<Base*>(&base), static_cast<Left*>(nullptr)),
      check("left as left", static_cast<Base*>(&left), static_cast<Left*>(nullptr)),
      check("left as right (absent)", static_cast<Base*>(&left), static_cast<Right*>(nullptr)),
      check("both's left base as left", static_cast<Base*>(static_cast<Left*>(&both)), static_cast<Left*>(nullptr)),
      check("both's right base as right", static_cast<Base*>(static_cast<Right*>(&both)),
            static_cast<Right*>(nullptr)),
      check("both's left base as right", static_cast<Base*>(static_cast<Left*>(&both)), static_cast<Right*>(nullptr)),
      check("both's right base as both", static_cast<Base*>(static_cast<Right*>(&both)), static_cast<Both*>(nullptr)),
      check("both's left base as both", static_cast<Base*>(static_cast<Left*>(&both)), static_cast<Both*>(nullptr)),
      check("cross to the interface", static_cast<Base*>(&talking), static_cast<Talks*>(nullptr)),
      check("cross back", static_cast<Talks*>(&talking), static_cast<Left*>(nullptr)),
      check("left without the interface", static_cast<Base*>(&left), static_cast<Talks*>(nullptr)),
      check("virtual base down one side", static_cast<Shared*>(&sharedA), static_cast<SharedA*>(nullptr)),
      check("virtual base, other side absent", static_cast<Shared*>(&sharedA), static_cast<SharedB*>(nullptr)),
      check("virtual base of the join as b", static_cast<Shared*>(&sharedBoth), static_cast<SharedB*>(nullptr)),
      check("virtual base of the join as a", static_cast<Shared*>(&sharedBoth), static_cast<SharedA*>(nullptr)),
      check("const kept", static_cast<const Base*>(static_cast<const Right*>(&both)),
            static_cast<const Both*>(nullptr)),
      check("null", static_cast<Base*>(nullptr), static_cast<Left*>(nullptr)),
  };
  // Rounds after the first answer from the table; the order alternates
  // types so that every entry is asked for after others have been stored.
  for (int round = 0; round < 3; ++round)
    for (const Check& c : checks)
      EXPECT_TRUE(c.agrees()) << c.what << ", round " << round;
  // Another thread starts with its own empty table.
  std::thread([&] {
    for (const Check& c : checks)
      EXPECT_TRUE(c.agrees()) << c.what << ", second thread";
  }).join();
  // The answer is a usable pointer into the object, not only an address.
  Base* right = static_cast<Right*>(&both);
  for (int i = 0; i < 2; ++i)
  {
    Both* whole = qeCachedCast<Both>(right);
    ASSERT_EQ(whole, &both);
    EXPECT_EQ(whole->both, 3);
  }
}

// Many classes, each with a vtable of its own.
template <int N>
struct Numbered : Base
{
};
template <int N>
Numbered<N> numbered;
template <int... N>
std::vector<Base*> numberedObjects(std::integer_sequence<int, N...>)
{
  return {static_cast<Base*>(&numbered<N>)...};
}

TEST(CachedCast, TwoClassesOfOneSetAreBothRemembered)
{
  // Two of the classes whose vtables fall in one set of the table (more
  // classes than sets: some two must).
  const std::vector<Base*> all =
      numberedObjects(std::make_integer_sequence<int, (1 << qecachedcast::kSetBits) + 1>());
  auto vtableOf = [](const Base* object) {
    const void* vtable;
    std::memcpy(&vtable, static_cast<const void*>(object), sizeof vtable);
    return vtable;
  };
  Base* first = nullptr;
  Base* second = nullptr;
  for (std::size_t i = 0; i < all.size() && !second; ++i)
    for (std::size_t j = i + 1; j < all.size() && !second; ++j)
      if (qecachedcast::setOf(vtableOf(all[i])) == qecachedcast::setOf(vtableOf(all[j])))
      {
        first = all[i];
        second = all[j];
      }
  ASSERT_TRUE(second) << "no two classes share a set";
  // Asked for in turn on a fresh thread: each is worked out once.
  std::thread([&] {
    const std::uint64_t before = qecachedcast::t_misses;
    for (int round = 0; round < 8; ++round)
    {
      EXPECT_EQ(qeCachedCast<Left>(first), nullptr);
      EXPECT_EQ(qeCachedCast<Left>(second), nullptr);
    }
    EXPECT_EQ(qecachedcast::t_misses - before, 2u);
  }).join();
}
}  // namespace cached_cast_test
