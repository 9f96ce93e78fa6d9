/*
 * Gives the surface entities (plain, planar, extruded, revolved, swept, lofted, NURBS) their
 * editing, transforming and filing code. An entity pairs a modeler body with isoline counts and,
 * for the four created kinds, with the creation data it was built from. Body calls are forwarded
 * to the modeler object, while the rest is filed through field lists that start with the plain
 * surface's list and serve both DWG and DXF. The create methods fill the body first and store
 * creation data once that has worked. On saving to older versions a NURBS surface gives its
 * identity to a plain surface and leaves an xrecord, from which loading makes a NURBS surface
 * again.
 */
#include "database/entities/solids/QeDbSurface.h"

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "graphics/gi/QeGiTraits.h"
#include "database/core/QeDbClassRows.h"

namespace {


// These strings end up in saved drawings and are compared exactly on load. The first names an
// xrecord in the extension dictionary, the next three are 102 group texts inside it, and the last
// is a 1000 string in extended data. Changing one would leave the data in existing drawings
// unrecognised.
const QeString kRoundTripKey(u"ACAD_XREC_ROUNDTRIP");
const QeString kNurbKey(u"AcadNurbSurfaceData");
const QeString kDecomposedTypeKey(u"AcadModlrDecomposedType");
const QeString kDecomposedChecksumKey(u"AcadModlrDecomposedChecksum");
const QeString kSavedByKey(u"AcDbSavedByObjectVersion");

// Matrices go as 16 doubles, row by row.
void writeMatrixDwg(QeDbDwgFiler* f, const QeGeMatrix3d& m) {
  // k / 4 gives the row and k % 4 the column, so k = 6 is entry[1][2]. DWG carries no tags here,
  // which means the reader has to use the same mapping or it loads a transposed matrix without an
  // error.
  for (int k = 0; k < 16; ++k) f->wrDouble(m.entry[k / 4][k % 4]);
}
void readMatrixDwg(QeDbDwgFiler* f, QeGeMatrix3d& m) {
  for (int k = 0; k < 16; ++k) m.entry[k / 4][k % 4] = f->rdDouble();
}
// The sixteen groups share one code, so an element's place is known just from its position in the
// run. readMatrixDxf depends on the groups standing together, without another code between them.
void writeMatrixDxf(QeDbDxfFiler* f, int code, const QeGeMatrix3d& m) {
  for (int k = 0; k < 16; ++k) f->wrDouble(code, m.entry[k / 4][k % 4]);
}
// The first group is current (claimed, not read); fifteen more of the same code
// must follow, else eQeBadDxfSequence: a matrix cut short is refused whole.
void readMatrixDxf(QeDbDxfFiler* f, int code, QeGeMatrix3d& m) {
  // The values are gathered in a local matrix and assigned at the end. When the sequence breaks
  // off and the throw happens, m still holds what it had before.
  QeGeMatrix3d read;
  read.entry[0][0] = f->rdDouble();
  for (int k = 1; k < 16; ++k) {
    if (f->nextItem() != code) throw QeError(eQeBadDxfSequence);
    read.entry[k / 4][k % 4] = f->rdDouble();
  }
  m = read;
}

// An embedded entity read from DXF: every failure is the record's.
void readEmbeddedDxf(QeDbDxfFiler* f, QeDbEntityPtr& holder) {
  // The return code becomes an exception because the dxfIn functions of the field steps return
  // void. QeDbSurface::readDxfFields catches it and reports eQeBadDxfSequence, so the code in rc
  // does not reach that method's caller.
  if (const int rc = qedbReadEmbeddedEntityDxf(f, holder, 90)) throw QeError(rc);
}

// A matrix in DXF: sixteen groups of the step's code (DWG files it with
// the creation data).
struct SurfaceMatrixGroups {
  using Member = QeGeMatrix3d;
  static constexpr const char* kName = "matrix groups";
  static void dxfIn(QeGeMatrix3d& m, const QeDbFieldStep& s, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    // On entry the walk has already taken the group code, which is the state readMatrixDxf
    // expects: it reads a value at once and asks for the next code after that.
    readMatrixDxf(f, s.dxf, m);
  }
  static void dxfOut(const QeGeMatrix3d& m, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    writeMatrixDxf(f, s.dxf, m);
  }
};

// An embedded entity under its type group, the step's code.
struct SurfaceEntityGroup {
  using Member = QeDbEntityPtr;
  static constexpr const char* kName = "embedded entity";
  static void dxfIn(QeDbEntityPtr& e, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    readEmbeddedDxf(f, e);
  }
  static void dxfOut(const QeDbEntityPtr& e, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    // The final 90 has to agree with the one readEmbeddedDxf passes. It stays the same whatever
    // the step's own code is; a swept path goes out under 91 and still passes 90 here.
    qedbWriteEmbeddedEntityDxf(f, s.dxf, e.get(), 90);
  }
};

// Embedded entities each under a type group of the step's code: DXF names
// no count, each group read adds one.
struct SurfaceEntityRun {
  using Member = std::vector<QeDbEntityPtr>;
  static constexpr const char* kName = "embedded entities";
  static void dxfIn(Member& list, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    // An empty holder is appended first so that the entity can be read in place. The list
    // therefore grows by one with each group and is not emptied here; a list using this codec
    // needs a clearing step at the start of the read, as the lofted surface has.
    list.emplace_back();
    readEmbeddedDxf(f, list.back());
  }
  static void dxfOut(const Member& list, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    for (const QeDbEntityPtr& e : list) qedbWriteEmbeddedEntityDxf(f, s.dxf, e.get(), 90);
  }
};

// The sweep options from their first group (the step's) to the end of the
// data.
struct SweepOptionGroups {
  using Member = QeSweepSurfaceOptions;
  static constexpr const char* kName = "sweep options";
  static void dxfIn(QeSweepSurfaceOptions& o, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    // dxfInFields fetches its own group codes. Without the push back, the group that brought the
    // walk here, 42 with the draft angle, would be passed over. Since dxfInFields then runs to the
    // end of the subclass data, this step has to be the last in its list.
    f->pushBackItem();
    o.dxfInFields(f);
  }
  static void dxfOut(const QeSweepSurfaceOptions& o, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk&) {
    o.dxfOutFields(f);
  }
};

// The "ACAD" extended data of an object, without its 1001 item.
QeResBufPtr acadData(const QeDbObject* object) { return object->xdataFor(QeString(u"ACAD")); }

// Open for write (an existing one only).
QeDbDictionaryPtr openExtension(const QeDbObject* object) {
  const QeDbObjectId id = object->extensionDictionaryId();
  QeDbObjectPtr opened;
  // Three cases give a null pointer: no dictionary, an erased one, and one that fails to open. An
  // id that opens as some other kind of object throws instead, so callers have to expect both
  // outcomes.
  if (id.isErasedOrNull() || id.openObject(opened, QeDb::kForWrite) != 0) return QeDbDictionaryPtr();
  QeDbDictionaryPtr dictionary = QeDbDictionary::cast(opened.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  return dictionary;
}

}  // namespace

// The last argument names the implementation class made along with the entity, and the typed
// accessors such as extrudedImpl() count on that pairing. The planar surface has no data of its
// own and shares QeDbSurfaceImpl. The parent registered for AcDbSurface is QeDbEntity, although
// the C++ base class is QeDbModelerEntity.
QEDB_DEFINE_MEMBERS(QeDbSurface, QeDbEntity, u"AcDbSurface", (qedbMakeWithImpl<QeDbSurface, QeDbSurfaceImpl>))
QEDB_DEFINE_MEMBERS(QeDbPlaneSurface, QeDbSurface, u"AcDbPlaneSurface", (qedbMakeWithImpl<QeDbPlaneSurface, QeDbSurfaceImpl>))
QEDB_DEFINE_MEMBERS(QeDbExtrudedSurface, QeDbSurface, u"AcDbExtrudedSurface", (qedbMakeWithImpl<QeDbExtrudedSurface, QeDbExtrudedSurfaceImpl>))
QEDB_DEFINE_MEMBERS(QeDbRevolvedSurface, QeDbSurface, u"AcDbRevolvedSurface", (qedbMakeWithImpl<QeDbRevolvedSurface, QeDbRevolvedSurfaceImpl>))
QEDB_DEFINE_MEMBERS(QeDbSweptSurface, QeDbSurface, u"AcDbSweptSurface", (qedbMakeWithImpl<QeDbSweptSurface, QeDbSweptSurfaceImpl>))
QEDB_DEFINE_MEMBERS(QeDbLoftedSurface, QeDbSurface, u"AcDbLoftedSurface", (qedbMakeWithImpl<QeDbLoftedSurface, QeDbLoftedSurfaceImpl>))
QEDB_DEFINE_MEMBERS(QeDbNurbSurface, QeDbSurface, u"AcDbNurbSurface", (qedbMakeWithImpl<QeDbNurbSurface, QeDbNurbSurfaceImpl>))

// ---------------------------------------------------------------------------
// Sweep options.

void QeSweepSurfaceOptions::dwgInFields(QeDbDwgFiler* f) {
  // DWG data has no group codes, so the order of these reads is the format. It must match
  // dwgOutFields step by step, types included; one field moved or added on one side shifts
  // everything after it, the two matrices of 32 doubles and the caller's following data too.
  Data& d = data;
  d.draftAngle = f->rdDouble();
  d.startDraftDistance = f->rdDouble();
  d.endDraftDistance = f->rdDouble();
  d.twistAngle = f->rdDouble();
  d.scaleFactor = f->rdDouble();
  d.alignAngle = f->rdDouble();
  d.solid = f->rdBool();
  d.align = f->rdInt16();
  d.miterOption = f->rdInt16();
  d.alignStart = f->rdBool();
  d.bank = f->rdBool();
  d.basePointSet = f->rdBool();
  d.twistRefVector = f->rdVector3d();
  d.sweepEntityTransformComputed = f->rdBool();
  d.pathEntityTransformComputed = f->rdBool();
  readMatrixDwg(f, d.sweepEntityTransform);
  readMatrixDwg(f, d.pathEntityTransform);
}

// Mirror of dwgInFields. The two option values align and miterOption are narrowed to 16 bits
// because they are read back with rdInt16.
void QeSweepSurfaceOptions::dwgOutFields(QeDbDwgFiler* f) const {
  const Data& d = data;
  f->wrDouble(d.draftAngle);
  f->wrDouble(d.startDraftDistance);
  f->wrDouble(d.endDraftDistance);
  f->wrDouble(d.twistAngle);
  f->wrDouble(d.scaleFactor);
  f->wrDouble(d.alignAngle);
  f->wrBool(d.solid);
  f->wrInt16(static_cast<std::int16_t>(d.align));
  f->wrInt16(static_cast<std::int16_t>(d.miterOption));
  f->wrBool(d.alignStart);
  f->wrBool(d.bank);
  f->wrBool(d.basePointSet);
  f->wrVector3d(d.twistRefVector);
  f->wrBool(d.sweepEntityTransformComputed);
  f->wrBool(d.pathEntityTransformComputed);
  writeMatrixDwg(f, d.sweepEntityTransform);
  writeMatrixDwg(f, d.pathEntityTransform);
}

// Group 42 must stay first: the field lists of the extruded and swept surfaces enter the options
// on code 42, and dxfInFields takes over from there. The order differs from DWG, where the
// matrices come last and the twist reference vector sits in the middle.
void QeSweepSurfaceOptions::dxfOutFields(QeDbDxfFiler* f) const {
  const Data& d = data;
  f->wrDouble(42, d.draftAngle);
  f->wrDouble(43, d.startDraftDistance);
  f->wrDouble(44, d.endDraftDistance);
  f->wrDouble(45, d.twistAngle);
  f->wrDouble(48, d.scaleFactor);
  f->wrDouble(49, d.alignAngle);
  writeMatrixDxf(f, 46, d.sweepEntityTransform);
  writeMatrixDxf(f, 47, d.pathEntityTransform);
  f->wrBool(290, d.solid);
  f->wrInt16(70, static_cast<std::int16_t>(d.align));
  f->wrInt16(71, static_cast<std::int16_t>(d.miterOption));
  f->wrBool(292, d.alignStart);
  f->wrBool(293, d.bank);
  f->wrBool(294, d.basePointSet);
  f->wrBool(295, d.sweepEntityTransformComputed);
  f->wrBool(296, d.pathEntityTransformComputed);
  f->wrVector3d(11, d.twistRefVector);
}

// Reads to the end of the subclass data and accepts the groups in whatever order they come. A
// group that is absent leaves its field as it was, a repeated one replaces the earlier value, and
// an unknown code is passed over. The result is 0 in every case; failures inside the filer can
// surface just as exceptions.
int QeSweepSurfaceOptions::dxfInFields(QeDbDxfFiler* f) {
  Data& d = data;
  const auto matrix = [f](int code, QeGeMatrix3d& m) {
    // Up to sixteen groups of the code, row by row; what a shorter run
    // leaves out keeps its value.
    for (int k = 0; k < 16; ++k) {
      // The end is tested before nextItem, so a run that stops at the subclass end takes nothing
      // belonging to what follows.
      if (f->atSubclassDataEnd()) return;
      if (f->nextItem() != code) {
        // The foreign group is returned so that the outer loop can handle it. With five groups of
        // 46 followed by a 47, entries [0][0] to [1][0] are set, the 47 is met at k = 5 and pushed
        // back, and the outer loop then starts the path matrix with it.
        f->pushBackItem();
        return;
      }
      m.entry[k / 4][k % 4] = f->rdDouble();
    }
  };
  while (!f->atSubclassDataEnd()) {
    const int code = f->nextItem();
    switch (code) {
      case 42: d.draftAngle = f->rdDouble(); break;
      case 43: d.startDraftDistance = f->rdDouble(); break;
      case 44: d.endDraftDistance = f->rdDouble(); break;
      case 45: d.twistAngle = f->rdDouble(); break;
      case 48: d.scaleFactor = f->rdDouble(); break;
      case 49: d.alignAngle = f->rdDouble(); break;
      case 46:
      case 47:
        // The lambda calls nextItem for all sixteen elements, the first included. Without the push
        // back, the first value would be lost and the rest would land one place too early.
        f->pushBackItem();
        matrix(code, code == 46 ? d.sweepEntityTransform : d.pathEntityTransform);
        break;
      case 290: d.solid = f->rdBool(); break;
      case 70: d.align = f->rdInt16(); break;
      case 71: d.miterOption = f->rdInt16(); break;
      case 292: d.alignStart = f->rdBool(); break;
      case 293: d.bank = f->rdBool(); break;
      case 294: d.basePointSet = f->rdBool(); break;
      case 295: d.sweepEntityTransformComputed = f->rdBool(); break;
      case 296: d.pathEntityTransformComputed = f->rdBool(); break;
      case 11: d.twistRefVector = f->rdVector3d(); break;
      default: break;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The surface.

const std::uint32_t* QeDbSurfaceImpl::isolinePair() const {
  // The pair is refreshed from the two counts on each call, and the pointer leads into this
  // object, so a caller should not keep it beyond the object's life. Going through 16 unsigned
  // bits prevents sign extension: a stored -1 comes out as 65535, not as 4294967295.
  m_isolines[0] = static_cast<std::uint16_t>(uIsolines);
  m_isolines[1] = static_cast<std::uint16_t>(vIsolines);
  return m_isolines;
}

QeDbSurface::QeDbSurface(QeDbObjectImpl* impl) : QeDbModelerEntity(impl) {}
QeDbSurface::~QeDbSurface() = default;
QeSmartPtr<QeDbSurface> QeDbSurface::createObject() { return qedbCreateObject<QeDbSurface>(); }

// The count is unsigned outside and a signed 16-bit field inside, as the field list files it. The
// casts cancel out: 40000 is stored as -25536 and read back as 40000. Code that reads uIsolines or
// vIsolines directly has to allow for the negative form.
std::uint16_t QeDbSurface::uIsolineDensity() const { return static_cast<std::uint16_t>(surfaceImpl()->uIsolines); }
void QeDbSurface::setUIsolineDensity(std::uint16_t count) {
  surfaceImpl()->uIsolines = static_cast<std::int16_t>(count);
}
std::uint16_t QeDbSurface::vIsolineDensity() const { return static_cast<std::uint16_t>(surfaceImpl()->vIsolines); }
void QeDbSurface::setVIsolineDensity(std::uint16_t count) {
  surfaceImpl()->vIsolines = static_cast<std::int16_t>(count);
}

// Replaces the body with the one in the stream, which must be positioned at its start. The cache
// is dropped before the read, since anything derived from the old body no longer applies, even if
// reading then fails. When no modeler can be had, the result is 0 and the stream stays unread.
int QeDbSurface::loadModelerFromStream(QeStreamBuf* stream, bool flag) {
  checkOpenForWrite();
  QeDbModelerGeometryImpl* d = modelerImpl();
  QeModelerGeometry* m = d->acquireModeler();
  if (!m) return 0;
  d->invalidateCache();
  return m->in(stream, nullptr, flag);
}

// Compares the exact class, not the family: an extruded, revolved, swept, lofted or NURBS surface
// gives false although it derives from QeDbSurface. modelerCall33 and modelerCall34 pass the
// answer to the body.
bool QeDbSurface::isPlainSurface() const {
  const QeRxClass* c = classDescriptor();
  return c == QeDbSurface::desc() || c == QeDbPlaneSurface::desc();
}

// The query calls hand the packed arguments unchanged to the body method of the same name through
// forwardQuery; the calls that alter the body take forwardChange instead. A new call has to choose
// the right one of the two.
int QeDbSurface::modelerCall18(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall18, args);
}

int QeDbSurface::modelerCall19(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall19, args);
}

int QeDbSurface::modelerCall01(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall01, args);
}

int QeDbSurface::modelerCall27(QeModelerArgs args) const { return forwardQuery(&QeModelerGeometry::modelerCall27, args); }

int QeDbSurface::modelerCall28(QeModelerArgs args) const { return forwardQuery(&QeModelerGeometry::modelerCall28, args); }

int QeDbSurface::modelerCall03(QeRxObjectPtr object) {
  checkOpenForWrite();
  // The access check comes before the null test, so misuse of the surface is reported ahead of a
  // bad argument. The smart pointer parameter keeps the object alive while its raw pointer travels
  // in the argument pack.
  if (!object) return eQeInvalidInput;
  return forwardChange(&QeModelerGeometry::modelerCall03, QeModelerArgs::of(object.get()));
}

int QeDbSurface::modelerCall32(int value, QeRxObjectPtr object, QeModelerArgs args) const {
  checkOpenForRead();
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  return m->modelerCall32(value, std::move(object), args);
}

int QeDbSurface::modelerCall33(QeModelerArgs args) {
  const bool plain = isPlainSurface();
  // The pack receives the address of a local variable. That works because the body is called
  // before this method returns; the pack must not be kept for later use.
  return forwardChange(&QeModelerGeometry::modelerCall33, args.appended(&plain));
}

int QeDbSurface::modelerCall34(QeRxObjectPtr object, QeModelerArgs args) {
  const bool plain = isPlainSurface();
  // Builds the order the body method gets: the object, then the caller's values in their own
  // order, then the plain flag. With two caller values the pack holds four entries. appended
  // returns a new pack, so its result has to be assigned back.
  QeModelerArgs all = QeModelerArgs::of(object.get());
  for (int i = 0; i < args.count; ++i) all = all.appended(args.values[i]);
  return forwardChange(&QeModelerGeometry::modelerCall34, all.appended(&plain));
}

int QeDbSurface::modelerCall29(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall29, args); }

