/*
 * Holds one solid model as an ACIS file and answers queries and edits on it, with a second class
 * that adds drawing. Most queries bind a temporary brep to the file and walk its faces, loops and
 * edges; edits go to the file's records. Whatever replaces the file does so only once the new one
 * is complete, so a failed load or build leaves the old model in place. The drawing class keeps a
 * brep bound to the file and a render cache, which must both be dropped before the file they came
 * from goes. The methods that take a QeModelerArgs pack check it, unpack it and pass the values to
 * the typed methods.
 */
#include "modeler/module/QeModelerGeometryImpl.h"

#include <algorithm>
#include <cmath>

#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeDbSurface.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeSurface.h"
#include "graphics/gi/QeGiMapper.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxModule.h"
#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/acis/AcisSurfaceAdapters.h"
#include "modeler/acis/AcisTopology.h"
#include "modeler/brep/QeBrepRenderSettings.h"
#include "modeler/brep/QeBrepRenderer.h"
#include "modeler/module/QeModelerGeometryCreatorImpl.h"

namespace {

// The two factories are handed to the class registration below, so that an object can be made from
// its class descriptor alone.
QeRxObjectPtr newNR() { return QeRxObjectPtr(QeRxObjectImpl<QeModelerGeometryNRImpl>::createObject()); }
QeRxObjectPtr newDrawing() { return QeRxObjectPtr(QeRxObjectImpl<QeModelerGeometryImpl>::createObject()); }

// The whole of a stream from where it stands.
std::vector<std::uint8_t> restOf(QeStreamBuf* stream) {
  // Sized by what is left, not by the whole stream, so a model may start in the middle of one. An
  // exhausted stream gives an empty vector and is not read.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream->bytesLeft()));
  if (!bytes.empty()) stream->readBytes(bytes.data(), bytes.size());
  return bytes;
}

// Lets the callers skip a transform that would change nothing.
bool isIdentity(const QeGeMatrix3d& m) { return m.isEqualTo(QeGeMatrix3d::kIdentity); }

// Angle of a point about the centre, in the plane of the normal from its
// arbitrary-axis X direction.
double angleInPlane(const QeGePoint3d& center, const QeGeVector3d& normal, const QeGePoint3d& p) {
  // The point is split along the plane's Y and X axes and atan2 gives the angle. With the normal
  // on world Z and the point one unit along -Y from the centre, that is atan2(-1, 0) = -pi/2,
  // returned as 3pi/2.
  const QeGeMatrix3d axes = QeGeMatrix3d::planeToWorld(normal);
  const QeGeVector3d d = p - center;
  double a = std::atan2(d.dotProduct(axes.getCsYAxis()), d.dotProduct(axes.getCsXAxis()));
  // atan2 answers in -pi to pi; the shift brings negative angles into the range from 0 to 2pi.
  if (a < 0) a += 2 * M_PI;
  return a;
}

}  // namespace

// The second argument is the parent class, so the drawing class registers as a kind of the one
// without drawing.
QE_RX_DEFINE_MEMBERS(QeModelerGeometryNRImpl, QeModelerGeometry, u"QeModelerGeometryNRImpl", newNR)
QE_RX_DEFINE_MEMBERS(QeModelerGeometryImpl, QeModelerGeometryNRImpl, u"QeModelerGeometryImpl", newDrawing)

// A curve of the engine as a drawing entity; null for kinds without one.
QeDbEntityPtr qemodCurveEntity(const QeGeCurve3d& curve) {
  // The type tag alone decides each static_cast below, so a case must name exactly the class it
  // casts to.
  switch (curve.type()) {
    case QeGe::kEllipArc3d: {
      const auto& arc = static_cast<const QeGeEllipArc3d&>(curve);
      // The radii are compared exactly: the slightest difference makes an ellipse, and only equal
      // radii go on to become a circle or an arc.
      if (std::fabs(arc.minorRadius() - arc.majorRadius()) > 0.0) {
        auto ellipse = QeDbEllipse::createObject();
        const double ratio = arc.minorRadius() / arc.majorRadius();
        // Parameters of an ellipse follow the eccentric angle: the arc's
        // angles are already that.
        ellipse->set(arc.center(), arc.normal(), arc.majorAxis() * arc.majorRadius(), ratio, arc.startAng(),
                     arc.endAng());
        return ellipse;
      }
      QeGeInterval range;
      arc.getInterval(range);
      // A full turn becomes a circle, which has no start angle; where the engine's arc began is
      // not kept.
      if (arc.isClosed()) {
        auto circle = QeDbCircle::createObject();
        circle->setCenter(arc.center());
        circle->setRadius(arc.majorRadius());
        circle->setNormal(arc.normal());
        return circle;
      }
      auto out = QeDbArc::createObject();
      out->setCenter(arc.center());
      out->setRadius(arc.majorRadius());
      out->setNormal(arc.normal());
      // The drawing arc measures its angles from the arbitrary-axis X of its normal, while the
      // engine's arc starts from its own major axis. The end points are therefore evaluated and
      // measured anew: with the normal on Z, an end lying straight along Y from the centre gives
      // pi/2 whatever the major axis is.
      out->setStartAngle(angleInPlane(arc.center(), arc.normal(), arc.evalPoint(range.lowerBound())));
      out->setEndAngle(angleInPlane(arc.center(), arc.normal(), arc.evalPoint(range.upperBound())));
      return out;
    }
    case QeGe::kLineSeg3d: {
      const auto& seg = static_cast<const QeGeLineSeg3d&>(curve);
      auto line = QeDbLine::createObject();
      line->setStartPoint(seg.startPoint());
      line->setEndPoint(seg.endPoint());
      return line;
    }
    case QeGe::kNurbCurve3d: {
      const auto& nurb = static_cast<const QeGeNurbCurve3d&>(curve);
      int degree = 0;
      bool rational = false, periodic = false;
      QeGeKnotVector knots(1e-9);
      QeGePoint3dArray points;
      QeGeDoubleArray weights;
      nurb.getDefinitionData(degree, rational, periodic, knots, points, weights);
      std::vector<QeGePoint3d> p(points.begin(), points.end());
      std::vector<double> k;
      for (int i = 0; i < knots.length(); ++i) k.push_back(knots[i]);
      std::vector<double> w;
      // A curve that is not rational hands on an empty weight list.
      if (rational) w.assign(weights.begin(), weights.end());
      auto spline = QeDbSpline::createObject();
      spline->setNurbsData(degree, rational, periodic, p, k, w);
      return spline;
    }
    default:
      // Callers must test for this null: explode leaves such a curve out, copySubentity reports
      // eQeInvalidInput.
      return QeDbEntityPtr();
  }
}

// ---------------------------------------------------------------------------
// Without drawing.

QeModelerGeometryNRImpl::QeModelerGeometryNRImpl() = default;
// Defined here, where ACIS::File is a complete type, because the unique_ptr that owns the file
// needs that to delete it.
QeModelerGeometryNRImpl::~QeModelerGeometryNRImpl() = default;

// Switching the cache off with deletion and on again empties it and leaves it enabled. A cache
// that is off stays off.
void QeModelerGeometryNRImpl::invalidateCache() {
  if (isRenderCacheEnabled()) {
    disableRenderCache(true);
    enableRenderCache();
  }
}

// Takes ownership of the file; null leaves the modeler empty. The cache is dropped while the old
// file still exists, since the drawing class's brep is bound to that file.
void QeModelerGeometryNRImpl::attachFile(std::unique_ptr<ACIS::File> file) {
  if (m_file) invalidateCache();
  m_file = std::move(file);
}

