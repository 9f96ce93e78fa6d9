/*
 * Implements a view that maps world points to device pixels and tracks what must be redrawn, with
 * the vectorizing device that owns such views and a helper that briefly takes layouts out of a
 * view. Camera, viewport and axis setters drop cached matrices, rebuild the culling volume and
 * mark the view invalid; the matrices are then rebuilt on the next request. Invalidation runs from
 * drawable to view to device: extents become a pixel rectangle, clipped to the view, which joins
 * the device's list of invalid rectangles. Drawable entries count their references in models and
 * container nodes, so each way of removing an entry has to undo what adding and drawing it set up.
 */
#include "graphics/gs/QeGsViewImpl.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "geometry/QeGeContext.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/metafile/QeGiGeometryMetafile.h"
#include "graphics/gs/QeGiIndirectEntityAccessor.h"
#include "graphics/gs/QeGiVisualStyleDataContainer.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsLineweights.h"
#include "graphics/gs/QeGsNode.h"
#include "graphics/gs/QeGsProperties.h"
#include "kernel/QeError.h"

namespace {

// So small a tolerance asks for practically exact equality. The camera and the device rectangle
// are compared with it, so that even a change below the default point tolerance counts as a
// change.
constexpr double kExact = 1e-100;

// A NaN on either side makes this false, because a comparison with NaN fails. Callers that return
// early on "no difference" therefore keep their old value when they are handed a NaN.
bool differs(double a, double b, double tol) { return std::fabs(a - b) > tol; }
bool differs(double a, double b) { return differs(a, b, QeGeContext::gTol.equalPoint()); }

// The rotation matrices of the device axes.
QeGeMatrix3d rotationMatrix(int degrees) {
  // Angles other than 90, 180 and 270 leave the matrix as constructed. With 90 the point (1, 0)
  // goes to (0, 1); with 270 it goes to (0, -1). The angles passed in come from rotation(), which
  // yields just 0, 90, 180 or 270.
  QeGeMatrix3d m;
  switch (degrees) {
    case 90:
      m(0, 0) = 0, m(0, 1) = -1, m(1, 0) = 1, m(1, 1) = 0;
      break;
    case 180:
      m(0, 0) = -1, m(1, 1) = -1;
      break;
    case 270:
      m(0, 0) = 0, m(0, 1) = 1, m(1, 0) = -1, m(1, 1) = 0;
      break;
    default:
      break;
  }
  return m;
}

// Keeps a divisor from being zero while holding its sign: 0 becomes 1e-15 and -1e-20 becomes
// -1e-15. forcedField relies on this before the field sizes are divided by.
double awayFromZero(double v) {
  if (v >= 0.0 && v <= 1e-15) return 1e-15;
  if (v < 0.0 && v > -1e-15) return -1e-15;
  return v;
}

// Rounds half away from zero and saturates: 2.5 gives 3, -2.5 gives -3, and 1e12 gives the largest
// 32-bit value. The range has to be tested before the cast, since casting an out-of-range double
// to an integer is undefined.
std::int32_t toInt32(double v) {
  const double r = v < 0.0 ? v - 0.5 : v + 0.5;
  // The negated test also catches NaN, which fails every ordered comparison; NaN then yields 0 and
  // large values the maximum.
  if (!(r < 2147483647.0)) return r != r ? 0 : std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// Even-odd test of one closed contour.
bool pointInContour(const QeGePoint2d& p, const QeGePoint2d* points, int count) {
  // Counts how many edges a ray running from the point towards larger x crosses; an odd number
  // means inside. Starting j at the last point closes the contour, so the first point need not be
  // repeated. An empty contour holds nothing.
  bool inside = false;
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const QeGePoint2d& a = points[i];
    const QeGePoint2d& b = points[j];
    // An edge counts only if its ends lie on different sides of the point's y, with an end at
    // exactly that y taken as below. A vertex shared by two edges is thus not counted twice by
    // mistake, and a horizontal edge is skipped before the division by b.y - a.y could be by zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

}  // namespace

QeGsViewImpl::QeGsViewImpl() = default;

namespace {

// The container an entry counted in lets the view's reference go.
void qegsReleaseContainerOf(QeGsViewDrawableEntry& entry, std::int32_t viewIndex) {
  // The flag pairs this with rootNodeOf, which sets it when it adds the reference. It is cleared
  // before anything else, so a second call for the same entry releases nothing, even if the node
  // has gone or the release throws.
  if (!entry.countsInContainer) return;
  entry.countsInContainer = false;
  auto* base = dynamic_cast<QeGsBaseModel*>(entry.model);
  QeGsContainerNode* container = base ? QeGsContainerNode::cast(base->findNode(entry.persistentId)) : nullptr;
  if (!container) return;
  try {
    // The index is held at 0 or above exactly as in rootNodeOf; both have to use the same rule, or
    // a view with a negative index would release another count than the one it added.
    container->releaseViewReference(std::max(viewIndex, 0));
  } catch (const QeError&) {
    // A container made again since counts nothing for this view.
  }
}

}  // namespace

QeGsViewImpl::~QeGsViewImpl() {
  // The local shared pointer keeps the list alive while the reactors are called. The loop walks a
  // snapshot, since a reactor that removes itself would otherwise invalidate the iterators, and
  // looks each one up again in the live list before calling it.
  if (m_reactors) {
    // A reactor may remove itself or another while it hears: each is told
    // only while it is still listed.
    const std::shared_ptr<std::vector<QeGsViewReactor*>> live = m_reactors;
    const std::vector<QeGsViewReactor*> snapshot = *live;
    for (QeGsViewReactor* reactor : snapshot)
      if (std::find(live->begin(), live->end(), reactor) != live->end()) reactor->viewToBeDestroyed(this);
  }
  // An index the caller asked for was not taken from the device in init, so it is not given back.
  // Returning it could hand the same index to two views.
  if (m_device && !(m_info.flags & QeGsViewInfo::kUseRequestedIndex)) m_device->returnViewIndex(m_viewIndex);
  // Going away: nothing to redraw, but the models forget the view.
  dropEntries();
}

void QeGsViewImpl::dropEntries() {
  m_modelCount = 0;
  // The latest first, as erase takes them.
  while (!m_drawables.empty()) {
    // Each entry is detached on its own, mirroring insertEntry, which attaches the view once for
    // every entry: a model shown through three entries is attached three times and detached three
    // times.
    QeGsViewDrawableEntry& entry = m_drawables.back();
    if (auto* base = dynamic_cast<QeGsBaseModel*>(entry.model)) base->detachView(this);
    qegsReleaseContainerOf(entry, m_viewIndex);
    m_drawables.pop_back();
  }
}

// A requested index is used as it stands; otherwise the device hands one out, or 0 serves when
// there is no device. The info is stored afterwards, and its flags later tell the destructor where
// the index came from.
void QeGsViewImpl::init(QeGsBaseVectorizeDevice* device, const QeGsViewInfo* info) {
  m_device = device;
  if (info && (info->flags & QeGsViewInfo::kUseRequestedIndex))
    m_viewIndex = info->requestedIndex;
  else
    m_viewIndex = device ? device->takeViewIndex() : 0;
  if (info) m_info = *info;
}

void QeGsViewImpl::getViewInfo(QeGsViewInfo& info) const {
  info = m_info;
  // The index in use replaces the requested one, so the caller reads the real index even when the
  // device chose it.
  info.requestedIndex = m_viewIndex;
}

// ---------------------------------------------------------------------------
// Camera.

void QeGsViewImpl::setView(const QeGePoint3d& position, const QeGePoint3d& target, const QeGeVector3d& upVector,
                           double fieldWidth, double fieldHeight, Projection projection) {
  // Checks and derives everything before a member changes, so a call that throws leaves the old
  // camera in place. The eye vector points from the target towards the camera, which makes eye z
  // grow towards the viewer.
  QeGeVector3d eye = position - target;
  const double distance = eye.length();
  // Writing the test as a negation refuses NaN as well as a position that coincides with the
  // target; either would make the division below meaningless.
  if (!(distance > 1e-300) || !std::isfinite(distance)) throw QeError(eQeInvalidInput);
  eye /= distance;
  // An up vector along the view direction gives no frame at all.
  QeGeVector3d up = upVector - eye * upVector.dotProduct(eye);
  const double upLength = up.length();
  if (!(upLength > QeGeContext::gTol.equalVector() * std::max(1.0, upVector.length()))) throw QeError(eQeInvalidInput);
  up /= upLength;
  const bool perspective = projection == kPerspective;
  const QeGeTolerance exact(kExact, kExact);
  // Compares with the stored, already squared-up vector, so passing a slanted up vector that gives
  // the same frame is no change and causes no redraw.
  if (position.isEqualTo(m_position, exact) && target.isEqualTo(m_target, exact) && up.isEqualTo(m_up, exact) &&
      !differs(fieldWidth, m_fieldWidth, kExact) && !differs(fieldHeight, m_fieldHeight, kExact) &&
      perspective == isPerspective())
    return;
  m_position = position;
  m_target = target;
  m_up = up;
  m_eye = eye;
  m_focalDistance = distance;
  // Up cross eye gives the x axis of a right-handed frame: for up (0, 1, 0) and eye (0, 0, 1) it
  // is (1, 0, 0).
  m_xVector = up.crossProduct(eye).normal();
  m_fieldWidth = fieldWidth;
  m_fieldHeight = fieldHeight;
  if (perspective)
    m_flags |= kPerspectiveFlag;
  else
    m_flags &= ~kPerspectiveFlag;
  cameraChanged(kEyeToWorldValid | kWorldToEyeValid | kWorldToDeviceValid);
}

// Flags are dropped first, then the culling volume is rebuilt, and the device hears of the change
// last, when the view already describes its new camera.
void QeGsViewImpl::cameraChanged(std::uint32_t clearFlags) {
  m_matrixFlags &= ~clearFlags;
  recomputeParameters();
  invalidate();
}

void QeGsViewImpl::setLensLength(double length) {
  if (!differs(length, m_lensLength)) return;
  m_lensLength = length;
  m_matrixFlags &= ~kWorldToDeviceValid;
  invalidate();
}

// Scales the lens length by the diagonal of the field as fitted to the viewport, over 42. A field
// of 30 by 40 has a diagonal of 50, so a lens length of 42 gives a focal length of 50. Since the
// field depends on the viewport, so does the focal length.
double QeGsViewImpl::focalLength() const {
  const double w = fieldWidth(), h = fieldHeight();
  return std::sqrt(w * w + h * h) * m_lensLength / 42.0;
}

void QeGsViewImpl::setClipFlag(std::uint32_t bit, bool on) {
  if (((m_flags & bit) != 0) == on) return;
  m_flags = on ? (m_flags | bit) : (m_flags & ~bit);
  invalidate();
}

// Shared by setters whose value asks for nothing but a redraw. Differences within the default
// point tolerance are dropped, and the old value stays.
void QeGsViewImpl::changeValue(double& member, double value) {
  if (!differs(value, member)) return;
  member = value;
  invalidate();
}

void QeGsViewImpl::setEnableFrontClip(bool on) { setClipFlag(kFrontClip, on); }
void QeGsViewImpl::setFrontClip(double distance) { changeValue(m_frontClip, distance); }
void QeGsViewImpl::setEnableBackClip(bool on) { setClipFlag(kBackClip, on); }
void QeGsViewImpl::setBackClip(double distance) { changeValue(m_backClip, distance); }

// ---------------------------------------------------------------------------
// Viewport.

void QeGsViewImpl::setViewport(const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight) {
  // Compared with the default tolerance, unlike the device rectangle in setViewportPoints. The
  // viewport enters the aspect, and through it the field that is shown, so the culling volume has
  // to follow as well as the matrix.
  if (lowerLeft.isEqualTo(m_lowerLeft) && upperRight.isEqualTo(m_upperRight)) return;
  m_matrixFlags &= ~kWorldToDeviceValid;
  m_lowerLeft = lowerLeft;
  m_upperRight = upperRight;
  recomputeParameters();
  invalidate();
}

void QeGsViewImpl::getViewport(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const {
  lowerLeft = m_lowerLeft;
  upperRight = m_upperRight;
}

void QeGsViewImpl::setViewportScreen(const std::int32_t rect[4]) {
  setViewport(QeGePoint2d(rect[0], rect[1]), QeGePoint2d(rect[2], rect[3]));
}

void QeGsViewImpl::getViewportScreen(std::int32_t rect[4]) const {
  rect[0] = toInt32(m_lowerLeft.x);
  rect[1] = toInt32(m_lowerLeft.y);
  rect[2] = toInt32(m_upperRight.x);
  rect[3] = toInt32(m_upperRight.y);
}

void QeGsViewImpl::setViewportPoints(const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight) {
  const QeGeTolerance exact(kExact, kExact);
  if (lowerLeft.isEqualTo(m_deviceLowerLeft, exact) && upperRight.isEqualTo(m_deviceUpperRight, exact)) return;
  m_matrixFlags &= ~kWorldToDeviceValid;
  m_deviceLowerLeft = lowerLeft;
  m_deviceUpperRight = upperRight;
  recomputeParameters();
  invalidate();
}

void QeGsViewImpl::getViewportPoints(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const {
  lowerLeft = m_deviceLowerLeft;
  upperRight = m_deviceUpperRight;
}

void QeGsViewImpl::setDeviceAxes(bool xReversed, bool yReversed) {
  // Reversing one axis turns the picture by 90 or 270 degrees in rotation(), which swaps the roles
  // of field width and height. That is why the culling volume is rebuilt here too.
  if (xReversed == m_xReversed && yReversed == m_yReversed) return;
  m_xReversed = xReversed;
  m_yReversed = yReversed;
  m_matrixFlags &= ~kWorldToDeviceValid;
  recomputeParameters();
  invalidate();
}

void QeGsViewImpl::setViewportClipRegion(int contourCount, const std::int32_t* counts, const QeGePoint2d* points) {
  // The contours lie one after another in a single point array: counts 4 and 3 mean points 0 to 3
  // and 4 to 6. The array must hold the sum of the counts; a negative count adds nothing to that
  // sum. The data is copied, so the caller's arrays may go afterwards.
  std::vector<std::int32_t> newCounts(counts, counts + std::max(contourCount, 0));
  std::size_t total = 0;
  for (std::int32_t c : newCounts) total += static_cast<std::size_t>(std::max(c, 0));
  std::vector<QeGePoint2d> newPoints(points, points + total);
  const auto samePoint = [](const QeGePoint2d& a, const QeGePoint2d& b) { return a.x == b.x && a.y == b.y; };
  if (newCounts == m_clipCounts && newPoints.size() == m_clipPoints.size() &&
      std::equal(newPoints.begin(), newPoints.end(), m_clipPoints.begin(), samePoint))
    return;
  m_clipCounts.swap(newCounts);
  m_clipPoints.swap(newPoints);
  invalidate();
}

void QeGsViewImpl::viewportClipRegion(std::vector<std::int32_t>& counts, std::vector<QeGePoint2d>& points) const {
  counts = m_clipCounts;
  points = m_clipPoints;
}

void QeGsViewImpl::setViewportClipRegion2(int contourCount, const std::int32_t* counts, const QeGsDcPoint* points) {
  std::size_t total = 0;
  for (int i = 0; i < contourCount; ++i) total += static_cast<std::size_t>(std::max(counts[i], 0));
  // The integer points are widened and passed on, so that comparison and invalidation happen in
  // one place. viewportClipRegion2 goes the other way and rounds, so fractional points set as
  // doubles come back as whole numbers there.
  std::vector<QeGePoint2d> asDoubles(total);
  for (std::size_t i = 0; i < total; ++i) asDoubles[i].set(points[i].x, points[i].y);
  setViewportClipRegion(contourCount, counts, asDoubles.data());
}

void QeGsViewImpl::viewportClipRegion2(std::vector<std::int32_t>& counts, std::vector<QeGsDcPoint>& points) const {
  counts = m_clipCounts;
  points.resize(m_clipPoints.size());
  for (std::size_t i = 0; i < m_clipPoints.size(); ++i)
    points[i] = QeGsDcPoint{toInt32(m_clipPoints[i].x), toInt32(m_clipPoints[i].y)};
}

void QeGsViewImpl::setViewportBorderProperties(std::uint32_t color, std::int32_t width) {
  m_borderColor = color;
  m_borderWidth = width;
}

void QeGsViewImpl::getViewportBorderProperties(std::uint32_t& color, std::int32_t& width) const {
  color = m_borderColor;
  width = m_borderWidth;
}

void QeGsViewImpl::setViewportBorderVisibility(bool visible) {
  m_flags = visible ? (m_flags | kBorderVisible) : (m_flags & ~kBorderVisible);
}

// Derives the turn from the signs of the viewport's sides combined with the reversed axes. Both
// positive gives 0, only y negative 270, only x negative 90, and both negative 180. Reversing an
// axis and also swapping the viewport's corners on it cancel out.
int QeGsViewImpl::rotation() const {
  int sx = m_upperRight.x > m_lowerLeft.x ? 1 : -1;
  int sy = m_upperRight.y > m_lowerLeft.y ? 1 : -1;
  if (m_xReversed) sx = -sx;
  if (m_yReversed) sy = -sy;
  if (sx > 0 && sy > 0) return 0;
  if (sx > 0) return 270;
  if (sy > 0) return 90;
  return 180;
}

// Width over height of the view on the device: the device rectangle's size times the viewport's
// share of it. On a device of 800 by 600 a viewport of 0.5 by 1 gives 400 / 600, about 0.67. Sides
// of half a unit or less count as 0.5, so a collapsed viewport neither divides by zero nor yields
// a zero aspect.
double QeGsViewImpl::viewportAspect() const {
  double a = (m_deviceUpperRight.y - m_deviceLowerLeft.y) * (m_upperRight.y - m_lowerLeft.y);
  if (std::fabs(a) <= 0.5) a = 0.5;
  const double b = (m_deviceUpperRight.x - m_deviceLowerLeft.x) * (m_upperRight.x - m_lowerLeft.x);
  return std::fabs(b) > 0.5 ? std::fabs(b / a) : std::fabs(0.5 / a);
}

// Widens the field to the viewport's shape, so that the requested field fits in whole without
// distortion. At an aspect of 2 a field of 10 by 10 becomes 20 wide, while effectiveFieldHeight
// keeps 10. On a quarter turn the stored width and height trade places first.
double QeGsViewImpl::effectiveFieldWidth() const {
  const double k = viewportAspect();
  const int r = rotation();
  return r == 0 || r == 180 ? std::max(m_fieldWidth, k * m_fieldHeight) : std::max(m_fieldHeight, k * m_fieldWidth);
}

double QeGsViewImpl::effectiveFieldHeight() const {
  const double k = viewportAspect();
  const int r = rotation();
  return r == 0 || r == 180 ? std::max(m_fieldHeight, m_fieldWidth / k) : std::max(m_fieldWidth, m_fieldHeight / k);
}

// Gives the fitted width along the camera's own x axis. On a quarter turn that axis runs up the
// device, so the value comes from the effective height. For a stored field of 10 by 5, an aspect
// of 2 and a turn of 90 degrees, the width is 10 and the height 20.
double QeGsViewImpl::fieldWidth() const {
  const int r = rotation();
  return r == 0 || r == 180 ? effectiveFieldWidth() : effectiveFieldHeight();
}

double QeGsViewImpl::fieldHeight() const {
  const int r = rotation();
  return r == 0 || r == 180 ? effectiveFieldHeight() : effectiveFieldWidth();
}

void QeGsViewImpl::screenRectangle(QeGePoint2d& first, QeGePoint2d& second) const {
  const QeGeMatrix3d m = screenMatrix();
  double x0 = m(0, 0) * m_lowerLeft.x + m(0, 3), x1 = m(0, 0) * m_upperRight.x + m(0, 3);
  double y0 = m(1, 1) * m_lowerLeft.y + m(1, 3), y1 = m(1, 1) * m_upperRight.y + m(1, 3);
  // Orders the pair so that the first corner has the smaller x on a normal axis and the larger on
  // a reversed one; y follows the same rule. Callers that need a plain low and high corner take
  // the minimum and maximum themselves.
  if ((x0 > x1) != m_xReversed) std::swap(x0, x1);
  if ((y0 > y1) != m_yReversed) std::swap(y0, y1);
  first.set(x0, y0);
  second.set(x1, y1);
}

void QeGsViewImpl::screenRectangleRounded(std::int32_t rect[4]) const {
  QeGePoint2d a, b;
  screenRectangle(a, b);
  rect[0] = toInt32(std::min(a.x, b.x));
  rect[1] = toInt32(std::min(a.y, b.y));
  rect[2] = toInt32(std::max(a.x, b.x));
  rect[3] = toInt32(std::max(a.y, b.y));
}

void QeGsViewImpl::screenRectangleInt(std::int32_t rect[4]) const {
  QeGePoint2d a, b;
  screenRectangle(a, b);
  rect[0] = toInt32(std::floor(std::min(a.x, b.x)));
  rect[1] = toInt32(std::floor(std::min(a.y, b.y)));
  rect[2] = toInt32(std::ceil(std::max(a.x, b.x)));
  rect[3] = toInt32(std::ceil(std::max(a.y, b.y)));
}

bool QeGsViewImpl::isPointInView(const QeGePoint2d& point) const {
  if (!m_clipCounts.empty()) {
    int inside = 0;
    std::size_t start = 0;
    // Walks the flat point array contour by contour. Empty contours take up no points, and the
    // walk ends if the counts claim more points than are stored.
    for (std::int32_t count : m_clipCounts) {
      if (count <= 0) continue;
      if (start + static_cast<std::size_t>(count) > m_clipPoints.size()) break;
      if (pointInContour(point, m_clipPoints.data() + start, count)) ++inside;
      start += static_cast<std::size_t>(count);
    }
    // Parity over all contours makes nested ones into holes: a point inside the outer contour and
    // the inner one counts 2 and is outside, while one in the ring between them counts 1 and is
    // inside.
    return (inside & 1) != 0;
  }
  std::int32_t rect[4];
  screenRectangleRounded(rect);
  return point.x >= rect[0] && point.x <= rect[2] && point.y >= rect[1] && point.y <= rect[3];
}

bool QeGsViewImpl::holdsDevicePoint(const QeGePoint2d& point) const {
  // A clip region replaces the rectangle test altogether; the device rectangle matters only when
  // no contour is set. The corners may be given in either order, hence the minimum and maximum
  // below.
  if (!m_clipCounts.empty()) return isPointInView(point);
  return point.x >= std::min(m_deviceLowerLeft.x, m_deviceUpperRight.x) &&
         point.x <= std::max(m_deviceLowerLeft.x, m_deviceUpperRight.x) &&
         point.y >= std::min(m_deviceLowerLeft.y, m_deviceUpperRight.y) &&
         point.y <= std::max(m_deviceLowerLeft.y, m_deviceUpperRight.y);
}

// ---------------------------------------------------------------------------
// Matrices.

QeGeMatrix3d QeGsViewImpl::eyeToWorldMatrix() const {
  // The eye frame has its origin at the target, not at the camera, with z pointing towards the
  // camera. In perspective the viewer therefore sits at z equal to the focal length, and depth
  // tests elsewhere compare with that value.
  if (!(m_matrixFlags & kEyeToWorldValid)) {
    m_eyeToWorld.setCoordSystem(m_target, m_xVector, m_up, m_eye);
    m_matrixFlags |= kEyeToWorldValid;
  }
  return m_eyeToWorld;
}

QeGeMatrix3d QeGsViewImpl::viewingMatrix() const {
  // Built from the eye-to-world matrix, so a change of camera has to clear both flags; clearing
  // just the other one would leave this inverse describing the old camera.
  if (!(m_matrixFlags & kWorldToEyeValid)) {
    m_worldToEye = eyeToWorldMatrix().inverse();
    m_matrixFlags |= kWorldToEyeValid;
  }
  return m_worldToEye;
}

QeGeMatrix3d QeGsViewImpl::perspectiveMatrix() const {
  QeGeMatrix3d m;
  const double focal = focalLength();
  // Puts 1 - z / focal into the homogeneous divisor, so a point nearer the viewer grows. With a
  // focal length of 10, a point at z = 5 is divided by 0.5 and appears twice as large, and one at
  // z = 0 keeps its size.
  m(3, 2) = std::fabs(focal) <= 1e-10 ? -1.0 : -1.0 / focal;
  return m;
}

QeGeMatrix3d QeGsViewImpl::screenMatrix() const {
  QeGeMatrix3d m;
  const double nx = m_upperRight.x - m_lowerLeft.x, ny = m_upperRight.y - m_lowerLeft.y;
  m(0, 0) = m_xReversed ? -std::fabs(nx) : std::fabs(nx);
  m(1, 1) = m_yReversed ? -std::fabs(ny) : std::fabs(ny);
  if (!returnsZero()) m(2, 2) = -std::fabs(m(1, 1));
  const double minX = std::min(m_lowerLeft.x, m_upperRight.x), maxX = std::max(m_lowerLeft.x, m_upperRight.x);
  const double minY = std::min(m_lowerLeft.y, m_upperRight.y), maxY = std::max(m_lowerLeft.y, m_upperRight.y);
  // A reversed axis scales by a negative amount and so has to start from the high edge. For a
  // viewport from 0.25 to 0.75, the value 0 lands on 0.75 and 1 on 0.25.
  m(0, 3) = m_xReversed ? maxX : minX;
  m(1, 3) = m_yReversed ? maxY : minY;
  return m;
}

void QeGsViewImpl::forcedField(double& w, double& h) const {
  w = awayFromZero(effectiveFieldWidth());
  h = awayFromZero(effectiveFieldHeight());
}

// Builds the step from eye coordinates to the device rectangle. Depth is mapped linearly, so that
// n goes to 0 and f to 1. Unless returnsZero() reports false, n and f come from the stored
// extents, so this matrix depends on what has been drawn as well as on the camera.
QeGeMatrix3d QeGsViewImpl::projectionMatrix() const {
  QeGeMatrix3d m;
  double w, h;
  forcedField(w, h);
  m(0, 0) = (m_deviceUpperRight.x - m_deviceLowerLeft.x) / w;
  m(1, 1) = (m_deviceUpperRight.y - m_deviceLowerLeft.y) / h;
  double n = 0.0, f = 1.0;
  double lower = 0.0, upper = 0.0;
  if (!returnsZero(&lower, &upper)) {
    double l = m(1, 1);
    if (m(0, 0) < 0.0 && l > 0.0) l = -l;
    f = std::fabs(l) > 1e-10 ? 1.0 / l : 1.0;
  } else {
    double front = 0.0, back = 0.0;
    if (!viewExtents(front, back)) {
      // Remembers that the depth range was made up for lack of extents. accumulateExtents looks
      // for this flag when valid extents arrive and drops the cached world-to-device matrix, so
      // that it is rebuilt with a real range.
      const_cast<QeGsViewImpl*>(this)->m_flags |= kNoExtents;
      n = 1.0;
      f = 0.0;
    } else {
      // Larger eye z is nearer, so the near bound is the front plus one unit of slack and the far
      // bound the back minus one. Extents from -5 to 5 give n = 6 and f = -6. Clip planes can only
      // narrow this range, not widen it.
      n = front + 1.0;
      f = back - 1.0;
      if (isBackClipped() && m_backClip > f) f = m_backClip;
      if (isFrontClipped() && m_frontClip < n) n = m_frontClip;
      if (isPerspective()) {
        const double focal = focalLength();
        // Depth has to stay in front of the viewer at z equal to the focal length: there the
        // perspective divisor reaches zero, and perspectiveDepth leaves such a point unconverted.
        if (focal < n) n = focal * (1.0 - 1e-10);
        QeGePoint3d pf(0, 0, f), pn(0, 0, n);
        perspectiveDepth(pf);
        perspectiveDepth(pn);
        f = pf.z;
        n = pn.z;
        // Just in front of the viewer, perspective depth grows without bound. When the range
        // becomes so long that its reciprocal nearly vanishes, the near bound is pulled back
        // towards the far one, which keeps the depth scale usable.
        if (std::fabs(1.0 / (n - f)) < 1.1920929e-7) n = f + 838860.8;
      }
      n = std::clamp(n, lower, upper);
      f = std::clamp(f, lower, upper);
      const_cast<QeGsViewImpl*>(this)->m_flags &= ~kNoExtents;
    }
  }
  m(2, 2) = 1.0 / (f - n);
  m(0, 3) = (m_deviceLowerLeft.x + m_deviceUpperRight.x) * 0.5;
  m(1, 3) = (m_deviceLowerLeft.y + m_deviceUpperRight.y) * 0.5;
  m(2, 3) = -n / (f - n);
  // Both factors are multiplied on the right, so a point is first rotated, then put into
  // perspective, and last scaled and moved to the centre of the device rectangle. Swapping these
  // steps would divide by the wrong depth or rotate about the wrong point.
  if (isPerspective()) m.postMultBy(perspectiveMatrix());
  m.postMultBy(rotationMatrix(rotation()));
  return m;
}

QeGeMatrix3d QeGsViewImpl::worldToDeviceMatrix() const {
  if (!(m_matrixFlags & kWorldToDeviceValid)) {
    // Read from right to left: world to eye, eye to the device rectangle, then the viewport within
    // it. Whatever changes one of the three has to clear kWorldToDeviceValid, or the old product
    // is handed out.
    m_worldToDevice = screenMatrix() * projectionMatrix() * viewingMatrix();
    m_matrixFlags |= kWorldToDeviceValid;
  }
  return m_worldToDevice;
}

bool QeGsViewImpl::perspectivePoint(QeGePoint3d& point) const {
  const double focal = focalLength();
  if (!isPerspective() || std::fabs(focal + point.z) <= 1e-10) return false;
  const double scale = 1.0 - point.z / focal;
  point.x *= scale;
  point.y *= scale;
  point.z = focal * point.z / (focal + point.z);
  return true;
}

bool QeGsViewImpl::perspectiveDepth(QeGePoint3d& depth) const {
  // Returns false and leaves the depth alone in a parallel view, or when the point lies at or
  // behind the viewer, where the divisor would be zero or negative.
  if (!isPerspective() || !(focalLength() > depth.z)) return false;
  depth = perspectiveMatrix() * depth;
  return true;
}

// Undoes perspectivePoint, depth first, because the scale of x and y depends on the original
// depth. With a focal length of 10, x = 2 and z = 5 become x = 1 and z = 3.33 there; here z
// returns to 5, the scale is 0.5 and x is 2 again. On false the point is unchanged.
bool QeGsViewImpl::inversePerspectivePoint(QeGePoint3d& point) const {
  const double focal = focalLength();
  if (!isPerspective() || std::fabs(focal - point.z) <= 1e-10) return false;
  const double z = focal * point.z / (focal - point.z);
  const double scale = 1.0 - z / focal;
  if (std::fabs(scale) <= 1e-10) return false;
  point.x /= scale;
  point.y /= scale;
  point.z = z;
  return true;
}

void QeGsViewImpl::eyeRectangle(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const {
  QeGePoint3d target = m_target;
  target.transformBy(viewingMatrix());
  const double hw = fieldWidth() / 2, hh = fieldHeight() / 2;
  lowerLeft.set(target.x - hw, target.y - hh);
  upperRight.set(target.x + hw, target.y + hh);
}

void QeGsViewImpl::notImplemented() const { throw QeError(eQeNotImplementedYet); }

// ---------------------------------------------------------------------------
// Scales, modes and deviations.

void QeGsViewImpl::setLineWeightToDcScale(double scale) {
  // A table set by setLineWeightEnum takes precedence over the scale, so it is emptied here. While
  // a table is present, even an unchanged scale is a change, because widths are computed
  // differently afterwards.
  if (m_lineWeights.empty() && !differs(scale, m_lineWeightScale)) return;
  m_lineWeights.clear();
  m_lineWeightScale = scale;
  invalidate();
}

void QeGsViewImpl::setLineWeightEnum(int count, const std::uint8_t* pixels) {
  // A count of zero or less empties the table, which makes lineweightToPixels fall back to the
  // scale.
  m_lineWeights.assign(pixels, pixels + std::max(count, 0));
  invalidate();
}

// With a table, the lineweight is turned into an index and the pixel width is looked up; an index
// outside the table throws, which callers have to expect. Without one the width is scaled and
// rounded: 25 at a scale of 0.08 gives 2.
int QeGsViewImpl::lineweightToPixels(std::int32_t lineweight) const {
  if (!m_lineWeights.empty()) {
    const int index = qegsLineweightNumber(lineweight);
    if (index < 0 || static_cast<std::size_t>(index) >= m_lineWeights.size()) throw QeError_InvalidIndex();
    return m_lineWeights[static_cast<std::size_t>(index)];
  }
  return static_cast<int>(std::lround(lineweight * m_lineWeightScale));
}

void QeGsViewImpl::setLineTypeScaleMultiplier(double scale) { changeValue(m_linetypeScale, scale); }

void QeGsViewImpl::setLineTypeScale2(double scale) { changeValue(m_linetypeScale2, scale); }

void QeGsViewImpl::setMode(int mode) {
  if (mode == m_renderMode) return;
  setModeForPass(mode);
  invalidate();
}

void QeGsViewImpl::setModeForPass(int mode) {
  // While plotting, judged by the user context, wireframe is replaced by the optimised 2D mode.
  // The regeneration type is derived from the mode actually stored, so the two have to be set
  // together here.
  if (mode == kWireframe && contextFlag1()) mode = k2DOptimized;
  m_renderMode = mode;
  m_regenType = mode == kBoundingBox ? 7 : mode == kHiddenLine ? 3 : mode >= kFlatShaded && mode <= 6 ? 4 : 2;
}

// Packs three states into two bits. Mode 0 has a bit of its own that overrides the other; with it
// clear, the second bit tells 1 from 2. A value other than 0 and 1 reads back as 2.
void QeGsViewImpl::setDisplayFlagMode(int mode) {
  if (mode == 0) {
    m_flags |= kDisplayFlagMode0;
    return;
  }
  m_flags &= ~kDisplayFlagMode0;
  m_flags = mode == 1 ? (m_flags | kDisplayFlagMode1) : (m_flags & ~kDisplayFlagMode1);
}

int QeGsViewImpl::displayFlagMode() const {
  if (m_flags & kDisplayFlagMode0) return 0;
  return (m_flags & kDisplayFlagMode1) ? 1 : 2;
}

void QeGsViewImpl::getNumPixelsInUnitSquare(const QeGePoint3d& point, double out[2], bool perspectiveAware) const {
  double w, h;
  // The field sizes are kept off zero, so the divisions below hold even for an empty field. A
  // field 10 wide across a full viewport of 800 pixels gives 80 pixels a unit.
  forcedField(w, h);
  out[0] = std::fabs((m_upperRight.x - m_lowerLeft.x) / w * (m_deviceUpperRight.x - m_deviceLowerLeft.x));
  out[1] = std::fabs((m_upperRight.y - m_lowerLeft.y) / h * (m_deviceUpperRight.y - m_deviceLowerLeft.y));
  if (perspectiveAware && isPerspective()) {
    QeGePoint3d eye = point;
    eye.transformBy(viewingMatrix());
    // This is the perspective divisor at the point's depth. Dividing by it raises the density for
    // points nearer the viewer: at half the focal length the scale is 0.5 and a unit covers twice
    // the pixels.
    const double scale = std::fabs(1.0 - eye.z / focalLength());
    out[0] /= scale;
    out[1] /= scale;
  }
}

double QeGsViewImpl::lineTypeGenerationValue() const {
  double density[2];
  getNumPixelsInUnitSquare(QeGePoint3d::kOrigin, density, false);
  const double larger = std::max(std::fabs(density[0]), std::fabs(density[1]));
  return larger > 0.0 ? 0.3 / larger : 0.0;
}

// Answers with the largest error, in world units, that a curve's approximation may show at the
// point: half a pixel. At 100 pixels a unit that is 0.005. Without recompute the value stored by
// computeDeviations is returned and the point is not used.
double QeGsViewImpl::deviation(int type, const QeGePoint3d& point, bool recompute) const {
  if (type < 0 || type > 4) throw QeError_InvalidIndex();
  if (!recompute) return m_deviations[type];
  // A viewport with no width or height shows nothing, so a huge deviation is returned, which lets
  // curves be drawn as coarsely as possible and avoids dividing by a zero density.
  if (std::fabs(m_upperRight.x - m_lowerLeft.x) <= 1e-10 || std::fabs(m_upperRight.y - m_lowerLeft.y) <= 1e-10)
    return 1e100;
  double density[2];
  getNumPixelsInUnitSquare(point, density, false);
  if (type == 0) {
    double percent = viewportPercent();
    // A percentage of 0 is also what viewportPercent() answers without a user context, so it has
    // to mean "no adjustment" rather than a zero density. Type 0 alone is scaled by it: 200
    // doubles the density and halves the deviation.
    if (percent == 0.0 || percent > 20000.0) percent = 100.0;
    density[0] *= percent / 100.0;
    density[1] *= percent / 100.0;
  }
  double result = 0.5 / std::max(density[0], density[1]);
  if (isPerspective()) {
    QeGePoint3d eye = point;
    eye.transformBy(viewingMatrix());
    // The density was asked for without perspective, so the depth is applied here once. Asking for
    // the perspective-aware density as well would apply it twice.
    result *= std::fabs(1.0 - eye.z / focalLength());
  }
  return result;
}

void QeGsViewImpl::computeDeviations() {
  // Rounds down to a power of two, so small zoom steps keep the same value: 0.005 becomes 2^-8, or
  // 0.00390625, as does every value from there up to just below 0.0078125. Rounding down can only
  // make curves finer than asked. Zero and non-finite values pass through.
  const auto powerOfTwo = [](double v) {
    return v > 0.0 && std::isfinite(v) ? std::exp2(std::floor(std::log2(v))) : v;
  };
  const double first = powerOfTwo(deviation(0, m_target, true));
  const double second = powerOfTwo(deviation(1, m_target, true));
  m_deviations[0] = first;
  for (int i = 1; i < 5; ++i) m_deviations[i] = second;
}

// ---------------------------------------------------------------------------
// Navigation.

void QeGsViewImpl::dolly(double dx, double dy, double dz) {
  // Camera and target move by the same offset, so the direction, distance and field stay as they
  // were. dx and dy run along the view's own axes and a positive dz moves away from the target,
  // towards the viewer's side.
  const QeGeVector3d offset = m_xVector * dx + m_up * dy + m_eye * dz;
  m_position += offset;
  m_target += offset;
  cameraChanged(kEyeToWorldValid | kWorldToEyeValid | kWorldToDeviceValid);
}

void QeGsViewImpl::roll(double angle) {
  m_up.rotateBy(angle, m_eye);
  m_xVector.rotateBy(angle, m_eye);
  cameraChanged(kEyeToWorldValid | kWorldToEyeValid | kWorldToDeviceValid);
}

void QeGsViewImpl::orbit(double xAngle, double yAngle) { turn(xAngle, yAngle, false); }

void QeGsViewImpl::pan(double xAngle, double yAngle) { turn(xAngle, yAngle, true); }

void QeGsViewImpl::turn(double xAngle, double yAngle, bool aboutCamera) {
  if (xAngle == 0.0 && yAngle == 0.0) return;
  QeGeVector3d v = m_position - m_target;
  // If camera and target coincide there is no direction left to turn, so the last known eye vector
  // and distance stand in for it.
  if (v.isZeroLength(QeGeTolerance(0.0, 0.0))) v = m_eye * m_focalDistance;
  // Orbiting moves the camera about the target, panning the target about
  // the camera.
  const auto settle = [&] {
    m_focalDistance = v.length();
    m_eye = v.normal(QeGeTolerance(1e-300, 1e-300));
    if (aboutCamera)
      m_target = m_position - v;
    else
      m_position = m_target + v;
  };
  if (xAngle != 0.0) {
    // The up vector turns along with the view vector about the x axis, which keeps the two
    // perpendicular. The second turn then uses this new up vector, so the order of the two angles
    // matters.
    v.rotateBy(xAngle, m_xVector);
    m_up.rotateBy(xAngle, m_xVector);
    settle();
  }
  if (yAngle != 0.0) {
    v.rotateBy(yAngle, m_up);
    settle();
    // Only the turn about the up vector moves the x axis. Up and eye are perpendicular unit
    // vectors at this point, so their product needs no normalising.
    m_xVector = m_up.crossProduct(m_eye);
  }
  cameraChanged(kEyeToWorldValid | kWorldToEyeValid | kWorldToDeviceValid);
}

void QeGsViewImpl::zoom(double factor) {
  // Refuses zero, negative and NaN factors, since every path below divides by the factor or scales
  // with it. A factor above 1 enlarges: in a parallel view 2 turns a field of 10 by 10 into 5 by
  // 5, and the camera stays put.
  if (!(factor > 0.0)) return;
  if (!isPerspective()) {
    m_fieldWidth /= factor;
    m_fieldHeight /= factor;
  } else {
    QeGeVector3d v = m_target - m_position;
    double d = v.length();
    v = v.normal(QeGeTolerance(1e-300, 1e-300));
    const double h = focalLength() + m_lensLength;
    if (d < h) {
      // A camera nearer to the target than the focal length plus the lens length is first moved
      // back along its line of sight to that distance, and the step below starts from there.
      m_position = m_target - v * h;
      v = (m_target - m_position).normal();
      d = h;
    }
    if (factor * m_lensLength > d) {
      // In this branch camera and target advance together, so their distance and the field do not
      // change; in the other the target stays, while the field shrinks and the camera approaches
      // it.
      const QeGeVector3d step = v * (d * (factor - 1.0));
      m_target += step;
      m_position += step;
    } else {
      m_fieldWidth *= 1.0 / factor;
      m_fieldHeight *= 1.0 / factor;
      m_position = m_target - v * (d / factor);
    }
    m_focalDistance = (m_position - m_target).length();
  }
  cameraChanged(kEyeToWorldValid | kWorldToEyeValid | kWorldToDeviceValid);
}

void QeGsViewImpl::zoomExtents(const QeGeExtents3d& extents) {
  if (!extents.isValidExtents()) return;
  // The box's corners in eye coordinates give the field; the camera keeps
  // its direction and distance and looks at the box's centre.
  const QeGeExtents3d eyeBox = qegsTransformedBox(extents, viewingMatrix());
  QeGePoint3d centre = eyeBox.center();
  centre.transformBy(eyeToWorldMatrix());
  const double width = eyeBox.maxPoint().x - eyeBox.minPoint().x;
  const double height = eyeBox.maxPoint().y - eyeBox.minPoint().y;
  // Uses the stored focal distance, so the camera ends as far from the new centre as it was from
  // the old target. The viewport's shape may still widen the field that is shown, but the box
  // stays inside it.
  const QeGeVector3d offset = m_eye * m_focalDistance;
  setView(centre + offset, centre, m_up, width, height, isPerspective() ? kPerspective : kParallel);
  // Replaces the stored extents rather than uniting with them, so the depth range that is computed
  // afterwards belongs to the box just framed.
  accumulateExtents(extents, false);
}

// ---------------------------------------------------------------------------
// Culling.

void QeGsViewImpl::recomputeParameters() {
  if (!m_device || !(m_device->deviceFlags() & QeGsBaseVectorizeDevice::kCullingVolume)) {
    // No volume means nothing is culled: cullingIntersects then answers true and cullingClassify
    // inside, so callers need no special case.
    m_culling = nullptr;
    m_flags |= kCullingCurrent;
    return;
  }
  // A view marked as enclosed takes its volume from the enclosing view. That is done in parallel
  // projection only, and only once the enclosing view has a volume; otherwise the view builds its
  // own below.
  if ((m_info.flags & QeGsViewInfo::kEnclosed) && !(m_info.flags & QeGsViewInfo::kEnclosing) && !isPerspective()) {
    QeGsViewImpl* enclosing = m_device->firstFlaggedView();
    if (enclosing && enclosing != this && enclosing->m_culling) {
      cullInsideEnclosing(*enclosing);
      return;
    }
  }
  if (isPerspective()) {
    QeGsFrustumCullingVolumePtr frustum;
    // An existing volume of the right kind is initialised again instead of being replaced; a
    // switch of projection changes the type and so makes a new one.
    if (m_culling && m_culling->volumeType() == 1)
      frustum = m_culling.get();
    else
      frustum = qegsCreateCullingVolumeFrustum();
    const double focal = focalLength();
    // The apex lies one focal length in front of the target, where the projection has its viewer,
    // and not at the stored position. The opening angle follows from the field at the target: a
    // height of 20 at a focal length of 10 gives 2 * atan(1), or 90 degrees.
    frustum->init(m_target + m_eye * focal, -m_eye, m_up, 2.0 * std::atan(fieldHeight() / focal / 2.0),
                  viewportAspect(), 4, focal, 1e20);
    m_culling = frustum.get();
  } else {
    QeGsOrthoCullingVolumePtr ortho;
    if (m_culling && m_culling->volumeType() == 0)
      ortho = m_culling.get();
    else
      ortho = qegsCreateCullingVolumeOrtho();
    ortho->init(m_position, -m_eye, m_up, fieldWidth(), fieldHeight());
    m_culling = ortho.get();
  }
  m_flags |= kCullingCurrent;
}

namespace {

// Eye frame scaled to the field: the field maps to the unit square.
QeGeMatrix3d fieldFrame(const QeGsViewImpl& view) {
  QeGeMatrix3d frame;
  frame.setCoordSystem(view.position(), view.xVector() * view.fieldWidth(), view.upVector() * view.fieldHeight(),
                       view.eyeVector());
  return frame;
}

// The unit square onto a device rectangle.
QeGeMatrix3d rectangleFrame(const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight) {
  QeGeMatrix3d frame;
  frame(0, 0) = upperRight.x - lowerLeft.x;
  frame(1, 1) = upperRight.y - lowerLeft.y;
  frame(0, 3) = (lowerLeft.x + upperRight.x) / 2;
  frame(1, 3) = (lowerLeft.y + upperRight.y) / 2;
  return frame;
}

}  // namespace

void QeGsViewImpl::cullInsideEnclosing(const QeGsViewImpl& enclosing) {
  // Works on a duplicate, because the transformation below would otherwise move the enclosing
  // view's own volume.
  QeRxObjectPtr copy = enclosing.m_culling->duplicate();
  auto* volume = dynamic_cast<QeGsCullingVolume*>(copy.get());
  if (!volume) QeThrowNotThatKindOfClass(copy ? copy->classDescriptor() : nullptr, QeGsCullingVolume::desc());
  QeGePoint2d outerLow, outerHigh, innerLow, innerHigh;
  enclosing.getViewportPoints(outerLow, outerHigh);
  getViewportPoints(innerLow, innerHigh);
  // A device rectangle without area has no inverse to map through, so the view goes without
  // culling.
  if (std::fabs(innerHigh.x - innerLow.x) <= 0.0 || std::fabs(innerHigh.y - innerLow.y) <= 0.0) {
    m_culling = nullptr;
    m_flags |= kCullingCurrent;
    return;
  }
  // Read from right to left: the enclosing view's world to its unit square, on to the device, back
  // into this view's unit square, and out into this view's world. The volume thus covers the same
  // device area as the enclosing view, but as seen by this camera.
  const QeGeMatrix3d transform = fieldFrame(*this) * rectangleFrame(innerLow, innerHigh).inverse() *
                                 rectangleFrame(outerLow, outerHigh) * fieldFrame(enclosing).inverse();
  volume->transformBy(transform);
  m_culling = volume;
  // The borrowed volume stands for this view only if its rectangle lies within the outer one on
  // all four sides. If it sticks out, things it shows could fall outside the volume, and
  // kCullingCurrent is cleared to say so.
  const bool inside = std::min(innerLow.x, innerHigh.x) >= std::min(outerLow.x, outerHigh.x) &&
                      std::max(innerLow.x, innerHigh.x) <= std::max(outerLow.x, outerHigh.x) &&
                      std::min(innerLow.y, innerHigh.y) >= std::min(outerLow.y, outerHigh.y) &&
                      std::max(innerLow.y, innerHigh.y) <= std::max(outerLow.y, outerHigh.y);
  if (inside)
    m_flags |= kCullingCurrent;
  else
    m_flags &= ~kCullingCurrent;
}

bool QeGsViewImpl::cullingIntersects(const QeGsCullingPrimitive& primitive) const {
  return m_culling ? m_culling->intersects(primitive) : true;
}

int QeGsViewImpl::cullingClassify(const QeGsCullingPrimitive& primitive) const {
  return m_culling ? m_culling->classify(primitive) : QeGsCullingVolume::kInside;
}

void QeGsViewImpl::transformCullingVolume(const QeGeMatrix3d& matrix) {
  if (m_culling) m_culling->transformBy(matrix);
}

// ---------------------------------------------------------------------------
// Extents.

void QeGsViewImpl::accumulateExtents(const QeGeExtents3d& extents, bool unite) {
  QeMutexGuard<QeMutex> guard(m_lock);
  if (unite)
    m_extents.addExt(extents);
  else
    m_extents = extents;
  // The projection was built with a made-up depth range while there were no extents; now that
  // there are some, the cached product is dropped so that the next request uses them.
  if ((m_flags & kNoExtents) && m_extents.isValidExtents()) {
    m_flags &= ~kNoExtents;
    m_matrixFlags &= ~kWorldToDeviceValid;
  }
}

void QeGsViewImpl::storedExtents(QeGeExtents3d& extents) const {
  // The lock is skipped while the thread counter reports fewer than two threads; the copy is then
  // taken directly.
  if (GetThreadsCounter().count() >= 2) {
    QeMutexGuard<QeMutex> guard(m_lock);
    extents = m_extents;
    return;
  }
  extents = m_extents;
}

bool QeGsViewImpl::collectExtents(QeGeExtents3d& extents) {
  storedExtents(extents);
  return extents.isValidExtents();
}

void QeGsViewImpl::deviceRefresh() {
  if (m_device) m_device->update();
}

bool QeGsViewImpl::viewExtents(double& front, double& back) const {
  QeGeExtents3d box;
  storedExtents(box);
  if (!box.isValidExtents()) return false;
  // The eight-cornered box is turned into eye coordinates, where larger z is nearer the viewer:
  // its highest z is the front and its lowest the back. Without valid extents the outputs are left
  // untouched.
  const QeGeExtents3d eyeBox = qegsTransformedBox(box, viewingMatrix());
  front = eyeBox.maxPoint().z;
  back = eyeBox.minPoint().z;
  return true;
}

// ---------------------------------------------------------------------------
// Drawables, validity and cloning.

bool QeGsViewImpl::add(QeGiDrawable* drawable, QeGsModel* model) {
  if (!drawable) throw QeError(eQeNullObjectPointer);
  const QeOpaqueId id = drawable->drawableId();
  QeGsViewDrawableEntry entry;
  // A drawable with an id is remembered by that id alone and opened again when needed. One without
  // is remembered by its pointer, which nothing here keeps alive, so the caller has to erase the
  // entry before the drawable goes away.
  if (!id.isNull())
    entry.persistentId = id;
  else
    entry.transient = drawable;
  entry.model = model;
  insertEntry(entry);
  return true;
}

void QeGsViewImpl::insertEntry(const QeGsViewDrawableEntry& entry) {
  auto at = m_drawables.end();
  if (m_device && (m_device->deviceFlags() & QeGsBaseVectorizeDevice::kSortByModelOrder)) {
    auto order = [this](const QeGsViewDrawableEntry& e) {
      const auto* base = dynamic_cast<const QeGsBaseModel*>(e.model);
      return m_device->modelOrder(base ? base->renderType() : m_device->defaultRenderType());
    };
    const std::int32_t own = order(entry);
    // Inserts before the first entry of a higher order, so entries of equal order keep the
    // sequence in which they were added. With orders 1, 2, 2, 3 a new 2 goes just before the 3.
    // Without the device flag, entries go to the end.
    at = std::find_if(m_drawables.begin(), m_drawables.end(),
                      [&](const QeGsViewDrawableEntry& e) { return order(e) > own; });
  }
  m_drawables.insert(at, entry);
  // Counts the entries with a model of any kind, while only base models are told of the view. Both
  // have to be undone when an entry leaves; isValid and the quick exits in other methods rely on
  // this count.
  if (entry.model) ++m_modelCount;
  if (auto* base = dynamic_cast<QeGsBaseModel*>(entry.model)) base->attachView(this);
}

namespace {

bool sameEntry(const QeGsViewDrawableEntry& a, const QeGsViewDrawableEntry& b) {
  return a.transient == b.transient && a.model == b.model && a.persistentId.stub() == b.persistentId.stub();
}

}  // namespace

void QeGsViewImpl::noteDrawn(const QeGsViewDrawableEntry& like, const QeGeExtents3d& extents,
                             std::int32_t lineWeight, bool unbounded) {
  // Every matching entry is updated, since the same drawable may have been added twice with the
  // same model. The extents kept here later tell erase and notePending which area of the device to
  // redraw.
  for (QeGsViewDrawableEntry& entry : m_drawables) {
    if (!sameEntry(entry, like)) continue;
    entry.extents = extents;
    entry.lineWeight = lineWeight;
    entry.unbounded = unbounded;
  }
}

void QeGsViewImpl::notePending(const QeGsViewDrawableEntry& like, QeRxObjectPtr geometry,
                               const QeGeExtents3d* recorded) {
  for (QeGsViewDrawableEntry& entry : m_drawables) {
    if (!sameEntry(entry, like)) continue;
    entry.pendingGeometry = geometry;
    // The area drawn so far has to be invalidated before the extents are overwritten, or the old
    // picture would be left standing. The new area follows below, so a drawable that moved is
    // cleaned up at its old place and drawn at its new one.
    if (entry.unbounded)
      invalidate();
    else
      invalidateExtents(entry.extents, entry.lineWeight);
    if (!recorded) continue;
    entry.extents = *recorded;
    entry.unbounded = false;
    invalidateExtents(entry.extents, entry.lineWeight);
  }
}

QeRxObjectPtr QeGsViewImpl::takePending(const QeGsViewDrawableEntry& like) {
  QeRxObjectPtr taken;
  for (QeGsViewDrawableEntry& entry : m_drawables)
    if (sameEntry(entry, like) && entry.pendingGeometry) taken = std::move(entry.pendingGeometry);
  return taken;
}

void QeGsViewImpl::updateNodes() {
  if (m_viewIndex < 0) return;
  std::vector<QeGsBaseModel*> updated;
  for (const QeGsViewDrawableEntry& entry : m_drawables) {
    auto* base = dynamic_cast<QeGsBaseModel*>(entry.model);
    // Several entries may share a model, and each model is refreshed once however many entries
    // name it.
    if (!base || std::find(updated.begin(), updated.end(), base) != updated.end()) continue;
    updated.push_back(base);
    base->refreshViewRecord(*this);
    base->markSharedInvalid(*this);
  }
}

bool QeGsViewImpl::addById(const QeOpaqueId& id, QeGsModel* model) {
  if (id.isNull()) return false;
  QeGsViewDrawableEntry entry;
  entry.persistentId = id;
  entry.model = model;
  insertEntry(entry);
  return true;
}

QeGsNode* QeGsViewImpl::rootNodeOf(std::size_t entryIndex) {
  if (entryIndex >= m_drawables.size()) throw QeError(eQeInvalidIndex);
  QeGsViewDrawableEntry& entry = m_drawables[entryIndex];
  auto* base = dynamic_cast<QeGsBaseModel*>(entry.model);
  if (!base || entry.persistentId.isNull()) return nullptr;
  QeGsNode* node = base->nodeFor(entry.persistentId);
  // The reference is added at most once per entry, however often the root node is asked for, and
  // the flag records that it has to be released. Entries held by pointer have no node and yield
  // null.
  if (QeGsContainerNode* container = QeGsContainerNode::cast(node); container && !entry.countsInContainer) {
    container->addViewReference(std::max(m_viewIndex, 0));
    entry.countsInContainer = true;
  }
  return node;
}

bool QeGsViewImpl::hasStaleNodes() const {
  for (const QeGsViewDrawableEntry& entry : m_drawables) {
    auto* base = dynamic_cast<QeGsBaseModel*>(entry.model);
    const QeGsNode* node = base ? base->findNode(entry.persistentId) : nullptr;
    if (node && node->isStale()) return true;
  }
  return false;
}

void QeGsViewImpl::clearInvalidMarks() {
  if (m_modelCount == 0) return;
  for (const QeGsViewDrawableEntry& entry : m_drawables) {
    auto* base = dynamic_cast<QeGsBaseModel*>(entry.model);
    QeGsNode* node = base ? base->findNode(entry.persistentId) : nullptr;
    if (!node) continue;
    node->setNodeFlags(QeGsNode::kStale, false);
    if (QeGsContainerNode* container = QeGsContainerNode::cast(node)) container->clearStaleChildren();
  }
}

void QeGsViewImpl::eraseAll() {
  if (m_drawables.empty()) return;
  dropEntries();
  invalidate();
}

void QeGsViewImpl::devicePixels(std::int32_t rect[4]) const {
  // Widened to whole pixels: a pixel the view touches is the view's.
  rect[0] = toInt32(std::floor(std::min(m_deviceLowerLeft.x, m_deviceUpperRight.x)));
  rect[1] = toInt32(std::floor(std::min(m_deviceLowerLeft.y, m_deviceUpperRight.y)));
  rect[2] = toInt32(std::ceil(std::max(m_deviceLowerLeft.x, m_deviceUpperRight.x)));
  rect[3] = toInt32(std::ceil(std::max(m_deviceLowerLeft.y, m_deviceUpperRight.y)));
}

void QeGsViewImpl::invalidate() {
  // The flag is set before the device is told, so a device that invalidates the view again from
  // its callback ends here instead of recursing. It also means an already invalid view adds no
  // further rectangles.
  if (m_flags & kInvalid) return;
  m_flags |= kInvalid;
  if (!m_device) return;
  std::int32_t rect[4];
  devicePixels(rect);
  m_device->addInvalidRect(rect);
  m_device->onInvalidate(*this);
}

bool QeGsViewImpl::isValid() const {
  if (m_flags & (kInvalid | kFrozenLayersChanged)) return false;
  if (m_device && (m_device->deviceFlags() & QeGsBaseVectorizeDevice::kInvalidDevice)) return false;
  if (m_modelCount > 0) {
    // Once some entries have models, all must have them: with three entries and two models the
    // view counts as invalid, since the third has no nodes from which its state could be read.
    if (static_cast<std::size_t>(m_modelCount) < m_drawables.size()) return false;
    for (const QeGsViewDrawableEntry& entry : m_drawables) {
      auto* base = dynamic_cast<QeGsBaseModel*>(entry.model);
      const QeGsNode* node = base ? base->findNode(entry.persistentId) : nullptr;
      if (node && node->isStale()) {
        // Remembers the finding, so the next question is answered by the flags at the top without
        // walking the nodes again. setValid clears it.
        m_flags |= kFrozenLayersChanged;
        return false;
      }
    }
  }
  if (!m_device || m_device->invalidRects().empty()) return true;
  std::int32_t view[4];
  devicePixels(view);
  for (const std::array<std::int32_t, 4>& r : m_device->invalidRects()) {
    // Touching edges count: the pixels on the edge belong to both.
    if (std::min(view[2], r[2]) >= std::max(view[0], r[0]) && std::min(view[3], r[3]) >= std::max(view[1], r[1]))
      return false;
  }
  return true;
}

void QeGsViewImpl::setValid() {
  m_flags &= ~(kInvalid | kFrozenLayersChanged);
  if (!m_device) return;
  std::int32_t rect[4];
  devicePixels(rect);
  // Only rectangles lying wholly within this view are dropped. One that reaches into a
  // neighbouring view stays, because the neighbour still has to draw its part, and it keeps this
  // view invalid as well.
  m_device->dropInvalidRectsWithin(rect);
}

bool QeGsViewImpl::erase(const QeGiDrawable* drawable) {
  if (!drawable) throw QeError(eQeNullObjectPointer);
  const QeOpaqueId id = drawable->drawableId();
  // The latest entry of a drawable added more than once goes first.
  for (auto it = m_drawables.rbegin(); it != m_drawables.rend(); ++it) {
    const bool same = id.isNull() ? it->transient == drawable : it->persistentId.stub() == id.stub();
    if (!same) continue;
    qegsReleaseContainerOf(*it, m_viewIndex);
    if (it->model) --m_modelCount;
    if (auto* base = dynamic_cast<QeGsBaseModel*>(it->model)) base->detachView(this);
    // A copy is needed, because removing the entry destroys the element while its extents and
    // lineweight are still used to invalidate the area.
    const QeGsViewDrawableEntry gone = *it;
    // A reverse iterator's base is one past the element it refers to, so stepping on once before
    // taking the base gives the entry itself.
    m_drawables.erase(std::next(it).base());
    // Only what the entry drew needs drawing again; never drawn, nothing.
    if (gone.unbounded)
      invalidate();
    else if (gone.extents.isValidExtents())
      invalidateExtents(gone.extents, gone.lineWeight);
    return true;
  }
  return false;
}

void QeGsViewImpl::invalidateRect(const std::int32_t rect[4]) {
  if (m_flags & kInvalid) return;
  if (!m_device) {
    m_flags |= kInvalid;
    return;
  }
  std::int32_t view[4];
  devicePixels(view);
  std::int32_t clipped[4] = {std::max(std::min(rect[0], rect[2]), view[0]),
                             std::max(std::min(rect[1], rect[3]), view[1]),
                             std::min(std::max(rect[0], rect[2]), view[2]),
                             std::min(std::max(rect[1], rect[3]), view[3])};
  if (clipped[0] > clipped[2] || clipped[1] > clipped[3]) {
    // Outside the view nothing is added to the device's list, but the device is still told, with a
    // rectangle whose low sides exceed its high ones, so that united with another it changes
    // nothing.
    clipped[0] = clipped[1] = std::numeric_limits<std::int32_t>::max();
    clipped[2] = clipped[3] = std::numeric_limits<std::int32_t>::min();
  } else {
    m_device->addInvalidRect(clipped);
  }
  m_device->onInvalidateRect(*this, clipped);
}

void QeGsViewImpl::invalidateExtents(const QeGeExtents3d& box, std::int32_t lineWeight) {
  if (!box.isValidExtents() || (m_flags & kInvalid)) return;
  QeGeExtents3d onDevice;
  if (isPerspective()) {
    // Nothing behind the camera reaches the device; what straddles its
    // plane is cut there before the projection.
    const QeGeExtents3d eye = qegsTransformedBox(box, viewingMatrix());
    // In eye coordinates the viewer sits at z equal to the focal length. A box wholly beyond that
    // is skipped; one that straddles it is cut just in front, where the perspective divisor is
    // still positive.
    const double limit = focalLength() - 1e-10;
    if (eye.minPoint().z > limit) return;
    if (eye.maxPoint().z > limit) {
      QeGePoint3d top = eye.maxPoint();
      top.z = limit;
      // The cut box is already in eye coordinates, so the matrix used here leaves out the viewing
      // step that worldToDeviceMatrix includes.
      onDevice = qegsTransformedBox(QeGeExtents3d(eye.minPoint(), top), screenMatrix() * projectionMatrix());
    } else {
      onDevice = qegsTransformedBox(box, worldToDeviceMatrix());
    }
  } else {
    onDevice = qegsTransformedBox(box, worldToDeviceMatrix());
  }
  // One pixel covers rounding and smoothing at the edges, and half the line's width is added
  // because a line spreads evenly to both sides of its path: a width of 5 pixels gives a margin of
  // 3.5.
  double margin = 1.0;
  try {
    if (lineWeight > 0) margin += 0.5 * lineweightToPixels(lineWeight);
  } catch (const QeError&) {
    // A lineweight past the view's table widens by one pixel only.
  }
  // Near the camera plane the box reaches far past the device.
  const std::int32_t rect[4] = {toInt32(std::floor(onDevice.minPoint().x - margin)),
                                toInt32(std::floor(onDevice.minPoint().y - margin)),
                                toInt32(std::ceil(onDevice.maxPoint().x + margin)),
                                toInt32(std::ceil(onDevice.maxPoint().y + margin))};
  invalidateRect(rect);
}

void QeGsViewImpl::invalidateModels(std::uint32_t flag) {
  if (m_modelCount == 0) return;
  bool dropped = false;
  // Every model is asked, even after one has already dropped something, because the call itself
  // does the dropping.
  for (const QeGsViewDrawableEntry& entry : m_drawables)
    if (auto* base = dynamic_cast<QeGsBaseModel*>(entry.model)) dropped |= base->invalidateForView(*this, flag);
  // What was dropped is drawn again, and may draw elsewhere.
  if (dropped) invalidate();
}

void QeGsViewImpl::invalidateCachedViewportGeometry() {
  invalidateModels(QeGiBaseVectorizerImpl::kViewportCorners);
  invalidate();
}

bool QeGsViewImpl::isSameView(const QeGsViewImpl& other) const {
  if (m_device != other.m_device) return false;
  if (m_viewIndex == other.m_viewIndex) return true;
  return (m_info.flags & QeGsViewInfo::kSharesEnclosing) && m_device && m_device->firstFlaggedView() == this;
}

std::shared_ptr<const QeGiDrawable> QeGsViewImpl::drawableOf(const QeGsViewDrawableEntry& entry) const {
  // The shared pointer made for a transient drawable has a deleter that does nothing, so letting
  // it go does not destroy the caller's object.
  if (entry.transient) return std::shared_ptr<const QeGiDrawable>(entry.transient, [](const QeGiDrawable*) {});
  if (!m_opener || entry.persistentId.isNull()) return nullptr;
  std::shared_ptr<QeGsDrawableSource::Held> held = m_opener->open(entry.persistentId);
  if (!held || !held->drawable()) return nullptr;
  // Shares ownership with the opened handle while pointing at the drawable, so the object stays
  // open for as long as the caller keeps the result.
  return std::shared_ptr<const QeGiDrawable>(held, held->drawable());
}

const QeGiIndirectEntityAccessor* QeGsViewImpl::indirectAccessor() const {
  return m_accessor ? m_accessor : qegsIndirectAccessorOf(m_userContext);
}

bool QeGsViewImpl::isKindOfIndirect(const QeGiDrawable* drawable, int kind) const {
  const QeGiIndirectEntityAccessor* accessor = indirectAccessor();
  if (!accessor || !drawable) return false;
  return accessor->isKindOfIndirect(dynamic_cast<const QeRxObject*>(drawable), kind);
}

namespace {

// The one order used for frozen layers. The binary searches and the set difference in updateFrozen
// work only if both lists are sorted by it and hold no duplicates.
bool lessByStub(const QeOpaqueId& a, const QeOpaqueId& b) { return std::less<QeDbStub*>()(a.stub(), b.stub()); }

}  // namespace

void QeGsViewImpl::freezeLayer(const QeOpaqueId& layer) {
  if (layer.isNull()) return;
  const auto it = std::lower_bound(m_frozenLayers.begin(), m_frozenLayers.end(), layer, lessByStub);
  if (it != m_frozenLayers.end() && it->stub() == layer.stub()) return;
  m_frozenLayers.insert(it, layer);
  m_flags |= kFrozenLayersChanged;
}

void QeGsViewImpl::thawLayer(const QeOpaqueId& layer) {
  const auto it = std::find_if(m_frozenLayers.begin(), m_frozenLayers.end(),
                               [&](const QeOpaqueId& id) { return id.stub() == layer.stub(); });
  if (it != m_frozenLayers.end()) m_frozenLayers.erase(it);
  m_flags |= kFrozenLayersChanged;
}

void QeGsViewImpl::clearFrozenLayers() {
  m_frozenLayers.clear();
  m_flags |= kFrozenLayersChanged;
}

void QeGsViewImpl::setFrozenLayers(const std::vector<QeOpaqueId>& layers) {
  std::vector<QeOpaqueId> sorted;
  for (const QeOpaqueId& id : layers)
    if (!id.isNull()) sorted.push_back(id);
  std::sort(sorted.begin(), sorted.end(), lessByStub);
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const QeOpaqueId& a, const QeOpaqueId& b) { return a.stub() == b.stub(); }),
               sorted.end());
  const bool same = sorted.size() == m_frozenLayers.size() &&
                    std::equal(sorted.begin(), sorted.end(), m_frozenLayers.begin(),
                               [](const QeOpaqueId& a, const QeOpaqueId& b) { return a.stub() == b.stub(); });
  // An equal set, whatever its order or repeats, returns before the flag is touched, so setting
  // the same layers again does not make the view invalid.
  if (same) return;
  clearFrozenLayers();
  for (const QeOpaqueId& id : sorted) freezeLayer(id);
}

bool QeGsViewImpl::isLayerNotFrozen(const QeOpaqueId& layer) const {
  const auto it = std::lower_bound(m_frozenLayers.begin(), m_frozenLayers.end(), layer, lessByStub);
  return it == m_frozenLayers.end() || it->stub() != layer.stub();
}

void QeGsViewImpl::updateFrozen() {
  if (m_modelCount == 0) {
    m_frozenAtUpdate = m_frozenLayers;
    return;
  }
  std::vector<QeOpaqueId> changed;
  // Finds the layers that were frozen or thawed since the last update. A layer frozen and thawed
  // again in between appears in neither result, and the branch below then takes back the changed
  // mark.
  std::set_symmetric_difference(m_frozenLayers.begin(), m_frozenLayers.end(), m_frozenAtUpdate.begin(),
                                m_frozenAtUpdate.end(), std::back_inserter(changed), lessByStub);
  if (changed.empty()) {
    if (!(m_flags & kInvalid)) m_flags &= ~kFrozenLayersChanged;
    return;
  }
  // Has to come before invalidateModels: it reads from the recordings which areas show the changed
  // layers, and that call may drop them. If the areas cannot be told, the whole view is
  // invalidated.
  if (!(m_flags & kInvalid) && !invalidateDrawnOn(changed)) invalidate();
  invalidateModels(QeGiBaseVectorizerImpl::kLayerInvisible);
  m_frozenAtUpdate = m_frozenLayers;
}

// Returns false when it cannot tell which areas are affected, and the caller then redraws
// everything. The recordings are gathered first and the areas invalidated afterwards, so a node
// that cannot be judged ends the work before any area has been marked.
bool QeGsViewImpl::invalidateDrawnOn(const std::vector<QeOpaqueId>& layers) {
  if (!m_device) return false;
  std::vector<const QeGsEntityNode::Cached*> drawn;
  for (const QeGsViewDrawableEntry& entry : m_drawables) {
    auto* base = dynamic_cast<QeGsBaseModel*>(entry.model);
    QeGsNode* node = base ? base->findNode(entry.persistentId) : nullptr;
    if (!node) continue;
    const auto take = [&](QeGsNode* entity) {
      if (!entity || entity->kind() != QeGsNodeKind::kEntity) return false;
      drawn.push_back(static_cast<QeGsEntityNode*>(entity)->metafileFor(m_viewIndex, m_regenType));
      return true;
    };
    if (QeGsContainerNode* container = QeGsContainerNode::cast(node)) {
      if (!base->source()) return false;
      for (const QeOpaqueId& id : container->entities(*base->source()))
        if (QeGsNode* child = base->findNode(id); child && !take(child)) return false;
    } else if (!take(node)) {
      return false;
    }
  }
  for (const QeGsEntityNode::Cached* recording : drawn) {
    // Not drawn yet: the view is invalid until it is, whatever it shows.
    if (!recording || !qegsDrawsOnLayers(*recording, layers)) continue;
    if (!recording->extents.isValidExtents()) return false;
    invalidateExtents(recording->extents, recording->lineWeight);
  }
  return true;
}

void QeGsViewImpl::copyViewParametersTo(QeGsViewImpl& other) const {
  // Goes through the other view's setters, so its cached matrices, culling volume and invalid
  // state follow. The frozen layers are cleared first, so the other view ends with exactly this
  // view's set.
  other.setViewportPoints(m_deviceLowerLeft, m_deviceUpperRight);
  other.setDeviceAxes(m_xReversed, m_yReversed);
  other.setViewport(m_lowerLeft, m_upperRight);
  other.setView(m_position, m_target, m_up, m_fieldWidth, m_fieldHeight, isPerspective() ? kPerspective : kParallel);
  other.setLensLength(m_lensLength);
  other.setFrontClip(m_frontClip);
  other.setBackClip(m_backClip);
  other.setEnableFrontClip(isFrontClipped());
  other.setEnableBackClip(isBackClipped());
  other.setMode(m_renderMode);
  other.setLineTypeScaleMultiplier(m_linetypeScale);
  other.setLineTypeScale2(m_linetypeScale2);
  if (m_lineWeights.empty())
    other.setLineWeightToDcScale(m_lineWeightScale);
  else
    other.setLineWeightEnum(static_cast<int>(m_lineWeights.size()), m_lineWeights.data());
  other.setViewportClipRegion(static_cast<int>(m_clipCounts.size()), m_clipCounts.data(), m_clipPoints.data());
  other.setViewportBorderProperties(m_borderColor, m_borderWidth);
  other.setViewportBorderVisibility(isViewportBorderVisible());
  other.setDisplayFlagMode(displayFlagMode());
  other.setVisualStyle(visualStyle());
  other.clearFrozenLayers();
  for (const QeOpaqueId& layer : m_frozenLayers) other.freezeLayer(layer);
  if (isVisible())
    other.show();
  else
    other.hide();
}

QeGsViewImpl* QeGsViewImpl::cloneView(bool cloneParameters, bool cloneGeometry) const {
  // The device creates and owns the clone, so a view without a device cannot be cloned. The clone
  // is not in the device's drawing order until it is added there.
  if (!m_device) return nullptr;
  auto* view = static_cast<QeGsViewImpl*>(m_device->createView());
  // The clone shows what this view shows, at an index of its own: two
  // views at one index would share their models' records of the view.
  QeGsViewInfo info = m_info;
  info.flags &= ~QeGsViewInfo::kUseRequestedIndex;
  view->setViewInfo(info);
  if (cloneParameters) copyViewParametersTo(*view);
  if (cloneGeometry) {
    for (const QeGsViewDrawableEntry& entry : m_drawables) {
      if (!entry.persistentId.isNull())
        view->addById(entry.persistentId, entry.model);
      else
        view->add(entry.transient, entry.model);
    }
  }
  return view;
}

QeGeExtents3d qegsTransformedBox(const QeGeExtents3d& box, const QeGeMatrix3d& matrix) {
  return qegiTransformedBox(box, matrix);
}

// ---------------------------------------------------------------------------
// The device.

QeGsBaseVectorizeDevice::QeGsBaseVectorizeDevice() = default;
QeGsBaseVectorizeDevice::~QeGsBaseVectorizeDevice() = default;

QeGsView* QeGsBaseVectorizeDevice::createView() {
  std::unique_ptr<QeGsViewImpl> view = newView();
  view->init(this);
  // Ownership lies in this list, while m_views holds plain pointers in drawing order. Erasing a
  // view thus takes it out of the drawing without destroying it, and a created view is not drawn
  // until it is added.
  m_owned.push_back(std::move(view));
  return m_owned.back().get();
}

void QeGsBaseVectorizeDevice::add(QeGsView* view) {
  if (view) m_views.push_back(view);
}

bool QeGsBaseVectorizeDevice::erase(QeGsView* view) {
  auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end()) return false;
  m_views.erase(it);
  return true;
}

QeGsView* QeGsBaseVectorizeDevice::viewAt(int index) const {
  if (index < 0 || index >= numViews()) throw QeError_InvalidIndex();
  return m_views[static_cast<std::size_t>(index)];
}

void QeGsBaseVectorizeDevice::update() {}

void QeGsBaseVectorizeDevice::dropInvalidRectsWithin(const std::int32_t rect[4]) {
  // For the rectangle 0, 0, 100, 100 an entry of 10, 10, 50, 50 goes, while one of 90, 0, 110, 20
  // stays because it reaches past the right side.
  std::erase_if(m_invalidRects, [rect](const std::array<std::int32_t, 4>& r) {
    return r[0] >= rect[0] && r[1] >= rect[1] && r[2] <= rect[2] && r[3] <= rect[3];
  });
}

QeGsViewDrawableHider::QeGsViewDrawableHider(QeGsViewImpl& view) : m_view(view) {
  std::vector<QeGsViewDrawableEntry>& entries = view.m_drawables;
  try {
    // Runs from the back, so removing an entry does not shift those still to be visited and each
    // recorded index is the original one. Models stay attached and nothing is invalidated, since
    // the entries are due to return.
    for (std::size_t i = entries.size(); i-- > 0;) {
      const std::shared_ptr<const QeGiDrawable> drawable = view.drawableOf(entries[i]);
      if (!view.isKindOfIndirect(drawable.get(), QeGiIndirectEntityAccessor::kLayout)) continue;
      m_taken.push_back(entries[i]);
      m_indexes.push_back(i);
      if (entries[i].model) --view.m_modelCount;
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
  } catch (...) {
    // No destructor runs for a hider that was never made.
    putBack();
    throw;
  }
}

QeGsViewDrawableHider::~QeGsViewDrawableHider() { putBack(); }

void QeGsViewDrawableHider::putBack() {
  std::vector<QeGsViewDrawableEntry>& entries = m_view.m_drawables;
  // Restores in the reverse order of taking, lowest index first. After entries 4 and 1 were taken,
  // 1 goes back first, which makes index 4 right again for the other. An index past the end, if
  // the list has shrunk meanwhile, appends.
  for (std::size_t k = m_taken.size(); k-- > 0;) {
    const std::size_t at = std::min(m_indexes[k], entries.size());
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), m_taken[k]);
    if (m_taken[k].model) ++m_view.m_modelCount;
  }
  m_taken.clear();
  m_indexes.clear();
}

