// Lights: filing through memory and file filers, the photometric record
// drawing files keep, transformation and highlighting, lamp colours and
// candela, the light traits, and photometric web files written here.

#include "host_test_support.h"
#include "render_test_filers.h"
#include "glyph_recorder.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <sys/resource.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/render/QeDbLight.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gs/QeGsTraits.h"

namespace
{

constexpr double kPi = 3.141592653589793;

// newDrawingDatabase hands back a raw pointer that already carries one reference. kQeAdoptRef
// takes that reference over, so the database goes when the last smart pointer to it does.
QeDbDatabasePtr newDatabase()
{
  return QeDbDatabasePtr(testServices().newDrawingDatabase(true), kQeAdoptRef);
}

// Returns the same pointer it was given, so a caller can create and place a light in one
// expression. Tests need this when the result depends on the database, such as its lighting units,
// its extension dictionaries or the folder search for web files. The static_cast relies on
// modelSpaceId naming a block table record.
QeSmartPtr<QeDbLight> inModelSpace(QeDbDatabase* db, QeSmartPtr<QeDbLight> light)
{
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), light.get());
  return light;
}

// A light whose every filed field differs from its initial value.
QeSmartPtr<QeDbLight> changedLight()
{
  QeSmartPtr<QeDbLight> light = QeDbLight::createObject();
  QeDbLightImpl* l = light->lightImpl();
  l->name = QeString(u"Lamp 1");
  l->lightType = QeDbLightImpl::kWeb;
  l->isOn = false;
  l->plotGlyph = true;
  l->lightColor.setRgb(10, 20, 30);
  l->intensity = 2.5;
  l->position = QeGePoint3d(1, 2, 3);
  l->targetLocation = QeGePoint3d(4, 5, 6);
  l->attenuationType = 2;
  l->useAttenuationLimits = true;
  l->attenuationStartLimit = 3.0;
  l->attenuationEndLimit = 30.0;
  l->hotspotAngle = 0.5;
  l->falloffAngle = 0.6;
  // The map size must be one the readers accept, a power of two from 64 to 4096. With 512 the
  // struct comes back whole; a size such as 500 would be dropped on reading and the comparison of
  // the whole struct would fail.
  l->shadowParameters = QeGiShadowParameters{false, 1, 512, 7};
  // Turns on the second half of the data. The writers consult this flag before they file the
  // photometric values, and a save to a drawing without it makes no record.
  l->hasPhotometricData = true;
  l->physicalIntensityMethod = 2;
  l->physicalIntensity = 750.0;
  l->illuminanceDistance = 2.0;
  l->lampColorType = 0;
  l->lampColorTemperature = 5000.0;
  l->lampColorPreset = 9;
  l->webFile = QeString(u"lamp.ies");
  l->webRotation = QeGeVector3d(10, 20, 30);
  l->extendedLightShape = 2;
  l->extendedLightLength = 1.5;
  l->extendedLightWidth = 2.5;
  l->extendedLightRadius = 0.25;
  l->shadowSamples = 32;
  l->shapeVisible = true;
  l->hasTargetGrip = true;
  l->photometricValue49 = 4.9;
  l->photometricAngle50 = 0.5;
  l->photometricAngle51 = 0.51;
  l->photometricAngle53 = 0.53;
  l->photometricAngle54 = 0.54;
  l->photometricAngle55 = 0.55;
  // Must not be 0: a save leaves out group 77 for that value, and the record tests expect the full
  // list of codes from this light.
  l->glyphDisplay = -2;
  return light;
}

// a is the light that was written and b the one read back. The photometric argument says whether b
// should have received the photometric values, which depends on the filer and not on a. Angles may
// differ by 1e-12, while lengths, intensities and the other plain values must match exactly.
void expectSameLight(const QeDbLightImpl* a, const QeDbLightImpl* b, bool photometric)
{
  EXPECT_EQ(a->name, b->name);
  EXPECT_EQ(a->lightType, b->lightType);
  EXPECT_EQ(a->isOn, b->isOn);
  EXPECT_EQ(a->plotGlyph, b->plotGlyph);
  EXPECT_EQ(a->lightColor, b->lightColor);
  EXPECT_EQ(a->intensity, b->intensity);
  EXPECT_EQ(a->position, b->position);
  EXPECT_EQ(a->targetLocation, b->targetLocation);
  EXPECT_EQ(a->attenuationType, b->attenuationType);
  EXPECT_EQ(a->useAttenuationLimits, b->useAttenuationLimits);
  EXPECT_EQ(a->attenuationStartLimit, b->attenuationStartLimit);
  EXPECT_EQ(a->attenuationEndLimit, b->attenuationEndLimit);
  EXPECT_NEAR(a->hotspotAngle, b->hotspotAngle, 1e-12);
  EXPECT_NEAR(a->falloffAngle, b->falloffAngle, 1e-12);
  EXPECT_EQ(a->shadowParameters, b->shadowParameters);
  // Only b's flag is checked, because after a trip through a file a still has its photometric data
  // and b rightly has none.
  EXPECT_EQ(b->hasPhotometricData, photometric);
  if (!photometric)
    return;
  // Reached only when the data was expected to travel. Otherwise b keeps a new light's values
  // here, which differ from those of changedLight.
  EXPECT_EQ(a->physicalIntensityMethod, b->physicalIntensityMethod);
  EXPECT_EQ(a->physicalIntensity, b->physicalIntensity);
  EXPECT_EQ(a->illuminanceDistance, b->illuminanceDistance);
  EXPECT_EQ(a->lampColorType, b->lampColorType);
  EXPECT_EQ(a->lampColorTemperature, b->lampColorTemperature);
  EXPECT_EQ(a->lampColorPreset, b->lampColorPreset);
  EXPECT_EQ(a->webFile, b->webFile);
  EXPECT_EQ(a->webRotation, b->webRotation);
  EXPECT_EQ(a->extendedLightShape, b->extendedLightShape);
  EXPECT_EQ(a->extendedLightLength, b->extendedLightLength);
  EXPECT_EQ(a->extendedLightWidth, b->extendedLightWidth);
  EXPECT_EQ(a->extendedLightRadius, b->extendedLightRadius);
  EXPECT_EQ(a->shadowSamples, b->shadowSamples);
  EXPECT_EQ(a->shapeVisible, b->shapeVisible);
  EXPECT_EQ(a->hasTargetGrip, b->hasTargetGrip);
  EXPECT_EQ(a->photometricValue49, b->photometricValue49);
  EXPECT_NEAR(a->photometricAngle50, b->photometricAngle50, 1e-12);
  EXPECT_NEAR(a->photometricAngle51, b->photometricAngle51, 1e-12);
  EXPECT_NEAR(a->photometricAngle53, b->photometricAngle53, 1e-12);
  EXPECT_NEAR(a->photometricAngle54, b->photometricAngle54, 1e-12);
  EXPECT_NEAR(a->photometricAngle55, b->photometricAngle55, 1e-12);
  EXPECT_EQ(a->glyphDisplay, b->glyphDisplay);
}

// ---------------------------------------------------------------------------
// Filing

TEST(Light, NewLightIsAWhiteSpotLightAimedAtOneOneOne)
{
  QeSmartPtr<QeDbLight> light = QeDbLight::createObject();
  const QeDbLightImpl* l = light->lightImpl();
  EXPECT_EQ(l->lightType, QeDbLightImpl::kSpot);
  EXPECT_EQ(l->position, QeGePoint3d(0, 0, 0));
  EXPECT_EQ(l->targetLocation, QeGePoint3d(1, 1, 1));
  EXPECT_TRUE(l->isOn);
  QeCmColor white;
  white.setRgb(255, 255, 255);
  EXPECT_EQ(l->lightColor, white);
  EXPECT_EQ(l->intensity, 1.0);
  // Angles are held in radians, so they are turned into degrees for the comparison with 45 and 50.
  EXPECT_NEAR(l->hotspotAngle * 180 / kPi, 45.0, 1e-12);
  EXPECT_NEAR(l->falloffAngle * 180 / kPi, 50.0, 1e-12);
  EXPECT_EQ(l->attenuationStartLimit, 1.0);
  EXPECT_EQ(l->attenuationEndLimit, 10.0);
  EXPECT_EQ(l->shadowParameters, (QeGiShadowParameters{true, 0, 256, 1}));
  EXPECT_FALSE(l->hasPhotometricData);
  // The state is -1 while no load has been settled. ensureWebLoaded moves it to 1 after a good
  // load and to 0 after a failed one, and both of those stay.
  EXPECT_EQ(l->webLoadState, -1);
}

