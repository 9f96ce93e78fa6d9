#pragma once
// The full explode receivers: every primitive an entity draws becomes an
// entity of its own (lines, 2D and 3D polylines in their plane, solids,
// single-line and multiline text, circles, arcs with a solid hatch for
// sectors and chords, faces, polyface and polygon meshes, rays and
// construction lines), and entities drawn inside the entity (a block's)
// are copied under the transform in force. The database asks for them
// through its receiver factory, installed by the host at engine start.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"

class QeDb2dPolyline;
class QeDbPolyFaceMesh;

class QeGiExplodeReceiver : public QeGiDrawObjectForExplode {
public:
  QeGiExplodeReceiver();
  ~QeGiExplodeReceiver() override;

  // 0 when entities were appended, else eQeCannotExplodeEntity
  // (also when drawing raised); `out` keeps what it held before.
  int explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out) override;

  // Primitives that could not be placed under the transform, and the
  // faces or meshes too large for one entity; each is named in warnings().
  int droppedCount() const { return m_dropped; }
  // The viewport an annotative entity exploded while paper space is
  // current is drawn for: the current layout's current viewport; else null.
  const QeDbObjectId& viewportId() const { return m_viewportId; }
  const std::vector<std::string>& warnings() const { return m_warnings; }

  // ---- nested drawables: entities are copied under the transform.
  bool draw(const QeGiDrawable* drawable) override;

  // ---- primitives
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override;
  void circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) override;
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                   const QeGeVector3d& startVector, double sweep, std::int32_t arcType) override;
  void circularArc3p(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                     std::int32_t arcType) override;
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t marker) override;
  void polygon(std::int32_t count, const QeGePoint3d* points) override;
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edgeData,
            const QeGiFaceData* faceData, const QeGiVertexData* vertexData) override;
  void shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
             const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
             const QeGiVertexData* vertexData) override;
  void xline(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void ray(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction, double height,
            double width, double oblique, const QeString& message) override;
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override;
  // Inside a clip boundary every primitive goes through the clip and comes
  // back as what is left of it, in world coordinates, to the rules here.
  void pushClipBoundary(QeGiClipBoundary* boundary) override { pushClipBoundaryEx(boundary, nullptr); }
  void pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) override;
  void popClipBoundary() override;
  // The identity while clipped pieces come back: their points are world
  // points already.
  QeGeMatrix3d getModelToWorldTransform() const override;
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                std::int32_t arcType = kQeGiArcSimple) override;
  void nurbs(const QeGeNurbCurve3d& curve) override;
  // A lightweight polyline entity drawn whole is copied; any other, or a
  // part of one, comes as its pieces: lines, arcs and wide segments.
  void pline(const QeGiPolyline& polyline, std::uint32_t from = 0, std::uint32_t count = 0) override;

  // The multiline-text prefix of a style: font, width, tracking, slant,
  // overline and underline codes.
  static QeString mtextPrefix(const QeGiTextStyle& style);
  // The text with every "\", "{" and "}" escaped, so that it reads back as
  // the same plain text.
  static QeString mtextEscaped(const QeString& text);

protected:
  // How the entity being exploded draws itself into the receiver.
  void drawEntity(const QeDbEntity* entity) override;
  // A text style record of the drawing with the style's fonts; null when
  // none matches.
  virtual QeDbObjectId textStyleIdFor(const QeGiTextStyle& style);
  // An entity drawn inside the one being exploded.
  virtual void drawNested(const QeDbEntity* entity, bool noDrawFallback);
  // Nested entities the collector leaves out.
  bool skipsNested(const QeDbEntity* entity) const;
  void drawClipped(const QeDbEntity* entity);
  // A finished copy, taken as it is.
  virtual void addObject(const QeDbEntityPtr& entity);
  // The common end of every conversion: under the model transform when
  // asked, with the traits in force.
  void addEntity(const QeDbEntityPtr& entity, bool transform);
  void warn(const std::string& text);

  // Builders.
  // `normal`: the plane a 2D polyline takes when the points lie in it.
  QeDbEntityPtr makePolylineEntity(std::int32_t count, const QeGePoint3d* points,
                                   const QeGeVector3d* normal = nullptr);
  void makeSolidEntity(std::int32_t count, const QeGePoint3d* points);
  void makeTextEntity(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                      const QeString& message, bool raw, const QeGiTextStyle& style);
  void makeMTextEntity(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                       const QeString& message, const QeGiTextStyle& style);
  // The pieces of a lightweight polyline, drawn in its coordinates.
  void plinePieces(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count);
  void convertShell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                    const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                    const QeGiFaceData* faceData = nullptr);

  // A clip boundary is in force (and no clipped piece is coming back).
  bool isClipping() const;
  // Where a primitive drawn now goes to be clipped; null when no boundary
  // is in force (nothing is left of what is drawn inside one that leaves
  // nothing).
  QeGiConveyorGeometry* clipInput();
  // A polyline the clip gave back, in world coordinates.
  virtual void simplifiedPolyline(std::int32_t count, const QeGePoint3d* points);
  // Text the clip left whole: made as drawn.
  void clippedTextInside();

  int m_dropped = 0;
  // Set while the points drawn are world points already.
  bool m_worldPoints = false;
  // Set while what the clip left comes back.
  bool m_clipReturning = false;
  QeDbObjectId m_viewportId;
  std::vector<std::string> m_warnings;
  // Set while a block reference or a dimension is exploded by the rules of
  // block references: its ByBlock properties stand in for those of its
  // block's entities.
  const QeDbEntity* m_reference = nullptr;
  bool m_skipAttributeDefinitions = false;
  // A dimension's definition points are not part of what it shows.
  bool m_skipPoints = false;
  // Styled text becomes single-line text even where multiline text could
  // hold it.
  bool m_singleLineText = false;

