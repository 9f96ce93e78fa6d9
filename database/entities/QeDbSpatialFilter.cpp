/*
 * Holds, edits and files the clip of a block reference, and finds it through the reference's
 * extension dictionary. Setters store into the implementation object and drop the extents and
 * outline computed from it. Readers that hand out its data lock first, because drawing threads
 * share an object open for read and an inverted outline may be filled in meanwhile. One static
 * table of fields drives both DWG and DXF, with hooks where a value depends on one filed before
 * it. Its order matters: flags precede their distances, and the caches are cleared before an
 * outline is read.
 */
#include "database/entities/QeDbSpatialFilter.h"

#include <cmath>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldListFiling.h"
#include "database/core/QeDbFieldListKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeMutexPoolGuard.h"
#include "database/core/QeObjectWithImpl.h"
#include "graphics/gi/QeGiClipBoundary.h"

namespace {

// The factory named in the class definition below; it makes the object together with its
// implementation.
QeRxObjectPtr makeSpatialFilter() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbSpatialFilter, QeDbSpatialFilterImpl>::createInstance());
}

}  // namespace

QeGeMatrix3d qedbClipMatrixOrIdentity(const QeGeMatrix3d& m) {
  const QeGeVector3d axes[3] = {m.getCsXAxis(), m.getCsYAxis(), m.getCsZAxis()};
  // The comparison is negated so that an axis whose length is NaN gives the identity too, not just
  // one of length zero.
  for (const QeGeVector3d& a : axes)
    if (!(a.length() > 1e-300)) return QeGeMatrix3d();
  // Parallel axes have a zero cross product. The loops compare the pairs X-Y, X-Z and Y-Z.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (axes[i].crossProduct(axes[j]).length() <= 1e-300) return QeGeMatrix3d();
  return m;
}

// The filter base gets no factory because its indexClass is pure virtual; the spatial filter can
// be made by class.
QEDB_DEFINE_MEMBERS(QeDbFilter, QeDbObject, u"AcDbFilter", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbSpatialFilter, QeDbFilter, u"AcDbSpatialFilter", makeSpatialFilter)

// ---------------------------------------------------------------------------
// Filter base

QeDbFilter::QeDbFilter(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbFilter::~QeDbFilter() = default;

int QeDbFilter::readDxfFields(QeDbDxfFiler* filer) {
  // A failing status from the base goes straight back, before a group of the filter part is taken.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  // The filter part holds nothing of its own.
  if (filer->atSubclassData(QeString(u"AcDbFilter")))
    while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
      // Groups found under the marker are read and dropped, so that the filer stands at the next
      // subclass. The test for the end of the file stops the loop on a record cut short.
      filer->readRb();
    }
  return 0;
}

void QeDbFilter::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbFilter"));
}

// ---------------------------------------------------------------------------
// Spatial filter

QeDbSpatialFilter::QeDbSpatialFilter(QeDbObjectImpl* impl) : QeDbFilter(impl) {}
QeDbSpatialFilter::~QeDbSpatialFilter() = default;

QeSmartPtr<QeDbSpatialFilter> QeDbSpatialFilter::createObject() { return qedbCreateObject<QeDbSpatialFilter>(); }

QeRxClass* QeDbSpatialFilter::indexClass() const { return qedbClassByName(QeString(u"AcDbSpatialIndex")); }

void QeDbSpatialFilter::getDefinition(std::vector<QeGePoint2d>& boundary, QeGeVector3d& normal, double& elevation,
                                      double& frontClip, double& backClip, bool& enabled) const {
  checkOpenForRead();
  // Held until the method returns, so that the boundary is copied whole while other threads read
  // the same filter.
  QeMutexPoolGuard guard(this, database());
  const QeDbSpatialFilterImpl* f = filterImpl();
  boundary = f->m_boundary;
  normal = f->m_normal;
  // The elevation has no field of its own: a z translation of -5 in the clip-space matrix reads as
  // elevation 5. It is taken from the matrix as stored, even where effectiveClipSpaceMatrix would
  // hand out the identity.
  elevation = -f->m_clipSpaceMatrix.entry[2][3];
  frontClip = f->m_frontClip;
  backClip = f->m_backClip;
  enabled = f->m_clipEnabled;
}

