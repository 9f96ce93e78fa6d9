/*
 * Defines the calls through which a light or a background hands over its settings, and the plain
 * records that carry grouped values. The interfaces hold no data: they pair setters with getters,
 * and the implementing class decides where values live. Lights are built in steps, from what they
 * share, to a kind (point, spot or distant), to that kind's second version, with web lights on top
 * of the second point version. Each background kind derives directly from the drawable traits, so
 * it can be handled only through its own interface or that base.
 */
#pragma once
// What a light or a background tells when it draws: its settings, set on
// the traits interface of its kind (and read back by whoever keeps them).
// A drawable of any origin fills these; the graphics system's holders
// implement them.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeString.h"

// Not the integer 0: a colour word cleared to zero compares unequal to this black.
inline constexpr std::uint32_t kQeGsRgbBlack = 0xC2000000u;

// ---------------------------------------------------------------------------
// Lights.

struct QeGiLightShadowRecord {
  // Shadows are on by default, so a record nobody has filled still asks for them.
  bool castsShadows = true;
  std::int32_t shadowType = 0;
  std::uint16_t mapSize = 256;
  std::uint8_t mapSoftness = 1;
  // The extended form only.
  std::uint16_t samples = 16;
  // From samples down, the values are outside assignBasic and travel only when the whole record is
  // copied.
  bool shapeVisible = false;
  std::int32_t shape = 4;
  double length = 0.0, width = 0.0, height = 0.0;
  // The first form: the first four values.
  void assignBasic(const QeGiLightShadowRecord& other) {
    // The extended values keep what this record held before. With samples 64 and mapSize 1024
    // here, taking a default record gives mapSize 256 but leaves samples at 64.
    castsShadows = other.castsShadows;
    shadowType = other.shadowType;
    mapSize = other.mapSize;
    mapSoftness = other.mapSoftness;
  }
  // Compares the extended values too, so two records that agree after assignBasic may still be
  // unequal. Sizes are compared exactly, without a tolerance.
  bool operator==(const QeGiLightShadowRecord& other) const = default;
};

struct QeGiLightAttenuationRecord {
  std::int32_t attenuationType = 0;
  // The limits below keep their values while this is false and still count in the comparison: two
  // records with limits off but end limits 10 and 20 are unequal.
  bool useLimits = false;
  double startLimit = 1.0;
  double endLimit = 10.0;
  bool operator==(const QeGiLightAttenuationRecord& other) const = default;
};

// A lamp's colour as red, green and blue fractions.
struct QeGiLampColor {
  // White by default. The record does not clamp or check the fractions.
  double rgb[3] = {1.0, 1.0, 1.0};
  bool operator==(const QeGiLampColor& other) const = default;
};

class QeGiLightTraits : public QeGiDrawableTraits {
public:
  virtual void setOn(bool on) = 0;
  virtual bool isOn() const = 0;
  virtual void setIntensity(double intensity) = 0;
  virtual double intensity() const = 0;
  virtual void setLightColor(const QeEntityColor& color) = 0;
  virtual QeEntityColor lightColor() const = 0;
  // The first form of the shadow record: its first four values.
  virtual void setShadowParameters(const QeGiLightShadowRecord& shadows) = 0;
  // The record type has room for the extended values, but this form speaks only for the first
  // four; shadowParametersEx of the second versions carries the rest.
  virtual QeGiLightShadowRecord shadowParameters() const = 0;
};

class QeGiPointLightTraits : public QeGiLightTraits {
public:
  virtual void setPosition(const QeGePoint3d& position) = 0;
  virtual QeGePoint3d position() const = 0;
  // Returned by value, so editing the result does not change the light. Read it, alter it and pass
  // it back through setAttenuation.
  virtual QeGiLightAttenuationRecord lightAttenuation() const = 0;
  virtual void setAttenuation(const QeGiLightAttenuationRecord& attenuation) = 0;
};

