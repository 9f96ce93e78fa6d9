// Arc-aligned text: characters placed along the arc for each alignment
// (the recorder measures every character as a cell of the text height), the
// binding to an arc that it follows until the arc is erased, and its
// filing.

#include "tests/database/text/MTextTestSupport.h"

#include "database/core/QeDbFieldWalk.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbText.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "kernel/QeAnsiString.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/text/QeDbArcAlignedText.h"
#include "geometry/QeGeScale3d.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"

#include <cmath>
#include <numbers>

namespace
{
// Draws arc-aligned text into a recorder and compares each character's position and direction with
// angles worked out from the geometry, then checks binding to an arc, transforms, filing and
// saving for older releases. The fixture's add() sets up the standard text on a half circle,
// drawn() returns the recorded calls, and addArc() supplies an arc to bind to. NarrowTextFiler
// replaces the string handling of the DWG filer for the code page test. Several tests write fields
// straight on the implementation object to reach states without going through the setters.
constexpr double kPi = std::numbers::pi;

class ArcAlignedTextTest : public MTextTest
{
protected:
  // The common starting point is height 1 on the upper half circle of radius 10 about the origin.
  // With the recorder's cells this makes each character 1 wide, which kD and kStep rely on; a test
  // that changes the height or radius needs its own distance and step.
  QeDbArcAlignedTextPtr add(const char16_t* text, int alignment)
  {
    QeDbArcAlignedTextPtr t = QeDbArcAlignedText::createObject();
    EXPECT_TRUE(t);
    db->addObject(t.get());
    t->setTextString(QeString(text));
    t->setTextSize(1.0);
    t->setAlignment(alignment);
    t->setArcGeometry(QeGePoint3d(0, 0, 0), 10.0, 0.0, kPi, QeGeVector3d(0, 0, 1));
    return t;
  }

  // The calls are returned by value, so they outlive the text and can be compared with a later
  // drawing. drawWorldImpl has to return true even when it draws nothing, as with an empty string.
  static std::vector<BlkTextCall> drawn(const QeDbArcAlignedText* t)
  {
    BlkWorldRecorder draw;
    EXPECT_TRUE(t->drawWorldImpl(&draw));
    return draw.texts;
  }

  // The result lies between -pi and pi, so expected angles must stay in that range; the arcs here
  // run from 0 to pi.
  static double angleOf(const QeGePoint3d& p, const QeGePoint3d& centre)
  {
    return std::atan2(p.y - centre.y, p.x - centre.x);
  }

  // Only the id leaves this method. The smart pointer goes out of scope here, and callers open the
  // arc again by its id.
  QeDbObjectId addArc(const QeGePoint3d& centre, double radius)
  {
    QeSmartPtr<QeDbArc> arc = QeDbArc::createObject();
    db->addObject(arc.get());
    arc->setCenter(centre);
    arc->setRadius(radius);
    arc->setStartAngle(0.0);
    arc->setEndAngle(kPi);
    return arc->objectId();
  }
};

// A drawing file before 2007: texts as 8-bit bytes, read back as the
// readers of such files keep them (in the drawing's code page).
class NarrowTextFiler : public MTextDwgFiler
{
public:
  // Has to be set before writing and stay the same for reading, since both directions convert with
  // it.
  int page = 0;
  // The count written first is in bytes of the narrowed text, not in characters: a character that
  // takes two bytes counts twice. rdString sizes its buffer from it.
  void wrString(const QeString& v) override
  {
    const QeAnsiString narrow(v, page);
    put<std::int32_t>(narrow.length());
    wrBytes(narrow.c_str(), static_cast<std::uint32_t>(narrow.length()));
  }
  // Mirrors wrString step by step: the four-byte count, then that many bytes, widened in the same
  // page. A change to one needs the same change in the other, or each later field is read from the
  // wrong place.
  QeString rdString() override
  {
    std::string bytes(static_cast<size_t>(get<std::int32_t>()), '\0');
    rdBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return QeString(bytes.data(), static_cast<int>(bytes.size()), page);
  }
};

// Cells one unit wide on a baseline of radius 10: every character starts
// at the distance d of a chord one unit long and turns by its angle.
const double kD = std::sqrt(0.25 + 100.0);
// The middle of the chord touches the circle of radius 10, so half a chord and the radius form a
// right triangle: kD = sqrt(0.25 + 100), about 10.0125, and the chord spans 2 * asin(0.5 / kD),
// about 0.0999 radians.
const double kStep = 2.0 * std::asin(1.0 / (2.0 * kD));
} // namespace

