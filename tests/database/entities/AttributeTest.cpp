// Attributes and attribute definitions: data, filing and the multi-line
// records of older files.

#include <numbers>

#include "BlockReferenceTestSupport.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"

namespace {

// Checks attributes and attribute definitions by building them in the fixture's database, passing
// them through a read, write or restore, and asking the getters what came out. DXF read tests
// queue groups by hand in an in-memory filer, in the order a file would give them, and read an
// object from it; DWG tests write, rewind the same filer and read into a second object. Tests of
// multi-line records first hang the record on an attribute with the helper of the fixture, then
// call restoreAfterLoad, which looks for it there. Objects shared by the tests, such as the
// database and model space, come from the base fixture.
class AttributeTest : public BlockReferenceTest {
protected:
  // The "ACAD_MLATT" record of an attribute: kind, 0, count, the line ids,
  // the scale, the base tag, "Embedded Object".
  void addMultiLineRecord(QeDbObject* attribute, const std::vector<QeDbObjectId>& lines, const char16_t* tag,
                          std::int16_t count = -1) {
    QeDbXrecordPtr xrec = openXrecordAtKey(attribute, QeString(u"ACAD_MLATT"), true, 1);
    // A fatal assertion leaves only this helper: the calling test runs on without the record, so
    // its later expectations fail as well.
    ASSERT_TRUE(xrec);
    std::vector<QeResBufPtr> items;
    items.push_back(QeResBuf::newInt16(70, 2));
    items.push_back(QeResBuf::newInt16(70, 0));
    // The default count of -1 stands for the real number of ids, so three lines write 3. A value
    // of 0 or more is written as given, even where it disagrees with the ids that follow.
    items.push_back(QeResBuf::newInt16(70, count >= 0 ? count : static_cast<std::int16_t>(lines.size())));
    for (const QeDbObjectId& id : lines) {
      QeResBufPtr rb = QeResBuf::newWithRestype(340);
      rb->setObjectId(id);
      items.push_back(rb);
    }
    items.push_back(QeResBuf::newDouble(40, 1.0));
    items.push_back(QeResBuf::newString(2, QeString(tag)));
    items.push_back(QeResBuf::newString(1, QeString(u"Embedded Object")));
    // Links neighbours pairwise, from the second item on, so that the head leads to the whole
    // chain. There are six fixed items even without line ids, so items[0] exists, and the vector
    // holds its references until setFromRbChain has run.
    for (size_t i = 1; i < items.size(); ++i) items[i - 1]->setNext(items[i].get());
    xrec->setFromRbChain(items[0].get());
  }
};

}  // namespace

TEST_F(AttributeTest, FlagsAndTagAreKeptExactly) {
  QeDbAttributePtr attribute = QeDbAttribute::createObject();
  attribute->setTag(QeString(u" Mixed Case "));
  attribute->setInvisible(true);
  attribute->setPreset(true);
  EXPECT_EQ(attribute->tag(), QeString(u" Mixed Case "));
  EXPECT_TRUE(attribute->isInvisible());
  EXPECT_FALSE(attribute->isConstant());
  EXPECT_FALSE(attribute->isVerifiable());
  EXPECT_TRUE(attribute->isPreset());
  // Invisible is bit 1 and preset bit 8, so 1 + 8 = 9; the bits for constant (2) and verifiable
  // (4) stay clear.
  EXPECT_EQ(attribute->attributeFlags(), 9);
}

TEST_F(AttributeTest, DxfAttributePartOverridesTheTextPart) {
  BlkDxfFiler f;
  f.db = db.get();
  f.addText(100, u"AcDbText");
  f.point(10, 0, 0, 0);
  f.add(40, 1.0);
  f.addText(1, u"value");
  // Code 50 comes twice with different values. The subclass marker between them tells the parts
  // apart, and the later 1.25 has to replace this 0.5 as the rotation.
  f.add(50, 0.5);
  f.addText(100, u"AcDbAttribute");
  f.addText(2, u"TAG");
  // Sets five bits at once: the four mode flags (1, 2, 4, 8) and 0x10, the position lock. The
  // flags must come back whole, with no bit masked off as in the R12 read.
  f.addInt(70, 0x1F);
  f.add(50, 1.25);
  f.addInt(280, 1);
  QeDbAttributePtr attribute = QeDbAttribute::createObject();
  db->addObject(attribute.get());
  ASSERT_EQ(attribute->readDxfFields(&f), 0);
  EXPECT_EQ(attribute->rotation(), 1.25);
  EXPECT_EQ(attribute->tag(), QeString(u"TAG"));
  EXPECT_EQ(attribute->textString(), QeString(u"value"));
  EXPECT_EQ(attribute->attributeFlags(), 0x1F);
}

