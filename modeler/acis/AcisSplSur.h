/*
 * Holds the procedural forms of a spline surface, with a stored B-spline approximation beside
 * them, and streams both. A SplineDef points at one Spl_sur, and the version of the stream decides
 * which name and fields that subtype uses. Many subtypes list their fields once in a template that
 * runs over either a FieldIn or a FieldOut, so the order of its statements is the file layout in
 * both directions. A subtype with no form for an old version takes the name "exactsur" there and
 * writes base fields plus knot ranges instead. Name and layout must therefore switch at the same
 * version.
 */
#pragma once
// Spline surfaces: the B-spline surface data, the base every spline-surface
// subtype shares (approximation, ranges, closures, discontinuities, data
// version) and each subtype with its fields by version; the spline
// definition and record that carry them. Most subtypes are kept and reach
// the geometry library through their stored approximation; revolution, sum,
// pipe, helix, offset and orthogonal-taper surfaces also build their own.

#include <memory>
#include <string>
#include <vector>

#include "geometry/surfaces/QeGeNurbSurface.h"
#include "modeler/acis/AcisBlend.h"
#include "modeler/acis/AcisDefFields.h"
#include "modeler/acis/AcisHelix.h"
#include "modeler/acis/AcisSubtype.h"

class QeGeExternalBoundedSurface;

namespace ACIS {

class ABc_NURBSCurve;

// Pairs the library's NURBS surface with closure and singularity values and with the spelling
// found in the file. Copying goes through plain assignment, so any member added here must be
// copyable by value.
class BS3_Surface {
public:
  void read(AUXStreamIn& in);
  void write(AUXStreamOut& out) const;
  void reset();
  QeGeNurbSurface& surface() { return m_surface; }
  const QeGeNurbSurface& surface() const { return m_surface; }
  // Judged by the u control points alone, so a surface with none in u counts as empty whatever its
  // knots or closure values say.
  bool isEmpty() const { return m_surface.numControlPointsInU() == 0; }
  int numUKnots() const { return m_surface.numKnotsInU(); }
  int numVKnots() const { return m_surface.numKnotsInV(); }
  QeGeInterval uKnotRange() const;
  QeGeInterval vKnotRange() const;
  // Knots of one direction mapped onto [low, high]; nothing when high <= low.
  void setUParamRange(double low, double high);
  void setVParamRange(double low, double high);
  // Moved along its normals by d; false when the library cannot.
  bool offsetNurbs(double d);
  // Runs the other way in u over the negated parameters.
  void reverseInU();
  // The surface with its closure and singularity values, or those alone.
  void copyFrom(const BS3_Surface& other) { *this = other; }

  // Public and with no initialiser here, apart from the library surface: code that replaces the
  // surface has to bring these into line itself.
  Enum::Bs_Form uClosure, vClosure;
  Enum::Bs_Sing uSingularity, vSingularity;

private:
  // Takes the direction as a flag, true for u, so that one body can serve both directions.
  void setParamRange(bool u, double low, double high);
  QeGeNurbSurface m_surface;
  // As read, so that the file's spelling is written back.
  std::string m_form;
  std::string m_rational;
};

// Knot values only.
class Summary_BS3_Surface {
public:
  void read(AUXStreamIn& in);
  void write(AUXStreamOut& out) const;
  // Both directions go together; knots left over in one would give knotRange a bounded answer for
  // data no longer there.
  void clear() {
    uKnots.clear();
    vKnots.clear();
  }
  // [first, last] of one direction's values; unbounded when there are none.
  QeGeInterval knotRange(bool u) const;
  std::vector<double> uKnots, vKnots;
};

// The base stands on its own as a readable and writable subtype: read and write here handle just
// the shared fields. A subtype with data of its own overrides both and calls base(w) at the place
// in its layout where the shared fields belong, which is not always first.
class Spl_sur : public SUBTYPE_OBJECT {
public:
  explicit Spl_sur(File* file);
  void read(AUXStreamIn& in) override { readBase(in); }
  void write(AUXStreamOut& out) override { writeBase(out); }
  // Supplies the data version for a form that does not carry one. defaultDataVersion is virtual,
  // so a Loft_spl_sur gets 21201 and a Rot_spl_sur 20900. Called from the Spl_sur constructor it
  // would give 20900 for both, as the derived override is not yet active there.
  void initOldForm() override {
    m_dataVersion = defaultDataVersion();
    m_dataVersionRead = false;
  }
  // Sets the flag together with the number, so a version taken from a stream stays distinguishable
  // from a default of the same value.
  void readLeadFields(AUXStreamIn& in) override {
    in.readInteger(m_dataVersion);
    m_dataVersionRead = true;
  }
  void writeLeadFields(AUXStreamOut& out) override;

