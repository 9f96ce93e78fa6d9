// The sun and its solar position, the geographic data in its three layouts
// and the backgrounds: memory filers, DXF groups, the audit of a sky, and
// the geolocated corpus drawings.

#include "host_test_support.h"
#include "render_test_filers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/render/QeDbBackground.h"
#include "database/render/QeDbGeoData.h"
#include "database/render/QeDbLightList.h"
#include "database/render/QeDbSun.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "database/core/QeDbTablesCommon.h"
#include "graphics/gs/QeGsTraits.h"
#include "tests/database/core/HostVariablesScope.h"

namespace
{

constexpr double kPi = 3.141592653589793;

// The raw pointer comes with a reference already counted, and kQeAdoptRef takes that one over. The
// database then lives as long as the returned pointer, so a test must hold it while it uses
// objects filed inside.
QeDbDatabasePtr newDatabase()
{
  return QeDbDatabasePtr(testServices().newDrawingDatabase(true), kQeAdoptRef);
}

// A new sun filed in the named-objects dictionary of the database.
QeSmartPtr<QeDbSun> sunIn(QeDbDatabase* db)
{
  // Filing gives the sun its database, and with it the latitude, longitude, zone and north
  // direction its position is worked out from. An unfiled sun raises eQeNoDatabase when asked for
  // its azimuth. Calling this again on the same database puts a new sun under the same key.
  QeSmartPtr<QeDbSun> sun = QeDbSun::createObject();
  QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  static_cast<QeDbDictionary*>(root.get())->putByName(QeString(u"SUN"), sun.get());
  return sun;
}

// Latitude and longitude are in degrees, with east positive. The zone packs hours and minutes as
// hours * 1000 + minutes with the sign over both, so 5030 is five and a half hours ahead of
// universal time and -3030 is three and a half hours behind.
void place(QeDbDatabase* db, double latitude, double longitude, std::int32_t zone, double north = 0.0)
{
  db->setLATITUDE(latitude);
  db->setLONGITUDE(longitude);
  db->setTIMEZONE(zone);
  db->setNORTHDIRECTION(north);
}

// A stamp is a Julian day number and the milliseconds since local midnight. For 9:45 that is (9 *
// 60 + 45) * 60000 = 35100000; the last minute of a day gives 86340000, well within an int.
QeTimeStamp stampOf(std::uint32_t day, int hour, int minute = 0)
{
  QeTimeStamp stamp;
  stamp.setRaw(day, static_cast<std::uint32_t>((hour * 60 + minute) * 60000));
  return stamp;
}

// The sun's place by hand: the same ephemeris, from the Julian date of the
// universal time straight, with the hour angle from the true solar time.
void byHand(double julianDay, double latitude, double longitude, double& azimuth, double& altitude)
{
  // The Julian date must already be in universal time, since no zone or daylight saving is applied
  // here. Angles stay in degrees and are multiplied by rad at each trigonometric call; declination
  // is the exception and is held in radians.
  const double rad = kPi / 180.0;
  // Julian centuries since noon on 1 January 2000. For 15:00 on day 2455826 the date is
  // 2455826.125, which gives about 0.1172.
  const double T = (julianDay - 2451545.0) / 36525.0;
  const double L0 = std::fmod(280.46646 + T * (36000.76983 + 0.0003032 * T), 360.0);
  const double M = 357.52911 + T * (35999.05029 - 0.0001537 * T);
  const double e = 0.016708634 - T * (0.000042037 + 0.0000001267 * T);
  const double C = std::sin(M * rad) * (1.914602 - T * (0.004817 + 0.000014 * T)) +
                   std::sin(2 * M * rad) * (0.019993 - 0.000101 * T) + std::sin(3 * M * rad) * 0.000289;
  const double omega = 125.04 - 1934.136 * T;
  // The same omega term corrects both this longitude and the obliquity below, and the declination
  // needs the two corrected values together.
  const double lambda = L0 + C - 0.00569 - 0.00478 * std::sin(omega * rad);
  const double seconds = 21.448 - T * (46.815 + T * (0.00059 - T * 0.001813));
  const double epsilon = 23.0 + (26.0 + seconds / 60.0) / 60.0 + 0.00256 * std::cos(omega * rad);
  const double declination = std::asin(std::sin(epsilon * rad) * std::sin(lambda * rad));
  const double y = std::tan(epsilon * rad / 2) * std::tan(epsilon * rad / 2);
  // The equation of time, in minutes. The bracket is in radians, and the sky turns one degree in
  // four minutes, so 4 / rad turns it into minutes of time.
  const double eqTime = 4.0 / rad *
                        (y * std::sin(2 * L0 * rad) - 2 * e * std::sin(M * rad) +
                         4 * e * y * std::sin(M * rad) * std::cos(2 * L0 * rad) - 0.5 * y * y * std::sin(4 * L0 * rad) -
                         1.25 * e * e * std::sin(2 * M * rad));
  // A Julian day begins at noon, so half a day is added before the fraction is taken from
  // midnight. 2455826.125 becomes .625 of a day, or 900 minutes, which is 15:00.
  const double minutes = std::fmod(julianDay + 0.5, 1.0) * 1440.0;
  // Four minutes of time stand for one degree, both for the longitude and for the clock. At
  // longitude 0 and 900 minutes this is 225 - 180 = 45 degrees past noon, before the equation of
  // time. The remainder folds the angle into -180 to 180, which far eastern or western places
  // would otherwise leave.
  const double hourAngle = std::remainder((minutes + eqTime + 4 * longitude) / 4.0 - 180.0, 360.0);
  const double cosZenith = std::sin(latitude * rad) * std::sin(declination) +
                           std::cos(latitude * rad) * std::cos(declination) * std::cos(hourAngle * rad);
  const double zenith = std::acos(cosZenith) / rad;
  const double elevation = 90.0 - zenith;
  // Refraction lifts the sun slightly and is worked out in arc seconds, hence the division by 3600
  // below. At 45 degrees it is about 58 seconds, or 0.016 degrees, which is more than the 0.01 the
  // tests allow, so leaving it out would fail them. Elevations outside 5 to 85 degrees go
  // uncorrected.
  const double te = std::tan(elevation * rad);
  double refraction = 0.0;
  if (elevation <= 85.0 && elevation > 5.0)
    refraction = 58.1 / te - 0.07 / (te * te * te) + 0.000086 / std::pow(te, 5);
  altitude = elevation + refraction / 3600.0;
  // From north, clockwise: atan2 of the east and north parts of the sun's place.
  const double east = -std::cos(declination) * std::sin(hourAngle * rad);
  const double north = std::cos(latitude * rad) * std::sin(declination) -
                       std::sin(latitude * rad) * std::cos(declination) * std::cos(hourAngle * rad);
  // The result runs from -180 to 180 and not from 0 to 360: an afternoon sun in the west has a
  // positive hour angle, so its east part and its azimuth are negative, such as -89.07 for 15:00
  // at 0, 0.
  azimuth = std::atan2(east, north) / rad;
}

// Each place is checked against byHand, and the first two also against fixed figures, so a mistake
// shared by both calculations would still show there.
TEST(Sun, SolarPositionAgreesWithAHandCalculation)
{
  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<QeDbSun> sun = sunIn(db.get());
  struct Case
  {
    std::uint32_t day;
    int hour;
    double latitude, longitude;
    double azimuth, altitude;  // NaN: only the hand calculation
  };
  // NaN marks a row without fixed figures. It compares unequal even to itself, so the loop has to
  // ask std::isnan.
  const double none = std::nan("");
  const Case cases[] = {
      {2455826, 15, 0.0, 0.0, -89.07, 43.31},        // a new sun at 0, 0
      {2455826, 12, 45.0, 0.0, -177.57, 45.72},      // noon at 45 degrees north
      {2460940, 15, 55.844, -4.231, none, none},     // the geolocated corpus drawings
      {2460800, 6, -33.9, 151.2, none, none},        // southern hemisphere, morning
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.day);
    place(db.get(), c.latitude, c.longitude, 0);
    sun->setDateTime(stampOf(c.day, c.hour));
    double azimuth = 0.0, altitude = 0.0;
    // The whole Julian day number falls at noon of its date, so midnight is half a day earlier:
    // day 2455826 at 15:00 is 2455826 - 0.5 + 0.625 = 2455826.125. The local hour can be passed as
    // universal time because the place was set with zone 0.
    byHand(c.day - 0.5 + c.hour / 24.0, c.latitude, c.longitude, azimuth, altitude);
    EXPECT_NEAR(sun->azimuth(), azimuth, 0.01);
    EXPECT_NEAR(sun->altitude(), altitude, 0.01);
    if (!std::isnan(c.azimuth))
    {
      EXPECT_NEAR(sun->azimuth(), c.azimuth, 0.01);
      EXPECT_NEAR(sun->altitude(), c.altitude, 0.01);
    }
  }
  // The new sun's direction.
  place(db.get(), 0.0, 0.0, 0);
  sun->setDateTime(stampOf(2455826, 15));
  // The axes are x east, y north and z up when the north direction is 0. With azimuth -89.07 and
  // altitude 43.31, x is sin(-89.07) * cos(43.31) = -0.7276 and z is sin(43.31) = 0.6859.
  const QeGeVector3d direction = sun->sunDirection();
  EXPECT_NEAR(direction.x, -0.7276, 1e-4);
  EXPECT_NEAR(direction.y, 0.0119, 1e-4);
  EXPECT_NEAR(direction.z, 0.6859, 1e-4);
}