QeGsViewImpl* QeGsBaseVectorizeDevice::firstFlaggedView() const {
  for (QeGsView* view : m_views) {
    auto* impl = dynamic_cast<QeGsViewImpl*>(view);
    if (!impl) continue;
    QeGsViewInfo info;
    impl->getViewInfo(info);
    if (info.flags & QeGsViewInfo::kEnclosing) return impl;
  }
  return nullptr;
}

std::int32_t QeGsBaseVectorizeDevice::takeViewIndex() {
  if (!m_freeIndexes.empty()) {
    const std::int32_t index = m_freeIndexes.back();
    m_freeIndexes.pop_back();
    return index;
  }
  return m_nextIndex++;
}

void QeGsBaseVectorizeDevice::returnViewIndex(std::int32_t index) {
  // Giving back the highest index lowers the counter; others wait in a list and are handed out
  // first, latest returned first. With 0, 1 and 2 in use, returning 1 and then asking again yields
  // 1, not 3.
  if (index == m_nextIndex - 1)
    --m_nextIndex;
  else
    m_freeIndexes.push_back(index);
}

bool QeGsBaseVectorizeDevice::isViewIndexValid(std::int32_t index) const {
  return index >= 0 && index < m_nextIndex && std::find(m_freeIndexes.begin(), m_freeIndexes.end(), index) == m_freeIndexes.end();
}

