/*
 * Moves graphics primitives from one conveyor stage to the next with their geometry mapped.
 * QeGiPointMappingGeometry is the shared half: it reaches its derived stage through self(), has
 * that stage map points and vectors, writes the results into member buffers and hands pointers to
 * them to dest(). The two Impl classes supply the mapping and take circles, arcs and NURBS curves
 * themselves, since a matrix can turn a circle into an ellipse. The buffers are reused from call
 * to call, so a destination must take what it needs before it returns.
 */
#pragma once
// Transform stages of the conveyor. The transform node applies one matrix to
// every primitive: it classifies the matrix once when it is set, keeps
// circles circular under conformal matrices and turns them into elliptical
// arcs otherwise; under the identity it leaves the call path, and a pure
// translation goes to the translation node it owns, which only adds a
// vector to each point.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiConveyor.h"

class QeGiXform : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiXform)
public:
  virtual void setTransform(const QeGeMatrix3d& matrix) = 0;
  // The matrix comes back through the reference, overwriting what the caller passed in.
  virtual void transform(QeGeMatrix3d& matrix) const = 0;
  // Polylines and polygons leave with z = 0.
  virtual void setFlattenZ(bool on) = 0;
  virtual bool flattenZ() const = 0;
};

class QeGiXformImpl;

// A stage a transform node hands a special class of matrix to.
class QeGiXformOptimizer : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiXformOptimizer)
public:
  virtual void setTransform(const QeGeMatrix3d& matrix) = 0;
  virtual void transform(QeGeMatrix3d& matrix) const = 0;
  // Attaches to the owning node (takes its translation), or detaches.
  virtual void setOwnerXform(QeGiXformImpl* owner) = 0;
  // The geometry the owner's sources call, with the owner's destination.
  virtual QeGiConveyorGeometry* optimizedGeometry() = 0;
};

// Gives the stage's setting as a bare vector. The implementation's setTransform reduces its matrix
// to that vector and goes through setTranslation, so both ways of setting it end in the same
// state.
class QeGiTranslationXform : public QeGiXformOptimizer {
public:
  virtual void setTranslation(const QeGeVector3d& translation) = 0;
  virtual QeGeVector3d translation() const = 0;
};

