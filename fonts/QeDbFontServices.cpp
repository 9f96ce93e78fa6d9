/*
 * Turns a text style into loaded fonts: it asks the database's host for the files, has the shared
 * font table load them and falls back on built-in fonts when nothing serves. loadFontsOf runs
 * loadStyleFonts, which tries the table, then steps a to e, then the defaults, and stores the
 * outcome under the descriptor's key so that later styles skip the search. The find functions only
 * answer with a path and load nothing. Loading throws eQeNotInitializedYet until a host provider
 * is set and qefontStartModule has created the table. The rest reads family names out of TrueType
 * data and starts and stops the module.
 */
#include "fonts/QeDbFontServices.h"
#include "fonts/QeDbRootModule.h"

#include "graphics/gi/QeGiTextExtentsCache.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "fonts/QeFontHost.h"
#include "fonts/QeFontMapper.h"
#include "fonts/QeFontTable.h"
#include "fonts/QeGiDefaultContextClass.h"
#include "fonts/QeOleItemHandler.h"
#include "fonts/QeShxFont.h"
#include "fonts/QeTrueTypeFontWin.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace {
QeRxObjectPtr newFontServices() { return QeRxObjectImpl<QeDbFontServices, QeRxObject>::createObject(); }

// Null until qefontSetHostProvider assigns through the returned reference; until then
// qefontHostFor gives null.
QeFontHostProvider& provider() {
  static QeFontHostProvider p = nullptr;
  return p;
}

// Guards the set below: firstReport and qefontClearReportedSubstitutions both hold it while they
// touch the names.
std::mutex& reportedLock() {
  static std::mutex lock;
  return lock;
}
std::set<std::u16string>& reported() {
  static std::set<std::u16string> names;
  return names;
}
// True the first time a name is seen.
bool firstReport(const QeString& name) {
  // An empty name counts as seen, so a style with neither a file nor a type face causes no
  // warning.
  if (name.isEmpty()) return false;
  std::lock_guard<std::mutex> guard(reportedLock());
  // Test and record are one step under the lock, so two threads cannot both report a name. The
  // comparison is exact: "abc.shx" and "ABC.shx" are two names.
  return reported().insert(std::u16string(name.view())).second;
}

constexpr const char16_t* kCategory = u"FNTSUBST";

// Keyed on the replaced name alone: a second substitute for the same name stays unreported until
// the set is cleared.
void reportSubstitution(QeFontHost& host, const QeString& replaced, const QeString& substitute, const QeString& path) {
  if (!firstReport(replaced)) return;
  host.warning(QeString(kCategory), host.formatMessage(833, replaced, substitute));
  host.warning(QeString(kCategory), host.formatMessage(834, path, QeString()));
}

bool endsWithNoCase(const QeString& s, const char16_t* tail) {
  QeString t(tail);
  return s.length() >= t.length() && QeEqualNoCase(s.right(t.length()).c_str(), t.c_str());
}

