// Reading DXF groups through the text and binary filers.

#include <gtest/gtest.h>
#include <sstream>
#include <functional>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/core/QeDxfGroupCodes.h"
#include "database/entities/solids/QeDbModelerData.h"
#include "fileio/dxf/QeDbAsciiDxfFilerImpl.h"
#include "fileio/dxf/QeDbBinaryDxfFilerImpl.h"
#include "fileio/dxf/QeDbDxfFilerFactory.h"
#include "kernel/QeError.h"

namespace {

struct Group {
  int code = 0;
  std::u16string text;
  std::int64_t integer = 0;
  double x = 0, y = 0, z = 0;
  std::vector<std::uint8_t> bytes;
};

// One group's value by its code's type, the way object readers take it.
Group takeGroup(QeDbDxfFiler* f, int code) {
  Group g;
  g.code = code;
  switch (groupCodeValueType(code)) {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName: g.text = std::u16string(f->rdStringValue().view()); break;
    case DxfValueType::Handle:
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId: g.integer = static_cast<std::int64_t>(f->rdHandle().value()); break;
    case DxfValueType::Bool:
    case DxfValueType::Int8:
    case DxfValueType::Int16:
    case DxfValueType::Int32:
    case DxfValueType::Int64: g.integer = f->rdInt64(); break;
    case DxfValueType::Double:
    case DxfValueType::Angle: g.x = f->rdDouble(); break;
    case DxfValueType::Point: {
      const QeGePoint3d p = f->rdPoint3d();
      g.x = p.x, g.y = p.y, g.z = p.z;
      break;
    }
    case DxfValueType::BinaryChunk: {
      const QeBinaryData d = f->rdBinaryChunk();
      g.bytes.assign(d.data(), d.data() + d.size());
      break;
    }
    default: break;
  }
  return g;
}

// Every group up to "EOF" (or the stream's end), at most maxGroups.
std::vector<Group> tokenize(QeDbDxfFiler* f, std::size_t maxGroups = 10000000, bool probe = false) {
  std::vector<Group> out;
  while (!f->atEOF() && out.size() < maxGroups) {
    // The look-ahead tests must leave the next group where it was.
    if (probe && (f->atSubclassDataEnd() || f->atExtendedData())) f->atSubclassData(u"AcDbEntity");
    out.push_back(takeGroup(f, f->nextItem()));
    if (out.back().code == 0 && out.back().text == u"EOF") break;
  }
  return out;
}

bool sameReal(double a, double b) {
  if (a == b) return true;
  // The text form holds 16 digits after the point at most.
  return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TextInput {
  std::string bytes;
  QeFlatMemStreamPtr stream;
  QeSmartPtr<QeDbAsciiDxfFilerImpl> filer;
  explicit TextInput(std::string b, int version = QeDbVersion::kAC1015) : bytes(std::move(b)) {
    stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
    filer = QeDbAsciiDxfFilerImpl::create(stream.get());
    filer->setDwgVersion(version);
  }
};

struct BinaryInput {
  std::string bytes;
  QeFlatMemStreamPtr stream;
  QeSmartPtr<QeDbBinaryDxfFilerImpl> filer;
  explicit BinaryInput(std::string b, int version = QeDbVersion::kAC1015) : bytes(std::move(b)) {
    stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
    filer = QeDbBinaryDxfFilerImpl::create(stream.get());
    filer->setDwgVersion(version);
  }
};

std::string sentinel() { return std::string("AutoCAD Binary DXF\r\n\x1a\0", 22); }

const std::string kCorpus = "/work/shared/corpus/drawings/sample_AC1015";

}  // namespace

TEST(DxfFilerCorpus, TextAndBinaryGiveTheSameGroups) {
  const std::string text = readFile(kCorpus + "_ascii.dxf");
  const std::string bin = readFile(kCorpus + "_binary.dxf");
  if (text.empty() || bin.empty()) GTEST_SKIP() << "corpus drawing missing";
  TextInput t(text);
  BinaryInput b(bin);
  const std::vector<Group> a = tokenize(t.filer.get(), 10000000, true);
  const std::vector<Group> c = tokenize(b.filer.get(), 10000000, true);
  ASSERT_GT(a.size(), 1000u);
  ASSERT_EQ(a.back().text, u"EOF");
  ASSERT_EQ(a.size(), c.size());
  // The twins were saved separately: handles, thumbnails, GUIDs and save
  // times differ. Every code must match; so must every other value but a few.
  std::size_t compared = 0;
  std::vector<std::string> differing;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].code, c[i].code) << "group " << i;
    const DxfValueType type = groupCodeValueType(a[i].code);
    if (type == DxfValueType::Handle || isIdValueType(type) || type == DxfValueType::BinaryChunk) continue;
    ++compared;
    const bool same = a[i].text == c[i].text && a[i].integer == c[i].integer && sameReal(a[i].x, c[i].x) &&
                      sameReal(a[i].y, c[i].y) && sameReal(a[i].z, c[i].z);
    if (!same) differing.push_back(std::to_string(i) + ":" + std::to_string(a[i].code));
  }
  EXPECT_GT(compared, a.size() / 2);
  std::string list;
  for (auto& d : differing) list += d + " ";
  EXPECT_LE(differing.size(), 40u) << list;
  EXPECT_GT(t.filer->lineNumber(), static_cast<std::int64_t>(2 * a.size()) - 1);
}

// Text inputs and the (code, text of the value) pairs they read as.
TEST(DxfTextFiler, GroupsAndLineEnds) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::pair<int, std::u16string>> groups;
  } cases[] = {
      {"padded code", "  0\r\nSECTION\r\n 10   \r\nX\r\n", {{0, u"SECTION"}, {10, u"X"}}},
      {"LF only", "0\nA\n1\nB\n", {{0, u"A"}, {1, u"B"}}},
      {"CR only", "0\rA\r1\rB\r", {{0, u"A"}, {1, u"B"}}},
      {"LF CR", "0\n\rA\n\r1\n\rB\n\r", {{0, u"A"}, {1, u"B"}}},
      {"CR CR gives an empty line", "1\r\r0\rE\r", {{1, u""}, {0, u"E"}}},
      {"comment skipped", "999\nnote\n1\nB\n", {{1, u"B"}}},
      {"caret escapes", "1\na^Jb^ c^\n", {{1, u"a\nb^c^"}}},
      {"no line end at the end", "1\nlast", {{1, u"last"}}},
      {"code lines of every width",
       "0\nA\n 1\nB\n  2\nC\n   3\nD\n100\nE\n1001\nF\n010\nG\n 1 \nH\n00\nI\n\t 7\nJ\n",
       {{0, u"A"}, {1, u"B"}, {2, u"C"}, {3, u"D"}, {100, u"E"}, {1001, u"F"}, {10, u"G"}, {1, u"H"}, {0, u"I"},
        {7, u"J"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextInput in(c.input);
    for (auto& [code, text] : c.groups) {
      ASSERT_EQ(in.filer->nextItem(), code);
      EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), text);
    }
    EXPECT_TRUE(in.filer->atEOF());
  }
}

// Lines of every length up to past the short-line scan, with each kind of
// line end, over several read-ahead windows: every line end falls at every
// place of an eight-byte step and many fall on a window's last bytes.
TEST(DxfTextFiler, LinesOfEveryLengthAcrossWindows) {
  const char* ends[] = {"\n", "\r\n", "\n\r", "\r"};
  std::string input;
  std::vector<std::string> values;
  for (int i = 0; input.size() < 3 * 16 * 1024 + 500; ++i) {
    std::string value;
    for (int k = 0; k < i % 151; ++k) value.push_back(static_cast<char>('A' + (i + k) % 26));
    const char* end = ends[(i / 151) % 4];
    input += std::string(i % 3, ' ') + "1" + end + value + end;
    values.push_back(value);
  }
  TextInput in(input);
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(in.filer->nextItem(), 1) << "group " << i;
    ASSERT_EQ(in.filer->rdStringValue().toUtf8(), values[i]) << "group " << i;
  }
  EXPECT_TRUE(in.filer->atEOF());
  EXPECT_EQ(in.filer->lineNumber(), static_cast<std::int64_t>(2 * values.size()));
}