int QeDbSurface::modelerCall30(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall30, args); }

int QeDbSurface::modelerCall37(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall37, args); }

std::uint32_t QeDbSurface::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  const std::uint32_t flags = QeDbEntity::setTraitsImpl(traits);
  // The base call is given the traits even when they are null, and its flags are returned
  // unchanged; marking the surface as sectionable adds no flag.
  if (traits) traits->setSectionable(true);
  return flags;
}

namespace {

// The body an operand of a Boolean holds, none made for the asking.
QeModelerGeometryPtr heldBody(const QeDbModelerEntity* operand) {
  // A null operand and an operand without a body both yield a null pointer, and it is left to
  // booleanOperWithModeler to deal with that. Reading the member directly, not through
  // acquireModeler, keeps a query on the operand from changing it.
  if (!operand) return QeModelerGeometryPtr();
  operand->checkOpenForRead();
  return operand->modelerImpl()->modeler;
}

}  // namespace

int QeDbSurface::booleanIntersectEntity(int value, const QeDbEntity* entity) {
  checkOpenForRead();
  // The cast yields null for a null entity as well as for one that is not a modeler entity, so a
  // single test covers both.
  auto* operand = dynamic_cast<const QeDbModelerEntity*>(entity);
  if (!operand) return eQeInvalidInput;
  return booleanOperWithModeler(1, QeModelerGeometryPtr(operand->modelerObject()), value);
}

