#pragma once
// The boundary-representation interfaces every topology record answers,
// and the traversal implementations that step from an owner to its
// elements. A null interface pointer means there is no entity.
//
// Every nextX (first, current) follows one protocol: with no first, the
// owner's first element becomes the current; otherwise the element after
// the current (or after first) in the owner's chain does; past the last,
// the owner's first again (the walk wraps round, so a walk started at the
// first element comes back to it).

#include <cstdint>
#include <memory>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"

class QeGeCurve3d;
class QeGeNurbCurve2d;
class QeGeNurbCurve3d;
class QeGeNurbSurface;
class QeGeSurface;
class QeIBrFile;
class QeIBrBrep;
class QeIBrComplex;
class QeIBrShell;
class QeIBrFace;
class QeIBrLoop;
class QeIBrCoedge;
class QeIBrEdge;
class QeIBrVertex;

class QeIBrEntity {
public:
  virtual ~QeIBrEntity() = default;
  virtual bool isEqualTo(const QeIBrEntity* other) const { return this == other; }
  virtual bool flagA() const { return false; }
  virtual bool flagB() const { return true; }
  // The owning file; null for a record without one.
  virtual QeIBrFile* brepFile() const = 0;
  virtual bool flagC() const { return true; }
  // Kind 1 face, 2 edge, 3 vertex with its number: 0, or eQeUnrecoverableErrors (outputs
  // untouched) for a number of 0 or less; eQeNotImplementedYet for other records.
  virtual int getSubentityId(int& kind, int& number) const {
    (void)kind;
    (void)number;
    return eQeNotImplementedYet;
  }
  virtual int notImplementedA(void*, void*, void*, void*) const { return eQeNotImplementedYet; }
  virtual int notImplementedB(void*, void*, void*, void*) const { return eQeNotImplementedYet; }
};

class QeIBrFile : public QeIBrEntity {
public:
  virtual QeIBrComplex* nextLump(QeIBrComplex* first, QeIBrComplex*& current) = 0;
  virtual QeIBrEdge* nextEdge(QeIBrEdge* first, QeIBrEdge*& current) = 0;
  virtual QeIBrFace* nextFace(QeIBrFace* first, QeIBrFace*& current) = 0;
  virtual QeIBrShell* nextShell(QeIBrShell* first, QeIBrShell*& current) = 0;
  virtual QeIBrVertex* nextVertex(QeIBrVertex* first, QeIBrVertex*& current) = 0;
  virtual QeIBrBrep* nextBody(QeIBrBrep* first, QeIBrBrep*& current) = 0;
  // Kind 1 face, 2 edge, 3 vertex, 1-based; null for anything else.
  virtual QeIBrEntity* brepEntityAt(int kind, int number) = 0;
};

class QeIBrBrep : public QeIBrEntity {
public:
  // The body's placement with its scale; false (output untouched) without one.
  virtual bool getTransformation(QeGeMatrix3d& out) const = 0;
};

class QeIBrComplex : public QeIBrEntity {
public:
  virtual QeIBrShell* nextShell(QeIBrShell* first, QeIBrShell*& current) = 0;
};

class QeIBrShell : public QeIBrEntity {
public:
  virtual QeIBrComplex* getComplex() const = 0;
  virtual QeIBrFace* nextFace(QeIBrFace* first, QeIBrFace*& current) = 0;
};

class QeIBrFace : public QeIBrEntity {
public:
  // The NURBS form over the face's bounds; false without a surface.
  virtual bool getNurbSurface(QeGeNurbSurface& out) = 0;
  // A new surface owned by the caller: a plane bounded to the face's
  // envelope, a cone or cylinder to its axial range. ACIS::ABException 6
  // for a face without a surface record.
  virtual std::unique_ptr<QeGeSurface> getSurface() = 0;
  // 58 until a surface record with a definition gives its type; true for
  // any other type.
  virtual bool getSurfaceType(int& type) const = 0;
  // A reversed spline definition turns the face's sense round.
  virtual bool agreesWithSurface() const = 0;
  virtual QeIBrShell* getShell() const = 0;
  virtual QeIBrLoop* nextLoop(QeIBrLoop* first, QeIBrLoop*& current) = 0;
  virtual bool getTrueColor(std::int32_t& value) const = 0;
  virtual bool getColorIndex(std::uint16_t& index) const = 0;
  // The first material attribute's id; false without one.
  virtual bool getMaterial(std::uint64_t& id) const = 0;
  // The first mapper attribute's matrix and its three mapping flags.
  virtual bool getMaterialMapper(double matrix[16], std::uint8_t flags[3]) const = 0;
  virtual bool alwaysFalse(void*, void*) const { return false; }
};

