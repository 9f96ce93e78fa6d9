#include "database/render/QeDbLightWeb.h"

#include <array>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "database/core/QeDbHostAppServices.h"
#include "database/render/QeDbLight.h"
#include "database/tables/QeStringBuf.h"
#include "geometry/QeGePoint3d.h"
#include "graphics/gi/QeGiGeometry.h"
#include "kernel/QeError.h"
#include "kernel/QeNumberText.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"

namespace {

// The host's file kind of photometric web files.
constexpr int kWebFileHint = 11;
constexpr std::size_t kHeaderCapacity = 81;
constexpr std::size_t kDataCapacity = 141;
// A web file is a few kilobytes of text; a larger one is not one.
constexpr std::uint64_t kMaxFileBytes = 16u << 20;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// The lines of a file, read whole, with the characters left after each so
// that no count read from the text sizes anything the text cannot fill.
class IesLines {
public:
  // False when the host does not find the file; eQeCantOpenFile when it is
  // found but does not open.
  bool open(const QeString& fileName, QeDbHostAppServices* host, QeDbDatabase* database) {
    if (!host) return false;
    const QeString path = host->locateFile(fileName, database, static_cast<QeFindFileHint>(kWebFileHint));
    if (path.isEmpty()) return false;
    constexpr unsigned int kReadAccess = 0x80000000u;
    constexpr int kShareDenyNone = 64;
    constexpr int kOpenExisting = 3;
    QeRxObjectPtr opened = GetSystemServices()->openStream(path, kReadAccess, kShareDenyNone, kOpenExisting);
    QeStreamBufPtr stream = QeStreamBufPtr::cast(opened.get());
    if (stream.isNull()) throw QeError(eQeCantOpenFile);
    if (stream->length() > kMaxFileBytes) return false;
    QeStringBufPtr reader = QeStringBuf::createObject();
    reader->attachStream(stream.get());
    while (!reader->atEnd()) {
      QeString line;
      reader->readLine(line);
      m_lines.emplace_back(line.c_str(), line.length());
    }
    m_left.assign(m_lines.size() + 1, 0);
    for (std::size_t i = m_lines.size(); i-- > 0;) m_left[i] = m_left[i + 1] + m_lines[i].size() + 1;
    return true;
  }

  // The next line, shorter than `capacity`; false at the end or for a line
  // too long.
  bool next(std::u16string& line, std::size_t capacity) {
    if (m_next >= m_lines.size() || m_lines[m_next].size() >= capacity) return false;
    line = m_lines[m_next++];
    return true;
  }
  void rewind() { m_next = 0; }
  // Characters not read yet, from the line being scanned on.
  std::size_t charactersLeft(std::size_t inLine) const { return m_left[m_next] + inLine; }

private:
  std::vector<std::u16string> m_lines;
  std::vector<std::size_t> m_left;
  std::size_t m_next = 0;
};

// Scans numbers over lines: values are separated by blanks or commas and may
// run over any number of lines; a scan begins on a fresh line.
class IesScanner {
public:
  explicit IesScanner(IesLines& lines) : m_lines(lines) {}

  // A fresh line with something on it.
  bool begin() {
    if (!m_lines.next(m_line, kDataCapacity)) return false;
    m_at = 0;
    while (m_at < m_line.size() && isBlank(m_line[m_at])) ++m_at;
    return m_at < m_line.size();
  }

  // Skips separators up to the next value, reading on over line ends.
  bool toNextValue() {
    for (;;) {
      while (m_at < m_line.size() && (isBlank(m_line[m_at]) || m_line[m_at] == u',')) ++m_at;
      if (m_at < m_line.size()) return true;
      if (!m_lines.next(m_line, kDataCapacity)) return false;
      m_at = 0;
    }
  }

  // A decimal integer (0 for text that is no number).
  std::int32_t integer() {
    const std::u16string digits = token();
    std::string narrow;
    for (char16_t c : digits) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return static_cast<std::int32_t>(std::strtol(narrow.c_str(), nullptr, 10));
  }

