/*
 * Gives out the field descriptions of many database classes through free functions that take no
 * arguments and return a const reference. Code that needs a description can name it through these
 * declarations without including the header of the class it belongs to. As the result is a
 * reference, a caller has no null case to handle, owns nothing and cannot alter the description
 * through it.
 */
#pragma once
// The descriptions the rows of the class table hang on their classes, each
// defined beside its class.

#include "database/core/QeDbClassRegistry.h"

// A forward declaration is enough here, because the functions only return references to the type.
// Code that reads a member of a description has to include the full definition itself.
class QeDbDescribedFields;

// Annotation-scale data of the kinds that have no kind of their own.
const QeDbDescribedFields& qedbMTextContextDataFields();
// A definition must return an object that outlives the call, such as a static one. A reference to
// a local would dangle as soon as the function returned.
const QeDbDescribedFields& qedbMTextAttributeContextDataFields();
const QeDbDescribedFields& qedbBlkRefContextDataFields();
const QeDbDescribedFields& qedbFcfContextDataFields();
const QeDbDescribedFields& qedbLinkedDataFields();
const QeDbDescribedFields& qedbLinkedTableDataFields();
const QeDbDescribedFields& qedbFormattedTableDataFields();
const QeDbDescribedFields& qedbTableContentFields();
const QeDbDescribedFields& qedbColorFields();
const QeDbDescribedFields& qedbGroupFields();
const QeDbDescribedFields& qedbSunFields();
const QeDbDescribedFields& qedbLightFields();
const QeDbDescribedFields& qedbTableGeometryFields();
const QeDbDescribedFields& qedbCellStyleMapFields();
const QeDbDescribedFields& qedbSectionSettingsFields();

const QeDbDescribedFields& qedbEllipseFields();
const QeDbDescribedFields& qedbCircleFields();
const QeDbDescribedFields& qedbArcFields();
const QeDbDescribedFields& qedbFaceFields();
const QeDbDescribedFields& qedbTraceFields();
const QeDbDescribedFields& qedbPointFields();
const QeDbDescribedFields& qedbPolygonMeshFields();
const QeDbDescribedFields& qedbShapeFields();
const QeDbDescribedFields& qedbPolyFaceMeshFields();
// The digit is legal here because it follows the prefix; a C++ identifier cannot begin with one.
const QeDbDescribedFields& qedb2dPolylineFields();
const QeDbDescribedFields& qedb3dPolylineFields();
const QeDbDescribedFields& qedbLineFields();
const QeDbDescribedFields& qedbDimensionFields();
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
const QeDbDescribedFields& qedbLeaderFields();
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
