/*
 * Each record names its fields once, in file order, in a template called fields that serves
 * reading and writing alike; W::reading tells the two apart where it matters. Reordering calls
 * there changes the file layout in both directions. Derived records usually put the base block
 * first through baseFields, and the stream's version selects which fields exist. Var_Cross_Section
 * is the exception, with separate read and write methods. Nested curves, surfaces and radii are
 * owned by the record that holds them.
 */
#pragma once
// The small records blend surfaces carry inside their fields: boundaries of
// vertex blends, the supports of a blend, variable radii and the cross
// section, and the discontinuity lists of spline surfaces and intersection
// curves. They are kept and written back; only a support projects a point.

#include <memory>
#include <string>
#include <vector>

#include "modeler/acis/AcisBSpline.h"
#include "modeler/acis/AcisDefFields.h"

namespace ACIS {

// Three lists of parameters where the geometry loses smoothness.
class Discontinuity_info : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  // The three lists follow one another in index order, with a line break after each.
  template <class W> void fields(W& w) {
    for (std::vector<double>& list : m_lists) {
      doubles(w, list);
      w.newLine();
    }
  }
  ACIS_DEF_IO_PLAIN
  void clear() {
    for (auto& l : m_lists) l.clear();
  }
  // The index must be 0, 1 or 2.
  const std::vector<double>& list(int i) const { return m_lists[std::size_t(i)]; }

private:
  std::vector<double> m_lists[3];
};

// --- vertex-blend boundaries --------------------------------------------------------------

class BdyGeom : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  // The keyword: a word from version 200, a digit before.
  virtual std::string name(int version) const = 0;
  // Version 105 alone stores just the parameter, so on reading it the other four members keep the
  // values they had. Versions on either side of it, such as 106, carry all five fields.
  template <class W> void baseFields(W& w) {
    if (w.version() != 105) {
      w.logical(m_cross);
      w.vector(m_direction);
      w.logical(m_smooth1);
      w.logical(m_smooth2);
    }
    w.real(m_parameter);
  }

private:
  AUXLogicalCross m_cross;
  QeGeVector3d m_direction{0, 0, 0};
  AUXLogicalSmooth m_smooth1, m_smooth2;
  double m_parameter = 0.0;
};

class BdyGeom_Plane : public BdyGeom {
public:
  using BdyGeom::BdyGeom;
  std::string name(int v) const override { return v >= 200 ? "plane" : "1"; }
  // The base block comes first in the file, so baseFields has to run before the plane's own
  // fields.
  template <class W> void fields(W& w) {
    baseFields(w);
    w.vector(m_vector);
    w.real(m_a);
    w.real(m_b);
    curveDef(w, m_file, m_curve);
  }
  ACIS_DEF_IO_PLAIN

private:
  QeGeVector3d m_vector{0, 0, 0};
  double m_a = 0.0, m_b = 0.0;
  std::unique_ptr<CurveDef> m_curve;
};

class BdyGeom_PCurve : public BdyGeom {
public:
  using BdyGeom::BdyGeom;
  std::string name(int v) const override { return v >= 200 ? "pcurve" : "0"; }
  template <class W> void fields(W& w) {
    baseFields(w);
    surfaceDef(w, m_file, m_surface);
    bspline(w, m_pcurve);
    w.logical(m_reversed);
    w.real(m_value);
  }
  ACIS_DEF_IO_PLAIN

private:
  std::unique_ptr<SurfaceDef> m_surface;
  BS2_Curve m_pcurve;
  AUXLogicalReverse m_reversed;
  double m_value = 0.0;
};

