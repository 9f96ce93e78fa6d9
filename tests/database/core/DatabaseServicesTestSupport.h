#pragma once
// Fixture of the database-services tests: a database with a root
// dictionary, a layer table and the text and dimension style tables, all
// closed, and the service classes registered.

#include <gtest/gtest.h>

#include <functional>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbXrecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"

class DbServicesTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Error code of a call; 0 when it does not raise.
  static int errorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const QeError& e) {
      return e.code();
    }
    return 0;
  }
  // A new xrecord added to the database under the root dictionary (open
  // for write as created).
  QeDbXrecordPtr addXrecord(const char16_t* key);
  QeDbObjectPtr open(const QeDbObjectId& id, int mode = QeDb::kForRead) { return id.openObjectOrThrow(mode); }

  QeDbDatabasePtr db;
  QeDbObjectId rootId, layersId, textStylesId, dimStylesId;
};

// A result-buffer chain built element by element.
class ChainBuilder {
public:
  ChainBuilder& add(QeResBufPtr rb) {
    if (tail)
      tail->setNext(rb.get());
    else
      head = rb;
    tail = rb;
    return *this;
  }
  QeResBufPtr head, tail;
};
