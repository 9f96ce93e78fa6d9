// Names of cloned annotation scales: merging into equal scales, counter
// suffixes while copying and while binding.

#include <gtest/gtest.h>

#include "database/core/QeDbScaleNames.h"

namespace {

// With the defaults the scale is 1 paper unit to 50 drawing units, so scale(u"1:50") equals
// existing entry 0 below in both name and units.
QeDbScaleEntry scale(const char16_t* name, double paper = 1.0, double drawing = 50.0) {
  return QeDbScaleEntry{QeString(name), paper, drawing};
}

// Writes a plan as text in the order of its decisions: "0=2 " when clone 0 merges into existing
// entry 2, "0:1:50_2 " when existing is negative and the clone enters under a new name. An item
// ends in a space, so the expected strings do too.
std::string show(const std::vector<QeDbScaleDecision>& plan) {
  std::string out;
  for (const QeDbScaleDecision& d : plan)
    out += std::to_string(d.clone) + (d.existing >= 0 ? "=" + std::to_string(d.existing) : ":" + d.name.toUtf8()) + " ";
  return out;
}

}  // namespace

TEST(ScaleNames, CandidatesAndSplits) {
  EXPECT_EQ(qedbMakeScaleName(u"1:50", true, 1), QeString(u"1:50_XREF"));
  EXPECT_EQ(qedbMakeScaleName(u"1:50", true, 3), QeString(u"1:50_XREF(3)"));
  EXPECT_EQ(qedbMakeScaleName(u"1:50", false, 1), QeString(u"1:50"));
  // Copying writes the counter less one, so 3 gives "_2" and 1 leaves the plain name; binding
  // writes the counter itself, in brackets.
  EXPECT_EQ(qedbMakeScaleName(u"1:50", false, 3), QeString(u"1:50_2"));
  // A failed split hands back the whole name as base and empty digits. Binding accepts the bare
  // suffix without a number, copying does not. The last "_" counts: "1:1_B_3" splits into "1:1_B"
  // and "3".
  const struct {
    const char16_t* name;
    const char16_t* suffix;
    bool binding;
    bool split;
    const char16_t* base;
    const char16_t* digits;
  } cases[] = {
      {u"A_XREF", u"_XREF", true, true, u"A", u""},        {u"A_XREF(12)", u"_XREF", true, true, u"A", u"12"},
      {u"A_XREF()", u"_XREF", true, false, u"A_XREF()", u""}, {u"A_XREF7", u"_XREF", true, false, u"A_XREF7", u""},
      {u"A_12", u"_", false, true, u"A", u"12"},            {u"A_", u"_", false, false, u"A_", u""},
      {u"1:1_B_3", u"_", false, true, u"1:1_B", u"3"},      {u"A", u"_", false, false, u"A", u""},
  };
  for (const auto& c : cases) {
    QeString base, digits;
    EXPECT_EQ(qedbSplitScaleName(c.name, c.suffix, c.binding, base, digits), c.split) << QeString(c.name).toUtf8();
    EXPECT_EQ(base, QeString(c.base)) << QeString(c.name).toUtf8();
    EXPECT_EQ(digits, QeString(c.digits)) << QeString(c.name).toUtf8();
  }
}

TEST(ScaleNames, ClonesMergeOrTakeTheNextFreeName) {
  // Entry 2 drives the counter cases. A 1:50 clone of 1 to 49 misses entry 0 on its units, then
  // meets 1:50_1 with equal units and merges there; a clone of 1 to 48 matches neither and takes
  // 1:50_2.
  const std::vector<QeDbScaleEntry> existing = {scale(u"1:50"), scale(u"1:100", 1, 100), scale(u"1:50_1", 1, 49)};
  const struct {
    const char* what;
    std::vector<QeDbScaleEntry> clones;
    bool binding;
    std::string plan;
  } cases[] = {
      {"equal units merge", {scale(u"1:50")}, false, "0=0 "},
      {"other units take a counter", {scale(u"1:50", 1, 49)}, false, "0=2 "},
      {"next free number", {scale(u"1:50", 1, 48)}, false, "0:1:50_2 "},
      {"a free name is kept", {scale(u"1:20", 1, 20)}, false, "0:1:20 "},
      {"a suffixed name stays itself", {scale(u"1:20_7", 1, 20)}, false, "0:1:20_7 "},
      {"binding always suffixes", {scale(u"1:20", 1, 20)}, true, "0:1:20_XREF "},
      {"binding continues a counter", {scale(u"A_XREF(4)", 1, 2)}, true, "0:A_XREF(4) "},
      {"binding merges equal scales", {scale(u"1:100", 1, 100)}, true, "0=1 "},
      // Two clones of equal name and units that differ from the drawing's
      // never share a new name; plain names enter before suffixed ones.
      {"twins", {scale(u"B_1", 1, 3), scale(u"1:50", 1, 7), scale(u"1:50", 1, 7)}, false,
       "1:1:50_2 2:1:50_3 0:B_1 "},
      {"twins binding", {scale(u"1:50", 1, 7), scale(u"1:50", 1, 7)}, true, "0:1:50_XREF 1:1:50_XREF(2) "},
  };
  for (const auto& c : cases) EXPECT_EQ(show(qedbPlanClonedScales(existing, c.clones, c.binding)), c.plan) << c.what;
}