TEST(Light, DwgDataCarriesPhotometryOnlyInMemory)
{
  QeSmartPtr<QeDbLight> light = changedLight();
  for (int type : {QeDbFilerType::kCopy, QeDbFilerType::kUndo, QeDbFilerType::kFile})
  {
    SCOPED_TRACE(type);
    QeStaticRxObject<TestDwgFiler> dwg;
    dwg.type = type;
    light->writeDwgFields(&dwg);
    // Writer and reader share one filer and one position, so it has to go back to the start before
    // the copy reads.
    dwg.rewind();
    QeSmartPtr<QeDbLight> copy = QeDbLight::createObject();
    copy->readDwgFields(&dwg);
    // Copy and undo filers keep the photometric values. The file filer does not, so for it the
    // copy must come back with the flag off.
    expectSameLight(light->lightImpl(), copy->lightImpl(), type != QeDbFilerType::kFile);
  }
  // The colour's older form: only its index before 2004.
  QeStaticRxObject<TestDwgFiler> old;
  // Below the version where the full colour is filed. The colour is left out of the checks that
  // follow, since an index cannot bring back 10, 20, 30. Position and shadow parameters are
  // compared instead, and would come out wrong if the reader fell out of step with the writer.
  old.version = 23;
  light->writeDwgFields(&old);
  old.rewind();
  QeSmartPtr<QeDbLight> fromOld = QeDbLight::createObject();
  fromOld->readDwgFields(&old);
  EXPECT_EQ(fromOld->lightImpl()->position, light->lightImpl()->position);
  EXPECT_EQ(fromOld->lightImpl()->shadowParameters, light->lightImpl()->shadowParameters);

  // Shadow map sizes: powers of two from 64 to 4096 only, in both forms.
  for (auto [size, kept] : {std::pair{100, 1024}, std::pair{8192, 1024}, std::pair{32, 1024}, std::pair{64, 64},
                            std::pair{128, 128}, std::pair{4096, 4096}})
  {
    QeSmartPtr<QeDbLight> source = QeDbLight::createObject();
    source->lightImpl()->shadowParameters.shadowMapSize = static_cast<std::uint16_t>(size);
    QeStaticRxObject<TestDwgFiler> dwg;
    source->writeDwgFields(&dwg);
    dwg.rewind();
    QeSmartPtr<QeDbLight> read = QeDbLight::createObject();
    // Set to a value that is neither the default 256 nor one of the refused sizes, to show that a
    // refused size leaves the field alone. Size 100 is no power of two, 32 is too small and 8192
    // too large: all three must leave 1024. A reader that fell back to the default would give 256.
    read->lightImpl()->shadowParameters.shadowMapSize = 1024;
    read->readDwgFields(&dwg);
    EXPECT_EQ(read->lightImpl()->shadowParameters.shadowMapSize, kept) << size;

    TestDxfFiler dxf;
    // Group 91 holds the map size. The class marker in group 100 has to come first, or the reader
    // would ignore the record and 1024 would stay for every size.
    dxf.groups = {{100, QeString(u"AcDbLight")}, {91, std::int64_t(size)}};
    QeSmartPtr<QeDbLight> fromDxf = QeDbLight::createObject();
    fromDxf->lightImpl()->shadowParameters.shadowMapSize = 1024;
    EXPECT_EQ(fromDxf->readDxfFields(&dxf), 0);
    EXPECT_EQ(fromDxf->lightImpl()->shadowParameters.shadowMapSize, kept) << size;
  }
}

TEST(Light, DxfGroupsAndThePhotometricBlockReadByCode)
{
  QeSmartPtr<QeDbLight> light = changedLight();
  // The order is that of the writer. 63 and 421 are both there because the colour is filed as an
  // index and as a full value.
  const std::vector<int> lightCodes = {100, 90, 1, 70, 290, 63, 421, 291, 40, 10, 11, 72,
                                       292, 41, 42, 50, 51, 293, 73, 91, 280};
  // Group 295 opens the block. After it, codes the light has already used, such as 70, 40, 41 and
  // 42, come again with another meaning, so the reader has to know whether it has passed 295.
  const std::vector<int> blockCodes = {295, 300, 70, 40, 41, 71, 42, 72, 43, 44, 45, 73,
                                       46,  47,  48, 74, 75, 76, 49, 50, 51, 53, 54, 55, 77};
  // Takes the last n codes, because the groups of the entity itself come before those of the light
  // and are not under test here. The list must hold at least n codes.
  const auto tail = [](const std::vector<int>& codes, std::size_t n) {
    return std::vector<int>(codes.end() - static_cast<std::ptrdiff_t>(n), codes.end());
  };

  // A file never holds the block; a memory filer does.
  TestDxfFiler file;
  light->writeDxfFields(&file);
  EXPECT_EQ(tail(file.codes(), lightCodes.size()), lightCodes);
  file.pos = 0;
  QeSmartPtr<QeDbLight> fromFile = QeDbLight::createObject();
  ASSERT_EQ(fromFile->readDxfFields(&file), 0);
  expectSameLight(light->lightImpl(), fromFile->lightImpl(), false);

  TestDxfFiler copy;
  copy.type = QeDbFilerType::kCopy;
  light->writeDxfFields(&copy);
  std::vector<int> both = lightCodes;
  // In memory the block follows directly after the light's own groups, so the expected end of the
  // list is one sequence after the other.
  both.insert(both.end(), blockCodes.begin(), blockCodes.end());
  EXPECT_EQ(tail(copy.codes(), both.size()), both);
  copy.pos = 0;
  QeSmartPtr<QeDbLight> fromCopy = QeDbLight::createObject();
  ASSERT_EQ(fromCopy->readDxfFields(&copy), 0);
  expectSameLight(light->lightImpl(), fromCopy->lightImpl(), true);

  // The block's groups out of the writer's order still reach their fields,
  // and the light's own groups before it keep theirs.
  using G = TestDxfFiler::Group;
  TestDxfFiler shuffled;
  // Code 70 is the light type 2 before group 295 and the intensity method 1 after it. Code 40 is
  // likewise the intensity 3.0 first and the physical intensity 1200 later, and 41 after the
  // marker is the illuminance distance, not a limit. Group 295 is given as 0, yet the light must
  // end up with photometric data: the presence of the block decides, not its value.
  shuffled.groups = {G{100, QeString(u"AcDbLight")}, G{70, std::int64_t(2)},   G{40, 3.0},
                     G{295, std::int64_t(0)},         G{42, 6500.0},           G{77, std::int64_t(1)},
                     G{40, 1200.0},                   G{70, std::int64_t(1)},  G{290, std::int64_t(0)},
                     G{41, 4.0}};
  QeSmartPtr<QeDbLight> read = QeDbLight::createObject();
  // The block below has no group 300, so this name must be gone after the read: reading a block
  // clears a web file name it does not give.
  read->lightImpl()->webFile = QeString(u"old.ies");
  ASSERT_EQ(read->readDxfFields(&shuffled), 0);
  const QeDbLightImpl* r = read->lightImpl();
  EXPECT_EQ(r->lightType, 2);
  EXPECT_EQ(r->intensity, 3.0);
  EXPECT_TRUE(r->hasPhotometricData);
  EXPECT_EQ(r->lampColorTemperature, 6500.0);
  EXPECT_EQ(r->glyphDisplay, 1);
  EXPECT_EQ(r->physicalIntensity, 1200.0);
  EXPECT_EQ(r->physicalIntensityMethod, 1);
  EXPECT_EQ(r->illuminanceDistance, 4.0);
  EXPECT_TRUE(r->webFile.isEmpty());
  // Neither limit given: both go back to 1 and 10.
  EXPECT_EQ(r->attenuationStartLimit, 1.0);
  EXPECT_EQ(r->attenuationEndLimit, 10.0);

  // Without its marker the record leaves the light as it was.
  TestDxfFiler bare;
  bare.groups = {G{70, std::int64_t(1)}};
  QeSmartPtr<QeDbLight> kept = changedLight();
  // A missing marker is no error: the read answers 0 and changes nothing.
  EXPECT_EQ(kept->readDxfFields(&bare), 0);
  EXPECT_EQ(kept->lightImpl()->lightType, QeDbLightImpl::kWeb);
}

// ---------------------------------------------------------------------------
// The photometric record of drawing files

const char16_t kKey[] = u"ADSK_XREC_PHOTOMETRICLIGHTINFO";