QeGeMatrix3d QeDbSpatialFilter::effectiveClipSpaceMatrix() const {
  const QeGeMatrix3d& m = filterImpl()->m_clipSpaceMatrix;
  return qedbClipMatrixOrIdentity(m);
}

QeGeMatrix3d QeDbSpatialFilter::effectiveInverseBlockMatrix() const {
  const QeGeMatrix3d& m = filterImpl()->m_inverseBlockMatrix;
  return qedbClipMatrixOrIdentity(m);
}

void QeDbSpatialFilter::getClipBoundary(QeGiClipBoundary& boundary, bool& enabled, bool plotting) const {
  checkOpenForRead();
  // Draws on other threads share the object open for read: the outline is
  // filled under the lock.
  QeMutexPoolGuard guard(this, database());
  // The pointer is not const because invertedOutline may fill its cache, although the filter is
  // open for read.
  QeDbSpatialFilterImpl* f = filterImpl();
  boundary.normal = f->m_normal;
  boundary.point = f->m_origin;
  // An inverted clip would hand out its outline; without one the boundary
  // itself is what there is.
  boundary.points = f->m_inverted ? f->invertedOutline() : f->m_boundary;
  // The matrices pass through the identity check, so that whoever clips with the record does not
  // get one with a zero or parallel axis.
  boundary.xToClipSpace = effectiveClipSpaceMatrix();
  boundary.inverseBlockRefXForm = effectiveInverseBlockMatrix();
  boundary.frontClipZ = f->m_frontClip;
  boundary.backClipZ = f->m_backClip;
  boundary.clippingFront = f->m_frontClipOn;
  boundary.clippingBack = f->m_backClipOn;
  boundary.drawBoundary = false;
  if (const QeDbDatabaseImpl* db = QeDbDatabase::getImpl(f->database())) {
    const int frame = db->m_header.m_XCLIPFRAME;
    // With XCLIPFRAME at 2 the frame is drawn on screen but not plotted; at 1 it appears in both,
    // at 0 in neither. A filter without a database keeps the false set above.
    boundary.drawBoundary = plotting ? frame == 1 : frame != 0;
  }
  enabled = f->m_clipEnabled;
}

bool QeDbSpatialFilter::isEnabled() const {
  checkOpenForRead();
  QeMutexPoolGuard guard(this, database());
  return filterImpl()->m_clipEnabled;
}

bool QeDbSpatialFilter::isInverted() const {
  checkOpenForRead();
  QeMutexPoolGuard guard(this, database());
  return filterImpl()->m_inverted;
}

void QeDbSpatialFilter::setDefinition(const std::vector<QeGePoint2d>& boundary, const QeGeVector3d& normal,
                                      double elevation, double frontClip, double backClip, bool enabled) {
  checkOpenForWrite();
  // Two corners make a rectangle; more points a polygon, which the clipper
  // can only cut with when its edges do not cross.
  if (boundary.size() < 2 || (boundary.size() > 2 && !qegiIsValidClipPolygon(boundary)))
    throw QeError(eQeInvalidInput);
  // The input was checked before this point, so a refused boundary leaves the stored clip as it
  // was. The two clip flags, the origin and the inverted flag are not touched: a distance given
  // here takes effect once setFrontClip or setBackClip has turned its side on.
  QeDbSpatialFilterImpl* f = filterImpl();
  f->m_boundary = boundary;
  f->m_normal = normal;
  // Elevation 5 is stored as -5, the reverse of getDefinition. A later setMatrices replaces the
  // whole matrix and this value with it, so a caller using both sets the matrices first.
  f->m_clipSpaceMatrix.entry[2][3] = -elevation;
  f->m_frontClip = frontClip;
  f->m_backClip = backClip;
  f->m_clipEnabled = enabled;
  f->clearCaches();
}

void QeDbSpatialFilter::setFrontClip(bool on, double distance) {
  checkOpenForWrite();
  filterImpl()->m_frontClipOn = on;
  filterImpl()->m_frontClip = distance;
  // The cached extents take the clip distances as their z range and would go stale without this.
  filterImpl()->clearCaches();
}

void QeDbSpatialFilter::setBackClip(bool on, double distance) {
  checkOpenForWrite();
  filterImpl()->m_backClipOn = on;
  filterImpl()->m_backClip = distance;
  filterImpl()->clearCaches();
}