TEST(Sun, ZonesAndDaylightSavingGiveTheSameUniversalTime)
{
  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<QeDbSun> sun = sunIn(db.get());
  place(db.get(), 30.0, 10.0, 0);
  sun->setDateTime(stampOf(2455826, 15));
  // The reference position, taken at zone 0 without daylight saving. The rows below change the
  // zone, the clock and the flag together, so that each comes back to this same moment.
  const double azimuth = sun->azimuth(), altitude = sun->altitude();
  // Each local time is 15:00 universal time.
  struct Case
  {
    std::int32_t zone;
    int hour, minute;
    bool daylightSaving;
  };
  // Universal time is the local time less the zone, less one hour more under daylight saving. For
  // zone -3030, 12:30 with daylight saving is 11:30 standard time, and 3:30 added gives 15:00. For
  // 5030, 20:30 less 5:30 gives the same.
  const Case cases[] = {
      {0, 16, 0, true}, {-8000, 7, 0, false}, {-8000, 8, 0, true}, {1000, 17, 0, true},
      {5030, 20, 30, false}, {-3030, 11, 30, false}, {-3030, 12, 30, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.zone);
    db->setTIMEZONE(c.zone);
    sun->setDateTime(stampOf(2455826, c.hour, c.minute));
    sun->setDaylightSaving(c.daylightSaving);
    // The tolerance is far tighter than against byHand, because here the sun's results are
    // compared with each other and differ by rounding at most.
    EXPECT_NEAR(sun->azimuth(), azimuth, 1e-9);
    EXPECT_NEAR(sun->altitude(), altitude, 1e-9);
  }
  // The variable takes every value of its range; minutes of 60 or more are
  // no time, so the query it cannot answer fails.
  db->setTIMEZONE(5300);
  EXPECT_EQ(db->getTIMEZONE(), 5300);
  // qedbSolarPosition takes its inputs in a plain structure, so the refusal can be tested without
  // a sun or a database. 5300 splits into 5 hours and 300 minutes, and 300 is beyond 59.
  QeDbSunInputs inputs;
  inputs.timeZone = 5300;
  double a = 0.0, b = 0.0;
  EXPECT_EQ(raisedCode([&] { qedbSolarPosition(inputs, a, b); }), eQeOutOfRange);
}

TEST(Sun, PositionIsWorkedOutOnlyWhenAnInputChanges)
{
  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<QeDbSun> sun = sunIn(db.get());
  place(db.get(), 45.0, 0.0, 0);
  sun->azimuth();
  sun->altitude();
  sun->sunDirection();
  // Azimuth, altitude and direction come from one stored position, so three queries cost one
  // calculation.
  EXPECT_EQ(sun->sunImpl()->computations, 1u);
  const double before = sun->azimuth();
  // The zone belongs to the database and not to the sun, so no setter of the sun runs here. The
  // stored position has to be checked against the database's values at the next query, or it would
  // go stale.
  db->setTIMEZONE(1000);
  EXPECT_NE(sun->azimuth(), before);
  EXPECT_EQ(sun->sunImpl()->computations, 2u);
  sun->setDaylightSaving(true);
  sun->altitude();
  EXPECT_EQ(sun->sunImpl()->computations, 3u);

  // Set by hand in degrees, kept until an input changes.
  EXPECT_EQ(sun->setAzimuth(181.0), eQeInvalidInput);
  EXPECT_EQ(sun->setAltitude(-90.5), eQeInvalidInput);
  EXPECT_EQ(sun->setAzimuth(90.0), 0);
  EXPECT_EQ(sun->setAltitude(30.0), 0);
  EXPECT_DOUBLE_EQ(sun->azimuth(), 90.0);
  // Azimuth 90 is due east, so x takes the whole horizontal part, cos(30 degrees) = 0.866, and z
  // is sin(30 degrees) = 0.5.
  EXPECT_NEAR(sun->sunDirection().x, std::cos(kPi / 6), 1e-12);
  EXPECT_NEAR(sun->sunDirection().z, 0.5, 1e-12);
  // A changed date is a changed input, so the position set by hand gives way to a calculated one.
  sun->setDateTime(stampOf(2455826, 9));
  EXPECT_NE(sun->azimuth(), 90.0);

  // A direction gives back its angles, the north direction turned out.
  db->setNORTHDIRECTION(0.4);
  // This query brings the stored position in step with the new north direction before another is
  // set by hand. A changed input drops values set by hand, so the order of these steps matters.
  sun->azimuth();
  // The altitude comes first and the azimuth second. The north direction passed here must equal
  // the one in the database, because the sun turns it out again when it recovers -120 and 25 from
  // the vector.
  const QeGeVector3d direction = qedbSunDirection(25.0, -120.0, 0.4);
  sun->setSunDirection(direction);
  EXPECT_NEAR(sun->azimuth(), -120.0, 1e-9);
  EXPECT_NEAR(sun->altitude(), 25.0, 1e-9);

  // Outside a database there is no place to ask.
  QeSmartPtr<QeDbSun> loose = QeDbSun::createObject();
  EXPECT_EQ(raisedCode([&] { loose->azimuth(); }), eQeNoDatabase);
}

// The sun is in no database when it is returned, and its fields are written straight into the
// implementation without passing through the setters. That is enough for filing; a test that needs
// its position has to file it in a drawing first.
QeSmartPtr<QeDbSun> changedSun()
{
  QeSmartPtr<QeDbSun> sun = QeDbSun::createObject();
  QeDbSunImpl* s = sun->sunImpl();
  s->isOn = true;
  s->intensity = 2.5;
  s->sunColor.setRgb(250, 200, 10);
  s->shadow = QeGiShadowParameters{false, 1, 1024, 7};
  s->dateTime = stampOf(2460940, 9, 45);
  s->isDaylightSaving = true;
  return sun;
}

TEST(Sun, FilingKeepsEveryFieldAndItsGroupOrder)
{
  QeSmartPtr<QeDbSun> sun = changedSun();
  QeStaticRxObject<TestDwgFiler> dwg;
  sun->writeDwgFields(&dwg);
  // The memory filer writes and reads through one position, so it has to go back to the start
  // before the copy reads.
  dwg.rewind();
  QeSmartPtr<QeDbSun> copy = QeDbSun::createObject();
  copy->readDwgFields(&dwg);
  const QeDbSunImpl* a = sun->sunImpl();
  const QeDbSunImpl* b = copy->sunImpl();
  EXPECT_TRUE(b->isOn);
  EXPECT_EQ(b->intensity, 2.5);
  EXPECT_EQ(b->sunColor, a->sunColor);
  EXPECT_EQ(b->shadow, a->shadow);
  EXPECT_EQ(b->dateTime, a->dateTime);
  EXPECT_TRUE(b->isDaylightSaving);

  TestDxfFiler dxf;
  sun->writeDxfFields(&dxf);
  std::vector<int> codes = dxf.codes();
  const std::vector<int> expected = {100, 90, 290, 63, 421, 40, 291, 91, 92, 292, 70, 71, 280};
  // The subtraction below would step before the start of the vector if there were fewer codes than
  // expected, so this check has to stop the test. Comparing the tail leaves out whatever groups
  // precede the sun's own, which begin at its subclass marker 100.
  ASSERT_GE(codes.size(), expected.size());
  EXPECT_EQ(std::vector<int>(codes.end() - static_cast<std::ptrdiff_t>(expected.size()), codes.end()), expected);
  dxf.pos = 0;
  QeSmartPtr<QeDbSun> fromDxf = QeDbSun::createObject();
  EXPECT_EQ(fromDxf->readDxfFields(&dxf), 0);
  EXPECT_EQ(fromDxf->sunImpl()->sunColor, a->sunColor);
  EXPECT_EQ(fromDxf->sunImpl()->shadow, a->shadow);
  EXPECT_EQ(fromDxf->sunImpl()->dateTime, a->dateTime);

  // Shadow map sizes: powers of two from 64 to 4096 only.
  for (auto [size, kept] : {std::pair{100, 1024}, std::pair{8192, 1024}, std::pair{64, 64}, std::pair{4096, 4096}})
  {
    TestDxfFiler one;
    one.groups = {{100, QeString(u"AcDbSun")}, {71, std::int64_t(size)}};
    QeSmartPtr<QeDbSun> read = QeDbSun::createObject();
    // The size set beforehand tells an ignored value from a stored one: 100 is no power of two and
    // 8192 is too large, so both leave 1024. Reading still returns 0, so a bad size does not fail
    // the object.
    read->sunImpl()->shadow.shadowMapSize = 1024;
    EXPECT_EQ(read->readDxfFields(&one), 0);
    EXPECT_EQ(read->sunImpl()->shadow.shadowMapSize, kept) << size;
  }

  // A DWG record of class version 0 ends after it: the fields stay.
  QeStaticRxObject<TestDwgFiler> old;
  QeSmartPtr<QeDbSun> empty = QeDbSun::createObject();
  empty->sunImpl()->classVersion = 0;
  empty->writeDwgFields(&old);
  old.rewind();
  // The reader starts from a sun with known values, so any field it overwrote after seeing version
  // 0 would show.
  QeSmartPtr<QeDbSun> kept = changedSun();
  kept->readDwgFields(&old);
  EXPECT_TRUE(kept->sunImpl()->isOn);
  EXPECT_EQ(kept->sunImpl()->intensity, 2.5);
}