// The codes of the light's photometric xrecord, empty when it has none.
std::vector<int> recordCodes(QeDbLight* light)
{
  std::vector<int> codes;
  const QeDbObjectId dictionaryId = light->extensionDictionaryId();
  // Erased ids count as none, because loading the record, or saving a light without photometric
  // data, removes the record and its dictionary and may leave an erased id behind.
  if (dictionaryId.isErasedOrNull())
    return codes;
  QeDbObjectPtr dictionary = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  // The record hangs in the light's own extension dictionary under a fixed key, so the lookup goes
  // from light to dictionary to entry to its chain of values.
  const QeDbObjectId id = static_cast<QeDbDictionary*>(dictionary.get())->getIdAt(QeString(kKey));
  if (id.isErasedOrNull())
    return codes;
  QeDbObjectPtr entry = id.openObjectOrThrow(QeDb::kForRead);
  QeResBufPtr chain = static_cast<QeDbXrecord*>(entry.get())->rbChain();
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
    codes.push_back(rb->restype());
  return codes;
}

// The marker is a pair in the xdata of the ACAD application: the string in group 1000 and,
// directly after it, an integer in group 1070. The first matching string settles the answer, so a
// string without its integer counts as no marker.
bool hasSavedByMarker(QeDbLight* light)
{
  QeResBufPtr chain = light->xdataFor(QeString(u"ACAD"));
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
    if (rb->restype() == 1000 && rb->getString() == QeString(u"AcDbSavedByObjectVersion"))
      return rb->nextPtr() && rb->nextPtr()->restype() == 1070;
  return false;
}

// Back to a new light's photometric values.
void forgetPhotometry(QeDbLightImpl* l)
{
  // The values are copied from a newly created light and not written out here, so they follow the
  // class when its defaults change. Clearing them lets a later restore prove that each value came
  // from the record; a field missing from this list would pass the comparison without being
  // restored.
  QeSmartPtr<QeDbLight> fresh = QeDbLight::createObject();
  const QeDbLightImpl* f = fresh->lightImpl();
  l->hasPhotometricData = false;
  l->physicalIntensityMethod = f->physicalIntensityMethod;
  l->physicalIntensity = f->physicalIntensity;
  l->illuminanceDistance = f->illuminanceDistance;
  l->lampColorType = f->lampColorType;
  l->lampColorTemperature = f->lampColorTemperature;
  l->lampColorPreset = f->lampColorPreset;
  l->webFile = f->webFile;
  l->webRotation = f->webRotation;
  l->extendedLightShape = f->extendedLightShape;
  l->extendedLightLength = f->extendedLightLength;
  l->extendedLightWidth = f->extendedLightWidth;
  l->extendedLightRadius = f->extendedLightRadius;
  l->shadowSamples = f->shadowSamples;
  l->shapeVisible = f->shapeVisible;
  l->hasTargetGrip = f->hasTargetGrip;
  l->glyphDisplay = f->glyphDisplay;
  l->photometricValue49 = f->photometricValue49;
  l->photometricAngle50 = f->photometricAngle50;
  l->photometricAngle51 = f->photometricAngle51;
  l->photometricAngle53 = f->photometricAngle53;
  l->photometricAngle54 = f->photometricAngle54;
  l->photometricAngle55 = f->photometricAngle55;
}

TEST(Light, PhotometricRecordCarriesTheDataThroughEveryVersion)
{
  QeDbDatabasePtr db = newDatabase();
  // The same sequence as the block a memory filer writes, but without group 295: here the
  // existence of the record says that there is photometric data.
  const std::vector<int> codes = {300, 70, 40, 41, 71, 42, 72, 43, 44, 45, 73, 46,
                                  47,  48, 74, 75, 76, 49, 50, 51, 53, 54, 55, 77};
  for (int version : {17, 21, 24, 27, 31})
  {
    SCOPED_TRACE(version);
    QeSmartPtr<QeDbLight> light = inModelSpace(db.get(), changedLight());
    // The arguments after the light are the file format and then the version. Format 0 keeps the
    // light at each version of this loop, 17 included, while format 1 drops it at 17 and 21, as
    // the end of this test shows.
    light->impl()->saveRoundTripData(light.get(), 0, version);
    EXPECT_EQ(recordCodes(light.get()), codes);
    // Among the versions tried, 17, 21 and 24 get the marker in the xdata, and 27 and 31 do not.
    EXPECT_EQ(hasSavedByMarker(light.get()), version <= 25);
    EXPECT_FALSE(light->isErased());

    // A load gives the fields back and leaves neither record nor marker.
    QeSmartPtr<QeDbLight> expected = changedLight();
    QeDbLightImpl* l = light->lightImpl();
    // Without this step the fields would still hold their values and the restore could do nothing
    // and pass. That is also why the comparison uses a second light from changedLight.
    forgetPhotometry(l);
    light->impl()->restoreRoundTripData(light.get(), 0, version);
    expectSameLight(expected->lightImpl(), l, true);
    EXPECT_TRUE(recordCodes(light.get()).empty());
    // The dictionary was made only to hold the record, so it has to go with it; otherwise each
    // load and save would leave an empty dictionary on the light.
    EXPECT_TRUE(light->extensionDictionaryId().isErasedOrNull());
    EXPECT_FALSE(hasSavedByMarker(light.get()));
  }

  // Glyph display 0 is left out; without photometric data no record; the
  // second save replaces the first record.
  QeSmartPtr<QeDbLight> plain = inModelSpace(db.get(), changedLight());
  plain->lightImpl()->glyphDisplay = 0;
  plain->impl()->saveRoundTripData(plain.get(), 0, 31);
  // The display value is the last group of the record, so leaving it out shortens the expected
  // list by its final code, 77.
  EXPECT_EQ(recordCodes(plain.get()), std::vector<int>(codes.begin(), codes.end() - 1));
  // The record of the save just before is still attached. Saving again with the flag off must take
  // it away, or a later load would bring back photometric data the light no longer has.
  plain->lightImpl()->hasPhotometricData = false;
  plain->impl()->saveRoundTripData(plain.get(), 0, 31);
  EXPECT_TRUE(recordCodes(plain.get()).empty());
  EXPECT_TRUE(plain->extensionDictionaryId().isErasedOrNull());

  // Release 12, and release 13 to 2000 in the first format, drop the light.
  for (auto [version, format] : {std::pair{16, 0}, std::pair{17, 1}, std::pair{21, 1}})
  {
    QeSmartPtr<QeDbLight> light = inModelSpace(db.get(), changedLight());
    // Taken before the save, which erases the light. The id can still be asked afterwards whether
    // its object is erased.
    const QeDbObjectId id = light->objectId();
    light->impl()->saveRoundTripData(light.get(), format, version);
    EXPECT_TRUE(id.isErased()) << version << " " << format;
  }
}

// ---------------------------------------------------------------------------
// Editing

TEST(Light, TransformScalesLimitsAndShapeExceptOfDistantLights)
{
  const QeGeMatrix3d doubled = QeGeMatrix3d::scaling(2.0);
  for (int type : {1, 2, 3, 10})
  {
    SCOPED_TRACE(type);
    QeSmartPtr<QeDbLight> light = changedLight();
    QeDbLightImpl* l = light->lightImpl();
    l->lightType = type;
    ASSERT_EQ(light->transformBy(doubled), 0);
    // A distant light has no place from which its limits or its shape could be measured, so those
    // lengths stay as they are. Position and target are scaled for it all the same.
    const double factor = type == 1 ? 1.0 : 2.0;
    EXPECT_EQ(l->position, QeGePoint3d(2, 4, 6));
    EXPECT_EQ(l->targetLocation, QeGePoint3d(8, 10, 12));
    EXPECT_EQ(l->attenuationStartLimit, 3.0 * factor);
    EXPECT_EQ(l->attenuationEndLimit, 30.0 * factor);
    EXPECT_EQ(l->extendedLightLength, 1.5 * factor);
    EXPECT_EQ(l->extendedLightWidth, 2.5 * factor);
    EXPECT_EQ(l->extendedLightRadius, 0.25 * factor);
    // The illuminance distance is not scaled for any of the types tried, although it is a length
    // like the limits.
    EXPECT_EQ(l->illuminanceDistance, 2.0);
    // The direction in the plane is (6, 6): its two photometric angles.
    EXPECT_NEAR(l->photometricAngle53, std::sqrt(0.5), 1e-12);
    // The scaled target less the scaled position is (6, 6, 6). Its part in the plane has length
    // 8.485, and 6 / 8.485 = 0.7071, which is stored positive in one value and negated in the
    // other.
    EXPECT_NEAR(l->photometricAngle54, -std::sqrt(0.5), 1e-12);
  }
  // Straight up: the angles' fallback.
  QeSmartPtr<QeDbLight> up = QeDbLight::createObject();
  // With the position at the origin the direction has no part in the plane, so there is no length
  // to divide by and the values become 1 and 0. The identity matrix is enough to have them worked
  // out again.
  up->lightImpl()->targetLocation = QeGePoint3d(0, 0, 5);
  up->transformBy(QeGeMatrix3d());
  EXPECT_EQ(up->lightImpl()->photometricAngle53, 1.0);
  EXPECT_EQ(up->lightImpl()->photometricAngle54, 0.0);
}

