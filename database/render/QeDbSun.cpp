/*
 * Keeps a drawing's sun: files its settings to DWG and DXF, and answers where it stands for the
 * drawing's location and the stored local time. Queries go through refresh, which asks takeInputs
 * whether the date, location or north direction differ from the cached copy and, if so, runs
 * qedbSolarPosition and then qedbSunDirection. The angle setters stamp the cache with the current
 * inputs, so a position set by hand lasts until one of them changes. Sky settings live apart, in
 * an extension dictionary record whose group order the writer and the reader must share.
 */
#include "database/render/QeDbSun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbGeomHelpers.h"
#include "database/core/QeDbXrecDxfFiler.h"
#include "database/core/QeDbXrecord.h"
#include "database/render/QeDbRenderFiling.h"
#include "graphics/gs/QeGsTraits.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kToRadians = kPi / 180.0;
constexpr double kToDegrees = 180.0 / kPi;
constexpr std::int64_t kDayMs = 86400000;
constexpr std::int64_t kHourMs = 3600000;

// The cast is unchecked, so the object has to be a QeDbSun.
QeDbSunImpl* sunOf(const QeDbObject* o) { return static_cast<QeDbSunImpl*>(o->impl()); }



// The date and time: day number and milliseconds, one DWG step, two groups.
void dwgInDate(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const auto day = static_cast<std::uint32_t>(filer->rdInt32());
  const auto ms = static_cast<std::uint32_t>(filer->rdInt32());
  // A time of a day or more is held at 86399999, the last millisecond. A negative number in the
  // file turns into a large unsigned one and ends there too: -1 becomes 4294967295, then 86399999.
  sunOf(o)->dateTime.setRaw(day, std::min<std::uint32_t>(ms, kDayMs - 1));
}
void dwgOutDate(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  filer->wrInt32(static_cast<std::int32_t>(sunOf(o)->dateTime.julianDay()));
  filer->wrInt32(static_cast<std::int32_t>(sunOf(o)->dateTime.msecsPastMidnight()));
}
void dxfInDay(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  sunOf(o)->dateTime.setJulianDay(static_cast<std::uint32_t>(filer->rdInt32()));
}
void dxfOutDay(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  filer->wrInt32(91, static_cast<std::int32_t>(sunOf(o)->dateTime.julianDay()));
}
void dxfInTime(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  sunOf(o)->dateTime.setMsecsPastMidnight(static_cast<std::uint32_t>(filer->rdInt32()));
}
void dxfOutTime(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  filer->wrInt32(92, static_cast<std::int32_t>(sunOf(o)->dateTime.msecsPastMidnight()));
}
const QeDbFieldHook kDayHook{dwgInDate, dwgOutDate, dxfInDay, dxfOutDay};
// No DWG functions here: the day hook already moves both numbers in DWG, and a second pair would
// shift every field after them.
const QeDbFieldHook kTimeHook{nullptr, nullptr, dxfInTime, dxfOutTime};

// The fields after the class version are there only from version 1.
int sunHasFields(const QeDbObject* o) { return sunOf(o)->classVersion >= 1 ? 1 : 0; }

constexpr std::uint32_t kFields = 1;

// Milliseconds since day 0 of a stamp.
std::int64_t msOf(const QeTimeStamp& stamp) {
  // Widened before the multiplication, because day 2455826 alone comes to 212183366400000 ms, far
  // beyond 32 bits.
  return static_cast<std::int64_t>(stamp.julianDay()) * kDayMs + stamp.msecsPastMidnight();
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbSun, QeDbObject, u"AcDbSun", (qedbMakeWithImpl<QeDbSun, QeDbSunImpl>))

QeDbSunImpl::QeDbSunImpl() {
  sunColor.setRgb(255, 255, 255);
  // 54000000 ms is 15 * 3600000, three in the afternoon local time.
  dateTime.setRaw(2455826, 54000000);
}

void QeDbSunImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  // The erase case is tested first, since the marker branch's range would take in AC1009 as well.
  if (version <= QeDbVersion::kAC1009 || (version <= QeDbVersion::kAC1018 && saveArg == 1))
    object->setErased(true);
  else if (version <= QeDbVersion::kAC1018)
    qedbAppendSavedByMarker(object);
}

void QeDbSunImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  if (version <= QeDbVersion::kAC1018) qedbDropSavedByMarker(object);
}

QeDbSun::QeDbSun(QeDbObjectImpl* impl) : QeDbObject(impl) {}

void QeDbSun::fillLightTraits(QeGiLightTraitsImpl* traits) const {
  if (traits) fillLightInterface(traits->traits());
}

// The sun is a distant light: other traits are the wrong interface.
void QeDbSun::fillLightInterface(QeGiLightTraits& traits) const {
  checkOpenForRead();
  const QeDbSunImpl* s = sunImpl();
  traits.setOn(s->isOn);
  traits.setLightColor(s->sunColor.entityColor());
  traits.setIntensity(s->intensity);
  QeGiLightShadowRecord shadows;
  shadows.castsShadows = s->shadow.shadowsOn;
  shadows.shadowType = s->shadow.shadowType;
  shadows.mapSize = s->shadow.shadowMapSize;
  shadows.mapSoftness = s->shadow.shadowSoftness;
  traits.setShadowParameters(shadows);
  auto* distant = dynamic_cast<QeGiDistantLightTraits*>(&traits);
  // The common settings are written by now, so a holder of another kind keeps them when this
  // raises.
  if (!distant) throw QeError(eQeNotThatKindOfClass);
  distant->setIsSunlight(true);
  // Asking for the direction may compute the position, so filling a light needs a sun that is in a
  // database.
  distant->setLightDirection(sunDirection());
}

std::uint32_t QeDbSun::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  // Null traits and traits of another kind fail the cast and are passed over without an error.
  if (auto* light = dynamic_cast<QeGiLightTraits*>(traits)) fillLightInterface(*light);
  return 0;
}

QeSmartPtr<QeDbSun> QeDbSun::createObject() {
  // The class descriptor exists once qedbSunInitClasses has run.
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbSun>();
}

#define SUN(member) QEFW_MEMBER(QeDbSun, sunImpl, member)
const QeDbDescribedFields& qedbSunFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The entries stand in filing order. The class version has to come first, because sunHasFields
  // looks at the value just read to decide whether the rest follows.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbSun"),
      qefw::value("class version", T::kInt32, K::kBL, 90, SUN(classVersion)),
      qefw::switchOn("has fields", K::kNone, kFields, T::kInt32, nullptr, sunHasFields),
      qefw::onlyIf(kFields, qefw::value("on", T::kBool, K::kB, 290, SUN(isOn))),
      qefw::onlyIf(kFields, qefw::value<qefwkind::Color>("colour", 63, SUN(sunColor))),
      qefw::onlyIf(kFields, qefw::value("intensity", T::kDouble, K::kBD, 40, SUN(intensity))),
      qefw::onlyIf(kFields, qefw::value("shadows", T::kBool, K::kB, 291, SUN(shadow.shadowsOn))),
      qefw::onlyIf(kFields, qefw::hook("day", kDayHook, 91)),
      qefw::onlyIf(kFields, qefw::hook("time", kTimeHook, 92)),
      qefw::onlyIf(kFields, qefw::value("daylight saving", T::kBool, K::kB, 292, SUN(isDaylightSaving))),
      qefw::onlyIf(kFields, qefw::value("shadow type", T::kInt32, K::kBL, 70, SUN(shadow.shadowType))),
      qefw::onlyIf(kFields, qefw::value<qefwkind::ShadowMapSize<false>>("shadow map size", 71, SUN(shadow.shadowMapSize))),
      qefw::onlyIf(kFields, qefw::value("shadow softness", T::kUInt8, K::kRC, 280, SUN(shadow.shadowSoftness))),
  };
  static const QeDbDescribedFields fields({"AcDbSun", "AcDbSun", entries});
  return fields;
}
#undef SUN

