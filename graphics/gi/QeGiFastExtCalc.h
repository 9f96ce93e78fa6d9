#pragma once
// Extents of what a drawable draws, in world coordinates, without a
// conveyor: circles, arcs and ellipses by their exact boxes, text by its
// box. Each pushed model transform grows a box of its own in the
// coordinates drawn in; the pop adds that box, transformed as a box, to
// the world extents.

#include <cstdint>
#include <vector>

#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiTransformed.h"
#include "graphics/gi/QeGiWorldDraw.h"

// The faces a drawable draws through.
class QeGiWorldDrawFaces : public QeGiWorldDraw, public QeGiWorldGeometry, public QeGiDrawableTraits {};

class QeGiFastExtCalc : public QeGiTransformed<QeGiWorldDrawFaces> {
public:
  QeGiFastExtCalc();
  ~QeGiFastExtCalc() override;

  // null: text measured one cell per character.
  void setContext(QeGiContext* context) { m_context = context; }
  const QeGeExtents3d& extents() const { return m_extents; }
  bool hasExtents() const { return m_extents.isValidExtents(); }
  bool getExtents(QeGeExtents3d& extents) const {
    extents = m_extents;
    return hasExtents();
  }
  void reset() { m_extents = QeGeExtents3d(); }
  // Measures a drawable even when it asks not to be drawn.
  bool drawTopLevel(const QeGiDrawable* drawable) { return draw(drawable); }

  // ---- world draw
  QeGiWorldGeometry& geometry() const override { return const_cast<QeGiFastExtCalc&>(*this); }
  QeGiSubEntityTraits& subEntityTraits() const override { return const_cast<QeGiFastExtCalc&>(*this); }
  QeGiContext* context() const override;
  // A drawable that gave its extents draws nothing more.
  bool regenAbort() const override { return (m_flags & kStopped) != 0; }
  QeGiRegenType regenType() const override { return kQeGiForExtents; }

  // ---- traits: only the thickness counts
  void setThickness(double thickness) override { m_thickness = thickness; }
  double thickness() const override { return m_thickness; }

  // ---- geometry (the transforms are the stack's)
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override;
  void circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) override;
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                   const QeGeVector3d& startVector, double sweep, std::int32_t arcType) override;
  void circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t arcType) override;
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t marker) override;
  void polygon(std::int32_t count, const QeGePoint3d* points) override;
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData*,
            const QeGiFaceData*, const QeGiVertexData*) override;
  void shell(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
             const std::int32_t* faceList, const QeGiEdgeData*, const QeGiFaceData*,
             const QeGiVertexData*) override;
  void text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction, double height,
            double width, double oblique, const QeString& message) override;
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override;
  void xline(const QeGePoint3d&, const QeGePoint3d&) override {}
  void ray(const QeGePoint3d&, const QeGePoint3d&) override {}
  void worldLine(const QeGePoint3d points[2]) override;
  void pline(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) override;
  void nurbs(const QeGeNurbCurve3d& curve) override;
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) override;
  bool draw(const QeGiDrawable* drawable) override;
  void pushClipBoundary(QeGiClipBoundary*) override {}
  void popClipBoundary() override {}
  // The two corners stand for the rest of the drawable's geometry.
  void setExtents(const QeGePoint3d* corners) override;
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override;
  void popModelTransform() override;

private:
  enum Flags : std::uint8_t { kStopped = 1, kMeasureFirst = 2, kMeasureNested = 4, kMeasuring = 8 };
  // The box primitives grow: the top level's, or the world extents.
  QeGeExtents3d& current() { return m_levels.empty() ? m_extents : m_levels.back(); }
  void addModelPoint(const QeGePoint3d& p) { current().addPoint(p); }
  // A box in model coordinates, widened by the thickness along the normal.
  void addBox(QeGeExtents3d box, const QeGeVector3d* normal);
  bool thick() const { return m_thickness > 1e-10 || m_thickness < -1e-10; }

  QeGeExtents3d m_extents;
  std::vector<QeGeExtents3d> m_levels;
  std::vector<const QeGiDrawable*> m_drawing;
  QeGiContext* m_context = nullptr;
  double m_thickness = 0.0;
  std::uint8_t m_flags = kMeasureFirst | kMeasureNested;
};