void QeDbSpatialFilter::setEnabled(bool on) {
  checkOpenForWrite();
  filterImpl()->m_clipEnabled = on;
  filterImpl()->clearCaches();
}

void QeDbSpatialFilter::setInverted(bool on) {
  checkOpenForWrite();
  filterImpl()->m_inverted = on;
  filterImpl()->clearCaches();
}

void QeDbSpatialFilter::setMatrices(const QeGeMatrix3d& inverseBlock, const QeGeMatrix3d& clipSpace) {
  checkOpenForWrite();
  // The clip-space matrix carries the elevation in its z translation, so this call changes what
  // getDefinition reports as elevation.
  filterImpl()->m_inverseBlockMatrix = inverseBlock;
  filterImpl()->m_clipSpaceMatrix = clipSpace;
  filterImpl()->clearCaches();
}

// ---------------------------------------------------------------------------
// Filing

namespace {

// The cast is unchecked: the object walked must be a spatial filter. The implementation comes back
// writable even for a const object, which lets the write hooks fill the outline cache.
QeDbSpatialFilterImpl* filterOf(const QeDbObject* o) { return static_cast<const QeDbSpatialFilter*>(o)->filterImpl(); }

// Where a DXF read is: whether the front clip's group has gone by.
struct FilterPlace {
  // Group 40 serves both the front distance and the matrix values. This mark, kept for the length
  // of one walk, tells the two apart.
  bool pastFront;
};
// The outline follows the inverted flag.
constexpr std::uint32_t kInvertedOn = 1;

// Lists of points: a count (a short), then the points (raw doubles in DWG).
using Points = qefwkind::SizedList<qefwkind::RawPoint2dElement, 10, 16>;

// Files cannot keep an inverted clip (it travels as a round-trip record):
// only the other filers write the flag and the outline computed for it.
bool keepsInversion(const QeDbFiler* filer) { return filer->filerType() != QeDbFilerType::kFile; }

// The inverted clip's outline: what is written is worked out for the clip.
struct Outline : qefwkind::SizedList<qefwkind::RawPoint2dElement, 12, 16> {
  static constexpr const char* kName = "inverted outline";
  // The stored member is passed over and the outline asked for, as its cache may still be empty
  // when the filter is written. In DWG the inverted switch on the walk decides whether this entry
  // runs.
  static void dwgOut(const Member&, const QeDbFieldStep& s, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    SizedList::dwgOut(filterOf(w.object)->invertedOutline(), s, f, w);
  }
  static void dxfOut(const Member&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    QeDbSpatialFilterImpl* sf = filterOf(w.object);
    // The DXF write of the flag sets no switch on the walk, so the filer kind and the flag are
    // tested here.
    if (keepsInversion(f) && sf->m_inverted) SizedList::dxfOut(sf->invertedOutline(), s, f, w);
  }
};

// A clip distance follows its flag in DWG; off, it reads as none.
double readClipDwg(QeDbDwgFiler* filer, bool on) { return on ? filer->rdDouble() : 1e300; }

// DXF: a 40 before the back clip's flag is the front distance, any other
// opens the run of the two matrices' 24 values. A run cut short by another
// group leaves that group to be read as itself.
void readFortyDxf(QeDbSpatialFilterImpl* sf, QeDbDxfFiler* filer, QeDbFieldWalk& walk) {
  // The front distance comes before group 73. Where the front clip is off no distance is written,
  // and the back clip's hook sets the mark instead, so the first 40 after it opens the matrices.
  if (!qefw::state<FilterPlace>(walk).pastFront) {
    sf->m_frontClip = filer->rdDouble();
    qefw::state<FilterPlace>(walk).pastFront = true;
    return;
  }
  for (int i = 0; i < 24; ++i) {
    // The first value belongs to the group that brought the walk here; from the second on the next
    // group has to be fetched and may turn out to be something else.
    if (i > 0 && filer->nextItem() != 40) {
      filer->pushBackItem();
      break;
    }
    QeGeMatrix3d& m = i < 12 ? sf->m_inverseBlockMatrix : sf->m_clipSpaceMatrix;
    // Values 0 to 11 fill the inverse block matrix and 12 to 23 the clip-space matrix, row by row.
    // Value 17, for example, is the sixth of the second matrix: 5 / 4 gives row 1 and 17 % 4 gives
    // column 1. The bottom row is not filed.
    m.entry[(i % 12) / 4][i % 4] = filer->rdDouble();
  }
}

// In DWG the distance is there only when its flag is on, so the flag must have been read by the
// entry before. Reading a distance that was not written would shift what follows it in the record.
const QeDbFieldHook kFrontClip{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      filterOf(o)->m_frontClip = readClipDwg(f, filterOf(o)->m_frontClipOn);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      if (filterOf(o)->m_frontClipOn) f->wrDouble(filterOf(o)->m_frontClip);
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) { readFortyDxf(filterOf(o), f, walk); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      if (filterOf(o)->m_frontClipOn) f->wrDouble(40, filterOf(o)->m_frontClip);
    }};