bool QeDbSun::isOn() const {
  checkOpenForRead();
  return sunImpl()->isOn;
}
void QeDbSun::setOn(bool on) {
  checkOpenForWrite();
  sunImpl()->isOn = on;
}
double QeDbSun::intensity() const {
  checkOpenForRead();
  return sunImpl()->intensity;
}
void QeDbSun::setIntensity(double value) {
  checkOpenForWrite();
  sunImpl()->intensity = value;
}
// Hands out a reference into the sun's own data, so a later setSunColor changes what the caller
// sees. The shadow parameters, date and direction are returned the same way.
const QeCmColor& QeDbSun::sunColor() const {
  checkOpenForRead();
  return sunImpl()->sunColor;
}
void QeDbSun::setSunColor(const QeCmColor& color) {
  checkOpenForWrite();
  sunImpl()->sunColor = color;
}
const QeGiShadowParameters& QeDbSun::shadowParameters() const {
  checkOpenForRead();
  return sunImpl()->shadow;
}
void QeDbSun::setShadowParameters(const QeGiShadowParameters& parameters) {
  checkOpenForWrite();
  sunImpl()->shadow = parameters;
}
const QeTimeStamp& QeDbSun::dateTime() const {
  checkOpenForRead();
  return sunImpl()->dateTime;
}
// The cached position is not touched here; the next query compares the stamps in takeInputs and
// finds the difference. Daylight saving works the same way.
void QeDbSun::setDateTime(const QeTimeStamp& stamp) {
  checkOpenForWrite();
  sunImpl()->dateTime = stamp;
}
bool QeDbSun::isDaylightSaving() const {
  checkOpenForRead();
  return sunImpl()->isDaylightSaving;
}
void QeDbSun::setDaylightSaving(bool on) {
  checkOpenForWrite();
  sunImpl()->isDaylightSaving = on;
}

// Writes the cache although it is const, since sunImpl hands out a mutable pointer. It marks the
// cache valid before any position exists for the new inputs, so whoever gets true has to supply
// one or clear the flag again.
bool QeDbSun::takeInputs() const {
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  QeDbSunImpl* s = sunImpl();
  QeDbSunInputs now;
  now.dateTime = s->dateTime;
  now.isDaylightSaving = s->isDaylightSaving;
  now.longitude = db->getLONGITUDE();
  now.latitude = db->getLATITUDE();
  now.timeZone = db->getTIMEZONE();
  now.northDirection = db->getNORTHDIRECTION();
  // The comparison is exact: the smallest change in latitude, longitude or north direction counts
  // as new input.
  if (s->cache.valid && s->cache.inputs == now) return false;
  s->cache.inputs = now;
  s->cache.valid = true;
  return true;
}

void QeDbSun::refresh() const {
  // Unchanged inputs leave the cache alone, which is also what protects angles set by hand.
  if (!takeInputs()) return;
  QeDbSunPositionCache& cache = sunImpl()->cache;
  try {
    // Mind the order of the two angles: azimuth comes first here, altitude first in
    // qedbSunDirection. All are doubles, so a swap would compile.
    qedbSolarPosition(cache.inputs, cache.azimuth, cache.altitude);
  } catch (...) {
    // The next query tries again rather than answer a stale position.
    cache.valid = false;
    // The caller still gets the error, for example eQeOutOfRange for a bad time zone.
    throw;
  }
  ++sunImpl()->computations;
  cache.direction = qedbSunDirection(cache.altitude, cache.azimuth, cache.inputs.northDirection);
}

double QeDbSun::azimuth() const {
  checkOpenForRead();
  refresh();
  return sunImpl()->cache.azimuth;
}