TEST(Sun, OlderSavesDropOrMarkTheSunAndLoadsTakeTheMarkOut)
{
  QeDbDatabasePtr db = newDatabase();
  // Walks the sun's extended data for ACAD and looks for the marker among its strings, which have
  // type 1000. The smart pointer holds the chain while the raw pointer steps along it; with no
  // data the loop does not run and the answer is false.
  const auto marked = [](QeDbSun* sun) {
    QeResBufPtr chain = sun->xdataFor(QeString(u"ACAD"));
    for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
      if (rb->restype() == 1000 && rb->getString() == QeString(u"AcDbSavedByObjectVersion"))
        return true;
    return false;
  };
  struct Case
  {
    int version, format;
    bool erased, marked;
  };
  // Both numbers decide. At version 25, format 1 erases the sun while format 0 keeps and marks it;
  // version 16 erases it even with format 0, and version 27 with format 1 does neither.
  for (const Case& c : {Case{16, 0, true, false}, Case{25, 1, true, false}, Case{17, 1, true, false},
                        Case{25, 0, false, true}, Case{21, 0, false, true}, Case{27, 1, false, false}})
  {
    SCOPED_TRACE(c.version * 10 + c.format);
    QeSmartPtr<QeDbSun> sun = sunIn(db.get());
    // The id is kept because it can still be asked whether the sun is erased after the save step
    // has removed it. Each row files a new sun, since the one before may be gone.
    const QeDbObjectId id = sun->objectId();
    sun->impl()->saveRoundTripData(sun.get(), c.format, c.version);
    EXPECT_EQ(id.isErased(), c.erased);
    if (c.erased)
      continue;
    EXPECT_EQ(marked(sun.get()), c.marked);
    // This also runs for the row that was never marked, so taking the mark out must cope with a
    // sun that has none.
    sun->impl()->restoreRoundTripData(sun.get(), 0, c.version);
    EXPECT_FALSE(marked(sun.get()));
  }
}

TEST(Sun, FillsDistantLightTraits)
{
  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<QeDbSun> sun = changedSun();
  QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  // The traits need a direction, and that needs the latitude, longitude and zone of a database. An
  // unfiled changedSun could give its colour and intensity but not its place.
  static_cast<QeDbDictionary*>(root.get())->putByName(QeString(u"SUN"), sun.get());
  place(db.get(), 0.0, 0.0, 0);
  auto traits = qegsNewLightTraits(QeGiLightTraitsImpl::kDistant);
  sun->fillLightTraits(traits.get());
  EXPECT_TRUE(traits->on);
  EXPECT_EQ(traits->intensity, 2.5);
  EXPECT_TRUE(traits->distantFlag);
  EXPECT_EQ(traits->direction, sun->sunDirection());
  EXPECT_EQ(traits->shadowParameters().mapSize, sun->shadowParameters().shadowMapSize);
  auto point = qegsNewLightTraits(QeGiLightTraitsImpl::kPoint);
  // Here a holder of the wrong kind is an error that is thrown. The backgrounds treat the same
  // mismatch differently and leave the holder as it was.
  EXPECT_THROW(sun->fillLightTraits(point.get()), QeError);

  // As a drawable: the same values, no attribute flags.
  auto drawn = qegsNewLightTraits(QeGiLightTraitsImpl::kDistant);
  EXPECT_EQ(sun->setTraits(&drawn->traits()), 0u);
  EXPECT_EQ(drawn->direction, sun->sunDirection());
  EXPECT_TRUE(drawn->distantFlag);
}

// ---------------------------------------------------------------------------
// Geographic data

QeSmartPtr<QeDbGeoData> changedGeoData()
{
  QeSmartPtr<QeDbGeoData> geo = QeDbGeoData::createObject();
  QeDbGeoDataImpl* g = geo->geoImpl();
  g->typeCode = 2;
  g->drawingPoint = QeGePoint3d(11.5, 17.25, 0.0);
  // Longitude is in x and latitude in y, the reverse of the order in the GeoRSS text and in groups
  // 40 and 41 of layout 1.
  g->geographicPoint = QeGePoint3d(-4.231, 55.844, 30.0);
  g->unitScale1 = g->unitScale2 = 0.0254;
  g->unitCode1 = g->unitCode2 = 1;
  // Layout 1 stores north as one angle, so this vector can only survive it because it has unit
  // length and a positive x. At 0.3 radians from north it is (sin 0.3, cos 0.3).
  g->northVector = QeGeVector2d(std::sin(0.3), std::cos(0.3));
  g->civilCode = 1;
  g->civilFactor = 0.5;
  g->civilFlag = true;
  g->civilValue1 = 2.0;
  g->civilValue2 = 6362228.65;
  g->definitionText = QeString(u"PROJCS[\"WORLD\"]");
  g->extraText2 = QeString(u"extra");
  // Each source point pairs with the target point at the same index, and triangles hold three such
  // indices. The expected group lists further down repeat their codes for exactly three pairs and
  // one triangle, so a change here has to be made there too.
  g->sourcePoints = {QeGePoint2d(0, 0), QeGePoint2d(100, 0), QeGePoint2d(0, 100)};
  g->targetPoints = {QeGePoint2d(-4.2, 55.8), QeGePoint2d(-4.1, 55.8), QeGePoint2d(-4.2, 55.9)};
  g->triangles = {{0, 1, 2}};
  return geo;
}

// Compares field by field so that a failure names the field. Plain values must match exactly,
// because filing copies them.
void expectSameGeoData(const QeDbGeoDataImpl* a, const QeDbGeoDataImpl* b)
{
  EXPECT_EQ(a->typeCode, b->typeCode);
  EXPECT_TRUE(a->drawingPoint.isEqualTo(b->drawingPoint));
  EXPECT_TRUE(a->geographicPoint.isEqualTo(b->geographicPoint));
  EXPECT_EQ(a->unitScale1, b->unitScale1);
  EXPECT_EQ(a->unitScale2, b->unitScale2);
  EXPECT_EQ(a->unitCode1, b->unitCode1);
  EXPECT_EQ(a->unitCode2, b->unitCode2);
  // North gets a tolerance because layout 1 turns it into an angle and back, which may change the
  // last digits.
  EXPECT_NEAR(a->northVector.x, b->northVector.x, 1e-12);
  EXPECT_NEAR(a->northVector.y, b->northVector.y, 1e-12);
  EXPECT_EQ(a->civilCode, b->civilCode);
  EXPECT_EQ(a->civilFactor, b->civilFactor);
  EXPECT_EQ(a->civilFlag, b->civilFlag);
  EXPECT_EQ(a->civilValue1, b->civilValue1);
  EXPECT_EQ(a->civilValue2, b->civilValue2);
  EXPECT_EQ(a->definitionText, b->definitionText);
  EXPECT_EQ(a->geoRssText, b->geoRssText);
  EXPECT_EQ(a->extraText2, b->extraText2);
  // Stops this helper, though not the test that called it, before the loop can index past the
  // shorter list. The loop also relies on both objects holding as many target points as source
  // points.
  ASSERT_EQ(a->sourcePoints.size(), b->sourcePoints.size());
  for (std::size_t i = 0; i < a->sourcePoints.size(); ++i)
  {
    EXPECT_TRUE(a->sourcePoints[i].isEqualTo(b->sourcePoints[i]));
    EXPECT_TRUE(a->targetPoints[i].isEqualTo(b->targetPoints[i]));
  }
  EXPECT_EQ(a->triangles, b->triangles);
}

TEST(GeoData, NewObjectWritesItsDefaultPointAsGeoRss)
{
  QeSmartPtr<QeDbGeoData> geo = QeDbGeoData::createObject();
  // GeoRSS puts the latitude first, with four decimals here, while the point itself keeps its
  // longitude in x.
  EXPECT_EQ(geo->geoImpl()->geoRssText, QeString(u"<georss:point>37.7950 -122.3940</georss:point>"));
}

TEST(GeoData, EachLayoutReadsBackWhatItWrote)
{
  // Versions 2007 (layout 1), 2010 (2) and 2013 (3), through DWG and DXF.
  QeSmartPtr<QeDbGeoData> geo = changedGeoData();
  for (int version : {QeDbVersion::kAC1021, QeDbVersion::kAC1024, QeDbVersion::kAC1027})
  {
    SCOPED_TRACE(version);
    QeStaticRxObject<TestDwgFiler> dwg;
    // The filer's version decides which layout is written, so it has to be set before the write.
    // The same source object serves all three passes, so writing must leave it unchanged.
    dwg.version = version;
    geo->writeDwgFields(&dwg);
    dwg.rewind();
    QeSmartPtr<QeDbGeoData> fromDwg = QeDbGeoData::createObject();
    fromDwg->readDwgFields(&dwg);
    expectSameGeoData(geo->geoImpl(), fromDwg->geoImpl());

    TestDxfFiler dxf;
    dxf.version = version;
    geo->writeDxfFields(&dxf);
    QeSmartPtr<QeDbGeoData> fromDxf = QeDbGeoData::createObject();
    EXPECT_EQ(fromDxf->readDxfFields(&dxf), 0);
    expectSameGeoData(geo->geoImpl(), fromDxf->geoImpl());
  }
}

