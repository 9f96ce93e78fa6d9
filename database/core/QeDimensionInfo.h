#pragma once
// The block of dimension variables shared by the database and the dimension
// style records. The dimension-style code fills in the variables; the
// database core reads and sets them by group code (the group restore of the
// partial undo).

#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"

class QeResBuf;
class QeDbDatabase;

class QeDimensionInfo {
public:
  QeDimensionInfo() = default;
  virtual ~QeDimensionInfo() = default;

  // The variable of a DXF group code as a result buffer of that code.
  virtual QeSmartPtr<QeResBuf> dimVarByCode(int code) const { throw QeError(eQeNotImplementedYet); }
  // Sets the variable of the buffer's group code.
  virtual void setDimVarByCode(const QeResBuf* value, QeDbDatabase* db) { throw QeError(eQeNotImplementedYet); }
};
