/*
 * Checks where the host looks for support files and fonts, and in which order. Most searches run
 * ExLocateFile against a made-up environment whose access check records each path and accepts only
 * listed ones, so a test can compare the whole sequence of attempts as well as the answer. Faces
 * are matched to TrueType files through a small hand-made catalog. The remaining tests use the
 * real host, with temporary folders, the ACAD variable and the installed fonts, and those that
 * need installed fonts skip when there are none.
 */
#include "host_test_support.h"

#include <cstdlib>

#include "host/ExFileSearch.h"
#include "host/ExHostAppServices.h"

namespace
{

// Records every path tried; none exists unless listed.
struct Recorder
{
  // Kept in order and with repeats, so a path tried twice is listed twice.
  std::vector<std::string> tried;
  // Compared exactly, upper and lower case included.
  std::vector<std::string> existing;

  // The access check holds a pointer to this recorder, so the recorder must outlive the
  // environment and stay where it is.
  ExFileSearchEnv env(const char* acad = "", std::vector<QeString> fontFolders = {u"/fonts"})
  {
    ExFileSearchEnv e;
    e.accessible = [this](const QeString& path) {
      tried.push_back(path.toUtf8());
      return std::find(existing.begin(), existing.end(), path.toUtf8()) != existing.end();
    };
    e.acadPath = QeString::fromUtf8(acad);
    // The list moves into the lambda, and the reference it returns is good only while that
    // callable lives. The return type is written out because a deduced one would return a copy.
    e.fontFolders = [folders = std::move(fontFolders)]() -> const std::vector<QeString>& { return folders; };
    return e;
  }
};

// A null drawing means a search without one: the flag is false and the path empty. An empty answer
// means that nothing was found.
std::string locate(Recorder& r, const char* name, int hint, const char* drawing = nullptr, const char* acad = "")
{
  ExFileSearchEnv env = r.env(acad);
  return ExLocateFile(QeString::fromUtf8(name), drawing != nullptr, QeString::fromUtf8(drawing ? drawing : ""), hint,
                      env)
    .toUtf8();
}

using Paths = std::vector<std::string>;

} // namespace

TEST(HostFileSearch, ShapeFontsNeverReachTheFontsFolder)
{
  Recorder r;
  // The shape hint adds .shx from the first attempt. The name is tried as given and in the current
  // folder, which look alike for a bare name, and then in both ACAD folders.
  EXPECT_EQ(locate(r, "romans", kExHintCompiledShape, nullptr, "/a:/b"), "");
  EXPECT_EQ(r.tried, (Paths{"romans.shx", "romans.shx", "/a/romans.shx", "/b/romans.shx"}));

  Recorder font;
  EXPECT_EQ(locate(font, "romans", kExHintFont, nullptr, "/a"), "");
  // With the font hint the bare name goes first, .shx is added for the ACAD folders, and .ttf is
  // put after that for the fonts folder.
  EXPECT_EQ(font.tried, (Paths{"romans", "romans", "/a/romans.shx", "/fonts/romans.shx.ttf"}));
}

TEST(HostFileSearch, TrueTypeNamesGoOnAsTrueType)
{
  Recorder r;
  r.existing = {"/fonts/arial.ttf"};
  EXPECT_EQ(locate(r, "arial.ttf", kExHintFont, "/p/x.dwg", "/a"), "/fonts/arial.ttf");
  // As TrueType the drawing's folder is skipped.
  EXPECT_EQ(r.tried, (Paths{"arial.ttf", "arial.ttf", "/a/arial.ttf", "/fonts/arial.ttf"}));

  Recorder t;
  EXPECT_EQ(locate(t, "Arial", kExHintTrueType), "");
  // The TrueType hint adds .ttf before the first attempt, and an empty ACAD list adds no folders
  // in between.
  EXPECT_EQ(t.tried, (Paths{"Arial.ttf", "Arial.ttf", "/fonts/Arial.ttf"}));
}

