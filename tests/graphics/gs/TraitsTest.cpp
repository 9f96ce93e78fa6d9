// The value holders that lights, backgrounds, viewports and render
// environments fill.
#include <gtest/gtest.h>

#include "graphics/gs/QeGsTraits.h"

namespace {

class NamedTexture : public QeGiMaterialTexture {
public:
  bool isEqualTo(const QeGiMaterialTexture* other) const override { return other == this; }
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
  EXPECT_FALSE(spot->setHotspotAndFalloff(0.5, 0.4));
  EXPECT_FALSE(spot->setHotspotAndFalloff(0.2, 2.9));
  EXPECT_FALSE(spot->setHotspotAndFalloff(-0.1, 0.4));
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
  distant->setShadowParameters(shadows);
  const QeGiLightShadowRecord basic = distant->shadowParameters();
  EXPECT_EQ(basic.mapSize, 1024);
  EXPECT_EQ(basic.mapSoftness, 3);
  EXPECT_EQ(basic.samples, 16);
  EXPECT_FALSE(basic.shapeVisible);
  EXPECT_EQ(distant->shadowParametersEx().length, 0.0);
}

TEST(TraitsTest, BackgroundsViewportAndEnvironment) {
  auto sky = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kSky);
  // Every sky value is defined: two fresh records compare equal.
  EXPECT_EQ(sky->sky, QeGiSkyRecord());
  EXPECT_EQ(sky->sky.groundColor, kQeGsRgbBlack);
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
  environment.setEnvironmentMap(&texture);
  ASSERT_NE(environment.environmentMap(), nullptr);
  EXPECT_NE(environment.environmentMap(), &texture);
  texture.name = u"b.png";
  EXPECT_EQ(static_cast<const NamedTexture*>(environment.environmentMap())->name, QeString(u"a.png"));
  environment.setEnvironmentMap(nullptr);
  EXPECT_EQ(environment.environmentMap(), nullptr);
}

}  // namespace
