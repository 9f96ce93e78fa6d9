/*
 * Keeps fonts by descriptor key, creates new ones from a path and supplies default fonts that need
 * no file on disk. The defaults are drawn from a small stroke alphabet, which is encoded as the
 * bytes of an SHX shape file and parsed by QeShxFont like any other. Creating a font does not
 * enter it in the table; that takes a separate call to add. The QeShxFont class must be registered
 * before a default is asked for, and TrueType fonts need their engine in the root dictionary.
 */
#include "fonts/QeFontTable.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "fonts/QeShxFont.h"
#include "fonts/QeTrueTypeFont.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace {

// Our own stroke glyphs on a 12 x 21 cell: strokes split by "|", points
// "x,y". Lower case letters share the capitals.
struct GlyphDef {
  char code;
  const char* strokes;
};
// Coordinates are absolute, with the baseline at y 0 and capitals reaching 21. glyphBody turns
// them into steps of one signed byte, so the distance between consecutive points must stay within
// -128 to 127 on each axis.
const GlyphDef kGlyphs[] = {
    {'A', "0,0 6,21 12,0|2,7 10,7"},
    {'B', "0,0 0,21 8,21 11,18 11,14 8,11 0,11|8,11 12,8 12,3 9,0 0,0"},
    {'C', "12,18 9,21 3,21 0,18 0,3 3,0 9,0 12,3"},
    {'D', "0,0 0,21 7,21 12,16 12,5 7,0 0,0"},
    {'E', "12,0 0,0 0,21 12,21|0,11 8,11"},
    {'F', "0,0 0,21 12,21|0,11 8,11"},
    {'G', "12,18 9,21 3,21 0,18 0,3 3,0 9,0 12,3 12,9 7,9"},
    {'H', "0,0 0,21|12,0 12,21|0,11 12,11"},
    {'I', "6,0 6,21|3,0 9,0|3,21 9,21"},
    {'J', "0,4 3,0 7,0 10,4 10,21"},
    {'K', "0,0 0,21|12,21 0,8|4,12 12,0"},
    {'L', "0,21 0,0 12,0"},
    {'M', "0,0 0,21 6,9 12,21 12,0"},
    {'N', "0,0 0,21 12,0 12,21"},
    {'O', "3,0 0,3 0,18 3,21 9,21 12,18 12,3 9,0 3,0"},
    {'P', "0,0 0,21 9,21 12,18 12,13 9,10 0,10"},
    {'Q', "3,0 0,3 0,18 3,21 9,21 12,18 12,3 9,0 3,0|8,4 12,0"},
    {'R', "0,0 0,21 9,21 12,18 12,13 9,10 0,10|6,10 12,0"},
    {'S', "12,18 9,21 3,21 0,18 0,14 3,11 9,10 12,7 12,3 9,0 3,0 0,3"},
    {'T', "0,21 12,21|6,21 6,0"},
    {'U', "0,21 0,3 3,0 9,0 12,3 12,21"},
    {'V', "0,21 6,0 12,21"},
    {'W', "0,21 3,0 6,12 9,0 12,21"},
    {'X', "0,0 12,21|0,21 12,0"},
    {'Y', "0,21 6,11 12,21|6,11 6,0"},
    {'Z', "0,21 12,21 0,0 12,0"},
    {'0', "3,0 0,3 0,18 3,21 9,21 12,18 12,3 9,0 3,0|0,3 12,18"},
    {'1', "3,17 7,21 7,0|3,0 11,0"},
    {'2', "0,18 3,21 9,21 12,18 12,13 0,0 12,0"},
    {'3', "0,18 3,21 9,21 12,18 12,14 9,11 4,11|9,11 12,8 12,3 9,0 3,0 0,3"},
    {'4', "9,0 9,21 0,7 12,7"},
    {'5', "12,21 0,21 0,12 8,12 12,9 12,3 9,0 3,0 0,3"},
    {'6', "11,21 5,21 0,15 0,3 3,0 9,0 12,3 12,9 9,12 0,12"},
    {'7', "0,21 12,21 4,0"},
    {'8', "3,11 0,14 0,18 3,21 9,21 12,18 12,14 9,11 3,11 0,8 0,3 3,0 9,0 12,3 12,8 9,11"},
    {'9', "12,9 3,9 0,12 0,18 3,21 9,21 12,18 12,6 7,0 1,0"},
    {'.', "5,0 6,0 6,1 5,1 5,0"},
    {',', "6,1 6,0 4,-4"},
    {'-', "2,10 10,10"},
    {'+', "6,4 6,16|1,10 11,10"},
    {'/', "0,0 12,21"},
    {':', "6,2 6,3|6,12 6,13"},
    {'?', "0,17 3,21 9,21 12,17 12,14 6,9 6,5|6,1 6,0"},
    {'=', "1,7 11,7|1,13 11,13"},
    {'(', "8,25 4,19 4,2 8,-4"},
    {')', "4,25 8,19 8,2 4,-4"},
    {'%', "0,0 12,21|1,17 1,20 3,20 3,17 1,17|9,1 9,4 11,4 11,1 9,1"},
    {'_', "0,-3 12,-3"},
    {'*', "6,4 6,16|1,13 11,7|1,7 11,13"},
    {'#', "4,0 4,21|8,0 8,21|0,7 12,7|0,14 12,14"},
};
// The cell is 12 wide, so 4 units are left between letters.
constexpr int kAdvance = 16;