QeString baseName(const QeString& path) {
  // The later of the two separators counts, so a path mixing both still works:
  // "fonts\win/sans.ttf" gives "sans.ttf".
  int slash = std::max(path.findLast(u'\\'), path.findLast(u'/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

QeFontTable& tableOrThrow() {
  QeFontTable* t = qefontTable();
  if (!t) throw QeError(eQeNotInitializedYet);
  return *t;
}

// A null font or one of another kind is left alone, so callers need not test the kind first.
void setShxName(QeFont* font, const QeString& name) {
  if (QeShxFont* shx = dynamic_cast<QeShxFont*>(font)) shx->setFileName(name);
}

// A TrueType font found by a name keeps that name, not the path it was
// read from; one found by its face alone keeps its path.
void setUsedName(QeFont* font, const QeString& name) {
  setShxName(font, name);
  auto* trueType = dynamic_cast<QeTrueTypeFontBase*>(font);
  if (trueType && !name.isEmpty()) trueType->setFileName(name);
}

}  // namespace

QE_RX_DEFINE_MEMBERS(QeDbFontServices, QeRxObject, u"QeDbFontServices", &newFontServices)

void qefontSetHostProvider(QeFontHostProvider p) { provider() = p; }
QeFontHost* qefontHostFor(QeDbDatabase* database) { return provider() ? provider()(database) : nullptr; }

// Names warned about before are reported anew after this; qefontStopModule calls it so that a
// restarted module begins with an empty set.
void qefontClearReportedSubstitutions() {
  std::lock_guard<std::mutex> guard(reportedLock());
  reported().clear();
}

// These three fields are all of a style that reaches the table key. The big font file is not among
// them, so styles differing only in that share one entry, and loadStyleFonts must resolve the big
// font separately even after a table hit.
QeFontDescriptor qefontDescriptorOf(const QeGiTextStyle& style) {
  QeFontDescriptor d;
  d.flags = style.packedDescription;
  d.fileName = style.fileName;
  d.typeFace = style.typeface;
  return d;
}

void QeDbFontServices::loadFontsOf(QeGiTextStyle& style, QeDbDatabase* database) {
  QeStyleFonts fonts = loadStyleFonts(style, database);
  // A shape-file style whose file was found already keeps the font it has.
  if (style.isShapeFile() && (style.styleFlags & QeGiTextStyle::kShapeFound) && !fonts.font && style.loadedFont) return;
  // Both fonts and both paths are overwritten even when the new ones are empty, so a style whose
  // big font is gone does not keep the previous one.
  style.loadedFont = QeRxObjectPtr(fonts.font.get());
  style.loadedBigFont = QeRxObjectPtr(fonts.bigFont.get());
  style.fontPath = fonts.fontPath;
  style.bigFontPath = fonts.bigFontPath;
  // Shapes draw only from the file the style names: the built-in stand-in
  // of a file not found knows none of them.
  if (style.isShapeFile()) style.setShapeFound(fonts.font && !fonts.fontPath.isEmpty());
}

QeString QeDbFontServices::fontFilePathOf(const QeGiTextStyle& style, QeDbDatabase* database) {
  return findFontFile(database, style);
}

// Null and objects that are not fonts give false, as the cast then yields null.
bool QeDbFontServices::isShapeFontObject(const QeRxObject* font) const {
  const auto* f = dynamic_cast<const QeFont*>(font);
  return f && f->isShxFont();
}

QeFontPtr QeDbFontServices::defaultFont() { return tableOrThrow().defaultTextFont(); }

QeRxObjectPtr QeDbFontServices::defaultFontObject() { return QeRxObjectPtr(defaultFont().get()); }

QeStyleFonts QeDbFontServices::loadStyleFonts(const QeGiTextStyle& style, QeDbDatabase* database) {
  QeFontHost* host = qefontHostFor(database);
  // Loading without a host is an error, whereas the path look-ups below answer with an empty path.
  if (!host) throw QeError(eQeNotInitializedYet);
  return loadStyleFonts(style, *host);
}

QeString QeDbFontServices::findFontFile(QeDbDatabase* database, const QeGiTextStyle& style) {
  QeFontHost* host = qefontHostFor(database);
  return host ? findFontFile(*host, style) : QeString();
}

QeString QeDbFontServices::findBigFontFile(QeDbDatabase* database, const QeGiTextStyle& style) {
  QeFontHost* host = qefontHostFor(database);
  return host ? findBigFontFile(*host, style) : QeString();
}

// Takes the first file the host locates, whether or not it can be loaded. loadStyleFonts moves on
// when a file fails to load, so the font it ends with can come from another path than this one.
QeString QeDbFontServices::findFontFile(QeFontHost& host, const QeGiTextStyle& style) {
  // An empty name gives an empty path without asking the host, so each step can pass on an
  // unanswered request unchecked.
  auto located = [&](const QeString& name, int kind) { return name.isEmpty() ? QeString() : host.locateFile(name, kind); };
  // Shape files are searched by mapping, own name and replacement, with no type face step. A shape
  // style already marked kShapeFound goes through the ordinary font search below instead.
  if (style.isShapeFile() && !(style.styleFlags & QeGiTextStyle::kShapeFound)) {
    QeString path = located(host.fontMappingFile(style.fileName, 3), kQeFontSearchShape);
    if (path.isEmpty()) path = located(style.fileName, kQeFontSearchShape);
    if (path.isEmpty()) path = located(host.replacementFontName(style.fileName, 3), kQeFontSearchShape);
    return path;
  }
  // The file name wins over the type face here, and the type passed to the host tells which was
  // given: 1 for a file name, 2 for a type face. The replacement step below prefers the type face
  // instead.
  QeString mapped = !style.fileName.isEmpty() ? host.fontMappingFile(style.fileName, 1)
                                               : host.fontMappingFile(style.typeface, 2);
  QeString path = located(mapped, kQeFontSearchFont);
  if (path.isEmpty()) path = located(style.fileName, kQeFontSearchFont);
  if (path.isEmpty() && !style.typeface.isEmpty()) {
    QeString ttf;
    if (host.trueTypePathForFace(qefontDescriptorOf(style), ttf)) path = located(ttf, kQeFontSearchTrueType);
  }
  if (path.isEmpty()) {
    QeString replacement = !style.typeface.isEmpty() ? host.replacementFontName(style.typeface, 2)
                                                     : host.replacementFontName(style.fileName, 1);
    path = located(replacement, kQeFontSearchFont);
  }
  return path;
}

// The name is used as it stands; loadStyleFonts completes it with ".shx" before it calls this. A
// missing file leads to the replacement, and an empty path means that nothing was located.
QeString QeDbFontServices::findBigFontFile(QeFontHost& host, const QeGiTextStyle& style) {
  const QeString& name = style.bigFontFileName;
  if (name.isEmpty()) return QeString();
  QeString mapped = host.fontMappingFile(name, 4);
  QeString path = mapped.isEmpty() ? QeString() : host.locateFile(mapped, kQeFontSearchFont);
  if (path.isEmpty()) path = host.locateFile(name, kQeFontSearchShape);
  if (path.isEmpty()) {
    QeString replacement = host.replacementFontName(name, 4);
    if (!replacement.isEmpty()) path = host.locateFile(replacement, kQeFontSearchFont);
  }
  return path;
}

QeStyleFonts QeDbFontServices::loadStyleFonts(const QeGiTextStyle& style, QeFontHost& host) {
  QeFontTable& table = tableOrThrow();
  // Held from look-up to add, so two threads asking for the same key do not both search and load.
  // Host callbacks therefore run under the lock; it is recursive, so they may take it again on the
  // same thread.
  std::lock_guard<std::recursive_mutex> guard(table.lock());
  QeStyleFonts out;
  const QeFontDescriptor descriptor = qefontDescriptorOf(style);
  const QeString key = descriptor.tableKey();
  QeFontTable::Entry entry;
  bool found = false;

  if (table.lookup(key, entry)) {
    if (entry.font && entry.font->isBigFont() && !style.isShapeFile()) {
      // A style that names a big font as its font (stored so by step b).
      out.bigFont = entry.font;
      out.bigFontPath = entry.path;
      out.font = table.defaultTextFont();
      // Returns before the big font step at the end, so the style's own bigFontFileName is not
      // consulted in this case.
      return out;
    }
    out.font = entry.font;
    out.fontPath = entry.path;
    found = true;
  } else if (style.isShapeFile()) {
    // Its shape file was found and loaded once already.
    if (style.styleFlags & QeGiTextStyle::kShapeFound) return out;
    QeString path = findFontFile(host, style);
    out.font = path.isEmpty() ? table.defaultShapeFont() : table.createFont(path);
    if (!out.font) out.font = table.defaultShapeFont();
    out.fontPath = path;
    table.add(key, out.font.get(), path);
    if (!path.isEmpty()) setShxName(out.font.get(), style.fileName);
    return out;
  } else {
    QeString name = style.fileName;
    // The key was taken above from the style's own spelling; only the search uses the changed one.
    // "abc.shp" has 8 characters, so the first 4 are kept and the name becomes "abc.shx".
    if (endsWithNoCase(name, u".shp")) name = name.left(name.length() - 4) + QeString(u".shx");
    // The name the font is given once found. Steps a and e replace it by the substitute and c by
    // the file's base name; b and d leave it.
    QeString usedName = name;
    auto locate = [&](const QeString& n, int kind) { return n.isEmpty() ? QeString() : host.locateFile(n, kind); };

    // a. The font map.
    QeString mapped = !name.isEmpty() ? host.fontMappingFile(name, 1)
                                      : (!style.typeface.isEmpty() ? host.fontMappingFile(style.typeface, 2) : QeString());
    if (!mapped.isEmpty()) {
      QeString path = locate(mapped, kQeFontSearchFont);
      if (!path.isEmpty()) {
        out.font = table.createFont(path);
        // A mapped file that is located but cannot be loaded leaves found false: nothing is
        // reported and the search goes on with step b.
        if (out.font) {
          reportSubstitution(host, !name.isEmpty() ? name : style.typeface, mapped, path);
          out.fontPath = path;
          usedName = mapped;
          found = true;
        }
      }
    }
    // b. The name itself.
    if (!found && !name.isEmpty()) {
      QeString path = locate(name, kQeFontSearchFont);
      if (!path.isEmpty()) {
        // Without a type face, createFont decides from the file what kind of font it is. With one,
        // the file is loaded as TrueType only, so the big font case cannot arise there.
        if (style.typeface.isEmpty()) {
          out.font = table.createFont(path);
          if (out.font && out.font->isBigFont()) {
            // The style names a big font as its font: it serves as the big
            // font beside the default text font.
            out.bigFont = out.font;
            out.bigFontPath = path;
            setShxName(out.bigFont.get(), name);
            out.font = table.defaultTextFont();
            out.fontPath = QeString();
            // Stored as the big font it is, so that the key serves a later
            // style and a big-font look-up of the same file alike.
            table.add(key, out.bigFont.get(), path);
            return out;
          }
        } else {
          out.font = table.createTrueTypeFont(descriptor, path);
          // The file may give no font for the named face, so it is tried again with the face
          // cleared. The change is made on a copy; the result is still stored under the key of the
          // style's own descriptor.
          if (!out.font) {
            QeFontDescriptor plain = descriptor;
            plain.typeFace = QeString();
            out.font = table.createTrueTypeFont(plain, path);
          }
        }
        if (out.font) {
          out.fontPath = path;
          found = true;
        }
      }
    }
    // c. The type face's TrueType file.
    if (!found && !style.typeface.isEmpty()) {
      QeString ttf;
      QeString path;
      if (host.trueTypePathForFace(descriptor, ttf)) path = locate(ttf, kQeFontSearchTrueType);
      // Called even when no file was located, since the face alone may be enough. The path then
      // stays empty and usedName keeps the style's file name, which may be empty as well.
      out.font = table.createTrueTypeFont(descriptor, path);
      if (out.font) {
        out.fontPath = path;
        if (!path.isEmpty()) usedName = baseName(path);
        found = true;
      }
    }
    // d. A file name that is no SHX file may be a face name.
    if (!found && !name.isEmpty() && style.typeface.isEmpty() && !endsWithNoCase(name, u".SHX")) {
      // A style whose file name is "Sans" is tried as face "Sans" with no file, keeping its flags.
      // The host's path goes straight to the table without locateFile, and may be empty as in step
      // c.
      QeFontDescriptor face = descriptor;
      face.typeFace = name;
      face.fileName = QeString();
      QeString path;
      host.trueTypePathForFace(face, path);
      out.font = table.createTrueTypeFont(face, path);
      if (out.font) {
        out.fontPath = path;
        found = true;
      }
    }
    // e. The host's replacement.
    if (!found) {
      // Picks the name and type to ask for. A type face is asked for as type 2. Otherwise
      // "sans.ttf" is also type 2, while "abc" becomes "abc.shx" with type 1; the warning then
      // shows the completed name.
      QeString replaced = style.typeface;
      int type = 2;
      if (replaced.isEmpty()) {
        replaced = name;
        if (endsWithNoCase(replaced, u".TTF") || endsWithNoCase(replaced, u".TTC") || endsWithNoCase(replaced, u".OTF")) {
          type = 2;
        } else {
          type = 1;
          if (!replaced.isEmpty() && !endsWithNoCase(replaced, u".SHX")) replaced += u".shx";
        }
      }
      QeString substitute = replaced.isEmpty() ? QeString() : host.replacementFontName(replaced, type);
      QeString path = locate(substitute, kQeFontSearchFont);
      if (!path.isEmpty()) {
        out.font = table.createFont(path);
        if (out.font) {
          reportSubstitution(host, replaced, substitute, path);
          out.fontPath = path;
          usedName = substitute;
          found = true;
        }
      }
    }
    if (found) {
      table.add(key, out.font.get(), out.fontPath);
      setUsedName(out.font.get(), usedName);
    }
  }

  if (!found) {
    QeString file = style.fileName;
    // The GDT font is chosen by name, with or without its extension and in either case, so that
    // its symbols do not fall to the text font.
    bool gdt = QeEqualNoCase(file.c_str(), u"gdt") || QeEqualNoCase(file.c_str(), u"gdt.shx");
    out.font = gdt ? table.defaultGdtFont() : table.defaultTextFont();
    out.fontPath = QeString();
    QeString reportedName = !file.isEmpty() ? file : style.typeface;
    // Substitutions and this last resort share one set of reported names, so a name already warned
    // about as substituted is not reported a second time here.
    if (firstReport(reportedName))
      host.warning(QeString(kCategory), host.formatMessage(gdt ? 836 : 835, reportedName, QeString()));
    // The failure is remembered as well: later styles with this key get the built-in font from the
    // table and no longer ask the host.
    table.add(key, out.font.get(), QeString());
    return out;
  }

  // The big font beside an SHX main font; also for a style whose main font
  // was already in the table.
  if (out.font && out.font->isShxFont() && !style.bigFontFileName.isEmpty()) {
    QeString bigName = style.bigFontFileName;
    // Any dot counts as an extension: "big" becomes "big.shx", "big.fnt" stays. This precedes the
    // key, so both spellings, "big" and "big.shx", lead to one entry.
    if (bigName.find(u'.') < 0) bigName += u".shx";
    // Only the file name is filled in, so styles naming the same big font share its entry whatever
    // their own face and flags are.
    QeFontDescriptor bigDescriptor;
    bigDescriptor.fileName = bigName;
    const QeString bigKey = bigDescriptor.tableKey();
    QeFontTable::Entry bigEntry;
    QeFontPtr big;
    QeString bigPath;
    if (table.lookup(bigKey, bigEntry)) {
      big = bigEntry.font;
      bigPath = bigEntry.path;
    } else {
      // findBigFontFile reads the name from a style, and the caller's is const, so the completed
      // name travels in a copy.
      QeGiTextStyle bigStyle = style;
      bigStyle.bigFontFileName = bigName;
      bigPath = findBigFontFile(host, bigStyle);
      if (!bigPath.isEmpty()) big = table.createFont(bigPath);
      // A file that turns out to be an ordinary font is not stored under the big font's key; it is
      // used for this call only, in the last branch below.
      if (big && big->isBigFont()) table.add(bigKey, big.get(), bigPath);
    }
    if (big && big->isBigFont()) {
      out.bigFont = big;
      out.bigFontPath = bigPath;
      setShxName(big.get(), bigName);
      // The cast of the big font is unchecked and relies on isBigFont being true for QeShxFont
      // objects only. The main font is tested, since isShxFont alone does not prove its class
      // here.
      QeShxFont* main = dynamic_cast<QeShxFont*>(out.font.get());
      if (main) static_cast<QeShxFont*>(big.get())->setLinkedFont(main);
    } else if (big) {
      // The file named as big font holds an ordinary font, which then takes the main font's place
      // in the result. The table still holds the main font under the style's key.
      out.font = big;
      out.fontPath = bigPath;
    }
  }
  return out;
}

namespace {

// Big-endian reads that never pass the end.
struct BeReader {
  // u16 and u32 do not test their range: call ok first for the whole block to be read. The data is
  // held by reference and must outlive the reader.
  const std::vector<std::uint8_t>& d;
  // Written as a subtraction because at + n could wrap around for large offsets from the file. The
  // first test keeps the subtraction from wrapping: with 12 bytes, at 10 and n 4, 4 <= 2 fails.
  bool ok(std::size_t at, std::size_t n) const { return at <= d.size() && n <= d.size() - at; }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]); }
  std::uint32_t u32(std::size_t at) const {
    return (static_cast<std::uint32_t>(u16(at)) << 16) | u16(at + 2);
  }
};

