/*
 * Lets a layer draw into the taker as if into a real vectorizer, by passing on each question the
 * taker cannot answer itself. The getters here go through ownerTraits() or ownerDraw(), which look
 * at the owner anew at each call, so setOwner takes effect at the next question. Without an owner
 * they fall back to default traits, dummy objects, zero or false instead of failing.
 */
#include "graphics/gi/QeGiLayerTraitsTaker.h"

#include "graphics/gi/QeGiBaseVectorizer.h"

// Defined in this file because building the faces needs transformSource of the Face template,
// whose body is here and not in the header.
QeGiLayerTraitsTaker::QeGiLayerTraitsTaker() = default;

// ---- sub-entity traits: what a layer does not own is the owner's

namespace {
// Answers the defaults of the traits face while no vectorizer owns the taker.
const QeGiSubEntityTraits& plainTraits() {
  // Static, since ownerTraits() hands out its address.
  static const QeGiSubEntityTraits traits;
  return traits;
}
} // namespace

// The result is not null, with or without an owner, so the getters below use it unchecked.
const QeGiSubEntityTraits* QeGiLayerTraitsTaker::SubEntityFace::ownerTraits() const {
  return m_taker.m_owner ? static_cast<const QeGiSubEntityTraits*>(m_taker.m_owner)
                         : &plainTraits();
}

QeOpaqueId QeGiLayerTraitsTaker::SubEntityFace::layer() const {
  return ownerTraits()->layer();
}
std::int32_t QeGiLayerTraitsTaker::SubEntityFace::fillType() const {
  return ownerTraits()->fillType();
}
double QeGiLayerTraitsTaker::SubEntityFace::lineTypeScale() const {
  return ownerTraits()->lineTypeScale();
}
double QeGiLayerTraitsTaker::SubEntityFace::thickness() const {
  return ownerTraits()->thickness();
}
// Does not read back what setMaterial stored: that value stays in data(), while this getter and
// the taker's own material() report the owner's.
QeOpaqueId QeGiLayerTraitsTaker::SubEntityFace::material() const {
  return ownerTraits()->material();
}
const QeGiMapper* QeGiLayerTraitsTaker::SubEntityFace::mapper() const {
  return ownerTraits()->mapper();
}
QeOpaqueId QeGiLayerTraitsTaker::SubEntityFace::visualStyle() const {
  return ownerTraits()->visualStyle();
}
std::uint32_t QeGiLayerTraitsTaker::SubEntityFace::drawFlags() const {
  return ownerTraits()->drawFlags();
}
bool QeGiLayerTraitsTaker::SubEntityFace::selectionGeom() const {
  return ownerTraits()->selectionGeom();
}
std::uint32_t QeGiLayerTraitsTaker::SubEntityFace::shadowFlags() const {
  return ownerTraits()->shadowFlags();
}
bool QeGiLayerTraitsTaker::SubEntityFace::sectionable() const {
  return ownerTraits()->sectionable();
}
std::uint8_t QeGiLayerTraitsTaker::SubEntityFace::selectionFlags() const {
  return ownerTraits()->selectionFlags();
}
QeEntityColor QeGiLayerTraitsTaker::SubEntityFace::secondaryColor() const {
  return ownerTraits()->secondaryColor();
}

// ---- draw faces: the owner's answers

template <class Draw, class Geometry>
const QeGiGeometry* QeGiLayerTraitsTaker::Face<Draw, Geometry>::transformSource() const {
  // Null without an owner.
  return m_taker.m_owner;
}

const QeGiWorldDraw* QeGiLayerTraitsTaker::WorldFace::ownerDraw() const {
  return m_taker.m_owner;
}

const QeGiViewportDraw* QeGiLayerTraitsTaker::ViewportFace::ownerDraw() const {
  return m_taker.m_owner ? &m_taker.m_owner->viewportDraw() : nullptr;
}
QeGiViewport& QeGiLayerTraitsTaker::ViewportFace::viewport() const {
  const QeGiViewportDraw* d = ownerDraw();
  // A reference must be returned, so the case with no owner needs a real object.
  return d ? d->viewport() : qegiDummyViewport();
}
std::int32_t QeGiLayerTraitsTaker::ViewportFace::auxiliaryNumber() const {
  const QeGiViewportDraw* d = ownerDraw();
  return d ? d->auxiliaryNumber() : 0;
}
QeOpaqueId QeGiLayerTraitsTaker::ViewportFace::viewportObjectId() const {
  const QeGiViewportDraw* d = ownerDraw();
  return d ? d->viewportObjectId() : QeOpaqueId();
}
bool QeGiLayerTraitsTaker::ViewportFace::isViewIndexValid(std::int32_t viewIndex) const {
  const QeGiViewportDraw* d = ownerDraw();
  // Without an owner no view index is valid.
  return d && d->isViewIndexValid(viewIndex);
}
