// The field object: taking codes apart, building its code and text for the
// flags, DWG and DXF filing, and the codes of the corpus view styles.

#include <filesystem>
#include <fstream>
#include <set>

#include "database/core/QeDbConversionMeter.h"
#include "database/text/fields/QeFieldCode.h"
#include "tests/database/text/FieldsTestSupport.h"

namespace {

using namespace FieldCodeFlags;

class FieldObject : public FieldTest {};

TEST_F(FieldObject, SettingACodeTakesItApartAndCompiles) {
  QeDbFieldPtr date = addField(u"\\AcVar Date \\f \"dd.MM.yyyy\"");
  EXPECT_EQ(date->evaluatorId(), QeString(u"AcVar"));
  EXPECT_EQ(date->getFormat(), QeString(u"dd.MM.yyyy"));
  EXPECT_EQ(date->fieldImpl()->value.format(), QeString(u"dd.MM.yyyy"));
  EXPECT_EQ(date->state(), QeFieldState::kCompiled);
  EXPECT_EQ(date->evaluationStatus(), QeFieldStatus::kSuccess);
  EXPECT_EQ(date->getData(u"Variable").toString(), QeString(u"Date"));
  EXPECT_EQ(date->getFieldCode(kFcBareExpression), QeString(u"Date"));

  // Without a leading backslash the evaluator is asked for by the code.
  QeDbFieldPtr marked = addField(u"%<\\AcDiesel $(+,1,2)>% and %<\\AcVar Date>%");
  EXPECT_EQ(marked->evaluatorId(), QeString(u"AcDiesel"));
  EXPECT_TRUE(marked->getFormat().isEmpty());

  // No evaluator answers: status 4, code kept.
  QeDbFieldPtr unknown = addField(u"\\NoSuch Thing");
  EXPECT_EQ(unknown->evaluationStatus(), QeFieldStatus::kEvaluatorNotFound);
  EXPECT_EQ(unknown->getFieldCode(0), QeString(u"\\NoSuch Thing"));

  // A text field gets "_text" and a zero checksum before compiling.
  QeDbFieldPtr text = addField(u"Sheet %<\\_FldIdx 0>%", kFcCompositeText);
  EXPECT_EQ(text->evaluatorId(), QeString(u"_text"));
  EXPECT_EQ(text->getData(u"ACFD_FIELDTEXT_CHECKSUM").toDouble(), 0.0);
  EXPECT_FALSE(text->isTextField());  // no children yet

  EXPECT_EQ(date->setEvaluationOption(64), eQeNotApplicable);
  EXPECT_EQ(date->setEvaluationOption(-3), 0);
  EXPECT_EQ(date->evaluationOption(), -3);
  EXPECT_EQ(date->postInDatabase(db.get()), eQeAlreadyInDatabase);
  QeFieldValue none;
  EXPECT_EQ(date->getValue(none), eQeNotApplicable);
  EXPECT_FALSE(date->getChild(0, QeDb::kForRead));
}

TEST_F(FieldObject, TextFieldsSubstituteTheirChildren) {
  QeDbFieldPtr parent = addField();
  QeDbFieldPtr a = QeDbField::createObject();
  QeDbFieldPtr b = QeDbField::createObject();
  std::vector<QeDbField*> children{a.get(), b.get()};
  parent->setFieldCode(u"%<\\_FldIdx 0>% of %<\\_FldIdx 1>% %<\\_FldIdx 2>%", kFcCompositeText, &children);
  ASSERT_EQ(parent->childCount(), 2);
  EXPECT_TRUE(parent->isTextField());
  a->setFieldCode(u"\\AcVar Title");
  b->setFieldCode(u"\\AcVar Pages");
  QeFieldValue one(u"1"), two(u"12");
  a->setEvaluationResult(&one, QeString(), 2, 0, QeString());
  b->setEvaluationResult(&two, QeString(), 2, 0, QeString());

  // The text: children's values; a missing child leaves its place.
  EXPECT_EQ(parent->getFieldCode(kFcValueText).toUtf8(), "1 of 12 %<\\_FldIdx 2>%");
  // The code: children's codes (asked with the same flags); the text field
  // itself is never wrapped.
  EXPECT_EQ(parent->getFieldCode(kFcWrap).toUtf8(), "%<\\AcVar Title>% of %<\\AcVar Pages>% %<\\_FldIdx 2>%");
  EXPECT_EQ(parent->getFieldCode(0).toUtf8(), "\\AcVar Title of \\AcVar Pages %<\\_FldIdx 2>%");
  EXPECT_EQ(parent->getFieldCode(kFcChildrenAsValue).toUtf8(), parent->getFieldCode(kFcValueText).toUtf8());

  // Closing the changed text field caches its text and lists it.
  a.release();
  b.release();
  const QeDbObjectId id = parent->objectId();
  parent.release();
  QeDbObjectPtr reopened = id.openObjectOrThrow(QeDb::kForRead);
  auto* field = static_cast<QeDbField*>(reopened.get());
  EXPECT_EQ(field->valueString(), QeString(u"1 of 12 %<\\_FldIdx 2>%"));
  EXPECT_EQ(field->state(), QeFieldState::kEvaluated);
  EXPECT_GT(field->getData(u"ACFD_FIELDTEXT_CHECKSUM").toDouble(), 0.0);
  EXPECT_FALSE(root->getIdAt(u"ACAD_FIELDLIST").isNull());
}

// While a drawing converts to another version, a closed text field leaves
// its text as it was; the next change after the conversion caches it.
TEST_F(FieldObject, TextFieldClosedDuringAConversionCachesItsTextAfterwards) {
  QeDbFieldPtr parent = addField();
  QeDbFieldPtr child = QeDbField::createObject();
  std::vector<QeDbField*> children{child.get()};
  parent->setFieldCode(u"Sheet %<\\_FldIdx 0>%", kFcCompositeText, &children);
  child->setFieldCode(u"\\AcVar Title");
  QeFieldValue seven(u"7");
  child->setEvaluationResult(&seven, QeString(), 2, 0, QeString());
  child.release();
  const QeDbObjectId id = parent->objectId();
  {
    QeDbConversionTask task(db.get());
    parent.release();
  }
  auto cached = [&] {
    QeDbObjectPtr field = id.openObjectOrThrow(QeDb::kForRead);
    return static_cast<QeDbField*>(field.get())->valueString();
  };
  EXPECT_TRUE(cached().isEmpty());
  {
    QeDbObjectPtr field = id.openObjectOrThrow(QeDb::kForWrite);
    EXPECT_EQ(static_cast<QeDbField*>(field.get())->setEvaluationOption(-3), 0);
  }
  EXPECT_EQ(cached(), QeString(u"Sheet 7"));
}

TEST_F(FieldObject, CodeAndTextForTheFlags) {
  QeDbFieldPtr f = addField(u"\\AcVar Date \\f \"%Y\"");
  struct Case {
    int flags;
    const char16_t* expected;
  } cases[] = {
      {0, u"\\AcVar Date \\f \"%Y\""},
      {kFcWrap, u"%<\\AcVar Date \\f \"%Y\">%"},
      {kFcBareExpression, u"Date"},
      {kFcBareExpression | kFcWrap, u"%<Date>%"},
      {kFcValueText, u"----"},  // nothing cached, nothing to format
  };
  for (const Case& c : cases) EXPECT_EQ(f->getFieldCode(c.flags).toUtf8(), QeString(c.expected).toUtf8()) << c.flags;

  // A result that starts with '%', or whose second character is '<', is
  // not wrapped again.
  QeDbFieldPtr percent = addField(u"%x");
  EXPECT_EQ(percent->getFieldCode(kFcWrap), QeString(u"%x"));
  QeDbFieldPtr angle = addField(u"a<b");
  EXPECT_EQ(angle->getFieldCode(kFcWrap), QeString(u"a<b"));

  // The first value-text request caches the text.
  QeFieldValue v;
  v.setLong(7);
  f->setEvaluationResult(&v, QeString(), 2, 0, QeString());
  f->fieldImpl()->value.setFormat(u"Item %03d");
  EXPECT_EQ(f->getFieldCode(kFcValueText), QeString(u"Item 007"));
  f->fieldImpl()->value.setFormat(u"%d");
  EXPECT_EQ(f->getFieldCode(kFcValueText), QeString(u"Item 007"));

  // Without an evaluator the text is the one read, even when empty.
  QeDbFieldPtr lost = addField(u"\\NoSuch Thing");
  EXPECT_TRUE(lost->getFieldCode(kFcValueText).isEmpty());
}

TEST_F(FieldObject, ObjectReferencesBecomeMarkersOrNumbers) {
  QeSmartPtr<ObjThing> target = addThing();
  QeDbFieldPtr f = addField();
  f->fieldImpl()->fieldCode = u"\\AcObjProp Object(%<\\_ObjIdx 0>%).Name";
  f->fieldImpl()->evaluatorId = u"AcObjProp";
  f->fieldImpl()->objectIds.append(target->objectId());
  const QeString bare = f->getFieldCode(0);
  const QeString marked = f->getFieldCode(kFcObjectIdMarkers);
  EXPECT_EQ(bare.find(u"%<"), -1);
  EXPECT_EQ(marked.find(u"%<\\_ObjId "), 18);
  EXPECT_EQ(bare.left(18), marked.left(18));
}

TEST_F(FieldObject, DxfCodePiecesAndChildCounts) {
  for (int length : {249, 250, 251, 600}) {
    QeDbFieldPtr f = addField();
    f->fieldImpl()->fieldCode = QeString(std::u16string(static_cast<std::size_t>(length), u'c'));
    QeStaticRxObject<FieldDxfFiler> out;
    out.db = db.get();
    f->writeDxfFields(&out);
    std::vector<int> pieces;
    for (const DxfGroup& g : out.groups)
      if (g.code == 2 || g.code == 3) pieces.push_back(std::get<QeString>(g.value).length() * 10 + g.code);
    std::vector<int> expected;
    for (int left = length; left > 0; left -= 250)
      expected.push_back(left > 250 ? 2503 : left * 10 + 2);
    if (length == 250) expected = {2502};
    EXPECT_EQ(pieces, expected) << length;
    QeDbFieldPtr back = addField();
    out.pos = 0;
    back->readDxfFields(&out);
    EXPECT_EQ(back->fieldImpl()->fieldCode, f->fieldImpl()->fieldCode) << length;
  }

  // 90 says one child: a second 360 is not taken.
  QeStaticRxObject<FieldDxfFiler> in;
  in.add(100, QeString(u"AcDbField"));
  in.add(1, QeString(u"_text"));
  in.add(2, QeString(u"%<\\_FldIdx 0>%"));
  in.add(90, std::int64_t{1});
  in.add(360, QeString(u"1A"));
  in.add(360, QeString(u"1B"));
  in.add(97, std::int64_t{0});
  in.add(95, std::int64_t{2});
  QeDbFieldPtr read = addField();
  EXPECT_EQ(read->readDxfFields(&in), 0);
  EXPECT_EQ(read->childCount(), 1);
  EXPECT_EQ(read->evaluationStatus(), 2);

  // Another subclass: nothing read.
  QeStaticRxObject<FieldDxfFiler> other;
  other.add(100, QeString(u"AcDbOther"));
  EXPECT_EQ(addField()->readDxfFields(&other), 0);
  EXPECT_EQ(other.pos, 0u);
}

// Everything a field holds, through the in-memory DWG filer and through DXF.
TEST_F(FieldObject, EveryPartComesBackThroughDwgAndDxf) {
  QeSmartPtr<ObjThing> target = addThing();
  QeDbFieldPtr f = addField();
  QeDbFieldPtr child = QeDbField::createObject();
  std::vector<QeDbField*> children{child.get()};
  f->setFieldCode(u"Scale %<\\_FldIdx 0>%", kFcCompositeText, &children);
  QeDbFieldImpl* impl = f->fieldImpl();
  impl->objectIds.append(target->objectId());
  impl->format = u"%tc1";
  impl->filingOption = 3;
  impl->errorCode = 5;
  impl->errorMessage = u"message";
  impl->value.setString(u"Scale 1:50");
  impl->valueString = u"Scale 1:50";
  QeFieldValue point;
  point.setPoint3d(QeGePoint3d(1, 2, 3));
  impl->data.emplace_back(QeString(u"KEY"), point);
  impl->data.emplace_back(QeString(u"KEY"), QeFieldValue(u"duplicate survives"));

  auto same = [&](QeDbField* back, bool withFormat) {
    QeDbFieldImpl* b = back->fieldImpl();
    EXPECT_EQ(b->evaluatorId, impl->evaluatorId);
    EXPECT_EQ(b->fieldCode, impl->fieldCode);
    EXPECT_EQ(b->childIds().length(), 1u);
    EXPECT_EQ(b->objectIds.length(), 1u);
    EXPECT_EQ(b->format, withFormat ? impl->format : QeString());
    EXPECT_EQ(b->filingOption, 3);
    EXPECT_EQ(b->state, impl->state);
    EXPECT_EQ(b->evaluationStatus, impl->evaluationStatus);
    EXPECT_EQ(b->errorCode, 5);
    EXPECT_EQ(b->errorMessage, impl->errorMessage);
    if (withFormat) {
      EXPECT_EQ(b->value.toString(), impl->value.toString());  // the old layout: content only
    } else {
      EXPECT_TRUE(b->value == impl->value);
    }
    EXPECT_EQ(b->valueString, impl->valueString);
    ASSERT_EQ(b->data.size(), 3u);
    QeGePoint3d p;
    EXPECT_TRUE(b->data[1].second.getPoint3d(p) && p == QeGePoint3d(1, 2, 3));
    EXPECT_EQ(b->data[2].second.toString(), QeString(u"duplicate survives"));
  };
  for (int version : {25, 27}) {
    SCOPED_TRACE(version);
    QeStaticRxObject<FieldDwgFiler> dwg;
    dwg.db = db.get();
    dwg.version = version;
    f->writeDwgFields(&dwg);
    dwg.rewind();
    QeDbFieldPtr back = addField();
    back->readDwgFields(&dwg);
    EXPECT_EQ(dwg.bytesRemaining(), 0);
    same(back.get(), version <= 25);
    EXPECT_EQ(back->childId(0), child->objectId());
    EXPECT_EQ(back->objectReference(0), target->objectId());
  }
  QeStaticRxObject<FieldDxfFiler> dxf;
  dxf.db = db.get();
  dxf.version = 27;
  f->writeDxfFields(&dxf);
  QeDbFieldPtr back = addField();
  back->readDxfFields(&dxf);
  EXPECT_EQ(dxf.pos, dxf.groups.size());
  same(back.get(), false);
}

TEST_F(FieldObject, NullChildrenSurviveFilesButNotCopies) {
  QeDbFieldPtr f = addField();
  f->fieldImpl()->childIds().append(QeDbObjectId());
  for (int type : {0, 1}) {
    QeStaticRxObject<FieldDwgFiler> dwg;
    dwg.type = type;
    f->writeDwgFields(&dwg);
    dwg.rewind();
    QeDbFieldPtr back = addField();
    back->readDwgFields(&dwg);
    EXPECT_EQ(back->childCount(), type == 0 ? 1 : 0) << type;
  }
  // A child count no data can hold is damage.
  QeStaticRxObject<FieldDwgFiler> damaged;
  f->QeDbObject::writeDwgFields(&damaged);
  damaged.wrString(u"AcVar");
  damaged.wrString(u"\\AcVar Date");
  damaged.wrInt32(0x7FFFFFFF);
  damaged.rewind();
  QeDbFieldPtr victim = addField();
  EXPECT_EQ(errorCode([&] { victim->readDwgFields(&damaged); }), eQeEndOfFile);
}

// ---------------------------------------------------------------------------
// Codes as text

TEST(FieldCodeText, CodesBuildBackUnchanged) {
  const struct {
    const char16_t* code;
    const char16_t* id;
    const char16_t* expression;
    const char16_t* format;
  } cases[] = {
      {u"\\AcVar ViewType \\f \"%tc1\"", u"AcVar", u"ViewType", u"%tc1"},
      {u"\\AcVar ViewDetailId", u"AcVar", u"ViewDetailId", nullptr},
      {u"\\AcDiesel $(+,1,2)", u"AcDiesel", u"$(+,1,2)", nullptr},
      {u"\\AcVar Date \\f \"say \\\"hi\\\"\"", u"AcVar", u"Date", u"say \\\"hi\\\""},
      {u"\\AcVar", u"AcVar", u"", nullptr},
  };
  for (const auto& c : cases) {
    QeFieldCode code;
    ASSERT_TRUE(qeParseFieldCode(c.code, code)) << QeString(c.code).toUtf8();
    EXPECT_EQ(code.evaluatorId, QeString(c.id));
    EXPECT_EQ(code.expression, QeString(c.expression));
    EXPECT_EQ(code.hasFormat, c.format != nullptr);
    if (c.format) {
      EXPECT_EQ(code.format, QeString(c.format));
    }
    EXPECT_EQ(qeBuildFieldCode(code), QeString(c.code));
  }
  QeFieldCode code;
  EXPECT_FALSE(qeParseFieldCode(u"AcVar Date", code));
  EXPECT_FALSE(qeParseFieldCode(u"\\AcVar Date \\f \"open", code));
  // An unclosed marker is literal text.
  const auto parts = qeSplitFieldText(u"a %<\\AcVar Date");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_FALSE(parts[0].isField);
}

// Every field text the view styles of the corpus carry, in any of its
// drawings, parses into evaluator, code and format and builds back.
TEST(FieldCodeText, CorpusViewStyleCodesBuildBack) {
  const std::filesystem::path corpus(LUMETRA_CORPUS_DIR);
  if (!std::filesystem::exists(corpus / "drawings")) GTEST_SKIP() << "no corpus beside the checkout";
  std::set<std::string> texts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus / "drawings")) {
    if (!entry.is_regular_file()) continue;
    // Read whole: a character at a time, the corpus took most of the test.
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes(static_cast<std::size_t>(entry.file_size()), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    for (std::size_t at = bytes.find("%<\\AcVar"); at != std::string::npos; at = bytes.find("%<\\AcVar", at + 1)) {
      // The text runs from its start to the end of the printable run.
      std::size_t start = at;
      while (start > 0 && static_cast<unsigned char>(bytes[start - 1]) >= 0x20 && bytes[start - 1] != ',' &&
             bytes[start - 1] != 0x7F)
        --start;
      std::size_t end = at;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 && bytes[end] != 0x7F) ++end;
      const std::string text = bytes.substr(start, end - start);
      if (text.rfind(">%") == std::string::npos) continue;
      texts.insert(text.substr(0, text.rfind(">%") + 2));
      at = end;
    }
  }
  ASSERT_FALSE(texts.empty());
  std::set<std::string> evaluators, formats;
  for (const std::string& t : texts) {
    const QeString text = QeString::fromUtf8(t);
    const std::vector<QeFieldTextPart> parts = qeSplitFieldText(text);
    int fields = 0;
    for (const QeFieldTextPart& p : parts) {
      if (!p.isField || p.text.find(u"\\AcVar") != 0) continue;
      ++fields;
      EXPECT_TRUE(p.parsed) << t;
      evaluators.insert(p.code.evaluatorId.toUtf8());
      if (p.code.hasFormat) formats.insert(p.code.format.toUtf8());
    }
    EXPECT_GT(fields, 0) << t;
    EXPECT_EQ(qeJoinFieldText(parts).toUtf8(), t);
  }
  EXPECT_EQ(evaluators, std::set<std::string>{"AcVar"});
  EXPECT_TRUE(formats.count("%tc1") && formats.count("%sn"));
  // The view-type label of a detail view style, taken apart.
  const auto parts = qeSplitFieldText(
      u"%<\\AcVar ViewType \\f \"%tc1\">% %<\\AcVar ViewDetailId>%\\PSCALE %<\\AcVar ViewScale \\f \"%sn\">%");
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0].code.expression, QeString(u"ViewType"));
  EXPECT_EQ(parts[0].code.format, QeString(u"%tc1"));
  EXPECT_EQ(parts[3].text, QeString(u"\\PSCALE "));
}

}  // namespace
