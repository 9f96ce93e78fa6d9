// What a dimension writes for older versions before a save and takes back
// after a load (the rewritten overrides, the "ACAD_DSTYLE_*" records, the
// strike-through text and the constraint display), its audit and what
// cloning does with its block.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/core/NarrowTestFilers.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "tests/database/tables/RecordsTestSupport.h"
#include "tests/database/tables/TablesTestSupport.h"
#include "database/core/QeDbIdMapping.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDimVarConversions.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "kernel/QeCodePage.h"

namespace {

std::string text(const QeString& s) { return s.toUtf8(); }

// Items of an extended-data chain as "group=value" texts.
std::vector<std::string> items(const QeResBufPtr& chain) {
  // Follows next() from the head to the end of the chain. A null chain gives an empty vector,
  // which the tests read as "there is no such record". A group without a case below shows as "?",
  // so a point appears as "1010=?" and its coordinates have to be checked through a getter.
  std::vector<std::string> out;
  for (QeResBufPtr rb = chain; rb; rb = rb->next()) {
    std::string value;
    switch (rb->restype()) {
      case 1000: case 1001: case 102: case 1: value = text(rb->getString()); break;
      // Reals go through std::to_string and so carry six decimals: 0.5 becomes "0.500000". An
      // expected value must be formatted the same way, as the strike-through test does with its
      // checksum.
      case 1040: case 40: value = std::to_string(rb->getDouble()); break;
      case 1070: case 70: value = std::to_string(rb->getInt16()); break;
      // A binary chunk is shown by its length alone. The 24 bytes of a fill colour are therefore
      // proved by restoring the colour and asking for its index, not by this text.
      case 1004: value = std::to_string(rb->getBinaryChunk().size()) + " bytes"; break;
      default: value = "?";
    }
    out.push_back(std::to_string(rb->restype()) + "=" + value);
  }
  return out;
}

// Gives each test a fresh drawing and keeps what the helpers make open: add() and style() return
// raw pointers, which stay usable because held and openedStyle own the objects. A test that needs
// its objects closed, as the cloning test does, clears held and goes on with object ids.
class DimEntityTest : public ::testing::Test {
protected:
  void SetUp() override {
    drawingTestRegisterClasses();
    qedbEntityInitClasses();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
    qedbDimensionsInitClasses();
    // Extension dictionaries hold xrecords.
    if (!QeDbXrecord::desc()) {
      qedbServicesInitClasses();
      // Remembers that the service classes were registered here, so that TearDown() unregisters
      // them in that case alone and leaves a registration that was there before SetUp() in place.
      startedServices = true;
    }
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    // The argument 1 makes a metric drawing. Its current style answers whatever a dimension does
    // not override, for example a text height of 2.5.
    db->initializeNew(1);
  }
  void TearDown() override {
    // The order matters: the open objects belong to the drawing, so they are released before it,
    // and the classes are unregistered after the last object of theirs is gone.
    openedStyle = nullptr;
    held.clear();
    db = nullptr;
    qedbDimensionsUninitClasses();
    if (startedServices) qedbServicesUninitClasses();
    qedbTablesInstallCreationFunctions();
  }

  // Appends the object to model space, which gives it an object id, and keeps a reference in held.
  // The smart pointer parameter dies on return, so without that reference the raw pointer handed
  // back would rest on nothing in this fixture.
  template <class T>
  T* add(QeSmartPtr<T> object) {
    db->addObject(object.get(), db->modelSpaceId());
    held.push_back(QeDbObjectPtr(object.get()));
    return object.get();
  }

  QeDbRotatedDimension* rotated() {
    QeDbRotatedDimension* d = add(QeDbRotatedDimension::createObject());
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setXLine1Point(QeGePoint3d(1.0, 2.0, 0.0));
    d->setXLine2Point(QeGePoint3d(11.0, 2.0, 0.0));
    d->setDimLinePoint(QeGePoint3d(1.0, 7.0, 0.0));
    return d;
  }

  // The current style, open for write for the whole test.
  QeDbDimStyleRecord* style() {
    // Opens the record on the first call and hands out the same open object afterwards. That lets
    // a test change the style repeatedly, for instance once per pass of a loop, without opening it
    // for write again.
    if (!openedStyle) openedStyle = db->getDIMSTYLE().openObjectOrThrow(QeDb::kForWrite);
    return qedbDimStyle(openedStyle.get());
  }

  // Sets the name on the implementation object and then adds the record, so the table receives it
  // already named. The constraint test reads the name back to make sure that its leading asterisk
  // has survived.
  QeDbObjectId layer(const QeString& name) {
    QeSmartPtr<QeDbLayerTableRecord> record = QeDbLayerTableRecord::createObject();
    static_cast<QeDbSymbolTableRecordImpl*>(record->impl())->setName(record.get(), name);
    QeDbObjectPtr table = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    return static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
  }

