#pragma once
// Reduces every conveyor primitive to open polylines, polygons and
// triangles: curves sampled at the deviation, lightweight polylines cut
// into runs and wide bands, shells and meshes split into faces and edges
// with their per-face and per-edge traits, text drawn back through the
// context's fonts (or as its box), raster images as the shell of their
// clip boundary. Receivers derive from it and override the outputs.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/QeGeArrays.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiConveyorGeometry.h"

class QeGeCircArc3d;
class QeGeEllipArc3d;
class QeGiDeviation;
class QeGiPolyline;

class QeGiGeometrySimplifier : public QeGiConveyorGeometry {
public:
  // Deviation kinds: circles, arcs and bulges; ellipses, NURBS and Bezier.
  enum DeviationType : std::int32_t { kCircleDeviation = 0, kCurveDeviation = 1 };

  struct FillDecision {
    bool fill = false;
    bool edges = true;
    bool secondColor = false;
  };

  QeGiGeometrySimplifier();
  ~QeGiGeometrySimplifier() override;
  QeGiGeometrySimplifier(const QeGiGeometrySimplifier&) = delete;
  QeGiGeometrySimplifier& operator=(const QeGiGeometrySimplifier&) = delete;

  // The render mode becomes the context's (0 without one).
  void setDrawContext(QeGiConveyorContext* context);
  QeGiConveyorContext* drawContext() const { return m_context; }
  void setDeviation(const QeGiDeviation* deviation) { m_deviationObject = deviation; }
  // Fixed deviations, one per kind; the deviation object is no longer asked.
  void setDeviation(const std::vector<double>& values);
  double deviation(std::int32_t type, const QeGePoint3d& point) const;
  std::int32_t renderMode() const { return m_renderMode; }
  void setRenderMode(std::int32_t mode) { m_renderMode = mode; }
  void setVertexData(std::int32_t count, const QeGePoint3d* vertices, const QeGiVertexData* vertexData = nullptr);
  // The vertex data of the shell or mesh being sent (null when none); a
  // mesh in render modes 4 and 6 carries smooth normals even when its
  // caller gave none.
  const QeGiVertexData* vertexData() const { return m_vertexData; }
  // The marker of the polyline being sent (-1 none).
  std::int32_t baseMarker() const { return m_baseMarker; }
  // Set while glyphs of a text are drawn back into this object.
  bool isDrawingText() const { return m_textFlag; }
  // Faces of shells dropped because an index lay outside the vertex list,
  // and faces whose count ran past the end of the face list.
  std::size_t droppedFaces() const { return m_droppedFaces; }

  FillDecision fillDecision() const;
  // Both answer whether face (edge) i is drawn, after its traits are set.
  bool applyFaceTraits(const QeGiFaceData* faceData, std::int32_t index);
  bool applyEdgeTraits(const QeGiEdgeData* edgeData, std::int32_t index);
  // Face i's material, mapper and transparency, where given; true when
  // any was.
  bool applyFaceLooks(const QeGiFaceData& faceData, std::size_t i);

  // ---- conveyor geometry
  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr, std::uint32_t from = 0,
                 std::uint32_t count = 0) override;
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t baseSubEntMarker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void xlineProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
  void rayProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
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
  // The same with a box (minimum, maximum in the text's own coordinates)
  // that quick text draws instead of measuring.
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
  void metafileProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiMetafile*, bool,
                    bool) override {}
  void bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                       const std::int32_t* faceList, const QeGiFaceData* faceData,
                       const std::uint8_t* vertexFlags) override;

  // ---- outputs, in the order receivers override them
  virtual std::int32_t queryHook(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return 0; }
  // Arc segments of lightweight polylines go on as arcs (drawing flag 0x200).
  virtual bool keepPlineArcs(std::uint32_t drawingFlags) const { return (drawingFlags & 0x200) != 0; }
  // Raises 28 for an index outside the current vertex list.
  virtual void polylineByIndices(std::int32_t count, const std::int32_t* indices);
  virtual void polylineOut(std::int32_t count, const QeGePoint3d* points) {
    (void)count;
    (void)points;
  }
  // More than two points: a one-face shell; fewer, or when the shell path
  // brings the polygon back here, its outline through polylineOut.
  virtual void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr);
  virtual void meshEdgesOut(std::int32_t rows, std::int32_t columns, const QeGiEdgeData* edgeData,
                            const QeGiFaceData* faceData);
  virtual void meshFacesOut(std::int32_t rows, std::int32_t columns, const QeGiFaceData* faceData);
  virtual void quadOut(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                       const QeGeVector3d* normal = nullptr);
  virtual void shellEdgesOut(std::int32_t faceListSize, const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                             const QeGiFaceData* faceData);
  virtual void shellFacesOut(std::int32_t faceListSize, const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                             const QeGiFaceData* faceData);
  virtual void shellFaceOut(std::int32_t size, const std::int32_t* face, const QeGeVector3d* normal);
  // Every face as a polygon through facePolygonOut with the running
  // numbers of its vertices; a face of more than maxFaceSize vertices, or
  // with holes, as triangles numbered -1 with its normal. Face data set
  // each face's traits (invisible faces are unfilled, not dropped).
  void shellFacesByPolygonsOut(std::int32_t faceListSize, const std::int32_t* faceList,
                               const QeGiFaceData* faceData, std::int32_t maxFaceSize);
  virtual void triangleOut(const std::int32_t* indices, const QeGeVector3d* normal);
  virtual void facePolygonOut(const std::int32_t* loop, const std::int32_t* runningNumbers,
                              const QeGeVector3d* normal);
  virtual void rasterImageHook(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiRasterImage*,
                               const QeGePoint2d*, std::uint32_t) {}
  virtual void rasterImageDone() {}

  // The corners of a text's box (minimum and maximum in the text's own
  // coordinates, or measured by the context when none is given).
  void textBoxCorners(const QeGePoint3d& position, const QeGeVector3d& u, const QeGeVector3d& v,
                      const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                      const QeGeVector3d* box, QeGePoint3d corners[4]) const;

