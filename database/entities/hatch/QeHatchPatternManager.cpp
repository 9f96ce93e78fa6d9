/*
 * Turns pattern text or built-in pattern blocks into line families and serves them by name from a
 * cache. A lookup builds a key from the name and, for type 1, a measurement suffix; on a miss the
 * file is located, decoded by its byte-order mark, split into definitions and cached. Standard
 * files that cannot be located are replaced by the built-in sets. Clearing the cache must also
 * reset the loaded flags, or the standard patterns would stay missing. The class has to be
 * registered before a manager can be made.
 */
#include "database/entities/hatch/QeHatchPatternManager.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/entities/hatch/QeHatchPatternTables.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeSanitizedDouble.h"
#include "kernel/QeStreamBuf.h"

namespace {

// ---------------------------------------------------------------------------
// Pattern file text

class PatternFileReader {
public:
  // Keeps a view and no copy, so the text must outlive the reader.
  explicit PatternFileReader(std::u16string_view text) : m_text(text) {}

  // Cut at the comment; lines without "," or "*" carry nothing.
  bool nextLine(std::u16string& line) {
    // A header that ended a run of number lines is handed out again here, so that the next
    // readHeader() sees it.
    if (m_hasPushed) {
      m_hasPushed = false;
      line = std::move(m_pushed);
      return true;
    }
    std::u16string raw;
    while (readLine(raw)) {
      // A line that starts with a semicolon becomes empty and is skipped below.
      const std::size_t semicolon = raw.find(u';');
      if (semicolon != std::u16string::npos) raw.resize(semicolon);
      if (raw.empty() || raw.find_first_of(u",*") == std::u16string::npos) continue;
      line = std::move(raw);
      return true;
    }
    return false;
  }

  // "*ANSI31, ANSI Iron" gives "ANSI31": the star and everything from the first comma on are
  // dropped. A line that is not a header is used up and gives false, which ends the caller's loop.
  bool readHeader(QeString& name) {
    std::u16string line;
    if (!nextLine(line)) return false;
    const std::size_t comma = line.find(u',');
    if (comma != std::u16string::npos) line.resize(comma);
    if (line.empty() || line[0] != u'*') return false;
    name = QeString(line.c_str() + 1, static_cast<int>(line.size() - 1));
    return true;
  }

  // False means the definition is over, at the end of the text or at the next header. True says
  // nothing about how many numbers were read; the caller checks that.
  bool readNumbers(std::vector<double>& numbers) {
    numbers.clear();
    std::u16string line;
    if (!nextLine(line)) return false;
    // The header belongs to the next definition. It is pushed back because reading it has already
    // moved the position past it.
    if (!line.empty() && line[0] == u'*') {
      m_pushed = std::move(line);
      m_hasPushed = true;
      return false;
    }
    std::size_t at = 0;
    for (;;) {
      const std::size_t comma = line.find(u',', at);
      const std::u16string_view field(line.data() + at, (comma == std::u16string::npos ? line.size() : comma) - at);
      double value = 0.0;
      // The first field without a number ends the line, so a trailing comma is harmless and
      // "0,0,x,1" gives two numbers.
      if (!readNumber(field, value)) break;
      numbers.push_back(value);
      if (comma == std::u16string::npos) break;
      at = comma + 1;
    }
    return true;
  }

private:
  bool readLine(std::u16string& line) {
    if (m_at >= m_text.size()) return false;
    std::size_t end = m_at;
    while (end < m_text.size() && m_text[end] != u'\r' && m_text[end] != u'\n') ++end;
    line.assign(m_text.substr(m_at, end - m_at));
    m_at = end;
    if (m_at < m_text.size()) ++m_at;
    // Takes the second character of a CR LF pair. Of two LF in a row it takes both, which loses
    // just an empty line that nextLine() would skip anyway.
    if (m_at < m_text.size() && (m_text[m_at] == u'\r' || m_text[m_at] == u'\n')) ++m_at;
    return true;
  }

