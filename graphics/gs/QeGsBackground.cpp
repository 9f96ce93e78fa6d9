/*
 * Draws a view's background by working out device-space corners from the view's rectangle and
 * handing polygons or an image grid to the output. The polygon kinds share one display, which
 * computes the corners and passes them to a virtual draw; the image kind has its own display
 * because it must load and place a picture. What is sent depends on the output's flags, and a
 * shape the output does not take is skipped. Objects come from a class table in kind-index order,
 * through the class registry.
 */
#include "graphics/gs/QeGsBackground.h"

#include <algorithm>
#include <string_view>
#include <iterator>
#include <cmath>
#include <numbers>

#include "graphics/gi/QeGiRasterLoader.h"
#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

// The corners run low-left, low-right, high-right, high-left in eye coordinates at depth 0.
// Callers rely on that order: points[1] - points[0] is the across side and points[3] - points[0]
// the up side. The array needs room for five points.
void qegsViewDeviceRectangle(const QeGsViewImpl& view, QeGePoint3d points[5]) {
  QeGePoint2d low, high;
  view.eyeRectangle(low, high);
  const QeGeMatrix3d toDevice = view.worldToDeviceMatrix() * view.eyeToWorldMatrix();
  points[0].set(low.x, low.y, 0);
  points[1].set(high.x, low.y, 0);
  points[2].set(high.x, high.y, 0);
  points[3].set(low.x, high.y, 0);
  for (int i = 0; i < 4; ++i) points[i].transformBy(toDevice);
  points[4] = points[0];
}

namespace {

class BackgroundBase : public QeGsBackground {
public:
  explicit BackgroundBase(int kind) : m_kind(kind) {}
  int backgroundKindIndex() const override { return m_kind; }
  void display(const QeGsViewImpl& view, const QeGiBackgroundTraitsImpl& data, QeGsBackgroundOutput* output,
               QeGiBaseVectorizerImpl* vectorizer) const override {
    if (vectorizer) vectorizer->renderMode();
    QeGePoint3d points[5];
    qegsViewDeviceRectangle(view, points);
    draw(points, data, output);
  }

protected:
  // Draws nothing unless overridden, which is how the ground plane and sky kinds stay blank.
  virtual void draw(const QeGePoint3d*, const QeGiBackgroundTraitsImpl&, QeGsBackgroundOutput*) const {}

private:
  int m_kind;
};

class SolidBackground : public BackgroundBase {
public:
  SolidBackground() : BackgroundBase(kSolid) {}

protected:
  void draw(const QeGePoint3d* points, const QeGiBackgroundTraitsImpl& data,
            QeGsBackgroundOutput* output) const override {
    if (output && (output->backgroundFlags() & QeGsBackgroundOutput::kOneColorPolygons))
      output->polygon(4, points, data.colors[0]);
  }
};

class GradientBackground : public BackgroundBase {
public:
  GradientBackground() : BackgroundBase(kGradient) {}

protected:
  void draw(const QeGePoint3d* p, const QeGiBackgroundTraitsImpl& data, QeGsBackgroundOutput* output) const override {
    if (!output) return;
    QeGeVector3d d = p[3] - p[0], e = p[1] - p[0];
    const double length = d.length();
    // Written as a negated comparison so that a NaN length is turned away too, before the division
    // below.
    if (!(length > 0.0) || e.isZeroLength()) return;
    d /= length;
    e = e.normal();
    const double rotation = data.values[2];
    if (rotation != 0.0) {
      const QeGeVector3d normal = e.crossProduct(d).normal();
      // Both axes turn by the same angle in degrees about the rectangle's normal, so they stay
      // perpendicular. With e = (1,0,0) and d = (0,1,0), a rotation of 90 gives d = (-1,0,0): the
      // top colour then lies to the left.
      d.rotateBy(rotation * std::numbers::pi / 180.0, normal);
      e.rotateBy(rotation * std::numbers::pi / 180.0, normal);
    }
    QeGePoint3d centre = p[0] + (p[2] - p[0]) * 0.5;
    double front = 0.0, back = 0.0, across = 0.0;
    // Measures how far the corners reach from the centre along the turned axes. An unrotated
    // rectangle 200 wide and 100 high gives front 50, back -50 and across 100.
    for (int i = 0; i < 4; ++i) {
      const QeGeVector3d offset = p[i] - centre;
      front = std::max(front, offset.dotProduct(d));
      back = std::min(back, offset.dotProduct(d));
      across = std::max(across, std::fabs(offset.dotProduct(e)));
    }
    const double horizon = data.values[0], height = data.values[1];
    if (horizon != 0.5) {
      // Moves the origin of the bands to the horizon and measures front and back from there, so
      // they still mark the same edges. With front 50 and horizon 0.75 the shift is 25, leaving
      // front 25 and back -75.
      const double shift = (horizon - 0.5) * 2.0 * front;
      centre += d * shift;
      front -= shift;
      back -= shift;
    }
    // How far shading runs to each side of the horizon: a length of 100 and a height of 0.25 give
    // 25.
    const double reach = height == 0.0 ? length : height * length;
    // A band from s0 to s1 along d, across the whole rectangle.
    const auto band = [&](double s0, double s1, const QeEntityColor& c0, const QeEntityColor& c1, bool shaded) {
      const QeGePoint3d quad[4] = {centre + d * s0 - e * across, centre + d * s1 - e * across,
                                   centre + d * s1 + e * across, centre + d * s0 + e * across};
      if (shaded && (output->backgroundFlags() & QeGsBackgroundOutput::kVertexColorPolygons)) {
        // Follows the quad's corner order: the first and last corners lie at s0, the two between
        // at s1.
        const QeEntityColor colors[4] = {c0, c1, c1, c0};
        output->polygon(4, quad, colors);
      } else if (!shaded && (output->backgroundFlags() & QeGsBackgroundOutput::kOneColorPolygons)) {
        output->polygon(4, quad, c0);
      }
    };
    const QeEntityColor& top = data.colors[0];
    const QeEntityColor& middle = data.colors[1];
    const QeEntityColor& bottom = data.colors[2];
    if (std::fabs(height) > 1e-10) {
      band(-reach, 0.0, bottom, middle, true);
      band(0.0, reach, middle, top, true);
    } else {
      band(-reach, reach, bottom, top, true);
    }
    // Plain bands fill what the shading leaves between its ends and the rectangle's edges. With
    // front 50 and reach 25, the top colour covers 25 to 50.
    if (front > reach) band(reach, front, top, top, false);
    if (back < -reach) band(back, -reach, bottom, bottom, false);
  }
};

class EmptyBackground : public BackgroundBase {
public:
  explicit EmptyBackground(int kind) : BackgroundBase(kind) {}
};

}  // namespace

