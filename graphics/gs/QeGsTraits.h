#pragma once
// What lights, backgrounds, viewports, visual styles and render
// environments leave when they draw: not geometry but their settings, kept
// in plain value holders that the graphics system's nodes and view
// properties read back.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gi/QeGiLightTraits.h"
#include "graphics/gi/QeGiMaterial.h"
#include "graphics/gi/QeGiRenderTraits.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeError.h"
#include "kernel/QeOpaqueId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

// ---------------------------------------------------------------------------
// Lights.

// What a light holder keeps, whichever interface of its class filled it:
// the graphics system's nodes read the values here.
class QeGiLightTraitsImpl : public QeRxObject {
public:
  enum Kind : std::int32_t { kDistant = 1, kPoint = 2, kSpot = 3, kWeb = 10 };
  Kind kind() const { return m_kind; }
  // The interface of the holder's class, which a drawable fills.
  virtual QeGiLightTraits& traits() = 0;

  bool on = false;
  double intensity = 0.0;
  QeEntityColor color{kQeGsRgbBlack};
  // Point, spot and web.
  QeGePoint3d position;
  QeGiLightAttenuationRecord attenuation;
  // Point and web.
  bool hasTarget = false;
  // Point, spot and web.
  QeGePoint3d target;
  // Distant.
  QeGeVector3d direction{0, 0, 0};
  bool distantFlag = false;
  double photometricIntensity = 1500.0;
  double photometricColor[3] = {1.0, 1.0, 1.0};
  // Web.
  QeString webFileName;
  QeGeVector3d webRotation{0, 0, 0};
  double webFlux = 0.0;
  std::int32_t webFileType = 3;
  std::int32_t webSymmetry = 0;
  bool webHorizontalAngles = false;

  // The first interface version copies the first four shadow values, the
  // second the whole record.
  void setShadowParameters(const QeGiLightShadowRecord& shadows) { m_shadows.assignBasic(shadows); }
  QeGiLightShadowRecord shadowParameters() const;
  void setShadowParametersEx(const QeGiLightShadowRecord& shadows) { m_shadows = shadows; }
  const QeGiLightShadowRecord& shadowParametersEx() const { return m_shadows; }

  // Spot: false, and both unchanged, unless 0 <= hotspot <= falloff <= 160
  // degrees (the angles are in radians).
  bool setHotspotAndFalloff(double hotspot, double falloff);
  double hotspot() const { return m_hotspot; }
  double falloff() const { return m_falloff; }

protected:
  explicit QeGiLightTraitsImpl(Kind kind) : m_kind(kind) {}

private:
  Kind m_kind;
  QeGiLightShadowRecord m_shadows;
  double m_hotspot = 0.0;
  double m_falloff = 0.0;
};

// ---------------------------------------------------------------------------
// Backgrounds.

// What a background holder keeps, filled through its class's interface.
class QeGiBackgroundTraitsImpl : public QeRxObject {
public:
  enum Kind : std::int32_t { kSolid = 5, kGradient = 6, kImage = 7, kGroundPlane = 8, kSky = 11 };
  Kind kind() const { return m_kind; }
  virtual QeGiDrawableTraits& traits() = 0;

  // Solid: colors[0]; gradient: colors[0..2] (top, middle, bottom) and
  // values[0..2] (horizon, height, rotation); ground plane: colors[0..5].
  QeEntityColor colors[6] = {QeEntityColor(kQeGsRgbBlack), QeEntityColor(kQeGsRgbBlack),
                             QeEntityColor(kQeGsRgbBlack), QeEntityColor(kQeGsRgbBlack),
                             QeEntityColor(kQeGsRgbBlack), QeEntityColor(kQeGsRgbBlack)};
  double values[4] = {0.0, 0.0, 0.0, 0.0};
  // Image.
  QeString imageFileName;
  bool imageFlags[3] = {false, false, false};
  // Sky.
  QeGiSkyRecord sky;

protected:
  explicit QeGiBackgroundTraitsImpl(Kind kind) : m_kind(kind) {}

private:
  Kind m_kind;
};

