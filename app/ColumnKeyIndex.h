// The columns of a run by their keys, compared without regard to case. The
// first column of a key is found at once and the columns sharing it follow
// one another, in memory linear in the columns however many share one key.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class CColumnKeyIndex {
 public:
  // Indexes the keys in column order, dropping the earlier index.
  void Build(const std::vector<std::string>& keys);
  void Clear();
  std::size_t Size() const { return m_next.size(); }

  // The first column whose key equals `key` without regard to case; -1
  // when there is none.
  int Find(const std::string& key) const;
  // The first column of the column's key (the column itself when first).
  int First(int column) const { return m_first[static_cast<std::size_t>(column)]; }
  // The next column of the same key; -1 after the last.
  int Next(int column) const { return m_next[static_cast<std::size_t>(column)]; }

 private:
  std::unordered_map<std::string, int> m_byKey;  // folded key: first column
  std::vector<int> m_first;
  std::vector<int> m_next;
};
