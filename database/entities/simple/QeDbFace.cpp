/*
 * Keeps a face as four world corners plus one bit mask of hidden edges, and reads, writes,
 * transforms and draws it from those two members alone. The public accessors check the open state
 * and the index before they touch the shared implementation object. Drawing turns the corners into
 * a two by two mesh and the mask into per-edge visibility. Filing goes through a static field list
 * whose entries are chosen by format and version: a compact form for newer drawing files, plain
 * values for other DWG and DXF filing, and hooks for release 12.
 */
#include "database/entities/simple/QeDbFace.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

QeRxObjectPtr makeFace() { return QeRxObjectPtr(QeObjectWithImpl<QeDbFace, QeDbFaceImpl>::createInstance()); }

// The cast is unchecked, so the object must already be known to be a face. It also skips the open
// check and hands out a writable implementation from a const object; the field hooks below rely on
// both.
QeDbFaceImpl* faceOf(const QeDbObject* o) { return static_cast<const QeDbFace*>(o)->faceImpl(); }

// The index is unsigned, so one comparison covers both ends: a caller's -1 arrives as 65535 and is
// refused.
void checkIndex(std::uint16_t index) {
  if (index > 3) throw QeError(eQeInvalidIndex);
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbFace, QeDbEntity, u"AcDbFace", makeFace)

QeDbFace::QeDbFace(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbFace::~QeDbFace() = default;

QeSmartPtr<QeDbFace> QeDbFace::createObject() { return qedbCreateObject<QeDbFace>(); }

QeGePoint3d QeDbFace::getVertexAt(std::uint16_t index) const {
  checkOpenForRead();
  checkIndex(index);
  return faceImpl()->m_corners[index];
}

void QeDbFace::setVertexAt(std::uint16_t index, const QeGePoint3d& point) {
  checkOpenForWrite();
  checkIndex(index);
  faceImpl()->m_corners[index] = point;
}

// The mask stores hidden edges, hence the negation. With a mask of 4 (binary 0100) index 2 gives
// false, while 0, 1 and 3 give true.
bool QeDbFace::isEdgeVisibleAt(std::uint16_t index) const {
  checkOpenForRead();
  checkIndex(index);
  return !(faceImpl()->m_invisibleEdges & (1u << index));
}

// Clears one bit and leaves the other edges alone: mask 5 with index 0 becomes 4. An edge that is
// already visible stays so.
void QeDbFace::makeEdgeVisibleAt(std::uint16_t index) {
  checkOpenForWrite();
  checkIndex(index);
  faceImpl()->m_invisibleEdges = static_cast<std::uint8_t>(faceImpl()->m_invisibleEdges & ~(1u << index));
}

// Sets one bit: mask 4 with index 1 becomes 6. Repeating the call changes nothing.
void QeDbFace::makeEdgeInvisibleAt(std::uint16_t index) {
  checkOpenForWrite();
  checkIndex(index);
  faceImpl()->m_invisibleEdges = static_cast<std::uint8_t>(faceImpl()->m_invisibleEdges | (1u << index));
}

// The corners are the whole geometry, so no kind of matrix has to be refused here, not even one
// with unequal scales. The edge mask goes by corner index and therefore stays valid without any
// change.
int QeDbFace::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  for (QeGePoint3d& c : faceImpl()->m_corners) c.transformBy(matrix);
  transformXData(matrix);
  return 0;
}