  // Subtypes that answer 21201 instead, such as Loft_spl_sur, Sweep_sur and Cyl_sur, override
  // this; it reaches m_dataVersion through initOldForm.
  virtual int defaultDataVersion() const { return 20900; }
  // An exact surface of the library, the caller's; none in the base.
  virtual std::unique_ptr<QeGeSurface> makeGeSurface() const { return nullptr; }
  // The B-spline form built from the subtype's own data.
  virtual bool makeBSpline(BS3_Surface& target) const;
  // Level 2 stands for no approximation data. It is also the initial level, so a freshly made
  // subtype answers false until a level is read or set.
  bool hasApproximationData() const { return m_level.value() != 2; }
  // The approximation handed to the geometry library, built once.
  const BS3_Surface* getApproximation() const;
  bool makeFullApproximation();
  // The base fields, then from 201 the knot ranges of the approximation:
  // what an exact surface reads back.
  void writeAsExactSurface(AUXStreamOut& out);

  int level() const { return m_level.value(); }
  // Borrowed pointer, null until an approximation has been read or set. The subtype keeps
  // ownership, so the pointer must not outlive a later setApproximation.
  const BS3_Surface* approximation() const { return m_approximation.get(); }
  void setApproximation(std::unique_ptr<BS3_Surface> s);
  const QeGeInterval uRange() const;
  const QeGeInterval vRange() const;
  // Gives direct write access to the stored range. Nothing here discards an approximation built
  // earlier when the range is changed through this reference.
  Interval& uRangeRef() { return m_uRange; }
  Interval& vRangeRef() { return m_vRange; }
  int uClosure() const { return m_uClosure.value(); }
  int vClosure() const { return m_vClosure.value(); }
  int dataVersion() const { return m_dataVersion; }
  double fitTolerance() const { return m_fitTolerance; }
  const Summary_BS3_Surface& summary() const { return m_summary; }

protected:
  void readBase(AUXStreamIn& in);
  void writeBase(AUXStreamOut& out);
  // Bridges the two-way field lists to the separate read and write functions. The discarded branch
  // of if constexpr is not instantiated, so a reader needs no out() and a writer no in(); a plain
  // if would demand both.
  template <class W> void base(W& w) {
    if constexpr (W::reading) readBase(w.in());
    else writeBase(w.out());
  }
  // Ranges and discontinuities as the forms before 500 carry them.
  template <class W> void oldRanges(W& w) {
    // Ranges come first and the discontinuities follow from 300 on. No approximation or level
    // passes through here, so a surface read this way has to be built from its own curves. Below
    // 300 the two discontinuity members keep what they held.
    w.interval(m_uRange);
    w.interval(m_vRange);
    w.newLine();
    if (w.version() >= 300) {
      object(w, m_uDisc);
      object(w, m_vDisc);
    }
  }
  template <class W> void tailFlag(W& w) {
    if constexpr (W::reading) w.in().readLogical(m_flag);
    else w.out().writeLogical(m_flag);
  }
  void reset();
  void deriveFromApproximation();

