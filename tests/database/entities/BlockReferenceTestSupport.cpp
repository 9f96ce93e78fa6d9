/*
 * Builds the database that the block reference tests run on and gives them helpers to fill it and
 * read it back. SetUp runs the tables fixture first, since the block table and database used here
 * come from it, then registers the entity classes and adds text styles and model space. The
 * reference helper appends to that model space, so it works only between SetUp and TearDown.
 */
#include "BlockReferenceTestSupport.h"

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbXrecord.h"
#include "database/tables/QeDbLayerTable.h"

namespace {

// Outlives the single fixture objects, so class registration runs once per process, however many
// tests follow.
bool g_started = false;

}  // namespace

// Only QeError is turned into a code; an exception of another type passes through to the caller.
// Zero means the call returned normally.
int blkErrorCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.code();
  }
  return 0;
}

void BlockReferenceTest::SetUp() {
  TablesTest::SetUp();
  if (!g_started) {
    g_started = true;
    qedbServicesInitClasses();
    qedbRecordsInitClasses();
    qedbBlocksInitClasses();
    qedbEntityInitClasses();
    qedbBlockReferenceInitClasses();
  }
  // The tables fixture put the plain tables' creators back.
  qedbRecordsInstallCreationFunctions();
  qedbBlocksInstallCreationFunctions();

  styles = QeDbTextStyleTable::createObject();
  db->setFixedId(QeDbDatabase::kTextStyleTable, db->addObject(styles.get()));
  standardStyle = addRecord<QeDbTextStyleTableRecord>(styles.get(), u"Standard")->objectId();
  layerZero = layerId(u"0");
  modelSpace = QeDbBlockTableRecord::createObject();
  modelSpace->setName(QeString(u"*Model_Space"));
  blocks->add(modelSpace.get());
  QeDbDatabase::getImpl(db.get())->m_header.m_TEXTSIZE = 2.5;
}

void BlockReferenceTest::TearDown() {
  // Released before the base teardown; otherwise these members would hold their objects until the
  // fixture is destroyed, after that teardown has run.
  modelSpace.release();
  styles.release();
  TablesTest::TearDown();
}

QeSmartPtr<QeDbBlockTableRecord> BlockReferenceTest::addBlock(const char16_t* name) {
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(QeString(name));
  blocks->add(record.get());
  return record;
}

QeDbBlockReferencePtr BlockReferenceTest::addReference(const QeDbObjectId& block) {
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  qedbblock::appendEntity(modelSpace.get(), reference.get());
  reference->setBlockTableRecord(block);
  return reference;
}

QeDbAttributePtr BlockReferenceTest::addAttribute(QeDbBlockReference* reference, const char16_t* tag,
                                                  const char16_t* text) {
  QeDbAttributePtr attribute = QeDbAttribute::createObject();
  attribute->setTag(QeString(tag));
  attribute->setTextString(QeString(text));
  reference->appendAttribute(attribute.get());
  return attribute;
}

// Pairs keep the iterator's order and repeated tags stay separate: two attributes tagged A give
// two entries.
std::vector<std::pair<QeString, QeString>> BlockReferenceTest::attributesOf(const QeDbBlockReference* reference) {
  std::vector<std::pair<QeString, QeString>> out;
  for (QeDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity();
    QeDbAttributePtr attribute = QeDbAttribute::cast(object.get());
    if (attribute) out.emplace_back(attribute->tag(), attribute->textString());
  }
  return out;
}