bool QeDbFace::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbFaceImpl* f = faceImpl();
  // For extents the box of all four corners is enough; it is sent before any trait is set, and
  // hidden edges make no difference to it.
  if (worldDraw->regenType() == kQeGiForExtents) {
    QeGeExtents3d box;
    for (const QeGePoint3d& c : f->m_corners) box.addPoint(c);
    const QeGePoint3d corners[2] = {box.minPoint(), box.maxPoint()};
    worldDraw->geometry().setExtents(corners);
    return true;
  }
  QeDbDatabase* db = qedbsimple::drawingDatabase(this, worldDraw);
  if (db) worldDraw->subEntityTraits().setLineType(qedbsimple::continuousLinetype(db));
  // Mesh edges in order: (0,1), (3,2), (0,3), (1,2).
  static const std::int32_t kMarkers[4] = {1, 2, 3, 4};
  // The mesh lists its edges in another order than the mask. Its edges (0,1), (3,2), (0,3), (1,2)
  // are face edges 0, 2, 3 and 1, so bits 1, 4, 8 and 2 are tested in that order. A mask of 2,
  // which hides the edge from corner 1 to corner 2, gives visibility {1, 1, 1, 0}.
  const std::uint8_t flags = f->m_invisibleEdges;
  const std::uint8_t visibility[4] = {static_cast<std::uint8_t>(!(flags & 1)), static_cast<std::uint8_t>(!(flags & 4)),
                                      static_cast<std::uint8_t>(!(flags & 8)), static_cast<std::uint8_t>(!(flags & 2))};
  // This structure refers to the local visibility array, which therefore has to live until the
  // mesh call is over.
  QeGiEdgeData edges;
  edges.selectionMarkers = kMarkers;
  // With SPLFRAME on, the visibility list is not passed, so hidden edges show as well. Without a
  // database there is no such setting and the mask is honoured.
  if (!db || !db->getSPLFRAME()) edges.visibility = visibility;
  // A mesh takes its points row by row, whereas the corners run around the outline. Corners 3 and
  // 2 are therefore swapped; in outline order the second row would run backwards and the surface
  // would cross itself.
  const QeGePoint3d grid[4] = {f->m_corners[0], f->m_corners[1], f->m_corners[3], f->m_corners[2]};
  worldDraw->geometry().mesh(2, 2, grid, &edges);
  return true;
}

int QeDbFace::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const {
  return qedbVertexMarker(path, 4, markers);
}

// The marker alone decides the path; the pick point, the view and the insert stack are not used.
int QeDbFace::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                        std::vector<QeDbFullSubentPath>& paths,
                                        const std::vector<QeDbObjectId>*) const {
  checkOpenForRead();
  return qedbVertexPath(this, type, marker, 4, paths);
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QEFC_MEMBER(member) QEFW_MEMBER(QeDbFace, faceImpl, member)

// From R2000 each corner defaults to the one before: equal coordinates take
// two bits. A flag bit says whether the edge flags follow.
const QeDbFieldHook kCompactCornersHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      // Reads in exactly the order the writer below uses: both flag bits first, then the corners,
      // then the mask if there is one.
      QeDbFaceImpl* face = faceOf(o);
      const bool noFlags = f->rdBool();
      const bool flat = f->rdBool();
      // The corners are gathered in a local array and copied over at the end, so a read that
      // throws halfway leaves the face's old corners in place.
      QeGePoint3d c[4];
      c[0].x = f->rdRawDouble();
      c[0].y = f->rdRawDouble();
      // The bit speaks for the first corner alone. The other corners still carry a z of their own,
      // taken against the corner before.
      c[0].z = flat ? 0.0 : f->rdRawDouble();
      for (int i = 1; i < 4; ++i) {
        c[i].x = f->rdDefaultDouble(c[i - 1].x);
        c[i].y = f->rdDefaultDouble(c[i - 1].y);
        c[i].z = f->rdDefaultDouble(c[i - 1].z);
      }
      for (int i = 0; i < 4; ++i) face->m_corners[i] = c[i];
      if (!noFlags) face->m_invisibleEdges = static_cast<std::uint8_t>(f->rdInt16());
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbFaceImpl* face = faceOf(o);
      const QeGePoint3d* c = face->m_corners;
      const bool noFlags = face->m_invisibleEdges == 0;
      // An exact comparison: a z of -0.0 also counts as flat and comes back as 0.0.
      const bool flat = c[0].z == 0.0;
      f->wrBool(noFlags);
      f->wrBool(flat);
      f->wrRawDouble(c[0].x);
      f->wrRawDouble(c[0].y);
      if (!flat) f->wrRawDouble(c[0].z);
      // For corners (0,0,0), (10,0,0), (10,5,0), (0,5,0) six of these nine values equal their
      // default; just x of corner 1, y of corner 2 and x of corner 3 differ.
      for (int i = 1; i < 4; ++i) {
        f->wrDefaultDouble(c[i].x, c[i - 1].x);
        f->wrDefaultDouble(c[i].y, c[i - 1].y);
        f->wrDefaultDouble(c[i].z, c[i - 1].z);
      }
      if (!noFlags) f->wrInt16(face->m_invisibleEdges);
    }};

