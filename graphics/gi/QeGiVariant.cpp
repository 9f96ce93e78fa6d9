/*
 * Holds one value at a time, tagged by m_type: nothing, a boolean, an integer, a double, a colour,
 * a string or a table of named variants. Setters clear the old content and then set the tag;
 * getters check the tag through require() and throw on another type. A table holds deep copies of
 * what is put into it, so copying and comparing recurse, with a depth count checked against
 * kMaxDepth. New elements come from createObject(), which needs the class to be registered first.
 */
#include "graphics/gi/QeGiVariant.h"

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeVariant.h"

QeRxClass* QeGiVariant::desc() { return FindRxClass(u"QeGiVariant"); }

QeRxObject* QeGiVariant::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, desc(), pClass)) return answer;
  return QeRxObject::queryProtocol(pClass);
}

void QeGiVariant::assignFrom(const QeRxObject* pOther) {
  if (!pOther) throw QeError(eQeNullObjectPointer);
  const auto* other = dynamic_cast<const QeGiVariant*>(pOther);
  // The cast alone would let a derived class through; the descriptors must match as well.
  if (!other || pOther->classDescriptor() != classDescriptor()) throw QeError(eQeWrongObjectType);
  assign(*other);
}

QeGiVariantPtr QeGiVariant::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return QeRxObjectImpl<QeGiVariant>::createObject();
}

namespace {
QeRxObjectPtr makeVariant() { return QeRxObjectPtr(QeGiVariant::createObject().get()); }
}  // namespace

void qegiSetVariantCreator(bool on) {
  // Does nothing while the class is not registered, so registration has to come before this call.
  if (QeRxClass* cls = QeGiVariant::desc()) cls->setConstructorFunction(on ? &makeVariant : nullptr);
}

QeGiVariantPtr QeGiVariant::createObject(const QeGiVariant& value) {
  QeGiVariantPtr made = createObject();
  made->assign(value);
  return made;
}

// Leaves m_type and the plain members as they are; callers set the new type right after.
void QeGiVariant::clear() {
  m_table.clear();
  m_string = QeString();
}

void QeGiVariant::setBoolean(bool value) {
  clear();
  m_type = kBoolean;
  m_bool = value;
}

void QeGiVariant::setInt(std::int32_t value) {
  clear();
  m_type = kInt;
  m_int = value;
}

void QeGiVariant::setDouble(double value) {
  clear();
  m_type = kDouble;
  m_double = value;
}

void QeGiVariant::setString(const QeString& value) {
  QeString copy = value;  // the value may be this variant's own
  clear();
  m_type = kString;
  m_string = copy;
}

void QeGiVariant::setColor(const QeEntityColor& value) {
  // The value may be the colour of an element in this variant's own table, which clear() can
  // destroy.
  const QeEntityColor copy = value;
  clear();
  m_type = kColor;
  m_color = copy;
}

void QeGiVariant::require(std::int32_t type) const {
  // No conversion takes place: asDouble() on a variant holding an integer throws.
  if (m_type != type) throw QeError_InvalidVariantType();
}

bool QeGiVariant::asBoolean() const {
  require(kBoolean);
  return m_bool;
}

std::int32_t QeGiVariant::asInt() const {
  require(kInt);
  return m_int;
}

double QeGiVariant::asDouble() const {
  require(kDouble);
  return m_double;
}

const QeString& QeGiVariant::asString() const {
  require(kString);
  return m_string;
}

const QeEntityColor& QeGiVariant::asColor() const {
  require(kColor);
  return m_color;
}

std::int32_t QeGiVariant::getElemCount() const {
  require(kTable);
  return static_cast<std::int32_t>(m_table.size());
}

QeGiVariant* QeGiVariant::getElem(const QeString& name) const {
  require(kTable);
  // The pointer returned is the table's own element, so changes made through it show in the table.
  for (const Elem& e : m_table)
    if (e.name == name) return e.value.get();
  return nullptr;
}

QeGiVariant* QeGiVariant::getElemAt(std::int32_t index, QeString& name) const {
  require(kTable);
  if (index < 0) throw QeError(eQeInvalidIndex);
  // One past the end gives null with name untouched, so a caller can count up from 0 until null; a
  // negative index throws.
  if (static_cast<std::size_t>(index) >= m_table.size()) return nullptr;
  name = m_table[static_cast<std::size_t>(index)].name;
  return m_table[static_cast<std::size_t>(index)].value.get();
}