  // A decimal number at the start of the field; the rest is ignored.
  static bool readNumber(std::u16string_view field, double& value) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == u' ' || field[i] == u'\t')) ++i;
    std::string text;
    if (i < field.size() && (field[i] == u'+' || field[i] == u'-')) text += static_cast<char>(field[i++]);
    const std::u16string_view rest = field.substr(i);
    // The word is matched in this exact case; a minus sign read before it gives negative infinity.
    if (rest.substr(0, 8) == u"Infinity") {
      value = text == "-" ? -INFINITY : INFINITY;
      return true;
    }
    bool digits = false;
    while (i < field.size() && field[i] >= u'0' && field[i] <= u'9') text += static_cast<char>(field[i++]), digits = true;
    if (i < field.size() && field[i] == u'.') {
      text += '.';
      ++i;
      while (i < field.size() && field[i] >= u'0' && field[i] <= u'9')
        text += static_cast<char>(field[i++]), digits = true;
    }
    // A lone sign or point is no number.
    if (!digits) return false;
    if (i < field.size() && (field[i] == u'e' || field[i] == u'E')) {
      std::size_t j = i + 1;
      std::string exponent = "e";
      if (j < field.size() && (field[j] == u'+' || field[j] == u'-')) exponent += static_cast<char>(field[j++]);
      bool expDigits = false;
      while (j < field.size() && field[j] >= u'0' && field[j] <= u'9')
        exponent += static_cast<char>(field[j++]), expDigits = true;
      // An exponent counts only with digits: "2e" and "2e+" both read as 2.
      if (expDigits) text += exponent;
    }
    value = std::strtod(text.c_str(), nullptr);
    return true;
  }

  std::u16string_view m_text;
  std::size_t m_at = 0;
  // One line of look-ahead, valid while m_hasPushed is set.
  std::u16string m_pushed;
  bool m_hasPushed = false;
};

// "*" any run, "?" one character; otherwise characters alike in any case.
bool matchesNoCase(std::u16string_view name, std::u16string_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == u'*') {
    // Tries the star against each run length from nothing to the whole rest, so "AR*" matches "ar"
    // as well as "AR-B816".
    for (std::size_t skip = 0; skip <= name.size(); ++skip)
      if (matchesNoCase(name.substr(skip), pattern.substr(1))) return true;
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != u'?' && QeCompareNoCase(name.substr(0, 1), pattern.substr(0, 1)) != 0) return false;
  return matchesNoCase(name.substr(1), pattern.substr(1));
}

// Compares the case exactly, which fits the suffixes as findPattern() and addPattern() append
// them.
bool endsWith(const QeString& text, std::u16string_view suffix) {
  const std::u16string_view t(text.c_str(), text.length());
  return t.size() >= suffix.size() && t.substr(t.size() - suffix.size()) == suffix;
}

QeRxObjectPtr newManagerObject();

// Cache keys are the pattern name plus "_eng" or "_iso" for type 1 and the bare name for other
// types, so the English and metric forms of one name live side by side.
class QeHatchPatternManagerImpl : public QeHatchPatternManager {
public:
  // The host is kept as a plain pointer and not owned. While it is null, files are opened by their
  // bare names.
  void setHostServices(QeDbHostAppServices* host) override { m_host = host; }

  int findPattern(int type, const QeString& name, int measurement, QeHatchPattern& lines) override {
    if (type == 0) return eQeInvalidInput;
    QeString file;
    QeString suffix;
    if (type == 1) {
      const bool english = measurement == 0;
      file = english ? u"acad.pat" : u"acadiso.pat";
      suffix = english ? u"_eng" : u"_iso";
      bool& loaded = english ? m_englishLoaded : m_isoLoaded;
      if (!loaded) {
        // Set before loading, so a file that is missing, unusable or raises an error is tried once
        // and not again until clearCache(). The load result is ignored because the search below
        // decides.
        loaded = true;
        loadPatternFile(file, QeString(u"*"), suffix);
      }
    } else if (type == 2) {
      file = name + QeString(u".pat");
    }
    // For example "ANSI31" of type 1 with measurement 0 is looked up as "ANSI31_eng".
    const QeString key = name + suffix;
    if (auto found = m_cache.find(key); found != m_cache.end()) {
      lines = found->second;
      return 0;
    }
    // The whole standard file has been loaded by now, so a miss is final.
    if (type == 1) return eQeBadHatchPatternName;
    // The name serves as the wildcard too, so just the matching definitions of the file are
    // cached.
    if (const int result = loadPatternFile(file, name, QeString()); result != 0) return result;
    // Searched again by the exact key, because a name holding "*" or "?" may have matched
    // definitions of other names.
    if (auto found = m_cache.find(key); found != m_cache.end()) {
      lines = found->second;
      return 0;
    }
    return eQeBadHatchPatternName;
  }

  void addPattern(int type, const QeString& name, const QeHatchPattern& lines, int measurement) override {
    if (type == 0) throw QeError(eQeInvalidInput);
    QeString suffix;
    if (type == 1) suffix = measurement == 0 ? u"_eng" : u"_iso";
    // The suffix must be chosen as in findPattern(), or the entry would not be found. An entry
    // added before the standard file is loaded wins over the file's pattern of the same name.
    m_cache.emplace(name + suffix, lines);
  }

