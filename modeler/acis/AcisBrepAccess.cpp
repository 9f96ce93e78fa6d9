/*
 * Gives read access to the topology and geometry of an ACIS file in layers. Value objects such as
 * QeBrFace hold a file, a record and the file's generation at binding time, and count as null once
 * that generation changes. Traversers step a shared QeBrWalk round a list or ring until it is back
 * at its first element. Beneath both, the records answer interfaces whose nextX(first, current)
 * methods hand out the head for a null first and otherwise advance current. Plane and cone-like
 * faces are cut to the extent of their boundary, which is cached in the face.
 */
#include "modeler/acis/AcisBrepAccess.h"

#include "modeler/acis/AcisSplSur.h"

#include <cmath>
#include <limits>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlanarEntImpl.h"
#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/surfaces/QeGeCone.h"
#include "geometry/surfaces/QeGeCylinder.h"
#include "geometry/surfaces/QeGeEllipCone.h"
#include "geometry/surfaces/QeGeEllipCylinder.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "geometry/QeGeSurface.h"
#include "kernel/QeRxObject.h"
#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisIntCur.h"
#include "modeler/acis/AcisSurfaceAdapters.h"
#include "modeler/acis/AcisTopology.h"

using namespace ACIS;

QeString QeBrErrorContext::messageText() const {
  QeString s;
  s.format(u"BREP error %d", m_status);
  return s;
}

// The status travels in a context object, from which status() takes it back.
QeBrException::QeBrException(int status) {
  setContext(QeRxObjectImpl<QeBrErrorContext>::createObject(status).get());
}

int QeBrException::status() const {
  auto* c = dynamic_cast<QeBrErrorContext*>(context());
  // A context of another type, or none, gives 0.
  return c ? c->status() : 0;
}

