#include "database/entities/QeDbSpatialFilter.h"

#include <cmath>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "graphics/gi/QeGiClipBoundary.h"

namespace {

QeRxObjectPtr makeSpatialFilter() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbSpatialFilter, QeDbSpatialFilterImpl>::createInstance());
}

// A point count of a DWG record: each point takes two raw doubles, so a
// count beyond what remains is damage, not data.
int checkedPointCount(QeDbDwgFiler* filer) {
  const int n = static_cast<std::uint16_t>(filer->rdInt16());
  const std::int64_t left = filer->bytesRemaining();
  if (left >= 0 && static_cast<std::int64_t>(n) * 16 > left) throw QeError(eQeInvalidInput);
  return n;
}

void readMatrixDwg(QeDbDwgFiler* filer, QeGeMatrix3d& m) {
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) m.entry[row][col] = filer->rdDouble();
}

void writeMatrixDwg(QeDbDwgFiler* filer, const QeGeMatrix3d& m) {
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) filer->wrDouble(m.entry[row][col]);
}

}  // namespace

QeGeMatrix3d qedbClipMatrixOrIdentity(const QeGeMatrix3d& m) {
  const QeGeVector3d axes[3] = {m.getCsXAxis(), m.getCsYAxis(), m.getCsZAxis()};
  for (const QeGeVector3d& a : axes)
    if (!(a.length() > 1e-300)) return QeGeMatrix3d();
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (axes[i].crossProduct(axes[j]).length() <= 1e-300) return QeGeMatrix3d();
  return m;
}

namespace {

// A DXF point count: each point takes at least two groups, so a count
// beyond the data left is damage.
std::size_t checkedDxfPointCount(QeDbDxfFiler* filer) {
  const int n = static_cast<std::uint16_t>(filer->rdInt16());
  const std::int64_t left = filer->bytesRemaining();
  if (left >= 0 && static_cast<std::int64_t>(n) * 4 > left) throw QeError(eQeInvalidInput);
  return static_cast<std::size_t>(n);
}

void storePoint(std::vector<QeGePoint2d>& points, std::size_t& index, const QeGePoint2d& p) {
  if (index >= points.size()) throw QeError(eQeInvalidIndex);
  points[index++] = p;
}

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbFilter, QeDbObject, u"AcDbFilter", QE_RX_NO_CONS, 0, 0, 0, nullptr, nullptr, 0)
QE_RX_DEFINE_MEMBERS_EX(QeDbSpatialFilter, QeDbFilter, u"AcDbSpatialFilter", makeSpatialFilter, 20, 0, 0,
                        u"SPATIAL_FILTER", u"ObjectDBX Classes", 0x80)

// ---------------------------------------------------------------------------
// Filter base

QeDbFilter::QeDbFilter(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbFilter::~QeDbFilter() = default;

int QeDbFilter::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  // The filter part holds nothing of its own.
  if (filer->atSubclassData(QeString(u"AcDbFilter")))
    while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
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
  const QeDbSpatialFilterImpl* f = filterImpl();
  boundary = f->m_boundary;
  normal = f->m_normal;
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
  QeDbSpatialFilterImpl* f = filterImpl();
  boundary.normal = f->m_normal;
  boundary.point = f->m_origin;
  // An inverted clip would hand out its outline; without one the boundary
  // itself is what there is.
  boundary.points = f->m_inverted ? f->invertedOutline() : f->m_boundary;
  boundary.xToClipSpace = effectiveClipSpaceMatrix();
  boundary.inverseBlockRefXForm = effectiveInverseBlockMatrix();
  boundary.frontClipZ = f->m_frontClip;
  boundary.backClipZ = f->m_backClip;
  boundary.clippingFront = f->m_frontClipOn;
  boundary.clippingBack = f->m_backClipOn;
  boundary.drawBoundary = false;
  if (const QeDbDatabaseImpl* db = QeDbDatabase::getImpl(f->database())) {
    const int frame = db->m_header.m_XCLIPFRAME;
    boundary.drawBoundary = plotting ? frame == 1 : frame != 0;
  }
  enabled = f->m_clipEnabled;
}