// Code lines padded to every width around 32 bytes, each beside values of
// every length there, with each kind of line end: both line ends, and a
// two-byte end split across byte 32, fall at every place of a short group.
TEST(DxfTextFiler, ShortGroupsWithLineEndsAtEveryPlace) {
  const char* ends[] = {"\n", "\r\n", "\n\r", "\r"};
  std::string input;
  std::vector<std::pair<int, std::string>> groups;
  for (const char* end : ends) {
    for (int pad = 0; pad <= 34; ++pad) {
      for (int length = 0; length <= 40; length += 1 + (pad % 3)) {
        const int code = (pad * 7 + length) % 1072;
        std::string value;
        for (int k = 0; k < length; ++k) value.push_back(static_cast<char>('a' + (pad + k) % 26));
        input += std::string(pad, ' ') + std::to_string(code) + end + value + end;
        groups.emplace_back(code, value);
      }
    }
  }
  input += "  0\nEOF\n";
  TextInput in(input);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    ASSERT_EQ(in.filer->nextItem(), groups[i].first) << "group " << i;
    ASSERT_EQ(in.filer->rawText(), groups[i].second) << "group " << i;
    ASSERT_EQ(in.filer->lineNumber(), static_cast<std::int64_t>(2 * i + 2)) << "group " << i;
  }
  ASSERT_EQ(in.filer->nextItem(), 0);
  EXPECT_EQ(in.filer->rawText(), "EOF");
  EXPECT_TRUE(in.filer->atEOF());
}

// A value is read after asking whether the file ends, which reads ahead
// past the window whose last bytes end the value's line: the value read
// before is still the one given. The first group's length puts the end of
// the second on the window's last byte, for values of several lengths.
TEST(DxfTextFiler, ValuesOutliveTheWindowTheyWereReadFrom) {
  constexpr std::size_t kWindow = 16 * 1024;
  for (const std::string end : {"\r\n", "\n\r"}) {
    for (std::size_t length = 0; length < 40; ++length) {
      SCOPED_TRACE(testing::Message() << (end[0] == '\r' ? "CR LF" : "LF CR") << ", value of " << length);
      const std::string value = std::string(length, 'v');
      const std::string second = "  1" + end + value + end;
      const std::string first = "1" + end + std::string(kWindow - second.size() - 1 - 2 * end.size(), 'f') + end;
      // What follows fills the next window, over the old one's bytes.
      TextInput in(first + second + "  1" + end + "NEXT" + end + "1" + end + std::string(kWindow, 'n') + end);
      ASSERT_EQ(in.filer->nextItem(), 1);
      ASSERT_EQ(in.filer->nextItem(), 1);
      ASSERT_EQ((first + second).size(), kWindow);
      EXPECT_FALSE(in.filer->atEOF());
      EXPECT_EQ(in.filer->rawText(), value);
      EXPECT_EQ(in.filer->rdStringValue().toUtf8(), value);
      ASSERT_EQ(in.filer->nextItem(), 1);
      EXPECT_EQ(in.filer->rawText(), "NEXT");
    }
  }
}

TEST(DxfTextFiler, BadCodesAndTruncationRaise) {
  struct Case {
    const char* input;
    int error;
  } cases[] = {
      {"-1\nX\n", 67}, {"123456\nX\n", 67}, {"\nX\n", 67}, {"40000\nX\n", 67},
      {"abc\nX\n", 67}, {"1\n", 46}, {"1", 46},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.input);
    TextInput in(c.input);
    try {
      in.filer->nextItem();
      ADD_FAILURE() << "no error";
    } catch (const QeError& e) {
      EXPECT_EQ(e.code(), c.error);
    }
  }
}

TEST(DxfTextFiler, Values) {
  TextInput in(
      " 70\n  -12abc\n 40\n1.5e3\n 50\n450\n  5\n  1fA\n330\n 2B\n310\nABC\n"
      " 10\n1\n 20\n2\n 30\n3\n  0\nLINE\n 10\n4\n 20\n5\n  8\n0\n");
  ASSERT_EQ(in.filer->nextItem(), 70);
  EXPECT_EQ(in.filer->rdInt16(), -12);
  ASSERT_EQ(in.filer->nextItem(), 40);
  EXPECT_EQ(in.filer->rdDouble(), 1500.0);
  ASSERT_EQ(in.filer->nextItem(), 50);
  EXPECT_DOUBLE_EQ(in.filer->rdAngle(), 5 * kDxfPi / 2);  // not normalised after R12
  ASSERT_EQ(in.filer->nextItem(), 5);
  EXPECT_EQ(in.filer->rdHandle().value(), 0x1FAu);
  ASSERT_EQ(in.filer->nextItem(), 330);
  EXPECT_EQ(in.filer->rdHandle().value(), 0x2Bu);
  ASSERT_EQ(in.filer->nextItem(), 310);
  const QeBinaryData chunk = in.filer->rdBinaryChunk();
  ASSERT_EQ(chunk.size(), 2u);  // odd digit count: first byte from one digit
  EXPECT_EQ(chunk.data()[0], 0x0A);
  EXPECT_EQ(chunk.data()[1], 0xBC);
  ASSERT_EQ(in.filer->nextItem(), 10);
  const QeGePoint3d p = in.filer->rdPoint3d();
  EXPECT_EQ(p, QeGePoint3d(1, 2, 3));
  EXPECT_TRUE(in.filer->atEndOfObject());
  ASSERT_EQ(in.filer->nextItem(), 0);
  EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), u"LINE");
  ASSERT_EQ(in.filer->nextItem(), 10);
  EXPECT_EQ(in.filer->rdPoint3d(), QeGePoint3d(4, 5, 0));  // 2D: the 8 group stays
  EXPECT_TRUE(in.filer->atSubclassDataEnd() == false);
  ASSERT_EQ(in.filer->nextItem(), 8);
  // A point as the last group reads without running off the end.
  TextInput last(" 10\n7\n");
  ASSERT_EQ(last.filer->nextItem(), 10);
  EXPECT_EQ(last.filer->rdPoint3d(), QeGePoint3d(7, 0, 0));
  // Angles of R12 files are brought into [0, 360).
  TextInput r12(" 50\n450\n", QeDbVersion::kAC1009);
  r12.filer->nextItem();
  EXPECT_DOUBLE_EQ(r12.filer->rdAngle(), kDxfPi / 2);
  // Numbers do not depend on the locale and garbage reads as 0.
  TextInput junk(" 40\nx1\n 40\n-Infinity\n 70\n99999999999999999999999\n");
  junk.filer->nextItem();
  EXPECT_EQ(junk.filer->rdDouble(), 0.0);
  junk.filer->nextItem();
  EXPECT_TRUE(std::isinf(junk.filer->rdDouble()));
  junk.filer->nextItem();
  EXPECT_EQ(junk.filer->rdInt64(), INT64_MAX);
}

TEST(DxfTextFiler, IntegersUpToTheirLimitsAndPast) {
  const struct {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"     0", 0},
      {"+42", 42},
      {"  -0007x", -7},
      {"999999999999999999", 999999999999999999},
      {"-999999999999999999", -999999999999999999},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", INT64_MIN},
      {"000000000000000000001", 1},
      {"abc", 0},
  };
  for (const auto& c : cases) {
    TextInput in(std::string("160\n") + c.text + "\n");
    ASSERT_EQ(in.filer->nextItem(), 160);
    EXPECT_EQ(in.filer->rdInt64(), c.value) << c.text;
  }
}