// The holders of the classes the module registers: each answers the
// operations of its interface over the values above.
namespace qegstraits {

template <class I>
class LightOps : public QeGiLightTraitsImpl, public I {
public:
  using D = QeGiLightTraitsImpl;
  explicit LightOps(Kind kind) : QeGiLightTraitsImpl(kind) {}
  QeGiLightTraits& traits() override { return *this; }
  void setOn(bool value) override { D::on = value; }
  bool isOn() const override { return D::on; }
  void setIntensity(double value) override { D::intensity = value; }
  double intensity() const override { return D::intensity; }
  void setLightColor(const QeEntityColor& value) override { D::color = value; }
  QeEntityColor lightColor() const override { return D::color; }
  void setShadowParameters(const QeGiLightShadowRecord& value) override { D::setShadowParameters(value); }
  QeGiLightShadowRecord shadowParameters() const override { return D::shadowParameters(); }
};

template <class I>
class PointOps : public LightOps<I> {
public:
  using D = QeGiLightTraitsImpl;
  using LightOps<I>::LightOps;
  void setPosition(const QeGePoint3d& value) override { D::position = value; }
  QeGePoint3d position() const override { return D::position; }
  QeGiLightAttenuationRecord lightAttenuation() const override { return D::attenuation; }
  void setAttenuation(const QeGiLightAttenuationRecord& value) override { D::attenuation = value; }
};

template <class I>
class SpotOps : public PointOps<I> {
public:
  using D = QeGiLightTraitsImpl;
  using PointOps<I>::PointOps;
  void setTargetLocation(const QeGePoint3d& value) override { D::target = value; }
  QeGePoint3d targetLocation() const override { return D::target; }
  bool setHotspotAndFalloff(double hotspot, double falloff) override { return D::setHotspotAndFalloff(hotspot, falloff); }
  double hotspot() const override { return D::hotspot(); }
  double falloff() const override { return D::falloff(); }
};

template <class I>
class DistantOps : public LightOps<I> {
public:
  using D = QeGiLightTraitsImpl;
  using LightOps<I>::LightOps;
  void setLightDirection(const QeGeVector3d& value) override { D::direction = value; }
  QeGeVector3d lightDirection() const override { return D::direction; }
  void setIsSunlight(bool value) override { D::distantFlag = value; }
  bool isSunlight() const override { return D::distantFlag; }
};

// The second versions' photometric values and whole shadow record.
template <class Base>
class PhotometricOps : public Base {
public:
  using D = QeGiLightTraitsImpl;
  using Base::Base;
  void setPhysicalIntensity(double value) override { D::photometricIntensity = value; }
  double physicalIntensity() const override { return D::photometricIntensity; }
  void setLampColor(const QeGiLampColor& value) override {
    for (int i = 0; i < 3; ++i) D::photometricColor[i] = value.rgb[i];
  }
  QeGiLampColor lampColor() const override {
    QeGiLampColor value;
    for (int i = 0; i < 3; ++i) value.rgb[i] = D::photometricColor[i];
    return value;
  }
  void setShadowParametersEx(const QeGiLightShadowRecord& value) override { D::setShadowParametersEx(value); }
  QeGiLightShadowRecord shadowParametersEx() const override { return D::shadowParametersEx(); }
};

template <class I>
class Point2Ops : public PhotometricOps<PointOps<I>> {
public:
  using D = QeGiLightTraitsImpl;
  using PhotometricOps<PointOps<I>>::PhotometricOps;
  void setHasTarget(bool value) override { D::hasTarget = value; }
  bool hasTarget() const override { return D::hasTarget; }
  void setTargetLocation(const QeGePoint3d& value) override { D::target = value; }
  QeGePoint3d targetLocation() const override { return D::target; }
};

class WebOps : public Point2Ops<QeGiWebLightTraits> {
public:
  WebOps() : Point2Ops(kWeb) {}
  void setWebFile(const QeString& value) override { webFileName = value; }
  QeString webFile() const override { return webFileName; }
  void setWebRotation(const QeGeVector3d& value) override { D::webRotation = value; }
  QeGeVector3d webRotation() const override { return D::webRotation; }
  void setWebFlux(double value) override { D::webFlux = value; }
  double webFlux() const override { return D::webFlux; }
  void setWebFileType(std::int32_t value) override { D::webFileType = value; }
  std::int32_t webFileType() const override { return D::webFileType; }
  void setWebSymmetry(std::int32_t value) override { D::webSymmetry = value; }
  std::int32_t webSymmetry() const override { return D::webSymmetry; }
  void setWebHorizontalAngles(bool value) override { D::webHorizontalAngles = value; }
  bool webHorizontalAngles() const override { return D::webHorizontalAngles; }
};

template <class I>
class BackgroundOps : public QeGiBackgroundTraitsImpl, public I {
public:
  explicit BackgroundOps(Kind kind) : QeGiBackgroundTraitsImpl(kind) {}
  QeGiDrawableTraits& traits() override { return *this; }
};

}  // namespace qegstraits