// Only the text is lowered, so what must be given in lower case. Characters beyond ASCII become
// '?' and match no letter.
bool containsNoCase(const std::u16string& text, const char* what) {
  std::string lower;
  for (char16_t c : text) lower.push_back(c < 128 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?');
  return lower.find(what) != std::string::npos;
}

// Adds to family, bold and italic instead of setting them, so that the fonts of a collection can
// be read one after another into the same variables. Malformed data ends the reading quietly and
// keeps what was gathered before.
void readNaming(const BeReader& r, std::size_t at, QeString& family, bool& bold, bool& italic) {
  if (!r.ok(at, 12)) return;
  std::uint32_t version = r.u32(at);
  // "OTTO" (CFF outlines), "true" or 1.0.
  if (version != 0x4F54544F && version != 0x74727565 && version != 0x00010000) return;
  std::uint16_t tables = r.u16(at + 4);
  std::size_t dir = at + 12;
  // One test covers the whole directory of 16-byte records, so the reads in the loop need none of
  // their own.
  if (!r.ok(dir, static_cast<std::size_t>(tables) * 16)) return;
  for (std::uint16_t t = 0; t < tables; ++t) {
    std::size_t rec = dir + t * 16u;
    if (r.u32(rec) != 0x6E616D65) continue;  // "name"
    // The offset counts from the start of the data, also for a font inside a collection, so at is
    // not added.
    std::size_t name = r.u32(rec + 8);
    if (!r.ok(name, 6)) return;
    std::uint16_t count = r.u16(name + 2);
    // The string area is given relative to the name table. With the table at 1000, 10 records and
    // an offset of 126, the records fill 1006 to 1125 and the strings begin at 1126.
    std::size_t strings = name + r.u16(name + 4);
    if (!r.ok(name + 6, static_cast<std::size_t>(count) * 12)) return;
    for (std::uint16_t i = 0; i < count; ++i) {
      std::size_t nr = name + 6 + i * 12u;
      std::uint16_t encoding = r.u16(nr + 2), id = r.u16(nr + 6), len = r.u16(nr + 8), off = r.u16(nr + 10);
      // Id 1 is the family and id 2 the style within it, such as "Bold Italic"; other names are of
      // no use here.
      if ((id != 1 && id != 2) || encoding == 10) continue;
      // A record pointing outside the data is skipped alone; the remaining ones are still read.
      if (!r.ok(strings + off, len)) continue;
      std::u16string text;
      if (encoding == 1) {
        // Two bytes make one UTF-16 unit, high byte first. An odd last byte is dropped: a length
        // of 5 gives 2 units. In the other branch each byte becomes one character.
        for (std::size_t k = 0; k + 1 < len; k += 2) text.push_back(static_cast<char16_t>(r.u16(strings + off + k)));
      } else {
        for (std::size_t k = 0; k < len; ++k) text.push_back(r.d[strings + off + k]);
      }
      if (id == 1) {
        QeString f(text.c_str());
        bool seen = false;
        // Compares whole parts between the separators, so "Sans" is not taken as seen because of
        // "Sans Light". For "Sans & Sans Light", of length 17, the parts start at 0 and 7, and p =
        // 20 ends the loop. An empty family still makes one pass, matching only an empty name.
        for (int p = 0; p <= family.length();) {
          int q = family.find(u" & ", p);
          if (q < 0) q = family.length();
          if (family.mid(p, q - p) == f) seen = true;
          p = q + 3;
        }
        if (!seen && !f.isEmpty()) family = family.isEmpty() ? f : family + QeString(u" & ") + f;
      } else {
        if (containsNoCase(text, "bold")) bold = true;
        if (containsNoCase(text, "italic") || containsNoCase(text, "oblique") || containsNoCase(text, "bold i"))
          italic = true;
      }
    }
    return;
  }
}

}  // namespace

