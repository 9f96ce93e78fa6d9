#pragma once
// Objects of the texture classes are made through the module's class
// table: 254 while the class is not registered, NotThatKindOfClass when it
// makes an object of another interface.

#include "graphics/gi/QeGiModule.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"

template <class Face>
QeSmartPtr<Face> qegiCreateThroughClass(const QeRxClass* cls) {
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr object = cls->newInstance();
  QeSmartPtr<Face> result;
  result = object.get();  // casting assignment
  return result;
}

template <class Face>
QeSmartPtr<Face> qegiCreateThroughClass(int index) {
  return qegiCreateThroughClass<Face>(qegiClassAt(index));
}

// The creation function of a table class: a new Impl held through Face.
template <class Impl, class Face>
QeRxObjectPtr qegiNewMaterialObject() {
  return QeRxObjectPtr(static_cast<Face*>(new QeRxObjectImpl<Impl>()), kQeAdoptRef);
}
