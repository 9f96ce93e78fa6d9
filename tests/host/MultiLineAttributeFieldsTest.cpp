// A multi-line attribute whose lines each show a field (a date on the first,
// the drawing's name on the second), read from a DXF drawing that keeps it
// in single-line form: it loads as one value with one field, and a save for
// a file version and the load's restore after the data went through DWG or
// DXF filing keep one field per line.

#include "host_test_support.h"

#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/text/QeDbMText.h"
#include "database/text/fields/QeDbField.h"
#include "tests/database/core_test_filers.h"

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