// The width factor and slant the attribute part gives again override the
// text part's; given at their defaults there, they leave the attribute no
// room for its rarely set values.
TEST_F(AttributeTest, DxfAttributePartWidthAndSlantOverrideAndTakeNoRoomAtTheirDefaults) {
  // The last member tells whether the attribute may end up with storage for its rarely set values.
  struct Case {
    const char* name;
    double width, slant;
    bool rare;
  };
  for (const Case& c : {Case{"defaults", 1.0, 0.0, false}, Case{"set", 0.5, 0.25, true}}) {
    SCOPED_TRACE(c.name);
    BlkDxfFiler f;
    f.db = db.get();
    f.addText(100, u"AcDbText");
    f.point(10, 0, 0, 0);
    f.add(40, 1.0);
    f.addText(1, u"value");
    // The text part starts from a width that is not the default, so in the first case 1.0 can only
    // come from the attribute part. It also means that a value set on the way and then put back to
    // its default must not leave the rare storage behind.
    f.add(41, 2.0);
    f.addText(100, u"AcDbAttribute");
    f.addText(2, u"TAG");
    f.addInt(70, 0);
    f.add(41, c.width);
    // The text part gives no 51, so the slant has no earlier value to replace, unlike the width.
    f.add(51, c.slant);
    QeDbAttributePtr attribute = QeDbAttribute::createObject();
    db->addObject(attribute.get());
    ASSERT_EQ(attribute->readDxfFields(&f), 0);
    EXPECT_EQ(attribute->widthFactor(), c.width);
    EXPECT_NEAR(attribute->oblique(), c.slant, 1e-12);
    EXPECT_EQ(attribute->attributeImpl()->hasRareData(), c.rare);
  }
}

// Newer files keep the value of a multi-line attribute in an embedded
// multiline text; the single-line part is empty.
TEST_F(AttributeTest, DxfEmbeddedMultilineTextGivesTheValue) {
  BlkDxfFiler f;
  f.db = db.get();
  f.addText(100, u"AcDbText");
  f.point(10, 0, 0, 0);
  f.add(40, 1.0);
  f.addText(1, u"");
  f.addText(100, u"AcDbAttribute");
  f.addInt(280, 0);
  f.addText(2, u"MULTI_LINE_ATT");
  f.addInt(70, 0);
  // From this marker on, codes 10, 40, 41 and 71 belong to the embedded text, though the attribute
  // uses some of the same numbers for itself. A reader that missed the switch would overwrite its
  // own position, height and width factor.
  f.addText(101, u"Embedded Object");
  f.point(10, 1, 2, 0);
  f.add(40, 0.4);
  f.add(41, 0.0);
  f.addInt(71, 1);
  // A long text comes in pieces: code 3 for the leading ones, code 1 for the last. They are joined
  // in order with nothing added, so the blank at the end of this piece is what separates "line"
  // from "text".
  f.addText(3, u"my multi line ");
  f.addText(1, u"text for the attrib");
  f.addInt(73, 1);
  // Code 0 opens the next object in a DXF stream, so the embedded text has to end here.
  f.addText(0, u"ATTRIB");
  QeDbAttributePtr attribute = QeDbAttribute::createObject();
  db->addObject(attribute.get());
  ASSERT_EQ(attribute->readDxfFields(&f), 0);
  EXPECT_EQ(attribute->tag(), QeString(u"MULTI_LINE_ATT"));
  EXPECT_EQ(attribute->textString(), QeString(u"my multi line text for the attrib"));
  EXPECT_EQ(attribute->widthFactor(), 1.0);  // the embedded 41 is not the attribute's
}

