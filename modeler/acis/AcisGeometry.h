/*
 * Models the curves, surfaces and placements of ACIS records so that they can be evaluated, turned
 * into geometry-library objects and written back. A record reads its entity fields and then passes
 * the same stream to the definition it holds by value. Each definition lists its fields once, in a
 * template that runs with either a reader or a writer, and the stream's version decides which of
 * them are present. After a read, afterRead gives the class a chance to build derived state, so
 * members changed by any other path must have that state renewed separately.
 */
#pragma once
// Curve and surface records and the definitions they carry: analytic lines,
// ellipses, planes, cones, spheres and tori, the empty stand-ins, and the
// transform record. Fields are written back as they were read; definitions
// built here from the geometry library hold what the library gives.

#include <limits>
#include <map>
#include <memory>
#include <string>

#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeMatrix3d.h"
#include "modeler/acis/AcisEntity.h"

class QeGeCurve3d;
class QeGeLineSeg3d;
class QeGeNurbCurve3d;
class QeGeNurbSurface;
class QeGePlane;
class QeGeSurface;

namespace ACIS {

QeGeInterval toGeInterval(const Interval& i);
Interval fromGeInterval(const QeGeInterval& i);

// One fields template serves both directions, so a field added there is read and written at the
// same place in the stream. afterRead comes after the last field because derived state may need
// several of them together. Writing does not call it and takes the members as they stand.
#define ACIS_DEF_IO                                                                                \
  void read(AUXStreamIn& in) override {                                                            \
    FieldIn w(in);                                                                                 \
    fields(w);                                                                                     \
    afterRead();                                                                                   \
  }                                                                                                \
  void write(AUXStreamOut& out) override {                                                         \
    FieldOut w(out);                                                                               \
    fields(w);                                                                                     \
  }

// --- curve definitions --------------------------------------------------------------------

class CurveDef : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  // The keyword that names it inside other records.
  virtual std::string name() const = 0;
  // Both ends are computed through the virtual calls and not stored. A definition whose evalPoint
  // fails, as the one of IntcurveDef does, therefore cannot answer here either.
  QeGePoint3d startPoint() const { return evalPoint(startParam()); }
  QeGePoint3d endPoint() const { return evalPoint(endParam()); }
  virtual QeGePoint3d evalPoint(double t) const = 0;
  virtual double startParam() const = 0;
  virtual double endParam() const = 0;
  virtual bool isClosed() const = 0;
  // Zero stands for a curve that does not repeat, as on a straight line. A value above zero is no
  // proof of closure: IntcurveDef returns its parameter length here whether it is closed or not,
  // so ask isClosed as well.
  virtual double period() const = 0;
  virtual double paramOf(const QeGePoint3d& p) const = 0;
  // A NURBS form restricted to the interval when it is bounded.
  virtual bool getNurbCurve(QeGeNurbCurve3d& out, const QeGeInterval& range) const = 0;
  // A NURBS form the definition keeps, or null.
  virtual const QeGeNurbCurve3d* nurbCurve() const = 0;
  // The caller owns the result and may change it freely. It can be null, for instance when an
  // intersection curve has neither a B-spline nor a cached curve.
  virtual std::unique_ptr<QeGeCurve3d> createGeCurve(const QeGeInterval& range) const = 0;
  const Interval& interval() const { return m_interval; }
  void setInterval(const Interval& i) { m_interval = i; }

  // Derived state from the fields just read.
  virtual void afterRead() {}

protected:
  // Files below version 106 have no interval here. Reading one leaves m_interval as it was, which
  // on a new object means without limits at either end.
  template <class W> void baseFields(W& w) {
    if (w.version() >= 106) w.interval(m_interval);
  }

  // The two flags say whether the low and the high end are finite. While they are false the two
  // zeros carry no meaning, so test the flags before using the numbers.
  Interval m_interval{false, false, 0.0, 0.0};
};

// An infinite line whose parameter counts lengths of m_direction, not units of distance. The two
// agree only when the direction is a unit vector.
class StraightDef : public CurveDef {
public:
  using CurveDef::CurveDef;
  std::string name() const override { return "straight"; }
  template <class W> void fields(W& w) {
    w.position(m_root);
    w.vector(m_direction);
    baseFields(w);
  }
  ACIS_DEF_IO
  void set(const QeGePoint3d& root, const QeGeVector3d& direction);
  const QeGePoint3d& root() const { return m_root; }
  const QeGeVector3d& direction() const { return m_direction; }