TEST(GeoData, EachLayoutWritesItsGroupsInOrderAndIsReadByTheLayoutItNames)
{
  // Three pairs and one triangle; the data is read back by a filer of the
  // other kind of version, so the layout comes from group 90.
  const std::vector<int> one = {100, 90, 70, 330, 40, 41, 42, 91, 10, 11, 210, 52, 43, 44, 45, 301, 302, 46, 303,
                                304, 305, 306, 307, 93, 12, 13, 12, 13, 12, 13, 96, 97, 98, 99, 3, 292, 14, 15, 93,
                                94, 293, 16, 17, 54, 140, 95, 141, 294, 142, 143, 4};
  // The same codes carry other data here: the point pairs use 13 and 14 where layout 1 uses 12 and
  // 13, and 12 appears once, on its own. Reading with the wrong layout would therefore mix up the
  // mesh. The civil values from 95 to 143 stand in the open, before the definition text.
  const std::vector<int> newer = {100, 90, 330, 70, 10, 11, 40, 91, 41, 92, 210, 12, 95, 141, 294, 142, 143, 301,
                                  302, 305, 306, 307, 93, 13, 14, 13, 14, 13, 14, 96, 97, 98, 99};
  struct Case
  {
    int version;
    const std::vector<int>* codes;
    int readAs;
  };
  const Case cases[] = {{QeDbVersion::kAC1021, &one, QeDbVersion::kAC1027},
                        {QeDbVersion::kAC1024, &newer, QeDbVersion::kAC1015},
                        {QeDbVersion::kAC1027, &newer, QeDbVersion::kAC1021}};
  QeSmartPtr<QeDbGeoData> geo = changedGeoData();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.version);
    TestDxfFiler dxf;
    dxf.version = c.version;
    geo->writeDxfFields(&dxf);
    EXPECT_EQ(dxf.codes(), *c.codes);
    // The filer now claims a version whose own layout would be a different one, or none of the
    // three. A reader that trusted it instead of group 90 would misplace the groups.
    dxf.version = c.readAs;
    QeSmartPtr<QeDbGeoData> read = QeDbGeoData::createObject();
    EXPECT_EQ(read->readDxfFields(&dxf), 0);
    expectSameGeoData(geo->geoImpl(), read->geoImpl());
  }
}

TEST(GeoData, LayoutOneKeepsNorthOnlyAsAnAngle)
{
  // (1, 0) is 90 degrees from north and comes back; (-1, 0) is the same
  // angle and comes back mirrored.
  for (auto [x, back] : {std::pair{1.0, 1.0}, std::pair{-1.0, 1.0}})
  {
    QeSmartPtr<QeDbGeoData> geo = QeDbGeoData::createObject();
    geo->geoImpl()->northVector = QeGeVector2d(x, 0.0);
    TestDxfFiler dxf;
    dxf.version = QeDbVersion::kAC1021;
    geo->writeDxfFields(&dxf);
    // Without this flag the test would pass even if group 52 were never written, because the check
    // inside the loop would simply not run.
    bool sawAngle = false;
    for (const auto& g : dxf.groups)
      if (g.code == 52)
      {
        sawAngle = true;
        EXPECT_NEAR(std::get<double>(g.value), kPi / 2, 1e-12);
      }
    EXPECT_TRUE(sawAngle);
    QeSmartPtr<QeDbGeoData> read = QeDbGeoData::createObject();
    EXPECT_EQ(read->readDxfFields(&dxf), 0);
    EXPECT_NEAR(read->geoImpl()->northVector.x, back, 1e-12);
    EXPECT_NEAR(read->geoImpl()->northVector.y, 0.0, 1e-12);
  }
  // A DWG record of layout 1 whose trailing flag is 0 keeps the default
  // civil values.
  QeSmartPtr<QeDbGeoData> plain = QeDbGeoData::createObject();
  QeStaticRxObject<TestDwgFiler> dwg;
  dwg.version = QeDbVersion::kAC1021;
  // The qualified call writes the common object part alone, and the geographic record is then
  // built by hand. Its values have to follow in exactly the order the reader takes them, since DWG
  // data carries no codes to recover by.
  plain->QeDbObject::writeDwgFields(&dwg);
  dwg.wrInt32(1);
  dwg.wrSoftPointerId(QeDbObjectId());
  dwg.wrInt16(1);
  dwg.wrPoint3d(QeGePoint3d(5, 6, 7));
  // Layout 1 holds one unit code and, further on, one scale. The reader copies them to both pairs
  // of unit fields, which is why unitCode2 is 2 and unitScale2 is 0.5 below.
  dwg.wrInt32(2);
  dwg.wrPoint3d(QeGePoint3d(1, 2, 3));
  dwg.wrPoint3d(QeGePoint3d(0, 0, 0));
  dwg.wrVector3d(QeGeVector3d(0, 0, 1));
  dwg.wrDouble(0.0);
  dwg.wrPoint3d(QeGePoint3d(1, 1, 1));
  for (int i = 0; i < 2; ++i)
    dwg.wrString(QeString());
  dwg.wrDouble(0.5);
  for (int i = 0; i < 5; ++i)
    dwg.wrString(QeString());
  // The two counts of the mesh are zero, so no points or triangles follow and the flag comes next.
  dwg.wrInt32(0);
  dwg.wrInt32(0);
  dwg.wrBool(false);
  dwg.rewind();
  QeSmartPtr<QeDbGeoData> read = QeDbGeoData::createObject();
  read->readDwgFields(&dwg);
  const QeDbGeoDataImpl* g = read->geoImpl();
  EXPECT_TRUE(g->geographicPoint.isEqualTo(QeGePoint3d(5, 6, 7)));
  EXPECT_EQ(g->unitCode2, 2);
  EXPECT_EQ(g->unitScale2, 0.5);
  EXPECT_TRUE(g->sourcePoints.empty());
  // These are the values a new object starts with. They show that the reader left the civil fields
  // alone when the flag said nothing follows.
  EXPECT_EQ(g->civilCode, 3);
  EXPECT_EQ(g->civilFactor, 1.0);
  EXPECT_FALSE(g->civilFlag);
  EXPECT_EQ(g->civilValue1, 0.0);
  EXPECT_EQ(g->civilValue2, 0.0);
}

TEST(GeoData, DefinitionTextIsCutInto250CharacterPiecesAfter2010)
{
  QeSmartPtr<QeDbGeoData> geo = QeDbGeoData::createObject();
  std::u16string text;
  // The alphabet repeats every 26 letters, and 250 is no multiple of 26, so the pieces begin with
  // different letters: A, then Q at 250 and G at 500. Pieces joined in the wrong order would give
  // another text.
  for (int i = 0; i < 600; ++i)
    text.push_back(static_cast<char16_t>(u'A' + i % 26));
  struct Case
  {
    std::size_t length;
    int version;
    std::vector<std::size_t> pieces;  // 303 ... then 301
  };
  // The edge is at 250: a text of exactly that length stays whole and is not followed by an empty
  // piece, while 251 gives 250 and 1. The last piece goes out as 301 and those before it as 303.
  const Case cases[] = {
      {600, QeDbVersion::kAC1027, {250, 250, 100}},
      {600, QeDbVersion::kAC1024, {600}},
      {250, QeDbVersion::kAC1027, {250}},
      {251, QeDbVersion::kAC1027, {250, 1}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.length);
    geo->geoImpl()->definitionText = QeString(text.substr(0, c.length).c_str());
    TestDxfFiler dxf;
    dxf.version = c.version;
    geo->writeDxfFields(&dxf);
    std::vector<std::size_t> pieces;
    std::vector<int> codes;
    for (const auto& g : dxf.groups)
      if (g.code == 303 || g.code == 301)
      {
        codes.push_back(g.code);
        pieces.push_back(static_cast<std::size_t>(std::get<QeString>(g.value).length()));
      }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(codes.back(), 301);
    QeSmartPtr<QeDbGeoData> read = QeDbGeoData::createObject();
    EXPECT_EQ(read->readDxfFields(&dxf), 0);
    EXPECT_EQ(read->geoImpl()->definitionText, geo->geoImpl()->definitionText);
  }
}