// ---------------------------------------------------------------------------
// User context, properties and reactors.

void QeGsViewImpl::setUserGiContext(QeGiContext* context, QeGsDrawableSource* opener) {
  m_userContext = context;
  // The opener counts only together with a context. Without one it is dropped, and drawableOf then
  // finds nothing for entries held by id.
  m_opener = context ? opener : nullptr;
  invalidate();
}

bool QeGsViewImpl::contextFlag1() const { return m_userContext && m_userContext->isPlotGeneration(); }

double QeGsViewImpl::viewportPercent() const {
  return m_userContext ? m_userContext->viewportPercent(m_info.viewportObjectId) : 0.0;
}

void QeGsViewImpl::setPropertiesObject(QeGsProperties* properties) { m_properties = properties; }

QeGsProperties* QeGsViewImpl::propertiesObject() const { return static_cast<QeGsProperties*>(m_properties.get()); }

namespace {

QeGsPropertiesPtr propertiesOfKind(const QeGsViewImpl& view, std::uint32_t kind) {
  QeGsProperties* properties = view.propertiesObject();
  return properties ? properties->propertiesOfKind(kind) : QeGsPropertiesPtr();
}

void updateKind(QeGsViewImpl& view, std::uint32_t kind, const QeOpaqueId& id) {
  QeGsPropertiesPtr properties = propertiesOfKind(view, kind);
  if (!properties) return;
  // Declared outside the block, so the opened drawable stays held until update has finished with
  // it. A null id, or one that opens nothing, passes a null drawable on.
  std::unique_ptr<QeGsDrawableSource::Held> held;
  // The properties' own way of opening goes before the view's.
  if (!id.isNull()) {
    if (properties->openFunction())
      held = properties->openFunction()(id);
    else if (QeGsDrawableSource* opener = view.drawableOpener())
      held = opener->open(id);
  }
  properties->update(held ? held->drawable() : nullptr, &view, kind);
}

QeSmartPtr<QeGsVisualStyleProperties> visualStyleProperties(const QeGsViewImpl& view) {
  QeGsPropertiesPtr properties = propertiesOfKind(view, QeGsProperties::kVisualStyle);
  if (!properties) return QeSmartPtr<QeGsVisualStyleProperties>();
  QeSmartPtr<QeGsVisualStyleProperties> style(dynamic_cast<QeGsVisualStyleProperties*>(properties.get()));
  // Properties that exist but are of another class are an error, whereas missing ones give an
  // empty pointer that callers treat as nothing to do.
  if (!style) throw QeError(eQeNotThatKindOfClass);
  return style;
}

}  // namespace

