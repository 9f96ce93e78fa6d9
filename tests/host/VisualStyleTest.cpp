// Visual styles in running databases: the standard styles every database
// holds, the round-trip records of older files, and the corpus drawings'
// styles against their presets and their twins.

#include "host_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbRoundTripItems.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeResBuf.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/render/QeDbVisualStyle.h"
#include "tests/database/core/HostVariablesScope.h"

namespace
{

namespace O = QeGiVisualStyleOperations;

// Twenty-four names, compared without regard to storage order: the tests sort both sides or look
// each name up. A position here is not always the number qedbStandardVisualStyleIndex gives:
// "Realistic" is 8 in both, but "Shades of Gray" stands at 19 here and has index 23 there.
const char16_t* const kStandardOrder[] = {
    u"Flat",        u"FlatWithEdges", u"Gouraud",      u"GouraudWithEdges", u"2dWireframe",     u"Wireframe",
    u"Hidden",      u"Basic",         u"Realistic",    u"Conceptual",       u"Dim",             u"Brighten",
    u"Thicken",     u"Linepattern",   u"Facepattern",  u"ColorChange",      u"JitterOff",       u"OverhangOff",
    u"EdgeColorOff", u"Shades of Gray", u"Sketchy",    u"X-Ray",            u"Shaded with edges", u"Shaded"};

// The entries of the database's visual style dictionary, in storage order.
std::vector<std::pair<std::string, QeDbObjectId>> styleEntries(QeDbDatabase* db)
{
  std::vector<std::pair<std::string, QeDbObjectId>> out;
  // Opening throws if the dictionary cannot be opened, while an object of another class gives an
  // empty list. The result is a copy of names and ids, so a caller may change the dictionary while
  // looping over it.
  QeDbObjectPtr opened = db->visualStyleDictionaryId(false).openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary)
    return out;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next())
    out.emplace_back(it->name().toUtf8(), it->objectId());
  return out;
}

// The cast gives a null pointer for an object of another class, and the callers use the result
// without a check, so pass only ids taken from the style dictionary. Ask for kForWrite before
// changing the style.
QeSmartPtr<QeDbVisualStyle> openStyle(const QeDbObjectId& id, int mode = QeDb::kForRead)
{
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  return QeSmartPtr<QeDbVisualStyle>(dynamic_cast<QeDbVisualStyle*>(object.get()));
}

// Keys are the exact UTF-8 bytes, so "realistic" and "Realistic" are two different keys. Use
// count() to ask whether a style exists: operator[] on an absent name inserts a default id for it.
std::map<std::string, QeDbObjectId> stylesByName(QeDbDatabase* db)
{
  std::map<std::string, QeDbObjectId> out;
  for (const auto& [name, id] : styleEntries(db))
    out[name] = id;
  return out;
}

QeDbDatabasePtr load(const std::string& path)
{
  // kQeAdoptRef makes the smart pointer take over the reference that openDrawingFile hands out.
  // DWG and DXF files both come through here.
  return QeDbDatabasePtr(testServices().openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
}

std::string corpusFile(const std::string& name)
{
  return std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + name;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// ahead of the first corpus file that is loaded; inside a helper it would leave only the helper.
#define NEED_CORPUS()                                                                \
  if (!std::filesystem::exists(std::string(LUMETRA_CORPUS_DIR) + "/drawings")) \
  GTEST_SKIP() << "no corpus beside the checkout"

// ---------------------------------------------------------------------------

TEST(VisualStyleNames, StandardNamesMatchByAsciiCaseOnly)
{
  const struct
  {
    const char16_t* name;
    // The expected standard index, or -1 when the name is not a standard one. A trailing space, an
    // accented letter and the empty string all have to give -1.
    int index;
  } cases[] = {
      {u"Realistic", 8},         {u"REALISTIC", 8},       {u"shades of gray", 23}, {u"x-ray", 25},
      {u"2dwireframe", 4},       {u"Custom", -1},         {u"Realistic ", -1},     {u"Réalistic", -1},
      {u"Shaded with edges", 26}, {u"Shaded with edges123456", -1},  // 23 characters, no such name
      {u"Shaded with edgesXXXXXXX", -1},                             // 24 characters
      {u"", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qedbStandardVisualStyleIndex(QeString(c.name)), c.index) << QeString(c.name).toUtf8();
}

TEST(VisualStyleStandard, ANewDatabaseHoldsTheTwentyFour)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  const auto entries = styleEntries(db.get());
  ASSERT_EQ(entries.size(), 24u);
  std::vector<std::string> names;
  for (const auto& e : entries)
    names.push_back(e.first);
  // Both lists are sorted with the same case-blind comparison, so the order of the dictionary does
  // not matter. The comparison of the sorted lists is exact, so a name stored in other letters
  // would still fail.
  std::vector<std::string> sorted;
  for (const char16_t* n : kStandardOrder)
    sorted.push_back(QeString(n).toUtf8());
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return QeCompareNoCase(QeString::fromUtf8(a).c_str(), QeString::fromUtf8(b).c_str()) < 0;
  });
  std::vector<std::string> stored = names;
  std::sort(stored.begin(), stored.end(), [](const std::string& a, const std::string& b) {
    return QeCompareNoCase(QeString::fromUtf8(a).c_str(), QeString::fromUtf8(b).c_str()) < 0;
  });
  EXPECT_EQ(stored, sorted);
  // "Basic" and "Hidden" stand for the two kinds of standard style: one marked for internal use
  // only, the other offered to users with its name as description.
  auto basic = openStyle(stylesByName(db.get())["Basic"]);
  EXPECT_TRUE(basic->isInternalUseOnly());
  EXPECT_EQ(basic->type(), QeGiVisualStyle::kBasic);
  auto hidden = openStyle(stylesByName(db.get())["Hidden"]);
  EXPECT_FALSE(hidden->isInternalUseOnly());
  EXPECT_EQ(hidden->description(), QeString(u"Hidden"));
}

