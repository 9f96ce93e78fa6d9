/*
 * Keeps one value under a group code and links it to the next buffer of a chain. The code picks
 * the storage, and setRestype swaps the storage before a setter writes to it; getters and setters
 * test the code's value type and raise on a mismatch. Integers, reals and raw handles share the
 * eight bytes of m_mem, while text, points, colors, ids, binary data and objects have members of
 * their own. The factory functions set the code first and the value second, and assignFrom copies
 * in the same order.
 */
#include "database/core/QeResBuf.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeResBuf, QeRxObject, u"QeResBuf", []() -> QeRxObjectPtr { return QeRxObjectImpl<QeResBuf>::createObject(); })

namespace {
[[noreturn]] void invalidResBuf() { throw QeError_InvalidResBuf(); }
[[noreturn]] void invalidGroupCode() { throw QeError(eQeInvalidGroupCode); }

bool isIdCode(int code) { return code == -1 || code == -2 || code == QeResBufCode::kObjectId; }

// Codes whose storage holds nothing that a copy reads.
bool isValuelessCode(int code) {
  return code == 5000 || code == 5014 || (code >= 5016 && code <= 5019) || code == 5021;
}
}  // namespace

// Codes with a storage of their own are picked out before the value type is looked up. Types not
// listed, among them integers, reals and 64-bit references, fall to Memory.
QeResBuf::Storage QeResBuf::storageOf(int code) {
  if (code == QeResBufCode::kColor) return Storage::Color;
  if (code == QeResBufCode::kSelectionSet || code == QeResBufCode::kResBuf) return Storage::Object;
  if (isIdCode(code)) return Storage::ObjectId;
  switch (groupCodeValueType(code)) {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle:
      return Storage::String;
    case DxfValueType::Point:
      return Storage::Point;
    case DxfValueType::BinaryChunk:
      return Storage::Binary;
    default:
      return Storage::Memory;
  }
}

QeResBuf::~QeResBuf() {
  // Release the chain behind this element without recursing: each element
  // whose only holder is the walk is destroyed after its link is taken.
  QeResBufPtr cur = std::move(m_next);
  // A count of 1 means cur alone holds the element. A shared element ends the walk, since its
  // other holder still needs it and the links behind it.
  while (cur && cur->referenceCount() == 1) {
    // Taking the link first leaves the element with an empty m_next, so its own destructor has
    // nothing to walk when the release destroys it.
    QeResBufPtr next = std::move(cur->m_next);
    cur.release();
    cur = std::move(next);
  }
}

QeResBufPtr QeResBuf::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  // Chains of round-trip data make thousands at every load: no look-up of
  // the class's creation function and no checked cast per value.
  return QeRxObjectImpl<QeResBuf>::createObject();
}

QeResBufPtr QeResBuf::newWithRestype(int restype) {
  QeResBufPtr rb = createObject();
  rb->setRestype(restype);
  return rb;
}

QeResBufPtr QeResBuf::newString(int restype, const QeString& text) {
  QeResBufPtr rb = newWithRestype(restype);
  rb->setString(text);
  return rb;
}

QeResBufPtr QeResBuf::newInt8(int restype, std::int8_t value) {
  QeResBufPtr rb = newWithRestype(restype);
  rb->setInt8(value);
  return rb;
}

QeResBufPtr QeResBuf::newInt16(int restype, std::int16_t value) {
  QeResBufPtr rb = newWithRestype(restype);
  rb->setInt16(value);
  return rb;
}

QeResBufPtr QeResBuf::newInt32(int restype, std::int32_t value) {
  QeResBufPtr rb = newWithRestype(restype);
  rb->setInt32(value);
  return rb;
}

QeResBufPtr QeResBuf::newDouble(int restype, double value) {
  QeResBufPtr rb = newWithRestype(restype);
  rb->setDouble(value);
  return rb;
}

