// The geometry simplifier and the extents receiver built on it: what each
// primitive becomes, and the box it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "geometry/QeGeEllipArc3d.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/QeGiMapper.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/QeGiTraits.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Traits kept in the record the context answers as effective.
class RecordTraits : public QeGiSubEntityTraits {
public:
  explicit RecordTraits(QeGiSubEntityTraitsData& data) : m_data(data) {}
  void setColor(std::uint16_t index) override { m_data.color.setPaletteIndex(index); }
  void setSelectionMarker(std::int32_t marker) override { m_data.selectionMarker = marker; }
  void setTrueColor(const QeEntityColor& color) override { m_data.color = color; }
  void setMaterial(const QeOpaqueId& material) override { m_data.material = material; }
  void setMapper(const QeGiMapper* mapper) override {
    m_data.hasMapper = mapper != nullptr;
    if (mapper) m_data.mapper = *mapper;
  }
  void setTransparency(std::uint32_t transparency) override { m_data.transparency = transparency; }

private:
  QeGiSubEntityTraitsData& m_data;
};

class TestContext : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return const_cast<Plain*>(&plain); }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return data; }
  QeGiSubEntityTraits* traitsFace() const override { return const_cast<RecordTraits*>(&traits); }
  QeGiSubEntityTraitsData* heldTraits() const override { return const_cast<QeGiSubEntityTraitsData*>(&data); }
  std::int32_t renderMode() const override { return mode; }
  std::uint32_t drawingFlags() const override { return flags; }
  bool quickTextMode() const override { return quick; }
  void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                const QeGeVector3d& v, const char16_t*, int, bool, const QeGiTextStyle&,
                const QeGeVector3d*) const override {
    // One glyph: a filled square, then the font engine fails.
    const QeGePoint3d square[4] = {position, position + u, position + u + v, position + v};
    glyphFill = data.fillType;
    glyphFlags = data.drawFlags;
    if (auto* simplifier = dynamic_cast<QeGiGeometrySimplifier*>(&destination))
      glyphsAsText = simplifier->isDrawingText();
    destination.polygonProc(4, square);
    if (failing) throw std::runtime_error("font engine");
  }
  // The traits and the simplifier's text flag while the glyph was drawn.
  mutable std::int32_t glyphFill = -1;
  mutable std::uint32_t glyphFlags = 0;
  mutable bool glyphsAsText = false;
  // Measures one cell per character.
  bool viewNormal(QeGeVector3d& normal) const override {
    normal = view;
    return hasView;
  }
  class Plain : public QeGiContext {
  public:
    QeDbDatabase* database() const override { return nullptr; }
    bool silhouetteQuery() const override { return silhouettes; }
    bool isPlotGeneration() const override { return plotting; }
    bool fontLinePositions(const QeGiTextStyle&, double& underline, double& overline) const override {
      underline = under;
      overline = over;
      return lines;
    }
    bool silhouettes = false;
    bool plotting = false;
    bool lines = false;
    double under = 0.0, over = 0.0;
  } plain;
  QeGeVector3d view{0, 0, 1};
  bool hasView = false;
  QeGiSubEntityTraitsData data;
  RecordTraits traits{data};
  std::int32_t mode = 0;
  std::uint32_t flags = 0;
  bool quick = false;
  bool failing = false;
};

// Keeps what comes out: polylines and polygons with their points.
class Outputs : public QeGiGeometrySimplifier {
public:
  struct Item {
    bool polygon;
    std::vector<QeGePoint3d> points;
    std::int32_t marker;
  };
  void polylineOut(std::int32_t n, const QeGePoint3d* p) override {
    items.push_back({false, std::vector<QeGePoint3d>(p, p + n), baseMarker()});
  }
  void polygonOut(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*) override {
    items.push_back({true, std::vector<QeGePoint3d>(p, p + n), -1});
  }
  std::vector<Item> items;
};

// Only polylineOut overridden, as the shortest receiver would be.
class OutlinesOnly : public QeGiGeometrySimplifier {
public:
  void polylineOut(std::int32_t n, const QeGePoint3d*) override { sizes.push_back(n); }
  std::vector<std::int32_t> sizes;
};

double area(const std::vector<QeGePoint3d>& p) {
  double a = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const QeGePoint3d& s = p[i];
    const QeGePoint3d& e = p[(i + 1) % p.size()];
    a += s.x * e.y - e.x * s.y;
  }
  return std::fabs(a) / 2;
}

struct Vertex {
  double x, y, bulge = 0.0, startWidth = 0.0, endWidth = 0.0;
};

class Pline : public QeGiPolyline {
public:
  Pline(std::vector<Vertex> v, bool closed) : vertices(std::move(v)), closed(closed) {}
  std::uint32_t numVerts() const override { return static_cast<std::uint32_t>(vertices.size()); }
  bool isClosed() const override { return closed; }
  QeGeVector3d normal() const override { return QeGeVector3d(0, 0, 1); }
  double thickness() const override { return thick; }
  double constantWidth() const override { return width; }
  bool hasWidth() const override { return varying; }
  double elevation() const override { return z; }
  SegType segType(std::uint32_t i) const override {
    if (i >= vertices.size()) return kEmpty;
    if (!closed && i + 1 == vertices.size()) return kPoint;
    const Vertex& a = vertices[i];
    const Vertex& b = vertices[(i + 1) % vertices.size()];
    if (a.x == b.x && a.y == b.y) return kCoincident;
    return a.bulge != 0.0 ? kArc : kLine;
  }
  void getPointAt(std::uint32_t i, QeGePoint2d& p) const override { p = QeGePoint2d(vertices[i].x, vertices[i].y); }
  double getBulgeAt(std::uint32_t i) const override { return vertices[i].bulge; }
  void getWidthsAt(std::uint32_t i, double& s, double& e) const override {
    s = vertices[i].startWidth;
    e = vertices[i].endWidth;
  }
  std::vector<Vertex> vertices;
  bool closed;
  double width = 0.0, thick = 0.0, z = 0.0;
  bool varying = false;
};

class Simplifier : public ::testing::Test {
protected:
  void SetUp() override {
    out.setDrawContext(&context);
    out.setDeviation(std::vector<double>(5, 0.01));
  }
  TestContext context;
  Outputs out;
};

}  // namespace