  Enum::Save_Approx_Level m_level{2};
  double m_fitTolerance = 0.0;
  std::unique_ptr<BS3_Surface> m_approximation;
  // Mutable because getApproximation is const and still fills this cache. It is separate from
  // m_approximation, which holds the data the subtype itself carries.
  mutable std::unique_ptr<BS3_Surface> m_geApproximation;
  // A null cache pointer cannot tell a build that failed from one not yet attempted; this flag
  // can, so a failure need not be repeated on each call.
  mutable bool m_geApproximationTried = false;
  Summary_BS3_Surface m_summary;
  Enum::Bs_BigForm m_uClosure, m_vClosure;
  Enum::Bs_BigSing m_uSingularity, m_vSingularity;
  Interval m_uRange{false, false, 0.0, 0.0};
  Interval m_vRange{false, false, 0.0, 0.0};
  Discontinuity_info m_uDisc{nullptr}, m_vDisc{nullptr};
  int m_dataVersion = 0;
  // Read from a file of 21200 or later: written back as it was.
  bool m_dataVersionRead = false;
};

// Subtypes that carry the trailing logical from 21500.
#define ACIS_TF_HOOKS                                                                              \
  void readTailFields(AUXStreamIn& in) override { in.readLogical(m_flag); }                        \
  void writeTailFields(AUXStreamOut& out) override { out.writeLogical(m_flag); }

// A member template cannot be virtual, so each class with its own field list expands this to get a
// read and a writeFields bound to its own fields(). writeFields is not virtual either: a derived
// class that adds fields must expand the macro again and also override write, or the inherited
// write would emit the parent's fields.
#define ACIS_SUB_IO                                                                                \
  void read(AUXStreamIn& in) override {                                                            \
    FieldIn w(in);                                                                                 \
    fields(w);                                                                                     \
  }                                                                                                \
  void writeFields(AUXStreamOut& out) {                                                            \
    FieldOut w(out);                                                                               \
    fields(w);                                                                                     \
  }

// The exact-surface form for versions that do not know the subtype's own.
#define ACIS_WRITE_EXACT_BELOW(Since)                                                              \
  void write(AUXStreamOut& out) override {                                                         \
    if (out.version() < Since) writeAsExactSurface(out);                                           \
    else writeFields(out);                                                                         \
  }

// The same object answers to two names by version. With Since at 21200, a stream of version 21200
// gets the long name and one of 21100 the short name.
#define ACIS_NAMES(Long, Short, Since)                                                             \
  std::string typeName(int v) const override { return v >= Since ? Long : Short; }

// Its layout is also the target of writeAsExactSurface. At version 300, for example, it reads the
// base, then two knot intervals, and nothing more, which is just what that function writes for the
// other subtypes.
class Exact_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("exact_spl_sur", "exactsur", 21200)
  template <class W> void fields(W& w) {
    // Streams below 21500 hold no such flag, so it is cleared before anything is read; otherwise
    // reading into a used object would keep the earlier value.
    if constexpr (W::reading) m_ownFlag.setValue(false);
    base(w);
    if (w.version() >= 21500) w.logical(m_ownFlag);
    if (w.version() >= 201) {
      w.interval(m_uKnotRange);
      w.interval(m_vKnotRange);
    }
    // An older stream has no extension value, and reading one sets 0. Writing to an older version
    // skips the field and leaves the member as it is.
    if (w.version() >= 21200) w.enumeration(m_extension);
    else if constexpr (W::reading) m_extension.setValue(0);
  }
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }

private:
  AUXLogicalTF m_ownFlag;
  Interval m_uKnotRange{false, false, 0.0, 0.0};
  Interval m_vKnotRange{false, false, 0.0, 0.0};
  Enum::ExactSplSurExtendType m_extension;
};

// Three names for three eras. Below 400 it calls itself "exactsur", and the write macro with the
// limit 400 switches to the exact-surface form at the same point; moving one limit without the
// other would put a name on the wrong layout.
class Sweep_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  std::string typeName(int v) const override {
    return v >= 21200 ? "sweep_spl_sur" : v >= 400 ? "sweepsur" : "exactsur";
  }
  ACIS_TF_HOOKS
  template <class W> void fields(W& w);
  ACIS_SUB_IO
  ACIS_WRITE_EXACT_BELOW(400)

private:
  AUXLogicalNormal m_normal1, m_normal2;
  std::unique_ptr<CurveDef> m_curve1, m_curve2;
  QeGeVector3d m_direction{0, 0, 1}, m_extra{0, 0, 0};
  QeGePoint3d m_root{0, 0, 0};
  QeGeVector3d m_frame[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double m_uStart = 0.0, m_uEnd = 1.0;
  double m_params[4] = {0, 1, 0, 1};
  LawDef m_laws[3] = {LawDef(nullptr), LawDef(nullptr), LawDef(nullptr)};
};

class Sweep_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("sweep_sur", "exactsur", 21200)
  int defaultDataVersion() const override { return 21201; }
  ACIS_TF_HOOKS
  template <class W> void fields(W& w);
  ACIS_SUB_IO
  ACIS_WRITE_EXACT_BELOW(21200)

private:
  AUXLogicalNotOnXY m_onXY{true};
  AUXLogicalIsPlanar m_planar{true};
  AUXLogicalHasZ m_noZ{true};
  AUXLogicalHasScale m_scale{true};
  AUXLogicalHasRail m_noRail{true};
  AUXLogicalPeriodic m_periodic;
  AUXLogicalYesXScaling m_xScaling{true};
  AUXLogicalYesYScaling m_yScaling{true};
  int m_ints[4] = {};
  std::unique_ptr<CurveDef> m_curves[3];
  Interval m_ranges[3] = {{false, false, 0, 0}, {false, false, 0, 0}, {false, false, 0, 0}};
  QeGePoint3d m_planePoint{0, 0, 0}, m_framePoint{0, 0, 0};
  QeGeVector3d m_planeVector{0, 0, 0};
  QeGeVector3d m_frame[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  double m_scaleValue = 0.0;
  double m_doubles[6] = {};
};

