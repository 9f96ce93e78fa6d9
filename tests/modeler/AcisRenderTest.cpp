// Refinements, vertex templates, render records, shaders and the render
// attribute: kept, and written back in the form of the version asked for.

#include <gtest/gtest.h>

#include <string>

#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisRender.h"
#include "modeler/acis/AcisTokenList.h"

using namespace ACIS;

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Builds a whole file round the records. From 200 on two more lines follow the first one, and from
// 700 on strings carry an @ before their length, so sat(700, r) starts with `700 0 1 0` and then
// `@7 unknown @4 ACIS @0`. At 106 the records come right after the first line.
std::string sat(int version, const std::string& records) {
  const std::string at = version >= 700 ? "@" : "";
  const std::string info = version < 200 ? "" : at + "7 unknown " + at + "4 ACIS " + at + "0 \n1 1e-06 1e-10\n";
  return std::to_string(version) + " 0 1 0\n" + info + records + "End-of-ACIS-data\n";
}

// A function that returns a value cannot use ASSERT, so a failed export is recorded and whatever
// text there is goes on to the caller's checks.
std::string exported(File& f, std::uint32_t flags) {
  std::string out;
  EXPECT_TRUE(f.exportSat(out, flags)) << f.lastError();
  return out;
}

// "" when both hold the same records, the header's counts apart.
std::string recordsDiffer(const std::string& a, const std::string& b) {
  // sat() writes a record count of 0, which an exported header need not match, so the header's
  // tokens are dropped on both sides before comparing.
  auto records = [](const std::string& text) {
    std::vector<ListedToken> t = listTokens(bytesOf(text));
    std::erase_if(t, [](const ListedToken& k) { return k.kind.starts_with("header"); });
    return t;
  };
  return compareTokens(records(a), records(b));
}

} // namespace

TEST(AcisRefinement, NamedAndPositionalFormsFollowTheVersion) {
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat(106, "refinement $-1 1 2 0.5 0.25 0.125 3 0 4 9 #\n")))) << f.lastError();
  auto* r = dynamic_cast<Refinement*>(f.recordAt(1));
  ASSERT_NE(r, nullptr);
  // The old form has no names, so the place decides: the third value is flatness, the fifth stol
  // and the last legacy3. In the 700 form below each value follows its name, and fields the old
  // form has no place for appear with defaults, such as mgrid 512.
  EXPECT_EQ(r->flatness, 0.5);
  EXPECT_EQ(r->stol, 0.125);
  EXPECT_EQ(r->legacy3, 9);
  const std::string at700 = exported(f, 700 | kFormatText);
  EXPECT_NE(at700.find("eye_refinement $-1 -1 @5 grid  1 @3 tri 3 @4 surf 0 @3 adj 0 @4 grad 0 @9 postcheck 0 "
                       "@4 stol 0.125 @4 ntol 3 @4 dsil 0.25 @8 flatness 0.5 @7 pixarea 0 @4 hmax 0 "
                       "@6 gridar 0 @5 mgrid 512 @5 ugrid 0 @5 vgrid 0 @10 end_fields #"),
            std::string::npos)
      << at700;

  // Names in any order and letter case; "GRIDAR" is gridar, "gri" grid.
  File named;
  ASSERT_TRUE(named.importSat(bytesOf(sat(700, "eye_refinement $-1 -1 @6 GRIDAR 2.5 @3 gri 7 @4 grad 2 "
                                                "@4 surf 1 @3 cat 5 @10 end_fields #\n"))))
      << named.lastError();
  auto* e = dynamic_cast<Eye_Refinement*>(named.recordAt(1));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->gridar, 2.5);
  EXPECT_EQ(e->grid, 7);
  EXPECT_EQ(e->grad, 2);
  EXPECT_EQ(e->surf, 1);
  EXPECT_EQ(e->cField1, 5);
  // Positional below 107, legacy fields at their defaults.
  EXPECT_NE(exported(named, 106 | kFormatText).find("refinement $-1 0 0 0 0 0 3.0555181503295898 0 4 0 #"),
            std::string::npos);

  // Two letters are too few for a name, as grid, gridar and grad all begin with gr, while gri
  // above was taken for grid. A name that matches no field also makes the whole import fail.
  for (const char* bad : {"eye_refinement $-1 -1 @2 gr 1 #\n", "eye_refinement $-1 -1 @4 zeta 1 #\n"}) {
    File b;
    EXPECT_FALSE(b.importSat(bytesOf(sat(700, bad)))) << bad;
  }
}