// Pieces (303) gather apart; each 301 sets the definition to them and its
// own text. A read starts from no definition and no pieces.
TEST(GeoData, DxfDefinitionIsSetByEach301)
{
  struct Case
  {
    const char* name;
    std::vector<std::pair<int, const char16_t*>> groups;
    const char16_t* definition;
  };
  // A 301 uses up the pieces gathered so far and replaces the definition. In the fifth row A is
  // set first, then B is gathered, and the last 301 sets B + C, so A is lost. In the second row AB
  // and CD wait until EF completes them.
  const Case cases[] = {
      {"two 301s", {{301, u"AAA"}, {301, u"BBB"}}, u"BBB"},
      {"pieces then 301", {{303, u"AB"}, {303, u"CD"}, {301, u"EF"}}, u"ABCDEF"},
      {"pieces without their 301", {{303, u"AB"}}, u""},
      {"pieces after the last 301", {{303, u"P"}, {301, u"Q"}, {303, u"R"}}, u"PQ"},
      {"301, pieces, 301", {{301, u"A"}, {303, u"B"}, {301, u"C"}}, u"BC"},
      {"no definition groups", {}, u""},
  };
  QeSmartPtr<QeDbGeoData> geo = QeDbGeoData::createObject();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The object read into already has a definition, and pieces left over.
    geo->geoImpl()->definitionText = QeString(u"old");
    // One object is read into again and again, so text left from an earlier read would turn up in
    // the next definition. The row without definition groups has to end empty although the object
    // held "old" and "left".
    geo->geoImpl()->pendingDefinition = QeString(u"left");
    TestDxfFiler dxf;
    dxf.groups = {{100, QeString(u"AcDbGeoData")}, {90, std::int64_t(3)}};
    for (const auto& [code, text] : c.groups)
      dxf.groups.push_back({code, QeString(text)});
    dxf.groups.push_back({302, QeString(u"<georss:point>1.0000 2.0000</georss:point>")});
    EXPECT_EQ(geo->readDxfFields(&dxf), 0);
    EXPECT_EQ(geo->geoImpl()->definitionText.toUtf8(), QeString(c.definition).toUtf8());
    // Pieces that no 301 followed, such as R in the fourth row, are dropped at the end of the read
    // and do not wait for the next one.
    EXPECT_TRUE(geo->geoImpl()->pendingDefinition.isEmpty());
  }
}

TEST(GeoData, DxfMeshKeepsItsCompletePairsAndValidTriangles)
{
  using G = TestDxfFiler::Group;
  // Reads the groups into a new object and hands it back in geo, with g pointing into its
  // implementation. That pointer is good only while geo holds this object, so the next call leaves
  // an older g pointing at nothing.
  auto read = [](std::vector<G> body, QeDbGeoDataImpl*& g, QeSmartPtr<QeDbGeoData>& geo) {
    TestDxfFiler dxf;
    dxf.groups = {{100, QeString(u"AcDbGeoData")}, {90, std::int64_t(3)}};
    dxf.groups.insert(dxf.groups.end(), body.begin(), body.end());
    geo = QeDbGeoData::createObject();
    const int rc = geo->readDxfFields(&dxf);
    g = geo->geoImpl();
    return rc;
  };
  QeSmartPtr<QeDbGeoData> geo;
  QeDbGeoDataImpl* g = nullptr;
  // Two source points, one target point: the first pair and the triangles
  // within it stay.
  EXPECT_EQ(read({{93, std::int64_t(2)}, {13, QeGePoint3d(1, 2, 0)}, {14, QeGePoint3d(3, 4, 0)},
                  {13, QeGePoint3d(5, 6, 0)}, {96, std::int64_t(2)}, {97, std::int64_t(0)}, {98, std::int64_t(0)},
                  {99, std::int64_t(0)}, {97, std::int64_t(0)}, {98, std::int64_t(1)}, {99, std::int64_t(0)}},
                 g, geo),
            0);
  ASSERT_EQ(g->sourcePoints.size(), 1u);
  ASSERT_EQ(g->targetPoints.size(), 1u);
  EXPECT_TRUE(g->targetPoints[0].isEqualTo(QeGePoint2d(3, 4)));
  ASSERT_EQ(g->triangles.size(), 1u);
  // A 98 before any 97 is ignored; a count far beyond the data reserves nothing it cannot hold.
  EXPECT_EQ(read({{93, std::int64_t(2000000000)}, {96, std::int64_t(2000000000)}, {98, std::int64_t(5)},
                  {97, std::int64_t(1)}, {99, std::int64_t(2)}},
                 g, geo),
            0);
  ASSERT_EQ(g->triangles.size(), 1u);  // pairs of equal length: kept as read
  EXPECT_EQ(g->triangles[0], (std::array<std::int32_t, 3>{1, 0, 2}));
  // Without the version group the data is not this object's.
  TestDxfFiler bare;
  // Group 70 arrives where the version should be. The layout fixes the meaning of what follows, so
  // the read stops there with an error code.
  bare.groups = {{100, QeString(u"AcDbGeoData")}, {70, std::int64_t(1)}};
  EXPECT_EQ(QeDbGeoData::createObject()->readDxfFields(&bare), eQeInvalidGroupCode);
  TestDxfFiler unknown;
  unknown.groups = {{100, QeString(u"AcDbGeoData")}, {90, std::int64_t(4)}};
  // Layout 4 is beyond the three this class reads. The code asks for the object to be kept as a
  // proxy and not read by guesswork.
  EXPECT_EQ(QeDbGeoData::createObject()->readDxfFields(&unknown), eQeMakeMeProxy);
}

TEST(GeoData, LayoutOneTakesItsCivilBlockAndSharedUnits)
{
  using G = TestDxfFiler::Group;
  TestDxfFiler dxf;
  // One unit code (91) and one scale (46) have to fill both pairs of unit fields. Group 40 is the
  // latitude and lands in y, 41 is the longitude and lands in x. The 305 after the closing text
  // shows that reading goes back to the ordinary groups once the civil block ends.
  dxf.groups = std::vector<G>{{100, QeString(u"AcDbGeoData")}, {90, std::int64_t(1)}, {40, 55.8},
                              {41, -4.2},  {42, 10.0}, {91, std::int64_t(2)}, {46, 0.3048},
                              {3, QeString(u"CIVIL3D_DATA_BEGIN")}, {292, std::int64_t(0)}, {95, std::int64_t(7)},
                              {141, 2.0}, {294, std::int64_t(1)}, {142, 3.0}, {143, 4.0},
                              {4, QeString(u"CIVIL3D_DATA_END")}, {305, QeString(u"after")}};
  QeSmartPtr<QeDbGeoData> geo = QeDbGeoData::createObject();
  EXPECT_EQ(geo->readDxfFields(&dxf), 0);
  const QeDbGeoDataImpl* g = geo->geoImpl();
  EXPECT_TRUE(g->geographicPoint.isEqualTo(QeGePoint3d(-4.2, 55.8, 10.0)));
  EXPECT_EQ(g->unitCode1, 2);
  EXPECT_EQ(g->unitCode2, 2);
  EXPECT_EQ(g->unitScale1, 0.3048);
  EXPECT_EQ(g->unitScale2, 0.3048);
  EXPECT_EQ(g->civilCode, 7);
  EXPECT_EQ(g->civilFactor, 2.0);
  EXPECT_TRUE(g->civilFlag);
  EXPECT_EQ(g->civilValue1, 3.0);
  EXPECT_EQ(g->civilValue2, 4.0);
  EXPECT_EQ(g->extraText1, QeString(u"after"));
}

// ---------------------------------------------------------------------------
// The geolocated corpus drawings: layout 1 (2007) and layout 3 (2018).

std::string corpusFile(const std::string& name)
{
  return std::string(LUMETRA_CORPUS_DIR) + "/drawings/geolocation/" + name;
}

// The geographic data hangs in the extension dictionary of model space. A missing object on the
// way makes openObjectOrThrow raise, while an object of the wrong type gives a null pointer, which
// the caller has to test.
QeSmartPtr<QeDbGeoData> geoDataOf(QeDbDatabase* db)
{
  QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  QeDbObjectPtr extension = model->extensionDictionaryId().openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(extension.get());
  if (!dictionary)
    return QeSmartPtr<QeDbGeoData>();
  QeDbObjectPtr geo = dictionary->getIdAt(QeString(u"ACAD_GEOGRAPHICDATA")).openObjectOrThrow(QeDb::kForRead);
  return QeSmartPtr<QeDbGeoData>(dynamic_cast<QeDbGeoData*>(geo.get()));
}

// Goes from the viewport table to its *Active record and from there through the view's sunId. The
// sun itself is checked by type and comes back null if it is something else; a missing link raises
// an error instead.
QeSmartPtr<QeDbSun> activeSunOf(QeDbDatabase* db)
{
  QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
  QeDbObjectPtr active =
      static_cast<QeDbSymbolTable*>(table.get())->getIdAt(QeString(u"*Active")).openObjectOrThrow(QeDb::kForRead);
  QeDbObjectPtr sun =
      static_cast<QeDbViewportRecord*>(active.get())->viewInfo().sunId.openObjectOrThrow(QeDb::kForRead);
  return QeSmartPtr<QeDbSun>(dynamic_cast<QeDbSun*>(sun.get()));
}

