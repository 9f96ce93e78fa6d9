// Sub-division meshes: their groups as files hold them, the edges derived
// when a file lists none, the checks of what was read, the per-vertex data
// kept in extension records, subdivision with creases, drawing and explode.
#include <gtest/gtest.h>

#include <ctime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "tests/database/core/CoreTestFilers.h"
#include "BlockReferenceTestSupport.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbXrecord.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeDbSubDMesh.h"
#include "database/tables/QeDbLayerTable.h"

namespace {

using Points = std::vector<QeGePoint3d>;
using Ints = std::vector<std::int32_t>;

// The unit cube: 8 corners, 6 outward quads.
const Points kCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const Ints kCubeFaces = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};

// The cube's 12 edges as a file derives them.
Ints cubeEdges() {
  QeDbSubDMeshImpl d;
  d.vertices = kCube;
  d.faces = kCubeFaces;
  d.deriveEdges();
  return d.edges;
}

int faceCount(const Ints& faces) {
  int n = 0;
  for (std::size_t i = 0; i < faces.size(); i += static_cast<std::size_t>(faces[i]) + 1) ++n;
  return n;
}

std::vector<std::pair<int, int>> edgePairs(const Ints& edges) {
  std::vector<std::pair<int, int>> out;
  for (std::size_t i = 0; i + 1 < edges.size(); i += 2) out.emplace_back(edges[i], edges[i + 1]);
  return out;
}

// Sub-entity traits a drawing sets, and the shells and lines it draws.
class MeshTraits : public QeGiDrawableTraits {
public:
  QeEntityColor color;
  std::int32_t marker = 0;
  bool selectionGeom = false;
  void setTrueColor(const QeEntityColor& c) override { color = c; }
  void setSelectionMarker(std::int32_t m) override { marker = m; }
  void setSelectionGeom(bool on) override { selectionGeom = on; }
};

class MeshRecorder : public BlkWorldRecorder {
public:
  mutable MeshTraits meshTraits;
  QeGiSubEntityTraits& subEntityTraits() const override { return meshTraits; }
  struct Shell {
    int faces = 0;
    QeEntityColor color;
    std::set<std::int32_t> markers;
    std::vector<std::int32_t> faceMarkers;
    std::vector<QeEntityColor> faceColors;       // empty without the channel
    std::vector<std::uint32_t> faceTransparencies;
  };
  std::vector<Shell> shells;
  std::vector<std::int32_t> lineMarkers;  // the traits' marker, or the base marker when given
  std::vector<bool> lineSelectionGeom;    // whether each line was drawn for selection only
  void shell(std::int32_t, const QeGePoint3d*, std::int32_t size, const std::int32_t* list, const QeGiEdgeData*,
             const QeGiFaceData* faceData, const QeGiVertexData*) override {
    Shell s;
    s.color = meshTraits.color;
    for (std::int32_t i = 0; i < size; i += list[i] + 1) {
      if (faceData && faceData->selectionMarkers) {
        s.markers.insert(faceData->selectionMarkers[s.faces]);
        s.faceMarkers.push_back(faceData->selectionMarkers[s.faces]);
      }
      if (faceData && faceData->trueColors) s.faceColors.push_back(faceData->trueColors[s.faces]);
      if (faceData && faceData->transparencies) s.faceTransparencies.push_back(faceData->transparencies[s.faces]);
      ++s.faces;
    }
    shells.push_back(s);
  }
  void polyline(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, std::int32_t base) override {
    lineMarkers.push_back(base >= 0 ? base : meshTraits.marker);
    lineSelectionGeom.push_back(meshTraits.selectionGeom);
  }
};

class SubDMeshTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
  }

  QeDbSubDMeshPtr addMesh(const Points& vertices, const Ints& faces, int level = 0) {
    QeDbSubDMeshPtr mesh = QeDbSubDMesh::createObject();
    mesh->setMesh(vertices, faces);
    mesh->setSubDLevel(static_cast<std::uint8_t>(level));
    db->addObject(mesh.get(), modelSpace->objectId());
    return mesh;
  }

  // A DXF record of a mesh: the entity's groups, then the mesh's marker.
  void openRecord(MemoryDxfFiler& dxf) {
    dxf.db = db.get();
    dxf.add(100, QeString(u"AcDbEntity"));
    dxf.add(8, QeString(u"0"));
    dxf.add(100, QeString(u"AcDbSubDMesh"));
  }

  QeDbSubDMeshPtr emptyMesh() {
    QeDbSubDMeshPtr mesh = QeDbSubDMesh::createObject();
    db->addObject(mesh.get(), modelSpace->objectId());
    return mesh;
  }

  static int findings(QeDbObject* object, bool fixing = false) {
    QeAuditInfo audit;
    audit.setFixing(fixing);
    object->audit(&audit);
    return audit.errorsFound();
  }
};