  // With root (1, 0, 0) and direction (0, 2, 0), t = 3 gives (1, 6, 0), which is 6 units from the
  // root and not 3. Normalising the direction would therefore shift every stored parameter on the
  // line.
  QeGePoint3d evalPoint(double t) const override { return m_root + m_direction * t; }
  double startParam() const override;
  double endParam() const override;
  bool isClosed() const override { return false; }
  double period() const override { return 0.0; }
  double paramOf(const QeGePoint3d& p) const override;
  bool getNurbCurve(QeGeNurbCurve3d& out, const QeGeInterval& range) const override;
  const QeGeNurbCurve3d* nurbCurve() const override;
  std::unique_ptr<QeGeCurve3d> createGeCurve(const QeGeInterval& range) const override;

private:
  QeGePoint3d m_root{0, 0, 0};
  QeGeVector3d m_direction{1, 0, 0};
};

// Holds the ellipse twice: as the plain fields that go to the stream, and as a geometry-library
// ellipse that answers the axis queries. The two must describe the same curve, so a change to one
// side needs the matching change to the other.
class EllipseDef : public CurveDef {
public:
  explicit EllipseDef(File* file);
  ~EllipseDef() override;
  std::string name() const override { return "ellipse"; }
  template <class W> void fields(W& w) {
    w.position(m_centre);
    w.vector(m_normal);
    w.vector(m_major);
    // A ratio of 1 is a circle. With a major axis of length 4 and a ratio of 0.5 the minor radius
    // is 2.
    w.real(m_ratio);
    baseFields(w);
  }
  ACIS_DEF_IO
  // From a geometry-library ellipse: the normal normalised, the major axis
  // at its radius, the ratio of the radii.
  void set(const QeGeEllipArc3d& e);
  const QeGeEllipArc3d& ellipse() const { return m_ellipse; }
  // Answered from m_ellipse and not from m_major, so it is right only once the library ellipse has
  // been brought in line with the fields.
  QeGeVector3d majorAxis() const { return m_ellipse.majorAxis(); }
  QeGeVector3d minorAxis() const { return m_ellipse.minorAxis(); }
  QeGeVector3d normal() const { return m_ellipse.normal(); }

  QeGePoint3d evalPoint(double t) const override;
  double startParam() const override { return 0.0; }
  double endParam() const override;
  bool isClosed() const override { return true; }
  double period() const override;
  double paramOf(const QeGePoint3d& p) const override;
  bool getNurbCurve(QeGeNurbCurve3d& out, const QeGeInterval& range) const override;
  const QeGeNurbCurve3d* nurbCurve() const override;
  std::unique_ptr<QeGeCurve3d> createGeCurve(const QeGeInterval& range) const override;

  void afterRead() override;

protected:

private:
  QeGePoint3d m_centre{0, 0, 0};
  QeGeVector3d m_normal{0, 0, 1};
  QeGeVector3d m_major{1, 0, 0};
  double m_ratio = 1.0;
  QeGeEllipArc3d m_ellipse;
  // Mutable so that const methods can fill it on demand. It is derived from the ellipse, so a copy
  // kept across a change of the ellipse would describe the old shape.
  mutable std::unique_ptr<QeGeNurbCurve3d> m_nurb;
};

// No geometry: not even the interval is in the file.
class Null_curveDef : public CurveDef {
public:
  using CurveDef::CurveDef;
  std::string name() const override { return "null_curve"; }
  // Reading takes nothing from the stream, because baseFields is not called either. Adding a field
  // here would shift everything that follows in the record.
  template <class W> void fields(W&) {}
  ACIS_DEF_IO
  QeGePoint3d evalPoint(double) const override { return {0, 0, 0}; }
  // The range 0 to 1 agrees with the period of 1 and with isClosed, so code that compares the
  // range with the period sees one full turn.
  double startParam() const override { return 0.0; }
  double endParam() const override { return 1.0; }
  bool isClosed() const override { return true; }
  double period() const override { return 1.0; }
  double paramOf(const QeGePoint3d&) const override;
  bool getNurbCurve(QeGeNurbCurve3d&, const QeGeInterval&) const override { return false; }
  const QeGeNurbCurve3d* nurbCurve() const override { return nullptr; }
  std::unique_ptr<QeGeCurve3d> createGeCurve(const QeGeInterval&) const override;
};

