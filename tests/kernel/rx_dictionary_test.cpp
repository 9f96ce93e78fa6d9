#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/QeError.h"
#include "kernel/QeRxClassAnswers.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDictionaryImpl.h"
#include "kernel/QeThreads.h"

namespace
{
class DictItem : public QeRxObject
{
public:
  explicit DictItem(int v = 0) : value(v) {}
  int value;
};

QeRxObjectPtr item(int v)
{
  return QeRxObjectImpl<DictItem, QeRxObject>::createObject(v);
}

int valueOf(const QeRxObjectPtr& p)
{
  return p.isNull() ? -1 : static_cast<DictItem*>(p.get())->value;
}

std::u16string text(const QeString& s)
{
  return std::u16string(s.view());
}

std::vector<std::u16string> keysOf(QeRxDictionary* pDict, int kind)
{
  std::vector<std::u16string> keys;
  QeRxDictionaryIteratorPtr it = pDict->makeIterator(kind);
  for (; !it->atEnd(); it->advance())
    keys.push_back(text(it->currentKey()));
  return keys;
}

std::vector<int32_t> idsOf(QeRxDictionary* pDict, int kind)
{
  std::vector<int32_t> ids;
  QeRxDictionaryIteratorPtr it = pDict->makeIterator(kind);
  for (; !it->atEnd(); it->advance())
    ids.push_back(it->currentId());
  return ids;
}

QeResult codeOf(const std::function<void()>& f)
{
  try
  {
    f();
  }
  catch (const QeError& e)
  {
    return e.resultCode();
  }
  return 0;
}

struct Form
{
  QeDictKeys keys;
  QeDictLock lock;
};

class RxDictionaryForms : public ::testing::TestWithParam<Form>
{
protected:
  QeRxDictionaryPtr make() const { return QeNewRxDictionary(GetParam().keys, GetParam().lock); }
  bool caseSensitive() const { return GetParam().keys == QeDictKeys::kCaseSensitive; }
};
} // namespace

INSTANTIATE_TEST_SUITE_P(AllForms, RxDictionaryForms,
                         ::testing::Values(Form{QeDictKeys::kCaseSensitive, QeDictLock::kAlways},
                                           Form{QeDictKeys::kCaseSensitive, QeDictLock::kMultiThread},
                                           Form{QeDictKeys::kCaseInsensitive, QeDictLock::kAlways},
                                           Form{QeDictKeys::kCaseInsensitive, QeDictLock::kMultiThread}));

TEST_P(RxDictionaryForms, StoreLookUpAndIds)
{
  QeRxDictionaryPtr d = make();
  EXPECT_EQ(d->entryCount(), 0);
  EXPECT_EQ(d->keysCaseSensitive(), caseSensitive());
  int32_t id = -5;
  EXPECT_TRUE(d->storeByKey(QeString(u"k0"), item(0).get(), &id).isNull());
  EXPECT_EQ(id, 0);
  d->storeByKey(QeString(u"k1"), item(1).get(), &id);
  EXPECT_EQ(id, 1);
  d->storeByKey(QeString(u"k2"), item(2).get(), &id);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(d->entryCount(), 3);
  EXPECT_EQ(valueOf(d->objectByKey(QeString(u"k1"))), 1);
  EXPECT_EQ(valueOf(d->objectById(2)), 2);
  EXPECT_EQ(d->idOfKey(QeString(u"k2")), 2);
  EXPECT_EQ(d->idOfKey(QeString(u"zz")), -1);
  EXPECT_TRUE(d->objectById(3).isNull());
  EXPECT_TRUE(d->objectById(-1).isNull());

  // Replacing under the same key returns the previous object, keeps the id.
  EXPECT_EQ(valueOf(d->storeByKey(QeString(u"k1"), item(11).get(), &id)), 1);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(d->entryCount(), 3);

  // Remove a middle entry: its slot goes to the free list.
  EXPECT_EQ(valueOf(d->removeByKey(QeString(u"k1"))), 11);
  EXPECT_EQ(d->entryCount(), 2);
  EXPECT_FALSE(d->containsId(1));
  EXPECT_FALSE(d->containsKey(QeString(u"k1")));
  EXPECT_TRUE(d->objectById(1).isNull());
  EXPECT_EQ(text(d->keyOfId(1)), u"k1"); // a free slot keeps its old key
  EXPECT_TRUE(d->removeByKey(QeString(u"k1")).isNull());
  EXPECT_TRUE(d->removeById(1).isNull());

  // The freed id is reused.
  d->storeByKey(QeString(u"k3"), item(3).get(), &id);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(d->entryCount(), 3);

  // Removing the last id shrinks the items instead.
  EXPECT_EQ(valueOf(d->removeById(2)), 2);
  EXPECT_EQ(d->entryCount(), 2);
  EXPECT_EQ(codeOf([&] { d->keyOfId(2); }), 28);
  d->storeByKey(QeString(u"k4"), item(4).get(), &id);
  EXPECT_EQ(id, 2);
}