// Loads a model from the stream or, without a stream, reports the version of the one held. The new
// file is read on the side and takes the old one's place only on success.
int QeModelerGeometryNRImpl::in(QeStreamBuf* stream, std::uint32_t* version, bool compactRecords) {
  try {
    // Runs ahead of every path, so a version query or a failed read also costs the cache, which
    // the next draw builds again.
    invalidateCache();
    if (!stream) {
      // With neither a stream nor a version pointer the call succeeds and leaves the model alone.
      // The version reported is the low 24 bits of the file's number.
      if (version) {
        if (!m_file) return qemod::kGeneralModelingFailure;
        *version = std::uint32_t(m_file->version()) & 0xFFFFFF;
      }
      return 0;
    }
    auto file = std::make_unique<ACIS::File>();
    const std::vector<std::uint8_t> bytes = restOf(stream);
    std::uint32_t format = 0;
    bool ok = false;
    // The inner try separates a stream the reader rejects, which is eQeInvalidInput, from other
    // failures, which pass on to the outer handlers as out of memory or a general modeling
    // failure.
    try {
      ok = file->read(bytes, &format, compactRecords, true);
    } catch (const ACIS::ABException&) {
      ok = false;
    }
    // Returning here discards the half-read file; the held model and the caller's version stay as
    // they were.
    if (!ok) return eQeInvalidInput;
    if (version) *version = format;
    m_file = std::move(file);
    return 0;
  } catch (const std::bad_alloc&) {
    return eQeOutOfMemory;
  } catch (...) {
    return qemod::kGeneralModelingFailure;
  }
}

int QeModelerGeometryNRImpl::out(QeStreamBuf* stream, std::uint32_t version, bool compactRecords) {
  // Nothing to write, or nowhere to write it, counts as success and leaves the stream untouched.
  if (!m_file || !stream) return 0;
  try {
    // The model is written to memory first, so a throw while it is being built puts no partial
    // model into the stream.
    std::string bytes;
    m_file->write(bytes, version, compactRecords);
    stream->writeBytes(bytes.data(), bytes.size());
    return 0;
  } catch (...) {
    return qemod::kGeneralModelingFailure;
  }
}

int QeModelerGeometryNRImpl::clear() {
  // attachFile drops the cache only when a file is held; this call covers a modeler that is
  // already empty.
  invalidateCache();
  attachFile(nullptr);
  return 0;
}

// Binds the brep in the caller's first slot to the model. An empty modeler resets that brep to an
// unbound one and still returns true; false means that the brep was missing or that binding threw.
bool QeModelerGeometryNRImpl::brep(QeModelerArgs& args) {
  try {
    // The slot is cast without a type check, so the caller must have put a QeBrBrep there.
    auto* body = args.count > 0 ? static_cast<QeBrBrep*>(args.values[0]) : nullptr;
    if (!body) return false;
    if (m_file)
      body->set(*m_file);
    else
      *body = QeBrBrep();
    return true;
  } catch (...) {
    return false;
  }
}

bool QeModelerGeometryNRImpl::getBodyTransform(QeGeMatrix3d& transform) {
  try {
    // Caught just below, so an empty modeler answers false and leaves the caller's matrix alone.
    if (!m_file) throw QeBrException(eQeBrUnbound);
    QeBrBrep body(*m_file);
    return body.getTransformation(transform);
  } catch (...) {
    return false;
  }
}

// A failure goes to the caller, which must not report the body as moved.
void QeModelerGeometryNRImpl::transformBy(const QeGeMatrix3d& matrix) {
  if (!m_file) return;
  // Only the first body takes the matrix. When there is none, nothing moves and no error is
  // raised.
  if (auto* body = dynamic_cast<ACIS::Body*>(m_file->firstBody())) {
    body->transformBy(matrix);
    m_file->touch();
  }
}

// Builds into a fresh file and swaps it in only when the builder returns 0. A refused size or a
// throw therefore leaves the old model and its cache as they were. The four doubles are a common
// signature: builders that need fewer are wrapped in lambdas that ignore the rest.
int QeModelerGeometryNRImpl::replaceByPrimitive(int (*build)(ACIS::File&, double, double, double, double), double a,
                                                double b, double c, double d) {
  try {
    auto file = std::make_unique<ACIS::File>();
    // Any nonzero code from the builder goes to the caller unchanged.
    if (const int rc = build(*file, a, b, c, d)) return rc;
    invalidateCache();
    m_file = std::move(file);
    return 0;
  } catch (const std::bad_alloc&) {
    return eQeOutOfMemory;
  } catch (...) {
    return qemod::kGeneralModelingFailure;
  }
}

int QeModelerGeometryNRImpl::createBox(double x, double y, double z) {
  return replaceByPrimitive(
      [](ACIS::File& f, double a, double b, double c, double) { return ACIS::buildBox(f, a, b, c); }, x, y, z, 0);
}

int QeModelerGeometryNRImpl::createFrustum(double height, double rx, double ry, double topRx) {
  // The frustum uses all four values, so its builder fits the signature without a lambda.
  return replaceByPrimitive(&ACIS::buildFrustum, height, rx, ry, topRx);
}

int QeModelerGeometryNRImpl::createSphere(double radius) {
  return replaceByPrimitive(
      [](ACIS::File& f, double a, double, double, double) { return ACIS::buildSphere(f, a); }, radius, 0, 0, 0);
}

int QeModelerGeometryNRImpl::createTorus(double major, double minor) {
  return replaceByPrimitive(
      [](ACIS::File& f, double a, double b, double, double) { return ACIS::buildTorus(f, a, b); }, major, minor, 0, 0);
}

int QeModelerGeometryNRImpl::createWedge(double x, double y, double z) {
  return replaceByPrimitive(
      [](ACIS::File& f, double a, double b, double c, double) { return ACIS::buildWedge(f, a, b, c); }, x, y, z, 0);
}

void QeModelerGeometryNRImpl::removeColorAttributes() {
  // What is cached may have been made with the old colours, so it goes first. The method has no
  // result, and a throw from the removal ends here.
  invalidateCache();
  try {
    if (m_file) m_file->removeColors();
  } catch (...) {
  }
}

void QeModelerGeometryNRImpl::removeMaterialAttributes() {
  invalidateCache();
  try {
    if (m_file) m_file->removeMaterials();
  } catch (...) {
  }
}

void QeModelerGeometryNRImpl::removeMaterialMapperAttributes() {
  invalidateCache();
  try {
    if (m_file) m_file->removeMaterialMappers();
  } catch (...) {
  }
}

// True as soon as one face, or failing that one edge, has an RGB colour. Palette, by-layer and
// by-block colours do not count. An empty modeler gives false, and so does a throw during the
// walk.
bool QeModelerGeometryNRImpl::hasTrueColors() {
  if (!m_file) return false;
  try {
    QeBrBrep body(*m_file);
    QeBrBrepFaceTraverser faces;
    if (faces.setBrep(body) == 0)
      for (; !faces.done(); faces.next()) {
        QeEntityColor c;
        if (faces.getFace().getColor(c) && c.colorMethod() == QeEntityColor::kByColor) return true;
      }
    QeBrBrepEdgeTraverser edges;
    if (edges.setBrep(body) == 0)
      for (; !edges.done(); edges.next()) {
        QeEntityColor c;
        if (edges.getEdge().getColor(c) && c.colorMethod() == QeEntityColor::kByColor) return true;
      }
  } catch (...) {
  }
  return false;
}