TEST_F(Simplifier, FillDecisionByRenderModeAndDrawFlags) {
  struct Row {
    std::int32_t mode;
    std::int32_t fillType;
    std::uint32_t drawFlags;
    bool fill, edges, second;
  };
  const Row rows[] = {
      {-1, 1, 0x10, false, true, false},    {0, 1, 0, true, false, false},       {0, 2, 0, false, true, false},
      {1, 1, 0, false, true, false},        {1, 2, 0x10, true, false, false},    {2, 1, 0, true, true, false},
      {2, 1, 0x10, false, false, false},    {3, 2, 0, false, true, false},       {4, 2, 0x10, true, false, false},
      {5, 1, 0, true, true, false},         {6, 2, 0x10, true, false, false},    {7, 1, 0, false, true, false},
      {2, 1, 0x8000, true, false, true},    {3, 2, 0x8000, false, true, false},  {0, 1, 0x100000, true, false, false},
      {3, 1, 0x100000, true, true, false},  {-1, 1, 0x8000, false, true, false},
  };
  for (const Row& row : rows) {
    context.mode = row.mode;
    context.data.fillType = row.fillType;
    context.data.drawFlags = row.drawFlags;
    out.setDrawContext(&context);
    const QeGiGeometrySimplifier::FillDecision d = out.fillDecision();
    EXPECT_EQ(d.fill, row.fill) << "mode " << row.mode << " flags " << row.drawFlags;
    EXPECT_EQ(d.edges, row.edges) << "mode " << row.mode << " flags " << row.drawFlags;
    EXPECT_EQ(d.secondColor, row.second) << "mode " << row.mode << " flags " << row.drawFlags;
  }
}

TEST_F(Simplifier, BaseTriangleAndPolygonOutputsEndInOutlines) {
  // A filled polygon through a receiver that overrides neither output: the
  // shell path hands back triangles, which end as closed outlines.
  OutlinesOnly outlines;
  context.data.fillType = kQeGiFillAlways;
  outlines.setDrawContext(&context);
  const QeGePoint3d square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  outlines.polygonProc(4, square);
  EXPECT_EQ(outlines.sizes, (std::vector<std::int32_t>{4, 4}));
  const std::int32_t triangle[3] = {0, 1, 2};
  outlines.setVertexData(4, square);
  outlines.triangleOut(triangle, nullptr);
  EXPECT_EQ(outlines.sizes.back(), 4);
}

TEST_F(Simplifier, ShellFaceListIsCheckedOnceAndBadFacesAreDropped) {
  context.data.fillType = kQeGiFillAlways;
  const QeGePoint3d v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  struct Case {
    std::vector<std::int32_t> faces;
    std::size_t triangles;
    std::size_t dropped;
  };
  const Case cases[] = {
      {{3, 0, 1, 2, 3, 0, 2, 3}, 2, 0},
      {{3, 0, 1, 7, 3, 0, 2, 3}, 1, 1},         // an index past the vertices
      {{3, 0, 1, 2, 3, -1, 2, 3}, 1, 1},        // a negative index
      {{3, 0, 1, 2, 9, 0, 1}, 1, 1},            // a count past the end of the list
      {{4, 0, 1, 2, 3, -3, 0, 1, 9}, 0, 1},     // a bad hole takes its face
      {{0, 0, 1, 2}, 0, 1},                     // a count of zero ends the list
  };
  for (const Case& c : cases) {
    Outputs receiver;
    receiver.setDrawContext(&context);
    receiver.shellProc(4, v, static_cast<std::int32_t>(c.faces.size()), c.faces.data());
    EXPECT_EQ(receiver.items.size(), c.triangles) << c.faces.size();
    EXPECT_EQ(receiver.droppedFaces(), c.dropped) << c.faces.size();
  }
}

TEST_F(Simplifier, FacesBecomeTrianglesCoveringTheirArea) {
  context.data.fillType = kQeGiFillAlways;
  // A convex quad, a dart, and a square with a square hole.
  const QeGePoint3d v[12] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}, {4, 2, 0},
                             {0, 4, 0}, {1, 2, 0}, {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
  struct Case {
    std::vector<std::int32_t> faces;
    double area;
    std::size_t triangles;
  };
  const Case cases[] = {
      {{4, 0, 1, 2, 3}, 16.0, 2},
      {{4, 4, 5, 6, 7}, 6.0, 2},
      {{4, 0, 1, 2, 3, -4, 8, 9, 10, 11}, 12.0, 0},
  };
  for (const Case& c : cases) {
    out.items.clear();
    out.shellProc(12, v, static_cast<std::int32_t>(c.faces.size()), c.faces.data());
    double sum = 0.0;
    for (const Outputs::Item& item : out.items) {
      EXPECT_TRUE(item.polygon);
      EXPECT_EQ(item.points.size(), 3u);
      sum += area(item.points);
    }
    EXPECT_NEAR(sum, c.area, 1e-9) << c.faces.size();
    if (c.triangles) {
      EXPECT_EQ(out.items.size(), c.triangles);
    }
  }
  // The convex quad splits along its first diagonal.
  out.items.clear();
  const std::int32_t quad[5] = {4, 0, 1, 2, 3};
  out.shellProc(12, v, 5, quad);
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[1].points[1].x, 4.0);
  EXPECT_EQ(out.items[1].points[1].y, 4.0);
}