TEST(VisualStyleStandard, OnlyTheMissingOnesAreAdded)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  const QeDbObjectId dictionaryId = db->visualStyleDictionaryId(false);
  {
    // The dictionary is open for writing only inside this block, so it is released before
    // qedbEnsureStandardVisualStyles works on it.
    QeDbObjectPtr opened = dictionaryId.openObjectOrThrow(QeDb::kForWrite);
    auto* dictionary = static_cast<QeDbDictionary*>(opened.get());
    // The loop runs over the copied list from styleEntries, made once before the first removal, so
    // removing entries does not disturb it.
    for (const auto& [name, id] : styleEntries(db.get()))
      dictionary->remove(QeString::fromUtf8(name));
    // A standard name in other letters, and a style of the drawing's own.
    for (const char16_t* name : {u"realistic", u"Mine"})
    {
      QeSmartPtr<QeDbVisualStyle> style = QeDbVisualStyle::createObject();
      style->setDescription(QeString(name));
      // Both added styles get the type kFlat. For "realistic" this is the telltale: had the preset
      // been written over it, its type would no longer be kFlat.
      style->setType(QeGiVisualStyle::kFlat);
      dictionary->putByName(QeString(name), style.get());
    }
  }
  qedbEnsureStandardVisualStyles(db.get());
  auto styles = stylesByName(db.get());
  // "realistic" takes the place of the standard "Realistic", so 23 standard styles are added to
  // the 2 already there, which makes 25.
  EXPECT_EQ(styles.size(), 25u);
  EXPECT_EQ(openStyle(styles["realistic"])->type(), QeGiVisualStyle::kFlat);  // kept as it was
  EXPECT_TRUE(styles.count("Mine"));
  EXPECT_FALSE(styles.count("Realistic"));

  // One missing: only that one comes back.
  {
    QeDbObjectPtr opened = dictionaryId.openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbDictionary*>(opened.get())->remove(QeString(u"Basic"));
  }
  qedbEnsureStandardVisualStyles(db.get());
  styles = stylesByName(db.get());
  // Removing "Basic" left 24 entries; one coming back makes 25 again. A second copy of a style
  // that was still present would raise the count.
  EXPECT_EQ(styles.size(), 25u);
  ASSERT_TRUE(styles.count("Basic"));
  EXPECT_TRUE(openStyle(styles["Basic"])->isInternalUseOnly());
}

// ---------------------------------------------------------------------------
// Round-trip records

class VisualStyleRoundTrip : public ::testing::Test
{
protected:
  // Each test gets a new database, so what one restore does to "Conceptual" cannot reach the next
  // test. Several expectations rest on this style's starting values, such as operation 4 being
  // kSet before a restore.
  void SetUp() override
  {
    db.attach(testServices().newDrawingDatabase(true));
    styleId = stylesByName(db.get())["Conceptual"];
  }

