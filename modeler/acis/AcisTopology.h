#pragma once
// The boundary graph of a model: body, lump, shell, face, loop, coedge, edge,
// vertex, wire and point, with the tolerant coedge, edge and vertex.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeMatrix3d.h"
#include "modeler/acis/AcisBrepInterfaces.h"
#include "modeler/acis/AcisEntity.h"

class QeGeCurve3d;
class QeGeNurbCurve2d;
class QeGeNurbCurve3d;
class QeGePoint2d;

namespace ACIS {

class Curve;
class CurveDef;
class Surface;
class TransformRecord;
class Lump;
class Shell;
class Face;
class Loop;
class Coedge;
class Edge;
class Vertex;
class Wire;
class Point;

// Rings and chains are followed at most as many steps as the file has
// records; a walk that needs more never comes back and the model is
// malformed (code 2).
int walkLimit(const File* file);
[[noreturn]] void failRing(const char* what);

// True while pointers are restored for a write subset: the links that lead
// sideways or back up the graph are then left alone.
template <class W> bool collectingRestore(W& w) {
  if constexpr (W::restoring) return w.collect();
  else return false;
}

class Body : public ENTITYPatTemplate, public QeIBrBrep {
public:
  // QeIBrBrep
  QeIBrFile* brepFile() const override;
  bool flagC() const override { return false; }
  using ENTITYPatTemplate::ENTITYPatTemplate;
  std::string typeName(int) const override { return "body"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.pointer(m_lump);
    w.pointer(m_wire);
    w.pointer(m_transform);
  }
  ACIS_FIELD_IO

  Lump* lump() const;
  Wire* wire() const;
  TransformRecord* transform() const;
  void setLump(Lump* lump);
  void setWire(Wire* wire);
  // A plane record from the plane's point and normal, then a face on the
  // loop, its shell, lump, and this body's lump.
  void makePlanar(Loop* loop, const QeGePoint3d& root, const QeGeVector3d& normal);
  bool isPlanarRegion() const;
  void transformBy(const QeGeMatrix3d& x);
  // The transform's matrix with its scale; false without a transform.
  bool getTransformation(QeGeMatrix3d& out) const override;

private:
  AUXPointer m_lump, m_wire, m_transform;
};

class Lump : public ENTITYPatTemplate, public QeIBrComplex {
public:
  // QeIBrComplex
  QeIBrFile* brepFile() const override;
  bool flagC() const override { return false; }
  QeIBrShell* nextShell(QeIBrShell* first, QeIBrShell*& current) override;
  using ENTITYPatTemplate::ENTITYPatTemplate;
  explicit Lump(Shell* shell);
  std::string typeName(int) const override { return "lump"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.pointer(m_next);
    w.pointer(m_shell);
    w.pointer(m_body);
  }
  ACIS_FIELD_IO

  Lump* next() const;
  Shell* shell() const;
  Body* body() const;
  void setBody(Body* b);
  void setShell(Shell* s);

private:
  AUXPointer m_next, m_shell, m_body;
};

class Shell : public ENTITYPatTemplate, public QeIBrShell {
public:
  // QeIBrShell
  QeIBrFile* brepFile() const override;
  bool flagC() const override { return false; }
  QeIBrComplex* getComplex() const override;
  QeIBrFace* nextFace(QeIBrFace* first, QeIBrFace*& current) override;
  using ENTITYPatTemplate::ENTITYPatTemplate;
  explicit Shell(Face* face);
  std::string typeName(int) const override { return "shell"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.pointer(m_next);
    w.pointer(m_subshell);
    w.pointer(m_face);
    if (w.version() >= 107) w.pointer(m_wire);
    w.pointer(m_lump);
  }
  ACIS_FIELD_IO

