#pragma once
// The conveyor node that draws curves with the current linetype: the
// applier walks the pattern along each curve and the node draws the dots,
// dashes, shapes and texts it reports. While the linetype needs no pattern
// (continuous, by layer, by block, too dense) the node takes itself out of
// the chain: its sources call its destination directly.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "geometry/QeGeLineSeg3d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/linetype/QeGiLinetypeApplier.h"
#include "graphics/gi/linetype/QeGiLinetypeWidthEvaluator.h"

class QeGeCompositeCurve3d;

// Where a linetyper finds its linetypes and the styles of their texts and
// shapes: the drawing's records, which lie above this library.
class QeGiLinetypeSource {
public:
  virtual ~QeGiLinetypeSource() = default;
  // The pattern and the drawing flags (QeGiLinetypeFlags) of a linetype;
  // the record may change the scale. False when there is no such record.
  virtual bool linetype(const QeOpaqueId& id, QeGiLinetype& pattern, double& scale, std::uint32_t& flags) = 0;
  virtual bool textStyle(const QeOpaqueId& id, QeGiTextStyle& style) = 0;
};

class QeGiLinetyper : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiLinetyper)
public:
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setLinetypeSource(QeGiLinetypeSource* source) = 0;
  // Makes a linetype current; answers its flags (the node's own bits
  // cleared). A pattern shorter than the minimum length is too dense.
  virtual std::uint32_t setLinetype(const QeOpaqueId& id, double scale, double minPatternLength) = 0;
  virtual void enable() = 0;
  virtual void disable() = 0;
  virtual bool isEnabled() const = 0;
  // Circles and arcs laid as exact curves rather than their tessellation.
  virtual void setAnalyticCircles(bool on) = 0;
  virtual bool analyticCircles() const = 0;
  // Elliptical arcs and NURBS curves laid along the exact curve.
  virtual void setAnalyticCurves(bool on) = 0;
  virtual bool analyticCurves() const = 0;
  // The node's own geometry while it draws patterns; none while it passes.
  virtual QeGiConveyorGeometry* entryGeometry() = 0;
  // The node's own geometry also while it passes: meshes and shells whose
  // edges carry their own linetypes are sent here.
  virtual QeGiConveyorGeometry& edgeLinetypesGeometry() = 0;
  virtual void enableCache() = 0;
  virtual void disableCache() = 0;
  virtual bool isCacheEnabled() const = 0;
  virtual void clearCache() = 0;
};

class QeGiLinetyperImpl : public QeGiConveyorNodeImpl<QeGiLinetyperImpl, QeGiLinetyper>,
                          public QeGiGeometrySimplifier,
                          public QeGiLinetypeApplier::SegTaker {
public:
  QeGiLinetyperImpl();
  ~QeGiLinetyperImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setDrawContext(QeGiConveyorContext* context) override;
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override {
    QeGiGeometrySimplifier::setDeviation(values);
  }
  void setLinetypeSource(QeGiLinetypeSource* source) override { m_source = source; }
  std::uint32_t setLinetype(const QeOpaqueId& id, double scale, double minPatternLength) override;
  void enable() override;
  void disable() override;
  bool isEnabled() const override { return !(m_flags & kQeGiLinetyperDisabled); }
  void setAnalyticCircles(bool on) override { m_analyticCircles = on; }
  bool analyticCircles() const override { return m_analyticCircles; }
  void setAnalyticCurves(bool on) override { m_analyticCurves = on; }
  bool analyticCurves() const override { return m_analyticCurves; }
  QeGiConveyorGeometry* entryGeometry() override { return passing() ? nullptr : this; }
  QeGiConveyorGeometry& edgeLinetypesGeometry() override { return *this; }
  void enableCache() override;
  void disableCache() override;
  bool isCacheEnabled() const override { return (m_flags & kQeGiLinetyperCacheOn) != 0; }
  void clearCache() override;
  QeGiConveyorGeometry& linkTarget() { return passing() ? destGeometry() : *this; }
  QeGiLinetypeApplier& applier() { return *m_applier; }
  std::uint32_t flags() const { return m_flags; }
  // How many times a record was asked for a linetype.
  std::size_t linetypesRead() const { return m_linetypesRead; }

  // ---- segment taker
  void addDot(double param) override;
  void addDash(double from, double to) override;
  void addShape(double param, const QeLinetypeDash& dash) override;
  bool isAborted() const override;

  // ---- conveyor geometry
  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr, std::uint32_t from = 0,
                 std::uint32_t count = 0) override;
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t baseSubEntMarker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { destGeometry().xlineProc2(a, b); }
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { destGeometry().rayProc2(a, b); }
  void xlineProc(const QeGePoint3d& p, const QeGeVector3d& d) override { destGeometry().xlineProc(p, d); }
  void rayProc(const QeGePoint3d& p, const QeGeVector3d& d) override { destGeometry().rayProc(p, d); }
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                const QeGiVertexData* vertexData = nullptr) override;
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                 const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) override;
  void circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                     const QeGeVector3d* extrusion = nullptr) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion = nullptr) override;
  void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                          std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType = kQeGiArcSimple,
                       const QeGeVector3d* extrusion = nullptr) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                    std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override {
    destGeometry().textProc(position, direction, upVector, message, length, raw, style, extrusion);
  }
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* box) override {
    destGeometry().textProc2(position, direction, upVector, message, length, raw, style, extrusion, box);
  }
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion = nullptr) override {
    destGeometry().shapeProc(position, direction, upVector, shapeNumber, style, extrusion);
  }
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                       double fade = 0.0) override {
    destGeometry().rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast,
                                   fade);
  }
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) override {
    destGeometry().metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
  }
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed) override {
    destGeometry().extentsBoxProc(corners, transformed);
  }
  void bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                       const std::int32_t* faceList, const QeGiFaceData* faceData,
                       const std::uint8_t* vertexFlags) override {
    destGeometry().bezierShellProc(vertexCount, vertices, faceListSize, faceList, faceData, vertexFlags);
  }
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override {
    destGeometry().boundsFlagsProc(block, flags);
  }

  // Each edge of a mesh or shell starts the pattern afresh.
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override;