  // Stores the chain of (code, value) items as the style's round-trip record
  // and runs the restore of a 2007 file.
  void restore(QeResBufPtr chain)
  {
    // The same style, open for writing, takes the record and then the restore that reads it. It is
    // let go on return, so a test can open it again for reading and see the result.
    QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId, QeDb::kForWrite);
    qedbWriteRoundTrip(style.get(), chain.get());
    style->impl()->restoreRoundTripData(style.get(), 0, 27);
  }
  // Tells whether the restore consumed its record. A restore that understood the whole chain
  // removes it; one that stopped or passed over a value leaves it in place.
  bool recordLeft()
  {
    QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId);
    return !qedbReadRoundTrip(style.get()).isNull();
  }

  QeDbDatabasePtr db;
  QeDbObjectId styleId;
};

// Links the items in the order given and returns the first, or null for an empty list. Each item
// must be a single node: the link to the next item replaces whatever followed it.
QeResBufPtr chainOf(std::initializer_list<QeResBufPtr> items)
{
  QeResBufPtr head, tail;
  for (const QeResBufPtr& item : items)
  {
    if (!head)
      head = item;
    else
      tail->setNext(item.get());
    tail = item;
  }
  return head;
}

// A record is a run of pairs: a key under code 102, then its value. In these chains an operation
// follows as a 16-bit integer under code 70, a property or colour value as a 32-bit integer under
// code 90.
QeResBufPtr key(const char16_t* text) { return QeResBuf::newString(102, QeString(text)); }

TEST_F(VisualStyleRoundTrip, UnknownOperationNumbersAreSkippedAndTheRecordGoes)
{
  // Properties run from 0 to 57, so operation 60 names none. It is skipped with its value, and the
  // walk goes on to set operation 3 to 2, property 37 to 77 and operation 37 to kInherit (0).
  restore(chainOf({key(u"RTVSPropertyOp60"), QeResBuf::newInt16(70, 1), key(u"RTVSPropertyOp3"),
                   QeResBuf::newInt16(70, 2), key(u"RTVSPost2010Prop37"), QeResBuf::newInt32(90, 77),
                   key(u"RTVSPost2010PropOp37"), QeResBuf::newInt16(70, 0)}));
  QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId);
  EXPECT_EQ(style->visualStyle().operation(3), 2);
  EXPECT_EQ(style->visualStyle().trait(37)->asInt(), 77);
  EXPECT_EQ(style->visualStyle().operation(37), O::kInherit);
  EXPECT_FALSE(recordLeft());
}

TEST_F(VisualStyleRoundTrip, AWalkThatStopsLeavesTheRecord)
{
  // The number 60 is out of range here too, but under the RTVSPost2010PropOp prefix it ends the
  // walk. Operation 3 was set before it; the 0 for operation 4 is never reached, so that one keeps
  // its starting kSet.
  restore(chainOf({key(u"RTVSPropertyOp3"), QeResBuf::newInt16(70, 2), key(u"RTVSPost2010PropOp60"),
                   QeResBuf::newInt16(70, 1), key(u"RTVSPropertyOp4"), QeResBuf::newInt16(70, 0)}));
  QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId);
  EXPECT_EQ(style->visualStyle().operation(3), 2);
  EXPECT_EQ(style->visualStyle().operation(4), O::kSet);
  EXPECT_TRUE(recordLeft());
}

TEST_F(VisualStyleRoundTrip, ColoursByIndexAndByRgb)
{
  // Both colours come with index 1 first, and the RGB item decides. 0xFF000000 leaves property 41
  // a colour by index, 0xC3000001; 0xFF8000 makes property 44 a true colour, 0xC2FF8000.
  restore(chainOf({key(u"RTVSPost2010Prop41ColorIndex"), QeResBuf::newInt32(90, 1), key(u"RTVSPost2010Prop41ColorRGB"),
                   QeResBuf::newInt32(90, static_cast<std::int32_t>(0xFF000000u)),
                   key(u"RTVSPost2010Prop44ColorIndex"), QeResBuf::newInt32(90, 1),
                   key(u"RTVSPost2010Prop44ColorRGB"), QeResBuf::newInt32(90, 0xFF8000)}));
  QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId);
  EXPECT_EQ(style->visualStyle().trait(41)->asColor().rawColor(), 0xC3000001u);
  EXPECT_EQ(style->visualStyle().trait(44)->asColor().rawColor(), 0xC2FF8000u);
  EXPECT_FALSE(recordLeft());
}