  Shell* next() const;
  Face* face() const;
  Wire* wire() const;
  Lump* lump() const;
  void setLump(Lump* l);
  void setFace(Face* f);

private:
  AUXPointer m_next, m_subshell, m_face, m_wire, m_lump;
};

class Face : public ENTITYPatTemplate, public QeIBrFace {
public:
  // QeIBrFace
  QeIBrFile* brepFile() const override;
  bool flagC() const override { return false; }
  int getSubentityId(int& kind, int& number) const override;
  bool getSurfaceType(int& type) const override;
  bool getNurbSurface(QeGeNurbSurface& out) override;
  std::unique_ptr<QeGeSurface> getSurface() override;
  // Planes: the parameter ranges their boundary spans, 1% wider on each
  // side; cones and cylinders: the axial range so (v unbounded), ending at
  // the apex when the boundary comes that close; kept in the caches. False
  // for other surfaces.
  bool getParamBounds(QeGeInterval& u, QeGeInterval& v);
  bool agreesWithSurface() const override;
  QeIBrShell* getShell() const override;
  QeIBrLoop* nextLoop(QeIBrLoop* first, QeIBrLoop*& current) override;
  bool getMaterial(std::uint64_t& id) const override;
  bool getTrueColor(std::int32_t& value) const override;
  bool getColorIndex(std::uint16_t& index) const override;
  bool getMaterialMapper(double matrix[16], std::uint8_t flags[3]) const override;
  using ENTITYPatTemplate::ENTITYPatTemplate;
  // Double-sided, forward; every loop of the chain gets this face.
  Face(Loop* loop, Surface* surface);
  std::string typeName(int) const override { return "face"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.pointer(m_next);
    w.pointer(m_loop);
    w.pointer(m_shell);
    w.pointer(m_subshell);
    w.pointer(m_surface);
    w.logical(m_sense);
    if (w.version() >= 105) {
      w.logical(m_sides);
      // Containment of a double-sided face is read and not kept.
      if (m_sides.value()) {
        AUXLogicalContainment out(false);
        w.logical(out);
      }
    }
  }
  ACIS_FIELD_IO

  Face* next() const;
  Loop* loop() const;
  Shell* shell() const;
  // The surface record, or null when there is none or it is of a kind this
  // program keeps only as raw data.
  Surface* surface() const;
  bool hasSurfaceRecord() const;
  bool isReversed() const { return m_sense.value(); }
  bool isDoubleSided() const { return m_sides.value(); }
  void setDoubleSided(bool v) { m_sides.setValue(v); }
  void setReversed(bool v) { m_sense.setValue(v); }
  void setShell(Shell* s);
  void setNext(Face* f);
  bool isPlanar(QeGeVector3d* normal = nullptr) const;
  // Replace every material (mapper) of the face by one new attribute.
  bool setMaterial(std::uint64_t id);
  bool setMaterialMapper(int flag1, int flag2, int flag3, const std::array<double, 16>& matrix);

  // NURBS data of a face on a spline surface, from its approximation: 0, or
  // 5 ("Invalid input") for another surface or none, with nothing written.
  // Properties: 0/1 control points in u/v, 2/3 knots, 4/5 degrees, 6/7
  // closed, 8 rational in both.
  int getNurbProperty(int index, int& value) const;
  int getNurbPeriod(bool& periodic, double& period, bool inU) const;
  int getNurbKnots(std::vector<double>& knots, bool inU) const;
  int getNurbControlPoints(int& countU, int& countV, QeGePoint3dArray& points, QeGeDoubleArray& weights) const;
  int getNurbDefinition(int& degreeU, int& degreeV, bool& rational, int& countU, int& countV,
                        QeGePoint3dArray& points, QeGeDoubleArray& weights, std::vector<double>& uKnots,
                        std::vector<double>& vKnots) const;

  int subentityNumber() const { return m_subentity; }
  void setSubentityNumber(int n) { m_subentity = n; }
  QeGeInterval& cachedU() { return m_cachedU; }
  QeGeInterval& cachedV() { return m_cachedV; }

private:
  AUXPointer m_next, m_loop, m_shell, m_subshell, m_surface;
  AUXLogicalReverse m_sense;
  AUXLogicalSided m_sides;
  int m_subentity = 0;
  QeGeInterval m_cachedU, m_cachedV;
};

class Loop : public ENTITYPatTemplate, public QeIBrLoop {
public:
  // QeIBrLoop
  QeIBrFile* brepFile() const override;
  bool flagC() const override { return false; }
  QeIBrFace* getFace() const override;
  QeIBrCoedge* nextCoedge(QeIBrCoedge* first, QeIBrCoedge*& current) override;
  QeIBrVertex* nextVertex(QeIBrVertex* first, QeIBrVertex*& current) override;
  QeIBrCoedge* coedgeOfEdge(const QeIBrEdge* edge) override;
  std::unique_ptr<QeGeNurbCurve2d> createParamCurve(const QeIBrEdge* edge) override;
  bool getParamCurve(const QeIBrEdge* edge, QeGeNurbCurve2d& out) override;
  std::unique_ptr<QeGeCurve3d> createOrientedCurve(const QeIBrEdge* edge) override;
  bool getOrientedNurbCurve(const QeIBrEdge* edge, QeGeNurbCurve3d& out) override;
  bool isCoedgeForward(const QeIBrCoedge* coedge) const override;
  using ENTITYPatTemplate::ENTITYPatTemplate;
  // The ring follows the array; the first coedge is the loop's coedge.
  Loop(Coedge* const* coedges, int count);
  std::string typeName(int) const override { return "loop"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.pointer(m_next);
    w.pointer(m_coedge);
    w.pointer(m_face);
  }
  ACIS_FIELD_IO