bool QeDbSpatialFilter::isEnabled() const {
  checkOpenForRead();
  return filterImpl()->m_clipEnabled;
}

bool QeDbSpatialFilter::isInverted() const {
  checkOpenForRead();
  return filterImpl()->m_inverted;
}

void QeDbSpatialFilter::setDefinition(const std::vector<QeGePoint2d>& boundary, const QeGeVector3d& normal,
                                      double elevation, double frontClip, double backClip, bool enabled) {
  checkOpenForWrite();
  // Two corners make a rectangle; more points a polygon, which the clipper
  // can only cut with when its edges do not cross.
  if (boundary.size() < 2 || (boundary.size() > 2 && !qegiIsValidClipPolygon(boundary)))
    throw QeError(eQeInvalidInput);
  QeDbSpatialFilterImpl* f = filterImpl();
  f->m_boundary = boundary;
  f->m_normal = normal;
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
  filterImpl()->m_inverseBlockMatrix = inverseBlock;
  filterImpl()->m_clipSpaceMatrix = clipSpace;
  filterImpl()->clearCaches();
}

// ---------------------------------------------------------------------------
// Filing

void QeDbSpatialFilter::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  QeDbSpatialFilterImpl* f = filterImpl();
  const int n = checkedPointCount(filer);
  std::vector<QeGePoint2d> points(static_cast<std::size_t>(n));
  for (QeGePoint2d& p : points) {
    p.x = filer->rdRawDouble();
    p.y = filer->rdRawDouble();
  }
  f->m_boundary = std::move(points);
  f->m_normal = filer->rdVector3d();
  f->m_origin = filer->rdPoint3d();
  f->m_clipEnabled = filer->rdInt16() != 0;
  f->m_frontClipOn = filer->rdInt16() != 0;
  f->m_frontClip = f->m_frontClipOn ? filer->rdDouble() : 1e300;
  f->m_backClipOn = filer->rdInt16() != 0;
  f->m_backClip = f->m_backClipOn ? filer->rdDouble() : 1e300;
  readMatrixDwg(filer, f->m_inverseBlockMatrix);
  readMatrixDwg(filer, f->m_clipSpaceMatrix);
  f->clearCaches();
  if (filer->filerType() != 0) {
    f->m_inverted = filer->rdBool();
    if (f->m_inverted) {
      const int m = checkedPointCount(filer);
      f->m_invertedOutline.resize(static_cast<std::size_t>(m));
      for (QeGePoint2d& p : f->m_invertedOutline) {
        p.x = filer->rdRawDouble();
        p.y = filer->rdRawDouble();
      }
    }
  }
}

void QeDbSpatialFilter::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  QeDbSpatialFilterImpl* f = filterImpl();
  filer->wrInt16(static_cast<std::int16_t>(f->m_boundary.size()));
  for (const QeGePoint2d& p : f->m_boundary) {
    filer->wrRawDouble(p.x);
    filer->wrRawDouble(p.y);
  }
  filer->wrVector3d(f->m_normal);
  filer->wrPoint3d(f->m_origin);
  filer->wrInt16(f->m_clipEnabled ? 1 : 0);
  filer->wrInt16(f->m_frontClipOn ? 1 : 0);
  if (f->m_frontClipOn) filer->wrDouble(f->m_frontClip);
  filer->wrInt16(f->m_backClipOn ? 1 : 0);
  if (f->m_backClipOn) filer->wrDouble(f->m_backClip);
  writeMatrixDwg(filer, f->m_inverseBlockMatrix);
  writeMatrixDwg(filer, f->m_clipSpaceMatrix);
  if (filer->filerType() != 0) {
    filer->wrBool(f->m_inverted);
    if (f->m_inverted) {
      const std::vector<QeGePoint2d>& outline = f->invertedOutline();
      filer->wrInt16(static_cast<std::int16_t>(outline.size()));
      for (const QeGePoint2d& p : outline) {
        filer->wrRawDouble(p.x);
        filer->wrRawDouble(p.y);
      }
    }
  }
}

