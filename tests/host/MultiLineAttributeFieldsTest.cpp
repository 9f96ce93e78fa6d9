// A multi-line attribute whose lines each show a field (a date on the first,
// the drawing's name on the second), read from a DXF drawing that keeps it
// in single-line form: it loads as one value with one field, and a save for
// a file version and the load's restore after the data went through DWG or
// DXF filing keep one field per line.

#include "host_test_support.h"

#include <algorithm>
#include <set>
#include <string>

#include "database/QeDbHeaderRoundTrip.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/text/QeDbMText.h"
#include "database/text/fields/QeDbField.h"
#include "tests/database/core/CoreTestFilers.h"

namespace
{

const std::string kFixture = std::string(LUMETRA_SOURCE_DIR) + "/tests/database/text/mlatt_fields.dxf";

QeDbDatabasePtr fixture()
{
  return QeDbDatabasePtr(testServices().openDrawingFile(QeString::fromUtf8(kFixture)), kQeAdoptRef);
}

template <class T>
QeSmartPtr<T> openAs(const QeDbObjectId& id, int mode = QeDb::kForWrite)
{
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  return QeSmartPtr<T>::cast(object.get());
}

QeDbFieldPtr fieldOf(const QeDbObject* object, const char16_t* key)
{
  const QeDbObjectId id = object->hasFields() ? object->getFieldId(QeString(key)) : QeDbObjectId();
  return id.isNull() ? QeDbFieldPtr() : openAs<QeDbField>(id);
}

std::vector<QeDbAttributePtr> attributesOf(QeDbBlockReference* reference)
{
  std::vector<QeDbAttributePtr> out;
  for (QeDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step())
    out.push_back(openAs<QeDbAttribute>(it->objectId()));
  return out;
}

// The field's values, child by child.
std::vector<std::string> childValues(const QeDbField* field)
{
  std::vector<std::string> out;
  for (int i = 0; i < field->childCount(); ++i)
    out.push_back(openAs<QeDbField>(field->childId(i), QeDb::kForRead)->getFieldCode(FieldCodeFlags::kFcValueText).toUtf8());
  return out;
}

// A file's image in memory; references stand for the handles a file holds.
class DwgImage : public QeDbCopyFiler
{
public:
  DwgImage(QeDbDatabase* db, int version) : QeDbCopyFiler(db, QeDbFilerType::kFile) { setVersion(version, 0); }

protected:
  QeDbObjectId rdId() override { return m_ids.at(m_next++); }
  void wrId(const QeDbObjectId& id) override { m_ids.push_back(id); }

private:
  std::vector<QeDbObjectId> m_ids;
  size_t m_next = 0;
};

// DXF groups in memory whose references are handles of the drawing.
class DxfImage : public MemoryDxfFiler
{
public:
  int filerType() const override { return QeDbFilerType::kFile; }
  QeDbObjectId rdObjectId() override
  {
    const QeDbHandle handle = QeDbHandle::fromString(std::get<QeString>(current().value));
    return handle.isNull() ? QeDbObjectId() : db->objectIdOfHandle(handle);
  }
};

// The object's data written as a file of the version keeps it and read back.
void throughDwg(QeDbObject* object, int version)
{
  DwgImage image(object->database(), version);
  object->writeDwgFields(&image);
  image.rewind();
  object->readDwgFields(&image);
}

void throughDxf(QeDbObject* object, int version)
{
  DxfImage filer;
  filer.db = object->database();
  filer.version = version;
  object->writeDxfFields(&filer);
  filer.pos = 0;
  ASSERT_EQ(object->readDxfFields(&filer), 0);
}

QeDbBlockReferencePtr reference(QeDbDatabase* db)
{
  return openAs<QeDbBlockReference>(db->objectIdOfHandle(QeDbHandle(0x30), false));
}

} // namespace