// Gives the plane of the model's first face, with its normal on the face's outer side and the
// body's placement applied. Further faces are not looked at. No model, no face or a first face
// that is not planar gives eQeDegenerateGeometry and a default plane.
int QeModelerGeometryNRImpl::getPlane(QeGePlane& plane) {
  try {
    plane = QeGePlane();
    if (!m_file) return eQeDegenerateGeometry;
    QeBrBrep body(*m_file);
    QeBrBrepFaceTraverser faces;
    if (faces.setBrep(body) != 0 || faces.done()) return eQeDegenerateGeometry;
    const QeBrFace face = faces.getFace();
    int type = 0;
    if (face.getSurfaceType(type) != 0 || type != QeGe::kPlane) return eQeDegenerateGeometry;
    std::unique_ptr<QeGeSurface> surface = face.getSurface();
    // The face is expected to hand out its surface inside a bounded wrapper, and unwrapping must
    // yield a plane. Anything else contradicts the type the face has just reported and is thrown
    // to the caller.
    if (!surface || surface->type() != QeGe::kExternalBoundedSurface) throw QeError(eQeWrongObjectType);
    surface = ACIS::unwrapGeSurface(std::move(surface));
    if (surface->type() != QeGe::kPlane) throw QeError(eQeWrongObjectType);
    auto* planar = static_cast<QeGePlane*>(surface.get());
    QeGePoint3d origin;
    QeGeVector3d u, v;
    planar->getCoordSystem(origin, u, v);
    // The origin moves to the first loop's first vertex.
    QeBrFaceLoopTraverser loops;
    if (loops.setFace(face) == 0 && !loops.done()) {
      QeBrLoopEdgeTraverser edges;
      if (edges.setLoop(loops.getLoop()) == 0 && !edges.done()) {
        QeBrVertex vertex;
        const QeBrEdge edge = edges.getEdge();
        // Picks the vertex where the loop enters the edge. When coedge and edge have the same
        // sense, that is the edge's start vertex; when they differ, the loop runs the edge
        // backwards and enters at its end.
        const bool start = edges.isCoedgeForward() == edge.isForward();
        // If the vertex cannot be had, the origin stays the plane's own.
        if ((start ? edge.getStartVertex(vertex) : edge.getEndVertex(vertex))) vertex.getPoint(origin);
      }
    }
    // The normal follows from u and v, so turning v reverses it: u = (1,0,0) and v = (0,1,0) give
    // +Z, and with v turned to (0,-1,0) they give -Z.
    if (!face.agreesWithSurface()) v = -v;
    plane.set(origin, u, v);
    QeGeMatrix3d placement;
    // Comes last because origin and axes were read in the body's own coordinates. A body without a
    // transform leaves the plane there.
    if (body.getTransformation(placement)) plane.transformBy(placement);
    return 0;
  } catch (const QeError& error) {
    // A wrong surface type is the one error that leaves as an exception; the others become a code,
    // with the plane reset so that no half-set one gets out.
    if (error.code() == eQeWrongObjectType) throw;
    plane = QeGePlane();
    return qemod::kGeneralModelingFailure;
  } catch (...) {
    plane = QeGePlane();
    return qemod::kGeneralModelingFailure;
  }
}

// Both outputs are written even when the code is nonzero; they then come from the default plane,
// so the code must be checked first. An eQeWrongObjectType exception passes through.
int QeModelerGeometryNRImpl::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) {
  QeGePlane plane;
  const int rc = getPlane(plane);
  origin = plane.pointOnPlane();
  normal = plane.normal();
  return rc;
}

// Accepts a finite scale above 0, or exactly -1. The negated comparison also refuses NaN; a
// refused value leaves the file's units unchanged.
bool QeModelerGeometryNRImpl::setUnitScale(double millimetresPerUnit) {
  if (!m_file) return false;
  // -1 is the header's "units not known".
  if (millimetresPerUnit != -1.0 && (!(millimetresPerUnit > 0.0) || !std::isfinite(millimetresPerUnit)))
    return false;
  m_file->setUnits(millimetresPerUnit);
  return true;
}

// True does not mean that the scale is usable as a factor: a file whose units are not known can
// answer -1.
bool QeModelerGeometryNRImpl::getUnitScale(double& millimetresPerUnit) const {
  if (!m_file) return false;
  millimetresPerUnit = m_file->units();
  return true;
}

int QeModelerGeometryNRImpl::bodyKind() {
  try {
    // An empty modeler gives 0, as does a failure, so the caller needs no error path.
    return m_file ? m_file->bodyKind() : 0;
  } catch (...) {
    return 0;
  }
}

int QeModelerGeometryNRImpl::totalEdgeLength(double& length) {
  // Cleared first, so an empty modeler gives 0.0. A box of 1 by 2 by 3 gives 4 * (1 + 2 + 3) = 24.
  length = 0.0;
  if (!m_file) return 0;
  try {
    QeBrBrep body(*m_file);
    QeBrBrepEdgeTraverser edges;
    if (edges.setBrep(body) != 0) return 0;
    for (; !edges.done(); edges.next()) {
      std::unique_ptr<QeGeCurve3d> curve = edges.getEdge().createCurve();
      // An edge without a curve, or with an unbounded range, has no length to add and is passed
      // over.
      if (!curve) continue;
      QeGeInterval range(1e-12);
      curve->getInterval(range);
      if (!range.isBounded()) continue;
      length += curve->length(range.lowerBound(), range.upperBound());
    }
  } catch (...) {
  }
  return 0;
}

// Lists the display markers of a face or an edge: its own first, then, for a face, those of the
// edges of its loops.
int QeModelerGeometryNRImpl::markersOfSubent(int type, int index, std::vector<std::int32_t>& markers) {
  if (type != ACIS::kSubentFace && type != ACIS::kSubentEdge) return eQeWrongSubentityType;
  if (!m_file || !m_file->entityAt(type, index)) return eQeInvalidIndex;
  // A marker packs type and index as type + 4 * index, so edge 5 is 2 + 4 * 5 = 22.
  // subentPathsAtMarker takes it apart again, and the two must agree.
  std::vector<std::int32_t> list{type + 4 * index};
  if (type == ACIS::kSubentFace) {
    QeBrBrep body(*m_file);
    QeBrFace face;
    QeBrSubentPath path;
    // No drawing entity takes part here, so the path carries a single 0 as its id; type and index
    // pick the face.
    path.ids = {0};
    path.type = type;
    path.index = index;
    if (face.setSubentPath(body, path) != 0) return eQeInvalidIndex;
    QeBrFaceLoopTraverser loops;
    if (loops.setFace(face) == 0)
      for (; !loops.done(); loops.next()) {
        const QeBrLoop loop = loops.getLoop();
        if (loop.isNull()) return eQeWrongSubentityType;
        QeBrLoopEdgeTraverser edges;
        // A loop without edges to walk is skipped and is not an error.
        if (edges.setLoop(loop) != 0) continue;
        for (; !edges.done(); edges.next()) {
          QeBrSubentPath edgePath;
          if (edges.getEdge().getSubentPath(edgePath) != 0) return qemod::kInvalidObjectId;
          // An edge that the loops run through twice is listed twice.
          list.push_back(2 + 4 * edgePath.index);
        }
      }
  }
  // The caller's list is replaced only here, so an error on the way leaves it as it was.
  markers = std::move(list);
  return 0;
}

