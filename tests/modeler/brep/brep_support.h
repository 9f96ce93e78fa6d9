#pragma once
// What the renderer's tests share: bodies made from the primitives or from
// model text, and a vectorizer whose output keeps every primitive with the
// marker and colour it was drawn with.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiModule.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/brep/wrRenderBrep.h"
#include "modeler/brep/wrSurface.h"

namespace brep_test {

struct Primitive {
  std::string kind;  // polyline, circle, arc3p, ellipArc, nurbs
  std::vector<QeGePoint3d> points;
  std::int32_t marker = 0;
  QeEntityColor color;
  double radius = 0.0;
};

class Recorder : public QeGiEmptyGeometry {
public:
  explicit Recorder(const QeGiConveyorContext& context) : m_context(context) {}
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    add("polyline", std::vector<QeGePoint3d>(points, points + count));
  }
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d&, const QeGeVector3d*) override {
    add("circle", {center}).radius = radius;
  }
  void circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t,
                          const QeGeVector3d*) override {
    add("arc3p", {a, b, c});
  }
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* ends, std::int32_t,
                    const QeGeVector3d*) override {
    QeGeInterval i;
    arc.getInterval(i);
    if (ends)
      add("ellipArc", {ends[0], ends[1]});
    else
      add("ellipArc", {arc.evalPoint(i.lowerBound()), arc.evalPoint(i.upperBound())});
  }
  void nurbsProc(const QeGeNurbCurve3d& curve) override {
    QeGeInterval i;
    curve.getInterval(i);
    add("nurbs", {curve.evalPoint(i.lowerBound()), curve.evalPoint(i.upperBound())});
  }
  std::vector<Primitive> seen;

private:
  Primitive& add(const char* kind, std::vector<QeGePoint3d> points) {
    seen.push_back({kind, std::move(points), m_context.effectiveTraits().selectionMarker,
                    m_context.effectiveTraits().color});
    return seen.back();
  }
  const QeGiConveyorContext& m_context;
};

// A drawable that hands its world draw to a function (the renderer's draw,
// as the modeler object will call it).
class Drawn : public QeGiDrawable {
public:
  explicit Drawn(std::function<void(QeGiWorldDraw*)> body) : m_body(std::move(body)) {}
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    traits->setTrueColor(color);
    return QeGiDrawable::kDrawableIsAnEntity;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    draw->subEntityTraits().setTrueColor(color);
    m_body(draw);
    return true;
  }
  QeEntityColor color{0xC0000000u};

private:
  std::function<void(QeGiWorldDraw*)> m_body;
};

class Vectorizer : public QeGiBaseVectorizer {
public:
  Vectorizer() {
    // Markers as the renderer sets them, not one per drawable.
    setFlags(kAutomaticMarkers, false);
  }
  std::int32_t defaultLineWeight() const override { return 25; }
};

class GiSuite : public ::testing::Test {
public:
  static void SetUpTestSuite() { qegiObtainModule(); }
  static void TearDownTestSuite() { qegiReleaseModule(); }
};

// A model from its text; fails the test when it does not read.
inline std::unique_ptr<ACIS::File> modelFromText(const std::string& text) {
  auto file = std::make_unique<ACIS::File>();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  EXPECT_TRUE(file->importSat({bytes, text.size()})) << file->lastError();
  return file;
}

// A surface wrapper for each face, in the body's face order (face n draws
// with marker 4n + 1).
inline std::vector<std::unique_ptr<wrSurface>> faceWrappers(const QeBrBrep& body) {
  std::vector<std::unique_ptr<wrSurface>> out;
  QeBrBrepFaceTraverser walk;
  if (walk.setBrep(body) != 0) return out;
  for (; !walk.done(); walk.next()) out.push_back(makeSurfaceWrapper(walk.getFace()));
  return out;
}

// Edges of the meshes, vertices merged by the body vertex they stand for
// (one of a face alone stays its own), not in exactly two triangles.
inline int openEdgesByBodyVertex(const std::vector<wrRenderBrep::FaceMesh>& faces) {
  std::map<std::pair<std::size_t, std::int32_t>, int> ids;
  std::map<std::pair<int, int>, int> uses;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const wrRenderBrep::FaceMesh& m = faces[f];
    auto id = [&](std::int32_t v) {
      const std::int32_t body = m.bodyVertex.at(std::size_t(v));
      const auto key = body >= 0 ? std::make_pair(std::size_t(0), body) : std::make_pair(f + 1, v);
      return ids.emplace(key, int(ids.size())).first->second;
    };
    for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
      const int i[3] = {id(m.triangles[t]), id(m.triangles[t + 1]), id(m.triangles[t + 2])};
      if (i[0] == i[1] || i[1] == i[2] || i[0] == i[2]) continue;
      for (int k = 0; k < 3; ++k) ++uses[std::minmax(i[k], i[(k + 1) % 3])];
    }
  }
  int open = 0;
  for (const auto& [edge, n] : uses) open += n != 2;
  return open;
}

} // namespace brep_test