int QeDbSurface::booleanUnionSurface(const QeDbSurface* surface, std::vector<QeDbEntityPtr>&) {
  // The first argument selects the operation: 0 joins, 1 intersects and 2 subtracts. It is the one
  // thing besides the operand that tells these five methods apart, so a wrong digit would compile
  // and quietly carry out another operation.
  return booleanOperWithModeler(0, heldBody(surface), 0);
}

int QeDbSurface::booleanSubtractSolid(const QeDb3dSolid* solid, std::vector<QeDbEntityPtr>&) {
  return booleanOperWithModeler(2, heldBody(solid), 0);
}

int QeDbSurface::booleanSubtractSurface(const QeDbSurface* surface, std::vector<QeDbEntityPtr>&) {
  return booleanOperWithModeler(2, heldBody(surface), 0);
}

int QeDbSurface::booleanIntersectSolid(const QeDb3dSolid* solid, std::vector<QeDbEntityPtr>&) {
  return booleanOperWithModeler(1, heldBody(solid), 0);
}

int QeDbSurface::booleanIntersectSurface(const QeDbSurface* surface, std::vector<QeDbEntityPtr>&) {
  return booleanOperWithModeler(1, heldBody(surface), 0);
}

int QeDbSurface::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  // Modeler bodies are copied here just under rotation, translation, mirroring or equal scaling.
  // Scaling by 2, 2, 2 passes, while 1, 1, 2 is refused before a copy is made, and the caller's
  // copy pointer stays as it was.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  return QeDbModelerEntity::transformedCopyImpl(matrix, copy);
}

// One list describes both formats: the kind (kBS) applies to DWG and the number (71, 72) to DXF.
// The order of the steps is the order in the DWG stream. The lists of the derived surfaces include
// this one as their first part, so a change here alters how all of those are filed.
const QeDbFieldStepList& QeDbSurface::fieldList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbSurface"),
      qefw::value("u isolines", QeDbFieldType::kInt16, QeDwgKind::kBS, 71,
                  QEFW_MEMBER(QeDbSurface, surfaceImpl, uIsolines)),
      qefw::value("v isolines", QeDbFieldType::kInt16, QeDwgKind::kBS, 72,
                  QEFW_MEMBER(QeDbSurface, surfaceImpl, vIsolines)),
  };
  static const QeDbFieldStepList list{"SURFACE", steps};
  return list;
}

void QeDbSurface::readDwgFields(QeDbDwgFiler* filer) {
  QeDbModelerEntity::readDwgFields(filer);
  // The base part has to be read first, because it precedes these fields in the stream. When
  // missingEndMarker is set nothing of the field list is read, and the members keep their values.
  // writeDwgFields tests the same flag, which keeps the two sides in step.
  if (!modelerImpl()->missingEndMarker) qedbFieldsReadDwg(ownFieldList(), this, filer);
}

void QeDbSurface::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbModelerEntity::writeDwgFields(filer);
  if (!modelerImpl()->missingEndMarker) qedbFieldsWriteDwg(ownFieldList(), this, filer);
}

int QeDbSurface::readDxfFields(QeDbDxfFiler* filer) {
  // A failure in the base part returns with its own code. From the field list on, a QeError of
  // whatever code is turned into eQeBadDxfSequence, and other exception types pass through. Fields
  // read before the failure stay set, so a failed read can leave the entity partly changed.
  if (const int rc = QeDbModelerEntity::readDxfFields(filer)) return rc;
  try {
    qedbFieldsReadDxf(ownFieldList(), this, filer);
  } catch (const QeError&) {
    return eQeBadDxfSequence;
  }
  return 0;
}

void QeDbSurface::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbModelerEntity::writeDxfFields(filer);
  // For AC1009 and older, the surface's own groups, subclass marker included, are left out and
  // just the base part is written.
  if (filer->dwgVersion() > QeDbVersion::kAC1009) qedbFieldsWriteDxf(ownFieldList(), this, filer);
}

// ---------------------------------------------------------------------------
// The planar surface: the surface's data under its own class.

QeDbPlaneSurface::QeDbPlaneSurface(QeDbObjectImpl* impl) : QeDbSurface(impl) {}
QeDbPlaneSurface::~QeDbPlaneSurface() = default;
QeSmartPtr<QeDbPlaneSurface> QeDbPlaneSurface::createObject() { return qedbCreateObject<QeDbPlaneSurface>(); }