QeGiRasterImagePtr QeGsImageBackground::loadImage(const QeString& fileName, const QeGiContext* context) const {
  try {
    return qegiLoadRasterImage(fileName, context);
  } catch (const QeError&) {
    // A picture that does not load draws nothing.
    return QeGiRasterImagePtr();
  }
}

void QeGsImageBackground::display(const QeGsViewImpl& view, const QeGiBackgroundTraitsImpl& data,
                                  QeGsBackgroundOutput* output, QeGiBaseVectorizerImpl* vectorizer) const {
  if (vectorizer) vectorizer->renderMode();
  // Comes before the output is checked, so a display without an output still loads the picture.
  if (!m_image) m_image = loadImage(data.imageFileName, vectorizer ? vectorizer->giContext() : nullptr);
  if (!m_image || !output || !(output->backgroundFlags() & QeGsBackgroundOutput::kImages)) return;
  const double width = m_image->widthInPixels(), height = m_image->heightInPixels();
  QeGePoint3d p[5];
  qegsViewDeviceRectangle(view, p);
  const double length1 = (p[1] - p[0]).length(), length2 = (p[3] - p[0]).length();
  // All four lengths are divisors further down.
  if (!(width > 0.0 && height > 0.0 && length1 > 0.0 && length2 > 0.0)) return;
  const QeGeVector3d u = (p[1] - p[0]) / length1, v = (p[3] - p[0]) / length2;
  const auto place = [&](const QeGePoint3d& origin, double a, double b, int columns, int rows, bool onPixels) {
    const QeGePoint3d corners[4] = {origin, origin + u * a, origin + u * a + v * b, origin + v * b};
    if (onPixels)
      output->imageOnPixels(corners, *m_image, columns, rows);
    else
      output->image(corners, *m_image, columns, rows);
  };
  const bool fit = data.imageFlags[0], keepAspect = data.imageFlags[1], tiled = data.imageFlags[2];
  if (fit) {
    QeGePoint3d origin = p[0];
    double a = length1, b = length2;
    if (keepAspect) {
      // The edge of the smaller pixels grows until both are alike.
      if (a / width < b / height) {
        const double grow = b / height * width - a;
        origin -= u * (grow / 2.0);
        a += grow;
      } else if (b / height < a / width) {
        // An image of 100 by 100 in a view of 200 by 100 has pixels 2 wide and 1 high, so b grows
        // by 100 to 200. Moving the origin back by half of that, 50, keeps the picture centred,
        // with equal parts beyond both edges.
        const double grow = a / width * height - b;
        origin -= v * (grow / 2.0);
        b += grow;
      }
    }
    place(origin, a, b, 1, 1, false);
    return;
  }
  double xResolution = 0.0, yResolution = 0.0;
  m_image->resolution(xResolution, yResolution);
  // A zero resolution would make the tile size below infinite.
  if (std::fabs(xResolution) <= 1e-10) xResolution = 100.0;
  if (std::fabs(yResolution) <= 1e-10) yResolution = 100.0;
  // The rectangle is in device coordinates: its edges rounded to whole
  // pixels give the length of one.
  const double pixel1 = length1 / std::max(1.0, std::round(length1));
  // A side of 199.6 rounds to 200 pixels of 0.998 each. The floor of 1 covers a side under half a
  // pixel, which would round to 0 and divide by zero.
  const double pixel2 = length2 / std::max(1.0, std::round(length2));
  QeGePoint3d centre = p[0] + (p[2] - p[0]) * 0.5;
  if (data.values[0] != 0.0) centre += u * (data.values[0] * pixel1);
  if (data.values[1] != 0.0) centre += v * (data.values[1] * pixel2);
  const double tileWidth = width / xResolution * pixel1 * data.values[2];
  const double tileHeight = height / yResolution * pixel2 * data.values[3];
  // Turns away a zero, negative, NaN or infinite size before it divides the view's sides.
  if (!(tileWidth > 0.0 && tileHeight > 0.0) || !std::isfinite(tileWidth) || !std::isfinite(tileHeight)) return;
  const QeGePoint3d lower = centre - u * (tileWidth / 2.0) - v * (tileHeight / 2.0);
  if (!tiled) {
    place(lower, tileWidth, tileHeight, 1, 1, true);
    return;
  }
  // The extra tile makes up for a grid that starts up to one tile before the corner. A side of 100
  // with tiles of 30 takes 4 + 1 = 5, or 150 in all, of which less than 30 lies before the corner.
  const double columns = std::ceil(length1 / tileWidth) + 1.0, rows = std::ceil(length2 / tileHeight) + 1.0;
  // A scale that makes millions of tiles is a damaged drawing, not a design.
  if (columns * rows > 1e7) return;
  const QeGeVector3d toCorner = p[0] - lower;
  // Steps in whole tiles from the centred one, so the pattern stays aligned with it. Rounding down
  // matters for negative distances: -35 with tiles of 30 gives -2 steps, a start 25 before the
  // corner, where -1 step would leave a gap of 5.
  const QeGePoint3d start = lower + u * (std::floor(toCorner.dotProduct(u) / tileWidth) * tileWidth) +
                            v * (std::floor(toCorner.dotProduct(v) / tileHeight) * tileHeight);
  // The limit on the tile count above also keeps both casts within the range of int.
  place(start, columns * tileWidth, rows * tileHeight, static_cast<int>(columns), static_cast<int>(rows), true);
}

