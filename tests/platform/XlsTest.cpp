/*
 * Checks the .xls writer at three levels: the compound file container, the workbook records inside
 * it, and the database class that takes SQL text. Container tests read header and directory fields
 * at their byte offsets. Content tests write a file and read it back through xlrd, so a mistake
 * shared by writer and reader cannot hide; they are skipped where xlrd is not installed. Tests
 * that need files on disk make their own scratch directory.
 */
#include "platform/XlsDatabase.h"
#include "platform/xls/BiffWorkbook.h"
#include "platform/xls/CompoundFile.h"
#include "XlrdReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace platform;

namespace {

// Kept in the unnamed namespace because another test source defines a type of the same name, and
// the two must not clash when linked together.
struct Scratch {
  std::string path;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-xls-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads a little-endian number; four bytes must exist from "at" on. The top byte is widened first,
// since a byte from 0x80 up shifted by 24 would not fit an int.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself.
#define REQUIRE_XLRD()                                                     \
  if (FindXlrdPython().empty()) GTEST_SKIP() << "python3 with xlrd is missing"

// Expected cells that all hold text. An empty cell reads back as "0:", so rows with one are
// spelled out in the tests.
std::vector<std::string> TextRow(std::initializer_list<const char*> cells) {
  std::vector<std::string> row;
  for (const char* c : cells) row.push_back(std::string("1:") + c);
  return row;
}

}  // namespace

TEST(CompoundFile, HeaderAndSectorsAreConsistent) {
  std::vector<std::uint8_t> stream(10000, 0xAB);
  auto file = BuildCompoundFile(u"Workbook", stream);
  ASSERT_EQ(file.size() % 512, 0u);
  // The file starts with the bytes D0 CF 11 E0, which read as this number in little-endian order.
  EXPECT_EQ(Get32(file, 0), 0xE011CFD0u);
  // Header offset 44 holds the count of FAT sectors and 48 the first directory sector.
  const std::uint32_t fatSectors = Get32(file, 44), dirStart = Get32(file, 48);
  EXPECT_EQ(fatSectors, 1u);
  // 10000 / 512 is 19.5, so the stream takes 20 sectors and the directory comes next.
  EXPECT_EQ(dirStart, 20u);  // the stream fills sectors 0 to 19
  // The Workbook entry: a stream starting at sector 0 with the stream's size.
  size_t entry = 512 + 512 * dirStart + 128;
  // In a directory entry, byte 66 is the kind (2 for a stream), 116 the first sector and 120 the
  // size.
  EXPECT_EQ(file[entry + 66], 2);
  EXPECT_EQ(Get32(file, entry + 116), 0u);
  EXPECT_EQ(Get32(file, entry + 120), 10000u);
}

TEST(CompoundFile, ShortStreamsAreKeptOutOfTheMiniStream) {
  auto file = BuildCompoundFile(u"Workbook", std::vector<std::uint8_t>(100, 1));
  // Sector n starts at 512 + 512 * n because the header fills the first 512 bytes. Entries are 128
  // bytes long and the root comes first, so the stream's entry is the second.
  size_t entry = 512 + 512 * Get32(file, 48) + 128;
  // The format keeps streams below 4096 bytes in a mini stream. The 100 bytes are stored with a
  // size of 4096, which puts them in ordinary sectors.
  EXPECT_EQ(Get32(file, entry + 120), 4096u);
}

TEST(BiffWorkbook, RefusesWhatTheFormatCannotHold) {
  EXPECT_THROW(BuildBiff8Workbook("Bad/Name", {}), std::invalid_argument);
  EXPECT_THROW(BuildBiff8Workbook("", {}), std::invalid_argument);
  // One column beyond the 256 a sheet can have; the next line is one row beyond its 65536. Empty
  // rows count too.
  EXPECT_THROW(BuildBiff8Workbook("S", {std::vector<std::string>(257, "x")}), std::length_error);
  EXPECT_THROW(BuildBiff8Workbook("S", std::vector<std::vector<std::string>>(65537)), std::length_error);
}

TEST(BiffWorkbook, XlrdReadsTextCells) {
  REQUIRE_XLRD();
  Scratch dir;
  std::vector<std::vector<std::string>> rows = {
      {"DwgName", "Door No", "Tür", "図面"},
      {"a1.dwg", "12", "", "It's"},
      {"b.dwg", "line1\nline2", " ", "x,y"},
  };
  WriteBytes(dir / "t.xls", BuildXlsFile("Attribute", rows));
  XlrdContent c = ReadWithXlrd(dir / "t.xls");
  ASSERT_TRUE(c.ok) << c.diagnostics;
  // xlrd may load a file and still print warnings, so silence is checked as well as success.
  EXPECT_EQ(c.diagnostics, "");
  EXPECT_EQ(c.sheets, (std::vector<std::string>{"Attribute"}));
  ASSERT_EQ(c.rows.size(), 3u);
  EXPECT_EQ(c.rows[0], TextRow({"DwgName", "Door No", "Tür", "図面"}));
  // "12" stays text and does not become a number. The empty string reads back as an empty cell,
  // while the single blank in the next row remains text.
  EXPECT_EQ(c.rows[1], (std::vector<std::string>{"1:a1.dwg", "1:12", "0:", "1:It's"}));
  EXPECT_EQ(c.rows[2], TextRow({"b.dwg", "line1\nline2", " ", "x,y"}));
}

TEST(BiffWorkbook, LongStringsCrossContinueRecords) {
  REQUIRE_XLRD();
  Scratch dir;
  std::vector<std::vector<std::string>> rows;
  // Latin-1 and wide strings of many lengths, so that records split inside
  // strings, between their characters and right at their headers.
  for (int i = 0; i < 300; ++i) {
    std::string s = std::to_string(i) + ":";
    // Ω needs two bytes per character in the file, é and z only one, so both storage forms meet
    // the record limits. For i = 14 the length is 518 % 500 = 18 and 14 % 3 is 2: "14:" and 18
    // z's, with an empty second cell as 14 % 7 is 0.
    for (int k = 0; k < (i * 37) % 500; ++k) s += (i % 3 == 0) ? "Ω" : (i % 3 == 1 ? "é" : "z");
    rows.push_back({s, std::string(static_cast<size_t>(i % 7), 'q')});
  }
  rows.push_back({std::string(40000, 'L')});  // past a cell's limit: cut
  WriteBytes(dir / "long.xls", BuildXlsFile("Attribute", rows));
  XlrdContent c = ReadWithXlrd(dir / "long.xls");
  ASSERT_TRUE(c.ok) << c.diagnostics;
  EXPECT_EQ(c.diagnostics, "");
  ASSERT_EQ(c.rows.size(), rows.size());
  // Stops before the last row, which has a single cell and is cut to 32767 characters; it is
  // compared separately below.
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    EXPECT_EQ(c.rows[r][0], "1:" + rows[r][0]) << r;
    EXPECT_EQ(c.rows[r][1], (rows[r][1].empty() ? "0:" : "1:" + rows[r][1])) << r;
  }
  EXPECT_EQ(c.rows.back()[0], "1:" + std::string(32767, 'L'));
}

