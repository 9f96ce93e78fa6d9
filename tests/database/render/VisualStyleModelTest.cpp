// The graphics variant, the visual style's 58 properties and its presets.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/render/QeDbVisualStyle.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiVariant.h"
#include "graphics/gi/QeGiVisualStyle.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeVariant.h"
#include "tests/database/core/ClassOutOfRegistry.h"
#include "tests/database/core/ClassesForOneTest.h"
#include "tests/database/core/CoreTestFilers.h"

namespace {

namespace O = QeGiVisualStyleOperations;
using Style = QeStaticRxObject<QeGiVisualStyleImpl>;

// Turns a throw into a number that a test can compare: a QeError gives its result code and a call
// that returns normally gives 0. An exception of another type isn't caught here and fails the test
// that made the call. An expected code must therefore be non-zero, or it couldn't be told from no
// throw at all.
int raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.resultCode();
  }
  return 0;
}

// Builds a kInt variant by value, so a table entry can be written in one expression. The temporary
// is gone when that statement ends, which means the tests that read the entry later also show that
// the table holds its own copy.
QeGiStaticVariant intVariant(int value) {
  QeGiStaticVariant v;
  v.setInt(value);
  return v;
}

// A property's value as one number (colours by their raw value).
double presetNumberOf(const QeGiVariant& v) {
  // Colours and whole numbers of 32 bits fit a double exactly, so callers may compare the results
  // with EXPECT_EQ and need no tolerance.
  switch (v.type()) {
    case QeGiVariant::kBoolean: return v.asBoolean() ? 1.0 : 0.0;
    case QeGiVariant::kInt: return static_cast<double>(v.asInt());
    case QeGiVariant::kDouble: return v.asDouble();
    case QeGiVariant::kColor: return static_cast<double>(v.asColor().rawColor());
    // Strings, tables and undefined variants have no number here. NaN equals nothing, itself
    // included, so a comparison that reaches this branch fails instead of passing by chance.
    default: return std::nan("");
  }
}

// ---------------------------------------------------------------------------
// Variant

TEST(GiVariant, ReadersRefuseAnotherKind) {
  QeGiStaticVariant v;
  EXPECT_EQ(v.type(), QeGiVariant::kUndefined);
  EXPECT_EQ(raised([&] { v.asInt(); }), 68);
  // Counting elements is refused as well: an undefined variant is not treated as a table of no
  // entries.
  EXPECT_EQ(raised([&] { v.getElemCount(); }), 68);
  // Once the variant holds a real, the matching reader works and the others still refuse; there is
  // no conversion from 1.5 to a boolean or a string.
  v.setDouble(1.5);
  EXPECT_EQ(raised([&] { v.asBoolean(); }), 68);
  EXPECT_EQ(raised([&] { v.asString(); }), 68);
  EXPECT_DOUBLE_EQ(v.asDouble(), 1.5);
  EXPECT_THROW(v.asColor(), QeError_InvalidVariantType);
  QeGiStaticVariant other;
  // Two undefined variants are equal even though neither has a value to compare.
  EXPECT_TRUE(QeGiStaticVariant().isEqual(other));
}

// The registered class makes an undefined variant while the graphics
// module runs.
TEST(GiVariant, TheRegisteredClassMakesAnUndefinedVariant) {
  ASSERT_NE(QeGiVariant::desc(), nullptr);
  // The module is held just around newInstance(). The object is owned by its smart pointer and is
  // examined after the release, so it has to outlive the module's hold.
  qegiObtainModule();
  QeRxObjectPtr made = QeGiVariant::desc()->newInstance();
  qegiReleaseModule();
  auto* variant = dynamic_cast<QeGiVariant*>(made.get());
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->type(), QeGiVariant::kUndefined);
}

// Until its class is registered no variant is made, in either form.
TEST(GiVariant, NoVariantIsMadeBeforeItsClassIsRegistered) {
  {
    // The class is out of the registry for the length of this block. The two calls after the
    // closing brace succeed, which shows that it is back by then; moving them inside would turn
    // them into refusals.
    const ClassOutOfRegistry unregistered(u"QeGiVariant");
    ASSERT_TRUE(unregistered.taken());
    EXPECT_EQ(raised([] { QeGiVariant::createObject(); }), eQeNotInitializedYet);
    EXPECT_EQ(raised([] { QeGiVariant::createObject(intVariant(4)); }), eQeNotInitializedYet);
  }
  EXPECT_EQ(QeGiVariant::createObject()->type(), QeGiVariant::kUndefined);
  EXPECT_EQ(QeGiVariant::createObject(intVariant(4))->asInt(), 4);
}

TEST(GiVariant, TableEntriesKeepTheirPlaceAndNamesTheirCase) {
  QeGiStaticVariant table;
  // The variant starts as a string so that the first setElem() has to change its kind. The count
  // of 2 after two insertions shows that the old string leaves no entry behind.
  table.setString(QeString(u"gone"));
  table.setElem(QeString(u"A"), intVariant(1));
  EXPECT_EQ(table.type(), QeGiVariant::kTable);
  table.setElem(QeString(u"a"), intVariant(2));
  EXPECT_EQ(table.getElemCount(), 2);

  // The pointer is taken before the entry is set again. Reading 7 through it afterwards proves
  // that the value was replaced inside the existing variant; a new variant under the same name
  // would leave this pointer on the old one.
  QeGiVariant* first = table.getElem(QeString(u"A"));
  ASSERT_TRUE(first);
  table.setElem(QeString(u"A"), intVariant(7));
  EXPECT_EQ(table.getElemCount(), 2);
  EXPECT_EQ(first->asInt(), 7);  // the same variant, changed in place

  QeString name(u"untouched");
  // With two entries, index 2 is one past the end: the answer is null and the name argument keeps
  // its text. A negative index is handled differently and throws code 28, so a caller can walk
  // upward until null but can't walk below zero.
  EXPECT_EQ(table.getElemAt(2, name), nullptr);
  EXPECT_EQ(name, QeString(u"untouched"));
  ASSERT_TRUE(table.getElemAt(1, name));
  EXPECT_EQ(name, QeString(u"a"));
  EXPECT_EQ(raised([&] { table.getElemAt(-1, name); }), 28);
}

