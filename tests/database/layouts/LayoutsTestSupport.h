#pragma once
// Fixture of the layout tests: the blocks fixture with model and paper space
// records, the layout classes, header variables kept in a map and a host
// whose layout manager collects notifications.

#include <map>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestHost.h"
#include "tests/database/tables/BlockTestSupport.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbPlotSettingsValidator.h"

// Starts the view protocols when none run and ends them again when it goes:
// they attach to the classes there are when they start, so left running they
// would miss the classes a later test starts.
class OwnAdapterProtocols {
public:
  OwnAdapterProtocols() : own_(!QeAbstractViewPE::desc()) {
    if (own_) qedbAdapterProtocolsInitClasses();
  }
  ~OwnAdapterProtocols() {
    if (own_) qedbAdapterProtocolsUninitClasses();
  }
  OwnAdapterProtocols(const OwnAdapterProtocols&) = delete;
  OwnAdapterProtocols& operator=(const OwnAdapterProtocols&) = delete;

private:
  bool own_;
};

// Every notification as one line: "name:arg,arg".
class LayoutsTrace : public QeDbLayoutManagerReactor {
public:
  std::vector<std::string> lines;
  QeDbLayoutManager* manager = nullptr;
  bool removeSelfOnCreate = false;
  void add(const char* what, const QeString& a, const QeString& b = QeString()) {
    std::string line = std::string(what) + ":" + a.toUtf8();
    if (!b.isEmpty()) line += "," + b.toUtf8();
    lines.push_back(line);
  }
  void onLayoutCreated(const QeString& name, const QeDbObjectId&) override {
    add("created", name);
    if (removeSelfOnCreate && manager) manager->removeReactor(this);
  }
  void onLayoutRemoving(const QeString& name, const QeDbObjectId&) override { add("removing", name); }
  void onLayoutRemoved(const QeString& name, const QeDbObjectId&) override { add("removed", name); }
  void onLayoutRemoveAborted(const QeString& name, const QeDbObjectId&) override { add("removeAborted", name); }
  void onLayoutRenaming(const QeString& o, const QeString& n, const QeDbObjectId&) override { add("renaming", o, n); }
  void onLayoutRenamed(const QeString& o, const QeString& n, const QeDbObjectId&) override { add("renamed", o, n); }
  void onLayoutRenameAborted(const QeString& o, const QeString& n, const QeDbObjectId&) override {
    add("renameAborted", o, n);
  }
  void onLayoutSwitched(const QeString& name, const QeDbObjectId&) override { add("switched", name); }
  void onLayoutDeactivating(const QeString& name, const QeDbObjectId&) override { add("deactivating", name); }
};

class LayoutsHost : public CoreTestHost {
public:
  QeDbLayoutManagerPtr manager = qedbNewLayoutManager();
  QeDbPlotSettingsValidatorPtr validator = qedbNewPlotSettingsValidator();
  // The texts of warningText.
  std::vector<QeString> warnings;
  void warningText(const QeString& text) override { warnings.push_back(text); }
  // A host whose texts take no arguments (the raw message text).
  bool rawMessages = false;
  QeString formatMessageV(int code, va_list args) override;
  QeDbPlotSettingsValidator* plotValidator() override { return validator.get(); }
  QeDbLayoutManager* layoutController() override { return manager.get(); }
};

// Header variables of the tests.

class LayoutsTest : public BlocksTest {
protected:
  void SetUp() override;
  void TearDown() override;

  QeDbLayoutPtr openLayout(const QeDbObjectId& id, int mode = QeDb::kForRead) {
    return QeDbLayout::cast(id.openObjectOrThrow(mode).get());
  }
  // A layout named and bound to a new "*Paper_Space" record through the
  // dictionary (as a loader leaves it, no notifications).
  QeDbObjectId addPaperLayout(const char16_t* name, int tabOrder);
  QeSmartPtr<QeDbDictionary> layoutDictionary(int mode = QeDb::kForRead) {
    return QeDbDictionary::cast(db->layoutDictionaryId(true).openObjectOrThrow(mode).get());
  }
  std::vector<QeString> keysInStorageOrder();

  QeStaticRxObject<LayoutsHost> host;
  QeSmartPtr<LayoutsTrace> trace;
  QeDbObjectId modelSpace;
  QeDbObjectId paperSpace;
};

// Protocols that a class registered again since they were attached has
// lost are ended, so that OwnAdapterProtocols attaches them afresh.
void ensureViewProtocols();