  // Calls the conversion directly, without writing a file. Version 16 is release 12, 21 is release
  // 14, 23 is release 2000, and files from 2007 on start at 27. Kind 0 stands for a drawing file
  // and 1 for DXF; tests that depend on the drawing file's behaviour pass 0 explicitly.
  static void save(QeDbDimension* d, int version, int kind = 1) {
    d->impl()->saveRoundTripData(d, kind, version);
  }
  static void restore(QeDbDimension* d, int version, int kind = 1) {
    d->impl()->restoreRoundTripData(d, kind, version);
  }
  // The application name is itself the first item of the result. A record of one marker and one
  // value therefore has three items, and a dimension without data for the application gives an
  // empty vector.
  static std::vector<std::string> record(QeDbDimension* d, const char16_t* app) {
    return items(d->xdataFor(QeString(app)));
  }
  // Looks without creating anything: a null dictionary id ends the search at once, and the false
  // argument keeps the helper from making the xrecord. Otherwise the look itself could bring about
  // the dictionary whose absence the tests check.
  static QeResBufPtr roundTripXrecord(QeDbDimension* d) {
    if (d->extensionDictionaryId().isNull()) return QeResBufPtr();
    QeDbXrecordPtr xrecord = openXrecordAtKey(d, QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1);
    return xrecord ? xrecord->rbChain() : QeResBufPtr();
  }