QeResBufPtr QeResBuf::newBool(int restype, bool value) {
  QeResBufPtr rb = newWithRestype(restype);
  rb->setBool(value);
  return rb;
}

QeResBufPtr QeResBuf::newWithPoint3d(int restype, const QeGePoint3d& point) {
  QeResBufPtr rb = newWithRestype(restype);
  rb->setPoint3d(point);
  return rb;
}

QeResBufPtr QeResBuf::newWithObjectId(int restype, const QeDbObjectId& id) {
  QeResBufPtr rb = newWithRestype(restype);
  rb->setObjectId(id);
  return rb;
}

// Empties the member that the current code uses, so it must run before m_restype changes;
// afterwards the old code would no longer say which member to clear.
void QeResBuf::destroyValue() {
  switch (storageOf(m_restype)) {
    case Storage::Color:
      m_color.reset();
      break;
    case Storage::Object:
      m_object.release();
      break;
    case Storage::ObjectId:
      m_id = QeDbObjectId();
      break;
    case Storage::String:
      m_string = QeString();
      break;
    case Storage::Point:
      m_point.reset();
      break;
    case Storage::Binary:
      m_binary.clear();
      break;
    case Storage::Memory:
      break;
  }
  // Cleared for every storage, so a numeric code set next reads 0.
  m_mem.raw = 0;
}

void QeResBuf::constructValue(Storage storage) {
  switch (storage) {
    case Storage::Color:
      m_color = std::make_unique<QeCmColor>();
      break;
    case Storage::Point:
      m_point = std::make_unique<QeGePoint3d>(0.0, 0.0, 0.0);
      break;
    default:
      break;
  }
}

void QeResBuf::setRestype(int code) {
  // A buffer refilled item after item mostly keeps its code.
  if (code == m_restype) return;
  const Storage oldStorage = storageOf(m_restype);
  const Storage newStorage = storageOf(code);
  // Equal storage skips the reset: going from one text code to another keeps the text, and between
  // two Memory codes the eight bytes stay as they are, without a conversion from, say, real to
  // integer.
  if (oldStorage != newStorage) {
    // Make the new empty value first so that a failure leaves the old one.
    std::unique_ptr<QeCmColor> color;
    std::unique_ptr<QeGePoint3d> point;
    if (newStorage == Storage::Color) color = std::make_unique<QeCmColor>();
    if (newStorage == Storage::Point) point = std::make_unique<QeGePoint3d>(0.0, 0.0, 0.0);
    destroyValue();
    // The old value is gone by now and these moves cannot throw. Each pointer ends up non-null
    // just when the new code needs it, which lets assignFrom dereference them without a test.
    m_color = std::move(color);
    m_point = std::move(point);
  }
  m_restype = code;
}

QeResBufPtr QeResBuf::setNext(QeResBuf* next) {
  // Replaces the link rather than splicing: the elements that followed are no longer reached from
  // here. insertChain keeps them.
  m_next = next;
  return m_next;
}

QeResBufPtr QeResBuf::last(const QeResBuf* start) {
  if (!start) throw QeError(eQeNullObjectPointer);
  const QeResBuf* cur = start;
  while (cur->m_next) cur = cur->m_next.get();
  return QeResBufPtr(const_cast<QeResBuf*>(cur));
}

QeResBufPtr QeResBuf::insertChain(QeResBuf* chain) {
  if (!chain) throw QeError(eQeNullObjectPointer);
  QeResBufPtr first(chain);
  QeResBufPtr tail = last(chain);
  // The old followers are hooked to the tail before m_next is overwritten. With this element A
  // before B and a chain X, Y, the result is A, X, Y, B.
  tail->m_next = m_next;
  m_next = first;
  return first;
}

// ---------------------------------------------------------------------------
// Getters

QeString QeResBuf::getString() const {
  switch (valueType()) {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle:
      return m_string;
    default:
      invalidResBuf();
  }
}

