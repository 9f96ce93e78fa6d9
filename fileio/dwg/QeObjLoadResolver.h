#pragma once

// What the object map leaves in the stub of every object it lists: asked
// for the database-object protocol, it reads the object through the
// database's current reader and answers it.

#include "kernel/QeRxObject.h"

#include <cstdint>

class QeDbStub;

class QeObjLoadResolver : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeObjLoadResolver);

public:
  static QeSmartPtr<QeObjLoadResolver> create(QeDbStub* stub, int64_t offset);

  QeDbStub* stub() const { return m_stub; }
  int64_t offset() const { return m_offset; }

  // Reads the object (answered with a reference added); null without a
  // current reader.
  QeRxObject* loadThroughController() const;

protected:
  QeObjLoadResolver(QeDbStub* stub, int64_t offset) : m_stub(stub), m_offset(offset) {}

  template <class T, class I>
  friend class QeRxObjectImpl;

  QeDbStub* m_stub;
  int64_t m_offset;
};
