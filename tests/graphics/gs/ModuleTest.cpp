// The graphics-system module: every class registered by a start is gone
// after the stop, twice over; a start that fails part way leaves none of
// its classes behind; a device of views runs the module while it exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/gs/QeGsMaterialCache.h"
#include "graphics/gs/QeGsExtAccum.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsCullingVolume.h"
#include "graphics/gs/QeGsDisplayContext.h"
#include "graphics/gs/QeGsModule.h"
#include "graphics/gs/QeGsTraits.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "kernel/QeError.h"
#include "tests/graphics/gs/gs_support.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"

namespace {

// Registrations are filed in a class dictionary of the test's own.
class ModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_dictionary = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
    SetRootClassDictionary(m_dictionary.get());
  }
  void TearDown() override { SetRootClassDictionary(nullptr); }
  std::vector<std::string> registered() const {
    std::vector<std::string> names;
    for (int i = 0; i < qegsModuleClassCount(); ++i) {
      const QeString name(qegsModuleClassName(i));
      if (FindRxClass(name.c_str())) names.push_back(name.toUtf8());
    }
    // The culling volumes have three names.
    if (FindRxClass(u"QeGsFrustumCullingVolume")) names.push_back("QeGsFrustumCullingVolume");
    return names;
  }
  QeRxDictionaryPtr m_dictionary;
};

TEST_F(ModuleTest, StartsAndStopsTwiceLeavingNothingRegistered) {
  // The gi traits interfaces and the cache are the run-time's; they stand
  // in here.
  std::vector<QeRxClass*> faces;
  for (const char16_t* face : {u"QeGiSpotLightTraits2", u"QeGiSkyBackgroundTraits", u"QeGiViewportTraits",
                               u"QeGiMentalRayRenderSettingsTraits", u"QeGsCache"})
    faces.push_back(RegisterRxClass(face, QeRxObject::desc(), nullptr));
  for (int round = 0; round < 2; ++round) {
    const long starts = qegsModuleStarts();
    EXPECT_EQ(qegsObtainModule(), 1);
    EXPECT_EQ(qegsModuleStarts(), starts + 1);
    ASSERT_NE(qegsCurrentModule(), nullptr);
    EXPECT_EQ(registered().size(), static_cast<std::size_t>(qegsModuleClassCount()) + 1);
    // Volumes are made by their classes while the module runs.
    EXPECT_FALSE(qegsCreateCullingVolumeFrustum().isNull());
    // Properties, backgrounds and traits holders stand under their
    // interfaces; nodes under the classes they specialise.
    const struct {
      const char16_t* name;
      const char16_t* parent;
    } parents[] = {{u"QeGsViewportProperties", u"QeGsProperties"},
                   {u"QeGsRenderSettingsProperties", u"QeGsProperties"},
                   {u"QeGsSolidBackgroundImpl", u"QeGsBackground"},
                   {u"QeGsSkyBackgroundImpl", u"QeGsBackground"},
                   {u"QeGsProperties", u"QeRxObject"},
                   {u"QeGiSpotLightTraits2Impl", u"QeGiSpotLightTraits2"},
                   {u"QeGiSkyBackgroundTraitsImpl", u"QeGiSkyBackgroundTraits"},
                   {u"QeGiViewportTraitsImpl", u"QeGiViewportTraits"},
                   {u"QeGiMentalRayRenderSettingsTraitsImpl", u"QeGiMentalRayRenderSettingsTraits"},
                   // The node classes' own tree, under the run-time's cache class.
                   {u"QeGsNode", u"QeGsCache"},
                   {u"QeGsEntityNode", u"QeGsNode"},
                   {u"QeGsMInsertBlockNode", u"QeGsBlockReferenceNode"},
                   {u"QeGsLightNode", u"QeGsEntityNode"},
                   {u"QeGsMaterialNode", u"QeGsNode"},
                   {u"QeGsMaterialCache", u"QeRxObject"},
                   {u"QeGsExtAccum", u"QeGiExtAccum"}};
    for (const auto& [name, parent] : parents) {
      QeRxClass* cls = FindRxClass(name);
      ASSERT_NE(cls, nullptr);
      ASSERT_NE(cls->parentClass(), nullptr);
      EXPECT_EQ(cls->parentClass()->className(), QeString(parent)) << QeString(name).toUtf8();
    }
    // The material cache and the extents node are made by their classes,
    // each held once by the answer; the cache is empty.
    {
      QeRxObjectPtr cache = FindRxClass(u"QeGsMaterialCache")->newInstance();
      auto* made = dynamic_cast<QeGsMaterialCache*>(cache.get());
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(cache->referenceCount(), 1);
      EXPECT_EQ(made->count(), 0);
      EXPECT_EQ(made->last(), nullptr);
      QeRxObjectPtr accum = FindRxClass(u"QeGsExtAccum")->newInstance();
      auto* node = dynamic_cast<QeGsExtAccum*>(accum.get());
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(accum->referenceCount(), 1);
      EXPECT_EQ(node->maxLineweightUsed(), 0);
      // It answers as its class and as a calculator of the conveyor.
      EXPECT_EQ(accum->classDescriptor(), FindRxClass(u"QeGsExtAccum"));
      EXPECT_TRUE(accum->classDescriptor()->inheritsFrom(QeGiExtAccum::desc()));
      EXPECT_EQ(QeGiExtAccum::cast(accum.get()).get(), static_cast<QeGiExtAccum*>(node));
      // Its inner calculator is made through the class QeGiExtAccum.
      QeRxClass* calculator = QeGiExtAccum::desc();
      const QeRxPseudoConstructor own = calculator->constructorFunction();
      static int calculatorsMade = 0;
      calculatorsMade = 0;
      calculator->setConstructorFunction(+[]() -> QeRxObjectPtr {
        ++calculatorsMade;
        return QeRxObjectPtr(static_cast<QeGiExtAccum*>(new QeRxObjectImpl<QeGiExtAccumImpl>()), kQeAdoptRef);
      });
      QeRxObjectPtr second = FindRxClass(u"QeGsExtAccum")->newInstance();
      calculator->setConstructorFunction(own);
      EXPECT_EQ(calculatorsMade, 1);
    }
    EXPECT_EQ(qegsReleaseModule(), 0);
    EXPECT_EQ(qegsCurrentModule(), nullptr);
    EXPECT_TRUE(registered().empty()) << round;
  }
  EXPECT_EQ(raisedCode([] { qegsReleaseModule(); }), 254);
  for (QeRxClass* face : faces) UnregisterRxClass(face);
}

