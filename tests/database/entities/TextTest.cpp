// Single-line text: properties, alignment, transform and filing.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "BlockReferenceTestSupport.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "tests/database/core/CoreTestHost.h"
#include "tests/database/text/CellFontSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeCodePage.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

namespace {

// Runs text entities through their setters, alignment, transforms, DWG and DXF filing, audit and
// drawing, and compares the values they answer afterwards. The alignment tests set mode and points
// first and then call adjustAlignment, because the setters alone leave the position where it was
// put. Round trips write into an in-memory filer, rewind it and read it into another text. Tests
// that need a state the setters refuse, or one a load would leave, write the implementation fields
// directly. The fixture's database, its header and the standard style are shared by the loop
// rounds of a test, so a change to them lasts into the next round.
constexpr double kPi = std::numbers::pi;

class TextTest : public BlockReferenceTest {
protected:
  // Writes the header field itself. The tests use page 30, where the GBK bytes read as four Latin
  // letters, and page 39, where the same bytes read as two Chinese characters.
  void setDrawingCodePage(int id) {
    QeDbDatabase::getImpl(db.get())->m_header.m_DWGCODEPAGE = static_cast<std::int16_t>(id);
  }
  // The string is set before the text joins model space, and no alignment is run, so the caller
  // gets an open text with left and baseline modes. A test that expects a position worked out from
  // the alignment point has to call adjustAlignment itself.
  QeDbTextPtr addText(const char16_t* string) {
    QeDbTextPtr text = QeDbText::createObject();
    text->setTextString(QeString(string));
    qedbblock::appendEntity(modelSpace.get(), text.get());
    return text;
  }
};

}  // namespace

TEST_F(TextTest, NewTextHasDefaults) {
  QeDbTextPtr text = QeDbText::createObject();
  EXPECT_EQ(text->height(), 1.0);
  EXPECT_EQ(text->widthFactor(), 1.0);
  EXPECT_TRUE(text->normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(text->horizontalMode(), 0);
  EXPECT_EQ(text->verticalMode(), 0);
  EXPECT_EQ(text->textString().length(), 0);
}

// The setters treat bad input in two ways: a rotation past the limit raises nothing and reads as
// 0, while a slant or normal out of range raises error 5.
TEST_F(TextTest, SettersCheckTheirRanges) {
  QeDbTextPtr text = QeDbText::createObject();
  text->setRotation(2e16);
  EXPECT_EQ(text->rotation(), 0.0);
  EXPECT_EQ(blkErrorCode([&] { text->setOblique(1.5); }), 5);
  // The range is checked on the wrapped angle: -6.2 plus a full turn is about 0.083 and is
  // accepted, while 1.5 (about 85.9 degrees) lies beyond the 85 degree limit and was refused
  // above.
  text->setOblique(-6.2);
  EXPECT_NEAR(text->oblique(), -6.2 + 2 * kPi, 1e-12);
  EXPECT_EQ(blkErrorCode([&] { text->setNormal(QeGeVector3d(0, 0, 1e-11)); }), 5);
  // Only a vector of nearly no length is refused. Any usable length is brought to 1, so (0, 0, 5)
  // is held as (0, 0, 1).
  text->setNormal(QeGeVector3d(0, 0, 5));
  EXPECT_TRUE(text->normal().isEqualTo(QeGeVector3d(0, 0, 1)));
}

// The point is given and answered in world coordinates whatever the normal is. The elevation is
// the distance along the normal: (1, 2, 3) against (0, 0, -1) gives -3.
TEST_F(TextTest, PointsAreWorldPointsOverThePlane) {
  QeDbTextPtr text = QeDbText::createObject();
  text->setNormal(QeGeVector3d(0, 0, -1));
  text->setPosition(QeGePoint3d(1, 2, 3));
  EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(1, 2, 3)));
  EXPECT_NEAR(text->elevation(), -3.0, 1e-12);
}

// For left and baseline text the position rules and the alignment point means nothing, so
// adjusting sets its x and y to 0. Its z stays 6, because a text has one elevation that both
// points share.
TEST_F(TextTest, LeftBaselineAlignmentResetsTheSecondPoint) {
  QeDbTextPtr text = addText(u"AB");
  text->setPosition(QeGePoint3d(4, 5, 6));
  text->setAlignmentPoint(QeGePoint3d(9, 9, 6));
  text->adjustAlignment(db.get());
  EXPECT_TRUE(text->alignmentPoint().isEqualTo(QeGePoint3d(0, 0, 6)));
  EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(4, 5, 6)));
}

// Trailing blanks count towards the width. At height 1, "AB " is three advances wide and starts at
// 10 - 3 = 7, while "AB" starts at 10 - 2 = 8.
TEST_F(TextTest, RightAlignmentMeasuresTrailingBlanksByAdvance) {
  CellFontScope cells;
  struct Case {
    const char16_t* string;
    double x;
  } cases[] = {{u"AB ", 10 - 3.0}, {u"AB", 10 - 2.0}};
  for (const Case& c : cases) {
    QeDbTextPtr text = addText(c.string);
    text->setHorizontalMode(QeDbTextMode::kRight);
    text->setAlignmentPoint(QeGePoint3d(10, 0, 0));
    text->adjustAlignment(db.get());
    EXPECT_NEAR(text->position().x, c.x, 1e-12);
  }
}

// Covers what adjusting does when there is no length to work with: both points on one spot, or an
// empty string. Neither may lead to a division by zero, so the width factor falls back to 1.
TEST_F(TextTest, AlignedAndFitEdgeCases) {
  CellFontScope cells;
  QeDbTextPtr aligned = addText(u"AB");
  aligned->setHorizontalMode(QeDbTextMode::kAligned);
  // A rotation and width factor away from their defaults make the reset visible; without them the
  // checks below would pass even if adjusting did nothing.
  aligned->setRotation(1.0);
  aligned->setWidthFactor(3.0);
  aligned->adjustAlignment(db.get());  // both points at the origin
  EXPECT_EQ(aligned->rotation(), 0.0);
  EXPECT_EQ(aligned->widthFactor(), 1.0);

  QeDbTextPtr fit = addText(u"");
  fit->setHorizontalMode(QeDbTextMode::kFit);
  // The direction still comes from the two points although the string is empty: from the origin to
  // (0, 4) is a quarter turn.
  fit->setAlignmentPoint(QeGePoint3d(0, 4, 0));
  fit->adjustAlignment(db.get());
  EXPECT_EQ(fit->widthFactor(), 1.0);  // nothing to measure
  EXPECT_NEAR(fit->rotation(), kPi / 2, 1e-12);

  QeDbTextPtr stretched = addText(u"AB");
  // Aligned text fills the distance by changing its height and so keeps its proportions.
  stretched->setHorizontalMode(QeDbTextMode::kAligned);
  stretched->setAlignmentPoint(QeGePoint3d(8, 0, 0));
  stretched->adjustAlignment(db.get());
  EXPECT_NEAR(stretched->height(), 4.0, 1e-12);  // 8 units over 2 unit-wide letters
}

// A vertical mode of 4 and a horizontal mode of 6 are just past the known values. Adjusting must
// then touch neither point, not even to reset the alignment point as it does for left and baseline
// text.
TEST_F(TextTest, OutOfRangeModesLeaveTheTextAlone) {
  QeDbTextPtr text = addText(u"X");
  text->setPosition(QeGePoint3d(1, 1, 0));
  text->setAlignmentPoint(QeGePoint3d(5, 5, 0));
  for (auto [h, v] : {std::pair{0, 4}, std::pair{6, 0}}) {
    // Both modes are set in each round, so the second one puts the vertical mode back to 0 and
    // tests the bad horizontal mode alone.
    text->setHorizontalMode(h);
    text->setVerticalMode(v);
    text->adjustAlignment(db.get());
    EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(1, 1, 0)));
    EXPECT_TRUE(text->alignmentPoint().isEqualTo(QeGePoint3d(5, 5, 0)));
  }
}

