#include "database/QeDbModule.h"

#include "database/QeDbFontHost.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeDbRootClassHook.h"
#include "fonts/QeDbRootModule.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeSiSpatialIndex.h"

#include <initializer_list>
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
#include "kernel/QeUnitsFormatter.h"

namespace {

QeRxModule* g_pModule = nullptr;

// Root-dictionary keys of the module's services and system variables.
constexpr const char16_t* kEditorKey = u"QeEditor";
constexpr const char16_t* kRxEventKey = u"QeRxEvent";
constexpr const char16_t* kFieldEngineKey = u"FieldEngine";
constexpr const char16_t* kLongTransactionKey = u"QeApLongTransactionManager";

// The code groups, each noting its classes (and attaching nothing yet)
// while the start gathers them; their removers undo them in reverse.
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
  // Set once the start has run to its end: only such a start is stopped
  // step by step.
  bool completed = false;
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
  qedbRemoveMadeRowClasses();
  for (int i = state.editorClassesStarted - 1; i >= 0; --i) kEditorEventClasses[i].uninit();
  state.editorClassesStarted = 0;
  // What a start that stopped part way noted and never made.
  qedbForgetNotedRowClasses();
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

// The rows each step registers, from one name to another; together the
// whole table, in its order.
struct RowRange {
  std::size_t first;
  std::size_t last;
};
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
constexpr bool stepsCoverTheTable() {
  std::size_t next = 0;
  for (const RowRange& range : kStepRows) {
    if (range.first != next || range.last < range.first) return false;
    next = range.last + 1;
  }
  return next == std::size(kQeDbClassRows);
}
static_assert(stepsCoverTheTable(), "the steps register every row once, in the table's order");

// A row's class: its code's noted registration, a class its code registered
// by name, or a stand-in with the row's values; the file readers' and the
// host's classes are theirs.
QeRxClass* registerRow(std::size_t row) {
  if (row >= std::size(kQeDbClassRows)) throw QeError(eQeInvalidIndex);
  const QeDbClassInfo& info = kQeDbClassRows[row];
  QeRxClass* cls = nullptr;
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

template <typename AfterRow>
void registerRows(const RowRange& range, AfterRow afterRow) {
  for (std::size_t row = range.first; row <= range.last; ++row) {
    QeRxClass* cls = registerRow(row);
    afterRow(row, cls);
  }
}
void registerRows(const RowRange& range) {
  registerRows(range, [](std::size_t, QeRxClass*) {});
}

void markBuiltIn(std::size_t row, QeRxClass* cls) {
  if (!cls || !kQeDbClassRows[row].isBuiltIn() || QeDbDatabase::isBuiltInClass(cls)) return;
  QeDbDatabase::registerBuiltInClass(cls);
  startState().builtIns.push_back(cls);
}

// The stop's removals from the class dictionary, in their order. The file
// readers' and the host's classes are theirs to remove.
constexpr const char16_t* kStopStep2[] = {
    u"AcDbSectionViewStyle", u"AcDbDetailViewStyle", u"AcDbModelDocViewStyle", u"QeDs::FileController",
    u"QeDs::Schema", u"QeDs::Record", u"QeDs::Object", u"QeDbLayerStateManager", u"QeDbLayerStateManagerReactor",
    u"QeBagFiler", u"QeDbHyperlinkCollection",
};
constexpr const char16_t* kStopStep4[] = {
    u"vlo_VL", u"AcDbImpBlockRefPathObjectId", u"AcDbImpCompoundObjectId", u"QeDbCompoundObjectId", u"AcDbBreakData",
    u"AcDbBreakPointRef",
};
constexpr const char16_t* kStopStep7[] = {
    u"QeDbObjectContextAttributePE", u"QeDbObjectContextTextPE", u"QeDbObjectContextLeaderPE",
    u"QeDbObjectContextMLeaderPE", u"QeDbObjectContextFcfPE", u"QeDbObjectContextMTextPE",
    u"QeDbObjectContextBlkRefPE", u"QeDbObjectContextDmDimPE", u"QeDbObjectContextOrdDimPE",
    u"QeDbObjectContextRaDimPE", u"QeDbObjectContextAngDimPE", u"QeDbObjectContextDimPE", u"QeDbObjectContextAlDimPE",
    u"QeDbObjectContextRaDimLrgPE", u"QeDbObjectContextHatchPE", u"QeDbObjectContextDefaultPE",
    u"QeDbObjectContextPE", u"QeDbObjectContextInterface",
};
constexpr const char16_t* kStopStep9[] = {
    u"QeDbPaperOrientationPE", u"QeDbAnnotativeObjectPE", u"QeDbAnnotationScaleCollection",
    u"QeDbAnnotationScaleCollectionIterator", u"QeDbAnnotationScaleViewCollection",
    u"QeDbAnnotationScaleViewCollectionIterator", u"QeDbObjectContextManager", u"QeDbObjectContextCollection",
    u"QeDbObjectContextCollectionIterator", u"AcDbMTextObjectContextData", u"AcDbBlkRefObjectContextData",
    u"AcDbDimensionObjectContextData", u"AcDbAlignedDimensionObjectContextData",
    u"AcDbAngularDimensionObjectContextData", u"AcDbDiametricDimensionObjectContextData",
    u"AcDbOrdinateDimensionObjectContextData", u"AcDbRadialDimensionObjectContextData",
    u"AcDbRadialDimensionLargeObjectContextData", u"AcDbFcfObjectContextData", u"AcDbHatchScaleContextData",
    u"AcDbHatchViewContextData", u"AcDbLeaderObjectContextData", u"AcDbMLeaderObjectContextData",
    u"AcDbTextObjectContextData", u"AcDbMTextAttributeObjectContextData", u"AcDbAnnotScaleObjectContextData",
    u"QeDbObjectContextData", u"QeDbAnnotationScale", u"QeDbAnnotationScaleView", u"QeDbObjectContext", u"AcDbScale",
    u"QeDbLayoutPaperPE",
};
constexpr const char16_t* kStopStep12[] = {
    u"AcDbMPolygon", u"QeDbLayoutManager", u"QeDbParametrizedSFilter", u"QeDbSelectionFilter", u"QeDbVisualSelection",
    u"QeDbSelectionMethod", u"QeEdIntegerTracker", u"QeEdRealTracker", u"QeEdStringTracker", u"QeEdPointDefTracker",
    u"QeEdColorTracker", u"QeEdSSetTracker", u"QeSSetTracker", u"QeEdInputTracker", u"QeEdPointTracker",
    u"AcDbMLeaderStyle", u"AcDbMLeader", u"AcDbSkyBackground", u"AcDbGroundPlaneBackground", u"AcDbImageBackground",
    u"AcDbGradientBackground", u"AcDbSolidBackground", u"AcDbBackground", u"AcDbRenderEntry", u"AcDbRenderGlobal",
    u"AcDbRenderEnvironment", u"AcDbMentalRayRenderSettings", u"AcDbRenderSettings", u"QeFdFieldEvaluator",
    u"QeFdFieldEvaluatorLoader", u"QeFdFieldReactor", u"QeFdFieldEngine", u"QeFdFieldResult",
    u"QeDbEntityIntersectionPE", u"QeDbGripOverrule", u"QeDbPropertiesOverrule", u"QeDbOsnapOverrule",
    u"QeDbTransformOverrule", u"QeDbSubentityOverrule", u"QeDbVisibilityOverrule", u"QeDbHighlightOverrule",
    u"QeDbGeometryOverrule", u"QeDbObjectOverrule", u"QeDbDgnLSPE", u"QeDbCurvePE", u"QeDbHatchPE",
};
constexpr const char16_t* kStopStep14[] = {
    u"QeDbEvalWatcherPE", u"QeDbGripPointsPE",
};
constexpr const char16_t* kStopStep16[] = {
    u"QeDbEntityWithGrDataPE",
};
constexpr const char16_t* kStopStep18[] = {
    u"AcDbProxyObject", u"AcDbProxyEntity",
};
constexpr const char16_t* kStopStep20[] = {
    u"QeDbAbstractPlotDataForDbViewport", u"QeDbAbstractPlotDataForDbPlotSettings", u"QeDbAbstractPlotData",
    u"QeDbAbstractViewportDataForDbVpTabRec", u"QeDbAbstractViewportDataForDbViewport",
    u"QeDbAbstractViewportDataForDbViewTabRec", u"QeDbAbstractViewportDataForAbstractViewTabRec",
    u"QeDbAbstractViewportData", u"QeAbstractViewPeForGsView", u"QeAbstractViewPE",
};
constexpr const char16_t* kStopStep22[] = {
    u"QeDbEntityHyperlinkPE", u"QeDbLayoutManagerReactor", u"QeDbDxfBase", u"QeDbDxfDimension", u"QeDbDxfInsert",
    u"QeDbDxfPolyline", u"QeDbDxfVertex", u"HatchXDataFiler", u"QeModelerGeometry", u"QeModelerGeometryCreator",
    u"QeModelerTools", u"AcDbImage", u"AcDbRasterImage", u"AcDbWipeout", u"AcDbWipeoutVariables",
    u"QeDummyModelerGeometry", u"QeHatchPatternManager", u"QeModelerGeometryOnDemand", u"QeDbBlockTableIterator",
    u"QeDbLinetypeTableIterator", u"QeDbSymbolTableIterator", u"CAseDLPNTableRecord", u"QeDbDictionaryIterator",
    u"AcDbDictionaryWithDefault", u"AcDbDimAssoc", u"QeDbOsnapPointRef", u"QeDbPointRef", u"QeFieldValue",
    u"QeDbGroupIterator", u"QeDbBlockChangeIteratorImpl", u"QeDbObjectReactor", u"AcDbProxyEntityData",
    u"AcDbArcAlignedText", u"AcDbRasterImageDefReactor", u"AcDbRasterVariables", u"QeDbXrecordIterator",
    u"QeDwgFileController", u"QeStreamWithCrc", u"QeStreamWithCrc16", u"QeDwgFileLoader", u"QeDwgInController",
    u"QeDwgR12FileLoader", u"QeDwgR12FileWriter", u"QeDwgR12Loader", u"QeDwgR12Recover", u"QeDwgR27FileWriter",
    u"QeDwgR24FileLoader", u"QeDwgR24FileWriter", u"QeDwgR18FileLoader", u"QeDwgR18FileWriter", u"QeDwgR21FileLoader",
    u"QeStreamWithCrc32", u"QeDwgRecover", u"QeDbDwgFiler", u"QeDwgStream", u"QeDwgFileStream", u"QeDwgFileWriter",
    u"QeDwgR24FileSplitStream", u"QeDwgR21FileSplitStream", u"QeDwgFileSplitStream", u"QeDwgR18PagedStream",
    u"QeDbDxfLoader", u"QeDbDxfWriter", u"QeDbDeepCloneFiler", u"QeDbWblockCloneFiler", u"QeDbBlockIterator",
    u"QeDbFilteredBlockIterator", u"AcDbLayerFilter", u"AcDbLayerIndex", u"AcDbSpatialIndex", u"AcDbSpatialFilter",
    u"AcDbIndex", u"AcDbFilter", u"QeDbDatabase", u"QeDbDatabaseReactor", u"QeDbFilerController", u"QeDbFiler",
    u"QeDbAsciiDxfFilerImpl", u"QeDbBinaryDxfFilerImpl", u"QeDbCommonDxfFilerImpl", u"QeDbDxfFiler", u"QeDbGraphNode",
    u"QeDbIdMapping", u"QeDbIdMappingIter", u"QeDbIdMappingImpl", u"QeDbIdMappingIterImpl", u"QeDbObjectIterator",
    u"QeDbRasterImageDefTransReactor", u"AcDbRasterImageDef", u"QeDbSelectionSet", u"QeDbSelectionSetIterator",
    u"QeDbTransactionReactor", u"QeDbXlateFilerImpl", u"QeDbXrefGraphNode", u"QeGiContextForDbDatabase",
    u"QeGsLayoutHelper", u"QeGsPaperLayoutHelper", u"QeGsModelLayoutHelper", u"QeLyLayerFilterManagerImpl",
    u"QeLyLayerFilterManager", u"QeLyRootFilter", u"QeLyInUseFilter", u"AcLyLayerFilter", u"AcLyLayerGroup",
    u"QeFileDependencyInfo", u"QeFileDependencyManager", u"QeProxyClass", u"QeDbDatabaseSummaryInfo",
    u"QeDbSummaryInfoImpl", u"QeXDataIterator", u"QeRxEventReactor", u"QeEditorReactor", u"QeDbHostAppServices",
    u"QeResBuf", u"QeDbCommandContext", u"QeCrypt", u"QeUnitsFormatter", u"QeDbUnitsFormatter", u"QeDbUserIO",
    u"AcDbProxyEntityWrapper", u"AcDbProxyObjectWrapper", u"AcDbDxfZombieEntity", u"AcDbDxfZombieObject",
    u"AcDbDictionaryVar", u"AcDbColor", u"AcDbTable", u"AcDbTableStyle", u"AcDbCellStyleMap", u"AcDbTableGeometry",
    u"AcDbVisualStyle", u"QeGiVisualStyleImpl", u"QeGiDisplayStyleImpl", u"QeGiEdgeStyleImpl", u"QeGiFaceStyleImpl",
    u"AcDbField", u"AcDbFieldList", u"AcDbLightList", u"AcDbSortentsTable", u"AcDbMaterial", u"RText",
    u"AcDbArcDimension", u"AcDbRadialDimensionLarge", u"AcDbHelix", u"AcDbLinkedData", u"AcDbLinkedTableData",
    u"AcDbFormattedTableData", u"AcDbTableContent", u"AcDbDataLink", u"AcDbPdfDefinition", u"AcDbPdfReference",
    u"AcDbUnderlayDefinition", u"AcDbDwfDefinition", u"AcDbDgnDefinition", u"AcDbUnderlayReference",
    u"AcDbDwfReference", u"AcDbDgnReference", u"QeDbDgnUnderlayItem", u"QeDbUnderlayItem", u"QeDbUnderlayFile",
    u"QeDbUnderlayHostPE", u"AcDbSurface", u"AcDbSweptSurface", u"AcDbPlaneSurface", u"AcDbRevolvedSurface",
    u"AcDbExtrudedSurface", u"AcDbLoftedSurface", u"AcDbNurbSurface", u"AcDbLight", u"AcDbDataTable",
    u"QeDbDataColumn", u"QeDbDataCell", u"AcDbSection", u"AcDbSectionSettings", u"AcDbSectionManager", u"AcDbSun",
    u"AcDbSubDMesh", u"AcDbGeoData", u"AcDbCamera", u"AcDbPointPath", u"AcDbCurvePath", u"QeDbNamedPath",
    u"AcDbMotionPath",
};
constexpr const char16_t* kStopStep24[] = {
    u"AcDbIdBuffer", u"AcDbFrame", u"AcDbVertex", u"AcDbDimension", u"QeDbDimensionRecomputePE",
    u"AcDbAbstractViewTableRecord", u"AcDbAbstractViewTable", u"AcDbPlotSettings", u"QeDbPlotSettingsValidatorPE",
    u"QeDbPlotSettingsValidator", u"AcDbSymbolTableRecord", u"AcDbSymbolTable", u"AcDbEntity", u"AcDbCurve",
    u"AcDbObject", u"QeValue", u"QeDbSplinePE",
};
constexpr const char16_t* kStopStep27[] = {
    u"QeAveModule", u"QeDbDatabaseCollection", u"QeRxEventImpl", u"QeEditorImpl", u"QeEditor", u"QeRxEvent",
};

struct Detachment {
  const char16_t* host;
  const char16_t* protocol;
};

using HeldClasses = std::vector<QeRxObjectPtr>;

// Out of the class dictionary, held: 254 when it is not registered.
void takeOutClass(const char16_t* name, HeldClasses& held) {
  if (const QeDbClassInfo* info = qedbClassInfoByName(QeStaticString(name));
      info && (info->flags & (kQeDbClassFileIo | kQeDbClassHost)))
    return;
  QeRxClass* cls = qedbRegisteredClassByName(QeStaticString(name));
  if (!cls) throw QeError(eQeNotInitializedYet);
  held.emplace_back(cls);
  if (QeRxDictionary* classes = RootClassDictionary()) classes->removeByKey(QeStaticString(name));
}

template <std::size_t N>
void takeOutClasses(const char16_t* const (&names)[N], HeldClasses& held) {
  for (const char16_t* name : names) takeOutClass(name, held);
}

void detach(std::initializer_list<Detachment> detachments) {
  for (const Detachment& d : detachments) {
    QeRxClass* host = qedbRegisteredClassByName(QeStaticString(d.host));
    QeRxClass* protocol = qedbRegisteredClassByName(QeStaticString(d.protocol));
    if (host && protocol) host->removeProtocol(protocol);
  }
}

void removeRootEntries(std::initializer_list<QeString> keys) {
  if (QeRxDictionary* root = GetRootDictionary())
    for (const QeString& key : keys) root->removeByKey(key);
}

void stopStepByStep(HeldClasses& held) {
  takeOutClasses(kStopStep2, held);
  takeOutClass(u"QeDbMatchProperties", held);
  takeOutClasses(kStopStep4, held);
  detach({{u"QeDbDatabase", u"QeDbBaseDatabasePE"},
          {u"AcDbLayerTableRecord", u"QeDbBaseLayerPE"},
          {u"AcDbLayout", u"QeDbBaseLayoutPE"}});
  for (const char16_t* host :
       {u"AcDbObject", u"AcDbHatch", u"AcDbMText", u"AcDbText", u"AcDbAttribute", u"AcDbAttributeDefinition",
        u"AcDbLeader", u"AcDbMLeader", u"AcDbFcf", u"AcDbBlockReference", u"AcDbAlignedDimension",
        u"AcDb2LineAngularDimension", u"AcDb3PointAngularDimension", u"AcDbArcDimension", u"AcDbDiametricDimension",
        u"AcDbOrdinateDimension", u"AcDbRadialDimension", u"AcDbRadialDimensionLarge", u"AcDbRotatedDimension"})
    detach({{host, u"QeDbObjectContextInterface"}});
  takeOutClasses(kStopStep7, held);
  for (const char16_t* host : {u"AcDbMText", u"AcDbText", u"AcDbHatch", u"AcDbBlockReference", u"AcDbDimension",
                               u"AcDbFcf", u"AcDbMLeader"})
    detach({{host, u"QeDbAnnotativeObjectPE"}});
  takeOutClasses(kStopStep9, held);
  qedbUnregisterSysVarDictionaries();
  removeRootEntries({QeString(kFieldEngineKey)});
  takeOutClasses(kStopStep12, held);
  detach({{u"AcDbLeader", u"QeDbEvalWatcherPE"}, {u"AcDbDimension", u"QeDbEvalWatcherPE"}});
  takeOutClasses(kStopStep14, held);
  detach({{u"AcDbProxyEntity", u"QeDbProxyExt"},
          {u"AcDbProxyObject", u"QeDbProxyExt"},
          {u"AcDbProxyEntity", u"QeDbEntityWithGrDataPE"},
          {u"RText", u"QeDbEntityWithGrDataPE"},
          {u"AcDbSubDMesh", u"QeDbEntityWithGrDataPE"}});
  takeOutClasses(kStopStep16, held);
  takeOutClass(u"QeDbProxyExt", held);
  takeOutClasses(kStopStep18, held);
  detach({{u"QeGsView", u"QeAbstractViewPE"},
          {u"AcDbViewport", u"QeDbAbstractPlotData"},
          {u"AcDbViewport", u"QeDbAbstractViewportData"},
          {u"AcDbViewport", u"QeAbstractViewPE"},
          {u"AcDbViewTableRecord", u"QeDbAbstractViewportData"},
          {u"AcDbViewTableRecord", u"QeAbstractViewPE"},
          {u"AcDbViewportTableRecord", u"QeDbAbstractViewportData"},
          {u"AcDbViewportTableRecord", u"QeAbstractViewPE"},
          {u"AcDbPlotSettings", u"QeDbAbstractPlotData"},
          {u"QeGiContextForDbDatabase", u"QeGiIndirectEntityAccessor"},
          {u"QeGiContextForDbDatabase", u"QeGiRasterImageLoaderPE"}});
  takeOutClasses(kStopStep20, held);
  detach({{u"AcDbField", u"QeDbEntityHyperlinkPE"}, {u"AcDbEntity", u"QeDbEntityHyperlinkPE"}});
  takeOutClasses(kStopStep22, held);
  // The built-in classes in the order of their file types, none raising.
  for (int type = 1; type < 128; ++type)
    if (const QeDbClassInfo* info = qedbClassInfoByDwgType(type))
      if (QeRxClass* cls = qedbRegisteredClassByName(QeStaticString(info->name))) {
        held.emplace_back(cls);
        if (QeRxDictionary* classes = RootClassDictionary()) classes->removeByKey(QeStaticString(info->name));
      }
  takeOutClasses(kStopStep24, held);
  removeRootEntries({QeDbDatabaseCollection::desc()->className(), QeString(kEditorKey), QeString(kRxEventKey)});
  takeOutClass(u"QeApLongTransactionManager", held);
  removeRootEntries({QeString(kLongTransactionKey)});
  takeOutClasses(kStopStep27, held);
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
  // The editor events, the database collection and the module class: a
  // second start raises 312 at the editor event's.
  for (std::size_t i = 0; i < std::size(kEditorEventClasses); ++i) {
    kEditorEventClasses[i].init();
    state.editorClassesStarted = static_cast<int>(i) + 1;
  }
  registerRows(kStepRows[0]);

  // One editor under both names, then the database collection, filed under
  // its class's name.
  QeRxObjectPtr editor = newServiceOf(u"QeEditorImpl");
  storeRootEntry(kEditorKey, editor.get());
  storeRootEntry(kRxEventKey, editor.get());
  const QeString collectionKey = QeDbDatabaseCollection::desc()->className();
  storeRootEntry(collectionKey.c_str(), newServiceOf(u"QeDbDatabaseCollection").get());

  // The code groups' classes, noted to be registered row by row below in
  // the table's order, whatever group a class belongs to.
  if (!QeUnitsFormatter::desc()) {
    QeUnitsFormatter::rxInit();
    state.unitsFormatterStarted = true;
  }
  if (QeRxDictionary* classes = RootClassDictionary())
    classes->reserveEntries(classes->entryCount() + static_cast<int32_t>(qedbClassTableSize()));
  qedbBeginNotingRowClasses();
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
  for (QeRxClass* cls : {QeDbProxyEntity::desc(), qedbClassByName(QeStaticString(u"RText")),
                         qedbClassByName(QeStaticString(u"AcDbSubDMesh"))})
    qedbEntityGrDataAttach(cls);
  registerRows(kStepRows[7]);
  qedbHyperlinkAttach();
  registerRows(kStepRows[8]);
  qedbEvalWatcherAttach();
  registerRows(kStepRows[9]);
  storeRootEntry(kFieldEngineKey, newServiceOf(u"QeFdFieldEngine").get());
  registerRows(kStepRows[10]);
  qedbRegisterSysVarDictionaries();
  registerRows(kStepRows[11]);
  qedbAnnotativeAttach();
  qedbMLeaderAttachAnnotativePE();
  // The context extensions, each class's attached as it comes.
  std::size_t nextContext = 0;
  registerRows(kStepRows[12], [&](std::size_t, QeRxClass*) { qedbObjectContextPEAttach(&nextContext); });
  registerRows(kStepRows[13]);
  storeRootEntry(kLongTransactionKey, qedbNewLongTransactionManager().get());
  qedbGraphicsPEAttach();
  registerRows(kStepRows[14]);
  registerRows(kStepRows[15]);
  registerRows(kStepRows[16]);
  GetThreadsCounter().attachReactor(qedbThreadsCounterReactor());
  state.completed = true;
}

void QeDwgModule::stopModule() {
  if (!g_pModule) throw QeError(eQeNotInitializedYet);
  GetThreadsCounter().detachReactor(qedbThreadsCounterReactor());
  StartState& state = startState();
  if (state.completed) {
    // Classes leave the class dictionary in the stop's own order, parents
    // before some children; each descriptor is held, and its code removes
    // it, only once all have left.
    HeldClasses held;
    stopStepByStep(held);
    state.completed = false;
  }
  // What is left: the code's own removals, and all of a start that stopped
  // part way, which undoes only what it did.
  stopEverything();
  qedbModelerClearPendingThreads();
  g_pModule = nullptr;
}