double QeDbSun::altitude() const {
  checkOpenForRead();
  refresh();
  return sunImpl()->cache.altitude;
}

const QeGeVector3d& QeDbSun::sunDirection() const {
  checkOpenForRead();
  refresh();
  return sunImpl()->cache.direction;
}

int QeDbSun::setAzimuth(double degrees) {
  checkOpenForWrite();
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(degrees >= -180.0 && degrees <= 180.0)) return eQeInvalidInput;
  // Stamps the current inputs into the cache. Without this the next query could see a difference
  // and compute over the angle set here.
  takeInputs();
  QeDbSunPositionCache& cache = sunImpl()->cache;
  cache.azimuth = degrees;
  cache.direction = qedbSunDirection(cache.altitude, cache.azimuth, cache.inputs.northDirection);
  return 0;
}

int QeDbSun::setAltitude(double degrees) {
  checkOpenForWrite();
  if (!(degrees >= -90.0 && degrees <= 90.0)) return eQeInvalidInput;
  takeInputs();
  QeDbSunPositionCache& cache = sunImpl()->cache;
  cache.altitude = degrees;
  cache.direction = qedbSunDirection(cache.altitude, cache.azimuth, cache.inputs.northDirection);
  return 0;
}

void QeDbSun::setSunDirection(const QeGeVector3d& direction) {
  checkOpenForWrite();
  takeInputs();
  QeDbSunPositionCache& cache = sunImpl()->cache;
  // Stored as given, without normalising; the angles come from atan2, so the vector's length does
  // not affect them.
  cache.direction = direction;
  qedbSunAngles(direction, cache.inputs.northDirection, cache.altitude, cache.azimuth);
}

// ---------------------------------------------------------------------------
// Sky parameters

namespace {

const QeString kSkyInfoKey(u"ADSK_XREC_SKYINFO");

QeCmColor skyColor(const QeEntityColor& color) {
  QeCmColor c;
  c.setColor(color.rawColor());
  return c;
}

// The record's groups after 70, in their fixed order; false when one is
// missing or out of place.
bool readSkyGroups(QeDbDxfFiler* f, QeGiSkyParameters& p) {
  // Looks for the end before taking an item, so a record that stops early gives false instead of a
  // read past its data.
  const auto next = [f](int code) { return !f->atSubclassDataEnd() && f->nextItem() == code; };
  // The caller has just stopped on group 70, so its value is the next thing to read.
  p.flagA = f->rdInt16() != 0;
  for (auto [code, value] : {std::pair{40, &p.valueA}, {41, &p.valueB}, {42, &p.valueC}, {43, &p.valueD}}) {
    if (!next(code)) return false;
    *value = f->rdDouble();
  }
  for (auto [base, color] : {std::pair{0, &p.colorA}, {1, &p.colorB}}) {
    if (!next(62 + base)) return false;
    // The group was taken only to check its code. It goes back so that readDxfFields meets the
    // colour from its first group: 62 for base 0, 63 for base 1.
    f->pushBackItem();
    QeCmColor read;
    read.readDxfFields(f, base);
    // Each colour is followed by a flag, 291 after the first and 293 after the second. Its place
    // in the sequence is checked but its value is not used.
    if (!next(base ? 293 : 291)) return false;
    *color = read.entityColor();
  }
  if (!next(71)) return false;
  p.flagB = f->rdInt16() != 0;
  for (auto [code, value] : {std::pair{44, &p.valueE}, {45, &p.valueF}, {46, &p.valueG}, {47, &p.valueH}}) {
    if (!next(code)) return false;
    *value = f->rdDouble();
  }
  if (!next(72)) return false;
  p.shortA = f->rdInt16();
  return true;
}

}  // namespace

