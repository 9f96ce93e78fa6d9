#pragma once
// A plain entity of no class of the engine's, for the tests of the entity
// base and of the blocks that hold entities.

#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntity.h"

class EntTestEntity : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(EntTestEntity)
public:
  static QeSmartPtr<EntTestEntity> createObject() {
    return QeObjectWithImpl<EntTestEntity, QeDbEntityImpl>::createInstance();
  }
  // Counts what the properties chain hands down to the class's body.
  mutable int propertiesListed = 0;
  void listPropertiesImpl() const override { ++propertiesListed; }

protected:
  explicit EntTestEntity(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
};
using EntTestEntityPtr = QeSmartPtr<EntTestEntity>;

// Registers the class once per process.
void entTestEntityInit();
