/*
 * Grows axis-aligned boxes from the primitives a drawable draws into it. draw() runs a drawable's
 * setTraits and then its drawWorld; the geometry calls that follow add points or boxes to the
 * innermost pushed level, or straight to the world box when no transform is pushed. Popping a
 * transform carries its level's box into the world box. The current thickness is shared by these
 * calls and extrudes many of them, while a stop flag raised by setExtents makes the measuring
 * calls return early until the draw() that was running ends.
 */
#include "graphics/gi/QeGiFastExtCalc.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiPolyline.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Drawables nested deeper than this are a damaged drawing, not a design.
constexpr std::size_t kMaxNesting = 256;

// Measures text one cell per character when no context is given.
class CellContext : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
};

}  // namespace

QeGiFastExtCalc::QeGiFastExtCalc() = default;
QeGiFastExtCalc::~QeGiFastExtCalc() = default;

QeGiContext* QeGiFastExtCalc::context() const {
  static CellContext cells;
  return m_context ? m_context : &cells;
}

// The new level starts as an empty, invalid box, so a transform under which nothing is drawn adds
// nothing when it is popped.
void QeGiFastExtCalc::pushModelTransformMatrix(const QeGeMatrix3d& matrix) {
  QeGiTransformed<QeGiWorldDrawFaces>::pushModelTransformMatrix(matrix);
  m_levels.emplace_back();
}

// The level's box must be transformed before the base class pops, while the model-to-world
// transform still includes this level. It goes directly to the world extents and not to the level
// below, because that transform already covers the whole stack; adding it to the parent would
// apply the outer transforms twice. Since a box is carried over and not the geometry, a turn can
// widen the result: a circle of radius 1 has a 2 by 2 box, which turned by 45 degrees measures
// about 2.83 across.
void QeGiFastExtCalc::popModelTransform() {
  if (!m_levels.empty()) {
    QeGeExtents3d level = m_levels.back();
    m_levels.pop_back();
    if (level.isValidExtents()) m_extents.addExt(level.transformBy(getModelToWorldTransform()));
  }
  QeGiTransformed<QeGiWorldDrawFaces>::popModelTransform();
}

// Adds a box to the current level, together with its copy shifted by the thickness along the
// normal. The normal may have any length, as it is divided by its own: with normal (0, 0, 2) and
// thickness 5 a flat box at z 0 grows to z 0..5, and with thickness -5 to z -5..0. A null or
// near-zero normal means no extrusion.
void QeGiFastExtCalc::addBox(QeGeExtents3d box, const QeGeVector3d* normal) {
  if (regenAbort() || !box.isValidExtents()) return;
  if (normal && thick() && normal->length() > 1e-12) {
    const QeGeVector3d shift = *normal / normal->length() * m_thickness;
    // Both corners before either is added: adding moves the maximum.
    const QeGePoint3d lo = box.minPoint() + shift, hi = box.maxPoint() + shift;
    box.addPoint(lo).addPoint(hi);
  }
  current().addExt(box);
}

