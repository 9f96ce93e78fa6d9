// The project file (".pae"): four marked sections of UTF-8 text lines.
// Readers that share one open file read the sections one after the other.
#pragma once

#include "platform/TextFile.h"

#include <functional>
#include <string>
#include <vector>

using platform::CTextFile;

inline constexpr const char* kAttributeBegin = "Attribute tag Begin";
inline constexpr const char* kAttributeEnd = "Attribute tag End";
inline constexpr const char* kFileStateBegin = "Output File State Begin";
inline constexpr const char* kFileStateEnd = "Output File State End";
inline constexpr const char* kFileListBegin = "Extract File Begin";
inline constexpr const char* kFileListEnd = "Extract File End";
inline constexpr const char* kOutputBegin = "Extract Out File Begin";
inline constexpr const char* kOutputEnd = "Extract Out File End";

// Reads lines until one holds the end marker or the file ends; every line
// after a line holding the begin marker goes to onLine, which returns
// false to stop reading. Markers are found anywhere in a line.
void ReadProjectSection(CTextFile& file, const char* begin, const char* end,
                        const std::function<bool(const std::string&)>& onLine);

// One line of the attribute section: block;tag;space;title.
struct CAttributeLine {
  std::string block, tag, space, title;
};

enum class AttributeLineResult { Skip, Malformed, Ok };

// Skip: no ";" at all. Malformed: only one ";". Only the title is trimmed
// and it may hold further ";"; an empty title stays empty for the caller to fill.
AttributeLineResult ParseAttributeLine(const std::string& line, CAttributeLine& out);

// True for a line of the attribute section that is read as no row although
// it holds text (blank lines are no fault).
bool IsUnreadAttributeLine(const std::string& line, AttributeLineResult result);

// What is wrong with such a line, naming the file and the line number.
std::string AttributeLineProblem(const std::string& path, long number, const std::string& line,
                                 AttributeLineResult result);

// Checks a project given as the batch mode's configuration before anything
// else is read: a folder, an unreadable, empty, binary or UTF-16 file, a
// file without an attribute section and an attribute line with too few
// fields are refused, error then naming the file (and the line). Lines of
// the attribute section that are passed over go to warnings, one text each.
bool CheckProjectFile(const std::string& path, std::string& error, std::vector<std::string>* warnings = nullptr);

// Why the wizard cannot open the file at path as a project, in words ("it is
// a folder", "there is no such file", "line 3: ..."); empty when it can. A
// file that is not text, a text without an attribute section and an
// attribute line with too few fields are refused; an empty file is an
// empty project.
std::string WhyProjectUnreadable(const std::string& path);

// A path typed into a page's box: a relative one is taken in currentDir, and
// ext (lower case) is appended unless the typed text holds it anywhere,
// whatever its case.
std::string CompleteTypedPath(const std::string& typed, const std::string& ext, const std::string& currentDir);