TEST_P(RxDictionaryForms, FreeIdsAreReusedLastFreedFirst)
{
  QeRxDictionaryPtr d = make();
  for (int i = 0; i < 5; ++i)
    d->storeByKey(QeString(std::u16string(1, static_cast<char16_t>(u'a' + i))), item(i).get());
  d->removeById(1);
  d->removeById(3);
  int32_t id;
  d->storeByKey(QeString(u"x"), item(9).get(), &id);
  EXPECT_EQ(id, 3);
  d->storeByKey(QeString(u"y"), item(9).get(), &id);
  EXPECT_EQ(id, 1);
  d->storeByKey(QeString(u"z"), item(9).get(), &id);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(d->entryCount(), 6);
}

TEST_P(RxDictionaryForms, ErrorsAndOddIds)
{
  QeRxDictionaryPtr d = make();
  d->storeByKey(QeString(u"a"), item(1).get());
  EXPECT_EQ(codeOf([&] { d->replaceById(1, item(2).get()); }), 26);
  EXPECT_EQ(codeOf([&] { d->replaceById(-1, item(2).get()); }), 26);
  EXPECT_EQ(codeOf([&] { d->keyOfId(1); }), 28);
  EXPECT_EQ(codeOf([&] { d->keyOfId(-3); }), 28);
  EXPECT_EQ(valueOf(d->replaceById(0, item(5).get())), 1);
  d->storeByKey(QeString(u"b"), item(6).get());
  d->storeByKey(QeString(u"c"), item(7).get());
  d->removeByKey(QeString(u"b"));
  EXPECT_EQ(codeOf([&] { d->replaceById(1, item(8).get()); }), 26);
  d->removeByKey(QeString(u"c"));
  EXPECT_EQ(valueOf(d->objectByKey(QeString(u"a"))), 5);
  EXPECT_FALSE(d->renameEntry(4, QeString(u"b")));
  EXPECT_FALSE(d->containsId(-1));
  EXPECT_TRUE(d->makeIterator(3).isNull());
  EXPECT_TRUE(d->makeIterator(-1).isNull());
  d->reserveEntries(100);
  EXPECT_EQ(d->entryCount(), 1);
}