// The text is never added to a database, so these values come from its creation alone.
TEST_F(ArcAlignedTextTest, NewTextHasItsDefaults)
{
  QeDbArcAlignedTextPtr t = QeDbArcAlignedText::createObject();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->textSize(), 0.2);
  EXPECT_EQ(t->alignment(), 1);
  EXPECT_TRUE(t->normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(QeString(QeDbArcAlignedText::desc()->dxfClassName()).toUtf8(), "ARCALIGNEDTEXT");
  EXPECT_EQ(QeDbArcAlignedText::desc()->className().toUtf8(), "AcDbArcAlignedText");
}

TEST_F(ArcAlignedTextTest, CharactersStandOnTheArcAtTheAnglesOfTheirAlignment)
{
  // Clockwise text reads from the higher angle down.
  const double U = 3.0 * kStep;
  // Three characters leave two gaps. The last one starts at kPi - 2 * t = kStep, so its own chord
  // ends exactly at angle 0; t is about 1.521 here.
  const double t = (kPi - kStep) / 2.0;
  struct Case
  {
    // With U the angle of all three cells, 4 centres the text from pi/2 + U/2 down to pi/2 - U/2,
    // 2 starts it at the end angle pi, and 3 starts it at U so that it ends at 0.
    int alignment;
    double first, second, third;
  } cases[] = {
      {4, kPi / 2 + U / 2, kPi / 2 + U / 2 - kStep, kPi / 2 + U / 2 - 2 * kStep},
      {2, kPi, kPi - kStep, kPi - 2 * kStep},
      {3, U, U - kStep, U - 2 * kStep},
      // Fit spreads the characters over the whole arc.
      {1, kPi, kPi - t, kPi - 2 * t},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.alignment);
    QeDbArcAlignedTextPtr text = add(u"ABC", c.alignment);
    const std::vector<BlkTextCall> calls = drawn(text.get());
    ASSERT_EQ(calls.size(), 3u);
    const double expected[] = {c.first, c.second, c.third};
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(calls[i].position.distanceTo(QeGePoint3d(0, 0, 0)), kD, 1e-9);
      EXPECT_NEAR(angleOf(calls[i].position, QeGePoint3d(0, 0, 0)), expected[i], 1e-9);
      // The baseline runs clockwise, as a chord of the character's width.
      const QeGeVector3d tangent(std::sin(expected[i]), -std::cos(expected[i]), 0.0);
      // The direction follows the chord, which turns half a step, about 0.05 radians, away from
      // the tangent at its start. For unit vectors the dot product is then about 0.9988, so a test
      // for exactly 1 would fail, while a reversed baseline would give a negative value.
      EXPECT_GT(calls[i].direction.dotProduct(tangent), 0.99);
    }
    EXPECT_EQ(calls[0].text, QeString(u"A"));
  }
}

TEST_F(ArcAlignedTextTest, NothingIsDrawnFromTheCentreAndSpacingNeverGivesNoNumber)
{
  // Inside an arc smaller than the text: the baseline would be at or below
  // the centre.
  QeDbArcAlignedTextPtr inside = add(u"AB", 2);
  inside->setArcGeometry(QeGePoint3d(0, 0, 0), 0.5, 0.0, kPi, QeGeVector3d(0, 0, 1));
  // The field is set directly, so changed() follows before the text is drawn, as in the spacing
  // case below.
  inside->arcTextImpl()->m_side = 2;
  inside->arcTextImpl()->changed();
  EXPECT_TRUE(drawn(inside.get()).empty());
  QeDbArcAlignedTextPtr empty = add(u"", 4);
  EXPECT_TRUE(drawn(empty.get()).empty());
  EXPECT_TRUE(empty->characters().empty());

  // A spacing wider than the circle: positions stay numbers.
  QeDbArcAlignedTextPtr spaced = add(u"ABC", 2);
  // A step of 1000 on a radius near 10 would ask for the arcsine of about 50, far outside its
  // range of -1 to 1, and an unchecked result would be NaN.
  spaced->arcTextImpl()->m_charSpacing = 1000.0;
  spaced->arcTextImpl()->changed();
  for (const BlkTextCall& call : drawn(spaced.get()))
  {
    EXPECT_TRUE(std::isfinite(call.position.x) && std::isfinite(call.position.y));
    EXPECT_TRUE(std::isfinite(call.direction.x) && std::isfinite(call.direction.y));
  }
}