// The descriptor is changed only on success, which needs at least one family name; on false it is
// as the caller left it.
bool qefontTypeFaceOfTrueTypeData(const std::vector<std::uint8_t>& data, QeFontDescriptor& descriptor) {
  BeReader r{data};
  if (!r.ok(0, 4)) return false;
  QeString family;
  bool bold = false, italic = false;
  if (r.u32(0) == 0x74746366) {  // "ttcf"
    if (!r.ok(0, 12)) return false;
    std::uint16_t major = r.u16(4), minor = r.u16(6);
    if ((major != 1 && major != 2) || minor != 0) return false;
    std::uint32_t fonts = r.u32(8);
    // Tested before the loop because the count comes from the data. The offsets start at 12 with 4
    // bytes each, so that of the third font is at 20.
    if (!r.ok(12, static_cast<std::size_t>(fonts) * 4)) return false;
    // The families are joined, as in "Sans & Sans Light", and one bold or italic member is enough
    // to set the flag for the whole collection.
    for (std::uint32_t i = 0; i < fonts; ++i) readNaming(r, r.u32(12 + i * 4), family, bold, italic);
  } else {
    readNaming(r, 0, family, bold, italic);
  }
  if (family.isEmpty()) return false;
  descriptor.typeFace = family;
  // Both bits are cleared before they are set, so a bold flag from before does not survive a
  // regular font; the other flags are kept.
  descriptor.flags = (descriptor.flags & ~(QeFontDescriptor::kBold | QeFontDescriptor::kItalic)) |
                     (bold ? QeFontDescriptor::kBold : 0) | (italic ? QeFontDescriptor::kItalic : 0);
  return true;
}

