#pragma once
// Makes drawn geometry look as a plot style says: its line pattern laid
// along curves (lengths in hundredths of an inch), its line weight (wide
// lines become filled outlines with caps and joins, in device units at the
// node's resolution) and its fill pattern in place of filled polygons.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/planar/QeGeHatchStrokes.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/linetype/QeGiLinetypeApplier.h"
#include "graphics/gi/plot/QeGiPlotStyleData.h"

// Cap codes: 0 none, 1 square, 3 triangle, 4 full circle, others half
// circle. Join codes: 0 mitre, 1 bevel, 2 round, 5 full circle, others a
// bisector point.
enum QeGiPlotCap : std::int16_t { kQeGiCapNone = 0, kQeGiCapSquare = 1, kQeGiCapRound = 2, kQeGiCapTriangle = 3,
                                  kQeGiCapCircle = 4 };
enum QeGiPlotJoin : std::int16_t { kQeGiJoinMitre = 0, kQeGiJoinBevel = 1, kQeGiJoinRound = 2, kQeGiJoinCircle = 5 };

// The plot-style linetypes, in hundredths of an inch; entry 0 has no dashes.
inline constexpr int kQeGiPlotStyleLinetypeCount = 31;
const QeGiLinetype& qegiPlotStyleLinetype(int index);
// The table is built when the graphics module starts and freed when it
// stops; a plot generator used while no module runs builds it for itself.
void qegiInitPlotStyleLinetypes();
void qegiFreePlotStyleLinetypes();
bool qegiPlotStyleLinetypesBuilt();

class QeGiPlotGenerator : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiPlotGenerator)
public:
  // Draws a wide polyline itself; true when it did.
  class WideLineCallback {
  public:
    virtual ~WideLineCallback() = default;
    virtual bool renderWideLine(const QeGePoint3d* points, std::int32_t count, std::int16_t cap, std::int16_t join,
                                double width) = 0;
  };
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  virtual double resolution() const = 0;
  // Dots per inch; the fill patterns follow at once, the line width and
  // pattern scale with the next plot style.
  virtual void setResolution(double dpi) = 0;
  // Raises QeError_InvalidIndex for a linetype past the table (the record
  // is taken all the same).
  virtual void setPlotStyle(const QeGiPlotStyleData& style) = 0;
  virtual void setWideLineCallback(WideLineCallback* callback) = 0;
  virtual WideLineCallback* wideLineCallback() const = 0;
};
using QeGiPlotGeneratorPtr = QeSmartPtr<QeGiPlotGenerator>;

class QeGiPlotGeneratorImpl : public QeGiConveyorNodeImpl<QeGiPlotGeneratorImpl, QeGiPlotGenerator>,
                              public QeGiGeometrySimplifier {
public:
  QeGiPlotGeneratorImpl();
  ~QeGiPlotGeneratorImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setDrawContext(QeGiConveyorContext* context) override;
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override {
    QeGiGeometrySimplifier::setDeviation(values);
  }
  void setEnabled(bool enabled) override;
  bool isEnabled() const override { return m_enabled; }
  double resolution() const override { return m_resolution; }
  void setResolution(double dpi) override;
  void setPlotStyle(const QeGiPlotStyleData& style) override;
  void setWideLineCallback(WideLineCallback* callback) override { m_callback = callback; }
  WideLineCallback* wideLineCallback() const override { return m_callback; }
  QeGiConveyorGeometry& linkTarget() { return m_enabled ? static_cast<QeGiConveyorGeometry&>(*this) : destGeometry(); }

  double deviceWidth() const { return m_deviceWidth; }
  bool adaptive() const { return m_adaptive; }
  const QeGeHatchPatternLineArray& fillPattern(int fillStyle) const;

  // ---- conveyor geometry
  void xlineProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
  void rayProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                const QeGiVertexData* vertexData = nullptr) override;
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                 const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override;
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

  void polylineOut(std::int32_t count, const QeGePoint3d* points) override;
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr) override;
  void meshFacesOut(std::int32_t rows, std::int32_t columns, const QeGiFaceData* faceData) override;

  // ---- wide lines (device units, in the xy plane; z kept per point)
  void drawWideLine(std::int32_t count, const QeGePoint3d* points, bool closed, std::int16_t startCap,
                    std::int16_t endCap, std::int16_t join);
  void drawWideDot(const QeGePoint3d& point, std::int16_t cap, std::int16_t join);
  // The cap at points[end] (0 or count - 1); empty when all points coincide.
  void makeCap(std::int32_t count, const QeGePoint3d* points, std::int32_t end, std::int16_t cap,
               std::vector<QeGePoint3d>& out) const;
  // The join at v between segments with perpendiculars q1 and q2 (length
  // h); next is the point after v. Empty for collinear segments.
  void makeJoin(const QeGePoint3d& v, const QeGePoint3d& next, std::int16_t join, const QeGeVector3d& q1,
                const QeGeVector3d& q2, std::vector<QeGePoint3d>& out) const;
  // A mitre reaches at most this many half widths from its vertex; a
  // sharper corner is bevelled.
  static constexpr double kMitreLimit = 4.0;

private:
  class SegTaker;
  class WideSegTaker;
  class OutlineSegTaker;
  class DashTaker;
  friend class SegTaker;
  friend class WideSegTaker;
  friend class OutlineSegTaker;
  friend class DashTaker;

  bool plotLinetype() const { return m_style.linetype != 0 && m_style.linetype != 31; }
  bool wide() const { return m_deviceWidth > 1.25; }
  double halfWidth() const { return m_deviceWidth / 2.0; }
  bool needsPlotProcessing(const QeGiVertexData* vertexData) const;
  // A line weight in device units: by the view's display scale where the
  // draw context has one, else by the resolution.
  double lineweightToDevice(double millimetres) const;
  void buildFillPatterns();
  void sampleArc(const QeGePoint3d& center, const QeGeVector3d& reference, double sweep,
                 std::vector<QeGePoint3d>& out) const;
  void sendPolygon(const std::vector<QeGePoint3d>& points) {
    if (!points.empty()) destGeometry().polygonProc(static_cast<std::int32_t>(points.size()), points.data());
  }
  bool applyPattern(const QeGeCurve3d& curve, QeGiLinetypeApplier::SegTaker& taker, std::int32_t closure);
  void adaptivePolyline(std::int32_t count, const QeGePoint3d* points);
  void hatchPolygon(std::int32_t count, const QeGePoint3d* points);

  bool m_enabled = true;
  WideLineCallback* m_callback = nullptr;
  double m_resolution = 48.0;
  QeGiPlotStyleData m_style;
  double m_deviceWidth = 0.0;
  bool m_adaptive = false;
  std::vector<QeGePoint3d> m_outline;
  std::vector<QeGePoint3d> m_polygon;
  std::vector<QeGePoint3d> m_dash;
  std::array<QeGeHatchPatternLineArray, 8> m_fills;
  QeGiLinetypeApplierPtr m_applier;
};
