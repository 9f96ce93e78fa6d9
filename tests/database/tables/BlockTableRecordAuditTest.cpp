/*
 * Each test damages block records, the block table or layer records in memory, runs an audit over
 * them and compares what was reported. BlocksAudit keeps the reported values and defaults in
 * order, so an index into them also checks the order of the reports. Where a test runs both modes,
 * checking must leave the damage in place and count no fixes, while fixing mends it. Tests aimed
 * at other damage call createMissingMarkers before the block audit, since absent begin and end
 * markers would add two reports of their own.
 */
#include "tests/database/tables/BlockTestSupport.h"

#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"

using BlockAudit = BlocksTest;

TEST_F(BlockAudit, MissingMarkersAreReportedAndCreatedWhenFixing) {
  for (bool fixing : {false, true}) {
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(fixing ? u"Fixed" : u"Checked");
    BlocksAudit audit;
    audit.setFixing(fixing);
    impl(block.get())->audit(&audit);
    // ASSERT rather than EXPECT, because the lines below index the vector and would read past its
    // end if a report were absent.
    ASSERT_EQ(audit.values.size(), 2u);
    EXPECT_EQ(audit.values[0], QeString(u"BlockBegin Id"));
    EXPECT_EQ(audit.values[1], QeString(u"BlockEnd Id"));
    EXPECT_EQ(audit.defaults[0], QeString(u"Created"));
    EXPECT_EQ(audit.numErrors(), 2);
    EXPECT_EQ(audit.numFixes(), fixing ? 2 : 0);
    // A check leaves the id null; a fix fills it with a new marker, which must be owned by this
    // block.
    EXPECT_EQ(impl(block.get())->blockBegin.isNull(), !fixing);
    if (fixing) {
      EXPECT_EQ(qedbTablesOpen(impl(block.get())->blockBegin)->ownerId(), block->objectId());
      BlocksAudit again;
      impl(block.get())->audit(&again);
      EXPECT_EQ(again.numErrors(), 0);
    }
  }
}

// One marker is both erased and owned by another block. The audit reports the erasure first, then
// the owner, and the block ends up with a different begin marker while the old one stays unerased.
TEST_F(BlockAudit, AnErasedForeignBeginGivesTwoErrors) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  QeSmartPtr<QeDbBlockTableRecord> other = addBlock(u"Other");
  qedbblock::createMissingMarkers(block.get());
  // With undo recorded an erased object stays in the database.
  QeStaticRxObject<QeDbUndoFilerImpl> undo(db.get());
  db->setUndoFilerObject(&undo);
  db->setUndoRecording(true);
  undo.setMark(0);
  QeDbObjectPtr begin = qedbTablesOpen(impl(block.get())->blockBegin, QeDb::kForWrite);
  // Kept apart because the fix replaces blockBegin, and the old marker is still examined
  // afterwards.
  const QeDbObjectId beginId = begin->objectId();
  // Changes the marker's owner alone; the block still names it in blockBegin, so the two now
  // disagree.
  begin->impl()->setOwnerIdInStub(other->objectId());
  begin->setErased(true);
  begin.release();
  ASSERT_TRUE(beginId.isErased());
  BlocksAudit audit;
  audit.setFixing(true);
  impl(block.get())->audit(&audit);
  ASSERT_EQ(audit.values.size(), 2u);
  EXPECT_EQ(audit.values[0], QeString(u"BlockBegin Id is erased"));
  EXPECT_EQ(audit.defaults[0], QeString(u"UnErased"));
  // Compares the first 27 characters only, leaving the rest of the message unchecked.
  EXPECT_EQ(audit.values[1].left(27), QeString(u"BlockBegin owner Id is inva"));
  EXPECT_FALSE(beginId.isErasedOrNull());
  EXPECT_NE(impl(block.get())->blockBegin, beginId);
  // The undo filer lives on this function's stack, so the database must let go of it before the
  // function returns.
  db->setUndoRecording(false);
  db->setUndoFilerObject(nullptr);
}

