// Writer and reader of the stored graphics format.

#include "database/entities/QeGrData.h"

#include <cstring>

#include "kernel/QeAnsiString.h"

namespace {
constexpr int kUnicodeFrom = 26;  // file version enum from which strings are UTF-16
constexpr int kNewerThanR14 = 21;
constexpr int kDrawingCodePage = 30;
}  // namespace

QeGrDataSaver::QeGrDataSaver(int version) : m_version(version) {
  m_data.reserve(2048);
  m_data.resize(8, 0);  // room for the header
}

void QeGrDataSaver::putInt32(std::int32_t v) {
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) m_data.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void QeGrDataSaver::putDouble(double v) {
  std::uint64_t u = 0;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) m_data.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void QeGrDataSaver::putPoint(const QeGePoint3d& p) {
  putDouble(p.x);
  putDouble(p.y);
  putDouble(p.z);
}

void QeGrDataSaver::putVector(const QeGeVector3d& v) {
  putDouble(v.x);
  putDouble(v.y);
  putDouble(v.z);
}

void QeGrDataSaver::putString(const QeString& s) {
  std::size_t n = 0;
  if (m_version >= kUnicodeFrom) {
    for (int i = 0; i < s.length(); ++i) {
      const char16_t c = s[i];
      m_data.push_back(static_cast<std::uint8_t>(c));
      m_data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    n = static_cast<std::size_t>(s.length()) * 2;
  } else {
    const QeAnsiString narrow(s, kDrawingCodePage);
    const std::string_view bytes = narrow.view();
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    n = bytes.size();
  }
  // At least one zero byte, ending on a multiple of four.
  for (std::size_t pad = 4 - (n % 4); pad > 0; --pad) m_data.push_back(0);
}

void QeGrDataSaver::begin(std::int32_t type) {
  m_recordStart = m_data.size();
  putInt32(0);
  putInt32(type);
}

void QeGrDataSaver::end() {
  const std::uint32_t size = static_cast<std::uint32_t>(m_data.size() - m_recordStart);
  for (int i = 0; i < 4; ++i) m_data[m_recordStart + i] = static_cast<std::uint8_t>(size >> (8 * i));
  ++m_count;
}

void QeGrDataSaver::writeTraits() {
  const QeGrTraits& c = m_current;
  QeGrTraits& w = m_written;
  const bool all = !m_anyWritten;
  auto paletteIndex = [](const QeEntityColor& color) -> std::int32_t {
    switch (color.colorMethod()) {
      case QeEntityColor::kByLayer:
        return 256;
      case QeEntityColor::kByBlock:
        return 0;
      case QeEntityColor::kNone:
        return 257;
      default:
        return color.paletteIndex();
    }
  };
  if (all || paletteIndex(c.color) != paletteIndex(w.color)) {
    begin(QeGrRecord::kColor);
    putInt32(paletteIndex(c.color) & 0xFFFF);
    end();
  }
  if (all || c.color.rawColor() != w.color.rawColor()) {
    begin(QeGrRecord::kTrueColor);
    putInt32(static_cast<std::int32_t>(c.color.rawColor()));
    end();
  }
  if (c.layerIndex >= 0 && !(c.layerIndex & 0x8000) && (all || c.layerIndex != w.layerIndex)) {
    begin(QeGrRecord::kLayer);
    putInt32(c.layerIndex);
    end();
  }
  if (c.linetypeIndex >= 0 && !(c.linetypeIndex & 0x8000) && (all || c.linetypeIndex != w.linetypeIndex)) {
    begin(QeGrRecord::kLinetype);
    putInt32(c.linetypeIndex);
    end();
  }
  if (all || c.fillType != w.fillType) {
    begin(QeGrRecord::kFillType);
    putInt32(c.fillType);
    end();
  }
  if (all || c.lineWeight != w.lineWeight) {
    begin(QeGrRecord::kLineWeight);
    putInt32(c.lineWeight);
    end();
  }
  if (all || c.linetypeScale != w.linetypeScale) {
    begin(QeGrRecord::kLinetypeScale);
    putDouble(c.linetypeScale);
    end();
  }
  if (all || c.thickness != w.thickness) {
    begin(QeGrRecord::kThickness);
    putDouble(c.thickness);
    end();
  }
  if (all || c.plotStyleType != w.plotStyleType || c.plotStyleIndex != w.plotStyleIndex) {
    begin(QeGrRecord::kPlotStyleName);
    putInt32(c.plotStyleType);
    putInt32(c.plotStyleIndex);
    end();
  }
  if (all || c.materialHandle != w.materialHandle) {
    begin(QeGrRecord::kMaterial);
    // Handles go most significant byte first.
    for (int i = 7; i >= 0; --i) m_data.push_back(static_cast<std::uint8_t>(c.materialHandle >> (8 * i)));
    end();
  }
  const bool mapperChanged = c.hasMapper != w.hasMapper ||
                             (c.hasMapper && (c.mapperProjection != w.mapperProjection ||
                                              c.mapperUTiling != w.mapperUTiling ||
                                              c.mapperAutoTransform != w.mapperAutoTransform ||
                                              c.mapperTransform != w.mapperTransform));
  if (all || mapperChanged) {
    begin(QeGrRecord::kMapper);
    putInt32(0);
    putInt32(0);
    putInt32(c.hasMapper ? c.mapperProjection : 1);
    putInt32(c.hasMapper ? c.mapperUTiling : 1);
    putInt32(c.hasMapper ? c.mapperAutoTransform : 1);
    putInt32(0);
    const QeGeMatrix3d m = c.hasMapper ? c.mapperTransform : QeGeMatrix3d();
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) putDouble(m.entry[r][k]);
    end();
  }
  m_written = c;
  m_anyWritten = true;
}

