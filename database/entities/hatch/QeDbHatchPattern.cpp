// Pattern lines placed in the hatch plane, and the gradient definition.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "geometry/QeGeMatrix2d.h"
#include "geometry/QeGeMatrix3d.h"

namespace {

struct ViewSystem {
  bool world = true;
  QeGePoint3d origin;
  QeGeVector3d x{1.0, 0.0, 0.0};
  QeGeVector3d y{0.0, 1.0, 0.0};
  QeGeVector3d z{0.0, 0.0, 1.0};
  double elevation = 0.0;
};

// The coordinate system of the current view: the active viewport record in
// model space, the current layout's current viewport on a sheet.
ViewSystem viewSystemOf(QeDbDatabase* db) {
  ViewSystem view;
  if (!db) return view;
  QeDbObjectId viewId;
  if (db->getTILEMODE()) {
    QeDbObjectPtr table = qedbTablesOpen(db->viewportTableId(), QeDb::kForRead);
    const auto* symbols = dynamic_cast<const QeDbSymbolTable*>(table.get());
    if (symbols) viewId = qedbViewportTableFindActiveRecordId(symbols);
  } else {
    const QeDbObjectId layoutId = qedblayout::findLayoutNamed(db, qedblayout::currentLayoutName(db, true));
    if (!layoutId.isNull()) {
      QeDbObjectPtr object = qedbTablesOpen(layoutId, QeDb::kForRead);
      if (const auto* layout = dynamic_cast<const QeDbLayout*>(object.get())) viewId = layout->currentViewportId();
    }
  }
  if (viewId.isNull()) return view;
  QeDbObjectPtr object = qedbTablesOpen(viewId, QeDb::kForRead);
  if (!object) return view;
  auto* data = dynamic_cast<QeDbAbstractViewportData*>(QeAbstractViewPE::of(object.get()));
  if (!data) throw QeError(eQeNotThatKindOfClass);
  QeGePoint3d origin;
  QeGeVector3d x, y;
  data->getUcs(object.get(), origin, x, y);
  const QeGeVector3d z = x.crossProduct(y);
  if (!(z.length() > 1e-12)) return view;
  view.world = false;
  view.origin = origin;
  view.x = x;
  view.y = y;
  view.z = z.normal();
  view.elevation = data->elevation(object.get());
  return view;
}

QeString bareName(const QeString& name) {
  const int length = static_cast<int>(name.length());
  if (length >= 3) {
    const QeString tail = name.mid(length - 3);
    if (tail == QeString(u",_I") || tail == QeString(u",_O")) return name.left(length - 3);
  }
  return name;
}

// Halves round up, and so do values a last digit short of one: a point a
// gradient puts on a half (its centre line) takes one colour whichever
// file form gave its coordinates.
int channel(double t, int a, int b) {
  const double v = (1.0 - t) * a + t * b;
  const double f = std::floor(v);
  return static_cast<int>(static_cast<long long>(v - f >= 0.5 - 1e-9 ? f + 1.0 : f) & 0xFF);
}

}  // namespace

void qedbTransformPatternLines(std::vector<QeHatchPatternLine>& lines, const QeGePoint2d& origin, double s, double b) {
  const double cb = std::cos(b);
  const double sb = std::sin(b);
  for (QeHatchPatternLine& line : lines) {
    line.lineAngle += b;
    const double c = std::cos(line.lineAngle);
    const double n = std::sin(line.lineAngle);
    const QeGeVector2d o = line.patternOffset;
    line.patternOffset = QeGeVector2d((o.x * c - o.y * n) * s, (o.x * n + o.y * c) * s);
    const QeGePoint2d p = line.basePoint;
    line.basePoint = QeGePoint2d(origin.x + s * (p.x * cb - p.y * sb), origin.y + s * (p.x * sb + p.y * cb));
    for (double& dash : line.dashes) dash *= s;
  }
}

