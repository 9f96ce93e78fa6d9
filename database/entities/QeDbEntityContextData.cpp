// The entity's per-scale data as its own accessors and drawing see it.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/entities/QeDbEntity.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbViewport.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGsViewImpl.h"

namespace {
const QeDbContextDataSet* scaleSetOf(const QeDbEntity* entity) {
  const QeDbContextDataManager* manager = entity->entityImpl()->contextData.get();
  if (!manager) return nullptr;
  const QeDbContextDataSet* set = manager->dataSetFor(QeString(kQeDbAnnotationScales));
  return set && set->count() > 0 ? set : nullptr;
}
}  // namespace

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
  return contextDataForDraw(dynamic_cast<const QeDbObjectContext*>(current.get()));
}

QeSmartPtr<QeDbObjectContextData> QeDbEntity::defaultContextData() const {
  const QeDbContextDataSet* set = scaleSetOf(this);
  if (!set) return QeSmartPtr<QeDbObjectContextData>();
  if (QeSmartPtr<QeDbObjectContextData> data = set->defaultData()) return data;
  return set->entryAt(0).data;
}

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
