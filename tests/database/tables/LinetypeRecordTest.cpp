/*
 * Exercises linetype records and the linetype table that holds them. The record tests build
 * patterns dash by dash, then send them through traits, DWG and DXF filers, round-trip data and
 * audits, and check that lengths, texts and flags arrive as expected. The table tests rest on one
 * rule: ByBlock and ByLayer live in two slots of their own with reserved indexes, while Continuous
 * and the rest sit in an ordinary list that starts at index 0. Lookup, iteration, DXF output and
 * audit all have to respect that split. Error codes are compared as plain numbers, with 0 for
 * success.
 */
#include "database/core/QeDbStub.h"
#include "graphics/gi/QeGiTraits.h"
#include "tests/database/tables/RecordsTestSupport.h"

namespace {

class RecordsLinetypeTest : public RecordsTest {
protected:
  // Callers often pass a temporary smart pointer and go on using the raw pointer returned here, so
  // the record is handed to hold first; the fixture drops its held records in TearDown.
  QeDbLinetypeRecord* linetype(const QeSmartPtr<QeDbLinetypeTableRecord>& record) { return qedbLinetype(hold(record)); }

  static QeLinetypeDash plainDash(double length) {
    QeLinetypeDash dash;
    dash.length = length;
    return dash;
  }
  static QeLinetypeDash textDash(double length, const char16_t* text) {
    QeLinetypeDash dash;
    dash.length = length;
    dash.flags = QeLinetypeDash::kText;
    dash.text = QeString(text);
    dash.shapeScale = 1.0;
    return dash;
  }
};

TEST_F(RecordsLinetypeTest, PatternLength) {
  QeDbLinetypeRecord* lt = linetype(addLinetype(u"Dashed"));
  EXPECT_EQ(lt->numDashes(), 0);
  EXPECT_EQ(lt->patternLength(), 0.0);
  QeGiLinetype& pattern = lt->pattern();
  pattern.appendDash(plainDash(0.5));
  pattern.appendDash(textDash(-0.25, u"GAS"));
  pattern.appendDash(plainDash(0.0));
  // Gaps count by their absolute length: 0.5 + 0.25 + 0.0 = 0.75. With the gap changed to -0.5 the
  // sum becomes 1.0.
  EXPECT_DOUBLE_EQ(lt->patternLength(), 0.75);
  pattern.setDashLengthAt(1, -0.5);
  EXPECT_DOUBLE_EQ(lt->patternLength(), 1.0);
  // Setting the length of a dash also drops its text, so "GAS" is gone.
  EXPECT_TRUE(lt->textAt(1).isEmpty());
  // With three dashes the last index is 2; index 3 is refused with code 28 and does not extend the
  // pattern.
  EXPECT_EQ(tablesErrorCode([&] { pattern.setDashLengthAt(3, 1.0); }), 28);
}

// Traits that take a linetype's pattern.
class PatternTraits : public QeGiDrawableTraits, public QeGiLinetypeTraits {
public:
  void setLinetype(const std::vector<QeLinetypeDash>& dashes, double patternLength) override {
    taken = true;
    count = dashes.size();
    length = patternLength;
  }
  // Tells a call with an empty pattern from no call at all, which count and length alone could
  // not.
  bool taken = false;
  std::size_t count = 0;
  double length = 0.0;
};

// Drawn, a fixed linetype answers its flag and hands over nothing; another
// gives its dashes and its stored length to traits that take them.
TEST_F(RecordsLinetypeTest, DrawnRecordsGiveTheirPatternToTheTraits) {
  struct Case {
    QeDbObjectId id;
    std::uint32_t flags;
  };
  for (const Case& c : {Case{continuous, 0x20000u}, Case{byBlock, 0x8000u}, Case{byLayer, 0x10000u}}) {
    QeDbObjectPtr record = c.id.openObjectOrThrow(QeDb::kForRead);
    PatternTraits traits;
    EXPECT_EQ(qedbLinetype(record.get())->setAttributes(&traits), c.flags);
    EXPECT_FALSE(traits.taken);
  }
  QeDbLinetypeRecord* lt = linetype(addLinetype(u"Drawn"));
  lt->pattern().appendDash(plainDash(0.5));
  lt->pattern().appendDash(plainDash(-0.25));
  // The stored length is set apart from the dash sum of 0.75 on purpose of the check: the traits
  // must receive 2.0, not a recomputed value.
  lt->setPatternLength(2.0);
  PatternTraits traits;
  EXPECT_EQ(lt->setAttributes(&traits), 0u);
  EXPECT_TRUE(traits.taken);
  EXPECT_EQ(traits.count, 2u);
  EXPECT_DOUBLE_EQ(traits.length, 2.0);
  // The same through the record as a drawable, as the drawing side asks.
  const QeGiDrawable& drawable = *lt;
  PatternTraits asDrawn;
  EXPECT_EQ(drawable.setTraits(&asDrawn), 0u);
  EXPECT_TRUE(asDrawn.taken);
  EXPECT_DOUBLE_EQ(asDrawn.length, 2.0);
  PatternTraits fixed;
  // The temporary pointer that opens the record lives until the end of this full expression, so
  // the drawable reference stays valid during the call.
  EXPECT_EQ(static_cast<const QeGiDrawable&>(*qedbLinetype(continuous.openObjectOrThrow().get())).setTraits(&fixed),
            0x20000u);
  // Traits that take no pattern are left alone.
  QeGiDrawableTraits plain;
  EXPECT_EQ(lt->setAttributes(&plain), 0u);
}

TEST_F(RecordsLinetypeTest, DashAccessors) {
  QeDbLinetypeRecord* lt = linetype(addLinetype(u"Acc"));
  QeLinetypeDash text = textDash(1.0, u"T");
  text.shapeNumber = 9;
  lt->pattern().appendDash(text);
  EXPECT_EQ(lt->shapeNumberAt(0), 0);  // a text element has no shape number
  // The pattern has one dash, so -1 and 1 are the nearest indexes outside it on either side.
  for (int bad : {-1, 1}) {
    EXPECT_EQ(tablesErrorCode([&] { lt->dashLengthAt(bad); }), 28);
    EXPECT_EQ(tablesErrorCode([&] { lt->textAt(bad); }), 28);
  }
}

TEST_F(RecordsLinetypeTest, FixedLinetypesAreProtected) {
  db->setUndoMark();  // erased records stay in the database
  QeDbLinetypeRecord* bb = qedbLinetype(hold(byBlock.openObjectOrThrow(QeDb::kForWrite)));
  // A fixed linetype accepts its own name in another letter case, but a different name gives code
  // 5.
  EXPECT_EQ(tablesErrorCode([&] { bb->setName(QeString(u"BYBLOCK")); }), 0);
  EXPECT_EQ(tablesErrorCode([&] { bb->setName(QeString(u"Blocky")); }), 5);
  QeDbObjectPtr cont = continuous.openObjectOrThrow(QeDb::kForWrite);
  EXPECT_EQ(cont->setErased(true), 116);
  QeSmartPtr<QeDbLinetypeTableRecord> current = addLinetype(u"Current");
  // Being the drawing's current linetype is enough to block the erase with the same code 116 that
  // protects Continuous; an unused record erases normally.
  header().m_CELTYPE = current->objectId();
  EXPECT_EQ(current->setErased(true), 116);
  QeSmartPtr<QeDbLinetypeTableRecord> free = addLinetype(u"Free");
  EXPECT_EQ(free->setErased(true), 0);
}

// The byte offset of the text area: what the record base and the fixed
// fields take.
struct DwgCase {
  int version;
  // Size in bytes of the text area at the end of the record: 256 for version 25 and 512 for
  // version 27.
  std::size_t areaSize;
};

TEST_F(RecordsLinetypeTest, DwgTextAreaRoundTrip) {
  for (const DwgCase& c : {DwgCase{25, 256}, DwgCase{27, 512}}) {
    QeDbLinetypeRecord* lt = linetype(addLinetype(c.version == 25 ? u"Gas25" : u"Gas27"));
    lt->pattern().appendDash(plainDash(0.5));
    lt->pattern().appendDash(textDash(-0.2, u"abc"));
    lt->pattern().appendDash(textDash(-0.2, u"GAS"));
    MemoryDwgFiler out;
    out.version = c.version;
    lt->writeDwgFields(&out);
    // The area is the last block written; the second text follows the first.
    ASSERT_GE(out.bytes.size(), c.areaSize);
    const std::uint8_t* area = out.bytes.data() + out.bytes.size() - c.areaSize;
    // Version 25 stores one byte per character, so "abc" and its terminator take 4 bytes and "GAS"
    // starts at offset 4. Version 27 stores two bytes per character, which moves the start to 4 *
    // 2 = 8.
    if (c.version == 25) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(area)), "abc");
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(area + 4)), "GAS");
    } else {
      EXPECT_EQ(area[0], 'a');
      EXPECT_EQ(area[8], 'G');
    }
    QeSmartPtr<QeDbLinetypeTableRecord> copy = QeDbLinetypeTableRecord::createObject();
    out.rewind();
    copy->readDwgFields(&out);
    QeDbLinetypeRecord* c2 = qedbLinetype(copy.get());
    ASSERT_EQ(c2->numDashes(), 3);
    EXPECT_EQ(c2->textAt(1), u"abc");
    EXPECT_EQ(c2->textAt(2), u"GAS");
    // A text dash is written with its place in the text area; after reading, that place must not
    // show up as a shape number.
    EXPECT_EQ(c2->linetypeImpl()->dashAt(2).shapeNumber, 0);
    // The reader has to consume the whole record, text area included, or whatever follows in a
    // stream would be read from the wrong position.
    EXPECT_EQ(out.pos, out.bytes.size());
  }
}

