#pragma once
// The filing of an object kept in one field list (Class::fieldList()): the
// open check, the object's own part, then the list. READ_DXF(list, object,
// filer) reads the list's DXF groups and answers the read's result.

#include "database/core/QeDbFieldWalk.h"

// Reads a list's DXF groups and answers eQeOk.
inline int qedbReadFieldListDxf(const QeDbFieldStepList& list, QeDbObject* object, QeDbDxfFiler* filer) {
  qedbFieldsReadDxf(list, object, filer);
  return 0;
}

#define QEDB_DEFINE_FIELD_LIST_FILING(Class, READ_DXF)        \
  void Class::readDwgFields(QeDbDwgFiler* filer) {            \
    checkOpenForWrite();                                      \
    QeDbObject::readDwgFields(filer);                         \
    qedbFieldsReadDwg(fieldList(), this, filer);              \
  }                                                           \
  void Class::writeDwgFields(QeDbDwgFiler* filer) const {     \
    checkOpenForRead();                                       \
    QeDbObject::writeDwgFields(filer);                        \
    qedbFieldsWriteDwg(fieldList(), this, filer);             \
  }                                                           \
  int Class::readDxfFields(QeDbDxfFiler* filer) {             \
    checkOpenForWrite();                                      \
    if (int rc = QeDbObject::readDxfFields(filer)) return rc; \
    return READ_DXF(fieldList(), this, filer);                \
  }                                                           \
  void Class::writeDxfFields(QeDbDxfFiler* filer) const {     \
    checkOpenForRead();                                       \
    QeDbObject::writeDxfFields(filer);                        \
    qedbFieldsWriteDxf(fieldList(), this, filer);             \
  }

// The same for an object described once (Class::fields(), a
// QeDbDescribedFields): DWG walks its DWG list, DXF its DXF list.
#define QEDB_DEFINE_DESCRIBED_FILING(Class, READ_DXF)        \
  void Class::readDwgFields(QeDbDwgFiler* filer) {           \
    checkOpenForWrite();                                     \
    QeDbObject::readDwgFields(filer);                        \
    qedbFieldsReadDwg(fields().dwg(), this, filer);          \
  }                                                          \
  void Class::writeDwgFields(QeDbDwgFiler* filer) const {    \
    checkOpenForRead();                                      \
    QeDbObject::writeDwgFields(filer);                       \
    qedbFieldsWriteDwg(fields().dwg(), this, filer);         \
  }                                                          \
  int Class::readDxfFields(QeDbDxfFiler* filer) {            \
    checkOpenForWrite();                                     \
    if (int rc = QeDbObject::readDxfFields(filer)) return rc; \
    return READ_DXF(fields().dxf(), this, filer);            \
  }                                                          \
  void Class::writeDxfFields(QeDbDxfFiler* filer) const {    \
    checkOpenForRead();                                      \
    QeDbObject::writeDxfFields(filer);                       \
    qedbFieldsWriteDxf(fields().dxf(), this, filer);         \
  }
