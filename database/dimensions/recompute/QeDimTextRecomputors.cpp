// The measurement text of the types whose layout is not built yet: angular
// units for the angular types; the factory of every type's recomputor.

#include <cmath>

#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "kernel/QeError.h"
#include "kernel/QeUnitsFormatter.h"

// Formats the text of dimension types that have no block layout: building a block or updating the
// measurement throws eQeNotImplementedYet, while text can be made from a measurement already
// stored. formatMeasurement takes units, precision and tolerances from the style record, and
// formatValue turns one number into text; both hand non-angular types to the base class. The
// factory at the end maps a type code to its recomputor.
void QeTextOnlyDimRecomputor::buildBlock(QeDimEntityList&, const QeDbDimStyleRecord*) {
  throw QeError(eQeNotImplementedYet);
}

void QeTextOnlyDimRecomputor::updateMeasurement(const QeDbDimStyleRecord*) {
  throw QeError(eQeNotImplementedYet);
}

QeString QeTextOnlyDimRecomputor::formatValue(double value, const QeDimNumberStyle& style) const {
  if (!isAngular()) return QeDimRecomputor::formatValue(value, style);
  const bool leading = style.zeroSuppression & 1;
  const bool trailing = style.zeroSuppression & 2;
  auto decimal = [&](double v, const char16_t* unit) {
    return qedbDimFormatDecimal(v, style.decimals, 0.0, leading, trailing, style.separator) + unit;
  };
  switch (style.units) {
    // Values arrive in radians: pi/2 gives 90 with the degree code "%%d" here, and 100 with "g" in
    // case 2.
    case 0:
    case 4:
      return decimal(value * 180.0 / M_PI, u"%%d");
    case 1: {
      QeString text = QeUnitsFormatter::formatAngle(value, QeUnitsFormatter::kDegMinSec, style.decimals, 0, false);
      text.replace(u"d", u"%%d");
      return text;
    }
    case 2:
      return decimal(value * 200.0 / M_PI, u"g");
    case 3:
      return decimal(value, u"r");
    default:
      return QeString();
  }
}


QeString QeTextOnlyDimRecomputor::formatMeasurement(const QeDbDimStyleRecord* r) {
  if (!isAngular()) return QeDimRecomputor::formatMeasurement(r);
  const int units = r->dimaunit();
  const int precision = r->dimadec() == -1 ? r->dimdec() : r->dimadec();
  double minus = r->dimtm(), plus = r->dimtp();
  // The tolerances are in display units while the measurement is in radians; with units 0 a DIMTP
  // of 0.5 becomes about 0.0087.
  const double toRadians = units == 0 || units == 1 ? M_PI / 180.0 : units == 2 ? M_PI / 200.0 : 1.0;
  minus *= toRadians;
  plus *= toRadians;
  QeString result;
  // An override without "<>" replaces the measured text whole, tolerances included; "<> TYP" keeps
  // its word and gets the measured text in place of the mark.
  if (!dimensionText.isEmpty() && dimensionText.find(u"<>") < 0) {
    result = dimensionText;
  } else {
    QeString text = toleranceText(r->dimlim(), r->dimtol(), measurement, units, minus, plus, r->dimazin(),
                                  r->dimtfac(), precision, 0.0, static_cast<char16_t>(r->dimdsep()), 0,
                                  scaledDimtxt(r), r->dimazin(), precision, r->dimpost());
    if (r->dimtolj() != 0) {
      QeString prefix;
      text = prefix.format(u"\\A%i;", static_cast<int>(r->dimtolj())) + text;
    }
    result = dimensionText.find(u"<>") >= 0 ? dimensionText : text;
    if (dimensionText.find(u"<>") >= 0) result.replace(u"<>", text.c_str());
  }
  result.replace(u"\\X", u"\\P");
  return result;
}

// A type code not listed gets the text-only recomputor, which is told the code; the returned
// pointer adopts the new object's reference.
QeDimRecomputorPtr qedimNewRecomputor(int typeCode) {
  QeDimRecomputor* made = nullptr;
  if (typeCode == 6)
    made = new QeOrdinateDimRecomputor();
  else if (typeCode == 1)
    made = new QeAlignedDimRecomputor();
  else if (typeCode == 0)
    made = new QeRotatedDimRecomputor();
  else if (typeCode == 4)
    made = new QeRadialDimRecomputor();
  else if (typeCode == 3)
    made = new QeDiametricDimRecomputor();
  else if (typeCode == 9)
    made = new QeRadialDimLargeRecomputor();
  else
    made = new QeTextOnlyDimRecomputor(typeCode);
  return QeDimRecomputorPtr(made, kQeAdoptRef);
}
