/*
 * Starts and stops the drawing-database module. A start loads the font, graphics and spatial-index
 * modules, lets the code groups note their classes, then registers the class table range by range,
 * attaching protocol extensions and storing services in the root dictionary between the ranges.
 * StartState records what has been done as it happens, so a stop can undo a start that broke off
 * part way. A completed start is first taken down by stopStepByStep, which removes classes from
 * the class dictionary in a fixed order and holds their descriptors; stopEverything then runs the
 * code's own removals from the recorded state. The module pointer is set before the first step and
 * cleared after the last removal.
 */
#include "database/QeDbModule.h"

#include "database/QeDbFontHost.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeDbRootClassHook.h"
#include "fonts/QeDbRootModule.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeSiSpatialIndex.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <iterator>
#include <vector>

#include "database/core/QeApLongTransactionManager.h"
#include "database/core/QeDbClassOrder.h"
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
#include "database/entities/QeDbEntityWithGrDataPE.h"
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
#include "database/entities/proxies/QeDbProxyExt.h"
#include "database/entities/solids/QeModelerGeometry.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/layouts/QeDbHyperlink.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbObjectContextPE.h"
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
#include "kernel/QeRxModuleCount.h"
#include "kernel/QeUnitsFormatter.h"

namespace {

// Set at the top of startModule and cleared at the end of stopModule. It is therefore not null
// during a start and after one that failed, and stopModule relies on this to tell whether there is
// anything to undo.
QeRxModule* g_pModule = nullptr;

// Root-dictionary keys of the module's services and system variables.
constexpr const char16_t* kEditorKey = u"QeEditor";
// Filed with the same editor object as kEditorKey; both entries are stored together and both are
// removed just before kStopStep27.
constexpr const char16_t* kRxEventKey = u"QeRxEvent";
constexpr const char16_t* kFieldEngineKey = u"FieldEngine";
constexpr const char16_t* kLongTransactionKey = u"QeApLongTransactionManager";

// The code groups, each noting its classes (and attaching nothing yet)
// while the start gathers them; their removers undo them in reverse.
struct Group {
  // Neither function reports a result, so a group can signal failure only by throwing. An init
  // that throws is not counted in groupsStarted, and its uninit is not called by the stop.
  void (*init)();
  void (*uninit)();
};

// The order here is the order in which the groups run, and backwards the order in which they are
// undone. It does not decide the order of the classes in the class dictionary: classes noted here
// are registered later by row. A group that needs another group's classes has to stand after it,
// as the remarks between the entries show.
const Group kGroups[] = {
    {&qedbCoreInitClasses, &qedbCoreUninitClasses},
    {&qedbServicesInitClasses, &qedbServicesUninitClasses},
    {&qedbTablesInitClasses, &qedbTablesUninitClasses},
    {&qedbRecordsInitClasses, &qedbRecordsUninitClasses},
    {&qedbBlocksInitClasses, &qedbBlocksUninitClasses},
    {&qedbLayoutsRegisterClasses, &qedbLayoutsUninitClasses},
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

// The first classes of the table, each raising eQeExtendedError when it is
// registered already; the object model's and the fields' groups leave them
// alone then.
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
  // Covers three things at once: the root-class registrars, the database-root module and the font
  // host provider. It becomes true once the root module is loaded, so a failure in installing the
  // provider still leads to the release of the root module.
  bool fontsStarted = false;
  bool graphicsObtained = false;
  bool spatialIndexObtained = false;
  // How many leading entries of kEditorEventClasses have been initialized, which is also the index
  // of the first one that has not. With 2 stored, the stop undoes index 1 and then index 0.
  int editorClassesStarted = 0;
  // Same scheme for kGroups: raised after an init returns, walked down from groupsStarted - 1 by
  // stopEverything.
  int groupsStarted = 0;
  // Set once the start has run to its end: only such a start is stopped
  // step by step.
  bool completed = false;
  // The pointers refer to entries of the static table kQeDbClassRows, so they stay valid from the
  // start to the stop without copies of the rows.
  std::vector<const QeDbClassInfo*> standIns;   // in registration order
  // Holds just the classes that markBuiltIn itself marked. One that was built-in already is left
  // out and so keeps its mark after the stop.
  std::vector<QeRxClass*> builtIns;             // classes marked built-in here
  std::vector<QeString> rootKeys;               // keys stored in the root dictionary
};
// One state for the whole process, created on first use. Start and stop share it through this
// function, and stopEverything resets each part after undoing it, so that a later start begins
// from empty lists and zero counts.
StartState& startState() {
  static StartState state;
  return state;
}

// Files a service and remembers its key for stopEverything. With no root dictionary or a null
// value it does nothing, and no key is recorded. The key is noted after storeByKey has returned,
// so a store that throws leaves no key to remove.
void storeRootEntry(const char16_t* key, QeRxObject* value) {
  QeRxDictionary* root = GetRootDictionary();
  if (!root || !value) return;
  root->storeByKey(QeString(key), value);
  startState().rootKeys.emplace_back(key);
}

// A service made through the creation function of its class, which must
// make one of that class; a creation that answers nothing leaves its entry
// out of the root dictionary.
QeRxObjectPtr newServiceOf(const char16_t* className) {
  // The lookup is by name, so the class must have been registered by an earlier step of the start.
  // Calling this before the rows of its class have been registered ends in eQeNotInitializedYet.
  QeRxClass* cls = qedbClassByName(QeString(className));
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr object = cls->newInstance();
  // A null object is handed back before the class check, which would dereference it.
  // storeRootEntry then ignores the null, so the start goes on without that service.
  if (object.isNull()) return object;
  // The creation function can yield an object of a derived class, which passes here; one of an
  // unrelated class is rejected before it can be filed under the service's key.
  if (!object->classDescriptor()->inheritsFrom(cls)) throw QeError_NotThatKindOfClass(object->classDescriptor(), cls);
  return object;
}

// The base database, layer and layout extensions are registered by the
// database-root module's start, which runs inside ours; their
// implementations and protocols are ours (qedbGraphicsPEInitClasses).
void installRootClassRegistrars(bool install) {
  // Each pair joins a root class's slot with the functions that register and unregister it. The
  // table is local because it is needed just to set the slots or to clear them.
  struct Pair {
    QeDbRootClass cls;
    QeDbRootClassFn init;
    QeDbRootClassFn uninit;
  } const pairs[] = {
      {QeDbRootClass::kBaseDatabasePE, &QeDbBaseDatabasePE::rxInit, &QeDbBaseDatabasePE::rxUninit},
      {QeDbRootClass::kBaseLayerPE, &QeDbBaseLayerPE::rxInit, &QeDbBaseLayerPE::rxUninit},
      {QeDbRootClass::kBaseLayoutPE, &QeDbBaseLayoutPE::rxInit, &QeDbBaseLayoutPE::rxUninit},
  };
  // With install false both functions become null, which empties the slot. Installing has to come
  // before loadDbRootModule, whose start uses the registrars, and clearing comes after
  // releaseDbRootModule for the same reason in reverse.
  for (const Pair& pair : pairs)
    qedbSetRootClassRegistrar(pair.cls, install ? pair.init : nullptr, install ? pair.uninit : nullptr);
}

// Undoes whatever StartState records, and serves both a completed start and one that broke off.
// Every list, count and flag is reset after use, so running it again finds nothing recorded. After
// a completed start the classes have already left the class dictionary through stopStepByStep, and
// the calls here are the code's own removals.
void stopEverything() {
  StartState& state = startState();
  // Called without looking at the state. After a completed start stopStepByStep has made this call
  // already, and after an early failure the dictionaries may never have been registered, so the
  // function has to accept both cases.
  qedbUnregisterSysVarDictionaries();
  // Entries leave in the reverse of the order they were stored. Keys that stopStepByStep has
  // removed by then are still in the list and are asked for a second time.
  if (QeRxDictionary* root = GetRootDictionary())
    for (auto it = state.rootKeys.rbegin(); it != state.rootKeys.rend(); ++it) root->removeByKey(*it);
  state.rootKeys.clear();
  // The built-in marks go while the class descriptors are still registered by their code; the
  // group removals that follow may drop those descriptors.
  for (QeRxClass* cls : state.builtIns) QeDbDatabase::unregisterBuiltInClass(cls);
  state.builtIns.clear();
  // Children before parents: the reverse of the registration order.
  for (auto it = state.standIns.rbegin(); it != state.standIns.rend(); ++it) qedbUnregisterPlaceholderClass(**it);
  state.standIns.clear();
  // Runs down from the last group that finished. If the init at index 5 threw, groupsStarted is 5
  // and the uninits of 4, 3, 2, 1 and 0 run, leaving the failed group out.
  for (int i = state.groupsStarted - 1; i >= 0; --i) kGroups[i].uninit();
  state.groupsStarted = 0;
  // Sits between the groups and the editor classes, mirroring the start, where the editor event
  // classes come first and the groups' rows are registered after them.
  qedbRemoveMadeRowClasses();
  for (int i = state.editorClassesStarted - 1; i >= 0; --i) kEditorEventClasses[i].uninit();
  state.editorClassesStarted = 0;
  // What a start that stopped part way noted and never made.
  qedbForgetNotedRowClasses();
  // Guarded by the flag because the formatter class may have been registered before this module
  // started. In that case startModule did not register it, and it must stay for whoever did.
  if (state.unitsFormatterStarted) QeUnitsFormatter::rxUninit();
  state.unitsFormatterStarted = false;
  if (state.spatialIndexObtained) qesiReleaseModule();
  state.spatialIndexObtained = false;
  if (state.graphicsObtained) qegiReleaseModule();
  state.graphicsObtained = false;
  // Reverses the three steps of the start: provider, root module, registrars. The registrars go
  // last so that the root module can still use the uninit functions while it is being released.
  if (state.fontsStarted) {
    qedbInstallFontHostProvider(false);
    releaseDbRootModule();
    installRootClassRegistrars(false);
  }
  state.fontsStarted = false;
}

// The rows each step registers, from one name to another; together the
// whole table, in its order.
struct RowRange {
  // Both ends are inclusive, so a range of one row has first equal to last, as the one for
  // QeDbProxyExt has. Loops over a range must run to row <= last.
  std::size_t first;
  std::size_t last;
};
// startModule picks these ranges by index, 0 to 16, and does different work after each one.
// Inserting or splitting a range shifts the indexes there. The assertion below checks the coverage
// of the table, not that the indexes in startModule still match their work.
constexpr RowRange kStepRows[] = {
    {qedbClassRow(u"QeRxEvent"), qedbClassRow(u"QeAveModule")},
    {qedbClassRow(u"AcDbObject"), qedbClassRow(u"AcDbIdBuffer")},
    {qedbClassRow(u"AcDbIdBuffer") + 1, qedbClassRow(u"QeDbDxfBase") - 1},
    {qedbClassRow(u"QeDbDxfBase"), qedbClassRow(u"QeDbDataCell")},
    {qedbClassRow(u"AcDbProxyObject"), qedbClassRow(u"AcDbProxyEntity")},
    {qedbClassRow(u"QeDbProxyExt"), qedbClassRow(u"QeDbProxyExt")},
    {qedbClassRow(u"QeDbEntityWithGrDataPE"), qedbClassRow(u"QeDbEntityWithGrDataPE")},
    {qedbClassRow(u"QeDbEntityHyperlinkPE"), qedbClassRow(u"QeDbEntityHyperlinkPE")},
    {qedbClassRow(u"QeDbObjectOverrule"), qedbClassRow(u"QeDbEvalWatcherPE")},
    {qedbClassRow(u"QeDbHatchPE"), qedbClassRow(u"QeEdStringTracker")},
    {qedbClassRow(u"QeDbSelectionFilter"), qedbClassRow(u"AcDbMPolygon")},
    {qedbClassRow(u"QeDbLayoutPaperPE"), qedbClassRow(u"QeDbPaperOrientationPE")},
    {qedbClassRow(u"QeDbObjectContextInterface"), qedbClassRow(u"QeDbObjectContextRaDimLrgPE")},
    {qedbClassRow(u"QeApLongTransactionManager"), qedbClassRow(u"QeApLongTransactionManager")},
    {qedbClassRow(u"AcDbBreakData"), qedbClassRow(u"vlo_VL")},
    {qedbClassRow(u"QeDbMatchProperties"), qedbClassRow(u"QeDbMatchProperties")},
    {qedbClassRow(u"QeDbSplinePE"), qedbClassRow(u"AcDbSectionViewStyle")},
};
// Walks the ranges and demands that each begins right where the previous one ended. For a table of
// 5 rows and the ranges 0-1, 2-2 and 3-4, next becomes 2, 3 and 5, which equals the table size.
// With 0-1 followed by 3-4 the check fails, because 3 is not 2.
constexpr bool stepsCoverTheTable() {
  std::size_t next = 0;
  for (const RowRange& range : kStepRows) {
    // The first test catches gaps, overlaps and ranges out of order; the second catches a range
    // whose end name stands before its start name in the table.
    if (range.first != next || range.last < range.first) return false;
    next = range.last + 1;
  }
  // Catches rows added to the end of the table after the last range: next then stays below the
  // table size and the build stops.
  return next == std::size(kQeDbClassRows);
}
static_assert(stepsCoverTheTable(), "the steps register every row once, in the table's order");

// A row's class: its code's noted registration, a class its code registered
// by name, or a stand-in with the row's values; the file readers' and the
// host's classes are theirs.
QeRxClass* registerRow(std::size_t row) {
  // The table is indexed directly below, so a row past its end has to be refused first.
  if (row >= std::size(kQeDbClassRows)) throw QeError(eQeInvalidIndex);
  const QeDbClassInfo& info = kQeDbClassRows[row];
  QeRxClass* cls = nullptr;
  // A noted row is registered whatever its flags say, since the code that noted it supplies the
  // registration. The file and host flags matter just for rows that nobody noted.
  if (qedbRowClassNoted(row)) {
    cls = qedbRegisterNotedRowClass(row);
  } else if (!(info.flags & (kQeDbClassFileIo | kQeDbClassHost))) {
    cls = qedbRowClass(row);
    if (!cls) cls = qedbClassByName(QeStaticString(info.name));
    if (!cls) {
      cls = qedbRegisterPlaceholderClass(info, true);
      startState().standIns.push_back(&info);
    }
  }
  return cls;
}

// Registers the rows one after another and calls afterRow straight after each, before the next row
// exists. The callback must accept a null class, which registerRow returns for unnoted rows of the
// file readers and the host.
template <typename AfterRow>
void registerRows(const RowRange& range, AfterRow afterRow) {
  for (std::size_t row = range.first; row <= range.last; ++row) {
    QeRxClass* cls = registerRow(row);
    afterRow(row, cls);
  }
}
// For the ranges that need nothing done between rows: the callback is empty.
void registerRows(const RowRange& range) {
  registerRows(range, [](std::size_t, QeRxClass*) {});
}

// Used as the callback of registerRows, so it sees every row of its range and filters them here.
// The null test comes first because such rows have no class to mark. Classes that are built-in
// already are passed over, which keeps them out of the list the stop unmarks.
void markBuiltIn(std::size_t row, QeRxClass* cls) {
  if (!cls || !kQeDbClassRows[row].isBuiltIn() || QeDbDatabase::isBuiltInClass(cls)) return;
  QeDbDatabase::registerBuiltInClass(cls);
  startState().builtIns.push_back(cls);
}

// The stop's removals from the class dictionary, by row, in their order.
// The file readers' and the host's classes are theirs to remove.
constexpr std::size_t kStopStep2[] = {
    qedbClassRow(u"AcDbSectionViewStyle"), qedbClassRow(u"AcDbDetailViewStyle"),
    qedbClassRow(u"AcDbModelDocViewStyle"), qedbClassRow(u"QeDs::FileController"), qedbClassRow(u"QeDs::Schema"),
    qedbClassRow(u"QeDs::Record"), qedbClassRow(u"QeDs::Object"), qedbClassRow(u"QeDbLayerStateManager"),
    qedbClassRow(u"QeDbLayerStateManagerReactor"), qedbClassRow(u"QeBagFiler"),
    qedbClassRow(u"QeDbHyperlinkCollection"),
};
// Taken out before any protocol is detached. As in the other step arrays, a listed class that is
// not registered when its turn comes ends the stop with eQeNotInitializedYet, unless its row
// carries a file or host flag. The numbers skipped in the array names are steps written out in
// stopStepByStep.
constexpr std::size_t kStopStep4[] = {
    qedbClassRow(u"vlo_VL"), qedbClassRow(u"AcDbImpBlockRefPathObjectId"), qedbClassRow(u"AcDbImpCompoundObjectId"),
    qedbClassRow(u"QeDbCompoundObjectId"), qedbClassRow(u"AcDbBreakData"), qedbClassRow(u"AcDbBreakPointRef"),
};
// The object-context protocols. QeDbObjectContextInterface stands last here, and it has to be
// detached from its host classes before this array is processed, since detach needs it to be
// registered.
constexpr std::size_t kStopStep7[] = {
    qedbClassRow(u"QeDbObjectContextAttributePE"), qedbClassRow(u"QeDbObjectContextTextPE"),
    qedbClassRow(u"QeDbObjectContextLeaderPE"), qedbClassRow(u"QeDbObjectContextMLeaderPE"),
    qedbClassRow(u"QeDbObjectContextFcfPE"), qedbClassRow(u"QeDbObjectContextMTextPE"),
    qedbClassRow(u"QeDbObjectContextBlkRefPE"), qedbClassRow(u"QeDbObjectContextDmDimPE"),
    qedbClassRow(u"QeDbObjectContextOrdDimPE"), qedbClassRow(u"QeDbObjectContextRaDimPE"),
    qedbClassRow(u"QeDbObjectContextAngDimPE"), qedbClassRow(u"QeDbObjectContextDimPE"),
    qedbClassRow(u"QeDbObjectContextAlDimPE"), qedbClassRow(u"QeDbObjectContextRaDimLrgPE"),
    qedbClassRow(u"QeDbObjectContextHatchPE"), qedbClassRow(u"QeDbObjectContextDefaultPE"),
    qedbClassRow(u"QeDbObjectContextPE"), qedbClassRow(u"QeDbObjectContextInterface"),
};
// Annotation scales and context data. QeDbAnnotativeObjectPE is among them, so its detach from the
// text, hatch, dimension and other host classes runs just before.
constexpr std::size_t kStopStep9[] = {
    qedbClassRow(u"QeDbPaperOrientationPE"), qedbClassRow(u"QeDbAnnotativeObjectPE"),
    qedbClassRow(u"QeDbAnnotationScaleCollection"), qedbClassRow(u"QeDbAnnotationScaleCollectionIterator"),
    qedbClassRow(u"QeDbAnnotationScaleViewCollection"), qedbClassRow(u"QeDbAnnotationScaleViewCollectionIterator"),
    qedbClassRow(u"QeDbObjectContextManager"), qedbClassRow(u"QeDbObjectContextCollection"),
    qedbClassRow(u"QeDbObjectContextCollectionIterator"), qedbClassRow(u"AcDbMTextObjectContextData"),
    qedbClassRow(u"AcDbBlkRefObjectContextData"), qedbClassRow(u"AcDbDimensionObjectContextData"),
    qedbClassRow(u"AcDbAlignedDimensionObjectContextData"), qedbClassRow(u"AcDbAngularDimensionObjectContextData"),
    qedbClassRow(u"AcDbDiametricDimensionObjectContextData"), qedbClassRow(u"AcDbOrdinateDimensionObjectContextData"),
    qedbClassRow(u"AcDbRadialDimensionObjectContextData"), qedbClassRow(u"AcDbRadialDimensionLargeObjectContextData"),
    qedbClassRow(u"AcDbFcfObjectContextData"), qedbClassRow(u"AcDbHatchScaleContextData"),
    qedbClassRow(u"AcDbHatchViewContextData"), qedbClassRow(u"AcDbLeaderObjectContextData"),
    qedbClassRow(u"AcDbMLeaderObjectContextData"), qedbClassRow(u"AcDbTextObjectContextData"),
    qedbClassRow(u"AcDbMTextAttributeObjectContextData"), qedbClassRow(u"AcDbAnnotScaleObjectContextData"),
    qedbClassRow(u"QeDbObjectContextData"), qedbClassRow(u"QeDbAnnotationScale"),
    qedbClassRow(u"QeDbAnnotationScaleView"), qedbClassRow(u"QeDbObjectContext"), qedbClassRow(u"AcDbScale"),
    qedbClassRow(u"QeDbLayoutPaperPE"),
};
// Follows the removal of the field engine's root entry, so the engine is no longer filed when
// QeFdFieldEngine and the other field classes leave.
constexpr std::size_t kStopStep12[] = {
    qedbClassRow(u"AcDbMPolygon"), qedbClassRow(u"QeDbLayoutManager"), qedbClassRow(u"QeDbParametrizedSFilter"),
    qedbClassRow(u"QeDbSelectionFilter"), qedbClassRow(u"QeDbVisualSelection"), qedbClassRow(u"QeDbSelectionMethod"),
    qedbClassRow(u"QeEdIntegerTracker"), qedbClassRow(u"QeEdRealTracker"), qedbClassRow(u"QeEdStringTracker"),
    qedbClassRow(u"QeEdPointDefTracker"), qedbClassRow(u"QeEdColorTracker"), qedbClassRow(u"QeEdSSetTracker"),
    qedbClassRow(u"QeSSetTracker"), qedbClassRow(u"QeEdInputTracker"), qedbClassRow(u"QeEdPointTracker"),
    qedbClassRow(u"AcDbMLeaderStyle"), qedbClassRow(u"AcDbMLeader"), qedbClassRow(u"AcDbSkyBackground"),
    qedbClassRow(u"AcDbGroundPlaneBackground"), qedbClassRow(u"AcDbImageBackground"),
    qedbClassRow(u"AcDbGradientBackground"), qedbClassRow(u"AcDbSolidBackground"), qedbClassRow(u"AcDbBackground"),
    qedbClassRow(u"AcDbRenderEntry"), qedbClassRow(u"AcDbRenderGlobal"), qedbClassRow(u"AcDbRenderEnvironment"),
    qedbClassRow(u"AcDbMentalRayRenderSettings"), qedbClassRow(u"AcDbRenderSettings"),
    qedbClassRow(u"QeFdFieldEvaluator"), qedbClassRow(u"QeFdFieldEvaluatorLoader"), qedbClassRow(u"QeFdFieldReactor"),
    qedbClassRow(u"QeFdFieldEngine"), qedbClassRow(u"QeFdFieldResult"), qedbClassRow(u"QeDbEntityIntersectionPE"),
    qedbClassRow(u"QeDbGripOverrule"), qedbClassRow(u"QeDbPropertiesOverrule"), qedbClassRow(u"QeDbOsnapOverrule"),
    qedbClassRow(u"QeDbTransformOverrule"), qedbClassRow(u"QeDbSubentityOverrule"),
    qedbClassRow(u"QeDbVisibilityOverrule"), qedbClassRow(u"QeDbHighlightOverrule"),
    qedbClassRow(u"QeDbGeometryOverrule"), qedbClassRow(u"QeDbObjectOverrule"), qedbClassRow(u"QeDbDgnLSPE"),
    qedbClassRow(u"QeDbCurvePE"), qedbClassRow(u"QeDbHatchPE"),
};
constexpr std::size_t kStopStep14[] = {
    qedbClassRow(u"QeDbEvalWatcherPE"), qedbClassRow(u"QeDbGripPointsPE"),
};
constexpr std::size_t kStopStep16[] = {
    qedbClassRow(u"QeDbEntityWithGrDataPE"),
};
// Comes after both protocols hosted by the proxy classes, QeDbProxyExt and QeDbEntityWithGrDataPE,
// have been detached and taken out.
constexpr std::size_t kStopStep18[] = {
    qedbClassRow(u"AcDbProxyObject"), qedbClassRow(u"AcDbProxyEntity"),
};
// The view and plot data protocols, derived ones before the general ones. They leave after the
// detaches from the viewport, view and plot-settings classes.
constexpr std::size_t kStopStep20[] = {
    qedbClassRow(u"QeDbAbstractPlotDataForDbViewport"), qedbClassRow(u"QeDbAbstractPlotDataForDbPlotSettings"),
    qedbClassRow(u"QeDbAbstractPlotData"), qedbClassRow(u"QeDbAbstractViewportDataForDbVpTabRec"),
    qedbClassRow(u"QeDbAbstractViewportDataForDbViewport"), qedbClassRow(u"QeDbAbstractViewportDataForDbViewTabRec"),
    qedbClassRow(u"QeDbAbstractViewportDataForAbstractViewTabRec"), qedbClassRow(u"QeDbAbstractViewportData"),
    qedbClassRow(u"QeAbstractViewPeForGsView"), qedbClassRow(u"QeAbstractViewPE"),
};
// The bulk of the table. Among the names are file loaders, writers and streams; takeOutRow passes
// over those whose rows carry a file or host flag. QeDbDatabase leaves in this step, after its
// base-database protocol has been detached at the beginning of the stop.
constexpr std::size_t kStopStep22[] = {
    qedbClassRow(u"QeDbEntityHyperlinkPE"), qedbClassRow(u"QeDbLayoutManagerReactor"), qedbClassRow(u"QeDbDxfBase"),
    qedbClassRow(u"QeDbDxfDimension"), qedbClassRow(u"QeDbDxfInsert"), qedbClassRow(u"QeDbDxfPolyline"),
    qedbClassRow(u"QeDbDxfVertex"), qedbClassRow(u"HatchXDataFiler"), qedbClassRow(u"QeModelerGeometry"),
    qedbClassRow(u"QeModelerGeometryCreator"), qedbClassRow(u"QeModelerTools"), qedbClassRow(u"AcDbImage"),
    qedbClassRow(u"AcDbRasterImage"), qedbClassRow(u"AcDbWipeout"), qedbClassRow(u"AcDbWipeoutVariables"),
    qedbClassRow(u"QeDummyModelerGeometry"), qedbClassRow(u"QeHatchPatternManager"),
    qedbClassRow(u"QeModelerGeometryOnDemand"), qedbClassRow(u"QeDbBlockTableIterator"),
    qedbClassRow(u"QeDbLinetypeTableIterator"), qedbClassRow(u"QeDbSymbolTableIterator"),
    qedbClassRow(u"CAseDLPNTableRecord"), qedbClassRow(u"QeDbDictionaryIterator"),
    qedbClassRow(u"AcDbDictionaryWithDefault"), qedbClassRow(u"AcDbDimAssoc"), qedbClassRow(u"QeDbOsnapPointRef"),
    qedbClassRow(u"QeDbPointRef"), qedbClassRow(u"QeFieldValue"), qedbClassRow(u"QeDbGroupIterator"),
    qedbClassRow(u"QeDbBlockChangeIteratorImpl"), qedbClassRow(u"QeDbObjectReactor"),
    qedbClassRow(u"AcDbProxyEntityData"), qedbClassRow(u"AcDbArcAlignedText"),
    qedbClassRow(u"AcDbRasterImageDefReactor"), qedbClassRow(u"AcDbRasterVariables"),
    qedbClassRow(u"QeDbXrecordIterator"), qedbClassRow(u"QeDwgFileController"), qedbClassRow(u"QeStreamWithCrc"),
    qedbClassRow(u"QeStreamWithCrc16"), qedbClassRow(u"QeDwgFileLoader"), qedbClassRow(u"QeDwgInController"),
    qedbClassRow(u"QeDwgR12FileLoader"), qedbClassRow(u"QeDwgR12FileWriter"), qedbClassRow(u"QeDwgR12Loader"),
    qedbClassRow(u"QeDwgR12Recover"), qedbClassRow(u"QeDwgR27FileWriter"), qedbClassRow(u"QeDwgR24FileLoader"),
    qedbClassRow(u"QeDwgR24FileWriter"), qedbClassRow(u"QeDwgR18FileLoader"), qedbClassRow(u"QeDwgR18FileWriter"),
    qedbClassRow(u"QeDwgR21FileLoader"), qedbClassRow(u"QeStreamWithCrc32"), qedbClassRow(u"QeDwgRecover"),
    qedbClassRow(u"QeDbDwgFiler"), qedbClassRow(u"QeDwgStream"), qedbClassRow(u"QeDwgFileStream"),
    qedbClassRow(u"QeDwgFileWriter"), qedbClassRow(u"QeDwgR24FileSplitStream"),
    qedbClassRow(u"QeDwgR21FileSplitStream"), qedbClassRow(u"QeDwgFileSplitStream"),
    qedbClassRow(u"QeDwgR18PagedStream"), qedbClassRow(u"QeDbDxfLoader"), qedbClassRow(u"QeDbDxfWriter"),
    qedbClassRow(u"QeDbDeepCloneFiler"), qedbClassRow(u"QeDbWblockCloneFiler"), qedbClassRow(u"QeDbBlockIterator"),
    qedbClassRow(u"QeDbFilteredBlockIterator"), qedbClassRow(u"AcDbLayerFilter"), qedbClassRow(u"AcDbLayerIndex"),
    qedbClassRow(u"AcDbSpatialIndex"), qedbClassRow(u"AcDbSpatialFilter"), qedbClassRow(u"AcDbIndex"),
    qedbClassRow(u"AcDbFilter"), qedbClassRow(u"QeDbDatabase"), qedbClassRow(u"QeDbDatabaseReactor"),
    qedbClassRow(u"QeDbFilerController"), qedbClassRow(u"QeDbFiler"), qedbClassRow(u"QeDbAsciiDxfFilerImpl"),
    qedbClassRow(u"QeDbBinaryDxfFilerImpl"), qedbClassRow(u"QeDbCommonDxfFilerImpl"), qedbClassRow(u"QeDbDxfFiler"),
    qedbClassRow(u"QeDbGraphNode"), qedbClassRow(u"QeDbIdMapping"), qedbClassRow(u"QeDbIdMappingIter"),
    qedbClassRow(u"QeDbIdMappingImpl"), qedbClassRow(u"QeDbIdMappingIterImpl"), qedbClassRow(u"QeDbObjectIterator"),
    qedbClassRow(u"QeDbRasterImageDefTransReactor"), qedbClassRow(u"AcDbRasterImageDef"),
    qedbClassRow(u"QeDbSelectionSet"), qedbClassRow(u"QeDbSelectionSetIterator"),
    qedbClassRow(u"QeDbTransactionReactor"), qedbClassRow(u"QeDbXlateFilerImpl"), qedbClassRow(u"QeDbXrefGraphNode"),
    qedbClassRow(u"QeGiContextForDbDatabase"), qedbClassRow(u"QeGsLayoutHelper"),
    qedbClassRow(u"QeGsPaperLayoutHelper"), qedbClassRow(u"QeGsModelLayoutHelper"),
    qedbClassRow(u"QeLyLayerFilterManagerImpl"), qedbClassRow(u"QeLyLayerFilterManager"),
    qedbClassRow(u"QeLyRootFilter"), qedbClassRow(u"QeLyInUseFilter"), qedbClassRow(u"AcLyLayerFilter"),
    qedbClassRow(u"AcLyLayerGroup"), qedbClassRow(u"QeFileDependencyInfo"), qedbClassRow(u"QeFileDependencyManager"),
    qedbClassRow(u"QeProxyClass"), qedbClassRow(u"QeDbDatabaseSummaryInfo"), qedbClassRow(u"QeDbSummaryInfoImpl"),
    qedbClassRow(u"QeXDataIterator"), qedbClassRow(u"QeRxEventReactor"), qedbClassRow(u"QeEditorReactor"),
    qedbClassRow(u"QeDbHostAppServices"), qedbClassRow(u"QeResBuf"), qedbClassRow(u"QeDbCommandContext"),
    qedbClassRow(u"QeCrypt"), qedbClassRow(u"QeUnitsFormatter"), qedbClassRow(u"QeDbUnitsFormatter"),
    qedbClassRow(u"QeDbUserIO"), qedbClassRow(u"AcDbProxyEntityWrapper"), qedbClassRow(u"AcDbProxyObjectWrapper"),
    qedbClassRow(u"AcDbDxfZombieEntity"), qedbClassRow(u"AcDbDxfZombieObject"), qedbClassRow(u"AcDbDictionaryVar"),
    qedbClassRow(u"AcDbColor"), qedbClassRow(u"AcDbTable"), qedbClassRow(u"AcDbTableStyle"),
    qedbClassRow(u"AcDbCellStyleMap"), qedbClassRow(u"AcDbTableGeometry"), qedbClassRow(u"AcDbVisualStyle"),
    qedbClassRow(u"QeGiVisualStyleImpl"), qedbClassRow(u"QeGiDisplayStyleImpl"), qedbClassRow(u"QeGiEdgeStyleImpl"),
    qedbClassRow(u"QeGiFaceStyleImpl"), qedbClassRow(u"AcDbField"), qedbClassRow(u"AcDbFieldList"),
    qedbClassRow(u"AcDbLightList"), qedbClassRow(u"AcDbSortentsTable"), qedbClassRow(u"AcDbMaterial"),
    qedbClassRow(u"RText"), qedbClassRow(u"AcDbArcDimension"), qedbClassRow(u"AcDbRadialDimensionLarge"),
    qedbClassRow(u"AcDbHelix"), qedbClassRow(u"AcDbLinkedData"), qedbClassRow(u"AcDbLinkedTableData"),
    qedbClassRow(u"AcDbFormattedTableData"), qedbClassRow(u"AcDbTableContent"), qedbClassRow(u"AcDbDataLink"),
    qedbClassRow(u"AcDbPdfDefinition"), qedbClassRow(u"AcDbPdfReference"), qedbClassRow(u"AcDbUnderlayDefinition"),
    qedbClassRow(u"AcDbDwfDefinition"), qedbClassRow(u"AcDbDgnDefinition"), qedbClassRow(u"AcDbUnderlayReference"),
    qedbClassRow(u"AcDbDwfReference"), qedbClassRow(u"AcDbDgnReference"), qedbClassRow(u"QeDbDgnUnderlayItem"),
    qedbClassRow(u"QeDbUnderlayItem"), qedbClassRow(u"QeDbUnderlayFile"), qedbClassRow(u"QeDbUnderlayHostPE"),
    qedbClassRow(u"AcDbSurface"), qedbClassRow(u"AcDbSweptSurface"), qedbClassRow(u"AcDbPlaneSurface"),
    qedbClassRow(u"AcDbRevolvedSurface"), qedbClassRow(u"AcDbExtrudedSurface"), qedbClassRow(u"AcDbLoftedSurface"),
    qedbClassRow(u"AcDbNurbSurface"), qedbClassRow(u"AcDbLight"), qedbClassRow(u"AcDbDataTable"),
    qedbClassRow(u"QeDbDataColumn"), qedbClassRow(u"QeDbDataCell"), qedbClassRow(u"AcDbSection"),
    qedbClassRow(u"AcDbSectionSettings"), qedbClassRow(u"AcDbSectionManager"), qedbClassRow(u"AcDbSun"),
    qedbClassRow(u"AcDbSubDMesh"), qedbClassRow(u"AcDbGeoData"), qedbClassRow(u"AcDbCamera"),
    qedbClassRow(u"AcDbPointPath"), qedbClassRow(u"AcDbCurvePath"), qedbClassRow(u"QeDbNamedPath"),
    qedbClassRow(u"AcDbMotionPath"),
};
// The general base classes, such as AcDbObject, AcDbEntity and AcDbSymbolTable. They wait until
// the classes with a built-in file type have been taken out by the loop before this step.
constexpr std::size_t kStopStep24[] = {
    qedbClassRow(u"AcDbIdBuffer"), qedbClassRow(u"AcDbFrame"), qedbClassRow(u"AcDbVertex"),
    qedbClassRow(u"AcDbDimension"), qedbClassRow(u"QeDbDimensionRecomputePE"),
    qedbClassRow(u"AcDbAbstractViewTableRecord"), qedbClassRow(u"AcDbAbstractViewTable"),
    qedbClassRow(u"AcDbPlotSettings"), qedbClassRow(u"QeDbPlotSettingsValidatorPE"),
    qedbClassRow(u"QeDbPlotSettingsValidator"), qedbClassRow(u"AcDbSymbolTableRecord"),
    qedbClassRow(u"AcDbSymbolTable"), qedbClassRow(u"AcDbEntity"), qedbClassRow(u"AcDbCurve"),
    qedbClassRow(u"AcDbObject"), qedbClassRow(u"QeValue"), qedbClassRow(u"QeDbSplinePE"),
};
// The five classes of kEditorEventClasses together with QeAveModule. They are registered first by
// the start and so leave last, after the root entries of the editor and the database collection
// are gone.
constexpr std::size_t kStopStep27[] = {
    qedbClassRow(u"QeAveModule"), qedbClassRow(u"QeDbDatabaseCollection"), qedbClassRow(u"QeRxEventImpl"),
    qedbClassRow(u"QeEditorImpl"), qedbClassRow(u"QeEditor"), qedbClassRow(u"QeRxEvent"),
};

using HeldClasses = std::vector<QeRxObjectPtr>;

// The classes the stop took out, held until all have left. Each leaves by
// the place its descriptor was filed at: no walk of the class dictionary, no
// look-up by name.
struct StopContext {
  HeldClasses held;
};

// Prefers the descriptor filed for the row; the search by name is the fallback when there is none.
// The result can be null, and callers test for that.
QeRxClass* registeredRowClass(std::size_t row) {
  if (QeRxClass* cls = qedbRowClass(row)) return cls;
  return FindRxClass(kQeDbClassRows[row].name);
}

// Out of the class dictionary, held: eQeNotInitializedYet when it is not
// registered (when `required`).
void takeOutRow(StopContext& stop, std::size_t row, bool required = true) {
  // Rows of the file readers and the host return quietly even when required is true, so listing
  // one of them in a step array is harmless to the order and raises nothing.
  if (kQeDbClassRows[row].flags & (kQeDbClassFileIo | kQeDbClassHost)) return;
  // The descriptor sits in the smart pointer before the dictionary gives it up, and moves into
  // stop.held once the removal has succeeded.
  QeRxObjectPtr cls(registeredRowClass(row));
  if (!cls.isNull() && TakeRxClassOut(static_cast<QeRxClass*>(cls.get()))) {
    stop.held.push_back(std::move(cls));
    return;
  }
  // Reached when no descriptor was found or when the dictionary did not give it up. The loop over
  // file types passes false, because some of its classes may have left in an earlier step.
  if (required) throw QeError(eQeNotInitializedYet);
}

template <std::size_t N>
void takeOutRows(StopContext& stop, const std::size_t (&rows)[N]) {
  for (std::size_t row : rows) takeOutRow(stop, row);
}

// The protocol's extension off each of the classes, released.
void detach(const char16_t* protocolName, std::initializer_list<std::size_t> hostRows) {
  // If the protocol is not registered, the call has no effect and gives no notice. That is why
  // each protocol is detached before the step that takes its own class out; in the other order the
  // hosts would keep the extension.
  QeRxClass* protocol = qedbRegisteredClassByName(QeStaticString(protocolName));
  if (!protocol) return;
  for (std::size_t row : hostRows)
    if (QeRxClass* host = registeredRowClass(row)) host->removeProtocol(protocol);
}

void removeRootEntries(std::initializer_list<QeString> keys) {
  // Removes keys directly, without shortening StartState's list. stopEverything therefore goes
  // through the same keys again afterwards.
  if (QeRxDictionary* root = GetRootDictionary())
    for (const QeString& key : keys) root->removeByKey(key);
}

// Takes down a completed start. The pattern repeats: detach a protocol from its hosts, then take
// out the classes it consists of. The loop over file types 1 to 127 turns each table entry into
// its row by subtracting the start of the table, so an entry at kQeDbClassRows + 12 is row 12. An
// exception from a required row ends the sequence there.
void stopStepByStep(StopContext& stop) {
  takeOutRows(stop, kStopStep2);
  takeOutRow(stop, qedbClassRow(u"QeDbMatchProperties"));
  takeOutRows(stop, kStopStep4);
  detach(u"QeDbBaseDatabasePE", {qedbClassRow(u"QeDbDatabase")});
  detach(u"QeDbBaseLayerPE", {qedbClassRow(u"AcDbLayerTableRecord")});
  detach(u"QeDbBaseLayoutPE", {qedbClassRow(u"AcDbLayout")});
  // The interface is removed from AcDbObject as well as from each class that has a context
  // extension of its own. The list has to match what qedbObjectContextPEAttach attached during the
  // start.
  detach(u"QeDbObjectContextInterface",
         {qedbClassRow(u"AcDbObject"), qedbClassRow(u"AcDbHatch"), qedbClassRow(u"AcDbMText"),
          qedbClassRow(u"AcDbText"), qedbClassRow(u"AcDbAttribute"), qedbClassRow(u"AcDbAttributeDefinition"),
          qedbClassRow(u"AcDbLeader"), qedbClassRow(u"AcDbMLeader"), qedbClassRow(u"AcDbFcf"),
          qedbClassRow(u"AcDbBlockReference"), qedbClassRow(u"AcDbAlignedDimension"),
          qedbClassRow(u"AcDb2LineAngularDimension"), qedbClassRow(u"AcDb3PointAngularDimension"),
          qedbClassRow(u"AcDbArcDimension"), qedbClassRow(u"AcDbDiametricDimension"),
          qedbClassRow(u"AcDbOrdinateDimension"), qedbClassRow(u"AcDbRadialDimension"),
          qedbClassRow(u"AcDbRadialDimensionLarge"), qedbClassRow(u"AcDbRotatedDimension")});
  takeOutRows(stop, kStopStep7);
  detach(u"QeDbAnnotativeObjectPE",
         {qedbClassRow(u"AcDbMText"), qedbClassRow(u"AcDbText"), qedbClassRow(u"AcDbHatch"),
          qedbClassRow(u"AcDbBlockReference"), qedbClassRow(u"AcDbDimension"), qedbClassRow(u"AcDbFcf"),
          qedbClassRow(u"AcDbMLeader")});
  takeOutRows(stop, kStopStep9);
  // The system-variable dictionaries were registered after the selection and layout rows, so they
  // are unregistered before kStopStep12 takes those classes out.
  qedbUnregisterSysVarDictionaries();
  removeRootEntries({QeString(kFieldEngineKey)});
  takeOutRows(stop, kStopStep12);
  detach(u"QeDbEvalWatcherPE", {qedbClassRow(u"AcDbLeader"), qedbClassRow(u"AcDbDimension")});
  takeOutRows(stop, kStopStep14);
  detach(u"QeDbProxyExt", {qedbClassRow(u"AcDbProxyEntity"), qedbClassRow(u"AcDbProxyObject")});
  detach(u"QeDbEntityWithGrDataPE",
         {qedbClassRow(u"AcDbProxyEntity"), qedbClassRow(u"RText"), qedbClassRow(u"AcDbSubDMesh")});
  takeOutRows(stop, kStopStep16);
  takeOutRow(stop, qedbClassRow(u"QeDbProxyExt"));
  takeOutRows(stop, kStopStep18);
  // QeGsView is looked up by name rather than by row, so detach, which takes rows as hosts, cannot
  // be used. Either class may be unregistered, and then nothing is removed.
  if (QeRxClass* view = qedbRegisteredClassByName(QeStaticString(u"QeGsView")))
    if (QeRxClass* protocol = qedbRegisteredClassByName(QeStaticString(u"QeAbstractViewPE")))
      view->removeProtocol(protocol);
  detach(u"QeDbAbstractPlotData", {qedbClassRow(u"AcDbViewport")});
  detach(u"QeDbAbstractViewportData", {qedbClassRow(u"AcDbViewport")});
  detach(u"QeAbstractViewPE", {qedbClassRow(u"AcDbViewport")});
  for (const std::size_t host : {qedbClassRow(u"AcDbViewTableRecord"), qedbClassRow(u"AcDbViewportTableRecord")}) {
    detach(u"QeDbAbstractViewportData", {host});
    detach(u"QeAbstractViewPE", {host});
  }
  detach(u"QeDbAbstractPlotData", {qedbClassRow(u"AcDbPlotSettings")});
  detach(u"QeGiIndirectEntityAccessor", {qedbClassRow(u"QeGiContextForDbDatabase")});
  detach(u"QeGiRasterImageLoaderPE", {qedbClassRow(u"QeGiContextForDbDatabase")});
  takeOutRows(stop, kStopStep20);
  detach(u"QeDbEntityHyperlinkPE", {qedbClassRow(u"AcDbField"), qedbClassRow(u"AcDbEntity")});
  takeOutRows(stop, kStopStep22);
  // The built-in classes in the order of their file types, none raising.
  for (int type = 1; type < 128; ++type)
    if (const QeDbClassInfo* info = qedbClassInfoByDwgType(type))
      takeOutRow(stop, static_cast<std::size_t>(info - kQeDbClassRows), false);
  takeOutRows(stop, kStopStep24);
  // The collection is filed under its own class name, so the key is read from the descriptor
  // before kStopStep27 takes that class out.
  removeRootEntries({QeDbDatabaseCollection::desc()->className(), QeString(kEditorKey), QeString(kRxEventKey)});
  takeOutRow(stop, qedbClassRow(u"QeApLongTransactionManager"));
  removeRootEntries({QeString(kLongTransactionKey)});
  takeOutRows(stop, kStopStep27);
}

// One common bit is enough. The reactor functions below use this test to ignore thread groups that
// have nothing to do with the modeler.
bool forModeler(std::uint32_t flags) { return (flags & QeDbThreadsCounterReactor::kModelerThreadFlags) != 0; }

}  // namespace