TEST_F(RecordsLinetypeTest, DwgTextAreaOnlyWhenNeededAndBounded) {
  // A newer file without texts has no area; an older one always has it.
  QeDbLinetypeRecord* lt = linetype(addLinetype(u"Plain"));
  lt->pattern().appendDash(plainDash(0.5));
  lt->pattern().appendDash(plainDash(-0.25));
  MemoryDwgFiler v27, v25;
  v27.version = 27;
  v25.version = 25;
  lt->writeDwgFields(&v27);
  lt->writeDwgFields(&v25);
  MemoryDwgFiler base27, base25;
  base27.version = 27;
  base25.version = 25;
  // These calls write only the part shared by all records. Subtracting it leaves the linetype's
  // own bytes, so a size difference in the shared part between versions cannot blur the
  // comparison.
  qedbrecord::writeDwgFields(lt, &base27);
  qedbrecord::writeDwgFields(lt, &base25);
  EXPECT_EQ(v25.bytes.size() - base25.bytes.size(), v27.bytes.size() - base27.bytes.size() + 256);

  // A damaged place (outside the area) and a text without terminator give
  // texts cut at the area, never a read past it.
  QeDbLinetypeRecord* gas = linetype(addLinetype(u"Damaged"));
  gas->pattern().appendDash(textDash(1.0, u"x"));
  gas->pattern().appendDash(textDash(1.0, u"y"));
  MemoryDwgFiler out;
  out.version = 25;
  gas->writeDwgFields(&out);
  std::uint8_t* area = out.bytes.data() + out.bytes.size() - 256;
  // Overwrites every terminator. The first text starts at the beginning of the area and now runs
  // to its end, which gives exactly 256 characters.
  std::memset(area, 'Z', 256);
  // The second dash's place is the 16-bit value after its length.
  MemoryDwgFiler head;
  head.version = 25;
  QeSmartPtr<QeDbLinetypeTableRecord> empty = QeDbLinetypeTableRecord::createObject();
  empty->setName(QeString(u"Damaged"));
  // The qualified call bypasses the linetype's own override and writes just the base part. The
  // name has to equal that of the damaged record, since its length shifts all that follows.
  qedbLinetype(empty.get())->QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>::writeDwgFields(&head);
  const std::size_t dashes = head.bytes.size() + 4 + 8 + 1 + 1;  // description, length, alignment, count
  // With 8-byte pointers a dash takes 8 + 2 + 32 + 2 + 8 = 52 bytes, so the place of the second
  // dash lies 60 bytes after the first dash begins. A change to the written layout must be
  // followed here.
  const std::size_t dashSize = 8 + 2 + 8 * 4 + 2 + sizeof(std::uintptr_t);
  // 32767 lies far beyond the 256 bytes of the area, so the second text must come back empty.
  const std::uint16_t farAway = 0x7FFF;
  std::memcpy(out.bytes.data() + dashes + dashSize + 8, &farAway, 2);
  QeSmartPtr<QeDbLinetypeTableRecord> copy = QeDbLinetypeTableRecord::createObject();
  out.rewind();
  copy->readDwgFields(&out);
  EXPECT_EQ(qedbLinetype(copy.get())->textAt(0).length(), 256);
  EXPECT_TRUE(qedbLinetype(copy.get())->textAt(1).isEmpty());
}

