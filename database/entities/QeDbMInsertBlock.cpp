#include "database/entities/QeDbMInsertBlock.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbBlockReferenceSupport.h"
#include "database/entities/QeDbText.h"

namespace {

QeRxObjectPtr makeMInsert() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbMInsertBlock, QeDbMInsertBlockImpl>::createInstance());
}

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbMInsertBlock, QeDbBlockReference, u"AcDbMInsertBlock", makeMInsert, 19, 0, 0, u"INSERT",
                        u"ObjectDBX Classes", 0x83)

QeDbMInsertBlock::QeDbMInsertBlock(QeDbObjectImpl* impl) : QeDbBlockReference(impl) {}
QeDbMInsertBlock::~QeDbMInsertBlock() = default;

std::vector<QeGeVector3d> QeDbMInsertBlockImpl::cellOffsets() const {
  const double columnStep = m_scale.sx != 0.0 ? m_columnSpacing / m_scale.sx : 0.0;
  const double rowStep = m_scale.sy != 0.0 ? m_rowSpacing / m_scale.sy : 0.0;
  const int rows = std::max<int>(m_rowCount, 1);
  const int columns = std::max<int>(m_columnCount, 1);
  std::vector<QeGeVector3d> offsets;
  offsets.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) offsets.emplace_back(c * columnStep, r * rowStep, 0.0);
  return offsets;
}

QeSmartPtr<QeDbMInsertBlock> QeDbMInsertBlock::createObject() { return qedbCreateObject<QeDbMInsertBlock>(); }

std::int16_t QeDbMInsertBlock::rowCount() const {
  checkOpenForRead();
  return minsertImpl()->m_rowCount;
}
void QeDbMInsertBlock::setRowCount(std::int16_t count) {
  checkOpenForWrite();
  minsertImpl()->m_rowCount = count;
}
std::int16_t QeDbMInsertBlock::columnCount() const {
  checkOpenForRead();
  return minsertImpl()->m_columnCount;
}
void QeDbMInsertBlock::setColumnCount(std::int16_t count) {
  checkOpenForWrite();
  minsertImpl()->m_columnCount = count;
}
double QeDbMInsertBlock::rowSpacing() const {
  checkOpenForRead();
  return minsertImpl()->m_rowSpacing;
}
void QeDbMInsertBlock::setRowSpacing(double spacing) {
  checkOpenForWrite();
  minsertImpl()->m_rowSpacing = spacing;
}
double QeDbMInsertBlock::columnSpacing() const {
  checkOpenForRead();
  return minsertImpl()->m_columnSpacing;
}
void QeDbMInsertBlock::setColumnSpacing(double spacing) {
  checkOpenForWrite();
  minsertImpl()->m_columnSpacing = spacing;
}

void QeDbMInsertBlock::readDwgFields(QeDbDwgFiler* filer) {
  QeDbBlockReference::readDwgFields(filer);
  QeDbMInsertBlockImpl* m = minsertImpl();
  m->m_columnCount = filer->rdInt16();
  m->m_rowCount = filer->rdInt16();
  m->m_columnSpacing = filer->rdDouble();
  m->m_rowSpacing = filer->rdDouble();
}

void QeDbMInsertBlock::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbBlockReference::writeDwgFields(filer);
  QeDbMInsertBlockImpl* m = minsertImpl();
  filer->wrInt16(m->m_columnCount);
  filer->wrInt16(m->m_rowCount);
  filer->wrDouble(m->m_columnSpacing);
  filer->wrDouble(m->m_rowSpacing);
}

int QeDbMInsertBlock::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbMInsertBlock"))) return 0;
  bool array = false;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 66) {
      filer->rdInt16();
      continue;
    }
    readReferenceDxfGroup(filer, code, array);
  }
  finishDxfRead(filer);
  readFollowersAfterData(filer);
  return 0;
}

void QeDbMInsertBlock::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  QeDbMInsertBlockImpl* m = minsertImpl();
  filer->wrSubclassMarker(QeString(u"AcDbMInsertBlock"));
  const bool follows = !m->firstEntityId().isNull();
  if (follows || filer->includesDefaultValues()) filer->wrInt16(66, follows ? 1 : 0);
  filer->wrString(2, qedbSymbolTableRecordName(m->m_blockId));
  filer->wrPoint3d(10, m->positionInEcs());
  filer->wrDoubleOpt(41, m->m_scale.sx, 1.0);
  filer->wrDoubleOpt(42, m->m_scale.sy, 1.0);
  if (filer->dwgVersion() <= 16) {
    filer->wrAngleOpt(50, m->m_rotation, 0.0);
    filer->wrDoubleOpt(43, m->m_scale.sz, 1.0);
  } else {
    filer->wrDoubleOpt(43, m->m_scale.sz, 1.0);
    filer->wrAngleOpt(50, m->m_rotation, 0.0);
  }
  filer->wrInt16(70, m->m_columnCount);
  filer->wrInt16(71, m->m_rowCount);
  filer->wrDoubleOpt(44, m->m_columnSpacing, 0.0);
  filer->wrDoubleOpt(45, m->m_rowSpacing, 0.0);
  filer->wrVector3dOpt(210, m->m_normal, QeGeVector3d(0.0, 0.0, 1.0));
}

int QeDbMInsertBlock::transformByImpl(const QeGeMatrix3d& matrix) {
  const int rc = QeDbBlockReference::transformByImpl(matrix);
  if (rc != 0) return rc;
  const double scale = std::max({matrix.getCsXAxis().length(), matrix.getCsYAxis().length(),
                                 matrix.getCsZAxis().length()});
  minsertImpl()->m_rowSpacing *= scale;
  minsertImpl()->m_columnSpacing *= scale;
  return 0;
}

void QeDbMInsertBlock::audit(QeAuditInfo* auditInfo) {
  QeDbBlockReference::audit(auditInfo);
  if (!auditInfo) return;
  QeDbMInsertBlockImpl* m = minsertImpl();
  int found = 0;
  if (m->m_rowCount < 1) {
    ++found;
    auditInfo->printErrorForObject(this, qedbBlkFormat(u"Number of rows (%d)", static_cast<int>(m->m_rowCount)),
                                   QeString(u"Not >0"), qedbBlkFormat(u"Set to %d", 1));
    if (auditInfo->isFixing()) m->m_rowCount = 1;
  }
  if (m->m_columnCount < 1) {
    ++found;
    auditInfo->printErrorForObject(this, qedbBlkFormat(u"Number of columns (%d)", static_cast<int>(m->m_columnCount)),
                                   QeString(u"Not >0"), qedbBlkFormat(u"Set to %d", 1));
    if (auditInfo->isFixing()) m->m_columnCount = 1;
  }
  auditInfo->addErrorsFound(found);
  if (auditInfo->isFixing()) auditInfo->addErrorsFixed(found);
}
