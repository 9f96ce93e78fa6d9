// The light's glyph: a symbol of its kind at a constant size on the screen,
// its extended light shape, and while highlighted its cones, limits,
// illuminance distance and target line.

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/render/QeDbLight.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiContextualColors.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewport.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeError.h"

namespace {

// Used to turn webRotation's degrees into radians and to place the rings of the missing-web globe.
constexpr double kPi = 3.141592653589793;
// Angles, distances and half sizes whose magnitude is no larger than this count as not set, and
// the part of the glyph that depends on them is left out.
constexpr double kTiny = 1e-10;

// Packs the three channels under a fixed top byte: rgb(250, 125, 0) gives 0xC2FA7D00.
QeEntityColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return QeEntityColor(0xC2000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b);
}

const QeEntityColor kLightOff = rgb(190, 255, 127);
const QeEntityColor kTargetLine = rgb(250, 125, 0);
const QeEntityColor kHotspot = rgb(255, 255, 157);
const QeEntityColor kFalloff = rgb(255, 87, 0);
const QeEntityColor kStartLimit = rgb(179, 226, 242);
const QeEntityColor kEndLimit = rgb(52, 112, 171);
const QeEntityColor kShape = rgb(255, 229, 0);
const QeEntityColor kDistance = rgb(53, 112, 117);
const QeEntityColor kWebLoaded = rgb(255, 229, 0);
const QeEntityColor kWebMissing = rgb(255, 52, 0);

const QeGeVector3d kZ(0.0, 0.0, 1.0);

// A view's contextual colour, else the fixed one.
QeEntityColor pick(const QeGiContextualColors* colors, QeEntityColor (QeGiContextualColors::*entry)() const,
                   const QeEntityColor& fixed) {
  // The getter is passed as a member pointer and called only when colors is not null, so callers
  // need no null check of their own.
  return colors ? (colors->*entry)() : fixed;
}

// Draws in a colour and puts the previous one back.
class InColor {
public:
  // The old colour is captured before the new one is set, and the destructor restores it at the
  // end of the enclosing block. The block's extent therefore decides what is drawn in the colour,
  // and nested uses unwind in reverse order.
  InColor(QeGiSubEntityTraits& traits, const QeEntityColor& color) : m_traits(traits), m_saved(traits.trueColor()) {
    traits.setTrueColor(color);
  }
  ~InColor() { m_traits.setTrueColor(m_saved); }

private:
  QeGiSubEntityTraits& m_traits;
  QeEntityColor m_saved;
};

void line(QeGiGeometry& g, const QeGePoint3d& a, const QeGePoint3d& b) {
  const QeGePoint3d points[2] = {a, b};
  g.polyline(2, points, &kZ);
}

// Two circles about the light: where the sphere of the radius is.
void limitSphere(QeGiGeometry& g, double radius, const QeGePoint3d& center) {
  // The two normals have a dot product of -0.5, so the circles lie in planes 60 degrees apart and
  // at least one stays open to the eye from any side.
  g.circle(center, radius, kZ);
  g.circle(center, radius, QeGeVector3d(0.0, -0.8660254, -0.5));
}

// Where a cone of the angle meets the sphere of radius b about the light.
void coneSection(QeGiGeometry& g, double angle, double b, const QeGeMatrix3d& turn) {
  // The angle is the full opening in radians, hence the halves. With 90 degrees and b = 10, the
  // ring at z = 10 has radius 10 and h is 2.93, so both arcs bulge to z = 12.93. The point top
  // lies on the Z axis and needs no turn.
  const double c = b * std::tan(angle / 2), h = b * (1.0 - std::cos(angle / 2));
  g.circle(QeGePoint3d(0, 0, b), c, kZ);
  const QeGePoint3d top(0, 0, b + h);
  g.circularArc3p(QeGePoint3d(c, 0, b).transformBy(turn), top, QeGePoint3d(-c, 0, b).transformBy(turn), 0);
  g.circularArc3p(QeGePoint3d(0, c, b).transformBy(turn), top, QeGePoint3d(0, -c, b).transformBy(turn), 0);
}