TEST(MultiLineAttributeFields, LoadsAsOneValueWithOneField)
{
  QeDbDatabasePtr db = fixture();
  ASSERT_TRUE(db);
  QeDbBlockReferencePtr insert = reference(db.get());
  ASSERT_TRUE(insert);
  const std::vector<QeDbAttributePtr> attributes = attributesOf(insert.get());
  ASSERT_EQ(attributes.size(), 1u);
  const QeDbAttributePtr& attribute = attributes[0];
  EXPECT_EQ(attribute->tag().toUtf8(), "NOTE");
  EXPECT_EQ(attribute->textString().toUtf8(), "01.03.2024\\Pold.dwg");
  QeDbFieldPtr whole = fieldOf(attribute.get(), u"TEXT");
  ASSERT_TRUE(whole);
  EXPECT_EQ(childValues(whole.get()), (std::vector<std::string>{"01.03.2024", "old.dwg"}));
  EXPECT_FALSE(fieldOf(attribute.get(), u"MATT_ATTR_FIELDS"));
  QeDbMTextPtr mtext = QeDbMTextPtr::cast(attribute->mtextAttribute().get());
  ASSERT_TRUE(mtext);
  EXPECT_EQ(mtext->getFieldId(QeString(u"TEXT")), whole->objectId());
}

TEST(MultiLineAttributeFields, OneFieldPerLineThroughDwgAndDxf)
{
  for (int version : {QeDbVersion::kAC1021, QeDbVersion::kAC1027})
  {
    for (bool dxf : {false, true})
    {
      SCOPED_TRACE(std::to_string(version) + (dxf ? " DXF" : " DWG"));
      QeDbDatabasePtr db = fixture();
      ASSERT_TRUE(db);
      QeDbBlockReferencePtr insert = reference(db.get());
      QeDbAttributePtr attribute = attributesOf(insert.get()).at(0);
      attribute->impl()->saveRoundTripData(attribute.get(), 0, version);

      std::vector<QeDbAttributePtr> lines = attributesOf(insert.get());
      ASSERT_EQ(lines.size(), 2u);
      const char* values[] = {"01.03.2024", "old.dwg"};
      for (size_t i = 0; i < lines.size(); ++i)
      {
        SCOPED_TRACE(i);
        QeDbFieldPtr own = fieldOf(lines[i].get(), u"TEXT");
        ASSERT_TRUE(own);
        EXPECT_EQ(childValues(own.get()), std::vector<std::string>{values[i]});
        EXPECT_EQ(lines[i]->textString().toUtf8(), values[i]);
        if (dxf)
        {
          throughDxf(lines[i].get(), version);
        }
        else
        {
          throughDwg(lines[i].get(), version);
          throughDwg(own.get(), version);
        }
        EXPECT_EQ(childValues(own.get()), std::vector<std::string>{values[i]});
      }
      lines.clear();
      attribute->impl()->restoreRoundTripData(attribute.get(), dxf ? 1 : 0, version);
      EXPECT_EQ(attributesOf(insert.get()).size(), 1u);
      EXPECT_EQ(attribute->tag().toUtf8(), "NOTE");
      EXPECT_EQ(attribute->textString().toUtf8(), "01.03.2024\\Pold.dwg");
      QeDbFieldPtr whole = fieldOf(attribute.get(), u"TEXT");
      ASSERT_TRUE(whole);
      EXPECT_EQ(childValues(whole.get()), (std::vector<std::string>{"01.03.2024", "old.dwg"}));
    }
  }
}

namespace
{

// What a load shows of a multi-line attribute.
struct MultiLineState
{
  std::string tag, text, contents;
  QeGePoint3d position, alignment, location;
  int horizontal = 0, vertical = 0;
  QeGeVector3d direction;
  int attachment = 0, flow = 0, spacingStyle = 0;
  double height = 0.0, width = 0.0, spacing = 0.0;
  bool fields = false;
  std::vector<std::string> tags;  // the reference's attributes

