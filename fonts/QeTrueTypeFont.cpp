#include "fonts/QeTrueTypeFont.h"

#include <algorithm>
#include <cmath>

#include "graphics/gi/QeGiGeometry.h"
#include "kernel/QeRxClass.h"

namespace {
constexpr int kCharacterNotFound = 29;

struct Contour {
  int first = 0, count = 0;
  double area = 0.0;  // twice the signed area
  int parent = -1;
  bool hole = false;
};

bool pointInContour(double x, double y, const std::vector<QeGePoint3d>& v, const Contour& c) {
  bool inside = false;
  for (int i = 0; i < c.count; ++i) {
    const QeGePoint3d& a = v[c.first + i];
    const QeGePoint3d& b = v[c.first + (i + 1) % c.count];
    bool spans = (a.y <= y && y < b.y) || (b.y <= y && y < a.y);
    if (!spans) continue;
    double xi = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (std::abs(xi - x) < 1e-10) return true;
    if (xi > x) inside = !inside;
  }
  return inside;
}

// The lines span the advance with its tracking, so that the lines of
// neighbouring characters meet.
void drawDecorations(QeGiGeometry& geometry, double advanceX, double below, double ascent, double above,
                     const QeTextProperties& props) {
  auto line = [&](double y) {
    const QeGePoint3d pts[2] = {QeGePoint3d(0.0, y, 0.0), QeGePoint3d(advanceX, y, 0.0)};
    geometry.polyline(2, pts, nullptr, -1);
  };
  if (props.has(QeTextProperties::kUnderline)) line(below);
  if (props.has(QeTextProperties::kOverline)) line(ascent);
  if (props.has(QeTextProperties::kStrikeThrough)) line(above / 2.0);
}

}  // namespace

QE_RX_DEFINE_MEMBERS(QeTrueTypeFontBase, QeFont, u"QeTrueTypeFontBase", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeTrueTypeFont, QeTrueTypeFontBase, u"QeTrueTypeFont", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeTrueTypeEngine, QeRxObject, u"QeTrueTypeEngine", QE_RX_NO_CONS)

std::vector<std::int32_t> qeTrueTypeFaceList(const std::vector<QeGePoint3d>& vertices,
                                             const std::vector<int>& counts) {
  std::vector<Contour> contours;
  int at = 0;
  for (int n : counts) {
    Contour c{at, n};
    at += n;
    if (n < 3 || at > static_cast<int>(vertices.size())) continue;
    for (int i = 0; i < n; ++i) {
      const QeGePoint3d& a = vertices[c.first + i];
      const QeGePoint3d& b = vertices[c.first + (i + 1) % n];
      c.area += a.x * b.y - b.x * a.y;
    }
    if (std::abs(c.area) > 1e-10) contours.push_back(c);
  }
  std::stable_sort(contours.begin(), contours.end(),
                   [](const Contour& a, const Contour& b) { return std::abs(a.area) > std::abs(b.area); });
  for (int i = static_cast<int>(contours.size()) - 1; i >= 0; --i) {
    const QeGePoint3d& p = vertices[contours[i].first];
    for (int j = i - 1; j >= 0; --j)
      if (pointInContour(p.x, p.y, vertices, contours[j])) {
        contours[i].parent = j;
        break;
      }
  }
  // Larger contours come first, so a parent's own state is settled already.
  for (auto& c : contours) c.hole = c.parent >= 0 && !contours[c.parent].hole;
  std::vector<std::int32_t> faces;
  auto put = [&](const Contour& c, int sign) {
    faces.push_back(sign * c.count);
    for (int i = 0; i < c.count; ++i) faces.push_back(c.first + i);
  };
  for (int i = 0; i < static_cast<int>(contours.size()); ++i) {
    if (contours[i].hole) continue;
    put(contours[i], 1);
    for (const auto& h : contours)
      if (h.hole && h.parent == i) put(h, -1);
  }
  return faces;
}

QeTrueTypeFontBase::QeTrueTypeFontBase() { m_kind = kQeFontTrueType; }
QeTrueTypeFontBase::~QeTrueTypeFontBase() = default;

const QeTrueTypeGlyph* QeTrueTypeFontBase::buildGlyph(char32_t code, const QeTextProperties& props) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  int q = props.textQuality;
  double d = (q <= 50 || props.has(QeTextProperties::kDraftQuality)) ? 2.0 : q <= 100 ? 4.0 - 0.04 * q : 0.02;
  auto it = m_glyphs.find(code);
  if (it != m_glyphs.end() && it->second.deviation >= d / 10 && it->second.deviation <= d) return &it->second;
  QeTrueTypeGlyph decoded;
  if (!decodeOutline(code, d, decoded)) {
    if (it != m_glyphs.end()) m_glyphs.erase(it);
    return nullptr;
  }
  QeTrueTypeGlyph& g = m_glyphs[code];
  g = std::move(decoded);
  g.deviation = d;
  double minX = 0, minY = 0, maxX = g.advance.x, maxY = 0;
  bool first = true;
  for (const QeGePoint3d& p : g.vertices) {
    if (first) {
      minX = maxX = p.x;
      minY = maxY = p.y;
      first = false;
    }
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  g.extMin = QeGePoint2d(minX, minY);
  g.extMax = QeGePoint2d(maxX, maxY);
  g.faceList = qeTrueTypeFaceList(g.vertices, g.counts);
  return &g;
}

int QeTrueTypeFontBase::drawCharacter(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                                      const QeTextProperties& props) {
  return drawCode(code, advance, geometry, props);
}

int QeTrueTypeFontBase::drawCode(char32_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                                 const QeTextProperties& props) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Control characters draw nothing and do not advance.
  if (code < 32 && !usesGlyphIndices()) return 0;
  const QeTrueTypeGlyph* g = buildGlyph(code, props);
  if (!g) {
    advance = QeGePoint2d(0.0, 0.0);
    return kCharacterNotFound;
  }
  advance = QeGePoint2d(g->advance.x + (props.trackingFactor - 1.0) * m_averageWidth, g->advance.y);
  if (geometry && !g->faceList.empty())
    geometry->shell(static_cast<std::int32_t>(g->vertices.size()), g->vertices.data(),
                    static_cast<std::int32_t>(g->faceList.size()), g->faceList.data());
  if (geometry) drawDecorations(*geometry, advance.x, m_below, m_ascent, m_above, props);
  return 0;
}

void QeTrueTypeFontBase::getCharacterMetrics(std::uint16_t code, QeGePoint2d& advance, QeGePoint3d* overline,
                                             QeGePoint3d* underline, const QeTextProperties& props) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // A character not drawn yet is built for its metrics.
  const QeTrueTypeGlyph* glyph = buildGlyph(code, props);
  if (!glyph) return;
  advance = QeGePoint2d(glyph->advance.x + (props.trackingFactor - 1.0) * m_averageWidth, glyph->advance.y);
  if (underline) {
    underline[0] = QeGePoint3d(0, m_below, 0);
    underline[1] = QeGePoint3d(advance.x, m_below, 0);
  }
  if (overline) {
    overline[0] = QeGePoint3d(0, m_ascent, 0);
    overline[1] = QeGePoint3d(advance.x, m_ascent, 0);
  }
}