TEST_F(VisualStyleRoundTrip, AColourIndexOutsideThePaletteIsPassedOverAndKeepsTheRecord)
{
  // The colour is read before the restore, so the test can show that index 300 left it alone
  // without knowing what the preset holds.
  const std::uint32_t before = openStyle(styleId)->visualStyle().trait(41)->asColor().rawColor();
  EXPECT_EQ(raisedCode([&] {
              restore(chainOf({key(u"RTVSPropertyOp3"), QeResBuf::newInt16(70, 2),
                               key(u"RTVSPost2010Prop41ColorIndex"), QeResBuf::newInt32(90, 300),
                               key(u"RTVSPropertyOp4"), QeResBuf::newInt16(70, 0)}));
            }),
            0);
  QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId);
  EXPECT_EQ(style->visualStyle().operation(3), 2);
  // The item after the bad index was still applied: operation 4 went from kSet to kInherit. The
  // walk therefore carries on past the colour, unlike one that stops, yet the record stays as if
  // it had stopped.
  EXPECT_EQ(style->visualStyle().operation(4), O::kInherit);
  EXPECT_EQ(style->visualStyle().trait(41)->asColor().rawColor(), before);
  EXPECT_TRUE(recordLeft());
}

// The packed items of a classic-layout record (files up to 2004): a key as
// its bytes (page byte 0), an operation or a colour value after it.
struct ClassicItems
{
  std::vector<std::uint8_t> bytes;
  // Writes code 102, the length, the page byte and the text: "RTVSPropertyOp3" becomes 66 00 0F 00
  // 00 and its 15 letters. A count given by the caller is written as it stands and may exceed the
  // text, which is how a damaged record is made.
  ClassicItems& key(std::string_view text, std::size_t count = std::string_view::npos)
  {
    if (count == std::string_view::npos)
      count = text.size();
    put16(102);
    put16(static_cast<std::uint16_t>(count));
    bytes.push_back(0);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // Code 70 and a 16-bit value, so operation(2) appends the bytes 46 00 02 00.
  ClassicItems& operation(std::int16_t value)
  {
    put16(70);
    put16(static_cast<std::uint16_t>(value));
    return *this;
  }
  // Code 90 and the value with its low word first: int32(1) appends 5A 00 01 00 00 00. The high
  // word is shifted as unsigned, so a negative value is split by its bits.
  ClassicItems& int32(std::int32_t value)
  {
    put16(90);
    put16(static_cast<std::uint16_t>(value & 0xFFFF));
    put16(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) >> 16));
    return *this;
  }
  // Stores the low byte first whatever the byte order of the machine running the test.
  void put16(std::uint16_t v)
  {
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
};

// Keys are matched as their bytes only where the bytes read as themselves:
// an escape or an 8-bit byte makes the key its text says, and a NUL ends it.
TEST_F(VisualStyleRoundTrip, ClassicKeysReadAsTheirTextSays)
{
  using namespace std::string_view_literals;
  const std::uint32_t before = openStyle(styleId)->visualStyle().trait(41)->asColor().rawColor();
  struct Case
  {
    const char* name;
    ClassicItems items;
    int operation3;        // of property 3 after the restore
    std::uint32_t colour;  // of property 41 (0: as before)
    bool left;             // the record stays
    int raised;
  };
  // Escapes 0049 and 0033 stand for "I" and "3", so those keys match once decoded, while byte CD
  // is another letter and matches nothing. The sv suffix keeps the bytes behind the NUL, which a
  // plain C string would drop. In the last case the first pair is applied before the count of 40
  // runs past the 15 bytes left and raises eQeInvalidIndex.
  const Case cases[] = {
      {"plain", ClassicItems().key("RTVSPropertyOp3").operation(2), 2, 0, false, 0},
      {"a NUL ends the key", ClassicItems().key("RTVSPropertyOp3\0\xE9x"sv).operation(2), 2, 0, false, 0},
      {"an escaped letter", ClassicItems().key("RTVSPost2010Prop41Color\\U+0049ndex").int32(1), O::kInherit,
       0xC3000001u, false, 0},
      {"an escaped digit", ClassicItems().key("RTVSPropertyOp\\U+0033").operation(2), 2, 0, false, 0},
      {"an 8-bit letter", ClassicItems().key("RTVSPost2010Prop41Color\xCDndex").int32(1), O::kInherit, 0, true, 0},
      {"a key without digits", ClassicItems().key("RTVSPropertyOp").operation(2), O::kInherit, 0, true, 0},
      {"a count past the bytes", ClassicItems().key("RTVSPropertyOp3").operation(2).key("RTVSPropertyOp4", 40), 2,
       0, true, eQeInvalidIndex},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    {
      QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId, QeDb::kForWrite);
      // All cases share one style, so operation 3 and colour 41 are put back first; otherwise a
      // case that changes nothing would show the result of the one before.
      style->styleImpl()->style.setOperation(3, O::kInherit);
      style->styleImpl()->style.setTrait(41, QeEntityColor(before), O::kInherit);
      // The placeholder chain only brings a record into being. Its contents are then replaced by
      // the packed bytes of the case, and the layout is set to 1 so that they are read as the
      // classic form.
      qedbWriteRoundTrip(style.get(), chainOf({key(u"placeholder")}).get());
      QeDbXrecordPtr record = qedbRoundTripXrecord(style.get());
      ASSERT_TRUE(record);
      record->xrecordImpl()->m_data = c.items.bytes;
      record->xrecordImpl()->m_layout = 1;
      // The record is let go here, so the test no longer holds it while the restore reads it and,
      // where all goes well, removes it.
      record = QeDbXrecordPtr();
      EXPECT_EQ(raisedCode([&] { style->impl()->restoreRoundTripData(style.get(), 0, 27); }), c.raised);
    }
    QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId);
    EXPECT_EQ(style->visualStyle().operation(3), c.operation3);
    EXPECT_EQ(style->visualStyle().trait(41)->asColor().rawColor(), c.colour ? c.colour : before);
    // Asks for the record object and not its contents, so the check also works for the case whose
    // bytes cannot be read to the end.
    EXPECT_EQ(!qedbRoundTripXrecord(style.get()).isNull(), c.left);
  }
}