  // A number, its exponent included.
  float real() {
    const std::u16string text = token();
    return static_cast<float>(StringToDouble(text.c_str()));
  }

  // Characters left to scan, for bounding counts.
  std::size_t left() const { return m_lines.charactersLeft(m_line.size() - m_at); }

private:
  // The text up to the next separator (at least one character, so that
  // text that is no number cannot stall the scan).
  std::u16string token() {
    const std::size_t from = m_at;
    while (m_at < m_line.size() && !isBlank(m_line[m_at]) && m_line[m_at] != u',') ++m_at;
    if (m_at == from && m_at < m_line.size()) ++m_at;
    return m_line.substr(from, m_at - from);
  }

  IesLines& m_lines;
  std::u16string m_line;
  std::size_t m_at = 0;
};

// Values as a format says: items %d and %f (or %D, %F), on a fresh line.
template <class... Targets>
bool scanValues(IesLines& lines, const char* format, Targets*... targets) {
  IesScanner scan(lines);
  if (!scan.begin()) return false;
  const std::size_t items = sizeof...(Targets);
  std::size_t item = 0;
  bool ok = true;
  const char* f = format;
  const auto one = [&](auto* target) {
    if (!ok) return;
    if (f[0] != '%') {
      ok = false;
      return;
    }
    const char kind = f[1];
    f += 2;
    if (item > 0 && !scan.toNextValue()) {
      ok = false;
      return;
    }
    ++item;
    using T = std::remove_pointer_t<decltype(target)>;
    if (kind == 'd' || kind == 'D') {
      *target = static_cast<T>(scan.integer());
    } else if (kind == 'f' || kind == 'F') {
      *target = static_cast<T>(scan.real());
    } else {
      ok = false;
    }
  };
  (one(targets), ...);
  return ok && item == items;
}

// `count` numbers from a fresh line; the count is bounded by the text left
// (each value takes a character and a separator at least).
bool readFloats(IesLines& lines, std::int32_t count, std::vector<float>& out) {
  out.clear();
  if (count < 1) return false;
  IesScanner scan(lines);
  if (!scan.begin()) return false;
  if (static_cast<std::uint64_t>(count) > scan.left() / 2 + 1) return false;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    if (i > 0 && !scan.toNextValue()) return false;
    out.push_back(scan.real());
  }
  return true;
}

bool readTilt(QeIesFileRecord& record, IesLines& lines) {
  if (!scanValues(lines, "%d", &record.lampToLuminaireGeometry)) return false;
  if (!scanValues(lines, "%d", &record.tiltCount)) return false;
  return readFloats(lines, record.tiltCount, record.tiltAngles) &&
         readFloats(lines, record.tiltCount, record.tiltFactors);
}

std::u16string trimmedRight(std::u16string text) {
  while (!text.empty() && isBlank(text.back())) text.pop_back();
  return text;
}