// ---------------------------------------------------------------------------
// Groups and edges.

// Edges come from the faces in face order, each pair ordered and listed
// once, with a smooth crease each.
TEST_F(SubDMeshTest, EdgesDerivedFromFacesWhenTheFileListsNone) {
  struct Case {
    const char* name;
    Ints faces;
    std::vector<std::pair<int, int>> edges;
  } cases[] = {
      {"triangle", {3, 0, 1, 2}, {{0, 1}, {1, 2}, {0, 2}}},
      {"quad 3-1-2-0", {4, 3, 1, 2, 0}, {{1, 3}, {1, 2}, {0, 2}, {0, 3}}},
      {"two triangles sharing 1-2", {3, 0, 1, 2, 3, 2, 1, 3}, {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbSubDMeshImpl d;
    d.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    d.faces = c.faces;
    d.deriveEdges();
    EXPECT_EQ(edgePairs(d.edges), c.edges);
    EXPECT_EQ(d.creases, std::vector<double>(c.edges.size(), 0.0));
  }
}

// A mesh in the groups a file holds: read, written back, read again.
TEST_F(SubDMeshTest, DxfGroupsReadAndWriteBack) {
  MemoryDxfFiler in;
  openRecord(in);
  in.add(71, std::int64_t(2));
  in.add(72, std::int64_t(5));    // any non-zero flag reads as 1
  in.add(91, std::int64_t(300));  // low 8 bits kept: 44
  in.add(92, std::int64_t(4));
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0), QeGePoint3d(0, 1, 0)})
    in.groups.push_back({10, p});
  in.add(93, std::int64_t(5));
  for (int v : {4, 0, 1, 2, 3}) in.add(90, std::int64_t(v));
  in.add(94, std::int64_t(0));  // no edges listed
  in.add(95, std::int64_t(0));
  in.add(90, std::int64_t(1));  // one override: face 0, colour then mapper then transparency
  in.add(91, std::int64_t(1));
  in.add(92, std::int64_t(3));
  in.add(90, std::int64_t(0));
  in.add(63, std::int64_t(3));
  in.add(90, std::int64_t(3));
  in.add(90, std::int64_t(2));
  in.add(90, std::int64_t(0x02000080));
  QeDbSubDMeshPtr mesh = emptyMesh();
  ASSERT_EQ(mesh->readDxfFields(&in), 0);
  const QeDbSubDMeshImpl& d = *mesh->meshImpl();
  EXPECT_EQ(d.blendCrease, 1);
  EXPECT_EQ(d.level, 44);
  EXPECT_EQ(d.vertices.size(), 4u);
  EXPECT_EQ(d.edges.size(), 8u);  // derived
  ASSERT_EQ(d.overrides.size(), 1u);
  ASSERT_EQ(d.overrides[0].properties.size(), 3u);
  EXPECT_EQ(d.overrides[0].properties[0].color.colorIndex(), 3);
  EXPECT_EQ(d.overrides[0].properties[1].type, 3);
  EXPECT_EQ(d.overrides[0].properties[2].transparency, 0x02000080);

  MemoryDxfFiler out;
  out.db = db.get();
  mesh->writeDxfFields(&out);
  std::vector<int> codes;
  for (const DxfGroup& g : out.groups) codes.push_back(g.code);
  // The mapper is its type alone; the colour is 63 with nothing after it.
  const std::vector<int> tail = {90, 91, 92, 90, 63, 90, 90, 90};
  ASSERT_GE(codes.size(), tail.size());
  EXPECT_EQ(std::vector<int>(codes.end() - static_cast<long>(tail.size()), codes.end()), tail);
  const auto blend = std::find(codes.begin(), codes.end(), 72);
  ASSERT_NE(blend, codes.end());
  EXPECT_EQ(std::get<std::int64_t>(out.groups[static_cast<std::size_t>(blend - codes.begin())].value), 1);
  out.pos = 0;
  QeDbSubDMeshPtr backMesh = emptyMesh();
  ASSERT_EQ(backMesh->readDxfFields(&out), 0);
  const QeDbSubDMeshImpl& back = *backMesh->meshImpl();
  EXPECT_EQ(back.vertices, d.vertices);
  EXPECT_EQ(back.faces, d.faces);
  EXPECT_EQ(back.edges, d.edges);
  EXPECT_EQ(back.creases, d.creases);
  EXPECT_EQ(back.overrides, d.overrides);
  EXPECT_EQ(back.level, 44);
}