void qedbTransformPatternLines2d(std::vector<QeHatchPatternLine>& lines, const QeGeMatrix2d& m) {
  for (QeHatchPatternLine& line : lines) {
    line.basePoint.transformBy(m);
    line.patternOffset.transformBy(m);
    QeGeVector2d direction(std::cos(line.lineAngle), std::sin(line.lineAngle));
    direction.transformBy(m);
    line.lineAngle = std::atan2(direction.y, direction.x);
    const double factor = direction.length();
    for (double& dash : line.dashes) dash *= factor;
  }
}

int QeDbHatchImpl::lookUpPattern(int type, const QeString& name, std::vector<QeHatchPatternLine>& lines) const {
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  QeDbHostAppServices* host = db->appServices();
  QeHatchPatternManager* manager = host ? host->hatchPatternManager() : nullptr;
  if (!manager) return -1;
  return manager->findPattern(type, bareName(name), db->getMEASUREMENT(), lines);
}

std::vector<QeHatchPatternLine> QeDbHatchImpl::placedPatternLines(const QeDbObject* object, int type,
                                                                  const QeString& name, double angle, double scale,
                                                                  bool isDouble) const {
  std::vector<QeHatchPatternLine> lines;
  if (std::fabs(scale) <= 1e-10) return lines;
  if (type == 0) {
    lines.resize(isDouble ? 2 : 1);
    lines[0].patternOffset = QeGeVector2d(0.0, 1.0);
    if (isDouble) {
      lines[1].lineAngle = std::numbers::pi / 2;
      lines[1].patternOffset = QeGeVector2d(0.0, 1.0);
    }
  } else {
    if (lookUpPattern(type, name, lines) != 0) lines.clear();
  }
  if (lines.empty()) return lines;
  const ViewSystem view = viewSystemOf(database());
  QeGePoint2d origin = patternOrigin(object);
  double correction = 0.0;
  if (!view.world) {
    QeGeMatrix3d axes;
    axes.setCoordSystem(view.origin, view.x, view.y, view.z);
    QeGePoint3d o(origin.x, origin.y, view.elevation);
    o.transformBy(QeGeMatrix3d::worldToPlane(m_normal) * axes);
    origin = QeGePoint2d(o.x, o.y);
    QeGeVector3d a(1.0, 0.0, 0.0);
    a.transformBy(QeGeMatrix3d::planeToWorld(view.z));
    const double d = std::atan2(view.x.crossProduct(a).dotProduct(view.z), view.x.dotProduct(a));
    correction = -d;
  }
  qedbTransformPatternLines(lines, origin, scale, angle + correction);
  return lines;
}

void QeDbHatchImpl::buildPatternLines(const QeDbObject* object) {
  if (!m_patternLines.empty() || std::fabs(m_patternScale) <= 1e-10) return;
  m_patternLines = placedPatternLines(object, m_patternType, m_patternName, m_patternAngle, m_patternScale,
                                      m_patternDouble);
}

void QeDbHatchImpl::replacePatternLines(const QeDbObject* object, double oldAngle, double oldScale) {
  std::vector<QeHatchPatternLine> old = std::move(m_patternLines);
  m_patternLines.clear();
  buildPatternLines(object);
  // A pattern no file supplies keeps the lines its drawing stored, turned
  // and scaled about the pattern origin as the new values ask.
  if (!m_patternLines.empty() || m_patternType == 0 || old.empty() || std::fabs(oldScale) <= 1e-10 ||
      std::fabs(m_patternScale) <= 1e-10)
    return;
  const QeGePoint2d origin = patternOrigin(object);
  const QeGeMatrix2d m = QeGeMatrix2d::rotation(m_patternAngle - oldAngle, origin) *
                         QeGeMatrix2d::scaling(m_patternScale / oldScale, origin);
  qedbTransformPatternLines2d(old, m);
  m_patternLines = std::move(old);
}

void QeDbHatchImpl::gradientKind(int& kind, bool& inverted) const {
  std::u16string_view name(m_gradientName.c_str(), m_gradientName.length());
  inverted = name.substr(0, 3) == u"INV";
  if (inverted) name.remove_prefix(3);
  kind = name == u"SPHERICAL"       ? 1
         : name == u"HEMISPHERICAL" ? 2
         : name == u"CURVED"        ? 3
         : name == u"LINEAR"        ? 4
         : name == u"CYLINDER"      ? 5
                                    : 0;
}