  // Declared before the database, which is given its address. Members are destroyed in reverse
  // order, so the host is still there when the database goes.
  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  std::vector<QeDbObjectPtr> held;
  QeDbObjectPtr openedStyle;
  bool startedServices = false;
};

class DimRoundTripTest : public DimEntityTest {};
class DimAuditTest : public DimEntityTest {};

TEST_F(DimRoundTripTest, ReleaseFourteenTakesArrowheadsByNameAndSingleUnitAndFitSettings) {
  QeDbRotatedDimension* d = rotated();
  // Asking for a standard arrowhead by name makes its block when the drawing does not have it yet,
  // so no earlier setup is needed.
  const QeDbObjectId oblique = arrowheadBlockIdByName(db.get(), QeString(u"Oblique"));
  ASSERT_FALSE(oblique.isNull());
  d->setDimblk(oblique);
  d->setDimlunit(4);
  d->setDimfrac(1);
  d->setDimatfit(1);
  d->setDimtmove(2);

  save(d, 21);
  // The override 342, which holds a block id, is replaced by 5, which holds the name. The name is
  // written in capitals and without the underscore of the block "_Oblique".
  EXPECT_TRUE(findDimVarOverride(d, 342).isNull());
  QeResBufPtr name = findDimVarOverride(d, 5);
  ASSERT_TRUE(name);
  EXPECT_EQ(text(name->getString()), "OBLIQUE");
  QeResBufPtr unit = findDimVarOverride(d, 270);
  QeResBufPtr fit = findDimVarOverride(d, 287);
  ASSERT_TRUE(unit && fit);
  // DIMLUNIT 4 with DIMFRAC 1 becomes the single unit value 4. DIMFRAC 2 would have given 6, so
  // both halves of the pair go into the one number.
  EXPECT_EQ(unit->getInt16(), dimunitFromDimlunit(4, 1));
  EXPECT_FALSE(d->isGraphicsModified());

  // What the older file kept comes back as the newer overrides.
  d->setDimlunit(2);
  // The pairs are given other values before the restore. A DIMLUNIT of 4 and a DIMTMOVE of 2
  // afterwards can then come from the overrides 270 and 287 alone.
  d->setDimatfit(3);
  d->setDimtmove(0);
  restore(d, 21);
  // The arrowhead stays named; the name gives the same block.
  EXPECT_FALSE(findDimVarOverride(d, 5).isNull());
  EXPECT_TRUE(findDimVarOverride(d, 270).isNull());
  EXPECT_TRUE(findDimVarOverride(d, 287).isNull());
  EXPECT_EQ(d->dimblk(), oblique);
  // The single settings hold less than the pairs: what they can carry.
  const std::int16_t unitValue = dimunitFromDimlunit(4, 1);
  // DIMATFIT 1 with DIMTMOVE 2 turns into the fit value 5, and 5 reads back as DIMATFIT 3 with
  // DIMTMOVE 2. The 1 is lost on the way, which is why the expectation goes through the conversion
  // functions instead of naming the value first set.
  const std::int16_t fitValue = dimfitFromDimatfit(1, 2);
  EXPECT_EQ(d->dimlunit(), dimlunitFromDimunit(unitValue));
  EXPECT_EQ(d->dimlunit(), 4);
  EXPECT_EQ(d->dimfrac(), dimfracFromDimunit(unitValue));
  EXPECT_EQ(d->dimatfit(), dimatfitFromDimfit(fitValue));
  EXPECT_EQ(d->dimtmove(), dimtmoveFromDimfit(fitValue));
  EXPECT_EQ(d->dimtmove(), 2);
}


TEST_F(DimRoundTripTest, EveryOlderReleaseTakesTheThreeArrowheadsByName) {
  const QeDbObjectId oblique = arrowheadBlockIdByName(db.get(), QeString(u"Oblique"));
  const QeDbObjectId dot = arrowheadBlockIdByName(db.get(), QeString(u"Dot"));
  const QeDbObjectId open = arrowheadBlockIdByName(db.get(), QeString(u"Open"));
  ASSERT_FALSE(oblique.isNull() || dot.isNull() || open.isNull());
  for (int version : {16, 18, 21}) {
    // Each version gets a dimension of its own, because a restore leaves the names in place and a
    // second save on the same object would start from them.
    QeDbRotatedDimension* d = rotated();
    d->setDimblk(oblique);
    d->setDimblk1(dot);
    d->setDimblk2(open);
    save(d, version);
    const char* names[] = {"OBLIQUE", "DOT", "OPEN"};
    for (int i = 0; i < 3; ++i) {
      // The two series of codes run in parallel: 342, 343 and 344 hold the ids of DIMBLK, DIMBLK1
      // and DIMBLK2, and 5, 6 and 7 hold their names. After the save the first series must be
      // gone, not merely doubled by the second.
      EXPECT_TRUE(findDimVarOverride(d, 342 + i).isNull()) << version << " " << i;
      QeResBufPtr name = findDimVarOverride(d, 5 + i);
      ASSERT_TRUE(name) << version << " " << i;
      EXPECT_EQ(name->restype(), 1000);
      EXPECT_EQ(text(name->getString()), names[i]) << version;
    }
    restore(d, version);
    EXPECT_EQ(d->dimblk(), oblique) << version;
    EXPECT_EQ(d->dimblk1(), dot) << version;
    EXPECT_EQ(d->dimblk2(), open) << version;
  }
}

// The fill, the fixed extension length and the linetypes a dimension draws
// with; a linetype override of no linetype falls back to the style's own.
TEST_F(DimRoundTripTest, FillExtensionAndEffectiveLinetypesComeFromTheDimensionOrItsStyle) {
  QeDbDimStyleRecord* s = style();
  const QeDbObjectId continuous = db->continuousLinetypeId();
  const QeDbObjectId byBlock = db->byBlockLinetypeId();
  s->setDimtfill(2);
  QeCmColor green;
  green.setColorIndex(3);
  s->setDimtfillclr(green);
  s->setDimfxl(2.5);
  s->setDimltype(continuous);
  // The first extension line gets another linetype in the style than the override used below. The
  // continuous linetype expected for it later can then come from the override alone, while the
  // other two have to fall back.
  s->setDimltex1(byBlock);
  s->setDimltex2(continuous);
  QeDbRotatedDimension* d = rotated();
  QeCmColor color;
  EXPECT_EQ(d->textFillSettings(color), 2);
  EXPECT_TRUE(color.isEqual(green));
  EXPECT_FALSE(d->dimfxlOn());
  d->setDimfxlon(true);
  EXPECT_TRUE(d->dimfxlOn());
  EXPECT_EQ(d->dimfxlValue(), 2.5);
  d->setDimfxl(4.0);
  EXPECT_EQ(d->dimfxlValue(), 4.0);
  EXPECT_EQ(d->effectiveDimltype(), continuous);
  // A null id is stored as an override of its own, so dimltype() answers null instead of the
  // style's linetype. Only the effective getter passes over it and asks the style.
  d->setDimltype(QeDbObjectId());
  d->setDimltex1(continuous);
  d->setDimltex2(QeDbObjectId());
  EXPECT_TRUE(d->dimltype().isNull());
  EXPECT_EQ(d->effectiveDimltype(), continuous);
  EXPECT_EQ(d->effectiveDimltex1(), continuous);
  EXPECT_EQ(d->effectiveDimltex2(), continuous);
  // Without a style there is nothing to fall back on.
  d->setDimensionStyle(QeDbObjectId());
  EXPECT_TRUE(d->effectiveDimltype().isNull());
}

TEST_F(DimRoundTripTest, UnitOverrideOfTheOldestFilesIsDroppedWithoutConversion) {
  struct Case {
    int version;
    QeResBufPtr value;
    int lunit;
  };
  // With version 16 the value 4 is dropped and the getter answers 2, as it does without an
  // override. With version 21 the same value is converted and gives 4. A real in place of the
  // integer is dropped like the first case, even in version 21.
  const Case cases[] = {{16, QeResBuf::newInt16(1070, 4), 2},
                        {21, QeResBuf::newInt16(1070, 4), dimlunitFromDimunit(4)},
                        {21, QeResBuf::newDouble(1040, 4.0), 2}};
  for (const Case& c : cases) {
    QeDbRotatedDimension* d = rotated();
    writeDimVarOverride(d, 270, c.value.get());
    restore(d, c.version);
    EXPECT_TRUE(findDimVarOverride(d, 270).isNull()) << c.version;
    EXPECT_EQ(d->dimlunit(), c.lunit) << c.version;
  }
}

TEST_F(DimRoundTripTest, RecordsAreWrittenForTwoThousandToTwoThousandFourWhereTheStyleDiffers) {
  QeDbDimStyleRecord* s = style();
  // The style gets the same extension length as the dimension below. The dimension does hold an
  // override, but it does not differ from the style, so no length record is expected.
  s->setDimfxl(2.0);
  QeDbRotatedDimension* d = rotated();
  d->setDimfxlon(true);
  d->setDimfxl(2.0);
  d->setDimtfill(2);
  QeCmColor green;
  green.setColorIndex(3);
  d->setDimtfillclr(green);
  d->setDimarcsym(1);
  d->setArrowFlipped2(true);

  save(d, 25);
  EXPECT_EQ(record(d, u"ACAD_DSTYLE_DIMEXT_ENABLED"),
            (std::vector<std::string>{"1001=ACAD_DSTYLE_DIMEXT_ENABLED", "1070=383", "1070=1"}));
  // Both lengths are 2.0, so the record is left out. The switch is on in the dimension and off in
  // the style, and that difference is what produced the record checked above.
  EXPECT_TRUE(record(d, u"ACAD_DSTYLE_DIMEXT_LENGTH").empty());
  EXPECT_EQ(record(d, u"ACAD_DSTYLE_DIMTEXT_FILL"),
            (std::vector<std::string>{"1001=ACAD_DSTYLE_DIMTEXT_FILL", "1070=376", "1070=2", "1070=377",
                                      "1004=24 bytes"}));
  EXPECT_EQ(record(d, u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL"),
            (std::vector<std::string>{"1001=ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", "1070=379", "1070=1"}));
  EXPECT_TRUE(record(d, u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL").empty());
  EXPECT_TRUE(record(d, u"ACAD_DSTYLE_DIM_LINETYPE").empty());
  EXPECT_EQ(record(d, u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL").size(), 3u);
  // Marker 386 is followed by 2 when the second arrow alone is flipped. The restore has to tell
  // the arrows apart by this value, so the first one must stay unflipped.
  EXPECT_EQ(record(d, u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL"),
            (std::vector<std::string>{"1001=ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL", "1070=386", "1070=2"}));
  EXPECT_FALSE(db->regAppTableId().isNull());

  // The older file lost the overrides and flags; the records give them back
  // and go.
  removeDimVarOverride(d, 290);
  // These codes are the overrides of the extension switch, the fill, the fill colour and the arc
  // symbol. Removing them by hand makes the dimension look as it does after a load from the older
  // file, which leaves the records as their one source.
  removeDimVarOverride(d, 69);
  removeDimVarOverride(d, 70);
  removeDimVarOverride(d, 90);
  d->setArrowFlipped2(false);
  restore(d, 25);
  EXPECT_TRUE(d->dimfxlon());
  EXPECT_EQ(d->dimtfill(), 2);
  EXPECT_EQ(d->dimtfillclr().colorIndex(), 3);
  EXPECT_EQ(d->dimarcsym(), 1);
  EXPECT_TRUE(d->isArrowFlipped2());
  EXPECT_FALSE(d->isArrowFlipped1());
  for (const char16_t* app : {u"ACAD_DSTYLE_DIMEXT_ENABLED", u"ACAD_DSTYLE_DIMTEXT_FILL",
                              u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL",
                              u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL"})
    EXPECT_TRUE(record(d, app).empty()) << text(QeString(app));
}

TEST_F(DimRoundTripTest, RecordsFollowTheStyleAndTheVersion) {
  struct Case {
    const char* name;
    bool styleFxlon;
    std::int16_t fill;
    int version;
    bool enabled;
    bool chunk;
    bool anyFill;
  };
  const Case cases[] = {
      {"style has the extension line on", true, 1, 23, false, false, true},
      {"text fill 1 has no colour chunk", false, 1, 23, true, false, true},
      {"version 27 writes none", false, 2, 27, false, false, false},
  };
  for (const Case& c : cases) {
    // The style is shared by the passes, so it is set in both directions each time. Otherwise the
    // switch turned on for the first case would suppress the record that the second one expects.
    style()->setDimfxlon(c.styleFxlon);
    QeDbRotatedDimension* d = rotated();
    d->setDimfxlon(true);
    d->setDimtfill(c.fill);
    save(d, c.version);
    EXPECT_EQ(!record(d, u"ACAD_DSTYLE_DIMEXT_ENABLED").empty(), c.enabled) << c.name;
    const std::vector<std::string> fill = record(d, u"ACAD_DSTYLE_DIMTEXT_FILL");
    EXPECT_EQ(!fill.empty(), c.anyFill) << c.name;
    // A fill record has five items with its colour: the name, 376, the fill, 377 and the chunk.
    // Fill 1 stops after three, so the size tells the two forms apart.
    EXPECT_EQ(fill.size() == 5u, c.chunk) << c.name;
  }
}

TEST_F(DimRoundTripTest, ReadersTakeOnlyPairsOfTheirGroupsAndRemoveTheRecordAlways) {
  QeDbRotatedDimension* d = rotated();
  auto put = [&](const char16_t* app, std::vector<QeResBufPtr> pairs) {
    QeResBufPtr head = QeResBuf::newString(1001, QeString(app));
    QeResBufPtr last = head;
    // Links the pairs behind the application name in the order given. The name is registered in
    // the drawing before the data is attached under it.
    for (const QeResBufPtr& item : pairs) {
      last->setNext(item.get());
      last = item;
    }
    db->addRegAppName(QeString(app));
    d->setExtendedData(head.get());
  };
  // A real where an integer belongs, a marker of the wrong group, and a fill
  // record whose colour marker has no value.
  put(u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", {QeResBuf::newInt16(1070, 379), QeResBuf::newDouble(1040, 2.0)});
  // The marker 383 is right but stands in group 1071 instead of 1070, so it is not recognised and
  // the 1 behind it must not switch the extension line on.
  put(u"ACAD_DSTYLE_DIMEXT_ENABLED", {QeResBuf::newInt32(1071, 383), QeResBuf::newInt16(1070, 1)});
  put(u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL", {QeResBuf::newInt16(1070, 384), QeResBuf::newDouble(1040, 0.5)});
  put(u"ACAD_DSTYLE_DIMTEXT_FILL", {QeResBuf::newInt16(1070, 376), QeResBuf::newInt16(1070, 1),
                                    QeResBuf::newInt16(1070, 377)});
  restore(d, 23);
  EXPECT_TRUE(findDimVarOverride(d, 90).isNull());
  EXPECT_TRUE(findDimVarOverride(d, 290).isNull());
  EXPECT_DOUBLE_EQ(d->dimjogang(), 0.5);
  EXPECT_TRUE(record(d, u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL").empty());
  EXPECT_TRUE(record(d, u"ACAD_DSTYLE_DIMEXT_ENABLED").empty());
  EXPECT_TRUE(record(d, u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL").empty());
  // The fill value was complete and is taken over, but the colour marker had nothing behind it.
  // This record is still there with its four items, unlike the three checked above.
  EXPECT_EQ(record(d, u"ACAD_DSTYLE_DIMTEXT_FILL").size(), 4u);
  EXPECT_EQ(d->dimtfill(), 1);

  // From version 27 on nothing is read.
  put(u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL", {QeResBuf::newInt16(1070, 384), QeResBuf::newDouble(1040, 0.25)});
  restore(d, 27);
  EXPECT_DOUBLE_EQ(d->dimjogang(), 0.5);
  EXPECT_EQ(record(d, u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL").size(), 3u);
}

TEST_F(DimRoundTripTest, StrikeThroughCodesWaitInTheXrecordUntilTheTextComesBack) {
  // In the text itself this is a\Kb\kc\\K. The codes \K and \k are taken out for older releases,
  // while the K after the doubled backslash is ordinary text, so what remains is abc\\K.
  const QeString full(u"a\\Kb\\kc\\\\K");
  const QeString stripped(u"abc\\\\K");
  struct Case {
    const char* name;
    bool edited;
  };
  for (const Case& c : {Case{"unchanged", false}, Case{"edited by the older release", true}}) {
    QeDbRotatedDimension* d = rotated();
    d->setDimensionText(full);
    try {
      save(d, 29);
    } catch (const QeError& e) {
      FAIL() << e.code();
    }
    EXPECT_EQ(text(d->dimensionText()), text(stripped)) << c.name;
    // The xrecord holds a tag, a checksum of the stripped text and the full text. The restore
    // compares the checksum with the text it finds: a match brings the codes back, and the edited
    // "abd" does not match and stays. Either way the xrecord goes, and the emptied dictionary with
    // it.
    EXPECT_EQ(items(roundTripXrecord(d)),
              (std::vector<std::string>{"102=ACAD_STRIKETHROUGH_RT",
                                        "40=" + std::to_string(WeightedCharSum(stripped)), "1=" + text(full)}))
        << c.name;
    if (c.edited) d->setDimensionText(QeString(u"abd"));
    restore(d, 29);
    EXPECT_EQ(text(d->dimensionText()), c.edited ? "abd" : text(full)) << c.name;
    EXPECT_TRUE(d->extensionDictionaryId().isNull()) << c.name;
  }
  // A text whose codes are all escaped backslashes stays as it is.
  QeDbRotatedDimension* plain = rotated();
  plain->setDimensionText(QeString(u"x\\\\K"));
  save(plain, 29);
  EXPECT_TRUE(plain->extensionDictionaryId().isNull());
  EXPECT_EQ(text(plain->dimensionText()), "x\\\\K");
}

TEST_F(DimRoundTripTest, DamagedOrForeignXrecordsAreErasedOrLeft) {
  struct Case {
    const char* name;
    std::vector<QeResBufPtr> content;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"no 102 first", {QeResBuf::newInt16(70, 1)}, false},
      {"checksum missing", {QeResBuf::newString(102, QeString(u"ACAD_STRIKETHROUGH_RT")), QeResBuf::newString(1, QeString(u"x"))}, false},
      {"another program's", {QeResBuf::newString(102, QeString(u"OTHER")), QeResBuf::newInt16(70, 1)}, true},
  };
  for (const Case& c : cases) {
    QeDbRotatedDimension* d = rotated();
    d->setDimensionText(QeString(u"t"));
    // The true argument makes the xrecord, and with it the extension dictionary, if they are not
    // there. The dictionary's presence after the restore can therefore serve as the sign that the
    // xrecord was kept.
    QeDbXrecordPtr xrecord = openXrecordAtKey(d, QeString(u"ACAD_XREC_ROUNDTRIP"), true, 1);
    ASSERT_TRUE(xrecord);
    QeResBufPtr head, last;
    for (const QeResBufPtr& item : c.content) {
      if (last) last->setNext(item.get());
      else head = item;
      last = item;
    }
    xrecord->setFromRbChain(head.get());
    // Closes the xrecord before the restore, which has to open the same object to read or erase
    // it.
    xrecord = nullptr;
    restore(d, 29);
    EXPECT_EQ(text(d->dimensionText()), "t") << c.name;
    EXPECT_EQ(!d->extensionDictionaryId().isNull(), c.kept) << c.name;
  }
}

TEST_F(DimRoundTripTest, ConstraintDimensionIsHiddenInOlderFilesAndShownAgain) {
  QeDbRotatedDimension* d = rotated();
  const QeDbObjectId constraints = layer(QeString(u"*ADSK_CONSTRAINTS"));
  EXPECT_EQ(text(qedbSymbolTableRecordName(constraints)), "*ADSK_CONSTRAINTS");
  ASSERT_EQ(d->setLayer(constraints, true, true), 0);
  ASSERT_TRUE(d->isOnConstraintsLayer());
  // The text contains a strike-through code, and yet the xrecord below is expected to hold nothing
  // but the display entry.
  d->setDimensionText(QeString(u"a\\Kb"));
  save(d, 27);
  // The save hides the dimension and notes in the xrecord that it was shown. The restore turns
  // that note back into visibility and erases it, so nothing of the detour stays behind.
  EXPECT_EQ(d->visibility(), QeDb::kInvisible);
  EXPECT_EQ(items(roundTripXrecord(d)), (std::vector<std::string>{"102=ISDYNAMIC", "70=1"}));
  restore(d, 27);
  EXPECT_EQ(d->visibility(), QeDb::kVisible);
  EXPECT_TRUE(d->extensionDictionaryId().isNull());

  // Version 29 keeps the display as it is.
  save(d, 29);
  EXPECT_EQ(d->visibility(), QeDb::kVisible);
}

TEST_F(DimRoundTripTest, AngularDimensionsOfOlderFilesTakeTheLinearFormat) {
  db->setDIMDEC(3);
  struct Case {
    std::int16_t zin;
    bool azinSet;
    std::int16_t azin;
  };
  // DIMZIN 12 is 4 + 8, the bits that suppress leading and trailing zeros of decimals. DIMAZIN has
  // the same two as 1 and 2, which gives 3. DIMZIN 1 has neither bit, so no override 79 is
  // expected for it.
  for (const Case& c : {Case{12, true, 3}, Case{1, false, 0}}) {
    QeDb2LineAngularDimension* d = add(QeDb2LineAngularDimension::createObject());
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setDimzin(c.zin);
    restore(d, 21, 0);
    QeResBufPtr adec = findDimVarOverride(d, 179);
    ASSERT_TRUE(adec) << c.zin;
    // The 3 is the value given to the drawing's DIMDEC at the start. The angular precision is
    // written as an override although nobody set one on the dimension.
    EXPECT_EQ(adec->getInt16(), 3);
    QeResBufPtr azin = findDimVarOverride(d, 79);
    EXPECT_EQ(!azin.isNull(), c.azinSet) << c.zin;
    if (azin) {
      EXPECT_EQ(azin->getInt16(), c.azin);
    }
  }
  // Another kind of load, or a linear dimension, is left alone.
  QeDb2LineAngularDimension* other = add(QeDb2LineAngularDimension::createObject());
  restore(other, 21, 1);
  EXPECT_TRUE(findDimVarOverride(other, 179).isNull());
  QeDbRotatedDimension* linear = rotated();
  restore(linear, 21, 0);
  EXPECT_TRUE(findDimVarOverride(linear, 179).isNull());
}

TEST_F(DimRoundTripTest, RecordAccessorsGiveDefaultsAndRefuseOtherTypes) {
  QeDbRotatedDimension* d = rotated();
  EXPECT_FALSE(d->jagPositionFlags());
  EXPECT_TRUE(d->jagPosition().isEqualTo(QeGePoint3d()));
  EXPECT_EQ(d->dimjag(), 0.0);
  EXPECT_FALSE(d->angularExtensionOn());
  EXPECT_FALSE(d->radialExtensionOn());
  EXPECT_EQ(d->radialExtensionReal388(), 0.0);
  EXPECT_FALSE(d->inspectionOn());
  EXPECT_EQ(d->inspectionValue394(), 0);
  EXPECT_TRUE(d->inspectionText395().isEmpty());
  EXPECT_FALSE(d->dimtaln());

  // A record whose flag was 0 keeps its first bit clear.
  db->addRegAppName(QeString(u"ACAD_DSTYLE_DIMJAG_POSITION"));
  QeResBufPtr head = QeResBuf::newString(1001, QeString(u"ACAD_DSTYLE_DIMJAG_POSITION"));
  QeResBufPtr marker = QeResBuf::newInt16(1070, 387);
  QeResBufPtr flags = QeResBuf::newInt16(1070, 0);
  head->setNext(marker.get());
  marker->setNext(flags.get());
  d->setExtendedData(head.get());
  d->setJagPosition(QeGePoint3d(1.0, 2.0, 0.0));
  EXPECT_FALSE(d->jagPositionFlags());
  EXPECT_TRUE(d->jagPosition().isEqualTo(QeGePoint3d(1.0, 2.0, 0.0)));
  // The flag started as 0 and is now 2: storing a point adds the second bit and leaves the first
  // one alone. That is why jagPositionFlags() still answers false although the point can be read.
  EXPECT_EQ(record(d, u"ACAD_DSTYLE_DIMJAG_POSITION"),
            (std::vector<std::string>{"1001=ACAD_DSTYLE_DIMJAG_POSITION", "1070=387", "1070=2", "1070=389", "1010=?"}));

  // A new record is set and applies; a second store replaces the point.
  QeDbRotatedDimension* fresh = rotated();
  fresh->setJagPosition(QeGePoint3d(3.0, 0.0, 0.0));
  fresh->setJagPosition(QeGePoint3d(4.0, 0.0, 0.0));
  EXPECT_TRUE(fresh->jagPositionFlags());
  EXPECT_TRUE(fresh->jagPosition().isEqualTo(QeGePoint3d(4.0, 0.0, 0.0)));
  // Five items are the name, 387 with its flags and 389 with its point. A second store that
  // appended instead of replacing would make the record longer.
  EXPECT_EQ(record(fresh, u"ACAD_DSTYLE_DIMJAG_POSITION").size(), 5u);

  // The style answers DIMTALN when the dimension has no record.
  db->addRegAppName(QeString(u"ACAD_DSTYLE_DIMTALN"));
  QeResBufPtr taln = QeResBuf::newString(1001, QeString(u"ACAD_DSTYLE_DIMTALN"));
  QeResBufPtr talnMarker = QeResBuf::newInt16(1070, 392);
  QeResBufPtr talnValue = QeResBuf::newDouble(1040, 1.0);
  taln->setNext(talnMarker.get());
  talnMarker->setNext(talnValue.get());
  d->setExtendedData(taln.get());
  // A value of the wrong type is refused with an exception; the reader does not pass it over in
  // favour of the style. The integer that replaces it below goes into the style's data, where a
  // dimension without a record finds it.
  EXPECT_THROW(d->dimtaln(), QeError_InvalidResBuf);
  talnValue = QeResBuf::newInt16(1070, 1);
  talnMarker->setNext(talnValue.get());
  style()->setExtendedData(taln.get());
  EXPECT_TRUE(fresh->dimtaln());
}

TEST_F(DimAuditTest, HugeAnglesAreReportedAndSetToZeroWhenFixing) {
  for (bool fixing : {false, true}) {
    QeDbRotatedDimension* d = rotated();
    // The angles are written straight into the implementation, so no setter has a say in them. The
    // check looks at the magnitude: -2e10 is reported although it is negative, and 1e10 passes
    // because the limit itself is included.
    d->dimensionImpl()->m_blockRotation = 1e11;
    d->dimensionImpl()->m_textRotation = -2e10;
    d->dimensionImpl()->m_obliqueAngle = 1e10;  // the limit itself is allowed
    RecordingAudit audit;
    audit.setFixing(fixing);
    d->impl()->audit(&audit);
    // The reports are the same with and without fixing. Fixing changes just the count of repaired
    // errors and the two angles.
    ASSERT_EQ(audit.reports.size(), 2u) << fixing;
    EXPECT_EQ(text(audit.reports[0].value), "Dimension block rotation (1e+11)");
    EXPECT_EQ(text(audit.reports[1].value), "Dimension text rotation (-2e+10)");
    EXPECT_EQ(text(audit.reports[0].defaultValue), "Set to 0");
    EXPECT_EQ(audit.errorsFound(), 2);
    EXPECT_EQ(audit.errorsFixed(), fixing ? 2 : 0);
    EXPECT_EQ(d->dimensionImpl()->m_blockRotation, fixing ? 0.0 : 1e11);
    EXPECT_EQ(d->dimensionImpl()->m_textRotation, fixing ? 0.0 : -2e10);
    EXPECT_EQ(d->dimensionImpl()->m_obliqueAngle, 1e10);
  }
}

TEST_F(DimAuditTest, ErasedTextStyleAndMissingStyleFallBackToTheFirstRecords) {
  QeSmartPtr<QeDbTextStyleTableRecord> gone = QeDbTextStyleTableRecord::createObject();
  gone->setName(QeString(u"Gone"));
  QeDbObjectId goneId;
  {
    QeDbObjectPtr table = db->textStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    goneId = static_cast<QeDbSymbolTable*>(table.get())->add(gone.get());
  }
  QeDbRotatedDimension* d = rotated();
  d->setDimtxsty(goneId);
  // The dimension keeps the id of the erased style. Dropping the last pointer afterwards closes
  // the record, so the audit meets an id that can no longer be opened normally.
  gone->erase(true);
  gone = nullptr;

  RecordingAudit check;
  d->impl()->audit(&check);
  ASSERT_EQ(check.reports.size(), 1u);
  EXPECT_EQ(text(check.reports[0].value), "Dimension TextStyleTableRecord");
  // Without fixing the audit reports and leaves the id as it was, so the second audit below still
  // finds the same fault to repair.
  EXPECT_EQ(d->dimtxsty(), goneId);

  RecordingAudit fix;
  fix.setFixing(true);
  d->impl()->audit(&fix);
  EXPECT_EQ(fix.errorsFixed(), 1);
  EXPECT_FALSE(d->dimtxsty().isNull());
  EXPECT_NE(d->dimtxsty(), goneId);

  // A style id that opens nothing: the table's first record, its name shown.
  QeDbRotatedDimension* lost = rotated();
  lost->dimensionImpl()->m_dimStyleId = QeDbObjectId();
  RecordingAudit styleFix;
  styleFix.setFixing(true);
  lost->impl()->audit(&styleFix);
  ASSERT_FALSE(styleFix.reports.empty());
  EXPECT_EQ(text(styleFix.reports[0].validation), "Invalid");
  EXPECT_EQ(lost->dimensionStyle(), qedbFirstDimStyleId(db.get()));
  EXPECT_EQ(text(styleFix.reports[0].defaultValue), text(qedbSymbolTableRecordName(qedbFirstDimStyleId(db.get()))));
}

TEST_F(DimAuditTest, MissingStyleIsRepairedWithTheDrawingsVariablesAsOverrides) {
  db->setDIMTXT(7.0);
  QeDbRotatedDimension* d = rotated();
  d->dimensionImpl()->m_dimStyleId = QeDbObjectId();
  d->dimensionImpl()->repairMissingDimStyle(d);
  EXPECT_EQ(d->dimensionStyle(), db->getDIMSTYLE());
  // The metric style has a text height of 2.5 while the drawing's own variable says 7. The repair
  // takes the current style and stores what differs as overrides, so the dimension goes on showing
  // the 7.
  EXPECT_DOUBLE_EQ(d->dimtxt(), 7.0);
  // A dimension with its style is left alone.
  QeDbRotatedDimension* kept = rotated();
  kept->dimensionImpl()->repairMissingDimStyle(kept);
  EXPECT_TRUE(findDimVarOverride(kept, 140).isNull());
}

TEST_F(DimAuditTest, DeepCloneOwnsItsBlockOnlyWhenTheBlockCameAlong) {
  // A "*D" block of one line.
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(QeString(u"*D"));
  QeDbObjectId blockId;
  {
    QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    blockId = static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setEndPoint(QeGePoint3d(1.0, 0.0, 0.0));
    qedbblock::appendEntity(record.get(), line.get());
  }
  record = nullptr;
  QeDbRotatedDimension* d = rotated();
  d->setDimBlockId(blockId, true);
  const QeDbObjectId source = d->objectId();
  // Closes the dimension before it is cloned. From here on d must not be used; the id saved above
  // stands for it.
  held.clear();

  auto cloneOf = [&](bool withBlock) {
    QeDbIdMapping map;
    if (withBlock) {
      QeDbObjectIdArray blocks;
      blocks.append(blockId);
      // The block is cloned first and with the same map. The map then knows the block's copy when
      // the dimension is cloned, and its block id can be led over to that copy.
      db->deepCloneObjects(blocks, db->blockTableId(), map);
    }
    QeDbObjectIdArray ids;
    ids.append(source);
    db->deepCloneObjects(ids, db->modelSpaceId(), map);
    QeDbIdPair pair(source);
    EXPECT_TRUE(map.compute(pair));
    return pair.value();
  };
  {
    QeDbObjectPtr clone = cloneOf(false).openObjectOrThrow(QeDb::kForRead);
    // The block did not come along, so the clone may not claim to be its only user; the source
    // dimension already does.
    EXPECT_FALSE(QeDbDimension::cast(clone.get())->isSingleReferenceBlock());
  }
  {
    QeDbObjectPtr clone = cloneOf(true).openObjectOrThrow(QeDb::kForRead);
    QeDbDimension* copy = QeDbDimension::cast(clone.get()).get();
    EXPECT_TRUE(copy->isSingleReferenceBlock());
    EXPECT_NE(copy->dimBlockId(), blockId);
  }
}

}  // namespace

// Files before 2007 hold a dimension's own text in the bytes the fonts of its
// text style give, as they hold the style's DIMPOST; the load widens it back.
TEST_F(DimRoundTripTest, OlderFilesHoldTheUserTextInTheBytesOfTheTextStylesBigFont) {
  const char kNarrow[] = "<> \xD6\xD0\xCE\xC4";
  const QeString wide(u"<> \u4E2D\u6587");
  QeSmartPtr<QeDbTextStyleTableRecord> hanzi = QeDbTextStyleTableRecord::createObject();
  hanzi->setName(QeString(u"Hanzi"));
  qedbTextStyle(hanzi.get())->setBigFontFileName(QeString(u"gbcbig.shx"));
  {
    QeDbObjectPtr table = db->textStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbSymbolTable*>(table.get())->add(hanzi.get());
  }
  // The text style is set on the dimension style and not on the dimension, so the conversion has
  // to find the big font through the style.
  style()->setDimtxsty(hanzi->objectId());
  QeDbRotatedDimension* d = rotated();
  d->setDimensionText(wide);

  // A drawing file of 2004 and earlier: the big font's bytes, widened again
  // by the restore after the load.
  for (int version : {21, 23, 25}) {
    NarrowDwgFiler file;
    file.db = db.get();
    file.version = version;
    d->writeDwgFields(&file);
    const std::string bytes(file.bytes.begin(), file.bytes.end());
    EXPECT_NE(bytes.find(kNarrow), std::string::npos) << version;
    QeDbRotatedDimension* read = rotated();
    file.pos = 0;
    read->readDwgFields(&file);
    // Directly after reading, the bytes have been widened without regard to the big font, so the
    // text is still wrong. The restore, called with kind 0 for a drawing file, puts it right.
    EXPECT_NE(read->dimensionText(), wide) << version;
    restore(read, version, 0);
    EXPECT_EQ(text(read->dimensionText()), text(wide)) << version;
  }
  // Copies and undo keep the text as it is; so do files from 2007 on.
  struct CopyDwgFiler : MemoryDwgFiler {
    // Reports itself as a copy filer. Version 25 would narrow the text in a file, and this type is
    // what keeps it wide in memory.
    int filerType() const override { return QeDbFilerType::kCopy; }
  };
  for (int version : {25, 27}) {
    CopyDwgFiler copy;
    copy.db = db.get();
    copy.version = version;
    d->writeDwgFields(&copy);
    QeDbRotatedDimension* read = rotated();
    read->readDwgFields(&copy);
    EXPECT_EQ(text(read->dimensionText()), text(wide)) << version;
  }

  // DXF group 1 in every form before 2007, of any filer.
  for (int version : {16, 23, 25, 27}) {
    TablesDxfFiler out;
    out.db = db.get();
    out.version = version;
    if (version == 16)
      d->writeDxfR12Fields(&out);
    else
      d->writeDxfFields(&out);
    // Starts as "none" so that a missing group 1 fails the comparison in the narrow and in the
    // wide case.
    std::string user = "none";
    for (const DxfGroup& g : out.groups) {
      if (g.code != 1) continue;
      const QeString value = std::get<QeString>(g.value);
      // The group holds the narrow bytes as characters of the filer's code page. Converting them
      // back with the same code page gives the bytes a file would contain.
      user = version < 27 ? std::string(QeAnsiString(value, NarrowDwgFiler::kCodePage).c_str()) : text(value);
    }
    EXPECT_EQ(user, version < 27 ? std::string(kNarrow) : text(wide)) << version;
  }
}
