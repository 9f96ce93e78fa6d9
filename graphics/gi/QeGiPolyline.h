#pragma once
// The drawing view of a lightweight polyline: straight and bulged segments
// in one plane at an elevation, with widths and a thickness. The polyline
// entity answers it; the simplifier and the extents node read it.

#include <cmath>
#include <cstdint>

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeRxObject;

class QeGiPolyline {
public:
  // Kinds of segment i.
  enum SegType : std::int32_t { kLine = 0, kArc = 1, kCoincident = 2, kPoint = 3, kEmpty = 4 };

  virtual ~QeGiPolyline() = default;
  virtual std::uint32_t numVerts() const = 0;
  virtual bool isClosed() const = 0;
  virtual QeGeVector3d normal() const = 0;
  virtual double thickness() const = 0;
  virtual double constantWidth() const = 0;
  virtual bool hasWidth() const = 0;
  virtual double elevation() const = 0;
  virtual SegType segType(std::uint32_t index) const = 0;
  virtual void getPointAt(std::uint32_t index, QeGePoint2d& point) const = 0;
  // Segment i runs from vertex i to vertex i + 1 (to vertex 0 after the
  // last vertex of a closed polyline); a bulge is tan(sweep / 4), positive
  // counter-clockwise about the normal.
  virtual double getBulgeAt(std::uint32_t index) const = 0;
  virtual void getWidthsAt(std::uint32_t index, double& startWidth, double& endWidth) const = 0;
  // Linetypes run on over the vertices (the polyline's flag 0x80).
  virtual bool continuousGeneration() const { return false; }
  // The entity behind the view, for receivers that keep it whole.
  virtual const QeRxObject* sourcePolyline() const { return nullptr; }
};

// The arc of a bulged segment from p to q in the plane, at height z: its
// centre, radius, the axis it turns about (+Z, or -Z for a negative bulge)
// and its sweep about that axis.
struct QeGiBulgeArc {
  QeGePoint3d center;
  double radius;
  QeGeVector3d axis;
  double sweep;
};

inline QeGiBulgeArc qegiBulgeArc(const QeGePoint2d& p, const QeGePoint2d& q, double bulge, double z) {
  const double cx = q.x - p.x, cy = q.y - p.y, c = std::hypot(cx, cy);
  // The centre lies off the chord's middle by c/2 (1 - b^2) / 2b.
  const double offset = c / 2 * (1 - bulge * bulge) / (2 * bulge);
  return {QeGePoint3d((p.x + q.x) / 2 - cy / c * offset, (p.y + q.y) / 2 + cx / c * offset, z),
          c * (1 + bulge * bulge) / (4 * std::fabs(bulge)), QeGeVector3d(0, 0, bulge < 0 ? -1.0 : 1.0),
          4 * std::atan(std::fabs(bulge))};
}

class QeGiGeometry;

// The polyline through a geometry that takes no polyline whole: each line
// segment a two-point polyline, each arc segment a circular arc, in world
// coordinates; segments from `from` up to, not including, `end` (0: all).
// Widths and thickness are not drawn.
void qegiPlineAsCurves(QeGiGeometry& geometry, const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t end);