TEST(GeoData, BothLayoutsOfTheGeolocatedDrawingGiveTheSamePlace)
{
  // The drawings are looked for at run time, so a checkout without them skips this test and does
  // not fail it.
  if (!std::filesystem::exists(corpusFile("geoloc.dxf")))
    GTEST_SKIP() << "no corpus beside the checkout";
  QeDbDatabasePtr newer(testServices().openDrawingFile(QeString::fromUtf8(corpusFile("geoloc.dxf"))), kQeAdoptRef);
  QeDbDatabasePtr older(testServices().openDrawingFile(QeString::fromUtf8(corpusFile("geoloc_AC1021.dxf"))),
                        kQeAdoptRef);
  QeSmartPtr<QeDbGeoData> a = geoDataOf(newer.get()), b = geoDataOf(older.get());
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  const QeDbGeoDataImpl* g = a->geoImpl();
  const QeDbGeoDataImpl* h = b->geoImpl();
  EXPECT_TRUE(g->geographicPoint.isEqualTo(h->geographicPoint));
  // The value is far beyond any latitude in degrees, so this point is in other units than the one
  // in changedGeoData. Comparing it with a known figure also catches both files being misread in
  // the same way.
  EXPECT_NEAR(g->geographicPoint.y, 4702004.167534534, 1e-6);
  EXPECT_TRUE(g->drawingPoint.isEqualTo(h->drawingPoint));
  EXPECT_EQ(g->unitScale1, h->unitScale1);
  EXPECT_EQ(g->unitScale2, h->unitScale2);
  EXPECT_EQ(g->unitCode1, h->unitCode1);
  EXPECT_EQ(g->unitCode2, h->unitCode2);
  EXPECT_EQ(g->geoRssText, h->geoRssText);
  EXPECT_EQ(g->civilValue2, h->civilValue2);
  // North leans by next to nothing in both.
  EXPECT_NEAR(g->northVector.x, h->northVector.x, 1e-12);
  EXPECT_NEAR(g->northVector.y, h->northVector.y, 1e-12);
  // The counts are checked first because the loop below indexes both drawings' points up to 12.
  ASSERT_EQ(g->sourcePoints.size(), 12u);
  ASSERT_EQ(h->sourcePoints.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i)
  {
    EXPECT_TRUE(g->sourcePoints[i].isEqualTo(h->sourcePoints[i]));
    EXPECT_TRUE(g->targetPoints[i].isEqualTo(h->targetPoints[i]));
  }
  EXPECT_EQ(g->triangles, h->triangles);

  // Their suns: 21 September 2025, 15:00, the same in both.
  QeSmartPtr<QeDbSun> s = activeSunOf(newer.get()), t = activeSunOf(older.get());
  ASSERT_TRUE(s);
  ASSERT_TRUE(t);
  EXPECT_EQ(s->dateTime(), t->dateTime());
  EXPECT_EQ(s->dateTime().julianDay(), 2460940u);
  EXPECT_EQ(s->dateTime().hour(), 15);
  EXPECT_EQ(s->isOn(), t->isOn());
  EXPECT_EQ(s->intensity(), t->intensity());
  EXPECT_EQ(s->sunColor(), t->sunColor());
  EXPECT_EQ(s->shadowParameters(), t->shadowParameters());
  EXPECT_EQ(s->isDaylightSaving(), t->isDaylightSaving());
  EXPECT_EQ(s->azimuth(), t->azimuth());
  double azimuth = 0.0, altitude = 0.0;
  // The stored 15:00 is passed on as universal time, so this comparison holds only while the
  // drawing has zone 0 and its sun no daylight saving.
  byHand(2460940 - 0.5 + 15.0 / 24.0, newer->getLATITUDE(), newer->getLONGITUDE(), azimuth, altitude);
  EXPECT_NEAR(s->azimuth(), azimuth, 0.01);
  EXPECT_NEAR(s->altitude(), altitude, 0.01);
}

}  // namespace

// ---------------------------------------------------------------------------
// Backgrounds

namespace
{

// Writes the source to memory and reads it into a newly created object of the same class. Fields
// the reader missed keep their initial values in the copy, so they show up when the two are
// compared.
template <class C>
QeSmartPtr<C> dwgCopyOf(const C* source)
{
  QeStaticRxObject<TestDwgFiler> filer;
  source->writeDwgFields(&filer);
  filer.rewind();
  QeSmartPtr<C> copy = C::createObject();
  copy->readDwgFields(&filer);
  return copy;
}

// The same through DXF groups. A failed read is reported here, but the copy is still returned and
// the caller's comparison goes on.
template <class C>
QeSmartPtr<C> dxfCopyOf(const C* source)
{
  TestDxfFiler filer;
  source->writeDxfFields(&filer);
  QeSmartPtr<C> copy = C::createObject();
  EXPECT_EQ(copy->readDxfFields(&filer), 0);
  return copy;
}

// Two objects count as equal when they give the same DXF groups. That works for any class, but a
// field that is not written to DXF would not be noticed.
bool sameGroups(const QeDbObject* a, const QeDbObject* b)
{
  return sameGroups(groupsOf(a), groupsOf(b));
}

// Each kind written through DWG and DXF reads back equal.
template <class C>
void expectRoundTrip(const C* background, int kind)
{
  EXPECT_EQ(background->drawableKind(), kind);
  EXPECT_TRUE(sameGroups(dwgCopyOf(background).get(), background)) << kind;
  EXPECT_TRUE(sameGroups(dxfCopyOf(background).get(), background)) << kind;
}

} // namespace

TEST(Background, EachKindReadsBackWhatItWrote)
{
  QeSmartPtr<QeDbSolidBackground> solid = QeDbSolidBackground::createObject();
  // The high byte of the raw value holds the colour method and the low three bytes red, green and
  // blue. C2 goes with a true colour, so this is pure red.
  solid->solidImpl()->color = QeEntityColor(0xC2FF0000u);
  expectRoundTrip(solid.get(), 5);
  EXPECT_EQ(dwgCopyOf(solid.get())->solidImpl()->color.rawColor(), 0xC2FF0000u);

  QeSmartPtr<QeDbGradientBackground> gradient = QeDbGradientBackground::createObject();
  gradient->gradientImpl()->colorMiddle = QeEntityColor(0xC2102030u);
  gradient->gradientImpl()->rotation = 0.25;
  expectRoundTrip(gradient.get(), 6);

  QeSmartPtr<QeDbImageBackground> image = QeDbImageBackground::createObject();
  image->imageImpl()->imageFileName = QeString(u"sky.png");
  image->imageImpl()->useTiling = true;
  image->imageImpl()->yScale = 2.0;
  expectRoundTrip(image.get(), 7);

  QeSmartPtr<QeDbGroundPlaneBackground> ground = QeDbGroundPlaneBackground::createObject();
  ground->groundPlaneImpl()->colorGroundPlaneFar = QeEntityColor(0xC2405060u);
  expectRoundTrip(ground.get(), 8);
  const auto codes = groupsOf(ground.get());
  EXPECT_EQ(codes.back().code, 95);

  QeSmartPtr<QeDbSkyBackground> sky = QeDbSkyBackground::createObject();
  expectRoundTrip(sky.get(), 11);
}

// Each background fills background traits of its own kind and leaves a
// holder of another kind alone; a sky takes the sky of its sun, and without
// a sun leaves its holder as it was.
TEST(Background, FillsTraitsOfItsKind)
{
  using K = QeGiBackgroundTraitsImpl;
  QeSmartPtr<QeDbGradientBackground> gradient = QeDbGradientBackground::createObject();
  gradient->gradientImpl()->colorMiddle = QeEntityColor(0xC2102030u);
  gradient->gradientImpl()->rotation = 0.25;
  // The holder is made for one kind of background and decides by itself whether values offered to
  // it apply.
  auto holder = qegsNewBackgroundTraits(K::kGradient);
  EXPECT_EQ(gradient->setTraits(&holder->traits()), 0u);
  // The holder keeps its values in plain arrays, so the positions are what both sides agree on:
  // the middle colour is at 1 and the rotation is the third value. The image and ground plane
  // checks below rest on such positions too.
  EXPECT_EQ(holder->colors[1].rawColor(), 0xC2102030u);
  EXPECT_EQ(holder->values[2], 0.25);
  auto solidHolder = qegsNewBackgroundTraits(K::kSolid);
  gradient->setTraits(&solidHolder->traits());
  // The gradient's middle colour must not end up in a holder made for a solid background, which
  // still has the black it started with.
  EXPECT_EQ(solidHolder->colors[1].rawColor(), kQeGsRgbBlack);

  QeSmartPtr<QeDbImageBackground> image = QeDbImageBackground::createObject();
  image->imageImpl()->imageFileName = QeString(u"sky.png");
  image->imageImpl()->maintainAspectRatio = true;
  image->imageImpl()->yScale = 2.0;
  auto imageHolder = qegsNewBackgroundTraits(K::kImage);
  image->setTraits(&imageHolder->traits());
  EXPECT_EQ(imageHolder->imageFileName, QeString(u"sky.png"));
  EXPECT_TRUE(imageHolder->imageFlags[1]);
  EXPECT_EQ(imageHolder->values[3], 2.0);

  QeSmartPtr<QeDbGroundPlaneBackground> ground = QeDbGroundPlaneBackground::createObject();
  ground->groundPlaneImpl()->colorGroundPlaneFar = QeEntityColor(0xC2405060u);
  auto groundHolder = qegsNewBackgroundTraits(K::kGroundPlane);
  ground->setTraits(&groundHolder->traits());
  EXPECT_EQ(groundHolder->colors[5].rawColor(), 0xC2405060u);

  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<QeDbSun> sun = changedSun();
  QeGiSkyParameters sky;
  sky.valueB = 0.5;
  sky.shortA = 12;
  QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  const QeDbObjectId sunId = static_cast<QeDbDictionary*>(root.get())->putByName(QeString(u"SUN"), sun.get());
  // The parameters are stored with the sun in its extension dictionary, so the sun is filed in the
  // database before they are set.
  sun->setSkyParameters(sky);
  QeSmartPtr<QeDbSkyBackground> skyBackground = QeDbSkyBackground::createObject();
  auto skyHolder = qegsNewBackgroundTraits(K::kSky);
  skyBackground->setTraits(&skyHolder->traits());
  // The background has no sun id yet, so the holder still equals a newly made record.
  EXPECT_EQ(skyHolder->sky, QeGiSkyRecord());
  skyBackground->skyImpl()->sunId = sunId;
  // Lets go of the open sun, so that the background has to reach it through its id alone, as it
  // would in a drawing.
  sun = nullptr;
  skyBackground->setTraits(&skyHolder->traits());
  // The sun's parameters arrive under other names: valueB as haze and shortA as samples. The
  // ground colour was not set above and is the default one.
  EXPECT_EQ(skyHolder->sky.haze, 0.5);
  EXPECT_EQ(skyHolder->sky.samples, 12);
  EXPECT_EQ(skyHolder->sky.groundColor, 0xC2808080u);
}