TEST(Light, HighlightingShowsTheExtraGlyphOfTheLightsThatHaveOne)
{
  // One row for each way to qualify or fail. The distant row has the grip, the limits and the
  // illuminance method all set, to show that none of them helps. In units, 0 is generic, and the
  // values 1 and 2 used here are photometric.
  struct Case
  {
    int type;
    bool targetGrip, limits;
    int method;
    int units;
    bool glyph;
  };
  const Case cases[] = {
      {1, true, true, 2, 0, false},  // distant: never
      {3, false, false, 0, 2, true},  // spot: always
      {2, true, false, 0, 2, true},   // aimed point light
      {10, true, false, 0, 2, true},  // aimed web light
      {2, false, true, 0, 0, true},   // limits in generic units
      {2, false, true, 0, 2, false},  // limits in photometric units
      {2, false, false, 2, 1, true},  // illuminance in photometric units
      {2, false, false, 2, 0, false}, // illuminance in generic units
      {4, false, false, 0, 2, false}, // a type that is no light
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.type * 100 + c.units);
    QeSmartPtr<QeDbLight> light = QeDbLight::createObject();
    QeDbLightImpl* l = light->lightImpl();
    l->lightType = c.type;
    l->hasTargetGrip = c.targetGrip;
    l->useAttenuationLimits = c.limits;
    // Method 2 states the intensity as an illuminance at a distance, and only that method has a
    // sphere to show in photometric units.
    l->physicalIntensityMethod = c.method;
    EXPECT_EQ(l->hasExtraGlyph(c.units), c.glyph);
  }
  // Outside a database the units are photometric; erasing clears the flag.
  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<QeDbLight> spot = inModelSpace(db.get(), QeDbLight::createObject());
  // highlight sets the flag only for a light that has an extra glyph, and the viewport drawing
  // reads the flag later. A spot light qualifies in any units, so the units of the new database do
  // not matter here.
  spot->highlight(true);
  EXPECT_TRUE(spot->lightImpl()->highlightGlyph);
  spot->erase(true);
  EXPECT_FALSE(spot->lightImpl()->highlightGlyph);
  QeSmartPtr<QeDbLight> distant = QeDbLight::createObject();
  distant->lightImpl()->lightType = 1;
  distant->highlight(true);
  EXPECT_FALSE(distant->lightImpl()->highlightGlyph);
}

// ---------------------------------------------------------------------------
// Photometry and traits

TEST(LightPhotometry, LampColoursOfTemperaturesAndPresets)
{
  // Type 0 takes the colour from the temperature and type 1 from the preset. Preset 14 and the
  // types other than these two give the custom colour, while a preset outside the list, such as 15
  // or -1, gives black.
  struct Case
  {
    int type;
    double kelvin;
    int preset;
    double r, g, b;
  };
  const Case cases[] = {
      {0, 3600, 0, 1.0, 0.8648360893, 0.7494989893},
      {0, 500, 0, 1.0, 0.75231, 0.7467105},  // clamped to 1000 K
      {0, 1000, 0, 1.0, 0.75231, 0.7467105},
      {0, 1500, 0, 1.0, 0.7654856667, 0.7303251667},
      {0, 25000, 0, 0.853613, 0.879406, 1.0},  // the last row
      {1, 0, 4, 0.975703, 1.0, 0.975703},
      {1, 0, 13, 1.0, 0.903386, 0.8},
      {1, 0, 14, 0.1, 0.2, 0.3},  // the custom colour
      {1, 0, 15, 0.0, 0.0, 0.0},
      {1, 0, -1, 0.0, 0.0, 0.0},
      {7, 0, 0, 0.1, 0.2, 0.3},  // any other type: the custom colour
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.kelvin + c.preset * 1e6 + c.type);
    QeSmartPtr<QeDbLight> light = QeDbLight::createObject();
    QeDbLightImpl* l = light->lightImpl();
    l->lampColorType = c.type;
    l->lampColorTemperature = c.kelvin;
    l->lampColorPreset = c.preset;
    // Set for each row, so that a row expecting another colour also shows that the custom one was
    // not used by mistake.
    l->lampColorRgb = {0.1, 0.2, 0.3};
    const std::array<double, 3> rgb = l->lampColor();
    EXPECT_NEAR(rgb[0], c.r, 1e-9);
    EXPECT_NEAR(rgb[1], c.g, 1e-9);
    EXPECT_NEAR(rgb[2], c.b, 1e-9);
  }
}

TEST(LightPhotometry, CandelaOfFluxIlluminanceAndPeak)
{
  QeSmartPtr<QeDbLight> light = QeDbLight::createObject();
  QeDbLightImpl* l = light->lightImpl();
  l->physicalIntensity = 1000.0;
  // Method 1 is a flux, which is divided by the solid angle the light shines into. For a point
  // light that is the full sphere: 1000 / 12.566 = 79.58. A distant light counts as half a sphere
  // and gets twice as much, 159.15.
  l->physicalIntensityMethod = 1;
  l->lightType = QeDbLightImpl::kPoint;
  EXPECT_NEAR(l->physicalIntensityCandela(light.get()), 1000.0 / (4 * kPi), 1e-9);
  l->lightType = QeDbLightImpl::kDistant;
  EXPECT_NEAR(l->physicalIntensityCandela(light.get()), 1000.0 / (2 * kPi), 1e-9);
  l->lightType = QeDbLightImpl::kSpot;
  // Both angles are equal, so the expected value does not depend on which of them bounds the cone.
  // The angle is that of the whole cone: 60 degrees means 30 to each side of the axis, a solid
  // angle of 2 pi (1 - cos 30) = 0.8418 and so about 1188 candela.
  l->hotspotAngle = l->falloffAngle = kPi / 3;
  EXPECT_NEAR(l->physicalIntensityCandela(light.get()), 1000.0 / ((1 - std::cos(kPi / 6)) * 2 * kPi), 1e-9);
  l->lightType = QeDbLightImpl::kWeb;  // not loaded (no database): a point light
  EXPECT_NEAR(l->physicalIntensityCandela(light.get()), 1000.0 / (4 * kPi), 1e-9);
  // Illuminance times the square of the distance, where the distance is first divided by 1000: 10
  // x (1000 / 1000) squared = 10. A distance of 2000 would give 40.
  l->physicalIntensityMethod = 2;
  l->physicalIntensity = 10.0;
  l->illuminanceDistance = 1000.0;
  EXPECT_NEAR(l->physicalIntensityCandela(light.get()), 10.0, 1e-9);
  // Method 0 already is the peak intensity, so the value passes through unchanged and the distance
  // plays no part.
  l->physicalIntensityMethod = 0;
  EXPECT_EQ(l->physicalIntensityCandela(light.get()), 10.0);
}