TEST(HostFileSearch, ImagesAreLookedForBesideTheDrawing)
{
  Recorder r;
  EXPECT_EQ(locate(r, "..\\images\\a.png", kExHintImage, "/d/p/x.dwg"), "");
  // Backslashes become slashes, then the bare file name is tried. Beside the drawing the relative
  // path comes first, /d/p/ with ../images/a.png giving /d/images/a.png, and the bare name after
  // it.
  EXPECT_EQ(r.tried, (Paths{"../images/a.png", "a.png", "/d/images/a.png", "/d/p/a.png"}));

  Recorder found;
  found.existing = {"/d/p/a.png"};
  // The drawing's folder keeps its drive, D:/d/p/, so the listed /d/p/a.png is no match.
  EXPECT_EQ(locate(found, "C:\\elsewhere\\a.png", kExHintImage, "D:\\d\\p\\x.dwg"), "");
  Recorder native;
  native.existing = {"/d/p/a.png"};
  EXPECT_EQ(locate(native, "C:\\elsewhere\\a.png", kExHintImage, "/d/p/x.dwg"), "/d/p/a.png");

  // Without a drawing the search ends after the current folder.
  Recorder alone;
  EXPECT_EQ(locate(alone, "a.png", kExHintImage), "");
  EXPECT_EQ(alone.tried, (Paths{"a.png", "a.png"}));
}

TEST(HostFileSearch, ExternalReferencesTryTheDrawingExtension)
{
  Recorder r;
  EXPECT_EQ(locate(r, "ref", kExHintXRef, "/d/p/x.dwg"), "");
  // Beside the drawing the relative path and the bare name are each tried without and with .dwg.
  // "ref" has no folder part, so both give the same pair and it shows up twice.
  EXPECT_EQ(r.tried, (Paths{"ref", "ref", "/d/p/ref", "/d/p/ref.dwg", "/d/p/ref", "/d/p/ref.dwg"}));

  Recorder found;
  found.existing = {"/d/p/ref.dwg"};
  EXPECT_EQ(locate(found, "ref", kExHintXRef, "/d/p/x.dwg"), "/d/p/ref.dwg");
}

TEST(HostFileSearch, FolderListTriesEveryEntryAnEmptyOneAtTheRoot)
{
  Recorder r;
  // Both ; and : separate entries. The empty entry becomes /acad.pat, the slash ending /b/ is not
  // doubled, and the drawing's folder comes after the whole list.
  EXPECT_EQ(locate(r, "acad.pat", kExHintPattern, "/p/x.dwg", "/a;;/b/:/c"), "");
  EXPECT_EQ(r.tried,
            (Paths{"acad.pat", "acad.pat", "/a/acad.pat", "/acad.pat", "/b/acad.pat", "/c/acad.pat", "/p/acad.pat"}));

  // A separator ends an entry, so one at the end adds no further empty entry: ";/x:;y;" gives an
  // empty entry, /x, an empty entry and y, which makes four.
  const std::vector<std::pair<const char16_t*, size_t>> lists = {
    {u"", 0}, {u";", 1}, {u"/x;", 1}, {u";/x:;y;", 4}, {u"/x", 1}};
  for (const auto& [list, entries] : lists)
    EXPECT_EQ(ExSplitFolderList(QeString(list)).size(), entries) << QeString(list).toUtf8();
  // The answer keeps its final slash, so a file name can be put right behind it; a path without a
  // folder gives an empty string.
  EXPECT_EQ(ExDrawingFolder(QeString(u"C:\\p\\x.dwg")), QeString(u"C:/p/"));
  EXPECT_EQ(ExDrawingFolder(QeString(u"x.dwg")), QeString());
}

TEST(HostFileSearch, OtherHintsStopAfterTheCurrentFolder)
{
  // A drawing and an ACAD folder are both given, yet neither is tried for these hints.
  for (int hint : {0, 7, 8})
  {
    Recorder r;
    EXPECT_EQ(locate(r, "dir/a.txt", hint, "/p/x.dwg", "/a"), "");
    EXPECT_EQ(r.tried, (Paths{"dir/a.txt", "a.txt"})) << hint;
  }
}