TEST_P(RxDictionaryForms, IteratorsInKeyAndIdOrder)
{
  QeRxDictionaryPtr d = make();
  d->storeByKey(QeString(u"pear"), item(0).get());
  d->storeByKey(QeString(u"apple"), item(1).get());
  d->storeByKey(QeString(u"fig"), item(2).get());
  d->storeByKey(QeString(u"kiwi"), item(3).get());
  d->removeByKey(QeString(u"fig"));
  EXPECT_EQ(keysOf(d.get(), kQeDictSorted), (std::vector<std::u16string>{u"apple", u"kiwi", u"pear"}));
  EXPECT_EQ(idsOf(d.get(), kQeDictSorted), (std::vector<int32_t>{1, 3, 0}));
  EXPECT_EQ(idsOf(d.get(), kQeDictCollated), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(idsOf(d.get(), kQeDictReversed), (std::vector<int32_t>{3, 1, 0}));

  QeRxDictionaryIteratorPtr it = d->makeIterator(kQeDictCollated);
  EXPECT_EQ(valueOf(it->current()), 0);
  EXPECT_TRUE(it->advance());
  EXPECT_TRUE(it->advance());
  EXPECT_FALSE(it->advance());
  EXPECT_TRUE(it->atEnd());
  EXPECT_FALSE(it->advance());
  EXPECT_EQ(codeOf([&] { it->current(); }), 28);
  EXPECT_EQ(codeOf([&] { it->currentKey(); }), 28);
  EXPECT_EQ(codeOf([&] { it->currentId(); }), 28);
  // The iterator keeps the dictionary alive.
  QeRxDictionary* pRaw = d.get();
  d.release();
  EXPECT_EQ(pRaw->entryCount(), 3);
  it.release();

  // An empty dictionary's iterators start at their end.
  QeRxDictionaryPtr e = make();
  for (int kind = 0; kind < 3; ++kind)
    EXPECT_TRUE(e->makeIterator(kind)->atEnd());
}

// The holder of an iterator removes tail entries under it: a forward walk
// left beyond the end starts again from the first position, a backward
// one standing just past the end from the last; each then takes its step.
TEST_P(RxDictionaryForms, IteratorsRestartWhenTheTailGoes)
{
  struct Case
  {
    int kind;
    int advances;                       // before the removal
    std::vector<const char16_t*> gone;  // removed while the iterator stands
    bool more;                          // what advance answers then
    int32_t id;                         // the current id when it does
  };
  const Case cases[] = {
    {kQeDictCollated, 4, {u"e", u"d"}, true, 1}, // beyond the end: from 0, one step
    {kQeDictCollated, 4, {u"e"}, false, -1},     // at the end: nothing left
    {kQeDictSorted, 4, {u"e", u"d"}, true, 1},
    {kQeDictReversed, 0, {u"e"}, true, 2},       // at the old last: from the new last, one step
    {kQeDictReversed, 0, {u"e", u"d"}, false, -1},
  };
  for (const Case& c : cases)
  {
    QeRxDictionaryPtr d = make();
    for (int i = 0; i < 5; ++i)
      d->storeByKey(QeString(std::u16string(1, static_cast<char16_t>(u'a' + i))), item(i).get());
    QeRxDictionaryIteratorPtr it = d->makeIterator(c.kind);
    for (int i = 0; i < c.advances; ++i)
      ASSERT_TRUE(it->advance());
    for (const char16_t* key : c.gone)
      ASSERT_FALSE(d->removeByKey(QeString(key)).isNull());
    EXPECT_EQ(it->advance(), c.more) << c.kind << " " << c.gone.size();
    if (c.more)
    {
      EXPECT_EQ(it->currentId(), c.id) << c.kind << " " << c.gone.size();
    }
  }
}

TEST_P(RxDictionaryForms, RenameResortsTheIndex)
{
  QeRxDictionaryPtr d = make();
  d->storeByKey(QeString(u"b"), item(0).get());
  d->storeByKey(QeString(u"c"), item(1).get());
  EXPECT_TRUE(d->renameEntry(1, QeString(u"a")));
  EXPECT_EQ(keysOf(d.get(), kQeDictSorted), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(d->idOfKey(QeString(u"a")), 1);
  EXPECT_FALSE(d->containsKey(QeString(u"c")));
  // Removing by id finds that very entry even when keys repeat.
  EXPECT_TRUE(d->renameEntry(0, QeString(u"a")));
  EXPECT_EQ(valueOf(d->removeById(0)), 0);
  EXPECT_EQ(valueOf(d->objectByKey(QeString(u"a"))), 1);
}

// Entries filed by static text answer as entries filed by a copy: look-ups
// in either case, ids, key order, renames, removal; a replaced entry keeps
// its first spelling after the text it was filed by is gone.
TEST_P(RxDictionaryForms, KeysOfStaticTextAnswerAsCopiedOnes)
{
  QeRxDictionaryPtr borrowed = make();
  QeRxDictionaryPtr copied = make();
  const std::u16string names[] = {u"Zeta", u"alpha", u"AcDbLongEnoughClassName", u"stra\u00dfe", u"Mid", u"b"};
  std::vector<std::u16string> texts(std::begin(names), std::end(names));
  for (size_t i = 0; i < texts.size(); ++i)
  {
    int32_t idB = -1, idC = -1;
    if (i % 2 == 0)
      borrowed->storeByStaticKey(texts[i].c_str(), item(static_cast<int>(i)).get(), &idB);
    else
      borrowed->storeByKey(QeString(texts[i].c_str()), item(static_cast<int>(i)).get(), &idB);
    copied->storeByKey(QeString(texts[i].c_str()), item(static_cast<int>(i)).get(), &idC);
    EXPECT_EQ(idB, idC);
  }
  auto agree = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(keysOf(borrowed.get(), kQeDictSorted), keysOf(copied.get(), kQeDictSorted));
    EXPECT_EQ(idsOf(borrowed.get(), kQeDictCollated), idsOf(copied.get(), kQeDictCollated));
    for (const char16_t* probe : {u"zeta", u"ZETA", u"Alpha", u"acdblongenoughclassname", u"STRASSE", u"mid", u"B",
                                  u"c", u"Zet", u"alphaa"})
    {
      EXPECT_EQ(borrowed->idOfKey(QeString(probe)), copied->idOfKey(QeString(probe))) << QeString(probe).toUtf8();
      EXPECT_EQ(valueOf(borrowed->objectByKey(QeString(probe))), valueOf(copied->objectByKey(QeString(probe))));
    }
    for (int32_t id = 0; id < 8; ++id)
      if (copied->containsId(id)) {
        EXPECT_EQ(text(borrowed->keyOfId(id)), text(copied->keyOfId(id)));
      }
  };
  agree("stored");
  // Replaced through another spelling, by either way of filing.
  borrowed->storeByKey(QeString(u"ZETA"), item(10).get());
  copied->storeByKey(QeString(u"ZETA"), item(10).get());
  borrowed->storeByStaticKey(u"ACDBLONGENOUGHCLASSNAME", item(12).get());
  copied->storeByKey(QeString(u"ACDBLONGENOUGHCLASSNAME"), item(12).get());
  if (caseSensitive())
  {
    EXPECT_EQ(borrowed->entryCount(), 8);
  }
  else
  {
    texts[0].assign(texts[0].size(), u'#');
    texts[2].assign(texts[2].size(), u'#');
  }
  agree("replaced, first text gone");
  EXPECT_TRUE(borrowed->renameEntry(4, QeString(u"Renamed")));
  EXPECT_TRUE(copied->renameEntry(4, QeString(u"Renamed")));
  EXPECT_EQ(valueOf(borrowed->removeByKey(QeString(u"stra\u00dfe"))), 3);
  copied->removeByKey(QeString(u"stra\u00dfe"));
  borrowed->removeByKey(QeString(u"acdblongenoughclassname"));
  copied->removeByKey(QeString(u"acdblongenoughclassname"));
  agree("renamed and removed");
}

TEST(RxDictionaryKeys, CaseInsensitiveKeepsFirstSpelling)
{
  QeRxDictionaryPtr d = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
  int32_t id1, id2;
  d->storeByKey(QeString(u"Layer"), item(1).get(), &id1);
  EXPECT_EQ(valueOf(d->storeByKey(QeString(u"LAYER"), item(2).get(), &id2)), 1);
  EXPECT_EQ(id1, id2);
  EXPECT_EQ(d->entryCount(), 1);
  EXPECT_EQ(text(d->keyOfId(id1)), u"Layer");
  EXPECT_EQ(valueOf(d->objectByKey(QeString(u"layer"))), 2);
  EXPECT_EQ(d->idOfKey(QeString(u"layer")), id1);
  // Full case folding: "STRASSE" and "straße" are one key; Greek sigmas too.
  d->storeByKey(QeString(u"stra\u00dfe"), item(3).get());
  EXPECT_EQ(valueOf(d->objectByKey(QeString(u"STRASSE"))), 3);
  d->storeByKey(QeString(u"\u03a3\u0399\u03a3"), item(4).get());
  EXPECT_TRUE(d->containsKey(QeString(u"\u03c3\u03b9\u03c2")));
  EXPECT_EQ(d->entryCount(), 3);
  EXPECT_FALSE(d->keysCaseSensitive());
}

TEST(RxDictionaryKeys, CaseSensitiveSeparatesCase)
{
  QeRxDictionaryPtr d = QeNewRxDictionary(QeDictKeys::kCaseSensitive, QeDictLock::kAlways);
  d->storeByKey(QeString(u"a"), item(1).get());
  d->storeByKey(QeString(u"A"), item(2).get());
  d->storeByKey(QeString(u"B"), item(3).get());
  EXPECT_EQ(d->entryCount(), 3);
  EXPECT_EQ(keysOf(d.get(), kQeDictSorted), (std::vector<std::u16string>{u"A", u"B", u"a"}));
  EXPECT_TRUE(d->keysCaseSensitive());
  EXPECT_TRUE(d->objectByKey(QeString(u"b")).isNull());
}

TEST(RxDictionaryKeys, HoldsReferencesAndReleasesThemAtTheEnd)
{
  QeRxObjectPtr a = item(1);
  {
    QeRxDictionaryPtr d = QeNewRxDictionary(QeDictKeys::kCaseSensitive, QeDictLock::kMultiThread);
    d->storeByKey(QeString(u"a"), a.get());
    d->storeByKey(QeString(u"b"), a.get());
    EXPECT_EQ(a->referenceCount(), 3);
    d->removeByKey(QeString(u"a"));
    EXPECT_EQ(a->referenceCount(), 2);
  }
  EXPECT_EQ(a->referenceCount(), 1);
}

TEST(RxDictionaryLocks, IteratorHoldsTheLockAndTheOwnerMayCallIn)
{
  // Above one thread a lazily locked dictionary creates its section and the
  // holder of an iterator may still call the dictionary (re-entrant).
  QeThreadsCounter& counter = GetThreadsCounter();
  counter.increase();
  {
    QeRxDictionaryPtr d = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kMultiThread);
    d->storeByKey(QeString(u"a"), item(1).get());
    QeRxDictionaryIteratorPtr it = d->makeIterator(0);
    d->storeByKey(QeString(u"b"), item(2).get());
    EXPECT_EQ(d->entryCount(), 2);
  }
  counter.decrease();
  EXPECT_EQ(counter.count(), 1);
}