void QeDbSun::setSkyParameters(const QeGiSkyParameters& parameters) {
  checkOpenForWrite();
  // Comes before any dictionary work: a sun without a database raises here, with the old record
  // still in place.
  setSunDirection(parameters.sunDirection);
  const QeDbObjectId dictionaryId = extensionDictionaryId();
  if (!dictionaryId.isNull()) {
    QeDbObjectPtr object = dictionaryId.openObjectOrThrow(QeDb::kForWrite);
    if (auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get())) {
      const QeDbObjectId old = dictionary->getIdAt(kSkyInfoKey);
      if (!old.isNull()) {
        // The old record leaves the dictionary before it is erased, so no entry is left pointing
        // at an erased object.
        dictionary->remove(kSkyInfoKey);
        QeDbObjectPtr record = old.openObjectOrThrow(QeDb::kForWrite);
        record->erase();
      }
    }
    // Lets go of the dictionary, which this method held open for write, before it may be released
    // as empty.
    object = QeDbObjectPtr();
    releaseEmptyExtensionDictionary();
  }
  QeDbXrecordPtr record = openExtensionXrecord(kSkyInfoKey);
  QeSmartPtr<QeDbXrecDxfFiler> f = QeDbXrecDxfFiler::create(record.get(), database());
  const QeGiSkyParameters& p = parameters;
  // From here on the groups follow the exact sequence readSkyGroups asks for. A group added,
  // dropped or moved on one side must change on the other, or reading gives up on the record.
  f->wrInt16(70, p.flagA ? 1 : 0);
  f->wrDouble(40, p.valueA);
  f->wrDouble(41, p.valueB);
  f->wrDouble(42, p.valueC);
  f->wrDouble(43, p.valueD);
  skyColor(p.colorA).writeDxfFields(f.get(), 0);
  f->wrBool(291, false);
  skyColor(p.colorB).writeDxfFields(f.get(), 1);
  f->wrBool(293, false);
  f->wrInt16(71, p.flagB ? 1 : 0);
  f->wrDouble(44, p.valueE);
  f->wrDouble(45, p.valueF);
  f->wrDouble(46, p.valueG);
  f->wrDouble(47, p.valueH);
  f->wrInt16(72, p.shortA);
}

void QeDbSun::skyParameters(QeGiSkyParameters& parameters) const {
  checkOpenForRead();
  QeGiSkyParameters local;
  local.sunDirection = sunDirection();
  const QeDbObjectId dictionaryId = extensionDictionaryId();
  QeDbObjectPtr object;
  // With no dictionary or no usable record the caller gets the default settings, with the sun's
  // own direction in them.
  if (dictionaryId.isNull() || dictionaryId.openObject(object, QeDb::kForRead) != 0) {
    parameters = local;
    return;
  }
  auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  const QeDbObjectId recordId = dictionary ? dictionary->getIdAt(kSkyInfoKey) : QeDbObjectId();
  QeDbObjectPtr recordObject;
  if (recordId.isNull() || recordId.openObject(recordObject, QeDb::kForRead) != 0 ||
      !dynamic_cast<QeDbXrecord*>(recordObject.get())) {
    parameters = local;
    return;
  }
  QeSmartPtr<QeDbXrecDxfFiler> f =
      QeDbXrecDxfFiler::create(static_cast<QeDbXrecord*>(recordObject.get()), database());
  // Skips whatever stands before group 70, where the fixed sequence starts.
  bool found = false;
  while (!found && !f->atSubclassDataEnd()) found = f->nextItem() == 70;
  if (!found) {
    parameters = local;
    return;
  }
  // Reading fills the local copy step by step, so a failure halfway leaves it mixed; it is handed
  // over only when complete.
  if (readSkyGroups(f.get(), local)) parameters = local;
}

// ---------------------------------------------------------------------------
// The solar position: the usual low-precision solar ephemeris.