// Code 8 moves: pen up to each stroke's start, pen down along it, then up
// to the advance.
std::vector<std::uint8_t> glyphBody(const char* name, const char* strokes) {
  // A shape's data starts with its zero-terminated name, and the + 1 copies that terminator.
  std::vector<std::uint8_t> body(name, name + std::char_traits<char>::length(name) + 1);
  int x = 0, y = 0;
  auto moveBy = [&](int nx, int ny) {
    // A step is relative to the last point, whether the pen is up or down, so x and y must follow
    // each one. For 'L', "0,21 0,0 12,0" becomes 2, 8 0 21, 1, 8 0 -21, 8 12 0, and the advance
    // adds 2, 8 4 0, 0.
    body.push_back(8);
    body.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(nx - x)));
    body.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(ny - y)));
    x = nx;
    y = ny;
  };
  std::istringstream all(strokes ? strokes : "");
  std::string stroke;
  while (std::getline(all, stroke, '|')) {
    std::istringstream pts(stroke);
    std::string pt;
    bool first = true;
    while (pts >> pt) {
      int px = std::stoi(pt.substr(0, pt.find(','))), py = std::stoi(pt.substr(pt.find(',') + 1));
      if (first) {
        // The pen is lifted only for a stroke's first point; without this the strokes of a letter
        // would be joined by a line.
        body.push_back(2);
        moveBy(px, py);
        body.push_back(1);
        first = false;
      } else {
        moveBy(px, py);
      }
    }
  }
  // The advance ends at x 16 on the baseline wherever the last stroke stopped, so the next
  // character starts at the right height.
  body.push_back(2);
  moveBy(kAdvance, 0);
  body.push_back(0);
  return body;
}

}  // namespace

std::vector<std::uint8_t> qefontBuiltInShapeFile() {
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> shapes;
  // Shape 0 describes the font itself. Its 21, 6 and 2 are the values builtIn passes to
  // initializeBuiltIn, so both places change together.
  shapes.push_back({0, {'t', 'x', 't', 0, 21, 6, 2, 0}});
  // No strokes leaves just the pen-up advance, which is what a space needs.
  shapes.push_back({' ', glyphBody("spc", nullptr)});
  for (const GlyphDef& g : kGlyphs) {
    char name[2] = {g.code, 0};
    shapes.push_back({static_cast<std::uint16_t>(static_cast<unsigned char>(g.code)), glyphBody(name, g.strokes)});
    // Each capital is entered a second time under its lower case code, with the same strokes but
    // its own name.
    if (g.code >= 'A' && g.code <= 'Z') {
      char lower[2] = {static_cast<char>(g.code - 'A' + 'a'), 0};
      shapes.push_back({static_cast<std::uint16_t>(lower[0]), glyphBody(lower, g.strokes)});
    }
  }
  const char signature[] = "AutoCAD-86 shapes 1.1\r\n";
  std::vector<std::uint8_t> out(signature, signature + sizeof signature - 1);
  out.push_back(0x1A);
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  // Header of the shape file: lowest code, highest code and number of shapes, each as two bytes
  // with the low one first. The present glyphs give 78 shapes: 50 from the list, 26 lower case
  // copies, the space and shape 0.
  u16(0);
  u16(255);
  u16(static_cast<std::uint16_t>(shapes.size()));
  // The index holds code and size but no offsets. A reader finds a body by adding up the sizes
  // before it, so the bodies below must follow in exactly this order, and a size counts the name
  // too.
  for (auto& [code, body] : shapes) {
    u16(code);
    u16(static_cast<std::uint16_t>(body.size()));
  }
  for (auto& [code, body] : shapes) out.insert(out.end(), body.begin(), body.end());
  return out;
}