bool parse(const QeString& fileName, QeDbHostAppServices* host, QeDbDatabase* database, QeIesFileRecord& record) {
  record.fileName = fileName;
  IesLines lines;
  if (!lines.open(fileName, host, database)) return false;
  std::u16string line;
  if (!lines.next(line, kHeaderCapacity)) return false;
  const std::u16string header = trimmedRight(line);
  if (header == u"IESNA:LM-63-1995") {
    record.formatVersion = 2;
  } else if (header == u"IESNA91") {
    record.formatVersion = 1;
  } else {
    record.formatVersion = 0;
    lines.rewind();
  }
  for (;;) {
    if (!lines.next(line, kHeaderCapacity)) return false;
    if (line.compare(0, 5, u"TILT=") == 0) break;
    record.keywordLines.emplace_back(line.c_str());
  }
  std::u16string tilt = line.substr(5);
  const auto blank = std::find_if(tilt.begin(), tilt.end(), isBlank);
  tilt.erase(blank, tilt.end());
  record.tiltValue = QeString(tilt.c_str());
  if (tilt == u"INCLUDE") {
    if (!readTilt(record, lines)) return false;
  } else if (tilt != u"NONE") {
    IesLines tiltLines;
    if (!tiltLines.open(record.tiltValue, host, database) || !readTilt(record, tiltLines)) return false;
  }
  if (!scanValues(lines, "%d%f%f%d%d%d%d%f%f%f", &record.lampCount, &record.lumensPerLamp, &record.candelaMultiplier,
                  &record.verticalCount, &record.horizontalCount, &record.photometricType, &record.unitsType,
                  &record.width, &record.length, &record.height))
    return false;
  if (!scanValues(lines, "%f%f%f", &record.ballastFactor, &record.futureUse, &record.inputWatts)) return false;
  const std::int32_t nv = record.verticalCount, nh = record.horizontalCount;
  if (!readFloats(lines, nv, record.verticalAngles) || !readFloats(lines, nh, record.horizontalAngles)) return false;
  // The rows, each on fresh lines, hold a value and a separator per candela
  // at least: no row is made for values the text cannot hold.
  if (static_cast<std::uint64_t>(nh) * static_cast<std::uint64_t>(nv) > lines.charactersLeft(0) / 2 + 1) return false;
  record.candela.resize(static_cast<std::size_t>(nh));
  for (std::vector<float>& row : record.candela)
    if (!readFloats(lines, nv, row)) return false;
  return true;
}

}  // namespace

bool qedbParseIesFile(const QeString& fileName, QeDbHostAppServices* host, QeDbDatabase* database,
                      QeIesFileRecord& record) {
  record = QeIesFileRecord();
  if (parse(fileName, host, database, record)) return true;
  record = QeIesFileRecord();
  return false;
}

bool QeDbLightWebData::load(const QeString& fileName, QeDbHostAppServices* host, QeDbDatabase* database) {
  QeIesFileRecord record;
  if (!qedbParseIesFile(fileName, host, database, record)) return false;
  const std::vector<double> vertical(record.verticalAngles.begin(), record.verticalAngles.end());
  const std::vector<double> horizontal(record.horizontalAngles.begin(), record.horizontalAngles.end());
  std::vector<std::vector<double>> rows;
  rows.reserve(record.candela.size());
  for (const std::vector<float>& row : record.candela) rows.emplace_back(row.begin(), row.end());
  const std::int32_t type = record.photometricType;
  record = QeIesFileRecord();
  if (!build(vertical, horizontal, rows)) return false;
  photometricType = type;
  return true;
}

