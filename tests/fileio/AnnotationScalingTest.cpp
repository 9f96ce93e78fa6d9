// Annotation scaling carried by the entities of real drawings: turning
// entities annotative and back, with undo; the per-scale data the corpus
// drawings hold, loaded as its classes and kept through copies and undo.

#include "DwgLoadSupport.h"
#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/dimensions/QeDbLeader.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbHatchContextData.h"
#include "database/layouts/QeDbScale.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/entities/QeDbText.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeStubBTree.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeLineSeg2d.h"

namespace {

std::string utf8(const QeString& text) { return text.toUtf8(); }

// Walks the chain with nextPtr() and prints "code=value;" per item, so two dumps compare as plain
// strings. The group code picks the getter: 1000 to 1009 read a string, 1060 to 1071 an integer,
// 1010 to 1059 a double. A code outside 1000 to 1071 prints with no value. The chain 1001, 1000,
// 1070 with the texts AcadAnnotative and AnnotativeData and the number 1 gives
// "1001=AcadAnnotative;1000=AnnotativeData;1070=1;". A null chain gives an empty string.
std::string resBufText(const QeResBuf* rb) {
  std::ostringstream out;
  for (; rb; rb = rb->nextPtr()) {
    out << rb->restype() << "=";
    const int code = rb->restype();
    if (code >= 1000 && code <= 1009)
      out << utf8(rb->getString());
    else if (code >= 1060 && code <= 1071)
      out << rb->getInt32();
    else if (code >= 1010 && code <= 1059)
      out << rb->getDouble();
    out << ";";
  }
  return out.str();
}

// Returns an empty string for an object that is not per-scale data, so callers can append the
// result to any dictionary entry without asking first. For data it gives for example " default=1
// scale=1:2", and "?" in place of the name when the data has no context.
std::string contextDataText(const QeDbObject* object) {
  const auto* data = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(object);
  if (!data) return "";
  std::ostringstream out;
  const QeDbObjectContext* context = data->context();
  out << " default=" << data->isDefault() << " scale=" << (context ? utf8(context->getName()) : "?");
  return out.str();
}

// Prints one line per entry and then calls itself on that entry with two more spaces of indent.
// Anything that is not a dictionary ends the recursion at the cast, so the caller need not tell
// leaves from branches. An id that does not open, such as that of an entity without an extension
// dictionary, prints nothing.
void dictionaryText(const QeDbObjectId& id, const std::string& indent, std::ostream& out) {
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0) return;
  const auto* dictionary = dynamic_cast<const QeDbDictionary*>(object.get());
  if (!dictionary) return;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 1); it && !it->done(); it->next()) {
    QeDbObjectPtr entry;
    // An entry that cannot be opened is passed over and the walk goes on, so it leaves no line in
    // the dump.
    if (it->objectId().openObject(entry, QeDb::kForRead) != 0) continue;
    out << indent << utf8(it->name()) << " " << utf8(entry->classDescriptor()->className()) << contextDataText(entry.get()) << "\n";
    dictionaryText(it->objectId(), indent + "  ", out);
  }
}

// What the dump shows of an entity's annotation scaling, and the sets its
// manager holds in memory.
std::string annotationText(const QeDbObjectId& id, bool withResidence = true) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  std::ostringstream out;
  QeResBufPtr xdata = object->xdataFor(QeString(u"AcadAnnotative"));
  out << "xdata " << resBufText(xdata.get()) << "\n";
  dictionaryText(object->extensionDictionaryId(), "  ", out);
  // With false the lookup does not make a manager for an entity that has none, so taking a dump
  // leaves the entity as it was.
  if (const QeDbContextDataManager* manager = qedbContextDataManagerOf(object.get(), false)) {
    if (const QeDbContextDataSet* set = manager->dataSetFor(QeString(kQeDbAnnotationScales))) {
      out << "set";
      for (int i = 0; i < set->count(); ++i)
        out << " [" << utf8(set->entryAt(i).data->classDescriptor()->className()) << contextDataText(set->entryAt(i).data.get())
            << (withResidence && !set->entryAt(i).id.isNull() ? " resident" : "") << "]";
      out << "\n";
    }
  }
  return out.str();
}

// The result is a plain pointer that owns nothing: the local smart pointer ends with the function,
// so the drawing has to stay alive while the scale is in use. It is null when the current scale is
// no context.
QeDbObjectContext* currentScale(QeDbDatabase* db) {
  const QeRxObjectPtr current = db->cannoscaleObject();
  return dynamic_cast<QeDbObjectContext*>(current.get());
}

// Every entity of the drawing's blocks, in storage order.
void forEachEntity(QeDbDatabase* db, const std::function<void(QeDbEntity*)>& visit) {
  QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  ASSERT_NE(table, nullptr);
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); it && !it->done(); it->step()) {
    QeDbObjectPtr recordObject;
    // A record that does not open, or is no block record, is skipped, and the other blocks are
    // still visited.
    if (it->getRecordId().openObject(recordObject, QeDb::kForRead) != 0) continue;
    auto* record = dynamic_cast<QeDbBlockTableRecord*>(recordObject.get());
    if (!record) continue;
    for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); !e->done(); e->step()) {
      const auto opened = e->entity();
      if (auto* entity = dynamic_cast<QeDbEntity*>(opened.get())) visit(entity);
    }
  }
}

// The first attribute of a block reference without annotative data.
QeDbObjectId firstAttribute(QeDbDatabase* db) {
  QeDbObjectId found;
  forEachEntity(db, [&](QeDbEntity* entity) {
    auto* reference = dynamic_cast<QeDbBlockReference*>(entity);
    // The walk cannot be stopped from inside, so once an attribute is found the remaining entities
    // fall through here.
    if (!found.isNull() || !reference) return;
    for (QeDbObjectIteratorPtr it = reference->attributeIterator(); it && !it->done(); it->step()) {
      QeDbObjectPtr attribute;
      if (it->objectId().openObject(attribute, QeDb::kForRead) != 0) continue;
      if (attribute->xdataFor(QeString(u"AcadAnnotative"))) continue;
      found = it->objectId();
      return;
    }
  });
  return found;
}

// The first entity a test picks, with per-scale data of its own or not.
template <class Kind>
QeDbObjectId firstOf(QeDbDatabase* db, const std::function<bool(Kind*)>& wanted) {
  QeDbObjectId found;
  forEachEntity(db, [&](QeDbEntity* entity) {
    auto* kind = dynamic_cast<Kind*>(entity);
    if (found.isNull() && kind && !entity->xdataFor(QeString(u"AcadAnnotative")) && wanted(kind))
      found = entity->objectId();
  });
  return found;
}

class AnnotationScaling : public DwgLoadTest {};

}  // namespace

// One table over one drawing: each kind turned annotative gets the data of
// the current scale as its default, turned off loses it, and undoing each
// step gives back what was there before it.
TEST_F(AnnotationScaling, TurningEntitiesAnnotativeAddsAndRemovesTheCurrentScale) {
  QeDbDatabasePtr db = dwgLoadCorpusDrawing("sample_AC1027.dwg");
  if (!db) GTEST_SKIP() << "corpus missing";
  QeDbObjectContext* scale = currentScale(db.get());
  ASSERT_NE(scale, nullptr);
  // Recording has to be on before the first mark, or the two undo calls of a row would have
  // nothing to go back to.
  db->setUndoRecording(true);

  using Step = std::function<int(QeDbObject*, bool)>;
  const Step byFlag = [](QeDbObject* object, bool on) {
    QeSmartPtr<QeDbAnnotativeObjectPE> pe = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(object);
    return pe ? pe->setAnnotative(object, on) : -1;
  };
  // A block reference follows its block; its scales come and go through
  // the context protocol.
  const Step byContext = [scale](QeDbObject* object, bool on) {
    QeDbObjectContextPEPtr pe = qedbObjectContextPE(object);
    return pe ? (on ? pe->addContext(object, scale) : pe->removeContext(object, scale)) : -1;
  };
  // One row of the table. A null dataClass leaves the class of the data unchecked, as for the
  // dimension, which is taken in whatever kind the drawing holds first.
  struct Row {
    const char* kind;
    QeDbObjectId id;
    Step step;
    const char* dataClass;
  };
  // The ids are all picked before the loop changes anything, so a row cannot be given an entity
  // that an earlier row turned annotative. Attributes are cut out of the text row because they
  // derive from the text class, and the block reference row compares the exact class so that a
  // derived kind of reference is not taken.
  const Row rows[] = {
      {"text", firstOf<QeDbText>(db.get(), [](QeDbText* t) { return !dynamic_cast<QeDbAttribute*>(t); }), byFlag,
       "AcDbTextObjectContextData"},
      {"multiline text", firstOf<QeDbMText>(db.get(), [](QeDbMText*) { return true; }), byFlag,
       "AcDbMTextObjectContextData"},
      {"attribute", firstAttribute(db.get()), byFlag,
       "AcDbMTextAttributeObjectContextData"},
      {"block reference",
       firstOf<QeDbBlockReference>(db.get(),
                                   [](QeDbBlockReference* r) { return r->classDescriptor() == QeDbBlockReference::desc(); }),
       byContext, "AcDbBlkRefObjectContextData"},
      {"dimension", firstOf<QeDbDimension>(db.get(), [](QeDbDimension*) { return true; }), byFlag, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    ASSERT_FALSE(row.id.isNull());
    const std::string before = annotationText(row.id);

    // A mark before each step makes the step one unit of undo. Without the second mark the first
    // undo would take back both the turning off and the turning on.
    db->setUndoMark();
    {
      // The inner scope closes the object before annotationText() opens it again and reads its
      // stored data.
      QeDbObjectPtr object = row.id.openObjectOrThrow(QeDb::kForWrite);
      ASSERT_EQ(row.step(object.get(), true), 0);
      const QeDbContextDataSet* set = qedbContextDataSetOf(object.get(), QeString(kQeDbAnnotationScales), false);
      ASSERT_NE(set, nullptr);
      // One entry is expected: the scale that was current when the entity was turned on, which is
      // then also the default.
      ASSERT_EQ(set->count(), 1);
      EXPECT_TRUE(set->hasContext(scale));
      EXPECT_TRUE(set->defaultData());
      if (row.dataClass) {
        EXPECT_EQ(utf8(set->entryAt(0).data->classDescriptor()->className()), row.dataClass);
      }
      EXPECT_FALSE(set->entryAt(0).id.isNull()) << "saved into the extension dictionary";
    }
    const std::string on = annotationText(row.id);
    EXPECT_NE(on, before);

    db->setUndoMark();
    {
      QeDbObjectPtr object = row.id.openObjectOrThrow(QeDb::kForWrite);
      ASSERT_EQ(row.step(object.get(), false), 0);
      const QeDbContextDataSet* set = qedbContextDataSetOf(object.get(), QeString(kQeDbAnnotationScales), false);
      // Turning the scaling off leaves an empty set behind, not a missing one, so the pointer has
      // to be there and only its count is zero.
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->count(), 0);
    }
    EXPECT_NE(annotationText(row.id), on);

    // The undos run in reverse: the first takes back the turning off and gives the text taken
    // while on, the second takes back the turning on and gives the text taken at the start.
    ASSERT_EQ(db->undo(), 0);
    EXPECT_EQ(annotationText(row.id), on);
    ASSERT_EQ(db->undo(), 0);
    EXPECT_EQ(annotationText(row.id), before);
  }
}

// A reference of an annotative block that a file keeps no scale data for
// takes the drawing's current scale, which a DXF file keeps in its variable
// dictionary (a 2000 file among the records of its upward conversion): read
// before the objects' steps after the load, as a DWG load reads it. The
// corpus drawings with their block made annotative and another scale
// current.
TEST_F(AnnotationScaling, AReferenceOfAnAnnotativeBlockWithoutScaleDataTakesTheFilesCurrentScale) {
  for (const char* file : {"drawings/sample_2010_ascii.dxf", "drawings/sample_AC1015_ascii.dxf"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = dwgCorpusFile(file);
    if (bytes.empty()) GTEST_SKIP() << "corpus missing";
    // An ASCII DXF file is a sequence of line pairs, a group code and then its value. Held as
    // pairs, a record can be searched and changed without counting lines.
    std::vector<std::pair<std::string, std::string>> pairs;
    {
      std::istringstream in(std::string(bytes.begin(), bytes.end()));
      std::string code, value;
      auto trimmed = [](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      };
      // Two lines are read per turn; a last code without a value ends the loop and is dropped.
      // Codes are stripped of the blanks in front, so "  0" becomes "0" and the searches can
      // compare exact strings. Values lose only a trailing carriage return, since leading blanks
      // may belong to them.
      while (std::getline(in, code) && std::getline(in, value)) {
        code = trimmed(code);
        code.erase(0, code.find_first_not_of(' '));
        pairs.emplace_back(code, trimmed(value));
      }
    }
    // Returns the position of the first equal pair at or after from, or pairs.size() when there is
    // none, which the ASSERT_LT lines check before the index is used.
    auto pairAt = [&](const std::pair<std::string, std::string>& wanted, std::size_t from = 0) {
      return static_cast<std::size_t>(std::find(pairs.begin() + from, pairs.end(), wanted) - pairs.begin());
    };
    // Steps from a pair inside a record to the next group 0, which starts the following record, or
    // to the end of the pairs. The increment comes before the test, so a start on a group 0 does
    // not end the search at once.
    auto recordEnd = [&](std::size_t at) {
      while (++at < pairs.size() && pairs[at].first != "0") {
      }
      return at;
    };
    // The block record of the drawing's one reference, annotative.
    const std::size_t block = pairAt({"2", "MyBlock"}, pairAt({"0", "BLOCK_RECORD"}));
    ASSERT_LT(block, pairs.size());
    const std::vector<std::pair<std::string, std::string>> annotative = {
        {"1001", "AcadAnnotative"}, {"1000", "AnnotativeData"}, {"1002", "{"}, {"1070", "1"},
        {"1070", "1"},              {"1002", "}"}};
    // Extended data closes a record in DXF, so the pairs go in right before the next group 0. The
    // insertion moves everything behind it; positions in the later part of the file are therefore
    // looked up after it and not before.
    pairs.insert(pairs.begin() + static_cast<std::ptrdiff_t>(recordEnd(block)), annotative.begin(), annotative.end());
    // The current scale: the dictionary variable CANNOSCALE names "1:4".
    const std::size_t entry = pairAt({"3", "CANNOSCALE"});
    ASSERT_LT(entry + 1, pairs.size());
    // The entry name is followed by the handle of the object it stands for. That handle leads to
    // the variable's own record through its group 5, and the pair before it has to be the record's
    // start, which proves that the match is the variable and not another use of the number.
    ASSERT_EQ(pairs[entry + 1].first, "350");
    std::size_t variable = pairAt({"5", pairs[entry + 1].second});
    ASSERT_LT(variable, pairs.size());
    ASSERT_EQ(pairs[variable - 1], (std::pair<std::string, std::string>{"0", "DICTIONARYVAR"}));
    // The end of the record is computed once from the starting position, before the loop moves
    // variable along. Only the group 1 values inside the record change.
    for (const std::size_t end = recordEnd(variable); variable < end; ++variable)
      if (pairs[variable].first == "1") pairs[variable].second = "1:4";
    std::string text;
    for (const auto& [code, value] : pairs) text += code + "\n" + value + "\n";

    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    QeDbObjectContext* current = currentScale(db.get());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(utf8(current->getName()), "1:4");
    // The reference is found by the name of its block, read through the block record it points to,
    // since the edit above made just that block annotative.
    const QeDbObjectId referenceId = firstOf<QeDbBlockReference>(db.get(), [](QeDbBlockReference* candidate) {
      QeDbObjectPtr record = candidate->blockTableRecord().openObjectOrThrow(QeDb::kForRead);
      return dynamic_cast<QeDbSymbolTableRecord*>(record.get())->getName() == QeString(u"MyBlock");
    });
    ASSERT_FALSE(referenceId.isNull());
    QeDbObjectPtr reference = referenceId.openObjectOrThrow(QeDb::kForRead);
    QeDbObjectContextPEPtr contexts = qedbObjectContextPE(reference.get());
    ASSERT_TRUE(contexts);
    // Holding the current scale is half of the check; the line after it makes sure that the
    // reference was not given 1:1 in place of, or next to, the scale the file names.
    EXPECT_TRUE(contexts->hasContext(reference.get(), current)) << annotationText(referenceId);
    EXPECT_EQ(annotationText(referenceId, false).find("scale=1:1"), std::string::npos) << annotationText(referenceId);
  }
}

// The annotative texts of the drawings load with their per-scale data as
// its classes; the DWG file and its DXF twins give the same data, and a
// copy through the memory filers and an undo keep it.
TEST_F(AnnotationScaling, AnnotativeTextsLoadTheirDataEqualInTwinsAndKeepItThroughCopiesAndUndo) {
  const char* const documents[][3] = {
      {"sample_2010.dwg", "sample_2010_ascii.dxf", "sample_2010_binary.dxf"},
      {"sample_AC1024.dwg", "sample_AC1024_ascii.dxf", "sample_AC1024_binary.dxf"},
      {"sample_AC1027.dwg", "sample_AC1027_ascii.dxf", "sample_AC1027_binary.dxf"},
      {"sample_AC1015.dwg", "sample_AC1015_ascii.dxf", "sample_AC1015_binary.dxf"},
  };
  for (const auto& document : documents) {
    std::vector<std::string> seen;
    for (const char* file : document) {
      SCOPED_TRACE(file);
      const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + file);
      // A drawing that is not in the corpus is left out without failing the row; the comparison
      // below then covers the files that were read.
      if (bytes.empty()) continue;
      QeDbDatabasePtr db = dwgNewDatabase();
      QeStreamBufPtr stream = dwgMemoryStream(bytes);
      ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
      std::string all;
      std::vector<QeDbObjectId> annotative;
      // The ids are collected in a first walk and the entities changed in a later one. The deep
      // clones made below are new entities of the same blocks, and because the list is complete by
      // then they are not visited themselves.
      forEachEntity(db.get(), [&](QeDbEntity* entity) {
        if (!qedbContextDataManagerOf(entity, false)) return;
        annotative.push_back(entity->objectId());
        all += annotationText(entity->objectId());
      });
      // No stand-in: every data object is of a class of its own.
      EXPECT_EQ(all.find("Placeholder"), std::string::npos) << all;
      seen.push_back(all);

      db->setUndoRecording(true);
      for (const QeDbObjectId& id : annotative) {
        const std::string before = annotationText(id);
        // One mark per entity, so that the single undo below takes back the change of this entity
        // and leaves the earlier ones alone.
        db->setUndoMark();
        {
          QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
          // A change of the entity, with its data written to the undo record.
          object->xdataFor(QeString(u"AcadAnnotative"));
          auto* entity = static_cast<QeDbEntity*>(object.get());
          entity->setColorIndex(3);
          // A copy through the copy filer carries the data, unsaved.
          QeRxObjectPtr copy = entity->duplicate();
          auto* copied = dynamic_cast<QeDbEntity*>(copy.get());
          ASSERT_NE(copied, nullptr);
          // Asked with false, the lookup gives null for a missing set. The ASSERT on the two
          // negated pointers demands that either both have a set or neither does, and then one
          // test of mine is enough for the loop.
          const QeDbContextDataSet* mine = qedbContextDataSetOf(entity, QeString(kQeDbAnnotationScales), false);
          const QeDbContextDataSet* theirs = qedbContextDataSetOf(copied, QeString(kQeDbAnnotationScales), false);
          ASSERT_EQ(!mine, !theirs);
          if (mine) {
            ASSERT_EQ(theirs->count(), mine->count());
            for (int i = 0; i < mine->count(); ++i) {
              // A null id says that the copy's data is not tied to a stored object. If the
              // source's id were carried over, a save of the copy would write into the source's
              // data.
              EXPECT_TRUE(theirs->entryAt(i).id.isNull());
              EXPECT_EQ(theirs->entryAt(i).data->classDescriptor(), mine->entryAt(i).data->classDescriptor());
              EXPECT_EQ(contextDataText(theirs->entryAt(i).data.get()), contextDataText(mine->entryAt(i).data.get()));
            }
          }
        }
        // The object was closed by the scope above, so the change is complete when it is undone;
        // the dump then has to equal the one taken before.
        ASSERT_EQ(db->undo(), 0);
        EXPECT_EQ(annotationText(id), before);

        // A deep clone holds the same data (its own objects, saved anew).
        QeDbObjectIdArray ids;
        ids.append(id);
        QeDbIdMapping map;
        // The clone goes into the owner of its source, so it stands in the same kind of place and
        // differs only in its identity.
        const QeDbObjectId owner = id.openObjectOrThrow(QeDb::kForRead)->ownerId();
        db->deepCloneObjects(ids, owner, map);
        QeDbIdPair pair(id);
        // compute() fills in the pair that was made with the source id alone; afterwards its value
        // is the id of the clone.
        ASSERT_TRUE(map.compute(pair));
        ASSERT_FALSE(pair.value().isNull());
        EXPECT_EQ(annotationText(pair.value(), false), annotationText(id, false));
      }
    }
    // Comparing with the first text read is enough, since equality carries over to the others. A
    // row with fewer than two files compares nothing.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[0]) << document[i];
  }
}