// A curve shrunk to one point. It has no NURBS form, so callers that need one must be ready for
// false from getNurbCurve and null from nurbCurve.
class Degenerate_curveDef : public CurveDef {
public:
  using CurveDef::CurveDef;
  std::string name() const override { return "degenerate_curve"; }
  template <class W> void fields(W& w) {
    w.position(m_point);
    baseFields(w);
  }
  ACIS_DEF_IO
  const QeGePoint3d& point() const { return m_point; }
  QeGePoint3d evalPoint(double) const override;
  double startParam() const override;
  double endParam() const override;
  bool isClosed() const override { return false; }
  double period() const override;
  double paramOf(const QeGePoint3d&) const override;
  bool getNurbCurve(QeGeNurbCurve3d&, const QeGeInterval&) const override { return false; }
  const QeGeNurbCurve3d* nurbCurve() const override { return nullptr; }
  std::unique_ptr<QeGeCurve3d> createGeCurve(const QeGeInterval&) const override;

private:
  QeGePoint3d m_point{0, 0, 0};
};

// --- surface definitions ------------------------------------------------------------------

// Geometry-library surface type numbers.
enum GeSurfaceType { kGePlane = 25, kGeSphere = 29, kGeCylinder = 30, kGeTorus = 31, kGeCone = 32,
                     kGeNurbSurface = 49, kGeExternalSurface = 58, kGeEllipCone = 73, kGeEllipCylinder = 74 };

// The surface counterpart of CurveDef, with a separate interval for each parameter direction.
// Callers that need a NURBS form pass limits for u and v, which matters for surfaces without an
// end of their own, such as a plane.
class SurfaceDef : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  virtual std::string name() const = 0;
  virtual int geType() const = 0;
  // The surface in the geometry library, or null.
  virtual std::unique_ptr<QeGeSurface> createGeSurface() const = 0;
  // A false result means that there is no projection, as with the null surface, and out must then
  // not be used.
  virtual bool projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const = 0;
  virtual bool getNurbSurface(QeGeNurbSurface& out, const QeGeInterval& u, const QeGeInterval& v) const = 0;
  void getIntervals(Interval& u, Interval& v) const {
    u = m_u;
    v = m_v;
  }
  void setIntervals(const Interval& u, const Interval& v) {
    m_u = u;
    m_v = v;
  }

  virtual void afterRead() {}

protected:
  // From version 106 the u interval is followed by the v interval. In older streams both are
  // absent, and reading leaves the members as they were.
  template <class W> void baseFields(W& w) {
    if (w.version() >= 106) {
      w.interval(m_u);
      w.interval(m_v);
    }
  }

  Interval m_u{false, false, 0.0, 0.0};
  Interval m_v{false, false, 0.0, 0.0};
};

// The bilinear patch of a plane given by origin and axes over [a, b] x [c, d].
bool bilinearPatch(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis,
                   const QeGeInterval& u, const QeGeInterval& v, QeGeNurbSurface& out);

class PlaneDef : public SurfaceDef {
public:
  using SurfaceDef::SurfaceDef;
  std::string name() const override { return "plane"; }
  template <class W> void fields(W& w) {
    w.position(m_root);
    w.vector(m_normal);
    // Below version 103 the stream holds only the point and the normal, followed directly by what
    // baseFields adds. A read then leaves the u direction and the flag untouched at this step.
    if (w.version() >= 103) {
      w.vector(m_uDirection);
      w.logical(m_reverseV);
    }
    baseFields(w);
  }
  ACIS_DEF_IO
  // The plane's point, unit normal and the library's perpendicular as u.
  void set(const QeGePoint3d& root, const QeGeVector3d& normal);
  const QeGePoint3d& root() const { return m_root; }
  const QeGeVector3d& normal() const { return m_normal; }
  const QeGeVector3d& uDirection() const { return m_uDirection; }
  bool reverseV() const { return m_reverseV.value(); }