QeGePoint3d* cornersOf(QeDbObject* o) { return faceOf(o)->m_corners; }

// Release 12 points arrive one group at a time, so a corner whose group is absent from the record
// must already be zero and not keep an earlier value.
const QeDbFieldHook kR12StartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    for (QeGePoint3d& c : faceOf(o)->m_corners) c = QeGePoint3d();
                                    qedbsimple::resetR12Walk(walk);
                                  }};

// Before AC1005 the corners are 2D and there are no edge flags.
const QeDbFieldHook kR12OutHook{
    nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbFaceImpl* face = faceOf(o);
      const bool old = f->dwgVersion() < QeDbVersion::kAC1005;
      for (int i = 0; i < 4; ++i) {
        const QeGePoint3d& c = face->m_corners[i];
        // The older form drops z. The corner number is added to the first point code, giving each
        // corner its own group.
        if (old)
          f->wrPoint2d(qedxfcode::kFirstPoint + i, QeGePoint2d(c.x, c.y));
        else
          f->wrPoint3d(qedxfcode::kFirstPoint + i, c);
      }
      if (!old && face->m_invisibleEdges != 0) f->wrInt16(qedxfcode::kFlags, face->m_invisibleEdges);
    }};

const QeDbFieldHook kR12FlagsHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                    faceOf(o)->m_invisibleEdges = static_cast<std::uint8_t>(f->rdInt16());
                                  }};

// DWG order; from R2000 drawing files take the corners and flags in their
// compact form, release 12 writes them through one hook and reads them
// group by group.
const QeDbDescribedFields& faceFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  using qefwband::kNotFileAfterAC1014;
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  // The two version bands complement each other: the compact hook takes DWG files after AC1014,
  // the single corner and mask entries take DWG filing outside that band. Change them together, or
  // the corners would be filed twice or not at all.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbFace"),
      QESIMPLE_R12_ONLY(qefw::start("zero corners", kR12StartHook)),
      QESIMPLE_R12_ONLY(qefw::hook("corners and flags", kR12OutHook)),
      QESIMPLE_R12_ONLY_POINT(&cornersOf, 0),
      QESIMPLE_R12_ONLY_POINT(&cornersOf, 1),
      QESIMPLE_R12_ONLY_POINT(&cornersOf, 2),
      QESIMPLE_R12_ONLY_POINT(&cornersOf, 3),
      QESIMPLE_R12_ONLY(qefw::hook("flags", kR12FlagsHook, qedxfcode::kFlags)),
      qefw::hook("corners and flags", kCompactCornersHook, -1, qefwband::kFileAfterAC1014),
      qefw::only(kDwgDxf, qefw::dwgIn(kNotFileAfterAC1014, qefw::value("corner 0", T::kPoint3d, K::k3BD, 10,
                                                                  QEFC_MEMBER(m_corners[0])))),
      qefw::only(kDwgDxf, qefw::dwgIn(kNotFileAfterAC1014, qefw::value("corner 1", T::kPoint3d, K::k3BD, 11,
                                                                  QEFC_MEMBER(m_corners[1])))),
      qefw::only(kDwgDxf, qefw::dwgIn(kNotFileAfterAC1014, qefw::value("corner 2", T::kPoint3d, K::k3BD, 12,
                                                                  QEFC_MEMBER(m_corners[2])))),
      qefw::only(kDwgDxf, qefw::dwgIn(kNotFileAfterAC1014, qefw::value("corner 3", T::kPoint3d, K::k3BD, 13,
                                                                  QEFC_MEMBER(m_corners[3])))),
      qefw::only(kDwgDxf, qefw::dwgIn(kNotFileAfterAC1014,
                                      qefw::value("invisible edges", T::kUInt8, K::kBS, qedxfcode::kFlags,
                                                  QEFC_MEMBER(m_invisibleEdges), W::kNotDefaultOrBag))),
  };
  // Built once, on the first call; the entries are static too, so they last as long as the list
  // made from them.
  static const QeDbDescribedFields fields(
      {"AcDbFace", "3DFACE", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

const QeDbDescribedFields& qedbFaceFields() { return faceFields(); }

#undef QEFC_MEMBER

