// Solid-model files in their own words: SAT text written here, read, and
// written back in SAT or SAB.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "modeler/acis/AcisAttrib.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisSubtype.h"
#include "modeler/acis/AcisTokenList.h"

using namespace ACIS;

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string header(int version, int records = 0) {
  std::string h = std::to_string(version) + " " + std::to_string(records) + " 1 0\n";
  const std::string at = version >= 700 ? "@" : "";
  if (version >= 200) h += at + "7 unknown " + at + "4 ACIS " + at + "0 \n1 9.9999999999999995e-07 1e-10\n";
  return h;
}

std::string exported(File& f, std::uint32_t flags) {
  std::string out;
  EXPECT_TRUE(f.exportSat(out, flags)) << f.lastError();
  return out;
}

// A region: body, lump, and two attributes on the body.
const std::string kRecords = "body $2 -1 $-1 $1 $-1 $-1 #\n"
                             "lump $-1 -1 $-1 $-1 $-1 $0 #\n"
                             "persubent-acadSolidHistory-attrib $-1 -1 $3 $-1 $0 3 7 1 0 #\n"
                             "name_attrib-gen-attrib $-1 -1 $-1 $2 $0 keep keep_all apply lose @4 wall #\n";

} // namespace

TEST(AcisTokens, DoublesTakeTheIntegerFormOnlyWhileIntegral) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{3.0, "3"}, {-12.0, "-12"}, {1e7, "10000000"}, {1e8, "100000000"}, {0.5, "0.5"},
               {0.1, "0.10000000000000001"}, {1e300, "1.0000000000000001e+300"}};
  for (const Case& c : cases) EXPECT_EQ(formatDouble(c.value, 1e-7), c.text) << c.value;
  // Beyond 1 / resolution integral values need the general form.
  EXPECT_EQ(formatDouble(1e7, 1e-6), "10000000");
  EXPECT_EQ(formatDouble(2e7, 1e-7), "20000000");
  EXPECT_EQ(formatDouble(1e7 * 2, 1e-6), "20000000");
}

TEST(AcisTokens, TextStringsKeepTheirBlanksAndLengthsAreBounded) {
  const std::string text = "@5 a b c rest";
  AUXStreamInTextOD in(bytesOf(text), 700);
  std::string s;
  in.readString(s);
  EXPECT_EQ(s, "a b c");
  const std::string before700 = "5 a b c rest";
  AUXStreamInTextOD old(bytesOf(before700), 600);
  old.readString(s);
  EXPECT_EQ(s, "a b c");
  for (const char* bad : {"@50 short", "@-1 x", "@99999999999 x"}) {
    AUXStreamInTextOD b(bytesOf(bad), 700);
    try {
      b.readString(s);
      ADD_FAILURE() << bad;
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 2) << bad;
    }
  }
}

TEST(AcisTokens, MalformedTextTokensFailWithCodeTwo) {
  const std::string longWord(300, 'x');
  struct Case {
    std::string text;
    int what; // 0 pointer, 1 logical, 2 identifier, 3 enumeration, 4 subtype end, 5 index, 6 history end
  } cases[] = {{"12", 0},   {"maybe", 1}, {longWord, 2}, {"-1", 3},
               {"01", 3},   {"x", 4},     {"- 5", 5},    {"End-of-ACIS-History-Section!", 6},
               {"End-of-ACIS", 6}};
  for (const Case& c : cases) {
    AUXStreamInTextOD in(bytesOf(c.text), 700);
    try {
      AUXPointer p;
      AUXLogical l;
      Enum::RadiusCount e;
      std::string s;
      int i;
      switch (c.what) {
      case 0: in.readPointer(p); break;
      case 1: in.readLogical(l); break;
      case 2: in.readIdentifier(s); break;
      case 3: in.readEnum(e); break;
      case 4: in.readSubtypeEnd(); break;
      case 5: in.readRecordIndex(i); break;
      case 6: in.readHistoryEnd(); break;
      }
      ADD_FAILURE() << c.text;
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 2) << c.text;
    }
  }
  // "no_radius" reads by name only; "1" and "0" suit every pair.
  const std::string good = "no_radius 1 0 $-1";
  AUXStreamInTextOD in(bytesOf(good), 700);
  Enum::RadiusCount e(5);
  in.readEnum(e);
  EXPECT_EQ(e.value(), -1);
  AUXLogicalHasZ z;
  in.readLogical(z);
  EXPECT_TRUE(z.value());
  in.readLogical(z);
  EXPECT_FALSE(z.value());
  AUXPointer p;
  in.readPointer(p);
  EXPECT_EQ(p.index(), -1);
  // The history marker is read with its zero byte.
  const std::string marker("End-of-ACIS-History-Section\0next", 32);
  AUXStreamInTextOD history(bytesOf(marker), 700);
  history.readHistoryEnd();
  EXPECT_EQ(history.tell(), 28u);
}