namespace {
// The body of a modeler entity written into a fresh stream, rewound.
int bodyStream(const QeDbModelerEntity* entity, QeMemoryStreamPtr& stream) {
  // The body is passed on in serialized form, so the receiver builds its own and shares nothing
  // with the source. Writing leaves the position at the end of the stream; the rewind lets the
  // receiver read from the start. On failure the code is returned and the stream is not fit for
  // reading.
  stream = QeMemoryStream::createNew(2048);
  QeModelerGeometry* m = entity->modelerImpl()->acquireModeler();
  if (m) {
    if (const int rc = m->out(stream.get(), 0, true)) return rc;
  }
  stream->rewind();
  return 0;
}
}  // namespace

// The region is opened for reading alone and keeps its body; the surface gets a separate one read
// from the stream. Later edits to either do not show in the other.
int QeDbPlaneSurface::createFromRegion(const QeDbRegion* region) {
  checkOpenForWrite();
  if (!region) return eQeInvalidInput;
  region->checkOpenForRead();
  QeMemoryStreamPtr stream;
  if (const int rc = bodyStream(region, stream)) return rc;
  return loadModelerFromStream(stream.get(), false);
}

int QeDbPlaneSurface::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  QeMemoryStreamPtr stream;
  if (const int rc = bodyStream(this, stream)) return rc;
  QeDbRegionPtr region = QeDbRegion::createObject();
  QeDbModelerGeometryImpl* d = region->modelerImpl();
  // acquireModeler must run first, since a new region may have no modeler yet and the member is
  // used directly below. The region is added to the list after its body has been read, so a
  // failure leaves the caller's list as it was.
  d->acquireModeler();
  d->invalidateCache();
  if (const int rc = d->modeler->in(stream.get(), nullptr, false)) return rc;
  entities.push_back(QeDbEntityPtr(region.get()));
  return 0;
}

// ---------------------------------------------------------------------------
// The NURBS surface.

QeDbNurbSurface::QeDbNurbSurface(QeDbObjectImpl* impl) : QeDbSurface(impl) {}
QeDbNurbSurface::~QeDbNurbSurface() = default;
QeSmartPtr<QeDbNurbSurface> QeDbNurbSurface::createObject() { return qedbCreateObject<QeDbNurbSurface>(); }

// Resets the members that are filed just for versions after AC1024. It is called ahead of each
// read, because the steps for an older version skip these members, and an entity read a second
// time would otherwise keep values from the first. The round-trip members are not touched.
void QeDbNurbSurfaceImpl::clearNewerFields() {
  flag290 = false;
  value170 = 0;
  for (QeGeVector3d& v : vectors) v = QeGeVector3d();
}

// Flag 290 is listed twice to get both orders from one list: the first entry has no DWG kind and
// serves DXF, the second has code -1 and serves DWG. DWG thus runs 170, 290, vectors, and DXF runs
// 290, 170, vectors. The two entries share one member and must change together.
const QeDbFieldStepList& QeDbNurbSurface::fieldList() {
  // DWG keeps 170 before 290, DXF the other way round.
  static const QeDbFieldStep steps[] = {
      qefw::part(QeDbSurface::fieldList()),
      qefw::in(qefwband::kAfterAC1024, qefw::subclass(u"AcDbNurbSurface")),
      qefw::in(qefwband::kAfterAC1024, qefw::value("flag 290", QeDbFieldType::kBool, QeDwgKind::kNone, 290,
                                    QEFW_MEMBER(QeDbNurbSurface, nurbImpl, flag290))),
      qefw::in(qefwband::kAfterAC1024, qefw::value("value 170", QeDbFieldType::kInt16, QeDwgKind::kBS, 170,
                                    QEFW_MEMBER(QeDbNurbSurface, nurbImpl, value170))),
      qefw::in(qefwband::kAfterAC1024, qefw::value("flag 290", QeDbFieldType::kBool, QeDwgKind::kB, -1,
                                    QEFW_MEMBER(QeDbNurbSurface, nurbImpl, flag290))),
      qefw::in(qefwband::kAfterAC1024, qefw::value("vector 10", QeDbFieldType::kVector3d, QeDwgKind::k3BD, 10,
                                    QEFW_MEMBER(QeDbNurbSurface, nurbImpl, vectors[0]))),
      qefw::in(qefwband::kAfterAC1024, qefw::value("vector 11", QeDbFieldType::kVector3d, QeDwgKind::k3BD, 11,
                                    QEFW_MEMBER(QeDbNurbSurface, nurbImpl, vectors[1]))),
      qefw::in(qefwband::kAfterAC1024, qefw::value("vector 12", QeDbFieldType::kVector3d, QeDwgKind::k3BD, 12,
                                    QEFW_MEMBER(QeDbNurbSurface, nurbImpl, vectors[2]))),
      qefw::in(qefwband::kAfterAC1024, qefw::value("vector 13", QeDbFieldType::kVector3d, QeDwgKind::k3BD, 13,
                                    QEFW_MEMBER(QeDbNurbSurface, nurbImpl, vectors[3]))),
  };
  static const QeDbFieldStepList list{"NURBSURFACE", steps};
  return list;
}

void QeDbNurbSurface::readDwgFields(QeDbDwgFiler* filer) {
  nurbImpl()->clearNewerFields();
  QeDbSurface::readDwgFields(filer);
}

int QeDbNurbSurface::readDxfFields(QeDbDxfFiler* filer) {
  nurbImpl()->clearNewerFields();
  return QeDbSurface::readDxfFields(filer);
}

int QeDbNurbSurface::takeOverByDwgCopy(QeDbObject* source, int version, bool handOver) {
  // An entity that already has an id cannot take over another's, so this is refused before
  // anything is copied. Without handOver the method is a plain copy and the test does not apply.
  if (handOver && !objectId().isNull()) return eQeAlreadyInDatabase;
  QeDbDatabase* db = source ? source->database() : nullptr;
  // A null source, or one outside a database, gives 0 with nothing copied, because the copy filer
  // needs a database to work with.
  if (!db) return 0;
  QeDbCopyFiler filer(db, QeDbFilerType::kCopy);
  filer.setVersion(version, 8);
  // The source writes itself into memory and this entity reads the result, which works across
  // classes as long as both use the same layout. At AC1024 or older the NURBS steps are out of
  // their band, so the data of a plain surface fits. The identity moves last: an exception during
  // the copy leaves the source in its place.
  source->dwgOut(&filer);
  filer.rewind();
  dwgIn(&filer);
  if (handOver) source->handOverIdentity(this, false, false);
  return 0;
}

void QeDbNurbSurfaceImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSurfaceImpl::saveRoundTripData(object, saveArg, version);
  // Versions after AC1024 can file the NURBS fields directly and need no substitute. An object
  // without an id is left alone too, as it has no identity to hand over.
  if (version > QeDbVersion::kAC1024 || object->objectId().isNull()) return;
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(2048);
  if (QeModelerGeometry* m = acquireModeler()) {
    // Returning here, before the xrecord is written or the identity moves, means that a body which
    // cannot be written leaves the NURBS surface as it is.
    if (m->out(stream.get(), 0, true) != 0) return;
  }
  stream->rewind();
  QeDbSurfacePtr plain = QeDbSurface::createObject();
  plain->loadModelerFromStream(stream.get(), false);
  if (QeDbXrecordPtr xrecord = object->openExtensionXrecord(kRoundTripKey)) {
    QeResBufPtr head = QeResBuf::newString(102, kNurbKey);
    QeResBuf* last = head.get();
    // Appends to the chain and moves the tail along. The tail is a raw pointer; it stays valid
    // because the item is linked into the chain that head keeps alive.
    const auto add = [&](QeResBufPtr rb) {
      last->setNext(rb.get());
      last = rb.get();
    };
    // Order matters to the loader. For five data bytes and a checksum the chain reads: 102 with
    // the NURBS key, 90 with 5, 310 with the bytes, 102 with the type key, 90 with 1, 102 with the
    // checksum key, 1 with the text. An empty checksum drops the last two items, and the missing
    // key tells the loader so.
    add(QeResBuf::newInt32(90, static_cast<std::int32_t>(roundTripData.size())));
    QeResBufPtr chunk = QeResBuf::newWithRestype(310);
    chunk->setBinaryChunk(QeBinaryData(roundTripData.data(), roundTripData.size()));
    add(chunk);
    add(QeResBuf::newString(102, kDecomposedTypeKey));
    add(QeResBuf::newInt32(90, 1));
    if (!checksum.isEmpty()) {
      add(QeResBuf::newString(102, kDecomposedChecksumKey));
      add(QeResBuf::newString(1, checksum));
    }
    xrecord->setFromRbChain(head.get());
  }
  // The exchange comes last because the xrecord has to be stored while this object still owns the
  // id and the extension dictionary. From here on the plain surface stands in the object's place.
  object->handOverIdentity(plain.get(), true, true);
}

void QeDbSurfaceImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbModelerGeometryImpl::restoreRoundTripData(object, loadArg, version);
  // Defined on the surface's implementation because that is what an older drawing contains: a
  // plain surface with the xrecord left by the NURBS save. A surface without the dictionary, the
  // record or the expected first key returns early and stays as loaded.
  if (object->extensionDictionaryId().isNull()) return;
  QeDbDictionaryPtr dictionary = openExtension(object);
  if (!dictionary) return;
  const QeDbObjectId entryId = dictionary->getIdAt(kRoundTripKey);
  QeDbObjectPtr entry;
  if (entryId.isErasedOrNull() || entryId.openObject(entry, QeDb::kForRead) != 0) return;
  QeDbXrecordPtr xrecord = QeDbXrecord::cast(entry.get());
  if (!xrecord) return;
  QeResBufPtr chain = xrecord->rbChain();
  const QeResBuf* item = chain.get();
  if (!item || item->restype() != 102 || item->getString() != kNurbKey || !item->nextPtr()) return;
  bool typeKey = false, checksumKey = false;
  int decomposedCount = 0;
  QeString checksumText;
  std::vector<std::uint8_t> data;
  for (item = item->nextPtr(); item; item = item->nextPtr()) {
    switch (item->restype()) {
      case 1: checksumText = item->getString(); break;
      case 90:
        // Group 90 occurs twice with different meanings, and the key seen before it decides. The
        // first is the data size and comes while typeKey is still false, so it is skipped; the
        // second follows the type key and supplies the count, 1 for data written by the save.
        if (typeKey) decomposedCount = item->getInt32();
        break;
      case 102:
        if (item->getString() == kDecomposedTypeKey) typeKey = true;
        if (item->getString() == kDecomposedChecksumKey) checksumKey = true;
        break;
      case 310: {
        const QeBinaryData& chunk = item->getBinaryChunk();
        data.assign(chunk.data(), chunk.data() + chunk.size());
        break;
      }
      default: break;
    }
  }
  if (!typeKey || decomposedCount != 1) return;
  QeDbNurbSurfacePtr nurbs = QeDbNurbSurface::createObject();
  // The dictionary was opened for write and the record for read. These references are let go
  // before the object is copied and its identity moves, so that neither is held open during the
  // exchange. The bytes and the checksum text were copied out beforehand.
  xrecord = QeDbXrecordPtr();
  entry = QeDbObjectPtr();
  dictionary = QeDbDictionaryPtr();
  if (nurbs->takeOverByDwgCopy(object, version, true) != 0) return;
  // These members are not part of the field list, so the DWG copy above does not bring them; they
  // are set after it from the xrecord. They are what the next save to an older version writes out
  // again.
  QeDbNurbSurfaceImpl* n = nurbs->nurbImpl();
  n->decomposedType = true;
  n->checksumFlag = checksumKey;
  n->roundTripData = std::move(data);
  n->checksum = checksumText;
}

// ---------------------------------------------------------------------------
// The saved-by marker of extruded and swept surfaces in older files.

namespace {

void addSavedByMarker(QeDbObject* object, int version) {
  // Both bounds are inclusive: AC1010 and AC1018 get the marker, versions outside them leave the
  // extended data untouched.
  if (version < QeDbVersion::kAC1010 || version > QeDbVersion::kAC1018) return;
  QeResBufPtr head = acadData(object);
  if (!head) head = QeResBuf::newString(1001, QeString(u"ACAD"));
  QeResBuf* last = head.get();
  while (last->nextPtr()) last = last->nextPtr();
  // The marker is a pair, the 1000 string followed by a 1070 zero, appended at the tail so that
  // existing items keep their order. The changed chain takes effect when it is set on the object
  // again.
  QeResBufPtr marker = QeResBuf::newString(1000, kSavedByKey);
  last->setNext(marker.get());
  QeResBufPtr zero = QeResBuf::newInt16(1070, 0);
  marker->setNext(zero.get());
  object->setExtendedData(head.get());
}

void removeSavedByMarker(QeDbObject* object, int version) {
  if (version > QeDbVersion::kAC1018) return;
  QeResBufPtr head = acadData(object);
  if (!head) return;
  // before trails one item behind so that the marker can be cut out of the singly linked chain,
  // and the first item itself is not tested. From 1001, 1000 text, 1000 marker, 1070 0, 1000
  // other, what remains is 1001, 1000 text, 1000 other. A marker without its 1070 is removed
  // alone. If none is found, the object is not written to.
  QeResBuf* before = head.get();
  for (QeResBuf* item = before->nextPtr(); item; before = item, item = item->nextPtr()) {
    if (item->restype() != 1000 || item->getString() != kSavedByKey) continue;
    QeResBuf* after = item->nextPtr();
    if (after && after->restype() == 1070) after = after->nextPtr();
    before->setNext(after);
    object->setExtendedData(head.get());
    return;
  }
}

}  // namespace

// The marker lives in the drawing, not in memory: saving adds it after the base class has done its
// part, and loading takes it out again. The swept surface follows the same scheme; the other kinds
// do not use the marker.
void QeDbExtrudedSurfaceImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSurfaceImpl::saveRoundTripData(object, saveArg, version);
  addSavedByMarker(object, version);
}

void QeDbExtrudedSurfaceImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbSurfaceImpl::restoreRoundTripData(object, loadArg, version);
  removeSavedByMarker(object, version);
}

void QeDbSweptSurfaceImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSurfaceImpl::saveRoundTripData(object, saveArg, version);
  addSavedByMarker(object, version);
}

void QeDbSweptSurfaceImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbSurfaceImpl::restoreRoundTripData(object, loadArg, version);
  removeSavedByMarker(object, version);
}

// ---------------------------------------------------------------------------
// Creation data: common steps.

namespace {

// A creation entity may be absent, such as the path of a lofted surface, and is then passed over.
void transformEmbedded(QeDbEntityPtr& entity, const QeGeMatrix3d& matrix) {
  if (entity) entity->transformBy(matrix);
}

}  // namespace

// ---------------------------------------------------------------------------
// Extruded surface.

QeDbExtrudedSurface::QeDbExtrudedSurface(QeDbObjectImpl* impl) : QeDbSurface(impl) {}
QeDbExtrudedSurface::~QeDbExtrudedSurface() = default;
QeSmartPtr<QeDbExtrudedSurface> QeDbExtrudedSurface::createObject() {
  return qedbCreateObject<QeDbExtrudedSurface>();
}

// The pointer leads to the surface's own stored copy, not to the entity given at creation. It
// belongs to the surface and is good until the profile is replaced, for example by another create
// call or a read.
const QeDbEntity* QeDbExtrudedSurface::profile() const {
  checkOpenForRead();
  return extrudedImpl()->profile.get();
}
QeGeVector3d QeDbExtrudedSurface::sweepVector() const {
  checkOpenForRead();
  return extrudedImpl()->sweepVector;
}
QeGeMatrix3d QeDbExtrudedSurface::profileTransform() const {
  checkOpenForRead();
  return extrudedImpl()->profileTransform;
}
QeSweepSurfaceOptions QeDbExtrudedSurface::sweepOptions() const {
  checkOpenForRead();
  return extrudedImpl()->options;
}

int QeDbExtrudedSurface::createExtrudedSurface(const QeDbEntity* profile, const QeGeVector3d& sweepVector,
                                               const QeSweepSurfaceOptions& options, QeStreamBuf* stream) {
  checkOpenForWrite();
  QeDbExtrudedSurfaceImpl* d = extrudedImpl();
  int rc;
  if (stream) {
    rc = loadModelerFromStream(stream, false);
  } else {
    // The argument pack carries bare addresses without const, so the body gets copies to work on.
    // What is stored below comes from the caller's unchanged values.
    QeSweepSurfaceOptions opts = options;
    QeGeVector3d vector = sweepVector;
    int zero = 0;
    rc = forwardChange(&QeModelerGeometry::modelerCall07, QeModelerArgs::of(profile, &vector, &opts, &zero));
  }
  // On failure the creation data is left as it was; it is replaced as a whole once the body is in
  // place. The profile transform starts afresh since it gathers just the transforms applied after
  // creation.
  if (rc != 0) return rc;
  d->profile = qedbCopyForStorage(profile);
  d->sweepVector = sweepVector;
  d->options = options;
  d->profileTransform = QeGeMatrix3d();
  return 0;
}