// ---------------------------------------------------------------------------
// The protocol on a new drawing


namespace {

// A memory filer of the kind a test names.
struct TypedFiler : MemoryDwgFiler {
  // An object that writes itself asks its filer for this type and stores more or less accordingly:
  // in the checks of this file the undo kind keeps the ids of stored data and the copy kind drops
  // them. The default is the copy kind; a case that needs another sets it before writing.
  int type = QeDbFilerType::kCopy;
  int filerType() const override { return type; }
};

// Ground for the checks that need no corpus: a new initialized drawing and its collection of
// annotation scales. The helpers add entities to model space and put an entity's scales into one
// short string, so that a check can compare the set, its order and its default at once.
class ContextProtocol : public DwgLoadTest {
protected:
  void SetUp() override {
    db = dwgNewDatabase();
    db->initializeNew(1);
    scales = db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
    ASSERT_TRUE(scales);
  }
  // Gives the scale held by the collection itself, so comparing pointers tells the same scale from
  // one that only has its name. The collection owns it; the pointer is null for a name it does not
  // hold.
  QeDbObjectContext* scale(const char16_t* name) { return scales->contextByName(QeString(name)).get(); }
  // A new entity in model space, open for write.
  template <class T>
  QeSmartPtr<T> add(QeSmartPtr<T> entity) {
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), entity.get());
    return entity;
  }
  static const QeDbContextDataSet* scaleSet(const QeDbObject* object) {
    return qedbContextDataSetOf(object, QeString(kQeDbAnnotationScales), false);
  }
  // Writes the scales in the order of the set, each followed by a blank and the default one marked
  // with a star: 1:1 as default and then 1:2 gives "1:1* 1:2 ", with the blank at the end. An
  // entity without a set gives an empty string, and so does one whose set is empty.
  static std::string scaleNames(const QeDbObject* object) {
    std::string names;
    const QeDbContextDataSet* set = scaleSet(object);
    for (int i = 0; set && i < set->count(); ++i) {
      const QeSmartPtr<QeDbObjectContextData>& data = set->entryAt(i).data;
      names += utf8(data->context()->getName()) + (data->dataImpl()->m_isDefault ? "*" : "") + " ";
    }
    return names;
  }

  // A reference at (1,2,0) to a new block "MARK" of the given origin,
  // carrying the scales 1:1 (default) and 1:4.
  QeDbBlockReferencePtr markAtTwoScales(const QeGePoint3d& origin) {
    QeDbObjectId blockId;
    {
      QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
      QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
      block->setName(QeString(u"MARK"));
      qedbblock::setOrigin(block.get(), origin);
      blockId = dynamic_cast<QeDbSymbolTable*>(tableObject.get())->add(block.get());
    }
    QeDbBlockReferencePtr reference = add(QeDbBlockReference::createObject());
    reference->setBlockTableRecord(blockId);
    reference->setPosition(QeGePoint3d(1, 2, 0));
    QeDbObjectContextPEPtr pe = qedbObjectContextPE(reference.get());
    EXPECT_EQ(pe->addContext(reference.get(), scale(u"1:1")), 0);
    EXPECT_EQ(pe->addContext(reference.get(), scale(u"1:4")), 0);
    return reference;
  }

  // The drawing is declared before the collection, so the collection's pointer is let go first
  // when the fixture is destroyed.
  QeDbDatabasePtr db;
  QeDbObjectContextCollectionPtr scales;
};

}  // namespace

TEST_F(ContextProtocol, CollectionsMakeCurrentOnlyWhatTheyHoldAndIterateInOrder) {
  // These two scales are made but not added to the collection, so they stand for contexts that it
  // does not hold.
  QeSmartPtr<QeDbAnnotationScale> stranger = QeDbAnnotationScale::create(QeString(u"7:3"), 7, 3);
  QeSmartPtr<QeDbAnnotationScale> nameless = QeDbAnnotationScale::create(QeString(), 1, 1);
  struct Case {
    const char* what;
    const QeDbObjectContext* context;
    int result;
  };
  const Case cases[] = {
      {"null", nullptr, eQeInvalidInput},
      {"nameless", nameless.get(), eQeInvalidInput},
      {"not held", stranger.get(), eQeKeyNotFound},
      {"held", scale(u"1:50"), 0},
  };
  // Three of the four calls must fail, each with its own code, and the last one succeeds. The
  // check after the loop then shows that 1:50 is current.
  for (const Case& c : cases) EXPECT_EQ(scales->makeCurrent(c.context), c.result) << c.what;
  EXPECT_EQ(scales->currentContext().get(), scale(u"1:50"));
  // A context that only shares a name makes the one held current.
  QeSmartPtr<QeDbAnnotationScale> namesake = QeDbAnnotationScale::create(QeString(u"1:2"), 1, 2);
  // The match goes by name, yet what becomes current is the collection's own object and not the
  // one passed in. The pointer comparisons below tell the two apart.
  EXPECT_EQ(scales->makeCurrent(namesake.get()), 0);
  EXPECT_EQ(scales->currentContext().get(), scale(u"1:2"));
  EXPECT_NE(scales->currentContext().get(), namesake.get());
  EXPECT_FALSE(scales->containsName(QeString(u"7:3")));
  EXPECT_TRUE(scales->containsName(QeString(u"1:50")));
  EXPECT_FALSE(scales->contextByName(QeString(u"1:50(2)")));

  QeDbObjectContextCollectionIteratorPtr it = scales->newIterator();
  int n = 0;
  // The walk compares each item with the one contextAt() gives for the same index, which fixes the
  // order, and the count afterwards shows that none was left out.
  for (; !it->atEnd(); it->advance(), ++n) EXPECT_EQ(it->currentItem().get(), scales->contextAt(n).get());
  EXPECT_EQ(n, scales->contextCount());
  // At the end a further step answers false and the current item is null; rewind() makes the same
  // iterator usable from the first item again.
  EXPECT_FALSE(it->advance());
  EXPECT_FALSE(it->currentItem());
  it->rewind();
  EXPECT_EQ(it->currentItem().get(), scales->contextAt(0).get());
}

// A scale list read from a release-14 file still holds its scales as
// proxies when the header's scale asks for the collections: one that can
// come back as a scale is restored and mirrored, one that cannot is passed
// over, and the others are mirrored all the same.
TEST_F(ContextProtocol, MirroringRestoresAScaleStillStandingAsAProxy) {
  const QeDbObjectId fifty = qedbContextIdOf(scale(u"1:50"));
  const QeDbObjectId hundred = qedbContextIdOf(scale(u"1:100"));
  const int count = scales->contextCount();
  // handOverIdentity() puts the proxy in the place of the scale, so the ids taken above now open
  // the proxy. That is why they are taken before this loop.
  for (const QeDbObjectId& id : {fifty, hundred}) {
    QeDbObjectPtr original = id.openObjectOrThrow(QeDb::kForWrite);
    QeDbObjectPtr made(makeProxyDataForObject(original.get(), 27, 0).get());
    original->handOverIdentity(made.get());
    // Only the wrapper a release-14 save makes says what class to restore.
    if (id == fifty) made->impl()->saveRoundTripData(made.get(), 0, 21);
  }
  QeDbObjectContextCollectionPtr views = db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScaleViews));
  // As a drawing just read: the list is there, the collections are empty.
  for (QeDbObjectContextCollection* collection : {scales.get(), views.get()}) {
    auto* store = dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(collection);
    ASSERT_TRUE(store);
    while (store->contextCount() > 0) store->dropContext(store->contextAt(0)->getName());
  }

  qedbSyncAnnotationScaleCollections(db.get());
  for (QeDbObjectContextCollection* collection : {scales.get(), views.get()}) {
    // One less than before: 1:50 is restored and mirrored, 1:100 is passed over. With N scales at
    // the start both collections end at N - 1.
    EXPECT_EQ(collection->contextCount(), count - 1);
    ASSERT_TRUE(collection->contextByName(QeString(u"1:50")));
    // The restored scale has to keep the id it had, or data that names its scale by id would lose
    // it.
    EXPECT_EQ(qedbContextIdOf(collection->contextByName(QeString(u"1:50")).get()), fifty);
    EXPECT_FALSE(collection->contextByName(QeString(u"1:100")));
  }
  EXPECT_TRUE(QeDbScalePtr::cast(fifty.openObjectOrThrow(QeDb::kForRead).get()));
  EXPECT_TRUE(hundred.openObjectOrThrow(QeDb::kForRead)->isProxy());
}