// The attribute part of a DXF write: 73 only to a bag filer, 74 only when
// not 0 or when defaults are written, whatever the filer.
TEST_F(AttributeTest, DxfAttributePartWritesFieldLengthToBagsAndVerticalModeWhenSet) {
  // The inputs of a case are the filer type, the defaults switch and the vertical mode; the last
  // two members say which codes the attribute part must then hold.
  struct Case {
    const char* what;
    int filerType;
    bool defaults;
    std::uint8_t vertical;
    bool has73, has74;
  } cases[] = {
      {"file, vertical 0", QeDbFilerType::kFile, false, 0, false, false},
      {"file, vertical 2", QeDbFilerType::kFile, false, 2, false, true},
      {"bag, vertical 0", QeDbFilerType::kBag, false, 0, true, false},
      {"bag, vertical 1", QeDbFilerType::kBag, false, 1, true, true},
      {"bag with defaults, vertical 0", QeDbFilerType::kBag, true, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbAttributePtr attribute = QeDbAttribute::createObject();
    attribute->setTag(QeString(u"TAG"));
    attribute->setVerticalMode(c.vertical);
    db->addObject(attribute.get());
    BlkDxfFiler out;
    out.db = db.get();
    // Type and defaults switch must be set before the write, since they decide which groups are
    // put out.
    out.type = c.filerType;
    out.includeDefaults = c.defaults;
    attribute->writeDxfFields(&out);
    const int part = out.findGroup(100, QeString(u"AcDbAttribute"));
    // Must stop the test when the marker is absent: a negative index cast to size_t becomes huge,
    // the loop would not run, and the case that expects neither code would pass on nothing.
    ASSERT_GE(part, 0);
    bool has73 = false, has74 = false;
    // Starts at the attribute's marker so that a 73 or 74 written by the text part before it does
    // not count.
    for (size_t i = static_cast<size_t>(part); i < out.groups.size(); ++i) {
      has73 |= out.groups[i].code == 73;
      has74 |= out.groups[i].code == 74;
    }
    EXPECT_EQ(has73, c.has73);
    EXPECT_EQ(has74, c.has74);
  }
}

TEST_F(AttributeTest, R12AttributeElevationAndFieldLength) {
  BlkDxfFiler f;
  f.db = db.get();
  f.version = 16;
  // The R12 form gives the position as separate numbers instead of one point. The elevation
  // expected below is the third of them, 3.0 from code 30.
  f.add(10, 1.0);
  f.add(20, 2.0);
  f.add(30, 3.0);
  f.add(40, 1.0);
  f.addText(1, u"v");
  f.addText(2, u"T");
  // 0x12 is 0x10, the lock, plus 0x02, constant. The R12 read keeps just the second.
  f.addInt(70, 0x12);
  f.addInt(73, 7);
  f.addInt(74, 2);
  QeDbAttributePtr attribute = QeDbAttribute::createObject();
  db->addObject(attribute.get());
  ASSERT_EQ(attribute->readDxfR12Fields(&f), 0);
  EXPECT_EQ(attribute->elevation(), 3.0);
  EXPECT_EQ(attribute->fieldLength(), 7);
  EXPECT_EQ(attribute->verticalMode(), 2);
  EXPECT_EQ(attribute->attributeFlags(), 0x02);  // the lock bit is not an R12 flag
}

TEST_F(AttributeTest, DwgFieldsByVersion) {
  // Of the versions tried, 23 and 25 lose the position lock and 27 and 31 keep it. The other
  // fields, the verifiable flag among them, must survive in all four.
  struct Case {
    int version;
    bool keepsLock;
  } cases[] = {{23, false}, {25, false}, {27, true}, {31, true}};
  for (const Case& c : cases) {
    QeDbAttributePtr attribute = QeDbAttribute::createObject();
    attribute->setTag(QeString(u"TAG"));
    attribute->setTextString(QeString(u"val"));
    attribute->setVerifiable(true);
    attribute->setLockPositionInBlock(true);
    attribute->setFieldLength(12);
    db->addObject(attribute.get());
    BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, c.version);
    attribute->writeDwgFields(&filer);
    // The same filer serves for writing and reading, so it has to go back to its start in between.
    filer.rewind();
    QeDbAttributePtr copy = QeDbAttribute::createObject();
    db->addObject(copy.get());
    copy->readDwgFields(&filer);
    // Reader and writer must agree on the fields of each version. Bytes left over mean that the
    // reader skipped something the writer put out, even if the values below happen to match.
    EXPECT_EQ(filer.bytesRemaining(), 0) << c.version;
    EXPECT_EQ(copy->tag(), QeString(u"TAG"));
    EXPECT_EQ(copy->textString(), QeString(u"val"));
    EXPECT_TRUE(copy->isVerifiable());
    EXPECT_EQ(copy->fieldLength(), 12);
    EXPECT_EQ(copy->lockPositionInBlock(), c.keepsLock) << c.version;
  }
}

