#include "database/core/QeDbCoreHelpers.h"

#include <climits>

#include "database/core/QeDbFiler.h"
#include "kernel/QeError.h"

bool isValidExtents(const QeGeExtents3d& e) {
  const QeGePoint3d& lo = e.minPoint();
  const QeGePoint3d& hi = e.maxPoint();
  return lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z;
}

namespace {
const char16_t* const kCodePageNames[kQeDbCodePageCount] = {
    u"undefined", u"ascii",     u"iso8859-1", u"iso8859-2", u"iso8859-3", u"iso8859-4", u"iso8859-5",
    u"iso8859-6", u"iso8859-7", u"iso8859-8", u"iso8859-9", u"dos437",    u"dos850",    u"dos852",
    u"dos855",    u"dos857",    u"dos860",    u"dos861",    u"dos863",    u"dos864",    u"dos865",
    u"dos869",    u"dos932",    u"mac-roman", u"big5",      u"ksc5601",   u"johab",     u"dos866",
    u"ansi_1250", u"ansi_1251", u"ansi_1252", u"gb2312",    u"ansi_1253", u"ansi_1254", u"ansi_1255",
    u"ansi_1256", u"ansi_1257", u"ansi_874",  u"ansi_932",  u"ansi_936",  u"ansi_949",  u"ansi_950",
    u"ansi_1361", u"ansi_1200", u"ansi_1258", u"cnt"};
}  // namespace

QeString qedbCodePageName(int id) {
  if (id < 0 || id >= kQeDbCodePageCount) throw QeError(eQeInvalidInput);
  return QeString(kCodePageNames[id]);
}

int qedbCodePageFromName(const QeString& name) {
  for (int i = 0; i < kQeDbCodePageCount; ++i)
    if (name.compareIgnoringCase(kCodePageNames[i]) == 0) return i;
  return -1;
}

int qeMapSpecialChar(std::uint32_t flags, int code, bool& isSpecial) {
  // Columns in test order; 0 marks no entry for that character.
  struct Column {
    std::uint32_t mask;
    int degree, plusMinus, diameter;
  };
  static const Column columns[] = {
      {0x80, 0, 177, 0},   {0x40, 126, 96, 110}, {0x10, 248, 241, 237}, {0x04, 127, 128, 129},
      {0x22, 176, 177, 0}, {0x20, 0, 0, 216},    {0x02, 0, 0, 8709},    {0x200, 94, 200, 201},
  };
  int row;
  if (code == 176)
    row = 0;
  else if (code == 177)
    row = 1;
  else if (code == 216 || code == 8709)
    row = 2;
  else {
    isSpecial = false;
    return code;
  }
  isSpecial = true;
  for (const Column& c : columns) {
    const int value = row == 0 ? c.degree : row == 1 ? c.plusMinus : c.diameter;
    if (value != 0 && (flags & c.mask)) return value;
  }
  return 256 + row;  // the font's own special glyphs
}

void QeDbDate::readFromFiler(QeDbDwgFiler* filer) {
  const auto day = static_cast<std::uint32_t>(filer->rdInt32());
  auto msecs = static_cast<std::uint32_t>(filer->rdInt32());
  if (msecs >= 86400000u) msecs = 86399999u;
  setRaw(day, msecs);
}

void QeDbDate::writeToFiler(QeDbDwgFiler* filer) const {
  filer->wrInt32(static_cast<std::int32_t>(julianDay()));
  filer->wrInt32(static_cast<std::int32_t>(msecsPastMidnight()));
}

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
    v = v > (limit - d) / 10 ? limit : v * 10 + d;
  }
  if (!negative) return static_cast<long>(v);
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