  int listPatternNames(int type, int measurement, std::vector<QeString>& names) override {
    names.clear();
    if (type == 0) return eQeInvalidInput;
    std::u16string_view suffix;
    if (type == 1) {
      suffix = measurement == 0 ? u"_eng" : u"_iso";
      // Listing loads nothing: until a type 1 lookup has tried the file of this measurement, the
      // list is empty and the result still 0.
      if (!(measurement == 0 ? m_englishLoaded : m_isoLoaded)) return 0;
    }
    for (const auto& [key, pattern] : m_cache) {
      if (!suffix.empty()) {
        // "ANSI31_eng" has ten characters, so the first six are the name.
        if (endsWith(key, suffix)) names.push_back(key.left(static_cast<int>(key.length() - suffix.size())));
      } else if (!endsWith(key, u"_eng") && !endsWith(key, u"_iso")) {
        names.push_back(key);
      }
    }
    return 0;
  }

  // Drops patterns given through addPattern() as well; those do not come back with the next load.
  void clearCache() override {
    m_cache.clear();
    m_englishLoaded = false;
    m_isoLoaded = false;
  }

private:
  // Returns 0 when at least one definition matched the wildcard, even if the cache already held
  // its key.
  int loadPatternFile(const QeString& fileName, const QeString& wildcard, const QeString& suffix) {
    const QeString path = m_host ? m_host->locateFile(fileName, nullptr, QeFindFileHint::PatternFile) : fileName;
    if (path.isEmpty()) {
      if (fileName == QeString(u"acad.pat")) return loadBuiltInPatterns(false, wildcard, suffix);
      if (fileName == QeString(u"acadiso.pat")) return loadBuiltInPatterns(true, wildcard, suffix);
      return eQeFileNotFound;
    }
    constexpr unsigned int kReadAccess = 0x80000000u;
    constexpr int kShareDenyNone = 64;
    constexpr int kOpenExisting = 3;
    QeRxObjectPtr opened = GetSystemServices()->openStream(path, kReadAccess, kShareDenyNone, kOpenExisting);
    QeStreamBufPtr stream = QeStreamBufPtr::cast(opened.get());
    if (stream.isNull()) throw QeError(eQeCantOpenFile);
    const std::uint64_t size = stream->length();
    // A pattern file is text of a few hundred kilobytes; a huge file is not one.
    if (size > (64u << 20)) return eQeBadHatchPatternName;
    // The limit above, 64 MiB, is checked before this buffer is allocated.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    stream->rewind();
    if (!bytes.empty()) stream->readBytes(bytes.data(), bytes.size());
    const std::u16string text = qeDecodePatternBytes(bytes);
    int result = eQeBadHatchPatternName;
    const std::u16string_view pattern(wildcard.c_str(), wildcard.length());
    for (QePatternDefinition& definition : qeReadPatternText(text)) {
      if (!matchesNoCase(std::u16string_view(definition.name.c_str(), definition.name.length()), pattern)) continue;
      // emplace keeps an entry that is already there, so the first of several definitions with one
      // name stays.
      m_cache.emplace(definition.name + suffix, std::move(definition.lines));
      result = 0;
    }
    return result;
  }

  // Without the standard files: the sets the program holds itself, read
  // as their stored layout says.
  int loadBuiltInPatterns(bool iso, const QeString& wildcard, const QeString& suffix) {
    const std::vector<unsigned char>& block = qeBuiltInPatternBlock(iso);
    // Eight bytes are the least a block can have: the length and the definition count.
    if (block.size() < 8) return eQeBadHatchPatternName;
    std::int32_t length = 0;
    std::memcpy(&length, block.data(), sizeof length);
    // The stated length has to cover the count and must not reach past the block, since the stream
    // reads straight from the block's memory.
    if (length < 4 || static_cast<std::size_t>(length) > block.size() - 4) return eQeBadHatchPatternName;
    QeFlatMemStreamPtr stream =
        QeFlatMemStream::createNew(const_cast<unsigned char*>(block.data() + 4), static_cast<std::uint64_t>(length));
    auto int32 = [&] {
      unsigned char b[4];
      stream->readBytes(b, 4);
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                       static_cast<std::uint32_t>(b[2]) << 16 |
                                       static_cast<std::uint32_t>(b[3]) << 24);
    };
    const std::int32_t count = int32();
    if (count <= 0) return eQeBadHatchPatternName;
    const std::u16string_view pattern(wildcard.c_str(), wildcard.length());
    int result = eQeBadHatchPatternName;
    for (std::int32_t d = 0; d < count; ++d) {
      std::string name(stream->readByte(), '\0');
      if (!name.empty()) stream->readBytes(name.data(), name.size());
      // A negative count is taken as zero, here and for the dashes.
      QeHatchPattern lines(static_cast<std::size_t>(std::max(int32(), 0)));
      for (QeHatchPatternLine& line : lines) {
        // The angle is stored in radians, so it is not converted as in qeReadPatternText().
        line.lineAngle = readSanitizedDouble(*stream);
        line.basePoint.x = readSanitizedDouble(*stream);
        line.basePoint.y = readSanitizedDouble(*stream);
        line.patternOffset.x = readSanitizedDouble(*stream);
        line.patternOffset.y = readSanitizedDouble(*stream);
        line.dashes.resize(static_cast<std::size_t>(std::max(int32(), 0)));
        for (double& dash : line.dashes) dash = readSanitizedDouble(*stream);
      }
      const QeString key = QeString::fromUtf8(name);
      // Tested after the whole record has been read: records carry no size of their own, so
      // leaving one early would put the stream in the middle of it.
      if (!matchesNoCase(std::u16string_view(key.c_str(), key.length()), pattern)) continue;
      m_cache.emplace(key + suffix, std::move(lines));
      result = 0;
    }
    return result;
  }

  std::map<QeString, QeHatchPattern, QeLessNoCase> m_cache;
  QeDbHostAppServices* m_host = nullptr;
  // These flags say that loading was tried, not that it succeeded.
  bool m_englishLoaded = false;
  bool m_isoLoaded = false;
};

