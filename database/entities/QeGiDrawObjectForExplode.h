#pragma once
// Explode by drawing: a world draw whose primitives become simple database
// entities, collected in order. Only primitives that an entity class of
// this engine can hold become entities (text becomes QeDbText); any other
// primitive (a face of more than four corners, a mesh of one row) sets the
// status eQeNotImplementedYet, and the explode then hands back nothing.

#include <array>
#include <cstdint>
#include <vector>

#include "database/entities/QeDbEntity.h"
#include "database/entities/QeGiWorldDrawImpl.h"

class QeDbDatabase;
class QeGiDeviation;

class QeGiDrawObjectForExplode : public QeGiTransformed<QeGiWorldDrawImpl> {
public:
  QeGiDrawObjectForExplode();
  ~QeGiDrawObjectForExplode() override;

  void setDatabase(QeDbDatabase* database, bool attachReactor = false) {
    m_dbContext.setDatabase(database, attachReactor);
  }
  QeDbDatabase* database() const { return m_dbContext.database(); }
  // 0 while every primitive found an entity class.
  int status() const { return m_status; }
  std::vector<QeDbEntityPtr>& entities() { return m_entities; }
  // Draws the entity and appends what it made; a receiver used again
  // starts empty. The simple receiver answers its status (nothing appended
  // unless 0).
  virtual int explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out);
  // Whether the last explode drew the entity whole and it made nothing, so
  // an empty answer is an entity with nothing to show, not a failure.
  bool drewNothing() const { return m_drewNothing; }
  // Gives a produced entity the traits in force (layer, colour, linetype,
  // lineweight, linetype scale, plot style, material and its mapper, transparency).
  void inheritProperties(QeDbEntity* entity) const;
  // The style the multiline text being exploded names; its receivers make
  // single-line texts in it.
  void setTextStyleId(const QeDbObjectId& id) { m_textStyleId = id; }
  const QeDbObjectId& textStyleId() const { return m_textStyleId; }
  // The deviations, one per kind, within which curves are simplified into
  // the pieces of files that cannot hold them (0: none given).
  void setSimplifyDeviations(const std::array<double, 5>& values) { m_simplifyDeviations = values; }
  double simplifyDeviation(int kind) const {
    return kind >= 0 && kind < 5 ? m_simplifyDeviations[static_cast<std::size_t>(kind)] : 0.0;
  }
  // Deviations that vary over the drawing (a view's, finer near the eye):
  // while a source is set it answers, for the place asked, in place of the
  // values above. Not owned.
  void setSimplifyDeviationSource(const QeGiDeviation* source) { m_deviationSource = source; }
  double simplifyDeviation(int kind, const QeGePoint3d& at) const;
  // The string a single-line text holds for text drawn in a style: the
  // first `length` characters (all when negative), "%%" kept literal when
  // `raw`, underline and overline as the text's own toggles.
  static QeString textEntityString(const QeString& message, std::int32_t length, bool raw,
                                   std::uint32_t styleFlags);

  // Circles, arcs and polylines become circles, arcs, lines and (for more
  // than two points in the plane of a given normal) lightweight polylines;
  // a sector or chord arc is followed by the solid hatch that fills it.
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override;
  // Through three points: the circle or arc they define; collinear points
  // make the polyline through them.
  void circle3p(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third) override;
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                   const QeGeVector3d& startVector, double sweep, std::int32_t arcType) override;
  void circularArc3p(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                     std::int32_t arcType) override;
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t marker) override;
  // A filled polygon of three or four corners is a 2D solid; a polygon
  // never filled, or of more corners, its outline: a closed 2D polyline in
  // its plane, else a 3D polyline.
  void polygon(std::int32_t count, const QeGePoint3d* points) override;
  // One 3D face per grid cell, per shell face of three or four corners;
  // faces drawn invisible are left out, invisible edges stay invisible.
  // Shells with holes or larger faces are not taken.
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edgeData,
            const QeGiFaceData* faceData, const QeGiVertexData*) override;
  void shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
             const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
             const QeGiVertexData*) override;
  // Elliptical arcs and NURBS curves arrive as the polylines they sample
  // to (filled arcs as polygons); no receiver makes them whole.
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                std::int32_t arcType = kQeGiArcSimple) override;
  void nurbs(const QeGeNurbCurve3d& curve) override;
  // A construction line or ray through the first point towards the second.
  void xline(const QeGePoint3d& first, const QeGePoint3d& second) override;
  void ray(const QeGePoint3d& first, const QeGePoint3d& second) override;
  void text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction, double height,
            double width, double oblique, const QeString& message) override;
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override;