TEST_F(VisualStyleRoundTrip, TwoDimensionalWireframeGetsItsPost2010Switches)
{
  // This test writes no round-trip record. The type goes in as kWireframe through the style and is
  // then set to k2DWireframe directly on the inner object, so the switches 28 and 30 checked below
  // have to come from the restore itself.
  QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId, QeDb::kForWrite);
  style->setType(QeGiVisualStyle::kWireframe);
  style->styleImpl()->style.setTypeRaw(QeGiVisualStyle::k2DWireframe);
  style->impl()->restoreRoundTripData(style.get(), 0, 27);
  EXPECT_TRUE(style->visualStyle().trait(28)->asBoolean());
  EXPECT_FALSE(style->visualStyle().trait(30)->asBoolean());
}

bool hasSavedByMarker(QeDbObject* object)
{
  // Without "ACAD" data the chain is null and the answer is false. The code is tested before the
  // text, so only 1000 items are asked for a string.
  QeResBufPtr chain = object->xdataFor(QeString(u"ACAD"));
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
    if (rb->restype() == 1000 && rb->getString() == QeString(u"AcDbSavedByObjectVersion"))
      return true;
  return false;
}

// A style prepared for an older file, then left with only what that file
// keeps of it (the first 28 values; operations only after version 27), is
// whole again after the restore.
TEST_F(VisualStyleRoundTrip, AnOlderSaveKeepsTheNewerPropertiesAndEveryOperation)
{
  // Never added to a database; it only supplies the values that properties 28 and up fall back to
  // when the loss in an older file is imitated below.
  QeSmartPtr<QeDbVisualStyle> realistic = QeDbVisualStyle::createObject();
  realistic->setType(QeGiVisualStyle::kRealistic);
  for (int version : {25, 27, 29})
  {
    SCOPED_TRACE(version);
    QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId, QeDb::kForWrite);
    QeGiVisualStyleImpl& s = style->styleImpl()->style;
    // One true colour, one colour by index and two kDisable operations, so that both colour forms
    // and operations other than kSet and kInherit have to survive the trip.
    s.setTrait(41, QeEntityColor(0xC2123456u), O::kSet);
    s.setTrait(44, QeEntityColor(0xC3000005u), O::kDisable);
    s.setOperation(3, O::kDisable);
    std::vector<QeGiVariantPtr> values;
    // The full state before the save, values and operations for all 58 properties, against which
    // the restored style is compared.
    std::vector<std::int32_t> operations(58);
    for (int id = 0; id < 58; ++id)
      values.push_back(s.trait(id, &operations[id]));

    style->impl()->saveRoundTripData(style.get(), 0, version);
    EXPECT_EQ(hasSavedByMarker(style.get()), version <= 25);
    ASSERT_FALSE(qedbReadRoundTrip(style.get()).isNull());
    for (int id = 28; id < 58; ++id)
      s.setTrait(id, realistic->visualStyle().trait(id).get(), O::kInherit);
    // The version test sits in the loop condition: for 25 and 27 the first 28 operations are
    // wiped, for 29 the loop does not run because such a file holds them itself.
    for (int id = 0; id < 28 && version <= 27; ++id)
      s.setOperation(id, O::kInherit);

    style->impl()->restoreRoundTripData(style.get(), 0, version);
    for (int id = 0; id < 58; ++id)
    {
      // Starts at -1, which is none of the recorded operations, so a call that failed to fill it
      // in would show up as a difference.
      std::int32_t operation = -1;
      EXPECT_TRUE(s.trait(id, &operation)->isEqual(*values[id])) << "property " << id;
      EXPECT_EQ(operation, operations[id]) << "property " << id;
    }
    EXPECT_TRUE(qedbReadRoundTrip(style.get()).isNull());
    EXPECT_FALSE(hasSavedByMarker(style.get()));
  }
  // Newer files carry everything themselves; without the round-trip
  // setting nothing is kept.
  QeSmartPtr<QeDbVisualStyle> style = openStyle(styleId, QeDb::kForWrite);
  style->impl()->saveRoundTripData(style.get(), 0, 31);
  EXPECT_TRUE(qedbReadRoundTrip(style.get()).isNull());
  {
    // The setting is switched off through an object that lives only in this block, around a save
    // for version 27, which in the loop above did write a record.
    HostVariablesScope hostVars(style->database());
    hostVars.setSaveRoundTrip(false);
    style->impl()->saveRoundTripData(style.get(), 0, 27);
  }
  EXPECT_TRUE(qedbReadRoundTrip(style.get()).isNull());
}

