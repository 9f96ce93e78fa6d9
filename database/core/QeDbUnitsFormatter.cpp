/*
 * Converts database values to display text and parses such text back. The instance methods read
 * units, precision, angle base and UCS from the header of the attached database on each call, so
 * setDatabase has to come first and later header changes take effect at once. Number layout is
 * left to the QeUnitsFormatter base, while colour text is built and parsed here. The static
 * formatResBuf serves result buffers and also works without a database.
 */
#include "database/core/QeDbUnitsFormatter.h"

#include <algorithm>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbCoreHelpers.h"
#include "database/core/QeDbDatabase.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbUnitsFormatter, QeUnitsFormatter, u"QeDbUnitsFormatter", QE_RX_NO_CONS)

void qedbUnitsFormatterInitClasses() { QeDbUnitsFormatter::rxInit(); }
void qedbUnitsFormatterUninitClasses() { QeDbUnitsFormatter::rxUninit(); }

namespace {
QeString intText(int v) {
  QeString text;
  text.format(u"%d", v);
  return text;
}
}  // namespace

// ---------------------------------------------------------------------------
// Colours

QeString QeDbUnitsFormatterImpl::colorText(const QeCmColorBase& color) {
  QeString text;
  switch (color.colorMethod()) {
    case QeCm::kByLayer:
      return QeString(u"BYLAYER");
    case QeCm::kByBlock:
      return QeString(u"BYBLOCK");
    case QeCm::kByColor:
      text.format(u"RGB:%d,%d,%d", color.red(), color.green(), color.blue());
      return text;
    case QeCm::kByACI:
    case QeCm::kForeground:
      text.format(u"%d", static_cast<int>(color.colorIndex()));
      return text;
    default:
      return QeString();
  }
}

// The separator itself is dropped: "10,20,30" gives "10" and leaves "20,30". The last call gives
// "30" and leaves an empty text, which is what ends the loop in unformatPoint.
QeString QeDbUnitsFormatterImpl::nextPart(QeString& text, char16_t separator) {
  const int at = text.find(separator);
  if (at < 0) {
    QeString whole = text;
    text = QeString();
    return whole;
  }
  QeString part = text.left(at);
  text = text.mid(at + 1);
  return part;
}

// A separator counts only after at least one digit, and counting stops at the first character that
// breaks the pattern. "255,0,10" gives 2, but "1,,2" gives 1 because the second comma follows no
// digits.
int QeDbUnitsFormatterImpl::countSeparators(const QeString& text, char16_t separator) {
  int count = 0;
  int digits = 0;
  int signs = 0;
  for (int i = 0; i < text.length(); ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      ++digits;
    } else if (c == u'+' || c == u'-') {
      // A sign may only open a group, so "1-2" ends the scan at the minus.
      if (digits > 0 || signs > 0) break;
      ++signs;
    } else if (c == separator) {
      if (digits == 0) break;
      ++count;
      digits = 0;
      signs = 0;
    } else {
      break;
    }
  }
  return count;
}