// A search starts where it is told and refuses a start past the end; a
// copy from an object takes only a variant.
TEST(GiVariant, SearchesAndCopiesFromObjectsRefuseWhatDoesNotFit) {
  QeGiStaticVariant table;
  table.setElem(QeString(u"a"), intVariant(1));
  table.setElem(QeString(u"b"), intVariant(2));
  std::int32_t index = -1;
  EXPECT_TRUE(table.findElem(QeString(u"b"), index));
  EXPECT_EQ(index, 1);
  // The third argument is the index the search starts from. "a" sits at 0, so a start at 1 misses
  // it, while "b" at 1 was found from the beginning.
  EXPECT_FALSE(table.findElem(QeString(u"a"), index, 1));
  EXPECT_FALSE(table.findElem(QeString(u"B"), index));
  // The table holds entries 0 and 1, so a start of 2 equals the count and is already refused with
  // an exception, not answered with false.
  EXPECT_EQ(raised([&] { table.findElem(QeString(u"a"), index, 2); }), eQeInvalidIndex);

  QeGiStaticVariant copy;
  // Null and a foreign class raise different codes. Both must be detected before the target is
  // touched, because the copy is still undefined after the two refusals.
  EXPECT_EQ(raised([&] { copy.assignFrom(nullptr); }), eQeNullObjectPointer);
  const Style notAVariant;
  EXPECT_EQ(raised([&] { copy.assignFrom(&notAVariant); }), eQeWrongObjectType);
  EXPECT_EQ(copy.type(), QeGiVariant::kUndefined);
  copy.assignFrom(&table);
  EXPECT_TRUE(copy.isEqual(table));
}

TEST(GiVariant, CopiesAreDeepAndEqualityIgnoresOrder) {
  QeGiStaticVariant color;
  color.setColor(QeEntityColor(0xC2102030u));
  QeGiStaticVariant source;
  source.setElem(QeString(u"x"), intVariant(1));
  source.setElem(QeString(u"c"), color);

  QeGiStaticVariant copy;
  copy.assign(source);
  QeString name;
  copy.getElemAt(0, name);
  EXPECT_EQ(name, QeString(u"x"));
  // getElem() gives access to the entry inside the copy, so this changes the copy in place. The
  // source keeps 0xC2102030, which a copy sharing its entries would have lost.
  copy.getElem(QeString(u"c"))->setColor(QeEntityColor(0xC3000001u));
  EXPECT_EQ(source.getElem(QeString(u"c"))->asColor().rawColor(), 0xC2102030u);
  EXPECT_FALSE(copy.isEqual(source));

  // The same two entries are inserted in the opposite order, so equality has to look entries up by
  // name. The extra "y" then makes the tables differ although each entry of the source still has
  // its match.
  QeGiStaticVariant reversed;
  reversed.setElem(QeString(u"c"), color);
  reversed.setElem(QeString(u"x"), intVariant(1));
  EXPECT_TRUE(reversed.isEqual(source));
  reversed.setElem(QeString(u"y"), intVariant(1));
  EXPECT_FALSE(reversed.isEqual(source));

  // Reals are compared without a tolerance: a difference of 1e-10 is enough to make two variants
  // unequal.
  QeGiStaticVariant a, b;
  a.setDouble(1.0);
  b.setDouble(1.0000000001);
  EXPECT_FALSE(a.isEqual(b));
}

TEST(GiVariant, ATableAssignedToItselfStaysWhole) {
  QeGiStaticVariant table;
  table.setElem(QeString(u"k"), intVariant(3));
  // Source and target are one object here. An assignment that emptied the target before reading
  // the source would end with a table of no entries.
  table.assign(table);
  ASSERT_EQ(table.type(), QeGiVariant::kTable);
  EXPECT_EQ(table.getElem(QeString(u"k"))->asInt(), 3);
  // An entry set from the table's own entry.
  table.setElem(QeString(u"copy"), *table.getElem(QeString(u"k")));
  EXPECT_EQ(table.getElem(QeString(u"copy"))->asInt(), 3);
}

TEST(GiVariant, NestingDeeperThanTheLimitIsRefused) {
  // Tables wrapped one level at a time until the copy refuses.
  QeGiStaticVariant nested = intVariant(0);
  // Counts the wraps that succeeded. The value starts as a plain integer, and each pass puts it in
  // a new table and carries that table into the next pass. The bound of 100 ends the loop if no
  // refusal comes, and the check for code 5 then fails.
  int levels = 0;
  int code = 0;
  while (levels < 100) {
    QeGiStaticVariant outer;
    code = raised([&] { outer.setElem(QeString(u"n"), nested); });
    if (code) {
      // A refused setElem() must leave its target as it was. The outer variant was undefined
      // before the call, so finding an empty table here would mean that the kind was changed
      // before the depth was checked.
      EXPECT_EQ(outer.type(), QeGiVariant::kUndefined);
      break;
    }
    nested.assign(outer);
    ++levels;
  }
  EXPECT_EQ(code, 5);
  EXPECT_EQ(levels, QeGiVariant::kMaxDepth);
  // A value nested exactly to the limit can still be copied and compared whole; the refusal starts
  // with the next level.
  QeGiStaticVariant same;
  same.assign(nested);
  EXPECT_TRUE(same.isEqual(nested));
}

// ---------------------------------------------------------------------------
// Model