// ---------------------------------------------------------------------------
// Files

// The program that saved the file keeps a few of its standard styles apart
// from the presets: an object colour mode on the line and brightness looks,
// a crease angle of 40 for "Conceptual", edge styles 2 for "Shaded with
// edges", and the newer properties set where the edge switches inherit them.
// Everything else is the preset.
TEST(VisualStyleFiles, StandardStylesOfA2013FileAreTheirPresets)
{
  NEED_CORPUS();
  QeDbDatabasePtr db = load(corpusFile("sample_AC1027_ascii.dxf"));
  ASSERT_TRUE(db);
  auto styles = stylesByName(db.get());
  // The text expected for a style whose newer operations all differ: " op28" to " op57" without 51
  // to 54, 26 entries in all.
  std::string newerSet;
  for (int id = 28; id < 58; ++id)
    if (id != 51 && id != 52 && id != 53 && id != 54)
      newerSet += " op" + std::to_string(id);
  // The differences expected for each style, written as the loop below builds them: values first
  // as " 2", then operations as " op28", numbers rising, a space before each. " 2 13" thus means
  // that the values of properties 2 and 13 differ and no operation does. A style not listed must
  // equal its preset.
  const std::map<std::string, std::string> known = {
      {"2dWireframe", " 2"},
      {"Conceptual", " 2 13"},
      {"Dim", " 2"},
      {"Brighten", " 2"},
      {"Thicken", " 2"},
      {"Linepattern", " 2"},
      {"Facepattern", " 2"},
      {"Shaded with edges", " 8"},
      {"JitterOff", newerSet},
      {"OverhangOff", newerSet},
      {"EdgeColorOff", newerSet},
  };
  int compared = 0;
  for (const char16_t* name : kStandardOrder)
  {
    const std::string key = QeString(name).toUtf8();
    SCOPED_TRACE(key);
    ASSERT_TRUE(styles.count(key));
    QeSmartPtr<QeDbVisualStyle> read = openStyle(styles[key]);
    // The preset is built from the type the file gives the style, not from its name.
    QeStaticRxObject<QeGiVisualStyleImpl> preset;
    preset.setType(read->type());
    std::string values, operations;
    for (int id = 0; id < 58; ++id)
    {
      // Properties 53 and 54 are compared for no style, so a difference in them never appears in
      // the lists above.
      if (id == 53 || id == 54)
        continue;
      std::int32_t opRead = 0, opPreset = 0;
      QeGiVariantPtr a = read->visualStyle().trait(id, &opRead);
      QeGiVariantPtr b = preset.trait(id, &opPreset);
      if (!a->isEqual(*b))
        values += " " + std::to_string(id);
      if (opRead != opPreset)
        operations += " op" + std::to_string(id);
    }
    const auto it = known.find(key);
    EXPECT_EQ(values + operations, it == known.end() ? std::string() : it->second);
    ++compared;
  }
  EXPECT_EQ(compared, 24);
}

