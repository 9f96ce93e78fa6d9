/*
 * Remembers measured text extents so that the same text in the same style need not be measured
 * again. A key gathers the style values, text and option with a hash computed once; a bounded
 * cache finds entries by key and drops the least recently used. Lookups and stores choose a cache
 * by calling thread: the single one while fewer than two threads are counted, the thread's own if
 * it was registered, otherwise a shared one under a lock. The set of caches is made on first use
 * and stays until it is destroyed.
 */
#include "graphics/gi/QeGiTextExtentsCache.h"

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/QeThreads.h"

namespace {

constexpr std::uint32_t kM = 1000003u;

// The first eight characters, so that long strings hash as cheaply as short.
std::uint32_t hash8(std::u16string_view s) {
  std::uint32_t h = 0;
  const std::size_t n = s.size() < 8 ? s.size() : 8;
  for (std::size_t i = 0; i < n; ++i) h = static_cast<std::uint32_t>(s[i]) ^ (h * kM);
  // The length separates strings with equal beginnings but different lengths. Nine-character
  // strings differing only in the last character still hash alike, and the full comparison has to
  // tell them apart.
  return static_cast<std::uint32_t>(s.size()) ^ h;
}

// Lies just above the nine bits that TextExtentsStyleKey keeps (0x1FF), so the full key adds it
// separately.
constexpr std::uint16_t kStrikeThrough = 0x200;

int compareStrings(const QeString& a, const QeString& b) { return a.view().compare(b.view()); }

}  // namespace

TextExtentsStyleKey::TextExtentsStyleKey(const QeGiTextStyle& style, std::int32_t option)
    : textSize(style.textSize),
      widthFactor(style.widthFactor),
      obliquingAngle(style.obliquingAngle),
      tracking(style.tracking),
      option(option),
      flags(static_cast<std::uint16_t>(style.styleFlags & 0x1FFu)) {}

// m_styleBits is computed from m_style.flags, so m_style must stay declared before it in the
// class; members are initialised in declaration order. A negative length means text that ends at
// its NUL, and null text gives an empty one.
QeGiTextExtentsKey::QeGiTextExtentsKey(const QeGiTextStyle& style, const char16_t* text, int length,
                                       std::uint32_t flags)
    : m_leading(style.packedDescription),
      m_fontName(style.fileName),
      m_bigFontName(style.bigFontFileName),
      m_typeFace(style.typeface),
      m_trailing(style.styleName),
      m_style(style, static_cast<std::int32_t>(flags)),
      m_styleBits(m_style.flags | (style.styleFlags & kStrikeThrough)) {
  if (text) {
    // The walk stops at a NUL within the length; so does the key.
    std::size_t n = 0;
    while ((length < 0 || n < static_cast<std::size_t>(length)) && text[n]) ++n;
    m_text.assign(text, n);
  }
  // The numeric block as 32-bit words: size (two), then the other three
  // doubles and the caller's option.
  const double numbers[4] = {m_style.textSize, m_style.widthFactor, m_style.obliquingAngle, m_style.tracking};
  // Four doubles make eight words and the option the ninth. The bit patterns are hashed, so 0.0
  // and -0.0 give different words.
  std::uint32_t words[9];
  std::memcpy(words, numbers, sizeof numbers);
  words[8] = static_cast<std::uint32_t>(m_style.option);
  std::uint32_t b = (words[0] * kM) ^ words[1];
  b *= kM;
  for (int i = 2; i < 9; ++i) {
    b ^= words[i];
    b *= kM;
  }
  // Typeface and style name are not part of the hash; keys differing only in those collide and are
  // separated by comparison.
  m_hash = m_styleBits ^ hash8(m_bigFontName.view()) ^ hash8(m_text) ^ hash8(m_fontName.view()) ^ b ^ m_leading ^
           0x28u;
}

