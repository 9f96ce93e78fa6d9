// The face, edge and display parts of the graphics system's own visual
// style: each numbered operation against the property it reaches, the
// colour objects over the colour properties, and the part copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/gi/QeGiVisualStyle.h"
#include "graphics/gs/QeGiVisualStyleDataContainer.h"
#include "kernel/QeCmColorBase.h"
#include "tests/RaisedCode.h"
#include "tests/graphics/gs/gs_support.h"

namespace {

namespace P = QeGiVisualStyleProperties;
using Op = QeGiVisualStyleOperations::Operation;
using Style = QeGiVisualStyleDataContainer;

// Brings every property type to a double, so one table can compare flags, integers, reals and
// colours alike. A 32-bit raw colour fits a double exactly, so 0xC2102030 loses nothing on the
// way.
double valueOf(const Style& style, std::int32_t id) {
  const QeGiVariant& v = *style.property(id);
  switch (v.type()) {
    case QeGiVariant::kBoolean: return v.asBoolean() ? 1.0 : 0.0;
    case QeGiVariant::kInt: return v.asInt();
    case QeGiVariant::kDouble: return v.asDouble();
    // Whatever is not a boolean, an integer or a double is read as a colour, so call this only for
    // ids that hold one of these four kinds.
    default: return v.asColor().rawColor();
  }
}

// A colour object to hand to the colour setters: another style's.
struct ColorSource {
  // Owns the colour that rgb() hands out, so the returned reference lives no longer than this
  // object. A later rgb() rewrites that same colour, and a reference kept from an earlier call
  // then reads the new value.
  Style holder;
  const QeCmColorBase& rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    holder.faceStylePart().monoColor().setRgb(r, g, b);
    return holder.faceStylePart().monoColor();
  }
};

// One setter of a part: its number and its getter's in the part's
// interface order, the property it writes, the value, and the flag word and
// bit its enable argument switches on (0 when it has none).
struct PartOperation {
  const char* part;
  // Both numbers serve the failure messages alone; the calls themselves are made by write and
  // read.
  int set, get;
  std::int32_t id;
  // Expected from the property and from the getter alike, and compared without tolerance. The
  // fractions used, such as 0.25, 12.5 and 40.5, are therefore ones that a double holds exactly.
  double value;
  // Rows whose setter takes no enable argument ignore the bool, so both passes of the test do the
  // same thing for them.
  std::function<void(QeGiVisualStyle&, bool enable)> write;
  std::function<double(const QeGiVisualStyle&)> read;
  // No property has the id -1, so for a row without a flag the comparisons with this field never
  // match and each other property must stay untouched.
  std::int32_t flagWord = -1;
  std::uint32_t bit = 0;
};