void QeGrDataSaver::selectionMarker(std::int32_t marker) {
  begin(QeGrRecord::kSelectionMarker);
  putInt32(marker);
  end();
}

void QeGrDataSaver::extents(const QeGePoint3d& minPoint, const QeGePoint3d& maxPoint) {
  begin(QeGrRecord::kExtents);
  putPoint(minPoint);
  putPoint(maxPoint);
  end();
}

void QeGrDataSaver::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  writeTraits();
  begin(QeGrRecord::kCircle);
  putPoint(mapPoint(center));
  putDouble(mapLength(radius));
  putVector(mapVector(normal));
  end();
}

void QeGrDataSaver::circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) {
  writeTraits();
  begin(QeGrRecord::kCircle3P);
  putPoint(mapPoint(a));
  putPoint(mapPoint(b));
  putPoint(mapPoint(c));
  end();
}

void QeGrDataSaver::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                const QeGeVector3d& startVector, double sweep, std::int32_t arcType) {
  writeTraits();
  begin(QeGrRecord::kCircularArc);
  putPoint(mapPoint(center));
  putDouble(mapLength(radius));
  putVector(mapVector(normal));
  putVector(mapVector(startVector));
  putDouble(sweep);
  putInt32(arcType);
  end();
}

void QeGrDataSaver::circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                  std::int32_t arcType) {
  writeTraits();
  begin(QeGrRecord::kCircularArc3P);
  putPoint(mapPoint(a));
  putPoint(mapPoint(b));
  putPoint(mapPoint(c));
  putInt32(arcType);
  end();
}

void QeGrDataSaver::polyline(const std::vector<QeGePoint3d>& points, const QeGeVector3d* normal) {
  writeTraits();
  const bool withNormal = normal && m_version > kNewerThanR14;
  begin(withNormal ? QeGrRecord::kPolylineWithNormal : QeGrRecord::kPolyline);
  putInt32(static_cast<std::int32_t>(points.size()));
  for (const QeGePoint3d& p : points) putPoint(mapPoint(p));
  if (withNormal) putVector(mapVector(*normal));
  end();
}

void QeGrDataSaver::polygon(const std::vector<QeGePoint3d>& points) {
  writeTraits();
  begin(QeGrRecord::kPolygon);
  putInt32(static_cast<std::int32_t>(points.size()));
  for (const QeGePoint3d& p : points) putPoint(mapPoint(p));
  end();
}

void QeGrDataSaver::text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                         double height, double widthFactor, double oblique, const QeString& string) {
  writeTraits();
  begin(m_version >= kUnicodeFrom ? QeGrRecord::kUnicodeText : QeGrRecord::kText);
  putPoint(mapPoint(position));
  putVector(mapVector(normal));
  putVector(mapVector(direction));
  putDouble(mapLength(height));
  putDouble(widthFactor);
  putDouble(oblique);
  putString(string);
  end();
}

void QeGrDataSaver::xline(const QeGePoint3d& a, const QeGePoint3d& b) {
  writeTraits();
  begin(QeGrRecord::kXline);
  putPoint(mapPoint(a));
  putPoint(mapPoint(b));
  end();
}

void QeGrDataSaver::ray(const QeGePoint3d& a, const QeGePoint3d& b) {
  writeTraits();
  begin(QeGrRecord::kRay);
  putPoint(mapPoint(a));
  putPoint(mapPoint(b));
  end();
}

void QeGrDataSaver::pushModelTransform(const QeGeMatrix3d& matrix) {
  begin(QeGrRecord::kPushModelTransform);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) putDouble(matrix.entry[r][k]);
  end();
}

void QeGrDataSaver::pushModelTransform(const QeGeVector3d& normal) {
  begin(QeGrRecord::kPushModelTransformByNormal);
  putVector(normal);
  end();
}

void QeGrDataSaver::popModelTransform() {
  begin(QeGrRecord::kPopModelTransform);
  end();
}

QeBinaryData QeGrDataSaver::blob() const {
  std::vector<std::uint8_t> copy = m_data;
  const std::uint32_t size = static_cast<std::uint32_t>(copy.size());
  for (int i = 0; i < 4; ++i) {
    copy[i] = static_cast<std::uint8_t>(size >> (8 * i));
    copy[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(m_count) >> (8 * i));
  }
  return QeBinaryData(copy.data(), copy.size());
}

