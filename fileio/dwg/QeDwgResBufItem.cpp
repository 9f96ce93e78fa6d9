#include "fileio/dwg/QeDwgResBufItem.h"

#include "database/core/QeCmColor.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeResBuf.h"

void writeResBufItem(QeDbDwgFiler* pFiler, const QeResBuf* pItem)
{
  const int code = pItem->restype();
  pFiler->wrInt16(static_cast<std::int16_t>(code));
  // Only an id item asks the filer for its database: items that hold their
  // id answer it without one, the others need it to find the object of
  // their handle (122 from the getter). A flat filer has none and raises.
  auto idOf = [&]() { return pItem->getObjectId(pFiler->database()); };
  switch (groupCodeValueType(code))
  {
  case DxfValueType::None:
    if (code == QeResBufCode::kColor)
      pItem->getColor().dwgOut(pFiler);
    return;
  case DxfValueType::Name:
  case DxfValueType::String:
  case DxfValueType::LayerName:
    pFiler->wrString(pItem->getString());
    return;
  case DxfValueType::Bool:
    pFiler->wrBool(pItem->getBool());
    return;
  case DxfValueType::Int8:
    pFiler->wrInt8(pItem->getInt8());
    return;
  case DxfValueType::Int16:
    pFiler->wrInt16(pItem->getInt16());
    return;
  case DxfValueType::Int32:
    pFiler->wrInt32(pItem->getInt32());
    return;
  case DxfValueType::Double:
  case DxfValueType::Angle:
    pFiler->wrDouble(pItem->getDouble());
    return;
  case DxfValueType::Point:
    pFiler->wrPoint3d(pItem->getPoint3d());
    return;
  case DxfValueType::BinaryChunk:
  {
    const QeBinaryData& bytes = pItem->getBinaryChunk();
    pFiler->wrInt32(static_cast<std::int32_t>(bytes.size()));
    if (!bytes.isEmpty())
      pFiler->wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return;
  }
  case DxfValueType::Handle:
  case DxfValueType::SoftPointerId:
    pFiler->wrSoftPointerId(idOf());
    return;
  case DxfValueType::ObjectId:
    pFiler->wrDbHandle(pItem->getHandle());
    return;
  case DxfValueType::HardPointerId:
    pFiler->wrHardPointerId(idOf());
    return;
  case DxfValueType::SoftOwnershipId:
    pFiler->wrSoftOwnershipId(idOf());
    return;
  case DxfValueType::HardOwnershipId:
    pFiler->wrHardOwnershipId(idOf());
    return;
  case DxfValueType::Int64:
    pFiler->wrInt64(pItem->getInt64());
    return;
  }
}