// Faces whole as polygons with the running numbers of their vertices; a
// face too large, or with holes, as unnumbered triangles covering it.
TEST_F(Simplifier, ShellFacesByPolygonsKeepSmallFacesWhole) {
  class Polygons : public QeGiGeometrySimplifier {
  public:
    struct Face {
      std::vector<std::int32_t> indices, numbers;
      bool hasNormal;
      std::int32_t color;
      double area;
    };
    void facePolygonOut(const std::int32_t* loop, const std::int32_t* numbers, const QeGeVector3d* normal) override {
      Face f{{loop + 1, loop + 1 + loop[0]}, {numbers, numbers + loop[0]}, normal != nullptr, color(), 0.0};
      std::vector<QeGePoint3d> points;
      for (std::int32_t i : f.indices) points.push_back(vertices[i]);
      f.area = area(points);
      faces.push_back(f);
    }
    std::int32_t color() const { return drawContext()->effectiveTraits().color.paletteIndex(); }
    std::vector<QeGePoint3d> vertices;
    std::vector<Face> faces;
  };
  // A triangle, a square with a square hole, a pentagon, a face with an
  // index past the vertices, a quad.
  const std::vector<QeGePoint3d> v = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0},
                                      {3, 3, 0}, {1, 3, 0}, {2, 5, 0}};
  const std::vector<std::int32_t> list = {3, 0, 1, 2,                          //
                                          4, 0, 1, 2, 3, -4, 4, 5, 6, 7,       //
                                          5, 0, 1, 2, 8, 3,                    //
                                          3, 0, 1, 99,                         //
                                          4, 4, 5, 6, 7};
  const std::int16_t colors[] = {1, 2, 3, 4, 5, 6};
  QeGiFaceData faceData;
  faceData.colors = colors;
  Polygons polygons;
  polygons.setDrawContext(&context);
  polygons.vertices = v;
  polygons.setVertexData(static_cast<std::int32_t>(v.size()), v.data());
  polygons.shellFacesByPolygonsOut(static_cast<std::int32_t>(list.size()), list.data(), &faceData, 4);

  std::map<std::int32_t, double> areaByColor;
  std::map<std::int32_t, int> countByColor;
  for (const auto& f : polygons.faces) {
    areaByColor[f.color] += f.area;
    ++countByColor[f.color];
    if (f.indices.size() == 3 && f.color != 1) {
      EXPECT_TRUE(f.hasNormal);
      EXPECT_EQ(f.numbers, (std::vector<std::int32_t>{-1, -1, -1}));
    } else {
      EXPECT_FALSE(f.hasNormal);
    }
  }
  EXPECT_EQ(polygons.faces.front().numbers, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_NEAR(areaByColor[1], 8.0, 1e-9);
  EXPECT_NEAR(areaByColor[2], 12.0, 1e-9);  // the square less its hole
  EXPECT_NEAR(areaByColor[4], 18.0, 1e-9);  // the hole's data entry is skipped
  EXPECT_EQ(countByColor[4], 3);
  EXPECT_EQ(countByColor.count(5), 0u);     // the bad face is dropped
  // The quad whole, numbered after every vertex before it, bad face included.
  const auto& quad = polygons.faces.back();
  EXPECT_EQ(quad.color, 6);
  EXPECT_EQ(quad.numbers, (std::vector<std::int32_t>{19, 20, 21, 22}));
  EXPECT_NEAR(quad.area, 4.0, 1e-9);
}

// Each face of a shell is drawn in its own true colour, material, mapper
// and transparency, each edge in its own true colour, whether the faces go
// out through the shell or as polygons.
TEST_F(Simplifier, FacesAndEdgesTakeTheirOwnLooks) {
  struct Looks {
    std::uint32_t color, transparency;
    QeOpaqueId material;
    std::int32_t projection;
  };
  class Recorder : public QeGiGeometrySimplifier {
  public:
    void polylineOut(std::int32_t, const QeGePoint3d*) override { edges.push_back(now()); }
    void polygonOut(std::int32_t, const QeGePoint3d*, const QeGeVector3d*) override { faces.push_back(now()); }
    void facePolygonOut(const std::int32_t*, const std::int32_t*, const QeGeVector3d*) override {
      faces.push_back(now());
    }
    Looks now() const {
      const QeGiSubEntityTraitsData& t = drawContext()->effectiveTraits();
      return {t.color.rawColor(), t.transparency, t.material, t.hasMapper ? t.mapper.projection : 0};
    }
    std::vector<Looks> faces, edges;
  };
  const QeGePoint3d v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::int32_t list[8] = {3, 0, 1, 2, 3, 0, 2, 3};
  QeEntityColor red, blue;
  red.setRgb(255, 0, 0);
  blue.setRgb(0, 0, 255);
  int stubs[2] = {};
  const QeEntityColor faceColors[2] = {red, blue};
  const QeOpaqueId materials[2] = {QeOpaqueId(reinterpret_cast<QeDbStub*>(&stubs[0])),
                                   QeOpaqueId(reinterpret_cast<QeDbStub*>(&stubs[1]))};
  QeGiMapper mappers[2];
  mappers[0].projection = 2;
  mappers[1].projection = 3;
  const std::uint32_t transparencies[2] = {0x0200007Fu, 0x02000010u};
  QeGiFaceData faceData;
  faceData.trueColors = faceColors;
  faceData.materials = materials;
  faceData.mappers = mappers;
  faceData.transparencies = transparencies;
  QeEntityColor edgeColors[6];
  for (int i = 0; i < 6; ++i) edgeColors[i].setRgb(static_cast<std::uint8_t>(10 * i), 0, 0);
  QeGiEdgeData edgeData;
  edgeData.trueColors = edgeColors;

  auto expectFace = [&](const Looks& got, int i) {
    EXPECT_EQ(got.color, faceColors[i].rawColor());
    EXPECT_EQ(got.material.stub(), materials[i].stub());
    EXPECT_EQ(got.projection, mappers[i].projection);
    EXPECT_EQ(got.transparency, transparencies[i]);
  };
  {
    SCOPED_TRACE("filled through the shell");
    context.data.fillType = kQeGiFillAlways;
    Recorder shell;
    shell.setDrawContext(&context);
    shell.shellProc(4, v, 8, list, &edgeData, &faceData);
    ASSERT_EQ(shell.faces.size(), 2u);
    expectFace(shell.faces[0], 0);
    expectFace(shell.faces[1], 1);
  }
  {
    SCOPED_TRACE("edges of a shell never filled");
    context.data.fillType = kQeGiFillNever;
    Recorder shell;
    shell.setDrawContext(&context);
    shell.shellProc(4, v, 8, list, &edgeData, &faceData);
    ASSERT_FALSE(shell.edges.empty());
    std::set<std::uint32_t> seen;
    for (const Looks& edge : shell.edges) seen.insert(edge.color);
    // The outer edges each in its own colour (the shared one may go once).
    for (const int edge : {0, 1, 4, 5}) EXPECT_TRUE(seen.count(edgeColors[edge].rawColor())) << edge;
  }
  {
    SCOPED_TRACE("faces as polygons");
    Recorder polygons;
    polygons.setDrawContext(&context);
    polygons.setVertexData(4, v);
    polygons.shellFacesByPolygonsOut(8, list, &faceData, 4);
    ASSERT_EQ(polygons.faces.size(), 2u);
    expectFace(polygons.faces[0], 0);
    expectFace(polygons.faces[1], 1);
  }
}

TEST_F(Simplifier, MeshFacesAndEdges) {
  const QeGePoint3d grid[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  context.data.fillType = kQeGiFillAlways;
  out.meshProc(2, 2, grid);
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[0].points[2].y, 1.0);  // (0, 1, 2)
  EXPECT_EQ(out.items[1].points[0].x, 1.0);  // (3, 2, 1)
  EXPECT_EQ(out.items[1].points[0].y, 1.0);
  // Unfilled, every edge once: two verticals and two rows.
  context.data.fillType = kQeGiFillNever;
  out.items.clear();
  out.meshProc(2, 2, grid);
  std::size_t edges = 0;
  for (const Outputs::Item& item : out.items) edges += item.points.size() - 1;
  EXPECT_EQ(edges, 4u);
  // A grid too large for the index type draws nothing.
  out.items.clear();
  out.meshProc(70000, 70000, grid);
  EXPECT_TRUE(out.items.empty());
}

