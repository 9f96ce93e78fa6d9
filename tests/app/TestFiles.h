// Scratch folders, file contents and captured messages for the tests.
#pragma once

#include "platform/MessageBox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-app-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    m_path = made ? made : "";
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Collects message boxes instead of printing them.
class MessageCapture {
 public:
  MessageCapture() {
    m_previous = platform::SetMessageHandler(
        [this](const std::string& text, const std::string&, platform::MessageKind) { messages.push_back(text); });
  }
  ~MessageCapture() { platform::SetMessageHandler(m_previous); }
  std::vector<std::string> messages;

 private:
  platform::MessageHandler m_previous;
};

// Points the settings store at a scratch folder for the test's life.
class ScratchConfigHome {
 public:
  explicit ScratchConfigHome(const std::string& dir) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ScratchConfigHome() {
    if (m_had) setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }

 private:
  bool m_had = false;
  std::string m_old;
};

// The corpus of real drawings the build was configured with (beside the
// repository unless told otherwise), when it is there.
inline std::string CorpusDir() {
  std::filesystem::path dir = std::filesystem::path(lumetraTestCorpusDir());
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir.lexically_normal().string() : std::string();
}