// The counter reports threads of many uses to one reactor; those flagged for the modeler are
// passed on with their ids, and the rest are dropped.
void QeDbThreadsCounterReactor::threadsAdded(std::uint32_t count, const std::uint32_t* threadIds,
                                             std::uint32_t flags) {
  if (forModeler(flags)) qedbModelerThreadsAdded(count, threadIds);
}

void QeDbThreadsCounterReactor::threadsRemoved(std::uint32_t count, const std::uint32_t* threadIds,
                                               std::uint32_t flags) {
  if (forModeler(flags)) qedbModelerThreadsRemoved(count, threadIds);
}

// Treated as the start of a modeler thread. The thread id is not used, as the modeler function
// takes no argument.
void QeDbThreadsCounterReactor::threadNotice(std::uint32_t, std::uint32_t flags) {
  if (forModeler(flags)) qedbModelerThreadStarted();
}

// The counterpart of threadNotice: this notice counts as the end of a modeler thread, which the
// two names do not reveal.
void QeDbThreadsCounterReactor::currentThreadNotice(std::uint32_t, std::uint32_t flags) {
  if (forModeler(flags)) qedbModelerThreadStopped();
}

// One object for the life of the process, so startModule and stopModule hand the same address to
// the threads counter when attaching and detaching.
QeDbThreadsCounterReactor* qedbThreadsCounterReactor() {
  static QeDbThreadsCounterReactor reactor;
  return &reactor;
}

