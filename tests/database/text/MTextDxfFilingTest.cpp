/*
 * Runs multiline text through its DXF record reader and writer with a filer that keeps the groups
 * in a list. Reading tests queue groups, rewind and parse them into a new text; writing tests
 * prepare a text and look at the codes and strings it leaves in the list. List, position, version
 * and audit live in the one filer of the fixture, so a test that fills in new groups for a second
 * pass has to clear the old ones first. The last test follows contents through the 8-bit encoding
 * of older versions.
 */
#include "tests/database/text/MTextTestSupport.h"

#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextCodePage.h"

#include <string>

namespace {
class MTextDxfTest : public MTextTest {
protected:
  void SetUp() override {
    // The base set-up comes first because db, which the filer borrows as a plain pointer, belongs
    // to the base fixture.
    MTextTest::SetUp();
    filer.db = db.get();
  }
  // Reads the groups after the subclass marker into a new text.
  QeDbMTextPtr read() {
    QeDbMTextPtr m = QeDbMText::createObject();
    db->addObject(m.get());
    // Without the rewind a second read in the same test would start where the first one stopped.
    filer.pos = 0;
    // A fatal assertion needs a function returning void, so a failed read is recorded here and the
    // text is still returned.
    EXPECT_EQ(mtextRecordReadDxf(m.get(), &filer), 0);
    return m;
  }
  void point(int code, double x, double y, double z) { filer.add(code, QeGePoint3d(x, y, z)); }
  // Integer arguments have to be passed as std::int64_t: a plain int converts equally well to this
  // overload and to the double one, and the call would be ambiguous.
  void add(int code, std::int64_t v) { filer.add(code, v); }
  void add(int code, double v) { filer.add(code, v); }
  void add(int code, const char16_t* v) { filer.add(code, QeString(v)); }