TEST(LightPhotometry, TraitsOfEachKind)
{
  using K = QeGiLightTraitsImpl;
  QeSmartPtr<QeDbLight> light = changedLight();
  QeDbLightImpl* l = light->lightImpl();
  // changedLight is switched off, and the traits report that state.
  l->isOn = true;

  // Distant: the direction, and the photometric values.
  l->lightType = 1;
  auto distant = qegsNewLightTraits(K::kDistant);
  // The returned bits are those a light adds to its drawable flags; setTraits further down
  // combines the same bits with the entity's own.
  EXPECT_EQ(light->fillLightTraits(distant.get()), 0x1800u);
  EXPECT_TRUE(distant->on);
  EXPECT_EQ(distant->intensity, 2.5);
  // Target less position, (4, 5, 6) - (1, 2, 3), and not brought to unit length.
  EXPECT_EQ(distant->direction, QeGeVector3d(3, 3, 3));
  // changedLight uses method 2 with 750 at a distance of 2, so the candela are 750 x (2 / 1000)
  // squared = 0.003.
  EXPECT_NEAR(distant->photometricIntensity, 2.0 * 2.0 * 750.0 / 1e6, 1e-12);
  EXPECT_NEAR(distant->photometricColor[1], l->lampColor()[1], 1e-12);
  EXPECT_EQ(distant->shadowParametersEx().samples, 32);
  EXPECT_EQ(distant->shadowParametersEx().mapSize, 512);

  // Spot: cone angles and attenuation; a wrong holder raises eQeNotThatKindOfClass.
  l->lightType = 3;
  auto spot = qegsNewLightTraits(K::kSpot);
  light->fillLightTraits(spot.get());
  EXPECT_EQ(spot->position, QeGePoint3d(1, 2, 3));
  EXPECT_EQ(spot->target, QeGePoint3d(4, 5, 6));
  EXPECT_EQ(spot->hotspot(), 0.5);
  EXPECT_EQ(spot->falloff(), 0.6);
  EXPECT_TRUE(spot->attenuation.useLimits);
  EXPECT_EQ(spot->attenuation.endLimit, 30.0);
  auto point = qegsNewLightTraits(K::kPoint);
  // A spot light needs a spot holder. A web light is less strict and also fills a point holder, as
  // the next step shows.
  EXPECT_THROW(light->fillLightTraits(point.get()), QeError);

  // Web: the file and rotation reach web traits; point traits get only the
  // point values; without photometric data no web file at all.
  l->lightType = 10;
  auto web = qegsNewLightTraits(K::kWeb);
  light->fillLightTraits(web.get());
  EXPECT_EQ(web->webFileName, QeString(u"lamp.ies"));
  EXPECT_EQ(web->webRotation, QeGeVector3d(10, 20, 30));
  EXPECT_TRUE(web->hasTarget);
  auto asPoint = qegsNewLightTraits(K::kPoint);
  light->fillLightTraits(asPoint.get());
  EXPECT_EQ(asPoint->position, QeGePoint3d(1, 2, 3));
  EXPECT_TRUE(asPoint->webFileName.isEmpty());
  EXPECT_FALSE(asPoint->hasTarget);
  l->hasPhotometricData = false;
  auto bareWeb = qegsNewLightTraits(K::kWeb);
  light->fillLightTraits(bareWeb.get());
  EXPECT_TRUE(bareWeb->webFileName.isEmpty());

  // Any other type: the standard values only, with the same bits.
  l->lightType = 4;
  // The kind of holder does not matter for an unknown type: nothing beyond the common values is
  // filled, so the position stays at its default even though the light has one.
  auto other = qegsNewLightTraits(K::kSpot);
  EXPECT_EQ(light->fillLightTraits(other.get()), 0x1800u);
  EXPECT_TRUE(other->on);
  EXPECT_EQ(other->position, QeGePoint3d());

  // Through the drawable's traits: given light traits the light fills them
  // and adds its bits; other traits get the entity's alone.
  l->lightType = 3;
  auto drawn = qegsNewLightTraits(K::kSpot);
  QeGiDrawableTraits plain;
  const std::uint32_t entityFlags = light->setTraits(&plain);
  // Shows that the entity alone never sets the light's two bits. Without this the combined value
  // checked next could be right even if the light added nothing.
  EXPECT_EQ(entityFlags & 0x1800u, 0u);
  EXPECT_EQ(light->setTraits(&drawn->traits()), entityFlags | 0x1800u);
  EXPECT_EQ(drawn->target, QeGePoint3d(4, 5, 6));
  auto wrongKind = qegsNewLightTraits(K::kDistant);
  // The check of the holder's kind also applies on the way through setTraits, and the error
  // reaches the caller.
  EXPECT_THROW(light->setTraits(&wrongKind->traits()), QeError);
}

// ---------------------------------------------------------------------------
// Glyphs


TEST(LightGlyph, SizesAndVisibility)
{
  QeDbDatabasePtr db = newDatabase();
  // A point light: arms of 20 units and a circle of 13.333 at one unit per pixel.
  QeSmartPtr<QeDbLight> point = inModelSpace(db.get(), QeDbLight::createObject());
  point->lightImpl()->lightType = QeDbLightImpl::kPoint;
  point->lightImpl()->position = QeGePoint3d(5, 0, 0);
  GlyphRecorder r;
  r.db = db.get();
  point->drawViewport(&r);
  // Must stop the test on failure, because the checks below index into the list. The symbol has
  // one line for each axis, and the first runs along x: 5 - 20 = -15 to 5 + 20 = 25.
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_TRUE(r.lines[0].from.isEqualTo(QeGePoint3d(-15, 0, 0))) << r.lines[0].from.x;
  EXPECT_TRUE(r.lines[0].to.isEqualTo(QeGePoint3d(25, 0, 0)));
  ASSERT_EQ(r.circles.size(), 1u);
  EXPECT_NEAR(r.circles[0].radius, 40.0 / 3, 1e-9);
  // Whatever the drawing pushes on the recorder it must pop again, or the next entity would be
  // drawn in this light's state.
  EXPECT_TRUE(r.stack.empty());

  // A spot body of 40 units, its wide ring of 9.6; highlighted with hotspot
  // 45 degrees and the target 10 away: the hotspot ring of 10 tan 22.5.
  QeSmartPtr<QeDbLight> spot = inModelSpace(db.get(), QeDbLight::createObject());
  // The light stands at the origin, so it is aimed along z and the rings can be looked up by
  // centres on that axis.
  spot->lightImpl()->targetLocation = QeGePoint3d(0, 0, 10);
  spot->highlight(true);
  GlyphRecorder s;
  s.db = db.get();
  spot->drawViewport(&s);
  // The circles are searched by radius and centre, not by index, so the order in which the body
  // and the cones are drawn is free to change.
  bool wide = false, hotspot = false;
  for (const GlyphRecorder::Circle& c : s.circles)
  {
    wide = wide || (std::fabs(c.radius - 9.6) < 1e-9 && c.center.isEqualTo(QeGePoint3d(0, 0, 40)));
    // The hotspot angle is that of the whole cone, so the ring at the target uses half of it: 10 x
    // tan 22.5 = 4.142.
    hotspot = hotspot || (std::fabs(c.radius - 10 * std::tan(kPi / 8)) < 1e-9 && c.center.isEqualTo(QeGePoint3d(0, 0, 10)) &&
                          c.color == 0xC2FFFF9Du);
  }
  EXPECT_TRUE(wide);
  EXPECT_TRUE(hotspot);
  EXPECT_TRUE(s.stack.empty());

  // Display 2 hides the glyph on screen; a plot draws it when plotGlyph is set.
  struct Case
  {
    // On screen, display 1 shows the glyph, 2 hides it and 0 follows the LIGHTGLYPHDISPLAY
    // variable. In the plotted rows the light's own plotGlyph decides: display 2 is drawn when it
    // is set and not drawn when it is clear.
    int display;
    bool sysvar, plotting, plotGlyph, drawn;
  };
  const Case cases[] = {
      {2, true, false, true, false}, {2, true, true, true, true},   {2, true, true, false, false},
      {0, false, false, true, false}, {1, false, false, false, true}, {0, true, false, false, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.display * 100 + c.sysvar * 10 + c.plotting);
    db->setLIGHTGLYPHDISPLAY(c.sysvar ? 1 : 0);
    point->lightImpl()->glyphDisplay = c.display;
    point->lightImpl()->plotGlyph = c.plotGlyph;
    GlyphRecorder one;
    one.db = db.get();
    one.plotting = c.plotting;
    point->drawViewport(&one);
    EXPECT_EQ(!one.lines.empty(), c.drawn);
  }
  // No device scale: nothing.
  GlyphRecorder flat;
  flat.db = db.get();
  flat.pixelsPerUnit = 0.0;
  // Display 1 would show the glyph in any case, so an empty result can only come from the zero
  // scale, by which no size in pixels can be turned into units.
  point->lightImpl()->glyphDisplay = 1;
  point->drawViewport(&flat);
  EXPECT_TRUE(flat.lines.empty());
}

