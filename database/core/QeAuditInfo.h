#pragma once
// What the core's audits report through. The audit driver of the database
// operations derives the real reporter; this base counts and drops reports.

#include "kernel/QeString.h"

#include <cstdint>

class QeDbObject;
class QeAuditInfoImpl;

class QeAuditInfo {
public:
  // The last report a host chose to keep.
  struct LastReport {
    QeString name;
    QeString value;
    QeString validation;
    QeString defaultValue;
    std::uint8_t flag = 0;
  };

  // The data record (database/core/QeDbAuditInfo.h) is owned.
  QeAuditInfo();
  virtual ~QeAuditInfo();
  QeAuditInfo(const QeAuditInfo&) = delete;
  QeAuditInfo& operator=(const QeAuditInfo&) = delete;

  // Whether errors found are also repaired.
  virtual bool isFixing() const;
  void setFixing(bool fixing);

  // One report: what was checked, its value, the rule it broke and what it
  // was set to. The base shows nothing; its object form names the object
  // by its class name and passes on to printError.
  virtual void printErrorForObject(const QeDbObject* object, const QeString& value,
                                   const QeString& validation, const QeString& defaultValue);
  virtual void printError(const QeString& name, const QeString& value, const QeString& validation,
                          const QeString& defaultValue) {}
  virtual void printInfo(const QeString& text) {}
  virtual LastReport& lastInfo();
  virtual void setLastInfo(const LastReport& report);

  void addErrorsFound(int n);
  void addErrorsFixed(int n);
  int errorsFound() const;
  int errorsFixed() const;
  int numErrors() const { return errorsFound(); }
  int numFixes() const { return errorsFixed(); }
  // The database header counts as one audited object.
  void countAuditedObject();
  int auditedObjectCount() const;
  // Set by audits that change view geometry; nothing reads it back.
  void setRegenRequired();
  bool regenRequired() const;

  QeAuditInfoImpl* impl() const { return m_pImpl; }

private:
  QeAuditInfoImpl* m_pImpl;
};

// Text naming an object in audit reports: "Null" for none, else the class
// name followed by the id text.
QeString auditObjectText(const QeDbObject* object);
