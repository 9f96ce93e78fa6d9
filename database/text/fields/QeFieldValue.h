#pragma once
// The typed value a field caches (and a table cell carries): a number, a
// text, a date, a point or an object reference, with its unit type, format
// text and last formatted text. Filed in DWG and DXF in two layouts: up to
// file version 25, and from 26 on with flags, unit type and format.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDwgFiler;
class QeDbDxfFiler;
class QeDbDatabase;
class QeResBuf;
using QeResBufPtr = QeSmartPtr<QeResBuf>;

class QeValueImpl;

class QeValue : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeValue)
public:
  enum DataType : std::int32_t {
    kUnknown = 0,
    kLong = 1,
    kDouble = 2,
    kString = 4,
    kDate = 8,
    kPoint = 16,
    kPoint3d = 32,
    kObjectId = 64,
    kBuffer = 128,
    kResbuf = 256,
    kGeneral = 512,
  };
  enum UnitType : std::int32_t { kUnitless = 0, kDistance = 1, kAngle = 2, kArea = 4, kVolume = 8 };
  // Flag words of formatting: the expression form, and full precision.
  enum FormatFlags : std::int32_t { kForEditing = 1, kForExpression = 2, kUseMaximumPrecision = 4 };
  // Bit 0 of the flags: no value is stored.
  static constexpr std::int32_t kNoValueFlag = 1;

  QeValue();
  QeValue(const QeValue& other);
  explicit QeValue(const QeString& text);
  explicit QeValue(const char16_t* text) : QeValue(QeString(text)) {}
  explicit QeValue(double value);
  explicit QeValue(const QeDbObjectId& id);
  ~QeValue() override;
  QeValue& operator=(const QeValue& other);

  // A plain value lives by value; the class factory's form counts.
  void addRef() override {}
  void release() override {}

  bool reset();
  std::int32_t dataType() const;
  std::int32_t unitType() const;
  void setUnitType(std::int32_t unitType);
  std::int32_t flags() const;
  bool isValid() const { return dataType() != kUnknown; }
  QeString format() const;
  void setFormat(const QeString& format);

  bool setString(const QeString& text);
  bool setLong(std::int32_t value);
  bool setDouble(double value);
  // Seconds since 1 January 1970, universal time.
  bool setDate(std::int64_t seconds);
  bool setPoint2d(double x, double y);
  bool setPoint3d(const QeGePoint3d& point);
  bool setObjectId(const QeDbObjectId& id);
  bool setBuffer(const std::vector<std::uint8_t>& bytes);

  bool getString(QeString& out) const;
  bool getLong(std::int32_t& out) const;
  bool getDouble(double& out) const;
  bool getDate(std::int64_t& out) const;
  bool getPoint3d(QeGePoint3d& out) const;
  bool getObjectId(QeDbObjectId& out) const;
  QeString toString() const;
  double toDouble() const;
  QeDbObjectId objectId() const;

  void assign(const QeValue& other);

  // Formatting (the option language of the format text); false, or an
  // empty text, when the type has no rule.
  bool formatWith(const QeString& format, QeString& out, std::int32_t flags = 0) const;
  QeString formatTo(const QeString& format, std::int32_t flags = 0) const;
  QeString formattedText();
  QeString formattedTextFor(std::int32_t flags);
  QeString lastFormattedText() const;

  // Filing. DXF reading stops at the end of the value (group 304 from
  // version 26 on, the first value group before).
  virtual void readDwg(QeDbDwgFiler* filer);
  virtual void writeDwg(QeDbDwgFiler* filer) const;
  virtual void readDxf(QeDbDxfFiler* filer);
  virtual void writeDxf(QeDbDxfFiler* filer) const;

  QeResBufPtr toResBuf() const;
  bool fromResBuf(const QeResBuf* chain, QeDbDatabase* db = nullptr);

  bool operator==(const QeValue& other) const;

  QeValueImpl* valueImpl() const { return m_pImpl; }

private:
  QeValueImpl* m_pImpl;
};

// The same value under the name fields use.
class QeFieldValue : public QeValue {
  QE_RX_DECLARE_MEMBERS(QeFieldValue)
public:
  QeFieldValue() = default;
  QeFieldValue(const QeValue& other) : QeValue(other) {}
  QeFieldValue(const QeFieldValue& other) = default;
  explicit QeFieldValue(const QeString& text) : QeValue(text) {}
  explicit QeFieldValue(const char16_t* text) : QeValue(text) {}
  explicit QeFieldValue(double value) : QeValue(value) {}
  QeFieldValue& operator=(const QeFieldValue& other) = default;
};

// Splits a text into DXF pieces of at least 250 UTF-16 units each, never
// inside an escape or a surrogate pair.
std::vector<QeString> qeFieldTextPieces(const QeString& text);

void qeFieldValueInitClasses();
void qeFieldValueUninitClasses();