TEST(BiffWorkbook, LargeWorkbooksNeedMoreFatThanTheHeaderHolds) {
  REQUIRE_XLRD();
  Scratch dir;
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 60000; ++i)
    rows.push_back({"drawing-" + std::to_string(i) + ".dwg", "value number " + std::to_string(i * 7),
                    "a longer attribute text to fill the file " + std::to_string(i)});
  auto bytes = BuildXlsFile("Attribute", rows);
  // The header lists 109 FAT sectors of 128 entries, each entry standing for 512 bytes: 7143424
  // bytes in all. Without passing that size, the check of the DIFAT count at offset 72 would prove
  // nothing.
  ASSERT_GT(bytes.size(), 109u * 128u * 512u);
  EXPECT_GT(Get32(bytes, 72), 0u);  // DIFAT sectors in use
  WriteBytes(dir / "big.xls", bytes);
  XlrdContent c = ReadWithXlrd(dir / "big.xls");
  ASSERT_TRUE(c.ok) << c.diagnostics;
  ASSERT_EQ(c.rows.size(), rows.size());
  EXPECT_EQ(c.rows[59999][2], "1:a longer attribute text to fill the file 59999");
}

TEST(XlsDatabase, TakesTheWritersStatements) {
  REQUIRE_XLRD();
  Scratch dir;
  const std::string path = dir / "out.xls";
  CXlsDatabase db;
  ASSERT_TRUE(db.OpenEx("DRIVER={MICROSOFT EXCEL DRIVER (*.XLS)};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;"
                        "CREATE_DB=\"" + path + "\";DBQ=" + path,
                        CXlsDatabase::noOdbcDialog));
  // Names may be bare or quoted, and a doubled apostrophe inside quotes stands for one. The last
  // column's name itself ends in TEXT, so the type must be looked for after the closing quote.
  db.ExecuteSQL("CREATE TABLE Attribute (DwgName TEXT,'Door No' TEXT,'O''Brien TEXT' TEXT)");
  db.ExecuteSQL("INSERT INTO Attribute (DwgName,'Door No','O''Brien TEXT') VALUES ('a1.dwg','12','it''s')");
  db.ExecuteSQL("INSERT INTO Attribute (DwgName,'Door No','O''Brien TEXT') VALUES ('b.dwg',' ','')");
  // Closed before reading, so that xlrd finds the finished file.
  db.Close();
  XlrdContent c = ReadWithXlrd(path);
  ASSERT_TRUE(c.ok) << c.diagnostics;
  EXPECT_EQ(c.sheets, (std::vector<std::string>{"Attribute"}));
  ASSERT_EQ(c.rows.size(), 3u);
  EXPECT_EQ(c.rows[0], TextRow({"DwgName", "Door No", "O'Brien TEXT"}));
  EXPECT_EQ(c.rows[1], TextRow({"a1.dwg", "12", "it's"}));
  // A blank value stays a text cell, an empty one becomes an empty cell.
  EXPECT_EQ(c.rows[2], (std::vector<std::string>{"1:b.dwg", "1: ", "0:"}));
}

