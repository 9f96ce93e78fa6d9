#pragma once
// Intersection curves and parameter-space curves: the subtypes that carry
// them with their fields by version, the definitions that hold a subtype,
// and the intcurve and pcurve records. The geometry library gets an
// intersection curve as the NURBS curve of its B-spline: stored, rebuilt
// from a summary through its surface, or sampled from a helix.

#include <memory>
#include <string>

#include "geometry/QeGeArrays.h"
#include "modeler/acis/AcisBlend.h"
#include "modeler/acis/AcisDefFields.h"
#include "modeler/acis/AcisHelix.h"
#include "modeler/acis/AcisSubtype.h"

class QeGeCurve3d;
class QeGeNurbCurve2d;

namespace ACIS {

class Law_int_cur;

class Int_cur : public SUBTYPE_OBJECT {
public:
  explicit Int_cur(File* file);
  void read(AUXStreamIn& in) override { readBase(in); }
  void write(AUXStreamOut& out) override { writeBase(out); }

  // The B-spline handed to the geometry library, or none.
  virtual const BS3_Curve* getBSpline();
  double paramLength();
  bool isClosed();
  // A curve evaluated on a surface when no B-spline could be made.
  const QeGeCurve3d* cachedCurve() const { return m_cachedCurve.get(); }
  void getSurfacesAndPCurves(const BS2_Curve*& p1, const SurfaceDef*& s1, const BS2_Curve*& p2,
                             const SurfaceDef*& s2) const;
  void setBSpline(std::unique_ptr<BS3_Curve> c);
  int level() const { return m_level.value(); }
  const Interval& range() const { return m_range; }

  // Rebuilds the B-spline of a summarised curve; true when there is one.
  bool rebuildFromSummary();

protected:
  void readHead(AUXStreamIn& in, int defaultValue);
  void readBase(AUXStreamIn& in);
  void writeBase(AUXStreamOut& out);
  template <class W> void base(W& w) {
    if constexpr (W::reading) readBase(w.in());
    else writeBase(w.out());
  }
  bool buildFromIsoLine(const BS2_Curve& p, const QeGeNurbSurface& s);
  bool buildCurveOnSurface(const BS2_Curve& p, const QeGeSurface& g);

  Enum::Save_Approx_Level m_level{2};
  int m_leadingInteger = 21500;
  std::unique_ptr<QeGeCurve3d> m_cachedCurve;
  std::unique_ptr<BS3_Curve> m_bspline = std::make_unique<BS3_Curve>();
  Summary_BS3_Curve m_summary;
  double m_fitTolerance = 0.0;
  Interval m_range{false, false, 0, 0};
  Enum::Bs_BigForm m_summaryClosure;
  std::unique_ptr<SurfaceDef> m_surface1, m_surface2;
  BS2_Curve m_pcurve1, m_pcurve2;
  Interval m_secondRange{false, false, 0, 0};
  Discontinuity_info m_disc{nullptr};
  int m_trailingInteger = 0;
};

#define ACIS_INT_CUR(Name, Long, Short, Body)                                                      \
  class Name : public Int_cur {                                                                    \
  public:                                                                                          \
    using Int_cur::Int_cur;                                                                        \
    std::string typeName(int v) const override { return v >= 21200 ? Long : Short; }              \
    template <class W> void fields(W& w) {                                                         \
      base(w);                                                                                     \
      Body                                                                                         \
    }                                                                                              \
    ACIS_DEF_IO_PLAIN                                                                              \
                                                                                                   \
  private:

ACIS_INT_CUR(Exact_int_cur, "exact_int_cur", "exactcur",
             if (w.version() >= 201) w.interval(m_own);
             if (w.version() >= 21500) {
               if constexpr (W::reading) {
                 m_extend1.setValue(4);
                 m_extend2.setValue(4);
               }
               w.enumeration(m_extend1);
               w.enumeration(m_extend2);
             })
  Interval m_own{false, false, 0, 0};
  Enum::IntCurveExtendType m_extend1{4}, m_extend2{4};

public:
  // A curve of the geometry library held exactly, as its own B-spline.
  Exact_int_cur(File* file, const QeGeNurbCurve3d& curve);
};

ACIS_INT_CUR(Int_int_cur, "int_int_cur", "surfintcur", )
};

