#pragma once
// Surface wrappers: what the renderer asks of a face's surface, answered by
// the kind of surface - parameter ranges and seams, sides that collapse to
// a point, isolines (how many, where, how drawn), the parameter steps that
// keep a tessellation within the settings, and points mapped into the
// parameter plane.
//
// Parameter-plane sentinels: (wrHuge, wrHuge) is a sample not yet placed on
// a face; a u of -wrHuge a parameter not found (callers drop such points);
// wrHuge also stands for "no limit" in steps and seam jumps.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeSurface.h"
#include "geometry/QeGeTol.h"
#include "modeler/brep/QeBrepRenderSettings.h"
#include "modeler/brep/QeBrepRenderer.h"

class QeBrEdge;
class QeBrFace;
class QeBrLoopEdgeTraverser;
class QeGeCurve2d;
class QeGeNurbCurve2d;
class QeGeCurve3d;
class QeGeNurbSurface;
class QeGiCommonDraw;
class QeGePlane;
class QeGeSphere;
class QeGeCylinder;
class QeGeCone;
class QeGeTorus;
class QeGeEllipCylinder;
class QeGeEllipCone;

// Positive infinity, never a largest finite value: a step or jump of no
// limit compares above every real one.
inline constexpr double wrHuge = std::numeric_limits<double>::infinity();

// Sides of the parameter rectangle that collapse to a point.
enum wrSingularSide : int { kUMaxSingular = 1, kVMaxSingular = 2, kUMinSingular = 4, kVMinSingular = 8 };

// Isolines per direction are bounded as the drawing's ISOLINES is (a file's
// value is not checked on reading); grid lines per direction are capped by
// widening the step.
inline constexpr std::int32_t wrMaxIsolines = 2047;
inline constexpr std::int32_t wrMaxGridLines = 1000;
std::int32_t wrClampIsolines(std::int32_t count);

// A box in the parameter plane.
struct wrParamBox {
  double uMin = 0.0, vMin = 0.0, uMax = 0.0, vMax = 0.0;
};

// Where grid lines lie: origins and spacings (0: no lines that way).
struct wrUvGrid {
  double uOrigin = 0.0, vOrigin = 0.0, du = 0.0, dv = 0.0;
};

struct wrSurfaceSummary {
  bool closedInU = false, closedInV = false;
  double vSeamJump = wrHuge, uSeamJump = wrHuge;
  double uLower = 0.0, uUpper = 0.0, vLower = 0.0, vUpper = 0.0;
  double uLength = -1.0, vLength = -1.0;
  bool uMinSingular = false, uMaxSingular = false, vMinSingular = false, vMaxSingular = false;
  bool anySingular = false;
  bool nurbsOrPlane = false;
};

class wrEdgeUseList;
struct wrEdgeUse;
class wrGridLines;
class wrNodeCollapse;
struct stPolygon;

