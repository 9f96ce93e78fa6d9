// Render presets, the render global, the render environment and render
// history entries: their records in memory filers, their DXF records read
// in order, the time stamps of an entry, and the drawing's entries for the
// active preset, the global and the environment.

#include "host_test_support.h"
#include "render_test_filers.h"

#include <gtest/gtest.h>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "database/render/QeDbRenderSettings.h"
#include "graphics/gi/QeGiRenderTraits.h"
#include "tests/database/core/HostVariablesScope.h"

namespace
{

// Writes the source's fields into a memory filer and reads them back into a new object of the same
// class. What the copy holds beyond its defaults came through the filer, so a field missed by the
// writer or the reader shows up as a difference. The copy belongs to the returned smart pointer
// and is not added to a database here.
template <class C>
QeSmartPtr<C> dwgCopy(const C* source)
{
  QeStaticRxObject<TestDwgFiler> filer;
  source->writeDwgFields(&filer);
  // Without the step back to the start, reading would begin behind the last field written.
  filer.rewind();
  QeSmartPtr<C> copy = C::createObject();
  copy->readDwgFields(&filer);
  return copy;
}

// Each call builds a separate preset with the same values, so two results are equal until a test
// alters one. The values cover texts, flags, integers and floats; minSamples, for one, is 1 here
// and -1 in a new preset.
QeSmartPtr<QeDbMentalRayRenderSettings> changedMentalRay()
{
  QeSmartPtr<QeDbMentalRayRenderSettings> s = QeDbMentalRayRenderSettings::createObject();
  QeDbMentalRayRenderSettingsImpl* m = s->mentalRayImpl();
  m->name = QeString(u"Presentation");
  m->description = QeString(u"Slow");
  m->displayIndex = 4;
  m->shadowsEnabled = false;
  m->minSamples = 1;
  m->samplingFilter = 3;
  m->contrastGreen = 0.3f;
  m->fgRadiusInPixels = true;
  m->diagnosticGridSize = 2.5f;
  m->miFileName = QeString(u"scene.mi");
  m->diagnosticSamplesEnabled = true;
  m->energyMultiplier = 0.75f;
  return s;
}

TEST(RenderObjects, EachClassCopiesWholeThroughDwgMemory)
{
  QeSmartPtr<QeDbMentalRayRenderSettings> mentalRay = changedMentalRay();
  // The temporary copy lives until the end of the full expression, which keeps the raw pointer
  // given to groupsOf valid.
  EXPECT_TRUE(sameGroups(groupsOf(dwgCopy(mentalRay.get()).get()), groupsOf(mentalRay.get())));
  // Checked besides the groups because isEqualTo has its own rules: it passes over the version
  // fields, as the next test shows.
  EXPECT_TRUE(dwgCopy(mentalRay.get())->isEqualTo(mentalRay.get()));

  QeSmartPtr<QeDbRenderGlobal> global = QeDbRenderGlobal::createObject();
  global->globalImpl()->saveFileName = QeString(u"out.png");
  global->globalImpl()->imageHeight = 1080;
  EXPECT_TRUE(sameGroups(groupsOf(dwgCopy(global.get()).get()), groupsOf(global.get())));

  QeSmartPtr<QeDbRenderEnvironment> environment = QeDbRenderEnvironment::createObject();
  environment->environmentImpl()->fogColor = QeEntityColor(0xC2FF0000u);
  environment->environmentImpl()->fogDistanceFar = 55.0;
  EXPECT_TRUE(sameGroups(groupsOf(dwgCopy(environment.get()).get()), groupsOf(environment.get())));

  QeSmartPtr<QeDbRenderEntry> entry = QeDbRenderEntry::createObject();
  entry->entryImpl()->secondText = QeString(u"Top");
  // The order is month, day, year: 17 can only be the day.
  entry->entryImpl()->startTime.stamp.setDate(5, 17, 2020);
  entry->entryImpl()->startTime.stamp.setTime(9, 30, 0, 250);
  entry->entryImpl()->renderTime = 1.5f;
  // One element in the middle is set, so a count stored under a neighbouring index would change
  // the groups.
  entry->entryImpl()->counts[2] = 9;
  QeSmartPtr<QeDbRenderEntry> copy = dwgCopy(entry.get());
  EXPECT_TRUE(sameGroups(groupsOf(copy.get()), groupsOf(entry.get())));
  EXPECT_EQ(copy->entryImpl()->startTime.stamp, entry->entryImpl()->startTime.stamp);
  // Day 0 writes as 1 January 1990 and reads back as day 0.
  EXPECT_EQ(copy->entryImpl()->endTime.stamp, QeTimeStamp());
}

TEST(RenderObjects, PresetsCompareByValueNotByRecordVersion)
{
  QeSmartPtr<QeDbMentalRayRenderSettings> a = changedMentalRay();
  QeSmartPtr<QeDbMentalRayRenderSettings> b = changedMentalRay();
  // Both version numbers are changed before the first comparison, which must still find the
  // presets equal. That also lets b be used again below, where the description alone decides.
  b->settingsImpl()->classVersion = 5;
  b->mentalRayImpl()->mentalRayVersion = 7;
  EXPECT_TRUE(a->isEqualTo(b.get()));
  // Differs from "Slow" in case alone, so texts compare case-sensitively.
  b->settingsImpl()->description = QeString(u"slow");
  EXPECT_FALSE(a->isEqualTo(b.get()));
  QeSmartPtr<QeDbMentalRayRenderSettings> c = changedMentalRay();
  // 0.31 against 0.3: a step of 0.01 in one float is enough to make presets unequal.
  c->mentalRayImpl()->contrastGreen = 0.31f;
  EXPECT_FALSE(a->isEqualTo(c.get()));
}

TEST(RenderObjects, DxfRecordsAreReadInTheirOrder)
{
  // The sixth group of the preset under another code stops the read: what
  // came before it is taken, the rest keeps its values.
  TestDxfFiler filer;
  // The two zeros before the 291 are taken, which turns textureSamplingEnabled off. The last group
  // has the expected code 290 again and also holds 0, so a reader that skipped the 291 and went on
  // would turn backFacesEnabled off too.
  filer.groups = {{100, QeString(u"AcDbRenderSettings")}, {90, std::int64_t(2)}, {1, QeString(u"Draft")},
                  {290, std::int64_t(0)}, {290, std::int64_t(0)}, {291, std::int64_t(0)}, {290, std::int64_t(0)}};
  QeSmartPtr<QeDbRenderSettings> s = QeDbRenderSettings::createObject();
  EXPECT_EQ(s->readDxfFields(&filer), eQeBadDxfSequence);
  EXPECT_EQ(s->settingsImpl()->name, QeString(u"Draft"));
  EXPECT_FALSE(s->settingsImpl()->textureSamplingEnabled);
  EXPECT_TRUE(s->settingsImpl()->backFacesEnabled);

  // A mental-ray record without its marker keeps its values.
  TestDxfFiler bare;
  // The base class part is complete and the data ends where the mental-ray part would begin. The
  // read counts as a success and returns 0, unlike a wrong code inside a part.
  bare.groups = {{100, QeString(u"AcDbRenderSettings")}, {90, std::int64_t(2)}, {1, QeString(u"A")},
                 {290, std::int64_t(1)}, {290, std::int64_t(1)}, {290, std::int64_t(1)}, {290, std::int64_t(1)},
                 {1, QeString(u"")}, {1, QeString(u"")}, {90, std::int64_t(0)}};
  QeSmartPtr<QeDbMentalRayRenderSettings> m = QeDbMentalRayRenderSettings::createObject();
  EXPECT_EQ(m->readDxfFields(&bare), 0);
  EXPECT_EQ(m->settingsImpl()->name, QeString(u"A"));
  EXPECT_EQ(m->mentalRayImpl()->minSamples, -1);

  // A time stamp broken off keeps its old value.
  TestDxfFiler entry;
  // The two 90 groups come before the stamp and are kept, hence width 1. Of the stamp, 2020, 1, 2
  // and 3 arrive before the read fails; the parts must be complete before the stamp is stored, or
  // a half-filled date would fail the last check.
  entry.groups = {{100, QeString(u"AcDbRenderEntry")}, {90, std::int64_t(2)}, {1, QeString(u"")},
                  {1, QeString(u"")}, {1, QeString(u"")}, {90, std::int64_t(1)}, {90, std::int64_t(1)},
                  {70, std::int64_t(2020)}, {70, std::int64_t(1)}, {70, std::int64_t(2)}, {70, std::int64_t(3)},
                  {71, std::int64_t(4)}};
  QeSmartPtr<QeDbRenderEntry> e = QeDbRenderEntry::createObject();
  EXPECT_EQ(e->readDxfFields(&entry), eQeBadDxfSequence);
  EXPECT_EQ(e->entryImpl()->width, 1);
  EXPECT_EQ(e->entryImpl()->startTime.stamp, QeTimeStamp());
}

TEST(RenderObjects, TheDrawingsEntriesAreMadeOnRequestOnly)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  using Getter = QeDbObjectId (*)(QeDbDatabase*, bool);
  // Default arguments are lost through a function pointer, so the calls below pass both arguments.
  for (Getter getter : {Getter(&qedbActiveRenderSettingsId), Getter(&qedbRenderGlobalId),
                        Getter(&qedbRenderEnvironmentId)})
  {
    // This must come before the request with true, which makes the entry. It also shows, from the
    // second pass on, that making one entry does not make the next.
    EXPECT_TRUE(getter(db.get(), false).isNull());
    const QeDbObjectId made = getter(db.get(), true);
    EXPECT_FALSE(made.isNull());
    // A repeated request finds the entry already made instead of adding another.
    EXPECT_EQ(getter(db.get(), true), made);
  }
  EXPECT_TRUE(qedbActiveRenderSettingsId(nullptr, true).isNull());

