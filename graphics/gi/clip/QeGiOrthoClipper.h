/*
 * Declares an abstract interface through which boundary, deviation, draw context and destination
 * are set, and an implementation that is conveyor node and conveyor geometry in one. Sources call
 * the geometry methods, which hand primitives to one of two connectors, and these lead to the
 * inner nodes. The filter's outputs lead on to the intersector, to the destination or nowhere,
 * partly depending on m_rectangular. A boundary change has to go through the setters here, since
 * the flags, the filter's box and the links are all worked out from it.
 */
#pragma once
// The clipping node a view or a clip boundary puts into the conveyor: a
// spatial filter in front of a prism intersector. Polylines, infinite
// lines, shells, images and metafiles go to the intersector directly;
// curves, text, shapes, polygons, meshes and lightweight polylines go
// through the filter, which drops what lies wholly outside the boundary's
// box and, for a rectangular boundary, passes what lies wholly inside
// straight on.

#include <cstdint>
#include <vector>

#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/clip/QeGiOrthoPrismIntersector.h"
#include "graphics/gi/clip/QeGiSpatialFilter.h"

// What callers see of the node. Several loops at once, the inner nodes and the state flags are
// offered by the implementation only.
class QeGiOrthoClipper : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiOrthoClipper)
public:
  // Two points stand for opposite corners of a rectangle. An empty list with both use flags false
  // switches the clipping off, and the sources then bypass the node.
  virtual void setBoundary(const std::vector<QeGePoint2d>& points, bool useLower, double lower, bool useUpper,
                           double upper) = 0;
  virtual void setBoundaryPoints(std::int32_t count, const QeGePoint2d* points, bool useLower, double lower,
                                 bool useUpper, double upper) = 0;
  virtual void boundary(std::vector<QeGePoint2d>& points, bool& useLower, double& lower, bool& useUpper,
                        double& upper) const = 0;
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  // Sets the destination but leaves the sources linked as they were, unlike setDestGeometry().
  virtual void bindDestGeometry(QeGiConveyorGeometry& geometry) = 0;
};

// Being a geometry itself lets the node put itself in the sources' path while it is active and
// step out again when it is not.
class QeGiOrthoClipperImpl : public QeGiConveyorNodeImpl<QeGiOrthoClipperImpl, QeGiOrthoClipper>,
                             public QeGiConveyorGeometry {
public:
  QeGiOrthoClipperImpl();
  ~QeGiOrthoClipperImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setBoundary(const std::vector<QeGePoint2d>& points, bool useLower, double lower, bool useUpper,
                   double upper) override;
  void setBoundaryPoints(std::int32_t count, const QeGePoint2d* points, bool useLower, double lower, bool useUpper,
                         double upper) override;
  // Asks the intersector, because this class keeps no points of its own, only what it derived from
  // them.
  void boundary(std::vector<QeGePoint2d>& points, bool& useLower, double& lower, bool& useUpper,
                double& upper) const override {
    m_prism->boundary(points, useLower, lower, useUpper, upper);
  }
  // Several loops at once: never rectangular.
  void setBoundaryLoops(const std::vector<std::vector<QeGePoint2d>>& loops, bool useLower, double lower,
                        bool useUpper, double upper);
  void setDeviation(const QeGiDeviation* deviation) override;
  void setDeviationValues(const std::vector<double>& values) override;
  void setDrawContext(QeGiConveyorContext* context) override;
  void bindDestGeometry(QeGiConveyorGeometry& geometry) override;
  void setDestGeometry(QeGiConveyorGeometry& geometry) override;
  using QeGiConveyorNodeImpl::destGeometry;

  // Active while the intersector is: it has a boundary point or a limit.
  bool isActive() const;
  // True for two points, or for four whose edges run alternately along the two axes within
  // tolerance. What the filter finds wholly inside then reaches the destination uncut.
  bool rectangular() const { return m_rectangular; }
  // True when the second of two corners lies to the right of and below the first: (0,10) and
  // (10,0) let nothing through, while the same corners given as (10,0) and (0,10) make an ordinary
  // rectangle. Any other number of points leaves it false.
  bool nothingVisible() const { return m_nothingVisible; }
  QeGiConveyorGeometry& linkTarget();
  // The inner nodes, as made through their classes; code
  // eQeNotThatKindOfClass where a class made another kind of node.
  QeGiOrthoPrismIntersectorImpl& prism() const;
  QeGiSpatialFilterImpl& filter() const;

  // ---- conveyor geometry
  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr, std::uint32_t from = 0,
                 std::uint32_t count = 0) override;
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
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override;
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
  void bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                       const std::int32_t* faceList, const QeGiFaceData* faceData,
                       const std::uint8_t* vertexFlags) override;
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override;

private:
  // wasActive is the state from before the intersector got the new boundary; the other arguments
  // repeat the boundary just set there.
  void afterBoundary(bool wasActive, std::size_t count, const QeGePoint2d* points, bool useLower, double lower,
                     bool useUpper, double upper);
  // Needed after each change of m_rectangular or of the intersector's boundary; it does not touch
  // this node's own sources.
  void wire();
  // Looked up on each call, so the drawing methods follow a rejoined connector by themselves. The
  // filter's outputs hold the geometry they were given, which is why wire() sets them again.
  QeGiConveyorGeometry& prismPath() { return m_prismEntry.destGeometry(); }
  QeGiConveyorGeometry& filterPath() { return m_filterEntry.destGeometry(); }

  // Held by interface type, since a class registered in place of the program's own may supply the
  // node. What goes beyond the interface is reached through prism() and filter().
  QeSmartPtr<QeGiOrthoPrismIntersector> m_prism;
  QeSmartPtr<QeGiSpatialFilter> m_filter;
  // The connectors act as sources of the inner nodes and hold the geometry to call for each.
  // Declared after the nodes, they are destroyed before them, so the destructor must take them out
  // of the inputs first.
  QeGiConveyorConnector m_prismEntry;
  QeGiConveyorConnector m_filterEntry;
  // Read by wire() and bindDestGeometry(). Changing it without calling wire() leaves the filter's
  // inside output on its former target.
  bool m_rectangular = false;
  // Stops primitives before either inner node. The node still counts as active meanwhile, because
  // the intersector has its two points, so the sources stay linked to it.
  bool m_nothingVisible = false;
};
