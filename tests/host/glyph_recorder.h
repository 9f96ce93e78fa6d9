#pragma once
// A viewport draw that records the glyphs of lights and cameras: circles and
// lines in world coordinates with their colours, on a device of a chosen
// number of pixels per drawing unit, seen from a chosen eye.

#include <cstdint>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "graphics/gi/QeGiContextualColors.h"
#include "kernel/QeEntityColor.h"

// Records circles and lines in world coordinates; a device of a chosen
// number of pixels per drawing unit.
class GlyphRecorder : public BlkViewportRecorder
{
public:
  struct Circle
  {
    QeGePoint3d center;
    double radius;
    std::uint32_t color;
  };
  struct Line
  {
    QeGePoint3d from, to;
    std::uint32_t color;
  };
  // Traits that keep their colour.
  struct ColorTraits : QeGiDrawableTraits
  {
    QeEntityColor color;
    void setTrueColor(const QeEntityColor& c) override { color = c; }
    QeEntityColor trueColor() const override { return color; }
  };
  mutable ColorTraits colorTraits;
  QeGiSubEntityTraits& subEntityTraits() const override { return colorTraits; }

  // The context's glyph sizes (kind 0 lights, kind 1 cameras) and the
  // view's contextual colours, when it has them.
  std::int32_t percents[2] = {0, 50};
  std::int32_t percentByKind(std::int32_t kind) const override { return kind == 0 || kind == 1 ? percents[kind] : 0; }
  const QeGiContextualColors* colorsOfView = nullptr;
  const QeGiContextualColors* contextualColors() const override { return colorsOfView; }

  double pixelsPerUnit = 1.0;
  std::vector<Circle> circles;
  std::vector<Line> lines;
  std::vector<std::uint32_t> colors;

  // Where the viewport looks from.
  QeGePoint3d eye{0.0, 0.0, 1.0};
  QeGePoint3d getCameraLocation() const override { return eye; }

  void getNumPixelsInUnitSquare(const QeGePoint3d&, double out[2], bool) const override
  {
    out[0] = out[1] = pixelsPerUnit;
  }
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d&) override
  {
    QeGePoint3d c = center;
    circles.push_back({c.transformBy(modelToWorld()), radius, colorTraits.color.rawColor()});
  }
  void polyline(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) override
  {
    for (std::int32_t i = 0; i + 1 < n; ++i)
    {
      QeGePoint3d a = points[i], b = points[i + 1];
      lines.push_back({a.transformBy(modelToWorld()), b.transformBy(modelToWorld()), colorTraits.color.rawColor()});
    }
  }
  bool hasLine(const QeGePoint3d& a, const QeGePoint3d& b) const
  {
    const QeGeTolerance tol(1e-9, 1e-9);
    for (const Line& l : lines)
      if (l.from.isEqualTo(a, tol) && l.to.isEqualTo(b, tol))
        return true;
    return false;
  }
  int circlesOfColor(std::uint32_t color) const
  {
    int n = 0;
    for (const Circle& c : circles)
      n += c.color == color;
    return n;
  }
};