void QeGsViewImpl::setKind2Property(const QeOpaqueId& id) { updateKind(*this, QeGsProperties::kBackground, id); }

void QeGsViewImpl::setKind4Value(const QeOpaqueId& id) { updateKind(*this, QeGsProperties::kVisualStyle, id); }

QeOpaqueId QeGsViewImpl::kind2Property() const {
  QeGsPropertiesPtr properties = propertiesOfKind(*this, QeGsProperties::kBackground);
  return properties ? properties->heldDrawableId() : QeOpaqueId();
}

QeOpaqueId QeGsViewImpl::kind4Property() const {
  QeGsPropertiesPtr properties = propertiesOfKind(*this, QeGsProperties::kVisualStyle);
  return properties ? properties->heldDrawableId() : QeOpaqueId();
}

void QeGsViewImpl::setKind4Property(const QeGiVisualStyle& style) {
  if (QeSmartPtr<QeGsVisualStyleProperties> properties = visualStyleProperties(*this)) properties->setStyle(style);
}

void QeGsViewImpl::setVisualStyle(const QeGiVisualStyle* style) {
  if (!style) {
    m_visualStyle.reset();
  } else {
    // Copies the style, so the caller's object need not outlive the call. The copy is complete
    // before the old one is let go, so the view's own current style may be passed in.
    auto copy = std::make_shared<QeGiVisualStyleDataContainer>();
    QeGiVisualStyle::assign(*copy, *style);
    m_visualStyle = std::move(copy);
  }
  invalidate();
}

