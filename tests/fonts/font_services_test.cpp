#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../kernel/rx_test_support.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeGiDefaultContextClass.h"
#include "kernel/QeRxClass.h"
#include "fonts/QeFontHost.h"
#include "fonts/QeFontMapper.h"
#include "fonts/QeFontTable.h"
#include "fonts/QeShxFont.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeRxDictionary.h"
#include "platform/QeFontFace.h"
#include "shx_fixtures.h"

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

TEST(FontMapperTest, LoadsLinesAndFollowsTheMap) {
  struct Case {
    const char* map;
    const char16_t* name;
    const char16_t* answer;
  } cases[] = {
      {"romans.shx;simplex.shx\n", u"ROMANS.SHX", u"simplex.shx"},
      {"romans.shx;simplex.shx\n", u"romans.shx", u"simplex.shx"},
      {"romans.shx;simplex.shx\nSIMPLEX.SHX;txt.shx\n", u"romans.shx", u"txt.shx"},
      {"TXT;arial.ttf\n", u"TXT.SHX", u"arial.ttf"},
      {"A;B\r\nA;C\r\n", u"A", u"B"},  // the first value wins
      {"A;B", u"A.SHX", u"B"},
      {"ROMANS;x.ttf\n", u"ROMANS__.SHX", u"x.ttf"},
      {"ROMANS.SHX;y.shx\n", u"C:\\FONTS\\ROMANS.SHX", u"y.shx"},
      {"no semicolon\n", u"no semicolon", u""},
      {"A.SHX;A\n", u"A.SHX", u"A"},  // a cycle ends with the last name found
      {"A.SHX;B\nB.SHX;A\n", u"A.SHX", u"A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    QeFontMapper mapper;
    mapper.loadMap(bytesOf(c.map));
    QeString got = mapper.mapFont(QeString(c.name));
    EXPECT_EQ(got.toUtf8(), QeString(c.answer).toUtf8());
  }
  QeFontMapper lastLine;
  lastLine.loadMap(bytesOf("A;B"));
  EXPECT_EQ(lastLine.lookup(QeString(u"A")), QeString(u"B"));
  QeFontMapper unloaded;
  EXPECT_TRUE(unloaded.mapFont(QeString(u"A")).isEmpty());
}

// A host over a folder of fixture files.
class FixtureHost : public QeFontHost {
public:
  std::map<std::string, std::string> files;  // upper-case name -> path
  std::vector<std::string> warnings;
  QeString locateFile(const QeString& name, int) override {
    QeString key = name;
    key.toUpperInPlace();
    auto it = files.find(key.toUtf8());
    return it == files.end() ? QeString() : QeString::fromUtf8(it->second);
  }
  QeString fontMappingFile(const QeString& name, int type) override {
    return type == 3 ? QeString() : substituteFontByMap(name, *this, true);
  }
  QeString formatMessage(int code, const QeString& a, const QeString& b) override {
    return QeString::fromUtf8(std::to_string(code) + " " + a.toUtf8() + " " + b.toUtf8());
  }
  void warning(const QeString& category, const QeString& text) override {
    warnings.push_back(category.toUtf8() + ": " + text.toUtf8());
  }
  std::map<std::string, std::string> faceFiles;  // type face -> file name
  bool trueTypePathForFace(const QeFontDescriptor& descriptor, QeString& path) override {
    auto it = faceFiles.find(descriptor.typeFace.toUtf8());
    if (it == faceFiles.end()) return false;
    path = QeString::fromUtf8(it->second);
    return true;
  }
};

class FontServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    qefontStartModule();
    // One folder per test: ctest runs the tests of this file side by side,
    // and a shared folder let one test truncate a font another was reading.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::path("fonts_fixtures") / info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    write("main.shx", makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'A', "A", {0x40}}}));
    write("big.shx", makeBigFont({{0x81, 0x9F}}, {{0, "b", {8, 8, 0, 0, 0}}, {0x8140, "", {0x40}}}));
    write("bad.shx", bytesOf("garbage without a signature"));
  }
  void TearDown() override {
    qefontStopModule();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    QeString key = QeString::fromUtf8(name);
    key.toUpperInPlace();
    host.files[key.toUtf8()] = (dir / name).string();
  }
  QeDbFontServices& services() {
    QeRxObjectPtr obj = GetRootDictionary()->objectByKey(QeString(kQeFontServicesKey));
    auto* s = dynamic_cast<QeDbFontServices*>(obj.get());
    EXPECT_NE(s, nullptr);
    return *s;
  }
  static QeGiTextStyle style(const char16_t* file, const char16_t* big = u"") {
    QeGiTextStyle s;
    s.fileName = QeString(file);
    s.bigFontFileName = QeString(big);
    return s;
  }

  RxRuntimeScope runtime;
  std::filesystem::path dir;
  FixtureHost host;
};

