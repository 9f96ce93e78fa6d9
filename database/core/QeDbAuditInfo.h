#pragma once
// The data record behind QeAuditInfo, the audit information used with
// databases, and the texts with which audits name what they report on.

#include <atomic>
#include <cstdint>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbHandle.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

class QeDbHostAppServices;
class QeDbObject;

class QeAuditInfoImpl {
public:
  explicit QeAuditInfoImpl(QeAuditInfo* owner) : m_owner(owner) {}

  std::uint8_t m_regenRequired = 0;
  std::uint8_t m_fixing = 0;
  std::int32_t m_auditedObjects = 0;
  std::int32_t m_errorsFound = 0;
  std::int32_t m_errorsFixed = 0;
  QeAuditInfo* m_owner;
  QeAuditInfo::LastReport m_lastReport;
};

// Names reported objects by their database text: the class name and the
// handle, as in "AcDbLine(2F)".
class QeDbAuditInfo : public QeAuditInfo {
public:
  void printErrorForObject(const QeDbObject* object, const QeString& value, const QeString& validation,
                           const QeString& defaultValue) override;
};

// "(1A2F)": the handle in upper-case hexadecimal without leading zeros.
QeString auditHandleText(const QeDbHandle& handle);
// Message 484 through the host, or its own text without host.
QeString auditMarkerText(QeDbHostAppServices* host);
// Marker + "_" + the id text, as in "$Vessk_AUDIT_GENERATED_(2F)".
QeString auditGeneratedName(const QeDbObjectId& id, QeDbHostAppServices* host);
// Marker + "_" + the number.
QeString auditGeneratedNumberedName(int number, QeDbHostAppServices* host);
