#include "app/ColumnKeyIndex.h"

#include "app/AttRecords.h"

void CColumnKeyIndex::Clear() {
  m_byKey.clear();
  m_first.clear();
  m_next.clear();
}

void CColumnKeyIndex::Build(const std::vector<std::string>& keys) {
  Clear();
  m_first.resize(keys.size());
  m_next.assign(keys.size(), -1);
  // By a key's first column, its last column so far: the next one is
  // chained to it.
  std::vector<int> last(keys.size(), -1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int column = static_cast<int>(i);
    const int first = m_byKey.try_emplace(FoldedKey(keys[i]), column).first->second;
    m_first[i] = first;
    int& tail = last[static_cast<std::size_t>(first)];
    if (tail >= 0) m_next[static_cast<std::size_t>(tail)] = column;
    tail = column;
  }
}

int CColumnKeyIndex::Find(const std::string& key) const {
  auto found = m_byKey.find(FoldedKey(key));
  return found == m_byKey.end() ? -1 : found->second;
}
