#pragma once
// The database's list of its fields ("ACAD_FIELDLIST" in the named objects
// dictionary, filed as "AcDbFieldList"), and the part of the field object
// that objects holding fields use: its database and its child fields.

#include <vector>

#include "database/core/QeDbFieldBase.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectData.h"

class QeDbFieldListImpl : public QeDbObjectImpl {
public:
  QeDbObjectIdArray m_fieldIds;
  // Kept as read and written back; nothing else uses it.
  bool m_flag = false;
  // The handles of a DXF read until its end hands them to a resolver.
  std::vector<QeDbHandle> m_dxfHandles;

  // Files before version 24 know no fields: the list is erased for a saved
  // file of version 17 to 21, otherwise its entry leaves the dictionary
  // that owns it.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
};

class QeDbFieldList : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbFieldList)
public:
  // A new list through the registered class (eQeNotInitializedYet when not registered).
  static QeSmartPtr<QeDbFieldList> createObject() { return qedbCreateObject<QeDbFieldList>(); }

  // Write check; an id already listed is not added again.
  void addField(const QeDbObjectId& id);
  // Write check; removes the first entry equal to the id; answers eQeOk.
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

// The host's choice to keep fields in files of versions 17 to 23 (off
// without a database or host).
bool qedbFieldSaveFlag(QeDbDatabase* db);
// Takes the object's entry out of the dictionary that owns it, when it has one.
void qedbRemoveFromOwnerDictionary(QeDbObject* object);

void qedbFieldListInitClasses();
void qedbFieldListUninitClasses();