QeCmColor QeDbUnitsFormatterImpl::parseColor(const QeString& input) {
  QeCmColor color;
  QeString text = input;
  // Surrounding quotes are removed and the text is upper-cased first, so that "red" in quotes
  // matches the names below.
  text.trimLeft(u'"');
  text.trimRight(u'"');
  text.toUpperInPlace();
  if (text == u"BYLAYER") {
    color.setColorMethod(QeCm::kByLayer);
    return color;
  }
  if (text == u"BYBLOCK") {
    color.setColorMethod(QeCm::kByBlock);
    return color;
  }
  const bool prefixed = text.left(4) == u"RGB:";
  if (prefixed) text = text.mid(4);
  const int separators = countSeparators(text, u',');
  // The prefix is optional: "10,20,30" is read as RGB too. Once a prefix or a comma is seen the
  // text must be a full triple, so "RGB:10" and "10,20" both raise the error instead of being
  // taken as an index.
  if (prefixed || separators >= 1) {
    if (separators != 2) throw QeError(eQeInvalidInput);
    int rgb[3];
    for (int& c : rgb) {
      const QeString part = nextPart(text, u',');
      // Parts out of range are clamped, not rejected: 300 becomes 255 and -5 becomes 0.
      c = static_cast<int>(std::clamp<long>(qeParseInt(part.c_str()), 0, 255));
    }
    color.setRgb(static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                 static_cast<std::uint8_t>(rgb[2]));
    return color;
  }
  static const char16_t* const names[] = {u"RED", u"YELLOW", u"GREEN", u"CYAN", u"BLUE", u"MAGENTA", u"WHITE"};
  int index = -1;
  // The order of the table is the colour index less one: RED gives 1 and WHITE gives 7.
  for (int i = 0; i < 7; ++i)
    if (text == names[i]) index = i + 1;
  // Text that is no known name is read as a number and clamped to 0 to 256, so "300" gives 256.
  if (index < 0) index = static_cast<int>(std::clamp<long>(qeParseInt(text.c_str()), 0, 256));
  color.setColorMethod(QeCm::kByACI);
  color.setColorIndex(static_cast<std::uint16_t>(index));
  return color;
}

QeString QeDbUnitsFormatterImpl::formatColor(const QeCmColorBase& color) const {
  QeCmColor copy(color);
  return colorText(copy);
}

std::shared_ptr<QeCmColor> QeDbUnitsFormatterImpl::unformatColor(const QeString& text) const {
  return std::make_shared<QeCmColor>(parseColor(text));
}

// ---------------------------------------------------------------------------
// Distances, angles and points

QeString QeDbUnitsFormatterImpl::formatLinear(double value) const {
  const QeDbHeaderUnits& u = m_db->headerUnits();
  return QeUnitsFormatter::formatLinear(value, u.lunits, u.luprec, m_db->getDIMZIN(), u.unitmode, 0);
}

double QeDbUnitsFormatterImpl::unformatLinear(const QeString& text) const {
  return QeUnitsFormatter::unformatLinear(text);
}

QeString QeDbUnitsFormatterImpl::formatAngle(double value) const {
  const QeDbHeaderUnits& u = m_db->headerUnits();
  return QeUnitsFormatter::formatAngle(value, u.aunits, u.auprec, m_db->getDIMZIN(), u.unitmode != 0);
}

double QeDbUnitsFormatterImpl::unformatAngle(const QeString& text) const {
  return QeUnitsFormatter::unformatAngle(text);
}

double QeDbUnitsFormatterImpl::toUserAngle(double angle) const {
  const QeDbHeaderUnits& u = m_db->headerUnits();
  const double a = angle - u.angbase;
  return u.angdir ? -a : a;
}

double QeDbUnitsFormatterImpl::fromUserAngle(double angle) const {
  const QeDbHeaderUnits& u = m_db->headerUnits();
  return u.angbase + (u.angdir ? -angle : angle);
}

QeString QeDbUnitsFormatterImpl::formatPoint(const QeGePoint3d& p) const {
  QeString text = formatLinear(p.x);
  text += u",";
  text += formatLinear(p.y);
  text += u",";
  text += formatLinear(p.z);
  return text;
}

QeGePoint3d QeDbUnitsFormatterImpl::unformatPoint(const QeString& input) const {
  QeGePoint3d p(0, 0, 0);
  QeString text = input;
  // Coordinates that are not given stay 0, so "5,7" gives (5, 7, 0). Anything after the third part
  // is ignored.
  for (int i = 0; i < 3 && !text.isEmpty(); ++i) p[i] = unformatLinear(nextPart(text, u','));
  return p;
}