TEST_F(FontServicesTest, ResolvesFontsAndFallsBackWithOneWarningPerName) {
  QeDbFontServices& fs = services();
  QeFontTable* table = qefontTable();

  QeStyleFonts found = fs.loadStyleFonts(style(u"main.shx"), host);
  EXPECT_EQ(found.font->getAbove(), 10);
  EXPECT_FALSE(found.fontPath.isEmpty());
  EXPECT_EQ(found.font->getFileName(), QeString(u"main.shx"));

  // Missing files: the default fonts, and each name is reported once.
  for (int run = 0; run < 2; ++run) {
    // A TrueType name that no installed family answers to.
    QeGiTextStyle arial = style(u"nosuchface.ttf");
    arial.styleName = QeString(u"second");
    EXPECT_EQ(fs.loadStyleFonts(arial, host).font.get(), table->defaultTextFont().get());
    arial.packedDescription = 0x2000000;  // another key, the same name
    fs.loadStyleFonts(arial, host);
    EXPECT_EQ(fs.loadStyleFonts(style(u"gdt"), host).font.get(), table->defaultGdtFont().get());
  }
  EXPECT_EQ(host.warnings, (std::vector<std::string>{"FNTSUBST: 835 nosuchface.ttf ", "FNTSUBST: 836 gdt "}));

  // A shape-file style whose file is missing draws nothing and says nothing.
  QeGiTextStyle shapes = style(u"ltypeshp.shx");
  shapes.styleFlags = QeGiTextStyle::kShapeFile;
  EXPECT_EQ(fs.loadStyleFonts(shapes, host).font.get(), table->defaultShapeFont().get());
  EXPECT_EQ(host.warnings.size(), 2u);

  // A style naming a big font as its font.
  QeStyleFonts bigOnly = fs.loadStyleFonts(style(u"big.shx"), host);
  EXPECT_EQ(bigOnly.font.get(), table->defaultTextFont().get());
  ASSERT_TRUE(bigOnly.bigFont);
  EXPECT_TRUE(bigOnly.bigFont->isBigFont());
  EXPECT_EQ(fs.loadStyleFonts(style(u"big.shx"), host).bigFont.get(), bigOnly.bigFont.get());

  // A big font beside its main font is linked to it; a style seen before
  // still gets its big font.
  for (int run = 0; run < 2; ++run) {
    QeStyleFonts pair = fs.loadStyleFonts(style(u"main.shx", u"big"), host);
    ASSERT_TRUE(pair.bigFont);
    auto* big = dynamic_cast<QeShxFont*>(pair.bigFont.get());
    EXPECT_EQ(big->linkedFont(), pair.font.get());
  }

  // A file that is no SHX font counts as not found.
  EXPECT_EQ(fs.loadStyleFonts(style(u"bad.shx"), host).font.get(), table->defaultTextFont().get());
}

TEST_F(FontServicesTest, FontMapSubstitutesAndReports) {
  write("fontmap.fmp", bytesOf("romans.shx;main.shx\n"));
  loadFontMapFromBytes(bytesOf("romans.shx;main.shx\n"));
  QeStyleFonts mapped = services().loadStyleFonts(style(u"romans.shx"), host);
  EXPECT_EQ(mapped.font->getAbove(), 10);
  ASSERT_EQ(host.warnings.size(), 2u);
  EXPECT_EQ(host.warnings[0].rfind("FNTSUBST: 833 romans.shx main.shx", 0), 0u);
}