// Runs one script over eight kinds of entity: no support at first, then one scale added, then the
// class of the data, the default mark and the stored object checked. The layer table at the end
// shows the answers an object without scaling gives.
TEST_F(ContextProtocol, EachKindMakesItsOwnDataAndOtherObjectsSupportNothing) {
  QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
  struct Case {
    const char* what;
    QeDbObjectPtr object;
    const char* dataClass;
  };
  const Case cases[] = {
      {"text", add(QeDbText::createObject()), "AcDbTextObjectContextData"},
      {"attribute definition", add(definition), "AcDbMTextAttributeObjectContextData"},
      {"multiline text", add(QeDbMText::createObject()), "AcDbMTextObjectContextData"},
      {"frame", add(QeDbFcf::createObject()), "AcDbFcfObjectContextData"},
      {"leader", add(QeDbLeader::createObject()), "AcDbLeaderObjectContextData"},
      {"block reference", add(QeDbBlockReference::createObject()), "AcDbBlkRefObjectContextData"},
      {"rotated dimension", add(QeDbRotatedDimension::createObject()), "AcDbAlignedDimensionObjectContextData"},
      {"hatch", add(QeDbHatch::createObject()), "AcDbHatchScaleContextData"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbObjectContextPEPtr pe = qedbObjectContextPE(c.object.get());
    ASSERT_TRUE(pe);
    // Support is a matter of the single entity and not of its class: it is false before the first
    // scale is added and true right after.
    EXPECT_FALSE(pe->supportsCollection(c.object.get(), QeString(kQeDbAnnotationScales)));
    EXPECT_EQ(pe->setDefaultContext(c.object.get(), scale(u"1:2")), 0);  // nothing to move
    ASSERT_EQ(pe->addContext(c.object.get(), scale(u"1:2")), 0);
    EXPECT_TRUE(pe->supportsCollection(c.object.get(), QeString(kQeDbAnnotationScales)));
    QeSmartPtr<QeDbObjectContextData> data = pe->contextData(c.object.get(), scale(u"1:2"));
    ASSERT_TRUE(data);
    EXPECT_EQ(utf8(data->classDescriptor()->className()), c.dataClass);
    EXPECT_EQ(scaleNames(c.object.get()), "1:2* ");
    // Saved at once into the extension dictionary.
    EXPECT_FALSE(scaleSet(c.object.get())->entryAt(0).id.isNull());
  }
  // Everything else answers with the default extension.
  QeDbObjectPtr layerTable = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
  // The interface can be had from any object that falls back to the default extension, while the
  // helper gives null for it. Code that uses the interface directly therefore has to read the
  // result codes, here eQeNotApplicable for adding and for removing.
  QeDbObjectContextInterfacePtr other = QeDbObjectContextInterfacePtr::cast(layerTable.get());
  ASSERT_TRUE(other);
  EXPECT_FALSE(qedbObjectContextPE(layerTable.get()));
  EXPECT_EQ(other->addContext(layerTable.get(), scale(u"1:2")), eQeNotApplicable);
  EXPECT_EQ(other->removeContext(layerTable.get(), scale(u"1:2")), eQeNotApplicable);
  EXPECT_FALSE(other->hasContext(layerTable.get(), scale(u"1:2")));
}

// Follows one text through adding, adding again, moving the default, and removing. The string of
// scaleNames() is checked after the steps, so a lost entry or a second default shows as a text
// difference.
TEST_F(ContextProtocol, TheFirstScaleIsTheDefaultAndMultilineTextMeasuresAtEachScale) {
  QeDbMTextPtr text = add(QeDbMText::createObject());
  // The sizes belong to the scale that is added first, 1:1. At 1:2 one drawing unit shows half as
  // large, so the width of 10 becomes 10 * 2 = 20 and the height of 4 becomes 8; the scaled
  // reference width comes back as 20 / 2 = 10.
  text->setWidth(10);
  text->setHeight(4);
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(text.get());
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:1")), 0);
  // Adding a scale the text holds already answers 0, just as a first addition does, so the return
  // value does not tell whether an entry was made.
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:2")), 0);
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:2")), 0);  // held already: not added twice
  EXPECT_EQ(scaleNames(text.get()), "1:1* 1:2 ");
  auto* half = static_cast<QeDbMTextObjectContextData*>(pe->contextData(text.get(), scale(u"1:2")).get());
  EXPECT_DOUBLE_EQ(half->width(), 20.0);
  EXPECT_DOUBLE_EQ(half->definedHeight(), 8.0);
  EXPECT_DOUBLE_EQ(half->scaledReferenceWidth(), 10.0);

  EXPECT_EQ(pe->setDefaultContext(text.get(), scale(u"1:2")), 0);
  EXPECT_EQ(scaleNames(text.get()), "1:1 1:2* ");
  // Naming a scale that is not held answers 0 and changes nothing, while removing such a scale
  // answers eQeKeyNotFound. A caller that must know whether the default moved has to look at the
  // set.
  EXPECT_EQ(pe->setDefaultContext(text.get(), scale(u"1:50")), 0);  // not held: nothing moves
  EXPECT_EQ(scaleNames(text.get()), "1:1 1:2* ");
  EXPECT_EQ(pe->removeContext(text.get(), scale(u"1:50")), eQeKeyNotFound);
  // The scale removed is the default one. The remaining 1:1 takes the mark over, so the set does
  // not stay without a default.
  ASSERT_EQ(pe->removeContext(text.get(), scale(u"1:2")), 0);
  EXPECT_EQ(scaleNames(text.get()), "1:1* ");

  // Not in a database: kept in memory only.
  QeDbMTextPtr loose = QeDbMText::createObject();
  ASSERT_EQ(pe->addContext(loose.get(), scale(u"1:4")), 0);
  EXPECT_TRUE(scaleSet(loose.get())->entryAt(0).id.isNull());
}

TEST_F(ContextProtocol, TurningOnOutsideADatabaseWritesNothing) {
  QeDbTextPtr text = QeDbText::createObject();
  QeSmartPtr<QeDbAnnotativeObjectPE> annotative = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(text.get());
  ASSERT_TRUE(annotative);
  // The lambda throws the return value away, so the code that is compared comes from the error the
  // call raises. The check below it shows that no extended data was written before the failure.
  EXPECT_EQ(dwgResultOf([&] { annotative->setAnnotative(text.get(), true); }), eQeNoDatabase);
  EXPECT_FALSE(text->xdataFor(QeString(u"AcadAnnotative")));
}

// Scales given to the reference are passed on to its attributes, for adding, for moving the
// default and for removing alike. A change to one of the three has to keep the attributes in step,
// since the checks look at the attributes and not at the reference.
TEST_F(ContextProtocol, ABlockReferenceCarriesItsAttributes) {
  QeDbBlockReferencePtr reference = add(QeDbBlockReference::createObject());
  std::vector<QeDbObjectId> attributes;
  // A single-line attribute and a multiline one.
  for (const char16_t* tag : {u"A", u"B"}) {
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
    attribute->setTag(QeString(tag));
    // Attribute B gets a multi-line text before it is appended, and A does not. The tag is what
    // tells the two apart again when they are opened by id later on.
    if (tag[0] == u'B') {
      QeDbMTextPtr lines = QeDbMText::createObject();
      lines->setContents(QeString(u"one\\Ptwo"));
      attribute->setMTextAttribute(lines.get());
    }
    attributes.push_back(reference->appendAttribute(attribute.get()));
  }
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(reference.get());
  ASSERT_EQ(pe->addContext(reference.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(reference.get(), scale(u"1:4")), 0);
  ASSERT_EQ(pe->setDefaultContext(reference.get(), scale(u"1:4")), 0);
  for (const QeDbObjectId& id : attributes) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(scaleNames(object.get()), "1:1 1:4* ");
    // A scale never turns a single-line attribute multiline; a multiline
    // one's text gets the scales too.
    auto* attribute = static_cast<QeDbAttribute*>(object.get());
    const bool multiline = attribute->tag() == QeString(u"B");
    EXPECT_EQ(attribute->isMTextAttribute(), multiline);
    if (multiline) {
      // The text inside a multiline attribute holds a set of its own, with the same two scales as
      // the attribute.
      QeDbObjectPtr text = attribute->mtextAttribute();
      const QeDbContextDataSet* set = scaleSet(text.get());
      ASSERT_TRUE(set);
      EXPECT_EQ(set->count(), 2);
    }
  }
  // The scale that goes is the default one in the attributes too, so 1:1 has to take over the mark
  // in each of them.
  ASSERT_EQ(pe->removeContext(reference.get(), scale(u"1:4")), 0);
  for (const QeDbObjectId& id : attributes) {
    QeDbObjectPtr attribute = id.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(scaleNames(attribute.get()), "1:1* ");
  }
  // The flag does not apply to a reference, which follows its block: both
  // ways it answers 0 and keeps its data and extended data.
  QeSmartPtr<QeDbAnnotativeObjectPE> annotative = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(reference.get());
  ASSERT_TRUE(annotative);
  for (bool on : {false, true}) {
    EXPECT_EQ(annotative->setAnnotative(reference.get(), on), 0);
    EXPECT_EQ(scaleNames(reference.get()), "1:1* ");
    EXPECT_FALSE(reference->xdataFor(QeString(u"AcadAnnotative")));
  }
}

// A multiline attribute turned, scaled and moved: the multiline part of
// every scale's data follows its text.
TEST_F(ContextProtocol, EachScalesMultilinePartOfAnAttributeFollowsATransform) {
  QeDbBlockReferencePtr reference = add(QeDbBlockReference::createObject());
  QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
  attribute->setTag(QeString(u"M"));
  QeDbMTextPtr lines = QeDbMText::createObject();
  lines->setContents(QeString(u"one\\Ptwo"));
  lines->setLocation(QeGePoint3d(1, 2, 0));
  lines->setWidth(10);
  attribute->setMTextAttribute(lines.get());
  const QeDbObjectId id = reference->appendAttribute(attribute.get());
  // Lets go of the attribute so that it is closed before the reference hands its scales on to it
  // and before it is opened again by id.
  attribute = QeSmartPtr<QeDbAttribute>();
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(reference.get());
  ASSERT_EQ(pe->addContext(reference.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(reference.get(), scale(u"1:4")), 0);

  // Turned a quarter, doubled and moved.
  QeGeMatrix3d matrix;
  matrix(0, 0) = 0.0, matrix(0, 1) = -2.0, matrix(0, 3) = 5.0;
  matrix(1, 0) = 2.0, matrix(1, 1) = 0.0;
  matrix(2, 2) = 2.0;
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
  const QeDbContextDataSet* set = scaleSet(object.get());
  ASSERT_TRUE(set);
  ASSERT_EQ(set->count(), 2);
  struct Before {
    QeGePoint3d location;
    double width, height;
  };
  std::vector<Before> before;
  for (int i = 0; i < set->count(); ++i) {
    auto* data = dynamic_cast<QeDbMTextAttributeObjectContextData*>(set->entryAt(i).data.get());
    ASSERT_TRUE(data && data->mtextData());
    const QeDbMTextObjectContextDataImpl* d = data->mtextData()->mtextImpl();
    // The stored height already counts the 1.0 that the next statement adds to the data. The added
    // amount keeps the check from passing on a height of zero, where doubling would change
    // nothing. The value has to be read before the addition, or the 1.0 would be counted twice.
    before.push_back({d->m_location, d->m_referenceWidth, d->m_definedHeight + 1.0});
    data->mtextData()->mtextImpl()->m_definedHeight += 1.0;
  }
  ASSERT_EQ(static_cast<QeDbEntity*>(object.get())->transformBy(matrix), 0);
  for (int i = 0; i < set->count(); ++i) {
    SCOPED_TRACE(i);
    auto* data = static_cast<QeDbMTextAttributeObjectContextData*>(set->entryAt(i).data.get());
    const QeDbMTextObjectContextDataImpl* d = data->mtextData()->mtextImpl();
    // Locations go through the full matrix with its shift, while widths and heights only take its
    // factor of 2.
    EXPECT_TRUE(d->m_location.isEqualTo(matrix * before[i].location));
    EXPECT_TRUE(d->m_direction.isEqualTo(QeGeVector3d(0, 1, 0)));
    EXPECT_DOUBLE_EQ(d->m_referenceWidth, 2.0 * before[i].width);
    EXPECT_DOUBLE_EQ(d->m_definedHeight, 2.0 * before[i].height);
  }
}

// The block transforms a viewport draw pushes.
struct PlacementRecorder : BlkViewportRecorder {
  std::vector<QeGeMatrix3d> pushed;
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override {
    pushed.push_back(matrix);
    BlkViewportRecorder::pushModelTransformMatrix(matrix);
  }
};

// Restoring a reference of an annotative block brings its default scale's
// data back to the reference's own placement; other scales keep theirs. A
// reference's annotative answer is its block's: a flag of its own, set or
// not, changes nothing.
TEST_F(ContextProtocol, RestoringAReferenceRefreshesItsDefaultScaleFromItsFields) {
  QeDbBlockReferencePtr reference = markAtTwoScales(QeGePoint3d(0, 0, 0));
  reference->setRotation(0.5);
  // An application name has to be registered in the drawing before extended data under that name
  // is written to an object.
  db->addRegAppName(QeString(u"AcadAnnotative"));
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(reference.get());
  // Looks the data up anew on each call. The restore reads the data back from its store, so a
  // pointer taken before it might not show the state after it.
  auto placement = [&](const char16_t* name) {
    return dynamic_cast<QeDbBlkRefObjectContextData*>(pe->contextData(reference.get(), scale(name)).get())->blkRefImpl();
  };
  const struct {
    const char* name;
    bool block, own;
  } cases[] = {
      {"plain block, no flag of its own", false, false},
      {"plain block, a flag of its own", false, true},
      {"annotative block, no flag of its own", true, false},
      {"annotative block, a flag of its own", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The block is closed again by this scope before the reference is asked whether it is
      // annotative, which it answers from the block's flag.
      QeDbObjectPtr block = reference->blockTableRecord().openObjectOrThrow(QeDb::kForWrite);
      qedbWriteAnnotativeXData(block.get(), c.block);
    }
    qedbWriteAnnotativeXData(reference.get(), c.own);
    ASSERT_EQ(reference->isAnnotative(), c.block);
    const bool annotative = c.block;
    for (const char16_t* name : {u"1:1", u"1:4"}) {
      // The values (7,8,0), 0.0 and 3.0 match none of the fields, which are (1,2,0), 0.5 and 1.0.
      // After the restore the default scale shows the fields when the block is annotative and the
      // changed values when it is not.
      placement(name)->m_position = QeGePoint3d(7, 8, 0);
      placement(name)->m_rotation = 0.0;
      placement(name)->m_scaleX = 3.0;
    }
    // As a file holds it: the restore reads the data from its store.
    qedbContextDataManagerOf(reference.get(), false)->saveToDictionary(reference.get());
    reference->impl()->restoreRoundTripData(reference.get(), 0, 23);
    const auto* one = placement(u"1:1");
    EXPECT_EQ(one->m_position, annotative ? QeGePoint3d(1, 2, 0) : QeGePoint3d(7, 8, 0));
    EXPECT_EQ(one->m_rotation, annotative ? 0.5 : 0.0);
    EXPECT_EQ(one->m_scaleX, annotative ? 1.0 : 3.0);
    // The scale 1:4 is not the default, so its changed position survives in all four cases.
    EXPECT_EQ(placement(u"1:4")->m_position, QeGePoint3d(7, 8, 0));
  }
}

// A viewport draw places an annotative reference as the drawn scale's data
// says; a scale without data shows nothing unless every scale is to be
// shown, and then the default placement.
TEST_F(ContextProtocol, AReferenceIsDrawnAtTheDrawnScalesPlacement) {
  QeDbBlockReferencePtr reference = markAtTwoScales(QeGePoint3d(0, 0, 0));
  {
    QeDbObjectPtr block = reference->blockTableRecord().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbPoint> point = QeDbPoint::createObject();
    qedbblock::appendEntity(QeDbBlockTableRecord::cast(block.get()).get(), point.get());
  }
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(reference.get());
  auto* quarter = dynamic_cast<QeDbBlkRefObjectContextData*>(pe->contextData(reference.get(), scale(u"1:4")).get());
  ASSERT_TRUE(quarter);
  quarter->blkRefImpl()->m_position = QeGePoint3d(7, 8, 0);

  struct Case {
    const char16_t* current;
    bool allVisible;
    bool drawn;
    QeGePoint3d at;
  };
  // The third and fourth case differ only in the flag that shows all scales: at 1:2 without data
  // nothing is drawn while it is off, and with it on the default placement (1,2,0) is drawn.
  for (const Case& c : {Case{u"1:4", false, true, {7, 8, 0}}, Case{u"1:1", false, true, {1, 2, 0}},
                        Case{u"1:2", false, false, {}}, Case{u"1:2", true, true, {1, 2, 0}}}) {
    SCOPED_TRACE(utf8(QeString(c.current)) + (c.allVisible ? " all visible" : ""));
    db->setCannoscaleObject(scale(c.current));
    db->setANNOALLVISIBLE(c.allVisible);
    // Asked directly, the transform does not depend on whether the reference is shown: for a scale
    // without data it falls back to the default placement (1,2,0). The same holds for the extents
    // below.
    EXPECT_EQ(reference->blockTransformForScale().getCsOrigin(), c.drawn ? c.at : QeGePoint3d(1, 2, 0));
    // Its extents are where the current scale places it.
    QeGeExtents3d box;
    ASSERT_EQ(reference->getGeomExtents(box), 0);
    EXPECT_EQ(box.minPoint(), c.drawn ? c.at : QeGePoint3d(1, 2, 0));
    PlacementRecorder recorder;
    recorder.db = db.get();
    recorder.draw(reference.get());
    // No pushed matrix means that nothing was drawn. The ASSERT also guards the call of front() on
    // the list.
    ASSERT_EQ(!recorder.pushed.empty(), c.drawn);
    if (c.drawn) {
      EXPECT_EQ(recorder.pushed.front().getCsOrigin(), c.at);
    }
  }
}

// A multiple insert spaces its copies by the scale it shows at: the
// current annotation scale's placement, not the stored one.
TEST_F(ContextProtocol, AMultipleInsertSpacesItsCopiesAtTheDrawnScale) {
  QeDbObjectId blockId;
  {
    QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
    block->setName(QeString(u"GRID"));
    blockId = dynamic_cast<QeDbSymbolTable*>(tableObject.get())->add(block.get());
  }
  QeSmartPtr<QeDbMInsertBlock> grid = add(QeDbMInsertBlock::createObject());
  grid->setBlockTableRecord(blockId);
  grid->setColumnCount(2);
  grid->setRowCount(1);
  grid->setColumnSpacing(8.0);
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(grid.get());
  ASSERT_EQ(pe->addContext(grid.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(grid.get(), scale(u"1:4")), 0);
  auto* quarter = dynamic_cast<QeDbBlkRefObjectContextData*>(pe->contextData(grid.get(), scale(u"1:4")).get());
  ASSERT_TRUE(quarter);
  // All three factors are set by hand, so the expected step does not depend on how data for a new
  // scale is filled.
  quarter->blkRefImpl()->m_scaleX = quarter->blkRefImpl()->m_scaleY = quarter->blkRefImpl()->m_scaleZ = 4.0;
  for (const auto& [current, step] : {std::pair{u"1:1", 8.0}, std::pair{u"1:4", 2.0}}) {
    SCOPED_TRACE(utf8(QeString(current)));
    db->setCannoscaleObject(scale(current));
    PlacementRecorder recorder;
    recorder.db = db.get();
    recorder.draw(grid.get());
    ASSERT_GE(recorder.pushed.size(), 2u);
    // The second push carries the shift of the second column, which is why at least two are
    // demanded before the list is indexed.
    EXPECT_TRUE(recorder.pushed[1].getCsOrigin().isEqualTo(QeGePoint3d(step, 0, 0)));
  }
}

// A viewport draw shows an annotative text as the drawn scale's data says,
// at that scale's size against the default scale's; a scale without data
// shows nothing unless every scale is shown, and then the default.
TEST_F(ContextProtocol, ATextIsDrawnAtTheDrawnScalesPlacementAndSize) {
  QeSmartPtr<QeDbText> text = add(QeDbText::createObject());
  text->setTextString(QeString(u"A"));
  text->setPosition(QeGePoint3d(1, 2, 0));
  text->setHeight(2.0);
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(text.get());
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:4")), 0);
  auto* quarter = dynamic_cast<QeDbTextObjectContextData*>(pe->contextData(text.get(), scale(u"1:4")).get());
  ASSERT_TRUE(quarter);
  quarter->textImpl()->m_position = QeGePoint2d(7, 8);
  quarter->textImpl()->m_rotation = 0.5;

  struct Case {
    const char16_t* current;
    bool allVisible;
    bool drawn;
    QeGePoint3d at;
    double size, rotation;
  };
  for (const Case& c : {Case{u"1:4", false, true, {7, 8, 0}, 8.0, 0.5}, Case{u"1:1", false, true, {1, 2, 0}, 2.0, 0.0},
                        Case{u"1:2", false, false, {}, 0.0, 0.0}, Case{u"1:2", true, true, {1, 2, 0}, 2.0, 0.0}}) {
    SCOPED_TRACE(utf8(QeString(c.current)) + (c.allVisible ? " all visible" : ""));
    db->setCannoscaleObject(scale(c.current));
    db->setANNOALLVISIBLE(c.allVisible);
    BlkViewportRecorder recorder;
    recorder.db = db.get();
    recorder.draw(text.get());
    // The number of recorded texts tells drawn from not drawn, and the loop goes on to the next
    // case before it would index an empty list.
    ASSERT_EQ(recorder.texts.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_TRUE(recorder.texts[0].position.isEqualTo(c.at));
    EXPECT_DOUBLE_EQ(recorder.texts[0].style.textSize, c.size);
    // The rotation is checked as a direction: an angle of 0.5 gives (cos 0.5, sin 0.5), so the
    // comparison does not depend on how the angle is wrapped.
    EXPECT_TRUE(recorder.texts[0].direction.isEqualTo(QeGeVector3d(std::cos(c.rotation), std::sin(c.rotation), 0)));
  }
}

// The reference's setters reach the current scale's placement (and the
// fields only when it is the default one); the scale factors and a
// transform reach every scale's placement.
TEST_F(ContextProtocol, EachScalesPlacementFollowsTheSettersAndTransforms) {
  QeDbBlockReferencePtr reference = markAtTwoScales(QeGePoint3d(1, 1, 0));
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(reference.get());
  auto* one = dynamic_cast<QeDbBlkRefObjectContextData*>(pe->contextData(reference.get(), scale(u"1:1")).get());
  auto* quarter = dynamic_cast<QeDbBlkRefObjectContextData*>(pe->contextData(reference.get(), scale(u"1:4")).get());
  ASSERT_TRUE(one && quarter);
  QeDbBlockReferenceImpl* r = reference->referenceImpl();

  db->setCannoscaleObject(scale(u"1:4"));
  quarter->blkRefImpl()->m_position = QeGePoint3d(7, 8, 0);
  // With 1:4 current the getter answers from the data of 1:4, although the field still holds
  // (1,2,0).
  EXPECT_EQ(reference->position(), QeGePoint3d(7, 8, 0));
  reference->setPosition(QeGePoint3d(9, 9, 0));
  reference->setRotation(0.5);
  EXPECT_EQ(quarter->blkRefImpl()->m_position, QeGePoint3d(9, 9, 0));
  EXPECT_DOUBLE_EQ(quarter->blkRefImpl()->m_rotation, 0.5);
  // 1:4 is not the default scale, so the fields have to keep the old position and rotation. If
  // they changed here, the default scale would be moved by an edit made at another one.
  EXPECT_EQ(r->m_position, QeGePoint3d(1, 2, 0));
  EXPECT_DOUBLE_EQ(r->m_rotation, 0.0);

  db->setCannoscaleObject(scale(u"1:1"));
  EXPECT_EQ(reference->position(), QeGePoint3d(1, 2, 0));
  reference->setPosition(QeGePoint3d(3, 3, 0));
  EXPECT_EQ(one->blkRefImpl()->m_position, QeGePoint3d(3, 3, 0));
  // At the default scale the setter writes to both places, the data and the field, so the two stay
  // equal.
  EXPECT_EQ(r->m_position, QeGePoint3d(3, 3, 0));

  reference->setScaleFactors(QeGeScale3d(2, 2, 2));
  EXPECT_DOUBLE_EQ(one->blkRefImpl()->m_scaleX, 2.0);
  // The factors reach both scales although 1:1 is current, and each keeps its ratio to the
  // default: 2 at 1:1 and 2 * 4 = 8 at 1:4.
  EXPECT_DOUBLE_EQ(quarter->blkRefImpl()->m_scaleZ, 8.0);

  // Turned a quarter, doubled and moved; then mirrored in the y axis.
  QeGeMatrix3d turn;
  turn(0, 0) = 0.0, turn(0, 1) = -2.0, turn(0, 3) = 5.0;
  turn(1, 0) = 2.0, turn(1, 1) = 0.0;
  turn(2, 2) = 2.0;
  QeGeMatrix3d mirror;
  mirror(0, 0) = -1.0;
  for (const QeGeMatrix3d& matrix : {turn, mirror}) {
    // The transforms before the step are taken anew for each matrix, because the second matrix
    // works on what the first one left. All are compared as whole matrices, so position, rotation,
    // factors and block origin are covered together.
    std::vector<QeGeMatrix3d> before;
    for (const QeDbBlkRefObjectContextData* data : {one, quarter}) before.push_back(r->blockTransform(data));
    const QeGeMatrix3d fields = r->blockTransform();
    ASSERT_EQ(reference->transformBy(matrix), 0);
    EXPECT_TRUE(r->blockTransform().isEqualTo(matrix * fields));
    EXPECT_TRUE(r->blockTransform(one).isEqualTo(matrix * before[0]));
    EXPECT_TRUE(r->blockTransform(quarter).isEqualTo(matrix * before[1]));
  }
}

// Each scale's placement of a text follows a transform of the text (and
// of its transformed copy) as a plain text at that placement would.
TEST_F(ContextProtocol, EachScalesPlacementOfATextFollowsItsTransforms) {
  QeSmartPtr<QeDbText> text = add(QeDbText::createObject());
  text->setTextString(QeString(u"A"));
  text->setPosition(QeGePoint3d(1, 2, 0));
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(text.get());
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:4")), 0);
  auto* quarter = dynamic_cast<QeDbTextObjectContextData*>(pe->contextData(text.get(), scale(u"1:4")).get());
  ASSERT_TRUE(quarter);
  quarter->textImpl()->m_position = QeGePoint2d(7, 8);
  quarter->textImpl()->m_rotation = 0.5;
  // The same placement as a plain text, for comparison.
  QeSmartPtr<QeDbText> plain = add(QeDbText::createObject());
  plain->setTextString(QeString(u"A"));
  plain->setPosition(QeGePoint3d(7, 8, 0));
  plain->setRotation(0.5);

  QeGeMatrix3d turn;
  turn(0, 0) = 0.0, turn(0, 1) = -2.0, turn(0, 3) = 5.0;
  turn(1, 0) = 2.0, turn(1, 1) = 0.0;
  turn(2, 2) = 2.0;
  QeGeMatrix3d mirror;
  mirror(0, 0) = -1.0;
  for (const QeGeMatrix3d& matrix : {turn, mirror}) {
    // The copies are made before the two texts are transformed, so copy and original start the
    // round from the same placement. In the second round both start from the result of the first.
    QeDbEntityPtr made;
    ASSERT_EQ(text->getTransformedCopy(matrix, made), 0);
    QeDbEntityPtr plainCopy;
    ASSERT_EQ(plain->getTransformedCopy(matrix, plainCopy), 0);
    auto* copied = dynamic_cast<QeDbTextObjectContextData*>(qedbObjectContextPE(made.get())->contextData(made.get(), scale(u"1:4")).get());
    ASSERT_TRUE(copied);
    const QeGePoint3d expected = static_cast<QeDbText*>(plainCopy.get())->position();
    // Per-scale data of a text keeps its position as a 2D point, hence the comparison with x and y
    // of the plain copy alone.
    EXPECT_TRUE(copied->position().isEqualTo(QeGePoint2d(expected.x, expected.y)));
    EXPECT_NEAR(copied->rotation(), static_cast<QeDbText*>(plainCopy.get())->rotation(), 1e-9);

    ASSERT_EQ(text->transformBy(matrix), 0);
    ASSERT_EQ(plain->transformBy(matrix), 0);
    EXPECT_TRUE(quarter->position().isEqualTo(QeGePoint2d(plain->position().x, plain->position().y)));
    EXPECT_NEAR(quarter->rotation(), plain->rotation(), 1e-9);
    EXPECT_EQ(quarter->horizontalMode(), plain->horizontalMode());
  }
}

// A transformed copy of a reference carries every scale's placement moved
// by the matrix, each once; it is placed at the scale in use, which becomes
// its default so that its fields and default data agree.
TEST_F(ContextProtocol, ATransformedCopyOfAReferenceCarriesEachScalesPlacement) {
  QeDbBlockReferencePtr reference = markAtTwoScales(QeGePoint3d(0, 0, 0));
  QeDbBlockReferenceImpl* r = reference->referenceImpl();
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(reference.get());
  auto* quarter = dynamic_cast<QeDbBlkRefObjectContextData*>(pe->contextData(reference.get(), scale(u"1:4")).get());
  auto* one = dynamic_cast<QeDbBlkRefObjectContextData*>(pe->contextData(reference.get(), scale(u"1:1")).get());
  ASSERT_TRUE(quarter && one);
  quarter->blkRefImpl()->m_position = QeGePoint3d(7, 8, 0);
  quarter->blkRefImpl()->m_rotation = 0.25;
  QeGeMatrix3d turn;
  turn(0, 0) = 0.0, turn(0, 1) = -1.0, turn(0, 3) = 5.0;
  turn(1, 0) = 1.0, turn(1, 1) = 0.0;
  struct Case {
    const char16_t* current;
    QeGeMatrix3d matrix;
    const char* scales;
  };
  // In the first two cases 1:4 is current and takes the default mark in the copy, while the source
  // keeps 1:1 as its default. In the third the current scale is the default one already and the
  // mark stays.
  for (const Case& c : {Case{u"1:4", QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)), "1:1 1:4* "},
                        Case{u"1:4", turn, "1:1 1:4* "}, Case{u"1:1", turn, "1:1* 1:4 "}}) {
    SCOPED_TRACE(utf8(QeString(c.current)));
    db->setCannoscaleObject(scale(c.current));
    QeDbEntityPtr made;
    ASSERT_EQ(reference->getTransformedCopy(c.matrix, made), 0);
    auto* copy = dynamic_cast<QeDbBlockReference*>(made.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(scaleNames(copy), c.scales);
    // The source side is the transform of the scale in use and not that of the fields. At 1:4 the
    // two differ, since that data was moved to (7,8,0) and turned by 0.25.
    EXPECT_TRUE(copy->referenceImpl()->blockTransform().isEqualTo(c.matrix * reference->blockTransformForScale()));
    QeDbObjectContextPEPtr copied = qedbObjectContextPE(copy);
    // The data in the copy is looked up by the context of the source data, which works because a
    // copy in the same drawing refers to the same scales.
    for (const QeDbBlkRefObjectContextData* data : {one, quarter}) {
      auto* moved = dynamic_cast<QeDbBlkRefObjectContextData*>(copied->contextData(copy, data->context()).get());
      ASSERT_TRUE(moved);
      EXPECT_TRUE(copy->referenceImpl()->blockTransform(moved).isEqualTo(c.matrix * r->blockTransform(data)));
    }
  }
}

// Layers of an older file: "Walls @ 4" made from Walls for the scale 1:4.
class ScaleLayers : public ContextProtocol {
protected:
  // Gives back the layer of that name or makes it, so several scale layers can name the same
  // source layer without making it twice.
  QeDbObjectId layer(const char16_t* name) {
    QeDbObjectPtr tableObject = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    const QeDbObjectId found = table->getIdAt(QeString(name));
    if (!found.isNull()) return found;
    QeSmartPtr<QeDbLayerTableRecord> record = QeDbLayerTableRecord::createObject();
    record->setName(QeString(name));
    return table->add(record.get());
  }
  // A scale layer is a common layer with two additions: extended data under the
  // AcadAnnotativeDecomposition name, and a record in its extension dictionary. The record holds
  // the id of the scale first and the id of the source layer after it, so the order of the two 340
  // items must be kept.
  QeDbObjectId scaleLayer(const char16_t* name, const char16_t* from, const char16_t* scaleName) {
    const QeDbObjectId source = layer(from);
    const QeDbObjectId id = layer(name);
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    // The name is registered before the extended data that uses it is set on the layer.
    db->addRegAppName(QeString(u"AcadAnnotativeDecomposition"));
    QeResBufPtr marker = QeResBuf::newString(1001, QeString(u"AcadAnnotativeDecomposition"));
    marker->setNext(QeResBuf::newString(1000, QeString(u"AnnotativeData")).get());
    object->setExtendedData(marker.get());
    QeDbXrecordPtr record = openXrecordAtKey(object.get(), QeString(u"ASDK_XREC_ANNO_SCALE_INFO"), true, 1);
    QeResBufPtr data = QeResBuf::newInt16(70, 1);
    QeResBufPtr scaleId = QeResBuf::newWithRestype(340);
    scaleId->setObjectId(qedbContextIdOf(scale(scaleName)));
    QeResBufPtr origin = QeResBuf::newWithRestype(340);
    origin->setObjectId(source);
    data->setNext(scaleId.get());
    scaleId->setNext(origin.get());
    origin->setNext(QeResBuf::newInt16(70, -1).get());
    record->setFromRbChain(data.get());
    return id;
  }
  static QeString recordName(const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    return dynamic_cast<QeDbSymbolTableRecord*>(object.get())->getName();
  }
  // A text (or attribute) as the checks of a decomposition see it.
  static std::string textLine(const QeDbText* text) {
    std::ostringstream line;
    const QeGePoint3d at = text->position();
    line << utf8(recordName(text->layerId())) << " at " << at.x << "," << at.y << " height " << text->height()
         << " rotation " << text->rotation() << " annotative " << text->isAnnotative() << " scales "
         << scaleNames(text);
    return line.str();
  }
  // A decomposition read back: the object that took its place.
  static QeDbObjectPtr recomposed(QeDbObjectPtr& decomposition, const QeDbObjectId& id) {
    EXPECT_TRUE(qedbannot::recomposeAnnotative(dynamic_cast<QeDbBlockReference*>(decomposition.get()), 0, 27));
    decomposition = QeDbObjectPtr();
    return id.openObjectOrThrow(QeDb::kForRead);
  }
  // Each entity of a decomposition reference's block, described.
  static std::vector<std::string> copiesOf(const QeDbBlockReference* decomposition,
                                           const std::function<std::string(QeDbEntity*)>& describe) {
    std::vector<std::string> lines;
    QeDbObjectPtr blockObject = decomposition->blockTableRecord().openObjectOrThrow(QeDb::kForRead);
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(blockObject.get());
    EXPECT_TRUE(block && qedbblock::isAnonymous(block));
    if (!block) return lines;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step()) {
      QeDbObjectPtr opened = it->entity();
      lines.push_back(describe(dynamic_cast<QeDbEntity*>(opened.get())));
    }
    return lines;
  }
  // A reference at (10,0,0) marked as a decomposition, to a new "*U" block
  // holding `copies` in order.
  QeDbBlockReferencePtr decomposition(const std::vector<QeDbEntityPtr>& copies, const char16_t* app) {
    QeDbObjectId blockId;
    {
      QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
      QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
      block->setName(QeString(u"*U"));
      blockId = dynamic_cast<QeDbSymbolTable*>(tableObject.get())->add(block.get());
      for (const QeDbEntityPtr& copy : copies) qedbblock::appendEntity(block.get(), copy.get());
    }
    QeDbBlockReferencePtr reference = add(QeDbBlockReference::createObject());
    reference->setBlockTableRecord(blockId);
    reference->setPosition(QeGePoint3d(10, 0, 0));
    db->addRegAppName(QeString(app));
    QeResBufPtr marker = QeResBuf::newString(1001, QeString(app));
    marker->setNext(QeResBuf::newString(1000, QeString(u"AnnotativeData")).get());
    reference->setExtendedData(marker.get());
    return reference;
  }
  QeSmartPtr<QeDbText> text(const QeDbObjectId& layerId, const QeGePoint3d& at) {
    QeSmartPtr<QeDbText> made = QeDbText::createObject();
    made->setTextString(QeString(u"A"));
    made->setPosition(at);
    made->setLayer(layerId);
    return made;
  }
};

// An entity read back on a scale layer takes that scale and turns
// annotative on the layer the scale layer was made from.
TEST_F(ScaleLayers, AnEntityOnAScaleLayerTurnsAnnotativeOnItsLayer) {
  const QeDbObjectId walls = layer(u"Walls");
  QeSmartPtr<QeDbText> made = add(text(scaleLayer(u"Walls @ 4", u"Walls", u"1:4"), QeGePoint3d(1, 1, 0)));
  // The restore is called on the entity directly and does the three steps together: the scale is
  // added as the default, the flag is set and the layer changes back to the source.
  made->impl()->restoreRoundTripData(made.get(), 0, 23);
  EXPECT_EQ(made->layerId(), walls);
  EXPECT_EQ(scaleNames(made.get()), "1:4* ");
  EXPECT_TRUE(made->isAnnotative());
}

// Restored outside a load, a block record restores its entities: one on a
// scale layer turns annotative on its own layer.
TEST_F(ScaleLayers, ABlockRestoredOutsideALoadRestoresItsEntities) {
  const QeDbObjectId walls = layer(u"Walls");
  const QeDbObjectId made = add(text(scaleLayer(u"Walls @ 4", u"Walls", u"1:4"), QeGePoint3d(1, 1, 0)))->objectId();
  {
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    model->impl()->restoreRoundTripData(model.get(), 0, QeDbVersion::kAC1024);
  }
  QeDbObjectPtr back = made.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(QeDbEntity::cast(back.get())->layerId(), walls);
  EXPECT_TRUE(QeDbEntity::cast(back.get())->isAnnotative());
}

// A scale layer goes with its own restore once nothing stands on it, and
// the current layer leaves it first. An entity that has no layer to go
// back to keeps it: it would be left on an erased layer.
TEST_F(ScaleLayers, AScaleLayerGoesOnRestoreOnceNothingStandsOnIt) {
  const QeDbObjectId walls = layer(u"Walls");
  const QeDbObjectId used = scaleLayer(u"Walls @ 50", u"Walls", u"1:50");
  const QeDbObjectId moved = add(text(used, QeGePoint3d(0, 0, 0)))->objectId();
  const QeDbObjectId gone = layer(u"Gone");
  const QeDbObjectId orphan = scaleLayer(u"Gone @ 50", u"Gone", u"1:50");
  const QeDbObjectId stays = add(text(orphan, QeGePoint3d(1, 0, 0)))->objectId();
  // Erasing the source comes after the scale layer was made from it, so the scale layer's record
  // names a layer that is gone.
  ASSERT_EQ(gone.openObjectOrThrow(QeDb::kForWrite)->erase(), 0);
  // Opened with true so that the layer can be had even when it is erased.
  auto restore = [](const QeDbObjectId& id) {
    QeDbObjectPtr layer = id.openObjectOrThrow(QeDb::kForWrite, true);
    layer->impl()->restoreRoundTripData(layer.get(), 0, QeDbVersion::kAC1014);
  };
  auto layerOf = [](const QeDbObjectId& id) {
    return QeDbEntity::cast(id.openObjectOrThrow(QeDb::kForRead).get())->layerId();
  };

  // The scale layer is made the current one first. A drawing's current layer must not be an erased
  // one, so the restore has to move the setting to the source before the layer goes.
  db->setCLAYER(used);
  restore(used);
  EXPECT_TRUE(used.isErased());
  EXPECT_EQ(db->getCLAYER(), walls);
  EXPECT_EQ(layerOf(moved), walls);
  EXPECT_TRUE(QeDbEntity::cast(moved.openObjectOrThrow(QeDb::kForRead).get())->isAnnotative());

  restore(orphan);
  EXPECT_FALSE(orphan.isErased());
  EXPECT_EQ(layerOf(stays), orphan);
  // Once the entity is gone the layer goes too; with no layer it was made
  // from left, the current layer becomes layer 0.
  ASSERT_EQ(stays.openObjectOrThrow(QeDb::kForWrite)->erase(), 0);
  db->setCLAYER(orphan);
  restore(orphan);
  EXPECT_TRUE(orphan.isErased());
  EXPECT_EQ(db->getCLAYER(), db->layerZeroId());
}
// A restore pass asks each layer once; entities on plain and scale layers
// taken in turn and in runs each get their own layer's answer.
TEST_F(ScaleLayers, APassRemembersEachLayersAnswerApart) {
  const QeDbObjectId walls = layer(u"Walls");
  const QeDbObjectId doors = layer(u"Doors");
  const QeDbObjectId scaled = scaleLayer(u"Walls @ 4", u"Walls", u"1:4");
  // It is passed to none of the calls below and works by being alive while they run, so it has to
  // be declared ahead of the loop and to last until its end.
  qedbannot::ScaleLayerAnswers answers;
  for (int round = 0; round < 2; ++round) {
    for (const QeDbObjectId& on : {doors, scaled, doors, doors, scaled, scaled, doors}) {
      QeSmartPtr<QeDbText> made = add(text(on, QeGePoint3d(round, 0, 0)));
      made->impl()->restoreRoundTripData(made.get(), 0, 23);
      const bool fromScaleLayer = on == scaled;
      // Entities from the plain layer must be left entirely alone: same layer, no flag and an
      // empty list of scales.
      EXPECT_EQ(made->layerId(), fromScaleLayer ? walls : doors);
      EXPECT_EQ(made->isAnnotative(), fromScaleLayer);
      EXPECT_EQ(scaleNames(made.get()), fromScaleLayer ? "1:4* " : "");
    }
  }
}

// A reference to an anonymous block of per-scale copies becomes one
// annotative entity with the data of each scale, placed by the reference;
// the block goes. Copies on plain layers alone leave the reference.
TEST_F(ScaleLayers, ADecompositionReferenceBecomesOneAnnotativeEntity) {
  const QeDbObjectId walls = layer(u"Walls");
  const QeDbObjectId one = scaleLayer(u"Walls @ 1", u"Walls", u"1:1");
  const QeDbObjectId four = scaleLayer(u"Walls @ 4", u"Walls", u"1:4");
  struct Case {
    const char* name;
    const char16_t* marker;
    std::vector<QeDbObjectId> layers;
    bool recomposed, annotative;
    const char* scales;
  };
  const QeDbObjectId zero = db->layerZeroId();
  // The first case has two copies on the layer for 1:4, and the result still lists 1:4 once. The
  // second uses the other marker and ends with data for its scale but without the annotative flag.
  for (const Case& c : {Case{"two scales", u"AcadAnnotativeDecomposition", {one, four, four}, true, true, "1:1* 1:4 "},
                        Case{"hatch", u"AcadNonAnnoHatchDecomposition", {four}, true, false, "1:4* "},
                        Case{"plain layers", u"AcadAnnotativeDecomposition", {zero, zero}, false, false, ""}}) {
    SCOPED_TRACE(c.name);
    std::vector<QeDbEntityPtr> copies;
    double x = 0.0;
    for (const QeDbObjectId& layerId : c.layers) {
      // The list's pointer takes its own share of the text before the temporary one ends, so the
      // copy lives on in the list.
      copies.emplace_back(text(layerId, QeGePoint3d(x, 0, 0)).get());
      x += 1.0;
    }
    QeDbBlockReferencePtr reference = decomposition(copies, c.marker);
    const QeDbObjectId blockId = reference->blockTableRecord();
    const QeDbObjectId id = reference->objectId();
    EXPECT_EQ(qedbannot::recomposeAnnotative(reference.get(), 0, 23), c.recomposed);
    // The reference is let go before the id is opened, because a recomposed entity has taken over
    // that id.
    reference = QeDbBlockReferencePtr();
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(blockId.isErasedOrNull(), c.recomposed);
    if (!c.recomposed) {
      EXPECT_TRUE(dynamic_cast<QeDbBlockReference*>(object.get()));
      continue;
    }
    auto* result = dynamic_cast<QeDbText*>(object.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->layerId(), walls);
    // The first copy stands at (0,0,0) in the block and the reference at (10,0,0), which gives
    // (10,0,0) for the entity. The copies further along at x = 1 and x = 2 do not move it.
    EXPECT_EQ(result->position(), QeGePoint3d(10, 0, 0));
    EXPECT_EQ(scaleNames(result), c.scales);
    EXPECT_EQ(result->isAnnotative(), c.annotative);
    EXPECT_FALSE(result->xdataFor(QeString(c.marker)));
  }
}

// Recomposed while a file loads, where closes list nothing: the reference that
// takes the decomposition's place is listed by its own block once.
TEST_F(ScaleLayers, AReferenceRecomposedDuringALoadIsListedByItsBlock) {
  const QeDbObjectId one = scaleLayer(u"Walls @ 1", u"Walls", u"1:1");
  const QeDbObjectId four = scaleLayer(u"Walls @ 4", u"Walls", u"1:4");
  QeDbObjectId doorId;
  {
    QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbBlockTableRecord> door = QeDbBlockTableRecord::createObject();
    door->setName(QeString(u"Door"));
    doorId = dynamic_cast<QeDbSymbolTable*>(tableObject.get())->add(door.get());
  }
  std::vector<QeDbEntityPtr> copies;
  for (const QeDbObjectId& layerId : {one, four}) {
    QeDbBlockReferencePtr copy = QeDbBlockReference::createObject();
    copy->setBlockTableRecord(doorId);
    copy->setLayer(layerId);
    copies.emplace_back(copy.get());
  }
  QeDbBlockReferencePtr reference = decomposition(copies, u"AcadAnnotativeDecomposition");
  const QeDbObjectId id = reference->objectId();
  // The flag is put back before the first ASSERT, so a failed check does not leave the drawing
  // marked as loading. The result of the call is held in a variable for that reason.
  db->setBeingLoaded(true);
  const bool recomposedNow = qedbannot::recomposeAnnotative(reference.get(), 0, 23);
  reference = QeDbBlockReferencePtr();
  db->setBeingLoaded(false);
  ASSERT_TRUE(recomposedNow);
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  auto* result = dynamic_cast<QeDbBlockReference*>(object.get());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->blockTableRecord(), doorId);
  EXPECT_TRUE(result->isRegistered());
  QeDbObjectPtr doorObject = doorId.openObjectOrThrow(QeDb::kForRead);
  const std::vector<QeDbObjectId> listed =
      qedbblock::blockReferenceIds(dynamic_cast<QeDbBlockTableRecord*>(doorObject.get()));
  // Counting finds both errors at once: 0 when the new reference was not listed, and 2 when it was
  // listed a second time.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), id), 1);
}

// A dimension or frame recomposed measures at its default scale, whatever
// factor the file gave the copy it was made from.
TEST_F(ScaleLayers, ARecomposedDimensionMeasuresAtItsDefaultScale) {
  const QeDbObjectId two = scaleLayer(u"Walls @ 2", u"Walls", u"1:2");
  const QeDbObjectId fifty = scaleLayer(u"Walls @ 50", u"Walls", u"1:50");
  struct Case {
    const char* name;
    std::function<QeDbEntityPtr()> make;
  };
  const Case cases[] = {
      {"rotated dimension", [] { return QeDbEntityPtr(QeDbRotatedDimension::createObject().get()); }},
      {"tolerance frame", [] { return QeDbEntityPtr(QeDbFcf::createObject().get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QeDbEntityPtr> copies{c.make(), c.make()};
    copies[0]->setLayer(two);
    copies[1]->setLayer(fifty);
    QeDimOverrides::setDimscale(copies[0].get(), 7.0);
    QeDimOverrides::setDimscale(copies[1].get(), 50.0);
    QeDbBlockReferencePtr reference = decomposition(copies, u"AcadAnnotativeDecomposition");
    const QeDbObjectId id = reference->objectId();
    // The list lets go of the copies before they are recomposed, so that they are not held open
    // from here.
    copies.clear();
    ASSERT_TRUE(qedbannot::recomposeAnnotative(reference.get(), 0, 23));
    reference = QeDbBlockReferencePtr();
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    auto* result = dynamic_cast<QeDbEntity*>(object.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(scaleNames(result), "1:2* 1:50 ");
    const QeDbObjectId style;  // the override is read first
    EXPECT_DOUBLE_EQ(QeDimOverrides::dimscale(style, result), 2.0);
    // The same function is then called with a factor of its own, and the override has to follow
    // it.
    qedbannot::updateDimensionAnnotativeData(result, 4.0);
    EXPECT_DOUBLE_EQ(QeDimOverrides::dimscale(style, result), 4.0);
  }
  QeSmartPtr<QeDbText> plain = add(text(db->layerZeroId(), QeGePoint3d()));
  // An entity that is neither a dimension nor a frame is refused with an error and not passed over
  // in silence.
  EXPECT_THROW(qedbannot::updateDimensionAnnotativeData(plain.get(), 2.0), QeError);
}

// Saving for a release without per-scale data: an annotative text at 1:1
// and 1:50 becomes copies in an anonymous block on the scale layers of its
// layer, or (one scale, or SAVEFIDELITY 0) one text; each copy holds what the
// text shows at its scale. Reading back gives the annotative text again.
TEST_F(ScaleLayers, SavingForAnOlderReleaseDecomposesAndReadingBackRecomposes) {
  const QeDbObjectId walls = layer(u"Walls");
  struct Case {
    const char* name;
    int fidelity;
    std::vector<const char16_t*> scales;  // the first the default
    const char16_t* current;
    bool block;
    // A single text after the save: its layer, scales, position and height.
    const char16_t* layerName;
    bool annotative;
    const char* scalesAfter;
    QeGePoint3d at;
    double height;
  };
  const Case cases[] = {
      {"two scales", 1, {u"1:1", u"1:50"}, u"1:1", true, nullptr, false, "", {}, 0.0},
      {"fidelity 0", 0, {u"1:1", u"1:50"}, u"1:50", false, u"Walls", true, "1:1 1:50* ", {7, 8, 0}, 100.0},
      {"one scale", 1, {u"1:1"}, u"1:50", false, u"Walls @ 1", false, "", {1, 2, 0}, 2.0},
      {"current scale of one", 1, {u"1:50"}, u"1:50", false, u"Walls @ 50", false, "", {1, 2, 0}, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A hook that answers 0 is installed for the case that needs it, and the other cases run
    // without one. The named type on one side gives the expression a common type to which the
    // lambda converts.
    qedbannot::setSaveFidelityHook(c.fidelity ? qedbannot::SaveFidelityHook(nullptr) : [](const QeDbDatabase*) { return 0; });
    db->setCannoscaleObject(scale(c.current));
    QeSmartPtr<QeDbText> made = add(text(walls, QeGePoint3d(1, 2, 0)));
    made->setHeight(2.0);
    QeDbObjectContextPEPtr pe = qedbObjectContextPE(made.get());
    for (const char16_t* name : c.scales) ASSERT_EQ(pe->addContext(made.get(), scale(name)), 0);
    if (auto* fifty = dynamic_cast<QeDbTextObjectContextData*>(pe->contextData(made.get(), scale(u"1:50")).get())) {
      // The second placement is written only when 1:50 is not the default. In the last case it is
      // the default one, and changing its data would make it differ from the text's own fields.
      if (!fifty->isDefault()) {
        fifty->textImpl()->m_position = QeGePoint2d(7, 8);
        fifty->textImpl()->m_rotation = 0.5;
      }
    }
    QeSmartPtr<QeDbAnnotativeObjectPE>::cast(made.get())->setAnnotative(made.get(), true);
    // The placement was written straight into the data's fields; storing it here makes the stored
    // objects agree with memory before the save.
    qedbContextDataManagerOf(made.get(), false)->saveToDictionary(made.get());
    const QeDbObjectId id = made->objectId();
    // The list of ids is emptied first, so the count after the save speaks of this case alone and
    // not of an earlier one.
    qedbClearRecomposeIds(db.get());

    made->impl()->saveRoundTripData(made.get(), 0, 27);
    made = QeSmartPtr<QeDbText>();
    // Taken out again right after the save, since the hook is set without naming a drawing and
    // would also apply to the next case.
    qedbannot::setSaveFidelityHook(nullptr);
    const std::vector<QeDbObjectId>& recompose = db->dbImpl()->m_recomposeIds;
    // The save notes the id once in the list of objects to recompose, both when it made a block
    // and when it only changed the layer. At fidelity 0 nothing was decomposed and nothing is
    // noted.
    EXPECT_EQ(std::count(recompose.begin(), recompose.end(), id), c.fidelity ? 1 : 0);

    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    if (!c.block) {
      auto* saved = dynamic_cast<QeDbText*>(object.get());
      ASSERT_TRUE(saved);
      EXPECT_EQ(utf8(recordName(saved->layerId())), utf8(QeString(c.layerName)));
      EXPECT_EQ(saved->isAnnotative(), c.annotative);
      if (c.annotative) {
        EXPECT_EQ(scaleNames(saved), c.scalesAfter);
      }
      EXPECT_TRUE(saved->position().isEqualTo(c.at));
      EXPECT_DOUBLE_EQ(saved->height(), c.height);
      if (c.annotative) continue;
      // Read back from the scale layer: annotative on its own layer.
      qedbannot::restoreAnnotative(saved);
      EXPECT_EQ(saved->layerId(), walls);
      EXPECT_TRUE(saved->isAnnotative());
      EXPECT_EQ(scaleNames(saved), utf8(QeString(c.scales.front())) + "* ");
      continue;
    }

    auto* reference = dynamic_cast<QeDbBlockReference*>(object.get());
    ASSERT_TRUE(reference);
    EXPECT_TRUE(reference->xdataFor(QeString(u"AcadAnnotativeDecomposition")));
    EXPECT_EQ(reference->layerId(), walls);
    const std::vector<std::string> copies = copiesOf(reference, [](QeDbEntity* copy) {
      auto* text = dynamic_cast<QeDbText*>(copy);
      return text ? textLine(text) : std::string("not a text");
    });
    // Each copy shows the text as it looks at its own scale: height 2 at 1:1, and 2 * 50 = 100 at
    // 1:50 with the position and rotation of that scale's data. Neither is annotative.
    EXPECT_EQ(copies, (std::vector<std::string>{"Walls @ 1 at 1,2 height 2 rotation 0 annotative 0 scales 1:1* ",
                                                "Walls @ 50 at 7,8 height 100 rotation 0.5 annotative 0 scales 1:50* "}));

    // Read back: the one annotative text with both scales, in place.
    QeDbObjectPtr back = recomposed(object, id);
    auto* result = dynamic_cast<QeDbText*>(back.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->layerId(), walls);
    EXPECT_TRUE(result->isAnnotative());
    EXPECT_EQ(scaleNames(result), "1:1* 1:50 ");
    EXPECT_TRUE(result->position().isEqualTo(QeGePoint3d(1, 2, 0)));
    auto* fifty = dynamic_cast<QeDbTextObjectContextData*>(qedbObjectContextPE(result)->contextData(result, scale(u"1:50")).get());
    ASSERT_TRUE(fifty);
    EXPECT_TRUE(fifty->position().isEqualTo(QeGePoint2d(7, 8)));
  }
}

// Data bound to something that is no scale fails the decomposition: the
// entity stays as it was, and neither block nor scale layer is left.
TEST_F(ScaleLayers, ADecompositionThatFailsLeavesTheEntityAsItWas) {
  const QeDbObjectId walls = layer(u"Walls");
  QeSmartPtr<QeDbText> made = add(text(walls, QeGePoint3d(1, 2, 0)));
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(made.get());
  for (const char16_t* name : {u"1:1", u"1:50"}) ASSERT_EQ(pe->addContext(made.get(), scale(name)), 0);
  QeSmartPtr<QeDbAnnotativeObjectPE>::cast(made.get())->setAnnotative(made.get(), true);
  auto* damaged = dynamic_cast<QeDbTextObjectContextData*>(pe->contextData(made.get(), scale(u"1:50")).get());
  ASSERT_TRUE(damaged);
  // The data loses its context and names a layer where a scale is expected, so the save cannot
  // find out which scale the second copy is for.
  damaged->dataImpl()->m_context = QeDbObjectContextPtr();
  damaged->dataImpl()->m_scaleId = walls;
  // Counts the records by walking the table. Taken before and after, the counts show that the
  // attempt left no block and no scale layer behind.
  auto recordCount = [&](const QeDbObjectId& tableId) {
    QeDbObjectPtr table = tableId.openObjectOrThrow(QeDb::kForRead);
    int count = 0;
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(dynamic_cast<QeDbSymbolTable*>(table.get()), true, true);
         !it->done(); it->step())
      ++count;
    return count;
  };
  const int blocks = recordCount(db->blockTableId()), layers = recordCount(db->layerTableId());
  const QeDbObjectId id = made->objectId();

  // The failure must not reach the caller: the save of one entity goes on without an error, and
  // the entity is kept with its flag, its layer and both scales.
  EXPECT_NO_THROW(made->impl()->saveRoundTripData(made.get(), 0, 27));
  made = QeSmartPtr<QeDbText>();
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  auto* kept = dynamic_cast<QeDbText*>(object.get());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->layerId(), walls);
  EXPECT_TRUE(kept->isAnnotative());
  EXPECT_EQ(scaleSet(kept)->count(), 2);
  EXPECT_EQ(recordCount(db->blockTableId()), blocks);
  EXPECT_EQ(recordCount(db->layerTableId()), layers);
}

// A reference at two scales is saved as two copies, each with its
// attribute at that scale alone; reading back gives one reference whose
// attribute has both scales again.
TEST_F(ScaleLayers, AReferenceSavedAtTwoScalesComesBackWithItsAttribute) {
  const QeDbObjectId walls = layer(u"Walls");
  QeDbBlockReferencePtr reference = markAtTwoScales(QeGePoint3d(0, 0, 0));
  const QeDbObjectId markId = reference->blockTableRecord();
  {
    QeDbObjectPtr mark = markId.openObjectOrThrow(QeDb::kForWrite);
    // The block is made annotative first, because a reference takes its annotative answer from its
    // block.
    ASSERT_EQ(QeSmartPtr<QeDbAnnotativeObjectPE>::cast(mark.get())->setAnnotative(mark.get(), true), 0);
  }
  reference->setLayer(walls);
  QeSmartPtr<QeDbAttribute> made = QeDbAttribute::createObject();
  made->setTag(QeString(u"A"));
  made->setTextString(QeString(u"x"));
  made->setPosition(QeGePoint3d(1, 2, 0));
  made->setHeight(1.0);
  made->setLayer(walls);
  const QeDbObjectId attributeId = reference->appendAttribute(made.get());
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(made.get());
  for (const char16_t* name : {u"1:1", u"1:4"}) ASSERT_EQ(pe->addContext(made.get(), scale(name)), 0);
  QeSmartPtr<QeDbAnnotativeObjectPE>::cast(made.get())->setAnnotative(made.get(), true);
  // Moves both placements at 1:4 by writing the data's fields. The two calls of saveToDictionary()
  // below bring these changes into the stored objects before the save.
  dynamic_cast<QeDbTextObjectContextData*>(pe->contextData(made.get(), scale(u"1:4")).get())->textImpl()->m_position =
      QeGePoint2d(7, 8);
  dynamic_cast<QeDbBlkRefObjectContextData*>(qedbObjectContextPE(reference.get())->contextData(reference.get(), scale(u"1:4")).get())
      ->blkRefImpl()
      ->m_position = QeGePoint3d(7, 8, 0);
  qedbContextDataManagerOf(made.get(), false)->saveToDictionary(made.get());
  qedbContextDataManagerOf(reference.get(), false)->saveToDictionary(reference.get());
  made = QeSmartPtr<QeDbAttribute>();
  qedbMarkAnnotative(reference.get(), QeString(u"AcadAnnotative"));
  ASSERT_TRUE(dynamic_cast<QeDbEntity*>(reference.get())->isAnnotative());
  const QeDbObjectId id = reference->objectId();

  reference->impl()->saveRoundTripData(reference.get(), 0, 27);
  reference = QeDbBlockReferencePtr();
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
  auto* decomposition = dynamic_cast<QeDbBlockReference*>(object.get());
  ASSERT_TRUE(decomposition);
  // The id still opens a reference, so its class does not show that the save did anything; the
  // changed block does.
  ASSERT_NE(decomposition->blockTableRecord(), markId);
  const std::vector<std::string> copies = copiesOf(decomposition, [](QeDbEntity* entity) {
    auto* copy = dynamic_cast<QeDbBlockReference*>(entity);
    if (!copy) return std::string("not a reference");
    std::ostringstream line;
    line << utf8(recordName(copy->layerId())) << " at " << copy->position().x << "," << copy->position().y
         << " scales " << scaleNames(copy) << " |";
    for (QeDbObjectIteratorPtr a = copy->attributeIterator(); a && !a->done(); a->step()) {
      QeDbObjectPtr attribute = a->objectId().openObjectOrThrow(QeDb::kForRead);
      line << " attribute " << textLine(static_cast<QeDbAttribute*>(attribute.get()));
    }
    return line.str();
  });
  // The attribute is 1 high at 1:1 and 1 * 4 = 4 at 1:4. Only the copies of the reference go to
  // scale layers; their attributes stay on Walls and remain annotative with the one scale.
  EXPECT_EQ(copies,
            (std::vector<std::string>{
                "Walls @ 1 at 1,2 scales 1:1*  | attribute Walls at 1,2 height 1 rotation 0 annotative 1 scales 1:1* ",
                "Walls @ 4 at 7,8 scales 1:4*  | attribute Walls at 7,8 height 4 rotation 0 annotative 1 scales 1:4* "}));

  QeDbObjectPtr back = recomposed(object, id);
  auto* result = dynamic_cast<QeDbBlockReference*>(back.get());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->blockTableRecord(), markId);
  EXPECT_EQ(result->layerId(), walls);
  EXPECT_EQ(scaleNames(result), "1:1* 1:4 ");
  EXPECT_TRUE(result->position().isEqualTo(QeGePoint3d(1, 2, 0)));
  std::vector<QeDbObjectId> attributes;
  for (QeDbObjectIteratorPtr a = result->attributeIterator(); a && !a->done(); a->step()) attributes.push_back(a->objectId());
  ASSERT_EQ(attributes.size(), 1u);
  // The attribute that comes back is a new object, so ids of attributes taken before the save are
  // not valid references to it. Its owner has to be the recomposed reference.
  EXPECT_NE(attributes[0], attributeId) << "the copy's own attribute";
  QeDbObjectPtr attribute = attributes[0].openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(attribute->ownerId(), id);
  EXPECT_EQ(scaleNames(attribute.get()), "1:1* 1:4 ");
  auto* quarter = dynamic_cast<QeDbTextObjectContextData*>(
      qedbObjectContextPE(attribute.get())->contextData(attribute.get(), scale(u"1:4")).get());
  ASSERT_TRUE(quarter);
  EXPECT_TRUE(quarter->position().isEqualTo(QeGePoint2d(7, 8)));
}

// A multi-line attribute saved at two scales comes back with both scales,
// its text too: each scale's attribute data brings the text's data.
TEST_F(ScaleLayers, AMultiLineAttributeComesBackWithTheScalesOfItsText) {
  const QeDbObjectId walls = layer(u"Walls");
  QeDbBlockReferencePtr reference = markAtTwoScales(QeGePoint3d(0, 0, 0));
  {
    QeDbObjectPtr mark = reference->blockTableRecord().openObjectOrThrow(QeDb::kForWrite);
    ASSERT_EQ(QeSmartPtr<QeDbAnnotativeObjectPE>::cast(mark.get())->setAnnotative(mark.get(), true), 0);
  }
  reference->setLayer(walls);
  QeSmartPtr<QeDbAttribute> made = QeDbAttribute::createObject();
  made->setTag(QeString(u"A"));
  made->setTextString(QeString(u"x"));
  made->setHeight(1.0);
  made->setLayer(walls);
  reference->appendAttribute(made.get());
  made->setMultiLine(true);
  ASSERT_TRUE(made->isMTextAttribute());
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(made.get());
  for (const char16_t* name : {u"1:1", u"1:4"}) ASSERT_EQ(pe->addContext(made.get(), scale(name)), 0);
  QeSmartPtr<QeDbAnnotativeObjectPE>::cast(made.get())->setAnnotative(made.get(), true);
  auto* quarterData = dynamic_cast<QeDbMTextAttributeObjectContextData*>(pe->contextData(made.get(), scale(u"1:4")).get());
  ASSERT_TRUE(quarterData);
  // The attribute's data for a scale carries a part for the text. It is checked before the save,
  // so that a loss found afterwards is known to come from the save or the reading back.
  ASSERT_TRUE(quarterData->mtextData());
  qedbContextDataManagerOf(made.get(), false)->saveToDictionary(made.get());
  qedbContextDataManagerOf(reference.get(), false)->saveToDictionary(reference.get());
  made = QeSmartPtr<QeDbAttribute>();
  qedbMarkAnnotative(reference.get(), QeString(u"AcadAnnotative"));
  const QeDbObjectId id = reference->objectId();

  reference->impl()->saveRoundTripData(reference.get(), 0, 27);
  reference = QeDbBlockReferencePtr();
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
  QeDbObjectPtr back = recomposed(object, id);
  auto* result = dynamic_cast<QeDbBlockReference*>(back.get());
  ASSERT_TRUE(result);
  QeDbObjectIteratorPtr a = result->attributeIterator();
  ASSERT_TRUE(a && !a->done());
  QeDbObjectPtr attributeObject = a->objectId().openObjectOrThrow(QeDb::kForRead);
  auto* attribute = dynamic_cast<QeDbAttribute*>(attributeObject.get());
  ASSERT_TRUE(attribute && attribute->isMTextAttribute());
  EXPECT_EQ(scaleNames(attribute), "1:1* 1:4 ");
  QeDbObjectPtr text = attribute->mtextAttribute();
  ASSERT_TRUE(text);
  EXPECT_EQ(scaleNames(text.get()), "1:1* 1:4 ");
}

// A copy keeps one scale of each attribute; a multi-line attribute is
// marked for the reader and listed among the objects the save decomposed,
// a single-line one is neither.
TEST_F(ScaleLayers, MultiLineAttributesOfACopyAreMarkedForTheReader) {
  QeDbBlockReferencePtr reference = markAtTwoScales(QeGePoint3d(0, 0, 0));
  std::vector<QeDbObjectId> ids;
  for (const bool multiLine : {false, true}) {
    QeSmartPtr<QeDbAttribute> made = QeDbAttribute::createObject();
    made->setTag(QeString(multiLine ? u"M" : u"S"));
    made->setTextString(QeString(u"x"));
    ids.push_back(reference->appendAttribute(made.get()));
    if (multiLine) made->setMultiLine(true);
    QeDbObjectContextPEPtr pe = qedbObjectContextPE(made.get());
    for (const char16_t* name : {u"1:1", u"1:4"}) ASSERT_EQ(pe->addContext(made.get(), scale(name)), 0);
  }
  // Cleared here so that the ids found in the list afterwards come from the call that follows.
  qedbClearRecomposeIds(db.get());
  // Called with 1:4, which is not the default of the attributes. Afterwards 1:4 is the one scale
  // left in each and has to be the default.
  qedbannot::applyScaleToBlockReferenceCopy(reference.get(), scale(u"1:4"));
  const std::vector<QeDbObjectId>& recompose = db->dbImpl()->m_recomposeIds;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(k == 0 ? "single line" : "multi-line");
    QeDbObjectPtr attribute = ids[k].openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(scaleNames(attribute.get()), "1:4* ");
    // The double negation turns the smart pointer into a bool, so it can be compared with the
    // expected value.
    const bool marked = !!attribute->xdataFor(QeString(u"AcadMAttdefInAnnoBlockDecomposition"));
    const bool listed = std::find(recompose.begin(), recompose.end(), ids[k]) != recompose.end();
    EXPECT_EQ(marked, k == 1);
    EXPECT_EQ(listed, k == 1);
  }
}

// An attribute is no entity of a block: with two scales of its own under a
// reference that is not decomposed it stays the reference's attribute, on
// the scale layer of the current scale.
TEST_F(ScaleLayers, AnAttributeAtTwoScalesStaysItsReferencesAttribute) {
  const QeDbObjectId walls = layer(u"Walls");
  QeDbBlockReferencePtr reference = add(QeDbBlockReference::createObject());
  QeSmartPtr<QeDbAttribute> made = QeDbAttribute::createObject();
  made->setTag(QeString(u"A"));
  made->setTextString(QeString(u"x"));
  made->setLayer(walls);
  const QeDbObjectId attributeId = reference->appendAttribute(made.get());
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(made.get());
  for (const char16_t* name : {u"1:1", u"1:50"}) ASSERT_EQ(pe->addContext(made.get(), scale(name)), 0);
  QeSmartPtr<QeDbAnnotativeObjectPE>::cast(made.get())->setAnnotative(made.get(), true);
  made = QeSmartPtr<QeDbAttribute>();
  // Of the attribute's two scales the current one decides the layer: 1:1 gives "Walls @ 1".
  db->setCannoscaleObject(scale(u"1:1"));

  reference->impl()->saveRoundTripData(reference.get(), 0, 27);
  QeDbObjectPtr attribute = attributeId.openObjectOrThrow(QeDb::kForRead);
  ASSERT_TRUE(dynamic_cast<QeDbAttribute*>(attribute.get()));
  EXPECT_EQ(attribute->ownerId(), reference->objectId());
  EXPECT_EQ(utf8(recordName(static_cast<QeDbAttribute*>(attribute.get())->layerId())), "Walls @ 1");
  EXPECT_FALSE(static_cast<QeDbAttribute*>(attribute.get())->isAnnotative());
}

// Scale layers are found by the scale their record names: one layer serves
// every entity of a layer and scale; a layer of that name made for another
// scale is numbered (1) and the new one (2).
TEST_F(ScaleLayers, EntitiesOfALayerAndScaleShareOneScaleLayer) {
  const QeDbObjectId walls = layer(u"Walls");
  const QeDbObjectId fifty = qedbContextIdOf(scale(u"1:50"));
  // A layer that has the expected name but was made for 1:2. It must not be used for 1:50, so the
  // name alone cannot decide.
  const QeDbObjectId other = scaleLayer(u"Walls @ 50", u"Walls", u"1:2");
  std::vector<QeDbObjectId> layers;
  for (int i = 0; i < 3; ++i) {
    QeSmartPtr<QeDbText> made = add(text(walls, QeGePoint3d(i, 0, 0)));
    qedbannot::moveToScaleLayer(made.get(), fifty);
    layers.push_back(made->layerId());
  }
  EXPECT_EQ(layers[1], layers[0]);
  EXPECT_EQ(layers[2], layers[0]);
  // The clash renames both: the older layer becomes "Walls @ 50 (1)" and the new one "Walls @ 50
  // (2)". The id of the older layer stays the same, so entities on it are not affected by the new
  // name.
  EXPECT_EQ(utf8(recordName(other)), "Walls @ 50 (1)");
  EXPECT_EQ(utf8(recordName(layers[0])), "Walls @ 50 (2)");
  QeDbObjectId source;
  // Reads the record of the new layer back: the scale as the result and the source layer through
  // the second argument.
  EXPECT_EQ(qedbannot::scaleOfScaleLayer(layers[0], &source), fifty);
  EXPECT_EQ(source, walls);
  QeDbObjectPtr made = layers[0].openObjectOrThrow(QeDb::kForRead);
  EXPECT_TRUE(made->xdataFor(QeString(u"AcadAnnotativeDecomposition")));

  // Already on its scale layer: it stays.
  QeSmartPtr<QeDbText> onIt = add(text(layers[0], QeGePoint3d(9, 0, 0)));
  qedbannot::moveToScaleLayer(onIt.get(), fifty);
  EXPECT_EQ(onIt->layerId(), layers[0]);
}

namespace {

class ScaleLayersOfFiles : public ContextProtocol {
protected:
  // Per annotative entity: handle, layer and scales; a line per entity left
  // on a scale layer outside a decomposition block.
  static std::string scaleLayerOutcome(QeDbDatabase* db);
};

// Walks the handle tree and so reaches entities without going through their blocks, attributes
// included. Since the lines carry handles and not pointers, the texts of two loaded files can be
// compared directly.
std::string ScaleLayersOfFiles::scaleLayerOutcome(QeDbDatabase* db) {
  std::ostringstream out;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbObjectPtr object;
    // A node without an object, or one that does not open, is skipped.
    if (!it.current()->object() || QeDbObjectId(it.current()).openObject(object) != 0) continue;
    auto* entity = dynamic_cast<QeDbEntity*>(object.get());
    if (!entity) continue;
    // Layer and owner are opened with true, so that an erased one does not break off the walk with
    // an error.
    QeDbObjectPtr layer = entity->layerId().openObjectOrThrow(QeDb::kForRead, true);
    QeDbObjectPtr owner = entity->ownerId().openObjectOrThrow(QeDb::kForRead, true);
    const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(owner.get());
    // A copy inside an anonymous block may stand on a scale layer, as a decomposition is built
    // that way. Outside such a block it means that the entity was not restored, and the line
    // starts with "left", which the check looks for.
    if (layer->xdataFor(QeString(u"AcadAnnotativeDecomposition")) && !(block && qedbblock::isAnonymous(block)))
      out << "left on a scale layer: " << entity->objectId().handle().value() << "\n";
    if (entity->isAnnotative())
      out << entity->objectId().handle().value() << " " << utf8(dynamic_cast<QeDbSymbolTableRecord*>(layer.get())->getName())
          << " " << scaleNames(entity) << "\n";
  }
  return out.str();
}

}  // namespace

// Entities a file keeps on scale layers are annotative again on their own
// layers after a DWG load, as after the load of the DXF twin.
TEST_F(ScaleLayersOfFiles, EntitiesOnScaleLayersTurnAnnotativeAsInTheTwin) {
  for (const std::string name : {"sample_AC1018", "sample_AC1021"}) {
    SCOPED_TRACE(name);
    QeDbDatabasePtr dwg = dwgLoadCorpusDrawing(name + ".dwg");
    QeDbDatabasePtr dxf = dwgLoadCorpusDrawing(name + "_ascii.dxf");
    if (!dwg || !dxf) GTEST_SKIP() << "corpus missing";
    const std::string outcome = scaleLayerOutcome(dwg.get());
    // The text must not be empty: two loads that restored nothing would be equal as well.
    EXPECT_NE(outcome, "");
    EXPECT_EQ(outcome.find("left"), std::string::npos) << outcome;
    EXPECT_EQ(outcome, scaleLayerOutcome(dxf.get()));
  }
}

// The second scale starts without a block id, so the two entries do not both refer to the one
// block the dimension holds.
TEST_F(ContextProtocol, OnlyTheFirstScaleOfADimensionKeepsItsBlock) {
  QeSmartPtr<QeDbRotatedDimension> dimension = add(QeDbRotatedDimension::createObject());
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(dimension.get());
  ASSERT_EQ(pe->addContext(dimension.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(dimension.get(), scale(u"1:2")), 0);
  auto blockOf = [&](const char16_t* name) {
    return static_cast<QeDbDimensionObjectContextData*>(pe->contextData(dimension.get(), scale(name)).get())
        ->dimImpl()
        ->m_blockId;
  };
  EXPECT_EQ(blockOf(u"1:1"), dimension->dimBlockId());
  EXPECT_TRUE(blockOf(u"1:2").isNull());
}

// A scale added to a dimension starts from where the dimension stands: its
// text placement, the variables it overrides and the points of its kind;
// data of another kind takes nothing from it.
TEST_F(ContextProtocol, AScaleAddedToADimensionStartsFromTheDimension) {
  const QeGePoint3d p1(5, 6, 0), p2(7, 8, 0), p3(9, 10, 0);
  struct Case {
    const char* kind;
    QeDbDimensionPtr dimension;
    std::vector<QeGePoint3d> points;
  };
  QeSmartPtr<QeDbRotatedDimension> rotated = QeDbRotatedDimension::createObject();
  rotated->setDefinitionPoint(p1);
  QeSmartPtr<QeDbOrdinateDimension> ordinate = QeDbOrdinateDimension::createObject();
  ordinate->setDefinitionPoint(p1);
  ordinate->setLeaderEndPoint(p2);
  QeSmartPtr<QeDbDiametricDimension> diametric = QeDbDiametricDimension::createObject();
  diametric->setDefinitionPoint(p1);
  diametric->setChordPoint(p2);
  QeSmartPtr<QeDbRadialDimensionLarge> large = QeDbRadialDimensionLarge::createObject();
  large->setChordPoint(p1);
  large->setOverrideCenter(p2);
  large->setJogPoint(p3);
  const Case cases[] = {
      {"rotated", QeDbDimensionPtr(rotated.get()), {p1}},
      {"ordinate", QeDbDimensionPtr(ordinate.get()), {p1, p2}},
      {"diametric", QeDbDimensionPtr(diametric.get()), {p1, p2}},
      {"large radial", QeDbDimensionPtr(large.get()), {p1, p2, p3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    QeDbDimensionPtr dimension = add(c.dimension);
    // The text position is set first and then declared as the user's own, which is why the data
    // must show a location of (3,4) and no default position.
    dimension->setTextPosition(QeGePoint3d(3, 4, 0));
    dimension->useSetTextPosition();
    dimension->setDimtix(true);
    dimension->setArrowFlipped2(true);
    QeDbObjectContextPEPtr pe = qedbObjectContextPE(dimension.get());
    // The first scale becomes the default; the data under test is that of the second, 1:2, which
    // is the one that starts from the dimension's state.
    ASSERT_EQ(pe->addContext(dimension.get(), scale(u"1:1")), 0);
    ASSERT_EQ(pe->addContext(dimension.get(), scale(u"1:2")), 0);
    const auto* data =
        dynamic_cast<QeDbDimensionObjectContextData*>(pe->contextData(dimension.get(), scale(u"1:2")).get());
    ASSERT_NE(data, nullptr);
    const QeDbDimensionObjectContextDataImpl* d = data->dimImpl();
    EXPECT_EQ(d->m_textLocation, QeGePoint2d(3, 4));
    EXPECT_FALSE(d->m_defaultTextPosition);
    EXPECT_TRUE(d->m_secondArrowFlipped);
    // One variable was overridden, so the set of override flags has to equal that one flag and
    // hold nothing else.
    EXPECT_EQ(d->m_overrides, QeDbDimContextOverride::kDimtix);
    EXPECT_TRUE(d->m_dimtix);
    // The three fields are put into an array so that one loop can check the filled ones against
    // the table and the others against a zero point.
    const QeGePoint3d* points[] = {&d->m_point1, &d->m_point2, &d->m_point3};
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(*points[i], i < c.points.size() ? c.points[i] : QeGePoint3d()) << "point " << i + 1;
  }
  // Aligned data given a radial dimension stays as it was.
  QeSmartPtr<QeDbRadialDimension> radial = add(QeDbRadialDimension::createObject());
  radial->setChordPoint(p1);
  QeRxObjectPtr made = QeDbAlignedDimensionObjectContextData::desc()->newInstance();
  auto* aligned = dynamic_cast<QeDbAlignedDimensionObjectContextData*>(made.get());
  ASSERT_NE(aligned, nullptr);
  // The data expects an aligned dimension and is handed a radial one. It must notice the kind and
  // leave its first point at zero, rather than take over the chord point (5,6,0).
  aligned->assignFrom(radial.get());
  EXPECT_EQ(aligned->dimImpl()->m_point1, QeGePoint3d());
}

// At 1:2 the factor is 2: the offset (0,2) becomes (0,4) and a dash of 3 becomes 6, while the base
// point (1,1) and the angle stay as they are.
TEST_F(ContextProtocol, AHatchPatternIsScaledForEachScaleAndAScaleOfFactorZeroIsRefused) {
  QeDbHatchPtr hatch = add(QeDbHatch::createObject());
  QeHatchPatternLine line;
  line.basePoint = QeGePoint2d(1, 1);
  line.patternOffset = QeGeVector2d(0, 2);
  line.dashes = {3, -1};
  hatch->hatchImpl()->m_patternLines = {line};
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(hatch.get());
  ASSERT_EQ(pe->addContext(hatch.get(), scale(u"1:2")), 0);
  auto* data = static_cast<QeDbHatchScaleContextData*>(pe->contextData(hatch.get(), scale(u"1:2")).get());
  ASSERT_EQ(data->patternLines().size(), 1u);
  const QeHatchPatternLine& scaled = data->patternLines()[0];
  EXPECT_TRUE(scaled.basePoint.isEqualTo(QeGePoint2d(1, 1)));
  EXPECT_TRUE(scaled.patternOffset.isEqualTo(QeGeVector2d(0, 4)));
  EXPECT_DOUBLE_EQ(scaled.dashes[0], 6.0);
  EXPECT_DOUBLE_EQ(scaled.lineAngle, 0.0);
  EXPECT_DOUBLE_EQ(data->patternScale(), 2.0);

  // Zero paper units give no usable factor, so the addition is refused with eQeInvalidInput and
  // the set still has its one entry.
  QeSmartPtr<QeDbAnnotationScale> zero = QeDbAnnotationScale::create(QeString(u"0:1"), 0, 1);
  EXPECT_EQ(pe->addContext(hatch.get(), zero.get()), eQeInvalidInput);
  EXPECT_EQ(scaleSet(hatch.get())->count(), 1);
}

// Copies and undo carry the sets through the entity's memory image; a set of
// a collection the database does not know stands in without its entries.
TEST_F(ContextProtocol, MemoryFilersCarryTheSetsAndKeepTheStreamInStep) {
  QeDbTextPtr text = add(QeDbText::createObject());
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(text.get());
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:8")), 0);
  auto* eighth = static_cast<QeDbTextObjectContextData*>(pe->contextData(text.get(), scale(u"1:8")).get());
  eighth->setPosition(QeGePoint2d(8, 8));
  // A set of a collection no database registers.
  auto strange = std::make_unique<QeDbContextDataSet>(QeString(u"NO_SUCH_COLLECTION"));
  QeDbObjectPtr strangeData = QeDbObjectPtr::cast(QeDbTextObjectContextData::desc()->newInstance().get());
  strange->addContextData(strangeData.get());
  ASSERT_EQ(qedbContextDataManagerOf(text.get(), false)->addDataSet(strange), 0);

  struct Case {
    int filerType;
    bool keepsIds;
  };
  for (const Case c : {Case{QeDbFilerType::kCopy, false}, Case{QeDbFilerType::kUndo, true}}) {
    SCOPED_TRACE(c.filerType);
    TypedFiler filer;
    filer.type = c.filerType;
    filer.db = db.get();
    text->dwgOut(&filer);
    // A marker value behind the object. If the reader took too few or too many bytes for the
    // unknown set, the value read back would be a different one.
    filer.put<std::int32_t>(0x5A5A5A5A);  // what follows the object must still be found
    filer.rewind();
    QeDbTextPtr copy = QeDbText::createObject();
    copy->dwgIn(&filer);
    EXPECT_EQ(filer.get<std::int32_t>(), 0x5A5A5A5A);
    EXPECT_EQ(scaleNames(copy.get()), "1:1* 1:8 ");
    EXPECT_FALSE(qedbContextDataManagerOf(copy.get(), false)->dataSetFor(QeString(u"NO_SUCH_COLLECTION")));
    // After the copy filer the id is null and the data belongs to no stored object yet. After the
    // undo filer the id is there, so that the restored entity finds its own stored data again.
    EXPECT_EQ(scaleSet(copy.get())->entryAt(1).id.isNull(), !c.keepsIds);
    auto* read = static_cast<QeDbTextObjectContextData*>(scaleSet(copy.get())->entryAt(1).data.get());
    EXPECT_TRUE(read->position().isEqualTo(QeGePoint2d(8, 8)));
  }
}

// A copy read through the copy filer owns no stored object of the entity
// it came from: its save stores new ones and leaves the source's as they
// were. A stream naming a scale the drawing no longer has binds the data to
// the current scale.
TEST_F(ContextProtocol, ACopysDataIsStoredAsItsOwnAndAGoneScaleFallsToTheCurrent) {
  QeDbTextPtr text = add(QeDbText::createObject());
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(text.get());
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:8")), 0);
  const QeDbObjectId sourceEighth = scaleSet(text.get())->entryAt(1).id;
  ASSERT_FALSE(sourceEighth.isNull());
  static_cast<QeDbTextObjectContextData*>(pe->contextData(text.get(), scale(u"1:8")).get())
      ->setPosition(QeGePoint2d(8, 8));
  // The position was changed in memory only, so it is saved here. The stored object then holds
  // (8,8), and the later check can tell whether the copy wrote over it.
  ASSERT_EQ(qedbContextDataManagerOf(text.get(), false)->saveToDictionary(text.get()), 0);

  TypedFiler filer;
  filer.type = QeDbFilerType::kCopy;
  filer.db = db.get();
  text->dwgOut(&filer);
  filer.rewind();
  QeDbTextPtr copy = add(QeDbText::createObject());
  copy->dwgIn(&filer);
  QeDbContextDataManager* manager = qedbContextDataManagerOf(copy.get(), false);
  ASSERT_EQ(manager->saveToDictionary(copy.get()), 0);
  ASSERT_EQ(scaleNames(copy.get()), "1:1* 1:8 ");
  for (int i = 0; i < 2; ++i) {
    // Both entries of the copy need an id of their own, different from the source's, and an object
    // owned by the copy's own set dictionary.
    const QeDbObjectId id = scaleSet(copy.get())->entryAt(i).id;
    ASSERT_FALSE(id.isNull());
    EXPECT_NE(id, scaleSet(text.get())->entryAt(i).id);
    EXPECT_EQ(id.openObjectOrThrow(QeDb::kForRead)->ownerId(), scaleSet(copy.get())->dictionaryId());
  }
  // Changes and saves the copy a second time, now that its entries have ids. This write has to go
  // to the copy's objects, and the source's object has to stay at (8,8).
  static_cast<QeDbTextObjectContextData*>(pe->contextData(copy.get(), scale(u"1:8")).get())
      ->setPosition(QeGePoint2d(1, 1));
  ASSERT_EQ(manager->saveToDictionary(copy.get()), 0);
  {
    QeDbObjectPtr resident = sourceEighth.openObjectOrThrow(QeDb::kForRead);
    EXPECT_TRUE(static_cast<QeDbTextObjectContextData*>(resident.get())->position().isEqualTo(QeGePoint2d(8, 8)));
  }

  TypedFiler undo;
  undo.type = QeDbFilerType::kUndo;
  undo.db = db.get();
  // The stream is written while 1:8 still exists and read after it was removed. The entry that
  // named 1:8 then shows the current scale 1:2, and the entry for 1:1 is not touched.
  text->dwgOut(&undo);
  undo.rewind();
  ASSERT_EQ(scales->removeContext(QeString(u"1:8")), 0);
  ASSERT_TRUE(scales->makeCurrent(scale(u"1:2")) == 0);
  QeDbTextPtr back = QeDbText::createObject();
  back->dwgIn(&undo);
  EXPECT_EQ(scaleNames(back.get()), "1:1* 1:2 ");
}

// A scale cloned into a scale list merges with a scale of its name and
// units; a taken name with other units becomes the next free "name(n)".
TEST_F(ContextProtocol, ClonedScalesMergeOrTakeTheNextFreeName) {
  const QeDbObjectId list = db->scaleListDictionaryId(true);
  QeDbObjectId existing;
  {
    QeDbObjectPtr listObject = list.openObjectOrThrow(QeDb::kForRead);
    // The stored scale is looked up by its own name and not by its dictionary key, since the merge
    // works with names.
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(static_cast<QeDbDictionary*>(listObject.get()), 1);
         it && !it->done(); it->next()) {
      QeDbScalePtr scale = QeDbScalePtr::cast(it->getObject(QeDb::kForRead).get());
      if (scale && scale->name() == QeString(u"1:50")) existing = it->objectId();
    }
  }
  ASSERT_FALSE(existing.isNull());
  // Scales of the same name outside the list, with other units.
  QeDbObjectId hundred, twoHundred;
  {
    QeDbObjectPtr rootObject = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    auto* root = static_cast<QeDbDictionary*>(rootObject.get());
    QeDbDictionaryPtr elsewhere = QeDbDictionary::createObject();
    root->putByName(QeString(u"ELSEWHERE"), elsewhere.get());
    for (QeDbObjectId* id : {&hundred, &twoHundred}) {
      QeDbScalePtr scale = QeDbScale::createObject();
      scale->setName(QeString(u"1:50"));
      // Both go in under the key "*", for which the dictionary picks a key of its own, so the
      // second does not replace the first.
      scale->setDrawingUnits(id == &hundred ? 100 : 200);
      *id = elsewhere->putByName(QeString(u"*"), scale.get());
    }
  }
  // Clones one object into the scale list and returns where it ended up: the id of a new scale, or
  // that of the scale already there with which it was merged.
  auto cloneInto = [&](const QeDbObjectId& id) {
    QeDbObjectIdArray ids;
    ids.append(id);
    QeDbIdMapping map;
    db->deepCloneObjects(ids, list, map);
    QeDbIdPair pair(id);
    EXPECT_TRUE(map.compute(pair));
    return pair.value();
  };
  EXPECT_EQ(cloneInto(existing), existing);  // equal units: merged
  auto nameOf = [](const QeDbObjectId& id) {
    QeDbScalePtr scale = QeDbScalePtr::cast(id.openObjectOrThrow(QeDb::kForRead).get());
    EXPECT_TRUE(scale);
    return scale ? utf8(scale->name()) : std::string();
  };
  // The list's 1:50 has other units than 100, so the clone gets a name of its own. The scale with
  // 200 units finds 1:50 and 1:50_1 both taken by other units and becomes 1:50_2.
  const QeDbObjectId first = cloneInto(hundred);
  // Clones bound for the scale list are named by the list's merge: "_" and a counter.
  EXPECT_EQ(nameOf(first), "1:50_1");
  EXPECT_EQ(first.openObjectOrThrow(QeDb::kForRead)->ownerId(), list);
  EXPECT_EQ(nameOf(cloneInto(twoHundred)), "1:50_2");  // 1:50_1 is taken with other units
  // The second clone of the 100 unit scale finds 1:50_1 with equal units and merges with it, so
  // cloning again does not make the list longer.
  EXPECT_EQ(cloneInto(hundred), first);                  // now a scale of its units is there
}

namespace {
// Keeps a 2D point as one group, as the file filers read it back.
struct PointDxfFiler : MemoryDxfFiler {
  void wrPoint2d(int code, const QeGePoint2d& p, int) override { groups.push_back({code, QeGePoint3d(p.x, p.y, 0)}); }
};

// The DWG fields of a data object as bytes (its scale id included).
std::vector<std::uint8_t> dwgBytes(const QeDbObjectContextData* data, QeDbDatabase* db) {
  TypedFiler filer;
  filer.db = db;
  data->writeContextDwgFields(&filer);
  return filer.bytes;
}
}  // namespace

// Hatch, block reference, frame and multiline attribute data at two scales
// each go through the DWG filer in memory and through DXF unchanged.
TEST_F(ContextProtocol, DataOfEachKindGoesThroughDxfAndTheMemoryFilerUnchanged) {
  QeDbHatchPtr hatch = add(QeDbHatch::createObject());
  QeHatchPatternLine line;
  line.lineAngle = 0.5;
  line.dashes = {1, -0.5};
  hatch->hatchImpl()->m_patternLines = {line};
  QeDbBlockReferencePtr reference = add(QeDbBlockReference::createObject());
  reference->setPosition(QeGePoint3d(4, 5, 6));
  QeSmartPtr<QeDbFcf> frame = add(QeDbFcf::createObject());
  frame->setLocation(QeGePoint3d(1, 1, 0));
  QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
  attribute->setTag(QeString(u"T"));
  QeDbMTextPtr lines = QeDbMText::createObject();
  lines->setContents(QeString(u"one\\Ptwo"));
  lines->setWidth(12);
  attribute->setMTextAttribute(lines.get());
  reference->appendAttribute(attribute.get());

  // Loops of each form the data files: a kept polyline, edges, and a
  // polyline loop that keeps no geometry of its own.
  std::vector<QeDbHatchImpl::Loop> loops(3);
  loops[0].loopType = QeHatchLoopType::kPolyline | QeHatchLoopType::kKeepPolyline;
  loops[0].polyline = qedbHatchPolyline({{0, 0}, {4, 0}, {4, 4}}, {0, 0.5, 0}, true);
  loops[1].loopType = QeHatchLoopType::kExternal;
  loops[1].edges.push_back(std::make_unique<QeGeLineSeg2d>(QeGePoint2d(0, 0), QeGePoint2d(2, 0)));
  loops[1].edges.push_back(std::make_unique<QeGeLineSeg2d>(QeGePoint2d(2, 0), QeGePoint2d(0, 0)));
  loops[2].loopType = QeHatchLoopType::kPolyline;

  const QeDbObjectPtr objects[] = {hatch, reference, frame, attribute};
  for (const QeDbObjectPtr& object : objects) {
    QeDbObjectContextPEPtr pe = qedbObjectContextPE(object.get());
    for (const char16_t* name : {u"1:1", u"1:20"}) {
      SCOPED_TRACE(utf8(object->classDescriptor()->className()) + " " + utf8(QeString(name)));
      QeSmartPtr<QeDbObjectContextData> data = pe->createContextData(object.get(), scale(name));
      ASSERT_TRUE(data);
      if (auto* hatchData = dynamic_cast<QeDbHatchScaleContextData*>(data.get())) hatchData->setLoops(loops);
      if (auto* attributeData = dynamic_cast<QeDbMTextAttributeObjectContextData*>(data.get())) {
        ASSERT_TRUE(attributeData->mtextData());
      }

      // Taken before the DXF part, because writing DXF changes the data; the comparison after the
      // DXF round trip takes the source's bytes anew.
      const std::vector<std::uint8_t> original = dwgBytes(data.get(), db.get());
      TypedFiler memory;
      memory.db = db.get();
      data->writeContextDwgFields(&memory);
      memory.rewind();
      // The second object is made from the class of the first, so one piece of code serves all
      // four kinds.
      QeSmartPtr<QeDbObjectContextData> again =
          QeSmartPtr<QeDbObjectContextData>::cast(data->classDescriptor()->newInstance().get());
      again->readContextDwgFields(&memory);
      EXPECT_EQ(dwgBytes(again.get(), db.get()), original);

      PointDxfFiler dxf;
      dxf.db = db.get();
      data->writeDxfFields(&dxf);
      QeSmartPtr<QeDbObjectContextData> read =
          QeSmartPtr<QeDbObjectContextData>::cast(data->classDescriptor()->newInstance().get());
      // An error in the reader is caught to say at which group it stopped and what code that group
      // has, which the bare message would not tell. The code is -1 when no group had been read.
      try {
        ASSERT_EQ(read->readDxfFields(&dxf), 0);
      } catch (const std::exception& e) {
        FAIL() << e.what() << " at group " << dxf.pos << " of " << dxf.groups.size() << " code "
               << (dxf.pos ? dxf.groups[dxf.pos - 1].code : -1);
      }
      // All groups must have been used up: one left over means that the reader does not know
      // something the writer puts out.
      EXPECT_EQ(dxf.pos, dxf.groups.size());
      // The memory DXF filer keeps no references: the scale comes back here.
      read->setContext(scale(name));
      if (auto* attributeData = dynamic_cast<QeDbMTextAttributeObjectContextData*>(read.get())) {
        ASSERT_TRUE(attributeData->mtextData());
        // The text part of an attribute's data has a scale of its own, which has to be set as well
        // or the bytes would differ.
        attributeData->mtextData()->setContext(scale(name));
      }
      // Writing DXF stores the layout version it wrote: compare after it.
      EXPECT_EQ(dwgBytes(read.get(), db.get()), dwgBytes(data.get(), db.get()));
    }
  }
}

namespace {

// What a clone's per-scale data shows: per entry its scale's name and
// units, its default flag, and whether the entry mirrors a resident object
// of the clone's own dictionaries (set dictionary, under the manager
// dictionary, under the entity's extension dictionary) that holds the same
// scale; then the names of the scales the resident objects point at.
std::string residentScaleText(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  const QeDbContextDataSet* set = qedbContextDataSetOf(object.get(), QeString(kQeDbAnnotationScales), false);
  if (!set) return "no set";
  std::ostringstream out;
  for (int i = 0; i < set->count(); ++i) {
    const QeDbContextDataSet::Entry& entry = set->entryAt(i);
    const auto* scale = dynamic_cast<const QeDbAnnotationScale*>(entry.data->context());
    if (!scale) {
      out << "[no scale]";
      continue;
    }
    const auto* held = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(entry.data.get());
    out << "[" << utf8(scale->getName()) << " " << scale->paperUnits() << ":" << scale->drawingUnits()
        << (held && held->isDefault() ? "*" : "");
    QeDbObjectPtr resident;
    // An entry without an id, with an id of another drawing or with one that does not open counts
    // as not resident. The comparison of drawings comes before the opening, so an object of the
    // source drawing is not taken for one of the clone's.
    if (entry.id.isNull() || entry.id.database() != id.database() ||
        entry.id.openObject(resident, QeDb::kForRead) != 0) {
      out << " not resident]";
      continue;
    }
    // Goes up from the stored object by owners: the set's dictionary, the manager's dictionary,
    // the extension dictionary. Each link has to be the clone's own; if one of them belongs to
    // another entity the word is "foreign".
    const QeDbObjectId setDictionary = resident->ownerId();
    const QeDbObjectId managerDictionary = setDictionary.openObjectOrThrow(QeDb::kForRead)->ownerId();
    const bool own = setDictionary == set->dictionaryId() &&
                     managerDictionary.openObjectOrThrow(QeDb::kForRead)->ownerId() == object->extensionDictionaryId();
    const auto* data = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(resident.get());
    out << (own ? " own" : " foreign") << " resident of "
        << (data && data->scaleId() == scale->scaleId() ? "that scale" : "another scale") << "]";
  }
  return out.str();
}

}  // namespace

// A copy in the drawing, a wblock copy into another drawing and one into a
// drawing holding a scale of that name with other units: each copy's data
// is bound to scales of its own drawing with the same units (a missing one
// added to the destination's list) and mirrors resident objects of its own,
// never its source's.
TEST_F(ContextProtocol, ClonesCarryTheirDataOnScalesOfTheirOwnDrawing) {
  // A scale a new drawing does not have, so that the plain destination lacks it and the clone has
  // to bring it along.
  ASSERT_EQ(scales->addContext(QeDbAnnotationScale::create(QeString(u"7:3"), 7, 3).get()), 0);
  QeDbTextPtr text = add(QeDbText::createObject());
  text->setTextString(QeString(u"clone me"));
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(text.get());
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:2")), 0);
  ASSERT_EQ(pe->addContext(text.get(), scale(u"7:3")), 0);
  const QeDbObjectId sourceId = text->objectId();
  // Lets the text go, so that it is closed before its data is read and cloned by id.
  text.release();
  const std::string source = residentScaleText(sourceId);
  ASSERT_EQ(source, "[1:2 1:2* own resident of that scale][7:3 7:3 own resident of that scale]");

  QeDbDatabasePtr plain = dwgNewDatabase();
  plain->initializeNew(1);
  QeDbDatabasePtr clashing = dwgNewDatabase();
  clashing->initializeNew(1);
  QeDbObjectContextCollectionPtr theirs =
      clashing->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
  // In this drawing 7:3 is a scale of 1 paper unit to 1 drawing unit. The clone must not be bound
  // to it by name, so its own 7:3 arrives under the name 7:3_1.
  ASSERT_EQ(theirs->addContext(QeDbAnnotationScale::create(QeString(u"7:3"), 1, 1).get()), 0);

  struct Case {
    const char* what;
    QeDbDatabase* into;
    const char* expected;
  };
  const Case cases[] = {
      {"deep clone", nullptr, "[1:2 1:2* own resident of that scale][7:3 7:3 own resident of that scale]"},
      {"wblock clone, scale missing", plain.get(),
       "[1:2 1:2* own resident of that scale][7:3 7:3 own resident of that scale]"},
      {"wblock clone, name taken with other units", clashing.get(),
       "[1:2 1:2* own resident of that scale][7:3_1 7:3 own resident of that scale]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbObjectIdArray ids;
    ids.append(sourceId);
    QeDbIdMapping map;
    // A null destination means a deep clone in the same drawing; the others go through
    // wblockCloneObjects() into model space of their own drawing.
    if (c.into)
      db->wblockCloneObjects(ids, c.into->modelSpaceId(), map, 1);
    else
      db->deepCloneObjects(ids, db->modelSpaceId(), map);
    QeDbIdPair pair(sourceId);
    ASSERT_TRUE(map.compute(pair));
    ASSERT_FALSE(pair.value().isNull());
    EXPECT_EQ(residentScaleText(pair.value()), c.expected);
    EXPECT_EQ(residentScaleText(sourceId), source);
    if (c.into) {
      // The destination's own scale of that name and units, in its list.
      QeDbObjectContextCollectionPtr destScales =
          c.into->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
      QeDbObjectPtr clone = pair.value().openObjectOrThrow(QeDb::kForRead);
      const QeDbContextDataSet* set = qedbContextDataSetOf(clone.get(), QeString(kQeDbAnnotationScales), false);
      for (int i = 0; set && i < set->count(); ++i) {
        const auto* scale = dynamic_cast<const QeDbAnnotationScale*>(set->entryAt(i).data->context());
        ASSERT_NE(scale, nullptr);
        // Both checks are needed: the scale object has to live in the destination's database, and
        // the destination's collection has to know it by its name.
        EXPECT_EQ(scale->scaleId().database(), c.into);
        EXPECT_TRUE(destScales->contextByName(scale->getName()));
      }
    }
  }
}

// A replacement taking over a text's identity and extension dictionary
// saves its data into the objects the text kept per scale, not beside them.
TEST_F(ContextProtocol, AReplacementSavesIntoTheDictionariesItTookOver) {
  QeDbTextPtr text = add(QeDbText::createObject());
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(text.get());
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:2")), 0);
  const QeDbObjectId residentId =
      qedbContextDataSetOf(text.get(), QeString(kQeDbAnnotationScales), false)->entryAt(0).id;
  ASSERT_FALSE(residentId.isNull());
  const QeDbObjectId setDictionaryId = residentId.openObjectOrThrow(QeDb::kForRead)->ownerId();

  QeDbTextPtr replacement = QeDbText::createObject();
  // Copies the text's data into the replacement. The protocol object got from the text serves the
  // replacement too, since both are of the same class and the entity is handed in on each call.
  replacement->assignFrom(text.get());
  auto* data = dynamic_cast<QeDbTextObjectContextData*>(pe->contextData(replacement.get(), scale(u"1:2")).get());
  ASSERT_NE(data, nullptr);
  // The changed position marks the replacement's data, so the stored object shows whether it was
  // written after the identity changed hands.
  data->setPosition(QeGePoint2d(12, 34));
  text->handOverIdentity(replacement.get(), false, true);

  const QeDbContextDataSet* set = qedbContextDataSetOf(replacement.get(), QeString(kQeDbAnnotationScales), false);
  ASSERT_TRUE(set);
  // The id has to be the one the text used. Together with the entry count of 1 at the end it shows
  // that the data was written over the old object and not added as a second one.
  EXPECT_EQ(set->entryAt(0).id, residentId);
  QeDbObjectPtr resident = residentId.openObjectOrThrow(QeDb::kForRead);
  const auto* saved = dynamic_cast<const QeDbTextObjectContextData*>(resident.get());
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->position(), QeGePoint2d(12, 34));
  QeDbObjectPtr setDictionary = setDictionaryId.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(static_cast<QeDbDictionary*>(setDictionary.get())->entryCount(), 1);
}

// Data changed in memory reaches the drawing's objects when the entity
// closes after a change; an undo takes both back.
TEST_F(ContextProtocol, DataChangedInMemoryIsSavedWhenTheEntityCloses) {
  QeDbTextPtr text = add(QeDbText::createObject());
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(text.get());
  ASSERT_EQ(pe->addContext(text.get(), scale(u"1:2")), 0);
  const QeDbObjectId id = text->objectId();
  text.release();
  // Reads the stored object and not the entry in memory, since only the former shows whether the
  // save took place. The value (-1,-1) stands for an object of the wrong class and equals none of
  // the positions used here.
  auto residentPosition = [&] {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId residentId = qedbContextDataSetOf(object.get(), QeString(kQeDbAnnotationScales), false)->entryAt(0).id;
    QeDbObjectPtr resident = residentId.openObjectOrThrow(QeDb::kForRead);
    const auto* data = dynamic_cast<const QeDbTextObjectContextData*>(resident.get());
    return data ? data->position() : QeGePoint2d(-1, -1);
  };
  const QeGePoint2d before = residentPosition();
  db->setUndoRecording(true);
  // The mark is set before the entity is opened, so that the one undo covers the entity and the
  // stored data together.
  db->setUndoMark();
  {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    auto* data = dynamic_cast<QeDbTextObjectContextData*>(pe->contextData(object.get(), scale(u"1:2")).get());
    ASSERT_NE(data, nullptr);
    data->setPosition(QeGePoint2d(12, 34));
    // The position is set on the data object alone. The color is a change of the entity itself,
    // and it is with that change that closing the entity writes the data to its store.
    static_cast<QeDbEntity*>(object.get())->setColorIndex(5);
  }
  EXPECT_EQ(residentPosition(), QeGePoint2d(12, 34));
  ASSERT_EQ(db->undo(), 0);
  EXPECT_EQ(residentPosition(), before);
}

// A tolerance frame's per-scale placement moves with the frame, so that a
// scale made current later does not put it back where it was.
// Another scale than the default one answers and keeps its own location
// and direction; set at the default scale they are the frame's own too.
TEST_F(ContextProtocol, AFramesLocationAndDirectionFollowTheCurrentScale) {
  QeSmartPtr<QeDbFcf> frame = add(QeDbFcf::createObject());
  frame->setLocation(QeGePoint3d(1, 2, 0));
  frame->setOrientation(QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0));
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(frame.get());
  ASSERT_EQ(pe->addContext(frame.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(frame.get(), scale(u"1:2")), 0);
  // The lambda fetches the data on each use and gives a smart pointer, so the data stays alive for
  // the statement that works with it.
  auto placement = [&](const char16_t* name) {
    return QeSmartPtr<QeDbFcfObjectContextData>::cast(pe->contextData(frame.get(), scale(name)).get());
  };
  ASSERT_TRUE(placement(u"1:1")->isDefault());
  placement(u"1:2")->fcfImpl()->m_location = QeGePoint3d(3, 4, 0);
  placement(u"1:2")->fcfImpl()->m_direction = QeGeVector3d(0, 1, 0);

  db->setCannoscaleObject(scale(u"1:2"));
  EXPECT_TRUE(frame->location().isEqualTo(QeGePoint3d(3, 4, 0)));
  EXPECT_TRUE(frame->xDirection().isEqualTo(QeGeVector3d(0, 1, 0)));
  frame->setLocation(QeGePoint3d(5, 5, 0));
  frame->setOrientation(QeGeVector3d(0, 0, 1), QeGeVector3d(-1, 0, 0));
  EXPECT_TRUE(placement(u"1:2")->location().isEqualTo(QeGePoint3d(5, 5, 0)));
  EXPECT_TRUE(placement(u"1:2")->direction().isEqualTo(QeGeVector3d(-1, 0, 0)));
  // After the setters at 1:2 the fields must still hold what was set before the scales were added,
  // (1,2,0) and (1,0,0).
  EXPECT_TRUE(frame->fcfImpl()->m_location.isEqualTo(QeGePoint3d(1, 2, 0)));
  EXPECT_TRUE(frame->fcfImpl()->m_xDirection.isEqualTo(QeGeVector3d(1, 0, 0)));

  db->setCannoscaleObject(scale(u"1:1"));
  EXPECT_TRUE(frame->location().isEqualTo(QeGePoint3d(1, 2, 0)));
  frame->setLocation(QeGePoint3d(6, 6, 0));
  EXPECT_TRUE(frame->fcfImpl()->m_location.isEqualTo(QeGePoint3d(6, 6, 0)));
  EXPECT_TRUE(placement(u"1:1")->location().isEqualTo(QeGePoint3d(6, 6, 0)));
  // The change at 1:1 must not reach the data of 1:2, which stays at (5,5,0).
  EXPECT_TRUE(placement(u"1:2")->location().isEqualTo(QeGePoint3d(5, 5, 0)));
}

TEST_F(ContextProtocol, AFramesScalePlacementsMoveWithIt) {
  QeSmartPtr<QeDbFcf> frame = add(QeDbFcf::createObject());
  frame->setLocation(QeGePoint3d(1, 2, 0));
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(frame.get());
  ASSERT_EQ(pe->addContext(frame.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(frame.get(), scale(u"1:2")), 0);
  auto placement = [&](const char16_t* name) {
    return QeSmartPtr<QeDbFcfObjectContextData>::cast(pe->contextData(frame.get(), scale(name)).get());
  };
  ASSERT_TRUE(placement(u"1:2"));
  placement(u"1:2")->fcfImpl()->m_location = QeGePoint3d(3, 4, 0);
  placement(u"1:2")->fcfImpl()->m_direction = QeGeVector3d(1, 0, 0);
  // A quarter turn sends (x, y) to (-y, x), and the shift then adds 10 to x. The frame goes from
  // (1,2) over (-2,1) to (8,1), and the 1:2 data from (3,4) over (-4,3) to (6,3). The direction
  // (1,0,0) turns to (0,1,0) and is not affected by the shift.
  ASSERT_EQ(frame->transformBy(QeGeMatrix3d::rotation(M_PI / 2, QeGeVector3d(0, 0, 1))), 0);
  ASSERT_EQ(frame->transformBy(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0))), 0);
  EXPECT_TRUE(frame->location().isEqualTo(QeGePoint3d(8, 1, 0)));
  EXPECT_TRUE(placement(u"1:2")->location().isEqualTo(QeGePoint3d(6, 3, 0)));
  EXPECT_TRUE(placement(u"1:2")->direction().isEqualTo(QeGeVector3d(0, 1, 0)));
  // The default scale's data has to end where the frame's own location does, or the two would
  // disagree the next time that scale is used.
  EXPECT_TRUE(placement(u"1:1")->location().isEqualTo(QeGePoint3d(8, 1, 0)));
}
