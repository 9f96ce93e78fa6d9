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
#include "database/render/QeDbRenderSettings.h"

namespace
{

template <class C>
QeSmartPtr<C> dwgCopy(const C* source)
{
  QeStaticRxObject<TestDwgFiler> filer;
  source->writeDwgFields(&filer);
  filer.rewind();
  QeSmartPtr<C> copy = C::createObject();
  copy->readDwgFields(&filer);
  return copy;
}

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
  EXPECT_TRUE(sameGroups(groupsOf(dwgCopy(mentalRay.get()).get()), groupsOf(mentalRay.get())));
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
  entry->entryImpl()->startTime.stamp.setDate(5, 17, 2020);
  entry->entryImpl()->startTime.stamp.setTime(9, 30, 0, 250);
  entry->entryImpl()->renderTime = 1.5f;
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
  b->settingsImpl()->classVersion = 5;
  b->mentalRayImpl()->mentalRayVersion = 7;
  EXPECT_TRUE(a->isEqualTo(b.get()));
  b->settingsImpl()->description = QeString(u"slow");
  EXPECT_FALSE(a->isEqualTo(b.get()));
  QeSmartPtr<QeDbMentalRayRenderSettings> c = changedMentalRay();
  c->mentalRayImpl()->contrastGreen = 0.31f;
  EXPECT_FALSE(a->isEqualTo(c.get()));
}

TEST(RenderObjects, DxfRecordsAreReadInTheirOrder)
{
  // The sixth group of the preset under another code stops the read: what
  // came before it is taken, the rest keeps its values.
  TestDxfFiler filer;
  filer.groups = {{100, QeString(u"AcDbRenderSettings")}, {90, std::int64_t(2)}, {1, QeString(u"Draft")},
                  {290, std::int64_t(0)}, {290, std::int64_t(0)}, {291, std::int64_t(0)}, {290, std::int64_t(0)}};
  QeSmartPtr<QeDbRenderSettings> s = QeDbRenderSettings::createObject();
  EXPECT_EQ(s->readDxfFields(&filer), eQeBadDxfSequence);
  EXPECT_EQ(s->settingsImpl()->name, QeString(u"Draft"));
  EXPECT_FALSE(s->settingsImpl()->textureSamplingEnabled);
  EXPECT_TRUE(s->settingsImpl()->backFacesEnabled);

  // A mental-ray record without its marker keeps its values.
  TestDxfFiler bare;
  bare.groups = {{100, QeString(u"AcDbRenderSettings")}, {90, std::int64_t(2)}, {1, QeString(u"A")},
                 {290, std::int64_t(1)}, {290, std::int64_t(1)}, {290, std::int64_t(1)}, {290, std::int64_t(1)},
                 {1, QeString(u"")}, {1, QeString(u"")}, {90, std::int64_t(0)}};
  QeSmartPtr<QeDbMentalRayRenderSettings> m = QeDbMentalRayRenderSettings::createObject();
  EXPECT_EQ(m->readDxfFields(&bare), 0);
  EXPECT_EQ(m->settingsImpl()->name, QeString(u"A"));
  EXPECT_EQ(m->mentalRayImpl()->minSamples, -1);

  // A time stamp broken off keeps its old value.
  TestDxfFiler entry;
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
  for (Getter getter : {Getter(&qedbActiveRenderSettingsId), Getter(&qedbRenderGlobalId),
                        Getter(&qedbRenderEnvironmentId)})
  {
    EXPECT_TRUE(getter(db.get(), false).isNull());
    const QeDbObjectId made = getter(db.get(), true);
    EXPECT_FALSE(made.isNull());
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
  QeResBufPtr chain = QeResBuf::newInt16(71, 6);
  chain->setNext(QeResBuf::newInt16(72, 3).get());
  record->setFromRbChain(chain.get());
  record.release();
  EXPECT_FALSE(mentalRay->settingsInfoMultiplier(multiplier));
  EXPECT_EQ(mentalRay->settingsInfoValue(72), 3);
  EXPECT_EQ(mentalRay->settingsInfoValue(70), 2);
}

}  // namespace