// Own data comes before the base fields, unlike in Exact_spl_sur or Tube_spl_sur. Before 500 the
// stream gives just ranges and discontinuities after the axis, so the shape then depends on the
// profile, root and axis.
class Rot_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("rot_spl_sur", "rotsur", 21200)
  ACIS_TF_HOOKS
  template <class W> void fields(W& w) {
    w.newLine();
    curveDef(w, m_file, m_profile);
    w.newLine();
    w.position(m_root);
    w.newLine();
    w.vector(m_axis);
    w.newLine();
    if (w.version() >= 500) base(w);
    else oldRanges(w);
  }
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }
  bool makeBSpline(BS3_Surface& target) const override;
  // The one override of makeGeSurface among these subtypes. The result belongs to the caller, and
  // the other subtypes return null through the base version.
  std::unique_ptr<QeGeSurface> makeGeSurface() const override;

  const CurveDef* profile() const { return m_profile.get(); }
  const QeGePoint3d& axisRoot() const { return m_root; }
  const QeGeVector3d& axisDirection() const { return m_axis; }

private:
  std::unique_ptr<CurveDef> m_profile;
  QeGePoint3d m_root{0, 0, 0};
  // Zero until read, which is no direction at all; building a revolution needs a real axis first.
  QeGeVector3d m_axis{0, 0, 0};
};

class Sub_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("sub_spl_sur", "subsur", 21200)
  template <class W> void fields(W& w) {
    // Two ranges and the underlying surface are the whole layout. The base fields are never read
    // here, so reading leaves the level and the approximation untouched, and the geometry has to
    // come from the surface cut out by makeBSpline.
    w.interval(m_uRange);
    w.interval(m_vRange);
    surfaceDef(w, m_file, m_surface);
  }
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }
  bool makeBSpline(BS3_Surface& target) const override;

private:
  std::unique_ptr<SurfaceDef> m_surface;
};

class Sum_spl_sur : public Spl_sur {
public:
  explicit Sum_spl_sur(File* file) : Spl_sur(file) { reset(); }
  ACIS_NAMES("sum_spl_sur", "sumsur", 21200)
  ACIS_TF_HOOKS
  template <class W> void fields(W& w) {
    // Runs before any field because a stream below 500 supplies only ranges and discontinuities
    // for the base; the other base members would not be overwritten by this read.
    if constexpr (W::reading) reset();
    w.newLine();
    curveDef(w, m_file, m_curve1);
    w.newLine();
    curveDef(w, m_file, m_curve2);
    w.newLine();
    w.position(m_origin);
    w.newLine();
    if (w.version() >= 500) base(w);
    else oldRanges(w);
  }
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }
  bool makeBSpline(BS3_Surface& target) const override;

protected:
  // Protected rather than private so that Cyl_sur can lay out the same two curves and origin in
  // its own way.
  std::unique_ptr<CurveDef> m_curve1, m_curve2;
  QeGePoint3d m_origin{0, 0, 0};
};

class Vbl_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("VBL_SURF", "vertexblendsur", 21200)
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  // Nothing can be built from the boundaries, so the target is left untouched and a stored
  // approximation is the one source of geometry.
  bool makeBSpline(BS3_Surface&) const override { return false; }

private:
  std::vector<std::unique_ptr<BdyGeom>> m_boundaries;
  int m_blendInteger = 0;
};

// The fields every blend surface starts with; its name is never in a file.
class Blend_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("spl_sur", "spl_sur", 21200)
  void read(AUXStreamIn& in) override { readBlend(in); }
  void write(AUXStreamOut& out) override { writeBlend(out); }

protected:
  void readBlend(AUXStreamIn& in);
  void writeBlend(AUXStreamOut& out);
  // Lets a derived field list include the common blend fields as one step, in the same way as
  // base(w) does for the spline fields.
  template <class W> void blend(W& w) {
    if constexpr (W::reading) readBlend(w.in());
    else writeBlend(w.out());
  }

  std::unique_ptr<BlendSupport> m_support1, m_support2;
  std::unique_ptr<CurveDef> m_curve;
  double m_distance1 = 0.0, m_distance2 = 0.0;
  Enum::RadiusCount m_radiusCount{-1};
  std::unique_ptr<Var_Radius> m_radius1, m_radius2;
  Var_Cross_Section m_crossSection{nullptr};
  Interval m_legalU{false, false, 0, 0}, m_legalV{false, false, 0, 0};
  int m_uClosed = 0, m_vClosed = 0, m_third = 0, m_fourth = 0;
  double m_double1 = 0.0, m_double2 = 0.0;
  int m_tail[3] = {};
};