TEST(AcisTokens, BinaryIdentifiersTextBlocksAndNonFiniteDoubles) {
  AUXStreamOutBinaryOD out(21800, 1e-7);
  out.writeIdentifier("straight-curve");
  out.writeIdentifier("body");
  EXPECT_EQ(out.bytes(), std::string("\x0e\x08straight\x0d\x05" "curve\x0d\x04" "body", 23));

  // A text block of integers, then a tagged double that holds infinity.
  std::string data = std::string("\x12\x06\0\0\0", 5) + "12 34 " + "\x06";
  const double inf = HUGE_VAL;
  data.append(reinterpret_cast<const char*>(&inf), 8);
  AUXStreamInBinaryOD in(bytesOf(data));
  int a = 0, b = 0;
  double d = 1;
  in.readInteger(a);
  in.readInteger(b);
  in.readDouble(d);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(in.nonFiniteCount(), 1);
}

TEST(AcisTokens, SkippingToTheRecordEndGoesTokenByToken) {
  // A string holding "#" in text, a double holding byte 17 in binary.
  const std::string text = "@3 a#b 5 # next";
  AUXStreamInTextOD t(bytesOf(text), 700);
  t.skipToRecordEnd();
  std::string word;
  t.readIdentifier(word);
  EXPECT_EQ(word, "next");

  AUXStreamOutBinaryOD out(21800, 1e-7);
  double seventeen;
  const std::uint8_t raw[8] = {17, 17, 17, 17, 17, 17, 17, 0x3f};
  std::memcpy(&seventeen, raw, 8);
  out.writeDouble(seventeen);
  out.writeRecordEnd();
  out.writeIdentifier("next");
  AUXStreamInBinaryOD b(bytesOf(out.bytes()));
  b.skipToRecordEnd();
  b.readIdentifier(word);
  EXPECT_EQ(word, "next");
}

// A kept list takes tokens up to its limit; one more is refused with the
// list's own length error (a list that size needs far more memory than a
// test has, so the limit is checked at its edge).
TEST(AcisTokens, KeptListsTakeTokensUpToTheirLimit) {
  EXPECT_NO_THROW(checkRawTokenRoom(0));
  EXPECT_NO_THROW(checkRawTokenRoom(kMaxRawTokens - 1));
  EXPECT_EQ(kMaxRawTokens, 0x1FFFFFFEu);
  for (std::size_t full : {kMaxRawTokens, kMaxRawTokens + 1}) {
    try {
      checkRawTokenRoom(full);
      ADD_FAILURE() << full;
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), "list<T> too long");
    }
  }
  RawTokens tokens;
  AUXStreamInTextOD t(bytesOf("1 $2 word # next"), 700);
  t.readRawTokens(tokens);
  EXPECT_EQ(tokens.size(), 3u);
}

TEST(AcisFile, HeaderVersionsOutsideTheAcceptedSetFail) {
  struct Case {
    int version;
    bool accepted;
  } cases[] = {{104, false}, {105, true}, {1100, true}, {1200, false}, {20800, true}, {21000, false}};
  for (const Case& c : cases) {
    File f;
    const std::string history = c.version >= 700 ? " -1 $-1" : "";
    const std::string sat = header(c.version) + "body $-1" + history + " $-1 $-1 $-1 #\nEnd-of-ACIS-data\n";
    EXPECT_EQ(f.importSat(bytesOf(sat)), c.accepted) << c.version << " " << f.lastError();
    if (c.accepted) {
      EXPECT_EQ(f.recordCount(), 2) << c.version;
    }
  }
}

