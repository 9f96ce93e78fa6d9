#pragma once
// A registered class taken out of the class dictionary for one scope, as
// if it had never been registered, and filed back, the same descriptor,
// when the scope ends.

#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeString.h"

class ClassOutOfRegistry {
public:
  // `name` must outlive the registration (a string literal).
  explicit ClassOutOfRegistry(const char16_t* name) : m_name(name) {
    if (QeRxDictionary* classes = RootClassDictionary()) m_held = classes->removeByKey(QeString(name));
  }
  ~ClassOutOfRegistry() {
    if (QeRxDictionary* classes = RootClassDictionary(); classes && m_held)
      classes->storeByStaticKey(m_name, m_held.get());
  }
  ClassOutOfRegistry(const ClassOutOfRegistry&) = delete;
  ClassOutOfRegistry& operator=(const ClassOutOfRegistry&) = delete;
  bool taken() const { return m_held != nullptr; }

private:
  const char16_t* m_name;
  QeRxObjectPtr m_held;
};
