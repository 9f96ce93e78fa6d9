#pragma once
// Objects that add-on applications keep in drawings and that the engine
// only reads and writes back: the link-table record of a database
// connection ("OBJECT_PTR"), which has no data of its own, and the VL
// object ("VLO-VL") of a LISP application: a text and a list of reals and
// object ids.

#include <string>
#include <vector>

#include "database/core/QeDbObject.h"

struct QeDbFieldStepList;

class CAseDLPNTableRecord : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(CAseDLPNTableRecord)
public:
  ~CAseDLPNTableRecord() override;
  static QeSmartPtr<CAseDLPNTableRecord> createObject();

protected:
  explicit CAseDLPNTableRecord(QeDbObjectImpl* impl);
};

// A value of the VL object: a real or an object id.
struct QeVLValue {
  bool isId = false;
  double real = 0.0;
  QeDbObjectId id;
};

class QeVLObjectImpl : public QeDbObjectImpl {
public:
  std::string m_text;
  std::vector<QeVLValue> m_values;
};

class QeVLObject : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeVLObject)
public:
  ~QeVLObject() override;
  static QeSmartPtr<QeVLObject> createObject();
  QeVLObjectImpl* vlImpl() const { return static_cast<QeVLObjectImpl*>(impl()); }

  const std::string& text() const;
  const std::vector<QeVLValue>& values() const;

  // Counts and the text length are bounded by the bytes left; a value of
  // another type raises eQeMakeMeProxy.
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  // eQeBadDxfSequence without the marker.
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeVLObject(QeDbObjectImpl* impl);
};

using QeVLObjectPtr = QeSmartPtr<QeVLObject>;

void qedbAppObjectsInitClasses();
void qedbAppObjectsUninitClasses();
