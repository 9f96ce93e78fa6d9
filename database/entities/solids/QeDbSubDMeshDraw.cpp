// Catmull-Clark subdivision with sharp creases, and the drawing of
// sub-division meshes from it.

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "database/entities/solids/QeDbSubDMesh.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

// Shared by the whole process and raised once on entry to a subdivision step, before the input is
// checked, so a step that raises an error counts too. Atomic, so steps on several threads at once
// lose no count.
std::atomic<std::uint64_t> g_steps{0};

// The first index fills the high 32 bits and the second the low 32, so (1, 2) and (2, 1) give
// different keys. The cast through uint32 keeps a negative index from spreading its sign bits over
// the other half.
std::uint64_t directedKey(std::int32_t from, std::int32_t to) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(from)) << 32) | static_cast<std::uint32_t>(to);
}

// Puts the smaller index first, so both directions of an edge share one key: (5, 2) and (2, 5)
// both give directedKey(2, 5).
std::uint64_t pairKey(std::int32_t a, std::int32_t b) { return a < b ? directedKey(a, b) : directedKey(b, a); }

// A crease after one step: a positive one loses 1 (below 1 it turns
// negative); a negative one is sharp for ever.
double reducedCrease(double crease) { return crease > 0.0 ? crease - 1.0 : crease; }

}  // namespace

std::uint64_t qedbSubDStepCount() { return g_steps.load(); }