TEST(HostFileSearch, HostSearchesRealFolders)
{
  TempFolder folder;
  folder.write("support/romans.shx", "shape");
  folder.write("more/ltypeshp.shx", "shape");
  // The list mixes both separators, starts with a folder that does not exist and ends with a
  // slash, so one value covers all three.
  const std::string acad = folder.file("missing") + ":" + folder.file("support") + ";" + folder.file("more") + "/";
  const char* old = std::getenv("ACAD");
  // Copied before setenv(), which may invalidate the text getenv() returned.
  std::string saved = old ? old : "";
  ::setenv("ACAD", acad.c_str(), 1);
  ExHostAppServices& host = testServices();
  EXPECT_EQ(host.locateFile(QeString(u"romans"), nullptr, QeFindFileHint::CompiledShapeFile).toUtf8(),
            folder.file("support") + "/romans.shx");
  // Only the part after the last separator counts, so the name is looked up as ltypeshp.shx.
  EXPECT_EQ(host.locateFile(QeString(u"LTYPESHP.SHX\\..\\ltypeshp.shx"), nullptr, QeFindFileHint::FontFile).toUtf8(),
            folder.file("more") + "/ltypeshp.shx");
  EXPECT_EQ(host.locateFile(QeString(u"nothing"), nullptr, QeFindFileHint::CompiledShapeFile), QeString());
  // Here the old pointer only tells whether the variable was set, so an unset one is removed again
  // and not left empty. The checks above are EXPECTs, so a failed one still gets here.
  if (old)
    ::setenv("ACAD", saved.c_str(), 1);
  else
    ::unsetenv("ACAD");
}

// ---------------------------------------------------------------------------

namespace
{

// Plain file names are meant relative to fontsFolder, while the msgothic entry has a full path.
// One entry names several faces joined by " & ", and one lacks the TrueType mark.
ExFontCatalog sampleCatalog()
{
  ExFontCatalog catalog;
  catalog.fontsFolder = QeString(u"/fonts");
  const std::pair<const char16_t*, const char16_t*> fonts[] = {
    {u"Arial (TrueType)", u"arial.ttf"},
    {u"Arial Bold (TrueType)", u"arialbd.ttf"},
    {u"Arial Bold Italic (TrueType)", u"arialbi.ttf"},
    {u"Arial Italic (TrueType)", u"ariali.ttf"},
    {u"Courier 10,12,15", u"coure.fon"},
    {u"MS Gothic & MS PGothic & MS UI Gothic (TrueType)", u"/usr/share/fonts/msgothic.ttc"},
    {u"Swis721 BT (TrueType)", u"swiss.ttf"},
    {u"Swis721 Extra Bold BT (TrueType)", u"swissxbd.ttf"},
    {u"Tahoma (TrueType)", u"tahoma.ttf"},
    {u"Tahoma Bold (TrueType)", u"tahomabd.ttf"},
  };
  for (auto [entry, file] : fonts)
    catalog.fonts.push_back({QeString(entry), QeString(file)});
  // Helv has no entry of its own, so only this pair can lead it to Tahoma.
  catalog.substitutes.push_back({QeString(u"Helv,0"), QeString(u"Tahoma,0")});
  return catalog;
}

// The path starts as "untouched" and a false answer is marked with "!". So "!" means false with
// the path emptied, and "!untouched" means false with the path never written.
std::string fileForFace(const char16_t* face, bool bold, bool italic, int charset = 0)
{
  QeString path(u"untouched");
  bool found = ExTrueTypeFileForFace(QeString(face), bold, italic, charset, sampleCatalog(), path);
  return (found ? "" : "!") + path.toUtf8();
}

} // namespace

