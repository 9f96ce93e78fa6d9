// The value holders that lights, backgrounds, viewports and render
// environments fill.
#include <gtest/gtest.h>

#include "graphics/gs/QeGsTraits.h"

namespace {

// Checks the holders mostly by writing through one path and reading through another. Light and
// background cases set values through an interface found by dynamic_cast and read the holder's own
// fields; the settings and environment cases check starting values and then send new ones through
// setter and getter. Lights and backgrounds come from a call that takes a kind, or from a creator
// looked up by class name, while the other holders live on the stack. Each test makes its own
// holders, so no state passes between tests. The texture class lets the environment case tell a
// stored copy from its source.
class NamedTexture : public QeGiMaterialTexture {
public:
  // Equality is identity, so a duplicate compares unequal to its source even while both carry the
  // same name.
  bool isEqualTo(const QeGiMaterialTexture* other) const override { return other == this; }
  // Copy-constructs the object with the name it has at that moment. A later rename of the source
  // does not reach the copy, which the environment map check depends on.
  QeRxObjectPtr duplicate() const override {
    return QeRxObjectPtr(static_cast<QeGiMaterialTexture*>(new QeRxObjectImpl<NamedTexture>(*this)), kQeAdoptRef);
  }
  QeString name;
};

TEST(TraitsTest, LightsStartAtTheirValuesAndCheckTheirCone) {
  auto point = qegsNewLightTraits(QeGiLightTraitsImpl::kPoint);
  EXPECT_EQ(point->attenuation.startLimit, 1.0);
  EXPECT_EQ(point->attenuation.endLimit, 10.0);
  EXPECT_EQ(point->intensity, 0.0);
  EXPECT_EQ(point->photometricIntensity, 1500.0);
  EXPECT_EQ(point->color.rawColor(), kQeGsRgbBlack);
  auto spot = qegsNewLightTraits(QeGiLightTraitsImpl::kSpot);
  // Refused because the hotspot is wider than the falloff.
  EXPECT_FALSE(spot->setHotspotAndFalloff(0.5, 0.4));
  // The order is right here (0.2 is below 2.9), so the refusal comes from an upper limit on the
  // falloff.
  EXPECT_FALSE(spot->setHotspotAndFalloff(0.2, 2.9));
  EXPECT_FALSE(spot->setHotspotAndFalloff(-0.1, 0.4));
  // The three refused calls tried falloffs of 0.4, 2.9 and 0.4. Reading 0.0 shows that a refused
  // pair stores nothing, not even its valid half.
  EXPECT_EQ(spot->falloff(), 0.0);
  EXPECT_TRUE(spot->setHotspotAndFalloff(0.2, 0.4));
  EXPECT_EQ(spot->hotspot(), 0.2);
  EXPECT_EQ(spot->falloff(), 0.4);
  // The extended form keeps every shadow value, the first form four.
  QeGiLightShadowRecord shadows;
  shadows.castsShadows = false;
  shadows.shadowType = 2;
  shadows.mapSize = 1024;
  shadows.mapSoftness = 3;
  shadows.samples = 64;
  shadows.shapeVisible = true;
  shadows.length = 2.5;
  spot->setShadowParametersEx(shadows);
  EXPECT_EQ(spot->shadowParametersEx(), shadows);
  auto distant = qegsNewLightTraits(QeGiLightTraitsImpl::kDistant);
  // The same record goes in through the first form: map size 1024 and softness 3 arrive, but
  // samples reads 16 instead of 64, the visible shape stays off and length reads 0.0 instead of
  // 2.5.
  distant->setShadowParameters(shadows);
  const QeGiLightShadowRecord basic = distant->shadowParameters();
  EXPECT_EQ(basic.mapSize, 1024);
  EXPECT_EQ(basic.mapSoftness, 3);
  EXPECT_EQ(basic.samples, 16);
  EXPECT_FALSE(basic.shapeVisible);
  EXPECT_EQ(distant->shadowParametersEx().length, 0.0);
}

// Each registered holder class answers the interface of its own kind and
// version, so a drawable of any origin fills it through that interface.
TEST(TraitsTest, EachHolderClassIsFilledThroughItsOwnInterface) {
  // Each flag states whether the cast to that interface must succeed, so a false flag is tested as
  // strictly as a true one. A second-version class also answers the first version, and the web
  // class answers both point interfaces besides its own.
  struct Case {
    const char16_t* name;
    int kind;
    bool point, point2, web, spot, spot2, distant, distant2;
  } cases[] = {
      {u"QeGiPointLightTraitsImpl", QeGiLightTraitsImpl::kPoint, true, false, false, false, false, false, false},
      {u"QeGiPointLightTraits2Impl", QeGiLightTraitsImpl::kPoint, true, true, false, false, false, false, false},
      {u"QeGiWebLightTraitsImpl", QeGiLightTraitsImpl::kWeb, true, true, true, false, false, false, false},
      {u"QeGiSpotLightTraitsImpl", QeGiLightTraitsImpl::kSpot, false, false, false, true, false, false, false},
      {u"QeGiSpotLightTraits2Impl", QeGiLightTraitsImpl::kSpot, false, false, false, true, true, false, false},
      {u"QeGiDistantLightTraitsImpl", QeGiLightTraitsImpl::kDistant, false, false, false, false, false, true, false},
      {u"QeGiDistantLightTraits2Impl", QeGiLightTraitsImpl::kDistant, false, false, false, false, false, true, true},
  };
  QeGiLightShadowRecord shadows;
  shadows.mapSize = 1024;
  shadows.samples = 64;
  shadows.length = 2.5;
  for (const Case& c : cases) {
    // This pointer keeps the object alive for one turn of the loop; the holder, traits and
    // interface pointers below all point into it and must not outlive it.
    QeRxObjectPtr made = qegsTraitsCreator(c.name)();
    auto* holder = dynamic_cast<QeGiLightTraitsImpl*>(made.get());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->kind(), c.kind);
    QeGiLightTraits& traits = holder->traits();
    // Starting from the common drawable base leaves each cast below to be decided at run time by
    // the object's real class.
    QeGiDrawableTraits* drawable = &traits;
    EXPECT_EQ(dynamic_cast<QeGiPointLightTraits*>(drawable) != nullptr, c.point);
    EXPECT_EQ(dynamic_cast<QeGiPointLightTraits2*>(drawable) != nullptr, c.point2);
    EXPECT_EQ(dynamic_cast<QeGiWebLightTraits*>(drawable) != nullptr, c.web);
    EXPECT_EQ(dynamic_cast<QeGiSpotLightTraits*>(drawable) != nullptr, c.spot);
    EXPECT_EQ(dynamic_cast<QeGiSpotLightTraits2*>(drawable) != nullptr, c.spot2);
    EXPECT_EQ(dynamic_cast<QeGiDistantLightTraits*>(drawable) != nullptr, c.distant);
    EXPECT_EQ(dynamic_cast<QeGiDistantLightTraits2*>(drawable) != nullptr, c.distant2);
    // What the interface sets is what the holder keeps and answers.
    traits.setOn(true);
    traits.setIntensity(0.75);
    traits.setLightColor(QeEntityColor(0xC2102030u));
    traits.setShadowParameters(shadows);
    EXPECT_TRUE(holder->on && traits.isOn());
    EXPECT_EQ(traits.intensity(), 0.75);
    EXPECT_EQ(holder->color.rawColor(), 0xC2102030u);
    // The first form keeps four shadow values, the second every one.
    EXPECT_EQ(traits.shadowParameters().mapSize, 1024);
    // Read through the extended getter, samples shows 16 although the record passed in held 64.
    EXPECT_EQ(holder->shadowParametersEx().samples, 16);
    if (auto* point = dynamic_cast<QeGiPointLightTraits*>(drawable)) {
      EXPECT_EQ(point->lightAttenuation().startLimit, 1.0);
      EXPECT_EQ(point->lightAttenuation().endLimit, 10.0);
      point->setPosition(QeGePoint3d(1, 2, 3));
      EXPECT_EQ(holder->position, QeGePoint3d(1, 2, 3));
    }
    // Web lights enter this branch as well as the second point form, since both answer this
    // interface.
    if (auto* second = dynamic_cast<QeGiPointLightTraits2*>(drawable)) {
      EXPECT_EQ(second->physicalIntensity(), 1500.0);
      // Replaces what the first form stored above, so 64 samples and the length of 2.5 now get
      // through and the whole record compares equal.
      second->setShadowParametersEx(shadows);
      EXPECT_EQ(second->shadowParametersEx(), shadows);
      second->setHasTarget(true);
      EXPECT_TRUE(holder->hasTarget);
    }
    // Both spot versions are held to the cone rules here through the interface, where the previous
    // test called the holder directly.
    if (auto* spot = dynamic_cast<QeGiSpotLightTraits*>(drawable)) {
      EXPECT_FALSE(spot->setHotspotAndFalloff(0.5, 0.4));
      EXPECT_FALSE(spot->setHotspotAndFalloff(0.2, 2.9));
      EXPECT_TRUE(spot->setHotspotAndFalloff(0.2, 0.4));
      EXPECT_EQ(spot->falloff(), 0.4);
      spot->setTargetLocation(QeGePoint3d(4, 5, 6));
      EXPECT_EQ(holder->target, QeGePoint3d(4, 5, 6));
    }
    if (auto* distant = dynamic_cast<QeGiDistantLightTraits*>(drawable)) {
      distant->setLightDirection(QeGeVector3d(0, 0, -1));
      distant->setIsSunlight(true);
      EXPECT_EQ(holder->direction, QeGeVector3d(0, 0, -1));
      EXPECT_TRUE(holder->distantFlag);
    }
    if (auto* web = dynamic_cast<QeGiWebLightTraits*>(drawable)) {
      web->setWebFile(QeString(u"lamp.ies"));
      web->setWebSymmetry(2);
      EXPECT_EQ(holder->webFileName, QeString(u"lamp.ies"));
      EXPECT_EQ(web->webSymmetry(), 2);
    }
  }
  // Backgrounds: each class its one interface.
  auto solid = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kSolid);
  // Casting the address gives null on a mismatch, where casting the reference would throw; the
  // gradient check below needs that null.
  auto* solidTraits = dynamic_cast<QeGiSolidBackgroundTraits*>(&solid->traits());
  ASSERT_NE(solidTraits, nullptr);
  EXPECT_EQ(dynamic_cast<QeGiGradientBackgroundTraits*>(&solid->traits()), nullptr);
  solidTraits->setColorSolid(QeEntityColor(0xC2405060u));
  // The background kinds share one holder type that keeps colours, flags and numbers in arrays.
  // The indexes used here (colour 0 for solid, flag 2 for tiling, value 3 for the Y scale, colour
  // 5 for the far ground plane) tie each setter to its slot, so reordering an array breaks these
  // checks.
  EXPECT_EQ(solid->colors[0].rawColor(), 0xC2405060u);
  auto image = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kImage);
  auto* imageTraits = dynamic_cast<QeGiImageBackgroundTraits*>(&image->traits());
  ASSERT_NE(imageTraits, nullptr);
  imageTraits->setUseTiling(true);
  imageTraits->setYScale(2.0);
  EXPECT_TRUE(image->imageFlags[2]);
  EXPECT_EQ(image->values[3], 2.0);
  auto ground = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kGroundPlane);
  auto* groundTraits = dynamic_cast<QeGiGroundPlaneBackgroundTraits*>(&ground->traits());
  ASSERT_NE(groundTraits, nullptr);
  groundTraits->setColorGroundPlaneFar(QeEntityColor(0xC2010203u));
  EXPECT_EQ(ground->colors[5].rawColor(), 0xC2010203u);
  auto sky = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kSky);
  auto* skyTraits = dynamic_cast<QeGiSkyBackgroundTraits*>(&sky->traits());
  ASSERT_NE(skyTraits, nullptr);
  QeGiSkyRecord record;
  record.haze = 0.5;
  skyTraits->setSkyParameters(record);
  EXPECT_EQ(sky->sky, record);
}