int QeDbExtrudedSurface::transformByImpl(const QeGeMatrix3d& matrix) {
  QeDbModelerEntity::transformByImpl(matrix);
  QeDbExtrudedSurfaceImpl* d = extrudedImpl();
  // The body has been moved by the base call; the creation data must follow with the same matrix,
  // or the profile and vector would describe a surface somewhere else. After moves by A and then
  // B, profileTransform is its starting value times A times B.
  transformEmbedded(d->profile, matrix);
  d->sweepVector.transformBy(matrix);
  d->profileTransform.postMultBy(matrix);
  return 0;
}

const QeDbFieldStepList& QeDbExtrudedSurface::fieldList() {
  using S = QeDbExtrudedSurface;
  // The DXF codecs for matrices, entities and options have no DWG functions, so DWG files the
  // creation data as one block through this hook, options first and profile last. DXF uses the
  // separate steps below it. A new creation field has to be added in three places: the hook's
  // reader, its writer and the steps.
  static const QeDbFieldHook kDwg{
      [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        QeDbExtrudedSurfaceImpl* d = static_cast<S*>(o)->extrudedImpl();
        d->options.dwgInFields(f);
        d->sweepVector = f->rdVector3d();
        readMatrixDwg(f, d->profileTransform);
        qedbReadEmbeddedEntityDwg(f, d->profile);
      },
      [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        const QeDbExtrudedSurfaceImpl* d = static_cast<const S*>(o)->extrudedImpl();
        d->options.dwgOutFields(f);
        f->wrVector3d(d->sweepVector);
        writeMatrixDwg(f, d->profileTransform);
        qedbWriteEmbeddedEntityDwg(f, d->profile.get());
      }};
  static const QeDbFieldStep steps[] = {
      qefw::part(QeDbSurface::fieldList()),
      qefw::subclass(u"AcDbExtrudedSurface"),
      qefw::hook("creation data", kDwg),
      qefw::value<SurfaceEntityGroup>("profile", 90, QEFW_MEMBER(S, extrudedImpl, profile)),
      qefw::value("sweep vector", QeDbFieldType::kVector3d, QeDwgKind::kNone, 10,
                  QEFW_MEMBER(S, extrudedImpl, sweepVector)),
      qefw::value<SurfaceMatrixGroups>("profile transform", 40, QEFW_MEMBER(S, extrudedImpl, profileTransform)),
      qefw::value<SweepOptionGroups>("sweep options", 42, QEFW_MEMBER(S, extrudedImpl, options)),
  };
  static const QeDbFieldStepList list{"EXTRUDEDSURFACE", steps};
  return list;
}


// ---------------------------------------------------------------------------
// Revolved surface.

QeDbRevolvedSurface::QeDbRevolvedSurface(QeDbObjectImpl* impl) : QeDbSurface(impl) {}
QeDbRevolvedSurface::~QeDbRevolvedSurface() = default;
QeSmartPtr<QeDbRevolvedSurface> QeDbRevolvedSurface::createObject() {
  return qedbCreateObject<QeDbRevolvedSurface>();
}

int QeDbRevolvedSurface::createRevolvedSurface(const QeDbEntity* profile, const QeGePoint3d& axisPoint,
                                               const QeGeVector3d& axisDirection, double revolveAngle,
                                               double startAngle, const QeRevolveSurfaceOptions& options,
                                               QeStreamBuf* stream) {
  checkOpenForWrite();
  // Bad input throws here, while a failing body is reported by return code, so callers have to
  // handle both. The test applies with a ready stream too, because the profile and axis are stored
  // in that case as well.
  if (!profile || axisDirection.isZeroLength()) throw QeError(eQeInvalidInput);
  int rc;
  if (stream) {
    rc = loadModelerFromStream(stream, false);
  } else {
    QeGePoint3d point = axisPoint;
    QeGeVector3d direction = axisDirection;
    QeRevolveSurfaceOptions opts = options;
    int zero = 0;
    rc = forwardChange(&QeModelerGeometry::modelerCall10,
                       QeModelerArgs::of(profile, &point, &direction, &revolveAngle, &startAngle, &opts, &zero));
  }
  if (rc != 0) return rc;
  QeDbRevolvedSurfaceImpl* d = revolvedImpl();
  d->profile = qedbCopyForStorage(profile);
  d->axisPoint = axisPoint;
  d->axisDirection = axisDirection;
  d->revolveAngle = revolveAngle;
  d->startAngle = startAngle;
  d->options = options;
  // These four are not parameters of the method. Setting them here clears what an earlier read may
  // have left, so the creation data describes the new body alone.
  d->profileTransform = QeGeMatrix3d();
  d->startDraftDistance = 0.0;
  d->endDraftDistance = 0.0;
  d->solid = false;
  return 0;
}

QeRevolveSurfaceOptions QeDbRevolvedSurface::revolveOptions() const {
  checkOpenForRead();
  return revolvedImpl()->options;
}

int QeDbRevolvedSurface::transformByImpl(const QeGeMatrix3d& matrix) {
  QeDbModelerEntity::transformByImpl(matrix);
  QeDbRevolvedSurfaceImpl* d = revolvedImpl();
  // The axis point moves with translation and the direction does not: shifting by (5, 0, 0) takes
  // a point (1, 0, 0) to (6, 0, 0) and leaves a direction (0, 0, 1) alone. The angles are measured
  // about the axis and stay unchanged.
  d->axisPoint.transformBy(matrix);
  d->axisDirection.transformBy(matrix);
  transformEmbedded(d->profile, matrix);
  d->profileTransform.postMultBy(matrix);
  return 0;
}

const QeDbFieldStepList& QeDbRevolvedSurface::fieldList() {
  using S = QeDbRevolvedSurface;
  // The order differs by format: DWG starts with the draft values and ends with the profile, DXF
  // starts with the profile. Draft angle, twist angle and closeToAxis live in the options, whereas
  // the draft distances and the solid flag are members of the implementation. Code 42 opens the
  // matrix here but the sweep options in the extruded list; codes have meaning just within their
  // subclass.
  static const QeDbFieldHook kDwg{
      [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        QeDbRevolvedSurfaceImpl* d = static_cast<S*>(o)->revolvedImpl();
        d->options.data.draftAngle = f->rdDouble();
        d->startDraftDistance = f->rdDouble();
        d->endDraftDistance = f->rdDouble();
        d->options.data.twistAngle = f->rdDouble();
        d->solid = f->rdBool();
        d->options.data.closeToAxis = f->rdBool();
        d->axisPoint = f->rdPoint3d();
        d->axisDirection = f->rdVector3d();
        d->revolveAngle = f->rdDouble();
        d->startAngle = f->rdDouble();
        readMatrixDwg(f, d->profileTransform);
        qedbReadEmbeddedEntityDwg(f, d->profile);
      },
      [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        const QeDbRevolvedSurfaceImpl* d = static_cast<const S*>(o)->revolvedImpl();
        f->wrDouble(d->options.data.draftAngle);
        f->wrDouble(d->startDraftDistance);
        f->wrDouble(d->endDraftDistance);
        f->wrDouble(d->options.data.twistAngle);
        f->wrBool(d->solid);
        f->wrBool(d->options.data.closeToAxis);
        f->wrPoint3d(d->axisPoint);
        f->wrVector3d(d->axisDirection);
        f->wrDouble(d->revolveAngle);
        f->wrDouble(d->startAngle);
        writeMatrixDwg(f, d->profileTransform);
        qedbWriteEmbeddedEntityDwg(f, d->profile.get());
      }};
  const auto none = QeDwgKind::kNone;
  const auto real = QeDbFieldType::kDouble;
  static const QeDbFieldStep steps[] = {
      qefw::part(QeDbSurface::fieldList()),
      qefw::subclass(u"AcDbRevolvedSurface"),
      qefw::hook("creation data", kDwg),
      qefw::value<SurfaceEntityGroup>("profile", 90, QEFW_MEMBER(S, revolvedImpl, profile)),
      qefw::value("axis point", QeDbFieldType::kPoint3d, none, 10, QEFW_MEMBER(S, revolvedImpl, axisPoint)),
      qefw::value("axis direction", QeDbFieldType::kVector3d, none, 11,
                  QEFW_MEMBER(S, revolvedImpl, axisDirection)),
      qefw::value("revolve angle", real, none, 40, QEFW_MEMBER(S, revolvedImpl, revolveAngle)),
      qefw::value("start angle", real, none, 41, QEFW_MEMBER(S, revolvedImpl, startAngle)),
      qefw::value<SurfaceMatrixGroups>("profile transform", 42, QEFW_MEMBER(S, revolvedImpl, profileTransform)),
      qefw::value("draft angle", real, none, 43, QEFW_MEMBER(S, revolvedImpl, options.data.draftAngle)),
      qefw::value("start draft distance", real, none, 44, QEFW_MEMBER(S, revolvedImpl, startDraftDistance)),
      qefw::value("end draft distance", real, none, 45, QEFW_MEMBER(S, revolvedImpl, endDraftDistance)),
      qefw::value("twist angle", real, none, 46, QEFW_MEMBER(S, revolvedImpl, options.data.twistAngle)),
      qefw::value("solid", QeDbFieldType::kBool, none, 290, QEFW_MEMBER(S, revolvedImpl, solid)),
      qefw::value("close to axis", QeDbFieldType::kBool, none, 291,
                  QEFW_MEMBER(S, revolvedImpl, options.data.closeToAxis)),
  };
  static const QeDbFieldStepList list{"REVOLVEDSURFACE", steps};
  return list;
}


