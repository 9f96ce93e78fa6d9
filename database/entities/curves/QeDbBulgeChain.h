#pragma once
// Planar chains of line and arc segments given by 2D vertices and bulges
// in the plane of a normal at an elevation: the curve queries, the area and
// the explode of the 2D and the lightweight polylines. Parameter i + f is
// the fraction f of segment i (an arc's by its angle).

#include <vector>

#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

struct QeDbBulgeChain {
  std::vector<QeGePoint2d> points;
  // One per point (0.0: a straight segment).
  std::vector<double> bulges;
  bool closed = false;
  double elevation = 0.0;
  QeGeVector3d normal{0.0, 0.0, 1.0};

  std::size_t segmentCount() const;
  QeGePoint3d world(const QeGePoint2d& p) const;
  QeGeVector3d worldVector(double x, double y) const;

  // eQeDegenerateGeometry without a segment.
  int endParam(double& param) const;
  int pointAt(double param, QeGePoint3d& point) const;
  int paramAt(const QeGePoint3d& point, double& param) const;
  int distanceAt(double param, double& distance) const;
  // One walk: a closed chain of zero length answers eQeInvalidInput at its end.
  int paramAtDistance(double distance, double& param) const;
  // order 1 or 2.
  int derivativeAt(double param, int order, QeGeVector3d& deriv) const;
  double length() const;
  // Closed by the chord when open; the closing segment's bulge counts.
  double area() const;
  // Lines and arcs in the plane with the thickness, each given the
  // properties of `from`.
  int explode(const QeDbEntity* from, double thickness, std::vector<QeDbEntityPtr>& entities) const;
};
