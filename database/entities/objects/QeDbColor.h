#pragma once
// Named colour ("DBCOLOR"): one full colour value, with its colour-book and
// colour names, as an object of its own, so that entities can refer to a
// book colour by id. Files of 2000 and older keep the full value in the
// object's "ACAD" extended data, behind the item "DBColXD".

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObject.h"

struct QeDbFieldStepList;

class QeDbColorImpl : public QeDbObjectImpl {
public:
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  // A sequence that is not "DBColXD", a 16-bit, a 32-bit and a text item
  // leaves the colour and the extended data as read: the audit reports it.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  void audit(QeAuditInfo* auditInfo) override;

  QeCmColor m_color{QeCm::kByLayer};
};

class QeDbColor : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbColor)
public:
  ~QeDbColor() override;
  static QeSmartPtr<QeDbColor> createObject();
  QeDbColorImpl* colorImpl() const { return static_cast<QeDbColorImpl*>(impl()); }

  const QeCmColor& cmColor() const;
  void setColor(const QeCmColor& color);
  // Method and value only.
  QeEntityColor entityColor() const;

protected:
  explicit QeDbColor(QeDbObjectImpl* impl);
};

using QeDbColorPtr = QeSmartPtr<QeDbColor>;

// The colour-application item that opens the full colour in "ACAD" data.
inline constexpr const char16_t* kQeDbColorXDataMarker = u"DBColXD";

void qedbColorInitClasses();
void qedbColorUninitClasses();
