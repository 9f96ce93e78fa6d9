#pragma once
// The process-wide cache of loaded fonts, keyed by the descriptor's table
// key, with the three built-in SHX fonts that stand in for missing files.

#include <map>
#include <mutex>

#include "fonts/QeFont.h"

class QeShxFont;

class QeFontTable {
public:
  QeFontTable();

  struct Entry {
    QeFontPtr font;
    QeString path;
  };
  bool lookup(const QeString& key, Entry& out) const;
  // An existing key keeps its entry.
  void add(const QeString& key, QeFont* font, const QeString& path);

  QeFontPtr defaultTextFont() const;
  QeFontPtr defaultGdtFont() const;
  QeFontPtr defaultShapeFont() const;

  // An SHX font for a path ending in ".shx", otherwise a TrueType font
  // (none when no face of its family is installed).
  QeFontPtr createFont(const QeString& path);
  QeFontPtr createShxFont(const QeString& path);
  QeFontPtr createTrueTypeFont(const QeFontDescriptor& descriptor, const QeString& path);

  std::recursive_mutex& lock() const { return m_lock; }

private:
  mutable std::recursive_mutex m_lock;
  // Built on first use: most runs draw no text.
  mutable QeFontPtr m_text, m_gdt, m_shape;
  std::map<std::u16string, Entry> m_entries;
};

// The table made at start-up; null before and after.
QeFontTable* qefontTable();
void qefontCreateTable();
void qefontReleaseTable();

// The shape file behind the built-in text font (also the gdt font's).
std::vector<std::uint8_t> qefontBuiltInShapeFile();
