#include "graphics/gs/QeGsTraits.h"

#include <numbers>
#include <string_view>

#include "graphics/gi/QeGiDrawable.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

void QeGiLightShadowRecord::assignBasic(const QeGiLightShadowRecord& other) {
  castsShadows = other.castsShadows;
  shadowType = other.shadowType;
  mapSize = other.mapSize;
  mapSoftness = other.mapSoftness;
}

QeGiLightShadowRecord QeGiLightTraitsImpl::shadowParameters() const {
  QeGiLightShadowRecord basic;
  basic.assignBasic(m_shadows);
  return basic;
}

bool QeGiLightTraitsImpl::setHotspotAndFalloff(double hotspot, double falloff) {
  const double degrees = 180.0 / std::numbers::pi;
  if (!(hotspot <= falloff) || hotspot < 0.0 || falloff < 0.0 || hotspot * degrees > 160.0 ||
      falloff * degrees > 160.0)
    return false;
  m_hotspot = hotspot;
  m_falloff = falloff;
  return true;
}

void QeGiRenderEnvironmentTraitsImpl::setEnvironmentMap(const QeGiMaterialTexture* texture) {
  m_texture = nullptr;
  if (!texture) return;
  QeRxObjectPtr copy = texture->duplicate();
  if (auto* kept = dynamic_cast<QeGiMaterialTexture*>(copy.get())) m_texture = kept;
}

QeSmartPtr<QeGiLightTraitsImpl> qegsNewLightTraits(QeGiLightTraitsImpl::Kind kind) {
  return QeSmartPtr<QeGiLightTraitsImpl>(new QeRxObjectImpl<QeGiLightTraitsImpl>(kind), kQeAdoptRef);
}

QeSmartPtr<QeGiBackgroundTraitsImpl> qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::Kind kind) {
  return QeSmartPtr<QeGiBackgroundTraitsImpl>(new QeRxObjectImpl<QeGiBackgroundTraitsImpl>(kind), kQeAdoptRef);
}

namespace {

template <QeGiLightTraitsImpl::Kind K>
QeRxObjectPtr newLight() {
  return QeRxObjectPtr(qegsNewLightTraits(K).get());
}
template <QeGiBackgroundTraitsImpl::Kind K>
QeRxObjectPtr newBackground() {
  return QeRxObjectPtr(qegsNewBackgroundTraits(K).get());
}
template <class T>
QeRxObjectPtr newHolder() {
  return QeRxObjectPtr(static_cast<QeRxObject*>(new QeRxObjectImpl<T>()), kQeAdoptRef);
}

struct Creator {
  const char16_t* name;
  QeRxObjectPtr (*make)();
};
constexpr Creator kCreators[] = {
    {u"QeGiPointLightTraitsImpl", &newLight<QeGiLightTraitsImpl::kPoint>},
    {u"QeGiSpotLightTraitsImpl", &newLight<QeGiLightTraitsImpl::kSpot>},
    {u"QeGiDistantLightTraitsImpl", &newLight<QeGiLightTraitsImpl::kDistant>},
    {u"QeGiPointLightTraits2Impl", &newLight<QeGiLightTraitsImpl::kPoint>},
    {u"QeGiSpotLightTraits2Impl", &newLight<QeGiLightTraitsImpl::kSpot>},
    {u"QeGiDistantLightTraits2Impl", &newLight<QeGiLightTraitsImpl::kDistant>},
    {u"QeGiWebLightTraitsImpl", &newLight<QeGiLightTraitsImpl::kWeb>},
    {u"QeGiSolidBackgroundTraitsImpl", &newBackground<QeGiBackgroundTraitsImpl::kSolid>},
    {u"QeGiGradientBackgroundTraitsImpl", &newBackground<QeGiBackgroundTraitsImpl::kGradient>},
    {u"QeGiImageBackgroundTraitsImpl", &newBackground<QeGiBackgroundTraitsImpl::kImage>},
    {u"QeGiGroundPlaneBackgroundTraitsImpl", &newBackground<QeGiBackgroundTraitsImpl::kGroundPlane>},
    {u"QeGiSkyBackgroundTraitsImpl", &newBackground<QeGiBackgroundTraitsImpl::kSky>},
    {u"QeGiViewportTraitsImpl", &newHolder<QeGiViewportTraitsImpl>},
    {u"QeGiVisualStyleTraitsImpl", &newHolder<QeGiVisualStyleTraitsImpl>},
};

template <class Holder, class Wrapper>
QeSmartPtr<Holder> holderOf(const QeGiDrawable& drawable, const char16_t* className) {
  QeRxClass* cls = className ? FindRxClass(className) : nullptr;
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  QeSmartPtr<Holder> holder(dynamic_cast<Holder*>(made.get()));
  if (!holder) throw QeError(eQeNotThatKindOfClass);
  Wrapper traits(*holder);
  drawable.setTraits(&traits);
  return holder;
}

}  // namespace

QeRxObjectPtr (*qegsTraitsCreator(const char16_t* className))() {
  if (!className) return nullptr;
  for (const Creator& creator : kCreators)
    if (std::u16string_view(creator.name) == className) return creator.make;
  return nullptr;
}

const char16_t* qegsLightTraitsClassName(std::int32_t lightType) {
  switch (lightType) {
    case QeGiLightTraitsImpl::kDistant: return u"QeGiDistantLightTraits2Impl";
    case QeGiLightTraitsImpl::kPoint: return u"QeGiPointLightTraits2Impl";
    case QeGiLightTraitsImpl::kSpot: return u"QeGiSpotLightTraits2Impl";
    case QeGiLightTraitsImpl::kWeb: return u"QeGiWebLightTraitsImpl";
    default: return nullptr;
  }
}

const char16_t* qegsBackgroundTraitsClassName(std::int32_t backgroundKind) {
  switch (backgroundKind) {
    case QeGiBackgroundTraitsImpl::kSolid: return u"QeGiSolidBackgroundTraitsImpl";
    case QeGiBackgroundTraitsImpl::kGradient: return u"QeGiGradientBackgroundTraitsImpl";
    case QeGiBackgroundTraitsImpl::kImage: return u"QeGiImageBackgroundTraitsImpl";
    case QeGiBackgroundTraitsImpl::kGroundPlane: return u"QeGiGroundPlaneBackgroundTraitsImpl";
    case QeGiBackgroundTraitsImpl::kSky: return u"QeGiSkyBackgroundTraitsImpl";
    default: return nullptr;
  }
}

QeSmartPtr<QeGiLightTraitsImpl> qegsLightTraitsOf(const QeGiDrawable& drawable, const char16_t* className) {
  return holderOf<QeGiLightTraitsImpl, QeGsLightDrawableTraits>(drawable, className);
}

QeSmartPtr<QeGiBackgroundTraitsImpl> qegsBackgroundTraitsOf(const QeGiDrawable& drawable,
                                                            const char16_t* className) {
  return holderOf<QeGiBackgroundTraitsImpl, QeGsBackgroundDrawableTraits>(drawable, className);
}