class BdyGeom_DegPoint : public BdyGeom {
public:
  using BdyGeom::BdyGeom;
  std::string name(int v) const override { return v >= 200 ? "deg" : "3"; }
  template <class W> void fields(W& w) {
    baseFields(w);
    for (QeGeVector3d& v : m_vectors) w.vector(v);
  }
  ACIS_DEF_IO_PLAIN

private:
  QeGeVector3d m_vectors[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

class BdyGeom_Circle : public BdyGeom {
public:
  using BdyGeom::BdyGeom;
  std::string name(int v) const override { return v >= 200 ? "circle" : "2"; }
  // There are three layouts after the curve. Version 106 has its own, ended by the early return;
  // version 200 and later store a type with fields that depend on it; the remaining versions store
  // one integer. The last two layouts share the closing two numbers and the reversed flag.
  template <class W> void fields(W& w) {
    baseFields(w);
    curveDef(w, m_file, m_curve);
    if (w.version() == 106) {
      w.integer(m_hasCentre);
      // On reading, the integer has been filled by the line before, so this test already sees the
      // file's value.
      if (m_hasCentre) w.position(m_centre);
      w.real(m_a);
      w.real(m_b);
      w.integer(m_oldType);
      // Version 106 ends here, without the reversed flag. Falling through would read or write the
      // two numbers a second time.
      return;
    }
    if (w.version() >= 200) {
      w.enumeration(m_sfType);
      // Type 1 adds a centre, type 2 a parameter curve with a flag and a number, type 3 two
      // vectors. Other values add nothing.
      if (m_sfType.value() == 1) {
        w.position(m_centre);
      } else if (m_sfType.value() == 2) {
        bspline(w, m_pcurve);
        w.logical(m_pipeReversed);
        w.real(m_pipeValue);
      } else if (m_sfType.value() == 3) {
        w.vector(m_twist1);
        w.vector(m_twist2);
      }
    } else {
      w.integer(m_oldType);
    }
    w.real(m_a);
    w.real(m_b);
    w.logical(m_reversed);
  }
  ACIS_DEF_IO_PLAIN

private:
  std::unique_ptr<CurveDef> m_curve;
  int m_hasCentre = 0;
  // Shared by two layouts: version 106 when m_hasCentre is not zero, and version 200 or later when
  // the type is 1.
  QeGePoint3d m_centre{0, 0, 0};
  double m_a = 0.0, m_b = 0.0;
  int m_oldType = 0;
  Enum::SfType m_sfType;
  BS2_Curve m_pcurve;
  AUXLogicalReverse m_pipeReversed, m_reversed;
  double m_pipeValue = 0.0;
  QeGeVector3d m_twist1{0, 0, 0}, m_twist2{0, 0, 0};
};

// Keyword ignoring case, then the fields; an unknown keyword is code 6.
std::unique_ptr<BdyGeom> createBdyGeom(File* file, AUXStreamIn& in);
void writeBdyGeom(BdyGeom& b, AUXStreamOut& out);

// --- blend supports -----------------------------------------------------------------------

class BlendSupport : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  // The long name from version 21200, the short one before.
  virtual std::string name(int version) const = 0;
  // The first four fields are in every version; from 21200 on a second parameter curve, the flags
  // and a third parameter curve follow.
  template <class W> void fields(W& w) {
    surfaceDef(w, m_file, m_surface);
    curveDef(w, m_file, m_curve);
    bspline(w, m_pcurve);
    w.position(m_point);
    if (w.version() >= 21200) {
      bspline(w, m_pcurve2);
      w.integer(m_supportFlags);
      bspline(w, m_pcurve3);
    } else if constexpr (W::reading) {
      m_supportFlags = 0;
    }
  }
  ACIS_DEF_IO_PLAIN
  // The point's projection onto the support, false when it offers none.
  virtual bool projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const;
  // The distance is not among the fields: it is neither read nor written with the record, and
  // stays 0 until setDistance is called.
  double distance() const { return m_distance; }
  void setDistance(double d) { m_distance = d; }
  // The support keeps ownership, and the pointer is null when the record has no surface; the curve
  // accessor below works the same way.
  const SurfaceDef* surface() const { return m_surface.get(); }
  const CurveDef* curve() const { return m_curve.get(); }

protected:
  std::unique_ptr<SurfaceDef> m_surface;
  std::unique_ptr<CurveDef> m_curve;
  BS2_Curve m_pcurve, m_pcurve2, m_pcurve3;
  QeGePoint3d m_point{0, 0, 0};
  int m_supportFlags = 0;
  double m_distance = 0.0;
};

// The name as a string token, letter case counting.
std::unique_ptr<BlendSupport> createBlendSupport(File* file, AUXStreamIn& in);
void writeBlendSupport(BlendSupport& s, AUXStreamOut& out);

// --- radii and the cross section ----------------------------------------------------------

class Var_Radius : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  // Unlike the boundary and support names, this keyword does not depend on the version.
  virtual std::string name() const { return "var_radius"; }
  // Kept apart from fields so that derived radii can put these three values ahead of their own,
  // which they could not reach directly because the members are private.
  template <class W> void baseFields(W& w) {
    w.logical(m_calibrated);
    w.real(m_a);
    w.real(m_b);
  }
  template <class W> void fields(W& w) { baseFields(w); }
  ACIS_DEF_IO_PLAIN

private:
  AUXLogicalCalibrated m_calibrated;
  double m_a = 0.0, m_b = 0.0;
};

class Var_rad_two_ends : public Var_Radius {
public:
  using Var_Radius::Var_Radius;
  std::string name() const override { return "two_ends"; }
  template <class W> void fields(W& w) {
    baseFields(w);
    w.real(m_start);
    w.real(m_end);
  }
  ACIS_DEF_IO_PLAIN

private:
  double m_start = 0.0, m_end = 0.0;
};

class Var_rad_fixed_width : public Var_Radius {
public:
  using Var_Radius::Var_Radius;
  std::string name() const override { return "fixed_width"; }
  template <class W> void fields(W& w) {
    baseFields(w);
    w.real(m_width);
  }
  ACIS_DEF_IO_PLAIN

private:
  double m_width = 0.0;
};

class Var_rad_functional : public Var_Radius {
public:
  using Var_Radius::Var_Radius;
  std::string name() const override { return "functional"; }
  template <class W> void fields(W& w) {
    baseFields(w);
    bspline(w, m_function);
  }
  ACIS_DEF_IO_PLAIN

private:
  BS2_Curve m_function;
};

// Six values and a side; nothing of the base is in the file.
class Var_rad_rot_ellipse : public Var_Radius {
public:
  using Var_Radius::Var_Radius;
  std::string name() const override { return "elliptical"; }
  template <class W> void fields(W& w) {
    for (double& v : m_values) w.real(v);
    w.logical(m_side);
  }
  ACIS_DEF_IO_PLAIN

private:
  double m_values[6] = {};
  AUXLogicalSide m_side{true};
};

std::unique_ptr<Var_Radius> createVarRadius(File* file, AUXStreamIn& in);
void writeVarRadius(Var_Radius& r, AUXStreamOut& out);

// The layout is spelled out twice, in read and in write, so a change to one must be made in the
// other.
class Var_Cross_Section : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  void read(AUXStreamIn& in) override;
  // Forms 2, 4 and 5 cannot be written: code 2.
  void write(AUXStreamOut& out) override;
  int form() const { return m_form.value(); }

private:
  Enum::Cross_Section_Form m_form;
  double m_a = 0.0, m_b = 0.0;
  // Starts as true, so a form 3 section that was not read from a file is written with a radius
  // record.
  AUXLogicalRadius m_radius{true};
  // Stays null until a form 3 section with its flag set is read or written.
  std::unique_ptr<Var_Radius> m_varRadius;
};

} // namespace ACIS