const QeGiVisualStyle* QeGsViewImpl::visualStyle() const { return m_visualStyle.get(); }

bool QeGsViewImpl::testKind4Value(QeGiVisualStyle& out) const {
  QeSmartPtr<QeGsVisualStyleProperties> properties = visualStyleProperties(*this);
  if (!properties) return false;
  properties->copyStyleTo(out);
  return true;
}

void QeGsViewImpl::select(const std::int32_t* points, int count, QeGiSelectReactor& reactor, std::int32_t mode) {
  if (count > 0 && !points) throw QeError(eQeInvalidInput);
  std::vector<QeGePoint2d> device;
  device.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) device.emplace_back(points[2 * i], points[2 * i + 1]);
  // Clears the selecting flag on every way out, including an exception from the reactor or from
  // the selection itself.
  struct Selecting {
    std::uint32_t& flags;
    ~Selecting() { flags &= ~kSelecting; }
  } selecting{m_flags};
  m_flags |= kSelecting;
  selectWithPoints(device.data(), count, reactor, mode);
}

void QeGsViewImpl::addReactor(QeGsViewReactor* reactor) {
  if (!reactor) return;
  // Made on first use and held by a shared pointer, which lets the destructor keep the list alive
  // while reactors change it. Registering the same reactor twice leaves one entry, so it is told
  // once.
  if (!m_reactors) m_reactors = std::make_shared<std::vector<QeGsViewReactor*>>();
  if (std::find(m_reactors->begin(), m_reactors->end(), reactor) == m_reactors->end())
    m_reactors->push_back(reactor);
}

void QeGsViewImpl::removeReactor(QeGsViewReactor* reactor) {
  if (!m_reactors) return;
  m_reactors->erase(std::remove(m_reactors->begin(), m_reactors->end(), reactor), m_reactors->end());
}