// What both stages share: every primitive that carries points only, with
// the points mapped by the derived stage's mapPoint and vectors by its
// mapVector; curves each stage maps itself.
template <class T>
class QeGiPointMappingGeometry : public QeGiConveyorGeometry {
public:
  // The polyline object is not opened here. The stage's matrix is folded into the one handed
  // along, so whoever finally reads the points applies both in one step.
  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* matrix, std::uint32_t from,
                 std::uint32_t count) override {
    // The incoming matrix stands on the right and so acts first, this stage's second; swapping
    // them would change the result for a rotation followed by a shift. With a null matrix the
    // stage's own goes on alone. The product is a local, valid for this call.
    const QeGeMatrix3d combined = matrix ? self().matrix() * *matrix : self().matrix();
    dest().plineProc(polyline, &combined, from, count);
  }
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                    const QeGeVector3d* extrusion, std::int32_t marker) override {
    // A count of zero or a null array comes back from mapPoints as it was given, so the
    // destination sees the same empty call this stage received.
    const QeGePoint3d* mapped = mapPoints(count, points, true);
    dest().polylineProc(count, mapped, mapNormal(normal), mapExtrusion(extrusion), marker);
  }
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                   const QeGeVector3d* extrusion) override {
    const QeGePoint3d* mapped = mapPoints(count, points, true);
    dest().polygonProc(count, mapped, mapNormal(normal), mapExtrusion(extrusion));
  }
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override {
    // An xline given by two points stays right when both are mapped as points; the form with a
    // direction needs mapVector for its second argument, or a translation would bend the
    // direction.
    dest().xlineProc2(self().mapPoint(a), self().mapPoint(b));
  }
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override {
    dest().rayProc2(self().mapPoint(a), self().mapPoint(b));
  }
  void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) override {
    dest().xlineProc(self().mapPoint(point), self().mapVector(direction));
  }
  void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) override {
    dest().rayProc(self().mapPoint(point), self().mapVector(direction));
  }
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edges,
                const QeGiFaceData* faces, const QeGiVertexData* vertexData) override {
    // The vertex count follows from the grid: 3 rows by 4 columns give 12 vertices and, below, 2 *
    // 3 = 6 faces. A grid with no rows or columns counts 0, and then the vertices and vertex data
    // are passed on unmapped.
    const std::int32_t count = rows > 0 && columns > 0 ? rows * columns : 0;
    const QeGePoint3d* mapped = mapPoints(count, vertices, false);
    // A single row or column has vertices but no faces, so the face data then goes on as it came.
    const std::int32_t faceCount = rows > 1 && columns > 1 ? (rows - 1) * (columns - 1) : 0;
    dest().meshProc(rows, columns, mapped, edges, mapFaceNormals(faces, faceCount),
                    mapVertexNormals(vertexData, count));
  }
  void shellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edges, const QeGiFaceData* faces,
                 const QeGiVertexData* vertexData) override {
    const QeGePoint3d* mapped = mapPoints(count, vertices, false);
    // Face normals are stored one per face, not one per loop, so their number has to be read out
    // of the face list before they can be mapped.
    const QeGiFaceData* faceOut = mapFaceNormals(faces, outerLoops(faceListSize, faceList));
    const QeGiVertexData* vertexOut = mapVertexNormals(vertexData, count);
    // Local copies of the two pointers, because reorderLoops takes them by reference and may point
    // them at other arrays. The caller's own arrays are const and stay as they are.
    const std::int32_t* list = faceList;
    const QeGiEdgeData* edgeOut = edges;
    // The list's size is passed by value and used again below, so a reordered list must keep the
    // length of the one it replaces.
    self().reorderLoops(faceListSize, list, edgeOut);
    dest().shellProc(count, mapped, faceListSize, list, edgeOut, faceOut, vertexOut);
  }
  void bezierShellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                       const std::int32_t* faceList, const QeGiFaceData* faces,
                       const std::uint8_t* vertexFlags) override {
    const QeGePoint3d* mapped = mapPoints(count, vertices, false);
    const QeGiFaceData* faceOut = mapFaceNormals(faces, outerLoops(faceListSize, faceList));
    const std::int32_t* list = faceList;
    // reorderLoops needs a pointer variable to bind to, and this primitive has no edge data.
    // Nothing reads the variable afterwards.
    const QeGiEdgeData* noEdges = nullptr;
    self().reorderLoops(faceListSize, list, noEdges);
    dest().bezierShellProc(count, mapped, faceListSize, list, faceOut, vertexFlags);
  }
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion) override {
    // The position moves as a point, while direction and up are vectors. Under a pure translation
    // the text therefore changes place but neither turns nor changes size.
    dest().textProc(self().mapPoint(position), self().mapVector(direction), self().mapVector(up), message, length,
                    raw, style, mapExtrusion(extrusion));
  }
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* box) override {
    dest().textProc2(self().mapPoint(position), self().mapVector(direction), self().mapVector(up), message, length,
                     raw, style, mapExtrusion(extrusion), box);
  }
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                 std::int32_t shape, const QeGiTextStyle& style, const QeGeVector3d* extrusion) override {
    dest().shapeProc(self().mapPoint(position), self().mapVector(direction), self().mapVector(up), shape, style,
                     mapExtrusion(extrusion));
  }
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t count,
                       bool transparency, double brightness, double contrast, double fade) override {
    // The picture's frame is one corner point and two edge vectors, and mapping those places the
    // whole picture. The boundary is in 2D coordinates and goes on as given.
    dest().rasterImageProc(self().mapPoint(origin), self().mapVector(u), self().mapVector(v), image, boundary, count,
                           transparency, brightness, contrast, fade);
  }
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) override {
    dest().metafileProc(self().mapPoint(origin), self().mapVector(u), self().mapVector(v), metafile, dcAligned,
                        allowClipping);
  }
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed) override {
    // A box that is not to be transformed, or is missing, is handed on as it is with the flag off,
    // which also keeps the code below from reading a null pointer.
    if (!transformed || !corners) {
      dest().extentsBoxProc(corners, false);
      return;
    }
    // Mapping just the two given corners would lose extent. Take the box from (0,0) to (1,1)
    // turned by 45 degrees: those two land on x = 0 both, while the other two corners land on x =
    // 0.707 and x = -0.707, the real width.
    QeGePoint3d box[2];
    const QeGePoint3d base = self().mapPoint(corners[0]);
    box[0] = box[1] = base;
    // The corners of the mapped box span everything the box held.
    for (int i = 1; i < 8; ++i) {
      // The bits of i choose between the low and high corner for x, y and z. With i = 5, binary
      // 101, x and z come from corners[1] and y from corners[0]. Corner 0 was the starting value,
      // so the loop begins at 1.
      const QeGePoint3d corner((i & 1) ? corners[1].x : corners[0].x, (i & 2) ? corners[1].y : corners[0].y,
                               (i & 4) ? corners[1].z : corners[0].z);
      const QeGePoint3d p = self().mapPoint(corner);
      box[0].set(std::min(box[0].x, p.x), std::min(box[0].y, p.y), std::min(box[0].z, p.z));
      box[1].set(std::max(box[1].x, p.x), std::max(box[1].y, p.y), std::max(box[1].z, p.z));
    }
    dest().extentsBoxProc(box, true);
  }
  // Written with self() because dest() is not const and cannot be called from here.
  std::int32_t destinationKind() const override { return self().destGeometry().destinationKind(); }
  bool regionOutsideProc(std::int32_t value, const QeGePoint3d& point, const QeGeBoundBlock3d* block) override {
    // A null block stays null, so the destination can still tell a test of the point alone from
    // one with a block.
    if (!block) return dest().regionOutsideProc(value, self().mapPoint(point), nullptr);
    QeGeBoundBlock3d mapped = mapBlock(*block);
    return dest().regionOutsideProc(value, self().mapPoint(point), &mapped);
  }
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override {
    // The destination works on a mapped copy, so the caller's block keeps its own coordinates.
    QeGeBoundBlock3d mapped = mapBlock(block);
    // Flags are joined with OR and passed on by reference, so bits set by earlier stages survive
    // and later stages can add theirs.
    flags |= self().boundsFlags();
    dest().boundsFlagsProc(mapped, flags);
  }