TEST(AcisRender, ShadersReadInAnyOrderAndWriteInTableOrder) {
  // Phong out of order with a parameter it lacks, skipped by its kind.
  const std::string material =
      "rh_material-rh_entity $-1 -1 3 @5 plain @5 color -4 1 0.5 0 "
      "@5 phong @14 specular color -4 0.25 0.5 0.75 @8 exponent -2 12 @5 glare -5 1 2 3 "
      "@14 AMBIENT FACTOR -2 0.125 @14 diffuse factor -2 0.5 "
      "@6 mirror @14 ambient factor -2 0 @14 diffuse factor -2 0 @15 specular factor -2 0.2 "
      "@13 mirror factor -2 0.7 @9 roughness -2 0 @4 none #\n";
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat(700, material)))) << f.lastError();
  auto* m = dynamic_cast<RH_Material*>(f.recordAt(1));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->shaderCount(), 4);
  EXPECT_EQ(m->shader(0)->value(0)[1], 0.5);
  const Shader* phong = m->shader(1);
  // A shader's values are numbered by their place in its table, not by their order in the text:
  // the ambient factor, read after the exponent, is value 0 and the exponent value 3. Parameter
  // names match in any letter case, here AMBIENT FACTOR. The specular factor, missing from the
  // text, is written as 0.
  EXPECT_EQ(phong->value(0)[0], 0.125);
  EXPECT_EQ(phong->value(3)[0], 12);
  EXPECT_EQ(phong->value(4)[2], 0.75);
  EXPECT_EQ(m->shader(2)->value(3)[0], 0.7);
  const std::string out = exported(f, 700 | kFormatText);
  EXPECT_NE(out.find("@5 phong @14 ambient factor -2 0.125 @14 diffuse factor -2 0.5 @15 specular factor -2 0 "
                     "@8 exponent -2 12 @14 specular color -4 0.25 0.5 0.75 @6 mirror"),
            std::string::npos)
      << out;

  // Shader names match with their letter case.
  File wrong;
  EXPECT_FALSE(wrong.importSat(bytesOf(sat(700, "rh_light-rh_entity $-1 -1 0 @6 Chrome #\n"))));
  EXPECT_NE(wrong.lastError().find("Chrome"), std::string::npos);
}

TEST(AcisRender, RenderAttributeTransformIsTextInsideBinary) {
  const std::string records = "body $1 -1 $-1 $-1 $-1 $-1 #\n"
                              "render-rbase-attrib $-1 -1 $-1 $-1 $0 $-1 $-1 4 1 "
                              "1 0 0 0 1 0 0 0 1 5 6 7 2 rotate no_reflect no_shear #\n"
                              "vertex_template $-1 -1 3 4 5 6 #\n";
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat(700, records)))) << f.lastError();
  auto* r = dynamic_cast<RBase_attached_render*>(f.recordAt(2));
  ASSERT_NE(r, nullptr);
  // Nine numbers of the rotation come first, then the translation 5 6 7 and the scale 2, so y is
  // 6.
  EXPECT_EQ(r->transform().translation.y, 6);
  EXPECT_TRUE(r->transform().rotate);
  auto* v = dynamic_cast<VertexTemplate*>(f.recordAt(3));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->values(), (std::vector<int>{4, 5, 6}));

  const std::string sab = exported(f, 700 | kFormatBinary);
  EXPECT_NE(sab.find("\x12", sab.find("render")), std::string::npos);
  EXPECT_NE(sab.find("1 0 0 0 1 0 0 0 1 5 6 7 2 rotate no_reflect no_shear "), std::string::npos);
  File again;
  ASSERT_TRUE(again.importSat(bytesOf(sab))) << again.lastError();
  const std::string text = exported(again, 700 | kFormatText);
  // Unlike recordsDiffer this compares the headers too, since both texts are exports at the same
  // version. It shows that the way through binary loses nothing that the text form holds.
  EXPECT_EQ(compareTokens(listTokens(bytesOf(exported(f, 700 | kFormatText))), listTokens(bytesOf(text))), "");
}

// A count of 0 or less holds no values; the record and the model after it
// read on, and the count is written back as read.
TEST(AcisRender, VertexTemplateCountsOfNoneOrLessHoldNoValues) {
  const struct {
    const char* count;
    int held;
    std::size_t values;
  } cases[] = {{"-1", -1, 0}, {"0", 0, 0}, {"-7", -7, 0}, {"2 8 9", 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const std::string records = std::string("body $-1 -1 $-1 $-1 $-1 $-1 #\nvertex_template $-1 -1 ") + c.count +
                                " #\nvertex_template $-1 -1 1 5 #\n";
    File f;
    ASSERT_TRUE(f.importSat(bytesOf(sat(700, records)))) << f.lastError();
    std::vector<const VertexTemplate*> templates;
    for (int i = 0; i < f.recordCount(); ++i)
      if (auto* t = dynamic_cast<VertexTemplate*>(f.recordAt(i))) templates.push_back(t);
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0]->count(), c.held);
    EXPECT_EQ(templates[0]->values().size(), c.values);
    // The template after the odd one is the real probe: if values were read for a count of -1, the
    // end mark # and part of the next record would be used up, and this one would not come out as
    // a single 5. The count itself is kept as read, -7 included, though no values are held.
    EXPECT_EQ(templates[1]->values(), std::vector<int>{5});
    const std::string want = sat(700, records);
    EXPECT_EQ(recordsDiffer(exported(f, 700 | kFormatText), want), "");
    File again;
    ASSERT_TRUE(again.importSat(bytesOf(exported(f, 700 | kFormatBinary)))) << again.lastError();
    EXPECT_EQ(recordsDiffer(exported(again, 700 | kFormatText), want), "");
  }
  // Values past the data still fail the model.
  File huge;
  EXPECT_FALSE(huge.importSat(bytesOf(sat(700, "vertex_template $-1 -1 2000000000 1 #\n"))));
}