bool QeDbFontServices::typeFaceOfTrueTypeFile(const QeString& path, QeFontDescriptor& descriptor) {
  std::ifstream in(path.toUtf8(), std::ios::binary | std::ios::ate);
  if (!in) return false;
  // Read whole in one go: fonts run to megabytes.
  const std::streamoff size = in.tellg();
  // An empty file gives 0 and a failed tellg gives -1; both must be turned away before the cast to
  // an unsigned size.
  if (size <= 0) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  // A read that comes up short fails the stream, so partial data is never parsed.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
  return qefontTypeFaceOfTrueTypeData(bytes, descriptor);
}

namespace {
// One engine for the process: a restart stores the same object again.
QeTrueTypeEngine* trueTypeEngine() {
  static QeStaticRxObject<QeTrueTypeEngineWin> engine;
  return &engine;
}
}  // namespace

// The order matters: classes are registered before objects of them are made, such as the engine,
// the table's fonts and the services. Without a root dictionary the module still starts, but
// neither the engine nor the services are published.
void qefontStartModule() {
  qeShxFontInitClasses();
  QeTrueTypeFontBase::rxInit();
  QeTrueTypeFont::rxInit();
  QeTrueTypeEngine::rxInit();
  QeTrueTypeFontWin::rxInit();
  QeTrueTypeEngineWin::rxInit();
  QeRxDictionary* root = GetRootDictionary();
  if (root) root->storeByKey(QeString(kQeTrueTypeEngineKey), trueTypeEngine());
  qefontCreateTable();
  // Registered here rather than on the first ask: a context made on a
  // worker thread must not race the registration.
  qeGiDefaultContextClass();
  qedbRegisterRootClasses();
  QeDbFontServices::rxInit();
  qeOleInitClasses();
  // Null when rxInit did not register the class. newInstance goes through newFontServices, the
  // factory given in the member definition above.
  QeRxClass* cls = QeDbFontServices::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeSmartPtr<QeDbFontServices> services = cls->newInstance();
  if (root) root->storeByKey(QeString(kQeFontServicesKey), services.get());
}

