#include "graphics/gs/QeGsTraits.h"

#include <numbers>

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