const QeDbFieldHook kBackClipOn{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { filterOf(o)->m_backClipOn = f->rdInt16() != 0; },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrInt16(filterOf(o)->m_backClipOn ? 1 : 0); },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
      filterOf(o)->m_backClipOn = f->rdInt16() != 0;
      // From here on a group 40 belongs to the matrices, whether or not a front distance was met.
      qefw::state<FilterPlace>(walk).pastFront = true;
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrInt16(73, filterOf(o)->m_backClipOn ? 1 : 0); }};
// Works as the front clip does, with its own flag read just before. In DXF the distance has group
// 41 to itself and needs no mark.
const QeDbFieldHook kBackClip{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      filterOf(o)->m_backClip = readClipDwg(f, filterOf(o)->m_backClipOn);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      if (filterOf(o)->m_backClipOn) f->wrDouble(filterOf(o)->m_backClip);
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { filterOf(o)->m_backClip = f->rdDouble(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      if (filterOf(o)->m_backClipOn) f->wrDouble(41, filterOf(o)->m_backClip);
    }};

// Three rows of four each; DXF reads them through the front clip's group.
const QeDbFieldHook kMatrices{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      // The inverse block matrix goes first, then the clip-space matrix, by rows. The two writers
      // below and readFortyDxf keep the same order; a change in one place has to be made in the
      // others.
      for (QeGeMatrix3d* m : {&filterOf(o)->m_inverseBlockMatrix, &filterOf(o)->m_clipSpaceMatrix})
        for (int row = 0; row < 3; ++row)
          for (int col = 0; col < 4; ++col) m->entry[row][col] = f->rdDouble();
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      for (const QeGeMatrix3d* m : {&filterOf(o)->m_inverseBlockMatrix, &filterOf(o)->m_clipSpaceMatrix})
        for (int row = 0; row < 3; ++row)
          for (int col = 0; col < 4; ++col) f->wrDouble(m->entry[row][col]);
    },
    nullptr,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      for (const QeGeMatrix3d* m : {&filterOf(o)->m_inverseBlockMatrix, &filterOf(o)->m_clipSpaceMatrix})
        for (int row = 0; row < 3; ++row)
          for (int col = 0; col < 4; ++col) f->wrDouble(40, m->entry[row][col]);
    }};

// The table places this at the start for DXF, and in DWG just ahead of the inverted flag. Run
// after the outline was read, it would throw that outline away, since the outline is itself one of
// the caches.
const QeDbFieldHook kClearCaches{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { filterOf(o)->clearCaches(); }, nullptr,
    [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { filterOf(o)->clearCaches(); }};

void setInvertedSwitch(QeDbFieldWalk& walk, bool inverted) {
  // The bit is cleared as well as set, so the walk's switch agrees with the flag just filed.
  if (inverted)
    walk.switches |= kInvertedOn;
  else
    walk.switches &= ~kInvertedOn;
}

const QeDbFieldHook kInverted{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      // Reading and writing skip the flag under the same condition, which keeps the two sides in
      // step. On a file read the member keeps its value here.
      if (!keepsInversion(f)) return;
      filterOf(o)->m_inverted = f->rdBool();
      setInvertedSwitch(walk, filterOf(o)->m_inverted);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      if (!keepsInversion(f)) return;
      f->wrBool(filterOf(o)->m_inverted);
      setInvertedSwitch(walk, filterOf(o)->m_inverted);
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { filterOf(o)->m_inverted = f->rdInt8() != 0; },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      if (keepsInversion(f)) f->wrInt8(280, filterOf(o)->m_inverted ? 1 : 0);
    }};