TEST(HostFontSearch, TrueTypeFileOfAFace)
{
  struct Case
  {
    const char16_t* face;
    bool bold;
    bool italic;
    const char* answer;
  };
  // Plain file names come back under /fonts, the full msgothic path unchanged.
  const Case cases[] = {
    {u"Arial", false, false, "/fonts/arial.ttf"},
    {u"Arial", true, false, "/fonts/arialbd.ttf"},
    {u"Arial", true, true, "/fonts/arialbi.ttf"},
    {u"Arial", false, true, "/fonts/ariali.ttf"},
    // No entry with the style: the last entry of the face.
    {u"Tahoma", true, true, "/fonts/tahomabd.ttf"},
    {u"MS PGothic", false, false, "/usr/share/fonts/msgothic.ttc"},
    {u"MS UI Gothic", false, false, "/usr/share/fonts/msgothic.ttc"},
    // Only whole faces of a collection match.
    {u"Gothic", false, false, "!"},
    {u"Swis721 BT", false, false, "/fonts/swiss.ttf"},
    {u"Helv", false, false, "/fonts/tahoma.ttf"},
    {u"Courier", false, false, "!"},
    {u"Unknown", false, false, "!"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fileForFace(c.face, c.bold, c.italic), c.answer) << QeString(c.face).toUtf8();

  // An empty face answers false at once and leaves the path.
  EXPECT_EQ(fileForFace(u"", false, false), "!untouched");
  // Without a font list the caller's path stays.
  ExFontCatalog none;
  // Without a font list the answer is true although nothing was looked up, so true alone does not
  // prove that the file exists.
  none.fontsAvailable = false;
  QeString path(u"/given.ttf");
  EXPECT_TRUE(ExTrueTypeFileForFace(QeString(u"Arial"), false, false, 0, none, path));
  EXPECT_EQ(path, QeString(u"/given.ttf"));
}

TEST(HostFontSearch, SystemCatalogNamesTrueTypeEntries)
{
  const ExFontCatalog& catalog = ExSystemFontCatalog();
  for (const ExInstalledFont& font : catalog.fonts)
  {
    // find() gives the position, so any value from 0 up means the mark is there.
    EXPECT_GE(font.entryName.find(u"(TrueType)"), 0);
    EXPECT_EQ(font.fileName[0], u'/');
  }
  if (catalog.fonts.empty())
    GTEST_SKIP() << "no TrueType fonts installed";
  // Every listed face finds a file through the host.
  const ExInstalledFont& first = catalog.fonts.front();
  // Cuts in front of the space before the mark: "Arial (TrueType)" gives "Arial".
  QeString face = first.entryName.left(first.entryName.find(u" (TrueType)"));
  QeString path;
  EXPECT_TRUE(testServices().trueTypePathForFace(face, path)) << face.toUtf8();
}

TEST(HostFileSearch, FontsFolderIgnoresCaseLast)
{
  Recorder r;
  r.existing = {"/fonts/sub/Arial.TTF"};
  ExFileSearchEnv env = r.env();
  // Stands in for the lookup that ignores case and knows just this one font.
  env.fontFileIgnoringCase = [](const QeString& name) {
    return name.compareIgnoringCase(u"arial.ttf") == 0 ? QeString(u"/fonts/sub/Arial.TTF") : QeString();
  };
  EXPECT_EQ(ExLocateFile(QeString(u"arial"), false, QeString(), kExHintTrueType, env).toUtf8(), "/fonts/sub/Arial.TTF");
  // The exact name in the fonts folder goes first. The path found by ignoring case is then put
  // through the access check too, which is why it has to be in the existing list.
  EXPECT_EQ(r.tried, (Paths{"arial.ttf", "arial.ttf", "/fonts/arial.ttf", "/fonts/sub/Arial.TTF"}));
  // Shape fonts never reach the fonts folder, whatever the case.
  Recorder shape;
  ExFileSearchEnv shapeEnv = shape.env();
  shapeEnv.fontFileIgnoringCase = env.fontFileIgnoringCase;
  EXPECT_EQ(ExLocateFile(QeString(u"arial"), false, QeString(), kExHintCompiledShape, shapeEnv), QeString());
}

// The font folders are listed as the font configuration lists its own:
// roots in order, then each listed folder's subfolders by name, breadth
// first; a root named twice or missing is left out, a linked subfolder
// listed and not entered (a link to its parent ends).
TEST(HostFileSearch, FontFolderTreeListsAsTheFontConfiguration)
{
  TempFolder folder;
  folder.write("b/m/x.ttf", "font");
  folder.write("a/z/x.ttf", "font");
  folder.write("a/c/deep/x.ttf", "font");
  folder.write("a/file.ttf", "font");
  // The link leads back to a, so a walk that entered it would go round in circles.
  std::filesystem::create_directory_symlink(folder.path() / "a", folder.path() / "a/c/up");
  const std::string a = folder.file("a"), b = folder.file("b");
  const std::vector<QeString> tree = ExFontFolderTree({b, folder.file("missing"), a, b});
  std::vector<std::string> names;
  for (const QeString& f : tree)
    names.push_back(f.toUtf8());
  // The roots b and a come first, then b's subfolder m and a's c and z, then deep and up below c.
  // file.ttf is not a folder, the second b adds nothing, and nothing below up is listed.
  EXPECT_EQ(names, (std::vector<std::string>{b, a, b + "/m", a + "/c", a + "/z", a + "/c/deep", a + "/c/up"}));
}

TEST(HostFileSearch, SystemFontFilesAreFoundWhateverTheCase)
{
  const std::vector<QeString>& folders = ExSystemFontFolders();
  for (const QeString& folder : folders)
  {
    std::error_code ec;
    // The error code overloads do not throw: a folder that cannot be read ends this loop and the
    // next folder is tried.
    for (std::filesystem::directory_iterator it(folder.toUtf8(), ec), end; !ec && it != end; it.increment(ec))
    {
      if (!it->is_regular_file(ec))
        continue;
      QeString name = QeString::fromUtf8(it->path().filename().string());
      QeString upper = name;
      upper.toUpperInPlace();
      QeString found = ExSystemFontFileIgnoringCase(upper);
      ASSERT_FALSE(found.isEmpty()) << upper.toUtf8();
      // Only the end of the path is compared, ignoring case, because the name may be found in
      // another folder or spelling.
      EXPECT_EQ(found.right(name.length()).compareIgnoringCase(name), 0);
      // One file is enough; the skip below is reached only when no folder holds a regular file.
      return;
    }
  }
  GTEST_SKIP() << "no font files";
}

// Finding the fonts folders may load the system's font configuration: they
// are asked for only when a font is still unfound when its turn comes.
TEST(HostFileSearch, FontsFoldersAreAskedForOnlyWhenReached)
{
  struct Case
  {
    const char* name;
    int hint;
    std::vector<std::string> existing;
    int asked;
  };
  // The count stays 0 for shapes and for fonts found in the ACAD folder /a, and is exactly 1 once
  // a search gets as far as the fonts folder.
  const Case cases[] = {
    {"romans", kExHintCompiledShape, {}, 0},
    {"romans", kExHintFont, {"/a/romans.shx"}, 0},
    {"arial.ttf", kExHintFont, {"/a/arial.ttf"}, 0},
    {"arial.ttf", kExHintFont, {}, 1},
    {"romans", kExHintFont, {}, 1},
  };
  for (const Case& c : cases)
  {
    Recorder r;
    r.existing = c.existing;
    ExFileSearchEnv env = r.env("/a");
    int asked = 0;
    const std::vector<QeString> folders = {u"/fonts"};
    // Replaces the recorder's own callback to count the requests. It refers to locals of this
    // round, so the environment must not be used beyond it.
    env.fontFolders = [&]() -> const std::vector<QeString>& {
      ++asked;
      return folders;
    };
    ExLocateFile(QeString::fromUtf8(c.name), false, QeString(), c.hint, env);
    EXPECT_EQ(asked, c.asked) << c.name << " hint " << c.hint;
  }
}