TEST_F(RecordsLinetypeTest, DxfWritesAtMostTwelveDashes) {
  QeDbLinetypeRecord* lt = linetype(addLinetype(u"Long"));
  // Thirteen dashes are one more than the DXF output takes. Even indexes are 0.2 and odd ones
  // -0.1, which lets the copy be checked by position.
  for (int i = 0; i < 13; ++i) lt->pattern().appendDash(plainDash(i % 2 ? -0.1 : 0.2));
  lt->pattern().dashAt(0) = textDash(0.2, u"T");
  TablesDxfFiler dxf;
  dxf.db = db.get();
  lt->writeDxfFields(&dxf);
  int dashes = 0;
  for (const DxfGroup& g : dxf.groups) {
    if (g.code == 73) {
      // The declared count has to be the limited one, because a reader refuses more dashes than
      // group 73 announces.
      EXPECT_EQ(std::get<std::int64_t>(g.value), 12);
    }
    if (g.code == 49) ++dashes;
  }
  EXPECT_EQ(dashes, 12);
  // A plain dash writes 49 and 74 only.
  EXPECT_EQ(dxf.groups.back().code, 74);

  // Reads back the groups just written, so the position returns to the first one.
  dxf.pos = 0;
  QeSmartPtr<QeDbLinetypeTableRecord> copy = QeDbLinetypeTableRecord::createObject();
  EXPECT_EQ(copy->readDxfFields(&dxf), 0);
  QeDbLinetypeRecord* c = qedbLinetype(copy.get());
  ASSERT_EQ(c->numDashes(), 12);
  EXPECT_EQ(c->textAt(0), u"T");
  EXPECT_DOUBLE_EQ(c->dashLengthAt(1), -0.1);

  // More dashes than group 73 declared: invalid index.
  TablesDxfFiler bad;
  bad.add(100, QeString(u"AcDbLinetypeTableRecord"));
  bad.add(73, std::int64_t(1));
  bad.add(49, 0.5);
  // The first 49 fills the single declared dash; this second one addresses index 1 and raises code
  // 28.
  bad.add(49, 0.5);
  QeSmartPtr<QeDbLinetypeTableRecord> broken = QeDbLinetypeTableRecord::createObject();
  EXPECT_EQ(tablesErrorCode([&] { broken->readDxfFields(&bad); }), 28);
}