  // The settings-info record: its values, else the defaults.
  QeDbObjectPtr opened = qedbActiveRenderSettingsId(db.get()).openObjectOrThrow(QeDb::kForWrite);
  auto* mentalRay = dynamic_cast<QeDbMentalRayRenderSettings*>(opened.get());
  ASSERT_NE(mentalRay, nullptr);
  double multiplier = 0.0;
  EXPECT_EQ(mentalRay->settingsInfoValue(70), 2);
  EXPECT_TRUE(mentalRay->settingsInfoMultiplier(multiplier));
  EXPECT_EQ(multiplier, 1.0);
  QeSmartPtr<QeDbXrecord> record = mentalRay->openExtensionXrecord(QeString(u"ADSK_XREC_MENTALRAYSETTINGSINFO"));
  // The chain holds 71 and 72 but no 70. Its multiplier value 6 lies outside 0 to 5, so
  // settingsInfoMultiplier reports false.
  QeResBufPtr chain = QeResBuf::newInt16(71, 6);
  chain->setNext(QeResBuf::newInt16(72, 3).get());
  record->setFromRbChain(chain.get());
  // Lets go of the record just written before the preset reads it again.
  record.release();
  EXPECT_FALSE(mentalRay->settingsInfoMultiplier(multiplier));
  EXPECT_EQ(mentalRay->settingsInfoValue(72), 3);
  // The default is chosen value by value: 72 comes from the record, while 70, absent from it, is
  // still 2.
  EXPECT_EQ(mentalRay->settingsInfoValue(70), 2);
}

