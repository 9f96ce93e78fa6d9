#pragma once
// Sweeps over every drawing of the corpus, or over damaged copies of each,
// take minutes under the sanitizers. The gate runs a representative part of
// each sweep; LUMETRA_LONG_SWEEPS=1 in the environment (`make long-tests`)
// runs them whole.

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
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

// As above, and besides the spread the first item of each kind it missed
// (`kindOf(item)`: a drawing's release and format, say), so that the gate
// still meets every kind.
template <class T, class KindOf>
std::vector<T> lumetraSweepSample(const std::vector<T>& all, std::size_t keep, KindOf kindOf) {
  std::vector<T> out = lumetraSweepSample(all, keep);
  if (out.size() == all.size()) return out;
  std::set<std::string> kinds;
  for (const T& item : out) kinds.insert(kindOf(item));
  for (const T& item : all)
    if (kinds.insert(kindOf(item)).second) out.push_back(item);
  return out;
}

// A drawing file's format and release as its first bytes say them: "dwg
// AC1018", "ascii AC1024", "binary AC1009"; "?" for a release not found.
inline std::string lumetraDrawingKind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.compare(0, 2, "AC") == 0) return "dwg " + head.substr(0, 6);
  const std::string format = head.compare(0, 18, "AutoCAD Binary DXF") == 0 ? "binary " : "ascii ";
  const std::size_t name = head.find("$ACADVER");
  const std::size_t value = name == std::string::npos ? name : head.find("AC1", name);
  if (value == std::string::npos || value - name > 40) return format + "?";
  return format + head.substr(value, 6);
}