  bool operator==(const MultiLineState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MultiLineState& s)
{
  out << s.tag << " '" << s.text << "' at " << s.position.x << "," << s.position.y << " aligned "
      << s.alignment.x << "," << s.alignment.y << " modes " << s.horizontal << "," << s.vertical << " mtext '"
      << s.contents << "' at " << s.location.x << "," << s.location.y << "," << s.location.z << " dir " << s.direction.x << "," << s.direction.y << " attachment " << s.attachment
      << " height " << s.height << " width " << s.width << " flow " << s.flow << " spacing " << s.spacingStyle
      << "/" << s.spacing << (s.fields ? " fields" : "") << " attributes";
  for (const std::string& tag : s.tags)
    out << " " << tag;
  return out;
}

MultiLineState stateOf(QeDbAttribute* attribute, QeDbBlockReference* insert)
{
  MultiLineState s;
  s.tag = attribute->tag().toUtf8();
  s.text = attribute->textString().toUtf8();
  s.fields = attribute->hasFields();
  s.position = attribute->position();
  s.alignment = attribute->alignmentPoint();
  s.horizontal = attribute->horizontalMode();
  s.vertical = attribute->verticalMode();
  if (QeDbMTextPtr mtext = QeDbMTextPtr::cast(attribute->mtextAttribute().get()))
  {
    s.contents = mtext->contents().toUtf8();
    s.location = mtext->location();
    s.direction = mtext->direction();
    s.attachment = mtext->attachment();
    s.height = mtext->textHeight();
    s.width = mtext->width();
    s.flow = mtext->flowDirection();
    s.spacingStyle = mtext->lineSpacingStyle();
    s.spacing = mtext->lineSpacingFactor();
    s.fields = s.fields || mtext->hasFields();
  }
  for (const QeDbAttributePtr& other : attributesOf(insert))
    s.tags.push_back(other->tag().toUtf8());
  return s;
}

// Every object of the drawing in handle order, those made on the way
// included, as a writer walks them.
template <class F>
void forEachObject(QeDbDatabase* db, F&& f)
{
  std::set<QeDbStub*> visited;
  for (bool more = true; more;)
  {
    std::vector<QeDbObjectId> ids;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
      if (QeDbStub* stub = it.current(); stub && stub->object() && !stub->hasFlag(QeDbStubFlags::kErased) &&
                                         visited.insert(stub).second)
        ids.push_back(QeDbObjectId(stub));
    more = !ids.empty();
    for (const QeDbObjectId& id : ids)
    {
      if (id.isErased())  // by an object before it
        continue;
      try
      {
        f(id);
      }
      catch (const QeError& error)
      {
        ADD_FAILURE() << id.handle().toString().toUtf8() << ": " << error.description().toUtf8();
      }
    }
  }
}

// An object with what hangs from it: its extension dictionary, the entries
// there (fields among them) and the children of fields.
void addWithItsRecords(const QeDbObjectId& id, std::vector<QeDbObjectId>& out)
{
  if (id.isErasedOrNull() || std::find(out.begin(), out.end(), id) != out.end())
    return;
  out.push_back(id);
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  addWithItsRecords(object->extensionDictionaryId(), out);
  if (QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get()))
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary.get()); !it->done(); it->next())
      addWithItsRecords(it->objectId(), out);
  if (QeDbFieldPtr field = QeDbFieldPtr::cast(object.get()))
    for (int i = 0; i < field->childCount(); ++i)
      addWithItsRecords(field->childId(i), out);
}

bool hasEntry(QeDbObject* object, const char16_t* key)
{
  const QeDbObjectId dictionary = object->extensionDictionaryId();
  if (dictionary.isErasedOrNull())
    return false;
  QeDbDictionaryPtr entries = QeDbDictionaryPtr::cast(dictionary.openObjectOrThrow(QeDb::kForRead).get());
  return entries && !entries->getIdAt(QeString(key)).isNull();
}

