#pragma once
// Creation functions of the texture classes.

#include "graphics/gi/QeGiModule.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"

// The creation function of a table class: a new Impl held through Face.
template <class Impl, class Face>
QeRxObjectPtr qegiNewMaterialObject() {
  return QeRxObjectPtr(static_cast<Face*>(new QeRxObjectImpl<Impl>()), kQeAdoptRef);
}