// No cell font is needed here, as the drop is the text height and not a measured letter: 10 - 2 =
// 8. The x stays at 3 because the horizontal mode is left.
TEST_F(TextTest, TopLeftMovesDownByTheHeight) {
  QeDbTextPtr text = addText(u"X");
  text->setHeight(2.0);
  text->setVerticalMode(QeDbTextMode::kTop);
  text->setAlignmentPoint(QeGePoint3d(3, 10, 0));
  text->adjustAlignment(db.get());
  EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(3, 8, 0)));
}

// In a vertical style the text runs down a column: aligned text spans the
// column from the alignment point to the position (or, with the two at one
// spot, moves the alignment point to the column's far end); fit text
// stands at its alignment point.
TEST_F(TextTest, VerticalTextAlignsAlongItsColumn) {
  // The cell font has no upright forms: its letters stand in a row one
  // unit high, and that row is what the steps measure.
  CellFontScope cells;
  {
    // The inner block closes the style again before a text is aligned by it. The change stays in
    // the style for all the cases.
    QeDbObjectPtr style = standardStyle.openObjectOrThrow(QeDb::kForWrite);
    qedbTextStyle(style.get())->setVertical(true);
  }
  // In the first case the points lie 8 apart and the row is 1 high at height 1, so the height
  // becomes 8 / 1 = 8, with the direction from the alignment point down to the position, 1.5 pi.
  // With both points at (3, 3) the alignment point moves up by the row's height to (3, 4). Fit
  // text takes only the new position and keeps rotation, height and width factor.
  const struct {
    const char* name;
    int mode;
    QeGePoint3d position, alignment;
    // What the text holds afterwards.
    QeGePoint3d newPosition, newAlignment;
    double rotation, height, widthFactor;
  } cases[] = {
      {"aligned down its column", QeDbTextMode::kAligned, QeGePoint3d(0, -8, 0), QeGePoint3d(0, 0, 0),
       QeGePoint3d(0, -8, 0), QeGePoint3d(0, 0, 0), 1.5 * kPi, 8.0, 1.0},
      {"aligned at one spot", QeDbTextMode::kAligned, QeGePoint3d(3, 3, 0), QeGePoint3d(3, 3, 0),
       QeGePoint3d(3, 3, 0), QeGePoint3d(3, 4, 0), 0.0, 1.0, 2.0},
      {"fit", QeDbTextMode::kFit, QeGePoint3d(0, -8, 0), QeGePoint3d(2, 2, 0), QeGePoint3d(2, 2, 0),
       QeGePoint3d(2, 2, 0), 0.5, 1.0, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTextPtr text = addText(u"AB");
    text->setTextStyle(standardStyle);
    text->setHorizontalMode(c.mode);
    // The start values 0.5 and 2.0 differ from what a reset would give, so the expected columns
    // can tell a kept value from one that was put back.
    text->setRotation(0.5);
    text->setWidthFactor(2.0);
    text->setPosition(c.position);
    text->setAlignmentPoint(c.alignment);
    text->adjustAlignment(db.get());
    EXPECT_TRUE(text->position().isEqualTo(c.newPosition));
    EXPECT_TRUE(text->alignmentPoint().isEqualTo(c.newAlignment));
    EXPECT_NEAR(text->rotation(), c.rotation, 1e-12);
    EXPECT_NEAR(text->height(), c.height, 1e-12);
    EXPECT_NEAR(text->widthFactor(), c.widthFactor, 1e-12);
  }
}

// A text a wblock clone brings in cannot know the state of its style there:
// it aligns itself again at its first draw, and only then.
TEST_F(TextTest, AWblockCopyRealignsAtItsFirstDraw) {
  CellFontScope cells;
  QeDbTextPtr text = addText(u"AB");
  text->setTextStyle(standardStyle);
  text->setHorizontalMode(QeDbTextMode::kRight);
  text->setAlignmentPoint(QeGePoint3d(10, 0, 0));
  // Placed off its alignment, so that a new alignment shows.
  text->setPosition(QeGePoint3d(3, 0, 0));
  // The filer type is what marks this as a wblock clone. A read through the file or copy type
  // would not exercise the rule tested here.
  BlkDwgFiler filer(db.get(), QeDbFilerType::kWblockClone, 31);
  text->writeDwgFields(&filer);
  filer.rewind();
  QeDbTextPtr copy = QeDbText::createObject();
  db->addObject(copy.get(), modelSpace->objectId());
  copy->readDwgFields(&filer);
  // 0xFFFF stands for a style state not known. The read itself leaves the position at 3, so the
  // move seen later must come from the draw.
  EXPECT_EQ(copy->textImpl()->m_styleRevision, 0xFFFF);
  EXPECT_NEAR(copy->position().x, 3.0, 1e-12);
  BlkWorldRecorder draw;
  draw.db = db.get();
  // The draw aligns the copy to 10 - 2 = 8 and then stores the style's change counter in place of
  // 0xFFFF. With the two equal, a later draw has no reason to align again.
  copy->drawWorld(&draw);
  EXPECT_NEAR(copy->position().x, 8.0, 1e-12);
  EXPECT_EQ(copy->textImpl()->m_styleRevision, qedbTextStyle(open<QeDbObject>(standardStyle).get())->changeCounter());
}

// The database's current text style and size are a new text's defaults.
TEST_F(TextTest, DatabaseDefaultsGiveTheStyleAndHeight) {
  const QeDbObjectId style = addRecord<QeDbTextStyleTableRecord>(styles.get(), u"NOTES")->objectId();
  // Both values are written straight into the header and differ from what a new text starts with
  // (height 1.0), so the checks below can only pass if setDatabaseDefaults read them.
  auto& h = QeDbDatabaseImpl::getImpl(db.get())->m_header;
  h.m_TEXTSTYLE = style;
  h.m_TEXTSIZE = 3.5;
  QeDbTextPtr text = QeDbText::createObject();
  text->setDatabaseDefaults(db.get());
  EXPECT_EQ(text->textStyle(), style);
  EXPECT_EQ(text->height(), 3.5);
}

// ---------------------------------------------------------------------------
// Transform

TEST_F(TextTest, TransformRefusesNonUniformAndScalesHeight) {
  QeDbTextPtr text = addText(u"AB");
  text->setHeight(2.0);
  text->setWidthFactor(0.8);
  EXPECT_EQ(text->transformBy(QeGeMatrix3d::scaling(QeGeScale3d(1, 2, 1))), 137);
  EXPECT_EQ(text->height(), 2.0);
  EXPECT_EQ(text->transformBy(QeGeMatrix3d::scaling(2.0)), 0);
  EXPECT_NEAR(text->height(), 4.0, 1e-12);
  // The width factor is relative to the height, so a uniform scaling by 2 changes the height from
  // 2 to 4 and leaves the factor at 0.8.
  EXPECT_NEAR(text->widthFactor(), 0.8, 1e-12);
  EXPECT_NEAR(text->oblique(), 0.0, 1e-12);
}

// The slant a transform leaves is an angle from 0 to 2 pi; mirrored, the
// plain angle between the slanted and the upright side.
TEST_F(TextTest, TransformedSlantIsAnAngleFromZeroToTwoPi) {
  // With this set a mirrored text is really turned over, which the last case needs in order to
  // bring out a mirrored slant.
  QeDbDatabase::getImpl(db.get())->m_header.m_MIRRTEXT = true;
  QeGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  // Even a plain move normalises the slant: -0.2 comes back as 2 pi - 0.2, about 6.083. A slant to
  // the left becomes one to the right in the mirror and is answered as 0.2.
  const struct {
    const char* name;
    double oblique;
    QeGeMatrix3d matrix;
    double after;
  } cases[] = {
      {"slanted right, turned", 0.2, QeGeMatrix3d::rotation(1.0, QeGeVector3d(0, 0, 1)), 0.2},
      {"slanted left, turned", -0.2, QeGeMatrix3d::rotation(1.0, QeGeVector3d(0, 0, 1)), 2 * kPi - 0.2},
      {"slanted left, moved", -0.2, QeGeMatrix3d::translation(QeGeVector3d(1, 2, 0)), 2 * kPi - 0.2},
      {"slanted left, mirrored", -0.2, mirror, 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTextPtr text = addText(u"AB");
    text->setOblique(c.oblique);
    ASSERT_EQ(text->transformBy(c.matrix), 0);
    EXPECT_NEAR(text->oblique(), c.after, 1e-12);
  }
}

// The reflection is held as the flag for backward text and not as a rotation, which stays 0. The
// start point simply follows the mirror from x = 2 to x = -2.
TEST_F(TextTest, MirrorWithMirrTextTurnsTheTextBackward) {
  QeDbDatabase::getImpl(db.get())->m_header.m_MIRRTEXT = true;
  QeDbTextPtr text = addText(u"AB");
  text->setPosition(QeGePoint3d(2, 0, 0));
  QeGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  ASSERT_EQ(text->transformBy(mirror), 0);
  EXPECT_TRUE(text->isMirroredInX());
  EXPECT_NEAR(text->rotation(), 0.0, 1e-12);
  EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(-2, 0, 0)));
}