// The hashed look-up against a plain ordered reference: random stores,
// removals and renames over keys that differ only by case, ASCII and not
// (sharp s against "SS", final sigma, the Kelvin sign folding to "k"), of
// every length up to a few words, and with a unit beyond ASCII after a run
// of ASCII ones; enough of them for the table to grow and to be rebuilt.
// Removals out of the index's order, free and tail ids handed out again:
// the walk in key order shows each live entry once.
TEST_P(RxDictionaryForms, KeyOrderWalkAfterRemovalsAndReusedIds)
{
  QeRxDictionaryPtr d = make();
  for (int i = 0; i < 6; ++i)
    d->storeByKey(QeString(std::u16string(1, static_cast<char16_t>(u'a' + i))), item(i).get());
  EXPECT_EQ(keysOf(d.get(), kQeDictSorted).size(), 6u);
  for (const char16_t* key : {u"c", u"a", u"f", u"e"})
    ASSERT_FALSE(d->removeByKey(QeString(key)).isNull());
  EXPECT_EQ(idsOf(d.get(), kQeDictSorted), (std::vector<int32_t>{1, 3}));
  for (const char16_t* key : {u"g", u"h", u"i"})
    d->storeByKey(QeString(key), item(0).get());
  EXPECT_EQ(keysOf(d.get(), kQeDictSorted), (std::vector<std::u16string>{u"b", u"d", u"g", u"h", u"i"}));
  EXPECT_EQ(idsOf(d.get(), kQeDictSorted), (std::vector<int32_t>{1, 3, 0, 2, 4}));
  d->removeByKey(QeString(u"d"));
  d->removeByKey(QeString(u"g"));
  EXPECT_EQ(idsOf(d.get(), kQeDictReversed), (std::vector<int32_t>{4, 2, 1}));
  EXPECT_EQ(keysOf(d.get(), kQeDictSorted), (std::vector<std::u16string>{u"b", u"h", u"i"}));
}

