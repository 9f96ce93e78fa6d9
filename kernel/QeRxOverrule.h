#pragma once
// The common base of the overrule kinds (object, properties, grip, snap,
// transform, sub-entity, highlight, visibility, geometry and the drawable
// overrule). The run-time registers it at start-up, before any module whose
// classes derive from it.

#include "kernel/QeRxObject.h"

class QeRxOverrule : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxOverrule);

public:
  ~QeRxOverrule() override = default;

protected:
  QeRxOverrule() = default;
};

using QeRxOverrulePtr = QeSmartPtr<QeRxOverrule>;