// The text covers x from 2 to 4, and its mirror image covers -4 to -2. To be read from left to
// right it has to start at the left end of that image, so the position becomes -4 and not -2.
TEST_F(TextTest, MirrorWithoutMirrTextKeepsReadingDirection) {
  CellFontScope cells;
  QeDbDatabase::getImpl(db.get())->m_header.m_MIRRTEXT = false;
  QeDbTextPtr text = addText(u"AB");
  text->setPosition(QeGePoint3d(2, 0, 0));
  QeGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  ASSERT_EQ(text->transformBy(mirror), 0);
  EXPECT_FALSE(text->isMirroredInX());
  EXPECT_NEAR(text->rotation(), 0.0, 1e-12);
  // Moved left by the width (two letters of height 1).
  EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(-4, 0, 0)));
}

// The copy takes the mirror as upside-down text, while transformBy with MIRRTEXT on gives backward
// text. The original must keep its flags, since the transform belongs to the copy alone.
TEST_F(TextTest, TransformedCopyByMirrorTurnsUpsideDown) {
  QeDbTextPtr text = addText(u"AB");
  QeGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  QeDbEntityPtr copy;
  ASSERT_EQ(text->getTransformedCopy(mirror, copy), 0);
  QeDbTextPtr turned = QeDbText::cast(copy.get());
  ASSERT_TRUE(turned);
  EXPECT_TRUE(turned->isMirroredInY());
  EXPECT_FALSE(text->isMirroredInY());
}

// ---------------------------------------------------------------------------
// DWG

TEST_F(TextTest, CompactFormOmitsDefaults) {
  QeDbTextPtr text = addText(u"plain");
  // Version 23 writes the compact form, in which a leading byte of flags tells which values
  // follow. Version 21 writes the plain form, with no such byte.
  BlkRecordingFiler filer(db.get(), QeDbFilerType::kFile, 23);
  text->writeTextDwg(&filer);
  filer.rewind();
  // A set bit means the value is at its default and is not in the stream. With all eight set, a
  // plain text spends one byte on these values.
  EXPECT_EQ(filer.rdUInt8(), 0xFF);

  QeDbTextPtr aligned = addText(u"a");
  aligned->setHorizontalMode(QeDbTextMode::kRight);
  aligned->setAlignmentPoint(QeGePoint3d(3, 0, 0));
  BlkRecordingFiler second(db.get(), QeDbFilerType::kFile, 23);
  aligned->writeTextDwg(&second);
  second.rewind();
  const std::uint8_t flags = second.rdUInt8();
  // A clear bit means the value follows. The two tested here go with the alignment point and the
  // horizontal mode, the values this text has changed.
  EXPECT_EQ(flags & 0x02, 0);
  EXPECT_EQ(flags & 0x40, 0);
  int dd = 0;
  // The alignment point accounts for both calls, one for each of its coordinates. DD writes a
  // double against a default, which keeps a coordinate that matches its default short.
  for (const std::string& call : second.calls) dd += call == "DD";
  EXPECT_EQ(dd, 2);
}

// The parameter is a pair of filer type and version, in the order in which BlkDwgFiler takes them.
class TextDwgTest : public TextTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TextDwgTest, RoundTrip) {
  const auto [type, version] = GetParam();
  QeDbTextPtr text = addText(u"Hello");
  text->setNormal(QeGeVector3d(0, 1, 0));
  text->setPosition(QeGePoint3d(1, 2, 3));
  // With the normal along y the elevation is the y coordinate. It is 2 in both points because a
  // text holds one elevation; a different y here would move the position as well and break the
  // comparison after the read.
  text->setAlignmentPoint(QeGePoint3d(4, 2, 6));
  text->setHeight(2.5);
  text->setRotation(0.5);
  text->setWidthFactor(0.75);
  text->setOblique(0.1);
  text->setHorizontalMode(QeDbTextMode::kCenter);
  text->setVerticalMode(QeDbTextMode::kTop);
  text->mirrorInY(true);
  text->setThickness(1.5);
  BlkDwgFiler filer(db.get(), type, version);
  text->writeDwgFields(&filer);
  filer.rewind();
  QeDbTextPtr copy = QeDbText::createObject();
  // The copy joins the database before it is read, so that ids in the stream, such as the style's,
  // belong to the same database.
  db->addObject(copy.get(), modelSpace->objectId());
  copy->readDwgFields(&filer);
  EXPECT_EQ(copy->textString(), QeString(u"Hello"));
  EXPECT_TRUE(copy->position().isEqualTo(text->position()));
  EXPECT_TRUE(copy->alignmentPoint().isEqualTo(text->alignmentPoint()));
  EXPECT_TRUE(copy->normal().isEqualTo(QeGeVector3d(0, 1, 0)));
  EXPECT_EQ(copy->height(), 2.5);
  EXPECT_EQ(copy->rotation(), 0.5);
  EXPECT_EQ(copy->widthFactor(), 0.75);
  EXPECT_NEAR(copy->oblique(), 0.1, 1e-15);
  EXPECT_EQ(copy->horizontalMode(), QeDbTextMode::kCenter);
  EXPECT_EQ(copy->verticalMode(), QeDbTextMode::kTop);
  EXPECT_TRUE(copy->isMirroredInY());
  EXPECT_EQ(copy->thickness(), 1.5);
  // The style was never set on the source text, so this also shows that a text appended to the
  // drawing comes out with the standard style.
  EXPECT_EQ(copy->textStyle(), standardStyle);
}

// Versions 21 and 23 lie on either side of the step from the plain to the compact form. The copy
// filer is run as well, since it is not a file and may be written differently.
INSTANTIATE_TEST_SUITE_P(Filers, TextDwgTest,
                         ::testing::Values(std::pair{QeDbFilerType::kFile, 21}, std::pair{QeDbFilerType::kFile, 23},
                                           std::pair{QeDbFilerType::kFile, 31}, std::pair{QeDbFilerType::kCopy, 31}));