// The colour rows keep a reference to the colors argument inside their functions, so it has to
// outlive the returned vector.
std::vector<PartOperation> partOperations(ColorSource& colors) {
  using S = QeGiVisualStyle;
  // The raw form of the colour set below: the top byte 0xC2 marks an RGB colour, then come red
  // 0x10, green 0x20 and blue 0x30.
  const double rgb = 0xC2102030u;
  // Runs only when a row's write is called, so the source is set just before its use. The rows
  // capture this lambda by copy because the local one is gone once the function returns.
  auto color = [&colors]() -> const QeCmColorBase& { return colors.rgb(0x10, 0x20, 0x30); };
  // Rows follow the interface numbers and not the property ids, which is why 53 stands between 19
  // and 20. The mono colour row passes false because true would also change the colour mode, and
  // the test allows no second property to change. The setters and tests of single flag bits are
  // left to the second table in the test.
  return {
      {"face", 1, 2, 0, 7, [](S& s, bool) { s.faceStylePart().setShadingModel(7); },
       [](const S& s) { return s.faceStylePart().shadingModel(); }},
      {"face", 3, 4, 1, 5, [](S& s, bool) { s.faceStylePart().setShadingQuality(5); },
       [](const S& s) { return s.faceStylePart().shadingQuality(); }},
      {"face", 5, 6, 2, 2, [](S& s, bool) { s.faceStylePart().setColorMode(2); },
       [](const S& s) { return s.faceStylePart().colorMode(); }},
      {"face", 7, 9, 3, 0x6, [](S& s, bool) { s.faceStylePart().setModifiers(0x6); },
       [](const S& s) { return s.faceStylePart().modifiers(); }},
      {"face", 11, 12, 4, 0.25, [](S& s, bool on) { s.faceStylePart().setOpacity(0.25, on); },
       [](const S& s) { return s.faceStylePart().opacity(); }, 3, 0x1},
      {"face", 13, 14, 5, 12.5, [](S& s, bool on) { s.faceStylePart().setSpecularAmount(12.5, on); },
       [](const S& s) { return s.faceStylePart().specularAmount(); }, 3, 0x2},
      {"face", 15, 16, 6, rgb, [color](S& s, bool) { s.faceStylePart().setMonoColor(color(), false); },
       [](const S& s) { return s.faceStylePart().monoColor().color(); }},
      {"edge", 1, 2, 7, 3, [](S& s, bool) { s.edgeStylePart().setEdgeModel(3); },
       [](const S& s) { return s.edgeStylePart().edgeModel(); }},
      {"edge", 3, 5, 8, 0xA, [](S& s, bool) { s.edgeStylePart().setEdgeStyles(0xA); },
       [](const S& s) { return s.edgeStylePart().edgeStyles(); }},
      {"edge", 7, 8, 9, rgb, [color](S& s, bool) { s.edgeStylePart().setIntersectionColor(color()); },
       [](const S& s) { return s.edgeStylePart().intersectionColor().color(); }},
      {"edge", 10, 11, 10, rgb, [color](S& s, bool) { s.edgeStylePart().setObscuredColor(color()); },
       [](const S& s) { return s.edgeStylePart().obscuredColor().color(); }},
      {"edge", 13, 14, 11, 4, [](S& s, bool) { s.edgeStylePart().setObscuredLinePattern(4); },
       [](const S& s) { return s.edgeStylePart().obscuredLinePattern(); }},
      {"edge", 15, 16, 12, 6, [](S& s, bool) { s.edgeStylePart().setIntersectionLinePattern(6); },
       [](const S& s) { return s.edgeStylePart().intersectionLinePattern(); }},
      {"edge", 17, 18, 13, 40.5, [](S& s, bool) { s.edgeStylePart().setCreaseAngle(40.5); },
       [](const S& s) { return s.edgeStylePart().creaseAngle(); }},
      {"edge", 19, 21, 14, 0x11, [](S& s, bool) { s.edgeStylePart().setEdgeModifiers(0x11); },
       [](const S& s) { return s.edgeStylePart().edgeModifiers(); }},
      {"edge", 23, 24, 15, rgb, [color](S& s, bool on) { s.edgeStylePart().setEdgeColor(color(), on); },
       [](const S& s) { return s.edgeStylePart().edgeColor().color(); }, 14, 0x8},
      {"edge", 26, 27, 16, 0.75, [](S& s, bool on) { s.edgeStylePart().setOpacity(0.75, on); },
       [](const S& s) { return s.edgeStylePart().opacity(); }, 14, 0x80},
      {"edge", 28, 29, 17, 3, [](S& s, bool on) { s.edgeStylePart().setWidth(3, on); },
       [](const S& s) { return s.edgeStylePart().width(); }, 14, 0x4},
      {"edge", 30, 31, 18, 9, [](S& s, bool on) { s.edgeStylePart().setOverhang(9, on); },
       [](const S& s) { return s.edgeStylePart().overhang(); }, 14, 0x1},
      {"edge", 32, 33, 19, 4, [](S& s, bool on) { s.edgeStylePart().setJitter(4, on); },
       [](const S& s) { return s.edgeStylePart().jitter(); }, 14, 0x2},
      {"edge", 34, 35, 53, 8, [](S& s, bool on) { s.edgeStylePart().setPost2010Prop53(8, on); },
       [](const S& s) { return s.edgeStylePart().post2010Prop53(); }, 14, 0x100},
      {"edge", 36, 37, 20, rgb, [color](S& s, bool) { s.edgeStylePart().setSilhouetteColor(color()); },
       [](const S& s) { return s.edgeStylePart().silhouetteColor().color(); }},
      {"edge", 39, 40, 21, -3, [](S& s, bool) { s.edgeStylePart().setSilhouetteWidth(-3); },
       [](const S& s) { return s.edgeStylePart().silhouetteWidth(); }},
      {"edge", 41, 42, 22, 2, [](S& s, bool on) { s.edgeStylePart().setHaloGap(2, on); },
       [](const S& s) { return s.edgeStylePart().haloGap(); }, 14, 0x10},
      {"edge", 43, 44, 23, 65535, [](S& s, bool) { s.edgeStylePart().setIsolines(65535); },
       [](const S& s) { return s.edgeStylePart().isolines(); }},
      {"edge", 45, 46, 24, 1, [](S& s, bool) { s.edgeStylePart().setEdgeFlag(true); },
       [](const S& s) { return s.edgeStylePart().edgeFlag() ? 1.0 : 0.0; }},
      {"display", 1, 3, 25, 0xC, [](S& s, bool) { s.displayStylePart().setSettings(0xC); },
       [](const S& s) { return s.displayStylePart().settings(); }},
      {"display", 5, 6, 26, -50, [](S& s, bool) { s.displayStylePart().setBrightness(-50); },
       [](const S& s) { return s.displayStylePart().brightness(); }},
      {"display", 7, 8, 27, 3, [](S& s, bool) { s.displayStylePart().setOptions(3); },
       [](const S& s) { return s.displayStylePart().options(); }},
  };
}