TEST(AcisFile, ShortStreamsAndMissingEndMarkers) {
  File f;
  EXPECT_TRUE(f.importSat({}));
  EXPECT_EQ(f.recordCount(), 0);
  EXPECT_FALSE(f.importSat(bytesOf("400 0 1 0 ")));
  EXPECT_NE(f.lastError(), "");
  EXPECT_FALSE(f.importSat(bytesOf(header(700) + "body $-1 -1 $-1 $-1 $-1 $-1 #\n")));
  // A record count ends the data as a marker would.
  EXPECT_TRUE(f.importSat(bytesOf(header(700, 1) + "body $-1 -1 $-1 $-1 $-1 $-1 #\n")));
  EXPECT_EQ(f.recordCount(), 2);
}

TEST(AcisFile, IndexPrefixesReorderAndHugeOnesFail) {
  File f;
  const std::string sat = header(700) + "-1 lump $-1 -1 $-1 $-1 $-1 $0 #\n"
                                        "-0 body $-1 -1 $-1 $1 $-1 $-1 #\nEnd-of-ACIS-data\n";
  ASSERT_TRUE(f.importSat(bytesOf(sat))) << f.lastError();
  ASSERT_EQ(f.recordCount(), 3);
  EXPECT_EQ(f.recordAt(1)->keyword(700), "body");
  EXPECT_EQ(f.recordAt(2)->keyword(700), "lump");
  // The body's lump pointer still reaches the lump after the reordering.
  const std::string out = exported(f, 700 | kFormatText);
  EXPECT_NE(out.find("body $-1 -1 $-1 $1 $-1 $-1 #"), std::string::npos) << out;

  const std::string huge = header(700) + "-2000000000 body $-1 -1 $-1 $-1 $-1 $-1 #\nEnd-of-ACIS-data\n";
  EXPECT_FALSE(f.importSat(bytesOf(huge)));
  EXPECT_NE(f.lastError().find("beyond"), std::string::npos) << f.lastError();
}

TEST(AcisFile, ExportGatesOfTheHeaderRecordAndTheEndMarker) {
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(header(700) + kRecords + "End-of-ACIS-data\n"))) << f.lastError();
  EXPECT_EQ(f.recordCount(), 5); // "asmheader" made first
  const std::string at700 = exported(f, 700 | kFormatText);
  EXPECT_EQ(at700.find("asmheader"), std::string::npos);
  EXPECT_EQ(at700.rfind("End-of-ACIS-data"), at700.size() - 19);
  EXPECT_EQ(at700.substr(0, 12), "700 4 1 0 \r\n");
  const std::string at21800 = exported(f, 21800 | kFormatText);
  EXPECT_NE(at21800.find("asmheader $-1 -1 @12 208.0.4.7009 #"), std::string::npos) << at21800;
  EXPECT_EQ(at21800.rfind("End-of-ASM-data"), at21800.size() - 18);
  EXPECT_EQ(at21800.substr(0, 16), "21800 5 2 12 \r\n@");
}

// A model made or changed here carries the date it was written; one read
// and left unchanged keeps the date it was read with.
TEST(AcisFile, AnExportIsDatedWhenItIsWrittenUnlessTheModelIsAsRead) {
  struct FixedClock {
    DateSource previous = setDateSource([] { return std::string("Tue Mar  7 09:05:02 2023"); });
    ~FixedClock() { setDateSource(previous); }
  } clock;
  std::string sat = header(700) + kRecords + "End-of-ACIS-data\n";
  sat.replace(sat.find("@0 "), 3, "@24 Sat Jan  1 00:00:00 2000");
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat))) << f.lastError();
  EXPECT_EQ(f.header().date, "Sat Jan  1 00:00:00 2000");
  EXPECT_NE(exported(f, 700 | kFormatText).find("@24 Sat Jan  1 00:00:00 2000"), std::string::npos);
  f.touch();
  for (std::uint32_t flags : {700 | kFormatText, 21800 | kFormatText}) {
    const std::string out = exported(f, flags);
    EXPECT_NE(out.find("@24 Tue Mar  7 09:05:02 2023"), std::string::npos) << out;
    EXPECT_EQ(out.find("2000"), std::string::npos) << out;
  }
  EXPECT_EQ(f.header().date, "Tue Mar  7 09:05:02 2023");
  // The local clock, back in place, gives the 24 characters of its form.
  setDateSource(nullptr);
  exported(f, 700 | kFormatText);
  EXPECT_EQ(f.header().date.size(), 24u) << f.header().date;
}

