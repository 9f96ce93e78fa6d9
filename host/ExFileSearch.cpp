/*
 * Finds support files on disk and maps typeface names to TrueType files. ExLocateFile tries
 * candidate paths one after another through tryPath, in an order set by the hint, and gives back
 * the first that the environment's accessible callback accepts. The font folders, the case-blind
 * index of their files and the font catalog are each built on first use and then kept for the
 * process. Folders are listed with opendir, while the catalog comes from a kept answer or, failing
 * that, from fontconfig. ExTrueTypeFileForFace strips the style from catalog names and compares
 * the rest with the face.
 */
#include "host/ExFileSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "kernel/QeRelativePath.h"
#include "platform/QeFontconfig.h"
#include "platform/QeFontconfigAnswers.h"

namespace
{

// Works on a copy, so the caller's name keeps its case; a name of `count` characters or fewer
// comes back whole.
QeString upperTail(const QeString& name, int count)
{
  QeString tail = name.length() > count ? name.right(count) : name;
  tail.toUpperInPlace();
  return tail;
}

bool isTrueTypeExtension(const QeString& upperExt)
{
  return upperExt == u".TTF" || upperExt == u".TTC" || upperExt == u".OTF";
}

// `found` is written on success only. An empty path, or an environment without an accessible
// callback, counts as not found, so callers can pass unchecked candidates.
bool tryPath(const ExFileSearchEnv& env, const QeString& path, QeString& found)
{
  if (path.isEmpty() || !env.accessible || !env.accessible(path))
    return false;
  found = path;
  return true;
}

QeString joinFolder(const QeString& folder, const QeString& name)
{
  // An empty folder must not add a separator: "a.ttf" would turn into "/a.ttf", a file of the
  // root.
  if (folder.isEmpty())
    return name;
  QeString path = folder;
  char16_t last = folder[folder.length() - 1];
  if (last != u'/' && last != u'\\')
    path += u'/';
  path += name;
  return path;
}

} // namespace

QeString ExProgramFolder()
{
  std::error_code ec;
  // The error_code form reports a missing or unreadable link through `ec` instead of throwing; the
  // caller then gets an empty folder.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty() || !self.has_parent_path())
    return QeString();
  return QeString::fromUtf8(self.parent_path().string() + "/");
}

QeString ExDrawingFolder(const QeString& drawingPath)
{
  QeString folder = drawingPath;
  folder.replace(u'\\', u'/');
  // Without a slash the result of -1 makes the length 0 and the folder empty; "C:\dwg\a.dwg" gives
  // "C:/dwg/".
  int slash = folder.findLast(u'/');
  return folder.left(slash + 1);
}

std::vector<QeString> ExSplitFolderList(const QeString& list)
{
  // Every entry counts, an empty one too (it names the root); the list ends
  // at its end, so a separator there opens no further entry.
  std::vector<QeString> folders;
  const char16_t* text = list.c_str();
  const int length = list.length();
  int start = 0;
  // "/a;;/b:" gives "/a", "" and "/b": after the last separator `start` equals the length of 7 and
  // the loop ends.
  while (start < length)
  {
    int end = start;
    while (end < length && text[end] != u';' && text[end] != u':')
      ++end;
    folders.emplace_back(text + start, end - start);
    start = end + 1;
  }
  return folders;
}

