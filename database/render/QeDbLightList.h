#pragma once
// The lights of a drawing by handle and name ("LIGHTLIST"), kept as read;
// nothing in the system consults it.

#include <cstdint>
#include <vector>

#include "database/core/QeDbHandle.h"
#include "database/core/QeDbObject.h"
#include "kernel/QeString.h"

struct QeDbLightListEntry {
  QeDbHandle lightHandle;
  QeString lightName;
};

class QeDbLightListImpl : public QeDbObjectImpl {
public:
  // Release 12, or releases 13 to 2004 without round-trip data, cannot hold
  // the list: it leaves its owner dictionary.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  std::vector<QeDbLightListEntry> entries;
  std::int32_t classVersion = 0;
};

class QeDbLightList : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbLightList)
public:
  static QeSmartPtr<QeDbLightList> createObject();
  QeDbLightListImpl* listImpl() const { return static_cast<QeDbLightListImpl*>(impl()); }

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  // 90 the version, 90 the count, then 5 and 1 per light; a handle or a
  // name outside the announced count, a negative count or one larger than
  // the data left gives eQeBadDxfSequence, the lights read so far kept.
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbLightList(QeDbObjectImpl* impl);
};

void qedbLightListInitClasses();
void qedbLightListUninitClasses();