// The values few texts set (normal, thickness, width factor, slant,
// elevation, alignment point) answer as set, one at a time and all at their
// defaults, through every filer, a copy and an undo; a text, or an attribute
// (whose lists read some of them again), read with them all at their
// defaults holds no room for them.
TEST_F(TextTest, RarelySetValuesAnswerAsSetThroughEveryFiler) {
  // The initial values are the text's own defaults, so a case need only name the one value it
  // changes. The elevation is kept apart from the alignment point, whose z is not used.
  struct Values {
    QeGeVector3d normal{0, 0, 1};
    double thickness = 0.0, widthFactor = 1.0, oblique = 0.0, elevation = 0.0;
    QeGePoint3d alignment{0, 0, 0};
    int horizontalMode = QeDbTextMode::kLeft;  // where a file keeps the alignment point
  };
  auto put = [](QeDbText* t, const Values& v) {
    t->setHorizontalMode(v.horizontalMode);
    // The normal has to be in place before the alignment point is set below, because it fixes the
    // plane in which that point is taken apart into x, y and elevation.
    t->setNormal(v.normal);
    t->setThickness(v.thickness);
    t->setWidthFactor(v.widthFactor);
    t->setOblique(v.oblique);
    // The alignment point carries the elevation (in the text's plane).
    QeGePoint3d a(v.alignment.x, v.alignment.y, v.elevation);
    a.transformBy(QeGeMatrix3d::planeToWorld(v.normal));
    t->setAlignmentPoint(a);
  };
  auto expectValues = [](const QeDbText* t, const Values& v, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_TRUE(t->normal().isEqualTo(v.normal));
    EXPECT_EQ(t->thickness(), v.thickness);
    EXPECT_EQ(t->widthFactor(), v.widthFactor);
    EXPECT_NEAR(t->oblique(), v.oblique, 1e-15);
    EXPECT_NEAR(t->elevation(), v.elevation, 1e-12);
    QeGePoint3d a(v.alignment.x, v.alignment.y, v.elevation);
    a.transformBy(QeGeMatrix3d::planeToWorld(v.normal));
    EXPECT_TRUE(t->alignmentPoint().isEqualTo(a));
    // The modes are left out on purpose: a centred text whose other values are at their defaults
    // must not count as holding rare data.
    const bool rare = !v.normal.isEqualTo(QeGeVector3d(0, 0, 1)) || v.thickness != 0.0 || v.widthFactor != 1.0 ||
                      v.oblique != 0.0 || v.elevation != 0.0 || !v.alignment.isEqualTo(QeGePoint3d(0, 0, 0));
    // Checked in both directions: the extra storage must be there when a value needs it, and must
    // be gone once all of them are back at their defaults.
    EXPECT_EQ(t->textImpl()->hasRareData(), rare);
  };
  struct Case {
    const char* name;
    Values values;
  };
  // Case 0 changes nothing, and the other six change one value each, so a failure points at a
  // single value.
  std::vector<Case> cases(7);
  cases[0].name = "all at their defaults";
  cases[1].name = "normal";
  cases[1].values.normal = QeGeVector3d(0, 1, 0);
  cases[2].name = "thickness";
  cases[2].values.thickness = 1.5;
  cases[3].name = "width factor";
  cases[3].values.widthFactor = 0.75;
  cases[4].name = "oblique";
  cases[4].values.oblique = 0.25;
  cases[5].name = "elevation";
  cases[5].values.elevation = -3.0;
  cases[6].name = "alignment point";
  cases[6].values.alignment = QeGePoint3d(4, 5, 0);
  // The alignment point needs a mode that uses it, as a left and baseline text would not carry it
  // through a file.
  cases[6].values.horizontalMode = QeDbTextMode::kCenter;
  auto make = [&](bool attribute) -> QeDbTextPtr {
    QeDbTextPtr t;
    if (attribute) {
      QeSmartPtr<QeDbAttribute> a = QeDbAttribute::createObject();
      a->setTag(QeString(u"TAG"));
      t = a;
    } else {
      t = QeDbText::createObject();
    }
    t->setTextString(QeString(u"value"));
    return t;
  };
  for (bool attribute : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(attribute ? "attribute: " : "text: ") + c.name);
      QeDbTextPtr text = make(attribute);
      put(text.get(), c.values);
      // An attribute belongs to a block reference and enters the database through it, so a
      // reference is appended to model space first.
      if (attribute) {
        QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
        qedbblock::appendEntity(modelSpace.get(), reference.get());
        reference->appendAttribute(static_cast<QeDbAttribute*>(text.get()));
      } else {
        qedbblock::appendEntity(modelSpace.get(), text.get());
      }
      expectValues(text.get(), c.values, "set");

      for (auto [type, version] : {std::pair{QeDbFilerType::kFile, 21}, std::pair{QeDbFilerType::kFile, 23},
                                   std::pair{QeDbFilerType::kFile, 31}, std::pair{QeDbFilerType::kCopy, 31}}) {
        BlkDwgFiler filer(db.get(), type, version);
        text->writeDwgFields(&filer);
        filer.rewind();
        QeDbTextPtr back = make(attribute);
        db->addObject(back.get(), modelSpace->objectId());
        back->readDwgFields(&filer);
        expectValues(back.get(), c.values, type == QeDbFilerType::kCopy ? "copy filer" : "DWG");
      }

      // The cast passes the attribute under its own type, so that the helper makes an attribute
      // again and not a plain text.
      QeDbTextPtr back = attribute ? QeDbTextPtr(blkThroughDxf(db.get(), static_cast<QeDbAttribute*>(text.get()),
                                                                modelSpace->objectId()))
                                   : blkThroughDxf(db.get(), text.get(), modelSpace->objectId());
      ASSERT_TRUE(back);
      expectValues(back.get(), c.values, "DXF");

      QeDbTextPtr copy = make(attribute);
      copy->assignFrom(text.get());
      expectValues(copy.get(), c.values, "copied");

      // An undo gives the values back, whether the change made them rare or
      // brought them back to their defaults.
      Values other = c.values;
      // Thickness is flipped between default and not. In the thickness case 1.5 becomes 0, the
      // rare storage goes and the undo must bring it back; in the all-default case 0 becomes 2.0
      // and the undo must remove the storage again.
      other.thickness = c.values.thickness == 0.0 ? 2.0 : 0.0;
      // Puts the normal back to its default in its own case, so the undo must restore a tilted
      // plane and with it the points that lie in it.
      other.normal = c.name == std::string("normal") ? QeGeVector3d(0, 0, 1) : other.normal;
      const QeDbObjectId id = text->objectId();
      // The pointer has to be let go first; while it holds the text open, the text could not be
      // opened for write below.
      text = nullptr;  // closed
      db->setUndoRecording(true);
      // The mark sets how far the undo goes back. It comes after the recording is switched on and
      // before the change, and the block below closes the text so that its change is complete when
      // undo runs.
      db->setUndoMark();
      {
        QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForWrite);
        put(static_cast<QeDbText*>(opened.get()), other);
        expectValues(static_cast<QeDbText*>(opened.get()), other, "changed");
      }
      db->undo();
      db->setUndoRecording(false);
      QeDbObjectPtr reopened = id.openObjectOrThrow(QeDb::kForRead);
      expectValues(static_cast<QeDbText*>(reopened.get()), c.values, "undone");
    }
  }
}

// A damaged DWG text: a rotation past 1e16 or not a number reads as 0 and
// a normal that is not a unit vector reads as one, in the plain form and in
// the compact one (the rotation there under its flag bit, written).
TEST_F(TextTest, DwgReadMakesRotationAndNormalSane) {
  // Each form is written by hand, value by value, because the setters would refuse or repair such
  // values and the writer could never produce them. The order of the calls must match what
  // readTextDwg expects for that version.
  for (const bool compact : {false, true}) {
    for (const double rotation : {1e17, std::numeric_limits<double>::quiet_NaN(), 0.25}) {
      SCOPED_TRACE(::testing::Message() << (compact ? "compact " : "plain ") << rotation);
      BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, compact ? 23 : 21);
      if (compact) {
        // 0xF7 has only the bit 0x08 clear, so the rotation is the one flagged value in the
        // stream.
        filer.wrUInt8(0xF7);  // every value at its default but the rotation
        filer.wrPoint2d(QeGePoint2d(1, 2));
        filer.wrBool(false);  // a normal of its own
        filer.wrVector3d(QeGeVector3d(0, 3, 4));
        filer.wrBool(true);  // no thickness
        filer.wrRawDouble(rotation);
        filer.wrRawDouble(2.0);
        filer.wrString(QeString(u"t"));
      } else {
        // The plain form carries every value, defaults included: elevation, both points, normal,
        // thickness, slant, rotation, height, width factor, string and three 16-bit values.
        filer.wrDouble(0.0);
        filer.wrPoint2d(QeGePoint2d(1, 2));
        filer.wrPoint2d(QeGePoint2d(0, 0));
        filer.wrVector3d(QeGeVector3d(0, 3, 4));
        filer.wrDouble(0.0);
        filer.wrDouble(0.0);
        filer.wrDouble(rotation);
        filer.wrDouble(2.0);
        filer.wrDouble(1.0);
        filer.wrString(QeString(u"t"));
        for (int i = 0; i < 3; ++i) filer.wrInt16(0);
      }
      // The style ends both forms, so it is written once, after the branches.
      filer.wrHardPointerId(standardStyle);
      filer.rewind();
      QeDbTextPtr text = QeDbText::createObject();
      db->addObject(text.get(), modelSpace->objectId());
      text->readTextDwg(&filer);
      // A NaN compares unequal to 0.25, so it falls to the expected 0.0 together with 1e17. The
      // case 0.25 shows that a good rotation passes unchanged.
      EXPECT_EQ(text->rotation(), rotation == 0.25 ? 0.25 : 0.0);
      // The vector (0, 3, 4) has length 5, so it reads as (0, 0.6, 0.8).
      EXPECT_TRUE(text->normal().isEqualTo(QeGeVector3d(0, 0.6, 0.8)));
      EXPECT_EQ(text->height(), 2.0);
      EXPECT_EQ(text->textString(), QeString(u"t"));
    }
  }
}