// Declares position and attenuation again instead of deriving from the point light, so a spot
// light cannot be passed where point light traits are expected.
class QeGiSpotLightTraits : public QeGiLightTraits {
public:
  virtual void setPosition(const QeGePoint3d& position) = 0;
  virtual QeGePoint3d position() const = 0;
  virtual void setTargetLocation(const QeGePoint3d& target) = 0;
  virtual QeGePoint3d targetLocation() const = 0;
  // False, and both unchanged, unless 0 <= hotspot <= falloff <= 160
  // degrees (the angles are in radians).
  virtual bool setHotspotAndFalloff(double hotspot, double falloff) = 0;
  // The two angles are read separately but set together, because their order is checked as a pair.
  // Hotspot 0.5 with falloff 0.4 is refused and the former angles stay; the upper bound of 160
  // degrees is about 2.79 radians.
  virtual double hotspot() const = 0;
  virtual double falloff() const = 0;
  virtual QeGiLightAttenuationRecord lightAttenuation() const = 0;
  virtual void setAttenuation(const QeGiLightAttenuationRecord& attenuation) = 0;
};

// Has a direction in place of a position, and no attenuation record.
class QeGiDistantLightTraits : public QeGiLightTraits {
public:
  virtual void setLightDirection(const QeGeVector3d& direction) = 0;
  virtual QeGeVector3d lightDirection() const = 0;
  virtual void setIsSunlight(bool sunlight) = 0;
  virtual bool isSunlight() const = 0;
};

// The second versions add the photometric values and the whole shadow
// record.
class QeGiPointLightTraits2 : public QeGiPointLightTraits {
public:
  // Separate from setIntensity, and given in candela; nothing at this level derives one from the
  // other.
  virtual void setPhysicalIntensity(double candela) = 0;
  virtual double physicalIntensity() const = 0;
  virtual void setLampColor(const QeGiLampColor& color) = 0;
  virtual QeGiLampColor lampColor() const = 0;
  // Takes all ten values of the record, where setShadowParameters takes four.
  virtual void setShadowParametersEx(const QeGiLightShadowRecord& shadows) = 0;
  virtual QeGiLightShadowRecord shadowParametersEx() const = 0;
  // The flag and the target point arrive by separate calls, and the interface does not tie one to
  // the other.
  virtual void setHasTarget(bool hasTarget) = 0;
  virtual bool hasTarget() const = 0;
  virtual void setTargetLocation(const QeGePoint3d& target) = 0;
  virtual QeGePoint3d targetLocation() const = 0;
};

// The photometric and shadow members are declared afresh in each second version, with no common
// base, so a change to one must be repeated in the others.
class QeGiSpotLightTraits2 : public QeGiSpotLightTraits {
public:
  virtual void setPhysicalIntensity(double candela) = 0;
  virtual double physicalIntensity() const = 0;
  virtual void setLampColor(const QeGiLampColor& color) = 0;
  virtual QeGiLampColor lampColor() const = 0;
  virtual void setShadowParametersEx(const QeGiLightShadowRecord& shadows) = 0;
  virtual QeGiLightShadowRecord shadowParametersEx() const = 0;
};

class QeGiDistantLightTraits2 : public QeGiDistantLightTraits {
public:
  virtual void setPhysicalIntensity(double candela) = 0;
  virtual double physicalIntensity() const = 0;
  virtual void setLampColor(const QeGiLampColor& color) = 0;
  virtual QeGiLampColor lampColor() const = 0;
  virtual void setShadowParametersEx(const QeGiLightShadowRecord& shadows) = 0;
  virtual QeGiLightShadowRecord shadowParametersEx() const = 0;
};

// Being a second-version point light, it also passes wherever the plain or second point light
// traits are accepted.
class QeGiWebLightTraits : public QeGiPointLightTraits2 {
public:
  virtual void setWebFile(const QeString& fileName) = 0;
  virtual QeString webFile() const = 0;
  virtual void setWebRotation(const QeGeVector3d& rotation) = 0;
  virtual QeGeVector3d webRotation() const = 0;
  virtual void setWebFlux(double flux) = 0;
  virtual double webFlux() const = 0;
  virtual void setWebFileType(std::int32_t type) = 0;
  virtual std::int32_t webFileType() const = 0;
  virtual void setWebSymmetry(std::int32_t symmetry) = 0;
  virtual std::int32_t webSymmetry() const = 0;
  // A single switch despite the plural name: it carries no list of angles.
  virtual void setWebHorizontalAngles(bool bilateral) = 0;
  virtual bool webHorizontalAngles() const = 0;
};

