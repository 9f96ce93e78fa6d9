#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"

#include <atomic>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDimRecomputor.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/tables/QeDbBlockTableRecord.h"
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

// The dimension's block, open for write; a new "*D" block when it has none.
QeSmartPtr<QeDbBlockTableRecord> blockForWrite(QeDbDimension* dimension) {
  const QeDbObjectId id = dimension->dimBlockId();
  QeDbDatabase* db = dimension->database();
  if (!id.isNull()) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForWrite) == 0 && object) {
      QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get());
      if (!block) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbBlockTableRecord::desc());
      return block;
    }
  }
  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
  block->setName(QeString(u"*D"));
  if (!db) {
    dimension->dimensionImpl()->m_inMemoryBlock = block;
    return block;
  }
  QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  QeDbSymbolTablePtr table = QeDbSymbolTable::cast(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  dimension->setDimBlockId(table->add(block.get()));
  return block;
}

// The block at one annotation scale (the dimension's own when the context
// has none of its own).
QeSmartPtr<QeDbBlockTableRecord> contextBlockForWrite(QeDbDimension* dimension,
                                                      QeDbDimensionObjectContextData* context) {
  if (!dimension->database()) return blockForWrite(dimension);
  const QeDbObjectId id = context->blockId();
  if (!id.isNull() && dimension->isSingleReferenceBlock()) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForWrite) == 0 && object)
      if (QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get())) return block;
  }
  QeSmartPtr<QeDbBlockTableRecord> block = blockForWrite(dimension);
  context->setBlockId(block->objectId());
  return block;
}

// Puts the new entities into the block; old entity i hands its identity
// (id, owner, reactors, extended data) to new entity i, so handles stay.
void fillBlock(QeDbBlockTableRecord* block, const QeDimEntityList& entities) {
  std::size_t next = 0;
  if (!block->objectId().isNull()) {
    std::vector<QeDbObjectPtr> surplus;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block, true, true); !it->done(); it->step()) {
      QeDbObjectPtr old = it->entity(QeDb::kForWrite);
      if (!old) continue;
      if (next < entities.size())
        old->handOverIdentity(entities[next++].get());
      else
        surplus.push_back(old);
    }
    for (QeDbObjectPtr& old : surplus) old->erase(true);
  }
  for (; next < entities.size(); ++next) qedbblock::appendEntity(block, entities[next].get());
}

class QeDbDimRecomputePEImpl : public QeDbDimensionRecomputePE {
public:
  explicit QeDbDimRecomputePEImpl(int typeCode) : m_typeCode(typeCode) {}
  // A static object: references change nothing.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  QeSmartPtr<QeDimRecomputor> createRecomputor() override { return qedimNewRecomputor(m_typeCode); }

  void updateMeasurement(QeDbDimension* dimension) override {
    EffectiveVariables record(dimension);
    QeDimRecomputorPtr recomputor = createRecomputor();
    recomputor->getDimParams(dimension, nullptr);
    recomputor->measurement = -1.0;
    recomputor->adjustDefinitionPoints(record.get());
    recomputor->updateMeasurement(record.get());
    dimension->setMeasurement(recomputor->measurement);
    recomputor->setDimParams(dimension, nullptr);
  }

  QeString formatMeasurement(const QeDbDimension* dimension, double value, const QeString& format) override {
    EffectiveVariables record(dimension);
    QeDimRecomputorPtr recomputor = createRecomputor();
    recomputor->getDimParams(dimension, nullptr);
    recomputor->measurement = value;
    recomputor->dimensionText = format;
    return recomputor->formatMeasurement(record.get());
  }

  int recomputeDimBlock(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override {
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
      // record's DIMSCALE: its inverse would make the geometry endless.
      double factor = 0.0;
      if (context->scaleFactor(factor) == 0 && factor > 1e-10) record->setDimscale(1.0 / factor);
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
    recomputor->setDimParams(dimension, context);
    dimension->setMeasurement(recomputor->measurement);

    QeSmartPtr<QeDbBlockTableRecord> block =
        context ? contextBlockForWrite(dimension, context) : blockForWrite(dimension);
    const QeDbObjectId layer = dimension->layerId();
    if (!layer.isNull())
      for (QeDbEntityPtr& entity : entities)
        if (!QeDbPoint::cast(entity.get())) entity->setLayer(layer, true, true);
    fillBlock(block.get(), entities);
    dimension->resetBlockPlacement();
    return 0;
  }

private:
  int m_typeCode;
};

struct Attachment {
  QeRxClass* (*desc)();
  int typeCode;
};

// The nine classes in the order they get the protocol.
const Attachment kAttachments[] = {
    {&QeDbAlignedDimension::desc, 1},      {&QeDbRotatedDimension::desc, 0},     {&QeDb2LineAngularDimension::desc, 2},
    {&QeDb3PointAngularDimension::desc, 5}, {&QeDbRadialDimension::desc, 4},     {&QeDbDiametricDimension::desc, 3},
    {&QeDbOrdinateDimension::desc, 6},     {&QeDbArcDimension::desc, 8},         {&QeDbRadialDimensionLarge::desc, 9},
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
    for (std::size_t i = 0; i < std::size(kAttachments); ++i)
      kAttachments[i].desc()->addProtocol(QeDbDimensionRecomputePE::desc(), &m_extensions[i]);
  }

  void stopModule() override {
    for (const Attachment& attachment : kAttachments)
      if (QeRxClass* cls = attachment.desc()) cls->removeProtocol(QeDbDimensionRecomputePE::desc());
    if (m_owner) m_owner->release();
    m_owner = nullptr;
  }

private:
  QeDbDimRecomputePEImpl m_extensions[9] = {QeDbDimRecomputePEImpl(1), QeDbDimRecomputePEImpl(0),
                                            QeDbDimRecomputePEImpl(2), QeDbDimRecomputePEImpl(5),
                                            QeDbDimRecomputePEImpl(4), QeDbDimRecomputePEImpl(3),
                                            QeDbDimRecomputePEImpl(6), QeDbDimRecomputePEImpl(8),
                                            QeDbDimRecomputePEImpl(9)};
  QeRxModule* m_owner = nullptr;
};

}  // namespace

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