TEST(GiVisualStyle, SettersRefuseWrongKindsAndUnknownIds) {
  Style style;
  QeGiStaticVariant dbl;
  dbl.setDouble(0.3);
  // The value and the operation arrive in one call and are refused together: property 0 keeps its
  // value 2 and also its operation, so kDisable is not applied on its own.
  EXPECT_FALSE(style.setTrait(0, &dbl, O::kDisable));
  EXPECT_EQ(style.trait(0)->asInt(), 2);
  EXPECT_EQ(style.operation(0), O::kSet);
  EXPECT_FALSE(style.setTrait(54, true, O::kSet));
  // The ids run from 0 to 57, so 58 is the first one past the end. Unknown ids are refused with
  // false here, as is a value of the wrong kind.
  EXPECT_FALSE(style.setTrait(58, std::int32_t{1}, O::kSet));
  EXPECT_FALSE(style.setTrait(-1, std::int32_t{1}, O::kSet));
  // The cast picks the overload that takes a variant pointer. A null pointer is refused with false
  // and does not throw.
  EXPECT_FALSE(style.setTrait(3, static_cast<const QeGiVariant*>(nullptr), O::kSet));
  // Reading an unknown id doesn't throw: it gives an undefined variant, and the operation reads as
  // -1. propertyType() is stricter and raises code 5 for the same kind of id.
  EXPECT_EQ(style.trait(60)->type(), QeGiVariant::kUndefined);
  EXPECT_EQ(style.operation(60), -1);
  EXPECT_FALSE(style.setOperation(60, 1));
  // A colour whose method byte is no colour method.
  EXPECT_EQ(raised([&] { style.setTrait(6, QeEntityColor(0xC6000000u), O::kSet); }), 5);
  EXPECT_EQ(QeGiVisualStyle::propertyType(54), QeGiVariant::kString);
  EXPECT_EQ(raised([] { QeGiVisualStyle::propertyType(58); }), 5);
}

TEST(GiVisualStyle, ValuesKeepTheirModifiersAndWidths) {
  Style style;
  EXPECT_TRUE(style.setTrait(4, 0.3, O::kSet));
  EXPECT_EQ(style.trait(3)->asInt(), 0);  // opacity set, its modifier bit untouched
  EXPECT_TRUE(style.setTrait(21, std::int32_t{70000}, O::kSet));
  // The value is kept in 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(style.trait(21)->asInt(), 4464);
  EXPECT_TRUE(style.setTrait(23, std::int32_t{-1}, O::kSet));
  // Property 23 also keeps 16 bits and reads them back without a sign, so -1 returns as 65535.
  EXPECT_EQ(style.trait(23)->asInt(), 65535);
  // Each part is limited to the range 0 to 1 before it becomes a byte: 1.2 gives FF, -0.5 gives
  // 00, and 0.5 is 127.5 of 255, rounded up to 80 hexadecimal. Cutting the fraction off would give
  // 7F.
  EXPECT_TRUE(style.setTrait(41, 1.2, -0.5, 0.5, O::kSet));
  EXPECT_EQ(style.trait(41)->asColor().rawColor(), 0xC2FF0080u);
}

TEST(GiVisualStyle, FlagWordsOnly) {
  Style style;
  // Property 14 starts at 8, so adding bit 2 gives 10 and clearing bit 8 afterwards leaves 2. Each
  // call changes the named bit and keeps the others.
  EXPECT_TRUE(style.setTraitFlag(14, 2, true));
  EXPECT_EQ(style.trait(14)->asInt(), 10);
  EXPECT_EQ(style.operation(14), O::kSet);
  EXPECT_TRUE(style.traitFlag(14, 8));
  EXPECT_TRUE(style.setTraitFlag(14, 8, false));
  EXPECT_EQ(style.trait(14)->asInt(), 2);
  // A known property that is no flag word is refused with false, while an id past the last
  // property throws code 5.
  EXPECT_FALSE(style.setTraitFlag(13, 1, true));
  EXPECT_EQ(raised([&] { style.setTraitFlag(58, 1, true); }), 5);
}

TEST(GiVisualStyle, EqualityAndCopy) {
  Style a, b;
  EXPECT_TRUE(QeGiVisualStyle::isEqual(a, b));
  // The operation alone is changed here, so equality has to cover operations as well as values.
  b.setOperation(20, O::kInherit);
  EXPECT_FALSE(QeGiVisualStyle::isEqual(a, b));
  b.setTrait(26, 12.5, O::kDisable);
  // Type 40 has no preset, so this call leaves the changes made above in place and the copy has a
  // value, an operation and a type to carry over.
  b.setType(40);
  Style c;
  QeGiVisualStyle::assign(c, b);
  EXPECT_TRUE(QeGiVisualStyle::isEqual(c, b));
}

// A colour with both a value and names. E2, 8F and 00 come back later as the raw value 0xC2E28F00,
// and the two names are what expectNamed() looks for.
QeCmColor namedColor() {
  QeCmColor color;
  color.setRgb(0xE2, 0x8F, 0x00);
  color.setNames(QeString(u"RAL 1006"), QeString(u"RAL CLASSIC"));
  return color;
}

// Checks the two names and not the colour's value, so it also serves where the value was changed
// on purpose.
void expectNamed(const QeCmColorBase& color, const char* what) {
  EXPECT_EQ(color.colorName(), QeString(u"RAL 1006")) << what;
  EXPECT_EQ(color.bookName(), QeString(u"RAL CLASSIC")) << what;
}

