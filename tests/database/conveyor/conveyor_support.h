#pragma once
// What the conveyor tests share: the graphics module running for a suite, a
// conveyor context with default traits, and a receiver that keeps each
// primitive as the line the draw printer writes for it, plus the numbers.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "database/entities/QeGiConveyorDraw.h"
#include "geometry/QeGeEllipArc3d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiModule.h"

class GiModuleSuite : public ::testing::Test {
public:
  static void SetUpTestSuite() { qegiObtainModule(); }
  static void TearDownTestSuite() { qegiReleaseModule(); }
};

class PlainContext : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return traits; }
  QeGiSubEntityTraitsData traits;
};

// Lines as `qedump --draw` prints them (twelve digits), and the points of
// the last primitive.
class LineRecorder : public QeGiDrawPrinter {
public:
  LineRecorder() : QeGiDrawPrinter(m_text, m_context) { setPrecision(12); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(m_text.str());
    for (std::string line; std::getline(in, line);) {
      // The kind and the geometry, without the traits between them.
      const std::size_t marker = line.find(" marker=");
      const std::size_t end = marker == std::string::npos ? marker : line.find(' ', marker + 1);
      out.push_back(line.substr(0, line.find(' ')) + (end == std::string::npos ? "" : line.substr(end)));
    }
    return out;
  }
  std::string text() const { return m_text.str(); }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    std::istringstream in(m_text.str());
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(0, line.find(' ')));
    return out;
  }
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, const QeGeVector3d* extrusion,
                    std::int32_t marker) override {
    points.assign(p, p + n);
    QeGiDrawPrinter::polylineProc(n, p, normal, extrusion, marker);
  }
  void circleProc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d* e) override {
    points = {c};
    radius = r;
    QeGiDrawPrinter::circleProc(c, r, n, e);
  }
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* ends, std::int32_t type,
                    const QeGeVector3d* e) override {
    ellipse = arc;
    points = {arc.center()};
    if (ends) points.insert(points.end(), ends, ends + 2);
    QeGiDrawPrinter::ellipArcProc(arc, ends, type, e);
  }
  void shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* faces,
                 const QeGiEdgeData* edges, const QeGiFaceData* f, const QeGiVertexData* vd) override {
    faceList.assign(faces, faces + size);
    edgeMarkers.clear();
    if (edges && edges->selectionMarkers) edgeMarkers.assign(edges->selectionMarkers, edges->selectionMarkers + 4);
    QeGiDrawPrinter::shellProc(n, v, size, faces, edges, f, vd);
  }

  std::vector<QeGePoint3d> points;
  double radius = 0.0;
  QeGeEllipArc3d ellipse;
  std::vector<std::int32_t> faceList;
  std::vector<std::int32_t> edgeMarkers;

private:
  std::ostringstream m_text;
  PlainContext m_context;
};