// Adds no fields: reading and writing are the inherited blend fields, and the differences are the
// name and the B-spline it can build.
class Rb_Blend_spl_sur : public Blend_spl_sur {
public:
  using Blend_spl_sur::Blend_spl_sur;
  ACIS_NAMES("rb_blend_spl_sur", "rbblnsur", 21200)
  bool makeBSpline(BS3_Surface& target) const override;
};

class Var_blend_spl_sur : public Blend_spl_sur {
public:
  using Blend_spl_sur::Blend_spl_sur;
  ACIS_NAMES("varblendsplsur", "varblendsplsur", 21200)
  template <class W> void fields(W& w) {
    // The common blend fields lead, and the additions follow by version. A stream of 300 ends
    // after the convexity flag; 400 adds the envelope flag; 21200 adds the range and two parameter
    // curves. Members a stream lacks keep their present values, which for a new object are the
    // initialisers below.
    blend(w);
    curveDef(w, m_file, m_varCurve);
    w.newLine();
    w.logical(m_convex);
    w.newLine();
    if (w.version() >= 400) {
      w.logical(m_envelope);
      w.newLine();
    }
    if (w.version() >= 21200) {
      w.interval(m_paramRange);
      bspline(w, m_pcurve1);
      bspline(w, m_pcurve2);
    }
  }
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }

private:
  std::unique_ptr<CurveDef> m_varCurve;
  AUXLogicalConvex m_convex{true};
  AUXLogicalEnvelope m_envelope{true};
  Interval m_paramRange{false, false, 0, 0};
  BS2_Curve m_pcurve1, m_pcurve2;
};

// Differs from its parent in name alone. It adds no fields, so the inherited read and write need
// no new expansion of the field macro.
class Srf_srf_v_bl_spl_sur : public Var_blend_spl_sur {
public:
  using Var_blend_spl_sur::Var_blend_spl_sur;
  ACIS_NAMES("srf_srf_v_bl_spl_sur", "srfsrfblndsur", 21200)
};

// --- net, loft and skin surfaces ----------------------------------------------------------

struct NetSkinSection {
  template <class W> void fields(W& w, File* file);
  int index = 1;
  std::unique_ptr<CurveDef> curve;
  std::unique_ptr<SurfaceDef> surface;
  BS2_Curve pcurve;
  AUXLogicalTF flag;
  int form = 211;
  int rows = 0, columns = 0;
  std::vector<double> table;
  double value1 = 0.0, value2 = 0.0, rangeLow = 0.0, rangeHigh = 0.0;
  int hasSurface = 0;
};

// The virtual read and write are thin wrappers over the non-virtual readBase and writeBase. A
// derived curve can thus stream the shared part from within its own override without calling
// itself again.
class NetSkinBaseCurve {
public:
  virtual ~NetSkinBaseCurve() = default;
  virtual void read(File* file, AUXStreamIn& in) { readBase(file, in); }
  virtual void write(File* file, AUXStreamOut& out) { writeBase(file, out); }
  void clear();

protected:
  void readBase(File* file, AUXStreamIn& in);
  void writeBase(File* file, AUXStreamOut& out);
  template <class W> void baseCurve(W& w, File* file) {
    if constexpr (W::reading) readBase(file, w.in());
    else writeBase(file, w.out());
  }
  std::vector<std::unique_ptr<NetSkinSection>> m_sections;
  std::unique_ptr<CurveDef> m_curve;
  int m_count = -1;
  // Owned through pointers like the sections, so the whole curve can be moved but not copied.
  std::vector<std::unique_ptr<BS3_Curve>> m_bsplines;
  std::unique_ptr<SurfaceDef> m_surface;

private:
  template <class W> void fields(W& w, File* file);
};

class NetSplineCurveU : public NetSkinBaseCurve {
public:
  void read(File* file, AUXStreamIn& in) override;
  void write(File* file, AUXStreamOut& out) override;

protected:
  double m_param = 0.0;
};