// Returns false for null, while stopped, for a drawable that is already being drawn further out,
// and at the nesting limit; otherwise the result tells whether drawWorld was called. The thickness
// in force on entry is inherited by the drawable and put back afterwards.
bool QeGiFastExtCalc::draw(const QeGiDrawable* drawable) {
  if (!drawable || regenAbort()) return false;
  if (m_drawing.size() >= kMaxNesting ||
      std::find(m_drawing.begin(), m_drawing.end(), drawable) != m_drawing.end())
    return false;
  const double savedThickness = m_thickness;
  // The outermost drawable looks at one flag bit and nested ones at the other; a set bit drops the
  // invisible flag the drawable returned. Both bits are set from construction.
  const std::uint8_t measureHidden = (m_flags & kMeasuring) ? kMeasureNested : kMeasureFirst;
  const std::uint8_t wasMeasuring = m_flags & kMeasuring;
  const std::size_t levels = m_levels.size();
  m_drawing.push_back(drawable);
  bool drawn = false;
  // Runs on every way out after the drawable is pushed, exceptions included. Leftover levels are
  // popped first, so that their boxes still reach the world extents. The stop flag was clear on
  // entry, so clearing it here lets the outer drawable go on, and the measuring bit returns to
  // what it was for the outer call.
  struct Restore {
    QeGiFastExtCalc& calc;
    double thickness;
    std::uint8_t measuring;
    std::size_t levels;
    ~Restore() {
      // Transforms a drawable left pushed still count what was drawn under them.
      while (calc.m_levels.size() > levels) calc.popModelTransform();
      calc.m_drawing.pop_back();
      calc.m_thickness = thickness;
      // A drawable that gave its extents stops only itself.
      calc.m_flags = static_cast<std::uint8_t>((calc.m_flags & ~(kStopped | kMeasuring)) | measuring);
    }
  } restore{*this, savedThickness, wasMeasuring, levels};
  std::uint32_t flags = drawable->setTraits(this);
  if (m_flags & measureHidden) flags &= ~std::uint32_t(QeGiDrawable::kDrawableIsInvisible);
  m_flags |= kMeasuring;
  if (!(flags & QeGiDrawable::kDrawableIsInvisible)) {
    drawable->drawWorld(this);
    drawn = true;
  }
  return drawn;
}

void QeGiFastExtCalc::setExtents(const QeGePoint3d* corners) {
  if (!corners || regenAbort()) return;
  QeGeExtents3d box;
  box.addPoint(corners[0]).addPoint(corners[1]);
  const double thickness = m_thickness;
  m_thickness = 0.0;
  addBox(box, nullptr);
  m_thickness = thickness;
  // Raised only after the box is added, because addBox ignores everything once the flag is set.
  m_flags |= kStopped;
}

// Thickness counts only when a normal is given, since without one there is no direction to extrude
// in. The box of all points, shifted once, covers the same extents as shifting each point.
void QeGiFastExtCalc::polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                               std::int32_t) {
  if (count <= 0 || !points || regenAbort()) return;
  if (normal && thick()) {
    QeGeExtents3d box;
    for (std::int32_t i = 0; i < count; ++i) box.addPoint(points[i]);
    addBox(box, normal);
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) addModelPoint(points[i]);
}

void QeGiFastExtCalc::polygon(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points || regenAbort()) return;
  for (std::int32_t i = 0; i < count; ++i) addModelPoint(points[i]);
}

void QeGiFastExtCalc::mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData*,
                           const QeGiFaceData*, const QeGiVertexData*) {
  if (rows <= 0 || columns <= 0 || !vertices || regenAbort()) return;
  // The product is taken in 64 bits, as rows times columns may exceed 32.
  const std::int64_t total = static_cast<std::int64_t>(rows) * columns;
  for (std::int64_t i = 0; i < total; ++i) addModelPoint(vertices[i]);
}

// The face list is a run of entries, each a vertex count followed by that many indices; the sign
// of the count is ignored. With {3, 0, 1, 2, -3, 4, 5, 6} the walk reads vertices 0 to 2, steps to
// position 4 and reads 4 to 6. Vertices that no face uses are not measured. An entry that claims
// more indices than are left ends the walk.
void QeGiFastExtCalc::shell(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                            const std::int32_t* faceList, const QeGiEdgeData*, const QeGiFaceData*,
                            const QeGiVertexData*) {
  if (count <= 0 || !vertices || !faceList || regenAbort()) return;
  std::int32_t at = 0;
  while (at < faceListSize) {
    // Widened before abs, because the lowest 32-bit value has no positive counterpart in 32 bits.
    const std::int64_t n = std::abs(static_cast<std::int64_t>(faceList[at]));
    // An empty entry holds no loop: the walk goes on after it.
    if (n > faceListSize - at - 1) break;
    for (std::int32_t k = 1; k <= n; ++k) {
      // An index outside the vertex list measures nothing.
      const std::int32_t index = faceList[at + k];
      if (index >= 0 && index < count) addModelPoint(vertices[index]);
    }
    at += static_cast<std::int32_t>(n) + 1;
  }
}