TEST(GiVisualStyle, ColourObjectsTravelWholeAndPartsLeaveTheOperations) {
  Style style;
  const QeCmColor named = namedColor();
  EXPECT_FALSE(style.setTrait(3, named, O::kSet));
  EXPECT_TRUE(style.setTrait(44, named, O::kDisable));
  EXPECT_EQ(style.operation(44), O::kDisable);
  EXPECT_EQ(style.traitColorName(44), QeString(u"RAL 1006"));
  // A style-held colour keeps its names when only its value changes.
  EXPECT_TRUE(style.setTrait(44, QeEntityColor(0xC3000001u), O::kSet));
  EXPECT_EQ(style.traitBookName(44), QeString(u"RAL CLASSIC"));

  // The operation is moved away from kSet first; otherwise the check below couldn't tell whether
  // the part's setter had touched it.
  style.setOperation(15, O::kInherit);
  style.edgeStylePart().setEdgeColor(named, false);
  expectNamed(style.edgeStylePart().edgeColor(), "edge colour");
  EXPECT_EQ(style.operation(15), O::kInherit) << "a part field leaves the operation";
  // The part hands out its own colour object, not a copy, so setRgb() on it changes the style
  // directly. The parts 1, 2 and 3 give 0xC2010203 and the names stay.
  style.edgeStylePart().edgeColor().setRgb(1, 2, 3);
  expectNamed(style.edgeStylePart().edgeColor(), "changed through the colour object");
  EXPECT_EQ(style.edgeStylePart().edgeColor().color(), 0xC2010203u);
  // A part takes a new, unnamed colour from a plain value.
  EXPECT_TRUE(style.setTrait(15, QeEntityColor(0xC3000001u), O::kSet));
  EXPECT_TRUE(style.edgeStylePart().edgeColor().colorName().isEmpty());

  style.faceStylePart().setMonoColor(named, false);
  // The copy constructor and the assignment of a single part are separate routes, so the names are
  // checked after each.
  const Style copy(style);
  expectNamed(copy.faceStylePart().monoColor(), "copy");
  Style parts;
  QeGiFaceStyle::assign(parts.faceStylePart(), style.faceStylePart());
  expectNamed(parts.faceStylePart().monoColor(), "part copy");

  // After the face-only preset the edge properties stay inherited.
  Style faceOnly;
  ASSERT_TRUE(faceOnly.setType(QeGiVisualStyle::kFaceOnly));
  faceOnly.edgeStylePart().setWidth(3, false);
  faceOnly.edgeStylePart().setEdgeFlag(true);
  faceOnly.edgeStylePart().setEdgeColor(named, true);
  EXPECT_EQ(faceOnly.trait(17)->asInt(), 3);
  for (int id : {17, 24, 15}) EXPECT_EQ(faceOnly.operation(id), O::kInherit) << id;
  // A face property reads as set after the same preset, so the inherited answers above belong to
  // the edge properties and not to the whole style.
  faceOnly.faceStylePart().setShadingModel(1);
  EXPECT_EQ(faceOnly.operation(0), O::kSet);
}

// The database's style classes registered for one test alone, as later
// tests expect.
struct RenderClasses : ClassesForOneTest {
  // The first argument tells the base whether the classes are registered already, judged by
  // whether QeDbVisualStyle has a descriptor. The two functions that follow are the matching pair
  // for registering them and taking them out again.
  RenderClasses()
      : ClassesForOneTest(QeDbVisualStyle::desc() != nullptr, &qedbRenderInitClasses, &qedbRenderUninitClasses) {}
};

// A face, edge and display part each made by its registered class.
struct LooseParts {
  // An unregistered name gives a null pointer and no exception. The tests check the three parts
  // before using them, so a missing class shows up there.
  static QeRxObjectPtr make(const char16_t* name) {
    QeRxClass* cls = FindRxClass(name);
    return cls ? cls->newInstance() : QeRxObjectPtr();
  }
  // These three members own the parts; the raw pointers below only borrow them. Members are
  // initialised in the order they are declared, so the owners have to stay above the pointers that
  // are cast from them.
  QeRxObjectPtr faceObject = make(u"QeGiFaceStyleImpl");
  QeRxObjectPtr edgeObject = make(u"QeGiEdgeStyleImpl");
  QeRxObjectPtr displayObject = make(u"QeGiDisplayStyleImpl");
  QeGiFaceStyle* face = dynamic_cast<QeGiFaceStyle*>(faceObject.get());
  QeGiEdgeStyle* edge = dynamic_cast<QeGiEdgeStyle*>(edgeObject.get());
  QeGiDisplayStyle* display = dynamic_cast<QeGiDisplayStyle*>(displayObject.get());
};