// Covers the values a new holder starts with, then the ownership of the environment map.
TEST(TraitsTest, BackgroundsViewportAndEnvironment) {
  auto sky = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kSky);
  // Every sky value is defined: two fresh records compare equal.
  EXPECT_EQ(sky->sky, QeGiSkyRecord());
  EXPECT_EQ(sky->sky.groundColor, kQeGsRgbBlack);
  // Ties kSky to the number 11, so renumbering the kinds fails here.
  EXPECT_EQ(sky->kind(), 11);
  auto gradient = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kGradient);
  EXPECT_EQ(gradient->colors[2].rawColor(), kQeGsRgbBlack);
  QeStaticRxObject<QeGiViewportTraitsImpl> viewport;
  EXPECT_EQ(viewport.brightness, 50.0);
  EXPECT_EQ(viewport.contrast, 50.0);
  EXPECT_EQ(viewport.toneOperatorParameters.mode(), 2u);

  QeStaticRxObject<QeGiRenderEnvironmentTraitsImpl> environment;
  EXPECT_EQ(environment.fogColor.rawColor(), 0xC2808080u);
  EXPECT_EQ(environment.farDistance, 100.0);
  QeStaticRxObject<NamedTexture> texture;
  texture.name = u"a.png";
  // The environment stores a duplicate, not the caller's pointer, so the texture on the stack can
  // change or go away afterwards.
  environment.setEnvironmentMap(&texture);
  ASSERT_NE(environment.environmentMap(), nullptr);
  EXPECT_NE(environment.environmentMap(), &texture);
  // Renaming the source after the call is what proves the copy: the stored map must still say
  // a.png.
  texture.name = u"b.png";
  EXPECT_EQ(static_cast<const NamedTexture*>(environment.environmentMap())->name, QeString(u"a.png"));
  // Null is a valid argument and removes the stored map.
  environment.setEnvironmentMap(nullptr);
  EXPECT_EQ(environment.environmentMap(), nullptr);
}

}  // namespace