// Measured as a full-turn arc; the start direction is arbitrary, as a full sweep reaches every
// peak from any start.
void QeGiFastExtCalc::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  if (regenAbort()) return;
  const QeGeVector3d n = normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal.normal();
  circularArc(center, radius, n, n.perpVector(), kTwoPi, kQeGiArcSimple);
}

void QeGiFastExtCalc::circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) {
  if (regenAbort()) return;
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(a, b, c, status);
  // When no circle can be set through the three points, the points themselves are measured.
  if (status != 0) {
    addModelPoint(a);
    addModelPoint(b);
    addModelPoint(c);
    return;
  }
  circle(arc.center(), arc.radius(), arc.normal());
}

// Adds the arc's two ends and those axis peaks that lie within the sweep. For radius 2 about the
// origin, from +x through half a turn, the ends are (2, 0) and (-2, 0); the y peak at a quarter
// turn adds (0, 2), while the one at three quarters is beyond the sweep and is left out.
void QeGiFastExtCalc::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                  const QeGeVector3d& startVector, double sweep, std::int32_t arcType) {
  if (regenAbort()) return;
  QeGeVector3d n = normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal.normal();
  // Only the part of the start vector square to the normal counts, so its length and any tilt have
  // no effect; if nothing is left, a perpendicular is chosen.
  QeGeVector3d u = startVector - n * startVector.dotProduct(n);
  if (u.length() < 1e-12) u = n.perpVector();
  u.normalize();
  const QeGeVector3d v = n.crossProduct(u);
  // The arc is c + U cos t + V sin t; each coordinate peaks where its
  // derivative vanishes.
  const double span = std::min(std::fabs(sweep), kTwoPi);
  // The angle runs from 0 to the span in either case, and the sign turns it clockwise for a
  // negative sweep. It has to enter atan2 below as well, or the peaks would be those of the
  // opposite arc.
  const double sign = sweep < 0.0 ? -1.0 : 1.0;
  const bool extruded = thick();
  // The second pass measures the same arc moved along the normal by the thickness.
  for (int layer = 0; layer < (extruded ? 2 : 1); ++layer) {
    const QeGePoint3d base = layer ? center + n * m_thickness : center;
    const QeGePoint3d c = base;
    const QeGeVector3d U = u * radius;
    const QeGeVector3d V = v * radius;
    auto at = [&](double t) { return c + U * std::cos(sign * t) + V * std::sin(sign * t); };
    QeGeExtents3d& box = current();
    box.addPoint(at(0.0));
    box.addPoint(at(span));
    const double us[3] = {U.x, U.y, U.z};
    const double vs[3] = {V.x, V.y, V.z};
    for (int axis = 0; axis < 3; ++axis) {
      double t = std::atan2(sign * vs[axis], us[axis]);
      // Each coordinate has two extremes half a turn apart; both are brought into 0..2 pi so they
      // can be compared with the span.
      for (int k = 0; k < 2; ++k, t += kTwoPi / 2) {
        double s = std::fmod(t, kTwoPi);
        if (s < 0.0) s += kTwoPi;
        if (s <= span) box.addPoint(at(s));
      }
    }
    if (arcType == kQeGiArcSector) box.addPoint(c);
  }
}

void QeGiFastExtCalc::circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                    std::int32_t arcType) {
  if (regenAbort()) return;
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(a, b, c, status);
  if (status != 0) {
    addModelPoint(a);
    addModelPoint(b);
    addModelPoint(c);
    return;
  }
  // The sweep is the difference of the arc's angles, counted from its own start point, which
  // serves as the start vector.
  circularArc(arc.center(), arc.radius(), arc.normal(), arc.startPoint() - arc.center(), arc.endAng() - arc.startAng(),
              arcType);
}

void QeGiFastExtCalc::ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d*, std::int32_t arcType) {
  if (regenAbort()) return;
  QeGeExtents3d box;
  arc.getGeomExtents(box);
  if (arcType == kQeGiArcSector) box.addPoint(arc.center());
  if (thick()) {
    const QeGeVector3d shift = arc.normal() * m_thickness;
    const QeGePoint3d lo = box.minPoint() + shift, hi = box.maxPoint() + shift;
    box.addPoint(lo).addPoint(hi);
  }
  if (box.isValidExtents()) current().addExt(box);
}