// The entity list audits itself: an id listed twice and an entity no block
// takes (a block end) are reported, and removed when fixing.
TEST_F(BlockAudit, TheEntityListDropsRepeatsAndEntitiesNoBlockTakes) {
  for (bool fixing : {false, true}) {
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(fixing ? u"ListFixed" : u"ListChecked");
    qedbblock::createMissingMarkers(block.get());
    const QeDbObjectId a = qedbblock::appendEntity(block.get(), make<BlocksEntity>().get());
    const QeDbObjectId b = qedbblock::appendEntity(block.get(), make<BlocksEntity>().get());
    QeSmartPtr<BlocksBlockEnd> stray = make<BlocksBlockEnd>();
    // The block owns this object, but it bypasses appendEntity; its id enters the list by hand
    // below.
    const QeDbObjectId strayId = db->addObject(stray.get(), block->objectId());
    stray.release();
    // As a damaged file leaves the list.
    impl(block.get())->entities.push_back(a);
    // The list is now a, b, a, stray. A fix keeps the first a and drops the later one along with
    // the stray, leaving a, b in their old order.
    impl(block.get())->entities.push_back(strayId);
    BlocksAudit audit;
    audit.setFixing(fixing);
    impl(block.get())->audit(&audit);
    ASSERT_EQ(audit.values.size(), 2u);
    EXPECT_EQ(audit.values[0], QeString(u"Multiple entries of reference ") + auditIdText(a));
    EXPECT_EQ(audit.values[1], QeString(u"Invalid subentity type AcDbBlockEnd"));
    EXPECT_EQ(audit.defaults[0], QeString(u"Removed"));
    EXPECT_EQ(audit.numFixes(), fixing ? 2 : 0);
    const std::vector<QeDbObjectId> expected =
        fixing ? std::vector<QeDbObjectId>{a, b} : std::vector<QeDbObjectId>{a, b, a, strayId};
    EXPECT_EQ(impl(block.get())->entities, expected);
  }
}

// The flag is tested both ways on layout blocks: clear although an attribute definition is
// present, then set on a block that has no entities.
TEST_F(BlockAudit, AttributeDefinitionFlagAgainstTheEntities) {
  QeSmartPtr<QeDbBlockTableRecord> ms = addBlock(u"*Model_Space");
  qedbblock::createMissingMarkers(ms.get());
  // The table's own id is used as the layout id; no layout object is created here.
  qedbblock::setLayoutId(ms.get(), table->objectId());
  qedbblock::appendEntity(ms.get(), make<BlocksAttDef>().get());
  // Appending the definition to this layout block leaves the flag clear, which is the mismatch the
  // audit then finds.
  EXPECT_FALSE(qedbblock::hasAttributeDefinitions(ms.get()));
  BlocksAudit audit;
  audit.setFixing(true);
  impl(ms.get())->audit(&audit);
  ASSERT_EQ(audit.values.size(), 1u);
  EXPECT_EQ(audit.values[0].left(36), QeString(u"hasAttributeDefinitions flag is fals"));
  EXPECT_EQ(audit.defaults[0], QeString(u"Set to True"));
  EXPECT_TRUE(qedbblock::hasAttributeDefinitions(ms.get()));

  QeSmartPtr<QeDbBlockTableRecord> paper = addBlock(u"*Paper_Space");
  qedbblock::createMissingMarkers(paper.get());
  qedbblock::setLayoutId(paper.get(), table->objectId());
  impl(paper.get())->setFlag(QeDbBlockFlags::kHasAttributeDefinitions, true);
  BlocksAudit layout;
  impl(paper.get())->audit(&layout);
  ASSERT_EQ(layout.values.size(), 1u);
  EXPECT_EQ(layout.values[0], QeString(u"Layout BlockTableRecord has alerted hasAttributeDefinitions flag"));
  EXPECT_TRUE(qedbblock::hasAttributeDefinitions(paper.get()));  // not fixing
}