  TablesDxfFiler filer;
};

TEST_F(MTextDxfTest, ContentsPiecesJoinInFileOrder) {
  add(3, u"first ");
  add(3, u"second ");
  add(1, u"last");
  add(40, 2.0);
  EXPECT_EQ(read()->contents(), QeString(u"first second last"));
  filer.groups.clear();
  // Group 1 does not end the contents. A group 3 after it is still appended, which gives
  // "onethree".
  add(1, u"one");
  add(3, u"three");
  add(40, 2.0);
  EXPECT_EQ(read()->contents(), QeString(u"onethree"));
}

// Many values differ from those of a new text, so an ignored group would show: attachment 8
// against 1, spacing factor 0.75 against 1.0, background scale 1.25 against 1.5.
TEST_F(MTextDxfTest, PlainGroups) {
  point(10, 1, 2, 3);
  add(40, 2.5);
  add(41, 30.0);
  add(46, 9.0);
  add(71, std::int64_t(8));
  add(72, std::int64_t(9));
  add(1, u"text");
  add(7, u"Notes");
  add(73, std::int64_t(2));
  add(44, 0.75);
  add(42, 12.0);
  add(43, 4.0);
  // 0x101 has a bit above the low byte. Keeping the low byte alone turns 257 into 1, the value
  // expected below.
  add(90, std::int64_t(0x101));
  add(63, std::int64_t(3));
  add(45, 1.25);
  add(441, std::int64_t(5));
  QeDbMTextPtr m = read();
  EXPECT_TRUE(m->location().isEqualTo(QeGePoint3d(1, 2, 3)));
  EXPECT_EQ(m->textHeight(), 2.5);
  EXPECT_EQ(m->width(), 30.0);
  EXPECT_EQ(m->height(), 9.0);
  EXPECT_EQ(m->attachment(), 8);
  EXPECT_EQ(m->flowDirection(), 5);  // 9 is out of range
  EXPECT_EQ(m->textStyle(), notes);
  EXPECT_EQ(m->lineSpacingStyle(), 2);
  EXPECT_EQ(m->lineSpacingFactor(), 0.75);
  EXPECT_EQ(m->actualWidth(), 12.0);
  EXPECT_EQ(m->actualHeight(), 4.0);
  EXPECT_EQ(m->mtextImpl()->m_backgroundFlags, 1);  // low byte
  EXPECT_EQ(m->backgroundFillColor().colorIndex(), 3);
  EXPECT_EQ(m->backgroundScaleFactor(), 1.25);
  EXPECT_EQ(m->backgroundTransparency(), 5u);
}

TEST_F(MTextDxfTest, AngleTakesTheNormalKnownSoFar) {
  // The angle becomes a direction when its group is read. The normal is still (0, 0, 1) here, so
  // angle 0 gives (1, 0, 0), and the normal that follows does not turn it.
  add(50, 0.0);
  point(210, 0, 0, -1);
  add(40, 1.0);
  EXPECT_TRUE(read()->direction().isEqualTo(QeGeVector3d(1, 0, 0)));
  filer.groups.clear();
  // With the normal first, angle 0 counts from the x axis that DXF derives for that plane: (0, 1,
  // 0) x (0, 0, -1) = (-1, 0, 0).
  point(210, 0, 0, -1);
  add(50, 0.0);
  add(40, 1.0);
  QeDbMTextPtr after = read();
  // The x axis of the plane of (0, 0, -1) points the other way.
  EXPECT_TRUE(after->direction().isEqualTo(QeGeVector3d(-1, 0, 0)));
  // Rotation is measured in the same plane, so the reversed direction reads back as 0 and not as
  // pi.
  EXPECT_NEAR(after->rotation(), 0.0, 1e-12);
}

TEST_F(MTextDxfTest, MissingHeightTakesTextSizeAndIsReported) {
  RecordingAudit audit;
  // The filer holds a plain pointer to a local of the test, so reads that report have to happen
  // before the test body ends.
  filer.audit = &audit;
  filer.type = 0;
  add(1, u"x");
  // No group 40 was queued. The height is therefore 0 when the groups run out, and 3.5 replaces
  // it.
  EXPECT_EQ(read()->textHeight(), 3.5);
  ASSERT_EQ(audit.reports.size(), 1u);
  EXPECT_EQ(audit.reports[0].value, QeString(u"Height (0)"));
  EXPECT_EQ(audit.reports[0].validation, QeString(u"Not >0"));
  EXPECT_EQ(audit.reports[0].defaultValue, QeString(u"Set to 3.5"));
}

TEST_F(MTextDxfTest, UnknownStyleNameIsReportedAndLeavesTheStyle) {
  RecordingAudit audit;
  filer.audit = &audit;
  add(40, 1.0);
  add(7, u"Missing");
  QeDbMTextPtr m = read();
  // The failed lookup leaves the text with the style it would have had without a group 7.
  EXPECT_EQ(m->textStyle(), standard);
  ASSERT_EQ(audit.reports.size(), 1u);
  EXPECT_EQ(audit.reports[0].value, QeString(u"TextStyle (Missing)"));
  EXPECT_EQ(audit.reports[0].defaultValue, QeString(u"Standard"));
}

// The embedded data repeats codes 10, 40, 71 and 1 with other values. If they were read as the
// text's own, the height would become 99 and "not mine" would join the contents.
TEST_F(MTextDxfTest, EmbeddedObjectIsSkippedToTheEndOfTheSubclass) {
  add(40, 2.0);
  add(71, std::int64_t(1));
  add(1, u"text");
  add(101, u"Embedded Object");
  add(70, std::int64_t(1));
  point(10, 9, 9, 9);
  add(40, 99.0);
  add(71, std::int64_t(2));
  add(1, u"not mine");
  add(1001, u"ACAD");
  QeDbMTextPtr m = read();
  EXPECT_EQ(m->textHeight(), 2.0);
  EXPECT_EQ(m->attachment(), 1);
  EXPECT_EQ(m->contents(), QeString(u"text"));
  EXPECT_TRUE(m->location().isEqualTo(QeGePoint3d(0, 0, 0)));
  // The reader stops on the 1001 group, index 9 of the list, and does not consume it, so the
  // extended data can be read from its first group.
  EXPECT_EQ(filer.groups[filer.pos].code, 1001);
}

TEST_F(MTextDxfTest, WriteByVersion) {
  QeDbMTextPtr m = QeDbMText::createObject();
  db->addObject(m.get());
  // The negative height goes straight into the implementation object, and the writer is expected
  // to put out 0.0 for it.
  m->mtextImpl()->textHeight = -0.5;
  m->setContents(QeString(u"abc"));
  m->mtextImpl()->m_backgroundFlags = 2;
  // The filer keeps the groups of the latest call, so checks on values must follow the call they
  // belong to.
  auto codes = [&](int version) {
    filer.groups.clear();
    filer.version = version;
    mtextRecordWriteDxf(m.get(), &filer);
    std::vector<int> out;
    for (const DxfGroup& g : filer.groups) out.push_back(g.code);
    return out;
  };
  // Style and direction are still the defaults, so groups 7 and 11 are absent. Background flags of
  // 2 bring group 90 but not 63, 45 and 441.
  EXPECT_EQ(codes(31), (std::vector<int>{10, 40, 41, 46, 71, 72, 1, 73, 44, 90}));
  EXPECT_EQ(std::get<double>(filer.groups[1].value), 0.0);
  // At version 21 the groups 46, 73, 44 and 90 are all left out, although the text has not
  // changed.
  EXPECT_EQ(codes(21), (std::vector<int>{10, 40, 41, 71, 72, 1}));
  m->mtextImpl()->m_backgroundFlags = 0;
  m->setTextStyle(notes);
  m->setDirection(QeGeVector3d(0, 1, 0));
  EXPECT_EQ(codes(24), (std::vector<int>{10, 40, 41, 71, 72, 1, 7, 11, 73, 44}));
  m->mtextImpl()->m_backgroundFlags = 1;
  // Flags of 1 add the colour, scale and transparency groups after 90. Group 46, written at
  // version 31, is still absent at 25.
  EXPECT_EQ(codes(25), (std::vector<int>{10, 40, 41, 71, 72, 1, 7, 11, 73, 44, 90, 63, 45, 441}));
}

// Pieces are cut after 250 characters unless that would split an escape. The escape fills places
// 247 to 253, so the first piece grows to 254; the second has 250 and the last the remaining 96.
TEST_F(MTextDxfTest, LongContentsAreWrittenInPiecesAndReadBack) {
  std::u16string text;
  for (int i = 0; i < 600; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
  // An escape across the first cut stays whole.
  text.replace(247, 7, u"\\U+00E9");
  QeDbMTextPtr m = QeDbMText::createObject();
  db->addObject(m.get());
  m->setTextHeight(1.0);
  m->setContents(QeString(std::u16string_view(text)));
  filer.version = 31;
  mtextRecordWriteDxf(m.get(), &filer);
  std::vector<std::u16string> pieces;
  std::vector<int> codes;
  for (size_t i = 0; i < filer.groups.size(); ++i)
    if (filer.groups[i].code == 1 || filer.groups[i].code == 3) {
      codes.push_back(filer.groups[i].code);
      pieces.emplace_back(filer.textAt(i).view());
    }
  // Group 3 carries the leading pieces and group 1 the last one.
  ASSERT_EQ(codes, (std::vector<int>{3, 3, 1}));
  EXPECT_EQ(pieces[0].size(), 254u);
  EXPECT_EQ(pieces[0].substr(247), u"\\U+00E9");
  EXPECT_EQ(pieces[1].size(), 250u);
  EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], text);

