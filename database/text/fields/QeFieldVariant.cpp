// Field and table variants: the handlers of their own kinds and the type
// change that destroys and constructs values in place.

#include "database/text/fields/QeFieldVariant.h"

#include <cstring>
#include <new>

namespace {

// Views the raw storage as a T. Nothing checks the type, so a T must already live there, or, for
// the colour pointer, be written at once.
template <class T>
struct Stored {
  static T& at(void* data) { return *static_cast<T*>(data); }
  static const T& at(const void* data) { return *static_cast<const T*>(data); }
};

// Plain values: zero-filled storage, nothing to destroy.
template <std::size_t Bytes>
class ZeroFactory : public QeVariant::TypeFactory {
public:
  // Works only for types whose all-zero bytes are a valid value: a new point starts with every
  // coordinate at 0.0 and no constructor runs.
  void construct(void* data) const override { std::memset(data, 0, Bytes); }
  void destroy(void*) const override {}
};

// For kinds that need their destructor run. Without the explicit call a shared buffer would keep
// its reference after the variant has changed kind.
template <class T>
class ObjectFactory : public QeVariant::TypeFactory {
public:
  void construct(void* data) const override { ::new (data) T(); }
  void destroy(void* data) const override { static_cast<T*>(data)->~T(); }
};

class IdFactory : public QeVariant::TypeFactory {
public:
  void construct(void* data) const override { ::new (data) QeDbObjectId(); }
  void destroy(void*) const override {}
};

// A colour is larger than the variant's storage: the storage keeps a
// pointer to it.
class ColorFactory : public QeVariant::TypeFactory {
public:
  // Each construct allocates, so each variant owns its colour alone, and each construct must be
  // matched by one destroy.
  void construct(void* data) const override { Stored<QeCmColor*>::at(data) = new QeCmColor(); }
  void destroy(void* data) const override { delete Stored<QeCmColor*>::at(data); }
};

// The handlers hold no state and are compared by address in changeType, so a kind has to return
// the same object on each lookup.
const IdFactory kObjectIdFactory;
const ZeroFactory<sizeof(QeGePoint2d)> kPointFactory;
const ZeroFactory<sizeof(QeGePoint3d)> kPoint3dFactory;
const ObjectFactory<QeFieldBuffer> kBufferFactory;
const ColorFactory kColorFactory;
const ObjectFactory<QeTableFormatData> kFormatDataFactory;

// These kinds are built directly in the storage, and a larger type would write past its end. The
// colour needs no check because only a pointer is stored.
static_assert(sizeof(QeGePoint3d) <= 32 && sizeof(QeFieldBuffer) <= 32 && sizeof(QeTableFormatData) <= 32,
              "the variant's storage holds every derived kind");

// The shared type change: handlers looked up by `ops`; one handler for both
// kinds leaves the value as it is.
void changeType(const QeVariant::TypeFactory* (*ops)(int), int newType, int& type, void* data) {
  // Both lookups come before any change of the storage, so an unknown kind raises while the old
  // value and type are intact. Going from a buffer (13) to a 3D point (12), the shared pointer is
  // destroyed, the same bytes are zero-filled, and the type becomes 12 last.
  const QeVariant::TypeFactory* next = ops(newType);
  if (!next) throw QeError_InvalidVariantType();
  const QeVariant::TypeFactory* old = ops(type);
  if (old != next) {
    if (old) old->destroy(data);
    next->construct(data);
  }
  type = newType;
}

}  // namespace

// ---------------------------------------------------------------------------
// Field variant

const QeVariant::TypeFactory* QeFieldVariant::fieldTypeOps(int type) {
  // Kinds 10 to 13 are answered here and all others by the base table. A null from there makes
  // changeType raise.
  switch (type) {
    case kObjectId: return &kObjectIdFactory;
    case kPoint2d: return &kPointFactory;
    case kPoint3d: return &kPoint3dFactory;
    case kBuffer: return &kBufferFactory;
    default: return typeOps(type);
  }
}

// Has to happen in this destructor: once the base destructor runs, virtual calls no longer reach
// this class and its handlers for the derived kinds.
QeFieldVariant::~QeFieldVariant() { QeFieldVariant::setVarType(kVoid); }

void QeFieldVariant::setVarType(int newType, int& type, void* pData) {
  changeType(&QeFieldVariant::fieldTypeOps, newType, type, pData);
}

QeFieldVariant& QeFieldVariant::setObjectId(const QeDbObjectId& id) {
  // The kind is changed first because the assignment below needs a constructed id in the storage.
  // The other setters keep the same order.
  setVarType(kObjectId);
  storage<QeDbObjectId>() = id;
  return *this;
}

