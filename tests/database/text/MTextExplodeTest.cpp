// The entity side of the layout: size queries served from the cache, the
// text box, and explode into texts. Without a font service every character
// is a cell of the text height.

#include "tests/database/text/MTextTestSupport.h"

#include "database/core/QeDbDictionary.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbText.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "geometry/QeGeExtents3d.h"

#include <string>
#include <vector>

namespace
{
std::vector<std::string> texts(const std::vector<QeDbEntityPtr>& pieces)
{
  std::vector<std::string> out;
  for (const QeDbEntityPtr& p : pieces)
  {
    QeSmartPtr<QeDbText> t = QeDbText::cast(p.get());
    out.push_back(t ? t->textString().toUtf8() : std::string("(not a text)"));
  }
  return out;
}
} // namespace

TEST_F(MTextTest, SizesComeFromTheLayoutAndFollowChanges)
{
  QeDbMTextPtr m = addMText(u"AB CD");
  m->setTextHeight(2.0);
  EXPECT_NEAR(m->measuredWidth(), 10.0, 1e-9);
  EXPECT_NEAR(m->measuredHeight(), 2.0, 1e-9);
  EXPECT_NEAR(m->firstLineAscent(), 2.0, 1e-9);
  // A narrower frame wraps; the recorded size is left as filed.
  m->setWidth(6.0);
  EXPECT_NEAR(m->measuredWidth(), 4.0, 1e-9);
  EXPECT_NEAR(m->measuredHeight(), 2.0 + 2.0 * 5.0 / 3.0, 1e-9);
  m->setContents(QeString(u"A"));
  EXPECT_NEAR(m->measuredHeight(), 2.0, 1e-9);
}

TEST_F(MTextTest, TextBoxOfAnEmptyTextIsItsFrame)
{
  QeDbMTextPtr m = addMText(u"");
  m->setTextHeight(2.0);
  m->setWidth(10.0);
  m->setAttachment(5);
  m->setLocation(QeGePoint3d(100, 100, 0));
  QeGeExtents3d box;
  ASSERT_EQ(m->getGeomExtents(box), 0);
  EXPECT_TRUE(box.minPoint().isEqualTo(QeGePoint3d(95, 99, 0)));
  EXPECT_TRUE(box.maxPoint().isEqualTo(QeGePoint3d(105, 101, 0)));
  QeGePoint3dArray corners;
  m->boundingCorners(corners);
  ASSERT_EQ(corners.length(), 4u);
  EXPECT_TRUE(corners[0].isEqualTo(QeGePoint3d(95, 101, 0)));
  EXPECT_TRUE(corners[3].isEqualTo(QeGePoint3d(105, 99, 0)));
}