bool QeDbLightWebData::build(const std::vector<double>& vertical, const std::vector<double>& a,
                             const std::vector<std::vector<double>>& rows) {
  const std::size_t nh = a.size();
  if (nh == 0 || vertical.empty() || rows.size() != nh) return false;
  double peak = 0.0;
  for (const std::vector<double>& row : rows) {
    if (row.size() != vertical.size()) return false;
    for (double v : row) peak = std::max(peak, v);
  }
  // Scaling divides by the peak: a web without light is no web.
  if (!(peak > 0.0)) return false;

  const auto [lo, hi] = std::minmax_element(a.begin(), a.end());
  std::int32_t kind = kNone;
  bool from90 = false;
  if (nh == 1) {
    kind = kAxial;
  } else if (*lo <= 0.01) {
    kind = *hi > 180.01 ? kNone : (*hi <= 90.01 ? kQuadrant : kBilateral);
  } else if (*lo <= 90.01 && *hi <= 270.01) {
    kind = kBilateral;
    from90 = true;
  }

  std::vector<std::vector<double>> scaled(rows);
  for (std::vector<double>& row : scaled)
    for (double& v : row) v /= peak;

  const int n = static_cast<int>(nh);
  const int z = a.front() == 0.0, l90 = a.back() == 90.0, l180 = a.back() == 180.0;
  const int f90 = a.front() == 90.0, l270 = a.back() == 270.0;
  std::vector<double> angles;
  std::vector<std::vector<double>> out;
  // Position p takes `base - angle at s` and the row at s.
  const auto mirror = [&](int p, int s, double base) {
    angles[static_cast<std::size_t>(p)] = base - angles[static_cast<std::size_t>(s)];
    out[static_cast<std::size_t>(p)] = out[static_cast<std::size_t>(s)];
  };
  const auto place = [&](int total, int at) {
    angles.assign(static_cast<std::size_t>(total), 0.0);
    out.assign(static_cast<std::size_t>(total), {});
    for (int i = 0; i < n; ++i) {
      angles[static_cast<std::size_t>(at + i)] = a[static_cast<std::size_t>(i)];
      out[static_cast<std::size_t>(at + i)] = scaled[static_cast<std::size_t>(i)];
    }
  };
  switch (kind) {
    case kAxial:
      angles.resize(16);
      out.assign(16, scaled.front());
      for (int i = 0; i < 16; ++i) angles[static_cast<std::size_t>(i)] = 22.5 * i;
      break;
    case kBilateral:
      if (!from90) {
        const int total = 2 * n - z - l180;
        place(total, 0);
        for (int p = n, s = n - 1 - l180; p < total; ++p, --s) mirror(p, s, 360.0);
      } else {
        const int i = static_cast<int>(std::find_if(a.begin(), a.end(), [](double v) { return v > 180.01; }) - a.begin());
        const int d = i - f90;
        const int total = 2 * n - f90 - l270;
        place(total, d);
        for (int p = 0, s = d + i - 1; p < d; ++p, --s) mirror(p, s, 180.0);
        for (int p = d + n, s = d + n - 1 - l270; p < total; ++p, --s) mirror(p, s, 540.0);
      }
      break;
    case kQuadrant: {
      const int k = 2 * n - l90;
      const int total = 2 * (k - z);
      place(total, 0);
      for (int p = n, s = n - 1 - l90; p < k; ++p, --s) mirror(p, s, 180.0);
      for (int p = k, s = k - z - 1; p < total; ++p, --s) mirror(p, s, 360.0);
      break;
    }
    default:
      angles = a;
      out = std::move(scaled);
      break;
  }
  verticalAngles = vertical;
  horizontalAngles = std::move(angles);
  candela = std::move(out);
  peakCandela = peak;
  symmetry = kind;
  bilateral90To270 = from90;
  return true;
}

void QeDbLightWebData::draw(QeGiGeometry& geometry, double scale, int subdivisions) const {
  const std::size_t nh = horizontalAngles.size(), nv = verticalAngles.size();
  if (nh == 0 || nv == 0 || candela.size() != nh) return;
  // The smoothing's end rules reach three vertical angles in and need two
  // samples to span the profile; with less the raw web is drawn.
  if (subdivisions >= 2 && nv >= 3 && nh >= 2) {
    drawSmoothed(geometry, scale, subdivisions);
    return;
  }
  const double k = 3.141592653589793 / 180.0;
  const auto at = [&](std::size_t i, std::size_t j) {
    const double h = horizontalAngles[i] * k, v = verticalAngles[j] * k;
    const double r = scale * candela[i][j];
    return QeGePoint3d(r * std::sin(v) * std::cos(h), r * std::sin(v) * std::sin(h), r * std::cos(v));
  };
  const QeGeVector3d z(0.0, 0.0, 1.0);
  const auto line = [&](const QeGePoint3d& a, const QeGePoint3d& b) {
    const QeGePoint3d points[2] = {a, b};
    geometry.polyline(2, points, &z);
  };
  // Each neighbouring pair of horizontal angles, the last with the first.
  for (std::size_t i = 0; i < nh; ++i) {
    const std::size_t next = (i + 1) % nh;
    for (std::size_t j = 0; j < nv; ++j) {
      line(at(i, j), at(next, j));
      if (j > 0) {
        line(at(i, j - 1), at(i, j));
        line(at(next, j - 1), at(next, j));
      }
    }
  }
}

