// Multiline text whose contents come from a text field, read from the
// field fixture: the contents match the field, and a conversion for an
// older version followed by the load-time restore brings the field back
// under "TEXT" with the same contents.

#include "host_test_support.h"

#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/text/QeDbMText.h"
#include "database/text/fields/QeDbField.h"

namespace
{

const std::string kFixture = std::string(LUMETRA_SOURCE_DIR) + "/tests/database/text/fields_fixture.dxf";

QeDbDatabasePtr fixture()
{
  return QeDbDatabasePtr(testServices().openDrawingFile(QeString::fromUtf8(kFixture)), kQeAdoptRef);
}

QeDbMTextPtr mtextOf(QeDbDatabase* db, std::uint64_t handle)
{
  QeDbObjectPtr object = db->objectIdOfHandle(QeDbHandle(handle), false).openObjectOrThrow(QeDb::kForWrite);
  return QeDbMTextPtr::cast(object.get());
}

QeDbFieldPtr textField(QeDbMText* text)
{
  if (!text->hasFields())
    return QeDbFieldPtr();
  const QeDbObjectId id = text->getFieldId(QeString(u"TEXT"));
  if (id.isNull())
    return QeDbFieldPtr();
  return QeDbFieldPtr::cast(id.openObjectOrThrow(QeDb::kForRead).get());
}

// The chain of the text's extension-dictionary xrecord under the key.
QeResBufPtr record(QeDbMText* text, const char16_t* key)
{
  QeDbObjectId dictId = text->extensionDictionaryId();
  if (dictId.isErasedOrNull())
    return QeResBufPtr();
  QeDbDictionaryPtr dict = QeDbDictionaryPtr::cast(dictId.openObjectOrThrow(QeDb::kForRead).get());
  const QeDbObjectId id = dict ? dict->getIdAt(QeString(key)) : QeDbObjectId();
  if (id.isErasedOrNull())
    return QeResBufPtr();
  QeDbXrecordPtr xrecord = QeDbXrecordPtr::cast(id.openObjectOrThrow(QeDb::kForRead).get());
  return xrecord ? xrecord->rbChain() : QeResBufPtr();
}

} // namespace

TEST(MTextTextField, FixtureContentsAreTheFieldsText)
{
  QeDbDatabasePtr db = fixture();
  for (std::uint64_t handle : {0x33u, 0x34u})
  {
    SCOPED_TRACE(handle);
    QeDbMTextPtr text = mtextOf(db.get(), handle);
    ASSERT_TRUE(text);
    QeDbFieldPtr field = textField(text.get());
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->isTextField());
    EXPECT_EQ(text->contents().toUtf8(), field->getFieldCode(FieldCodeFlags::kFcValueText).toUtf8());
  }
}

TEST(MTextTextField, FieldComesBackAfterConversionToRelease14AndRestore)
{
  QeDbDatabasePtr db = fixture();
  QeDbMTextPtr text = mtextOf(db.get(), 0x34);
  ASSERT_TRUE(text);
  QeDbFieldPtr field = textField(text.get());
  ASSERT_TRUE(field);
  const QeDbObjectId fieldId = field->objectId();
  const QeString contents = text->contents();
  ASSERT_EQ(contents.toUtf8(), "Sheet 3 of 7");
  field = QeDbFieldPtr();

  // The conversion: the field leaves the text's field dictionary, and the
  // contents record keeps its id.
  text->impl()->saveRoundTripData(text.get(), 0, 21);
  QeDbObjectPtr child = fieldId.openObjectOrThrow(QeDb::kForWrite);
  child->impl()->saveRoundTripData(child.get(), 0, 21);
  child = QeDbObjectPtr();
  EXPECT_FALSE(textField(text.get()));
  QeResBufPtr chain = record(text.get(), u"ACAD_MTEXT_RT");
  ASSERT_TRUE(chain);
  QeDbObjectId kept;
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
    if (rb->restype() == 360)
      kept = rb->getObjectId(db.get());
  EXPECT_EQ(kept, fieldId);

  // The restore of a release 14 DWG read: the field is back under "TEXT"
  // and gives the same contents; the record is gone.
  text->impl()->restoreRoundTripData(text.get(), 0, 21);
  field = textField(text.get());
  ASSERT_TRUE(field);
  EXPECT_EQ(field->objectId(), fieldId);
  EXPECT_EQ(field->childCount(), 2);
  EXPECT_EQ(text->contents().toUtf8(), contents.toUtf8());
  EXPECT_FALSE(record(text.get(), u"ACAD_MTEXT_RT"));
}

TEST(MTextTextField, OldDwgRestoreTakesTheContentsFromTheTextField)
{
  QeDbDatabasePtr db = fixture();
  QeDbMTextPtr text = mtextOf(db.get(), 0x34);
  ASSERT_TRUE(text);
  // Contents that went stale beside the field (set past the setter, which
  // would let the field go).
  text->mtextImpl()->contents = QeString(u"stale");
  text->impl()->restoreRoundTripData(text.get(), 0, 21);
  EXPECT_EQ(text->contents().toUtf8(), "Sheet 3 of 7");
  // A DXF read keeps the contents as read.
  text->mtextImpl()->contents = QeString(u"stale");
  text->impl()->restoreRoundTripData(text.get(), 1, 21);
  EXPECT_EQ(text->contents().toUtf8(), "stale");
}