// Undoes the start in roughly reverse order. The desc tests skip classes that are not registered,
// so those parts also cope with a start that ended early. The services object leaves the
// dictionary before its class is removed.
void qefontStopModule() {
  if (QeRxDictionary* root = GetRootDictionary()) root->removeByKey(QeString(kQeFontServicesKey));
  if (QeOleItemHandler::desc()) qeOleUninitClasses();
  if (QeDbFontServices::desc()) QeDbFontServices::rxUninit();
  qedbUnregisterRootClasses();
  qeGiDefaultContextReleaseClass();
  // The table lets go of its fonts while the font classes are still registered; the class removals
  // below have to stay after it.
  qefontReleaseTable();
  // The dictionary's hold on the engine ends before the engine's class is removed.
  if (QeRxDictionary* root = GetRootDictionary()) root->removeByKey(QeString(kQeTrueTypeEngineKey));
  if (QeTrueTypeEngineWin::desc()) QeTrueTypeEngineWin::rxUninit();
  if (QeTrueTypeFontWin::desc()) QeTrueTypeFontWin::rxUninit();
  if (QeTrueTypeEngine::desc()) QeTrueTypeEngine::rxUninit();
  if (QeTrueTypeFont::desc()) QeTrueTypeFont::rxUninit();
  if (QeTrueTypeFontBase::desc()) QeTrueTypeFontBase::rxUninit();
  if (QeShxFont::desc()) qeShxFontUninitClasses();
  qefontReleaseFontMapper();
  qefontClearReportedSubstitutions();
  // Measures taken with the fonts just released.
  textExtentsCacheDestroy();
}