// ---------------------------------------------------------------------------
// DXF

TEST_F(TextTest, DxfElevationComesFromTheLastPoint) {
  // The points disagree in z, 1 against 2, although the text can hold only one elevation. The one
  // read later wins, so swapping the two groups changes the answer.
  for (bool alignmentLast : {true, false}) {
    BlkDxfFiler f;
    f.db = db.get();
    f.addText(100, u"AcDbText");
    if (alignmentLast) {
      f.point(10, 0, 0, 1);
      f.point(11, 0, 0, 2);
    } else {
      f.point(11, 0, 0, 2);
      f.point(10, 0, 0, 1);
    }
    f.add(40, 1.0);
    f.addText(1, u"x");
    QeDbTextPtr text = QeDbText::createObject();
    db->addObject(text.get(), modelSpace->objectId());
    ASSERT_EQ(text->readDxfFields(&f), 0);
    EXPECT_EQ(text->elevation(), alignmentLast ? 2.0 : 1.0);
  }
}

TEST_F(TextTest, DxfZeroHeightTakesTextSizeFromFilesOnly) {
  // The same groups go through both filer types. A file's height of 0 becomes 2.5, a value the
  // input does not contain, while a bag hands back the 0 it was given.
  for (int type : {QeDbFilerType::kFile, QeDbFilerType::kBag}) {
    BlkDxfFiler f;
    f.db = db.get();
    f.type = type;
    f.addText(100, u"AcDbText");
    f.point(10, 0, 0, 0);
    f.add(40, 0.0);
    f.addText(1, u"x");
    f.addText(7, u"STANDARD");
    // The second marker opens a further section of the same class, and the vertical mode is read
    // from there. A reader that stopped at this marker would leave the mode at 0.
    f.addText(100, u"AcDbText");
    f.addInt(73, 2);
    QeDbTextPtr text = QeDbText::createObject();
    db->addObject(text.get(), modelSpace->objectId());
    ASSERT_EQ(text->readDxfFields(&f), 0);
    EXPECT_EQ(text->height(), type == QeDbFilerType::kFile ? 2.5 : 0.0);
    EXPECT_EQ(text->verticalMode(), 2);
    EXPECT_EQ(text->textStyle(), standardStyle);
  }
}

// Group 7 names the text's style: one that names the table's first style
// (in any case) reads as that style, is left out on writing, and reads back
// as the same style; another style is named again.
TEST_F(TextTest, DxfStyleGroupNamingTheFirstStyleReadsAndWritesAsThatStyle) {
  QeSmartPtr<QeDbTextStyleTableRecord> notes = QeDbTextStyleTableRecord::createObject();
  notes->setName(QeString(u"Notes"));
  QeDbObjectId notesId;
  {
    // The block closes the style table again, so that reading and writing the texts below can look
    // up names in it.
    QeDbObjectPtr table = db->textStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    notesId = static_cast<QeDbSymbolTable*>(table.get())->add(notes.get());
  }
  const struct {
    const char16_t* named;
    QeDbObjectId style;
    bool written;  // whether the write names it again
  } cases[] = {
      {u"Standard", standardStyle, false},
      {u"STANDARD", standardStyle, false},
      {u"Notes", notesId, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QeString(c.named).toUtf8());
    BlkDxfFiler in;
    in.db = db.get();
    in.addText(100, u"AcDbText");
    in.point(10, 0, 0, 0);
    in.add(40, 1.0);
    in.addText(1, u"x");
    in.addText(7, c.named);
    QeDbTextPtr text = QeDbText::createObject();
    db->addObject(text.get(), modelSpace->objectId());
    ASSERT_EQ(text->readDxfFields(&in), 0);
    EXPECT_EQ(text->textStyle(), c.style);
    BlkDxfFiler out;
    out.db = db.get();
    text->writeDxfFields(&out);
    const bool named = std::any_of(out.groups.begin(), out.groups.end(), [](const auto& g) { return g.code == 7; });
    EXPECT_EQ(named, c.written);
    // The groups just written are read back from the same filer, so its position has to return to
    // the start.
    out.pos = 0;
    QeDbTextPtr back = QeDbText::createObject();
    db->addObject(back.get(), modelSpace->objectId());
    ASSERT_EQ(back->readDxfFields(&out), 0);
    EXPECT_EQ(back->textStyle(), c.style);
  }
}

// Without the class marker there is nothing for the text to read. That is no error: the read
// answers 0 and the height stays at 1.0.
TEST_F(TextTest, DxfWithoutMarkerKeepsDefaults) {
  BlkDxfFiler f;
  f.db = db.get();
  f.addText(0, u"TEXT");
  QeDbTextPtr text = QeDbText::createObject();
  ASSERT_EQ(text->readDxfFields(&f), 0);
  EXPECT_EQ(text->height(), 1.0);
}

TEST_F(TextTest, DxfRoundTripOfTheTextGroups) {
  QeDbTextPtr text = addText(u"Round");
  text->setPosition(QeGePoint3d(1, 2, 3));
  text->setHorizontalMode(QeDbTextMode::kFit);
  // Both points have z = 3, since the text has one elevation and the point set last decides it.
  text->setAlignmentPoint(QeGePoint3d(7, 2, 3));
  text->setRotation(0.3);
  text->setVerticalMode(QeDbTextMode::kBottom);
  BlkDxfFiler out;
  out.db = db.get();
  text->writeDxfFields(&out);
  out.pos = 0;
  QeDbTextPtr back = QeDbText::createObject();
  db->addObject(back.get(), modelSpace->objectId());
  ASSERT_EQ(back->readDxfFields(&out), 0);
  EXPECT_EQ(back->textString(), QeString(u"Round"));
  EXPECT_TRUE(back->alignmentPoint().isEqualTo(QeGePoint3d(7, 2, 3)));
  EXPECT_NEAR(back->rotation(), 0.3, 1e-12);
  EXPECT_EQ(back->horizontalMode(), QeDbTextMode::kFit);
  EXPECT_EQ(back->verticalMode(), QeDbTextMode::kBottom);
}

TEST_F(TextTest, R12TextTakesElevationFrom38WithoutZ) {
  BlkDxfFiler f;
  f.db = db.get();
  f.version = 16;
  // The coordinates come as single numbers without a z, so the elevation can only come from group
  // 38. The negative height is not usable and is replaced by 2.5.
  f.add(10, 1.0);
  f.add(20, 2.0);
  f.add(38, 4.0);
  f.add(40, -1.0);
  f.addText(1, u"r12");
  QeDbTextPtr text = QeDbText::createObject();
  db->addObject(text.get(), modelSpace->objectId());
  ASSERT_EQ(text->readDxfR12Fields(&f), 0);
  EXPECT_EQ(text->elevation(), 4.0);
  EXPECT_EQ(text->height(), 2.5);
  EXPECT_EQ(text->textString(), QeString(u"r12"));
}