namespace {

template <class T> QeRxObjectPtr newBackground() { return QeRxObjectPtr(new QeRxObjectImpl<T>(), kQeAdoptRef); }
// The kind is a template argument because the table holds plain function pointers, which cannot
// carry a value of their own.
template <int Kind> QeRxObjectPtr newEmptyBackground() {
  return QeRxObjectPtr(new QeRxObjectImpl<EmptyBackground>(Kind), kQeAdoptRef);
}

// In kind-index order.
struct BackgroundClass {
  const char16_t* name;
  QeRxObjectPtr (*make)();
};
// qegsCreateBackground indexes this table by kind, so the order must follow KindIndex.
constexpr BackgroundClass kBackgroundClasses[] = {
    {u"QeGsSolidBackgroundImpl", &newBackground<SolidBackground>},
    {u"QeGsGradientBackgroundImpl", &newBackground<GradientBackground>},
    {u"QeGsImageBackgroundImpl", &newBackground<QeGsImageBackground>},
    {u"QeGsGroundPlaneBackgroundImpl", &newEmptyBackground<QeGsBackground::kGroundPlane>},
    {u"QeGsSkyBackgroundImpl", &newEmptyBackground<QeGsBackground::kSky>},
};

}  // namespace

QeRxObjectPtr (*qegsBackgroundCreator(const char16_t* className))() {
  if (!className) return nullptr;
  for (const BackgroundClass& c : kBackgroundClasses)
    if (std::u16string_view(c.name) == className) return c.make;
  return nullptr;
}

QeGsBackgroundPtr qegsCreateBackground(int kindIndex) {
  if (kindIndex < 0 || kindIndex >= static_cast<int>(std::size(kBackgroundClasses))) return QeGsBackgroundPtr();
  // Goes through the registry by name and does not call the table's own make function, so the
  // registered class decides what is created.
  QeRxClass* cls = FindRxClass(kBackgroundClasses[kindIndex].name);
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  auto* background = dynamic_cast<QeGsBackground*>(made.get());
  if (!background) {
    // An empty result has no class descriptor to report and falls through to the plain error.
    if (made) QeThrowNotThatKindOfClass(made->classDescriptor(), cls);
    throw QeError(eQeNotThatKindOfClass);
  }
  return QeGsBackgroundPtr(background);
}

int qegsBackgroundKindIndex(int drawableKind) {
  switch (drawableKind) {
    case QeGiBackgroundTraitsImpl::kSolid: return QeGsBackground::kSolid;
    case QeGiBackgroundTraitsImpl::kGradient: return QeGsBackground::kGradient;
    case QeGiBackgroundTraitsImpl::kImage: return QeGsBackground::kImage;
    case QeGiBackgroundTraitsImpl::kGroundPlane: return QeGsBackground::kGroundPlane;
    case QeGiBackgroundTraitsImpl::kSky: return QeGsBackground::kSky;
    // qegsCreateBackground answers -1 with an empty pointer, so the result can be passed straight
    // on.
    default: return -1;
  }
}