TEST_F(ArcAlignedTextTest, BoundTextFollowsItsArcAndKeepsTheLastGeometryWhenItGoes)
{
  qedbCurvesInitClasses();
  const QeDbObjectId arcId = addArc(QeGePoint3d(0, 0, 0), 10.0);
  QeDbArcAlignedTextPtr text = add(u"ABC", 4);
  // Radius 1 differs from the arc's 10 on purpose: the radius of 10 checked after setArc can then
  // come only from the arc.
  text->setArcGeometry(QeGePoint3d(), 1.0, 0.0, 1.0, QeGeVector3d(0, 0, 1));
  text->setArc(arcId);
  EXPECT_NEAR(text->radius(), 10.0, 1e-12);
  // Taken before the release, since the pointer is empty afterwards; the text is opened again by
  // this id further down.
  const QeDbObjectId textId = text->objectId();
  text.release();
  {
    QeDbObjectPtr arc = arcId.openObjectOrThrow(QeDb::kForRead);
    EXPECT_TRUE(arc->hasPersistentReactor(textId));
  }

  // Moved and grown: the characters stand on the new arc at its angles.
  {
    // The inner block ends the arc's write access before the text is opened, so the change is
    // complete by the time the follower is examined.
    QeDbObjectPtr object = arcId.openObjectOrThrow(QeDb::kForWrite);
    QeDbArc* arc = QeDbArc::cast(object.get()).get();
    arc->setCenter(QeGePoint3d(5, 5, 0));
    arc->setRadius(20.0);
  }
  QeDbObjectPtr object = textId.openObjectOrThrow(QeDb::kForRead);
  auto* follower = QeDbArcAlignedText::cast(object.get()).get();
  EXPECT_TRUE(follower->center().isEqualTo(QeGePoint3d(5, 5, 0)));
  // The same triangle as for kD with radius 20: d is about 20.006 and the step about 0.05, half of
  // what it was, because the characters keep their width of 1. Centred, they start 1.5, 0.5 and
  // -0.5 steps from pi/2.
  const double d = std::sqrt(0.25 + 400.0);
  const double step = 2.0 * std::asin(1.0 / (2.0 * d));
  std::vector<BlkTextCall> calls = drawn(follower);
  ASSERT_EQ(calls.size(), 3u);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(calls[i].position.distanceTo(QeGePoint3d(5, 5, 0)), d, 1e-9);
    EXPECT_NEAR(angleOf(calls[i].position, QeGePoint3d(5, 5, 0)), kPi / 2 + 1.5 * step - i * step, 1e-9);
  }
  // The text is not held open while the arc is erased. The raw pointer follower belongs to this
  // opening, so it is fetched again after the text is reopened.
  object.release();

  // Erased: the text lets go and keeps drawing where it was.
  {
    QeDbObjectPtr arc = arcId.openObjectOrThrow(QeDb::kForWrite);
    arc->erase();
  }
  object = textId.openObjectOrThrow(QeDb::kForRead);
  follower = QeDbArcAlignedText::cast(object.get()).get();
  EXPECT_TRUE(follower->arcId().isNull());
  EXPECT_NEAR(follower->radius(), 20.0, 1e-12);
  const std::vector<BlkTextCall> after = drawn(follower);
  // Has to stop the test on a mismatch, because the loop indexes calls with positions of after.
  ASSERT_EQ(after.size(), calls.size());
  for (size_t i = 0; i < after.size(); ++i)
    EXPECT_TRUE(after[i].position.isEqualTo(calls[i].position));
}