  Loop* next() const;
  Coedge* coedge() const;
  Face* face() const;
  void setCoedge(Coedge* c);
  void setFace(Face* f);
  // The first coedge of the ring reached from `coedge`: the coedge itself on
  // a proper ring, the entry of the ring a chain runs into, null when the
  // chain ends.
  Coedge* startCoedge();
  // The first coedge of the ring, from its start, on that edge; null when
  // the edge is not in this loop.
  Coedge* coedgeOfEdge(const Edge* edge);
  // The parameter-space curve of the edge's coedge here; false (null) when
  // the edge is not here or its coedge has none.
  bool getParamCurve(const Edge* edge, QeGeNurbCurve2d& out);
  std::unique_ptr<QeGeNurbCurve2d> createParamCurve(const Edge* edge);
  // The edge's curve running the way its coedge here runs.
  std::unique_ptr<QeGeCurve3d> createOrientedCurve(const Edge* edge);
  bool getOrientedNurbCurve(const Edge* edge, QeGeNurbCurve3d& out);

private:
  AUXPointer m_next, m_coedge, m_face;
  Coedge* m_start = nullptr;
};

class Coedge : public ENTITYPatTemplate, public QeIBrCoedge {
public:
  // QeIBrCoedge
  QeIBrFile* brepFile() const override;
  bool flagC() const override { return false; }
  QeIBrEdge* getEdge() const override;
  QeIBrLoop* getLoop() const override;
  QeIBrCoedge* nextPartner(QeIBrCoedge* first, QeIBrCoedge*& current) override;
  using ENTITYPatTemplate::ENTITYPatTemplate;
  // A ring of one, added to the edge's coedges.
  Coedge(Edge* edge, bool reversed);
  std::string typeName(int) const override { return "coedge"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.pointer(m_next);
    w.pointer(m_previous);
    // Sideways links are not followed when a subset is collected.
    if (!W::restoring || !collectingRestore(w)) w.pointer(m_partner);
    w.pointer(m_edge);
    if (w.version() < 202) {
      int s = m_sense.value() ? 1 : 0;
      w.integer(s);
      if constexpr (W::reading) m_sense.setValue(s != 0);
    } else {
      w.logical(m_sense);
    }
    w.pointer(m_owner);
    if (w.version() >= 21800) w.integer(m_extraInteger);
    w.pointer(m_pcurve);
  }
  ACIS_FIELD_IO