class wrSurface {
public:
  virtual ~wrSurface() = default;
  // The parameter-plane polyline of one edge of a loop, in the loop's
  // direction, appended to `out`; the edge's 3D samples are kept in the
  // current record of `edgeUses` (a record of the wrapper's own without
  // one). With a null `out` only the samples are made.
  void edgeToParamPolyline(const QeGePoint3d& start, const QeGePoint3d& end, bool sameSense, bool loopSense,
                           const QeGeCurve3d& curve, const QeGeCurve2d* pcurve, QeGePoint2dArray* out);
  void sampleSplineEdge(double t0, double t1, const QeGePoint2d& startUv, const QeGePoint2d& endUv,
                        const QeGeCurve3d& curve, QeGePoint2dArray* out);
  void sampleLineEdge(double t0, double t1, const QeGePoint2d& startUv, const QeGePoint2d& endUv,
                      const QeGeCurve3d& curve, QeGePoint2dArray* out);
  void sampleEllipEdge(double t0, double t1, const QeGePoint2d& startUv, const QeGePoint2d& endUv,
                       const QeGeCurve3d& curve, QeGePoint2dArray* out);
  // Whether any side in `mask` collapses to a point.
  virtual bool isSingular(int mask) const = 0;
  // Grid origin and spacing over `box` (nothing for no box: true); false.
  virtual bool getGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* request) = 0;
  // The largest step between consecutive samples still read as continuous
  // rather than across the seam; wrHuge for a direction without a seam.
  virtual double uSeamJump() const = 0;
  virtual double vSeamJump() const = 0;
  // `reduced`: a little less than the step, so that a run of steps does not
  // overshoot by rounding.
  virtual double uStep(bool reduced, const wrIsolineRequest* request) = 0;
  virtual double vStep(bool reduced, const wrIsolineRequest* request) = 0;
  bool noUIsolines(const wrIsolineRequest* request) const { return numUIsolines(request) == 0; }
  bool noVIsolines(const wrIsolineRequest* request) const { return numVIsolines(request) == 0; }
  virtual std::int32_t numUIsolines(const wrIsolineRequest* request) const = 0;
  virtual std::int32_t numVIsolines(const wrIsolineRequest* request) const = 0;
  // The parameter-plane run of a loop that is one vertex (an apex, a pole).
  virtual void vertexLoopToParamPolyline(const QeGePoint3d& vertex, QeGePoint2dArray* out,
                                         const wrIsolineRequest* request) = 0;
  virtual void drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) = 0;
  virtual void drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) = 0;
  virtual const QeGeSurface& geSurface() const = 0;
  QeGePoint2d paramOf(const QeGePoint3d& point) const { return paramOfWithTol(point, QeGeTolerance(1e-4, 1e-4)); }
  virtual QeGePoint2d paramOfWithTol(const QeGePoint3d& point, const QeGeTolerance& tol) const = 0;
  // Through the parameter curve at t when there is one (brought into the
  // envelope of a closed direction), else the surface's own lookup.
  QeGePoint2d edgePointToParam(const QeGeCurve2d* pcurve, double t, const QeGePoint3d& point) const;
  virtual bool getIsolineGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* request) const = 0;
  // The lines of constant u and v cut by the face's loops, as graph edges,
  // with their ends listed against the loop edges they meet.
  virtual void buildGridLines(const std::vector<stPolygon>& loops, wrGridLines& uLines, wrGridLines& vLines,
                              wrNodeCollapse& gridEnds) = 0;
  // The surface's envelope, its u range narrowed to the face's where the
  // face gave one (cones and cylinders run on without end otherwise).
  void envelope(QeGeInterval& u, QeGeInterval& v) const;
  void setFaceRangeU(const QeGeInterval& u) {
    faceRangeU = u;
    hasFaceRangeU = true;
  }

  // Set by the renderer on every wrapper.
  double deviation = 0.0;
  // The wire pass's samples of the edges (null: the wrapper's own record).
  wrEdgeUseList* edgeUses = nullptr;
  // The shaded pass's settings (the wire pass passes isoline requests).
  const QeBrepRenderSettings* settings = nullptr;
  bool reversed = false;
  bool wirePass = false;
  // How NURBS faces look parameters up: the settings' flag, or the wire
  // pass's copy of it.
  bool nurbsGeneralParamLookup = false;

private:
  wrEdgeUse& samples();
  // Splits pairs of samples that jump across a seam, or snaps them to it.
  void refineAcrossSeams(QeGePoint2dArray& uv, const QeGeCurve3d& curve);
  void foldIntoEnvelope(QeGePoint2d& uv) const;

  QeGeInterval faceRangeU;
  bool hasFaceRangeU = false;
  std::shared_ptr<wrEdgeUse> ownSamples;
};

// The edges of the loops being mapped, sampled once each: record 0 serves
// edges used once; an edge more loops use keeps a record of its own until
// its last use.
struct wrEdgeUse {
  std::shared_ptr<QeBrEdge> edge;
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  std::int32_t remaining = 0;
};

class wrEdgeUseList {
public:
  wrEdgeUseList();
  // Makes the edge's record current (`keep`: the edge is worth keeping for
  // its later uses).
  void selectEdge(const QeBrEdge& edge, bool keep);
  wrEdgeUse& currentRecord();  // eQeInvalidIndex when out of range
  std::vector<wrEdgeUse> records;
  std::int32_t current = 0;
};

// Loops that use the edge; 0 when that cannot be told.
int loopCountOfEdge(const QeBrEdge& edge);

