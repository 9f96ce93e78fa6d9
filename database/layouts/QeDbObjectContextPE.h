#pragma once
// How code that does not know an object's class gives it data for a
// context (an annotation scale), takes it away, makes it the default or
// looks it up: the object's QeDbObjectContextInterface extension. Every
// object answers at least with the default extension, which supports
// nothing; the annotative kinds answer with a QeDbObjectContextPE that
// knows their data class and keeps the data in the object's context data
// manager.

#include <cstddef>

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbContextDataManager;
class QeDbContextDataSet;
class QeDbObject;
class QeDbObjectContext;
class QeDbObjectContextData;

class QeDbObjectContextInterface : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextInterface)
public:
  // Whether the object holds a data set of that collection (even an empty one).
  virtual bool supportsCollection(const QeDbObject* object, const QeString& collectionName) const = 0;
  virtual bool hasContext(const QeDbObject* object, const QeDbObjectContext* context) const = 0;
  // The first context of a set becomes its default; a context the set already
  // holds is not added twice (0). eQeNotImplementedYet without a manager.
  virtual int addContext(QeDbObject* object, QeDbObjectContext* context) const = 0;
  // Erases the context's database object; eQeNotImplementedYet without a
  // manager or set, eQeKeyNotFound without an entry.
  virtual int removeContext(QeDbObject* object, const QeDbObjectContext* context) const = 0;
};
using QeDbObjectContextInterfacePtr = QeSmartPtr<QeDbObjectContextInterface>;

class QeDbObjectContextPE : public QeDbObjectContextInterface {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextPE)
public:
  bool supportsCollection(const QeDbObject* object, const QeString& collectionName) const override;
  bool hasContext(const QeDbObject* object, const QeDbObjectContext* context) const override;
  int addContext(QeDbObject* object, QeDbObjectContext* context) const override;
  int removeContext(QeDbObject* object, const QeDbObjectContext* context) const override;
  // 3 without a manager; 0 otherwise, also when nothing moved.
  virtual int setDefaultContext(QeDbObject* object, const QeDbObjectContext* context) const;
  // The set's default data, else its first entry's; null without.
  virtual QeSmartPtr<QeDbObjectContextData> defaultContextData(const QeDbObject* object,
                                                               const QeString& collectionName) const;
  // New data of the kind's class bound to the context and filled from the
  // object; null when the kind keeps none for that context.
  virtual QeSmartPtr<QeDbObjectContextData> createContextData(const QeDbObject* object,
                                                              QeDbObjectContext* context) const = 0;
  virtual QeSmartPtr<QeDbObjectContextData> contextData(const QeDbObject* object,
                                                        const QeDbObjectContext* context) const;

protected:
  // The generic addition with the kind's own step on the new data before it
  // is appended (`first` when the set was empty).
  int addContextWith(QeDbObject* object, QeDbObjectContext* context,
                     void (*prepare)(QeDbObjectContextData* data, bool first)) const;
};
using QeDbObjectContextPEPtr = QeSmartPtr<QeDbObjectContextPE>;

// The object's full extension; null for an object that has only the
// default one.
QeDbObjectContextPEPtr qedbObjectContextPE(const QeDbObject* object);
// The object's context data manager; made on first need for the kinds that
// keep context data when `create` is set; null for every other object.
QeDbContextDataManager* qedbContextDataManagerOf(const QeDbObject* object, bool create);
// The object's set of a collection; made (and filed) when `create` is set
// and the object keeps context data.
QeDbContextDataSet* qedbContextDataSetOf(const QeDbObject* object, const QeString& collectionName, bool create);

void qedbObjectContextPEInitClasses();
// The context extensions of the extension classes registered so far; a
// start that calls it after each class resumes where the last call stopped.
void qedbObjectContextPEAttach(std::size_t* next = nullptr);
void qedbObjectContextPEUninitClasses();