// The values are variants, made through their class as the engine runs it.
class VisualStylePartsTest : public ::testing::Test {
protected:
  // Built before each test body and destroyed after it, so the styles and variants local to a body
  // are gone before the runtime ends.
  ModuleUnderRuntime running;
};

// Runs each row twice on a new style, with the enable argument true and then false, and looks at
// the whole property range after each write. A setter that reached a neighbouring property would
// show up here as well as one that missed its own.
TEST_F(VisualStylePartsTest, EachPartOperationWritesItsPropertyUnderSet) {
  ColorSource colors;
  // Never written to; it supplies the default values that the untouched properties must still
  // have.
  const Style fresh;
  for (const PartOperation& op : partOperations(colors)) {
    SCOPED_TRACE(::testing::Message() << op.part << " " << op.set);
    for (bool enable : {true, false}) {
      Style style;
      // The flag word cleared, so that only the setter can turn its bit on.
      if (op.flagWord >= 0) {
        // Written with kInherit, the operation the checks below expect of an untouched property,
        // so any change of the word's operation can only come from the setter.
        ASSERT_TRUE(style.setTrait(op.flagWord, std::int32_t{0}, Op::kInherit));
      }
      op.write(style, enable);
      EXPECT_EQ(valueOf(style, op.id), op.value);
      EXPECT_EQ(op.read(style), op.value) << "getter " << op.get;
      EXPECT_EQ(style.operation(op.id), Op::kSet);
      for (std::int32_t id = 0; id < P::kPropertyCount; ++id) {
        if (id == op.id) continue;
        if (id == op.flagWord && enable) {
          // The word began at 0, so it must now equal the bit alone: after the edge width is set
          // with enable true, property 14 reads 0x4.
          EXPECT_EQ(valueOf(style, id), op.bit);
          EXPECT_EQ(style.operation(id), Op::kInherit) << "the bit keeps the word's operation";
          continue;
        }
        // The flag word was cleared by hand and may differ from a new style's default, so it is
        // left out of this comparison. Its operation is still checked below.
        if (id != op.flagWord) {
          EXPECT_TRUE(style.property(id)->isEqual(*fresh.property(id))) << id;
        }
        EXPECT_EQ(style.operation(id), Op::kInherit) << id;
      }
      if (op.flagWord >= 0 && !enable) {
        // With enable false the value is written, yet its bit must not be switched on.
        EXPECT_EQ(valueOf(style, op.flagWord), 0.0);
      }
    }
  }

  // The flag operations and the mode switch of the mono colour.
  struct FlagOperation {
    // The text gives the part and the interface numbers of the flag setter and the flag test, for
    // the trace.
    const char* name;
    std::int32_t id;
    std::function<void(QeGiVisualStyle&, std::uint32_t, bool)> set;
    std::function<bool(const QeGiVisualStyle&, std::uint32_t)> test;
  };
  const std::vector<FlagOperation> flags = {
      {"face 8/10", 3, [](QeGiVisualStyle& s, std::uint32_t f, bool on) { s.faceStylePart().setModifierFlag(f, on); },
       [](const QeGiVisualStyle& s, std::uint32_t f) { return s.faceStylePart().isModifierFlagSet(f); }},
      {"edge 4/6", 8, [](QeGiVisualStyle& s, std::uint32_t f, bool on) { s.edgeStylePart().setEdgeStyleFlag(f, on); },
       [](const QeGiVisualStyle& s, std::uint32_t f) { return s.edgeStylePart().isEdgeStyleFlagSet(f); }},
      {"edge 20/22", 14,
       [](QeGiVisualStyle& s, std::uint32_t f, bool on) { s.edgeStylePart().setEdgeModifierFlag(f, on); },
       [](const QeGiVisualStyle& s, std::uint32_t f) { return s.edgeStylePart().isEdgeModifierFlagSet(f); }},
      {"display 2/4", 25,
       [](QeGiVisualStyle& s, std::uint32_t f, bool on) { s.displayStylePart().setSettingFlag(f, on); },
       [](const QeGiVisualStyle& s, std::uint32_t f) { return s.displayStylePart().isSettingFlagSet(f); }},
  };
  for (const FlagOperation& f : flags) {
    SCOPED_TRACE(f.name);
    Style style;
    // The starting bit 0x40 lies outside the first mask, which shows that setting flags keeps the
    // others. kDisable differs from both the default and kSet, so a setter that touched the
    // operation would be noticed.
    ASSERT_TRUE(style.setTrait(f.id, std::int32_t{0x40}, Op::kDisable));
    // The argument is a mask and may hold several bits: 0x40 with 0x3 added gives 0x43.
    f.set(style, 0x3, true);
    EXPECT_EQ(valueOf(style, f.id), 0x43);
    EXPECT_TRUE(f.test(style, 0x2));
    // Of 0x6 only 0x2 is set in 0x43, and one common bit is enough for the answer to be true.
    EXPECT_TRUE(f.test(style, 0x6)) << "any of the bits";
    // Clearing takes away just the bits of the mask, so 0x43 without 0x41 leaves 0x2.
    f.set(style, 0x41, false);
    EXPECT_EQ(valueOf(style, f.id), 0x2);
    EXPECT_FALSE(f.test(style, 0x41));
    EXPECT_EQ(style.operation(f.id), Op::kDisable) << "a bit changes the value alone";
  }
  Style style;
  // With true the setter also moves the colour mode to 3 and marks that property as set, a second
  // write that the table above avoids by passing false.
  style.faceStylePart().setMonoColor(colors.rgb(1, 2, 3), true);
  EXPECT_EQ(valueOf(style, P::kFaceMonoColor), 0xC2010203u);
  EXPECT_EQ(style.faceStylePart().colorMode(), 3);
  EXPECT_EQ(style.operation(P::kFaceColorMode), Op::kSet);
  // The one edge value that is no property.
  style.edgeStylePart().setExtraValue(-7);
  EXPECT_EQ(style.edgeStylePart().extraValue(), -7);
  EXPECT_TRUE(QeGiVisualStyle::isEqual(style, Style(style)));
  // Read back on its own, because the value belongs to no property and a comparison of properties
  // would not show whether the copy took it along.
  EXPECT_EQ(Style(style).edgeStylePart().extraValue(), -7);
}