// Reading accepts a 16-bit code as well, where every value but 0 is true; setBool writes to
// boolean codes only.
bool QeResBuf::getBool() const {
  switch (valueType()) {
    case DxfValueType::Bool:
      return m_mem.b != 0;
    case DxfValueType::Int16:
      return m_mem.i16 != 0;
    default:
      invalidResBuf();
  }
}

std::uint8_t QeResBuf::getBoolByte() const {
  if (valueType() == DxfValueType::Bool) return m_mem.b;
  return getBool() ? 1 : 0;
}

std::int8_t QeResBuf::getInt8() const {
  switch (valueType()) {
    case DxfValueType::Int8:
    case DxfValueType::Int16:
      // Both widths sit in i16, so a 16-bit value is cut to its low byte: 300 (0x12C) gives 0x2C,
      // which is 44, and 200 gives -56.
      return static_cast<std::int8_t>(m_mem.i16 & 0xFF);
    default:
      invalidResBuf();
  }
}

std::int16_t QeResBuf::getInt16() const {
  switch (valueType()) {
    case DxfValueType::Int8:
    case DxfValueType::Int16:
      return m_mem.i16;
    default:
      invalidResBuf();
  }
}

// Narrower integers are widened with their sign from the member their setter wrote, so -5 stays
// -5. A 64-bit code raises instead of being cut.
std::int32_t QeResBuf::getInt32() const {
  switch (valueType()) {
    case DxfValueType::Int8:
    case DxfValueType::Int16:
      return m_mem.i16;
    case DxfValueType::Int32:
      return m_mem.i32;
    default:
      invalidResBuf();
  }
}

std::int64_t QeResBuf::getInt64() const {
  switch (valueType()) {
    case DxfValueType::Int8:
    case DxfValueType::Int16:
      return m_mem.i16;
    case DxfValueType::Int32:
      return m_mem.i32;
    case DxfValueType::Int64:
      return m_mem.i64;
    default:
      invalidResBuf();
  }
}

double QeResBuf::getDouble() const {
  switch (valueType()) {
    case DxfValueType::Double:
    case DxfValueType::Angle:
      return m_mem.d;
    default:
      invalidResBuf();
  }
}

// The reference points into this buffer and lasts until the buffer goes or its code moves to
// another storage. A mismatch raises eQeInvalidGroupCode here, not eQeInvalidResBuf.
const QeGePoint3d& QeResBuf::getPoint3d() const {
  if (valueType() != DxfValueType::Point || !m_point) invalidGroupCode();
  return *m_point;
}

const QeBinaryData& QeResBuf::getBinaryChunk() const {
  if (valueType() != DxfValueType::BinaryChunk) invalidGroupCode();
  return m_binary;
}

// Text codes other than Name parse their string, id codes ask the stored id, and the remaining
// reference codes take the handle from the 64 raw bits that setHandle wrote.
QeDbHandle QeResBuf::getHandle() const {
  const DxfValueType t = valueType();
  if (t == DxfValueType::String || t == DxfValueType::LayerName || t == DxfValueType::Handle)
    return QeDbHandle::fromString(m_string);
  if (isIdValueType(t)) {
    if (isIdCode(m_restype)) return m_id.handle();
    return QeDbHandle(static_cast<std::uint64_t>(m_mem.i64));
  }
  invalidResBuf();
}

// Only an id code can answer without a database. For the others the database is tested before the
// null handle, so a null database raises even when the handle is null.
QeDbObjectId QeResBuf::getObjectId(QeDbDatabase* database) const {
  if (isIdCode(m_restype)) return m_id;
  const QeDbHandle handle = getHandle();
  if (!database) throw QeError(eQeNoDatabase);
  // The null handle is the null id in any database.
  if (handle.isNull()) return QeDbObjectId();
  return database->objectIdOfHandle(handle, false);
}

const QeCmColor& QeResBuf::getColor() const {
  if (m_restype != QeResBufCode::kColor || !m_color) invalidResBuf();
  return *m_color;
}