// The cone of the angle out to the target: its ring and two side lines.
void cone(QeGiGeometry& g, double angle, double length, const QeGeMatrix3d& turn) {
  // A 60 degree cone of length 10 gets a ring of radius 5.77. The turn moves only the side lines,
  // as a ring about Z looks the same after it.
  const double c = length * std::tan(angle / 2);
  g.circle(QeGePoint3d(0, 0, length), c, kZ);
  line(g, QeGePoint3d::kOrigin, QeGePoint3d(c, 0, length).transformBy(turn));
  line(g, QeGePoint3d::kOrigin, QeGePoint3d(-c, 0, length).transformBy(turn));
}

// The frame at the position whose Z axis is d.
QeGeMatrix3d frameAt(const QeGePoint3d& position, const QeGeVector3d& d) {
  // The translation is applied before the rotation, so the position must first be expressed in the
  // rotated axes; the frame's origin then lands on the light. The point is copied because
  // transformBy changes it in place.
  const QeGePoint3d local = QeGePoint3d(position).transformBy(QeGeMatrix3d::worldToPlane(d));
  return QeGeMatrix3d::planeToWorld(d) * QeGeMatrix3d::translation(local.asVector());
}

}  // namespace

// Reduces the shape to half sizes a and b, then draws it about the position along d, towards the
// target, and e and f, across it. drawGlyph calls this before pushing a frame, so the points are
// not relative to the light.
void QeDbLightImpl::drawShapeGlyph(QeGiGeometry& g, QeGiSubEntityTraits& traits,
                                   const QeGiContextualColors* colors) const {
  double a = 0.0, b = 0.0;
  switch (extendedLightShape) {
    case 0: a = extendedLightLength / 2; break;
    case 1:
      a = extendedLightLength / 2;
      b = extendedLightWidth / 2;
      break;
    case 2:
    case 4: a = extendedLightRadius; break;
    case 3:
      a = extendedLightRadius;
      b = extendedLightLength / 2;
      break;
    default: return;
  }
  // Only when both half sizes vanish is there nothing to draw; a single zero makes the shape
  // collapse to a line or a circle below.
  if (std::fabs(a) <= kTiny && std::fabs(b) <= kTiny) return;
  InColor color(traits, pick(colors, &QeGiContextualColors::lightShapeColor, kShape));
  QeGeVector3d d = targetLocation - position;
  // A target on top of the light gives no direction to normalise, so Z stands in.
  d = d.isZeroLength() ? kZ : d.normal();
  QeGeVector3d e = d.perpVector();
  QeGeVector3d f = d.crossProduct(e);
  // For a light aimed straight down the cross axes trade places, which turns a rectangle's length
  // and width by a quarter turn about the light.
  if (d.isEqualTo(-kZ)) std::swap(e, f);
  const QeGePoint3d& c = position;
  const bool noA = std::fabs(a) <= kTiny, noB = std::fabs(b) <= kTiny;
  switch (extendedLightShape) {
    case 0: line(g, c + e * a, c - e * a); break;
    case 1:
      if (noA) {
        line(g, c + f * b, c - f * b);
      } else if (noB) {
        line(g, c + e * a, c - e * a);
      } else {
        // The first corner is repeated to close the outline. With a = 2 and b = 1 it runs through
        // (2, 1), (-2, 1), (-2, -1), (2, -1) and back to (2, 1) along e and f.
        const QeGePoint3d corners[5] = {c + e * a + f * b, c - e * a + f * b, c - e * a - f * b, c + e * a - f * b,
                                        c + e * a + f * b};
        g.polyline(5, corners);
      }
      break;
    case 2: g.circle(c, a, d); break;
    case 3:
      if (noB) {
        g.circle(c, a, d);
      } else if (noA) {
        line(g, c - d * b, c + d * b);
      } else {
        g.circle(c - d * b, a, d);
        g.circle(c + d * b, a, d);
        // Four lines parallel to d join the end circles, at the points where e and f meet them on
        // either side.
        for (const QeGeVector3d& side : {e * a, e * -a, f * a, f * -a}) line(g, c - d * b + side, c + d * b + side);
      }
      break;
    case 4:
      g.circle(c, a, d);
      g.circle(c, a, e);
      g.circle(c, a, f);
      break;
    default: break;
  }
}