// Works on half-edges, one per face corner. Output vertices are the moved old ones under their old
// indices, then one point per face, then one per edge; each corner becomes a quad. A closed cube
// (8 vertices, 6 faces, 24 half-edges) gives 8 + 6 + 12 = 26 vertices and 24 quads.
void qedbSubdivideOnce(const std::vector<QeGePoint3d>& vertices, const std::vector<std::int32_t>& faces,
                       const QeDbSubDEdges& edges, const std::vector<std::int32_t>& sourceFace, QeDbSubDResult& out) {
  ++g_steps;
  // Cleared before the inputs are read, so out must not be the result that the input references
  // point into.
  out = QeDbSubDResult();
  const auto vertexCount = static_cast<std::int32_t>(vertices.size());
  const auto valid = [&](std::int32_t v) {
    if (v < 0 || v >= vertexCount) throw QeError(eQeInvalidIndex);
    return v;
  };

  // Half-edges, numbered in face-list order: from, to, face; per face its
  // first half-edge and size.
  std::vector<std::int32_t> from, to, faceOf, faceStart, faceSize;
  for (std::size_t i = 0; i < faces.size();) {
    const std::int32_t n = faces[i];
    // i + n is the position of the last index of the face and must lie inside the list: {3, 0, 1,
    // 2} passes with 3 < 4, {4, 0, 1, 2} raises. Refusing n below 1 also keeps the division by n
    // and the modulo below valid.
    if (n < 1 || i + static_cast<std::size_t>(n) >= faces.size()) throw QeError(eQeInvalidIndex);
    faceStart.push_back(static_cast<std::int32_t>(from.size()));
    faceSize.push_back(n);
    for (std::int32_t k = 0; k < n; ++k) {
      from.push_back(valid(faces[i + 1 + static_cast<std::size_t>(k)]));
      // The modulo closes the loop: the last corner runs back to the first.
      to.push_back(valid(faces[i + 1 + static_cast<std::size_t>((k + 1) % n)]));
      faceOf.push_back(static_cast<std::int32_t>(faceSize.size() - 1));
    }
    i += static_cast<std::size_t>(n) + 1;
  }
  const auto halfEdges = static_cast<std::int32_t>(from.size());
  const auto faceCount = static_cast<std::int32_t>(faceSize.size());
  const auto next = [&](std::int32_t h) {
    const std::int32_t f = faceOf[static_cast<std::size_t>(h)];
    return faceStart[static_cast<std::size_t>(f)] + (h - faceStart[static_cast<std::size_t>(f)] + 1) % faceSize[static_cast<std::size_t>(f)];
  };
  // Adding n - 1 instead of subtracting 1 keeps the modulo operand from going negative. In a face
  // of 3 starting at half-edge 4, prev(4) is 4 + (0 + 2) % 3 = 6.
  const auto prev = [&](std::int32_t h) {
    const std::int32_t f = faceOf[static_cast<std::size_t>(h)];
    const std::int32_t n = faceSize[static_cast<std::size_t>(f)];
    return faceStart[static_cast<std::size_t>(f)] + (h - faceStart[static_cast<std::size_t>(f)] + n - 1) % n;
  };

  // Adjacency through hashes of the vertex pairs.
  std::unordered_map<std::uint64_t, std::int32_t> directed;
  directed.reserve(static_cast<std::size_t>(halfEdges));
  // emplace keeps the first half-edge of a direction; a second face running the same way along the
  // edge is not found through this map.
  for (std::int32_t h = 0; h < halfEdges; ++h) directed.emplace(directedKey(from[static_cast<std::size_t>(h)], to[static_cast<std::size_t>(h)]), h);
  std::unordered_map<std::uint64_t, std::int32_t> listed;
  listed.reserve(edges.creases.size());
  for (std::size_t e = 0; e < edges.creases.size(); ++e)
    listed.emplace(pairKey(valid(edges.vertices[2 * e]), valid(edges.vertices[2 * e + 1])), static_cast<std::int32_t>(e));

  std::vector<std::int32_t> twin(static_cast<std::size_t>(halfEdges), -1);
  std::vector<double> crease(static_cast<std::size_t>(halfEdges), 0.0);
  std::vector<std::int32_t> edgeId(static_cast<std::size_t>(halfEdges), 0);
  // Pairs opposite half-edges; one left at -1 is treated as boundary from here on. Crease and id
  // are looked up once and copied to the twin, so both sides of an edge agree.
  for (std::int32_t h = 0; h < halfEdges; ++h) {
    const auto hs = static_cast<std::size_t>(h);
    if (twin[hs] != -1) continue;
    if (auto it = listed.find(pairKey(from[hs], to[hs])); it != listed.end()) {
      crease[hs] = edges.creases[static_cast<std::size_t>(it->second)];
      // Without ids the edge's position plus 1 serves, which leaves 0 to mean that the half-edge
      // belongs to no listed edge.
      edgeId[hs] = edges.ids.empty() ? it->second + 1 : edges.ids[static_cast<std::size_t>(it->second)];
    }
    auto t = directed.find(directedKey(to[hs], from[hs]));
    if (t == directed.end()) continue;
    const auto ts = static_cast<std::size_t>(t->second);
    // Pairs only with a later face and a half-edge still free. If face 0 runs a to b and faces 1
    // and 2 both run b to a, faces 0 and 1 pair up and the edge of face 2 stays boundary.
    if (faceOf[ts] <= faceOf[hs] || twin[ts] != -1) continue;
    twin[hs] = t->second;
    twin[ts] = h;
    crease[ts] = crease[hs];
    edgeId[ts] = edgeId[hs];
  }

  // Number of creased edges at each vertex, counting only those with a face on both sides.
  // Boundary edges are counted apart in boundary, and the two counts together choose the vertex
  // rule below.
  std::vector<std::int32_t> sharp(vertices.size(), 0);
  for (std::size_t e = 0; e < edges.creases.size(); ++e) {
    if (edges.creases[e] == 0.0) continue;
    const std::int32_t a = edges.vertices[2 * e], b = edges.vertices[2 * e + 1];
    // A listed edge may name its ends in either order, so both directions are tried; an edge of no
    // face is passed over.
    auto h = directed.find(directedKey(a, b));
    if (h == directed.end()) h = directed.find(directedKey(b, a));
    if (h == directed.end() || twin[static_cast<std::size_t>(h->second)] == -1) continue;
    ++sharp[static_cast<std::size_t>(a)];
    ++sharp[static_cast<std::size_t>(b)];
  }

  std::vector<QeGePoint3d> facePoint(static_cast<std::size_t>(faceCount));
  for (std::int32_t f = 0; f < faceCount; ++f) {
    QeGeVector3d sum;
    const std::int32_t n = faceSize[static_cast<std::size_t>(f)];
    for (std::int32_t k = 0; k < n; ++k)
      sum += vertices[static_cast<std::size_t>(from[static_cast<std::size_t>(faceStart[static_cast<std::size_t>(f)] + k)])].asVector();
    facePoint[static_cast<std::size_t>(f)] = QeGePoint3d() + sum / n;
  }

  // Position in edgePoints, shared by a half-edge and its twin, so neighbouring faces meet in the
  // same new vertex instead of leaving a seam.
  std::vector<std::int32_t> edgePoint(static_cast<std::size_t>(halfEdges), -1);
  std::vector<QeGePoint3d> edgePoints;
  for (std::int32_t h = 0; h < halfEdges; ++h) {
    const auto hs = static_cast<std::size_t>(h);
    if (edgePoint[hs] != -1) continue;
    const QeGeVector3d v = vertices[static_cast<std::size_t>(from[hs])].asVector();
    const QeGeVector3d w = vertices[static_cast<std::size_t>(to[hs])].asVector();
    QeGePoint3d p;
    // A creased or boundary edge takes its plain midpoint, which keeps the face points from
    // pulling it off the line; otherwise the two ends and the two face points count a quarter
    // each.
    if (crease[hs] != 0.0 || twin[hs] == -1) {
      p = QeGePoint3d() + (v + w) / 2.0;
    } else {
      const QeGeVector3d f1 = facePoint[static_cast<std::size_t>(faceOf[hs])].asVector();
      const QeGeVector3d f2 = facePoint[static_cast<std::size_t>(faceOf[static_cast<std::size_t>(twin[hs])])].asVector();
      p = QeGePoint3d() + (v + w + f1 + f2) / 4.0;
    }
    edgePoint[hs] = static_cast<std::int32_t>(edgePoints.size());
    if (twin[hs] != -1) edgePoint[static_cast<std::size_t>(twin[hs])] = edgePoint[hs];
    edgePoints.push_back(p);
  }

  const std::size_t n = vertices.size();
  std::vector<QeGeVector3d> creaseSum(n), smoothSum(n), boundarySum(n);
  std::vector<std::int32_t> valence(n, 0), boundary(n, 0);
  // Gathers the neighbours each vertex rule needs. An edge with a twin is met once from each end,
  // so its far vertex enters a sum once; a boundary edge has a single half-edge, so that one
  // updates both ends.
  for (std::int32_t h = 0; h < halfEdges; ++h) {
    const auto hs = static_cast<std::size_t>(h);
    const auto v = static_cast<std::size_t>(from[hs]);
    const auto w = static_cast<std::size_t>(to[hs]);
    if (sharp[v] == 2 && crease[hs] != 0.0) {
      creaseSum[v] += vertices[w].asVector();
    } else if (sharp[v] <= 1) {
      ++valence[v];
      smoothSum[v] += vertices[w].asVector() + facePoint[static_cast<std::size_t>(faceOf[hs])].asVector();
      // Valence counts edges, but the loop sees outgoing half-edges. A boundary edge arriving at v
      // has no outgoing partner and is added here: where two quads meet on an open border, 2
      // outgoing plus 1 arriving give 3.
      if (twin[static_cast<std::size_t>(prev(h))] == -1) ++valence[v];
    }
    if (twin[hs] == -1) {
      ++boundary[v];
      ++boundary[w];
      boundarySum[v] += vertices[w].asVector();
      boundarySum[w] += vertices[v].asVector();
    }
  }
  out.vertices.reserve(n + facePoint.size() + edgePoints.size());
  for (std::size_t v = 0; v < n; ++v) {
    const QeGeVector3d p = vertices[v].asVector();
    const int c = sharp[v], b = boundary[v];
    const double k = valence[v];
    // Default for vertices no rule below moves, such as those with three or more creases or the
    // corners of an open mesh: a lone quad has valence 2 at each corner and keeps them. The
    // weights of each rule add up to 1; at valence 4 the smooth rule gives the vertex 1/2 and its
    // 4 neighbours and 4 face points 1/16 each.
    QeGeVector3d moved = p;
    // A vertex of no face has no valence: it stays.
    if (c <= 1 && b == 0 && k > 0)
      moved = p * ((k - 2) / k) + smoothSum[v] / (k * k);
    else if (c == 0 && b == 2 && k > 2)
      moved = p * 0.75 + boundarySum[v] * 0.125;
    else if (c == 2 && b == 0)
      moved = p * 0.75 + creaseSum[v] * 0.125;
    out.vertices.push_back(QeGePoint3d() + moved);
  }
  // Face points must go in before edge points, since the two index functions below compute
  // positions from this order. For the cube, face point 2 is vertex 10 and edge point 0 is vertex
  // 14.
  out.vertices.insert(out.vertices.end(), facePoint.begin(), facePoint.end());
  out.vertices.insert(out.vertices.end(), edgePoints.begin(), edgePoints.end());

  const auto facePointIndex = [&](std::int32_t f) { return static_cast<std::int32_t>(n) + f; };
  const auto edgePointIndex = [&](std::int32_t h) {
    return static_cast<std::int32_t>(n) + faceCount + edgePoint[static_cast<std::size_t>(h)];
  };
  // Five numbers per quad: the count 4 and four indices.
  out.faces.reserve(static_cast<std::size_t>(halfEdges) * 5);
  out.sourceFace.reserve(static_cast<std::size_t>(halfEdges));
  const auto addEdge = [&](std::int32_t a, std::int32_t b, double c, std::int32_t id) {
    out.edges.vertices.push_back(a);
    out.edges.vertices.push_back(b);
    out.edges.creases.push_back(c);
    out.edges.ids.push_back(id);
  };
  for (std::int32_t h = 0; h < halfEdges; ++h) {
    const auto hs = static_cast<std::size_t>(h);
    const std::int32_t k = next(h);
    const auto ks = static_cast<std::size_t>(k);
    const std::int32_t w = to[hs];
    const std::int32_t f = faceOf[hs];
    // The quad around corner w runs from the edge point before it, through w, to the edge point
    // after it and the face point, so it keeps the turning direction of its face.
    out.faces.insert(out.faces.end(), {4, edgePointIndex(h), w, edgePointIndex(k), facePointIndex(f)});
    // Carries the control face through, so after several steps the entry still names a face of the
    // first mesh.
    out.sourceFace.push_back(sourceFace.empty() ? f : sourceFace[static_cast<std::size_t>(f)]);
    const double ch = reducedCrease(crease[hs]);
    // Pieces with an id are kept even at crease 0, so control edges can still be drawn as wires.
    // Edge points are numbered above all old vertices, so with a twin this test fails and the one
    // below holds: each of the two faces writes one half, and no piece comes twice. A boundary
    // edge has one face, which writes both halves.
    if ((ch != 0.0 || edgeId[hs] != 0) && (twin[hs] == -1 || edgePointIndex(h) < w))
      addEdge(edgePointIndex(h), w, ch, edgeId[hs]);
    const double ck = reducedCrease(crease[ks]);
    if ((ck != 0.0 || edgeId[ks] != 0) && (twin[ks] == -1 || w < edgePointIndex(k)))
      addEdge(w, edgePointIndex(k), ck, edgeId[ks]);
  }
}