QeFieldVariant& QeFieldVariant::setPoint2d(const QeGePoint2d& point) {
  setVarType(kPoint2d);
  storage<QeGePoint2d>() = point;
  return *this;
}

QeFieldVariant& QeFieldVariant::setPoint3d(const QeGePoint3d& point) {
  setVarType(kPoint3d);
  storage<QeGePoint3d>() = point;
  return *this;
}

QeFieldVariant& QeFieldVariant::setBuffer(const QeFieldBuffer& bytes) {
  const QeFieldBuffer keep(bytes);  // the argument may be this variant's own
  setVarType(kBuffer);
  storage<QeFieldBuffer>() = keep;
  return *this;
}

namespace {
// Checks the kind before handing out the reference. The caller binds storage to a T beforehand,
// but nothing is read through it when the kind differs.
template <class T>
const T& typed(const QeVariant& v, int type, const T& stored) {
  if (v.varType() != type) throw QeError_InvalidVariantType();
  return stored;
}
}  // namespace

const QeDbObjectId& QeFieldVariant::getObjectId() const { return typed(*this, kObjectId, storage<QeDbObjectId>()); }
const QeGePoint2d& QeFieldVariant::getPoint2d() const { return typed(*this, kPoint2d, storage<QeGePoint2d>()); }
const QeGePoint3d& QeFieldVariant::getPoint3d() const { return typed(*this, kPoint3d, storage<QeGePoint3d>()); }
const QeFieldBuffer& QeFieldVariant::getBuffer() const { return typed(*this, kBuffer, storage<QeFieldBuffer>()); }

QeFieldVariant& QeFieldVariant::assign(const QeFieldVariant& other) {
  if (this == &other) return *this;
  // The case fixes the source's kind, so the getter called in it cannot raise.
  switch (other.varType()) {
    case kObjectId: return setObjectId(other.getObjectId());
    case kPoint2d: return setPoint2d(other.getPoint2d());
    case kPoint3d: return setPoint3d(other.getPoint3d());
    case kBuffer: return setBuffer(other.getBuffer());
    default:
      // The base setters change the kind through this class: a derived
      // value held here is destroyed first.
      copy(other);
      return *this;
  }
}

// ---------------------------------------------------------------------------
// Table variant

const QeVariant::TypeFactory* QeTableVariant::tableTypeOps(int type) {
  // The numbers mean other kinds than in the field variant: 10 is a colour here and an object id
  // there, 11 an object id here and a 2D point there. A type number must not be carried from one
  // class to the other.
  switch (type) {
    case kColor: return &kColorFactory;
    case kObjectId: return &kObjectIdFactory;
    case kFormatData: return &kFormatDataFactory;
    default: return typeOps(type);
  }
}

QeTableVariant::~QeTableVariant() { QeTableVariant::setVarType(kVoid); }

void QeTableVariant::setVarType(int newType, int& type, void* pData) {
  changeType(&QeTableVariant::tableTypeOps, newType, type, pData);
}

// The change of kind allocates a colour unless one is held already. The assignment then overwrites
// the colour and not the pointer, so destroy deletes exactly what construct allocated.
QeTableVariant& QeTableVariant::setColor(const QeCmColor& color) {
  const QeCmColor keep(color);
  setVarType(kColor);
  *storage<QeCmColor*>() = keep;
  return *this;
}

QeTableVariant& QeTableVariant::setObjectId(const QeDbObjectId& id) {
  setVarType(kObjectId);
  storage<QeDbObjectId>() = id;
  return *this;
}

QeTableVariant& QeTableVariant::setFormatData(const QeTableFormatData& value) {
  const QeTableFormatData keep(value);
  setVarType(kFormatData);
  storage<QeTableFormatData>() = keep;
  return *this;
}

// The dereference comes after the kind check, so bytes of another kind are never followed as a
// pointer.
const QeCmColor& QeTableVariant::getColor() const { return *typed(*this, kColor, storage<QeCmColor*>()); }
const QeDbObjectId& QeTableVariant::getObjectId() const { return typed(*this, kObjectId, storage<QeDbObjectId>()); }
const QeTableFormatData& QeTableVariant::getFormatData() const {
  return typed(*this, kFormatData, storage<QeTableFormatData>());
}

// Copies through the setters and not byte by byte: a copied colour pointer would have two owners
// and be deleted twice.
QeTableVariant& QeTableVariant::assign(const QeTableVariant& other) {
  if (this == &other) return *this;
  switch (other.varType()) {
    case kColor: return setColor(other.getColor());
    case kObjectId: return setObjectId(other.getObjectId());
    case kFormatData: return setFormatData(other.getFormatData());
    default:
      copy(other);
      return *this;
  }
}
