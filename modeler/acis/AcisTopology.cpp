/*
 * Links the records of a solid model, from body through lump, shell, face, loop and coedge down to
 * edge and vertex, and answers geometric questions by following those links. Constructors and
 * setters keep the owner links in step with the downward ones, so models are built from the bottom
 * up. Chains can be circular, so long walks are bounded by walkLimit. A curve asked of a loop
 * passes through its coedge to the edge, where the edge's and then the coedge's direction are
 * applied. Edge parameters are computed on first need and kept.
 */
#include "modeler/acis/AcisTopology.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGeSurface.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisIntCur.h"

namespace ACIS {

// A walk that meets no record twice cannot take more steps than the file has records, so going
// past this limit proves a ring that does not close where expected. Without a file the limit is 1.
int walkLimit(const File* file) { return file ? file->recordCount() + 1 : 1; }

void failRing(const char* what) { fail(2, std::string("malformed model: ") + what + " does not close"); }

// The smallest whole number of periods that lifts value to bound or above. For value -1, bound 5
// and period 4, ceil(6 / 4) = 2 gives a shift of 8, which leads to 7. A value already there, a NaN
// or an unusable period gives 0.
double periodShift(double value, double bound, double period) {
  if (!std::isfinite(period) || period <= 1e-10 || !(value < bound)) return 0.0;
  const double steps = std::ceil((bound - value) / period);
  if (!std::isfinite(steps)) return 0.0;
  return steps * period;
}

// --- body, lump, shell --------------------------------------------------------------

Lump* Body::lump() const { return m_lump.as<Lump>(); }
Wire* Body::wire() const { return m_wire.as<Wire>(); }
TransformRecord* Body::transform() const { return m_transform.as<TransformRecord>(); }
void Body::setWire(Wire* wire) { m_wire.set(wire); }

// Only the lump given learns its body; lumps chained behind it are not touched.
void Body::setLump(Lump* lump) {
  m_lump.set(lump);
  if (lump) lump->setBody(this);
}

// Built from the inside out, because each record takes its file from the part it is given. The
// loop must not have a face yet, or the face constructor fails.
void Body::makePlanar(Loop* loop, const QeGePoint3d& root, const QeGeVector3d& normal) {
  auto* plane = static_cast<Surface*>(createPlaneFromGe(m_file, QeGePlane(root, normal)));
  auto* face = new Face(loop, plane);
  auto* shell = new Shell(face);
  setLump(new Lump(shell));
}

// True when each lump has exactly one shell and that shell exactly one face, lying in a plane.
// Loops are not counted, so holes are allowed; a body without lumps is no region.
bool Body::isPlanarRegion() const {
  Lump* l = lump();
  if (!l) return false;
  const int limit = walkLimit(m_file);
  for (int steps = 0; l; l = l->next()) {
    if (++steps > limit) failRing("the lump chain");
    Shell* s = l->shell();
    if (!s || s->next()) return false;
    Face* f = s->face();
    if (!f || f->next() || !f->isPlanar()) return false;
  }
  return true;
}

// The transform record is created on first use. Points and curves stay as they are; only the
// record changes.
void Body::transformBy(const QeGeMatrix3d& x) {
  TransformRecord* t = transform();
  if (!t) {
    t = new TransformRecord(m_file);
    m_transform.set(t);
  }
  t->transformBy(x);
}

bool Body::getTransformation(QeGeMatrix3d& out) const {
  TransformRecord* t = transform();
  if (!t) return false;
  out = t->getMatrix();
  return true;
}

// The file comes from the shell, so a lump made from null belongs to no file. Shell does the same
// with its face.
Lump::Lump(Shell* shell) : ENTITYPatTemplate(shell ? shell->file() : nullptr) { setShell(shell); }
Lump* Lump::next() const { return m_next.as<Lump>(); }
Shell* Lump::shell() const { return m_shell.as<Shell>(); }
Body* Lump::body() const { return m_body.as<Body>(); }
void Lump::setBody(Body* b) { m_body.set(b); }
void Lump::setShell(Shell* s) {
  m_shell.set(s);
  if (s) s->setLump(this);
}

Shell::Shell(Face* face) : ENTITYPatTemplate(face ? face->file() : nullptr) { setFace(face); }
Shell* Shell::next() const { return m_next.as<Shell>(); }
Face* Shell::face() const { return m_face.as<Face>(); }
Wire* Shell::wire() const { return m_wire.as<Wire>(); }
Lump* Shell::lump() const { return m_lump.as<Lump>(); }
void Shell::setLump(Lump* l) { m_lump.set(l); }
void Shell::setFace(Face* f) {
  m_face.set(f);
  if (f) f->setShell(this);
}

// --- face, loop -----------------------------------------------------------------------

Face::Face(Loop* loop, Surface* surface)
    : ENTITYPatTemplate(surface ? surface->file() : loop ? loop->file() : nullptr), m_sides(true) {
  m_surface.set(surface);
  m_loop.set(loop);
  // Each loop in the chain is given this face, not just the first. setFace refuses a loop that
  // already has one, so loops of another face cannot be taken over.
  const int limit = walkLimit(m_file);
  int steps = 0;
  for (Loop* l = loop; l; l = l->next()) {
    if (++steps > limit) failRing("the loop chain");
    l->setFace(this);
  }
}

Face* Face::next() const { return m_next.as<Face>(); }
Loop* Face::loop() const { return m_loop.as<Loop>(); }
Shell* Face::shell() const { return m_shell.as<Shell>(); }
// Tells a face without surface from one whose record is not a Surface; surface() is null for both.
bool Face::hasSurfaceRecord() const { return m_surface.pointer() != nullptr; }
Surface* Face::surface() const { return dynamic_cast<Surface*>(m_surface.pointer()); }
void Face::setShell(Shell* s) { m_shell.set(s); }
void Face::setNext(Face* f) { m_next.set(f); }

// The normal is of unit length and points the way the face does, so it is negated for a reversed
// face. It is left unset when the answer is false. A planar definition that is not a PlaneDef
// gives the z axis.
bool Face::isPlanar(QeGeVector3d* normal) const {
  Surface* s = surface();
  if (!s || s->definition().geType() != kGePlane) return false;
  if (normal) {
    auto* plane = dynamic_cast<PlaneDef*>(&s->definition());
    QeGeVector3d n = plane ? plane->normal() : QeGeVector3d(0, 0, 1);
    if (n.length() > 0) n = n / n.length();
    *normal = isReversed() ? -n : n;
  }
  return true;
}

namespace {
// Every attribute of the kind leaves the face's chain and the file.
template <class T> void removeAll(Face& face) {
  // Matches are collected before any is removed, since removing one during the walk could cut the
  // chain under the iterator.
  std::vector<T*> found;
  const int limit = walkLimit(face.file());
  int steps = 0;
  for (Attrib* a = face.firstAttribute(); a; a = a->next()) {
    if (++steps > limit) failRing("an attribute chain");
    if (auto* t = dynamic_cast<T*>(a)) found.push_back(t);
  }
  for (T* t : found) {
    // The attribute leaves the chain before its record is erased, so the chain does not lead to an
    // erased record.
    face.removeAttribute(t);
    if (face.file()) face.file()->eraseRecord(t);
  }
}
} // namespace

// Old materials go first, so the face ends up with exactly one. setMaterialMapper follows the same
// pattern.
bool Face::setMaterial(std::uint64_t id) {
  removeAll<Adesk_material>(*this);
  addAttribute(new Adesk_material(m_file, id));
  return true;
}

bool Face::setMaterialMapper(int flag1, int flag2, int flag3, const std::array<double, 16>& matrix) {
  removeAll<Adesk_MaterialMapper>(*this);
  addAttribute(new Adesk_MaterialMapper(m_file, flag1, flag2, flag3, matrix));
  return true;
}

Loop::Loop(Coedge* const* coedges, int count)
    : ENTITYPatTemplate(count > 0 && coedges[0] ? coedges[0]->file() : nullptr) {
  // A null first coedge leaves the loop empty, whatever follows it; later nulls are just skipped.
  if (count <= 0 || !coedges[0]) return;
  m_coedge.set(coedges[0]);
  coedges[0]->setOwner(this);
  Coedge* last = coedges[0];
  for (int i = 1; i < count; ++i) {
    if (!coedges[i]) continue;
    // Inserting behind the last one keeps the array's order: fresh coedges a, b, c become the ring
    // a, b, c, a. insertAfter also passes on the owner set for the first.
    last->insertAfter(coedges[i]);
    last = coedges[i];
  }
}

Loop* Loop::next() const { return m_next.as<Loop>(); }
Coedge* Loop::coedge() const { return m_coedge.as<Coedge>(); }
Face* Loop::face() const { return m_face.as<Face>(); }

void Loop::setCoedge(Coedge* c) {
  if (coedge()) fail(6, "the loop already has a coedge");
  m_coedge.set(c);
  // The cached start belongs to the former ring and must be found anew.
  m_start = nullptr;
  const int limit = walkLimit(m_file);
  int steps = 0;
  for (Coedge* at = c; at; at = at->next()) {
    if (++steps > limit) failRing("a coedge ring");
    at->setOwner(this);
    // The walk ends where the ring returns to c or where an open chain stops. A chain closing at a
    // later coedge never comes back to c and fails at the limit.
    if (at->next() == c) break;
  }
}

void Loop::setFace(Face* f) {
  if (face()) fail(6, "the loop already has a face");
  m_face.set(f);
}

// The chain need not close at its first coedge: for a, b, c, b the start is b, so walks from here
// do come back to where they began. An open chain gives null, and nothing is cached.
Coedge* Loop::startCoedge() {
  if (m_start) return m_start;
  Coedge* first = coedge();
  if (!first) return nullptr;
  // The first coedge met twice is where the chain closes.
  std::unordered_set<const Coedge*> seen;
  const int limit = walkLimit(m_file);
  for (Coedge* c = first; c; c = c->next()) {
    if (!seen.insert(c).second) return m_start = c;
    if (int(seen.size()) > limit) failRing("a coedge ring");
  }
  return nullptr;
}

// When an edge occurs twice in the loop, the first coedge met from the start wins. A loop whose
// chain is open has no start and so finds nothing.
Coedge* Loop::coedgeOfEdge(const Edge* edge) {
  Coedge* start = startCoedge();
  if (!start || !edge) return nullptr;
  const int limit = walkLimit(m_file);
  int steps = 0;
  for (Coedge* c = start; c; c = c->next()) {
    if (c->edge() == edge) return c;
    if (c->next() == start) break;
    if (++steps > limit) failRing("a coedge ring");
  }
  return nullptr;
}

bool Loop::getParamCurve(const Edge* edge, QeGeNurbCurve2d& out) {
  Coedge* c = coedgeOfEdge(edge);
  auto* pcurve = c ? dynamic_cast<PCurve*>(c->pcurve()) : nullptr;
  return pcurve && pcurve->getNurbCurve2d(out);
}

std::unique_ptr<QeGeNurbCurve2d> Loop::createParamCurve(const Edge* edge) {
  auto out = std::make_unique<QeGeNurbCurve2d>();
  if (!getParamCurve(edge, *out)) return nullptr;
  return out;
}

// The curve runs the way the loop passes the edge, not the way the edge itself runs.
std::unique_ptr<QeGeCurve3d> Loop::createOrientedCurve(const Edge* edge) {
  Coedge* c = coedgeOfEdge(edge);
  return c ? c->createCurve() : nullptr;
}

bool Loop::getOrientedNurbCurve(const Edge* edge, QeGeNurbCurve3d& out) {
  Coedge* c = coedgeOfEdge(edge);
  return c && c->getNurbCurve(out);
}

// --- coedge ---------------------------------------------------------------------------

Coedge::Coedge(Edge* edge, bool reversed) : ENTITYPatTemplate(edge ? edge->file() : nullptr), m_sense(reversed) {
  // A new coedge is a ring of one, so insertAfter needs no special case for the first neighbour.
  m_next.set(this);
  m_previous.set(this);
  m_edge.set(edge);
  if (edge) edge->addCoedge(this);
}

Coedge* Coedge::next() const { return m_next.as<Coedge>(); }
Coedge* Coedge::previous() const { return m_previous.as<Coedge>(); }
Coedge* Coedge::partner() const { return m_partner.as<Coedge>(); }
Edge* Coedge::edge() const { return m_edge.as<Edge>(); }
// The owner may be a loop or a wire. A wire is filtered out here and answered by wire() instead.
Loop* Coedge::loop() const {
  ENTITY* owner = m_owner.pointer();
  return owner && dynamic_cast<Wire*>(owner) ? nullptr : m_owner.as<Loop>();
}
Wire* Coedge::wire() const { return dynamic_cast<Wire*>(m_owner.pointer()); }
void Coedge::setPartner(Coedge* c) { m_partner.set(c); }
void Coedge::setNext(Coedge* c) { m_next.set(c); }
void Coedge::setPrevious(Coedge* c) { m_previous.set(c); }

// The old neighbour is read before any link changes. In a ring of one it is this coedge, which
// then gets other on both sides. The former neighbours of other are not relinked, so it must not
// be part of another ring.
void Coedge::insertAfter(Coedge* other) {
  Coedge* after = next();
  other->setNext(after);
  other->setPrevious(this);
  if (after) after->setPrevious(other);
  setNext(other);
  other->setOwner(m_owner.pointer());
}

// A reversed coedge starts at the edge's end. The edge's own sense plays no part here, as it
// relates the edge to its curve.
Vertex* Coedge::startVertex() const {
  Edge* e = edge();
  if (!e) fail(2, "coedge " + std::to_string(number()) + " has no edge");
  return isReversed() ? e->endVertex() : e->startVertex();
}

std::unique_ptr<QeGeCurve3d> Coedge::createCurve() const {
  Edge* e = edge();
  // Mode 1 applies the edge's sense to a piece of the curve, and the next step adds the coedge's.
  // With both reversed, the piece runs as the curve does.
  std::unique_ptr<QeGeCurve3d> out = e ? e->createCurve(1) : nullptr;
  if (out && isReversed()) reverseGeCurve(*out);
  return out;
}

bool Coedge::getNurbCurve(QeGeNurbCurve3d& out) const {
  Edge* e = edge();
  if (!e || !e->getNurbCurve(out, 1)) return false;
  if (isReversed()) out.reverseParam();
  return true;
}

Vertex* Coedge::endVertex() const {
  Edge* e = edge();
  if (!e) fail(2, "coedge " + std::to_string(number()) + " has no edge");
  return isReversed() ? e->startVertex() : e->endVertex();
}

// --- edge -----------------------------------------------------------------------------

Edge::Edge(Curve* curve, Vertex* start, Vertex* end, bool reversed)
    : ENTITYPatTemplate(curve ? curve->file() : start ? start->file() : end ? end->file() : nullptr),
      m_sense(reversed) {
  m_curve.set(curve);
  m_start.set(start);
  m_end.set(end);
  if (start) start->setEdge(this);
  if (end) end->setEdge(this);
  // Must come after the vertices are set, because the parameters are found from their positions.
  if (curve) computeParameters();
}

void Edge::read(AUXStreamIn& in) {
  FieldIn w(in);
  fields(w);
}

void Edge::write(AUXStreamOut& out) {
  // Parameters are computed lazily, so an edge nobody has asked yet must settle them before its
  // fields go out.
  if (out.version() >= 500 && !m_parametersKnown) computeParameters();
  FieldOut w(out);
  fields(w);
}

Vertex* Edge::startVertex() const { return m_start.as<Vertex>(); }
Vertex* Edge::endVertex() const { return m_end.as<Vertex>(); }
Coedge* Edge::coedge() const { return m_coedge.as<Coedge>(); }
Curve* Edge::curve() const { return dynamic_cast<Curve*>(m_curve.pointer()); }
bool Edge::hasCurveRecord() const { return m_curve.pointer() != nullptr; }
void Edge::setCoedge(Coedge* c) { m_coedge.set(c); }
void Edge::setStartVertex(Vertex* v) { m_start.set(v); }
void Edge::setEndVertex(Vertex* v) { m_end.set(v); }

// Coedges of one edge form a ring through their partners; a lone one has no partner. Adding B to A
// gives A, B, A, and adding C gives A, B, C, A.
void Edge::addCoedge(Coedge* c) {
  Coedge* first = coedge();
  if (!first) {
    m_coedge.set(c);
    return;
  }
  Coedge* last = first;
  const int limit = walkLimit(m_file);
  for (int steps = 0; last->partner() && last->partner() != first; last = last->partner())
    if (++steps > limit) failRing("the coedges around an edge");
  last->setPartner(c);
  c->setPartner(first);
}

// Two missing vertices count as the same vertex here.
bool Edge::isDegenerate() const { return m_start.pointer() == m_end.pointer() && !hasCurveRecord(); }

int Edge::coedgeCount() const {
  Coedge* first = coedge();
  if (!first) return 0;
  int n = 1;
  const int limit = walkLimit(m_file);
  for (Coedge* c = first->partner(); c && c != first; c = c->partner())
    if (++n > limit) failRing("the coedges around an edge");
  return n;
}

// Finds the parameters at both vertices, turns them into the edge's direction, widens an empty
// span and shifts periodic curves into their range. Without a curve record both are 0; a record
// that is not a Curve gives 0 and 1.
void Edge::computeParameters() {
  if (m_parametersKnown) return;
  double start = 0.0, end = 1.0;
  Curve* c = curve();
  if (!hasCurveRecord()) {
    start = end = 0.0;
  } else if (c) {
    CurveDef& def = c->definition();
    const int kind = c->curveKind();
    const bool reversed = isReversed();
    // The geometry library refuses degenerate curves as the records do.
    try {
      // Each end has its own fallback, so a failure at one vertex does not lose the parameter
      // found at the other.
      if (Vertex* v = startVertex()) start = def.paramOf(v->position());
    } catch (const ABException&) {
      start = 0.0;
    } catch (const QeError&) {
      start = 0.0;
    }
    try {
      if (Vertex* v = endVertex()) end = def.paramOf(v->position());
    } catch (const ABException&) {
      end = 1.0;
    } catch (const QeError&) {
      end = 1.0;
    }
    // Parameters must grow along the edge, so for these kinds a reversed edge holds them negated.
    // Starting at curve parameter 5 and ending at 2, it stores -5 and -2, which pieceRange turns
    // back into 2 to 5.
    if (reversed && kind >= 0 && kind <= 2) {
      start = -start;
      end = -end;
    }
    try {
      // Equal parameters would describe an empty edge. A closed curve is taken once round, an open
      // one over its full range.
      if (start == end) {
        if (def.isClosed()) {
          end = start + def.period();
        } else {
          start = def.startParam();
          end = def.endParam();
        }
      }
    } catch (const ABException&) {
      start = end = 0.0;
    } catch (const QeError&) {
      start = end = 0.0;
    }
    try {
      double lo = 0.0, hi = 0.0;
      const Interval& range = def.interval();
      // lo and hi bound the range to shift into. They stay 0 for an unbounded open curve, which is
      // not shifted anyway.
      if (range.lowFinite && range.highFinite) {
        lo = range.low;
        hi = range.high;
      } else if (def.isClosed()) {
        lo = def.startParam();
        hi = def.endParam();
      }
      // The range is mirrored like the parameters: 1 to 4 becomes -4 to -1.
      if (reversed) {
        const double l = lo;
        lo = -hi;
        hi = -l;
      }
      // First end is raised to at least start, then both move together so the span keeps its
      // length. With period 6.28, range 0 to 6.28, start 5 and end 1, end becomes 7.28; that is
      // past the range, so both drop by one period to -1.28 and 1.
      if (def.isClosed()) {
        const double p = def.period();
        end += periodShift(end, start, p);
        const double up = periodShift(std::min(start, end), lo + 1e-6, p);
        start += up;
        end += up;
        const double down = periodShift(-std::max(start, end), -(hi + 1e-6), p);
        start -= down;
        end -= down;
      }
    } catch (const ABException&) {
      start = end = 0.0;
    } catch (const QeError&) {
      start = end = 0.0;
    }
  }
  m_startParam = start;
  m_endParam = end;
  // Set after a failure as well, so the fallback values stay and the work is not repeated.
  m_parametersKnown = true;
}

void reverseGeCurve(QeGeCurve3d& c) {
  switch (int(c.type())) {
  // The casts rely on type codes 17 and 23 standing for exactly these two classes.
  case 17: reverseEllipArc(static_cast<QeGeEllipArc3d&>(c)); break;
  case 23: reverseLineSeg(static_cast<QeGeLineSeg3d&>(c)); break;
  default: c.reverseParam(); break;
  }
}

// The piece of the curve between the vertices, in the curve's parameters;
// false for the whole curve, when both vertices stand at one place.
bool Edge::pieceRange(QeGeInterval& range) {
  Vertex* s = startVertex();
  Vertex* t = endVertex();
  range = QeGeInterval();
  range.setTolerance(1e-12);
  // The range is left as the default interval here. A missing vertex does not count as the same
  // place and goes on to the stored parameters.
  if (s && t && s->position().isEqualTo(t->position(), QeGeContext::gTol)) return false;
  computeParameters();
  range = isReversed() ? QeGeInterval(-m_endParam, -m_startParam) : QeGeInterval(m_startParam, m_endParam);
  range.setTolerance(1e-12);
  return true;
}

// Mode 0 keeps the curve's direction, mode 1 takes the edge's; other modes give null. A whole
// curve, where pieceRange says false, keeps its own direction in both.
std::unique_ptr<QeGeCurve3d> Edge::createCurve(int mode) {
  Curve* c = curve();
  if (!c || mode < 0 || mode > 1) return nullptr;
  QeGeInterval range;
  const bool piece = pieceRange(range);
  std::unique_ptr<QeGeCurve3d> out = c->definition().createGeCurve(range);
  if (out && piece && mode == 1 && isReversed()) reverseGeCurve(*out);
  return out;
}

bool Edge::getNurbCurve(QeGeNurbCurve3d& out, int mode) {
  Curve* c = curve();
  if (!c || mode < 0 || mode > 1) return false;
  QeGeInterval range;
  const bool piece = pieceRange(range);
  if (!c->definition().getNurbCurve(out, range)) return false;
  if (piece && mode == 1 && isReversed()) out.reverseParam();
  return true;
}

// The edge's own colour comes first. Otherwise only the face of its first coedge is asked, not the
// other faces that meet at the edge.
bool Edge::getTrueColor(std::int32_t& value) const {
  if (ACIS::getTrueColor(*this, value)) return true;
  Coedge* c = coedge();
  Loop* l = c ? c->loop() : nullptr;
  Face* f = l ? l->face() : nullptr;
  return f && ACIS::getTrueColor(*f, value);
}

// --- vertex, wire, point ------------------------------------------------------------

Vertex::Vertex(Point* point) : ENTITYPatTemplate(point ? point->file() : nullptr) { m_point.set(point); }

void Vertex::read(AUXStreamIn& in) {
  FieldIn w(in);
  fields(w);
}

void Vertex::write(AUXStreamOut& out) {
  if (out.version() >= 21200) updateEndIndex();
  FieldOut w(out);
  fields(w);
}

// 0 means the vertex starts its edge, 1 that it ends it, 2 neither or no edge. A value that still
// holds is kept, so on an edge with one vertex at both ends a stored 1 survives, and a stored 2
// stays while there is an edge.
void Vertex::updateEndIndex() {
  Edge* e = edge();
  if (m_endIndex == 2 && e) return;
  if (e && m_endIndex == 0 && e->startVertex() == this) return;
  if (e && m_endIndex == 1 && e->endVertex() == this) return;
  m_endIndex = !e ? 2 : e->startVertex() == this ? 0 : e->endVertex() == this ? 1 : 2;
}

Edge* Vertex::edge() const { return m_edge.as<Edge>(); }
Point* Vertex::point() const { return m_point.as<Point>(); }
void Vertex::setEdge(Edge* e) { m_edge.set(e); }

QeGePoint3d Vertex::position() const {
  Point* p = point();
  if (!p) fail(2, "vertex " + std::to_string(number()) + " has no point");
  return p->position();
}

namespace {
bool touches(const Edge* e, const Vertex* v) { return e && (e->startVertex() == v || e->endVertex() == v); }

// Reaching the limit ends the search with false instead of an error, unlike the other ring walks.
bool loopTouches(Loop* l, const Vertex* v, int limit) {
  Coedge* start = l->startCoedge();
  int steps = 0;
  for (Coedge* c = start; c; c = c->next()) {
    if (touches(c->edge(), v)) return true;
    if (c->next() == start || ++steps > limit) break;
  }
  return false;
}

// The record after current (or first) in circular order that the test
// takes; first when the scan comes back to it or to where it began.
template <class T, class Test> T* scanAround(const File* file, T* first, T*& current, Test test) {
  // The order is that of record numbers. With 10 records, first at 2 and current at 7, records 8,
  // 9, 0 and 1 are tested; reaching 2 ends the round and returns first, which tells the caller it
  // is complete. A current record whose number lies outside the file also leads back to first.
  if (!first || !file) return nullptr;
  const int n = file->recordCount();
  const ENTITY* from = current ? current : first;
  const int begin = from->number();
  if (n > 0 && begin >= 0 && begin < n) {
    for (int i = (begin + 1) % n; i != begin; i = (i + 1) % n) {
      ENTITY* r = file->recordAt(i);
      if (r == first) break;
      if (auto* t = dynamic_cast<T*>(r); t && test(t)) return current = t;
    }
  }
  current = first;
  return first;
}
} // namespace

Edge* Vertex::nextEdge(Edge* first, Edge*& current) const {
  return scanAround(m_file, first, current, [&](Edge* e) { return touches(e, this); });
}

Loop* Vertex::nextLoop(Loop* first, Loop*& current) const {
  const int limit = walkLimit(m_file);
  return scanAround(m_file, first, current, [&](Loop* l) { return loopTouches(l, this, limit); });
}

Vertex* makeVertex(File* file, const QeGePoint3d& position) { return new Vertex(new Point(file, position)); }

Wire* Wire::next() const { return m_next.as<Wire>(); }
Coedge* Wire::coedge() const { return m_coedge.as<Coedge>(); }

// --- tolerant records -------------------------------------------------------------------

Tcoedge::Tcoedge(File* file) : Coedge(file) {}
Tcoedge::~Tcoedge() = default;

void Tcoedge::read(AUXStreamIn& in) {
  Coedge::read(in);
  in.readDouble(m_extra1);
  in.readDouble(m_extra2);
  if (in.version() >= 21200) in.readPointer(m_curve3d);
  m_definition.reset();
  if (in.version() >= 21800) {
    in.readInteger(m_hasDefinition);
    // Binary data holds a definition even when the flag is 0, so it must be read to keep the
    // stream in place; text holds one only when the flag is set.
    if (m_hasDefinition || in.isBinary()) m_definition = createCurveDef(m_file, in);
  }
  if (!m_definition) m_definition = std::make_unique<Null_curveDef>(m_file);
}

void Tcoedge::write(AUXStreamOut& out) {
  Coedge::write(out);
  out.writeDouble(m_extra1);
  out.writeDouble(m_extra2);
  if (out.version() >= 21200) out.writePointer(m_curve3d);
  if (out.version() >= 21800) {
    out.writeInteger(m_hasDefinition);
    // A record that was built and not read may have no definition yet, but binary output needs one
    // in any case.
    if (!m_definition) m_definition = std::make_unique<Null_curveDef>(m_file);
    if (m_hasDefinition || !out.isTextMode()) writeCurveDef(*m_definition, out);
  }
}

void Tcoedge::restoreOwnPointers(bool collect) {
  Coedge::restoreOwnPointers(collect);
  // The base class does not know this pointer, so it is resolved here.
  m_curve3d.resolve(m_file, collect);
}

void Tedge::read(AUXStreamIn& in) {
  Edge::read(in);
  in.readDouble(m_extra);
  if (in.version() >= 21500) {
    int ignored = 0;
    // Read only to move past it; the value is dropped, and write puts out a fixed number in its
    // place.
    in.readInteger(ignored);
  }
}

void Tedge::write(AUXStreamOut& out) {
  Edge::write(out);
  out.writeDouble(m_extra);
  if (out.version() >= 21500) out.writeInteger(21301);
}

void Tvertex::read(AUXStreamIn& in) {
  Vertex::read(in);
  in.readDouble(m_extra[0]);
  if (in.version() >= 21500) {
    in.readDouble(m_extra[1]);
    in.readDouble(m_extra[2]);
  } else {
    // Older data holds one value. Copying it gives the other two a meaning when the vertex is
    // saved in a newer version.
    m_extra[1] = m_extra[2] = m_extra[0];
  }
}

void Tvertex::write(AUXStreamOut& out) {
  Vertex::write(out);
  out.writeDouble(m_extra[0]);
  if (out.version() >= 21500) {
    out.writeDouble(m_extra[1]);
    out.writeDouble(m_extra[2]);
  }
}

// Each creator makes an empty record that knows only its file; read fills in the rest. Derived
// records are keyed by their full name, the base name included, and an entry already under a name
// is replaced.
void addTopologyRecords(std::map<std::string, RecordCreator>& m) {
  m["body"] = [](File* f) -> ENTITY* { return new Body(f); };
  m["lump"] = [](File* f) -> ENTITY* { return new Lump(f); };
  m["shell"] = [](File* f) -> ENTITY* { return new Shell(f); };
  m["face"] = [](File* f) -> ENTITY* { return new Face(f); };
  m["loop"] = [](File* f) -> ENTITY* { return new Loop(f); };
  m["coedge"] = [](File* f) -> ENTITY* { return new Coedge(f); };
  m["edge"] = [](File* f) -> ENTITY* { return new Edge(f); };
  m["vertex"] = [](File* f) -> ENTITY* { return new Vertex(f); };
  m["wire"] = [](File* f) -> ENTITY* { return new Wire(f); };
  m["point"] = [](File* f) -> ENTITY* { return new Point(f); };
  m["tcoedge-coedge"] = [](File* f) -> ENTITY* { return new Tcoedge(f); };
  m["tedge-edge"] = [](File* f) -> ENTITY* { return new Tedge(f); };
  m["tvertex-vertex"] = [](File* f) -> ENTITY* { return new Tvertex(f); };
}

} // namespace ACIS
