#pragma once
// Kinds of the values hatches and multi-polygons share in DXF, for
// qefw::value<Kind>.

#include <vector>

#include "database/core/QeDbFieldKinds.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/hatch/QeDbHatch.h"

namespace qedbhatchkind {

// The elevation is the z of a point (10) at the origin.
struct Elevation {
  using Member = double;
  static constexpr const char* kName = "hatch elevation";
  static void dxfIn(double& z, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { z = f->rdPoint3d().z; }
  static void dxfOut(const double& z, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrPoint3d(s.dxf, QeGePoint3d(0.0, 0.0, z));
  }
};

// The normal, made a unit vector (a zero one reported).
struct Normal {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "hatch normal";
  static void dxfIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    n = qedbNormalizeSafe(f->rdVector3d(), f->auditInfo(), qefwkind::readObject(w));
  }
  static void dxfOut(const QeGeVector3d& n, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrVector3d(s.dxf, n);
  }
};

// The pattern's lines, read from their count (78) on; written with the
// pattern.
struct PatternLines {
  using Member = std::vector<QeHatchPatternLine>;
  static constexpr const char* kName = "pattern lines";
  static void dxfIn(Member& lines, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    qedbReadHatchPatternLinesDxf(f, lines);
  }
};

// The seed points: their count (98), then the points (10).
struct Seeds {
  using Member = std::vector<QeGePoint2d>;
  static constexpr const char* kName = "seed points";
  static void dxfIn(Member& seeds, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    qedbReadHatchSeedsDxf(f, seeds);
  }
  static void dxfOut(const Member& seeds, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(seeds.size()));
    for (const QeGePoint2d& p : seeds) f->wrPoint2d(10, p, 16);
  }
};

// The entity's colour given inside the fill's groups (62, 420, 430).
struct EntityColor {
  using Member = QeEntityColor;
  static constexpr const char* kName = "fill's entity colour";
  static constexpr int kMoreCodes[] = {420, 430};
  static void dxfIn(QeEntityColor& c, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    f->pushBackItem();
    QeCmColor color;
    color.readDxfFields(f, 0);
    c = QeEntityColor(color.color());
  }
};

// The gradient's groups (450 to 470) of the fill `Fill` answers.
template <QeDbHatchImpl* (*Fill)(const QeDbObject*)>
struct GradientGroups {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "gradient";
  static constexpr int kMoreCodes[] = {451, 452, 453, 460, 461, 462, 463, 470};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    qedbReadGradientDxf(f, code, Fill(w.object));
  }
};

}  // namespace qedbhatchkind
