#pragma once
// Dictionaries (named object containers) as the database core sees them.
// The dictionaries area derives the concrete classes and fills in the rest.

#include "database/core/QeDbObject.h"
#include "kernel/QeString.h"

class QeDbDictionary : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbDictionary)
public:
  static QeSmartPtr<QeDbDictionary> createObject() { return qedbCreateObject<QeDbDictionary>(); }
  // The id of the entry, null when absent.
  virtual QeDbObjectId getIdAt(const QeString& name) const = 0;
  virtual bool has(const QeString& name) const { return !getIdAt(name).isNull(); }
  virtual bool has(const QeDbObjectId& id) const = 0;
  // The entry's name, empty when absent.
  virtual QeString nameAt(const QeDbObjectId& id) const = 0;
  // Adds or replaces an entry (an object without id is added to the
  // database first); write-checked; the entry's id.
  virtual QeDbObjectId putByName(const QeString& name, QeDbObject* object) = 0;
  virtual int entryCount() const = 0;
  // Removes an entry (write-checked); the removed id, null when absent.
  // The base has no storage: eQeNotImplementedYet.
  virtual QeDbObjectId remove(const QeString& name) { throw QeError(eQeNotImplementedYet); }
  virtual bool remove(const QeDbObjectId& id) { throw QeError(eQeNotImplementedYet); }
  // Hard ownership of the entries ("treat as hard").
  virtual void setTreatElementsAsHard(bool hard) {}

protected:
  explicit QeDbDictionary(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};

class QeDbDictionaryWithDefault : public QeDbDictionary {
  QE_RX_DECLARE_MEMBERS(QeDbDictionaryWithDefault)
public:
  static QeSmartPtr<QeDbDictionaryWithDefault> createObject() { return qedbCreateObject<QeDbDictionaryWithDefault>(); }
  virtual void setDefaultId(const QeDbObjectId& id) = 0;
  virtual QeDbObjectId defaultId() const = 0;

protected:
  explicit QeDbDictionaryWithDefault(QeDbObjectImpl* impl) : QeDbDictionary(impl) {}
};

// The placeholder object of plot style names.
class QeDbPlaceHolder : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbPlaceHolder)
public:
  static QeSmartPtr<QeDbPlaceHolder> createObject() { return qedbCreateObject<QeDbPlaceHolder>(); }

protected:
  explicit QeDbPlaceHolder(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};

using QeDbDictionaryPtr = QeSmartPtr<QeDbDictionary>;
using QeDbDictionaryWithDefaultPtr = QeSmartPtr<QeDbDictionaryWithDefault>;

