#include "database/entities/simple/QeDbModelerEntities.h"

#include "database/core/QeDbFiler.h"
#include "database/core/QeObjectWithImpl.h"

namespace {

QeRxObjectPtr makeRegion() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbRegion, QeDbModelerGeometryImpl>::createInstance());
}
QeRxObjectPtr make3dSolid() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDb3dSolid, QeDbModelerGeometryImpl>::createInstance());
}
QeRxObjectPtr makeBody() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbBody, QeDbModelerGeometryImpl>::createInstance());
}

// What every operation of the missing modeller answers.
constexpr int kNoModeller = eQeNotImplementedYet;

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbRegion, QeDbEntity, u"AcDbRegion", makeRegion, 19, 0, 0, u"REGION",
                        u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDb3dSolid, QeDbEntity, u"AcDb3dSolid", make3dSolid, 19, 0, 0, u"3DSOLID",
                        u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbBody, QeDbEntity, u"AcDbBody", makeBody, 19, 0, 0, u"BODY", u"ObjectDBX Classes", 0x83)

QeDbModelerEntity::QeDbModelerEntity(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbRegion::QeDbRegion(QeDbObjectImpl* impl) : QeDbModelerEntity(impl) {}
QeDbRegion::~QeDbRegion() = default;
QeDb3dSolid::QeDb3dSolid(QeDbObjectImpl* impl) : QeDbModelerEntity(impl) {}
QeDb3dSolid::~QeDb3dSolid() = default;
QeDbBody::QeDbBody(QeDbObjectImpl* impl) : QeDbModelerEntity(impl) {}
QeDbBody::~QeDbBody() = default;

QeSmartPtr<QeDbRegion> QeDbRegion::createObject() { return qedbCreateObject<QeDbRegion>(); }
QeSmartPtr<QeDb3dSolid> QeDb3dSolid::createObject() { return qedbCreateObject<QeDb3dSolid>(); }
QeSmartPtr<QeDbBody> QeDbBody::createObject() { return qedbCreateObject<QeDbBody>(); }

const QeDbPlaceholderData& QeDbModelerEntity::modelerData() const {
  checkOpenForRead();
  return modelerImpl()->m_modelerData;
}

bool QeDbModelerEntity::drawWorldImpl(QeGiWorldDraw*) const {
  checkOpenForRead();
  return true;
}

int QeDbModelerEntity::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath&, std::vector<std::int32_t>&) const {
  checkOpenForRead();
  return kNoModeller;
}

int QeDbModelerEntity::booleanOper(int, QeDbModelerEntity* other) {
  if (!other) return eQeInvalidInput;
  checkOpenForWrite();
  other->checkOpenForWrite();
  return kNoModeller;
}

int QeDbRegion::getPlane(QeGePoint3d&, QeGeVector3d&) const {
  checkOpenForRead();
  return kNoModeller;
}

int QeDbRegion::normal(QeGeVector3d& normal) const {
  QeGePoint3d origin;
  const int rc = getPlane(origin, normal);
  if (rc != 0) normal = QeGeVector3d(0.0, 0.0, 1.0);
  return rc;
}

void QeDbModelerEntity::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  modelerImpl()->m_modelerData.readDwg(filer);
}

void QeDbModelerEntity::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  modelerImpl()->m_modelerData.writeDwg(filer);
}

int QeDbModelerEntity::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  return modelerImpl()->m_modelerData.readDxf(filer);
}

void QeDbModelerEntity::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  if (filer->dwgVersion() <= 16) return;
  QeDbEntity::writeDxfFields(filer);
  modelerImpl()->m_modelerData.writeDxf(filer);
}
