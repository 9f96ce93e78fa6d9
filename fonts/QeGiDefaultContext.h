#pragma once
// The drawing context that needs no database settings: every setting is
// the fixed default, and text and shapes are drawn and measured through
// the fonts of their style (the database, when given, only finds the font
// files). Measured extents are kept in the text extents cache.

#include <cstdint>

#include "fonts/QeDbFontServices.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiTextExtentsCache.h"

class QeGiGeometry;

class QeGiDefaultContext : public QeGiContext {
public:
  explicit QeGiDefaultContext(QeDbDatabase* database = nullptr) : m_database(database) {}

  QeDbDatabase* database() const override { return m_database; }

  // "simplex.shx" at size 1, width 1, no slant, the least tracking.
  void getDefaultTextStyle(QeGiTextStyle& style) const override;

  // From the cache when the same text, style and flags were measured.
  void textExtents(const QeGiTextStyle& style, const char16_t* text, int length, std::uint32_t flags,
                   QeGePoint3d& minPoint, QeGePoint3d& maxPoint, QeGePoint3d* endPosition = nullptr) const override;
  // The box of one shape of the style's shape file (not cached).
  void shapeExtents(const QeGiTextStyle& style, std::int32_t shapeNumber, QeGePoint3d& minPoint,
                    QeGePoint3d& maxPoint) const override;
  // Those of a TrueType font; a shape font's text measures as drawn.
  bool fontLinePositions(const QeGiTextStyle& style, double& underline, double& overline) const override;

  // Draws the text from the origin of the geometry's model coordinates in
  // the style's size, width, slant and direction; endPosition receives
  // where the text ends. Text is never patterned: the geometry's linetype is none while the
  // characters are drawn.
  void drawTextWd(QeGiGeometry& geometry, QeGePoint3d& endPosition, const char16_t* text, int length,
                  const QeGiTextStyle& style, std::uint32_t flags) const override;
  // The font services' default font at the height given.
  void drawTextSimple(QeGiGeometry& geometry, const QeGePoint3d& position, double height, double width,
                      double obliquingAngle, const QeString& text) const override;
  // Draws the text at the position along u and v, which carry its height,
  // width and slant (a font's capital height maps onto v).
  void drawText(QeGiGeometry& geometry, const QeGePoint3d& position, const QeGeVector3d& u, const QeGeVector3d& v,
                const char16_t* text, int length, bool raw, const QeGiTextStyle& style) const;
  void drawShape(QeGiGeometry& geometry, const QeGePoint3d& position, const QeGeVector3d& u, const QeGeVector3d& v,
                 std::int32_t shapeNumber, const QeGiTextStyle& style) const;
  // The same into conveyor geometry. Shape-font text carries the extrusion
  // (when given) on every polyline, circle and arc; TrueType text, which
  // is filled, reaches the destination without one.
  void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                const QeGeVector3d& v, const char16_t* text, int length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion) const override;
  using QeGiContext::drawShape;
  using QeGiContext::drawShapeWd;

  // The conveyor node that gives polylines, circles and arcs passing
  // through it an extrusion; other primitives are dropped. Without an
  // extrusion it takes itself out of the call path.
  class AddExtrusion : public QeGiConveyorNodeImpl<AddExtrusion, QeGiConveyorNode>, public QeGiEmptyGeometry {
  public:
    explicit AddExtrusion(const QeGeVector3d* extrusion = nullptr);
    QeGiConveyorGeometry& linkTarget();

    void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                      const QeGeVector3d* extrusion, std::int32_t marker) override;
    void circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                       const QeGeVector3d* extrusion) override;
    void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                    const QeGeVector3d* extrusion) override;
    void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                            std::int32_t arcType, const QeGeVector3d* extrusion) override;
    void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                         const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType,
                         const QeGeVector3d* extrusion) override;
    void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                      const QeGeVector3d* extrusion) override;

  private:
    bool m_has = false;
    QeGeVector3d m_extrusion;
  };

  // The fonts of the style: through the font services for the database,
  // else the default font.
  virtual QeStyleFonts styleFonts(const QeGiTextStyle& style) const;

protected:
  // Measures without the cache (what a cache miss runs).
  virtual void measureText(const QeGiTextStyle& style, const char16_t* text, int length, std::uint32_t flags,
                           QeGiTextExtentsValue& out) const;

private:
  QeDbDatabase* m_database;
};
