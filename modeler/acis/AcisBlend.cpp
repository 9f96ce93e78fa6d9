/*
 * Turns keywords in the stream into blend boundary, support and radius objects, and writes them
 * back the same way. A create function reads one word and hands it to createNamed, which finds the
 * row in a table, builds the class named there and lets it read its own fields. The matching write
 * function puts out the object's name first and the fields after it, so the two must stay in step.
 * The cross section sits on top of this, since one of its forms holds a nested radius record.
 */
#include "modeler/acis/AcisBlend.h"

#include <iterator>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "modeler/acis/AcisSplSur.h"

namespace ACIS {

namespace {
// Either spelling is accepted on reading, whatever the stream's version; the version matters just
// for the name that is written. A null second name marks a row with one spelling.
template <class Base> struct NamedRow {
  const char* names[2];
  std::unique_ptr<Base> (*make)(File*);
};
template <class Base, class T> std::unique_ptr<Base> make(File* f) { return std::make_unique<T>(f); }

constexpr NamedRow<BdyGeom> kBoundaries[] = {{{"2", "circle"}, &make<BdyGeom, BdyGeom_Circle>},
                                             {{"1", "plane"}, &make<BdyGeom, BdyGeom_Plane>},
                                             {{"0", "pcurve"}, &make<BdyGeom, BdyGeom_PCurve>},
                                             {{"3", "deg"}, &make<BdyGeom, BdyGeom_DegPoint>}};

// Supports answer projection by kind.
class BlendSupport_sur : public BlendSupport {
public:
  using BlendSupport::BlendSupport;
  std::string name(int v) const override { return v >= 21200 ? "blend_support_surface" : "blendsupsur"; }
  bool projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const override {
    if (!m_surface) return false;
    // A spline is projected through its NURBS approximation, with both tolerances at 1e-5, and
    // gives no point when it has none. Other definitions answer through their own projectPoint.
    if (auto* spline = dynamic_cast<const SplineDef*>(m_surface.get())) {
      const QeGeNurbSurface* s = spline->approximationSurface();
      if (!s) return false;
      out = s->closestPointTo(p, QeGeTolerance(1e-5, 1e-5));
      return true;
    }
    return m_surface->projectPoint(p, out);
  }
};

class BlendSupport_cur : public BlendSupport {
public:
  using BlendSupport::BlendSupport;
  std::string name(int v) const override { return v >= 21200 ? "blend_support_curve" : "blendsupcur"; }
  bool projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const override {
    if (!m_curve) return false;
    // A straight needs no NURBS form: the point's parameter on the line is evaluated back to a
    // point. Other curves go the same way through their NURBS form and give no point without one.
    if (auto* line = dynamic_cast<const StraightDef*>(m_curve.get())) {
      out = line->evalPoint(line->paramOf(p));
      return true;
    }
    const QeGeNurbCurve3d* c = m_curve->nurbCurve();
    if (!c) return false;
    out = c->evalPoint(c->paramOf(p));
    return true;
  }
};

// The three classes made here differ in their names alone and inherit the base projectPoint, which
// answers false.
#define ACIS_SUPPORT(Name, Long, Short)                                                            \
  class Name : public BlendSupport {                                                               \
  public:                                                                                          \
    using BlendSupport::BlendSupport;                                                              \
    std::string name(int v) const override { return v >= 21200 ? Long : Short; }                  \
  };
ACIS_SUPPORT(BlendSupport_zro, "blend_support_zero_curve", "blendsupzro")
ACIS_SUPPORT(BlendSupport_cos, "blend_support_cos_curve", "blendsupcos")
ACIS_SUPPORT(BlendSupport_pnt, "blend_support_point_curve", "blendsuppnt")
#undef ACIS_SUPPORT

constexpr NamedRow<BlendSupport> kSupports[] = {
    {{"blendsupsur", "blend_support_surface"}, &make<BlendSupport, BlendSupport_sur>},
    {{"blendsupcur", "blend_support_curve"}, &make<BlendSupport, BlendSupport_cur>},
    {{"blendsupzro", "blend_support_zero_curve"}, &make<BlendSupport, BlendSupport_zro>},
    {{"blendsupcos", "blend_support_cos_curve"}, &make<BlendSupport, BlendSupport_cos>},
    {{"blendsuppnt", "blend_support_point_curve"}, &make<BlendSupport, BlendSupport_pnt>}};

constexpr NamedRow<Var_Radius> kRadii[] = {{{"var_radius", nullptr}, &make<Var_Radius, Var_Radius>},
                                           {{"two_ends", nullptr}, &make<Var_Radius, Var_rad_two_ends>},
                                           {{"elliptical", nullptr}, &make<Var_Radius, Var_rad_rot_ellipse>},
                                           {{"fixed_width", nullptr}, &make<Var_Radius, Var_rad_fixed_width>},
                                           {{"functional", nullptr}, &make<Var_Radius, Var_rad_functional>}};

// Tries both names of the rows in table order and returns the first match with its fields already
// read. The object is held by a unique_ptr before read runs, so it is freed if read throws.
template <class Base, std::size_t N>
std::unique_ptr<Base> createNamed(const NamedRow<Base> (&table)[N], File* file, AUXStreamIn& in,
                                  const std::string& word, bool ignoreCase, const char* what) {
  for (const auto& row : table)
    for (const char* name : row.names)
      if (name && (ignoreCase ? equalsNoCase(word, name) : word == name)) {
        std::unique_ptr<Base> object = row.make(file);
        object->read(in);
        return object;
      }
  // This relies on fail not returning, because there is no object to hand back here.
  fail(6, std::string("unknown ") + what + " \"" + word + "\"");
}
} // namespace

bool BlendSupport::projectPoint(const QeGePoint3d&, QeGePoint3d&) const { return false; }

std::unique_ptr<BdyGeom> createBdyGeom(File* file, AUXStreamIn& in) {
  std::string word;
  in.readIdentifier(word);
  return createNamed(kBoundaries, file, in, word, true, "blend boundary");
}

void writeBdyGeom(BdyGeom& b, AUXStreamOut& out) {
  out.writeIdentifier(b.name(out.version()));
  b.write(out);
}

std::unique_ptr<BlendSupport> createBlendSupport(File* file, AUXStreamIn& in) {
  std::string word;
  in.readString(word);
  return createNamed(kSupports, file, in, word, false, "blend support");
}

void writeBlendSupport(BlendSupport& s, AUXStreamOut& out) {
  out.writeString(s.name(out.version()));
  s.write(out);
}

std::unique_ptr<Var_Radius> createVarRadius(File* file, AUXStreamIn& in) {
  std::string word;
  in.readIdentifier(word);
  return createNamed(kRadii, file, in, word, true, "blend radius");
}

void writeVarRadius(Var_Radius& r, AUXStreamOut& out) {
  out.writeIdentifier(r.name());
  r.write(out);
}

// The form decides what follows it: form 1 has two numbers, form 3 a logical and, when that is
// true, a keyword with its radius record. For other forms nothing more is read.
void Var_Cross_Section::read(AUXStreamIn& in) {
  in.readEnum(m_form);
  if (m_form.value() == 1) {
    in.readDouble(m_a);
    in.readDouble(m_b);
  } else if (m_form.value() == 3) {
    in.readLogical(m_radius);
    if (m_radius.value()) m_varRadius = createVarRadius(m_file, in);
  }
}

void Var_Cross_Section::write(AUXStreamOut& out) {
  out.writeEnum(m_form);
  switch (m_form.value()) {
  case 0:
    return;
  case 1:
    out.writeDouble(m_a);
    out.writeDouble(m_b);
    return;
  case 3:
    out.writeLogical(m_radius);
    if (m_radius.value()) {
      // The logical just written as true tells a reader that a radius record follows, so a section
      // without one gets a default Var_Radius here. Leaving it out would make the reader take the
      // next field for a keyword.
      if (!m_varRadius) m_varRadius = std::make_unique<Var_Radius>(m_file);
      writeVarRadius(*m_varRadius, out);
    }
    return;
  default:
    fail(2, "blend cross section \"" + m_form.name() + "\" cannot be written");
  }
}

} // namespace ACIS
