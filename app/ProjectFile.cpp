#include "app/ProjectFile.h"

#include "platform/FileChecks.h"
#include "platform/StringUtil.h"

#include <filesystem>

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
  // Names are kept as written: a block whose name holds blanks at its ends
  // must still match after a save and a load.
  out.block = line.substr(0, first);
  size_t second = line.find(';', first + 1);
  if (second == std::string::npos) return AttributeLineResult::Malformed;
  out.tag = line.substr(first + 1, second - first - 1);
  size_t third = line.find(';', second + 1);
  if (third == std::string::npos) {
    out.space = line.substr(second + 1);
  } else {
    out.space = line.substr(second + 1, third - second - 1);
    out.title = platform::Trim(line.substr(third + 1));
  }
  return AttributeLineResult::Ok;
}

std::string AttributeLineProblem(const std::string& path, long number, const std::string& line,
                                 AttributeLineResult result) {
  const std::string where = platform::FormatText("Config file %s, line %s: ", {path, std::to_string(number)});
  if (result == AttributeLineResult::Malformed)
    return where + "an attribute line needs block;tag;space[;title]: " + line;
  return where + "not an attribute line (block;tag;space[;title]), passed over: " + line;
}

bool IsUnreadAttributeLine(const std::string& line, AttributeLineResult result) {
  return result == AttributeLineResult::Malformed ||
         (result == AttributeLineResult::Skip && !platform::Trim(line).empty());
}

namespace {

// Control bytes other than blanks and line ends mark a file that is not text
// (a UTF-16 file has a zero byte in every ASCII character).
bool LooksBinary(const std::string& line) {
  for (unsigned char c : line)
    if (c < 0x20 && c != '\t' && c != '\f' && c != '\v') return true;
  return false;
}

}  // namespace

bool CheckProjectFile(const std::string& path, std::string& error, std::vector<std::string>* warnings) {
  auto fail = [&](const std::string& text) {
    error = text;
    return false;
  };
  // A folder, a FIFO or a device is named for what it is.
  const std::string kind = platform::NonRegularFileKind(path);
  if (!kind.empty()) return fail(platform::FormatText("Open config file %s failed: it is %s", {path, kind}));
  CTextFile file;
  if (!file.Open(path, CTextFile::Mode::Read))
    return fail(platform::FormatText("Open config file %s failed", {path}));

  std::string line;
  long number = 0;
  bool inside = false, anyText = false, sawSection = false;
  while (file.ReadLine(line)) {
    ++number;
    const std::string where = platform::FormatText("Config file %s, line %s: ", {path, std::to_string(number)});
    if (number == 1 && (line.rfind("\xFF\xFE", 0) == 0 || line.rfind("\xFE\xFF", 0) == 0))
      return fail(where + "UTF-16 text; a project file is UTF-8 text");
    if (LooksBinary(line)) return fail(where + "not text; a project file is UTF-8 text");
    if (!platform::Trim(line).empty()) anyText = true;
    // The same marker order as the readers: begin first, then end.
    if (platform::Contains(line, kAttributeBegin)) {
      inside = sawSection = true;
      continue;
    }
    if (platform::Contains(line, kAttributeEnd)) inside = false;
    if (!inside) continue;
    CAttributeLine parsed;
    const AttributeLineResult result = ParseAttributeLine(line, parsed);
    if (result == AttributeLineResult::Malformed) return fail(AttributeLineProblem(path, number, line, result));
    if (warnings && IsUnreadAttributeLine(line, result))
      warnings->push_back(AttributeLineProblem(path, number, line, result));
  }
  if (!anyText) return fail(platform::FormatText("Config file %s is empty", {path}));
  if (!sawSection)
    return fail(platform::FormatText("Config file %s has no line \"%s\": it is not a project file",
                                     {path, kAttributeBegin}));
  return true;
}

std::string WhyProjectUnreadable(const std::string& path) {
  namespace fs = std::filesystem;
  const std::string kind = platform::NonRegularFileKind(path);
  if (!kind.empty()) return "it is " + kind;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
      return platform::FormatText("the folder %s does not exist", {folder.string()});
    return "there is no such file";
  }
  CTextFile file;
  if (!file.Open(path, CTextFile::Mode::Read)) return file.LastErrorText();
  std::string line;
  bool anyText = false, inside = false, sawSection = false, sectionRead = false;
  while (file.ReadLine(line)) {
    const long number = file.LinesRead();
    if (number == 1 && (line.rfind("\xFF\xFE", 0) == 0 || line.rfind("\xFE\xFF", 0) == 0))
      return "it is UTF-16 text; a project file is UTF-8 text";
    if (LooksBinary(line)) return platform::FormatText("line %s is not text; a project file is UTF-8 text",
                                                       {std::to_string(number)});
    if (!platform::Trim(line).empty()) anyText = true;
    if (sectionRead) continue;
    // Read as the attribute page reads: up to the section's first end.
    if (platform::Contains(line, kAttributeBegin)) {
      inside = sawSection = true;
      continue;
    }
    if (platform::Contains(line, kAttributeEnd)) {
      sectionRead = true;
      continue;
    }
    if (!inside) continue;
    // Rows after such a line would be dropped, and the next save would
    // write the project without them.
    CAttributeLine parsed;
    if (ParseAttributeLine(line, parsed) == AttributeLineResult::Malformed)
      return platform::FormatText("line %s: an attribute line needs block;tag;space[;title]: %s",
                                  {std::to_string(number), line});
  }
  // An empty file is a project with nothing in it yet.
  if (anyText && !sawSection)
    return platform::FormatText("it has no line \"%s\": it is not a project file", {kAttributeBegin});
  return {};
}

std::string CompleteTypedPath(const std::string& typed, const std::string& ext, const std::string& currentDir) {
  if (typed.empty()) return typed;
  std::filesystem::path path(typed);
  if (path.is_relative()) path = std::filesystem::path(currentDir) / path;
  std::string result = path.string();
  // Only the typed text counts: a folder of the current directory whose name
  // holds the extension does not name the file.
  if (!ext.empty() && !platform::Contains(platform::ToLower(typed), ext)) result += ext;
  return result;
}