void QeDbLightWebData::drawSmoothed(QeGiGeometry& geometry, double scale, int n) const {
  using Point = std::array<double, 3>;
  const std::size_t nh = horizontalAngles.size(), nv = verticalAngles.size();
  const double k = 3.141592653589793 / 180.0;
  const auto negated = [](const Point& p) { return Point{-p[0], -p[1], -p[2]}; };
  const std::vector<double>& v = verticalAngles;
  // Each horizontal angle's profile over the vertical angles, sampled at n
  // vertical positions.
  std::vector<std::vector<Point>> samples(nh, std::vector<Point>(static_cast<std::size_t>(n)));
  std::vector<double> keys(nv + 3);
  std::vector<Point> controls(nv + 3);
  for (std::size_t i = 0; i < nh; ++i) {
    const double h = horizontalAngles[i] * k;
    for (std::size_t j = 0; j < nv; ++j) {
      const double r = scale * candela[i][j], a = v[j] * k;
      controls[j + 1] = {r * std::sin(a) * std::cos(h), r * std::sin(a) * std::sin(h), r * std::cos(a)};
      keys[j + 1] = v[j];
    }
    controls[0] = negated(controls[2]);
    keys[0] = 2 * v[0] - v[1];
    controls[nv + 1] = negated(controls[nv]);
    keys[nv + 1] = 2 * v[nv - 1] - v[nv - 2];
    controls[nv + 2] = negated(controls[nv - 1]);
    keys[nv + 2] = 2 * v[nv - 2] - v[nv - 3];
    for (int m = 0; m < n; ++m) {
      const double x = v[0] + m * (v[nv - 1] - v[0]) / (n - 1);
      samples[i][static_cast<std::size_t>(m)] =
          qedbKeyedBSplineLookup(keys.data(), controls.data(), static_cast<int>(nv + 3), x);
    }
  }
  // Rings over the horizontal angles, closed by the turn of the circle.
  std::vector<double> ringKeys(nh + 3);
  std::vector<Point> ring(nh + 3);
  std::vector<std::vector<QeGePoint3d>> meridians(static_cast<std::size_t>(n));
  std::vector<QeGePoint3d> points(static_cast<std::size_t>(n) + 3);
  for (int m = 0; m < n; ++m) {
    for (std::size_t i = 0; i < nh; ++i) {
      ring[i + 1] = samples[i][static_cast<std::size_t>(m)];
      ringKeys[i + 1] = horizontalAngles[i];
    }
    ring[0] = ring[nh];
    ringKeys[0] = horizontalAngles[nh - 1] - 360.0;
    ring[nh + 1] = ring[1];
    ringKeys[nh + 1] = horizontalAngles[0] + 360.0;
    ring[nh + 2] = ring[2];
    ringKeys[nh + 2] = horizontalAngles[1] + 360.0;
    const auto at = [&](double angle) {
      const Point p = qedbKeyedBSplineLookup(ringKeys.data(), ring.data(), static_cast<int>(nh + 3), angle);
      return QeGePoint3d(p[0], p[1], p[2]);
    };
    for (int j = 0; j <= n + 2; ++j) points[static_cast<std::size_t>(j)] = at(j * 360.0 / (n + 2));
    geometry.polyline(n + 3, points.data());
    for (int q = 0; q < n; ++q) meridians[static_cast<std::size_t>(q)].push_back(at(q * 360.0 / n));
  }
  for (const std::vector<QeGePoint3d>& meridian : meridians)
    geometry.polyline(static_cast<std::int32_t>(meridian.size()), meridian.data());
}
