/*
 * Plays three interfaces in one object: a draw, its geometry and its subentity traits. A modeler
 * that asks for geometry() or subEntityTraits() gets the grabber itself back, so its curve and
 * marker calls arrive here before they reach the wrapped objects. The shared template does the
 * recording and nearly all the forwarding; the two specializations add the calls particular to one
 * kind of draw. Wires go straight into the caller's vector, and the grabber owns neither that
 * vector nor the draw.
 */
#pragma once
// Stands between a modeler and the draw it was given: every call goes on to
// that draw, and each circle, arc and polyline is recorded as a wire on the
// way, which is how a body's wireframe and its silhouettes get into the
// caches. Nothing else the modeler draws is recorded.

#include <cstdint>
#include <vector>

#include "database/entities/solids/QeDbModelerWires.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"

// What the world and viewport grabbers share: the draw, the recording
// geometry and the traits that keep the selection marker.
template <class Draw, class Geometry>
class QeGeomGrabberParts : public Draw, public Geometry, public QeGiSubEntityTraits {
public:
  // Keeps references only, so output and draw must outlive the grabber. The draw's geometry and
  // traits are fetched once, here, and used from then on. New wires go behind whatever output
  // already holds; it is not cleared.
  QeGeomGrabberParts(std::vector<wrWire>& output, Draw& draw);

  // The last selection marker set.
  std::int32_t currentMarker() const { return m_marker; }
  // A wire appended to the output, for the current marker and colour.
  wrWire& newWire();

  // The draw.
  Geometry& geometry() const override { return const_cast<QeGeomGrabberParts&>(*this); }
  // Returns this object and not the draw's own traits, since setSelectionMarker() must be seen
  // here. The interface hands out a changeable object from a const method, hence the const_cast; a
  // grabber must therefore not itself be created const.
  QeGiSubEntityTraits& subEntityTraits() const override { return const_cast<QeGeomGrabberParts&>(*this); }
  // The wrapped draw answers the queries from here on, so the modeler sees the same deviation,
  // regen type and isoline count as it would without the grabber.
  QeGiContext* context() const override { return m_draw.context(); }
  bool regenAbort() const override { return m_draw.regenAbort(); }
  QeGiRegenType regenType() const override { return m_draw.regenType(); }
  double deviation(QeGiDeviationType type, const QeGePoint3d& p) const override { return m_draw.deviation(type, p); }
  std::uint32_t numberOfIsolines() const override { return m_draw.numberOfIsolines(); }
  bool isDragging() const override { return m_draw.isDragging(); }