// ---------------------------------------------------------------------------
// Backgrounds.

struct QeGiSkyRecord {
  std::int32_t status = 0;
  double intensityFactor = 0.0, haze = 0.0, horizonHeight = 0.0, horizonBlur = 0.0;
  // Raw 32-bit colour words, unlike the QeEntityColor values the other backgrounds use.
  std::uint32_t groundColor = kQeGsRgbBlack;
  std::uint32_t nightColor = kQeGsRgbBlack;
  std::int32_t aerialPerspective = 0;
  double visibilityDistance = 0.0, diskScale = 0.0, glowIntensity = 0.0, diskIntensity = 0.0;
  std::int32_t samples = 0;
  // The default has zero length and so no direction; it must be filled before anything normalizes
  // it.
  double sunDirection[3] = {0.0, 0.0, 0.0};
  double redBlueShift = 0.0, saturation = 0.0;
  // Compares each field exactly, the three sun components included.
  bool operator==(const QeGiSkyRecord& other) const = default;
};

class QeGiSolidBackgroundTraits : public QeGiDrawableTraits {
public:
  virtual void setColorSolid(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorSolid() const = 0;
};

class QeGiGradientBackgroundTraits : public QeGiDrawableTraits {
public:
  virtual void setColorTop(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorTop() const = 0;
  virtual void setColorMiddle(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorMiddle() const = 0;
  virtual void setColorBottom(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorBottom() const = 0;
  // The interface states no range or unit for horizon, height and rotation, and returns no success
  // flag for them.
  virtual void setHorizon(double horizon) = 0;
  virtual double horizon() const = 0;
  virtual void setHeight(double height) = 0;
  virtual double height() const = 0;
  virtual void setRotation(double rotation) = 0;
  virtual double rotation() const = 0;
};

// Switches, offsets and scales come one call at a time, in the order the drawable chooses, so a
// holder cannot count on having the rest when one arrives.
class QeGiImageBackgroundTraits : public QeGiDrawableTraits {
public:
  virtual void setImageFilename(const QeString& fileName) = 0;
  virtual QeString imageFilename() const = 0;
  virtual void setFitToScreen(bool fit) = 0;
  virtual bool fitToScreen() const = 0;
  virtual void setMaintainAspectRatio(bool keep) = 0;
  virtual bool maintainAspectRatio() const = 0;
  virtual void setUseTiling(bool tiled) = 0;
  virtual bool useTiling() const = 0;
  virtual void setXOffset(double offset) = 0;
  virtual double xOffset() const = 0;
  virtual void setYOffset(double offset) = 0;
  virtual double yOffset() const = 0;
  virtual void setXScale(double scale) = 0;
  virtual double xScale() const = 0;
  virtual void setYScale(double scale) = 0;
  virtual double yScale() const = 0;
};

// Six colours in three pairs, for the sky, the underground and the ground plane.
class QeGiGroundPlaneBackgroundTraits : public QeGiDrawableTraits {
public:
  virtual void setColorSkyZenith(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorSkyZenith() const = 0;
  virtual void setColorSkyHorizon(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorSkyHorizon() const = 0;
  virtual void setColorUndergroundHorizon(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorUndergroundHorizon() const = 0;
  virtual void setColorUndergroundAzimuth(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorUndergroundAzimuth() const = 0;
  virtual void setColorGroundPlaneNear(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorGroundPlaneNear() const = 0;
  virtual void setColorGroundPlaneFar(const QeEntityColor& color) = 0;
  virtual QeEntityColor colorGroundPlaneFar() const = 0;
};

// The sky goes over as one record, so changing a single value means reading the whole, altering it
// and setting it again.
class QeGiSkyBackgroundTraits : public QeGiDrawableTraits {
public:
  virtual void setSkyParameters(const QeGiSkyRecord& sky) = 0;
  virtual QeGiSkyRecord skyParameters() const = 0;
};
