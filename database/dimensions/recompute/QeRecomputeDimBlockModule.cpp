#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"

#include <cmath>

#include <atomic>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDbDimRecomputePEImpl.h"
#include "database/dimensions/recompute/QeDimRecomputor.h"
#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDynamicLinker.h"

namespace {

std::atomic<std::uint64_t> g_recomputes{0};

// A temporary style record holding the dimension's effective variables.
class EffectiveVariables {
public:
  explicit EffectiveVariables(const QeDbDimension* dimension) : m_holder(qedbNewDimStyleContainer()) {
    dimension->getEffectiveDimVars(m_holder.get());
    m_record = qedbDimStyle(m_holder.get());
    if (!m_record) throw QeError(eQeNotThatKindOfClass);
  }
  QeDbDimStyleRecord* get() const { return m_record; }
  QeDbDimStyleRecord* operator->() const { return m_record; }

private:
  QeSmartPtr<QeDbDimStyleTableRecord> m_holder;
  QeDbDimStyleRecord* m_record = nullptr;
};

// A new "*D" block in the dimension's drawing.
QeSmartPtr<QeDbBlockTableRecord> newDimBlock(QeDbDatabase* db) {
  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
  block->setName(QeString(u"*D"));
  QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  QeDbSymbolTablePtr table = QeDbSymbolTable::cast(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  table->add(block.get());
  return block;
}

// A block of the dimension's own, open for write and unerased; null when
// the id opens nothing.
QeSmartPtr<QeDbBlockTableRecord> openOwnBlock(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForWrite, true) != 0 || !object)
    return QeSmartPtr<QeDbBlockTableRecord>();
  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get());
  if (!block) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbBlockTableRecord::desc());
  if (block->isErased()) block->erase(false);
  return block;
}

// The dimension's block, open for write: its own (unerased when erased),
// else a new "*D" block that becomes its own.
QeSmartPtr<QeDbBlockTableRecord> blockForWrite(QeDbDimension* dimension) {
  const QeDbObjectId id = dimension->dimBlockId();
  QeDbDatabase* db = dimension->database();
  const bool inMemory = !db || dimension->dimensionImpl()->m_blockInMemory;
  if (dimension->isSingleReferenceBlock() && !inMemory)
    if (QeSmartPtr<QeDbBlockTableRecord> block = openOwnBlock(id)) return block;
  if (inMemory) {
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
    block->setName(QeString(u"*D"));
    dimension->dimensionImpl()->m_inMemoryBlock = block;
    return block;
  }
  QeSmartPtr<QeDbBlockTableRecord> block = newDimBlock(db);
  dimension->setDimBlockId(block->objectId(), true);
  return block;
}

// The block of one annotation scale: its own when the dimension's blocks
// are its own, else a new one for the scale. The dimension's block and
// its own-block mark are the rebuild's to settle once every scale has its
// block: a copy's scales still to come may share their source's.
QeSmartPtr<QeDbBlockTableRecord> contextBlockForWrite(QeDbDimension* dimension,
                                                      QeDbDimensionObjectContextData* context) {
  QeDbDatabase* db = dimension->database();
  if (dimension->dimensionImpl()->m_blockInMemory) return blockForWrite(dimension);
  if (!db) {
    // Outside a drawing the scale keeps its block: the next rebuild
    // refills it.
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(context->inMemoryBlock().get());
    // A block the scale took from the dimension stays the dimension's.
    if (block && block != dimension->dimensionImpl()->m_inMemoryBlock) {
      qedbblock::clearEntities(block.get());
      return block;
    }
    block = QeDbBlockTableRecord::createObject();
    block->setName(QeString(u"*D"));
    context->setInMemoryBlock(block.get());
    return block;
  }
  const QeDbObjectId id = context->blockId();
  if (dimension->isSingleReferenceBlock())
    if (QeSmartPtr<QeDbBlockTableRecord> block = openOwnBlock(id)) return block;
  QeSmartPtr<QeDbBlockTableRecord> block = newDimBlock(db);
  context->setBlockId(block->objectId());
  return block;
}