  QeDbMTextPtr back = QeDbMText::createObject();
  db->addObject(back.get());
  filer.pos = 0;
  mtextRecordReadDxf(back.get(), &filer);
  EXPECT_EQ(back->contents(), m->contents());
}

TEST_F(MTextDxfTest, OlderVersionsSplitTheEightBitText) {
  // 300 characters, one of them outside ASCII: 300 bytes in the drawing's
  // single-byte code page, so one piece of 250 and one of 50.
  std::u16string text(299, u'x');
  text.insert(text.begin() + 100, u'\u00e9');
  QeDbMTextPtr m = QeDbMText::createObject();
  db->addObject(m.get());
  m->setTextHeight(1.0);
  m->setContents(QeString(std::u16string_view(text)));
  filer.version = 23;
  mtextRecordWriteDxf(m.get(), &filer);
  std::vector<int> codes;
  std::u16string joined;
  for (size_t i = 0; i < filer.groups.size(); ++i)
    if (filer.groups[i].code == 1 || filer.groups[i].code == 3) {
      codes.push_back(filer.groups[i].code);
      joined += filer.textAt(i).view();
    }
  EXPECT_EQ(codes, (std::vector<int>{3, 1}));
  // The accented letter must come through as itself. Written as an escape it would add six
  // characters, and the joined text would differ.
  EXPECT_EQ(joined, text);
}

TEST_F(MTextDxfTest, ShortContentsAreOneGroup) {
  QeDbMTextPtr m = QeDbMText::createObject();
  db->addObject(m.get());
  m->setTextHeight(1.0);
  // One character below the piece length of 250, so no cut is made.
  m->setContents(QeString(std::u16string(249, u'x')));
  mtextRecordWriteDxf(m.get(), &filer);
  int ones = 0, threes = 0;
  for (const DxfGroup& g : filer.groups) {
    ones += g.code == 1;
    threes += g.code == 3;
  }
  EXPECT_EQ(ones, 1);
  EXPECT_EQ(threes, 0);
}