TEST(XlsDatabase, ErrorsAndStages) {
  Scratch dir;
  {
    CXlsDatabase db;
    // A driver the class does not know gives false, while a known driver with a path that cannot
    // be created throws.
    EXPECT_FALSE(db.OpenEx("DRIVER={Other Driver};DBQ=" + (dir / "x.xls")));
    EXPECT_THROW(db.OpenEx("DRIVER={MICROSOFT EXCEL DRIVER (*.XLS)};DBQ=" + (dir / "no/such/dir.xls")),
                 CDBException);
  }
  CXlsDatabase db;
  // The semicolon also separates the parts of the connection string, so the path must come through
  // whole, both quoted and bare. The driver's name is matched in lower case here.
  const std::string path = dir / "semi;colon.xls";
  ASSERT_TRUE(db.OpenEx("DRIVER={microsoft excel driver (*.xls)};CREATE_DB=\"" + path + "\";DBQ=" + path));
  // Order matters: no insert before the table exists, and no second table after it. The refused
  // statements must leave the database usable, as the valid insert and the close further down
  // show.
  EXPECT_THROW(db.ExecuteSQL("INSERT INTO Attribute (A) VALUES ('x')"), CDBException);
  db.ExecuteSQL("CREATE TABLE Attribute (A TEXT, B TEXT)");
  EXPECT_THROW(db.ExecuteSQL("CREATE TABLE Attribute (A TEXT)"), CDBException);
  EXPECT_THROW(db.ExecuteSQL("INSERT INTO Attribute (A,B) VALUES ('x')"), CDBException);
  EXPECT_THROW(db.ExecuteSQL("INSERT INTO Attribute (A,B) VALUES ('x','y"), CDBException);
  EXPECT_THROW(db.ExecuteSQL("DROP TABLE Attribute"), CDBException);
  db.ExecuteSQL("INSERT INTO Attribute (A,B) VALUES ('x','y')");
  db.Close();
  EXPECT_TRUE(std::filesystem::exists(path));

  // A database closed without a table leaves no file behind.
  CXlsDatabase empty;
  ASSERT_TRUE(empty.OpenEx("DRIVER={MICROSOFT EXCEL DRIVER (*.XLS)};DBQ=" + (dir / "e.xls")));
  empty.Close();
  EXPECT_FALSE(std::filesystem::exists(dir / "e.xls"));
}