TEST(LightGlyph, LimitsShapesAndWebs)
{
  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<QeDbLight> light = inModelSpace(db.get(), QeDbLight::createObject());
  QeDbLightImpl* l = light->lightImpl();
  l->lightType = QeDbLightImpl::kPoint;
  // The light has both limits and an illuminance distance, so the units alone decide which spheres
  // appear.
  l->useAttenuationLimits = true;
  l->physicalIntensityMethod = 2;
  l->illuminanceDistance = 3.0;
  const std::uint32_t start = 0xC2B3E2F2u, end = 0xC23470ABu, distance = 0xC2357075u;
  // Highlighted: generic units show both limit spheres, photometric units the
  // illuminance sphere.
  for (int units : {0, 1})
  {
    db->setLIGHTINGUNITS(static_cast<std::int16_t>(units));
    // Set directly, because highlight would decide by the units and could leave the flag off. Each
    // sphere is recorded as two circles, hence the counts of 2.
    l->highlightGlyph = true;
    GlyphRecorder r;
    r.db = db.get();
    light->drawViewport(&r);
    EXPECT_EQ(r.circlesOfColor(start), units == 0 ? 2 : 0);
    EXPECT_EQ(r.circlesOfColor(end), units == 0 ? 2 : 0);
    EXPECT_EQ(r.circlesOfColor(distance), units == 0 ? 0 : 2);
  }
  // Off again, so that the recordings below hold only the shape or the web glyph and no spheres.
  l->highlightGlyph = false;

  // Shadow type 2 shows the shape: a rectangle without width is a line of
  // its length along e; a distant light shows only that.
  l->lightType = QeDbLightImpl::kDistant;
  l->shadowParameters.shadowType = 2;
  l->extendedLightShape = 1;
  l->extendedLightLength = 2.0;
  GlyphRecorder shape;
  shape.db = db.get();
  light->drawViewport(&shape);
  ASSERT_EQ(shape.lines.size(), 1u);
  EXPECT_NEAR(shape.lines[0].from.distanceTo(shape.lines[0].to), 2.0, 1e-12);
  EXPECT_EQ(shape.lines[0].color, 0xC2FFE500u);
  EXPECT_TRUE(shape.circles.empty());

  // A web without a distribution: the sphere glyph in the missing colour.
  l->lightType = QeDbLightImpl::kWeb;
  // Takes the extended shape away again, so that the circles counted below belong to the web
  // glyph.
  l->shadowParameters.shadowType = 0;
  l->webFile = QeString(u"nowhere.ies");
  GlyphRecorder missing;
  missing.db = db.get();
  light->drawViewport(&missing);
  EXPECT_EQ(missing.circlesOfColor(0xC2FF3400u), 7);

  // A loaded web of horizontal angles 0 and 90: four planes in a closed ring.
  QeSmartPtr<QeDbLight> web = QeDbLight::createObject();
  QeDbLightImpl* w = web->lightImpl();
  // The arguments are the vertical angles, the horizontal angles and one row of values for each
  // horizontal angle. Values are divided by the peak, here 4, so the row of angle 0 becomes 0.25,
  // 0.5 and that of angle 90 becomes 0.5, 1. The two missing planes are mirrored from these.
  ASSERT_TRUE(w->webData.build({0, 90}, {0, 90}, {{1, 2}, {2, 4}}));
  EXPECT_EQ(w->webData.horizontalAngles, (std::vector<double>{0, 90, 180, 270}));
  GlyphRecorder planes;
  w->webData.draw(planes, 1.0);
  // Four pairs, two vertical angles: 4 x (2 ring lines + 2 meridian lines).
  EXPECT_EQ(planes.lines.size(), 16u);
  // The ring at 90 degrees runs 0-90-180-270-0; the last pair closes it.
  EXPECT_TRUE(planes.lines[1].from.isEqualTo(QeGePoint3d(0.5, 0, 0)));
  EXPECT_TRUE(planes.lines[1].to.isEqualTo(QeGePoint3d(0, 1, 0)));
  // Each pair of planes draws four lines, so the line on the 90 degree ring of pair k has index 4k
  // + 1, which is 13 for the last pair. The plane at 270 mirrors the one at 90 and so has length
  // 1; the plane at 0 has 2 / 4 = 0.5.
  EXPECT_TRUE(planes.lines[13].from.isEqualTo(QeGePoint3d(0, -1, 0)));
  EXPECT_TRUE(planes.lines[13].to.isEqualTo(QeGePoint3d(0.5, 0, 0)));

  // Smoothing needs three vertical angles and two subdivisions; otherwise
  // the raw web is drawn. Smoothed: n rings of n + 3 points, n meridians of n.
  GlyphRecorder twoAngles;
  w->webData.draw(twoAngles, 1.0, 8);
  EXPECT_EQ(twoAngles.lines.size(), 16u);
  ASSERT_TRUE(w->webData.build({0, 45, 90}, {0, 90}, {{1, 2, 1}, {2, 4, 2}}));
  // Raw, each of the four pairs draws 3 ring lines and 2 meridians of 2 lines, 4 x 7 = 28. With
  // four subdivisions there are 4 rings of 7 points, 6 lines each, and 4 meridians of 4 points, 3
  // lines each: 24 + 12 = 36.
  for (auto [subdivisions, lines] : {std::pair{0, 28u}, std::pair{1, 28u}, std::pair{4, 4u * 6 + 4u * 3}})
  {
    GlyphRecorder smooth;
    w->webData.draw(smooth, 1.0, subdivisions);
    EXPECT_EQ(smooth.lines.size(), lines) << subdivisions;
    for (const GlyphRecorder::Line& l : smooth.lines)
      EXPECT_TRUE(std::isfinite(l.from.x) && std::isfinite(l.to.z));
  }
}

// A context's glyph-size percentage scales the symbol; a view with
// contextual colours gives every coloured part its colour, even to a light
// that is off.
TEST(LightGlyph, ContextSizeAndContextualColours)
{
  QeDbDatabasePtr db = newDatabase();
  // Generic units, in which a highlighted light shows its limit spheres; photometric units would
  // hide them.
  db->setLIGHTINGUNITS(0);
  QeSmartPtr<QeDbLight> light = inModelSpace(db.get(), QeDbLight::createObject());
  QeDbLightImpl* l = light->lightImpl();
  l->lightType = QeDbLightImpl::kPoint;
  l->isOn = false;
  l->highlightGlyph = true;
  l->hasTargetGrip = true;
  l->targetLocation = QeGePoint3d(0, 0, -5);
  l->useAttenuationLimits = true;
  QeRxObjectImpl<QeGiContextualColorsImpl> colors;
  // Each colour carries its own index in the low byte, so a recorded colour tells directly which
  // entry the drawing asked for.
  for (int i = 0; i < QeGiContextualColors::kColorCount; ++i)
    colors.setColor(i, QeEntityColor(0xC2000000u | std::uint32_t(i)));

  GlyphRecorder r;
  r.db = db.get();
  r.percents[0] = 100;
  r.colorsOfView = &colors;
  light->drawViewport(&r);
  // (100 x 130 / 100 + 20) pixels of one unit.
  EXPECT_TRUE(r.hasLine(QeGePoint3d(-150, 0, 0), QeGePoint3d(150, 0, 0)));
  // The drawing begins with the target line and ends with the symbol, and the checks on front and
  // back rely on that order.
  EXPECT_EQ(r.lines.back().color, 0xC2000003u);  // the glyph, though off
  EXPECT_TRUE(r.hasLine(QeGePoint3d(0, 0, 0), QeGePoint3d(0, 0, -5)));
  EXPECT_EQ(r.lines.front().color, 0xC2000003u);  // the target line
  EXPECT_EQ(r.circlesOfColor(0xC2000006u), 2);  // start limit
  EXPECT_EQ(r.circlesOfColor(0xC2000007u), 2);  // end limit

  // A highlighted spot light: hotspot and falloff cones; a web light
  // without its distribution; an extended shape.
  l->lightType = QeDbLightImpl::kSpot;
  l->hotspotAngle = 0.5;
  l->falloffAngle = 0.8;
  // Without limits the circles left are those of the body and one ring for each cone. The two
  // angles differ, so hotspot and falloff do not coincide.
  l->useAttenuationLimits = false;
  GlyphRecorder spot;
  spot.db = db.get();
  spot.colorsOfView = &colors;
  light->drawViewport(&spot);
  EXPECT_EQ(spot.circlesOfColor(0xC2000004u), 1);
  EXPECT_EQ(spot.circlesOfColor(0xC2000005u), 1);
  EXPECT_EQ(spot.circlesOfColor(0xC2000003u), 5);  // the body

  l->lightType = QeDbLightImpl::kWeb;
  l->webFile = QeString(u"nowhere.ies");
  // Shows the extended shape next to the web glyph. Shape 2 is round and adds a single circle in
  // colour 8, while the glyph of the missing distribution has its usual seven, in colour 11.
  l->shadowParameters.shadowType = 2;
  l->extendedLightShape = 2;
  l->extendedLightRadius = 1.0;
  GlyphRecorder web;
  web.db = db.get();
  web.colorsOfView = &colors;
  light->drawViewport(&web);
  EXPECT_EQ(web.circlesOfColor(0xC200000Bu), 7);
  EXPECT_EQ(web.circlesOfColor(0xC2000008u), 1);
}

