// The camera's glyph: a box body with a lens barrel towards the target, a
// viewfinder and a button, of constant size on the screen; while
// highlighted or outside a database also its frustum and clipping planes.

#include <cmath>

#include "database/render/QeDbCamera.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiContextualColors.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewport.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "kernel/QeEntityColor.h"

namespace {

QeEntityColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Red goes to bits 16 to 23, green to 8 to 15 and blue to the low byte, so rgb(51, 102, 255)
  // packs as 0xC23366FF.
  return QeEntityColor(0xC2000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b);
}

const QeEntityColor kGlyphColor = rgb(51, 102, 255);
const QeEntityColor kFrustumColor = rgb(255, 102, 102);
// Has to stay below kGlyphColor: objects at namespace scope are initialised in the order they are
// defined, and this one copies the other.
const QeEntityColor kClippingColor = kGlyphColor;

// Glyph segments in glyph units: (a, b, c) along S, U and D.
struct Segment {
  // One unit is the radius of the lens circles; negative D lies behind the camera position, away
  // from the target.
  double from[3], to[3];
};
const Segment kSegments[] = {
    // The two lens circles joined.
    {{0, 1, 0}, {0, 1, 1}}, {{-1, 0, 0}, {-1, 0, 1}}, {{0, -1, 0}, {0, -1, 1}}, {{1, 0, 0}, {1, 0, 1}},
    // The body.
    {{-1.5, 1.3, 0}, {2.7, 1.3, 0}}, {{2.7, 1.3, 0}, {2.7, -1.3, 0}}, {{2.7, -1.3, 0}, {-1.5, -1.3, 0}},
    {{-1.5, -1.3, 0}, {-1.5, 1.3, 0}}, {{-1.5, 1.3, -1.4}, {2.7, 1.3, -1.4}}, {{2.7, 1.3, -1.4}, {2.7, -1.3, -1.4}},
    {{2.7, -1.3, -1.4}, {-1.5, -1.3, -1.4}}, {{-1.5, -1.3, -1.4}, {-1.5, 1.3, -1.4}},
    {{-1.5, 1.3, -1.4}, {-1.5, 1.3, 0}}, {{2.7, 1.3, -1.4}, {2.7, 1.3, 0}}, {{2.7, -1.3, -1.4}, {2.7, -1.3, 0}},
    {{-1.5, -1.3, -1.4}, {-1.5, -1.3, 0}},
    // The viewfinder.
    {{-0.7, 1.8, 0}, {0.7, 1.8, 0}}, {{0.7, 1.8, 0}, {0.7, 1.8, -1.4}}, {{0.7, 1.8, -1.4}, {-0.7, 1.8, -1.4}},
    {{-0.7, 1.8, -1.4}, {-0.7, 1.8, 0}}, {{-0.7, 1.8, 0}, {-0.7, 1.3, 0}}, {{0.7, 1.8, 0}, {0.7, 1.3, 0}},
    {{0.7, 1.8, -1.4}, {0.7, 1.3, -1.4}}, {{-0.7, 1.8, -1.4}, {-0.7, 1.3, -1.4}},
    {{-0.7, 1.3, -1.4}, {-0.7, 1.3, 0}}, {{0.7, 1.3, -1.4}, {0.7, 1.3, 0}},
    // The button.
    {{1.7, 1.4, -0.4}, {2.2, 1.4, -0.4}}, {{2.2, 1.4, -0.4}, {2.2, 1.3, -0.4}}, {{2.2, 1.3, -0.4}, {1.7, 1.3, -0.4}},
    {{1.7, 1.3, -0.4}, {1.7, 1.4, -0.4}}, {{1.7, 1.4, -1.0}, {2.2, 1.4, -1.0}}, {{2.2, 1.4, -1.0}, {2.2, 1.3, -1.0}},
    {{2.2, 1.3, -1.0}, {1.7, 1.3, -1.0}}, {{1.7, 1.3, -1.0}, {1.7, 1.4, -1.0}}, {{1.7, 1.4, -1.0}, {1.7, 1.4, -0.4}},
    {{2.2, 1.4, -1.0}, {2.2, 1.4, -0.4}}, {{2.2, 1.3, -1.0}, {2.2, 1.3, -0.4}}, {{1.7, 1.3, -1.0}, {1.7, 1.3, -0.4}},
};

// Takes world coordinates and hands the geometry model ones. The transform is read once, at
// construction, and the geometry is held by reference, so a painter must not outlive the draw
// call.
class Painter {
public:
  Painter(QeGiViewportGeometry& geometry) : m_g(geometry), m_toModel(geometry.getWorldToModelTransform()) {}
  void segment(const QeGePoint3d& a, const QeGePoint3d& b) {
    const QeGePoint3d points[2] = {QeGePoint3d(a).transformBy(m_toModel), QeGePoint3d(b).transformBy(m_toModel)};
    m_g.polyline(2, points, nullptr, -1);
  }
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
    m_g.circle(QeGePoint3d(center).transformBy(m_toModel), radius, QeGeVector3d(normal).transformBy(m_toModel));
  }
  // The four sides of a rectangle given corner by corner.
  void rectangle(const QeGePoint3d (&corners)[4]) {
    // The modulo closes the loop with side 3-0. Corners have to come in order round the edge, or
    // diagonals are drawn.
    for (int i = 0; i < 4; ++i) segment(corners[i], corners[(i + 1) % 4]);
  }