TEST_F(ArcAlignedTextTest, OnlyAnArcCanBeFollowedAndTransformsMustBeUniform)
{
  qedbCurvesInitClasses();
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  db->addObject(line.get());
  const QeDbObjectId lineId = line->objectId();
  line.release();
  QeDbArcAlignedTextPtr text = add(u"A", 4);
  // setArc reports the wrong class by throwing, whereas transformBy below returns its error. The
  // refused call must leave the text unbound, which the null id shows.
  EXPECT_EQ(errorOf([&] { text->setArc(lineId); }), eQeNotThatKindOfClass);
  EXPECT_TRUE(text->arcId().isNull());

  EXPECT_EQ(text->transformBy(QeGeMatrix3d::scaling(QeGeScale3d(2, 1, 1))), eQeCannotScaleNonUniformly);
  // The product scales first and moves second: the centre stays at the origin under the scaling
  // and then lands on (1,2,0), and the radius goes from 10 to 20. In the other order the centre
  // would be (2,4,0). The radius also shows that the refused transform before it changed nothing.
  ASSERT_EQ(text->transformBy(QeGeMatrix3d::translation(QeGeVector3d(1, 2, 0)) * QeGeMatrix3d::scaling(2.0)), 0);
  EXPECT_TRUE(text->center().isEqualTo(QeGePoint3d(1, 2, 0)));
  EXPECT_NEAR(text->radius(), 20.0, 1e-12);
  // The height keeps its value although the radius doubles.
  EXPECT_EQ(text->textSize(), 1.0);
}

TEST_F(ArcAlignedTextTest, FilingKeepsEveryField)
{
  qedbCurvesInitClasses();
  const QeDbObjectId arcId = addArc(QeGePoint3d(1, 2, 3), 4.0);
  QeDbArcAlignedTextPtr t = add(u"Arc text", 3);
  QeDbArcAlignedTextImpl* a = t->arcTextImpl();
  a->m_height = 2.5;
  a->m_widthFactor = 0.8;
  a->m_charSpacing = 0.125;
  a->m_textStyle = notes;
  a->m_fontName = QeString(u"romans.shx");
  a->m_bigFontName = QeString(u"bigfont.shx");
  a->m_fontType = 1;
  // Three different values, so a field list that swapped two of the offsets would fail the
  // comparison.
  a->m_offset = 0.5, a->m_rightOffset = 0.25, a->m_leftOffset = 0.75;
  a->m_center = QeGePoint3d(1, 2, 3);
  a->m_radius = 4.0;
  a->m_startAngle = 0.5, a->m_endAngle = 2.5;
  a->m_textColor.setPaletteIndex(3);
  a->m_charSet = 128, a->m_pitchAndFamily = 34, a->m_bold = 1, a->m_italic = 1, a->m_underline = 1;
  a->m_reversed = 1, a->m_flag280 = 1, a->m_side = 2, a->m_direction = 2;
  // Assigned directly instead of through setArc. The arc runs from 0 to pi while the fields hold
  // 0.5 and 2.5, so the angles read back must be the filed ones and not those of the arc.
  a->m_arc = arcId;

  MTextDwgFiler dwg;
  dwg.db = db.get();
  qedbFieldsWriteDwg(QeDbArcAlignedText::dwgFieldList(), t.get(), &dwg);
  QeDbArcAlignedTextPtr fromDwg = QeDbArcAlignedText::createObject();
  db->addObject(fromDwg.get());
  dwg.rewind();
  qedbFieldsReadDwg(QeDbArcAlignedText::dwgFieldList(), fromDwg.get(), &dwg);
  // The reading list must use up exactly what the writing list produced. Bytes left over mean that
  // the two disagree about some field.
  EXPECT_EQ(dwg.bytesRemaining(), 0);

  TablesDxfFiler dxf;
  dxf.db = db.get();
  qedbFieldsWriteDxf(QeDbArcAlignedText::dxfFieldList(), t.get(), &dxf);
  QeDbArcAlignedTextPtr fromDxf = QeDbArcAlignedText::createObject();
  db->addObject(fromDxf.get());
  dxf.pos = 0;
  qedbFieldsReadDxf(QeDbArcAlignedText::dxfFieldList(), fromDxf.get(), &dxf);

  for (QeDbArcAlignedText* back : {fromDwg.get(), fromDxf.get()})
  {
    const QeDbArcAlignedTextImpl* b = back->arcTextImpl();
    EXPECT_EQ(b->m_text, a->m_text);
    EXPECT_EQ(b->m_height, 2.5);
    EXPECT_EQ(b->m_widthFactor, 0.8);
    EXPECT_EQ(b->m_charSpacing, 0.125);
    EXPECT_EQ(b->m_textStyle, notes);
    EXPECT_EQ(b->m_fontName, a->m_fontName);
    EXPECT_EQ(b->m_bigFontName, a->m_bigFontName);
    EXPECT_EQ(b->m_fontType, 1);
    EXPECT_EQ(b->m_offset, 0.5);
    EXPECT_EQ(b->m_rightOffset, 0.25);
    EXPECT_EQ(b->m_leftOffset, 0.75);
    EXPECT_TRUE(b->m_center.isEqualTo(a->m_center));
    EXPECT_EQ(b->m_radius, 4.0);
    // The angles are compared with a small tolerance, while the other numbers must come back
    // exactly.
    EXPECT_NEAR(b->m_startAngle, 0.5, 1e-12);
    EXPECT_NEAR(b->m_endAngle, 2.5, 1e-12);
    EXPECT_EQ(b->m_textColor.paletteIndex(), 3);
    EXPECT_EQ(b->m_charSet, 128);
    EXPECT_EQ(b->m_pitchAndFamily, 34);
    // Each of the five flags was set to 1, so the sum is 5; one flag lost as 0 would give 4.
    EXPECT_EQ(b->m_bold + b->m_italic + b->m_underline + b->m_reversed + b->m_flag280, 5);
    EXPECT_EQ(b->m_side, 2);
    EXPECT_EQ(b->m_direction, 2);
    EXPECT_EQ(b->m_arc, arcId);
  }
}

