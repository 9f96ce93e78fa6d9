/*
 * Writes a text's DWG record into a filer in memory and reads it into a new text, to show which
 * fields survive for a given version and kind of filer. The tests start from fullText, whose
 * values differ from the defaults, so a field that was not stored shows up as a default after
 * reading. The filer's version, type and database must be set before writing and stay the same for
 * reading, since they decide the record's layout.
 */
#include "tests/database/text/MTextTestSupport.h"

#include "database/core/QeDbFilerController.h"

namespace {

// A text with every field away from its default.
QeDbMTextPtr fullText(QeDbDatabase* db, const QeDbObjectId& style) {
  QeDbMTextPtr m = QeDbMText::createObject();
  db->addObject(m.get());
  m->setContents(QeString(u"Line one\\PLine \u00e9two"));
  m->setLocation(QeGePoint3d(1, 2, 3));
  m->setDirection(QeGeVector3d(0, 1, 0));
  m->setWidth(40.0);
  m->setHeight(12.0);
  m->setTextHeight(2.5);
  m->setAttachment(5);
  m->setFlowDirection(3);
  m->setTextStyle(style);
  m->setLineSpacingStyle(2);
  m->setLineSpacingFactor(1.5);
  QeCmColor color;
  color.setRgb(10, 20, 30);
  // The fill is not switched on by a call of its own, yet it reads back as on from version 24, so
  // the background setters here turn it on.
  m->setBackgroundFillColor(color);
  m->setBackgroundScaleFactor(2.0);
  m->setBackgroundTransparency(0x020000AA);
  QeDbMTextImpl* impl = m->mtextImpl();
  // Set directly, as these are results of a layout. Measuring the text afterwards would replace 7
  // and 33 with real sizes.
  impl->actualHeight = 7.0;
  impl->actualWidth = 33.0;
  impl->m_columnType = QeDbMTextColumns::kStatic;
  impl->m_columnCount = 2;
  impl->m_columnWidth = 18.0;
  impl->m_columnGutter = 4.0;
  impl->m_columnHeights.append(10.0);
  impl->m_columnHeights.append(11.0);
  return m;
}

// Writing leaves the filer at its end, hence the rewind. No bytes may remain: a field written
// under one condition and read under another would leave some over or shift what follows.
QeDbMTextPtr readBack(MTextDwgFiler& filer, QeDbDatabase* db) {
  QeDbMTextPtr copy = QeDbMText::createObject();
  db->addObject(copy.get());
  filer.rewind();
  mtextRecordReadDwg(copy.get(), &filer);
  EXPECT_EQ(filer.bytesRemaining(), 0);
  return copy;
}

TEST_F(MTextTest, DwgRecordByVersion) {
  struct Case {
    int version;
    bool definedHeight, lineSpacing, background;
  };
  // The record grows with the version: line spacing is there at 23, the background at 24 and the
  // defined height at 26. At 23, for example, the spacing factor reads back as 1.5, but the
  // background scale is the default 1.5 instead of the 2.0 written.
  const Case cases[] = {
      {21, false, false, false}, {23, false, true, false}, {24, false, true, true},
      {25, false, true, true},   {26, true, true, true},   {31, true, true, true},
  };
  QeDbMTextPtr m = fullText(db.get(), notes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    MTextDwgFiler filer;
    filer.version = c.version;
    filer.db = db.get();
    mtextRecordWriteDwg(m.get(), &filer);
    QeDbMTextPtr r = readBack(filer, db.get());
    EXPECT_EQ(r->contents(), m->contents());
    EXPECT_TRUE(r->location().isEqualTo(QeGePoint3d(1, 2, 3)));
    EXPECT_TRUE(r->direction().isEqualTo(QeGeVector3d(0, 1, 0)));
    EXPECT_EQ(r->width(), 40.0);
    EXPECT_EQ(r->height(), c.definedHeight ? 12.0 : 0.0);
    EXPECT_EQ(r->textHeight(), 2.5);
    EXPECT_EQ(r->attachment(), 5);
    EXPECT_EQ(r->flowDirection(), 3);
    EXPECT_EQ(r->actualHeight(), 7.0);
    EXPECT_EQ(r->actualWidth(), 33.0);
    EXPECT_EQ(r->textStyle(), notes);
    EXPECT_EQ(r->lineSpacingStyle(), c.lineSpacing ? 2 : 1);
    EXPECT_EQ(r->lineSpacingFactor(), c.lineSpacing ? 1.5 : 1.0);
    EXPECT_EQ(r->backgroundFillOn(), c.background);
    EXPECT_EQ(r->backgroundScaleFactor(), c.background ? 2.0 : 1.5);
    EXPECT_EQ(r->backgroundTransparency(), c.background ? 0x020000AAu : 0u);
    EXPECT_EQ(r->backgroundFillColor().blue(), c.background ? 30 : 0);
    // A copy filer carries the columns.
    EXPECT_EQ(r->columnType(), QeDbMTextColumns::kStatic);
    EXPECT_EQ(r->columnCount(), 2);
    EXPECT_EQ(r->columnHeight(1), 11.0);
  }
}

// A filer of type 0 stands for a file. Its record leaves the columns out, and a text height of 0
// is replaced on reading, while a copy filer keeps both as they are.
TEST_F(MTextTest, DwgFileRecordHasNoColumnsAndRepairsAZeroHeight) {
  QeDbMTextPtr m = fullText(db.get(), notes);
  // Set past the setter, so that the record really holds a zero.
  m->mtextImpl()->textHeight = 0.0;
  MTextDwgFiler file;
  file.type = 0;
  file.db = db.get();
  mtextRecordWriteDwg(m.get(), &file);
  QeDbMTextPtr fromFile = readBack(file, db.get());
  EXPECT_EQ(fromFile->columnType(), QeDbMTextColumns::kNone);
  EXPECT_EQ(fromFile->textHeight(), 3.5);  // TEXTSIZE of the fixture
  // Read in a recover, the repair is reported to the load's audit.
  struct Recovering : QeDbFilerController {
    QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
  };
  QeStaticRxObject<Recovering> recover;
  RecordingAudit audit;
  recover.setAuditInfo(&audit);
  // The reader reaches the audit through the filer's owner. The first read had no owner, so the
  // single report expected below comes from this second read of the same bytes.
  file.owner = &recover;
  readBack(file, db.get());
  ASSERT_EQ(audit.reports.size(), 1u);
  EXPECT_EQ(audit.reports[0].value, QeString(u"Height (0)"));
  EXPECT_EQ(audit.reports[0].defaultValue, QeString(u"Set to 3.5"));

  MTextDwgFiler copy;
  copy.db = db.get();
  mtextRecordWriteDwg(m.get(), &copy);
  // The copy's record is longer because it also holds the columns.
  EXPECT_GT(copy.bytes.size(), file.bytes.size());
  EXPECT_EQ(readBack(copy, db.get())->textHeight(), 0.0);
}

// With flags 2 the record stops after the flags, with flags 1 the fill's color, scale and
// transparency follow. The filer named with gets the flags 2 record, hence the shorter one.
TEST_F(MTextTest, DwgBackgroundWithoutFillCarriesOnlyTheFlags) {
  QeDbMTextPtr m = fullText(db.get(), notes);
  m->mtextImpl()->m_backgroundFlags = 2;
  MTextDwgFiler with, without;
  with.version = without.version = 24;
  with.db = without.db = db.get();
  mtextRecordWriteDwg(m.get(), &with);
  m->mtextImpl()->m_backgroundFlags = 1;
  mtextRecordWriteDwg(m.get(), &without);
  EXPECT_LT(with.bytes.size(), without.bytes.size());
  QeDbMTextPtr r = readBack(with, db.get());
  EXPECT_EQ(r->mtextImpl()->m_backgroundFlags, 2);
  // The default scale, not the 2.0 still set in the source text.
  EXPECT_EQ(r->backgroundScaleFactor(), 1.5);
  EXPECT_TRUE(r->backgroundFillColor().isNone());
}

// The source still has the heights 10 and 11, but dynamic columns with automatic height do not
// store them, so the list comes back empty.
TEST_F(MTextTest, DwgAutoHeightColumnsHaveNoHeights) {
  QeDbMTextPtr m = fullText(db.get(), notes);
  m->mtextImpl()->m_columnType = QeDbMTextColumns::kDynamic;
  m->mtextImpl()->m_columnAutoHeight = 1;
  MTextDwgFiler filer;
  filer.db = db.get();
  mtextRecordWriteDwg(m.get(), &filer);
  QeDbMTextPtr r = readBack(filer, db.get());
  EXPECT_TRUE(r->columnAutoHeight());
  EXPECT_TRUE(r->mtextImpl()->m_columnHeights.isEmpty());
}

TEST_F(MTextTest, DwgTruncatedRecordRaises) {
  QeDbMTextPtr m = fullText(db.get(), notes);
  MTextDwgFiler filer;
  filer.db = db.get();
  mtextRecordWriteDwg(m.get(), &filer);
  // Cut inside the column heights: the count promises more than is left.
  filer.bytes.resize(filer.bytes.size() - 4);
  // readBack does not fit here: it expects the record to be used up, and the error has to be
  // caught around the read itself.
  QeDbMTextPtr r = QeDbMText::createObject();
  filer.rewind();
  EXPECT_NE(errorOf([&] { mtextRecordReadDwg(r.get(), &filer); }), 0);
}

TEST_F(MTextTest, DwgNormalFormAndEntityPart) {
  QeDbMTextPtr m = fullText(db.get(), notes);
  // A normal of length 0.5 must come back with length 1.
  m->mtextImpl()->normal = QeGeVector3d(0, 0, 0.5);
  MTextDwgFiler filer;
  filer.db = db.get();
  // This goes through the whole entity, not just the text's record, so the reading side has to be
  // readDwgFields. readBack would start on the entity's part as if it were the record.
  m->writeDwgFields(&filer);
  QeDbMTextPtr r = QeDbMText::createObject();
  db->addObject(r.get());
  filer.rewind();
  r->readDwgFields(&filer);
  EXPECT_TRUE(r->normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(r->contents(), m->contents());
  EXPECT_EQ(filer.bytesRemaining(), 0);
}
}  // namespace
