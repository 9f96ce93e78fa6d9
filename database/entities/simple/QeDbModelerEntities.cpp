/*
 * Carries regions, solids and bodies through a drawing without interpreting their geometry. The
 * three classes share one implementation type with one block of stored data, which the DWG and DXF
 * field lists fill on reading and hand back on writing through a single hook. The geometric
 * operations check that the object is open in the right way and then return kNoModeller, and
 * drawing succeeds without output. A caller therefore has to look at the return codes, since
 * outputs such as a plane or markers are left untouched.
 */
#include "database/entities/simple/QeDbModelerEntities.h"

#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeObjectWithImpl.h"

namespace {

// This and the next two factories pair a different class with the same QeDbModelerGeometryImpl.
// The unchecked cast in modelerImpl() depends on that pairing.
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

// The three classes name QeDbEntity as their parent, because QeDbModelerEntity declares no runtime
// class of its own.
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

// Returns a reference into the object, not a copy, so it must not be kept beyond the object's
// life.
const QeDbPlaceholderData& QeDbModelerEntity::modelerData() const {
  checkOpenForRead();
  return modelerImpl()->m_modelerData;
}

bool QeDbModelerEntity::drawWorldImpl(QeGiWorldDraw*) const {
  checkOpenForRead();
  return true;
}

// The markers vector is left as the caller passed it.
int QeDbModelerEntity::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath&, std::vector<std::int32_t>&) const {
  checkOpenForRead();
  return kNoModeller;
}

// The null test comes first because other is used straight after. Both objects must be open for
// write, even though neither is changed here.
int QeDbModelerEntity::booleanOper(int, QeDbModelerEntity* other) {
  if (!other) return eQeInvalidInput;
  checkOpenForWrite();
  other->checkOpenForWrite();
  return kNoModeller;
}

// Leaves origin and normal unset; callers must test the result before using them.
int QeDbRegion::getPlane(QeGePoint3d&, QeGeVector3d&) const {
  checkOpenForRead();
  return kNoModeller;
}

// Since getPlane fails without writing its outputs, the z axis is put in here, so the caller gets
// a usable unit vector along with the error code.
int QeDbRegion::normal(QeGeVector3d& normal) const {
  QeGePoint3d origin;
  const int rc = getPlane(origin, normal);
  if (rc != 0) normal = QeGeVector3d(0.0, 0.0, 1.0);
  return rc;
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

// The cast is unchecked, so the hook may run just on modeler entities. It gives writable access
// even from a const object, which lets the read and write hooks share it.
QeDbPlaceholderData& dataOf(const QeDbObject* o) {
  return static_cast<const QeDbModelerEntity*>(o)->modelerImpl()->m_modelerData;
}

// The modeller's data are kept as they came: the DWG bits and references,
// or every DXF group up to the next record or the extended data.
const QeDbFieldHook kModelerDataHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { dataOf(o).readDwg(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { dataOf(o).writeDwg(f); },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { dataOf(o).readDxf(f); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { dataOf(o).writeDxf(f); }};

// The list and its steps are function statics, built on the first call and shared by the three
// classes.
const QeDbFieldList& modelerDwgList() {
  static const QeDbFieldStep steps[] = {qefw::hook("modeler data", kModelerDataHook)};
  static const QeDbFieldList list{"AcDbModelerGeometry", steps};
  return list;
}

// One step is enough, as the hook itself takes in all the groups that belong to the data.
const QeDbFieldList& modelerDxfList() {
  static const QeDbFieldStep steps[] = {qefw::start("modeler data", kModelerDataHook)};
  static const QeDbFieldList list{"AcDbModelerGeometry", steps, nullptr, true};
  return list;
}

}  // namespace

// The common entity fields come before the modeler data. writeDwgFields keeps the same order, and
// the two must change together.
void QeDbModelerEntity::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(modelerDwgList(), this, filer);
}

void QeDbModelerEntity::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(modelerDwgList(), this, filer);
}

int QeDbModelerEntity::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A failure in the common fields ends the read before the modeler data are touched.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(modelerDxfList(), this, filer);
  return 0;
}

void QeDbModelerEntity::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // Release 12 has no such entities.
  if (filer->dwgVersion() <= 16) return;
  // The version test above stands before this call, so an old file gets no common fields without
  // the data that should follow them.
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(modelerDxfList(), this, filer);
}