TEST(AcisFile, DataWithoutItsHeaderRecordComparesEqualToItsExport) {
  // Newer data stored without "asmheader" gains one first on import, which
  // moves every record one on; the listing comparison allows for just that.
  std::string sat = header(21800, 4) + kRecords + "End-of-ASM-data\n";
  sat.replace(0, 11, "21800 4 1 12");
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat))) << f.lastError();
  const auto original = listTokens(bytesOf(sat));
  const std::string out = exported(f, 21800 | kFormatText);
  ASSERT_NE(out.find("asmheader"), std::string::npos);
  EXPECT_EQ(compareTokens(original, listTokens(bytesOf(out))), "") << out;
  // A pointer that really moved is still a difference.
  std::string moved = exported(f, 21800 | kFormatText);
  const std::size_t at = moved.find("lump $-1 -1 $-1 $-1 $-1 $1 #");
  ASSERT_NE(at, std::string::npos) << moved;
  moved.replace(at, 28, "lump $-1 -1 $-1 $-1 $-1 $2 #");
  EXPECT_NE(compareTokens(original, listTokens(bytesOf(moved))), "");
}

TEST(AcisFile, UnknownKeywordsKeepPrefixAndTokensInBothForms) {
  // An unregistered part before "attrib", and a record nothing registers,
  // holding a subtype with an identifier and a string with "#".
  const std::string sat = header(700, 3) + "body $1 -1 $-1 $-1 $-1 $-1 #\n"
                                           "Mine-ATTRIB $-1 -1 $-1 $-1 $0 7 seven #\n"
                                        "thing $-1 -1 $0 { exactsur 1 } @3 a#b $1 #\nEnd-of-ACIS-data\n";
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat))) << f.lastError();
  auto* kept = dynamic_cast<Attrib*>(f.recordAt(2));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->keyword(700), "mine-attrib");
  EXPECT_EQ(kept->owner(), f.recordAt(1));
  const auto original = listTokens(bytesOf(sat));
  for (std::uint32_t form : {kFormatText, kFormatBinary}) {
    const std::string out = exported(f, 700 | form);
    File again;
    ASSERT_TRUE(again.importSat(bytesOf(out))) << again.lastError();
    const std::string text = exported(again, 700 | kFormatText);
    EXPECT_EQ(compareTokens(original, listTokens(bytesOf(text))), "") << text;
  }
}

// A dash opens an index only when digits follow it to the next blank: a
// record whose name begins with one keeps it whole, short or long, with or
// without an index, through an export and back.
TEST(AcisFile, RecordNamesBeginningWithADashAreNotIndexes) {
  for (const std::string name : {"-", "-x", "-a-name-running-well-past-twenty-nine-bytes"}) {
    for (const std::string prefix : {"", "-0 "}) {
      SCOPED_TRACE(prefix + name);
      const std::string sat = header(700, 1) + prefix + name + " $-1 -1 $-1 #\nEnd-of-ACIS-data\n";
      File f;
      ASSERT_TRUE(f.importSat(bytesOf(sat))) << f.lastError();
      ASSERT_EQ(f.recordCount(), 2);
      EXPECT_EQ(f.recordAt(1)->keyword(700), name);
      File again;
      ASSERT_TRUE(again.importSat(bytesOf(exported(f, 700 | kFormatText)))) << again.lastError();
      ASSERT_EQ(again.recordCount(), 2);
      EXPECT_EQ(again.recordAt(1)->keyword(700), name);
    }
  }
}

TEST(AcisFile, WordsOfOlderVersionsMayBeginWithTheStringMarker) {
  const std::string sat = header(600) + "thing $-1 @odd $-1 #\nEnd-of-ACIS-data\n";
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat))) << f.lastError();
  EXPECT_NE(exported(f, 600 | kFormatText).find("thing $-1 @odd $-1 #"), std::string::npos);
}