TEST(DxfTextFiler, PushBackAndSubclassMarkers) {
  TextInput in("100\nAcDbEntity\n  8\nL\n100\nAcDbLine\n");
  EXPECT_FALSE(in.filer->atSubclassData(u"AcDbLine"));
  EXPECT_TRUE(in.filer->atSubclassData(u"AcDbEntity"));
  ASSERT_EQ(in.filer->nextItem(), 8);
  in.filer->pushBackItem();
  ASSERT_EQ(in.filer->nextItem(), 8);
  EXPECT_TRUE(in.filer->atSubclassDataEnd());
  EXPECT_TRUE(in.filer->atSubclassData(u"AcDbLine"));
  EXPECT_TRUE(in.filer->atEOF());
  EXPECT_EQ(in.filer->lineNumber(), 6);
}

// A subclass's groups asked in one step come and stop as the three
// questions (its end, the file's end, the next code) give them: the group
// it stops at is still to read, the groups before it read or not.
TEST(DxfTextFiler, ASubclassesGroupsInOneStepAsInThree) {
  const char* inputs[] = {
      "  8\nL\n 62\n5\n100\nAcDbLine\n 10\n1\n",
      " 40\n1.5\n  1\ntext\n  0\nLINE\n",
      " 70\n3\n1001\nAPP\n1070\n2\n",
      " 70\n3\n 71\n4\n",
      "100\nAcDbEntity\n",
      "",
  };
  for (const char* input : inputs) {
    for (const bool pushedBack : {false, true}) {
      SCOPED_TRACE(std::string(input) + (pushedBack ? " (first group pushed back)" : ""));
      auto walk = [&](bool oneStep) {
        TextInput in(input);
        if (pushedBack && !in.filer->atEOF()) {
          in.filer->nextItem();
          in.filer->pushBackItem();
        }
        std::vector<std::string> seen;
        int code = 0;
        bool readValue = false;
        while (oneStep ? in.filer->nextItemOfSubclass(code) : in.filer->QeDbDxfFiler::nextItemOfSubclass(code)) {
          // Every other value is read: a group's value need not be.
          seen.push_back(std::to_string(code) + (readValue ? "=" + in.filer->rdStringValue().toUtf8() : ""));
          readValue = !readValue;
        }
        seen.push_back(in.filer->atEOF() ? "end" : "stop " + std::to_string(in.filer->nextItem()) + "=" +
                                                       in.filer->rdStringValue().toUtf8());
        seen.push_back("line " + std::to_string(in.filer->lineNumber()));
        return seen;
      };
      EXPECT_EQ(walk(true), walk(false));
    }
  }
}

// A marker is compared as its value decodes: escapes and characters past
// ASCII anywhere in it, and values longer or shorter than the name.
TEST(DxfTextFiler, SubclassMarkersCompareAsDecoded) {
  struct Case {
    const char* value;
    const char16_t* name;
    bool equal;
  } cases[] = {
      {"AcDbText", u"AcDbText", true},   {"AcDbText", u"AcDbTex", false}, {"AcDbTex", u"AcDbText", false},
      {"AcDbTexT", u"AcDbText", false},  {"Ab^Jc", u"Ab\nc", true},      {"Xb^Jc", u"Ab\nc", false},
      {"Abc^", u"Abc", false},           {"Abc^", u"Abc^", true},         {"Ab^ ", u"Ab^", true},
      {"Ab\xC3\xA9", u"Ab\u00E9", true}, {"Ab\xC3\xA9", u"Abe", false},   {"Ab\xC3\xA9", u"Ab", false},
      {"", u"", true},                   {"", u"A", false},
      // Longer markers are compared eight characters at a time.
      {"AcDbBlockReference", u"AcDbBlockReference", true},
      {"AcDbBlockReferencE", u"AcDbBlockReference", false},
      {"AcDbBlockReference", u"AcDbBlockReferenc", false},
      {"AcDbBlo^Jk", u"AcDbBlo\nk", true},
      {"AcDbBlock^Jeference", u"AcDbBlock\neference", true},
      {"AcDbBlock\xC3\xA9nce", u"AcDbBlock\u00E9nce", true},
      {"AcDbBlockXeference", u"AcDbBlock\u0158eference", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TextInput in(std::string("100\n") + c.value + "\n", QeDbVersion::kAC1021);
    EXPECT_EQ(in.filer->atSubclassData(QeString(c.name)), c.equal);
    // A match takes the group; a miss leaves it.
    EXPECT_EQ(in.filer->atEOF(), c.equal);
  }
}

// A value read before from the same bytes is shared only while it would
// decode alike: another code page reads the byte as another letter.
TEST(DxfTextFiler, RepeatedValuesDecodeAsTheCodePageInForceSays) {
  const std::string value = "A\xE9";
  const std::string groups = "  1\n" + value + "\n";
  TextInput in(groups + groups + groups);
  in.filer->setCodePage(30);  // the Western page
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(in.filer->nextItem(), 1);
    EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), u"A\u00E9") << i;
  }
  in.filer->setCodePage(29);  // the Cyrillic page
  ASSERT_EQ(in.filer->nextItem(), 1);
  EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), u"A\u0439");
}

// Values that differ only in their last byte, or by one byte more, are told
// apart by the table of repeated values at every length it keeps (and past).
TEST(DxfTextFiler, RepeatedValuesOfEveryLengthKeepTheirOwnText) {
  std::vector<std::string> values;
  for (std::size_t n = 1; n <= 25; ++n) {
    std::string v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<char>('a' + (i * 7) % 26));
    values.push_back(v);
    v.back() = v.back() == 'Z' ? 'Y' : 'Z';
    values.push_back(v);
    values.push_back(v + "0");
  }
  std::string groups;
  for (int pass = 0; pass < 3; ++pass)
    for (const std::string& v : values) groups += (pass == 1 ? "  1\n" : "  2\n") + v + "\n";
  TextInput in(groups);
  for (int pass = 0; pass < 3; ++pass) {
    for (const std::string& v : values) {
      ASSERT_EQ(in.filer->nextItem(), pass == 1 ? 1 : 2);
      EXPECT_EQ(in.filer->rdStringValue().toUtf8(), v) << pass;
    }
  }
}

// Attribute tags repeat across a drawing with a value that does not between
// each two: the tags keep one string each however many values pass.
TEST(DxfTextFiler, RepeatedValuesShareOneStringWhileOnceOnlyValuesPass) {
  constexpr int kTags = 142;  // as many as a large drawing's blocks give
  constexpr int kReads = 20 * kTags;
  std::string groups;
  std::vector<std::string> tags;
  for (int i = 0; i < kReads; ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "TAG%03d", (i * 13) % kTags);
    tags.push_back(tag);
    groups += "  2\n" + tags.back() + "\n  1\nvalue " + std::to_string(i) + "\n";
  }
  TextInput in(groups);
  // The strings are kept, so no block freed is counted again at its address.
  std::vector<QeString> kept;
  std::set<const char16_t*> blocks;
  for (int i = 0; i < kReads; ++i) {
    ASSERT_EQ(in.filer->nextItem(), 2);
    kept.push_back(in.filer->rdStringValue());
    ASSERT_EQ(kept.back().toUtf8(), tags[static_cast<std::size_t>(i)]);
    blocks.insert(kept.back().c_str());
    ASSERT_EQ(in.filer->nextItem(), 1);
    ASSERT_EQ(in.filer->rdStringValue().toUtf8(), "value " + std::to_string(i));
  }
  // Each tag decoded a few times at most, not once a read.
  EXPECT_LE(blocks.size(), 2u * kTags);
}

