#include "database/QeDbModule.h"

#include "database/QeDbFontHost.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeDbRootClassHook.h"
#include "fonts/QeDbRootModule.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeSiSpatialIndex.h"

#include <iterator>
#include <vector>

#include "database/core/QeApLongTransactionManager.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbCoreModule.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabasePE.h"
#include "database/core/QeDbGraph.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbPlaceholder.h"
#include "database/core/QeDbXrecord.h"
#include "database/dimensions/QeDbDimAssoc.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeSysVarInfo.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/entities/objects/QeDbAppObjects.h"
#include "database/entities/objects/QeDbBreakData.h"
#include "database/entities/objects/QeDbColor.h"
#include "database/entities/objects/QeDbGroup.h"
#include "database/entities/objects/QeDbIndexes.h"
#include "database/entities/objects/QeLyLayerFilters.h"
#include "database/entities/ole/QeDbOleFrame.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/solids/QeModelerGeometry.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/layouts/QeDbHyperlink.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbViewStyles.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewport.h"
#include "database/render/QeDbMaterial.h"
#include "database/render/QeDbBackground.h"
#include "database/render/QeDbGeoData.h"
#include "database/render/QeDbLightList.h"
#include "database/render/QeDbPaths.h"
#include "database/render/QeDbRenderSettings.h"
#include "database/render/QeDbSection.h"
#include "database/render/QeDbSun.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "database/text/QeDbMText.h"
#include "database/text/fields/QeDbDatabaseCollection.h"
#include "database/text/fields/QeFieldEngine.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeUnitsFormatter.h"