// Each colour object is a view of one property of its style. The test writes on one side and reads
// on the other, in both directions, and at the end checks that the operation set at the start is
// still there.
TEST_F(VisualStylePartsTest, ColourObjectsReadAndWriteTheirPropertyInPlace) {
  struct Adapter {
    std::int32_t id;
    std::function<QeCmColorBase&(QeGiVisualStyle&)> color;
    std::function<const QeCmColorBase&(const QeGiVisualStyle&)> constColor;
  };
  const std::vector<Adapter> adapters = {
      {6, [](QeGiVisualStyle& s) -> QeCmColorBase& { return s.faceStylePart().monoColor(); },
       [](const QeGiVisualStyle& s) -> const QeCmColorBase& { return s.faceStylePart().monoColor(); }},
      {9, [](QeGiVisualStyle& s) -> QeCmColorBase& { return s.edgeStylePart().intersectionColor(); },
       [](const QeGiVisualStyle& s) -> const QeCmColorBase& { return s.edgeStylePart().intersectionColor(); }},
      {10, [](QeGiVisualStyle& s) -> QeCmColorBase& { return s.edgeStylePart().obscuredColor(); },
       [](const QeGiVisualStyle& s) -> const QeCmColorBase& { return s.edgeStylePart().obscuredColor(); }},
      {15, [](QeGiVisualStyle& s) -> QeCmColorBase& { return s.edgeStylePart().edgeColor(); },
       [](const QeGiVisualStyle& s) -> const QeCmColorBase& { return s.edgeStylePart().edgeColor(); }},
      {20, [](QeGiVisualStyle& s) -> QeCmColorBase& { return s.edgeStylePart().silhouetteColor(); },
       [](const QeGiVisualStyle& s) -> const QeCmColorBase& { return s.edgeStylePart().silhouetteColor(); }},
  };
  const Style fresh;
  for (const Adapter& a : adapters) {
    SCOPED_TRACE(a.id);
    Style style;
    // Set before any colour is written, so the last check of the loop can tell whether a write
    // through the colour object altered it.
    ASSERT_TRUE(style.setOperation(a.id, Op::kDisable));
    // Fetched once and used for the rest of the loop, across changes made with setTrait, so it has
    // to follow the property and not hold a value of its own.
    QeCmColorBase& color = a.color(style);
    // The const and the non-const accessor must give the same object, not two views.
    EXPECT_EQ(&color, &a.constColor(style));
    EXPECT_EQ(color.color(), fresh.property(a.id)->asColor().rawColor());

    color.setRgb(1, 2, 3);
    EXPECT_EQ(style.property(a.id)->asColor().rawColor(), 0xC2010203u);
    EXPECT_TRUE(color.isByRgb());
    EXPECT_EQ(color.red(), 1);
    EXPECT_EQ(color.green(), 2);
    EXPECT_EQ(color.blue(), 3);
    // Changes one component and keeps the other two: 0xC2010203 becomes 0xC2018003.
    color.setGreen(0x80);
    EXPECT_EQ(color.color(), 0xC2018003u);

    // By layer, by block and foreground, each also as an index.
    const struct {
      // The same meaning can come in two raw forms. By layer is 0xC0000000 or index 256 (0x100)
      // under 0xC3, and by block is 0xC1000000 or index 0 under 0xC3; only the 0xC3 forms also
      // count as an index.
      std::uint32_t raw;
      bool byLayer, byBlock, foreground, index;
      std::uint16_t colorIndex;
    } methods[] = {
        {0xC0000000u, true, false, false, false, 256}, {0xC3000100u, true, false, false, true, 256},
        {0xC1000000u, false, true, false, false, 0},   {0xC3000000u, false, true, false, true, 0},
        {0xC3000007u, false, false, true, true, 7},    {0xC3000005u, false, false, false, true, 5},
    };
    for (const auto& m : methods) {
      // Written past the colour object on purpose: its answers must come from the property as it
      // is now.
      style.setTrait(a.id, QeEntityColor(m.raw), Op::kDisable);
      EXPECT_EQ(color.color(), m.raw);
      EXPECT_EQ(color.isByLayer(), m.byLayer) << std::hex << m.raw;
      EXPECT_EQ(color.isByBlock(), m.byBlock) << std::hex << m.raw;
      EXPECT_EQ(color.isForeground(), m.foreground) << std::hex << m.raw;
      EXPECT_EQ(color.isByAci(), m.index) << std::hex << m.raw;
      EXPECT_EQ(color.colorIndex(), m.colorIndex) << std::hex << m.raw;
    }
    // Index 256 is stored in the by-layer form 0xC0000000, not as 0xC3000100, though both read
    // back as by layer.
    color.setColorIndex(256);
    EXPECT_EQ(style.property(a.id)->asColor().rawColor(), 0xC0000000u);
    // Choosing the foreground method gives index 7, whatever the property held before; here it was
    // by layer.
    color.setColorMethod(QeCm::kForeground);
    EXPECT_EQ(color.color(), 0xC3000007u);
    // A frozen-layer colour is answered as held; written through the
    // colour it becomes the index colour, as every entity colour does.
    style.setTrait(a.id, QeEntityColor(0xC7000003u), Op::kDisable);
    EXPECT_TRUE(color.isLayerFrozen());
    EXPECT_EQ(color.colorMethod(), QeCm::kLayerFrozen);
    // The same raw value that setTrait stored unchanged is converted on this path: the top byte
    // turns from 0xC7 to 0xC3 and the index 3 stays.
    color.setColor(0xC7000003u);
    EXPECT_EQ(color.color(), 0xC3000003u);
    EXPECT_EQ(raisedCode([&] { color.setColor(0xC6000000u); }), eQeInvalidInput);
    // The refused value must leave the property as it was before the call.
    EXPECT_EQ(color.color(), 0xC3000003u);
    // A property holds no names.
    EXPECT_FALSE(color.setNames(QeString(u"red"), QeString(u"book")));
    EXPECT_TRUE(color.colorName().isEmpty());
    EXPECT_TRUE(color.bookName().isEmpty());
    EXPECT_TRUE(color.displayName().isEmpty());
    // Writing through the colour keeps the property's operation.
    EXPECT_EQ(style.operation(a.id), Op::kDisable);
  }
}

