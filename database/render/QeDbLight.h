#pragma once
// A lamp placed in a drawing ("LIGHT"): distant, point, spot or photometric
// web light with its colour, intensity, cone, attenuation and shadows, and
// optionally photometric data (physical intensity, lamp colour, a web file
// and its rotation). Drawing files keep the photometric data in an
// extension record; memory filers carry them in the light's own data.

#include <array>
#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/entities/QeDbEntity.h"
#include "database/render/QeDbLightWeb.h"
#include "database/render/QeDbSun.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeGiContext;
class QeGiLightTraits;
class QeGiContextualColors;
class QeGiGeometry;
class QeGiLightTraitsImpl;
class QeGiSubEntityTraits;
struct QeDbFieldStepList;

class QeDbLight;

class QeDbLightImpl : public QeDbEntityImpl {
public:
  enum LightType : std::int32_t { kDistant = 1, kPoint = 2, kSpot = 3, kWeb = 10 };

  QeDbLightImpl();

  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // The lamp colour of the colour type: temperature, preset or custom.
  std::array<double, 3> lampColor() const;
  // The physical intensity in candela; a web light loads its web first.
  double physicalIntensityCandela(const QeDbObject* light);
  // Loads the web file once through the database's host services; whether
  // the web data are valid. A light outside a database never loads. A file
  // found but not opened raises eQeCantOpenFile and is tried again later.
  bool ensureWebLoaded(const QeDbObject* light);
  // Whether highlighting draws an extra glyph (units: LIGHTINGUNITS).
  bool hasExtraGlyph(int units) const;
  // The symbol of the light at a constant size on the screen (units per
  // pixel at its position), with its cones and limits while highlighted.
  // Contextual colours, when the view has them, replace the fixed ones.
  void drawGlyph(QeGiGeometry& geometry, QeGiSubEntityTraits& traits, QeGiContext* context,
                 const QeGiContextualColors* colors, double unitsPerPixel, const QeGeVector3d& viewDirection) const;
  // The extended light source's shape about the position.
  void drawShapeGlyph(QeGiGeometry& geometry, QeGiSubEntityTraits& traits, const QeGiContextualColors* colors) const;

  std::int32_t classVersion = 1;
  QeString name;
  std::int32_t lightType = kSpot;
  bool isOn = true;
  bool plotGlyph = false;
  QeCmColor lightColor;
  double intensity = 1.0;
  QeGePoint3d position{0.0, 0.0, 0.0};
  QeGePoint3d targetLocation{1.0, 1.0, 1.0};
  // The attenuation record, in the order the traits take it.
  std::int32_t attenuationType = 0;
  bool useAttenuationLimits = false;
  double attenuationStartLimit = 1.0;
  double attenuationEndLimit = 10.0;
  double hotspotAngle = 0.7853981633974483;
  double falloffAngle = 0.8726646259971648;
  // The extended shadow record.
  QeGiShadowParameters shadowParameters;
  std::uint16_t shadowSamples = 16;
  bool shapeVisible = false;
  std::int32_t extendedLightShape = 4;
  double extendedLightLength = 0.0;
  double extendedLightWidth = 0.0;
  double extendedLightRadius = 0.0;
  // Photometric data.
  bool hasPhotometricData = false;
  std::int32_t physicalIntensityMethod = 0;
  double physicalIntensity = 1500.0;
  double illuminanceDistance = 1.0;
  std::int32_t lampColorType = 1;
  double lampColorTemperature = 3600.0;
  std::int32_t lampColorPreset = 0;
  std::array<double, 3> lampColorRgb{1.0, 1.0, 1.0};  // never filed
  QeString webFile;
  QeGeVector3d webRotation{0.0, 0.0, 0.0};  // degrees about x, y, z
  bool hasTargetGrip = false;
  std::int32_t glyphDisplay = 0;
  double photometricValue49 = 0.0;
  double photometricAngle50 = 0.0;
  double photometricAngle51 = 0.0;
  double photometricAngle53 = 1.0;
  double photometricAngle54 = 0.0;
  double photometricAngle55 = 0.0;
  // -1 not tried, 0 failed, 1 loaded.
  std::int32_t webLoadState = -1;
  QeDbLightWebData webData;
  bool highlightGlyph = false;
};

// The web data for a drawing: a web file that cannot be opened draws the
// light as one without them, and the next drawing tries the file again.
bool qedbWebLoadedForDrawing(QeDbLightImpl* light, const QeDbObject* object);

class QeDbLight : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbLight)
public:
  ~QeDbLight() override;

  // eQeNotInitializedYet when the class is not registered.
  static QeSmartPtr<QeDbLight> createObject();
  QeDbLightImpl* lightImpl() const { return static_cast<QeDbLightImpl*>(impl()); }

  int onErase(bool erasing) override;
  // The entity's traits; given light traits, fills them as well.
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int highlightImpl(bool on, const QeDbFullSubentPath* path = nullptr) const override;
  // A glyph per viewport; the world draw gives only the position for extents.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;

  // The light type: 1, 2, 3 or 10 draw; any other value is kept only.
  std::int32_t lightType() const;
  void setLightType(std::int32_t type);
  // Fills a light traits holder: the standard values, those of the light's
  // kind and, with photometric data, the photometric ones. A holder of
  // another kind than the light's raises eQeNotThatKindOfClass; a type that is none of the four
  // fills only the standard values. Answers the attribute bits to add.
  std::uint32_t fillLightInterface(QeGiLightTraits& traits) const;
  std::uint32_t fillLightTraits(QeGiLightTraitsImpl* traits) const;

protected:
  explicit QeDbLight(QeDbObjectImpl* impl);
};

// The lamp colour of a colour temperature in kelvin (clamped to 1000-20000)
// and of a preset (14 the custom colour, unknown presets black).
std::array<double, 3> qedbLampColorOfTemperature(double kelvin);
std::array<double, 3> qedbLampColorOfPreset(std::int32_t preset, const std::array<double, 3>& custom);
// A uniform cubic B-spline through the rows of a keyed table (ascending keys).
std::array<double, 3> qedbKeyedBSplineLookup(const double* keys, const std::array<double, 3>* values, int count,
                                            double x);

void qedbLightInitClasses();
void qedbLightUninitClasses();