class QeIBrLoop : public QeIBrEntity {
public:
  virtual QeIBrFace* getFace() const = 0;
  // Over the ring from the loop's start coedge.
  virtual QeIBrCoedge* nextCoedge(QeIBrCoedge* first, QeIBrCoedge*& current) = 0;
  // The start vertices of the ring's coedges, from the start coedge's.
  virtual QeIBrVertex* nextVertex(QeIBrVertex* first, QeIBrVertex*& current) = 0;
  // The first coedge of the ring on the edge; null when none.
  virtual QeIBrCoedge* coedgeOfEdge(const QeIBrEdge* edge) = 0;
  virtual std::unique_ptr<QeGeNurbCurve2d> createParamCurve(const QeIBrEdge* edge) = 0;
  virtual bool getParamCurve(const QeIBrEdge* edge, QeGeNurbCurve2d& out) = 0;
  // The edge's curve as the loop's coedge runs it; owned by the caller.
  virtual std::unique_ptr<QeGeCurve3d> createOrientedCurve(const QeIBrEdge* edge) = 0;
  virtual bool getOrientedNurbCurve(const QeIBrEdge* edge, QeGeNurbCurve3d& out) = 0;
  virtual bool isCoedgeForward(const QeIBrCoedge* coedge) const = 0;
  virtual int alwaysZero(void*) const { return 0; }
};

class QeIBrCoedge : public QeIBrEntity {
public:
  virtual QeIBrEdge* getEdge() const = 0;
  // Null for a coedge of a wire.
  virtual QeIBrLoop* getLoop() const = 0;
  // With no first this coedge; then the partners, null (current back at
  // first) when the partners run out.
  virtual QeIBrCoedge* nextPartner(QeIBrCoedge* first, QeIBrCoedge*& current) = 0;
};

class QeIBrEdge : public QeIBrEntity {
public:
  virtual QeIBrVertex* getStartVertex() const = 0;
  virtual QeIBrVertex* getEndVertex() const = 0;
  // 23 line segment, 17 elliptical arc, 42 NURBS, 54 none usable.
  virtual int getCurveType() const = 0;
  // 0 with the curve (owned by the caller), eQeDegenerateGeometry and null without a curve record.
  virtual int getCurve(QeGeCurve3d*& out) = 0;
  // The piece between the vertices in the curve's own direction.
  virtual std::unique_ptr<QeGeCurve3d> createCurve() = 0;
  virtual bool getNurbCurve(QeGeNurbCurve3d& out) = 0;
  virtual bool isForward() const = 0;
  // Over the coedges around the edge.
  virtual QeIBrCoedge* nextCoedge(QeIBrCoedge* first, QeIBrCoedge*& current) = 0;
  virtual bool hasColor(int kinds) const = 0;
  // The edge's own, else its face's.
  virtual bool getTrueColor(std::int32_t& value) const = 0;
  virtual bool getColorIndex(std::uint16_t& index) const = 0;
};

class QeIBrVertex : public QeIBrEntity {
public:
  // ACIS::ABException 2 for a vertex without a point.
  virtual void getPoint(QeGePoint3d& out) const = 0;
  // The edges starting or ending here, and the loops with such an edge,
  // by a circular scan of the file's records; null with no first.
  virtual QeIBrEdge* nextEdge(QeIBrEdge* first, QeIBrEdge*& current) = 0;
  virtual QeIBrLoop* nextLoop(QeIBrLoop* first, QeIBrLoop*& current) = 0;
  // The vertex's parameters on the surface of the loop's face; false when
  // the face makes no surface.
  virtual bool getSurfaceParam(QeGePoint2d& out, QeIBrLoop* loop) const = 0;
};