  Coedge* next() const;
  Coedge* previous() const;
  Coedge* partner() const;
  Edge* edge() const;
  // The owner is a loop or, for a wire body, a wire.
  Loop* loop() const;
  Wire* wire() const;
  bool isReversed() const { return m_sense.value(); }
  ENTITY* pcurve() const { return m_pcurve.pointer(); }
  void setPartner(Coedge* c);
  void setNext(Coedge* c);
  void setPrevious(Coedge* c);
  void setOwner(ENTITY* loopOrWire) { m_owner.set(loopOrWire); }
  void insertAfter(Coedge* other);
  // The edge's end vertex for a reversed coedge, else its start; no edge is
  // code 2.
  Vertex* startVertex() const;
  Vertex* endVertex() const;
  // The edge's curve from this coedge's start to its end; null without one.
  std::unique_ptr<QeGeCurve3d> createCurve() const;
  bool getNurbCurve(QeGeNurbCurve3d& out) const;

protected:
  AUXPointer m_next, m_previous, m_partner, m_edge, m_owner, m_pcurve;
  AUXLogicalReverse m_sense;
  int m_extraInteger = 0;
};

class Edge : public ENTITYPatTemplate, public QeIBrEdge {
public:
  // QeIBrEdge
  QeIBrFile* brepFile() const override;
  bool flagC() const override { return false; }
  int getSubentityId(int& kind, int& number) const override;
  QeIBrVertex* getStartVertex() const override;
  QeIBrVertex* getEndVertex() const override;
  int getCurveType() const override;
  int getCurve(QeGeCurve3d*& out) override;
  std::unique_ptr<QeGeCurve3d> createCurve() override;
  bool getNurbCurve(QeGeNurbCurve3d& out) override;
  bool isForward() const override { return !isReversed(); }
  QeIBrCoedge* nextCoedge(QeIBrCoedge* first, QeIBrCoedge*& current) override;
  bool hasColor(int kinds) const override;
  bool getColorIndex(std::uint16_t& index) const override;
  using ENTITYPatTemplate::ENTITYPatTemplate;
  // Both vertices take this edge; with a curve the parameters are computed.
  Edge(Curve* curve, Vertex* start, Vertex* end, bool reversed);
  std::string typeName(int) const override { return "edge"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.pointer(m_start);
    if (w.version() >= 500) w.real(m_startParam);
    w.pointer(m_end);
    if (w.version() >= 500) w.real(m_endParam);
    if (!W::restoring || !collectingRestore(w)) w.pointer(m_coedge);
    w.pointer(m_curve);
    w.logical(m_sense);
    if (w.version() >= 500) w.string(m_convexity);
    if constexpr (W::reading)
      if (w.version() >= 500) m_parametersKnown = true;
  }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;

  Vertex* startVertex() const;
  Vertex* endVertex() const;
  Coedge* coedge() const;
  // The curve record, or null when there is none or it is of a kind kept
  // only as raw data.
  Curve* curve() const;
  bool hasCurveRecord() const;
  bool isReversed() const { return m_sense.value(); }
  double startParameter() const { return m_startParam; }
  double endParameter() const { return m_endParam; }
  bool parametersKnown() const { return m_parametersKnown; }
  const std::string& convexity() const { return m_convexity; }
  void setCoedge(Coedge* c);
  void setStartVertex(Vertex* v);
  void setEndVertex(Vertex* v);
  void addCoedge(Coedge* c);
  bool isDegenerate() const;
  int coedgeCount() const;
  void computeParameters();
  // The piece of the curve between the vertices: mode 0 in the curve's
  // direction, mode 1 from the start vertex to the end vertex; the whole
  // curve when both vertices stand at one place. Null without a curve.
  std::unique_ptr<QeGeCurve3d> createCurve(int mode);
  bool getNurbCurve(QeGeNurbCurve3d& out, int mode);
  // The edge's own true colour, else that of the face of its first coedge.
  bool getTrueColor(std::int32_t& value) const override;

  int subentityNumber() const { return m_subentity; }
  void setSubentityNumber(int n) { m_subentity = n; }

protected:
  void restoreOwnPointers(bool collect) override {
    FieldRestore w(m_file, collect);
    fields(w);
  }
  bool pieceRange(QeGeInterval& range);

  AUXPointer m_start, m_end, m_coedge, m_curve;
  double m_startParam = 0.0, m_endParam = 1.0;
  AUXLogicalReverse m_sense;
  std::string m_convexity = "unknown";
  bool m_parametersKnown = false;
  int m_subentity = 0;
};

class Vertex : public ENTITYPatTemplate, public QeIBrVertex {
public:
  // QeIBrVertex
  QeIBrFile* brepFile() const override;
  bool flagC() const override { return false; }
  int getSubentityId(int& kind, int& number) const override;
  void getPoint(QeGePoint3d& out) const override;
  QeIBrEdge* nextEdge(QeIBrEdge* first, QeIBrEdge*& current) override;
  QeIBrLoop* nextLoop(QeIBrLoop* first, QeIBrLoop*& current) override;
  using ENTITYPatTemplate::ENTITYPatTemplate;
  explicit Vertex(Point* point);
  std::string typeName(int) const override { return "vertex"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    if (!W::restoring || !collectingRestore(w)) w.pointer(m_edge);
    if (w.version() >= 21200) w.integer(m_endIndex);
    else if constexpr (W::reading) m_endIndex = 2;
    w.pointer(m_point);
  }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;