// Orders by hash first, which settles most cases without touching a string. The order is
// consistent but says nothing about alphabet or size.
bool QeGiTextExtentsKey::less(const QeGiTextExtentsKey& o) const {
  if (m_hash != o.m_hash) return m_hash < o.m_hash;
  if (m_leading != o.m_leading) return m_leading < o.m_leading;
  if (int c = m_text.compare(o.m_text)) return c < 0;
  if (int c = compareStrings(m_typeFace, o.m_typeFace)) return c < 0;
  if (int c = compareStrings(m_trailing, o.m_trailing)) return c < 0;
  if (int c = compareStrings(m_fontName, o.m_fontName)) return c < 0;
  if (int c = compareStrings(m_bigFontName, o.m_bigFontName)) return c < 0;
  // The numbers, option and style bits as bytes.
  auto bytesOf = [](const QeGiTextExtentsKey& k, unsigned char (&out)[4 * sizeof(double) + 8]) {
    const double numbers[4] = {k.m_style.textSize, k.m_style.widthFactor, k.m_style.obliquingAngle,
                               k.m_style.tracking};
    std::memcpy(out, numbers, sizeof numbers);
    std::memcpy(out + sizeof numbers, &k.m_style.option, 4);
    std::memcpy(out + sizeof numbers + 4, &k.m_styleBits, 4);
  };
  unsigned char a[4 * sizeof(double) + 8], b[4 * sizeof(double) + 8];
  bytesOf(*this, a);
  bytesOf(o, b);
  // Comparing bytes gives even a NaN a fixed place, which a numeric < would not.
  return std::memcmp(a, b, sizeof a) < 0;
}

// ---------------------------------------------------------------------------

namespace {
struct KeyHash {
  std::size_t operator()(const QeGiTextExtentsKey& k) const { return k.hash(); }
};
}  // namespace

// The list owns the entries in order of use and the map points into it. List iterators stay valid
// when nodes move, so reordering never touches the map.
struct QeGiTextExtentsLru::Impl {
  using Entry = std::pair<QeGiTextExtentsKey, QeGiTextExtentsValue>;
  std::list<Entry> order;  // most recent first
  std::unordered_map<QeGiTextExtentsKey, std::list<Entry>::iterator, KeyHash> map;
};

// The table is made with the first entry: a cache made at start-up and
// never used costs no allocation.
QeGiTextExtentsLru::QeGiTextExtentsLru(std::size_t capacity) : m_impl(nullptr), m_capacity(capacity) {}
QeGiTextExtentsLru::~QeGiTextExtentsLru() { delete m_impl; }

// A hit also moves the entry to the front, so even a lookup changes the cache and needs exclusive
// access.
bool QeGiTextExtentsLru::find(const QeGiTextExtentsKey& key, QeGiTextExtentsValue& value) {
  if (!m_impl) return false;
  auto it = m_impl->map.find(key);
  if (it == m_impl->map.end()) return false;
  m_impl->order.splice(m_impl->order.begin(), m_impl->order, it->second);
  value = it->second->second;
  return true;
}

// Leaves the order of use as it is, unlike find.
bool QeGiTextExtentsLru::contains(const QeGiTextExtentsKey& key) const {
  return m_impl && m_impl->map.count(key) != 0;
}
std::size_t QeGiTextExtentsLru::size() const { return m_impl ? m_impl->map.size() : 0; }

void QeGiTextExtentsLru::insert(const QeGiTextExtentsKey& key, const QeGiTextExtentsValue& value) {
  if (!m_impl) m_impl = new Impl;
  auto it = m_impl->map.find(key);
  if (it != m_impl->map.end()) {
    it->second->second = value;
    m_impl->order.splice(m_impl->order.begin(), m_impl->order, it->second);
    return;
  }
  m_impl->order.emplace_front(key, value);
  m_impl->map.emplace(key, m_impl->order.begin());
  // With capacity 2, storing A and B, finding A and then storing C drops B. The map entry goes
  // first because its key is read from the list node.
  while (m_impl->map.size() > m_capacity) {
    m_impl->map.erase(m_impl->order.back().first);
    m_impl->order.pop_back();
  }
}

// ---------------------------------------------------------------------------

namespace {

constexpr std::size_t kCacheCapacity = 2000;
constexpr std::size_t kFallbackCapacity = 1000;

struct Caches {
  std::mutex mapLock;
  // Decreasing thread id.
  std::vector<std::pair<std::uint32_t, QeGiTextExtentsLru*>> threads;
  std::vector<QeGiTextExtentsLru*> spares;
  QeGiTextExtentsLru single{kCacheCapacity};
  std::mutex fallbackLock;
  QeGiTextExtentsLru fallback{kFallbackCapacity};

  ~Caches() {
    auto drop = [&](QeGiTextExtentsLru* c) {
      // The single cache is a member of this struct yet may sit in either list, so it must not be
      // deleted.
      if (c != &single) delete c;
    };
    for (auto& t : threads) drop(t.second);
    for (auto* c : spares) drop(c);
  }