TEST(VisualStyleFiles, OlderDrawingsGainOrKeepTheTwentyFour)
{
  NEED_CORPUS();
  for (const char* name : {"sample_R12_ascii.dxf", "sample_AC1009_ascii.dxf", "sample_R14.dwg"})
  {
    SCOPED_TRACE(name);
    QeDbDatabasePtr db = load(corpusFile(name));
    ASSERT_TRUE(db);
    auto styles = stylesByName(db.get());
    // Only the presence of the standard names is asked for, not the total, so a drawing may hold
    // styles of its own besides them.
    for (const char16_t* standard : kStandardOrder)
      EXPECT_TRUE(styles.count(QeString(standard).toUtf8())) << QeString(standard).toUtf8();
  }
}

TEST(VisualStyleFiles, RestoredStylesEqualTheNewerSavesAndLeaveNoRecord)
{
  NEED_CORPUS();
  // Each older save against the newest of its series, property by property.
  // What the older files cannot hold differs: DWG files of 2007 and before
  // keep "Realistic"'s shading quality 3 as 2, and release 2000 files keep
  // colours by index only (the face colour of every style, "ColorChange"'s
  // and "Shaded"'s edge colours lose their true colour). "*" is every style.
  using Differing = std::vector<std::pair<std::string, int>>;
  struct Case
  {
    const char* file;
    const char* newest;
    // Pairs of style name and property number whose values must differ from the newest save; the
    // operations have to agree even for these.
    Differing differing;
  };
  const Differing none;
  const Differing quality = {{"Realistic", 1}};
  const Differing indexed = {{"*", 6}, {"ColorChange", 15}, {"Shaded", 20}};
  const Differing indexedDwg = {{"*", 6}, {"ColorChange", 15}, {"Shaded", 20}, {"Realistic", 1}};
  const Case cases[] = {
      {"sample_2000.dwg", "sample_2013.dwg", indexedDwg}, {"sample_2000_ascii.dxf", "sample_2013.dwg", indexed},
      {"sample_2004.dwg", "sample_2013.dwg", quality},    {"sample_2004_ascii.dxf", "sample_2013.dwg", none},
      {"sample_2007.dwg", "sample_2013.dwg", quality},    {"sample_2007_ascii.dxf", "sample_2013.dwg", none},
      {"sample_2010.dwg", "sample_2013.dwg", none},       {"sample_2010_ascii.dxf", "sample_2013.dwg", none},
      {"sample_AC1015.dwg", "sample_AC1027.dwg", indexedDwg}, {"sample_AC1015_ascii.dxf", "sample_AC1027.dwg", indexed},
      {"sample_AC1018.dwg", "sample_AC1027.dwg", quality},    {"sample_AC1021.dwg", "sample_AC1027.dwg", quality},
      {"sample_AC1024.dwg", "sample_AC1027.dwg", none},       {"sample_AC1024_ascii.dxf", "sample_AC1027.dwg", none},
  };
  std::map<std::string, QeDbDatabasePtr> newest;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    // A reference to the slot in the map, so the load below fills the cache. The fourteen cases
    // share two reference drawings, each opened once and kept until the test ends.
    QeDbDatabasePtr& reference = newest[c.newest];
    if (!reference)
      reference = load(corpusFile(c.newest));
    ASSERT_TRUE(reference);
    QeDbDatabasePtr db = load(corpusFile(c.file));
    ASSERT_TRUE(db);
    auto want = stylesByName(reference.get());
    auto styles = stylesByName(db.get());
    // Equal counts here, together with every older name being found in the newer drawing below,
    // prove that both hold the same set of names.
    EXPECT_EQ(styles.size(), want.size());
    for (const auto& [styleName, id] : styles)
    {
      SCOPED_TRACE(styleName);
      ASSERT_TRUE(want.count(styleName));
      QeSmartPtr<QeDbVisualStyle> old = openStyle(id);
      QeSmartPtr<QeDbVisualStyle> now = openStyle(want[styleName]);
      for (int property = 0; property < 58; ++property)
      {
        std::int32_t opOld = 0, opNow = 0;
        const bool same = old->visualStyle().trait(property, &opOld)->isEqual(*now->visualStyle().trait(property, &opNow));
        // The name is copied into the lambda under a new name because C++17 does not allow a
        // structured binding to be captured directly.
        const bool expected =
            std::none_of(c.differing.begin(), c.differing.end(), [&, name = styleName](const auto& d) {
              return d.second == property && (d.first == "*" || d.first == name);
            });
        // Works both ways: an unlisted difference fails, and so does a listed one that is not
        // there. In sample_2004.dwg property 1 of "Realistic" must differ, while in
        // sample_2004_ascii.dxf it must match.
        EXPECT_EQ(same, expected) << "property " << property;
        EXPECT_EQ(opOld, opNow) << "property " << property;
      }
      EXPECT_EQ(old->isInternalUseOnly(), now->isInternalUseOnly());
      EXPECT_TRUE(qedbReadRoundTrip(old.get()).isNull());
    }
  }
}

