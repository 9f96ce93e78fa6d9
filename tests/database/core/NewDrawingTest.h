#pragma once

// A fixture holding a new drawing with its standard tables and objects, the
// classes of tables, records, blocks and layouts registered.

#include <gtest/gtest.h>

#include "database/core/QeDbDatabase.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"

class NewDrawingTest : public ::testing::Test {
protected:
  void SetUp() override {
    drawingTestRegisterClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(0);
  }
  void TearDown() override {
    db.release();
    // Other fixtures expect the tables' plain creation functions.
    qedbTablesInstallCreationFunctions();
  }

  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
};
