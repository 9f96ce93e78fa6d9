/*
 * Keeps an audit's running totals and its last report in a heap record that QeAuditInfo owns, and
 * makes the texts that name what was audited. Callers feed the counters one event at a time, and
 * nothing here resets them. Both forms of printErrorForObject reduce the object to a name and pass
 * it to printError: the base uses the class name alone, the database form asks auditObjectText.
 * The generated names all start from auditMarkerText.
 */
#include "database/core/QeDbAuditInfo.h"

#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObject.h"
#include "kernel/QeRxClass.h"

// ---------------------------------------------------------------------------
// QeAuditInfo: the counters and the last report live in the data record.

QeAuditInfo::QeAuditInfo() : m_pImpl(new QeAuditInfoImpl(this)) {}

QeAuditInfo::~QeAuditInfo() { delete m_pImpl; }

bool QeAuditInfo::isFixing() const { return m_pImpl->m_fixing != 0; }
void QeAuditInfo::setFixing(bool fixing) { m_pImpl->m_fixing = fixing ? 1 : 0; }
// Found and fixed are separate sums. The block cycle audit adds to the first before it reports and
// to the second only after it has erased, so a run that is not fixing leaves errorsFixed behind.
void QeAuditInfo::addErrorsFound(int n) { m_pImpl->m_errorsFound += n; }
void QeAuditInfo::addErrorsFixed(int n) { m_pImpl->m_errorsFixed += n; }
int QeAuditInfo::errorsFound() const { return m_pImpl->m_errorsFound; }
int QeAuditInfo::errorsFixed() const { return m_pImpl->m_errorsFixed; }
void QeAuditInfo::countAuditedObject() { ++m_pImpl->m_auditedObjects; }
int QeAuditInfo::auditedObjectCount() const { return m_pImpl->m_auditedObjects; }
// One way: the flag starts at 0 and no member here clears it again.
void QeAuditInfo::setRegenRequired() { m_pImpl->m_regenRequired = 1; }
bool QeAuditInfo::regenRequired() const { return m_pImpl->m_regenRequired != 0; }

void QeAuditInfo::printErrorForObject(const QeDbObject* object, const QeString& value,
                                      const QeString& validation, const QeString& defaultValue) {
  // Stays empty for a null object or one without a class descriptor; the error is still printed.
  QeString name;
  if (object)
    if (QeRxClass* cls = object->classDescriptor()) name = cls->className();
  printError(name, value, validation, defaultValue);
}

// Hands out the record's own report, so a change through the reference alters it in place, and the
// reference ends with this object.
QeAuditInfo::LastReport& QeAuditInfo::lastInfo() { return m_pImpl->m_lastReport; }

void QeAuditInfo::setLastInfo(const LastReport& report) {
  LastReport& last = m_pImpl->m_lastReport;
  last.name = report.name;
  last.value = report.value;
  last.validation = report.validation;
  last.defaultValue = report.defaultValue;
  last.flag = report.flag;
}

// ---------------------------------------------------------------------------

void QeDbAuditInfo::printErrorForObject(const QeDbObject* object, const QeString& value,
                                        const QeString& validation, const QeString& defaultValue) {
  // Held for the call: the report may run host code that releases the object.
  QeDbObjectPtr held(const_cast<QeDbObject*>(object));
  printError(auditObjectText(held.get()), value, validation, defaultValue);
}

QeString auditHandleText(const QeDbHandle& handle) {
  QeString text(u"(");
  text += handle.toString();
  text += u")";
  return text;
}

// A host may word the message differently from the fallback, so names made with and without a host
// need not match.
QeString auditMarkerText(QeDbHostAppServices* host) {
  if (host) return host->formatMessageArgs(484);
  return QeString(u"$Vessk_AUDIT_GENERATED");
}

QeString auditGeneratedName(const QeDbObjectId& id, QeDbHostAppServices* host) {
  QeString name = auditMarkerText(host);
  name += u"_";
  name += auditIdText(id);
  return name;
}

QeString auditGeneratedNumberedName(int number, QeDbHostAppServices* host) {
  const QeString marker = auditMarkerText(host);
  QeString name;
  // Without a host, number 3 gives "$Vessk_AUDIT_GENERATED_3".
  name.format(u"%ls_%d", marker.c_str(), number);
  return name;
}