// A TrueType font keeps the name its style found it by, not the path it
// was read from; one found by its type face alone keeps its path.
TEST_F(FontServicesTest, TrueTypeFontsKeepTheNameTheyWereFoundBy) {
  QeFontFaceMatch match;
  if (!qeFontFaceFind("DejaVu Sans", false, false, match) || !match.exact)
    GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::string file = std::filesystem::path(match.path).filename().string();
  host.files["LUMETRAFACE.TTF"] = match.path;
  QeString upper = QeString::fromUtf8(file);
  upper.toUpperInPlace();
  host.files[upper.toUtf8()] = match.path;
  // The table's key of a style with a type face is the face and its
  // description, so each case has a pitch of its own.
  struct Case {
    const char16_t* file;
    const char16_t* face;
    std::uint32_t pitch;
    bool hostKnowsFace;
    std::string name;
  } cases[] = {
      {u"lumetraface.ttf", u"DejaVu Sans", 0, false, "lumetraface.ttf"},  // by its file name, with a face
      {u"lumetraface.ttf", u"", 0, false, "lumetraface.ttf"},             // by its file name alone
      {u"", u"DejaVu Sans", 1, true, file},                              // the host's file of the face
      {u"", u"DejaVu Sans", 2, false, match.path},                       // the face alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.file).toUtf8() + " | " + QeString(c.face).toUtf8() + " | " + c.name);
    host.faceFiles.clear();
    if (c.hostKnowsFace) host.faceFiles["DejaVu Sans"] = file;
    QeGiTextStyle s = style(c.file);
    s.typeface = QeString(c.face);
    s.packedDescription = c.pitch;
    QeStyleFonts found = services().loadStyleFonts(s, host);
    ASSERT_TRUE(found.font);
    ASSERT_FALSE(found.font->isShxFont());
    EXPECT_EQ(found.font->getFileName().toUtf8(), c.name);
    EXPECT_EQ(found.fontPath.toUtf8(), c.hostKnowsFace || *c.file ? match.path : std::string());
  }
}

TEST_F(FontServicesTest, BuiltInFontsAndKeys) {
  QeFontTable* table = qefontTable();
  ASSERT_NE(table, nullptr);
  QeFontPtr text = table->defaultTextFont();
  EXPECT_EQ(text->getAbove(), 21);
  EXPECT_EQ(text->getBelow(), 6);
  EXPECT_EQ(text->kindFlags(), 8u);
  EXPECT_EQ(table->defaultGdtFont()->kindFlags(), 0x48u);
  EXPECT_EQ(table->defaultShapeFont()->kindFlags(), 0x100u);
  for (char c : std::string("AZaz09?.")) EXPECT_TRUE(text->hasCharacter(static_cast<std::uint16_t>(c))) << c;
  QeGePoint2d adv;
  FontRecordingGeometry geom;
  EXPECT_EQ(text->drawCharacter('A', adv, &geom, QeTextProperties()), 0);
  EXPECT_EQ(adv.x, 16);
  EXPECT_EQ(geom.polylines.size(), 2u);
  EXPECT_EQ(table->defaultShapeFont()->drawCharacter('A', adv, nullptr, QeTextProperties()), 29);

  QeFontDescriptor d;
  d.fileName = QeString(u"txt.shx");
  EXPECT_EQ(d.tableKey(), QeString(u"txt.shx_File00000000"));
  d.typeFace = QeString(u"Arial");
  d.flags = QeFontDescriptor::kBold | (0xA1 << 8) | 0x22;
  EXPECT_EQ(d.tableKey(), QeString(u"Arial_Font10161034"));
}

TEST_F(FontServicesTest, StopRemovesTheServicesAndStartsAgain) {
  EXPECT_TRUE(GetRootDictionary()->containsKey(QeString(kQeFontServicesKey)));
  qefontStopModule();
  EXPECT_FALSE(GetRootDictionary()->containsKey(QeString(kQeFontServicesKey)));
  EXPECT_EQ(qefontTable(), nullptr);
  EXPECT_EQ(QeShxFont::desc(), nullptr);
  qefontStartModule();
  EXPECT_NE(qefontTable(), nullptr);
}

// The default context's class comes with the fonts' start, under the
// context's class, creates nothing, and goes with their stop.
TEST_F(FontServicesTest, DefaultContextClassComesAndGoesWithTheFonts) {
  QeRxClass* context = FindRxClass(u"QeGiDefaultContext");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(qeGiDefaultContextClass(), context);
  EXPECT_EQ(context->parentClass(), FindRxClass(u"QeGiContext"));
  EXPECT_THROW(context->newInstance(), QeError);
  qefontStopModule();
  EXPECT_EQ(FindRxClass(u"QeGiDefaultContext"), nullptr);
  qefontStartModule();
  EXPECT_NE(FindRxClass(u"QeGiDefaultContext"), nullptr);
}

