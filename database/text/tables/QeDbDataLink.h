#pragma once
// A link from table cells to an outside data source ("DATALINK"). Nothing
// here evaluates the link: its fields are kept and filed as read.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/text/tables/QeDbTableContent.h"
#include "kernel/QeTimeStamp.h"

struct QeDbFieldStepList;

namespace QeDataLinkOption {
// Set exactly when the link carries custom data items.
inline constexpr std::int32_t kHasCustomData = 0x8;
}  // namespace QeDataLinkOption

class QeDbDataLinkImpl : public QeDbObjectImpl {
public:
  QeDbDataLinkImpl();

  QeString adapterId;
  QeString description;
  QeString toolTip;
  QeString connectionString;
  std::int32_t options = 0;
  std::int32_t storedValue1 = 0;
  std::int32_t storedValue2 = 0;
  std::int32_t storedValue3 = 0;
  QeString storedText;
  QeTimeStamp timeStamp;
  std::vector<QeCustomDataItem> customDataItems;
  std::vector<QeDbObjectId> referencedIds;
  QeDbObjectId ownedId;

  // Year, month, day, hour, minute, second, millisecond and a spare 0.
  void timeParts(std::int16_t parts[8]) const;
  // eQeOutOfRange for a part out of its range (the stamp is left as it was).
  void setTimeParts(const std::int16_t parts[8]);

  // Files before R2000 lose links; R13 and R14 keep them only in a DWG
  // save that keeps round-trip data.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
};

class QeDbDataLink : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbDataLink)
public:
  ~QeDbDataLink() override;
  static QeSmartPtr<QeDbDataLink> createObject();

  QeDbDataLinkImpl* linkImpl() const { return static_cast<QeDbDataLinkImpl*>(impl()); }

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbDataLink(QeDbObjectImpl* impl);
};

using QeDbDataLinkPtr = QeSmartPtr<QeDbDataLink>;
