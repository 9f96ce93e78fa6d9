// World draws of the database side and the fast extents calculator.

#include "database/entities/QeGiWorldDrawImpl.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
// Nested drawables deeper than this are a damaged drawing, not a design.
constexpr std::size_t kMaxNesting = 256;
}  // namespace

void QeGiTraitsRecorder::setColor(std::uint16_t index) {
  QeEntityColor color;
  color.setPaletteIndex(index);
  data.color = color;
  ++generation;
}

void QeGiTraitsRecorder::setSelectionMarker(std::int32_t marker) {
  data.selectionMarker = marker;
  if (owner) owner->selectionMarkerChanged(marker);
}

void QeGiTraitsRecorder::setMapper(const QeGiMapper* mapper) {
  data.hasMapper = mapper != nullptr;
  data.mapper = mapper ? *mapper : QeGiMapper();
  ++generation;
}

QeGiWorldDrawImpl::QeGiWorldDrawImpl() { m_traits.owner = this; }
QeGiWorldDrawImpl::~QeGiWorldDrawImpl() = default;

void QeGiWorldDrawImpl::worldLine(const QeGePoint3d points[2]) {
  // A world line ignores the model transform.
  const QeGeMatrix3d toModel = getWorldToModelTransform();
  const QeGePoint3d model[2] = {toModel * points[0], toModel * points[1]};
  polyline(2, model, nullptr, -1);
}

bool QeGiWorldDrawImpl::draw(const QeGiDrawable* drawable) {
  if (!drawable) return false;
  if (m_drawing.size() >= kMaxNesting ||
      std::find(m_drawing.begin(), m_drawing.end(), drawable) != m_drawing.end())
    return false;
  const QeGiTraitsData saved = m_traits.data;
  m_drawing.push_back(drawable);
  bool drawn = false;
  try {
    const std::uint32_t flags = drawable->setTraits(&m_traits);
    if (!(flags & QeGiDrawable::kDrawableIsInvisible)) {
      drawable->drawWorld(this);
      drawn = true;
    }
  } catch (...) {
    m_drawing.pop_back();
    m_traits.data = saved;
    ++m_traits.generation;
    throw;
  }
  m_drawing.pop_back();
  m_traits.data = saved;
  ++m_traits.generation;
  return drawn;
}

bool QeGiWorldDrawImpl::drawTopLevel(const QeGiDrawable* drawable) {
  if (!drawable) return false;
  const QeGiTraitsData saved = m_traits.data;
  m_drawing.push_back(drawable);
  try {
    drawable->setTraits(&m_traits);
    drawable->drawWorld(this);
  } catch (...) {
    m_drawing.pop_back();
    m_traits.data = saved;
    ++m_traits.generation;
    throw;
  }
  m_drawing.pop_back();
  m_traits.data = saved;
  ++m_traits.generation;
  return true;
}

// ---------------------------------------------------------------------------
// Geometry helpers

namespace qegi {

bool circleThrough(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, QeGePoint3d& center,
                   double& radius, QeGeVector3d& normal) {
  const QeGeVector3d ab = b - a;
  const QeGeVector3d ac = c - a;
  const QeGeVector3d n = ab.crossProduct(ac);
  const double n2 = n.dotProduct(n);
  if (n2 <= 1e-20 * std::max(1.0, ab.dotProduct(ab) * ac.dotProduct(ac))) return false;
  // Circumcentre of the triangle.
  const QeGeVector3d toCenter =
      (n.crossProduct(ab) * ac.dotProduct(ac) + ac.crossProduct(n) * ab.dotProduct(ab)) / (2.0 * n2);
  center = a + toCenter;
  radius = toCenter.length();
  normal = n / std::sqrt(n2);
  return true;
}

bool arcThrough(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, QeGePoint3d& center,
                double& radius, QeGeVector3d& normal, QeGeVector3d& startVector, double& sweep) {
  if (!circleThrough(a, b, c, center, radius, normal)) return false;
  startVector = a - center;
  const QeGeVector3d endVector = c - center;
  // The normal of a→b→c already turns the arc counter-clockwise.
  sweep = std::atan2(startVector.crossProduct(endVector).dotProduct(normal), startVector.dotProduct(endVector));
  if (sweep <= 0.0) sweep += kTwoPi;
  return true;
}

void textBox(const QeGiContext* context, const QeGiTextStyle& style, const QeString& message, std::int32_t length,
             const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
             QeGePoint3d corners[4]) {
  QeGePoint3d minPoint;
  QeGePoint3d maxPoint;
  const std::int32_t count = length < 0 ? message.length() : std::min<std::int32_t>(length, message.length());
  if (context) {
    context->textExtents(style, message.c_str(), count, 0, minPoint, maxPoint);
  } else {
    QeGiContextForDbDatabase plain;
    plain.textExtents(style, message.c_str(), count, 0, minPoint, maxPoint);
  }
  QeGeVector3d xAxis = direction;
  if (xAxis.length() < 1e-12) xAxis = QeGeVector3d(1.0, 0.0, 0.0);
  xAxis.normalize();
  QeGeVector3d zAxis = normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal.normal();
  QeGeVector3d yAxis = zAxis.crossProduct(xAxis);
  if (yAxis.length() < 1e-12) yAxis = zAxis.perpVector();
  yAxis.normalize();
  corners[0] = position + xAxis * minPoint.x + yAxis * minPoint.y;
  corners[1] = position + xAxis * maxPoint.x + yAxis * minPoint.y;
  corners[2] = position + xAxis * maxPoint.x + yAxis * maxPoint.y;
  corners[3] = position + xAxis * minPoint.x + yAxis * maxPoint.y;
}

}  // namespace qegi