  // The geometry: the five curves are recorded first.
  QeGeMatrix3d getModelToWorldTransform() const override { return m_geometry.getModelToWorldTransform(); }
  QeGeMatrix3d getWorldToModelTransform() const override { return m_geometry.getWorldToModelTransform(); }
  // Transforms go to the wrapped geometry alone. A curve drawn while one is pushed is recorded
  // with the coordinates it was called with, not with transformed ones.
  void pushModelTransformMatrix(const QeGeMatrix3d& m) override { m_geometry.pushModelTransformMatrix(m); }
  void pushModelTransformNormal(const QeGeVector3d& n) override { m_geometry.pushModelTransformNormal(n); }
  void popModelTransform() override { m_geometry.popModelTransform(); }
  // Leaves the same kind of wire as circle3p(), so a reader of the output need not know which of
  // the two calls made it.
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override;
  void circle3p(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third) override;
  // The wire starts out from the same data as the draw's arc, but arcType reaches only the draw
  // and leaves no trace in the wire.
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                   const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType) override;
  void circularArc3p(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                     std::int32_t arcType) override;
  // The one polyline overload overridden here. The using line after it brings back the other
  // overloads of Geometry, which this override would otherwise hide by name.
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t baseSubEntMarker) override;
  using Geometry::polyline;
  void polygon(std::int32_t count, const QeGePoint3d* points) override { m_geometry.polygon(count, points); }
  using Geometry::polygon;
  // The arrays are passed through untouched, so a null for edges, faces or vertexData reaches the
  // wrapped geometry as null.
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edges,
            const QeGiFaceData* faces, const QeGiVertexData* vertexData) override {
    m_geometry.mesh(rows, columns, vertices, edges, faces, vertexData);
  }
  void shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
             const std::int32_t* faceList, const QeGiEdgeData* edges, const QeGiFaceData* faces,
             const QeGiVertexData* vertexData) override {
    m_geometry.shell(vertexCount, vertices, faceListSize, faceList, edges, faces, vertexData);
  }
  void text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction, double height,
            double width, double oblique, const QeString& message) override {
    m_geometry.text(position, normal, direction, height, width, oblique, message);
  }
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override {
    m_geometry.textStyled(position, normal, direction, message, length, raw, style);
  }
  void xline(const QeGePoint3d& first, const QeGePoint3d& second) override { m_geometry.xline(first, second); }
  void ray(const QeGePoint3d& base, const QeGePoint3d& through) override { m_geometry.ray(base, through); }
  void worldLine(const QeGePoint3d points[2]) override { m_geometry.worldLine(points); }
  void pline(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) override {
    m_geometry.pline(polyline, from, count);
  }
  // A spline or elliptical edge becomes a wire only if the modeler sends it through one of the
  // recorded calls, for instance as a polyline. Sent through nurbs() or ellipArc() it reaches the
  // draw but not the output.
  void nurbs(const QeGeNurbCurve3d& curve) override { m_geometry.nurbs(curve); }
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) override {
    m_geometry.ellipArc(arc, endPoints, arcType);
  }
  // The drawable is given to the wrapped geometry and not to this object, so this call adds no
  // wire by itself.
  bool draw(const QeGiDrawable* drawable) override { return m_geometry.draw(drawable); }
  void pushClipBoundary(QeGiClipBoundary* boundary) override { m_geometry.pushClipBoundary(boundary); }
  void pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) override {
    m_geometry.pushClipBoundaryEx(boundary, extra);
  }
  void popClipBoundary() override { m_geometry.popClipBoundary(); }

  // The traits: the selection marker is kept as well.
  std::uint32_t setupFlags() const override { return m_traits.setupFlags(); }
  // Colours are not remembered here. newWire() asks the traits for trueColor() at the moment a
  // curve arrives.
  void setColor(std::uint16_t color) override { m_traits.setColor(color); }
  void setLayer(const QeOpaqueId& id) override { m_traits.setLayer(id); }
  void setTrueColor(const QeEntityColor& color) override { m_traits.setTrueColor(color); }
  void setLineType(const QeOpaqueId& id) override { m_traits.setLineType(id); }
  void setMaterial(const QeOpaqueId& id) override { m_traits.setMaterial(id); }
  void setMapper(const QeGiMapper* mapper) override { m_traits.setMapper(mapper); }
  void setShadowFlags(std::uint32_t flags) override { m_traits.setShadowFlags(flags); }
  void setLineWeight(std::int16_t weight) override { m_traits.setLineWeight(weight); }
  void setLineTypeScale(double scale) override { m_traits.setLineTypeScale(scale); }
  void setThickness(double thickness) override { m_traits.setThickness(thickness); }
  void setTransparency(std::uint32_t transparency) override { m_traits.setTransparency(transparency); }
  void setPlotStyleName(std::uint8_t type, const QeOpaqueId& id) override { m_traits.setPlotStyleName(type, id); }
  // Remembers the marker for newWire() and passes it on. A marker set directly on the draw's
  // traits, past the grabber, would not show up in the wires.
  void setSelectionMarker(std::int32_t marker) override;
  void setFillType(std::int32_t type) override { m_traits.setFillType(type); }
  void setFillPlane(const QeGeVector3d* normal) override { m_traits.setFillPlane(normal); }
  void setVisualStyle(const QeOpaqueId& id) override { m_traits.setVisualStyle(id); }
  void setSelectionGeom(bool on) override { m_traits.setSelectionGeom(on); }
  void setSectionable(bool on) override { m_traits.setSectionable(on); }
  void setSelectionFlags(std::uint8_t flags) override { m_traits.setSelectionFlags(flags); }
  void setSecondaryColor(const QeEntityColor& color) override { m_traits.setSecondaryColor(color); }
  void setDrawFlags(std::uint32_t flags) override { m_traits.setDrawFlags(flags); }
  // The getters ask the wrapped traits on each call, so they hold no second copy that could differ
  // from the draw's state.
  std::uint32_t drawFlags() const override { return m_traits.drawFlags(); }
  QeEntityColor trueColor() const override { return m_traits.trueColor(); }
  QeEntityColor secondaryColor() const override { return m_traits.secondaryColor(); }
  std::int16_t lineWeight() const override { return m_traits.lineWeight(); }
  std::int32_t fillType() const override { return m_traits.fillType(); }
  bool fillPlane(QeGeVector3d& normal) const override { return m_traits.fillPlane(normal); }
  double thickness() const override { return m_traits.thickness(); }
  std::uint16_t colorIndex() const override { return m_traits.colorIndex(); }
  QeOpaqueId layer() const override { return m_traits.layer(); }
  QeOpaqueId lineType() const override { return m_traits.lineType(); }
  double lineTypeScale() const override { return m_traits.lineTypeScale(); }
  std::int32_t plotStyleNameType() const override { return m_traits.plotStyleNameType(); }
  QeOpaqueId plotStyleNameId() const override { return m_traits.plotStyleNameId(); }
  QeOpaqueId material() const override { return m_traits.material(); }
  const QeGiMapper* mapper() const override { return m_traits.mapper(); }
  QeOpaqueId visualStyle() const override { return m_traits.visualStyle(); }
  std::uint32_t transparency() const override { return m_traits.transparency(); }
  bool selectionGeom() const override { return m_traits.selectionGeom(); }
  std::uint32_t shadowFlags() const override { return m_traits.shadowFlags(); }
  bool sectionable() const override { return m_traits.sectionable(); }
  std::uint8_t selectionFlags() const override { return m_traits.selectionFlags(); }
  std::int32_t traitsMode() const override { return m_traits.traitsMode(); }
  // The path comes from the geometry, unlike the traits calls above it.
  const QeGiPathNode* currentGiPath() const override { return m_geometry.currentGiPath(); }