// The binary form holds names and kept words the text form cannot: one
// holding the record end, or a kept one beginning with the string marker
// where that marks strings. Such data is refused at reading, never written
// as a text that does not read back.
TEST(AcisFile, BinaryWordsTheTextFormCannotHoldAreRefused) {
  const struct {
    int version;
    const char* from;
    const char* to;
    const char* says;  // null: read, and read back from its text
  } cases[] = {
      {700, "exactsur", "exact#ur", "word holding the record end \"#\""},
      {700, "thing", "th#ng", "identifier holding the record end \"#\""},
      {700, "exactsur", "@xactsur", "word beginning with the string marker \"@\""},
      {600, "exactsur", "@xactsur", nullptr},
      {700, "exactsur", "exactsux", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.to) + " at " + std::to_string(c.version));
    const std::string sat = header(c.version, 1) + (c.version >= 700 ? "thing $-1 -1 " : "thing $-1 ") +
                            "{ exactsur 1 } $-1 #\nEnd-of-ACIS-data\n";
    File f;
    ASSERT_TRUE(f.importSat(bytesOf(sat))) << f.lastError();
    std::string binary = exported(f, std::uint32_t(c.version) | kFormatBinary);
    const std::size_t at = binary.find(c.from);
    ASSERT_NE(at, std::string::npos);
    binary.replace(at, std::strlen(c.to), c.to);
    File read;
    if (c.says) {
      EXPECT_FALSE(read.importSat(bytesOf(binary)));
      EXPECT_NE(read.lastError().find(c.says), std::string::npos) << read.lastError();
      continue;
    }
    ASSERT_TRUE(read.importSat(bytesOf(binary))) << read.lastError();
    File again;
    EXPECT_TRUE(again.importSat(bytesOf(exported(read, std::uint32_t(c.version) | kFormatText)))) << again.lastError();
  }
}

// The text form refuses a name holding the record end as the binary form
// does: read here, it would be written in a binary form that does not read
// back.
TEST(AcisFile, TextNamesHoldingTheRecordEndAreRefused) {
  File f;
  EXPECT_FALSE(f.importSat(bytesOf(header(700, 1) + "th#ng $-1 -1 $-1 #\nEnd-of-ACIS-data\n")));
  EXPECT_NE(f.lastError().find("identifier holding the record end \"#\""), std::string::npos) << f.lastError();
}

TEST(AcisFile, TwoBodiesFailUnderTheSingleBodyLimit) {
  const std::string sat = header(700) + "lump $-1 -1 $-1 $-1 $-1 $1 #\nbody $-1 -1 $-1 $0 $-1 $-1 #\n"
                                        "body $-1 -1 $-1 $-1 $-1 $-1 #\nEnd-of-ACIS-data\n";
  File f;
  EXPECT_FALSE(f.read(bytesOf(sat), nullptr, true, true));
  EXPECT_EQ(f.recordCount(), 0);
  ASSERT_TRUE(f.read(bytesOf(sat), nullptr, true, false));
  // Bodies first after the header record, in their order.
  EXPECT_EQ(f.recordAt(1)->keyword(700), "body");
  EXPECT_EQ(f.recordAt(2)->keyword(700), "body");
  EXPECT_EQ(f.recordAt(3)->keyword(700), "lump");
}

TEST(AcisSubtypes, UnknownNamesSharedReferencesAndNesting) {
  File f;
  const std::string text =
      "{ Exact_Int_Cur 21500 none I I OPEN null_surface null_surface nullbs nullbs I I 0 0 0 0 I I UNEXTENDED "
      "UNEXTENDED } { mystery } { ref 0 } { ref 1 }";
  AUXStreamInTextOD in(bytesOf(text), 21500);
  SUBTYPE_OBJECT* first = readSubtype(&f, in, kIntCurFamily);
  EXPECT_EQ(first->family(), kIntCurFamily);
  SUBTYPE_OBJECT* second = readSubtype(&f, in);
  EXPECT_EQ(second->typeName(21500), "mystery");
  EXPECT_EQ(readSubtype(&f, in, kIntCurFamily), first);
  EXPECT_EQ(readSubtype(&f, in), second);
  EXPECT_EQ(subtypeNameCount(), 79);

  struct Case {
    const char* text;
    int family;
    int code;
  } cases[] = {{"{ mystery 1 2 }", kAnyFamily, 2},
               {"{ ref 5 }", kAnyFamily, 6},
               {"{ ref 0 }", kSplSurFamily, 6}};
  for (const Case& c : cases) {
    AUXStreamInTextOD bad(bytesOf(c.text), 21500);
    try {
      readSubtype(&f, bad, c.family);
      ADD_FAILURE() << c.text;
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), c.code) << c.text;
    }
  }
  std::string deep;
  for (int i = 0; i < 70; ++i) deep += "{ ";
  AUXStreamInTextOD nested(bytesOf(deep), 21500);
  try {
    for (int i = 0; i < 70; ++i) nested.readSubtypeStart();
    ADD_FAILURE();
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 2);
  }

  // Written once in full, then as a reference.
  second->setNumber(-1);
  AUXStreamOutTextOD out(21500, 1e-7);
  writeSubtype(second, out);
  writeSubtype(second, out);
  EXPECT_EQ(out.bytes(), "{ mystery } { ref " + std::to_string(second->number()) + " } ");
}

