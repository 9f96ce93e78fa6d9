// Texture coordinates: the iterators over the four primitive shapes, the
// nine projections on a unit cube worked by hand, the seam rule, and the
// mapper item entry with its matrices and auto-transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "../conveyor/conveyor_support.h"
#include "graphics/gi/QeGiMaterialTraits.h"
#include "graphics/gi/material/QeGiMapperItem.h"
#include "graphics/gi/material/QeGiMapperItemEntry.h"
#include "graphics/gi/material/QeGiMappingIterator.h"
#include "graphics/gi/material/QeGiTextureProjection.h"

namespace {

constexpr double kPi = 3.141592653589793;

TEST(MappingIterator, ShellWalksLoopsAndStepsBack) {
  std::vector<QeGePoint3d> v(7);
  std::vector<QeGePoint2d> t(7);
  const std::int32_t list[] = {3, 0, 1, 2, -4, 3, 4, 5, 6};
  QeGiMappingIteratorShell it(v.data(), t.data(), 9, list);
  EXPECT_EQ(it.vertexCount(), 7);
  std::vector<int> visited, faces;
  for (; !it.done(); it.next()) {
    visited.push_back(it.vertexIndex());
    faces.push_back(it.faceNumber());
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(faces, (std::vector<int>{0, 0, 0, 1, 1, 1, 1}));
  it.start();
  for (int i = 0; i < 3; ++i) it.next();
  ASSERT_EQ(it.vertexIndex(), 3);
  it.prev();
  EXPECT_EQ(it.vertexIndex(), 2);
  EXPECT_EQ(it.faceNumber(), 0);

  // An empty list is done at once; loops of no vertices are stepped over.
  QeGiMappingIteratorShell empty(v.data(), t.data(), 0, list);
  EXPECT_TRUE(empty.done());
  const std::int32_t holes[] = {0, 3, 4, 5, 6, 0, 0, 2, 1, 0, 0};
  QeGiMappingIteratorShell sparse(v.data(), t.data(), 11, holes);
  visited.clear();
  for (; !sparse.done(); sparse.next()) visited.push_back(sparse.vertexIndex());
  EXPECT_EQ(visited, (std::vector<int>{4, 5, 6, 1, 0}));
  EXPECT_EQ(sparse.vertexCount(), 5);
  // A count running past the list visits what is there.
  const std::int32_t longCount[] = {9, 1, 2};
  QeGiMappingIteratorShell cut(v.data(), t.data(), 3, longCount);
  EXPECT_EQ(cut.vertexCount(), 2);
}

TEST(MappingIterator, NormalsPerShape) {
  std::vector<QeGePoint3d> v(6);
  std::vector<QeGePoint2d> t(6);
  const std::int32_t idx[] = {0, 1, 2, 3, 4, 5};
  const QeGeVector3d single(0, 0, 1);
  const QeGeVector3d faces[] = {{1, 0, 0}, {0, 1, 0}};
  std::vector<QeGeVector3d> perVertex(6, QeGeVector3d(0, 0, -1));
  QeGiMappingIteratorTri tri(v.data(), t.data(), 6, idx);
  EXPECT_EQ(tri.normal(), nullptr);
  tri.setNormals(&single, faces, nullptr);
  std::vector<QeGeVector3d> got;
  for (; !tri.done(); tri.next()) got.push_back(*tri.normal());
  ASSERT_EQ(got.size(), 6u);
  EXPECT_TRUE(got[2].isEqualTo(faces[0]));
  EXPECT_TRUE(got[3].isEqualTo(faces[1]));
  tri.setNormals(&single, faces, perVertex.data());
  tri.start();
  EXPECT_TRUE(tri.normal()->isEqualTo(perVertex[0]));
  // Poly and Simple have no face normals.
  QeGiMappingIteratorPoly poly(v.data(), t.data(), 6, idx);
  poly.setNormals(&single, faces, nullptr);
  EXPECT_EQ(poly.normal(), &single);
  EXPECT_FALSE(poly.walksFaces());
  EXPECT_TRUE(tri.walksFaces());
}

// One row per projection code and vertex of the unit cube [0, 1]^3.
struct ProjectionCase {
  const char* what;
  std::int32_t code;
  QeGePoint3d p;
  QeGeVector3d n;
  double u, v;
};

TEST(TextureProjection, UnitCubeByHand) {
  const ProjectionCase cases[] = {
      {"planar", 1, {1, 0.25, 1}, {0, 0, 1}, 1, 0.25},
      {"box +X", 2, {1, 0.25, 0.5}, {1, 0, 0}, 0.25, 0.5},
      {"box -X", 2, {0, 0.25, 0.5}, {-1, 0, 0}, 0.75, 0.5},
      {"box +Y", 2, {0.25, 1, 0.5}, {0, 1, 0}, 0.75, 0.5},
      {"box -Y", 2, {0.25, 0, 0.5}, {0, -1, 0}, 0.25, 0.5},
      {"box +Z", 2, {0.25, 0.5, 1}, {0, 0, 1}, 0.25, 0.5},
      {"box -Z", 2, {0.25, 0.5, 0}, {0, 0, -1}, 0.75, 0.5},
      {"box tie X and Y goes to X", 2, {1, 0.25, 0.5}, {1, 1, 0}, 0.25, 0.5},
      {"box Z not strictly larger goes to Y", 2, {0.25, 1, 0.5}, {0, 1, 1}, 0.75, 0.5},
      {"an unknown code maps as a box", 77, {1, 0.25, 0.5}, {1, 0, 0}, 0.25, 0.5},
      {"cylinder +X", 3, {1, 0, 0.5}, {1, 0, 0}, 0, 0.5},
      {"cylinder +Y", 3, {0, 1, 0}, {0, 1, 0}, 0.25, 0},
      {"cylinder -X", 3, {-1, 0, 1}, {-1, 0, 0}, 0.5, 1},
      {"cylinder on the axis", 3, {0, 0, 5}, {1, 0, 0}, 0.5, 5},
      {"cylinder cap", 3, {0.5, 0.25, 1}, {0, 0, 1}, 0.5, 0.25},
      {"sphere top", 4, {0, 0, 1}, {0, 0, 1}, 0.5, 1},
      {"sphere bottom", 4, {0, 0, -1}, {0, 0, -1}, 0.5, 0},
      {"sphere equator", 4, {0, 1, 0}, {0, 1, 0}, 0.25, 0.5},
      {"face-aligned top", 50, {0.3, 0.7, 1}, {0, 0, 1}, 0.3, 0.7},
      {"face-aligned +X lays (y, z)", 50, {1, 0.2, 0.6}, {1, 0, 0}, 0.2, 0.6},
      {"face-aligned 51", 51, {1, 0.2, 0.6}, {1, 0, 0}, 0.2, 0.6},
      {"arc-length cylinder", 52, {0, 1, 0.5}, {0, 1, 0}, kPi / 2, 0.5},
      {"arc-length cylinder, unsigned angle", 52, {0, -1, 0.5}, {0, -1, 0}, kPi / 2, 0.5},
      {"capped arc-length cylinder, cap", 53, {0.5, 0.25, 1}, {0, 0, -1}, 0.5, 0.25},
      {"capped arc-length cylinder, side", 53, {1, 0, 0.3}, {1, 0, 0}, 0, 0.3},
      {"arc-length sphere", 54, {0, 0, 1}, {0, 0, 1}, kPi / 2, kPi},
  };
  for (const ProjectionCase& c : cases) {
    QeGePoint2d out;
    qegiProject(qegiProjectionIndex(c.code), c.p, &c.n, out);
    EXPECT_NEAR(out.x, c.u, 1e-12) << c.what;
    EXPECT_NEAR(out.y, c.v, 1e-12) << c.what;
  }
}

TEST(TextureProjection, FaceNormalIsTheRightHandRule) {
  const QeGePoint3d square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<QeGePoint2d> t(4);
  QeGiMappingIteratorSimple it;
  it.reset(4, square, t.data(), 0, nullptr);
  EXPECT_TRUE(qegiFaceNormal(it).isEqualTo(QeGeVector3d(0, 0, 1)));
  const QeGePoint3d line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  it.reset(3, line, t.data(), 0, nullptr);
  EXPECT_TRUE(qegiFaceNormal(it).isEqualTo(QeGeVector3d(0, 0, 0)));
}

// Cylinder points at the angle of `u` turns, and what the seam driver
// makes of a face through them.
std::vector<double> cylinderFace(std::vector<double> us, bool capFirst = false) {
  std::vector<QeGePoint3d> v;
  for (double u : us) v.emplace_back(std::cos(2 * kPi * u), std::sin(2 * kPi * u), 0.5);
  std::vector<QeGePoint2d> t(v.size());
  std::vector<QeGeVector3d> normals;
  for (const QeGePoint3d& p : v) normals.emplace_back(p.x, p.y, 0);
  if (capFirst) normals[0] = QeGeVector3d(0, 0, 1);
  QeGiMappingIteratorSimple it;
  it.reset(int(v.size()), v.data(), t.data(), 0, nullptr);
  it.setNormals(nullptr, nullptr, normals.data());
  QeGiProjectionSelector selector;
  selector.index = qegiProjectionIndex(3);
  qegiRunProjection(selector, it);
  std::vector<double> out;
  for (const QeGePoint2d& q : t) out.push_back(q.x);
  return out;
}

TEST(TextureProjection, ACylinderFaceAcrossTheSeamDoesNotWrapBack) {
  const std::vector<double> across = cylinderFace({0.95, 0.05, 0.1});
  EXPECT_NEAR(across[0], 0.95, 1e-12);
  EXPECT_NEAR(across[1], 1.05, 1e-12);
  EXPECT_NEAR(across[2], 1.1, 1e-12);
  const std::vector<double> inside = cylinderFace({0.2, 0.5, 0.8});
  EXPECT_NEAR(inside[0], 0.2, 1e-12);
  EXPECT_NEAR(inside[2], 0.8, 1e-12);
}

class MapperEntryTest : public GiModuleSuite {};

QeGiMapper mapperOf(std::int32_t projection, std::int32_t autoTransform, const QeGeMatrix3d& m = QeGeMatrix3d()) {
  QeGiMapper mapper;
  mapper.projection = projection;
  mapper.autoTransform = autoTransform;
  mapper.transform = m;
  return mapper;
}

TEST_F(MapperEntryTest, MatricesAndAutoTransforms) {
  QeGiMapperItemEntryPtr entry = createMapperItemEntry();
  // Fresh: planar, every matrix the identity.
  const QeGePoint3d p[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
  QeGePoint2d out[3];
  entry->mapTriangle(p, out);
  EXPECT_TRUE(out[1].isEqualTo(QeGePoint2d(4, 5)));

  // Auto-transform 1: the mapper's matrix inverted on the way in, as it is
  // on the way out.
  const QeGeMatrix3d m = QeGeMatrix3d::translation(QeGeVector3d(1, 1, 0)) * QeGeMatrix3d::scaling(2.0);
  entry->setMapper(mapperOf(1, 1, m));
  entry->update();
  EXPECT_TRUE(entry->inputTransform()->isEqualTo(m.inverse()));
  EXPECT_TRUE(entry->textureTransform()->isEqualTo(m));
  EXPECT_FALSE(entry->hasDefaults());
  EXPECT_TRUE(entry->takesInputTransform());

  // Codes of 0 come from the default mapper; the own auto-transform stays.
  QeGiMapper a = mapperOf(0, 2);
  a.uTiling = a.vTiling = 0;
  QeGiMapper d = mapperOf(3, 4);
  d.uTiling = 2;
  d.vTiling = 3;
  entry->setMapper(a, d);
  EXPECT_EQ(entry->mapper()->projection, 3);
  EXPECT_EQ(entry->mapper()->uTiling, 2);
  EXPECT_EQ(entry->mapper()->vTiling, 3);
  EXPECT_EQ(entry->mapper()->autoTransform, 2);
  EXPECT_TRUE(entry->hasDefaults());
  EXPECT_TRUE(entry->autoTransformsByObject());

  // Fit to the box (1, 2, 3)-(3, 2, 7): size (2, 1, 4), its minimum at the
  // origin of mapper space.
  QeGiMapperItemEntryPtr fit = createMapperItemEntry();
  fit->setMapper(mapperOf(1, 2));
  fit->setObjectBox(QeGeExtents3d(QeGePoint3d(1, 2, 3), QeGePoint3d(3, 2, 7)));
  fit->update();
  const QeGePoint3d corner[3] = {{1, 2, 3}, {3, 2, 7}, {2, 2, 5}};
  fit->mapTriangle(corner, QeGeVector3d(0, 0, 1), out);
  EXPECT_TRUE(out[0].isEqualTo(QeGePoint2d(0, 0)));
  EXPECT_TRUE(out[1].isEqualTo(QeGePoint2d(1, 0)));
  EXPECT_TRUE(out[2].isEqualTo(QeGePoint2d(0.5, 0)));
  // No points: the fit stays as it was (not a move by 1e20).
  const QeGeMatrix3d before = *fit->objectBoxTransform();
  fit->setObjectBoxPoints(0, nullptr);
  EXPECT_TRUE(fit->objectBoxTransform()->isEqualTo(before));

  // Auto-transform 0: the texture matrix is the fit after an update.
  QeGiMapperItemEntryPtr zero = createMapperItemEntry();
  zero->setMapper(mapperOf(1, 0), QeGeMatrix3d::translation(QeGeVector3d(0, 0, 9)));
  zero->update();
  EXPECT_TRUE(zero->textureTransform()->isEqualTo(*zero->modelTransform()));

  // No points: no input origin.
  QeGiMapperItemEntryPtr origin = createMapperItemEntry();
  origin->setInputOrigin(QeGePoint3d(5, 5, 5));
  origin->setInputOriginFromPoints(0, nullptr);
  EXPECT_TRUE(origin->inputTransform()->isEqualTo(QeGeMatrix3d()));
  origin->setInputOriginFromPoints(3, p);
  EXPECT_TRUE(origin->inputTransform()->isEqualTo(QeGeMatrix3d::translation(QeGeVector3d(-1, -2, -3))));

  // Copies carry every matrix.
  QeRxObjectPtr copy = fit->duplicate();
  QeGiMapperItemEntryPtr twin = QeGiMapperItemEntry::cast(copy.get());
  ASSERT_FALSE(twin.isNull());
  EXPECT_TRUE(twin->objectBoxTransform()->isEqualTo(*fit->objectBoxTransform()));
  EXPECT_TRUE(twin->inputTransform()->isEqualTo(*fit->inputTransform()));
}

// Two squares of a unit cube as a shell: the top (z = 1) and the side x = 1.
struct CubeShell {
  QeGePoint3d vertices[6] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {1, 0, 0}, {1, 1, 0}};
  std::int32_t faces[10] = {4, 0, 1, 2, 3, 4, 4, 5, 2, 1};
  QeGePoint2d uv[6];
};

TEST_F(MapperEntryTest, ShellsFaceByFaceOrInOnePass) {
  // A box mapping of the shell in one pass: one normal for both faces,
  // computed over the whole face list as one fan: (1, 0, 1) / sqrt 2, a tie
  // that goes to X, so every vertex maps (y, z).
  CubeShell box;
  QeGiMapperItemEntryPtr entry = createMapperItemEntry();
  entry->setMapper(mapperOf(2, 1));
  entry->update();
  entry->mapCoords(6, box.vertices, box.uv, 10, box.faces, QeGiMapperItemEntry::kShell, nullptr, nullptr, nullptr);
  EXPECT_TRUE(box.uv[4].isEqualTo(QeGePoint2d(0, 0)));
  EXPECT_TRUE(box.uv[5].isEqualTo(QeGePoint2d(1, 0)));
  EXPECT_TRUE(box.uv[0].isEqualTo(QeGePoint2d(0, 1)));

  // With face normals each face has its own: the side face maps (y, z).
  CubeShell faced;
  const QeGeVector3d normals[2] = {{0, 0, 1}, {1, 0, 0}};
  entry->mapCoords(6, faced.vertices, faced.uv, 10, faced.faces, QeGiMapperItemEntry::kShell, nullptr, normals,
                   nullptr);
  EXPECT_TRUE(faced.uv[4].isEqualTo(QeGePoint2d(0, 0)));
  EXPECT_TRUE(faced.uv[5].isEqualTo(QeGePoint2d(1, 0)));
  // Vertex 1 belongs to both faces: the side, mapped last, wins.
  EXPECT_TRUE(faced.uv[1].isEqualTo(QeGePoint2d(0, 1)));

  // A face-aligned planar map (code 50) goes face by face with the
  // computed normal of each face: the side lays (y, z) flat.
  CubeShell aligned;
  QeGiMapperItemEntryPtr planar = createMapperItemEntry();
  planar->setMapper(mapperOf(50, 1));
  planar->update();
  planar->mapCoords(6, aligned.vertices, aligned.uv, 10, aligned.faces, QeGiMapperItemEntry::kShell, nullptr,
                    normals, nullptr);
  EXPECT_TRUE(aligned.uv[5].isEqualTo(QeGePoint2d(1, 0)));
  EXPECT_TRUE(aligned.uv[3].isEqualTo(QeGePoint2d(0, 1)));

  // A cylinder maps face by face; a face count past the list stops at its
  // end, and a zero count is a face of nothing.
  QeGiMapperItemEntryPtr cylinder = createMapperItemEntry();
  cylinder->setMapper(mapperOf(3, 1));
  cylinder->update();
  CubeShell odd;
  const std::int32_t broken[] = {0, 3, 0, 1, 2, 40, 4, 5};
  cylinder->mapCoords(6, odd.vertices, odd.uv, 8, broken, QeGiMapperItemEntry::kShell, nullptr, nullptr, nullptr);
  EXPECT_TRUE(odd.uv[0].isEqualTo(QeGePoint2d(0, 0)));  // a cap: (x, y)
}

TEST_F(MapperEntryTest, TrianglesConsecutiveAndIndexed) {
  const QeGePoint3d v[6] = {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {-1, 0, 0}, {0, -1, 0}, {0, -1, 1}};
  const QeGeVector3d faceNormals[2] = {{1, 1, 0}, {-1, -1, 0}};
  QeGiMapperItemEntryPtr cylinder = createMapperItemEntry();
  cylinder->setMapper(mapperOf(3, 1));
  cylinder->update();
  QeGePoint2d plain[6];
  cylinder->mapCoords(6, v, plain, 0, nullptr, QeGiMapperItemEntry::kTriangles, nullptr, faceNormals, nullptr);
  QeGePoint2d indexed[6];
  const std::int32_t idx[6] = {0, 1, 2, 3, 4, 5};
  cylinder->mapCoords(6, v, indexed, 6, idx, QeGiMapperItemEntry::kTriangles, nullptr, faceNormals, nullptr);
  const double u[6] = {0, 0.25, 0.25, 0.5, 0.75, 0.75};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(plain[i].x, u[i], 1e-12) << i;
    EXPECT_NEAR(indexed[i].x, u[i], 1e-12) << i;
  }
}

class MapperItemTest : public GiModuleSuite {};

TEST_F(MapperItemTest, ChannelsFollowTheFlagsAndInputsCompare) {
  QeGiMaterialTraitsData traits;
  traits.channelFlags = 0;
  QeGiMapperItemPtr item = createMapperItem();
  item->setFromMaterial(traits, 5);
  EXPECT_TRUE(item->diffuseEntry().isNull());
  EXPECT_TRUE(item->hasDefaults());
  EXPECT_FALSE(item->autoTransformsByModel());
  item->setModelTransform(QeGeMatrix3d::scaling(3.0), true);
  EXPECT_TRUE(item->isSameTransform(QeGeMatrix3d()));

  traits.channelFlags = 1 | 8 | 64;
  traits.diffuseMap.mapper = mapperOf(2, 4);
  // The input mapper takes the map's auto-transform (4) in place of its 0.
  const QeGiMapper a = mapperOf(1, 0, QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0)));
  const QeGeMatrix3d m = QeGeMatrix3d::scaling(2.0);
  QeGiMapperRenderItemPtr render = createMapperRenderItem();
  render->setFromMaterial(a, traits, m, 7);
  EXPECT_FALSE(render->diffuseEntry().isNull());
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(render->channelEntry(k).isNull(), k != 3 && k != 6) << k;
  EXPECT_TRUE(render->isSameInputs(&a, 7, m));
  EXPECT_FALSE(render->isSameInputs(&a, 8, m));
  QeGiMapper moved = a;
  moved.transform.entry[0][3] += 2e-10;
  EXPECT_FALSE(render->isSameInputs(&moved, 7, m));
  EXPECT_FALSE(render->isSameInputs(nullptr, 7));

  QeGiMapperItemPtr plain = createMapperItem();
  plain->setFromMaterial(traits, 3);
  EXPECT_FALSE(plain->isSameInputs(&a, 3));
  EXPECT_TRUE(plain->isSameInputs(nullptr, 3));

  // The diffuse entry follows the model; channel entries at 1 ignore a box.
  EXPECT_TRUE(render->autoTransformsByModel());
  const QeGeMatrix3d model = QeGeMatrix3d::translation(QeGeVector3d(0, 0, 4));
  render->setModelTransform(model, true);
  EXPECT_TRUE(render->isSameTransform(model));
  const QeGeMatrix3d channelFit = *render->channelEntry(3)->objectBoxTransform();
  render->setObjectBox(QeGeExtents3d(QeGePoint3d(0, 0, 0), QeGePoint3d(5, 5, 5)), true);
  EXPECT_TRUE(render->channelEntry(3)->objectBoxTransform()->isEqualTo(channelFit));

  // A copy has its own entries of the same set-up.
  QeRxObjectPtr copy = render->duplicate();
  QeGiMapperRenderItemPtr twin = QeGiMapperRenderItem::cast(copy.get());
  ASSERT_FALSE(twin.isNull());
  EXPECT_NE(twin->channelEntry(3).get(), render->channelEntry(3).get());
  EXPECT_TRUE(twin->channelEntry(2).isNull());
  EXPECT_TRUE(twin->isSameInputs(&a, 7, model));
}