protected:
  // Protected because the specializations forward their own calls: the viewport one uses both
  // references, the world one only the geometry.
  Draw& m_draw;
  Geometry& m_geometry;

private:
  // The draw's own traits, fetched at construction. Forwarding must go through this reference, as
  // this object's subEntityTraits() leads back to the grabber and the call would recurse.
  QeGiSubEntityTraits& m_traits;
  // The caller's list; the grabber only appends to it.
  std::vector<wrWire>& m_output;
  // Not read from the draw at the start, so a marker set there earlier is not known here. Until
  // the first setSelectionMarker() a wire gets marker 0.
  std::int32_t m_marker = 0;
};

// The grabber over a world draw (the body's isoline wires) and over a
// viewport draw (its silhouettes in one view).
template <class Draw>
class QeGeomGrabber;

// The general template is declared without a body, so a grabber over another kind of draw does not
// compile unless it gets a specialization too.
template <>
class QeGeomGrabber<QeGiWorldDraw> final : public QeGeomGrabberParts<QeGiWorldDraw, QeGiWorldGeometry> {
public:
  using QeGeomGrabberParts::QeGeomGrabberParts;
  // Kept out of the shared template, whose members have to fit the viewport geometry as well.
  void setExtents(const QeGePoint3d* extents) override { m_geometry.setExtents(extents); }
  void startAttributesSegment() override { m_geometry.startAttributesSegment(); }
};

// Adds the viewport queries and the Eye and Dc calls to what the shared template does.
template <>
class QeGeomGrabber<QeGiViewportDraw> final : public QeGeomGrabberParts<QeGiViewportDraw, QeGiViewportGeometry> {
public:
  using QeGeomGrabberParts::QeGeomGrabberParts;
  QeGiViewport& viewport() const override { return m_draw.viewport(); }
  std::uint32_t sequenceNumber() const override { return m_draw.sequenceNumber(); }
  QeOpaqueId viewportObjectId() const override { return m_draw.viewportObjectId(); }
  // The Eye and Dc calls only pass through. Even polylineEye() and polylineDc() leave no wire,
  // unlike polyline().
  void polylineEye(std::int32_t count, const QeGePoint3d* points) override { m_geometry.polylineEye(count, points); }
  void polygonEye(std::int32_t count, const QeGePoint3d* points) override { m_geometry.polygonEye(count, points); }
  void polylineDc(std::int32_t count, const QeGePoint3d* points) override { m_geometry.polylineDc(count, points); }
  void polygonDc(std::int32_t count, const QeGePoint3d* points) override { m_geometry.polygonDc(count, points); }
  void rasterImageDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                     const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                     bool transparency, double brightness, double contrast, double fade) override {
    m_geometry.rasterImageDc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast, fade);
  }
  void metafileDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                  const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) override {
    m_geometry.metafileDc(origin, u, v, metafile, dcAligned, allowClipping);
  }
};

// Lets the compiler pick the specialization: QeGeomGrabber g(wires, worldDraw) becomes a
// QeGeomGrabber<QeGiWorldDraw>. The guides are needed because the general template has no
// constructor from which the argument could be deduced.
QeGeomGrabber(std::vector<wrWire>&, QeGiWorldDraw&) -> QeGeomGrabber<QeGiWorldDraw>;
QeGeomGrabber(std::vector<wrWire>&, QeGiViewportDraw&) -> QeGeomGrabber<QeGiViewportDraw>;

// The out-of-line members have their bodies in the source file, which instantiates these two pairs
// once for all users. A further pair of draw and geometry needs a line both here and there.
extern template class QeGeomGrabberParts<QeGiWorldDraw, QeGiWorldGeometry>;
extern template class QeGeomGrabberParts<QeGiViewportDraw, QeGiViewportGeometry>;