// Hex digits decode in blocks where all are digits and one by one otherwise;
// every length around a block and every place of a non-digit must agree with
// the one-by-one rule (a non-digit counts as 0).
TEST(DxfTextFiler, BinaryChunksOfAnyLengthAndDigits) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
  };
  const std::string digits = "0123456789abcdefABCDEF";
  // Neighbours of the digit ranges, a space and a byte above 0x7F.
  const std::string strays = std::string("/:@G`g ") + '\x80' + '\xC6';
  std::vector<std::string> values;
  // Past two blocks of sixteen bytes, an eight and a tail that ends the
  // value over bytes already read; a stray near the start and near the end.
  for (std::size_t n = 1; n <= 90; ++n) {
    std::string v;
    for (std::size_t i = 0; i < n; ++i) v += digits[(i * 7 + n) % digits.size()];
    values.push_back(v);
    for (std::size_t k = 0; k < strays.size(); ++k) {
      for (const std::size_t at : {(k * 5 + n) % n, n - 1 - (k * 3) % n}) {
        std::string bad = v;
        bad[at] = strays[k];
        values.push_back(bad);
      }
    }
  }
  for (const std::string& v : values) {
    TextInput in("310\n" + v + "\n");
    ASSERT_EQ(in.filer->nextItem(), 310);
    const QeBinaryData chunk = in.filer->rdBinaryChunk();
    std::vector<std::uint8_t> want;
    std::size_t i = 0;
    if (v.size() % 2 == 1) want.push_back(static_cast<std::uint8_t>(nibble(v[i++])));
    for (; i < v.size(); i += 2) want.push_back(static_cast<std::uint8_t>(nibble(v[i]) << 4 | nibble(v[i + 1])));
    ASSERT_EQ(chunk.size(), want.size()) << v;
    EXPECT_EQ(std::vector<std::uint8_t>(chunk.data(), chunk.data() + chunk.size()), want) << v;
  }
}

// A value compared with a text, of every length to past three eight-byte
// steps, with one byte changed at every place: a plain byte that differs,
// an 8-bit byte of the drawing's page, a backslash, a caret escape.
TEST(DxfTextFiler, ValuesCompareWithTextsAtEveryPlace) {
  const std::string name = "AcDbBlockReferenceWithAttributes";
  for (std::size_t n = 1; n <= 25; ++n) {
    const std::string base = name.substr(0, n);
    const std::u16string base16(base.begin(), base.end());
    {
      TextInput in("  1\n" + base + "\n", QeDbVersion::kAC1015);
      ASSERT_EQ(in.filer->nextItem(), 1);
      EXPECT_TRUE(in.filer->valueIs(base16)) << base;
      EXPECT_FALSE(in.filer->valueIs(base16 + u"x")) << base;
      EXPECT_FALSE(in.filer->valueIs(base16.substr(0, n - 1))) << base;
    }
    for (std::size_t k = 0; k < n; ++k) {
      struct Change {
        std::string bytes;
        std::u16string text;
      };
      const Change changes[] = {
          {std::string(1, base[k] == 'z' ? 'y' : 'z'), std::u16string(1, base[k] == 'z' ? u'y' : u'z')},
          {"\xE9", u"\u00E9"},
          {"\\", u"\\"},
          {"^J", u"\n"},
      };
      for (const Change& c : changes) {
        const std::string bytes = base.substr(0, k) + c.bytes + base.substr(k + 1);
        const std::u16string text = base16.substr(0, k) + c.text + base16.substr(k + 1);
        SCOPED_TRACE(testing::Message() << "length " << n << ", changed at " << k << ": " << bytes);
        TextInput in("  1\n" + bytes + "\n", QeDbVersion::kAC1015);
        ASSERT_EQ(in.filer->nextItem(), 1);
        EXPECT_TRUE(in.filer->valueIs(text));
        EXPECT_FALSE(in.filer->valueIs(base16));
        EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), text);
      }
    }
  }
}

// Plain text is widened byte by byte; anything a code page, UTF-8, an escape
// or a caret changes must still be decoded, in values and in subclass markers.
TEST(DxfFilers, TextValuesAndMarkersDecodeAsTheDrawingSays) {
  struct Case {
    std::string bytes;
    int version;
    std::u16string text;        // the text form's value
    std::u16string binaryText;  // the binary form's (no carets there)
  };
  const std::vector<Case> cases = {
      {"AcDbLine", QeDbVersion::kAC1015, u"AcDbLine", u"AcDbLine"},
      {"", QeDbVersion::kAC1015, u"", u""},
      {"a^Jb", QeDbVersion::kAC1015, u"a\nb", u"a^Jb"},
      {"A\\U+00E9", QeDbVersion::kAC1015, u"A\u00E9", u"A\u00E9"},
      {"A\xE9", QeDbVersion::kAC1015, u"A\u00E9", u"A\u00E9"},              // the drawing's 8-bit page
      {"A\xC3\xA9", QeDbVersion::kAC1021, u"A\u00E9", u"A\u00E9"},          // UTF-8 from 2007 on
      {"A\xC3\xA9", QeDbVersion::kAC701a, u"A\u00E9", u"A\u00E9"},          // and its pre-release
      {"x\\y", QeDbVersion::kAC1015, u"x\\y", u"x\\y"},
  };
  for (const Case& c : cases) {
    TextInput text("100\n" + c.bytes + "\n  1\n" + c.bytes + "\n", c.version);
    EXPECT_FALSE(text.filer->atSubclassData(u"AcDbOther")) << c.bytes;
    EXPECT_TRUE(text.filer->atSubclassData(QeString(std::u16string_view(c.text)))) << c.bytes;
    ASSERT_EQ(text.filer->nextItem(), 1);
    // Asked without making the text, the value answers as its text would.
    EXPECT_TRUE(text.filer->valueIs(c.text)) << c.bytes;
    EXPECT_FALSE(text.filer->valueIs(c.text + u"x")) << c.bytes;
    EXPECT_EQ(text.filer->valueIs(c.binaryText), c.binaryText == c.text) << c.bytes;
    EXPECT_EQ(std::u16string(text.filer->rdStringValue().view()), c.text) << c.bytes;

    std::string b = sentinel();
    b += std::string("\x64", 1) + c.bytes + std::string("\0", 1);  // 100
    b += std::string("\x01", 1) + c.bytes + std::string("\0", 1);  // 1
    BinaryInput bin(b, c.version);
    EXPECT_FALSE(bin.filer->atSubclassData(u"AcDbOther")) << c.bytes;
    EXPECT_TRUE(bin.filer->atSubclassData(QeString(std::u16string_view(c.binaryText)))) << c.bytes;
    ASSERT_EQ(bin.filer->nextItem(), 1);
    EXPECT_TRUE(bin.filer->valueIs(c.binaryText)) << c.bytes;
    EXPECT_FALSE(bin.filer->valueIs(c.binaryText + u"x")) << c.bytes;
    EXPECT_EQ(std::u16string(bin.filer->rdStringValue().view()), c.binaryText) << c.bytes;
    // Read twice, and again after going back: the same text.
    EXPECT_EQ(std::u16string(bin.filer->rdStringValue().view()), c.binaryText) << c.bytes;
    bin.filer->pushBackItem();
    ASSERT_EQ(bin.filer->nextItem(), 1);
    EXPECT_EQ(std::u16string(bin.filer->rdStringValue().view()), c.binaryText) << c.bytes;
  }
}