TEST(RxDictionaryKeys, HashedLookUpAgreesWithTheOrderedReference)
{
  std::vector<std::u16string> pool = {u"Layer",  u"LAYER",         u"layer0",        u"AcDbLine", u"acdbline",
                                      u"ACDBLINE2", u"stra\u00dfe", u"STRASSE",       u"\u03a3\u0399\u03a3",
                                      u"\u03c3\u03b9\u03c2", u"k",  u"\u212a",        u"",         u"z\u00e9",
                                      u"Z\u00c9", u"ABCDEFG\u00e9", u"abcdefg\u00c9", u"abcdefgE", u"ABCD\u212a",
                                      u"abcdk", u"[Z@`z{]", u"[z@`Z{]", u"[Z@`Z{]"};
  const std::u16string letters = u"aBcDeFgHiJkLmNoPqRsTuV";
  for (size_t n = 1; n <= letters.size(); ++n)
  {
    std::u16string key = letters.substr(0, n);
    pool.push_back(key);
    for (char16_t& c : key)
      c = c >= u'a' ? static_cast<char16_t>(c - 32) : static_cast<char16_t>(c + 32);
    pool.push_back(key);
    key.back() = u'#';
    pool.push_back(key);
  }
  for (QeDictKeys keys : {QeDictKeys::kCaseInsensitive, QeDictKeys::kCaseSensitive})
  {
    const bool noCase = keys == QeDictKeys::kCaseInsensitive;
    auto same = [&](const std::u16string& a, const std::u16string& b) {
      return noCase ? QeCompareNoCase(a.c_str(), b.c_str()) == 0 : a == b;
    };
    QeRxDictionaryPtr d = QeNewRxDictionary(keys, QeDictLock::kAlways);
    struct Entry
    {
      std::u16string key;
      int value;
    };
    std::vector<std::pair<int32_t, Entry>> reference; // live entries by id
    auto live = [&](const std::u16string& key) -> const std::pair<int32_t, Entry>* {
      for (const auto& e : reference)
        if (same(e.second.key, key))
          return &e;
      return nullptr;
    };
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int step = 0; step < 4000; ++step)
    {
      const std::u16string& key = pool[next(static_cast<uint32_t>(pool.size()))];
      switch (next(4))
      {
      case 0:
      case 1: {
        int32_t id = -1;
        const auto* before = live(key);
        d->storeByKey(QeString(std::u16string_view(key)), item(step).get(), &id);
        if (before)
        {
          ASSERT_EQ(id, before->first) << step;
          for (auto& e : reference)
            if (e.first == id)
              e.second.value = step;
        }
        else
        {
          reference.push_back({id, Entry{key, step}});
        }
        break;
      }
      case 2: {
        const auto* before = live(key);
        const int removed = valueOf(d->removeByKey(QeString(std::u16string_view(key))));
        ASSERT_EQ(removed, before ? before->second.value : -1) << step;
        if (before)
        {
          const int32_t id = before->first;
          reference.erase(std::find_if(reference.begin(), reference.end(),
                                       [&](const auto& e) { return e.first == id; }));
        }
        break;
      }
      default: {
        // A rename to a key no live entry has, so keys stay unique.
        if (reference.empty() || live(key))
          break;
        auto& e = reference[next(static_cast<uint32_t>(reference.size()))];
        ASSERT_TRUE(d->renameEntry(e.first, QeString(std::u16string_view(key)))) << step;
        e.second.key = key;
        break;
      }
      }
      // Every key of the pool answers as the reference does.
      for (const std::u16string& probe : pool)
      {
        const auto* want = live(probe);
        const QeString q{std::u16string_view(probe)};
        ASSERT_EQ(d->idOfKey(q), want ? want->first : -1) << step;
        ASSERT_EQ(valueOf(d->objectByKey(q)), want ? want->second.value : -1) << step;
      }
    }
    // Walked in key order: the reference sorted by the same order.
    std::vector<std::u16string> sorted;
    for (const auto& e : reference)
      sorted.push_back(e.second.key);
    std::sort(sorted.begin(), sorted.end(), [&](const std::u16string& a, const std::u16string& b) {
      return noCase ? QeCompareNoCase(a.c_str(), b.c_str()) < 0 : a < b;
    });
    EXPECT_EQ(keysOf(d.get(), kQeDictSorted), sorted);
    // Walked in slot order: the ids ascending.
    std::vector<int32_t> ids;
    for (const auto& e : reference)
      ids.push_back(e.first);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(idsOf(d.get(), kQeDictCollated), ids);
    EXPECT_EQ(d->entryCount(), static_cast<int32_t>(reference.size()));
  }
}