// Null before the first start and after a finished stop. During a start, or after one that failed,
// it already returns the module although its classes may be incomplete.
QeRxModule* qedbCurrentDwgModule() { return g_pModule; }

QeRxModule* QeDwgModule::createModule(const QeString& requestedName) {
  return QeRxStaticModule<QeDwgModule>::createModule(requestedName);
}

// Nothing is rolled back here when a step throws. Each flag and count is set as its step
// completes, and the caller has to run stopModule to undo them. The order of the steps matters
// throughout: a range of rows must be registered before code attaches to its classes or creates a
// service from them.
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
    // The registrars must be in place before the root module loads, because its start calls them
    // to register the base database, layer and layout extensions.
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
  // The editor events, the database collection and the module class: a
  // second start raises eQeExtendedError at the editor event's.
  for (std::size_t i = 0; i < std::size(kEditorEventClasses); ++i) {
    kEditorEventClasses[i].init();
    // Stored after the init has returned. If the init at index 2 throws, the count stays 2 and the
    // stop undoes just the first two classes. When a repeated start throws at index 0, the count
    // of the earlier start is left as it was.
    state.editorClassesStarted = static_cast<int>(i) + 1;
  }
  registerRows(kStepRows[0]);

  // One editor under both names, then the database collection, filed under
  // its class's name.
  QeRxObjectPtr editor = newServiceOf(u"QeEditorImpl");
  storeRootEntry(kEditorKey, editor.get());
  storeRootEntry(kRxEventKey, editor.get());
  const QeString collectionKey = QeDbDatabaseCollection::desc()->className();
  // The smart pointer returned by newServiceOf is a temporary that lives until the end of the
  // whole statement, so the raw pointer is valid for the length of the call.
  storeRootEntry(collectionKey.c_str(), newServiceOf(u"QeDbDatabaseCollection").get());

  // The code groups' classes, noted to be registered row by row below in
  // the table's order, whatever group a class belongs to.
  if (!QeUnitsFormatter::desc()) {
    QeUnitsFormatter::rxInit();
    state.unitsFormatterStarted = true;
  }
  // Asks for room for the whole class table on top of the present entries, so the dictionary need
  // not grow while the rows go in. With 200 entries and 900 rows it asks for 1100.
  if (QeRxDictionary* classes = RootClassDictionary())
    classes->reserveEntries(classes->entryCount() + static_cast<int32_t>(qedbClassTableSize()));
  qedbBeginNotingRowClasses();
  // Noting must end on the failing path as well; otherwise classes registered later by other code
  // would be noted instead of registered. What had been noted up to the failure is dropped later
  // by qedbForgetNotedRowClasses in stopEverything.
  try {
    for (const Group& group : kGroups) {
      group.init();
      ++state.groupsStarted;
    }
  } catch (...) {
    qedbEndNotingRowClasses();
    throw;
  }
  qedbEndNotingRowClasses();

  // The database classes, the built-in ones among them, then the rest of
  // the base classes; then what the code groups do once those exist.
  registerRows(kStepRows[1]);
  // The one range whose classes are checked for the built-in mark. markBuiltIn runs after each
  // row, so a class is marked before the next one is registered.
  registerRows(kStepRows[2], &markBuiltIn);
  registerRows(kStepRows[3]);
  qedbTablesInstallCreationFunctions();
  qedbRecordsInstallCreationFunctions();
  qedbBlocksInstallCreationFunctions();
  qedbLayoutsFinishClasses();
  // Each extension goes on once its class and protocol are registered, and
  // before the classes that come later.
  qedbAdapterProtocolsAttach();
  // The proxy classes, their extension class and its two objects.
  registerRows(kStepRows[4]);
  registerRows(kStepRows[5]);
  qedbProxyExtAttach();
  // Stored graphics, an object of its own on each of the three classes.
  registerRows(kStepRows[6]);
  // The same three classes from which stopStepByStep detaches QeDbEntityWithGrDataPE. A class
  // added here has to be added to that detach too.
  for (QeRxClass* cls : {QeDbProxyEntity::desc(), qedbClassByName(QeStaticString(u"RText")),
                         qedbClassByName(QeStaticString(u"AcDbSubDMesh"))})
    qedbEntityGrDataAttach(cls);
  registerRows(kStepRows[7]);
  qedbHyperlinkAttach();
  registerRows(kStepRows[8]);
  qedbEvalWatcherAttach();
  registerRows(kStepRows[9]);
  // The engine is created from its class by name, so this has to follow the registration of its
  // row.
  storeRootEntry(kFieldEngineKey, newServiceOf(u"QeFdFieldEngine").get());
  registerRows(kStepRows[10]);
  qedbRegisterSysVarDictionaries();
  registerRows(kStepRows[11]);
  qedbAnnotativeAttach();
  qedbMLeaderAttachAnnotativePE();
  // The context extensions, each class's attached as it comes.
  std::size_t nextContext = 0;
  // The counter lives outside the lambda, so its value carries over from one row to the next
  // throughout the range. The attach function is called after every row, including those that are
  // not context extensions themselves.
  registerRows(kStepRows[12], [&](std::size_t, QeRxClass*) { qedbObjectContextPEAttach(&nextContext); });
  registerRows(kStepRows[13]);
  storeRootEntry(kLongTransactionKey, qedbNewLongTransactionManager().get());
  qedbGraphicsPEAttach();
  registerRows(kStepRows[14]);
  registerRows(kStepRows[15]);
  registerRows(kStepRows[16]);
  // Attached last, so thread notices reach the modeler functions through this reactor just when
  // the whole start has succeeded.
  GetThreadsCounter().attachReactor(qedbThreadsCounterReactor());
  state.completed = true;
}

void QeDwgModule::stopModule() {
  // Refuses a stop without a start, including a second stop after a finished one, since the
  // pointer is cleared at the end.
  if (!g_pModule) throw QeError(eQeNotInitializedYet);
  // Also runs after a start that failed before attaching the reactor. It comes first so that no
  // thread notice arrives through it while the classes are being removed.
  GetThreadsCounter().detachReactor(qedbThreadsCounterReactor());
  StartState& state = startState();
  // Classes leave the class dictionary in the stop's own order, parents
  // before some children; each descriptor is held until its code has
  // removed it too, once all have left.
  StopContext stop;
  if (state.completed) {
    // Room for one descriptor per table row, so the list does not reallocate while classes are
    // leaving.
    stop.held.reserve(std::size(kQeDbClassRows));
    stopStepByStep(stop);
    // Cleared once the step-by-step removal has gone through, so that a later start that fails
    // part way is not taken for a completed one.
    state.completed = false;
  }
  // What is left: the code's own removals, and all of a start that stopped
  // part way, which undoes only what it did.
  stopEverything();
  // Drops modeler thread ids still waiting, once the classes and modules have gone; without this
  // they would carry over into the next start.
  qedbModelerClearPendingThreads();
  g_pModule = nullptr;
}