void qedbSolarPosition(const QeDbSunInputs& in, double& azimuth, double& altitude) {
  // The sign is set aside to split the number: 5030 gives 5 hours and 30 minutes, an offset of
  // 19800000 ms.
  const std::int32_t zone = std::abs(in.timeZone);
  const std::int64_t hours = zone / 1000, minutes = zone % 1000;
  if (hours > 23 || minutes > 59) throw QeError(eQeOutOfRange);
  const std::int64_t offset = hours * kHourMs + minutes * 60000;
  // Universal time: zones east of Greenwich are ahead of it; daylight saving
  // puts the clock one hour ahead in every zone.
  std::int64_t ut = msOf(in.dateTime) + (in.timeZone > 0 ? -offset : offset);
  // For zone -8000, 15:00 local has become 23:00 here, and daylight saving makes it 22:00.
  if (in.isDaylightSaving) ut -= kHourMs;
  // A time before day 0 is held there, as the unsigned parts of the stamp cannot carry a negative
  // number.
  if (ut < 0) ut = 0;
  QeTimeStamp stamp;
  stamp.setRaw(static_cast<std::uint32_t>(ut / kDayMs), static_cast<std::uint32_t>(ut % kDayMs));
  short month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, ms = 0;
  stamp.getDate(month, day, year);
  stamp.getTime(hour, minute, second, ms);

  double Y = year, M = month;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (M <= 2) {
    Y -= 1;
    M += 12;
  }
  const double A = std::floor(Y / 100.0);
  // The Julian date at midnight, with the Gregorian century correction. For 21 September 2011:
  // 2457036 + 306 + 21 + 5 - 18 - 1524.5 = 2455825.5.
  const double jd = std::floor(365.25 * (Y + 4716)) + std::floor(30.6001 * (M + 1)) + day + std::floor(A / 4) +
                    (2 - A) - 1524.5;
  // Julian centuries of 36525 days since the epoch J2000.
  const double T = (jd + (hour + minute / 60.0 + second / 3600.0) / 24.0 - 2451545.0) / 36525.0;
  double L0 = 280.46646 + T * (36000.76983 + 0.0003032 * T);
  while (L0 > 360.0) L0 -= 360.0;
  while (L0 < 0.0) L0 += 360.0;
  const double Ma = 357.52911 + T * (35999.05029 - 0.0001537 * T);
  const double MaR = Ma * kToRadians;
  // The equation of the centre, in degrees: how far the true sun runs ahead of the mean one.
  const double C = std::sin(MaR) * (1.914602 - T * (0.004817 + 0.000014 * T)) +
                   std::sin(2 * MaR) * (0.019993 - 0.000101 * T) + std::sin(3 * MaR) * 0.000289;
  const double e = 0.016708634 - T * (0.000042037 + 0.0000001267 * T);
  const double omega = (125.04 - 1934.136 * T) * kToRadians;
  // The obliquity of the ecliptic, nested as 23 degrees, 26 minutes and 21.448 seconds, with a
  // small nutation term.
  const double eps =
      (23 + (26 + (21.448 - T * (46.815 + T * (0.00059 - 0.001813 * T))) / 60) / 60 + 0.00256 * std::cos(omega)) *
      kToRadians;
  const double lambda = (L0 + C - 0.00569 - 0.00478 * std::sin(omega)) * kToRadians;
  const double delta = std::asin(std::sin(eps) * std::sin(lambda));
  const double y = std::pow(std::tan(eps / 2), 2);
  const double L0R = L0 * kToRadians;
  // The equation of time in minutes, at 4 minutes for each degree.
  const double E = 4 * kToDegrees *
                   (y * std::sin(2 * L0R) - 2 * e * std::sin(MaR) + 4 * e * y * std::sin(MaR) * std::cos(2 * L0R) -
                    0.5 * y * y * std::sin(4 * L0R) - 1.25 * e * e * std::sin(2 * MaR));
  // True solar time in minutes. Longitude adds 4 minutes per degree east, so 15 degrees east is
  // one hour later.
  double t = 60.0 * hour + minute + second / 60.0 + E + 4 * in.longitude;
  while (t > 1440.0) t -= 1440.0;
  double H = t / 4 - 180;
  // The hour angle is 0 at solar noon and negative before it. Western longitudes can push t below
  // zero: -40 gives -190, which wraps to 170.
  if (H < -180) H += 360;
  const double lat = in.latitude * kToRadians;
  // Rounding can carry the cosine just past 1, for which acos would answer NaN.
  const double c = std::clamp(
      std::sin(lat) * std::sin(delta) + std::cos(lat) * std::cos(delta) * std::cos(H * kToRadians), -1.0, 1.0);
  const double Z = std::acos(c) * kToDegrees;

  const double a0 = 90 - Z;
  double r = 0.0;
  // Atmospheric refraction in arc seconds, left out within 5 degrees of the zenith. At the horizon
  // it is 1735, about 0.48 degrees once divided by 3600.
  if (a0 <= 85) {
    const double te = std::tan(a0 * kToRadians);
    if (a0 > 5) r = 58.1 / te - 0.07 / std::pow(te, 3) + 0.000086 / std::pow(te, 5);
    else if (a0 > -0.575) r = 1735 + a0 * (-518.2 + a0 * (103.4 + a0 * (-12.79 + a0 * 0.711)));
    else r = -20.774 / te;
    r /= 3600.0;
  }
  altitude = 90 - (Z - r);

  double az = 0.0;
  const double d = std::cos(lat) * std::sin(Z * kToRadians);
  // The divisor nears zero at the poles and with the sun overhead or straight below, where azimuth
  // has no useful value; a fixed one is taken instead.
  if (std::fabs(d) > 0.001) {
    const double x = std::clamp((std::sin(lat) * std::cos(Z * kToRadians) - std::sin(delta)) / d, -1.0, 1.0);
    az = 180 - std::acos(x) * kToDegrees;
    // acos cannot tell morning from afternoon, so the hour angle decides. With the sun on the
    // equator, sunrise gives 90 and sunset -90, which becomes 270 and then -90 again below.
    if (H > 0) az = -az;
    if (az < 0) az += 360;
  } else {
    az = in.latitude > 0 ? 180 : 0;
  }
  azimuth = az < 180 ? az : az - 360;
}

