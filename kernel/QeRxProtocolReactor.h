#pragma once

// Observers attached to a run-time class, grouped by the observer's own class.
// Every run-time class can carry one manager (a protocol extension of class
// QeRxProtocolReactorManager) that keeps one reactor list per reactor class.
// The factory in the service dictionary under "ProtocolReactorManager" finds
// or creates the manager of a class.

#include <cstdint>

#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"

// Base of every protocol reactor interface.
class QeRxProtocolReactor : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxProtocolReactor)
};

class QeRxProtocolReactorIterator : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxProtocolReactorIterator)

public:
  virtual QeRxClass* reactorClass() const = 0;
  virtual void start() = 0;
  // True while the new position is inside the list.
  virtual bool advance() = 0;
  virtual bool atEnd() const = 0;
  // Null at or past the end.
  virtual QeRxProtocolReactor* current() const = 0;
};
using QeRxProtocolReactorIteratorPtr = QeSmartPtr<QeRxProtocolReactorIterator>;

class QeRxProtocolReactorList : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxProtocolReactorList)

public:
  virtual QeRxClass* reactorClass() const = 0;
  // Appends the reactor (also a second time) when it implements the list's
  // reactor class; false and no change otherwise.
  virtual bool addReactor(QeRxProtocolReactor* pReactor) = 0;
  // Removes the first occurrence.
  virtual void removeReactor(QeRxProtocolReactor* pReactor) = 0;
  virtual QeRxProtocolReactorIteratorPtr newIterator() const = 0;
};
using QeRxProtocolReactorListPtr = QeSmartPtr<QeRxProtocolReactorList>;

class QeRxProtocolReactorListIterator : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxProtocolReactorListIterator)

public:
  virtual void start() = 0;
  virtual bool advance() = 0;
  virtual bool atEnd() const = 0;
  // Null at the end.
  virtual QeRxProtocolReactorList* current() const = 0;
};
using QeRxProtocolReactorListIteratorPtr = QeSmartPtr<QeRxProtocolReactorListIterator>;

class QeRxProtocolReactorManager : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxProtocolReactorManager)

public:
  // The list for the reactor class, created empty on first request; the
  // manager keeps it alive.
  virtual QeRxProtocolReactorList* reactorList(QeRxClass* pReactorClass) = 0;
  virtual QeRxProtocolReactorListIteratorPtr newIterator() const = 0;
};

class QeRxProtocolReactorManagerFactory : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxProtocolReactorManagerFactory)

public:
  // The manager of the class, attached to it on first request; the class
  // keeps it alive (no reference for the caller).
  virtual QeRxProtocolReactorManager* managerFor(QeRxClass* pClass) const = 0;
};

// Makes the run-time start-up register these six classes with their own
// initialisers (the factory with its creation function). Called by the
// static initialisation of this module; repeating it does no harm.
void QeInstallProtocolReactorClasses();

// The factory stored in the service dictionary, or null before start-up.
QeRxProtocolReactorManagerFactory* QeProtocolReactorManagerFactory();
