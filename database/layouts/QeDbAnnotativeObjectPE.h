#pragma once
// Whether an object is annotative, asked and changed through an extension
// attached to the classes that can be. The flag lives in the object's
// "AcadAnnotative" extended data.

#include "kernel/QeRxObject.h"

class QeDbObject;

class QeDbAnnotativeObjectPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotativeObjectPE)
public:
  virtual bool isAnnotative(const QeDbObject* object) const = 0;
  virtual int setAnnotative(QeDbObject* object, bool annotative) const = 0;
  virtual int reservedQuery(const QeDbObject* object, bool& answer) const = 0;
  virtual bool secondAnnotativeFlag(const QeDbObject* object) const = 0;
  virtual int setSecondAnnotativeFlag(QeDbObject* object, bool flag) const = 0;
  virtual int reservedAction(QeDbObject* object) const = 0;
};

class QeDbPaperOrientationPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbPaperOrientationPE)
};

// Writes the annotative flag into the object's extended data, keeping what
// already matches the layout (object open for write).
void qedbWriteAnnotativeXData(QeDbObject* object, bool annotative);
// The flag of the extended data (element 5 equal to 1), read from the
// "AcadAnnotativeDecomposition" data when there is no "AcadAnnotative" data;
// eQeInvalidResBuf when element 5 holds no 16-bit number.
bool qedbHasAnnotativeXData(const QeDbObject* object);
// The same flag, a flag that holds no number answering no.
bool qedbSaysAnnotative(const QeDbObject* object);

void qedbAnnotativeInitClasses();
// The annotative extensions on the classes that exist.
void qedbAnnotativeAttach();
void qedbAnnotativeUninitClasses();