// Each channel's own operations reach that channel only, in the form
// asked for: with an input mapper the entry maps by it, without by the
// channel's map.
TEST_F(MapperItemTest, EachChannelHasItsOwnOperations) {
  struct Ops {
    std::function<void(QeGiMapperRenderItem&, const QeGiMapper&, const QeGiMaterialTraitsData&, const QeGeMatrix3d&)> atm;
    std::function<void(QeGiMapperRenderItem&, const QeGiMapper&, const QeGiMaterialTraitsData&)> at;
    std::function<void(QeGiMapperRenderItem&, const QeGiMaterialTraitsData&, const QeGeMatrix3d&)> tm;
    std::function<void(QeGiMapperRenderItem&, const QeGiMaterialTraitsData&)> t;
    std::function<QeGiMapperItemEntryPtr(const QeGiMapperRenderItem&)> entry;
    std::function<QeGiMapperItemEntryPtr(QeGiMapperRenderItem&)> entryToChange;
  };
#define CHANNEL_OPS(k)                                                                                 \
  Ops {                                                                                                \
    [](auto& r, auto& a, auto& t, auto& m) { r.setChannel##k##Mapper(a, t, m); },                      \
        [](auto& r, auto& a, auto& t) { r.setChannel##k##Mapper(a, t); },                              \
        [](auto& r, auto& t, auto& m) { r.setChannel##k##Mapper(t, m); },                              \
        [](auto& r, auto& t) { r.setChannel##k##Mapper(t); },                                          \
        [](const QeGiMapperRenderItem& r) { return r.channel##k##Entry(); },                           \
        [](QeGiMapperRenderItem& r) { return r.channel##k##Entry(); }                                  \
  }
  const Ops channels[6] = {CHANNEL_OPS(1), CHANNEL_OPS(2), CHANNEL_OPS(3),
                           CHANNEL_OPS(4), CHANNEL_OPS(5), CHANNEL_OPS(6)};
#undef CHANNEL_OPS
  QeGiMaterialTraitsData traits;
  traits.channelFlags = 0x7E;
  for (QeGiMaterialMap* map : {&traits.specularMap, &traits.reflectionMap, &traits.opacityMap, &traits.bumpMap,
                               &traits.refractionMap, &traits.extraMap})
    map->mapper = mapperOf(2, 4);
  const QeGiMapper a = mapperOf(3, 0);
  const QeGeMatrix3d m = QeGeMatrix3d::scaling(2.0);
  for (int k = 1; k <= 6; ++k) {
    const Ops& ops = channels[k - 1];
    for (int form = 0; form < 4; ++form) {
      QeGiMapperRenderItemPtr render = createMapperRenderItem();
      if (form == 0) ops.atm(*render, a, traits, m);
      if (form == 1) ops.at(*render, a, traits);
      if (form == 2) ops.tm(*render, traits, m);
      if (form == 3) ops.t(*render, traits);
      for (int c = 1; c <= 6; ++c) EXPECT_EQ(render->channelEntry(c).isNull(), c != k) << k << " " << form;
      const QeGiMapperItemEntryPtr entry = ops.entry(*render);
      ASSERT_FALSE(entry.isNull()) << k << " " << form;
      EXPECT_EQ(entry.get(), ops.entryToChange(*render).get());
      EXPECT_EQ(entry.get(), render->channelEntry(k).get());
      ASSERT_NE(entry->mapper(), nullptr);
      EXPECT_EQ(entry->mapper()->projection, form < 2 ? 3 : 2) << k << " " << form;
      // Cleared in the traits, the channel lets its entry go.
      QeGiMaterialTraitsData none;
      none.channelFlags = 0;
      ops.t(*render, none);
      EXPECT_TRUE(ops.entry(*render).isNull()) << k;
    }
  }
  QeGiMapperRenderItemPtr render = createMapperRenderItem();
  render->setChannelMapper(7, traits);
  render->setChannelMapper(0, a, traits, m);
  for (int c = 0; c <= 7; ++c) EXPECT_EQ(render->channelEntry(c).isNull(), true) << c;
}

}  // namespace