TEST_F(Simplifier, WireframeSilhouetteEdgesOutlineTheShellSeenFromTheView) {
  // Three quads in a row seen along z: the first two face one way (the
  // second on copies of the vertices it shares with the first), the third,
  // wound the other way, the other.
  const QeGePoint3d v[10] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0},
                             {2, 1, 0}, {3, 1, 0}, {3, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  const std::int32_t faces[15] = {4, 0, 1, 2, 3, 4, 8, 4, 5, 9, 4, 4, 5, 6, 7};
  // Silhouette edges: between the two alike quads (1, 7), between the
  // unlike ones (5, 8), and one of the third quad alone (10).
  std::uint8_t visibility[12] = {1, 2, 1, 1, 1, 2, 1, 2, 2, 1, 2, 1};
  QeGiEdgeData edges;
  edges.visibility = visibility;
  context.data.fillType = kQeGiFillNever;
  context.hasView = true;
  auto twoPoint = [](const Outputs::Item& item, double x0, double y0, double x1, double y1) {
    const QeGePoint3d &a = item.points.front(), &b = item.points.back();
    return item.points.size() == 2 && ((a.isEqualTo({x0, y0, 0}) && b.isEqualTo({x1, y1, 0})) ||
                                       (a.isEqualTo({x1, y1, 0}) && b.isEqualTo({x0, y0, 0})));
  };
  struct Case {
    std::int32_t mode;
    bool query;
    std::size_t drawn;
  };
  // Held back only in wireframe when the context asks: seven visible edges,
  // the unlike pair's two (each member from the first silhouette one on)
  // and the lone one.
  const Case cases[] = {{2, true, 10}, {2, false, 12}, {0, true, 12}};
  for (const Case& c : cases) {
    context.mode = c.mode;
    context.plain.silhouettes = c.query;
    Outputs receiver;
    receiver.setDrawContext(&context);
    receiver.shellProc(10, v, 15, faces, &edges);
    EXPECT_EQ(receiver.items.size(), c.drawn) << c.mode << c.query;
    std::size_t between = 0, unlike = 0, lone = 0;
    for (const Outputs::Item& item : receiver.items) {
      between += twoPoint(item, 1, 0, 1, 1);
      unlike += twoPoint(item, 2, 0, 2, 1);
      lone += twoPoint(item, 3, 0, 3, 1);
    }
    EXPECT_EQ(between, c.drawn == 10 ? 0u : 2u);
    EXPECT_EQ(unlike, 2u);
    EXPECT_EQ(lone, 1u);
  }
  // An invisible face takes its edges out of the outline too: the lone
  // quad hidden leaves the shared edge to one face, which outlines it.
  const std::uint8_t faceVisibility[3] = {1, 1, 0};
  QeGiFaceData faceData;
  faceData.visibility = faceVisibility;
  context.mode = 2;
  context.plain.silhouettes = true;
  Outputs receiver;
  receiver.setDrawContext(&context);
  receiver.shellProc(10, v, 15, faces, &edges, &faceData);
  std::size_t unlike = 0;
  for (const Outputs::Item& item : receiver.items) unlike += twoPoint(item, 2, 0, 2, 1);
  EXPECT_EQ(receiver.items.size(), 6u);  // five visible edges and the outline
  EXPECT_EQ(unlike, 1u);
}

TEST_F(Simplifier, ShadedMeshesCarrySmoothNormalsAcrossTheirSeam) {
  // What each vertex carries when its triangles go out.
  class Normals : public QeGiGeometrySimplifier {
  public:
    void triangleOut(const std::int32_t* indices, const QeGeVector3d*) override {
      const QeGiVertexData* data = vertexData();
      for (int k = 0; k < 3; ++k) {
        if (!data || !data->normals) missing = true;
        else seen[indices[k]] = data->normals[indices[k]];
      }
    }
    std::map<std::int32_t, QeGeVector3d> seen;
    bool missing = false;
  };
  // A closed cylinder: each row runs once round, its last point its first.
  std::vector<QeGePoint3d> grid;
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k <= 8; ++k) grid.emplace_back(std::cos(k * kPi / 4), std::sin(k * kPi / 4), row);
  context.data.fillType = kQeGiFillAlways;
  for (std::int32_t mode : {4, 6, 2}) {
    SCOPED_TRACE(mode);
    context.mode = mode;
    Normals normals;
    normals.setDrawContext(&context);
    normals.meshProc(2, 9, grid.data());
    if (mode == 2) {
      EXPECT_TRUE(normals.missing);
      continue;
    }
    ASSERT_EQ(normals.seen.size(), grid.size());
    // Every normal points straight out, the seam's as well.
    for (const auto& [index, normal] : normals.seen) {
      const double angle = (index % 9) * kPi / 4;
      EXPECT_NEAR(normal.x, std::cos(angle), 1e-9) << index;
      EXPECT_NEAR(normal.y, std::sin(angle), 1e-9) << index;
      EXPECT_NEAR(normal.z, 0.0, 1e-9) << index;
    }
    EXPECT_EQ(normals.vertexData(), nullptr);  // nothing left pointing into the call
  }
  // Normals of the caller's own are kept.
  context.mode = 4;
  class Given : public QeGiGeometrySimplifier {
  public:
    void triangleOut(const std::int32_t*, const QeGeVector3d*) override { data = vertexData(); }
    const QeGiVertexData* data = nullptr;
  } given;
  given.setDrawContext(&context);
  std::vector<QeGeVector3d> own(grid.size(), QeGeVector3d(0, 0, 1));
  QeGiVertexData vertexData;
  vertexData.normals = own.data();
  given.meshProc(2, 9, grid.data(), nullptr, nullptr, &vertexData);
  EXPECT_EQ(given.data, &vertexData);
}

