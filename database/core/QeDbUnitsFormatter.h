#pragma once
// Values of a database as the text a user sees, and back, using the
// database's own unit settings; points between the current UCS and world
// coordinates. The number texts themselves are the kernel formatter's.

#include "database/core/QeCmColor.h"
#include "database/core/QeResBuf.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeString.h"
#include "kernel/QeUnitsFormatter.h"

#include <memory>

class QeDbDatabase;

class QeDbUnitsFormatter : public QeUnitsFormatter {
  QE_RX_DECLARE_MEMBERS(QeDbUnitsFormatter)
public:
  virtual QeString formatColor(const QeCmColorBase& color) const = 0;
  virtual std::shared_ptr<QeCmColor> unformatColor(const QeString& text) const = 0;
  virtual QeString formatLinear(double value) const = 0;
  virtual double unformatLinear(const QeString& text) const = 0;
  virtual QeString formatAngle(double value) const = 0;
  virtual double unformatAngle(const QeString& text) const = 0;
  virtual double toUserAngle(double angle) const = 0;
  virtual double fromUserAngle(double angle) const = 0;
  virtual QeString formatPoint(const QeGePoint3d& point) const = 0;
  virtual QeGePoint3d unformatPoint(const QeString& text) const = 0;
  virtual QeGePoint3d wcsToUcs(const QeGePoint3d& point) const = 0;
  virtual QeGePoint3d ucsToWcs(const QeGePoint3d& point) const = 0;
};

class QeDbUnitsFormatterImpl : public QeDbUnitsFormatter {
public:
  QeDbUnitsFormatterImpl() = default;
  void setDatabase(QeDbDatabase* db) { m_db = db; }
  QeDbDatabase* database() const { return m_db; }

  QeString formatColor(const QeCmColorBase& color) const override;
  std::shared_ptr<QeCmColor> unformatColor(const QeString& text) const override;
  QeString formatLinear(double value) const override;
  double unformatLinear(const QeString& text) const override;
  QeString formatAngle(double value) const override;
  double unformatAngle(const QeString& text) const override;
  double toUserAngle(double angle) const override;
  double fromUserAngle(double angle) const override;
  QeString formatPoint(const QeGePoint3d& point) const override;
  QeGePoint3d unformatPoint(const QeString& text) const override;
  QeGePoint3d wcsToUcs(const QeGePoint3d& point) const override;
  QeGePoint3d ucsToWcs(const QeGePoint3d& point) const override;

  // Colour text: "BYLAYER", "BYBLOCK", "RGB:r,g,b" or the index.
  static QeString colorText(const QeCmColorBase& color);
  // Colour parsing; three RGB parts with other than two separators raise eQeInvalidInput.
  static QeCmColor parseColor(const QeString& text);
  // Text of a result buffer's value by its code (empty for other codes).
  static QeString formatResBuf(const QeDbDatabase* db, const QeResBuf* rb);

  // Cuts the text at the first separator: the part before it is answered,
  // the rest becomes the new text (empty when there is no separator).
  static QeString nextPart(QeString& text, char16_t separator);
  // Separators of a colour triple counted by the grammar of signed digit groups.
  static int countSeparators(const QeString& text, char16_t separator);

private:
  QeGeMatrix3d ucsMatrix() const;
  QeDbDatabase* m_db = nullptr;
};

// Class registration of "QeDbUnitsFormatter" (child of "QeUnitsFormatter").
void qedbUnitsFormatterInitClasses();
void qedbUnitsFormatterUninitClasses();

// ---------------------------------------------------------------------------
// Numbers of dimension texts: one value in a linear unit format with its
// rounding, zero suppression and fraction stacking, written with the text
// codes of multiline text.

struct QeDimNumberStyle {
  // 1 scientific, 2 decimal, 3 engineering, 4 architectural, 5 fractional,
  // 6 decimal in the user's numeric locale, 7 fractional never stacked.
  int units = 2;
  // Digits after the point; for fractions the power of two of the finest one.
  int decimals = 4;
  double rounding = 0.0;
  // Bit 4 leading zeros, bit 8 trailing zeros, bits 1-2 feet and inches.
  int zeroSuppression = 0;
  // 0 keeps ".".
  char16_t separator = 0;
  // 0 horizontal stack, 1 diagonal stack, 2 not stacked.
  int fractionFormat = 0;
  // One half of a tolerance or limits stack: fractions are written inline.
  bool inStack = false;
  // After a plus-minus sign: fractions are written inline.
  bool flat = false;
  // The height factor written into stacked fractions.
  double fractionHeight = 1.0;
};

// Biased half-up rounding: to a multiple of `rounding`, then to `decimals`.
double qedbDimRoundValue(double value, double rounding, int decimals);
QeString qedbDimFormatDecimal(double value, int decimals, double rounding, bool suppressLeading, bool suppressTrailing,
                              char16_t separator);
QeString qedbDimFormatScientific(double value, int decimals, double rounding);
// |value| to the nearest 1/2^precision: whole part and a reduced fraction.
// The whole part carries the sign.
void qedbDimSplitFraction(double value, int precision, int& whole, int& numerator, int& denominator);
// Any unit format outside 1-7 gives an empty text.
QeString qedbDimFormatValue(double value, const QeDimNumberStyle& style);
// The decimal and grouping separators of the user's numeric locale (from
// LC_ALL, LC_NUMERIC or LANG); a C or POSIX locale groups with nothing.
void qedbUserNumericSeparators(char16_t& decimalPoint, char16_t& grouping);
// Metres per drawing unit of an INSUNITS code: 1.0 outside 1 to 20.
double qedbMetresPerUnit(int units);