TEST_F(BlockAudit, NamesAndAnonymousFlags) {
  struct Case {
    const char16_t* shortName;
    const char16_t* corrected;  // null: no report
  };
  // "*U12" loses its number because a short name holds just "*U". "*Mine" and "*Pump" begin like
  // the layout names but match neither, so they become "*N"; "*paper_space" passes, so case does
  // not matter.
  const Case cases[] = {{u"*U12", u"*U"}, {u"*U", nullptr}, {u"*Model_Space", nullptr}, {u"*Mine", u"*N"},
                        {u"*paper_space", nullptr}, {u"*Pump", u"*N"}, {u"Door", nullptr}};
  for (const Case& c : cases) {
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    db->addObject(record.get());
    impl(record.get())->setShortName(c.shortName);
    BlocksAudit audit;
    audit.setFixing(true);
    // Runs the name check alone, so the missing markers of this bare record add no reports.
    impl(record.get())->auditName(record.get(), &audit);
    const std::string label = QeString(c.shortName).toUtf8();
    if (!c.corrected) {
      EXPECT_EQ(audit.numErrors(), 0) << label;
      continue;
    }
    ASSERT_EQ(audit.values.size(), 1u) << label;
    EXPECT_EQ(audit.values[0], QeString(u"Character(s) in record name")) << label;
    EXPECT_EQ(audit.defaults[0], QeString(c.corrected)) << label;
    EXPECT_EQ(record->getName(), QeString(c.corrected)) << label;
  }

  QeSmartPtr<QeDbBlockTableRecord> anon = addBlock(u"*U");
  qedbblock::createMissingMarkers(anon.get());
  // The name still says anonymous while the flag does not; the fix sets the flag again and the
  // name stays.
  impl(anon.get())->setFlag(QeDbBlockFlags::kAnonymous, false);
  BlocksAudit audit;
  audit.setFixing(true);
  impl(anon.get())->audit(&audit);
  ASSERT_EQ(audit.values.size(), 1u);
  EXPECT_EQ(audit.values[0], QeString(u"\"<Invalid Anonymous Flag>\" record name \"*U0\""));
  EXPECT_TRUE(qedbblock::isAnonymous(anon.get()));
}

TEST_F(BlockAudit, TableDropsLayoutIdsFromItsItemsAndChecksLayoutNames) {
  QeSmartPtr<QeDbBlockTableRecord> ms = addBlock(u"*Model_Space");
  QeSmartPtr<QeDbBlockTableRecord> ps = addBlock(u"*Paper_Space");
  QeSmartPtr<QeDbBlockTableRecord> door = addBlock(u"Door");
  qedbblock::addBlockReference(door.get(), table->objectId());
  // Door is item 0, so this id becomes item 1, and the index entry pushed next points at it.
  tableImpl()->items().push_back(ms->objectId());
  tableImpl()->sortedIndex().push_back(1);
  impl(ps.get())->fullName = u"*Paper_Space7";
  // The check must come first: both passes work on the same table, and the second finds two errors
  // again only because the first changed nothing.
  for (bool fixing : {false, true}) {
    BlocksAudit audit;
    audit.setFixing(fixing);
    tableImpl()->audit(&audit);
    ASSERT_EQ(audit.values.size(), 2u) << fixing;
    EXPECT_EQ(audit.values[0], QeString(u"Duplicate entry of \"*Model_Space\" in BlockRecord Table"));
    EXPECT_EQ(audit.defaults[0], QeString(u"Removed"));
    EXPECT_EQ(audit.values[1], QeString(u"\"*Paper_Space\" record name \"*Paper_Space7\""));
  }
  // The slot is nulled rather than removed, so positions held in sortedIndex keep their meaning;
  // only the entry for item 1 goes.
  EXPECT_TRUE(tableImpl()->items()[1].isNull());
  EXPECT_EQ(tableImpl()->sortedIndex().size(), 1u);
  EXPECT_EQ(ps->getName(), QeString(u"*Paper_Space"));
  // The table's id is no block reference; it is dropped without a report of its own.
  EXPECT_TRUE(impl(door.get())->blockReferences.empty());
  BlocksAudit clean;
  clean.setFixing(true);
  tableImpl()->audit(&clean);
  EXPECT_EQ(clean.numErrors(), 0);
}