  Edge* edge() const;
  Point* point() const;
  void setEdge(Edge* e);
  int endIndex() const { return m_endIndex; }
  // The point's position; a vertex without a point is code 2.
  QeGePoint3d position() const;
  // Around the vertex, in the file's record order from the current element
  // (or first) on, wrapping round: the next edge that starts or ends here
  // (the next loop with a coedge on such an edge); first again once the scan
  // comes back to it. Null when first is null.
  Edge* nextEdge(Edge* first, Edge*& current) const;
  Loop* nextLoop(Loop* first, Loop*& current) const;
  // The vertex's parameters on the surface of the loop's face; false when
  // that face makes no surface.
  bool getSurfaceParam(QeGePoint2d& out, QeIBrLoop* loop) const override;
  bool getSurfaceParam(QeGePoint2d& out, Loop* loop) const {
    return getSurfaceParam(out, static_cast<QeIBrLoop*>(loop));
  }

  int subentityNumber() const { return m_subentity; }
  void setSubentityNumber(int n) { m_subentity = n; }

protected:
  void restoreOwnPointers(bool collect) override {
    FieldRestore w(m_file, collect);
    fields(w);
  }
  void updateEndIndex();

  AUXPointer m_edge, m_point;
  int m_endIndex = 2;
  int m_subentity = 0;
};

class Wire : public ENTITYPatTemplate {
public:
  using ENTITYPatTemplate::ENTITYPatTemplate;
  std::string typeName(int) const override { return "wire"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.pointer(m_next);
    w.pointer(m_coedge);
    w.pointer(m_owner);
    if (w.version() >= 107) {
      w.pointer(m_subshell);
      w.logical(m_side);
    }
  }
  ACIS_FIELD_IO

  Wire* next() const;
  Coedge* coedge() const;
  ENTITY* owner() const { return m_owner.pointer(); }

private:
  AUXPointer m_next, m_coedge, m_owner, m_subshell;
  AUXLogicalContainment m_side;
};

class Point : public ENTITYPatTemplate {
public:
  using ENTITYPatTemplate::ENTITYPatTemplate;
  Point(File* file, const QeGePoint3d& p) : ENTITYPatTemplate(file), m_position(p) {}
  std::string typeName(int) const override { return "point"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.position(m_position);
    if (!w.compactRecords()) w.integer(m_trailing);
  }
  ACIS_FIELD_IO

  const QeGePoint3d& position() const { return m_position; }
  void setPosition(const QeGePoint3d& p) { m_position = p; }

private:
  QeGePoint3d m_position{0, 0, 0};
  int m_trailing = 0;
};

class Tcoedge : public Coedge {
public:
  explicit Tcoedge(File* file);
  ~Tcoedge() override;
  std::string typeName(int) const override { return "tcoedge-coedge"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  CurveDef& curveDefinition() const { return *m_definition; }
  int hasCurveDefinition() const { return m_hasDefinition; }

protected:
  void restoreOwnPointers(bool collect) override;

private:
  double m_extra1 = 0.0, m_extra2 = 0.0;
  AUXPointer m_curve3d;
  int m_hasDefinition = 0;
  std::unique_ptr<CurveDef> m_definition;
};

class Tedge : public Edge {
public:
  explicit Tedge(File* file) : Edge(file) {}
  std::string typeName(int) const override { return "tedge-edge"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;

private:
  double m_extra = 0.0;
};

class Tvertex : public Vertex {
public:
  explicit Tvertex(File* file) : Vertex(file) {}
  std::string typeName(int) const override { return "tvertex-vertex"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  const double* extraDoubles() const { return m_extra; }

private:
  double m_extra[3] = {0.0, 0.0, 0.0};
};

// Turns a curve round in place, every point keeping its place.
void reverseGeCurve(QeGeCurve3d& curve);

// A point and a vertex on it.
Vertex* makeVertex(File* file, const QeGePoint3d& position);

// The shift by whole periods that brings value to at least bound; none for
// a period at or below 1e-10 or not finite.
double periodShift(double value, double bound, double period);

void addTopologyRecords(std::map<std::string, RecordCreator>& factory);

} // namespace ACIS
