/*
 * Exercises multiline text objects directly, without a file: defaults, setters, audit, transforms
 * and the layout helpers. Public setters refuse bad values with an error whose code errorOf
 * returns, so tests that need an invalid state write it through mtextImpl() and then call the
 * getter or audit that must cope with it. Texts from createObject belong to no database, while
 * those from addMText do, which matters wherever a style or a drawing setting is looked up.
 */
#include "tests/database/text/MTextTestSupport.h"

#include "database/text/QeDbMTextData.h"
#include "database/text/QeMTextHelpers.h"
#include "geometry/QeGeScale3d.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

TEST_F(MTextTest, NewObjectHasTheDefaults) {
  QeDbMTextPtr m = QeDbMText::createObject();
  EXPECT_EQ(m->classDescriptor()->className(), QeString(u"AcDbMText"));
  EXPECT_EQ(m->classDescriptor()->dxfClassName(), QeString(u"MTEXT"));
  EXPECT_EQ(m->classDescriptor()->applicationName(), QeString(u"ObjectDBX Classes"));
  EXPECT_EQ(m->classDescriptor()->classVersion(), 19);
  // In binary 0x83 is 1000 0011, so its low four bits give the 3 that drawing sees.
  EXPECT_EQ(m->classDescriptor()->userFlags(), 0x83);
  // Drawing sees the low four bits of the class flags.
  EXPECT_EQ(m->drawableFlags(), 3u);
  EXPECT_EQ(m->textHeight(), 0.0);
  EXPECT_EQ(m->lineSpacingFactor(), 1.0);
  EXPECT_EQ(m->lineSpacingStyle(), 1);
  EXPECT_EQ(m->attachment(), 1);
  EXPECT_EQ(m->flowDirection(), 1);
  EXPECT_EQ(m->backgroundScaleFactor(), 1.5);
  EXPECT_TRUE(m->backgroundFillColor().isNone());
  EXPECT_EQ(m->columnType(), 0);
  EXPECT_TRUE(m->direction().isEqualTo(QeGeVector3d(1, 0, 0)));
  EXPECT_TRUE(m->normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(m->contents().isEmpty());
}

TEST_F(MTextTest, NullStyleBecomesTheFirstStyleOfTheDatabase) {
  QeDbMTextPtr m = addMText();
  // No style was set, and the getter still returns a usable one.
  EXPECT_EQ(m->textStyle(), standard);
  m->setTextStyle(notes);
  EXPECT_EQ(m->textStyle(), notes);
}

TEST_F(MTextTest, ModesFollowTheAttachment) {
  struct Case {
    int attachment, horizontal, vertical;
  };
  // Attachments 1 to 9 run row by row from the top left. Horizontal is (a - 1) % 3 and vertical is
  // 3 - (a - 1) / 3, so 6 gives 2 and 2. The values 0 and 10 are treated like 1.
  const Case cases[] = {{1, 0, 3}, {2, 1, 3}, {3, 2, 3}, {4, 0, 2}, {5, 1, 2},
                        {6, 2, 2}, {7, 0, 1}, {8, 1, 1}, {9, 2, 1}, {0, 0, 3}, {10, 0, 3}};
  for (const Case& c : cases) {
    QeDbMTextPtr m = QeDbMText::createObject();
    // Written past the setter, which refuses 0 and 10.
    m->mtextImpl()->attachment = static_cast<std::uint8_t>(c.attachment);
    EXPECT_EQ(m->horizontalMode(), c.horizontal) << c.attachment;
    EXPECT_EQ(m->verticalMode(), c.vertical) << c.attachment;
  }
}

TEST_F(MTextTest, BackgroundSetters) {
  QeDbMTextPtr m = QeDbMText::createObject();
  // Turning the fill on sets bits 1 and 2 together, and the colour then reads as 200, 200, 200.
  // Turning it off clears bit 1 and leaves 2.
  m->setBackgroundFill(true);
  EXPECT_EQ(m->mtextImpl()->m_backgroundFlags, 3);
  EXPECT_EQ(m->backgroundFillColor().red(), 200);
  EXPECT_EQ(m->backgroundFillColor().green(), 200);
  EXPECT_EQ(m->backgroundFillColor().blue(), 200);
  m->setBackgroundFill(false);
  EXPECT_EQ(m->mtextImpl()->m_backgroundFlags, 2);

  QeCmColor red;
  red.setRgb(255, 0, 0);
  m->setBackgroundFillColor(red);
  EXPECT_EQ(m->mtextImpl()->m_backgroundFlags, 1);
  // A colour of none means the background colour, so both bits are set, whereas a real colour
  // leaves bit 1 alone.
  m->setBackgroundFillColor(QeCmColor(QeCm::kNone));
  EXPECT_EQ(m->mtextImpl()->m_backgroundFlags, 3);
  // Dropping the background colour clears bit 2 and keeps the fill on.
  m->setUseBackgroundColor(false);
  EXPECT_FALSE(m->useBackgroundColorOn());
  EXPECT_TRUE(m->backgroundFillOn());

  // The order matters at the end of the list: -1.25 is the last value accepted, and the next loop
  // expects it to survive the refusals.
  for (double accepted : {1.0, 5.0, -2.5, -1.1, -2.2, -1.25}) {
    EXPECT_EQ(errorOf([&] { m->setBackgroundScaleFactor(accepted); }), 0) << accepted;
    EXPECT_EQ(m->backgroundScaleFactor(), accepted);
  }
  for (double refused : {0.99, 5.01, -1.0}) {
    EXPECT_EQ(errorOf([&] { m->setBackgroundScaleFactor(refused); }), eQeInvalidInput) << refused;
    EXPECT_EQ(m->backgroundScaleFactor(), -1.25);
  }
}

TEST_F(MTextTest, RotationLiesInZeroToTwoPi) {
  QeDbMTextPtr m = QeDbMText::createObject();
  m->setDirection(QeGeVector3d(0, -1, 0));
  // The angle is reported as three quarters of a turn, not as -pi / 2.
  EXPECT_NEAR(m->rotation(), 3 * kPi / 2, 1e-12);
  // Rotation is another view of the direction: setting a quarter turn makes the direction (0, 1,
  // 0).
  m->setRotation(kPi / 2);
  EXPECT_NEAR(m->direction().y, 1.0, 1e-12);
  EXPECT_NEAR(m->rotation(), kPi / 2, 1e-12);
}

TEST_F(MTextTest, SettersRefuseValuesOutsideTheInvariants) {
  QeDbMTextPtr m = QeDbMText::createObject();
  // 0 and 10 lie just outside the range 1 to 9. A refused call must leave the old value, which is
  // checked after the refusals.
  EXPECT_EQ(errorOf([&] { m->setAttachment(0); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { m->setAttachment(10); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { m->setFlowDirection(6); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { m->setLineSpacingStyle(3); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { m->setDirection(QeGeVector3d(0, 0, 0)); }), eQeInvalidInput);
  EXPECT_EQ(m->attachment(), 1);
  m->setAttachment(9);
  // Any length but zero will do here: a vector of length 3 is stored with length 1.
  m->setDirection(QeGeVector3d(0, 3, 0));
  EXPECT_EQ(m->attachment(), 9);
  EXPECT_TRUE(m->direction().isEqualTo(QeGeVector3d(0, 1, 0)));
}

TEST_F(MTextTest, ClosedObjectRefusesReadsAndWrites) {
  QeDbMTextPtr m = addMText(u"x");
  // The id is taken while the text is open and is what finds the object again after closing.
  const QeDbObjectId id = m->objectId();
  m->closeObject();
  EXPECT_EQ(errorOf([&] { m->contents(); }), eQeNotOpenForRead);
  QeDbObjectPtr reopened;
  ASSERT_EQ(id.openObject(reopened, QeDb::kForRead), 0);
  QeDbMTextPtr r = QeDbMText::cast(reopened.get());
  EXPECT_EQ(r->contents(), QeString(u"x"));
  // Opening for read is enough for contents() but not for a setter.
  EXPECT_EQ(errorOf([&] { r->setContents(QeString(u"y")); }), eQeNotOpenForWrite);
}

TEST_F(MTextTest, TextWithoutFormatCodes) {
  QeDbMTextPtr m = QeDbMText::createObject();
  m->setContents(QeString(u"{\\fArial|b1;Bold}\\Pline \\S1/2;"));
  EXPECT_EQ(m->contents(), QeString(u"{\\fArial|b1;Bold}\\Pline \\S1/2;"));
  // Braces and the font code vanish, the paragraph code becomes a line separator and the stack
  // becomes "1/2". The overload below swaps the separator for a blank.
  EXPECT_EQ(m->text(), QeString(u"Bold\nline 1/2"));
  EXPECT_EQ(m->text(QeString(u" ")), QeString(u"Bold line 1/2"));
}

TEST_F(MTextTest, AuditRepairsOutOfRangeValues) {
  QeDbMTextPtr m = addMText(u"a");
  QeDbMTextImpl* impl = m->mtextImpl();
  impl->flowDirection = 0;
  impl->lineSpacingStyle = 3;
  impl->attachment = 12;
  // A valid style is set so that the audit has no reason to replace it, and it must come out
  // unchanged.
  impl->m_textStyle = notes;
  RecordingAudit audit;
  audit.setFixing(true);
  m->audit(&audit);
  // The repaired flow direction is 5, not the 1 of a new text.
  EXPECT_EQ(impl->flowDirection, 5);
  EXPECT_EQ(impl->lineSpacingStyle, 1);
  EXPECT_EQ(impl->attachment, 1);
  EXPECT_EQ(impl->m_textStyle, notes);
  EXPECT_TRUE(audit.hasValue(QeString(u"Drawing direction (0)")));
  EXPECT_TRUE(audit.hasValue(QeString(u"Line spacing style (3)")));
  EXPECT_TRUE(audit.hasValue(QeString(u"Attachment point (12)")));
  // The audit may count other errors than these three, so only a lower bound is checked. The next
  // line demands that all of them were fixed.
  EXPECT_GE(audit.errorsFound(), 3);
  EXPECT_EQ(audit.errorsFound(), audit.errorsFixed());
}

TEST_F(MTextTest, AuditReplacesAStyleThatIsNoTextStyle) {
  QeDbMTextPtr m = addMText(u"a");
  // The id leads to an existing object of the wrong class, which a mere null check would let pass.
  const QeDbObjectId wrong = layerId(u"NotAStyle");
  m->mtextImpl()->m_textStyle = wrong;
  // The returned pointer leads into the audit's list, so it is good only while that audit lives
  // and takes no further reports. The compared prefix is 11 characters long.
  auto styleReport = [](const RecordingAudit& audit) -> const RecordingAudit::Report* {
    for (const RecordingAudit::Report& r : audit.reports)
      if (r.value.left(11) == QeString(u"TextStyle (")) return &r;
    return nullptr;
  };
  // Three passes with separate audits keep the reports apart: the first reports without fixing,
  // the second fixes, and the third finds nothing left to say about the style.
  RecordingAudit check;
  m->audit(&check);
  const RecordingAudit::Report* report = styleReport(check);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->validation, QeString(u"Invalid"));
  EXPECT_EQ(report->defaultValue, QeString(u"Set to Default"));
  EXPECT_EQ(m->mtextImpl()->m_textStyle, wrong);  // not fixing: unchanged
  RecordingAudit fix;
  fix.setFixing(true);
  m->audit(&fix);
  EXPECT_EQ(m->mtextImpl()->m_textStyle, standard);
  RecordingAudit after;
  m->audit(&after);
  EXPECT_EQ(styleReport(after), nullptr);
}

TEST_F(MTextTest, DirectionReadFromAFileIsMadeUnitLength) {
  QeDbMTextPtr m = QeDbMText::createObject();
  RecordingAudit audit;
  m->mtextImpl()->setDirectionChecked(m.get(), QeGeVector3d(0, 2, 0), &audit);
  EXPECT_TRUE(m->direction().isEqualTo(QeGeVector3d(0, 1, 0)));
  ASSERT_EQ(audit.reports.size(), 1u);
  EXPECT_EQ(audit.reports[0].value, QeString(u"X-axis direction"));
  EXPECT_EQ(audit.reports[0].defaultValue, QeString(u"Normalized"));
  // A zero vector cannot be scaled to unit length, so the x axis takes its place.
  m->mtextImpl()->setDirectionChecked(m.get(), QeGeVector3d(0, 0, 0), &audit);
  EXPECT_TRUE(m->direction().isEqualTo(QeGeVector3d(1, 0, 0)));
  EXPECT_EQ(audit.reports.back().defaultValue, QeString(u"1.0 0.0 0.0"));
  // The squares 0.36 and 0.64 add up to 1, so this direction is accepted without a third report.
  m->mtextImpl()->setDirectionChecked(m.get(), QeGeVector3d(0.6, 0.8, 0), &audit);
  EXPECT_EQ(audit.reports.size(), 2u);
  EXPECT_EQ(audit.errorsFound(), 2);
}

TEST_F(MTextTest, TransformedCopyNeedsAUniformScale) {
  QeDbMTextPtr m = QeDbMText::createObject();
  m->setTextHeight(2.0);
  m->setLocation(QeGePoint3d(1, 1, 0));
  QeDbEntityPtr copy;
  // A scale of 2 along x alone would distort the text, and the copy is refused.
  EXPECT_EQ(m->transformedCopyImpl(QeGeMatrix3d::scaling(QeGeScale3d(2, 1, 1)), copy), 135);
  // The mirror rule is the drawing's: without one the text stays.
  EXPECT_EQ(m->transformBy(QeGeMatrix3d::scaling(3.0)), eQeNoDatabase);
  EXPECT_DOUBLE_EQ(m->textHeight(), 2.0);
  // Once the text is in a database the same matrix works: height 2 becomes 6 and (1, 1, 0) moves
  // to (3, 3, 0).
  db->addObject(m.get());
  EXPECT_EQ(m->transformBy(QeGeMatrix3d::scaling(3.0)), 0);
  EXPECT_DOUBLE_EQ(m->textHeight(), 6.0);
  EXPECT_TRUE(m->location().isEqualTo(QeGePoint3d(3, 3, 0)));
}

TEST_F(MTextTest, LayoutBlockHelpers) {
  QeMTextRendererData data;
  data.attachment = 3;
  // Attachment 3 is the right end of the top row. Moving to the middle row keeps the column, which
  // gives 6.
  setVerticalMode(data, 2);
  EXPECT_EQ(data.attachment, 6);
  EXPECT_EQ(errorOf([&] { setVerticalMode(data, 0); }), eQeNotApplicable);
  EXPECT_EQ(data.attachment, 6);
  data.attachment = 9;
  setHorizontalMode(data, 1);
  EXPECT_EQ(data.attachment, 8);
  // An attachment of 0 counts as the top left, so centring it gives 2.
  data.attachment = 0;
  setHorizontalMode(data, 1);
  EXPECT_EQ(data.attachment, 2);

  data.attachment = 5;
  data.location = QeGePoint3d(10, 10, 0);
  QeGePoint3dArray corners;
  corners.resize(4);
  // Attachment 5 puts the location in the centre. Half of 4 and half of 2 give x from 8 to 12 and
  // y from 9 to 11; corner 0 is the top left, corner 3 the bottom right.
  cornerBox(4.0, 2.0, data, corners);
  EXPECT_TRUE(corners[0].isEqualTo(QeGePoint3d(8, 11, 0)));
  EXPECT_TRUE(corners[3].isEqualTo(QeGePoint3d(12, 9, 0)));

  QeGeVector3d x, y, n;
  data.direction = QeGeVector3d(0, 1, 0);
  // The y axis is the normal crossed with the direction: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
  textAxes(data, x, y, n);
  EXPECT_TRUE(y.isEqualTo(QeGeVector3d(-1, 0, 0)));

  struct Flip : QeMTextViewObject {
    QeGeMatrix3d viewTransform() const override {
      return QeGeMatrix3d::rotation(kPi / 2, QeGeVector3d(0, 0, 1));
    }
  } view;
  data.viewObject = &view;
  // With a view object the x axis is still (0, 1, 0), not the (-1, 0, 0) that turning the
  // direction by the view's quarter turn would give.
  textAxes(data, x, y, n);
  EXPECT_TRUE(x.isEqualTo(QeGeVector3d(0, 1, 0)));
  EXPECT_TRUE(n.isEqualTo(QeGeVector3d(0, 0, 1)));
}

TEST_F(MTextTest, UnicodeEscapesAreDecoded) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // An escape needs four hexadecimal digits, in either case. With a bad digit or too few of them
  // it stays in the text as written.
  const Case cases[] = {
      {u"A\\U+00e9B", u"A\u00e9B"},
      {u"\\U+0041\\U+00C4", u"A\u00c4"},
      {u"A\\U+00g9B", u"A\\U+00g9B"},
      {u"tail \\U+00E", u"tail \\U+00E"},
      {u"plain", u"plain"},
  };
  for (const Case& c : cases) {
    QeString text(c.in);
    qedbMTextDecodeUnicodeEscapes(text);
    EXPECT_EQ(text, QeString(c.out)) << QeString(c.in).toUtf8();
  }
}
}  // namespace
