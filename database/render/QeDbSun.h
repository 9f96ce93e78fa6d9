#pragma once
// The sun of a view ("SUN"): on or off, intensity, colour, shadows, and the
// local date and time whose solar position it answers at the drawing's
// location (LATITUDE, LONGITUDE, TIMEZONE, NORTHDIRECTION). The position is
// kept with the inputs it came from and worked out again only when one of
// them changes.

#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObject.h"
#include "geometry/QeGeVector3d.h"
#include "database/core/QeDbDrawable.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeTimeStamp.h"

struct QeDbFieldStepList;
class QeGiLightTraits;
class QeGiLightTraitsImpl;

struct QeGiShadowParameters {
  bool shadowsOn = true;
  std::int32_t shadowType = 2;
  std::uint16_t shadowMapSize = 256;
  std::uint8_t shadowSoftness = 1;
  bool operator==(const QeGiShadowParameters&) const = default;
};

// Sky settings the sun keeps for the sky background and the graphics
// system; nothing here interprets them.
struct QeGiSkyParameters {
  bool flagA = false;
  double valueA = 1.0;
  double valueB = 0.0;
  double valueC = 0.0;
  double valueD = 0.1;
  QeEntityColor colorA{0xC2808080u};
  QeEntityColor colorB{0xC2010205u};
  bool flagB = false;
  double valueE = 10000.0;
  double valueF = 4.0;
  double valueG = 1.0;
  double valueH = 1.0;
  std::int16_t shortA = 8;
  QeGeVector3d sunDirection{0.35, 1.0, -0.25};
  double valueI = 0.0;
  double valueJ = 1.0;
};

// What the solar position is worked out from.
struct QeDbSunInputs {
  QeTimeStamp dateTime;
  bool isDaylightSaving = false;
  double longitude = 0.0;       // degrees, east positive
  double latitude = 0.0;        // degrees, north positive
  std::int32_t timeZone = 0;    // hours * 1000 + minutes, west negative
  double northDirection = 0.0;  // radians
  bool operator==(const QeDbSunInputs& o) const {
    return dateTime == o.dateTime && isDaylightSaving == o.isDaylightSaving && longitude == o.longitude &&
           latitude == o.latitude && timeZone == o.timeZone && northDirection == o.northDirection;
  }
};

struct QeDbSunPositionCache {
  double azimuth = 0.0;   // degrees from north, clockwise, in [-180, 180)
  double altitude = 0.0;  // degrees above the horizon, refraction included
  QeGeVector3d direction{0.0, 0.0, 0.0};
  bool valid = false;
  QeDbSunInputs inputs;
};

class QeDbSunImpl : public QeDbObjectImpl {
public:
  QeDbSunImpl();

  // Older files: release 12, and up to 2004 in the first format, drop the
  // sun; the others up to 2004 mark it in its "ACAD" extended data, which a
  // load takes out again.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  std::int32_t classVersion = 1;
  bool isOn = false;
  double intensity = 1.0;
  QeCmColor sunColor;
  QeGiShadowParameters shadow;
  QeTimeStamp dateTime;  // 21 September 2011, 15:00
  bool isDaylightSaving = false;
  QeDbSunPositionCache cache;  // never filed
  // Times the solar position was worked out (for the cache's users).
  std::uint32_t computations = 0;
};

class QeDbSun : public QeDbObject, public QeDbDrawable {
  QE_RX_DECLARE_MEMBERS(QeDbSun)
public:
  static QeSmartPtr<QeDbSun> createObject();
  QeDbSunImpl* sunImpl() const { return static_cast<QeDbSunImpl*>(impl()); }

  bool isOn() const;
  void setOn(bool on);
  double intensity() const;
  void setIntensity(double value);
  const QeCmColor& sunColor() const;
  void setSunColor(const QeCmColor& color);
  const QeGiShadowParameters& shadowParameters() const;
  void setShadowParameters(const QeGiShadowParameters& parameters);
  const QeTimeStamp& dateTime() const;
  void setDateTime(const QeTimeStamp& stamp);
  bool isDaylightSaving() const;
  void setDaylightSaving(bool on);

  // The position at the drawing's location: eQeNoDatabase outside one.
  double azimuth() const;
  double altitude() const;
  const QeGeVector3d& sunDirection() const;
  // Degrees: azimuth within [-180, 180], altitude within [-90, 90], else
  // eQeInvalidInput with nothing changed. Kept until an input changes.
  int setAzimuth(double degrees);
  int setAltitude(double degrees);
  void setSunDirection(const QeGeVector3d& direction);

  // The sun as a distant light: on, colour, intensity, shadows, sunlight and
  // its direction. A holder of another kind raises eQeNotThatKindOfClass.
  void fillLightTraits(QeGiLightTraitsImpl* traits) const;
  void fillLightInterface(QeGiLightTraits& traits) const;
  // Given light traits, fills them; no attribute flags.
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  QeOpaqueId drawableId() const override { return objectId(); }

  // Kept in the record "ADSK_XREC_SKYINFO" of the extension dictionary;
  // the direction is the sun's own. A record out of sequence, or one that
  // ends before its last group, leaves `parameters` as it was.
  void setSkyParameters(const QeGiSkyParameters& parameters);
  void skyParameters(QeGiSkyParameters& parameters) const;

protected:
  explicit QeDbSun(QeDbObjectImpl* impl);

private:
  // Takes the current inputs; true when they differ from the cached ones.
  bool takeInputs() const;
  void refresh() const;
};

// The solar position of the inputs (azimuth and altitude in degrees). 145
// "Out of range" for a time zone whose minutes are 60 or more.
void qedbSolarPosition(const QeDbSunInputs& inputs, double& azimuth, double& altitude);
// The direction towards the sun (altitude and azimuth in degrees, north in
// radians), and back.
QeGeVector3d qedbSunDirection(double altitude, double azimuth, double northDirection);
void qedbSunAngles(const QeGeVector3d& direction, double northDirection, double& altitude, double& azimuth);

void qedbSunInitClasses();
void qedbSunUninitClasses();