TEST(DxfBinaryFiler, CodesValuesAndPoints) {
  std::string b = sentinel();
  auto le = [&](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto dbl = [&](double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    le(bits, 8);
  };
  b += std::string("\0SECTION\0", 9);                       // 0 SECTION
  b += std::string("\xFF\xE9\x03" "APP\0", 7);             // 1001 via escape
  b += std::string("\xFF\xEE\x03", 3);                     // 1006: no value bytes
  b += "\x0A";                                             // 10 X
  dbl(1.5);
  b += "\x14";                                             // 20 Y
  dbl(2.5);
  b += "\x46";                                             // 70
  le(static_cast<std::uint16_t>(-3), 2);
  b += std::string("\x05" "1F\0", 4);                      // 5 handle
  b += std::string("\xFF\x36\x01" "\x03\x01\x02\x03", 7);  // 310 chunk
  b += std::string("\x00" "EOF\0", 5);
  BinaryInput in(b);
  EXPECT_EQ(in.filer->codeWidth(), 1);
  ASSERT_EQ(in.filer->nextItem(), 0);
  ASSERT_EQ(in.filer->nextItem(), 1001);
  EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), u"APP");
  ASSERT_EQ(in.filer->nextItem(), 1006);
  ASSERT_EQ(in.filer->nextItem(), 10);
  EXPECT_EQ(in.filer->rdPoint3d(), QeGePoint3d(1.5, 2.5, 0));  // Z absent, 70 given back
  ASSERT_EQ(in.filer->nextItem(), 70);
  EXPECT_EQ(in.filer->rdInt16(), -3);
  EXPECT_TRUE(in.filer->atSubclassDataEnd() == false);
  ASSERT_EQ(in.filer->nextItem(), 5);
  EXPECT_EQ(in.filer->rdHandle().value(), 0x1Fu);
  ASSERT_EQ(in.filer->nextItem(), 310);
  EXPECT_EQ(in.filer->rdBinaryChunk().size(), 3u);
  EXPECT_TRUE(in.filer->atEndOfObject());
  ASSERT_EQ(in.filer->nextItem(), 0);
  EXPECT_THROW(in.filer->nextItem(), QeError);  // past the end
}

// The reader reads ahead in blocks: groups that straddle a block's end, text
// longer than a block, and going back over a block's end must read as any other.
TEST(DxfBinaryFiler, GroupsAcrossReadAheadBlocks) {
  const std::string longText(40000, 'L');
  for (int shift = 0; shift < 40; ++shift) {
    std::string b = sentinel();
    auto dbl = [&](double d) {
      char bytes[8];
      std::memcpy(bytes, &d, 8);
      b.append(bytes, 8);
    };
    b += '\x01';
    b += std::string(16384 - 40 + static_cast<std::size_t>(shift), 'a');
    b += '\0';
    b += '\x0A';  // 10, 20, 30 near the first block's end
    dbl(1.0);
    b += '\x14';
    dbl(2.0);
    b += '\x1E';
    dbl(3.0);
    b += '\x01';
    b += longText;
    b += '\0';
    b += std::string("\x00" "EOF\0", 5);
    BinaryInput in(b);
    SCOPED_TRACE(shift);
    ASSERT_EQ(in.filer->nextItem(), 1);
    EXPECT_EQ(in.filer->rdStringValue().length(), 16384 - 40 + shift);
    const std::int64_t pointAt = in.filer->tell();
    ASSERT_EQ(in.filer->nextItem(), 10);
    EXPECT_EQ(in.filer->rdPoint3d(), QeGePoint3d(1, 2, 3));
    in.filer->pushBackItem();
    EXPECT_EQ(in.filer->tell(), pointAt);
    ASSERT_EQ(in.filer->nextItem(), 10);
    EXPECT_EQ(in.filer->rdPoint3d(), QeGePoint3d(1, 2, 3));
    ASSERT_EQ(in.filer->nextItem(), 1);
    EXPECT_EQ(in.filer->rdStringValue().length(), static_cast<int>(longText.size()));
    EXPECT_EQ(in.filer->bytesRemaining(), 5);
    in.filer->seek(pointAt, kQeSeekFromStart);
    ASSERT_EQ(in.filer->nextItem(), 10);
    in.filer->seek(0, kQeSeekFromEnd);
    EXPECT_TRUE(in.filer->atEOF());
    in.filer->seek(-5, kQeSeekFromEnd);
    ASSERT_EQ(in.filer->nextItem(), 0);
    EXPECT_THROW(in.filer->nextItem(), QeError);
  }
}

// Asking for the next code (end of object, subclass or extended data) leaves
// the reader where it stands, in both code widths and wherever the code falls
// against the read-ahead block's end, an escaped three-byte code included.
TEST(DxfBinaryFiler, PeeksAtEveryPlaceOfTheReadAheadBlock) {
  for (const int width : {1, 2}) {
    for (int shift = 0; shift < 48; ++shift) {
      std::string b = sentinel();
      auto code = [&](int c) {
        if (width == 2) {
          b += static_cast<char>(c & 0xFF);
          b += static_cast<char>((c >> 8) & 0xFF);
        } else if (c < 255) {
          b += static_cast<char>(c);
        } else {
          b += '\xFF';
          b += static_cast<char>(c & 0xFF);
          b += static_cast<char>((c >> 8) & 0xFF);
        }
      };
      const std::size_t fill = 16384 - 40 + static_cast<std::size_t>(shift);
      code(0);
      b += std::string("SECTION\0", 8);
      code(1);
      b += std::string(fill, 'a') + '\0';
      code(1001);
      b += std::string("APP\0", 4);
      code(100);
      b += std::string("AcDbX\0", 6);
      code(0);
      b += std::string("EOF\0", 4);
      BinaryInput in(b);
      SCOPED_TRACE(::testing::Message() << "width " << width << " shift " << shift);
      EXPECT_EQ(in.filer->codeWidth(), width);
      ASSERT_EQ(in.filer->nextItem(), 0);
      ASSERT_EQ(in.filer->nextItem(), 1);
      const std::int64_t at = in.filer->tell();
      EXPECT_FALSE(in.filer->atEndOfObject());
      EXPECT_TRUE(in.filer->atExtendedData());
      EXPECT_TRUE(in.filer->atSubclassDataEnd());
      EXPECT_EQ(in.filer->tell(), at);
      EXPECT_EQ(in.filer->rdStringValue().length(), static_cast<int>(fill));  // still the current value
      ASSERT_EQ(in.filer->nextItem(), 1001);
      EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), u"APP");
      EXPECT_FALSE(in.filer->atExtendedData());
      EXPECT_TRUE(in.filer->atSubclassDataEnd());
      // Given back after a peek, the group read is the one peeked at.
      in.filer->pushBackItem();
      ASSERT_EQ(in.filer->nextItem(), 100);
      EXPECT_TRUE(in.filer->atEndOfObject());
      ASSERT_EQ(in.filer->nextItem(), 0);
      EXPECT_TRUE(in.filer->atEOF());
    }
  }
}