QeGeVector3d qedbSunDirection(double altitude, double azimuth, double northDirection) {
  const double alt = altitude * kToRadians;
  const double az = azimuth * kToRadians + northDirection;
  // A unit vector with y to the north and x to the east when the north direction is 0: azimuth 90
  // at altitude 0 gives (1, 0, 0).
  return QeGeVector3d(std::cos(alt) * std::sin(az), std::cos(alt) * std::cos(az), std::sin(alt));
}

void qedbSunAngles(const QeGeVector3d& v, double northDirection, double& altitude, double& azimuth) {
  // Mirror x, then turn back by the north direction.
  const double c = std::cos(-northDirection), s = std::sin(-northDirection);
  const double wx = -v.x * c - v.y * s;
  const double wy = -v.x * s + v.y * c;
  // The mirrored x makes the angle run clockwise. For (1, 0, 0) and north 0, wx is -1 and wy is 0,
  // atan2 gives -90 and the azimuth is 90.
  azimuth = -std::atan2(wx, wy) * kToDegrees;
  // Turned by minus the azimuth, w lies in the YZ plane.
  const double a = -azimuth * kToRadians;
  const double ry = wx * std::sin(a) + wy * std::cos(a);
  // ry is now the horizontal length, so the altitude stays within -90 and 90.
  altitude = std::atan2(v.z, ry) * kToDegrees;
}

void qedbSunInitClasses() {
  // The descriptor check makes a repeated call harmless.
  if (!QeDbSun::desc()) QeDbSun::rxInit();
}

void qedbSunUninitClasses() {
  if (QeDbSun::desc()) QeDbSun::rxUninit();
}