class wrSurfaceImpl : public wrSurface {
public:
  bool getGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* request) override;
  double uStep(bool reduced, const wrIsolineRequest* request) override;
  double vStep(bool reduced, const wrIsolineRequest* request) override;
  void vertexLoopToParamPolyline(const QeGePoint3d&, QeGePoint2dArray*, const wrIsolineRequest*) override {}
  void drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) override;
  void drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) override;
  QeGePoint2d paramOfWithTol(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool getIsolineGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* request) const override;
  // Equal-step lines over the loops' box, and one more through each loop
  // that no line crosses.
  void buildGridLines(const std::vector<stPolygon>& loops, wrGridLines& uLines, wrGridLines& vLines,
                      wrNodeCollapse& gridEnds) override;

  // The largest steps within maxEdgeLength and normalTolerance; 0 where no
  // limit applies.
  virtual void getDeviationSteps(double& uStep, double& vStep) const = 0;

protected:
  bool closedInU() const;
  bool closedInV() const;
  const QeBrepRenderSettings& renderSettings() const;
  void fillSteps(const wrIsolineRequest* request);
  // The three-point isoline of the analytic kinds: an arc, or the three
  // points when they make none.
  static void drawArcOrPolyline(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, QeGiCommonDraw& draw);

  double uStepCache = -1.0;
  double vStepCache = -1.0;
};

template <class T> class wrGeSurfaceImpl : public wrSurfaceImpl {
public:
  explicit wrGeSurfaceImpl(std::unique_ptr<T> s) : surface(std::move(s)) {}
  const QeGeSurface& geSurface() const override { return *surface; }
  std::unique_ptr<T> surface;
};

class wrPlane : public wrGeSurfaceImpl<QeGePlane> {
public:
  explicit wrPlane(std::unique_ptr<QeGePlane> s);
  ~wrPlane() override;
  bool isSingular(int) const override { return false; }
  double uSeamJump() const override { return wrHuge; }
  double vSeamJump() const override { return wrHuge; }
  std::int32_t numUIsolines(const wrIsolineRequest* request) const override;
  std::int32_t numVIsolines(const wrIsolineRequest* request) const override;
  void drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) override;
  void drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) override;
  void getDeviationSteps(double& uStep, double& vStep) const override;
};

class wrSphere : public wrGeSurfaceImpl<QeGeSphere> {
public:
  explicit wrSphere(std::unique_ptr<QeGeSphere> s);
  ~wrSphere() override;
  bool isSingular(int mask) const override;
  double uSeamJump() const override { return wrHuge; }
  double vSeamJump() const override;
  std::int32_t numUIsolines(const wrIsolineRequest* request) const override;
  std::int32_t numVIsolines(const wrIsolineRequest* request) const override;
  void drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) override;
  void drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) override;
  bool getIsolineGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* request) const override;
  void getDeviationSteps(double& uStep, double& vStep) const override;

private:
  mutable int singularSides = -1;
};

// What cylinders and cones share, circular or elliptical: u along the
// axis, the angle v around it; lines of constant v straight.
template <class T> class wrAxialSurface : public wrGeSurfaceImpl<T> {
public:
  using wrGeSurfaceImpl<T>::wrGeSurfaceImpl;
  double uSeamJump() const override { return wrHuge; }
  double vSeamJump() const override;
  std::int32_t numUIsolines(const wrIsolineRequest* request) const override;
  std::int32_t numVIsolines(const wrIsolineRequest* request) const override;
  void drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) override;
  bool getIsolineGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* request) const override;
};

// Cones, circular or elliptical: a u side may end in the apex, and a loop
// that is the apex alone runs once round it.
template <class T> class wrApexSurface : public wrAxialSurface<T> {
public:
  using wrAxialSurface<T>::wrAxialSurface;
  bool isSingular(int mask) const override;
  void vertexLoopToParamPolyline(const QeGePoint3d& vertex, QeGePoint2dArray* out,
                                 const wrIsolineRequest* request) override;

private:
  mutable int singularSides = -1;
};

class wrCylinder : public wrAxialSurface<QeGeCylinder> {
public:
  explicit wrCylinder(std::unique_ptr<QeGeCylinder> s);
  ~wrCylinder() override;
  bool isSingular(int) const override { return false; }
  void drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) override;
  void getDeviationSteps(double& uStep, double& vStep) const override;
};