// A list's count only makes room: every element group after it is the
// list's, fewer or more than counted, and a count past the data sizes
// nothing by itself.
TEST_F(SubDMeshTest, DxfCountsOnlyMakeRoom) {
  using Groups = std::vector<std::pair<int, std::int64_t>>;
  const Groups square = {{90, 4}, {90, 0}, {90, 1}, {90, 2}, {90, 3}};
  const Groups fourEdges = {{90, 0}, {90, 1}, {90, 1}, {90, 2}, {90, 2}, {90, 3}, {90, 0}, {90, 3}};
  struct Case {
    const char* name;
    std::int64_t vertexCount, faceCount, edgeCount, creaseCount;
    bool edgesListed;  // else derived from the face
  } cases[] = {
      {"counts as written", 4, 5, 4, 4, true},
      {"vertex count below the vertices", 3, 5, 0, 0, false},
      {"face count below the face entries", 4, 4, 0, 0, false},
      {"edge and crease counts below their runs", 4, 5, 1, 1, true},
      {"counts far past the data", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, true},
      {"counts below zero", -1, -5, -1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDxfFiler in;
    openRecord(in);
    in.add(91, std::int64_t(0));
    in.add(92, c.vertexCount);
    for (const QeGePoint3d& p : kCube) {
      if (p.z == 0) in.groups.push_back({10, p});
    }
    in.add(93, c.faceCount);
    for (const auto& [code, value] : square) in.add(code, value);
    in.add(94, c.edgesListed ? c.edgeCount : 0);
    if (c.edgesListed) {
      for (const auto& [code, value] : fourEdges) in.add(code, value);
    }
    in.add(95, c.edgesListed ? c.creaseCount : 0);
    if (c.edgesListed) {
      for (double crease : {0.0, 1.0, 0.0, -1.0}) in.add(140, crease);
    }
    // The override count after the runs stays the override count.
    in.add(90, std::int64_t(1));
    in.add(91, std::int64_t(1));
    in.add(92, std::int64_t(1));
    in.add(90, std::int64_t(2));
    in.add(90, std::int64_t(0x02000080));
    QeDbSubDMeshPtr mesh = emptyMesh();
    ASSERT_EQ(mesh->readDxfFields(&in), 0);
    const QeDbSubDMeshImpl& d = *mesh->meshImpl();
    EXPECT_EQ(d.vertices, Points(kCube.begin(), kCube.begin() + 4));
    EXPECT_EQ(d.faces, (Ints{4, 0, 1, 2, 3}));
    EXPECT_EQ(edgePairs(d.edges), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {0, 3}}));
    EXPECT_EQ(d.creases, c.edgesListed ? (std::vector<double>{0.0, 1.0, 0.0, -1.0}) : std::vector<double>(4, 0.0));
    ASSERT_EQ(d.overrides.size(), 1u);
    EXPECT_EQ(d.overrides[0].marker, 1);
    ASSERT_EQ(d.overrides[0].properties.size(), 1u);
    EXPECT_EQ(d.overrides[0].properties[0].transparency, 0x02000080);
    EXPECT_FALSE(d.findings.faceList);
    EXPECT_FALSE(d.findings.edges);
    // What a count made room for beyond the data is given back.
    EXPECT_EQ(d.vertices.capacity(), d.vertices.size());
    EXPECT_EQ(d.faces.capacity(), d.faces.size());
    EXPECT_EQ(d.edges.capacity(), d.edges.size());
  }
}

