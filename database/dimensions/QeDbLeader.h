#pragma once
// The leader ("LEADER"): a straight or splined path from an arrowhead to an
// annotation (multiline text, tolerance frame or block reference) that it
// watches, with a short hook line before a text or frame. Moving the
// annotation moves the last vertex.

#include <cstdint>
#include <vector>

#include "database/dimensions/QeDbDimension.h"

class QeGeNurbCurve3d;
class QeGePlane;
class QeGiCommonDraw;
class QeGiGeometry;

class QeDbLeaderImpl : public DimStyleRef<QeDbEntityImpl> {
public:
  double m_annotationHeight = 0.0;
  double m_annotationWidth = 0.0;
  std::int16_t m_byBlockColorIndex = -1;
  QeDbObjectId m_annotationId;
  QeGePoint3d m_planeOrigin;
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  std::uint8_t m_annotationType = 3;
  bool m_isSplined = false;
  bool m_arrowHeadEnabled = true;
  bool m_hasHookLine = false;
  // The leader's own path and placement.
  std::vector<QeGePoint3d> m_vertices;
  QeGeVector3d m_annotationOffset;
  QeGeVector3d m_blockOffset;
  QeGeVector3d m_xDirection{1.0, 0.0, 0.0};
  bool m_hookLineOnXDir = true;

  // A hook line is drawn before a text or frame reached from the side.
  void updateHookLine();
  void updateHookLine(const std::vector<QeGePoint3d>& vertices, const QeGeVector3d& xDirection);
  // Release 12 and older take the leader's exploded geometry; 13 and 14
  // its arrowhead by name among the DSTYLE overrides.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  // The arrowhead named by releases 13 and 14 back as the leader's own;
  // newer files keep no annotation box: it comes from the annotation.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  // The style reference, the annotation link against its type and the
  // arrowhead block.
  void audit(QeAuditInfo* auditInfo) override;
};

class QeDbLeader : public QeDbCurve {
  QE_RX_DECLARE_MEMBERS(QeDbLeader)
public:
  ~QeDbLeader() override;
  static QeSmartPtr<QeDbLeader> createObject();

  QeDbLeaderImpl* leaderImpl() const { return static_cast<QeDbLeaderImpl*>(impl()); }

  QeGeVector3d normal() const;
  int numVertices() const;
  // False when the point (projected onto the plane) equals the last one.
  bool appendVertex(const QeGePoint3d& point);
  void removeLastVertex();
  // eQeInvalidIndex past the end.
  QeGePoint3d firstVertex() const;
  QeGePoint3d lastVertex() const;
  QeGePoint3d vertexAt(int index) const;
  bool setVertexAt(int index, const QeGePoint3d& point);
  bool hasArrowHead() const;
  void enableArrowHead();
  void disableArrowHead();
  bool hasHookLine() const;
  bool isHookLineOnXDir() const;
  void setToSplineLeader();
  void setToStraightLeader();
  bool isSplined() const;
  QeDbObjectId dimensionStyle() const;
  void setDimensionStyle(const QeDbObjectId& id);
  // eQeInvalidInput for an object that is no text, frame or reference.
  void attachAnnotation(const QeDbObjectId& id);
  // Attaches, then takes the annotation's direction, box and hook side as
  // given.
  void attachAnnotationWithFrame(const QeDbObjectId& id, const QeGeVector3d& direction, double width, double height,
                                 bool hookLineOnXDir);
  void detachAnnotation();
  QeDbObjectId annotationObjId() const;
  int annotationType() const;
  QeGeVector3d annotationDirection() const;
  QeGeVector3d annotationOffset() const;
  void setAnnotationOffset(const QeGeVector3d& offset);
  double annotationHeight() const;
  double annotationWidth() const;
  // Moves the last vertex to the annotation; eQeNotApplicable without one or
  // when it is not in the plane, eQeDegenerateGeometry with fewer than two
  // vertices.
  int evaluateLeader();
  // Carries the path from the leader's plane into `plane`, which becomes
  // the leader's.
  void setPlane(const QeGePlane& plane);

  // The leader's override, else its style's value.
  double dimasz() const;
  QeCmColor dimclrd() const;
  double dimgap() const;
  QeDimVarType::DIMLWD dimlwd() const;
  QeDbObjectId dimldrblk() const;
  bool dimsah() const;
  double dimscale() const;
  std::int16_t dimtad() const;
  QeDbObjectId dimtxsty() const;
  double dimtxt() const;
  // Each writes the leader's override, checked as the style checks it.
  void setDimasz(double value);
  void setDimclrd(const QeCmColor& value);
  void setDimgap(double value);
  // The standard arrowhead's block is made when the drawing lacks it.
  void setDimldrblkByName(const QeString& name);
  void setDimldrblk(const QeDbObjectId& id);
  void setDimlwd(QeDimVarType::DIMLWD value);
  void setDimsah(bool value);
  void setDimscale(double value);
  void setDimtad(std::int16_t value);
  void setDimtxsty(const QeDbObjectId& id);
  void setDimtxt(double value);

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  void onClose() override;
  void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  // What it draws, its spline path as a spline.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  void erased(const QeDbObject* object, bool erasing) override;
  void modifiedGraphics(const QeDbObject* object) override;
  // A change of a watched object goes to the watcher extension, under the
  // dimension's conditions without the style's. 12 unless open for notify.
  void modified(const QeDbObject* object) override;
  // Markers: 3 the arrowhead; a spline's curve 4 and its hook and
  // underline 5; a straight path's segments 4 + their index.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;

  bool isClosed() const override { return false; }
  int endParamOfCurve(double& param) const override;
  int startPointOfCurve(QeGePoint3d& point) const override;
  int endPointOfCurve(QeGePoint3d& point) const override;
  int pointAtParam(double param, QeGePoint3d& point) const override;
  int paramAtPoint(const QeGePoint3d& point, double& param) const override;
  int distanceAtParam(double param, double& distance) const override;
  int paramAtDistance(double distance, double& param) const override;
  int firstDerivative(double param, QeGeVector3d& deriv) const override;
  int secondDerivative(double param, QeGeVector3d& deriv) const override;
  int enclosedArea(double& area) const override { return eQeNotApplicable; }

  // The interpolating curve through the points, its end tangent toward the
  // annotation when there is one; false when fewer than two distinct
  // points remain.
  bool buildSpline(const std::vector<QeGePoint3d>& points, QeGeNurbCurve3d& curve) const;

protected:
  explicit QeDbLeader(QeDbObjectImpl* impl);

private:
  struct DrawnPath;
  void drawLeader(QeGiCommonDraw* draw, QeGiGeometry& geometry, const DrawnPath& path) const;
  void drawSplinePath(QeGiCommonDraw* draw, QeGiGeometry& geometry, const DrawnPath& path,
                      std::vector<QeGePoint3d>& pts) const;
  QeDbObjectId drawArrowhead(QeGiCommonDraw* draw, QeGiGeometry& geometry, QeDbObjectId block, double size,
                             const QeCmColor& color, const std::vector<QeGePoint3d>& pts) const;
  bool markerAccepted(std::int32_t marker) const;
};

using QeDbLeaderPtr = QeSmartPtr<QeDbLeader>;

void qedbLeaderInitClasses();
void qedbLeaderUninitClasses();
