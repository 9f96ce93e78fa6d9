// World draws of the database side.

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