// The whole drawing made ready for a DWG or DXF file of the version (the
// drawing's own steps, then each object as the writer comes to it), then
// `inFileForm` run; the reference's attributes and all that hangs from them
// filed out and read back, and every object restored as a load of that
// file restores it, with no warning. Answers the objects filed.
template <class F>
std::vector<QeDbObjectId> saveFileAndRestore(QeDbDatabase* db, const QeDbObjectId& insertId, int version, bool dxf,
                                             F&& inFileForm)
{
  const int format = dxf ? 1 : 0;
  convertDatabaseVersion(db, version, format, false);
  forEachObject(db, [&](const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    object->impl()->saveRoundTripData(object.get(), format, version);
  });
  inFileForm();
  std::vector<QeDbObjectId> written;
  for (const QeDbAttributePtr& line : attributesOf(openAs<QeDbBlockReference>(insertId, QeDb::kForRead).get()))
    addWithItsRecords(line->objectId(), written);
  for (const QeDbObjectId& id : written)
  {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    SCOPED_TRACE(object->classDescriptor()->className().toUtf8() + " " + id.handle().toString().toUtf8());
    if (dxf)
      throughDxf(object.get(), version);
    else
      throughDwg(object.get(), version);
  }
  forEachObject(db, [&](const QeDbObjectId& id) {
    id.stub()->clearFlags(QeDbStubFlags::kPreparedForSave | QeDbStubFlags::kRoundTripRestored);
  });
  db->setLoadedFileVersion(version, 0);
  std::vector<std::string> warnings;
  qeRestoreObjectsAfterLoad(db, format, version, [&](const QeString& text) { warnings.push_back(text.toUtf8()); });
  EXPECT_EQ(warnings, std::vector<std::string>{});
  return written;
}

} // namespace

// The corpus drawing's multi-line attribute, whose file holds it as the
// single-line line "MULTI_LINE_ATT_001" and an "ACAD_MLATT" record: the
// whole drawing made ready for a DWG or DXF file of 2007 or 2013, the
// reference's attributes and their records filed out and read back, then
// every object restored as a load of that file restores it, shows the same
// multi-line value, tag, placement and (no) fields as the first load.
TEST(MultiLineAttributeFields, CorpusAttributeComesBackFromAWholeDrawingSave)
{
  const std::string file = std::string(LUMETRA_CORPUS_DIR) + "/drawings/sample_AC1027_ascii.dxf";
  if (!std::filesystem::exists(file))
    GTEST_SKIP() << "corpus missing";
  for (int version : {QeDbVersion::kAC1021, QeDbVersion::kAC1027})
  {
    for (bool dxf : {false, true})
    {
      SCOPED_TRACE(std::to_string(version) + (dxf ? " DXF" : " DWG"));
      QeDbDatabasePtr db(testServices().openDrawingFile(QeString::fromUtf8(file)), kQeAdoptRef);
      ASSERT_TRUE(db);
      const QeDbObjectId attributeId = db->objectIdOfHandle(QeDbHandle(0x79D), false);
      const QeDbObjectId insertId = db->objectIdOfHandle(QeDbHandle(0x79C), false);
      MultiLineState loaded;
      {
        QeDbAttributePtr attribute = openAs<QeDbAttribute>(attributeId);
        loaded = stateOf(attribute.get(), openAs<QeDbBlockReference>(insertId).get());
      }
      EXPECT_EQ(loaded.tag, "MULTI_LINE_ATT");
      EXPECT_EQ(loaded.contents, "my multi line text for the attrrib");
      EXPECT_EQ(loaded.tags, (std::vector<std::string>{"MULTI_LINE_ATT", "PRESET_ATT", "VERIFY_ATT"}));

      const std::vector<QeDbObjectId> written = saveFileAndRestore(db.get(), insertId, version, dxf, [&] {
        // The file's form: the line tag and the record.
        QeDbAttributePtr attribute = openAs<QeDbAttribute>(attributeId);
        EXPECT_EQ(attribute->tag().toUtf8(), "MULTI_LINE_ATT_001");
        EXPECT_FALSE(attribute->isMTextAttribute());
        EXPECT_TRUE(hasEntry(attribute.get(), u"ACAD_MLATT"));
      });
      EXPECT_GE(written.size(), 4u);  // the attribute, its dictionary, "ACAD_MLATT" and the height record

      QeDbAttributePtr attribute = openAs<QeDbAttribute>(attributeId);
      EXPECT_EQ(stateOf(attribute.get(), openAs<QeDbBlockReference>(insertId).get()), loaded);
      EXPECT_FALSE(hasEntry(attribute.get(), u"ACAD_MLATT"));
    }
  }
}

