/*
 * Sets up the block table tests by putting small entity classes behind the hooks through which
 * block records ask about their contents. SetUp registers the classes once, installs the creation
 * functions and hooks, and then makes a block table the database's own. extentsOf() and
 * beginName() answer the hooks from plain fields of the test entities. Hooks and creation
 * functions are shared by the whole process, so TearDown has to put them back for other fixtures.
 */
#include "blocks_support.h"

#include "database/entities/QeEntityContainer.h"

QE_RX_DEFINE_MEMBERS(BlocksEntity, QeDbObject, u"BlocksEntity", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(BlocksAttDef, BlocksEntity, u"BlocksAttDef", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(BlocksBlockBegin, BlocksEntity, u"BlocksBlockBegin",
                     [] { return QeRxObjectPtr(new BlocksBlockBegin(), kQeAdoptRef); })
QE_RX_DEFINE_MEMBERS(BlocksBlockEnd, BlocksEntity, u"BlocksBlockEnd",
                     [] { return QeRxObjectPtr(new BlocksBlockEnd(), kQeAdoptRef); })
QE_RX_DEFINE_MEMBERS(BlocksReference, BlocksEntity, u"BlocksReference", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(BlocksPlainObject, QeDbObject, u"BlocksPlainObject", QE_RX_NO_CONS)

namespace {
// Outlives the single fixture object, so the classes are registered for the first test only.
bool g_registered = false;

// An entity that names a nested block takes its extents from that block's record and ignores its
// own box. False means there are no extents: not a test entity, no box, or a nested record that
// gave none.
bool extentsOf(const QeDbObject* object, QeGeExtents3d& out) {
  auto* entity = dynamic_cast<const BlocksEntity*>(object);
  if (!entity) return false;
  if (!entity->nestedBlock.isNull()) {
    QeDbObjectPtr block = entity->nestedBlock.openObjectOrThrow(QeDb::kForRead);
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(block.get());
    return record && qedbblock::getExtents(record.get(), out) == 0;
  }
  if (!entity->hasBox) return false;
  out = entity->box;
  return true;
}

QeString beginName(const QeDbObject* object) {
  auto* entity = dynamic_cast<const BlocksEntity*>(object);
  return entity ? entity->name : QeString();
}
}  // namespace

void BlocksTest::SetUp() {
  TablesTest::SetUp();
  if (!g_registered) {
    g_registered = true;
    qedbBlocksInitClasses();
    // The base entity class is registered before the classes that name it as their parent.
    BlocksEntity::rxInit();
    BlocksAttDef::rxInit();
    BlocksBlockBegin::rxInit();
    BlocksBlockEnd::rxInit();
    BlocksReference::rxInit();
    BlocksPlainObject::rxInit();
  }
  // Needed for each test, not just the first, because TearDown installs the other tables'
  // functions again.
  qedbBlocksInstallCreationFunctions();
  QeDbBlockEntityHooks hooks;
  hooks.entityClass = &BlocksEntity::desc;
  hooks.attributeDefinitionClass = &BlocksAttDef::desc;
  hooks.blockBeginClass = &BlocksBlockBegin::desc;
  hooks.blockEndClass = &BlocksBlockEnd::desc;
  hooks.blockReferenceClass = &BlocksReference::desc;
  hooks.entityExtents = &extentsOf;
  hooks.blockBeginName = &beginName;
  hooks.entityChain = &qedbEntityChainToList;
  qedbSetBlockEntityHooks(hooks);
  table = QeDbBlockTable::createObject();
  db->setFixedId(QeDbDatabase::kBlockTable, db->addObject(table.get()));
}

void BlocksTest::TearDown() {
  qedbSetBlockEntityHooks(QeDbBlockEntityHooks());
  // Lets go of the table before the base fixture takes down what it set up.
  table.release();
  TablesTest::TearDown();
  // The other fixtures' tables get their own classes back.
  qedbTablesInstallCreationFunctions();
}

QeSmartPtr<QeDbBlockTableRecord> BlocksTest::newBlock(const char16_t* name) {
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(QeString(name));
  return record;
}

QeSmartPtr<QeDbBlockTableRecord> BlocksTest::addBlock(const char16_t* name) {
  QeSmartPtr<QeDbBlockTableRecord> record = newBlock(name);
  table->add(record.get());
  return record;
}

QeSmartPtr<QeDbBlockTableRecord> BlocksTest::openBlock(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode, true);
  return QeDbBlockTableRecord::cast(object.get());
}
