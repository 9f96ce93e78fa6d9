/*
 * Checks text style records, viewport records, multiline styles and font records against the
 * fixture's database: their setters, DWG and DXF filing, round trip data, audit and erase rules. A
 * test makes a record or style, drives it through its class or its impl object, and reads the
 * outcome from getters, a recording audit or a second object. Filing tests write, move the filer
 * back to its start, read into a new object and compare. Records taken through the fixture's hold
 * stay open until the test ends; release is called where closing the record is what matters.
 * tablesErrorCode turns a raised error into its number, with 0 for none.
 */
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbIdMapping.h"
#include "tests/database/tables/RecordsTestSupport.h"

namespace {

class RecordsStyleTest : public RecordsTest {
protected:
  // The smart pointer goes into the fixture's list, so the raw pointer stays usable after the
  // temporary that addStyle returned is gone.
  QeDbTextStyleRecord* style(const QeSmartPtr<QeDbTextStyleTableRecord>& record) { return qedbTextStyle(hold(record)); }
};

// The flag word is composed from several members. 0x15 is 0x10 + 0x04 + 0x01: the two low bits
// come out as the vertical and shape file settings, and the rest stays with the base class.
TEST_F(RecordsStyleTest, ComposedFlags) {
  QeDbTextStyleRecord* s = style(addStyle(u"Flags"));
  QeDbTextStyleTableRecordImpl* impl = s->textStyleImpl();
  impl->setRecordFlags(0x15);
  EXPECT_TRUE(s->isShapeFile());
  EXPECT_TRUE(s->isVertical());
  // The qualified call passes by the override and reads what the base holds, 0x10; the plain call
  // below puts the two bits back and gives 0x15.
  EXPECT_EQ(impl->QeDbSymbolTableRecordImpl::recordFlags(), 0x10);
  EXPECT_EQ(impl->recordFlags(), 0x15);
}

TEST_F(RecordsStyleTest, FontAndFileName) {
  // setFont files the typeface as extended data under this application name, so the name is
  // registered first.
  db->addRegAppName(QeString(u"ACAD"));
  QeDbTextStyleRecord* s = style(addStyle(u"Arial"));
  s->setFont(QeString(u"Arial"), true, false, 0, 34);
  const std::uint32_t packed = s->textStyleImpl()->packedDescription;
  // Bold is bit 25 and the pitch and family value 34 sits in the low bits. Italic is off and the
  // character set is 0, so neither adds anything.
  EXPECT_EQ(packed, (1u << 25) | 34u);
  QeResBufPtr xdata = s->xdataFor(QeString(u"ACAD"));
  // The chain is the application name, the typeface and the packed value. Both links are checked
  // here because the lines below follow them without asking.
  ASSERT_TRUE(xdata && xdata->next() && xdata->next()->next());
  EXPECT_EQ(xdata->next()->getString(), u"Arial");
  EXPECT_EQ(static_cast<std::uint32_t>(xdata->next()->next()->getInt32()), packed);
  QeString face;
  // These start with values other than those expected, so a call that left them untouched would
  // fail the checks.
  bool bold = false, italic = true;
  int charset = -1, pitch = -1;
  s->font(face, bold, italic, charset, pitch);
  EXPECT_EQ(face, u"Arial");
  EXPECT_TRUE(bold);
  EXPECT_FALSE(italic);
  EXPECT_EQ(pitch, 34);

  // A font file replaces the typeface and its extended data.
  s->setFileName(QeString(u"romans"));
  s->font(face, bold, italic, charset, pitch);
  EXPECT_TRUE(face.isEmpty());
  EXPECT_FALSE(s->xdataFor(QeString(u"ACAD")));
  EXPECT_EQ(s->fontDependency(), u"romans.shx");

  // The typeface read with a drawing's extended data after the fields.
  s->setExtendedData(recordsChain({rbString(1001, u"ACAD"), rbString(1000, u"Verdana"), rbInt32(1071, 0x22)}).get());
  // Setting extended data on the record is one step and taking the font from it another, as when a
  // reader has filled the fields first. The value 0x22 is 34, which comes back as the pitch.
  s->applyFontFromXData();
  s->font(face, bold, italic, charset, pitch);
  EXPECT_EQ(face, u"Verdana");
  EXPECT_EQ(pitch, 0x22);
}

// A name without an extension gets .shx, one that has an extension keeps it, and an empty name
// stays empty so that no file called .shx is asked for. The name "a" is shorter than an extension,
// which a test of the last four characters has to allow for.
TEST_F(RecordsStyleTest, DependencyNames) {
  struct Case {
    const char16_t* file;
    const char16_t* name;
  };
  for (const Case& c : {Case{u"", u""}, Case{u"txt", u"txt.shx"}, Case{u"a", u"a.shx"}, Case{u"simplex.shx", u"simplex.shx"},
                        Case{u"arial.ttf", u"arial.ttf"}, Case{u"romans", u"romans.shx"}})
    EXPECT_EQ(qedbFontDependencyName(QeString(c.file)), c.name) << QeString(c.file).toUtf8();
}

// The database lists the font files its styles use: one entry per file
// with a count of the styles that use it, following renames, erase, unerase
// and hand-over; a typeface's file is named when the list is read.
TEST_F(RecordsStyleTest, TheDatabaseListsTheFontFilesOfItsStyles) {
  db->setUndoMark();  // erased records stay in the database
  QeFileDependencyManagerPtr manager = qedbFileDependencyManager(db.get());
  // Gives the number of styles using a file, or 0 when the list has no entry for it, so a file
  // given up by its last style and one never named look alike.
  auto listed = [&](const char16_t* file) {
    QeFileDependencyInfoPtr entry;
    if (manager->entryByKey(QeString(QeFileDependencyFeature::kText), QeString(file), entry, true) != 0) return 0;
    return static_cast<int>(entry->referenceCount.load());
  };
  QeDbTextStyleRecord* a = style(addStyle(u"A"));
  QeDbTextStyleRecord* b = style(addStyle(u"B"));
  a->setFileName(QeString(u"romans"));
  a->setBigFontFileName(QeString(u"bigfont"));
  b->setFileName(QeString(u"romans"));
  // Both styles name romans without its extension. The list is keyed by the completed name,
  // romans.shx, and has one entry with a count of 2.
  EXPECT_EQ(listed(u"romans.shx"), 2);
  EXPECT_EQ(listed(u"bigfont.shx"), 1);
  // Changing the file takes the style off the old entry as well as putting it on the new one:
  // romans.shx goes from 2 to 1 and simplex.shx starts at 1.
  a->setFileName(QeString(u"simplex.shx"));
  EXPECT_EQ(listed(u"romans.shx"), 1);
  EXPECT_EQ(listed(u"simplex.shx"), 1);
  // An erased style stops counting although it still holds its file name, which is how unerasing
  // can bring the count back from 0 to 1.
  ASSERT_EQ(b->setErased(true), 0);
  EXPECT_EQ(listed(u"romans.shx"), 0);
  ASSERT_EQ(b->setErased(false), 0);
  EXPECT_EQ(listed(u"romans.shx"), 1);

  QeDbTextStyleRecord* c = style(addStyle(u"C"));
  c->setFileName(QeString(u"arial.ttf"));
  EXPECT_EQ(listed(u"arial.ttf"), 1);
  c->setFont(QeString(u"Arial"), false, false, 0, 34);
  // The typeface's file is named when the list is read.
  EXPECT_TRUE(c->textStyleImpl()->fontRef.fileName().isEmpty());
  // Without a TrueType file from the host the file name stands.
  EXPECT_EQ(listed(u"arial.ttf"), 1);
  // Looking the file up through listed has filled the name in. That is why the check for an empty
  // name has to stand before that call.
  EXPECT_EQ(c->textStyleImpl()->fontRef.fileName(), QeString(u"arial.ttf"));

  // A style handed over to another object gives its files up.
  QeSmartPtr<QeDbTextStyleTableRecord> replacement = QeDbTextStyleTableRecord::createObject();
  // Style a was the one user of simplex.shx and of bigfont.shx, so both counts fall from 1 to 0.
  // The replacement is new and names no files of its own.
  a->handOverIdentity(replacement.get());
  EXPECT_EQ(listed(u"simplex.shx"), 0);
  EXPECT_EQ(listed(u"bigfont.shx"), 0);
}

// Values out of range raise nothing here. A scale of -2 reads back as 1, an angle of 100 degrees
// as 0, and -15 degrees is turned into the same direction as a positive angle, 360 - 15 = 345.
TEST_F(RecordsStyleTest, ValueRules) {
  QeDbTextStyleRecord* s = style(addStyle(u"Rules"));
  s->setXScale(-2.0);
  EXPECT_EQ(s->xScale(), 1.0);
  s->setObliquingAngle(100.0 * std::numbers::pi / 180.0);
  EXPECT_EQ(s->obliquingAngle(), 0.0);
  s->setObliquingAngle(-15.0 * std::numbers::pi / 180.0);
  EXPECT_NEAR(s->obliquingAngle(), 345.0 * std::numbers::pi / 180.0, 1e-12);
}

TEST_F(RecordsStyleTest, ShapeFileStylesFileAnEmptyName) {
  QeDbTextStyleRecord* shape = style(addStyle(u"ltypeshp"));
  shape->setIsShapeFile(true);
  TablesDxfFiler dxf;
  dxf.db = db.get();
  EXPECT_EQ(tablesErrorCode([&] { shape->writeDxfFields(&dxf); }), 0);
  // findGroup gives the position of the group, or a negative number when there is none. The record
  // is called ltypeshp in memory, yet group 2 is written with an empty name.
  EXPECT_GE(dxf.findGroup(2, QeString()), 0);
  // The mangled name of a shape file in the reference case.
  EXPECT_TRUE(shape->textStyleImpl()->mangleName(4, 3, QeString(u"x"), 0, QeString(u"REF")));
  // The mangled name is the word SHAPE, a bar and the name of the reference. Neither the record's
  // own name nor the x passed in shows up in it.
  EXPECT_EQ(shape->textStyleImpl()->getName(), u"SHAPE|REF");
}

TEST_F(RecordsStyleTest, DwgAndDxfRoundTrip) {
  // The values set here differ from those of a new style, such as 1.25 against a prior size of
  // 0.2, so a field lost on the way shows up in the copy.
  QeDbTextStyleRecord* s = style(addStyle(u"Round"));
  s->setFont(QeString(u"Arial"), false, true, 0, 0);
  s->setBigFontFileName(QeString(u"big"));
  s->setTextSize(2.5);
  s->setBackward(true);
  s->setPriorSize(1.25);
  QeStaticRxObject<QeDbCopyFiler> copyFiler(db.get());
  s->writeDwgFields(&copyFiler);
  copyFiler.rewind();
  QeSmartPtr<QeDbTextStyleTableRecord> copy = QeDbTextStyleTableRecord::createObject();
  copy->readDwgFields(&copyFiler);
  QeDbTextStyleRecord* c = qedbTextStyle(copy.get());
  QeString face;
  bool bold, italic;
  int charset, pitch;
  c->font(face, bold, italic, charset, pitch);
  EXPECT_EQ(face, u"Arial");
  EXPECT_TRUE(italic);
  // The big font name comes back as it was given. The .shx extension belongs to the dependency
  // name and is not stored with the style.
  EXPECT_EQ(c->bigFontFileName(), u"big");
  EXPECT_TRUE(c->isBackward());
  // Checked beside isBackward to show that the two mirror settings are not mixed up when they are
  // filed.
  EXPECT_FALSE(c->isUpsideDown());
  EXPECT_EQ(c->textSize(), 2.5);
  EXPECT_EQ(c->priorSize(), 1.25);

  TablesDxfFiler dxf;
  dxf.db = db.get();
  s->writeDxfFields(&dxf);
  // The groups just written are read again from the first one; without this the reader would start
  // behind the last.
  dxf.pos = 0;
  QeSmartPtr<QeDbTextStyleTableRecord> fromDxf = QeDbTextStyleTableRecord::createObject();
  EXPECT_EQ(fromDxf->readDxfFields(&dxf), 0);
  EXPECT_EQ(qedbTextStyle(fromDxf.get())->getName(), u"Round");
  EXPECT_TRUE(qedbTextStyle(fromDxf.get())->isBackward());
  EXPECT_EQ(qedbTextStyle(fromDxf.get())->priorSize(), 1.25);
}

TEST_F(RecordsStyleTest, EraseRulesAndPriorSizeOnClose) {
  db->setUndoMark();  // erased records stay in the database
  QeSmartPtr<QeDbTextStyleTableRecord> first = addStyle(u"Standard");
  QeSmartPtr<QeDbTextStyleTableRecord> current = addStyle(u"Current");
  QeSmartPtr<QeDbTextStyleTableRecord> other = addStyle(u"Other");
  EXPECT_EQ(qedbTextStyle(other.get())->priorSize(), 0.2);
  // Makes this style the current one of the drawing, which protects it from being erased below and
  // ties its prior size to the header when it is closed.
  header().m_TEXTSTYLE = current->objectId();
  // Standard is refused although it is not current, the current style although it is not Standard,
  // both with code 116. A style that is neither can be erased.
  EXPECT_EQ(first->setErased(true), 116);
  EXPECT_EQ(current->setErased(true), 116);
  EXPECT_EQ(other->setErased(true), 0);
  const QeDbObjectId id = current->objectId();
  // Releasing the pointer closes the record, and closing is what stores the header's text size as
  // its prior size. The id is taken beforehand because the pointer is empty afterwards.
  current.release();
  QeDbObjectPtr reopened = id.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(qedbTextStyle(reopened.get())->priorSize(), 3.5);  // TEXTSIZE of the fixture
}

TEST_F(RecordsStyleTest, Audit) {
  QeDbTextStyleRecord* s = style(addStyle(u"Audit"));
  // The width factor is put straight into the impl object, past the rules of setXScale. The audit
  // has to find it and, when fixing, set it back to 1.
  s->textStyleImpl()->widthFactor = 150.0;
  s->setTextSize(5e-11);
  RecordingAudit audit;
  audit.setFixing(true);
  s->impl()->audit(&audit);
  EXPECT_TRUE(audit.hasValue(QeString(u"Scale factor 150 not in range")));
  EXPECT_EQ(s->xScale(), 1.0);
  // A size as small as 5e-11 counts as an error and becomes 0. Together with the width factor that
  // makes the two errors counted below.
  EXPECT_EQ(s->textSize(), 0.0);
  EXPECT_EQ(audit.numErrors(), 2);
}

// ---------------------------------------------------------------------------
// Viewport records

class RecordsViewportTest : public RecordsTest {
protected:
  QeDbViewportRecord* vport(const QeSmartPtr<QeDbViewportTableRecord>& record) { return qedbViewportRecord(hold(record)); }
  // The records share one name, which the viewport table allows: records of the same name make up
  // one configuration.
  QeSmartPtr<QeDbViewportTableRecord> addVport() { return addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active"); }
};

TEST_F(RecordsViewportTest, CornerSetters) {
  QeDbViewportRecord* v = vport(addVport());
  // An x of exactly 1.0 is still accepted, while 1.0000001 raises code 5. The refused call leaves
  // the corner where it was.
  v->setLowerLeftCorner(QeGePoint2d(1.0, 1.0));
  EXPECT_EQ(v->lowerLeftCorner().x, 1.0);
  EXPECT_EQ(tablesErrorCode([&] { v->setLowerLeftCorner(QeGePoint2d(1.0000001, 0.0)); }), 5);
  EXPECT_EQ(v->lowerLeftCorner().x, 1.0);
}

TEST_F(RecordsViewportTest, DxfGroups) {
  QeSmartPtr<QeDbViewportTableRecord> record = QeDbViewportTableRecord::createObject();
  RecordingAudit audit;
  TablesDxfFiler dxf;
  dxf.audit = &audit;
  dxf.add(100, QeString(u"AcDbViewportTableRecord"));
  dxf.add(2, QeString(u"*Active"));
  // Both corners have x = 0.5, so the rectangle has no width. The reader puts the corners back to
  // x = 0 and x = 1 and counts one error for the whole read.
  dxf.groups.push_back({10, QeGePoint3d(0.5, 0.5, 0.0)});
  dxf.groups.push_back({11, QeGePoint3d(0.5, 1.0, 0.0)});
  dxf.add(41, 2.0);  // before the height
  dxf.add(40, 10.0);
  dxf.add(71, std::int64_t(16));
  dxf.add(74, std::int64_t(7));
  // 9 is not taken as a render mode; the record reads back with mode 0.
  dxf.add(281, std::int64_t(9));
  EXPECT_EQ(record->readDxfFields(&dxf), 0);
  QeDbViewportRecord* v = qedbViewportRecord(record.get());
  EXPECT_EQ(v->lowerLeftCorner().x, 0.0);  // x not increasing: reset
  EXPECT_EQ(v->upperRightCorner().x, 1.0);
  EXPECT_EQ(audit.numErrors(), 1);
  // Group 41 is the ratio of width to height and comes before the height here, so it has to be
  // kept until group 40 is known: 2 * 10 = 20.
  EXPECT_EQ(v->viewportImpl()->viewWidth, 20.0);
  // The 16 of group 71 does not appear in the view mode, but it is not lost either: the writer
  // gives it back below.
  EXPECT_EQ(v->viewInfo().viewMode, 0);
  EXPECT_EQ(v->viewInfo().renderMode, 0);
  EXPECT_TRUE(v->isUcsIconOn());
  EXPECT_TRUE(v->isUcsIconAtOrigin());
  // 7 is 1 + 2 + 4: icon on, icon at the origin, and a third bit that is kept apart. The current
  // form writes all three again, while the release 12 form writes 7 & 3 = 3.
  EXPECT_TRUE(v->viewportImpl()->ucsIconBit2);

  TablesDxfFiler out;
  v->writeDxfFields(&out);
  TablesDxfFiler r12;
  v->writeDxfR12Fields(&r12);
  for (const DxfGroup& g : out.groups) {
    if (g.code == 71) {
      EXPECT_EQ(std::get<std::int64_t>(g.value), 16);
    }
    if (g.code == 74) {
      EXPECT_EQ(std::get<std::int64_t>(g.value), 7);
    }
  }
  for (const DxfGroup& g : r12.groups) {
    if (g.code == 74) {
      EXPECT_EQ(std::get<std::int64_t>(g.value), 3);
    }
  }
}

TEST_F(RecordsViewportTest, DwgSnapFieldsByVersion) {
  QeDbViewportRecord* v = vport(addVport());
  v->setSnapAngle(0.5);
  v->setSnapBase(QeGePoint2d(2.0, 3.0));
  v->setGridAdaptive(false);
  v->setGridMajor(7);
  // The snap angle is lost at 26 and kept at 25 and 31. The grid fields are filed from 26 on, so
  // at 25 the copy shows the values of a new record, 5 and adaptive.
  for (int version : {25, 26, 31}) {
    MemoryDwgFiler out;
    out.version = version;
    v->writeDwgFields(&out);
    out.rewind();
    QeSmartPtr<QeDbViewportTableRecord> copy = QeDbViewportTableRecord::createObject();
    copy->readDwgFields(&out);
    QeDbViewportRecord* c = qedbViewportRecord(copy.get());
    // The reader must end exactly where the writer did. If the two disagreed about which fields a
    // version holds, bytes would be left over.
    EXPECT_EQ(out.pos, out.bytes.size()) << version;
    EXPECT_EQ(c->snapAngle(), version == 26 ? 0.0 : 0.5) << version;
    EXPECT_EQ(c->gridMajor(), version > 25 ? 7 : 5) << version;
    EXPECT_EQ(c->isGridAdaptive(), version > 25 ? false : true) << version;
  }
}

TEST_F(RecordsViewportTest, DefaultsAndGridFlags) {
  QeDbViewportRecord* v = vport(addVport());
  // With true, a new view is 297 high and its snap spacing is 10, the same spacing the audit test
  // below expects when the drawing's measurement is 1.
  v->setDefaults(true);
  EXPECT_EQ(v->viewInfo().viewHeight, 297.0);
  EXPECT_EQ(v->snapSpacing().x, 10.0);
  EXPECT_FALSE(v->isGridBoundToLimits());
  v->setGridBoundToLimits(true);
  EXPECT_TRUE(v->isGridBoundToLimits());
  // The stored bit has the opposite sense of the getter: binding the grid to the limits leaves the
  // lowest bit clear.
  EXPECT_EQ(v->viewportImpl()->gridFlags & 1, 0);
}

TEST_F(RecordsViewportTest, UcsTravelsThroughRoundTripData) {
  QeDbViewportRecord* v = vport(addVport());
  // This is a reference into the record, so the assignments below through view change the record
  // itself, also after the save.
  QeViInfo& view = v->viewInfoForWrite();
  view.ucsOrigin = QeGePoint3d(1.0, 2.0, 3.0);
  view.elevation = 4.0;
  view.renderMode = 2;
  v->viewportImpl()->saveRoundTripData(v, 0, 21);
  ASSERT_TRUE(qedbReadRoundTrip(v));
  // The fields are cleared after the save, so the values checked below can only have come from the
  // stored section.
  view.ucsOrigin = QeGePoint3d(0.0, 0.0, 0.0);
  view.elevation = 0.0;
  view.renderMode = 0;
  v->viewportImpl()->restoreRoundTripData(v, 0, 21);
  EXPECT_EQ(v->viewInfo().ucsOrigin.y, 2.0);
  EXPECT_EQ(v->viewInfo().elevation, 4.0);
  EXPECT_EQ(v->viewInfo().renderMode, 2);
  EXPECT_FALSE(qedbReadRoundTrip(v));  // the section was all there was
  // Restoring takes its section out of the stored chain. As nothing else was in it, the record and
  // the extension dictionary made for it go too.
  EXPECT_TRUE(v->extensionDictionaryId().isNull());

  // A broken section is dropped with what follows it.
  qedbWriteRoundTrip(v, recordsChain({rbString(102, u"KEEP"), rbString(102, u"UCS"), rbInt16(74, 1), rbString(1, u"x")}).get());
  // The UCS section has a string after its first number and cannot be read. The chain is cut at
  // the section's marker, which leaves KEEP in front of it.
  v->viewportImpl()->restoreRoundTripData(v, 0, 21);
  QeResBufPtr left = qedbReadRoundTrip(v);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->getString(), u"KEEP");
  EXPECT_FALSE(left->next());
}

TEST_F(RecordsViewportTest, AuditOfSpacingAndAxes) {
  for (std::int16_t measurement : {0, 1}) {
    db->headerUnits().measurement = measurement;
    // A new record is needed in each pass, because the audit repairs the one it is given.
    QeDbViewportRecord* v = vport(addVport());
    v->setSnapSpacing(QeGePoint2d(0.0, 0.0));
    // An axis of length 2 still has a direction and is scaled to length 1. The zero axis has none
    // and is replaced by the Y direction.
    v->viewInfoForWrite().ucsXAxis = QeGeVector3d(2.0, 0.0, 0.0);
    v->viewInfoForWrite().ucsYAxis = QeGeVector3d(0.0, 0.0, 0.0);
    RecordingAudit audit;
    audit.setFixing(true);
    v->impl()->audit(&audit);
    // The drawing's measurement decides what a zero spacing becomes: 10 when it is 1, 0.5 when it
    // is 0.
    const double expected = measurement == 1 ? 10.0 : 0.5;
    EXPECT_EQ(v->snapSpacing().x, expected);
    EXPECT_EQ(v->snapSpacing().y, expected);
    EXPECT_EQ(v->viewInfo().ucsXAxis.x, 1.0);
    EXPECT_EQ(v->viewInfo().ucsYAxis.y, 1.0);
    EXPECT_EQ(audit.numErrors(), 4);
  }
}

// ---------------------------------------------------------------------------
// Multiline styles and the font table

class RecordsMlineTest : public RecordsTest {};

// Elements run from the largest offset to the smallest, whatever order they are added in. The list
// is 0.5, 0, -0.5 when a second 0 arrives; it goes in front of its equal, so addElement gives back
// 1 and the ByBlock colour is found there.
TEST_F(RecordsMlineTest, ElementsSortedByOffset) {
  QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
  for (double offset : {0.5, -0.5, 0.0}) style->addElement(offset, QeCmColor(QeCm::kByLayer), byLayer);
  EXPECT_EQ(style->addElement(0.0, QeCmColor(QeCm::kByBlock), byLayer), 1);
  ASSERT_EQ(style->numElements(), 4);
  EXPECT_EQ(style->elementAt(0).offset, 0.5);
  EXPECT_TRUE(style->elementAt(1).color.isByBlock());
  EXPECT_EQ(style->elementAt(3).offset, -0.5);
}

// A bound style takes the name of the key the bind gave it; other clones
// keep their names.
TEST_F(RecordsMlineTest, ABoundStyleTakesTheNameOfItsNewKey) {
  QeDbDictionaryPtr styles = QeDbDictionary::createObject();
  db->addObject(styles.get());
  for (const int context : {QeDbCloneContext::kBind, QeDbCloneContext::kDeepClone}) {
    SCOPED_TRACE(context);
    QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
    style->setName(QeString(u"Walls"));
    const QeString key = QeString(u"Site$") + QeString::fromUtf8(std::to_string(context)) + u"$Walls";
    // The key and the style's own name differ on purpose. On a bind adoptClone has to find the key
    // the style is filed under in the context dictionary and take it as the name.
    styles->putByName(key, style.get());
    QeDbIdMapping idMap(db.get(), db.get(), context);
    idMap.setContextObjectId(styles->objectId());
    QeDbIdPair pair(style->objectId(), style->objectId(), true, true);
    style->adoptClone(pair, styles.get(), idMap);
    EXPECT_EQ(style->name(), context == QeDbCloneContext::kBind ? key : QeString(u"Walls"));
  }
}

TEST_F(RecordsMlineTest, NameRule) {
  QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
  EXPECT_EQ(tablesErrorCode([&] { style->setName(QeString(u"two words")); }), 5);
  // This name has 33 characters. Like the blank in the name above, the length is refused with code
  // 5, whereas the repair function mends a name instead of refusing it.
  EXPECT_EQ(tablesErrorCode([&] { style->setName(QeString(u"A23456789012345678901234567890123")); }), 5);
  style->setName(QeString(u"Standard"));
  EXPECT_EQ(style->name(), u"Standard");
  EXPECT_EQ(qedbMakeValidMlineStyleName(QeString(u"a b")), u"a_b");
}

TEST_F(RecordsMlineTest, DxfNameRepairKeepsTheDictionaryInStep) {
  QeSmartPtr<QeDbDictionary> dict = newDictionary();
  const QeString longName(u"A long style name with blanks that goes on");
  const QeString repaired = qedbMakeValidMlineStyleName(longName);
  ASSERT_EQ(repaired.length(), 31);
  QeDbMlineStylePtr taken = QeDbMlineStyle::createObject();
  // The repaired name is occupied, so the style read below cannot simply take it.
  dict->putByName(repaired, taken.get());
  QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
  dict->putByName(longName, style.get());

  TablesDxfFiler dxf;
  dxf.db = db.get();
  dxf.add(100, QeString(u"AcDbMlineStyle"));
  // The two leading blanks are dropped before the repair; otherwise they would show up as
  // underscores at the start of the name.
  dxf.add(2, QeString(u"  ") + longName);
  dxf.add(70, std::int64_t(0x411));
  dxf.add(71, std::int64_t(1));
  dxf.add(49, 0.5);
  dxf.add(62, std::int64_t(256));
  dxf.add(6, QeString(u"bylayer"));
  EXPECT_EQ(style->readDxfFields(&dxf), 0);
  // The repaired name is 31 characters long and already at the limit, so the counter replaces its
  // last character instead of being added: 30 characters and a 0. The dictionary entry moves to
  // the same name.
  const QeString expected = repaired.left(30) + u"0";
  EXPECT_EQ(style->name(), expected);
  EXPECT_EQ(dict->getIdAt(expected), style->objectId());
  ASSERT_EQ(style->numElements(), 1);
  EXPECT_EQ(style->elementAt(0).linetype, byLayer);
  EXPECT_EQ(style->flags(), 0x411);

  MemoryDwgFiler out;
  out.db = db.get();
  style->writeDwgFields(&out);
  out.rewind();
  QeDbMlineStylePtr copy = QeDbMlineStyle::createObject();
  copy->readDwgFields(&out);
  EXPECT_EQ(copy->flags(), 0x411);
  EXPECT_EQ(copy->elementAt(0).linetype, byLayer);
}

// DWG keeps the flags in a bit layout of its own: the fill, the start's
// and the end's arcs exchanged with the bit beside them, other bits dropped.
TEST_F(RecordsMlineTest, DwgFilesTheFlagsInItsOwnBitLayout) {
  auto written = [&](std::uint16_t flags) {
    QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
    style->setFlags(flags);
    MemoryDwgFiler out;
    out.db = db.get();
    style->writeDwgFields(&out);
    return out.bytes;
  };
  // The word is where the data of a style whose fill is on differ from
  // those of a style without flags.
  const std::vector<std::uint8_t> none = written(0);
  const std::vector<std::uint8_t> fill = written(QeDbMlineStyleFlags::kFillOn);
  ASSERT_EQ(fill.size(), none.size());
  // The two byte lists are equal up to the flag word. The fill is filed as 0x2, in the word's low
  // byte, so the first difference marks where the word begins.
  std::size_t at = 0;
  while (at < none.size() && fill[at] == none[at]) ++at;
  // Fails when no difference was found, and makes sure that both bytes of the word exist before
  // they are copied out below.
  ASSERT_LT(at + 1, none.size());
  // 0x411 is 0x400 + 0x10 + 0x1 and is filed as 0x200 + 0x10 + 0x2 = 0x212. 0x773 has both bits of
  // each exchanged pair and maps to itself; 0x1000 is not filed.
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {
      {0x1, 0x2},     {0x2, 0x1},     {0x10, 0x10},  {0x20, 0x40},   {0x40, 0x20},  {0x100, 0x100},
      {0x200, 0x400}, {0x400, 0x200}, {0x1000, 0x0}, {0x411, 0x212}, {0x773, 0x773}};
  for (const auto& [flags, word] : cases) {
    MemoryDwgFiler out;
    out.db = db.get();
    out.bytes = written(flags);
    ASSERT_EQ(out.bytes.size(), none.size()) << flags;
    std::uint16_t got = 0;
    std::memcpy(&got, out.bytes.data() + at, 2);
    EXPECT_EQ(got, word) << std::hex << flags;
    QeDbMlineStylePtr copy = QeDbMlineStyle::createObject();
    // The copy starts with other flags set, so a reader that added bits instead of replacing the
    // word would be caught.
    copy->setFlags(0xFFFF);
    copy->readDwgFields(&out);
    EXPECT_EQ(copy->flags(), flags & 0x773) << std::hex << flags;
  }
}

TEST_F(RecordsMlineTest, UnknownLinetypeNameGivesContinuous) {
  TablesDxfFiler dxf;
  dxf.db = db.get();
  dxf.add(100, QeString(u"AcDbMlineStyle"));
  dxf.add(71, std::int64_t(1));
  dxf.add(49, 0.0);
  dxf.add(62, std::int64_t(1));
  dxf.add(6, QeString(u"NOSUCH"));
  QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
  db->addObject(style.get());
  EXPECT_EQ(style->readDxfFields(&dxf), 0);
  // The name is not in the linetype table. Reading still succeeds, and the element gets a usable
  // linetype instead of a null id.
  EXPECT_EQ(style->elementAt(0).linetype, continuous);
}

// A style read again from its groups holds the elements they list, not
// those and its old ones.
TEST_F(RecordsMlineTest, DxfElementsReplaceTheOldOnes) {
  QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
  db->addObject(style.get());
  for (double offset : {0.5, -0.5}) style->addElement(offset, QeCmColor(QeCm::kByLayer), byLayer);
  TablesDxfFiler dxf;
  dxf.db = db.get();
  dxf.add(100, QeString(u"AcDbMlineStyle"));
  dxf.add(71, std::int64_t(2));
  // An element is three groups: 49 opens it with its offset, then come the colour and the
  // linetype. Two elements follow, so a style that kept its old ones would end up with four.
  for (double offset : {0.25, -0.25}) {
    dxf.add(49, offset);
    dxf.add(62, std::int64_t(256));
    dxf.add(6, QeString(u"BYLAYER"));
  }
  EXPECT_EQ(style->readDxfFields(&dxf), 0);
  ASSERT_EQ(style->numElements(), 2);
  EXPECT_EQ(style->elementAt(0).offset, 0.25);
  EXPECT_EQ(style->elementAt(1).offset, -0.25);
}

TEST_F(RecordsMlineTest, Audit) {
  QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
  db->addObject(style.get());
  style->setStartAngle(5.0 * std::numbers::pi / 180.0);
  RecordingAudit audit;
  audit.setFixing(true);
  style->impl()->audit(&audit);
  // The report gives the angle in degrees although the style stores radians. The fix sets it to a
  // right angle.
  EXPECT_TRUE(audit.hasValue(QeString(u"Start angle 5")));
  EXPECT_NEAR(style->startAngle(), std::numbers::pi / 2.0, 1e-12);
  // The style had no elements, which is the second error; the fix gives it one with the ByLayer
  // linetype.
  ASSERT_EQ(style->numElements(), 1);
  EXPECT_EQ(style->elementAt(0).linetype, byLayer);
  EXPECT_EQ(audit.numErrors(), 2);
}

// A drawing of 2004 or later files colours whole, so a damaged one keeps an
// index no setter takes. The check counts each such colour once and, when
// fixing, makes it ByLayer; the style reports the item it belongs to.
TEST_F(RecordsMlineTest, DamagedColoursAreCountedAndRepaired) {
  const auto damaged = [&](std::int16_t index) {
    QeStaticRxObject<QeDbCopyFiler> filer(db.get());
    filer.wrInt16(0);
    // The index takes the low 16 bits, so 1000 gives 0xC30003E8. The cast to an unsigned 16-bit
    // value keeps a negative index from spreading into the upper bits.
    filer.wrInt32(static_cast<std::int32_t>(0xC3000000u | static_cast<std::uint16_t>(index)));
    filer.wrUInt8(0);
    filer.rewind();
    QeCmColor color;
    color.dwgInFullColor(&filer);
    return color;
  };
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing ? "fixing" : "checking");
    QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
    db->addObject(style.get());
    style->setFlags(QeDbMlineStyleFlags::kFillOn);
    style->addElement(0.5, QeCmColor(QeCm::kByLayer), byLayer);
    style->addElement(-0.5, QeCmColor(QeCm::kByLayer), byLayer);
    style->styleImpl()->fillColor = damaged(1000);
    style->styleImpl()->elements[1].color = damaged(300);
    // Makes sure the damaged index has survived being read and assigned, as the rest of the test
    // depends on it.
    ASSERT_EQ(style->fillColor().colorIndex(), 1000);
    RecordingAudit audit;
    audit.setFixing(fixing);
    style->impl()->audit(&audit);
    std::vector<std::string> values;
    for (const RecordingAudit::Report& r : audit.reports) values.push_back(r.value.toUtf8());
    // Two lines are reported for a damaged colour, first by the colour itself and then by the
    // style naming the item. Four reports therefore stand for two errors.
    EXPECT_EQ(values, (std::vector<std::string>{"Color index 1000", "Fill color", "Color index 300",
                                                "Element(1) has invalid color"}));
    EXPECT_EQ(audit.numErrors(), 2);
    EXPECT_EQ(audit.numFixes(), fixing ? 2 : 0);
    EXPECT_EQ(style->fillColor().isByLayer(), fixing);
    EXPECT_EQ(style->elementAt(1).color.isByLayer(), fixing);
    EXPECT_TRUE(style->elementAt(0).color.isByLayer());
  }
}

TEST_F(RecordsMlineTest, FontRecordsAcceptAnyNameAndFileBothWays) {
  QeSmartPtr<QeDbFontTable> fonts = QeDbFontTable::createObject();
  db->addObject(fonts.get());
  QeSmartPtr<QeDbFontTableRecord> record = QeDbFontTableRecord::createObject();
  // The name contains a colon and slashes, which other symbol records refuse. Font records are
  // named by file paths and have to accept them.
  record->setName(QeString(u"c:/fonts/a:b.shx"));
  fonts->add(record.get());
  QeStaticRxObject<QeDbCopyFiler> copyFiler(db.get());
  record->writeDwgFields(&copyFiler);
  copyFiler.rewind();
  QeSmartPtr<QeDbFontTableRecord> copy = QeDbFontTableRecord::createObject();
  copy->readDwgFields(&copyFiler);
  EXPECT_EQ(copy->getName(), u"c:/fonts/a:b.shx");
}

}  // namespace