// A TrueType file with one name table; family and subfamily as given.
std::vector<std::uint8_t> trueTypeFile(std::uint32_t version, const std::string& family, const std::string& sub) {
  std::vector<std::uint8_t> out;
  auto be16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  };
  auto be32 = [&](std::uint32_t v) {
    be16(static_cast<std::uint16_t>(v >> 16));
    be16(static_cast<std::uint16_t>(v));
  };
  be32(version);
  be16(1);
  be16(0);
  be16(0);
  be16(0);
  be32(0x6E616D65);  // "name"
  be32(0);
  be32(28);  // the table follows the directory
  be32(0);
  be16(0);
  be16(2);
  be16(6 + 24);
  for (auto [id, text, off] : {std::tuple{1, family, 0}, std::tuple{2, sub, static_cast<int>(family.size())}}) {
    be16(3);
    be16(0);
    be16(0);
    be16(static_cast<std::uint16_t>(id));
    be16(static_cast<std::uint16_t>(text.size()));
    be16(static_cast<std::uint16_t>(off));
  }
  out.insert(out.end(), family.begin(), family.end());
  out.insert(out.end(), sub.begin(), sub.end());
  return out;
}

TEST(TrueTypeNameTest, ReadsFamiliesAndBoundsEverything) {
  QeFontDescriptor d;
  ASSERT_TRUE(qefontTypeFaceOfTrueTypeData(trueTypeFile(0x00010000, "Plain", "Bold Italic"), d));
  EXPECT_EQ(d.typeFace, QeString(u"Plain"));
  EXPECT_TRUE(d.bold());
  EXPECT_TRUE(d.italic());
  ASSERT_TRUE(qefontTypeFaceOfTrueTypeData(trueTypeFile(0x4F54544F, "Otto", "Regular"), d));  // "OTTO"
  EXPECT_EQ(d.typeFace, QeString(u"Otto"));
  EXPECT_FALSE(d.bold());
  // A family's slanted face is its italic whatever it is called.
  for (const char* sub : {"Oblique", "Bold Oblique", "Italic"}) {
    ASSERT_TRUE(qefontTypeFaceOfTrueTypeData(trueTypeFile(0x00010000, "Slanted", sub), d));
    EXPECT_TRUE(d.italic()) << sub;
    EXPECT_EQ(d.bold(), std::string(sub).find("Bold") == 0) << sub;
  }

  // A collection of two fonts with different families.
  auto first = trueTypeFile(0x00010000, "One", "Regular"), second = trueTypeFile(0x00010000, "Two", "Regular");
  std::vector<std::uint8_t> ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2};
  std::uint32_t at1 = 20, at2 = at1 + static_cast<std::uint32_t>(first.size());
  for (std::uint32_t at : {at1, at2})
    for (int s : {24, 16, 8, 0}) ttc.push_back(static_cast<std::uint8_t>(at >> s));
  // Offsets inside each font are relative to the file: shift the name table.
  auto shifted = [](std::vector<std::uint8_t> f, std::uint32_t base) {
    std::uint32_t off = 28 + base;
    f[20] = static_cast<std::uint8_t>(off >> 24);
    f[21] = static_cast<std::uint8_t>(off >> 16);
    f[22] = static_cast<std::uint8_t>(off >> 8);
    f[23] = static_cast<std::uint8_t>(off);
    return f;
  };
  auto f1 = shifted(first, at1), f2 = shifted(second, at2);
  ttc.insert(ttc.end(), f1.begin(), f1.end());
  ttc.insert(ttc.end(), f2.begin(), f2.end());
  ASSERT_TRUE(qefontTypeFaceOfTrueTypeData(ttc, d));
  EXPECT_EQ(d.typeFace, QeString(u"One & Two"));

  // Counts and offsets past the end answer false, never read outside.
  auto broken = trueTypeFile(0x00010000, "Plain", "Regular");
  broken[4] = 0xFF;  // table count
  EXPECT_FALSE(qefontTypeFaceOfTrueTypeData(broken, d));
  std::vector<std::uint8_t> hugeTtc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(qefontTypeFaceOfTrueTypeData(hugeTtc, d));
  for (std::size_t cut = 0; cut < first.size(); ++cut)
    qefontTypeFaceOfTrueTypeData(std::vector<std::uint8_t>(first.begin(), first.begin() + static_cast<long>(cut)), d);
  EXPECT_FALSE(qefontTypeFaceOfTrueTypeData(trueTypeFile(0x12345678, "X", "Y"), d));
}

}  // namespace
