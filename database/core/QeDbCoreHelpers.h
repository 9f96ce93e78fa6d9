#pragma once
// Small functions shared by the database core and its neighbours: tolerance
// comparisons, drawing code-page names, the glyph codes of special text
// characters, date filing, dimension defaults and values into result buffers.

#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeResBuf.h"
#include "geometry/QeGeExtents3d.h"
#include "kernel/QeString.h"
#include "kernel/QeTimeStamp.h"

class QeDbDwgFiler;

// Tolerance comparisons; false whenever a NaN is involved.
inline bool isBelowTol(double tol, double x) { return x < tol; }
inline bool isNegativeBeyondTol(double tol, double x) { return -x > tol; }
inline bool isZeroWithinTol(double x, double tol) { return -tol <= x && x <= tol; }
inline bool isNonZeroBeyondTol(double x, double tol) { return x > tol || x < -tol; }
inline bool isEqualWithinTol(double a, double b, double tol) {
  const double d = a - b;
  return -tol <= d && d <= tol;
}
inline bool isDifferenceAboveTol(double tol, double a, double b) { return a - b > tol; }
inline bool isSumBelowTol(double tol, double a, double b) { return a + b < tol; }
// min <= max on x, y and z.
bool isValidExtents(const QeGeExtents3d& extents);

// The DWGCODEPAGE name of a drawing code-page id 0..45 ("ansi_1252" for 30);
// an id above 45 raises eQeInvalidInput. Names to ids: codePageIdFromName
// (fonts/QeTextIterator.h).
QeString qedbCodePageName(int id);

// A date-time value that files itself as a day number and milliseconds.
class QeDbDate : public QeTimeStamp {
public:
  QeDbDate() = default;
  explicit QeDbDate(int kind) : QeTimeStamp(kind) {}
  QeDbDate(const QeTimeStamp& stamp) : QeTimeStamp(stamp) {}

  // Day number (int32), then milliseconds of the day (int32); milliseconds of
  // 86400000 or more become 86399999.
  void readFromFiler(QeDbDwgFiler* filer);
  void writeToFiler(QeDbDwgFiler* filer) const;
};

// Dimension-variable defaults of a metric or imperial drawing.
double qedbDefaultDimaltf(bool metric);
int qedbDefaultDimaltd(bool metric);
double qedbDefaultDimasz(bool metric);
double qedbDefaultDimcen(bool metric);
int qedbDefaultDimdec(bool metric);
double qedbDefaultDimdli(bool metric);
char16_t qedbDefaultDimdsep(bool metric);
double qedbDefaultDimexe(bool metric);
double qedbDefaultDimexo(bool metric);
double qedbDefaultDimgap(bool metric);
// Constant defaults shared by both sets.
QeString qedbDefaultDimPostText();
QeCmColor qedbDefaultDimColor();  // ByBlock

// Values into result buffers of a given group code.
QeResBufPtr qedbBoolAsInt16ResBuf(int code, bool value);
QeResBufPtr qedbInt16ResBuf(int code, std::int16_t value);
QeResBufPtr qedbDoubleResBuf(int code, double value);
QeResBufPtr qedbIdAsHandleResBuf(int code, const QeDbObjectId& id);
QeResBufPtr qedbColorIndexResBuf(int code, const QeCmColor& color);

// The decimal value of a text (base 10, like wcstol: leading blanks and one
// sign; parsing stops at the first non-digit; 0 when there is no digit).
long qeParseInt(const char16_t* text);

// A colour and a transparency read from a DWG filer.
QeCmColor qedbReadColor(QeDbDwgFiler* filer);
QeCmTransparency qedbReadTransparency(QeDbDwgFiler* filer);

// Sets draw-flag bits of sub-entity traits for the life of the scope and
// puts the old flags back at its end; when every requested bit was set
// already it touches nothing. Works with any traits class that has
// drawFlags() and setDrawFlags(flags).
template <class Traits>
class QeDrawFlagsScope {
public:
  QeDrawFlagsScope(Traits& traits, std::uint32_t flags) : m_traits(traits), m_old(traits.drawFlags()) {
    m_changed = (m_old & flags) != flags;
    if (m_changed) m_traits.setDrawFlags(m_old | flags);
  }
  ~QeDrawFlagsScope() {
    if (m_changed) m_traits.setDrawFlags(m_old);
  }
  QeDrawFlagsScope(const QeDrawFlagsScope&) = delete;
  QeDrawFlagsScope& operator=(const QeDrawFlagsScope&) = delete;

private:
  Traits& m_traits;
  std::uint32_t m_old;
  bool m_changed = false;
};