// ---------------------------------------------------------------------------
// Fast extents

void QeGiFastExtCalc::addPoints(std::int32_t count, const QeGePoint3d* points) {
  if (!points) return;
  for (std::int32_t i = 0; i < count; ++i) addModelPoint(points[i]);
}

void QeGiFastExtCalc::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  QeGeVector3d n = normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal.normal();
  const QeGeVector3d u = n.perpVector().normal();
  circularArc(center, radius, n, u, kTwoPi, kQeGiArcSimple);
}

void QeGiFastExtCalc::circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) {
  QeGePoint3d center;
  double radius = 0.0;
  QeGeVector3d normal;
  if (!qegi::circleThrough(a, b, c, center, radius, normal)) {
    const QeGePoint3d points[3] = {a, b, c};
    addPoints(3, points);
    return;
  }
  circle(center, radius, normal);
}

void QeGiFastExtCalc::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                  const QeGeVector3d& startVector, double sweep, std::int32_t arcType) {
  QeGeVector3d n = normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal.normal();
  QeGeVector3d u = startVector - n * startVector.dotProduct(n);
  if (u.length() < 1e-12) u = n.perpVector();
  u.normalize();
  const QeGeVector3d v = n.crossProduct(u);
  // In world space the arc is c + r(U cos t + V sin t); each coordinate
  // peaks where its derivative vanishes.
  const QeGePoint3d c = toWorld(center);
  const QeGeVector3d U = toWorld(u) * radius;
  const QeGeVector3d V = toWorld(v) * radius;
  const double span = std::min(std::fabs(sweep), kTwoPi);
  const double sign = sweep < 0.0 ? -1.0 : 1.0;
  auto at = [&](double t) { return c + U * std::cos(sign * t) + V * std::sin(sign * t); };
  m_extents.addPoint(at(0.0));
  m_extents.addPoint(at(span));
  const double us[3] = {U.x, U.y, U.z};
  const double vs[3] = {V.x, V.y, V.z};
  for (int axis = 0; axis < 3; ++axis) {
    double t = std::atan2(sign * vs[axis], us[axis]);
    for (int k = 0; k < 2; ++k, t += kTwoPi / 2) {
      double s = std::fmod(t, kTwoPi);
      if (s < 0.0) s += kTwoPi;
      if (s <= span) m_extents.addPoint(at(s));
    }
  }
  if (arcType == kQeGiArcSector) m_extents.addPoint(c);
}

void QeGiFastExtCalc::circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                    std::int32_t arcType) {
  QeGePoint3d center;
  double radius = 0.0;
  QeGeVector3d normal;
  QeGeVector3d start;
  double sweep = 0.0;
  if (!qegi::arcThrough(a, b, c, center, radius, normal, start, sweep)) {
    const QeGePoint3d points[3] = {a, b, c};
    addPoints(3, points);
    return;
  }
  circularArc(center, radius, normal, start, sweep, arcType);
}

void QeGiFastExtCalc::polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) {
  addPoints(count, points);
}

void QeGiFastExtCalc::polygon(std::int32_t count, const QeGePoint3d* points) { addPoints(count, points); }

void QeGiFastExtCalc::mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                           const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) {
  if (rows > 0 && columns > 0) addPoints(rows * columns, vertices);
}

void QeGiFastExtCalc::shell(std::int32_t count, const QeGePoint3d* vertices, std::int32_t, const std::int32_t*,
                            const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) {
  addPoints(count, vertices);
}

void QeGiFastExtCalc::text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                           double height, double width, double, const QeString& message) {
  QeGiTextStyle style;
  style.textSize = height;
  style.widthFactor = width;
  textStyled(position, normal, direction, message, -1, false, style);
}

void QeGiFastExtCalc::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                 const QeGeVector3d& direction, const QeString& message, std::int32_t length,
                                 bool, const QeGiTextStyle& style) {
  QeGePoint3d corners[4];
  qegi::textBox(context(), style, message, length, position, normal, direction, corners);
  addPoints(4, corners);
}

void QeGiFastExtCalc::xline(const QeGePoint3d& a, const QeGePoint3d& b) {
  addModelPoint(a);
  addModelPoint(b);
}

void QeGiFastExtCalc::ray(const QeGePoint3d& a, const QeGePoint3d& b) {
  addModelPoint(a);
  addModelPoint(b);
}

void QeGiFastExtCalc::setExtents(const QeGePoint3d* corners) {
  if (!corners) return;
  const QeGePoint3d& lo = corners[0];
  const QeGePoint3d& hi = corners[1];
  // All eight corners: the box may sit under a rotation.
  for (int i = 0; i < 8; ++i)
    addModelPoint(QeGePoint3d(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
}