ACIS_INT_CUR(Offset_int_cur, "offset_int_cur", "offsetintcur",
             curveDef(w, m_file, m_curve);
             w.real(m_a);
             w.real(m_b);
             w.vector(m_vector);
             if (w.version() >= 202) {
               law(w, m_file, m_law1);
               law(w, m_file, m_law2);
             } else {
               w.real(m_old1);
               w.real(m_old2);
             })
  std::unique_ptr<CurveDef> m_curve;
  double m_a = 0.0, m_b = 0.0, m_old1 = 0.0, m_old2 = 0.0;
  QeGeVector3d m_vector{0, 0, 0};
  LawDef m_law1{nullptr}, m_law2{nullptr};
};

ACIS_INT_CUR(Subset_int_cur, "subset_int_cur", "subsetintcur",
             w.enumeration(m_extension);
             curveDef(w, m_file, m_curve);)
  Enum::CurveExtensionType m_extension;
  std::unique_ptr<CurveDef> m_curve;
};

ACIS_INT_CUR(Blend_int_cur, "blend_int_cur", "bldcur", if (w.version() >= 105) w.logical(m_surf);)
  AUXLogicalSurf m_surf{false};
};

ACIS_INT_CUR(Par_int_cur, "par_int_cur", "parcur",
             if constexpr (W::reading) {
               m_surf.setValue(true);
               m_tf.setValue(false);
             }
             if (w.version() >= 105) w.logical(m_surf);
             if (w.version() >= 21700) w.logical(m_tf);)
  AUXLogicalSurf m_surf{true};
  AUXLogicalTF m_tf;
};

ACIS_INT_CUR(Off_int_cur, "off_int_cur", "offintcur", w.real(m_a); w.real(m_b);)
  double m_a = 0.0, m_b = 0.0;
};

ACIS_INT_CUR(Persp_silh_int_cur, "persp_silh_int_cur", "perspsil", w.position(m_eye);)
  QeGePoint3d m_eye{0, 0, 0};
};

ACIS_INT_CUR(Off_surf_int_cur, "off_surf_int_cur", "offsurfintcur",
             w.interval(m_i1);
             w.interval(m_i2);
             curveDef(w, m_file, m_curve);
             w.interval(m_i3);
             for (double& d : m_d) w.real(d);)
  Interval m_i1{false, false, 0, 0}, m_i2{false, false, 0, 0}, m_i3{false, false, 0, 0};
  std::unique_ptr<CurveDef> m_curve;
  double m_d[3] = {0.0, 0.0, 1.0};
};

ACIS_INT_CUR(Para_silh_int_cur, "para_silh_int_cur", "parasil", w.vector(m_direction); w.real(m_value);)
  QeGeVector3d m_direction{0, 0, 0};
  double m_value = 0.0;
};

ACIS_INT_CUR(Surf_int_cur, "surf_int_cur", "surfcur", if (w.version() >= 105) w.logical(m_surf);)
  AUXLogicalSurf m_surf{false};
};

#undef ACIS_INT_CUR