// A background closed in its drawing gives neither its kind nor its traits.
TEST(Background, AClosedBackgroundRefusesItsKindAndTraits)
{
  using K = QeGiBackgroundTraitsImpl;
  QeDbDatabasePtr db = newDatabase();
  const std::pair<QeDbObjectPtr, K::Kind> cases[] = {
      {QeDbSolidBackground::createObject(), K::kSolid},
      {QeDbGradientBackground::createObject(), K::kGradient},
      {QeDbImageBackground::createObject(), K::kImage},
      {QeDbGroundPlaneBackground::createObject(), K::kGroundPlane},
      {QeDbSkyBackground::createObject(), K::kSky},
  };
  QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  int n = 0;
  for (const auto& [object, kind] : cases) {
    static_cast<QeDbDictionary*>(root.get())->putByName(QeString::fromUtf8("B" + std::to_string(n++)), object.get());
    // The pointer still holds the object, so closing takes away the right to read it and not the
    // memory. The calls below therefore reach a living object and have to refuse by themselves.
    object->closeObject();
    const auto* background = static_cast<const QeDbBackground*>(object.get());
    auto holder = qegsNewBackgroundTraits(kind);
    EXPECT_EQ(raisedCode([&] { background->setTraits(&holder->traits()); }), eQeNotOpenForRead) << kind;
    EXPECT_EQ(raisedCode([&] { background->drawableKind(); }), eQeNotOpenForRead) << kind;
  }
}

TEST(Background, RecordsAreReadInOrderAndCheckTheirColours)
{
  // A later DWG record version is kept as a proxy, the colour untouched.
  QeStaticRxObject<TestDwgFiler> dwg;
  QeSmartPtr<QeDbSolidBackground> source = QeDbSolidBackground::createObject();
  // Writes just the part common to all objects, so the record version 2 and a colour can follow by
  // hand. The reader must stop at the version, before it touches the colour.
  source->writeCommonDwgFields(&dwg);
  dwg.wrInt32(2);
  dwg.wrInt32(static_cast<std::int32_t>(0xC2FF0000u));
  dwg.rewind();
  QeSmartPtr<QeDbSolidBackground> later = QeDbSolidBackground::createObject();
  EXPECT_EQ(raisedCode([&] { later->readDwgFields(&dwg); }), eQeMakeMeProxy);
  EXPECT_EQ(later->solidImpl()->color.rawColor(), 0xC2000000u);

  // The fourth group of a gradient out of place: 69, the colours read.
  TestDxfFiler dxf;
  // After the three colours another group is expected, but 141 comes. The read ends there, so the
  // bottom colour is already set while the height stays 0. This error is returned, whereas the bad
  // colour further down is raised.
  dxf.groups = {{100, QeString(u"AcDbGradientBackground")}, {90, std::int64_t(0xC2010101)},
                {91, std::int64_t(0xC2020202)}, {92, std::int64_t(0xC2030303)}, {141, 1.0}};
  QeSmartPtr<QeDbGradientBackground> gradient = QeDbGradientBackground::createObject();
  EXPECT_EQ(gradient->readDxfFields(&dxf), eQeBadDxfSequence);
  EXPECT_EQ(gradient->gradientImpl()->colorBottom.rawColor(), 0xC2030303u);
  EXPECT_EQ(gradient->gradientImpl()->height, 0.0);

  // No record version in DXF: the first 90 is the colour; a colour without
  // its method is refused.
  TestDxfFiler solid;
  solid.groups = {{100, QeString(u"AcDbSolidBackground")}, {90, std::int64_t(0xC2FF0000)}};
  QeSmartPtr<QeDbSolidBackground> read = QeDbSolidBackground::createObject();
  EXPECT_EQ(read->readDxfFields(&solid), 0);
  EXPECT_EQ(read->solidImpl()->color.rawColor(), 0xC2FF0000u);
  TestDxfFiler bad;
  // The high byte is 0 here and not C2, so the value names no colour method even though its red
  // part is the same as above.
  bad.groups = {{100, QeString(u"AcDbSolidBackground")}, {90, std::int64_t(0x00FF0000)}};
  EXPECT_EQ(raisedCode([&] { QeDbSolidBackground::createObject()->readDxfFields(&bad); }), eQeInvalidInput);
}

namespace
{
// Keeps the text of each report so that a test can check the wording. The name is left out; value,
// validation and default are joined with bars. The counts of found and fixed errors still come
// from the base class.
class CountingAudit : public QeAuditInfo
{
public:
  std::vector<std::string> reports;
  void printError(const QeString& name, const QeString& value, const QeString& validation,
                  const QeString& defaultValue) override
  {
    reports.push_back(value.toUtf8() + "|" + validation.toUtf8() + "|" + defaultValue.toUtf8());
  }
};
} // namespace

TEST(Background, AuditRemovesASkyWithoutItsSun)
{
  QeDbDatabasePtr db = newDatabase();
  // The dictionary is opened for each entry and let go when the lambda returns, so it is not held
  // open while the audit removes an object.
  auto add = [&](const char16_t* key, QeDbObject* object) {
    QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    return static_cast<QeDbDictionary*>(root.get())->putByName(QeString(key), object);
  };
  QeSmartPtr<QeDbSun> sun = QeDbSun::createObject();
  const QeDbObjectId sunId = add(u"SUN", sun.get());
  QeSmartPtr<QeDbSkyBackground> lit = QeDbSkyBackground::createObject();
  lit->skyImpl()->sunId = sunId;
  add(u"LIT", lit.get());
  QeSmartPtr<QeDbSkyBackground> dark = QeDbSkyBackground::createObject();
  const QeDbObjectId darkId = add(u"DARK", dark.get());

  // The pass without fixing has to come first. The second one erases the dark sky, and there would
  // be nothing left to report on.
  for (bool fixing : {false, true})
  {
    CountingAudit audit;
    audit.setFixing(fixing);
    lit->audit(&audit);
    // One audit object serves both skies and its counts add up, so the 0 after the lit sky and the
    // 1 after the dark one show which of them was at fault.
    EXPECT_EQ(audit.errorsFound(), 0);
    dark->audit(&audit);
    EXPECT_EQ(audit.errorsFound(), 1);
    EXPECT_EQ(audit.errorsFixed(), fixing ? 1 : 0);
    ASSERT_EQ(audit.reports.size(), 1u);
    EXPECT_EQ(audit.reports[0], "Object Id|Invalid|Removed");
    EXPECT_EQ(darkId.isErasedOrNull(), fixing);
  }

  // A DXF sun that names an erased object reads as none.
  sun->setErased(true);
  TestDxfFiler dxf;
  // The background still holds the id of the erased sun and writes its handle. The reader can look
  // that handle up, but must not keep an id that leads to an erased object.
  lit->writeDxfFields(&dxf);
  QeSmartPtr<QeDbSkyBackground> read = QeDbSkyBackground::createObject();
  // The memory filer gives ids back by handle through the database.
  dxf.db = db.get();
  EXPECT_EQ(read->readDxfFields(&dxf), 0);
  EXPECT_TRUE(read->skyImpl()->sunId.isNull());
}

// ---------------------------------------------------------------------------
// Light list

