/*
 * Runs the host services against drawings and images on disk and checks what reaches the caller:
 * results, raised codes, listed files and printed lines. Many tests share the host from
 * testServices(), so they compare with a starting state or release what they took. The typeface
 * tests bring a host of their own that counts how often it is asked for a font file. Tests that
 * need sample drawings or the system's image reader skip themselves when these are absent. Other
 * input is written to a temporary folder or built in memory.
 */
#include "host_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeFileDependency.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbPlotSettingsValidator.h"
#include "database/entities/solids/QeDbModelerData.h"
#include "fileio/dwg/datastorage/QeDsObjects.h"
#include "host/ExFileSearch.h"
#include "host/ExHostAppServices.h"
#include "host/ExRasterModule.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "kernel/QeStreamBuf.h"

namespace
{

// ---------------------------------------------------------------------------
// Opening drawings

TEST(HostServicesChecks, OpeningAMissingDrawingNamesItsPath)
{
  ExHostAppServices& host = testServices();
  TempFolder folder;
  const std::string missing = folder.file("no such drawing.dwg");
  try
  {
    QeDbDatabasePtr database(host.openDrawingFile(QeString::fromUtf8(missing)), kQeAdoptRef);
    FAIL() << "a missing drawing opened";
  }
  catch (const QeError& error)
  {
    EXPECT_EQ(error.resultCode(), eQeCantOpenFile);
    // The code alone does not say which drawing failed; the message has to carry the whole path,
    // spaces included.
    EXPECT_NE(error.fullMessage().toUtf8().find(missing), std::string::npos) << error.fullMessage().toUtf8();
  }
}

TEST(HostServicesChecks, DrawingsReadFromFilesKeepTheirPath)
{
  ExHostAppServices& host = testServices();
  TempFolder folder;
  const std::string path = folder.write("plan.dxf", "0\nEOF\n");
  QeDbDatabasePtr database(host.openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  ASSERT_TRUE(database);
  EXPECT_EQ(qedbDatabaseFileName(database.get()).toUtf8(), path);
  // Images named by the drawing are then looked for beside it.
  folder.write("photo.png", "png");
  // The folder in the name does not exist beside the drawing. The search drops it and tries the
  // bare file name in the drawing's own folder, which it learns from the database passed in.
  EXPECT_EQ(host.locateFile(QeString(u"elsewhere/photo.png"), database.get(), QeFindFileHint::EmbeddedImageFile).toUtf8(),
            folder.file("photo.png"));
}

TEST(HostServicesChecks, OldDrawingsGiveTheirSummaryFromTheDwgPropsRecord)
{
  const std::string corpus = std::string(LUMETRA_CORPUS_DIR) + "/drawings/";
  if (!std::filesystem::exists(corpus + "sample_AC1015.dwg"))
    GTEST_SKIP() << "no corpus";
  ExHostAppServices& host = testServices();
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1015_ascii.dxf", "sample_R14.dwg", "sample_R12_ascii.dxf",
                           "sample_AC1018.dwg"})
  {
    QeDbDatabasePtr database(host.openDrawingFile(QeString::fromUtf8(corpus + file)), kQeAdoptRef);
    ASSERT_TRUE(database) << file;
    QeDbDatabaseSummaryInfoPtr info = summaryInfoCopy(database.get());
    // Picks the files with AC10 in their names. For the R14 and R12 files the loop checks just
    // that no record is left in the drawing.
    if (std::string(file).find("AC10") != std::string::npos)
    {
      EXPECT_EQ(info->getLastSavedBy(), QeString(u"alber")) << file;
    }
    // The record is taken into the summary and leaves the drawing.
    QeDbObjectPtr named;
    // openObject returns 0 on success. A drawing whose named-objects dictionary cannot be opened
    // is passed over.
    if (database->namedObjectsDictionaryId().openObject(named, QeDb::kForRead) == 0 && named)
    {
      EXPECT_TRUE(QeDbDictionaryPtr(named)->getIdAt(QeString(u"DWGPROPS")).isNull()) << file;
    }
  }
}