// Fills a source style with values that would expose a careless copy, copies its three parts into
// two kinds of style, and then checks that a copied container shares nothing with its source.
TEST_F(VisualStylePartsTest, CopyingAPartCopiesItsPropertiesAndNothingElse) {
  namespace VS = QeGiVisualStyleProperties;
  Style source;
  ASSERT_TRUE(source.setType(QeGiVisualStyle::kSketchy));
  // The opacity is given without its flag, and the face modifiers are then cleared. A copy that
  // enabled the opacity while passing its value on would leave bit 0x1 in property 3 and differ
  // from the source.
  source.faceStylePart().setOpacity(0.1, false);
  source.faceStylePart().setModifiers(0);
  source.edgeStylePart().setEdgeModifiers(0x2);
  source.edgeStylePart().setExtraValue(12);
  // Another value whose flag stays off: bit 0x100 is not in the 0x2 set above, so the copy must
  // bring over the 9 without that bit.
  source.edgeStylePart().setPost2010Prop53(9, false);
  source.displayStylePart().setBrightness(20);
  // Property 40 lies in none of the three parts, so this 77 must not arrive in a target.
  ASSERT_TRUE(source.setTrait(40, std::int32_t{77}, Op::kSet));

  // Into the graphics system's own style and into the stored one: both go
  // through the part interfaces, so either can take the other's parts.
  Style intoContainer;
  QeStaticRxObject<QeGiVisualStyleImpl> intoStored;
  // The casts give both addresses one pointer type, which the braced list needs for the loop
  // variable's type to be deduced.
  for (QeGiVisualStyle* target : {static_cast<QeGiVisualStyle*>(&intoContainer),
                                  static_cast<QeGiVisualStyle*>(&intoStored)}) {
    // Taken before the copies, since the two targets need not start with the same value.
    const std::int32_t before40 = target->trait(40)->asInt();
    // Bits the target has and the source has not: the copy ends equal.
    target->faceStylePart().setModifiers(0x3);
    // Sets all nine low bits, while the source has only 0x2. The copy has to replace the word;
    // merely adding the source's bits would leave 0x1FF.
    target->edgeStylePart().setEdgeModifiers(0x1FF);
    target->copyFaceStyle(source.faceStylePart());
    target->copyEdgeStyle(source.edgeStylePart());
    target->copyDisplayStyle(source.displayStylePart());
    for (std::int32_t id = 0; id < VS::kPropertyCount; ++id) {
      // The parts cover the ids from 0 up to the display options, and also 53, which belongs to
      // the edge part although its number lies far beyond the others.
      const bool inAPart = id <= VS::kDisplayOptions || id == VS::kPost2010Prop53;
      if (!inAPart) continue;
      EXPECT_TRUE(target->trait(id)->isEqual(*source.trait(id))) << id;
      EXPECT_EQ(target->operation(id), Op::kSet) << id;
    }
    // Has no property id, so the loop above cannot cover it.
    EXPECT_EQ(target->edgeStylePart().extraValue(), 12);
    EXPECT_EQ(target->trait(40)->asInt(), before40) << "no part holds property 40";
  }

  // A copied container's parts are its own.
  Style copy(source);
  copy.faceStylePart().setShadingModel(5);
  // Writes through the copy's colour object, which must be tied to the copy's own property. One
  // still tied to the source would change the source instead, and the two colour checks below
  // would both fail.
  copy.edgeStylePart().edgeColor().setRgb(9, 9, 9);
  EXPECT_NE(source.faceStylePart().shadingModel(), 5);
  EXPECT_NE(source.property(VS::kEdgeColor)->asColor().rawColor(), 0xC2090909u);
  EXPECT_EQ(copy.property(VS::kEdgeColor)->asColor().rawColor(), 0xC2090909u);
}

}  // namespace