// The parameter u is the length of one pixel at the light, so sizes counted in pixels and
// multiplied by u stay constant on the screen. Cones, limits and distances are real lengths and
// are not multiplied. Each pushed transform must be popped on the same path.
void QeDbLightImpl::drawGlyph(QeGiGeometry& g, QeGiSubEntityTraits& traits, QeGiContext* context,
                              const QeGiContextualColors* colors, double u, const QeGeVector3d& viewDirection) const {
  const int p = context ? static_cast<int>(context->percentByKind(0)) : 0;
  if (shadowParameters.shadowType == 2) drawShapeGlyph(g, traits, colors);
  // A contextual colour wins over the colour for a light that is off; a light that is on without
  // contextual colours keeps the colour already in the traits.
  if (colors)
    traits.setTrueColor(colors->lightGlyphsColor());
  else if (!isOn)
    traits.setTrueColor(kLightOff);
  const QeEntityColor distanceColor = pick(colors, &QeGiContextualColors::lightDistanceColor, kDistance);
  const QeEntityColor startColor = pick(colors, &QeGiContextualColors::lightStartLimitColor, kStartLimit);
  const QeEntityColor endColor = pick(colors, &QeGiContextualColors::lightEndLimitColor, kEndLimit);
  const QeDbDatabase* db = context ? context->database() : nullptr;
  // Chooses what a highlighted light shows: attenuation limits when true, the illuminance distance
  // otherwise. Without a database the latter applies.
  const bool generic = highlightGlyph && db && db->getLIGHTINGUNITS() == 0;
  if (lightType != kPoint && lightType != kWeb && lightType != kSpot) return;
  const double len = (targetLocation - position).length();

  if (lightType == kSpot) {
    // Integer arithmetic gives whole pixels: p = 50 yields 130 + 40 = 170, and p = 0 the minimum
    // of 40.
    const double s = (p * 260 / 100 + 40) * u;
    QeGeVector3d d = targetLocation - position;
    if (!(d.length() > kTiny)) d = kZ;
    g.pushModelTransform(frameAt(position, d));
    QeGeVector3d view = viewDirection;
    view.transformBy(QeGeMatrix3d::worldToPlane(d));
    // Turns the X axis square to the view, so that the side lines form the symbol's silhouette. A
    // view of (1, 0) in this frame gives -90 degrees and moves X to (0, -1). Looking along the
    // axis no angle is better than another, and 0 is used.
    const double angle = (std::fabs(view.x) > kTiny || std::fabs(view.y) > kTiny) ? std::atan2(-view.x, view.y) : 0.0;
    const QeGeMatrix3d turn = QeGeMatrix3d::rotation(angle, kZ);
    const double r = 0.12 * s;
    for (double z : {0.0, 0.125 * s, 0.25 * s, 0.75 * s}) g.circle(QeGePoint3d(0, 0, z), r, kZ);
    g.circle(QeGePoint3d(0, 0, s), 2 * r, kZ);
    const auto turned = [&](double x, double z) { return QeGePoint3d(x, 0, z).transformBy(turn); };
    line(g, turned(r, 0), turned(r, 0.75 * s));
    line(g, turned(-r, 0), turned(-r, 0.75 * s));
    line(g, turned(r, 0.75 * s), turned(2 * r, s));
    line(g, turned(-r, 0.75 * s), turned(-2 * r, s));
    if (highlightGlyph && len > kTiny) {
      // The limit and distance sections are cut from the falloff cone, so without a falloff angle
      // they are skipped too.
      if (std::fabs(falloffAngle) > kTiny) {
        if (!generic) {
          if (physicalIntensityMethod == 2 && std::fabs(illuminanceDistance) > kTiny) {
            InColor c(traits, distanceColor);
            coneSection(g, falloffAngle, illuminanceDistance, turn);
          }
        } else if (useAttenuationLimits) {
          if (std::fabs(attenuationStartLimit) > kTiny) {
            InColor c(traits, startColor);
            coneSection(g, falloffAngle, attenuationStartLimit, turn);
          }
          if (std::fabs(attenuationEndLimit) > kTiny) {
            InColor c(traits, endColor);
            coneSection(g, falloffAngle, attenuationEndLimit, turn);
          }
        }
        InColor c(traits, pick(colors, &QeGiContextualColors::lightFalloffColor, kFalloff));
        cone(g, falloffAngle, len, turn);
      }
      // This colour holds to the end of the block, so the line to the target has it as well, even
      // when there is no hotspot cone.
      InColor c(traits, pick(colors, &QeGiContextualColors::lightHotspotColor, kHotspot));
      if (std::fabs(hotspotAngle) > kTiny) cone(g, hotspotAngle, len, turn);
      line(g, QeGePoint3d::kOrigin, QeGePoint3d(0, 0, len));
    }
    g.popModelTransform();
    return;
  }

  // Here s is a half size: p = 50 yields 65 + 20 = 85 pixels, or 170 across, the same as the
  // length of a spot's symbol.
  const double s = (p * 130 / 100 + 20) * u;
  const bool loaded = lightType == kWeb && webLoadState == 1;
  // Not restored afterwards: it replaces the glyph colour for the rest of a web light, and the
  // scoped colours below return to it.
  if (lightType == kWeb)
    traits.setTrueColor(loaded ? pick(colors, &QeGiContextualColors::webMeshColor, kWebLoaded)
                               : pick(colors, &QeGiContextualColors::webMeshMissingColor, kWebMissing));
  if (highlightGlyph) {
    // The target line and limit circles use the position itself and must be drawn before the
    // light's frame is pushed.
    if (hasTargetGrip && !targetLocation.isEqualTo(position)) {
      InColor c(traits, pick(colors, &QeGiContextualColors::lightGlyphsColor, kTargetLine));
      line(g, position, targetLocation);
    }
    if (generic) {
      if (useAttenuationLimits) {
        if (std::fabs(attenuationStartLimit) > kTiny) {
          InColor c(traits, startColor);
          limitSphere(g, attenuationStartLimit, position);
        }
        if (std::fabs(attenuationEndLimit) > kTiny) {
          InColor c(traits, endColor);
          limitSphere(g, attenuationEndLimit, position);
        }
      }
    } else if (physicalIntensityMethod == 2 && std::fabs(illuminanceDistance) > kTiny) {
      InColor c(traits, distanceColor);
      limitSphere(g, illuminanceDistance, position);
    }
  }
  QeGeVector3d d = kZ;
  // Only a loaded web is aimed at its target; the other symbols keep Z as their axis.
  if (loaded && !(targetLocation - position).isZeroLength()) d = targetLocation - position;
  g.pushModelTransform(frameAt(position, d));
  if (lightType == kPoint) {
    line(g, QeGePoint3d(-s, 0, 0), QeGePoint3d(s, 0, 0));
    line(g, QeGePoint3d(0, -s, 0), QeGePoint3d(0, s, 0));
    line(g, QeGePoint3d(0, 0, -s), QeGePoint3d(0, 0, s));
    g.circle(QeGePoint3d::kOrigin, 2 * s / 3, viewDirection);
  } else if (!loaded) {
    const double r = 14 * s / 15;
    const QeGeVector3d x(1, 0, 0), y(0, 1, 0);
    for (const QeGeVector3d& n : {x, y, kZ, (x + y).normal(), (x - y).normal()}) g.circle(QeGePoint3d::kOrigin, r, n);
    // A sphere cut at half its radius has a ring of r times sin 60: with s = 30, r is 28 and the
    // rings at z = 14 and -14 have radius 24.25.
    const double ring = r * std::sin(kPi / 3);
    g.circle(QeGePoint3d(0, 0, r / 2), ring, kZ);
    g.circle(QeGePoint3d(0, 0, -r / 2), ring, kZ);
  } else {
    QeGeMatrix3d turn;
    if (!webRotation.isZeroLength()) {
      const double k = kPi / 180.0;
      // The rightmost factor acts first, so the web turns about Z, then Y, then X.
      turn = QeGeMatrix3d::rotation(webRotation.x * k, QeGeVector3d(1, 0, 0)) *
             QeGeMatrix3d::rotation(webRotation.y * k, QeGeVector3d(0, 1, 0)) *
             QeGeMatrix3d::rotation(webRotation.z * k, kZ);
    }
    const bool pushed = !turn.isEqualTo(QeGeMatrix3d());
    if (pushed) g.pushModelTransform(turn);
    // QeDbLightWebData::build divides the candela by their peak, so the strongest sample lies at
    // distance s.
    webData.draw(g, s);
    if (pushed) g.popModelTransform();
  }
  g.popModelTransform();
}

