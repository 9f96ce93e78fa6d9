// The entity's per-scale data as its own accessors and drawing see it.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/entities/QeDbEntity.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbViewport.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGsViewImpl.h"

namespace {
// Returns null for an entity with no manager, no annotation scale set or an empty set. Callers can
// therefore treat a non-null result as having at least one entry. The pointer is borrowed from the
// entity's manager and must not be kept.
const QeDbContextDataSet* scaleSetOf(const QeDbEntity* entity) {
  const QeDbContextDataManager* manager = entity->entityImpl()->contextData();
  if (!manager) return nullptr;
  const QeDbContextDataSet* set = manager->dataSetFor(QeString(kQeDbAnnotationScales));
  return set && set->count() > 0 ? set : nullptr;
}

bool tileMode(const QeDbDatabase* db) {
  const QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  // Without an implementation object the drawing is treated as being in model space.
  return impl ? impl->m_header.m_TILEMODE : true;
}

// Whether an entity without data for the drawn scale shows its default
// data: in model space as the drawing says, in a layout as the layout says.
bool annotationAllVisible(QeDbDatabase* db) {
  if (!db) return false;
  if (tileMode(db)) return db->getANNOALLVISIBLE();
  QeDbObjectPtr space;
  // In a layout the answer is reached from the paper space block through its layout id to the
  // layout. If a step fails the result is false, which leaves the entity hidden unless its
  // extension says otherwise.
  if (db->paperSpaceId().openObject(space) != 0) return false;
  const auto* record = dynamic_cast<const QeDbBlockTableRecord*>(space.get());
  QeDbObjectPtr layout;
  if (!record || qedbblock::layoutId(record).openObject(layout) != 0) return false;
  const auto* paper = dynamic_cast<const QeDbLayout*>(layout.get());
  return paper && paper->annotationAllVisible();
}

// A host's annotative extension may ask for the default data at scales the
// entity has none for; the engine's own never does.
bool extensionShowsAllScales(const QeDbEntity* entity) {
  if (!QeDbAnnotativeObjectPE::desc()) return false;
  QeRxObjectPtr found(entity->queryProtocol(QeDbAnnotativeObjectPE::desc()), kQeAdoptRef);
  const auto* pe = dynamic_cast<const QeDbAnnotativeObjectPE*>(found.get());
  // Starts as false so that an extension which leaves the argument untouched counts as a no.
  bool answer = false;
  if (pe) pe->reservedQuery(entity, answer);
  return answer;
}
}  // namespace

// An empty result covers a null scale, an entity without per-scale data and a scale the set has no
// data for; callers can't tell these apart.
QeSmartPtr<QeDbObjectContextData> QeDbEntity::contextDataForDraw(const QeDbObjectContext* scale) const {
  const QeDbContextDataSet* set = scaleSetOf(this);
  if (!set || !scale) return QeSmartPtr<QeDbObjectContextData>();
  return set->contextData(scale);
}

QeSmartPtr<QeDbObjectContextData> QeDbEntity::currentContextData() const {
  // Plain entities stop here, before the database is asked anything.
  if (!scaleSetOf(this)) return QeSmartPtr<QeDbObjectContextData>();
  QeDbDatabase* db = database();
  if (!db) return QeSmartPtr<QeDbObjectContextData>();
  const QeRxObjectPtr current = db->cannoscaleObject();
  // If the current scale object is missing or of another type, the cast yields null and the result
  // is empty.
  return contextDataForDraw(dynamic_cast<const QeDbObjectContext*>(current.get()));
}

QeSmartPtr<QeDbObjectContextData> QeDbEntity::defaultContextData() const {
  const QeDbContextDataSet* set = scaleSetOf(this);
  if (!set) return QeSmartPtr<QeDbObjectContextData>();
  if (QeSmartPtr<QeDbObjectContextData> data = set->defaultData()) return data;
  // With no data marked as default, the first entry stands in. Index 0 is valid because scaleSetOf
  // rejects empty sets.
  return set->entryAt(0).data;
}