TEST_F(AttributeTest, LockFlagComesBackFromExtendedData) {
  QeDbAttributePtr attribute = QeDbAttribute::createObject();
  db->addObject(attribute.get());
  attribute->setLockPositionInBlock(true);
  // Puts the lock into extended data under "AcDbAttr", from where the restore fetches it.
  attribute->impl()->saveRoundTripData(attribute.get(), 0, QeDbVersion::kAC1018);
  EXPECT_TRUE(attribute->xdataFor(QeString(u"AcDbAttr")));
  // Cleared by hand, so that the true value found after the restore can only come from the
  // extended data.
  attribute->setLockPositionInBlock(false);
  attribute->impl()->restoreRoundTripData(attribute.get(), 0, QeDbVersion::kAC1018);
  EXPECT_TRUE(attribute->lockPositionInBlock());
  // The restore also takes the extended data away, so it does not stay on the object as a second
  // copy of the flag.
  EXPECT_FALSE(attribute->xdataFor(QeString(u"AcDbAttr")));
}

TEST_F(AttributeTest, SetFromDefinitionCopiesTagFlagsAndPlacement) {
  QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
  definition->setTag(QeString(u"NUMBER"));
  definition->setPrompt(QeString(u"Number?"));
  definition->setTextString(QeString(u"42"));
  definition->setConstant(true);
  definition->setPosition(QeGePoint3d(1, 0, 0));
  QeDbAttributePtr attribute = QeDbAttribute::createObject();
  // The transform moves the definition's position: x = 1 shifted by 10 gives 11. Neither object
  // has been added to the database, so the copy has to work without that.
  attribute->setFromDefinition(definition.get(), QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)));
  EXPECT_EQ(attribute->tag(), QeString(u"NUMBER"));
  EXPECT_EQ(attribute->textString(), QeString(u"42"));
  EXPECT_TRUE(attribute->isConstant());
  EXPECT_TRUE(attribute->position().isEqualTo(QeGePoint3d(11, 0, 0)));
}

// ---------------------------------------------------------------------------
// Multi-line records

TEST_F(AttributeTest, MultiLineRecordFoldsTheLinesBack) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  QeDbAttributePtr first = addAttribute(reference.get(), u"NOTE_001", u"A");
  QeDbAttributePtr second = addAttribute(reference.get(), u"NOTE_002", u"B");
  QeDbAttributePtr third = addAttribute(reference.get(), u"NOTE_003", u"C");
  // Ids are kept because the checks below ask about these two attributes after the restore has
  // erased them.
  const QeDbObjectId secondId = second->objectId(), thirdId = third->objectId();
  // The record hangs on the first attribute and names only the further lines. The first line is
  // the owner's own text, so the result is "A" followed by "B" and "C", in the order of the ids.
  addMultiLineRecord(first.get(), {secondId, thirdId}, u"NOTE");
  first->restoreAfterLoad(0, QeDbVersion::kAC1015);
  EXPECT_EQ(first->tag(), QeString(u"NOTE"));
  EXPECT_EQ(first->textString(), QeString(u"A\\PB\\PC"));
  EXPECT_TRUE(secondId.isErased());
  EXPECT_TRUE(thirdId.isErased());
  const auto list = attributesOf(reference.get());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].first, QeString(u"NOTE"));
  // The record is gone: a second restore changes nothing.
  QeDbObjectPtr dict;
  // Only the entry goes; the extension dictionary itself must still open.
  ASSERT_EQ(first->extensionDictionaryId().openObject(dict), 0);
  EXPECT_FALSE(QeDbDictionary::cast(dict.get())->has(QeString(u"ACAD_MLATT")));
}