private:
  QeGiViewportGeometry& m_g;
  QeGeMatrix3d m_toModel;
};

}  // namespace

void QeDbCameraImpl::drawGlyph(const QeDbObject* camera, QeGiViewportDraw* draw) const {
  double pixels[2] = {0.0, 0.0};
  draw->viewport().getNumPixelsInUnitSquare(position, pixels, true);
  // Without a usable pixel density the division for `s` would blow up, so nothing is drawn, the
  // frustum included.
  if (std::fabs(pixels[0]) <= 1e-10 || std::fabs(pixels[1]) <= 1e-10) return;
  const QeGiContext* context = draw->context();
  const int glyphPixels = qedbCameraGlyphPixels(static_cast<int>(context ? context->percentByKind(1) : 50));
  // World length of one glyph unit: with 10 pixels per unit both ways and a 20 pixel glyph, s is
  // 2.
  const double s = glyphPixels / ((pixels[0] + pixels[1]) * 0.5);
  QeGeVector3d d = target - position;
  // A camera on its target has no direction to draw along; the negated test also turns away a NaN
  // length.
  if (!(d.length() > 1e-10)) return;
  d.normalize(QeGeTolerance(1e-10, 1e-10));
  QeGeVector3d u = QeGeMatrix3d::planeToWorld(d).getCsYAxis();
  u.rotateBy(twistAngle, -d);
  // Unit length, as d and u are perpendicular unit vectors: d (0, 0, -1) and u (0, 1, 0) give (1,
  // 0, 0), the right-hand side as the camera sees it.
  const QeGeVector3d side = d.crossProduct(u);
  const auto at = [&](const double (&p)[3]) { return position + (side * p[0] + u * p[1] + d * p[2]) * s; };

  QeEntityColor glyphColor = kGlyphColor, frustumColor = kFrustumColor, clippingColor = kClippingColor;
  if (const QeGiContextualColors* colors = draw->viewport().contextualColors()) {
    glyphColor = colors->cameraGlyphsColor();
    frustumColor = colors->cameraFrustumColor();
    clippingColor = colors->cameraClippingColor();
  }
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  traits.setTrueColor(glyphColor);
  traits.setFillType(2);
  Painter paint(draw->geometry());
  paint.circle(position, s, d);
  paint.circle(position + d * s, s, d);
  for (const Segment& segment : kSegments) paint.segment(at(segment.from), at(segment.to));

  if (!(flags & kHighlighted) && camera->database()) return;
  // Measured again because d was normalized above.
  const double dist = (target - position).length();
  // Half extents of the view at distance 1: a field of 90 degrees gives 1, so the rectangle 10
  // away is 20 wide.
  const double tx = std::tan(horizontalFieldOfView / 2), ty = std::tan(verticalFieldOfView / 2);
  // Clip distances count from the target back towards the camera: with dist 10, a front clip of 4
  // puts the plane 6 from the camera, and a back clip of -5 puts it at 15.
  const double nearDistance = dist - frontClipDistance;
  const double farDistance = isBackClipOn ? dist - backClipDistance : dist;
  // Corner i has the same signs at every distance, so equal indices lie on one ray from the
  // camera; the frustum edges below rely on that.
  const auto rectangle = [&](double distance, QeGePoint3d (&corners)[4]) {
    static const int signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
      corners[i] = position + d * distance + (side * (signs[i][0] * tx) + u * (signs[i][1] * ty)) * distance;
  };
  QeGePoint3d atTarget[4], atNear[4], atFar[4];
  rectangle(dist, atTarget);
  rectangle(nearDistance, atNear);
  rectangle(farDistance, atFar);
  traits.setTrueColor(frustumColor);
  paint.segment(position, position + d * farDistance);
  paint.rectangle(atTarget);
  // Each edge starts at the front plane, or at the camera itself when that clip is off, and ends
  // at the back plane or else at the target.
  for (int i = 0; i < 4; ++i)
    paint.segment(isFrontClipOn ? atNear[i] : position, isBackClipOn ? atFar[i] : atTarget[i]);
  if (isFrontClipOn) {
    traits.setTrueColor(clippingColor);
    paint.rectangle(atNear);
  }
  if (isBackClipOn) {
    // Set again because the front clip block, which also sets it, may have been skipped.
    traits.setTrueColor(clippingColor);
    paint.rectangle(atFar);
  }
}
