#pragma once
// The data of a typed value, shared by its filing and its formatting.

#include <cstdint>
#include <vector>

#include "database/text/fields/QeFieldValue.h"

class QeValueImpl {
public:
  std::int32_t dataType = QeValue::kUnknown;
  std::int32_t unitType = 0;
  QeString format;
  QeString formattedText;
  std::int32_t flags = 3;

  // The content; only the member of the data type means anything.
  std::int32_t longValue = 0;
  double doubleValue = 0.0;
  QeString stringValue;
  std::int64_t dateValue = 0;
  double point[3] = {0.0, 0.0, 0.0};
  QeDbObjectId idValue;
  std::vector<std::uint8_t> buffer;

  // The text of the content for a format text and flag word; false for a
  // type without a rule (out is left alone).
  bool formatValue(const QeString& formatText, QeString& out, std::int32_t flagWord) const;
};

// Calendar breakdown of seconds since 1970 without any time zone, and back.
struct QeFieldCivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
  int dayOfWeek = 4;  // 0 Sunday
};
QeFieldCivilTime qeFieldCivilFromSeconds(std::int64_t seconds);
std::int64_t qeFieldSecondsFromCivil(const QeFieldCivilTime& t);
