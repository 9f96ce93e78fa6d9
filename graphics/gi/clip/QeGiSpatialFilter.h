/*
 * Declares the filter in two layers: an abstract node that clients configure, and an
 * implementation that is at once the node, its own input and the geometry that sources draw into.
 * A client attaches destinations to the three outputs, sets the region and adds sources; drawing
 * calls then arrive at the implementation's geometry overrides and leave through one of the
 * outputs. While no region is set, sources are linked directly to the outside destination, so that
 * destination should be in place before sources are added or setFilter is called. Region, source
 * list and accumulator are state shared by all these calls.
 */
#pragma once
// Sorts whole primitives by where their extents lie against a region (a
// rectangle in XY, optionally cut by Z limits): wholly inside to the inside
// output, wholly outside to the outside output, straddling the border to
// the intersecting output, each unchanged. Infinite lines always straddle.
// Without a region everything goes to the outside output unmeasured.

#include <cstdint>
#include <vector>

#include "geometry/QeGeExtents2d.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"

class QeGiDeviation;

// The interface seen by clients. Beyond the three outputs and the region it takes the draw context
// and deviation, which govern how primitives are split into pieces.
class QeGiSpatialFilter : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiSpatialFilter)
public:
  // output() is the inside output.
  virtual QeGiConveyorOutput& intersectingOutput() = 0;
  // Also the exit for primitives whose extents are invalid, and the direct target of the sources
  // while no region is set.
  virtual QeGiConveyorOutput& outsideOutput() = 0;
  // Sets all parts of the region together; there is no call to change one alone. lowerZ and upperZ
  // take effect only when their flags are true, and an invalid box leaves XY unlimited.
  virtual void setFilter(const QeGeExtents2d& box, bool clipLower, double lowerZ, bool clipUpper,
                         double upperZ) = 0;
  virtual void getFilter(QeGeExtents2d& box, bool& clipLower, double& lowerZ, bool& clipUpper,
                         double& upperZ) const = 0;
  // Whether the draw context's drawing flags have a bit of the mask.
  virtual bool hasDrawContextFlags(std::uint32_t mask) const = 0;
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
};

// Inherits the geometry calls from the simplifier, so one object can receive a primitive, split it
// and receive the pieces again. Sources and destinations are held by plain pointer and are not
// owned.
class QeGiSpatialFilterImpl : public QeGiSpatialFilter, public QeGiConveyorInput, public QeGiGeometrySimplifier {
public:
  // The result of classify and the argument of place, which must agree on these values.
  enum Place : int { kInside = 1, kIntersecting = 2, kOutside = 3 };

  // One output: its destination alone (the filter's sources are not
  // re-pointed when it changes).
  class ConveyorOutputImpl : public QeGiConveyorOutput {
  public:
    // Keeps the address alone, so the geometry has to outlive its use here or be replaced first.
    void setDestGeometry(QeGiConveyorGeometry& geometry) override { m_dest = &geometry; }
    QeGiConveyorGeometry& destGeometry() const override { return *m_dest; }

  private:
    // Starts at the shared empty geometry and not at null, so destGeometry can be dereferenced at
    // any time. place compares with this address to detect an unattached output.
    QeGiConveyorGeometry* m_dest = &qegiEmptyGeometry();
  };

  QeGiSpatialFilterImpl();
  // Points the sources still registered at the empty geometry. They must therefore be alive at
  // this moment; a source that goes away earlier has to be removed first.
  ~QeGiSpatialFilterImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  // The object is its own input, so a source connected through it ends up in addSourceNode below.
  QeGiConveyorInput& input() override { return *this; }
  QeGiConveyorOutput& output() override { return m_inside; }
  QeGiConveyorOutput& intersectingOutput() override { return m_intersecting; }
  QeGiConveyorOutput& outsideOutput() override { return m_outside; }
  void setFilter(const QeGeExtents2d& box, bool clipLower, double lowerZ, bool clipUpper, double upperZ) override;
  void getFilter(QeGeExtents2d& box, bool& clipLower, double& lowerZ, bool& clipUpper,
                 double& upperZ) const override;
  bool hasDrawContextFlags(std::uint32_t mask) const override;
  void setDrawContext(QeGiConveyorContext* context) override;
  // This and the next override forward to the two setDeviation overloads of the simplifier, one
  // for a deviation object and one for a list of values. They set how finely curves are split
  // there.
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override { QeGiGeometrySimplifier::setDeviation(values); }

  // The source is linked during this call, to this object or to the outside destination, depending
  // on isActive.
  void addSourceNode(QeGiConveyorOutput& source) override;
  void removeSourceNode(QeGiConveyorOutput& source) override;

  // False means that sources are linked past the filter. Geometry calls made on this object
  // directly are still sorted, and with no limits set everything with valid extents counts as
  // inside.
  bool isActive() const;
  // 1 inside, 2 intersecting, 3 outside; exact, the border counts inside.
  int classify(const QeGeExtents3d& extents) const;

  // ---- conveyor geometry
  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr, std::uint32_t from = 0,
                 std::uint32_t count = 0) override;
  // These overrides share one contract: arguments reach the chosen output unchanged, and the call
  // has no effect when that output is unattached.
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t baseSubEntMarker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) override;
  void rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) override;
  void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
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
  // Has two ways of measuring, by accumulator or by bound block, depending on the curve flag in
  // the draw context.
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override;
  // The box may be null, in which case the call is treated as textProc.
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* box) override;
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion = nullptr) override;
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                       double fade = 0.0) override;
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned = true, bool allowClipping = false) override;
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed = true) override;
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override;
  void bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                       const std::int32_t* faceList, const QeGiFaceData* faceData,
                       const std::uint8_t* vertexFlags) override;

  // Pieces of decomposed plines, texts and curves are routed one by one.
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override;
  // Must end in the sorting overrides, as polylineOut does, so that a piece is tested on its own
  // and does not inherit the place of the figure it came from.
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr) override;

private:
  // Measures what `draw` sends to the accumulator and answers the output
  // it belongs to (null: dropped).
  template <class Draw>
  QeGiConveyorGeometry* route(Draw draw);
  // Takes a Place value and answers null when the output concerned has the empty geometry as its
  // destination.
  QeGiConveyorGeometry* place(int where);
  // Reads the current region and the outside destination; a result kept across a change of either
  // is out of date.
  QeGiConveyorGeometry& linkTarget();

  // Not owned. Needed to link the sources again when the region changes and to detach them on
  // destruction.
  std::vector<QeGiConveyorOutput*> m_sources;
  ConveyorOutputImpl m_inside;
  ConveyorOutputImpl m_intersecting;
  ConveyorOutputImpl m_outside;
  // Limits XY only while its extents are valid.
  QeGeExtents2d m_box;
  // Each flag switches its own Z limit on, so a region may be open above, below or both. While a
  // flag is false, the matching value is stored and reported by getFilter but not compared.
  bool m_clipLower = false;
  bool m_clipUpper = false;
  double m_lowerZ = 0.0;
  double m_upperZ = 0.0;
  // Scratch space for route, overwritten for each measured primitive. Because of it, one filter
  // cannot sort two primitives at the same time, for example from two threads. Its result is read
  // before anything is forwarded, so it need not survive the call to the output.
  QeGiExtAccum m_accumulator;
};
