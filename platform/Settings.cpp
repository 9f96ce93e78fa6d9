/*
 * Keeps settings as lines of a text file that is opened afresh by each Read and Write, so nothing
 * is cached between calls. Read returns the first line that holds the key, with its escapes
 * undone. Write loads the lines, changes or appends one entry and renames a finished copy over the
 * old file. Both find a key through LineHasKey and so agree on which line it owns.
 */
#include "platform/Settings.h"

#include "platform/TextFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform {

namespace {

// The backslash is doubled as well, so that a typed backslash followed by "n" does not come back
// as a line break.
std::string Escape(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

std::string Unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // An unknown escape loses its backslash ("\q" gives "q"); a lone backslash at the end stays.
    if (value[i] == '\\' && i + 1 < value.size()) {
      char n = value[++i];
      out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n);
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// The length test comes first, so the index key.size() exists. Key "ab" does not match "abc=1",
// since "c" stands where "=" must.
bool LineHasKey(const std::string& line, const std::string& key) {
  return line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=';
}

}  // namespace

std::string CSettingsStore::DefaultPath() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    base = std::filesystem::path(home) / ".config";
  }
  return (base / "Quobrel" / "DWG_DXF_Parvenko.conf").string();
}

std::string CSettingsStore::Read(const std::string& key) const {
  if (m_path.empty() || key.empty()) return {};
  CTextFile file;
  if (!file.Open(m_path, CTextFile::Mode::Read)) return {};
  std::string line;
  while (file.ReadLine(line))
    if (LineHasKey(line, key)) return Unescape(line.substr(key.size() + 1));
  return {};
}

bool CSettingsStore::Write(const std::string& key, const std::string& value) const {
  // "=" would end the key early on reading, and a line break would split the entry.
  if (m_path.empty() || key.empty() || key.find_first_of("=\n\r[") != std::string::npos) return false;
  std::vector<std::string> lines;
  {
    CTextFile file;
    if (file.Open(m_path, CTextFile::Mode::Read)) {
      std::string line;
      while (file.ReadLine(line)) lines.push_back(line);
    }
  }
  if (lines.empty()) lines.push_back("[General]");
  std::string entry = key + "=" + Escape(value);
  bool replaced = false;
  for (auto& line : lines) {
    if (LineHasKey(line, key)) {
      // The first match takes the new value; duplicates are blanked here and left out when
      // writing.
      if (!replaced) line = entry;
      else line.clear();
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(entry);

  std::error_code ec;
  std::filesystem::path target(m_path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  // Written aside and renamed so that a failed write never loses the old file.
  std::string temp = m_path + ".tmp" + std::to_string(static_cast<long>(getpid()));
  CTextFile out;
  if (!out.Open(temp, CTextFile::Mode::Write)) return false;
  bool ok = true;
  for (const auto& line : lines)
    if (!line.empty()) ok = ok && out.WriteLine(line);
  // Close stands first so that it runs even after a failed write.
  ok = out.Close() && ok;
  if (!ok || std::rename(temp.c_str(), m_path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
