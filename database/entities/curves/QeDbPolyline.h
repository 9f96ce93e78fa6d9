#pragma once
// The lightweight polyline ("LWPOLYLINE"): 2D vertices held in the entity,
// in the plane of its normal at its elevation, with optional bulges, widths
// and vertex identifiers (each array may be shorter than the vertices: a
// missing entry is 0.0, the constant width, 0).

#include <cstdint>
#include <utility>
#include <vector>

#include "database/entities/curves/QeDbBulgeChain.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeLeanVector.h"
#include "geometry/QeGePoint2d.h"
#include "kernel/QeRxObject.h"

class QeGeCircArc2d;
class QeGeCircArc3d;
class QeGeLineSeg2d;
class QeGeLineSeg3d;

struct QeDbFieldStepList;
class QeDb2dPolyline;
class QeDb2dVertex;

class QeDbPolylineImpl : public QeDbEntityImpl, public QeDb2dEntityImpl {
public:
  double thickness() const override { return m_thickness; }
  void setThickness(double value) override { m_thickness = value; }
  void audit(QeAuditInfo* auditInfo) override;
  // Older versions: R13 and before hold a 2D polyline in this one's place,
  // R14 to R2007 the vertex identifiers in a round-trip record.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  bool hasBulges() const;
  bool hasWidth() const;
  double bulgeAt(std::size_t i) const { return i < m_bulges.size() ? m_bulges[i] : 0.0; }
  std::pair<double, double> widthsAt(std::size_t i) const {
    return i < m_widths.size() ? m_widths[i] : std::make_pair(m_constantWidth, m_constantWidth);
  }
  std::int32_t identifierAt(std::size_t i) const { return i < m_ids.size() ? m_ids[i] : 0; }
  void setVertexIdentifierAt(std::size_t i, std::int32_t id);
  // A polyline read from a file has at least two vertices.
  void ensureTwoVertices();
  // The closed and linetype-generation flags, elevation, thickness and
  // normal of an old-style 2D polyline.
  void takePlaneOf(const QeDb2dPolyline* source);
  QeDbBulgeChain chain() const;

  std::vector<QeGePoint2d> m_vertices;
  // Most polylines have no bulge, width or identifier at all.
  QeLeanVector<double> m_bulges;
  QeLeanVector<std::int32_t> m_ids;
  QeLeanVector<std::pair<double, double>> m_widths;
  double m_elevation = 0.0;
  double m_constantWidth = 0.0;
  bool m_closed = false;
  bool m_plinegen = false;
};

class QeDbPolyline : public QeDbCurve {
  QE_RX_DECLARE_MEMBERS(QeDbPolyline)
public:
  ~QeDbPolyline() override;
  static QeSmartPtr<QeDbPolyline> createObject();

  QeDbPolylineImpl* polylineImpl() const { return static_cast<QeDbPolylineImpl*>(impl()); }

  unsigned vertexCount() const;
  // eQeInvalidIndex past the vertices.
  void getPointAt(unsigned index, QeGePoint2d& point) const;
  double bulgeAt(unsigned index) const;
  void setBulgeAt(unsigned index, double bulge);
  void getWidthsAt(unsigned index, double& startWidth, double& endWidth) const;
  void setWidthsAt(unsigned index, double startWidth, double endWidth);
  // index == vertexCount appends.
  void addVertexAt(unsigned index, const QeGePoint2d& point, double bulge = 0.0, double startWidth = -1.0,
                   double endWidth = -1.0, std::int32_t identifier = 0);
  double constantWidth() const;
  // eQeInvalidInput for a negative width; the per-vertex widths go.
  void setConstantWidth(double width);
  double elevation() const;
  void setElevation(double elevation);
  double thickness() const;
  void setThickness(double thickness);
  QeGeVector3d normal() const;
  void setNormal(const QeGeVector3d& normal);
  bool hasPlinegen() const;
  void setPlinegen(bool plinegen);
  void setClosed(bool closed);
  bool hasBulges() const;
  bool hasWidth() const;
  // From a simple or curve-fit 2D polyline: eQeIllegalEntityType, eQeNotApplicable,
  // eQeNotThatKindOfClass or eQeAlreadyInDatabase as refused.
  int convertFrom(QeDb2dPolyline* source, bool transferId = true);

  // Segment i runs from vertex i to the next (vertex 0 after the last on a
  // closed polyline): 0 line, 1 arc, 2 coincident ends, 3 point (the last
  // vertex of an open polyline, or the one vertex), 4 past the vertices.
  enum SegType { kLine = 0, kArc = 1, kCoincident = 2, kPoint = 3, kEmpty = 4 };
  SegType segmentType(unsigned index) const;
  // The chord of segment index (whatever its kind); eQeInvalidIndex past
  // the segments.
  void lineSegmentAt(unsigned index, QeGeLineSeg2d& segment) const;
  void lineSegmentAt(unsigned index, QeGeLineSeg3d& segment) const;
  // The arc of segment index: from its start vertex, sweeping 4 atan(bulge)
  // (clockwise when negative). eQeInvalidIndex past the segments,
  // eQeInvalidInput for a segment without a bulge.
  void arcSegmentAt(unsigned index, QeGeCircArc2d& arc) const;
  void arcSegmentAt(unsigned index, QeGeCircArc3d& arc) const;
  // The vertex in world coordinates; eQeInvalidIndex past the vertices.
  void pointAt(unsigned index, QeGePoint3d& point) const;
  // Whether a point of the plane lies on segment index (a line or an arc),
  // with its polyline parameter (index + the fraction of the segment).
  virtual bool onSegmentAt(unsigned index, const QeGePoint2d& point, double& param) const;

  // eQeDegenerateGeometry without vertices.
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  // Planar whatever getPlane answered: it lies in its normal's plane even
  // before it has a vertex to place that plane.
  int planarityOf(int) const override { return QeDbPlanarity::kPlanar; }
  QeGeMatrix3d getEcs() const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // eQeExplodeBeforeTransform unless the matrix is uniformly scaled and
  // orthogonal.
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  // Segments as lines and arcs, wide segments as 2D solids.
  int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const override;
  // A vertex's marker is its index from 1.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;

  bool isClosed() const override;
  bool isPeriodic() const override { return isClosed(); }
  int endParamOfCurve(double& param) const override;
  int startPointOfCurve(QeGePoint3d& point) const override;
  int endPointOfCurve(QeGePoint3d& point) const override;
  int pointAtParam(double param, QeGePoint3d& point) const override;
  int paramAtPoint(const QeGePoint3d& point, double& param) const override;
  int distanceAtParam(double param, double& distance) const override;
  int paramAtDistance(double distance, double& param) const override;
  int firstDerivative(double param, QeGeVector3d& deriv) const override;
  int secondDerivative(double param, QeGeVector3d& deriv) const override;
  int enclosedArea(double& area) const override;
  void reverseCurve() override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();

protected:
  explicit QeDbPolyline(QeDbObjectImpl* impl);
};

using QeDbPolylinePtr = QeSmartPtr<QeDbPolyline>;

// The 2D polyline that versions without lightweight ones hold for this one:
// its properties, flags, widths and elevation, and one vertex per vertex
// (position, widths, bulge, identifier). Neither is in a database.
struct QeDb2dPolylineForm {
  QeSmartPtr<QeDb2dPolyline> polyline;
  std::vector<QeSmartPtr<QeDb2dVertex>> vertices;
};
QeDb2dPolylineForm qedbPolylineAs2d(const QeDbPolyline* source);
