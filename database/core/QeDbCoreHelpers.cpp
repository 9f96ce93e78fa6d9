/*
 * Turns small values into the forms the core needs: dates and colours through a DWG filer, numbers
 * and handles into result buffers, text into integers. The functions share no state, but reads
 * from a filer must come in the order of the writes.
 */
#include "database/core/QeDbCoreHelpers.h"

#include <climits>

#include "database/core/QeDbFiler.h"
#include "fonts/QeTextIterator.h"
#include "kernel/QeError.h"

// Equal corners pass, so a flat box or a single point is valid; a NaN coordinate fails its
// comparison and with it the box.
bool isValidExtents(const QeGeExtents3d& e) {
  const QeGePoint3d& lo = e.minPoint();
  const QeGePoint3d& hi = e.maxPoint();
  return lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z;
}

QeString qedbCodePageName(int id) {
  const char16_t* name = codePageNameOfId(id);
  if (!name) throw QeError(eQeInvalidInput);
  return QeString(name);
}

void QeDbDate::readFromFiler(QeDbDwgFiler* filer) {
  const auto day = static_cast<std::uint32_t>(filer->rdInt32());
  auto msecs = static_cast<std::uint32_t>(filer->rdInt32());
  // The unsigned cast lets this one test catch negative values too: a filed -1 reads as 4294967295
  // and becomes 86399999.
  if (msecs >= 86400000u) msecs = 86399999u;
  setRaw(day, msecs);
}

void QeDbDate::writeToFiler(QeDbDwgFiler* filer) const {
  filer->wrInt32(static_cast<std::int32_t>(julianDay()));
  filer->wrInt32(static_cast<std::int32_t>(msecsPastMidnight()));
}

// The two factors are reciprocals: 1 / 25.4 = 0.03937007874016.
double qedbDefaultDimaltf(bool metric) { return metric ? 0.03937007874016 : 25.4; }
int qedbDefaultDimaltd(bool metric) { return metric ? 3 : 2; }
double qedbDefaultDimasz(bool metric) { return metric ? 2.5 : 0.18; }
double qedbDefaultDimcen(bool metric) { return metric ? 2.5 : 0.09; }
int qedbDefaultDimdec(bool metric) { return metric ? 2 : 4; }
double qedbDefaultDimdli(bool metric) { return metric ? 3.75 : 0.38; }
char16_t qedbDefaultDimdsep(bool metric) { return metric ? u',' : u'.'; }
double qedbDefaultDimexe(bool metric) { return metric ? 1.25 : 0.18; }
double qedbDefaultDimexo(bool metric) { return metric ? 0.625 : 0.0625; }
double qedbDefaultDimgap(bool metric) { return metric ? 0.625 : 0.09; }
QeString qedbDefaultDimPostText() { return QeString(); }
QeCmColor qedbDefaultDimColor() { return QeCmColor(QeCm::kByBlock); }

QeResBufPtr qedbBoolAsInt16ResBuf(int code, bool value) {
  return QeResBuf::newInt16(code, value ? 1 : 0);
}

QeResBufPtr qedbInt16ResBuf(int code, std::int16_t value) { return QeResBuf::newInt16(code, value); }

QeResBufPtr qedbDoubleResBuf(int code, double value) { return QeResBuf::newDouble(code, value); }

QeResBufPtr qedbIdAsHandleResBuf(int code, const QeDbObjectId& id) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setHandle(id.handle());
  return rb;
}

QeResBufPtr qedbColorIndexResBuf(int code, const QeCmColor& color) {
  return QeResBuf::newInt16(code, static_cast<std::int16_t>(color.colorIndex()));
}

long qeParseInt(const char16_t* text) {
  if (!text) return 0;
  const char16_t* p = text;
  while (*p == u' ' || (*p >= 9 && *p <= 13)) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  // Out-of-range values saturate, as the C library's conversion does.
  const unsigned long long limit =
      negative ? static_cast<unsigned long long>(LONG_MAX) + 1ull : static_cast<unsigned long long>(LONG_MAX);
  unsigned long long v = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    const unsigned d = static_cast<unsigned>(*p - u'0');
    // Tests before multiplying, so v never passes limit. With a limit of 2147483647 and v =
    // 214748364, a digit 7 gives exactly the limit, while an 8 saturates; further digits then
    // leave v there.
    v = v > (limit - d) / 10 ? limit : v * 10 + d;
  }
  if (!negative) return static_cast<long>(v);
  // The negative limit is one more than a long can hold, so it maps straight to LONG_MIN instead
  // of being cast and negated.
  return v == limit ? LONG_MIN : -static_cast<long>(v);
}

QeCmColor qedbReadColor(QeDbDwgFiler* filer) {
  QeCmColor color;
  color.dwgIn(filer);
  return color;
}

QeCmTransparency qedbReadTransparency(QeDbDwgFiler* filer) {
  QeCmTransparency t;
  t.dwgIn(filer);
  return t;
}