bool QeDbLight::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeGiRegenType regen = worldDraw->regenType();
  if (regen >= kQeGiStandardDisplay && regen <= kQeGiShadedDisplay) return false;
  if (regen == kQeGiForExtents) {
    worldDraw->subEntityTraits().setLineWeight(0);
    // A line of no length makes the light count in the extents by its position alone, since the
    // glyph's size depends on the view.
    const QeGePoint3d points[2] = {lightImpl()->position, lightImpl()->position};
    worldDraw->geometry().polyline(2, points);
  }
  return true;
}

void QeDbLight::drawViewportImpl(QeGiViewportDraw* draw) const {
  checkOpenForRead();
  QeDbLightImpl* l = lightImpl();
  QeGiContext* context = draw->context();
  QeDbDatabase* db = context ? context->database() : nullptr;
  const bool plotting = context && context->isPlotGeneration();
  // A glyphDisplay of 2 hides the glyph except in plots, 0 follows the drawing's
  // LIGHTGLYPHDISPLAY, and other values show it. A plot needs plotGlyph in addition.
  if (l->glyphDisplay == 2 && !plotting) return;
  if (l->glyphDisplay == 0 && db && !db->getLIGHTGLYPHDISPLAY()) return;
  if (plotting && !l->plotGlyph) return;
  const QeGiViewport& viewport = draw->viewport();
  const QeGeVector3d view = viewport.getCameraLocation() - viewport.getCameraTarget();
  const QeGePoint3d at =
      QeGePoint3d(l->position).transformBy(viewport.getEyeToWorldTransform() * viewport.getModelToEyeTransform());
  double pixels[2] = {0.0, 0.0};
  viewport.getNumPixelsInUnitSquare(at, pixels, true);
  // A view without pixels at this point would make the division below meaningless, so nothing is
  // drawn.
  if (std::fabs(pixels[0]) <= 1e-10 || std::fabs(pixels[1]) <= 1e-10) return;
  // With 20 pixels to a unit both ways u is 0.05, and a 40 pixel spot symbol is 2 units long.
  const double u = 1.0 / ((pixels[0] + pixels[1]) / 2);
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  traits.setLineType(QeOpaqueId());
  traits.setFillType(2);
  // Must come before drawGlyph, which reads webLoadState and webData.
  if (l->lightType == QeDbLightImpl::kWeb) qedbWebLoadedForDrawing(l, this);
  l->drawGlyph(draw->geometry(), traits, context, viewport.contextualColors(), u, view);
}