void QeGrDataTransformer::extents(const QeGePoint3d& minPoint, const QeGePoint3d& maxPoint) {
  QeGeExtents3d box(minPoint, maxPoint);
  QeGeExtents3d mapped;
  for (int i = 0; i < 8; ++i)
    mapped.addPoint(m_matrix * QeGePoint3d((i & 1) ? maxPoint.x : minPoint.x, (i & 2) ? maxPoint.y : minPoint.y,
                                           (i & 4) ? maxPoint.z : minPoint.z));
  QeGrDataSaver::extents(mapped.minPoint(), mapped.maxPoint());
}

void QeGrDataSaverR14::pushModelTransform(const QeGeMatrix3d& matrix) {
  m_stack.push_back(m_matrix);
  m_matrix.postMultBy(matrix);
}

void QeGrDataSaverR14::pushModelTransform(const QeGeVector3d& normal) {
  QeGeMatrix3d planeToWorld;
  planeToWorld.setToPlaneToWorld(normal);
  pushModelTransform(planeToWorld);
}

void QeGrDataSaverR14::popModelTransform() {
  if (m_stack.empty()) return;
  m_matrix = m_stack.back();
  m_stack.pop_back();
}

// ---------------------------------------------------------------------------
// Reading

namespace {

class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool has(std::size_t n) const { return m_pos <= m_size && n <= m_size - m_pos; }
  std::int32_t int32() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(m_data[m_pos + i]) << (8 * i);
    m_pos += 4;
    return static_cast<std::int32_t>(u);
  }
  double real() {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= std::uint64_t(m_data[m_pos + i]) << (8 * i);
    m_pos += 8;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  QeGePoint3d point() {
    const double x = real();
    const double y = real();
    const double z = real();
    return QeGePoint3d(x, y, z);
  }
  std::size_t pos() const { return m_pos; }
  void seek(std::size_t pos) { m_pos = pos; }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

}  // namespace

bool qeGrDataExtents(const std::uint8_t* data, std::size_t size, QeGeExtents3d& extents) {
  if (!data || size < 8) return false;
  Reader in(data, size);
  const std::int32_t total = in.int32();
  const std::int32_t count = in.int32();
  if (total < 8 || static_cast<std::size_t>(total) > size || count < 0) return false;
  Reader r(data, static_cast<std::size_t>(total));
  r.seek(8);
  QeGeExtents3d found;
  bool any = false;
  bool explicitBox = false;
  auto add = [&](const QeGePoint3d& p) {
    found.addPoint(p);
    any = true;
  };
  for (std::int32_t i = 0; i < count; ++i) {
    if (!r.has(8)) return false;
    const std::size_t start = r.pos();
    const std::int32_t recordSize = r.int32();
    const std::int32_t type = r.int32();
    if (recordSize < 8 || !r.has(static_cast<std::size_t>(recordSize) - 8)) return false;
    const std::size_t next = start + static_cast<std::size_t>(recordSize);
    auto points = [&](int n) {
      for (int k = 0; k < n && r.has(24); ++k) add(r.point());
    };
    switch (type) {
      case QeGrRecord::kExtents:
        if (r.has(48)) {
          QeGeExtents3d box;
          box.addPoint(r.point());
          box.addPoint(r.point());
          if (!explicitBox) found = QeGeExtents3d();
          found.addExt(box);
          any = explicitBox = true;
        }
        break;
      case QeGrRecord::kCircle:
        if (!explicitBox && r.has(56)) {
          const QeGePoint3d c = r.point();
          const double radius = r.real();
          add(QeGePoint3d(c.x - radius, c.y - radius, c.z - radius));
          add(QeGePoint3d(c.x + radius, c.y + radius, c.z + radius));
        }
        break;
      case QeGrRecord::kCircularArc:
        if (!explicitBox && r.has(32)) {
          const QeGePoint3d c = r.point();
          const double radius = r.real();
          add(QeGePoint3d(c.x - radius, c.y - radius, c.z - radius));
          add(QeGePoint3d(c.x + radius, c.y + radius, c.z + radius));
        }
        break;
      case QeGrRecord::kCircle3P:
      case QeGrRecord::kCircularArc3P:
        if (!explicitBox) points(3);
        break;
      case QeGrRecord::kPolyline:
      case QeGrRecord::kPolygon:
      case QeGrRecord::kPolylineWithNormal:
        if (!explicitBox && r.has(4)) {
          const std::int32_t n = r.int32();
          if (n < 0 || static_cast<std::int64_t>(n) * 24 > static_cast<std::int64_t>(next - r.pos())) return false;
          points(n);
        }
        break;
      case QeGrRecord::kText:
      case QeGrRecord::kUnicodeText:
      case QeGrRecord::kTextStyled:
      case QeGrRecord::kUnicodeTextStyled:
        if (!explicitBox) points(1);
        break;
      default:
        break;
    }
    r.seek(next);
  }
  if (!any) return false;
  extents = found;
  return true;
}
