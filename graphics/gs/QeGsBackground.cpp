#include "graphics/gs/QeGsBackground.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGsViewImpl.h"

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
    if (!(length > 0.0) || e.isZeroLength()) return;
    d /= length;
    e = e.normal();
    const double rotation = data.values[2];
    if (rotation != 0.0) {
      const QeGeVector3d normal = e.crossProduct(d).normal();
      d.rotateBy(rotation * std::numbers::pi / 180.0, normal);
      e.rotateBy(rotation * std::numbers::pi / 180.0, normal);
    }
    QeGePoint3d centre = p[0] + (p[2] - p[0]) * 0.5;
    double front = 0.0, back = 0.0, across = 0.0;
    for (int i = 0; i < 4; ++i) {
      const QeGeVector3d offset = p[i] - centre;
      front = std::max(front, offset.dotProduct(d));
      back = std::min(back, offset.dotProduct(d));
      across = std::max(across, std::fabs(offset.dotProduct(e)));
    }
    const double horizon = data.values[0], height = data.values[1];
    if (horizon != 0.5) {
      const double shift = (horizon - 0.5) * 2.0 * front;
      centre += d * shift;
      front -= shift;
      back -= shift;
    }
    const double reach = height == 0.0 ? length : height * length;
    // A band from s0 to s1 along d, across the whole rectangle.
    const auto band = [&](double s0, double s1, const QeEntityColor& c0, const QeEntityColor& c1, bool shaded) {
      const QeGePoint3d quad[4] = {centre + d * s0 - e * across, centre + d * s1 - e * across,
                                   centre + d * s1 + e * across, centre + d * s0 + e * across};
      if (shaded && (output->backgroundFlags() & QeGsBackgroundOutput::kVertexColorPolygons)) {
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
    if (front > reach) band(reach, front, top, top, false);
    if (back < -reach) band(back, -reach, bottom, bottom, false);
  }
};

class EmptyBackground : public BackgroundBase {
public:
  explicit EmptyBackground(int kind) : BackgroundBase(kind) {}
};

}  // namespace

QeGsBackgroundPtr qegsCreateBackground(int kindIndex) {
  switch (kindIndex) {
    case QeGsBackground::kSolid:
      return QeGsBackgroundPtr(new QeRxObjectImpl<SolidBackground>(), kQeAdoptRef);
    case QeGsBackground::kGradient:
      return QeGsBackgroundPtr(new QeRxObjectImpl<GradientBackground>(), kQeAdoptRef);
    case QeGsBackground::kImage:
    case QeGsBackground::kGroundPlane:
    case QeGsBackground::kSky:
      return QeGsBackgroundPtr(new QeRxObjectImpl<EmptyBackground>(kindIndex), kQeAdoptRef);
    default:
      return QeGsBackgroundPtr();
  }
}

int qegsBackgroundKindIndex(int drawableKind) {
  switch (drawableKind) {
    case QeGiBackgroundTraitsImpl::kSolid: return QeGsBackground::kSolid;
    case QeGiBackgroundTraitsImpl::kGradient: return QeGsBackground::kGradient;
    case QeGiBackgroundTraitsImpl::kImage: return QeGsBackground::kImage;
    case QeGiBackgroundTraitsImpl::kGroundPlane: return QeGsBackground::kGroundPlane;
    case QeGiBackgroundTraitsImpl::kSky: return QeGsBackground::kSky;
    default: return -1;
  }
}