  int geType() const override { return kGePlane; }
  std::unique_ptr<QeGeSurface> createGeSurface() const override;
  bool projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const override;
  bool getNurbSurface(QeGeNurbSurface& out, const QeGeInterval& u, const QeGeInterval& v) const override;

  void afterRead() override;

protected:

private:
  QeGePoint3d m_root{0, 0, 0};
  QeGeVector3d m_normal{0, 0, 1};
  QeGeVector3d m_uDirection{1, 0, 0};
  AUXLogicalVDir m_reverseV;
};

// A cone or cylinder given by a base ellipse and the sine and cosine of its half angle. With a
// sine of 0 the radius does not change along the axis, which is the cylinder, so geType is
// computed here and not a constant.
class ConeDef : public SurfaceDef {
public:
  explicit ConeDef(File* file);
  ~ConeDef() override;
  std::string name() const override { return "cone"; }
  template <class W> void fields(W& w) {
    // Calling fields directly skips the read method of the base, and with it the base's own
    // afterRead. The base also brings its own interval, so from version 106 a cone record holds
    // three: one for the ellipse, then u and v.
    m_base.fields(w);
    w.real(m_sin);
    w.real(m_cos);
    // The scale exists from version 400. Reading an older stream sets NaN, which marks the value
    // as not given; NaN is unequal even to itself, so test it with isnan and not with a
    // comparison. The constexpr test keeps a write to an old version from wiping the member.
    if (w.version() >= 400) w.real(m_uScale);
    else if constexpr (W::reading) m_uScale = std::numeric_limits<double>::quiet_NaN();
    // Older streams have no such flag, so reading sets it to false instead of keeping a value from
    // an earlier read. Writing leaves the member alone.
    if (w.version() >= 103) w.logical(m_reversed);
    else if constexpr (W::reading) m_reversed.setValue(false);
    baseFields(w);
  }
  ACIS_DEF_IO
  const EllipseDef& base() const { return m_base; }
  double sinHalfAngle() const { return m_sin; }
  double cosHalfAngle() const { return m_cos; }
  double uScale() const { return m_uScale; }
  bool reversed() const { return m_reversed.value(); }

  int geType() const override;
  std::unique_ptr<QeGeSurface> createGeSurface() const override;
  bool projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const override;
  bool getNurbSurface(QeGeNurbSurface& out, const QeGeInterval& u, const QeGeInterval& v) const override;
  // The section at height parameter x, over [-pi, pi].
  QeGeEllipArc3d crossSection(double x) const;

  void afterRead() override;

protected:

private:
  const QeGeSurface& surface() const;

  EllipseDef m_base;
  // The defaults keep the rule that the squares of sine and cosine add up to 1. Whoever sets one
  // of the two must set the other to match.
  double m_sin = -1.0;
  double m_cos = 0.0;
  double m_uScale = 1.0;
  AUXLogicalReverse m_reversed;
  // Mutable so that const queries can keep a library surface between calls. It depends on the base
  // ellipse and the angle, and is out of date as soon as either changes.
  mutable std::unique_ptr<QeGeSurface> m_surface;
};

class SphereDef : public SurfaceDef {
public:
  using SurfaceDef::SurfaceDef;
  std::string name() const override { return "sphere"; }
  template <class W> void fields(W& w) {
    w.position(m_centre);
    w.real(m_radius);
    // Without these three fields the sphere still has its full shape, since they only fix where
    // its parameters start and which way they run.
    if (w.version() >= 103) {
      w.vector(m_reference);
      w.vector(m_pole);
      w.logical(m_reverseV);
    }
    baseFields(w);
  }
  ACIS_DEF_IO
  const QeGePoint3d& centre() const { return m_centre; }
  double radius() const { return m_radius; }

  int geType() const override { return kGeSphere; }
  std::unique_ptr<QeGeSurface> createGeSurface() const override;
  bool projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const override;
  bool getNurbSurface(QeGeNurbSurface& out, const QeGeInterval& u, const QeGeInterval& v) const override;

private:
  QeGePoint3d m_centre{0, 0, 0};
  double m_radius = 1.0;
  // Before 103 the library's defaults.
  QeGeVector3d m_reference{1, 0, 0};
  QeGeVector3d m_pole{0, 1, 0};
  AUXLogicalVDir m_reverseV;
};