// Values of every fixed width, and chunks read as text, wherever they fall
// against the read-ahead block's end, in both code widths.
TEST(DxfBinaryFiler, ValuesOfEveryWidthAcrossTheReadAheadBlock) {
  auto firstCodeOf = [](DxfValueType type) {
    for (int c = 0; c <= 479; ++c)
      if (groupCodeValueType(c) == type) return c;
    return -1;
  };
  const int int8Code = firstCodeOf(DxfValueType::Int8);
  const int int16Code = firstCodeOf(DxfValueType::Int16);
  const int int32Code = firstCodeOf(DxfValueType::Int32);
  const int int64Code = firstCodeOf(DxfValueType::Int64);
  const int boolCode = firstCodeOf(DxfValueType::Bool);
  const int realCode = firstCodeOf(DxfValueType::Double);
  ASSERT_TRUE(int8Code > 0 && int16Code > 0 && int32Code > 0 && int64Code > 0 && boolCode > 0 && realCode > 0);
  for (const int width : {1, 2}) {
    for (int shift = 0; shift < 40; ++shift) {
      std::string b = sentinel();
      auto le = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
      };
      auto code = [&](int c) {
        if (width == 1 && c < 255) {
          b += static_cast<char>(c);
          return;
        }
        if (width == 1) b += '\xFF';
        le(static_cast<std::uint16_t>(c), 2);
      };
      code(0);
      b += std::string("SECTION\0", 8);
      code(1);
      b += std::string(16384 - 60 + static_cast<std::size_t>(shift), 'a') + '\0';
      code(int8Code);
      le(static_cast<std::uint16_t>(-5), 2);
      code(int16Code);
      le(static_cast<std::uint16_t>(-3), 2);
      code(int32Code);
      le(static_cast<std::uint32_t>(-70000), 4);
      code(int64Code);
      le(static_cast<std::uint64_t>(-(std::int64_t(1) << 40) - 7), 8);
      code(boolCode);
      b += '\x01';
      code(realCode);
      const double real = -2.25;
      std::uint64_t bits;
      std::memcpy(&bits, &real, 8);
      le(bits, 8);
      code(1071);  // a long of extended data
      le(static_cast<std::uint32_t>(123456789), 4);
      code(310);
      b += std::string("\x02\xAB\x01", 3);
      code(310);
      b += '\0';  // an empty chunk
      code(0);
      b += std::string("EOF\0", 4);
      BinaryInput in(b);
      SCOPED_TRACE(::testing::Message() << "width " << width << " shift " << shift);
      ASSERT_EQ(in.filer->codeWidth(), width);
      ASSERT_EQ(in.filer->nextItem(), 0);
      ASSERT_EQ(in.filer->nextItem(), 1);
      ASSERT_EQ(in.filer->nextItem(), int8Code);
      EXPECT_EQ(in.filer->rdInt8(), -5);
      ASSERT_EQ(in.filer->nextItem(), int16Code);
      EXPECT_EQ(in.filer->rdInt16(), -3);
      ASSERT_EQ(in.filer->nextItem(), int32Code);
      EXPECT_EQ(in.filer->rdInt32(), -70000);
      ASSERT_EQ(in.filer->nextItem(), int64Code);
      EXPECT_EQ(in.filer->rdInt64(), -(std::int64_t(1) << 40) - 7);
      ASSERT_EQ(in.filer->nextItem(), boolCode);
      EXPECT_TRUE(in.filer->rdBool());
      ASSERT_EQ(in.filer->nextItem(), realCode);
      EXPECT_EQ(in.filer->rdDouble(), -2.25);
      ASSERT_EQ(in.filer->nextItem(), 1071);
      EXPECT_EQ(in.filer->rdInt32(), 123456789);
      ASSERT_EQ(in.filer->nextItem(), 310);
      EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), u"AB01");
      ASSERT_EQ(in.filer->nextItem(), 310);
      EXPECT_TRUE(in.filer->rdStringValue().isEmpty());
      EXPECT_EQ(in.filer->rdBinaryChunk().size(), 0u);
      ASSERT_EQ(in.filer->nextItem(), 0);
      EXPECT_TRUE(in.filer->atEOF());
    }
  }
}

// A value is handed over as its bytes only where every byte is plain: one
// byte that is not, at any place of a value of any length, keeps it back.
TEST(DxfPlainBytes, OneByteThatIsNotPlainAnywhereKeepsTheValueBack) {
  struct Odd {
    char byte;
    bool plainInText, plainInBinary;
  };
  const Odd odds[] = {{'\\', false, false}, {'\x80', false, false}, {'\xFF', false, false},
                      {'^', false, true},   {'\x7F', true, true},   {'~', true, true}};
  for (const bool binary : {false, true}) {
    std::string file = binary ? sentinel() : std::string();
    std::vector<std::pair<std::string, bool>> values;
    for (std::size_t length = 1; length <= 40; ++length) {
      values.push_back({std::string(length, 'a'), true});
      for (const Odd& odd : odds)
        for (std::size_t at = 0; at < length; ++at) {
          std::string v(length, 'a');
          v[at] = odd.byte;
          values.push_back({v, binary ? odd.plainInBinary : odd.plainInText});
        }
    }
    for (const auto& [value, plain] : values)
      file += binary ? std::string("\x01", 1) + value + std::string("\0", 1) : "  1\n" + value + "\n";
    file += binary ? std::string("\x00" "EOF\0", 5) : std::string("  0\nEOF\n");
    std::unique_ptr<TextInput> text;
    std::unique_ptr<BinaryInput> bin;
    QeDbCommonDxfFilerImpl* filer = nullptr;
    if (binary) {
      bin = std::make_unique<BinaryInput>(file);
      filer = bin->filer.get();
    } else {
      text = std::make_unique<TextInput>(file);
      filer = text->filer.get();
    }
    for (const auto& [value, plain] : values) {
      SCOPED_TRACE(::testing::Message() << (binary ? "binary " : "text ") << value.size() << " " << value);
      ASSERT_EQ(filer->nextItem(), 1);
      std::string_view bytes;
      ASSERT_EQ(filer->rdPlainTextBytes(bytes), plain);
      if (plain) {
        EXPECT_EQ(bytes, value);
      }
    }
    ASSERT_EQ(filer->nextItem(), 0);
  }
}

TEST(DxfBinaryFiler, R12PointsCheckTheirCodes) {
  std::string b = sentinel();
  auto dbl = [&](double d) {
    char raw[8];
    std::memcpy(raw, &d, 8);
    b.append(raw, 8);
  };
  b += "\x0A";
  dbl(1);
  b += "\x14";
  dbl(2);
  b += std::string("\x00" "LINE\0", 6);  // must not be swallowed as Z
  BinaryInput in(b, QeDbVersion::kAC1009);
  ASSERT_EQ(in.filer->nextItem(), 10);
  EXPECT_EQ(in.filer->rdVector3d(), QeGeVector3d(1, 2, 0));
  ASSERT_EQ(in.filer->nextItem(), 0);
  EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), u"LINE");
}

TEST(DxfBinaryFiler, RejectsMissingSentinel) {
  std::string b = "AutoCAD Binary DX";
  QeFlatMemStreamPtr s = QeFlatMemStream::createNew(b.data(), b.size());
  EXPECT_THROW(QeDbBinaryDxfFilerImpl::create(s.get()), QeError);
}

// Cut and garbled inputs end in a QeError or a clean stop, never a bad read.
TEST(DxfFilerMutation, CutAndGarbledInputs) {
  std::string text = readFile(kCorpus + "_ascii.dxf").substr(0, 6000);
  std::string bin = readFile(kCorpus + "_binary.dxf").substr(0, 4000);
  if (text.empty())
    text = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n 10\n1\n 20\n2\n 30\n3\n  0\nENDSEC\n";
  if (bin.size() < 30) bin = sentinel() + std::string("\0SECTION\0\x0A", 10) + std::string(8, '\x01');
  std::mt19937 rng(12345);
  auto run = [](auto makeAndRead) {
    try {
      makeAndRead();
    } catch (const QeError&) {
    }
  };
  for (int round = 0; round < 300; ++round) {
    std::string t = text.substr(0, rng() % (text.size() + 1));
    std::string b = bin.substr(0, rng() % (bin.size() + 1));
    for (int k = 0; k < 3; ++k) {
      if (!t.empty()) t[rng() % t.size()] = static_cast<char>(rng());
      if (b.size() > 22) b[22 + rng() % (b.size() - 22)] = static_cast<char>(rng());
    }
    run([&] {
      TextInput in(t);
      tokenize(in.filer.get(), 100000);
    });
    run([&] {
      TextInput in(t, QeDbVersion::kAC1009);
      tokenize(in.filer.get(), 100000, true);
    });
    run([&] {
      BinaryInput in(b);
      tokenize(in.filer.get(), 100000);
    });
    run([&] {
      BinaryInput in(b, QeDbVersion::kAC1009);
      tokenize(in.filer.get(), 100000, true);
    });
  }
  SUCCEED();
}