protected:
  QeGiConveyorGeometry& dest() { return self().destGeometry(); }
  // The result points to m_extrusion and holds until the next call of this method on the same
  // stage.
  const QeGeVector3d* mapExtrusion(const QeGeVector3d* extrusion) {
    if (!extrusion) return nullptr;
    m_extrusion = self().mapVector(*extrusion);
    // Both tolerances are zero, so just a vector that maps to exactly nothing counts as zero. It
    // is replaced by null, which tells the destination there is no extrusion, instead of one with
    // no direction.
    return m_extrusion.isZeroLength(QeGeTolerance(0.0, 0.0)) ? nullptr : &m_extrusion;
  }
  // Maps the normal and brings it back to unit length. A matrix that doubles sizes turns (0,0,1)
  // into (0,0,2): the squared length is 4, the division is by 2, and (0,0,1) goes on.
  const QeGeVector3d* mapNormal(const QeGeVector3d* normal) {
    if (!normal) return nullptr;
    m_normal = self().mapVector(*normal);
    const double squared = m_normal.lengthSqrd();
    // A normal flattened to zero has no direction left. Returning null here also keeps the
    // division below from dividing by zero.
    if (squared == 0.0) return nullptr;
    // A squared length of exactly 1 skips the square root and leaves the components bit for bit as
    // mapped.
    if (squared != 1.0) m_normal /= std::sqrt(squared);
    return &m_normal;
  }
  // Fills m_points and returns its data, or returns the input itself when there is nothing to map.
  // The input must not lie in this stage's m_points, since the resize may move that storage. The
  // result holds until the next call.
  const QeGePoint3d* mapPoints(std::int32_t count, const QeGePoint3d* points, bool flatten) {
    if (count <= 0 || !points) return points;
    m_points.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) m_points[i] = self().mapPoint(points[i]);
    // z is cleared after the mapping, not before, because the original z may contribute to the
    // mapped x and y. Meshes and shells pass false for flatten and keep their z.
    if (flatten && self().flattening())
      for (QeGePoint3d& p : m_points) p.z = 0.0;
    return m_points.data();
  }
  // Without normals the caller's structure goes on untouched. Otherwise a copy goes on whose
  // normals pointer leads to the mapped array; its other members remain those the caller filled
  // in.
  const QeGiFaceData* mapFaceNormals(const QeGiFaceData* faces, std::int32_t count) {
    if (!faces || !faces->normals || count <= 0) return faces;
    m_faceNormals.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) m_faceNormals[i] = self().mapVector(faces->normals[i]);
    m_faceData = *faces;
    m_faceData.normals = m_faceNormals.data();
    return &m_faceData;
  }
  // Works as mapFaceNormals does, with buffers of its own, because one mesh or shell call hands on
  // both results together.
  const QeGiVertexData* mapVertexNormals(const QeGiVertexData* vertices, std::int32_t count) {
    if (!vertices || !vertices->normals || count <= 0) return vertices;
    m_vertexNormals.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) m_vertexNormals[i] = self().mapVector(vertices->normals[i]);
    m_vertexData = *vertices;
    m_vertexData.normals = m_vertexNormals.data();
    return &m_vertexData;
  }
  // Faces of a face list: loops with a positive count.
  static std::int32_t outerLoops(std::int32_t size, const std::int32_t* list) {
    std::int32_t faces = 0;
    // Each loop is a count followed by that many indices. In the list 4,0,1,2,3,-3,4,5,6 the
    // position goes from 0 to 5 to 9: the loop of 4 is a face, the loop of -3 belongs to it and is
    // not counted, so the answer is 1. A null list gives 0.
    for (std::int32_t i = 0; list && i < size;) {
      const std::int32_t n = list[i];
      if (n > 0) ++faces;
      // The step uses the count without its sign; adding a negative count would move the position
      // backwards.
      i += 1 + (n < 0 ? -n : n);
    }
    return faces;
  }
  QeGeBoundBlock3d mapBlock(const QeGeBoundBlock3d& block) const {
    QeGePoint3d base;
    QeGeVector3d s1, s2, s3;
    block.get(base, s1, s2, s3);
    // The base point is mapped as a point and the three sides as vectors, so a rotation gives a
    // block that is turned too, not a larger upright one.
    QeGeBoundBlock3d out(self().mapPoint(base), self().mapVector(s1), self().mapVector(s2), self().mapVector(s3));
    QeGePoint3d b;
    QeGeVector3d a1, a2, a3;
    out.get(b, a1, a2, a3);
    auto axial = [](const QeGeVector3d& v) {
      // Two components near zero mean the side runs along a coordinate axis. (1,0,0) turned by 90
      // degrees passes with (0,1,0); turned by 45 degrees it has one zero left and fails. A side
      // of zero length passes as well.
      int zeros = (std::fabs(v.x) <= 1e-10) + (std::fabs(v.y) <= 1e-10) + (std::fabs(v.z) <= 1e-10);
      return zeros >= 2;
    };
    // One slanting side is enough to leave the block oriented.
    if (axial(a1) && axial(a2) && axial(a3)) out.setToBox(true);
    return out;
  }

  // Working storage, kept as members so that the pointers given to the destination stay valid
  // during its call and the memory is used again for the next primitive.
  std::vector<QeGePoint3d> m_points;
  std::vector<QeGeVector3d> m_faceNormals;
  std::vector<QeGeVector3d> m_vertexNormals;
  QeGiFaceData m_faceData;
  QeGiVertexData m_vertexData;
  QeGeVector3d m_extrusion;
  // Apart from m_extrusion, because polylineProc and polygonProc pass pointers to both in a single
  // call.
  QeGeVector3d m_normal;