namespace {

std::unique_ptr<QeFontTable>& table() {
  static std::unique_ptr<QeFontTable> instance;
  return instance;
}

QeFontPtr builtIn(std::uint32_t kind) {
  // There is no class object to make the font from until QeShxFont is registered.
  if (!QeShxFont::desc()) throw QeError(eQeNotInitializedYet);
  QeSmartPtr<QeShxFont> font = QeShxFont::desc()->newInstance();
  if (kind == kQeFontShapesOnly) {
    // One entry, code 0: draws nothing.
    font->initializeBuiltIn({0, 21, 6, 2, 0, 0, 0, 0, 0, 0}, {{0, 0}}, 21, 6, 2, kind);
  } else {
    // The text and GDT defaults are built from the same glyph data and differ in the kind passed
    // on the next line.
    font->initialize(qefontBuiltInShapeFile());
    font->initializeBuiltIn(font->shapeData(), {}, 21, 6, 2, kind);
  }
  return font;
}

std::u16string keyOf(const QeString& key) { return std::u16string(key.view()); }

}  // namespace

QeFontTable::QeFontTable() = default;

// The entry is copied out under the lock, so the caller does not depend on the map afterwards.
// When the key is not found, out is left as it was.
bool QeFontTable::lookup(const QeString& key, Entry& out) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto it = m_entries.find(keyOf(key));
  if (it == m_entries.end()) return false;
  out = it->second;
  return true;
}

// The first font under a key stays: emplace ignores a later one, so a caller that needs the stored
// font has to look it up again.
void QeFontTable::add(const QeString& key, QeFont* font, const QeString& path) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_entries.emplace(keyOf(key), Entry{QeFontPtr(font), path});
}

// Made on first request and then shared by later callers. If builtIn throws, m_text stays null and
// the next call tries again.
QeFontPtr QeFontTable::defaultTextFont() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_text) m_text = builtIn(kQeFontShapes11);
  return m_text;
}
QeFontPtr QeFontTable::defaultGdtFont() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_gdt) m_gdt = builtIn(kQeFontShapes11 | kQeFontGdt);
  return m_gdt;
}
QeFontPtr QeFontTable::defaultShapeFont() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_shape) m_shape = builtIn(kQeFontShapesOnly);
  return m_shape;
}

// Only the ending decides, in either case: "txt.shx" is read as a shape font, while any other
// name, even one without an extension, goes to the TrueType engine with an empty descriptor.
QeFontPtr QeFontTable::createFont(const QeString& path) {
  QeString tail = path.right(4);
  tail.toUpperInPlace();
  if (path.length() >= 4 && tail == u".SHX") return createShxFont(path);
  return createTrueTypeFont(QeFontDescriptor(), path);
}

// An unreadable path gives the default text font instead of an error, so the result does not tell
// the caller that the file was missing.
QeFontPtr QeFontTable::createShxFont(const QeString& path) {
  std::ifstream in(path.toUtf8(), std::ios::binary);
  if (!in) return defaultTextFont();
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return loadShxFont(bytes);
  } catch (const QeError&) {
    // A damaged file draws with the default font rather than failing the drawing.
    return defaultTextFont();
  }
}

// The engine is looked up at each call, so one that is installed or removed later counts from the
// next call on. The result is null without a root dictionary or an engine, and callers must check
// for it.
QeFontPtr QeFontTable::createTrueTypeFont(const QeFontDescriptor& descriptor, const QeString& path) {
  QeRxDictionary* root = GetRootDictionary();
  QeRxObjectPtr service = root ? root->objectByKey(QeString(kQeTrueTypeEngineKey)) : QeRxObjectPtr();
  const auto* engine = dynamic_cast<const QeTrueTypeEngine*>(service.get());
  return engine ? engine->createFont(descriptor, path) : QeFontPtr();
}

// Null before qefontCreateTable and after qefontReleaseTable. The table keeps ownership, so the
// pointer must not be used past the release.
QeFontTable* qefontTable() { return table().get(); }
void qefontCreateTable() {
  // A repeated call keeps the existing table with its fonts.
  if (!table()) table() = std::make_unique<QeFontTable>();
}
void qefontReleaseTable() { table().reset(); }