// Derives from the u curve and so carries the same m_param, with a read and write of its own for
// the v direction.
class NetSplineCurveV : public NetSplineCurveU {
public:
  void read(File* file, AUXStreamIn& in) override;
  void write(File* file, AUXStreamOut& out) override;
};

class SkinSurCurve : public NetSkinBaseCurve {
public:
  void read(File* file, AUXStreamIn& in) override;
  void write(File* file, AUXStreamOut& out) override;

private:
  template <class W> void fields(W& w, File* file);
  double m_values[4] = {};
  double m_param = 0.0;
  QeGeVector3d m_direction{0, 0, 0};
  double m_weight = 0.0;
  LawDef m_law{nullptr};
  // Naming the type with class lets this member be declared before PCurveDef is defined. Code that
  // destroys a SkinSurCurve still needs the full definition, because unique_ptr deletes through
  // it.
  std::unique_ptr<class PCurveDef> m_pcurveDef;
};

class Net_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("net_spl_sur", "netsur", 21200)
  ACIS_TF_HOOKS
  template <class W> void fields(W& w);
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }

private:
  // The two directions use different curve types, so each list must be filled with its own type
  // for the right virtual read and write to run.
  std::vector<std::unique_ptr<NetSplineCurveV>> m_vCurves;
  std::vector<std::unique_ptr<NetSplineCurveU>> m_uCurves;
  std::vector<std::pair<double, double>> m_grid;
  std::vector<double> m_vCurveValues;
  int m_gridMode = 1;
  std::vector<QeGeVector3d> m_gridVectors;
  LawDef m_laws[4] = {LawDef(nullptr), LawDef(nullptr), LawDef(nullptr), LawDef(nullptr)};
};

class Cl_loft_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("cl_loft_spl_sur", "exactsur", 21200)
  int defaultDataVersion() const override { return 21201; }
  template <class W> void fields(W& w);
  ACIS_SUB_IO
  ACIS_WRITE_EXACT_BELOW(21200)

private:
  AUXLogicalTF m_flags[5];
  // Held by value, unlike the sections that follow, so there is always exactly one base curve.
  NetSkinBaseCurve m_baseCurve;
  std::vector<std::unique_ptr<NetSkinBaseCurve>> m_sections;
  std::vector<double> m_params;
  int m_mode = 0;
  int m_endKind = 0;
  BS3_Curve m_endCurve;
  QeGeVector3d m_endVector{0, 0, 0};
  Interval m_range{false, false, 0, 0};
};

class Loft_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("loft_spl_sur", "exactsur", 21200)
  int defaultDataVersion() const override { return 21201; }
  ACIS_TF_HOOKS
  template <class W> void fields(W& w);
  ACIS_SUB_IO
  ACIS_WRITE_EXACT_BELOW(21200)

private:
  std::vector<double> m_params1, m_params2;
  std::vector<std::unique_ptr<NetSkinBaseCurve>> m_sections1, m_sections2;
  Interval m_range1{false, false, 0, 0}, m_range2{false, false, 0, 0};
  AUXLogicalTF m_flags[4];
  int m_mode = 0, m_mode2 = 0;
};

class Skin_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("skin_spl_sur", "skinsur", 21200)
  ACIS_TF_HOOKS
  template <class W> void fields(W& w);
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }

private:
  AUXLogicalSkin2p1Surface m_twoPlusOne;
  AUXLogicalArcLengthParameter m_arcLength;
  AUXLogicalPerpendicularOption m_perpendicular;
  std::vector<std::unique_ptr<SkinSurCurve>> m_curves;
  std::vector<std::unique_ptr<CurveDef>> m_paths;
};

// --- tube, pipe and helix surfaces --------------------------------------------------------

class Tube_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("tubesur", "tubesur", 21200)
  template <class W> void fields(W& w) {
    // Base fields first, then radius, then spine. makeBSpline is not overridden here; building
    // from the spine is left to Pipe_spl_sur.
    base(w);
    w.real(m_radius);
    curveDef(w, m_file, m_spine);
  }
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }

protected:
  double m_radius = 0.0;
  std::unique_ptr<CurveDef> m_spine;
};

class Pipe_spl_sur : public Tube_spl_sur {
public:
  using Tube_spl_sur::Tube_spl_sur;
  ACIS_NAMES("pipe_spl_sur", "pipesur", 21200)
  ACIS_TF_HOOKS
  template <class W> void fields(W& w);
  // Expanded again although the tube already has it: the reference curve and angle range would
  // otherwise be left out by the tube's field list.
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }
  // A circle of the radius round the spine and square to it, starting
  // towards the reference curve, over the angle range; none for a degenerate
  // spine or reference.
  std::unique_ptr<ABc_NURBSCurve> crossSection(const ABc_NURBSCurve& spine, double t) const;
  bool makeBSpline(BS3_Surface& target) const override;

