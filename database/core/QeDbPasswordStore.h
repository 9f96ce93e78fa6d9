#pragma once
// The host's store of passwords that opened documents before: drawings and
// the documents underlays show.

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QePwdIterator : public QeRxObject
{
public:
  virtual bool done() const = 0;
  virtual void next() = 0;
  // Leaves `password` as it is when the iterator is done.
  virtual void get(QeString& password) const = 0;
};
using QePwdIteratorPtr = QeSmartPtr<QePwdIterator>;

// The host's password store as the database names it.
class QeDbPasswordStore : public QeRxObject
{
public:
  virtual void add(const QeString& password) = 0;
  virtual QePwdIteratorPtr newIterator() = 0;
};