// A part made by its class starts as a new style's part, keeps colours
// whole and turns a modifier bit on only when asked.
TEST(GiVisualStyleParts, LoosePartsStartAsANewStylesPartsAndKeepTheirColoursWhole) {
  // Declared first so that it is destroyed last: locals go in reverse order, and the parts and
  // styles made from these classes are gone before the registration ends.
  const RenderClasses classes;
  const LooseParts parts;
  QeGiFaceStyle* face = parts.face;
  QeGiEdgeStyle* edge = parts.edge;
  QeGiDisplayStyle* display = parts.display;
  ASSERT_TRUE(face && edge && display);
  EXPECT_EQ(face->classDescriptor(), FindRxClass(u"QeGiFaceStyleImpl"));
  // A protocol is answered with a reference of its own.
  auto asked = [](const QeRxObject* object, const QeRxClass* cls) {
    // queryProtocol() returns a raw pointer that already carries a reference. Adopting it makes
    // the smart pointer release that one; taking another reference would leave the count one too
    // high.
    return QeRxObjectPtr(object->queryProtocol(cls), kQeAdoptRef);
  };
  EXPECT_EQ(asked(face, QeGiFaceStyle::desc()).get(), face);
  EXPECT_EQ(asked(edge, QeGiEdgeStyle::desc()).get(), edge);
  EXPECT_EQ(asked(display, QeGiDisplayStyle::desc()).get(), display);
  EXPECT_EQ(asked(face, QeGiEdgeStyle::desc()).get(), nullptr);

  const Style style;
  const QeGiFaceStyle& f = style.faceStylePart();
  const QeGiEdgeStyle& e = style.edgeStylePart();
  const QeGiDisplayStyle& d = style.displayStylePart();
  // Each row turns both sides into a double, which lets one loop compare whole numbers, colours
  // and reals. The conversion is exact for 32-bit values, so the comparison needs no tolerance.
  const struct {
    const char* what;
    double loose, ofStyle;
  } same[] = {
      {"shading model", double(face->shadingModel()), double(f.shadingModel())},
      {"shading quality", double(face->shadingQuality()), double(f.shadingQuality())},
      {"colour mode", double(face->colorMode()), double(f.colorMode())},
      {"face modifiers", double(face->modifiers()), double(f.modifiers())},
      {"face opacity", face->opacity(), f.opacity()},
      {"specular", face->specularAmount(), f.specularAmount()},
      {"mono colour", double(face->monoColor().color()), double(f.monoColor().color())},
      {"edge model", double(edge->edgeModel()), double(e.edgeModel())},
      {"edge styles", double(edge->edgeStyles()), double(e.edgeStyles())},
      {"intersection colour", double(edge->intersectionColor().color()), double(e.intersectionColor().color())},
      {"obscured colour", double(edge->obscuredColor().color()), double(e.obscuredColor().color())},
      {"obscured pattern", double(edge->obscuredLinePattern()), double(e.obscuredLinePattern())},
      {"intersection pattern", double(edge->intersectionLinePattern()), double(e.intersectionLinePattern())},
      {"crease angle", edge->creaseAngle(), e.creaseAngle()},
      {"edge modifiers", double(edge->edgeModifiers()), double(e.edgeModifiers())},
      {"edge colour", double(edge->edgeColor().color()), double(e.edgeColor().color())},
      {"edge opacity", edge->opacity(), e.opacity()},
      {"width", double(edge->width()), double(e.width())},
      {"overhang", double(edge->overhang()), double(e.overhang())},
      {"jitter", double(edge->jitter()), double(e.jitter())},
      {"property 53", double(edge->post2010Prop53()), double(e.post2010Prop53())},
      {"silhouette colour", double(edge->silhouetteColor().color()), double(e.silhouetteColor().color())},
      {"silhouette width", double(edge->silhouetteWidth()), double(e.silhouetteWidth())},
      {"halo gap", double(edge->haloGap()), double(e.haloGap())},
      {"isolines", double(edge->isolines()), double(e.isolines())},
      {"edge flag", double(edge->edgeFlag()), double(e.edgeFlag())},
      {"extra value", double(edge->extraValue()), double(e.extraValue())},
      {"settings", double(display->settings()), double(d.settings())},
      {"brightness", display->brightness(), d.brightness()},
      {"options", double(display->options()), double(d.options())},
  };
  for (const auto& c : same) EXPECT_EQ(c.loose, c.ofStyle) << c.what;
  // The table above shows only that both sides agree. These fixed values catch the case where a
  // loose part and a style's part are wrong in the same way.
  EXPECT_EQ(face->monoColor().color(), 0xC2FFFFFFu);
  EXPECT_EQ(edge->edgeColor().color(), 0xC3000007u);
  EXPECT_EQ(edge->obscuredColor().color(), 0xC8000000u);

  const QeCmColor named = namedColor();
  // The second argument asks for the modifier bit. With false the value changes and the bits stay
  // 0, with true bit 1 is added, and a later false stores 0.4 without removing it.
  face->setOpacity(0.3, false);
  EXPECT_EQ(face->modifiers(), 0u);
  face->setOpacity(0.3, true);
  face->setOpacity(0.4, false);
  EXPECT_EQ(face->modifiers(), 1u) << "an enable never turns its bit off";
  EXPECT_DOUBLE_EQ(face->opacity(), 0.4);
  // With true the colour setter also switches the colour mode, to 3.
  face->setMonoColor(named, true);
  EXPECT_EQ(face->colorMode(), 3);
  expectNamed(face->monoColor(), "loose mono colour");
  // The halo gap asks for its bit and the edge colour does not, so 0x10 is found beside 8 in the
  // modifiers and no further bit.
  edge->setHaloGap(4, true);
  edge->setEdgeColor(named, false);
  edge->setSilhouetteColor(named);
  EXPECT_EQ(edge->edgeModifiers(), 8u | 0x10u);
  expectNamed(edge->edgeColor(), "loose edge colour");
  expectNamed(edge->silhouetteColor(), "loose silhouette colour");
  display->setSettingFlag(4, true);
  display->setSettingFlag(1, false);
  EXPECT_EQ(display->settings(), 4u);

  // A loose part and a style's part copy each other whole.
  Style copy;
  QeGiFaceStyle::assign(copy.faceStylePart(), *face);
  QeGiEdgeStyle::assign(copy.edgeStylePart(), *edge);
  EXPECT_EQ(copy.faceStylePart().colorMode(), 3);
  EXPECT_EQ(copy.faceStylePart().modifiers(), 1u);
  expectNamed(copy.edgeStylePart().silhouetteColor(), "style part from a loose one");
  // A second loose part receives what the style's part took from the first. The values pass from
  // loose to style and back to loose, so a field dropped in either direction shows at the end.
  QeRxObjectPtr backObject = LooseParts::make(u"QeGiEdgeStyleImpl");
  auto* back = dynamic_cast<QeGiEdgeStyle*>(backObject.get());
  ASSERT_NE(back, nullptr);
  QeGiEdgeStyle::assign(*back, copy.edgeStylePart());
  EXPECT_EQ(back->haloGap(), 4);
  EXPECT_EQ(back->edgeModifiers(), edge->edgeModifiers());
  expectNamed(back->edgeColor(), "loose part from a style part");
}