// What the reader refuses with eQeBadDxfSequence.
TEST_F(SubDMeshTest, DxfSequenceFaults) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::int64_t>> groups;
  } cases[] = {
      {"unknown group", {{71, 2}, {96, 1}}},
      {"override marker without its count", {{90, 1}, {91, 1}, {90, 0}}},
      {"material without its handle", {{90, 1}, {91, 1}, {92, 1}, {90, 1}, {90, 4}}},
      {"transparency without its value", {{90, 1}, {91, 1}, {92, 1}, {90, 2}, {91, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDxfFiler in;
    openRecord(in);
    for (const auto& [code, value] : c.groups) in.add(code, value);
    EXPECT_EQ(emptyMesh()->readDxfFields(&in), eQeBadDxfSequence);
  }
  // The entity answers eQeBadDxfSequence when its data does not start with its marker.
  QeDbSubDMeshPtr mesh = addMesh(kCube, kCubeFaces);
  MemoryDxfFiler entity;
  entity.db = db.get();
  entity.add(100, QeString(u"AcDbEntity"));
  entity.add(8, QeString(u"0"));
  entity.add(100, QeString(u"AcDbPolyFaceMesh"));
  entity.add(71, std::int64_t(2));
  EXPECT_EQ(mesh->readDxfFields(&entity), eQeBadDxfSequence);
}

// The drawing-file form: every field, each override kind, back bit for bit.
TEST_F(SubDMeshTest, DwgFieldsWriteBackBitForBit) {
  QeDbSubDMeshPtr mesh = emptyMesh();
  QeDbSubDMeshImpl& d = *mesh->meshImpl();
  d.blendCrease = 1;
  d.level = 3;
  d.vertices = kCube;
  d.faces = kCubeFaces;
  d.deriveEdges();
  d.creases[4] = -1.0;
  d.creases[7] = 2.5;
  QeDbSubDMeshOverride o;
  o.marker = 9;
  QeDbSubDMeshProperty colour;
  colour.color.setRgb(10, 20, 30);
  QeDbSubDMeshProperty material;
  material.type = 1;
  material.material = modelSpace->objectId();
  QeDbSubDMeshProperty alpha;
  alpha.type = 2;
  alpha.transparency = 0x0200007F;
  QeDbSubDMeshProperty mapper;
  mapper.type = 3;
  o.properties = {colour, material, alpha, mapper};
  d.overrides = {o};
  for (int type : {QeDbFilerType::kFile, QeDbFilerType::kCopy}) {
    SCOPED_TRACE(type);
    QeDbCopyFiler first(db.get(), type);
    first.setVersion(29, 0);
    mesh->writeDwgFields(&first);
    first.rewind();
    QeDbSubDMeshPtr backMesh = emptyMesh();
    backMesh->readDwgFields(&first);
    const QeDbSubDMeshImpl& back = *backMesh->meshImpl();
    EXPECT_EQ(first.bytesRemaining(), 0);
    EXPECT_EQ(back.edges, d.edges);
    EXPECT_EQ(back.creases, d.creases);
    EXPECT_EQ(back.overrides, d.overrides);
    QeDbCopyFiler second(db.get(), type);
    second.setVersion(29, 0);
    backMesh->writeDwgFields(&second);
    EXPECT_EQ(second.bytes(), first.bytes());
  }
}

// A count larger than the data is refused before anything is sized by it.
TEST_F(SubDMeshTest, CountsBeyondTheDataAreRefused) {
  for (int field = 0; field < 3; ++field) {
    SCOPED_TRACE(field);
    QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
    filer.setVersion(29, 0);
    QeDbSubDMeshPtr mesh = emptyMesh();
    mesh->QeDbEntity::writeDwgFields(&filer);
    filer.wrInt16(2);
    filer.wrBool(false);
    filer.wrInt32(0);
    filer.wrInt32(field == 0 ? 0x7FFFFFF0 : 0);  // vertices
    filer.wrInt32(field == 1 ? 0x40000000 : 0);  // face list
    filer.wrInt32(field == 2 ? 0x20000000 : 0);  // edges
    filer.wrInt32(0);
    filer.wrInt32(0);
    filer.rewind();
    EXPECT_THROW(mesh->readDwgFields(&filer), QeError);
    const QeDbSubDMeshImpl& d = *mesh->meshImpl();
    EXPECT_LT(d.vertices.capacity() + d.faces.capacity() + d.edges.capacity(), 64u);
  }
}

// A face list that runs past its end or names no vertex, an override of no
// face and a level above the highest drawn: reported, and mended when fixing.
TEST_F(SubDMeshTest, AuditReportsWhatTheReadFoundAndMendsIt) {
  QeDbSubDMeshPtr sound = addMesh(kCube, kCubeFaces, 2);
  const int base = findings(sound.get());

  QeDbSubDMeshPtr mesh = addMesh(kCube, kCubeFaces, 6);
  QeDbSubDMeshImpl* d = mesh->meshImpl();
  d->faces.insert(d->faces.end(), {4, 0, 1, 9, 3, 4, 0});  // a face naming vertex 9, a face cut short
  QeDbSubDMeshOverride bad;
  bad.marker = 8 * 40 + 1;
  d->overrides.push_back(bad);
  d->check();
  EXPECT_TRUE(d->findings.faceList);
  EXPECT_EQ(d->findings.badOverrides, 1);
  EXPECT_EQ(findings(mesh.get()), base + 3);  // level, faces, override

  // A level past the highest draws nothing until the audit mends it.
  MeshRecorder unmended;
  unmended.db = db.get();
  unmended.regen = kQeGiShadedDisplay;
  mesh->drawWorld(&unmended);
  EXPECT_TRUE(unmended.shells.empty());

  EXPECT_EQ(findings(mesh.get(), true), base + 3);
  EXPECT_EQ(d->faces, kCubeFaces);
  EXPECT_TRUE(d->overrides.empty());
  EXPECT_EQ(d->level, 4);
  EXPECT_EQ(findings(mesh.get()), base);
  // Mended, it subdivides at the highest level.
  MeshRecorder draw;
  draw.db = db.get();
  draw.regen = kQeGiShadedDisplay;
  mesh->drawWorld(&draw);
  ASSERT_EQ(draw.shells.size(), 1u);
  EXPECT_EQ(draw.shells[0].faces, 6 * 256);
}

// Per-vertex data lives in extension records: written only for the arrays
// that hold something, read back whole, and an array of another length than
// the vertices is dropped (and reported) instead of added to.
TEST_F(SubDMeshTest, VertexDataThroughExtensionRecords) {
  QeDbSubDMeshPtr mesh = addMesh(kCube, kCubeFaces);
  QeDbSubDMeshImpl* d = mesh->meshImpl();
  for (std::size_t i = 0; i < kCube.size(); ++i) d->normals.emplace_back(0, 0, static_cast<double>(i));
  QeEntityColor red;
  red.setRgb(255, 0, 0);
  d->vertexColors.assign(kCube.size(), red.rawColor());
  d->saveRoundTripData(mesh.get(), 0, 29);
  EXPECT_TRUE(qedbExtensionXrecordData(mesh.get(), QeString(u"ADSK_XREC_SUBDVERTEXTEXCOORDS")).isNull());
  ASSERT_FALSE(qedbExtensionXrecordData(mesh.get(), QeString(u"ADSK_XREC_SUBDVERTEXNORMALS")).isNull());

  // Read twice: the arrays hold one element per vertex, not two.
  for (int pass = 0; pass < 2; ++pass) d->restoreRoundTripData(mesh.get(), 0, 29);
  ASSERT_EQ(d->normals.size(), kCube.size());
  EXPECT_EQ(d->normals[5].z, 5.0);
  ASSERT_EQ(d->vertexColors.size(), kCube.size());
  EXPECT_EQ(d->vertexColors[0], red.rawColor());
  EXPECT_EQ(d->vertexColors[0] >> 24, 194u);
  EXPECT_EQ(d->findings.vertexData, 0);

  // A record of three normals for eight vertices.
  QeDbXrecordPtr xrecord = mesh->openExtensionXrecord(QeString(u"ADSK_XREC_SUBDVERTEXNORMALS"));
  QeResBufPtr chain = xrecord->rbChain();
  QeResBuf* cut = chain.get();
  for (int i = 0; i < 8; ++i) cut = cut->nextPtr();
  cut->setNext(nullptr);
  xrecord->setFromRbChain(chain.get());
  xrecord = QeDbXrecordPtr();
  d->restoreRoundTripData(mesh.get(), 0, 29);
  EXPECT_TRUE(d->normals.empty());
  EXPECT_EQ(d->findings.vertexData, 1);
}

// ---------------------------------------------------------------------------
// Subdivision.

TEST(SubDivision, QuadAndCubeAtLevelOne) {
  // A single quad: its corners stay (boundary, valence 2), its edge points
  // are the midpoints.
  const Points quad = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  QeDbSubDResult q = qedbSubdivide(quad, {4, 0, 1, 2, 3}, {}, {}, 1);
  ASSERT_EQ(q.vertices.size(), 9u);
  EXPECT_EQ(faceCount(q.faces), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q.vertices[static_cast<std::size_t>(i)], quad[static_cast<std::size_t>(i)]);
  EXPECT_EQ(q.vertices[4], QeGePoint3d(1, 1, 0));
  const std::set<std::pair<double, double>> mids = {{1, 0}, {2, 1}, {1, 2}, {0, 1}};
  std::set<std::pair<double, double>> got;
  for (std::size_t i = 5; i < 9; ++i) got.insert({q.vertices[i].x, q.vertices[i].y});
  EXPECT_EQ(got, mids);

  // The cube: each corner (valence 3) moves to V/3 + (neighbours + face points) / 9.
  QeDbSubDResult c = qedbSubdivide(kCube, kCubeFaces, cubeEdges(), {}, 1);
  ASSERT_EQ(c.vertices.size(), 26u);
  EXPECT_EQ(faceCount(c.faces), 24);
  const QeGeVector3d neighbours(1 + 0 + 0, 0 + 1 + 0, 0 + 0 + 1);  // (1,0,0), (0,1,0), (0,0,1)
  const QeGeVector3d facePoints(0.5 + 0.5 + 0, 0.5 + 0 + 0.5, 0 + 0.5 + 0.5);
  const QeGeVector3d expected = (neighbours + facePoints) / 9.0;
  EXPECT_NEAR(c.vertices[0].x, expected.x, 1e-12);
  EXPECT_NEAR(c.vertices[0].y, expected.y, 1e-12);
  EXPECT_NEAR(c.vertices[0].z, expected.z, 1e-12);
  // The 12 control edges come out in 24 pieces, each listed once.
  EXPECT_EQ(c.edges.ids.size(), 24u);
  EXPECT_EQ(std::set<std::int32_t>(c.edges.ids.begin(), c.edges.ids.end()).size(), 12u);
}

// One creased cube edge through two steps: where its edge point lands (on
// the midpoint while sharp) and what crease its pieces carry on.
TEST(SubDivision, CreasesWearOffOnePerStep) {
  struct Case {
    double crease;
    bool sharpAtStepOne;
    double pieceCrease;  // after one step
    bool sharpAtStepTwo;
  } cases[] = {
      {0.0, false, 0.0, false},
      {1.0, true, 0.0, false},
      {0.5, true, -0.5, true},  // below 1 it turns negative: sharp for ever
      {-1.0, true, -1.0, true},
      {2.0, true, 1.0, true},
  };
  const Ints edges = {0, 1};  // the cube edge (0,0,0)-(1,0,0)
  for (const Case& k : cases) {
    SCOPED_TRACE(k.crease);
    const QeDbSubDResult one = qedbSubdivide(kCube, kCubeFaces, edges, {k.crease}, 1);
    // The edge point of edge 0-1 is vertex 8 + 6 + its index; find it by position.
    bool midpoint = false;
    for (std::size_t i = 14; i < one.vertices.size(); ++i)
      midpoint = midpoint || one.vertices[i] == QeGePoint3d(0.5, 0, 0);
    EXPECT_EQ(midpoint, k.sharpAtStepOne);
    ASSERT_EQ(one.edges.creases.size(), 2u);
    EXPECT_EQ(one.edges.creases[0], k.pieceCrease);
    EXPECT_EQ(one.edges.creases[1], k.pieceCrease);
    // At the second step a sharp piece's edge point is its midpoint again.
    const QeDbSubDResult two = qedbSubdivide(kCube, kCubeFaces, edges, {k.crease}, 2);
    for (std::size_t e = 0; e < 2; ++e) {
      const QeGePoint3d& p = one.vertices[static_cast<std::size_t>(one.edges.vertices[2 * e])];
      const QeGePoint3d& q = one.vertices[static_cast<std::size_t>(one.edges.vertices[2 * e + 1])];
      const QeGePoint3d mid((p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2);
      bool found = false;
      for (const QeGePoint3d& v : two.vertices) found = found || v.distanceTo(mid) < 1e-12;
      EXPECT_EQ(found, k.sharpAtStepTwo);
    }
  }
}

TEST(SubDivision, CornerOfThreeCreasesAndAVertexOfNoFaceStay) {
  const Ints edges = {0, 1, 0, 3, 0, 4};
  const QeDbSubDResult r = qedbSubdivide(kCube, kCubeFaces, edges, {-1.0, -1.0, -1.0}, 1);
  EXPECT_EQ(r.vertices[0], kCube[0]);
  Points withLoose = kCube;
  withLoose.emplace_back(5, 5, 5);
  const QeDbSubDResult loose = qedbSubdivide(withLoose, kCubeFaces, {}, {}, 1);
  EXPECT_EQ(loose.vertices[8], QeGePoint3d(5, 5, 5));
  EXPECT_THROW(qedbSubdivide(kCube, {4, 0, 1, 2, 99}, {}, {}, 1), QeError);
}

// Subdividing costs in proportion to the faces: twins are found by a hash
// of their vertex pair.
TEST(SubDivision, TimeGrowsWithTheFacesLinearly) {
  const auto grid = [](int side, Points& vertices, Ints& faces) {
    for (int y = 0; y <= side; ++y)
      for (int x = 0; x <= side; ++x) vertices.emplace_back(x, y, std::sin(x * 0.1) * std::cos(y * 0.1));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int a = y * (side + 1) + x;
        faces.insert(faces.end(), {4, a, a + 1, a + side + 2, a + side + 1});
      }
  };
  // The thread's processor time, best of three: a busy machine stretches
  // wall time and single runs, not the work done.
  const auto cpuNow = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
  };
  const auto seconds = [&](int side) {
    Points v;
    Ints f;
    grid(side, v, f);
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
      const double start = cpuNow();
      const QeDbSubDResult r = qedbSubdivide(v, f, {}, {}, 2);
      best = std::min(best, cpuNow() - start);
      EXPECT_EQ(faceCount(r.faces), side * side * 16);
    }
    return best;
  };
  seconds(35);  // warm up
  const double small = seconds(71);   // about 5,000 faces
  const double large = seconds(142);  // about 20,000 faces
  // Four times the faces: linear is about 4, a pairwise search 16; a loaded
  // machine's shared caches have stretched a linear run to 8.
  EXPECT_LT(large, 10.0 * small + 0.05);
}