TEST(AcisAttributes, KeptKindsChainAndSolidHistoryForms) {
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(header(700) + kRecords + "End-of-ACIS-data\n"))) << f.lastError();
  ENTITY* body = f.recordAt(1);
  auto* history = dynamic_cast<Adesksolidhistory_persubent*>(body->firstAttribute());
  ASSERT_NE(history, nullptr);
  // Count 3 with one entry: the short form keeps its count.
  EXPECT_EQ(history->storedCount(), 3);
  ASSERT_EQ(history->entries().size(), 1u);
  EXPECT_EQ(history->entries()[0][2], 0);
  auto* name = dynamic_cast<Attrib_Gen_Name*>(history->next());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->name(), "wall");
  EXPECT_EQ(name->previous(), history);
  const std::string out = exported(f, 700 | kFormatText);
  EXPECT_NE(out.find("persubent-acadSolidHistory-attrib $-1 -1 $3 $-1 $0 3 7 1 0 #"), std::string::npos) << out;
  EXPECT_NE(out.find("keep keep_all apply lose @4 wall #"), std::string::npos) << out;

  // Removing the first leaves the second first; adding puts it at the end.
  body->removeAttribute(history);
  EXPECT_EQ(body->firstAttribute(), name);
  EXPECT_EQ(name->previous(), nullptr);
  body->addAttribute(history);
  EXPECT_EQ(name->next(), history);
  EXPECT_EQ(history->owner(), body);
  try {
    body->addAttribute(history);
    ADD_FAILURE();
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 4);
  }
  // The appended one has no previous link until a removal repairs the chain.
  EXPECT_EQ(history->previous(), nullptr);
  body->removeAttribute(history);
  EXPECT_EQ(name->next(), nullptr);
}

// A solid-history record is kept as its count says: the short form (one
// entry of three) keeps its count, a full one every entry, and a count of
// none or less holds no entry and is written back as 0; neither fails the
// model.
TEST(AcisAttributes, SolidHistoryRecordsKeepWhatTheirCountHolds) {
  struct Case {
    const char* fields;
    std::size_t entries;
    const char* written;
  } const cases[] = {
      {"3 7 1 0", 1, "3 7 1 0 #"},
      {"3 7 1 0 8 2 0 9 3 0", 3, "3 7 1 0 8 2 0 9 3 0 #"},
      {"0", 0, "0 #"},
      {"-2", 0, "0 #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const std::string records = std::string("body $2 -1 $-1 $1 $-1 $-1 #\n") + "lump $-1 -1 $-1 $-1 $-1 $0 #\n" +
                                "persubent-acadSolidHistory-attrib $-1 -1 $-1 $-1 $0 " + c.fields + " #\n";
    File f;
    ASSERT_TRUE(f.importSat(bytesOf(header(700) + records + "End-of-ACIS-data\n"))) << f.lastError();
    auto* history = dynamic_cast<Adesksolidhistory_persubent*>(f.recordAt(1)->firstAttribute());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->entries().size(), c.entries);
    const std::string out = exported(f, 700 | kFormatText);
    EXPECT_NE(out.find(std::string("persubent-acadSolidHistory-attrib $-1 -1 $-1 $-1 $0 ") + c.written),
              std::string::npos)
        << out;
  }
}

TEST(AcisAttributes, FieldGatesByVersion) {
  // A healing flag may be missing from 500 on; the eye family says "lwd"
  // before 107.
  const std::string sat = header(600) + "body $1 $-1 $-1 $-1 #\n"
                                        "attrib_hh_face_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib $-1 $2 $-1 $0 #\n"
                                        "fmesh-eye-attrib $-1 $-1 $1 $0 #\nEnd-of-ACIS-data\n";
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat))) << f.lastError();
  EXPECT_NE(dynamic_cast<Attrib_HH_Flagged*>(f.recordAt(2)), nullptr);
  const std::string at600 = exported(f, 600 | kFormatText);
  EXPECT_NE(at600.find("attrib_HH-attrib $-1 $2 $-1 $0 F #"), std::string::npos) << at600;
  const std::string at106 = exported(f, 106 | kFormatText);
  EXPECT_NE(at106.find("fmesh-lwd-attrib"), std::string::npos) << at106;
  EXPECT_NE(at106.find("attrib_HH-attrib $-1 $2 $-1 $0 #"), std::string::npos) << at106;
}