// ---------------------------------------------------------------------------
// Swept surface.

QeDbSweptSurface::QeDbSweptSurface(QeDbObjectImpl* impl) : QeDbSurface(impl) {}
QeDbSweptSurface::~QeDbSweptSurface() = default;
QeSmartPtr<QeDbSweptSurface> QeDbSweptSurface::createObject() { return qedbCreateObject<QeDbSweptSurface>(); }

int QeDbSweptSurface::createSweptSurface(const QeDbEntity* profile, const QeDbEntity* path,
                                         const QeSweepSurfaceOptions& options, QeStreamBuf* stream) {
  checkOpenForWrite();
  int rc;
  if (stream) {
    rc = loadModelerFromStream(stream, false);
  } else {
    // The body may write to the options through the pack, so it gets a copy. Both transforms are
    // reset further down because profile and path are stored exactly as they were passed in.
    QeSweepSurfaceOptions opts = options;
    int zero = 0;
    rc = forwardChange(&QeModelerGeometry::modelerCall11, QeModelerArgs::of(profile, path, &opts, &zero));
  }
  if (rc != 0) return rc;
  QeDbSweptSurfaceImpl* d = sweptImpl();
  d->profile = qedbCopyForStorage(profile);
  d->path = qedbCopyForStorage(path);
  d->options = options;
  d->profileTransform = QeGeMatrix3d();
  d->pathTransform = QeGeMatrix3d();
  return 0;
}

QeSweepSurfaceOptions QeDbSweptSurface::sweepOptions() const {
  checkOpenForRead();
  return sweptImpl()->options;
}

int QeDbSweptSurface::transformByImpl(const QeGeMatrix3d& matrix) {
  QeDbModelerEntity::transformByImpl(matrix);
  QeDbSweptSurfaceImpl* d = sweptImpl();
  // Profile and path each have a transform of their own, and all four have to receive the same
  // matrix to stay consistent with the moved body.
  transformEmbedded(d->profile, matrix);
  transformEmbedded(d->path, matrix);
  d->profileTransform.postMultBy(matrix);
  d->pathTransform.postMultBy(matrix);
  return 0;
}

const QeDbFieldStepList& QeDbSweptSurface::fieldList() {
  using S = QeDbSweptSurface;
  // Profile comes before path in both formats, and in DWG nothing but this order tells the two
  // apart. In DXF they are told apart by codes 90 and 91, their matrices by 40 and 41. The options
  // stay at the end because their reader takes everything up to the end of the subclass.
  static const QeDbFieldHook kDwg{
      [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        QeDbSweptSurfaceImpl* d = static_cast<S*>(o)->sweptImpl();
        d->options.dwgInFields(f);
        readMatrixDwg(f, d->profileTransform);
        readMatrixDwg(f, d->pathTransform);
        qedbReadEmbeddedEntityDwg(f, d->profile);
        qedbReadEmbeddedEntityDwg(f, d->path);
      },
      [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        const QeDbSweptSurfaceImpl* d = static_cast<const S*>(o)->sweptImpl();
        d->options.dwgOutFields(f);
        writeMatrixDwg(f, d->profileTransform);
        writeMatrixDwg(f, d->pathTransform);
        qedbWriteEmbeddedEntityDwg(f, d->profile.get());
        qedbWriteEmbeddedEntityDwg(f, d->path.get());
      }};
  static const QeDbFieldStep steps[] = {
      qefw::part(QeDbSurface::fieldList()),
      qefw::subclass(u"AcDbSweptSurface"),
      qefw::hook("creation data", kDwg),
      qefw::value<SurfaceEntityGroup>("profile", 90, QEFW_MEMBER(S, sweptImpl, profile)),
      qefw::value<SurfaceEntityGroup>("path", 91, QEFW_MEMBER(S, sweptImpl, path)),
      qefw::value<SurfaceMatrixGroups>("profile transform", 40, QEFW_MEMBER(S, sweptImpl, profileTransform)),
      qefw::value<SurfaceMatrixGroups>("path transform", 41, QEFW_MEMBER(S, sweptImpl, pathTransform)),
      qefw::value<SweepOptionGroups>("sweep options", 42, QEFW_MEMBER(S, sweptImpl, options)),
  };
  static const QeDbFieldStepList list{"SWEPTSURFACE", steps};
  return list;
}


// ---------------------------------------------------------------------------
// Lofted surface.

QeDbLoftedSurface::QeDbLoftedSurface(QeDbObjectImpl* impl) : QeDbSurface(impl) {}
QeDbLoftedSurface::~QeDbLoftedSurface() = default;
QeSmartPtr<QeDbLoftedSurface> QeDbLoftedSurface::createObject() { return qedbCreateObject<QeDbLoftedSurface>(); }

int QeDbLoftedSurface::createLoftedSurface(const std::vector<const QeDbEntity*>& crossSections,
                                           const std::vector<const QeDbEntity*>& guides, const QeDbEntity* path,
                                           const QeLoftSurfaceOptions& options, QeStreamBuf* stream) {
  checkOpenForWrite();
  QeDbLoftedSurfaceImpl* d = loftedImpl();
  int rc;
  if (stream) {
    // Same steps as loadModelerFromStream: get the modeler, drop the cache, then read. Without a
    // modeler the result is 0 and the creation data is still stored.
    QeModelerGeometry* m = d->acquireModeler();
    d->invalidateCache();
    rc = m ? m->in(stream, nullptr, false) : 0;
  } else {
    // Copies the lists of pointers, not the entities, so the body can rearrange the lists without
    // touching the caller's. The stored entities are made separately, after success, from the
    // original lists.
    std::vector<const QeDbEntity*> sections = crossSections, guideList = guides;
    QeLoftSurfaceOptions opts = options;
    int zero = 0;
    rc = forwardChange(&QeModelerGeometry::modelerCall08,
                       QeModelerArgs::of(&sections, &guideList, path, &opts, &zero));
  }
  if (rc != 0) return rc;
  qedbCopyAllForStorage(crossSections, d->crossSections);
  qedbCopyAllForStorage(guides, d->guides);
  d->path = qedbCopyForStorage(path);
  d->options = options;
  d->transform = QeGeMatrix3d();
  d->solid = false;
  return 0;
}

QeLoftSurfaceOptions QeDbLoftedSurface::loftOptions() const {
  checkOpenForRead();
  return loftedImpl()->options;
}

void QeDbLoftedSurface::setLoftOptions(const QeLoftSurfaceOptions& options) {
  // Changes the stored options alone; the body is not rebuilt and keeps the shape it had.
  // loftOptions returns a copy, so an edit to it takes effect just through this call.
  checkOpenForWrite();
  loftedImpl()->options = options;
}

int QeDbLoftedSurface::transformByImpl(const QeGeMatrix3d& matrix) {
  QeDbModelerEntity::transformByImpl(matrix);
  QeDbLoftedSurfaceImpl* d = loftedImpl();
  // The lofted surface keeps one transform for the whole, where the swept surface has one for each
  // curve. The sections, guides and path still have to be moved one by one.
  d->transform.postMultBy(matrix);
  for (QeDbEntityPtr& e : d->crossSections) transformEmbedded(e, matrix);
  for (QeDbEntityPtr& e : d->guides) transformEmbedded(e, matrix);
  transformEmbedded(d->path, matrix);
  return 0;
}