private:
  struct CacheEntry {
    std::uint32_t flags = 0;
    double ratio = 1.0;
    QeGiLinetype linetype;
    QeGiLinetype prepared;
  };
  bool passing() const { return (m_flags & (kQeGiLinetyperDisabled | kQeGiLinetypePassThrough)) != 0; }
  void repoint() { setSourcesDest(linkTarget()); }
  // Reads the record; false when there is none (drawn continuous).
  bool readLinetype(const QeOpaqueId& id);
  void setNormal(const QeGeVector3d* normal, std::int32_t count, const QeGePoint3d* points);
  void setExtrusion(const QeGeVector3d* extrusion);
  // The applier over a curve; false when it laid nothing. The elements
  // are drawn on `drawn` when given (the applier may walk a curve measured
  // otherwise).
  // Dashes of an exact circle or arc follow the circle deviation at the
  // point given; every other curve the curve deviation.
  bool applyTo(const QeGeCurve3d& curve, std::int32_t closure, const QeGeCurve3d* drawn = nullptr,
               const QeGePoint3d* circleAt = nullptr);
  // An exact circle, its deviation taken at the point given.
  void analyticCircle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                      const QeGeVector3d* extrusion, const QeGePoint3d& deviationAt);
  void sendDot(const QeGePoint3d& point, double param);
  void dashOn(const QeGeCurve3d& curve, double from, double to);
  const QeGeVector3d* normalOrNull() const { return m_hasNormal ? &m_normal : nullptr; }
  const QeGeVector3d* extrusionOrNull() const { return m_hasExtrusion ? &m_extrusion : nullptr; }
  void plineSegments(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from,
                     std::uint32_t end);
  // Continuous generation over a wide polyline: one curve of points, or of
  // pieces when each segment carries its marker.
  void plineWide(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from, std::uint32_t end,
                 bool perSegmentMarkers);
  void widePolylineDash(const QeGeCurve3d& curve, double from, double to);
  bool perPieceMarkers() const;
  void markPiece(std::int32_t piece);
  // Meshes and shells whose edges carry linetypes make each edge's current.
  void followEdgeLinetype();

  QeGiLinetypeApplierPtr m_applier;
  QeGiLinetypeSource* m_source = nullptr;
  QeGiLinetype m_linetype;
  QeOpaqueId m_lastId;
  bool m_hasLastId = false;
  double m_lastScale = 1.0;
  double m_effectiveScale = 1.0;
  std::uint32_t m_flags = kQeGiLinetypeContinuous;
  bool m_analyticCircles = false;
  bool m_analyticCurves = false;
  double m_minPatternLength = 0.0;
  // While a mesh or shell draws edges of their own linetypes.
  bool m_edgeLinetypes = false;
  // The normal of NURBS curves taken from the view for their tessellation.
  bool m_normalFromView = false;
  std::int32_t m_closure = QeGiLinetypeApplier::kOpen;
  std::map<QeDbStub*, CacheEntry> m_cache;
  std::size_t m_linetypesRead = 0;

  // The curve in hand and how its elements are drawn.
  const QeGeCurve3d* m_curve = nullptr;
  QeGeVector3d m_normal;
  bool m_hasNormal = false;
  QeGeVector3d m_extrusion;
  bool m_hasExtrusion = false;
  const LinetypeWidthEvaluator* m_width = nullptr;
  // The same evaluator when it spans a composite curve's pieces.
  CompositeCurveWidthEvaluatorBase* m_pieceWidth = nullptr;
  // Widths sampled per point: parameters at a vertex look ahead.
  bool m_nudge = false;
  QeGeLineSeg3d m_line;
  // The segment whose frame shapes on a polyline use.
  std::int32_t m_frameSegment = -1;
  QeGeVector3d m_frameDirection;
  // The text style of the last element drawn.
  QeOpaqueId m_lastStyle;
  bool m_styleKnown = false;
  bool m_styleFound = false;
  QeGiTextStyle m_style;
};
