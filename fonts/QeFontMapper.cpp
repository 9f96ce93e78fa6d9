/*
 * Answers which font file to use instead of a requested one, from one process-wide map guarded by
 * a mutex. The map's bytes come from loadFontMapFromBytes or, when a substitution finds nothing
 * loaded, from the file the host names. loadMap turns them into upper-cased keys, lookup reads a
 * single entry and mapFont follows entries from name to name. QeFontMapper takes no lock itself,
 * so the free functions hold it around each use.
 */
#include "fonts/QeFontMapper.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "fonts/QeFontHost.h"

namespace {

constexpr std::size_t kMaxDepth = 16;

std::mutex& mapLock() {
  static std::mutex lock;
  return lock;
}
// At namespace scope: a function's static made on first use registers its
// destructor then, and the engine's stop would be the first to ask.
std::unique_ptr<QeFontMapper> g_mapper;
std::unique_ptr<QeFontMapper>& mapper() { return g_mapper; }

QeString upper(const QeString& s) {
  QeString u = s;
  u.toUpperInPlace();
  return u;
}

bool endsWithNoCase(const QeString& s, const char16_t* tail) {
  QeString t(tail);
  return s.length() >= t.length() && QeEqualNoCase(s.right(t.length()).c_str(), t.c_str());
}

}  // namespace

// Adds to what is already loaded: a second call leaves the values of existing keys alone. Even
// empty content marks the map as loaded.
void QeFontMapper::loadMap(const std::vector<std::uint8_t>& bytes) {
  QeString key, value;
  bool semicolon = false;
  auto store = [&] {
    std::u16string k(upper(key).view());
    m_map.emplace(k, value);  // the first value of a key stays
  };
  for (std::uint8_t b : bytes) {
    if (b == '\n' || b == '\r') {
      // CR LF stores a line once, since the CR has already reset semicolon when the LF arrives.
      if (semicolon) store();
      key = QeString();
      value = QeString();
      semicolon = false;
    } else if (b == ';') {
      semicolon = true;  // later semicolons are dropped
    } else {
      (semicolon ? value : key) += static_cast<char16_t>(b);
    }
  }
  if (semicolon && !key.isEmpty() && !value.isEmpty()) store();
  m_loaded = true;
}

QeString QeFontMapper::lookup(const QeString& name) const {
  if (!m_loaded) return QeString();
  auto it = m_map.find(std::u16string(upper(name).view()));
  return it == m_map.end() ? QeString() : it->second;
}

QeString QeFontMapper::mapFont(const QeString& name) const {
  std::vector<QeString> visited;
  return mapFont(name, visited);
}

QeString QeFontMapper::mapFont(const QeString& name, std::vector<QeString>& visited) const {
  if (!m_loaded) return QeString();
  QeString k = upper(name);
  for (const QeString& seen : visited)
    if (seen == k) return QeString();
  if (visited.size() >= kMaxDepth) return QeString();
  visited.push_back(k);
  // A dead end, a repeated name or too deep a chain comes back empty, and the name already in hand
  // is used. With only "txt;romans.shx" in the map, TXT leads to romans.shx, whose own search is
  // empty, so romans.shx is the answer.
  auto deeper = [&](const QeString& next, const QeString& fallback) {
    QeString r = mapFont(next, visited);
    return r.isEmpty() ? fallback : r;
  };
  auto it = m_map.find(std::u16string(k.view()));
  if (it != m_map.end()) {
    const QeString& v = it->second;
    if (v.find(u'.') < 0) return deeper(v + QeString(u".SHX"), v);
    if (endsWithNoCase(v, u".TTF")) return v;
    if (endsWithNoCase(v, u".SHX")) return deeper(v, v);
    return v;
  }
  int slash = std::max(k.findLast(u'\\'), k.findLast(u'/'));
  if (slash >= 0) {
    k = k.mid(slash + 1);
    QeString r = mapFont(k, visited);
    if (!r.isEmpty()) return r;
  }
  if (k.find(u'.') < 0) return mapFont(k + QeString(u".SHX"), visited);
  // Last try, an entry keyed without extension: TXT_.SHX is looked up as TXT.
  QeString base = k.left(k.find(u'.'));
  while (!base.isEmpty() && base.right(1) == QeString(u"_")) base = base.left(base.length() - 1);
  QeString w = lookup(base);
  if (w.isEmpty()) return QeString();
  QeString wu = upper(w);
  if (wu != k) {
    QeString r = mapFont(wu, visited);
    if (!r.isEmpty()) return r;
  }
  return w;
}

void loadFontMapFromBytes(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard<std::mutex> guard(mapLock());
  if (!mapper()) mapper() = std::make_unique<QeFontMapper>();
  mapper()->loadMap(bytes);
}

QeString substituteFontByMap(const QeString& fontName, QeFontHost& host, bool full) {
  std::lock_guard<std::mutex> guard(mapLock());
  // The host is called with the lock held and the mutex is not recursive, so fontMapFileName must
  // not come back into these functions. Without a readable file the map stays unloaded and the
  // next call asks again.
  if (!mapper() || !mapper()->isLoaded()) {
    QeString path = host.fontMapFileName();
    if (!path.isEmpty()) {
      std::ifstream in(path.toUtf8(), std::ios::binary);
      if (in) {
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!mapper()) mapper() = std::make_unique<QeFontMapper>();
        mapper()->loadMap(bytes);
      }
    }
  }
  if (!mapper() || !mapper()->isLoaded()) return QeString();
  // Without full, one exact entry is read and not followed further.
  return full ? mapper()->mapFont(fontName) : mapper()->lookup(fontName);
}

void qefontReleaseFontMapper() {
  std::lock_guard<std::mutex> guard(mapLock());
  mapper().reset();
}
