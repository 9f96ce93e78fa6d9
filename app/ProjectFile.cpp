#include "app/ProjectFile.h"

#include "platform/StringUtil.h"

void ReadProjectSection(CTextFile& file, const char* begin, const char* end,
                        const std::function<bool(const std::string&)>& onLine) {
  bool inside = false;
  std::string line;
  while (file.ReadLine(line)) {
    if (platform::Contains(line, begin)) {
      inside = true;
      continue;
    }
    if (platform::Contains(line, end)) return;
    if (inside && !onLine(line)) return;
  }
}

AttributeLineResult ParseAttributeLine(const std::string& line, CAttributeLine& out) {
  size_t first = line.find(';');
  if (first == std::string::npos) return AttributeLineResult::Skip;
  out = CAttributeLine{};
  out.block = line.substr(0, first);
  size_t second = line.find(';', first + 1);
  if (second == std::string::npos) return AttributeLineResult::Malformed;
  out.tag = line.substr(first + 1, second - first - 1);
  size_t third = line.find(';', second + 1);
  if (third == std::string::npos) {
    out.space = line.substr(second + 1);
  } else {
    out.space = line.substr(second + 1, third - second - 1);
    out.title = line.substr(third + 1);
  }
  out.title = platform::Trim(out.title);
  return AttributeLineResult::Ok;
}