// A release 12 record names its style once, and not at all when it is the
// table's first (what a record without a style means).
TEST_F(TextTest, R12WritesTheStyleOnceUnlessItIsTheFirst) {
  const QeDbObjectId other = addRecord<QeDbTextStyleTableRecord>(styles.get(), u"Other")->objectId();
  // All three kinds are built on the text, so their writers add to its groups. Running each of
  // them shows that none adds a second style name of its own.
  const struct {
    const char* what;
    std::function<QeDbTextPtr()> make;
  } kinds[] = {
      {"text", [] { return QeDbText::createObject(); }},
      {"attribute", [] { return QeDbTextPtr(QeDbAttribute::createObject()); }},
      {"definition", [] { return QeDbTextPtr(QeDbAttributeDefinition::createObject()); }},
  };
  for (const auto& kind : kinds) {
    for (const QeDbObjectId& style : {standardStyle, other}) {
      SCOPED_TRACE(std::string(kind.what) + (style == other ? " in another style" : " in the first style"));
      QeDbTextPtr text = kind.make();
      db->addObject(text.get(), modelSpace->objectId());
      text->setTextString(QeString(u"x"));
      text->setTextStyle(style);
      BlkDxfFiler f;
      f.db = db.get();
      f.type = QeDbFilerType::kFile;
      f.version = 16;
      text->writeDxfR12Fields(&f);
      // Collecting every group 7 and comparing whole lists checks the count and the name together:
      // an extra or a missing name fails as surely as a wrong one.
      std::vector<QeString> names;
      for (const auto& g : f.groups)
        if (g.code == 7) names.push_back(std::get<QeString>(g.value));
      EXPECT_EQ(names, style == other ? std::vector<QeString>{qedbSymbolTableRecordName(style)}
                                      : std::vector<QeString>());
    }
  }
}

// Release 12 writes the position flat after an elevation before AC1005, the
// alignment only where a mode puts the text by it (flat before AC1005, for
// a vertical mode only after AC1006), the normal from AC1005 where not
// along z, and the vertical mode after AC1006.
TEST_F(TextTest, R12WritesEachPointAndModeInItsReleasesForm) {
  // On this normal the point (1, 2, 4) has the elevation (2 + 4) / sqrt(2), about 4.243. The
  // alignment point (7, 2, 4) gives the same, so setting it does not shift the position.
  const QeGeVector3d tilted = QeGeVector3d(0.0, 1.0, 1.0).normal();
  const struct {
    int version;
    int horizontal, vertical;
    bool tilt;
    std::vector<int> codes;  // of the points, elevation, normal and vertical mode, in order
    bool flat;
  } cases[] = {
      {QeDbVersion::kAC1004, QeDbTextMode::kRight, QeDbTextMode::kBaseline, true, {38, 10, 11}, true},
      {QeDbVersion::kAC1006, QeDbTextMode::kRight, QeDbTextMode::kBaseline, true, {10, 11, 210}, false},
      {QeDbVersion::kAC1006, QeDbTextMode::kLeft, QeDbTextMode::kTop, false, {10}, false},
      {QeDbVersion::kAC1009, QeDbTextMode::kLeft, QeDbTextMode::kTop, true, {10, 11, 210, 73}, false},
      {QeDbVersion::kAC1009, QeDbTextMode::kLeft, QeDbTextMode::kBaseline, false, {10}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " modes " << c.horizontal << "," << c.vertical);
    QeDbTextPtr text = addText(u"r12");
    if (c.tilt) text->setNormal(tilted);
    text->setPosition(QeGePoint3d(1, 2, 4));
    text->setHorizontalMode(c.horizontal);
    text->setVerticalMode(c.vertical);
    if (c.horizontal != QeDbTextMode::kLeft || c.vertical != QeDbTextMode::kBaseline)
      text->setAlignmentPoint(QeGePoint3d(7, 2, 4));
    BlkDxfFiler f;
    f.db = db.get();
    f.type = QeDbFilerType::kFile;
    f.version = c.version;
    text->writeDxfR12Fields(&f);
    std::vector<int> codes;
    for (const auto& g : f.groups) {
      // Other groups, such as height and string, are passed over, so the expected lists hold only
      // the codes this rule is about.
      if (g.code != 10 && g.code != 11 && g.code != 38 && g.code != 210 && g.code != 73) continue;
      codes.push_back(g.code);
      // The variant in each group shows which form was written: a double for a lone x, a whole
      // point otherwise. In a whole point z is measured along the normal, so for tilted text it is
      // about 4.243 and not the world z of 4.
      if (g.code == 10 || g.code == 11) {
        // Flat: the x and y groups alone.
        ASSERT_EQ(std::holds_alternative<double>(g.value), c.flat) << g.code;
        if (!c.flat) {
          EXPECT_EQ(std::get<QeGePoint3d>(g.value).z, text->elevation()) << g.code;
        }
      } else if (g.code == 38) {
        EXPECT_EQ(std::get<double>(g.value), text->elevation());
      } else if (g.code == 73) {
        EXPECT_EQ(std::get<std::int64_t>(g.value), c.vertical);
      }
    }
    EXPECT_EQ(codes, c.codes);
    // Guards the test itself: with an elevation of 0, a lost z would look the same as a right one.
    EXPECT_NE(text->elevation(), 0.0);
  }
}

// ---------------------------------------------------------------------------
// Round trip of strike-through codes

TEST_F(TextTest, StrikeThroughSurvivesAnOlderFile) {
  // In "%%%K" the first three signs make an escaped percent sign, so the K after them is plain
  // text and stays. Only the "%%K" between A and B is a strike-through code and is taken out for
  // the older file.
  QeDbTextPtr text = addText(u"A%%KB 100%%%K");
  text->impl()->saveRoundTripData(text.get(), 0, QeDbVersion::kAC1024);
  EXPECT_EQ(text->textString(), QeString(u"AB 100%%%K"));
  text->impl()->restoreRoundTripData(text.get(), 0, QeDbVersion::kAC1024);
  EXPECT_EQ(text->textString(), QeString(u"A%%KB 100%%%K"));
}

TEST_F(TextTest, StrikeThroughIsDroppedWhenTheTextChanged) {
  QeDbTextPtr text = addText(u"A%%KB");
  text->impl()->saveRoundTripData(text.get(), 0, QeDbVersion::kAC1024);
  // The string no longer matches what the save left behind, so the stored codes belong to another
  // text. Putting them back would overwrite the newer content.
  text->setTextString(QeString(u"changed"));
  text->impl()->restoreRoundTripData(text.get(), 0, QeDbVersion::kAC1024);
  EXPECT_EQ(text->textString(), QeString(u"changed"));
}