// The data-storage records of a newer drawing (its solids' bodies among them)
// are its own: they go with it, and a drawing read after it, wherever it is
// placed in memory, finds none of them.
TEST(HostServicesChecks, ADrawingsDataStoreGoesWithIt)
{
  const std::string corpus = std::string(LUMETRA_CORPUS_DIR) + "/drawings/";
  if (!std::filesystem::exists(corpus + "sample_AC1027.dwg"))
    GTEST_SKIP() << "no corpus";
  ExHostAppServices& host = testServices();
  // Other tests in the process may hold drawings with stores of their own, so counts are compared
  // with this value and not with 0.
  const int before = QeDs::liveStoreCount();
  // The solid whose body the store holds, by its entity's handle.
  const struct
  {
    const char* first;
    std::uint64_t body;
    const char* second;
  } pairs[] = {
    {"sample_AC1027.dwg", 0xD6A, "sample_2000.dwg"},
    {"sample_AC1027_ascii.dxf", 0xD65, "sample_R12_ascii.dxf"},
    {"sample_2013.dwg", 0, "sample_AC1015_ascii.dxf"},
  };
  for (const auto& pair : pairs)
  {
    SCOPED_TRACE(pair.first);
    {
      // The inner scope releases the first drawing before the second is opened, so the second may
      // be given the same memory. Kept open side by side, the two would have different addresses
      // and the test would prove nothing about leftovers.
      QeDbDatabasePtr first(host.openDrawingFile(QeString::fromUtf8(corpus + pair.first)), kQeAdoptRef);
      ASSERT_TRUE(QeDs::hasStore(first.get()));
      EXPECT_EQ(QeDs::liveStoreCount(), before + 1);
      if (pair.body)
      {
        EXPECT_EQ(QeDs::storeOf(first.get()).recordData.count(pair.body), 1u);
      }
    }
    EXPECT_EQ(QeDs::liveStoreCount(), before);
    QeDbDatabasePtr second(host.openDrawingFile(QeString::fromUtf8(corpus + pair.second)), kQeAdoptRef);
    EXPECT_FALSE(QeDs::hasStore(second.get()));
    if (pair.body)
    {
      // Asks the second drawing for the first one's handle; a hit would mean a body left over from
      // it.
      EXPECT_FALSE(qedbHasModelerStream(second.get(), pair.body));
    }
    EXPECT_EQ(QeDs::liveStoreCount(), before);
  }
}

TEST(HostServicesChecks, NewDrawingsGetTheirStandardObjectsWhenAsked)
{
  ExHostAppServices& host = testServices();
  QeDbDatabasePtr bare(host.newDrawingDatabase(false), kQeAdoptRef);
  EXPECT_TRUE(bare->blockTableId().isNull());
  QeDbDatabasePtr full(host.newDrawingDatabase(true, 1), kQeAdoptRef);
  EXPECT_FALSE(full->blockTableId().isNull());
  EXPECT_FALSE(full->layerTableId().isNull());
  EXPECT_EQ(full->appServices(), &host);
}