private:
  // The cast is right just when T is the class that derives from this template with itself as the
  // argument. It lets the loops over points call mapPoint without a virtual call.
  T& self() { return static_cast<T&>(*this); }
  const T& self() const { return static_cast<const T&>(*this); }
};

// Adds one vector to every point; vectors, radii and shapes pass untouched.
class QeGiTranslationXformImpl
    : public QeGiConveyorNodeImpl<QeGiTranslationXformImpl, QeGiTranslationXform>,
      public QeGiPointMappingGeometry<QeGiTranslationXformImpl> {
public:
  QeGiTranslationXformImpl() = default;
  ~QeGiTranslationXformImpl() override;

  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  QeRxClass* classDescriptor() const override;

  // Takes the translation and drops the rest of the matrix, so the caller has to make sure there
  // is no rotation or scale in it.
  void setTransform(const QeGeMatrix3d& matrix) override { setTranslation(matrix.translation()); }
  void transform(QeGeMatrix3d& matrix) const override { matrix = QeGeMatrix3d::translation(m_translation); }
  void setOwnerXform(QeGiXformImpl* owner) override;
  QeGiConveyorGeometry* optimizedGeometry() override;
  void setTranslation(const QeGeVector3d& translation) override;
  QeGeVector3d translation() const override { return m_translation; }
  bool active() const { return m_active; }

  QeGiConveyorGeometry& linkTarget();

  using QeGiConveyorNodeImpl::destGeometry;
  QeGePoint3d mapPoint(const QeGePoint3d& p) const { return p + m_translation; }
  // A direction has no place, so a shift leaves it alone; extrusions, normals and text directions
  // therefore keep their values.
  QeGeVector3d mapVector(const QeGeVector3d& v) const { return v; }
  QeGeMatrix3d matrix() const { return QeGeMatrix3d::translation(m_translation); }
  bool flattening() const { return false; }
  // boundsFlagsProc adds this bit to the flags, and an inactive stage adds nothing.
  std::uint32_t boundsFlags() const { return m_active ? 1u : 0u; }
  // A shift does not mirror anything, so the loops keep their winding and the list and edges go on
  // as they came.
  void reorderLoops(std::int32_t, const std::int32_t*&, const QeGiEdgeData*&) {}

  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     const QeGeVector3d* extrusion) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion) override;
  void circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t arcType,
                          const QeGeVector3d* extrusion) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& start, double sweep, std::int32_t arcType,
                       const QeGeVector3d* extrusion) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                    const QeGeVector3d* extrusion) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;

