#pragma once
// The descriptions the rows of the class table hang on their classes, each
// defined beside its class.

#include "database/core/QeDbClassRegistry.h"

class QeDbDescribedFields;

const QeDbDescribedFields& qedbEllipseFields();
const QeDbDescribedFields& qedbCircleFields();
const QeDbDescribedFields& qedbArcFields();
const QeDbDescribedFields& qedbFaceFields();
const QeDbDescribedFields& qedbTraceFields();
const QeDbDescribedFields& qedbPointFields();
const QeDbDescribedFields& qedbPolygonMeshFields();
const QeDbDescribedFields& qedbShapeFields();
const QeDbDescribedFields& qedbPolyFaceMeshFields();
const QeDbDescribedFields& qedb2dPolylineFields();
const QeDbDescribedFields& qedb3dPolylineFields();
const QeDbDescribedFields& qedbLineFields();
const QeDbDescribedFields& qedbAlignedDimensionFields();
const QeDbDescribedFields& qedbRotatedDimensionFields();
const QeDbDescribedFields& qedbOrdinateDimensionFields();
const QeDbDescribedFields& qedb2LineAngularDimensionFields();
const QeDbDescribedFields& qedb3PointAngularDimensionFields();
const QeDbDescribedFields& qedbRadialDimensionFields();
const QeDbDescribedFields& qedbDiametricDimensionFields();
const QeDbDescribedFields& qedbRadialDimensionLargeFields();
const QeDbDescribedFields& qedbArcDimensionFields();
const QeDbDescribedFields& qedbDimAssocFields();
const QeDbDescribedFields& qedbFcfFields();
const QeDbDescribedFields& qedbSkyBackgroundFields();
const QeDbDescribedFields& qedbGroundPlaneBackgroundFields();
const QeDbDescribedFields& qedbImageBackgroundFields();
const QeDbDescribedFields& qedbGradientBackgroundFields();
const QeDbDescribedFields& qedbSolidBackgroundFields();
const QeDbDescribedFields& qedbRenderEntryFields();
const QeDbDescribedFields& qedbRenderEnvironmentFields();
const QeDbDescribedFields& qedbRenderGlobalFields();
const QeDbDescribedFields& qedbMentalRayRenderSettingsFields();
const QeDbDescribedFields& qedbRenderSettingsFields();
const QeDbDescribedFields& qedbWipeoutVariablesFields();
const QeDbDescribedFields& qedbRasterVariablesFields();
const QeDbDescribedFields& qedbRasterImageDefReactorFields();
const QeDbDescribedFields& qedbVisualStyleFields();

// Classes registered with an identity of their own, outside the table, and
// the filing operations each files itself, with why: what their row would say.
struct QeDbHandFilingOutsideRows {
  const char16_t* name;
  QeDbHandFiling hand;
};
inline constexpr QeDbHandFilingOutsideRows kQeDbHandFilingOutsideRows[] = {
    {u"AcDbSurface", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kModeler}},
    {u"AcDbExtrudedSurface", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kModeler}},
    {u"AcDbLoftedSurface", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kModeler}},
    {u"AcDbNurbSurface", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kModeler}},
    {u"AcDbPlaneSurface", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kModeler}},
    {u"AcDbRevolvedSurface", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kModeler}},
    {u"AcDbSweptSurface", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kModeler}},
    {u"AcDbCurvePath", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kNotMoved}},
    {u"AcDbMotionPath", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kNotMoved}},
    {u"AcDbPointPath", {kQeDbFilingDwg | kQeDbFilingDxf, QeDbHandFilingWhy::kNotMoved}},
};