namespace {
// Cylinders belong here too: for these four types the first parameter runs along the axis, and
// getParamBounds leaves the second one unbounded.
bool isConical(int type) { return type == kGeCone || type == kGeEllipCone || type == kGeCylinder || type == kGeEllipCylinder; }
[[noreturn]] void raise(int status) { throw QeBrException(status); }

QeGeInterval unbounded() {
  QeGeInterval i;
  i.setTolerance(1e-12);
  return i;
}

// Returns the first attribute that is a T or derived from it, or null. The step limit turns a
// chain that loops back on itself into a failRing error instead of an endless loop.
template <class T> T* firstAttributeOf(const ENTITY& e) {
  const int limit = walkLimit(e.file());
  int steps = 0;
  for (Attrib* a = e.firstAttribute(); a; a = a->next()) {
    if (++steps > limit) failRing("an attribute chain");
    if (auto* t = dynamic_cast<T*>(a)) return t;
  }
  return nullptr;
}

// Points of the face's boundary its parameter range must hold: the ends of
// straight edges, points along elliptical ones, the start of any other.
// What bounds an edge: the corners of an arc's box, the control points of
// a NURBS curve (its hull holds the curve, which may leave its one vertex
// far behind), both ends of a line; the start of anything else.
void boundaryPointsOf(Edge& e, std::vector<QeGePoint3d>& out) {
  Curve* curve = e.curve();
  // Kind 0 is a straight, 1 an ellipse, 2 a spline. A missing curve, or a spline without a NURBS
  // form, becomes -1, so that no curve is built for it and its start vertex alone is used.
  const int kind = !curve ? -1 : curve->curveKind() == 2 && !curve->definition().nurbCurve() ? -1 : curve->curveKind();
  if (kind == 1 || kind == 2) {
    std::unique_ptr<QeGeCurve3d> g = e.createCurve(0);
    if (g && kind == 1) {
      QeGePoint3d lo, hi;
      g->orthoBoundBlock().getMinMaxPoints(lo, hi);
      // The three low bits of i pick high or low for x, y and z. For i = 5, binary 101, the corner
      // is hi.x, lo.y, hi.z.
      for (int i = 0; i < 8; ++i)
        out.emplace_back((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
      return;
    }
    if (g && g->type() == QeGe::kNurbCurve3d) {
      const auto& nurbs = static_cast<const QeGeNurbCurve3d&>(*g);
      for (int i = 0; i < nurbs.numControlPoints(); ++i) out.push_back(nurbs.controlPointAt(i));
      return;
    }
  }
  // Also reached by kinds 1 and 2 when no usable curve could be created, so such an edge still
  // adds its start vertex.
  if (Vertex* v = e.startVertex()) out.push_back(v->position());
  if (kind == 0)
    if (Vertex* v = e.endVertex()) out.push_back(v->position());
}

// Walks the loops of the face and the coedge ring of each. Loops are counted against the limit
// once for the face, coedges afresh for each loop. A face without loops gives an empty list, which
// callers must expect.
std::vector<QeGePoint3d> boundaryPoints(Face& f) {
  std::vector<QeGePoint3d> out;
  const int limit = walkLimit(f.file());
  int loops = 0;
  for (Loop* l = f.loop(); l; l = l->next()) {
    if (++loops > limit) failRing("the loop chain");
    Coedge* start = l->startCoedge();
    int steps = 0;
    for (Coedge* c = start; c; c = c->next()) {
      if (++steps > limit) failRing("a coedge ring");
      if (Edge* e = c->edge()) boundaryPointsOf(*e, out);
      // A closed ring ends here, on returning to its start; an open chain ends when next() is
      // null.
      if (c->next() == start) break;
    }
  }
  return out;
}
} // namespace

// --- values -------------------------------------------------------------------------------

bool QeBrEntity::isNull() const { return !m_stamp || *m_stamp != m_generation || m_generation == 0; }

bool QeBrEntity::isEqualTo(const QeBrEntity& other) const {
  // Two null values are equal, while a null and a bound one are not. Bound values compare by file
  // and record; the owner path plays no part.
  if (isNull() || other.isNull()) return isNull() && other.isNull();
  return m_file == other.m_file && m_record == other.m_record;
}

// Raises eQeBrUnbound for a null value. The result can still be a null pointer, because a whole
// body is bound to its file without a record.
ENTITY* QeBrEntity::record() const {
  if (isNull()) raise(eQeBrUnbound);
  return m_record;
}

File* QeBrEntity::file() const {
  if (isNull()) raise(eQeBrUnbound);
  return m_file;
}

// A null file leaves the value null, with no stamp and generation 0, yet the path is stored all
// the same.
void QeBrEntity::bind(File* file, ENTITY* record, std::shared_ptr<const std::vector<std::uint64_t>> path) {
  m_file = file;
  m_record = record;
  m_stamp = file ? file->stamp() : nullptr;
  m_generation = file ? file->generation() : 0;
  m_ownerPath = std::move(path);
}

template <class T> T* QeBrEntity::as() const {
  auto* t = dynamic_cast<T*>(record());
  // A bound value without a record, or with one of another kind, ends in the same status as an
  // unbound value, since dynamic_cast gives null for both.
  if (!t) raise(eQeBrUnbound);
  return t;
}

// Type 0 stands for the whole body and binds the file without a record. Otherwise the type must
// lie between kSubentFace and kSubentVertex, and the index must name an entity. A null body raises
// in file() before anything changes.
int QeBrEntity::setSubentPath(const QeBrBrep& body, const QeBrSubentPath& path) {
  File* file = body.file();
  auto ids = std::make_shared<const std::vector<std::uint64_t>>(path.ids);
  if (path.type == 0) {
    bind(file, nullptr, ids);
    return 0;
  }
  if (path.type < kSubentFace || path.type > kSubentVertex) {
    // The earlier binding stays in place here and just the path is replaced. An index that finds
    // nothing, further down, unbinds the value instead.
    m_ownerPath = ids;
    return eQeWrongSubentityType;
  }
  ENTITY* e = file->entityAt(path.type, path.index);
  bind(e ? file : nullptr, e, ids);
  return e ? 0 : eQeWrongSubentityType;
}

// Needs a path with at least one id, and a face, edge or vertex record with a positive number. On
// failure, out is left untouched.
int QeBrEntity::getSubentPath(QeBrSubentPath& out) const {
  if (isNull() || !m_ownerPath || m_ownerPath->empty()) return eQeUnrecoverableErrors;
  m_file->faceList();
  int kind = 0, number = 0;
  if (auto* f = dynamic_cast<Face*>(m_record)) kind = 1, number = f->subentityNumber();
  else if (auto* e = dynamic_cast<Edge*>(m_record)) kind = 2, number = e->subentityNumber();
  else if (auto* v = dynamic_cast<Vertex*>(m_record)) kind = 3, number = v->subentityNumber();
  // Records of other kinds, such as loops and shells, leave kind at 0 and are refused, as are
  // records without a number.
  if (kind == 0 || number <= 0) return eQeWrongObjectType;
  out.ids = *m_ownerPath;
  out.type = kind;
  out.index = number;
  return 0;
}

QeBrBrep::QeBrBrep(File& file) { set(file); }
// The body is bound without a path, and traversers pass their owner's path on, so getSubentPath
// fails for entities reached from a body set this way.
void QeBrBrep::set(File& file) { bind(&file, nullptr, nullptr); }

// Looks at the first body of the file only, which a null first argument asks for. The answer is
// false when there is no body or it has no transformation.
bool QeBrBrep::getTransformation(QeGeMatrix3d& out) const {
  QeIBrFile* f = file();
  QeIBrBrep* current = nullptr;
  QeIBrBrep* body = f->nextBody(nullptr, current);
  return body && body->getTransformation(out);
}

int QeBrBrep::bodyKind() const { return file()->bodyKind(); }

// The values read the records through the interfaces they answer.
bool QeBrFace::agreesWithSurface() const { return static_cast<const QeIBrFace*>(as<Face>())->agreesWithSurface(); }

namespace {

// The axial range a cone or cylinder face spans, 1% wider at each open end;
// an end within that margin of a cone's apex ends at the apex.
bool conicalBounds(Face& f, const SurfaceDef& def, QeGeInterval& u) {
  // The bare surface is needed here for paramOf and, on cones, for the casts that fetch the apex.
  std::unique_ptr<QeGeSurface> g = unwrapGeSurface(def.createGeSurface());
  if (!g) return false;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const QeGePoint3d& p : boundaryPoints(f)) {
    const double a = g->paramOf(p).x;
    lo = std::min(lo, a), hi = std::max(hi, a);
  }
  // Without boundary points lo is still plus infinity and hi minus infinity, so the test fails and
  // the caller learns that the range is unknown.
  if (!(lo <= hi)) return false;
  // For axial values from 2 to 12 the margin d is 0.1, giving 1.9 to 12.1. On a cone with its apex
  // at 12.05, the high end lies within 0.1 of it and the range becomes 1.9 to 12.05.
  const double d = (hi - lo) / 100;
  double low = lo - d, high = hi + d;
  const int type = def.geType();
  if (type == kGeCone || type == kGeEllipCone) {
    const QeGePoint3d apex = type == kGeCone ? static_cast<QeGeCone&>(*g).apex() : static_cast<QeGeEllipCone&>(*g).apex();
    const double a = g->paramOf(apex).x;
    // The margin could otherwise carry the range past the apex and onto the cone's other side.
    if (std::fabs(hi - a) <= d) high = a;
    if (std::fabs(lo - a) <= d) low = a;
  }
  // The result is assigned only on success, so a failed call leaves the caller's interval alone.
  u = QeGeInterval(low, high);
  u.setTolerance(1e-12);
  return true;
}
} // namespace

// A face without a surface record fails with code 6, while a record that yields no surface gives
// null. Types other than planes, cylinders and cones are returned as their definition makes them.
std::unique_ptr<QeGeSurface> ACIS::Face::getSurface() {
  Face* f = this;
  if (!f->hasSurfaceRecord()) fail(6, "face " + std::to_string(f->number()) + " has no surface");
  Surface* s = f->surface();
  if (!s) return nullptr;
  std::unique_ptr<QeGeSurface> made = s->definition().createGeSurface();
  const int type = s->definition().geType();
  QeGeInterval u, v;
  // The order of the tests matters: the bounds are computed just for types that can be cut, since
  // getParamBounds answers false for the others.
  if ((type != kGePlane && !isConical(type)) || !getParamBounds(u, v)) return made;
  // A plane ends at the face's envelope, a cone or cylinder at its axial
  // range; a face whose bounds are unknown keeps the whole surface.
  std::unique_ptr<QeGeSurface> g = unwrapGeSurface(std::move(made));
  if (!g) return g;
  switch (g->type()) {
  case QeGe::kPlane: static_cast<QeGePlanarEntImpl*>(g->impl())->setEnvelope(u, v); break;
  case QeGe::kCylinder: {
    auto& c = static_cast<QeGeCylinder&>(*g);
    // The range is in the surface's own parameter, while setHeight takes heights, so both ends are
    // converted through heightAt first.
    c.setHeight(QeGeInterval(c.heightAt(u.lowerBound()), c.heightAt(u.upperBound())));
    break;
  }
  case QeGe::kCone: {
    auto& c = static_cast<QeGeCone&>(*g);
    c.setHeight(QeGeInterval(c.heightAt(u.lowerBound()), c.heightAt(u.upperBound())));
    break;
  }
  case QeGe::kEllipCylinder: {
    auto& c = static_cast<QeGeEllipCylinder&>(*g);
    c.setHeight(QeGeInterval(c.heightAt(u.lowerBound()), c.heightAt(u.upperBound())));
    break;
  }
  case QeGe::kEllipCone: static_cast<QeGeEllipCone&>(*g).setHeight(u); break;
  default: break;
  }
  // The surface was unwrapped to set its limits, so it is wrapped again before it goes out, unless
  // it already is an external bounded surface.
  return g->type() == QeGe::kExternalBoundedSurface ? std::move(g) : wrapGeSurface(*g);
}

// The bounds are computed once and kept in the face. While the cached intervals are bounded they
// are returned as they are, so a later change to the face's boundary does not show until they are
// reset. Types other than planes and the cone-like ones give false.
bool ACIS::Face::getParamBounds(QeGeInterval& u, QeGeInterval& v) {
  Face* f = this;
  Surface* s = f->surface();
  if (s && isConical(s->definition().geType())) {
    // The cache is passed as the output itself; conicalBounds leaves it alone on failure, so the
    // next call tries again.
    if (!f->cachedU().isBounded() && !conicalBounds(*f, s->definition(), f->cachedU())) return false;
    u = f->cachedU();
    v = unbounded();
    return true;
  }
  if (!s || s->definition().geType() != kGePlane) return false;
  if (!f->cachedU().isBounded() || !f->cachedV().isBounded()) {
    std::unique_ptr<QeGeSurface> plane = unwrapGeSurface(s->definition().createGeSurface());
    if (!plane) return false;
    double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double hi[2] = {-lo[0], -lo[1]};
    for (const QeGePoint3d& p : boundaryPoints(*f)) {
      const QeGePoint2d uv = plane->paramOf(p);
      lo[0] = std::min(lo[0], uv.x), hi[0] = std::max(hi[0], uv.x);
      lo[1] = std::min(lo[1], uv.y), hi[1] = std::max(hi[1], uv.y);
    }
    // A boundary without points leaves the infinities in place and is reported as unknown.
    if (!(lo[0] <= hi[0]) || !(lo[1] <= hi[1])) return false;
    // The range is widened by 1% at both ends: u from 0 to 10 becomes -0.1 to 10.1.
    const double du = (hi[0] - lo[0]) / 100, dv = (hi[1] - lo[1]) / 100;
    f->cachedU() = QeGeInterval(lo[0] - du, hi[0] + du);
    f->cachedV() = QeGeInterval(lo[1] - dv, hi[1] + dv);
    f->cachedU().setTolerance(1e-12);
    f->cachedV().setTolerance(1e-12);
  }
  u = f->cachedU();
  v = f->cachedV();
  return true;
}

bool ACIS::Face::getNurbSurface(QeGeNurbSurface& out) {
  Face* f = this;
  Surface* s = f->surface();
  if (!s) return false;
  QeGeInterval u = unbounded(), v = unbounded();
  const int type = s->definition().geType();
  // Planes and cone-like surfaces are without limits by themselves, so they need the face's bounds
  // to be converted. Other types are handed unbounded intervals.
  if ((type == kGePlane || isConical(type)) && !getParamBounds(u, v)) return false;
  // Both ranges of a cone are its axial one.
  if (isConical(type)) v = u;
  return s->definition().getNurbSurface(out, u, v);
}

// The face's surface, bounds and NURBS form come from the record.
std::unique_ptr<QeGeSurface> QeBrFace::getSurface() const { return static_cast<QeIBrFace*>(as<Face>())->getSurface(); }

bool QeBrFace::getParamBounds(QeGeInterval& u, QeGeInterval& v) const { return as<Face>()->getParamBounds(u, v); }

int QeBrFace::getNurbSurface(QeGeNurbSurface& out) const {
  return static_cast<QeIBrFace*>(as<Face>())->getNurbSurface(out) ? 0 : eQeUnrecoverableErrors;
}

int QeBrFace::getSurfaceType(int& type) const {
  // A null face gives a status here, whereas most other queries on it raise. A record that is not
  // a face still raises in as().
  if (isNull()) return eQeBrUnbound;
  return static_cast<const QeIBrFace*>(as<Face>())->getSurfaceType(type) ? 0 : eQeUnrecoverableErrors;
}

// A true colour wins over a palette index. An index above 256 is ignored, and false means that
// neither was usable; out is then unchanged.
bool QeBrFace::getColor(QeEntityColor& out) const {
  const QeIBrFace* f = as<Face>();
  std::int32_t value = 0;
  if (f->getTrueColor(value)) {
    out.setRawColor(std::uint32_t(value));
    return true;
  }
  std::uint16_t index = 0;
  if (f->getColorIndex(index) && index <= 256) {
    out.setPaletteIndex(index);
    return true;
  }
  return false;
}

bool QeBrFace::getMaterial(std::uint64_t& id) const { return static_cast<const QeIBrFace*>(as<Face>())->getMaterial(id); }

bool QeBrFace::getMaterialMapper(double matrix[16], std::int32_t flags[3]) const {
  std::uint8_t bytes[3] = {0, 0, 0};
  if (!static_cast<const QeIBrFace*>(as<Face>())->getMaterialMapper(matrix, bytes)) return false;
  for (int i = 0; i < 3; ++i) flags[i] = std::int32_t(bytes[i]);
  return true;
}

// The answer is true whenever the call returns, because a value without a vertex record raises in
// as().
bool QeBrVertex::getPoint(QeGePoint3d& out) const {
  static_cast<const QeIBrVertex*>(as<Vertex>())->getPoint(out);
  return true;
}

int QeBrEdge::getCurveType() const { return static_cast<const QeIBrEdge*>(as<Edge>())->getCurveType(); }

std::unique_ptr<QeGeCurve3d> QeBrEdge::createCurve() const { return static_cast<QeIBrEdge*>(as<Edge>())->createCurve(); }

bool QeBrEdge::isForward() const { return static_cast<const QeIBrEdge*>(as<Edge>())->isForward(); }

// The vertex takes over the edge's owner path, so that its own subentity path can be built later.
// Without a start vertex, out keeps its old binding.
bool QeBrEdge::getStartVertex(QeBrVertex& out) const {
  auto* v = static_cast<Vertex*>(static_cast<const QeIBrEdge*>(as<Edge>())->getStartVertex());
  if (!v) return false;
  out.bind(m_file, v, m_ownerPath);
  return true;
}

bool QeBrEdge::getEndVertex(QeBrVertex& out) const {
  auto* v = static_cast<Vertex*>(static_cast<const QeIBrEdge*>(as<Edge>())->getEndVertex());
  if (!v) return false;
  out.bind(m_file, v, m_ownerPath);
  return true;
}

// What hasColor reports decides which kinds are asked. With an index alone the true colour is
// skipped, and with a true colour alone the index is skipped. With both or neither, the true
// colour is tried first and the index after it.
bool QeBrEdge::getColor(QeEntityColor& out) const {
  const QeIBrEdge* e = as<Edge>();
  const bool ownIndex = e->hasColor(kColorIndex);
  const bool ownTrue = e->hasColor(kColorTrue);
  std::int32_t value = 0;
  if ((ownTrue || !ownIndex) && e->getTrueColor(value)) {
    out.setRawColor(std::uint32_t(value));
    return true;
  }
  std::uint16_t index = 0;
  if ((ownIndex || !ownTrue) && e->getColorIndex(index) && index <= 256) {
    out.setPaletteIndex(index);
    return true;
  }
  return false;
}

// A loop without a face yields an unbound value instead of an error.
QeBrFace QeBrLoop::getFace() const {
  QeBrFace f;
  if (auto* face = static_cast<Face*>(static_cast<const QeIBrLoop*>(as<Loop>())->getFace()))
    f.bind(m_file, face, m_ownerPath);
  return f;
}

// --- traversal ------------------------------------------------------------------------------

namespace {
// The names give owner and element. In kLoopEdge and kEdgeLoop the elements stored are coedges,
// from which the edge or loop is taken on request.
enum WalkKind { kBrepComplex, kComplexShell, kShellFace, kBrepFace, kBrepEdge, kFaceLoop, kLoopEdge, kLoopVertex, kEdgeLoop };
} // namespace

// The state of one traversal. A null current means the walk stands at first and has not moved;
// current equal to first means it has come full circle. Both give the same element through at(),
// but only the second counts as done.
struct QeBrWalk {
  int kind;
  File* file = nullptr;
  std::shared_ptr<const std::uint64_t> stamp;
  std::uint64_t generation = 0;
  ENTITY* owner = nullptr;
  ENTITY* first = nullptr;
  ENTITY* current = nullptr;
  // The loop-vertex walk's coedge, whose start vertex is the current one.
  Coedge* cursor = nullptr;
  // Steps since the walk last stood at its first element.
  int steps = 0;