TEST(RenderObjects, TheActivePresetAndTheEnvironmentBecomeTraits)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeDbObjectPtr opened = qedbActiveRenderSettingsId(db.get(), true).openObjectOrThrow(QeDb::kForWrite);
  auto* preset = dynamic_cast<QeDbMentalRayRenderSettings*>(opened.get());
  ASSERT_NE(preset, nullptr);
  preset->mentalRayImpl()->shadowsEnabled = false;
  preset->mentalRayImpl()->contrastBlue = 0.25f;
  preset->mentalRayImpl()->photonMaxDepth = 7;
  preset->mentalRayImpl()->miFileName = QeString(u"scene.mi");
  preset->mentalRayImpl()->energyMultiplier = 0.5f;

  // Metres per drawing unit follow INSUNITS; unitless and unknown give 1.
  for (auto [units, metres] : {std::pair{0, 1.0}, {1, 0.0254}, {4, 0.001}, {6, 1.0}, {3, 1609.344}})
  {
    SCOPED_TRACE(units);
    // The unit changes while the preset stays open, so setTraits has to look it up at each call.
    // For example, 4 gives 0.001 and the next pass, 6, gives 1.0 from the same preset.
    db->setINSUNITS(units);
    QeGiMentalRayRenderSettingsTraitsTaker traits;
    EXPECT_EQ(preset->setTraits(&traits), 0u);
    EXPECT_EQ(traits.record.scaleToMetres, metres);
  }
  // Called directly, so these values do not have to pass through setINSUNITS first.
  EXPECT_EQ(qedbMetresPerUnit(21), 1.0);
  EXPECT_EQ(qedbMetresPerUnit(-1), 1.0);

  // Without records: 2, the multiplier of 4, 0 and no render global's 0.
  QeGiMentalRayRenderSettingsTraitsTaker traits;
  preset->setTraits(&traits);
  const QeGiMentalRayRecord& r = traits.record;
  EXPECT_TRUE(r.materials);
  EXPECT_FALSE(r.shadows);
  EXPECT_EQ(r.minSamples, -1);
  // The separate preset fields arrive as array elements: contrastBlue at index 2, and
  // photonMaxDepth below likewise at index 2.
  EXPECT_EQ(r.contrast[2], 0.25f);
  EXPECT_EQ(r.photonDepth[2], 7);
  EXPECT_EQ(r.lightLuminanceScale, 1500.0);
  EXPECT_EQ(r.miFileName, QeString(u"scene.mi"));
  EXPECT_EQ(r.energyMultiplier, 0.5f);
  EXPECT_EQ(r.infoValue70, 2);
  EXPECT_TRUE(r.infoMultiplierSet);
  EXPECT_EQ(r.infoMultiplier, 1.0);
  EXPECT_EQ(r.infoValue72, 0);
  EXPECT_EQ(r.globalInfoValue70, 0);

  // A multiplier value outside 0 to 5 is not handed over; the render
  // global's record gives its value.
  QeSmartPtr<QeDbXrecord> record = preset->openExtensionXrecord(QeString(u"ADSK_XREC_MENTALRAYSETTINGSINFO"));
  record->setFromRbChain(QeResBuf::newInt16(71, 6).get());
  record.release();
  {
    // The block ends the write access to the record and then to the global, in reverse order of
    // declaration, before setTraits looks for the value.
    QeDbObjectPtr global = qedbRenderGlobalId(db.get(), true).openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbXrecord> info = global->openExtensionXrecord(QeString(u"ADSK_XREC_RENDERGLOBALINFO"));
    info->setFromRbChain(QeResBuf::newInt16(70, 5).get());
  }
  // A new taker, since the first one already has infoMultiplierSet true and could hide that
  // nothing was handed over.
  QeGiMentalRayRenderSettingsTraitsTaker again;
  preset->setTraits(&again);
  EXPECT_FALSE(again.record.infoMultiplierSet);
  EXPECT_EQ(again.record.globalInfoValue70, 5);

  // Traits without the interfaces receive nothing.
  QeGiDrawableTraits plain;
  EXPECT_EQ(preset->setTraits(&plain), 0u);

  QeDbObjectPtr env = qedbRenderEnvironmentId(db.get(), true).openObjectOrThrow(QeDb::kForWrite);
  auto* environment = dynamic_cast<QeDbRenderEnvironment*>(env.get());
  ASSERT_NE(environment, nullptr);
  QeGiRenderEnvironmentTraitsTaker fog;
  EXPECT_EQ(environment->setTraits(&fog), 0u);
  EXPECT_FALSE(fog.fogEnabled);
  EXPECT_EQ(fog.fogColor.rawColor(), 0xC2808080u);
  EXPECT_EQ(fog.nearDensity, 0.0);
  EXPECT_EQ(fog.farDensity, 100.0);
  EXPECT_EQ(fog.farDistance, 100.0);
  EXPECT_TRUE(fog.environmentMap() == nullptr);
  // An image switched on with no file still gives a texture.
  environment->environmentImpl()->environmentImageEnabled = true;
  environment->environmentImpl()->fogDistanceNear = 3.0;
  // The same taker is filled a second time, so the changed distance and the image must replace
  // what the first call left.
  environment->setTraits(&fog);
  EXPECT_EQ(fog.nearDistance, 3.0);
  // The cast gives null both for no texture and for one of another kind, so the assertion covers
  // both.
  auto* image = dynamic_cast<const QeGiImageFileTexture*>(fog.environmentMap());
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->sourceFileName().isEmpty());
}