const QeDbFieldStepList& QeDbLoftedSurface::fieldList() {
  using S = QeDbLoftedSurface;
  static const QeDbFieldHook kDwg{
      [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        QeDbLoftedSurfaceImpl* d = static_cast<S*>(o)->loftedImpl();
        QeLoftSurfaceOptions::Data& op = d->options.data;
        readMatrixDwg(f, d->transform);
        // An element takes at least the two bits of an empty type code.
        const std::int64_t left = f->bytesRemaining();
        // Two bits per element means four elements in a byte: with 100 bytes left, the limit
        // passed is 400. This keeps a damaged count from sizing the lists below far beyond what
        // the data could hold. A negative remainder is passed on as it is, without the
        // multiplication.
        const int sections = qedbFieldCheckedCount(f->rdInt32(), left < 0 ? left : left * 4, 1);
        const int guides = qedbFieldCheckedCount(f->rdInt32(), left < 0 ? left : left * 4, 1);
        const bool hasPath = f->rdBool();
        op.startDraftAngle = f->rdDouble();
        op.endDraftAngle = f->rdDouble();
        op.startDraftMagnitude = f->rdDouble();
        op.endDraftMagnitude = f->rdDouble();
        op.arcLengthParam = f->rdBool();
        op.noTwist = f->rdBool();
        op.alignDirection = f->rdBool();
        d->solid = f->rdBool();
        op.simplify = f->rdBool();
        op.closed = f->rdBool();
        op.ruled = f->rdBool();
        op.virtualGuide = f->rdBool();
        op.normal = f->rdInt16();
        // assign throws away the former contents and makes empty holders, so a second read does
        // not add to the first. The entities follow in the stream after the scalar fields,
        // sections before guides.
        d->crossSections.assign(static_cast<std::size_t>(sections), QeDbEntityPtr());
        d->guides.assign(static_cast<std::size_t>(guides), QeDbEntityPtr());
        for (QeDbEntityPtr& e : d->crossSections) qedbReadEmbeddedEntityDwg(f, e);
        for (QeDbEntityPtr& e : d->guides) qedbReadEmbeddedEntityDwg(f, e);
        // The path is cleared first because the flag may say there is none; otherwise a path from
        // an earlier read would remain.
        d->path = QeDbEntityPtr();
        if (hasPath) qedbReadEmbeddedEntityDwg(f, d->path);
      },
      [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
        const QeDbLoftedSurfaceImpl* d = static_cast<const S*>(o)->loftedImpl();
        const QeLoftSurfaceOptions::Data& op = d->options.data;
        writeMatrixDwg(f, d->transform);
        f->wrInt32(static_cast<std::int32_t>(d->crossSections.size()));
        f->wrInt32(static_cast<std::int32_t>(d->guides.size()));
        // The path is written just when it exists, and this flag is how the reader knows. The test
        // here and the one before the path is written at the end have to agree, or the reader
        // loses its place in the stream.
        f->wrBool(d->path.get() != nullptr);
        f->wrDouble(op.startDraftAngle);
        f->wrDouble(op.endDraftAngle);
        f->wrDouble(op.startDraftMagnitude);
        f->wrDouble(op.endDraftMagnitude);
        f->wrBool(op.arcLengthParam);
        f->wrBool(op.noTwist);
        f->wrBool(op.alignDirection);
        f->wrBool(d->solid);
        f->wrBool(op.simplify);
        f->wrBool(op.closed);
        f->wrBool(op.ruled);
        f->wrBool(op.virtualGuide);
        // DWG holds the normal option in 16 bits, while the DXF step for the same member is
        // declared as a 32-bit field under code 70.
        f->wrInt16(static_cast<std::int16_t>(op.normal));
        for (const QeDbEntityPtr& e : d->crossSections) qedbWriteEmbeddedEntityDwg(f, e.get());
        for (const QeDbEntityPtr& e : d->guides) qedbWriteEmbeddedEntityDwg(f, e.get());
        if (d->path) qedbWriteEmbeddedEntityDwg(f, d->path.get());
      }};
  // Runs at the start of a DXF read. The entity runs append, so without it reading two sections
  // into a surface that already has two would give four. The DWG reader replaces the lists itself
  // and does not need this step.
  static const QeDbFieldHook kClear{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                      QeDbLoftedSurfaceImpl* d = static_cast<S*>(o)->loftedImpl();
                                      d->crossSections.clear();
                                      d->guides.clear();
                                    }};
  const auto none = QeDwgKind::kNone;
  const auto real = QeDbFieldType::kDouble;
  const auto flag = QeDbFieldType::kBool;
  // Sections and guides are told apart by codes 90 and 91 and may be of different lengths; no
  // count is written, so the number of groups is the length. Codes 41 and 42 are plain doubles
  // here, though in the swept list they start a matrix and the sweep options.
  static const QeDbFieldStep steps[] = {
      qefw::part(QeDbSurface::fieldList()),
      qefw::subclass(u"AcDbLoftedSurface"),
      qefw::start("emptied", kClear),
      qefw::hook("creation data", kDwg),
      qefw::value<SurfaceMatrixGroups>("transform", 40, QEFW_MEMBER(S, loftedImpl, transform)),
      qefw::value<SurfaceEntityRun>("cross sections", 90, QEFW_MEMBER(S, loftedImpl, crossSections)),
      qefw::value<SurfaceEntityRun>("guides", 91, QEFW_MEMBER(S, loftedImpl, guides)),
      qefw::value<SurfaceEntityGroup>("path", 92, QEFW_MEMBER(S, loftedImpl, path), QeDbFieldWhen::kNotDefaultStrict),
      qefw::value("normal", QeDbFieldType::kInt32, none, 70, QEFW_MEMBER(S, loftedImpl, options.data.normal)),
      qefw::value("start draft angle", real, none, 41, QEFW_MEMBER(S, loftedImpl, options.data.startDraftAngle)),
      qefw::value("end draft angle", real, none, 42, QEFW_MEMBER(S, loftedImpl, options.data.endDraftAngle)),
      qefw::value("start draft magnitude", real, none, 43,
                  QEFW_MEMBER(S, loftedImpl, options.data.startDraftMagnitude)),
      qefw::value("end draft magnitude", real, none, 44, QEFW_MEMBER(S, loftedImpl, options.data.endDraftMagnitude)),
      qefw::value("arc length", flag, none, 290, QEFW_MEMBER(S, loftedImpl, options.data.arcLengthParam)),
      qefw::value("no twist", flag, none, 291, QEFW_MEMBER(S, loftedImpl, options.data.noTwist)),
      qefw::value("align direction", flag, none, 292, QEFW_MEMBER(S, loftedImpl, options.data.alignDirection)),
      qefw::value("simple surfaces", flag, none, 293, QEFW_MEMBER(S, loftedImpl, options.data.simplify)),
      qefw::value("closed", flag, none, 294, QEFW_MEMBER(S, loftedImpl, options.data.closed)),
      qefw::value("solid", flag, none, 295, QEFW_MEMBER(S, loftedImpl, solid)),
      qefw::value("ruled", flag, none, 296, QEFW_MEMBER(S, loftedImpl, options.data.ruled)),
      qefw::value("virtual guide", flag, none, 297, QEFW_MEMBER(S, loftedImpl, options.data.virtualGuide)),
  };
  static const QeDbFieldStepList list{"LOFTEDSURFACE", steps};
  return list;
}


// ---------------------------------------------------------------------------

void qedbSurfaceInitClasses() {
  // The surface's descriptor stands for the whole set, so a repeated call does nothing. Base
  // classes go first: the others name QeDbSurface as their parent, which has to be registered
  // before them.
  if (QeDbSurface::desc()) return;
  QeDbSurface::rxInit();
  QeDbPlaneSurface::rxInit();
  QeDbExtrudedSurface::rxInit();
  QeDbRevolvedSurface::rxInit();
  QeDbSweptSurface::rxInit();
  QeDbLoftedSurface::rxInit();
  QeDbNurbSurface::rxInit();
}

void qedbSurfaceUninitClasses() {
  // Runs the registration backwards so that QeDbSurface goes last, after the classes that refer to
  // it. A call without a preceding init, or a second one, ends here.
  if (!QeDbSurface::desc()) return;
  QeDbNurbSurface::rxUninit();
  QeDbLoftedSurface::rxUninit();
  QeDbSweptSurface::rxUninit();
  QeDbRevolvedSurface::rxUninit();
  QeDbExtrudedSurface::rxUninit();
  QeDbPlaneSurface::rxUninit();
  QeDbSurface::rxUninit();
}
