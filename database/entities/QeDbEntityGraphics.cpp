// Drawing entry points of the entity base: traits, extents from stored
// graphics, and the graphics saved for DXF output.

#include "database/core/QeDbDatabase.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbEntityOverrules.h"
#include "database/entities/QeGiTraits.h"
#include "database/entities/QeGrData.h"

std::uint32_t QeDbEntity::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  std::uint32_t flags = 1;
  QeDbEntityImpl* impl = entityImpl();
  if (qedbEntityGetVisibility(this) == QeDb::kInvisible) flags |= 0x10;
  if (!traits) return flags;
  traits->setLayer(impl->layerId());
  traits->setTrueColor(impl->color);
  traits->setLineType(impl->linetypeIdField);
  const std::uint32_t wanted = traits->setupFlags();
  if (wanted & QeGiSubEntityTraits::kMaterials) {
    traits->setMaterial(impl->materialId());
    traits->setMapper(impl->mapper.get());
    // The traits keep the two shadow bits the other way round.
    const std::uint8_t shadows = impl->entityFlags & QeDbEntityFlags::kShadowMask;
    traits->setShadowFlags(static_cast<std::uint8_t>(((shadows & 1) << 1) | ((shadows & 2) >> 1)));
  }
  traits->setLineWeight(impl->lineWeight);
  traits->setLineTypeScale(impl->linetypeScale);
  traits->setThickness(impl->thickness());
  traits->setTransparency(impl->transparency);
  if (wanted & QeGiSubEntityTraits::kPlotStyles)
    traits->setPlotStyleName(impl->plotStyleType,
                             impl->plotStyleType == QeDbPlotStyleType::kById ? impl->plotStyleId : QeDbObjectId());
  return flags;
}

bool qedbSaveEntityGraphics(const QeDbEntity* entity, QeBinaryData& out, int version) {
  // Entities draw themselves into a saver once the vectorizer exists; until
  // then only graphics already stored with the entity can be handed on.
  std::size_t size = 0;
  const std::uint8_t* bytes = entity->entityImpl()->graphicsBytes(&size);
  if (!bytes || size == 0) return false;
  out.assign(bytes, size);
  return true;
}

int qedbExtentsFromGraphics(const QeDbEntity* entity, QeGeExtents3d& extents) {
  std::size_t size = 0;
  const std::uint8_t* bytes = entity->entityImpl()->graphicsBytes(&size);
  QeGeExtents3d found;
  if (!bytes || !qeGrDataExtents(bytes, size, found)) return 211;  // "Null extents"
  extents = found;
  return 0;
}

// ---------------------------------------------------------------------------
// Explode into blocks

#include "database/core/QeResBuf.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

QeDbBlockTableRecord* asBlockRecord(QeDbObject* object) {
  QeDbBlockTableRecord* record = object ? QeSmartPtr<QeDbBlockTableRecord>::cast(object).get() : nullptr;
  if (!record) throw QeError(eQeNotThatKindOfClass);
  return record;
}

void appendPieces(QeDbBlockTableRecord* record, const std::vector<QeDbEntityPtr>& pieces,
                  std::vector<QeDbObjectId>* ids) {
  for (const QeDbEntityPtr& piece : pieces) {
    const QeDbObjectId id = qedbblock::appendEntity(record, piece.get());
    if (ids) ids->push_back(id);
  }
}

}  // namespace

int QeDbEntity::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  return eQeNotImplementedYet;
}

int QeDbEntity::explodeGeometryToBlock(QeDbObject* blockRecord, std::vector<QeDbObjectId>* ids) const {
  QeDbBlockTableRecord* record = asBlockRecord(blockRecord);
  std::vector<QeDbEntityPtr> pieces;
  const int rc = explodeGeometry(pieces);
  if (rc != 0) return rc;
  appendPieces(record, pieces, ids);
  return 0;
}

int QeDbEntity::explodeIntoOwnerBlock(QeDbObject* blockRecord, std::vector<QeDbObjectId>* ids) const {
  QeDbBlockTableRecord* record = asBlockRecord(blockRecord);
  std::vector<QeDbEntityPtr> pieces;
  const int rc = explode(pieces);
  if (rc != 0) return rc;
  // The whole extended data goes to every piece.
  const QeResBufPtr xdata = xdataFor(QeString());
  for (const QeDbEntityPtr& piece : pieces) {
    if (!piece) throw QeError(eQeNotThatKindOfClass);
    if (xdata) piece->setExtendedData(xdata.get());
  }
  appendPieces(record, pieces, ids);
  return 0;
}