// Registered as the class's factory, so newInstance() on the abstract class gives this
// implementation.
QeRxObjectPtr newManagerObject() {
  return QeRxObjectPtr(QeRxObjectImpl<QeHatchPatternManagerImpl, QeHatchPatternManager>::createObject());
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeHatchPatternManager, QeRxObject, u"QeHatchPatternManager", newManagerObject)

QeHatchPatternManager::~QeHatchPatternManager() = default;

std::vector<QePatternDefinition> qeReadPatternText(std::u16string_view text) {
  std::vector<QePatternDefinition> definitions;
  PatternFileReader reader(text);
  QeString name;
  std::vector<double> numbers;
  while (reader.readHeader(name)) {
    QePatternDefinition definition;
    definition.name = name;
    while (reader.readNumbers(numbers)) {
      // A line of fewer than five numbers closes the definition and is used up; parsing goes on
      // only if the next line is a header.
      if (numbers.size() < 5) break;
      QeHatchPatternLine line;
      // The line "45, 0,0, 0,.125" gives an angle of 0.7854 radians, base point (0, 0), offset (0,
      // 0.125) and no dashes.
      line.lineAngle = numbers[0] * std::numbers::pi / 180.0;
      line.basePoint = QeGePoint2d(numbers[1], numbers[2]);
      line.patternOffset = QeGeVector2d(numbers[3], numbers[4]);
      line.dashes.assign(numbers.begin() + 5, numbers.end());
      definition.lines.push_back(std::move(line));
    }
    definitions.push_back(std::move(definition));
  }
  return definitions;
}

std::u16string qeDecodePatternBytes(const std::vector<unsigned char>& bytes) {
  const std::size_t n = bytes.size();
  auto unitsOf = [&](std::size_t start, int width, bool big) {
    std::u16string out;
    // An incomplete unit at the end of the bytes is dropped.
    for (std::size_t i = start; i + width <= n; i += static_cast<std::size_t>(width)) {
      std::uint32_t c = 0;
      for (int k = 0; k < width; ++k) {
        const std::uint32_t b = bytes[i + static_cast<std::size_t>(k)];
        c |= big ? b << (8 * (width - 1 - k)) : b << (8 * k);
      }
      if (width == 4 && c > 0xFFFF) {
        if (c > 0x10FFFF) continue;
        // Split into a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      } else {
        out += static_cast<char16_t>(c);
      }
    }
    return out;
  };
  // Tested before the two-byte marks, because the little-endian UTF-32 mark begins with the UTF-16
  // one.
  if (n >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0) return unitsOf(4, 4, false);
  if (n >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF) return unitsOf(4, 4, true);
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return unitsOf(2, 2, false);
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return unitsOf(2, 2, true);
  if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    std::u16string out;
    Utf8ToUtf16(reinterpret_cast<const char*>(bytes.data()) + 3, static_cast<int>(n - 3), out);
    return out;
  }
  if (n == 0) return std::u16string();
  const QeString text(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(n), kQeThreadAnsiCodePage);
  return std::u16string(text.c_str(), text.length());
}

QeHatchPatternManagerPtr qeNewHatchPatternManager() {
  QeRxClass* cls = QeHatchPatternManager::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  return QeHatchPatternManagerPtr::cast(cls->newInstance().get());
}

// The test makes repeated calls harmless; the same holds for the uninit function.
void qeHatchPatternManagerInit() {
  if (!QeHatchPatternManager::desc()) QeHatchPatternManager::rxInit();
}

void qeHatchPatternManagerUninit() {
  if (QeHatchPatternManager::desc()) QeHatchPatternManager::rxUninit();
}
