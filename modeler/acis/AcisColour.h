#pragma once
// Display colour, material, material mapping and spline data attached to
// faces and edges, and the colour operations over an entity's chain.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modeler/acis/AcisAttrib.h"

namespace ACIS {

ACIS_ATTRIB_BASE(Adesk, Attrib, "adesk")

class Adesk_attached_color : public Adesk {
public:
  using Adesk::Adesk;
  Adesk_attached_color(File* file, std::uint16_t index) : Adesk(file), m_index(index) {}
  std::string typeName(int v) const override { return joinKeyword("color", Adesk::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    // Unsigned 16 bits: 65535 stays 65535.
    int v = m_index;
    w.integer(v);
    if constexpr (W::reading) m_index = std::uint16_t(v);
  }
  ACIS_FIELD_IO
  std::uint16_t colorIndex() const { return m_index; }
  void setColorIndex(std::uint16_t i) { m_index = i; }

private:
  std::uint16_t m_index = 0;
};

class Adesk_attached_truecolor : public Adesk {
public:
  using Adesk::Adesk;
  Adesk_attached_truecolor(File* file, std::int32_t value) : Adesk(file), m_value(value) {}
  std::string typeName(int v) const override { return joinKeyword("truecolor", Adesk::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    w.integer(m_value);
  }
  ACIS_FIELD_IO
  std::int32_t trueColor() const { return m_value; }
  void setTrueColor(std::int32_t v) { m_value = v; }

private:
  std::int32_t m_value = 0;
};

class Adesk_material : public Adesk {
public:
  using Adesk::Adesk;
  Adesk_material(File* file, std::uint64_t id) : Adesk(file), m_id(id) {}
  std::string typeName(int v) const override { return joinKeyword("material", Adesk::typeName(v)); }
  // Low 32 bits first.
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    int low = int(std::uint32_t(m_id)), high = int(std::uint32_t(m_id >> 32));
    w.integer(low);
    w.integer(high);
    if constexpr (W::reading) m_id = std::uint64_t(std::uint32_t(low)) | std::uint64_t(std::uint32_t(high)) << 32;
  }
  ACIS_FIELD_IO
  std::uint64_t materialId() const { return m_id; }

private:
  std::uint64_t m_id = 0;
};

class Adesk_MaterialMapper : public Adesk {
public:
  using Adesk::Adesk;
  Adesk_MaterialMapper(File* file, int flag1, int flag2, int flag3, const std::array<double, 16>& matrix)
      : Adesk(file), m_flags{flag1, flag2, flag3}, m_matrix(matrix) {}
  std::string typeName(int v) const override { return joinKeyword("materialmapper", Adesk::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    for (int& f : m_flags) w.integer(f);
    for (double& d : m_matrix) w.real(d);
  }
  ACIS_FIELD_IO
  const std::array<int, 3>& flags() const { return m_flags; }
  // Row by row.
  const std::array<double, 16>& matrix() const { return m_matrix; }

private:
  std::array<int, 3> m_flags{};
  std::array<double, 16> m_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class Adesk_spline_data : public Adesk {
public:
  using Adesk::Adesk;
  std::string typeName(int v) const override { return joinKeyword("Spline_Data", Adesk::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    int n = int(m_points.size());
    w.integer(n);
    // Three numbers at least per point.
    if constexpr (W::reading) m_points.assign(std::size_t(w.count(n, 3 * 2)), QeGePoint3d());
    for (QeGePoint3d& p : m_points) w.position(p);
    w.vector(m_first);
    w.vector(m_second);
    w.real(m_value);
  }
  ACIS_FIELD_IO
  const std::vector<QeGePoint3d>& points() const { return m_points; }
  const QeGeVector3d& firstVector() const { return m_first; }
  const QeGeVector3d& secondVector() const { return m_second; }
  double value() const { return m_value; }

private:
  std::vector<QeGePoint3d> m_points;
  QeGeVector3d m_first{0, 0, 0};
  QeGeVector3d m_second{0, 0, 0};
  double m_value = 0.0;
};

// Colour kinds: 1 index, 2 true colour, 4 RGB.
enum ColorKind { kColorIndex = 1, kColorTrue = 2, kColorRgb = 4 };

// The first attribute of each kind along the entity's chain; false leaves
// the output as it was.
bool getColorIndex(const ENTITY& entity, std::uint16_t& index);
bool getTrueColor(const ENTITY& entity, std::int32_t& value);
bool getRgbColor(const ENTITY& entity, double rgb[3]);
bool hasColor(const ENTITY& entity, int kinds);
// Sets the requested kinds on the chain's first attribute of each, adds the
// missing ones, and with removeOthers removes the rest; true when anything
// was removed. onlyIfNone stops at an index or true colour already there.
bool setColor(ENTITY& entity, std::int32_t trueColor, std::uint16_t colorIndex, bool removeOthers, bool onlyIfNone,
              int kinds);
bool removeColor(ENTITY& entity, int kinds);

void addColourRecords(std::map<std::string, RecordCreator>& factory);

} // namespace ACIS
