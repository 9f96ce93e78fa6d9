/*
 * Reads and writes display refinements, shaders and the render records that own shaders.
 * Refinements come in two layouts, one of named fields closed by an end name and one of bare
 * values in a fixed order; the writer picks by stream version. Shaders are driven by constant
 * tables that list each parameter's name and kind, and the kind decides how many values follow and
 * of what type. Reading and writing share these tables, so a change to a row changes both
 * directions.
 */
#include "modeler/acis/AcisRender.h"

#include <cctype>
#include <cstring>

namespace ACIS {

// --- refinements ---------------------------------------------------------------------

void Eye_Refinement::read(AUXStreamIn& in) {
  ENTITY::read(in);
  readNamed(in);
}

void Refinement::read(AUXStreamIn& in) {
  ENTITY::read(in);
  readPositional(in);
}

// Fields are told apart by their first letters, in either case, and may come in any order. A field
// that is not named keeps its value, and one named twice keeps the later value.
void Eye_Refinement::readNamed(AUXStreamIn& in) {
  auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
  // No count: the names end at one beginning with "e"; each takes a value,
  // so the bytes left bound the loop.
  for (;;) {
    std::string name;
    in.readString(name);
    // The length check also makes name[1] and name[2] valid to look at in the cases below.
    if (name.size() < 3) fail(2, "refinement field name \"" + name + "\" too short");
    int* i = nullptr;
    double* d = nullptr;
    switch (lower(name[0])) {
    case 'a': i = &adj; break;
    case 't': i = &tri; break;
    case 'm': i = &mgrid; break;
    case 'u': i = &ugrid; break;
    case 'v': i = &vgrid; break;
    case 'd': d = &dsil; break;
    case 'f': d = &flatness; break;
    case 'h': d = &hmax; break;
    case 'n': d = &ntol; break;
    case 'c': i = lower(name[1]) == 'a' ? &cField1 : &cField2; break;
    case 'g':
      // The length separates "gridar", a double, from "grid " with its trailing blank, which has
      // five characters. Below six, the third letter decides between "grad" and "grid".
      if (name.size() >= 6) d = &gridar;
      else i = lower(name[2]) == 'a' ? &grad : &grid;
      break;
    case 'p':
      if (lower(name[1]) == 'o') i = &postcheck;
      else d = &pixarea;
      break;
    case 's':
      if (lower(name[1]) == 'u') i = &surf;
      else d = &stol;
      break;
    // No value follows the end name, so nothing more is read.
    case 'e': return;
    default: fail(2, "unknown refinement field \"" + name + "\"");
    }
    // A recognised name sets exactly one of the two pointers, and that choice also decides the
    // type read from the stream.
    if (i) in.readInteger(*i);
    else in.readDouble(*d);
  }
}

// Nothing in the stream identifies these values, so their order is the format and must match the
// branch of write for versions below 107. The mesh settings such as grid, hmax and gridar are not
// part of it and keep their values.
void Eye_Refinement::readPositional(AUXStreamIn& in) {
  in.readInteger(legacy1);
  in.readInteger(legacy2);
  in.readDouble(flatness);
  in.readDouble(dsil);
  in.readDouble(stol);
  in.readDouble(ntol);
  in.readDouble(pixarea);
  in.readDouble(legacyDouble);
  in.readInteger(legacy3);
}

void Eye_Refinement::write(AUXStreamOut& out) {
  ENTITY::write(out);
  if (out.version() < 107) {
    out.writeInteger(legacy1);
    out.writeInteger(legacy2);
    for (double v : {flatness, dsil, stol, ntol, pixarea, legacyDouble}) out.writeDouble(v);
    out.writeInteger(legacy3);
    return;
  }
  // Names written here must stay distinguishable by the letters and lengths readNamed tests, and
  // none may begin with "e", which would end the list early.
  const std::pair<const char*, int> integers[] = {{"grid ", grid}, {"tri", tri}, {"surf", surf},
                                                  {"adj", adj},     {"grad", grad}, {"postcheck", postcheck}};
  for (const auto& [name, v] : integers) {
    out.writeString(name);
    out.writeInteger(v);
  }
  const std::pair<const char*, double> doubles[] = {{"stol", stol},         {"ntol", ntol},
                                                    {"dsil", dsil},         {"flatness", flatness},
                                                    {"pixarea", pixarea},   {"hmax", hmax},
                                                    {"gridar", gridar}};
  for (const auto& [name, v] : doubles) {
    out.writeString(name);
    out.writeDouble(v);
  }
  const std::pair<const char*, int> grids[] = {{"mgrid", mgrid}, {"ugrid", ugrid}, {"vgrid", vgrid}};
  for (const auto& [name, v] : grids) {
    out.writeString(name);
    out.writeInteger(v);
  }
  out.writeString("end_fields");
}

// --- shaders --------------------------------------------------------------------------

namespace {
using P = Shader::Parameter;
// An array cannot have zero length, so this holds one placeholder; the "none" row takes an empty
// span of it.
constexpr P kNone[] = {{"", 0}};
constexpr P kChrome[] = {{"base color", -4}, {"vector", -5}, {"mix", -2}};
constexpr P kChrome2D[] = {{"ambient factor", -2}, {"diffuse factor", -2}, {"specular factor", -2},
                           {"chrome factor", -2}, {"roughness", -2}};
constexpr P kPlain[] = {{"color", -4}};
constexpr P kDistant[] = {{"intensity", -2}, {"color", -4}, {"location", -5}, {"to", -5}, {"shadows", -6},
                          {"shadow resolution", -1}, {"shadow quality", -1}, {"shadow softness", -2}};
constexpr P kMirror[] = {{"ambient factor", -2}, {"diffuse factor", -2}, {"specular factor", -2},
                         {"mirror factor", -2}, {"roughness", -2}};
constexpr P kPhong[] = {{"ambient factor", -2}, {"diffuse factor", -2}, {"specular factor", -2},
                        {"exponent", -2}, {"specular color", -4}};
constexpr P kChecker[] = {{"size", -2}, {"odd color", -4}, {"even color", -4}};
constexpr P kMarble[] = {{"scale", -2}, {"detail", -1}, {"ground color", -4}, {"vein color", -4},
                         {"vein contrast", -2}, {"grain", -2}, {"grain scale", -2}};
constexpr P kWood[] = {{"scale", -2}, {"light wood color", -4}, {"dark wood color", -4},
                       {"point on axis", -5}, {"axis direction", -5}, {"noise", -2}};

struct ShaderRow {
  const char* name;
  std::span<const P> parameters;
};
// Names and parameter lists have static lifetime, so whatever a shader keeps of its row stays
// valid.
const ShaderRow kShaders[] = {{"none", std::span<const P>(kNone, 0)},
                              {"chrome", kChrome},
                              {"chrome 2D", kChrome2D},
                              {"plain", kPlain},
                              {"distant", kDistant},
                              {"mirror", kMirror},
                              {"phong", kPhong},
                              {"wrapped checker", kChecker},
                              {"marble", kMarble},
                              {"simple wood", kWood}};

// Kinds -4 and -5 carry three doubles, -2 one double, -1 and -6 one integer. The result -1 means
// an unknown kind.
int valueCount(int kind) { return kind == -4 || kind == -5 ? 3 : kind == -1 || kind == -2 || kind == -6 ? 1 : -1; }
bool isInteger(int kind) { return kind == -1 || kind == -6; }

// A null target still consumes the values, which keeps the stream in step when a parameter is
// skipped. An unknown kind has to fail, because its length cannot be told. Integers are held as
// doubles, which represent a 32-bit int exactly, so write gets the same number back.
void readValues(AUXStreamIn& in, int kind, std::array<double, 3>* into) {
  const int n = valueCount(kind);
  if (n < 0) fail(2, "unknown shader parameter kind " + std::to_string(kind));
  for (int k = 0; k < n; ++k) {
    double v = 0.0;
    if (isInteger(kind)) {
      int i = 0;
      in.readInteger(i);
      v = i;
    } else {
      in.readDouble(v);
    }
    if (into) (*into)[std::size_t(k)] = v;
  }
}
} // namespace

void Shader::read(AUXStreamIn& in) {
  // These two shaders match by kind and ignore the name, which works because no kind occurs twice
  // in their tables. "chrome 2D" repeats -2 and is matched by name.
  const bool byKind = !std::strcmp(m_name, "chrome") || !std::strcmp(m_name, "plain");
  // The stream carries no count; as many parameters are read as the table has, the number write
  // puts out. Their order is free, and a parameter that does not turn up keeps its value.
  for (std::size_t n = 0; n < m_parameters.size(); ++n) {
    std::string name;
    in.readString(name);
    int kind = 0;
    in.readInteger(kind);
    std::size_t found = m_parameters.size();
    for (std::size_t i = 0; i < m_parameters.size(); ++i) {
      const bool match = byKind ? m_parameters[i].kind == kind : equalsNoCase(name, m_parameters[i].name);
      if (match) {
        found = i;
        break;
      }
    }
    if (found < m_parameters.size()) readValues(in, m_parameters[found].kind, &m_values[found]);
    else readValues(in, kind, nullptr); // a parameter it lacks: skipped by its kind
  }
}

void Shader::write(AUXStreamOut& out) {
  for (std::size_t i = 0; i < m_parameters.size(); ++i) {
    const P& p = m_parameters[i];
    out.writeString(p.name);
    out.writeInteger(p.kind);
    for (int k = 0; k < valueCount(p.kind); ++k) {
      if (isInteger(p.kind)) out.writeInteger(int(m_values[i][std::size_t(k)]));
      else out.writeDouble(m_values[i][std::size_t(k)]);
    }
  }
}

// The shader's name must match exactly, case included, unlike the names of its parameters. The
// row's own name is passed on, not the local string, which ends with this call.
std::unique_ptr<Shader> createShader(File* file, AUXStreamIn& in) {
  std::string name;
  in.readString(name);
  for (const ShaderRow& row : kShaders) {
    if (name == row.name) {
      auto shader = std::make_unique<Shader>(file, row.name, row.parameters);
      shader->read(in);
      return shader;
    }
  }
  fail(6, "unknown shader \"" + name + "\"");
}

// --- render records ------------------------------------------------------------------------

void RH_Entity::read(AUXStreamIn& in) {
  ENTITY::read(in);
  in.readInteger(m_value);
  // Clearing first keeps a second read from adding to the shaders of the first.
  m_shaders.clear();
  for (int i = 0; i < ownShaders(); ++i) m_shaders.push_back(createShader(m_file, in));
}

void RH_Entity::write(AUXStreamOut& out) {
  ENTITY::write(out);
  out.writeInteger(m_value);
  for (int i = 0; i < ownShaders(); ++i) {
    // Fails instead of leaving a shader out, because read expects ownShaders() of them and would
    // take the following data for a shader name.
    if (std::size_t(i) >= m_shaders.size()) fail(6, "render record without its shader");
    out.writeString(m_shaders[std::size_t(i)]->name());
    m_shaders[std::size_t(i)]->write(out);
  }
}

} // namespace ACIS