// Remembered answers hold only while the dictionary they came from stands as
// it was, and a full store of keys asks the dictionary every time.
TEST(RxClassAnswers, HoldWhileTheDictionaryStandsAndStayBounded)
{
  QeRxDictionaryPtr d = QeNewRxDictionary(QeDictKeys::kCaseSensitive, QeDictLock::kAlways);
  QeRxDictionaryPtr other = QeNewRxDictionary(QeDictKeys::kCaseSensitive, QeDictLock::kAlways);
  char marks[4] = {};
  QeRxClass* const first = reinterpret_cast<QeRxClass*>(&marks[0]);
  QeRxClass* const second = reinterpret_cast<QeRxClass*>(&marks[1]);
  QeRxClassAnswers<int, 2> answers;
  int asked = 0;
  QeRxClass* answer = first;
  auto find = [&](const QeRxDictionary* in, int key) {
    return answers.find(in, key, [&] {
      ++asked;
      return answer;
    });
  };
  EXPECT_EQ(find(d.get(), 1), first);
  answer = second;
  EXPECT_EQ(find(d.get(), 1), first);
  EXPECT_EQ(asked, 1);
  d->storeByKey(QeString(u"k"), item(0).get());
  EXPECT_EQ(find(d.get(), 1), second);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(find(other.get(), 1), second);
  EXPECT_EQ(asked, 3);
  find(other.get(), 2);
  find(other.get(), 3);
  find(other.get(), 3);
  EXPECT_EQ(asked, 6);
}