TEST_F(Simplifier, CurvesAreSampledWithinTheDeviationAndCloseExactly) {
  const double deviation = 0.01;
  out.circleProc(QeGePoint3d(1, 2, 0), 3.0, QeGeVector3d(0, 0, 1));
  ASSERT_EQ(out.items.size(), 1u);
  const std::vector<QeGePoint3d>& p = out.items[0].points;
  ASSERT_GT(p.size(), 3u);
  EXPECT_EQ(p.front().x, p.back().x);
  EXPECT_EQ(p.front().y, p.back().y);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    EXPECT_NEAR((p[i] - QeGePoint3d(1, 2, 0)).length(), 3.0, 1e-9);
    // The chord's middle stays within the deviation of the circle.
    const QeGePoint3d mid((p[i].x + p[i + 1].x) / 2, (p[i].y + p[i + 1].y) / 2, 0);
    EXPECT_LE(3.0 - (mid - QeGePoint3d(1, 2, 0)).length(), deviation + 1e-9);
  }
  // A quarter sector, unfilled: the samples, the centre, the first again.
  out.items.clear();
  out.circularArcProc(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), kPi / 2,
                      kQeGiArcSector);
  ASSERT_EQ(out.items.size(), 1u);
  const std::vector<QeGePoint3d>& s = out.items[0].points;
  EXPECT_NEAR(s[s.size() - 2].x, 0.0, 1e-12);
  EXPECT_NEAR(s[s.size() - 2].y, 0.0, 1e-12);
  EXPECT_EQ(s.back().x, s.front().x);
  // An arc of a radius within the deviation is its chord.
  out.items.clear();
  out.circularArcProc(QeGePoint3d(0, 0, 0), 0.005, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), kPi);
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_EQ(out.items[0].points.size(), 2u);
  // An ellipse keeps the exact end points given.
  out.items.clear();
  const QeGeEllipArc3d ellipse(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 4.0, 2.0, 0.0,
                               kPi);
  const QeGePoint3d ends[2] = {{4, 0, 0}, {-4, 0, 0}};
  out.ellipArcProc(ellipse, ends);
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_EQ(out.items[0].points.front().x, 4.0);
  EXPECT_EQ(out.items[0].points.back().x, -4.0);
  // Collinear points of a three-point circle: the points as given.
  out.items.clear();
  out.circle3ptProc(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(2, 0, 0));
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_EQ(out.items[0].points.size(), 3u);
}

