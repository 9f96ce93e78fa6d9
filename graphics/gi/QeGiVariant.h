#pragma once
// The typed value of the graphics interface: a boolean, 32-bit integer,
// double, colour, string, or a table of named values that are variants
// again. Visual-style properties and texture parameters travel in it.

#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/QeEntityColor.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeGiVariant;
using QeGiVariantPtr = QeSmartPtr<QeGiVariant>;

class QeGiVariant : public QeRxObject {
public:
  enum VariantType : std::int32_t {
    kUndefined = 0,
    kBoolean = 1,
    kInt = 2,
    kDouble = 3,
    kColor = 4,
    kString = 5,
    kTable = 6,
  };
  // Tables deeper than this are refused when read, copied or compared: a
  // value built from a file must not exhaust the stack.
  static constexpr int kMaxDepth = 64;

  QeGiVariant() = default;
  QeGiVariant(const QeGiVariant& other) : QeRxObject() { assign(other); }
  QeGiVariant& operator=(const QeGiVariant& other) { return assign(other); }
  ~QeGiVariant() override = default;

  // The class registered under "QeGiVariant" (null before the run-time starts).
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override { return desc(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  // eQeNullObjectPointer for null, eQeWrongObjectType for an object that is not a variant.
  void assignFrom(const QeRxObject* pOther) override;

  // A new reference-counted variant, undefined or a copy.
  static QeGiVariantPtr createObject();
  static QeGiVariantPtr createObject(const QeGiVariant& value);

  std::int32_t type() const { return m_type; }
  void setBoolean(bool value);
  void setInt(std::int32_t value);
  void setDouble(double value);
  void setString(const QeString& value);
  void setColor(const QeEntityColor& value);

  // Each raises eQeInvalidResBuf when the variant holds another kind.
  bool asBoolean() const;
  std::int32_t asInt() const;
  double asDouble() const;
  const QeString& asString() const;
  const QeEntityColor& asColor() const;

  // Tables: eQeInvalidResBuf when the variant is not one. The values returned
  // belong to the table (no reference added).
  std::int32_t getElemCount() const;
  QeGiVariant* getElem(const QeString& name) const;
  // Null past the end (name untouched); eQeInvalidIndex for a negative index.
  QeGiVariant* getElemAt(std::int32_t index, QeString& name) const;
  // An existing entry takes the value in place; a new one is appended.
  void setElem(const QeString& name, const QeGiVariant& value);
  // Entries from `start` on, names compared exactly; eQeInvalidIndex for a
  // start past the end of a non-empty table.
  bool findElem(const QeString& name, std::int32_t& index, std::int32_t start = 0) const;

  // A deep copy; a variant assigned to itself stays as it is.
  QeGiVariant& assign(const QeGiVariant& other);
  // Same kind and value; tables by name, in any order; doubles exactly.
  bool isEqual(const QeGiVariant& other) const;
  bool operator==(const QeGiVariant& other) const { return isEqual(other); }

private:
  struct Elem {
    QeString name;
    QeGiVariantPtr value;
  };
  void clear();
  void copyFrom(const QeGiVariant& other, int depth);
  bool equalTo(const QeGiVariant& other, int depth) const;
  void setElemAt(const QeString& name, const QeGiVariant& value, int depth);
  void require(std::int32_t type) const;

  std::int32_t m_type = kUndefined;
  bool m_bool = false;
  std::int32_t m_int = 0;
  double m_double = 0.0;
  QeEntityColor m_color{0xC2000000u};
  QeString m_string;
  std::vector<Elem> m_table;
};

// The variant form that lives on the stack: not counted.
using QeGiStaticVariant = QeStaticRxObject<QeGiVariant>;

// The registered class's creation function (an undefined variant), given
// while the graphics module runs.
void qegiSetVariantCreator(bool on);