// Binds the caller's brep object to the part of this model that a drawing path names. The class of
// the object decides which kind of part the path must name: a whole brep wants type 0, a face,
// edge or vertex wants its own type and a nonzero index.
int QeModelerGeometryNRImpl::setSubentPath(QeBrEntity& entity, const QeDbFullSubentPath& path) {
  int kind = -1;
  if (dynamic_cast<QeBrBrep*>(&entity)) kind = 0;
  else if (dynamic_cast<QeBrFace*>(&entity)) kind = ACIS::kSubentFace;
  else if (dynamic_cast<QeBrEdge*>(&entity)) kind = ACIS::kSubentEdge;
  else if (dynamic_cast<QeBrVertex*>(&entity)) kind = ACIS::kSubentVertex;
  if (kind < 0) return eQeNotApplicable;
  if (path.objectIds.empty()) return eQeNullObjectId;
  QeDbObjectPtr object;
  // Only the last id of the path is opened. An object that opens but is not an entity is thrown as
  // a wrong class, not returned as a code.
  if (path.objectIds.back().openObject(object, QeDb::kForRead) != 0 || !object) return eQeInvalidInput;
  if (!dynamic_cast<QeDbEntity*>(object.get()))
    throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbEntity::desc());
  if (kind == 0 && path.subentType != 0) return eQeWrongSubentityType;
  if (kind != 0) {
    if (path.subentIndex == 0) return eQeInvalidIndex;
    if (path.subentType != kind) return eQeWrongSubentityType;
  }
  if (!m_file) return eQeInvalidInput;
  QeBrBrep body(*m_file);
  QeBrSubentPath bound;
  // The brep path names objects by 64-bit handles, so each id is turned into its handle, in the
  // same order.
  for (const QeDbObjectId& id : path.objectIds) bound.ids.push_back(id.handle().value());
  bound.type = path.subentType;
  bound.index = path.subentIndex;
  return entity.setSubentPath(body, bound) == 0 ? 0 : eQeInvalidInput;
}

// Turns a display marker back into paths, appended to the caller's list. Normally the marker's
// type must be the type asked for; the one exception is asking for faces with an edge's marker,
// which gives the faces around that edge.
int QeModelerGeometryNRImpl::subentPathsAtMarker(int type, std::int32_t marker, std::vector<QeBrSubentPath>& paths,
                                                 const std::vector<std::uint64_t>& ids) {
  if (type < 1 || type > 3) return eQeWrongSubentityType;
  // Indexes start at 1, so the smallest marker is 1 + 4 * 1 = 5. A multiple of 4 would mean type
  // 0, which no part has.
  if (marker < 5 || marker % 4 == 0 || ids.empty()) return eQeInvalidInput;
  // A remainder of 2 marks an edge: marker 22 is edge (22 - 2) / 4 = 5, and each loop that uses
  // edge 5 adds the path of its face.
  if (type == ACIS::kSubentFace && marker >= 6 && marker % 4 == 2) {
    if (!m_file) return eQeInvalidIndex;
    QeBrBrep body(*m_file);
    QeBrEdge edge;
    QeBrSubentPath edgePath;
    edgePath.ids = ids;
    edgePath.type = ACIS::kSubentEdge;
    edgePath.index = (marker - 2) / 4;
    if (edge.setSubentPath(body, edgePath) != 0) return eQeInvalidIndex;
    QeBrEdgeLoopTraverser around;
    // An edge with no loops around it is a success that adds no paths.
    if (around.setEdge(edge) != 0) return 0;
    for (; !around.done(); around.next()) {
      const QeBrLoop loop = around.getLoop();
      if (loop.isNull()) return eQeWrongSubentityType;
      const QeBrFace face = loop.getFace();
      QeBrBrepFaceTraverser faces;
      // A face does not carry its index here, so it is found by walking the body's faces and
      // counting from 1.
      int position = 0;
      if (faces.setBrep(body) == 0)
        for (int n = 1; !faces.done(); faces.next(), ++n)
          if (faces.getFace().isEqualTo(face)) {
            position = n;
            break;
          }
      QeBrSubentPath path;
      path.ids = ids;
      path.type = ACIS::kSubentFace;
      path.index = position;
      paths.push_back(path);
    }
    return 0;
  }
  // Marker 22 asked for as type 2 leaves 20, a multiple of 4, and gives index 5. Asked for as type
  // 3 it leaves 19 and is refused as the wrong type.
  if ((marker - type) % 4 == 0) {
    QeBrSubentPath path;
    path.ids = ids;
    path.type = type;
    path.index = (marker - type) / 4;
    paths.push_back(path);
    return 0;
  }
  return eQeWrongSubentityType;
}

namespace {
// Splits a colour into the raw 32-bit value and a palette index, because a record stores both
// forms. An RGB colour gets the nearest palette entry; 256 stands for by-layer and 0 for by-block,
// which getSubentColor reads back the same way.
void colorParts(const QeEntityColor& color, std::int32_t& value, std::uint16_t& index) {
  value = static_cast<std::int32_t>(color.rawColor());
  switch (color.colorMethod()) {
    case QeEntityColor::kByColor:
      index = static_cast<std::uint16_t>(NearestColorIndex(color.red(), color.green(), color.blue()));
      break;
    case QeEntityColor::kByLayer:
      index = 256;
      break;
    case QeEntityColor::kByBlock:
      index = 0;
      break;
    default:
      index = static_cast<std::uint16_t>(color.rawColor() & 0xFFFF);
      break;
  }
}
}  // namespace

// Colours one edge, or one face together with the edges of its loops. Other types are refused.
int QeModelerGeometryNRImpl::setSubentColor(int type, int index, const QeEntityColor& color) {
  if (!m_file) return eQeInvalidInput;
  ACIS::ENTITY* record = m_file->entityAt(type, index);
  if (!record) return eQeInvalidInput;
  std::int32_t value = 0;
  std::uint16_t palette = 0;
  colorParts(color, value, palette);
  if (type == ACIS::kSubentEdge) {
    // Both forms are set, the palette index and the true colour, so neither is left over from an
    // earlier colour.
    ACIS::setColor(*record, value, palette, false, false, ACIS::kColorIndex | ACIS::kColorTrue);
    m_file->renumberFrom(0, true);
    return 0;
  }
  if (type != ACIS::kSubentFace) return eQeInvalidInput;
  invalidateCache();
  auto* face = dynamic_cast<ACIS::Face*>(record);
  if (!face) return eQeInvalidInput;
  ACIS::setColor(*face, value, palette, false, false, ACIS::kColorIndex | ACIS::kColorTrue);
  // The face's edges take its colour, every loop of it.
  ACIS::Loop* first = face->loop();
  if (!first) return eQeInvalidInput;
  // A ring of loops or coedges normally ends on coming back to its start, or at a null. The
  // counters stop a ring that does neither: no walk takes more steps than the file has records.
  int loops = 0;
  for (ACIS::Loop* loop = first; loop && loops < m_file->recordCount(); loop = loop->next(), ++loops) {
    ACIS::Coedge* start = loop->coedge();
    int steps = 0;
    for (ACIS::Coedge* c = start; c && steps < m_file->recordCount(); c = c->next(), ++steps) {
      // An edge shared with a neighbouring face has one record, so the neighbour's border changes
      // colour too.
      if (ACIS::Edge* edge = c->edge())
        ACIS::setColor(*edge, value, palette, false, false, ACIS::kColorIndex | ACIS::kColorTrue);
      if (c->next() == start) break;
    }
    if (loop->next() == first) break;
  }
  // One renumbering after all the records are done, not one for each edge.
  m_file->renumberFrom(0, true);
  return 0;
}