TEST(DxfTextFiler, FormatsReals) {
  TextInput holder("");
  QeDbAsciiDxfFilerImpl& f = *holder.filer;
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1e-16, "0.0000000000000001"}, {1e-20, "0.0"}, {12.5, "12.5"}, {3.0, "3.0"}, {-0.25, "-0.25"},
      {1e16, "1.000000000000000E+16"}, {123456789012.5, "123456789012.5"}, {123456789012.123456, "123456789012.1235"},
  };
  for (auto& c : cases) EXPECT_EQ(f.formatDxfDouble(c.value, -1), c.text) << c.value;
  EXPECT_EQ(f.formatDxfDouble(2.345, 2), "2.35");  // rounding to the precision given
  EXPECT_EQ(f.formatDxfDouble(1e300, -1), "1.000000000000000E+300");
  struct VCase {
    double value;
    const char* text;
  } vcases[] = {{0.0, "0.0"}, {3.0, "3.0"}, {0.1, "0.1"}, {1.5e-5, "1.5E-5"}, {-1e20, "-1E+20"}};
  for (auto& c : vcases) EXPECT_EQ(QeDbAsciiDxfFilerImpl::formatDxfVectorComponent(c.value), c.text) << c.value;
}

TEST(DxfTextFiler, WrittenGroupsReadBack) {
  QeMemoryStreamPtr out = QeMemoryStream::createNew();
  QeSmartPtr<QeDbAsciiDxfFilerImpl> w = QeDbAsciiDxfFilerImpl::create(out.get());
  w->wrInt16(70, -5);
  w->wrString(1, u"a\nb^c");
  w->wrHandle(5, QeDbHandle(0x1FA));
  w->wrPoint3d(10, QeGePoint3d(1.5, -2, 1e-3));
  w->wrAngle(50, kDxfPi / 2);
  std::vector<std::uint8_t> chunk(300);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 7);
  w->wrBinaryChunk(310, chunk.data(), chunk.size());
  w->wrBinaryChunk(310, nullptr, 0);
  const std::uint64_t size = out->tell();
  std::string bytes(size, '\0');
  out->seek(0, kQeSeekFromStart);
  out->readBytes(bytes.data(), size);
  EXPECT_EQ(bytes.substr(0, 14), " 70\r\n    -5\r\n ");
  TextInput in(bytes);
  ASSERT_EQ(in.filer->nextItem(), 70);
  EXPECT_EQ(in.filer->rdInt16(), -5);
  ASSERT_EQ(in.filer->nextItem(), 1);
  EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), u"a\nb^c");
  ASSERT_EQ(in.filer->nextItem(), 5);
  EXPECT_EQ(in.filer->rdHandle().value(), 0x1FAu);
  ASSERT_EQ(in.filer->nextItem(), 10);
  EXPECT_EQ(in.filer->rdPoint3d(), QeGePoint3d(1.5, -2, 1e-3));
  ASSERT_EQ(in.filer->nextItem(), 50);
  EXPECT_NEAR(in.filer->rdAngle(), kDxfPi / 2, 1e-15);
  std::vector<std::uint8_t> back;
  for (std::size_t expected : {127u, 127u, 46u, 0u}) {
    ASSERT_EQ(in.filer->nextItem(), 310);
    const QeBinaryData part = in.filer->rdBinaryChunk();
    EXPECT_EQ(part.size(), expected);
    if (part.size()) back.insert(back.end(), part.data(), part.data() + part.size());
  }
  EXPECT_EQ(back, chunk);
  EXPECT_TRUE(in.filer->atEOF());
}

// Scales are reals of the precision asked, 2D vectors take the vector form,
// and a release-12 extended-data point repeats Y and Z, which its reader
// takes as the point's.
TEST(DxfTextFiler, PointsScalesAndVectorsTakeTheirForms) {
  const struct {
    int version;
    std::function<void(QeDbAsciiDxfFilerImpl&)> write;
    const char* groups;
  } cases[] = {
      {QeDbVersion::kAC1009, [](QeDbAsciiDxfFilerImpl& w) { w.wrPoint3d(1011, QeGePoint3d(1, 2, 3)); },
       "1011 1.0|1021 2.0|1031 3.0|1021 2.0|1031 3.0|"},
      {QeDbVersion::kAC1009, [](QeDbAsciiDxfFilerImpl& w) { w.wrPoint3d(1010, QeGePoint3d(1, 2, 3)); },
       "1010 1.0|1020 2.0|1030 3.0|"},
      {QeDbVersion::kAC1015, [](QeDbAsciiDxfFilerImpl& w) { w.wrPoint3d(1011, QeGePoint3d(1, 2, 3)); },
       "1011 1.0|1021 2.0|1031 3.0|"},
      {QeDbVersion::kAC1015, [](QeDbAsciiDxfFilerImpl& w) { w.wrScale3d(41, QeGeVector3d(2.345, 1, 0.5), 2); },
       "41 2.35|51 1.0|61 0.5|"},
      {QeDbVersion::kAC1015, [](QeDbAsciiDxfFilerImpl& w) { w.wrVector2d(11, QeGeVector2d(1.5e-5, 0)); },
       "11 1.5E-5|21 0.0|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    QeMemoryStreamPtr out = QeMemoryStream::createNew();
    QeSmartPtr<QeDbAsciiDxfFilerImpl> w = QeDbAsciiDxfFilerImpl::create(out.get());
    w->setDwgVersion(c.version);
    c.write(*w);
    std::string bytes(out->tell(), '\0');
    out->seek(0, kQeSeekFromStart);
    out->readBytes(bytes.data(), bytes.size());
    std::string groups;
    std::istringstream lines(bytes);
    for (std::string code, value; std::getline(lines, code) && std::getline(lines, value);) {
      auto trim = [](std::string t) {
        while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.pop_back();
        return t.substr(t.find_first_not_of(' '));
      };
      groups += trim(code) + " " + trim(value) + "|";
    }
    EXPECT_EQ(groups, c.groups);
    if (c.version == QeDbVersion::kAC1009) {
      TextInput in(bytes, c.version);
      const int code = in.filer->nextItem();
      EXPECT_EQ(in.filer->rdPoint3d(), QeGePoint3d(1, 2, 3));
      EXPECT_TRUE(in.filer->atEOF()) << code;
    }
  }
}

namespace {
std::string streamBytes(QeStreamBuf* s) {
  const std::uint64_t size = s->tell();
  std::string bytes(size, '\0');
  s->seek(0, kQeSeekFromStart);
  s->readBytes(bytes.data(), size);
  return bytes;
}
}  // namespace

// Solid-model text travels as 8-bit text: files before UTF-8 keep their
// bytes as they stand (a byte the thread's code page would spell otherwise
// is not converted), later files decode UTF-8; carets are undone either
// way. Written back, only carets are added, never inside a multi-byte
// character of the drawing's code page.
TEST(DxfTextFiler, EightBitTextKeepsItsBytes) {
  const struct {
    int version;
    const char* value;
    const char* text;
  } reads[] = {
      {QeDbVersion::kAC1015, "caf\xE9 ^I^ x^", "caf\xE9 \t^x^"},
      {QeDbVersion::kAC1021, "caf\xC3\xA9^J", "caf\xC3\xA9\n"},
      {QeDbVersion::kAC1021, "a^Ib", "a\tb"},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.value);
    TextInput in(std::string("  1\r\n") + c.value + "\r\n", c.version);
    in.filer->setCodePage(30);
    ASSERT_EQ(in.filer->nextItem(), 1);
    std::string text;
    in.filer->rdAnsiString(text);
    EXPECT_EQ(text, c.text);
  }

  const struct {
    int version;
    int codePage;
    std::function<void(QeDbAsciiDxfFilerImpl&)> write;
    const char* lines;
  } writes[] = {
      {QeDbVersion::kAC1015, 30, [](QeDbAsciiDxfFilerImpl& w) { w.wrAnsiString(1, "a\tb^\xE9"); },
       "  1\r\na^Ib^ \xE9\r\n"},
      {QeDbVersion::kAC1015, 38, [](QeDbAsciiDxfFilerImpl& w) { w.wrAnsiString(3, "\x83^\x01"); },
       "  3\r\n\x83^^A\r\n"},
      {QeDbVersion::kAC1015, 30, [](QeDbAsciiDxfFilerImpl& w) { w.wrAnsiString(3, "\x83^"); },
       "  3\r\n\x83^ \r\n"},
      {QeDbVersion::kAC1021, 30, [](QeDbAsciiDxfFilerImpl& w) { w.wrAnsiString(1, "caf\xC3\xA9"); },
       "  1\r\ncaf\xC3\xA9\r\n"},
      {QeDbVersion::kAC1015, 30, [](QeDbAsciiDxfFilerImpl& w) { w.writeRawGroup(1, "^J\xFF\t"); },
       "  1\r\n^J\xFF\t\r\n"},
  };
  for (const auto& c : writes) {
    SCOPED_TRACE(c.lines);
    QeMemoryStreamPtr out = QeMemoryStream::createNew();
    QeSmartPtr<QeDbAsciiDxfFilerImpl> w = QeDbAsciiDxfFilerImpl::create(out.get());
    w->setDwgVersion(c.version);
    w->setCodePage(c.codePage);
    c.write(*w);
    EXPECT_EQ(streamBytes(out.get()), c.lines);
  }
}