private:
  bool m_active = false;
  QeGeVector3d m_translation;
  // A raw pointer back, while the node holds its stage by smart pointer. It does not keep the node
  // alive, so it must be cleared before the node goes away.
  QeGiXformImpl* m_owner = nullptr;
  QeGeEllipArc3d m_arc;
  QeGeNurbCurve3d m_nurbs;
};

// Kinds of matrices the transform node tells apart.
enum QeGiXformKind : std::int32_t {
  // Also the starting kind. It agrees with the other starting values below: scale 1, no mirror, no
  // perspective, diagonal.
  kQeGiXformIdentity = 0,
  kQeGiXformConformal = 1,
  kQeGiXformNonUniform = 2,
  kQeGiXformSkewed = 3,
  kQeGiXformDegenerate = 4,
  kQeGiXformTranslation = 5,
};

// m_xform and the values derived from it (kind, scale, mirror, perspective, diagonal) have to
// describe the same matrix, so code that changes one must bring the others along.
class QeGiXformImpl : public QeGiConveyorNodeImpl<QeGiXformImpl, QeGiXform>,
                      public QeGiPointMappingGeometry<QeGiXformImpl> {
public:
  QeGiXformImpl() = default;
  ~QeGiXformImpl() override;

  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  QeRxClass* classDescriptor() const override;

  // Classifies into locals and commits matrix and kind together: a failure
  // to make the translation stage leaves the previous state whole.
  void setTransform(const QeGeMatrix3d& matrix) override;
  void transform(QeGeMatrix3d& matrix) const override { matrix = m_xform; }
  // Just stores the flag. mapPoints asks for it through flattening() on each polyline or polygon,
  // so a change shows from the next primitive on without setting the matrix again.
  void setFlattenZ(bool on) override { m_flattenZ = on; }
  bool flattenZ() const override { return m_flattenZ; }

  std::int32_t kind() const { return m_kind; }
  bool mirror() const { return m_mirror; }
  bool perspective() const { return m_perspective; }
  bool diagonal() const { return m_diagonal; }
  double scale() const { return m_scale; }
  // Lent, not handed over: the node keeps its own reference. Null while the node has no such
  // stage.
  QeGiXformOptimizer* optimizer() const { return m_optimizer.get(); }

  QeGiConveyorGeometry& linkTarget();

  using QeGiConveyorNodeImpl::destGeometry;
  QeGePoint3d mapPoint(const QeGePoint3d& p) const;
  QeGeVector3d mapVector(const QeGeVector3d& v) const { return m_xform * v; }
  const QeGeMatrix3d& matrix() const { return m_xform; }
  // Under a perspective matrix the setting stays stored but has no effect, and flattenZ() still
  // reports it as it was set.
  bool flattening() const { return m_flattenZ && !m_perspective; }
  std::uint32_t boundsFlags() const;
  // Both pointers are in and out: shellProc reads them again after the call. Arrays put in their
  // place must last until the destination returns.
  void reorderLoops(std::int32_t size, const std::int32_t*& list, const QeGiEdgeData*& edges);

  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     const QeGeVector3d* extrusion) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion) override;
  void circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t arcType,
                          const QeGeVector3d* extrusion) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& start, double sweep, std::int32_t arcType,
                       const QeGeVector3d* extrusion) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                    const QeGeVector3d* extrusion) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;

private:
  // Sends an elliptical arc, transformed, on.
  void sendEllipse(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                   const QeGeVector3d* extrusion);
  // Perspective: the curve as points through this node's own polyline path.
  void sendSampled(const QeGeCurve3d& curve, double from, double to, const QeGeVector3d* normal,
                   const QeGeVector3d* extrusion, bool close);

  QeGeMatrix3d m_xform;
  double m_scale = 1.0;
  std::int32_t m_kind = kQeGiXformIdentity;
  bool m_mirror = false;
  bool m_perspective = false;
  bool m_diagonal = true;
  bool m_flattenZ = false;
  std::vector<std::int32_t> m_faceList;
  struct EdgeArrays {
    std::vector<std::int16_t> colors;
    std::vector<QeEntityColor> trueColors;
    std::vector<QeOpaqueId> layers;
    std::vector<QeOpaqueId> linetypes;
    std::vector<std::int32_t> markers;
    std::vector<std::uint8_t> visibility;
  } m_edges;
  QeGiEdgeData m_edgeData;
  QeGeEllipArc3d m_arc;
  QeGeNurbCurve3d m_nurbs;
  QeSmartPtr<QeGiXformOptimizer> m_optimizer;
  std::int32_t m_optimizerKind = 0;
};