TEST_F(RecordsLinetypeTest, NewerDashFlagsTravelInRoundTripData) {
  QeDbLinetypeRecord* lt = linetype(addLinetype(u"Flags"));
  QeLinetypeDash first = plainDash(0.5);
  first.flags = 1;
  QeLinetypeDash second = plainDash(-0.5);
  second.flags = 9;
  lt->pattern().appendDash(first);
  lt->pattern().appendDash(second);
  // Saving for version 29 moves the second dash's flags 9 into round-trip data and leaves 1 in the
  // record, without the 0x8 bit.
  lt->linetypeImpl()->saveRoundTripData(lt, 1, 29);
  EXPECT_EQ(lt->linetypeImpl()->dashAt(1).flags, 1);
  QeResBufPtr chain = qedbReadRoundTrip(lt);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->getString(), u"ACAD_ROUNDTRIP_2011_LINETYPE");
  // The chain begins with its name; the binary chunk follows in the next buffer, and its byte 8
  // holds the saved flags 9.
  const QeBinaryData& chunk = chain->next()->getBinaryChunk();
  ASSERT_EQ(chunk.size(), 12u);
  EXPECT_EQ(chunk.data()[0], 3);
  EXPECT_EQ(chunk.data()[8], 9);
  // Restoring puts the flags back and consumes the saved data, so a later read finds none.
  lt->linetypeImpl()->restoreRoundTripData(lt, 0, 29);
  EXPECT_EQ(lt->linetypeImpl()->dashAt(1).flags, 9);
  EXPECT_FALSE(qedbReadRoundTrip(lt));
  // The extension dictionary made for the record alone goes with it.
  EXPECT_TRUE(lt->extensionDictionaryId().isNull());
}