// Solid-model text cut into groups and written to a text file reads back as
// the same text, a line longer than a group and characters past ASCII
// included, before and after UTF-8 files.
TEST(DxfTextFiler, SatTextComesBackThroughTheFile) {
  const std::string sat =
      "21200 0 1 0\n" + std::string(300, 'x') + " \xD0\x96 #\nbody $-1 #\nEnd-of-ACIS-data\n";
  for (int version : {QeDbVersion::kAC1015, QeDbVersion::kAC1021}) {
    SCOPED_TRACE(version);
    QeMemoryStreamPtr out = QeMemoryStream::createNew();
    QeSmartPtr<QeDbAsciiDxfFilerImpl> w = QeDbAsciiDxfFilerImpl::create(out.get());
    w->setDwgVersion(version);
    {
      DxfOutSatStream groups;
      groups.attachFiler(w.get());
      groups.writeBytes(sat.data(), sat.size());
    }
    w->wrString(0, QeString(u"EOF"));
    TextInput in(streamBytes(out.get()), version);
    QeMemoryStreamPtr back = QeMemoryStream::createNew();
    qedbReadDxfSat(in.filer.get(), back.get());
    EXPECT_EQ(streamBytes(back.get()), sat);
    EXPECT_EQ(in.filer->nextItem(), 0);
  }
}

TEST(DxfBinaryFiler, CodeWidthOfWrittenGroups) {
  for (int version : {18, 19}) {
    QeMemoryStreamPtr out = QeMemoryStream::createNew();
    QeSmartPtr<QeDbBinaryDxfFilerImpl> w(new QeRxObjectImpl<QeDbBinaryDxfFilerImpl>(), kQeAdoptRef);
    w->setStream(out.get());
    w->setDwgVersion(version);
    w->wrString(1001, u"A");
    EXPECT_EQ(streamBytes(out.get()), version == 18 ? std::string("\xFF\xE9\x03" "A\0", 5)
                                                     : std::string("\xE9\x03" "A\0", 4));
  }
}

TEST(DxfBinaryFiler, WrittenGroupsReadBack) {
  QeMemoryStreamPtr out = QeMemoryStream::createNew();
  out->writeBytes(sentinel().data(), 22);
  QeSmartPtr<QeDbBinaryDxfFilerImpl> w(new QeRxObjectImpl<QeDbBinaryDxfFilerImpl>(), kQeAdoptRef);
  w->setStream(out.get());
  w->setDwgVersion(QeDbVersion::kAC1015);
  w->wrString(0, u"LINE");
  w->wrHandle(5, QeDbHandle(0xABC));
  w->wrInt8(280, -2);
  w->wrPoint3d(10, QeGePoint3d(1, 2, 3));
  w->wrAngle(50, kDxfPi);
  std::vector<std::uint8_t> chunk(300);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i);
  w->wrBinaryChunk(310, chunk.data(), chunk.size());
  BinaryInput in(streamBytes(out.get()));
  EXPECT_EQ(in.filer->codeWidth(), 2);
  ASSERT_EQ(in.filer->nextItem(), 0);
  EXPECT_EQ(std::u16string(in.filer->rdStringValue().view()), u"LINE");
  ASSERT_EQ(in.filer->nextItem(), 5);
  EXPECT_EQ(in.filer->rdHandle().value(), 0xABCu);
  ASSERT_EQ(in.filer->nextItem(), 280);
  EXPECT_EQ(in.filer->rdInt8(), -2);
  ASSERT_EQ(in.filer->nextItem(), 10);
  EXPECT_EQ(in.filer->rdPoint3d(), QeGePoint3d(1, 2, 3));
  ASSERT_EQ(in.filer->nextItem(), 50);
  EXPECT_DOUBLE_EQ(in.filer->rdAngle(), kDxfPi);
  std::vector<std::uint8_t> back;
  for (std::size_t expected : {127u, 127u, 46u}) {
    ASSERT_EQ(in.filer->nextItem(), 310);
    const QeBinaryData part = in.filer->rdBinaryChunk();
    EXPECT_EQ(part.size(), expected);
    back.insert(back.end(), part.data(), part.data() + part.size());
  }
  EXPECT_EQ(back, chunk);
  EXPECT_TRUE(in.filer->atEOF());
}

// A position taken while a group is pending leads back to that group.
TEST(DxfTextFiler, SeekBackToPendingGroup) {
  TextInput in("  0\nLINE\n  5\n1F\n  8\nL\n");
  ASSERT_EQ(in.filer->nextItem(), 0);
  EXPECT_FALSE(in.filer->atEndOfObject());  // 5 is now pending
  const std::int64_t pos = in.filer->tell();
  const std::int64_t line = in.filer->lineNumber();
  EXPECT_EQ(line, 2);
  ASSERT_EQ(in.filer->nextItem(), 5);
  ASSERT_EQ(in.filer->nextItem(), 8);
  in.filer->seek(pos, kQeSeekFromStart);
  in.filer->setLineNumber(line);
  ASSERT_EQ(in.filer->nextItem(), 5);
  EXPECT_EQ(in.filer->rdHandle().value(), 0x1Fu);
  EXPECT_EQ(in.filer->lineNumber(), 4);
}

TEST(DxfFilerFactory, PicksTheFilerByTheSentinel) {
  std::string text = "  0\nEOF\n";
  std::string bin = sentinel() + std::string("\0EOF\0", 5);
  QeFlatMemStreamPtr ts = QeFlatMemStream::createNew(text.data(), text.size());
  QeFlatMemStreamPtr bs = QeFlatMemStream::createNew(bin.data(), bin.size());
  for (QeStreamBuf* s : {static_cast<QeStreamBuf*>(ts.get()), static_cast<QeStreamBuf*>(bs.get())}) {
    QeSmartPtr<QeDbCommonDxfFilerImpl> f = qedxfCreateFiler(s);
    ASSERT_EQ(f->nextItem(), 0);
    EXPECT_EQ(std::u16string(f->rdStringValue().view()), u"EOF");
    EXPECT_TRUE(f->atEOF());
  }
}

TEST(DxfTextFiler, OptionalWriters) {
  QeMemoryStreamPtr out = QeMemoryStream::createNew();
  QeSmartPtr<QeDbAsciiDxfFilerImpl> w = QeDbAsciiDxfFilerImpl::create(out.get());
  QeDbDxfFiler* f = w.get();
  f->wrStringOpt(1, u"");
  f->wrObjectIdOpt(330, QeDbObjectId());
  f->wrPoint3dOpt(10, QeGePoint3d(), QeGePoint3d());
  EXPECT_EQ(out->tell(), 0u);
  f->wrStringOpt(1, u"a");
  f->wrObjectId(330, QeDbObjectId());
  f->wrPoint2d(11, QeGePoint2d(1, 2));
  EXPECT_EQ(streamBytes(out.get()), "  1\r\na\r\n330\r\n0\r\n 11\r\n1.0\r\n 21\r\n2.0\r\n");
}