QeString ExLocateFile(const QeString& fileName, bool hasDatabase, const QeString& drawingPath, int hint,
                      const ExFileSearchEnv& env)
{
  QeString found;
  QeString work = fileName;
  work.replace(u'\\', u'/');
  int length = work.length();
  // An extension is recognised only as a dot followed by exactly three characters, so "arial"
  // asked for as TrueType becomes "arial.ttf" while "arial.ttf" stays as it is.
  if (!(length >= 4 && work[length - 4] == u'.'))
  {
    if (hint == kExHintTrueType)
      work += u".ttf";
    else if (hint == kExHintCompiledShape)
      work += u".shx";
  }

  if (tryPath(env, work, found))
    return found;

  // Both forms are needed later: the full name keeps its relative folders for the search beside
  // the drawing, the bare one is joined to the other folders.
  const QeString fullName = work;
  QeString bare = work.mid(work.findLast(u'/') + 1);
  if (tryPath(env, bare, found))
    return found;
  if (!env.programFolder.isEmpty() && tryPath(env, joinFolder(env.programFolder, bare), found))
    return found;

  const bool drawingRelative = hint == kExHintImage || hint == kExHintXRef || hint == kExHintUnderlay ||
                               hint == kExHintTextureMap || hint == kExHintDrawingRelative;
  // This branch ends the search for these kinds of file: the ACAD folders and the font folders are
  // not tried for them. Without a database it is skipped, and the result is empty once the tries
  // above have failed.
  if (drawingRelative && hasDatabase)
  {
    const QeString folder = ExDrawingFolder(drawingPath);
    // For the drawing "/a/b/c.dwg" and the image "../img/x.png" the candidate is
    // "/a/b/../img/x.png" before it is normalized.
    QeString candidate = folder + fullName;
    NormalizeRelativePath(candidate);
    if (tryPath(env, candidate, found))
      return found;
    // A reference may be stored without its extension: "plan" is tried as "plan.dwg" too, after
    // the exact name.
    if (hint == kExHintXRef && tryPath(env, candidate + u".dwg", found))
      return found;
    candidate = folder + bare;
    if (tryPath(env, candidate, found))
      return found;
    if (hint == kExHintXRef && tryPath(env, candidate + u".dwg", found))
      return found;
    return QeString();
  }

  if (hint == kExHintFont || hint == kExHintCompiledShape || hint == kExHintTrueType || hint == kExHintPattern)
  {
    QeString ext = upperTail(bare, 4);
    if (ext != u".SHX" && ext != u".PAT")
    {
      // The extension outweighs the hint: "ARIAL.TTF" asked for as a plain font or a shape goes on
      // as TrueType, which skips the drawing's folder below and opens the font folders to it.
      if (isTrueTypeExtension(ext))
        hint = kExHintTrueType;
      else
        bare += u".shx";
    }
    // Taken by value because a missing separator is added to it; an empty entry becomes "/" that
    // way.
    for (QeString folder : ExSplitFolderList(env.acadPath))
    {
      if (folder.isEmpty() || (folder[folder.length() - 1] != u'/' && folder[folder.length() - 1] != u'\\'))
        folder += u'/';
      if (tryPath(env, folder + bare, found))
        return found;
    }
    if (hint != kExHintTrueType && hasDatabase)
    {
      QeString folder = ExDrawingFolder(drawingPath);
      if (!folder.isEmpty() && tryPath(env, folder + bare, found))
        return found;
    }
  }

  if (hint == kExHintFont || hint == kExHintTrueType)
  {
    QeString fontName = bare;
    if (!isTrueTypeExtension(upperTail(bare, 4)))
      fontName += u".ttf";
    // The callback is called only at this point, since building the list can be slow. Exact names
    // in every folder come before the match without regard to case.
    if (env.fontFolders)
      for (const QeString& folder : env.fontFolders())
        if (tryPath(env, joinFolder(folder, fontName), found))
          return found;
    if (env.fontFileIgnoringCase)
    {
      QeString match = env.fontFileIgnoringCase(fontName);
      // An empty match is turned down by tryPath, so it needs no test here.
      if (tryPath(env, match, found))
        return found;
    }
  }
  return QeString();
}

// ---------------------------------------------------------------------------

namespace
{

// The folders are listed through the C library: the standard iterators end
// the process when memory runs out under them, where a throw here fails
// only the drawing being read.
template <class Visit>
void listFolder(const std::string& folder, Visit visit)
{
  // A folder that cannot be opened is passed over in silence, as if it were empty.
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return;
  // Closes the folder even when `visit` throws.
  std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, closedir);
  while (const dirent* entry = readdir(dir))
  {
    // Copied at once, because the next readdir may overwrite the entry.
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    visit(folder + "/" + name);
  }
}