// Blend attributes are read field by field, so a file written for an older
// version loses the fields that version lacks; a vertex-edge list keeps the
// count it was written with, even one that holds no entries.
TEST(AcisAttributes, BlendsKeepTheFieldsOfTheVersionWritten) {
  const std::string sat =
      header(700) + "body $1 -1 $-1 $-1 $-1 $-1 #\n"
      "const_round-ffblend-blend-sys-attrib $-1 -1 $2 $-1 $0 convex $-1 $-1 1 2 3 4 set free 5 6 cap null_surface 7 8 2.5 #\n"
      "const_chamfer-ffblend-blend-sys-attrib $-1 -1 $3 $1 $0 concave $-1 $-1 1 2 3 4 set set 5 6 default null_surface 7 8 1.5 0.75 #\n"
      "const_round-const_blend-ffblend-blend-sys-attrib $-1 -1 $4 $2 $0 smooth $-1 $-1 1 2 3 4 free free 5 6 roll_on null_surface 7 8 4.5 #\n"
      "vertedge-sys-attrib $-1 -1 $-1 $3 $0 -1 #\n"
      "End-of-ACIS-data\n";
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat))) << f.lastError();
  // Record 0 is the "asmheader" the file puts before the body.
  auto* round = dynamic_cast<Attrib_FFblend_ConstRound*>(f.recordAt(2));
  auto* chamfer = dynamic_cast<Attrib_FFblend_ConstChamfer*>(f.recordAt(3));
  auto* blendRound = dynamic_cast<Attrib_ConstBlend_ConstRound*>(f.recordAt(4));
  auto* vertedge = dynamic_cast<Attrib_Vertedge*>(f.recordAt(5));
  ASSERT_TRUE(round && chamfer && blendRound && vertedge);
  EXPECT_EQ(round->radius(), 2.5);
  EXPECT_EQ(round->convexity(), 1);
  EXPECT_EQ(round->blendHow(), 1);
  EXPECT_EQ(chamfer->distances()[1], 0.75);
  EXPECT_EQ(blendRound->radius(), 4.5);
  EXPECT_EQ(vertedge->count(), -1);

  struct Case {
    std::uint32_t version;
    const char* records[4];
  };
  const Case cases[] = {
      {700,
       {"const_round-ffblend-blend-sys-attrib $-1 -1 $2 $-1 $0 convex $-1 $-1 1 2 3 4 set free 5 6 cap null_surface 7 8 2.5 #",
        "const_chamfer-ffblend-blend-sys-attrib $-1 -1 $3 $1 $0 concave $-1 $-1 1 2 3 4 set set 5 6 default null_surface 7 8 1.5 0.75 #",
        "const_round-const_blend-ffblend-blend-sys-attrib $-1 -1 $4 $2 $0 smooth $-1 $-1 1 2 3 4 free free 5 6 roll_on null_surface 7 8 4.5 #",
        "vertedge-sys-attrib $-1 -1 $-1 $3 $0 -1 #"}},
      // No fifth and sixth doubles and no integers before 500.
      {400,
       {"const_round-ffblend-blend-sys-attrib $-1 $2 $-1 $0 convex $-1 $-1 1 2 3 4 set free cap null_surface 2.5 #",
        "const_chamfer-ffblend-blend-sys-attrib $-1 $3 $1 $0 concave $-1 $-1 1 2 3 4 set set default null_surface 1.5 0.75 #",
        "const_round-const_blend-ffblend-blend-sys-attrib $-1 $4 $2 $0 smooth $-1 $-1 1 2 3 4 free free roll_on null_surface 4.5 #",
        "vertedge-sys-attrib $-1 $-1 $3 $0 -1 #"}},
  };
  for (const Case& c : cases) {
    const std::string out = exported(f, c.version | kFormatText);
    for (const char* record : c.records) EXPECT_NE(out.find(record), std::string::npos) << record << "\n" << out;
    // What was written reads back as the same kinds and sizes.
    File back;
    ASSERT_TRUE(back.importSat(bytesOf(out))) << back.lastError() << "\n" << out;
    auto* again = dynamic_cast<Attrib_FFblend_ConstRound*>(back.recordAt(2));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->radius(), 2.5);
  }
}

