// A dimension's audit, the style it falls back to when its own is gone,
// and what cloning does with its "*D" block.

#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "kernel/QeError.h"

namespace {

// A record outside any database holding the drawing's own dimension
// variables.
QeSmartPtr<QeDbDimStyleTableRecord> headerVariables(QeDbDatabase* db) {
  // With a null database the container comes back as it was created, with no drawing variables
  // copied in.
  QeSmartPtr<QeDbDimStyleTableRecord> record = qedbNewDimStyleContainer();
  if (db) qedbCopyDimensionVariablesTo(db, record.get());
  return record;
}

// A null id, an id that does not open and an object of another class all answer false. The audit
// tests for null separately, because that case has its own message (652 instead of 653).
bool isTextStyle(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0 || !object) return false;
  return QeDbTextStyleTableRecord::cast(object.get()).get() != nullptr;
}

}  // namespace

// The id comes in by reference, so a fix lands directly in the entity's own field. Once there is
// an audit info, both paths end in the override audit, whether the style was good or not.
void qedimAuditDimStyle(QeDbObjectImpl* impl, QeDbObjectId& styleId, QeAuditInfo* auditInfo) {
  if (!auditInfo) return;
  QeDbObjectPtr style;
  if (!styleId.isNull() && styleId.openObject(style, QeDb::kForRead) == 0 && qedbDimStyle(style.get())) {
    auditDimStyleOverrides(auditInfo, impl->objectId());
    return;
  }
  auditInfo->addErrorsFound(1);
  QeDbDatabase* db = impl->database();
  const QeDbObjectId replacement = qedbFirstDimStyleId(db);
  QeDbObjectPtr self;
  // The message quotes the old id, so it is built before the id is overwritten below. For an
  // entity without an id, self stays null: the error is counted but not printed, and the upgrade
  // to write is skipped.
  if (!impl->objectId().isNull() && impl->objectId().openObject(self, QeDb::kForRead, true) == 0 && self)
    auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, 659, auditIdText(styleId).c_str()),
                                   qedbFormatMessage(db, 497), qedbSymbolTableRecordName(replacement));
  // When the table offers no first record, the replacement is null; the id then stays as found and
  // no fix is counted.
  if (auditInfo->isFixing() && !replacement.isNull()) {
    if (self && !self->isWriteEnabled()) self->upgradeToWrite();
    styleId = replacement;
    auditInfo->addErrorsFixed(1);
  }
  auditDimStyleOverrides(auditInfo, impl->objectId());
}

void QeDbDimensionImpl::audit(QeAuditInfo* auditInfo) {
  // Remembered because auditDimStyle may replace the field by reference. Comparing the two ids
  // afterwards is how this method learns that a replacement took place.
  const QeDbObjectId old = m_dimStyleId;
  auditDimStyle(auditInfo);
  if (!auditInfo || objectId().isNull()) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForRead, true) != 0 || !self) return;
  QeDbDimension* dimension = QeDbDimension::cast(self.get()).get();
  if (!dimension) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  auto makeWritable = [&] {
    if (!dimension->isWriteEnabled()) dimension->upgradeToWrite();
  };
  // Counts the errors found by the checks below; a bad style id was already counted by
  // auditDimStyle.
  int count = 0;
  // After a swap the drawing's own variables become the overrides on the new style, the same
  // remedy that repairMissingDimStyle applies.
  if (fixing && m_dimStyleId != old) {
    makeWritable();
    writeDimStyleOverrides(m_dimStyleId, dimension, headerVariables(db).get());
  }
  struct Angle {
    double* value;
    int message;
  };
  // Each entry points at the member itself, so one loop both checks and resets the three angles.
  // The limit is exclusive and applies to the magnitude: -2e10 is reported and set to 0 when
  // fixing, while exactly 1e10 passes.
  for (const Angle& angle : {Angle{&m_blockRotation, 649}, Angle{&m_obliqueAngle, 650}, Angle{&m_textRotation, 651}}) {
    if (!(std::fabs(*angle.value) > 1e10)) continue;
    ++count;
    auditInfo->printErrorForObject(dimension, qedbFormatMessage(db, angle.message, *angle.value),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 720));
    if (fixing) {
      makeWritable();
      *angle.value = 0.0;
    }
  }
  // The text style is judged on the style with the dimension's overrides applied, so a bad id is
  // found whichever of the two it comes from.
  QeSmartPtr<QeDbDimStyleTableRecord> effective = qedbNewDimStyleContainer();
  try {
    applyDimVarOverrides(m_dimStyleId, dimension, effective.get());
  } catch (const QeError&) {
    // Damaged override data has been reported above (and cut when fixing);
    // the check goes on with the values read before the damage.
  }
  QeDbDimStyleRecord* record = qedbDimStyle(effective.get());
  const QeDbObjectId textStyle = record->dimStyleImpl()->m_DIMTXSTY;
  // 652 stands for no text style at all, 653 for an id that leads to something else, and 0 for
  // nothing to report.
  const int message = textStyle.isNull() ? 652 : (isTextStyle(textStyle) ? 0 : 653);
  if (message != 0) {
    ++count;
    auditInfo->printErrorForObject(dimension, qedbFormatMessage(db, message), qedbFormatMessage(db, 497),
                                   qedbFormatMessage(db, 514));
    if (fixing && db) {
      record->dimStyleImpl()->m_DIMTXSTY = db->firstTextStyleId();
      makeWritable();
      writeDimStyleOverrides(m_dimStyleId, dimension, effective.get());
    }
  }
  if (count > 0) {
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
}