class QeGiPointLightTraitsImpl : public qegstraits::PointOps<QeGiPointLightTraits> {
public:
  QeGiPointLightTraitsImpl() : PointOps(kPoint) {}
};
class QeGiSpotLightTraitsImpl : public qegstraits::SpotOps<QeGiSpotLightTraits> {
public:
  QeGiSpotLightTraitsImpl() : SpotOps(kSpot) {}
};
class QeGiDistantLightTraitsImpl : public qegstraits::DistantOps<QeGiDistantLightTraits> {
public:
  QeGiDistantLightTraitsImpl() : DistantOps(kDistant) {}
};
class QeGiPointLightTraits2Impl : public qegstraits::Point2Ops<QeGiPointLightTraits2> {
public:
  QeGiPointLightTraits2Impl() : Point2Ops(kPoint) {}
};
class QeGiSpotLightTraits2Impl : public qegstraits::PhotometricOps<qegstraits::SpotOps<QeGiSpotLightTraits2>> {
public:
  QeGiSpotLightTraits2Impl() : PhotometricOps(kSpot) {}
};
class QeGiDistantLightTraits2Impl
    : public qegstraits::PhotometricOps<qegstraits::DistantOps<QeGiDistantLightTraits2>> {
public:
  QeGiDistantLightTraits2Impl() : PhotometricOps(kDistant) {}
};
class QeGiWebLightTraitsImpl : public qegstraits::WebOps {};

class QeGiSolidBackgroundTraitsImpl : public qegstraits::BackgroundOps<QeGiSolidBackgroundTraits> {
public:
  QeGiSolidBackgroundTraitsImpl() : BackgroundOps(kSolid) {}
  void setColorSolid(const QeEntityColor& value) override { colors[0] = value; }
  QeEntityColor colorSolid() const override { return colors[0]; }
};

class QeGiGradientBackgroundTraitsImpl : public qegstraits::BackgroundOps<QeGiGradientBackgroundTraits> {
public:
  QeGiGradientBackgroundTraitsImpl() : BackgroundOps(kGradient) {}
  void setColorTop(const QeEntityColor& value) override { colors[0] = value; }
  QeEntityColor colorTop() const override { return colors[0]; }
  void setColorMiddle(const QeEntityColor& value) override { colors[1] = value; }
  QeEntityColor colorMiddle() const override { return colors[1]; }
  void setColorBottom(const QeEntityColor& value) override { colors[2] = value; }
  QeEntityColor colorBottom() const override { return colors[2]; }
  void setHorizon(double value) override { values[0] = value; }
  double horizon() const override { return values[0]; }
  void setHeight(double value) override { values[1] = value; }
  double height() const override { return values[1]; }
  void setRotation(double value) override { values[2] = value; }
  double rotation() const override { return values[2]; }
};

