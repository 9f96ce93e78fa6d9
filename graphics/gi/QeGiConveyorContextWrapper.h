/*
 * Forwards the calls of a draw context to the one held in m_wrapped, so a stage reads the traits,
 * deviations and view of that draw through it. setWrapped() comes first: the pointer starts as
 * null and the forwards dereference it without a test. No answer is cached, so a later
 * setWrapped() counts from the next call on.
 */
#pragma once
// A draw context that answers as another one does. A node that runs stages
// for its own ends (measuring, say) hands them this instead of the draw's
// context, and overrides what they must not tell or learn from the draw.

#include "graphics/gi/QeGiConveyorContext.h"

class QeGiConveyorContextWrapper : public QeGiConveyorContext {
public:
  QeGiConveyorContextWrapper() = default;
  QeGiConveyorContextWrapper(const QeGiConveyorContextWrapper&) = delete;
  QeGiConveyorContextWrapper& operator=(const QeGiConveyorContextWrapper&) = delete;

  // Set before the wrapper is handed to anything that asks it.
  void setWrapped(QeGiConveyorContext* context) { m_wrapped = context; }
  QeGiConveyorContext* wrapped() const { return m_wrapped; }

  QeGiContext* giContext() const override { return m_wrapped->giContext(); }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return m_wrapped->effectiveTraits(); }
  // Asked of the wrapped context rather than worked out from effectiveTraits() here, so overriding
  // effectiveTraits() alone leaves the visibility as the draw has it.
  bool isEffectivelyVisible() const override { return m_wrapped->isEffectivelyVisible(); }
  // Changes the traits of the wrapped draw itself. The default argument is repeated because
  // defaults follow the static type of the call, not the override that runs.
  const QeGiSubEntityTraitsData& setEffectiveTraits(const QeGiSubEntityTraitsData& traits,
                                                    const QeGeVector3d* fillNormal = nullptr) override {
    return m_wrapped->setEffectiveTraits(traits, fillNormal);
  }
  QeGiDrawableDesc* currentDrawableDesc() const override { return m_wrapped->currentDrawableDesc(); }
  const QeGiDrawable* currentDrawable() const override { return m_wrapped->currentDrawable(); }
  const QeGiPathNode* currentGiPath() const override { return m_wrapped->currentGiPath(); }
  bool regenAbort() const override { return m_wrapped->regenAbort(); }
  // All three are forwarded separately: the base versions for model and eye coordinates fall back
  // on deviation() and would lose the wrapped context's own answers. A derived class that replaces
  // the deviation has to override all three.
  const QeGiDeviation& deviation() const override { return m_wrapped->deviation(); }
  const QeGiDeviation& modelDeviation() const override { return m_wrapped->modelDeviation(); }
  const QeGiDeviation& eyeDeviation() const override { return m_wrapped->eyeDeviation(); }
  QeGiViewport& viewport() const override { return m_wrapped->viewport(); }
  QeGsView* gsView() const override { return m_wrapped->gsView(); }
  double lineweightDisplayScale() const override { return m_wrapped->lineweightDisplayScale(); }
  std::uint32_t drawingFlags() const override { return m_wrapped->drawingFlags(); }
  // Both pointers lead into the wrapped draw, so what a stage writes through them lands there;
  // either may be null.
  QeGiSubEntityTraits* traitsFace() const override { return m_wrapped->traitsFace(); }
  QeGiSubEntityTraitsData* heldTraits() const override { return m_wrapped->heldTraits(); }
  void onTraitsModified() override { m_wrapped->onTraitsModified(); }
  std::int32_t renderMode() const override { return m_wrapped->renderMode(); }
  bool viewNormal(QeGeVector3d& normal) const override { return m_wrapped->viewNormal(normal); }
  QeEntityColor secondaryColor() const override { return m_wrapped->secondaryColor(); }
  bool quickTextMode() const override { return m_wrapped->quickTextMode(); }
  bool textFillMode() const override { return m_wrapped->textFillMode(); }
  void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                const QeGeVector3d& v, const char16_t* text, int length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion) const override {
    // The wrapped context runs this on itself, so a text mode overridden in a derived wrapper does
    // not reach it.
    m_wrapped->drawText(destination, position, u, v, text, length, raw, style, extrusion);
  }
  void drawShape(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                 const QeGeVector3d& v, std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion) const override {
    m_wrapped->drawShape(destination, position, u, v, shapeNumber, style, extrusion);
  }
  void onTextBasis(const QeGePoint3d& position, const QeGeVector3d& u, const QeGeVector3d& v) override {
    m_wrapped->onTextBasis(position, u, v);
  }

private:
  // Not owned: the wrapped context has to outlive every call made through here.
  QeGiConveyorContext* m_wrapped = nullptr;
};
