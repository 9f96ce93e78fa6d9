/*
 * Builds and takes down the database that the object-model tests run on. Set-up registers the
 * classes, points three descriptors at the test constructors, and only then creates the database
 * and fills its fixed slots; tear-down releases the database before it unregisters the classes of
 * its objects.
 */
#include "tests/database/core/ObjectModelTestSupport.h"

QE_RX_DEFINE_MEMBERS_EX(ObjThing, QeDbObject, u"ObjThing", objCreate<ObjThing>, 25, 0, 0, u"OBJTHING", nullptr, 0)
QE_RX_DEFINE_MEMBERS(ObjOther, QeDbObject, u"ObjOther", objCreate<ObjOther>)

void ObjModelTest::SetUp() {
  coreTestRegisterClasses();
  ObjThing::rxInit();
  ObjOther::rxInit();
  QeDbDictionary::desc()->setConstructorFunction(&objCreate<ObjDictionary>);
  QeDbRegAppTableRecord::desc()->setConstructorFunction(&objCreate<ObjRecord<QeDbRegAppTableRecord>>);
  QeDbLayerTableRecord::desc()->setConstructorFunction(&objCreate<ObjRecord<QeDbLayerTableRecord>>);
  db = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
  auto make = [&](auto* object, QeDbDatabase::FixedId slot) {
    // Takes over the creator's reference and drops it on return, so the raw pointer handed back is
    // good only while the database keeps the object.
    QeDbObjectPtr held(object, kQeAdoptRef);
    db->setFixedId(slot, db->addObject(object));
    return object;
  };
  regapps = make(new ObjTable<QeDbRegAppTable>(), QeDbDatabase::kRegAppTable);
  layers = make(new ObjTable<QeDbLayerTable>(), QeDbDatabase::kLayerTable);
  root = make(new ObjDictionary(), QeDbDatabase::kNamedObjectsDictionary);
}

void ObjModelTest::TearDown() {
  qedbSetOverruling(false);
  db.release();
  ObjOther::rxUninit();
  ObjThing::rxUninit();
}

QeSmartPtr<ObjThing> ObjModelTest::addThing(int value, const QeDbObjectId& owner) {
  QeSmartPtr<ObjThing> thing(new ObjThing(), kQeAdoptRef);
  thing->value = value;
  db->addObject(thing.get(), owner);
  return thing;
}

QeDbObjectId ObjModelTest::regApp(const char16_t* name) {
  db->addRegAppName(name);
  return regapps->getIdAt(name, false);
}