// Bezier outlines are flattened loop by loop into one shell: cubic pieces
// by the deviation, a loop's closing repetition dropped, and a loop that
// crosses itself repaired so that its faces are simple.
TEST_F(Simplifier, BezierOutlinesBecomeSimpleLoopsOfTheirShell) {
  class Shell : public QeGiGeometrySimplifier {
  public:
    void shellProc(std::int32_t n, const QeGePoint3d* p, std::int32_t size, const std::int32_t* list,
                   const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) override {
      points.assign(p, p + n);
      faces.assign(list, list + size);
    }
    std::vector<QeGePoint3d> points;
    std::vector<std::int32_t> faces;
  } shell;
  shell.setDrawContext(&context);
  struct Case {
    const char* what;
    std::vector<QeGePoint3d> vertices;
    std::vector<std::uint8_t> flags;
    double deviation;
    std::size_t points;
  } cases[] = {
      // Its edges (0,0)-(10,10) and (10,0)-(0,10) cross at (5,5): the
      // crossing enters both, the loop touches itself there.
      {"bow tie", {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}, {2, 2, 2, 3}, 0.01, 6},
      {"square", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {2, 2, 2, 3}, 0.01, 4},
      // A closing repetition of the first point goes.
      {"square closed again", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, {2, 2, 2, 2, 3}, 0.01, 4},
      // Deviation 0: a thousand pieces, then the way back.
      {"one cubic", {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, {2, 4, 4, 5}, 0.0, 1001},
  };
  for (const Case& c : cases) {
    shell.setDeviation(std::vector<double>(5, c.deviation));
    std::vector<std::int32_t> list{static_cast<std::int32_t>(c.vertices.size())};
    for (std::int32_t k = 0; k < list[0]; ++k) list.push_back(k);
    shell.bezierShellProc(static_cast<std::int32_t>(c.vertices.size()), c.vertices.data(),
                          static_cast<std::int32_t>(list.size()), list.data(), nullptr, c.flags.data());
    EXPECT_EQ(shell.points.size(), c.points) << c.what;
    ASSERT_FALSE(shell.faces.empty()) << c.what;
    EXPECT_EQ(shell.faces[0], static_cast<std::int32_t>(shell.points.size())) << c.what;
    const auto atCrossing = std::count(shell.points.begin(), shell.points.end(), QeGePoint3d(5, 5, 0));
    EXPECT_EQ(atCrossing, c.points == 6 ? 2 : 0) << c.what;
  }
}

TEST_F(Simplifier, ExtrudedPolylineIsAStripUnlessTheExtrusionVanishes) {
  const QeGePoint3d p[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  const QeGeVector3d tiny(0, 0, 1e-11);
  out.polylineProc(3, p, nullptr, &tiny, 7);
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_EQ(out.items[0].marker, 7);
  EXPECT_EQ(out.baseMarker(), -1);
  out.items.clear();
  const QeGeVector3d up(0, 0, 2);
  out.polylineProc(3, p, nullptr, &up, 7);
  // Unfilled mesh of 3 x 2: verticals and both rows.
  std::size_t edges = 0;
  for (const Outputs::Item& item : out.items) edges += item.points.size() - 1;
  EXPECT_EQ(edges, 7u);
}

TEST_F(Simplifier, LightweightPolylines) {
  struct Case {
    const char* name;
    Pline pline;
    double width;
    std::size_t polylines;
    std::size_t quads;
  };
  const double r = 1.0;
  std::vector<Case> cases = {
      {"open thin", Pline({{0, 0}, {2, 0}, {2, 2}}, false), 0.0, 1, 0},
      {"closed thin", Pline({{0, 0}, {2, 0}, {2, 2}}, true), 0.0, 1, 0},
      {"straight constant run", Pline({{0, 0}, {3, 0}, {7, 0}}, false), 0.5, 0, 2},
      {"right angle", Pline({{0, 0}, {4, 0}, {4, 4}}, false), 1.0, 0, 2},
      {"hairpin", Pline({{0, 0}, {4, 0}, {0, 0.5}}, false), 1.0, 0, 2},
      {"closed wide", Pline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true), 1.0, 0, 4},
      {"thin arc", Pline({{-r, 0, 1.0}, {r, 0}}, false), 0.0, 1, 0},
  };
  for (Case& c : cases) {
    c.pline.width = c.width;
    out.items.clear();
    context.data.fillType = kQeGiFillAlways;
    out.plineProc(c.pline);
    std::size_t polylines = 0, quads = 0;
    for (const Outputs::Item& item : out.items) (item.polygon ? quads : polylines) += 1;
    // Each wide segment is one quad shell: two triangles.
    EXPECT_EQ(polylines, c.polylines) << c.name;
    EXPECT_EQ(quads, c.quads * 2) << c.name;
  }
  // Open: the three vertices; closed: back on the first.
  out.items.clear();
  out.plineProc(cases[1].pline);
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_EQ(out.items[0].points.size(), 4u);
  EXPECT_EQ(out.items[0].points.back().x, 0.0);

  // A straight run of constant width covers length times width.
  context.data.fillType = kQeGiFillAlways;
  out.items.clear();
  out.plineProc(cases[2].pline);
  double covered = 0.0;
  for (const Outputs::Item& item : out.items) covered += area(item.points);
  EXPECT_NEAR(covered, 7.0 * 0.5, 1e-9);

  // The right angle is mitred: the first band ends where the second starts.
  out.items.clear();
  out.plineProc(cases[3].pline);
  ASSERT_EQ(out.items.size(), 4u);
  double total = 0.0;
  for (const Outputs::Item& item : out.items) total += area(item.points);
  EXPECT_NEAR(total, 4.5 * 1.0 + 3.5 * 1.0, 1e-9);

  // The hairpin is not mitred: plain rectangles.
  out.items.clear();
  out.plineProc(cases[4].pline);
  total = 0.0;
  for (const Outputs::Item& item : out.items) total += area(item.points);
  const double second = std::hypot(4.0, 0.5);
  EXPECT_NEAR(total, 4.0 + second, 1e-9);

  // A closed wide square leaves no gap at its start: the frame's area.
  out.items.clear();
  out.plineProc(cases[5].pline);
  total = 0.0;
  for (const Outputs::Item& item : out.items) total += area(item.points);
  EXPECT_NEAR(total, 5.0 * 5.0 - 3.0 * 3.0, 1e-9);

  // A wide arc wider than its diameter is drawn at the diameter: a disc.
  Pline wideArc({{-r, 0, 1.0, 5.0, 5.0}, {r, 0, 0.0}}, false);
  wideArc.varying = true;
  out.items.clear();
  out.plineProc(wideArc);
  total = 0.0;
  for (const Outputs::Item& item : out.items) total += area(item.points);
  EXPECT_NEAR(total, kPi * 2 * 2 / 2, 0.15);

  // Thickness makes boxes of wide segments (in render mode 3).
  Pline thick({{0, 0}, {4, 0}}, false);
  thick.width = 1.0;
  thick.thick = 2.0;
  context.mode = 3;
  out.setDrawContext(&context);
  out.items.clear();
  out.plineProc(thick);
  EXPECT_EQ(out.items.size(), 12u);  // six faces of two triangles
  double top = -1.0;
  for (const Outputs::Item& item : out.items)
    for (const QeGePoint3d& p : item.points) top = std::max(top, p.z);
  EXPECT_EQ(top, 2.0);
}

// A wide line and a wide arc that is not tangent to it meet on the arc's
// radial line through their shared vertex (10, 0): the centre is (11, 2),
// so the line's corners there move from (10, +-0.5) to (10.25, 0.5) and
// (9.75, -0.5), whichever of the two comes first; unequal widths leave the
// plain corners.
TEST_F(Simplifier, WideLinesMeetArcsOnTheirRadialLines) {
  const double bulge = std::tan((kPi - std::atan2(2.0, 1.0)) / 4);  // a sweep of 116.57 degrees about (11, 2)
  const double far = 11 + std::sqrt(5.0);
  struct Case {
    const char* name;
    Pline pline;
    bool joined;
  };
  std::vector<Case> cases = {
      {"line then arc", Pline({{0, 0}, {10, 0, bulge}, {far, 2}}, false), true},
      {"arc then line", Pline({{far, 2, -bulge}, {10, 0}, {0, 0}}, false), true},
      {"arc widening", Pline({{0, 0, 0, 1, 1}, {10, 0, bulge, 1, 2}, {far, 2}}, false), false},
  };
  cases[0].pline.width = cases[1].pline.width = 1.0;
  cases[2].pline.varying = true;
  auto near = [](const std::vector<Outputs::Item>& items, double x, double y) {
    for (const Outputs::Item& item : items)
      for (const QeGePoint3d& p : item.points)
        if (std::hypot(p.x - x, p.y - y) < 1e-9 && p.z == 0.0) return true;
    return false;
  };
  for (Case& c : cases) {
    out.items.clear();
    context.data.fillType = kQeGiFillAlways;
    out.plineProc(c.pline);
    // The line's two triangles.
    const bool lineFirst = c.pline.vertices[0].bulge == 0.0;
    std::vector<Outputs::Item> line(lineFirst ? out.items.begin() : out.items.end() - 2,
                                    lineFirst ? out.items.begin() + 2 : out.items.end());
    EXPECT_EQ(near(line, 10.25, 0.5), c.joined) << c.name;
    EXPECT_EQ(near(line, 9.75, -0.5), c.joined) << c.name;
    EXPECT_NE(near(line, 10, 0.5), c.joined) << c.name;
    EXPECT_NE(near(line, 10, -0.5), c.joined) << c.name;
  }
}

TEST_F(Simplifier, PerSegmentMarkersWhenTheContextAsks) {
  context.flags = 0x40;
  Pline p({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false);
  out.plineProc(p);
  ASSERT_EQ(out.items.size(), 3u);
  EXPECT_EQ(out.items[0].marker, 1);
  EXPECT_EQ(out.items[2].marker, 3);
  // A plot being generated takes the polyline whole, unmarked.
  context.plain.plotting = true;
  out.items.clear();
  out.plineProc(p);
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_EQ(out.items[0].points.size(), 4u);
}

// A thick polyline in a shaded view with per-segment markers: its thin
// run is one mesh strip whose quads carry their segments' markers, a
// repeated vertex keeping the numbering.
TEST_F(Simplifier, ThickThinRunIsAStripOfMarkedQuads) {
  class Meshes : public Outputs {
  public:
    void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* v, const QeGiEdgeData* e,
                  const QeGiFaceData* f, const QeGiVertexData* vd) override {
      shape.emplace_back(rows, columns);
      if (f && f->selectionMarkers) markers.assign(f->selectionMarkers, f->selectionMarkers + (rows - 1));
      top = v[1].z;
      Outputs::meshProc(rows, columns, v, e, f, vd);
    }
    std::vector<std::pair<int, int>> shape;
    std::vector<std::int32_t> markers;
    double top = 0.0;
  } meshes;
  context.flags = 0x40;
  context.mode = 3;
  meshes.setDrawContext(&context);
  meshes.setDeviation(std::vector<double>(5, 0.01));
  Pline p({{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 1}}, false);
  p.thick = 2.0;
  meshes.plineProc(p);
  ASSERT_EQ(meshes.shape.size(), 1u);
  EXPECT_EQ(meshes.shape[0], std::make_pair(4, 2));
  EXPECT_EQ(meshes.markers, (std::vector<std::int32_t>{1, 3, 4}));
  EXPECT_EQ(meshes.top, 2.0);
  // Without the markers the run goes on as one extruded polyline, which
  // becomes a mesh without markers.
  context.flags = 0;
  meshes.shape.clear();
  meshes.markers.clear();
  meshes.plineProc(p);
  EXPECT_EQ(meshes.shape.size(), 1u);
  EXPECT_TRUE(meshes.markers.empty());
}

TEST_F(Simplifier, TextTraitsComeBackWhenTheFontEngineRaises) {
  context.data.fillType = kQeGiFillNever;
  context.data.drawFlags = 0x4;
  context.failing = true;
  QeGiTextStyle style;
  EXPECT_THROW(out.textProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), u"A", 1, false,
                            style),
               std::runtime_error);
  // The glyph came out filled, and the traits are what they were.
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_EQ(context.data.fillType, kQeGiFillNever);
  EXPECT_EQ(context.data.drawFlags, 0x4u);
  EXPECT_FALSE(out.isDrawingText());
}

