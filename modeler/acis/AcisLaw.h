#pragma once
// Laws: an expression in X kept as text with the geometry it refers to. The
// expression is carried, never evaluated.

#include <memory>
#include <string>
#include <vector>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "modeler/acis/AcisGeometry.h"

namespace ACIS {

class Law_Data : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  // The keyword written in front of the fields.
  virtual std::string name(int version) const = 0;
};

class Transform_Law_Data : public Law_Data {
public:
  using Law_Data::Law_Data;
  std::string name(int) const override { return "TRANS"; }
  void read(AUXStreamIn& in) override { in.readTransform(m_value); }
  void write(AUXStreamOut& out) override { out.writeTransform(m_value); }
  const Transform& value() const { return m_value; }

private:
  Transform m_value;
};

class Curve_law_data : public Law_Data {
public:
  using Law_Data::Law_Data;
  std::string name(int) const override { return "EDGE"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  const CurveDef* curve() const { return m_curve.get(); }

private:
  std::unique_ptr<CurveDef> m_curve;
  double m_a = 0.0, m_b = 0.0;
};

class Surface_law_data : public Law_Data {
public:
  using Law_Data::Law_Data;
  std::string name(int) const override { return "SURF"; }
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  const SurfaceDef* surface() const { return m_surface.get(); }

private:
  std::unique_ptr<SurfaceDef> m_surface;
  Interval m_u{false, false, 0.0, 0.0};
  Interval m_v{false, false, 0.0, 0.0};
};

class LawDef : public BASE_OBJECT {
public:
  using BASE_OBJECT::BASE_OBJECT;
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  void clear() { m_data.clear(); }

  const std::string& text() const { return m_text; }
  bool isNull() const;
  const std::vector<std::unique_ptr<Law_Data>>& data() const { return m_data; }
  // Texts of constant laws, numbers in the engine's own format.
  void setNumber(double x);
  void setVector(double x, double y, double z);
  void setNull() { m_text = "null_law"; }
  void setText(std::string text) { m_text = std::move(text); }

private:
  std::string m_text = "null_law";
  std::vector<std::unique_ptr<Law_Data>> m_data;
};

std::unique_ptr<LawDef> createLawDef(File* file, AUXStreamIn& in);
void writeLawDef(LawDef& law, AUXStreamOut& out);
// The keyword, with letter case counting, then the fields; another keyword
// is code 6.
std::unique_ptr<Law_Data> createLawData(File* file, AUXStreamIn& in);

// The law of a helix: radius vectors at X = 0 and pi/2, growth of the radius
// and axial travel per radian, and the axis point.
std::string helixLawText(const QeGeVector3d& radius0, const QeGeVector3d& radius90, double growth,
                         const QeGeVector3d& travel, const QeGePoint3d& axisPoint);

} // namespace ACIS
