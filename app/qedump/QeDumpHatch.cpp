/*
 * Turns one hatch into a list of text lines and returns them; nothing is written to a stream here.
 * The lines keep a fixed order: the hatch's own values, each loop followed by its vertices or
 * edges, the pattern lines unless the fill is solid, the seed points and, for a gradient, its
 * colours. One helper words a single boundary curve, and real numbers go through qedumpReal so
 * that they share one format.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeEllipArc2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeNurbCurve2d.h"

namespace {

std::string real(double value) { return qedumpReal(value); }
std::string point(const QeGePoint2d& p) { return real(p.x) + " " + real(p.y); }

std::string edgeText(const QeGeCurve2d* edge) {
  if (!edge) return "none";
  // The casts below are static and unchecked, so each case must name the class that
  // qedbHatchEdgeCode reports under that number; a wrong pairing would read the object as a type
  // it is not.
  switch (qedbHatchEdgeCode(*edge)) {
    case 1: {
      const auto* line = static_cast<const QeGeLineSeg2d*>(edge);
      return "line " + point(line->startPoint()) + " " + point(line->endPoint());
    }
    case 2: {
      const auto* arc = static_cast<const QeGeCircArc2d*>(edge);
      return "arc " + point(arc->center()) + " r=" + real(arc->radius()) + " " + real(arc->startAngFromXAxis()) +
             " " + real(arc->endAngFromXAxis()) + (arc->isClockWise() ? " cw" : " ccw");
    }
    case 3: {
      const auto* arc = static_cast<const QeGeEllipArc2d*>(edge);
      // The axis direction is scaled by its radius, so one vector carries both. Direction 0 1 with
      // radii 5 and 2 gives major=0 5 and ratio=0.4.
      const QeGeVector2d major = arc->majorAxis() * arc->majorRadius();
      return "ellipse " + point(arc->center()) + " major=" + real(major.x) + " " + real(major.y) +
             " ratio=" + real(arc->minorRadius() / arc->majorRadius()) + " " + real(arc->startAng()) + " " +
             real(arc->endAng()) + (arc->isClockWise() ? " cw" : " ccw");
    }
    case 4: {
      const auto* spline = static_cast<const QeGeNurbCurve2d*>(edge);
      std::string text = "spline degree=" + std::to_string(spline->degree()) + " knots=";
      // The separator goes before each item but the first, so the list has no trailing comma and
      // an empty one leaves nothing after the equals sign.
      for (int i = 0; i < spline->numKnots(); ++i) text += (i ? "," : "") + real(spline->knots()[i]);
      text += " points=";
      for (int i = 0; i < spline->numControlPoints(); ++i)
        text += (i ? "," : "") + point(spline->controlPointAt(i));
      // Fit points are given as a count alone, while knots and control points are written out in
      // full.
      text += " fit=" + std::to_string(spline->numFitPoints());
      return text;
    }
    default: return "other";
  }
}

}  // namespace

std::vector<std::string> qedumpHatchLines(const QeDbHatch* hatch) {
  std::vector<std::string> out;
  const QeDbHatchImpl* h = hatch->hatchImpl();
  out.push_back("hatch " + h->m_patternName.toUtf8() + " type=" + std::to_string(h->m_patternType) +
                " solid=" + std::to_string(h->m_solidFill) + " associative=" + std::to_string(h->m_associative) +
                " style=" + std::to_string(h->m_hatchStyle) + " angle=" + real(h->m_patternAngle) +
                " scale=" + real(h->m_patternScale) + " double=" + std::to_string(h->m_patternDouble) +
                " elevation=" + real(h->m_elevation) + " normal=" + real(h->m_normal.x) + " " +
                real(h->m_normal.y) + " " + real(h->m_normal.z));
  // Each loop takes one of two forms, polyline or edge list, and both start with the same head
  // text.
  for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
    std::string head = "  loop type=" + std::to_string(loop.loopType) +
                       " sources=" + std::to_string(loop.sourceIds.size());
    if (loop.isPolyline()) {
      // Stands in when a polyline loop holds no chain, so the loop still gets its header but no
      // vertex lines. It is declared before the reference that may bind to it and lives as long.
      const QeGeSegmentChain2d empty;
      const QeGeSegmentChain2d& polyline = loop.polyline ? *loop.polyline : empty;
      out.push_back(head + " polyline closed=" + std::to_string(polyline.isClosed()));
      const QeGePoint2dArray& vertices = polyline.vertices();
      const QeGeDoubleArray& bulges = polyline.bulges();
      // The bulge array may be shorter than the vertex array, and a missing bulge counts as 0.
      // Three vertices with the single bulge 0.5 give 0.5, 0 and 0.
      for (unsigned i = 0; i < vertices.length(); ++i)
        out.push_back("    " + point(vertices[i]) + " " + real(i < bulges.length() ? bulges[i] : 0.0));
      continue;
    }
    out.push_back(head + " edges=" + std::to_string(loop.edges.size()));
    for (const auto& edge : loop.edges) out.push_back("    " + edgeText(edge.get()));
  }
  // A solid fill gets no pattern section at all, whereas a patterned hatch without lines still
  // reports a count of 0.
  if (!h->m_solidFill) {
    out.push_back("  pattern lines=" + std::to_string(h->m_patternLines.size()));
    for (const QeHatchPatternLine& line : h->m_patternLines) {
      std::string text = "    " + real(line.lineAngle) + " " + point(line.basePoint) + " " +
                         real(line.patternOffset.x) + " " + real(line.patternOffset.y) + " dashes=";
      for (std::size_t i = 0; i < line.dashes.size(); ++i) text += (i ? "," : "") + real(line.dashes[i]);
      out.push_back(text);
    }
  }
  // The seeds line is written even when there are none, as seeds=0, with the points following the
  // count on the same line.
  std::string seeds = "  seeds=" + std::to_string(h->m_seedPoints.size());
  for (const QeGePoint2d& p : h->m_seedPoints) seeds += " " + point(p);
  out.push_back(seeds);
  if (h->m_gradientFill) {
    std::string text = "  gradient " + h->m_gradientName.toUtf8() + " one=" + std::to_string(h->m_gradientOneColor) +
                       " shift=" + real(h->m_gradientShift) + " tint=" + real(h->m_gradientTint) + " colors=";
    for (std::size_t i = 0; i < h->m_gradientColors.size(); ++i) {
      // Eight hex digits and the terminator need 9 bytes. Leading zeros are kept, so a colour
      // value of 255 reads 000000FF.
      char value[16];
      std::snprintf(value, sizeof value, "%08X", h->m_gradientColors[i].color());
      // Colours and values are paired by index, and a colour without a value gets 0. Two colours
      // with the single value 0.5 end in @0.5 and @0.
      text += (i ? "," : "") + std::string(value) + "@" +
              real(i < h->m_gradientValues.size() ? h->m_gradientValues[i] : 0.0);
    }
    out.push_back(text);
  }
  return out;
}
