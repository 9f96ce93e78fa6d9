#pragma once
// The database's list of its fields ("ACAD_FIELDLIST" in the named objects
// dictionary, filed as "AcDbFieldList"), and the part of the field object
// that objects holding fields use: its database and its child fields.

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectData.h"

class QeDbFieldListImpl : public QeDbObjectImpl {
public:
  QeDbObjectIdArray m_fieldIds;
  // Kept as read and written back; nothing else uses it.
  bool m_flag = false;
};

class QeDbFieldList : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbFieldList)
public:
  // A new list through the registered class (254 when not registered).
  static QeSmartPtr<QeDbFieldList> createObject() { return qedbCreateObject<QeDbFieldList>(); }

  // Write check; an id already listed is not added again.
  void addField(const QeDbObjectId& id);
  // Write check; removes the first entry equal to the id; answers 0.
  int removeField(const QeDbObjectId& id) override;
  int fieldCount() const;
  QeDbObjectId fieldAt(int index) const;
  bool contains(const QeDbObjectId& id) const;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  QeDbFieldListImpl* listImpl() const { return static_cast<QeDbFieldListImpl*>(impl()); }

protected:
  explicit QeDbFieldList(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};
using QeDbFieldListPtr = QeSmartPtr<QeDbFieldList>;

class QeDbFieldImpl : public QeDbObjectImpl {
public:
  QeDbObjectIdArray m_childFields;
};

// What objects holding fields need of a field. The field's own content,
// evaluation and file form belong to the field engine; files load their
// field records as the stand-in of "AcDbField" until it exists.
class QeDbField : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbField)
public:
  static QeSmartPtr<QeDbField> createObject() { return qedbCreateObject<QeDbField>(); }

  // Gives a field that is not yet resident the database it will join.
  virtual void setDatabaseDefaults(QeDbDatabase* db);
  int childCount() const;
  QeDbObjectId childAt(int index) const;
  // The child-field array, as setField and removeField keep it.
  QeDbObjectIdArray& childFieldIds() { return fieldImpl()->m_childFields; }

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;

  QeDbFieldImpl* fieldImpl() const { return static_cast<QeDbFieldImpl*>(impl()); }

protected:
  explicit QeDbField(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};
using QeDbFieldPtr = QeSmartPtr<QeDbField>;

void qedbFieldListInitClasses();
void qedbFieldListUninitClasses();
