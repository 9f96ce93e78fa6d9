#pragma once
// Result buffers: one value tagged with a DXF group code, linked to the next
// element of a chain. The group code alone decides how the value is stored
// and which accessors are allowed; a wrong accessor raises instead of
// converting.

#include <cstdint>
#include <memory>

#include "database/core/QeBinaryData.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeDxfGroupCodes.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector2d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeResBuf;
using QeResBufPtr = QeSmartPtr<QeResBuf>;
class QeDbDatabase;

// Value codes of result buffers that are not file group codes.
namespace QeResBufCode {
inline constexpr int kNone = 5000;
inline constexpr int kDouble = 5001;
inline constexpr int kPoint2d = 5002;
inline constexpr int kInt16 = 5003;
inline constexpr int kAngle = 5004;
inline constexpr int kString = 5005;
inline constexpr int kObjectId = 5006;
inline constexpr int kSelectionSet = 5007;
inline constexpr int kOrientation = 5008;
inline constexpr int kPoint3d = 5009;
inline constexpr int kInt32 = 5010;
inline constexpr int kColor = 5011;
inline constexpr int kResBuf = 5023;
}  // namespace QeResBufCode

// eQeInvalidResBuf: an accessor that does not match the code.
class QeError_InvalidResBuf : public QeError {
public:
  QeError_InvalidResBuf() : QeError(eQeInvalidResBuf) {}
};

class QeResBuf : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeResBuf)
public:
  ~QeResBuf() override;

  // A new result buffer through the registered class (eQeNotInitializedYet when
  // it is not registered), code 5000.
  static QeResBufPtr createObject();
  static QeResBufPtr newWithRestype(int restype);
  static QeResBufPtr newString(int restype, const QeString& text);
  // Each raises eQeInvalidResBuf when the code holds another kind of value.
  static QeResBufPtr newInt8(int restype, std::int8_t value);
  static QeResBufPtr newInt16(int restype, std::int16_t value);
  static QeResBufPtr newInt32(int restype, std::int32_t value);
  static QeResBufPtr newDouble(int restype, double value);
  static QeResBufPtr newBool(int restype, bool value);
  static QeResBufPtr newWithPoint3d(int restype, const QeGePoint3d& point);
  // The id is stored as setObjectId stores it: an id code keeps the id,
  // a handle code its handle.
  static QeResBufPtr newWithObjectId(int restype, const QeDbObjectId& id);

  int restype() const { return m_restype; }
  // Changes the code; the value is kept when both codes store it the same way.
  void setRestype(int code);

  QeResBufPtr next() const { return m_next; }
  QeResBuf* nextPtr() const { return m_next.get(); }
  QeResBufPtr setNext(QeResBuf* next);
  // The last element of the chain from here; eQeNullObjectPointer on a null element.
  static QeResBufPtr last(const QeResBuf* start);
  QeResBufPtr last() const { return last(this); }
  // Inserts a chain after this element; returns its first element.
  QeResBufPtr insertChain(QeResBuf* chain);

  QeString getString() const;
  bool getBool() const;
  // The byte a boolean item holds as stored (files may hold any byte, and
  // a check of 0 or 1 must see it); a 16-bit item gives 1 when not 0.
  std::uint8_t getBoolByte() const;
  std::int8_t getInt8() const;
  std::int16_t getInt16() const;
  std::int32_t getInt32() const;
  std::int64_t getInt64() const;
  double getDouble() const;
  const QeGePoint3d& getPoint3d() const;
  QeGePoint2d getPoint2d() const { return getPoint3d().convert2d(); }
  QeGeVector3d getVector3d() const { return getPoint3d().asVector(); }
  const QeBinaryData& getBinaryChunk() const;
  QeDbHandle getHandle() const;
  QeDbObjectId getObjectId(QeDbDatabase* database) const;
  const QeCmColor& getColor() const;
  QeResBufPtr getResBuf() const;
  QeRxObjectPtr getSelectionSet() const;

  void setString(const QeString& text);
  void setBool(bool value);
  void setBoolByte(std::uint8_t value);
  void setInt8(std::int8_t value);
  void setInt16(std::int16_t value);
  void setInt32(std::int32_t value);
  void setInt64(std::int64_t value);
  void setDouble(double value);
  void setPoint3d(const QeGePoint3d& value);
  void setVector3d(const QeGeVector3d& value);
  void setPoint2d(const QeGePoint2d& value);
  void setVector2d(const QeGeVector2d& value);
  void setBinaryChunk(const QeBinaryData& bytes);
  void setHandle(const QeDbHandle& handle);
  void setObjectId(const QeDbObjectId& id);
  void setColor(const QeCmColor& color);
  void setResBuf(QeResBuf* chain);
  void setSelectionSet(QeRxObject* selectionSet);

  // Copies code and value (never the next link).
  void assignFrom(const QeRxObject* other) override;

  // The first element of the chain whose code is `code` and whose text
  // equals `text` without regard to case; `previous` gets the element
  // before it (null when it is the first).
  static bool findStringItem(QeResBuf* chain, int code, const QeString& text, QeResBufPtr& item,
                             QeResBufPtr& previous);

  // The storage handlers of the value slot.
  enum class Storage : std::uint8_t { Color, Object, ObjectId, String, Point, Binary, Memory };
  static Storage storageOf(int code);

protected:
  QeResBuf() = default;

private:
  DxfValueType valueType() const { return groupCodeValueType(m_restype); }
  void destroyValue();
  void constructValue(Storage storage);

  int m_restype = QeResBufCode::kNone;
  union {
    std::int16_t i16;
    std::int32_t i32;
    std::int64_t i64;
    double d;
    std::uint8_t b;
    std::uint64_t raw;
  } m_mem{};
  QeDbObjectId m_id;
  QeString m_string;
  std::unique_ptr<QeGePoint3d> m_point;
  QeBinaryData m_binary;
  std::unique_ptr<QeCmColor> m_color;
  QeRxObjectPtr m_object;
  QeResBufPtr m_next;
};

// The string value of the result buffer a smart pointer holds.
inline QeString qeResBufString(const QeResBufPtr& holder) { return holder->getString(); }