TEST(LightList, ReadsItsLightsInOrderAndRefusesStrayGroups)
{
  using G = TestDxfFiler::Group;
  // Puts the list's groups behind its subclass marker and reads them into a new object. The list
  // is handed back even when the read fails, so that a test can see what was kept.
  auto read = [](std::vector<G> body, QeSmartPtr<QeDbLightList>& list) {
    TestDxfFiler dxf;
    dxf.groups = {{100, QeString(u"AcDbLightList")}};
    dxf.groups.insert(dxf.groups.end(), body.begin(), body.end());
    list = QeDbLightList::createObject();
    return list->readDxfFields(&dxf);
  };
  QeSmartPtr<QeDbLightList> list;
  // Both leading groups have code 90, and their order tells them apart: the first is the class
  // version, the second the number of lights. A name (1) completes an entry and takes the handle
  // (5) read just before it, so Spot gets none.
  ASSERT_EQ(read({{90, std::int64_t(1)}, {90, std::int64_t(2)}, {5, QeString(u"2A")}, {1, QeString(u"Lamp")},
                  {1, QeString(u"Spot")}},
                 list),
            0);
  const QeDbLightListImpl* l = list->listImpl();
  EXPECT_EQ(l->classVersion, 1);
  ASSERT_EQ(l->entries.size(), 2u);
  EXPECT_EQ(l->entries[0].lightHandle, QeDbHandle::fromString(QeString(u"2A")));
  EXPECT_EQ(l->entries[0].lightName, QeString(u"Lamp"));
  EXPECT_EQ(l->entries[1].lightHandle, QeDbHandle());  // a name without its handle
  EXPECT_EQ(l->entries[1].lightName, QeString(u"Spot"));

  // Back through DWG and DXF.
  QeStaticRxObject<TestDwgFiler> dwg;
  list->writeDwgFields(&dwg);
  dwg.rewind();
  QeSmartPtr<QeDbLightList> copy = QeDbLightList::createObject();
  copy->readDwgFields(&dwg);
  ASSERT_EQ(copy->listImpl()->entries.size(), 2u);
  EXPECT_EQ(copy->listImpl()->entries[0].lightHandle, l->entries[0].lightHandle);
  EXPECT_EQ(copy->listImpl()->entries[1].lightName, QeString(u"Spot"));
  TestDxfFiler dxf;
  list->writeDxfFields(&dxf);
  QeSmartPtr<QeDbLightList> fromDxf = QeDbLightList::createObject();
  EXPECT_EQ(fromDxf->readDxfFields(&dxf), 0);
  EXPECT_EQ(fromDxf->listImpl()->entries[0].lightName, QeString(u"Lamp"));

  // A handle before the count, a third name after two, a negative count,
  // a count beyond all reason: eQeBadDxfSequence, with what came before kept.
  EXPECT_EQ(read({{90, std::int64_t(1)}, {5, QeString(u"2A")}}, list), eQeBadDxfSequence);
  EXPECT_EQ(read({{90, std::int64_t(1)}, {90, std::int64_t(2)}, {1, QeString(u"a")}, {1, QeString(u"b")},
                  {1, QeString(u"c")}},
                 list),
            eQeBadDxfSequence);
  // The count of two was used up by a and b, so c is the stray one. The entries read before it
  // remain.
  EXPECT_EQ(list->listImpl()->entries[1].lightName, QeString(u"b"));
  EXPECT_EQ(read({{90, std::int64_t(1)}, {90, std::int64_t(-1)}}, list), eQeBadDxfSequence);
  EXPECT_EQ(read({{90, std::int64_t(1)}, {90, std::int64_t(2000000000)}}, list), eQeBadDxfSequence);
  // A count of two thousand million is turned down before any entry is made for it.
  EXPECT_TRUE(list->listImpl()->entries.empty());
  // A DWG count larger than the data left reads nothing.
  QeStaticRxObject<TestDwgFiler> huge;
  QeDbLightList::createObject()->QeDbObject::writeDwgFields(&huge);
  // The common object part is followed by a class version of 1 and a count of a thousand million
  // with no entries behind it. The test asks that an error is raised, not which one.
  huge.wrInt32(1);
  huge.wrInt32(1000000000);
  huge.rewind();
  EXPECT_NE(raisedCode([&] { QeDbLightList::createObject()->readDwgFields(&huge); }), 0);
}

TEST(LightList, LeavesItsDictionaryWhereTheFileCannotKeepIt)
{
  QeDbDatabasePtr db = newDatabase();
  struct Case
  {
    int version;
    bool roundTrip, kept;
  };
  // Version 23 is where the setting decides: the list goes when round trip data is off and stays
  // when it is on. Version 16 loses it even with the setting on, and 24 keeps it even with the
  // setting off.
  for (const Case& c : {Case{16, true, false}, Case{23, false, false}, Case{23, true, true}, Case{24, false, true}})
  {
    SCOPED_TRACE(c.version * 10 + c.roundTrip);
    HostVariablesScope hostVars(db.get());
    hostVars.setSaveRoundTrip(c.roundTrip);
    QeSmartPtr<QeDbLightList> list = QeDbLightList::createObject();
    QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbDictionary*>(root.get())->putByName(QeString(u"ADSK_LIGHTS"), list.get());
    // Lets go of the dictionary opened for writing before the save step, which has to take the
    // list out of it in some rows. It is opened again afterwards to look.
    root.release();
    list->impl()->saveRoundTripData(list.get(), 0, c.version);
    root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(static_cast<QeDbDictionary*>(root.get())->has(QeString(u"ADSK_LIGHTS")), c.kept);
  }
}

// The sky parameters live in the sun's "ADSK_XREC_SKYINFO" record: the
// constructor's values and the sun's direction until set, the values back
// after setting (the direction the sun's own), a second setting replacing
// the record, and a record out of sequence or cut short leaving the
// caller's values.
TEST(Sun, SkyParametersKeptInTheSkyRecord)
{
  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<QeDbSun> sun = sunIn(db.get());
  place(db.get(), 45.0, 0.0, 0);
  QeGiSkyParameters read;
  // A value the constructor does not give. It proves that reading a sun without a sky record fills
  // the caller's structure and does not leave it alone.
  read.valueA = -7.0;
  sun->skyParameters(read);
  EXPECT_EQ(read.valueA, 1.0);
  EXPECT_EQ(read.colorB.rawColor(), 0xC2010205u);
  EXPECT_TRUE(read.sunDirection.isEqualTo(sun->sunDirection()));
  // Asking for the parameters must not change the drawing, so no extension dictionary may appear
  // before something is set.
  EXPECT_TRUE(sun->extensionDictionaryId().isNull());

  QeGiSkyParameters set;
  set.flagA = true;
  set.valueD = 0.25;
  set.colorA = QeEntityColor(0xC2102030u);
  set.colorB = QeEntityColor(0xC3000005u);
  set.valueH = 3.5;
  set.shortA = 12;
  // The vector is not of unit length and points north and up in equal parts, which is an altitude
  // of 45 degrees. Setting the parameters moves the sun itself there, so the direction read back
  // is the sun's.
  set.sunDirection = QeGeVector3d(0.0, 1.0, 1.0);
  set.valueI = 9.0;  // not kept
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The value differs in each round, so the second can only match if the old record was
    // replaced; the dictionary still holding one entry shows the same. After the loop it stays at
    // 200, which the undamaged row below expects.
    set.valueE = 100.0 * (round + 1);
    sun->setSkyParameters(set);
    QeGiSkyParameters back;
    sun->skyParameters(back);
    EXPECT_TRUE(back.flagA);
    EXPECT_EQ(back.valueD, 0.25);
    EXPECT_EQ(back.colorA.rawColor(), 0xC2102030u);
    EXPECT_EQ(back.colorB.rawColor(), 0xC3000005u);
    EXPECT_EQ(back.valueE, 100.0 * (round + 1));
    EXPECT_EQ(back.valueH, 3.5);
    EXPECT_EQ(back.shortA, 12);
    EXPECT_EQ(back.valueI, 0.0);
    EXPECT_TRUE(back.sunDirection.isEqualTo(sun->sunDirection()));
    EXPECT_NEAR(sun->altitude(), 45.0, 1e-9);
    QeDbObjectPtr extension = sun->extensionDictionaryId().openObjectOrThrow();
    // A second record beside the first would leave two entries here.
    EXPECT_EQ(static_cast<QeDbDictionary*>(extension.get())->entryCount(), 1);
  }

  // Damaged records: the groups as written, with one renamed or cut off.
  struct Case {
    const char* name;
    int renamed;   // the group of this code becomes 99; 0 keeps all
    bool cutAt72;  // the record ends before 72
    // The value each row should give back. 200 was read from the record, -1 is what the caller had
    // put in before a failed read, and 10000 is the constructor's, used when the record has no
    // group 70.
    double valueE;
  } cases[] = {{"as written", 0, false, 200.0},
               {"291 out of place", 291, false, -1.0},
               {"ends before 72", 0, true, -1.0},
               {"no 70: the constructor's values", 70, false, 10000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes a complete record again, since the row before may have damaged it.
    sun->setSkyParameters(set);
    QeDbObjectPtr extension = sun->extensionDictionaryId().openObjectOrThrow();
    const QeDbObjectId recordId =
        static_cast<QeDbDictionary*>(extension.get())->getIdAt(QeString(u"ADSK_XREC_SKYINFO"));
    {
      QeDbObjectPtr record = recordId.openObjectOrThrow(QeDb::kForWrite);
      QeResBufPtr chain = QeDbXrecord::cast(record.get())->rbChain();
      for (QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr()) {
        if (rb->restype() == c.renamed) rb->setRestype(99);
        // The cut is made at the group before 72, by dropping its link to the rest. The loop then
        // finds no next group and ends.
        if (c.cutAt72 && rb->nextPtr() && rb->nextPtr()->restype() == 72) rb->setNext(nullptr);
      }
      // The edited chain is put back into the record explicitly, so the test does not depend on
      // whether rbChain shares its groups with the record.
      QeDbXrecord::cast(record.get())->setFromRbChain(chain.get());
    }
    QeGiSkyParameters back;
    // Marks the caller's structure, so that a read which gave up and one which filled in the
    // constructor's values can be told apart.
    back.valueE = -1.0;
    sun->skyParameters(back);
    EXPECT_EQ(back.valueE, c.valueE);
  }
}