// ---------------------------------------------------------------------------
// Drawing, markers and explode.

TEST_F(SubDMeshTest, DrawsShellsWireframeAndOverrides) {
  QeDbSubDMeshPtr mesh = addMesh(kCube, kCubeFaces, 0);
  // Level 0 wireframe: the 12 control edges (8 i + 2), then the 8 vertices
  // (8 j + 3), these as selection geometry, which is off again after them.
  MeshRecorder wire;
  wire.db = db.get();
  mesh->drawWorld(&wire);
  ASSERT_EQ(wire.lineMarkers.size(), 20u);
  EXPECT_EQ(wire.lineMarkers[1], 10);
  EXPECT_EQ(wire.lineMarkers[12], 3);
  EXPECT_EQ(wire.lineMarkers[19], 59);
  std::vector<bool> selectionOnly(20, false);
  std::fill(selectionOnly.begin() + 12, selectionOnly.end(), true);
  EXPECT_EQ(wire.lineSelectionGeom, selectionOnly);
  EXPECT_FALSE(wire.meshTraits.selectionGeom);

  // Level 1 wireframe: two pieces of each control edge, marked as the edge.
  mesh->setSubDLevel(1);
  MeshRecorder pieces;
  pieces.db = db.get();
  mesh->drawWorld(&pieces);
  ASSERT_EQ(pieces.lineMarkers.size(), 24u);
  std::map<std::int32_t, int> perEdge;
  for (std::int32_t m : pieces.lineMarkers) ++perEdge[m];
  EXPECT_EQ(perEdge.size(), 12u);
  EXPECT_EQ(perEdge[2], 2);

  // Shaded: one shell of every face, each marked as its control face. Face 2
  // coloured by marker 17 gives its four quads that colour; the others take
  // the current traits' colour. No face overrides transparency: no channel.
  QeDbSubDMeshOverride o;
  o.marker = 17;
  QeDbSubDMeshProperty colour;
  colour.color.setRgb(200, 10, 10);
  o.properties = {colour};
  mesh->meshImpl()->overrides = {o};
  for (bool overridden : {false, true}) {
    SCOPED_TRACE(overridden ? "with an override" : "plain");
    if (overridden)
      mesh->meshImpl()->overrides = {o};
    else
      mesh->meshImpl()->overrides.clear();
    MeshRecorder shaded;
    shaded.db = db.get();
    shaded.regen = kQeGiShadedDisplay;
    mesh->drawWorld(&shaded);
    ASSERT_EQ(shaded.shells.size(), 1u);
    const MeshRecorder::Shell& s = shaded.shells[0];
    EXPECT_EQ(s.faces, 24);
    ASSERT_EQ(s.faceMarkers.size(), 24u);
    EXPECT_TRUE(s.faceTransparencies.empty());
    if (!overridden) {
      EXPECT_TRUE(s.faceColors.empty());
      continue;
    }
    ASSERT_EQ(s.faceColors.size(), 24u);
    int red = 0;
    for (std::size_t f = 0; f < 24; ++f) {
      const bool ofFace2 = s.faceMarkers[f] == 17;
      red += ofFace2;
      EXPECT_EQ(s.faceColors[f].red() == 200, ofFace2) << f;
      if (!ofFace2) {
        EXPECT_EQ(s.faceColors[f].rawColor(), shaded.meshTraits.trueColor().rawColor()) << f;
      }
    }
    EXPECT_EQ(red, 4);
  }
}

