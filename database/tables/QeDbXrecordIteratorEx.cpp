/*
 * The value type of the item's group code picks the getter, so an item without an integer value
 * throws instead of being misread.
 */
#include "database/tables/QeDbXrecordIteratorEx.h"

std::int32_t QeDbXrecordIteratorEx::getInt32() const {
  if (!m_current) throw QeError_InvalidResBuf();
  switch (groupCodeValueType(m_current->restype())) {
    case DxfValueType::Int32:
      return m_current->getInt32();
    case DxfValueType::Int16:
      return m_current->getInt16();
    case DxfValueType::Int8:
      return m_current->getInt8();
    default:
      throw QeError_InvalidResBuf();
  }
}