// ---------------------------------------------------------------------------
// Photometric web files

class LightWeb : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The name of the running test is part of the folder name, so tests of this class do not find
    // each other's files.
    m_folder = std::filesystem::temp_directory_path() /
               ("lumetra_web_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
    m_db = newDatabase();
  }
  void TearDown() override
  {
    m_db.release();
    // With an error code given, remove_all does not throw, so a folder that cannot be removed does
    // not fail a test that has passed.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  // Written in binary, so that line ends reach the reader exactly as given; one case depends on CR
  // LF pairs. The stream is a temporary and closes at the end of its statement, so the file is
  // complete before anyone loads it. A file of the same name is replaced.
  QeString write(const std::string& name, const std::string& text)
  {
    const std::filesystem::path path = m_folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return QeString::fromUtf8(path.string().c_str());
  }

  // The services and the database are handed on because the reader uses them to find the file, and
  // also a tilt file named inside it.
  bool load(const QeString& path, QeDbLightWebData& web)
  {
    return web.load(path, m_db->appServices(), m_db.get());
  }

  std::filesystem::path m_folder;
  QeDbDatabasePtr m_db;
};

// A file of the given header and tilt part, three vertical angles and the
// horizontal angles given, each row (10 k, 20 k, 30 k) for row k.
std::string webText(const std::string& header, const std::string& tilt, const std::vector<int>& horizontal)
{
  std::string text = header + "[TEST] lamp\n" + tilt;
  // Third and fourth from the left are the multiplier and the count of vertical angles, then comes
  // the count of horizontal angles and after it the photometric type, 1. The last number of the
  // second line, 100, is the input watts.
  text += "1 1000 1 3 " + std::to_string(horizontal.size()) + " 1 1 0 0 0\n1 1 100\n0 45 90\n";
  for (int h : horizontal)
    text += std::to_string(h) + " ";
  text += "\n";
  // The last value of a row is 30 times its number, so a value read back tells which row it came
  // from, and the peak is 30 times the number of rows.
  for (std::size_t k = 1; k <= horizontal.size(); ++k)
    text += std::to_string(10 * k) + " " + std::to_string(20 * k) + " " + std::to_string(30 * k) + "\n";
  return text;
}

TEST_F(LightWeb, SymmetriesCompleteTheHorizontalAngles)
{
  // A single angle stands for all directions and is repeated at 16 angles. Angles from 0 to 90 are
  // mirrored into the other quadrants: 135 takes the row of 45. Angles from 0 to 180 are mirrored
  // once. Angles from 90 to 270 are mirrored about the other axis: 0 takes the row of 180, which
  // is index 2, and 315 that of 225, index 3.
  struct Case
  {
    std::vector<int> file;
    int symmetry;
    bool from90;
    std::vector<double> angles;
    std::vector<int> rowOf;  // index of the file's row at each angle
  };
  const Case cases[] = {
      {{0}, 3, false, {0, 22.5, 45, 67.5, 90, 112.5, 135, 157.5, 180, 202.5, 225, 247.5, 270, 292.5, 315, 337.5},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{0, 45, 90}, 2, false, {0, 45, 90, 135, 180, 225, 270, 315}, {0, 1, 2, 1, 0, 1, 2, 1}},
      {{0, 90, 180}, 1, false, {0, 90, 180, 270}, {0, 1, 2, 1}},
      {{90, 135, 180, 225, 270}, 1, true, {0, 45, 90, 135, 180, 225, 270, 315}, {2, 1, 0, 1, 2, 3, 4, 3}},
      {{0, 90, 180, 270}, 0, false, {0, 90, 180, 270}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file.size() * 10 + c.symmetry);
    QeDbLightWebData web;
    ASSERT_TRUE(load(write("web.ies", webText("IESNA:LM-63-1995\n", "TILT=NONE\n", c.file)), web));
    EXPECT_EQ(web.symmetry, c.symmetry);
    EXPECT_EQ(web.bilateral90To270, c.from90);
    EXPECT_EQ(web.horizontalAngles, c.angles);
    // For three rows the peak is 90, so the row with index 1 must end in 60 / 90. Peak and scaled
    // values together show that the rows are divided once only.
    const double peak = 30.0 * static_cast<double>(c.file.size());
    EXPECT_EQ(web.peakCandela, peak);
    ASSERT_EQ(web.candela.size(), c.rowOf.size());
    for (std::size_t i = 0; i < c.rowOf.size(); ++i)
      EXPECT_EQ(web.candela[i][2], 30.0 * (c.rowOf[i] + 1) / peak) << i;
    EXPECT_EQ(web.verticalAngles, (std::vector<double>{0, 45, 90}));
    EXPECT_EQ(web.photometricType, 1);
  }
}

TEST_F(LightWeb, HeadersTiltAndNumberForms)
{
  // Three vertical angles, one horizontal angle and photometric type 2. The text ends after the
  // horizontal angle, and each case adds its own candela row.
  const std::string body = "1 1000 1 3 1 2 1 0 0 0\n1 1 100\n0 45 90\n0\n";
  struct Case
  {
    const char* name;
    std::string text;
    bool loads;
    double firstValue;  // of the only row, scaled by the peak
  };
  // In the accepted rows the first value over the peak is 10 / 40 = 0.25, or 1500 / 3000 = 0.5 for
  // the exponents. A file whose values are all zero or below is refused, as there is no peak to
  // divide by. A keyword line of 87 characters and a data line of 148 are refused as too long,
  // even when the excess is blanks.
  const Case cases[] = {
      {"1991 header", "IESNA91\nTILT=NONE\n" + body + "10 20 40\n", true, 0.25},
      // Any other header is a keyword line.
      {"later header", "IESNA:LM-63-2002\n[TEST] x\nTILT=NONE\n" + body + "10 20 40\n", true, 0.25},
      {"no header", "TILT=NONE\n" + body + "10 20 40\n", true, 0.25},
      {"tilt in the file", "IESNA91\nTILT=INCLUDE\n1\n2\n0 90\n1 0.5\n" + body + "10 20 40\n", true, 0.25},
      {"tilt in another file", "IESNA91\nTILT=" + (m_folder / "tilt.dat").string() + "\n" + body + "10 20 40\n", true,
       0.25},
      {"tilt file missing", "IESNA91\nTILT=missing.dat\n" + body + "10 20 40\n", false, 0},
      {"blank before NONE", "IESNA91\nTILT= NONE\n" + body + "10 20 40\n", false, 0},
      // Commas, blanks and line breaks between values read alike.
      {"split values", "IESNA91\nTILT=NONE\n1,1000 , 1\n 3  1 2\n1 0 0 0\n1 1 100\n0\n45,90\n0\n10,\n20\n40\n", true,
       0.25},
      // An exponent belongs to its number.
      {"exponent", "IESNA91\nTILT=NONE\n" + body + "1.5E+03 2e3 3.0E+03\n", true, 0.5},
      {"no light", "IESNA91\nTILT=NONE\n" + body + "0 0 -1\n", false, 0},
      {"values missing", "IESNA91\nTILT=NONE\n" + body + "10 20\n", false, 0},
      {"count beyond the text", "IESNA91\nTILT=NONE\n1 1000 1 3 900000000 2 1 0 0 0\n1 1 100\n0 45 90\n0\n", false, 0},
      {"no vertical angle", "IESNA91\nTILT=NONE\n1 1000 1 0 1 2 1 0 0 0\n1 1 100\n\n0\n10\n", false, 0},
      {"negative count", "IESNA91\nTILT=INCLUDE\n1\n-5\n" + body + "10 20 40\n", false, 0},
      // (A line end takes one CR or LF after it: the blank line needs its own.)
      {"blank value line", "IESNA91\nTILT=NONE\r\n\r\n" + body + "10 20 40\n", false, 0},
      {"long keyword line", "IESNA91\n[TEST] " + std::string(80, 'x') + "\nTILT=NONE\n" + body + "10 20 40\n", false, 0},
      {"long data line", "IESNA91\nTILT=NONE\n" + body + "10 20 40" + std::string(140, ' ') + "\n", false, 0},
      {"no TILT line", "IESNA91\n[TEST] x\n", false, 0},
  };
  // One case names this file by its full path, so it has to exist before the loop starts.
  write("tilt.dat", "1\n3\n0 45 90\n1 0.8 0.5\n");
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    QeDbLightWebData web;
    EXPECT_EQ(load(write("web.ies", c.text), web), c.loads);
    if (!c.loads)
    {
      // A refused file must leave no rows behind, since the drawing would take them for a
      // distribution.
      EXPECT_TRUE(web.candela.empty());
      continue;
    }
    // The only horizontal angle is repeated at steps of 22.5 degrees, which makes 16 rows.
    ASSERT_EQ(web.candela.size(), 16u);
    EXPECT_NEAR(web.candela[0][0], c.firstValue, 1e-6);
    EXPECT_EQ(web.photometricType, 2);
  }
  // The record keeps what the file says, the tilt data included.
  QeIesFileRecord record;
  ASSERT_TRUE(qedbParseIesFile(write("tilted.ies", "IESNA:LM-63-1995\n[A]\n[B]\nTILT=INCLUDE\n1\n2\n0 90\n1 0.5\n" +
                                                       body + "10 20 40\n"),
                               m_db->appServices(), m_db.get(), record));
  EXPECT_EQ(record.formatVersion, 2);
  EXPECT_EQ(record.keywordLines.size(), 2u);
  EXPECT_EQ(record.tiltValue, QeString(u"INCLUDE"));
  // In the tilt part the count 2 is followed by the angles 0 and 90 and then by their factors, 1
  // and 0.5.
  EXPECT_EQ(record.tiltFactors, (std::vector<float>{1.0f, 0.5f}));
  EXPECT_EQ(record.lumensPerLamp, 1000.0f);
  EXPECT_EQ(record.inputWatts, 100.0f);
}