// A mesh whose data fails the subdivision is drawn by the entity base (which
// answers true without stored graphics); a sound one answers false.
TEST_F(SubDMeshTest, ADrawingThatFailsFallsBackToTheEntitysOwn) {
  QeDbSubDMeshPtr mesh = addMesh(kCube, kCubeFaces, 1);
  MeshRecorder sound;
  sound.db = db.get();
  sound.regen = kQeGiShadedDisplay;
  EXPECT_FALSE(mesh->drawWorld(&sound));
  EXPECT_EQ(sound.shells.size(), 1u);
  // A face naming a vertex the mesh does not have, not caught by a read.
  mesh->meshImpl()->faces = {4, 0, 1, 2, 99};
  MeshRecorder failing;
  failing.db = db.get();
  failing.regen = kQeGiShadedDisplay;
  EXPECT_TRUE(mesh->drawWorld(&failing));
  EXPECT_TRUE(failing.shells.empty());
}

// The subdivision knows levels 0 to 4: a mesh of a higher level draws
// nothing in either form, so nothing explodes either.
TEST_F(SubDMeshTest, ALevelPastFourDrawsAndExplodesNothing) {
  for (int level : {4, 5}) {
    SCOPED_TRACE(level);
    QeDbSubDMeshPtr mesh = addMesh(kCube, kCubeFaces, 1);
    mesh->meshImpl()->level = static_cast<std::uint8_t>(level);
    MeshRecorder shaded, wire;
    shaded.db = wire.db = db.get();
    shaded.regen = kQeGiShadedDisplay;
    wire.regen = kQeGiStandardDisplay;
    EXPECT_FALSE(mesh->drawWorld(&shaded));
    EXPECT_FALSE(mesh->drawWorld(&wire));
    EXPECT_EQ(shaded.shells.size(), level == 4 ? 1u : 0u);
    EXPECT_EQ(wire.lineMarkers.empty(), level == 5);
    std::vector<QeDbEntityPtr> pieces;
    EXPECT_EQ(mesh->explode(pieces), level == 4 ? 0 : eQeCannotExplodeEntity);
    EXPECT_EQ(pieces.empty(), level == 5);
  }
}