class wrCone : public wrApexSurface<QeGeCone> {
public:
  explicit wrCone(std::unique_ptr<QeGeCone> s);
  ~wrCone() override;
  void drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) override;
  void getDeviationSteps(double& uStep, double& vStep) const override;
};

class wrEllipCylinder : public wrAxialSurface<QeGeEllipCylinder> {
public:
  explicit wrEllipCylinder(std::unique_ptr<QeGeEllipCylinder> s);
  ~wrEllipCylinder() override;
  bool isSingular(int) const override { return false; }
  void getDeviationSteps(double& uStep, double& vStep) const override;
};

class wrEllipCone : public wrApexSurface<QeGeEllipCone> {
public:
  explicit wrEllipCone(std::unique_ptr<QeGeEllipCone> s);
  ~wrEllipCone() override;
  void getDeviationSteps(double& uStep, double& vStep) const override;
};

class wrTorus : public wrGeSurfaceImpl<QeGeTorus> {
public:
  explicit wrTorus(std::unique_ptr<QeGeTorus> s);
  ~wrTorus() override;
  bool isSingular(int mask) const override;
  double uSeamJump() const override;
  double vSeamJump() const override;
  std::int32_t numUIsolines(const wrIsolineRequest* request) const override;
  std::int32_t numVIsolines(const wrIsolineRequest* request) const override;
  void vertexLoopToParamPolyline(const QeGePoint3d& vertex, QeGePoint2dArray* out,
                                 const wrIsolineRequest* request) override;
  void drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) override;
  void drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) override;
  bool getIsolineGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* request) const override;
  void getDeviationSteps(double& uStep, double& vStep) const override;

private:
  mutable int singularSides = -1;
};

class wrNurbSurface : public wrGeSurfaceImpl<QeGeNurbSurface> {
public:
  explicit wrNurbSurface(std::unique_ptr<QeGeNurbSurface> s);
  ~wrNurbSurface() override;
  bool isSingular(int mask) const override;
  double uSeamJump() const override { return uSeamJumpValue; }
  double vSeamJump() const override { return vSeamJumpValue; }
  std::int32_t numUIsolines(const wrIsolineRequest* request) const override;
  std::int32_t numVIsolines(const wrIsolineRequest* request) const override;
  void vertexLoopToParamPolyline(const QeGePoint3d& vertex, QeGePoint2dArray* out,
                                 const wrIsolineRequest* request) override;
  void drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) override;
  void drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) override;
  QeGePoint2d paramOfWithTol(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  // Lines at the merged knots and evenly within each knot span.
  void buildGridLines(const std::vector<stPolygon>& loops, wrGridLines& uLines, wrGridLines& vLines,
                      wrNodeCollapse& gridEnds) override;
  void getDeviationSteps(double& uStep, double& vStep) const override;
  // (last knot - first knot) / number of knots, of u (direction 0) or v.
  double meanKnotSpan(int direction) const;

protected:
  const QeGeNurbSurface& nurbs() const { return *surface; }

private:
  void drawIso(bool constantU, double x, double from, double to, QeGiCommonDraw& draw);
  mutable double uMeanKnotSpan = -1.0, vMeanKnotSpan = -1.0;
  mutable int singularSides = -1;
  double uSeamJumpValue = wrHuge, vSeamJumpValue = wrHuge;
};

// A surface of a kind without a wrapper of its own: evaluated, looked up
// and drawn on itself, its knots and steps from a NURBS form of the face.
class wrUnkSurface : public wrNurbSurface {
public:
  wrUnkSurface(std::unique_ptr<QeGeSurface> source, std::unique_ptr<QeGeNurbSurface> nurbs);
  ~wrUnkSurface() override;
  const QeGeSurface& geSurface() const override { return *sourceSurface; }
  void drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) override {
    wrSurfaceImpl::drawVIsoline(v, uFrom, uTo, draw);
  }
  void drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) override {
    wrSurfaceImpl::drawUIsoline(u, vFrom, vTo, draw);
  }
  QeGePoint2d paramOfWithTol(const QeGePoint3d& point, const QeGeTolerance& tol) const override {
    return wrSurfaceImpl::paramOfWithTol(point, tol);
  }
  void buildGridLines(const std::vector<stPolygon>& loops, wrGridLines& uLines, wrGridLines& vLines,
                      wrNodeCollapse& gridEnds) override {
    wrSurfaceImpl::buildGridLines(loops, uLines, vLines, gridEnds);
  }