TEST(GiVisualStyle, ColourNamesSurviveTheFiles) {
  struct Case {
    const char* what;
    bool dxf;
    int version;
  } cases[] = {{"dwg 2013", false, 31}, {"dxf 2013", true, 31}, {"dxf 2010", true, 29}, {"dwg 2010", false, 29}};
  const RenderClasses classes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeSmartPtr<QeDbVisualStyle> source = QeDbVisualStyle::createObject();
    QeGiVisualStyleImpl& held = source->styleImpl()->style;
    held.faceStylePart().setMonoColor(namedColor(), false);
    held.setTrait(44, namedColor(), O::kSet);
    QeSmartPtr<QeDbVisualStyle> back = QeDbVisualStyle::createObject();
    if (c.dxf) {
      QeStaticRxObject<MemoryDxfFiler> filer;
      filer.version = c.version;
      source->writeDxfFields(&filer);
      // The same filer is written and then read, so its position must go back to the first group
      // before reading. Its version is set before writing, and both directions then use the same
      // layout.
      filer.pos = 0;
      ASSERT_EQ(back->readDxfFields(&filer), 0);
    } else {
      QeStaticRxObject<MemoryDwgFiler> filer;
      filer.version = c.version;
      source->writeDwgFields(&filer);
      filer.rewind();
      back->readDwgFields(&filer);
    }
    const QeGiVisualStyle& style = back->visualStyle();
    expectNamed(style.faceStylePart().monoColor(), "face colour");
    EXPECT_EQ(style.faceStylePart().monoColor().color(), 0xC2E28F00u);
    // The face colour's names are expected back from all four cases, but the name of property 44
    // is checked just for versions above 29.
    if (c.version > 29) {
      EXPECT_EQ(style.traitColorName(44), QeString(u"RAL 1006"));
    }
  }
}

// ---------------------------------------------------------------------------
// Presets

TEST(GiVisualStylePresets, CustomAndUnknownTypesChangeOnlyTheType) {
  for (int type : {10, 40, -3}) {
    Style style;
    // A width of 9 with kDisable is a mark that a preset would overwrite. If one of these types
    // ran a preset, the comparison below would see it.
    style.setTrait(17, std::int32_t{9}, O::kDisable);
    Style before;
    QeGiVisualStyle::assign(before, style);
    EXPECT_TRUE(style.setType(type));
    EXPECT_EQ(style.type(), type);
    // setTypeRaw() writes the number without running a preset, so it brings the saved copy to the
    // same type and leaves any other difference visible.
    before.setTypeRaw(type);
    EXPECT_TRUE(QeGiVisualStyle::isEqual(style, before)) << type;
  }
}

TEST(GiVisualStylePresets, ValuesOfTheTypes) {
  struct Case {
    int type;
    int id;
    double value;  // colours as their raw value
  };
  const Case cases[] = {
      {0, 17, 1},   {0, 1, 1},     {0, 25, 13},   {4, 28, 1},  {4, 30, 0},  {5, 28, 0},  {5, 30, 1},
      {5, 21, 3},   {8, 1, 3},     {8, 3, 2},     {9, 13, 179}, {9, 2, 0}, {26, 8, 10}, {4, 2, 0}, {5, 2, 0}, {12, 2, 0}, {11, 26, -50}, {13, 14, 12}, {14, 12, 7},
      {16, 6, static_cast<double>(0xC2808080u)},  {20, 14, 10}, {21, 14, 9}, {22, 14, 8},  {24, 14, 11},
      {25, 4, 0.5}, {27, 20, static_cast<double>(0xC2787878u)}, {23, 10, static_cast<double>(0xC3000007u)},
  };
  for (const Case& c : cases) {
    Style style;
    style.setTrait(17, std::int32_t{9}, O::kSet);
    style.setType(c.type);
    EXPECT_EQ(presetNumberOf(*style.trait(c.id)), c.value) << "type " << c.type << " id " << c.id;
    // Every preset resets the edge width the test changed first.
    EXPECT_EQ(style.trait(17)->asInt(), 1) << c.type;
  }
}

