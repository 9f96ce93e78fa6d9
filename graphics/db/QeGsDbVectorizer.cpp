/*
 * Feeds a drawing's objects to the graphics system and resolves their traits from the drawing's
 * records. The sources turn an id into an opened object, and a null id or one that does not open
 * gives an empty answer instead of an error. The vectorizer's constructor sets up context,
 * linetype source and live section once, and its overrides are then called back by the base class
 * while it draws. Layer data goes through two steps, the common traits and then the overrides of
 * the current viewport. A free function derives the curve deviation from the drawing's extents.
 */
#include "graphics/db/QeGsDbVectorizer.h"

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeGiDatabaseTraits.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "graphics/db/QeGsIndirectEntityAccessorForDbDatabase.h"
#include "kernel/QeError.h"

namespace {

// Keeps the object referenced for as long as the drawable is in use. The drawable pointer is the
// same object seen through another base, so it is valid only while the smart pointer holds it.
class HeldObject : public QeGsDrawableSource::Held {
public:
  HeldObject(QeDbObjectPtr object, const QeGiDrawable* drawable) : m_object(std::move(object)), m_drawable(drawable) {}
  const QeGiDrawable* drawable() const override { return m_drawable; }

private:
  QeDbObjectPtr m_object;
  const QeGiDrawable* m_drawable;
};

}  // namespace

// The scale parameter is left unnamed and untouched, so the caller's value stands. Pattern and
// flags are written only on success.
bool QeGsDbLinetypeSource::linetype(const QeOpaqueId& id, QeGiLinetype& pattern, double&, std::uint32_t& flags) {
  QeDbObjectPtr object;
  if (id.isNull() || QeDbObjectId(id).openObject(object, QeDb::kForRead) != 0) return false;
  QeDbLinetypeRecord* record = qedbLinetype(object.get());
  if (!record || !record->linetypeImpl()) return false;
  flags = record->traitsFlags();
  pattern = *record->linetypeImpl();
  return true;
}

bool QeGsDbLinetypeSource::textStyle(const QeOpaqueId& id, QeGiTextStyle& style) {
  QeDbObjectPtr object;
  if (id.isNull() || QeDbObjectId(id).openObject(object, QeDb::kForRead) != 0) return false;
  // The object was opened only to prove that the id leads somewhere; the style itself is read
  // through the id.
  style = qedbGiTextStyleOf(QeDbObjectId(id));
  return true;
}

std::unique_ptr<QeGsDrawableSource::Held> QeGsDbDrawableSource::open(const QeOpaqueId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || QeDbObjectId(id).openObject(object, QeDb::kForRead) != 0 || !object) return nullptr;
  const auto* drawable = dynamic_cast<const QeGiDrawable*>(object.get());
  if (!drawable) return nullptr;
  // Moving the smart pointer does not move the object, so the drawable taken from it before
  // remains valid.
  return std::make_unique<HeldObject>(std::move(object), drawable);
}

// Entities are appended in draw order and the list is not cleared. An id that is no block answers
// false with the list unchanged.
bool QeGsDbDrawableSource::contents(const QeOpaqueId& id, std::vector<QeOpaqueId>& entities) {
  QeDbObjectPtr object;
  if (id.isNull() || QeDbObjectId(id).openObject(object, QeDb::kForRead) != 0) return false;
  if (!dynamic_cast<const QeDbBlockTableRecordObject*>(object.get())) return false;
  for (const QeDbObjectId& entity : qedbDrawOrderOfBlock(object.get(), nullptr)) entities.push_back(entity);
  return true;
}

bool QeGsDbDrawableSource::isBlock(const QeGiDrawable& drawable) {
  return dynamic_cast<const QeDbBlockTableRecordObject*>(&drawable) != nullptr;
}

std::string QeGsDbDrawableSource::handleOf(const QeOpaqueId& id) {
  if (id.isNull()) return std::string();
  return QeDbObjectId(id).handle().toString().toUtf8();
}

void QeGsDbDrawableSource::linkNode(const QeOpaqueId& id, QeGsCache* node) {
  QeDbObjectPtr object;
  if (id.isNull() || QeDbObjectId(id).openObject(object, QeDb::kForRead) != 0) return;
  // Objects that are no entities have no node to link and are passed over.
  if (auto* entity = dynamic_cast<QeDbEntity*>(object.get())) entity->setGsNode(node);
}

QeOpaqueId QeGsDbDrawableSource::resolveRedirect(const QeOpaqueId& id) {
  // Resolved on a local copy, so the caller's id does not change.
  QeDbObjectId resolved(id);
  return resolved.resolveRedirect();
}

QeRxObject* QeGsDbVectorizer::updateDrawing() const { return m_database; }

// A null database is allowed for in the steps below: the ByLayer lookup is skipped and the live
// section comes back empty.
QeGsDbVectorizer::QeGsDbVectorizer(QeDbDatabase* database) : m_database(database), m_fonts(database) {
  m_dbContext.setDatabase(database);
  setContext(&m_dbContext);
  m_defaultLineWeight = qedbDefaultLineWeight(database);
  startAttributesSegment();
  setLinetypeSource(&m_linetypes);
  try {
    if (database) m_byLayerLinetype = database->byLayerLinetypeId();
  } catch (const QeError&) {
    // Without the record linetypes resolve by their names.
  }
  // The drawing's live section cuts what is drawn.
  const QeGsIndirectEntityAccessorForDbDatabase& accessor = QeGsIndirectEntityAccessorForDbDatabase::instance();
  // The accessor needs somewhere to put the settings id; it is not used further here.
  QeOpaqueId settings;
  try {
    m_section = accessor.liveSection(database, settings);
  } catch (const QeError&) {
    // A section manager that does not open cuts nothing.
  }
  if (m_section) setLiveSection(m_section.get(), &accessor);
}