// Maps UCS coordinates to world ones; wcsToUcs uses the inverse. The header supplies only the X
// and Y directions, so Z is their cross product, and swapping the operands would mirror the
// system.
QeGeMatrix3d QeDbUnitsFormatterImpl::ucsMatrix() const {
  const QeDbHeaderUnits& u = m_db->headerUnits();
  QeGeMatrix3d m;
  m.setCoordSystem(u.ucsorg, u.ucsxdir, u.ucsydir, u.ucsxdir.crossProduct(u.ucsydir));
  return m;
}

QeGePoint3d QeDbUnitsFormatterImpl::wcsToUcs(const QeGePoint3d& point) const {
  QeGePoint3d p = point;
  p.transformBy(ucsMatrix().inverse());
  return p;
}

QeGePoint3d QeDbUnitsFormatterImpl::ucsToWcs(const QeGePoint3d& point) const {
  QeGePoint3d p = point;
  p.transformBy(ucsMatrix());
  return p;
}

// ---------------------------------------------------------------------------

QeString QeDbUnitsFormatterImpl::formatResBuf(const QeDbDatabase* db, const QeResBuf* rb) {
  // Stands in for the header when db is null, so that a buffer can be formatted without a
  // database.
  const QeDbHeaderUnits defaults;
  const QeDbHeaderUnits& u = db ? db->headerUnits() : defaults;
  auto coordinate = [&](double v) { return QeUnitsFormatter::formatLinear(v, u.lunits, u.luprec, 0, u.unitmode, 0); };
  switch (rb->restype()) {
    case 160:
    {
      QeString text;
      text.format(u"%I64d", static_cast<long long>(rb->getInt64()));
      return text;
    }
    case 280:
      return intText(rb->getInt8());
    case 290:
      return QeString(rb->getBool() ? u"ON" : u"OFF");
    case QeResBufCode::kDouble:
      // Plain reals use fixed settings, not those of the header, so their text does not change
      // with the drawing's units. Coordinates below do follow the header.
      return QeUnitsFormatter::formatLinear(rb->getDouble(), 2, 4, 0, 0, 0);
    case QeResBufCode::kPoint2d: {
      const QeGePoint3d& p = rb->getPoint3d();
      return coordinate(p.x) + u"," + coordinate(p.y);
    }
    case QeResBufCode::kInt16:
      return intText(rb->getInt16());
    // The angle is made relative to angbase and angdir, as in toUserAngle. The orientation case
    // further down formats its value as stored, without base or direction.
    case QeResBufCode::kAngle: {
      double a = rb->getDouble();
      a -= u.angbase;
      if (u.angdir) a = -a;
      return QeUnitsFormatter::formatAngle(a, u.aunits, u.auprec, 1, u.unitmode != 0);
    }
    case QeResBufCode::kString:
      return rb->getString();
    case QeResBufCode::kOrientation:
      return QeUnitsFormatter::formatAngle(rb->getDouble(), u.aunits, u.auprec, 1, u.unitmode != 0);
    case QeResBufCode::kPoint3d: {
      const QeGePoint3d& p = rb->getPoint3d();
      return coordinate(p.x) + u"," + coordinate(p.y) + u"," + coordinate(p.z);
    }
    case QeResBufCode::kInt32:
      return intText(rb->getInt32());
    case QeResBufCode::kColor:
      return colorText(rb->getColor());
    default:
      return QeString();
  }
}

double qedbMetresPerUnit(int units) {
  static constexpr double kMetres[21] = {
      1.0,   0.0254, 0.3048, 1609.344, 0.001, 0.01,  1.0,   1000.0, 2.54e-8,    2.5399999999999997e-5, 0.9144,
      1e-10, 1e-9,   1e-6,   0.1,      10.0,  100.0, 1e9,   1.49598e11, 9.4605284e15, 3.08568025e16,
  };
  // Slot 0 of the table only keeps the codes aligned with their index, as the range test never
  // selects it. Code 4 gives 0.001, while 0, 21 or a negative code gives 1.0.
  return units >= 1 && units <= 20 ? kMetres[units] : 1.0;
}