int QeModelerGeometryNRImpl::getSubentColor(int type, int index, QeEntityColor& color) {
  if (!m_file || index < 0) return eQeInvalidInput;
  if (type != ACIS::kSubentFace && type != ACIS::kSubentEdge) return eQeInvalidInput;
  ACIS::ENTITY* record = m_file->entityAt(type, index);
  if (!record) return eQeInvalidInput;
  std::int32_t value = 0;
  // The true colour is asked for first because it is exact; the palette index may be only the
  // nearest match to it.
  if (ACIS::getTrueColor(*record, value)) {
    color.setRawColor(static_cast<std::uint32_t>(value));
    return 0;
  }
  std::uint16_t palette = 0;
  // An index above 256 has no meaning in the palette and counts as no colour, which gives
  // eQeNotApplicable.
  if (ACIS::getColorIndex(*record, palette) && palette <= 256) {
    if (palette == 256)
      color.setColorMethod(QeEntityColor::kByLayer);
    else if (palette == 0)
      color.setColorMethod(QeEntityColor::kByBlock);
    else
      color.setPaletteIndex(palette);
    return 0;
  }
  return eQeNotApplicable;
}

int QeModelerGeometryNRImpl::setSubentMaterial(int type, int index, std::uint64_t materialHandle) {
  // Materials go on faces only, and face indexes run from 1 to the number of faces, both ends
  // included.
  if (!m_file || type != ACIS::kSubentFace || index < 1 || index > int(m_file->faceList().size()))
    return eQeInvalidInput;
  invalidateCache();
  m_file->setFaceMaterial(type, index, materialHandle);
  return 0;
}

int QeModelerGeometryNRImpl::getSubentMaterial(int type, int index, std::uint64_t& materialHandle) {
  if (!m_file || index < 0 || type != ACIS::kSubentFace) return eQeInvalidInput;
  // A face that does not exist and a face without a material give the same code, so the caller
  // cannot tell them apart by it.
  if (!m_file->entityAt(type, index)) return qemod::kDeletedEntry;
  QeBrBrep body(*m_file);
  QeBrFace face;
  QeBrSubentPath path;
  path.ids = {0};
  path.type = type;
  path.index = index;
  if (face.setSubentPath(body, path) != 0) return qemod::kDeletedEntry;
  return face.getMaterial(materialHandle) ? 0 : qemod::kDeletedEntry;
}

int QeModelerGeometryNRImpl::setSubentMaterialMapper(int type, int index, int flag1, int flag2, int flag3,
                                                     const std::array<double, 16>& matrix) {
  if (!m_file || type != ACIS::kSubentFace || index < 1 || index > int(m_file->faceList().size()))
    return eQeInvalidInput;
  invalidateCache();
  m_file->setFaceMapper(type, index, flag1, flag2, flag3, matrix);
  return 0;
}

int QeModelerGeometryNRImpl::getSubentMaterialMapper(int type, int index, double matrix[16], std::int32_t flags[3]) {
  // Arguments of the wrong kind are eQeInvalidInput; a missing face or a face without a mapper is
  // kDeletedEntry, as for materials.
  if (!m_file || index < 0 || type != ACIS::kSubentFace) return eQeInvalidInput;
  if (!m_file->entityAt(type, index)) return qemod::kDeletedEntry;
  QeBrBrep body(*m_file);
  QeBrFace face;
  QeBrSubentPath path;
  path.ids = {0};
  path.type = type;
  path.index = index;
  if (face.setSubentPath(body, path) != 0) return qemod::kDeletedEntry;
  return face.getMaterialMapper(matrix, flags) ? 0 : qemod::kDeletedEntry;
}

int QeModelerGeometryNRImpl::setMaterialMapper(int flag1, int flag2, int flag3, const std::array<double, 16>& matrix) {
  if (!m_file) return eQeInvalidInput;
  // A throw is not reported: 0 says that there was a model to work on.
  try {
    m_file->setMapperAll(flag1, flag2, flag3, matrix, true);
  } catch (...) {
  }
  return 0;
}

int QeModelerGeometryNRImpl::setColor(const QeEntityColor& color) {
  if (!m_file) return eQeInvalidInput;
  // With true as the last argument, faces and edges that already have a colour of their own keep
  // it.
  qemodApplyColor(*m_file, color, true);
  return 0;
}

int QeModelerGeometryNRImpl::setMaterial(const QeDbObjectId& material) {
  if (!m_file) return eQeInvalidInput;
  try {
    m_file->setMaterialAll(material.handle().value(), true);
  } catch (...) {
  }
  return 0;
}

int QeModelerGeometryNRImpl::setFacesDoubleSided(bool doubleSided) {
  // An empty modeler is a general modeling failure here, where the setters above answer
  // eQeInvalidInput.
  if (!m_file) return qemod::kGeneralModelingFailure;
  try {
    m_file->setSidesAll(doubleSided);
  } catch (...) {
    return qemod::kGeneralModelingFailure;
  }
  return 0;
}

