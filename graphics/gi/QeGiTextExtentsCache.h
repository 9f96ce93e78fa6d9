#pragma once
// Measured text extents kept per process: the corners and end position of
// a text, keyed by the text, its style and the caller's flags. Each drawing
// thread that was announced has a cache of its own; other threads share a
// locked one; while one thread runs a single cache is used without a lock.

#include <cstdint>
#include <string>

#include "geometry/QeGePoint3d.h"
#include "graphics/gi/QeGiTextStyle.h"

// The style part of a key: the style's size, width factor, obliquing and
// tracking, the caller's option as given, and bits 0x01 to 0x100 of the
// style's flag word in their own places.
struct TextExtentsStyleKey {
  TextExtentsStyleKey() = default;
  TextExtentsStyleKey(const QeGiTextStyle& style, std::int32_t option);
  double textSize = 0.0;
  double widthFactor = 0.0;
  double obliquingAngle = 0.0;
  double tracking = 0.0;
  std::int32_t option = 0;
  std::uint16_t flags = 0;
};

// What the cache keeps of a measured text.
struct TextExtentsValue {
  TextExtentsValue() = default;
  TextExtentsValue(const QeGePoint3d& minimum, const QeGePoint3d& maximum, const QeGePoint3d& endPoint)
      : minimum(minimum), maximum(maximum), endPoint(endPoint) {}
  QeGePoint3d minimum;
  QeGePoint3d maximum;
  QeGePoint3d endPoint;
};
using QeGiTextExtentsValue = TextExtentsValue;

class QeGiTextExtentsKey {
public:
  QeGiTextExtentsKey() = default;
  // length -1: up to the NUL.
  QeGiTextExtentsKey(const QeGiTextStyle& style, const char16_t* text, int length, std::uint32_t flags);

  std::uint32_t hash() const { return m_hash; }
  const std::u16string& text() const { return m_text; }
  // Hash first, then the strings, then the numbers as bytes.
  bool less(const QeGiTextExtentsKey& other) const;
  bool operator==(const QeGiTextExtentsKey& other) const { return !less(other) && !other.less(*this); }

private:
  std::uint32_t m_hash = 0;
  std::uint32_t m_leading = 0;
  QeString m_fontName, m_bigFontName, m_typeFace, m_trailing;
  std::u16string m_text;
  TextExtentsStyleKey m_style;
  // The style part's flags and strike-through (0x200), which reaches the
  // extents as the other decorations do: texts that differ in it are
  // measured apart.
  std::uint32_t m_styleBits = 0;
};

// One least-recently-used cache.
class QeGiTextExtentsLru {
public:
  explicit QeGiTextExtentsLru(std::size_t capacity);
  ~QeGiTextExtentsLru();
  QeGiTextExtentsLru(const QeGiTextExtentsLru&) = delete;
  QeGiTextExtentsLru& operator=(const QeGiTextExtentsLru&) = delete;

  bool find(const QeGiTextExtentsKey& key, QeGiTextExtentsValue& value);
  void insert(const QeGiTextExtentsKey& key, const QeGiTextExtentsValue& value);
  bool contains(const QeGiTextExtentsKey& key) const;
  std::size_t size() const;
  std::size_t capacity() const { return m_capacity; }

private:
  struct Impl;
  Impl* m_impl;
  std::size_t m_capacity;
};

bool textExtentsCacheFind(const QeGiTextExtentsKey& key, QeGiTextExtentsValue& value);
void textExtentsCacheStore(const QeGiTextExtentsKey& key, const QeGiTextExtentsValue& value);
// Drawing threads announced and gone: caches are handed out and recycled.
void textExtentsCacheThreadsStarted(std::uint32_t count, const std::uint32_t* threadIds);
void textExtentsCacheThreadsEnded(std::uint32_t count, const std::uint32_t* threadIds);
void textExtentsCacheCreate();
void textExtentsCacheDestroy();
bool textExtentsCacheExists();
// The cache the thread uses: its own, the single one or null for the shared
// fallback (what the tests look at).
const QeGiTextExtentsLru* textExtentsCacheOfThread(std::uint32_t threadId);
const QeGiTextExtentsLru* textExtentsCacheSingle();