private:
  std::unique_ptr<QeGeSurface> sourceSurface;
};

// The wrapper of a face's surface, by its kind; null when the face has no
// surface (or, for a kind of its own, no NURBS form either).
std::unique_ptr<wrSurface> makeSurfaceWrapper(const QeBrFace& face);

void fillSurfaceSummary(wrSurfaceSummary& summary, const wrSurface& wrapper);
// 1 when a - b > tol, -1 when a - b < -tol, else 0.
int compareWithTol(double a, double b, double tol);
// Appends `source` to `target` and the positions they took to `indices`.
void appendWithIndices(QeGePoint2dArray& target, const QeGePoint2dArray& source, QeArray<std::int32_t>& indices);
// Whether the faces' normals turn round against the surface's.
bool needsNormalFlip(const wrSurface& wrapper);
// Sorted knots with those closer than `minimumSpacing` merged (the last
// knot stays); the smallest span left, wrHuge for fewer than two knots.
double mergeKnots(QeGeDoubleArray& knots, double minimumSpacing);

// ---- curves and parameter tests shared by the tessellation

// Whether the curve is closed, and its period.
bool curvePeriod(const QeGeCurve3d& curve, double& period);
// Moves (t0, t1) together by whole periods into the curve's interval; a
// period within 1e-10 of 0 moves nothing.
void shiftIntoInterval(const QeGeCurve3d& curve, double period, double& t0, double& t1);
void shiftIntoInterval(const QeGeInterval& interval, double period, double& t0, double& t1);
// The curve parameters of the edge's two vertices, first by the edge's
// sense, brought into one turn of a closed curve; the curve's interval for
// an edge without vertices. Always true.
bool edgeParameterRange(const QeBrEdge& edge, const QeGeCurve3d& curve, double& t0, double& t1);
// The same bringing of a raw pair (t0, t1) of a curve of the Ge type given.
void orderEdgeRange(const QeGeCurve3d& curve, double& t0, double& t1);
bool isInsideRange(const QeGeSurface& surface, const QeGePoint2d& uv);
// Whether `pcurve` runs along the edge's curve on the surface: its points at
// the edge's ends (a closed edge: a fifth of a turn from either side of its
// vertex) land on them. Tried as given, then reversed; it stays reversed
// when that is how it fits (and when neither fits).
bool checkParamCurve(const QeBrEdge& edge, const QeGeCurve3d& curve, QeGeCurve2d& pcurve, const QeGeSurface& surface);
// The coedge's parameter curve into `out` when it has one that fits: code 0;
// else 3013. `curve` null takes the edge's own.
bool checkCoedgeParamCurve(const QeBrLoopEdgeTraverser& coedge, const QeGeCurve3d* curve, const QeGeSurface& surface,
                           QeGeNurbCurve2d& out, int& code);
// Every coedge of every loop of the face has a parameter curve that fits.
bool faceParamCurvesUsable(const QeBrFace& face, const QeGeSurface& surface, QeGeNurbCurve2d& scratch);
// How far shiftIntoInterval moves t (t minus the moved value).
double periodOffset(const QeGeInterval& interval, double period, double t);
// x moved by whole periods into [lower, upper] (nothing for no length).
void wrFoldIntoPeriod(double& x, double lower, double upper, double length);
// On a surface closed both ways, a point within tol of a corner of the
// envelope.
bool isDoubleSeamCorner(const QeGeSurface& surface, const QeGePoint2d& uv, double tol);
// The triangle's signed area exceeds the square of the tolerance's point
// value.
bool isProperTriangle(const QeGePoint2d& a, const QeGePoint2d& b, const QeGePoint2d& c, const QeGeTolerance& tol);
bool isOnSeam(const wrSurfaceSummary& summary, const QeGePoint2d& uv, double tol);
bool isOnUSeam(const wrSurfaceSummary& summary, double u, double tol);
bool isOnVSeam(const wrSurfaceSummary& summary, double v, double tol);
// 3 on a seam and a collapsed side, 1 on a seam, 2 on a collapsed side,
// 4 on neither.
int classifySeamPoint(const wrSurfaceSummary& summary, const QeGePoint2d& uv, double tol);