TEST_F(RecordsLinetypeTest, Audit) {
  QeDbLinetypeRecord* lt = linetype(addLinetype(u"One"));
  lt->pattern().appendDash(plainDash(0.5));
  lt->setDescription(QeString(u"a\tb"));
  RecordingAudit audit;
  audit.setFixing(true);
  lt->impl()->audit(&audit);
  // One dash is too few for a pattern: the fixing audit empties it and resets the length to 0. The
  // tab in the description is a separate finding and is removed, which turns "a\tb" into "ab".
  EXPECT_TRUE(audit.hasValue(QeString(u"Dash count less than 2")));
  EXPECT_EQ(lt->numDashes(), 0);
  EXPECT_EQ(lt->patternLength(), 0.0);
  EXPECT_EQ(lt->description(), u"ab");
  EXPECT_TRUE(audit.hasValue(QeString(u"Description unprintable")));
}

// DWG files mark text dashes with bit 0x8: a fixing audit must keep them.
TEST_F(RecordsLinetypeTest, AuditResetsOnlyDashesWithUnknownFlags) {
  struct Case {
    const char16_t* name;
    std::uint16_t flags;
    int errors;
  };
  // The first three combinations use only bits within 0xF and survive. The last adds 0x10, so one
  // error is counted and the dash loses both its flags and its text.
  for (const Case c : {Case{u"Text", 0x2, 0}, Case{u"DwgText", 0x2 | 0x8, 0}, Case{u"DwgShape", 0x4 | 0x8 | 0x1, 0},
                       Case{u"Unknown", 0x10 | 0x2, 1}}) {
    QeDbLinetypeRecord* lt = linetype(addLinetype(c.name));
    QeLinetypeDash text = plainDash(-0.2);
    text.flags = c.flags;
    text.text = QeString(u"GAS");
    // The plain dash brings the pattern to two, because the audit would clear a pattern with a
    // single dash and report that instead.
    lt->pattern().appendDash(plainDash(0.5));
    lt->pattern().appendDash(text);
    RecordingAudit audit;
    audit.setFixing(true);
    lt->impl()->audit(&audit);
    EXPECT_EQ(audit.numErrors(), c.errors) << c.flags;
    EXPECT_EQ(lt->pattern().dashAt(1).flags, c.errors ? 0 : c.flags) << c.flags;
    EXPECT_EQ(lt->pattern().dashAt(1).text, c.errors ? QeString() : QeString(u"GAS")) << c.flags;
  }
}