class TorusDef : public SurfaceDef {
public:
  using SurfaceDef::SurfaceDef;
  std::string name() const override { return "torus"; }
  // Axis, major radius and minor radius come in this order in every version; only the reference
  // direction and the flag depend on version 103.
  template <class W> void fields(W& w) {
    w.position(m_centre);
    w.vector(m_axis);
    w.real(m_major);
    w.real(m_minor);
    if (w.version() >= 103) {
      w.vector(m_reference);
      w.logical(m_reverseV);
    }
    baseFields(w);
  }
  ACIS_DEF_IO
  const QeGePoint3d& centre() const { return m_centre; }
  double majorRadius() const { return m_major; }
  double minorRadius() const { return m_minor; }
  bool isLemon() const;
  bool isApple() const;
  // The tube angles the surface covers.
  void tubeRange(double& lo, double& hi) const;

  int geType() const override { return kGeTorus; }
  std::unique_ptr<QeGeSurface> createGeSurface() const override;
  bool projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const override;
  bool getNurbSurface(QeGeNurbSurface& out, const QeGeInterval& u, const QeGeInterval& v) const override;

  void afterRead() override;

protected:

private:
  QeGeVector3d reference() const;

  QeGePoint3d m_centre{0, 0, 0};
  QeGeVector3d m_axis{0, 0, 1};
  // The two defaults make a plain ring: the tube of radius 0.5 stays 0.5 away from the axis, so
  // the surface does not touch itself.
  double m_major = 1.0;
  double m_minor = 0.5;
  // Starts as the zero vector, which is no direction, unlike the defaults of the sphere. After
  // reading a stream below version 103 into a new torus it is still zero when the last field is
  // done, so it must not be normalised or used as an axis unchecked.
  QeGeVector3d m_reference{0, 0, 0};
  AUXLogicalVDir m_reverseV;
};

// Fills the place of a surface that a record does not have, so that holders such as Int_cur need
// not keep a null pointer. Projection and the NURBS form both answer false, and like the null
// curve it has no fields, not even the intervals.
class Null_surfaceDef : public SurfaceDef {
public:
  using SurfaceDef::SurfaceDef;
  std::string name() const override { return "null_surface"; }
  template <class W> void fields(W&) {}
  ACIS_DEF_IO
  int geType() const override { return kGeExternalSurface; }
  std::unique_ptr<QeGeSurface> createGeSurface() const override;
  bool projectPoint(const QeGePoint3d&, QeGePoint3d&) const override { return false; }
  bool getNurbSurface(QeGeNurbSurface&, const QeGeInterval&, const QeGeInterval&) const override { return false; }
};

// Definitions named inside other records: the keyword ignoring case, then
// the definition's fields. An unknown keyword is code 6.
std::unique_ptr<CurveDef> createCurveDef(File* file, AUXStreamIn& in);
std::unique_ptr<SurfaceDef> createSurfaceDef(File* file, AUXStreamIn& in);
// Takes the definition as non-const because write shares its fields template with read, and that
// template needs members it can assign to.
void writeCurveDef(CurveDef& def, AUXStreamOut& out);
void writeSurfaceDef(SurfaceDef& def, AUXStreamOut& out);

// --- records ------------------------------------------------------------------------------

class Curve : public ENTITYPatTemplate {
public:
  using ENTITYPatTemplate::ENTITYPatTemplate;
  // Gives access to the definition without knowing the record's class. The reference points into
  // the record and lives only as long as the record does.
  virtual CurveDef& definition() = 0;
  // 0 straight, 1 ellipse, 2 intcurve.
  virtual int curveKind() const = 0;
  int trailingInteger() const { return m_trailing; }

protected:
  // Compact records do not carry this number, so after reading one it keeps the value it had,
  // which is 0 on a new record.
  int m_trailing = 0;
};

class Surface : public ENTITYPatTemplate {
public:
  using ENTITYPatTemplate::ENTITYPatTemplate;
  virtual SurfaceDef& definition() = 0;
  int trailingInteger() const { return m_trailing; }

protected:
  int m_trailing = 0;
};