double QeDbHatchImpl::gradientValueAt(const QeGePoint2d& low, const QeGePoint2d& high, const QeGePoint2d& q, int kind,
                                      bool inverted) const {
  const double theta = m_patternAngle;
  const double s = m_gradientShift;
  const QeGePoint2d center(low.x + (high.x - low.x) / 2, low.y + (high.y - low.y) / 2);
  auto rotated = [](QeGeVector2d v, double a) {
    return QeGeVector2d(v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a));
  };
  auto unrotated = [&](const QeGePoint2d& p) { return center + rotated(p - center, -theta); };
  constexpr double kHalfPi = std::numbers::pi / 2;
  double g = 0.0;
  switch (kind) {
    case 1: {
      const double c0 = std::max(high.x - low.x, high.y - low.y);
      const double c = (0.25 * std::sin(2 * theta) + 1) * c0 * 0.5;
      const QeGeVector2d e = rotated(QeGeVector2d(0.5 * s, -0.5 * s), theta) * c;
      const double b = center.distanceTo(q + e);
      g = std::sin((c - b) / c * kHalfPi);
      break;
    }
    case 2: {
      const double c = ((high.x - low.x) + (high.y - low.y)) * 0.5;
      const QeGeVector2d t = std::fabs(s) <= 1e-10
                                 ? rotated(QeGeVector2d(0.0, (low.y - high.y) * 0.5), theta)
                                 : rotated(QeGeVector2d(1.0, 0.0), theta - 2.356194490192345) * (c * 0.5);
      const double w = (center + t).distanceTo(q);
      g = std::sin((c - w) / c * kHalfPi);
      break;
    }
    case 3: {
      const QeGePoint2d r = unrotated(q);
      const double c = high.y - low.y;
      g = (c - (r.y - low.y)) / c;
      break;
    }
    case 4: {
      const QeGePoint2d r = unrotated(q);
      const double c = high.x - low.x;
      g = (r.x + 0.25 * s * c - low.x) / c;
      break;
    }
    case 5: {
      const QeGePoint2d r = unrotated(q);
      const double w = (high.x - low.x) * 0.5;
      const double b = r.x + 0.5 * s * w;
      const double divisor = b < (low.x + high.x) * 0.5 ? w * (1 - 0.5 * s) : w * (1 + 0.5 * s);
      g = std::sin((1 - std::fabs(b - low.x - w) / divisor) * kHalfPi);
      break;
    }
    default: throw QeError(eQeInvalidInput);
  }
  // A flat area divides by zero: its value is the first colour's.
  if (std::isnan(g)) g = 0.0;
  g = std::clamp(g, 0.0, 1.0);
  return inverted ? 1.0 - g : g;
}

void QeDbHatchImpl::gradientEndColors(std::uint8_t rgb[6]) const {
  if (m_gradientColors.size() < 2) throw QeError(eQeInvalidIndex);
  for (int i = 0; i < 2; ++i) {
    const QeCmColor& color = m_gradientColors[static_cast<std::size_t>(i)];
    if (color.colorMethod() == QeCm::kByColor) {
      rgb[3 * i] = color.red();
      rgb[3 * i + 1] = color.green();
      rgb[3 * i + 2] = color.blue();
    } else if (color.colorMethod() == QeCm::kByACI) {
      const std::uint32_t v = qeCmPaletteRGB(color.colorIndex());
      rgb[3 * i] = static_cast<std::uint8_t>(v >> 16);
      rgb[3 * i + 1] = static_cast<std::uint8_t>(v >> 8);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(v);
    }
  }
}

QeEntityColor qedbGradientColorBetween(double t, const std::uint8_t rgb[6]) {
  QeEntityColor color;
  color.setRawColor((0xC2u << 24) | (static_cast<std::uint32_t>(channel(t, rgb[0], rgb[3])) << 16) |
                    (static_cast<std::uint32_t>(channel(t, rgb[1], rgb[4])) << 8) |
                    static_cast<std::uint32_t>(channel(t, rgb[2], rgb[5])));
  return color;
}