QeGsDbVectorizer::~QeGsDbVectorizer() = default;

bool QeGsDbVectorizer::layerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data, bool& sameInEveryViewport) {
  // True stands unless the layer opens as a layer record that says otherwise. Traits already read
  // still count as success when the record does not open.
  sameInEveryViewport = true;
  if (layer.isNull() || !qedbReadLayerTraits(layer, data)) return false;
  QeDbObjectPtr object;
  if (QeDbObjectId(layer).openObject(object, QeDb::kForRead) != 0) return true;
  if (const QeDbLayerRecord* record = qedbLayer(object.get())) sameInEveryViewport = record->drawWorld();
  return true;
}

bool QeGsDbVectorizer::readMaterialFlags(const QeOpaqueId& material, std::uint32_t& flags) {
  return qedbReadMaterialFlags(material, flags);
}

bool QeGsDbVectorizer::layerTraitsInViewport(const QeOpaqueId& layer, QeGiLayerTraitsData& data) {
  QeDbObjectPtr object;
  if (layer.isNull() || QeDbObjectId(layer).openObject(object, QeDb::kForRead) != 0) return false;
  const QeDbLayerRecord* record = qedbLayer(object.get());
  if (!record) return false;
  const QeDbObjectId viewport(viewportObjectId());
  // Without a viewport there can be no overrides, so the data is left alone and the call succeeds.
  if (viewport.isNull()) return true;
  bool overridden = false;
  // Each value is replaced only when its own call reports an override, so the data must already
  // hold the layer's common traits. With only the colour overridden, for example, linetype,
  // lineweight, plot style and transparency stay as they came in.
  const QeCmColor color = record->colorForViewport(viewport, &overridden);
  if (overridden) data.color = QeEntityColor(color.color());
  const QeDbObjectId lineType = record->linetypeForViewport(viewport, &overridden);
  if (overridden) data.lineType = lineType;
  const std::int32_t lineWeight = record->lineWeightForViewport(viewport, &overridden);
  if (overridden) data.lineWeight = lineWeight;
  const QeDbObjectId plotStyle = record->plotStyleForViewport(viewport, &overridden);
  if (overridden) data.plotStyleNameId = plotStyle;
  const std::uint32_t transparency = record->transparencyForViewport(viewport, &overridden);
  if (overridden) data.transparency = transparency;
  return true;
}

void QeGsDbVectorizer::affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) {
  // Saved before the base class works on the traits, because the last step needs the linetype as
  // the entity gave it.
  const QeOpaqueId lineType = traits.lineType;
  // The redirector tells ByLayer and ByBlock by the records it reads.
  const bool decided = decidesLinetypes() && !m_byLayerLinetype.isNull();
  // An unset linetype becomes the ByLayer record here, before the base call. When the redirector
  // does not decide or that record is unknown, the linetype is resolved after the base call
  // instead, from the saved id.
  if (decided && lineType.isNull()) traits.lineType = m_byLayerLinetype;
  QeGsBaseVectorizer::affectTraits(parent, traits);
  if (!decided) qedbResolveLinetype(lineType, parent, layerTraitsData(), traits);
}

void QeGsDbVectorizer::setViewVisualStyle(const QeOpaqueId& id) {
  QeDbObjectPtr object;
  // With no view, or a style that is null, erased or does not open, the view keeps the style it
  // has.
  if (!view() || QeDbObjectId(id).isErasedOrNull() || QeDbObjectId(id).openObject(object, QeDb::kForRead) != 0) return;
  if (auto* style = dynamic_cast<QeDbVisualStyle*>(object.get())) view()->setKind4Property(style->visualStyle());
}

std::uint32_t QeGsDbVectorizer::setAttributesOf(const QeGiDrawable* drawable) {
  std::uint32_t flags = QeGsBaseVectorizer::setAttributesOf(drawable);
  // Added to the base class's flags, never in place of them.
  if (qedbIsCompoundDrawable(drawable)) flags |= QeGiDrawable::kDrawableIsCompoundObject;
  return flags;
}

void QeGsDbVectorizer::reportDrawError(const QeOpaqueId& id, const QeString& message) {
  QeGsBaseVectorizer::reportDrawError(id, message);
  if (!m_database || !m_database->appServices()) return;
  QeGsDbDrawableSource source;
  // For a file plan.dwg and handle 2F the text begins "plan.dwg: entity 2F could not be drawn: ".
  // It is put together in UTF-8 and turned back into a QeString for the host.
  const std::string text = m_database->fileName().toUtf8() + ": entity " + source.handleOf(id) +
                           " could not be drawn: " + message.toUtf8();
  m_database->appServices()->warningMessage(0, QeString::fromUtf8(text));
}

double qegsDrawingDeviation(QeDbDatabase* database) {
  const QeGePoint3d lo = database->getEXTMIN(), hi = database->getEXTMAX();
  const double size = (hi - lo).length();
  // Extents from (0,0,0) to (300,400,0) have a diagonal of 500 and give 0.05. The test on x is
  // needed because reversed extents, as of an empty drawing, also have a positive length. These, a
  // zero size, a size that is not finite and one from 1e15 up fall back to 0.01.
  return lo.x <= hi.x && std::isfinite(size) && size > 0.0 && size < 1e15 ? size * 1e-4 : 0.01;
}