// Appends one entry per edge, in the order of the walk. An edge without a curve adds a null
// pointer, so users must test each entry. An empty modeler adds nothing and returns true.
bool QeModelerGeometryNRImpl::edgeCurves(std::vector<std::shared_ptr<QeGeCurve3d>>& curves) {
  if (!m_file) return true;
  try {
    // Collected apart and appended at the end, so a throw during the walk leaves the caller's list
    // unchanged.
    std::vector<std::shared_ptr<QeGeCurve3d>> list;
    QeBrBrep body(*m_file);
    QeBrBrepEdgeTraverser edges;
    if (edges.setBrep(body) == 0)
      for (; !edges.done(); edges.next()) list.emplace_back(edges.getEdge().createCurve().release());
    curves.insert(curves.end(), list.begin(), list.end());
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Exploding and copying.

namespace {

// The first face of a sheet lies on a sphere or a torus: its pieces stay
// bodies.
bool firstFaceRoundsOver(QeModelerGeometryNRImpl& from) {
  if (!from.file()) return false;
  QeBrBrep body(*from.file());
  QeBrBrepFaceTraverser faces;
  if (faces.setBrep(body) != 0 || faces.done()) return false;
  // The face hands out its surface in a wrapper whose type would hide the sphere or torus, so it
  // is unwrapped before the test.
  std::unique_ptr<QeGeSurface> surface = ACIS::unwrapGeSurface(faces.getFace().getSurface());
  return surface && (surface->type() == QeGe::kSphere || surface->type() == QeGe::kTorus);
}

// A new entity around the one body of a file, made through the creator
// service as the entity would have it made.
QeDbEntityPtr entityFromFile(ACIS::File& file, QeModelerGeometryNRImpl& from) {
  // The part goes through a text stream in the file's own version, because the creator service
  // takes a stream and not a file.
  std::string text;
  file.write(text, ACIS::kFormatText | std::uint32_t(file.version()), true);
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(2048);
  stream->writeBytes(text.data(), text.size());
  // Writing leaves the stream at its end, where the creator would find nothing to read.
  stream->rewind();
  QeRxClass* cls = qedbModelerCreatorClass();
  if (!cls) return QeDbEntityPtr();
  QeRxObjectPtr made = cls->newInstance();
  auto* creator = dynamic_cast<QeModelerGeometryCreator*>(made.get());
  // No registered creator class gives a null entity; a registered class that makes something else
  // is thrown as an error.
  if (!creator) throw QeError(eQeNotThatKindOfClass);
  std::vector<QeModelerGeometryPtr> modelers;
  creator->createModelers(modelers, stream.get(), true);
  // The list decides, not the creator's return code: no modeler means no entity. The file holds
  // one body, so the first modeler is the one wanted.
  if (modelers.empty() || !modelers.front()) return QeDbEntityPtr();
  QeModelerGeometryPtr m = modelers.front();
  // A region becomes a region entity. A sheet becomes a surface, unless it comes from a sheet
  // whose first face is a sphere or a torus. Thus a face taken from a solid ball is a surface, but
  // a face taken from a spherical sheet is a body. Every other kind is a body as well.
  const int kind = m->bodyKind();
  QeSmartPtr<QeDbModelerEntity> entity;
  if (kind == ACIS::kBodyRegion)
    entity = QeDbRegion::createObject();
  else if (kind == ACIS::kBodySheet && !(from.bodyKind() == ACIS::kBodySheet && firstFaceRoundsOver(from)))
    entity = QeDbSurface::createObject();
  else
    entity = QeDbBody::createObject();
  entity->setModelerObject(m);
  return entity;
}

}  // namespace

// Breaks the model into separate entities and appends them: bodies first, then loose curves, then
// points. False can come with pieces already appended, since the list is not rolled back on a
// throw.
bool QeModelerGeometryNRImpl::explode(std::vector<QeDbEntityPtr>& pieces) {
  if (!m_file) return false;
  try {
    std::vector<std::unique_ptr<ACIS::File>> files;
    ACIS::File::CurveList curves;
    std::vector<QeGePoint3d> points;
    m_file->explodeParts(files, curves, points);
    // Marks where the new pieces start; entities that the caller already had in the list must not
    // be moved by the placement below.
    const std::size_t first = pieces.size();
    for (auto& f : files)
      if (QeDbEntityPtr e = entityFromFile(*f, *this)) pieces.push_back(e);
    // Empty slots and curves of a kind without a drawing entity are left out silently.
    for (auto& c : curves)
      if (c)
        if (QeDbEntityPtr e = qemodCurveEntity(*c)) pieces.push_back(e);
    for (const QeGePoint3d& p : points) {
      auto point = QeDbPoint::createObject();
      point->setPosition(p);
      pieces.push_back(point);
    }
    QeGeMatrix3d placement;
    // The parts come out in the body's own coordinates, so each new piece gets the body's
    // placement, unless that is the identity.
    if (getBodyTransform(placement) && !isIdentity(placement))
      for (std::size_t i = first; i < pieces.size(); ++i) pieces[i]->transformBy(placement);
    pieces.shrink_to_fit();
    return true;
  } catch (...) {
    return false;
  }
}

// Makes a free-standing entity from one face, edge or vertex: a face through the creator service,
// an edge as its curve, a vertex as a point. With a model present the caller's pointer is cleared
// first, so after an error it holds no stale entity.
int QeModelerGeometryNRImpl::copySubentity(int type, int index, QeDbEntityPtr& entity) {
  if (!m_file) return eQeInvalidInput;
  entity = QeDbEntityPtr();
  QeBrBrep body(*m_file);
  QeBrSubentPath path;
  path.ids = {0};
  path.type = type;
  path.index = index;
  if (type == ACIS::kSubentFace) {
    std::unique_ptr<ACIS::File> face;
    if (!m_file->extractFaceById(type, index, face) || !face) return eQeInvalidInput;
    entity = entityFromFile(*face, *this);
  } else if (type == ACIS::kSubentEdge) {
    QeBrEdge edge;
    if (edge.setSubentPath(body, path) != 0) return eQeInvalidIndex;
    if (std::unique_ptr<QeGeCurve3d> curve = edge.createCurve()) entity = qemodCurveEntity(*curve);
  } else if (type == ACIS::kSubentVertex) {
    QeBrVertex vertex;
    if (vertex.setSubentPath(body, path) != 0) return eQeInvalidIndex;
    QeGePoint3d p;
    vertex.getPoint(p);
    auto point = QeDbPoint::createObject();
    point->setPosition(p);
    entity = point;
  }
  // Reached with null for an unknown type, for an edge whose curve has no drawing entity and for a
  // face the creator made nothing of.
  if (!entity) return eQeInvalidInput;
  QeGeMatrix3d placement;
  if (getBodyTransform(placement) && !isIdentity(placement)) entity->transformBy(placement);
  return 0;
}

// ---------------------------------------------------------------------------
// The spline surface of a one-face body.

int QeModelerGeometryNRImpl::singleFace(bool single, ACIS::Face*& face) {
  // Common entry of the spline queries. With single set, the model must have exactly one face;
  // without it, the first of several will do. The face belongs to the file, and the pointer is
  // null on any error.
  face = nullptr;
  if (!m_file) return eQeInvalidInput;
  const auto& faces = m_file->faceList();
  if (faces.empty()) return eQeInvalidInput;
  if (single && faces.size() > 1) return eQeInvalidInput;
  face = faces.front();
  return 0;
}

int QeModelerGeometryNRImpl::getSplineDefinition(int& degreeU, int& degreeV, bool& rational, int& countU, int& countV,
                                                 QeGePoint3dArray& points, QeGeDoubleArray& weights,
                                                 std::vector<double>& knotsU, std::vector<double>& knotsV) {
  ACIS::Face* face = nullptr;
  if (int rc = singleFace(true, face)) return rc;
  // The weights go out with the rest: a rational surface is nothing without them.
  return face->getNurbDefinition(degreeU, degreeV, rational, countU, countV, points, weights, knotsU, knotsV);
}

namespace {
// The kinds come in pairs, u even and v odd: 0 and 1 count control points, 2 and 3 count knots, 4
// and 5 are the degrees, 6 and 7 tell whether the surface is closed.
int property(ACIS::Face* face, int kind, int& value) { return face->getNurbProperty(kind, value); }
}  // namespace

int QeModelerGeometryNRImpl::splineNumControlPointsIn(bool inU, int& count) {
  ACIS::Face* face = nullptr;
  if (int rc = singleFace(true, face)) return rc;
  return property(face, inU ? 0 : 1, count);
}

int QeModelerGeometryNRImpl::splineNumKnotsIn(bool inU, int& count) {
  ACIS::Face* face = nullptr;
  if (int rc = singleFace(true, face)) return rc;
  return property(face, inU ? 2 : 3, count);
}

int QeModelerGeometryNRImpl::splineKnotsIn(bool inU, std::vector<double>& knots) {
  ACIS::Face* face = nullptr;
  // Unlike the counts and the degree, knots are also given for a model of several faces, from the
  // first one.
  if (int rc = singleFace(false, face)) return rc;
  return face->getNurbKnots(knots, inU);
}

int QeModelerGeometryNRImpl::splineDegreeIn(bool inU, int& degree) {
  ACIS::Face* face = nullptr;
  if (int rc = singleFace(true, face)) return rc;
  return property(face, inU ? 4 : 5, degree);
}

int QeModelerGeometryNRImpl::splineIsClosedIn(bool inU, bool& closed) {
  ACIS::Face* face = nullptr;
  if (int rc = singleFace(false, face)) return rc;
  int value = 0;
  const int rc = property(face, inU ? 6 : 7, value);
  // The caller's flag is written only when the query succeeded.
  if (rc == 0) closed = value != 0;
  return rc;
}

int QeModelerGeometryNRImpl::splineIsPeriodicIn(bool inU, bool& periodic) {
  ACIS::Face* face = nullptr;
  if (int rc = singleFace(true, face)) return rc;
  double period = 0.0;
  // One call yields both the flag and the period; this method drops the period, and splinePeriodIn
  // drops the flag.
  return face->getNurbPeriod(periodic, period, inU);
}

int QeModelerGeometryNRImpl::splinePeriodIn(bool inU, double& period) {
  ACIS::Face* face = nullptr;
  if (int rc = singleFace(true, face)) return rc;
  bool periodic = false;
  return face->getNurbPeriod(periodic, period, inU);
}

// The flag that goes with control points is whether the surface is closed in u.
int QeModelerGeometryNRImpl::controlPointFlag(bool& flag) { return splineIsClosedIn(true, flag); }

int QeModelerGeometryNRImpl::getSplineControlPoints(int& countU, int& countV, QeGePoint3dArray& points) {
  ACIS::Face* face = nullptr;
  if (int rc = singleFace(true, face)) return rc;
  // The net comes with its weights; they are fetched and dropped, as this call has no place for
  // them.
  QeGeDoubleArray weights;
  return face->getNurbControlPoints(countU, countV, points, weights);
}

// Gives one point of the control net with its weight. Indexes start at 0, and one outside the net
// is thrown as eQeInvalidIndex, while other errors come back as codes.
int QeModelerGeometryNRImpl::getSplineControlPointAt(int i, int j, QeGePoint3d& point, double& weight, bool& flag) {
  ACIS::Face* face = nullptr;
  if (int rc = singleFace(true, face)) return rc;
  int countU = 0, countV = 0;
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  if (int rc = face->getNurbControlPoints(countU, countV, points, weights)) return rc;
  // Row i of the net holds the v points of the i-th u position.
  if (i < 0 || j < 0 || j >= countV) throw QeError(eQeInvalidIndex);
  // With 4 points in v, i = 2 and j = 1 give 4 * 2 + 1 = 9. The product is taken in 64 bits so
  // that a huge i cannot overflow. The next test also bounds i: in a net of 3 by 4, i = 3 gives at
  // least 12, past the last point.
  const long long at = static_cast<long long>(countV) * i + j;
  if (at >= static_cast<long long>(points.length())) throw QeError(eQeInvalidIndex);
  point = points[static_cast<int>(at)];
  // A surface that is not rational has no weights and reports 0.0, which must not be used as a
  // factor.
  weight = at < static_cast<long long>(weights.length()) ? weights[static_cast<int>(at)] : 0.0;
  return controlPointFlag(flag);
}

// ---------------------------------------------------------------------------
// The named operations as the interface reaches them: each unpacks the
// caller's values (layouts beside QeModelerArgs).

namespace {

// Flattens the matrix row by row: entry [1][3] lands at 4 * 1 + 3 = 7. getSubentMaterialMapper
// reads it back in the same order.
std::array<double, 16> rowsOf(const QeGeMatrix3d& m) {
  std::array<double, 16> rows{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) rows[std::size_t(4 * i + j)] = m.entry[i][j];
  return rows;
}

}  // namespace

int QeModelerGeometryNRImpl::brepSlot(QeModelerArgs& a) {
  // The pack is checked before any slot is read; the methods below keep to the same order.
  if (!a.holds(2)) return eQeInvalidInput;
  return setSubentPath(a.at<QeBrEntity>(0), a.at<const QeDbFullSubentPath>(1));
}

int QeModelerGeometryNRImpl::subentityAt(QeModelerArgs& a) {
  if (!a.holds(3)) return eQeInvalidInput;
  return copySubentity(a.at<int>(0), a.at<int>(1), a.at<QeDbEntityPtr>(2));
}

int QeModelerGeometryNRImpl::getSubentPathsAtGsMarker(QeModelerArgs& a) {
  if (!a.holds(6)) return eQeInvalidInput;
  // Slot 0 is the type, 1 the marker, 4 the list of paths and 5 the ids; slots 2 and 3 are not
  // read.
  const auto& ids = a.at<const std::vector<QeDbObjectId>>(5);
  // The modeler names paths by handles; the caller's ids go back on them.
  std::vector<std::uint64_t> handles;
  for (const QeDbObjectId& id : ids) handles.push_back(id.handle().value());
  std::vector<QeBrSubentPath> found;
  const int rc = subentPathsAtMarker(a.at<int>(0), a.at<std::int32_t>(1), found, handles);
  auto& paths = a.at<std::vector<QeDbFullSubentPath>>(4);
  // Each path gets the caller's whole id list in place of the handles. Paths found before an error
  // are handed over too, along with the error code.
  for (const QeBrSubentPath& f : found) paths.push_back(QeDbFullSubentPath{ids, f.type, f.index});
  return rc;
}

int QeModelerGeometryNRImpl::collectEdgeCurves(QeModelerArgs& a) {
  if (!a.holds(1)) return eQeInvalidInput;
  return edgeCurves(a.at<std::vector<std::shared_ptr<QeGeCurve3d>>>(0)) ? 0 : qemod::kGeneralModelingFailure;
}

int QeModelerGeometryNRImpl::getSubentColor(QeModelerArgs& a) {
  if (!a.holds(3)) return eQeInvalidInput;
  return getSubentColor(a.at<int>(0), a.at<int>(1), a.at<QeEntityColor>(2));
}

int QeModelerGeometryNRImpl::setSubentMaterial(QeModelerArgs& a) {
  if (!a.holds(3)) return eQeInvalidInput;
  // The setter takes an object id and stores its handle; the getter below gives back the bare
  // 64-bit handle, so the caller has to find the object itself.
  return setSubentMaterial(a.at<int>(0), a.at<int>(1), a.at<const QeDbObjectId>(2).handle().value());
}

int QeModelerGeometryNRImpl::getSubentMaterial(QeModelerArgs& a) {
  if (!a.holds(3)) return eQeInvalidInput;
  return getSubentMaterial(a.at<int>(0), a.at<int>(1), a.at<std::uint64_t>(2));
}

int QeModelerGeometryNRImpl::setSubentMaterialMapper(QeModelerArgs& a) {
  if (!a.holds(3)) return eQeInvalidInput;
  const auto& mapper = a.at<const QeGiMapper>(2);
  // Only the u tiling is stored, as the second of three flags.
  return setSubentMaterialMapper(a.at<int>(0), a.at<int>(1), mapper.projection, mapper.uTiling, mapper.autoTransform,
                                 rowsOf(mapper.transform));
}

int QeModelerGeometryNRImpl::getSubentMaterialMapper(QeModelerArgs& a) {
  if (!a.holds(3)) return eQeInvalidInput;
  double rows[16];
  std::int32_t flags[3];
  // Read into local storage first, so that an error leaves the caller's mapper untouched.
  const int rc = getSubentMaterialMapper(a.at<int>(0), a.at<int>(1), rows, flags);
  if (rc != 0) return rc;
  auto& mapper = a.at<QeGiMapper>(2);
  mapper.projection = flags[0];
  // The model keeps a single tiling flag, so it is given back for both directions.
  mapper.uTiling = mapper.vTiling = flags[1];
  mapper.autoTransform = flags[2];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) mapper.transform.entry[i][j] = rows[4 * i + j];
  return 0;
}

int QeModelerGeometryNRImpl::setBodyMaterialMapper(QeModelerArgs& a) {
  if (!a.holds(1)) return eQeInvalidInput;
  const auto& mapper = a.at<const QeGiMapper>(0);
  return setMaterialMapper(mapper.projection, mapper.uTiling, mapper.autoTransform, rowsOf(mapper.transform));
}

int QeModelerGeometryNRImpl::modelerCall27(QeModelerArgs& a) {
  // Sets up to two output values to 0. A shorter pack or a null slot is accepted: with one value
  // only that one is cleared.
  for (int i = 0; i < 2 && i < a.count; ++i)
    if (a.values[i]) a.at<std::uint32_t>(i) = 0;
  return 0;
}

int QeModelerGeometryNRImpl::modelerCall28(QeModelerArgs&) { return 0; }

int QeModelerGeometryNRImpl::modelerCall38(QeModelerArgs& a) {
  if (!a.holds(9)) return eQeInvalidInput;
  return getSplineDefinition(a.at<int>(0), a.at<int>(1), a.at<bool>(2), a.at<int>(3), a.at<int>(4),
                             a.at<QeGePoint3dArray>(5), a.at<QeGeDoubleArray>(6), a.at<std::vector<double>>(7),
                             a.at<std::vector<double>>(8));
}

// One out value: a pack without it is 5.
#define QE_SPLINE_SLOT(call, Type, query)                            \
  int QeModelerGeometryNRImpl::call(QeModelerArgs& a) {               \
    return a.holds(1) ? query(a.at<Type>(0)) : eQeInvalidInput;      \
  }
// The calls go in pairs, the even number for u and the odd one for v.
QE_SPLINE_SLOT(modelerCall40, int, splineNumControlPointsU)
QE_SPLINE_SLOT(modelerCall41, int, splineNumControlPointsV)
QE_SPLINE_SLOT(modelerCall42, int, splineNumKnotsU)
QE_SPLINE_SLOT(modelerCall43, int, splineNumKnotsV)
QE_SPLINE_SLOT(modelerCall44, std::vector<double>, splineKnotsU)
QE_SPLINE_SLOT(modelerCall45, std::vector<double>, splineKnotsV)
QE_SPLINE_SLOT(modelerCall46, int, splineDegreeU)
QE_SPLINE_SLOT(modelerCall47, int, splineDegreeV)
QE_SPLINE_SLOT(modelerCall48, bool, splineIsClosedU)
QE_SPLINE_SLOT(modelerCall49, bool, splineIsClosedV)
QE_SPLINE_SLOT(modelerCall50, bool, splineIsPeriodicU)
QE_SPLINE_SLOT(modelerCall51, bool, splineIsPeriodicV)
QE_SPLINE_SLOT(modelerCall52, double, splinePeriodU)
QE_SPLINE_SLOT(modelerCall53, double, splinePeriodV)
#undef QE_SPLINE_SLOT

int QeModelerGeometryNRImpl::modelerCall58(QeModelerArgs& a) {
  return a.holds(1) ? controlPointFlag(a.at<bool>(0)) : eQeInvalidInput;
}

int QeModelerGeometryNRImpl::modelerCall74(QeModelerArgs& a) {
  if (!a.holds(3)) return eQeInvalidInput;
  return getSplineControlPoints(a.at<int>(0), a.at<int>(1), a.at<QeGePoint3dArray>(2));
}

int QeModelerGeometryNRImpl::modelerCall76(QeModelerArgs& a) {
  if (!a.holds(5)) return eQeInvalidInput;
  // Slots 0 and 1 are the indexes i and j; the point, its weight and the flag come back in slots 2
  // to 4.
  return getSplineControlPointAt(a.at<int>(0), a.at<int>(1), a.at<QeGePoint3d>(2), a.at<double>(3), a.at<bool>(4));
}

// ---------------------------------------------------------------------------
// With drawing.

QeModelerGeometryImpl::QeModelerGeometryImpl() : m_renderer(std::make_unique<QeBrepRendererImpl>()) {
  m_renderer->setSettings(qeBrepProgramSettings());
  // The object holds a reference on the module that owns its class for as long as it lives; the
  // destructor gives it back.
  if (QeRxClass* cls = QeModelerGeometryImpl::desc()) m_module = cls->ownerModule();
  if (m_module) m_module->addRef();
}

QeModelerGeometryImpl::~QeModelerGeometryImpl() {
  // Reset by hand because members are otherwise destroyed after this body, which would be after
  // the module reference is released.
  m_renderer.reset();
  if (m_module) m_module->release();
}

void QeModelerGeometryImpl::invalidateCache() {
  // Unbinding makes the next draw bind to whatever file is held then. Without it bindBody would
  // keep the old binding and the renderer would go on with the previous model.
  m_boundBrep = QeBrBrep();
  QeModelerGeometryNRImpl::invalidateCache();
}

void QeModelerGeometryImpl::enableRenderCache() {
  try {
    m_renderer->enableCache();
  } catch (...) {
  }
}

void QeModelerGeometryImpl::disableRenderCache(bool deleteCache) {
  try {
    m_renderer->disableCache(deleteCache);
  } catch (...) {
  }
}

bool QeModelerGeometryImpl::isRenderCacheEnabled() const {
  try {
    return m_renderer->isCacheEnabled();
  } catch (...) {
    return false;
  }
}

void QeModelerGeometryImpl::transformBy(const QeGeMatrix3d& matrix) {
  // The body moves first. If that throws, the exception leaves before the cache is touched, and
  // the two still agree.
  QeModelerGeometryNRImpl::transformBy(matrix);
  try {
    // Moving the cached geometry along spares building it again.
    m_renderer->transformCache(matrix);
  } catch (...) {
    // The body moved; a cache left where it was would draw it in the old place.
    invalidateCache();
  }
}

void QeModelerGeometryImpl::bindBody() {
  // Binds once and keeps the binding until invalidateCache clears it. The renderer is given the
  // address of the member, not of a temporary, because it goes on using the brep in later draws.
  if (m_boundBrep.isNull() && file()) {
    m_boundBrep.set(*file());
    m_renderer->setBrep(&m_boundBrep);
  }
}

bool QeModelerGeometryImpl::drawWorld(QeGiCommonDraw* draw, std::uint32_t flags, const std::uint32_t* isolines) {
  // Without a renderer there is nothing to draw, and that counts as done here; drawViewport
  // answers false in the same case.
  if (!m_renderer) return true;
  try {
    bindBody();
    m_renderer->enableCache();
    // Counts beyond the renderer's cap are its to clamp.
    std::int32_t counts[2] = {};
    if (isolines) {
      // The two counts change places on the way to the renderer: {4, 6} from the caller becomes
      // {6, 4}. The cap at the largest signed value keeps a huge unsigned count from turning
      // negative.
      counts[0] = std::int32_t(std::min<std::uint32_t>(isolines[1], 0x7FFFFFFF));
      counts[1] = std::int32_t(std::min<std::uint32_t>(isolines[0], 0x7FFFFFFF));
    }
    // Without isolines from the caller the renderer gets null, not two zeros, so it can tell no
    // counts from counts of 0.
    return m_renderer->draw(draw, flags, isolines ? counts : nullptr);
  } catch (...) {
    return false;
  }
}

bool QeModelerGeometryImpl::drawViewport(QeGiCommonDraw* draw) {
  if (!m_renderer) return false;
  try {
    auto* viewportDraw = dynamic_cast<QeGiViewportDraw*>(draw);
    // Silhouettes depend on the view, so a draw object that is not a viewport's is refused.
    if (!viewportDraw) return false;
    bindBody();
    m_renderer->enableCache();
    return m_renderer->drawSilhouettes(viewportDraw);
  } catch (...) {
    return false;
  }
}

// Sets the render tolerance from a deviation between 0.01 and 10. True means that the value was
// accepted, even if it changed nothing.
bool QeModelerGeometryImpl::setDeviation(double deviation) {
  QeBrepRenderSettings* settings = m_renderer ? m_renderer->settings() : nullptr;
  if (!settings || settings->reservedFlag == 0) return false;
  // Written as a negated range test so that NaN is refused too.
  if (!(deviation >= 0.01 && deviation <= 10.0)) return false;
  // The level falls as the deviation grows: 0.01 gives 12.342 + 17.6578 = 29.9998, 1 gives 12.342
  // and 10 gives 3.5131.
  const double level = 12.342 - 8.8289 * std::log10(deviation);
  // Setting the same deviation again must not throw away a good cache, so differences within
  // rounding are ignored.
  if (std::fabs(level - settings->normalTolerance) > 1e-10) {
    settings->normalTolerance = level;
    invalidateCache();
  }
  return true;
}