// The outline read is the cache of an inverted clip only.
const QeDbFieldHook kDropOutline{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                   if (!filterOf(o)->m_inverted) filterOf(o)->m_invertedOutline.clear();
                                 }};

void dropOtherGroup(QeDbObject*, QeDbDxfFiler* filer, int) {
  // Pushing the group back and reading it as a whole item takes its value along, so the walk goes
  // on at the next group.
  filer->pushBackItem();
  filer->readRb();
}

}  // namespace

#define QESF_MEMBER(member) QEFW_MEMBER(QeDbSpatialFilter, filterImpl, member)

const QeDbDescribedFields& QeDbSpatialFilter::fields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // DWG values are filed in the order of these entries, so moving one changes the record. Entries
  // marked for one form are passed over in the other.
  static const QeDbFieldEntry entries[] = {
      // The filter part holds nothing of its own.
      qefw::subclass(u"AcDbFilter"),
      qefw::subclass(u"AcDbSpatialFilter"),
      qefw::only(kQeDbFieldDxf, qefw::start("clear the caches", kClearCaches)),
      qefw::value<Points>("boundary", 70, QESF_MEMBER(m_boundary)),
      qefw::value("normal", T::kVector3d, K::k3BD, 210, QESF_MEMBER(m_normal)),
      qefw::value("origin", T::kPoint3d, K::k3BD, 11, QESF_MEMBER(m_origin)),
      qefw::value("enabled", T::kBool, K::kBS, 71, QESF_MEMBER(m_clipEnabled)),
      qefw::value("front clip on", T::kBool, K::kBS, 72, QESF_MEMBER(m_frontClipOn)),
      qefw::hook("front clip", kFrontClip, 40),
      qefw::hook("back clip on", kBackClipOn, 73),
      qefw::hook("back clip", kBackClip, 41),
      qefw::hook("matrices", kMatrices),
      qefw::only(kQeDbFieldDwg, qefw::hook("clear the caches", kClearCaches)),
      qefw::hook("inverted", kInverted, 280),
      qefw::onlyIf(kInvertedOn, qefw::value<Outline>("inverted outline", 170, QESF_MEMBER(m_invertedOutline))),
      qefw::only(kQeDbFieldDxf, qefw::finish("drop an outline not inverted", kDropOutline)),
  };
  // Built on the first call and shared from then on. The entries are static too, since the
  // description made from them outlives the call.
  static const QeDbDescribedFields fields({"AcDbSpatialFilter", "AcDbSpatialFilter", entries, dropOtherGroup});
  return fields;
}

#undef QESF_MEMBER

// The filing methods declared in the header get their bodies here, from the table above.
QEDB_DEFINE_DESCRIBED_FILING(QeDbSpatialFilter, qedbReadFieldListDxf)

// ---------------------------------------------------------------------------

QeDbSpatialFilterPtr qedbSpatialFilterOf(const QeDbObject* reference) {
  if (!reference) return QeDbSpatialFilterPtr();
  const QeDbObjectId extDict = reference->extensionDictionaryId();
  if (extDict.isNull()) return QeDbSpatialFilterPtr();
  QeDbObjectPtr object;
  // An id that will not open counts as no filter. Only an object that opens and has the wrong
  // class raises an error; the two steps below treat their entries the same way.
  if (extDict.openObject(object) != 0 || !object) return QeDbSpatialFilterPtr();
  QeDbDictionaryPtr dict = QeDbDictionary::cast(object.get());
  if (!dict) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId filterDictId = dict->getIdAt(QeString(u"ACAD_FILTER"));
  if (filterDictId.isNull()) return QeDbSpatialFilterPtr();
  QeDbObjectPtr filterObject;
  if (filterDictId.openObject(filterObject) != 0 || !filterObject) return QeDbSpatialFilterPtr();
  QeDbDictionaryPtr filters = QeDbDictionary::cast(filterObject.get());
  if (!filters) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId spatialId = filters->getIdAt(QeString(u"SPATIAL"));
  if (spatialId.isNull()) return QeDbSpatialFilterPtr();
  QeDbObjectPtr spatial;
  if (spatialId.openObject(spatial) != 0 || !spatial) return QeDbSpatialFilterPtr();
  QeDbSpatialFilterPtr filter = QeDbSpatialFilter::cast(spatial.get());
  if (!filter) throw QeError(eQeNotThatKindOfClass);
  return filter;
}