namespace {

QeRxModule* g_pModule = nullptr;

// Root-dictionary keys of the module's services and system variables.
constexpr const char16_t* kEditorKey = u"QeEditor";
constexpr const char16_t* kRxEventKey = u"QeRxEvent";
constexpr const char16_t* kFieldEngineKey = u"FieldEngine";
constexpr const char16_t* kLongTransactionKey = u"QeApLongTransactionManager";

// The code classes, group by group, in the order their parents need.
struct Group {
  void (*init)();
  void (*uninit)();
};

const Group kGroups[] = {
    {&qedbCoreInitClasses, &qedbCoreUninitClasses},
    {&qedbServicesInitClasses, &qedbServicesUninitClasses},
    {&qedbTablesInitClasses, &qedbTablesUninitClasses},
    {&qedbRecordsInitClasses, &qedbRecordsUninitClasses},
    {&qedbBlocksInitClasses, &qedbBlocksUninitClasses},
    {&qedbLayoutsInitClasses, &qedbLayoutsUninitClasses},
    {&qedbEntityInitClasses, &qedbEntityUninitClasses},
    {&qedbCurvesInitClasses, &qedbCurvesUninitClasses},
    {&qedbSimpleInitClasses, &qedbSimpleUninitClasses},
    {&qedbOleInitClasses, &qedbOleUninitClasses},
    {&qedbViewportInitClasses, &qedbViewportUninitClasses},
    {&qedbViewStylesInitClasses, &qedbViewStylesUninitClasses},
    {&qedbViewRecordsInitClasses, &qedbViewRecordsUninitClasses},
    {&qedbAdapterProtocolsInitClasses, &qedbAdapterProtocolsUninitClasses},
    // What the graphics layer reads of databases, layers and layouts.
    {&qedbGraphicsPEInitClasses, &qedbGraphicsPEUninitClasses},
    {&qedbHatchInitClasses, &qedbHatchUninitClasses},
    {&qedbBlockReferenceInitClasses, &qedbBlockReferenceUninitClasses},
    {&qedbProxyInitClasses, &qedbProxyUninitClasses},
    {&qedbMTextInitClasses, &qedbMTextUninitClasses},
    {&qedbDimensionsInitClasses, &qedbDimensionsUninitClasses},
    // The watchers go on the dimension, tolerance and leader classes, which
    // exist only from here on.
    {&qedbEvalWatcherAttach, &qedbEvalWatcherDetach},
    {&qeFieldsInitClasses, &qeFieldsUninitClasses},
    {&qedbTableDataInitClasses, &qedbTableDataUninitClasses},
    {&qedbHyperlinkInitClasses, &qedbHyperlinkUninitClasses},
    {&qedbAnnotativeInitClasses, &qedbAnnotativeUninitClasses},
    // The multileader registers before the annotative protocol exists.
    {&qedbMLeaderAttachAnnotativePE, &qedbMLeaderDetachAnnotativePE},
    {&qedbRenderInitClasses, &qedbRenderUninitClasses},
    {&qedbMaterialInitClasses, &qedbMaterialUninitClasses},
    {&qedbRenderSettingsInitClasses, &qedbRenderSettingsUninitClasses},
    {&qedbSunInitClasses, &qedbSunUninitClasses},
    {&qedbBackgroundsInitClasses, &qedbBackgroundsUninitClasses},
    {&qedbGeoDataInitClasses, &qedbGeoDataUninitClasses},
    {&qedbLightListInitClasses, &qedbLightListUninitClasses},
    {&qedbSectionInitClasses, &qedbSectionUninitClasses},
    {&qedbPathsInitClasses, &qedbPathsUninitClasses},
    {&qedbImagesInitClasses, &qedbImagesUninitClasses},
    {&qedbIndexesInitClasses, &qedbIndexesUninitClasses},
    {&qelyLayerFiltersInitClasses, &qelyLayerFiltersUninitClasses},
    {&qedbColorInitClasses, &qedbColorUninitClasses},
    {&qedbGroupInitClasses, &qedbGroupUninitClasses},
    {&qedbGraphInitClasses, &qedbGraphUninitClasses},
    {&qedbDimAssocInitClasses, &qedbDimAssocUninitClasses},
    {&qedbBreakDataInitClasses, &qedbBreakDataUninitClasses},
    {&qedbAppObjectsInitClasses, &qedbAppObjectsUninitClasses},
};

// The first classes of the table, each raising 312 when it is registered
// already; the object model's and the fields' groups leave them alone then.
const Group kEditorEventClasses[] = {
    {&QeRxEvent::rxInit, &QeRxEvent::rxUninit},
    {&QeEditor::rxInit, &QeEditor::rxUninit},
    {&QeRxEventImpl::rxInit, &QeRxEventImpl::rxUninit},
    {&QeEditorImpl::rxInit, &QeEditorImpl::rxUninit},
    {&QeDbDatabaseCollection::rxInit, &QeDbDatabaseCollection::rxUninit},
};

// What the running start-up did, undone in reverse by the shut-down.
struct StartState {
  // The kernel's formatter class, parent of the database's, registered here.
  bool unitsFormatterStarted = false;
  bool fontsStarted = false;
  bool graphicsObtained = false;
  bool spatialIndexObtained = false;
  int editorClassesStarted = 0;
  int groupsStarted = 0;
  std::vector<const QeDbClassInfo*> standIns;   // in registration order
  std::vector<QeRxClass*> builtIns;             // classes marked built-in here
  std::vector<QeString> rootKeys;               // keys stored in the root dictionary
};
StartState& startState() {
  static StartState state;
  return state;
}

void storeRootEntry(const char16_t* key, QeRxObject* value) {
  QeRxDictionary* root = GetRootDictionary();
  if (!root || !value) return;
  root->storeByKey(QeString(key), value);
  startState().rootKeys.emplace_back(key);
}

// A service made through the creation function of its class, which must
// make one of that class (a creation that answers nothing stands in).
QeRxObjectPtr newServiceOf(const char16_t* className) {
  QeRxClass* cls = qedbClassByName(QeString(className));
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr object = cls->newInstance();
  if (object.isNull()) return qedbNewPlaceholderService(cls);
  if (!object->classDescriptor()->inheritsFrom(cls)) throw QeError_NotThatKindOfClass(object->classDescriptor(), cls);
  return object;
}

// The base database, layer and layout extensions are registered by the
// database-root module's start, which runs inside ours; their
// implementations and protocols are ours (qedbGraphicsPEInitClasses).
void installRootClassRegistrars(bool install) {
  struct Pair {
    QeDbRootClass cls;
    QeDbRootClassFn init;
    QeDbRootClassFn uninit;
  } const pairs[] = {
      {QeDbRootClass::kBaseDatabasePE, &QeDbBaseDatabasePE::rxInit, &QeDbBaseDatabasePE::rxUninit},
      {QeDbRootClass::kBaseLayerPE, &QeDbBaseLayerPE::rxInit, &QeDbBaseLayerPE::rxUninit},
      {QeDbRootClass::kBaseLayoutPE, &QeDbBaseLayoutPE::rxInit, &QeDbBaseLayoutPE::rxUninit},
  };
  for (const Pair& pair : pairs)
    qedbSetRootClassRegistrar(pair.cls, install ? pair.init : nullptr, install ? pair.uninit : nullptr);
}

void stopEverything() {
  StartState& state = startState();
  qedbUnregisterSysVarDictionaries();
  if (QeRxDictionary* root = GetRootDictionary())
    for (auto it = state.rootKeys.rbegin(); it != state.rootKeys.rend(); ++it) root->removeByKey(*it);
  state.rootKeys.clear();
  for (QeRxClass* cls : state.builtIns) QeDbDatabase::unregisterBuiltInClass(cls);
  state.builtIns.clear();
  // Children before parents: the reverse of the registration order.
  for (auto it = state.standIns.rbegin(); it != state.standIns.rend(); ++it) qedbUnregisterPlaceholderClass(**it);
  state.standIns.clear();
  for (int i = state.groupsStarted - 1; i >= 0; --i) kGroups[i].uninit();
  state.groupsStarted = 0;
  for (int i = state.editorClassesStarted - 1; i >= 0; --i) kEditorEventClasses[i].uninit();
  state.editorClassesStarted = 0;
  if (state.unitsFormatterStarted) QeUnitsFormatter::rxUninit();
  state.unitsFormatterStarted = false;
  if (state.spatialIndexObtained) qesiReleaseModule();
  state.spatialIndexObtained = false;
  if (state.graphicsObtained) qegiReleaseModule();
  state.graphicsObtained = false;
  if (state.fontsStarted) {
    qedbInstallFontHostProvider(false);
    releaseDbRootModule();
    installRootClassRegistrars(false);
  }
  state.fontsStarted = false;
}

bool forModeler(std::uint32_t flags) { return (flags & QeDbThreadsCounterReactor::kModelerThreadFlags) != 0; }

}  // namespace