protected:
  const QeGePoint3d* vertexList() const { return m_vertices; }
  std::int32_t vertexCount() const { return m_vertexCount; }
  bool aborted() const { return m_context && m_context->regenAbort(); }
  QeGiSubEntityTraits* traits() const { return m_traits; }
  // The record the context draws with (null when it keeps none).
  QeGiSubEntityTraitsData* heldTraits() const { return m_context ? m_context->heldTraits() : nullptr; }
  void notifyTraits() {
    if (m_context) m_context->onTraitsModified();
  }
  // The edges of a shell alone, whatever the fill decision says.
  void shellEdgesOnly(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                      const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                      const QeGiVertexData* vertexData);

private:
  struct PlineState;
  void sampleArc(const QeGeCircArc3d& arc, double deviationValue, QeGePoint3dArray& out) const;
  void finishArc(std::int32_t arcType, const QeGePoint3d& center, QeGePoint3dArray& points,
                 const QeGeVector3d* normal, const QeGeVector3d* extrusion);
  bool closedFigureFilled() const;
  // Walks the face list once: which faces (with their holes) are whole.
  void checkFaceList(std::int32_t faceListSize, const std::int32_t* faceList);
  bool faceUsable(std::int32_t face) const {
    return face < static_cast<std::int32_t>(m_faceOk.size()) && m_faceOk[static_cast<std::size_t>(face)];
  }
  bool faceNormal(const std::int32_t* loop, QeGeVector3d& normal) const;
  // The held-back silhouette edges of a wireframe shell that outline it.
  void shellSilhouettes(std::int32_t faceListSize, const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                        const QeGiFaceData* faceData);
  void triangulateFace(std::int32_t size, const std::int32_t* face, const QeGeVector3d& projectionNormal,
                       std::vector<std::int32_t>& triangles);
  void plineWideLine(PlineState& s, std::uint32_t i);
  void plineWideArc(PlineState& s, std::uint32_t i);

  QeGiConveyorContext* m_context = nullptr;
  QeGiSubEntityTraits* m_traits = nullptr;
  std::int32_t m_baseMarker = -1;
  bool m_textFlag = false;
  bool m_polygonShell = false;
  std::int32_t m_vertexCount = 0;
  const QeGePoint3d* m_vertices = nullptr;
  const QeGiVertexData* m_vertexData = nullptr;
  std::vector<QeGePoint2d> m_projected;
  std::vector<QeGePoint3d> m_outPoints;
  const QeGiDeviation* m_deviationObject = nullptr;
  std::vector<double> m_deviations = std::vector<double>(5, 0.0);
  std::int32_t m_renderMode = 0;
  std::unique_ptr<QeGeCircArc3d> m_arc;
  // The face list checked by the shell in hand.
  std::vector<bool> m_faceOk;
  std::int32_t m_checkedSize = 0;
  std::size_t m_droppedFaces = 0;
};

// Changes traits of the draw context's record for a while and puts back
// what it changed when it leaves scope, an exception included.
// Whether the text of the style is drawn with a shape font. The style's
// flag says so once its fonts are resolved; before that it only says the
// style names a font file (a TrueType one too), so the Gi context is asked
// of the font that will draw.
bool qegiDrawsWithShapeFont(const QeGiTextStyle& style, const QeGiConveyorContext* context);

class QeGiTraitsScope {
public:
  explicit QeGiTraitsScope(QeGiConveyorContext* context);
  ~QeGiTraitsScope();
  QeGiTraitsScope(const QeGiTraitsScope&) = delete;
  QeGiTraitsScope& operator=(const QeGiTraitsScope&) = delete;
  // False when the context keeps no traits to change.
  bool active() const { return m_held != nullptr; }
  void setFillType(std::int32_t type);
  void setColor(const QeEntityColor& color);
  void setDrawFlags(std::uint32_t flags);
  void setSelectionFlags(std::uint8_t flags);
  void setLineWeight(std::int32_t weight);

private:
  QeGiConveyorContext* m_context;
  QeGiSubEntityTraitsData* m_held;
  QeGiSubEntityTraitsData m_saved;
  bool m_fillSet = false, m_colorSet = false, m_flagsSet = false, m_selectionSet = false, m_weightSet = false;
};