private:
  std::unique_ptr<CurveDef> m_reference;
  Interval m_angleRange{false, false, 0, 0};
};

// A straight ruling swept along a helix.
class Helix_spl_line : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("helix_spl_line", "exactsur", 21200)
  int defaultDataVersion() const override { return 21201; }
  template <class W> void fields(W& w);
  ACIS_SUB_IO
  // Below 21200 the exact-surface form, since that is what the name says.
  void write(AUXStreamOut& out) override;
  bool makeBSpline(BS3_Surface& target) const override;

private:
  HelixData m_helix{{false, false, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0};
  QeGeVector3d m_axisUnit{0, 0, 0};
  std::unique_ptr<SurfaceDef> m_surface1, m_surface2;
  BS2_Curve m_pcurve1, m_pcurve2;
  QeGeVector3d m_line{0, 0, 0};
};

// --- offset, taper, cylinder and law surfaces ---------------------------------------------

class Off_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  ACIS_NAMES("off_spl_sur", "offsur", 21200)
  ACIS_TF_HOOKS
  template <class W> void fields(W& w);
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }
  // Const, yet it may bound m_offsetU and m_offsetV, which is why those are mutable. Building the
  // B-spline before writing can therefore change the ranges an older version receives.
  bool makeBSpline(BS3_Surface& target) const override;

private:
  void progenitorRanges();
  // The surface being offset, owned here; m_offset is meaningless without it.
  std::unique_ptr<SurfaceDef> m_progenitor;
  double m_offset = 0.0;
  // Bounded by the first form made where the file and the progenitor left
  // them open, so an older release is written the ranges that were used.
  mutable Interval m_offsetU{false, false, 0, 0}, m_offsetV{false, false, 0, 0};
  AUXLogicalReverse m_reverse1, m_reverse2{true};
  AUXLogicalTF m_flag1, m_flag2;
};

class Taper_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  // Has a name other than fields so that derived tapers can call it as the first step of their own
  // fields() without the two hiding each other.
  ACIS_NAMES("tapersur", "tapersur", 21200)
  template <class W> void taperFields(W& w);
  bool makeBSpline(BS3_Surface& target) const override;

private:
  bool railSurface(BS3_Surface& target) const;

protected:
  std::unique_ptr<SurfaceDef> m_surface;
  std::unique_ptr<CurveDef> m_edgeCurve;
  QeGeVector3d m_draftDirection{0, 0, 0};
  double m_factorA = 2.0, m_factorB = 2.0;
  BS2_Curve m_pcurve;
  double m_value = 0.0;
};

// One class body for two subtypes that differ in names and one trailing integer. Any Kind other
// than 0 takes the ruled names, but the integer belongs to Kind 1 alone.
template <int Kind> class Edge_taper_spl_sur : public Taper_spl_sur {
public:
  using Taper_spl_sur::Taper_spl_sur;
  std::string typeName(int v) const override {
    if (Kind == 0) return v >= 21200 ? "swept_tpr_spl_sur" : v >= 201 ? "swepttapersur" : "exactsur";
    return v >= 21200 ? "ruled_tpr_spl_sur" : v >= 201 ? "ruledtapersur" : "exactsur";
  }
  template <class W> void fields(W& w) {
    // A ruled taper at version 500 streams the taper fields, the draft direction and two factors.
    // At 600 the mode integer joins the end, and at 21500 a flag slips in ahead of the direction.
    taperFields(w);
    if (w.version() >= 21500) w.logical(m_edgeFlag);
    if (w.version() >= 300) {
      if constexpr (W::reading) m_draftDirection.set(0, 0, 0);
      w.vector(m_draftDirection);
      w.real(m_factorA);
      w.real(m_factorB);
    }
    if (Kind == 1 && w.version() >= 600) w.integer(m_ruledMode);
  }
  ACIS_SUB_IO
  ACIS_WRITE_EXACT_BELOW(201)
  // No form of their own: a stored approximation is all they have.
  bool makeBSpline(BS3_Surface&) const override { return false; }

private:
  AUXLogicalTF m_edgeFlag;
  int m_ruledMode = 1;
};
using Swept_taper_spl_sur = Edge_taper_spl_sur<0>;
using Ruled_taper_spl_sur = Edge_taper_spl_sur<1>;

