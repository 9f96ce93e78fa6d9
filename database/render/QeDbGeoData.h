#pragma once
// The geographic location of a drawing: a geographic point paired with a
// drawing point, units, north, and a mesh of point pairs and triangles
// ("GEODATA"). Three record layouts: version 1 for files up to 2007 (the
// values it has no place for travel in a trailing "CIVIL3D_DATA" block),
// 2 for 2010 and 3 after. Nothing but filing reads the fields.

#include <array>
#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector2d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeString.h"

class QeDbDescribedFields;

class QeDbGeoDataImpl : public QeDbObjectImpl {
public:
  QeDbGeoDataImpl();

  QeDbObjectId linkedObjectId;
  std::int16_t typeCode = 1;
  QeGePoint3d drawingPoint{0.0, 0.0, 0.0};
  // x the longitude, y the latitude.
  QeGePoint3d geographicPoint{-122.394, 37.795, 1.0};
  double unitScale1 = 1.0;
  std::int32_t unitCode1 = 6;
  double unitScale2 = 1.0;
  std::int32_t unitCode2 = 6;
  QeGeVector3d normal{0.0, 0.0, 1.0};
  QeGeVector2d northVector{0.0, 1.0};
  std::int32_t civilCode = 3;
  double civilFactor = 1.0;
  bool civilFlag = false;
  double civilValue1 = 0.0;
  double civilValue2 = 0.0;
  QeString definitionText;
  QeString geoRssText;
  QeString extraText1, extraText2, extraText3;
  // The i-th source point pairs with the i-th target point.
  std::vector<QeGePoint2d> sourcePoints;
  std::vector<QeGePoint2d> targetPoints;
  std::vector<std::array<std::int32_t, 3>> triangles;
  // A DXF read's 303 pieces, waiting for the 301 that ends the definition;
  // empty outside a read.
  QeString pendingDefinition;
};

class QeDbGeoData : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbGeoData)
public:
  static QeSmartPtr<QeDbGeoData> createObject();
  QeDbGeoDataImpl* geoImpl() const { return static_cast<QeDbGeoDataImpl*>(impl()); }

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  // The fields of every layout in every form.
  static const QeDbDescribedFields& fields();

  // The layout a filer of this version gets: 1 up to 2007, 2 for 2010, 3 after.
  static std::int32_t objectVersionFor(int dwgVersion);

  // The north angle of the version-1 layouts: the unsigned angle between a
  // north vector and +Y (0 to pi), and the vector it reads back as.
  static double northAngle(const QeGeVector2d& north);
  static QeGeVector2d northFromAngle(double radians);

protected:
  explicit QeDbGeoData(QeDbObjectImpl* impl);
};

void qedbGeoDataInitClasses();
void qedbGeoDataUninitClasses();
