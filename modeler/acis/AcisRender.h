/*
 * Declares entity records whose contents are carried between file and memory. Simple records list
 * their layout once in a fields template, and ACIS_FIELD_IO builds both directions on it; the
 * refinements, shaders and RH_Entity declare read and write by hand instead. RH_Entity owns its
 * shaders, and the records stamped out by the macro differ from it in their keyword and in the
 * number ownShaders returns.
 */
#pragma once
// Records kept for the modeller that wrote the file: faceting refinements,
// vertex templates, render records with their shaders, the render attribute.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "modeler/acis/AcisAttrib.h"

namespace ACIS {

class Eye_Refinement : public ENTITY {
public:
  using ENTITY::ENTITY;
  bool recordEndFlag() const override { return true; }
  // The keyword depends on the version passed in: 106 gives "refinement", 107 gives
  // "eye_refinement".
  std::string typeName(int v) const override { return v >= 107 ? "eye_refinement" : "refinement"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;

  int grid = 1, tri = 3, surf = 0, adj = 0, grad = 0, postcheck = 0;
  double stol = 0.0, ntol = 3.05551815032959, dsil = 0.0, flatness = 0.0, pixarea = 0.0, hmax = 0.0,
         gridar = 0.0;
  int mgrid = 512, ugrid = 0, vgrid = 0;
  int cField1 = 0, cField2 = 0;
  int legacy1 = 0, legacy2 = 0;
  double legacyDouble = 4.0;
  int legacy3 = 0;

protected:
  void readNamed(AUXStreamIn& in);
  void readPositional(AUXStreamIn& in);
};

// The positional form before version 107.
class Refinement : public Eye_Refinement {
public:
  using Eye_Refinement::Eye_Refinement;
  void read(AUXStreamIn& in) override;
};

// A count and that many integers.
class Af_Node_Mapping : public ENTITY {
public:
  using ENTITY::ENTITY;
  // The count has to come first, since a reader sizes m_values from it before the loop runs.
  // m_count and m_values.size() can differ: a count of -1 leaves the vector empty, and -1 goes out
  // again on writing.
  template <class W> void fields(W& w) {
    ENTITY::fields(w);
    w.integer(m_count);
    // A count of 0 or less holds no values and is written back as read.
    if constexpr (W::reading) m_values.assign(std::size_t(m_count > 0 ? w.count(m_count, 2) : 0), 0);
    for (int& v : m_values) w.integer(v);
  }
  ACIS_FIELD_IO
  int count() const { return m_count; }
  const std::vector<int>& values() const { return m_values; }

private:
  int m_count = 0;
  std::vector<int> m_values;
};

class VertexTemplate : public Af_Node_Mapping {
public:
  using Af_Node_Mapping::Af_Node_Mapping;
  std::string typeName(int) const override { return "vertex_template"; }
};

// A named shader model and its parameters, kept as numbers.
class Shader : public BASE_OBJECT {
public:
  struct Parameter {
    const char* name;
    int kind; // -1 integer, -2 double, -4 colour, -5 point, -6 switch
  };
  // The name and the parameter table are held by pointer and span, not copied, so both must
  // outlive the shader. A parameter gets three doubles whatever its kind, starting at 0.
  Shader(File* file, const char* name, std::span<const Parameter> parameters)
      : BASE_OBJECT(file), m_name(name), m_parameters(parameters), m_values(parameters.size()) {}
  const char* name() const { return m_name; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  // The index is not checked; it must be below the size of the parameter table given to the
  // constructor.
  const std::array<double, 3>& value(std::size_t i) const { return m_values[i]; }

private:
  const char* m_name;
  std::span<const Parameter> m_parameters;
  std::vector<std::array<double, 3>> m_values;
};

// The shader a name makes, reading its parameters; an unknown name is 6.
std::unique_ptr<Shader> createShader(File* file, AUXStreamIn& in);

class RH_Entity : public ENTITY {
public:
  using ENTITY::ENTITY;
  std::string typeName(int) const override { return "rh_entity"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  int shaderCount() const { return int(m_shaders.size()); }
  // The record keeps ownership. The index must lie in 0 to shaderCount() - 1.
  const Shader* shader(int i) const { return m_shaders[std::size_t(i)].get(); }

protected:
  virtual int ownShaders() const { return 0; }
  int m_value = 0;
  std::vector<std::unique_ptr<Shader>> m_shaders;
};

// The keyword of a generated class is its own part joined to the one RH_Entity returns. Shaders
// becomes the result of ownShaders: 1 for the background and the light, 4 for the material.
#define ACIS_RENDER_RECORD(Name, Part, Shaders)                                                    \
  class Name : public RH_Entity {                                                                  \
  public:                                                                                          \
    using RH_Entity::RH_Entity;                                                                    \
    std::string typeName(int v) const override { return joinKeyword(Part, RH_Entity::typeName(v)); } \
                                                                                                   \
  protected:                                                                                       \
    int ownShaders() const override { return Shaders; }                                            \
  };
ACIS_RENDER_RECORD(RH_Background, "rh_background", 1)
ACIS_RENDER_RECORD(RH_Light, "rh_light", 1)
ACIS_RENDER_RECORD(RH_Material, "rh_material", 4)
#undef ACIS_RENDER_RECORD

ACIS_ATTRIB_BASE(RBase, Attrib, "rbase")

class RBase_attached_render : public RBase {
public:
  using RBase::RBase;
  std::string typeName(int v) const override { return joinKeyword("render", RBase::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    w.pointer(m_first);
    w.pointer(m_second);
    w.integer(m_integer);
    w.integer(m_transformCount);
    // The count read just before decides whether a transform follows, so these two fields cannot
    // change places. With a count of 0 or less m_transform keeps the value it had.
    if (m_transformCount > 0) {
      w.textBlock();
      w.transform(m_transform);
    }
  }
  ACIS_FIELD_IO
  const Transform& transform() const { return m_transform; }

private:
  AUXPointer m_first;
  AUXPointer m_second;
  int m_integer = 0;
  int m_transformCount = 0;
  Transform m_transform;
};

} // namespace ACIS