class QeGiImageBackgroundTraitsImpl : public qegstraits::BackgroundOps<QeGiImageBackgroundTraits> {
public:
  QeGiImageBackgroundTraitsImpl() : BackgroundOps(kImage) {}
  void setImageFilename(const QeString& value) override { imageFileName = value; }
  QeString imageFilename() const override { return imageFileName; }
  void setFitToScreen(bool value) override { imageFlags[0] = value; }
  bool fitToScreen() const override { return imageFlags[0]; }
  void setMaintainAspectRatio(bool value) override { imageFlags[1] = value; }
  bool maintainAspectRatio() const override { return imageFlags[1]; }
  void setUseTiling(bool value) override { imageFlags[2] = value; }
  bool useTiling() const override { return imageFlags[2]; }
  void setXOffset(double value) override { values[0] = value; }
  double xOffset() const override { return values[0]; }
  void setYOffset(double value) override { values[1] = value; }
  double yOffset() const override { return values[1]; }
  void setXScale(double value) override { values[2] = value; }
  double xScale() const override { return values[2]; }
  void setYScale(double value) override { values[3] = value; }
  double yScale() const override { return values[3]; }
};

class QeGiGroundPlaneBackgroundTraitsImpl : public qegstraits::BackgroundOps<QeGiGroundPlaneBackgroundTraits> {
public:
  QeGiGroundPlaneBackgroundTraitsImpl() : BackgroundOps(kGroundPlane) {}
  void setColorSkyZenith(const QeEntityColor& value) override { colors[0] = value; }
  QeEntityColor colorSkyZenith() const override { return colors[0]; }
  void setColorSkyHorizon(const QeEntityColor& value) override { colors[1] = value; }
  QeEntityColor colorSkyHorizon() const override { return colors[1]; }
  void setColorUndergroundHorizon(const QeEntityColor& value) override { colors[2] = value; }
  QeEntityColor colorUndergroundHorizon() const override { return colors[2]; }
  void setColorUndergroundAzimuth(const QeEntityColor& value) override { colors[3] = value; }
  QeEntityColor colorUndergroundAzimuth() const override { return colors[3]; }
  void setColorGroundPlaneNear(const QeEntityColor& value) override { colors[4] = value; }
  QeEntityColor colorGroundPlaneNear() const override { return colors[4]; }
  void setColorGroundPlaneFar(const QeEntityColor& value) override { colors[5] = value; }
  QeEntityColor colorGroundPlaneFar() const override { return colors[5]; }
};

class QeGiSkyBackgroundTraitsImpl : public qegstraits::BackgroundOps<QeGiSkyBackgroundTraits> {
public:
  QeGiSkyBackgroundTraitsImpl() : BackgroundOps(kSky) {}
  void setSkyParameters(const QeGiSkyRecord& value) override { sky = value; }
  QeGiSkyRecord skyParameters() const override { return sky; }
};

// ---------------------------------------------------------------------------
// Viewport, visual style and render environment.

class QeGiViewportTraitsImpl : public QeRxObject, public QeGiViewportTraits {
public:
  QeOpaqueId background;
  bool defaultLightingOn = false;
  std::int32_t defaultLightingType = 0;
  QeEntityColor ambientLightColor{kQeGsRgbBlack};
  double brightness = 50.0, contrast = 50.0;
  QeOpaqueId renderEnvironment, renderSettings;
  // The one drawable-traits value a viewport keeps.
  QeOpaqueId visualStyle;
  QeGiToneOperatorParametersStatic toneOperatorParameters;

  void setBackground(const QeOpaqueId& id) override { background = id; }
  void setDefaultLightingOn(bool on) override { defaultLightingOn = on; }
  void setDefaultLightingType(std::int32_t type) override { defaultLightingType = type; }
  void setAmbientLightColor(const QeEntityColor& color) override { ambientLightColor = color; }
  void setBrightness(double value) override { brightness = value; }
  void setContrast(double value) override { contrast = value; }
  void setRenderEnvironment(const QeOpaqueId& id) override { renderEnvironment = id; }
  void setRenderSettings(const QeOpaqueId& id) override { renderSettings = id; }
  void setVisualStyle(const QeOpaqueId& id) override { visualStyle = id; }
  void setToneOperatorParameters(const QeGiToneOperatorParameters& parameters) override {
    static_cast<QeGiToneOperatorParameters&>(toneOperatorParameters) = parameters;
  }
};

