/*
 * Places one block in a grid by adding row and column counts and spacings to a plain block
 * reference. The values live in the implementation object; the entity's accessors check the open
 * mode before they touch them. One field description yields both the DWG and the DXF list, and the
 * filing methods walk these after the entity base has filed its own data. Drawing code gets the
 * grid as offsets worked out from the counts, the spacings and the current scale, while transforms
 * stretch the spacings and an audit reports counts below one.
 */
#include "database/entities/QeDbMInsertBlock.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbBlockNames.h"
#include "database/entities/QeDbBlockReferenceSupport.h"
#include "database/entities/QeDbText.h"

namespace {

QeRxObjectPtr makeMInsert() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbMInsertBlock, QeDbMInsertBlockImpl>::createInstance());
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbMInsertBlock, QeDbBlockReference, u"AcDbMInsertBlock", makeMInsert)

QeDbMInsertBlock::QeDbMInsertBlock(QeDbObjectImpl* impl) : QeDbBlockReference(impl) {}
QeDbMInsertBlock::~QeDbMInsertBlock() = default;

// Offsets are given in the block's space before the reference's scale, so each spacing is divided
// by it. With column spacing 10 and x scale 2 the step is 5, which the scale brings back to 10.
// Two rows of three columns give six offsets, the first row's three coming first.
std::vector<QeGeVector3d> QeDbMInsertBlockImpl::cellOffsets(const QeDbBlockReference* self) const {
  QeGeScale3d scale = m_scale;
  // The stored scale is the starting value; the call puts the current annotation scale's in its
  // place when the reference has one.
  qedbCurrentPlacementScale(self, scale);
  // A zero scale gives a zero step instead of a division by zero, so the cells fall on one
  // another. A negative scale turns the step round, which cancels the mirroring: 10 / -2 is -5,
  // and -5 * -2 is 10 again.
  const double columnStep = scale.sx != 0.0 ? m_columnSpacing / scale.sx : 0.0;
  const double rowStep = scale.sy != 0.0 ? m_rowSpacing / scale.sy : 0.0;
  // New objects start with counts of 0, so without this floor a grid whose counts were never set
  // would yield no cell at all.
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
// Any value is stored, zero and negative ones too: cellOffsets raises them to 1 for its own use,
// and audit is where they are reported.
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

// ---------------------------------------------------------------------------
// Field lists

#define QEMI_MEMBER(member) QEFW_MEMBER(QeDbMInsertBlock, minsertImpl, member)
// Uses minsertOf ahead of its definition, which works because the macro is expanded only later,
// inside fields().
#define QEMI_NORMAL qefw::ref([](const QeDbObject* o, int) { return &minsertOf(o)->minsertImpl()->normalForWrite(); })

namespace {
// The field accessors receive a const object even when they are to fill it, hence the const_cast.
// The static_cast checks nothing, so the lists may be walked only on a QeDbMInsertBlock.
QeDbMInsertBlock* minsertOf(const QeDbObject* o) { return const_cast<QeDbMInsertBlock*>(static_cast<const QeDbMInsertBlock*>(o)); }
}  // namespace

// DWG: the reference's data, then the array. DXF writes the reference's
// groups again under its own marker, the array among them.
const QeDbDescribedFields& QeDbMInsertBlock::fields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  // The groups of the reference proper are read as the block reference reads them.
  static constexpr auto readGroup = [](QeDbObject* o, QeDbDxfFiler* f, int code) {
    bool array = false;
    minsertOf(o)->readReferenceDxfGroup(f, code, array);
  };
  static const QeDbFieldHook placed{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                      minsertOf(o)->finishDxfRead(f);
                                    }};
  // Only the counts and spacings name a DWG kind. The scales, rotation and normal have kNone,
  // since DWG gets the reference's data through the part at the top. Rotation is listed twice, in
  // two version bands that exclude each other, to give it a different place in the order.
  static const QeDbFieldEntry entries[] = {
      qefw::only(kQeDbFieldDwg, qefw::part(qedbBlockReferenceFields())),
      qefw::subclass(u"AcDbMInsertBlock"),
      // Only attributes count as followers.
      qefw::ofObject<qedbrefkind::FollowFlag<true, false>>("attributes follow", c::kFollowFlag),
      qefw::only(kQeDbFieldDxf, qefw::value<qefwkind::ResolvedRecord<QeDbReferencedBlockNames>>("block", c::kName,
                                                                                            QEMI_MEMBER(m_blockId))),
      qefw::only(kQeDbFieldDxf, qefw::value<qedbrefkind::EcsPosition>("position", c::kFirstPoint, QEMI_MEMBER(m_position))),
      qefw::value("scale x", T::kDouble, K::kNone, c::kScaleX, QEMI_MEMBER(m_scale.sx), W::kNotDefault, 1.0),
      qefw::value("scale y", T::kDouble, K::kNone, c::kScaleY, QEMI_MEMBER(m_scale.sy), W::kNotDefault, 1.0),
      // Files up to release 12 give the rotation before the z scale.
      qefw::in(qefwband::kUpToAC1009, qefw::value("rotation", T::kAngle, K::kNone, c::kRotation, QEMI_MEMBER(m_rotation),
                                              W::kNotDefault, 0.0)),
      qefw::value("scale z", T::kDouble, K::kNone, c::kScaleZ, QEMI_MEMBER(m_scale.sz), W::kNotDefault, 1.0),
      qefw::in(qefwband::kAfterAC1009, qefw::value("rotation", T::kAngle, K::kNone, c::kRotation,
                                               QEMI_MEMBER(m_rotation), W::kNotDefault, 0.0)),
      qefw::value("column count", T::kInt16, K::kBS, c::kColumnCount, QEMI_MEMBER(m_columnCount)),
      qefw::value("row count", T::kInt16, K::kBS, c::kRowCount, QEMI_MEMBER(m_rowCount)),
      qefw::value("column spacing", T::kDouble, K::kBD, c::kColumnSpacing, QEMI_MEMBER(m_columnSpacing),
                  W::kNotDefault),
      qefw::value("row spacing", T::kDouble, K::kBD, c::kRowSpacing, QEMI_MEMBER(m_rowSpacing), W::kNotDefault),
      // Read as the reference reads it: made a unit vector.
      qefw::value<qedbrefkind::UnitNormal>("normal", c::kNormal, QEMI_NORMAL),
      qefw::value("normal", T::kVector3d, K::kNone, c::kNormal, QEMI_NORMAL, W::kNotDefault, 0.0, 0.0, 1.0),
      qefw::finish("placed", placed),
      qefw::finish("normal part", qedbReferenceDropNormalHook()),
  };
  // Built on the first call and kept for the rest of the program; both list getters hand out
  // references into this one object.
  static const QeDbDescribedFields described({"AcDbMInsertBlock", "INSERT", entries, readGroup});
  return described;
}

