#pragma once
// Fixture of the entity base tests: the records fixture (layers, linetypes,
// text styles, registered applications) with a block table holding model
// and paper space, the entity classes, and a plain entity class to test
// the base with.

#include <gtest/gtest.h>

#include <functional>

#include "tests/database/tables/RecordsTestSupport.h"
#include "EntTestEntity.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntity.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"

class EntityTest : public RecordsTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new entity added to the database with the owner (model space when
  // null), left open for write.
  EntTestEntityPtr addEntity(const QeDbObjectId& owner = QeDbObjectId());
  // A new entity with the handle, owned by model space.
  EntTestEntityPtr addEntityWithHandle(std::uint64_t handle);

  QeSmartPtr<QeDbBlockTable> blockTable;
  QeDbObjectId modelSpace;
  QeDbObjectId paperSpace;
  QeDbObjectId blockDef;
  QeDbObjectId layerZero;
  std::vector<QeDbObjectPtr> keep;
};

// Host services that keep warnings.
struct EntWarnings {
  std::vector<QeString> texts;
  std::vector<std::pair<int, QeDbObjectId>> objects;
  // The class of each load warning (its text goes to `texts`).
  std::vector<QeDbWarningLoss> losses;
  // The host's PROXYSHOW.
  std::int32_t proxyShow = 1;
};
EntWarnings& entWarnings();