private:
  friend class QeGiExplodeClipReturn;
  class ClipPath;
  std::unique_ptr<ClipPath> m_clip;
  // The text being drawn into the clip, made whole when the clip keeps it
  // whole.
  std::function<void()> m_pendingText;
};

// explodeGeometry: nested entities that cannot be copied are drawn rather
// than dropped; text styles the drawing lacks are made ("EXPLODED%d").
// A block reference's entities lose its attribute definitions and take
// its ByBlock properties.
class QeGiExplodeReceiverGeometry : public QeGiExplodeReceiver {
public:
  int explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out) override;
  // Under a transform that is not a uniform scale and rotation, a
  // lightweight polyline entity becomes its segments, each placed under
  // it (a segment that cannot be, an arc under a stretch, is exploded or
  // drawn in turn rather than lost).
  void pline(const QeGiPolyline& polyline, std::uint32_t from = 0, std::uint32_t count = 0) override;

protected:
  QeDbObjectId textStyleIdFor(const QeGiTextStyle& style) override;
  void addObject(const QeDbEntityPtr& entity) override;
  void drawNested(const QeDbEntity* entity, bool noDrawFallback) override;
};

// Lightweight polylines: segments become lines and arcs, wide segments 2D
// solids (closed polylines when nothing is filled), each placed once.
class QeGiExplodeReceiverPolylineGeometry : public QeGiExplodeReceiverGeometry {
public:
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t marker) override;
  void pline(const QeGiPolyline& polyline, std::uint32_t from = 0, std::uint32_t count = 0) override;

  // One line per pair of consecutive points (a single point: one line of
  // no length).
  void makeLineChain(std::int32_t count, const QeGePoint3d* points, bool transform);

protected:
  void drawEntity(const QeDbEntity* entity) override;
  void simplifiedPolyline(std::int32_t count, const QeGePoint3d* points) override {
    makeLineChain(count, points, false);
  }

private:
  friend class QeGiExplodePlineRelay;
};

// Multiline text: single-line texts in the multiline text's own style.
class QeGiExplodeReceiverMText : public QeGiExplodeReceiver {
public:
  QeGiExplodeReceiverMText() { m_singleLineText = true; }
  void polygon(std::int32_t, const QeGePoint3d*) override {}

protected:
  QeDbObjectId textStyleIdFor(const QeGiTextStyle& style) override;
};

// explodeGeometry of multiline text: single-line texts whose styles are
// looked up by their fonts, or made.
class QeGiExplodeReceiverMTextGeometry : public QeGiExplodeReceiverGeometry {
public:
  QeGiExplodeReceiverMTextGeometry() { m_singleLineText = true; }
  void polygon(std::int32_t, const QeGePoint3d*) override {}
};

// Release-12 output: no lightweight polylines, rays or multiline text.
// Curves are sampled to at least the host's sample count per quarter turn
// (or per control-point span).
class QeGiExplodeReceiverAsR12 : public QeGiExplodeReceiver {
public:
  QeGiExplodeReceiverAsR12() { m_singleLineText = true; }
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                std::int32_t arcType = kQeGiArcSimple) override;
  void nurbs(const QeGeNurbCurve3d& curve) override;
  void xline(const QeGePoint3d& a, const QeGePoint3d& b) override { ray(a, b); }
  void ray(const QeGePoint3d& a, const QeGePoint3d& b) override;
  // Release 12 holds no lightweight polylines: always their pieces.
  void pline(const QeGiPolyline& polyline, std::uint32_t from = 0, std::uint32_t count = 0) override {
    plinePieces(polyline, from, count);
  }

protected:
  // Solids, bodies and regions draw for release 12 as they choose.
  void drawEntity(const QeDbEntity* entity) override;
};

// Leaders: a spline leader's curve becomes a spline, not its samples.
class QeGiExplodeReceiverLeader : public QeGiExplodeReceiver {
public:
  void nurbs(const QeGeNurbCurve3d& curve) override;
};

// The factory the host installs.
class QeGiExplodeReceiverFactoryForDb : public QeGiExplodeReceiverFactory {
public:
  std::unique_ptr<QeGiDrawObjectForExplode> newReceiver(QeGiExplodeKind kind) const override;
  static const QeGiExplodeReceiverFactoryForDb& instance();
};