const QeDbFieldStepList& QeDbMInsertBlock::dwgFieldList() { return fields().dwg(); }
const QeDbFieldStepList& QeDbMInsertBlock::dxfFieldList() { return fields().dxf(); }

#undef QEMI_MEMBER

// ---------------------------------------------------------------------------
// Filing

void QeDbMInsertBlock::readDwgFields(QeDbDwgFiler* filer) {
  // Goes to the entity base and passes over the block reference's own reader: the field list
  // already begins with the reference's data, which would otherwise be read twice. The writer
  // follows the same order.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbMInsertBlock::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbMInsertBlock::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  // A false result ends the read with success but without the followers; only an error from the
  // entity base is passed on as a code.
  if (!qedbFieldsReadDxf(dxfFieldList(), this, filer)) return 0;
  readFollowersAfterData(filer);
  return 0;
}

void QeDbMInsertBlock::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

int QeDbMInsertBlock::transformByImpl(const QeGeMatrix3d& matrix) {
  // The reference is transformed first, so when that fails the spacings keep their values and
  // still fit it.
  const int rc = QeDbBlockReference::transformByImpl(matrix);
  if (rc != 0) return rc;
  // Both spacings take one factor, the length of the longest axis. A uniform scale of 3 turns a
  // spacing of 10 into 30; a rotation or a mirror gives 1, and as a length is never negative the
  // spacings keep their signs.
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
  // Counts the bad values, at most one for rows and one for columns. The messages are printed
  // before a value is changed, so they show the old one.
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
  // Fixed equals found because in fixing mode each reported count has been set to 1 above. Rows 0
  // and columns -2 give 2 found and 2 fixed; without fixing, 2 found and both values left as they
  // are.
  if (auditInfo->isFixing()) auditInfo->addErrorsFixed(found);
}