// A vertex blend's "auto" field exists from version 400; a tag holds a tag
// number while its origin is lost and a record while it is live, and only a
// live origin is a reference to restore.
TEST(AcisAttributes, VertexBlendsByVersionAndTagsByOrigin) {
  struct Case {
    int readVersion;
    const char* vblend;
    std::uint32_t writeVersion;
    const char* expected[3];
  };
  const char* tags = "tag-sys-attrib $-1 -1 $3 $1 $0 origin_live $3 #\n"
                     "tag-sys-attrib $-1 -1 $-1 $2 $0 origin_lost 7 #\n";
  const Case cases[] = {
      {700, "vblend-blend-sys-attrib $-1 -1 $2 $-1 $0 1.5 slope_continuous bl_v_auto_linear #\n", 700,
       {"vblend-blend-sys-attrib $-1 -1 $2 $-1 $0 1.5 slope_continuous bl_v_auto_linear #",
        "tag-sys-attrib $-1 -1 $3 $1 $0 origin_live $3 #", "tag-sys-attrib $-1 -1 $-1 $2 $0 origin_lost 7 #"}},
      // Written for 300: the field goes.
      {700, "vblend-blend-sys-attrib $-1 -1 $2 $-1 $0 1.5 slope_continuous bl_v_auto_linear #\n", 300,
       {"vblend-blend-sys-attrib $-1 $2 $-1 $0 1.5 slope_continuous #", "tag-sys-attrib $-1 $3 $1 $0 origin_live $3 #",
        "tag-sys-attrib $-1 $-1 $2 $0 origin_lost 7 #"}},
      // Read from 300 (no field) and written for 700: it takes its default.
      {300, "vblend-blend-sys-attrib $-1 $2 $-1 $0 1.5 slope_continuous #\n", 700,
       {"vblend-blend-sys-attrib $-1 -1 $2 $-1 $0 1.5 slope_continuous bl_v_auto_unset #",
        "tag-sys-attrib $-1 -1 $3 $1 $0 origin_live $3 #", "tag-sys-attrib $-1 -1 $-1 $2 $0 origin_lost 7 #"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.readVersion) + " -> " + std::to_string(c.writeVersion));
    std::string records = std::string("body $1 -1 $-1 $-1 $-1 $-1 #\n") + c.vblend + tags;
    if (c.readVersion < 400) {
      // Files older than 400 carry no history number after the first field.
      for (std::size_t at; (at = records.find(" -1 $")) != std::string::npos;) records.erase(at, 3);
    }
    File f;
    ASSERT_TRUE(f.importSat(bytesOf(header(c.readVersion) + records + "End-of-ACIS-data\n"))) << f.lastError();
    ASSERT_NE(dynamic_cast<Attrib_Vblend*>(f.recordAt(2)), nullptr);
    ASSERT_NE(dynamic_cast<Attrib_Tag*>(f.recordAt(3)), nullptr);
    const std::string out = exported(f, c.writeVersion | kFormatText);
    for (const char* record : c.expected) EXPECT_NE(out.find(record), std::string::npos) << record << "\n" << out;
  }
}

TEST(AcisFile, CollectedRecordsMakeAFileOfTheirOwn) {
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(header(700) + kRecords + "End-of-ACIS-data\n"))) << f.lastError();
  ENTITY* lump = f.recordAt(2);
  // The lump's pointers hand over its neighbours; bodies are never taken.
  f.setCollectionMode(2);
  f.collectForWrite(lump);
  f.recordAt(4)->restorePointers(true);
  f.setCollectionMode(0);
  EXPECT_EQ(f.numberCollected(), 2);
  const std::string sat = f.writeSubsetToMemory();
  EXPECT_EQ(sat.find("body"), std::string::npos) << sat;
  EXPECT_EQ(f.recordAt(2), lump);
  EXPECT_EQ(lump->number(), 2);
  auto copy = File::readFromMemory(bytesOf(sat));
  ASSERT_EQ(copy->recordCount(), 3) << copy->lastError() << sat;
  auto* history = dynamic_cast<Adesksolidhistory_persubent*>(copy->recordAt(2));
  ASSERT_NE(history, nullptr) << sat;
  // Its owner was the body, which stayed behind.
  EXPECT_EQ(history->owner(), nullptr);
}