// Puts the new entities into the block; old entity i hands its identity
// (id, owner, reactors, extended data) to new entity i, so handles stay.
// Answers the first multiline text when `wantText`.
QeDbObjectId fillBlock(QeDbBlockTableRecord* block, const QeDimEntityList& entities, bool wantText) {
  QeDbObjectId text;
  const auto remember = [&](const QeDbEntity* entity) {
    if (wantText && text.isNull() && QeDbMText::cast(entity)) text = entity->objectId();
  };
  std::size_t next = 0;
  if (!block->objectId().isNull()) {
    std::vector<QeDbObjectPtr> surplus;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block, true, true); !it->done(); it->step()) {
      QeDbObjectPtr old = it->entity(QeDb::kForWrite);
      if (!old) continue;
      if (next < entities.size()) {
        old->handOverIdentity(entities[next].get());
        remember(entities[next++].get());
      } else {
        surplus.push_back(old);
      }
    }
    for (QeDbObjectPtr& old : surplus) old->erase(true);
  }
  for (; next < entities.size(); ++next) {
    qedbblock::appendEntity(block, entities[next].get());
    remember(entities[next].get());
  }
  return text;
}

// The dimension's text field goes on to the block's text; a field that
// does not copy leaves the text as built.
void copyTextField(QeDbDimension* dimension, const QeDbObjectId& textId) {
  if (textId.isNull()) return;
  try {
    QeDbObjectPtr object = textId.openObjectOrThrow(QeDb::kForWrite);
    if (!QeDbMText::cast(object.get())) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbMText::desc());
    dimension->copyTextFieldTo(object.get());
  } catch (const QeError&) {
  }
}

// The nine classes in the order they get the protocol.
QeRxClass* (*const kRecomputedClasses[])() = {
    &QeDbAlignedDimension::desc,       &QeDbRotatedDimension::desc,   &QeDb2LineAngularDimension::desc,
    &QeDb3PointAngularDimension::desc, &QeDbRadialDimension::desc,    &QeDbDiametricDimension::desc,
    &QeDbOrdinateDimension::desc,      &QeDbArcDimension::desc,       &QeDbRadialDimensionLarge::desc,
};

class QeRecomputeDimBlockModule : public QeRxModule {
public:
  void startModule() override {
    QeRxClass* dimension = QeDbDimension::desc();
    if (!dimension) throw QeError(eQeNotInitializedYet);
    // The module that registered the dimension classes stays loaded while
    // the protocol is attached.
    m_owner = dimension->ownerModule();
    if (m_owner) m_owner->addRef();
    QeDbDimRecomputePEImpl* const extensions[] = {&m_aligned, &m_rotated, &m_twoLine, &m_threePoint, &m_radial,
                                                  &m_diametric, &m_ordinate, &m_arc, &m_radialLarge};
    for (std::size_t i = 0; i < std::size(kRecomputedClasses); ++i)
      kRecomputedClasses[i]()->addProtocol(QeDbDimensionRecomputePE::desc(), extensions[i]);
  }

  void stopModule() override {
    for (QeRxClass* (*desc)() : kRecomputedClasses)
      if (QeRxClass* cls = desc()) cls->removeProtocol(QeDbDimensionRecomputePE::desc());
    if (m_owner) m_owner->release();
    m_owner = nullptr;
  }

private:
  QeDbAlignedDimRecomputePEImpl m_aligned;
  QeDbRotatedDimRecomputePEImpl m_rotated;
  QeDb2LineAngularDimRecomputePEImpl m_twoLine;
  QeDb3PointAngularDimRecomputePEImpl m_threePoint;
  QeDbRadialDimRecomputePEImpl m_radial;
  QeDbDiametricDimRecomputePEImpl m_diametric;
  QeDbOrdinateDimRecomputePEImpl m_ordinate;
  QeDbArcDimRecomputePEImpl m_arc;
  QeDbRadialDimLargeRecomputePEImpl m_radialLarge;
  QeRxModule* m_owner = nullptr;
};

}  // namespace

void QeDbDimRecomputePEImpl::updateMeasurement(QeDbDimension* dimension) {
  EffectiveVariables record(dimension);
  QeDimRecomputorPtr recomputor = createRecomputor();
  recomputor->getDimParams(dimension, nullptr);
  recomputor->measurement = -1.0;
  recomputor->adjustDefinitionPoints(record.get());
  recomputor->updateMeasurement(record.get());
  dimension->setMeasurement(recomputor->measurement);
  recomputor->setDimParams(dimension, nullptr);
}

QeString QeDbDimRecomputePEImpl::formatMeasurement(const QeDbDimension* dimension, double value,
                                                   const QeString& format) {
  EffectiveVariables record(dimension);
  QeDimRecomputorPtr recomputor = createRecomputor();
  recomputor->getDimParams(dimension, nullptr);
  recomputor->measurement = value;
  recomputor->dimensionText = format;
  return recomputor->formatMeasurement(record.get());
}