int QeDbSpatialFilter::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbFilter::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbSpatialFilter"))) return 0;
  QeDbSpatialFilterImpl* f = filterImpl();
  f->clearCaches();
  std::size_t counter = 0;
  bool pastFront = false;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    switch (code) {
      case 70:
        f->m_boundary.resize(checkedDxfPointCount(filer));
        break;
      case 10:
        storePoint(f->m_boundary, counter, filer->rdPoint2d());
        break;
      case 170:
        f->m_invertedOutline.resize(checkedDxfPointCount(filer));
        counter = 0;
        break;
      case 12:
        storePoint(f->m_invertedOutline, counter, filer->rdPoint2d());
        break;
      case 11:
        f->m_origin = filer->rdPoint3d();
        break;
      case 210:
        f->m_normal = filer->rdVector3d();
        break;
      case 71:
        f->m_clipEnabled = filer->rdInt16() != 0;
        break;
      case 72:
        f->m_frontClipOn = filer->rdInt16() != 0;
        break;
      case 73:
        f->m_backClipOn = filer->rdInt16() != 0;
        pastFront = true;
        break;
      case 41:
        f->m_backClip = filer->rdDouble();
        break;
      case 280:
        f->m_inverted = filer->rdInt8() != 0;
        break;
      case 40: {
        if (!pastFront) {
          f->m_frontClip = filer->rdDouble();
          pastFront = true;
          break;
        }
        // The two matrices follow as 24 values in a row; a run cut short
        // by another group leaves that group to be read as itself.
        for (int i = 0; i < 24; ++i) {
          if (i > 0 && filer->nextItem() != 40) {
            filer->pushBackItem();
            break;
          }
          QeGeMatrix3d& m = i < 12 ? f->m_inverseBlockMatrix : f->m_clipSpaceMatrix;
          m.entry[(i % 12) / 4][i % 4] = filer->rdDouble();
        }
        break;
      }
      default:
        filer->pushBackItem();
        filer->readRb();
        break;
    }
  }
  // The outline read is the cache of an inverted clip only.
  if (!f->m_inverted) f->m_invertedOutline.clear();
  return 0;
}

void QeDbSpatialFilter::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbFilter::writeDxfFields(filer);
  QeDbSpatialFilterImpl* f = filterImpl();
  filer->wrSubclassMarker(QeString(u"AcDbSpatialFilter"));
  filer->wrInt16(70, static_cast<std::int16_t>(f->m_boundary.size()));
  for (const QeGePoint2d& p : f->m_boundary) filer->wrPoint2d(10, p);
  filer->wrVector3d(210, f->m_normal);
  filer->wrPoint3d(11, f->m_origin);
  filer->wrInt16(71, f->m_clipEnabled ? 1 : 0);
  filer->wrInt16(72, f->m_frontClipOn ? 1 : 0);
  if (f->m_frontClipOn) filer->wrDouble(40, f->m_frontClip);
  filer->wrInt16(73, f->m_backClipOn ? 1 : 0);
  if (f->m_backClipOn) filer->wrDouble(41, f->m_backClip);
  for (const QeGeMatrix3d* m : {&f->m_inverseBlockMatrix, &f->m_clipSpaceMatrix})
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) filer->wrDouble(40, m->entry[row][col]);
  if (filer->filerType() != 0) {
    filer->wrInt8(280, f->m_inverted ? 1 : 0);
    if (f->m_inverted) {
      const std::vector<QeGePoint2d>& outline = f->invertedOutline();
      filer->wrInt16(170, static_cast<std::int16_t>(outline.size()));
      for (const QeGePoint2d& p : outline) filer->wrPoint2d(12, p);
    }
  }
}

// ---------------------------------------------------------------------------

QeDbSpatialFilterPtr qedbSpatialFilterOf(const QeDbObject* reference) {
  if (!reference) return QeDbSpatialFilterPtr();
  const QeDbObjectId extDict = reference->extensionDictionaryId();
  if (extDict.isNull()) return QeDbSpatialFilterPtr();
  QeDbObjectPtr object;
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