bool QeGiVariant::findElem(const QeString& name, std::int32_t& index, std::int32_t start) const {
  require(kTable);
  // An empty table answers false before start is checked; otherwise a start outside the table
  // throws, so with two elements a start of 2 is an error.
  if (m_table.empty()) return false;
  if (start < 0 || static_cast<std::size_t>(start) >= m_table.size()) throw QeError(eQeInvalidIndex);
  for (std::size_t i = static_cast<std::size_t>(start); i < m_table.size(); ++i) {
    if (m_table[i].name == name) {
      index = static_cast<std::int32_t>(i);
      return true;
    }
  }
  return false;
}

void QeGiVariant::setElem(const QeString& name, const QeGiVariant& value) { setElemAt(name, value, 0); }

void QeGiVariant::setElemAt(const QeString& name, const QeGiVariant& value, int depth) {
  if (depth > kMaxDepth) throw QeError(eQeInvalidInput);
  // The value may live inside this table: copy it out before the table changes.
  QeStaticRxObject<QeGiVariant> copy;
  // Done before anything changes, so a failed copy leaves this variant as it was. It also lets a
  // variant be put into itself: an integer 5 set as its own element "a" becomes a table with "a"
  // holding 5.
  copy.copyFrom(value, depth + 1);
  if (m_type != kTable) {
    clear();
    m_type = kTable;
  }
  for (Elem& e : m_table) {
    if (e.name == name) {
      // An existing name keeps its place and its object, so pointers from getElem() stay good and
      // see the new value. This also keeps names unique in the table.
      e.value->copyFrom(copy, depth + 1);
      return;
    }
  }
  QeGiVariantPtr made = createObject();
  // Filled before it is appended, so a copy that throws adds no half-made element.
  made->copyFrom(copy, depth + 1);
  m_table.push_back({name, made});
}

QeGiVariant& QeGiVariant::assign(const QeGiVariant& other) {
  if (&other != this) copyFrom(other, 0);
  return *this;
}

void QeGiVariant::copyFrom(const QeGiVariant& other, int depth) {
  if (&other == this) return;
  if (depth > kMaxDepth) throw QeError(eQeInvalidInput);
  switch (other.m_type) {
    case kUndefined:
      clear();
      m_type = kUndefined;
      m_bool = false;
      break;
    case kBoolean: setBoolean(other.m_bool); break;
    case kInt: setInt(other.m_int); break;
    case kDouble: setDouble(other.m_double); break;
    case kColor: setColor(other.m_color); break;
    case kString: setString(other.m_string); break;
    case kTable: {
      // Built aside so that a failure deep down leaves the target whole.
      std::vector<Elem> table;
      table.reserve(other.m_table.size());
      for (const Elem& e : other.m_table) {
        QeGiVariantPtr made = createObject();
        // Each element gets a new object; the two tables share none, and later changes to one do
        // not reach the other.
        made->copyFrom(*e.value, depth + 1);
        table.push_back({e.name, made});
      }
      // The source may sit inside this table and go away here, so it is not read after this point.
      clear();
      m_type = kTable;
      m_table = std::move(table);
      break;
    }
    default: break;
  }
}

bool QeGiVariant::isEqual(const QeGiVariant& other) const { return equalTo(other, 0); }

bool QeGiVariant::equalTo(const QeGiVariant& other, int depth) const {
  // Types must match exactly: integer 1 and double 1.0 are not equal.
  if (m_type != other.m_type) return false;
  switch (m_type) {
    case kUndefined: return true;
    case kBoolean: return m_bool == other.m_bool;
    case kInt: return m_int == other.m_int;
    // Exact comparison without tolerance; a NaN makes a variant unequal even to itself.
    case kDouble: return m_double == other.m_double;
    case kColor: return m_color == other.m_color;
    case kString: return m_string == other.m_string;
    case kTable: {
      if (depth > kMaxDepth) throw QeError(eQeInvalidInput);
      // With equal sizes and unique names, looking up one side's names in the other is enough.
      // Order does not count: a=1, b=2 equals b=2, a=1.
      if (m_table.size() != other.m_table.size()) return false;
      for (const Elem& e : m_table) {
        const QeGiVariant* match = nullptr;
        for (const Elem& o : other.m_table)
          if (o.name == e.name) {
            match = o.value.get();
            break;
          }
        if (!match || !e.value->equalTo(*match, depth + 1)) return false;
      }
      return true;
    }
    default: return false;
  }
}