// A record around its definition: the entity fields, the trailing integer
// where records are not compact, then the definition.
template <class Base, class Def> class GeometryRecord : public Base {
public:
  // The record and its definition get the same file, so whatever the definition creates while
  // reading belongs with the record's own file.
  explicit GeometryRecord(File* file) : Base(file), m_def(file) {}
  // The definition opens its own reader on the same stream and continues where the record stopped.
  // The three steps must therefore match write exactly, in order and in condition.
  void read(AUXStreamIn& in) override {
    FieldIn w(in);
    ENTITYPatTemplate::fields(w);
    // The base is a template parameter, so the member is found only through this.
    if (!w.compactRecords()) w.integer(this->m_trailing);
    m_def.read(in);
  }
  void write(AUXStreamOut& out) override {
    FieldOut w(out);
    ENTITYPatTemplate::fields(w);
    if (!w.compactRecords()) w.integer(this->m_trailing);
    m_def.write(out);
  }
  Def& def() { return m_def; }
  const Def& def() const { return m_def; }

protected:
  Def m_def;
};

// The keyword and the suffix are joined as adjacent string literals, so "straight" becomes
// "straight-curve" and Word has to be a literal, not a variable. The version passed to typeName
// has no influence on the name.
#define ACIS_CURVE_RECORD(Name, Def, Word, Kind)                                                   \
  class Name : public GeometryRecord<Curve, Def> {                                                 \
  public:                                                                                          \
    using GeometryRecord::GeometryRecord;                                                          \
    std::string typeName(int) const override { return Word "-curve"; }                            \
    CurveDef& definition() override { return m_def; }                                              \
    int curveKind() const override { return Kind; }                                               \
  };
ACIS_CURVE_RECORD(Straight, StraightDef, "straight", 0)
ACIS_CURVE_RECORD(Ellipse, EllipseDef, "ellipse", 1)
#undef ACIS_CURVE_RECORD

#define ACIS_SURFACE_RECORD(Name, Def, Word)                                                       \
  class Name : public GeometryRecord<Surface, Def> {                                               \
  public:                                                                                          \
    using GeometryRecord::GeometryRecord;                                                          \
    std::string typeName(int) const override { return Word "-surface"; }                          \
    SurfaceDef& definition() override { return m_def; }                                            \
  };
ACIS_SURFACE_RECORD(Plane, PlaneDef, "plane")
ACIS_SURFACE_RECORD(Cone, ConeDef, "cone")
ACIS_SURFACE_RECORD(Sphere, SphereDef, "sphere")
ACIS_SURFACE_RECORD(Torus, TorusDef, "torus")
#undef ACIS_SURFACE_RECORD

// A placement of the body. Binary files of the drawings carry it as tagged
// values, not as a text block, and it is written back so.
class TransformRecord : public ENTITY {
public:
  using ENTITY::ENTITY;
  std::string typeName(int) const override { return "transform"; }
  template <class W> void fields(W& w) {
    // Starts from the fields of ENTITY itself, while the curve and surface records start from
    // those of ENTITYPatTemplate.
    ENTITY::fields(w);
    w.transform(m_value);
  }
  ACIS_FIELD_IO
  const Transform& value() const { return m_value; }
  // Replaces matrix and scale together. getMatrix combines the two, so a matrix that already
  // contains the scale would be scaled twice if the scale were stored beside it.
  void setValue(const Transform& t) { m_value = t; }
  // The matrix, scaled by the scale when that is not 1.
  QeGeMatrix3d getMatrix() const;
  // Applies x, then takes the scale out of the matrix again.
  void transformBy(const QeGeMatrix3d& x);

private:
  Transform m_value;
};

// A new curve record from a circular arc (11), elliptical arc (17) or line
// segment (23); another type is code 2.
ENTITY* createCurveFromGe(File* file, const QeGeCurve3d& curve);
// A plane record through the plane's point with its unit normal.
ENTITY* createPlaneFromGe(File* file, const QeGePlane& plane);

// Every point keeps its place: on a segment t becomes 1 - t, on an arc the
// angle t becomes -t.
void reverseLineSeg(QeGeLineSeg3d& seg);
void reverseEllipArc(QeGeEllipArc3d& arc);

// Adds the keywords of these records to the entity factory.
void addGeometryRecords(std::map<std::string, RecordCreator>& factory);

} // namespace ACIS