// The fixture's attribute saved for a file: each line with its own "TEXT"
// field, the first with the whole value's field under "MATT_ATTR_FIELDS"
// and the "ACAD_MLATT" record; all of them filed out and read back, the
// load's restore makes one attribute again, its whole field holding the
// lines' values.
TEST(MultiLineAttributeFields, LineFieldsAndTheWholeFieldComeBackFromAFileSave)
{
  for (int version : {QeDbVersion::kAC1021, QeDbVersion::kAC1027})
  {
    for (bool dxf : {true, false})
    {
      SCOPED_TRACE(std::to_string(version) + (dxf ? " DXF" : " DWG"));
      QeDbDatabasePtr db = fixture();
      ASSERT_TRUE(db);
      const QeDbObjectId insertId = reference(db.get())->objectId();
      const QeDbObjectId attributeId = db->objectIdOfHandle(QeDbHandle(0x31), false);
      const std::vector<QeDbObjectId> written = saveFileAndRestore(db.get(), insertId, version, dxf, [&] {
        const std::vector<QeDbAttributePtr> lines = attributesOf(openAs<QeDbBlockReference>(insertId).get());
        ASSERT_EQ(lines.size(), 2u);
        const char* tags[] = {"NOTE_001", "NOTE_002"};
        const char* values[] = {"01.03.2024", "old.dwg"};
        for (size_t i = 0; i < 2; ++i)
        {
          EXPECT_EQ(lines[i]->tag().toUtf8(), tags[i]);
          QeDbFieldPtr own = fieldOf(lines[i].get(), u"TEXT");
          ASSERT_TRUE(own);
          EXPECT_EQ(childValues(own.get()), std::vector<std::string>{values[i]});
        }
        EXPECT_EQ(lines[0]->objectId(), attributeId);
        EXPECT_TRUE(hasEntry(lines[0].get(), u"ACAD_MLATT"));
        QeDbFieldPtr whole = fieldOf(lines[0].get(), u"MATT_ATTR_FIELDS");
        ASSERT_TRUE(whole);
        EXPECT_EQ(childValues(whole.get()), (std::vector<std::string>{"01.03.2024", "old.dwg"}));
      });
      // Two line fields and the whole one, each with its children.
      const size_t fields = std::count_if(written.begin(), written.end(), [](const QeDbObjectId& id) {
        return QeDbFieldPtr::cast(id.openObjectOrThrow(QeDb::kForRead, true).get()) != nullptr;
      });
      EXPECT_EQ(fields, 7u);

      const std::vector<QeDbAttributePtr> attributes = attributesOf(openAs<QeDbBlockReference>(insertId).get());
      ASSERT_EQ(attributes.size(), 1u);
      const QeDbAttributePtr& attribute = attributes[0];
      EXPECT_EQ(attribute->objectId(), attributeId);
      EXPECT_EQ(attribute->tag().toUtf8(), "NOTE");
      EXPECT_EQ(attribute->textString().toUtf8(), "01.03.2024\\Pold.dwg");
      QeDbFieldPtr whole = fieldOf(attribute.get(), u"TEXT");
      ASSERT_TRUE(whole);
      EXPECT_EQ(childValues(whole.get()), (std::vector<std::string>{"01.03.2024", "old.dwg"}));
      EXPECT_FALSE(fieldOf(attribute.get(), u"MATT_ATTR_FIELDS"));
      EXPECT_FALSE(hasEntry(attribute.get(), u"ACAD_MLATT"));
      QeDbMTextPtr mtext = QeDbMTextPtr::cast(attribute->mtextAttribute().get());
      ASSERT_TRUE(mtext);
      EXPECT_EQ(mtext->getFieldId(QeString(u"TEXT")), whole->objectId());
    }
  }
}