// ---------------------------------------------------------------------------
// Table

TEST_F(RecordsLinetypeTest, SlotsAndLookups) {
  db->setUndoMark();  // erased records stay in the database
  QeDbLinetypeSlotTable* table = qedbLinetypeTable(linetypes.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getIdAt(QeString(u"bylayer")), byLayer);
  EXPECT_EQ(table->getIdAt(QeString(u"BYBLOCK")), byBlock);
  EXPECT_EQ(linetypes->byLayerId(), byLayer);
  EXPECT_EQ(db->byLayerLinetypeId(), byLayer);
  EXPECT_TRUE(table->has(byLayer));
  EXPECT_FALSE(table->has(QeDbObjectId()));
  QeDbLinetypeTableImpl* impl = table->linetypeTableImpl();
  // 32767 and 32766 are the reserved indexes of ByLayer and ByBlock. A null id also answers 32767,
  // so that index alone does not prove that an id was given.
  EXPECT_EQ(impl->idAt(32767), byLayer);
  EXPECT_EQ(impl->indexOfId(QeDbObjectId()), 32767);
  EXPECT_EQ(impl->indexOfId(byBlock), 32766);
  EXPECT_EQ(impl->indexOfName(QeString(u"BYLAYER")), 32767);
  EXPECT_EQ(impl->nameAt(32766), u"ByBlock");
  EXPECT_EQ(impl->indexOfId(continuous), 0);

  // A second live ByBlock is a duplicate; an erased one is replaced.
  QeSmartPtr<QeDbLinetypeTableRecord> again = QeDbLinetypeTableRecord::createObject();
  again->setName(QeString(u"byblock"));
  EXPECT_EQ(tablesErrorCode([&] { linetypes->add(again.get()); }), 104);
  // The fixed record refuses the erase itself; a file can hold it erased.
  EXPECT_EQ(byBlock.openObjectOrThrow(QeDb::kForWrite)->setErased(true), 116);
  // Sets the erased flag directly on the stub, past the refusal in setErased, to reach the state
  // in which add may replace the slot.
  byBlock.stub()->setFlags(QeDbStubFlags::kErased);
  const QeDbObjectId replaced = linetypes->add(again.get());
  EXPECT_EQ(linetypes->byBlockId(), replaced);
  EXPECT_EQ(db->byBlockLinetypeId(), replaced);
}

TEST_F(RecordsLinetypeTest, EmptySlotsStillCountAsNames) {
  QeSmartPtr<QeDbLinetypeTable> empty = QeDbLinetypeTable::createObject();
  db->addObject(empty.get());
  QeDbLinetypeSlotTable* table = qedbLinetypeTable(empty.get());
  // The slot names are taken even while the slots are empty: hasName answers true although the
  // lookup gives a null id.
  EXPECT_TRUE(table->hasName(QeString(u"BYLAYER")));
  EXPECT_TRUE(table->getIdAt(QeString(u"bylayer")).isNull());
  EXPECT_FALSE(table->hasName(QeString(u"Dashed")));
}

TEST_F(RecordsLinetypeTest, Iteration) {
  const QeDbObjectId dashed = addLinetype(u"Dashed")->objectId();
  QeDbLinetypeSlotTable* table = qedbLinetypeTable(linetypes.get());
  std::vector<QeDbObjectId> forward;
  for (QeDbSymbolTableIteratorPtr it = table->makeIterator(); !it->done(); it->step()) forward.push_back(it->getRecordId());
  // The slots come first, ByBlock before ByLayer, then the ordinary list in order of insertion.
  // Going backward reverses the whole sequence, so the slots come last.
  EXPECT_EQ(forward, (std::vector<QeDbObjectId>{byBlock, byLayer, continuous, dashed}));

  std::vector<QeDbObjectId> backward;
  for (QeDbSymbolTableIteratorPtr it = table->makeIterator(false); !it->done(); it->step(false))
    backward.push_back(it->getRecordId());
  EXPECT_EQ(backward, (std::vector<QeDbObjectId>{dashed, continuous, byLayer, byBlock}));

  QeDbSymbolTableIteratorPtr it = table->makeIterator();
  // Starts from a slot: one step after ByLayer must cross over into the ordinary list and reach
  // Continuous.
  it->seek(byLayer);
  it->step();
  EXPECT_EQ(it->getRecordId(), continuous);
}

