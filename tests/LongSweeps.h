#pragma once
// Sweeps over every drawing of the corpus, or over damaged copies of each,
// take minutes under the sanitizers. The gate runs a representative part of
// each sweep; LUMETRA_LONG_SWEEPS=1 in the environment (`make long-tests`)
// runs them whole.

#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

inline bool lumetraLongSweeps() {
  const char* value = std::getenv("LUMETRA_LONG_SWEEPS");
  return value && *value && std::string_view(value) != "0";
}

// The items a sweep visits: every one in a long run, else `keep` of them
// spread evenly over the list, the first among them.
template <class T>
std::vector<T> lumetraSweepSample(const std::vector<T>& all, std::size_t keep) {
  if (lumetraLongSweeps() || keep == 0 || all.size() <= keep) return all;
  std::vector<T> out;
  out.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) out.push_back(all[i * all.size() / keep]);
  return out;
}