class Under_Taper_spl_sur : public Taper_spl_sur {
public:
  using Taper_spl_sur::Taper_spl_sur;
  std::string typeName(int v) const override {
    // Below 300 it goes by "tapersur", and fields() then stops after the taper fields, so name and
    // layout agree with a plain taper.
    return v >= 21200 ? "ortho_spl_sur" : v >= 300 ? "orthosur" : "tapersur";
  }
  // The trailing logical here is m_orthoFlag, where the shared hooks use m_flag. It pairs with the
  // choice made in fields().
  void readTailFields(AUXStreamIn& in) override { in.readLogical(m_orthoFlag); }
  void writeTailFields(AUXStreamOut& out) override { out.writeLogical(m_orthoFlag); }
  template <class W> void fields(W& w) {
    taperFields(w);
    // The two flags trade places at 21500. From 300 up to that version this position holds
    // m_orthoFlag; from 21500 it holds m_flag, and m_orthoFlag moves to the tail. The casts give
    // both arms one reference type, so w.logical works on the member itself and not on a converted
    // copy.
    if (w.version() >= 300)
      w.logical(w.version() >= 21500 ? static_cast<AUXLogical&>(m_flag) : static_cast<AUXLogical&>(m_orthoFlag));
  }
  ACIS_SUB_IO
  void write(AUXStreamOut& out) override { writeFields(out); }

private:
  AUXLogicalTF m_orthoFlag;
};

class Cyl_sur : public Sum_spl_sur {
public:
  using Sum_spl_sur::Sum_spl_sur;
  // Below 20800 it passes for a sum surface, which the shared members of the parent make possible.
  std::string typeName(int v) const override {
    return v >= 21200 ? "cyl_spl_sur" : v >= 20800 ? "cylsur" : "sumsur";
  }
  int defaultDataVersion() const override { return 21201; }
  // Hides the sum surface's field list. The inherited writeFields still runs Sum_spl_sur's fields,
  // not these, since no macro rebinds it here.
  template <class W> void fields(W& w);
  void read(AUXStreamIn& in) override {
    FieldIn w(in);
    fields(w);
  }
  void write(AUXStreamOut& out) override;
};

class Law_spl_sur : public Spl_sur {
public:
  using Spl_sur::Spl_sur;
  std::string typeName(int v) const override { return v >= 400 ? "lawsur" : "exactsur"; }
  ACIS_TF_HOOKS
  template <class W> void fields(W& w);
  ACIS_SUB_IO
  ACIS_WRITE_EXACT_BELOW(400)

private:
  LawDef m_law{nullptr};
  // Each law is owned separately, so the list can grow without moving the law objects themselves.
  std::vector<std::unique_ptr<LawDef>> m_subLaws;
};

// --- the definition and the record --------------------------------------------------------

class SplineDef : public SurfaceDef {
public:
  using SurfaceDef::SurfaceDef;
  std::string name() const override { return "spline"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  int geType() const override { return kGeNurbSurface; }
  // The exact surface of a revolution, else the approximation's copy.
  std::unique_ptr<QeGeSurface> createGeSurface() const override;
  // Refuses without touching the output point, so a caller must look at the result before using
  // that point.
  bool projectPoint(const QeGePoint3d&, QeGePoint3d&) const override { return false; }
  bool getNurbSurface(QeGeNurbSurface& out, const QeGeInterval& u, const QeGeInterval& v) const override;
  const QeGeNurbSurface* approximationSurface() const;
  // Null until a read or setSplSur supplies one, so check it before use.
  Spl_sur* splSur() const { return m_splSur; }
  void setSplSur(Spl_sur* s);
  bool reversed() const { return m_reversed.value(); }

private:
  // Belongs to the definition and not to the subtype: the Spl_sur itself does not know it is being
  // used in reverse.
  AUXLogicalReverse m_reversed;
  // The file owns it.
  Spl_sur* m_splSur = nullptr;
};

class Spline : public GeometryRecord<Surface, SplineDef> {
public:
  using GeometryRecord::GeometryRecord;
  std::string typeName(int) const override { return "spline-surface"; }
  // Exposes the definition through its base type, so code working on any Surface record can reach
  // the spline without knowing this class.
  SurfaceDef& definition() override { return m_def; }
  void read(AUXStreamIn& in) override;
};

// The subtype of a spline-surface name, made for the file; null for a name
// of another family.
SUBTYPE_OBJECT* createSplSur(File* file, const std::string& name);

} // namespace ACIS