// The box is that of points sampled over the whole parameter range, not of the control points,
// which may lie well off the curve.
void QeGiFastExtCalc::nurbs(const QeGeNurbCurve3d& curve) {
  if (regenAbort() || curve.numControlPoints() <= 0) return;
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  curve.getSamplePoints(curve.startParam(), curve.endParam(), 0.0, points, params);
  for (const QeGePoint3d& p : points) addModelPoint(p);
}

// Measures segments from up to, but not including, endIndex; 0 or too large a value stops at the
// last one. A closed polyline has as many segments as vertices: with 4, segment 3 runs from vertex
// 3 back to vertex 0, hence the modulo on indices. An open one has one fewer, so a single vertex
// measures nothing.
void QeGiFastExtCalc::pline(const QeGiPolyline& pl, std::uint32_t from, std::uint32_t endIndex) {
  if (regenAbort()) return;
  const std::uint32_t vertices = pl.numVerts();
  if (vertices == 0) return;
  const std::uint32_t last = pl.isClosed() ? vertices : vertices - 1;
  const std::uint32_t end = endIndex == 0 ? last : std::min(endIndex, last);
  QeGeVector3d n = pl.normal();
  if (n.length() <= 1e-12) n = QeGeVector3d(0, 0, 1);
  const QeGeMatrix3d plane = QeGeMatrix3d::planeToWorld(n);
  const double z = pl.elevation();
  const double thickness = m_thickness;
  // The polyline's own thickness replaces the trait while its segments are measured, since addBox
  // and circularArc read it from the member. It is put back at the end.
  m_thickness = pl.thickness();
  auto place = [&](std::uint32_t i) {
    QeGePoint2d p;
    pl.getPointAt(i % vertices, p);
    return plane * QeGePoint3d(p.x, p.y, z);
  };
  // A wide segment reaches half its width to either side of its path.
  const double constant = std::fabs(pl.constantWidth());
  // A constant width overrides the widths held per segment. Signs are dropped, so a width of -4
  // reaches 2 to each side.
  auto halfWidths = [&](std::uint32_t i, double& atStart, double& atEnd) {
    atStart = atEnd = constant > 1e-10 ? constant / 2 : 0.0;
    if (constant > 1e-10 || !pl.hasWidth()) return;
    pl.getWidthsAt(i, atStart, atEnd);
    atStart = std::fabs(atStart) / 2;
    atEnd = std::fabs(atEnd) / 2;
  };
  auto placed = [&](const QeGePoint2d& p) { return plane * QeGePoint3d(p.x, p.y, z); };
  for (std::uint32_t i = from; i < end; ++i) {
    const QeGiPolyline::SegType type = pl.segType(i);
    double a = 0.0, b = 0.0;
    halfWidths(i, a, b);
    QeGePoint2d p, q;
    pl.getPointAt(i % vertices, p);
    pl.getPointAt((i + 1) % vertices, q);
    if (type == QeGiPolyline::kLine || type == QeGiPolyline::kCoincident) {
      QeGeExtents3d box;
      box.addPoint(place(i)).addPoint(place(i + 1));
      const QeGeVector2d along = q - p;
      const double length = along.length();
      // A zero-length segment has no direction to take the perpendicular from, so only its points
      // count. For (0, 0) to (10, 0) with half widths 1 and 2, the corners added are (0, 1), (0,
      // -1), (10, 2) and (10, -2).
      if ((a > 0.0 || b > 0.0) && length > 1e-12) {
        const QeGeVector2d across(-along.y / length, along.x / length);
        box.addPoint(placed(p + across * a)).addPoint(placed(p - across * a));
        box.addPoint(placed(q + across * b)).addPoint(placed(q - across * b));
      }
      addBox(box, &n);
    } else if (type == QeGiPolyline::kArc) {
      const QeGiBulgeArc bulge = qegiBulgeArc(p, q, pl.getBulgeAt(i), z);
      const QeGeVector3d start = QeGePoint3d(p.x, p.y, z) - bulge.center;
      // A tapered arc is measured at its wider end's half width all along, so its box may be
      // larger than the outline.
      const double half = std::max(a, b);
      circularArc(plane * bulge.center, bulge.radius + half, plane * bulge.axis, plane * start, bulge.sweep,
                  kQeGiArcSimple);
      if (half > 0.0) {
        // The inner edge's ends may lie outside the outer arc's box.
        const QeGePoint2d centre(bulge.center.x, bulge.center.y);
        QeGeExtents3d box;
        for (const auto& [end2d, w] : {std::pair{p, a}, std::pair{q, b}}) {
          const QeGeVector2d radial = end2d - centre;
          const double r = radial.length();
          // Moves the end toward the centre by its half width, but never past it: at radius 5,
          // half width 2 lands 3 from the centre, and half width 8 lands on the centre.
          if (r > 1e-12) box.addPoint(placed(end2d - radial * (std::min(w, r) / r)));
        }
        if (box.isValidExtents()) addBox(box, &n);
      }
    }
  }
  m_thickness = thickness;
}