QeDbSubDResult qedbSubdivide(const std::vector<QeGePoint3d>& vertices, const std::vector<std::int32_t>& faces,
                             const std::vector<std::int32_t>& edges, const std::vector<double>& creases, int level) {
  QeDbSubDResult result;
  result.vertices = vertices;
  result.faces = faces;
  result.edges.vertices = edges;
  result.edges.creases = creases;
  // Edge indices decide the count: missing creases become 0, surplus ones are cut, and an odd last
  // index is dropped. Five indices with one crease leave two edges, the second smooth.
  result.edges.creases.resize(edges.size() / 2, 0.0);
  result.edges.vertices.resize(result.edges.creases.size() * 2);
  for (std::size_t e = 0; e < result.edges.creases.size(); ++e)
    result.edges.ids.push_back(static_cast<std::int32_t>(e) + 1);
  // max(..., 1) makes the walk advance even over a count of zero or less; such a list raises in
  // the first step, but at level 0 it comes back unchecked.
  for (std::size_t i = 0; i < faces.size(); i += static_cast<std::size_t>(std::max(faces[i], 1)) + 1)
    result.sourceFace.push_back(static_cast<std::int32_t>(result.sourceFace.size()));
  for (int step = 0; step < level; ++step) {
    QeDbSubDResult next;
    qedbSubdivideOnce(result.vertices, result.faces, result.edges, result.sourceFace, next);
    result = std::move(next);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Drawing.

bool QeDbSubDMesh::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  // Outside the try, so an error raised here reaches the caller instead of ending in the fallback
  // drawing.
  checkOpenForRead();
  try {
    const QeDbSubDMeshImpl* m = meshImpl();
    if (m->vertices.empty() || !worldDraw) return false;
    const int regen = worldDraw->regenType();
    const bool shaded = regen == kQeGiHideOrShadeCommand || regen == kQeGiShadedDisplay || regen == kQeGiForExplode;
    const bool wire =
        regen == kQeGiStandardDisplay || regen == kQeGiSaveWorldDrawForProxy || regen == kQeGiForExtents;
    if (!shaded && !wire) return false;
    // A level past the last the subdivision knows gives no surface at all.
    if (m->level > kMaxLevel) return false;
    const int level = m->level;
    QeGiWorldGeometry& geometry = worldDraw->geometry();
    QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();

    // Point at the stored lists, and are turned to local ones only where the findings report
    // damage, so sound meshes are not copied here.
    const std::vector<std::int32_t>* controlFaces = &m->faces;
    std::vector<std::int32_t> kept;
    const std::vector<std::int32_t>* controlEdges = &m->edges;
    const std::vector<double>* controlCreases = &m->creases;
    const std::vector<std::int32_t> noEdges;
    const std::vector<double> noCreases;
    if (m->findings.faceList) {
      kept = m->soundFaces();
      controlFaces = &kept;
    }
    // With damaged edges none are used: wires show no edges and the shaded surface has no creases.
    // The level 0 loop below indexes vertices by these edges without a check, so it depends on the
    // findings matching the data.
    if (m->findings.edges) {
      controlEdges = &noEdges;
      controlCreases = &noCreases;
    }

    if (wire && level == 0) {
      // Written as e + 1 < size so that an empty list does not wrap around in unsigned arithmetic.
      // Edge 3 sits at e = 6 and gets marker 8 x 3 + 2 = 26.
      for (std::size_t e = 0; e + 1 < controlEdges->size(); e += 2) {
        const QeGePoint3d points[2] = {m->vertices[static_cast<std::size_t>((*controlEdges)[e])],
                                       m->vertices[static_cast<std::size_t>((*controlEdges)[e + 1])]};
        traits.setSelectionMarker(static_cast<std::int32_t>(8 * (e / 2) + 2));
        geometry.polyline(2, points);
      }
      // The vertices are there to be picked, not seen.
      traits.setSelectionGeom(true);
      for (std::size_t j = 0; j < m->vertices.size(); ++j) {
        const QeGePoint3d points[2] = {m->vertices[j], m->vertices[j]};
        geometry.polyline(2, points, nullptr, static_cast<std::int32_t>(8 * j + 3));
      }
      // Must be switched back, or whatever is drawn next through these traits would count as
      // selection geometry too.
      traits.setSelectionGeom(false);
      return false;
    }
    const QeDbSubDResult drawn = qedbSubdivide(m->vertices, *controlFaces, *controlEdges, *controlCreases, level);
    if (wire) {
      // The pieces of the control edges, each marked as its control edge.
      for (std::size_t e = 0; e < drawn.edges.ids.size(); ++e) {
        const QeGePoint3d points[2] = {drawn.vertices[static_cast<std::size_t>(drawn.edges.vertices[2 * e])],
                                       drawn.vertices[static_cast<std::size_t>(drawn.edges.vertices[2 * e + 1])]};
        // Ids start at 1, so id 4 gives 26, the marker edge 3 has at level 0; picking any piece
        // finds the same control edge.
        traits.setSelectionMarker(8 * (drawn.edges.ids[e] - 1) + 2);
        geometry.polyline(2, points);
      }
      return false;
    }

    // Shaded: one shell, each face marked as the control face it comes
    // from; a channel of per-face values only where some face overrides it,
    // the others taking the current traits.
    std::int32_t controlCount = 0;
    // Counted on the control list, since override markers number control faces and not the drawn
    // quads.
    for (std::size_t i = 0; i < controlFaces->size(); i += static_cast<std::size_t>((*controlFaces)[i]) + 1)
      ++controlCount;
    std::vector<QeEntityColor> controlColors;
    std::vector<QeOpaqueId> controlMaterials;
    std::vector<std::uint32_t> controlTransparencies;
    // Creates a channel at the first override that needs it, filled with the current trait for all
    // control faces. An empty channel thus means no override of that kind.
    const auto filled = [&](auto& channel, const auto& value) {
      if (channel.empty()) channel.assign(static_cast<std::size_t>(controlCount), value);
    };
    for (const QeDbSubDMeshOverride& o : m->overrides) {
      // Accepts face markers within the mesh only: 17 is face 2, while 18 leaves a remainder of 1
      // and is skipped. When two overrides name one face, the later value wins.
      if (o.marker < 1 || (o.marker - 1) % 8 != 0 || (o.marker - 1) / 8 >= controlCount) continue;
      const auto face = static_cast<std::size_t>((o.marker - 1) / 8);
      for (const QeDbSubDMeshProperty& p : o.properties) {
        if (p.type == 0) {
          filled(controlColors, traits.trueColor());
          QeEntityColor color;
          color.setRgb(p.color.red(), p.color.green(), p.color.blue());
          controlColors[face] = color;
        } else if (p.type == 1) {
          filled(controlMaterials, traits.material());
          controlMaterials[face] = p.material;
        } else if (p.type == 2) {
          filled(controlTransparencies, traits.transparency());
          controlTransparencies[face] = static_cast<std::uint32_t>(p.transparency);
        }
      }
    }
    std::vector<std::int32_t> markers;
    std::vector<QeEntityColor> colors;
    std::vector<QeOpaqueId> materials;
    std::vector<std::uint32_t> transparencies;
    // Spreads the control face values over the drawn faces, so each array in use has one entry per
    // drawn face, in shell order.
    for (std::size_t f = 0; f < drawn.sourceFace.size(); ++f) {
      const auto source = static_cast<std::size_t>(drawn.sourceFace[f]);
      markers.push_back(8 * drawn.sourceFace[f] + 1);
      if (!controlColors.empty()) colors.push_back(controlColors[source]);
      if (!controlMaterials.empty()) materials.push_back(controlMaterials[source]);
      if (!controlTransparencies.empty()) transparencies.push_back(controlTransparencies[source]);
    }
    // Holds bare pointers into the vectors above, which must stay alive and unchanged until the
    // shell call returns. Channels left unset keep the current traits.
    QeGiFaceData faceData;
    faceData.selectionMarkers = markers.data();
    if (!colors.empty()) faceData.trueColors = colors.data();
    if (!materials.empty()) faceData.materials = materials.data();
    if (!transparencies.empty()) faceData.transparencies = transparencies.data();
    // The second count is the length of the face list, not the number of faces: 24 quads give 24 x
    // 5 = 120.
    geometry.shell(static_cast<std::int32_t>(drawn.vertices.size()), drawn.vertices.data(),
                   static_cast<std::int32_t>(drawn.faces.size()), drawn.faces.data(), nullptr, &faceData);
    return false;
  } catch (...) {
    // What cannot be subdivided draws as the stored graphics would.
    return QeDbEntity::drawWorldImpl(worldDraw);
  }
}