// Every value of the render settings and the render environment reads back
// as set, or as a new holder has it; the 32-bit values keep what a 16-bit
// one could not.
TEST(TraitsTest, RenderSettingsAndEnvironmentReadBackTheirValues) {
  QeRxObjectImpl<QeGiMentalRayRenderSettingsTraitsImpl> settings;
  // Both start at 0, so the -1 read for min can only have come from the call.
  std::int32_t min = 0, max = 0;
  settings.samples(min, max);
  EXPECT_EQ(min, -1);
  EXPECT_EQ(max, 0);
  EXPECT_EQ(settings.giSampleCount(), 500);
  EXPECT_EQ(settings.photonsPerLight(), 10000);
  EXPECT_EQ(settings.memoryLimit(), 1048);
  EXPECT_TRUE(settings.miFileName().isEmpty());
  EXPECT_EQ(settings.reservedValue(), 0);
  EXPECT_EQ(settings.settingsInfoValue70(), 2);
  EXPECT_EQ(settings.settingsInfoMultiplier(), 1.0);
  EXPECT_TRUE(settings.materialsEnabled());
  EXPECT_EQ(settings.scaleToMetres(), 1.0);
  settings.setReservedValue(7);
  // Values chosen to be damaged by 16-bit storage: 70000 would come back as 4464, -70000 as -4464,
  // and 65536 as 0.
  settings.setSettingsInfoValue70(70000);
  settings.setSettingsInfoValue72(-70000);
  settings.setGlobalInfoValue70(65536);
  settings.setDiagnosticGrid(3, 2.5f);
  settings.setFGRadiusState(true, false, true);
  settings.setMIFileName(QeString(u"out.mi"));
  EXPECT_EQ(settings.reservedValue(), 7);
  EXPECT_EQ(settings.settingsInfoValue70(), 70000);
  EXPECT_EQ(settings.settingsInfoValue72(), -70000);
  EXPECT_EQ(settings.globalInfoValue70(), 65536);
  // The outputs start at values other than the expected 3 and 2.5, so a getter that wrote nothing
  // would fail. 2.5 is exact in a float, which allows the plain equality check.
  std::int32_t mode = 0;
  float size = 0.0f;
  settings.diagnosticGrid(mode, size);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(size, 2.5f);
  // Each flag starts as the opposite of what was set (true, false, true), so all three must be
  // written by the getter.
  bool a = false, b = true, c = false;
  settings.fgRadiusState(a, b, c);
  EXPECT_TRUE(a && !b && c);
  EXPECT_EQ(settings.miFileName(), QeString(u"out.mi"));

  QeRxObjectImpl<QeGiRenderSettingsTraitsImpl> basic;
  EXPECT_TRUE(basic.shadowsEnabled());
  EXPECT_FALSE(basic.extraFlag());
  // 0.001 has no exact binary form, so the exact comparison also shows that the scale is kept as a
  // double; a pass through float would change it.
  basic.setScaleToMetres(0.001);
  EXPECT_EQ(basic.scaleToMetres(), 0.001);

  QeRxObjectImpl<QeGiRenderEnvironmentTraitsImpl> environment;
  EXPECT_FALSE(environment.isFogEnabled());
  EXPECT_EQ(environment.fogColorValue().rawColor(), 0xC2808080u);
  EXPECT_EQ(environment.farDistanceValue(), 100.0);
  // Fog itself was never switched on; the density and the background flag are stored and read back
  // regardless of that.
  environment.setNearDensity(12.5);
  environment.setFogBackgroundEnabled(true);
  EXPECT_EQ(environment.nearDensityValue(), 12.5);
  EXPECT_TRUE(environment.isFogBackgroundEnabled());
  EXPECT_EQ(environment.environmentMap(), nullptr);
}