// A light or background filling the holder the graphics system makes for
// its kind.
class SpotDrawable : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    if (auto* light = dynamic_cast<QeGiSpotLightTraits*>(traits)) light->setHotspotAndFalloff(0.2, 0.4);
    if (auto* background = dynamic_cast<QeGiSolidBackgroundTraits*>(traits))
      background->setColorSolid(QeEntityColor(0xC2102030u));
    return 0;
  }
};

TEST_F(ModuleTest, TheRunningModuleMakesTheHoldersLightsAndBackgroundsFill) {
  SpotDrawable drawable;
  // Without the module no class makes them.
  EXPECT_EQ(raisedCode([&] { qegsLightTraitsOf(drawable, qegsLightTraitsClassName(3)); }), 254);
  ASSERT_EQ(qegsObtainModule(), 1);
  QeSmartPtr<QeGiLightTraitsImpl> spot = qegsLightTraitsOf(drawable, qegsLightTraitsClassName(3));
  EXPECT_EQ(spot->kind(), QeGiLightTraitsImpl::kSpot);
  EXPECT_EQ(spot->falloff(), 0.4);
  struct Case {
    std::int32_t type;
    QeGiLightTraitsImpl::Kind kind;
  };
  for (const Case& c : {Case{1, QeGiLightTraitsImpl::kDistant}, Case{2, QeGiLightTraitsImpl::kPoint},
                        Case{10, QeGiLightTraitsImpl::kWeb}})
    EXPECT_EQ(qegsLightTraitsOf(drawable, qegsLightTraitsClassName(c.type))->kind(), c.kind) << c.type;
  for (std::int32_t kind : {5, 6, 7, 8, 11}) {
    QeSmartPtr<QeGiBackgroundTraitsImpl> background =
        qegsBackgroundTraitsOf(drawable, qegsBackgroundTraitsClassName(kind));
    EXPECT_EQ(background->kind(), kind);
    // Only the solid background's interface takes the drawable's colour.
    EXPECT_EQ(background->colors[0].rawColor(), kind == 5 ? 0xC2102030u : kQeGsRgbBlack) << kind;
  }
  EXPECT_EQ(qegsLightTraitsClassName(4), nullptr);
  EXPECT_EQ(qegsBackgroundTraitsClassName(9), nullptr);
  // A holder of another kind is refused; so is an unknown name.
  EXPECT_EQ(raisedCode([&] { qegsLightTraitsOf(drawable, u"QeGiSkyBackgroundTraitsImpl"); }), 63);
  EXPECT_EQ(raisedCode([&] { qegsLightTraitsOf(drawable, nullptr); }), 254);
  EXPECT_NE(dynamic_cast<QeGiViewportTraitsImpl*>(FindRxClass(u"QeGiViewportTraitsImpl")->newInstance().get()),
            nullptr);
  EXPECT_EQ(qegsReleaseModule(), 0);
}