QeResBufPtr QeResBuf::getResBuf() const {
  if (m_restype != QeResBufCode::kResBuf) invalidResBuf();
  // An empty slot returns before the cast. The cast itself is needed because setRestype keeps the
  // object when the code goes from kSelectionSet to kResBuf, both being Object storage.
  if (!m_object) return QeResBufPtr();
  QeResBufPtr chain;
  chain = m_object;  // checked cast
  return chain;
}

namespace {
// A selection set is an object of the class "QeDbSelectionSet" (a class the
// module registers by name only).
void checkSelectionSet(const QeRxObject* object) {
  // Null stands for no selection set and passes in both the getter and the setter.
  if (!object) return;
  QeRxClass* setClass = FindRxClass(u"QeDbSelectionSet");
  if (!object->supportsClass(setClass)) QeThrowNotThatKindOfClass(object->classDescriptor(), setClass);
}
}  // namespace

QeRxObjectPtr QeResBuf::getSelectionSet() const {
  if (m_restype != QeResBufCode::kSelectionSet) invalidResBuf();
  // Checked on reading too, as the object may have come in under kResBuf before the code changed.
  checkSelectionSet(m_object.get());
  return m_object;
}

// ---------------------------------------------------------------------------
// Setters

void QeResBuf::setString(const QeString& text) {
  switch (valueType()) {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle:
      m_string = text;
      return;
    default:
      invalidResBuf();
  }
}

void QeResBuf::setBool(bool value) {
  if (valueType() != DxfValueType::Bool) invalidResBuf();
  // Clears the bytes the narrow member does not cover, so that assignFrom, which copies all eight,
  // carries nothing stale.
  m_mem.raw = 0;
  m_mem.b = value ? 1 : 0;
}

void QeResBuf::setBoolByte(std::uint8_t value) {
  if (valueType() != DxfValueType::Bool) invalidResBuf();
  m_mem.raw = 0;
  m_mem.b = value;
}

void QeResBuf::setInt8(std::int8_t value) {
  if (valueType() != DxfValueType::Int8) invalidResBuf();
  m_mem.raw = 0;
  // Stored sign-extended in i16, the member that the 8-bit and 16-bit getters read.
  m_mem.i16 = value;
}

void QeResBuf::setInt16(std::int16_t value) {
  if (valueType() != DxfValueType::Int16) invalidResBuf();
  m_mem.raw = 0;
  m_mem.i16 = value;
}

void QeResBuf::setInt32(std::int32_t value) {
  if (valueType() != DxfValueType::Int32) invalidResBuf();
  m_mem.raw = 0;
  m_mem.i32 = value;
}

void QeResBuf::setInt64(std::int64_t value) {
  if (valueType() != DxfValueType::Int64) invalidResBuf();
  m_mem.i64 = value;
}

void QeResBuf::setDouble(double value) {
  const DxfValueType t = valueType();
  if (t != DxfValueType::Double && t != DxfValueType::Angle) invalidResBuf();
  m_mem.d = value;
}

void QeResBuf::setPoint3d(const QeGePoint3d& value) {
  if (valueType() != DxfValueType::Point || !m_point) invalidResBuf();
  *m_point = value;
}

void QeResBuf::setVector3d(const QeGeVector3d& value) {
  setPoint3d(QeGePoint3d(value.x, value.y, value.z));
}

void QeResBuf::setPoint2d(const QeGePoint2d& value) {
  if (valueType() != DxfValueType::Point || !m_point) invalidResBuf();
  // The z coordinate keeps its value: (1, 2, 3) given (7, 8) becomes (7, 8, 3).
  m_point->x = value.x;
  m_point->y = value.y;
}

void QeResBuf::setVector2d(const QeGeVector2d& value) { setPoint2d(QeGePoint2d(value.x, value.y)); }