// Each "values" type changes exactly its own properties of what the
// defaults step leaves (FacePattern is that step alone), and no operation.
TEST(GiVisualStylePresets, EachValuesTypeChangesOnlyItsOwnProperties) {
  struct Case {
    int type;
    std::vector<std::pair<int, double>> changes;  // colours as their raw value
  };
  const double none = static_cast<double>(0xC8000000u), aci7 = static_cast<double>(0xC3000007u);
  const double grey = static_cast<double>(0xC2808080u);
  const Case cases[] = {
      {0, {{1, 1}, {2, 1}, {3, 2}, {7, 0}, {8, 0}, {25, 13}}},
      {1, {{1, 1}, {2, 1}, {3, 2}, {8, 0}, {14, 0}, {15, none}, {25, 13}}},
      {2, {{2, 1}, {3, 2}, {7, 0}, {8, 0}, {14, 0}, {25, 13}}},
      {3, {{2, 1}, {3, 2}, {8, 0}, {14, 0}, {15, none}, {25, 13}}},
      {4, {{0, 0}, {14, 0}, {15, none}, {28, 1}, {30, 0}}},
      {5, {{0, 0}, {14, 0}, {15, none}, {21, 3}}},
      {6, {{0, 1}, {2, 2}, {7, 2}, {8, 2}, {11, 2}, {13, 40}, {14, 0}, {15, none}, {21, 3}}},
      {7, {{0, 1}, {1, 0}, {2, 1}, {7, 0}}},
      {8, {{1, 3}, {3, 2}, {7, 0}, {8, 0}, {15, none}, {21, 3}, {25, 13}}},
      {9, {{0, 3}, {7, 2}, {8, 2}, {13, 179}, {21, 3}}},
      {11, {{26, -50}}},
      {12, {{26, 50}}},
      {13, {{14, 12}}},
      {14, {{11, 7}, {12, 7}}},
      {15, {}},
      {16, {{2, 3}, {6, grey}, {15, grey}}},
      {23, {{2, 3}, {7, 2}, {8, 2}, {10, aci7}, {13, 40}, {21, 3}}},
      {24, {{0, 1}, {2, 2}, {7, 2}, {8, 2}, {10, aci7}, {13, 40}, {14, 11}, {21, 6}}},
      {25, {{2, 1}, {3, 1}, {4, 0.5}, {8, 0}, {21, 3}, {25, 13}}},
      {26, {{2, 1}, {3, 2}, {8, 10}, {11, 2}, {15, none}, {21, 3}, {25, 5}}},
      {27, {{2, 1}, {3, 2}, {7, 0}, {15, none}, {20, static_cast<double>(0xC2787878u)}, {21, 3}, {25, 5}}},
      {28, {{1, 3}, {3, 2}, {7, 0}, {8, 0}, {15, none}, {21, 3}, {25, 13}}},
  };
  // Type 15 runs the defaults step and nothing more, which makes it the baseline. Its own row in
  // the table is therefore empty.
  Style defaults;
  defaults.setType(15);
  for (const Case& c : cases) {
    Style style;
    style.setType(c.type);
    // Filled in rising id order and compared as a vector, so each row of the table must list its
    // properties in that order. For type 13 the baseline has 8 in property 14 and the preset 12,
    // which gives the single pair (14, 12).
    std::vector<std::pair<int, double>> changed;
    for (int id = 0; id < 58; ++id) {
      // Property 54 is a string, for which presetNumberOf() has no number.
      if (id == 54) continue;
      std::int32_t op = 0, opDefault = 0;
      QeGiVariantPtr v = style.trait(id, &op);
      QeGiVariantPtr d = defaults.trait(id, &opDefault);
      // The operations must match the baseline for each id compared; these presets differ from it
      // in values alone.
      EXPECT_EQ(op, opDefault) << "type " << c.type << " id " << id;
      if (!v->isEqual(*d)) changed.emplace_back(id, presetNumberOf(*v));
    }
    EXPECT_EQ(changed, c.changes) << "type " << c.type;
  }
}

// The defaults step: the values every configured type starts from.
TEST(GiVisualStylePresets, TheDefaultsStep) {
  Style style;
  // Both properties are disturbed first, and 37 also gets another operation. The step has to write
  // 0.6 and 50 over them and return the operation of 37 to kSet; on an untouched style this could
  // go unnoticed.
  style.setTrait(4, 0.1, O::kSet);
  style.setTrait(37, std::int32_t{7}, O::kInherit);
  style.setType(15);
  const std::pair<int, double> values[] = {
      {0, 2},   {1, 2},  {2, 0},  {3, 0},  {4, 0.6}, {5, 30.0}, {6, static_cast<double>(0xC2FFFFFFu)},
      {7, 1},   {8, 4},  {9, static_cast<double>(0xC3000007u)}, {10, static_cast<double>(0xC8000000u)},
      {11, 1},  {12, 1}, {13, 1.0}, {14, 8}, {15, static_cast<double>(0xC3000007u)}, {16, 1.0}, {17, 1},
      {18, 6},  {19, 2}, {20, static_cast<double>(0xC3000007u)}, {21, 5}, {22, 0}, {23, 0}, {24, 0},
      {25, 1},  {26, 0.0}, {27, 0}, {28, 0}, {29, 1}, {30, 1}, {31, 0}, {36, 0}, {37, 50}, {38, 0.0},
      {39, 1.0}, {40, 0}, {41, static_cast<double>(0xC2000000u)}, {42, 50}, {43, 3},
      {44, static_cast<double>(0xC20000FFu)}, {45, 0}, {46, 50}, {48, 50}, {49, 0}, {50, 50},
      {51, static_cast<double>(0xC0000000u)}, {52, 1.0}, {53, 2}, {55, 0}, {56, 1.0}, {57, 1.0},
  };
  // The list has no row for ids 32 to 35, 47 and 54, so a change to those passes this test.
  for (const auto& [id, expected] : values) {
    EXPECT_EQ(presetNumberOf(*style.trait(id)), expected) << "id " << id;
  }
  EXPECT_EQ(style.edgeStylePart().extraValue(), 0);
  EXPECT_EQ(style.operation(37), O::kSet);
  EXPECT_EQ(style.operation(51), O::kInherit);
  EXPECT_EQ(style.operation(52), O::kInherit);
}

TEST(GiVisualStylePresets, MasksRewriteTheOperations) {
  // Writes one digit for each of the 58 operations, so the position in the string is the property
  // id. This works while each operation is a single digit.
  auto ops = [](int type) {
    Style style;
    style.setType(type);
    std::string out;
    for (int id = 0; id < 58; ++id) out += static_cast<char>('0' + style.operation(id));
    return out;
  };
  const std::string jitter = ops(20);
  // 14 zeros, one "2" and 43 zeros make 58 digits: property 14 alone differs from inherited.
  EXPECT_EQ(jitter, std::string(14, '0') + "2" + std::string(43, '0'));
  EXPECT_EQ(ops(21), jitter);
  EXPECT_EQ(ops(22), jitter);
  EXPECT_EQ(ops(31), std::string(58, '0'));
  const std::string edges = ops(18);
  // The ones stand at ids 7 to 24 and at 53, and the lengths 7, 18, 28, 1 and 4 add up to 58.
  EXPECT_EQ(edges, std::string(7, '0') + std::string(18, '1') + std::string(28, '0') + "1" + std::string(4, '0'));
  // A values type: every property set but 51 and 52 inherited.
  EXPECT_EQ(ops(2), std::string(51, '1') + "00" + std::string(5, '1'));
}