// Takes the viewport id from the draw itself, or failing that from the view behind the vectorizer.
// An empty result means no scale could be found, and the caller below then falls back to the
// drawing's current one. viewportDraw must not be null.
QeSmartPtr<QeDbAnnotationScale> qedbScaleOfDrawnViewport(QeGiViewportDraw* viewportDraw) {
  QeDbObjectId id(viewportDraw->viewportObjectId());
  if (id.isNull()) {
    const auto* vectorizer = dynamic_cast<const QeGiBaseVectorizerImpl*>(&viewportDraw->viewport());
    if (!vectorizer || !vectorizer->view()) return QeSmartPtr<QeDbAnnotationScale>();
    QeGsViewInfo info;
    vectorizer->view()->getViewInfo(info);
    id = QeDbObjectId(info.viewportObjectId);
  }
  QeDbObjectPtr opened;
  if (id.isNull() || id.openObject(opened, QeDb::kForRead) != 0) return QeSmartPtr<QeDbAnnotationScale>();
  const auto* viewport = dynamic_cast<const QeDbViewport*>(opened.get());
  return viewport ? viewport->annotationScale() : QeSmartPtr<QeDbAnnotationScale>();
}

namespace {
// A world draw (no viewport) shows the drawing's current scale.
QeSmartPtr<QeDbObjectContextData> contextDataForDraw(const QeDbEntity* entity, QeGiCommonDraw* draw,
                                                     QeGiViewportDraw* viewportDraw, bool& shown) {
  // The result and shown are read together. Data with shown true is the data to draw with, empty
  // with shown true means draw without per-scale data, and shown false means draw nothing at this
  // scale.
  shown = true;
  QeSmartPtr<QeDbObjectContextData> data;
  if (!scaleSetOf(entity)) return data;
  QeGiContext* context = draw->context();
  QeDbDatabase* db = context ? context->database() : nullptr;
  if (!db) db = entity->database();
  QeSmartPtr<QeDbAnnotationScale> viewportScale;
  // A viewport's own scale counts only in a layout; in model space the current scale is used even
  // for a viewport draw. The limit includes kQeGiForExplode, unlike the visibility test below.
  if (viewportDraw && draw->regenType() <= kQeGiForExplode && db && !tileMode(db))
    viewportScale = qedbScaleOfDrawnViewport(viewportDraw);
  if (viewportScale) {
    data = entity->contextDataForDraw(viewportScale.get());
  } else {
    const QeRxObjectPtr current = db ? db->cannoscaleObject() : QeRxObjectPtr();
    data = entity->contextDataForDraw(dynamic_cast<const QeDbObjectContext*>(current.get()));
  }
  if (!data) {
    // Hiding applies only to regen types below kQeGiForExplode, so an explode always goes on to
    // the default data. For the others, either the drawing or layout setting or the extension is
    // enough to keep the entity shown.
    if (draw->regenType() < kQeGiForExplode && !annotationAllVisible(db) && !extensionShowsAllScales(entity)) {
      shown = false;
      return data;
    }
    data = entity->defaultContextData();
  }
  const auto* scaled = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(data.get());
  // Default data is handed back as empty while shown stays true. For example, an entity with data
  // for two scales, one of them default, drawn at a third: with all-visible on it returns empty
  // and shown, with it off and no extension asking, empty and not shown.
  if (scaled && scaled->isDefault()) data = QeSmartPtr<QeDbObjectContextData>();
  return data;
}
}  // namespace

QeSmartPtr<QeDbObjectContextData> qedbContextDataForViewportDraw(const QeDbEntity* entity,
                                                                 QeGiViewportDraw* viewportDraw, bool& shown) {
  // The same object is passed twice, as the general draw for context and regen type and as the
  // source of the viewport scale.
  return contextDataForDraw(entity, viewportDraw, viewportDraw, shown);
}

QeSmartPtr<QeDbObjectContextData> qedbContextDataForWorldDraw(const QeDbEntity* entity, QeGiWorldDraw* worldDraw,
                                                              bool& shown) {
  // The null viewport skips the viewport scale lookup, even in a layout.
  return contextDataForDraw(entity, worldDraw, nullptr, shown);
}
