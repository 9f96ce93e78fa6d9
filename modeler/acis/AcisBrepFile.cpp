// The file as a boundary representation: its face, edge and vertex lists,
// the walks over its records, the body kind, the record-list edits, and the
// new files cut from it (one per body, one per face).

#include <algorithm>
#include <unordered_set>

#include "geometry/QeGeCurve3d.h"
#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisSubtype.h"
#include "modeler/acis/AcisTopology.h"

namespace ACIS {

namespace {
// A null record gives false and a class derived from T gives true, as dynamic_cast has it. Each
// instance has the plain signature that nextOfKind and removeAttributesOf take as a function
// pointer.
template <class T> bool isKind(const ENTITY* e) { return dynamic_cast<const T*>(e) != nullptr; }
} // namespace

// --- the lists --------------------------------------------------------------------------

const std::vector<Face*>& File::faceList() {
  // Lists are rebuilt on demand: touch() marks an edit, and the next caller that sees another
  // generation pays for the walk. The reference is to the member itself, so a later rebuild
  // changes what the caller holds. A loop that edits the file should run over a copy, as
  // explodeFaces does.
  if (m_listsGeneration != generation()) rebuildBrepLists();
  return m_faces;
}

const std::vector<Edge*>& File::edgeList() {
  if (m_listsGeneration != generation()) rebuildBrepLists();
  return m_edges;
}

const std::vector<Vertex*>& File::vertexList() {
  if (m_listsGeneration != generation()) rebuildBrepLists();
  return m_vertices;
}

// Two passes: the first resets numbers and sorts record indexes by kind, the second walks the
// topology and hands out 1-based subentity numbers in the order met. Number n is the record at
// place n - 1 of its list, and 0 means not listed. The walk starts from the first body in record
// order, so the lists describe that body alone, while the index lists cover the whole file.
void File::rebuildBrepLists() {
  m_faces.clear();
  m_edges.clear();
  m_vertices.clear();
  m_bodyIndexes.clear();
  m_lumpIndexes.clear();
  m_shellIndexes.clear();
  m_vertexIndexes.clear();
  // Numbers first go to 0: a record met again keeps the one it got.
  for (auto& r : m_records) {
    ENTITY* e = r.get();
    const int index = e->number();
    if (auto* f = dynamic_cast<Face*>(e)) f->setSubentityNumber(0);
    else if (auto* d = dynamic_cast<Edge*>(e)) d->setSubentityNumber(0);
    else if (auto* v = dynamic_cast<Vertex*>(e)) {
      v->setSubentityNumber(0);
      m_vertexIndexes.push_back(index);
    } else if (isKind<Body>(e)) m_bodyIndexes.push_back(index);
    else if (isKind<Lump>(e)) m_lumpIndexes.push_back(index);
    else if (isKind<Shell>(e)) m_shellIndexes.push_back(index);
  }
  // Set before the walk, so the early return for a file without a body also leaves the lists
  // marked as current.
  m_listsGeneration = generation();
  auto addVertex = [&](Vertex* v) {
    if (v && v->subentityNumber() <= 0) {
      m_vertices.push_back(v);
      v->setSubentityNumber(int(m_vertices.size()));
    }
  };
  // An edge shared by two faces is met once for each, but keeps the number from the first meeting.
  // If face 1 lists it as edge 4, face 2 finds 4 and adds nothing. Its vertices are numbered along
  // with it, start before end.
  auto addEdge = [&](Edge* e) {
    if (!e || e->subentityNumber() > 0) return;
    m_edges.push_back(e);
    e->setSubentityNumber(int(m_edges.size()));
    addVertex(e->startVertex());
    addVertex(e->endVertex());
  };
  try {
    Body* body = m_bodyIndexes.empty() ? nullptr : dynamic_cast<Body*>(recordAt(m_bodyIndexes.front()));
    // Without a body there is no order to walk, so the edges are taken in record order with their
    // vertices, and the face list stays empty.
    if (!body) {
      for (auto& r : m_records)
        if (auto* e = dynamic_cast<Edge*>(r.get())) addEdge(e);
      return;
    }
    // The chains come from file data and may loop without returning to their start, as A, B, C, B
    // would. Each walk therefore counts its steps and fails past this limit instead of running for
    // ever.
    const int limit = walkLimit(this);
    // A wire's coedges run as a chain (or a ring) both ways from the one
    // the wire names; their edges come after the faces' edges.
    std::vector<Wire*> wires;
    auto addWires = [&](Wire* first) {
      int count = 0;
      for (Wire* w = first; w; w = w->next()) {
        if (++count > limit) failRing("the wire chain");
        wires.push_back(w);
        // The wire chain may end in null or close on its first wire; both are accepted.
        if (w->next() == first) break;
      }
    };
    addWires(body->wire());
    int lumps = 0;
    for (Lump* l = body->lump(); l; l = l->next()) {
      if (++lumps > limit) failRing("the lump chain");
      int shells = 0;
      for (Shell* s = l->shell(); s; s = s->next()) {
        if (++shells > limit) failRing("the shell chain");
        addWires(s->wire());
        int faces = 0;
        for (Face* f = s->face(); f; f = f->next()) {
          if (++faces > limit) failRing("the face chain");
          // A face that already has a number was reached before, through a ring or from another
          // shell. Unlike a shared edge this is an error, because a face may stand only once in
          // the list.
          if (f->subentityNumber() > 0) failRing("the face chain");
          m_faces.push_back(f);
          f->setSubentityNumber(int(m_faces.size()));
          int loops = 0;
          for (Loop* lp = f->loop(); lp; lp = lp->next()) {
            if (++loops > limit) failRing("the loop chain");
            Coedge* start = lp->startCoedge();
            int steps = 0;
            for (Coedge* c = start; c; c = c->next()) {
              if (++steps > limit) failRing("a coedge ring");
              addEdge(c->edge());
              // The test comes after the coedge is handled, so the start is taken once. A ring
              // that ends in null instead of closing is accepted too.
              if (c->next() == start) break;
            }
          }
        }
      }
    }
    for (Wire* w : wires) {
      Coedge* start = w->coedge();
      int steps = 0;
      for (Coedge* c = start; c; c = c->next()) {
        if (++steps > limit) failRing("a wire's coedges");
        addEdge(c->edge());
        if (c->next() == start || c->next() == c) break;
      }
      steps = 0;
      // Picks up what lies before the named coedge in an open chain. With A, B, C and the wire
      // naming B, the forward pass gives B and C and this one gives A. On a closed ring it goes
      // round again, and addEdge ignores the edges already numbered.
      for (Coedge* c = start ? start->previous() : nullptr; c && c != start; c = c->previous()) {
        if (++steps > limit) failRing("a wire's coedges");
        addEdge(c->edge());
        if (c->previous() == c) break;
      }
    }
  } catch (...) {
    // Half-built lists must not pass for the model's.
    m_faces.clear();
    m_edges.clear();
    m_vertices.clear();
    m_listsGeneration = 0;
    throw;
  }
}

// Numbers are 1-based, so 3 gives the element at index 2. A number below 1, one past the end or an
// unknown kind gives null. The list call in each condition runs before the member is indexed,
// which brings the member up to date.
ENTITY* File::entityAt(int kind, int number) {
  if (number < 1) return nullptr;
  const std::size_t n = std::size_t(number);
  switch (kind) {
  case kSubentFace: return n <= faceList().size() ? m_faces[n - 1] : nullptr;
  case kSubentEdge: return n <= edgeList().size() ? m_edges[n - 1] : nullptr;
  case kSubentVertex: return n <= vertexList().size() ? m_vertices[n - 1] : nullptr;
  default: return nullptr;
  }
}

// The order of the tests decides: a planar region is reported before its faces are looked at, and
// a body without faces counts as a wire body. What remains is a sheet as soon as one face or edge
// shows it, and a solid otherwise.
int File::bodyKind() {
  // Called for its effect: it refreshes m_bodyIndexes and m_faces, which are read directly below.
  faceList();
  if (m_bodyIndexes.empty()) return kBodyNone;
  auto* body = dynamic_cast<Body*>(recordAt(m_bodyIndexes.front()));
  if (!body) return kBodyNone;
  if (body->isPlanarRegion()) return kBodyRegion;
  if (m_faces.empty()) return kBodyWire;
  const int limit = walkLimit(this);
  for (Face* f : m_faces) {
    if (f->hasSurfaceRecord() && f->isDoubleSided()) return kBodySheet;
    bool stop = false;
    int loops = 0;
    for (Loop* lp = f->loop(); lp && !stop; lp = lp->next()) {
      if (++loops > limit) failRing("the loop chain");
      Coedge* start = lp->startCoedge();
      int steps = 0;
      for (Coedge* c = start; c; c = c->next()) {
        if (++steps > limit) failRing("a coedge ring");
        Edge* e = c->edge();
        if (!e) {
          // A coedge without an edge ends the check of this face only; the next face is still
          // examined.
          stop = true;
          break;
        }
        // In a closed solid two coedges meet at each edge. A count of 1 is an open border and 3 is
        // a junction of several faces, so either makes a sheet. Degenerate edges are exempt.
        if (!e->isDegenerate() && e->coedgeCount() != 2) return kBodySheet;
        if (c->next() == start) break;
      }
    }
  }
  return kBodySolid;
}

// --- walks --------------------------------------------------------------------------------

// The sorted index lists make each step a search, so that a walk over all
// records of a kind is not quadratic.
ENTITY* File::nextOfKind(const std::vector<int>& indexes, bool (*kind)(const ENTITY*), ENTITY* start,
                         ENTITY*& current) {
  // The step goes on from current, or from start when the walk has not moved yet.
  ENTITY* from = current ? current : start;
  if (indexes.empty()) {
    current = start;
    return current;
  }
  // A record of another kind, or none, searches from -1 and so gets the first index. With indexes
  // 2, 5, 9, a walk from 5 finds 9, and from 9 it runs off the end and wraps to 2.
  const int at = from && kind(from) ? from->number() : -1;
  auto it = std::upper_bound(indexes.begin(), indexes.end(), at);
  if (it == indexes.end()) it = indexes.begin();
  ENTITY* found = recordAt(*it);
  // Back at the scan's own start: none other of the kind.
  current = found && (found != from || !kind(from)) ? found : start;
  return current;
}

ENTITY* File::nextBody(ENTITY* start, ENTITY*& current) {
  // Called only to bring the index lists up to date before one is passed on; the same holds for
  // the three walks below.
  faceList();
  return nextOfKind(m_bodyIndexes, &isKind<Body>, start, current);
}
ENTITY* File::nextLump(ENTITY* start, ENTITY*& current) {
  faceList();
  return nextOfKind(m_lumpIndexes, &isKind<Lump>, start, current);
}
ENTITY* File::nextShell(ENTITY* start, ENTITY*& current) {
  faceList();
  return nextOfKind(m_shellIndexes, &isKind<Shell>, start, current);
}
ENTITY* File::nextVertex(ENTITY* start, ENTITY*& current) {
  faceList();
  return nextOfKind(m_vertexIndexes, &isKind<Vertex>, start, current);
}

ENTITY* File::nextFace(ENTITY* start, ENTITY*& current) {
  const auto& faces = faceList();
  ENTITY* from = current ? current : start;
  auto* f = dynamic_cast<Face*>(from);
  // The 1-based number of a face is also the 0-based index of the one after it: face 3 sits at
  // index 2, so index 3 is next. A null or unlisted face gives 0, the front of the list. After the
  // last face the walk returns to start.
  const std::size_t position = f && f->subentityNumber() > 0 ? std::size_t(f->subentityNumber()) : 0;
  current = position < faces.size() ? faces[position] : start;
  return current;
}

ENTITY* File::nextEdge(ENTITY* start, ENTITY*& current) {
  const auto& edges = edgeList();
  ENTITY* from = current ? current : start;
  auto* e = dynamic_cast<Edge*>(from);
  const std::size_t position = e && e->subentityNumber() > 0 ? std::size_t(e->subentityNumber()) : 0;
  current = position < edges.size() ? edges[position] : start;
  return current;
}

// --- edits --------------------------------------------------------------------------------

void File::renumberFrom(int first, bool rebuild) {
  // Numbers follow the record order, so with first 1 the third record gets 3.
  for (std::size_t i = 0; i < m_records.size(); ++i) m_records[i]->setNumber(first + int(i));
  if (rebuild) {
    // The rebuild goes by the new numbers, so it has to come after the loop.
    touch();
    rebuildBrepLists();
  }
}

// The predicate must accept nothing but Attrib records, because the match is cast statically.
void File::removeAttributesOf(bool (*kind)(const ENTITY*)) {
  std::vector<Attrib*> found;
  for (auto& r : m_records)
    if (kind(r.get())) found.push_back(static_cast<Attrib*>(r.get()));
  // Erasing waits until the scan is over, since it takes entries out of the list being scanned.
  // Each attribute is first unlinked from its owner, whose chain would otherwise still lead to an
  // erased record.
  for (Attrib* a : found) {
    if (ENTITY* owner = a->owner()) owner->removeAttribute(a);
    eraseRecord(a);
  }
  renumber();
  touch();
}

void File::removeColors() {
  removeAttributesOf([](const ENTITY* e) {
    return isKind<Adesk_attached_color>(e) || isKind<Adesk_attached_truecolor>(e) ||
           isKind<AttribST_attached_rgb_color>(e);
  });
}
void File::removeMaterials() { removeAttributesOf(&isKind<Adesk_material>); }
void File::removeMaterialMappers() { removeAttributesOf(&isKind<Adesk_MaterialMapper>); }

void File::setColorAll(std::int32_t trueColor, std::uint16_t colorIndex, bool removeOthers, bool onlyIfNone,
                       int kinds) {
  // The targets are gathered first, so records that colouring adds cannot disturb the loop over
  // m_records. The material and mapper setters below work the same way.
  std::vector<ENTITY*> coloured;
  for (auto& r : m_records)
    if (isKind<Face>(r.get()) || isKind<Edge>(r.get())) coloured.push_back(r.get());
  for (ENTITY* e : coloured) setColor(*e, trueColor, colorIndex, removeOthers, onlyIfNone, kinds);
  renumber();
  touch();
}

namespace {
template <class T> bool hasAttribute(const ENTITY& e) {
  const int limit = walkLimit(e.file());
  int steps = 0;
  for (Attrib* a = e.firstAttribute(); a; a = a->next()) {
    if (++steps > limit) failRing("an attribute chain");
    if (dynamic_cast<T*>(a)) return true;
  }
  return false;
}
} // namespace

void File::setMaterialAll(std::uint64_t id, bool onlyWhereMissing) {
  std::vector<Face*> faces;
  for (auto& r : m_records)
    if (auto* f = dynamic_cast<Face*>(r.get()); f && !(onlyWhereMissing && hasAttribute<Adesk_material>(*f)))
      faces.push_back(f);
  for (Face* f : faces) f->setMaterial(id);
  renumber();
  touch();
}

void File::setMapperAll(int flag1, int flag2, int flag3, const std::array<double, 16>& matrix, bool onlyWhereMissing) {
  std::vector<Face*> faces;
  for (auto& r : m_records)
    if (auto* f = dynamic_cast<Face*>(r.get()); f && !(onlyWhereMissing && hasAttribute<Adesk_MaterialMapper>(*f)))
      faces.push_back(f);
  for (Face* f : faces) f->setMaterialMapper(flag1, flag2, flag3, matrix);
  renumber();
  touch();
}

bool File::setFaceMaterial(int kind, int number, std::uint64_t id) {
  // Only faces carry materials here, so any other kind is turned down before the lookup. A false
  // result means the file was not changed.
  auto* f = kind == kSubentFace ? dynamic_cast<Face*>(entityAt(kind, number)) : nullptr;
  if (!f) return false;
  f->setMaterial(id);
  renumber();
  touch();
  return true;
}

bool File::setFaceMapper(int kind, int number, int flag1, int flag2, int flag3, const std::array<double, 16>& matrix) {
  auto* f = kind == kSubentFace ? dynamic_cast<Face*>(entityAt(kind, number)) : nullptr;
  if (!f) return false;
  f->setMaterialMapper(flag1, flag2, flag3, matrix);
  renumber();
  touch();
  return true;
}

void File::setEntityColor(ENTITY* record, std::int32_t trueColor, std::uint16_t colorIndex, bool removeOthers,
                          bool onlyIfNone, int kinds) {
  auto* face = dynamic_cast<Face*>(record);
  if (!face && !dynamic_cast<Edge*>(record)) return;
  setColor(*record, trueColor, colorIndex, removeOthers, onlyIfNone, kinds);
  // A face passes its colour on to the edges around its first loop; an edge record colours itself
  // alone.
  if (Loop* l = face ? face->loop() : nullptr) {
    Coedge* first = l->startCoedge();
    const int limit = walkLimit(this);
    int steps = 0;
    for (Coedge* c = first; c; c = c->next()) {
      if (++steps > limit) failRing("a coedge ring");
      if (Edge* e = c->edge()) setColor(*e, trueColor, colorIndex, removeOthers, onlyIfNone, kinds);
      if (c->next() == first) break;
    }
  }
  renumber();
  touch();
}

void File::setSidesAll(bool doubleSided) {
  for (Face* f : faceList()) f->setDoubleSided(doubleSided);
}

// Must run after numberCollected, while -1 marks a coedge left out of the subset. If an edge
// shared by faces A and B names B's coedge and only A is extracted, the edge is moved to the
// partner, which lies in A. This changes the source, so extractFace saves the links beforehand and
// restores them.
void File::repairEdgeCoedges() {
  for (int index : m_collected) {
    auto* e = dynamic_cast<Edge*>(recordAt(index));
    if (!e) continue;
    Coedge* c = e->coedge();
    if (c && c->number() == -1) e->setCoedge(c->partner());
  }
}

void File::linkEdgeVertices() {
  for (auto& r : m_records) {
    auto* e = dynamic_cast<Edge*>(r.get());
    if (!e) continue;
    // The first edge in record order wins, and a vertex that already names an edge keeps it.
    for (Vertex* v : {e->startVertex(), e->endVertex()})
      if (v && !v->edge()) v->setEdge(e);
  }
  touch();
}

// --- new files ------------------------------------------------------------------------------

void File::collectClosure(ENTITY* start) {
  m_collected.clear();
  start->restorePointers(true);
  std::vector<int> done;
  std::vector<int> batch = m_collected;
  std::sort(batch.begin(), batch.end());
  batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
  while (!batch.empty()) {
    for (int index : batch)
      if (ENTITY* r = recordAt(index)) r->restorePointers(true);
    // set_difference needs both ranges sorted. Taking out what is done lets records that refer to
    // each other end the loop instead of feeding it again.
    std::sort(m_collected.begin(), m_collected.end());
    m_collected.erase(std::unique(m_collected.begin(), m_collected.end()), m_collected.end());
    done.insert(done.end(), batch.begin(), batch.end());
    std::sort(done.begin(), done.end());
    std::vector<int> next;
    std::set_difference(m_collected.begin(), m_collected.end(), done.begin(), done.end(), std::back_inserter(next));
    batch.swap(next);
  }
}

namespace {
// Puts the collection mode back on every way out.
struct CollectionMode {
  CollectionMode(File& f, int mode) : file(f) { file.setCollectionMode(mode); }
  // The mode goes back to 0, not to an earlier value, so these scopes must not be nested. That is
  // why extractFace sets no mode itself and leaves it to its callers.
  ~CollectionMode() { file.setCollectionMode(0); }
  File& file;
};

std::unique_ptr<File> readSubset(const std::string& text) {
  auto copy = File::readFromMemory({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!copy->lastError().empty()) fail(2, "the extracted model does not read back: " + copy->lastError());
  return copy;
}
} // namespace

std::unique_ptr<File> File::extractBody(Body* body) {
  CollectionMode mode(*this, 2);
  collectClosure(body);
  m_collected.insert(m_collected.begin(), body->number());
  numberCollected();
  std::string text;
  try {
    text = writeSubsetToMemory();
  } catch (...) {
    // numberCollected replaced the records' numbers with those of the subset, so they are restored
    // on failure as well as on success. Otherwise later index lookups in this file would go
    // astray.
    renumber();
    throw;
  }
  renumber();
  auto copy = readSubset(text);
  copy->linkEdgeVertices();
  return copy;
}

std::unique_ptr<File> File::extractFace(Face* face) {
  Shell* shell = face->shell();
  Lump* lump = shell ? shell->lump() : nullptr;
  Body* body = lump ? lump->body() : nullptr;
  // The new file needs the whole chain of body, lump and shell above the face, so a face without
  // it is refused before anything is changed.
  if (!body) fail(2, "face " + std::to_string(face->number()) + " belongs to no body");
  collectClosure(face);
  // The closure is taken from the face, so its owners and the face itself are added by hand;
  // sorting then removes any that were already there.
  for (ENTITY* e : {static_cast<ENTITY*>(body), static_cast<ENTITY*>(lump), static_cast<ENTITY*>(shell),
                    static_cast<ENTITY*>(face)})
    m_collected.push_back(e->number());
  std::sort(m_collected.begin(), m_collected.end());
  m_collected.erase(std::unique(m_collected.begin(), m_collected.end()), m_collected.end());
  // The links down from the body lead to this face's own chain while the
  // subset is written, and are put back afterwards.
  Face* firstFace = shell->face();
  Shell* firstShell = lump->shell();
  Lump* firstLump = body->lump();
  // Taken before numberCollected, while the collected indexes and the records' numbers still
  // agree, and before repairEdgeCoedges can move a link.
  std::vector<std::pair<Edge*, Coedge*>> edgeLinks;
  for (int index : m_collected)
    if (auto* e = dynamic_cast<Edge*>(recordAt(index))) edgeLinks.emplace_back(e, e->coedge());
  numberCollected();
  shell->setFace(face);
  lump->setShell(shell);
  body->setLump(lump);
  std::string text;
  try {
    repairEdgeCoedges();
    text = writeSubsetToMemory();
  } catch (...) {
    renumber();
    for (auto& [edge, coedge] : edgeLinks) edge->setCoedge(coedge);
    shell->setFace(firstFace);
    lump->setShell(firstShell);
    body->setLump(firstLump);
    throw;
  }
  renumber();
  shell->setFace(firstFace);
  lump->setShell(firstShell);
  body->setLump(firstLump);
  // The source keeps its edges' coedge links too.
  for (auto& [edge, coedge] : edgeLinks) edge->setCoedge(coedge);
  auto copy = readSubset(text);
  const auto& faces = copy->faceList();
  // A lone face bounds no volume. Being double-sided, it makes bodyKind answer sheet for the copy,
  // provided the face has a surface record and the body is not a planar region.
  if (!faces.empty()) faces.front()->setDoubleSided(true);
  copy->linkEdgeVertices();
  return copy;
}

bool File::extractFaceById(int kind, int number, std::unique_ptr<File>& out) {
  if (kind != kSubentFace) return false;
  auto* face = dynamic_cast<Face*>(entityAt(kind, number));
  // Leaves before the collection mode is set, and out keeps what it held.
  if (!face) return false;
  CollectionMode mode(*this, 1);
  out = extractFace(face);
  return out != nullptr;
}

bool File::splitBodies(std::vector<std::unique_ptr<File>>& out) {
  std::vector<Body*> bodies;
  for (auto& r : m_records) {
    if (isKind<Attrib_Unknown_AsmHeader>(r.get())) continue;
    auto* b = dynamic_cast<Body*>(r.get());
    // Only the run of bodies at the head of the file counts, with header records skipped. Header,
    // body, body, lump gives two; a body after the lump would not be seen.
    if (!b) break;
    bodies.push_back(b);
  }
  if (bodies.size() < 2) return false;
  // If one extraction throws, the files made before it stay in out.
  for (Body* b : bodies) out.push_back(extractBody(b));
  return true;
}

namespace {
// An edge's curve, or the place of its start vertex when it has no curve.
void edgePart(Edge* e, File::CurveList& curves, std::vector<QeGePoint3d>& points) {
  if (!e) return;
  if (!e->hasCurveRecord()) {
    if (Vertex* v = e->startVertex()) points.push_back(v->position());
    return;
  }
  if (auto curve = e->createCurve(0)) curves.push_back(std::move(curve));
}
} // namespace

void File::explodeWires(CurveList& curves, std::vector<QeGePoint3d>& points) {
  for (auto& r : m_records) {
    auto* wire = dynamic_cast<Wire*>(r.get());
    if (!wire) continue;
    // Indexed by record number and started afresh for each wire. It stops a chain that runs back
    // into its middle, where a comparison with the first coedge alone would never end.
    std::vector<char> visited(m_records.size());
    Coedge* first = wire->coedge();
    for (Coedge* c = first; c;) {
      const int n = c->number();
      if (n < 0 || std::size_t(n) >= visited.size() || visited[std::size_t(n)]) break;
      visited[std::size_t(n)] = 1;
      edgePart(c->edge(), curves, points);
      Coedge* next = c->next();
      if (next == first || next == c) break;
      c = next;
    }
  }
}

bool File::faceBoundary(Face* face, CurveList& curves, std::vector<QeGePoint3d>& points) {
  const int limit = walkLimit(this);
  Loop* firstLoop = face->loop();
  int loops = 0;
  for (Loop* l = firstLoop; l; l = l->next()) {
    if (++loops > limit) failRing("the loop chain");
    Coedge* first = l->coedge();
    int steps = 0;
    for (Coedge* c = first; c; c = c->next()) {
      if (++steps > limit) failRing("a coedge ring");
      // An edge the ring runs along twice, such as a seam, gives its curve twice.
      edgePart(c->edge(), curves, points);
      if (c->next() == first) break;
    }
    if (l->next() == firstLoop) break;
  }
  return true;
}

bool File::explodeFaces(std::vector<std::unique_ptr<File>>& files, CurveList& curves,
                        std::vector<QeGePoint3d>& points) {
  // A copy, because extractFace renumbers the file and may cause the lists to be rebuilt during
  // the loop.
  const std::vector<Face*> faces = faceList();
  // A single face is broken into its boundary only when no curves have been gathered yet. With
  // curves present, or with several faces, each face becomes a file of its own; with no faces
  // nothing is added.
  if (!curves.empty() || faces.size() != 1) {
    for (Face* f : faces) files.push_back(extractFace(f));
    return true;
  }
  if (faces.front()->loop()) return faceBoundary(faces.front(), curves, points);
  // A face without loops, such as a full sphere, has no boundary to give, so it is passed on
  // whole.
  files.push_back(extractFace(faces.front()));
  return true;
}

bool File::explodeParts(std::vector<std::unique_ptr<File>>& files, CurveList& curves,
                        std::vector<QeGePoint3d>& points) {
  CollectionMode mode(*this, 1);
  // The wires go first because explodeFaces decides by whether curves is empty. Curves the caller
  // already put there count as well.
  explodeWires(curves, points);
  return explodeFaces(files, curves, points);
}

} // namespace ACIS