// ---------------------------------------------------------------------------
// Traversal implementations, shared by the copies of a traverser.

class QeIBaseTraverser : public QeRxObject {
public:
  // Back at the first element after a step; never initialised: done.
  virtual bool done() const = 0;
  virtual void next() = 0;
  virtual void restart() = 0;
  virtual bool isEqualTo(const QeIBaseTraverser* other) const = 0;
  virtual bool isNull() const = 0;
};

template <class Owner, class Element>
class QeITraverser : public QeIBaseTraverser {
public:
  ~QeITraverser() override { owner = nullptr, first = nullptr, current = nullptr; }
  // False, changing nothing, without an owner or a first element.
  virtual bool init(Owner* o, Element* f, Element* c = nullptr) {
    if (!o || !f) return false;
    owner = o;
    first = f;
    current = c != f ? c : nullptr;
    return true;
  }
  bool done() const override { return !first || current == first; }
  void restart() override { init(owner, first, nullptr); }
  bool isEqualTo(const QeIBaseTraverser* other) const override {
    const auto* o = dynamic_cast<const QeITraverser*>(other);
    return o && o->owner == owner && o->element() == element();
  }
  bool isNull() const override { return owner == nullptr; }
  Element* element() const { return current ? current : first; }

  Owner* owner = nullptr;
  Element* first = nullptr;
  Element* current = nullptr;
};

#define QE_IBR_TRAVERSER(Name, Owner, Element, step)                       \
  class Name : public QeITraverser<Owner, Element> {                       \
  public:                                                                  \
    void next() override {                                                 \
      if (owner && first) owner->step(first, current);                    \
    }                                                                      \
  };

QE_IBR_TRAVERSER(QeITrBrepComplex, QeIBrFile, QeIBrComplex, nextLump)
QE_IBR_TRAVERSER(QeITrBrepFace, QeIBrFile, QeIBrFace, nextFace)
QE_IBR_TRAVERSER(QeITrBrepEdge, QeIBrFile, QeIBrEdge, nextEdge)
QE_IBR_TRAVERSER(QeITrComplexShell, QeIBrComplex, QeIBrShell, nextShell)
QE_IBR_TRAVERSER(QeITrShellFace, QeIBrShell, QeIBrFace, nextFace)
QE_IBR_TRAVERSER(QeITrFaceLoop, QeIBrFace, QeIBrLoop, nextLoop)
QE_IBR_TRAVERSER(QeITrLoopEdge, QeIBrLoop, QeIBrCoedge, nextCoedge)
QE_IBR_TRAVERSER(QeITrLoopVertex, QeIBrLoop, QeIBrVertex, nextVertex)
#undef QE_IBR_TRAVERSER

// The coedges around an edge, from one that lies in a loop.
class QeITrEdgeLoop : public QeIBaseTraverser {
public:
  ~QeITrEdgeLoop() override { first = nullptr, current = nullptr; }
  // False unless the coedge is the edge's and lies in a loop.
  bool init(QeIBrEdge* edge, QeIBrCoedge* coedge, QeIBrCoedge* at = nullptr) {
    if (!edge || !coedge || coedge->getEdge() != edge || !coedge->getLoop()) return false;
    first = coedge;
    current = at != coedge ? at : nullptr;
    return true;
  }
  bool done() const override { return !first || current == first; }
  void next() override {
    if (first) first->nextPartner(first, current);
  }
  void restart() override { current = nullptr; }
  bool isEqualTo(const QeIBaseTraverser* other) const override {
    const auto* o = dynamic_cast<const QeITrEdgeLoop*>(other);
    return o && o->first == first && o->element() == element();
  }
  bool isNull() const override { return first == nullptr; }
  QeIBrCoedge* element() const { return current ? current : first; }

  QeIBrCoedge* first = nullptr;
  QeIBrCoedge* current = nullptr;
};