TEST(RxDictionaryKeys, KeysHashedBeforeAnswerAsOnesHashedHere)
{
  // Lengths around the four-unit lanes, and '@'/'`', which the hash merges.
  const char16_t* const names[] = {u"a", u"Ab", u"ABc", u"Abcd", u"AbcdE", u"Ab@d`fG", u"AbcdEfgh", u"AbcdEfghI",
                                   u"QeDbBlockTableRecord"};
  for (QeDictKeys keys : {QeDictKeys::kCaseInsensitive, QeDictKeys::kCaseSensitive})
  {
    QeRxDictionaryPtr d = QeNewRxDictionary(keys, QeDictLock::kAlways);
    const bool blind = keys == QeDictKeys::kCaseInsensitive;
    int value = 0;
    for (const char16_t* name : names)
    {
      const std::u16string_view view(name);
      const QeRxStaticKey key{name, static_cast<int32_t>(view.size()), qeRxNoCaseAsciiKeyHash(name, view.size())};
      int32_t id = -1;
      d->storeByHashedKey(key, item(++value).get(), &id);
      std::u16string lower(view), upper(view);
      for (char16_t& c : lower)
        c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
      for (char16_t& c : upper)
        c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
      EXPECT_EQ(d->idOfKey(QeString(name)), id) << QeString(name).toUtf8();
      if (blind)
      {
        EXPECT_EQ(d->idOfKey(QeString(lower.c_str())), id) << QeString(name).toUtf8();
        // A store under another spelling replaces the entry.
        int32_t again = -1;
        EXPECT_EQ(valueOf(d->storeByKey(QeString(upper.c_str()), item(value).get(), &again)), value);
        EXPECT_EQ(again, id);
      }
    }
    EXPECT_EQ(d->entryCount(), static_cast<int32_t>(std::size(names)));
    // Alike in hash only: not the same key.
    EXPECT_EQ(d->idOfKey(QeString(u"Ab`d@fG")), -1);
  }
  // A case-sensitive dictionary hashes otherwise: the given hash is not its own.
  QeRxDictionaryPtr d = QeNewRxDictionary(QeDictKeys::kCaseSensitive, QeDictLock::kMultiThread);
  d->storeByHashedKey(QeRxStaticKey{u"Wrong", 5, 12345u}, item(1).get());
  EXPECT_EQ(valueOf(d->objectByKey(QeString(u"Wrong"))), 1);
}