int QeDbDimRecomputePEImpl::recomputeDimBlock(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  ++g_recomputes;
  EffectiveVariables record(dimension);
  if (context) {
    using namespace QeDbDimContextOverride;
    if (context->hasOverride(kDimtofl)) record->setDimtofl(context->dimtofl());
    if (context->hasOverride(kDimsoxd)) record->setDimsoxd(context->dimImpl()->m_dimsoxd);
    if (context->hasOverride(kDimatfit)) record->setDimatfit(context->dimatfit());
    if (context->hasOverride(kDimtix)) record->setDimtix(context->dimtix());
    if (context->hasOverride(kDimtmove)) record->setDimtmove(context->dimtmove());
    // A scale that does not read, or reads as nothing, keeps the
    // record's DIMSCALE: its inverse would make the geometry endless. A
    // negative one is refused by the record ("Dimscale").
    double factor = 0.0;
    if (context->scaleFactor(factor) == 0 && std::fabs(factor) > 1e-10) record->setDimscale(1.0 / factor);
  }
  if (record->dimscale() >= -1e-10 && record->dimscale() <= 1e-10) record->setDimscale(1.0);

  // The whole block is built first; the dimension learns the results only
  // when the build succeeded, so a failed one changes nothing.
  QeDimEntityList entities;
  QeDimRecomputorPtr recomputor;
  try {
    recomputor = createRecomputor();
    recomputor->getDimParams(dimension, context);
    recomputor->measurement = -1.0;
    recomputor->adjustDefinitionPoints(record.get());
    recomputor->updateMeasurement(record.get());
    recomputor->buildBlock(entities, record.get());
  } catch (const QeError& error) {
    return static_cast<int>(error.code());
  }
  // The block is got before the dimension learns anything: a block that
  // cannot be had leaves the dimension as it was.
  QeSmartPtr<QeDbBlockTableRecord> block =
      context ? contextBlockForWrite(dimension, context) : blockForWrite(dimension);
  recomputor->setDimParams(dimension, context);
  dimension->setMeasurement(recomputor->measurement);

  const QeDbObjectId layer = dimension->layerId();
  if (!layer.isNull())
    for (QeDbEntityPtr& entity : entities)
      if (!QeDbPoint::cast(entity.get())) entity->setLayer(layer, true, true);
  const QeDbObjectId text = fillBlock(block.get(), entities, dimension->hasFields());
  copyTextField(dimension, text);
  dimension->resetBlockPlacement();
  return 0;
}

QeSmartPtr<QeDimRecomputor> QeDbAlignedDimRecomputePEImpl::createRecomputor() { return newAlignedDimRecomputor(); }
QeSmartPtr<QeDimRecomputor> QeDbRotatedDimRecomputePEImpl::createRecomputor() { return newRotatedDimRecomputor(); }
QeSmartPtr<QeDimRecomputor> QeDb2LineAngularDimRecomputePEImpl::createRecomputor() {
  return new2LineAngularDimRecomputor();
}
QeSmartPtr<QeDimRecomputor> QeDb3PointAngularDimRecomputePEImpl::createRecomputor() {
  return new3PointAngularDimRecomputor();
}
QeSmartPtr<QeDimRecomputor> QeDbRadialDimRecomputePEImpl::createRecomputor() { return qedimNewRecomputor(4); }
QeSmartPtr<QeDimRecomputor> QeDbDiametricDimRecomputePEImpl::createRecomputor() { return qedimNewRecomputor(3); }
QeSmartPtr<QeDimRecomputor> QeDbOrdinateDimRecomputePEImpl::createRecomputor() { return newOrdinateDimRecomputor(); }
QeSmartPtr<QeDimRecomputor> QeDbArcDimRecomputePEImpl::createRecomputor() { return newArcDimRecomputor(); }
QeSmartPtr<QeDimRecomputor> QeDbRadialDimLargeRecomputePEImpl::createRecomputor() { return qedimNewRecomputor(9); }

QeRxModule* QeRecomputeDimBlockModuleEntry(const QeString& requestedName) {
  return QeRxStaticModule<QeRecomputeDimBlockModule>::createModule(requestedName);
}

void qedimLoadRecomputeModule(QeDbDatabase* database) {
  QeDbHostAppServices* host = database ? database->appServices() : nullptr;
  if (!host || !host->recomputeDimBlocksRequired()) return;
  try {
    GetDynamicLinker()->obtainModule(QeString(kQeRecomputeDimBlockModuleName), true);
  } catch (const QeError&) {
    // no run-time or no such module: dimensions keep the blocks they have
  }
}

std::uint64_t qedimRecomputeCount() { return g_recomputes.load(); }