  QeGiTextExtentsLru* ofThread(std::uint32_t id) {
    std::lock_guard<std::mutex> guard(mapLock);
    for (auto& t : threads) {
      // Ids descend, so the first one not above the wanted id decides: among 9, 5, 2 a search for
      // 6 stops at 5 and gives null.
      if (t.first > id) continue;
      return t.first == id ? t.second : nullptr;
    }
    return nullptr;
  }
};

std::mutex& cachesLock() {
  static std::mutex lock;
  return lock;
}
// Constant-initialised: a stop that finds no cache made must not register
// an exit handler then (on a heap a load has fragmented, libc's allocation
// for it cost more than the whole stop).
std::unique_ptr<Caches> g_textExtentsCaches;
std::unique_ptr<Caches>& cachesSlot() { return g_textExtentsCaches; }

Caches& caches() {
  std::lock_guard<std::mutex> guard(cachesLock());
  auto& slot = cachesSlot();
  if (!slot) slot.reset(new Caches);
  // The reference is used after the lock is released, so the caches may be destroyed only when no
  // thread is using them.
  return *slot;
}

// Runs fn on the caller's cache, under the fallback lock when it is the
// shared one.
template <typename Fn>
auto withCacheOfCaller(Fn fn) {
  Caches& c = caches();
  if (GetThreadsCounter().count() < 2) return fn(c.single, false);
  // No lock is held while this runs, since a registered cache serves just its own thread.
  if (QeGiTextExtentsLru* own = c.ofThread(QeCurrentThreadId())) return fn(*own, false);
  std::lock_guard<std::mutex> guard(c.fallbackLock);
  return fn(c.fallback, true);
}

}  // namespace

bool textExtentsCacheFind(const QeGiTextExtentsKey& key, QeGiTextExtentsValue& value) {
  return withCacheOfCaller([&](QeGiTextExtentsLru& cache, bool) { return cache.find(key, value); });
}

void textExtentsCacheStore(const QeGiTextExtentsKey& key, const QeGiTextExtentsValue& value) {
  withCacheOfCaller([&](QeGiTextExtentsLru& cache, bool shared) {
    // Another thread may have stored it in the shared cache meanwhile.
    if (shared && cache.contains(key)) return 0;
    cache.insert(key, value);
    return 0;
  });
}

void textExtentsCacheThreadsStarted(std::uint32_t count, const std::uint32_t* ids) {
  if (!ids) return;
  Caches& c = caches();
  std::lock_guard<std::mutex> guard(c.mapLock);
  // Offers the single cache to the first registered thread, so entries gathered so far remain
  // useful. Afterwards it is in one of the two lists, so it is not added twice.
  if (c.threads.empty() && c.spares.empty()) c.spares.push_back(&c.single);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto at = c.threads.begin();
    while (at != c.threads.end() && at->first > ids[i]) ++at;
    // An id already registered keeps its cache.
    if (at != c.threads.end() && at->first == ids[i]) continue;
    QeGiTextExtentsLru* cache;
    if (!c.spares.empty()) {
      cache = c.spares.back();
      c.spares.pop_back();
    } else {
      cache = new QeGiTextExtentsLru(kCacheCapacity);
    }
    c.threads.insert(at, {ids[i], cache});
  }
}

void textExtentsCacheThreadsEnded(std::uint32_t count, const std::uint32_t* ids) {
  if (!ids) return;
  Caches& c = caches();
  std::lock_guard<std::mutex> guard(c.mapLock);
  for (std::uint32_t i = 0; i < count; ++i)
    for (auto it = c.threads.begin(); it != c.threads.end(); ++it)
      if (it->first == ids[i]) {
        // Kept with its contents, ready for the next thread that starts.
        c.spares.push_back(it->second);
        c.threads.erase(it);
        // The erase has invalidated the iterator, so the loop must end here.
        break;
      }
}

void textExtentsCacheCreate() { caches(); }

bool textExtentsCacheExists() {
  std::lock_guard<std::mutex> guard(cachesLock());
  // Looks without creating, unlike caches().
  return cachesSlot() != nullptr;
}

void textExtentsCacheDestroy() {
  std::lock_guard<std::mutex> guard(cachesLock());
  // A later lookup or store starts again with empty caches.
  cachesSlot().reset();
}

// Creates the caches if there are none; null for a thread that is not registered.
const QeGiTextExtentsLru* textExtentsCacheOfThread(std::uint32_t id) { return caches().ofThread(id); }
const QeGiTextExtentsLru* textExtentsCacheSingle() { return &caches().single; }