TEST(VisualStyleFiles, APropertyWithoutItsOperationLosesNothingAfterIt)
{
  NEED_CORPUS();
  // Read in binary so that the line ends stay as they are in the file; the patterns below depend
  // on them.
  std::ifstream in(corpusFile("sample_AC1024_ascii.dxf"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t basic = text.find("AcDbVisualStyle\r\n  2\r\nBasic\r\n") != std::string::npos
                                ? text.find("AcDbVisualStyle\r\n  2\r\nBasic\r\n")
                                : text.find("AcDbVisualStyle\n  2\nBasic\n");
  ASSERT_NE(basic, std::string::npos);
  // "AcDbVisualStyle" has 15 characters, so the line end of the file starts right behind it. The
  // patterns and their replacements are built with the same line end.
  const std::string eol = text.compare(basic + 15, 2, "\r\n") == 0 ? "\r\n" : "\n";
  // The shading quality loses its operation; the colour mode's becomes 2.
  const std::string quality = " 72" + eol + "     0" + eol + "176" + eol + "     1" + eol;
  const std::size_t at = text.find(quality, basic);
  ASSERT_NE(at, std::string::npos);
  // Takes out the 176 pair after the value of property 1, leaving its 72 pair directly in front of
  // the 73 pair of property 2.
  text.replace(at, quality.size(), " 72" + eol + "     0" + eol);
  const std::string mode = " 73" + eol + "     1" + eol + "176" + eol + "     1" + eol;
  const std::size_t modeAt = text.find(mode, basic);
  // The colour mode must start exactly where the shortened quality entry ends. This proves that
  // the match belongs to "Basic" and not to a later style with the same lines.
  ASSERT_EQ(modeAt, at + (" 72" + eol + "     0" + eol).size());
  text.replace(modeAt, mode.size(), " 73" + eol + "     1" + eol + "176" + eol + "     2" + eol);

  // Declared before the database and so destroyed after it, which keeps the folder in place for as
  // long as the drawing is open.
  TempFolder folder;
  QeDbDatabasePtr db = load(folder.write("basic.dxf", text));
  ASSERT_TRUE(db);
  QeSmartPtr<QeDbVisualStyle> style = openStyle(stylesByName(db.get())["Basic"]);
  EXPECT_EQ(style->visualStyle().trait(1)->asInt(), 0);
  // Had the reader taken the 73 pair for the missing operation, everything from here on would be
  // one step off. Property 2 still reads 1 with its own operation 2, and property 3 reads 0.
  EXPECT_EQ(style->visualStyle().trait(2)->asInt(), 1);
  EXPECT_EQ(style->visualStyle().operation(2), 2);
  EXPECT_EQ(style->visualStyle().trait(3)->asInt(), 0);
}

TEST(VisualStyleFiles, AWireframeStylePlotsUnshaded)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  auto styles = stylesByName(db.get());
  QeDbPlotSettingsPtr settings = QeDbPlotSettings::createObject();
  // The settings join the database before a style is set, since the style is given by an id of
  // that same database.
  db->addObject(settings.get(), db->namedObjectsDictionaryId());
  // The first argument is 5 in all three calls, so the different answers can only come from the
  // style: both wireframe styles plot as wireframe, "Realistic" as shaded.
  settings->setShadePlot(5, styles["2dWireframe"]);
  EXPECT_TRUE(settings->isShadePlotWireframe());
  settings->setShadePlot(5, styles["Wireframe"]);
  EXPECT_TRUE(settings->isShadePlotWireframe());
  settings->setShadePlot(5, styles["Realistic"]);
  EXPECT_TRUE(settings->isShadePlotShaded());
}

}  // namespace
