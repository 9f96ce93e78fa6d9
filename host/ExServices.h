#pragma once

// One object of static lifetime that is both the system services and the
// host application services of the program. Neither part is counted: the
// object lives as long as the program.

#include "host/ExHostAppServices.h"
#include "host/ExSystemServices.h"

class ExServices : public ExSystemServices, public ExHostAppServices
{
public:
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  // The engine sees the host part as the root object.
  QeRxClass* classDescriptor() const override { return ExHostAppServices::classDescriptor(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override
  {
    return ExHostAppServices::queryProtocol(pClass);
  }
  QeRxObject* requireProtocol(const QeRxClass* pClass) const override
  {
    return ExHostAppServices::requireProtocol(pClass);
  }
  QeRxObjectPtr duplicate() const override { return ExHostAppServices::duplicate(); }
  void assignFrom(const QeRxObject* pOther) override { ExHostAppServices::assignFrom(pOther); }
  int compare(const QeRxObject* pOther) const override { return ExHostAppServices::compare(pOther); }
  bool isSameObject(const QeRxObject* pOther) const override { return ExHostAppServices::isSameObject(pOther); }
};