TEST_F(SubDMeshTest, SubentityMarkers) {
  QeDbSubDMeshPtr mesh = addMesh(kCube, kCubeFaces);
  struct Case {
    std::int32_t type, index, marker;
  } cases[] = {{1, 5, 41}, {2, 0, 2}, {3, 0, 3}, {3, 7, 59}};
  for (const Case& c : cases) {
    QeDbFullSubentPath path;
    path.subentType = c.type;
    path.subentIndex = c.index;
    std::vector<std::int32_t> markers;
    ASSERT_EQ(mesh->gsMarkersAtSubentPathImpl(path, markers), 0);
    EXPECT_EQ(markers, std::vector<std::int32_t>{c.marker});
    std::vector<QeDbFullSubentPath> paths;
    ASSERT_EQ(mesh->getSubentPathsAtGsMarker(c.type, c.marker, QeGePoint3d(), QeGeMatrix3d(), paths), 0);
    EXPECT_EQ(paths.at(0).subentIndex, c.index);
  }
  std::vector<QeDbFullSubentPath> paths;
  EXPECT_EQ(mesh->getSubentPathsAtGsMarker(2, 41, QeGePoint3d(), QeGeMatrix3d(), paths), eQeWrongSubentityType);
  EXPECT_EQ(mesh->getSubentPathsAtGsMarker(4, 4, QeGePoint3d(), QeGeMatrix3d(), paths), eQeWrongSubentityType);
  EXPECT_TRUE(paths.empty());
}