TEST(HostServicesChecks, RecoverReadsThroughTheInstalledReaderWithRepairOn)
{
  ExHostAppServices& host = testServices();
  TempFolder folder;
  const std::string path = folder.write("damaged.dxf", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n");
  QeStreamBufPtr stream = ExOpenHostFile(QeString::fromUtf8(path), kExFileRead, 64, kExOpenExisting);

  QeAuditInfo info;
  // Repair is switched off on purpose: the call must turn it on in the caller's own record, which
  // the isFixing check below reads.
  info.setFixing(false);
  QeDbDatabasePtr database(host.recoverDrawingFile(stream.get(), &info), kQeAdoptRef);
  ASSERT_TRUE(database);
  EXPECT_TRUE(info.isFixing());
  EXPECT_EQ(database->appServices(), &host);
  // The standard objects the file lacks are made again.
  EXPECT_FALSE(database->blockTableId().isNull());

  // Without the caller's record the call makes its own.
  stream->seek(0, 0);
  QeDbDatabasePtr again(host.recoverDrawingFile(stream.get(), nullptr), kQeAdoptRef);
  EXPECT_TRUE(again);

  // What the reader raises reaches the caller.
  const std::string garbage = folder.write("garbage.dwg", "AC9999 not a drawing");
  QeStreamBufPtr bad = ExOpenHostFile(QeString::fromUtf8(garbage), kExFileRead, 64, kExOpenExisting);
  // raisedCode gives 0 when nothing is raised. The pointer around the result would release the
  // drawing if one did come back.
  EXPECT_NE(raisedCode([&] { QeDbDatabasePtr(host.recoverDrawingFile(bad.get(), nullptr), kQeAdoptRef); }), 0);
}

TEST(HostServicesChecks, LayoutControllerAndPlotValidatorAreTheKeptObjects)
{
  ExHostAppServices& host = testServices();
  // The host keeps this object and hands out a bare pointer: asking twice gives the same address,
  // and the test takes no ownership. The same holds for the validator below.
  QeDbLayoutManager* manager = host.layoutController();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(host.layoutController(), manager);
  EXPECT_EQ(static_cast<QeRxObject*>(manager), host.layoutManagerObject().get());

  QeDbPlotSettingsValidator* validator = host.plotValidator();
  ASSERT_NE(validator, nullptr);
  EXPECT_EQ(host.plotValidator(), validator);
  // Made with its lists built once, for no plot settings.
  std::vector<QeString> devices;
  validator->listDevices(devices);
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.front(), QeString(u"None"));
  // The layouts of a database reach the same objects through its host.
  QeDbDatabasePtr database(host.newDrawingDatabase(true), kQeAdoptRef);
  EXPECT_EQ(qedbLayoutManagerOf(database.get()), manager);
}