TEST_F(Simplifier, QuickTextIsItsBox) {
  context.quick = true;
  context.data.fillType = kQeGiFillAlways;
  QeGiTextStyle style;
  style.textSize = 2.0;
  out.textProc(QeGePoint3d(1, 1, 0), QeGeVector3d(2, 0, 0), QeGeVector3d(0, 2, 0), u"AB", -1, false, style);
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_TRUE(out.items[0].polygon);
  EXPECT_EQ(out.items[0].points.size(), 4u);
  EXPECT_NEAR(area(out.items[0].points), 4.0 * 2.0, 1e-12);
  EXPECT_EQ(context.data.fillType, kQeGiFillAlways);
}

// Shape-font strokes are lines: what they close stays unfilled unless the
// text stands up, and they are not glyphs of a filled font. Other text is
// drawn as glyphs with the text fill.
TEST_F(Simplifier, ShapeFontTextKeepsItsStrokesUnfilled) {
  const QeGeVector3d up(0, 0, 3);
  struct Case {
    const char* name;
    bool shapeFont;
    const QeGeVector3d* extrusion;
    std::int32_t fillDuring;
    bool glyphFlag;
  };
  const Case cases[] = {
      {"shape font", true, nullptr, kQeGiFillNever, false},
      {"shape font standing up", true, &up, kQeGiFillAlways, false},
      {"filled font", false, nullptr, kQeGiFillAlways, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.data.fillType = kQeGiFillAlways;
    context.data.drawFlags = 0x4;
    out.items.clear();
    QeGiTextStyle style;
    // A resolved style, whose flag says what its font is.
    style.setShxFont(c.shapeFont);
    style.setFontsLoaded(true);
    out.textProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), u"A", 1, false, style,
                 c.extrusion);
    EXPECT_EQ(context.glyphFill, c.fillDuring);
    EXPECT_EQ((context.glyphFlags & kQeGiDrawingGlyphs) != 0, c.glyphFlag);
    EXPECT_EQ(context.glyphsAsText, c.glyphFlag);
    EXPECT_EQ(context.data.fillType, kQeGiFillAlways);
    EXPECT_EQ(context.data.drawFlags, 0x4u);
    EXPECT_FALSE(out.isDrawingText());
  }
}

// The box of a quick text: a filled font's runs from the start to where the
// text ends and from its underline to its overline, and never stands up; a
// shape font's is what its strokes measure, and keeps its extrusion.
TEST_F(Simplifier, QuickTextBoxSpansTheFontsLinesAndStandsUpOnlyForShapeFonts) {
  context.quick = true;
  context.plain.lines = true;
  context.plain.under = -0.5;
  context.plain.over = 2.5;
  const QeGeVector3d up(0, 0, 3);
  struct Case {
    const char* name;
    bool shapeFont;
    const QeGeVector3d* extrusion;
    double boxArea;
    bool oneFace;
  };
  // "AB" at size 2 measures 4 x 2 (cells); u and v carry the size.
  const Case cases[] = {
      {"filled font", false, nullptr, 4.0 * 3.0, true},
      {"filled font with extrusion", false, &up, 4.0 * 3.0, true},
      {"shape font", true, nullptr, 4.0 * 2.0, true},
      {"shape font with extrusion", true, &up, 4.0 * 2.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.items.clear();
    QeGiTextStyle style;
    style.textSize = 2.0;
    // A resolved style, whose flag says what its font is.
    style.setShxFont(c.shapeFont);
    style.setFontsLoaded(true);
    out.textProc(QeGePoint3d(1, 1, 0), QeGeVector3d(2, 0, 0), QeGeVector3d(0, 2, 0), u"AB", -1, false, style,
                 c.extrusion);
    ASSERT_FALSE(out.items.empty());
    EXPECT_EQ(out.items.size() == 1, c.oneFace);
    if (c.oneFace) {
      EXPECT_NEAR(area(out.items[0].points), c.boxArea, 1e-12);
    }
    if (!c.shapeFont) {
      EXPECT_NEAR(out.items[0].points[0].y, 1.0 - 0.5, 1e-12);
    }
  }
}

namespace {
class Pixels : public QeGiRasterImage {
public:
  Pixels(int w, int h) : m_w(w), m_h(h) {}
  int32_t widthInPixels() const override { return m_w; }
  int32_t heightInPixels() const override { return m_h; }
  int bitsPerPixel() const override { return 8; }
  int paletteColorCount() const override { return 0; }
  uint32_t paletteColor(int) const override { return 0; }
  int paletteByteSize() const override { return 0; }
  void copyPalette(uint8_t*) const override {}
  void copyScanLines(uint8_t*, int, int) const override {}
  const uint8_t* scanLineData() const override { return nullptr; }
  QeGiPixelLayout pixelLayout() const override { return QeGiPixelLayout(); }
  int rowAlignment() const override { return 1; }

private:
  int m_w, m_h;
};
}  // namespace

TEST_F(Simplifier, RasterImageIsAWhiteFilledShellOfItsArea) {
  QeStaticRxObject<Pixels> image(4, 3);
  const QeEntityColor before = context.data.color;
  out.rasterImageProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), &image, nullptr, 0);
  double total = 0.0;
  for (const Outputs::Item& item : out.items) {
    EXPECT_TRUE(item.polygon);
    total += area(item.points);
  }
  EXPECT_NEAR(total, 12.0, 1e-12);
  EXPECT_EQ(context.data.color.rawColor(), before.rawColor());
}