  bool started() const { return first != nullptr; }
  // A walk that has not started cannot be stale, so an unused traverser reports done instead of
  // raising.
  bool stale() const { return started() && (!stamp || *stamp != generation); }
  ENTITY* at() const { return current ? current : first; }

  void init(File* f, ENTITY* o, ENTITY* firstElement, Coedge* firstCursor) {
    file = f;
    stamp = f->stamp();
    generation = f->generation();
    owner = o;
    first = firstElement;
    current = nullptr;
    cursor = firstCursor;
    steps = 0;
  }

  // One step through the owner's interface: the record it makes current.
  template <class R, class I, class O> ENTITY* brStepVia(O* stepper, I* (O::*nextOf)(I*, I*&)) {
    // The casts go by way of R because a record's ENTITY pointer and its interface pointer need
    // not be the same address.
    I* at = current ? static_cast<I*>(static_cast<R*>(current)) : nullptr;
    (stepper->*nextOf)(static_cast<R*>(first), at);
    return at ? static_cast<R*>(at) : nullptr;
  }

  void step() {
    if (!started()) return;
    // Counts the steps of one round, so a ring that does not lead back to its first element ends
    // in failRing.
    if (++steps > walkLimit(file)) failRing("a walk of the model");
    ENTITY* to = nullptr;
    switch (kind) {
    case kBrepComplex: to = file->nextLump(first, current); break;
    case kBrepFace: to = file->nextFace(first, current); break;
    case kBrepEdge: to = file->nextEdge(first, current); break;
    case kComplexShell: to = brStepVia<Shell>(static_cast<Lump*>(owner), &Lump::nextShell); break;
    case kShellFace: to = brStepVia<Face>(static_cast<Shell*>(owner), &Shell::nextFace); break;
    case kFaceLoop: to = brStepVia<Loop>(static_cast<Face*>(owner), &Face::nextLoop); break;
    case kLoopEdge: to = brStepVia<Coedge>(static_cast<Loop*>(owner), &Loop::nextCoedge); break;
    // The vertex alone does not fix the position, since a loop may pass the same vertex more than
    // once. The step is therefore taken on the coedge cursor and the vertex read from it.
    case kLoopVertex: {
      Coedge* start = static_cast<Loop*>(owner)->startCoedge();
      Coedge* c = cursor ? cursor : start;
      Coedge* n = c ? c->next() : nullptr;
      if (!n) n = start;
      // The end of an open chain and the return to the starting coedge both close the round.
      if (!n || n == start) {
        cursor = start;
        to = first;
      } else {
        cursor = n;
        to = n->startVertex();
      }
      break;
    }
    case kEdgeLoop: to = brStepVia<Coedge>(static_cast<Coedge*>(first), &Coedge::nextPartner); break;
    }
    // A stepper that finds nothing also brings the walk back to first, which ends it. The step
    // count starts afresh there.
    current = to ? to : first;
    if (current == first) steps = 0;
  }
};

QeBrTraverser::QeBrTraverser(int kind) : m_walk(std::make_shared<QeBrWalk>()) { m_walk->kind = kind; }
// A copy shares the walk with its source, so stepping or restarting one moves the other as well.
QeBrTraverser::QeBrTraverser(const QeBrTraverser& other) : m_walk(other.m_walk) {}
QeBrTraverser::~QeBrTraverser() = default;

void QeBrTraverser::check() const {
  // Raised once the file's generation differs from the one noted at the start. Setting the owner
  // again is the way to go on, as restart() makes this check too.
  if (m_walk->stale()) raise(eQeBrUnbound);
}

bool QeBrTraverser::done() const {
  check();
  if (!m_walk->started()) return true;
  // Right after the start current is null, so even a walk with one element is not done until
  // next() has been called once.
  return m_walk->current == m_walk->first;
}

// Calling this on a finished walk begins another round, and done() turns false again if there is a
// second element.
int QeBrTraverser::next() {
  check();
  m_walk->step();
  return 0;
}

int QeBrTraverser::restart() {
  check();
  // Going back to null, and not to first, keeps the walk from counting as done at once. The vertex
  // walk must also move its cursor back, or it would continue from the old coedge.
  m_walk->current = nullptr;
  m_walk->steps = 0;
  if (m_walk->kind == kLoopVertex && m_walk->started())
    m_walk->cursor = static_cast<Loop*>(m_walk->owner)->startCoedge();
  return 0;
}

// Compares owner, file and element, so a walk that has just started equals one that has come full
// circle.
bool QeBrTraverser::isEqualTo(const QeBrTraverser& other) const {
  check();
  other.check();
  return m_walk->owner == other.m_walk->owner && m_walk->file == other.m_walk->file &&
         m_walk->at() == other.m_walk->at();
}

ENTITY* QeBrTraverser::currentRecord() const {
  check();
  return m_walk->at();
}

// Gives an unbound value when the walk has not started. The element receives the owner's path kept
// by the traverser.
template <class V> V QeBrTraverser::current() const {
  V v;
  if (ENTITY* e = currentRecord()) v.bind(m_walk->file, e, m_ownerPath);
  return v;
}

// Starting again rebinds: a walk of a model that changed may start anew.
int QeBrTraverser::start(const QeBrEntity& owner, File* file, ENTITY* ownerRecord, int failure) {
  ENTITY* first = nullptr;
  Coedge* cursor = nullptr;
  switch (m_walk->kind) {
  case kBrepComplex: {
    // A null first argument asks the file for its first lump.
    ENTITY* current = nullptr;
    first = file->nextLump(nullptr, current);
    break;
  }
  case kBrepFace: first = file->faceList().empty() ? nullptr : file->faceList().front(); break;
  case kBrepEdge: first = file->edgeList().empty() ? nullptr : file->edgeList().front(); break;
  case kComplexShell: first = static_cast<Lump*>(ownerRecord)->shell(); break;
  case kShellFace: first = static_cast<Shell*>(ownerRecord)->face(); break;
  case kFaceLoop: first = static_cast<Face*>(ownerRecord)->loop(); break;
  case kLoopEdge: first = static_cast<Loop*>(ownerRecord)->startCoedge(); break;
  case kLoopVertex:
    // The vertex walk needs both a coedge and its start vertex; without either there is no first
    // element.
    cursor = static_cast<Loop*>(ownerRecord)->startCoedge();
    first = cursor ? cursor->startVertex() : nullptr;
    break;
  // The edge-loop walk has no case here because its setters call init themselves.
  default: return failure;
  }
  // Nothing has been changed up to this point, so a failed start leaves an earlier walk as it was.
  if (!first) return failure;
  m_walk->init(file, ownerRecord, first, cursor);
  m_ownerPath = owner.m_ownerPath;
  return 0;
}

QeBrBrepComplexTraverser::QeBrBrepComplexTraverser() : QeBrTraverser(kBrepComplex) {}
int QeBrBrepComplexTraverser::setBrep(const QeBrBrep& body) {
  if (!body.everBound()) return eQeUnrecoverableErrors;
  // The lumps, faces and edges of a body come from the file, so there is no owner record to pass.
  return start(body, body.file(), nullptr);
}
QeBrComplex QeBrBrepComplexTraverser::getComplex() const { return current<QeBrComplex>(); }

QeBrBrepFaceTraverser::QeBrBrepFaceTraverser() : QeBrTraverser(kBrepFace) {}
int QeBrBrepFaceTraverser::setBrep(const QeBrBrep& body) {
  if (!body.everBound()) return eQeUnrecoverableErrors;
  return start(body, body.file(), nullptr);
}
QeBrFace QeBrBrepFaceTraverser::getFace() const { return current<QeBrFace>(); }

QeBrBrepEdgeTraverser::QeBrBrepEdgeTraverser() : QeBrTraverser(kBrepEdge) {}
int QeBrBrepEdgeTraverser::setBrep(const QeBrBrep& body) {
  if (!body.everBound()) return eQeUnrecoverableErrors;
  return start(body, body.file(), nullptr);
}
QeBrEdge QeBrBrepEdgeTraverser::getEdge() const { return current<QeBrEdge>(); }

namespace {
// The owner's record when it is of the kind the walk needs.
template <class T> T* ownerOf(const QeBrEntity& owner) {
  // A value that was never bound gives null, and so a status from the setter. One whose model has
  // changed raises in record(). A record of the wrong kind gives null as well.
  if (!owner.everBound()) return nullptr;
  return dynamic_cast<T*>(owner.record());
}
} // namespace

QeBrComplexShellTraverser::QeBrComplexShellTraverser() : QeBrTraverser(kComplexShell) {}
int QeBrComplexShellTraverser::setComplex(const QeBrComplex& lump) {
  auto* l = ownerOf<Lump>(lump);
  return l ? start(lump, lump.file(), l) : eQeUnrecoverableErrors;
}
QeBrShell QeBrComplexShellTraverser::getShell() const { return current<QeBrShell>(); }

QeBrShellFaceTraverser::QeBrShellFaceTraverser() : QeBrTraverser(kShellFace) {}
int QeBrShellFaceTraverser::setShell(const QeBrShell& shell) {
  auto* s = ownerOf<Shell>(shell);
  return s ? start(shell, shell.file(), s) : eQeUnrecoverableErrors;
}
QeBrFace QeBrShellFaceTraverser::getFace() const { return current<QeBrFace>(); }

QeBrFaceLoopTraverser::QeBrFaceLoopTraverser() : QeBrTraverser(kFaceLoop) {}
int QeBrFaceLoopTraverser::setFace(const QeBrFace& face) {
  auto* f = ownerOf<Face>(face);
  return f ? start(face, face.file(), f) : eQeUnrecoverableErrors;
}
QeBrLoop QeBrFaceLoopTraverser::getLoop() const { return current<QeBrLoop>(); }

QeBrLoopVertexTraverser::QeBrLoopVertexTraverser() : QeBrTraverser(kLoopVertex) {}
int QeBrLoopVertexTraverser::setLoop(const QeBrLoop& loop) {
  auto* l = ownerOf<Loop>(loop);
  return l ? start(loop, loop.file(), l) : eQeUnrecoverableErrors;
}
QeBrVertex QeBrLoopVertexTraverser::getVertex() const { return current<QeBrVertex>(); }

QeBrLoopEdgeTraverser::QeBrLoopEdgeTraverser() : QeBrTraverser(kLoopEdge) {}

// Checks the first coedge before starting: it must have an edge, and a curve type of 54 is
// accepted only if a curve can still be created. Later coedges are not checked. A loop without
// coedges gives eQeBrNoGeometry too.
int QeBrLoopEdgeTraverser::setLoop(const QeBrLoop& loop) {
  auto* l = ownerOf<Loop>(loop);
  if (!l) return eQeUnrecoverableErrors;
  if (Coedge* c = l->startCoedge()) {
    Edge* e = c->edge();
    if (!e) return eQeBrNoGeometry;
    QeBrEdge edge;
    // A temporary binding, used just to ask the questions below, so it needs no path.
    edge.bind(loop.file(), e, nullptr);
    if (edge.getCurveType() == 54 && !edge.createCurve()) return eQeBrNoGeometry;
  }
  return start(loop, loop.file(), l, eQeBrNoGeometry);
}

// Starts at the coedge where the other traverser stands, not at the loop's own start. The round
// still covers a closed ring, because stepping ends on the return to that coedge.
int QeBrLoopEdgeTraverser::setLoopAndEdge(const QeBrEdgeLoopTraverser& around) {
  auto* c = dynamic_cast<Coedge*>(around.currentRecord());
  Loop* l = c ? c->loop() : nullptr;
  if (!l) return eQeBrNoFirstElement;
  m_walk->init(around.m_walk->file, l, c, nullptr);
  m_ownerPath = around.m_ownerPath;
  return 0;
}

// The walk stands on a coedge, so the edge is looked up here; a coedge without one gives an
// unbound value.
QeBrEdge QeBrLoopEdgeTraverser::getEdge() const {
  QeBrEdge e;
  if (auto* c = static_cast<Coedge*>(currentRecord()))
    if (Edge* edge = c->edge()) e.bind(m_walk->file, edge, m_ownerPath);
  return e;
}

QeBrLoop QeBrLoopEdgeTraverser::getLoop() const {
  QeBrLoop l;
  // Tests for staleness itself and returns an unbound loop, where getEdge would raise.
  if (m_walk->owner && !m_walk->stale()) l.bind(m_walk->file, m_walk->owner, m_ownerPath);
  return l;
}

std::unique_ptr<QeGeCurve3d> QeBrLoopEdgeTraverser::createOrientedCurve() const {
  auto* c = static_cast<Coedge*>(currentRecord());
  if (!c) raise(eQeBrUnbound);
  return c->createCurve();
}

int QeBrLoopEdgeTraverser::getParamCurve(QeGeNurbCurve2d& out) const {
  auto* c = static_cast<Coedge*>(currentRecord());
  if (!c) raise(eQeBrUnbound);
  // The loop finds the curve by its edge, while paramCurveAlongEdge reads the current coedge's own
  // record.
  auto* loop = static_cast<Loop*>(m_walk->owner);
  return loop && loop->getParamCurve(c->edge(), out) ? 0 : eQeDegenerateGeometry;
}

bool QeBrLoopEdgeTraverser::isCoedgeForward() const {
  auto* c = static_cast<Coedge*>(currentRecord());
  if (!c) raise(eQeBrUnbound);
  return !c->isReversed();
}

namespace {

// The curve over 0..1 instead of its own interval (an affine change of its
// knots); false when it is rational with weights that change its points.
bool overUnitInterval(QeGeNurbCurve2d& curve) {
  QeGeInterval range;
  curve.getInterval(range);
  const double p0 = range.lowerBound(), p1 = range.upperBound();
  // An unbounded range, or one no longer than 1e-12, is refused before the division by its length
  // below.
  if (!range.isBounded() || !(p1 - p0 > 1e-12)) return false;
  QeGeKnotVector knots = curve.knots();
  // For a range from 2 to 6, a knot at 3 becomes 0.25.
  for (int i = 0; i < knots.length(); ++i) knots[i] = (knots[i] - p0) / (p1 - p0);
  QeGePoint2dArray points;
  for (int i = 0; i < curve.numControlPoints(); ++i) points.append(curve.controlPointAt(i));
  QeGeNurbCurve2d plain;
  // Built without weights, which is exact only if the original's weights do not shape the curve;
  // the samples below decide that.
  plain.set(curve.degree(), knots, points, QeGeDoubleArray(), false);
  if (curve.isRational())
    for (int k = 0; k <= 16; ++k) {
      // Compares 17 evenly spaced points with the original at the matching parameters. One
      // difference beyond 1e-12 gives false, with the caller's curve still unchanged.
      const double f = k / 16.0;
      if (!plain.evalPoint(f).isEqualTo(curve.evalPoint(p0 + f * (p1 - p0)), QeGeTolerance(1e-12, 1e-12)))
        return false;
    }
  curve = plain;
  return true;
}

}  // namespace

// Gives false when the coedge has no parameter curve record, no edge, or a record without a NURBS
// form. On success, out runs in the direction of the edge's curve object.
bool QeBrLoopEdgeTraverser::paramCurveAlongEdge(QeGeNurbCurve2d& out) const {
  auto* c = static_cast<Coedge*>(currentRecord());
  if (!c) raise(eQeBrUnbound);
  auto* p = dynamic_cast<PCurve*>(c->pcurve());
  Edge* e = c->edge();
  if (!p || !e || !p->getNurbCurve2d(out)) return false;
  // The file's curve runs with the coedge; the edge's curve object runs
  // with the edge's curve record.
  if (c->isReversed() != e->isReversed()) out.reverseParam();
  Curve* curve = e->curve();
  Vertex* s = e->startVertex();
  Vertex* t = e->endVertex();
  // Only a straight edge goes on to be rescaled, and not when its two vertices coincide within the
  // general tolerance. With a vertex missing, that comparison is skipped and the curve is
  // rescaled.
  if (!curve || curve->curveKind() != 0 || (s && t && s->position().isEqualTo(t->position(), QeGeContext::gTol)))
    return true;
  // A straight edge's segment runs from 0 to 1 between its vertices; the
  // file's curve spans the edge by a scale of its own.
  return overUnitInterval(out);
}

QeBrEdgeLoopTraverser::QeBrEdgeLoopTraverser() : QeBrTraverser(kEdgeLoop) {}

int QeBrEdgeLoopTraverser::setEdge(const QeBrEdge& edge) {
  auto* e = ownerOf<Edge>(edge);
  if (!e) return eQeUnrecoverableErrors;
  Coedge* c = e->coedge();
  // The edge's coedge must point back to this edge and belong to a loop, or there is nothing to
  // walk.
  if (!c || c->edge() != e || !c->loop()) return eQeBrNoGeometry;
  m_walk->init(edge.file(), e, c, nullptr);
  m_ownerPath = edge.m_ownerPath;
  return 0;
}

// Starts at the coedge where the other traverser stands, so its loop comes first and those of the
// partner coedges follow.
int QeBrEdgeLoopTraverser::setEdgeAndLoop(const QeBrLoopEdgeTraverser& along) {
  auto* c = dynamic_cast<Coedge*>(along.currentRecord());
  Edge* e = c ? c->edge() : nullptr;
  if (!e) return eQeBrNoGeometry;
  if (!c->loop()) return eQeBrNoFirstElement;
  m_walk->init(along.m_walk->file, e, c, nullptr);
  m_ownerPath = along.m_ownerPath;
  return 0;
}

QeBrLoop QeBrEdgeLoopTraverser::getLoop() const {
  QeBrLoop l;
  if (auto* c = static_cast<Coedge*>(currentRecord()))
    if (Loop* loop = c->loop()) l.bind(m_walk->file, loop, m_ownerPath);
  return l;
}

// Here the edge is the walk's owner, so it stays the same through all steps. A stale walk gives an
// unbound edge.
QeBrEdge QeBrEdgeLoopTraverser::getEdge() const {
  QeBrEdge e;
  if (m_walk->owner && !m_walk->stale()) e.bind(m_walk->file, m_walk->owner, m_ownerPath);
  return e;
}

namespace ACIS {

namespace {
// Only spline surfaces have stored NURBS data. For a plane or a cone this is null and the queries
// below return eQeInvalidInput, although getNurbSurface can convert such a face.
const QeGeNurbSurface* faceNurbs(const Face& f) {
  Surface* s = f.surface();
  auto* spline = s ? dynamic_cast<SplineDef*>(&s->definition()) : nullptr;
  return spline ? spline->approximationSurface() : nullptr;
}

std::vector<double> knotsOf(const QeGeNurbSurface& n, bool inU) {
  QeGeKnotVector k;
  if (inU) n.getUKnots(k);
  else n.getVKnots(k);
  return std::vector<double>(k.getPtr(), k.getPtr() + k.length());
}
} // namespace

// The index selects one property, 0 to 8; flags come back as 0 or 1. Another index is refused and
// leaves value untouched.
int Face::getNurbProperty(int index, int& value) const {
  const QeGeNurbSurface* n = faceNurbs(*this);
  if (!n) return eQeInvalidInput;
  switch (index) {
  case 0: value = n->numControlPointsInU(); break;
  case 1: value = n->numControlPointsInV(); break;
  case 2: value = n->numKnotsInU(); break;
  case 3: value = n->numKnotsInV(); break;
  case 4: value = n->degreeInU(); break;
  case 5: value = n->degreeInV(); break;
  case 6: value = n->isClosedInU() ? 1 : 0; break;
  case 7: value = n->isClosedInV() ? 1 : 0; break;
  // Asks for both directions to be rational, whereas getNurbDefinition reports either one.
  case 8: value = n->isRationalInU() && n->isRationalInV() ? 1 : 0; break;
  default: return eQeInvalidInput;
  }
  return 0;
}

int Face::getNurbPeriod(bool& periodic, double& period, bool inU) const {
  const QeGeNurbSurface* n = faceNurbs(*this);
  if (!n) return eQeInvalidInput;
  periodic = inU ? n->isPeriodicInU(period) : n->isPeriodicInV(period);
  // Sets the period to a defined value when the direction has none.
  if (!periodic) period = 0.0;
  return 0;
}

int Face::getNurbKnots(std::vector<double>& knots, bool inU) const {
  const QeGeNurbSurface* n = faceNurbs(*this);
  if (!n) return eQeInvalidInput;
  knots = knotsOf(*n, inU);
  return 0;
}

int Face::getNurbControlPoints(int& countU, int& countV, QeGePoint3dArray& points, QeGeDoubleArray& weights) const {
  const QeGeNurbSurface* n = faceNurbs(*this);
  if (!n) return eQeInvalidInput;
  countU = n->numControlPointsInU();
  countV = n->numControlPointsInV();
  n->getControlPoints(points);
  n->getWeights(weights);
  return 0;
}

int Face::getNurbDefinition(int& degreeU, int& degreeV, bool& rational, int& countU, int& countV,
                            QeGePoint3dArray& points, QeGeDoubleArray& weights, std::vector<double>& uKnots,
                            std::vector<double>& vKnots) const {
  const QeGeNurbSurface* n = faceNurbs(*this);
  if (!n) return eQeInvalidInput;
  degreeU = n->degreeInU();
  degreeV = n->degreeInV();
  rational = n->isRationalInU() || n->isRationalInV();
  // The status can be ignored, because this call fails only without a NURBS surface, which has
  // been ruled out above.
  getNurbControlPoints(countU, countV, points, weights);
  uKnots = knotsOf(*n, true);
  vKnots = knotsOf(*n, false);
  return 0;
}

} // namespace ACIS

// ---------------------------------------------------------------------------
// The interfaces the records answer.

namespace {

// One step of an owner's chain, by the protocol every nextX follows.
template <class I, class R, class Step>
I* brChainStep(R* head, I* first, I*& current, Step step) {
  // A null first asks for the head, which may itself be null. With first given and current null,
  // the step is taken from first.
  if (!first) {
    current = head;
    return current;
  }
  auto* at = static_cast<R*>(current ? current : first);
  R* following = step(at);
  // The end of the chain wraps to the head, so callers see the end when current equals the first
  // they were given. Steps are not counted here; QeBrWalk::step does that for the traversers.
  current = following ? static_cast<I*>(following) : static_cast<I*>(head);
  return current;
}

// The file's walks over records, through the interfaces of their kind.
template <class I>
I* brFileStep(File& file, ENTITY* (File::*step)(ENTITY*, ENTITY*&), I* first, I*& current) {
  // The interface and ENTITY are separate bases of a record, so crossing between them takes a
  // dynamic_cast in both directions.
  ENTITY* at = current ? dynamic_cast<ENTITY*>(current) : nullptr;
  ENTITY* got = (file.*step)(first ? dynamic_cast<ENTITY*>(first) : nullptr, at);
  current = got ? dynamic_cast<I*>(got) : nullptr;
  return current;
}

int brSubentity(int number, int kindOf, int& kind, int& out) {
  // Numbers start at 1; zero or less means the record has none, and the outputs are then not
  // written.
  if (number <= 0) return eQeUnrecoverableErrors;
  kind = kindOf;
  out = number;
  return 0;
}

template <class R, class I> R* brRecord(I* entity) { return entity ? dynamic_cast<R*>(entity) : nullptr; }

// A circular scan of the file's records after `from` (or after `first`),
// for the first that `accepts`; back at `first` or where it started, the
// current becomes `first`.
template <class I, class R, class Accepts>
I* brScanAround(File* file, I* first, I*& current, Accepts accepts) {
  // Unlike brChainStep, a null first does not give a head here: the caller must already have one
  // matching record.
  if (!first || !file) return nullptr;
  const int count = file->recordCount();
  if (count == 0) return nullptr;
  ENTITY* from = brRecord<ENTITY>(current ? current : first);
  int start = from ? from->number() : -1;
  // The record's own number is tried as its index first. If another record sits there, the list is
  // searched, and a record not found at all makes the scan start from index 0.
  if (start < 0 || start >= count || file->recordAt(start) != from) {
    start = -1;
    for (int i = 0; i < count; ++i)
      if (file->recordAt(i) == from) start = i;
    if (start < 0) start = 0;
  }
  ENTITY* const firstRecord = brRecord<ENTITY>(first);
  // With 5 records and a start at 3, the indices visited are 4, 0, 1 and 2. Meeting first again
  // ends the scan early, since the round is then complete.
  for (int step = 1; step < count; ++step) {
    ENTITY* candidate = file->recordAt((start + step) % count);
    if (candidate == firstRecord) break;
    if (auto* r = dynamic_cast<R*>(candidate); r && accepts(*r)) {
      current = r;
      return current;
    }
  }
  current = first;
  return current;
}

}  // namespace

namespace ACIS {

QeIBrFile* Body::brepFile() const { return file(); }
QeIBrFile* Lump::brepFile() const { return file(); }
QeIBrFile* Shell::brepFile() const { return file(); }
QeIBrFile* Face::brepFile() const { return file(); }
QeIBrFile* Loop::brepFile() const { return file(); }
QeIBrFile* Coedge::brepFile() const { return file(); }
QeIBrFile* Edge::brepFile() const { return file(); }
QeIBrFile* Vertex::brepFile() const { return file(); }

QeIBrComplex* File::nextLump(QeIBrComplex* first, QeIBrComplex*& current) {
  // The cast names the overload that works on ENTITY pointers, which does the stepping; this one
  // converts between the types. The next five methods follow the same pattern.
  return brFileStep(*this, static_cast<ENTITY* (File::*)(ENTITY*, ENTITY*&)>(&File::nextLump), first, current);
}
QeIBrEdge* File::nextEdge(QeIBrEdge* first, QeIBrEdge*& current) {
  return brFileStep(*this, static_cast<ENTITY* (File::*)(ENTITY*, ENTITY*&)>(&File::nextEdge), first, current);
}
QeIBrFace* File::nextFace(QeIBrFace* first, QeIBrFace*& current) {
  return brFileStep(*this, static_cast<ENTITY* (File::*)(ENTITY*, ENTITY*&)>(&File::nextFace), first, current);
}
QeIBrShell* File::nextShell(QeIBrShell* first, QeIBrShell*& current) {
  return brFileStep(*this, static_cast<ENTITY* (File::*)(ENTITY*, ENTITY*&)>(&File::nextShell), first, current);
}
QeIBrVertex* File::nextVertex(QeIBrVertex* first, QeIBrVertex*& current) {
  return brFileStep(*this, static_cast<ENTITY* (File::*)(ENTITY*, ENTITY*&)>(&File::nextVertex), first, current);
}
QeIBrBrep* File::nextBody(QeIBrBrep* first, QeIBrBrep*& current) {
  return brFileStep(*this, static_cast<ENTITY* (File::*)(ENTITY*, ENTITY*&)>(&File::nextBody), first, current);
}
QeIBrEntity* File::brepEntityAt(int kind, int number) {
  ENTITY* e = entityAt(kind, number);
  return e ? dynamic_cast<QeIBrEntity*>(e) : nullptr;
}

QeIBrShell* Lump::nextShell(QeIBrShell* first, QeIBrShell*& current) {
  return brChainStep<QeIBrShell, Shell>(shell(), first, current, [](Shell* s) { return s->next(); });
}

QeIBrComplex* Shell::getComplex() const { return lump(); }
QeIBrFace* Shell::nextFace(QeIBrFace* first, QeIBrFace*& current) {
  return brChainStep<QeIBrFace, Face>(face(), first, current, [](Face* f) { return f->next(); });
}

int Face::getSubentityId(int& kind, int& number) const { return brSubentity(m_subentity, 1, kind, number); }
bool Face::getSurfaceType(int& type) const {
  // The external type doubles as the answer for unknown, so it is set first and gives false, also
  // when the face has no surface.
  type = kGeExternalSurface;
  if (Surface* s = surface()) type = s->definition().geType();
  return type != kGeExternalSurface;
}
bool Face::agreesWithSurface() const {
  Surface* s = surface();
  auto* spline = s ? dynamic_cast<SplineDef*>(&s->definition()) : nullptr;
  // A reversed spline turns the face's own flag round: with both reversed the two cancel and the
  // face agrees with its surface.
  return spline && spline->reversed() ? isReversed() : !isReversed();
}
QeIBrShell* Face::getShell() const { return shell(); }
QeIBrLoop* Face::nextLoop(QeIBrLoop* first, QeIBrLoop*& current) {
  return brChainStep<QeIBrLoop, Loop>(loop(), first, current, [](Loop* l) { return l->next(); });
}
bool Face::getTrueColor(std::int32_t& value) const { return ACIS::getTrueColor(*this, value); }
bool Face::getColorIndex(std::uint16_t& index) const { return ACIS::getColorIndex(*this, index); }
bool Face::getMaterialMapper(double matrix[16], std::uint8_t flags[3]) const {
  auto* m = firstAttributeOf<Adesk_MaterialMapper>(*this);
  // Without the attribute neither array is written.
  if (!m) return false;
  for (int i = 0; i < 16; ++i) matrix[i] = m->matrix()[std::size_t(i)];
  for (int i = 0; i < 3; ++i) flags[i] = std::uint8_t(m->flags()[std::size_t(i)]);
  return true;
}
bool Face::getMaterial(std::uint64_t& id) const {
  auto* m = firstAttributeOf<Adesk_material>(*this);
  if (!m) return false;
  id = m->materialId();
  return true;
}

QeIBrFace* Loop::getFace() const { return face(); }
QeIBrCoedge* Loop::nextCoedge(QeIBrCoedge* first, QeIBrCoedge*& current) {
  Coedge* start = startCoedge();
  if (!start) {
    current = nullptr;
    return nullptr;
  }
  return brChainStep<QeIBrCoedge, Coedge>(start, first, current, [](Coedge* c) { return c->next(); });
}
// The position is found afresh from the vertex on each call, as the interface keeps no cursor. A
// vertex that occurs twice in the loop is therefore taken at its first coedge.
QeIBrVertex* Loop::nextVertex(QeIBrVertex* first, QeIBrVertex*& current) {
  Coedge* start = startCoedge();
  if (!start) return nullptr;
  if (!first) {
    current = start->startVertex();
    return current;
  }
  // The ring is walked at most once round: a malformed one ends the walk.
  const int bound = file() ? file()->recordCount() + 1 : 1;
  const auto coedgeStartingAt = [&](const QeIBrVertex* vertex) -> Coedge* {
    Coedge* c = start;
    for (int i = 0; c && i < bound; ++i) {
      if (static_cast<QeIBrVertex*>(c->startVertex()) == vertex) return c;
      c = c->next();
      if (c == start) break;
    }
    return nullptr;
  };
  Coedge* s = coedgeStartingAt(first);
  Coedge* c = current ? coedgeStartingAt(current) : s;
  Coedge* n = c ? c->next() : nullptr;
  // An open chain, or a current vertex that is not in this loop, continues from the loop's start.
  if (!n) n = start;
  // Either the round is complete, or first does not belong to this loop; both put current back to
  // first.
  if (!s || n == s) {
    current = first;
    return current;
  }
  current = n->startVertex();
  return current;
}
QeIBrCoedge* Loop::coedgeOfEdge(const QeIBrEdge* edge) { return coedgeOfEdge(brRecord<const Edge>(edge)); }
std::unique_ptr<QeGeNurbCurve2d> Loop::createParamCurve(const QeIBrEdge* edge) {
  return createParamCurve(brRecord<const Edge>(edge));
}
bool Loop::getParamCurve(const QeIBrEdge* edge, QeGeNurbCurve2d& out) {
  return getParamCurve(brRecord<const Edge>(edge), out);
}
std::unique_ptr<QeGeCurve3d> Loop::createOrientedCurve(const QeIBrEdge* edge) {
  return createOrientedCurve(brRecord<const Edge>(edge));
}
bool Loop::getOrientedNurbCurve(const QeIBrEdge* edge, QeGeNurbCurve3d& out) {
  return getOrientedNurbCurve(brRecord<const Edge>(edge), out);
}
bool Loop::isCoedgeForward(const QeIBrCoedge* coedge) const {
  const Coedge* c = brRecord<const Coedge>(coedge);
  // A null coedge, or one that is not an ACIS record, gives false, the same answer as a reversed
  // one.
  return c && !c->isReversed();
}

QeIBrEdge* Coedge::getEdge() const { return edge(); }
QeIBrLoop* Coedge::getLoop() const { return loop(); }
// Without a partner, current goes back to first while the return value is null. QeBrWalk relies on
// current alone, so an edge with one coedge finishes its walk after one step.
QeIBrCoedge* Coedge::nextPartner(QeIBrCoedge* first, QeIBrCoedge*& current) {
  if (!first) {
    current = this;
    return current;
  }
  Coedge* partnerOf = static_cast<Coedge*>(current ? current : first)->partner();
  current = partnerOf ? static_cast<QeIBrCoedge*>(partnerOf) : first;
  return partnerOf;
}

int Edge::getSubentityId(int& kind, int& number) const { return brSubentity(m_subentity, 2, kind, number); }
QeIBrVertex* Edge::getStartVertex() const { return startVertex(); }
QeIBrVertex* Edge::getEndVertex() const { return endVertex(); }
int Edge::getCurveType() const {
  Curve* c = curve();
  // The value 54 also covers a spline without a NURBS form and curve kinds not listed below.
  // QeBrLoopEdgeTraverser::setLoop tests for it before it trusts a loop's first edge.
  if (!c) return 54;
  switch (c->curveKind()) {
  case 0: return 23;
  case 1: return 17;
  case 2: return c->definition().nurbCurve() ? 42 : 54;
  default: return 54;
  }
}
int Edge::getCurve(QeGeCurve3d*& out) {
  out = nullptr;
  if (!curve()) return eQeDegenerateGeometry;
  // Ownership passes to the caller, who must delete the curve.
  out = createCurve(0).release();
  return 0;
}
std::unique_ptr<QeGeCurve3d> Edge::createCurve() { return createCurve(0); }
bool Edge::hasColor(int kinds) const { return ACIS::hasColor(*this, kinds); }
bool Edge::getColorIndex(std::uint16_t& index) const { return ACIS::getColorIndex(*this, index); }
bool Edge::getNurbCurve(QeGeNurbCurve3d& out) { return getNurbCurve(out, 0); }
QeIBrCoedge* Edge::nextCoedge(QeIBrCoedge* first, QeIBrCoedge*& current) {
  // The head is the edge's own coedge, and the walk goes from partner to partner; a missing
  // partner wraps to that head.
  return brChainStep<QeIBrCoedge, Coedge>(coedge(), first, current, [](Coedge* c) { return c->partner(); });
}

int Vertex::getSubentityId(int& kind, int& number) const { return brSubentity(m_subentity, 3, kind, number); }
void Vertex::getPoint(QeGePoint3d& out) const { out = position(); }
bool Vertex::getSurfaceParam(QeGePoint2d& out, QeIBrLoop* loop) const {
  auto* face = static_cast<Face*>(loop ? loop->getFace() : nullptr);
  // The record is tested first because getSurface fails with an error on a face that has none,
  // while this method just answers false. A null loop, or one without a face, gives false as well.
  const std::unique_ptr<QeGeSurface> surface = face && face->hasSurfaceRecord() ? face->getSurface() : nullptr;
  if (!surface) return false;
  out = surface->paramOf(position());
  return true;
}
QeIBrEdge* Vertex::nextEdge(QeIBrEdge* first, QeIBrEdge*& current) {
  // Accepts an edge that has this vertex at either end, so a closed edge is met once and not
  // twice.
  return brScanAround<QeIBrEdge, Edge>(file(), first, current,
                                       [this](const Edge& e) { return e.startVertex() == this || e.endVertex() == this; });
}
QeIBrLoop* Vertex::nextLoop(QeIBrLoop* first, QeIBrLoop*& current) {
  const int bound = file() ? file()->recordCount() + 1 : 1;
  return brScanAround<QeIBrLoop, Loop>(file(), first, current, [this, bound](Loop& l) {
    // Accepts the loop as soon as one of its edges touches this vertex. The bound of one more than
    // the record count stops a ring that does not lead back to its start.
    Coedge* start = l.coedge();
    Coedge* c = start;
    for (int i = 0; c && i < bound; ++i) {
      if (const Edge* e = c->edge(); e && (e->startVertex() == this || e->endVertex() == this)) return true;
      c = c->next();
      if (c == start) break;
    }
    return false;
  });
}

}  // namespace ACIS