void QeGiFastExtCalc::text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                           double height, double width, double oblique, const QeString& message) {
  // Plain text is measured in the style it is drawn with.
  QeGiTextStyle style;
  context()->getDefaultTextStyle(style);
  style.textSize = height;
  style.widthFactor = width;
  style.obliquingAngle = oblique;
  textStyled(position, normal, direction, message, -1, true, style);
}

// Measures the text in its own coordinates first, flips and thickens that box, and only then
// places it by position, direction and normal. A negative length takes the whole message, and a
// longer one than the message is cut to it.
void QeGiFastExtCalc::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                 const QeGeVector3d& direction, const QeString& message, std::int32_t length,
                                 bool raw, const QeGiTextStyle& style) {
  if (regenAbort()) return;
  QeGePoint3d lo, hi;
  const std::int32_t count = length < 0 ? message.length() : std::min<std::int32_t>(length, message.length());
  context()->textExtents(style, message.c_str(), count, raw ? 4u : 0u, lo, hi);
  // The box is flipped over its lower x edge, so 0..10 becomes -10..0; upside-down text does the
  // same in y.
  if (style.styleFlags & QeGiTextStyle::kBackward) {
    const double w = hi.x - lo.x;
    hi.x = lo.x;
    lo.x -= w;
  }
  if (style.styleFlags & QeGiTextStyle::kUpsideDown) {
    const double h = hi.y - lo.y;
    hi.y = lo.y;
    lo.y -= h;
  }
  QeGeExtents3d box(lo, hi);
  if ((hi - lo).length() <= 1e-10) {
    // A text of no size at the origin adds nothing.
    if (lo.asVector().length() > 1e-10) addModelPoint(lo);
    return;
  }
  if (thick()) box.addPoint(QeGePoint3d(lo.x, lo.y, lo.z + m_thickness)).addPoint(QeGePoint3d(hi.x, hi.y, hi.z + m_thickness));
  QeGeVector3d x = direction.length() < 1e-12 ? QeGeVector3d(1.0, 0.0, 0.0) : direction.normal();
  const QeGeVector3d z = normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal.normal();
  QeGeVector3d y = z.crossProduct(x);
  if (y.length() < 1e-12) y = z.perpVector();
  y.normalize();
  QeGeMatrix3d place;
  place.setCoordSystem(position, x, y, z);
  const QeGePoint3d& a = box.minPoint();
  const QeGePoint3d& b = box.maxPoint();
  // All eight corners are placed, as a turned box is not bounded by its two extreme corners alone.
  // The bits of i choose the side on each axis: 5 takes the maximum x, the minimum y and the
  // maximum z.
  for (int i = 0; i < 8; ++i)
    addModelPoint(place * QeGePoint3d(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z));
}

// These points are already in world coordinates, so they bypass the current level; otherwise
// popping it would transform them.
void QeGiFastExtCalc::worldLine(const QeGePoint3d points[2]) {
  if (regenAbort()) return;
  m_extents.addPoint(points[0]);
  m_extents.addPoint(points[1]);
}