TEST_F(MTextTest, ExplodeGivesOneTextPerFragment)
{
  qedbBlockReferenceInitClasses();
  // Three fonts: the style's own, first.shx, of which the drawing has no
  // style, and second.shx, which the style "Second" uses.
  QeDbObjectId second;
  {
    QeSmartPtr<QeDbTextStyleTableRecord> record = addStyle(u"Second");
    qedbTextStyle(record.get())->setFileName(QeString(u"SECOND.SHX"));
    second = record->objectId();
  }
  QeDbMTextPtr m = addMText(u"{\\Ffirst.shx;AB} {\\Fsecond.shx;CD} \\LEF\\l \\KGH\\k\\PIJ");
  m->setTextStyle(notes);
  m->setTextHeight(1.0);
  // The fill behind the text makes no entity and does not stop the explode.
  m->setBackgroundFill(true);
  for (bool geometry : {false, true})
  {
    SCOPED_TRACE(geometry);
    std::vector<QeDbEntityPtr> pieces;
    ASSERT_EQ(geometry ? m->explodeGeometry(pieces) : m->explode(pieces), 0);
    // Underline rides in the text; strike-through is lost.
    const std::vector<std::string> shown = texts(pieces);
    EXPECT_EQ(shown, (std::vector<std::string>{"AB", " ", "CD", " ", "%%UEF", " ", "GH", "IJ"}));
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
      SCOPED_TRACE(shown[i]);
      QeSmartPtr<QeDbText> t = QeDbText::cast(pieces[i].get());
      ASSERT_TRUE(t);
      EXPECT_NEAR(t->height(), 1.0, 1e-12);
      if (!geometry || (shown[i] != "AB" && shown[i] != "CD"))
      {
        EXPECT_EQ(t->textStyle(), notes);
        continue;
      }
      // Geometry keeps each piece's font: the style that has it, or one made.
      QeGiTextStyle style;
      ASSERT_TRUE(qedbTextStyleFromId(t->textStyle(), style));
      if (shown[i] == "CD")
        EXPECT_EQ(t->textStyle(), second);
      else
        EXPECT_EQ(style.fileName, QeString(u"first.shx"));
    }
  }
  // Made once: exploding again finds the style made the first time.
  std::vector<QeDbEntityPtr> again;
  ASSERT_EQ(m->explodeGeometry(again), 0);
  EXPECT_TRUE(styles->has(QeString(u"EXPLODED0")));
  EXPECT_FALSE(styles->has(QeString(u"EXPLODED1")));

  // A text of no style takes the drawing's first one, and keeps it.
  QeDbMTextPtr plain = addMText(u"A");
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(plain->explode(pieces), 0);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(QeDbText::cast(pieces[0].get())->textStyle(), standard);
  EXPECT_EQ(plain->textStyle(), standard);
}

TEST_F(MTextTest, OlderVersionsGetPlainContentsAndTheRestoreBringsThemBack)
{
  struct Case
  {
    const char16_t* contents;
    int version;
    const char* saved;
  } cases[] = {
      // Strike-through goes; an escaped backslash before K stays.
      {u"\\KAB\\k \\\\K", 29, "AB \\\\K"},
      // Indents and tabs become blanks (cells of 1 wide), no paragraph codes.
      {u"\\pxi2;AB\tC", 23, "  AB    C"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.version);
    QeDbMTextPtr m = addMText(c.contents);
    m->setTextHeight(1.0);
    QeDbMTextImpl* impl = m->mtextImpl();
    impl->saveRoundTripData(m.get(), 0, c.version);
    EXPECT_EQ(m->contents().toUtf8(), c.saved);
    impl->restoreRoundTripData(m.get(), 0, c.version);
    EXPECT_EQ(m->contents(), QeString(c.contents));
  }

  // The old text is kept as a release-2000 file holds it: 8-bit, a run in a
  // font of another character set in that set's code page (the Greek omega
  // is byte D9 there, which the drawing's page reads as U+00D9); the restore
  // brings the omega back.
  const QeString greek(u"\\pxi2;{\\fArial|c161;\u03A9}\tC");
  QeDbMTextPtr m = addMText(greek.c_str());
  m->setTextHeight(1.0);
  m->mtextImpl()->saveRoundTripData(m.get(), 0, 23);
  QeString kept;
  {
    QeDbObjectPtr dictionary = m->extensionDictionaryId().openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId id = QeDbDictionaryPtr::cast(dictionary.get())->getIdAt(QeString(u"ACAD_MTEXT_RT"));
    QeDbObjectPtr record = id.openObjectOrThrow(QeDb::kForRead);
    for (QeResBufPtr rb = QeDbXrecordPtr::cast(record.get())->rbChain(); rb; rb = rb->next())
      if (rb->restype() == 1)
        kept += rb->getString();
  }
  EXPECT_EQ(kept.toUtf8(), QeString(u"\\pxi2;{\\fArial|c161;\u00D9}\tC").toUtf8());
  m->mtextImpl()->restoreRoundTripData(m.get(), 0, 23);
  EXPECT_EQ(m->contents(), greek);
}