// Runs six cases for each of the three entries, 18 in all. An entry is erased for version 16 even
// with round trip on, and for 21 with it off. With it on, 21 keeps the object in format 0 and
// replaces it in format 1; 23 and 31 keep it, 23 even with round trip off.
TEST(RenderObjects, OlderVersionsEraseOrProxyThePresetsAndTheEnvironment)
{
  enum Outcome { kKept, kErased, kProxy };
  const struct
  {
    int version;
    bool roundTrip;
    int format;
    Outcome outcome;
  } cases[] = {
      {16, true, 1, kErased}, {21, false, 0, kErased}, {21, true, 0, kKept},
      {21, true, 1, kProxy},  {23, false, 1, kKept},   {31, true, 1, kKept},
  };
  using Getter = QeDbObjectId (*)(QeDbDatabase*, bool);
  for (const auto& c : cases)
  {
    for (Getter getter : {Getter(&qedbActiveRenderSettingsId), Getter(&qedbRenderGlobalId),
                          Getter(&qedbRenderEnvironmentId)})
    {
      SCOPED_TRACE(std::to_string(c.version) + " round trip " + std::to_string(c.roundTrip) + " format " +
                   std::to_string(c.format));
      // Each run needs its own drawing, because the save step may erase or replace the entry.
      QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
      const QeDbObjectId id = getter(db.get(), true);
      HostVariablesScope hostVars(db.get());
      hostVars.setSaveRoundTrip(c.roundTrip);
      {
        QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
        // Fetched before the save step, since afterwards the id may lead to an object of another
        // class.
        QeRxClass* cls = object->classDescriptor();
        object->impl()->saveRoundTripData(object.get(), c.format, c.version);
        // Ends the write access before the id is examined and opened again for reading.
        object.release();
        EXPECT_EQ(id.isErased(), c.outcome == kErased);
        // An erased entry is not opened again: openObjectOrThrow would throw on it.
        if (c.outcome == kErased)
          continue;
        QeDbObjectPtr now = id.openObjectOrThrow(QeDb::kForRead);
        // One comparison serves both remaining outcomes: the class must be the same for kKept and
        // different for kProxy. On failure the message names the class found.
        EXPECT_EQ(now->classDescriptor() == cls, c.outcome == kKept) << now->classDescriptor()->className().toUtf8();
      }
    }
  }
}

}  // namespace