class Proj_int_cur : public Int_cur {
public:
  using Int_cur::Int_cur;
  std::string typeName(int v) const override { return v >= 21200 ? "proj_int_cur" : "projcur"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;

private:
  std::unique_ptr<CurveDef> m_curve;
  AUXLogicalSurf m_surf{false};
};

class Spring_int_cur : public Int_cur {
public:
  using Int_cur::Int_cur;
  std::string typeName(int v) const override { return v >= 21200 ? "spring_int_cur" : "blndsprngcur"; }
  void read(AUXStreamIn& in) override;
  // Below 21200 the side is a left/right keyword: "middle" goes as "left".
  void write(AUXStreamOut& out) override;

private:
  Enum::LeftRightEdge m_side{1};
};

class Law_int_cur : public Int_cur {
public:
  using Int_cur::Int_cur;
  std::string typeName(int v) const override { return v >= 21200 ? "law_int_cur" : "lawintcur"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  // The law curve standing for a helix: level "none" over the range.
  void setHelix(const Interval& range, std::string lawText);
  const LawDef& law() const { return m_law; }

private:
  double m_start = 0.0, m_end = 0.0;
  LawDef m_law{nullptr};
  std::vector<std::unique_ptr<LawDef>> m_laws;
};

// A circular helix with its own layout; below 20800 it is written as the
// law curve of the helix.
class Helix_int_cur : public Int_cur {
public:
  explicit Helix_int_cur(File* file);
  std::string typeName(int v) const override {
    return v >= 21200 ? "helix_int_cur" : v >= 20800 ? "helixintcur" : "lawintcur";
  }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  const BS3_Curve* getBSpline() override { return m_bspline->isNull() ? nullptr : m_bspline.get(); }
  // 20 samples a turn, at least 10; none for an unbounded or empty range or
  // for more than 20,000 samples.
  bool sampleHelix();

private:
  template <class W> void fields(W& w);
  HelixData m_helix;
  QeGeVector3d m_axisUnit{0, 0, 1};
};

// --- parameter-space curves ---------------------------------------------------------------

class Par_cur : public SUBTYPE_OBJECT {
public:
  using SUBTYPE_OBJECT::SUBTYPE_OBJECT;
  virtual const BS2_Curve* pcurve() const = 0;
  virtual const SurfaceDef* surface() const = 0;
};

class Exp_par_cur : public Par_cur {
public:
  using Par_cur::Par_cur;
  std::string typeName(int v) const override { return v >= 21200 ? "exp_par_cur" : "exppc"; }
  template <class W> void expFields(W& w) {
    bspline(w, m_bspline);
    w.real(m_fitTolerance);
    w.newLine();
    surfaceDef(w, m_file, m_surface);
    w.newLine();
  }
  void read(AUXStreamIn& in) override {
    FieldIn w(in);
    expFields(w);
  }
  void write(AUXStreamOut& out) override {
    FieldOut w(out);
    expFields(w);
  }
  const BS2_Curve* pcurve() const override { return &m_bspline; }
  const SurfaceDef* surface() const override { return m_surface.get(); }
  // The surface the curve lies on, owned from now on (the old one goes).
  void setSurface(std::unique_ptr<SurfaceDef> surface) { m_surface = std::move(surface); }
  double fitTolerance() const { return m_fitTolerance; }
  void setFitTolerance(double tolerance) { m_fitTolerance = tolerance; }

protected:
  BS2_Curve m_bspline;
  double m_fitTolerance = 0.0;
  std::unique_ptr<SurfaceDef> m_surface;
};

class Law_par_cur : public Exp_par_cur {
public:
  using Exp_par_cur::Exp_par_cur;
  std::string typeName(int v) const override { return v >= 21200 ? "law_par_cur" : "lawpc"; }
  template <class W> void fields(W& w) {
    expFields(w);
    law(w, m_file, m_law);
    w.real(m_low);
    w.real(m_high);
  }
  void read(AUXStreamIn& in) override {
    FieldIn w(in);
    fields(w);
  }
  void write(AUXStreamOut& out) override {
    FieldOut w(out);
    fields(w);
  }
  QeGeInterval lawRange() const { return QeGeInterval(m_low, m_high); }

private:
  LawDef m_law{nullptr};
  double m_low = 0.0, m_high = 0.0;
};

// --- definitions and records --------------------------------------------------------------

class IntcurveDef : public CurveDef {
public:
  explicit IntcurveDef(File* file);
  ~IntcurveDef() override;
  std::string name() const override { return "intcurve"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;

  Int_cur* intCur() const { return m_intCur; }
  void setIntCur(Int_cur* c);
  bool reversed() const { return m_reversed.value(); }

  QeGePoint3d evalPoint(double t) const override;
  double startParam() const override;
  double endParam() const override;
  bool isClosed() const override;
  double period() const override;
  double paramOf(const QeGePoint3d& p) const override;
  bool getNurbCurve(QeGeNurbCurve3d& out, const QeGeInterval& range) const override;
  const QeGeNurbCurve3d* nurbCurve() const override;
  std::unique_ptr<QeGeCurve3d> createGeCurve(const QeGeInterval& range) const override;
  bool getPCurve(QeGeNurbCurve2d& out, bool first) const;

private:
  Int_cur& need() const;
  AUXLogicalReverse m_reversed;
  // The file owns it.
  Int_cur* m_intCur = nullptr;
  mutable std::unique_ptr<QeGeNurbCurve3d> m_reversedCurve;
};

class Imp_par_cur : public Par_cur {
public:
  explicit Imp_par_cur(File* file) : Par_cur(file), m_intcurve(file) {}
  std::string typeName(int v) const override { return v >= 21200 ? "imp_par_cur" : "imppc"; }
  void read(AUXStreamIn& in) override {
    m_intcurve.read(in);
    in.readLogical(m_surf);
  }
  void write(AUXStreamOut& out) override {
    m_intcurve.write(out);
    out.writeLogical(m_surf);
  }
  const BS2_Curve* pcurve() const override;
  const SurfaceDef* surface() const override;

private:
  IntcurveDef m_intcurve;
  AUXLogicalSurf m_surf{true};
};

class PCurveDef : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  virtual std::string name() const { return "pcurve"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  // The 2D curve, reversed and moved by the offsets as the definition says.
  bool getNurbCurve2d(QeGeNurbCurve2d& out) const;
  Par_cur* parCur() const { return m_parCur; }
  double offsetU = 0.0, offsetV = 0.0;

private:
  AUXLogicalReverse m_reversed;
  // The file owns it.
  Par_cur* m_parCur = nullptr;
};

class Null_pcurveDef : public PCurveDef {
public:
  using PCurveDef::PCurveDef;
  std::string name() const override { return "null_pcurve"; }
  void read(AUXStreamIn&) override {}
  void write(AUXStreamOut&) override {}
};

std::unique_ptr<PCurveDef> createPCurveDef(File* file, AUXStreamIn& in);
void writePCurveDef(PCurveDef& def, AUXStreamOut& out);

class Intcurve : public GeometryRecord<Curve, IntcurveDef> {
public:
  using GeometryRecord::GeometryRecord;
  std::string typeName(int) const override { return "intcurve-curve"; }
  CurveDef& definition() override { return m_def; }
  int curveKind() const override { return 2; }
};

class PCurve : public ENTITYPatTemplate {
public:
  explicit PCurve(File* file) : ENTITYPatTemplate(file), m_def(file) {}
  std::string typeName(int) const override { return "pcurve"; }
  template <class W> void fields(W& w) {
    ENTITYPatTemplate::fields(w);
    w.integer(m_kind);
    if (m_kind == 0) {
      object(w, m_def);
    } else {
      w.pointer(m_curve);
      if (w.version() >= 105) {
        w.real(m_def.offsetU);
        w.real(m_def.offsetV);
      }
    }
    if constexpr (W::reading) m_trailing = 1;
    if (!w.compactRecords()) w.integer(m_trailing);
  }
  ACIS_FIELD_IO
  int kind() const { return m_kind; }
  const PCurveDef& def() const { return m_def; }
  // The 2D curve of the coedge; false when there is none.
  bool getNurbCurve2d(QeGeNurbCurve2d& out) const;

private:
  int m_kind = 0;
  AUXPointer m_curve;
  PCurveDef m_def;
  int m_trailing = 1;
};

// The reversal of a 2D NURBS curve with its weights: t becomes -t.
void reverseNurbCurve2d(QeGeNurbCurve2d& curve, const QeGeDoubleArray& weights);

// The subtype of an intersection-curve or parameter-curve name made for
// the file; null for a name of another family.
SUBTYPE_OBJECT* createIntCur(File* file, const std::string& name);
SUBTYPE_OBJECT* createParCur(File* file, const std::string& name);

} // namespace ACIS
