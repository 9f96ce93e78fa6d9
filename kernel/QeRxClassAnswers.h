#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/QeRxDictionary.h"

class QeRxClass;

// A reader that asks for a class once per object answers from what it asked
// before while the class dictionary stands as it was: a dictionary search per
// object cost more than reading the object. The keys kept are bounded, as a
// damaged file may name many.
template <class Key, std::size_t Limit>
class QeRxClassAnswers {
 public:
  template <class LookUp>
  QeRxClass* find(const QeRxDictionary* classes, const Key& key, LookUp&& lookUp) {
    const std::uint64_t change = classes->changeCount();
    if (m_dictionary != classes || m_change != change) {
      m_dictionary = classes;
      m_change = change;
      m_byKey.clear();
    }
    for (const auto& [known, cls] : m_byKey)
      if (known == key) return cls;
    QeRxClass* found = lookUp();
    if (m_byKey.size() < Limit) m_byKey.emplace_back(key, found);
    return found;
  }

 private:
  const QeRxDictionary* m_dictionary = nullptr;
  std::uint64_t m_change = 0;
  std::vector<std::pair<Key, QeRxClass*>> m_byKey;
};
