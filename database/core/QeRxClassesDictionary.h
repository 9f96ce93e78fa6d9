#pragma once
// Case-sensitive dictionaries of the database core, and the dictionary of
// registered classes each database keeps by class name.

#include "kernel/QeRxDictionaryImpl.h"
#include "kernel/QeThreads.h"

class QeRxClass;

// A case-sensitive dictionary whose lock is always taken.
using QeRxCaseSensitiveDictionaryImpl = QeRxDictionaryImpl<QeRxDictLessCase, QeMutex>;

// The registered-classes dictionary: a removed class frees no id for reuse,
// so ids of later classes stay put.
class QeRxClassesDictionaryImpl : public QeRxCaseSensitiveDictionaryImpl {
public:
  QeRxObjectPtr removeById(int32_t id) override;
  QeRxObjectPtr removeByKey(const QeString& key) override;
  bool keysCaseSensitive() const override { return true; }

  // The key of the class then reaches a new last entry; the entry it left
  // keeps its class and its place.
  void addClass(QeRxClass* cls, bool moveToEnd);
  void putAtNumber(int32_t classNumber, QeRxClass* cls);

private:
  QeRxObjectPtr removeKeepingSlot(int32_t id);
  void moveKeyToNewEnd(int32_t id);
};