TEST(HostServicesChecks, ReferencedDrawingsAreProbedForTheirGuids)
{
  const std::string corpus = std::string(LUMETRA_CORPUS_DIR) + "/drawings/";
  const std::string path = corpus + "sample_AC1018.dwg";
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << "no corpus";
  ExHostAppServices& host = testServices();
  QeDbDatabasePtr referenced(host.openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  ASSERT_TRUE(referenced);
  // Guards the comparisons below, since two empty GUIDs would be equal as well.
  ASSERT_FALSE(referenced->getFINGERPRINTGUID().isEmpty());

  QeDbDatabasePtr database(host.newDrawingDatabase(true), kQeAdoptRef);
  QeFileDependencyManagerPtr manager = qedbFileDependencyManager(database.get());
  // Registering is enough to have the GUIDs read out of the referenced file. The entry starts out
  // as modified, and refreshing it while the file is unchanged clears the mark.
  const int index = manager->registerFile(QeString(QeFileDependencyFeature::kXRef), QeString::fromUtf8(path), false, false);
  QeFileDependencyInfoPtr entry;
  ASSERT_EQ(manager->entryByIndex(index, entry, false), 0);
  EXPECT_EQ(entry->fingerprintGuid, referenced->getFINGERPRINTGUID());
  EXPECT_EQ(entry->versionGuid, referenced->getVERSIONGUID());
  EXPECT_TRUE(entry->modified);
  EXPECT_EQ(manager->refreshByIndex(index), 0);
  EXPECT_FALSE(entry->modified);

  // A DXF file, a release before R14 and a damaged file keep their GUIDs
  // as they were; their size and time are still taken.
  TempFolder folder;
  // Both made-up files are a release mark followed by 100 zeros. This one is passed over for its
  // release; the next has a release that is probed but no readable header behind it. Registering
  // either must succeed without raising.
  const std::string old = folder.write("old.dwg", std::string("AC1012") + std::string(100, '\0'));
  const std::string broken = folder.write("broken.dwg", std::string("AC1018") + std::string(100, '\0'));
  for (const std::string& other : {corpus + "sample_AC1018_ascii.dxf", old, broken})
  {
    const int at = manager->registerFile(QeString(QeFileDependencyFeature::kXRef), QeString::fromUtf8(other), false, false);
    QeFileDependencyInfoPtr info;
    ASSERT_EQ(manager->entryByIndex(at, info, false), 0) << other;
    EXPECT_TRUE(info->fingerprintGuid.isEmpty()) << other;
    EXPECT_TRUE(info->versionGuid.isEmpty()) << other;
    EXPECT_GT(info->fileSize, 0) << other;
  }
  // Other features are never probed.
  const int text = manager->registerFile(QeString(QeFileDependencyFeature::kText), QeString::fromUtf8(path), false, false);
  // The path is the one whose GUIDs were read above, so an empty GUID here comes from the feature
  // and not from the file.
  QeFileDependencyInfoPtr font;
  ASSERT_EQ(manager->entryByIndex(text, font, false), 0);
  EXPECT_TRUE(font->fingerprintGuid.isEmpty());
}

// Finds a typeface's file without the system's catalogue, counting the asks.
class FaceCountingServices : public ExServices
{
public:
  using ExServices::trueTypePathForFace;
  // Counts from the making of the host and is not reset, so the tests compare running totals.
  int asked = 0;
  // Succeeds for any face without touching the disk: Arial becomes /fonts/Arial.ttf whether or not
  // such a file exists, so results do not depend on the fonts installed.
  bool trueTypePathForFace(const QeString& face, QeString& path) override
  {
    ++asked;
    path = QeString(u"/fonts/") + face + u".ttf";
    return true;
  }
  QeString locateFile(const QeString& name, QeDbDatabase*, QeFindFileHint) override { return name; }
};

// A style that keeps its font as a typeface: the extended data name it after
// the file name field, as drawings of R2000 on store it.
std::string typefaceStyle(const char* handle, const char* name, const char* face)
{
  // DXF goes in pairs of lines, code then value, so the empty value after code 4 must keep its
  // line. The file name under code 3 is arial.ttf whatever the face; Verdana turning up in the
  // list therefore proves that the extended data were used.
  return std::string("0\nSTYLE\n5\n") + handle +
         "\n330\n3\n100\nAcDbSymbolTableRecord\n100\nAcDbTextStyleTableRecord\n2\n" + name +
         "\n70\n0\n40\n0.0\n41\n1.0\n50\n0.0\n71\n0\n42\n2.5\n3\narial.ttf\n4\n\n1001\nACAD\n1000\n" + face +
         "\n1071\n34\n";
}

// Naming a typeface's file builds the system's font catalogue, slow to
// start: a load leaves it to whoever reads the file list first, who still
// finds each style's file.
TEST(HostServicesChecks, ALoadNamesNoTypefaceFileUntilTheFileListIsRead)
{
  FaceCountingServices host;
  TempFolder folder;
  // Three styles carry a typeface, two of them Arial, and the fourth names the file txt. The APPID
  // table registers ACAD, the application the styles' extended data belong to. The handle seed 100
  // is hexadecimal and lies above DE, the highest handle used.
  const std::string path = folder.write(
    "faces.dxf",
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n"
    "0\nTABLE\n2\nAPPID\n5\n9\n330\n0\n100\nAcDbSymbolTable\n70\n1\n"
    "0\nAPPID\n5\n12\n330\n9\n100\nAcDbSymbolTableRecord\n100\nAcDbRegAppTableRecord\n2\nACAD\n70\n0\n0\nENDTAB\n"
    "0\nTABLE\n2\nSTYLE\n5\n3\n330\n0\n100\nAcDbSymbolTable\n70\n4\n" +
      typefaceStyle("11", "Standard", "Arial") + typefaceStyle("DC", "Notes", "Verdana") +
      typefaceStyle("DD", "Titles", "Arial") +
      "0\nSTYLE\n5\nDE\n330\n3\n100\nAcDbSymbolTableRecord\n100\nAcDbTextStyleTableRecord\n2\nPlain\n70\n0\n"
      "40\n0.0\n41\n1.0\n50\n0.0\n71\n0\n42\n2.5\n3\ntxt\n4\n\n"
      "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  QeDbDatabasePtr database(host.newDrawingDatabase(false), kQeAdoptRef);
  database->readFile(QeString::fromUtf8(path));
  EXPECT_EQ(host.asked, 0);

  QeFileDependencyManagerPtr manager = qedbFileDependencyManager(database.get());
  // A name listed already is answered without the typefaces; one not
  // listed may be theirs.
  QeFileDependencyInfoPtr entry;
  // The style says txt and the entry is found as txt.shx: file names are listed with their
  // extension added.
  ASSERT_EQ(manager->entryByKey(QeString(QeFileDependencyFeature::kText), QeString(u"txt.shx"), entry, true), 0);
  EXPECT_EQ(host.asked, 0);
  // A miss cannot be settled before the typefaces are resolved, so this failing lookup triggers
  // the three asks: one for each style with a face, hence Arial twice. The name is still not
  // found, because the entry goes by its full path.
  EXPECT_NE(manager->entryByKey(QeString(QeFileDependencyFeature::kText), QeString(u"arial.ttf"), entry, true), 0);
  EXPECT_EQ(host.asked, 3);
  ASSERT_EQ(manager->entryByKey(QeString(QeFileDependencyFeature::kText), QeString(u"/fonts/Arial.ttf"), entry, false),
            0);
  // The styles Standard and Titles share this entry, and it counts both.
  EXPECT_EQ(entry->referenceCount.load(), 2);
  EXPECT_EQ(entry->foundFileName, QeString(u"Arial.ttf"));

  std::set<std::string> listed;
  manager->startIteration(QeString(QeFileDependencyFeature::kText), false, false, false);
  for (std::int32_t i = manager->nextIndex(); i != 0; i = manager->nextIndex())
  {
    ASSERT_EQ(manager->entryByIndex(i, entry, true), 0);
    listed.insert(entry->entryPath().toUtf8());
  }
  EXPECT_EQ(listed, (std::set<std::string>{"/fonts/Arial.ttf", "/fonts/Verdana.ttf", "txt.shx"}));
  EXPECT_EQ(host.asked, 3);
}

// ---------------------------------------------------------------------------
// Support-file search

TEST(HostServicesChecks, SearchTriesCurrentThenProgramThenAcadThenDrawingFolders)
{
  std::vector<std::string> tried;
  ExFileSearchEnv env;
  // Refusing each path drives the search through to its end, and the list keeps the order of the
  // tries.
  env.accessible = [&](const QeString& path) {
    tried.push_back(path.toUtf8());
    return false;
  };
  env.programFolder = QeString(u"/opt/prog/");
  // Both the colon and the semicolon separate folders, and a closing slash is not doubled.
  env.acadPath = QeString(u"/a:/b;/c/");
  const std::vector<QeString> fonts = {QeString(u"/fonts")};
  // The written return type matters: without it the lambda would return a copy of the vector, and
  // a reference to that copy would dangle. For the same reason fonts has to outlive the search.
  env.fontFolders = [&]() -> const std::vector<QeString>& { return fonts; };
  ExLocateFile(QeString(u"sub/romans"), true, QeString(u"/p/x.dwg"), kExHintFont, env);
  // The path as given comes first, then the bare name in the current folder and in the program
  // folder. From the ACAD folders on .shx is added, and the font folder gets .ttf on top of that,
  // hence romans.shx.ttf. The folder /p comes from the drawing's path.
  const std::vector<std::string> expected = {"sub/romans",         "romans",         "/opt/prog/romans",
                                             "/a/romans.shx",      "/b/romans.shx",  "/c/romans.shx",
                                             "/p/romans.shx",      "/fonts/romans.shx.ttf"};
  EXPECT_EQ(tried, expected);
}

TEST(HostServicesChecks, FilesAreFoundInTheProgramFolderBeforeAcad)
{
  TempFolder folder;
  // hatch.pat lies in both folders and settles their order; only.pat shows that the second folder
  // is still reached when the first lacks the file.
  folder.write("prog/hatch.pat", "program's");
  folder.write("acad/hatch.pat", "acad's");
  folder.write("acad/only.pat", "acad's");
  ExFileSearchEnv env;
  env.accessible = [](const QeString& path) { return ExFileAccessible(path.toUtf8(), kExFileRead); };
  // The program folder carries its closing slash, just as the host's programFolder() returns it.
  // The ACAD folder goes without, and the search puts one in.
  env.programFolder = QeString::fromUtf8(folder.file("prog") + "/");
  env.acadPath = QeString::fromUtf8(folder.file("acad"));
  EXPECT_EQ(ExLocateFile(QeString(u"hatch.pat"), false, QeString(), kExHintPattern, env).toUtf8(),
            folder.file("prog") + "/hatch.pat");
  EXPECT_EQ(ExLocateFile(QeString(u"only.pat"), false, QeString(), kExHintPattern, env).toUtf8(),
            folder.file("acad") + "/only.pat");
  EXPECT_EQ(ExLocateFile(QeString(u"none.pat"), false, QeString(), kExHintPattern, env), QeString());

  // The host's program folder is the one of the running program.
  char self[4096] = {};
  // readlink writes no terminator. The zeroed buffer, offered less its last byte, supplies one
  // however long the path is.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string expected(self);
  expected = expected.substr(0, expected.rfind('/') + 1);
  EXPECT_EQ(testServices().programFolder().toUtf8(), expected);
}

// ---------------------------------------------------------------------------
// Progress

TEST(HostServicesChecks, ProgressLinesGoToStandardErrorOnly)
{
  QeDbHostAppProgressMeter* meter = testServices().acquireProgressMeter();
  ASSERT_NE(meter, nullptr);
  // Empties what earlier code left in the stdio buffer; it could otherwise land in the capture and
  // break the check for empty output.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  meter->beginTask(QeString(u"Loading"));
  meter->setStepCount(4);
  for (int i = 0; i < 4; ++i)
    meter->stepDone();
  meter->endTask();
  std::fflush(stdout);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  testServices().returnProgressMeter(meter);
  EXPECT_EQ(out, "");
  // The percentage is steps done over the limit, so each of the four steps adds 25.
  EXPECT_EQ(err, "------- Started Loading\nMeter Limit: 4\nProgress: 25.00%\nProgress: 50.00%\n"
                 "Progress: 75.00%\nProgress: 100.00%\n------- Stopped\n");
}

// ---------------------------------------------------------------------------
// Raster conversion, checked with the system's own image reader

// Palette entry i: blue 10 i, green 15 i, red 250 - 10 i.
std::string paletteOf(int count)
{
  // Each channel fits a byte up to i = 17, where green reaches 255. A larger palette would wrap
  // and no longer match paletteColour.
  std::string palette;
  for (int i = 0; i < count; ++i)
  {
    palette += char(10 * i);
    palette += char(15 * i);
    palette += char(250 - 10 * i);
    palette += char(0);
  }
  return palette;
}

struct Rgb
{
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Repeats the formula of paletteOf in the order red, green, blue, so the two must change together.
// Entry 7 is (180, 105, 70).
Rgb paletteColour(int index)
{
  return {250 - 10 * index, 15 * index, 10 * index};
}

const char* const kImageReader = "/usr/bin/gdk-pixbuf-pixdata";

// Pixels of an image file as the system's image library reads it, top row
// first; empty when it refuses the file.
std::vector<std::vector<Rgb>> readWithImageLibrary(const std::string& path, const std::string& outPath)
{
  // The single quotes carry paths with spaces through the shell, so neither path may contain a
  // single quote.
  const std::string command = std::string(kImageReader) + " '" + path + "' '" + outPath + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0)
    return {};
  std::ifstream in(outPath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  if (bytes.size() < 24 || bytes.compare(0, 4, "GdkP") != 0)
    return {};
  // The header is big-endian. The low byte of the type gives the colour form, 1 for RGB and 2 for
  // RGBA, and its top byte the encoding, where 1 means raw pixels.
  const uint32_t type = be32(8), stride = be32(12), width = be32(16), height = be32(20);
  const int channels = (type & 0xFF) == 2 ? 4 : 3;
  // Run-length pixel data are turned away because the loop below indexes raw rows. The size is
  // worked out in size_t, so that stride times height does not wrap at 32 bits and let the loop
  // read past the end.
  if ((type >> 24) != 1 || bytes.size() < 24 + size_t(stride) * height)
    return {};
  std::vector<std::vector<Rgb>> rows(height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
    {
      const size_t at = 24 + size_t(y) * stride + size_t(x) * channels;
      rows[y].push_back({uint8_t(bytes[at]), uint8_t(bytes[at + 1]), uint8_t(bytes[at + 2])});
    }
  return rows;
}

TEST(HostServicesChecks, CompressedBitmapsAreSavedAsFilesTheImageLibraryReads)
{
  if (::access(kImageReader, X_OK) != 0)
    GTEST_SKIP() << "no image reader on this system";
  // The loader expands compressed or masked pixels, the module saves the result plain, and an
  // independent program decodes that file. A mistake shared by loader and writer, such as swapped
  // channels, would cancel out if the module read back its own output.
  QeRxModule* module = ExRasterModuleEntry(QeString(u"RxRasterServices"));
  auto* raster = static_cast<ExRasterModule*>(static_cast<QeRxRasterServices*>(module));
  TempFolder folder;

  struct Case
  {
    const char* name;
    std::string file;
    std::vector<std::vector<Rgb>> expected; // top row first
    uint8_t colours;                         // palette entries written
  };
  // Index 0, the value kept by pixels that the run-length data skip. Its colour is (250, 0, 0), so
  // it cannot be confused with colour bytes that were merely left zero.
  const Rgb black = paletteColour(0);
  std::vector<Case> cases;
  // 8 bits, 5 x 3: a run, a literal, end of line, a move, a run cut at the
  // end of its row, end of bitmap.
  cases.push_back({"rle8",
                   bmpFile(5, 3, 8, 1, paletteOf(8),
                           std::string("\x03\x07", 2) + std::string("\x00\x03\x01\x02\x03\x00", 6) +
                             std::string("\x00\x00", 2) + std::string("\x00\x02\x01\x01", 4) +
                             std::string("\x09\x05", 2) + std::string("\x00\x01", 2)),
                   {{black, paletteColour(5), paletteColour(5), paletteColour(5), paletteColour(5)},
                    {black, black, black, black, black},
                    {paletteColour(7), paletteColour(7), paletteColour(7), paletteColour(1), paletteColour(2)}},
                   8});
  // 4 bits, 6 x 2: a run alternating two indices, a literal of three, end
  // of line, a run of 6.
  cases.push_back({"rle4",
                   bmpFile(6, 2, 4, 2, paletteOf(16),
                           std::string("\x03\xAB", 2) + std::string("\x00\x03\x12\x30", 4) +
                             std::string("\x00\x00", 2) + std::string("\x06\xCC", 2) + std::string("\x00\x01", 2)),
                   {std::vector<Rgb>(6, paletteColour(12)),
                    {paletteColour(10), paletteColour(11), paletteColour(10), paletteColour(1), paletteColour(2),
                     paletteColour(3)}},
                   16});
  // 16 bits with the 5-6-5 masks, 2 x 2.
  {
    std::string masks;
    put32(masks, 0xF800);
    put32(masks, 0x07E0);
    put32(masks, 0x001F);
    std::string pixels;
    const uint16_t values[] = {0xFFFF, 0x0000, 0x8410, 0xF81F};
    for (uint16_t v : values)
      put16(pixels, v);
    auto colour = [](uint16_t p) { return Rgb{(p >> 11) * 8, ((p >> 5) & 63) * 4, (p & 31) * 8}; };
    // The file stores the bottom row first, so the first two values are expected in the second
    // row. With the low bits left 0, 0xFFFF becomes (248, 252, 248).
    cases.push_back({"bitfields", bmpFile(2, 2, 16, 3, masks, pixels),
                     {{colour(values[2]), colour(values[3])}, {colour(values[0]), colour(values[1])}},
                     0});
  }

  for (const Case& c : cases)
  {
    QeMemoryStreamPtr stream = QeMemoryStream::createNew();
    stream->writeBytes(c.file.data(), c.file.size());
    stream->rewind();
    QeGiRasterImagePtr image = raster->loadImageFromStream(stream.get());
    ASSERT_TRUE(image) << c.name;
    const std::string saved = folder.file(std::string(c.name) + ".bmp");
    ASSERT_TRUE(raster->saveImage(image.get(), QeString::fromUtf8(saved))) << c.name;
    // The saved file is uncompressed and says how many colours it lists (a
    // reader takes 0 as a palette of the full depth).
    std::ifstream in(saved, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 54u) << c.name;
    // Byte 30 starts the compression field and byte 46 the colour count. Both are little-endian,
    // so the low byte is enough for the counts 8, 16 and 0 expected here.
    EXPECT_EQ(uint8_t(bytes[30]), 0) << c.name;
    EXPECT_EQ(uint8_t(bytes[46]), c.colours) << c.name;
    EXPECT_EQ(readWithImageLibrary(saved, folder.file(std::string(c.name) + ".pixdata")), c.expected) << c.name;
  }
  module->destroyModule();
}

} // namespace

// A referenced drawing is opened partially for the walk of nested files;
// its list is that of all its objects, whose fonts are read only with them.
TEST(HostServicesChecks, TheNestedWalkListsTheFilesOfEveryObjectOfAReferencedDrawing)
{
  const std::string corpus = std::string(LUMETRA_CORPUS_DIR) + "/drawings/";
  const std::string path = corpus + "sample_AC1015.dwg";
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << "no corpus";
  FaceCountingServices host;  // finds every file by its name
  // The empty feature name walks entries of every feature, so the text ones are picked out here.
  // With nested set, the walk also goes into referenced drawings. An entry that cannot be fetched
  // is passed over.
  const auto fontsListed = [](QeDbDatabase* db, bool nested) {
    QeFileDependencyManagerPtr manager = qedbFileDependencyManager(db);
    manager->startIteration(QeString(), false, false, nested);
    std::set<std::string> fonts;
    QeFileDependencyInfoPtr entry;
    for (std::int32_t i = manager->nextIndex(); i != 0; i = manager->nextIndex())
      if (manager->entryByIndex(i, entry, false) == 0 && entry->feature == QeString(QeFileDependencyFeature::kText))
        fonts.insert(entry->fullFileName.toUtf8());
    return fonts;
  };
  QeDbDatabasePtr whole(host.openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  ASSERT_TRUE(whole);
  std::set<std::string> expected = fontsListed(whole.get(), false);
  // Guards against a hollow pass: with hardly any fonts in the referenced drawing, the final
  // comparison would say little about the nested walk.
  EXPECT_GT(expected.size(), 2u);

  QeDbDatabasePtr database(host.newDrawingDatabase(true), kQeAdoptRef);
  // Taken before the reference is registered. The nested walk lists the new drawing's own fonts as
  // well, so the expected set is the union of both.
  const std::set<std::string> own = fontsListed(database.get(), false);
  expected.insert(own.begin(), own.end());
  // This entry is the sole link between the new drawing and the file: no reference is inserted, so
  // the nested walk has to start from the file list.
  qedbFileDependencyManager(database.get())
    ->registerFile(QeString(QeFileDependencyFeature::kXRef), QeString::fromUtf8(path), false, false);
  EXPECT_EQ(fontsListed(database.get(), true), expected);
}