bool isFolder(const std::string& path, bool followLinks)
{
  struct stat info;
  // lstat describes the link itself, so a link to a folder is a folder with `followLinks` and none
  // without it.
  return (followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) == 0 && S_ISDIR(info.st_mode);
}

// What the font configuration made, given back however the step ends: a
// full heap may throw between the making and the giving back.
template <class T>
using Held = std::unique_ptr<T, void (*)(T*)>;

// The font configuration's own default folders, in its order: a file
// looked for by name is found without starting the configuration, whose
// start reads every rule it has.
std::vector<std::string> defaultFontRoots()
{
  std::vector<std::string> roots;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored in favour of the folder under HOME; with neither, only the
  // two system folders remain before the existence check.
  if (dataHome && *dataHome == '/')
    roots.push_back(std::string(dataHome) + "/fonts");
  else if (home)
    roots.push_back(std::string(home) + "/.local/share/fonts");
  roots.push_back("/usr/local/share/fonts");
  roots.push_back("/usr/share/fonts");
  if (home)
    roots.push_back(std::string(home) + "/.fonts");
  return roots;
}

} // namespace

std::vector<QeString> ExFontFolderTree(const std::vector<std::string>& roots)
{
  std::vector<std::string> found;
  for (const std::string& root : roots)
    if (isFolder(root, true) && std::find(found.begin(), found.end(), root) == found.end())
      found.push_back(root);
  // Roots are exempt from the link test below: a root that is itself a link is still entered.
  const std::size_t rootCount = found.size();
  // Each folder's subfolders after every folder already listed, by name.
  for (std::size_t at = 0; at < found.size(); ++at)
  {
    // A linked folder is listed but not entered, so that a loop of links ends.
    if (at >= rootCount && !isFolder(found[at], false))
      continue;
    // Gathered apart and appended afterwards, because appending to `found` during the listing
    // could move the string that listFolder is reading.
    std::vector<std::string> subfolders;
    listFolder(found[at], [&](const std::string& path) {
      if (isFolder(path, true))
        subfolders.push_back(path);
    });
    std::sort(subfolders.begin(), subfolders.end());
    // With subfolders "b" and "a" under one root the result is root, "a", "b", then the subfolders
    // of "a", then those of "b". A path already present keeps its first place.
    for (std::string& sub : subfolders)
      if (std::find(found.begin(), found.end(), sub) == found.end())
        found.push_back(std::move(sub));
  }
  std::vector<QeString> folders;
  folders.reserve(found.size());
  for (const std::string& folder : found)
    folders.push_back(QeString::fromUtf8(folder));
  return folders;
}

