// Explode by drawing.

#include "database/entities/QeGiDrawObjectForExplode.h"

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbText.h"
#include "kernel/QeError.h"

QeGiDrawObjectForExplode::QeGiDrawObjectForExplode() {
  setContext(&m_dbContext);
  setRegenType(kQeGiForExplode);
}

QeGiDrawObjectForExplode::~QeGiDrawObjectForExplode() = default;

void QeGiDrawObjectForExplode::inheritProperties(QeDbEntity* entity) const {
  if (!entity) return;
  QeDbEntityImpl* impl = entity->entityImpl();
  const QeGiTraitsData& t = m_traits.data;
  impl->adoptDatabaseOf(t.layer);
  impl->layerIdField = t.layer;
  impl->linetypeIdField = t.linetype;
  impl->color = t.color;
  impl->colorId = QeDbObjectId();
  impl->lineWeight = t.lineWeight;
  impl->linetypeScale = t.linetypeScale;
  impl->plotStyleType = t.plotStyleType;
  impl->plotStyleId = t.plotStyleType == QeDbPlotStyleType::kById ? t.plotStyleId : QeDbObjectId();
  impl->transparency = t.transparency;
  if (!t.material.isNull()) {
    impl->materialIdField = t.material;
    impl->setMaterialMode(QeDbMaterialMode::kExplicit);
  }
}

void QeGiDrawObjectForExplode::addEntity(const QeDbEntityPtr& entity) {
  if (!entity) return;
  inheritProperties(entity.get());
  m_entities.push_back(entity);
}

void QeGiDrawObjectForExplode::makeText(const QeGePoint3d& position, const QeGeVector3d& normal,
                                        const QeGeVector3d& direction, double height, double width, double oblique,
                                        const QeString& message, const QeString& styleName) {
  QeSmartPtr<QeDbText> text = QeDbText::createObject();
  if (!text) {
    unsupported();
    return;
  }
  const QeGeMatrix3d toWorldMatrix = getModelToWorldTransform();
  QeGeVector3d n = toWorldMatrix * (normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal);
  if (n.length() < 1e-12) n = QeGeVector3d(0.0, 0.0, 1.0);
  n.normalize();
  QeGeVector3d d = toWorldMatrix * (direction.length() < 1e-12 ? QeGeVector3d(1.0, 0.0, 0.0) : direction);
  const QeGeVector3d ocsX = QeGeMatrix3d::planeToWorld(n).getCsXAxis();
  const QeGeVector3d ocsY = n.crossProduct(ocsX);
  const double rotation = std::atan2(d.dotProduct(ocsY), d.dotProduct(ocsX));
  const double scale = toWorldMatrix.scale();
  try {
    text->setNormal(n);
    text->setPosition(toWorld(position));
    text->setRotation(rotation < 0.0 ? rotation + 6.283185307179586 : rotation);
    if (height * scale > 0.0) text->setHeight(height * scale);
    if (width > 0.0) text->setWidthFactor(width);
    text->setTextString(message);
  } catch (const QeError&) {
    unsupported();
    return;
  }
  // An oblique angle text cannot take is dropped rather than the text.
  try {
    text->setOblique(oblique);
  } catch (const QeError&) {
  }
  if (QeDbDatabase* db = database(); db && !styleName.isEmpty()) {
    QeDbObjectPtr table;
    if (db->textStyleTableId().openObject(table, QeDb::kForRead, false) == 0) {
      if (auto* styles = dynamic_cast<QeDbSymbolTable*>(table.get())) {
        const QeDbObjectId id = styles->getIdAt(styleName);
        if (!id.isNull()) text->setTextStyle(id);
      }
    }
  }
  addEntity(text);
}

void QeGiDrawObjectForExplode::text(const QeGePoint3d& position, const QeGeVector3d& normal,
                                    const QeGeVector3d& direction, double height, double width, double oblique,
                                    const QeString& message) {
  makeText(position, normal, direction, height, width, oblique, message, QeString());
}

void QeGiDrawObjectForExplode::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                          const QeGeVector3d& direction, const QeString& message,
                                          std::int32_t length, bool, const QeGiTextStyle& style) {
  const QeString shown = length < 0 || length >= message.length() ? message : message.left(length);
  makeText(position, normal, direction, style.textSize, style.widthFactor, style.obliquingAngle, shown,
           style.styleName);
}

void QeGiDrawObjectForExplodeAsR12::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                               const QeGeVector3d& direction, const QeString& message,
                                               std::int32_t length, bool, const QeGiTextStyle& style) {
  const QeString shown = length < 0 || length >= message.length() ? message : message.left(length);
  makeText(position, normal, direction, style.textSize, style.widthFactor, style.obliquingAngle, shown, QeString());
}

int explodeWithReceiver(QeGiDrawObjectForExplode& receiver, const QeDbEntity* entity,
                        std::vector<QeDbEntityPtr>& entities) {
  if (!entity) return eQeInvalidInput;
  receiver.setDatabase(entity->database());
  receiver.drawTopLevel(entity);
  if (receiver.status() != 0) return receiver.status();
  entities.insert(entities.end(), receiver.entities().begin(), receiver.entities().end());
  return 0;
}