// Each way a record's name, dependent flag and external-reference block can
// disagree, against a block REF that is an external reference with a path.
// A check reports and counts what a fix mends.
TEST_F(BlockAudit, AuditSettlesEachRecordsDependenceOnAnExternalReference) {
  QeSmartPtr<QeDbBlockTableRecord> ref = addBlock(u"REF");
  impl(ref.get())->setFlag(QeDbBlockFlags::kExternalReference, true);
  qedbblock::setXrefPath(ref.get(), QeString(u"site.dwg"));
  const QeDbObjectId refId = ref->objectId();
  ref.release();
  // The part before the bar decides. REF|A finds block REF and gains the link; GONE|A finds no
  // block, loses its dependence, and its bar then becomes a second error that forces a generated
  // name.
  const struct {
    const char16_t* name;
    bool dependent;
    bool linked;  // the record names REF as its block
    // Leading text of each expected report, in order; the rest of a message is not compared.
    std::vector<const char16_t*> reports;
    int errors;
    const char16_t* fixedName;  // null: the generated name
    bool fixedDependent;
    bool fixedLinked;
  } cases[] = {
    {u"WALLS", true, true, {u"Is externally dependent on an Xref, but name (WALLS) has no vertical bar"}, 1,
     u"REF|WALLS", true, true},
    {u"REF|A", true, false, {u"Is externally dependent on an Xref, but XRefBlockId (REF)"}, 1, u"REF|A", true, true},
    {u"GONE|A", true, false,
     {u"Is externally dependent on an Xref, but Xref BlockRecord ((0))",
      u"Non Xref-dependent record contains vertical bar."},
     2, nullptr, false, false},
    {u"REF|B", false, false, {u"Is not externally dependent on an Xref, but XRefBlockId ("}, 1, u"REF|B", true, true},
    {u"X|C", false, true,
     {u"Is not externally dependent on an Xref, but XRefBlockId (", u"Non Xref-dependent record contains vertical bar."},
     2, nullptr, false, false},
    {u"PLAIN", false, false, {}, 0, u"PLAIN", false, false},
  };
  for (const auto& c : cases) {
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(QeString(c.name).toUtf8() + (fixing ? " fixing" : " checking"));
      QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
      // This local hides the impl() helper inside the loop.
      QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(layer.get());
      // Name, flag and link are set raw so that they can contradict each other.
      impl->setNameRaw(QeString(c.name));
      if (c.dependent) impl->setRecordFlags(QeDbRecordFlags::kDependent);
      if (c.linked) impl->setXrefBlockIdRaw(refId);
      db->addObject(layer.get());
      BlocksAudit audit;
      audit.setFixing(fixing);
      impl->auditXrefDependency(layer.get(), &audit);
      ASSERT_EQ(audit.values.size(), c.reports.size());
      for (size_t i = 0; i < c.reports.size(); ++i)
        EXPECT_EQ(audit.values[i].left(QeString(c.reports[i]).length()), QeString(c.reports[i])) << i;
      EXPECT_EQ(audit.numErrors(), c.errors);
      EXPECT_EQ(audit.numFixes(), fixing ? c.errors : 0);
      const QeString name = impl->getName();
      if (!fixing)
        EXPECT_EQ(name, QeString(c.name));
      else if (c.fixedName)
        EXPECT_EQ(name, QeString(c.fixedName));
      else
        EXPECT_EQ(name.left(23), QeString(u"$Vessk_AUDIT_GENERATED_"));
      // After a check, flag and link must still be as the case set them.
      const bool dependent = (impl->recordFlags() & QeDbRecordFlags::kDependent) != 0;
      EXPECT_EQ(dependent, fixing ? c.fixedDependent : c.dependent);
      EXPECT_EQ(impl->xrefBlockId() == refId, fixing ? c.fixedLinked : c.linked);
      layer->erase();
    }
  }
}