namespace
{

// These styles add nothing to an entry name, so that a regular face is listed as "Arial
// (TrueType)" and matches "Arial" directly.
bool isPlainStyle(const std::string& style)
{
  return style.empty() || style == "Regular" || style == "Normal" || style == "Book" || style == "Roman";
}

// The catalog as kept between runs: its entries' names and files in turn.
std::vector<std::string> catalogAnswer(const ExFontCatalog& catalog)
{
  std::vector<std::string> answer;
  answer.reserve(2 * catalog.fonts.size());
  for (const ExInstalledFont& font : catalog.fonts)
  {
    // Name before file: catalogFromAnswer reads the pairs back in this order.
    answer.push_back(font.entryName.toUtf8());
    answer.push_back(font.fileName.toUtf8());
  }
  return answer;
}

bool catalogFromAnswer(const std::vector<std::string>& answer, ExFontCatalog& catalog)
{
  // An odd count cannot be pairs; it is refused before the catalog is touched, and the caller goes
  // on to ask fontconfig.
  if (answer.size() % 2 != 0)
    return false;
  catalog.fonts.clear();
  for (std::size_t i = 0; i < answer.size(); i += 2)
    catalog.fonts.push_back({QeString::fromUtf8(answer[i]), QeString::fromUtf8(answer[i + 1])});
  catalog.fontsAvailable = true;
  return true;
}

// The key must be the same for asking and keeping, and should change if the layout of the answer
// does, or old answers would be read as new ones.
constexpr char kCatalogQuestion[] = "truetype catalog";

ExFontCatalog computeFontCatalog()
{
  ExFontCatalog catalog;
  catalog.fontsAvailable = false;
  std::vector<std::string> kept;
  if (qeFontconfigKeptAnswer(kCatalogQuestion, kept) && catalogFromAnswer(kept, catalog))
    return catalog;
  const QeFontconfig* fc = qeFontconfig();
  if (!fc)
    return catalog;
  // Declared before the font set, so on every way out the set is destroyed first and the pattern
  // last.
  const Held<FcPattern> pattern(fc->patternCreate(), fc->patternDestroy);
  const Held<FcObjectSet> objects(fc->objectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_FONTFORMAT, FC_INDEX, nullptr),
                                  fc->objectSetDestroy);
  // A null list leaves fontsAvailable false and nothing is kept, so a later run asks again.
  const Held<FcFontSet> fonts(pattern && objects ? fc->fontList(nullptr, pattern.get(), objects.get()) : nullptr,
                              fc->fontSetDestroy);
  if (FcFontSet* set = fonts.get())
  {
    catalog.fontsAvailable = true;
    // Faces of one file and style are one entry, as collections are listed.
    std::map<std::pair<std::string, std::string>, std::vector<std::pair<int, std::string>>> entries;
    for (int i = 0; i < set->nfont; ++i)
    {
      FcPattern* font = set->fonts[i];
      FcChar8* format = nullptr;
      FcChar8* family = nullptr;
      FcChar8* style = nullptr;
      FcChar8* file = nullptr;
      int index = 0;
      // The strings fontconfig hands out belong to the pattern; they are copied before the set
      // goes and are not freed here.
      if (fc->patternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
          std::string(reinterpret_cast<const char*>(format)) != "TrueType")
        continue;
      if (fc->patternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch ||
          fc->patternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
        continue;
      // Style and index are optional: without them the style is empty and the index 0.
      fc->patternGetString(font, FC_STYLE, 0, &style);
      fc->patternGetInteger(font, FC_INDEX, 0, &index);
      std::string styleText = style ? reinterpret_cast<const char*>(style) : "";
      auto& faces = entries[{reinterpret_cast<const char*>(file), styleText}];
      std::string familyText = reinterpret_cast<const char*>(family);
      if (std::none_of(faces.begin(), faces.end(), [&](const auto& f) { return f.second == familyText; }))
        faces.emplace_back(index, familyText);
    }
    for (auto& [key, faces] : entries)
    {
      // Sorting by index puts the families in the order of the faces in the file, as in "MS Gothic
      // & MS PGothic (TrueType)".
      std::sort(faces.begin(), faces.end());
      std::string name;
      for (const auto& face : faces)
      {
        if (!name.empty())
          name += " & ";
        name += face.second;
      }
      if (!isPlainStyle(key.second))
        name += " " + key.second;
      name += " (TrueType)";
      catalog.fonts.push_back({QeString::fromUtf8(name), QeString::fromUtf8(key.first)});
    }
    qeFontconfigKeepAnswer(kCatalogQuestion, catalogAnswer(catalog));
  }
  return catalog;
}

} // namespace

const std::vector<QeString>& ExSystemFontFolders()
{
  // Fonts folders added while the program runs are not seen. If the build throws, the next call
  // tries again.
  static const std::vector<QeString> folders = ExFontFolderTree(defaultFontRoots());
  return folders;
}