// Files before 2007 hold the text in 8 bits: in the big font's code page
// when one is named, and it comes back whole from such a file. Later files
// and other filers keep it wide.
TEST_F(ArcAlignedTextTest, OlderFilesHoldTheTextInTheBigFontsCodePage)
{
  const QeString wide(u"<\u4E2D\u6587>");
  // The same text in 8 bits: each of the two Chinese characters takes two bytes and each bracket
  // one, so four characters become six bytes. The closing bracket is no hex digit and therefore
  // ends the last escape.
  const std::string gb = "<\xD6\xD0\xCE\xC4>";
  QeDbArcAlignedTextPtr t = add(wide.c_str(), 2);
  t->arcTextImpl()->m_bigFontName = QeString(u"gbcbig.shx");
  t->arcTextImpl()->m_fontType = 1;
  // This is the drawing's page, which the filer converts with. For old files the text has to be
  // handed over as a string that, narrowed in this page, yields the big font's bytes.
  const int page = qedbMTextCodePage(db.get());
  struct Case
  {
    // The last row has the version of the first and differs only in filer type, so it shows that
    // an old version alone does not make the text narrow.
    int version, type;
    bool narrow;
  } cases[] = {{25, QeDbFilerType::kFile, true}, {21, QeDbFilerType::kFile, true},
               {27, QeDbFilerType::kFile, false}, {25, QeDbFilerType::kCopy, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.version * 10 + c.type);
    NarrowTextFiler dwg;
    dwg.db = db.get();
    dwg.page = page;
    dwg.version = c.version;
    dwg.type = c.type;
    qedbFieldsWriteDwg(QeDbArcAlignedText::dwgFieldList(), t.get(), &dwg);
    const std::string bytes(dwg.bytes.begin(), dwg.bytes.end());
    // Searched for anywhere in the stream, as the other fields' bytes lie around the text.
    EXPECT_EQ(bytes.find(gb) != std::string::npos, c.narrow);
    QeDbArcAlignedTextPtr back = QeDbArcAlignedText::createObject();
    db->addObject(back.get());
    dwg.rewind();
    qedbFieldsReadDwg(QeDbArcAlignedText::dwgFieldList(), back.get(), &dwg);
    // Only what was written narrow is widened again.
    if (c.narrow)
    {
      EXPECT_EQ(back->textString(), wide);
    }
  }

  // DXF group 1 alike; the big font (group 3) comes after the text.
  for (int version : {23, 27})
  {
    TablesDxfFiler dxf;
    dxf.db = db.get();
    dxf.version = version;
    qedbFieldsWriteDxf(QeDbArcAlignedText::dxfFieldList(), t.get(), &dxf);
    int at = -1;
    // Stops at the first group 1 and keeps its index; at stays -1 when there is none, which the
    // assertion catches before the index is used.
    for (size_t i = 0; i < dxf.groups.size() && at < 0; ++i)
      if (dxf.groups[i].code == 1)
        at = int(i);
    ASSERT_GE(at, 0);
    const QeAnsiString narrow(dxf.textAt(size_t(at)), page);
    EXPECT_EQ(std::string(narrow.c_str()) == gb, version < 27) << version;
    QeDbArcAlignedTextPtr back = QeDbArcAlignedText::createObject();
    db->addObject(back.get());
    dxf.pos = 0;
    // Goes through readDxfFields rather than the bare field list of the filing test. The text
    // arrives before the font that decides its page, so it can be widened only once that font is
    // known.
    ASSERT_EQ(back->readDxfFields(&dxf), 0);
    EXPECT_EQ(back->textString(), wide) << version;
  }
}