TEST(GiVisualStylePresets, Types28To30AreOneLook) {
  Style a, b, c;
  a.setType(28);
  b.setType(29);
  c.setType(30);
  // The type numbers are made equal without running a preset again, so what is left to compare is
  // what presets 28, 29 and 30 wrote.
  b.setTypeRaw(28);
  c.setTypeRaw(28);
  EXPECT_TRUE(QeGiVisualStyle::isEqual(a, b));
  EXPECT_TRUE(QeGiVisualStyle::isEqual(a, c));
}

TEST(GiVisualStylePresets, NoStepSetsTheOperationsOf53And54) {
  Style style;
  // Type 31 turns all operations to inherited first. A new style doesn't start that way, so
  // without this step it would be impossible to see that type 0 sets property 0 again but leaves
  // 53 and 54 alone.
  style.setType(31);
  style.setType(0);
  EXPECT_EQ(style.operation(53), O::kInherit);
  EXPECT_EQ(style.operation(54), O::kInherit);
  EXPECT_EQ(style.operation(0), O::kSet);
  // Setting one type twice is setting it once.
  Style once, twice;
  once.setType(9);
  twice.setType(9);
  twice.setType(9);
  EXPECT_TRUE(QeGiVisualStyle::isEqual(once, twice));
}

}  // namespace

// The database style takes a face, edge or display part whole and answers
// its face and edge parts.
TEST(DbVisualStyleParts, PartsAreCopiedInAndReadBack) {
  const RenderClasses classes;
  const LooseParts loose;
  ASSERT_TRUE(loose.face && loose.edge && loose.display);
  QeGiFaceStyle* face = loose.face;
  QeGiEdgeStyle* edge = loose.edge;
  QeSmartPtr<QeDbVisualStyle> style = QeDbVisualStyle::createObject();
  // Picks a model that differs from the one the style has now: 1 if it holds 2, otherwise 2. The
  // equality checked later can then come only from the copy.
  face->setShadingModel(style->faceStyle().shadingModel() == 2 ? 1 : 2);
  face->setOpacity(0.25, true);
  edge->setEdgeModel(style->edgeStyle().edgeModel() == 2 ? 1 : 2);
  loose.display->setBrightness(0.75);
  style->setFaceStyle(*face);
  style->setEdgeStyle(*edge);
  style->setDisplayStyle(*loose.display);
  EXPECT_EQ(style->faceStyle().shadingModel(), face->shadingModel());
  EXPECT_EQ(style->faceStyle().opacity(), 0.25);
  EXPECT_EQ(style->faceStyle().modifiers(), face->modifiers());
  EXPECT_EQ(style->edgeStyle().edgeModel(), edge->edgeModel());
  EXPECT_EQ(style->visualStyle().displayStylePart().brightness(), 0.75);
  EXPECT_FALSE(style->isInternalUseOnly());
  style->setInternal(true);
  EXPECT_TRUE(style->isInternalUseOnly());
}

// The older DWG layouts: only version 27 carries the trailing real, and the
// display brightness travels there as a whole number cut toward zero.
TEST(DbVisualStyleParts, OlderDwgLayoutsKeepTheTrailingRealAndAWholeBrightness) {
  const RenderClasses classes;
  // Writes the source in the given layout, reports its size in bytes and reads it into a new
  // style. No byte may remain afterwards, so a field that is written but not read back is caught
  // at the version where it happens.
  auto copy = [](const QeDbVisualStyle* source, int version, std::size_t* size) {
    QeStaticRxObject<MemoryDwgFiler> filer;
    filer.version = version;
    source->writeDwgFields(&filer);
    *size = filer.bytes.size();
    filer.rewind();
    QeSmartPtr<QeDbVisualStyle> back = QeDbVisualStyle::createObject();
    back->readDwgFields(&filer);
    EXPECT_EQ(filer.bytesRemaining(), 0) << "version " << version;
    return back;
  };
  QeSmartPtr<QeDbVisualStyle> source = QeDbVisualStyle::createObject();
  // A value other than 0.0 is needed, because 0.0 is what the styles read from the other layouts
  // show.
  source->styleImpl()->legacyReal = 4.5;
  std::size_t at26 = 0, at27 = 0;
  EXPECT_EQ(copy(source.get(), 26, &at26)->styleImpl()->legacyReal, 0.0);
  EXPECT_EQ(copy(source.get(), QeDbVersion::kAC1021, &at27)->styleImpl()->legacyReal, 4.5);
  // The two layouts differ in size by exactly one double, so the trailing real is the whole
  // difference in length.
  EXPECT_EQ(at27, at26 + sizeof(double));
  std::size_t size = 0;
  EXPECT_EQ(copy(source.get(), QeDbVersion::kAC1024, &size)->styleImpl()->legacyReal, 0.0);

  // The negative rows tell cutting from rounding down: -2.9 becomes -2, where rounding down would
  // give -3. Version 31 keeps the fraction, so 2.9 comes back unchanged.
  const struct {
    int version;
    double given, back;
  } cases[] = {{26, 2.9, 2.0},   {26, -2.9, -2.0}, {27, 2.9, 2.0}, {27, -2.9, -2.0},
               {27, 0.5, 0.0},   {31, 2.9, 2.9},   {31, -2.9, -2.9},
               // What no 32-bit number holds goes out as the nearest one.
               {27, std::nan(""), 0.0}, {27, 1e12, 2147483647.0}, {27, -1e12, -2147483648.0}};
  for (const auto& c : cases) {
    // One source serves all the rows; its brightness is replaced before each trip, so no row
    // depends on the one before it.
    source->styleImpl()->style.displayStylePart().setBrightness(c.given);
    const QeSmartPtr<QeDbVisualStyle> back = copy(source.get(), c.version, &size);
    // Exact equality is right here, since both limits of a 32-bit integer can be held by a double
    // without loss.
    EXPECT_EQ(back->visualStyle().displayStylePart().brightness(), c.back)
        << "version " << c.version << " brightness " << c.given;
  }
}