TEST_F(ModuleTest, AFailedStartLeavesNoneOfItsClasses) {
  // The twentieth registration finds its name taken.
  ASSERT_EQ(std::u16string(qegsModuleClassName(19)), u"QeGiSpotLightTraitsImpl");
  QeRxClass* taken = RegisterRxClass(u"QeGiSpotLightTraitsImpl", QeRxObject::desc(), nullptr);
  EXPECT_EQ(raisedCode([] { qegsObtainModule(); }), 312);
  EXPECT_EQ(qegsCurrentModule(), nullptr);
  EXPECT_EQ(registered(), (std::vector<std::string>{"QeGiSpotLightTraitsImpl"}));
  UnregisterRxClass(taken);
  // Nothing left over stops the next start.
  EXPECT_EQ(qegsObtainModule(), 1);
  EXPECT_EQ(qegsReleaseModule(), 0);
  EXPECT_TRUE(registered().empty());
}

TEST_F(ModuleTest, ADeviceOfViewsRunsTheModuleWhileItExists) {
  {
    QeGsVectorizeDevice device;
    EXPECT_NE(qegsCurrentModule(), nullptr);
    {
      QeGsVectorizeDevice second;
      EXPECT_EQ(qegsCurrentModule()->referenceCount(), 2);
    }
    EXPECT_EQ(qegsCurrentModule()->referenceCount(), 1);
  }
  EXPECT_EQ(qegsCurrentModule(), nullptr);
}

// A device of another kind than the graphics system's own.
class OtherDevice : public QeGsDevice {
public:
  QeGsView* createView() override { return nullptr; }
  void add(QeGsView*) override {}
  bool erase(QeGsView*) override { return false; }
  int numViews() const override { return 0; }
  QeGsView* viewAt(int) const override { return nullptr; }
  void update() override {}
};

TEST_F(ModuleTest, TheRunningModuleServesNestedMetafilesAndTransientManagers) {
  EXPECT_EQ(qegsTransientManagerPE(), nullptr);
  ASSERT_EQ(qegsObtainModule(), 1);
  // Nested metafiles are made by their class.
  QeRxClass* nested = FindRxClass(u"QeGsNestedMetafile");
  ASSERT_NE(nested, nullptr);
  QeRxObjectPtr made = nested->newInstance();
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(made->classDescriptor(), QeGsNestedMetafile::desc());
  EXPECT_EQ(made->referenceCount(), 1);
  // No thread pool is carried: the module runs without one.
  EXPECT_EQ(qegsThreadPoolService(), nullptr);
  // The device class holds the transient-manager protocol.
  const QeGiTransientManagerPE* protocol = qegsTransientManagerPE();
  ASSERT_NE(protocol, nullptr);
  QeGsRecordingDevice device;
  OtherDevice other;
  EXPECT_TRUE(protocol->transientManager(&device).isNull());
  QeRxObjectPtr manager = QeRxObjectImpl<QeGsNestedMetafile>::createObject();
  protocol->setTransientManager(&device, manager.get());
  protocol->setTransientManager(&other, manager.get());
  EXPECT_EQ(protocol->transientManager(&device).get(), manager.get());
  EXPECT_TRUE(protocol->transientManager(&other).isNull());
  protocol->setTransientManager(&device, nullptr);
  EXPECT_EQ(qegsReleaseModule(), 0);
  // Gone with the module.
  EXPECT_EQ(qegsTransientManagerPE(), nullptr);
  EXPECT_EQ(FindRxClass(u"QeGiTransientManagerPE"), nullptr);
  EXPECT_EQ(QeGsNestedMetafile::desc(), nullptr);
}

}  // namespace