void QeDbThreadsCounterReactor::threadsAdded(std::uint32_t count, const std::uint32_t* threadIds,
                                             std::uint32_t flags) {
  if (forModeler(flags)) qedbModelerThreadsAdded(count, threadIds);
}

void QeDbThreadsCounterReactor::threadsRemoved(std::uint32_t count, const std::uint32_t* threadIds,
                                               std::uint32_t flags) {
  if (forModeler(flags)) qedbModelerThreadsRemoved(count, threadIds);
}

void QeDbThreadsCounterReactor::threadNotice(std::uint32_t, std::uint32_t flags) {
  if (forModeler(flags)) qedbModelerThreadStarted();
}

void QeDbThreadsCounterReactor::currentThreadNotice(std::uint32_t, std::uint32_t flags) {
  if (forModeler(flags)) qedbModelerThreadStopped();
}

QeDbThreadsCounterReactor* qedbThreadsCounterReactor() {
  static QeDbThreadsCounterReactor reactor;
  return &reactor;
}

QeRxModule* qedbCurrentDwgModule() { return g_pModule; }

QeRxModule* QeDwgModule::createModule(const QeString& requestedName) {
  return QeRxStaticModule<QeDwgModule>::createModule(requestedName);
}

void QeDwgModule::startModule() {
  StartState& state = startState();
  // Current from here on, for a start that fails as well: its shut-down
  // removes what it did.
  g_pModule = this;
  // The modules the database works over, each held once however often a
  // start runs: the database root (fonts: every drawing's text styles need
  // them), the graphics interfaces every entity draws through, and the
  // spatial index the graphics system and the hidden-line remover query.
  if (!state.fontsStarted) {
    installRootClassRegistrars(true);
    loadDbRootModule();
    state.fontsStarted = true;
    qedbInstallFontHostProvider(true);
  }
  if (!state.graphicsObtained) {
    qegiObtainModule();
    state.graphicsObtained = true;
  }
  if (!state.spatialIndexObtained) {
    qesiObtainModule();
    state.spatialIndexObtained = true;
  }
  // The first classes of the table, the editor events and the database
  // collection: a second start raises 312 at the editor event's.
  for (std::size_t i = 0; i < std::size(kEditorEventClasses); ++i) {
    kEditorEventClasses[i].init();
    state.editorClassesStarted = static_cast<int>(i) + 1;
  }
  std::size_t count = 0;
  const QeDbClassInfo* table = qedbClassTable(&count);
  std::vector<QeRxClass*> rowClass(count, nullptr);
  const auto standIn = [&](std::size_t row) {
    rowClass[row] = qedbRegisterPlaceholderClass(table[row], true);
    state.standIns.push_back(&table[row]);
  };
  standIn(qedbClassRow(u"QeAveModule"));

  // One editor under both names, then the database collection.
  QeRxObjectPtr editor = newServiceOf(u"QeEditorImpl");
  storeRootEntry(kEditorKey, editor.get());
  storeRootEntry(kRxEventKey, editor.get());
  // The collection is filed under its class's name.
  const QeString collectionKey = QeDbDatabaseCollection::desc()->className();
  storeRootEntry(collectionKey.c_str(), newServiceOf(u"QeDbDatabaseCollection").get());

  // The other classes, group by group with the extensions each attaches.
  if (!QeUnitsFormatter::desc()) {
    QeUnitsFormatter::rxInit();
    state.unitsFormatterStarted = true;
  }
  if (QeRxDictionary* classes = RootClassDictionary())
    classes->reserveEntries(classes->entryCount() + static_cast<int32_t>(count));
  for (const Group& group : kGroups) {
    group.init();
    ++state.groupsStarted;
  }
  // Every class of the table that no code registered stands in, with its
  // own values; the file readers' and the host's classes are theirs.
  // Each row's class found once, and most without a look-up by name: the
  // classes registered through their rows.
  for (std::size_t i = 0; i < count; ++i) {
    const QeDbClassInfo& info = table[i];
    if (rowClass[i] || (info.flags & (kQeDbClassFileIo | kQeDbClassHost))) continue;
    if ((rowClass[i] = qedbRowClass(i)) || (rowClass[i] = qedbClassByName(QeStaticString(info.name)))) continue;
    standIn(i);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!table[i].isBuiltIn()) continue;
    QeRxClass* cls = rowClass[i] ? rowClass[i] : qedbClassByName(QeStaticString(table[i].name));
    if (!cls || QeDbDatabase::isBuiltInClass(cls)) continue;
    QeDbDatabase::registerBuiltInClass(cls);
    state.builtIns.push_back(cls);
  }

  // The services of the later classes, in the order they come.
  storeRootEntry(kFieldEngineKey, newServiceOf(u"QeFdFieldEngine").get());
  qedbRegisterSysVarDictionaries();
  storeRootEntry(kLongTransactionKey, qedbNewLongTransactionManager().get());
  GetThreadsCounter().attachReactor(qedbThreadsCounterReactor());
}

void QeDwgModule::stopModule() {
  if (!g_pModule) throw QeError(eQeNotInitializedYet);
  GetThreadsCounter().detachReactor(qedbThreadsCounterReactor());
  // Unlike the start-up's mirror image, extensions and services go before
  // the classes they are attached to or made of.
  stopEverything();
  qedbModelerClearPendingThreads();
  g_pModule = nullptr;
}