// Explode goes through a polyface mesh of the drawn faces into 3D faces; a
// mesh without vertices cannot be exploded, and neither extents nor
// transforms apply to it.
TEST_F(SubDMeshTest, ExplodeExtentsAndTransform) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    QeDbSubDMeshPtr mesh = addMesh(kCube, kCubeFaces, level);
    std::vector<QeDbEntityPtr> pieces;
    ASSERT_EQ(mesh->explode(pieces), 0);
    EXPECT_EQ(pieces.size(), level == 0 ? 6u : 24u);
    for (const QeDbEntityPtr& p : pieces) EXPECT_TRUE(QeDbFace::cast(p.get()));
  }
  // A pentagon becomes a fan of three triangles.
  QeDbSubDMeshPtr pentagon =
      addMesh({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}}, {5, 0, 1, 2, 3, 4});
  std::vector<QeDbEntityPtr> fan;
  ASSERT_EQ(pentagon->explode(fan), 0);
  EXPECT_EQ(fan.size(), 3u);

  QeDbSubDMeshPtr empty = QeDbSubDMesh::createObject();
  db->addObject(empty.get(), modelSpace->objectId());
  std::vector<QeDbEntityPtr> none;
  EXPECT_EQ(empty->explode(none), eQeCannotExplodeEntity);
  QeGeExtents3d box;
  EXPECT_EQ(empty->geomExtentsImpl(box), eQeInvalidContext);
  EXPECT_EQ(empty->transformByImpl(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0))), eQeInvalidContext);
  std::int32_t count = 0;
  EXPECT_EQ(empty->numFaces(count), eQeInvalidContext);

  QeDbSubDMeshPtr cube = addMesh(kCube, kCubeFaces);
  ASSERT_EQ(cube->geomExtentsImpl(box), 0);
  EXPECT_EQ(box.maxPoint(), QeGePoint3d(1, 1, 1));
  ASSERT_EQ(cube->numFaceVertices(count), 0);
  EXPECT_EQ(count, 24);
}

}  // namespace
