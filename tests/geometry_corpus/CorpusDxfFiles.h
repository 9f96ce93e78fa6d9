// The text DXF files of the corpus, in a fixed order; none when the corpus
// is not beside the checkout.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

inline std::vector<std::filesystem::path> corpusDxfFiles()
{
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  const fs::path root = fs::path(LUMETRA_CORPUS_DIR) / "drawings";
  if (!fs::exists(root))
    return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".dxf")
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}