QeString ExSystemFontFileIgnoringCase(const QeString& fileName)
{
  static const std::map<QeString, QeString, QeLessNoCase> index = [] {
    std::map<QeString, QeString, QeLessNoCase> files;
    for (const QeString& folder : ExSystemFontFolders())
    {
      listFolder(folder.toUtf8(), [&](const std::string& path) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
          return;
        // The first folder in search order wins.
        files.emplace(QeString::fromUtf8(path.substr(path.rfind('/') + 1)), QeString::fromUtf8(path));
      });
    }
    return files;
  }();
  // The index holds bare names, so a name with a folder could not match.
  if (fileName.find(u'/') >= 0)
    return QeString();
  auto it = index.find(fileName);
  return it == index.end() ? QeString() : it->second;
}

const ExFontCatalog& ExSystemFontCatalog()
{
  static const ExFontCatalog catalog = computeFontCatalog();
  return catalog;
}

// ---------------------------------------------------------------------------

namespace
{

QeString withoutBlanks(QeString text)
{
  text.remove(u' ');
  return text;
}

bool collectionHasFace(const QeString& entry, const QeString& face)
{
  if (entry.find(u'&') < 0)
    return false;
  int start = 0;
  const int length = entry.length();
  // Runs one step past the end so that the last face, which no "&" follows, is compared too.
  for (int i = 0; i <= length; ++i)
  {
    if (i == length || entry[i] == u'&')
    {
      if (entry.mid(start, i - start) == face)
        return true;
      start = i + 1;
    }
  }
  return false;
}

} // namespace

bool ExTrueTypeFileForFace(const QeString& typeface, bool bold, bool italic, int charset,
                           const ExFontCatalog& catalog, QeString& path)
{
  if (typeface.isEmpty())
    return false;

  // The caller's path is the answer only when there is no font list; otherwise it is cleared
  // before the search.
  QeString answer = path;
  if (catalog.fontsAvailable)
  {
    QeString name = typeface;
    QeString key = typeface + u"," + QeString::fromUtf8(std::to_string(charset));
    for (const auto& [subKey, value] : catalog.substitutes)
    {
      if (subKey.compareIgnoringCase(key) == 0)
      {
        int comma = value.find(u',');
        // The charset is cut off the value: "Other,0" gives "Other".
        name = comma > 0 ? value.left(comma) : value;
        break;
      }
    }
    // The count of " BT" marks removed must agree between face and entry, so "Swiss 721" does not
    // match "Swiss 721 BT" although both read the same afterwards.
    const int btCount = name.replace(u" BT", u" ");
    const QeString face = withoutBlanks(name);

    answer = QeString();
    for (const ExInstalledFont& font : catalog.fonts)
    {
      QeString entry = font.entryName;
      if (entry.find(u"(TrueType)") < 0)
        continue;
      // The blank before "(TrueType)" stays, so a style at the end still has a blank on both
      // sides: "Arial Bold (TrueType)" becomes "Arial Bold ", then "Arial" with entryBold set.
      entry.replace(u"(TrueType)", u"");
      if (entry.replace(u" BT", u" ") != btCount)
        continue;
      bool entryBold = false;
      if (btCount > 0)
        entry.replace(u" Extra Bold ", u" XBd ");
      else if (entry.find(u" Extra Bold ") < 0)
        entryBold = entry.replace(u" Bold ", u" ") > 0;
      const bool entryItalic = entry.replace(u" Italic ", u" ") > 0;
      entry = withoutBlanks(entry);
      if (entry == face)
      {
        // Remembered even when the style differs; the search goes on and stops only at an exact
        // style, so a later entry of the same face replaces this one.
        answer = font.fileName;
        if (entryBold == bold && entryItalic == italic)
          break;
      }
      // Whole faces only: "Gothic" is no face of "MS Gothic & MS PGothic".
      if (collectionHasFace(entry, face))
      {
        answer = font.fileName;
        break;
      }
    }
  }

  // Only a bare file name gets the catalog's folder; an answer with a separator is used as it
  // stands.
  if (!answer.isEmpty() && answer.find(u'/') < 0 && answer.find(u'\\') < 0)
    answer = joinFolder(catalog.fontsFolder, answer);
  path = answer;
  return !answer.isEmpty();
}
