#pragma once
// The graphics system over a drawing: the drawable source that opens its
// objects, lists a block's entities in drawing order and links each entity
// to the node that caches it; and the vectorizer that resolves traits
// against the drawing's layers and linetypes, draws text with the styles'
// fonts, cuts what it draws at the drawing's live section and tells the
// host which entity failed to draw.

#include <memory>
#include <string>
#include <vector>

#include "database/entities/QeGiWorldDrawImpl.h"
#include "fonts/QeGiDefaultContext.h"
#include "graphics/gi/linetype/QeGiLinetyper.h"
#include "graphics/gs/QeGsBaseVectorizer.h"

class QeDbDatabase;

// The drawing's linetypes and text styles, as a linetyper reads them.
class QeGsDbLinetypeSource : public QeGiLinetypeSource {
public:
  bool linetype(const QeOpaqueId& id, QeGiLinetype& pattern, double& scale, std::uint32_t& flags) override;
  bool textStyle(const QeOpaqueId& id, QeGiTextStyle& style) override;
};

class QeGsDbDrawableSource : public QeGsDrawableSource {
public:
  std::unique_ptr<Held> open(const QeOpaqueId& id) override;
  bool contents(const QeOpaqueId& id, std::vector<QeOpaqueId>& entities) override;
  bool isBlock(const QeGiDrawable& drawable) override;
  std::string handleOf(const QeOpaqueId& id) override;
  void linkNode(const QeOpaqueId& id, QeGsCache* node) override;
  QeOpaqueId resolveRedirect(const QeOpaqueId& id) override;
};

class QeGsDbVectorizer : public QeGsBaseVectorizer {
public:
  explicit QeGsDbVectorizer(QeDbDatabase* database);
  ~QeGsDbVectorizer() override;

  QeGiContext* giContext() const override { return &m_fonts; }
  bool layerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data, bool& sameInEveryViewport) override;
  // The overrides the view's viewport keeps for the layer, nothing else.
  bool layerTraitsInViewport(const QeOpaqueId& layer, QeGiLayerTraitsData& data) override;
  bool readMaterialFlags(const QeOpaqueId& material, std::uint32_t& flags) override;
  std::int32_t defaultLineWeight() const override { return m_defaultLineWeight; }
  void affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) override;
  std::uint32_t setAttributesOf(const QeGiDrawable* drawable) override;
  // The style opened from the drawing goes to the view.
  void setViewVisualStyle(const QeOpaqueId& id) override;
  // Through the host's warnings: the drawing, the entity's handle, the error.
  void reportDrawError(const QeOpaqueId& id, const QeString& message) override;
  QeRxObject* updateDrawing() const override;

private:
  QeDbDatabase* m_database;
  // What the linetype redirector decides with; the drawing's ByLayer
  // record stands for a linetype left unset.
  QeGsDbLinetypeSource m_linetypes;
  QeOpaqueId m_byLayerLinetype;
  // The drawing's live section, held while the vectorizer draws with it.
  QeRxObjectPtr m_section;
  QeGiContextForDbDatabase m_dbContext;
  mutable QeGiDefaultContext m_fonts;
  std::int32_t m_defaultLineWeight = 25;
};

// Curves are recorded finer than a ten-thousandth of the drawing's size.
double qegsDrawingDeviation(QeDbDatabase* database);