// A damaged record must not erase what is not one of the attribute's lines:
// itself, a repeated id, an entity of another owner or of another class.
TEST_F(AttributeTest, MultiLineRecordErasesOnlyItsOwnLines) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  QeDbBlockReferencePtr otherReference = addReference(addBlock(u"C")->objectId());
  QeDbAttributePtr first = addAttribute(reference.get(), u"T_001", u"one");
  QeDbAttributePtr line = addAttribute(reference.get(), u"T_002", u"two");
  QeDbAttributePtr foreign = addAttribute(otherReference.get(), u"X", u"foreign");
  QeDbTextPtr text = QeDbText::createObject();
  text->setTextString(QeString(u"plain"));
  qedbblock::appendEntity(modelSpace.get(), text.get());
  const QeDbObjectId ids[] = {first->objectId(), line->objectId(), foreign->objectId(), text->objectId(),
                               reference->objectId()};
  // Of these six ids only ids[1] is a line to fold in, and only once. ids[0] is the owner of the
  // record, ids[2] an attribute of another reference, ids[3] a plain text in model space and
  // ids[4] the block reference itself.
  addMultiLineRecord(first.get(), {ids[0], ids[1], ids[1], ids[2], ids[3], ids[4]}, u"T");
  first->restoreAfterLoad(0, QeDbVersion::kAC1015);
  EXPECT_EQ(first->tag(), QeString(u"T"));
  // Taking the repeated id twice would give "one\Ptwo\Ptwo".
  EXPECT_EQ(first->textString(), QeString(u"one\\Ptwo"));
  EXPECT_FALSE(ids[0].isErased());
  EXPECT_TRUE(ids[1].isErased());
  EXPECT_FALSE(ids[2].isErased());
  EXPECT_FALSE(ids[3].isErased());
  EXPECT_FALSE(ids[4].isErased());
}

TEST_F(AttributeTest, MultiLineRecordWithoutExtraLinesRestoresTheTag) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  QeDbAttributePtr only = addAttribute(reference.get(), u"MULTI_LINE_ATT_001", u"my text");
  // With a count of 0 there is nothing to join or erase, yet the base tag still replaces the
  // numbered one and the text gets no trailing \P.
  addMultiLineRecord(only.get(), {}, u"MULTI_LINE_ATT", 0);
  only->restoreAfterLoad(0, QeDbVersion::kAC1015);
  EXPECT_EQ(only->tag(), QeString(u"MULTI_LINE_ATT"));
  EXPECT_EQ(only->textString(), QeString(u"my text"));
}

TEST_F(AttributeTest, ContentsToSingleLineCodes) {
  struct Case {
    const char16_t* contents;
    const char16_t* single;
  } cases[] = {
      {u"plain", u"plain"},
      {u"a\\Pb", u"a\\Pb"},
      {u"{\\C1;x}", u"x"},
      {u"\\Lab\\l", u"%%Uab"},
      {u"\\Oab\\o", u"%%Oab%%U"},
      {u"\\fArial;x", u"\\fArial;x"},
      {u"\\H2.5;big", u"big"},
      // A stack: each part on a line of its own, and a line break where it
      // closes with more text following.
      {u"{\\S1/2;}x", u"\\P1\\P2\\Px"},
      {u"{\\S1#2}x", u"\\P1\\P2\\Px"},
      {u"a{\\S1^2;}", u"a\\P1\\P2"},
  };
  // Colour and height codes disappear together with their braces, while a font code is kept as
  // written. A stack closed by the brace, without a semicolon, splits like one that has it.
  for (const Case& c : cases)
    EXPECT_EQ(qedbMTextContentsToSingleLine(QeString(c.contents)), QeString(c.single));
  // The plain form drops the paragraph break and puts nothing in its place, so "a" and "b" run
  // together.
  EXPECT_EQ(qedbMTextContentsToPlain(QeString(u"a\\Pb{\\Lc}")), QeString(u"abc"));
}

// ---------------------------------------------------------------------------
// Definitions

