#include "database/core/QeDbDrawable.h"

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbObjectModel.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeGiDrawableOverrule, QeRxOverrule, u"QeGiDrawableOverrule", QE_RX_NO_CONS)

namespace {
bool g_drawableClassAdopted = false;
}

void qedbDrawableOverruleInitClass() {
  if (QeRxClass* own = qedbClassByName(QeString(u"QeGiDrawableOverrule"))) {
    g_pDesc_QeGiDrawableOverrule = own;
    g_drawableClassAdopted = true;
  } else {
    QeGiDrawableOverrule::rxInit();
  }
}

void qedbDrawableOverruleUninitClass() {
  if (g_drawableClassAdopted) {
    g_pDesc_QeGiDrawableOverrule = nullptr;
    g_drawableClassAdopted = false;
  } else {
    QeGiDrawableOverrule::rxUninit();
  }
}

std::uint32_t QeGiDrawableOverrule::setTraits(const QeGiDrawable* drawable, QeGiDrawableTraits* traits) {
  return m_next ? m_next->setTraits(drawable, traits) : drawable->setTraitsImpl(traits);
}
bool QeGiDrawableOverrule::drawWorld(const QeGiDrawable* drawable, QeGiWorldDraw* worldDraw) {
  return m_next ? m_next->drawWorld(drawable, worldDraw) : drawable->drawWorldImpl(worldDraw);
}
void QeGiDrawableOverrule::drawViewport(const QeGiDrawable* drawable, QeGiViewportDraw* viewportDraw) {
  if (m_next)
    m_next->drawViewport(drawable, viewportDraw);
  else
    drawable->drawViewportImpl(viewportDraw);
}
std::uint32_t QeGiDrawableOverrule::viewportDrawFlags(const QeGiDrawable* drawable, QeGiViewportDraw* viewportDraw) {
  return m_next ? m_next->viewportDrawFlags(drawable, viewportDraw) : drawable->viewportDrawFlagsImpl(viewportDraw);
}
std::uint32_t QeGiDrawableOverrule::drawableFlags(const QeGiDrawable* drawable) {
  return m_next ? m_next->drawableFlags(drawable) : drawable->drawableFlagsImpl();
}

// The switch is tested before anything else: with it off a gate costs that
// test and the call of the body.
QeGiDrawableOverrule* QeDbDrawable::overrule() const {
  if (!qedbIsOverruling()) return nullptr;
  return qedbOverruleChainHead<QeGiDrawableOverrule>(dynamic_cast<const QeDbObject*>(this));
}

std::uint32_t QeDbDrawable::setTraits(QeGiDrawableTraits* traits) const {
  if (QeGiDrawableOverrule* o = overrule()) return o->setTraits(this, traits);
  return setTraitsImpl(traits);
}
bool QeDbDrawable::drawWorld(QeGiWorldDraw* worldDraw) const {
  if (QeGiDrawableOverrule* o = overrule()) return o->drawWorld(this, worldDraw);
  return drawWorldImpl(worldDraw);
}
void QeDbDrawable::drawViewport(QeGiViewportDraw* viewportDraw) const {
  if (QeGiDrawableOverrule* o = overrule()) return o->drawViewport(this, viewportDraw);
  drawViewportImpl(viewportDraw);
}
std::uint32_t QeDbDrawable::viewportDrawFlags(QeGiViewportDraw* viewportDraw) const {
  if (QeGiDrawableOverrule* o = overrule()) return o->viewportDrawFlags(this, viewportDraw);
  return viewportDrawFlagsImpl(viewportDraw);
}
std::uint32_t QeDbDrawable::drawableFlags() const {
  if (QeGiDrawableOverrule* o = overrule()) return o->drawableFlags(this);
  return drawableFlagsImpl();
}
