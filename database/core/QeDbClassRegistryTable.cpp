#include "database/core/QeDbClassRegistry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "fonts/QeGiDefaultContextClass.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxModule.h"

namespace {

// Registration order: a parent always comes before its children.
constexpr QeDbClassInfo kClasses[] = {
  {u"QeRxEvent", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEditor", u"QeRxEvent", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeRxEventImpl", u"QeEditor", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEditorImpl", u"QeRxEventImpl", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbDatabaseCollection", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeAveModule", u"QeRxModule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbObject", u"AcGiDrawable", -1, 19, 0, 0x0, u"", u"", 0x0, kQeDbClassObject},
  {u"AcDbEntity", u"AcDbObject", -1, 19, 0, 0x0, u"", u"", 0x0, kQeDbClassEntity},
  {u"AcDbCurve", u"AcDbEntity", -1, 19, 0, 0x0, u"", u"", 0x0, kQeDbClassEntity},
  {u"AcDbSymbolTable", u"AcDbObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassObject},
  {u"AcDbSymbolTableRecord", u"AcDbObject", -1, 0, 0, 0x0, u"SYMBOL_TABLE_RECORD", u"AutoCAD 2000", 0x80, kQeDbClassObject},
  {u"AcDbPlotSettings", u"AcDbObject", -1, 22, 42, 0x8000, u"PLOTSETTINGS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"QeDbPlotSettingsValidator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbPlotSettingsValidatorPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbAbstractViewTable", u"AcDbSymbolTable", -1, 19, 0, 0x0, u"", u"", 0x80, kQeDbClassObject},
  {u"AcDbAbstractViewTableRecord", u"AcDbSymbolTableRecord", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassObject},
  {u"AcDbVertex", u"AcDbEntity", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassEntity},
  {u"AcDbDimension", u"AcDbEntity", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassEntity},
  {u"QeDbDimensionRecomputePE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbFrame", u"AcDbEntity", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassEntity},
  {u"AcDbIdBuffer", u"AcDbObject", -1, 20, 0, 0x8000, u"IDBUFFER", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbText", u"AcDbEntity", 1, 19, 0, 0x0, u"TEXT", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbAttribute", u"AcDbText", 2, 19, 0, 0x0, u"ATTRIB", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbAttributeDefinition", u"AcDbText", 3, 19, 0, 0x0, u"ATTDEF", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbBlockBegin", u"AcDbEntity", 4, 19, 0, 0x0, u"BLOCK", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbBlockEnd", u"AcDbEntity", 5, 19, 0, 0x0, u"ENDBLK", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbSequenceEnd", u"AcDbEntity", 6, 19, 0, 0x0, u"SEQEND", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbBlockReference", u"AcDbEntity", 7, 19, 0, 0x0, u"INSERT", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbMInsertBlock", u"AcDbBlockReference", 8, 19, 0, 0x0, u"INSERT", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDb2dVertex", u"AcDbVertex", 10, 19, 0, 0x0, u"VERTEX", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDb3dPolylineVertex", u"AcDbVertex", 11, 19, 0, 0x0, u"VERTEX", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbPolygonMeshVertex", u"AcDbVertex", 12, 19, 0, 0x0, u"VERTEX", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbPolyFaceMeshVertex", u"AcDbVertex", 13, 19, 0, 0x0, u"VERTEX", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbFaceRecord", u"AcDbEntity", 14, 19, 0, 0x0, u"VERTEX", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDb2dPolyline", u"AcDbCurve", 15, 19, 0, 0x0, u"POLYLINE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDb3dPolyline", u"AcDbCurve", 16, 19, 0, 0x0, u"POLYLINE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbArc", u"AcDbCurve", 17, 19, 0, 0x0, u"ARC", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbCircle", u"AcDbCurve", 18, 19, 0, 0x0, u"CIRCLE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbLine", u"AcDbCurve", 19, 19, 0, 0x0, u"LINE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbOrdinateDimension", u"AcDbDimension", 20, 19, 0, 0x0, u"DIMENSION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbRotatedDimension", u"AcDbDimension", 21, 19, 0, 0x0, u"DIMENSION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbAlignedDimension", u"AcDbDimension", 22, 19, 0, 0x0, u"DIMENSION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDb3PointAngularDimension", u"AcDbDimension", 23, 19, 0, 0x0, u"DIMENSION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDb2LineAngularDimension", u"AcDbDimension", 24, 19, 0, 0x0, u"DIMENSION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbRadialDimension", u"AcDbDimension", 25, 19, 0, 0x0, u"DIMENSION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbDiametricDimension", u"AcDbDimension", 26, 19, 0, 0x0, u"DIMENSION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbPoint", u"AcDbEntity", 27, 19, 0, 0x0, u"POINT", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbFace", u"AcDbEntity", 28, 19, 0, 0x0, u"3DFACE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbPolyFaceMesh", u"AcDbEntity", 29, 19, 0, 0x0, u"POLYLINE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbPolygonMesh", u"AcDbEntity", 30, 19, 0, 0x0, u"POLYLINE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbSolid", u"AcDbEntity", 31, 19, 0, 0x0, u"SOLID", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbTrace", u"AcDbEntity", 32, 19, 0, 0x0, u"TRACE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbShape", u"AcDbEntity", 33, 19, 0, 0x0, u"SHAPE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbViewport", u"AcDbEntity", 34, 19, 0, 0x0, u"VIEWPORT", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbEllipse", u"AcDbCurve", 35, 19, 0, 0x0, u"ELLIPSE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbSpline", u"AcDbCurve", 36, 19, 0, 0x0, u"SPLINE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbRegion", u"AcDbEntity", 37, 19, 0, 0x0, u"REGION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDb3dSolid", u"AcDbEntity", 38, 19, 0, 0x0, u"3DSOLID", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbBody", u"AcDbEntity", 39, 19, 0, 0x0, u"BODY", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbRay", u"AcDbCurve", 40, 19, 0, 0x0, u"RAY", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbXline", u"AcDbCurve", 41, 19, 0, 0x0, u"XLINE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbDictionary", u"AcDbObject", 42, 19, 0, 0x0, u"DICTIONARY", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbOleFrame", u"AcDbFrame", 43, 19, 0, 0x0, u"OLEFRAME", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbMText", u"AcDbEntity", 44, 19, 0, 0x0, u"MTEXT", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbLeader", u"AcDbCurve", 45, 19, 0, 0x0, u"LEADER", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbFcf", u"AcDbEntity", 46, 19, 0, 0x0, u"TOLERANCE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbMline", u"AcDbEntity", 47, 19, 0, 0x0, u"MLINE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbBlockTable", u"AcDbSymbolTable", 48, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbBlockTableRecord", u"AcDbSymbolTableRecord", 49, 19, 0, 0x0, u"BLOCK_RECORD", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbLayerTable", u"AcDbSymbolTable", 50, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbLayerTableRecord", u"AcDbSymbolTableRecord", 51, 19, 0, 0x0, u"LAYER", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbTextStyleTable", u"AcDbSymbolTable", 52, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbTextStyleTableRecord", u"AcDbSymbolTableRecord", 53, 19, 0, 0x0, u"STYLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbFontTable", u"AcDbSymbolTable", 54, 19, 0, 0x0, u"FONT", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbFontTableRecord", u"AcDbSymbolTableRecord", 55, 19, 0, 0x0, u"FONT", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbLinetypeTable", u"AcDbSymbolTable", 56, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbLinetypeTableRecord", u"AcDbSymbolTableRecord", 57, 19, 0, 0x0, u"LTYPE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbViewTable", u"AcDbAbstractViewTable", 60, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbViewTableRecord", u"AcDbAbstractViewTableRecord", 61, 19, 0, 0x0, u"VIEW", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbUCSTable", u"AcDbSymbolTable", 62, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbUCSTableRecord", u"AcDbSymbolTableRecord", 63, 19, 0, 0x0, u"UCS", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbViewportTable", u"AcDbAbstractViewTable", 64, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbViewportTableRecord", u"AcDbAbstractViewTableRecord", 65, 19, 0, 0x0, u"VPORT", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbRegAppTable", u"AcDbSymbolTable", 66, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbRegAppTableRecord", u"AcDbSymbolTableRecord", 67, 19, 0, 0x0, u"APPID", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbDimStyleTable", u"AcDbSymbolTable", 68, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbDimStyleTableRecord", u"AcDbSymbolTableRecord", 69, 19, 0, 0x0, u"DIMSTYLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbVXTable", u"AcDbSymbolTable", 70, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbVXTableRecord", u"AcDbSymbolTableRecord", 71, 19, 0, 0x0, u"VX_TABLE_RECORD", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbGroup", u"AcDbObject", 72, 19, 0, 0x0, u"GROUP", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbMlineStyle", u"AcDbObject", 73, 19, 0, 0x0, u"MLINESTYLE", u"ObjectDBX Classes", 0x3, kQeDbClassObject},
  {u"AcDbOle2Frame", u"AcDbOleFrame", 74, 21, 0, 0x8000, u"OLE2FRAME", u"ObjectDBX Classes", 0x3, kQeDbClassEntity},
  {u"AcDbLongTransaction", u"AcDbObject", 76, 22, 42, 0x0, u"LONG_TRANSACTION", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbPolyline", u"AcDbCurve", 77, 20, 0, 0x8000, u"LWPOLYLINE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbHatch", u"AcDbEntity", 78, 20, 0, 0x8000, u"HATCH", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbXrecord", u"AcDbObject", 79, 21, 0, 0x8000, u"XRECORD", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbPlaceHolder", u"AcDbObject", 80, 22, 42, 0x0, u"ACDBPLACEHOLDER", u"ObjectDBX Classes", 0x83, kQeDbClassObject},
  {u"AcDbVbaProject", u"AcDbObject", 81, 19, 0, 0x0, u"VBA_PROJECT", u"ObjectDBX Classes", 0x3, kQeDbClassObject},
  {u"AcDbLayout", u"AcDbPlotSettings", 82, 22, 42, 0x0, u"LAYOUT", u"ObjectDBX Classes", 0x3, kQeDbClassObject},
  {u"QeDbDxfBase", u"AcDbEntity", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassEntity | kQeDbClassFileIo},
  {u"QeDbDxfDimension", u"QeDbDxfBase", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassEntity | kQeDbClassFileIo},
  {u"QeDbDxfInsert", u"QeDbDxfBase", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassEntity | kQeDbClassFileIo},
  {u"QeDbDxfPolyline", u"QeDbDxfBase", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassEntity | kQeDbClassFileIo},
  {u"QeDbDxfVertex", u"QeDbDxfBase", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassEntity | kQeDbClassFileIo},
  {u"QeDbFiler", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbDwgFiler", u"QeDbFiler", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"HatchXDataFiler", u"QeDbDwgFiler", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeModelerGeometry", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeModelerGeometryCreator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeModelerTools", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbImage", u"AcDbEntity", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassEntity},
  {u"AcDbRasterImage", u"AcDbImage", -1, 21, 0, 0x807f, u"IMAGE", u"ISM", 0x83, kQeDbClassEntity},
  {u"AcDbWipeout", u"AcDbRasterImage", -1, 23, 0, 0x807f, u"WIPEOUT", u"WipeOut|AutoCAD Express Tool|", 0x83, kQeDbClassEntity},
  {u"AcDbWipeoutVariables", u"AcDbObject", -1, 23, 0, 0x0, u"WIPEOUTVARIABLES", u"WipeOut|AutoCAD Express Tool|", 0x80, kQeDbClassObject},
  {u"QeDummyModelerGeometry", u"QeModelerGeometry", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeHatchPatternManager", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeModelerGeometryOnDemand", u"QeModelerGeometry", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbSymbolTableIterator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbBlockTableIterator", u"QeDbSymbolTableIterator", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbLinetypeTableIterator", u"QeDbSymbolTableIterator", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"CAseDLPNTableRecord", u"AcDbObject", -1, 19, 0, 0x1, u"OBJECT_PTR", u"ASE-LPNTableRecord", 0x80, kQeDbClassObject},
  {u"QeDbDictionaryIterator", u"QeRxIterator", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbDictionaryWithDefault", u"AcDbDictionary", -1, 22, 42, 0x8000, u"ACDBDICTIONARYWDFLT", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbDimAssoc", u"AcDbObject", -1, 19, 0, 0x0, u"DIMASSOC", u"\"AcDbDimAssoc|Product Desc:     AcDim ARX App For Dimension|Company:          Lumetra|WEB Address:      \"", 0x80, kQeDbClassObject},
  {u"QeDbPointRef", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbOsnapPointRef", u"QeDbPointRef", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeValue", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeFieldValue", u"QeValue", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbGroupIterator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbBlockChangeIteratorImpl", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbObjectReactor", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbProxyEntityData", u"AcDbObject", -1, 23, 0, 0x0, u"ACDB_PROXY_ENTITY_DATA", u"AutoCAD 2000", 0x80, kQeDbClassObject},
  {u"AcDbArcAlignedText", u"AcDbEntity", -1, 21, 0, 0x0, u"ARCALIGNEDTEXT", u"ATEXT|AutoCAD Express Tool|", 0x83, kQeDbClassEntity},
  {u"AcDbRasterImageDefReactor", u"AcDbObject", -1, 21, 0, 0x8001, u"IMAGEDEF_REACTOR", u"ISM", 0x80, kQeDbClassObject},
  {u"AcDbRasterVariables", u"AcDbObject", -1, 21, 0, 0x8000, u"RASTERVARIABLES", u"ISM", 0x80, kQeDbClassObject},
  {u"QeDbXrecordIterator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbFilerController", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgFileController", u"QeDbFilerController", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeStreamWithCrc", u"QeStreamBuf", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeStreamWithCrc16", u"QeStreamWithCrc", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgInController", u"QeDwgFileController", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgFileLoader", u"QeDwgInController", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDwgR12FileLoader", u"QeDwgFileController", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgR12FileWriter", u"QeDwgFileController", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgR12Loader", u"QeDwgR12FileLoader", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDwgR12Recover", u"QeDwgR12FileLoader", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDwgR18FileLoader", u"QeDwgFileLoader", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDwgR21FileLoader", u"QeDwgFileLoader", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDwgR24FileLoader", u"QeDwgR18FileLoader", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDwgFileWriter", u"QeDwgFileController", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgR18FileWriter", u"QeDwgFileWriter", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgR24FileWriter", u"QeDwgR18FileWriter", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgR27FileWriter", u"QeDwgR24FileWriter", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeStreamWithCrc32", u"QeStreamWithCrc", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgRecover", u"QeDwgFileLoader", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDwgStream", u"QeDbDwgFiler", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgFileStream", u"QeDwgStream", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgFileSplitStream", u"QeDwgFileStream", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgR21FileSplitStream", u"QeDwgFileSplitStream", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgR24FileSplitStream", u"QeDwgR21FileSplitStream", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDwgR18PagedStream", u"QeStreamBuf", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDbDxfLoader", u"QeDbFilerController", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDbDxfWriter", u"QeDbFilerController", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDbDeepCloneFiler", u"QeDbDwgFiler", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbWblockCloneFiler", u"QeDbDeepCloneFiler", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbBlockIterator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbFilteredBlockIterator", u"QeDbBlockIterator", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbIndex", u"AcDbObject", -1, 20, 0, 0x0, u"INDEX", u"AutoCAD 2000", 0x80, kQeDbClassObject},
  {u"AcDbFilter", u"AcDbObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassObject},
  {u"AcDbSpatialIndex", u"AcDbIndex", -1, 20, 0, 0x0, u"SPATIAL_INDEX", u"AutoCAD 2000", 0x0, kQeDbClassObject},
  {u"AcDbSpatialFilter", u"AcDbFilter", -1, 20, 0, 0x0, u"SPATIAL_FILTER", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbLayerFilter", u"AcDbFilter", -1, 20, 0, 0x8000, u"LAYER_FILTER", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbLayerIndex", u"AcDbIndex", -1, 20, 0, 0x8000, u"LAYER_INDEX", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"QeDbDatabase", u"AcDbObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassObject},
  {u"QeDbDatabaseReactor", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbDxfFiler", u"QeDbFiler", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbCommonDxfFilerImpl", u"QeDbDxfFiler", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDbBinaryDxfFilerImpl", u"QeDbCommonDxfFilerImpl", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDbAsciiDxfFilerImpl", u"QeDbCommonDxfFilerImpl", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDbGraphNode", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbIdMapping", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbIdMappingIter", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbIdMappingImpl", u"QeDbIdMapping", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbIdMappingIterImpl", u"QeDbIdMappingIter", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbObjectIterator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbRasterImageDefTransReactor", u"QeDbObjectReactor", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbRasterImageDef", u"AcDbObject", -1, 21, 0, 0x8000, u"IMAGEDEF", u"ISM", 0x80, kQeDbClassObject},
  {u"QeDbSelectionSetIterator", u"QeSelectionSetIterator", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbSelectionSet", u"QeSelectionSet", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbTransactionReactor", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbXlateFilerImpl", u"QeDbDwgFiler", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbXrefGraphNode", u"QeDbGraphNode", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeGiContextForDbDatabase", u"QeGiDefaultContext", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeGsLayoutHelper", u"QeGsDevice", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeGsPaperLayoutHelper", u"QeGsLayoutHelper", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeGsModelLayoutHelper", u"QeGsLayoutHelper", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeLyLayerFilterManager", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeLyLayerFilterManagerImpl", u"QeLyLayerFilterManager", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"AcLyLayerFilter", u"QeRxObject", -1, 0, 0, 0x0, u"AcLyLayerFilter", u"", 0x0, 0},
  {u"QeLyRootFilter", u"AcLyLayerFilter", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"AcLyLayerGroup", u"AcLyLayerFilter", -1, 0, 0, 0x0, u"AcLyLayerGroup", u"", 0x0, 0},
  {u"QeLyInUseFilter", u"AcLyLayerFilter", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeFileDependencyInfo", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeFileDependencyManager", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeProxyClass", u"QeRxClass", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbDatabaseSummaryInfo", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbSummaryInfoImpl", u"QeDbDatabaseSummaryInfo", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeXDataIterator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeRxEventReactor", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEditorReactor", u"QeRxEventReactor", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbHostAppServices", u"QeDbBaseHostAppServices", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassHost},
  {u"QeResBuf", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbCommandContext", u"QeEdCommandContext", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeCrypt", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDbUserIO", u"QeEdUserIO", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeUnitsFormatter", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbUnitsFormatter", u"QeUnitsFormatter", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbProxyEntityWrapper", u"AcDbEntity", -1, 23, 49, 0x0, u"ACAD_PROXY_ENTITY_WRAPPER", u"AutoCAD 2000", 0x0, kQeDbClassEntity},
  {u"AcDbProxyObjectWrapper", u"AcDbObject", -1, 23, 49, 0x0, u"ACAD_PROXY_OBJECT_WRAPPER", u"AutoCAD 2000", 0x0, kQeDbClassObject},
  {u"AcDbDxfZombieEntity", u"AcDbEntity", -1, 21, 49, 0x0, u"ACAD_ZOMBIE_ENTITY", u"AutoCAD", 0x0, kQeDbClassEntity},
  {u"AcDbDxfZombieObject", u"AcDbObject", -1, 21, 49, 0x0, u"ACAD_ZOMBIE_OBJECT", u"AutoCAD", 0x0, kQeDbClassObject},
  {u"AcDbDictionaryVar", u"AcDbObject", -1, 20, 0, 0x0, u"DICTIONARYVAR", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbColor", u"AcDbObject", -1, 23, 14, 0x0, u"DBCOLOR", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbTable", u"AcDbBlockReference", -1, 25, 0, 0x401, u"ACAD_TABLE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbTableStyle", u"AcDbObject", -1, 25, 0, 0xfff, u"TABLESTYLE", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbCellStyleMap", u"AcDbObject", -1, 27, 1, 0x480, u"CELLSTYLEMAP", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbTableGeometry", u"AcDbObject", -1, 27, 1, 0x480, u"TABLEGEOMETRY", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbVisualStyle", u"AcDbObject", -1, 26, 0, 0xfff, u"VISUALSTYLE", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"QeGiFaceStyleImpl", u"QeGiFaceStyle", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeGiEdgeStyleImpl", u"QeGiEdgeStyle", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeGiDisplayStyleImpl", u"QeGiDisplayStyle", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeGiVisualStyleImpl", u"QeGiVisualStyle", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"AcDbMLeaderStyle", u"AcDbObject", -1, 27, 25, 0xfff, u"MLEADERSTYLE", u"ACDB_MLEADERSTYLE_CLASS", 0x80, kQeDbClassObject},
  {u"AcDbMLeader", u"AcDbEntity", -1, 27, 25, 0x401, u"MULTILEADER", u"ACDB_MLEADER_CLASS", 0x83, kQeDbClassEntity},
  {u"AcDbLinkedData", u"AcDbObject", -1, 27, 25, 0x480, u"", u"", 0x80, kQeDbClassObject},
  {u"AcDbLinkedTableData", u"AcDbLinkedData", -1, 27, 25, 0x480, u"", u"", 0x80, kQeDbClassObject},
  {u"AcDbFormattedTableData", u"AcDbLinkedTableData", -1, 27, 25, 0x480, u"", u"", 0x80, kQeDbClassObject},
  {u"AcDbTableContent", u"AcDbFormattedTableData", -1, 25, 21, 0x480, u"TABLECONTENT", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbDataLink", u"AcDbObject", -1, 27, 25, 0x480, u"DATALINK", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbField", u"AcDbObject", -1, 25, 0, 0x480, u"FIELD", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbFieldList", u"AcDbObject", -1, 25, 0, 0x480, u"FIELDLIST", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbLightList", u"AcDbObject", -1, 27, 0, 0x0, u"LIGHTLIST", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbSortentsTable", u"AcDbObject", -1, 20, 0, 0x8000, u"SORTENTSTABLE", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbMaterial", u"AcDbObject", -1, 23, 14, 0x481, u"MATERIAL", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"RText", u"AcDbEntity", -1, 23, 0, 0x0, u"RTEXT", u"RText|AutoCAD Express Tool|", 0x83, kQeDbClassEntity},
  {u"AcDbArcDimension", u"AcDbDimension", -1, 25, 0, 0x401, u"ARC_DIMENSION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbRadialDimensionLarge", u"AcDbDimension", -1, 25, 0, 0x401, u"LARGE_RADIAL_DIMENSION", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"QeDbLayoutManagerReactor", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeAbstractViewPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeAbstractViewPeForGsView", u"QeAbstractViewPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbAbstractViewportData", u"QeAbstractViewPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbAbstractViewportDataForAbstractViewTabRec", u"QeDbAbstractViewportData", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbAbstractViewportDataForDbViewTabRec", u"QeDbAbstractViewportDataForAbstractViewTabRec", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbAbstractViewportDataForDbViewport", u"QeDbAbstractViewportData", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbAbstractViewportDataForDbVpTabRec", u"QeDbAbstractViewportDataForAbstractViewTabRec", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbAbstractPlotData", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbAbstractPlotDataForDbPlotSettings", u"QeDbAbstractPlotData", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbAbstractPlotDataForDbViewport", u"QeDbAbstractPlotData", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbHelix", u"AcDbSpline", -1, 27, 1, 0xfff, u"HELIX", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbUnderlayDefinition", u"AcDbObject", -1, 26, 0, 0x481, u"UNDERLAYDEFINITION", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbDwfDefinition", u"AcDbUnderlayDefinition", -1, 26, 0, 0x481, u"DWFDEFINITION", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbDgnDefinition", u"AcDbUnderlayDefinition", -1, 26, 0, 0x481, u"DGNDEFINITION", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbPdfDefinition", u"AcDbUnderlayDefinition", -1, 26, 0, 0x481, u"PDFDEFINITION", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbUnderlayReference", u"AcDbEntity", -1, 26, 0, 0x481, u"UNDERLAYREFERENCE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbPdfReference", u"AcDbUnderlayReference", -1, 26, 0, 0x481, u"PDFREFERENCE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbDwfReference", u"AcDbUnderlayReference", -1, 26, 0, 0x481, u"DWFREFERENCE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"AcDbDgnReference", u"AcDbUnderlayReference", -1, 26, 0, 0x481, u"DGNREFERENCE", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"QeDbUnderlayItem", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbDgnUnderlayItem", u"QeDbUnderlayItem", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbUnderlayFile", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbUnderlayHostPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbLight", u"AcDbEntity", -1, 27, 1, 0x401, u"LIGHT", u"SCENEOE", 0x83, kQeDbClassEntity},
  {u"AcDbSun", u"AcDbObject", -1, 27, 1, 0x481, u"SUN", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbGeoData", u"AcDbObject", -1, 27, 45, 0xfff, u"GEODATA", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbCamera", u"AcDbEntity", -1, 25, 0, 0xc3, u"CAMERA", u"ACCAMERA", 0x83, kQeDbClassEntity},
  {u"AcDbDataTable", u"AcDbObject", -1, 23, 20, 0x0, u"DATATABLE", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"QeDbDataColumn", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbDataCell", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"AcDbProxyObject", u"AcDbObject", -1, 0, 0, 0x0, u"ACAD_PROXY_OBJECT", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbProxyEntity", u"AcDbEntity", -1, 0, 0, 0x0, u"ACAD_PROXY_ENTITY", u"ObjectDBX Classes", 0x83, kQeDbClassEntity},
  {u"QeDbProxyExt", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbEntityWithGrDataPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbEntityHyperlinkPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbObjectOverrule", u"QeRxOverrule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbGripOverrule", u"QeRxOverrule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbPropertiesOverrule", u"QeRxOverrule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbOsnapOverrule", u"QeRxOverrule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbTransformOverrule", u"QeRxOverrule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbSubentityOverrule", u"QeRxOverrule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbHighlightOverrule", u"QeRxOverrule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbVisibilityOverrule", u"QeRxOverrule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbGeometryOverrule", u"QeRxOverrule", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbGripPointsPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbEvalWatcherPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbHatchPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbCurvePE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbDgnLSPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbEntityIntersectionPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeFdFieldEvaluator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeFdFieldEvaluatorLoader", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeFdFieldReactor", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeFdFieldEngine", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeFdFieldResult", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbRenderSettings", u"AcDbObject", -1, 27, 1, 0x400, u"RENDERSETTINGS", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbMentalRayRenderSettings", u"AcDbRenderSettings", -1, 27, 1, 0x400, u"MENTALRAYRENDERSETTINGS", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbRenderEnvironment", u"AcDbObject", -1, 27, 1, 0x400, u"RENDERENVIRONMENT", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbRenderGlobal", u"AcDbObject", -1, 27, 1, 0x400, u"RENDERGLOBAL", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbRenderEntry", u"AcDbObject", -1, 27, 1, 0x400, u"RENDERENTRY", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbBackground", u"AcDbObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassObject},
  {u"AcDbSolidBackground", u"AcDbBackground", -1, 25, 0, 0xfff, u"SOLID_BACKGROUND", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbGradientBackground", u"AcDbBackground", -1, 25, 0, 0xfff, u"GRADIENT_BACKGROUND", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbImageBackground", u"AcDbBackground", -1, 25, 0, 0xfff, u"IMAGE_BACKGROUND", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbGroundPlaneBackground", u"AcDbBackground", -1, 25, 0, 0xfff, u"GRADIENT_BACKGROUND", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"AcDbSkyBackground", u"AcDbBackground", -1, 27, 25, 0xfff, u"SKYLIGHT_BACKGROUND", u"SCENEOE", 0x80, kQeDbClassObject},
  {u"QeEdInputTracker", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEdPointTracker", u"QeEdInputTracker", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEdPointDefTracker", u"QeEdPointTracker", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEdColorTracker", u"QeEdInputTracker", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeSSetTracker", u"QeEdInputTracker", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEdSSetTracker", u"QeSSetTracker", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEdIntegerTracker", u"QeEdInputTracker", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEdRealTracker", u"QeEdInputTracker", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeEdStringTracker", u"QeEdInputTracker", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbSelectionFilter", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbSelectionMethod", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbVisualSelection", u"QeDbSelectionMethod", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbParametrizedSFilter", u"QeDbSelectionFilter", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbLayoutManager", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"AcDbMPolygon", u"AcDbEntity", -1, 23, 12, 0xbff, u"MPOLYGON", u"AcMPolygonObj15|Version(1.0.0.0) Product Desc:     Object enabler for the AcDbMPolygon entity|Company:          Autodesk,Inc.|WEB Address:      ", 0x83, kQeDbClassEntity},
  {u"QeDbLayoutPaperPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbScale", u"AcDbObject", -1, 27, 1, 0x481, u"SCALE", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"QeDbObjectContext", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbAnnotationScale", u"QeDbObjectContext", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbAnnotationScaleView", u"QeDbAnnotationScale", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextData", u"AcDbObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassObject},
  {u"QeDbObjectContextManager", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextCollection", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbObjectContextCollectionIterator", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbAnnotScaleObjectContextData", u"QeDbObjectContextData", -1, 27, 0, 0x481, u"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbMTextObjectContextData", u"AcDbAnnotScaleObjectContextData", -1, 27, 0, 0x481, u"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbBlkRefObjectContextData", u"AcDbAnnotScaleObjectContextData", -1, 27, 0, 0x481, u"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbDimensionObjectContextData", u"AcDbAnnotScaleObjectContextData", -1, 27, 0, 0x481, u"ACDB_DIMENSIONOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbAlignedDimensionObjectContextData", u"AcDbDimensionObjectContextData", -1, 27, 0, 0x481, u"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbAngularDimensionObjectContextData", u"AcDbDimensionObjectContextData", -1, 27, 0, 0x481, u"ACDB_ANGDIMOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbDiametricDimensionObjectContextData", u"AcDbDimensionObjectContextData", -1, 27, 0, 0x481, u"ACDB_DMDIMOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbOrdinateDimensionObjectContextData", u"AcDbDimensionObjectContextData", -1, 27, 0, 0x481, u"ACDB_ORDDIMOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbRadialDimensionObjectContextData", u"AcDbDimensionObjectContextData", -1, 27, 0, 0x481, u"ACDB_RADIMOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbRadialDimensionLargeObjectContextData", u"AcDbRadialDimensionObjectContextData", -1, 27, 0, 0x481, u"ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbFcfObjectContextData", u"AcDbAnnotScaleObjectContextData", -1, 27, 0, 0x481, u"ACDB_FCFOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbHatchScaleContextData", u"AcDbAnnotScaleObjectContextData", -1, 27, 0, 0x481, u"ACDB_HATCHSCALECONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbHatchViewContextData", u"AcDbHatchScaleContextData", -1, 27, 0, 0x481, u"ACDB_HATCHVIEWCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbLeaderObjectContextData", u"AcDbAnnotScaleObjectContextData", -1, 27, 0, 0x481, u"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbMLeaderObjectContextData", u"AcDbAnnotScaleObjectContextData", -1, 27, 0, 0x481, u"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbTextObjectContextData", u"AcDbAnnotScaleObjectContextData", -1, 27, 0, 0x481, u"ACDB_TEXTOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbMTextAttributeObjectContextData", u"AcDbTextObjectContextData", -1, 27, 0, 0x481, u"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"QeDbAnnotationScaleCollection", u"QeDbObjectContextCollection", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbAnnotationScaleCollectionIterator", u"QeDbObjectContextCollectionIterator", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbAnnotationScaleViewCollection", u"QeDbObjectContextCollection", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbAnnotationScaleViewCollectionIterator", u"QeDbObjectContextCollectionIterator", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbAnnotativeObjectPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbPaperOrientationPE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbObjectContextInterface", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbObjectContextDefaultPE", u"QeDbObjectContextInterface", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextPE", u"QeDbObjectContextInterface", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbObjectContextHatchPE", u"QeDbObjectContextPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextMTextPE", u"QeDbObjectContextPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextTextPE", u"QeDbObjectContextPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextAttributePE", u"QeDbObjectContextTextPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextLeaderPE", u"QeDbObjectContextPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextMLeaderPE", u"QeDbObjectContextPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextFcfPE", u"QeDbObjectContextPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextBlkRefPE", u"QeDbObjectContextPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextDimPE", u"QeDbObjectContextPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbObjectContextAlDimPE", u"QeDbObjectContextDimPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextAngDimPE", u"QeDbObjectContextDimPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextDmDimPE", u"QeDbObjectContextDimPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextOrdDimPE", u"QeDbObjectContextDimPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextRaDimPE", u"QeDbObjectContextDimPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbObjectContextRaDimLrgPE", u"QeDbObjectContextRaDimPE", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeApLongTransactionManager", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbBreakData", u"AcDbObject", -1, 26, 0, 0x400, u"BREAKDATA", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbBreakPointRef", u"AcDbObject", -1, 26, 0, 0x400, u"BREAKPOINTREF", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"QeDbCompoundObjectId", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"AcDbImpCompoundObjectId", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"AcDbImpBlockRefPathObjectId", u"AcDbImpCompoundObjectId", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"vlo_VL", u"AcDbObject", -1, 22, 42, 0x81, u"VLO-VL", u"VL|AutoLISP based application", 0x80, kQeDbClassObject},
  {u"QeDbMatchProperties", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbSplinePE", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDbHyperlinkCollection", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeBagFiler", u"QeDbCommonDxfFilerImpl", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDbLayerStateManager", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, 0},
  {u"QeDbLayerStateManagerReactor", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract},
  {u"QeDs::FileController", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDs::Object", u"QeRxObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassFileIo},
  {u"QeDs::Record", u"QeDs::Object", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"QeDs::Schema", u"QeDs::Object", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassFileIo},
  {u"AcDbModelDocViewStyle", u"AcDbObject", -1, 0, 0, 0x0, nullptr, nullptr, 0x0, kQeDbClassAbstract | kQeDbClassObject},
  {u"AcDbDetailViewStyle", u"AcDbModelDocViewStyle", -1, 25, 0, 0x401, u"ACDBDETAILVIEWSTYLE", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
  {u"AcDbSectionViewStyle", u"AcDbModelDocViewStyle", -1, 25, 0, 0x401, u"ACDBSECTIONVIEWSTYLE", u"ObjectDBX Classes", 0x80, kQeDbClassObject},
};

constexpr std::size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

// Sorted views of the table, made by the compiler: a sort at every start
// cost more than all look-ups of a run. The names are ASCII, where the
// run-time's case-blind order is that of the units folded to lower case.
constexpr char16_t foldUnit(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

constexpr int compareNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const char16_t fa = foldUnit(*a), fb = foldUnit(*b);
    if (fa != fb) return fa < fb ? -1 : 1;
    if (!fa) return 0;
  }
}

constexpr bool isAscii(const char16_t* text) {
  for (; text && *text; ++text)
    if (*text >= 0x80) return false;
  return true;
}

constexpr bool namesAreAscii() {
  for (const QeDbClassInfo& info : kClasses)
    if (!isAscii(info.name) || !isAscii(info.dxfName)) return false;
  return true;
}
static_assert(namesAreAscii(), "the sorted views compare names as ASCII");

// Rows by a name, the first row of each name only.
struct SortedRows {
  std::array<std::uint16_t, kClassCount> rows{};
  std::size_t count = 0;
};

constexpr SortedRows sortedBy(const char16_t* QeDbClassInfo::*key) {
  SortedRows out;
  for (std::size_t i = 0; i < kClassCount; ++i)
    if (kClasses[i].*key && (kClasses[i].*key)[0]) out.rows[out.count++] = static_cast<std::uint16_t>(i);
  auto* end = out.rows.data() + out.count;
  std::sort(out.rows.data(), end, [key](std::uint16_t a, std::uint16_t b) {
    const int c = compareNoCase(kClasses[a].*key, kClasses[b].*key);
    return c != 0 ? c < 0 : a < b;
  });
  end = std::unique(out.rows.data(), end, [key](std::uint16_t a, std::uint16_t b) {
    return compareNoCase(kClasses[a].*key, kClasses[b].*key) == 0;
  });
  out.count = static_cast<std::size_t>(end - out.rows.data());
  return out;
}

constexpr SortedRows kByName = sortedBy(&QeDbClassInfo::name);
constexpr SortedRows kByDxfName = sortedBy(&QeDbClassInfo::dxfName);

constexpr std::array<std::int16_t, 128> typeRows() {
  std::array<std::int16_t, 128> rows{};
  rows.fill(-1);
  for (std::size_t i = 0; i < kClassCount; ++i)
    if (kClasses[i].dwgType > 0 && kClasses[i].dwgType < 128) rows[kClasses[i].dwgType] = static_cast<std::int16_t>(i);
  return rows;
}
constexpr std::array<std::int16_t, 128> kByType = typeRows();

const QeDbClassInfo* findRow(const SortedRows& sorted, const char16_t* QeDbClassInfo::*key, const QeString& wanted) {
  const char16_t* text = wanted.c_str();
  const std::uint16_t* end = sorted.rows.data() + sorted.count;
  const std::uint16_t* it = std::lower_bound(sorted.rows.data(), end, text, [key](std::uint16_t row, const char16_t* w) {
    return QeCompareNoCase(kClasses[row].*key, w) < 0;
  });
  return it != end && QeCompareNoCase(kClasses[*it].*key, text) == 0 ? &kClasses[*it] : nullptr;
}

}  // namespace

const QeDbClassInfo* qedbClassTable(std::size_t* count) {
  if (count) *count = kClassCount;
  return kClasses;
}

std::size_t qedbClassTableSize() { return kClassCount; }

const QeDbClassInfo* qedbClassInfoByName(const QeString& className) {
  return findRow(kByName, &QeDbClassInfo::name, className);
}

const QeDbClassInfo* qedbClassInfoByDwgType(int dwgType) {
  if (dwgType <= 0 || dwgType >= 128) return nullptr;
  return kByType[dwgType] < 0 ? nullptr : &kClasses[kByType[dwgType]];
}

namespace {
// The run-time's own classes, registered before the class dictionary exists
// and so not filed in it, yet parents of classes of the table.
QeRxClass* runtimeOwnClass(const QeString& className) {
  const struct {
    const char16_t* name;
    QeRxClass* (*desc)();
  } kOwn[] = {
      {u"QeRxObject", &QeRxObject::desc},       {u"QeRxClass", &QeRxClass::desc},
      {u"QeRxIterator", &QeRxIterator::desc},   {u"QeRxDictionaryIterator", &QeRxDictionaryIterator::desc},
      {u"QeRxDictionary", &QeRxDictionary::desc}, {u"QeRxModule", &QeRxModule::desc},
      {u"QeRxDLinkerReactor", &QeRxDLinkerReactor::desc}, {u"QeRxDynamicLinker", &QeRxDynamicLinker::desc},
  };
  for (const auto& own : kOwn)
    if (QeEqualNoCase(className.c_str(), own.name)) return own.desc();
  return nullptr;
}
}  // namespace

QeRxClass* qedbRegisteredClassByName(const QeString& className) {
  if (className.isEmpty()) return nullptr;
  if (QeRxClass* cls = FindRxClass(className.c_str())) return cls;
  return runtimeOwnClass(className);
}

QeRxClass* qedbClassByName(const QeString& className) {
  if (className.isEmpty()) return nullptr;
  if (QeRxClass* cls = FindRxClass(className.c_str())) return cls;
  if (QeRxClass* cls = runtimeOwnClass(className)) return cls;
  // Registered on first ask. Start-up asks for hundreds of names that are
  // not registered: the length alone turns nearly all of them away.
  constexpr std::u16string_view kLazy = u"QeGiDefaultContext";
  if (static_cast<std::size_t>(className.length()) == kLazy.size() && QeEqualNoCase(className.c_str(), kLazy.data()))
    return qeGiDefaultContextClass();
  return nullptr;
}

QeRxClass* qedbClassByDwgType(int dwgType) {
  const QeDbClassInfo* info = qedbClassInfoByDwgType(dwgType);
  if (!info) return nullptr;
  // Asked per object of a DWG load: the row's own text, no string made.
  if (QeRxClass* cls = FindRxClass(info->name)) return cls;
  return qedbClassByName(QeString(info->name));
}

QeRxClass* qedbClassByDxfName(const QeString& dxfName) {
  if (dxfName.isEmpty()) return nullptr;
  if (const QeDbClassInfo* row = findRow(kByDxfName, &QeDbClassInfo::dxfName, dxfName)) {
    if (QeRxClass* cls = FindRxClass(row->name)) return cls;
    if (QeRxClass* cls = qedbClassByName(QeString(row->name))) return cls;
  }
  // Classes outside the table (applications' own, proxies of files).
  QeRxDictionaryPtr classes = GetClassDictionary();
  if (classes.isNull()) return nullptr;
  for (QeRxDictionaryIteratorPtr iter = classes->makeIterator(kQeDictCollated); !iter->atEnd(); iter->advance()) {
    QeRxObjectPtr entry = iter->current();
    QeRxClass* cls = dynamic_cast<QeRxClass*>(entry.get());
    if (cls && QeEqualNoCase(cls->dxfClassName().c_str(), dxfName.c_str())) return cls;
  }
  return nullptr;
}
