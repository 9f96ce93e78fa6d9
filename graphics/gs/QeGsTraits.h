#pragma once
// What lights, backgrounds, viewports, visual styles and render
// environments leave when they draw: not geometry but their settings, kept
// in plain value holders that the graphics system's nodes and view
// properties read back.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gi/QeGiMaterial.h"
#include "graphics/gi/QeGiRenderTraits.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeError.h"
#include "kernel/QeOpaqueId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

inline constexpr std::uint32_t kQeGsRgbBlack = 0xC2000000u;

// ---------------------------------------------------------------------------
// Lights.

struct QeGiLightShadowRecord {
  bool castsShadows = true;
  std::int32_t shadowType = 0;
  std::uint16_t mapSize = 256;
  std::uint8_t mapSoftness = 1;
  // The extended form only.
  std::uint16_t samples = 16;
  bool shapeVisible = false;
  std::int32_t shape = 4;
  double length = 0.0, width = 0.0, height = 0.0;
  // The first form: the first four values.
  void assignBasic(const QeGiLightShadowRecord& other);
  bool operator==(const QeGiLightShadowRecord& other) const = default;
};

struct QeGiLightAttenuationRecord {
  std::int32_t attenuationType = 0;
  bool useLimits = false;
  double startLimit = 1.0;
  double endLimit = 10.0;
};

class QeGiLightTraitsImpl : public QeRxObject {
public:
  enum Kind : std::int32_t { kDistant = 1, kPoint = 2, kSpot = 3, kWeb = 10 };
  explicit QeGiLightTraitsImpl(Kind kind) : m_kind(kind) {}
  Kind kind() const { return m_kind; }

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

private:
  Kind m_kind;
  QeGiLightShadowRecord m_shadows;
  double m_hotspot = 0.0;
  double m_falloff = 0.0;
};

// ---------------------------------------------------------------------------
// Backgrounds.

struct QeGiSkyRecord {
  std::int32_t status = 0;
  double intensityFactor = 0.0, haze = 0.0, horizonHeight = 0.0, horizonBlur = 0.0;
  std::uint32_t groundColor = kQeGsRgbBlack;
  std::uint32_t nightColor = kQeGsRgbBlack;
  std::int32_t aerialPerspective = 0;
  double visibilityDistance = 0.0, diskScale = 0.0, glowIntensity = 0.0, diskIntensity = 0.0;
  std::int32_t samples = 0;
  double sunDirection[3] = {0.0, 0.0, 0.0};
  double redBlueShift = 0.0, saturation = 0.0;
  bool operator==(const QeGiSkyRecord& other) const = default;
};

class QeGiBackgroundTraitsImpl : public QeRxObject {
public:
  enum Kind : std::int32_t { kSolid = 5, kGradient = 6, kImage = 7, kGroundPlane = 8, kSky = 11 };
  explicit QeGiBackgroundTraitsImpl(Kind kind) : m_kind(kind) {}
  Kind kind() const { return m_kind; }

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

private:
  Kind m_kind;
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
class QeGiRenderSettingsTraitsImpl : public QeRxObject, public QeGiRenderSettingsTraits {
public:
  QeGiMentalRayRecord record = qegsRenderSettingsCreationValues();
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

// The traits a light or a background is given to draw into: it fills the
// holder (a holder of another kind than the drawable's is left alone or
// refused as the drawable says).
class QeGsLightDrawableTraits : public QeGiDrawableTraits {
public:
  explicit QeGsLightDrawableTraits(QeGiLightTraitsImpl& light) : holder(light) {}
  QeGiLightTraitsImpl& holder;
};

class QeGsBackgroundDrawableTraits : public QeGiDrawableTraits {
public:
  explicit QeGsBackgroundDrawableTraits(QeGiBackgroundTraitsImpl& background) : holder(background) {}
  QeGiBackgroundTraitsImpl& holder;
};

// New reference-counted holders, as the module's creation functions make
// them.
QeSmartPtr<QeGiLightTraitsImpl> qegsNewLightTraits(QeGiLightTraitsImpl::Kind kind);
QeSmartPtr<QeGiBackgroundTraitsImpl> qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::Kind kind);

// The holder class the module registers for a light type (its second
// version) or a background kind; null for any other.
const char16_t* qegsLightTraitsClassName(std::int32_t lightType);
const char16_t* qegsBackgroundTraitsClassName(std::int32_t backgroundKind);
// The module's creation functions of the light, background, viewport and
// visual-style holders, by class name; null for another name.
QeRxObjectPtr (*qegsTraitsCreator(const char16_t* className))();

// A traits object made by its registered class: 254 when the class is not
// registered, 63 when it makes another kind of object.
QeRxObjectPtr qegsNewTraitsObject(const char16_t* className);
template <class T>
QeSmartPtr<T> qegsNewTraits(const char16_t* className) {
  QeRxObjectPtr made = qegsNewTraitsObject(className);
  QeSmartPtr<T> typed(dynamic_cast<T*>(made.get()));
  if (!typed) throw QeError(eQeNotThatKindOfClass);
  return typed;
}

class QeGiDrawable;
// A holder made by its registered class and filled by the drawable: 254
// when the class is not registered, 63 when it makes another kind of
// object.
QeSmartPtr<QeGiLightTraitsImpl> qegsLightTraitsOf(const QeGiDrawable& drawable, const char16_t* className);
QeSmartPtr<QeGiBackgroundTraitsImpl> qegsBackgroundTraitsOf(const QeGiDrawable& drawable,
                                                            const char16_t* className);
