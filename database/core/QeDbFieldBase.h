#pragma once
// The part of the field object that objects holding fields use, apart from
// the database's field list (whose class name the filing steps share).

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectData.h"

class QeDbFieldBaseImpl : public QeDbObjectImpl {
public:
  QeDbObjectIdArray m_childFields;
};

// What objects holding fields need of a field: its database and its child
// fields. The field object itself (its code, value and file form) derives
// from it in the text library.
class QeDbFieldBase : public QeDbObject {
public:
  // Gives a field that is not yet resident the database it will join.
  virtual void setDatabaseDefaults(QeDbDatabase* db);
  // The child-field array, as setField and removeField keep it.
  QeDbObjectIdArray& childFieldIds() { return fieldBaseImpl()->m_childFields; }
  QeDbFieldBaseImpl* fieldBaseImpl() const { return static_cast<QeDbFieldBaseImpl*>(impl()); }

protected:
  explicit QeDbFieldBase(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};

// Adds a field to the database's "ACAD_FIELDLIST" list, made when missing.
void qedbAddToFieldList(QeDbDatabase* db, const QeDbObjectId& fieldId);