protected:
  // Draws the entity at the top level (its traits, then its world draw).
  virtual void drawEntity(const QeDbEntity* entity);
  void unsupported() {
    if (m_status == 0) m_status = eQeNotImplementedYet;
  }
  void addEntity(const QeDbEntityPtr& entity);
  // A 3D face of three or four model corners; `visible` per edge.
  void makeFace(const QeGePoint3d* corners, int count, const bool* visible);
  // A text entity in world coordinates; the style by name when the
  // database has it.
  // One line per pair of consecutive points, in the world.
  void makeLineChain(std::int32_t count, const QeGePoint3d* points);
  // A lightweight polyline in the plane of the normal; false, nothing
  // made, when a point lies off that plane.
  bool makeFlatPolyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d& normal, bool closed);
  void makeText(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                double height, double width, double oblique, const QeString& message, const QeString& styleName);

  QeGiContextForDbDatabase m_dbContext;
  std::vector<QeDbEntityPtr> m_entities;
  int m_status = 0;
  bool m_drewNothing = false;
  QeDbObjectId m_textStyleId;
  std::array<double, 5> m_simplifyDeviations{};
  const QeGiDeviation* m_deviationSource = nullptr;
};

// Multiline text: every text becomes a single-line text, in the style set
// (the multiline text's own); fills behind the text are no entities of
// their own.
class QeGiDrawObjectForExplodeMText : public QeGiDrawObjectForExplode {
public:
  void polygon(std::int32_t, const QeGePoint3d*) override {}
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override;

protected:
  // The style of the text made for a piece drawn in `style`.
  virtual QeDbObjectId textStyleIdFor(const QeGiTextStyle& style);
};

// explodeGeometry of multiline text: each text in the record of its piece's
// fonts, made when the drawing has none.
class QeGiDrawObjectForExplodeMTextGeometry : public QeGiDrawObjectForExplodeMText {
protected:
  QeDbObjectId textStyleIdFor(const QeGiTextStyle& style) override;
};

// The receiver of explodeGeometry: clip boundaries are taken and dropped
// in pairs (the pieces are not clipped).
class QeGiDrawObjectForExplodeGeometry : public QeGiDrawObjectForExplode {
public:
  void pushClipBoundary(QeGiClipBoundary*) override { ++m_clipDepth; }
  void popClipBoundary() override {
    if (m_clipDepth > 0) --m_clipDepth;
  }

private:
  int m_clipDepth = 0;
};

// explodeGeometry of block references: the block's attribute definitions
// are left out and what is made takes the reference's ByBlock properties.
class QeGiDrawObjectForExplodeBlockRefGeometry : public QeGiDrawObjectForExplodeGeometry {
public:
  int explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out) override;
  bool draw(const QeGiDrawable* drawable) override;
};

// What an entity made from a block takes from the reference that places
// it: layer "0" becomes the reference's layer; a ByBlock linetype,
// lineweight, material or colour becomes the reference's, or that of the
// reference's layer where the reference's own is ByLayer (and the entity is
// on another layer). Passed on to sub-entities.
void qeGiResolveByBlockProperties(const QeDbEntity* reference, QeDbEntity* entity);

// explodeGeometry of lightweight, 2D and 3D polylines: every polyline
// drawn becomes one line per segment.
class QeGiDrawObjectForExplodePolylineGeometry : public QeGiDrawObjectForExplodeGeometry {
public:
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t marker) override;
};

// The receiver for files of AC1009 and older: curves would be simplified
// with the deviations given; styled text is written as plain text; rays and
// construction lines, which those files cannot hold, as lines between
// their two points.
class QeGiDrawObjectForExplodeAsR12 : public QeGiDrawObjectForExplode {
public:
  void xline(const QeGePoint3d& first, const QeGePoint3d& second) override { ray(first, second); }
  void ray(const QeGePoint3d& first, const QeGePoint3d& second) override {
    const QeGePoint3d points[2] = {first, second};
    makeLineChain(2, points);
  }
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override;

protected:
  void drawEntity(const QeDbEntity* entity) override;

};

// Draws the entity into the receiver (bound to the entity's database) and
// appends the pieces; answers the receiver's status (nothing appended
// unless 0).
int explodeWithReceiver(QeGiDrawObjectForExplode& receiver, const QeDbEntity* entity,
                        std::vector<QeDbEntityPtr>& entities);