// A record another writer left: any chain goes once read, with the objects
// of the record its 340 groups name; the checksum of a file up to R2004 is
// taken over the 8-bit text the file held.
TEST_F(TextTest, TheStrikeThroughRecordIsReadAsTheFileVersionWroteIt) {
  setDrawingCodePage(30);
  const QeString full(u"caf\u00E9%%K!");
  const QeString stripped(u"caf\u00E9!");
  const double narrowSum = WeightedCharSum(QeAnsiString(stripped, 30));
  const double wideSum = WeightedCharSum(stripped);
  // The cases that expect a mismatch would prove nothing if both sums were the same.
  ASSERT_NE(narrowSum, wideSum);
  // The limit lies between AC1018 and AC1021. The same record is restored or not by the version
  // alone: the 8-bit sum fits for R2000 and fails for R2007, and the wide sum does the reverse.
  const struct {
    const char* name;
    int version;
    double checksum;
    bool withText;
    bool restored;
  } cases[] = {
      {"R2000, 8-bit sum", QeDbVersion::kAC1015, narrowSum, true, true},
      {"R2000, wide sum", QeDbVersion::kAC1015, wideSum, true, false},
      {"R2007, wide sum", QeDbVersion::kAC1021, wideSum, true, true},
      {"R2007, 8-bit sum", QeDbVersion::kAC1021, narrowSum, true, false},
      {"no unstripped text", QeDbVersion::kAC1015, narrowSum, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTextPtr text = addText(stripped.c_str());
    const QeDbObjectId otherId = addText(u"other")->objectId();
    // Opens the record under its key, creating it and the extension dictionary, which the checks
    // at the end expect to be gone again.
    QeDbXrecordPtr xrec = openXrecordAtKey(text.get(), QeString(u"ACAD_XREC_ROUNDTRIP"), true, 1);
    ASSERT_TRUE(xrec);
    QeSmartPtr<QeDbXrecord> held = QeDbXrecord::createObject();
    // The record is made the owner of this object. That is what sets it apart from the other text,
    // which is owned by model space and must survive although a 340 group names it too.
    const QeDbObjectId heldId = db->addObject(held.get(), xrec->objectId());
    // Closes the object, so that the restore is able to open and erase it.
    held.release();
    // The chain is the checksum in group 40, then the text with its codes in group 1 if the case
    // has one, then the two ids. The tail pointer moves along so that each link is added at the
    // end.
    QeResBufPtr head = QeResBuf::newDouble(40, c.checksum);
    QeResBufPtr tail = head;
    if (c.withText) {
      tail->setNext(QeResBuf::newString(1, full).get());
      tail = tail->next();
    }
    // What the record holds, and an object of the drawing it has no say over.
    tail->setNext(QeResBuf::newWithObjectId(340, heldId).get());
    tail = tail->next();
    tail->setNext(QeResBuf::newWithObjectId(340, otherId).get());
    xrec->setFromRbChain(head.get());
    xrec = QeDbXrecordPtr();
    text->impl()->restoreRoundTripData(text.get(), 0, c.version);
    EXPECT_EQ(text->textString(), c.restored ? full : stripped);
    // These checks hold for every case, restored or not: the record is used up by one read, even
    // when its checksum does not match.
    EXPECT_TRUE(heldId.isErased());
    EXPECT_FALSE(otherId.isErased());
    EXPECT_TRUE(text->extensionDictionaryId().isErasedOrNull());
  }
  // What the save leaves for such a file is what its reader takes back.
  QeDbTextPtr text = addText(full.c_str());
  text->impl()->saveRoundTripData(text.get(), 0, QeDbVersion::kAC1015);
  EXPECT_EQ(text->textString(), stripped);
  text->impl()->restoreRoundTripData(text.get(), 0, QeDbVersion::kAC1015);
  EXPECT_EQ(text->textString(), full);
}

// Up to R2004 the text of a style with a big font is in the font's code
// page, read in the drawing's: it is decoded again, losing nothing.
TEST_F(TextTest, OlderFilesReadABigFontsTextInItsCodePage) {
  // Makes a style that differs from the others only in its name and big font file. The font file
  // name is what tells the restore which code page the bytes were in.
  auto addStyle = [&](const char16_t* name, const char16_t* bigFont) {
    QeSmartPtr<QeDbTextStyleTableRecord> style = addRecord<QeDbTextStyleTableRecord>(styles.get(), name);
    qedbTextStyle(style.get())->setBigFontFileName(QeString(bigFont));
    return style->objectId();
  };
  const QeDbObjectId chinese = addStyle(u"Chinese", u"gbcbig.shx");
  const QeDbObjectId latin = addStyle(u"Latin", u"");
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // two characters in GBK
  const std::u16string asLatin = u"\u00D6\u00D0\u00CE\u00C4";
  const std::string undecodable = "a\xD6\x7F";  // a lead byte without its second byte
  // The cases change one condition at a time: kind of entity, version, font and drawing page. When
  // the drawing's page is already the font's (39), the bytes were decoded correctly at load and
  // must come through unchanged. Text with characters that page 30 lacks cannot be turned back
  // into its bytes, so it is kept as it is.
  const struct {
    const char* name;
    int kind;  // 0 text, 1 attribute, 2 attribute definition
    const std::string* bytes;  // null: the wide text below, as an application set it
    std::u16string wide;
    QeDbObjectId style;
    int version;
    int drawingPage;
    std::u16string expected;
  } cases[] = {
      {"an R2000 text", 0, &gbk, u"", chinese, QeDbVersion::kAC1015, 30, u"\u4E2D\u6587"},
      {"an R2004 attribute", 1, &gbk, u"", chinese, QeDbVersion::kAC1018, 30, u"\u4E2D\u6587"},
      {"a release 12 attribute definition", 2, &gbk, u"", chinese, QeDbVersion::kAC1009, 30, u"\u4E2D\u6587"},
      {"an R2007 text", 0, &gbk, u"", chinese, QeDbVersion::kAC1021, 30, asLatin},
      {"a style without a big font", 0, &gbk, u"", latin, QeDbVersion::kAC1015, 30, asLatin},
      {"the drawing's own code page", 1, &gbk, u"", chinese, QeDbVersion::kAC1015, 39, u"\u4E2D\u6587"},
      {"a character the drawing's page lacks", 0, nullptr, u"\u03A9\u4E2D", chinese, QeDbVersion::kAC1015, 30,
       u"\u03A9\u4E2D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setDrawingCodePage(c.drawingPage);
    QeDbTextPtr text;
    if (c.kind == 1) {
      // An attribute needs a reference to a block. The case name serves as the block name, which
      // keeps the blocks of different cases apart.
      QeDbBlockReferencePtr reference = addReference(addBlock(QeString(c.name).c_str())->objectId());
      text = addAttribute(reference.get(), u"TAG", u"");
    } else {
      text = c.kind == 0 ? QeDbText::createObject() : QeDbTextPtr(QeDbAttributeDefinition::createObject());
      qedbblock::appendEntity(modelSpace.get(), text.get());
    }
    // The fields are set directly to give the state right after a load: a style, and a string
    // decoded from raw bytes in the drawing's page.
    text->textImpl()->m_textStyle = c.style;
    text->textImpl()->m_textString =
        c.bytes ? QeString(c.bytes->data(), static_cast<int>(c.bytes->size()), c.drawingPage) : QeString(c.wide);
    EXPECT_EQ(blkErrorCode([&] { text->impl()->restoreRoundTripData(text.get(), 0, c.version); }), 0);
    EXPECT_EQ(text->textString(), QeString(c.expected));
  }
  // Bytes the font's page cannot decode stay as the escape its decoding
  // makes, as if the file had been read in that page.
  setDrawingCodePage(30);
  QeDbTextPtr text = addText(u"");
  text->textImpl()->m_textStyle = chinese;
  text->textImpl()->m_textString = QeString(undecodable.data(), static_cast<int>(undecodable.size()), 30);
  text->impl()->restoreRoundTripData(text.get(), 0, QeDbVersion::kAC1015);
  EXPECT_EQ(text->textString(), QeString(undecodable.data(), static_cast<int>(undecodable.size()), 39));
  // The comparison above would also pass if both sides dropped the bad bytes. This makes sure that
  // an escape is really present.
  EXPECT_GE(text->textString().find(u"\\M+"), 0);
}

// A file up to R2004 holds the text of a big font's style as that font's
// bytes; later files and the engine's own filers hold the text itself.
TEST_F(TextTest, OlderFilesHoldABigFontsTextInItsCodePage) {
  setDrawingCodePage(30);
  QeSmartPtr<QeDbTextStyleTableRecord> style = addRecord<QeDbTextStyleTableRecord>(styles.get(), u"Chinese");
  qedbTextStyle(style.get())->setBigFontFileName(QeString(u"gbcbig.shx"));
  const QeString chinese(u"\u4E2D\u6587");
  const std::string gbk = "\xD6\xD0\xCE\xC4";
  // The bytes are used only when three conditions meet: a file filer, a version up to R2004 and a
  // style with a big font. The last three cases each break one of them.
  const struct {
    const char* name;
    int type;
    int version;
    bool bigFont;
    bool asBytes;
  } cases[] = {
      {"R2000 file", QeDbFilerType::kFile, QeDbVersion::kAC1015, true, true},
      {"R2004 file", QeDbFilerType::kFile, QeDbVersion::kAC1018, true, true},
      {"R2007 file", QeDbFilerType::kFile, QeDbVersion::kAC1021, true, false},
      {"R2000 bag", QeDbFilerType::kBag, QeDbVersion::kAC1015, true, false},
      {"R2000 file, no big font", QeDbFilerType::kFile, QeDbVersion::kAC1015, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTextPtr text = addText(chinese.c_str());
    text->textImpl()->m_textStyle = c.bigFont ? style->objectId() : standardStyle;
    BlkDxfFiler f;
    f.db = db.get();
    f.type = c.type;
    f.version = c.version;
    text->writeDxfFields(&f);
    const auto group = std::find_if(f.groups.begin(), f.groups.end(), [](const auto& g) { return g.code == 1; });
    ASSERT_NE(group, f.groups.end());
    const QeString& filed = std::get<QeString>(group->value);
    if (c.asBytes) {
      // The filed string holds characters whose codes in the drawing's page 30 are the font's
      // bytes. Encoding it in that page, as a file writer would, gives the GBK bytes back.
      EXPECT_EQ(std::string(QeAnsiString(filed, 30).view()), gbk);
    } else {
      EXPECT_EQ(filed, chinese);
    }
    // Read back from such a file, the text is what it was.
    text->textImpl()->m_textString = QeString(QeAnsiString(filed, 30));
    text->impl()->restoreRoundTripData(text.get(), 0, c.version);
    EXPECT_EQ(text->textString(), chinese);
  }
}

// A DXF load re-aligns its texts only when the host asks for it.
TEST_F(TextTest, ADxfLoadReAlignsWhenTheHostAsks) {
  CellFontScope cells;
  QeStaticRxObject<CoreTestHost> hostObject;
  QeDbHostAppServices* host = &hostObject;
  // The database keeps a plain pointer to a host that lives only as long as this test function. It
  // is taken out again at the end, before the host goes.
  db->setAppServices(host);
  // A load argument of 1 stands for DXF and 0 for DWG. A move needs three things together: a DXF
  // load, a host that asks, and a mode that places the text by its alignment point.
  const struct {
    const char* name;
    int loadArg;
    std::uint8_t asked;
    int horizontal;
    bool moved;
  } cases[] = {
      {"DXF, asked", 1, 1, QeDbTextMode::kCenter, true},
      {"DXF, not asked", 1, 0, QeDbTextMode::kCenter, false},
      {"DWG, asked", 0, 1, QeDbTextMode::kCenter, false},
      {"left and baseline", 1, 1, QeDbTextMode::kLeft, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host->setDxfTextAdjustAlignment(c.asked);
    QeDbTextPtr text = addText(u"AB");
    // Mode and alignment point are written past the setters, as a load would leave them, and the
    // position stays at the origin. Any move can then only come from the restore.
    text->textImpl()->m_horizontalMode = static_cast<std::uint8_t>(c.horizontal);
    text->textImpl()->setRare(&QeDbTextRareData::alignment, QeGePoint2d(10, 0));
    text->textImpl()->restoreRoundTripData(text.get(), c.loadArg, QeDbVersion::kAC1015);
    EXPECT_EQ(!text->position().isEqualTo(QeGePoint3d(0, 0, 0)), c.moved);
  }
  db->setAppServices(nullptr);
}

TEST_F(TextTest, AuditRepairsHeightAndWidth) {
  QeDbTextPtr text = addText(u"x");
  text->setHeight(0.0);
  text->setWidthFactor(-1.0);
  BlkAudit audit;
  text->audit(&audit);
  EXPECT_EQ(text->height(), 2.5);
  EXPECT_EQ(text->widthFactor(), 1.0);
  // Other findings may come first, so the list is read from its end: the width finding is last and
  // the height one before it. The size is checked first because the index counts back by 2.
  ASSERT_GE(audit.values.size(), 2u);
  EXPECT_EQ(audit.values[audit.values.size() - 2], QeString(u"Height (0)"));
}

// An oblique beyond 85 degrees either way and a style that cannot show text
// (erased, or holding shapes) are reported and put right.
TEST_F(TextTest, AuditRepairsObliqueAndStyle) {
  // The new style joins the table inside the lambda, and the table closes when it returns, so the
  // next call can open it for write again.
  auto newStyle = [&](const char16_t* name, bool shapes) {
    QeSmartPtr<QeDbTextStyleTableRecord> style = QeDbTextStyleTableRecord::createObject();
    style->setName(QeString(name));
    qedbTextStyle(style.get())->setIsShapeFile(shapes);
    QeDbObjectPtr table = db->textStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    return static_cast<QeDbSymbolTable*>(table.get())->add(style.get());
  };
  const QeDbObjectId shapes = newStyle(u"Shapes", true);
  const QeDbObjectId gone = newStyle(u"Gone", false);
  const QeDbObjectId fonts = newStyle(u"Fonts", false);
  {
    QeDbObjectPtr erased = gone.openObjectOrThrow(QeDb::kForWrite);
    erased->erase(true);
  }
  const struct {
    const char* name;
    double oblique;
    QeDbObjectId style;
    const char16_t* reported;  // null: nothing to report
  } cases[] = {
      {"oblique 86", 1.5, fonts, u"ObliqueAngle (85.9437)"},
      {"oblique -86", -1.5, fonts, u"ObliqueAngle (-85.9437)"},
      {"oblique 80", 1.4, fonts, nullptr},
      {"shape style", 0.0, shapes, u"TextStyle"},
      {"erased style", 0.0, gone, u"TextStyle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTextPtr text = addText(u"x");
    // setOblique would refuse 1.5 with an error, so the bad slant is put in directly, as a damaged
    // file would bring it.
    text->textImpl()->setRare(&QeDbTextRareData::oblique, c.oblique);
    text->textImpl()->m_textStyle = c.style;
    BlkAudit audit;
    text->audit(&audit);
    // The text's own findings (the entity's come first).
    std::vector<QeString> own;
    for (const QeString& v : audit.values)
      if (v.left(12) == QeString(u"ObliqueAngle") || v.left(9) == QeString(u"TextStyle")) own.push_back(v);
    if (!c.reported) {
      EXPECT_TRUE(own.empty());
      EXPECT_EQ(text->oblique(), c.oblique);
      continue;
    }
    ASSERT_EQ(own.size(), 1u);
    // Only the beginning is compared, so the expected text can leave out whatever the report adds
    // after it.
    EXPECT_EQ(own[0].left(QeString(c.reported).length()), QeString(c.reported));
    EXPECT_EQ(text->oblique(), 0.0);
    // The test does not fix which style takes over. It only requires that the text no longer
    // refers to either of the two that cannot show it.
    EXPECT_NE(text->textImpl()->m_textStyle, shapes);
    EXPECT_NE(text->textImpl()->m_textStyle, gone);
  }
}

// A style changed after the text was aligned moves the text at its next
// world draw, once, and the move does not count as a change of the text;
// left-baseline text has nothing to follow.
TEST_F(TextTest, ChangedStyleRealignsAtTheNextWorldDraw) {
  CellFontScope cells;
  const struct {
    int horizontal;
    double before, after;
  } cases[] = {{QeDbTextMode::kRight, 8.0, 10.0}, {QeDbTextMode::kLeft, 3.0, 3.0}};
  // Turned vertical, right-aligned text stands below its alignment point.
  bool vertical = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.horizontal);
    QeDbTextPtr text = addText(u"AB");
    text->setTextStyle(standardStyle);
    text->setHorizontalMode(c.horizontal);
    text->setPosition(QeGePoint3d(3, 0, 0));
    text->setAlignmentPoint(QeGePoint3d(10, 0, 0));
    text->adjustAlignment(db.get());
    ASSERT_NEAR(text->position().x, c.before, 1e-12);
    BlkWorldRecorder first;
    first.db = db.get();
    // Draws once under the unchanged style, so the draws after the change start from a text that
    // is up to date with it.
    text->drawWorld(&first);
    {
      // Flipping the setting makes a real change in each round. Setting it to true twice would
      // leave the second round with the style it already had.
      vertical = !vertical;
      QeDbObjectPtr style = standardStyle.openObjectOrThrow(QeDb::kForWrite);
      qedbTextStyle(style.get())->setVertical(vertical);
    }
    text->setGraphicsModified(true);
    // The second draw must leave the text where the first put it; aligning relative to the moved
    // position would show up here as a drift.
    for (int draw = 0; draw < 2; ++draw) {
      BlkWorldRecorder again;
      again.db = db.get();
      text->drawWorld(&again);
      EXPECT_NEAR(text->position().x, c.after, 1e-12);
    }
    // The flag was set by hand before the draws. Aligning the right-aligned text leaves it
    // cleared, while the left-aligned text is not aligned at all, so its flag stays as it was set.
    EXPECT_EQ(text->isGraphicsModified(), c.horizontal == QeDbTextMode::kLeft);
  }
}