// A bow tie: the two halves are inside, each filled as triangles.
TEST_F(Simplifier, RasterImageWithASelfCrossingBoundaryFillsItsPieces) {
  QeStaticRxObject<Pixels> image(4, 4);
  const QeGePoint2d bowTie[] = {{0, 0}, {3, 3}, {3, 0}, {0, 3}, {0, 0}};
  out.rasterImageProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), &image, bowTie, 5);
  ASSERT_FALSE(out.items.empty());
  double total = 0.0;
  for (const Outputs::Item& item : out.items) {
    EXPECT_TRUE(item.polygon);
    EXPECT_EQ(item.points.size(), 3u);
    total += area(item.points);
  }
  EXPECT_NEAR(total, 2 * 2.25, 1e-9);
}

// Measuring a wide polyline in a draw that marks polyline segments leaves
// the draw's selection marker alone: the accumulator's stages see the
// draw's context without that flag; everything else of it they see as is.
TEST(ExtAccum, MeasuringMarksNothingInTheDrawMeasured) {
  TestContext context;
  context.flags = 0x40 | 0x10;
  context.data.selectionMarker = 77;
  QeGiExtAccum acc;
  acc.setDrawContext(&context);
  ASSERT_NE(acc.drawContext(), nullptr);
  EXPECT_EQ(acc.drawContext()->drawingFlags(), 0x10u);
  EXPECT_EQ(acc.drawContext()->giContext(), context.giContext());
  EXPECT_EQ(&acc.drawContext()->effectiveTraits(), &context.data);
  Pline wide({{0, 0}, {4, 0}, {4, 3}}, false);
  wide.width = 1.0;
  acc.plineProc(wide);
  EXPECT_EQ(context.data.selectionMarker, 77);
  QeGeExtents3d box;
  ASSERT_TRUE(acc.getExtents(box));
  EXPECT_NEAR(box.minPoint().y, -0.5, 1e-9);
  EXPECT_NEAR(box.maxPoint().x, 4.5, 1e-9);
  acc.setDrawContext(nullptr);
  EXPECT_EQ(acc.drawContext(), nullptr);
}

TEST(ExtAccum, BoxesOfPrimitives) {
  QeGiExtAccum acc;
  QeGeExtents3d box;
  EXPECT_FALSE(acc.getExtents(box));

  // A tilted circle by its exact box.
  const QeGeVector3d tilt(0, 1, 1);
  acc.circleProc(QeGePoint3d(0, 0, 0), 1.0, tilt);
  ASSERT_TRUE(acc.getExtents(box));
  EXPECT_NEAR(box.maxPoint().x, 1.0, 1e-12);
  EXPECT_NEAR(box.maxPoint().y, std::sqrt(0.5), 1e-12);

  // A sector adds its centre, an open arc does not (the quarter from 45 to
  // 135 degrees).
  for (std::int32_t type : {kQeGiArcSimple, kQeGiArcSector}) {
    QeGiExtAccum arc;
    arc.circularArcProc(QeGePoint3d(5, 5, 0), 1.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 1, 0), kPi / 2, type);
    ASSERT_TRUE(arc.getExtents(box));
    EXPECT_NEAR(box.minPoint().y, type == kQeGiArcSector ? 5.0 : 5.0 + std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(box.maxPoint().y, 6.0, 1e-12);
  }

  // A shell: its first vertex always, holes never.
  QeGiExtAccum shell;
  const QeGePoint3d v[4] = {{-9, -9, 0}, {0, 0, 0}, {1, 0, 0}, {7, 7, 7}};
  const std::int32_t faces[8] = {3, 1, 2, 1, -3, 3, 3, 3};
  shell.shellProc(4, v, 8, faces);
  ASSERT_TRUE(shell.getExtents(box));
  EXPECT_EQ(box.minPoint().x, -9.0);
  EXPECT_EQ(box.maxPoint().x, 1.0);
  // An empty face-list entry is stepped over: the face after it still counts.
  QeGiExtAccum emptyEntry;
  const std::int32_t gapped[6] = {0, 3, 1, 2, 3, 0};
  emptyEntry.shellProc(4, v, 6, gapped);
  ASSERT_TRUE(emptyEntry.getExtents(box));
  EXPECT_EQ(box.maxPoint().z, 7.0);

  // A mesh whose faces are all hidden adds nothing outside render mode 0.
  QeGiExtAccum mesh;
  mesh.setRenderMode(3);
  const QeGePoint3d grid[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const std::uint8_t hidden[1] = {0};
  QeGiFaceData faceData;
  faceData.visibility = hidden;
  mesh.meshProc(2, 2, grid, nullptr, &faceData);
  EXPECT_FALSE(mesh.getExtents(box));

  // Text without a draw context counts by its position; an image by its
  // pixels; a given box exactly.
  QeGiExtAccum text;
  text.textProc(QeGePoint3d(3, 4, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), u"Hello", -1, false,
                QeGiTextStyle());
  ASSERT_TRUE(text.getExtents(box));
  EXPECT_EQ(box.minPoint().x, 3.0);
  EXPECT_EQ(box.maxPoint().x, 3.0);
  QeGiExtAccum image;
  QeStaticRxObject<Pixels> pixels(10, 20);
  image.rasterImageProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), &pixels, nullptr, 0);
  ASSERT_TRUE(image.getExtents(box));
  EXPECT_EQ(box.maxPoint().x, 10.0);
  EXPECT_EQ(box.maxPoint().y, 20.0);
  // A one-point boundary measures that point alone, not the whole picture.
  QeGiExtAccum onePoint;
  const QeGePoint2d spot[1] = {{3.5, 4.5}};
  onePoint.rasterImageProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), &pixels, spot, 1);
  ASSERT_TRUE(onePoint.getExtents(box));
  EXPECT_EQ(box.minPoint().x, 4.0);
  EXPECT_EQ(box.maxPoint().x, 4.0);
  EXPECT_EQ(box.minPoint().y, 15.0);
  EXPECT_EQ(box.maxPoint().y, 15.0);
  QeGiExtAccum given;
  const QeGePoint3d corners[2] = {{1, 1, 1}, {2, 2, 2}};
  given.extentsBoxProc(corners, false);
  given.xlineProc(QeGePoint3d(100, 100, 100), QeGeVector3d(1, 0, 0));
  ASSERT_TRUE(given.getExtents(box));
  EXPECT_EQ(box.maxPoint().x, 2.0);

  // A wide polyline with thickness grows in z by it.
  QeGiExtAccum pline;
  Pline p({{0, 0}, {4, 0}}, false);
  p.width = 1.0;
  p.thick = 5.0;
  pline.plineProc(p);
  ASSERT_TRUE(pline.getExtents(box));
  EXPECT_EQ(box.maxPoint().z, 5.0);
  EXPECT_NEAR(box.minPoint().y, -0.5, 1e-12);
}