TEST_F(AttributeTest, DefinitionDxfReadsTagPromptAndDefault) {
  BlkDxfFiler f;
  f.db = db.get();
  f.addText(100, u"AcDbText");
  f.point(10, 0, 0, 0);
  f.add(40, 1.0);
  f.addText(1, u"default");
  f.addText(100, u"AcDbAttributeDefinition");
  // Prompt (3) comes before tag (2) here; the value was already given by code 1 in the text part.
  f.addText(3, u"Enter a value");
  f.addText(2, u"TAG");
  f.addInt(70, 8);
  f.addInt(74, 3);
  QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
  db->addObject(definition.get());
  ASSERT_EQ(definition->readDxfFields(&f), 0);
  EXPECT_EQ(definition->tag(), QeString(u"TAG"));
  EXPECT_EQ(definition->prompt(), QeString(u"Enter a value"));
  EXPECT_EQ(definition->textString(), QeString(u"default"));
  EXPECT_TRUE(definition->isPreset());
  EXPECT_EQ(definition->verticalMode(), 3);

  // Only the text part is present. The read must still return 0 and leave tag and prompt empty
  // when the definition's marker never comes.
  BlkDxfFiler bare;
  bare.db = db.get();
  bare.addText(100, u"AcDbText");
  bare.point(10, 0, 0, 0);
  bare.addText(1, u"d");
  QeSmartPtr<QeDbAttributeDefinition> plain = QeDbAttributeDefinition::createObject();
  ASSERT_EQ(plain->readDxfFields(&bare), 0);
  EXPECT_EQ(plain->tag().length(), 0);
  EXPECT_EQ(plain->prompt().length(), 0);
}

TEST_F(AttributeTest, R12DefinitionKeepsZeroHeight) {
  BlkDxfFiler f;
  f.db = db.get();
  f.version = 16;
  f.add(10, 0.0);
  f.add(20, 0.0);
  // A height of 0.0 given in the file must be kept as it is and not replaced by a default.
  f.add(40, 0.0);
  f.addText(1, u"d");
  f.addText(2, u"T");
  f.addText(3, u"P");
  QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
  db->addObject(definition.get());
  ASSERT_EQ(definition->readDxfR12Fields(&f), 0);
  EXPECT_EQ(definition->height(), 0.0);
  EXPECT_EQ(definition->prompt(), QeString(u"P"));
}

TEST_F(AttributeTest, DefinitionDwgRoundTripByVersion) {
  // Definition, filer and copy are new in each round, so no value can carry over from the version
  // before.
  for (int version : {21, 23, 29, 31}) {
    QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
    definition->setTag(QeString(u"T"));
    definition->setPrompt(QeString(u"Prompt"));
    definition->setTextString(QeString(u"dflt"));
    db->addObject(definition.get());
    BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, version);
    definition->writeDwgFields(&filer);
    filer.rewind();
    QeSmartPtr<QeDbAttributeDefinition> copy = QeDbAttributeDefinition::createObject();
    db->addObject(copy.get());
    copy->readDwgFields(&filer);
    EXPECT_EQ(filer.bytesRemaining(), 0) << version;
    EXPECT_EQ(copy->prompt(), QeString(u"Prompt"));
    EXPECT_EQ(copy->tag(), QeString(u"T"));
    EXPECT_EQ(copy->textString(), QeString(u"dflt"));
  }
}

TEST_F(AttributeTest, DefinitionInModelSpaceMeasuresItsTag) {
  QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
  definition->setTag(QeString(u"TAG"));
  // The owner decides which text is used, so the definition has to be appended before the call: in
  // model space it shows its tag, inside another block its value.
  qedbblock::appendEntity(modelSpace.get(), definition.get());
  EXPECT_EQ(definition->definitionImpl()->textStringRef(definition.get()), QeString(u"TAG"));
  auto block = addBlock(u"WITHDEF");
  QeSmartPtr<QeDbAttributeDefinition> inBlock = QeDbAttributeDefinition::createObject();
  inBlock->setTag(QeString(u"TAG"));
  // Tag and value differ on purpose of the check: the result shows which of the two was taken.
  inBlock->setTextString(QeString(u"value"));
  qedbblock::appendEntity(block.get(), inBlock.get());
  EXPECT_EQ(inBlock->definitionImpl()->textStringRef(inBlock.get()), QeString(u"value"));
}
