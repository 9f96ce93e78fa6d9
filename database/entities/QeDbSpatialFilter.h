#pragma once
// The clip of a block reference: a polygon (two points: a rectangle) in its
// own plane, optional front and back clipping, the matrices relating it to
// the reference, and whether it is enabled and inverted. It lives in the
// reference's extension dictionary under "ACAD_FILTER" / "SPATIAL".
//
// An inverted clip (keeping what lies outside the boundary) cannot be
// stored by the file formats: it is handed out, and saved, as an outline
// around the reference with the boundary cut out, and travels in files as a
// round-trip record beside that outline.

#include <vector>

#include "database/core/QeDbObject.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbDescribedFields;
struct QeGiClipBoundary;
class QeDbSpatialFilter;

// Base of the filters that pair with an index ("AcDbFilter").
class QeDbFilter : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbFilter)
public:
  ~QeDbFilter() override;
  // The class of index this filter works with.
  virtual QeRxClass* indexClass() const = 0;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbFilter(QeDbObjectImpl* impl);
};

class QeDbSpatialFilterImpl : public QeDbObjectImpl {
public:
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // The box of the boundary with the clip distances as its z range
  // (cached); eQeNotInitializedYet below two points.
  QeGeExtents3d boundaryExtents();
  // The boundary an inverted clip is drawn with (cached); a boundary of
  // fewer than two points as it is.
  const std::vector<QeGePoint2d>& invertedOutline();
  // Every change of the data drops what was computed from it.
  void clearCaches() {
    m_boundaryExtentsValid = false;
    m_invertedOutline.clear();
  }

  QeGeVector3d m_normal{0.0, 0.0, 0.0};
  QeGePoint3d m_origin;
  std::vector<QeGePoint2d> m_boundary;
  QeGeMatrix3d m_clipSpaceMatrix;
  QeGeMatrix3d m_inverseBlockMatrix;
  double m_frontClip = 1e300;
  double m_backClip = 1e300;
  bool m_frontClipOn = false;
  bool m_backClipOn = false;
  QeGeExtents3d m_boundaryExtentsCache;
  bool m_boundaryExtentsValid = false;
  bool m_inverted = false;
  // The outline of an inverted clip (empty: not computed); in-memory
  // filers carry it.
  std::vector<QeGePoint2d> m_invertedOutline;
  bool m_clipEnabled = true;
};

class QeDbSpatialFilter : public QeDbFilter {
  QE_RX_DECLARE_MEMBERS(QeDbSpatialFilter)
public:
  ~QeDbSpatialFilter() override;

  static QeSmartPtr<QeDbSpatialFilter> createObject();

  QeDbSpatialFilterImpl* filterImpl() const { return static_cast<QeDbSpatialFilterImpl*>(impl()); }

  QeRxClass* indexClass() const override;

  // Boundary, normal, elevation (minus the z translation of the clip-space
  // matrix), front and back distances (whatever their flags) and enabled.
  void getDefinition(std::vector<QeGePoint2d>& boundary, QeGeVector3d& normal, double& elevation, double& frontClip,
                     double& backClip, bool& enabled) const;
  // Fills a clip boundary record; the frame is drawn as XCLIPFRAME says
  // (1 only when plotting, otherwise any value but 0).
  void getClipBoundary(QeGiClipBoundary& boundary, bool& enabled, bool plotting) const;
  bool isEnabled() const;
  bool isInverted() const;

  // Setters (write-checked); a test or an editor fills a filter with them.
  void setDefinition(const std::vector<QeGePoint2d>& boundary, const QeGeVector3d& normal, double elevation,
                     double frontClip, double backClip, bool enabled);
  void setFrontClip(bool on, double distance);
  void setBackClip(bool on, double distance);
  void setEnabled(bool on);
  void setInverted(bool on);
  void setMatrices(const QeGeMatrix3d& inverseBlock, const QeGeMatrix3d& clipSpace);

  // A matrix with a zero-length axis or two parallel axes is handed out as
  // the identity.
  QeGeMatrix3d effectiveClipSpaceMatrix() const;
  QeGeMatrix3d effectiveInverseBlockMatrix() const;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  // The fields in every form.
  static const QeDbDescribedFields& fields();

protected:
  explicit QeDbSpatialFilter(QeDbObjectImpl* impl);
};

using QeDbSpatialFilterPtr = QeSmartPtr<QeDbSpatialFilter>;

// A matrix with a zero-length axis or two parallel axes (1e-300) gives
// the identity; others are kept.
QeGeMatrix3d qedbClipMatrixOrIdentity(const QeGeMatrix3d& m);

// The spatial filter of a block reference's extension dictionary
// ("ACAD_FILTER" / "SPATIAL"); null when there is none. An entry of the
// wrong class raises eQeNotThatKindOfClass.
QeDbSpatialFilterPtr qedbSpatialFilterOf(const QeDbObject* reference);