// A style name the table does not hold keeps the style the text had and is
// reported to the audit.
TEST_F(ArcAlignedTextTest, UnknownStyleNameKeepsTheStyleAndIsReported)
{
  // One pass starts with a style set and one with a null id, since keeping the style must also
  // hold when there is none.
  for (bool styled : {true, false})
  {
    SCOPED_TRACE(styled);
    QeDbArcAlignedTextPtr t = add(u"AB", 2);
    if (styled)
      t->arcTextImpl()->m_textStyle = notes;
    RecordingAudit audit;
    TablesDxfFiler dxf;
    dxf.db = db.get();
    dxf.audit = &audit;
    // A minimal hand-made record: the subclass marker, then group 7 with the unknown style name.
    dxf.add(100, u"AcDbArcAlignedText");
    dxf.add(7, u"Missing");
    dxf.pos = 0;
    qedbFieldsReadDxf(QeDbArcAlignedText::dxfFieldList(), t.get(), &dxf);
    EXPECT_EQ(t->arcTextImpl()->m_textStyle, styled ? notes : QeDbObjectId());
    ASSERT_EQ(audit.reports.size(), 1u);
    EXPECT_EQ(audit.reports[0].value, QeString(u"TextStyle (Missing)"));
    EXPECT_EQ(audit.reports[0].validation, QeString(u"Invalid"));
    // For a text without a style the report names Standard, although the field itself stays null.
    EXPECT_EQ(audit.reports[0].defaultValue, QeString(styled ? u"Notes" : u"Standard"));
  }
}

// Release 14 and older know no arc text: saving for them puts a block
// reference to an anonymous block of the drawn characters in its place.
// Release 2000 keeps it.
TEST_F(ArcAlignedTextTest, SavedForRelease14ItBecomesABlockOfItsCharacters)
{
  qedbBlocksInitClasses();
  qedbBlockReferenceInitClasses();
  for (int version : {21, 23})
  {
    SCOPED_TRACE(version);
    QeSmartPtr<QeDbBlockTableRecord> owner = QeDbBlockTableRecord::createObject();
    // Both passes add their block to the same table, so each needs its own name.
    owner->setName(QeString(version == 21 ? u"Plan14" : u"Plan2000"));
    blocks->add(owner.get());
    // Built without add(), because here the text has to enter the database as an entity of the
    // owner block.
    QeDbArcAlignedTextPtr t = QeDbArcAlignedText::createObject();
    t->setTextString(QeString(u"ABC"));
    t->setTextSize(1.0);
    t->setAlignment(2);
    t->setArcGeometry(QeGePoint3d(0, 0, 0), 10.0, 0.0, kPi, QeGeVector3d(0, 0, 1));
    const QeDbObjectId id = qedbblock::appendEntity(owner.get(), t.get());
    ASSERT_FALSE(id.isNull());
    t->arcTextImpl()->saveRoundTripData(t.get(), 0, version);
    t.release();
    // The id taken before saving is opened again. For version 21 it now leads to the block
    // reference, so whatever refers to the text by id finds the replacement.
    QeDbObjectPtr now = id.openObjectOrThrow(QeDb::kForRead);
    auto* reference = dynamic_cast<QeDbBlockReference*>(now.get());
    if (version > 21)
    {
      EXPECT_TRUE(dynamic_cast<QeDbArcAlignedText*>(now.get()));
      continue;
    }
    ASSERT_NE(reference, nullptr);
    QeDbObjectPtr record = reference->blockTableRecordId().openObjectOrThrow(QeDb::kForRead);
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(record.get());
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(qedbblock::isAnonymous(block));
    std::vector<QeString> texts;
    // Entities that are not texts fail the cast and are skipped. The order counts: the characters
    // must come out of the block as A, B, C.
    for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(block); !e->done(); e->step())
      if (auto text = QeSmartPtr<QeDbText>::cast(e->entity().get()))
        texts.push_back(text->textString());
    EXPECT_EQ(texts, (std::vector<QeString>{QeString(u"A"), QeString(u"B"), QeString(u"C")}));
  }
}