TEST_F(MTextDxfTest, EmbeddedGroupsOfAnAttribute) {
  QeResBufPtr items = recordsChain({rbString(1, u"multi\\Pline")});
  QeResBufPtr tail = items;
  // The chain is built through tail, while items keeps hold of the head that the reader is given.
  auto append = [&](QeResBufPtr rb) {
    tail->setNext(rb.get());
    tail = rb;
  };
  QeResBufPtr location = QeResBuf::newWithRestype(10);
  location->setPoint3d(QeGePoint3d(5, 6, 0));
  append(location);
  append(QeResBuf::newDouble(40, 2.0));
  append(rbInt16(71, 7));
  append(QeResBuf::newDouble(41, 20.0));
  // This text is not added to a database, and the embedded groups are still read into it.
  QeDbMTextPtr m = QeDbMText::createObject();
  qedbMTextReadEmbedded(m.get(), items.get());
  EXPECT_EQ(m->contents(), QeString(u"multi\\Pline"));
  EXPECT_TRUE(m->location().isEqualTo(QeGePoint3d(5, 6, 0)));
  EXPECT_EQ(m->textHeight(), 2.0);
  EXPECT_EQ(m->attachment(), 7);
  EXPECT_EQ(m->width(), 20.0);

  QeDbObjectPtr made = qedbattmtext::create();
  ASSERT_TRUE(made);
  qedbattmtext::setContents(made.get(), QeString(u"x"));
  EXPECT_EQ(qedbattmtext::contents(made.get()), QeString(u"x"));
  EXPECT_EQ(qedbattmtext::attachment(made.get()), 1);
}

TEST_F(MTextDxfTest, WholeRecordThroughTheEntity) {
  // Here the subclass markers are part of the input, because the entity's own reader handles the
  // common groups before the text's.
  add(100, u"AcDbEntity");
  add(8, u"0");
  add(100, u"AcDbMText");
  point(10, 1, 1, 0);
  add(40, 2.0);
  add(1, u"whole");
  QeDbMTextPtr m = QeDbMText::createObject();
  db->addObject(m.get());
  EXPECT_EQ(m->readDxfFields(&filer), 0);
  EXPECT_EQ(m->contents(), QeString(u"whole"));
  EXPECT_EQ(m->textHeight(), 2.0);
  // A second filer keeps the output apart from the groups just read; otherwise the searches below
  // could find the input.
  TablesDxfFiler out;
  out.db = db.get();
  m->writeDxfFields(&out);
  EXPECT_GE(out.findGroup(100, QeString(u"AcDbMText")), 0);
  EXPECT_GE(out.findGroup(1, QeString(u"whole")), 0);
}
}  // namespace

TEST_F(MTextDxfTest, AStyleThatIsNoTextStyleGivesWayToTheFirstStyle) {
  {
    QeDbObjectPtr object = standard.openObjectOrThrow(QeDb::kForWrite);
    qedbTextStyle(object.get())->setBigFontFileName(QeString(u"bigfont.shx"));
  }
  const QeString japanese(u"\\H2;\u65E5\u672C");
  // With the big font each of the two characters takes two bytes: 93 FA for U+65E5 and 96 7B for
  // U+672C. The format code before them stays ASCII.
  const std::string inBigFont = "\\H2;\x93\xFA\x96\x7B";
  struct Case {
    const char* what;
    QeDbObjectId style;
    std::string bytes;
  } cases[] = {
      {"a linetype record", continuous, inBigFont},
      {"no style", QeDbObjectId(), inBigFont},
      // A text style of its own, without a big font: escapes in the drawing's page.
      {"a text style", notes, "\\H2;\\U+65E5\\U+672C"},
  };
  // The first two cases fall back to the drawing's first style, which was just given a big font,
  // so they expect the same bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::string(mtextToAnsiString(japanese, c.style, db.get()).view()), c.bytes);
    // What a file of an older release holds, read back with the same style.
    const QeString read(c.bytes.c_str(), static_cast<int>(c.bytes.size()), qedbMTextCodePage(db.get()));
    EXPECT_EQ(mtextFromAnsiString(read, db.get(), c.style), japanese);
    // The entity writes its contents so.
    QeDbMTextPtr m = QeDbMText::createObject();
    db->addObject(m.get());
    m->setTextHeight(1.0);
    m->setContents(japanese);
    m->setTextStyle(c.style);
    filer.groups.clear();
    filer.version = 23;
    mtextRecordWriteDxf(m.get(), &filer);
    // If the written string carries no source bytes, this stays empty and the comparison fails.
    std::string written;
    for (size_t i = 0; i < filer.groups.size(); ++i)
      if (filer.groups[i].code == 1)
        if (const QeAnsiString* bytes = qedbTextSourceBytes(filer.textAt(i))) written = std::string(bytes->view());
    EXPECT_EQ(written, c.bytes);
  }
}
