/*
 * Turns a run-time choice of key order and lock into one of four template instantiations, returned
 * behind the abstract dictionary interface.
 */
#include "kernel/QeRxDictionary.h"

#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionaryImpl.h"

// Each rxInit reads its parent's descriptor, so QeRxIterator must be initialised before
// QeRxDictionaryIterator.
QE_RX_DEFINE_MEMBERS(QeRxIterator, QeRxObject, u"QeRxIterator", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRxDictionaryIterator, QeRxIterator, u"QeRxDictionaryIterator", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRxDictionary, QeRxObject, u"QeRxDictionary", QeRxDictionaryCreator)

QeRxDictionaryPtr QeNewRxDictionary(QeDictKeys keys, QeDictLock lock)
{
  if (keys == QeDictKeys::kCaseSensitive)
  {
    if (lock == QeDictLock::kAlways)
      return QeRxObjectImpl<QeRxDictionaryImpl<QeRxDictLessCase, QeMutex>, QeRxDictionary>::createObject();
    return QeRxObjectImpl<QeRxDictionaryImpl<QeRxDictLessCase, QeMutexAux>, QeRxDictionary>::createObject();
  }
  // Here storing "Wall" and then "WALL" replaces the object of one entry, whose key stays "Wall".
  if (lock == QeDictLock::kAlways)
    return QeRxObjectImpl<QeRxDictionaryImpl<QeRxDictLessNoCase, QeMutex>, QeRxDictionary>::createObject();
  return QeRxObjectImpl<QeRxDictionaryImpl<QeRxDictLessNoCase, QeMutexAux>, QeRxDictionary>::createObject();
}

QeRxObjectPtr QeRxDictionaryCreator()
{
  // A class's creation function takes no arguments, so both choices are fixed here.
  return QeRxObjectPtr(QeNewRxDictionary(QeDictKeys::kCaseSensitive, QeDictLock::kMultiThread));
}