class QeGiVisualStyleTraitsImpl : public QeRxObject, public QeGiVisualStyleTraits {
public:
  QeOpaqueId visualStyle;
  void setVisualStyle(const QeOpaqueId& id) override { visualStyle = id; }
};

class QeGiRenderEnvironmentTraitsImpl : public QeRxObject, public QeGiRenderEnvironmentTraitsTaker {};

// The render settings as a new holder has them before a drawable fills it.
QeGiMentalRayRecord qegsRenderSettingsCreationValues();

// The basic render settings: the first six values of the record.
class QeGiRenderSettingsTraitsImpl : public QeRxObject,
                                     public QeGiRenderSettingsTraits,
                                     public QeGiRenderSettingsValues {
public:
  QeGiRenderSettingsTraitsImpl() { record = qegsRenderSettingsCreationValues(); }
  void setMaterialsEnabled(bool v) override { record.materials = v; }
  void setTextureSamplingEnabled(bool v) override { record.textureSampling = v; }
  void setBackFacesEnabled(bool v) override { record.backFaces = v; }
  void setShadowsEnabled(bool v) override { record.shadows = v; }
  void setExtraFlag(bool v) override { record.extraFlag = v; }
  void setScaleToMetres(double v) override { record.scaleToMetres = v; }
};

class QeGiMentalRayRenderSettingsTraitsImpl : public QeRxObject, public QeGiMentalRayRenderSettingsTraitsTaker {
public:
  QeGiMentalRayRenderSettingsTraitsImpl() { record = qegsRenderSettingsCreationValues(); }
};

// Whether two records differ in what a rebuild depends on: every value but
// the settings-info values that follow the energy multiplier.
bool qegsRenderSettingsDiffer(const QeGiMentalRayRecord& a, const QeGiMentalRayRecord& b);

// New reference-counted holders of the second versions' classes, as the
// module's creation functions make them.
QeSmartPtr<QeGiLightTraitsImpl> qegsNewLightTraits(QeGiLightTraitsImpl::Kind kind);
QeSmartPtr<QeGiBackgroundTraitsImpl> qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::Kind kind);

// The holder class the module registers for a light type (its second
// version) or a background kind; null for any other.
const char16_t* qegsLightTraitsClassName(std::int32_t lightType);
const char16_t* qegsBackgroundTraitsClassName(std::int32_t backgroundKind);
// The module's creation functions of the light, background, viewport and
// visual-style holders, by class name; null for another name.
QeRxObjectPtr (*qegsTraitsCreator(const char16_t* className))();

// A traits object made by its registered class: eQeNotInitializedYet when the
// class is not registered, eQeNotThatKindOfClass when it makes another kind of
// object.
QeRxObjectPtr qegsNewTraitsObject(const char16_t* className);
template <class T>
QeSmartPtr<T> qegsNewTraits(const char16_t* className) {
  QeRxObjectPtr made = qegsNewTraitsObject(className);
  QeSmartPtr<T> typed(dynamic_cast<T*>(made.get()));
  if (!typed) throw QeError(eQeNotThatKindOfClass);
  return typed;
}

class QeGiDrawable;
// A holder made by its registered class and filled by the drawable:
// eQeNotInitializedYet when the class is not registered, eQeNotThatKindOfClass
// when it makes another kind of object.
QeSmartPtr<QeGiLightTraitsImpl> qegsLightTraitsOf(const QeGiDrawable& drawable, const char16_t* className);
QeSmartPtr<QeGiBackgroundTraitsImpl> qegsBackgroundTraitsOf(const QeGiDrawable& drawable,
                                                            const char16_t* className);