// Millions of horizontal angles and no candela row: the reader makes no row
// the text cannot fill, so the refusal costs memory of the file's order only.
TEST_F(LightWeb, RowsAreBoundedByTheTextThatHoldsThem)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory leaves no address-space limit to test against";
#else
  constexpr int kAngles = 4'000'000;
  std::string text = "IESNA91\nTILT=NONE\n1 1000 1 1 " + std::to_string(kAngles) + " 1 1 0 0 0\n1 1 100\n0\n";
  std::string line;
  // Seventy values of two characters make a line of 139 characters once the last blank has become
  // the line end. Longer lines risk being refused for their length, and the test would then pass
  // without reaching the rows.
  for (int i = 0; i < 70; ++i)
    line += "0 ";
  line.back() = '\n';
  // 4000000 / 70 + 1 = 57143 lines hold 4000010 values. All the angles are there, and only ten
  // values are left for four million rows, so the refusal has to come from the missing candela.
  for (int i = 0; i < kAngles / 70 + 1; ++i)
    text += line;
  const QeString path = write("angles.ies", text);
  // The address space the process has, and some 80 MB more: about twice what
  // reading such a file takes, where a row per angle alone takes 96 MB.
  long pages = 0;
  // The first number in statm is the size of the process's address space in pages, which is the
  // quantity RLIMIT_AS limits.
  std::ifstream("/proc/self/statm") >> pages;
  ASSERT_GT(pages, 0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  rlimit tight = before;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards without special rights.
  tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (80u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  // Starts as true, so that running out of memory, which leaves it untouched, fails both checks at
  // the end.
  bool loaded = true, outOfMemory = false;
  try
  {
    QeDbLightWebData web;
    loaded = load(path, web);
  }
  catch (const std::bad_alloc&)
  {
    outOfMemory = true;
  }
  // Restored before the checks, because reporting a failure needs memory too, and the tests that
  // follow run in the same process.
  setrlimit(RLIMIT_AS, &before);
  EXPECT_FALSE(outOfMemory);
  EXPECT_FALSE(loaded);
#endif
}

TEST_F(LightWeb, ALightLoadsItsWebOnceAndOnlyInADatabase)
{
  const QeString good = write("good.ies", webText("IESNA91\n", "TILT=NONE\n", {0, 90}));
  QeSmartPtr<QeDbLight> loose = QeDbLight::createObject();
  loose->lightImpl()->webFile = good;
  // Without a database there are no services to search with. The state stays at -1, so the light
  // can still load its web once it is in a drawing.
  EXPECT_FALSE(loose->lightImpl()->ensureWebLoaded(loose.get()));
  EXPECT_EQ(loose->lightImpl()->webLoadState, -1);

  QeSmartPtr<QeDbLight> light = inModelSpace(m_db.get(), QeDbLight::createObject());
  QeDbLightImpl* l = light->lightImpl();
  l->webFile = good;
  EXPECT_TRUE(l->ensureWebLoaded(light.get()));
  EXPECT_EQ(l->webLoadState, 1);
  EXPECT_EQ(l->webData.symmetry, QeDbLightWebData::kQuadrant);
  // A later file name does not load again.
  l->webFile = QeString(u"missing.ies");
  // Once the state is 1 the answer comes from the data in memory, so the name of a file that does
  // not exist makes no difference.
  EXPECT_TRUE(l->ensureWebLoaded(light.get()));
  EXPECT_EQ(l->webData.horizontalAngles.size(), 4u);

  // A file that fails is not tried again, even once it exists.
  QeSmartPtr<QeDbLight> broken = inModelSpace(m_db.get(), QeDbLight::createObject());
  const std::string later = (m_folder / "later.ies").string();
  broken->lightImpl()->webFile = QeString::fromUtf8(later.c_str());
  // The file does not exist yet, so this attempt fails and fixes the state at 0. The file written
  // next is a good one, which shows that the second answer comes from the state and not from the
  // disk.
  EXPECT_FALSE(broken->lightImpl()->ensureWebLoaded(broken.get()));
  write("later.ies", webText("IESNA91\n", "TILT=NONE\n", {0}));
  EXPECT_FALSE(broken->lightImpl()->ensureWebLoaded(broken.get()));
  EXPECT_EQ(broken->lightImpl()->webLoadState, 0);

  // One the host finds but the system cannot open raises eQeCantOpenFile and
  // stays untried: a drawing sees no web data, and the next use tries again.
  const std::filesystem::path shut = m_folder / "shut.ies";
  // Answers with the same path whether or not a file is there. This separates a file that is found
  // but will not open, which raises an error and may be tried again, from one that is not found,
  // which counts as a failed load.
  struct FindsEverything : ExServices
  {
    QeString where;
    QeString locateFile(const QeString&, QeDbDatabase*, QeFindFileHint) override { return where; }
  };
  // Static because a database keeps using the services that made it, so they have to outlive it.
  static FindsEverything finder;
  finder.where = QeString::fromUtf8(shut.string().c_str());
  {
    QeDbDatabasePtr other(finder.newDrawingDatabase(true), kQeAdoptRef);
    QeSmartPtr<QeDbLight> unopened = inModelSpace(other.get(), QeDbLight::createObject());
    QeDbLightImpl* u = unopened->lightImpl();
    u->webFile = QeString(u"shut.ies");
    // The error is caught by hand because its code matters, not just its type. If nothing is
    // raised the code stays 0 and the check fails.
    int code = 0;
    try
    {
      u->ensureWebLoaded(unopened.get());
    }
    catch (const QeError& error)
    {
      code = error.code();
    }
    EXPECT_EQ(code, eQeCantOpenFile);
    EXPECT_EQ(u->webLoadState, -1);
    // The way in for drawing turns the error into a plain no, so that one unreadable file does not
    // stop the drawing of everything else, and it leaves the state untried.
    EXPECT_FALSE(qedbWebLoadedForDrawing(u, unopened.get()));
    EXPECT_EQ(u->webLoadState, -1);
    write("shut.ies", webText("IESNA91\n", "TILT=NONE\n", {0, 90}));
    // Nothing but the file has changed since the last attempt, so success here shows that the load
    // really was tried again.
    EXPECT_TRUE(qedbWebLoadedForDrawing(u, unopened.get()));
    EXPECT_EQ(u->webLoadState, 1);
  }

  // Web traits of a loaded light carry its distribution's values.
  l->lightType = QeDbLightImpl::kWeb;
  l->hasPhotometricData = true;
  auto web = qegsNewLightTraits(QeGiLightTraitsImpl::kWeb);
  light->fillLightTraits(web.get());
  // The light's file name is still missing.ies at this point; the traits are filled from the
  // distribution loaded before that.
  EXPECT_EQ(web->webSymmetry, QeDbLightWebData::kQuadrant);
  // The second row of good.ies is 20, 40, 60, so 60 is the largest value in the file.
  EXPECT_EQ(web->webFlux, 60.0);
  EXPECT_EQ(web->webFileType, 1);
}

}  // namespace