// Drawing-file output of the table (each object is written once per save).
void checkSlotOutput(QeSmartPtr<QeDbLinetypeTable>& linetypes, QeDbDatabase* db, int version) {
  // The id is taken before the release, since the pointer is passed by reference and the fixture's
  // own one is emptied.
  const QeDbObjectId tableId = linetypes->objectId();
  linetypes.release();  // drawing-file output needs closed objects
  QeDbObjectPtr opened = tableId.openObjectOrThrow(QeDb::kForRead);
  TablesDxfFiler dxf;
  dxf.db = db;
  dxf.version = version;
  qedbWriteLinetypeTableDxf(qedbLinetypeTable(opened.get()), &dxf);
  // The slot records are expected only above version 16: 31 writes both, 16 neither. Continuous is
  // written in either case.
  EXPECT_EQ(dxf.findGroup(2, QeString(u"ByBlock")) >= 0, version > 16);
  EXPECT_EQ(dxf.findGroup(2, QeString(u"ByLayer")) >= 0, version > 16);
  EXPECT_GE(dxf.findGroup(2, QeString(u"Continuous")), 0);
  EXPECT_EQ(dxf.textAt(dxf.groups.size() - 1), u"ENDTAB");
}

TEST_F(RecordsLinetypeTest, DxfOutputStartsWithTheSlots) { checkSlotOutput(linetypes, db.get(), 31); }

TEST_F(RecordsLinetypeTest, R12DxfOutputLeavesTheSlotsOut) { checkSlotOutput(linetypes, db.get(), 16); }

TEST_F(RecordsLinetypeTest, AuditMovesContinuousToTheFront) {
  QeDbLinetypeSlotTable* table = qedbLinetypeTable(linetypes.get());
  QeDbLinetypeTableImpl* impl = table->linetypeTableImpl();
  const QeDbObjectId a = addLinetype(u"A")->objectId();
  const QeDbObjectId b = addLinetype(u"B")->objectId();
  // Sets the order directly so that Continuous sits at index 2, the number the audit message must
  // name.
  impl->items() = {a, b, continuous};
  RecordingAudit audit;
  audit.setFixing(true);
  table->audit(&audit);
  EXPECT_TRUE(audit.hasValue(QeString(u"LineType Continuous has invalid index 2")));
  EXPECT_EQ(impl->items().front(), continuous);

  // A ByLayer record that sits in the ordinary store leaves it.
  QeSmartPtr<QeDbLinetypeTableRecord> stray = QeDbLinetypeTableRecord::createObject();
  stray->setName(QeString(u"ByLayer"));
  const QeDbObjectId strayId = db->addObject(stray.get(), linetypes->objectId());
  // Appends past the checks of add, which would refuse a second live ByLayer.
  impl->appendUnsorted(strayId);
  RecordingAudit second;
  second.setFixing(true);
  table->audit(&second);
  EXPECT_TRUE(second.hasValue(QeString(u"LineType ByLayer placed in ordinary list")));
  // The stray's entry becomes null and is not removed, so the list keeps its length and the other
  // indexes do not shift.
  EXPECT_TRUE(impl->items().back().isNull());
  EXPECT_EQ(table->getIdAt(QeString(u"ByLayer")), byLayer);
}

}  // namespace
