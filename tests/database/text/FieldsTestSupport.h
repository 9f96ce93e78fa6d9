#pragma once
// Fixture of the field tests: the object-model database with the field
// classes, a field engine, the evaluator module and the system variables;
// filers over memory that keep byte chunks too; time zone and locale pinned.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include <unicode/locid.h>

#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeSysVarInfo.h"
#include "database/text/evaluators/QeFieldEvaluators.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldEngine.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"
#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/ObjectModelTestSupport.h"

// A DWG filer over memory of a chosen type (0 file, 1 copy).
class FieldDwgFiler : public MemoryDwgFiler {
public:
  int type = 1;
  int filerType() const override { return type; }
};

// A DXF filer over memory that keeps binary chunks beside the groups.
class FieldDxfFiler : public MemoryDxfFiler {
public:
  std::map<std::size_t, QeBinaryData> chunks;
  void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) override {
    chunks[groups.size()] = QeBinaryData(bytes, count);
    add(code, std::int64_t{0});
  }
  QeBinaryData rdBinaryChunk() override { return chunks[pos - 1]; }
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const DxfGroup& g : groups) out.push_back(g.code);
    return out;
  }
};

// Sets TZ for the test's lifetime.
class ZoneScope {
public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old) m_old = old;
    m_had = old != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (m_had) setenv("TZ", m_old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  std::string m_old;
  bool m_had = false;
};

class FieldTest : public ObjModelTest {
protected:
  void SetUp() override {
    ObjModelTest::SetUp();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    if (!QeDbSummaryInfoImpl::desc()) {
      QeDbDatabaseSummaryInfo::rxInit();
      QeDbSummaryInfoImpl::rxInit();
      startedSummary = true;
    }
    if (!QeDbField::desc()) {
      qeFieldsInitClasses();
      startedClasses = true;
    }
    QeRxDictionary* rootDictionary = GetRootDictionary();
    if (!rootDictionary->containsKey(QeString(u"FieldEngine"))) {
      QeRxObjectPtr engine = QeFdFieldEngine::desc()->newInstance();
      rootDictionary->storeByKey(QeString(u"FieldEngine"), engine.get());
      storedEngine = true;
    }
    if (!qedbSysVarDictionary()) {
      qedbRegisterSysVarDictionaries();
      registeredSysVars = true;
    }
    module = ExFieldEvaluatorModuleEntry(QeString(u"ExFieldEvaluator"));
    module->startModule();
  }
  void TearDown() override {
    module->stopModule();
    module->destroyModule();
    ObjModelTest::TearDown();
    if (registeredSysVars) qedbUnregisterSysVarDictionaries();
    if (storedEngine) GetRootDictionary()->removeByKey(QeString(u"FieldEngine"));
    if (startedClasses) qeFieldsUninitClasses();
    if (startedSummary) {
      QeDbSummaryInfoImpl::rxUninit();
      QeDbDatabaseSummaryInfo::rxUninit();
    }
  }

  // A field in the database, open for write.
  QeDbFieldPtr addField(const QeString& code = QeString(), int flags = 0) {
    QeDbFieldPtr field = QeDbField::createObject();
    db->addObject(field.get());
    if (!code.isEmpty()) field->setFieldCode(code, flags);
    return field;
  }

  UErrorCode status = U_ZERO_ERROR;
  QeRxModule* module = nullptr;
  bool startedClasses = false;
  bool startedSummary = false;
  bool storedEngine = false;
  bool registeredSysVars = false;
};