// Acts when the style id is null or erased; a dimension with a live style, or one outside a
// database, is left alone. The argument must be the object this impl belongs to.
void QeDbDimensionImpl::repairMissingDimStyle(QeDbDimension* dimension) {
  dimension->checkOpenForRead();
  if (!m_dimStyleId.isNull() && !m_dimStyleId.isErased()) return;
  QeDbDatabase* db = dimension->database();
  if (!db) return;
  // Has to come before the overrides are written, since the last line reads the new style back
  // from m_dimStyleId.
  dimension->setDimensionStyle(db->getDIMSTYLE());
  QeSmartPtr<QeDbDimStyleTableRecord> variables = headerVariables(db);
  dimension->checkOpenForWrite();
  writeDimStyleOverrides(m_dimStyleId, dimension, variables.get());
}

// ---------------------------------------------------------------------------
// Cloning

void QeDbDimension::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbEntity::adoptClone(pair, owner, idMap);
  QeDbObjectPtr sourceObject = pair.key().openObjectOrThrow(QeDb::kForRead);
  QeDbDimension* source = QeDbDimension::cast(sourceObject.get()).get();
  if (!source) throw QeError(eQeNotThatKindOfClass);
  if (idMap.deepCloneContext() != QeDbCloneContext::kDeepClone) return;
  // A lookup pair: the key is the source's block, and compute fills in what the mapping knows
  // about it.
  QeDbIdPair block(source->dimensionImpl()->m_blockId, QeDbObjectId(), false);
  // Ownership needs three things: the source has a block, that block was cloned in the same
  // operation, and the source was itself its sole user. Copying just the dimension leaves the
  // block unmapped, so the copy shares it and is marked for a rebuild.
  const bool own = !block.key().isNull() && idMap.compute(block) && block.isCloned() &&
                   source->dimensionImpl()->m_singleReferenceBlock;
  dimensionImpl()->m_singleReferenceBlock = own;
  // A copy sharing its source's block builds its own on the next recompute.
  if (!own) setGraphicsModified(true);
}

QeDbObjectPtr QeDbDimension::wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const {
  QeDbObjectPtr clone = QeDbEntity::wblockCloneImpl(idMap, flag);
  const int context = idMap.deepCloneContext();
  if (context != 6 && context != 8 && context != 9 && context != 10 && context != 11) return clone;
  const QeDbObjectId blockId = dimensionImpl()->m_blockId;
  QeDbObjectPtr blockObject;
  // From here on, each early return hands back the clone with its block reference as the base
  // class left it.
  if (blockId.isNull() || blockId.openObject(blockObject, QeDb::kForRead) != 0 || !blockObject) return clone;
  QeDbBlockTableRecord* block = QeDbBlockTableRecord::cast(blockObject.get()).get();
  if (!block) QeThrowNotThatKindOfClass(blockObject->classDescriptor(), QeDbBlockTableRecord::desc());
  QeDbDatabase* dest = idMap.destDb();
  // A name clash matters for a named block going into another database; anonymous blocks and
  // clones within the source database end here.
  if (!clone || qedbblock::isAnonymous(block) || !dest || dest == idMap.origDb()) return clone;
  QeDbObjectPtr tableObject = dest->blockTableId().openObjectOrThrow(QeDb::kForRead);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table || !table->has(block->getName())) return clone;
  QeDbDimension* dimension = QeDbDimension::cast(clone.get()).get();
  if (!dimension) throw QeError(eQeNotThatKindOfClass);
  // The destination's block of that name is not this dimension's picture.
  dimension->setDimBlockId(QeDbObjectId(), true);
  return clone;
}
