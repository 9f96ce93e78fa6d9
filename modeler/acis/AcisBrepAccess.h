#pragma once
// Access to a model's boundary: values bound to one body, lump, shell, face,
// loop, edge or vertex, and traversers that walk from an owner to its
// elements. The renderer and the modeler read models only through these.
//
// One vocabulary serves every caller. The renderer's older names, for those
// who know them: setBrep/setFace/setLoop/setEdge = startAtBody/startAtFace/
// startAtLoop/startAtEdge; setLoopAndEdge = startAtLoopEdge; setEdgeAndLoop =
// startAtEdgeLoop; done = atEnd; next = advance; restart = rewind; isEqualTo =
// samePosition (traversers) and sameEntity (values); getFace/getLoop/getEdge/
// getVertex = currentFace/currentLoop/currentEdge/currentVertex;
// createOrientedCurve = currentCurve; isCoedgeForward = loopSense;
// agreesWithSurface = !isReversed; getNurbSurface = getSurfaceAsNurb;
// QeBrEdge::createCurve = curve, getCurveType = curveType, getStartVertex/
// getEndVertex = vertex1/vertex2, isForward = sameSense; QeBrVertex::getPoint
// = point; QeBrLoop::getFace = face; isNull as it stands.
//
// A value remembers the model's generation when it was bound: once the model
// has changed (or is gone) every use raises QeBrException eQeBrUnbound instead
// of reaching records that may no longer exist.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/QeGeInterval.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeError.h"

class QeGeCurve3d;
class QeGeNurbCurve2d;
class QeGeSurface;
class QeGeNurbSurface;
class QeGeNurbCurve2d;

namespace ACIS {
class File;
class ENTITY;
class Coedge;
} // namespace ACIS

// B-rep statuses.
enum QeBrStatus {
  eQeBrNoFirstElement = 3013, // the owner has no first element
  eQeBrNoGeometry = 3020,     // a loop or edge without usable geometry
  eQeBrUnbound = 3021,        // unbound, or the model changed since binding
};

// "BREP error %d"; its result code is eQeInvalidInput.
class QeBrErrorContext : public QeErrorContext {
public:
  explicit QeBrErrorContext(int status) : m_status(status) {}
  QeString messageText() const override;
  QeResult resultCode() const override { return eQeInvalidInput; }
  int status() const { return m_status; }

private:
  int m_status;
};

class QeBrException : public QeError {
public:
  explicit QeBrException(int status);
  int status() const;
};

// Where a value came from: the object ids of the drawing entity's path, the
// kind (0 the body, 1 face, 2 edge, 3 vertex) and the 1-based number.
struct QeBrSubentPath {
  std::vector<std::uint64_t> ids;
  int type = 0;
  int index = 0;
};

class QeBrBrep;

class QeBrEntity {
public:
  virtual ~QeBrEntity() = default;
  // Unbound, or bound into a model that has changed since.
  bool isNull() const;
  // Bound once, whether or not its model has changed since.
  bool everBound() const { return m_stamp != nullptr; }
  bool isEqualTo(const QeBrEntity& other) const;
  // Type 0 binds the body itself; 1, 2, 3 the face, edge or vertex of that
  // number (eQeWrongSubentityType when there is none); another type is
  // eQeWrongSubentityType.
  int setSubentPath(const QeBrBrep& body, const QeBrSubentPath& path);
  // eQeUnrecoverableErrors when unbound or without ids; eQeWrongObjectType for a record that has no
  // number.
  int getSubentPath(QeBrSubentPath& out) const;

  // For the model's own code: the record (null for a body), after the check.
  ACIS::ENTITY* record() const;
  ACIS::File* file() const;

protected:
  void bind(ACIS::File* file, ACIS::ENTITY* record, std::shared_ptr<const std::vector<std::uint64_t>> path);
  template <class T> T* as() const;

  ACIS::File* m_file = nullptr;
  ACIS::ENTITY* m_record = nullptr;
  std::shared_ptr<const std::uint64_t> m_stamp;
  std::uint64_t m_generation = 0;
  std::shared_ptr<const std::vector<std::uint64_t>> m_ownerPath;

  friend class QeBrTraverser;
  friend class QeBrEdge;
  friend class QeBrLoop;
  friend class QeBrLoopEdgeTraverser;
  friend class QeBrEdgeLoopTraverser;
};

class QeBrBrep : public QeBrEntity {
public:
  QeBrBrep() = default;
  explicit QeBrBrep(ACIS::File& file);
  void set(ACIS::File& file);
  // The first body's placement; false without one.
  bool getTransformation(QeGeMatrix3d& out) const;
  // 0 none, 1 wire, 2 solid, 3 region, 4 sheet.
  int bodyKind() const;
};

class QeBrComplex : public QeBrEntity {};
class QeBrShell : public QeBrEntity {};

