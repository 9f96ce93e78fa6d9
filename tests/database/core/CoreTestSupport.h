#pragma once
// Small database objects and class registration shared by the core tests.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObject.h"
#include "kernel/QeRxClass.h"

// A plain database object.
class CoreTestObject : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(CoreTestObject)
public:
  CoreTestObject() : QeDbObject(new QeDbObjectImpl()) {}
  int openResult = 0;
  int onOpen(int mode) override { return openResult; }
};

// A second class, to see the class dictionary file two names.
class CoreOtherObject : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(CoreOtherObject)
public:
  CoreOtherObject() : QeDbObject(new QeDbObjectImpl()) {}
};

// Registers the classes the core tests use (once per process).
void coreTestRegisterClasses();
// Those and the classes of a new drawing's tables, records, blocks and
// layouts.
void drawingTestRegisterClasses();

// A new object with the creator's one reference adopted.
template <class T>
QeSmartPtr<T> coreNew() {
  return QeSmartPtr<T>(new T(), kQeAdoptRef);
}
