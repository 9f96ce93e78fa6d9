/*
 * Carries laws between memory and the model stream as a text followed by keyword-tagged data
 * entries. Reading runs from createLawDef through LawDef::read to createLawData, which picks the
 * class by keyword and lets it read its own fields. LawDef::write goes the other way and puts each
 * entry's keyword out before its fields, so every read and write pair must keep the same field
 * order. Texts for constant laws and for the helix are also built here.
 */
#include "modeler/acis/AcisLaw.h"

#include "kernel/QeFormatDouble.h"

namespace ACIS {

void Curve_law_data::read(AUXStreamIn& in) {
  // The old curve goes first, so if createCurveDef throws, no stale curve is left beside the
  // fields.
  m_curve.reset();
  m_curve = createCurveDef(m_file, in);
  in.readDouble(m_a);
  in.readDouble(m_b);
}

void Curve_law_data::write(AUXStreamOut& out) {
  if (!m_curve) fail(6, "law data without its curve");
  writeCurveDef(*m_curve, out);
  out.writeDouble(m_a);
  out.writeDouble(m_b);
}

void Surface_law_data::read(AUXStreamIn& in) {
  m_surface.reset();
  m_surface = createSurfaceDef(m_file, in);
  in.readInterval(m_u);
  in.readInterval(m_v);
}

void Surface_law_data::write(AUXStreamOut& out) {
  if (!m_surface) fail(6, "law data without its surface");
  writeSurfaceDef(*m_surface, out);
  out.writeInterval(m_u);
  out.writeInterval(m_v);
}

bool LawDef::isNull() const { return equalsNoCase(m_text, "null_law"); }

void LawDef::read(AUXStreamIn& in) {
  clear();
  in.readString(m_text);
  // A null law ends right after its text, with no count; write stops at the same place.
  if (isNull()) return;
  int n = 0;
  in.readInteger(n);
  // A count of 0 or less holds no law data.
  if (n <= 0) return;
  // A keyword of a few bytes at least per entry.
  n = in.boundedCount(n, 2);
  m_data.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) m_data.push_back(createLawData(m_file, in));
}

void LawDef::write(AUXStreamOut& out) {
  out.writeString(m_text);
  out.newLine();
  if (isNull()) return;
  out.writeInteger(int(m_data.size()));
  out.newLine();
  for (const auto& d : m_data) {
    out.writeString(d->name(out.version()));
    d->write(out);
    out.newLine();
  }
}

namespace {
// The six significant digits of the C library's %g, from the engine's own
// formatter: the decimal mark is always a point.
std::string lawNumber(double x) { return FormatDoubleText(x, 'g', 6); }
std::string fixed(double x) { return FormatDoubleText(x, 'f', 6); }
} // namespace

void LawDef::setNumber(double x) { m_text = lawNumber(x); }

void LawDef::setVector(double x, double y, double z) {
  m_text = "VEC(" + lawNumber(x) + "," + lawNumber(y) + "," + lawNumber(z) + ")";
}

std::unique_ptr<LawDef> createLawDef(File* file, AUXStreamIn& in) {
  auto law = std::make_unique<LawDef>(file);
  law->read(in);
  return law;
}

void writeLawDef(LawDef& law, AUXStreamOut& out) { law.write(out); }

std::unique_ptr<Law_Data> createLawData(File* file, AUXStreamIn& in) {
  std::string word;
  in.readString(word);
  std::unique_ptr<Law_Data> data;
  if (word == "TRANS") data = std::make_unique<Transform_Law_Data>(file);
  else if (word == "EDGE") data = std::make_unique<Curve_law_data>(file);
  else if (word == "SURF") data = std::make_unique<Surface_law_data>(file);
  else fail(6, "unknown law data \"" + word + "\"");
  // The keyword is consumed by now, so read starts at the first field.
  data->read(in);
  return data;
}

std::string helixLawText(const QeGeVector3d& r0, const QeGeVector3d& r90, double growth, const QeGeVector3d& travel,
                         const QeGePoint3d& p) {
  auto vec = [](double x, double y, double z) { return "VEC(" + fixed(x) + "," + fixed(y) + "," + fixed(z) + ")"; };
  // With X in radians, the radius vector turns from r0 to r90 over a quarter turn and is scaled by
  // 1+X*growth. At X = 0 the text yields r0 + p, the start of the helix.
  return "(" + vec(r0.x, r0.y, r0.z) + "*COS(X)+" + vec(r90.x, r90.y, r90.z) + "*SIN(X))*(1+X*" + fixed(growth) +
         ")+X*" + vec(travel.x, travel.y, travel.z) + "+" + vec(p.x, p.y, p.z);
}

} // namespace ACIS