void QeResBuf::setBinaryChunk(const QeBinaryData& bytes) {
  if (valueType() != DxfValueType::BinaryChunk) invalidResBuf();
  m_binary = bytes;
}

void QeResBuf::setHandle(const QeDbHandle& handle) {
  const DxfValueType t = valueType();
  if (t == DxfValueType::LayerName || t == DxfValueType::Handle) {
    m_string = handle.toString();
    return;
  }
  if (isIdValueType(t)) {
    if (isIdCode(m_restype)) invalidResBuf();  // these keep an id, not a handle
    m_mem.i64 = static_cast<std::int64_t>(handle.value());
    return;
  }
  invalidResBuf();
}

void QeResBuf::setObjectId(const QeDbObjectId& id) {
  if (isIdCode(m_restype)) {
    m_id = id;
    return;
  }
  // Just the handle survives here, so getObjectId later needs a database to turn it back into an
  // id.
  setHandle(id.handle());
}

void QeResBuf::setColor(const QeCmColor& color) {
  if (m_restype != QeResBufCode::kColor || !m_color) invalidResBuf();
  *m_color = color;
}

void QeResBuf::setResBuf(QeResBuf* chain) {
  if (m_restype != QeResBufCode::kResBuf) invalidResBuf();
  m_object = chain;
}

void QeResBuf::setSelectionSet(QeRxObject* selectionSet) {
  if (m_restype != QeResBufCode::kSelectionSet) invalidResBuf();
  checkSelectionSet(selectionSet);
  m_object = selectionSet;
}

// ---------------------------------------------------------------------------

void QeResBuf::assignFrom(const QeRxObject* otherObject) {
  if (!otherObject) return;
  QeResBufPtr other;
  other = otherObject;  // checked cast: QeError_NotThatKindOfClass
  if (other.get() == this) return;
  const int code = other->m_restype;
  const bool special = isValuelessCode(code) || isIdCode(code) || code == QeResBufCode::kSelectionSet ||
                       code == QeResBufCode::kResBuf || code == QeResBufCode::kColor;
  const DxfValueType t = groupCodeValueType(code);
  // Sets the storage up first: the color and point copies below write through pointers that
  // setRestype has created.
  setRestype(code);
  // A code without a value: this keeps the code with an empty value.
  if (!special && t == DxfValueType::None) invalidGroupCode();
  if (isValuelessCode(code)) return;
  if (isIdCode(code)) {
    m_id = other->m_id;
    return;
  }
  if (code == QeResBufCode::kSelectionSet || code == QeResBufCode::kResBuf) {
    // Shared, not cloned: both buffers then refer to one object, so a change to a nested chain
    // shows through both.
    m_object = other->m_object;
    return;
  }
  if (code == QeResBufCode::kColor) {
    *m_color = *other->m_color;
    return;
  }
  switch (t) {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle:
      m_string = other->m_string;
      break;
    case DxfValueType::Point:
      *m_point = *other->m_point;
      break;
    case DxfValueType::BinaryChunk:
      m_binary = other->m_binary;
      break;
    default:
      // Integers, reals and object references keep their eight bytes.
      m_mem.raw = other->m_mem.raw;
      break;
  }
}

bool QeResBuf::findStringItem(QeResBuf* chain, int code, const QeString& text, QeResBufPtr& item,
                              QeResBufPtr& previous) {
  // Both results are cleared before the walk, so a failed search leaves them null. The caller must
  // hold the chain by something other than these two, or the release could destroy it.
  item.release();
  previous.release();
  QeResBuf* prev = nullptr;
  for (QeResBuf* cur = chain; cur; prev = cur, cur = cur->m_next.get()) {
    // The text member has meaning under String storage only, so a code of another kind matches
    // nothing.
    if (cur->m_restype != code || storageOf(code) != Storage::String) continue;
    if (cur->m_string.compareIgnoringCase(text) == 0) {
      item = cur;
      previous = prev;
      return true;
    }
  }
  return false;
}