class QeBrFace : public QeBrEntity {
public:
  bool agreesWithSurface() const;
  // A new surface owned by the caller; null for a surface kept only as
  // data (spline surfaces, until their geometry is built). A face without
  // a surface record is code 6.
  std::unique_ptr<QeGeSurface> getSurface() const;
  // Planes: the parameter ranges their boundary spans, 1% wider on each
  // side; cones and cylinders: the axial range so (v unbounded), ending at
  // the apex when the boundary comes that close. False for other surfaces.
  bool getParamBounds(QeGeInterval& u, QeGeInterval& v) const;
  // 0, or eQeUnrecoverableErrors when the face's surface has no NURBS form.
  int getNurbSurface(QeGeNurbSurface& out) const;
  // 0 with the geometry type, eQeUnrecoverableErrors when there is no usable
  // surface (type 58); an unbound face returns eQeBrUnbound instead of raising
  // it.
  int getSurfaceType(int& type) const;
  bool getColor(QeEntityColor& out) const;
  bool getMaterial(std::uint64_t& id) const;
  bool getMaterialMapper(double matrix[16], std::int32_t flags[3]) const;
};

class QeBrVertex : public QeBrEntity {
public:
  bool getPoint(QeGePoint3d& out) const;
};

class QeBrEdge : public QeBrEntity {
public:
  // 23 line segment, 17 elliptical arc, 42 NURBS, 54 none usable.
  int getCurveType() const;
  // The piece between the vertices in the curve's own direction; null
  // without a curve.
  std::unique_ptr<QeGeCurve3d> createCurve() const;
  bool isForward() const;
  bool getStartVertex(QeBrVertex& out) const;
  bool getEndVertex(QeBrVertex& out) const;
  bool getColor(QeEntityColor& out) const;
};

class QeBrLoop : public QeBrEntity {
public:
  QeBrFace getFace() const;
};

// --- traversers ---------------------------------------------------------------------------

struct QeBrWalk;

class QeBrTraverser {
public:
  QeBrTraverser(const QeBrTraverser& other);
  QeBrTraverser& operator=(const QeBrTraverser&) = delete;
  virtual ~QeBrTraverser();
  bool done() const;
  int next();
  int restart();
  bool isEqualTo(const QeBrTraverser& other) const;

protected:
  explicit QeBrTraverser(int kind);
  // Starts at the owner's first element: eQeUnrecoverableErrors for an owner of
  // another kind, eQeBrNoFirstElement without elements (the traverser keeps its
  // place).
  int start(const QeBrEntity& owner, ACIS::File* file, ACIS::ENTITY* ownerRecord, int failure = eQeBrNoFirstElement);
  template <class V> V current() const;
  ACIS::ENTITY* currentRecord() const;
  void check() const;

  std::shared_ptr<QeBrWalk> m_walk;
  std::shared_ptr<const std::vector<std::uint64_t>> m_ownerPath;
  friend class QeBrLoopEdgeTraverser;
  friend class QeBrEdgeLoopTraverser;
};

class QeBrBrepComplexTraverser : public QeBrTraverser {
public:
  QeBrBrepComplexTraverser();
  int setBrep(const QeBrBrep& body);
  QeBrComplex getComplex() const;
};

class QeBrComplexShellTraverser : public QeBrTraverser {
public:
  QeBrComplexShellTraverser();
  int setComplex(const QeBrComplex& lump);
  QeBrShell getShell() const;
};

class QeBrShellFaceTraverser : public QeBrTraverser {
public:
  QeBrShellFaceTraverser();
  int setShell(const QeBrShell& shell);
  QeBrFace getFace() const;
};

class QeBrBrepFaceTraverser : public QeBrTraverser {
public:
  QeBrBrepFaceTraverser();
  int setBrep(const QeBrBrep& body);
  QeBrFace getFace() const;
};

class QeBrBrepEdgeTraverser : public QeBrTraverser {
public:
  QeBrBrepEdgeTraverser();
  int setBrep(const QeBrBrep& body);
  QeBrEdge getEdge() const;
};

class QeBrFaceLoopTraverser : public QeBrTraverser {
public:
  QeBrFaceLoopTraverser();
  int setFace(const QeBrFace& face);
  QeBrLoop getLoop() const;
};

class QeBrEdgeLoopTraverser;

class QeBrLoopEdgeTraverser : public QeBrTraverser {
public:
  QeBrLoopEdgeTraverser();
  // eQeBrNoGeometry for a loop without coedges or whose first coedge has no edge.
  int setLoop(const QeBrLoop& loop);
  // Starts at the coedge where the other traverser stands.
  int setLoopAndEdge(const QeBrEdgeLoopTraverser& around);
  QeBrEdge getEdge() const;
  QeBrLoop getLoop() const;
  // The current edge's curve running the way the coedge runs.
  std::unique_ptr<QeGeCurve3d> createOrientedCurve() const;
  // The current edge's curve in the face's parameters: 0, or eQeDegenerateGeometry without one.
  int getParamCurve(QeGeNurbCurve2d& out) const;
  bool isCoedgeForward() const;
  // The coedge's curve in the face's parameter plane, running with the edge
  // over the edge curve's own parameters; false when the coedge has none (or
  // one that cannot be had as a NURBS curve).
  bool paramCurveAlongEdge(QeGeNurbCurve2d& out) const;
};

class QeBrLoopVertexTraverser : public QeBrTraverser {
public:
  QeBrLoopVertexTraverser();
  int setLoop(const QeBrLoop& loop);
  QeBrVertex getVertex() const;
};

// The loops around an edge, one per coedge of the edge.
class QeBrEdgeLoopTraverser : public QeBrTraverser {
public:
  QeBrEdgeLoopTraverser();
  int setEdge(const QeBrEdge& edge);
  int setEdgeAndLoop(const QeBrLoopEdgeTraverser& along);
  QeBrLoop getLoop() const;
  QeBrEdge getEdge() const;
};
